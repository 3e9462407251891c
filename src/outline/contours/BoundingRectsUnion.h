#pragma once

#include "fontdata/types/Geometry.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

// CalcBoundings' boxes gathered run by run: the runs of a contour list added
// in order give the boxes of the whole list, so a run whose boxes are known
// already need not be visited again.
class TBoundingRectsUnion {
public:
    // aAngle in degrees, as CalcBoundings.
    explicit TBoundingRectsUnion(double aAngle);
    // Returns the contour's own ink box, which is made for every contour (one
    // without segments is the empty box at the origin).
    TDoubleRect AddContour(const TContour& aContour);
    // aRects are the boxes CalcBoundings found at the same angle for a run of
    // at least one contour whose every contour has more than two points, so
    // that each of them counted in each box.
    void AddFullRun(const TBoundingRects& aRects);
    TBoundingRects Rects() const;

private:
    // Starts from the first contributing box, so a box away from the origin
    // does not grow to include it.
    struct TUnion {
        bool Empty = true;
        TDoubleRect Box;
        void Add(const TDoubleRect& aBox);
    };
    bool fSlanted;
    double fRadians;
    TUnion fPoint;
    TUnion fInk;
    TUnion fOn;
    TUnion fRevSlanted;
};

}  // namespace qm
