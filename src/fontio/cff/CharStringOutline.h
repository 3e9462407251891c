#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/Matrix.h"
#include "fontio/cff/CFFDataTypes.h"

namespace qm {

class TOutlineElements;

// Turns the drawing operators of a Type 2 or CFF2 charstring into cubic
// contours of an outline. The points of the open contour are gathered here and
// become a path when the contour closes: its last point is dropped when it
// lies on the first, and the font matrix maps the points into font units.
class TCharStringOutline {
public:
    // aMatrix is applied to every closed contour unless it is the identity.
    TCharStringOutline(TOutlineElements& aElements, const TCM& aMatrix);

    TCoordinatePoint Current() const { return fCurrent; }
    bool HasOpenContour() const { return !fPoints.empty(); }

    // Closes the open contour and starts one at the current point moved by (dx, dy).
    void MoveTo(double aDx, double aDy);
    void LineTo(double aDx, double aDy);
    void CurveTo(double aDx1, double aDy1, double aDx2, double aDy2, double aDx3, double aDy3);
    // Makes the open contour a path of the outline; nothing when none is open.
    void Close();

    // A line, curve or flex operator with its operands in push order. Operands
    // left over after the last whole segment are ignored; too few for a flex
    // raise "Stack underflow".
    void Draw(TType2Operator aOperator, const double* aArgs, int32_t aCount);

private:
    struct TPoint {
        double X, Y;
        bool On;
    };
    void StartIfNeeded();

    TOutlineElements& fElements;
    TCM fMatrix;
    bool fTransform;
    TCoordinatePoint fCurrent{0, 0};
    std::vector<TPoint> fPoints;
};

}  // namespace qm
