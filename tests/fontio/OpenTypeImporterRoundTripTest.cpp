// Whole TrueType fonts imported and written back as TrueType with their
// components kept: fontTools finds the original's glyphs in the written font
// point for point, component for component, with the same advances and
// character map, and OTS accepts it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// Prints the differences between the original font (first argument) and the
// written one (second), glyph by glyph in glyph order.
const char kOracle[] = R"PY(
import json, sys
from fontTools.ttLib import TTFont
original, written = TTFont(sys.argv[1]), TTFont(sys.argv[2])
problems = []
def problem(text):
    if len(problems) < 20: problems.append(text)
a_order, b_order = original.getGlyphOrder(), written.getGlyphOrder()
if len(a_order) != len(b_order):
    problem('glyph count %d, written %d' % (len(a_order), len(b_order)))
def form(font, name):
    glyf = font['glyf']
    g = glyf[name]
    # A composite of empty glyphs only (the no-break space over the space) is
    # written as the empty glyph it draws.
    if g.isComposite() and all(glyf[c.glyphName].numberOfContours == 0 for c in g.components):
        return ('simple', [], [], [])
    if g.isComposite():
        return ('composite', [(font.getGlyphID(c.glyphName), c.x, c.y,
                               getattr(c, 'transform', None)) for c in g.components])
    coords, ends, flags = g.getCoordinates(glyf)
    return ('simple', list(coords), list(ends), [f & 1 for f in flags])
for gid, (a, b) in enumerate(zip(a_order, b_order)):
    if form(original, a) != form(written, b):
        problem('glyph %d (%s): %r, written %r' % (gid, a, form(original, a), form(written, b)))
    if original['hmtx'][a][0] != written['hmtx'][b][0]:
        problem('glyph %d advance %d, written %d' % (gid, original['hmtx'][a][0], written['hmtx'][b][0]))
def mappings(font, mac_controls):
    result = {}
    for table in font['cmap'].tables:
        if (table.platformID, table.platEncID) in ((3, 1), (3, 10)):
            for code, name in table.cmap.items():
                gid = font.getGlyphID(name)
                if gid != 0: result.setdefault(code, gid)
    # The Macintosh subtable's control codes join the character map on import.
    mac = font['cmap'].getcmap(1, 0)
    if mac_controls and mac is not None:
        for code, name in mac.cmap.items():
            gid = font.getGlyphID(name)
            if code in (0, 8, 9, 13, 29) and gid != 0: result.setdefault(code, gid)
    return result
a_map, b_map = mappings(original, True), mappings(written, False)
if a_map != b_map:
    extra = sorted(set(b_map.items()) - set(a_map.items()))[:5]
    missing = sorted(set(a_map.items()) - set(b_map.items()))[:5]
    problem('cmap: extra %r missing %r' % (extra, missing))
composites = sum(1 for n in b_order if written['glyf'][n].isComposite())
print(json.dumps({'glyphs': len(b_order), 'composites': composites, 'problems': problems}))
)PY";

// Each parameter is the path of one font file. The global font data is built once for the whole
// suite and shared by its tests, instead of being set up again for each font.
class OpenTypeImporterRoundTripTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { sFontData = std::make_unique<TGlobalFontDataScope>(); }
    static void TearDownTestSuite() { sFontData.reset(); }
    // Static because the suite-level set-up and tear-down are static and run outside any test
    // object. The reset in tear-down frees the data at the end of the suite instead of leaving it
    // to static destruction at program exit.
    static std::unique_ptr<TGlobalFontDataScope> sFontData;
};

std::unique_ptr<TGlobalFontDataScope> OpenTypeImporterRoundTripTest::sFontData;

TEST_P(OpenTypeImporterRoundTripTest, WrittenFontHoldsTheSameGlyphs) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    // Declared before the importer and the exporter, which both take its address, so it is
    // destroyed after them.
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(file);

    // A named local, so that the guard lives until the test ends and the settings below are in
    // force during the export.
    TExportSettingsGuard settings;
    // The oracle compares composites by component glyph, offset and transform, so a composite
    // flattened to outlines would count as a difference.
    settings->FontExportFlattenComponents = false;
    // The oracle pairs glyphs by their place in glyph order. Leaving out one glyph would shift all
    // later ones and report them as changed.
    settings->FontExportExcludeUnusedGlyphs = false;
    settings->FontExportForceNotdef = false;
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    // Only the file name is kept, so DejaVuSans.ttf is written under the temporary directory and
    // the installed original stays as it was for the comparison.
    const QString written = QDir(TempDir()).filePath(QFileInfo(file).fileName());
    TOpenTypeExporter exporter(&font, &options);
    exporter.ExportToFile(written);

    const TExportedFontReport report = CheckExportedFont(written);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    // The oracle looks only at the advance in hmtx, so left side bearings are checked here.
    EXPECT_TRUE(report.LsbMismatches.isEmpty()) << report.LsbMismatches.join(',').toStdString();

    // The order matters: the script adds the Macintosh control codes to the character map of its
    // first argument only.
    const ProcessResult result = RunPython(kOracle, {file, written});
    // Differences between the fonts still end the script with 0, as they travel in its JSON.
    // Another code means that the script itself failed and there is no answer to parse.
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    EXPECT_EQ(answer["glyphs"].toInt(), font.Count());
    // Guards against a run that compares no composites at all. A missing key also reads as 0 and
    // fails here.
    EXPECT_GT(answer["composites"].toInt(), 0);
    // The script stops collecting at 20 problems, so a badly broken font gives at most 20 failures
    // here, and more differences may exist than are shown.
    for (const QJsonValue& p : answer["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();
}

// A font added here needs a glyf table, which the oracle reads, and at least one composite that is
// not made of empty glyphs only, or the composite count stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Fonts, OpenTypeImporterRoundTripTest,
    ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                      "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"));

}  // namespace
}  // namespace qm::test
