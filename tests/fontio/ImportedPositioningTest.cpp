// The positioning lookups of installed fonts, imported and exported: every
// lookup of the modelled types is read, the written GPOS does what the
// original does lookup by lookup (fontTools), ots-sanitize accepts the font,
// and hb-shape positions texts in the written font as in the original; our
// shaping gives hb-shape's adjustments.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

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
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"

namespace qm::test {
namespace {

// The GPOS lookup types the model reads, by OpenType number, and our type codes for them.
const std::vector<std::pair<int, int32_t>> kModelled = {{1, 1}, {3, 7}, {4, 3}, {5, 6}, {6, 4}};

// One text shaped with one feature set at one location. Features and Variations serve both
// shapers: hb-shape gets them as options, and OurPositions and LocationOf split the same strings,
// so they have to stay in a form both sides read.
struct TShapingCase {
    // Comma-separated.
    const char* Features;
    // Decoded as UTF-8, unlike the other strings here, which are read as Latin-1; the mark cases
    // need this for their combining characters.
    const char* Text;
    // hb-shape's --variations, empty for the default location.
    const char* Variations;
    // Makes HbPositions turn the glyph order round and measure x from the end of the text.
    bool RightToLeft = false;
};

// A font file and what to check on it. With no Cases, the test still compares lookup counts,
// exports the font, sanitizes it and compares its features; only the shaping loops have nothing to
// do.
struct TInstalledFont {
    // Also the suffix of the gtest name and the name handed to the export, so it must be unique in
    // the list and hold only letters, digits and underscores.
    const char* Name;
    const char* File;
    bool Variable;
    std::vector<TShapingCase> Cases;
};

// The mode decides what the request must hold: "lookups" takes a font and the lookup types and
// answers with "kinds" and "features", while "fixture" takes a path, glyphs and feature code and
// is run for the font it leaves at that path.
QJsonObject Oracle(const QJsonObject& aRequest, const char* aMode = "lookups") {
    return RunFontioOracle("positioning_oracle.py", QLatin1String(aMode), aRequest);
}

// Per glyph in logical order: id, x and y where hb-shape draws it with the
// case's features (aFeatures "" for none); right-to-left x from the text's end.
QJsonArray HbPositions(const QString& aFile, const TShapingCase& aCase, const QString& aFeatures) {
    QStringList options{HbFeaturesOption(aFeatures)};
    if (*aCase.Variations != 0)
        options << QStringLiteral("--variations=") + QLatin1String(aCase.Variations);
    // Set by HbLayout and used below as the x of the text's end.
    int pen = 0;
    const QJsonArray glyphs = HbLayout(aFile, QString::fromUtf8(aCase.Text), options, &pen);
    if (!aCase.RightToLeft) return glyphs;
    QJsonArray logical;
    // Walks backwards to get from drawing order to logical order. With two glyphs at x 0 and 500
    // and a pen of 1100, the result starts with the second glyph at -600, followed by the first at
    // -1100.
    for (qsizetype i = glyphs.size() - 1; i >= 0; --i) {
        QJsonArray glyph = glyphs[i].toArray();
        glyph[1] = glyph[1].toInt() - pen;
        logical.append(glyph);
    }
    return logical;
}

// The normalised location of hb-shape's "tag=value,..." in the font's design space.
TVarTuple LocationOf(const TFontContainer& aFont, const QString& aVariations) {
    TVarTuple tuple;
    // The tuple gets one coordinate per used axis, in the container's axis order. An axis the
    // string doesn't name stays at its default value, so "wght=650" moves only wght.
    for (const TVariationAxis* axis : aFont.VariationAxes()) {
        if (!axis->axisUsed) continue;
        double value = axis->defaultValue;
        for (const QString& setting : aVariations.split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = setting.split(u'=');
            // A setting that isn't exactly tag=value is passed over. The loop doesn't stop at a
            // match, so the last of several settings for one tag counts.
            if (parts.size() == 2 && parts[0].toLatin1() == axis->AxisTag.ToByteArray())
                value = parts[1].toDouble();
        }
        tuple.Add(axis->UserToNormalized(value));
    }
    return tuple;
}

// Our shaping and layout, in the form of HbPositions.
QJsonArray OurPositions(TFontContainer& aFont, const TShapingCase& aCase, bool aWithFeatures) {
    // Declared outside the branch because layer is only a raw pointer to it: the interpolated
    // layer has to outlive the run that is shaped from it and OurLayout below.
    std::unique_ptr<TLayerInterpolated> location;
    TBaseLayer* layer = aFont.LayerInstance().Layer();
    if (*aCase.Variations != 0) {
        location = std::make_unique<TLayerInterpolated>(
            LocationOf(aFont, QLatin1String(aCase.Variations)));
        layer = location.get();
    }
    TGlyphRun run(aFont);
    run.AddString(QString::fromUtf8(aCase.Text), layer);
    run.Prepare(0);
    // Left empty for the baseline, which still goes through ApplyToRun, so the two results that
    // Moves subtracts differ only in the features asked for.
    TOpenTypeFeatureTagRecList tags;
    if (aWithFeatures)
        for (const QString& tag : QString::fromLatin1(aCase.Features).split(u','))
            tags.AddFeature(TOpenTypeFeatureTagRec(tag.toLatin1().constData()));
    for (TScriptSegment* segment : run)
        aFont.FeatureSet().ApplyToRun(*segment, tags, 0, false);
    return OurLayout(run, aFont);
}

// What the features change, per glyph: its id and how far it moves.
QJsonArray Moves(const QJsonArray& aWith, const QJsonArray& aWithout) {
    QJsonArray result;
    // Pairs glyphs by index, up to the shorter list. A glyph at x 620 with the features and 600
    // without gives a move of 20, so plain advances cancel out and only the features' effect is
    // left, including shifts passed on from earlier glyphs.
    for (qsizetype i = 0; i < aWith.size() && i < aWithout.size(); ++i) {
        const QJsonArray a = aWith[i].toArray();
        const QJsonArray b = aWithout[i].toArray();
        result.append(QJsonArray{a[0], a[1].toInt() - b[1].toInt(), a[2].toInt() - b[2].toInt()});
    }
    return result;
}

// Equal glyphs, and moves within one unit: interpolated anchors and values
// round at exact halves.
bool SameMoves(const QJsonArray& aOurs, const QJsonArray& aHb) {
    // The loop indexes both arrays by the size of the first, so the sizes must agree before it
    // starts.
    if (aOurs.size() != aHb.size()) return false;
    for (qsizetype i = 0; i < aOurs.size(); ++i) {
        const QJsonArray a = aOurs[i].toArray();
        const QJsonArray b = aHb[i].toArray();
        // Ids must be equal; x and y may each differ by one. Moves of 20 and 21 pass, 20 and 22
        // don't.
        if (a[0].toInt() != b[0].toInt() || std::abs(a[1].toInt() - b[1].toInt()) > 1 ||
            std::abs(a[2].toInt() - b[2].toInt()) > 1)
            return false;
    }
    return true;
}

// Serves the TEST_P and the TEST_F below. GetParam() is valid only in the parameterized test, so
// the cursive test brings its own cases.
class ImportedPositioningTest : public TFontDataSuite<::testing::TestWithParam<TInstalledFont>> {};

TEST_P(ImportedPositioningTest, PositioningSurvivesImportAndExport) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString original = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(original);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(original);

    QJsonArray types;
    for (const auto& [number, code] : kModelled)
        types.append(number);
    const QJsonObject before = Oracle({{"font", original}, {"types", types}});
    QJsonObject kinds;
    // Counts the imported lookups under their OpenType numbers, the form the oracle reports. A
    // type without lookups gets no key at all rather than a zero, and the comparison depends on
    // that.
    for (const TAbstractFeatureSetLookup* lookup : font.FeatureSet().Lookups())
        for (const auto& [number, code] : kModelled)
            if (int32_t(lookup->GetLookupType()) == code) {
                const QString kind = QString::number(number);
                kinds[kind] = kinds[kind].toInt() + 1;
            }
    EXPECT_EQ(kinds, before["kinds"].toObject()) << "no lookup of these types is dropped";

    for (const TShapingCase& c : GetParam().Cases) {
        const QString features = QLatin1String(c.Features);
        const QJsonArray expected =
            Moves(HbPositions(original, c, features), HbPositions(original, c, QString()));
        // Guards against an empty success: if the features moved nothing in hb-shape, our shaping
        // would match by doing nothing too.
        bool changes = false;
        for (const QJsonValue& glyph : expected)
            changes = changes || glyph.toArray()[1].toInt() != 0 || glyph.toArray()[2].toInt() != 0;
        EXPECT_TRUE(changes) << c.Features << " changes nothing in " << c.Text;
        const QJsonArray ours = Moves(OurPositions(font, c, true), OurPositions(font, c, false));
        EXPECT_TRUE(SameMoves(ours, expected))
            << c.Features << " " << c.Text << " " << c.Variations << "\nours "
            << QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString() << "\nhb   "
            << QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString();
    }

    const QString written =
        ExportEveryGlyph(font, QLatin1String(GetParam().Name), GetParam().Variable);
    const TExportedFontReport report = CheckExportedFont(written);
    EXPECT_EQ(report.Ots, QString());
    const QJsonObject after = Oracle({{"font", written}, {"types", types}});
    EXPECT_EQ(after["features"].toArray(), before["features"].toArray());
    for (const TShapingCase& c : GetParam().Cases) {
        const QString features = QLatin1String(c.Features);
        // Compared exactly, without the tolerance of SameMoves, because hb-shape does the rounding
        // on both sides.
        EXPECT_EQ(HbPositions(written, c, features), HbPositions(original, c, features))
            << c.Features << " " << c.Text << " " << c.Variations;
    }
}

// Cursive chains compiled by feaLib, without and with the RightToLeft flag
// (the chain's last glyph on the baseline instead of its first), shaped by us
// as by hb-shape, and written back shaping the same.
TEST_F(ImportedPositioningTest, CursiveChainsOfAFeaLibFixture) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString fixture = TempDir() + QStringLiteral("/cursive.ttf");
    const QJsonArray glyphs{QJsonArray{"a", 0x61, 600}, QJsonArray{"b", 0x62, 500},
                            QJsonArray{"c", 0x63, 550}, QJsonArray{"d", 0x64, 400},
                            QJsonArray{"space", 0x20, 250}};
    // The first anchor is the entry, the second the exit, and each exit is laid on the next
    // glyph's entry. In "abcd", b rises by 120 - 40 = 80, c by another 160 - 80 to 160, and d
    // drops by 40 to 120. With RightToLeft d stays at 0, which puts c at 40, b at -40 and a at
    // -120. As a has no entry and d no exit, "cab" doesn't join c to a.
    const QString fea = QStringLiteral(
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        "lookup Chain {\n"
        "  pos cursive a <anchor NULL> <anchor 580 120>;\n"
        "  pos cursive b <anchor 20 40> <anchor 470 160>;\n"
        "  pos cursive c <anchor -10 80> <anchor 540 -30>;\n"
        "  pos cursive d <anchor 30 10> <anchor NULL>;\n"
        "} Chain;\n"
        "lookup ChainRtl {\n"
        "  lookupflag RightToLeft;\n"
        "  pos cursive a <anchor NULL> <anchor 580 120>;\n"
        "  pos cursive b <anchor 20 40> <anchor 470 160>;\n"
        "  pos cursive c <anchor -10 80> <anchor 540 -30>;\n"
        "  pos cursive d <anchor 30 10> <anchor NULL>;\n"
        "} ChainRtl;\n"
        "feature curs { lookup Chain; } curs;\n"
        "feature ss01 { lookup ChainRtl; } ss01;\n");
    // Has to run before the import, which reads the font from this path.
    Oracle({{"path", fixture}, {"glyphs", glyphs}, {"fea", fea}}, "fixture");
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(fixture);
    // The same text under both tags; each feature holds just one of the lookups, so the tag alone
    // picks the direction of the chain.
    const TShapingCase cases[] = {{"curs", "abcd abd cab bbbc", ""},
                                  {"ss01", "abcd abd cab bbbc", ""}};
    for (const TShapingCase& c : cases) {
        const QJsonArray expected = Moves(HbPositions(fixture, c, QLatin1String(c.Features)),
                                          HbPositions(fixture, c, QString()));
        const QJsonArray ours = Moves(OurPositions(font, c, true), OurPositions(font, c, false));
        EXPECT_TRUE(SameMoves(ours, expected))
            << c.Features << "\nours "
            << QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString() << "\nhb   "
            << QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString();
    }
    const QString written = ExportEveryGlyph(font, QStringLiteral("cursive-written"));
    EXPECT_EQ(CheckExportedFont(written).Ots, QString());
    for (const TShapingCase& c : cases)
        EXPECT_EQ(HbPositions(written, c, QLatin1String(c.Features)),
                  HbPositions(fixture, c, QLatin1String(c.Features)))
            << c.Features;
}

// Inter's texts are repeated at the default location and at two weights, so OurPositions runs both
// with the font's own layer and with an interpolated one.
INSTANTIATE_TEST_SUITE_P(
    Fonts, ImportedPositioningTest,
    ::testing::Values(
        TInstalledFont{"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, {}},
        TInstalledFont{
            "CharisSIL", "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf", false, {}},
        TInstalledFont{"NotoNaskhArabic",
                       "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
                       false,
                       {}},
        TInstalledFont{"NotoNastaliqUrdu",
                       "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf",
                       false,
                       {}},
        TInstalledFont{"InterVar",
                       "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
                       true,
                       {{"cpsp", "HAMBURG (MAIN) 1-2", ""},
                        {"cpsp", "HAMBURG (MAIN) 1-2", "wght=900"},
                        {"cpsp", "HAMBURG (MAIN) 1-2", "wght=650"},
                        {"mark", "x\u030C Q\u0304 q\u030F n\u0347", ""},
                        {"mark", "x\u030C Q\u0304 q\u030F n\u0347", "wght=900"},
                        {"mark", "x\u030C Q\u0304 q\u030F n\u0347", "wght=650"}}}),
    [](const ::testing::TestParamInfo<TInstalledFont>& aInfo) {
        return std::string(aInfo.param.Name);
    });

}  // namespace
}  // namespace qm::test
