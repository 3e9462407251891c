// Font-wide metrics that vary: a fixture fontTools builds with an MVAR table
// (usWinDescent among the values, a region off both axes) is imported, every
// master then has the metrics fontTools' instancer gives at its location, and
// the variable font written from it gives them again.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <array>

#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

// Each value list holds a metric at the five model locations in order: default, wght 900, wdth
// 150, both, wght 100. The store keeps deltas and the script drops the returned base, so the first
// number must equal the value given to setupOS2, as 250 does for usWinDescent. For hcld the corner
// delta is 340 - 250 - 50 - 0 = 40, which needs a region on both axes. No location lies below wdth
// 100, so narrowing changes none of these metrics.
const char kFixture[] = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.varLib.varStore import OnlineVarStoreBuilder
from fontTools.varLib.models import VariationModel
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef', 'A'])
fb.setupCharacterMap({0x41: 'A'})
def box(width):
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 700))
    pen.lineTo((width, 700))
    pen.lineTo((width, 0))
    pen.closePath()
    return pen.glyph()
fb.setupGlyf({'.notdef': box(400), 'A': box(500)})
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (600, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Metrics Fixture', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=900,
            usWinDescent=250, sxHeight=500, sCapHeight=700)
fb.setupPost()
fb.setupFvar([('wght', 100, 400, 900, 'Weight'), ('wdth', 50, 100, 150, 'Width')], [])
tags = ['wght', 'wdth']
builder = OnlineVarStoreBuilder(tags)
builder.setModel(VariationModel([{}, {'wght': 1}, {'wdth': 1}, {'wght': 1, 'wdth': 1},
                                 {'wght': -1}], axisOrder=tags))
records = []
for tag, values in [('hcld', [250, 300, 250, 340, 240]), ('hasc', [800, 850, 800, 810, 780]),
                    ('xhgt', [500, 540, 480, 560, 500]), ('cpht', [700, 700, 700, 730, 700])]:
    record = ot.MetricsValueRecord()
    record.ValueTag = tag
    record.VarIdx = builder.storeMasters(values)[1]
    records.append(record)
mvar = newTable('MVAR')
mvar.table = ot.MVAR()
mvar.table.Version = 0x00010000
mvar.table.Reserved = 0
mvar.table.ValueRecordSize = 8
mvar.table.ValueRecordCount = len(records)
mvar.table.ValueRecord = sorted(records, key=lambda r: r.ValueTag)
mvar.table.VarStore = builder.finish(optimize=False)
fb.font['MVAR'] = mvar
fb.save(sys.argv[1])
)PY";

// Per location ("wght=900,wdth=150"), the instancer's values of the varied
// metrics in kTags order.
const char kValues[] = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools.varLib.mvar import MVAR_ENTRIES
font = TTFont(sys.argv[1])
print('MVAR' in font)
for loc in sys.argv[2:]:
    location = {k: float(v) for k, v in (p.split('=') for p in loc.split(','))}
    inst = instancer.instantiateVariableFont(TTFont(sys.argv[1]), location)
    print(' '.join(str(getattr(inst[MVAR_ENTRIES[t][0]], MVAR_ENTRIES[t][1]))
                   for t in ('hcld', 'hasc', 'xhgt', 'cpht')))
)PY";

// The order must match the tag tuple in kValues, because the test pairs columns by index. Index 0
// must stay hcld, the one value whose sign is flipped.
const char* const kTags[] = {"hcld", "hasc", "xhgt", "cpht"};

// Turns "250 800 500 700" into four numbers. An empty line splits into one empty item, which is
// skipped, so it gives an empty list.
QList<double> Numbers(const QByteArray& aLine) {
    QList<double> numbers;
    for (const QByteArray& item : aLine.simplified().split(' '))
        if (!item.isEmpty()) numbers << item.toDouble();
    return numbers;
}

QList<QList<double>> Values(const QString& aFont, const QStringList& aLocations, bool& aHasMvar) {
    QStringList arguments{aFont};
    arguments += aLocations;
    const ProcessResult result = RunPython(QString::fromLatin1(kValues), arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QList<QByteArray> lines = result.StdOut.trimmed().split('\n');
    aHasMvar = !lines.isEmpty() && lines[0] == "True";
    QList<QList<double>> values;
    for (qsizetype i = 1; i < lines.size(); ++i)
        values << Numbers(lines[i]);
    return values;
}

class MetricsVariationExportTest : public TExporterTest {};

// Compares two paths against the same instancer: first the imported model's masters with the
// fixture, then the exported file with the fixture. An import error therefore shows up before the
// export can blur it.
TEST_F(MetricsVariationExportTest, MastersMetricsAsFontToolsInstancesThem) {
    const QString fixture = QDir(TempDir()).filePath(QStringLiteral("fixture.ttf"));
    const ProcessResult built = RunPython(QString::fromLatin1(kFixture), {fixture});
    ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
    TFontContainer font;
    {
        TOpenTypeImporter importer(&font);
        importer.ImportFromFile(fixture);
    }
    // A master at every region peak of the store: the default, both ends of
    // wght, the top of wdth and the corner off both axes.
    TFontMasters& masters = font.FontMasters();
    ASSERT_EQ(masters.Count(), 5);
    TVariationAxes& axes = font.VariationAxes();
    QStringList locations;
    // Row m belongs to locations[m]; both lists grow once per master in the same loop.
    std::vector<std::array<int32_t, 4>> ours;
    for (TFontMaster* master : masters) {
        // The instancer expects user-space values, while masters hold design-space coordinates
        // indexed by LocationIndex, hence the conversion. The corner master gives
        // "wght=900,wdth=150".
        QStringList pairs;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                pairs << QStringLiteral("%1=%2")
                             .arg(QString::fromLatin1(axis->AxisTag.ToByteArray()))
                             .arg(axis->DesignSpaceToUser(
                                 master->Coordinates().Items(axis->LocationIndex())));
        locations << pairs.join(u',');
        const std::unique_ptr<TMetricsInstance> metrics = masters.MetricsNeeded(master);
        std::array<int32_t, 4>& values = ours.emplace_back();
        // Values are copied out because metrics is destroyed at the end of each pass. At the
        // corner master the first one arrives as -340 and becomes 340 below, ready to compare with
        // usWinDescent.
        for (size_t k = 0; k < 4; ++k)
            values[k] = metrics->Metrics().Value(TTag(kTags[k]));
        // The model keeps minus usWinDescent.
        values[0] = -values[0];
    }
    bool hasMvar = false;
    const QList<QList<double>> expected = Values(fixture, locations, hasMvar);
    ASSERT_EQ(expected.size(), locations.size());
    // Equality can be exact here: at a master's location each region counts fully or not at all,
    // so whole deltas are added to whole defaults.
    for (qsizetype m = 0; m < locations.size(); ++m)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(ours[size_t(m)][k], expected[m][qsizetype(k)])
                << kTags[k] << " at " << locations[m].toStdString();

    // Written back, the MVAR gives the same values there and in between.
    const QStringList between = {QStringLiteral("wght=650,wdth=125"),
                                 QStringLiteral("wght=250,wdth=60"),
                                 QStringLiteral("wght=800,wdth=140")};
    fOptions.ExportVar = evVariable;
    // SetUp turns on eacMetrics; it is cleared so that the file carries the imported metrics
    // instead of ones computed from the outlines.
    fOptions.AutoCalcs = {};
    const QString written = QDir(TempDir()).filePath(QStringLiteral("written.ttf"));
    TOpenTypeExporter exporter(&font, &fOptions);
    exporter.ExportToFile(written);
    ExpectSoundFont(written);
    // Both files go through the same script at the five master locations followed by the three in
    // between, so row i means the same place in each.
    const QList<QList<double>> original = Values(fixture, locations + between, hasMvar);
    const QList<QList<double>> again = Values(written, locations + between, hasMvar);
    // Each call to Values overwrites the flag, so this one speaks for the written font.
    EXPECT_TRUE(hasMvar);
    ASSERT_EQ(again.size(), original.size());
    // The first rows are the masters and must match exactly. In between, fractions get rounded, so
    // a difference of 1 is allowed: at wght=650,wdth=125 both axes stand halfway, and cpht is 700
    // + 0.5 * 0.5 * 30 = 707.5.
    for (qsizetype i = 0; i < again.size(); ++i)
        for (qsizetype k = 0; k < 4; ++k)
            EXPECT_NEAR(again[i][k], original[i][k], i < locations.size() ? 0 : 1)
                << kTags[k] << " at " << (locations + between)[i].toStdString();
}

}  // namespace
}  // namespace qm::test
