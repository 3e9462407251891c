// Points that add nothing, points in shapes TrueType tools dislike and
// missing points: finding, removing and repairing them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

using TI = TIntersecting;

// Works on a contour's point list by position, on-curve flag and distance, either reporting
// indices or editing the list in place. The redundancy check copies the coordinates into a scan
// that moves from knot to knot and hands back the points between run ends through a callback;
// removal collects those indices first and deletes afterwards. The methods for knots and implied
// points make one backward pass, so that a change behind the walk does not shift the points still
// to come. Neighbours are looked up with wrap-around, which makes the last and the first point a
// pair like the others.
constexpr double kOnChord = 0.01;
constexpr double kSuspiciousLine = 0.5;
constexpr double kSuspiciousOvershoot = 0.5;
constexpr double kTangentLine = 0.2;
constexpr double kTangentBoxMargin = 0.5;
constexpr double kTangentCurveReach = 2;
constexpr double kTangentDifference = 0.001;
constexpr double kCloseLeg = 6;
constexpr double kCloseControl = 1;
constexpr double kContinuation = 1;

// Each point is rounded on its own before the comparison, so two points that are very close but
// lie on either side of a rounding boundary count as different.
bool SameRounded(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    const TCoordinatePoint ra = a.Round();
    const TCoordinatePoint rb = b.Round();
    return ra.X == rb.X && ra.Y == rb.Y;
}

// A stretch of the contour between two knots whose inner points may all go.
struct TRedundantRun {
    // Set once a chord has passed, which also happens for two knots with nothing between them.
    // Without it End is merely the next knot and no point of the run may be reported.
    bool Extended = false;
    qsizetype Start = -1;
    qsizetype End = -1;
    // The run reached the knot that closes the round, or the contour has no knot to start from.
    bool Stopping = false;
    // The two ends share a position, so one of them is surplus and the start is reported along
    // with the inner points.
    bool StartEqualsEnd = false;
};

// Walks a contour run by run, each run as long as the points between its ends
// stay on the chord, measured once on the exact and once on the rounded
// coordinates.
class TRedundancyScan {
public:
    // Takes a snapshot of positions and flags, so that both measurements index the same points and
    // the contour itself is not touched while it is scanned.
    TRedundancyScan(const TContour& aContour, bool aAllowOnCurveDiagonals,
                    bool aAllowOffCurveDiagonals, double aOnCurveLimit, double aOffCurveLimit)
        : fCount(aContour.Count()),
          fAllowOn(aAllowOnCurveDiagonals),
          fAllowOff(aAllowOffCurveDiagonals),
          fOnLimit(aOnCurveLimit),
          fOffLimit(aOffCurveLimit) {
        fExact.reserve(size_t(fCount));
        fRounded.reserve(size_t(fCount));
        fOnCurve.reserve(size_t(fCount));
        for (const TTrueTypePoint* point : aContour) {
            fExact.push_back(point->Coordinate);
            fRounded.push_back(point->Coordinate.Round());
            fOnCurve.push_back(point->OnCurve);
        }
    }

    // Calls aRedundant(index) for every redundant point, possibly more than once.
    template <typename Redundant>
    void Scan(Redundant&& aRedundant) const {
        // A trial run whose own points are not reported. Index 0 may lie in the middle of a
        // straight stretch, so the real walk starts at the end of this run and goes round until it
        // meets that knot again. The -1 matches no knot and therefore never stops the trial run
        // early.
        const TRedundantRun first = Choose(0, -1);
        const qsizetype h = first.End;
        if (h < 0) return;
        qsizetype k = h;
        // Every run ends further on than it starts; the guard only protects
        // against a contour that gives no progress.
        for (qsizetype guard = 0; guard <= fCount; ++guard) {
            const TRedundantRun run = Choose(k, h);
            // A run that was not extended has failed its first chord, so the points between its
            // ends carry shape and are passed over.
            if (run.Extended && run.Start != run.End) {
                qsizetype i = run.Start;
                // The start normally stays as the end of the run before. It is reported only when
                // it coincides with the end, which is the one that remains.
                if (!run.StartEqualsEnd) i = Next(i);
                while (i != run.End) {
                    aRedundant(i);
                    i = Next(i);
                }
            }
            if (run.Stopping || run.End < 0 || run.End == k) break;
            k = run.End;
        }
    }

private:
    qsizetype Next(qsizetype i) const { return i + 1 == fCount ? 0 : i + 1; }

    // Finds the first knot at or after k, so callers pass s + 1 to get past s. The double modulus
    // accepts indices outside the list: with 5 points, 5 becomes 0 and -1 becomes 4. The count
    // must not be zero, which the minimum of three points in CheckRedundantPoints ensures.
    qsizetype NextOn(qsizetype k) const {
        qsizetype i = ((k % fCount) + fCount) % fCount;
        for (qsizetype step = 0; step < fCount; ++step, i = Next(i))
            if (fOnCurve[size_t(i)]) return i;
        return -1;
    }

    const TCoordinatePoint& At(qsizetype i, bool aRounded) const {
        return aRounded ? fRounded[size_t(i)] : fExact[size_t(i)];
    }

    bool SameAt(qsizetype a, qsizetype b, bool aRounded) const {
        if (aRounded) return At(a, true).X == At(b, true).X && At(a, true).Y == At(b, true).Y;
        return At(a, false).IsEqual(At(b, false));
    }

    // A single inner point off the chord rejects the whole run. Points closer than kOnChord pass
    // regardless of the flags; further out, the flag and the limit for the point's own kind
    // decide. With a limit of 0.5 for on-curve points only, a knot 0.3 away passes and a control
    // 0.3 away does not. Neighbouring knots have nothing in between and pass at once.
    bool ChordPasses(qsizetype s, qsizetype e, bool aRounded) const {
        const TLineDouble chord{At(s, aRounded), At(e, aRounded)};
        for (qsizetype i = Next(s); i != e; i = Next(i)) {
            const double x = TI::DistancePointToLine(At(i, aRounded), chord);
            if (x < kOnChord) continue;
            if (fOnCurve[size_t(i)] && fAllowOn && x <= fOnLimit) continue;
            if (!fOnCurve[size_t(i)] && fAllowOff && x <= fOffLimit) continue;
            return false;
        }
        return true;
    }

    // Starts at the first knot at or after k and pushes the end on, knot by knot, while the chord
    // still holds. For knots (0,0), (5,0), (10,0), (10,10) the chord to the third passes, but the
    // one to the fourth leaves (5,0) about 3.5 away, so the run ends at the third and only (5,0)
    // lies inside it.
    TRedundantRun Run(qsizetype k, qsizetype h, bool aRounded) const {
        TRedundantRun run;
        const qsizetype s = NextOn(k);
        if (s < 0) {
            run.Stopping = true;
            return run;
        }
        run.Start = s;
        qsizetype e = NextOn(s + 1);
        run.End = e;
        // Noted before the chord is tested, so that a run failing on its very first chord still
        // ends the round at h.
        if (e == h) run.Stopping = true;
        if (s == e) return run;
        while (ChordPasses(s, e, aRounded)) {
            run.Extended = true;
            run.End = e;
            if (e == h) {
                run.Stopping = true;
                break;
            }
            e = NextOn(e + 1);
            // Once round the contour without a failure: End keeps the last knot before the start,
            // so the run does not close on itself.
            if (e == s) break;
        }
        run.StartEqualsEnd = SameAt(run.Start, run.End, aRounded);
        return run;
    }

    // Counts the steps forward from start to end across the wrap: with 10 points, a run from 8 to
    // 1 spans 3.
    qsizetype Span(const TRedundantRun& aRun) const {
        return (aRun.End - aRun.Start + fCount) % fCount;
    }

    // The exact measurement is preferred. The rounded one wins if only it got past its first
    // chord, or, when both did and the exact ends do not coincide, if its own ends meet or it
    // stops at a different knot at least as far on. This picks up points that come to lie on the
    // line only through rounding.
    TRedundantRun Choose(qsizetype k, qsizetype h) const {
        const TRedundantRun exact = Run(k, h, false);
        const TRedundantRun rounded = Run(k, h, true);
        if (rounded.Extended && !exact.Extended) return rounded;
        if (rounded.Extended && exact.Extended && !exact.StartEqualsEnd &&
            (rounded.StartEqualsEnd || (rounded.End != exact.End && Span(rounded) >= Span(exact))))
            return rounded;
        return exact;
    }

    qsizetype fCount;
    bool fAllowOn;
    bool fAllowOff;
    double fOnLimit;
    double fOffLimit;
    // These three vectors run parallel, with one entry per contour point in contour order. Indices
    // reported by the scan refer to this state, so points may be deleted only after it has
    // finished.
    std::vector<TCoordinatePoint> fExact;
    std::vector<TCoordinatePoint> fRounded;
    std::vector<bool> fOnCurve;
};

// Whether a line ending (or starting) at a curve end only nearly continues
// the curve's tangent there: L is the line's far end, A the curve end and K
// the curve's control next to it.
bool NearTangentContinuation(const TContourSegment& aCurve, const TCoordinatePoint& L,
                             const TCoordinatePoint& A, const TCoordinatePoint& K) {
    const TLineDouble tangent{A, K};
    if (TI::DistancePointToLine(L, tangent) > kTangentLine) return false;
    // The far end of the line has to lie beside the control leg, at most the margin outside its
    // box. A line that leads well away from the curve drops out here.
    if (!TI::PointInRectMargin(TI::MakeBoundingBox(A, K), L, kTangentBoxMargin)) return false;
    TCoordinatePoint nearest;
    if (aCurve.SegmentType == stQuadratic) {
        const TNearestPointOnBezierQuadraticResult found = TI::FindNearestPointOnBezierMargin(
            aCurve.ToBezierRecQuadratic(), L, 0, 1, kTangentCurveReach, {});
        if (!found.Found) return false;
        nearest = found.PointOnCurve;
    } else {
        const TNearestPointOnBezierCubicResult found = TI::FindNearestPointOnBezierCubicMargin(
            aCurve.ToBezierRecCubic(), L, 0, 1, kTangentCurveReach, {});
        if (!found.Found) return false;
        nearest = found.PointOnCurve;
    }
    // A curve whose nearest point lies on the tangent itself follows the line there and is not
    // reported; neither is one whose nearest point is just the shared end.
    return TI::DistancePointToLine(nearest, tangent) > kTangentDifference &&
           PointDistance(nearest, A) > kTangentDifference;
}

// A control point close to the chord but reaching beyond its ends.
bool OvershootingControl(const TCoordinatePoint& aControl, const TCoordinatePoint& A,
                         const TCoordinatePoint& B, double aLegA, double aLegB) {
    // The longer leg must exceed the chord by more than the margin: with a chord of 10, a leg of
    // 10.5 does not count yet.
    return TI::DistancePointToLine(aControl, {A, B}) < kSuspiciousLine &&
           PointDistance(A, B) + kSuspiciousOvershoot < std::max(aLegA, aLegB);
}

}  // namespace

// --- Redundant points ---------------------------------------------------------------------

bool TContour::CheckRedundantPoints(int32_t TheContourIndex, TPointSelection* aRedundantPoints,
                                    TPointSelection* aSuspiciousPoints, bool AllowOnCurveDiagonals,
                                    bool AllowOffCurveDiagonals,
                                    double TheMaximumRedundantOnCurvePointDistance,
                                    double TheMaximumRedundantOffCurvePointDistance) const {
    if (Count() < 3) return false;
    bool found = false;
    const TRedundancyScan scan(*this, AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                               TheMaximumRedundantOnCurvePointDistance,
                               TheMaximumRedundantOffCurvePointDistance);
    // The indices are only collected here, since the scan holds positions that a deletion would
    // shift.
    scan.Scan([&](qsizetype aIndex) {
        found = true;
        if (aRedundantPoints != nullptr)
            aRedundantPoints->AddSelection(TheContourIndex, int32_t(aIndex));
    });

    // The result speaks of redundant points only. Suspicious ones do not change it, so a caller
    // has to look at their list even after false.
    if (aSuspiciousPoints == nullptr) return found;
    const auto suspicious = [&](qsizetype aIndex) {
        // FirstIndex plus an offset can run past the end of the list for a curve that crosses it,
        // hence the wrap.
        aSuspiciousPoints->AddSelection(TheContourIndex, int32_t(RealIndex(aIndex)));
    };
    IterateSegments([&](const TContourSegment& aSegment) {
        if (aSegment.SegmentType != stQuadratic && aSegment.SegmentType != stCubic) return;
        // The tests run on a rounded copy. The neighbouring lines are rounded the same way below,
        // so that shared ends still match.
        TContourSegment s = aSegment;
        s.RoundAllIncludingVirtual();
        bool reported = false;
        if (s.SegmentType == stQuadratic) {
            const TCoordinatePoint& A = s.fPoint1;
            const TCoordinatePoint& C = s.fPoint2;
            const TCoordinatePoint& B = s.fPoint3;
            if (OvershootingControl(C, A, B, PointDistance(A, C), PointDistance(C, B))) {
                suspicious(s.FirstIndex + 1);
                reported = true;
            }
        } else {
            const TCoordinatePoint& A = s.fPoint1;
            const TCoordinatePoint& B = s.fPoint2;
            const TCoordinatePoint& C = s.fPoint3;
            const TCoordinatePoint& D = s.fPoint4;
            if (OvershootingControl(B, A, D, PointDistance(A, B), PointDistance(B, D))) {
                suspicious(s.FirstIndex + 1);
                reported = true;
            }
            if (OvershootingControl(C, A, D, PointDistance(A, C), PointDistance(C, D))) {
                suspicious(s.FirstIndex + 2);
                reported = true;
            }
        }
        // Reports either the controls or one end of a curve. A conspicuous control already
        // distorts the tangent on which the line tests rest.
        if (reported) return;

        TContourSegment previous = aSegment.GetPrevSegment();
        previous.RoundAllIncludingVirtual();
        // A line whose ends coincide has no direction to compare with the tangent.
        if (previous.SegmentType == stLine &&
            !TI::SamePointEx(previous.fPoint1, previous.fPoint2) &&
            NearTangentContinuation(s, previous.fPoint1, s.fPoint1, s.fPoint2)) {
            suspicious(s.FirstIndex);
            return;
        }
        TContourSegment next = aSegment.GetNextSegment();
        next.RoundAllIncludingVirtual();
        // The same test mirrored: the far end of the following line against the last point and the
        // control before it.
        if (next.SegmentType == stLine && !TI::SamePointEx(next.fPoint1, next.fPoint2) &&
            NearTangentContinuation(s, next.fPoint2, s.LastPoint(), s.PointBeforeLast()))
            suspicious(s.LastIndex);
    });
    return found;
}

bool TContour::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                     double TheMaximumRedundantOnCurvePointDistance,
                                     double TheMaximumRedundantOffCurvePointDistance) {
    TPointSelection redundant;
    if (!CheckRedundantPoints(0, &redundant, nullptr, AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                              TheMaximumRedundantOnCurvePointDistance,
                              TheMaximumRedundantOffCurvePointDistance))
        return false;
    redundant.SortByIndex();
    // After sorting, the highest index goes first, which keeps the smaller ones still to be
    // deleted valid. The loop stops while one point is left.
    for (qsizetype k = redundant.Count() - 1; k >= 0 && Count() > 1; --k)
        Delete(redundant[k]->PointIndex);
    return true;
}

// Allows both kinds of points to stray from the chord. A limit below kOnChord has no effect,
// because points that close pass anyway.
bool TContour::DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                                     double aMaximumRedundantOffCurvePointDistance) {
    return RemoveRedundantPoints(true, true, aMaximumRedundantOnCurvePointDistance,
                                 aMaximumRedundantOffCurvePointDistance);
}

// --- Knots and implied points ----------------------------------------------------------------

void TContour::CheckDuplicateKnots(int32_t aElementIndex, TPointSelection& aDuplicateKnots) const {
    if (BezierCurve() != bcQuadraticTTF || Count() <= 2) return;
    // Runs up to Count() inclusive, so that the last step compares the last point with the first.
    // The index reported is that of the earlier control of the pair.
    for (qsizetype i = 1; i <= Count(); ++i) {
        const TTrueTypePoint* previous = Items(i - 1);
        const TTrueTypePoint* current = RealPoint(i);
        if (!previous->OnCurve && !current->OnCurve &&
            SameRounded(previous->Coordinate, current->Coordinate))
            aDuplicateKnots.AddSelection(aElementIndex, int32_t(i - 1));
    }
}

bool TContour::FixDuplicateKnots() {
    if (BezierCurve() != bcQuadraticTTF || Count() <= 2) return false;
    bool changed = false;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TTrueTypePoint* Q = RealPoint(i - 2);
        TTrueTypePoint* M = RealPoint(i - 1);
        TTrueTypePoint* R = RealPoint(i);
        // Computed before an insertion changes the count: at i = 0 this is the last index of the
        // contour as it stood.
        const qsizetype mIndex = RealIndex(i - 1);
        // The knot the two controls imply moves to where their neighbours imply it.
        const auto moveToMiddle = [&]() {
            M->Coordinate = MidPoint(Q->Coordinate, R->Coordinate);
            M->OnCurve = true;
        };
        if (!M->OnCurve && !R->OnCurve && SameRounded(M->Coordinate, R->Coordinate)) {
            // With a knot before the pair, M can simply become the knot: the contour runs straight
            // from Q to M and R stays as the control of what follows.
            if (Q->OnCurve) {
                M->OnCurve = true;
            } else {
                InsertNewCoordinatePoint(i, M->Coordinate, true);
                moveToMiddle();
            }
            changed = true;
        } else if (!Q->OnCurve && !M->OnCurve && SameRounded(Q->Coordinate, M->Coordinate)) {
            // The mirror case: M becomes the knot, Q remains the control that leads to it, and the
            // contour goes straight on to R.
            if (R->OnCurve) {
                M->OnCurve = true;
            } else {
                InsertNewCoordinatePoint(mIndex, M->Coordinate, true);
                moveToMiddle();
            }
            changed = true;
        } else if (!M->OnCurve && !R->OnCurve && SameRounded(Q->Coordinate, M->Coordinate)) {
            if (!Q->OnCurve) InsertNewCoordinatePoint(mIndex, M->Coordinate, true);
            // At this point Q is a knot lying on the control M. M turns into the knot halfway to
            // the next control: with Q and M at (0,0) and R at (10,4) it lands on (5,2).
            moveToMiddle();
            changed = true;
        } else if (!Q->OnCurve && !M->OnCurve && SameRounded(M->Coordinate, R->Coordinate)) {
            if (!R->OnCurve) InsertNewCoordinatePoint(i, M->Coordinate, true);
            moveToMiddle();
            changed = true;
        }
    }
    return changed;
}

// Writes out the knot implied between two controls, halfway between them, flagged as virtual and
// for deletion so that it can be told from the contour's own points. Inserting behind i leaves the
// smaller indices alone, and the pair of last and first point gets its knot at the end of the
// list.
void TContour::FixOffOff() {
    if (BezierCurve() != bcQuadraticTTF || Count() < 2) return;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TTrueTypePoint* a = Items(i);
        const TTrueTypePoint* b = RealPoint(i + 1);
        if (!a->OnCurve && !b->OnCurve)
            InsertNewCoordinatePoint(i + 1, MidPoint(a->Coordinate, b->Coordinate), true,
                                     TTrueTypePointFlags{ttpfMarkForDeletion, ttpfVirtual});
    }
}

// Makes the same knots explicit as FixOffOff but without flags, so afterwards nothing marks them
// as added. The shape does not change.
void TContour::AddOnCurvesBetweenOffCurves() {
    if (BezierCurve() != bcQuadraticTTF || Count() < 2) return;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TTrueTypePoint* a = Items(i);
        const TTrueTypePoint* b = RealPoint(i + 1);
        if (!a->OnCurve && !b->OnCurve)
            InsertNewCoordinatePoint(i + 1, MidPoint(a->Coordinate, b->Coordinate), true);
    }
}

// Turns lines into curves of the contour's kind that still run straight. A cubic line from (0,0)
// to (9,3) gets controls at (3,1) and (6,2), both flagged virtual; a quadratic one gets a single
// unflagged control in the middle. The step from the last point to the first is treated as well.
void TContour::AddOffCurvesBetweenOnCurves() {
    if (Count() < 2) return;
    const bool cubic = BezierCurve() == bcCubicCFF;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TTrueTypePoint* a = Items(i);
        const TTrueTypePoint* b = RealPoint(i + 1);
        if (!a->OnCurve || !b->OnCurve) continue;
        const TCoordinatePoint from = a->Coordinate;
        const TCoordinatePoint to = b->Coordinate;
        if (cubic) {
            const TTrueTypePointFlags flags{ttpfVirtual};
            InsertNewCoordinatePoint(i + 1, TI::PointBetweenEx(from, to, 1.0 / 3), false, flags);
            InsertNewCoordinatePoint(i + 2, TI::PointBetweenEx(from, to, 2.0 / 3), false, flags);
        } else {
            InsertNewCoordinatePoint(i + 1, MidPoint(from, to), false);
        }
    }
}

void TContour::DeleteLastPointIfEqualToFirst() {
    if (EqualFirstLastOn()) Delete(Count() - 1);
}

// Both points must be knots, since a control at the same position shapes the curve and is no
// repetition.
bool TContour::EqualFirstLastOn() const {
    return Count() > 1 && First()->OnCurve && Last()->OnCurve &&
           First()->Coordinate.IsEqual(Last()->Coordinate);
}

// Takes out knots lying exactly where their two neighbouring controls imply them, which undoes
// AddOnCurvesBetweenOffCurves.
void TContour::DeleteVirtualsEx() {
    if (BezierCurve() != bcQuadraticTTF) return;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        // Checked again on each step because deletions shrink the contour. With two points left,
        // previous and next would be the same one.
        if (Count() < 3) return;
        const TTrueTypePoint* point = Items(i);
        const TTrueTypePoint* previous = RealPoint(i - 1);
        const TTrueTypePoint* next = RealPoint(i + 1);
        if (point->OnCurve && !previous->OnCurve && !next->OnCurve &&
            point->Coordinate.IsEqual(MidPoint(previous->Coordinate, next->Coordinate)))
            Delete(i);
    }
}

// Brings controls into pairs. A lone control is doubled, and one between two others gets a knot at
// its own position. For three controls between two knots the last is left alone, the middle one
// receives a knot before it, and the first, now alone between knots, is doubled: two proper pairs.
void TContour::ForceValidCurve() {
    if (BezierCurve() != bcCubicCFF || Count() < 3) return;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TTrueTypePoint* point = Items(i);
        if (point->OnCurve) continue;
        const bool previousOn = RealPoint(i - 1)->OnCurve;
        const bool nextOn = RealPoint(i + 1)->OnCurve;
        if (previousOn && nextOn)
            InsertNewCoordinatePoint(i, point->Coordinate, false);
        else if (!previousOn && !nextOn)
            InsertNewCoordinatePoint(i, point->Coordinate, true);
    }
}

void TContour::DeleteRedundantOnBetweenOffs() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (Count() < 3) return;
        if (i >= Count()) continue;
        // The decision needs two neighbours on each side, which wrap around at the ends of the
        // list.
        if (TI::IsRedundantOnBetweenOffs(*RealPoint(i - 2), *RealPoint(i - 1), *RealPoint(i),
                                         *RealPoint(i + 1), *RealPoint(i + 2)))
            Delete(i);
    }
}

// Collapses a short, nearly flat curve into a single knot at the middle of its ends. With P (0,0),
// C (2,1) and Q (4,0) both legs are about 2.2 and C is 1 from the chord, so P moves to (2,0) and
// the other two points go, unless a neighbouring knot lines up with an end.
void TContour::RemoveCloseOnOffOn() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (Count() < 3) return;
        // A curve that wraps can lose two points at the front: with 10 points and i = 9, points 0
        // and 1 go, and the next i of 8 would lie beyond the remaining 8 points.
        if (i >= Count()) i = Count() - 1;
        TTrueTypePoint* P = Items(i);
        const TTrueTypePoint* C = RealPoint(i + 1);
        const TTrueTypePoint* Q = RealPoint(i + 2);
        if (!P->OnCurve || C->OnCurve || !Q->OnCurve) continue;
        if (!(PointDistance(P->Coordinate, C->Coordinate) < kCloseLeg &&
              PointDistance(C->Coordinate, Q->Coordinate) < kCloseLeg))
            continue;
        if (!(TI::DistancePointToLine(C->Coordinate, {P->Coordinate, Q->Coordinate}) <=
              kCloseControl))
            continue;
        // A short curve that carries on a horizontal or vertical line stays.
        const auto continues = [](const TTrueTypePoint* aNeighbour, const TTrueTypePoint* aEnd) {
            return aNeighbour->OnCurve &&
                   (std::abs(aNeighbour->Coordinate.X - aEnd->Coordinate.X) <= kContinuation ||
                    std::abs(aNeighbour->Coordinate.Y - aEnd->Coordinate.Y) <= kContinuation);
        };
        if (continues(RealPoint(i - 1), P) || continues(RealPoint(i + 3), Q)) continue;
        P->Coordinate = MidPoint(P->Coordinate, Q->Coordinate);
        const qsizetype c = RealIndex(i + 1);
        const qsizetype q = RealIndex(i + 2);
        // The larger index goes first so that the other stays valid; for a curve crossing the end
        // of the list, q is the smaller one.
        Delete(std::max(c, q));
        Delete(std::min(c, q));
    }
}

}  // namespace qm
