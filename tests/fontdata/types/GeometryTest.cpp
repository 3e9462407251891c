/*
 * Pins the numeric conventions of the geometry helpers: which differences count as equal, how
 * doubles become integers, how directions and turns are measured, and how rectangles treat their
 * edges and corners. The tests share no state, and several run one check over a table of cases.
 * Computed points are compared within 1e-9, well below the 1e-7 tolerance, so the comparison does
 * not hide it.
 */
#include "fontdata/types/Geometry.h"

#include <gtest/gtest.h>

#include <numbers>

#include "fontdata/types/Numbers.h"

namespace qm {
namespace {

constexpr double kPi = std::numbers::pi;

void ExpectPoint(const TCoordinatePoint& aActual, double aX, double aY) {
    EXPECT_NEAR(aActual.X, aX, 1e-9);
    EXPECT_NEAR(aActual.Y, aY, 1e-9);
}

TEST(GeometryTest, PointEqualityUsesTheE7Tolerance) {
    const TCoordinatePoint p{100, -200};
    EXPECT_TRUE(p.IsEqual({100 + 0.5e-7, -200 - 0.5e-7}));
    EXPECT_FALSE(p.IsEqual({100 + 2e-7, -200}));
    EXPECT_FALSE(p.IsEqual({100, -200 - 2e-7}));
    // Strict comparison needs a gap wider than the tolerance; a smaller gap counts as equal, which
    // is why 1.0 still passes as greater or equal below.
    EXPECT_TRUE(LessE7(1.0, 1.0 + 2e-7));
    EXPECT_FALSE(LessE7(1.0, 1.0 + 0.5e-7));
    EXPECT_TRUE(GreaterOrEqualE7(1.0, 1.0 + 0.5e-7));
    EXPECT_TRUE(SameValueE4(1.0, 1.0 + 0.9e-4));
    EXPECT_FALSE(SameValueE4(1.0, 1.0 + 2e-4));
}

TEST(GeometryTest, PointRoundingIsHalfToEven) {
    // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    EXPECT_EQ(TCoordinatePoint({2.5, -2.5}).AsPoint(), (TPoint{2, -2}));
    EXPECT_EQ(TCoordinatePoint({3.5, 0.49}).AsPoint(), (TPoint{4, 0}));
    ExpectPoint(TCoordinatePoint({0.5, 1.5}).Round(), 0, 2);
}

TEST(GeometryTest, PointsBeyondTheIntegerRangeStayAtItsEnds) {
    EXPECT_EQ(TCoordinatePoint({3e9, -3e9}).AsPoint(), (TPoint{INT32_MAX, INT32_MIN}));
    EXPECT_EQ(TCoordinatePoint({2147483647.4, -2147483648.4}).AsPoint(),
              (TPoint{INT32_MAX, INT32_MIN}));
    // Each edge saturates on its own, while 2.5 still rounds to 2.
    EXPECT_EQ(DoubleRectToRect(MakeDoubleRect(-1e12, 0, 1e12, 2.5)),
              (TRect{INT32_MIN, 0, INT32_MAX, 2}));
}

TEST(GeometryTest, PointAngleAtTheAxes) {
    struct Case {
        TCoordinatePoint To;
        double Radians;
        double Degrees;
    };
    // Angles start at the positive y axis and grow towards positive x. Radians run on past pi on
    // the lower left, where degrees turn negative: {-1, -1} is 5*pi/4 but -135. Coincident points
    // give 0 radians yet 90 degrees.
    const std::vector<Case> cases{
        {{0, 0}, 0, 90},
        {{1, 0}, kPi / 2, 90},
        {{-1, 0}, 3 * kPi / 2, -90},
        {{0, -1}, kPi, 180},
        {{0, 1}, 0, 0},
        {{1, 1}, kPi / 4, 45},
        {{-1, 1}, -kPi / 4, -45},
        {{-1, -1}, 5 * kPi / 4, -135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.To.X << ", " << c.To.Y);
        EXPECT_NEAR(PointAngle({0, 0}, c.To), c.Radians, 1e-12);
        EXPECT_NEAR(PointAngleInt({0, 0}, c.To.AsPoint()), c.Radians, 1e-12);
        EXPECT_NEAR(PointAngleDeg({0, 0}, c.To), c.Degrees, 1e-12);
    }
    // A dy of 1e-13 is treated as zero, so the result is exactly -90.
    EXPECT_EQ(PointAngleDeg({0, 0}, {-1, 1e-13}), -90);
}

TEST(GeometryTest, TurnAngleStaysWithinTheHalfOpenRange) {
    struct Case {
        TCoordinatePoint P1, P2, P3;
        double Turn;
    };
    // The turn is the second direction minus the first, brought into (-180, 180]. At the seam, 180
    // followed by -90 gives -270, which wraps to 90.
    const std::vector<Case> cases{
        {{0, 0}, {1, 0}, {2, 0}, 0},     // straight on
        {{0, 0}, {1, 0}, {0, 0}, 180},   // reversal along x
        {{0, 0}, {-1, 0}, {0, 0}, 180},  // reversal the other way
        {{0, 0}, {0, 1}, {0, 0}, 180},   // reversal along y
        {{0, 0}, {0, -1}, {0, 0}, 180},
        {{0, 0}, {0, 1}, {-0.0, 0}, 180},  // negative zero does not give -180
        {{0, 0}, {1, 0}, {1, 1}, -90},     // left turn
        {{0, 0}, {1, 0}, {1, -1}, 90},     // right turn
        {{0, 0}, {0, -1}, {-1, -1}, 90},   // across the ±180 seam
        {{0, 0}, {1, 0.5e-8}, {2, 0}, 0},  // tiny dy counts as horizontal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.P3.X << ", " << c.P3.Y);
        EXPECT_NEAR(TurnAngleDeg(c.P1, c.P2, c.P3), c.Turn, 1e-9);
    }
}

TEST(GeometryTest, SlopesAndLines) {
    EXPECT_EQ(SlopeToAngle(0, 5), 90);
    EXPECT_EQ(SlopeToAngle(5, 0), 0);
    EXPECT_EQ(SlopeToAngle(0, 0), 0);
    // Equal positive arguments give a negative angle, the opposite sign to the usual slope
    // convention.
    EXPECT_NEAR(SlopeToAngle(1, 1), -45, 1e-12);

    // The starting values 7 and 9 show that a vertical line leaves both outputs untouched.
    double slope = 7, intercept = 9;
    bool vertical = false;
    LineSlopeIntercept({TCoordinatePoint{3, 0}, TCoordinatePoint{3 + 0.5e-8, 10}}, slope, intercept,
                       vertical);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(slope, 7);
    EXPECT_EQ(intercept, 9);
    // Slope is (7 - 3) / (3 - 1) = 2, and the intercept is 3 - 2 * 1 = 1.
    LineSlopeIntercept({TCoordinatePoint{1, 3}, TCoordinatePoint{3, 7}}, slope, intercept,
                       vertical);
    EXPECT_FALSE(vertical);
    EXPECT_EQ(slope, 2);
    EXPECT_EQ(intercept, 1);
}

TEST(GeometryTest, RectanglesIncludeTheirEdges) {
    // The larger corner is passed first, yet the edges come out in ascending order.
    const TDoubleRect r = TDoubleRect::Create({10, 20}, {0, 0}, true);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 10);
    EXPECT_EQ(r.Bottom, 20);
    EXPECT_TRUE(r.Contains(TCoordinatePoint{10, 5}));
    EXPECT_TRUE(r.Contains(TPoint{0, 20}));
    // Containment is exact, unlike the overlap test below, which bridges a gap of 0.5e-7 but not
    // 2e-7.
    EXPECT_FALSE(r.Contains(TCoordinatePoint{10 + 1e-9, 5}));
    EXPECT_TRUE(r.Contains(TRect{0, 0, 10, 20}));
    EXPECT_FALSE(r.Contains(MakeDoubleRect(-1, 0, 10, 20)));

    EXPECT_TRUE(DoubleRectsOverlap(r, MakeDoubleRect(10, 0, 30, 5)));
    EXPECT_TRUE(DoubleRectsOverlap(r, MakeDoubleRect(10 + 0.5e-7, 20, 30, 25)));
    EXPECT_FALSE(DoubleRectsOverlap(r, MakeDoubleRect(10 + 2e-7, 0, 30, 5)));

    EXPECT_EQ(DoubleRectToRect(MakeDoubleRect(0.5, 1.5, 2.5, -0.5)), (TRect{0, 2, 2, 0}));
    // The outer form rounds left and top down and right and bottom up, so the integer rectangle
    // covers the original.
    EXPECT_EQ(DoubleRectToRectOuter(MakeDoubleRect(-0.5, 1.5, 2.1, 3)), (TRect{-1, 1, 3, 3}));
    const TDoubleRect grown = DoubleRectOfPoints({5, 5}, {-1, 7}, {3, -2}, {4, 4});
    EXPECT_EQ(grown.Left, -1);
    EXPECT_EQ(grown.Top, -2);
    EXPECT_EQ(grown.Right, 5);
    EXPECT_EQ(grown.Bottom, 7);
}

TEST(GeometryTest, CornerPointsUseGlyphOrientation) {
    // Top holds the smaller y, so the corner called "left top" is (Left, Bottom).
    const TDoubleRect r = MakeDoubleRect(0, -200, 500, 700);
    struct Case {
        TCornerKind Kind;
        double X, Y;
    };
    // Middles are edge averages: (0 + 500) / 2 and (-200 + 700) / 2 are both 250.
    const std::vector<Case> cases{
        {ckLeftTop, 0, 700},     {ckTop, 250, 700},     {ckRightTop, 500, 700},
        {ckLeft, 0, 250},        {ckMiddle, 250, 250},  {ckRight, 500, 250},
        {ckLeftBottom, 0, -200}, {ckBottom, 250, -200}, {ckRightBottom, 500, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        ExpectPoint(DoubleRectCornerPoint(r, c.Kind), c.X, c.Y);
    }
}

TEST(GeometryTest, ClampCoordinatePointToTheF2Dot14Grid) {
    ExpectPoint(ClampCoordinatePoint({-20000, 20000}), -16384, 16383);
    ExpectPoint(ClampCoordinatePoint({-16384, 16383}), -16384, 16383);
    // Limits apply to fractions too: 16383.5 is already past the upper end.
    ExpectPoint(ClampCoordinatePoint({16383.5, -16384.5}), 16383, -16384);
}

}  // namespace
}  // namespace qm
