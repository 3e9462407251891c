/*
 * Turns quadratic contours into chains of straight chords, either stored as integer polygons or
 * measured for a bounding box. Flatten walks a contour once, maps its points through Transform and
 * hands each chord start to a callback, which is StorePoint for AddOutlines and BoundPoint for
 * CalculateBoundingRect. The transformation fields have to be set before either call, since points
 * are mapped during the walk. CloseOutline works on the polygon added last, so it belongs directly
 * after its AddOutlines.
 */
#include "outline/PolyPolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

constexpr int32_t kBufferGrowth = 5000;
// Chords whose directions differ by less than this are taken as one straight run.
constexpr double kFlatTurn = 0.003;
// A curve is never halved more often than this; at 1/4 · 2^-12 the parameter
// step is below 1e-4 and nothing visible is left to refine.
constexpr int32_t kMaxDepth = 12;
// The box walk refines as far as the flattening can go.
constexpr double kBoundingStepScale = 1e6;

// Device coordinates are whole pixels; values beyond the integer range are
// pinned to it and a NaN becomes 0, so a broken coordinate cannot stop the walk.
int32_t DeviceInt(double aValue) {
    // std::clamp passes a NaN through, and converting that to an integer is undefined, so it has
    // to be caught first.
    if (std::isnan(aValue)) return 0;
    constexpr double kLow = double(std::numeric_limits<int32_t>::min());
    constexpr double kHigh = double(std::numeric_limits<int32_t>::max());
    return int32_t(Round(std::clamp(aValue, kLow, kHigh)));
}

double DeviceDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// Halves the curve (A, P, B) around t while its chords bend; aEmit gets the
// inner points in order along the curve.
template <typename Emit>
void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& P, const TCoordinatePoint& B,
               const TCoordinatePoint& aLeft, const TCoordinatePoint& aRight, double t,
               double aStep, double s, int32_t aDepth, Emit& aEmit) {
    const TCoordinatePoint M = QuadraticPoint(A, P, B, t);
    const double left = std::atan2(M.Y - aLeft.Y, M.X - aLeft.X);
    const double right = std::atan2(aRight.Y - M.Y, aRight.X - M.X);
    // Nearly equal directions on both sides mean that the chord from aLeft to aRight is good
    // enough, so M is not emitted at all.
    if (std::abs(left - right) < kFlatTurn) return;
    const bool deeper = aDepth < kMaxDepth;
    // A chord is halved only while it is longer than 1 / s pixels; with s = 2 that is half a
    // pixel. From t = 0.5 and step 0.25 the halves are sampled at 0.25 and 0.75, then with step
    // 0.125. Emitting M between the two calls keeps the points in curve order.
    if (deeper && DeviceDistance(aLeft, M) * s > 1)
        Subdivide(A, P, B, aLeft, M, t - aStep, aStep / 2, s, aDepth + 1, aEmit);
    aEmit(M);
    if (deeper && DeviceDistance(M, aRight) * s > 1)
        Subdivide(A, P, B, M, aRight, t + aStep, aStep / 2, s, aDepth + 1, aEmit);
}

}  // namespace

// Drops the polygons but leaves the transformation fields and MinScale as they are.
void TPolyPolyGon::Clear() {
    NumberOfPoints = 0;
    NumberOfContours = 0;
    tmpNumberOfPoints = 0;
    FBufferSize = 0;
    PolysArray.clear();
    PolyCountsArray.clear();
}

// Polygons lie back to back, so the start is the sum of the earlier counts: with counts 5, 4 and
// 6, index 2 starts at 9.
int32_t TPolyPolyGon::PolygonStart(int32_t aIndex) const {
    int32_t start = 0;
    for (int32_t i = 0; i < aIndex && i < int32_t(PolyCountsArray.size()); ++i)
        start += PolyCountsArray[size_t(i)];
    return start;
}

TCoordinatePoint TPolyPolyGon::Transform(const TCoordinatePoint& aPoint) const {
    double x = aPoint.X;
    double y = aPoint.Y;
    if (!CalculateExactBounding) {
        x = double(DeviceInt(x));
        y = double(DeviceInt(y));
    }
    // Exchanges the axes, and only when both factors are non-zero. The new x is held aside because
    // y still needs the old one.
    if (scale01 != 0 && scale10 != 0) {
        const double swappedX = scale10 * y;
        y = scale01 * x;
        x = swappedX;
    }
    x = x * xscale + OffsetX;
    y = y * yscale + OffsetY;
    return {Origin.X + Scale * x, Origin.Y - Scale * y};
}

void TPolyPolyGon::StorePoint(const TCoordinatePoint& aDevicePoint) {
    // PolysArray grows in blocks and is usually longer than its contents; NumberOfPoints, not its
    // size, tells how many entries are valid.
    if (NumberOfPoints >= FBufferSize) {
        FBufferSize += kBufferGrowth;
        PolysArray.resize(size_t(FBufferSize));
    }
    PolysArray[size_t(NumberOfPoints)] = {DeviceInt(aDevicePoint.X), DeviceInt(aDevicePoint.Y)};
    ++NumberOfPoints;
    ++tmpNumberOfPoints;
}

void TPolyPolyGon::BoundPoint(const TCoordinatePoint& aDevicePoint) {
    if (StartCalculateBoundingRect) {
        MinX = MaxX = aDevicePoint.X;
        MinY = MaxY = aDevicePoint.Y;
        StartCalculateBoundingRect = false;
        return;
    }
    MinX = std::min(MinX, aDevicePoint.X);
    MaxX = std::max(MaxX, aDevicePoint.X);
    MinY = std::min(MinY, aDevicePoint.Y);
    MaxY = std::max(MaxY, aDevicePoint.Y);
}

template <typename Emit>
void TPolyPolyGon::Flatten(const TContour& TheContour, double aStepScale, Emit&& aEmit) {
    const qsizetype count = TheContour.Count();
    const auto point = [&](qsizetype i) -> const TTrueTypePoint& { return *TheContour[i]; };
    const auto curve = [&](const TCoordinatePoint& aControl, const TCoordinatePoint& aEnd) {
        const TCoordinatePoint A = Transform(PreviousPoint);
        const TCoordinatePoint P = Transform(aControl);
        const TCoordinatePoint B = Transform(aEnd);
        // Each piece emits its start but not its end, which the next piece emits as its own start,
        // so joints are not doubled. PreviousPoint stays in font units and is transformed on use.
        aEmit(A);
        if (DeviceDistance(A, B) * aStepScale > 1)
            Subdivide(A, P, B, A, B, 0.5, 0.25, aStepScale, 0, aEmit);
        PreviousPoint = aEnd;
    };
    const auto line = [&](const TCoordinatePoint& aEnd) {
        aEmit(Transform(PreviousPoint));
        PreviousPoint = aEnd;
    };

    qsizetype i = 0;
    // The walk needs a point on the curve to start from: the first point, else the last, else the
    // midpoint between the two. Only the first case consumes a point, so i starts at 1 there. The
    // contour must not be empty.
    if (point(0).OnCurve) {
        PreviousPoint = point(0).Coordinate;
        i = 1;
    } else if (point(count - 1).OnCurve) {
        PreviousPoint = point(count - 1).Coordinate;
    } else {
        PreviousPoint = MidPoint(point(count - 1).Coordinate, point(0).Coordinate);
    }
    for (; i < count; ++i) {
        const TTrueTypePoint& P = point(i);
        if (P.OnCurve) {
            line(P.Coordinate);
            continue;
        }
        const TTrueTypePoint& next = point(i + 1 == count ? 0 : i + 1);
        if (next.OnCurve) {
            curve(P.Coordinate, next.Coordinate);
            // The on-curve point was used as the end of this curve, so it is skipped. After a wrap
            // to point 0 this takes i past count, which still ends the loop.
            ++i;
        } else {
            // Two control points in a row imply an on-curve point halfway: controls at (0, 0) and
            // (10, 0) join at (5, 0).
            curve(P.Coordinate, MidPoint(P.Coordinate, next.Coordinate));
        }
    }
    // Emits the end of the last piece, which is still pending. Three on-curve points thus give
    // exactly three polygon points, without a repeated first one.
    line(point(0).Coordinate);
}

void TPolyPolyGon::AddOutlines(const TContour& TheContour, double aScale) {
    if (TheContour.Count() < 2) return;
    tmpNumberOfPoints = 0;
    const double s = std::max(aScale, MinScale);
    Flatten(TheContour, s, [this](const TCoordinatePoint& aPoint) { StorePoint(aPoint); });
    if (tmpNumberOfPoints < 2) {
        NumberOfPoints -= tmpNumberOfPoints;
        return;
    }
    ++NumberOfContours;
    PolyCountsArray.push_back(tmpNumberOfPoints);
}

TDoubleRect TPolyPolyGon::CalculateBoundingRect(const TContour& TheContour) {
    TDoubleRect result;
    if (TheContour.Count() < 2) return result;
    const bool exact = CalculateExactBounding;
    // Transform reads this flag and would otherwise round the font coordinates; the caller's
    // setting is put back after the walk.
    CalculateExactBounding = true;
    StartCalculateBoundingRect = true;
    Flatten(TheContour, kBoundingStepScale,
            [this](const TCoordinatePoint& aPoint) { BoundPoint(aPoint); });
    CalculateExactBounding = exact;
    result.Left = MinX;
    result.Top = -MaxY;
    result.Right = MaxX;
    result.Bottom = -MinY;
    return result;
}

void TPolyPolyGon::CloseOutline() {
    if (NumberOfPoints == 0 || PolyCountsArray.empty()) return;
    // Taken by value because StorePoint may resize PolysArray, which would leave a reference
    // dangling. The point is already in device coordinates and must not go through Transform
    // again.
    const TPoint first = PolysArray[size_t(PolygonStart(NumberOfContours - 1))];
    StorePoint({double(first.X), double(first.Y)});
    ++PolyCountsArray.back();
}

}  // namespace qm
