// Feature application with substitution lookups: a multiple substitution
// that deletes glyphs, the random alternates of "rand", and
// feature variations in layout mode.
#include <gtest/gtest.h>

#include <random>

#include "fontdata/ByteReader.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gsub/MultipleSubstitution.h"
#include "layout/gsub/SubstitutionTestSupport.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTestSupport.h"
#include "layout/runs/ShapingTrace.h"
#include "support/ScopedUnicodeData.h"
#include "variations/masters/BaseLayer.h"

using namespace qm;

namespace {

// These records cover the same four characters that SetUp adds to the font, so a test that needs
// another letter has to extend both places.
const char* const kNames =
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0054;LATIN CAPITAL LETTER T;Lu;0;L;;;;;N;;;;0074;\n"
    "0056;LATIN CAPITAL LETTER V;Lu;0;L;;;;;N;;;;0076;\n"
    "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n";
// Puts the test letters in the Latin script, to match the latn tag under which AddLookup registers
// its features.
const char* const kScripts = "0041..005A    ; Latin\n0061..007A    ; Latin\n";

// Records what an alternate substitution would be asked and draws from the
// run's random source, as a random alternate would.
class TAlternateSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    // Logs one entry in each vector per call, so equal positions in Alternates and Draws belong to
    // the same visit. Returning false reports that nothing was substituted, and the run's glyphs
    // stay as they are.
    bool ApplyToRun(TScriptSegment& aSegment, int32_t, int32_t aAlternateIndex) override {
        Alternates.push_back(aAlternateIndex);
        Draws.push_back(aSegment.Root()->Random()());
        return false;
    }
    std::vector<int32_t> Alternates;
    std::vector<uint32_t> Draws;
};

// Lets a test plug its own sub-table class into a real feature set. Type is the number reported as
// the lookup kind, and Sub must be constructible from the feature set and the owning lookup.
template <int32_t Type, typename Sub>
class TStandInLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind(Type); }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override {
        return std::make_unique<Sub>(FeatureSet(), this);
    }
};
using TSequenceLookup = TGSUBMultipleLookup;
using TAlternateLookup = TStandInLookup<13, TAlternateSub>;

// Fixture with a four-glyph font and helpers to add lookups, shape text and read back the glyph
// names. fUnicode is declared ahead of fFont because members are built in declaration order and
// destroyed in reverse, so the character data is in place for the font's whole life. fLayer is
// borrowed from the font.
class ShapingLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        // The names matter as much as the codes: ClassOf finds glyphs by name, and the expected
        // results are written as names.
        for (const auto& [code, name] :
             {std::pair{0x41, "A"}, {0x54, "T"}, {0x56, "V"}, {0x6F, "o"}})
            fFont.AddCharacterEx(code)->SetName(QString::fromLatin1(name));
        fLayer = fFont.LayerInstance().Layer();
    }

    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphContainer* Glyph(const char* aName) {
        return fFont.Items(fFont.GlyphIndexByName(QString::fromLatin1(aName)));
    }
    TGlyphClass* ClassOf(std::initializer_list<const char*> aNames) {
        return test::ClassOfGlyphs(fFont, aNames);
    }
    // Creates a lookup with one sub-table and attaches it to the given feature of the latn script.
    // AddItem and the tests rely on that sub-table being at index 0. The cast holds because the
    // factory passed to AddLookup builds exactly a Lookup. The returned pointer does not own the
    // lookup.
    template <typename Lookup>
    auto* AddLookup(const char* aFeature) {
        auto* lookup = static_cast<Lookup*>(
            Set().AddLookup([](TOpenTypeFeatureSet* s) { return std::make_unique<Lookup>(s); }));
        lookup->AddSubTable();
        Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec(aFeature),
                                 false, lookup);
        return lookup;
    }
    // An item of aSub from the glyphs aInput to one output class per name.
    void AddItem(TAbstractFeatureSetLookup* aLookup, std::initializer_list<const char*> aInput,
                 std::initializer_list<const char*> aOutputs) {
        // The cast is unchecked, so aLookup must have sub-tables derived from
        // TAbstractGSUBSimpleLookupSub, as TSequenceLookup has; a TAlternateLookup must not be
        // passed here.
        auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(aLookup->SubTables().Items(0));
        TGSUBSimpleItem* item = sub->Items().AddItem();
        // The input glyphs share one class and are alternatives, not a sequence: {"A", "V"}
        // matches an A or a V. The outputs do form a sequence, so {"o", "T"} turns one glyph into
        // two, and an empty list deletes the input glyph.
        item->Input().Add(ClassOf(aInput));
        for (const char* output : aOutputs)
            item->Output().Add(ClassOf({output}));
    }

    // Shapes aText and hands back the run, so that a caller can inspect both its glyphs and its
    // trace. A null aLayer means the font's default layer. The run refers to fFont and must not
    // outlive the fixture.
    std::unique_ptr<TGlyphRun> Shape(const QString& aText, std::initializer_list<const char*> aTags,
                                     bool aLayoutMode, int32_t aAlternateIndex = 0,
                                     TBaseLayer* aLayer = nullptr, TRunTrace aTrace = rtNone) {
        auto run = std::make_unique<TGlyphRun>(fFont, aTrace);
        run->AddString(aText, aLayer != nullptr ? aLayer : fLayer);
        run->Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aTags)
            tags.AddFeature(TOpenTypeFeatureTagRec(tag));
        for (TScriptSegment* segment : *run)
            Set().ApplyToRun(*segment, tags, aAlternateIndex, aLayoutMode);
        return run;
    }
    // Joins the glyph names across segment borders, so an expectation does not depend on how the
    // text was split into segments.
    static QString Names(const TGlyphRun& aRun) {
        QStringList names;
        for (const TScriptSegment* segment : aRun)
            for (const TGlyphPositioning* slot : *segment)
                names << slot->Glyph()->Name();
        return names.join(' ');
    }
    qm::test::TScopedUnicodeData fUnicode{kNames, kScripts};
    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
};

// In "AVTo", deleting A moves V to index 0, where it is visited and deleted too. T then arrives at
// index 0 and stays, and o becomes "o T". If the new o were visited again, it would expand once
// more. In "TAVA" the three deletions all happen at index 1, behind the T that stays.
TEST_F(ShapingLookupsTest, DeletingAGlyphVisitsTheGlyphThatTakesItsPlace) {
    auto* lookup = AddLookup<TSequenceLookup>("ccmp");
    AddItem(lookup, {"A", "V"}, {});
    AddItem(lookup, {"o"}, {"o", "T"});
    const struct {
        const char* Text;
        const char* Glyphs;
        int Deletions;
    } cases[] = {
        {"AVTo", "T o T", 2},  // both letters go; the outputs are not walked again
        {"TAVA", "T", 3},
        {"oAo", "o T o T", 1},
    };
    for (const auto& c : cases) {
        // Recording has to be on, since the checks below read the warnings from the trace.
        const auto run = Shape(QString::fromLatin1(c.Text), {"ccmp"}, false, 0, nullptr, rtRecord);
        EXPECT_EQ(Names(*run), QString::fromLatin1(c.Glyphs)) << c.Text;
        const QStringList trace = test::TraceLines(*run);
        EXPECT_FALSE(trace.contains(QStringLiteral("Warning: Illegal run index update!")))
            << c.Text;
        EXPECT_EQ(
            trace.filter(QStringLiteral("is used as delete which is strongly discouraged")).size(),
            c.Deletions)
            << trace.join('\n').toStdString();
    }
    // V starts at index 1, so a warning that names index 0 proves it was reached after moving into
    // the gap.
    EXPECT_TRUE(test::TraceLines(*Shape("AVTo", {"ccmp"}, false, 0, nullptr, rtRecord))
                    .contains(QStringLiteral("Warning: Substitution (index 0 - V) is used as "
                                             "delete which is strongly discouraged")))
        << "V is visited where A was";
}

// A Sequence without glyphs, as fontTools builds it, deletes: the glyph that
// moves into the deleted one's place is still substituted.
TEST_F(ShapingLookupsTest, EmptySequenceOfAReadSubTableDeletes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The builder gets the glyph names in the font's own order, so the glyph indices in the
    // compiled bytes mean the same glyphs when read back.
    QJsonArray glyphs;
    for (const TGlyphContainer* glyph : fFont)
        glyphs.append(glyph->Name());
    const QJsonObject built =
        test::RunGsubOracle(
            QStringLiteral("build"),
            QJsonObject{{"glyphs", glyphs},
                        {"kind", "multiple"},
                        {"mapping", QJsonObject{{"A", QJsonArray{}}, {"o", QJsonArray{"T", "T"}}}}})
            .object();
    auto* lookup = AddLookup<TSequenceLookup>("ccmp");
    const QByteArray stream(QByteArray::fromHex(built["hex"].toString().toLatin1()));
    lookup->SubTables().Items(0)->LoadFromFontBytes(TByteReader(stream));
    // The two leading A glyphs go, o becomes "T T", the next A goes, and V has no mapping and
    // stays.
    EXPECT_EQ(Names(*Shape("AAoAV", {"ccmp"}, false)), "T T V");
}

TEST_F(ShapingLookupsTest, RandomAlternatesRepeatInEveryRun) {
    auto* random = AddLookup<TAlternateLookup>("rand");
    auto* stylistic = AddLookup<TAlternateLookup>("salt");
    auto* randomSub = static_cast<TAlternateSub*>(random->SubTables().Items(0));
    auto* stylisticSub = static_cast<TAlternateSub*>(stylistic->SubTables().Items(0));

    Shape("AT", {"salt"}, true, 2);
    // The request asked for salt with alternate 2, yet rand is applied as well and gets -1 in
    // place of the index. There are two entries because each of the two glyphs is visited once.
    EXPECT_EQ(randomSub->Alternates, (std::vector<int32_t>{-1, -1}))
        << "layout mode always takes rand, and a random alternate";
    EXPECT_EQ(stylisticSub->Alternates, (std::vector<int32_t>{2, 2}));
    // Copied before the clear, because the second run appends to the same vector.
    const std::vector<uint32_t> first = randomSub->Draws;
    randomSub->Draws.clear();
    // This run does not request salt, whose sub-table drew from the same source in the first run.
    // Equal draws therefore also show that rand finished both glyphs before salt began; if the two
    // had alternated glyph by glyph, rand's second draw would differ.
    Shape("AT", {}, true, 2);
    EXPECT_EQ(randomSub->Draws, first) << "every run starts its random source afresh";
    // Pins the generator and its seed, so a change to either shows up here even if runs still
    // agree with each other.
    std::mt19937 seeded(123);
    EXPECT_EQ(first.front(), seeded());
}

TEST_F(ShapingLookupsTest, LayoutModeTakesTheVariationOfTheLocation) {
    test::AddWeightAxis(fFont);
    TBaseLayer* heavy = test::MasterAt(fFont, 0.75);
    auto* regular = AddLookup<TSequenceLookup>("liga");
    AddItem(regular, {"A"}, {"T"});
    // Added straight to the set and not through the AddLookup helper, which would attach it to the
    // latn liga feature and let it apply at the default location too.
    auto* bold = static_cast<TSequenceLookup*>(Set().AddLookup(
        [](TOpenTypeFeatureSet* s) { return std::make_unique<TSequenceLookup>(s); }));
    bold->AddSubTable();
    AddItem(bold, {"A"}, {"V", "V"});
    // This is the feature that the AddLookup helper filled, found under latn with a zero language
    // tag. The variation needs the object itself as the one to be replaced.
    TOpenTypeFeature* source =
        Set().FindFeature(TOpenTypeScriptTag("latn"), TOpenTypeLanguageTag(uint32_t(0)),
                          TOpenTypeFeatureTagRec("liga"));
    ASSERT_NE(source, nullptr);
    // Both features carry the tag liga, so distinct names are what tells them apart in the trace.
    source->SetName("Ligatures");
    TOpenTypeFeature* target = Set().AddFeature(TOpenTypeFeatureTagRec("liga"), false);
    target->SetName("Heavy ligatures");
    target->Lookups().Add(bold);
    TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
    variation->SetName("Bold");
    // The bounds are in the axis's user units, while MasterAt was given 0.75. The heavy master has
    // to fall within 650 to 900 and the default location outside it.
    variation->Conditions().AddConditionUser(fFont.VariationAxes().Items(0), 650, 900);
    // The target replaces the source and does not add to it: at the heavy location A becomes "V V"
    // through bold, and regular's change to T does not happen.
    variation->Substitutions().AddSubstitution(source, target);

    EXPECT_EQ(Names(*Shape("A", {}, true, 0, heavy)), "V V");
    EXPECT_EQ(Names(*Shape("A", {}, true)), "T") << "the default location has no variation";
    // Keeps the heavy layer and requests liga by tag, so the result T comes from the mode and not
    // from the location or a feature left out.
    EXPECT_EQ(Names(*Shape("A", {"liga"}, false, 0, heavy)), "T")
        << "outside layout mode variations do not apply";
    const QStringList trace = test::TraceLines(*Shape("A", {}, true, 0, heavy, rtRecord));
    EXPECT_TRUE(trace.contains(QStringLiteral("Bold ") + variation->Conditions().GetDisplayName()))
        << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Ligatures (liga) -> Heavy ligatures (liga)")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Heavy ligatures (liga)")));
}

}  // namespace
