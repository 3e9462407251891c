#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Singleton.h"
#include "core/settings/AppSettings.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/FontToolsOracle.h"
#include "support/TestData.h"

namespace qm::test {

// Restores the export settings a test changes.
class TExportSettingsGuard {
public:
    TExportSettingsGuard() : fSaved(*TSingleton<TAppSettings>::Instance()) {}
    ~TExportSettingsGuard() {
        TAppSettings& s = *TSingleton<TAppSettings>::Instance();
        s.FontExportExcludeUnusedGlyphs = fSaved.FontExportExcludeUnusedGlyphs;
        s.FontExportForceNotdef = fSaved.FontExportForceNotdef;
        s.FontExportFlattenComponents = fSaved.FontExportFlattenComponents;
        s.FontExportExcludeLegacy = fSaved.FontExportExcludeLegacy;
    }
    TAppSettings& operator*() const { return *TSingleton<TAppSettings>::Instance(); }
    TAppSettings* operator->() const { return TSingleton<TAppSettings>::Instance(); }

private:
    struct TSaved {
        explicit TSaved(const TAppSettings& a)
            : FontExportExcludeUnusedGlyphs(a.FontExportExcludeUnusedGlyphs),
              FontExportForceNotdef(a.FontExportForceNotdef),
              FontExportFlattenComponents(a.FontExportFlattenComponents),
              FontExportExcludeLegacy(a.FontExportExcludeLegacy) {}
        bool FontExportExcludeUnusedGlyphs, FontExportForceNotdef, FontExportFlattenComponents,
            FontExportExcludeLegacy;
    } fSaved;
};

inline std::vector<TOraclePoint> Box(int32_t aX0, int32_t aY0, int32_t aX1, int32_t aY1) {
    return {{aX0, aY0, true}, {aX0, aY1, true}, {aX1, aY1, true}, {aX1, aY0, true}};
}

// A, o (a height the hinter takes as a Latin font) and C, a composite of A.
// With .notdef and space the advances average to a whole number, so the
// truncated xAvgCharWidth equals the rounded one the Python library computes.
inline std::vector<TOracleGlyph> LatinGlyphs() {
    TOracleGlyph a{QStringLiteral("A"),
                   {{{0, 0, true}, {600, 1400, true}, {1200, 0, true}}},
                   {},
                   1300,
                   {0x41}};
    TOracleGlyph o{
        QStringLiteral("o"), {Box(100, 0, 900, 1000), Box(300, 200, 700, 800)}, {}, 1000, {0x6F}};
    TOracleGlyph c{QStringLiteral("C"), {}, {{0, 50, 0}}, 1401, {0x43}};
    return {a, o, c};
}

// A new font (.notdef and space) with the glyphs appended after them.
inline std::unique_ptr<TFontContainer> MakeFont(
    const std::vector<TOracleGlyph>& aGlyphs = LatinGlyphs()) {
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    FillFontContainer(*font, aGlyphs);
    font->InitCompositeConnections();
    return font;
}

// Every consumer accepts the font, its words sum to the magic number and its
// left side bearings are the glyphs' xMin.
inline void ExpectSoundFont(const QString& aPath) {
    const TExportedFontReport report = CheckExportedFont(aPath);
    EXPECT_EQ(report.Ots, QString()) << aPath.toStdString();
    EXPECT_EQ(report.FontTools, QString()) << aPath.toStdString();
    EXPECT_EQ(report.WordSum, 0xB1B0AFBAu) << aPath.toStdString();
    EXPECT_TRUE(report.LsbMismatches.isEmpty()) << report.LsbMismatches.join(',').toStdString();
}

// The checking tools, the program's glyph-name lists (release names come from
// them) and the options of a generated font's export: no hinting, release
// names, metrics and character ranges computed.
class TExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("ots-sanitize");
        QM_REQUIRE_TOOL("hb-shape");
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        fOptions.IncludeHinting = tsvNever;
        fOptions.IncludeGlyphNames = gnsRelease;
        fOptions.AutoCalcs = {eacMetrics, eacCharRanges};
    }
    static void SetUpTestSuite() { sFontData = std::make_unique<TGlobalFontDataScope>(); }
    static void TearDownTestSuite() { sFontData.reset(); }

    static inline std::unique_ptr<TGlobalFontDataScope> sFontData;
    TExportSettingsGuard fSettings;
    TCustomTTFExportOptions fOptions;
};

inline QByteArray ReadFile(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace qm::test
