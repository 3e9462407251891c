#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "core/settings/AppSettings.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "template/generation/GenerationRunner.h"

using namespace qm;
using namespace qm::test;

namespace {

// A small font for every export setting to show in: an empty .notdef (forced,
// it gets the missing-glyph box), a glyph nothing maps or uses, a composite of a
// composite, a
// glyph of two crossing squares, and a mark attachment whose anchors end with
// the bytes the next one begins with (compact tables lay them over each other).
const char kSourceFont[] = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
def glyph(*rects, component=None):
    pen = TTGlyphPen({component: None} if component else None)
    for x0, y0, x1, y1 in rects:
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1))
        pen.lineTo((x1, y0)); pen.closePath()
    if component:
        pen.addComponent(component, (1, 0, 0, 1, 0, 0))
    return pen.glyph()
glyphs = {".notdef": glyph(), "A": glyph((100, 0, 500, 700)), "B": glyph((100, 0, 400, 700)),
          "O": glyph((100, 0, 500, 500), (300, 300, 700, 700)), "D": glyph(component="A"),
          "C": glyph(component="D"),
          "acutecomb": glyph((-200, 800, -100, 900)), "orphan": glyph((50, 50, 150, 150))}
order = list(glyphs)
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0x4F: "O", 0x301: "acutecomb"})
fb.setupGlyf(glyphs)
glyf = fb.font["glyf"]
for name in order:
    glyf[name].recalcBounds(glyf)
fb.setupHorizontalMetrics({n: (600, getattr(glyf[n], "xMin", 0)) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Keys", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=900, usWinDescent=200)
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, """
markClass acutecomb <anchor 150 1> @TOP;
feature mark {
    pos base A <anchor 300 1> mark @TOP;
    pos base B <anchor 250 1> mark @TOP;
    pos base O <anchor 400 1> mark @TOP;
} mark;
""")
fb.save(sys.argv[1])
)PY";

// What each setting changes in a written font, as fontTools reads it.
const char kObserve[] = R"PY(
import sys, json
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
glyf = f["glyf"]
order = f.getGlyphOrder()
print(json.dumps({
    "notdefBox": glyf[order[0]].numberOfContours > 0,
    "glyphs": len(order),
    "nested": any(glyf[n].isComposite() and glyf[c.glyphName].isComposite()
                  for n in order if glyf[n].isComposite() for c in glyf[n].components),
    "overlapFlag": any(glyf[n].numberOfContours > 0 and glyf[n].flags[0] & 0x40 for n in order),
    "macCmap": any(t.platformID == 1 for t in f["cmap"].tables),
    "gpos": f.reader.tables["GPOS"].length if "GPOS" in f else 0,
}))
)PY";

// The six export keys of the settings file, all at their defaults or all the
// other way.
QJsonObject ExportKeys(bool aDefaults) {
    return {
        {"FontExportForceNotdef", aDefaults},       {"FontExportExcludeUnusedGlyphs", aDefaults},
        {"FontExportFlattenComponents", aDefaults}, {"FontExportExcludeLegacy", aDefaults},
        {"FontExportCompressOTLF", !aDefaults},     {"FontExportCalcOverlap", !aDefaults}};
}

// Run in a process of its own by the test below: the program's start has read
// the settings file of QM_TEST_DATA_ROOT; the font is imported and saved as
// Save Font saves it.
TEST(ProgramSettingsFile, DISABLED_SaveInTheProgramsWorld) {
    const QString from = qEnvironmentVariable("QM_TEST_EXPORT_FROM");
    const QString to = qEnvironmentVariable("QM_TEST_EXPORT_TO");
    ASSERT_FALSE(from.isEmpty() || to.isEmpty());
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(from);
    TTrueTypeFontExportThread save(&font);
    SetExportOptions(save.Options(), nullptr);
    save.Options().FileName = to;
    save.Init();
    save.Start();
    save.WaitFor();
    ASSERT_EQ(save.FinishedState(), tfCompleted);
}

// Each export key of settings.json, written before the program starts, shows
// in the font it saves: the program's start loads the one settings object the
// exporter reads.
TEST(ProgramSettingsFile, ExportKeysReachTheExporter) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Keys.ttf"));
    const ProcessResult built = RunPython(QString::fromUtf8(kSourceFont), {source});
    ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
    // Where settings.json lies below a data folder.
    const QString settingsPath = QDir(qEnvironmentVariable("QM_DATA_ROOT"))
                                     .relativeFilePath(TAppSettings::SettingsFileName());

    const auto saveWith = [&](const QString& aName, const QJsonObject& aSettings) {
        SCOPED_TRACE(aName.toStdString());
        const QString root = dir.filePath(aName);
        const QString settingsFile = QDir(root).filePath(settingsPath);
        QDir().mkpath(QFileInfo(settingsFile).path());
        QFile file(settingsFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(aSettings).toJson());
        file.close();
        const QString written = dir.filePath(aName + QStringLiteral(".ttf"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QM_TEST_WORLD"), QStringLiteral("program"));
        environment.insert(QStringLiteral("QM_TEST_DATA_ROOT"), root);
        environment.insert(QStringLiteral("QM_TEST_EXPORT_FROM"), source);
        environment.insert(QStringLiteral("QM_TEST_EXPORT_TO"), written);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ProgramSettingsFile.DISABLED_*"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        EXPECT_TRUE(child.waitForFinished(540000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(output.contains("start: ")) << output.toStdString();
        const ProcessResult observed = RunPython(QString::fromUtf8(kObserve), {written});
        EXPECT_EQ(observed.ExitCode, 0) << observed.StdErr.toStdString();
        return QJsonDocument::fromJson(observed.StdOut).object();
    };
    const QJsonObject plain = saveWith(QStringLiteral("defaults"), ExportKeys(true));
    const QJsonObject turned = saveWith(QStringLiteral("turned"), ExportKeys(false));
    ASSERT_FALSE(plain.isEmpty() || turned.isEmpty());

    // FontExportForceNotdef: the empty .notdef gets its box only when forced.
    EXPECT_TRUE(plain["notdefBox"].toBool());
    EXPECT_FALSE(turned["notdefBox"].toBool());
    // FontExportExcludeUnusedGlyphs: the glyph nothing uses stays when not excluded.
    EXPECT_EQ(turned["glyphs"].toInt(), plain["glyphs"].toInt() + 1);
    // FontExportFlattenComponents: a composite of a composite keeps its two levels.
    EXPECT_FALSE(plain["nested"].toBool());
    EXPECT_TRUE(turned["nested"].toBool());
    // FontExportCalcOverlap: the crossing squares are flagged.
    EXPECT_FALSE(plain["overlapFlag"].toBool());
    EXPECT_TRUE(turned["overlapFlag"].toBool());
    // FontExportExcludeLegacy: the Macintosh character map.
    EXPECT_FALSE(plain["macCmap"].toBool());
    EXPECT_TRUE(turned["macCmap"].toBool());
    // FontExportCompressOTLF: the anchors are laid over each other.
    EXPECT_GT(plain["gpos"].toInt(), 0);
    EXPECT_LT(turned["gpos"].toInt(), plain["gpos"].toInt());
}

}  // namespace
