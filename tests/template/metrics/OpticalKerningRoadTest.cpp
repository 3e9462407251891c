// The road of Add Kerning: a font generated from a filled-in page, kerned
// headless and saved. The written GPOS is read by OTS, by the Python font
// library (whose pair values must be the lookup's, glyph pair by glyph pair)
// and by the shaper (whose advances must move by the lookup's values).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>

#include "fontio/export/ExportOptions.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "support/ExportedFontChecks.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

// Per pair of the glyph names given: the first-glyph XAdvance of the pair
// lookups of latn's kern feature, each lookup's first sub-table that covers
// the left glyph deciding; then the number of non-zero class records.
constexpr const char* kPairScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
names = json.loads(sys.argv[2])
gpos = font['GPOS'].table
script = next(r.Script for r in gpos.ScriptList.ScriptRecord if r.ScriptTag == 'latn')
indexes = [i for f in script.DefaultLangSys.FeatureIndex
           for i in gpos.FeatureList.FeatureRecord[f].Feature.LookupListIndex
           if gpos.FeatureList.FeatureRecord[f].FeatureTag == 'kern']
lookups = [gpos.LookupList.Lookup[i] for i in indexes]
records = 0
for lookup in lookups:
    assert lookup.LookupType == 2, lookup.LookupType
    for st in lookup.SubTable:
        if st.Format == 2:
            records += sum(1 for c1 in st.Class1Record for c2 in c1.Class2Record
                           if c2.Value1 and getattr(c2.Value1, 'XAdvance', 0))
def value(left, right):
    total = 0
    for lookup in lookups:
        for st in lookup.SubTable:
            if left not in st.Coverage.glyphs: continue
            if st.Format == 1:
                pairs = st.PairSet[st.Coverage.glyphs.index(left)].PairValueRecord
                v = next((p.Value1 for p in pairs if p.SecondGlyph == right), None)
            else:
                c1 = st.ClassDef1.classDefs.get(left, 0)
                c2 = st.ClassDef2.classDefs.get(right, 0)
                v = st.Class1Record[c1].Class2Record[c2].Value1
            total += getattr(v, 'XAdvance', 0) if v else 0
            break
    return total
print(json.dumps({'lookups': len(lookups), 'records': records,
                  'values': [[value(l, r) for r in names] for l in names]}))
)PY";

// The x advances hb-shape gives for aText.
std::vector<int> Advances(const QString& aFontFile, const QString& aText) {
    const ProcessResult shaped = RunProcess(
        QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"), aFontFile, aText});
    EXPECT_EQ(shaped.ExitCode, 0) << shaped.StdErr.toStdString();
    std::vector<int> advances;
    for (const QJsonValue& glyph : QJsonDocument::fromJson(shaped.StdOut).array())
        advances.push_back(glyph.toObject()[QStringLiteral("ax")].toInt());
    return advances;
}

// The model's kerning of a glyph pair: the pair whose classes hold both glyphs.
int ModelValue(const TGPOSPairLookup& aLookup, const TGlyphContainer* aLeft,
               const TGlyphContainer* aRight) {
    for (TAbstractFeatureSetLookupSub* s : aLookup.SubTables())
        for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items())
            if (pair->ClassFirst()->ContainsGlyph(aLeft) &&
                pair->ClassSecond()->ContainsGlyph(aRight))
                return pair->LayersFirst().DefaultValue().XAdvance;
    return 0;
}

}  // namespace

TEST(OpticalKerningRoad, AGeneratedFontKernedAndSavedKernsInEveryConsumer) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_FILE(TPageOptions().FontFile);
    // The Unicode data and glyph names the program loads at start.
    TGlobalFontDataScope data;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    ASSERT_FALSE(page.Image.isNull());
    TFontContainer font;
    const TGenerationResult generated =
        RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
    ASSERT_TRUE(generated.Errors.empty()) << generated.Errors[0].Message.toStdString();

    QTemporaryDir dir;
    TCustomTTFExportOptions options;
    SetExportOptions(options, t.get());
    const QString plain = dir.filePath(QStringLiteral("Plain.ttf"));
    const QString kerned = dir.filePath(QStringLiteral("Kerned.ttf"));
    EXPECT_FALSE(ExportFont(font, options, plain));
    const TKerningResult kerning = AddKerning(font);
    ASSERT_TRUE(kerning.Status.Succeeded()) << kerning.FinishedText.toStdString();
    auto* lookup = static_cast<TGPOSPairLookup*>(
        font.FeatureSet().Lookups().FindByName(QStringLiteral("latn_kern")));
    ASSERT_NE(lookup, nullptr);
    const int32_t pairs = lookup->SubTable(0)->ItemCount();
    EXPECT_GT(pairs, 50);
    EXPECT_FALSE(ExportFont(font, options, kerned));

    const TExportedFontReport report = CheckExportedFont(kerned);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());

    // Every glyph pair of the kerned letters, as the Python font library reads it.
    std::vector<const TGlyphContainer*> letters;
    QJsonArray names;
    for (const TGlyphContainer* glyph : font) {
        const int32_t c = FirstCodePointOf(*glyph);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            letters.push_back(glyph);
            names.append(glyph->Name());
        }
    }
    ASSERT_EQ(letters.size(), 52u);
    const ProcessResult read =
        RunPython(QString::fromLatin1(kPairScript),
                  {kerned, QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))});
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(read.StdOut).object();
    EXPECT_EQ(answer["lookups"].toInt(), 1);
    EXPECT_EQ(answer["records"].toInt(), pairs) << "one class record per pair";
    const QJsonArray values = answer["values"].toArray();
    int mismatches = 0, kernedPairs = 0;
    for (size_t l = 0; l < letters.size(); ++l)
        for (size_t r = 0; r < letters.size(); ++r) {
            const int expected = ModelValue(*lookup, letters[l], letters[r]);
            const int found = values[qsizetype(l)].toArray()[qsizetype(r)].toInt();
            kernedPairs += expected != 0;
            if (found != expected && ++mismatches <= 5)
                ADD_FAILURE() << letters[l]->Name().toStdString() << " "
                              << letters[r]->Name().toStdString() << ": " << found << " for "
                              << expected;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(kernedPairs, 200);

    // The shaper moves the second glyph by the pair's value and nothing else.
    for (const char* text : {"AV", "To", "LT"}) {
        SCOPED_TRACE(text);
        TGlyphContainer* left = nullptr;
        TGlyphContainer* right = nullptr;
        ASSERT_TRUE(font.GlyphByCodepoint(text[0], left) && font.GlyphByCodepoint(text[1], right));
        const int value = ModelValue(*lookup, left, right);
        EXPECT_NE(value, 0);
        const std::vector<int> before = Advances(plain, QString::fromLatin1(text));
        const std::vector<int> after = Advances(kerned, QString::fromLatin1(text));
        ASSERT_EQ(before.size(), 2u);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0] - before[0], value);
        EXPECT_EQ(after[1], before[1]);
    }
}
