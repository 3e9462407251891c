/*
 * Reduces a grid's four corners to the size of its straightened rectangle and six projective
 * coefficients, computed once so that mapping a point takes only a little arithmetic.
 */
#include "template/generation/GridMap.h"

#include <cmath>

#include "template/generation/PageAnalysis.h"

namespace qm {

TGridMap::TGridMap(const TTemplateFrameInfo& aGrid)
    : fX{aGrid.TopLeft.X, aGrid.TopRight.X, aGrid.BottomRight.X, aGrid.BottomLeft.X},
      fY{aGrid.TopLeft.Y, aGrid.TopRight.Y, aGrid.BottomRight.Y, aGrid.BottomLeft.Y} {
    auto length = [&](int a, int b) { return std::hypot(fX[b] - fX[a], fY[b] - fY[a]); };
    fWidth = (length(0, 1) + length(3, 2)) / 2.0;
    fHeight = (length(0, 3) + length(1, 2)) / 2.0;
    auto same = [](double a, double b) { return std::abs(a - b) < 1e-7; };
    fUpright = same(fY[0], fY[1]) && same(fY[3], fY[2]) && same(fX[0], fX[3]) && same(fX[1], fX[2]);
    // The unit square onto the quadrilateral (corners in the order
    // top-left, top-right, bottom-right, bottom-left).
    const double dx1 = fX[1] - fX[2], dx2 = fX[3] - fX[2], dx3 = fX[0] - fX[1] + fX[2] - fX[3];
    const double dy1 = fY[1] - fY[2], dy2 = fY[3] - fY[2], dy3 = fY[0] - fY[1] + fY[2] - fY[3];
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) {
        // Makes Valid() false; callers must check it before ToPage, which divides by both sizes.
        fWidth = fHeight = 0;  // three corners on a line
        return;
    }
    // For a parallelogram dx3 and dy3 are 0, so both terms vanish and the divisor stays 1.
    fG = (dx3 * dy2 - dx2 * dy3) / den;
    fH = (dx1 * dy3 - dx3 * dy1) / den;
    // Chosen so that corners map exactly: at (1, 0) AtFractions gives (fA + fX[0]) / (fG + 1) =
    // fX[1].
    fA = fX[1] - fX[0] + fG * fX[1];
    fB = fX[3] - fX[0] + fH * fX[3];
    fD = fY[1] - fY[0] + fG * fY[1];
    fE = fY[3] - fY[0] + fH * fY[3];
}

}  // namespace qm
