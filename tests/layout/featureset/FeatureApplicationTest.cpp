/*
 * Shapes short texts with a small kerning font and checks what is left in the glyph slots:
 * advances, placements, trace nodes and the positional features that apply. SetUp builds the font
 * with one pair lookup attached to kern under latn. A test then adds text to a TGlyphRun, prepares
 * it and applies a list of feature tags to its segments, mostly through Shape. Several tests
 * change the shared lookup or its first pair before shaping, so the font's state belongs to each
 * test. The last test compares the results with hb-shape.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <vector>

#include "support/ExternalTools.h"
#include "support/TestSupport.h"

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Streams.h"
#include "support/ScopedUnicodeData.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {

// One record for each of the seven characters in the fixture's font. Alef is the only
// right-to-left letter (AL), and the acute is a nonspacing mark (Mn).
const char* const kNames =
    "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0054;LATIN CAPITAL LETTER T;Lu;0;L;;;;;N;;;;0074;\n"
    "0056;LATIN CAPITAL LETTER V;Lu;0;L;;;;;N;;;;0076;\n"
    "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
    "0627;ARABIC LETTER ALEF;Lo;0;AL;;;;;N;;;;;\n";
const char* const kScripts =
    "0020          ; Common # Zs SPACE\n"
    "0041..005A    ; Latin # L&\n"
    "0061..007A    ; Latin # L&\n"
    "0300..036F    ; Inherited # Mn\n"
    "0627          ; Arabic # Lo ALEF\n";

// A font with A, T, V, o, space, a combining acute and alef, and a kern
// feature for latn whose one pair lookup holds the pairs AV -80, VA -30 and
// T against the class {o V} -50.
class FeatureApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        const std::pair<int32_t, const char*> glyphs[] = {
            {0x41, "A"},     {0x54, "T"},          {0x56, "V"},    {0x6F, "o"},
            {0x20, "space"}, {0x301, "acutecomb"}, {0x627, "alef"}};
        for (const auto& [code, name] : glyphs)
            fFont.AddCharacterEx(code)->SetName(QString::fromLatin1(name));
        // Without this type the lookup flag lfIgnoreMarks would have no mark to skip.
        Glyph("acutecomb")->SetOTType(gotMark);
        fLayer = fFont.LayerInstance().Layer();

        // The cast relies on AddLookup making a TGPOSPairLookup for this kind.
        fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(TLookupKind::PairAdjustment));
        fLookup->SetName("kerning");
        fSub = static_cast<TGPOSPairLookupSub*>(fLookup->AddSubTable());
        // AV has to stay the first pair: later tests reach it as fSub->Items().First().
        AddPair(Single("A"), Single("V"), -80);
        AddPair(Single("V"), Single("A"), -30);
        // V is in this class and also has a class of its own from Single, so TV matches through
        // the class and AV through the single glyph.
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QStringLiteral("Kern_Second"));
        created->AddGlyphByID(Glyph("o")->GlyphIndex());
        created->AddGlyphByID(Glyph("V")->GlyphIndex());
        TGlyphClass* second = nullptr;
        // ForceByClass puts the class to use into second, and the pair is built with that one.
        Set().GlyphClasses().ForceByClass(created, second);
        AddPair(Single("T"), second, -50);
        Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                                 fLookup);
    }

    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphContainer* Glyph(const char* aName) {
        return fFont.Items(fFont.GlyphIndexByName(QString::fromLatin1(aName)));
    }
    TGlyphClass* Single(const char* aName) {
        return Set().GlyphClasses().ForceByGlyphId(Glyph(aName)->GlyphIndex());
    }
    // aValue becomes the advance change of the first glyph. The second glyph's layer gets a master
    // without a value, so that tests can set one through DefaultMaster().
    TGPOSPair* AddPair(TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aValue) {
        auto* pair = fSub->Items().AddNew<TGPOSPair>(&Set(), aFirst, aSecond);
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
        pair->LayersSecond().AddMaster(master);
        return pair;
    }

    // Shapes aText in one run, every segment with aTags.
    std::unique_ptr<TGlyphRun> Shape(const QString& aText, std::initializer_list<const char*> aTags,
                                     bool aLayoutMode, TRunTrace aTrace = rtNone) {
        auto run = std::make_unique<TGlyphRun>(fFont, aTrace);
        run->AddString(aText, fLayer);
        run->Prepare(0);
        // One list serves all segments, and ApplyToRun can take tags out of it, so a setting met
        // in one segment also affects the segments after it.
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aTags)
            tags.AddFeature(TOpenTypeFeatureTagRec(tag));
        for (TScriptSegment* segment : *run)
            Set().ApplyToRun(*segment, tags, 0, aLayoutMode);
        return run;
    }
    // One entry per slot across all segments, marks and spaces included. The values are changes to
    // the advance, so a glyph without kerning gives 0.
    static std::vector<int> XAdvances(const TGlyphRun& aRun) {
        std::vector<int> result;
        for (TScriptSegment* segment : aRun)
            for (TGlyphPositioning* slot : *segment)
                result.push_back(slot->XAdvance);
        return result;
    }
    // Display names of every node below aNode, depth first.
    static void Collect(const TOTLFDebugBase& aNode, QStringList& aNames) {
        // A node's own name comes before those of its children; nodes that are not
        // TOTLFDebugActions end the descent.
        aNames << aNode.DisplayName();
        if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
            for (const TOTLFDebugBase* child : actions->Actions())
                Collect(*child, aNames);
    }

    // Declared before fFont, so the Unicode data is in place before the font is built and is
    // released after it.
    qm::test::TScopedUnicodeData fUnicode{kNames, kScripts};
    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
    TGPOSPairLookup* fLookup = nullptr;
    TGPOSPairLookupSub* fSub = nullptr;
};

struct TKernCase {
    const char* Text;
    std::vector<int> XAdvances;
};

TEST_F(FeatureApplicationTest, KernFeaturePositionsPairsInTextOrder) {
    // Expected values are the pairs' own: the first matching pair of each
    // glyph and its successor, nothing for glyphs that no pair names.
    const TKernCase cases[] = {
        {"AV", {-80, 0}}, {"AVA", {-80, -30, 0}},   {"ATo", {0, -50, 0}},
        {"TV", {-50, 0}}, {"To A", {-50, 0, 0, 0}}, {"oA", {0, 0}},
    };
    // In AVA, A before V gives -80 and V before A gives -30: the second glyph of one pair can
    // start the next. In ATo, A before T matches nothing, and T before o matches through the
    // class.
    for (const TKernCase& c : cases) {
        const auto run = Shape(QString::fromLatin1(c.Text), {"kern"}, false);
        EXPECT_EQ(XAdvances(*run), c.XAdvances) << c.Text;
    }
}

TEST_F(FeatureApplicationTest, OnlyRequestedFeaturesRunOutsideLayoutMode) {
    // The font has kern, but only liga was asked for, so nothing moves. In layout mode the same
    // text kerns even with an empty tag list.
    EXPECT_EQ(XAdvances(*Shape("AV", {"liga"}, false)), (std::vector<int>{0, 0}));
    EXPECT_EQ(XAdvances(*Shape("AV", {}, true)), (std::vector<int>{-80, 0}))
        << "layout mode always kerns";
}

TEST_F(FeatureApplicationTest, SecondValueMovesTheWalkPastTheSecondGlyph) {
    // With a value for the second glyph the pair consumes both glyphs, so V
    // does not start a pair with the following A.
    fSub->Items().First()->LayersSecond().DefaultMaster()->Value().XPlacement = 5;
    // After AV the walk goes on at the last A, so V shows 0 where it would otherwise get the -30
    // of VA.
    const auto run = Shape("AVA", {"kern"}, false);
    EXPECT_EQ(XAdvances(*run), (std::vector<int>{-80, 0, 0}));
    EXPECT_EQ(run->Items(0)->Items(1)->XPlacementVal, 5);
    EXPECT_EQ(run->Items(0)->Items(1)->PlacementGlyphAdjkPos, run->Items(0)->Items(0));
}

TEST_F(FeatureApplicationTest, LookupFlagsSkipMarksBetweenThePair) {
    const QString text = QStringLiteral("A\u0301V");
    // The acute stands between A and V, so no pair matches at first. With the flag set the lookup
    // looks past it: -80 lands on A and the mark's own slot stays 0.
    EXPECT_EQ(XAdvances(*Shape(text, {"kern"}, false)), (std::vector<int>{0, 0, 0}));
    fLookup->SetFlags(lfIgnoreMarks);
    EXPECT_EQ(XAdvances(*Shape(text, {"kern"}, false)), (std::vector<int>{-80, 0, 0}));
}

TEST_F(FeatureApplicationTest, TraceRecordsFeatureLookupAndPair) {
    // Without a trace the segment keeps its current feature by itself.
    const auto untraced = Shape("AV", {"kern"}, false);
    EXPECT_EQ(untraced->Items(0)->DebugData(), nullptr);
    EXPECT_EQ(untraced->Items(0)->CurrentFeatureTag(), TOpenTypeTag("kern").Signature);

    const auto run = Shape("AV", {"kern"}, false, rtRecord);
    TScriptSegment* segment = run->Items(0);
    EXPECT_EQ(segment->CurrentFeatureTag(), TOpenTypeTag("kern").Signature);
    QStringList names;
    Collect(*segment->DebugData(), names);
    EXPECT_TRUE(names.contains("Input: /A/V")) << names.join('\n').toStdString();
    EXPECT_TRUE(names.contains("Index 0 1 : A V -> kern value (-80)"))
        << names.join('\n').toStdString();
    EXPECT_TRUE(names.contains("Output: /A/V"));
    EXPECT_TRUE(segment->DebugData()->DisplayName().contains("using features from "));
}

TEST_F(FeatureApplicationTest, ArabicUnderAnotherScriptIsRefusedInLayoutMode) {
    // With DFLT added, kerning is registered under two scripts, neither of them Arabic.
    Set().AddLookupToFeature(TOpenTypeScriptTag("DFLT"), TOpenTypeFeatureTagRec("kern"), false,
                             fLookup);
    const auto run = Shape(QStringLiteral("\u0627"), {}, true, rtRecord);
    QStringList names;
    Collect(*run->Items(0)->DebugData(), names);
    EXPECT_TRUE(
        names.contains("Error: Script mismatch; ensure the OpenType features are within "
                       "the correct script"))
        << names.join('\n').toStdString();
    // A shaped run records its glyphs in an Input line, as the trace test above expects; here the
    // refusal comes before that.
    EXPECT_FALSE(names.contains("Input: /alef"));
}

TEST_F(FeatureApplicationTest, SpentTimeBudgetEndsShaping) {
    int64_t now = 1000;
    TGlyphRun run(fFont);
    // The test's own clock stands in for real time, so the budget runs out without waiting. It
    // reads 1000 at Prepare(10) and 1011 at shaping: eleven units gone, more than the ten allowed.
    run.SetClock([&now] { return now; });
    run.AddString("AV", fLayer);
    run.Prepare(10);
    now += 11;
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    // Caught by hand because the message is checked too. FAIL() returns from the test and does not
    // throw, so it cannot be mistaken for the expected exception.
    try {
        Set().ApplyToRun(*run.Items(0), tags, 0, false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Shaping engine out of time");
    }
    EXPECT_EQ(run.Items(0)->Items(0)->XAdvance, 0);
}

TEST_F(FeatureApplicationTest, NestedLookupTestsTheTimeBudget) {
    int64_t now = 1000;
    TGlyphRun run(fFont);
    run.SetClock([&now] { return now; });
    run.AddString("AV", fLayer);
    run.Prepare(10);
    // Calls the lookup directly, past the feature set, so the budget has to be tested on this path
    // too. While the clock stands still the call kerns and returns true; eleven units later the
    // same call throws.
    EXPECT_TRUE(fLookup->ApplyToRun1255(*run.Items(0), 0, 0));
    EXPECT_EQ(run.Items(0)->Items(0)->XAdvance, -80);
    now += 11;
    EXPECT_THROW(fLookup->ApplyToRun1255(*run.Items(0), 0, 0), Exception);
}

TEST_F(FeatureApplicationTest, SegmentSettingsChangeTheCallersTags) {
    auto run = std::make_unique<TGlyphRun>(fFont);
    run->AddText("/otsettings-kern AV", nullptr, fLayer);
    run->Prepare(0);
    // The list is kept here, not inside Shape, because the test looks at it afterwards:
    // /otsettings-kern in the text makes ApplyToRun remove kern from the caller's own list.
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    for (TScriptSegment* segment : *run)
        Set().ApplyToRun(*segment, tags, 0, false);
    EXPECT_FALSE(tags.Contains(TOpenTypeFeatureTagRec("kern")));
    EXPECT_EQ(XAdvances(*run).back(), 0);
}

TEST_F(FeatureApplicationTest, ResetRunShapesAgainWithNewKerning) {
    const auto run = Shape("AV", {"kern"}, false);
    run->Adjust(2.5);
    EXPECT_DOUBLE_EQ(run->Items(0)->Items(1)->Left(), 2.5);
    fSub->Items().First()->LayersFirst().DefaultMaster()->Value().XAdvance = -60;
    // Clears both the kerning and the 2.5 set by Adjust. Shaping again without this step could add
    // the new value to the old one: -80 and -60 would make -140.
    run->ResetPositions();
    EXPECT_EQ(XAdvances(*run), (std::vector<int>{0, 0}));
    EXPECT_DOUBLE_EQ(run->Items(0)->Items(1)->Left(), 0);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    Set().ApplyToRun(*run->Items(0), tags, 0, false);
    EXPECT_EQ(XAdvances(*run), (std::vector<int>{-60, 0})) << "not added to the old value";
}

// The positional forms whose features apply to slot aIndex, blank-separated.
QString FormsTaken(const TScriptSegment& aSegment, int32_t aIndex) {
    // Each form is asked for separately, so a slot that answered to two forms would show both and
    // fail the comparison.
    QStringList takes;
    for (const char* tag : {"init", "medi", "fina", "isol"})
        if (aSegment.DoProcess(TOpenTypeTag(tag).Signature, aIndex)) takes << tag;
    return takes.join(' ');
}

struct TPositionCase {
    int Index;
    const char* Takes;  // the positional forms the slot takes part in
};

TEST_F(FeatureApplicationTest, PositionalFormsPickLatinSlotsByWordPosition) {
    // The slots are T, A, o, space, A, acute. The space ends the first word. The second A counts
    // as isolated although a mark follows it, and space and mark take no form.
    const auto run = Shape(QStringLiteral("TAo A\u0301"), {}, false);
    TScriptSegment* segment = run->Items(0);
    const TPositionCase cases[] = {{0, "init"}, {1, "medi"}, {2, "fina"},
                                   {3, ""},     {4, "isol"}, {5, ""}};
    for (const TPositionCase& c : cases) {
        EXPECT_EQ(FormsTaken(*segment, c.Index), QString::fromLatin1(c.Takes)) << c.Index;
        // Word position matters only to the positional features; kern applies to every slot, the
        // space and the mark included.
        EXPECT_TRUE(segment->DoProcess(TOpenTypeTag("kern").Signature, c.Index));
    }
}

TEST_F(FeatureApplicationTest, PositionalFormsPickRightToLeftSlotsByJoiningForm) {
    // Joining types set by hand: dual, right, dual, dual; marks are transparent.
    const auto run = Shape(QStringLiteral("\u0627\u0627\u0627\u0301\u0627"), {}, false);
    TScriptSegment* segment = run->Items(0);
    ASSERT_FALSE(segment->LTR());
    ASSERT_EQ(segment->Count(), 5);
    const TOpenTypeJoiningTypes types[] = {OTJTDualJoining, OTJTRightJoining, OTJTDualJoining,
                                           OTJTTransparent, OTJTDualJoining};
    // The letters are all alef, which joins on one side only, so setting the types by hand is what
    // brings in dual-joining slots.
    for (int i = 0; i < 5; ++i)
        segment->Items(i)->SetJoiningType(types[i]);
    // Slot 0 joins the next one: init. Slot 1 joins only to the one before it: fina, and the chain
    // breaks there. Slot 2 starts anew with init and joins slot 4 across the transparent mark, so
    // slot 4 is fina and slot 3 takes nothing.
    const TPositionCase cases[] = {{0, "init"}, {1, "fina"}, {2, "init"}, {3, ""}, {4, "fina"}};
    for (const TPositionCase& c : cases) {
        EXPECT_EQ(FormsTaken(*segment, c.Index), QString::fromLatin1(c.Takes)) << c.Index;
    }
}

// hb-shape on a font built from the same pairs is the oracle: each glyph's
// advance change and placement, with and without a second value and with and
// without the lookup skipping marks.
TEST_F(FeatureApplicationTest, KerningMatchesHbShapeOnTheSamePairs) {
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QStringList texts{QStringLiteral("AVATo"), QStringLiteral("To A"), QStringLiteral("VAVA"),
                      QStringLiteral("A\u0301V"), QStringLiteral("TA\u0301o")};
    // Every glyph before every glyph, twice: more pairs of glyphs than the
    // shaping remembers at first.
    QString all;
    // Six characters give 36 ordered pairs, which is 72 characters, and 144 once the text is
    // doubled below.
    for (const QChar first : QStringLiteral("ATVo \u0301"))
        for (const QChar second : QStringLiteral("ATVo \u0301"))
            all += QString(first) + second;
    texts << all + all;
    for (const bool ignoreMarks : {false, true}) {
        for (const int second : {0, 7}) {
            // Flags and second value are set on every round, as the lookup and the pair keep what
            // the round before left in them. The first pair is AV, so this value must equal the
            // last item of the AV row in pairs.
            fLookup->SetFlags(ignoreMarks ? lfIgnoreMarks : 0);
            fSub->Items().First()->LayersSecond().DefaultMaster()->Value().XPlacement =
                int16_t(second);
            // Each row holds the name, the code point and whether the glyph is a mark. These rows
            // and the pairs repeat the font from SetUp: change both together, or the two shapers
            // work on different fonts.
            const QJsonArray glyphs{
                QJsonArray{"A", 0x41, false},     QJsonArray{"T", 0x54, false},
                QJsonArray{"V", 0x56, false},     QJsonArray{"o", 0x6F, false},
                QJsonArray{"space", 0x20, false}, QJsonArray{"acutecomb", 0x301, true}};
            // Each row holds the first glyphs, the second glyphs, the advance change of the first
            // and the placement of the second.
            const QJsonArray pairs{QJsonArray{QJsonArray{"A"}, QJsonArray{"V"}, -80, second},
                                   QJsonArray{QJsonArray{"V"}, QJsonArray{"A"}, -30, 0},
                                   QJsonArray{QJsonArray{"T"}, QJsonArray{"o", "V"}, -50, 0}};
            const QJsonObject request{{"glyphs", glyphs},
                                      {"pairs", pairs},
                                      {"flags", ignoreMarks},
                                      {"texts", QJsonArray::fromStringList(texts)}};
            // All texts travel in one request, so the script runs four times in all, once for each
            // combination of mark skipping and second value.
            const qm::test::ProcessResult result = qm::test::RunProcess(
                qm::test::PythonPath(),
                {QStringLiteral(QM_SOURCE_DIR "/tests/layout/featureset/kern_shape_oracle.py")},
                QJsonDocument(request).toJson());
            ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
            const QJsonArray expected = QJsonDocument::fromJson(result.StdOut).array();
            // Answers are matched to texts by position, so a different number of them would make
            // the comparisons below meaningless.
            ASSERT_EQ(expected.size(), texts.size());
            for (qsizetype t = 0; t < texts.size(); ++t) {
                const auto run = Shape(texts[t], {"kern"}, false);
                QJsonArray actual;
                // Segments are flattened into one list, because the answer holds one row per glyph
                // for the whole text.
                for (TScriptSegment* segment : *run)
                    for (TGlyphPositioning* slot : *segment)
                        actual.append(
                            QJsonArray{slot->Glyph()->Name(), slot->XAdvance, slot->XPlacementVal});
                EXPECT_EQ(actual, expected[t].toArray())
                    << texts[t].toStdString() << " marks skipped " << ignoreMarks << " second "
                    << second;
            }
        }
    }
}

}  // namespace
