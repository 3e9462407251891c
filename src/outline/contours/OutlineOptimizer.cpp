/*
 * Simplifies a contour by replacing neighbouring curves with single curves that stay within
 * Tolerance. OptimizeOutline picks a quadratic or cubic path; both insert extra points, then walk
 * the contour and cut it into runs of copied points. Neighbouring runs share their boundary knot,
 * which stays in place while the curves between are merged. RebuildFromSegments joins the run that
 * passes over the start, lets every run merge its own curves, then refills the contour from the
 * runs. For an open contour, TOpenEnds must be built before the preparing steps and Locate called
 * after them, before the walk asks IsEnd.
 */
#include "outline/contours/OutlineOptimizer.h"

#include <algorithm>
#include <cmath>

#include "core/PerformanceManager.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

using TI = TIntersecting;

constexpr double kMinTolerance = 0.25;
constexpr double kMaxTolerance = 500;
// A run this short has no pair of curves to merge.
constexpr qsizetype kShortRun = 4;
constexpr double kRedundantDistance = 0.25;
// A control this close to the middle of its chord draws a straight piece.
constexpr double kStraightControl = 0.75;
constexpr double kCubicKnotMargin = 0.1;
// A cubic knot whose outline bends more than this stays a run boundary.
constexpr double kCubicKnotBend = 10;
constexpr double kStraightAngle = 180;

// Q is an extreme when it lies beyond both neighbours on one axis.
bool IsExtreme(const TCoordinatePoint& Q, const TCoordinatePoint& A, const TCoordinatePoint& B) {
    // The comparisons are strict, so a point level with one neighbour does not count on that axis:
    // (10,5) between (0,0) and (10,10) ties on X, lies between on Y, and is no extreme.
    return (Q.X > A.X && Q.X > B.X) || (Q.X < A.X && Q.X < B.X) || (Q.Y > A.Y && Q.Y > B.Y) ||
           (Q.Y < A.Y && Q.Y < B.Y);
}

// The ends of an open contour stay where they are: the piece that would close
// it is not part of the outline, so no run, pair or collapse may reach over it.
// The preparing steps rebuild the point list, so the ends are found again by
// position: the first point stays first, and the last one is followed at most
// by the midpoint the closing piece was given.
class TOpenEnds {
public:
    explicit TOpenEnds(const TContour& aContour)
        : fOpen(!aContour.Closed() && aContour.Count() > 0) {
        // A copy of the point, not a pointer or an index, because the preparing steps rebuild the
        // list before Locate runs.
        if (fOpen) fLast = *aContour.Last();
    }
    bool Open() const { return fOpen; }
    // Call this once the point list has its final shape and before IsEnd. It looks at the last
    // position, then the one before: with the list ending in L, M, where M is the midpoint of the
    // closing piece, M does not match and L's index is taken. Without a match the last index
    // stands.
    void Locate(const TContour& aContour) {
        fLastIndex = aContour.Count() - 1;
        if (!fOpen) return;
        for (qsizetype i = aContour.Count() - 1; i >= 0 && i >= aContour.Count() - 2; --i) {
            if (aContour[i]->IsEqual(fLast)) {
                fLastIndex = i;
                return;
            }
        }
    }
    bool IsEnd(const TContour& aContour, qsizetype aIndex) const {
        if (!fOpen) return false;
        // The walk may hand in an index equal to the count; that is the first point again, and so
        // an end.
        const qsizetype index = aContour.RealIndex(aIndex);
        return index == 0 || index == fLastIndex;
    }

private:
    bool fOpen;
    TTrueTypePoint fLast;
    qsizetype fLastIndex = -1;
};

// The join's own error is measured at one point of the new curve only, which
// misses a tight corner between the two curves: the curve may cut the corner
// by more than the tolerance. The knot that goes and the middles of both
// former curves must lie within the tolerance too.
bool FitsPair(const TBezierQuadratic& aMerged, const TCoordinatePoint& P0,
              const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3,
              const TCoordinatePoint& P4, double aTolerance) {
    const auto within = [&](const TCoordinatePoint& aPoint) {
        const TNearestPointOnBezierQuadraticResult nearest =
            TI::FindNearestPointOnBezierMargin(aMerged, aPoint, 0, 1, aTolerance, {});
        // A search that finds nothing counts as too far away, so the pair is kept.
        return nearest.Found && nearest.Distance < aTolerance;
    };
    return within(P2) && within(QuadraticPoint(P0, P1, P2, 0.5)) &&
           within(QuadraticPoint(P2, P3, P4, 0.5));
}

}  // namespace

// --- TOutlineSegment --------------------------------------------------------------------------

TOutlineSegment::TOutlineSegment(TBezierCurve aBezierCurve) : fBezierCurve(aBezierCurve) {}

TTrueTypePoint* TOutlineSegment::PointAt(qsizetype aIndex, qsizetype aOffset) const {
    const qsizetype count = Count();
    // Wraps in both directions, and the run must not be empty. The remainder of a negative number
    // is negative in C++, so the count is added and the remainder taken again: with 5 points,
    // index 0 and offset -2 give -2, then 3.
    return Points[((aIndex + aOffset) % count + count) % count];
}

void TOutlineSegment::AddPoint(const TTrueTypePoint& aPoint) {
    auto copy = std::make_unique<TTrueTypePoint>();
    copy->Assign(aPoint);
    Points.Add(std::move(copy));
}

void TOutlineSegment::AddFirst() {
    if (!IsEmpty()) AddPoint(*Points.First());
}

// A run must not be added to itself, because the loop would walk a list that grows under it.
void TOutlineSegment::AddSegment(const TOutlineSegment& aSegment) {
    for (const TTrueTypePoint* point : aSegment.Points)
        AddPoint(*point);
}

void TOutlineSegment::Assign(const TOutlineSegment& aOutlineSegment) {
    // Without this test, assigning a run to itself would clear the points before they were copied.
    if (&aOutlineSegment == this) return;
    Points.Clear();
    Points.Reserve(aOutlineSegment.Count());
    AddSegment(aOutlineSegment);
}

void TOutlineSegment::AddToContour(TContour& aContour) const {
    for (qsizetype i = 0; i + 1 < Count(); ++i)
        aContour.AddCopy(*Points[i]);
}

void TOutlineSegment::Reverse() {
    for (qsizetype a = 0, b = Count() - 1; a < b; ++a, --b)
        Points.Exchange(a, b);
}

void TOutlineSegment::DeletePoint(qsizetype aIndex) {
    Points.Delete(aIndex);
}

void TOutlineSegment::OptimizeSegment(double aTolerance) {
    static const QString kTimer = QStringLiteral("OptimizeSegment");
    const TPerformanceTimerScope timer(kTimer);
    if (Count() <= kShortRun) return;
    // A Tolerance of 0 still merges, with 0.25; the second pass then works with 0.125.
    const double tolerance = std::clamp(aTolerance, kMinTolerance, kMaxTolerance);
    // The merge runs on a copy, backwards first: runs are cut at their ends,
    // and starting from the far end balances where the leftover short curves sit.
    TOutlineSegment trial(fBezierCurve);
    trial.Assign(*this);
    trial.Reverse();
    const bool merged = trial.MergeCurves(tolerance);
    trial.Reverse();
    // The second pass runs forwards at half the tolerance, and is skipped when the first found
    // nothing to merge. It can join curves the first pass has just made.
    if (merged) trial.MergeCurves(tolerance / 2);
    trial.TidyPoints();
    // Both versions are tidied before they are compared, so the trial wins on points saved by
    // merging and not by tidying alone. On a tie the run keeps its own points.
    TidyPoints();
    if (trial.Count() < Count()) std::swap(Points, trial.Points);
}

bool TOutlineSegment::MergeCurves(double aTolerance) {
    return fBezierCurve == bcCubicCFF ? MergeCubics(aTolerance) : MergeQuadratics(aTolerance);
}

// Slides a window of five points, on-off-on-off-on, along the run and turns a fitting pair into
// one curve. The run starts and ends on-curve, so a window that wraps meets two on-curve points
// side by side and never matches; no merge reaches over the run's ends.
bool TOutlineSegment::MergeQuadratics(double aTolerance) {
    if (Count() < 5) return false;
    bool merged = false;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TTrueTypePoint* P0 = PointAt(i, 0);
        TTrueTypePoint* P1 = PointAt(i, 1);
        const TTrueTypePoint* P2 = PointAt(i, 2);
        const TTrueTypePoint* P3 = PointAt(i, 3);
        const TTrueTypePoint* P4 = PointAt(i, 4);
        if (!P0->OnCurve || P1->OnCurve || !P2->OnCurve || P3->OnCurve || !P4->OnCurve) continue;
        // The walk already cut at extremes, but an earlier merge may have given this knot new
        // neighbours, so it is tested against those it has now.
        if (IsExtreme(P2->Coordinate, P0->Coordinate, P4->Coordinate)) continue;
        // A single quadratic curve cannot bend both ways, so a pair that changes its direction of
        // bend is left alone.
        if (TI::IsInflection(P0->Coordinate, P1->Coordinate, P2->Coordinate, P3->Coordinate,
                             P4->Coordinate))
            continue;
        const TJoinQuadraticsResult join = JoinQuadratics(
            P0->Coordinate, P1->Coordinate, P2->Coordinate, P3->Coordinate, P4->Coordinate, true);
        // The test is written as a negated comparison so that a distance that is not a number is
        // refused too.
        if (!join.Found || !(aTolerance > join.Distance)) continue;
        if (!FitsPair({P0->Coordinate, join.Control, P4->Coordinate}, P0->Coordinate,
                      P1->Coordinate, P2->Coordinate, P3->Coordinate, P4->Coordinate, aTolerance))
            continue;
        // The first control is reused for the merged curve. Of the points 0 to 4, the knot 2 and
        // the control 3 go, which leaves 0, 1 and 4. The higher index is deleted first so that the
        // lower one still points at the right entry.
        P1->Coordinate = join.Control;
        const qsizetype count = Count();
        const qsizetype i2 = (i + 2) % count;
        const qsizetype i3 = (i + 3) % count;
        DeletePoint(std::max(i2, i3));
        DeletePoint(std::min(i2, i3));
        merged = true;
    }
    return merged;
}

// The cubic counterpart works on seven points, on-off-off-on-off-off-on, and has the same
// protection against wrapping. Each turn either moves on by one or removes three points, so the
// loop ends.
bool TOutlineSegment::MergeCubics(double aTolerance) {
    if (Count() < 7) return false;
    bool merged = false;
    qsizetype i = 0;
    while (i < Count()) {
        TTrueTypePoint* P[7];
        for (qsizetype k = 0; k < 7; ++k)
            P[k] = PointAt(i, k);
        const bool pair = P[0]->OnCurve && !P[1]->OnCurve && !P[2]->OnCurve && P[3]->OnCurve &&
                          !P[4]->OnCurve && !P[5]->OnCurve && P[6]->OnCurve;
        if (!pair || IsExtreme(P[3]->Coordinate, P[0]->Coordinate, P[6]->Coordinate)) {
            ++i;
            continue;
        }
        const TJoinCubicsResult join =
            JoinCubics({P[0]->Coordinate, P[1]->Coordinate, P[2]->Coordinate, P[3]->Coordinate},
                       {P[3]->Coordinate, P[4]->Coordinate, P[5]->Coordinate, P[6]->Coordinate},
                       aTolerance, false);
        // Unlike the quadratic test, an error equal to the tolerance is accepted; one that is not
        // a number is refused.
        if (!join.Found || !(aTolerance >= join.Error)) {
            ++i;
            continue;
        }
        P[1]->Coordinate = join.Handle1;
        P[2]->Coordinate = join.Handle2;
        P[1]->MarkReal();
        P[2]->MarkReal();
        const qsizetype count = Count();
        // The middle knot and the two handles after it go, highest index first so that the
        // remaining indices stay valid. For i = 3 these are 8, 7 and 6.
        qsizetype gone[3] = {(i + 3) % count, (i + 4) % count, (i + 5) % count};
        std::sort(gone, gone + 3);
        for (qsizetype k = 2; k >= 0; --k)
            DeletePoint(gone[k]);
        merged = true;
        // The merged curve may merge again with the next one.
    }
    return merged;
}

void TOutlineSegment::TidyPoints() {
    // The remaining steps are for TrueType curves, where an on-curve point between two off-curve
    // points can be implied; other curve types keep their points.
    if (fBezierCurve != bcQuadraticTTF) return;
    if (Count() > 2) {
        // This loop comes first because it recognises a control by its two on-curve neighbours,
        // which the next loop may remove. Between (0,0) and (100,0) a control at (50,0.5) is 0.5
        // from the middle and goes, leaving a straight piece; one at (50,1) stays.
        for (qsizetype a = Count() - 2; a >= 1; --a) {
            const TTrueTypePoint* before = Points[a - 1];
            const TTrueTypePoint* control = Points[a];
            const TTrueTypePoint* after = Points[a + 1];
            if (before->OnCurve && !control->OnCurve && after->OnCurve &&
                PointDistance(control->Coordinate,
                              MidPoint(before->Coordinate, after->Coordinate)) < kStraightControl)
                DeletePoint(a);
        }
    }
    if (Count() >= 3) {
        // Both loops run from the back so that a deletion does not shift points still to be
        // visited, and both leave out the first and last point, which belong to the neighbouring
        // runs as well.
        for (qsizetype b = Count() - 2; b >= 1; --b) {
            if (TI::IsRedundantOnBetweenOffs(*PointAt(b, -2), *PointAt(b, -1), *PointAt(b, 0),
                                             *PointAt(b, 1), *PointAt(b, 2)))
                DeletePoint(b);
        }
    }
}

// --- TOutlineOptimizer ------------------------------------------------------------------------

TOutlineSegment* TOutlineOptimizer::NewSegment(TBezierCurve aBezierCurve) {
    return Segments.AddNew<TOutlineSegment>(aBezierCurve);
}

void TOutlineOptimizer::OptimizeOutline(TContour& aContour) {
    // RebuildFromSegments decides by the number of runs and joins the first to the last, so runs
    // from an earlier contour must not be left in the list.
    Segments.Clear();
    if (aContour.BezierCurve() == bcCubicCFF)
        OptimizeCubicContour(aContour);
    else
        OptimizeQuadraticContour(aContour);
    Segments.Clear();
}

void TOutlineOptimizer::RebuildFromSegments(TContour& aContour) {
    // With a single run no boundary was met, so the run goes round the whole contour. Its first
    // point is repeated at the end to give the last curve its end knot; AddToContour drops that
    // copy again.
    if (Segments.Count() == 1) {
        Segments.First()->AddFirst();
    } else if (Segments.Count() > 1 && !Segments.Last()->IsEmpty() && aContour.Closed()) {
        // The run over the start of the contour is one run.
        Segments.Last()->AddSegment(*Segments.First());
        // Runs A, B, C become CA, B: C ends just before A's first point, so the two fit together
        // without a double knot. The contour then starts where C started.
        Segments.Delete(0);
        Segments.Move(Segments.Count() - 1, 0);
    }
    for (TOutlineSegment* segment : Segments)
        segment->OptimizeSegment(Tolerance);
    // The runs hold copies, so the contour's own points can go before it is refilled.
    aContour.Clear();
    for (const TOutlineSegment* segment : Segments)
        segment->AddToContour(aContour);
}

// Prepares the contour so that on-curve and off-curve points alternate, cuts it at extremes,
// straight pieces and open ends, and has the runs merged. A contour of four points or fewer is
// prepared and cleaned up but not cut.
void TOutlineOptimizer::OptimizeQuadraticContour(TContour& aContour) {
    if (aContour.Count() < 2) return;
    TOpenEnds ends(aContour);
    // The extreme insertion rebuilds the list from its first on-curve point,
    // so whether the contour started off-curve is taken before it.
    bool startedOff = !aContour.First()->OnCurve;
    const TDoubleRect noBox;
    aContour.MarkAllOrg();
    aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, noBox);
    aContour.AddOnCurvesBetweenOffCurves();

    // A short straight piece between two curves is often a tracing artefact:
    // when both curves, continued, pass the piece's ends closely, the piece
    // collapses into one knot.
    if (aContour.Count() > 4) {
        for (qsizetype i = 0; i < aContour.Count(); ++i) {
            // On an open contour the six-point window may not wrap: with 10 points the last start
            // is 4, covering 4 to 9.
            if (ends.Open() && i + 5 >= aContour.Count()) break;
            TTrueTypePoint* P[6];
            for (qsizetype k = 0; k < 6; ++k)
                P[k] = aContour.PointNear(i, k);
            if (!P[0]->OnCurve || P[1]->OnCurve || !P[2]->OnCurve || !P[3]->OnCurve ||
                P[4]->OnCurve || !P[5]->OnCurve)
                continue;
            // The first curve is stretched to the far end of the short piece, and P[2] is measured
            // against the line from that curve's middle to P[3]. With P[0] (0,0), P[1] (40,20),
            // P[2] (80,20) and P[3] (84,20) the middle is (41,15) and d1 about 0.46. The second
            // curve is treated the same way from the other side.
            const TCoordinatePoint Q1 =
                QuadraticPoint(P[0]->Coordinate, P[1]->Coordinate, P[3]->Coordinate, 0.5);
            const double d1 = TI::DistancePointToLine(P[2]->Coordinate, {Q1, P[3]->Coordinate});
            const TCoordinatePoint Q2 =
                QuadraticPoint(P[5]->Coordinate, P[4]->Coordinate, P[2]->Coordinate, 0.5);
            const double d2 = TI::DistancePointToLine(P[3]->Coordinate, {Q2, P[2]->Coordinate});
            if (Tolerance > d1 && Tolerance > d2) {
                // The surviving knot takes the middle of the piece, (82,20) in the example above,
                // so both curves give way equally.
                P[2]->Coordinate = MidPoint(P[2]->Coordinate, P[3]->Coordinate);
                aContour.Delete(aContour.RealIndex(i + 3));
            }
        }
    }

    // The collapse moves knots, so the extremes are gone through again. Straight pieces then get
    // an off-curve point, which lets the walk and the merging treat them as curves.
    aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, noBox);
    aContour.AddOffCurvesBetweenOnCurves();

    bool cut = false;
    if (aContour.Count() > 4) {
        cut = true;
        ends.Locate(aContour);
        const bool offFirst = !aContour.First()->OnCurve;
        startedOff = startedOff || offFirst;
        const qsizetype count = aContour.Count();
        // The walk steps from knot to knot and so has to start on an on-curve point.
        qsizetype aIndex = offFirst ? 1 : 0;
        TOutlineSegment* segment = NewSegment(aContour.BezierCurve());
        while (aIndex < count) {
            const TTrueTypePoint* P0 = aContour.PointNear(aIndex, 0);
            const TTrueTypePoint* P1 = aContour.PointNear(aIndex, 1);
            // Two on-curve points in a row are a straight piece, which forms a run of its own; the
            // next run begins with P1 again.
            if (P1->OnCurve) {
                segment->AddPoint(*P0);
                segment->AddPoint(*P1);
                segment = NewSegment(aContour.BezierCurve());
                aIndex += 1;
                continue;
            }
            const TTrueTypePoint* P2 = aContour.PointNear(aIndex, 2);
            const TTrueTypePoint* P3 = aContour.PointNear(aIndex, 3);
            const TTrueTypePoint* P4 = aContour.PointNear(aIndex, 4);
            segment->AddPoint(*P0);
            segment->AddPoint(*P1);
            aIndex += 2;
            // P2 is added only when the run ends here, since otherwise the next step adds it as
            // its P0. A boundary at point 2 of 0 to 4 gives the runs 0,1,2 and 2,3,4. aIndex has
            // already moved on and is the index of P2.
            if (P3->OnCurve || IsExtreme(P2->Coordinate, P0->Coordinate, P4->Coordinate) ||
                ends.IsEnd(aContour, aIndex)) {
                segment->AddPoint(*P2);
                segment = NewSegment(aContour.BezierCurve());
            }
        }
        RebuildFromSegments(aContour);
    }

    // Only a closed contour may be given another first point; that of an open contour is one of
    // its ends.
    if (cut && aContour.Closed() && startedOff) aContour.SetFirstPoint(aContour.Count() - 1);
    aContour.DeleteRedundantPoints(kRedundantDistance, kRedundantDistance);
    aContour.FixDuplicateKnots();
}

// Follows the quadratic path in steps of three points, one knot and two handles, without
// collapsing short straight pieces. A contour needs seven points or more to be cut into runs.
void TOutlineOptimizer::OptimizeCubicContour(TContour& aContour) {
    if (aContour.Count() < 2) return;
    TOpenEnds ends(aContour);
    if (ForceOnCurveExtremePoints)
        aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect());
    aContour.AddOffCurvesBetweenOnCurves();

    if (aContour.Count() > 6) {
        ends.Locate(aContour);
        const qsizetype count = aContour.Count();
        // At most two handles stand between knots, so when points 0 and 1 are both off-curve the
        // walk starts at 2.
        qsizetype aIndex = 2;
        if (aContour[0]->OnCurve)
            aIndex = 0;
        else if (aContour[1]->OnCurve)
            aIndex = 1;
        TOutlineSegment* segment = NewSegment(aContour.BezierCurve());
        while (aIndex < count) {
            const TTrueTypePoint* P0 = aContour.PointNear(aIndex, 0);
            const TTrueTypePoint* P1 = aContour.PointNear(aIndex, 1);
            if (P1->OnCurve) {
                segment->AddPoint(*P0);
                segment->AddPoint(*P1);
                segment = NewSegment(aContour.BezierCurve());
                aIndex += 1;
                continue;
            }
            const TTrueTypePoint* P2 = aContour.PointNear(aIndex, 2);
            const TTrueTypePoint* P3 = aContour.PointNear(aIndex, 3);
            const TTrueTypePoint* P4 = aContour.PointNear(aIndex, 4);
            const TTrueTypePoint* P6 = aContour.PointNear(aIndex, 6);
            // The index of P3, taken before aIndex moves on; the end test and the angle both need
            // it.
            const qsizetype knot = aContour.RealIndex(aIndex + 3);
            aIndex += 3;
            segment->AddPoint(*P0);
            segment->AddPoint(*P1);
            segment->AddPoint(*P2);
            // P3 stays fixed before a straight piece, at an open end, at an extreme, when it
            // nearly coincides with a neighbouring knot, or at a corner. An angle of 170 differs
            // from 180 by exactly 10 and may still be merged away; 169 makes a boundary.
            const bool boundary =
                P4->OnCurve || ends.IsEnd(aContour, knot) ||
                IsExtreme(P3->Coordinate, P0->Coordinate, P6->Coordinate) ||
                TI::SamePoint(P3->Coordinate, P0->Coordinate, kCubicKnotMargin) ||
                TI::SamePoint(P3->Coordinate, P6->Coordinate, kCubicKnotMargin) ||
                std::abs(aContour.AngleAtIndex(knot) - kStraightAngle) > kCubicKnotBend;
            if (boundary) {
                segment->AddPoint(*P3);
                segment = NewSegment(aContour.BezierCurve());
            }
        }
        RebuildFromSegments(aContour);
    }

    aContour.DeleteRedundantPoints(kRedundantDistance, kRedundantDistance);
}

}  // namespace qm
