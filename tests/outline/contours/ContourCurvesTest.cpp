/*
 * Converts contours between cubic and quadratic curves, splits them at extremes and inflections,
 * and checks the free curve functions that deal with such pieces. The contour tests add a start
 * point and then AddCubic, or use Fill, call one operation and compare the resulting points; the
 * math tests compare against values worked out by hand or sampled from the original curve.
 * Conversion for several masters works in two passes over a shared list of piece counts: the Init
 * calls for the masters come first, then the Apply calls. Where a list or array is indexed
 * afterwards, ASSERT is often used so that a wrong size ends the test before the access.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fontdata/NumericLists.h"
#include "outline/CoordinateList.h"
#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"

using namespace qm;
using namespace qm::test;

namespace {

// A quarter circle of radius 100 as one cubic.
const TBezierCubic kQuarter{{100, 0}, {100, 55.228475}, {55.228475, 100}, {0, 100}};

}  // namespace

// The cubic form runs in the opposite direction to the quadratic one, so the expected points come
// in reverse. Raising a quadratic puts the cubic controls two thirds of the way from the end
// points to the old control: (0,0), (0,90), (90,90) gives (0,60) and (30,90).
TEST(ContourCurves, ConversionBothWaysKeepsEachKindsDirection) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {0, 90, false}, {90, 90, true}, {90, 0, false}});
    contour.SetBezierCurve(bcCubicCFF, 1);
    EXPECT_EQ(contour.BezierCurve(), bcCubicCFF);
    ExpectPoints(contour, {{60, 0, false},
                           {90, 30, false},
                           {90, 90, true},
                           {30, 90, false},
                           {0, 60, false},
                           {0, 0, true}});
    contour.SetBezierCurve(bcQuadraticTTF, 1);
    // Coming back restores the four original points and their direction, but not the starting
    // point: the list now begins at (90,0) instead of (0,0).
    ExpectPoints(contour, {{90, 0, false}, {0, 0, true}, {0, 90, false}, {90, 90, true}});
    // The same kind again changes nothing.
    contour.SetBezierCurve(bcQuadraticTTF, 1);
    EXPECT_EQ(contour.Count(), 4);

    TContour open(bcQuadraticTTF);
    // Three points become four, one cubic in place of one quadratic, with no extra segment to
    // close the shape.
    Fill(open, {{0, 0, true}, {50, 50, false}, {100, 0, true}}, false);
    open.SetBezierCurve(bcCubicCFF, 1);
    EXPECT_FALSE(open.Closed());
    EXPECT_EQ(open.Count(), 4);

    TContour empty(bcCubicCFF);
    // A contour without points must still take on the new kind, since points added later are read
    // by it.
    empty.SetBezierCurve(bcQuadraticTTF, 1);
    EXPECT_EQ(empty.BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(ContourCurves, StraightCubicBecomesOneQuadratic) {
    // Both end tangents lie on the same line, so they have no single crossing point. The fit must
    // still succeed, with the control at (45,0), halfway between the ends.
    const TBezierCubic straight{{0, 0}, {30, 0}, {60, 0}, {90, 0}};
    TCoordinatePoint crossing;
    EXPECT_FALSE(CubicTangentCrossing(straight, crossing));
    const TFitQuadraticResult fit = FitQuadraticToCubic(straight, 1);
    EXPECT_TRUE(fit.Found);
    ExpectPoint(fit.Control, 45, 0);

    TContour contour(bcCubicCFF);
    // AddCubic appends only the two controls and the end point, so the start point has to be added
    // first.
    contour.AddNewCoordinatePoint(straight.PointA, true);
    contour.AddCubic(straight);
    contour.SetBezierCurve(bcQuadraticTTF, 1);
    ExpectPoints(contour, {{90, 0, true}, {45, 0, false}, {0, 0, true}});
}

TEST(ContourCurves, FitIsJudgedAgainstTheTolerance) {
    // One quadratic through the tangent crossing strays about 6 units from a
    // quarter circle of radius 100; the one through the averaged start and end
    // controls about 2.7.
    const TFitQuadraticResult loose = FitQuadraticToCubic(kQuarter, 10);
    EXPECT_TRUE(loose.Found);
    ExpectPoint(loose.Control, 100, 100, 1e-3);
    EXPECT_NEAR(loose.Deviation, 6.06, 0.01);
    // A tolerance of 5 rejects the crossing at 6.06, so the averaged control is tried. The start
    // control is (100, 82.84) and the end control (82.84, 100), averaging to (91.42, 91.42), which
    // deviates by about 2.65. With a tolerance of 2 neither passes.
    const TFitQuadraticResult middle = FitQuadraticToCubic(kQuarter, 5);
    EXPECT_TRUE(middle.Found);
    EXPECT_NEAR(middle.Deviation, 2.65, 0.01);
    EXPECT_FALSE(FitQuadraticToCubic(kQuarter, 2).Found);
    // A tolerance of zero still lets an exact fit through.
    const TBezierCubic elevated = QuadraticToCubic({{0, 0}, {50, 100}, {100, 0}});
    EXPECT_TRUE(FitQuadraticToCubic(elevated, 0).Found);

    EXPECT_EQ(QuadraticPieceCount(kQuarter, 5), 1);
    EXPECT_EQ(QuadraticPieceCount(kQuarter, 1), 2);
    const TBezierCubic loop{{0, 0}, {3000, 3000}, {-3000, 3000}, {0, 0}};
    EXPECT_EQ(QuadraticPieceCount(loop, 1e-6), 21);

    // More pieces for a tighter tolerance, the cubic staying close to them.
    qsizetype previousCount = 0;
    // The tolerances run from loose to tight, so the piece count may stay equal or grow from one
    // pass to the next but not fall.
    for (const double tolerance : {2.0, 0.5, 0.1, 0.01}) {
        TContour contour(bcCubicCFF);
        contour.AddNewCoordinatePoint(kQuarter.PointA, true);
        contour.AddCubic(kQuarter);
        contour.SetBezierCurve(bcQuadraticTTF, tolerance);
        std::vector<TBezierQuadratic> pieces;
        // The filter skips the straight segment that closes the contour, so only pieces made from
        // the cubic are measured.
        contour.IterateSegments([&](const TContourSegment& s) {
            if (s.SegmentType == stQuadratic) pieces.push_back(s.ToBezierRecQuadratic());
        });
        EXPECT_GE(qsizetype(pieces.size()), previousCount);
        previousCount = qsizetype(pieces.size());
        double worst = 0;
        // Takes 501 points on the cubic, finds the distance from each to the nearest piece and
        // keeps the largest. Comparing by nearest point rather than by equal parameter matters,
        // because the pieces do not share the cubic's parameter.
        for (int k = 0; k <= 500; ++k) {
            double nearest = 1e300;
            for (const TBezierQuadratic& piece : pieces)
                nearest =
                    std::min(nearest, TIntersecting::FindNearestPointOnBezierMargin(
                                          piece, CubicPoint(kQuarter, k / 500.0), 0, 1, 1e9, {})
                                          .Distance);
            worst = std::max(worst, nearest);
        }
        EXPECT_LE(worst, tolerance) << tolerance;
    }
}

TEST(ContourCurves, DegenerateCubicsEndTheirConversion) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN makes comparisons with the tolerance false, and the square of 1e300 overflows to
    // infinity. A loop that waits for a good fit would not end on such values, so a cap on the
    // pieces has to stop it.
    const TBezierCubic broken[] = {
        {{0, 0}, {nan, 10}, {20, 10}, {30, 0}},
        {{0, 0}, {1e300, -1e300}, {-1e300, 1e300}, {30, 0}},
        {{0, 0}, {1e15, 3}, {-1e15, 7}, {1e-9, 0}},
    };
    for (const TBezierCubic& cubic : broken) {
        TContour contour(bcCubicCFF);
        contour.AddNewCoordinatePoint(cubic.PointA, true);
        contour.AddCubic(cubic);
        contour.SetBezierCurve(bcQuadraticTTF, 1);
        // Nothing is said about the shape of the result, only that the conversion returns,
        // switches the kind and stays within a bounded number of points.
        EXPECT_EQ(contour.BezierCurve(), bcQuadraticTTF);
        // At most 64 pieces per fitted part, and at most 2 inflection parts per level.
        EXPECT_LE(contour.Count(), 2 * 64 * 4 + 2);
    }
}

TEST(ContourCurves, CompatibleConversionGivesEveryMasterTheSameStructure) {
    TContour light(bcCubicCFF);
    light.AddNewCoordinatePoint({100, 0}, true);
    light.AddCubic({{100, 0}, {100, 55.2}, {55.2, 100}, {0, 100}});
    TContour bold(bcCubicCFF);
    bold.AddNewCoordinatePoint({140, 0}, true);
    bold.AddCubic({{140, 0}, {140, 200}, {-50, 140}, {0, 140}});
    // One master is open and the other is not. The list must still line up for both, and neither
    // pass may close the open one.
    bold.SetClosed(false);

    TIntegerList pieces;
    light.CompatConvertToQuadraticInit(pieces, 0.05);
    // The next Init call changes the list in place, so the counts from the first master are copied
    // here for the comparison below.
    const TIntegerList lightOnly = [&] {
        TIntegerList copy;
        copy.Assign(pieces);
        return copy;
    }();
    // The second master may raise a count set by the first but not lower it, so that the final
    // count is enough for both. The second entry belongs to the straight stretch back to the start
    // and stays at 1.
    bold.CompatConvertToQuadraticInit(pieces, 0.05);
    ASSERT_EQ(pieces.Count(), 2);
    EXPECT_EQ(pieces[1], 1);
    EXPECT_GE(pieces[0], lightOnly[0]);
    EXPECT_FALSE(bold.Closed());

    // Apply uses the counts as they stand, so it may run only after both masters have been through
    // Init; otherwise the first could be cut into fewer pieces than the second.
    light.CompatConvertToQuadraticApply(pieces, 0.05);
    bold.CompatConvertToQuadraticApply(pieces, 0.05);
    EXPECT_TRUE(light.CompatibleNodes(bold));
    // A quadratic piece adds a control and an end knot, and the start point comes on top: 3 pieces
    // would give 7 points.
    EXPECT_EQ(light.Count(), 2 * pieces[0] + 1);
    EXPECT_FALSE(bold.Closed());

    // Applying to a quadratic contour leaves it alone.
    TContour quadratic(bcQuadraticTTF);
    // The first master is quadratic by now, and so is its copy, which gives Apply nothing to
    // convert.
    quadratic.Assign(light);
    quadratic.CompatConvertToQuadraticApply(pieces, 0.05);
    EXPECT_TRUE(quadratic.Equals(light));

    // A list that is too short raises before anything changes.
    TContour cubic(bcCubicCFF);
    cubic.AddNewCoordinatePoint({100, 0}, true);
    cubic.AddCubic(kQuarter);
    cubic.SetClosed(false);
    TIntegerList shortList;
    // One entry is too few even for this open contour with a single cubic: the stretch back to the
    // start needs an entry of its own.
    shortList.Add(3);
    EXPECT_THROW(cubic.CompatConvertToQuadraticApply(shortList, 1), EArgumentOutOfRangeException);
    EXPECT_EQ(cubic.BezierCurve(), bcCubicCFF);
    EXPECT_EQ(cubic.Count(), 4);
    EXPECT_FALSE(cubic.Closed());
}

TEST(ContourCurves, ExtremePoints) {
    TContour arch(bcQuadraticTTF);
    // The top lies at parameter 0.5, at height 0.5 * 100 = 50. Splitting there gives the knot
    // (50,50) and the controls (25,50) and (75,50), which are level with it.
    Fill(arch, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    TCoordinateList extremes;
    EXPECT_TRUE(arch.InsertOnCurveExtremePoints(true, &extremes, true, false, {}));
    ExpectPoints(arch,
                 {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}});
    ASSERT_EQ(extremes.Count(), 1);
    ExpectPoint(extremes[0], 50, 50);

    TContour square(bcQuadraticTTF);
    // The extremes of a square are its corners, which are knots already, so the call reports that
    // there was nothing to do.
    Fill(square, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    EXPECT_FALSE(square.InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    EXPECT_EQ(square.Count(), 4);

    // Measuring without performing leaves the contour alone.
    TContour measured(bcQuadraticTTF);
    Fill(measured, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    // The result tells that an extreme was found, not that a point was inserted: it is true here
    // although the count stays at 3.
    EXPECT_TRUE(measured.InsertOnCurveExtremePoints(false, nullptr, true, false, {}));
    EXPECT_EQ(measured.Count(), 3);

    // Outside local mode only extremes outside the given box split a curve.
    TContour inside(bcQuadraticTTF);
    // The top of the arch at (50,50) lies within the box, which reaches up to 60, so the curve is
    // not split. The control at Y = 100 is outside the box but does not count, as it is not on the
    // curve.
    Fill(inside, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    EXPECT_FALSE(inside.InsertOnCurveExtremePoints(true, nullptr, false, false,
                                                   MakeDoubleRect(-10, -10, 110, 60)));
    EXPECT_EQ(inside.Count(), 3);

    // A cubic arch splits at its top.
    TContour cubic(bcCubicCFF);
    // At parameter 0.5 the height is 0.375 * 100 + 0.375 * 100 = 75, so the new knot is (50,75).
    // Its controls at (25,75) and (75,75) keep the join level.
    Fill(cubic, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
    EXPECT_TRUE(cubic.InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    ExpectPoints(cubic, {{0, 0, true},
                         {0, 50, false},
                         {25, 75, false},
                         {50, 75, true},
                         {75, 75, false},
                         {100, 50, false},
                         {100, 0, true}});

    // An implied midpoint level with both of its controls is a turning point.
    TContour circle(bcQuadraticTTF);
    // The midpoint (50,0) has its controls (0,0) and (100,0) at the same height, and the other
    // three sides behave alike. The result starts at that first midpoint, which moves the control
    // (0,0) to the end of the list.
    Fill(circle, {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}});
    EXPECT_TRUE(circle.InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    ExpectPoints(circle, {{50, 0, true},
                          {100, 0, false},
                          {100, 50, true},
                          {100, 100, false},
                          {50, 100, true},
                          {0, 100, false},
                          {0, 50, true},
                          {0, 0, false}});
}

TEST(ContourCurves, ExtremePointsOfNeighbouringCurvesAndOpenContours) {
    // Two waves meeting at an implied midpoint: the midpoint is made explicit once.
    TContour waves(bcQuadraticTTF);
    // The implied midpoint of (50,100) and (150,-100) is (100,0). It ends the first curve and
    // starts the second, so splitting both could insert it twice.
    Fill(waves, {{0, 0, true}, {50, 100, false}, {150, -100, false}, {200, 0, true}});
    EXPECT_TRUE(waves.InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    qsizetype atMiddle = 0;
    for (const TTrueTypePoint* point : waves)
        if (point->OnCurve && point->Coordinate.IsEqual({100, 0})) ++atMiddle;
    EXPECT_EQ(atMiddle, 1);
    // No point may coincide with its successor. On the last pass i + 1 equals Count(), so the
    // neighbour is fetched with RealPoint and not with Items.
    for (qsizetype i = 0; i < waves.Count(); ++i)
        EXPECT_FALSE(waves.Items(i)->IsEqual(*waves.RealPoint(i + 1))) << i;

    // An open contour keeps the points its walk does not reach.
    TContour open(bcQuadraticTTF);
    // The walk starts at the first knot, so the control before it and the knot after the arch have
    // to be carried over in their places.
    Fill(open, {{-10, 5, false}, {0, 0, true}, {50, 100, false}, {100, 0, true}, {120, 5, true}},
         false);
    EXPECT_TRUE(open.InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    EXPECT_FALSE(open.Closed());
    ExpectPoints(open, {{-10, 5, false},
                        {0, 0, true},
                        {25, 50, false},
                        {50, 50, true},
                        {75, 50, false},
                        {100, 0, true},
                        {120, 5, true}});
}

TEST(ContourCurves, Inflections) {
    // The curve is symmetric about (50,0), so its bend changes sign exactly halfway, at parameter
    // 0.5. The quarter circle bends one way throughout and has no inflection.
    const TBezierCubic s{{0, 0}, {50, 100}, {50, -100}, {100, 0}};
    TSolutions inflections;
    ASSERT_TRUE(CubicInflections(s, inflections));
    ASSERT_EQ(inflections.size(), 1u);
    EXPECT_NEAR(inflections[0], 0.5, 1e-12);
    TSolutions none;
    EXPECT_FALSE(CubicInflections(kQuarter, none));
    EXPECT_TRUE(none.empty());

    TContour contour(bcCubicCFF);
    // The leading knot adds a straight segment, so the curve starts at point 1 and the Index found
    // is not simply zero.
    contour.AddNewCoordinatePoint({200, 0}, true);
    contour.AddNewCoordinatePoint(s.PointA, true);
    contour.AddCubic(s);
    const TInflectionItem item = contour.FindFirstInflection();
    ASSERT_TRUE(item.Found);
    EXPECT_EQ(item.Index, 1);
    // The item holds an index into the contour as it is now, so it has to be used before anything
    // else changes the points. The split adds three points, and the new knot (50,0) lies in line
    // with its two controls, which keeps the join smooth.
    contour.SplitCubicCurve(item);
    ExpectPoints(contour, {{200, 0, true},
                           {0, 0, true},
                           {25, 50, false},
                           {37.5, 25, false},
                           {50, 0, true},
                           {62.5, -25, false},
                           {75, -50, false},
                           {100, 0, true}});

    TContour quadratic(bcQuadraticTTF);
    // A single quadratic bends in one direction only, so there is nothing to find.
    Fill(quadratic, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    EXPECT_FALSE(quadratic.FindFirstInflection().Found);
}

TEST(ContourCurves, CurveMath) {
    const TBezierQuadratic q{{0, 0}, {50, 100}, {100, 0}};
    ExpectPoint(QuadraticPoint(q, 0.5), 50, 50);
    // The five results are start, control, shared knot, control and end. At 0.25 the first control
    // is a quarter of the way to (50,100), which is (12.5,25), and the second a quarter of the way
    // from there to (100,0), which is (62.5,75).
    const auto halves = SplitQuadratic(q, 0.25);
    ExpectPoint(halves[1], 12.5, 25);
    ExpectPoint(halves[2], QuadraticPoint(q, 0.25).X, QuadraticPoint(q, 0.25).Y);
    ExpectPoint(halves[3], 62.5, 75);

    // Sub-curves trace the original between their parameters.
    const TBezierQuadratic part = QuadraticSubCurve(q, 0.2, 0.7);
    for (int k = 0; k <= 10; ++k) {
        const TCoordinatePoint a = QuadraticPoint(part, k / 10.0);
        const TCoordinatePoint b = QuadraticPoint(q, 0.2 + 0.5 * k / 10.0);
        ExpectPoint(a, b.X, b.Y);
    }
    // An empty range shrinks to one point repeated three times instead of dividing by the zero
    // length that remains after 1.
    const TBezierQuadratic atEnd = QuadraticSubCurve(q, 1, 1);
    ExpectPoint(atEnd.PointA, 100, 0);
    ExpectPoint(atEnd.PointB, 100, 0);
    ExpectPoint(atEnd.PointC, 100, 0);
    // With the bounds given the wrong way round, the part still ends at the larger parameter, 0.6.
    const TBezierQuadratic backwards = QuadraticSubCurve(q, 0.6, 0.3);
    ExpectPoint(backwards.PointC, QuadraticPoint(q, 0.6).X, QuadraticPoint(q, 0.6).Y);

    const TBezierCubic c{{0, 0}, {10, 40}, {70, 60}, {100, 0}};
    // A cubic split gives seven points with the shared knot at index 3, so the first four must
    // match the sub-curve from 0 to 0.5.
    const auto split = SplitCubic(c, 0.5);
    const TBezierCubic left = CubicSubCurve(c, 0, 0.5);
    ExpectPoint(left.PointB, split[1].X, split[1].Y);
    ExpectPoint(left.PointC, split[2].X, split[2].Y);
    ExpectPoint(left.PointD, split[3].X, split[3].Y);
    // The upper bound is not cut off at 1: the part runs on along the same polynomial to parameter
    // 1.5.
    const TBezierCubic beyond = CubicSubCurve(c, 0.5, 1.5);
    ExpectPoint(beyond.PointD, CubicPoint(c, 1.5).X, CubicPoint(c, 1.5).Y);

    const TBezierCubic elevated = QuadraticToCubic(q);
    for (int k = 0; k <= 10; ++k) {
        const TCoordinatePoint a = CubicPoint(elevated, k / 10.0);
        const TCoordinatePoint b = QuadraticPoint(q, k / 10.0);
        ExpectPoint(a, b.X, b.Y);
    }

    // The sampled length stops one step short of the end.
    EXPECT_NEAR(QuadraticBezierLength({{0, 0}, {50, 0}, {100, 0}}), 99.9, 1e-9);
    // The evenly spaced controls give constant speed, so the missing step costs the same share
    // here as above: a thousandth, 0.3 of 300 and 0.1 of 100.
    EXPECT_NEAR(CubicBezierLength({{0, 0}, {100, 0}, {200, 0}, {300, 0}}), 299.7, 1e-9);

    // The control is pushed out to one and a half times its distance from the end point, (10,20)
    // to (15,30), which reverses the two thirds used when raising a quadratic. The end version
    // takes the control first and the end point second.
    ExpectPoint(CubicStartControl({0, 0}, {10, 20}), 15, 30);
    ExpectPoint(CubicEndControl({10, 20}, {0, 0}), 15, 30);
    TCoordinatePoint crossing;
    ASSERT_TRUE(CubicTangentCrossing(kQuarter, crossing));
    ExpectPoint(crossing, 100, 100, 1e-6);
    // No crossing exists when a control sits on its end point, which leaves no tangent direction,
    // or when the two tangents are parallel, as the vertical ones below are.
    EXPECT_FALSE(CubicTangentCrossing({{0, 0}, {0, 0}, {5, 5}, {9, 0}}, crossing));
    EXPECT_FALSE(CubicTangentCrossing({{0, 0}, {0, 10}, {50, 10}, {50, 0}}, crossing));

    EXPECT_TRUE(QuadraticIsStraight({{0, 0}, {1, 1}, {5, 5}}));
    EXPECT_FALSE(QuadraticIsStraight(q));
    // Only lying on one line counts, not the order along it: the last point (-2,-2) is on the far
    // side of the start.
    EXPECT_TRUE(CubicIsStraight({{0, 0}, {1, 1}, {5, 5}, {-2, -2}}));

    struct Turn {
        double A, B, Expected;
    };
    // The expected values follow A - B + 180, brought into the range above -180 up to and
    // including 180. For 90 and 0 that is 270, which becomes -90; for equal angles it stays at
    // 180.
    for (const Turn& t : {Turn{10, 10, 180}, Turn{0, 180, 0}, Turn{90, 0, -90},
                          Turn{-170, 170, -160}, Turn{0, -180, 0}})
        EXPECT_DOUBLE_EQ(NormalizedTurn(t.A, t.B), t.Expected) << t.A << " " << t.B;

    // The start moves to the origin and the curve is turned until its end lies on the positive X
    // axis. The ends are 20 apart, so the end becomes (20,0), and (10,20), halfway up, becomes
    // (10,0).
    const TBezierCubic aligned = AlignCubicToAxis({{10, 10}, {10, 20}, {20, 20}, {10, 30}});
    ExpectPoint(aligned.PointA, 0, 0);
    ExpectPoint(aligned.PointD, 20, 0);
    ExpectPoint(aligned.PointB, 10, 0);

    // Near its end this curve moves about 220 units per unit of parameter, so the margin of 0.02
    // allows a parameter only about 0.0001 short of 1.
    ExpectPoint(QuadraticPointNearEnd(q), 100, 0, 0.02);
    ExpectPoint(CubicPointNearStart(c), 0, 0, 0.02);
}

TEST(ContourCurves, JoiningQuadratics) {
    // Two halves of one quadratic join back into it.
    const TBezierQuadratic whole{{0, 0}, {100, 0}, {100, 100}};
    // The split gives the controls (40,0) and (100,40). The lines from the ends through them meet
    // at (100,0), which is the original control, so the join can be exact.
    const auto halves = SplitQuadratic(whole, 0.4);
    const TJoinQuadraticsResult joined =
        JoinQuadratics(halves[0], halves[1], halves[2], halves[3], halves[4], false);
    ASSERT_TRUE(joined.Found);
    ExpectPoint(joined.Control, 100, 0, 1e-9);
    EXPECT_LT(joined.Distance, 1e-6);

    // Two unrelated arches do not.
    EXPECT_FALSE(JoinQuadratics({0, 0}, {10, 100}, {50, 0}, {90, -100}, {100, 0}, true).Found);

    // The same five points gave a distance below 1e-6 above but give 100 here. The Distance of
    // this estimate is therefore not a measured deviation and must not be compared with a
    // tolerance as if it were.
    const TJoinQuadraticsResult estimate =
        JoinQuadraticControl(halves[0], halves[1], halves[2], halves[3], halves[4]);
    EXPECT_TRUE(estimate.Found);
    EXPECT_EQ(estimate.Distance, 100);
    ExpectPoint(estimate.Control, 100, 0, 1e-9);
    // The joined control must lie within the ends' box.
    const auto arch = SplitQuadratic({{0, 0}, {40, 120}, {100, 0}}, 0.4);
    EXPECT_FALSE(JoinQuadratics(arch[0], arch[1], arch[2], arch[3], arch[4], false).Found);
    // A control on the middle knot leaves the other control as the estimate.
    const TJoinQuadraticsResult degenerate =
        JoinQuadraticControl({0, 0}, {50, 50}, {50, 50}, {80, 20}, {100, 0});
    ExpectPoint(degenerate.Control, 80, 20);
}
