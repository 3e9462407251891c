// Automatic positioning of composite members, run by the font at the end of a
// dispatching update bracket, on glyphs built in memory.
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/AnchorTestSupport.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMaster.h"

namespace qm::test {
namespace {

// Builds letters, marks and composites while an update bracket is open, then closes it and checks
// the offsets, widths and anchors that the font has worked out. Letter makes the parts, Put gives
// them anchors, Composite joins them, and Dispatch runs the positioning, so all parts and anchors
// must be in place before Dispatch. Offset and Width read the results for one layer, the first by
// default.
class AutoAttachTest : public ::testing::Test {
protected:
    // Declared before the font, so the character data is in place when the font is built and is
    // restored only after the font is gone.
    TScopedAnchorCharacterData characterData;
    TFontContainer font;
    TGlyphAnchors& anchors = font.FeatureSet().Anchors();
    TAnchorClassList& classes = font.FeatureSet().AnchorClasses();
    TAnchorClass* top = classes.CreateClass("top");
    TAnchorClass* bottom = classes.CreateClass("bottom");

    void SetUp() override { font.BeginUpdate(); }
    void TearDown() override {
        // Dispatch has already closed the bracket in most tests. One that stops early or never
        // dispatches still has it open, and false closes it without positioning.
        if (font.UpdateCount() > 0) font.EndUpdate(false);
    }

    // A glyph with a square contour, an advance width, a class and a code point.
    TGlyphContainer* Letter(const char* aName, int32_t aCodePoint, int32_t aWidth,
                            TGlyphOpenTypeType aType = gotBase) {
        TGlyphContainer* glyph = AddNamedGlyph(font, aName);
        AddContour(*glyph->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        glyph->DefaultMetrics()->InitAW(aWidth);
        glyph->SetOTType(aType);
        // A negative value makes a glyph without a code point.
        if (aCodePoint >= 0) glyph->CodePoints().Add(aCodePoint);
        return glyph;
    }

    TGlyphContainer* Composite(const char* aName, std::initializer_list<TGlyphContainer*> aParts) {
        TGlyphContainer* glyph = AddNamedGlyph(font, aName);
        // Each member starts at 999, 999, a place no test expects from positioning, so a member
        // that was not touched is easy to see.
        for (TGlyphContainer* part : aParts)
            AddMember(*glyph->MainOutline(), part, 999, 999);
        // Positioning is a choice of each glyph; the plain letters do not ask for it.
        glyph->SetAutoAttach(true);
        return glyph;
    }

    // For the cursive class aMark set means the entry anchor and unset the exit. A null master
    // stands for the default one.
    void Put(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX, int16_t aY,
             qsizetype aComponent = 0, TFontMaster* aMaster = nullptr) {
        anchors.ForceAnchor(aGlyph, aClass, aMark, aComponent, aMaster)->SetCoord(aX, aY);
    }

    // Ends the bracket: the font positions every auto-attached glyph.
    void Dispatch() { font.EndUpdate(true); }

    static TPoint Offset(TGlyphContainer* aGlyph, qsizetype aMember, qsizetype aLayer = 0) {
        const TCompositeMember* member =
            aGlyph->Layers().Items(aLayer)->Outline()->Elements().OutlineComponents().Items(
                aMember);
        return {int32_t(member->offsetX), int32_t(member->offsetY)};
    }

    static int32_t Width(TGlyphContainer* aGlyph, qsizetype aLayer = 0) {
        return aGlyph->Layers().Items(aLayer)->Metrics()->IntValueAW();
    }
};

TEST_F(AutoAttachTest, AHybridIsLeftAlone) {
    TGlyphContainer* a = Letter("a", 'a', 500);
    TGlyphContainer* hybrid = Composite("ahybrid", {a});
    // A contour of its own beside the component makes the glyph a hybrid. Neither the member's 999
    // offset nor the width of 77 may change.
    AddContour(*hybrid->MainOutline(), {{0, 0}, {0, 10}, {10, 10}});
    hybrid->DefaultMetrics()->InitAW(77);
    Dispatch();
    EXPECT_EQ(Offset(hybrid, 0), (TPoint{999, 999}));
    EXPECT_EQ(Width(hybrid), 77);
}

TEST_F(AutoAttachTest, MarksSitOnTheAnchorsOfTheirBase) {
    TGlyphContainer* a = Letter("a", 'a', 500);
    TGlyphContainer* acute = Letter("acutecomb", 0x301, 0, gotMark);
    TGlyphContainer* dot = Letter("dotbelowcomb", 0x323, 0, gotMark);
    Put(a, top, false, 250, 500);
    Put(a, bottom, false, 240, 0);
    Put(acute, top, true, 10, 480);
    Put(dot, bottom, true, -5, 10);
    TGlyphContainer* composite = Composite("adotbelowacute", {a, dot, acute});
    TGlyphContainer* twice = Composite("aaacute", {a, a, acute});
    Dispatch();

    EXPECT_EQ(Offset(composite, 0), (TPoint{0, 0}));
    // A mark moves by the base's anchor minus its own: 240 - (-5) = 245 and 0 - 10 = -10 for the
    // dot, 250 - 10 = 240 and 500 - 480 = 20 for the acute.
    EXPECT_EQ(Offset(composite, 1), (TPoint{245, -10}));
    EXPECT_EQ(Offset(composite, 2), (TPoint{240, 20}));
    // The marks have no width, so the composite is as wide as its base.
    EXPECT_EQ(Width(composite), 500);
    // The composite inherits the base's anchors, moved with the base.
    const TOTGPOSAnchor* inherited = anchors.FindAnchor(composite, top, false, 0, nullptr);
    ASSERT_NE(inherited, nullptr);
    EXPECT_TRUE(inherited->SameCoord(250, 500));
    // Either flag will do, as both tell an inherited anchor from one set by hand.
    EXPECT_TRUE(inherited->WasInherited() || inherited->AutoAttach());

    // Over the second letter the mark follows that letter's offset.
    EXPECT_EQ(Offset(twice, 1), (TPoint{500, 0}));
    // The second letter begins at 500, so the mark lands at 500 + 250 - 10 = 740.
    EXPECT_EQ(Offset(twice, 2), (TPoint{740, 20}));
    EXPECT_EQ(Width(twice), 1000);
    // The second base's anchor becomes component 1 of the composite, at 500 + 250 = 750.
    EXPECT_TRUE(anchors.FindAnchor(twice, top, false, 1, nullptr)->SameCoord(750, 500));
}

TEST_F(AutoAttachTest, ComponentsArePositionedBeforeTheGlyphsThatUseThem) {
    // The outer glyph comes first in the font, yet sees the inner one's width.
    TGlyphContainer* outer = Composite("outer", {});
    TGlyphContainer* a = Letter("a", 'a', 500);
    TGlyphContainer* acute = Letter("acutecomb", 0x301, 0, gotMark);
    TGlyphContainer* inner = Composite("aacute", {a, acute});
    AddMember(*outer->MainOutline(), inner);
    AddMember(*outer->MainOutline(), a);
    Dispatch();
    EXPECT_EQ(Width(inner), 500);
    // The second member starts at the width of the inner composite. That width is set only when
    // the inner glyph is positioned, so the inner one has to come first.
    EXPECT_EQ(Offset(outer, 1), (TPoint{500, 0}));
    EXPECT_EQ(Width(outer), 1000);
}

TEST_F(AutoAttachTest, AMarkFirstCountsAsBase) {
    TGlyphContainer* a = Letter("a", 'a', 500);
    // The width of 100 matters here: the letter after the mark starts at 100, and the total is 100
    // + 500 = 600.
    TGlyphContainer* acute = Letter("acutecomb", 0x301, 100, gotMark);
    TGlyphContainer* composite = Composite("acutea", {acute, a});
    Dispatch();
    EXPECT_EQ(Offset(composite, 0), (TPoint{0, 0}));
    EXPECT_EQ(Offset(composite, 1), (TPoint{100, 0}));
    EXPECT_EQ(Width(composite), 600);
}

TEST_F(AutoAttachTest, AMarkWithoutAFittingClassIsResetInEveryLayer) {
    AddWeightAxis(font);
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TGlyphContainer* a = Letter("a", 'a', 500);
    // The letter's bold layer is what gives the composite a second layer, so the reset can be
    // checked in both.
    a->Layers().AddMaster(bold)->CopyFrom(*a->Layers().DefaultMaster());
    TGlyphContainer* ring = Letter("ringcomb", 0x30A, 0, gotMark);
    Put(a, top, false, 250, 500);
    // The base offers only "top" and the ring only "bottom", so they have no class in common to
    // join on.
    Put(ring, bottom, true, 0, 0);
    TGlyphContainer* composite = Composite("aring", {a, ring});
    // A scale other than 1 shows that the whole transformation is reset and not just the offset.
    composite->MainOutline()->Elements().OutlineComponents().Items(1)->xScale = 2;
    Dispatch();
    ASSERT_EQ(composite->Layers().Count(), 2);
    for (qsizetype layer = 0; layer < 2; ++layer) {
        EXPECT_EQ(Offset(composite, 1, layer), (TPoint{0, 0})) << layer;
        EXPECT_EQ(composite->Layers()
                      .Items(layer)
                      ->Outline()
                      ->Elements()
                      .OutlineComponents()
                      .Items(1)
                      ->xScale,
                  1)
            << layer;
    }
}

TEST_F(AutoAttachTest, ExitAndEntryAnchorsJoinWithoutKerning) {
    TGlyphContainer* first = Letter("first", -1, 500);
    TGlyphContainer* second = Letter("second", -1, 400);
    TAnchorClass* cursive = classes.EntryExitClass();
    Put(first, cursive, true, 5, 90);
    Put(first, cursive, false, 480, 100);
    Put(second, cursive, true, 20, 60);
    Put(second, cursive, false, 380, 50);
    TGlyphContainer* composite = Composite("joined", {first, second});
    Dispatch();
    EXPECT_EQ(Offset(composite, 0), (TPoint{0, 0}));
    // The second entry is put on the first exit: 480 - 20 = 460 and 100 - 60 = 40.
    EXPECT_EQ(Offset(composite, 1), (TPoint{460, 40}));
    // Left to right the pen ends after the joined letter.
    EXPECT_EQ(Width(composite), 860);
    EXPECT_TRUE(anchors.FindEntry(composite, nullptr)->SameCoord(5, 90));
    // The entry comes from the first letter, which did not move. The exit comes from the second,
    // moved with it: 380 + 460 = 840 and 50 + 40 = 90.
    EXPECT_TRUE(anchors.FindExit(composite, nullptr)->SameCoord(840, 90));
}

TEST_F(AutoAttachTest, LettersSideBySideTakeTheFontsKerning) {
    TGlyphContainer* a = Letter("A", 'A', 600);
    TGlyphContainer* v = Letter("V", 'V', 500);
    TOpenTypeFeatureSet& set = font.FeatureSet();
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    auto* pair =
        sub->Items().AddNew<TGPOSPair>(&set, set.GlyphClasses().ForceByGlyphId(a->GlyphIndex()),
                                       set.GlyphClasses().ForceByGlyphId(v->GlyphIndex()));
    // The value goes on the first glyph's advance, so it pulls the second one closer. The second
    // glyph gets a layer with no adjustment.
    pair->LayersFirst().AddMaster(font.FontMasters().DefaultMaster())->Value().XAdvance = -80;
    pair->LayersSecond().AddMaster(font.FontMasters().DefaultMaster());
    // The lookup is tied to the kern feature of the Latin script; creating it alone does not make
    // it part of a feature.
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);
    TGlyphContainer* av = Composite("A_V", {a, v});
    TGlyphContainer* va = Composite("V_A", {v, a});
    Dispatch();
    // 600 - 80 = 520, and the width is 520 + 500 = 1020. The reverse order has no pair and keeps
    // the full 500 + 600 = 1100.
    EXPECT_EQ(Offset(av, 1), (TPoint{520, 0}));
    EXPECT_EQ(Width(av), 1020);
    EXPECT_EQ(Offset(va, 1), (TPoint{500, 0})) << "no pair for V A";
    EXPECT_EQ(Width(va), 1100);
}

TEST_F(AutoAttachTest, ARightToLeftCompositeEndsWithItsFirstComponentAtTheRight) {
    TGlyphContainer* beh = Letter("beh-ar", 0x0628, 300);
    TGlyphContainer* alef = Letter("alef-ar", 0x0627, 200);
    TGlyphContainer* composite = Composite("beh_alef-ar", {beh, alef});
    Dispatch();
    // The first letter is placed after the width of the second, at 200, and the second at 0. The
    // width is still the sum, 300 + 200 = 500. Both code points have the right-to-left class AL in
    // the test's character data.
    EXPECT_EQ(Offset(composite, 0), (TPoint{200, 0}));
    EXPECT_EQ(Offset(composite, 1), (TPoint{0, 0}));
    EXPECT_EQ(Width(composite), 500);
}

TEST_F(AutoAttachTest, MarksOnALigatureTakeItsComponentsInTurn) {
    TGlyphContainer* ligature = Letter("f_f", -1, 600, gotLigature);
    // The two components match the anchors put at indexes 0 and 1 below.
    ligature->SetLigaCompCount(2);
    TGlyphContainer* acute = Letter("acutecomb", 0x301, 0, gotMark);
    Put(ligature, top, false, 100, 600, 0);
    Put(ligature, top, false, 400, 650, 1);
    Put(acute, top, true, 0, 480);
    TGlyphContainer* composite = Composite("f_f_acutes", {ligature, acute, acute});
    Dispatch();
    // The first acute takes component 0, 600 - 480 = 120, and the second component 1, 650 - 480 =
    // 170. Neither falls back on the other's anchor.
    EXPECT_EQ(Offset(composite, 1), (TPoint{100, 120}));
    EXPECT_EQ(Offset(composite, 2), (TPoint{400, 170}));
}

TEST_F(AutoAttachTest, EveryMasterIsPositionedAndLayersAreRebuilt) {
    AddWeightAxis(font);
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TFontMaster* light = font.FontMasters().AddMaster(Tuple({-1}));
    TGlyphContainer* a = Letter("a", 'a', 500);
    TGlyphLayerMaster* aBold = a->Layers().AddMaster(bold);
    aBold->CopyFrom(*a->Layers().DefaultMaster());
    // A width and an anchor that differ from the default's make a bold layer that merely copies
    // the default results fail.
    aBold->Metrics()->InitAW(600);
    TGlyphContainer* acute = Letter("acutecomb", 0x301, 0, gotMark);
    Put(a, top, false, 250, 500);
    Put(a, top, false, 300, 550, 0, bold);
    Put(acute, top, true, 0, 480);
    TGlyphContainer* composite = Composite("aacute", {a, acute});
    // Layers of old: one with a contour of its own, one of a master nothing uses.
    TGlyphLayerMaster* oldBold = composite->Layers().AddMaster(bold);
    AddContour(*oldBold->Outline(), {{0, 0}, {0, 10}, {10, 10}});
    composite->Layers().AddMaster(light);
    Dispatch();

    // Default and bold remain. The light layer goes, since neither component has one.
    ASSERT_EQ(composite->Layers().Count(), 2);
    TGlyphLayerMaster* boldLayer = composite->Layers().FindByMaster(bold);
    ASSERT_NE(boldLayer, nullptr);
    EXPECT_EQ(composite->Layers().FindByMaster(light), nullptr);
    // The layers are rebuilt, so the index of bold is looked up and not assumed.
    const qsizetype boldIndex = composite->Layers().IndexByLayer(bold);
    // The old contour is gone; the layer now has just the two members.
    EXPECT_EQ(boldLayer->Outline()->GlyphType(), gtComposite);
    EXPECT_EQ(boldLayer->Outline()->Elements().Count(), 2);
    EXPECT_EQ(Offset(composite, 1), (TPoint{250, 20}));
    EXPECT_EQ(Width(composite), 500);
    // The acute has no bold anchor, so its only one serves here too: 300 - 0 = 300 and 550 - 480 =
    // 70.
    EXPECT_EQ(Offset(composite, 1, boldIndex), (TPoint{300, 70}));
    EXPECT_EQ(Width(composite, boldIndex), 600);
}

TEST_F(AutoAttachTest, MovingAnOutlineMovesItsLayersAnchorsAndScalingDoesNot) {
    AddWeightAxis(font);
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TGlyphContainer* a = Letter("a", 'a', 500);
    a->Layers().AddMaster(bold)->CopyFrom(*a->Layers().DefaultMaster());
    Put(a, top, false, 250, 500);
    Put(a, top, false, 300, 550, 0, bold);
    // Only the anchors of the moved layer follow: 250 + 10 = 260 and 500 - 5 = 495, while bold
    // stays at 300, 550. The bracket is still open, so the move itself does this and not the
    // positioning at its end.
    a->MainOutline()->MoveOutline(10, -5);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, nullptr)->SameCoord(260, 495));
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, bold)->SameCoord(300, 550));
    a->MainOutline()->ScaleOutline(2);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, nullptr)->SameCoord(260, 495));
    // The same holds for a layer other than the default: 300 - 300 = 0, with y unchanged.
    a->Layers().FindByMaster(bold)->Outline()->MoveOutline(-300, 0);
    EXPECT_TRUE(anchors.FindAnchor(a, top, false, 0, bold)->SameCoord(0, 550));
}

}  // namespace
}  // namespace qm::test
