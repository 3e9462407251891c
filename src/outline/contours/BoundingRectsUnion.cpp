/*
 * Gathers four boxes over a series of contours: all points, ink, on-curve points, and ink seen
 * through a reverse slant. Contours come singly or as a run already measured, in any mix, and
 * Rects can be read between additions without disturbing the gathering.
 */
#include "outline/contours/BoundingRectsUnion.h"

#include <cmath>
#include <numbers>

#include "fontdata/types/Matrix.h"
#include "outline/Intersecting.h"

namespace qm {

namespace {

// Below this angle (degrees) the reverse-slanted box is the ink box.
constexpr double kNoSlant = 1e-4;

}  // namespace

void TBoundingRectsUnion::TUnion::Add(const TDoubleRect& aBox) {
    Box = Empty ? aBox : TIntersecting::MergeBoundingBoxes(Box, aBox);
    Empty = false;
}

TBoundingRectsUnion::TBoundingRectsUnion(double aAngle)
    : fSlanted(std::abs(aAngle) > kNoSlant), fRadians(aAngle * std::numbers::pi / 180) {}

TDoubleRect TBoundingRectsUnion::AddContour(const TContour& aContour) {
    fPoint.Add(aContour.CalculateFullBoundingBox());
    const TDoubleRect ink = aContour.CalculateVisualBoundingBox();
    // A contour of one point has its ink box at the origin, which would stretch the union to (0,
    // 0); it is returned but not joined.
    if (aContour.Count() > 1) fInk.Add(ink);
    fOn.Add(aContour.CalculateBoundingBoxOn());
    if (fSlanted && aContour.Count() > 2) {
        TSkewRecord skew;
        skew.AngleX = fRadians;
        fRevSlanted.Add(aContour.VisualBoundingBoxSkewed(skew));
    }
    return ink;
}

void TBoundingRectsUnion::AddFullRun(const TBoundingRects& aRects) {
    fPoint.Add(aRects.BoundingBoxPoint);
    fInk.Add(aRects.BoundingBoxInk);
    fOn.Add(aRects.BoundingBoxOn);
    if (fSlanted) fRevSlanted.Add(aRects.BoundingBoxRevSlanted);
}

TBoundingRects TBoundingRectsUnion::Rects() const {
    TBoundingRects rects;
    rects.BoundingBoxPoint = fPoint.Box;
    rects.BoundingBoxInk = fInk.Box;
    rects.BoundingBoxOn = fOn.Box;
    // Without a slant nothing ever reaches fRevSlanted.
    rects.BoundingBoxRevSlanted = fSlanted ? fRevSlanted.Box : fInk.Box;
    return rects;
}

}  // namespace qm
