/*
 * Checks the geometry toolbox on small shapes whose answers can be worked out by hand:
 * comparisons, distances, boxes, roots, extremes, nearest points and crossings. The tests share no
 * state beyond three small helpers and can run in any order. Crossings come back through an output
 * point, a returned record or a collector made fresh for the call, and a list of excluded points
 * can suppress them. Many inputs sit just on either side of a limit, so a changed tolerance fails
 * here first. Some rows also fix the order of results or the repetition of equal ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "outline/CoordinateList.h"
#include "outline/Intersecting.h"
#include "outline/IntersectingBeziers.h"
#include "outline/TrueTypePoint.h"

using namespace qm;

namespace {

using TI = TIntersecting;

TLineDouble Line(double x1, double y1, double x2, double y2) {
    return TLineDouble{TCoordinatePoint{x1, y1}, TCoordinatePoint{x2, y2}};
}

// The default tolerance suits results that are exact apart from rounding. Both checks are EXPECT,
// so a wrong X does not hide a wrong Y.
void ExpectPoint(const TCoordinatePoint& aActual, double x, double y, double aTolerance = 1e-9) {
    EXPECT_NEAR(aActual.X, x, aTolerance);
    EXPECT_NEAR(aActual.Y, y, aTolerance);
}

// With no points this gives an empty list, not a null pointer, so the tests cover both ways of
// excluding nothing.
TCoordinateList Excluding(std::initializer_list<TCoordinatePoint> aPoints) {
    TCoordinateList list;
    for (const TCoordinatePoint& p : aPoints)
        list.Add(p);
    return list;
}

}  // namespace

TEST(Intersecting, ToleranceComparisons) {
    EXPECT_TRUE(TI::SameValueEx(1, 1.001));
    EXPECT_FALSE(TI::SameValueEx(1, 1.0011));
    EXPECT_TRUE(TI::SamePointEx({0, 0}, {0.0009, -0.0009}));
    // The limit itself is outside here: a difference of exactly 0.001 no longer counts as the same
    // point.
    EXPECT_FALSE(TI::SamePointEx({0, 0}, {0.001, 0}));
    // The tolerance applies to X and Y separately and includes the limit. The straight distance
    // here is about 0.0141, more than 0.01, and the points still count as the same.
    EXPECT_TRUE(TI::SamePoint({0, 0}, {0.01, -0.01}, 0.01));
    EXPECT_FALSE(TI::SamePoint({0, 0}, {0.0101, 0}, 0.01));

    // Angles are compared across the turn at 180 degrees: -179.9995 and 180 are 0.0005 apart and
    // match, while -179.5 and 179.9 are 0.6 apart and do not.
    const struct {
        double a, b;
        bool same;
    } angles[] = {{-179.5, 179.9, false}, {-179.9995, 180.0, true}, {180.0, -179.9995, true},
                  {10, 10.001, true},     {10, 10.002, false},      {-178, 178, false}};
    for (const auto& c : angles)
        EXPECT_EQ(TI::SameAngle(c.a, c.b), c.same) << c.a << " " << c.b;

    // Halves round to the even neighbour: 2.5 and 2.4 both become 2, but 3.5 becomes 4 while 3.4
    // becomes 3.
    EXPECT_TRUE(TI::SameRoundedValue(2.5, 2.4));
    EXPECT_FALSE(TI::SameRoundedValue(3.5, 3.4));
    ExpectPoint(TI::RoundPoint({2.5, -0.5}), 2, 0);
}

TEST(Intersecting, ValueBetweenTreatsNearBoundsAsBounds) {
    // A value within a tiny distance of a bound is taken to be on it. So 1e-13 passes the
    // inclusive test and fails the exclusive one, although it is greater than 0, while 10 + 1e-9
    // is already outside.
    const struct {
        double value;
        bool inclusive, exclusive;
    } cases[] = {{0, true, false},  {1e-13, true, false},      {5, true, true},
                 {10, true, false}, {10 + 5e-12, true, false}, {10 + 1e-9, false, false},
                 {-1, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(TI::ValueBetween(c.value, 0, 10, true), c.inclusive) << c.value;
        EXPECT_EQ(TI::ValueBetween(c.value, 0, 10, false), c.exclusive) << c.value;
    }
}

TEST(Intersecting, DistanceToLinesAndSegments) {
    // A vertical line, and a degenerate one, are measured horizontally from the first point.
    EXPECT_DOUBLE_EQ(TI::DistancePointToLine({7, 100}, Line(2, 0, 2, 10)), 5);
    EXPECT_DOUBLE_EQ(TI::DistancePointToLine({7, 100}, Line(2, 3, 2, 3)), 5);
    EXPECT_DOUBLE_EQ(TI::DistancePointToLine({0, 5}, Line(-10, 0, 10, 0)), 5);
    // The foot on the diagonal is (0.5, 0.5), which is the square root of 0.5 away.
    EXPECT_NEAR(TI::DistancePointToLine({0, 1}, Line(0, 0, 1, 1)), std::sqrt(0.5), 1e-12);

    // The Ex form measures to the segment, not to the endless line: (13, 4) lies past the end (10,
    // 0), so the distance is that of a 3-4-5 triangle and not 4.
    EXPECT_DOUBLE_EQ(TI::DistancePointToLineEx({13, 4}, Line(0, 0, 10, 0)), 5);
    EXPECT_DOUBLE_EQ(TI::DistancePointToLineEx({-3, -4}, Line(0, 0, 10, 0)), 5);
    EXPECT_DOUBLE_EQ(TI::DistancePointToLineEx({5, 2}, Line(0, 0, 10, 0)), 2);
    // A segment without length is measured as a point.
    EXPECT_DOUBLE_EQ(TI::DistancePointToLineEx({3, 4}, Line(0, 0, 0, 0)), 5);

    ExpectPoint(TI::ClosestPointOnLine(Line(0, 0, 10, 10), {0, 10}), 5, 5);
    // In the forms that take an angle, 90 degrees gives the X of (4, 3) with the Y of (0, 0), and
    // 0 degrees gives the X difference 4 as the distance, not the Y difference 3.
    ExpectPoint(TI::ClosestPointOnLine({0, 0}, 90, {4, 3}), 4, 0);
    EXPECT_NEAR(TI::DistancePointToLine({0, 0}, 0, {4, 3}), 4, 1e-12);
}

TEST(Intersecting, NearestPointOnLineHonoursTheMargin) {
    const TLineDouble line = Line(0, 0, 10, 0);
    TNearestPointOnLineResult none;
    const TNearestPointOnLineResult inside = TI::FindNearestPointOnLine(line, {4, 2}, 3, none);
    EXPECT_TRUE(inside.Found);
    ExpectPoint(inside.PointOnCurve, 4, 0);
    EXPECT_DOUBLE_EQ(inside.Distance, 2);
    EXPECT_FALSE(TI::FindNearestPointOnLine(line, {4, 4}, 3, none).Found);
    // The point is on the line's extension, at no distance from it, but 4 past the end. The margin
    // of 3 therefore limits the position along the line as well as the distance from it.
    EXPECT_FALSE(TI::FindNearestPointOnLine(line, {14, 0}, 3, none).Found);
    // Without limits the foot lies on the infinite line.
    const TNearestPointOnLineResult beyond = TI::FindNearestPointOnLine(line, {14, 1}, -1, none);
    EXPECT_TRUE(beyond.Found);
    ExpectPoint(beyond.PointOnCurve, 14, 0);
}

TEST(Intersecting, FullLinesParallelAndOutside) {
    TCoordinatePoint cross;
    // Starts as true so that the check below proves the call wrote false.
    bool sameLine = true;
    EXPECT_FALSE(TI::IntersectingFullLines(Line(0, 0, 10, 0), Line(0, 5, 10, 5), cross, sameLine));
    EXPECT_FALSE(sameLine);
    // Even when the lines are parallel and the call returns false, the output point is written: it
    // holds the end of the second line. Callers must go by the return value.
    ExpectPoint(cross, 10, 5);
    // Two pieces of one line: the second line's start.
    EXPECT_TRUE(TI::IntersectingFullLines(Line(0, 0, 10, 0), Line(20, 0, 30, 0), cross, sameLine));
    EXPECT_TRUE(sameLine);
    ExpectPoint(cross, 20, 0);
    // The lines y = x and x + y = 10 meet at (5, 5), beyond the end of the first segment and
    // before the start of the second. The full-line form finds it; the segment form must not.
    EXPECT_TRUE(TI::IntersectingFullLines(Line(0, 0, 1, 1), Line(10, 0, 11, -1), cross));
    ExpectPoint(cross, 5, 5);
    EXPECT_FALSE(TI::IntersectingLines(Line(0, 0, 1, 1), Line(10, 0, 11, -1), nullptr, cross));
}

TEST(Intersecting, SegmentsSharingAnEnd) {
    TCoordinatePoint cross;
    const TLineDouble a = Line(0, 0, 10, 10);
    const TLineDouble b = Line(10, 10, 20, 0);
    EXPECT_TRUE(TI::IntersectingLines(a, b, nullptr, cross));
    ExpectPoint(cross, 10, 10);
    const TCoordinateList excluded = Excluding({{10, 10}});
    // The shared end is the single place where these segments meet, so excluding it leaves nothing
    // to report.
    EXPECT_FALSE(TI::IntersectingLines(a, b, &excluded, cross));
    // An excluded shared end does not hide a real crossing elsewhere.
    EXPECT_FALSE(TI::IntersectingLines(Line(0, 0, 10, 10), Line(10, 10, 0, 5), &excluded, cross));
    EXPECT_TRUE(TI::IntersectingLines(Line(0, 0, 10, 10), Line(0, 10, 10, 0), &excluded, cross));
    ExpectPoint(cross, 5, 5);
}

TEST(Intersecting, CollinearOverlaps) {
    // An overlap is reported by one of its ends. The spans 0 to 10 and 4 to 20 share 4 to 10, so
    // the answer is (4, 0), then (10, 0) once (4, 0) is excluded, and nothing when both are. The
    // rows with reversed segments show that drawing direction does not change this.
    const struct {
        TLineDouble a, b;
        std::initializer_list<TCoordinatePoint> excluded;
        bool found;
        TCoordinatePoint point;
    } cases[] = {
        {Line(0, 0, 10, 0), Line(4, 0, 20, 0), {}, true, {4, 0}},
        {Line(10, 0, 0, 0), Line(20, 0, 4, 0), {{4, 0}}, true, {10, 0}},
        {Line(0, 0, 10, 0), Line(4, 0, 20, 0), {{4, 0}, {10, 0}}, false, {}},
        // Along Y when the first segment is vertical.
        {Line(5, 0, 5, 10), Line(5, 12, 5, 3), {}, true, {5, 3}},
        // End to end: the shared end, or nothing when it is excluded.
        {Line(0, 0, 10, 0), Line(10, 0, 20, 0), {}, true, {10, 0}},
        {Line(0, 0, 10, 0), Line(10, 0, 20, 0), {{10, 0}}, false, {}},
        {Line(0, 0, 10, 0), Line(11, 0, 20, 0), {}, false, {}},
    };
    for (const auto& c : cases) {
        const TCoordinateList excluded = Excluding(c.excluded);
        TCoordinatePoint cross;
        // The message prints the start points of both segments, which identifies the row; the test
        // stops at the first wrong one.
        ASSERT_EQ(TI::IntersectingLines(c.a, c.b, &excluded, cross), c.found)
            << c.a[0].X << "," << c.a[0].Y << " " << c.b[0].X << "," << c.b[0].Y;
        if (c.found) ExpectPoint(cross, c.point.X, c.point.Y);
    }
}

TEST(Intersecting, BoxesAndOverlaps) {
    // The corners may come in any order: the smaller X becomes Left and the smaller Y becomes Top.
    const TDoubleRect box = TI::MakeBoundingBox({5, -1}, {-2, 3});
    EXPECT_EQ(box.Left, -2);
    EXPECT_EQ(box.Top, -1);
    EXPECT_EQ(box.Right, 5);
    EXPECT_EQ(box.Bottom, 3);
    // A corner of the box counts as inside.
    EXPECT_TRUE(TI::PointInRect(box, {5, 3}));
    // PointInRect does not sort the edges, so a rectangle with Left greater than Right contains
    // nothing. PointInRectMargin accepts the same rectangle, and its margin includes the limit: 5
    // + 0.5 = 5.5.
    EXPECT_FALSE(TI::PointInRect(MakeDoubleRect(5, 3, -2, -1), {0, 0}));
    EXPECT_TRUE(TI::PointInRectMargin(MakeDoubleRect(5, 3, -2, -1), {5.5, 0}, 0.5));
    // The point is far to the right of the box. Being within 0.1 of the level of the bottom edge,
    // 3, is enough.
    EXPECT_TRUE(TI::PointOnBoundingRect(box, {100, 3.05}, 0.1));
    // Boxes that touch in a single corner overlap; a gap of 0.01 separates them.
    EXPECT_TRUE(TI::OverlappingBoundingBoxesReal(box, MakeDoubleRect(5, 3, 8, 8)));
    EXPECT_FALSE(TI::OverlappingBoundingBoxesReal(box, MakeDoubleRect(5.01, 0, 8, 8)));

    const TBezierQuadratic q{{0, 0}, {5, 10}, {10, 0}};
    // The box is that of the control points, not of the curve: this arch rises no higher than 5,
    // yet a line at 10.000005 still overlaps. It is a coarse filter, so true does not promise a
    // crossing.
    EXPECT_TRUE(TI::OverlappingBoundingBoxAndLine(q, Line(-5, 10.000005, 20, 10.000005)));
    EXPECT_FALSE(TI::OverlappingBoundingBoxAndLine(q, Line(-5, 10.0001, 20, 10.0001)));
    const TBezierCubic c{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_TRUE(TI::OverlappingBoundingBoxBezierCubicAndLine(c, Line(-5, 10.0009, 20, 10.0009)));
    EXPECT_FALSE(TI::OverlappingBoundingBoxBezierCubicAndLine(c, Line(-5, 10.002, 20, 10.002)));
}

TEST(Intersecting, CurveExtremes) {
    // One parameter is listed for each axis that turns, X and Y alike. In the fourth row both turn
    // at 0.5, so 0.5 appears twice. The last row turns in Y near t = 0.26, but the movement is too
    // small to be reported.
    const struct {
        TBezierQuadratic curve;
        TExtremes expected;
    } quadratics[] = {
        {{{0, 0}, {5, 5}, {10, 10}}, {}},
        {{{0, 0}, {50, 100}, {100, 0}}, {0.5}},
        {{{0, 0}, {100, 50}, {0, 100}}, {0.5}},
        {{{0, 0}, {100, 100}, {0, 0}}, {0.5, 0.5}},
        {{{0, 0}, {0.00005, 0.00005}, {0.0001, -0.00009}}, {}},
    };
    for (const auto& c : quadratics) {
        TExtremes extremes;
        TI::CalcExtremesQuadratic(extremes, c.curve);
        EXPECT_EQ(extremes, c.expected);
    }
    // The list already holds a value, which shows that the call adds to it and leaves it sorted:
    // 0.5 goes in front of 0.9. X stands still at t = 0 and t = 1, and these ends are not
    // reported.
    TExtremes cubic{0.9};
    TI::CalcExtremesCubic(cubic, {0, 0}, {0, 100}, {100, 100}, {100, 0});
    ASSERT_EQ(cubic.size(), 2u);
    EXPECT_DOUBLE_EQ(cubic[0], 0.5);
    EXPECT_DOUBLE_EQ(cubic[1], 0.9);
    // Y does turn inside this curve, near t = 0.58, but at this size the turn is ignored.
    TExtremes tiny;
    TI::CalcExtremesCubic(tiny, {0, 0}, {0.01, 0.005}, {-0.01, 0.01}, {0.001, 0});
    EXPECT_TRUE(tiny.empty());
}

TEST(Intersecting, SolveQuadraticTable) {
    // The larger root comes first in these rows and a double root is listed twice. A leading
    // coefficient of 1e-13 counts as zero, which leaves 2x - 4 = 0 with the single root 2.
    const struct {
        double a, b, c;
        TSolutions expected;
    } cases[] = {{0, 0, 5, {}}, {0, 2, -4, {2}},    {1, -3, 2, {2, 1}},
                 {1, 0, 1, {}}, {1, -2, 1, {1, 1}}, {1e-13, 2, -4, {2}}};
    for (const auto& c : cases) {
        TSolutions roots;
        // The return value tells whether there is a real root. A constant equation and a negative
        // discriminant both give false and an empty list.
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, roots), !c.expected.empty());
        EXPECT_EQ(roots, c.expected) << c.a << " " << c.b << " " << c.c;
    }
    // No cancellation: the small root of x^2 - 1e8 x + 1 is 1e-8 to full precision.
    TSolutions roots;
    SolveQuadratic(1, -1e8, 1, roots);
    ASSERT_EQ(roots.size(), 2u);
    // The roots multiply to 1 and the large one is about 1e8, so the small one is about 1e-8.
    // Subtracting two numbers near 1e8 to get it would lose most of its digits.
    EXPECT_NEAR(roots[1], 1e-8, 1e-22);
}

TEST(Intersecting, SolveCubicKeepsRootsAtTheArccosBorder) {
    // (t - 125)^2 (t + 249.5): rounding puts the arccos argument a hair below -1.
    TSolutions roots;
    // std::acos returns NaN for an argument below -1, so an argument that is only rounded past the
    // border must still lead to real roots.
    TI::SolveCubic(1, -0.5, -46750, 3898437.5, roots);
    ASSERT_EQ(roots.size(), 3u);
    std::sort(roots.begin(), roots.end());
    EXPECT_NEAR(roots[0], -249.5, 1e-6);
    // The double root gets a wider tolerance than the single one, because a small rounding error
    // in the coefficients moves a double root by roughly its square root.
    EXPECT_NEAR(roots[1], 125, 1e-3);
    EXPECT_NEAR(roots[2], 125, 1e-3);
}

TEST(Intersecting, SolveCubicLowerDegrees) {
    // Leading zeros lower the degree, down to a constant without roots. The order of two roots
    // depends on the sign of the quadratic term: 1, -3, 2 gives {1, 2} and its negation gives {2,
    // 1}. The triple root of t^3 is listed twice, not three times.
    const struct {
        double a3, a2, a1, a0;
        TSolutions expected;
    } cases[] = {
        {0, 0, 2, -1, {0.5}},
        {0, 0, 0, 1, {}},
        {0, 1, -3, 2, {1, 2}},
        // A negative quadratic term is still a quadratic.
        {0, -1, 3, -2, {2, 1}},
        {0, 1, 0, 1, {}},
        {1, 0, 0, 0, {0, 0}},
        {1, -6, 11, -6, {}},
    };
    for (const auto& c : cases) {
        TSolutions roots;
        TI::SolveCubic(c.a3, c.a2, c.a1, c.a0, roots);
        // Picks out (t - 1)(t - 2)(t - 3). Its roots are sorted before the comparison because
        // their order is not part of the contract, and the empty list in its row is not used.
        if (c.a3 == 1 && c.a0 == -6) {
            std::sort(roots.begin(), roots.end());
            ASSERT_EQ(roots.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(roots[size_t(i)], i + 1, 1e-12);
            continue;
        }
        ASSERT_EQ(roots.size(), c.expected.size()) << c.a3 << " " << c.a2 << " " << c.a1;
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], c.expected[i], 1e-12);
    }
}

TEST(Intersecting, FlatnessNeedsASmallSpan) {
    const TBezierQuadratic straight{{0, 0}, {5, 0}, {10, 0}};
    // Being straight is not enough: a curve ten units long fails at 0.011 and passes at the
    // smaller value 0.01. A larger tolerance here goes with a shorter permitted span, so raising
    // it does not make more curves flat.
    EXPECT_FALSE(TI::Flat(straight, 0.011));
    EXPECT_TRUE(TI::Flat(straight, 0.01));
    // A control point 0.0002 off the chord is enough to fail at this length, although the number
    // passed is 0.001.
    EXPECT_FALSE(TI::Flat({{0, 0}, {5, 0.0002}, {10, 0}}, 0.001));
    const TBezierCubic line{{0, 0}, {3, 0}, {6, 0}, {9, 0}};
    EXPECT_FALSE(TI::FlatCubic(line, 0.02));
    EXPECT_FALSE(TI::FlatCubic(line, 0.001));
    EXPECT_TRUE(TI::FlatCubic(line, 0.0001));
    // These control points form a square, nothing like a line, but the whole curve is just 0.003
    // wide and counts as flat.
    EXPECT_TRUE(TI::FlatCubic({{0, 0}, {0.003, 0}, {0.003, 0.003}, {0, 0.003}}, 0.01));
}

TEST(Intersecting, SubdivisionHalves) {
    TBezierQuadratic left, right;
    TBezierQuadratic q{{0, 0}, {50, 100}, {100, 0}};
    // The midpoints of the two control legs are (25, 50) and (75, 50), and halfway between them
    // lies the split point (50, 50), which both halves share.
    TI::SubDivideBezier(q, left, right);
    ExpectPoint(left.PointB, 25, 50);
    ExpectPoint(left.PointC, 50, 50);
    ExpectPoint(right.PointA, 50, 50);
    ExpectPoint(right.PointB, 75, 50);
    // The output may be the input.
    TI::SubDivideBezier(q, q, right);
    ExpectPoint(q.PointA, 0, 0);
    ExpectPoint(right.PointC, 100, 0);
    // Length is that of the control legs, 5 + 4 = 9, and not the arc length.
    EXPECT_DOUBLE_EQ(TBezierQuadratic({{0, 0}, {3, 4}, {3, 0}}).Length(), 9);
}

TEST(Intersecting, InflectionAndRedundantPoints) {
    // The humps lie on opposite sides of the middle point here, and on the same side in the next
    // line.
    EXPECT_TRUE(TI::IsInflection({0, 0}, {10, 10}, {20, 0}, {30, -10}, {40, 0}));
    EXPECT_FALSE(TI::IsInflection({0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}));

    const TTrueTypePoint p1({0, 0}, true), p2({10, 12}, false), p3({20, 10}, true),
        p4({30, 8}, false), p5({40, 0}, true);
    // The middle point (20, 10) is exactly halfway between the off-curve points (10, 12) and (30,
    // 8). TrueType implies an on-curve point there, so the stored one can go without changing the
    // outline.
    EXPECT_TRUE(TI::IsRedundantOnBetweenOffs(p1, p2, p3, p4, p5));
    // Off the line between its neighbours.
    const TTrueTypePoint bent({20, 12}, true);
    EXPECT_FALSE(TI::IsRedundantOnBetweenOffs(p1, p2, bent, p4, p5));
    // At the box side of its neighbourhood (an extreme).
    const TTrueTypePoint high2({10, 20}, false), high3({20, 20}, true), high4({30, 20}, false);
    EXPECT_FALSE(TI::IsRedundantOnBetweenOffs(p1, high2, high3, high4, p5));
    // The second and third points are the same on-curve point, so there is no off-curve neighbour
    // in front to imply it.
    EXPECT_FALSE(TI::IsRedundantOnBetweenOffs(p1, p3, p3, p4, p5));
}

TEST(Intersecting, TouchingCrossAreas) {
    // Corner 1 opens to the upper right; corner 2 to the lower left: they touch.
    const TCrossArea upperRight{{10, 0}, {0, 0}, {0, 10}};
    const TCrossArea lowerLeft{{-10, 0}, {0, 0}, {0, -10}};
    EXPECT_TRUE(TI::TouchingCrossAreas(upperRight, lowerLeft));
    // One arm of this area runs to (10, 10), into the quadrant that the first area covers, so the
    // two cross instead of touching.
    const TCrossArea diagonal{{10, 10}, {0, 0}, {-10, -10}};
    EXPECT_FALSE(TI::TouchingCrossAreas(upperRight, diagonal));
    // Both areas have an arm from the corner to (10, 0), and a shared arm does not count as
    // touching.
    const TCrossArea sharingArm{{10, 0}, {0, 0}, {-5, -10}};
    EXPECT_FALSE(TI::TouchingCrossAreas(upperRight, sharingArm));
}

TEST(Intersecting, DegenerateControls) {
    // The control point is 0.0005 from the start, near enough to count as lying on it.
    EXPECT_TRUE(TI::QuadraticControlOnEnd({{0, 0}, {0.0005, 0}, {10, 0}}));
    EXPECT_FALSE(TI::QuadraticControlOnEnd({{0, 0}, {5, 5}, {10, 0}}));
    // Each control point may lie on either end, even on the far one as here. In the next line one
    // control point is free, which is enough to fail.
    EXPECT_TRUE(TI::CubicControlsOnEnds({{0, 0}, {10, 0}, {0, 0}, {10, 0}}));
    EXPECT_FALSE(TI::CubicControlsOnEnds({{0, 0}, {0, 0}, {5, 5}, {10, 0}}));
}

TEST(Intersecting, NearestPointOnQuadratic) {
    const TBezierQuadratic arch{{0, 0}, {50, 100}, {100, 0}};
    TNearestPointOnBezierQuadraticResult start;
    // Found is set in advance to show that it is carried through. The nearest curve point, (50,
    // 50), is 30 away and beyond the margin of 3, so 9999 is not a measured distance.
    start.Found = true;
    const TNearestPointOnBezierQuadraticResult far =
        TI::FindNearestPointOnBezierMargin(arch, {50, 80}, 0, 1, 3, start);
    EXPECT_TRUE(far.Found);
    EXPECT_EQ(far.Distance, 9999);
    // Cleared so that a true result below must come from the search itself.
    start.Found = false;
    const TNearestPointOnBezierQuadraticResult top =
        TI::FindNearestPointOnBezier(arch, {50, 52}, 0, 1, start);
    ASSERT_TRUE(top.Found);
    ExpectPoint(top.PointOnCurve, 50, 50);
    EXPECT_NEAR(top.TPossible, 0.5, 1e-12);
    EXPECT_NEAR(top.Distance, 2, 1e-12);
    // A straight quadratic answers with the foot on its chord.
    const TNearestPointOnBezierQuadraticResult flat =
        TI::FindNearestPointOnBezierMargin({{0, 0}, {30, 0.2}, {100, 0}}, {20, 1}, 0, 1, 3, {});
    ASSERT_TRUE(flat.Found);
    EXPECT_LE(flat.Distance, 1.0);
}

TEST(Intersecting, NearestPointOnCubic) {
    const TBezierCubic arch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // The arch peaks at 75 for t = 0.5, which puts (50, 77) at distance 2.
    const TNearestPointOnBezierCubicResult top =
        TI::FindNearestPointOnBezierCubic(arch, {50, 77}, 0, 1, {});
    ASSERT_TRUE(top.Found);
    EXPECT_NEAR(top.T, 0.5, 1e-4);
    EXPECT_NEAR(top.Distance, 2, 1e-6);
    // Outside the control box grown by the margin: the given record comes back.
    TNearestPointOnBezierCubicResult given;
    // A recognisable value, to prove that the record comes back untouched.
    given.Distance = 42;
    EXPECT_EQ(TI::FindNearestPointOnBezierCubic(arch, {50, 110}, 0, 1, given).Distance, 42);
    // The same point, 10 above the control box, is found once the margin of -1 lifts the limit.
    EXPECT_TRUE(TI::FindNearestPointOnBezierCubicMargin(arch, {50, 110}, 0, 1, -1, {}).Found);
    // A better earlier answer stays.
    given = {true, {0, 0}, 0, 0.5};
    EXPECT_EQ(TI::FindNearestPointOnBezierCubic(arch, {50, 77}, 0, 1, given).Distance, 0.5);
    // An empty range gives one sample and ends.
    EXPECT_TRUE(TI::FindNearestPointOnBezierCubicMargin(arch, {0, 1}, 0, 0, 3, {}).Found);
}

TEST(Intersecting, CircleCrossings) {
    // A straight cubic through a circle of radius 10 around (50, 0).
    const TBezierCubic line{{0, 0}, {100.0 / 3, 0}, {200.0 / 3, 0}, {100, 0}};
    const TIntersectingData data = TI::IntersectingBezierCubicWithCircle(line, {50, 0}, 10);
    ASSERT_EQ(data.NumberOfMatches, 2);
    EXPECT_NEAR(data.Match[0].Point.X, 40, 0.01);
    EXPECT_NEAR(data.Match[1].Point.X, 60, 0.01);
    // The matches are ordered by their parameter along the curve.
    EXPECT_LT(data.Match[0].T, data.Match[1].T);
    EXPECT_LT(data.Match[0].Deviation, 0.01);
    // Crossings exactly at t = 0.25 and 0.75, ends shared by two pieces, are reported once each.
    const TBezierQuadratic q{{0, 0}, {50, 0}, {100, 0}};
    const TIntersectingData once = TI::IntersectingBezierWithCircle(q, {50, 0}, 25);
    ASSERT_EQ(once.NumberOfMatches, 2);
    EXPECT_DOUBLE_EQ(once.Match[0].T, 0.25);
    EXPECT_DOUBLE_EQ(once.Match[0].Deviation, 0);
    EXPECT_DOUBLE_EQ(once.Match[1].T, 0.75);
    EXPECT_EQ(TI::IntersectingBezierWithCircle(q, {50, 500}, 10).NumberOfMatches, 0);
}

TEST(Intersecting, StraightCurveAgainstLineReportsOnlyEnds) {
    const TBezierQuadratic straight{{0, 0}, {5, 0}, {10, 0}};
    TIntersectingLineBezier same;
    // The line covers the curve in the opposite direction, and coinciding shapes give no match.
    TI::IntersectingBezierWithDoubleLine(straight, Line(10, 0, 0, 0), nullptr, nullptr, same);
    EXPECT_FALSE(same.FoundIt());
    TIntersectingLineBezier touching;
    TI::IntersectingBezierWithDoubleLine(straight, Line(10, -5, 10, 5), nullptr, nullptr, touching);
    ASSERT_EQ(touching.Match.size(), 1u);
    // The line passes through the curve's last point, and the parameter is exactly 1, not a value
    // near it.
    EXPECT_EQ(touching.Match[0].CrossT, 1);
    TIntersectingLineBezier crossing;
    // This line cuts the curve at t = 0.4, between its ends. For a straight quadratic that is not
    // reported.
    TI::IntersectingBezierWithDoubleLine(straight, Line(4, -5, 4, 5), nullptr, nullptr, crossing);
    EXPECT_FALSE(crossing.FoundIt());
}

TEST(Intersecting, CubicCrossingALineThreeTimes) {
    // Three crossings, two of them close to the borders of sub-pieces.
    const TBezierCubic wave{{0, -10}, {40, 130}, {60, -130}, {100, 10}};
    TIntersectingLineBezier matches;
    TI::IntersectingBezierCubicWithDoubleLine(wave, Line(-10, 0, 110, 0), nullptr, nullptr,
                                              matches);
    ASSERT_EQ(matches.Match.size(), 3u);
    EXPECT_NEAR(matches.Match[1].CrossPoint.X, 50, 0.01);
    EXPECT_LT(matches.Match[0].CrossT, matches.Match[1].CrossT);
    EXPECT_LT(matches.Match[1].CrossT, matches.Match[2].CrossT);
    // Excluding a crossing by its reported point removes that one and leaves the two on either
    // side.
    const TCoordinateList excluded = Excluding({matches.Match[1].CrossPoint});
    TIntersectingLineBezier without;
    TI::IntersectingBezierCubicWithDoubleLine(wave, Line(-10, 0, 110, 0), &excluded, nullptr,
                                              without);
    EXPECT_EQ(without.Match.size(), 2u);
}

TEST(Intersecting, CurvePairsThatCoincide) {
    const TBezierQuadratic q{{0, 0}, {50, 100}, {100, 0}};
    TBezierQuadratic reversed = q;
    reversed.Swap();
    TIntersectingBeziers none;
    // Traced in opposite directions, coinciding curves give no match at all.
    TI::IntersectingBeziers(q, reversed, nullptr, nullptr, none);
    EXPECT_FALSE(none.FoundIt());
    TIntersectingBeziers same;
    // In the same direction, coinciding curves give one match, at their common end. A caller
    // cannot take an empty result as the sign of identical curves.
    TI::IntersectingBeziers(q, q, nullptr, nullptr, same);
    ASSERT_EQ(same.Match.size(), 1u);
    EXPECT_EQ(same.Match[0].CrossT1, 1);
    EXPECT_EQ(same.Match[0].CrossT2, 1);
    ExpectPoint(same.Match[0].CrossPoint, 100, 0);

    const TBezierCubic c{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    TBezierCubic cr = c;
    cr.Swap();
    TIntersectingBeziers cubicNone;
    // Cubics follow the same rule for a reversed copy.
    TI::IntersectingBeziersCubic(c, cr, nullptr, nullptr, cubicNone);
    EXPECT_FALSE(cubicNone.FoundIt());
    // Two straight curves with the same ends in either order report nothing.
    TIntersectingBeziers straight;
    TI::IntersectingBeziers({{0, 0}, {5, 0}, {10, 0}}, {{10, 0}, {2, 0}, {0, 0}}, nullptr, nullptr,
                            straight);
    EXPECT_FALSE(straight.FoundIt());
}

TEST(Intersecting, CurvesMeetingAtAnEnd) {
    const TBezierQuadratic a{{0, 0}, {50, 100}, {100, 0}};
    const TBezierQuadratic b{{100, 0}, {150, 100}, {200, 0}};
    TIntersectingBeziers matches;
    TI::IntersectingBeziers(a, b, nullptr, nullptr, matches);
    ASSERT_EQ(matches.Match.size(), 1u);
    // The shared point is the end of the first curve and the start of the second, so the
    // parameters are exactly 1 and 0.
    EXPECT_EQ(matches.Match[0].CrossT1, 1);
    EXPECT_EQ(matches.Match[0].CrossT2, 0);
    const TCoordinateList excluded = Excluding({{100, 0}});
    TIntersectingBeziers without;
    TI::IntersectingBeziers(a, b, &excluded, nullptr, without);
    EXPECT_FALSE(without.FoundIt());
}

TEST(Intersecting, NonFiniteInputFindsNothing) {
    const double nan = std::nan("");
    TIntersectingBeziers curves;
    // One NaN coordinate in one control point is enough: the call must still return, and without a
    // match. Comparisons with NaN are false, so a limit test written the other way round could let
    // such a curve through.
    TI::IntersectingBeziersCubic({{0, 0}, {nan, 1}, {2, 2}, {3, 0}},
                                 {{0, 3}, {1, -1}, {2, 5}, {3, -3}}, nullptr, nullptr, curves);
    EXPECT_FALSE(curves.FoundIt());
    TIntersectingLineBezier line;
    TI::IntersectingBezierWithDoubleLine({{0, 0}, {1, 1}, {2, 0}}, Line(0, nan, 2, 0), nullptr,
                                         nullptr, line);
    EXPECT_FALSE(line.FoundIt());
}

// The guideline through a point at an angle, cut to the rectangle: from where
// it enters to where it leaves, or nothing when it misses.
TEST(Intersecting, DiagonalGuidelineSegments) {
    const TDoubleRect rect = MakeDoubleRect(0, 0, 10, 10);
    // The segment follows the direction of the angle and not increasing X: at 135 degrees through
    // (5, 0) it runs from (5, 0) to (0, 5). The line through (-1, 11) at 45 degrees is already at
    // Y = 12 where X is 0, so it misses.
    const struct {
        double X, Y, Angle;
        bool Found;
        double X1, Y1, X2, Y2;
    } cases[] = {
        {5, 5, 45, true, 0, 0, 10, 10}, {5, 5, 0, true, 0, 5, 10, 5},
        {2, 3, 90, true, 2, 0, 2, 10},  {0, 10, -45, true, 0, 10, 10, 0},
        {20, 12, 0, false, 0, 0, 0, 0}, {-1, 11, 45, false, 0, 0, 0, 0},
        {5, 0, 135, true, 5, 0, 0, 5},
    };
    for (const auto& k : cases) {
        TLineDouble segment{};
        ASSERT_EQ(TI::GetDiagonalGuidelineSegment({k.X, k.Y}, k.Angle, rect, segment), k.Found)
            << k.X << "," << k.Y << " at " << k.Angle;
        // The zeros in the rows without a segment are fillers and are not compared.
        if (!k.Found) continue;
        EXPECT_NEAR(segment[0].X, k.X1, 1e-9);
        EXPECT_NEAR(segment[0].Y, k.Y1, 1e-9);
        EXPECT_NEAR(segment[1].X, k.X2, 1e-9);
        EXPECT_NEAR(segment[1].Y, k.Y2, 1e-9);
    }
}

TEST(Intersecting, SegmentInRectAndLocalTops) {
    TLineDouble segment{};
    // The given line is one unit long, yet the result spans the full width of 10: its two points
    // merely define an endless line.
    ASSERT_TRUE(TI::SegmentInRect(Line(0, 5, 1, 5), MakeDoubleRect(0, 0, 10, 10), segment));
    ExpectPoint(segment[0], 0, 5);
    ExpectPoint(segment[1], 10, 5);
    // The path rises to (5, 5) and falls after it, which makes a top. In the next line it goes on
    // rising, so there is none.
    EXPECT_TRUE(TI::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 0), {5, 5}));
    EXPECT_FALSE(TI::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 10), {5, 5}));
    // X and Y are clamped separately: -3 becomes 0 and 20 becomes 10.
    ExpectPoint(TI::ForcePointInBoundingBox({-3, 20}, MakeDoubleRect(0, 0, 10, 10)), 0, 10);
    EXPECT_DOUBLE_EQ(TI::MaxHorVerDistanceBetweenPoints({0, 0}, {3, -7}), 7);
    EXPECT_DOUBLE_EQ(TI::DistanceBetweenPoints(TPoint{0, 0}, TPoint{3, 4}), 5);
    // The step from the first point to the second, (2, 1), is added once more to the second.
    ExpectPoint(TI::PointExtended({1, 1}, {3, 2}), 5, 3);
    ExpectPoint(TI::PointBetweenEx({0, 0}, {10, 20}, 0.25), 2.5, 5);
}
