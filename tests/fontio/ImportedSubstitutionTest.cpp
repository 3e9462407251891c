// The substitution lookups of installed fonts, imported and exported: the
// glyphs our shaping substitutes are hb-shape's on the original, the written
// GSUB holds the same mappings of lookup types 1 to 4 as the original, and
// hb-shape substitutes the same glyphs in both files.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "fontdata/FontException.h"
#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

struct TShapingCase {
    const char* Feature;
    // Our alternate index; hb-shape takes it plus one as the feature's value.
    int32_t Alternate;
    const char* Text;
};

struct TInstalledFont {
    const char* Name;
    const char* File;
    std::vector<TShapingCase> Cases;
};

QJsonObject Oracle(const QString& aMode, const QJsonObject& aRequest) {
    return RunFontioOracle("substitution_oracle.py", aMode, aRequest);
}

// The glyph ids hb-shape gives the text with the case's feature alone.
QStringList HbShape(const QString& aFile, const TShapingCase& aCase) {
    const QString feature =
        aCase.Alternate > 0
            ? QStringLiteral("%1=%2").arg(QLatin1String(aCase.Feature)).arg(aCase.Alternate + 1)
            : QLatin1String(aCase.Feature);
    return GlyphIdsOf(HbLayout(aFile, QString::fromUtf8(aCase.Text), {HbFeaturesOption(feature)}));
}

// The glyph ids our shaping gives the text with the case's feature alone.
QStringList OurShape(TFontContainer& aFont, const TShapingCase& aCase) {
    TGlyphRun run(aFont);
    run.AddString(QString::fromUtf8(aCase.Text), aFont.LayerInstance().Layer());
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec(aCase.Feature));
    for (TScriptSegment* segment : run)
        aFont.FeatureSet().ApplyToRun(*segment, tags, aCase.Alternate, false);
    QStringList glyphs;
    for (const TScriptSegment* segment : run)
        for (const TGlyphPositioning* slot : *segment)
            glyphs << QString::number(slot->Glyph()->GlyphIndex());
    return glyphs;
}

class ImportedSubstitutionTest : public TFontDataSuite<::testing::TestWithParam<TInstalledFont>> {};

TEST_P(ImportedSubstitutionTest, SubstitutionsSurviveImportAndExport) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString original = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(original);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(original);

    // Every lookup of types 1 to 4 is read, none left as an unknown lookup.
    const QJsonObject before = Oracle(QStringLiteral("lookups"), {{"font", original}});
    QJsonObject kinds;
    for (const TAbstractFeatureSetLookup* lookup : font.FeatureSet().Lookups())
        if (const int32_t number = int32_t(lookup->GetLookupType()); number >= 11 && number <= 14) {
            const QString kind = QString::number(number - 10);
            kinds[kind] = kinds[kind].toInt() + 1;
        }
    EXPECT_EQ(kinds, before["kinds"].toObject());

    for (const TShapingCase& c : GetParam().Cases) {
        const QStringList expected = HbShape(original, c);
        EXPECT_EQ(OurShape(font, c), expected) << c.Feature << " " << c.Text;
        TShapingCase plain = c;
        plain.Feature = "-liga";
        plain.Alternate = 0;
        EXPECT_NE(HbShape(original, plain), expected)
            << c.Feature << " changes nothing in " << c.Text;
    }

    const QString written = ExportEveryGlyph(font, QLatin1String(GetParam().Name));
    const TExportedFontReport report = CheckExportedFont(written);
    EXPECT_EQ(report.Ots, QString());
    const QJsonObject after = Oracle(QStringLiteral("lookups"), {{"font", written}});
    EXPECT_EQ(after["features"].toArray(), before["features"].toArray());
    for (const TShapingCase& c : GetParam().Cases)
        EXPECT_EQ(HbShape(written, c), HbShape(original, c)) << c.Feature << " " << c.Text;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ImportedSubstitutionTest,
    ::testing::Values(TInstalledFont{"DejaVuSans",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     {{"liga", 0, "office affluent baffle fi"},
                                      {"liga", 0, "ffi ffl fl"},
                                      {"salt", 0, "a l y"},
                                      {"aalt", 0, "\u03b2\u03b8\u03c0"},
                                      {"case", 0, "\u00bfQu\u00e9? \u00a1S\u00ed!"}}},
                      TInstalledFont{"CharisSIL",
                                     "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf",
                                     {{"liga", 0, "office affluent baffle fi"},
                                      {"liga", 0, "ffi ffl fl"},
                                      {"smcp", 0, "Small capitals, 0123"},
                                      {"c2sc", 0, "SMALL CAPITALS"},
                                      {"ss01", 0, "ag"},
                                      {"ss04", 0, "\u0180\u0111\u01e5"},
                                      {"cv13", 0, "\u0181\u0253"},
                                      {"cv43", 1, "\u014a\u014b"}}}),
    [](const ::testing::TestParamInfo<TInstalledFont>& aInfo) {
        return std::string(aInfo.param.Name);
    });

// DejaVu Sans with the last of its GSUB lookup offsets past the table's end:
// the font is read with that lookup left out, which the import warns of and an
// export repeats; the rest substitutes as hb-shape does on the same file,
// before and after writing.
TEST(ImportedSubstitutionDamageTest, ADamagedLookupLeavesAHoleAndTheRestShapes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(dejaVu);
    const QString damaged = TempDir() + QStringLiteral("/DejaVuSans-damaged-lookup.ttf");
    const ProcessResult made =
        RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/broken_fonts.py"),
                                  QStringLiteral("lookup"), damaged, dejaVu});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    TGlobalFontDataScope fontData;
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(damaged);
    const QString hole =
        QStringLiteral("GSUB lookup 39 is damaged and was left out (Offset outside the table).");
    EXPECT_TRUE(importer.Warnings().contains(hole)) << importer.Warnings().join('\n').toStdString();
    EXPECT_EQ(font.ReadingLosses(), QStringList{hole});
    const TShapingCase cases[] = {{"liga", 0, "office affluent baffle fi"},
                                  {"ccmp", 0, "i\u0307\u0308 j\u0308"},
                                  {"salt", 0, "a l y"},
                                  {"case", 0, "\u00bfQu\u00e9? \u00a1S\u00ed!"}};
    for (const TShapingCase& c : cases)
        EXPECT_EQ(OurShape(font, c), HbShape(damaged, c)) << c.Feature << " " << c.Text;
    const QString written = ExportEveryGlyph(font, QStringLiteral("DejaVuSans-hole"));
    // ots-sanitize alone: the full fontTools check of every glyph costs seconds.
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
    EXPECT_EQ(ots.ExitCode, 0) << ots.StdErr.toStdString() << ots.StdOut.toStdString();
    for (const TShapingCase& c : cases)
        EXPECT_EQ(HbShape(written, c), HbShape(damaged, c)) << c.Feature << " " << c.Text;
}

}  // namespace
}  // namespace qm::test
