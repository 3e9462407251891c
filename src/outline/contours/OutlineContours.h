#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "outline/FixedSizePool.h"
#include "outline/Intersecting.h"
#include "outline/TrueTypePoint.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

// Contours and the curve arithmetic they share. The implementation is spread
// over several files by topic: OutlineContours.cpp (structure, editing
// primitives and segment decoding), OutlineContoursCurves.cpp (curve math and
// conversion between the curve kinds), OutlineContoursMeasure.cpp (boxes,
// lengths, directions, inside tests and comparison) and
// OutlineContoursCleanup.cpp (redundant, duplicate and implied points),
// OutlineContoursEditing.cpp (point editing), OutlineContoursStreams.cpp (the
// byte records and the SVG path text) and OutlineContoursList.cpp (the contour
// list of an outline). The simplifier the curves file calls is in
// OutlineOptimizer.h and the polygon flattening in outline/PolyPolygon.h.

namespace qm {

class TContour;
class TCoordinateList;
class TIntegerList;
class TPointSelection;
class TStream;

// In the engine's y-up coordinates. Quadratic outlines usually run clockwise,
// cubic ones counter-clockwise.
enum TContourDirection : uint8_t { cdClockwise, cdCounterClockwise, cdUnknown, cdNotCalculated };

enum TContourDeletionState : uint8_t { cdsNone, cdsSome, cdsAll };

enum TSegmentType : uint8_t { stUndefined, stPoint, stLine, stQuadratic, stCubic };

// What a point move keeps or forces; one 16-bit word, bit n for ordinal n.
enum TPointAction : uint8_t {
    paKeepG1,
    paKeepC1,
    paKeepOnInLine,
    paMoveForceG1,
    paMoveForceC1,
    paSetForceG1,
    paForceAlign,
    paSetForceHarmonize,
    paSetForceRound,
    paSet,
    paSetPosX,
    paSetPosY,
    paSetOnCurve,
    paSetOffCurve,
};
using TPointActions = TSet<TPointAction, 16>;

struct TPointInfo {
    TCoordinatePoint Coordinate;
    bool OnCurve = false;
    bool IsSmooth = false;
};

// The points and kind of one segment, shared by the segments of contours and
// of the boolean operations' working contours.
struct TSegmentCurve {
    TCoordinatePoint fPoint1;
    TCoordinatePoint fPoint2;
    TCoordinatePoint fPoint3;
    TCoordinatePoint fPoint4;
    TSegmentType SegmentType = stUndefined;

    // Each point only where the segment type uses it, else (0, 0).
    TCoordinatePoint Point1() const;
    TCoordinatePoint Point2() const;
    TCoordinatePoint Point3() const;
    TCoordinatePoint Point4() const;
    TCoordinatePoint LastPoint() const;
    TCoordinatePoint PointBeforeLast() const;
    // A point just inside the segment next to its start or end: the other end
    // of a line, a curve point close to the end of a curve.
    TCoordinatePoint PointCloseToStart() const;
    TCoordinatePoint PointCloseToEnd() const;
    TLineDouble ToLine() const { return {fPoint1, fPoint2}; }
    // Raise Exception "Wrong bezier curver type" for another segment type.
    TBezierQuadratic ToBezierRecQuadratic() const;
    TBezierCubic ToBezierRecCubic() const;
    // Bearings in degrees (PointAngleDeg): at the start pointing backwards out
    // of the segment, at the end in the direction of travel.
    double AngleAtStart() const;
    double AngleAtEnd() const;
    // All points of the segment at one place; False for a point or undefined segment.
    bool SameLocation() const;
    // Moves the controls halfway towards the midpoint of the chord.
    void Pull();
    // Rounds every point to whole units.
    void RoundAllIncludingVirtual();
};

// One decoded piece of a contour: a point, a line, a quadratic or a cubic. The
// implied on-curve midpoints of quadratic contours are explicit here and carry
// ttpfVirtual in FlagsFirst or FlagsLast. Segments are values: a callback never
// holds a pointer into the point list.
struct TContourSegment : TSegmentCurve {
    bool fIsFirst = false;
    bool fIsLast = false;
    const TContour* Source = nullptr;
    TTrueTypePointFlags FlagsFirst;
    TTrueTypePointFlags FlagsLast;
    qsizetype FirstIndex = 0;
    qsizetype LastIndex = 0;

    bool FirstPointVirtual() const { return FlagsFirst.Contains(ttpfVirtual); }
    bool LastPointVirtual() const { return FlagsLast.Contains(ttpfVirtual); }
    // Within 0.001 on both axes.
    bool PointIsFirst(const TCoordinatePoint& aPoint) const;
    bool PointIsLast(const TCoordinatePoint& aPoint) const;
    bool PointIsFirstOrLast(const TCoordinatePoint& aPoint) const;
    TContourSegment GetNextSegment() const;
    TContourSegment GetPrevSegment() const;
    qsizetype OffsetFromFirstIndex(qsizetype aOffset) const;
    // Rounds to whole units, keeping implied midpoints of a quadratic unrounded.
    void RoundAll();
    bool IsLastIndex(qsizetype aIndex) const;
};

// The best point-to-point matching of two contours.
struct TComparedContours {
    bool Valid = true;
    bool SameDirection = true;
    qsizetype StartIndex = 0;
    double Score = 0;

    void Init() { *this = TComparedContours(); }
};

// Sum of the distances between the points paired by aMatch, each taken
// relative to its own reference point; -1 when the counts differ or are 0.
double ComparedContoursDistance(const TContour& X, const TContour& Y,
                                const TComparedContours& aMatch, const TCoordinatePoint& R1,
                                const TCoordinatePoint& R2);

struct TInflectionItem {
    bool Found = false;
    // The first point of the cubic segment.
    qsizetype Index = 0;
    double T = 0;

    void Init() { Found = false; }
};

// --- Curve math ---------------------------------------------------------------------

TCoordinatePoint QuadraticPoint(const TCoordinatePoint& P0, const TCoordinatePoint& C,
                                const TCoordinatePoint& P2, double t);
TCoordinatePoint QuadraticPoint(const TBezierQuadratic& aBezier, double t);
TCoordinatePoint CubicPoint(const TCoordinatePoint& A, const TCoordinatePoint& B,
                            const TCoordinatePoint& C, const TCoordinatePoint& D, double t);
TCoordinatePoint CubicPoint(const TBezierCubic& aBezier, double t);
// P0, the left control, the split point, the right control, P2.
std::array<TCoordinatePoint, 5> SplitQuadratic(const TBezierQuadratic& aBezier, double t);
// A, AB, ABC, ABCD, BCD, CD, D by de Casteljau.
std::array<TCoordinatePoint, 7> SplitCubic(const TBezierCubic& aBezier, double t);
// The piece between t0 and t1; three copies of the point at t0 when t0 > t1,
// t0 < 0 or t0 = 1.
TBezierQuadratic QuadraticSubCurve(const TBezierQuadratic& aBezier, double t0, double t1);
// The piece between t0 and t1 by blossoming; any parameters, also outside [0, 1].
TBezierCubic CubicSubCurve(const TBezierCubic& aBezier, double t0, double t1);
TCoordinatePoint QuadraticPointNearStart(const TBezierQuadratic& aBezier);
TCoordinatePoint QuadraticPointNearEnd(const TBezierQuadratic& aBezier);
TCoordinatePoint CubicPointNearStart(const TBezierCubic& aBezier);
TCoordinatePoint CubicPointNearEnd(const TBezierCubic& aBezier);
// The exact cubic of a quadratic.
TBezierCubic QuadraticToCubic(const TBezierQuadratic& aBezier);
// Length of the polyline through the curve points at t = 0, 0.001, 0.002, ...
double QuadraticBezierLength(const TBezierQuadratic& aBezier);
double CubicBezierLength(const TBezierCubic& aBezier);
// The inflection parameters within [0.01, 0.99], appended in the solver's order.
bool CubicInflections(const TBezierCubic& aBezier, TSolutions& aSolutions);
// The cubic moved so that A is at the origin and turned so that D lies on the
// positive x axis.
TBezierCubic AlignCubicToAxis(const TBezierCubic& aBezier);
// (a - b) + 180 brought into (-180, 180].
double NormalizedTurn(double a, double b);
bool QuadraticIsStraight(const TBezierQuadratic& aBezier);
bool CubicIsStraight(const TBezierCubic& aBezier);
// The control of a quadratic with the cubic's tangent and speed at its start or end.
TCoordinatePoint CubicStartControl(const TCoordinatePoint& A, const TCoordinatePoint& B);
TCoordinatePoint CubicEndControl(const TCoordinatePoint& C, const TCoordinatePoint& D);
// The crossing of the full lines A-B and D-C.
bool CubicTangentCrossing(const TBezierCubic& aBezier, TCoordinatePoint& aCrossing);

struct TJoinQuadraticsResult {
    bool Found = false;
    TCoordinatePoint Control;
    double Distance = 0;
};
// One quadratic (P0, X, P2) in place of (P0, C1, M) and (M, C2, P2).
TJoinQuadraticsResult JoinQuadratics(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                                     const TCoordinatePoint& M, const TCoordinatePoint& C2,
                                     const TCoordinatePoint& P2, bool aJoinByTangents);
// The control estimate of JoinQuadratics without any test.
TJoinQuadraticsResult JoinQuadraticControl(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                                           const TCoordinatePoint& M, const TCoordinatePoint& C2,
                                           const TCoordinatePoint& P2);

struct TFitQuadraticResult {
    bool Found = false;
    TCoordinatePoint Control;
    double Deviation = 0;
};
// The quadratic (A, control, D) closest to the cubic piece; found when it stays
// within aTolerance (at least 1e-7).
TFitQuadraticResult FitQuadraticToCubic(const TBezierCubic& aBezier, double aTolerance);
// The largest sampled distance from the cubic to the quadratic (A, aControl, D);
// sampling stops once it reaches aTolerance.
double CubicToQuadraticDeviation(const TBezierCubic& aBezier, const TCoordinatePoint& aControl,
                                 double aTolerance);
// The fewest equal pieces (1 to 20) that all fit; 21 when none up to 20 does.
int32_t QuadraticPieceCount(const TBezierCubic& aBezier, double aTolerance);

struct TJoinCubicsResult {
    bool Found = false;
    TCoordinatePoint Handle1;
    TCoordinatePoint Handle2;
    double Error = 0;
};
// One cubic (A, H1, H2, D) in place of aFirst (A, B1, C1, M) and aSecond (M,
// B2, C2, D); found when its error stays below aMargin. Without
// aAllowExtremes, a candidate with a horizontal or vertical extreme is not taken.
TJoinCubicsResult JoinCubics(const TBezierCubic& aFirst, const TBezierCubic& aSecond,
                             double aMargin, bool aAllowExtremes);

// 2B - C: C mirrored through B.
TCoordinatePoint ReflectPoint(const TCoordinatePoint& B, const TCoordinatePoint& C);
// The handle A turned onto the ray from the knot B away from C, at its own
// length; A itself when |AB| or |BC| is 0.5 or less.
TCoordinatePoint AlignHandleOpposite(const TCoordinatePoint& A, const TCoordinatePoint& B,
                                     const TCoordinatePoint& C);

// --- The contour ------------------------------------------------------------------------

// One closed or open path: an ordered list of points read as TrueType quadratic
// curves or as cubic curves. While OwnsObjects is set the contour frees every
// point it loses by deletion or clearing; extracted points go to their taker.
class TContour final : public TPointObjectList<TTrueTypePoint>, public TPooledObject {
public:
    explicit TContour(TBezierCurve aBezierCurve);
    ~TContour() override;

    // Ownership stays a run-time switch: a contour whose points were taken over stops freeing them.
    bool OwnsObjects() const { return fOwnsObjects; }
    void SetOwnsObjects(bool aValue) { fOwnsObjects = aValue; }
    bool Closed() const { return fClosed; }
    void SetClosed(bool Value) { fClosed = Value; }
    void ToggleOpenContour() { fClosed = !fClosed; }
    TContourDirection ContourDirectionTmp() const { return fContourDirectionTmp; }

    // Results of the contour matching of outline lists, for the first outline's contours.
    qsizetype RecommendedStartPoint = 0;
    bool RecommendedChangeDirection = false;
    bool RecommendedSwap = false;

    // --- Construction and copying ---
    // Copies kind, Closed and every point with its flags.
    void Assign(const TContour& Source);
    TTrueTypePoint* AddCopy(const TTrueTypePoint& Value);
    // Takes over aContour's point objects; aContour ends empty and not owning.
    void AddFromContour(TContour& aContour);

    // --- Appending and inserting ---
    void AddNewPoint(int32_t X, int32_t Y, bool OnCurve);
    void AddNewPointDouble(double X, double Y, bool OnCurve);
    TTrueTypePoint* AddNewCoordinatePoint(const TCoordinatePoint& aPoint, bool OnCurve,
                                          TTrueTypePointFlags aFlags = {}) {
        return AddOwned(std::make_unique<TTrueTypePoint>(aPoint, OnCurve, aFlags));
    }
    // B and C off-curve, D on-curve: the segment after its start point.
    void AddCubic(const TBezierCubic& aCubic);
    // A on-curve, B and C off-curve: the segment before its end point.
    void AddCubicABC(const TBezierCubic& aCubic);
    void InsertNewPointDouble(qsizetype Index, double X, double Y, bool OnCurve);
    TTrueTypePoint* InsertNewCoordinatePoint(qsizetype Index, const TCoordinatePoint& aPoint,
                                             bool OnCurve, TTrueTypePointFlags aFlags = {});
    void InsertNewOnCurveCoordinatePoint(qsizetype Index, const TCoordinatePoint& aPoint);
    // At the position of aCurrentPoint, or just after it. A point not in the
    // contour raises the index error before it, and inserts at the front after it.
    TTrueTypePoint* InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint,
                                                   const TCoordinatePoint& aPoint, bool OnCurve);
    TTrueTypePoint* InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint,
                                                  const TCoordinatePoint& aPoint, bool OnCurve);

    // --- Cyclic access ---
    TTrueTypePoint* PointNear(qsizetype aIndex, qsizetype aOffset) const;
    // One step back or forward, wrapping once.
    TTrueTypePoint* PointBefore(qsizetype aIndex) const;
    TTrueTypePoint* PointAfter(qsizetype aIndex) const;
    // Points met walking forwards from aIndex1 to aIndex2, both included.
    qsizetype NumberOfPointsInRange(qsizetype aIndex1, qsizetype aIndex2) const;
    // The nearest point without ttpfMarkForDeletion; aIndex is left unwrapped
    // (for example -1). False when the walk comes back to the start.
    bool PreviousNotMarkedForDeletion(qsizetype aIndexCur, qsizetype& aIndex) const;
    bool NextNotMarkedForDeletion(qsizetype aIndexCur, qsizetype& aIndex) const;
    TPointInfo GetPointInfo(qsizetype aIndex) const;

    // --- Direction and start point ---
    // Reverses the order keeping the first point first: A, B, C, D -> A, D, C, B.
    void ChangeDirection();
    void StartWithON();
    void StartWithOnAtBottomLeft();

    // --- Segments ---
    // The segment starting at RealIndex(aIndex); aIndex moves past its points.
    TContourSegment GetSegment(qsizetype& aIndex) const;
    // The segment starting at aIndex, a negative index counting from the end.
    TContourSegment SegmentAt(qsizetype aIndex) const;
    // Calls aCallback(const TContourSegment&) or aCallback(const TContourSegment&,
    // bool& Abort) for every segment; an open contour omits the segment that
    // would run past its last point.
    template <typename F>
    void IterateSegments(F&& aCallback) const {
        IterateSegmentsInRange(0, Count() - 1, std::forward<F>(aCallback));
    }
    template <typename F>
    void IterateSegmentsInRange(qsizetype aFirst, qsizetype aLast, F&& aCallback) const;

    // --- Flags ---
    void InitFlags();
    void MarkAllOrg();
    void DeleteByFlag(TTrueTypePointFlag aFlag);
    TContourDeletionState ContourDeletionState() const;

    // --- Transformation and rounding ---
    void TransMatrix(const TCM& aTransformationMatrix);
    void TransMatrixComplete(const TCM& aTransformationMatrix);
    void MovePoints(double DiffX, double DiffY);
    void RoundCoordinates();
    void RoundCoordinatesEx(int32_t aDecimals);
    bool OutOfBounds() const;

    // --- Curve kinds, extremes and inflections ---
    // Converts when the kind differs; reverses the point order, which keeps
    // each kind's usual direction.
    void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance);
    // The two passes that give every master of a glyph the same quadratic
    // structure: the first collects, per segment, the most pieces any master
    // needs; the second cuts every cubic segment into exactly that many. A
    // contour that is already quadratic is left as it is by the second pass.
    void CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance);
    void CompatConvertToQuadraticApply(const TIntegerList& aMaxSegments, double aTolerance);
    bool InsertOnCurveExtremePoints(bool PerformMethod, TCoordinateList* TheIntersectingPoints,
                                    bool Local, bool aRound,
                                    const TDoubleRect& TheVisualGlyphBoundingBox);
    TInflectionItem FindFirstInflection() const;
    // Needs an item whose Found is set.
    void SplitCubicCurve(const TInflectionItem& aInflectionItem);

    // --- Boxes, size and position ---
    TDoubleRect CalculateFullBoundingBox() const;
    TDoubleRect CalculateBoundingBoxOn() const;
    TDoubleRect CalculateVisualBoundingBox() const;
    TDoubleRect VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const;
    bool IsTiny() const;
    TCoordinatePoint CalcCenter() const;
    qsizetype DiverseCount() const;
    // The segments' lengths plus the first segment's once more.
    double CalcContourLength() const;

    // --- Angles and direction ---
    double AngleAtIndex(qsizetype aIndex) const;
    bool AlmostHorizontalOrVerticalAtIndex(qsizetype aIndex) const;
    // About +360 for a clockwise contour, -360 for a counter-clockwise one.
    double CalcContourAngleInternal() const;
    // From the turning of a copy with knots at all curve extremes: cdUnknown
    // when it turns less than half a circle either way.
    TContourDirection ContourDirection() const;
    // Only for a contour that does not cross or touch itself and turns more
    // than 30 degrees; cdNotCalculated otherwise.
    TContourDirection ContourDirectionSure() const;
    TContourDirection TryGetContourDirection() const;
    bool CommonDirection() const;
    void UpdateDirection() { fContourDirectionTmp = ContourDirection(); }

    // --- Points against the contour ---
    // Strictly inside; a point on the outline may count either way.
    bool PointInContourInternally(const TCoordinatePoint& aPoint, double aMargin) const;
    bool PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const;
    bool PointInContour(const TCoordinatePoint& aPoint, double aMargin) const;
    bool GetPointNotInList(const TCoordinateList& aPoints, TCoordinatePoint& aPoint) const;

    // --- Contours against contours ---
    bool OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                      TCoordinateList* aIntersectingPoints,
                                      TCoordinateList* aTouchingPoints) const;
    bool SelfIntersecting(TCoordinateList* aIntersectingPoints) const;
    bool InContour(const TContour& aContour) const;
    // Same kind and the same points in the same cyclic order, either way round,
    // compared rounded to whole units.
    bool Equals(const TContour& OtherContour) const;
    bool CompatibleNodes(const TContour& aContour) const;
    bool CompatibleFlavour(const TContour& aContour) const;
    TComparedContours CompareEx(const TContour& aContour) const;
    bool CoordinateExists(const TCoordinatePoint& TheCoordinate, bool OnCurveOnly) const;
    bool EqualCoordinates(TCoordinateList* TheIntersectingPoints) const;
    bool CompatibleAngles(const TContour& aContour) const;

    // --- Clean-up ---
    bool CheckRedundantPoints(int32_t TheContourIndex, TPointSelection* aRedundantPoints,
                              TPointSelection* aSuspiciousPoints, bool AllowOnCurveDiagonals,
                              bool AllowOffCurveDiagonals,
                              double TheMaximumRedundantOnCurvePointDistance,
                              double TheMaximumRedundantOffCurvePointDistance) const;
    bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                               double TheMaximumRedundantOnCurvePointDistance,
                               double TheMaximumRedundantOffCurvePointDistance);
    bool DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                               double aMaximumRedundantOffCurvePointDistance);
    void CheckDuplicateKnots(int32_t aElementIndex, TPointSelection& aDuplicateKnots) const;
    bool FixDuplicateKnots();
    void FixOffOff();
    void AddOnCurvesBetweenOffCurves();
    void AddOffCurvesBetweenOnCurves();
    void DeleteLastPointIfEqualToFirst();
    bool EqualFirstLastOn() const;
    void DeleteVirtualsEx();
    void ForceValidCurve();
    void DeleteRedundantOnBetweenOffs();
    void RemoveCloseOnOffOn();

    // --- Simplification and distance ---
    // Merges curves while the outline moves by less than aTolerance font units.
    void OptimizeContour(double aTolerance, bool aForceOnCurveExtremePoints);
    // The smallest distance between the two contours flattened to polygons;
    // -1 unless each flattens to one polygon.
    double DistanceBetweenContours(const TContour& TheContour) const;

    // --- Byte records ---
    // The project record: kind (16 bits, big-endian), closed byte, 32-bit count,
    // 18-byte points. Before version 3 there is no closed byte.
    void SaveToProjectStream(TStream& StreamData) const;
    void LoadFromProjectStream(TStream& StreamData, uint32_t aVersion);
    // The plain record: kind, closed byte, 16-bit count, 17-byte points.
    void SaveToStream(TStream& StreamData) const;
    void LoadFromStream(TStream& StreamData);

    // --- SVG path data ---
    // Whole numbers, relative commands after the first move; aSingleLine does
    // not change the text.
    QString ToPath(bool aSingleLine) const;

    // --- Point editing ---
    void TransformSelectedPointsPrepare(TPointActions aActions);
    void TransformSelectedPointsPerform(double aOffsetX, double aOffsetY, TPointActions aActions);
    void DeleteSelectedPointsPrepare();
    void DeleteSelectedPointsPerform(bool aSmart, double aMargin);
    bool SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                  int32_t& aPointIndex);
    bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                            double aMargin);
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void ExtendCorners();
    void ChangeThickness(int32_t SizeX, int32_t SizeY);
    void AsEllipse(double aCX, double aCY, double aRX, double aRY);
    void AddPoint(double TheT);

protected:
    void Notify(TTrueTypePoint* aItem, TCollectionNotification aAction) override {
        if (aAction == cnRemoved && fOwnsObjects) delete aItem;
    }

private:
    // Outlines are built point by point: appending announces the point with a
    // direct call, which the class being final allows.
    TTrueTypePoint* AddOwned(std::unique_ptr<TTrueTypePoint> aPoint) {
        TTrueTypePoint* point = aPoint.get();
        PushBackUnannounced(point);
        aPoint.release();
        TContour::Notify(point, cnAdded);
        return point;
    }
    TTrueTypePoint* InsertOwned(qsizetype aIndex, std::unique_ptr<TTrueTypePoint> aPoint);
    // The turning angle of the contour as the boolean engine's working copy sees it.
    double WorkingContourAngle() const;
    // Rebuilds the point list in the other curve kind. aAppend(target, segment,
    // segment number) appends a segment itself and returns true, or leaves it
    // to the exact conversion by returning false.
    template <typename Append>
    void ConvertSegments(TBezierCurve aBezierCurve, Append&& aAppend);

    bool fOwnsObjects = true;
    bool fClosed = true;
    TContourDirection fContourDirectionTmp = cdClockwise;
};

template <typename F>
void TContour::IterateSegmentsInRange(qsizetype aFirst, qsizetype aLast, F&& aCallback) const {
    const qsizetype count = Count();
    if (aFirst >= count || aLast < aFirst) return;
    bool abort = false;
    bool first = aFirst == 0;
    qsizetype i = aFirst;
    while (i <= aLast && !abort) {
        TContourSegment segment = GetSegment(i);
        if (segment.SegmentType == stUndefined) continue;
        segment.fIsFirst = first;
        first = false;
        segment.fIsLast = i >= count;
        if (count == 1 || i < count || fClosed) {
            if constexpr (std::is_invocable_v<F&, const TContourSegment&, bool&>)
                aCallback(std::as_const(segment), abort);
            else
                aCallback(std::as_const(segment));
        }
    }
}

// How smooth an on-curve point B is between its neighbours A and C: 2 when the
// handles mirror each other, 1 when they are collinear, 0 at a corner.
int32_t SmoothnessAt(const TCoordinatePoint& A, const TCoordinatePoint& B,
                     const TCoordinatePoint& C);

// --- Contour lists ----------------------------------------------------------------------

struct TBoundingRects {
    TDoubleRect BoundingBoxPoint;
    TDoubleRect BoundingBoxInk;
    TDoubleRect BoundingBoxOn;
    TDoubleRect BoundingBoxRevSlanted;

    void Init() { *this = TBoundingRects(); }
};

// The contours of one outline; removing or clearing a contour frees it. Union
// boxes are the all-zero rectangle when no contour contributes.
// The boxes of TOutlineContours::CalcBoundings over contours held elsewhere.
TBoundingRects CalcContourBoundings(const std::vector<TContour*>& aContours, double aAngle);
// Its point box alone.
TDoubleRect CalcContourGlyfBoundings(const std::vector<TContour*>& aContours);

class TOutlineContours : public TObjectList<TContour> {
public:
    TContour* AddDuplicateFrom(const TContour& aSource);
    void AddContours(const TOutlineContours& aOutlineContours);
    void Assign(const TOutlineContours& Source);
    void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);
    bool AllBezierCurves(TBezierCurve aValue) const;
    void TransMatrix(const TCM& aTransformationMatrix);
    bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                               double TheMaximumRedundantOnCurvePointDistance,
                               double TheMaximumRedundantOffCurvePointDistance);

    // --- Boxes ---
    TDoubleRect CalculateGlyfBoundingBox(int32_t ContourIndex) const;
    TDoubleRect CalculateVisualBoundingBox(int32_t ContourIndex) const;
    TDoubleRect VisualBoundingBoxSkewed(int32_t aIndex, const TSkewRecord& aSkewRecord) const;
    TDoubleRect CalculateContourGlyfBoundings() const;
    TDoubleRect CalculateContourOnBoundings() const;
    TDoubleRect CalculateContourVisualBoundings() const;
    // aAngle in radians.
    TDoubleRect CalculateContourRevSlantedBoundings(double aAngle) const;
    // aAngle in degrees.
    TBoundingRects CalcBoundings(double aAngle) const;
    // aIndex = aCount = 0 takes all contours; only contours of more than two
    // points count. False, leaving aBoundingBox as it was, for a bad range or
    // when nothing counts.
    bool VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount) const;
    // The same boxes skewed by aAngleX (radians) about the centre of the range's box.
    bool VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount,
                                      double aAngleX) const;

    // --- Distances, compatibility, order, text ---
    double CalculateMinDistanceBetweenContours(int32_t aIndex) const;
    TInterpolationIssues Compatible(const TOutlineContours& aOutlineContours) const;
    // Also sets the recommendation fields of this list's contours.
    TInterpolationIssuesExtended CompatibleExtended(const TOutlineContours& aOutlineContours);
    // A containing contour comes before the contours it contains.
    void OrderBySVG();
    // One SVG path element; aFill is attribute text such as a fill attribute.
    QString ToPath(bool aSingleLine, const QString& aFill) const;
};

}  // namespace qm
