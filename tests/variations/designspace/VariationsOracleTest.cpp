// The coordinate conversions, avar segment maps and region scalars against
// fontTools, the reference implementation of the OpenType variation formulas.
#include <gtest/gtest.h>

#include <QStringList>
#include <random>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/model/VariationRegions.h"

using namespace qm;
using namespace qm::test;

namespace {

// An avar table with one segment map, for fontTools to decode.
QByteArray AvarTable(const QByteArray& aSegmentMap) {
    // Eight header bytes: version 1.0, a reserved word of zero and an axis count of one. The
    // segment map therefore starts at offset 8, which is also where the Karla test cuts the real
    // table with mid(8).
    return QByteArray::fromHex("0001000000000001") + aSegmentMap;
}

// One step of the F2Dot14 format that avar and region coordinates are stored in, about 0.00006. It
// serves as the tolerance wherever a value has gone through such a field.
constexpr double kF2Dot14Unit = 1.0 / 16384.0;

// Reads one axis per line: minimum, default, maximum, the number of map pairs, the pairs
// themselves, a bar, then the user values. It answers two numbers per value, the design coordinate
// and the normalised one. The minimum, default and maximum are mapped to design units before
// normalising, and with no pairs the mapping is the identity.
const char* kNormalizeScript = R"(
import sys
from fontTools.varLib.models import normalizeValue, piecewiseLinearMap
for line in sys.stdin:
    head, values = line.split('|')
    h = [float(x) for x in head.split()]
    lo, de, hi, n = h[0], h[1], h[2], int(h[3])
    maps = {h[4 + 2 * i]: h[5 + 2 * i] for i in range(n)}
    m = lambda v: piecewiseLinearMap(v, maps) if maps else v
    triple = (m(lo), m(de), m(hi))
    out = []
    for v in (float(x) for x in values.split()):
        out += [m(v), normalizeValue(m(v), triple)]
    print(' '.join(repr(x) for x in out))
)";

// Takes five numbers per axis: start, peak, end, a location inside the range and one that may lie
// outside it. It answers the scalar at the first location without extrapolation and at the second
// with it, on axes that run from -1 to 1.
const char* kSupportScript = R"(
import sys
from fontTools.varLib.models import supportScalar
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    n = len(v) // 5
    support = {i: (v[5 * i], v[5 * i + 1], v[5 * i + 2]) for i in range(n)}
    plain = {i: v[5 * i + 3] for i in range(n)}
    far = {i: v[5 * i + 4] for i in range(n)}
    ranges = {i: (-1.0, 1.0) for i in range(n)}
    print(repr(supportScalar(plain, support, ot=True)),
          repr(supportScalar(far, support, ot=True, extrapolate=True, axisRanges=ranges)))
)";

// Expects three lines: the axis minimum, default and maximum, the table in hex, and the user
// values. The avar decoder takes its axis tags from fvar, so a font with a one-axis fvar is built
// first. The first output line holds the decoded pairs in ascending order, the second each user
// value normalised and then sent through those pairs.
const char* kAvarScript = R"(
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._f_v_a_r import Axis
from fontTools.varLib.models import normalizeValue, piecewiseLinearMap
lo, de, hi = (float(x) for x in sys.stdin.readline().split())
data = bytes.fromhex(sys.stdin.readline().strip())
font = TTFont()
fvar = newTable('fvar')
axis = Axis()
axis.axisTag, axis.minValue, axis.defaultValue, axis.maxValue = 'wght', lo, de, hi
fvar.axes = [axis]
font['fvar'] = fvar
avar = newTable('avar')
avar.decompile(data, font)
seg = avar.segments['wght']
print(' '.join(repr(x) for k in sorted(seg) for x in (k, seg[k])))
users = [float(x) for x in sys.stdin.readline().split()]
print(' '.join(repr(piecewiseLinearMap(normalizeValue(u, (lo, de, hi)), seg)) for u in users))
)";

// Prints the axis on one line and the avar table as raw hex on the next. The bytes come from the
// font's reader and not from a decoded table, so the test sees exactly what the file stores.
const char* kKarlaScript = R"(
from fontTools.ttLib import TTFont
font = TTFont('/usr/share/fonts/truetype/karla-variable/Karla[wght].ttf')
axis = font['fvar'].axes[0]
print(axis.axisTag, axis.minValue, axis.defaultValue, axis.maxValue)
print(font.reader['avar'].hex())
)";

// Random test data that stays clear of the tolerances both sides use.
class Random {
public:
    double Uniform(double aLow, double aHigh) {
        return std::uniform_real_distribution<double>(aLow, aHigh)(fEngine);
    }
    bool Chance(double aProbability) { return Uniform(0, 1) < aProbability; }
    // Both ends are included, so Int(0, 5) has six outcomes and Int(0, 3) may give no extra map
    // stops at all.
    int Int(int aLow, int aHigh) {
        return std::uniform_int_distribution<int>(aLow, aHigh)(fEngine);
    }

private:
    // The fixed seed gives the same sequence on every run, so the index printed with a failure
    // leads back to the same case. Each test makes its own Random and starts again from the
    // beginning.
    std::mt19937 fEngine{20240617};
};

}  // namespace

// One axis makes one input line and one output line, so the line index is all that ties an answer
// to its axis. The values stay between minimum and maximum; clamping outside the range is not
// compared.
TEST(VariationsOracleTest, NormalisationInsideTheRangeMatchesFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    Random random;
    std::vector<TVariationAxis> axes(200);
    std::vector<std::vector<double>> values(axes.size());
    QByteArray input;
    for (size_t a = 0; a < axes.size(); ++a) {
        TVariationAxis& axis = axes[a];
        axis.minValue = random.Uniform(-500, 500);
        // About one axis in seven has its default at the minimum and so no lower side. Otherwise
        // the sides are at least 10 units wide, which keeps the divisions in the normalisation
        // away from tiny denominators.
        axis.defaultValue =
            random.Chance(0.15) ? axis.minValue : axis.minValue + random.Uniform(10, 500);
        // The upper side may collapse only when the lower one has not, so minimum and maximum
        // differ on every axis.
        const bool upper = axis.defaultValue == axis.minValue || !random.Chance(0.15);
        axis.maxValue = upper ? axis.defaultValue + random.Uniform(10, 500) : axis.defaultValue;
        if (random.Chance(0.6)) {
            std::vector<double> users{axis.minValue, axis.defaultValue, axis.maxValue};
            // Extra stops keep one unit away from both ends. The interval is valid because at
            // least one side of the axis is 10 units wide or more.
            for (int i = random.Int(0, 3); i > 0; --i)
                users.push_back(random.Uniform(axis.minValue + 1, axis.maxValue - 1));
            std::sort(users.begin(), users.end());
            // Needs the sort before it, because only neighbours are compared. It also removes the
            // repeated stop of a one-sided axis: 100, 100, 300 becomes 100, 300. A user value must
            // occur once, since the script uses it as a dictionary key.
            users.erase(std::unique(users.begin(), users.end(),
                                    [](double x, double y) { return y - x < 0.5; }),
                        users.end());
            double design = random.Uniform(-100, 100);
            for (double user : users) {
                axis.AddMap(user, design);
                // Every step is at least 5, so design coordinates rise strictly with user
                // coordinates and no two stops share a design value.
                design += random.Uniform(5, 200);
            }
        }
        // The pair count goes before the pairs because the script reads it to know how many
        // follow. An axis without maps sends 0.
        input += Number(axis.minValue) + ' ' + Number(axis.defaultValue) + ' ' +
                 Number(axis.maxValue) + ' ' + QByteArray::number(axis.AxisValueMaps.Count());
        for (const TAxisValueMap& map : axis.AxisValueMaps)
            input += ' ' + Number(map.fromCoordinate) + ' ' + Number(map.toCoordinate);
        input += " |";
        for (int i = 0; i < 5; ++i) {
            values[a].push_back(random.Uniform(axis.minValue, axis.maxValue));
            input += ' ' + Number(values[a].back());
        }
        input += '\n';
    }
    const QList<QByteArray> lines = FontTools(kNormalizeScript, input);
    ASSERT_EQ(size_t(lines.size()), axes.size());
    for (size_t a = 0; a < axes.size(); ++a) {
        const QList<double> expected = Numbers(lines[qsizetype(a)]);
        // Two numbers come back for each value: the design coordinate at 2 * i and the normalised
        // one at 2 * i + 1.
        ASSERT_EQ(size_t(expected.size()), 2 * values[a].size());
        for (size_t i = 0; i < values[a].size(); ++i) {
            const double v = values[a][i];
            const double design = expected[qsizetype(2 * i)];
            EXPECT_NEAR(axes[a].UserToDesignSpace(v), design, 1e-9) << a;
            EXPECT_NEAR(axes[a].UserToNormalized(v), expected[qsizetype(2 * i + 1)], 1e-9) << a;
            // Starts from the design value fontTools computed and not from our own, so an error in
            // UserToDesignSpace does not spread into this check.
            EXPECT_NEAR(axes[a].DesignSpaceToNormalized(design), expected[qsizetype(2 * i + 1)],
                        1e-9);
        }
    }
}

TEST(VariationsOracleTest, RegionScalarsMatchFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 200);
    AddAxis(axes, "opsz", 8, 12, 72);
    Random random;
    // Bounds from a few exact values (the axis ends and the default) and
    // random ones, so that extrapolation and ignored axes both occur.
    auto bound = [&random]() {
        // Of the six outcomes one gives 1, one gives 0 and the other four a value from 0.05 to
        // 0.95. Exact ends are thus frequent, which a purely random bound would hardly ever hit.
        switch (random.Int(0, 5)) {
            case 0:
                return 1.0;
            case 1:
                return 0.0;
            default:
                return random.Uniform(0.05, 0.95);
        }
    };
    // Each tuple holds one entry per axis. Plain stays within -1 to 1, while Far reaches 1.6 on
    // either side for the extrapolating comparison.
    struct TCase {
        TVarTuple Start, Peak, End, Plain, Far;
    };
    std::vector<TCase> cases(400);
    QByteArray input;
    for (TCase& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            double s = 0, p = 0, e = 0;
            // Five equally likely shapes: 0 leaves the peak at zero, 1 and 3 lie on the positive
            // side, 2 is mirrored to the negative side, and 4 takes three unrelated numbers.
            const int kind = random.Int(0, 4);
            if (kind == 4) {
                // These triples are often out of order or straddle zero with a nonzero peak, such
                // as 0.5, -0.2, 0.3. The OpenType rule ignores such an axis, which means it
                // contributes a factor of 1.
                s = random.Uniform(-1, 1);
                p = random.Uniform(-1, 1);
                e = random.Uniform(-1, 1);
            } else if (kind > 0) {
                std::array<double, 3> v{bound(), bound(), bound()};
                std::sort(v.begin(), v.end());
                // A peak of zero would make the axis ignored, so it is replaced by 1. That can
                // break the order, hence the second sort: 0, 0, 0.4 becomes 0, 1, 0.4 and then 0,
                // 0.4, 1.
                if (v[1] == 0) v[1] = 1;
                std::sort(v.begin(), v.end());
                s = v[0], p = v[1], e = v[2];
                // Negating reverses the order, so start and end change places: 0.2, 0.5, 1 becomes
                // -1, -0.5, -0.2. make_tuple copies the three values before tie overwrites them.
                if (kind == 2) std::tie(s, p, e) = std::make_tuple(-e, -p, -s);
            } else {
                s = -random.Uniform(0, 1);
                e = random.Uniform(0, 1);
            }
            c.Start.Add(s);
            c.Peak.Add(p);
            c.End.Add(e);
            c.Plain.Add(random.Uniform(-1, 1));
            // Beyond an axis end the scalar can exceed 1. A triple of 0, 1, 1 at location 1.5, for
            // instance, extrapolates to 1.5.
            c.Far.Add(random.Uniform(-1.6, 1.6));
            input += Number(s) + ' ' + Number(p) + ' ' + Number(e) + ' ' + Number(c.Plain.Last()) +
                     ' ' + Number(c.Far.Last()) + ' ';
        }
        input += '\n';
    }
    const QList<QByteArray> lines = FontTools(kSupportScript, input);
    ASSERT_EQ(size_t(lines.size()), cases.size());
    int extrapolated = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        const QList<double> expected = Numbers(lines[qsizetype(i)]);
        ASSERT_EQ(expected.size(), 2);
        EXPECT_NEAR(VariationRegionScalar(c.Plain, c.Start, c.Peak, c.End), expected[0], 1e-12)
            << i;
        const TVariationRegion region(c.Start, c.Peak, c.End, &axes);
        EXPECT_NEAR(region.CalcAxisScalar(c.Far, true), expected[1], 1e-12) << i;
        // Counts the cases whose nonzero extrapolated scalar differs from the one without
        // extrapolation. More than 10 of the 400 must do so, or the comparison above would say
        // little about extrapolation.
        if (expected[1] != 0 && region.CalcAxisScalar(c.Far, false) != expected[1]) ++extrapolated;
    }
    // The random cases reach beyond the axis ends often enough to mean something.
    EXPECT_GT(extrapolated, 10);
}

// Twelve of our regions are written and decoded by fontTools, and in the same script run three
// regions built by fontTools are encoded for our loader.
TEST(VariationsOracleTest, RegionListsTravelBothWays) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 200);
    Random random;
    TVariationRegionList list;
    for (int r = 0; r < 12; ++r) {
        auto region = std::make_unique<TVariationRegion>();
        for (int axis = 0; axis < 2; ++axis) {
            std::array<double, 3> v{random.Uniform(-1, 1), random.Uniform(-1, 1),
                                    random.Uniform(-1, 1)};
            // Start, peak and end must be in ascending order. The triple may still straddle zero,
            // which does not matter here because only storage is tested and no scalar is computed.
            std::sort(v.begin(), v.end());
            region->StartTuple().Add(v[0]);
            region->PeakTuple().Add(v[1]);
            region->EndTuple().Add(v[2]);
        }
        // The list takes ownership; the moved-from pointer is empty and is not used again.
        list.Add(std::move(region));
    }
    const QByteArray ours = Written([&](TStream& s) { list.SaveToStream(s, axes); });
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._f_v_a_r import Axis
from fontTools.ttLib.tables.otBase import OTTableReader, OTTableWriter
from fontTools.ttLib.tables import otTables as ot
from fontTools.varLib.builder import buildVarRegionList
font = TTFont()
fvar = newTable('fvar')
fvar.axes = []
for tag in ('wght', 'wdth'):
    axis = Axis()
    axis.axisTag, axis.minValue, axis.defaultValue, axis.maxValue = tag, 0, 0, 1
    fvar.axes.append(axis)
font['fvar'] = fvar
regions = ot.VarRegionList()
regions.decompile(OTTableReader(bytes.fromhex(sys.stdin.readline().strip())), font)
for region in regions.Region:
    print(' '.join(repr(x) for a in region.VarRegionAxis for x in (a.StartCoord, a.PeakCoord, a.EndCoord)))
built = buildVarRegionList([{'wght': (0, 0.5, 1)}, {'wdth': (-1, -1, 0), 'wght': (0, 1, 1)},
                            {'wdth': (-0.25, 0.5, 0.75)}], ['wght', 'wdth'])
writer = OTTableWriter()
built.compile(writer, font)
print(writer.getAllData().hex())
)";
    const QList<QByteArray> lines = FontTools(script, ours.toHex() + '\n');
    ASSERT_EQ(lines.size(), 13);
    for (int r = 0; r < 12; ++r) {
        const QList<double> decoded = Numbers(lines[r]);
        ASSERT_EQ(decoded.size(), 6);
        for (int axis = 0; axis < 2; ++axis) {
            const TVariationRegion* region = list[r];
            // Exact equality is right here: both sides are the same 16-bit integer divided by
            // 16384, which a double holds without loss. The random originals would differ by the
            // rounding.
            EXPECT_EQ(decoded[3 * axis], DoubleToF2Dot14(region->StartTuple()[axis]) / 16384.0);
            EXPECT_EQ(decoded[3 * axis + 1], DoubleToF2Dot14(region->PeakTuple()[axis]) / 16384.0);
            EXPECT_EQ(decoded[3 * axis + 2], DoubleToF2Dot14(region->EndTuple()[axis]) / 16384.0);
        }
    }
    TVariationRegionList built;
    TBytesStream stream(QByteArray::fromHex(lines[12].trimmed()));
    built.LoadFromStream(stream, 2);
    ASSERT_EQ(built.Count(), 3);
    // An axis left out of a region on the Python side is stored as 0, 0, 0, which explains the
    // zeros in the second position of the first region and the first position of the third. All
    // these coordinates are exact in F2Dot14.
    const TVariationRegion expected[] = {
        TVariationRegion(Tuple({0, 0}), Tuple({0.5, 0}), Tuple({1, 0}), nullptr),
        TVariationRegion(Tuple({0, -1}), Tuple({1, -1}), Tuple({1, 0}), nullptr),
        TVariationRegion(Tuple({0, -0.25}), Tuple({0, 0.5}), Tuple({0, 0.75}), nullptr)};
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(built[r]->EqualsEx(expected[r])) << r;
    EXPECT_EQ(built.FindEqualRegion(expected[2]), 2);
}

namespace {

// Writes the axis's segment map, lets fontTools decode it and apply it to
// user values, and checks that the font interpolates where the model does.
// Returns the decoded pairs.
QList<double> CheckAvarAgainstModel(const TVariationAxis& aAxis) {
    // The axis writes only its own segment map, so AvarTable has to add the header before
    // fontTools can decode it.
    const QByteArray map = Written([&](TStream& s) { aAxis.SaveValueMapsToStream(s); });
    QByteArray input = Number(aAxis.minValue) + ' ' + Number(aAxis.defaultValue) + ' ' +
                       Number(aAxis.maxValue) + '\n' + AvarTable(map).toHex() + '\n';
    std::vector<double> users;
    // 65 evenly spaced values including both ends. On an axis from 100 to 900 the step is 12.5,
    // and i = 24 falls on 400, the default in the instance test.
    for (int i = 0; i <= 64; ++i) {
        users.push_back(aAxis.minValue + (aAxis.maxValue - aAxis.minValue) * i / 64.0);
        input += Number(users.back()) + ' ';
    }
    const QList<QByteArray> lines = FontTools(kAvarScript, input + '\n');
    EXPECT_EQ(lines.size(), 2);
    // The ASSERT macros need a function that returns void, so this one records the failure and
    // returns an empty list, which then fails the caller's size check.
    if (lines.size() != 2) return {};
    const QList<double> font = Numbers(lines[1]);
    EXPECT_EQ(size_t(font.size()), users.size());
    // The stops are rounded to F2Dot14 in both coordinates, and interpolation between them carries
    // both errors, so two units are allowed. The second loop condition keeps a short answer from
    // being read past its end.
    for (size_t i = 0; i < users.size() && i < size_t(font.size()); ++i)
        EXPECT_NEAR(aAxis.UserToNormalized(users[i]), font[qsizetype(i)], 2 * kF2Dot14Unit)
            << users[i];
    return Numbers(lines[0]);
}

}  // namespace

TEST(VariationsOracleTest, KarlaAvarReadsAndWritesBack) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QList<QByteArray> font = FontTools(kKarlaScript, QByteArray());
    ASSERT_EQ(font.size(), 2);
    const QList<QByteArray> fvar = font[0].split(' ');
    ASSERT_EQ(fvar[0], "wght");
    TVariationAxis axis;
    // The range must be set before the maps are loaded: the table holds normalised pairs, while
    // the axis keeps its stops in units such as 300 and 302.44.
    InitAxis(axis, "wght", fvar[1].toDouble(), fvar[2].toDouble(), fvar[3].toDouble());
    const QByteArray table = QByteArray::fromHex(font[1]);
    const QByteArray map = table.mid(8);
    TByteReader reader(map);
    axis.LoadValueMapsFromBytes(reader);
    ASSERT_EQ(axis.AxisValueMaps.Count(), 6);
    EXPECT_DOUBLE_EQ(axis.AxisValueMaps[1].fromCoordinate, 300);
    EXPECT_DOUBLE_EQ(axis.AxisValueMaps[1].toCoordinate, 302.44);
    EXPECT_TRUE(axis.HasAxisValueMaps());

    const QList<double> written = CheckAvarAgainstModel(axis);
    // The original pairs, decoded by fontTools from the font itself.
    TBytesStream original(table.mid(8));
    const int32_t count = ReadUInt16BE(original);
    // Loading and saving must neither add nor drop a stop. The decoded list is flat, with two
    // numbers per pair.
    ASSERT_EQ(written.size(), 2 * count);
    for (int32_t i = 0; i < count; ++i) {
        // Each read advances the stream, so the from value has to be read before the to value. One
        // unit of difference is allowed for the way into the axis's own units and back.
        EXPECT_NEAR(written[2 * i], ReadF2Dot14BE(original), kF2Dot14Unit) << i;
        EXPECT_NEAR(written[2 * i + 1], ReadF2Dot14BE(original), kF2Dot14Unit) << i;
    }
}

TEST(VariationsOracleTest, MapsFromInstancesWriteTheCurveTheModelUses) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Four instances: a curve on the upper side, which the font must keep.
    TVariationAxes axes;
    TVariationAxis* weight = AddAxis(axes, "wght", 100, 400, 900);
    TVarInstances instances(&axes);
    // Weight class and design coordinate. Above the default the design rises by 0.15 per unit up
    // to 500 and by 0.125 from there to 700, so the upper side is not a straight line.
    const std::pair<int, double> places[] = {{300, 40}, {400, 60}, {500, 75}, {700, 100}};
    for (const auto& [weightClass, design] : places) {
        TVarInstance* instance = instances.AddInstance();
        instance->Coordinates().Add(float(design));
        instance->SetWeightClass(weightClass);
    }
    instances.ForceAxisMappings();
    ASSERT_TRUE(weight->HasAxisValueMaps());
    const QList<double> curve = CheckAvarAgainstModel(*weight);
    // Six pairs: the four instances and the two axis ends, 100 and 900.
    EXPECT_EQ(curve.size(), 2 * 6);

    // Three instances make each side a straight line: the normalised map is the
    // identity, and the font agrees with the model all the same.
    TVariationAxes threeAxes;
    TVariationAxis* three = AddAxis(threeAxes, "wght", 100, 400, 900);
    TVarInstances threeInstances(&threeAxes);
    for (const auto& [weightClass, design] : {std::pair{300, 40.0}, {400, 60.0}, {700, 100.0}}) {
        TVarInstance* instance = threeInstances.AddInstance();
        instance->Coordinates().Add(float(design));
        instance->SetWeightClass(weightClass);
    }
    // Below the default the slope is 0.2, which puts 100 at design 0; above it 40/300 puts 900 at
    // about 126.67. Weight 700 then normalises to 40 / 66.67 = 0.6, the same as 300 / 500 in user
    // units.
    threeInstances.ForceAxisMappings();
    const QList<double> identity = CheckAvarAgainstModel(*three);
    EXPECT_EQ(identity.size(), 2 * 5);
    // Steps over whole pairs; in an identity map the from and to values of each agree.
    for (qsizetype i = 0; i + 1 < identity.size(); i += 2)
        EXPECT_NEAR(identity[i], identity[i + 1], kF2Dot14Unit);
}
