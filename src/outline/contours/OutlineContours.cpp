/*
 * Reads a closed list of on- and off-curve points as line, quadratic and cubic segments, and edits
 * that list. GetSegment decodes the segment at an index and moves the index to the next start, so
 * repeated calls walk the contour. A segment holds copies of the coordinates plus a pointer back
 * to its contour: pulling or rounding it leaves the contour's points as they are, while finding
 * its neighbours needs the contour alive and unchanged. Insertions pass through InsertOwned, and
 * neighbours are found cyclically, the last point being followed by the first.
 */
#include "outline/contours/OutlineContours.h"

#include <cmath>

#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

constexpr double kSegmentEndMargin = 0.001;
// Handles no longer than this are too short to give a direction worth judging.
constexpr double kShortHandle = 0.5;
// The smoothness tolerance is the handle length divided by this, so a handle of 80 may miss by 2.
constexpr double kSmoothnessDivisor = 40;

TCoordinatePoint RoundedPoint(const TCoordinatePoint& aPoint) {
    return aPoint.Round();
}

}  // namespace

// --- TSegmentCurve ---------------------------------------------------------------------

TCoordinatePoint TSegmentCurve::Point1() const {
    // These accessors give the origin for a point the segment type does not have, so a leftover
    // coordinate is not mistaken for part of the shape.
    return SegmentType == stUndefined ? TCoordinatePoint() : fPoint1;
}

TCoordinatePoint TSegmentCurve::Point2() const {
    // Relies on the order of the enumeration: the curve types must come after stLine, or their
    // second point would be hidden.
    return SegmentType >= stLine ? fPoint2 : TCoordinatePoint();
}

TCoordinatePoint TSegmentCurve::Point3() const {
    return SegmentType >= stQuadratic ? fPoint3 : TCoordinatePoint();
}

TCoordinatePoint TSegmentCurve::Point4() const {
    return SegmentType == stCubic ? fPoint4 : TCoordinatePoint();
}

TCoordinatePoint TSegmentCurve::LastPoint() const {
    switch (SegmentType) {
        case stPoint:
            return fPoint1;
        case stLine:
            return fPoint2;
        case stQuadratic:
            return fPoint3;
        case stCubic:
            return fPoint4;
        default:
            return {};
    }
}

// Gives the neighbouring control point as stored, even if it coincides with the end.
// PointCloseToEnd is the one to use for a direction.
TCoordinatePoint TSegmentCurve::PointBeforeLast() const {
    switch (SegmentType) {
        case stPoint:
        case stLine:
            return fPoint1;
        case stQuadratic:
            return fPoint2;
        case stCubic:
            return fPoint3;
        default:
            return {};
    }
}

// --- TContourSegment ------------------------------------------------------------------

bool TContourSegment::PointIsFirst(const TCoordinatePoint& aPoint) const {
    return TIntersecting::SamePoint(aPoint, fPoint1, kSegmentEndMargin);
}

bool TContourSegment::PointIsLast(const TCoordinatePoint& aPoint) const {
    // LastPoint picks the end by type, so the implied end of a quadratic matches as well as a real
    // point does.
    return TIntersecting::SamePoint(aPoint, LastPoint(), kSegmentEndMargin);
}

bool TContourSegment::PointIsFirstOrLast(const TCoordinatePoint& aPoint) const {
    return PointIsFirst(aPoint) || PointIsLast(aPoint);
}

// The type is settled before the conversion because ToBezierRecQuadratic and ToBezierRecCubic
// throw for any other type. A segment that is a single point answers with itself.
TCoordinatePoint TSegmentCurve::PointCloseToStart() const {
    switch (SegmentType) {
        case stLine:
            return fPoint2;
        case stQuadratic:
            return QuadraticPointNearStart(ToBezierRecQuadratic());
        case stCubic:
            return CubicPointNearStart(ToBezierRecCubic());
        default:
            return fPoint1;
    }
}

TCoordinatePoint TSegmentCurve::PointCloseToEnd() const {
    switch (SegmentType) {
        case stLine:
            return fPoint1;
        case stQuadratic:
            return QuadraticPointNearEnd(ToBezierRecQuadratic());
        case stCubic:
            return CubicPointNearEnd(ToBezierRecCubic());
        default:
            return fPoint1;
    }
}

double TSegmentCurve::AngleAtStart() const {
    if (SegmentType == stUndefined) return 0;
    return PointAngleDeg(PointCloseToStart(), fPoint1);
}

// The end point is the second argument here just as the start point is in AngleAtStart, so both
// angles are taken the same way relative to the segment. At a smooth join, the end angle of one
// segment and the start angle of the next therefore lie half a turn apart.
double TSegmentCurve::AngleAtEnd() const {
    if (SegmentType == stUndefined) return 0;
    return PointAngleDeg(PointCloseToEnd(), LastPoint());
}

TContourSegment TContourSegment::GetNextSegment() const {
    if (Source == nullptr) return {};
    // One step on is right after a line or a quadratic with a virtual end. After a quadratic with
    // a real end it lands on the control point, where no segment starts, and the second try finds
    // the end: for on 0, off 1, on 2 index 1 is undefined and index 2 is taken.
    const qsizetype next = FirstIndex + (SegmentType == stCubic ? 3 : 1);
    TContourSegment segment = Source->SegmentAt(next);
    if (segment.SegmentType == stUndefined) segment = Source->SegmentAt(next + 1);
    return segment;
}

TContourSegment TContourSegment::GetPrevSegment() const {
    if (Source == nullptr) return {};
    TContourSegment segment;
    // Tries the nearest index first, since starting further back could skip a short segment. Three
    // steps are enough for a cubic, whose start lies three points before its end; if none fits,
    // the last undefined segment is returned.
    for (qsizetype back = 1; back <= 3; ++back) {
        segment = Source->SegmentAt(FirstIndex - back);
        if (segment.SegmentType != stUndefined) break;
    }
    return segment;
}

qsizetype TContourSegment::OffsetFromFirstIndex(qsizetype aOffset) const {
    if (Source == nullptr || Source->Count() == 0) return FirstIndex + aOffset;
    // Wraps past the last point: with 5 points, first index 4 and offset 2 give 1.
    return (FirstIndex + aOffset) % Source->Count();
}

TBezierQuadratic TSegmentCurve::ToBezierRecQuadratic() const {
    if (SegmentType != stQuadratic) throw Exception(QStringLiteral("Wrong bezier curver type"));
    return {fPoint1, fPoint2, fPoint3};
}

TBezierCubic TSegmentCurve::ToBezierRecCubic() const {
    if (SegmentType != stCubic) throw Exception(QStringLiteral("Wrong bezier curver type"));
    return {fPoint1, fPoint2, fPoint3, fPoint4};
}

// True only for a line or curve shrunk to one spot. A point segment gives false, as it has no
// second point to compare.
bool TSegmentCurve::SameLocation() const {
    qsizetype used = 0;
    switch (SegmentType) {
        case stLine:
            used = 2;
            break;
        case stQuadratic:
            used = 3;
            break;
        case stCubic:
            used = 4;
            break;
        default:
            return false;
    }
    const TCoordinatePoint points[4] = {fPoint1, fPoint2, fPoint3, fPoint4};
    // The 1e-7 equality is not transitive, so every pair is compared.
    for (qsizetype a = 0; a < used; ++a)
        for (qsizetype b = a + 1; b < used; ++b)
            if (!points[a].IsEqual(points[b])) return false;
    return true;
}

// Flattens a curve by halving the distance of each control point to the middle of the chord; the
// ends stay put. For (0, 0), (50, 100), (100, 0) the middle is (50, 0) and the control point moves
// to (50, 50).
void TSegmentCurve::Pull() {
    const TCoordinatePoint middle = MidPoint(fPoint1, LastPoint());
    if (SegmentType == stQuadratic) {
        fPoint2 = MidPoint(fPoint2, middle);
    } else if (SegmentType == stCubic) {
        fPoint2 = MidPoint(fPoint2, middle);
        fPoint3 = MidPoint(fPoint3, middle);
    }
}

void TContourSegment::RoundAll() {
    switch (SegmentType) {
        case stPoint:
            fPoint1 = RoundedPoint(fPoint1);
            break;
        case stLine:
            fPoint1 = RoundedPoint(fPoint1);
            fPoint2 = RoundedPoint(fPoint2);
            break;
        case stQuadratic:
            // A virtual end is the midpoint of two control points and not a point of the contour,
            // so it keeps its fraction: handles at 1 and 2 meet at 1.5. Only quadratics can have
            // such ends.
            if (!FirstPointVirtual()) fPoint1 = RoundedPoint(fPoint1);
            fPoint2 = RoundedPoint(fPoint2);
            if (!LastPointVirtual()) fPoint3 = RoundedPoint(fPoint3);
            break;
        case stCubic:
            fPoint1 = RoundedPoint(fPoint1);
            fPoint2 = RoundedPoint(fPoint2);
            fPoint3 = RoundedPoint(fPoint3);
            fPoint4 = RoundedPoint(fPoint4);
            break;
        default:
            break;
    }
}

// Each case rounds the last point of its type and falls through to the types with fewer points, so
// the order of the cases matters.
void TSegmentCurve::RoundAllIncludingVirtual() {
    switch (SegmentType) {
        case stCubic:
            fPoint4 = RoundedPoint(fPoint4);
            [[fallthrough]];
        case stQuadratic:
            fPoint3 = RoundedPoint(fPoint3);
            [[fallthrough]];
        case stLine:
            fPoint2 = RoundedPoint(fPoint2);
            [[fallthrough]];
        case stPoint:
            fPoint1 = RoundedPoint(fPoint1);
            break;
        default:
            break;
    }
}

bool TContourSegment::IsLastIndex(qsizetype aIndex) const {
    (void)aIndex;
    // The segment's own indexes decide: once it reaches or passes the contour's start, its end
    // index is no longer above its first. With four points the line from 3 to 0 gives true and the
    // one from 2 to 3 false.
    return LastIndex <= FirstIndex;
}

// --- TContour: construction and ownership ------------------------------------------------

TContour::TContour(TBezierCurve aBezierCurve) : TPointObjectList<TTrueTypePoint>(aBezierCurve) {}

TContour::~TContour() {
    // The base destructor cannot reach Notify, so the owned points go here:
    // what removing each of them would do, without the notifications.
    if (fOwnsObjects)
        for (TTrueTypePoint* point : *this)
            delete point;
    ClearUnannounced();
}

TTrueTypePoint* TContour::InsertOwned(qsizetype aIndex, std::unique_ptr<TTrueTypePoint> aPoint) {
    TTrueTypePoint* point = aPoint.get();
    Insert(aIndex, point);
    // Let go only after Insert has returned, so that the point is still freed if Insert throws.
    aPoint.release();
    return point;
}

void TContour::Assign(const TContour& Source) {
    // Clear would otherwise empty the source before anything was copied. The points are
    // duplicated, so the two contours share none afterwards.
    if (&Source == this) return;
    Clear();
    SetBezierCurveField(Source.BezierCurve());
    fClosed = Source.fClosed;
    Reserve(Source.Count());
    for (const TTrueTypePoint* point : Source)
        AddCopy(*point);
}

TTrueTypePoint* TContour::AddCopy(const TTrueTypePoint& Value) {
    auto point = std::make_unique<TTrueTypePoint>();
    point->Assign(Value);
    return AddOwned(std::move(point));
}

void TContour::AddFromContour(TContour& aContour) {
    // Appending to the list while looping over it would never be sound, so a contour is not added
    // to itself.
    if (&aContour == this) return;
    for (TTrueTypePoint* point : aContour)
        Add(point);
    // The points now belong to this contour. Ownership must be switched off before Clear, or Clear
    // would free points that are still in use here.
    aContour.fOwnsObjects = false;
    aContour.Clear();
}

// --- Appending and inserting ----------------------------------------------------------------

void TContour::AddNewPoint(int32_t X, int32_t Y, bool OnCurve) {
    AddNewCoordinatePoint({double(X), double(Y)}, OnCurve);
}

void TContour::AddNewPointDouble(double X, double Y, bool OnCurve) {
    AddNewCoordinatePoint({X, Y}, OnCurve);
}

// Leaves out PointA, which must already be the contour's last point; AddCubicABC leaves out
// PointD, which the next segment or the contour's first point has to supply.
void TContour::AddCubic(const TBezierCubic& aCubic) {
    AddNewCoordinatePoint(aCubic.PointB, false);
    AddNewCoordinatePoint(aCubic.PointC, false);
    AddNewCoordinatePoint(aCubic.PointD, true);
}

void TContour::AddCubicABC(const TBezierCubic& aCubic) {
    AddNewCoordinatePoint(aCubic.PointA, true);
    AddNewCoordinatePoint(aCubic.PointB, false);
    AddNewCoordinatePoint(aCubic.PointC, false);
}

void TContour::InsertNewPointDouble(qsizetype Index, double X, double Y, bool OnCurve) {
    InsertNewCoordinatePoint(Index, {X, Y}, OnCurve);
}

TTrueTypePoint* TContour::InsertNewCoordinatePoint(qsizetype Index, const TCoordinatePoint& aPoint,
                                                   bool OnCurve, TTrueTypePointFlags aFlags) {
    return InsertOwned(Index, std::make_unique<TTrueTypePoint>(aPoint, OnCurve, aFlags));
}

void TContour::InsertNewOnCurveCoordinatePoint(qsizetype Index, const TCoordinatePoint& aPoint) {
    InsertNewCoordinatePoint(Index, aPoint, true);
}

TTrueTypePoint* TContour::InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint,
                                                         const TCoordinatePoint& aPoint,
                                                         bool OnCurve) {
    return InsertNewCoordinatePoint(IndexOf(aCurrentPoint), aPoint, OnCurve);
}

TTrueTypePoint* TContour::InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint,
                                                        const TCoordinatePoint& aPoint,
                                                        bool OnCurve) {
    // After the last point the index equals Count(), so the new point is appended and does not
    // wrap round to the front.
    return InsertNewCoordinatePoint(IndexOf(aCurrentPoint) + 1, aPoint, OnCurve);
}

// --- Cyclic access ------------------------------------------------------------------------

TTrueTypePoint* TContour::PointNear(qsizetype aIndex, qsizetype aOffset) const {
    return RealPoint(aIndex + aOffset);
}

// Takes a single step and wraps once, so aIndex must already lie within the list; PointNear serves
// larger offsets and goes through RealPoint.
TTrueTypePoint* TContour::PointBefore(qsizetype aIndex) const {
    const qsizetype index = aIndex - 1;
    return Items(index < 0 ? Count() - 1 : index);
}

TTrueTypePoint* TContour::PointAfter(qsizetype aIndex) const {
    const qsizetype index = aIndex + 1;
    return Items(index >= Count() ? 0 : index);
}

// Counts forward from the first index to the second, both included, across the end if need be.
// With 10 points, 8 to 1 gives (1 - 8 + 10) % 10 + 1 = 4, and equal indexes give 1. The contour
// must have points, as the count is the divisor.
qsizetype TContour::NumberOfPointsInRange(qsizetype aIndex1, qsizetype aIndex2) const {
    const qsizetype count = Count();
    return (RealIndex(aIndex2) - RealIndex(aIndex1) + count) % count + 1;
}

bool TContour::PreviousNotMarkedForDeletion(qsizetype aIndexCur, qsizetype& aIndex) const {
    const TTrueTypePoint* start = RealPoint(aIndexCur);
    qsizetype index = aIndexCur;
    const TTrueTypePoint* point = nullptr;
    do {
        --index;
        point = RealPoint(index);
        // Checked before the mark, so the search ends after one round even when every point is
        // marked, the start included. aIndex is then left untouched.
        if (point == start) return false;
    } while (point->Flags.Contains(ttpfMarkForDeletion));
    // Not wrapped: from index 0 the last point is reported as -1, so the caller needs cyclic
    // access to use it.
    aIndex = index;
    return true;
}

// The mirror of PreviousNotMarkedForDeletion; here the index found can be Count() or more.
bool TContour::NextNotMarkedForDeletion(qsizetype aIndexCur, qsizetype& aIndex) const {
    const TTrueTypePoint* start = RealPoint(aIndexCur);
    qsizetype index = aIndexCur;
    const TTrueTypePoint* point = nullptr;
    do {
        ++index;
        point = RealPoint(index);
        if (point == start) return false;
    } while (point->Flags.Contains(ttpfMarkForDeletion));
    aIndex = index;
    return true;
}

// Rates the join at B. The result is 2 when PointExtended(C, B) falls on A, 1 when A merely lies
// on the line from C through B, whatever the handle lengths, and 0 for a corner.
int32_t SmoothnessAt(const TCoordinatePoint& A, const TCoordinatePoint& B,
                     const TCoordinatePoint& C) {
    const double ab = PointDistance(A, B);
    const double bc = PointDistance(B, C);
    const double margin = ab / kSmoothnessDivisor;
    TCoordinatePoint reflected = A;
    // Puts a point on the far side of B from C at A's own distance. For A (0, 0), B (80, 0), C
    // (120, 0) it is 80 - 80 * 40 / 40 = 0, exactly A. With a short handle A is compared with
    // itself instead, which also avoids dividing by a zero bc.
    if (ab > kShortHandle && bc > kShortHandle)
        reflected = {B.X - ab * (C.X - B.X) / bc, B.Y - ab * (C.Y - B.Y) / bc};
    if (TIntersecting::SamePoint(TIntersecting::PointExtended(C, B), A, margin)) return 2;
    if (TIntersecting::SamePoint(reflected, A, margin)) return 1;
    return 0;
}

TPointInfo TContour::GetPointInfo(qsizetype aIndex) const {
    const TTrueTypePoint* point = RealPoint(aIndex);
    TPointInfo info;
    info.Coordinate = point->Coordinate;
    info.OnCurve = point->OnCurve;
    // With two points both neighbours are the same point, so there is no join to judge. Either
    // smooth rating sets the flag.
    if (point->OnCurve && Count() > 2)
        info.IsSmooth = SmoothnessAt(RealPoint(aIndex - 1)->Coordinate, point->Coordinate,
                                     RealPoint(aIndex + 1)->Coordinate) != 0;
    return info;
}

// --- Direction and start point ----------------------------------------------------------------

void TContour::ChangeDirection() {
    if (Count() <= 2) return;
    Reverse();
    // Reverse leaves the old first point last; moving it back keeps the start point: 0 1 2 3
    // becomes 3 2 1 0 and then 0 3 2 1.
    Move(Count() - 1, 0);
}

void TContour::StartWithON() {
    // Only the first three points are looked at, which covers the two control points a cubic can
    // have in a row. After a longer run of off-curve points the start stays as it is.
    if (Count() <= 1 || First()->OnCurve) return;
    if (Items(1)->OnCurve)
        SetFirstPoint(1);
    else if (Count() > 2 && Items(2)->OnCurve)
        SetFirstPoint(2);
}

void TContour::StartWithOnAtBottomLeft() {
    if (Count() < 2) return;
    qsizetype best = -1;
    int64_t bestX = 0;
    int64_t bestY = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TTrueTypePoint* point = Items(i);
        if (!point->OnCurve) continue;
        const int64_t x = Round(point->Coordinate.X);
        const int64_t y = Round(point->Coordinate.Y);
        // The lowest Y wins and, at equal Y, the greatest X: of (0, 0) and (100, 0) the second is
        // taken. Comparing rounded values keeps a fraction such as 0.2 from deciding, and a full
        // tie keeps the earlier point.
        if (best < 0 || y < bestY || (y == bestY && x > bestX)) {
            best = i;
            bestX = x;
            bestY = y;
        }
    }
    if (best > 0) SetFirstPoint(best);
}

// --- Segments ---------------------------------------------------------------------------------

TContourSegment TContour::GetSegment(qsizetype& aIndex) const {
    // aIndex is wrapped for reading but advanced unwrapped by the points used up. A walk from 0 is
    // over once it reaches Count(), which it can overstep if the contour starts off-curve. The
    // contour must have at least one point.
    const qsizetype count = Count();
    const qsizetype i0 = RealIndex(aIndex);
    const auto points = begin();
    const auto next = [count](qsizetype i) { return i + 1 == count ? 0 : i + 1; };

    TContourSegment segment;
    segment.Source = this;
    segment.FirstIndex = i0;
    const TTrueTypePoint* p0 = points[i0];
    if (count == 1) {
        segment.SegmentType = stPoint;
        segment.fPoint1 = p0->Coordinate;
        aIndex += 1;
        return segment;
    }

    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    const qsizetype i1 = next(i0);
    const TTrueTypePoint* p1 = points[i1];
    // No segment starts here. The index still moves by one so a walk goes on, and the contour and
    // first index are kept so the neighbours can be asked for.
    const auto undefined = [&]() {
        TContourSegment empty;
        empty.Source = this;
        empty.FirstIndex = i0;
        aIndex += 1;
        return empty;
    };

    if (p0->OnCurve) {
        if (p1->OnCurve) {
            segment.SegmentType = stLine;
            segment.fPoint1 = p0->Coordinate;
            segment.fPoint2 = p1->Coordinate;
            segment.FlagsFirst = p0->Flags;
            segment.FlagsLast = p1->Flags;
            segment.LastIndex = i1;
            aIndex += 1;
            return segment;
        }
        const qsizetype i2 = next(i1);
        const TTrueTypePoint* p2 = points[i2];
        if (p2->OnCurve) {
            // In a cubic contour a lone control point between two on-curve points makes no curve.
            if (!quadratic) return undefined();
            segment.SegmentType = stQuadratic;
            segment.fPoint1 = p0->Coordinate;
            segment.fPoint2 = p1->Coordinate;
            segment.fPoint3 = p2->Coordinate;
            segment.FlagsFirst = p0->Flags;
            segment.FlagsLast = p2->Flags;
            segment.LastIndex = i2;
            aIndex += 2;
            return segment;
        }
        if (quadratic) {
            segment.SegmentType = stQuadratic;
            segment.fPoint1 = p0->Coordinate;
            segment.fPoint2 = p1->Coordinate;
            // Two control points in a row imply an on-curve point midway: (0, 10) and (10, 20)
            // give (5, 15). It is flagged virtual, LastIndex names the control point before it,
            // and the index moves by one so the next segment starts there and computes the same
            // midpoint.
            segment.fPoint3 = MidPoint(p1->Coordinate, p2->Coordinate);
            segment.FlagsFirst = p0->Flags;
            segment.FlagsLast = TTrueTypePointFlags{ttpfVirtual};
            segment.LastIndex = i1;
            aIndex += 1;
            return segment;
        }
        // With three points this is the starting point again, giving a cubic that closes on
        // itself.
        const qsizetype i3 = next(i2);
        const TTrueTypePoint* p3 = points[i3];
        if (!p3->OnCurve) return undefined();
        segment.SegmentType = stCubic;
        segment.fPoint1 = p0->Coordinate;
        segment.fPoint2 = p1->Coordinate;
        segment.fPoint3 = p2->Coordinate;
        segment.fPoint4 = p3->Coordinate;
        segment.FlagsFirst = p0->Flags;
        segment.FlagsLast = p3->Flags;
        segment.LastIndex = i3;
        aIndex += 3;
        return segment;
    }

    // An off-curve point followed by an on-curve one is the control point of the segment before,
    // so starting here would give that curve twice. In a cubic contour no segment starts
    // off-curve.
    if (!quadratic || p1->OnCurve) return undefined();
    const qsizetype i2 = next(i1);
    const TTrueTypePoint* p2 = points[i2];
    segment.SegmentType = stQuadratic;
    // The curve starts at the implied point and is shaped by p1, as p0 already shaped the segment
    // before it.
    segment.fPoint1 = MidPoint(p0->Coordinate, p1->Coordinate);
    segment.fPoint2 = p1->Coordinate;
    segment.FlagsFirst = TTrueTypePointFlags{ttpfVirtual};
    if (p2->OnCurve) {
        segment.fPoint3 = p2->Coordinate;
        segment.FlagsLast = p2->Flags;
        segment.LastIndex = i2;
        aIndex += 2;
    } else {
        segment.fPoint3 = MidPoint(p1->Coordinate, p2->Coordinate);
        segment.FlagsLast = TTrueTypePointFlags{ttpfVirtual};
        segment.LastIndex = i1;
        aIndex += 1;
    }
    return segment;
}

TContourSegment TContour::SegmentAt(qsizetype aIndex) const {
    // Negative indexes count from the end, -1 being the last point. GetSegment advances this local
    // copy, so the caller's index does not move.
    qsizetype index = aIndex < 0 ? Count() + aIndex : aIndex;
    return GetSegment(index);
}

// --- Flags --------------------------------------------------------------------------------------

void TContour::InitFlags() {
    // Drops every flag, deletion marks included, before the neighbour flags are worked out;
    // off-curve points end up with none.
    for (TTrueTypePoint* point : *this)
        point->Flags = {};
    const qsizetype count = Count();
    for (qsizetype i = 0; i < count; ++i) {
        TTrueTypePoint* point = Items(i);
        if (!point->OnCurve) continue;
        if (!RealPoint(i - 1)->OnCurve) point->Flags.Include(ttpfPrevIsOff);
        if (!RealPoint(i + 1)->OnCurve) point->Flags.Include(ttpfNextIsOff);
    }
}

void TContour::MarkAllOrg() {
    // Replaces the whole set, so the flags from InitFlags do not survive this.
    for (TTrueTypePoint* point : *this)
        point->Flags = TTrueTypePointFlags{ttpfOriginal};
}

void TContour::DeleteByFlag(TTrueTypePointFlag aFlag) {
    // Runs backwards so that a deletion shifts only points already checked.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Flags.Contains(aFlag)) Delete(i);
}

TContourDeletionState TContour::ContourDeletionState() const {
    qsizetype marked = 0;
    for (const TTrueTypePoint* point : *this)
        if (point->Flags.Contains(ttpfMarkForDeletion)) ++marked;
    // An empty contour has 0 marked of 0 and so counts as wholly deleted; this test must come
    // before the one for some.
    if (marked == Count()) return cdsAll;
    return marked > 0 ? cdsSome : cdsNone;
}

// --- Transformation and rounding ----------------------------------------------------------------

void TContour::TransMatrix(const TCM& aTransformationMatrix) {
    for (TTrueTypePoint* point : *this)
        point->TransMatrix(aTransformationMatrix);
}

void TContour::TransMatrixComplete(const TCM& aTransformationMatrix) {
    TransMatrix(aTransformationMatrix);
}

void TContour::MovePoints(double DiffX, double DiffY) {
    for (TTrueTypePoint* point : *this) {
        point->Coordinate.X += DiffX;
        point->Coordinate.Y += DiffY;
    }
}

void TContour::RoundCoordinates() {
    for (TTrueTypePoint* point : *this)
        point->Coordinate = point->Coordinate.Round();
}

void TContour::RoundCoordinatesEx(int32_t aDecimals) {
    // Zero or fewer decimals means whole units. With 2 decimals 1.237 becomes 123.7, then 124,
    // then 1.24.
    const double factor = aDecimals <= 0 ? 1.0 : std::pow(10.0, aDecimals);
    for (TTrueTypePoint* point : *this) {
        point->Coordinate.X = double(Round(point->Coordinate.X * factor)) / factor;
        point->Coordinate.Y = double(Round(point->Coordinate.Y * factor)) / factor;
    }
}

bool TContour::OutOfBounds() const {
    // Whether Round gives a value beyond the 16-bit range, decided without
    // rounding: ties go to even, so -32768.5 stays inside and 32767.5 does not.
    // NaN fails both comparisons and counts as outside.
    const auto outside = [](double aValue) { return !(aValue >= -32768.5 && aValue < 32767.5); };
    // One coordinate outside on either axis is enough; a contour without points is within bounds.
    for (const TTrueTypePoint* point : *this)
        if (outside(point->Coordinate.X) || outside(point->Coordinate.Y)) return true;
    return false;
}

}  // namespace qm
