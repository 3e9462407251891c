#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fontdata/types/Geometry.h"

namespace qm {

class TCoordinateList;
class TIntersectingBeziers;
class TIntersectingLineBezier;
class TTrueTypePoint;

// Start, control, end.
struct TBezierQuadratic {
    TCoordinatePoint PointA;
    TCoordinatePoint PointB;
    TCoordinatePoint PointC;

    // Length of the control polygon |AB| + |BC|, not of the curve.
    double Length() const;
    void Swap() { std::swap(PointA, PointC); }
};

struct TBezierCubic {
    TCoordinatePoint PointA;
    TCoordinatePoint PointB;
    TCoordinatePoint PointC;
    TCoordinatePoint PointD;

    void Swap() {
        std::swap(PointA, PointD);
        std::swap(PointB, PointC);
    }
};

struct TNearestPointOnLineResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double Distance = 0;
};

struct TNearestPointOnBezierQuadraticResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double TPossible = 0;
    double Distance = 0;
};

struct TNearestPointOnBezierCubicResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double T = 0;
    double Distance = 0;
};

struct TIntersectingMatch {
    double T = 0;
    // |distance to the circle centre - radius|
    double Deviation = 0;
    TCoordinatePoint Point;
};

struct TIntersectingData {
    int32_t NumberOfMatches = 0;
    std::array<TIntersectingMatch, 4> Match{};
};

// Curve parameters of axis extremes, ascending after each fill.
using TExtremes = std::vector<double>;
// Real roots of a polynomial, in the order found.
using TSolutions = std::vector<double>;

// The real solutions of A t^2 + B t + C = 0, appended to aSolutions in a form
// that does not cancel: the larger-magnitude root first, the other from
// Vieta's product. Linear when |A| <= 1e-12. False when there is none.
bool SolveQuadratic(double A, double B, double C, TSolutions& aSolutions);

// The stateless 2-D geometry toolbox of the outline engine: tolerances, line
// and segment crossings, nearest points, subdivision and flatness, crossings of
// curves with segments, circles and other curves, exact curve boxes. Safe on any
// thread.
class TIntersecting {
public:
    TIntersecting() = delete;

    // --- Comparisons and small helpers ---------------------------------------
    // |a - b| <= 0.001
    static bool SameValueEx(double aValue1, double aValue2);
    // Both axes within aMargin (inclusive).
    static bool SamePoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                          double aMargin);
    // Both axes strictly closer than 0.001.
    static bool SamePointEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    // Degrees within 0.001, with -179.x and 179.x brought next to each other.
    static bool SameAngle(double aDeg1, double aDeg2);
    static bool SameRoundedValue(double aValue1, double aValue2);
    static TCoordinatePoint RoundPoint(const TCoordinatePoint& aPoint);
    static bool ValueBetween(double aValue, double aMin, double aMax, bool aIncludeMinAndMax);
    static TCoordinatePoint PointBetween(const TCoordinatePoint& aPoint1,
                                         const TCoordinatePoint& aPoint2);
    static TCoordinatePoint PointBetweenEx(const TCoordinatePoint& aPoint1,
                                           const TCoordinatePoint& aPoint2, double aT);
    // aPoint1 mirrored through aPoint2.
    static TCoordinatePoint PointExtended(const TCoordinatePoint& aPoint1,
                                          const TCoordinatePoint& aPoint2);
    static double DistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                        const TCoordinatePoint& aPoint2);
    static double DistanceBetweenPoints(const TPoint& aPoint1, const TPoint& aPoint2);
    static double LineLength(const TLineDouble& TheLine);
    static bool SamePointIntersecting(const TCoordinatePoint& aPoint1,
                                      const TCoordinatePoint& aPoint2);
    static bool SameRoundedPoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    static TCoordinatePoint ForcePointInBoundingBox(const TCoordinatePoint& aPoint,
                                                    const TDoubleRect& aBox);
    static double MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                                 const TCoordinatePoint& aPoint2);

    // --- Distances to lines -----------------------------------------------------
    // Perpendicular distance to the infinite line; a line with |dx| <= 1e-8
    // (a degenerate one too) is measured as vertical through its first point.
    static double DistancePointToLine(const TCoordinatePoint& ThePoint, const TLineDouble& TheLine);
    // The line through aLinePoint in the direction aLineAngle (degrees from +y towards +x).
    static double DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                      const TCoordinatePoint& aPoint);
    // Distance to the segment (to its nearer end beyond either end).
    static double DistancePointToLineEx(const TCoordinatePoint& aPoint, const TLineDouble& aLine);
    // Foot of the perpendicular on the infinite line; aPoint when there is none.
    static TCoordinatePoint ClosestPointOnLine(const TLineDouble& aLine,
                                               const TCoordinatePoint& aPoint);
    static TCoordinatePoint ClosestPointOnLine(const TCoordinatePoint& aLinePoint,
                                               double aLineAngle, const TCoordinatePoint& aPoint);
    // A negative aMargin disables the box and distance limits.
    static TNearestPointOnLineResult FindNearestPointOnLine(
        const TLineDouble& TheLineDouble, const TCoordinatePoint& aPoint, double aMargin,
        const TNearestPointOnLineResult& aNearestPointOnLineResult);

    // --- Line crossings ------------------------------------------------------------
    // Crossing of the infinite lines. Parallel lines: True with line 2's start
    // when both lie on one line, else False with TheCrossPoint set to line 2's end.
    static bool IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                      TCoordinatePoint& TheCrossPoint);
    static bool IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                      TCoordinatePoint& TheCrossPoint, bool& SameLine);
    // Crossing of two segments; points in aExcludes (may be null) never count.
    static bool IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                  const TCoordinateList* aExcludes, TCoordinatePoint& aCrossPoint);
    // The crossings of the infinite line with the lines through the rectangle's
    // left, right, top and bottom sides; the first two found.
    static bool SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect,
                              TLineDouble& aSegment);
    static bool IsLocalTopOrBottomLL(const TLineDouble& line1, const TLineDouble& line2,
                                     const TCoordinatePoint& TheCrossPoint);
    // The part of the guideline through aPoint at aAngle degrees (counter-
    // clockwise from the x axis) that lies inside aRect, from the side where
    // the line enters to the side where it leaves; False when the line misses
    // the rectangle or only touches a corner.
    static bool GetDiagonalGuidelineSegment(const TCoordinatePoint& aPoint, double aAngle,
                                            const TDoubleRect& aRect, TLineDouble& aSegment);

    // --- Boxes ------------------------------------------------------------------------
    static TDoubleRect MakeBoundingBox(const TCoordinatePoint& aPoint1,
                                       const TCoordinatePoint& aPoint2);
    static TDoubleRect MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint);
    static TDoubleRect MergeBoundingBoxAndPoint(const TDoubleRect& aBB,
                                                const TCoordinatePoint& aPoint);
    static TDoubleRect MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
    static TDoubleRect BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin);
    // Boxes of all control points.
    static TDoubleRect BezierGlyfBoundingBox(const TBezierQuadratic& TheBezier);
    static TDoubleRect BezierCubicGlyfBoundingBox(const TBezierCubic& TheBezier);
    // Exact boxes of the drawn curves.
    static TDoubleRect MakeBoundingBoxFromQuadratic(const TBezierQuadratic& aBezier);
    static TDoubleRect MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1,
                                                const TCoordinatePoint& aPoint2,
                                                const TCoordinatePoint& aPoint3,
                                                const TCoordinatePoint& aPoint4);
    // Inclusive, without normalising the box.
    static bool PointInRect(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint);
    static bool PointInRectMargin(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint,
                                  double Margin);
    static bool PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint,
                                    double aMargin);
    static bool OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
    static bool OverlappingBoundingBoxes(const TBezierQuadratic& TheBezier1,
                                         const TBezierQuadratic& TheBezier2);
    static bool OverlappingBoundingBoxesCubic(const TBezierCubic& TheBezier1,
                                              const TBezierCubic& TheBezier2);
    static bool OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& TheBezier1,
                                                       const TBezierCubic& TheBezier2);
    static bool OverlappingBoundingBoxAndLine(const TBezierQuadratic& TheBezier,
                                              const TLineDouble& TheLineDouble);
    static bool OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& TheBezier,
                                                         const TLineDouble& TheLineDouble);

    // --- Curve helpers ------------------------------------------------------------
    static TCoordinatePoint QuadraticPointAt(const TBezierQuadratic& aBezier, double aT);
    static TCoordinatePoint CubicPointAt(const TBezierCubic& aBezier, double aT);
    // Split at t = 0.5; the left half keeps the start.
    static void SubDivideBezier(const TBezierQuadratic& TheBezier, TBezierQuadratic& TheBezierLeft,
                                TBezierQuadratic& TheBezierRight);
    static void SubDivideBezierCubic(const TBezierCubic& TheBezier, TBezierCubic& TheBezierLeft,
                                     TBezierCubic& TheBezierRight);
    static bool Flat(const TBezierQuadratic& TheBezier, double aTDiff);
    static bool FlatCubic(const TBezierCubic& TheBezierCubic, double aTDiff);
    static void CalcExtremesQuadratic(TExtremes& vExtremes, const TBezierQuadratic& aBezier);
    static void CalcExtremesCubic(TExtremes& vExtremes, const TCoordinatePoint& aPoint1,
                                  const TCoordinatePoint& aPoint2, const TCoordinatePoint& aPoint3,
                                  const TCoordinatePoint& aPoint4);
    static bool IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                             const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                             const TCoordinatePoint& aPoint5);
    static bool IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1,
                                         const TTrueTypePoint& aPoint2,
                                         const TTrueTypePoint& aPoint3,
                                         const TTrueTypePoint& aPoint4,
                                         const TTrueTypePoint& aPoint5);
    static bool TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2);
    static bool QuadraticControlOnEnd(const TBezierQuadratic& aBezier);
    static bool CubicControlsOnEnds(const TBezierCubic& aBezier);
    // The cross product of (P2 - P1) and (P3 - P1) is within 1e-7 of 0.
    static bool PointsCollinear(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                const TCoordinatePoint& P3);

    // The real roots of a3 t^3 + a2 t^2 + a1 t + a0 = 0, appended in the order
    // found; non-finite roots are dropped.
    static void SolveCubic(double a3, double a2, double a1, double a0, TSolutions& aSolutions);

    // --- Nearest points on curves --------------------------------------------------
    static TNearestPointOnBezierQuadraticResult FindNearestPointOnBezier(
        const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart,
        double TEnd, const TNearestPointOnBezierQuadraticResult& aResult);
    static TNearestPointOnBezierQuadraticResult FindNearestPointOnBezierMargin(
        const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart,
        double TEnd, double aMargin, const TNearestPointOnBezierQuadraticResult& aResult);
    static TNearestPointOnBezierCubicResult FindNearestPointOnBezierCubic(
        const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
        const TNearestPointOnBezierCubicResult& aResult);
    static TNearestPointOnBezierCubicResult FindNearestPointOnBezierCubicMargin(
        const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
        double aMargin, const TNearestPointOnBezierCubicResult& aResult);

    // --- Crossings of curves with segments, circles and curves -----------------------
    // aExcludes may be null; aIntersectingPoints is not read.
    static void IntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier,
                                                 const TLineDouble& aLine,
                                                 const TCoordinateList* aExcludes,
                                                 TCoordinateList* aIntersectingPoints,
                                                 TIntersectingLineBezier& aIntersectingLineBezier);
    static void IntersectingBezierCubicWithDoubleLine(
        const TBezierCubic& aBezier, const TLineDouble& aLine, const TCoordinateList* aExcludes,
        TCoordinateList* aIntersectingPoints, TIntersectingLineBezier& aIntersectingLineBezier);
    static void IntersectingBeziers(const TBezierQuadratic& aBezier1,
                                    const TBezierQuadratic& aBezier2,
                                    const TCoordinateList* aExcludes,
                                    TCoordinateList* aIntersectingPoints,
                                    TIntersectingBeziers& aIntersectingBeziers);
    static void IntersectingBezierQuadraticCubic(const TBezierQuadratic& aBezier1,
                                                 const TBezierCubic& aBezier2,
                                                 const TCoordinateList* aExcludes,
                                                 TCoordinateList* aIntersectingPoints,
                                                 TIntersectingBeziers& aIntersectingBeziers);
    static void IntersectingBeziersCubic(const TBezierCubic& aBezier1, const TBezierCubic& aBezier2,
                                         const TCoordinateList* aExcludes,
                                         TCoordinateList* aIntersectingPoints,
                                         TIntersectingBeziers& aIntersectingBeziers);
    static TIntersectingData IntersectingBezierWithCircle(const TBezierQuadratic& TheBezier,
                                                          const TCoordinatePoint& aCircleMid,
                                                          double aCircleRadius);
    static TIntersectingData IntersectingBezierCubicWithCircle(const TBezierCubic& TheBezier,
                                                               const TCoordinatePoint& aCircleMid,
                                                               double aCircleRadius);
};

}  // namespace qm
