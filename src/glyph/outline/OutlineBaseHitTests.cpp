// What lies at a position or inside a contour of an outline, and where its outline
// meets a horizontal or vertical line.
#include <memory>
#include <vector>

#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

bool TOutlineBase::ElementsInContour(const TContour& aContour,
                                     TElementSelection* aSelection) const {
    return Loaded().ElementsInContour(aContour, aSelection, false);
}

bool TOutlineBase::GlyphInContour(const TContour& aContour) const {
    return Loaded().ElementsInContour(aContour, nullptr, true);
}

bool TOutlineBase::IntersectsWithContour(const TContour& aContour,
                                         TCoordinateList* aIntersectingPoints) const {
    return Loaded().IntersectsWithContour(aContour, aIntersectingPoints);
}

bool TOutlineBase::PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const {
    return Loaded().PointOnOutline(aPos, aMargin);
}

void TOutlineBase::PointsInContour(const TContour& aContour, TPointSelection& aSelection) {
    Loaded().PointsInContour(aContour, aSelection);
}

void TOutlineBase::PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection) {
    Loaded().PointsInRectangle(aRect, aSelection);
}

// The probe line is one edge of a far-reaching quadrilateral, so its crossings
// with the outline are the contour crossings of that quadrilateral's edge.
bool TOutlineBase::Probe(bool aHorizontal, double aPos, TCoordinatePoint& aPoint,
                         TCoordinatePoint (*aPick)(TCoordinateList&)) const {
    // The probe is kFar long each way, so crossings are found only while the outline stays within
    // 50000 units of the origin. For a horizontal probe at 100 the corners are (-50000, 100),
    // (50000, 100), (50000, 50000) and (-50000, 50000); the other three edges then lie beyond the
    // outline and add no crossings of their own.
    constexpr double kFar = 50000;
    TContour probe(bcQuadraticTTF);
    if (aHorizontal) {
        probe.AddNewPointDouble(-kFar, aPos, true);
        probe.AddNewPointDouble(kFar, aPos, true);
        probe.AddNewPointDouble(kFar, kFar, true);
        probe.AddNewPointDouble(-kFar, kFar, true);
    } else {
        probe.AddNewPointDouble(aPos, -kFar, true);
        probe.AddNewPointDouble(aPos, kFar, true);
        probe.AddNewPointDouble(kFar, kFar, true);
        probe.AddNewPointDouble(kFar, -kFar, true);
    }
    TCoordinateList points;
    IntersectsWithContour(probe, &points);
    // The answer rests on the collected list, not on the result of IntersectsWithContour(). With
    // no crossing aPoint keeps the value the caller gave it, and aPick is spared an empty list,
    // from which it could not choose.
    if (points.IsEmpty()) return false;
    aPoint = aPick(points);
    return true;
}

bool TOutlineBase::HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint) const {
    // The lambdas here and in the methods below capture nothing, which is what lets them convert
    // to the plain function pointer Probe() takes.
    return Probe(true, aYPos, aPoint,
                 [](TCoordinateList& aPoints) { return aPoints.PointMostLeft(); });
}

bool TOutlineBase::HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint) const {
    return Probe(true, aYPos, aPoint,
                 [](TCoordinateList& aPoints) { return aPoints.PointMostRight(); });
}

bool TOutlineBase::HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint) const {
    return Probe(true, aYPos, aPoint,
                 [](TCoordinateList& aPoints) { return aPoints.PointCenterLeft(); });
}

bool TOutlineBase::HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint) const {
    return Probe(false, aXPos, aPoint,
                 [](TCoordinateList& aPoints) { return aPoints.PointMostTop(); });
}

bool TOutlineBase::HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint) const {
    return Probe(false, aXPos, aPoint, [](TCoordinateList& aPoints) {
        // The list must be sorted before it is indexed, since crossings are collected in no
        // promised vertical order. A lone crossing is taken as it is; otherwise the second in
        // sorted order is used, so with four crossings the last two play no part.
        aPoints.SortVertical();
        return aPoints.Items(aPoints.Count() == 1 ? 0 : 1);
    });
}

}  // namespace qm
