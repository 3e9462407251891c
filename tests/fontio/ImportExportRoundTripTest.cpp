// Fonts read and written again: what the written font keeps must agree with
// itself (every consumer accepts it), and what it leaves out reaches the caller
// as warnings of the import and of the export.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <utility>
#include <vector>

#include "fontdata/GlobalMetrics.h"
#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "fontio/tables/TableTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GaspRanges.h"
#include "support/ExportedFontChecks.h"
#include "support/TestSupport.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

// "build": a font whose two pair lookups skip marks through mark filtering
// sets 0 and 1, beside lookups of types the program does not read (single,
// mark-to-base, chained context). "layout": what a font's GDEF and GPOS say
// about the sets: the GDEF version, each set's glyphs, and for every lookup
// its type, flag and set. "build small tables": a font with grid-fitting
// ranges and language tags; "small tables": a font's ranges and tags. "build
// idle": GDEF glyph classes beside a GPOS that positions nothing (its variant
// says how) or alone; "tables": which layout tables a font has and the GDEF
// class of each glyph in glyph order.
constexpr const char* kScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont, newTable
spec = json.load(open(sys.argv[1]))

def new_font(names, cmap, family):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 0)); pen.closePath()
    fb.setupGlyf({n: pen.glyph() for n in names})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    return fb

if spec['mode'] == 'build':
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    fb = new_font(['.notdef', 'A', 'V', 'acutecomb', 'gravecomb'],
                  {0x41: 'A', 0x56: 'V', 0x301: 'acutecomb', 0x300: 'gravecomb'}, 'Filter Sets')
    addOpenTypeFeaturesFromString(fb.font, '''
languagesystem DFLT dflt;
table GDEF { GlyphClassDef [A V], , [acutecomb gravecomb], ; } GDEF;
markClass [acutecomb gravecomb] <anchor 200 500> @TOP;
lookup pairAcute { lookupflag UseMarkFilteringSet [acutecomb]; pos A V -80; } pairAcute;
lookup pairGrave { lookupflag UseMarkFilteringSet [gravecomb]; pos V A -70; } pairGrave;
lookup single { pos A -10; } single;
lookup context { pos A' lookup single V; } context;
lookup marks { pos base [A V] <anchor 250 700> mark @TOP; } marks;
feature kern { lookup pairAcute; lookup pairGrave; lookup context; } kern;
feature mark { lookup marks; } mark;
''')
    fb.save(spec['out'])
    print(json.dumps({}))
elif spec['mode'] == 'build small tables':
    fb = new_font(['.notdef', 'A'], {0x41: 'A'}, 'Small Tables')
    gasp = newTable('gasp')
    gasp.version = 1
    gasp.gaspRange = {8: 0x000A, 16: 0x0007, 0xFFFF: 0x000F}
    fb.font['gasp'] = gasp
    meta = newTable('meta')
    meta.data = {'dlng': 'Latn', 'slng': 'Latn,Cyrl'}
    fb.font['meta'] = meta
    fb.save(spec['out'])
    print(json.dumps({}))
elif spec['mode'] == 'build idle':
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    fb = new_font(['.notdef', 'a', 'b', 'acutecomb', 'x'],
                  {0x61: 'a', 0x62: 'b', 0x301: 'acutecomb', 0x78: 'x'}, 'Idle Layout')
    # x is a letter its GDEF calls a mark: only GDEF says so.
    fea = 'table GDEF { GlyphClassDef [a b], , [acutecomb x], ; } GDEF;\n'
    if spec['variant'] != 'definitions alone':
        fea += 'languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n' \
               'lookup kern1 { pos a b -50; } kern1;\nfeature kern { lookup kern1; } kern;\n'
    addOpenTypeFeaturesFromString(fb.font, fea)
    if spec['variant'] == 'empty pair sets':
        for pairSet in fb.font['GPOS'].table.LookupList.Lookup[0].SubTable[0].PairSet:
            pairSet.PairValueRecord = []
            pairSet.PairValueCount = 0
    elif spec['variant'] == 'no sub-tables':
        lookup = fb.font['GPOS'].table.LookupList.Lookup[0]
        lookup.SubTable = []
        lookup.SubTableCount = 0
    fb.save(spec['out'])
    print(json.dumps({}))
elif spec['mode'] == 'tables':
    font = TTFont(spec['font'])
    order = font.getGlyphOrder()
    classes = font['GDEF'].table.GlyphClassDef.classDefs if 'GDEF' in font else {}
    print(json.dumps({'tables': [t for t in ('GDEF', 'GPOS', 'GSUB') if t in font],
                      'classes': [classes.get(name, 0) for name in order]}))
elif spec['mode'] == 'small tables':
    font = TTFont(spec['font'])
    print(json.dumps({'gasp': sorted([k, v] for k, v in font['gasp'].gaspRange.items()),
                      'dlng': font['meta'].data.get('dlng', ''),
                      'slng': font['meta'].data.get('slng', '')}))
else:
    font = TTFont(spec['font'])
    gdef = font['GDEF'].table if 'GDEF' in font else None
    sets = []
    if gdef is not None and getattr(gdef, 'MarkGlyphSetsDef', None):
        sets = [sorted(c.glyphs) for c in gdef.MarkGlyphSetsDef.Coverage]
    lookups = []
    for tag in ('GSUB', 'GPOS'):
        if tag in font:
            for lookup in font[tag].table.LookupList.Lookup:
                lookups.append([tag, lookup.LookupType, lookup.LookupFlag,
                                getattr(lookup, 'MarkFilteringSet', -1)])
    counts = {tag: len(font[tag].table.LookupList.Lookup) if tag in font else 0
              for tag in ('GSUB', 'GPOS')}
    print(json.dumps({'version': gdef.Version if gdef is not None else 0,
                      'sets': sets, 'lookups': lookups, 'counts': counts}))
)PY";

struct TRoundTrip {
    QStringList ImportWarnings;
    QStringList ExportWarnings;
    QString Written;
};

// aOnImported sees the font as read, before it is written.
TRoundTrip ImportAndExport(const QString& aFontFile, const QString& aWritten,
                           const std::function<void(const TFontContainer&)>& aOnImported = {}) {
    TRoundTrip result;
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(aFontFile);
    result.ImportWarnings = importer.Warnings();
    if (aOnImported) aOnImported(font);
    // The options Save gives a generated font.
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    options.AutoCalcs = {eacMetrics};
    options.ExportVar = evSingleInstance;
    TOpenTypeExporter exporter(&font, &options);
    exporter.ExportToFile(aWritten);
    result.ExportWarnings = exporter.Warnings();
    result.Written = aWritten;
    return result;
}

// The lookups of aTag the warnings say were left out: "N of the M TAG lookups".
int LeftOut(const QStringList& aWarnings, const char* aTag, int* aOf = nullptr) {
    const QRegularExpression pattern(
        QStringLiteral("(\\d+) of the (\\d+) %1 lookups").arg(QLatin1String(aTag)));
    for (const QString& warning : aWarnings)
        if (const QRegularExpressionMatch match = pattern.match(warning); match.hasMatch()) {
            if (aOf != nullptr) *aOf = match.captured(2).toInt();
            return match.captured(1).toInt();
        }
    return 0;
}

// No lookup goes missing unheard of: per layout table, the lookups written and
// those the warnings name as left out or unused make up the original's; the
// export says again what the import left out.
void ExpectNoLookupLostSilently(const QString& aOriginal, const TRoundTrip& aTrip) {
    const QJsonObject before = RunPythonJson(kScript, {{"mode", "layout"}, {"font", aOriginal}});
    const QJsonObject after = RunPythonJson(kScript, {{"mode", "layout"}, {"font", aTrip.Written}});
    for (const char* tag : {"GSUB", "GPOS"}) {
        SCOPED_TRACE(tag);
        const int original = before["counts"][QLatin1String(tag)].toInt();
        int counted = original;
        const int leftOut = LeftOut(aTrip.ImportWarnings, tag, &counted);
        EXPECT_EQ(counted, original);
        EXPECT_EQ(LeftOut(aTrip.ExportWarnings, tag), leftOut);
        // A lookup only a left-out lookup used is used by none when written;
        // one that changes nothing is not written either.
        const QRegularExpression unused(
            QStringLiteral("(\\d+) %1 lookups were not written").arg(QLatin1String(tag)));
        int notWritten = 0;
        for (const QString& warning : aTrip.ExportWarnings)
            if (const QRegularExpressionMatch match = unused.match(warning); match.hasMatch())
                notWritten += match.captured(1).toInt();
        EXPECT_EQ(after["counts"][QLatin1String(tag)].toInt() + leftOut + notWritten, original)
            << aTrip.ExportWarnings.join(u'\n').toStdString();
    }
    for (const QString& warning : aTrip.ImportWarnings)
        if (warning.contains(QStringLiteral(" lookups are of types that are not read"))) {
            EXPECT_TRUE(aTrip.ExportWarnings.join(u'\n').contains(warning))
                << warning.toStdString();
        }
}

// A lookup that filters marks through a set is written with an index into the
// sets of the GDEF actually written, and that set holds the same glyphs.
TEST(ImportExportRoundTripTest, MarkFilteringSetsAgreeWithTheWrittenGDEF) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString original = TempDir() + QStringLiteral("/filter-sets.ttf");
    RunPythonJson(kScript, {{"mode", "build"}, {"out", original}});
    ASSERT_EQ(CheckExportedFont(original).Ots, QString()) << "the original is sound";

    const TRoundTrip trip = ImportAndExport(original, TempDir() + QStringLiteral("/written.ttf"));
    const TExportedFontReport report = CheckExportedFont(trip.Written);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());

    const QJsonObject layout = RunPythonJson(kScript, {{"mode", "layout"}, {"font", trip.Written}});
    EXPECT_GE(layout["version"].toInt(), 0x00010002);
    const QJsonArray sets = layout["sets"].toArray();
    QStringList filtered;  // the glyphs of each pair lookup's set, in lookup order
    for (const QJsonValue& value : layout["lookups"].toArray()) {
        const QJsonArray lookup = value.toArray();
        const int set = lookup[3].toInt();
        if ((lookup[2].toInt() & 0x10) == 0) continue;
        ASSERT_GE(set, 0);
        ASSERT_LT(set, sets.size());
        QStringList glyphs;
        for (const QJsonValue& glyph : sets[set].toArray())
            glyphs << glyph.toString();
        filtered << glyphs.join(u' ');
    }
    // Written under their release names.
    EXPECT_EQ(filtered, QStringList({"uni0301", "uni0300"}));
    ExpectNoLookupLostSilently(original, trip);
}

// A font whose layout does nothing but classify glyphs keeps its GDEF, and
// its GPOS, empty: a shaper that finds no GPOS places the marks by rules of
// its own, and one that finds no GDEF takes the classes from the characters.
// The export says why a lookup it leaves out is left out.
TEST(ImportExportRoundTripTest, IdleLayoutTablesStayForTheShaper) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    TGlobalFontDataScope fontData;
    const QStringList texts{QStringLiteral("a\u0301"), QStringLiteral("x\u0301a"),
                            QStringLiteral("ab\u0301x"), QStringLiteral("\u0301\u0301b")};
    for (const char* variant : {"empty pair sets", "no sub-tables", "definitions alone"}) {
        SCOPED_TRACE(variant);
        const QString original = TempDir() + QStringLiteral("/idle-original.ttf");
        RunPythonJson(kScript, {{"mode", "build idle"}, {"variant", variant}, {"out", original}});
        ASSERT_EQ(CheckExportedFont(original).Ots, QString()) << "the original is sound";

        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(original);
        TExportSettingsGuard settings;
        settings->FontExportExcludeUnusedGlyphs = false;  // the glyph ids stay
        TCustomTTFExportOptions options;
        options.IncludeHinting = tsvNever;
        options.IncludeGlyphNames = gnsRelease;
        options.ExportVar = evSingleInstance;
        const QString written = TempDir() + QStringLiteral("/idle-written.ttf");
        TOpenTypeExporter exporter(&font, &options);
        exporter.ExportToFile(written);
        EXPECT_EQ(CheckExportedFont(written).Ots, QString());

        const QJsonObject before = RunPythonJson(kScript, {{"mode", "tables"}, {"font", original}});
        const QJsonObject after = RunPythonJson(kScript, {{"mode", "tables"}, {"font", written}});
        EXPECT_EQ(after["tables"], before["tables"]);
        EXPECT_EQ(after["classes"], before["classes"]);
        for (const QString& text : texts)
            EXPECT_EQ(Compact(HbLayout(written, text)), Compact(HbLayout(original, text)))
                << text.toStdString();

        // A lookup the reader kept and the writer found empty is named as such.
        const QString warnings = exporter.Warnings().join(u'\n');
        EXPECT_FALSE(warnings.contains(QStringLiteral("no feature of a script uses")))
            << warnings.toStdString();
        EXPECT_EQ(warnings.contains(QStringLiteral(
                      "1 GPOS lookups were not written, as they are empty or change nothing")),
                  std::string(variant) == "empty pair sets")
            << warnings.toStdString();
    }
}

// The grid-fitting ranges reach the font's ranges and its default master's
// limits, the language tags its font-wide values, and both are written back.
TEST(ImportExportRoundTripTest, GaspRangesAndLanguageTagsComeBack) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString original = TempDir() + QStringLiteral("/small-tables.ttf");
    RunPythonJson(kScript, {{"mode", "build small tables"}, {"out", original}});
    const std::vector<std::pair<int, int>> ranges = {{8, 10}, {16, 7}, {0xFFFF, 15}};

    const TRoundTrip trip = ImportAndExport(
        original, TempDir() + QStringLiteral("/small-tables-written.ttf"),
        [&](const TFontContainer& aFont) {
            ASSERT_EQ(aFont.GaspRanges().Count(), qsizetype(ranges.size()));
            const TVariationMetrics& limits = aFont.FontMasters().DefaultMaster()->Metrics();
            for (size_t i = 0; i < ranges.size(); ++i) {
                const TGaspRange& range = *aFont.GaspRanges().Items(qsizetype(i));
                EXPECT_EQ(std::pair(int(range.RangeMaxPPEM), int(range.RangeGaspBehavior)),
                          ranges[i]);
                EXPECT_EQ(limits.GetGasp(int32_t(i)), ranges[i].first);
            }
            EXPECT_EQ(aFont.GlobalMetrics().DataDlng(), QStringLiteral("Latn"));
            EXPECT_EQ(aFont.GlobalMetrics().DataSlng(), QStringLiteral("Latn,Cyrl"));
        });

    const QJsonObject back =
        RunPythonJson(kScript, {{"mode", "small tables"}, {"font", trip.Written}});
    std::vector<std::pair<int, int>> written;
    for (const QJsonValue& value : back["gasp"].toArray())
        written.emplace_back(value.toArray()[0].toInt(), value.toArray()[1].toInt());
    EXPECT_EQ(written, ranges);
    EXPECT_EQ(back["dlng"].toString(), QStringLiteral("Latn"));
    EXPECT_EQ(back["slng"].toString(), QStringLiteral("Latn,Cyrl"));
}

// Installed fonts with rich layout tables: the written font is sound, and
// every lookup it leaves out was warned of.
class InstalledFontRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledFontRoundTrip, WrittenFontIsSoundAndLossesAreWarned) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString path = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(path);
    const TRoundTrip trip = ImportAndExport(
        path, TempDir() + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral("-out.ttf"));
    const TExportedFontReport report = CheckExportedFont(trip.Written);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    ExpectNoLookupLostSilently(path, trip);
}

INSTANTIATE_TEST_SUITE_P(Fonts, InstalledFontRoundTrip,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                           "/usr/share/fonts/truetype/liberation2/"
                                           "LiberationSans-Regular.ttf"));

}  // namespace
}  // namespace qm::test
