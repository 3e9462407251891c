/*
 * Checks what TContour can tell about an outline without editing it: direction, length, boxes,
 * angles, hit tests, crossings with other contours, equality and best-match comparison. Each test
 * fills small contours whose answers follow from plain geometry and compares the results. The
 * direction tests come first because later ones, such as CompareEx, build on direction. The stored
 * direction is state that has to be refreshed by hand after a reversal. Many cases sit right at a
 * limit, such as a point on a side or a touching corner, to fix which way the answer falls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "outline/CoordinateList.h"
#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"

using namespace qm;
using namespace qm::test;

namespace {

// The square (0,0)-(100,100), clockwise in y-up coordinates.
void Square(TContour& aContour, double aX = 0, double aY = 0, double aSize = 100) {
    Fill(aContour, {{aX, aY, true},
                    {aX, aY + aSize, true},
                    {aX + aSize, aY + aSize, true},
                    {aX + aSize, aY, true}});
}

}  // namespace

TEST(ContourMeasure, DirectionOfASquare) {
    TContour square(bcQuadraticTTF);
    Square(square);
    // Each of the four corners turns by 90 degrees, and a clockwise contour counts them as
    // positive, so the sum is 360. Reversing the points flips the sign of the sum.
    EXPECT_NEAR(square.CalcContourAngleInternal(), 360, 1e-9);
    EXPECT_EQ(square.ContourDirection(), cdClockwise);
    EXPECT_EQ(square.ContourDirectionSure(), cdClockwise);
    EXPECT_EQ(square.TryGetContourDirection(), cdClockwise);
    EXPECT_TRUE(square.CommonDirection());
    square.ChangeDirection();
    EXPECT_NEAR(square.CalcContourAngleInternal(), -360, 1e-9);
    EXPECT_EQ(square.ContourDirection(), cdCounterClockwise);
    EXPECT_FALSE(square.CommonDirection());
    // ContourDirectionTmp returns a stored value, which ChangeDirection does not refresh. It still
    // says clockwise here although ContourDirection already reports the opposite. Code that reads
    // the stored value after a reversal has to call UpdateDirection first.
    EXPECT_EQ(square.ContourDirectionTmp(), cdClockwise);
    square.UpdateDirection();
    EXPECT_EQ(square.ContourDirectionTmp(), cdCounterClockwise);

    TContour cubic(bcCubicCFF);
    Square(cubic);
    // The same clockwise square counts as common for a quadratic contour but not for a cubic one,
    // so the answer depends on the contour's kind as well as on its direction.
    EXPECT_FALSE(cubic.CommonDirection());

    // Too few points, or a contour that crosses itself.
    TContour line(bcQuadraticTTF);
    Fill(line, {{0, 0, true}, {100, 0, true}});
    EXPECT_EQ(line.CalcContourAngleInternal(), 0);
    EXPECT_EQ(line.ContourDirection(), cdUnknown);
    TContour bowTie(bcQuadraticTTF);
    Fill(bowTie, {{0, 0, true}, {100, 100, true}, {100, 0, true}, {0, 100, true}});
    // The bow tie turns 135 degrees one way at two corners and 135 degrees the other way at the
    // remaining two, so the sum is 0 and no direction wins. The two methods report this
    // differently, cdUnknown against cdNotCalculated, so callers cannot test both for the same
    // value.
    EXPECT_EQ(bowTie.ContourDirection(), cdUnknown);
    EXPECT_EQ(bowTie.ContourDirectionSure(), cdNotCalculated);

    // Implied points and curves: a circle of four off-curve points.
    TContour circle(bcQuadraticTTF);
    Fill(circle, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
    EXPECT_EQ(circle.ContourDirection(), cdClockwise);
}

TEST(ContourMeasure, LengthCountsTheFirstSegmentTwice) {
    TContour square(bcQuadraticTTF);
    Square(square);
    // The four sides make 400 and the first side is counted again, which gives 500. An open
    // contour loses the closing side but still repeats the first: 300 + 100 = 400.
    EXPECT_NEAR(square.CalcContourLength(), 500, 1e-9);
    square.SetClosed(false);
    EXPECT_NEAR(square.CalcContourLength(), 400, 1e-9);
    TContour empty(bcQuadraticTTF);
    EXPECT_EQ(empty.CalcContourLength(), 0);
}

TEST(ContourMeasure, Boxes) {
    TContour arch(bcQuadraticTTF);
    Fill(arch, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    // Three boxes of one arch: the full box includes the control at y = 100, the visual box stops
    // at the curve's top, half the control's height, and the on-curve box sees only the two knots
    // at y = 0. Bottom holds the largest y.
    EXPECT_EQ(arch.CalculateFullBoundingBox().Bottom, 100);
    EXPECT_NEAR(arch.CalculateVisualBoundingBox().Bottom, 50, 1e-9);
    EXPECT_EQ(arch.CalculateBoundingBoxOn().Bottom, 0);
    EXPECT_EQ(arch.CalculateBoundingBoxOn().Right, 100);

    TContour allOff(bcQuadraticTTF);
    Fill(allOff, {{0, 0, false}, {100, 0, false}, {100, 60, false}});
    // With no real knots the box is taken over the implied ones, halfway between neighbouring
    // controls: (50, 0), (100, 30) and, across the closing side, (50, 30).
    const TDoubleRect on = allOff.CalculateBoundingBoxOn();
    EXPECT_EQ(on.Left, 50);
    EXPECT_EQ(on.Top, 0);
    EXPECT_EQ(on.Right, 100);
    EXPECT_EQ(on.Bottom, 30);

    TContour empty(bcCubicCFF);
    const TDoubleRect zero{};
    for (const TDoubleRect& box :
         {empty.CalculateFullBoundingBox(), empty.CalculateVisualBoundingBox(),
          empty.CalculateBoundingBoxOn()}) {
        EXPECT_EQ(box.Left, zero.Left);
        EXPECT_EQ(box.Bottom, zero.Bottom);
    }

    // A skewed box is the box of the skewed outline, not the skewed box. A skew
    // of atan 0.5 adds half of y to x: the square's corners go to (0,0), (50,100),
    // (150,100) and (100,0), a box 150 wide.
    TSkewRecord skew;
    skew.AngleX = std::atan(0.5);
    TContour square(bcQuadraticTTF);
    Square(square);
    const TDoubleRect skewed = square.VisualBoundingBoxSkewed(skew);
    EXPECT_NEAR(skewed.Left, 0, 1e-9);
    EXPECT_NEAR(skewed.Right, 150, 1e-9);
    EXPECT_NEAR(skewed.Top, 0, 1e-9);
    EXPECT_NEAR(skewed.Bottom, 100, 1e-9);
    const TDoubleRect plain = square.VisualBoundingBoxSkewed(TSkewRecord());
    EXPECT_NEAR(plain.Right, 100, 1e-9);

    TContour tiny(bcQuadraticTTF);
    Fill(tiny, {{0, 0, true}, {0.05, 0.09, false}, {0.09, 0, true}});
    EXPECT_TRUE(tiny.IsTiny());
    EXPECT_FALSE(arch.IsTiny());
}

TEST(ContourMeasure, CentreAndDiversity) {
    TContour contour(bcQuadraticTTF);
    // Points at the same place count once, even if one is on-curve and the other off, and a
    // difference of 0.00000001 is still the same place. That leaves two distinct places, x = 0 and
    // x = 30, with the centre at 15.
    Fill(contour, {{0, 0, true}, {0, 0, false}, {30, 0, true}, {30, 0.00000001, true}});
    EXPECT_NEAR(contour.CalcCenter().X, 15, 1e-9);
    EXPECT_EQ(contour.DiverseCount(), 2);
    TContour same(bcQuadraticTTF);
    Fill(same, {{5, 5, true}, {5, 5, true}});
    EXPECT_EQ(same.DiverseCount(), 1);
    TContour empty(bcQuadraticTTF);
    EXPECT_EQ(empty.DiverseCount(), 0);
    EXPECT_EQ(empty.CalcCenter().X, 0);
}

TEST(ContourMeasure, AnglesAtPoints) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {0, 50, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    EXPECT_NEAR(contour.AngleAtIndex(1), 180, 1e-9);
    EXPECT_NEAR(contour.AngleAtIndex(2), 90, 1e-9);
    // Indexes wrap round: with five points, -5 is point 0, the corner at (0, 0). A point in the
    // middle of a straight side, such as point 1, measures 180 rather than 0.
    EXPECT_NEAR(contour.AngleAtIndex(-5), 90, 1e-9);
    EXPECT_TRUE(contour.AlmostHorizontalOrVerticalAtIndex(1));
    EXPECT_FALSE(contour.AlmostHorizontalOrVerticalAtIndex(2));
    TContour slanted(bcQuadraticTTF);
    // The middle point lies on a line that leans 5 units in 50, about 5.7 degrees from vertical,
    // which still counts as almost vertical.
    Fill(slanted, {{0, 0, true}, {5, 50, true}, {10, 100, true}, {100, 100, true}});
    EXPECT_TRUE(slanted.AlmostHorizontalOrVerticalAtIndex(1));
    TContour handle(bcQuadraticTTF);
    // The angle is only measured at on-curve points; a handle gives 0 and is never taken as almost
    // horizontal or vertical, although its neighbours would allow a calculation.
    Fill(handle, {{0, 0, false}, {10, 10, true}, {20, 0, true}});
    EXPECT_EQ(handle.AngleAtIndex(0), 0);
    EXPECT_FALSE(handle.AlmostHorizontalOrVerticalAtIndex(0));
}

TEST(ContourMeasure, PointsInsideAndOnTheOutline) {
    TContour square(bcQuadraticTTF);
    Square(square);
    struct Case {
        TCoordinatePoint Point;
        bool Inside;
    };
    for (const Case& c : {Case{{50, 50}, true}, Case{{150, 50}, false}, Case{{100, 50}, false},
                          Case{{0.5, 99.5}, true}, Case{{-0.5, 50}, false}})
        EXPECT_EQ(square.PointInContourInternally(c.Point, 0), c.Inside)
            << c.Point.X << "," << c.Point.Y;
    // (100, 50) lies exactly on the right side. The internal test above calls it outside, whereas
    // PointInContour with a margin of 0.5 accepts it. The margin works as a distance: 0.4 away is
    // on the outline, 1 away is not.
    EXPECT_TRUE(square.PointInContour({100, 50}, 0.5));
    EXPECT_TRUE(square.PointOnOutline({100.4, 50}, 0.5));
    EXPECT_FALSE(square.PointOnOutline({101, 50}, 0.5));
    EXPECT_FALSE(square.PointOnOutline({50, 50}, 0.5));

    // The test line only touches the apex: no crossing there.
    TContour triangle(bcQuadraticTTF);
    Fill(triangle, {{0, 0, true}, {50, 100, true}, {100, 0, true}});
    EXPECT_FALSE(triangle.PointInContourInternally({80, 100}, 0));
    EXPECT_TRUE(triangle.PointInContourInternally({50, 50}, 0));
    // The test line passes through a vertex: one crossing.
    TContour diamond(bcQuadraticTTF);
    Fill(diamond, {{50, 0, true}, {0, 50, true}, {50, 100, true}, {100, 50, true}});
    EXPECT_TRUE(diamond.PointInContourInternally({60, 50}, 0));
    EXPECT_FALSE(diamond.PointInContourInternally({95, 90}, 0));

    // Curves: a circle of four controls.
    TContour circle(bcQuadraticTTF);
    Fill(circle, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
    EXPECT_TRUE(circle.PointInContourInternally({50, 50}, 0));
    EXPECT_TRUE(circle.PointInContourInternally({50, 74}, 0));
    // (5, 5) is inside the square of the controls but outside the curve, whose nearest point at
    // that corner is the arc's middle, (12.5, 12.5). A test against the control polygon would get
    // this wrong.
    EXPECT_FALSE(circle.PointInContourInternally({5, 5}, 0));
    EXPECT_TRUE(circle.PointInContourInternally({50, 99}, 0));
    EXPECT_TRUE(circle.PointOnOutline({50, 100.05}, 0.1));
    EXPECT_FALSE(circle.PointOnOutline({50, 75}, 0.1));

    TContour two(bcQuadraticTTF);
    Fill(two, {{0, 0, true}, {100, 100, true}});
    // Two points enclose no area, so even a point in the middle of the line between them is not
    // inside.
    EXPECT_FALSE(two.PointInContourInternally({50, 50}, 0));
}

TEST(ContourMeasure, ContoursAgainstContours) {
    TContour big(bcQuadraticTTF);
    Square(big);
    TContour crossing(bcQuadraticTTF);
    Square(crossing, 50, 50);
    TCoordinateList points;
    // The shifted square covers 50 to 150 both ways, so the outlines cross exactly twice. The
    // first list collects true crossings and the second places that only touch; either may be null
    // when the caller needs just the answer.
    EXPECT_TRUE(big.OverlapsWithContourInternaly(crossing, true, &points, nullptr));
    ASSERT_EQ(points.Count(), 2);
    EXPECT_TRUE(points.HasEqual({100, 50}));
    EXPECT_TRUE(points.HasEqual({50, 100}));

    TContour apart(bcQuadraticTTF);
    Square(apart, 200, 0);
    EXPECT_FALSE(big.OverlapsWithContourInternaly(apart, true, nullptr, nullptr));
    TContour inner(bcQuadraticTTF);
    Square(inner, 25, 25, 50);
    // Lying wholly inside is no overlap, because the outlines never meet. InContour has to be
    // asked for that case, and its order matters: the contour it is called on is the inner one.
    EXPECT_FALSE(big.OverlapsWithContourInternaly(inner, true, nullptr, nullptr));
    EXPECT_TRUE(inner.InContour(big));
    EXPECT_FALSE(big.InContour(inner));
    EXPECT_FALSE(apart.InContour(big));

    // A square standing on another's corner touches it without crossing.
    TContour corner(bcQuadraticTTF);
    Square(corner, 100, 100);
    TCoordinateList touching;
    // The return value is about crossings only, so it is false here even though the touching list
    // receives the shared corner. A caller interested in contact has to look at the list.
    EXPECT_FALSE(big.OverlapsWithContourInternaly(corner, true, nullptr, &touching));
    EXPECT_TRUE(touching.HasEqual({100, 100}));

    TContour bowTie(bcQuadraticTTF);
    Fill(bowTie, {{0, 0, true}, {100, 100, true}, {100, 0, true}, {0, 100, true}});
    TCoordinateList crossings;
    EXPECT_TRUE(bowTie.SelfIntersecting(&crossings));
    ASSERT_EQ(crossings.Count(), 1);
    EXPECT_TRUE(crossings.HasEqual({50, 50}));
    EXPECT_FALSE(big.SelfIntersecting(nullptr));

    // Curves crossing lines and curves.
    TContour circle(bcQuadraticTTF);
    Fill(circle, {{60, -20, false}, {60, 80, false}, {160, 80, false}, {160, -20, false}});
    TCoordinateList curveCrossings;
    EXPECT_TRUE(big.OverlapsWithContourInternaly(circle, true, &curveCrossings, nullptr));
    // The exact crossings of curve and line are awkward to state, so the test instead requires
    // each reported point to lie within 0.01 of both outlines.
    EXPECT_GE(curveCrossings.Count(), 2);
    for (const TCoordinatePoint& point : curveCrossings) {
        EXPECT_TRUE(big.PointOnOutline(point, 0.01)) << point.X << "," << point.Y;
        EXPECT_TRUE(circle.PointOnOutline(point, 0.01)) << point.X << "," << point.Y;
    }
    TContour cubic(bcCubicCFF);
    Fill(cubic, {{60, 10, true}, {60, 200, false}, {160, 200, false}, {160, 10, true}});
    EXPECT_TRUE(cubic.OverlapsWithContourInternaly(circle, false, nullptr, nullptr));
}

TEST(ContourMeasure, PointNotInList) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {10, 0, true}, {10, 10, false}, {0, 10, false}});
    TCoordinateList list;
    TCoordinatePoint point;
    // The candidates come in a fixed order: first the real knots, then the middle (5, 0) of the
    // straight side, then the implied knot (5, 10) between the two controls. Adding each result to
    // the list brings out the next one, and when all are listed the method returns false.
    ASSERT_TRUE(contour.GetPointNotInList(list, point));
    EXPECT_EQ(point.X, 0);
    list.Add({0, 0});
    list.Add({10, 0});
    ASSERT_TRUE(contour.GetPointNotInList(list, point));
    EXPECT_EQ(point.X, 5);
    EXPECT_EQ(point.Y, 0);
    list.Add({5, 0});
    ASSERT_TRUE(contour.GetPointNotInList(list, point));
    EXPECT_EQ(point.X, 5);
    EXPECT_EQ(point.Y, 10);
    list.Add({5, 10});
    EXPECT_FALSE(contour.GetPointNotInList(list, point));
}

TEST(ContourMeasure, EqualityAndCompatibility) {
    TContour a(bcQuadraticTTF);
    Fill(a, {{0, 0, true}, {0, 100, false}, {100, 100, true}, {100, 0, true}});
    TContour rotated(bcQuadraticTTF);
    Fill(rotated, {{100.4, 99.6, true}, {100, 0, true}, {0, 0, true}, {0, 100, false}});
    // Equality ignores where the list starts and tolerates small shifts: the first point here is
    // 0.4 off in both coordinates. The reversed copy below is equal too, while a single point
    // moved by 1 unit is enough to differ.
    EXPECT_TRUE(a.Equals(rotated));
    TContour reversed(bcQuadraticTTF);
    reversed.Assign(a);
    reversed.ChangeDirection();
    EXPECT_TRUE(a.Equals(reversed));
    TContour moved(bcQuadraticTTF);
    Fill(moved, {{0, 0, true}, {0, 100, false}, {100, 100, true}, {100, 1, true}});
    EXPECT_FALSE(a.Equals(moved));
    TContour cubic(bcCubicCFF);
    Fill(cubic, {{0, 0, true}, {0, 100, false}, {100, 100, true}, {100, 0, true}});
    EXPECT_FALSE(a.CompatibleFlavour(cubic));
    EXPECT_FALSE(a.Equals(cubic));
    EXPECT_TRUE(a.CompatibleFlavour(moved));
    EXPECT_TRUE(a.CompatibleNodes(moved));
    // Node kinds are compared index by index, without trying other starts. The off-curve point is
    // at index 1 in one contour and at index 3 in the other, so these two do not match although
    // Equals accepts them.
    EXPECT_FALSE(a.CompatibleNodes(rotated));
    TContour empty(bcQuadraticTTF);
    EXPECT_FALSE(empty.Equals(empty));

    EXPECT_TRUE(a.CoordinateExists({99.6, 100.4}, true));
    // (0, 100) is an off-curve point, so it is found only when the second argument does not
    // restrict the search to on-curve points.
    EXPECT_FALSE(a.CoordinateExists({0, 100}, true));
    EXPECT_TRUE(a.CoordinateExists({0, 100}, false));

    TContour loop(bcQuadraticTTF);
    Fill(loop, {{0, 0, true}, {50, 50, true}, {100, 0, true}, {50, 50.2, true}, {0, 100, true}});
    TCoordinateList places;
    // Points 1 and 3 are 0.2 apart and count as one place, so the list gets a single entry for the
    // pair.
    EXPECT_TRUE(loop.EqualCoordinates(&places));
    ASSERT_EQ(places.Count(), 1);
    EXPECT_TRUE(places.HasEqual({50, 50}));
    EXPECT_FALSE(a.EqualCoordinates(nullptr));

    // Edges turned by about a right angle in more than a sixth of the places.
    TContour square(bcQuadraticTTF);
    Square(square);
    TContour turned(bcQuadraticTTF);
    Fill(turned, {{0, 100, true}, {100, 100, true}, {100, 0, true}, {0, 0, true}});
    EXPECT_TRUE(square.CompatibleAngles(square));
    // Both contours have the same corners, but starting one point later turns every edge by 90
    // degrees against its counterpart. The loop on the next line fails for a simpler reason, five
    // points against four.
    EXPECT_FALSE(square.CompatibleAngles(turned));
    EXPECT_FALSE(square.CompatibleAngles(loop));
}

TEST(ContourMeasure, CompareEx) {
    TContour square(bcQuadraticTTF);
    Square(square);
    TContour same(bcQuadraticTTF);
    Square(same);
    TComparedContours result = square.CompareEx(same);
    EXPECT_TRUE(result.Valid);
    EXPECT_TRUE(result.SameDirection);
    EXPECT_EQ(result.StartIndex, 0);
    EXPECT_NEAR(result.Score, 0, 1e-9);

    TContour third(bcQuadraticTTF);
    Fill(third, {{100, 100, true}, {100, 0, true}, {0, 0, true}, {0, 100, true}});
    result = square.CompareEx(third);
    EXPECT_TRUE(result.Valid);
    EXPECT_TRUE(result.SameDirection);
    // StartIndex is the position in the other contour that matches this contour's point 0: (0, 0)
    // is the third entry there, hence 2.
    EXPECT_EQ(result.StartIndex, 2);

    // A reversed copy matches backwards: the sure directions differ.
    TContour reversed(bcQuadraticTTF);
    Fill(reversed, {{0, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}, {0, 50, true}});
    TContour five(bcQuadraticTTF);
    Fill(five, {{0, 0, true}, {0, 50, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    result = five.CompareEx(reversed);
    EXPECT_TRUE(result.Valid);
    EXPECT_FALSE(result.SameDirection);
    // The score is a difference, so 0 is a perfect match. It is reached by walking the other
    // contour backwards from (0, 0): (0, 50), (0, 100), (100, 100), (100, 0).
    EXPECT_NEAR(result.Score, 0, 1e-9);

    // Invalid: different counts, different node kinds everywhere, too small.
    EXPECT_FALSE(square.CompareEx(five).Valid);
    TContour offs(bcQuadraticTTF);
    Fill(offs, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
    EXPECT_FALSE(square.CompareEx(offs).Valid);
    TContour small(bcQuadraticTTF);
    Square(small, 0, 0, 1);
    // Even a contour compared with itself is invalid when it is only 1 unit wide, so callers must
    // check Valid before they read the score.
    EXPECT_FALSE(small.CompareEx(small).Valid);
}
