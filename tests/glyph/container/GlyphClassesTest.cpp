// The glyph's answers about its kind and script (marks, scripts, missing
// outlines, classes from components) and the font's glyph list operations
// built on them (definitions, removal of glyphs without a layer, housekeeping).
#include <gtest/gtest.h>

#include <memory>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NumericLists.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

// gtest builds a new fixture for each test, so the glyphs and mappings of one test never reach the
// next. The name lists are shared by the whole suite.
class GlyphClassesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sData = std::make_unique<TGlyphNameListsScope>(); }
    static void TearDownTestSuite() { sData.reset(); }

    // The update opened here covers the test body, unless a test ends it itself.
    void SetUp() override { fFont.BeginUpdate(); }
    void TearDown() override {
        // GlyphsWithoutALayerGoUnlessAKeptGlyphUsesThem closes the update in its body, so the
        // count is asked first to keep BeginUpdate and EndUpdate paired.
        if (fFont.UpdateCount() > 0) fFont.EndUpdate(false);
    }

    TGlyphContainer* Mapped(const QString& aName, int32_t aCodepoint) {
        return AddMappedGlyph(fFont, aName, aCodepoint);
    }
    TGlyphContainer* Named(const QString& aName) { return AddNamedGlyph(fFont, aName); }
    // The index goes straight into Items, so the name must exist; callers unsure of that ask
    // GlyphIndexByName for a negative answer first.
    TGlyphContainer* Glyph(const QString& aName) {
        return fFont.Items(fFont.GlyphIndexByName(aName));
    }
    // Parts become components in the order given, and a repeated part counts again: {f, f, i}
    // gives three. The composite itself has no code point.
    TGlyphContainer* Composite(const QString& aName,
                               std::initializer_list<TGlyphContainer*> aParts) {
        TGlyphContainer* glyph = Named(aName);
        for (TGlyphContainer* part : aParts)
            AddMember(*glyph->MainOutline(), part);
        return glyph;
    }

    static inline std::unique_ptr<TGlyphNameListsScope> sData;
    TFontContainer fFont;
};

TEST_F(GlyphClassesTest, MarksByCategoryClassAndAnchors) {
    TGlyphContainer* acute = Mapped("acutecomb", 0x301);  // Mn
    TGlyphContainer* spacing = Mapped("acute", 0xB4);     // Sk
    TGlyphContainer* letter = Mapped("a", 0x61);
    TGlyphContainer* typed = Named("mark.alt");
    // With no code point to go by, the class set by hand is what makes this glyph count as a mark.
    typed->SetOTType(gotMark);
    TGlyphContainer* anchored = Named("dot.alt");
    TAnchorClass* top = fFont.FeatureSet().AnchorClasses().CreateClass("top");
    // dot.alt has neither a code point nor a class set, so the anchor alone decides its answers
    // below.
    fFont.FeatureSet().Anchors().ForceAnchor(anchored, top, true, 0, nullptr)->SetCoord(0, 500);
    // Each row tells the four questions apart. The spacing acute is a modifier but no mark, a
    // class set by hand satisfies IsMarkEx but not IsMark, and an anchor counts in GlyphIsMark
    // alone.
    const struct {
        TGlyphContainer* Glyph;
        bool IsMark, IsMarkEx, IsMarkOrModifer, GlyphIsMarkOfLetter;
    } cases[] = {
        {acute, true, true, true, true},       {spacing, false, false, true, true},
        {letter, false, false, false, false},  {typed, false, true, true, false},
        {anchored, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Glyph->Name().toStdString());
        EXPECT_EQ(c.Glyph->IsMark(), c.IsMark);
        EXPECT_EQ(c.Glyph->IsMarkEx(), c.IsMarkEx);
        EXPECT_EQ(c.Glyph->IsMarkOrModifer(), c.IsMarkOrModifer);
        // The two glyphs of this question are not interchangeable: typed asked with letter says
        // no, while letter asked with typed, after the loop, says yes.
        EXPECT_EQ(c.Glyph->GlyphIsMark(letter), c.GlyphIsMarkOfLetter);
    }
    EXPECT_TRUE(letter->GlyphIsMark(typed)) << "the other glyph's class counts";
    // Unmapped and carrying mark anchors, the glyph is calculated a mark.
    anchored->InitOTTypeCalc(true);
    EXPECT_EQ(anchored->OTTypeCalc(), gotMark);
    // The counterpart without anchors: it is unmapped too but stays unassigned, which shows that
    // the anchor made the difference above.
    Named("plain.alt")->InitOTTypeCalc(true);
    EXPECT_EQ(Glyph("plain.alt")->OTTypeCalc(), gotUnassigned);
}

TEST_F(GlyphClassesTest, ScriptsOfCodePointsAndLigatureParts) {
    Mapped("a", 0x61);
    Mapped("alpha", 0x3B1);
    Mapped("acutecomb", 0x301);
    Mapped("cyr", 0x430);
    // Names joined by "_" take their script from the parts: a_alpha holds Latin and Greek and is
    // mixed, while in acutecomb_a the mark does not contradict the Latin letter.
    const struct {
        const char* Name;
        TOpenTypeScriptTag Script;
    } cases[] = {
        {"a", TOpenTypeScriptTag("latn")},
        {"alpha", TOpenTypeScriptTag("grek")},
        {"a_a", TOpenTypeScriptTag("latn")},
        {"a_alpha", TOpenTypeScriptTag(kScriptKindMixed)},
        {"acutecomb_a", TOpenTypeScriptTag("latn")},
        {"nothing", TOpenTypeScriptTag(kScriptKindUnregistered)},
    };
    for (const auto& c : cases) {
        // a and alpha are the glyphs mapped above; the other names are added unmapped when their
        // row comes up, so their script has to come from the name.
        TGlyphContainer* glyph =
            fFont.GlyphIndexByName(c.Name) >= 0 ? Glyph(c.Name) : Named(c.Name);
        EXPECT_EQ(glyph->GetScriptEnum(), c.Script) << c.Name;
    }
    // A new name is a new script.
    TGlyphContainer* renamed = Glyph("nothing");
    // The loop has already asked this glyph for its script and got the unregistered kind, so an
    // answer kept from before the rename would fail here.
    renamed->SetName("alpha_alpha");
    EXPECT_EQ(renamed->GetScriptEnum(), TOpenTypeScriptTag("grek"));

    // A letter serves its own script, whereas the combining acute serves Latin and Cyrillic alike,
    // but not Arabic.
    const struct {
        const char* Glyph;
        const char* Script;
        bool Used;
    } uses[] = {
        {"a", "latn", true},         {"a", "grek", false},         {"acutecomb", "latn", true},
        {"acutecomb", "cyrl", true}, {"acutecomb", "arab", false}, {"cyr", "cyrl", true},
        {"alpha", "grek", true},
    };
    for (const auto& u : uses)
        EXPECT_EQ(Glyph(u.Glyph)->UsedWithScript(TOpenTypeScriptTag(u.Script)), u.Used)
            << u.Glyph << " " << u.Script;
}

TEST_F(GlyphClassesTest, MissingOutlinesFromMappingsOrTheNamesCodePoint) {
    // The fallback is read from the name of an unmapped glyph: uni0042.alt gives 0x42, a letter
    // that should show something, and space.alt gives 0x20, which should not. A mapped glyph
    // answers -1, since it needs no fallback.
    const struct {
        const char* Name;
        int32_t Codepoint;  // -1: unmapped
        bool Missing;
        int32_t Fallback;
    } cases[] = {
        {"A", 0x41, true, -1},           {"space", 0x20, false, -1},
        {"uni0042.alt", -1, true, 0x42}, {"space.alt", -1, false, 0x20},
        {"whatever", -1, false, -1},
    };
    for (const auto& c : cases) {
        TGlyphContainer* glyph = c.Codepoint >= 0 ? Mapped(c.Name, c.Codepoint) : Named(c.Name);
        EXPECT_EQ(glyph->MissingOutlines(), c.Missing) << c.Name;
        EXPECT_EQ(glyph->FallbackCodePoint(), c.Fallback) << c.Name;
    }
}

TEST_F(GlyphClassesTest, MetricsIssuesCountOnlyForUsedGlyphsAndCompareTheNoBreakSpace) {
    // The em is fixed because the limit depends on it: these glyphs have no ink, so an advance of
    // 1200 passes 1000 and one of 400 does not.
    fFont.GlobalMetrics().SetUnitsPerEm(1000);
    // Returns the glyph so that setting the advance and asking for issues fit into one expression.
    const auto withAdvance = [](TGlyphContainer* aGlyph, double aAdvance) {
        aGlyph->DefaultMetrics()->InitAW(aAdvance);
        return aGlyph;
    };
    // An advance more than an em beyond the ink, and a mark that advances,
    // are issues of a layer.
    const struct {
        // A and A.unused share the advance of 1200 and differ in the mapping alone. The advance of
        // 300 is well within the em and is an issue because the glyph is a mark.
        const char* Name;
        int32_t Codepoint;  // -1: unmapped
        double Advance;
        bool Issue;
    } cases[] = {
        {"A", 0x41, 1200, true},
        {"A.unused", -1, 1200, false},
        {"Alpha", 0x391, 400, false},
        {"acutecomb", 0x301, 300, true},
    };
    for (const auto& c : cases) {
        TGlyphContainer* glyph = c.Codepoint >= 0 ? Mapped(c.Name, c.Codepoint) : Named(c.Name);
        EXPECT_EQ(withAdvance(glyph, c.Advance)->HasOutlineMetricsIssues(), c.Issue) << c.Name;
    }

    TGlyphContainer* space = withAdvance(Mapped("space", 0x20), 500);
    TGlyphContainer* nbsp = withAdvance(Mapped("nbspace", 0xA0), 500);
    EXPECT_FALSE(nbsp->HasOutlineMetricsIssues());
    // Now 600 stands against the space's 500. Widening the space to 600 further down clears the
    // issue without touching nbsp.
    withAdvance(nbsp, 600);
    EXPECT_TRUE(nbsp->HasOutlineMetricsIssues());
    EXPECT_FALSE(space->HasOutlineMetricsIssues()) << "the space is the measure, not measured";
    withAdvance(space, 600);
    EXPECT_FALSE(nbsp->HasOutlineMetricsIssues());

    // The space glyph that is the no-break space too, and a no-break space in
    // a font without a space, compare with nothing.
    withAdvance(space, 500);
    // This drops the mappings of nbsp, not the glyph, which is mapped again below. Its advance
    // stays at 600, so a comparison with the space's 500 would still show as an issue.
    fFont.DeleteByGlyph(nbsp);
    fFont.AddCharacter(0xA0, space->GlyphIndex());
    EXPECT_FALSE(space->HasOutlineMetricsIssues());
    // Takes both mappings of the space glyph, U+0020 and U+00A0, so that the font has no space
    // left when nbsp gets U+00A0 back.
    fFont.DeleteByGlyph(space);
    fFont.AddCharacter(0xA0, nbsp->GlyphIndex());
    EXPECT_FALSE(nbsp->HasOutlineMetricsIssues());
}

TEST_F(GlyphClassesTest, CategoriesCompletenessTagsAndSelection) {
    TGlyphContainer* filled = Mapped("B", 0x42);
    AddContour(*filled->MainOutline(), {{0, 0}, {0, 500}, {500, 500}, {500, 0}});
    TGlyphContainer* empty = Mapped("C", 0x43);
    TGlyphContainer* space = Mapped("space", 0x20);
    TGlyphContainer* tab = Mapped("tab", 0x9);
    // The glyph now holds U+0009 and U+0041, a control character and a capital letter, so its
    // category shows which of the two was asked.
    fFont.AddCharacter(0x41, tab->GlyphIndex());
    TGlyphContainer* unmapped = Named("C.alt");
    // The preferred code point decides, not the first one.
    EXPECT_EQ(tab->GeneralCategory(), gcUppercaseLetter);
    EXPECT_EQ(space->GeneralCategory(), gcSpaceSeparator);
    EXPECT_EQ(unmapped->GeneralCategory(), gcUnassigned);

    // A glyph is incomplete when its code point calls for something visible and its outline is
    // empty: B has a contour, C has none.
    EXPECT_FALSE(filled->IsIncomplete());
    EXPECT_TRUE(empty->IsIncomplete());
    EXPECT_FALSE(space->IsIncomplete()) << "a space shows nothing";
    EXPECT_FALSE(unmapped->IsIncomplete()) << "no mapping, nothing to complete";

    filled->TagObject().SetTagIndex(2);
    // Gives the glyph a colour without an entry index, the case that must not be taken for entry
    // 0.
    empty->TagObject().SetTagColor(0xFF00FF00);
    EXPECT_TRUE(filled->HasTag(2));
    EXPECT_FALSE(filled->HasTag(1));
    EXPECT_FALSE(empty->HasTag(0)) << "a colour of its own is no entry";
    EXPECT_FALSE(space->HasTag(-1)) << "no tag is no entry either";

    EXPECT_EQ(filled->MainSelection(), &filled->Layers().DefaultMaster()->Selection());
    // This glyph is built directly and not added through the font's helpers. It has no default
    // master, so the answer is null and callers must be ready for that.
    TGlyphContainer layerless(&fFont, true);
    EXPECT_EQ(layerless.MainSelection(), nullptr);

    unmapped->TypePropertyChanged();
    EXPECT_TRUE(unmapped->States().Contains(gsPropertyChanged));
}

TEST_F(GlyphClassesTest, CompositeClassesFollowTheirComponents) {
    TGlyphContainer* f = Mapped("f", 0x66);
    TGlyphContainer* i = Mapped("i", 0x69);
    TGlyphContainer* acute = Mapped("acutecomb", 0x301);
    // The repeated f counts twice, so the ligature has three components and not two different
    // glyphs.
    TGlyphContainer* ffi = Composite("ffi", {f, f, i});
    ffi->SetOTType2BasedOnCompositeMembers();
    EXPECT_EQ(ffi->OTType(), gotLigature);
    EXPECT_EQ(ffi->LigaCompCount(), 3);
    // A mark among the members keeps the composite from becoming a ligature: the class stays
    // automatic and the component count 0.
    TGlyphContainer* marks = Composite("acute_f", {acute, f});
    marks->SetOTType2BasedOnCompositeMembers();
    EXPECT_EQ(marks->OTType(), gotAuto);
    EXPECT_EQ(marks->LigaCompCount(), 0);

    // Unassigned by code point, a ligature name takes its first part's class.
    EXPECT_EQ(Named("f_i.alt")->OTTypeComplex(), gotBase);
    // The first part decides even when it is a mark. In zz_f the first part is no glyph of the
    // font, and the mapped f after it does not help.
    EXPECT_EQ(Named("acutecomb_f")->OTTypeComplex(), gotMark);
    EXPECT_EQ(Named("zz_f")->OTTypeComplex(), gotUnassigned);

    // Attaching needs both the switch and components: ffi has components but is switched off at
    // first, and f is switched on but has none.
    EXPECT_FALSE(ffi->CanAutoAttach());
    ffi->SetAutoAttach(true);
    EXPECT_TRUE(ffi->CanAutoAttach());
    f->SetAutoAttach(true);
    EXPECT_FALSE(f->CanAutoAttach()) << "no components";
}

TEST_F(GlyphClassesTest, CharactersOfAGlyphJoinARange) {
    TGlyphContainer* a = Mapped("a", 0x61);
    // A second code point on the same glyph must give a second entry in the range, with both
    // entries leading back to a.
    fFont.AddCharacter(0x251, a->GlyphIndex());
    TCharacterRange range;
    a->AddCharactersToRange(range);
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[0]->Glyph(), a);
    EXPECT_EQ(range[1]->Codepoint(), 0x251);
    EXPECT_TRUE(a->MappedToUnicodeCodepoint());
}

TEST_F(GlyphClassesTest, GlyphsWithoutALayerGoUnlessAKeptGlyphUsesThem) {
    AddWeightAxis(fFont);
    TVarTuple heavy;
    heavy.Add(1.0);
    TFontMaster* bold = fFont.FontMasters().ForceMaster(heavy, false);
    TGlyphContainer* base = Mapped("A", 0x41);
    TGlyphContainer* accent = Mapped("acutecomb", 0x301);
    TGlyphContainer* accented = Composite("Aacute", {base, accent});
    Mapped("B", 0x42);
    // Aacute and A get a bold layer. The accent and B do not, and they differ in that Aacute uses
    // the accent.
    accented->Layers().ForceMaster(bold, true);
    base->Layers().ForceMaster(bold, true);
    // The removal runs outside an update, and TearDown then finds the count at zero.
    fFont.EndUpdate(false);
    fFont.RemoveGlyphsWithoutLayer(bold);
    EXPECT_EQ(GlyphNamesOf(fFont), (QStringList{"A", "acutecomb", "Aacute"}))
        << "acutecomb is a component of a kept glyph";
    // The code point of a removed glyph must go as well, or U+0042 would still lead to B.
    TGlyphContainer* mapped = nullptr;
    EXPECT_FALSE(fFont.GlyphByCodepoint(0x42, mapped));
}

TEST_F(GlyphClassesTest, GlyphsFromDefinitions) {
    Mapped("A", 0x41);
    Mapped("acutecomb", 0x301);
    // The name stands before "=" and the components after it, joined by "+". Two glyphs exist, so
    // index 2 appends the new one.
    TGlyphContainer* made = fFont.DoAddGlyphByDefinition("Aacute=A+acutecomb", 2, true);
    EXPECT_EQ(made->GlyphIndex(), 2);
    EXPECT_TRUE(made->AutoAttach());
    EXPECT_EQ(made->MainOutline()->Elements().OutlineComponents().Count(), 2);
    EXPECT_EQ(made->OTType(), gotBase);
    EXPECT_EQ(made->FirstCodePoint(), 0xC1) << "the glyph list knows Aacute";

    TGlyphContainer* plain = fFont.DoAddGlyphByDefinition("Aring", 3, true);
    EXPECT_EQ(plain->FirstCodePoint(), 0xC5);
    EXPECT_EQ(plain->OTTypeCalc(), gotBase);
    // Without components the advance is 0.8 em, rounded to the nearest unit: an em of 1000 gives
    // 800.5, cut to 800.
    EXPECT_EQ(plain->DefaultMetrics()->IntValueAW(),
              int32_t(fFont.GlobalMetrics().UnitsPerEm() * 0.8 + 0.5));
    TGlyphContainer* again = fFont.DoAddGlyphByDefinition("Aacute", 3, true);
    EXPECT_EQ(again->FirstCodePoint(), -1) << "U+00C1 is mapped already";

    // "=A" has an empty name, which counts in both calls below, and "x-z" stands for the three
    // names x, y and z.
    QStringList lines{"A", "Aacute=A+acutecomb", "=A", "Zz", "x-z"};
    EXPECT_EQ(fFont.CheckGlyphDefinitions(lines, true, true, true), 1 + 1 + 3)
        << "the empty name, Zz and x y z are missing";
    EXPECT_EQ(fFont.CheckGlyphDefinitions(lines, false, false, true), 1 + 2)
        << "the empty name, A and Aacute exist";
}

TEST_F(GlyphClassesTest, HousekeepingOverEveryGlyph) {
    TGlyphContainer* a = Mapped("a", 0x61);
    TGlyphContainer* b = Mapped("b", 0x62);
    // Both glyphs are flagged, so a loop that stopped after the first would be noticed.
    a->SetHasValidationIssues(true);
    b->SetHasValidationIssues(true);
    fFont.ClearValidationIssues();
    EXPECT_FALSE(a->HasValidationIssues());
    EXPECT_FALSE(b->HasValidationIssues());
    a->MarkAnchors();
    EXPECT_TRUE(a->States().Contains(gsProcessedAnchors));
}

}  // namespace
}  // namespace qm::test
