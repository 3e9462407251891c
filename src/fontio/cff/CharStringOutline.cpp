/*
 * Turns the path operators of a charstring into contours. Draw splits an operand list into
 * relative steps, and LineTo and CurveTo add them to the current point and gather absolute points.
 * Close hands the gathered points to the outline as one path and applies the matrix only then, so
 * the current point stays in charstring units. MoveTo closes the contour before it, but the last
 * contour needs a Close from the caller. The current point survives a close, since the next move
 * is relative to it.
 */
#include "fontio/cff/CharStringOutline.h"

#include <cmath>

#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

TCharStringOutline::TCharStringOutline(TOutlineElements& aElements, const TCM& aMatrix)
    : fElements(aElements), fMatrix(aMatrix), fTransform(!IsIdentityMatrix(aMatrix)) {}

void TCharStringOutline::StartIfNeeded() {
    // A segment before any move starts at the current point, as a move by
    // nothing would.
    if (fPoints.empty()) fPoints.push_back({fCurrent.X, fCurrent.Y, true});
}

void TCharStringOutline::MoveTo(double aDx, double aDy) {
    Close();
    fCurrent.X += aDx;
    fCurrent.Y += aDy;
    fPoints.push_back({fCurrent.X, fCurrent.Y, true});
}

void TCharStringOutline::LineTo(double aDx, double aDy) {
    StartIfNeeded();
    fCurrent.X += aDx;
    fCurrent.Y += aDy;
    fPoints.push_back({fCurrent.X, fCurrent.Y, true});
}

void TCharStringOutline::CurveTo(double aDx1, double aDy1, double aDx2, double aDy2, double aDx3,
                                 double aDy3) {
    StartIfNeeded();
    // Each pair is relative to the point before it, not to the start of the curve. From (10, 0)
    // the steps (0, 5), (5, 5), (5, 0) give the control points (10, 5) and (15, 10) and the end
    // (20, 10).
    const double x1 = fCurrent.X + aDx1, y1 = fCurrent.Y + aDy1;
    const double x2 = x1 + aDx2, y2 = y1 + aDy2;
    fCurrent.X = x2 + aDx3;
    fCurrent.Y = y2 + aDy3;
    fPoints.push_back({x1, y1, false});
    fPoints.push_back({x2, y2, false});
    fPoints.push_back({fCurrent.X, fCurrent.Y, true});
}

void TCharStringOutline::Close() {
    if (fPoints.empty()) return;
    // A lone point, left by a move with nothing drawn after it, is kept as a contour of one point.
    size_t count = fPoints.size();
    // A contour that returns to its start by a line or curve lists the start once.
    if (count > 1 && fPoints[count - 1].X == fPoints[0].X && fPoints[count - 1].Y == fPoints[0].Y)
        --count;
    TContour* contour = fElements.AddPath(bcCubicCFF)->Contour();
    contour->Reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        TCoordinatePoint p{fPoints[i].X, fPoints[i].Y};
        if (fTransform) p = TransformCoordinate(fMatrix, p);
        contour->AddNewCoordinatePoint(p, fPoints[i].On);
    }
    fPoints.clear();
}

void TCharStringOutline::Draw(TType2Operator aOperator, const double* a, int32_t aCount) {
    // The flex operators read fixed operand positions, so they check the count first; the other
    // operators are bounded by their loop conditions.
    const auto need = [&](int32_t aNeeded) {
        if (aCount < aNeeded) TCFFOperandStack::Underflow();
    };
    switch (aOperator) {
        case tt2rlineto:
            for (int32_t i = 0; i + 1 < aCount; i += 2)
                LineTo(a[i], a[i + 1]);
            break;
        case tt2hlineto:
        case tt2vlineto: {
            // The operator gives the direction of the first line only. After hlineto, 10 20 30
            // draws (10, 0), (0, 20), (30, 0).
            bool horizontal = aOperator == tt2hlineto;
            for (int32_t i = 0; i < aCount; ++i, horizontal = !horizontal)
                horizontal ? LineTo(a[i], 0) : LineTo(0, a[i]);
            break;
        }
        case tt2rrcurveto:
            for (int32_t i = 0; i + 5 < aCount; i += 6)
                CurveTo(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            break;
        case tt2rcurveline: {
            // A curve is taken only while two values remain after it for the closing line: 14
            // values give two curves and a line.
            int32_t i = 0;
            for (; aCount - i >= 8; i += 6)
                CurveTo(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            if (aCount - i >= 2) LineTo(a[i], a[i + 1]);
            break;
        }
        case tt2rlinecurve: {
            // Lines are taken while six values remain after them for the closing curve: 10 values
            // give two lines and a curve.
            int32_t i = 0;
            for (; aCount - i >= 8; i += 2)
                LineTo(a[i], a[i + 1]);
            if (aCount - i >= 6) CurveTo(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            break;
        }
        case tt2vvcurveto: {
            int32_t i = 0;
            double dx1 = 0;
            // An odd count means a leading dx1. It bends the start of the first curve only, so the
            // loop sets it back to 0.
            if (aCount % 2 == 1) dx1 = a[i++];
            for (; i + 3 < aCount; i += 4, dx1 = 0)
                CurveTo(dx1, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
            break;
        }
        case tt2hhcurveto: {
            int32_t i = 0;
            double dy1 = 0;
            // The same scheme turned by a quarter: the extra leading value is the dy1 of the first
            // curve.
            if (aCount % 2 == 1) dy1 = a[i++];
            for (; i + 3 < aCount; i += 4, dy1 = 0)
                CurveTo(a[i], dy1, a[i + 1], a[i + 2], a[i + 3], 0);
            break;
        }
        case tt2vhcurveto:
        case tt2hvcurveto: {
            // Curves alternate between a horizontal start with a vertical end and the reverse.
            // With 9 values after hvcurveto, the second curve starts vertically and a[8] becomes
            // its final dy instead of 0.
            bool horizontal = aOperator == tt2hvcurveto;
            for (int32_t i = 0; i + 3 < aCount; i += 4, horizontal = !horizontal) {
                // A single value after the last curve sets its free end coordinate.
                const double last = aCount - (i + 4) == 1 ? a[i + 4] : 0;
                if (horizontal)
                    CurveTo(a[i], 0, a[i + 1], a[i + 2], last, a[i + 3]);
                else
                    CurveTo(0, a[i], a[i + 1], a[i + 2], a[i + 3], last);
            }
            break;
        }
        case tt2hflex:
            // The second curve takes a[2] back, so the flex ends at the height where it began.
            need(7);
            CurveTo(a[0], 0, a[1], a[2], a[3], 0);
            CurveTo(a[4], 0, a[5], -a[2], a[6], 0);
            break;
        case tt2flex:
            // The thirteenth value, the flex depth, only matters to a rasteriser.
            need(12);
            CurveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
            CurveTo(a[6], a[7], a[8], a[9], a[10], a[11]);
            break;
        case tt2hflex1:
            need(9);
            CurveTo(a[0], a[1], a[2], a[3], a[4], 0);
            // The last dy cancels the three vertical steps before it, which returns the end to the
            // starting height.
            CurveTo(a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
            break;
        case tt2flex1: {
            need(11);
            // These sums cover the first five steps and decide what the single last value means:
            // it moves along the longer axis, and the other coordinate returns to its start. Sums
            // of 100 and 8 make a[10] a dx and the last dy -8; a tie takes the vertical branch.
            const double dx = a[0] + a[2] + a[4] + a[6] + a[8];
            const double dy = a[1] + a[3] + a[5] + a[7] + a[9];
            CurveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
            if (std::abs(dx) > std::abs(dy))
                CurveTo(a[6], a[7], a[8], a[9], a[10], -dy);
            else
                CurveTo(a[6], a[7], a[8], a[9], -dx, a[10]);
            break;
        }
        default:
            break;
    }
}

}  // namespace qm
