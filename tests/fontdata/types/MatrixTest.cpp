#include "fontdata/types/Matrix.h"

#include <gtest/gtest.h>

#include <numbers>

namespace qm {
namespace {

constexpr double kPi = std::numbers::pi;

TCM Identity() {
    TCM m;
    IdentityMatrix(m);
    return m;
}

void ExpectPoint(const TCoordinatePoint& aActual, double aX, double aY) {
    EXPECT_NEAR(aActual.X, aX, 1e-9);
    EXPECT_NEAR(aActual.Y, aY, 1e-9);
}

// Matrices act on column vectors and every operation multiplies on the right,
// so the operation added last is the first one a point meets.
TEST(MatrixTest, MatrixOperationAddedLastActsFirst) {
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

TEST(MatrixTest, TransformsAboutACentreKeepTheCentre) {
    const TCoordinatePoint centre{120, -45};
    TCM m = Identity();
    MatrixScaleAround(m, centre, 3, 0.5);
    ExpectPoint(TransformCoordinate(m, centre), 120, -45);
    ExpectPoint(TransformCoordinate(m, {121, -44}), 123, -44.5);

    ExpectPoint(TransformCoordinate(TRotateRecord{centre, 1.1}.Matrix(), centre), 120, -45);
    ExpectPoint(TransformCoordinate(TRotateRecord{{0, 0}, kPi / 2}.Matrix(), {1, 0}), 0, 1);
    ExpectPoint(TransformCoordinate(TScaleRecord{2, 3, {10, 10}}.Matrix(), {11, 11}), 12, 13);

    const TSkewRecord skew{centre, kPi / 4, 0};
    ExpectPoint(TransformCoordinate(skew.Matrix(), centre), 120, -45);
    ExpectPoint(TransformCoordinate(skew.Matrix(), {120, -44}), 121, -44);
}

TEST(MatrixTest, MakeMatrixIsTheCompositeTransform) {
    ExpectPoint(TransformCoordinate(MakeMatrix(10, 20, 1, 1, 0, 0), {1, 1}), 11, 21);
    ExpectPoint(TransformCoordinate(MakeMatrix(0, 0, 1, 1, 0, 0.5), {0, 2}), 1, 2);
    ExpectPoint(TransformCoordinate(MakeMatrix(0, 0, 1, 1, 0.5, 0), {2, 0}), 2, 1);
    EXPECT_EQ(TransformPoint(MakeMatrix(0, 0, 0.5, 1.5, 0, 0), {5, 3}), (TPoint{2, 4}));
}

TEST(MatrixTest, FontMatrixChecksAndRounding) {
    // A CFF FontMatrix [a b c d e f] maps x' = a*x + c*y + e, y' = b*x + d*y + f.
    const auto fontMatrix = [](double a, double b, double c, double d, double e, double f) {
        return TCM{{{a, c, e}, {b, d, f}, {0, 0, 1}}};
    };
    EXPECT_TRUE(IsDefaultFontMatrix(fontMatrix(0.001, 0, 0, 0.001, 0, 0)));
    EXPECT_FALSE(IsDefaultFontMatrix(fontMatrix(0.002, 0, 0, 0.001, 0, 0)));
    EXPECT_FALSE(IsIdentityMatrix(fontMatrix(0.001, 0, 0, 0.001, 0, 0)));

    TCM m = fontMatrix(0.000999999999, 0.0002000000004, 0, 0.001, 0, 0);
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
    nearly[2][2] = 1 + 2e-7;
    EXPECT_FALSE(SameMatrix(nearly, Identity()));
}

}  // namespace
}  // namespace qm
