/*
 * Checks how much a variation region contributes at a normalised coordinate, how regions compare
 * with one another, and how a list of them is stored. A region is built from start, peak and end
 * tuples plus an optional axis set, and without that set the extrapolating scalar equals the plain
 * one. Many expected scalars are written as the fractions that produce them, which shows the side
 * of the tent they come from. The list test goes from regions to exact big-endian bytes and back,
 * then feeds headers that do not fit the reader or the data.
 */
#include <gtest/gtest.h>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/VariationAxes.h"
#include "variations/VariationRegions.h"
#include "variations/VariationsTestSupport.h"

using namespace qm;
using namespace qm::test;

namespace {

// A one-axis region (start, peak, end).
TVariationRegion Region(double aStart, double aPeak, double aEnd,
                        const TVariationAxes* aAxes = nullptr) {
    return TVariationRegion(Tuple({aStart}), Tuple({aPeak}), Tuple({aEnd}), aAxes);
}

double Scalar(const TVariationRegion& aRegion, double aCoord, bool aExtrapolate) {
    return aRegion.CalcAxisScalar(Tuple({aCoord}), aExtrapolate);
}

}  // namespace

struct ScalarCase {
    double Start, Peak, End, Coord;
    double Plain;         // OpenType scalar
    double Extrapolated;  // on an axis with both sides
};

TEST(VariationRegionTest, ScalarsOnOneAxis) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    // The two result columns differ only for coordinates beyond -1 or 1. For example, region (0,
    // 0.5, 1) at 1.2 is past its end, so the plain scalar is 0, while the falling side continued
    // gives (1.2 - 1) / (0.5 - 1) = -0.4.
    const ScalarCase cases[] = {
        {0, 0.5, 1, 0.5, 1, 1},
        {0, 0.5, 1, 0.25, 0.5, 0.5},
        {0, 0.5, 1, 0.75, 0.5, 0.5},
        {0, 0.5, 1, 1, 0, 0},  // at a bound: the tent formula gives 0
        {0, 0.5, 1, 0, 0, 0},
        {-0.5, 0, 0.5, 0.3, 1, 1},     // no peak: axis ignored
        {-0.5, 0.2, 0.5, -0.9, 1, 1},  // across the default: ignored
        {0.6, 0.5, 1, 0.1, 1, 1},      // inverted: ignored
        {0, 1, 1, 1.2, 0, 1.2},        // the rising side continued
        {0, 0.5, 1, 1.2, 0, (1.2 - 1) / (0.5 - 1)},
        {0, 0.5, 0.5, 1.2, 0, 0},  // ends before the axis end
        {-1, -1, 0, -1.5, 0, 1.5},
        {-1, -0.5, 0, -1.5, 0, (-1.5 + 1) / (-0.5 + 1)},
        {-0.8, -0.5, 0, -1.5, 0, 0},
        {-1, -1, -1, -1.5, 0, 0},  // collapsed onto the axis end
        {1, 1, 1, 1.5, 0, 0},
        {1, 1, 1, 1, 1, 1},
    };
    for (const ScalarCase& c : cases) {
        const TVariationRegion region = Region(c.Start, c.Peak, c.End, &axes);
        EXPECT_DOUBLE_EQ(Scalar(region, c.Coord, false), c.Plain)
            << c.Start << " " << c.Peak << " " << c.End << " at " << c.Coord;
        EXPECT_DOUBLE_EQ(Scalar(region, c.Coord, true), c.Extrapolated)
            << c.Start << " " << c.Peak << " " << c.End << " at " << c.Coord;
    }
    // Without axes the extrapolating request falls back to the plain scalar.
    EXPECT_EQ(Scalar(Region(0, 1, 1), 1.2, true), 0);
}

TEST(VariationRegionTest, ExtrapolationOnAxesWithOneSide) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 400, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 100);
    // Below an axis without a lower side the region must start at the default.
    const TVariationRegion lower(Tuple({0, 0}), Tuple({0.5, 0}), Tuple({1, 0}), &axes);
    // wght has no range below its default, so -1.2 means 0.2 past that empty side. The excess is
    // put on the upper side's scale as -0.2, and the rising slope gives -0.2 / 0.5 = -0.4.
    EXPECT_DOUBLE_EQ(lower.CalcAxisScalar(Tuple({-1.2, 0}), true), (-0.2 - 0) / 0.5);
    const TVariationRegion notAtDefault(Tuple({0.2, 0}), Tuple({0.5, 0}), Tuple({1, 0}), &axes);
    EXPECT_EQ(notAtDefault.CalcAxisScalar(Tuple({-1.2, 0}), true), 0);
    const TVariationRegion upper(Tuple({0, -1}), Tuple({0, -0.5}), Tuple({0, 0}), &axes);
    // The mirror case: wdth has no upper side, so the 0.25 beyond 1 continues the lower side's
    // slope and gives -0.5.
    EXPECT_DOUBLE_EQ(upper.CalcAxisScalar(Tuple({0, 1.25}), true), (0.25 - 0) / (-0.5 - 0));
    // Both axes count: the product.
    const TVariationRegion both(Tuple({0, -1}), Tuple({1, -1}), Tuple({1, 0}), &axes);
    // Both coordinates lie within -1 to 1, so the two requests must agree on 0.125.
    EXPECT_DOUBLE_EQ(both.CalcAxisScalar(Tuple({0.5, -0.25}), true), 0.5 * 0.25);
    EXPECT_DOUBLE_EQ(both.CalcAxisScalar(Tuple({0.5, -0.25}), false), 0.5 * 0.25);
}

TEST(VariationRegionTest, UnusedAxesAreSkippedByTheExtrapolatingScalar) {
    TVariationAxes axes;
    AddAxis(axes, "ital", 0, 0, 1)->axisUsed = false;
    AddAxis(axes, "wght", 100, 400, 900);
    axes.RebuildIds();
    // The tuples have one item per used axis. The single item therefore belongs to wght, although
    // wght is the second axis in the list.
    const TVariationRegion region(Tuple({0}), Tuple({1}), Tuple({1}), &axes);
    EXPECT_DOUBLE_EQ(region.CalcAxisScalar(Tuple({1.1}), true), 1.1);
    // Zero axes: every region holds everywhere.
    TVariationAxes none;
    // With no axis to multiply in, the product stays at its starting value of 1.
    const TVariationRegion empty(TVarTuple(), TVarTuple(), TVarTuple(), &none);
    EXPECT_EQ(empty.CalcAxisScalar(TVarTuple(), true), 1);
    EXPECT_EQ(empty.CalcAxisScalar(TVarTuple(), false), 1);
}

TEST(VariationRegionTest, EqualityContainmentAndExtremes) {
    const TVariationRegion a(Tuple({0, -1}), Tuple({0.5, -1}), Tuple({1, 0}), nullptr);
    TVariationRegion b;
    b.Assign(a);
    // Equality has a tolerance just under one F2Dot14 step, 1/16384: a difference of 0.9 steps
    // still counts as equal, a whole step does not.
    b.PeakTuple().SetItems(0, 0.5 + 0.9 / 16384);
    EXPECT_TRUE(a.EqualsEx(b));
    b.PeakTuple().SetItems(0, 0.5 + 1.0 / 16384);
    EXPECT_FALSE(a.EqualsEx(b));

    const TVariationRegion inner(Tuple({0.2, -0.5}), Tuple({0.5, -0.5}), Tuple({0.8, 0}), nullptr);
    // The second argument names an axis to leave out of the comparison, and -1 leaves none out.
    EXPECT_TRUE(a.HoldsRegion(inner, -1));
    EXPECT_FALSE(inner.HoldsRegion(a, -1));
    EXPECT_FALSE(inner.HoldsRegion(a, 0));
    const TVariationRegion wide(Tuple({0.2, -1}), Tuple({0.5, -1}), Tuple({0.8, 0}), nullptr);
    // On axis 0 the range 0.2 to 0.8 does not hold 0 to 1, so this is true only because axis 0 is
    // left out.
    EXPECT_TRUE(wide.HoldsRegion(a, 0));
    // Regions with different axis counts never hold one another.
    EXPECT_FALSE(a.HoldsRegion(Region(0, 1, 1), -1));

    const TVarTuple* far = nullptr;
    const TVarTuple* close = nullptr;
    const TVariationRegion rising = Region(0, 0.5, 1);
    EXPECT_TRUE(rising.GetExtremeTuples(far, close));
    EXPECT_EQ(far, &rising.EndTuple());
    EXPECT_EQ(close, &rising.StartTuple());
    // Equal lengths: the start is the far one.
    EXPECT_TRUE(a.GetExtremeTuples(far, close));
    EXPECT_EQ(far, &a.StartTuple());
    EXPECT_EQ(close, &a.EndTuple());
}

TEST(VariationRegionTest, BoundsAndIntermediateRegions) {
    TVarTuple start = Tuple({0.5, -1, 0});
    TVarTuple end = Tuple({0.2, 0, 0});
    // Bounds are ordered axis by axis: only the first pair, 0.5 and 0.2, changes places.
    OrderRegionBounds(start, end);
    EXPECT_EQ(std::vector<double>(start.begin(), start.end()), (std::vector<double>{0.2, -1, 0}));
    EXPECT_EQ(std::vector<double>(end.begin(), end.end()), (std::vector<double>{0.5, 0, 0}));

    auto needs = [](double s, double p, double e) {
        return NeedsIntermediateRegion(Tuple({s}), Tuple({p}), Tuple({e}));
    };
    // A region whose bounds are just the default and the peak needs no explicit start and end. A
    // start of 0.00005 is less than one F2Dot14 step from 0, so it counts as 0.
    EXPECT_FALSE(needs(0, 0.7, 0.7));
    EXPECT_FALSE(needs(-0.7, -0.7, 0));
    EXPECT_TRUE(needs(0, 0.5, 1));
    EXPECT_TRUE(needs(0.2, 0.7, 0.7));
    EXPECT_FALSE(needs(0.00005, 0, 0));
    EXPECT_FALSE(NeedsIntermediateRegion(TVarTuple(), TVarTuple(), TVarTuple()));
}

TEST(VariationRegionListTest, BinaryFormAndLookups) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "ital", 0, 0, 1)->axisUsed = false;
    AddAxis(axes, "wdth", 50, 100, 200);
    axes.RebuildIds();
    TVariationRegionList list;
    list.Add(
        std::make_unique<TVariationRegion>(Tuple({0, -1}), Tuple({1, -1}), Tuple({1, 0}), &axes));
    list.Add(
        std::make_unique<TVariationRegion>(Tuple({0, 0}), Tuple({0.5, 0}), Tuple({1, 0}), &axes));
    const QByteArray bytes = Written([&](TStream& s) { list.SaveToStream(s, axes); });
    // The header holds two axes, as ital is unused, and two regions. Then each axis gives start,
    // peak and end in F2Dot14, so 0000 4000 4000 is (0, 1, 1) and c000 is -1.
    EXPECT_EQ(bytes, QByteArray::fromHex("00020002"
                                         "000040004000c000c0000000"
                                         "000020004000000000000000"));
    TVariationRegionList read;
    TBytesStream stream(bytes);
    read.LoadFromStream(stream, 2);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_TRUE(read[0]->EqualsEx(*list[0]));
    EXPECT_EQ(read.FindEqualRegion(*list[1]), 1);
    EXPECT_EQ(read.FindEqualRegion(Region(0, 1, 1)), -1);
    EXPECT_TRUE(read.ValidIndex(1));
    EXPECT_FALSE(read.ValidIndex(2));

    TBytesStream otherAxes(bytes);
    TVariationRegionList skipped;
    // The caller's axis count must match the stored one. Here 3 meets 2, and the list stays empty
    // without an error.
    skipped.LoadFromStream(otherAxes, 3);
    EXPECT_TRUE(skipped.IsEmpty());
    // This header claims 0x0100 = 256 regions, but no region data follows it.
    TBytesStream claimed(QByteArray::fromHex("00020100"));
    EXPECT_EQ(MessageOf([&] { skipped.LoadFromStream(claimed, 2); }),
              QStringLiteral("EReadError: Stream read error"));

    TVariationAxes none;
    EXPECT_EQ(Written([&](TStream& s) { TVariationRegionList().SaveToStream(s, none); }),
              QByteArray::fromHex("00000000"));
}
