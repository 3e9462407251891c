/*
 * Builds and applies 3 x 3 affine transforms. The records start from the identity and append
 * operations; translation, scale, rotation and skew all pass through MultiplyRight and
 * MatrixMultiply. Because the operation appended last acts first on a point, code that works about
 * a centre reads backwards: move back, transform, move to the origin.
 */
#include "fontdata/types/Matrix.h"

#include <cmath>
#include <numbers>

#include "fontdata/types/Numbers.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

TCM Identity() {
    TCM m{};
    IdentityMatrix(m);
    return m;
}

void MultiplyRight(TCM& M, const TCM& aOp) {
    TCM result;
    MatrixMultiply(M, aOp, result);
    M = result;
}

}  // namespace

// On a point the last line acts first: PerformPoint moves to the origin, the skew runs, and the
// point moves back, so PerformPoint itself stays fixed.
TCM TSkewRecord::Matrix() const {
    TCM m = Identity();
    MatrixTranslatePoint(m, PerformPoint);
    MatrixSkew(m, AngleX, AngleY);
    MatrixTranslate(m, -PerformPoint.X, -PerformPoint.Y);
    return m;
}

void TSkewRecord::RoundToDegrees() {
    // Goes through degrees and back: 0.2 rad is about 11.46 degrees, becomes 11 and is stored as
    // about 0.192 rad.
    AngleX = static_cast<double>(qm::Round(AngleX * 180.0 / std::numbers::pi)) * std::numbers::pi /
             180.0;
    AngleY = static_cast<double>(qm::Round(AngleY * 180.0 / std::numbers::pi)) * std::numbers::pi /
             180.0;
}

TCM TScaleRecord::Matrix() const {
    TCM m = Identity();
    MatrixScaleAround(m, Center, ScaleX, ScaleY);
    return m;
}

TCM TRotateRecord::Matrix() const {
    TCM m = Identity();
    MatrixTranslatePoint(m, Center);
    MatrixRotate(m, Angle);
    MatrixTranslate(m, -Center.X, -Center.Y);
    return m;
}

// --- Matrix helpers ----------------------------------------------------------------

void IdentityMatrix(TCM& M) {
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            M[r][c] = r == c ? 1.0 : 0.0;
}

TCM MakeMatrix(double dx, double dy, double xScale, double yScale, double scale01, double scale10) {
    return TCM{{{xScale, scale10, dx}, {scale01, yScale, dy}, {0, 0, 1}}};
}

void TranslationMatrix(TCM& M, double dx, double dy) {
    IdentityMatrix(M);
    MatrixTranslate(M, dx, dy);
}

void MatrixTranslate(TCM& M, double dx, double dy) {
    MultiplyRight(M, TCM{{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}});
}

void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& P) {
    MatrixTranslate(M, P.X, P.Y);
}

void MatrixScale(TCM& M, double sx, double sy) {
    MultiplyRight(M, TCM{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}});
}

void MatrixScaleUniform(TCM& M, double s) {
    MatrixScale(M, s, s);
}

// With C = (100, 0) and sx = 2, x = 150 becomes 50, then 100, then 200, while x = 100 stays put.
void MatrixScaleAround(TCM& M, const TCoordinatePoint& C, double sx, double sy) {
    MatrixTranslate(M, C.X, C.Y);
    MatrixScale(M, sx, sy);
    MatrixTranslate(M, -C.X, -C.Y);
}

void MatrixRotate(TCM& M, double aAngle) {
    const double c = std::cos(aAngle);
    const double s = std::sin(aAngle);
    // A positive angle turns counter-clockwise with y up: a quarter turn takes (1, 0) to (0, 1).
    MultiplyRight(M, TCM{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}});
}

void MatrixSkew(TCM& M, double ax, double ay) {
    // Both shears sit in one matrix and act on the original coordinates; this differs from skewing
    // by ax and then by ay.
    MultiplyRight(M, TCM{{{1, std::tan(ax), 0}, {std::tan(ay), 1, 0}, {0, 0, 1}}});
}

void MatrixMultiply(const TCM& A, const TCM& B, TCM& C) {
    // Filling a local first lets C be the same matrix as A or B.
    TCM result{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            result[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
    C = result;
}

TCoordinatePoint TransformCoordinate(const TCM& M, const TCoordinatePoint& P) {
    return {M[0][0] * P.X + M[0][1] * P.Y + M[0][2], M[1][0] * P.X + M[1][1] * P.Y + M[1][2]};
}

TPoint TransformPoint(const TCM& M, const TPoint& P) {
    // Calculates in double and rounds once at the end; results beyond 32 bits saturate in AsPoint.
    return TransformCoordinate(M, PointToCoordinatePoint(P)).AsPoint();
}

bool IsIdentityMatrix(const TCM& M) {
    // Exact comparison: a matrix that only comes close to the identity after calculation fails
    // here but can pass SameMatrix.
    return M == Identity();
}

bool IsDefaultFontMatrix(const TCM& M) {
    return M == TCM{{{0.001, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
}

bool SameMatrix(const TCM& A, const TCM& B) {
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            if (!SameValueE7(A[r][c], B[r][c])) return false;
    return true;
}

void RoundMatrix(TCM& M) {
    // Scales, rounds and scales back: 0.123456 becomes 12345.6, then 12346, then 0.12346.
    // Translations are rounded too.
    for (auto& row : M)
        for (double& v : row)
            v = static_cast<double>(qm::Round(v * 100000.0)) / 100000.0;
}

}  // namespace qm
