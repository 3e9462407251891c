// Variable TrueType fonts imported with their variation tables: the axes,
// instances and style values as fontTools reads them, a master at every peak
// gvar uses, and glyphs generated from the masters at named instances and at
// other locations equal to what fontTools' instancer makes of the same font.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>
#include <map>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/tables/TableTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/model/GlyphOutlineModel.h"

namespace qm::test {
namespace {

const QString kInter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");
const QString kKarla = QStringLiteral("/usr/share/fonts/truetype/karla-variable/Karla[wght].ttf");

// For each location (user values "tag=value,tag=value"), the glyphs of the
// text as fontTools' instancer makes them: "name advance tuples x y x y ..."
// with the component offsets of composite glyphs in place of points. The font
// is first cut to the glyphs of the text, which keeps their variations.
const char kInstancer[] = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools import subset
from fontTools.varLib import instancer
path, text = sys.argv[1], sys.argv[2]
base = TTFont(path)
options = subset.Options()
options.glyph_names = True
options.notdef_outline = True
options.layout_features = []
sub = subset.Subsetter(options)
sub.populate(text=text)
sub.subset(base)
gvar = base['gvar'].variations
for loc in sys.argv[3:]:
    location = {k: float(v) for k, v in (p.split('=') for p in loc.split(','))}
    font = TTFont(path)
    sub.subset(font)
    inst = instancer.instantiateVariableFont(font, location)
    print('@', loc)
    glyf = inst['glyf']
    for name in inst.getGlyphOrder():
        g = glyf[name]
        if g.isComposite():
            values = [v for c in g.components for v in (c.x, c.y)]
        else:
            values = [v for p in g.getCoordinates(glyf)[0] for v in p]
        print(name, inst['hmtx'][name][0], len(gvar.get(name, [])), ' '.join(str(v) for v in values))
)PY";

struct TOracleGlyph {
    int32_t advance = 0;
    int32_t tuples = 0;
    std::vector<double> values;
};
using TOracleLocation = std::map<QString, TOracleGlyph>;

std::vector<TOracleLocation> RunInstancer(const QString& aFont, const QString& aText,
                                          const QStringList& aLocations) {
    QStringList arguments{aFont, aText};
    arguments += aLocations;
    const ProcessResult result = RunPython(QString::fromLatin1(kInstancer), arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    std::vector<TOracleLocation> locations;
    for (const QByteArray& line : result.StdOut.split('\n')) {
        const QStringList parts = QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        if (parts[0] == u"@") {
            locations.emplace_back();
            continue;
        }
        TOracleGlyph glyph;
        glyph.advance = parts.value(1).toInt();
        glyph.tuples = parts.value(2).toInt();
        for (qsizetype i = 3; i < parts.size(); ++i)
            glyph.values.push_back(parts[i].toDouble());
        locations.back()[parts[0]] = glyph;
    }
    return locations;
}

std::unique_ptr<TFontContainer> ImportVariable(const QString& aFile, QStringList& aWarnings) {
    auto font = std::make_unique<TFontContainer>();
    TWarningWatch watch;
    TOpenTypeImporter importer(font.get());
    importer.ImportFromFile(aFile);
    aWarnings = watch.Take();
    return font;
}

// The user location "wght=650,slnt=-4" as the model's tuple.
TVarTuple TupleAt(const TFontContainer& aFont, const QString& aLocation) {
    TVariationAxes& axes = aFont.VariationAxes();
    TVarCoordinates design;
    axes.DefaultCoordinates(design);
    for (const QString& pair : aLocation.split(u',')) {
        const QStringList kv = pair.split(u'=');
        TVariationAxis* axis = axes.FindByTag(TTag(kv[0].toLatin1()));
        if (axis == nullptr || axis->LocationIndex() < 0) continue;
        design.SetItems(axis->LocationIndex(), float(axis->UserToDesignSpace(kv[1].toDouble())));
    }
    TVarTuple tuple;
    axes.SetTuple(tuple, design);
    return tuple;
}

std::vector<double> PointsOf(const TGlyphLayerNew& aLayer) {
    std::vector<double> points;
    for (const TContour* contour : aLayer.Outline()->Elements().OutlineContours())
        for (qsizetype i = 0; i < contour->Count(); ++i) {
            points.push_back(contour->Items(i)->Coordinate.X);
            points.push_back(contour->Items(i)->Coordinate.Y);
        }
    for (const TCompositeMember* member : aLayer.Outline()->Elements().OutlineComponents())
        points.insert(points.end(), {member->offsetX, member->offsetY, member->xScale,
                                     member->yScale, member->scale01, member->scale10});
    points.push_back(aLayer.Metrics()->ValueAW());
    return points;
}

// Our glyphs at the location against the instancer's, within half a unit per
// tuple variation of the glyph (each rounds once) plus the final rounding.
// The glyphs made side by side equal those made one by one.
void CompareAt(TFontContainer& aFont, const QString& aLocation, const TOracleLocation& aOracle) {
    aFont.LayerInstance().SetInstance(TupleAt(aFont, aLocation));
    const TBaseLayer* location = aFont.LayerInstance().Layer();
    const std::vector<std::unique_ptr<TLayerInstance>> together = GlyphInstancesAt(aFont, location);
    ASSERT_EQ(together.size(), size_t(aFont.Count()));
    int32_t compared = 0;
    size_t index = 0;
    for (TGlyphContainer* glyph : aFont) {
        std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(location);
        TGlyphLayerNew& layer = *instance->Layer();
        ASSERT_EQ(PointsOf(*together[index++]->Layer()), PointsOf(layer))
            << glyph->Name().toStdString() << " at " << aLocation.toStdString();
        const auto found = aOracle.find(glyph->Name());
        if (found == aOracle.end()) continue;
        const TOracleGlyph& expected = found->second;
        ++compared;
        EXPECT_EQ(layer.Metrics()->IntValueAW(), expected.advance)
            << glyph->Name().toStdString() << " at " << aLocation.toStdString();
        std::vector<double> ours;
        const TOutlineElements& elements = layer.Outline()->Elements();
        if (layer.Outline()->GlyphType() == gtComposite) {
            for (const TCompositeMember* member : elements.OutlineComponents()) {
                ours.push_back(member->offsetX);
                ours.push_back(member->offsetY);
            }
        } else {
            for (const TContour* contour : elements.OutlineContours())
                for (qsizetype i = 0; i < contour->Count(); ++i) {
                    ours.push_back(contour->Items(i)->Coordinate.X);
                    ours.push_back(contour->Items(i)->Coordinate.Y);
                }
        }
        ASSERT_EQ(ours.size(), expected.values.size())
            << glyph->Name().toStdString() << " at " << aLocation.toStdString();
        const double tolerance = 0.5 * expected.tuples + 0.5;
        for (size_t k = 0; k < ours.size(); ++k)
            ASSERT_NEAR(ours[k], expected.values[k], tolerance)
                << glyph->Name().toStdString() << " value " << k << " at "
                << aLocation.toStdString();
    }
    EXPECT_GT(compared, 10);
}

// Locations at every named instance and a few fixed pseudo-random ones.
QStringList Locations(const TFontContainer& aFont, int32_t aRandomCount) {
    QStringList result;
    const TVariationAxes& axes = aFont.VariationAxes();
    for (const TVarInstance* instance : aFont.VarInstances()) {
        if (!instance->Include()) continue;
        QStringList pairs;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                pairs << QStringLiteral("%1=%2")
                             .arg(QString::fromLatin1(axis->AxisTag.ToByteArray()))
                             .arg(axis->DesignSpaceToUser(
                                 instance->Coordinates().Items(axis->LocationIndex())));
        result << pairs.join(u',');
    }
    QRandomGenerator random(55);
    for (int32_t i = 0; i < aRandomCount; ++i) {
        QStringList pairs;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                pairs << QStringLiteral("%1=%2")
                             .arg(QString::fromLatin1(axis->AxisTag.ToByteArray()))
                             .arg(axis->minValue + random.bounded(1000) / 1000.0 *
                                                       (axis->maxValue - axis->minValue));
        result << pairs.join(u',');
    }
    return result;
}

const char kTables[] = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
for a in font['fvar'].axes:
    print('axis', a.axisTag, a.minValue, a.defaultValue, a.maxValue, a.axisNameID, a.flags)
for i in font['fvar'].instances:
    print('instance', i.subfamilyNameID, ' '.join('%s=%r' % kv for kv in sorted(i.coordinates.items())))
stat = font['STAT'].table
print('values', len(stat.AxisValueArray.AxisValue) if stat.AxisValueArray else 0)
)PY";

class VariableFontImportTest : public ::testing::TestWithParam<const QString*> {};

TEST_P(VariableFontImportTest, AxesInstancesAndGlyphsMatchFontTools) {
    QM_REQUIRE_FILE(*GetParam());
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QStringList warnings;
    std::unique_ptr<TFontContainer> font = ImportVariable(*GetParam(), warnings);
    // Exactly what the fonts' own data calls for: loca offsets that are not
    // multiples of four, and two components Karla scales unusually.
    const QString loca = QStringLiteral("TheIndexToLocation.Offset mod 4 <> 0");
    const QStringList expected =
        GetParam() == &kInter
            ? QStringList{loca}
            : QStringList{loca,
                          QStringLiteral("Composite glyph member with rare scale (0.00, 0.35)"),
                          QStringLiteral("Composite glyph member with rare scale (0.00, 0.21)")};
    EXPECT_EQ(warnings, expected);

    // Axes and instances (in user values) as fontTools reads them.
    const ProcessResult tables = RunPython(QString::fromLatin1(kTables), {*GetParam()});
    ASSERT_EQ(tables.ExitCode, 0) << tables.StdErr.toStdString();
    QStringList expectedAxes, ourAxes, expectedInstances, ourInstances;
    int32_t expectedValues = 0;
    for (const QByteArray& line : tables.StdOut.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(u"axis")) expectedAxes << text;
        if (text.startsWith(u"instance")) expectedInstances << text;
        if (text.startsWith(u"values")) expectedValues = text.mid(7).toInt();
    }
    TVariationAxes& axes = font->VariationAxes();
    for (const TVariationAxis* axis : axes)
        if (axis->axisUsed)
            ourAxes << QStringLiteral("axis %1 %2 %3 %4 %5 %6")
                           .arg(QString::fromLatin1(axis->AxisTag.ToByteArray()))
                           .arg(axis->minValue, 0, 'f', 1)
                           .arg(axis->defaultValue, 0, 'f', 1)
                           .arg(axis->maxValue, 0, 'f', 1)
                           .arg(axis->axisNameID)
                           .arg(axis->Flags());
    EXPECT_EQ(ourAxes, expectedAxes);
    for (const TVarInstance* instance : font->VarInstances()) {
        if (instance->SubfamilyNameID < 0 || !instance->Include()) continue;
        QStringList pairs;
        std::map<QString, double> sorted;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                sorted[QString::fromLatin1(axis->AxisTag.ToByteArray())] =
                    0.0 +
                    axis->DesignSpaceToUser(instance->Coordinates().Items(axis->LocationIndex()));
        for (const auto& [tag, value] : sorted)
            pairs << QStringLiteral("%1=%2").arg(tag).arg(value, 0, 'f', 1);
        ourInstances << QStringLiteral("instance %1 %2")
                            .arg(instance->SubfamilyNameID)
                            .arg(pairs.join(u' '));
    }
    // fontTools prints Python floats ("400.0"), we print one decimal.
    EXPECT_EQ(ourInstances, expectedInstances);
    EXPECT_EQ(font->StyleAttributes().StatAxisValues().Count(), expectedValues);

    // A master at every peak: more than the default, the default still primary.
    TFontMasters& masters = font->FontMasters();
    EXPECT_GT(masters.Count(), 1);
    EXPECT_TRUE(masters.DefaultMaster()->IsPrimary());

    const QString text = QStringLiteral("AaBbgjQR&%015@ÅéŒœfiß→");
    const QStringList locations = Locations(*font, 3);
    const std::vector<TOracleLocation> oracle = RunInstancer(*GetParam(), text, locations);
    ASSERT_EQ(oracle.size(), size_t(locations.size()));
    for (qsizetype i = 0; i < locations.size(); ++i)
        CompareAt(*font, locations[i], oracle[size_t(i)]);
}

INSTANTIATE_TEST_SUITE_P(Fonts, VariableFontImportTest, ::testing::Values(&kInter, &kKarla));

// Karla with the gvar data of two glyphs damaged: each announces 4095 tuple
// variation headers that its data cannot hold. Prints the two glyph indexes.
const char kDamageGvar[] = R"PY(
import struct, sys
from fontTools.ttLib import TTFont
source, target, first, second = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = bytearray(open(source, 'rb').read())
gvar = TTFont(source).reader.tables['gvar'].offset
count, flags, array = struct.unpack('>HHI', data[gvar + 12:gvar + 20])
def start(glyph):
    if flags & 1:
        return struct.unpack('>I', data[gvar + 20 + 4 * glyph:gvar + 24 + 4 * glyph])[0]
    return 2 * struct.unpack('>H', data[gvar + 20 + 2 * glyph:gvar + 22 + 2 * glyph])[0]
for glyph in (first, second):
    at = gvar + array + start(glyph)
    data[at:at + 2] = struct.pack('>H', 0x0FFF)
open(target, 'wb').write(bytes(data))
)PY";

TEST(VariableFontImportFaultsTest, DamagedGlyphDataIsReportedInGlyphOrder) {
    // The glyphs' data are read side by side in groups: the earlier glyph is
    // the last of a group of 32, the later one the first of another; the
    // warnings still come in glyph order and every other glyph keeps its
    // variations.
    const QString damaged = TempDir() + QStringLiteral("/karla-damaged.ttf");
    const ProcessResult result =
        RunPython(QString::fromLatin1(kDamageGvar),
                  {kKarla, damaged, QStringLiteral("63"), QStringLiteral("96")});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    QStringList warnings;
    std::unique_ptr<TFontContainer> font = ImportVariable(damaged, warnings);
    QStringList notRead;
    for (const QString& warning : warnings)
        if (warning.startsWith(u"The variations of glyph")) notRead << warning;
    ASSERT_EQ(notRead.size(), 2) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(notRead[0].startsWith(u"The variations of glyph 63 ")) << notRead[0].toStdString();
    EXPECT_TRUE(notRead[1].startsWith(u"The variations of glyph 96 ")) << notRead[1].toStdString();
    // Only the default layer for the damaged glyphs, more for their neighbours.
    for (int32_t index : {62, 63, 96, 97}) {
        const bool isDamaged = index == 63 || index == 96;
        EXPECT_EQ(font->Items(index)->Layers().Count() == 1, isDamaged) << "glyph " << index;
    }
}

// What a font is read for decides the road: a project's font leaves its
// variation tables unread, the web export reads no colour, layout, names or
// kerning; the outlines and metrics are the same in all three.
TEST(ImportContextsTest, EachContextRunsItsSteps) {
    QM_REQUIRE_FILE(kKarla);
    const struct {
        const char* Label;
        TImportContext Context;
        bool Variable, Layout, Names;
    } cases[] = {{"normal", TImportContext::Normal, true, true, true},
                 {"from a project", TImportContext::FromProject, false, true, false},
                 {"for the web export", TImportContext::ForWoffExport, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TFontContainer font;
        TOpenTypeImporter importer(&font);
        importer.ImportFromFile(kKarla, c.Context);
        EXPECT_EQ(font.IsVariable(), c.Variable);
        EXPECT_EQ(font.FeatureSet().Lookups().Count() > 0, c.Layout);
        EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(),
                  c.Names ? QStringLiteral("Karla") : QString());
        ASSERT_EQ(font.Count(), 455);
        const TGlyphContainer* a = font.Items(font.GlyphIndexByCodepoint('a'));
        EXPECT_GT(a->MainOutline()->NumberOfPoints(), 10);
        EXPECT_GT(a->DefaultMetrics()->ValueAW(), 0);
    }
}

}  // namespace
}  // namespace qm::test
