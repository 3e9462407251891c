// Working points, cross records, segments and working contours with their
// geometric questions.
#include "outline/boolean/ContoursMSI.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "fontdata/types/Numbers.h"
#include "outline/Intersecting.h"

namespace qm {

namespace {

using TI = TIntersecting;

// Polygon points closer than this on both axes count as one.
constexpr double kPolygonSkip = 1e-4;
// The margin within which a test point counts as lying on an outline.
constexpr double kOnOutline = 0.0001;
// Ends the halving of a curve that never passes the flatness test.
constexpr int32_t kMaxRefineDepth = 40;

TCoordinatePoint MidOf(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return MidPoint(a, b);
}

}  // namespace

namespace {

// Null means that no default was set, and MSIDefaultClock then falls back to the steady clock.
std::atomic<uint64_t (*)()> gDefaultClock{nullptr};

}  // namespace

TMSIClock MSIDefaultClock() {
    if (uint64_t(*read)() = gDefaultClock.load(std::memory_order_acquire)) return read;
    return MSISteadyClock();
}

void SetMSIDefaultClock(uint64_t (*aRead)()) {
    // The release store pairs with the acquire load in MSIDefaultClock. Passing null brings the
    // steady clock back.
    gDefaultClock.store(aRead, std::memory_order_release);
}

TMSIClock MSISteadyClock() {
    // Milliseconds of a clock that never runs backwards, so only the difference between two
    // readings has a meaning.
    return [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    };
}

// --- TTrueTypePointMSI --------------------------------------------------------------------

TTrueTypePointMSI::~TTrueTypePointMSI() {
    // Each partner drops its records of this point, so none is left holding a pointer to a
    // destroyed one. A record that names this point itself is passed over, because Unconnect would
    // then shorten the very list being walked.
    for (qsizetype i = 0; i < CrossContourPointList.Count(); ++i) {
        TTrueTypePointMSI* partner = CrossContourPointList.Get(i)->Point;
        if (partner != this) partner->Unconnect(this);
    }
}

void TTrueTypePointMSI::ConnectToOtherContour(TContourMSI* aContour, TTrueTypePointMSI* aPoint) {
    // Writes this side only. The destructor finds the points to notify through its own records, so
    // a connection has to be made from both points for either one to be destroyed first.
    CrossContourPointList.Add(std::make_unique<TCrossContourPointItem>(aContour, aPoint));
}

bool TTrueTypePointMSI::IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const {
    for (qsizetype i = 0; i < CrossContourPointList.Count(); ++i)
        if (CrossContourPointList.Get(i)->Point == aPoint) return true;
    return false;
}

void TTrueTypePointMSI::Unconnect(const TTrueTypePointMSI* aPoint) {
    // Runs from the end because a deletion shifts the later records, and goes on after a match so
    // that repeated records of the same point go too.
    for (qsizetype i = CrossContourPointList.Count() - 1; i >= 0; --i)
        if (CrossContourPointList.Get(i)->Point == aPoint) CrossContourPointList.Delete(i);
}

// --- TContourMSISegment --------------------------------------------------------------------

bool TContourMSISegment::PointIsFirst(const TCoordinatePoint& aPoint) const {
    return aPoint.IsEqual(fPoint1);
}

bool TContourMSISegment::PointIsLast(const TCoordinatePoint& aPoint) const {
    return aPoint.IsEqual(LastPoint());
}

bool TContourMSISegment::PointIsFirstOrLast(const TCoordinatePoint& aPoint) const {
    return PointIsFirst(aPoint) || PointIsLast(aPoint);
}

void TContourMSISegment::RoundAll() {
    // The ends are saved first because the call below rounds them as well. A computed end is the
    // middle of two controls, not a point of the contour, so it keeps its exact value: between
    // controls at 3 and 4 it stays 3.5.
    const TVirtualPoints computed = VirtualPoints;
    const TCoordinatePoint first = fPoint1;
    const TCoordinatePoint last = LastPoint();
    RoundAllIncludingVirtual();
    if (SegmentType != stQuadratic) return;
    if (computed.Contains(vpFirst)) fPoint1 = first;
    if (computed.Contains(vpLast)) fPoint3 = last;
}

bool TContourMSISegment::IsLastIndex(qsizetype aIndex) const {
    (void)aIndex;
    // Indexes are cyclic, so the segment that closes the contour ends at or before its start: in a
    // square of four points it runs from 3 to 0. The same holds for a contour of a single point.
    return LastIndex <= FirstIndex;
}

TContourMSISegment TContourMSISegment::GetNextSegment() const {
    if (Source == nullptr || Source->Count() == 0) return {};
    // A quadratic also steps by one, because its control may itself start the next segment when
    // the end is a computed middle. If the control is followed by an on-curve point, reading there
    // gives stUndefined and the second try, one point further, finds the real end.
    const qsizetype step = SegmentType == stCubic ? 3 : 1;
    TContourMSISegment next = Source->ReadSegmentAt(Source->RealIndex(FirstIndex + step));
    if (next.SegmentType == stUndefined)
        next = Source->ReadSegmentAt(Source->RealIndex(FirstIndex + step + 1));
    return next;
}

TContourMSISegment TContourMSISegment::GetPrevSegment() const {
    if (Source == nullptr || Source->Count() == 0) return {};
    TContourMSISegment previous;
    // Looks back point by point until a segment starts. Three steps are enough: a line starts one
    // point back, a quadratic at most two and a cubic three, and the controls passed on the way
    // read as stUndefined.
    for (qsizetype back = 1; back <= 3; ++back) {
        previous = Source->ReadSegmentAt(Source->RealIndex(FirstIndex - back));
        if (previous.SegmentType != stUndefined) break;
    }
    return previous;
}

qsizetype TContourMSISegment::OffsetFromFirstIndex(qsizetype aOffset) const {
    // Wraps around the contour: with 5 points and FirstIndex 3, offset 4 gives index 2. Without a
    // source or points the result is 0.
    const qsizetype count = Source != nullptr ? Source->Count() : 0;
    return count > 0 ? (aOffset + FirstIndex) % count : 0;
}

// --- TContourMSI -------------------------------------------------------------------------

TContourMSI::TContourMSI(TBezierCurve aBezierCurve)
    : TPointList(aBezierCurve), fProcessedContours(std::make_unique<TContourMSIList>(0)) {}

TContourMSI::~TContourMSI() {
    // The points go, from the last, before the contours this one was cut with.
    Clear();
}

void TContourMSI::Assign(const TContour& Source) {
    // Only place and kind are taken over; the new points start without flags and without cross
    // records.
    Clear();
    SetBezierCurveField(Source.BezierCurve());
    fContourDirection = cdNotCalculated;
    for (const TTrueTypePoint* point : Source)
        Add(std::make_unique<TTrueTypePointMSI>(point->Coordinate, point->OnCurve));
    if (BezierCurve() == bcQuadraticTTF) {
        // The middles go in before duplicates go out. Two controls at the same place are then
        // separated by an on-curve point, and since IsEqual also compares the kind, both survive.
        InsertVirtualMidPoints();
        RemoveAdjacentPoints();
    }
    // PointInContour walks from index 0 and takes that point as on-curve, so the start is moved
    // off a control where the next point allows it.
    NormalizeFirstPoint();
}

void TContourMSI::AssignTo(TContour& aContour) const {
    aContour.Clear();
    aContour.SetBezierCurve(BezierCurve(), 1);
    // Virtual points are left out, since a quadratic outline implies them between two controls.
    // This undoes what InsertVirtualMidPoints added.
    for (const TTrueTypePointMSI* point : *this)
        if (!point->IsVirtual()) aContour.AddNewCoordinatePoint(point->Coordinate, point->OnCurve);
}

void TContourMSI::BasicCopy(const TContourMSI& Source) {
    // Clearing first would empty the source when a contour is copied onto itself.
    if (&Source == this) return;
    Clear();
    fContourDirection = cdNotCalculated;
    // The points are shared, not duplicated: this list becomes one more holder, so moving a point
    // or changing its cross records shows in both contours. The curve kind is left alone here;
    // ListCopy takes it over as well.
    for (TTrueTypePointMSI* point : Source)
        Add(point);
}

void TContourMSI::ListCopy(const TContourMSI& Source) {
    BasicCopy(Source);
    SetBezierCurveField(Source.BezierCurve());
}

void TContourMSI::InsertVirtualMidPoints() {
    if (BezierCurve() != bcQuadraticTTF || Count() < 2) return;
    // Starts with the closing pair, last and first, whose middle is appended at the end. Going
    // down keeps the indexes of the pairs still to come valid. A contour of four controls grows to
    // eight points, alternating control and middle.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TTrueTypePointMSI* a = Items(i);
        const TTrueTypePointMSI* b = RealPoint(i + 1);
        if (a->OnCurve || b->OnCurve) continue;
        auto mid = std::make_unique<TTrueTypePointMSI>(MidOf(a->Coordinate, b->Coordinate), true);
        mid->MarkVirtual();
        Insert(i + 1, std::move(mid));
    }
}

void TContourMSI::NormalizeFirstPoint() {
    // One step is enough after the middles are in, since a control at index 0 then has an on-curve
    // point after it.
    if (Count() >= 2 && !Items(0)->OnCurve && Items(1)->OnCurve) SetFirstPoint(1);
}

void TContourMSI::RemoveAdjacentPoints() {
    // Compares each point with its cyclic successor and deletes the earlier one, so A, A, B
    // becomes A, B; a last point equal to the first is deleted at the end. At least two points are
    // required, because a single point is its own successor and would always match.
    for (qsizetype i = Count() - 1; i >= 0 && Count() >= 2; --i) {
        if (i >= Count()) continue;
        if (Items(i)->IsEqual(*RealPoint(i + 1))) Delete(i);
    }
}

void TContourMSI::ClearCrossPoints() {
    // Clears the records held here only. Points of other contours keep their records of these
    // points.
    for (TTrueTypePointMSI* point : *this)
        point->CrossContourPointList.Clear();
}

void TContourMSI::Reverse() {
    TPointList::Reverse();
    // The known direction is flipped instead of computed again; one not yet calculated stays so.
    if (fContourDirection == cdClockwise)
        fContourDirection = cdCounterClockwise;
    else if (fContourDirection == cdCounterClockwise)
        fContourDirection = cdClockwise;
}

TContourDirection TContourMSI::ContourDirection() {
    // Worked out on first use and then kept. Assign and BasicCopy reset it to cdNotCalculated
    // because they replace the points.
    if (fContourDirection == cdNotCalculated) {
        TContour copy(BezierCurve());
        AssignTo(copy);
        fContourDirection = copy.ContourDirection();
    }
    return fContourDirection;
}

double TContourMSI::CalcContourAngle() const {
    // The measuring is done by TContour on a copy without virtual points, built anew on every
    // call.
    TContour copy(BezierCurve());
    AssignTo(copy);
    return copy.CalcContourAngleInternal();
}

double TContourMSI::CalcContourLength() const {
    TContour copy(BezierCurve());
    AssignTo(copy);
    return copy.CalcContourLength();
}

bool TContourMSI::IsEqualSameDirection(const TContourMSI& OtherContour) const {
    // The start point does not matter: every rotation s is tried, so A, B, C equals B, C, A at s =
    // 1. Empty contours are equal to nothing, not even to each other.
    const qsizetype n = Count();
    if (n == 0 || OtherContour.Count() == 0 || n != OtherContour.Count()) return false;
    for (qsizetype s = 0; s < n; ++s) {
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k)
            same = Items((s + k) % n)->IsEqual(*OtherContour.Items(k));
        if (same) return true;
    }
    return false;
}

bool TContourMSI::IsEqual(const TContourMSI& OtherContour) const {
    if (IsEqualSameDirection(OtherContour)) return true;
    const qsizetype n = Count();
    if (n == 0 || n != OtherContour.Count()) return false;
    // Second try, walking this contour backwards from s; adding n keeps the index from going
    // negative. A, B, C against C, B, A matches at s = 2 with the indexes 2, 1, 0.
    for (qsizetype s = 0; s < n; ++s) {
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k)
            same = Items((n + s - k) % n)->IsEqual(*OtherContour.Items(k));
        if (same) return true;
    }
    return false;
}

qsizetype TContourMSI::GetIndexOfEqualPointByPoint(const TTrueTypePointMSI* aPoint) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->IsEqual(*aPoint)) return i;
    return -1;
}

qsizetype TContourMSI::GetIndexOfEqualPoint(const TContourMSI& aContour, qsizetype aIndex,
                                            bool aOnlyOncurve) const {
    if (!aContour.ValidIndex(aIndex)) return -1;
    const TTrueTypePointMSI* point = aContour.Items(aIndex);
    // Testing the wanted point is enough, because IsEqual compares the kind and a match is then
    // on-curve too.
    if (aOnlyOncurve && !point->OnCurve) return -1;
    // Within the same contour the point would find itself first, so its own index is skipped and
    // only another point at that place counts.
    const bool self = &aContour == this;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (self && i == aIndex) continue;
        if (Items(i)->IsEqual(*point)) return i;
    }
    return -1;
}

qsizetype TContourMSI::NumberOfConnectionsWithContour(const TContourMSI* aContour) const {
    // Counts records, not points: a point with two records for aContour adds two.
    qsizetype count = 0;
    for (const TTrueTypePointMSI* point : *this)
        for (qsizetype i = 0; i < point->CrossContourPointList.Count(); ++i)
            if (point->CrossContourPointList.Get(i)->Contour == aContour) ++count;
    return count;
}

// --- Segments ----------------------------------------------------------------------------

TContourMSISegment TContourMSI::ReadSegment(qsizetype& Index) const {
    // Index is moved on by the points the segment uses up, at least one in every case, so a loop
    // over it always ends. It may pass the count, since the start is wrapped before use.
    TContourMSISegment segment;
    segment.Source = this;
    const qsizetype n = Count();
    if (n == 0) {
        Index += 1;
        return segment;
    }
    const qsizetype i0 = RealIndex(Index);
    segment.FirstIndex = i0;
    TTrueTypePointMSI* p0 = Items(i0);
    if (n == 1) {
        segment.SegmentType = stPoint;
        segment.fPoint1 = p0->Coordinate;
        segment.LastIndex = 0;
        segment.PointMSIFirst = p0;
        Index += 1;
        return segment;
    }
    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    // The indexes wrap, so short contours close on themselves: with two points, one on-curve and
    // one control, i2 is i0 again and the result is a quadratic that returns to its start.
    const qsizetype i1 = RealIndex(i0 + 1);
    const qsizetype i2 = RealIndex(i0 + 2);
    const qsizetype i3 = RealIndex(i0 + 3);
    TTrueTypePointMSI* p1 = Items(i1);
    TTrueTypePointMSI* p2 = Items(i2);
    // For a point where no segment starts. Source and FirstIndex are still filled in, so the
    // neighbours can be looked up from it, and only one point is used up.
    const auto undefined = [&]() {
        TContourMSISegment empty;
        empty.Source = this;
        empty.FirstIndex = i0;
        Index += 1;
        return empty;
    };

    if (p0->OnCurve) {
        segment.PointMSIFirst = p0;
        segment.fPoint1 = p0->Coordinate;
        if (p1->OnCurve) {
            segment.SegmentType = stLine;
            segment.fPoint2 = p1->Coordinate;
            segment.LastIndex = i1;
            segment.PointMSILast = p1;
            Index += 1;
            return segment;
        }
        if (p2->OnCurve) {
            // A single control between two on-curve points makes no cubic.
            if (!quadratic) return undefined();
            segment.SegmentType = stQuadratic;
            segment.fPoint2 = p1->Coordinate;
            segment.fPoint3 = p2->Coordinate;
            segment.LastIndex = i2;
            segment.PointMSILast = p2;
            Index += 2;
            return segment;
        }
        if (quadratic) {
            // Two controls in a row: the curve ends halfway between them. Only one point is used
            // up, so the next read starts at the first control and computes the same middle as its
            // start. From (0,0) with controls (10,0) and (10,10), this segment ends at (10,5) and
            // the next begins there.
            segment.SegmentType = stQuadratic;
            segment.fPoint2 = p1->Coordinate;
            segment.fPoint3 = MidOf(p1->Coordinate, p2->Coordinate);
            segment.VirtualPoints.Include(vpLast);
            segment.LastIndex = i1;
            Index += 1;
            return segment;
        }
        TTrueTypePointMSI* p3 = Items(i3);
        if (!p3->OnCurve) return undefined();
        segment.SegmentType = stCubic;
        segment.fPoint2 = p1->Coordinate;
        segment.fPoint3 = p2->Coordinate;
        segment.fPoint4 = p3->Coordinate;
        segment.LastIndex = i3;
        segment.PointMSILast = p3;
        Index += 3;
        return segment;
    }

    // A control starts a segment only when another control follows in a quadratic contour.
    // Otherwise it lies inside a segment that starts earlier.
    if (!quadratic || p1->OnCurve) return undefined();
    segment.SegmentType = stQuadratic;
    segment.fPoint1 = MidOf(p0->Coordinate, p1->Coordinate);
    segment.fPoint2 = p1->Coordinate;
    segment.VirtualPoints.Include(vpFirst);
    if (p2->OnCurve) {
        segment.fPoint3 = p2->Coordinate;
        segment.LastIndex = i2;
        segment.PointMSILast = p2;
        Index += 2;
        return segment;
    }
    // Both ends are computed here, so neither PointMSIFirst nor PointMSILast is set.
    segment.fPoint3 = MidOf(p1->Coordinate, p2->Coordinate);
    segment.VirtualPoints.Include(vpLast);
    segment.LastIndex = i1;
    Index += 1;
    return segment;
}

TContourMSISegment TContourMSI::ReadSegmentAt(qsizetype Index) const {
    if (Count() == 0) return {};
    // ReadSegment moves its index on; the local copy takes that, and the caller's value is
    // unaffected.
    qsizetype i = Index < 0 ? RealIndex(Index) : Index;
    return ReadSegment(i);
}

void TContourMSI::IterateSegmentsInRange(qsizetype aFirst, qsizetype aLast,
                                         const TContourMSIGetSegmentProc& aCallback,
                                         void* Data) const {
    if (aFirst >= Count() || aLast < aFirst) return;
    bool abort = false;
    qsizetype i = aFirst;
    // aLast bounds where a segment starts, not where it ends, so the last one may wrap to the
    // first point, as the closing side of a square does. Undefined reads are passed over without a
    // call, and the callback can stop the walk through abort.
    while (i <= aLast && !abort) {
        const TContourMSISegment segment = ReadSegment(i);
        if (segment.SegmentType != stUndefined) aCallback(segment, Data, abort);
    }
}

void TContourMSI::IterateSegments(const TContourMSIGetSegmentProc& aCallback, void* Data) const {
    IterateSegmentsInRange(0, Count() - 1, aCallback, Data);
}

// --- Points against the contour -----------------------------------------------------------

namespace {

// The polygon of PointInContour: chords everywhere except near the test line.
class TRefinedPolygon {
public:
    explicit TRefinedPolygon(double aY) : fY(aY) {}

    void AddPoint(const TCoordinatePoint& aPoint) {
        if (!fPoints.empty()) {
            // Neighbouring curves both hand in their common end, and the last curve hands in the
            // first point again. Both repeats are dropped here; Inside closes the polygon itself.
            const auto close = [&](const TCoordinatePoint& p) {
                return std::abs(p.X - aPoint.X) <= kPolygonSkip &&
                       std::abs(p.Y - aPoint.Y) <= kPolygonSkip;
            };
            if (close(fPoints.back()) || close(fPoints.front())) return;
        }
        fPoints.push_back(aPoint);
    }

    void AddQuadratic(const TBezierQuadratic& aCurve, double aSpan, int32_t aDepth) {
        // A curve stays within the hull of its points, so one whose points are all above or all
        // below the line cannot cross it, and its chord serves as well. Others are halved until
        // flat, with aSpan as the part's share of the whole curve.
        if (Refine({aCurve.PointA.Y, aCurve.PointB.Y, aCurve.PointC.Y}) &&
            !TI::Flat(aCurve, aSpan) && aDepth < kMaxRefineDepth) {
            AddPoint(aCurve.PointA);
            TBezierQuadratic left, right;
            TI::SubDivideBezier(aCurve, left, right);
            AddQuadratic(left, aSpan / 2, aDepth + 1);
            AddQuadratic(right, aSpan / 2, aDepth + 1);
            return;
        }
        AddPoint(aCurve.PointA);
        AddPoint(aCurve.PointC);
    }

    void AddCubic(const TBezierCubic& aCurve, double aSpan, int32_t aDepth) {
        // The same rule as for quadratics, with four points to compare against the line.
        if (Refine({aCurve.PointA.Y, aCurve.PointB.Y, aCurve.PointC.Y, aCurve.PointD.Y}) &&
            !TI::FlatCubic(aCurve, aSpan) && aDepth < kMaxRefineDepth) {
            AddPoint(aCurve.PointA);
            TBezierCubic left, right;
            TI::SubDivideBezierCubic(aCurve, left, right);
            AddCubic(left, aSpan / 2, aDepth + 1);
            AddCubic(right, aSpan / 2, aDepth + 1);
            return;
        }
        AddPoint(aCurve.PointA);
        AddPoint(aCurve.PointD);
    }

    bool Inside(double X) const {
        // Even-odd rule: each edge crossing the line to the right of X flips the answer. In a
        // square from 0 to 10, the point (5,5) has only the side at 10 to its right, one flip, so
        // it is inside.
        bool inside = false;
        const size_t n = fPoints.size();
        for (size_t i = 0; i < n; ++i) {
            const TCoordinatePoint& q = fPoints[i];
            const TCoordinatePoint& r = fPoints[(i + 1) % n];
            // The lower end of an edge belongs to it and the upper end does not, so a corner on
            // the line between two rising edges counts once. A horizontal edge never spans, which
            // also keeps the division below from dividing by zero.
            const bool spans = (LessOrEqualE7(q.Y, fY) && LessE7(fY, r.Y)) ||
                               (LessOrEqualE7(r.Y, fY) && LessE7(fY, q.Y));
            if (!spans) continue;
            if (LessE7(X - q.X, (r.X - q.X) * (fY - q.Y) / (r.Y - q.Y))) inside = !inside;
        }
        return inside;
    }

private:
    // Not all strictly above nor all strictly below the test line.
    bool Refine(std::initializer_list<double> aYs) const {
        bool above = true;
        bool below = true;
        for (double y : aYs) {
            above = above && GreaterE7(y, fY);
            below = below && LessE7(y, fY);
        }
        return !above && !below;
    }

    double fY;
    std::vector<TCoordinatePoint> fPoints;
};

}  // namespace

bool TContourMSI::PointInContour(double X, double Y) const {
    const qsizetype n = Count();
    if (n == 0) return false;
    TRefinedPolygon polygon(Y);
    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    qsizetype i = 0;
    while (i < n) {
        const TCoordinatePoint& p0 = RealPoint(i)->Coordinate;
        if (quadratic) {
            // Taking every second point as on-curve relies on the middles that Assign inserts
            // between controls.
            if (RealPoint(i + 1)->OnCurve) {
                polygon.AddPoint(p0);
                polygon.AddPoint(RealPoint(i + 1)->Coordinate);
                i += 1;
            } else {
                polygon.AddQuadratic(
                    {p0, RealPoint(i + 1)->Coordinate, RealPoint(i + 2)->Coordinate}, 1, 0);
                i += 2;
            }
        } else if (RealPoint(i + 1)->OnCurve || RealPoint(i + 2)->OnCurve) {
            // Without two controls in a row there is no cubic here, so the walk goes straight to
            // the next point, whatever its kind.
            polygon.AddPoint(p0);
            polygon.AddPoint(RealPoint(i + 1)->Coordinate);
            i += 1;
        } else {
            polygon.AddCubic({p0, RealPoint(i + 1)->Coordinate, RealPoint(i + 2)->Coordinate,
                              RealPoint(i + 3)->Coordinate},
                             1, 0);
            i += 3;
        }
    }
    return polygon.Inside(X);
}

bool TContourMSI::PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const {
    TContour copy(BezierCurve());
    AssignTo(copy);
    return copy.PointOnOutline(aPoint, aMargin);
}

TCoordinatePoint TContourMSI::HalfWayAfterPoint(qsizetype Index) const {
    if (Count() == 0) return {};
    const qsizetype r = RealIndex(Index);
    const qsizetype s = RealIndex(Index + 1);
    // Where on the outline an off-curve point acts: the middle of its curve.
    const auto position = [&](qsizetype k) -> TCoordinatePoint {
        // For controls the curve's middle stands in: with (0,0), control (10,20) and (20,0) that
        // is (10,10), so the point halfway after index 0 is (5,5).
        const TTrueTypePointMSI* point = Items(k);
        if (point->OnCurve) return point->Coordinate;
        if (BezierCurve() == bcQuadraticTTF)
            return QuadraticPoint(RealPoint(k - 1)->Coordinate, point->Coordinate,
                                  RealPoint(k + 1)->Coordinate, 0.5);
        // The cubic this control belongs to, when the points around it form one.
        const qsizetype start = RealPoint(k - 1)->OnCurve ? k - 1 : k - 2;
        const TTrueTypePointMSI* a = RealPoint(start);
        const TTrueTypePointMSI* b = RealPoint(start + 1);
        const TTrueTypePointMSI* c = RealPoint(start + 2);
        const TTrueTypePointMSI* d = RealPoint(start + 3);
        // Only the pattern on, off, off, on is a cubic; any other control stands for its own
        // coordinate.
        if (!a->OnCurve || b->OnCurve || c->OnCurve || !d->OnCurve) return point->Coordinate;
        return CubicPoint(a->Coordinate, b->Coordinate, c->Coordinate, d->Coordinate, 0.5);
    };
    return MidOf(position(r), position(s));
}

TPointLocation TContourMSI::PointLocationHalfWayAfterPoint(const TContourMSI& aOtherContour,
                                                           qsizetype aPointIndex) const {
    const TCoordinatePoint h = aOtherContour.HalfWayAfterPoint(aPointIndex);
    // The outline is tested first, because so close to the edge the crossing count could fall
    // either way.
    if (PointOnOutline(h, kOnOutline)) return plOnContour;
    return PointInContour(h.X, h.Y) ? plInside : plOutside;
}

namespace {

// B runs through the given points in this order or the reverse one.
bool HasRun(const TContourMSI& B, const std::vector<const TTrueTypePointMSI*>& aRun) {
    const qsizetype n = B.Count();
    const qsizetype m = qsizetype(aRun.size());
    if (n == 0 || m == 0 || m > n) return false;
    // The run may start at any point of B and wrap past its end. Both directions are followed at
    // once, and the search at j stops as soon as neither can match. An empty run matches nothing.
    for (qsizetype j = 0; j < n; ++j) {
        bool forward = true;
        bool backward = true;
        for (qsizetype k = 0; k < m && (forward || backward); ++k) {
            const TTrueTypePointMSI* b = B.RealPoint(j + k);
            forward = forward && b->IsEqual(*aRun[size_t(k)]);
            backward = backward && b->IsEqual(*aRun[size_t(m - 1 - k)]);
        }
        if (forward || backward) return true;
    }
    return false;
}

}  // namespace

TOverlapStatus TContourMSI::ClassifyAgainst(const TContourMSI& aOther) const {
    // Stays osNotOverlapping until a segment has a say, so a contour whose segments all lie on the
    // other one ends with that value.
    TOverlapStatus result = osNotOverlapping;
    // Every real segment is judged by its own middle, for cubic contours as for
    // quadratic ones.
    IterateSegments(
        [&](const TContourMSISegment& aSegment, void*, bool&) {
            // Left empty for a curve with a computed end; HasRun then says no and the middle
            // decides.
            std::vector<const TTrueTypePointMSI*> run;
            TCoordinatePoint middle;
            const qsizetype first = aSegment.FirstIndex;
            switch (aSegment.SegmentType) {
                case stLine:
                    run = {RealPoint(first), RealPoint(first + 1)};
                    middle = MidOf(aSegment.fPoint1, aSegment.fPoint2);
                    break;
                case stQuadratic:
                    // A computed end has no point of its own to compare.
                    if (aSegment.VirtualPoints.IsEmpty())
                        run = {RealPoint(first), RealPoint(first + 1), RealPoint(first + 2)};
                    middle = QuadraticPoint(aSegment.ToBezierRecQuadratic(), 0.5);
                    break;
                case stCubic:
                    run = {RealPoint(first), RealPoint(first + 1), RealPoint(first + 2),
                           RealPoint(first + 3)};
                    middle = CubicPoint(aSegment.ToBezierRecCubic(), 0.5);
                    break;
                default:
                    return;
            }
            // A side shared with the other contour says nothing about inside or outside. The
            // return ends only this segment's turn, and the walk goes on.
            if (HasRun(aOther, run)) return;
            if (aOther.PointOnOutline(middle, kOnOutline)) return;
            if (aOther.PointInContour(middle.X, middle.Y)) {
                // The first verdict sets the result, a contrary one turns it into osOverlapping,
                // and after that nothing changes it.
                if (result == osNotOverlapping)
                    result = osInside;
                else if (result == osOutside)
                    result = osOverlapping;
            } else {
                if (result == osNotOverlapping)
                    result = osOutside;
                else if (result == osInside)
                    result = osOverlapping;
            }
        },
        nullptr);
    return result;
}

TOverlapStatus TContourMSI::OverlapStatus(const TContourMSI& TheOtherContour) const {
    if (Count() == 0 || TheOtherContour.Count() == 0) return osNotOverlapping;
    if (IsEqual(TheOtherContour)) return osEqual;
    // osOutside alone is not final: this contour may lie beside the other or around it, so the
    // question is asked again the other way round. For a large square around a small one, c1 is
    // osOutside and c2 is osInside, which gives osOutside; if each is outside the other, they do
    // not overlap.
    const TOverlapStatus c1 = ClassifyAgainst(TheOtherContour);
    if (c1 == osOverlapping || c1 == osInside) return c1;
    const TOverlapStatus c2 = TheOtherContour.ClassifyAgainst(*this);
    if (c2 == osInside) return osOutside;
    if (c2 == osOutside) return osNotOverlapping;
    // Reached when the other contour gave no clear side or a mixed one; the first verdict then
    // stands.
    return c1;
}

}  // namespace qm
