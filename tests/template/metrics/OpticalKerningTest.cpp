#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <map>
#include <set>

#include "fontdata/registries/OpenTypeFeatures.h"
#include "glyph/GlyphTestSupport.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingCaches.h"
#include "support/ScopedUnicodeData.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalKerning.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/metrics/OpticalTestSupport.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMasters.h"

using namespace qm;
using namespace qm::test;

namespace {

// The characters of these tests.
const char* const kNames =
    "0030;DIGIT ZERO;Nd;0;EN;;0;0;0;N;;;;;\n"
    "0031;DIGIT ONE;Nd;0;EN;;1;1;1;N;;;;;\n"
    "0032;DIGIT TWO;Nd;0;EN;;2;2;2;N;;;;;\n"
    "0033;DIGIT THREE;Nd;0;EN;;3;3;3;N;;;;;\n"
    "0034;DIGIT FOUR;Nd;0;EN;;4;4;4;N;;;;;\n"
    "0035;DIGIT FIVE;Nd;0;EN;;5;5;5;N;;;;;\n"
    "0036;DIGIT SIX;Nd;0;EN;;6;6;6;N;;;;;\n"
    "0037;DIGIT SEVEN;Nd;0;EN;;7;7;7;N;;;;;\n"
    "0038;DIGIT EIGHT;Nd;0;EN;;8;8;8;N;;;;;\n"
    "0039;DIGIT NINE;Nd;0;EN;;9;9;9;N;;;;;\n"
    "0045;LATIN CAPITAL LETTER E;Lu;0;L;;;;;N;;;;0065;\n"
    "0048;LATIN CAPITAL LETTER H;Lu;0;L;;;;;N;;;;0068;\n"
    "0049;LATIN CAPITAL LETTER I;Lu;0;L;;;;;N;;;;0069;\n"
    "004A;LATIN CAPITAL LETTER J;Lu;0;L;;;;;N;;;;006A;\n"
    "004C;LATIN CAPITAL LETTER L;Lu;0;L;;;;;N;;;;006C;\n"
    "004F;LATIN CAPITAL LETTER O;Lu;0;L;;;;;N;;;;006F;\n"
    "006C;LATIN SMALL LETTER L;Ll;0;L;;;;;N;;;004C;;004C\n"
    "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n"
    "0391;GREEK CAPITAL LETTER ALPHA;Lu;0;L;;;;;N;;;;03B1;\n"
    "0398;GREEK CAPITAL LETTER THETA;Lu;0;L;;;;;N;;;;03B8;\n";
const char* const kScripts =
    "0030..0039    ; Common # Nd  [10] DIGIT ZERO..DIGIT NINE\n"
    "0041..005A    ; Latin # L&  [26] LATIN CAPITAL LETTER A..LATIN CAPITAL LETTER Z\n"
    "0061..007A    ; Latin # L&  [26] LATIN SMALL LETTER A..LATIN SMALL LETTER Z\n"
    "0391..03A1    ; Greek # L&  [17] GREEK CAPITAL LETTER ALPHA..GREEK CAPITAL LETTER RHO\n";

// A class pair of the lookup by the first code points of its primary glyphs.
using TPairKey = std::pair<int32_t, int32_t>;
using TPairs = std::map<TPairKey, int>;

class OpticalKerningTest : public OpticalFontTest {
protected:
    // Scripts and general categories decide which glyphs are kerned.
    TScopedUnicodeData fUnicode{kNames, kScripts};

    TOpenTypeFeatureSet& Set() { return font.FeatureSet(); }

    // A measuring engine with the settings Add Kerning gives it.
    std::unique_ptr<TOpticalMetrics> Metrics(const TBaseLayer* aLayer = nullptr) {
        auto m = std::make_unique<TOpticalMetrics>(
            &font, aLayer != nullptr ? aLayer : font.FontMasters().DefaultMaster());
        m->SetUpemPerc(0.25);
        m->SetFaultFactor1(25);
        m->UseBaseGlyphMetrics = true;
        return m;
    }

    TGPOSPairLookup* KernLookup() {
        return static_cast<TGPOSPairLookup*>(Set().Lookups().FindByName("latn_kern"));
    }

    // The lookup's pairs with their first XAdvance.
    static TPairs PairsOf(const TGPOSPairLookup& aLookup) {
        TPairs pairs;
        for (TAbstractFeatureSetLookupSub* s : aLookup.SubTables())
            for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items())
                pairs[{FirstCodePointOf(*pair->ClassFirst()->PrimaryGlyph()),
                       FirstCodePointOf(*pair->ClassSecond()->PrimaryGlyph())}] =
                    pair->LayersFirst().DefaultValue().XAdvance;
        return pairs;
    }

    TPairs KernPairs() {
        TGPOSPairLookup* lookup = KernLookup();
        return lookup != nullptr ? PairsOf(*lookup) : TPairs();
    }

    // The members of every class whose name starts with aPrefix, as text.
    std::set<QString> Classes(const QString& aPrefix) {
        std::set<QString> result;
        for (TGlyphClass* c : Set().GlyphClasses()) {
            if (!c->Name().startsWith(aPrefix)) continue;
            QString members;
            for (const TGlyphContainer* g : c->Glyphs())
                members += QChar(char16_t(FirstCodePointOf(*g)));
            result.insert(members);
        }
        return result;
    }

    QStringList ClassNames() {
        QStringList names;
        for (TGlyphClass* c : Set().GlyphClasses())
            names << c->Name();
        return names;
    }

    // Every class of the kerning is used by one of its pairs.
    void ExpectEveryKernClassUsed() {
        std::set<const TGlyphClass*> used;
        if (TGPOSPairLookup* lookup = KernLookup())
            for (TAbstractFeatureSetLookupSub* s : lookup->SubTables())
                for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items())
                    used.insert({pair->ClassFirst(), pair->ClassSecond()});
        for (TGlyphClass* c : Set().GlyphClasses())
            if (c->Name().startsWith("Kern_")) {
                EXPECT_TRUE(used.count(c)) << c->Name().toStdString() << " is used by no pair";
            }
    }

    // The optical distance Add Kerning measures for the pair.
    int32_t Optical(int32_t aLeft, int32_t aRight) {
        std::unique_ptr<TOpticalMetrics> metrics = Metrics();
        const TKernPair* pair = metrics->KernValueOfChars(aLeft, aRight);
        EXPECT_TRUE(pair != nullptr && pair->Found);
        return pair != nullptr ? pair->Value : 0;
    }

    // The worker run on aLookup directly, as the shell's progress dialog runs it;
    // cancelled at the first report at or past aCancelAt unless that is -1.
    TProgressThreadState RunWorker(TOpticalMetrics& aMetrics, TGPOSPairLookup* aLookup,
                                   bool aExisting, int32_t aCancelAt = -1) {
        TOpticalKerningThread worker;
        worker.OpticalMetrics = &aMetrics;
        worker.Lookup = aLookup;
        worker.PerformOnExistingLookup = aExisting;
        worker.SetOnProgress(
            [aCancelAt](TProgressThreadEx* aSender, const QString&, int32_t aValue) {
                if (aCancelAt >= 0 && aValue >= aCancelAt) aSender->Abort();
            });
        worker.Start();
        worker.WaitFor();
        return worker.FinishedState();
    }
};

TKerningOptions NoTrim() {
    TKerningOptions options;
    options.TrimValue = 0;
    return options;
}

}  // namespace

// Boxes of one height kern alike whatever their widths; a ring does not, and
// neither does a box of another kind of letter.
TEST_F(OpticalKerningTest, SimilarGlyphsKernAlikeWithEqualBearingsAndCategory) {
    TGlyphContainer* h = AddStem('H', 600);
    TGlyphContainer* i = AddStem('I', 200);
    TGlyphContainer* l = AddStem('l', 200);
    TGlyphContainer* o = AddRing('O');
    TGlyphContainer* j = AddStem('J', 300);
    j->DefaultMetrics()->InitSB(60, 140);
    TCharList references;
    for (const int32_t c : {'H', 'I', 'O', 'l', 'J'})
        references.Add(c);
    std::unique_ptr<TOpticalMetrics> metrics = Metrics();
    TOpticalMetrics& m = *metrics;
    struct Case {
        TGlyphContainer *A, *B;
        bool SameBearings, Left, Right;
    };
    const Case cases[] = {
        {h, i, true, true, true},    // both bearings agree
        {h, j, true, false, true},   // J's right bearing differs
        {h, j, false, true, true},   // ... which counts only when asked
        {i, l, true, false, false},  // the same box, but lowercase
        {h, o, true, false, false},  // a ring spaces otherwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.B->Name().toStdString() + (c.SameBearings ? " same" : " any"));
        EXPECT_EQ(m.IsSimilarGlyphLeft(c.A, c.B, references, c.SameBearings), c.Left);
        EXPECT_EQ(m.IsSimilarGlyphRight(c.A, c.B, references, c.SameBearings), c.Right);
    }
    EXPECT_FALSE(m.IsSimilarGlyphLeft(h, i, TCharList(), true)) << "no reference to compare";

    TObjectList<TGlyphClass> classes;
    classes.AddNew<TGlyphClass>(&Set(), gcsAuto)->AddUniqueByGlyph(o);
    classes.AddNew<TGlyphClass>(&Set(), gcsAuto)->AddUniqueByGlyph(h);
    EXPECT_EQ(m.FindMatchingGlyphClassLeft(classes, i, references, true), classes.Items(1));
    EXPECT_EQ(m.FindMatchingGlyphClassLeft(classes, j, references, true), nullptr);
    EXPECT_EQ(m.FindMatchingGlyphClassRight(classes, j, references, true), classes.Items(1));
}

// Latin letters that kern alike share a class when their bearings on that side
// agree; digits and other scripts stay out; every class is used by a pair, and
// a second run replaces the first one's lookup and classes.
TEST_F(OpticalKerningTest, AddKerningGroupsLatinLettersIntoUsedClasses) {
    AddStem('H', 600);
    AddStem('I', 200);
    AddStem('E', 500)->DefaultMetrics()->InitSB(60, 140);
    AddRing('O');
    AddRing('o');
    for (int d = 0; d < 10; ++d)
        AddStem('0' + d, 300);
    AddStem(0x391, 300);  // Greek
    const TKerningResult run = AddKerning(font, NoTrim());
    ASSERT_TRUE(run.Status.Succeeded()) << run.FinishedText.toStdString();

    // E's right bearing keeps it apart on the left side only.
    EXPECT_EQ(Classes("Kern_First"), (std::set<QString>{"E", "HI", "O", "o"}));
    EXPECT_EQ(Classes("Kern_Second"), (std::set<QString>{"EHI", "O", "o"}));
    ExpectEveryKernClassUsed();
    const TPairs pairs = KernPairs();
    EXPECT_EQ(pairs.size(), 4u * 3u - 2u) << "o before a capital is left out";
    EXPECT_FALSE(pairs.count({'o', 'E'}));
    EXPECT_FALSE(pairs.count({'o', 'O'}));
    for (const QString& text : run.Progress)
        EXPECT_TRUE(text.startsWith("Analyzing character: ")) << text.toStdString();
    EXPECT_TRUE(run.Progress.contains("Analyzing character: H"));
    for (size_t i = 1; i < run.ProgressValues.size(); ++i)
        EXPECT_LE(run.ProgressValues[i - 1], run.ProgressValues[i]);
    EXPECT_LE(run.ProgressValues.back(), 100);

    // latn/kern (and DFLT/kern sharing it) use the one lookup of that name.
    Set().AddScript(TOpenTypeScriptTag("DFLT"));
    const QStringList names = ClassNames();
    TGPOSPairLookup* first = KernLookup();
    ASSERT_TRUE(AddKerning(font, NoTrim()).Status.Succeeded());
    EXPECT_NE(KernLookup(), first);
    int named = 0;
    for (TAbstractFeatureSetLookup* lookup : Set().Lookups())
        named += lookup->Name() == "latn_kern";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(Set().Lookups().Last(), KernLookup());
    // The first run's classes went with its lookup; the new ones were named
    // while those still stood.
    EXPECT_EQ(ClassNames().size(), names.size());
    EXPECT_EQ(ClassNames().filter(QRegularExpression("_[EHOo]1$")).size(), names.size());
    EXPECT_EQ(Classes("Kern_First"), (std::set<QString>{"E", "HI", "O", "o"}));
    EXPECT_EQ(KernPairs(), pairs);
    for (const char* script : {"latn", "DFLT"}) {
        TOpenTypeFeature* kern =
            Set().FindFeature(TOpenTypeScriptTag(script), TOpenTypeLanguageTag(uint32_t(0)),
                              TOpenTypeFeatureTagRec("kern"));
        ASSERT_NE(kern, nullptr) << script;
        ASSERT_EQ(kern->Lookups().Count(), 1) << script;
        EXPECT_EQ(kern->Lookups().Items(0), KernLookup()) << script;
    }
}

// Shaping caches kept across runs (a preview's) follow the font's edits
// without being cleared by hand: each edit's change notification tells the
// next run that what the caches hold is stale.
TEST_F(OpticalKerningTest, KeptShapingCachesFollowTheKerningEdits) {
    AddStem('H', 600);
    AddRing('O');
    AddRing('o');
    ASSERT_TRUE(AddKerning(font, NoTrim()).Status.Succeeded());
    TShapingCaches kept;
    const auto shape = [&](TShapingCaches* aCaches) {
        TGlyphRun run(font, rtNone, aCaches);
        run.AddString(QStringLiteral("HOoH"), font.FontMasters().DefaultMaster());
        run.Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        tags.AddKernFeature();
        for (TScriptSegment* segment : run)
            Set().ApplyToRun(*segment, tags, 0, false);
        std::vector<int> advances;
        for (TScriptSegment* segment : run)
            for (TGlyphPositioning* slot : *segment)
                advances.push_back(slot->XAdvance);
        return advances;
    };
    const struct {
        const char* Edit;
        std::function<void()> Apply;
    } edits[] = {
        // In this order: each but the last leaves kerning for the next to cache.
        {"Add Kerning", [&] { ASSERT_TRUE(AddKerning(font, NoTrim()).Status.Succeeded()); }},
        {"Adjust Metrics",
         [&] {
             ASSERT_TRUE(AdjustFontMetrics(
                 font, 25, 1, [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
                     auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
                     if (worker.ExecuteByQuillmark([](double) {}, [] { return false; }))
                         aStatus.Success();
                 }));
         }},
        {"Remove Kerning", [&] { RemoveKerning(font); }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.Edit);
        shape(&kept);
        ASSERT_FALSE(kept.IsEmpty());
        edit.Apply();
        EXPECT_TRUE(kept.IsEmpty()) << "what the edit made stale is gone";
        EXPECT_EQ(shape(&kept), shape(nullptr));
    }
}

// The adjustment is the optical distance less the bearings the pair already
// has: -19 stays under a trim of 20 (and its classes go), -20 becomes a pair,
// and an adjustment beyond 16 bits is held at the field's limit.
TEST_F(OpticalKerningTest, TrimValueAndTheSixteenBitLimitDecideThePairs) {
    TGlyphContainer* i = AddStem('I', 200);
    const int32_t optical = Optical('I', 'I');
    struct Case {
        int32_t Bearings;  // left plus right bearing
        TPairs Pairs;
    };
    const Case cases[] = {
        {optical + 20, {{{'I', 'I'}, -20}}},
        {optical + 19, {}},
        {optical + 40000, {{{'I', 'I'}, -32768}}},
        {optical - 30, {{{'I', 'I'}, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bearings - optical);
        i->DefaultMetrics()->InitSB(60, c.Bearings - 60);
        ASSERT_EQ(i->DefaultMetrics()->IntValueRSB(), c.Bearings - 60);
        TKerningOptions options;
        ASSERT_EQ(options.TrimValue, 20);
        ASSERT_TRUE(AddKerning(font, options).Status.Succeeded());
        EXPECT_EQ(KernPairs(), c.Pairs);
        const std::set<QString> expected =
            c.Pairs.empty() ? std::set<QString>() : std::set<QString>{"I"};
        EXPECT_EQ(Classes("Kern_First"), expected);
        EXPECT_EQ(Classes("Kern_Second"), expected);
        if (&c == &cases[0]) {
            EXPECT_EQ(ClassNames(), (QStringList{"Kern_First_I", "Kern_Second_I"}));
        }
    }
}

TEST_F(OpticalKerningTest, LowercaseBeforeCapitalsAndBetweenLowercaseCanBeLeftOut) {
    AddRing('o');
    AddStem('H', 600);
    struct Case {
        bool LowerUpper, LowerLower;
        std::set<TPairKey> Missing;
    };
    const Case cases[] = {
        {false, false, {}},
        {true, false, {{'o', 'H'}}},
        {false, true, {{'o', 'o'}}},
        {true, true, {{'o', 'H'}, {'o', 'o'}}},
    };
    const std::set<TPairKey> all{{'o', 'o'}, {'o', 'H'}, {'H', 'o'}, {'H', 'H'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.LowerUpper << c.LowerLower);
        TKerningOptions options = NoTrim();
        options.ExcludeLowerUpper = c.LowerUpper;
        options.ExcludeLowerLower = c.LowerLower;
        ASSERT_TRUE(AddKerning(font, options).Status.Succeeded());
        std::set<TPairKey> expected;
        for (const TPairKey& key : all)
            if (!c.Missing.count(key)) expected.insert(key);
        std::set<TPairKey> found;
        for (const auto& [key, value] : KernPairs())
            found.insert(key);
        EXPECT_EQ(found, expected);
        ExpectEveryKernClassUsed();
    }
}

// A cancelled run, in class building or among the pairs, leaves the font as it
// was: the previous kerning stays, and no class of the cancelled run remains.
TEST_F(OpticalKerningTest, ACancelledRunLeavesThePreviousKerning) {
    AddStem('H', 600);
    AddStem('E', 500)->DefaultMetrics()->InitSB(60, 140);
    AddStem('L', 300)->DefaultMetrics()->InitSB(90, 80);
    AddRing('O');
    AddRing('o');
    AddStem('l', 200);
    ASSERT_TRUE(AddKerning(font, NoTrim()).Status.Succeeded());
    const QStringList names = ClassNames();
    const TPairs pairs = KernPairs();
    TGPOSPairLookup* lookup = KernLookup();
    ASSERT_FALSE(pairs.empty());
    for (const int32_t at : {10, 55}) {
        SCOPED_TRACE(at);
        TKerningOptions options = NoTrim();
        options.CancelAtProgress = at;
        const TKerningResult run = AddKerning(font, options);
        EXPECT_TRUE(run.Cancelled);
        EXPECT_EQ(run.Status.fResult, arCancelled);
        EXPECT_GE(run.ProgressValues.back(), at);
        EXPECT_EQ(ClassNames(), names);
        EXPECT_EQ(KernLookup(), lookup);
        EXPECT_EQ(KernPairs(), pairs);
    }
}

// A glyph whose bearings are unknown (no default-master layer) gets no pair,
// though the layer measured gives it an optical distance.
TEST_F(OpticalKerningTest, GlyphsWithoutADefaultMasterLayerGetNoPair) {
    AddWeightAxis(font);
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TGlyphContainer* h = AddStem('H', 600);
    TGlyphContainer* o = AddRing('O');
    for (TGlyphContainer* glyph : {h, o})
        glyph->Layers().AddMaster(bold)->CopyFrom(*glyph->Layers().DefaultMaster());
    o->Layers().DeleteMaster(font.FontMasters().DefaultMaster());
    std::unique_ptr<TOpticalMetrics> metrics = Metrics(bold);
    TOpticalMetrics& m = *metrics;
    m.UseBaseGlyphMetrics = false;
    const TKernPair* measured = m.KernValueOfChars('O', 'H');
    ASSERT_TRUE(measured != nullptr && measured->Found);
    std::unique_ptr<TGPOSPairLookup> lookup = CreateAutoKernLookup(Set());
    ASSERT_EQ(RunWorker(m, lookup.get(), false), tfCompleted);
    EXPECT_EQ(PairsOf(*lookup), (TPairs{{{'H', 'H'}, Optical('H', 'H') - 60 - 80}}));
    EXPECT_EQ(Classes("Kern_First"), std::set<QString>{"H"});
}

// Measuring an existing lookup again gives its pairs the bearings' new state;
// cancelled half-way it leaves every pair as it was; an empty lookup stays empty.
TEST_F(OpticalKerningTest, AnExistingLookupIsMeasuredAgain) {
    TGlyphContainer* h = AddStem('H', 600);
    AddRing('O');
    ASSERT_TRUE(AddKerning(font, NoTrim()).Status.Succeeded());
    const TPairs before = KernPairs();
    ASSERT_EQ(before.size(), 4u);
    h->DefaultMetrics()->InitSB(60, 110);
    std::unique_ptr<TOpticalMetrics> metrics = Metrics();
    TOpticalMetrics& m = *metrics;
    ASSERT_EQ(RunWorker(m, KernLookup(), true, 50), tfAbortedByUser);
    EXPECT_EQ(KernPairs(), before);
    ASSERT_EQ(RunWorker(m, KernLookup(), true), tfCompleted);
    for (const auto& [key, value] : KernPairs())
        EXPECT_EQ(value, before.at(key) - (key.first == 'H' ? 30 : 0))
            << char(key.first) << char(key.second);

    std::unique_ptr<TGPOSPairLookup> empty = CreateAutoKernLookup(Set());
    ASSERT_EQ(RunWorker(m, empty.get(), true), tfCompleted);
    EXPECT_TRUE(PairsOf(*empty).empty());
}

// Without Latin glyphs there is nothing to kern; a symbol font is refused.
TEST_F(OpticalKerningTest, FontsWithoutLatinOrUnicodeGetNoKerning) {
    AddStem(0x391, 300);
    AddRing(0x398);
    const TKerningResult run = AddKerning(font);
    ASSERT_TRUE(run.Status.Succeeded());
    ASSERT_NE(KernLookup(), nullptr);
    EXPECT_TRUE(KernPairs().empty());
    EXPECT_TRUE(Classes("Kern_").empty());

    TFontContainer symbol;
    symbol.Init(true, 8);
    const TKerningResult refused = AddKerning(symbol);
    EXPECT_EQ(refused.Status.fResult, arError);
    EXPECT_EQ(refused.Status.fInfo, "This feature works with Unicode fonts only.");
    EXPECT_EQ(symbol.FeatureSet().Lookups().Count(), 0);
}
