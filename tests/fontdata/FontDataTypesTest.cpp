/*
 * Pins down the numeric and geometric base of the font code: tolerant comparison, rounding,
 * matrices, angles, rectangles, fixed-point numbers, bit helpers and record resets. Most tests are
 * tables or short lists of edge cases that run through one function. Several functions that look
 * alike differ on purpose-critical details, such as half-to-even against half-away rounding or
 * exact against tolerant comparison, and the cases sit on those borders. One test compares the
 * 16.16 conversions with the Python library fontTools.
 */
#include "fontdata/FontDataTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fontdata/FontOptions.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

constexpr double kPi = std::numbers::pi;

// The matrix operations change their argument in place, so a scenario that reuses a variable has
// to start again from a new identity.
TCM Identity() {
    TCM m;
    IdentityMatrix(m);
    return m;
}

// 1e-9 is a hundred times tighter than the 1e-7 of IsEqual, so a point that is only equal by
// tolerance still fails here.
void ExpectPoint(const TCoordinatePoint& aActual, double aX, double aY) {
    EXPECT_NEAR(aActual.X, aX, 1e-9);
    EXPECT_NEAR(aActual.Y, aY, 1e-9);
}

// The values sit at half and at twice the tolerance, away from the exact border. The ordering
// functions treat near values as equal: 1.0 is not less than 1.0 + 0.5e-7, and it counts as
// greater or equal although it is smaller.
TEST(FontDataTypesTest, PointEqualityUsesTheE7Tolerance) {
    const TCoordinatePoint p{100, -200};
    EXPECT_TRUE(p.IsEqual({100 + 0.5e-7, -200 - 0.5e-7}));
    EXPECT_FALSE(p.IsEqual({100 + 2e-7, -200}));
    EXPECT_FALSE(p.IsEqual({100, -200 - 2e-7}));
    EXPECT_TRUE(LessE7(1.0, 1.0 + 2e-7));
    EXPECT_FALSE(LessE7(1.0, 1.0 + 0.5e-7));
    EXPECT_TRUE(GreaterOrEqualE7(1.0, 1.0 + 0.5e-7));
    EXPECT_TRUE(SameValueE4(1.0, 1.0 + 0.9e-4));
    EXPECT_FALSE(SameValueE4(1.0, 1.0 + 2e-4));
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding away from zero would turn
// the first pair into 3, -3 and shift the results.
TEST(FontDataTypesTest, PointRoundingIsHalfToEven) {
    EXPECT_EQ(TCoordinatePoint({2.5, -2.5}).AsPoint(), (TPoint{2, -2}));
    EXPECT_EQ(TCoordinatePoint({3.5, 0.49}).AsPoint(), (TPoint{4, 0}));
    ExpectPoint(TCoordinatePoint({0.5, 1.5}).Round(), 0, 2);
}

// Matrices act on column vectors and every operation multiplies on the right,
// so the operation added last is the first one a point meets.
TEST(FontDataTypesTest, MatrixOperationAddedLastActsFirst) {
    TCM m = Identity();
    MatrixTranslate(m, 10, 0);
    MatrixScale(m, 2, 2);
    ExpectPoint(TransformCoordinate(m, {1, 1}), 12, 2);  // scaled, then moved

    m = Identity();
    MatrixScale(m, 2, 2);
    MatrixTranslate(m, 10, 0);
    ExpectPoint(TransformCoordinate(m, {1, 1}), 22, 2);  // moved, then scaled

    m = Identity();
    MatrixTranslate(m, 5, 0);
    MatrixRotate(m, kPi / 2);
    ExpectPoint(TransformCoordinate(m, {1, 0}), 5, 1);  // rotated counter-clockwise, then moved
}

TEST(FontDataTypesTest, TransformsAboutACentreKeepTheCentre) {
    const TCoordinatePoint centre{120, -45};
    TCM m = Identity();
    MatrixScaleAround(m, centre, 3, 0.5);
    ExpectPoint(TransformCoordinate(m, centre), 120, -45);
    // The point lies 1,1 from the centre. Scaling that distance gives 3,0.5, and adding the centre
    // gives 123,-44.5.
    ExpectPoint(TransformCoordinate(m, {121, -44}), 123, -44.5);

    ExpectPoint(TransformCoordinate(TRotateRecord{centre, 1.1}.Matrix(), centre), 120, -45);
    ExpectPoint(TransformCoordinate(TRotateRecord{{0, 0}, kPi / 2}.Matrix(), {1, 0}), 0, 1);
    ExpectPoint(TransformCoordinate(TScaleRecord{2, 3, {10, 10}}.Matrix(), {11, 11}), 12, 13);

    const TSkewRecord skew{centre, kPi / 4, 0};
    ExpectPoint(TransformCoordinate(skew.Matrix(), centre), 120, -45);
    // The point is 1 above the centre, and tan 45° = 1 moves it by 1 in x. At the height of the
    // centre the shift is 0, so the centre stays put.
    ExpectPoint(TransformCoordinate(skew.Matrix(), {120, -44}), 121, -44);
}

TEST(FontDataTypesTest, MakeMatrixIsTheCompositeTransform) {
    ExpectPoint(TransformCoordinate(MakeMatrix(10, 20, 1, 1, 0, 0), {1, 1}), 11, 21);
    // The last argument adds a share of y to x: 0 + 0.5 * 2 = 1. The fifth does the reverse and
    // adds a share of x to y, so swapping the two skews the wrong axis.
    ExpectPoint(TransformCoordinate(MakeMatrix(0, 0, 1, 1, 0, 0.5), {0, 2}), 1, 2);
    ExpectPoint(TransformCoordinate(MakeMatrix(0, 0, 1, 1, 0.5, 0), {2, 0}), 2, 1);
    // 5 * 0.5 = 2.5 and 3 * 1.5 = 4.5 are both ties and go to the even 2 and 4.
    EXPECT_EQ(TransformPoint(MakeMatrix(0, 0, 0.5, 1.5, 0, 0), {5, 3}), (TPoint{2, 4}));
}

TEST(FontDataTypesTest, FontMatrixChecksAndRounding) {
    // A CFF FontMatrix [a b c d e f] maps x' = a*x + c*y + e, y' = b*x + d*y + f.
    const auto fontMatrix = [](double a, double b, double c, double d, double e, double f) {
        // The rows hold the equations for x' and y', so b lands in m[1][0] and c in m[0][1].
        // Filling the rows with a, b and c, d would swap the skews.
        return TCM{{{a, c, e}, {b, d, f}, {0, 0, 1}}};
    };
    EXPECT_TRUE(IsDefaultFontMatrix(fontMatrix(0.001, 0, 0, 0.001, 0, 0)));
    EXPECT_FALSE(IsDefaultFontMatrix(fontMatrix(0.002, 0, 0, 0.001, 0, 0)));
    EXPECT_FALSE(IsIdentityMatrix(fontMatrix(0.001, 0, 0, 0.001, 0, 0)));

    TCM m = fontMatrix(0.000999999999, 0.0002000000004, 0, 0.001, 0, 0);
    // Scaling by 1000 gives 0.999999999 and 0.2000000004. Rounding to five decimals makes them
    // exactly 1 and 0.2, which the plain EXPECT_EQ below relies on.
    MatrixScaleUniform(m, 1000);
    RoundMatrix(m);
    EXPECT_EQ(m[1][0], 0.2);  // a skew survives
    m[1][0] = 0;
    EXPECT_TRUE(IsIdentityMatrix(m));  // 0.999999999 became exactly 1

    TCM other{{{-0.123456, 2.5, 0}, {0, 1, 0}, {0, 0, 1}}};
    RoundMatrix(other);
    EXPECT_DOUBLE_EQ(other[0][0], -0.12346);
    EXPECT_EQ(other[0][1], 2.5);

    TCM nearly = Identity();
    nearly[0][2] = 0.5e-7;
    EXPECT_TRUE(SameMatrix(nearly, Identity()));
    // The bottom row takes part in the comparison too, though it is 0, 0, 1 in an ordinary affine
    // matrix.
    nearly[2][2] = 1 + 2e-7;
    EXPECT_FALSE(SameMatrix(nearly, Identity()));
}

// Angles start at the positive y axis and grow clockwise, so 1,0 gives 90°. The two units are not
// a plain conversion of each other: for -1,0 the radians are 3π/2 (270°) but the degrees are -90,
// and for two equal points they are 0 and 90. The radians are not kept in one full positive turn
// either, since -1,1 gives -π/4.
TEST(FontDataTypesTest, PointAngleAtTheAxes) {
    struct Case {
        TCoordinatePoint To;
        double Radians;
        double Degrees;
    };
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
        // The table holds whole coordinates, so AsPoint loses nothing and the integer variant must
        // give the same angle.
        EXPECT_NEAR(PointAngleInt({0, 0}, c.To.AsPoint()), c.Radians, 1e-12);
        EXPECT_NEAR(PointAngleDeg({0, 0}, c.To), c.Degrees, 1e-12);
    }
    // The tiny y counts as zero. Without that, the result would be off by about 5.7e-12 degrees
    // and this exact comparison would fail.
    EXPECT_EQ(PointAngleDeg({0, 0}, {-1, 1e-13}), -90);
}

// The result lies above -180 and up to 180, with right turns positive. With headings as in
// PointAngleDeg, going along x (90) and then up (0) is 0 - 90 = -90. Across the seam, going down
// (180) and then left (-90) gives -270, which must be brought back by 360 to 90.
TEST(FontDataTypesTest, TurnAngleStaysWithinTheHalfOpenRange) {
    struct Case {
        TCoordinatePoint P1, P2, P3;
        double Turn;
    };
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
        // The tolerance is tight enough for the last case: a dy of 0.5e-8 taken at face value
        // would give a turn of about 5.7e-7 degrees.
        EXPECT_NEAR(TurnAngleDeg(c.P1, c.P2, c.P3), c.Turn, 1e-9);
    }
}

TEST(FontDataTypesTest, SlopesAndLines) {
    // A zero first argument gives +90, or 0 if both are zero, while 1,1 gives -45. The sign is
    // thus the reverse of the slope, except for the vertical case.
    EXPECT_EQ(SlopeToAngle(0, 5), 90);
    EXPECT_EQ(SlopeToAngle(5, 0), 0);
    EXPECT_EQ(SlopeToAngle(0, 0), 0);
    EXPECT_NEAR(SlopeToAngle(1, 1), -45, 1e-12);

    // The 7 and 9 are marks that show the outputs are left untouched for a vertical line. Callers
    // must look at the flag before they use them. An x difference of 0.5e-8 still counts as
    // vertical.
    double slope = 7, intercept = 9;
    bool vertical = false;
    LineSlopeIntercept({TCoordinatePoint{3, 0}, TCoordinatePoint{3 + 0.5e-8, 10}}, slope, intercept,
                       vertical);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(slope, 7);
    EXPECT_EQ(intercept, 9);
    // The slope is (7 - 3) / (3 - 1) = 2 and the intercept is 3 - 2 * 1 = 1.
    LineSlopeIntercept({TCoordinatePoint{1, 3}, TCoordinatePoint{3, 7}}, slope, intercept,
                       vertical);
    EXPECT_FALSE(vertical);
    EXPECT_EQ(slope, 2);
    EXPECT_EQ(intercept, 1);
}

TEST(FontDataTypesTest, RectanglesIncludeTheirEdges) {
    // The corners are given in reverse, larger one first, and come out ordered with Left and Top
    // as the smaller values.
    const TDoubleRect r = TDoubleRect::Create({10, 20}, {0, 0}, true);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 10);
    EXPECT_EQ(r.Bottom, 20);
    EXPECT_TRUE(r.Contains(TCoordinatePoint{10, 5}));
    EXPECT_TRUE(r.Contains(TPoint{0, 20}));
    // Contains is exact, so 1e-9 outside is outside. The overlap test below accepts a gap of
    // 0.5e-7, so two rectangles may overlap without sharing a point.
    EXPECT_FALSE(r.Contains(TCoordinatePoint{10 + 1e-9, 5}));
    EXPECT_TRUE(r.Contains(TRect{0, 0, 10, 20}));
    EXPECT_FALSE(r.Contains(MakeDoubleRect(-1, 0, 10, 20)));

    EXPECT_TRUE(DoubleRectsOverlap(r, MakeDoubleRect(10, 0, 30, 5)));
    EXPECT_TRUE(DoubleRectsOverlap(r, MakeDoubleRect(10 + 0.5e-7, 20, 30, 25)));
    EXPECT_FALSE(DoubleRectsOverlap(r, MakeDoubleRect(10 + 2e-7, 0, 30, 5)));

    // The edges are rounded one by one with ties to even: 0.5, 1.5, 2.5, -0.5 become 0, 2, 2, 0.
    // They are not reordered, so Top stays larger than Bottom. The outer variant rounds Left and
    // Top down and Right and Bottom up, so 2.1 becomes 3 and nothing is cut off.
    EXPECT_EQ(DoubleRectToRect(MakeDoubleRect(0.5, 1.5, 2.5, -0.5)), (TRect{0, 2, 2, 0}));
    EXPECT_EQ(DoubleRectToRectOuter(MakeDoubleRect(-0.5, 1.5, 2.1, 3)), (TRect{-1, 1, 3, 3}));
    const TDoubleRect grown = DoubleRectOfPoints({5, 5}, {-1, 7}, {3, -2}, {4, 4});
    EXPECT_EQ(grown.Left, -1);
    EXPECT_EQ(grown.Top, -2);
    EXPECT_EQ(grown.Right, 5);
    EXPECT_EQ(grown.Bottom, 7);
}

TEST(FontDataTypesTest, CornerPointsUseGlyphOrientation) {
    // Top holds the smaller y, so the corner called "left top" is (Left, Bottom).
    const TDoubleRect r = MakeDoubleRect(0, -200, 500, 700);
    struct Case {
        TCornerKind Kind;
        double X, Y;
    };
    // Middle values are the averages of the edges: (0 + 500) / 2 and (-200 + 700) / 2 are both
    // 250.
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

// The limits are not symmetric: the upper one is 16383, the lower one -16384. Each coordinate is
// limited separately, and 16383.5 comes back to 16383.
TEST(FontDataTypesTest, ClampCoordinatePointToTheF2Dot14Grid) {
    ExpectPoint(ClampCoordinatePoint({-20000, 20000}), -16384, 16383);
    ExpectPoint(ClampCoordinatePoint({-16384, 16383}), -16384, 16383);
    ExpectPoint(ClampCoordinatePoint({16383.5, -16384.5}), 16383, -16384);
}

// Unlike the point rounding above, ties go away from zero: 3 / 2 gives 2 and -3 / 2 gives -2. A
// zero divisor gives -1, which is also a possible real result, so callers that must tell them
// apart have to check the divisor first.
TEST(FontDataTypesTest, MulDivRoundRoundsHalvesAwayFromZero) {
    struct Case {
        int32_t A, B, C, Result;
    };
    // 46341 * 46341 = 2147488281 is just beyond a signed 32-bit number, so the product needs a
    // wider type. Half of it is 1073744140.5, which rounds up to 1073744141.
    const std::vector<Case> cases{
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {3, -1, 2, -2},
        {-3, -1, -2, -2},
        {5, 1, 4, 1},
        {-5, 1, 4, -1},
        {7, 1, 4, 2},
        {1, 1, 0, -1},
        {0, 5, 0, -1},
        {1000000, 1000000, 3, 2147483647},  // saturates
        {46341, 46341, 2, 1073744141},      // product beyond 32 bits, exact half
        {2147483647, 2147483647, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " * " << c.B << " / " << c.C);
        EXPECT_EQ(MulDivRound(c.A, c.B, c.C), c.Result);
    }
}

// A value fits if it is still within -32768 to 32767 after multiplying by 16384 and rounding. The
// rounding comes first, so a value slightly below -2.0 can still pass.
TEST(FontDataTypesTest, F2Dot14LimitsRoundHalfToEven) {
    struct Case {
        double Value;
        bool Fits;
    };
    const std::vector<Case> cases{
        {1.99993896484375, true},  // 32767 / 16384
        {2.0, false},
        {32767.5 / 16384, false},  // half rounds to the even 32768
        {32766.5 / 16384, true},   // half rounds to the even 32766
        {-2.0, true},
        {-32768.5 / 16384, true},  // half rounds to the even -32768
        {-32769.5 / 16384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(IsF2Dot14(c.Value), c.Fits);
    }
    // The comparison works in steps of 1/16384: 8192.4 rounds to 8192 and counts as equal to 0.5,
    // while 8192.6 becomes 8193 and counts as greater.
    EXPECT_TRUE(GreaterOrEqualF2Dot14(0.5, 0.5 + 0.4 / 16384));
    EXPECT_FALSE(GreaterOrEqualF2Dot14(0.5, 0.5 + 0.6 / 16384));
    EXPECT_TRUE(LessOrEqualF2Dot14(0.5 + 0.4 / 16384, 0.5));
    EXPECT_FALSE(LessOrEqualF2Dot14(0.5 + 0.6 / 16384, 0.5));
}

TEST(FontDataTypesTest, NumericClampsAndBits) {
    EXPECT_EQ(ClampToWord(-1), 0);
    EXPECT_EQ(ClampToWord(70000), 65535);
    EXPECT_EQ(ClampToSmallInt(-40000), -32768);
    EXPECT_EQ(ClampToSmallInt(40000), 32767);
    EXPECT_TRUE(IsInt8(-128));
    EXPECT_FALSE(IsInt8(128));
    EXPECT_TRUE(IsUInt32(4294967295LL));
    EXPECT_FALSE(IsUInt32(4294967296LL));
    EXPECT_FALSE(IsUInt32(-1));
    EXPECT_EQ(SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(SetBit(0, 33), 2u);  // modulo 32
    // The bit number is taken modulo 32 for negative numbers too, so -1 means bit 31. An
    // out-of-range number is not ignored but changes another bit.
    EXPECT_EQ(SetBit(0, -1), 0x80000000u);
    EXPECT_TRUE(IsBitSet(0x80000000u, 63));
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
    EXPECT_EQ(ChangeBit(1, 1, true), 3u);
    EXPECT_EQ(ChangeBit(3, 32, false), 2u);
    EXPECT_EQ(CompareBoolean(false, true), -1);
    // This comparison is exact, in contrast to the E7 functions, so a difference of 1e-12 already
    // decides the order.
    EXPECT_EQ(CompareDouble(1.0, 1.0 + 1e-12), -1);
}

TEST(FontDataTypesTest, FixedHalvesAndMarkers) {
    TFixedRec f;
    // Major is the value rounded down, and Minor is a fraction that is added, even for negative
    // numbers: -2 + 32768/65536 = -1.5. Reading the halves as -2 and a half, or -2.5, would be
    // wrong.
    f.Major = -2;
    f.Minor = 32768;
    EXPECT_EQ(f.AsDouble(), -1.5);
    EXPECT_EQ(static_cast<uint32_t>(f.Raw()), 0xFFFE8000u);
    f.SetDouble(-1.5);
    EXPECT_EQ(f.Major, -2);
    EXPECT_EQ(f.Minor, 32768);

    f.SetIsMax();
    EXPECT_TRUE(f.IsMax());
    EXPECT_FALSE(f.IsMin());
    EXPECT_EQ(f.ToStringDec(), "INF");
    EXPECT_EQ(f.ToStringUI(), "INF");
    f.SetIsMin();
    EXPECT_TRUE(f.IsMin());
    EXPECT_EQ(f.ToStringDec(), "-INF");
    EXPECT_EQ(f.ToStringUI(), "-INF");
    f.SetDouble(-32768.0);  // the same bits as the minimum marker
    EXPECT_TRUE(f.IsMin());

    // Out of range: saturate at the markers instead of wrapping round.
    f.SetDouble(1e9);
    EXPECT_TRUE(f.IsMax());
    f.SetDouble(-1e9);
    EXPECT_TRUE(f.IsMin());
    EXPECT_EQ(DoubleToFixed(0.5 / 65536), 0);  // exact half to even
    EXPECT_EQ(DoubleToFixed(1.5 / 65536), 2);

    f.SetDouble(2.25);
    EXPECT_EQ(f.ToStringDec(), "2.25");
}

TEST(FontDataTypesTest, FontVersionStrings) {
    struct Case {
        int16_t Major;
        uint16_t Minor;
        const char* Text;
    };
    // The fraction is rounded to three decimals: 655/65536 = 0.009995 gives .010, where cutting
    // off would give .009. It is capped at .999, so 2 + 65535/65536 stays 2.999 and does not turn
    // into 3.000.
    const std::vector<Case> cases{
        {1, 32768, "1.500"}, {2, 65535, "2.999"}, {2, 0, "2.000"},
        {1, 66, "1.001"},    {3, 655, "3.010"},   {12, 65503, "12.999"},
    };
    for (const Case& c : cases) {
        TFixedRec f;
        f.Major = c.Major;
        f.Minor = c.Minor;
        EXPECT_EQ(f.ToFontVersionString(), QString::fromLatin1(c.Text));
    }
}

// fontTools rounds ties upwards and does not saturate, so the table avoids
// exact halves and stays inside the 16.16 range.
TEST(FontDataTypesTest, FixedMatchesFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const std::vector<double> values{0.0,
                                     1.0 / 3,
                                     -1.0 / 3,
                                     -1.5,
                                     0.1,
                                     -0.1,
                                     1.99993896484375,
                                     12.34567,
                                     -32768.0,
                                     32767.99998474121,  // the largest 16.16 value
                                     32767.9999,
                                     -32767.99999,
                                     0.7 / 65536,
                                     -0.7 / 65536};
    const std::vector<int64_t> raws{0,          1,      -1,    0x7FFFFFFF, -2147483647 - 1,
                                    0x00018000, -98304, 0x5555};
    // The script gets one number per line, with "--" between the values and the raw numbers. 17
    // significant digits are enough to restore a double exactly, so both sides convert the same
    // value.
    QString input;
    for (double v : values)
        input += QString::number(v, 'g', 17) + QLatin1Char('\n');
    input += QLatin1String("--\n");
    for (int64_t r : raws)
        input += QString::number(r) + QLatin1Char('\n');

    // The output has the same layout as the input. Python's repr prints a float so that reading it
    // back gives the identical double.
    const auto result = test::RunPython(
        QStringLiteral("import sys\n"
                       "from fontTools.misc.fixedTools import floatToFixed, fixedToFloat\n"
                       "floats, raws = sys.stdin.read().split('--')\n"
                       "for v in floats.split(): print(floatToFixed(float(v), 16))\n"
                       "print('--')\n"
                       "for r in raws.split(): print(repr(fixedToFloat(int(r), 16)))\n"),
        {}, input.toLatin1());
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    // Trimming first removes the final line break, which would otherwise add an empty entry to the
    // list. The count must be right before the loops index into it, hence the ASSERT.
    const QList<QByteArray> lines = result.StdOut.trimmed().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(values.size() + 1 + raws.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(DoubleToFixed(values[i]),
                  lines[static_cast<qsizetype>(i)].trimmed().toLongLong());
    }
    for (size_t i = 0; i < raws.size(); ++i) {
        SCOPED_TRACE(raws[i]);
        // The raw results start after the values and the separator line: with 14 values the first
        // one is at index 15.
        const QByteArray expected = lines[static_cast<qsizetype>(values.size() + 1 + i)].trimmed();
        // Exact equality is right here, since a 32-bit integer divided by 65536 always fits a
        // double without rounding.
        EXPECT_EQ(FixedToDouble(static_cast<int32_t>(raws[i])), expected.toDouble());
        EXPECT_EQ(TFixedRec::FromRaw(static_cast<int32_t>(raws[i])).AsDouble(),
                  expected.toDouble());
    }
}

TEST(FontDataTypesTest, RecordInitialisers) {
    TGlyphMetrics metrics;
    // Writing BaseR directly does not make the value count as set, so Base still returns 0.
    // SetBase has to be used, and Init takes the set state away again but leaves Suffix alone.
    metrics.BaseR = 40;
    EXPECT_EQ(metrics.Base(), 0);
    metrics.SetBase(-12);
    metrics.SetCap(700);
    EXPECT_EQ(metrics.Base(), -12);
    metrics.Suffix = QStringLiteral(".sc");
    metrics.Init();
    metrics.BaseR = 40;
    EXPECT_EQ(metrics.Base(), 0);
    EXPECT_TRUE(metrics.fMetricsOrigin.IsEmpty());
    EXPECT_EQ(metrics.Suffix, ".sc");

    TCalculatedProperties props;
    props.MaxPoints = 9;
    props.MaxPointsIndex = 3;
    props.FirstCharacter = 32;
    props.LastCharacterIndex = 7;
    props.BoundingBoxInfo.xMinIndex = 5;
    // Init resets the computed maxima to 0 and their glyph indices to -1, since 0 would be a valid
    // index. The character range is left as it was, so reusing a record carries the old range
    // over.
    props.Init();
    EXPECT_EQ(props.MaxPoints, 0);
    EXPECT_EQ(props.MaxPointsIndex, -1);
    EXPECT_EQ(props.FirstCharacter, 32);
    EXPECT_EQ(props.LastCharacterIndex, 7);
    EXPECT_EQ(props.BoundingBoxInfo.xMinIndex, -1);

    TOutlineDrawOptions options;
    options.SlantAngle = 12;
    options.ShowNodes = true;
    // InitEx sets the mode, the pen width and the node display but keeps SlantAngle, so it is not
    // a full reset. Three times the argument gives a pen of 2.1 and not 3, so the width does not
    // grow in proportion.
    options.InitEx(96);
    EXPECT_EQ(options.GlyphOutlineMode, gomFMX_Winding);
    EXPECT_EQ(options.PenWidth, 1.0f);
    EXPECT_EQ(options.SlantAngle, 12);
    EXPECT_FALSE(options.ShowNodes);
    options.InitEx(288);
    EXPECT_NEAR(options.PenWidth, 2.1f, 1e-6);
}

TEST(FontDataTypesTest, TagsKeepAtMostFourCharacters) {
    // Short tags are not padded: "cvt" has length 3 and differs from "cvt " with a trailing space.
    // Longer text is cut to four characters, and a byte above 0x7F passes through unchanged.
    EXPECT_EQ(TTag("cvt").Length(), 3);
    EXPECT_NE(TTag("cvt"), TTag("cvt "));
    EXPECT_EQ(TTag("glyphs"), TTag("glyp"));
    EXPECT_EQ(TTag(QByteArray("TSI\xA9")).ToByteArray(), QByteArray("TSI\xA9"));
}

TEST(FontDataTypesTest, ExportVarSettingSwapsTheLastTwo) {
    EXPECT_EQ(ExportVarFromSetting(1), evAllMasters);
    EXPECT_EQ(ExportVarFromSetting(2), evAllInstances);
    EXPECT_EQ(ExportVarFromSetting(3), evSingleInstance);
    EXPECT_EQ(ExportVarFromSetting(4), evFromAxisValues);
    // Numbers on either side of 1 to 4 fall back to evVariable, so an unknown stored setting gives
    // a usable choice and no error.
    EXPECT_EQ(ExportVarFromSetting(0), evVariable);
    EXPECT_EQ(ExportVarFromSetting(5), evVariable);
}

}  // namespace
}  // namespace qm
