// Glyph anchors and anchor class lists: containers, sets, class lists,
// replacement, ranking, the copy into composite glyphs and every stream form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/AnchorTestSupport.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "outline/SelectionLists.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMaster.h"

namespace qm::test {
namespace {

// The members initialise in the order they are declared, so font has to stand before the glyphs
// and before the two references, which are taken from it. characterData comes before font and so
// outlives it. Each test starts with two glyphs, a at index 0 and acutecomb at index 1, and with
// no anchors or classes.
class GlyphAnchorsTest : public ::testing::Test {
protected:
    TScopedAnchorCharacterData characterData;
    TFontContainer font;
    TGlyphContainer* a = AddNamedGlyph(font, "a");
    TGlyphContainer* acute = AddNamedGlyph(font, "acutecomb");
    TGlyphAnchors& anchors = font.FeatureSet().Anchors();
    TAnchorClassList& classes = font.FeatureSet().AnchorClasses();

    // Goes through ForceAnchor, which creates the container, set and layer that are still missing,
    // so a test can place an anchor without setting anything up. A null aMaster selects the
    // default master. A component above 0 also makes the lower components, as null anchors. With
    // the entry/exit class, aMark true gives the entry anchor and false the exit anchor.
    TOTGPOSAnchor* Put(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX,
                       int16_t aY, qsizetype aComponent = 0, TFontMaster* aMaster = nullptr) {
        TOTGPOSAnchor* anchor = anchors.ForceAnchor(aGlyph, aClass, aMark, aComponent, aMaster);
        anchor->SetCoord(aX, aY);
        return anchor;
    }

    // Writes the whole feature set, classes as well as anchors, so that two fonts can be compared
    // byte by byte.
    QByteArray ProjectBytes() {
        TMemoryStream stream;
        font.FeatureSet().SaveToProjectStreamEx(stream);
        return stream.Bytes();
    }
};

// With Anchor_1 and Anchor_2 taken, the counter ends at 3 and supplies the number in the new name.
TEST_F(GlyphAnchorsTest, CreateUniqueClassSkipsTakenNames) {
    classes.CreateClass("Anchor_1");
    classes.CreateClass("Anchor_2");
    TAnchorClass* created = classes.CreateUniqueClass();
    EXPECT_EQ(created->Name(), "Anchor_3");
    EXPECT_EQ(classes.AnchorCounter(), 3);
    // The class carries its list position as its id at once, yet the list as a whole still reports
    // its ids as not valid.
    EXPECT_EQ(created->fId, 2);
    EXPECT_FALSE(classes.IDsValid());
    // ForceClass hands back the class that already has the name instead of adding a second one.
    // The next check shows that FindClass respects case.
    EXPECT_EQ(classes.ForceClass("Anchor_2"), classes.Items(1));
    EXPECT_EQ(classes.FindClass("anchor_2"), nullptr);
}

TEST_F(GlyphAnchorsTest, FindClassByIndex) {
    classes.CreateClass("top");
    classes.CreateClass("bottom");
    // Index -1 stands for the entry/exit class, which is not an item of the list. With two
    // classes, 0 and 1 are the valid list positions, and both -2 and 2 give null rather than an
    // error.
    struct TCase {
        qsizetype Index;
        TAnchorClass* Expected;
    } cases[] = {{-1, classes.EntryExitClass()},
                 {-2, nullptr},
                 {0, classes.Items(0)},
                 {1, classes.Items(1)},
                 {2, nullptr}};
    for (const TCase& c : cases)
        EXPECT_EQ(classes.FindClassByIndex(c.Index), c.Expected) << c.Index;
}

// One ForceAnchor call on a bare glyph makes the container, the set, the layer for the default
// master and the anchor. Deletion runs the other way: once no real anchor is left, the set and its
// container go too.
TEST_F(GlyphAnchorsTest, ForceAnchorBuildsTheChainAndTheLastDeletionRemovesIt) {
    TAnchorClass* top = classes.CreateClass("top");
    EXPECT_EQ(anchors.ByGlyph(a), nullptr);
    TOTGPOSAnchor* anchor = anchors.ForceAnchor(a, top, false, 1, nullptr);
    ASSERT_NE(anchors.ByGlyph(a), nullptr);
    TVarAnchorSet* set = anchors.FindAnchorSetBase(a, top);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->AnchorsLayers().Count(), 1);
    EXPECT_EQ(set->AnchorsLayers().First()->Master(), font.FontMasters().DefaultMaster());
    const TOTGPOSAnchorList& list = set->AnchorsLayers().First()->Anchors();
    // Asking for component 1 gives a list of two, because an anchor's place in the list is its
    // component number. Component 0 is filled with a null anchor to keep that true.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Items(0)->fIsNULL);
    EXPECT_EQ(list.Items(1), anchor);
    EXPECT_EQ(anchors.FindAnchor(a, top, false, 1, nullptr), anchor);
    // The same anchor is reached with the class given as its number, 0 for the first class
    // created, and with the default master named outright instead of null.
    EXPECT_EQ(anchors.FindAnchor(a, 0, false, 1, font.FontMasters().DefaultMaster()), anchor);
    EXPECT_EQ(set->AnchorType(), atBase);
    EXPECT_EQ(set->AnchorClassTypeName(), "Base");

    // The state is checked while the update is still open, so the test sees what the deletion
    // itself set and not what closing the update leaves behind.
    font.BeginUpdate();
    anchors.DeleteAnchor(a, top, false, 1, nullptr);
    EXPECT_TRUE(a->States().Contains(gsAnchorChanged));
    font.EndUpdate(false);
    // The null anchor at component 0 was never deleted, but it does not count as content and
    // cannot keep the container alive.
    EXPECT_EQ(anchors.ByGlyph(a), nullptr);
    EXPECT_EQ(anchors.Count(), 0);
}

// After above turns into top, the glyph would hold three sets for top: base (1,1), mark (2,2) and
// base (3,3). A glyph keeps one set for each pair of class and mark flag, so the earlier base set
// is dropped and (3,3) stays. The mark set has no rival and moves up to position 0.
TEST_F(GlyphAnchorsTest, ReplaceAnchorClassKeepsTheSetNearestTheEnd) {
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* above = classes.CreateClass("above");
    Put(a, top, false, 1, 1);
    Put(a, above, true, 2, 2);
    Put(a, above, false, 3, 3);
    anchors.ReplaceAnchorClass(above, top);
    TVarAnchorSetList* sets = nullptr;
    ASSERT_TRUE(anchors.FindByGlyph(a, sets));
    ASSERT_EQ(sets->Count(), 2);
    EXPECT_EQ(sets->Items(0)->AnchorClass(), top);
    EXPECT_TRUE(sets->Items(0)->Mark());
    EXPECT_EQ(sets->Items(1)->AnchorClass(), top);
    EXPECT_FALSE(sets->Items(1)->Mark());
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, nullptr)->SameCoord(3, 3));
}

// Containers go into glyph order and each glyph's sets into class order.
TEST_F(GlyphAnchorsTest, SortExOrdersGlyphsThenClasses) {
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* bottom = classes.CreateClass("bottom");
    // The ids give the class order that the sets are sorted by, so they are rebuilt before SortEx
    // runs. That order is the order of creation, top before bottom, and not the alphabetical one.
    classes.RebuildIds();
    // Both levels are filled the wrong way round: acute before a, and for a the class bottom
    // before top. Either sort left out would therefore show.
    Put(acute, top, true, 0, 0);
    Put(a, bottom, false, 1, 1);
    Put(a, top, false, 2, 2);
    ASSERT_EQ(anchors.Count(), 2);
    EXPECT_EQ(anchors.Items(0)->Glyph(), acute);
    anchors.SortEx();
    EXPECT_EQ(anchors.Items(0)->Glyph(), a);
    EXPECT_EQ(anchors.Items(1)->Glyph(), acute);
    const TVarAnchorSetList& sets = anchors.Items(0)->VarAnchorSetList();
    ASSERT_EQ(sets.Count(), 2);
    EXPECT_EQ(sets.Items(0)->AnchorClass(), top);
    EXPECT_EQ(sets.Items(1)->AnchorClass(), bottom);
}

// A class is a candidate only if the first glyph has a base set for it and the second a mark set.
// All three classes qualify here, so the choice rests on rank alone, and top_stacked beats top
// although top was created first.
TEST_F(GlyphAnchorsTest, TheBestMarkClassRanksStackedAboveTop) {
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* stacked = classes.CreateClass("top_stacked");
    TAnchorClass* bottom = classes.CreateClass("bottom");
    for (TAnchorClass* c : {top, stacked, bottom}) {
        Put(a, c, false, 10, 10);
        Put(acute, c, true, 0, 0);
    }
    EXPECT_EQ(anchors.GetBestMarkAnchorClass(-1, a, acute), stacked);
    // With the glyphs swapped no class fits, since acute has only mark sets and a has only base
    // sets. A null glyph likewise gives null.
    EXPECT_EQ(anchors.GetBestMarkAnchorClass(-1, acute, a), nullptr);
    EXPECT_EQ(anchors.GetBestMarkAnchorClass(-1, nullptr, acute), nullptr);
    EXPECT_TRUE(anchors.GlyphHasMarkAnchors(acute));
    EXPECT_FALSE(anchors.GlyphHasMarkAnchors(a));

    TAnchorClassRefs refs;
    TAnchorClass* ring = classes.CreateClass("ring");
    TAnchorClass* plain1 = classes.CreateClass("x1");
    TAnchorClass* plain2 = classes.CreateClass("x2");
    // The input holds the wanted classes nearly in reverse. x1 and x2 have no rank of their own,
    // so they go last and keep the order they were added in.
    refs << plain1 << ring << bottom << plain2 << top << stacked;
    refs.SortByImportance();
    EXPECT_EQ(refs, (TAnchorClassRefs() << stacked << top << bottom << ring << plain1 << plain2));
}

// The base and mark classes are looked up separately, and a mark can have the second without the
// first, as U+0328 does. A dash in the table stands for a null class. U+0327 and U+0328 share the
// Unicode combining class 202 but expect different names, so the combining class alone cannot
// decide between them.
TEST_F(GlyphAnchorsTest, ConventionalMarkClassesByCombiningClass) {
    for (const char* name : {"top", "bottom", "cedilla", "ogonek", "horn", "center", "topright"})
        classes.CreateClass(QLatin1String(name));
    auto name = [](const TAnchorClass* c) { return c != nullptr ? c->Name() : QString("-"); };
    struct TCase {
        int32_t CodePoint;
        const char* Base;
        const char* Mark;
    } cases[] = {{0x0301, "top", "top"},
                 {0x0323, "bottom", "bottom"},
                 {0x0327, "cedilla", "cedilla"},
                 {0x0328, "-", "ogonek"},
                 {0x031B, "-", "horn"},
                 {0x0334, "-", "center"},
                 {0x0041, "-", "-"},
                 {0x035C, "-", "-"}};
    // U+031B attaches above right, and a class called topright is on offer, but horn is the more
    // specific name and wins. U+0041 is a letter with combining class 0, and U+035C is a double
    // mark that spans two letters; neither gets a class.
    for (const TCase& c : cases) {
        const TMarkAnchorClasses found = classes.GetMarkAnchorClasses(c.CodePoint);
        EXPECT_EQ(name(found.AnchorClassBase), c.Base) << c.CodePoint;
        EXPECT_EQ(name(found.AnchorClassMark), c.Mark) << c.CodePoint;
    }
}

// The glyph has no container at all, and the writer still puts out a count of 32 bits, so that a
// reader always finds one.
TEST_F(GlyphAnchorsTest, AUniversalStreamWithoutAnchorsIsOneZero) {
    TMemoryStream stream;
    anchors.SaveToUniversalStreamInstance(stream, a, nullptr);
    EXPECT_EQ(stream.Bytes(), Hex("00000000"));
}

// Anchors travel between fonts with their class names. The factor 0.5 applies to both coordinates
// and keeps the sign: (100,200) becomes (50,100) and (-10,20) becomes (-5,10).
TEST_F(GlyphAnchorsTest, UniversalInstanceRoundTripScales) {
    TAnchorClass* top = classes.CreateClass("top");
    Put(a, top, false, 100, 200, 1);
    Put(a, classes.EntryExitClass(), true, -10, 20);
    TMemoryStream stream;
    anchors.SaveToUniversalStreamInstance(stream, a, nullptr);

    TFontContainer other;
    TGlyphContainer* target = AddNamedGlyph(other, "a");
    // This class takes position 0 in the target, so top, which has id 0 in the source, gets id 1
    // here. A reader that trusted the source's numbers would attach the anchor to the wrong class.
    other.FeatureSet().AnchorClasses().CreateClass("first");
    stream.SetPosition(0);
    other.BeginUpdate();
    other.FeatureSet().Anchors().LoadFromUniversalStreamInstance(stream, target, nullptr, 0.5);
    other.EndUpdate(false);
    TGlyphAnchors& read = other.FeatureSet().Anchors();
    TAnchorClass* readTop = other.FeatureSet().AnchorClasses().FindClass("top");
    ASSERT_NE(readTop, nullptr);
    EXPECT_EQ(readTop->fId, 1);
    // The filler at component 0 comes through as a null anchor and does not turn into a real one
    // at (0,0).
    EXPECT_TRUE(read.FindAnchor(target, readTop, false, 0, nullptr)->fIsNULL);
    EXPECT_TRUE(read.FindAnchor(target, readTop, false, 1, nullptr)->SameCoord(50, 100));
    EXPECT_TRUE(read.FindEntry(target, nullptr)->SameCoord(-5, 10));
}

// The data covers base and mark sets, a component above 0 with its fillers, and an exit anchor of
// the entry/exit class, which has no place in the class list and so is missing from the count of 2
// below.
TEST_F(GlyphAnchorsTest, ProjectStreamSectionsRoundTrip) {
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* bottom = classes.CreateClass("bottom");
    Put(a, top, false, 250, 500);
    Put(a, bottom, false, 250, -10, 2);
    Put(acute, top, true, 0, 480);
    Put(acute, classes.EntryExitClass(), false, 7, 8);
    const QByteArray bytes = ProjectBytes();

    // The stream refers to glyphs and does not create them, so the copy needs the same glyphs in
    // the same order before loading.
    TFontContainer copy;
    AddNamedGlyph(copy, "a");
    AddNamedGlyph(copy, "acutecomb");
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    copy.FeatureSet().LoadFromProjectStreamEx(stream);
    EXPECT_EQ(copy.FeatureSet().AnchorClasses().Count(), 2);
    EXPECT_EQ(copy.FeatureSet().Anchors().Count(), 2);
    TMemoryStream again;
    copy.FeatureSet().SaveToProjectStreamEx(again);
    // Equal bytes after a second save show that loading lost and reordered nothing. EqualContent
    // then compares the live objects, independently of the stream.
    EXPECT_EQ(again.Bytes(), bytes);
    EXPECT_TRUE(copy.FeatureSet().EqualContent(font.FeatureSet()));
    // This is the exit anchor of acutecomb at (7,8). Moving only its x to 9 must be enough to make
    // the two sets differ.
    copy.FeatureSet().Anchors().FindExit(copy.Items(1), nullptr)->fXCoord = 9;
    EXPECT_FALSE(copy.FeatureSet().EqualContent(font.FeatureSet()));

    // Clear(False) keeps anchors and classes; Clear(True) empties both.
    copy.FeatureSet().Clear(false);
    EXPECT_EQ(copy.FeatureSet().Anchors().Count(), 2);
    EXPECT_FALSE(copy.FeatureSet().IsEmpty());
    copy.FeatureSet().Clear(true);
    EXPECT_EQ(copy.FeatureSet().Anchors().Count(), 0);
    EXPECT_TRUE(copy.FeatureSet().IsEmpty());
}

TEST_F(GlyphAnchorsTest, AStreamNamingAMissingGlyphOrClassIsRejected) {
    TAnchorClass* top = classes.CreateClass("top");
    Put(acute, top, true, 0, 480);
    TMemoryStream stream;
    // The classes are written ahead of the anchors, and anchors refer to classes by number, so the
    // reading side has to load them in the same order.
    classes.SaveToStreamGY14(stream);
    anchors.SaveToProjectStream(stream);

    // This font has glyph 0 only, while the stream holds an anchor for glyph 1. The classes load
    // without trouble; the anchors are what fails.
    TFontContainer small;
    AddNamedGlyph(small, "a");
    stream.SetPosition(0);
    small.FeatureSet().AnchorClasses().LoadFromStreamGY14(stream);
    EXPECT_ANY_THROW(small.FeatureSet().Anchors().LoadFromStreamGY14(stream));

    // Built by hand: one container, for glyph 0, with one set whose class number is 5. The fixture
    // font has a single class, number 0, so the lookup fails although the glyph is valid.
    TMemoryStream bad;
    WriteInteger(bad, 1);
    WriteInteger(bad, 0);
    WriteInteger(bad, 1);
    WriteInteger(bad, 5);  // no class 5
    WriteBoolean(bad, true);
    WriteInteger(bad, 0);
    bad.SetPosition(0);
    EXPECT_THROW(anchors.LoadFromStreamGY14(bad), EFeatureSetException);

    // A count of 2147483647 with no data behind it. Both loaders answer with the feature set's own
    // exception. The position is set back in between because the first attempt has already read
    // from the stream.
    TMemoryStream huge;
    WriteInteger(huge, 0x7FFFFFFF);
    huge.SetPosition(0);
    EXPECT_THROW(anchors.LoadFromStreamGY14(huge), EFeatureSetException);
    huge.SetPosition(0);
    EXPECT_THROW(classes.LoadFromStreamGY14(huge), EFeatureSetException);
}

TEST_F(GlyphAnchorsTest, UndoStreamRestoresTheAnchorsOfDeletedGlyphs) {
    TAnchorClass* top = classes.CreateClass("top");
    Put(a, top, false, 250, 500);
    Put(acute, top, true, 0, 480);
    font.BeginUpdate();
    // The glyph is marked before the undo stream is written, and the anchors are deleted only
    // afterwards. In the opposite order there would be nothing left to save.
    acute->MarkForDeletion();
    TMemoryStream undo;
    anchors.SaveToUndoStream(undo);
    anchors.DeleteMarkedGlyphs();
    EXPECT_EQ(anchors.ByGlyph(acute), nullptr);
    EXPECT_NE(anchors.ByGlyph(a), nullptr);
    undo.SetPosition(0);
    // Loading adds to what is there: the container of a was never removed and is not doubled, so
    // the count returns to 2.
    anchors.LoadFromUndoStream(undo);
    EXPECT_TRUE(anchors.FindAnchor(acute, top, true, 0, nullptr)->SameCoord(0, 480));
    EXPECT_EQ(anchors.Count(), 2);
    // The pending deletion is taken back before the update closes, so that acutecomb is an
    // ordinary glyph again by then.
    acute->DoStateChange({}, {gsDeletePending});
    font.EndUpdate(false);
}

// Merge adds to the target and Assign replaces it. The glyphs have different names in the two
// fonts, so only their positions can pair a with x and acutecomb with y.
TEST_F(GlyphAnchorsTest, AssignAndMergeMatchGlyphsByIndexAndClassesByName) {
    TAnchorClass* top = classes.CreateClass("top");
    Put(a, top, false, 250, 500);
    Put(acute, classes.EntryExitClass(), true, 1, 2);

    TFontContainer other;
    AddNamedGlyph(other, "x");
    AddNamedGlyph(other, "y");
    TAnchorClass* bottom = other.FeatureSet().AnchorClasses().CreateClass("bottom");
    TOTGPOSAnchor* kept =
        other.FeatureSet().Anchors().ForceAnchor(other.Items(0), bottom, false, 0, nullptr);
    kept->SetCoord(3, 4);
    // Glyph x ends up with two base sets: its own bottom anchor at (3,4) and the merged top anchor
    // at (250,500). The class top did not exist in the target and is created on the way.
    other.FeatureSet().Merge(font.FeatureSet());
    TGlyphAnchors& merged = other.FeatureSet().Anchors();
    TAnchorClass* mergedTop = other.FeatureSet().AnchorClasses().FindClass("top");
    ASSERT_NE(mergedTop, nullptr);
    EXPECT_TRUE(
        merged.FindAnchor(other.Items(0), mergedTop, false, 0, nullptr)->SameCoord(250, 500));
    EXPECT_TRUE(merged.FindAnchor(other.Items(0), bottom, false, 0, nullptr)->SameCoord(3, 4));
    EXPECT_TRUE(merged.FindEntry(other.Items(1), nullptr)->SameCoord(1, 2));

    other.FeatureSet().AssignGY14(font.FeatureSet());
    // The class bottom is not in the source, so it disappears together with its anchor. The count
    // of 2 is one container for each glyph that has anchors in the source.
    EXPECT_EQ(other.FeatureSet().AnchorClasses().FindClass("bottom"), nullptr);
    EXPECT_EQ(other.FeatureSet().Anchors().Count(), 2);
    EXPECT_TRUE(other.FeatureSet().EqualContent(font.FeatureSet()));
}

TEST_F(GlyphAnchorsTest, KnownBaseMarksMoveIntoTheComposite) {
    TGlyphContainer* composite = AddNamedGlyph(font, "aacute");
    TAnchorClass* top = classes.CreateClass("top");
    TOTGPOSAnchor* source = Put(a, top, false, 250, 500);
    Put(a, top, true, 9, 9);  // a mark anchor is not a base mark
    // Copies into component 1 of the composite, shifted by (100,-20), so (250,500) arrives as
    // (350,480).
    anchors.AssignKnownBaseMarks(a, composite, 1, 100, -20, nullptr);
    TOTGPOSAnchor* copied = anchors.FindAnchor(composite, top, false, 1, nullptr);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->SameCoord(350, 480));
    // The copy is marked as attached automatically and stays unlocked, while the source anchor is
    // flagged as used by another glyph.
    EXPECT_TRUE(copied->AutoAttach());
    EXPECT_FALSE(copied->Locked());
    EXPECT_TRUE(source->UsedBy());
    // Component 0 of the composite was not assigned, so it holds only the filler. The mark anchor
    // of a was passed over, which is why no mark set exists.
    EXPECT_TRUE(anchors.FindAnchor(composite, top, false, 0, nullptr)->fIsNULL);
    EXPECT_EQ(anchors.FindAnchorSetMark(composite, top), nullptr);
}

TEST_F(GlyphAnchorsTest, AnchorsInARectangleAndSelectionValidation) {
    TAnchorClass* top = classes.CreateClass("top");
    Put(a, top, false, 250, 500);
    Put(a, top, false, 900, 500, 1);
    Put(a, classes.EntryExitClass(), true, 0, 0);
    TGlyphLayerMaster* layer = a->Layers().DefaultMaster();
    TAnchorSelection hits;
    // Edges count; the rectangle may be given corner to corner either way.
    EXPECT_TRUE(anchors.AnchorsInRectangle(layer, {250, 600, 0, 0}, &hits));
    ASSERT_EQ(hits.Count(), 2);
    // A selection entry is a class id, a mark flag and a component. Class id -1 is the entry/exit
    // class, so the second check names the entry anchor.
    EXPECT_TRUE(hits.AnchorSelectionExists(0, false, 0));
    EXPECT_TRUE(hits.AnchorSelectionExists(-1, true, 0));
    // The list of hits is optional. With null the call only tells whether there is an anchor
    // inside, here the one at (900,500).
    EXPECT_TRUE(anchors.AnchorsInRectangle(layer, {800, 400, 1000, 600}, nullptr));
    EXPECT_FALSE(anchors.AnchorsInRectangle(layer, {300, 0, 800, 400}, &hits));
    // The two hits from the first query are gone: a query clears the list even when it finds
    // nothing.
    EXPECT_EQ(hits.Count(), 0);

    font.BeginUpdate();
    // Of the three entries only this one names an anchor that exists. The next asks for a mark set
    // of top, which the glyph lacks, and the last for a class 7 that was never created. Validation
    // drops those two.
    a->AnchorSelection().AddSelection(0, false, 1);
    a->AnchorSelection().AddSelection(0, true, 0);
    a->AnchorSelection().AddSelection(7, false, 0);
    anchors.ValidateSelection(a, nullptr);
    font.EndUpdate(false);
    ASSERT_EQ(a->AnchorSelection().Count(), 1);
    EXPECT_TRUE(a->AnchorSelection().AnchorSelectionExists(0, false, 1));
}

TEST_F(GlyphAnchorsTest, MastersImportSortAndFallbackClasses) {
    AddAxis(font.VariationAxes(), "wght", 100, 400, 900);
    font.VariationAxes().RebuildIds();
    font.FontMasters().AddVariationAxis(0);
    // Master positions are normalised: 0 is the default 400 and 1 the maximum 900.
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* bottom = classes.CreateClass("bottom");
    // acutecomb goes in first so that SortEx has something to move. The sets of a follow in the
    // order top base, bottom base, bottom mark, which the fallback lookup below depends on.
    Put(acute, bottom, false, 1, 1);
    Put(a, top, false, 100, 500);
    Put(a, bottom, false, 100, 0);
    Put(a, bottom, true, 90, 10);

    // The fallback: the last base class before the first one with a mark set too.
    const TMarkAnchorClasses fallback = anchors.GetMarkAnchorClassesFallback(a);
    EXPECT_EQ(fallback.AnchorClassBase, bottom);
    EXPECT_EQ(fallback.AnchorClassMark, bottom);

    anchors.SortEx();
    EXPECT_EQ(anchors.Items(0)->Glyph(), a);

    // Another font's default master becomes this font's bold master, by glyph name.
    TFontContainer source;
    // With x in front, a has index 1 in the source but 0 in the fixture font. Matching by position
    // would put the anchors on acutecomb.
    AddNamedGlyph(source, "x");
    TGlyphContainer* sourceA = AddNamedGlyph(source, "a");
    TAnchorClass* sourceTop = source.FeatureSet().AnchorClasses().CreateClass("top");
    TAnchorClass* sourceNew = source.FeatureSet().AnchorClasses().CreateClass("new");
    source.FeatureSet()
        .Anchors()
        .ForceAnchor(sourceA, sourceTop, false, 0, nullptr)
        ->SetCoord(130, 560);
    source.FeatureSet().Anchors().ForceAnchor(sourceA, sourceNew, true, 0, nullptr)->SetCoord(5, 6);
    font.FeatureSet().ImportMaster(bold, source.FeatureSet(), nullptr);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, bold)->SameCoord(130, 560));
    TAnchorClass* imported = classes.FindClass("new");
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(anchors.FindAnchor(a, imported, true, 0, bold)->SameCoord(5, 6));
    // Sets the source lacks get an empty layer for the master.
    ASSERT_NE(anchors.FindAnchorSetBase(acute, bottom)->AnchorsLayers().FindByLayer(bold), nullptr);

    // Layers for masters the sets lack are interpolated on demand.
    TFontMaster* half = font.FontMasters().AddMaster(Tuple({0.5}));
    // The new master lies halfway between the default and bold, so the anchor is the mean of
    // (100,500) and (130,560), that is (115,530).
    font.FeatureSet().ForceDefault(half);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, half)->SameCoord(115, 530));
    // The layer is changed by hand first, to show that Reinterpolate computes it anew and
    // overwrites what was there.
    anchors.FindAnchor(a, top, false, 0, half)->SetCoord(0, 0);
    font.FeatureSet().Reinterpolate(half);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, half)->SameCoord(115, 530));
    // Only the default master's layer survives; the layers of bold and half are both removed.
    font.FeatureSet().DeleteVarLayers();
    EXPECT_EQ(anchors.FindAnchor(a, top, false, 0, bold), nullptr);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, nullptr)->SameCoord(100, 500));
}

// The containers are found through an index beside the list: after each kind
// of change of the list, a glyph's container is the first one a walk over the
// list meets, and a glyph without one finds none.
TEST_F(GlyphAnchorsTest, ContainersAreFoundAfterEveryChangeOfTheList) {
    TGlyphContainer* b = AddNamedGlyph(font, "b");
    TGlyphContainer* c = AddNamedGlyph(font, "c");
    std::vector<TGlyphContainer*> glyphs{a, acute, b, c};
    // Enough glyphs for the index to grow several times over and for its
    // slots to collide.
    std::vector<TGlyphContainer*> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(AddNamedGlyph(font, QStringLiteral("g%1").arg(i)));
    glyphs.insert(glyphs.end(), many.begin(), many.end());
    // The reference answer: a plain walk that uses no index and returns null when the glyph has no
    // container.
    const auto walked = [&](const TGlyphContainer* aGlyph) -> TAnchorContainer* {
        for (TAnchorContainer* container : anchors)
            if (container->Glyph() == aGlyph) return container;
        return nullptr;
    };
    // Looks up every glyph, those without a container included, so that a stale entry would be in
    // place to be caught once the list changes.
    const auto lookUpAll = [&] {
        for (TGlyphContainer* glyph : glyphs)
            static_cast<void>(anchors.ByGlyph(glyph));
    };
    // The steps build on one another and must run in this order. The list goes from a b to a b c,
    // b c, c, c b a, sorted a b c, a b c acute, b c acute, empty, and c. Adding 300 makes 301, and
    // deleting every other one leaves 150. Containers are removed by index, by glyph and by
    // pointer, since each way has to keep the index right.
    struct TStep {
        const char* Name;
        std::function<void()> Change;
    } steps[] = {
        {"force a and b", [&] { anchors.ForceByGlyph(a), anchors.ForceByGlyph(b); }},
        {"force c", [&] { anchors.ForceByGlyph(c); }},
        {"delete the first", [&] { anchors.Delete(0); }},
        {"remove b's by glyph", [&] { anchors.DeleteByGlyph(b); }},
        {"force b and a again", [&] { anchors.ForceByGlyph(b), anchors.ForceByGlyph(a); }},
        {"sort", [&] { anchors.SortEx(); }},
        {"force acute", [&] { anchors.ForceByGlyph(acute); }},
        {"remove the first", [&] { anchors.Remove(anchors.First()); }},
        {"clear", [&] { anchors.Clear(); }},
        {"force c after clearing", [&] { anchors.ForceByGlyph(c); }},
        {"force many, one at a time",
         [&] {
             // Going backwards puts the containers in the opposite of glyph order, so list
             // position and glyph index do not run in step.
             for (auto it = many.rbegin(); it != many.rend(); ++it)
                 anchors.ForceByGlyph(*it);
         }},
        {"delete every other",
         [&] {
             // Runs from the end, so a deletion never shifts the positions still to be visited.
             for (qsizetype i = anchors.Count() - 1; i >= 0; i -= 2)
                 anchors.Delete(i);
         }},
    };
    for (const TStep& step : steps) {
        lookUpAll();  // the index is current before the change
        step.Change();
        // All 304 glyphs are checked after each step, not just the ones it touched, because
        // removing one container can move others.
        for (TGlyphContainer* glyph : glyphs)
            EXPECT_EQ(anchors.ByGlyph(glyph), walked(glyph))
                << step.Name << ", " << glyph->Name().toStdString();
    }
    EXPECT_EQ(anchors.ByGlyph(nullptr), nullptr);
}

}  // namespace
}  // namespace qm::test
