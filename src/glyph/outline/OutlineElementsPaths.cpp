// Outlines as device-pixel painter paths.
#include <QPainterPath>

#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

QPointF TransformToPointF(const TCM& aMatrix, const TTrueTypePoint* aPoint) {
    // Points are transformed before any curve is built. An affine matrix maps midpoints to
    // midpoints, so the implied points come out the same as if they were transformed afterwards.
    const TCoordinatePoint p = TransformCoordinate(aMatrix, aPoint->Coordinate);
    return {p.X, p.Y};
}

// Between two neighbouring off-curve points TrueType implies an on-curve point halfway; this
// supplies it.
QPointF Mid(const QPointF& A, const QPointF& B) {
    return (A + B) / 2;
}

// Walked backwards from the end, as the drawing of quadratic outlines always was.
void AddQuadraticContourToPath(QPainterPath& aPath, const TContour& aContour, const TCM& aMatrix) {
    const qsizetype n = aContour.Count();
    const auto at = [&](qsizetype i) { return TransformToPointF(aMatrix, aContour[i]); };
    const auto on = [&](qsizetype i) { return bool(aContour[i]->OnCurve); };
    if (n == 1) {
        aPath.moveTo(at(0));
        aPath.lineTo(at(0));
        return;
    }
    // The start must be a point on the curve: the last point, else the first, else the implied one
    // between them. Only the last point is used up by this, so in the other cases the walk begins
    // at n - 1.
    qsizetype i = n - 1;
    if (on(n - 1)) {
        aPath.moveTo(at(n - 1));
        i = n - 2;
    } else if (on(0)) {
        aPath.moveTo(at(0));
    } else {
        aPath.moveTo(Mid(at(0), at(n - 1)));
    }
    while (i >= 0) {
        const QPointF p = at(i);
        if (on(i)) {
            aPath.lineTo(p);
            --i;
            continue;
        }
        // Point 0 has the last point as its neighbour, which leads the final curve back to the
        // start.
        const qsizetype prev = i > 0 ? i - 1 : n - 1;
        if (on(prev)) {
            aPath.quadTo(p, at(prev));
            // The neighbour was the end of this curve and is used up too. With points on, off, on,
            // off the path starts at 0, curves over 3 to 2, then over 1 to 0.
            i -= 2;
        } else {
            aPath.quadTo(p, Mid(p, at(prev)));
            --i;
        }
    }
}

void AddCubicContourToPath(QPainterPath& aPath, const TContour& aContour, const TCM& aMatrix) {
    const qsizetype n = aContour.Count();
    // Indexes wrap, so a last curve may take its control or end points from the front: on, off,
    // off gives a curve over 1 and 2 back to 0.
    const auto at = [&](qsizetype i) { return TransformToPointF(aMatrix, aContour[i % n]); };
    if (n == 1) {
        aPath.moveTo(at(0));
        aPath.lineTo(at(0));
        return;
    }
    qsizetype i = 0;
    if (aContour[0]->OnCurve) {
        aPath.moveTo(at(0));
        i = 1;
    } else if (aContour[1]->OnCurve) {
        // Point 0 is then the second control point of the closing curve, which reaches it by
        // wrapping.
        aPath.moveTo(at(1));
        i = 2;
    } else {
        // Points 0 and 1 are the two controls of the first curve, so it must start at the last
        // point.
        aPath.moveTo(at(n - 1));
    }
    while (i < n) {
        if (aContour[i]->OnCurve) {
            aPath.lineTo(at(i));
            ++i;
        } else {
            aPath.cubicTo(at(i), at(i + 1), at(i + 2));
            i += 3;
        }
    }
}

void AddContourToPath(QPainterPath& aClosed, QPainterPath& aOpen, const TContour& aContour,
                      const TOutlineDrawOptions& aOptions, const TCM& aMatrix) {
    // Both helpers read a point straight away and need at least one.
    if (aContour.Count() == 0) return;
    const bool leaveOpen = !aContour.Closed() && aOptions.OpenContourMode != ocmClose;
    QPainterPath& path = leaveOpen ? aOpen : aClosed;
    if (aContour.BezierCurve() == bcQuadraticTTF)
        AddQuadraticContourToPath(path, aContour, aMatrix);
    else
        AddCubicContourToPath(path, aContour, aMatrix);
    if (!leaveOpen) path.closeSubpath();
}

}  // namespace

void TOutlineElements::AddToPath(QPainterPath& aPathDataClosed, QPainterPath& aPathDataOpen,
                                 const TOutlineDrawOptions& aOutlineDrawOptions,
                                 const TCM& aMatrix) const {
    for (const TOutlineElement* element : *this) {
        if (const TOutlinePath* path = element->AsPath()) {
            AddContourToPath(aPathDataClosed, aPathDataOpen, *path->Contour(), aOutlineDrawOptions,
                             aMatrix);
        } else if (const TOutlineComponent* component = element->AsComponent()) {
            const std::unique_ptr<TOutlineElements> copy = component->BuildDecomposedCopy(true);
            // The recursion hands on the same two paths, so parts of a component mix with the
            // outline's own. The copy may go afterwards, as painter paths hold their own
            // coordinates.
            copy->AddToPath(aPathDataClosed, aPathDataOpen, aOutlineDrawOptions, aMatrix);
        }
    }
}

}  // namespace qm
