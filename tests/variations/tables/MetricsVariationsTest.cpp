// HVAR and VVAR as fontTools builds them, with index maps of both formats and
// without one, read into a font of the same glyphs: every master layer gets
// the advance (and vertical origin) fontTools' store instancer gives there.
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/tables/VarExporter.h"
#include "variations/tables/VarImporter.h"

namespace qm::test {
namespace {

// argv: table tag, map format ("none", "0" or "1"). Prints the table as hex,
// then per master location (normalised wght) the expected value of every
// glyph: advances for HVAR, advance heights and then origins for VVAR.
const char kBuild[] = R"PY(
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import OTTableWriter
from fontTools.varLib.varStore import OnlineVarStoreBuilder, VarStoreInstancer
from fontTools.varLib.models import VariationModel
tag, form = sys.argv[1], sys.argv[2]
glyphs = ['g%d' % i for i in range(6)]
font = TTFont()
font.setGlyphOrder(glyphs)
builder = OnlineVarStoreBuilder(['wght'])
builder.setModel(VariationModel([{}, {'wght': 1}, {'wght': -1}, {'wght': 0.5}], axisOrder=['wght']))
# Deltas per glyph at wght 1, -1 and 0.5, every row its own.
deltas = [(10, -20, 4), (1, 1, 1), (300, -6, 150), (40, 2, 18), (-8, 6, 2), (12, 14, -16)]
indexes = [builder.storeMasters([0] + list(d))[1] for d in deltas]
origins = [builder.storeMasters([0, 30, -30, 16])[1]] * 6
store = builder.finish(optimize=False)
def index_map(values):
    m = ot.DeltaSetIndexMap()
    m.Format = int(form)
    m.mapping = values[:4]  # the last entry stands for the glyphs beyond the map
    return m
if tag == 'HVAR':
    table = ot.HVAR()
    table.Version = 0x00010000
    table.VarStore = store
    table.AdvWidthMap = index_map(indexes) if form != 'none' else None
    table.LsbMap = table.RsbMap = None
else:
    table = ot.VVAR()
    table.Version = 0x00010000
    table.VarStore = store
    table.AdvHeightMap = index_map(indexes) if form != 'none' else None
    table.TsbMap = table.BsbMap = None
    table.VOrgMap = index_map(origins) if form != 'none' else None
if form == 'none':
    # Without a map glyph i uses row i of subtable 0.
    assert all(v == i for i, v in enumerate(indexes)), indexes
writer = OTTableWriter()
table.compile(writer, font)
print(writer.getAllData().hex())
class Axis:
    axisTag = 'wght'
for loc in (1, -1, 0.5):
    inst = VarStoreInstancer(store, [Axis()], {'wght': loc})
    mapped = [indexes[min(i, 3)] if form != 'none' else i for i in range(6)]
    values = [inst[v] for v in mapped]
    if tag == 'VVAR' and form != 'none':
        values += [inst[origins[0]]] * 6
    print(' '.join(repr(v) for v in values))
)PY";

using TTableAndMap = std::pair<const char*, const char*>;

// A weight axis with the default master at 400 and masters at 900, 100 and
// 650, returned in that order.
std::vector<TFontMaster*> AddWeightMasters(TFontContainer& aFont) {
    AddWeightAxis(aFont);
    TFontMasters& masters = aFont.FontMasters();
    TVarCoordinates regular;
    regular.Add(400);
    masters.DefaultMaster()->SetCoordinates(regular);
    std::vector<TFontMaster*> atLocation;
    for (float weight : {900.0f, 100.0f, 650.0f}) {
        TFontMaster* master = masters.AddMaster();
        TVarCoordinates coordinates;
        coordinates.Add(weight);
        master->SetCoordinates(coordinates);
        atLocation.push_back(master);
    }
    aFont.MastersChanged();
    return atLocation;
}

class MetricsVariationsTest : public ::testing::TestWithParam<TTableAndMap> {};

TEST_P(MetricsVariationsTest, EveryMasterLayerGetsItsValue) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const auto [tag, form] = GetParam();
    const bool vertical = QByteArray(tag) == "VVAR";
    const bool origins = vertical && QByteArray(form) != "none";
    const ProcessResult built = RunPython(QString::fromLatin1(kBuild),
                                          {QString::fromLatin1(tag), QString::fromLatin1(form)});
    ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
    const QList<QByteArray> lines = built.StdOut.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);

    TFontContainer font;
    const std::vector<TFontMaster*> atLocation = AddWeightMasters(font);
    for (int32_t i = 0; i < 6; ++i) {
        TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
        TGlyphLayerMaster* main = glyph->Layers().DefaultMaster();
        main->Metrics()->InitAW(500 + 10 * i);
        main->Metrics()->InitAH(1000);
        main->Metrics()->SetVerticalOffset(880);
        for (TFontMaster* master : atLocation)
            glyph->Layers().ForceMaster(master, false);
    }
    TMemoryStream stream;
    stream.WriteBytes(QByteArray::fromHex(lines[0]));
    stream.SetPosition(0);
    TVarImporter importer(&font);
    if (vertical)
        importer.LoadFromStreamVVAR(stream);
    else
        importer.LoadFromStreamHVAR(stream);

    for (size_t m = 0; m < atLocation.size(); ++m) {
        const QList<double> expected = Numbers(lines[qsizetype(m) + 1]);
        ASSERT_EQ(expected.size(), origins ? 12 : 6);
        for (int32_t i = 0; i < 6; ++i) {
            const TOutlineMetrics& metrics =
                *font.Items(i)->Layers().FindByMaster(atLocation[m])->Metrics();
            const double base = vertical ? 1000 : 500 + 10 * i;
            EXPECT_EQ(vertical ? metrics.ValueAH() : metrics.ValueAW(), base + expected[i])
                << "glyph " << i << " master " << m;
            if (origins) {
                EXPECT_EQ(metrics.VerticalOffset(), 880 + expected[6 + i])
                    << "glyph " << i << " master " << m;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, MetricsVariationsTest,
                         ::testing::Values(std::pair{"HVAR", "0"}, std::pair{"HVAR", "1"},
                                           std::pair{"HVAR", "none"}, std::pair{"VVAR", "0"},
                                           std::pair{"VVAR", "1"}, std::pair{"VVAR", "none"}),
                         [](const ::testing::TestParamInfo<TTableAndMap>& aInfo) {
                             return std::string(aInfo.param.first) + "_map_" + aInfo.param.second;
                         });

// argv: the table as hex. Prints, per location (normalised wght 1, -1, 0.5),
// the advance delta fontTools reads for each of the six glyphs through the
// table's advance map.
const char kReadHvar[] = R"PY(
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.varLib.varStore import VarStoreInstancer
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(6)])
table = newTable('HVAR')
table.decompile(bytes.fromhex(sys.argv[1]), font)
hvar = table.table
assert hvar.Version == 0x00010000 and hvar.LsbMap is None and hvar.RsbMap is None
class Axis:
    axisTag = 'wght'
for loc in (1, -1, 0.5):
    inst = VarStoreInstancer(hvar.VarStore, [Axis()], {'wght': loc})
    print(' '.join(repr(inst[hvar.AdvWidthMap.mapping['g%d' % i]]) for i in range(6)))
)PY";

// The HVAR writer (the exporter writes it for CFF outlines, which a variable
// font never gets; so only this test runs it): every glyph's advance at every
// master, read back by fontTools through the index map, the store packed.
TEST(MetricsVariationsWriter, HvarGivesEveryMasterItsAdvance) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TFontContainer font;
    const std::vector<TFontMaster*> atLocation = AddWeightMasters(font);
    // Advance deltas at 900, 100 and 650: none (twice), at one master only, at
    // the two extremes with the middle between them, and two whose middle
    // needs a region of its own.
    const double deltas[6][3] = {{0, 0, 0},     {0, 0, 0},      {40, 0, 0},
                                 {40, -20, 20}, {300, -6, 150}, {12, 14, -16}};
    for (int32_t i = 0; i < 6; ++i) {
        TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
        glyph->Layers().DefaultMaster()->Metrics()->InitAW(500 + 10 * i);
        for (size_t m = 0; m < atLocation.size(); ++m)
            glyph->Layers()
                .ForceMaster(atLocation[m], false)
                ->Metrics()
                ->InitAW(500 + 10 * i + deltas[i][m]);
    }
    TMemoryStream stream;
    TVarExporter(&font).SaveToStreamHVAR(stream);
    const ProcessResult read =
        RunPython(QString::fromLatin1(kReadHvar), {QString::fromLatin1(stream.Bytes().toHex())});
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    const QList<QByteArray> lines = read.StdOut.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (size_t m = 0; m < 3; ++m) {
        const QList<double> got = Numbers(lines[qsizetype(m)]);
        ASSERT_EQ(got.size(), 6);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], deltas[i][m]) << "glyph " << i << " master " << m;
    }
}

}  // namespace
}  // namespace qm::test
