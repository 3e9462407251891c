// The geometry behind a font editor's point commands: moving points with
// continuity constraints, deleting points with or without keeping the shape,
// inserting and dragging on the outline, strokes, corners, thickness and
// ellipses. The commands select points through flags and call these.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "fontdata/types/Numbers.h"
#include "outline/IntersectingBeziers.h"
#include "outline/VectorMath.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

using TI = TIntersecting;

// Handles no longer than this give no dependable direction, so AlignHandleOpposite leaves them
// where they are.
constexpr double kShortHandle = 0.5;
// Degrees off straight within which a knot counts as meant to be smooth: an angle of 155
// qualifies, an angle of 145 does not.
constexpr double kAlignTurn = 30;
constexpr double kStraightAngle = 180;
constexpr double kProjectionSlack = 0.5;
// Divided by c and by 1 - c to give the handle shifts of a dragged cubic. With c = 0.5 both
// handles move 1.2 times the drag, and the curve there moves 2 * 0.375 * 1.2 = 0.9 of it.
constexpr double kSegmentMoveWeight = 0.6;
constexpr double kCornerReach = 40;
constexpr double kCornerCircle = 50;
// On the doubled curve the corner sits at 0.5, so this is parameter 1.5 of the original curve.
constexpr double kCornerFallbackT = 0.75;
// In degrees. Below this turn the two shifted edges are as good as parallel and their crossing
// would be unstable, so ChangeThickness does without it.
constexpr double kSameBearing = 0.01;
constexpr double kSplitMinT = 0.001;
constexpr double kSplitMaxT = 0.999;
// Equal to kSplitMinT and to 1 - kSplitMaxT, so a step to either side of an accepted split
// parameter stays within 0..1.
constexpr double kTangentStep = 0.001;

// The pattern search of JoinCubics.
constexpr double kJoinStartStep = 0.1;
// Reached from the start step of 0.1 after seven halvings, since 0.1 / 128 is about 0.0008.
constexpr double kJoinMinStep = 0.001;
// An error below this ends the search early, whatever margin the caller passed.
constexpr double kJoinGoodError = 0.1;
// A pass has to bring the error to 99 % of the former one or lower, or the step is halved.
constexpr double kJoinProgress = 0.99;
// A safeguard: the step halves whenever a pass gains less than 1 %, so real
// searches end long before this.
constexpr int32_t kJoinMaxPasses = 2000;

// The nearest-point distance from aPoint to the cubic, when found within aReach.
std::optional<double> CubicDistance(const TBezierCubic& aCubic, const TCoordinatePoint& aPoint,
                                    double aReach) {
    // The reach bounds the search, so an empty result means "too far away", which the caller
    // treats as a rejected candidate.
    const TNearestPointOnBezierCubicResult nearest =
        TI::FindNearestPointOnBezierCubicMargin(aCubic, aPoint, 0, 1, aReach, {});
    // A distance that is not finite is dropped too, because it would spoil the comparisons that
    // rank the candidates.
    if (!nearest.Found || !std::isfinite(nearest.Distance)) return std::nullopt;
    return nearest.Distance;
}

}  // namespace

// Mirrors C through B, which gives a handle of equal length on the other side of a knot: B (10, 0)
// and C (13, 4) give (7, -4).
TCoordinatePoint ReflectPoint(const TCoordinatePoint& B, const TCoordinatePoint& C) {
    return {2 * B.X - C.X, 2 * B.Y - C.Y};
}

// Turns A about B until it points away from C, keeping the length of A's own arm. With B (0, 0), C
// (10, 0) and A (0, 5) the result is (-5, 0).
TCoordinatePoint AlignHandleOpposite(const TCoordinatePoint& A, const TCoordinatePoint& B,
                                     const TCoordinatePoint& C) {
    const double ab = PointDistance(A, B);
    const double bc = PointDistance(B, C);
    // A short arm would mean dividing by almost nothing, so A comes back unchanged. The negated
    // comparisons also catch lengths that are not numbers.
    if (!(ab > kShortHandle) || !(bc > kShortHandle)) return A;
    return {B.X + ab * (B.X - C.X) / bc, B.Y + ab * (B.Y - C.Y) / bc};
}

// Replaces two cubics that meet at M by one from A to D. The outer handles keep their directions,
// and just their lengths are searched: first the lengths that undo a split, then a pattern search
// with a shrinking step. The end points stay exact, and the error is a distance sampled at a few
// places, not a maximum over the curve.
TJoinCubicsResult JoinCubics(const TBezierCubic& aFirst, const TBezierCubic& aSecond,
                             double aMargin, bool aAllowExtremes) {
    const TCoordinatePoint& A = aFirst.PointA;
    const TCoordinatePoint& B1 = aFirst.PointB;
    const TCoordinatePoint& C1 = aFirst.PointC;
    const TCoordinatePoint& M = aFirst.PointD;
    const TCoordinatePoint& B2 = aSecond.PointB;
    const TCoordinatePoint& C2 = aSecond.PointC;
    const TCoordinatePoint& D = aSecond.PointD;
    TJoinCubicsResult result;
    const double d1 = PointDistance(C1, M);
    const double d2 = PointDistance(M, B2);
    // The ratio of the two inner arms is the base of the first guess, so a joint with a retracted
    // handle on either side cannot be joined. Callers that pass a straight line have to give it
    // handles away from the joint.
    if (!(d1 > 0) || !(d2 > 0)) return result;
    // Exact when both halves came from splitting one cubic at one parameter.
    const double m = d2 / d1;
    // Twice the margin, so that candidates that are still too far off can be ranked and improved.
    // The stricter aMargin is applied at the end.
    const double reach = 2 * aMargin;

    // Rates a pair of handles by its worst sampled deviation from the two given curves. No value
    // means the pair is unusable: it has unwanted extremes or lies beyond the reach.
    const auto error = [&](const TCoordinatePoint& H1,
                           const TCoordinatePoint& H2) -> std::optional<double> {
        const TBezierCubic candidate{A, H1, H2, D};
        if (!aAllowExtremes) {
            TExtremes extremes;
            TI::CalcExtremesCubic(extremes, A, H1, H2, D);
            if (!extremes.empty()) return std::nullopt;
        }
        // The former joint is the place measured from the old outline to the candidate; the two
        // samples below are measured the other way round.
        const std::optional<double> middle = CubicDistance(candidate, M, reach);
        if (!middle) return std::nullopt;
        double worst = *middle;
        // Which half a sample falls on depends on where the joint was, so it is measured against
        // both curves and the nearer one counts.
        for (double t : {0.25, 0.75}) {
            const TCoordinatePoint q = CubicPoint(candidate, t);
            const std::optional<double> e1 = CubicDistance(aFirst, q, reach);
            const std::optional<double> e2 = CubicDistance(aSecond, q, reach);
            // A sample out of reach of both halves rejects the candidate outright.
            if (!e1 && !e2) return std::nullopt;
            worst = std::max(worst, std::min(e1.value_or(*e2), e2.value_or(*e1)));
        }
        return worst;
    };

    // Undoes a split at parameter t, where m = (1 - t) / t. The first handle grows by 1 + m = 1 /
    // t and the last one by (1 + m) / m = 1 / (1 - t). For t = 0.25, m is 3 and the factors are 4
    // and 4/3.
    TCoordinatePoint best1 = Minus(Scaled(B1, 1 + m), Scaled(A, m));
    TCoordinatePoint best2 = Scaled(Minus(Scaled(C2, 1 + m), D), 1 / m);
    // May be empty when the first guess is out of reach; the search then starts without a best and
    // takes the first candidate that can be rated.
    std::optional<double> best = error(best1, best2);
    // The search directions are the old outer handles, so the steps are fractions of their lengths
    // and the tangents at A and D do not turn. A handle retracted onto its end gives a zero
    // direction and stays there.
    const TCoordinatePoint u = Minus(B1, A);
    const TCoordinatePoint v = Minus(C2, D);
    double step = kJoinStartStep;
    for (int32_t pass = 0; pass < kJoinMaxPasses && step >= kJoinMinStep; ++pass) {
        if (best && *best < kJoinGoodError) break;
        const std::optional<double> previous = best;
        // The centres are fixed for the whole pass, because best1 and best2 may change while the
        // eight neighbours are still being tried.
        const TCoordinatePoint centre1 = best1;
        const TCoordinatePoint centre2 = best2;
        const TCoordinatePoint du = Scaled(u, step);
        const TCoordinatePoint dv = Scaled(v, step);
        // Each handle is made longer or shorter alone, then both together in the four
        // combinations, so the search can also follow a valley where one length trades against the
        // other.
        const TCoordinatePoint candidates[8][2] = {
            {Plus(centre1, du), centre2},
            {Minus(centre1, du), centre2},
            {centre1, Plus(centre2, dv)},
            {centre1, Minus(centre2, dv)},
            {Plus(centre1, du), Plus(centre2, dv)},
            {Plus(centre1, du), Minus(centre2, dv)},
            {Minus(centre1, du), Plus(centre2, dv)},
            {Minus(centre1, du), Minus(centre2, dv)},
        };
        for (const auto& candidate : candidates) {
            const std::optional<double> e = error(candidate[0], candidate[1]);
            // Equal errors are accepted as well, so the search can drift across a flat stretch;
            // among equals the later candidate wins.
            if (e && (!best || *e <= *best)) {
                best = e;
                best1 = candidate[0];
                best2 = candidate[1];
            }
        }
        // The step also shrinks while nothing can be rated. A pass that finds its first rated pair
        // has no previous error to compare with and keeps the step.
        if (!best || (previous && *best > kJoinProgress * *previous)) step /= 2;
    }
    if (!best) return result;
    result.Handle1 = best1;
    result.Handle2 = best2;
    // The handles and the error are filled in even when the error misses the margin, so callers
    // have to test Found before using them.
    result.Error = *best;
    result.Found = *best < aMargin;
    return result;
}

// --- Moving points ---------------------------------------------------------------------------

void TContour::TransformSelectedPointsPrepare(TPointActions aActions) {
    // First half of a move: nothing changes place here. Each on-curve point with a selected
    // neighbour, or selected itself, gets flags on itself and its neighbours that tell
    // TransformSelectedPointsPerform what to restore afterwards. It has to run before the move,
    // since it judges smoothness and angles from the old positions. Below three points, the
    // previous and next neighbour would coincide.
    if (Count() < 3) return;
    const bool cubic = BezierCurve() == bcCubicCFF;
    const auto selected = [](const TTrueTypePoint* aPoint) {
        return aPoint->Flags.Contains(ttpfSelected);
    };
    for (qsizetype k = 0; k < Count(); ++k) {
        TTrueTypePoint* K = Items(k);
        // Constraints are decided at the knots; off-curve points get their flags through the knot
        // beside them.
        if (!K->OnCurve) continue;
        TTrueTypePoint* P = RealPoint(k - 1);
        TTrueTypePoint* N = RealPoint(k + 1);
        const bool selP = selected(P);
        const bool selK = selected(K);
        const bool selN = selected(N);
        if (!selP && !selK && !selN) continue;

        // Used below as a grade: 0 for a corner, 1 where the direction is to be kept, 2 where the
        // handle lengths are to be kept too. The flag preserves the finding for
        // KeepOnCurvesInLine, which runs when the points have already moved.
        const int32_t smoothness = SmoothnessAt(P->Coordinate, K->Coordinate, N->Coordinate);
        if (smoothness != 0) K->Flags.Include(ttpIsSmooth);

        if (std::abs(AngleAtIndex(k) - kStraightAngle) < kAlignTurn) {
            bool g1 = aActions.Contains(paSetForceG1);
            if (aActions.Contains(paForceAlign)) {
                // Near an axis the align flags replace the tangent constraint, as snapping to the
                // axis already straightens the knot. They are set when an off-curve neighbour is
                // there and it or the knot is selected.
                if (AlmostHorizontalOrVerticalAtIndex(k)) {
                    g1 = false;
                    if ((!P->OnCurve && (selP || selK)) || (!N->OnCurve && (selN || selK))) {
                        P->Flags.Include(ttpfAlign);
                        K->Flags.Include(ttpfAlign);
                        N->Flags.Include(ttpfAlign);
                    }
                } else {
                    // Away from the axes, forced alignment falls back to tangent continuity, even
                    // without paSetForceG1.
                    g1 = true;
                }
            }
            if (g1) {
                // On a quadratic contour the knot gives way and moves onto the line between its
                // controls, so the knot carries the flag. On a cubic one the handles give way and
                // carry it.
                if (!cubic) {
                    K->Flags.Include(ttpfG1);
                } else if (P->OnCurve || N->OnCurve) {
                    // With a straight segment on one side there is a single handle to adjust, and
                    // the line gives the direction it has to follow.
                    if (!P->OnCurve && (selP || selK)) P->Flags.Include(ttpfG1);
                    if (!N->OnCurve && (selN || selK)) N->Flags.Include(ttpfG1);
                } else if ((selP && selN) || selK) {
                    // When both handles or the knot move, neither side has priority, so both are
                    // flagged to meet halfway. When one handle moves alone, just that handle is
                    // flagged and turns in line with the resting one.
                    P->Flags.Include(ttpfG1BS);
                    N->Flags.Include(ttpfG1BS);
                } else {
                    (selP ? P : N)->Flags.Include(ttpfG1);
                }
            }
        }

        // What follows concerns knots with a handle on both sides, which a quadratic contour does
        // not treat this way.
        if (!cubic || P->OnCurve || N->OnCurve) continue;
        if (!selK && selP != selN) {
            // One handle is dragged while the knot rests, so it is the opposite handle that has to
            // follow. The chain below picks mirroring (C1) or turning (G1) from the actions and
            // the smoothness before the move.
            TTrueTypePoint* other = selP ? N : P;
            if (aActions.Contains(paMoveForceC1)) {
                other->Flags.Include(ttpfC1);
            } else if (smoothness == 1) {
                if (aActions.Contains(paMoveForceG1) || aActions.Contains(paKeepG1))
                    other->Flags.Include(ttpfG1);
            } else if (smoothness == 2) {
                if (aActions.Contains(paKeepC1))
                    other->Flags.Include(ttpfC1);
                else if (aActions.Contains(paMoveForceG1))
                    other->Flags.Include(ttpfG1);
            } else if (aActions.Contains(paMoveForceG1)) {
                // A knot that was a corner before becomes smooth here, as paMoveForceG1 does not
                // depend on the former state.
                other->Flags.Include(ttpfG1);
            }
        } else if (selK && !aActions.Contains(paSet)) {
            // The knot itself moves, so both handles share the correction. The flags for both
            // sides also make KeepKnotsSmooth carry along handles that are not selected.
            if (aActions.Contains(paMoveForceC1)) {
                P->Flags.Include(ttpfC1BS);
                N->Flags.Include(ttpfC1BS);
            } else if (aActions.Contains(paMoveForceG1)) {
                P->Flags.Include(ttpfG1BS);
                N->Flags.Include(ttpfG1BS);
            } else if (!selP && !selN && !aActions.Contains(paForceAlign) &&
                       !aActions.Contains(paKeepOnInLine) &&
                       (aActions.Contains(paKeepG1) || aActions.Contains(paKeepC1))) {
                // Selecting the handles moves them by the same offset as the knot, which keeps
                // angle and lengths without any later correction. This is left out if a handle is
                // selected already or another constraint is to place the handles.
                P->Flags.Include(ttpfSelected);
                N->Flags.Include(ttpfSelected);
            }
        }
    }
}

namespace {

// P moved onto the axis through K that the direction aFrom -> aTo is closer to,
// at its own distance from K and on its own side.
TCoordinatePoint OntoAxis(const TCoordinatePoint& P, const TCoordinatePoint& K,
                          const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo,
                          double aAwaySign) {
    const double length = PointDistance(P, K);
    // On a tie the horizontal axis wins.
    const bool horizontal = std::abs(aTo.X - aFrom.X) >= std::abs(aTo.Y - aFrom.Y);
    const double along = horizontal ? P.X - K.X : P.Y - K.Y;
    // Straight above or below K, P has no side of its own on a horizontal axis, and the caller's
    // sign decides. Otherwise the length is kept: P (3, 4) around K (0, 0) on a horizontal axis
    // becomes (5, 0).
    const double side = along > 0 ? 1.0 : (along < 0 ? -1.0 : aAwaySign);
    return horizontal ? TCoordinatePoint{K.X + side * length, K.Y}
                      : TCoordinatePoint{K.X, K.Y + side * length};
}

double SignOf(double aValue) {
    return aValue > 0 ? 1.0 : (aValue < 0 ? -1.0 : 0.0);
}

bool IsSelected(const TTrueTypePoint* aPoint) {
    return aPoint->Flags.Contains(ttpfSelected);
}

// Moves or places the selected points and applies the actions on their kind.
void MoveSelectedPoints(TContour& aContour, const TCoordinatePoint& aOffset,
                        TPointActions aActions) {
    const bool cubic = aContour.BezierCurve() == bcCubicCFF;
    for (TTrueTypePoint* point : aContour) {
        if (!IsSelected(point)) continue;
        // With a set action the offset holds the target coordinate instead of a distance. The two
        // axes are independent, so setting X alone leaves Y as it was.
        if (aActions.Contains(paSetPosX)) {
            point->Coordinate.X = aOffset.X;
            if (aActions.Contains(paSetPosY)) point->Coordinate.Y = aOffset.Y;
        } else if (aActions.Contains(paSetPosY)) {
            point->Coordinate.Y = aOffset.Y;
        } else {
            point->Coordinate = Plus(point->Coordinate, aOffset);
        }
    }
    if (aActions.Contains(paSetForceRound))
        for (TTrueTypePoint* point : aContour)
            if (IsSelected(point)) point->Coordinate = point->Coordinate.Round();

    // On a quadratic contour a point simply changes its kind. On a cubic one the handles come in
    // pairs, so a handle is retracted onto the knot beside it and stays off-curve, which keeps the
    // point structure of the segment.
    if (aActions.Contains(paSetOnCurve)) {
        for (qsizetype i = 0; i < aContour.Count(); ++i) {
            TTrueTypePoint* point = aContour.Items(i);
            if (!IsSelected(point) || point->OnCurve) continue;
            if (!cubic) {
                point->OnCurve = true;
                continue;
            }
            const TTrueTypePoint* next = aContour.RealPoint(i + 1);
            const TTrueTypePoint* previous = aContour.RealPoint(i - 1);
            if (next->OnCurve)
                point->Coordinate = next->Coordinate;
            else if (previous->OnCurve)
                point->Coordinate = previous->Coordinate;
        }
    } else if (aActions.Contains(paSetOffCurve) && !cubic) {
        // Limited to quadratic contours, where a single off-curve point between knots is a valid
        // segment.
        for (TTrueTypePoint* point : aContour)
            if (IsSelected(point) && point->OnCurve) point->OnCurve = false;
    }
}

// Straightens pairs and runs of points marked to stay aligned.
void AlignMarkedPoints(TContour& aContour) {
    const bool cubic = aContour.BezierCurve() == bcCubicCFF;
    const auto aligned = [](const TTrueTypePoint* aPoint) {
        return aPoint->Flags.Contains(ttpfAlign);
    };
    // First pass, for straight segments with both ends marked: the segment turns about its middle
    // onto the nearer axis and keeps its length. The ends (0, 0) and (6, 8) have the middle (3, 4)
    // and half the length 5, and become (3, -1) and (3, 9).
    for (qsizetype i = 0; i < aContour.Count(); ++i) {
        TTrueTypePoint* a = aContour.Items(i);
        TTrueTypePoint* b = aContour.RealPoint(i + 1);
        if (a == b || !a->OnCurve || !b->OnCurve || !aligned(a) || !aligned(b)) continue;
        const TCoordinatePoint middle = MidPoint(a->Coordinate, b->Coordinate);
        const double half = PointDistance(a->Coordinate, b->Coordinate) / 2;
        if (std::abs(b->Coordinate.Y - a->Coordinate.Y) >
            std::abs(b->Coordinate.X - a->Coordinate.X)) {
            // The sign keeps the order of the two ends, so the segment does not flip over.
            const double s = SignOf(b->Coordinate.Y - a->Coordinate.Y);
            a->Coordinate = {middle.X, middle.Y - s * half};
            b->Coordinate = {middle.X, middle.Y + s * half};
        } else {
            const double s = b->Coordinate.X >= a->Coordinate.X ? 1.0 : -1.0;
            a->Coordinate = {middle.X - s * half, middle.Y};
            b->Coordinate = {middle.X + s * half, middle.Y};
        }
    }
    // Second pass, for a marked knot with at least one off-curve neighbour. The count is tested so
    // that P, K and N are three different points.
    for (qsizetype k = 0; k < aContour.Count() && aContour.Count() >= 3; ++k) {
        TTrueTypePoint* K = aContour.Items(k);
        TTrueTypePoint* P = aContour.RealPoint(k - 1);
        TTrueTypePoint* N = aContour.RealPoint(k + 1);
        if (!K->OnCurve || (P->OnCurve && N->OnCurve)) continue;
        if (!aligned(P) || !aligned(K) || !aligned(N)) continue;
        if (!cubic) {
            const bool level = std::abs(P->Coordinate.Y - N->Coordinate.Y) <
                               std::abs(P->Coordinate.X - N->Coordinate.X);
            if (level) {
                // Only the coordinate across the line is evened out, to the rounded mean of the
                // three: heights of 10, 12 and 13 have the mean 11.67 and become 12. Positions
                // along the line stay.
                const double y =
                    double(Round((P->Coordinate.Y + K->Coordinate.Y + N->Coordinate.Y) / 3));
                P->Coordinate.Y = K->Coordinate.Y = N->Coordinate.Y = y;
            } else {
                const double x =
                    double(Round((P->Coordinate.X + K->Coordinate.X + N->Coordinate.X) / 3));
                P->Coordinate.X = K->Coordinate.X = N->Coordinate.X = x;
            }
            continue;
        }
        const TCoordinatePoint k0 = K->Coordinate;
        if (!P->OnCurve && !N->OnCurve) {
            // Both old positions are copied first, because P is overwritten before N is placed and
            // both need the same direction from p0 to n0. The signs -1 and 1 send handles without
            // a side of their own to opposite sides of the knot.
            const TCoordinatePoint p0 = P->Coordinate;
            const TCoordinatePoint n0 = N->Coordinate;
            P->Coordinate = OntoAxis(p0, k0, p0, n0, -1);
            N->Coordinate = OntoAxis(n0, k0, p0, n0, 1);
        } else if (!P->OnCurve) {
            // The knot stays, and the straight side beside it decides which axis the single handle
            // is put on.
            P->Coordinate =
                OntoAxis(P->Coordinate, k0, k0, N->Coordinate, -SignOf(N->Coordinate.X - k0.X));
        } else {
            N->Coordinate =
                OntoAxis(N->Coordinate, k0, P->Coordinate, k0, SignOf(k0.X - P->Coordinate.X));
        }
    }
}

// Keeps smooth and tangent knots smooth after a move: handles follow their
// knot, a tangent knot stays on the line between its neighbours.
void KeepKnotsSmooth(TContour& aContour, const TCoordinatePoint& aOffset) {
    const bool cubic = aContour.BezierCurve() == bcCubicCFF;
    // Works knot by knot on the flags set before the move. Flags for both sides are treated first
    // as an average, then the flags for one side, where the handle that carries the flag gives way
    // to the other.
    for (qsizetype k = 0; k < aContour.Count(); ++k) {
        TTrueTypePoint* K = aContour.Items(k);
        if (!K->OnCurve) continue;
        TTrueTypePoint* P = aContour.RealPoint(k - 1);
        TTrueTypePoint* N = aContour.RealPoint(k + 1);
        if (cubic) {
            const TCoordinatePoint knot = K->Coordinate;
            if (!P->OnCurve && !N->OnCurve && P->Flags.Contains(ttpfC1BS) &&
                N->Flags.Contains(ttpfC1BS)) {
                // Selected handles moved with the selection already.
                if (!IsSelected(P)) P->Coordinate = Plus(P->Coordinate, aOffset);
                if (!IsSelected(N)) N->Coordinate = Plus(N->Coordinate, aOffset);
                // Both handles are read before either is written, so each is averaged with the
                // mirror image of the other's old place. Around a knot at (0, 0), the handles (-4,
                // 0) and (8, 2) become (-6, -1) and (6, 1), exact mirror images.
                const TCoordinatePoint p = P->Coordinate;
                const TCoordinatePoint n = N->Coordinate;
                P->Coordinate = MidPoint(p, ReflectPoint(knot, n));
                N->Coordinate = MidPoint(n, ReflectPoint(knot, p));
            } else if (!P->OnCurve && !N->OnCurve && P->Flags.Contains(ttpfG1BS) &&
                       N->Flags.Contains(ttpfG1BS)) {
                if (!IsSelected(P)) P->Coordinate = Plus(P->Coordinate, aOffset);
                if (!IsSelected(N)) N->Coordinate = Plus(N->Coordinate, aOffset);
                // Halfway between a handle and its aligned position lies the bisector of the two
                // directions, and this holds for both sides, so the results are in line with the
                // knot. Around (0, 0), the handles (-5, 0) and (3, 4) become (-4, -2) and (4, 2).
                // They come out a little shorter the more they have to turn.
                const TCoordinatePoint p = P->Coordinate;
                const TCoordinatePoint n = N->Coordinate;
                P->Coordinate = MidPoint(p, AlignHandleOpposite(p, knot, n));
                N->Coordinate = MidPoint(n, AlignHandleOpposite(n, knot, p));
            } else {
                if (!P->OnCurve && P->Flags.Contains(ttpfC1))
                    P->Coordinate = ReflectPoint(knot, N->Coordinate);
                if (!N->OnCurve && N->Flags.Contains(ttpfC1))
                    N->Coordinate = ReflectPoint(knot, P->Coordinate);
            }
            // The neighbour on the other side may be a handle or the far end of a straight
            // segment; either gives the direction.
            if (!P->OnCurve && P->Flags.Contains(ttpfG1))
                P->Coordinate = AlignHandleOpposite(P->Coordinate, knot, N->Coordinate);
            if (!N->OnCurve && N->Flags.Contains(ttpfG1))
                N->Coordinate = AlignHandleOpposite(N->Coordinate, knot, P->Coordinate);
        } else if (K->Flags.Contains(ttpfG1) && !P->OnCurve && !N->OnCurve) {
            const TLineDouble line{P->Coordinate, N->Coordinate};
            // Coinciding controls define no line to project onto.
            if (P->Coordinate.IsEqual(N->Coordinate)) continue;
            // A knot within half a unit of the line is left alone, so one that is off just through
            // rounding does not shift.
            if (TI::DistancePointToLineEx(K->Coordinate, line) <= kProjectionSlack) continue;
            K->Coordinate = TI::ClosestPointOnLine(line, K->Coordinate);
        }
    }
}

// Keeps on-curve points of a cubic contour in line with their handles.
void KeepOnCurvesInLine(TContour& aContour, const TContour& aReference) {
    for (qsizetype k = 0; k < aContour.Count(); ++k) {
        TTrueTypePoint* K = aContour.Items(k);
        TTrueTypePoint* P = aContour.RealPoint(k - 1);
        TTrueTypePoint* N = aContour.RealPoint(k + 1);
        // Applies to knots between two handles; next to a straight segment nothing is done.
        if (!K->OnCurve || P->OnCurve || N->OnCurve) continue;
        const bool smooth = K->Flags.Contains(ttpIsSmooth);
        if (IsSelected(P) && !IsSelected(K) && !IsSelected(N)) {
            // A handle dragged alone slides along a fixed line. At a smooth knot this is the line
            // through the knot and the opposite handle, at a corner the handle's own former line,
            // for which the copy from before the move is needed.
            const TLineDouble line =
                smooth ? TLineDouble{K->Coordinate, N->Coordinate}
                       : TLineDouble{aReference.RealPoint(k - 1)->Coordinate, K->Coordinate};
            P->Coordinate = TI::ClosestPointOnLine(line, P->Coordinate);
        } else if (IsSelected(K) && !IsSelected(N)) {
            // The knot slides between its handles, so the curve keeps its tangent there while the
            // knot moves.
            K->Coordinate = TI::ClosestPointOnLine({P->Coordinate, N->Coordinate}, K->Coordinate);
        } else if (IsSelected(N) && !IsSelected(K) && !IsSelected(P)) {
            const TLineDouble line =
                smooth ? TLineDouble{P->Coordinate, K->Coordinate}
                       : TLineDouble{aReference.RealPoint(k + 1)->Coordinate, K->Coordinate};
            N->Coordinate = TI::ClosestPointOnLine(line, N->Coordinate);
        }
    }
}

}  // namespace

void TContour::TransformSelectedPointsPerform(double aOffsetX, double aOffsetY,
                                              TPointActions aActions) {
    if (Count() == 0) return;
    const bool cubic = BezierCurve() == bcCubicCFF;
    TContour reference(BezierCurve());
    // Copied before anything moves. The steps below neither insert nor remove points, so the
    // indexes of the copy and of the contour still match when KeepOnCurvesInLine compares them.
    reference.Assign(*this);
    const TCoordinatePoint offset{aOffsetX, aOffsetY};
    // The order matters: the raw move first, then the axes, then smoothness, and last the sliding
    // along old directions. The later steps correct what the earlier ones placed, so they can
    // leave coordinates that are no longer whole numbers even after forced rounding.
    MoveSelectedPoints(*this, offset, aActions);
    if (aActions.Contains(paForceAlign) && Count() >= 2) AlignMarkedPoints(*this);
    if (Count() >= 3) KeepKnotsSmooth(*this, offset);
    if (cubic && aActions.Contains(paKeepOnInLine) && Count() >= 3)
        KeepOnCurvesInLine(*this, reference);
}

// --- Deleting points ---------------------------------------------------------------------

void TContour::DeleteSelectedPointsPrepare() {
    // Prepares a cubic contour for deletion by marking further handles, so that the surviving
    // knots do not end up with three or four handles between them. Quadratic contours need no such
    // pairing.
    if (BezierCurve() != bcCubicCFF || Count() == 0) return;
    const auto marked = [](const TTrueTypePoint* aPoint) {
        return aPoint->Flags.Contains(ttpfMarkForDeletion);
    };
    qsizetype i = 0;
    while (i < Count()) {
        if (!marked(Items(i))) {
            ++i;
            continue;
        }
        qsizetype b1 = 0;
        qsizetype b2 = 0;
        qsizetype a1 = 0;
        qsizetype a2 = 0;
        // Looks past the marked points to the two nearest survivors on each side. With too few
        // survivors there is no pattern to judge, and the point is passed over.
        if (!PreviousNotMarkedForDeletion(i, b1) || !PreviousNotMarkedForDeletion(b1, b2) ||
            !NextNotMarkedForDeletion(i, a1) || !NextNotMarkedForDeletion(a1, a2)) {
            ++i;
            continue;
        }
        TTrueTypePoint* B2 = RealPoint(b2);
        TTrueTypePoint* B1 = RealPoint(b1);
        TTrueTypePoint* A1 = RealPoint(a1);
        TTrueTypePoint* A2 = RealPoint(a2);
        bool changed = false;
        const auto mark = [&changed](TTrueTypePoint* aPoint) {
            aPoint->MarkForDeletion();
            changed = true;
        };
        if (B1->OnCurve && !A1->OnCurve) {
            // A handle that lies on its own knot adds no shape, so it goes as well and the segment
            // becomes a straight line. Otherwise it stays single, and DeleteSelectedPointsPerform
            // may give it a partner.
            if (A1->Coordinate.IsEqual(A2->Coordinate)) mark(A1);
        } else if (!B1->OnCurve && !A1->OnCurve) {
            // The handle next to the gap goes if another one lies behind it. Deleting the knot
            // between h1 h2 and h3 h4 thus marks h2 and h3, and h1 h4 remain as the pair of the
            // joined segment.
            if (!B2->OnCurve) mark(B1);
            if (!A2->OnCurve) mark(A1);
        } else if (!B1->OnCurve && A1->OnCurve) {
            if (B1->Coordinate.IsEqual(B2->Coordinate)) mark(B1);
        }
        // After a new mark the survivors around the same point have changed, so it is examined
        // again. This ends because each repeat has marked a point that was not marked before.
        if (!changed) ++i;
    }
}

void TContour::DeleteSelectedPointsPerform(bool aSmart, double aMargin) {
    const auto marked = [](const TTrueTypePoint* aPoint) {
        return aPoint->Flags.Contains(ttpfMarkForDeletion);
    };
    // Removes points at once, apart from those marked for deletion, which wait until the end. The
    // pointers to the removed points are invalid afterwards, so the window of points is fetched
    // again before the next test.
    const auto absorb = [this](std::initializer_list<TTrueTypePoint*> aPoints) {
        for (TTrueTypePoint* point : aPoints)
            point->MarkProcessed();
        DeleteByFlag(ttpfProcessed);
    };

    // The smart way joins the curves around a deleted knot before the marked points go, so the
    // outline keeps its shape as far as possible. Where no join is found within aMargin, the
    // points are simply removed and the remaining handles stay as they are. The margin has no part
    // in the quadratic branch.
    if (aSmart && BezierCurve() == bcCubicCFF) {
        qsizetype i = 0;
        while (i < Count() && Count() >= 5) {
            TTrueTypePoint* p[7];
            for (qsizetype k = 0; k < 7; ++k)
                p[k] = RealPoint(i + k);
            bool merged = false;
            // Two curves whose middle knot and both inner handles are marked, as
            // DeleteSelectedPointsPrepare leaves them. Seven separate points are required, since
            // in a shorter contour the window would meet itself.
            if (Count() >= 7 && p[0]->OnCurve && !p[1]->OnCurve && !p[2]->OnCurve && marked(p[2]) &&
                p[3]->OnCurve && marked(p[3]) && !p[4]->OnCurve && marked(p[4]) && !p[5]->OnCurve &&
                p[6]->OnCurve) {
                const TJoinCubicsResult join = JoinCubics(
                    {p[0]->Coordinate, p[1]->Coordinate, p[2]->Coordinate, p[3]->Coordinate},
                    {p[3]->Coordinate, p[4]->Coordinate, p[5]->Coordinate, p[6]->Coordinate},
                    aMargin, true);
                if (join.Found) {
                    // The outer handles take over the joined curve, so the surviving points keep
                    // their identity and flags.
                    p[1]->Coordinate = join.Handle1;
                    p[5]->Coordinate = join.Handle2;
                    absorb({p[2], p[3], p[4]});
                    merged = true;
                }
            } else if (p[0]->OnCurve && p[1]->OnCurve && marked(p[1]) && !p[2]->OnCurve &&
                       !p[3]->OnCurve && p[4]->OnCurve && !marked(p[0]) && !marked(p[2]) &&
                       !marked(p[3]) && !marked(p[4])) {
                // The straight side is written as a cubic with both handles in its middle. Handles
                // at the ends would leave no distance to the joint, and JoinCubics would give up
                // at once.
                const TCoordinatePoint m = MidPoint(p[0]->Coordinate, p[1]->Coordinate);
                const TJoinCubicsResult join = JoinCubics(
                    {p[0]->Coordinate, m, m, p[1]->Coordinate},
                    {p[1]->Coordinate, p[2]->Coordinate, p[3]->Coordinate, p[4]->Coordinate},
                    aMargin, true);
                if (join.Found) {
                    p[2]->Coordinate = join.Handle1;
                    p[3]->Coordinate = join.Handle2;
                    // The joined knot goes now, or the same pattern would match again.
                    absorb({p[1]});
                    merged = true;
                }
            } else if (p[0]->OnCurve && !p[1]->OnCurve && !p[2]->OnCurve && p[3]->OnCurve &&
                       marked(p[3]) && p[4]->OnCurve && !marked(p[0]) && !marked(p[1]) &&
                       !marked(p[2]) && !marked(p[4])) {
                // The mirrored case, with the curve first and the straight side after it.
                const TCoordinatePoint m = MidPoint(p[3]->Coordinate, p[4]->Coordinate);
                const TJoinCubicsResult join = JoinCubics(
                    {p[0]->Coordinate, p[1]->Coordinate, p[2]->Coordinate, p[3]->Coordinate},
                    {p[3]->Coordinate, m, m, p[4]->Coordinate}, aMargin, true);
                if (join.Found) {
                    p[1]->Coordinate = join.Handle1;
                    p[2]->Coordinate = join.Handle2;
                    absorb({p[3]});
                    merged = true;
                }
            }
            // After a join the same start is tried again, so a run of deleted knots is folded into
            // one curve step by step.
            if (!merged) ++i;
        }
    } else if (aSmart && BezierCurve() == bcQuadraticTTF) {
        FixOffOff();
        qsizetype i = 0;
        while (i < Count() && Count() >= 3) {
            TTrueTypePoint* p[5];
            for (qsizetype k = 0; k < 5; ++k)
                p[k] = RealPoint(i + k);
            // Two quadratic curves around a marked knot become one. A virtual knot whose two
            // controls both stay is left out, because the curve needs no explicit point there.
            if (!p[1]->OnCurve && p[2]->OnCurve && marked(p[2]) && !p[3]->OnCurve &&
                !(p[2]->IsVirtual() && !marked(p[1]) && !marked(p[3])) && p[1] != p[3]) {
                const TJoinQuadraticsResult join =
                    JoinQuadraticControl(p[0]->Coordinate, p[1]->Coordinate, p[2]->Coordinate,
                                         p[3]->Coordinate, p[4]->Coordinate);
                // The knot itself is turned into the joined control. Clearing its flags removes
                // the deletion mark, without which it would vanish with the rest at the end.
                p[2]->Coordinate = join.Control;
                p[2]->OnCurve = false;
                p[2]->Flags = {};
                absorb({p[1], p[3]});
                continue;
            }
            // A straight side before the curve counts as a quadratic with its control in the
            // middle. The new control goes into the curve's existing one, and the marked knot is
            // removed later.
            if (p[0]->OnCurve && p[1]->OnCurve && marked(p[1]) && !p[2]->OnCurve) {
                p[2]->Coordinate =
                    JoinQuadraticControl(p[0]->Coordinate,
                                         MidPoint(p[0]->Coordinate, p[1]->Coordinate),
                                         p[1]->Coordinate, p[2]->Coordinate, p[3]->Coordinate)
                        .Control;
            } else if (!p[1]->OnCurve && p[2]->OnCurve && marked(p[2]) && p[3]->OnCurve) {
                p[1]->Coordinate =
                    JoinQuadraticControl(p[0]->Coordinate, p[1]->Coordinate, p[2]->Coordinate,
                                         MidPoint(p[2]->Coordinate, p[3]->Coordinate),
                                         p[3]->Coordinate)
                        .Control;
            }
            ++i;
        }
    }

    DeleteByFlag(ttpfMarkForDeletion);

    if (BezierCurve() == bcCubicCFF && Count() >= 3) {
        // A cubic segment left with a single handle gets its second one back, retracted onto a
        // knot. The flags of the neighbours tell which handle survived: if it belongs to P, the
        // new one lies on R, otherwise on P. Running backwards keeps the indexes still to be
        // visited valid.
        for (qsizetype i = Count() - 1; i >= 0; --i) {
            const TTrueTypePoint* Q = Items(i);
            const TTrueTypePoint* P = RealPoint(i - 1);
            const TTrueTypePoint* R = RealPoint(i + 1);
            if (Q->OnCurve || !P->OnCurve || !R->OnCurve) continue;
            if (P->Flags.Contains(ttpfNextIsOff))
                InsertNewCoordinatePoint(i + 1, R->Coordinate, false);
            else if (R->Flags.Contains(ttpfPrevIsOff))
                InsertNewCoordinatePoint(i, P->Coordinate, false);
        }
    }
}

// --- Inserting and dragging on the outline ------------------------------------------------

namespace {

struct TSegmentHit {
    // The other fields mean something only when this is set.
    bool Found = false;
    TContourSegment Segment;
    TCoordinatePoint Nearest;
    // Parameter on a curve, relative distance from the start on a line.
    double T = 0;
    double Distance = 0;
};

// The first segment that passes within aMargin of aPos; with a negative
// margin the segment that passes nearest.
TSegmentHit FindSegmentNear(const TContour& aContour, const TCoordinatePoint& aPos,
                            double aMargin) {
    TSegmentHit hit;
    // A negative margin switches from "first within reach" to "nearest of all", so every segment
    // has to be visited.
    const bool unlimited = aMargin < 0;
    aContour.IterateSegments([&](const TContourSegment& s, bool& Abort) {
        // Segments without extent are skipped, which also keeps the squared length divided by
        // below from being zero.
        if (s.SegmentType == stPoint || s.SameLocation()) return;
        TSegmentHit candidate;
        candidate.Segment = s;
        switch (s.SegmentType) {
            case stLine: {
                // The nearest point of the segment, not of its line: a point
                // beyond an end lies beside the end, not on the side.
                const TCoordinatePoint d = Minus(s.fPoint2, s.fPoint1);
                // The clamp puts positions beyond an end onto that end: on a line from (0, 0) to
                // (10, 0) the position (12, 3) gives 1, and the test of T further down then
                // rejects the segment.
                const double r = std::clamp(Dot(Minus(aPos, s.fPoint1), d) / Dot(d, d), 0.0, 1.0);
                candidate.Found = true;
                candidate.Nearest = Lerp(s.fPoint1, s.fPoint2, r);
                candidate.Distance = Distance(aPos, candidate.Nearest);
                candidate.T = r;
                break;
            }
            case stQuadratic: {
                const TNearestPointOnBezierQuadraticResult found =
                    TI::FindNearestPointOnBezierMargin(s.ToBezierRecQuadratic(), aPos, 0, 1,
                                                       unlimited ? 1e300 : aMargin, {});
                if (!found.Found) return;
                candidate.Found = true;
                candidate.Nearest = found.PointOnCurve;
                candidate.Distance = found.Distance;
                candidate.T = found.TPossible;
                break;
            }
            case stCubic: {
                const TNearestPointOnBezierCubicResult found =
                    TI::FindNearestPointOnBezierCubicMargin(s.ToBezierRecCubic(), aPos, 0, 1,
                                                            aMargin, {});
                if (!found.Found) return;
                candidate.Found = true;
                candidate.Nearest = found.PointOnCurve;
                candidate.Distance = found.Distance;
                candidate.T = found.T;
                break;
            }
            default:
                return;
        }
        if (!unlimited && !(candidate.Distance <= aMargin)) return;
        // Nearest at an end, the point lies beside the knot already there:
        // the segment next to it, or none, takes it.
        if (!(candidate.T > 0 && candidate.T < 1)) return;
        // Within a margin the first segment found ends the walk, even if a later one is nearer.
        // Without a limit the strict comparison keeps the earlier of two equally near segments.
        if (!hit.Found || candidate.Distance < hit.Distance) hit = candidate;
        if (!unlimited) Abort = true;
    });
    return hit;
}

bool NearOutlineBox(const TContour& aContour, const TCoordinatePoint& aPos, double aMargin) {
    if (aContour.Count() < 2) return false;
    // A cheap test before the walk over the segments: a position outside the enlarged bounding box
    // cannot be near the outline. Without a limit the box says nothing and is not computed.
    return aMargin < 0 || TI::PointInRectMargin(aContour.CalculateFullBoundingBox(), aPos, aMargin);
}

}  // namespace

// Inserts a knot where the outline passes aPos without changing its shape beyond the clamping of
// coordinates. aPointIndex is written on success and left untouched when false is returned.
bool TContour::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                        int32_t& aPointIndex) {
    if (!NearOutlineBox(*this, aPos, aMargin)) return false;
    const TSegmentHit hit = FindSegmentNear(*this, aPos, aMargin);
    if (!hit.Found) return false;
    const TContourSegment& s = hit.Segment;
    const qsizetype first = s.FirstIndex;
    const auto clamp = [](const TCoordinatePoint& aPoint) { return ClampCoordinatePoint(aPoint); };

    if (s.SegmentType == stLine) {
        // On the closing line, the start is the last point and the new knot is appended at the
        // end.
        const qsizetype at = first + 1;
        InsertNewCoordinatePoint(at, clamp(hit.Nearest), true);
        aPointIndex = int32_t(at);
        return true;
    }

    // The new points of the segment between its start and its end, which
    // replace its controls; implied ends become real knots.
    struct TNew {
        TCoordinatePoint Point;
        bool OnCurve;
        // Marks the one knot whose index is reported to the caller.
        bool Split;
    };
    std::vector<TNew> points;
    std::vector<TTrueTypePoint*> former;
    if (s.SegmentType == stQuadratic) {
        const std::array<TCoordinatePoint, 5> split =
            SplitQuadratic(s.ToBezierRecQuadratic(), hit.T);
        // An implied knot is the middle between two controls and would wander as soon as the
        // control beside it is replaced, so it is fixed as a real point.
        if (s.FirstPointVirtual()) points.push_back({split[0], true, false});
        // A control that falls on its end means this half is straight, and it is left out.
        if (!split[1].IsEqual(split[0])) points.push_back({split[1], false, false});
        points.push_back({split[2], true, true});
        if (!split[3].IsEqual(split[4])) points.push_back({split[3], false, false});
        if (s.LastPointVirtual()) points.push_back({split[4], true, false});
        former.push_back(RealPoint(first + 1));
    } else {
        const std::array<TCoordinatePoint, 7> split = SplitCubic(s.ToBezierRecCubic(), hit.T);
        // Cubic handles are dropped in pairs, when both lie on the ends of their half, as a single
        // one would not form a valid segment.
        if (!(split[1].IsEqual(split[0]) && split[2].IsEqual(split[3]))) {
            points.push_back({split[1], false, false});
            points.push_back({split[2], false, false});
        }
        points.push_back({split[3], true, true});
        if (!(split[4].IsEqual(split[3]) && split[5].IsEqual(split[6]))) {
            points.push_back({split[4], false, false});
            points.push_back({split[5], false, false});
        }
        former.push_back(RealPoint(first + 1));
        former.push_back(RealPoint(first + 2));
    }
    // Insert behind the last former point, then remove the former ones: the
    // indexes of the new points are those of the former ones shifted.
    TTrueTypePoint* anchor = former.back();
    TTrueTypePoint* splitPoint = nullptr;
    for (const TNew& item : points) {
        // The position is looked up anew for each insertion, because the one before has shifted
        // the indexes.
        TTrueTypePoint* inserted =
            InsertNewCoordinatePoint(IndexOf(anchor) + 1, clamp(item.Point), item.OnCurve);
        anchor = inserted;
        if (item.Split) splitPoint = inserted;
    }
    for (TTrueTypePoint* point : former)
        Remove(point);
    // Taken after the removal, which moves the new points down. On a contour on, off, on with the
    // control at 1, the new points go in at 2, 3 and 4, and the split knot ends up at 2.
    aPointIndex = int32_t(IndexOf(splitPoint));
    return true;
}

// Drags the outline at the place nearest to aPosStart and bends the segment there; its end points
// stay. Quadratic segments pass exactly through aPosEnd before clamping, cubic ones follow the
// drag approximately.
bool TContour::PerformSegmentMove(const TCoordinatePoint& aPosStart,
                                  const TCoordinatePoint& aPosEnd, double aMargin) {
    if (!NearOutlineBox(*this, aPosStart, aMargin)) return false;
    const TSegmentHit hit = FindSegmentNear(*this, aPosStart, aMargin);
    if (!hit.Found) return false;
    const double c = hit.T;
    // At a knot the drag has no lever on either side.
    if (!(c > 0 && c < 1)) return false;
    const TContourSegment& s = hit.Segment;
    const TCoordinatePoint d = Minus(aPosEnd, aPosStart);
    const auto clamp = [](const TCoordinatePoint& aPoint) { return ClampCoordinatePoint(aPoint); };
    // The control that makes the quadratic from S to E pass aPosEnd at c.
    const auto controlThrough = [&](const TCoordinatePoint& S, const TCoordinatePoint& E) {
        // M is the share of the two ends in the curve point at c, and the control lies beyond
        // aPosEnd as seen from M. For S (0, 0), E (10, 0), c = 0.5 and aPosEnd (5, 5), M is (5,
        // 0), r is 1 and the control becomes (5, 10).
        const double a = (1 - c) * (1 - c);
        const double b = c * c;
        const double w = a / (a + b);
        const TCoordinatePoint M = Plus(Scaled(S, w), Scaled(E, 1 - w));
        const double r = 2 * c * (1 - c) / (a + b);
        return Plus(aPosEnd, Scaled(Minus(aPosEnd, M), 1 / r));
    };
    TTrueTypePoint* start = RealPoint(s.FirstIndex);
    const bool cubic = BezierCurve() == bcCubicCFF;
    switch (s.SegmentType) {
        case stLine:
            if (cubic) {
                // A straight segment gets its first handles here. On a line from (0, 0) to (100,
                // 0), grabbed in the middle and dragged up by 10, they land on (25, 12) and (75,
                // 12).
                const TCoordinatePoint h1 =
                    Plus(MidPoint(s.fPoint1, hit.Nearest), Scaled(d, kSegmentMoveWeight / c));
                const TCoordinatePoint h2 =
                    Plus(MidPoint(hit.Nearest, s.fPoint2), Scaled(d, kSegmentMoveWeight / (1 - c)));
                TTrueTypePoint* first = InsertNewCoordinatePointAfter(start, clamp(h1), false);
                InsertNewCoordinatePointAfter(first, clamp(h2), false);
            } else {
                InsertNewCoordinatePointAfter(start, clamp(controlThrough(s.fPoint1, s.fPoint2)),
                                              false);
            }
            return true;
        case stQuadratic: {
            TTrueTypePoint* control = RealPoint(s.FirstIndex + 1);
            // Implied ends become real at their present place before the control moves; otherwise
            // they would follow it and the neighbouring curves would change too.
            if (s.FirstPointVirtual()) InsertNewCoordinatePointBefore(control, s.fPoint1, true);
            if (s.LastPointVirtual()) InsertNewCoordinatePointAfter(control, s.fPoint3, true);
            control->Coordinate = clamp(controlThrough(s.fPoint1, s.fPoint3));
            return true;
        }
        case stCubic: {
            TTrueTypePoint* h1 = RealPoint(s.FirstIndex + 1);
            TTrueTypePoint* h2 = RealPoint(s.FirstIndex + 2);
            // The handle nearer to the grabbed place moves more. At c = 0.25 the first one moves
            // 0.6 / 0.25 = 2.4 times the drag, the second 0.6 / 0.75 = 0.8 times.
            h1->Coordinate = clamp(Plus(h1->Coordinate, Scaled(d, kSegmentMoveWeight / c)));
            h2->Coordinate = clamp(Plus(h2->Coordinate, Scaled(d, kSegmentMoveWeight / (1 - c))));
            return true;
        }
        default:
            return false;
    }
}

// --- Strokes ---------------------------------------------------------------------------------

void TContour::PerformSingleStroke() {
    // Repeats the first point at the end, so that the outline returns to its start explicitly.
    // Both ends have to be knots, or the copy would become part of a curve.
    if (!fClosed || Count() <= 2 || !First()->OnCurve || !Last()->OnCurve) return;
    AddCopy(*First());
}

// Makes the outline run to its end and back over the same points. A closed A B C becomes A B C A C
// B, an open one A B C B. The count is taken before the copies are appended, so the way back
// covers just the former points.
void TContour::PerformDoubleStroke() {
    const qsizetype n = Count();
    if (n <= 2) return;
    const bool cubic = BezierCurve() == bcCubicCFF;
    if (fClosed) {
        // A cubic contour has to start on a knot, or the handles would not form pairs on the way
        // back.
        if (cubic && !First()->OnCurve) return;
        AddCopy(*First());
        for (qsizetype i = n - 1; i >= 1; --i)
            AddCopy(*Items(i));
    } else {
        if (cubic && (!First()->OnCurve || !Items(n - 1)->OnCurve)) return;
        for (qsizetype i = n - 2; i >= 1; --i)
            AddCopy(*Items(i));
    }
}

// --- Corners ---------------------------------------------------------------------------------

namespace {

// Extends the line from P to Q by kCornerReach: P (0, 0) and Q (30, 40) are 50 apart and give (54,
// 72). Coinciding points have no direction, and Q is returned.
TCoordinatePoint PointBeyond(const TCoordinatePoint& P, const TCoordinatePoint& Q) {
    const double length = PointDistance(P, Q);
    if (!(length > 0)) return Q;
    return Plus(Q, Scaled(Minus(Q, P), kCornerReach / length));
}

// The parameter (over the doubled curve) where the extension is cut: the last
// crossing with the circle around the corner, unless it lies before the corner.
double CornerCut(const TIntersectingData& aCrossings) {
    // Lower than the parameters on the curve, so without a crossing the fallback is used.
    double t = -1;
    for (int32_t k = 0; k < aCrossings.NumberOfMatches; ++k)
        t = std::max(t, aCrossings.Match[size_t(k)].T);
    return t > 0.5 ? t : kCornerFallbackT;
}

// The curve that ends at the corner, continued to twice its parameter length
// and cut beyond the corner: its new control points and its new end.
std::vector<TCoordinatePoint> ExtendQuadratic(const TBezierQuadratic& aCurve) {
    // Running the parameter to 2 continues the same parabola past its end, with the corner at 0.5
    // of the doubled curve.
    const TBezierQuadratic doubled = QuadraticSubCurve(aCurve, 0, 2);
    const double t =
        CornerCut(TI::IntersectingBezierWithCircle(doubled, aCurve.PointC, kCornerCircle));
    // Cut from 0, so the piece starts at the unchanged start of the curve and covers its old
    // course; only the control and the end have to be returned.
    const TBezierQuadratic piece = QuadraticSubCurve(doubled, 0, t);
    return {piece.PointB, piece.PointC};
}

std::vector<TCoordinatePoint> ExtendCubic(const TBezierCubic& aCurve) {
    const TBezierCubic doubled = CubicSubCurve(aCurve, 0, 2);
    const double t =
        CornerCut(TI::IntersectingBezierCubicWithCircle(doubled, aCurve.PointD, kCornerCircle));
    const TBezierCubic piece = CubicSubCurve(doubled, 0, t);
    return {piece.PointB, piece.PointC, piece.PointD};
}

}  // namespace

// Turns each flagged knot into two, so that both sides overshoot the corner. A copy placed before
// the knot ends the incoming side, and the knot itself starts the outgoing one. Running backwards
// keeps the indexes of the points still to come valid.
void TContour::ExtendCorners() {
    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;
        TTrueTypePoint* K = Items(i);
        if (!K->Flags.Contains(ttpfExtendCorners)) continue;
        // Cleared before the flags are copied for the new point, so that the copy is not taken for
        // another corner.
        K->Flags.Exclude(ttpfExtendCorners);
        if (!K->OnCurve || Count() < 2) continue;
        if (quadratic) {
            // Implied knots next to the corner become real, so each side is
            // one curve with a real start.
            if (!RealPoint(i - 1)->OnCurve && !RealPoint(i - 2)->OnCurve) {
                InsertNewCoordinatePoint(
                    RealIndex(i - 1),
                    MidPoint(RealPoint(i - 2)->Coordinate, RealPoint(i - 1)->Coordinate), true);
                // The insertion may have shifted the knot, and the neighbours below are counted
                // from i.
                i = IndexOf(K);
            }
            if (!RealPoint(i + 1)->OnCurve && !RealPoint(i + 2)->OnCurve) {
                InsertNewCoordinatePoint(
                    RealIndex(i + 1) + 1,
                    MidPoint(RealPoint(i + 1)->Coordinate, RealPoint(i + 2)->Coordinate), true);
                i = IndexOf(K);
            }
        }
        // Both sides are extended from the old corner, so it is kept apart from the knot, which
        // moves at the end.
        const TCoordinatePoint corner = K->Coordinate;

        // The incoming side, continued past the corner, ends at the copy.
        TCoordinatePoint copyAt = corner;
        TTrueTypePoint* before = RealPoint(i - 1);
        if (before->OnCurve) {
            copyAt = PointBeyond(before->Coordinate, corner);
        } else if (quadratic) {
            const std::vector<TCoordinatePoint> piece =
                ExtendQuadratic({RealPoint(i - 2)->Coordinate, before->Coordinate, corner});
            before->Coordinate = piece[0];
            copyAt = piece[1];
        } else if (Count() >= 4) {
            TTrueTypePoint* before2 = RealPoint(i - 2);
            const std::vector<TCoordinatePoint> piece = ExtendCubic(
                {RealPoint(i - 3)->Coordinate, before2->Coordinate, before->Coordinate, corner});
            before2->Coordinate = piece[0];
            before->Coordinate = piece[1];
            copyAt = piece[2];
        }

        // The outgoing side, continued backwards past the corner, starts at K.
        TCoordinatePoint knotAt = corner;
        TTrueTypePoint* after = RealPoint(i + 1);
        if (after->OnCurve) {
            knotAt = PointBeyond(after->Coordinate, corner);
        } else if (quadratic) {
            // The curve is passed in reverse, from its far end to the corner, so the same
            // extension also works backwards along the outline.
            const std::vector<TCoordinatePoint> piece =
                ExtendQuadratic({RealPoint(i + 2)->Coordinate, after->Coordinate, corner});
            after->Coordinate = piece[0];
            knotAt = piece[1];
        } else if (Count() >= 4) {
            TTrueTypePoint* after2 = RealPoint(i + 2);
            const std::vector<TCoordinatePoint> piece = ExtendCubic(
                {RealPoint(i + 3)->Coordinate, after2->Coordinate, after->Coordinate, corner});
            after2->Coordinate = piece[0];
            after->Coordinate = piece[1];
            knotAt = piece[2];
        }

        TTrueTypePointFlags copyFlags = K->Flags;
        copyFlags.Include(ttpfCornerStart);
        // The copy takes index i and pushes the knot to i + 1, so the outline reaches the copy
        // first. The loop goes on with i - 1 and does not visit either of them again.
        InsertNewCoordinatePoint(i, copyAt, true, copyFlags);
        K->Coordinate = knotAt;
        K->Flags.Include(ttpfCornerEnd);
    }
    for (TTrueTypePoint* point : *this)
        point->Flags.Exclude(ttpfExtendCorners);
}

// --- Thickness ---------------------------------------------------------------------------------

namespace {

double Radians(double aDegrees) {
    return aDegrees * std::numbers::pi / 180;
}

// One segment of the offset outline, read from the temporary contour.
struct TOffsetSegment {
    TContourSegment Segment;
    // Set when this segment leads into a cut-off corner, so the segment after it is the bevel and
    // the one after that the other side.
    bool EndsAtBevel = false;
};

// Where two segments cross: the parameters on each (0..1) and the point.
struct TCrossing {
    // While this is false, the parameters and the point must not be used.
    bool Found = false;
    double T1 = 0;
    double T2 = 0;
    TCoordinatePoint Point;
};

// A line with its control in the middle runs evenly from end to end, so its quadratic parameter
// equals the relative distance along it.
TBezierQuadratic AsQuadratic(const TContourSegment& s) {
    if (s.SegmentType == stQuadratic) return s.ToBezierRecQuadratic();
    return {s.fPoint1, MidPoint(s.fPoint1, s.fPoint2), s.fPoint2};
}

// Two lines are crossed directly, pairs with a curve as two quadratics. Points and cubics yield no
// crossing.
TCrossing CrossSegments(const TContourSegment& a, const TContourSegment& b) {
    TCrossing crossing;
    if (a.SegmentType == stLine && b.SegmentType == stLine) {
        TCoordinatePoint point;
        if (!TI::IntersectingLines(a.ToLine(), b.ToLine(), nullptr, point)) return crossing;
        const double la = TI::LineLength(a.ToLine());
        const double lb = TI::LineLength(b.ToLine());
        crossing.Found = la > 0 && lb > 0;
        // The distance from the start divided by the length gives the same 0..1 scale as on a
        // curve. A line without length has no such scale and counts as not found.
        crossing.T1 = la > 0 ? PointDistance(a.fPoint1, point) / la : 0;
        crossing.T2 = lb > 0 ? PointDistance(b.fPoint1, point) / lb : 0;
        crossing.Point = point;
        return crossing;
    }
    if ((a.SegmentType != stLine && a.SegmentType != stQuadratic) ||
        (b.SegmentType != stLine && b.SegmentType != stQuadratic))
        return crossing;
    TIntersectingBeziers found;
    TI::IntersectingBeziers(AsQuadratic(a), AsQuadratic(b), nullptr, nullptr, found);
    if (!found.FoundIt()) return crossing;
    // Curves may cross more than once; the first match is the one used.
    const TIntersectingMatchBeziers& match = found.Match.front();
    crossing.Found = true;
    crossing.T1 = match.CrossT1;
    crossing.T2 = match.CrossT2;
    crossing.Point = match.CrossPoint;
    return crossing;
}

}  // namespace

// Moves every edge sideways and rebuilds the outline from the crossings of the moved edges. The
// new points go into a temporary contour, sharp corners are cut to a bevel of two points, and
// loops around a bevel are cut off while the result is built. The contour itself is replaced at
// the very end.
void TContour::ChangeThickness(int32_t SizeX, int32_t SizeY) {
    if (Count() == 0) return;
    InitFlags();
    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    if (quadratic) {
        // Implied knots are made explicit so that they are moved like any other point. Running
        // backwards keeps the insertions from disturbing the indexes ahead.
        for (qsizetype i = Count() - 1; i >= 0 && Count() >= 2; --i) {
            const TTrueTypePoint* a = Items(i);
            const TTrueTypePoint* b = RealPoint(i + 1);
            if (!a->OnCurve && !b->OnCurve)
                InsertNewCoordinatePoint(i + 1, MidPoint(a->Coordinate, b->Coordinate), true,
                                         TTrueTypePointFlags{ttpfVirtual});
        }
    }
    // The signs are opposite for the two kinds, since TrueType and PostScript outlines run in
    // opposite directions by convention and the filled side lies on the other hand.
    const double h = quadratic ? -SizeX : SizeX;
    const double v = quadratic ? SizeY : -SizeY;
    // The diagonal of the two sizes is the yardstick for what counts as a sharp corner.
    const double a = std::hypot(double(SizeX), double(SizeY));

    // Quadratic even for cubic input: two handles in a row then read as two curves with an implied
    // knot between them. That knot is skipped when the result is built, so the handles come out as
    // a pair again.
    TContour offset(bcQuadraticTTF);
    offset.SetClosed(fClosed);
    const qsizetype count = Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TTrueTypePoint* Q = Items(i);
        const TCoordinatePoint& q = Q->Coordinate;
        const TCoordinatePoint& p = RealPoint(i - 1)->Coordinate;
        const TCoordinatePoint& r = RealPoint(i + 1)->Coordinate;
        const double theta1 = PointAngleDeg(p, q);
        const double theta2 = PointAngleDeg(q, r);
        // The shift of the incoming edge; shift2 belongs to the outgoing one. Both axes have their
        // own size, so slanted edges get a mixture of the two.
        const TCoordinatePoint shift1{std::cos(Radians(theta1)) * h, std::sin(Radians(theta1)) * v};
        const TCoordinatePoint shift2{std::cos(Radians(theta2)) * h, std::sin(Radians(theta2)) * v};
        const TLineDouble line1{Plus(p, shift1), Plus(q, shift1)};
        const TLineDouble line2{Plus(q, shift2), Plus(r, shift2)};
        double turn = std::abs(theta1 - theta2);
        // Brings the difference of two bearings into 0..180: 350 and 10 degrees differ by 340 and
        // thus turn by 20.
        if (turn > 180) turn = 360 - turn;
        // Stands for straight passages and for edges without a crossing, where the shifted point
        // already lies on both lines or there is nothing better.
        TCoordinatePoint moved = Plus(q, shift1);
        if (turn > kSameBearing) {
            TCoordinatePoint crossing;
            if (TI::IntersectingFullLines(line1, line2, crossing)) moved = crossing;
        }
        // The feet are where the old corner drops onto the two moved edges. They serve to measure
        // how far the tip reaches and as the ends of the bevel.
        const TCoordinatePoint foot1 = TI::ClosestPointOnLine(line1, q);
        const TCoordinatePoint foot2 = TI::ClosestPointOnLine(line2, q);
        const double reach = PointDistance(moved, q);
        // Both limits have to be exceeded. With SizeX and SizeY of 10, a is about 14.14, so the
        // tip has to be more than 28.28 away from the old corner and the three distances together
        // more than 84.85.
        const bool sharp =
            GreaterE7(reach, 2 * a) &&
            GreaterE7(reach + PointDistance(moved, foot1) + PointDistance(moved, foot2), 6 * a);
        // In the temporary contour only the segments' own implied knots count
        // as virtual; the knots made explicit above are real points there.
        TTrueTypePointFlags flags = Q->Flags;
        flags.Exclude(ttpfVirtual);
        if (!sharp) {
            offset.AddNewCoordinatePoint(moved, Q->OnCurve, flags);
        } else if (Q->OnCurve) {
            // The tip is replaced by the two feet. ttpfCustom marks them as a bevel for the corner
            // fixing below, in place of the flags of the former point.
            offset.AddNewCoordinatePoint(foot1, true, TTrueTypePointFlags{ttpfCustom});
            offset.AddNewCoordinatePoint(foot2, true, TTrueTypePointFlags{ttpfCustom});
        } else {
            // A control cannot be split in two without adding a curve, so it is moved by one shift
            // instead of out to the far tip. From a turn of 90 degrees on, it goes the opposite
            // way.
            offset.AddNewCoordinatePoint(turn < 90 ? Plus(q, shift1) : Minus(q, shift1), false,
                                         flags);
        }
    }

    // Corner fixing: where the outline runs into a bevel and out again
    // crossing itself, the two sides are cut at the crossing.
    std::vector<TOffsetSegment> segments;
    offset.IterateSegments([&](const TContourSegment& s) {
        TOffsetSegment item;
        item.Segment = s;
        // The segment ends at the first of the two bevel points.
        item.EndsAtBevel = s.SegmentType != stPoint && !s.LastPointVirtual() &&
                           offset.RealPoint(s.LastIndex)->Flags.Contains(ttpfCustom) &&
                           offset.RealPoint(s.LastIndex + 1)->Flags.Contains(ttpfCustom);
        segments.push_back(item);
    });
    const qsizetype n = qsizetype(segments.size());
    if (n == 0) return;
    const auto at = [&](qsizetype k) -> const TOffsetSegment& {
        // Adding n before the second remainder makes negative positions valid too, which the
        // search for the start needs with k - 1 and k - 2.
        return segments[size_t(((k % n) + n) % n)];
    };
    // Start where no cut from before can reach, so every cut stays inside one walk.
    // An open outline keeps its start and is never cut across its ends.
    qsizetype start = 0;
    // A cut takes in three segments: the one before the bevel, the bevel and the one after it.
    bool fixable = n >= 3;
    if (fixable && fClosed) {
        fixable = false;
        for (qsizetype k = 0; k < n; ++k) {
            // A cut from k - 1 or k - 2 would swallow segment k, so a start is sought that neither
            // can reach. If there is none, no corner is cut at all.
            if (!at(k - 1).EndsAtBevel && !at(k - 2).EndsAtBevel) {
                start = k;
                fixable = true;
                break;
            }
        }
    }
    TContour built(BezierCurve());
    built.SetClosed(fClosed);
    const auto addStart = [&](const TContourSegment& s) {
        // Each segment contributes its start, and its end comes as the start of the next one.
        // Implied starts are left out, as the controls around them define them.
        if (!s.FirstPointVirtual()) built.AddNewCoordinatePoint(s.fPoint1, true);
    };
    for (qsizetype k = start; k < start + n; ++k) {
        const TContourSegment& s1 = at(k).Segment;
        // The third segment has to lie within this walk, or it would have been written already at
        // the beginning.
        if (fixable && at(k).EndsAtBevel && k + 2 < start + n) {
            const TContourSegment& s3 = at(k + 2).Segment;
            const TCrossing crossing = CrossSegments(s1, s3);
            if (crossing.Found) {
                addStart(s1);
                // What remains of the curve before the crossing needs a new control; the part of
                // s3 after the crossing gets its own below. A straight side needs none.
                if (s1.SegmentType == stQuadratic)
                    built.AddNewCoordinatePoint(
                        QuadraticSubCurve(s1.ToBezierRecQuadratic(), 0, crossing.T1).PointB, false);
                built.AddNewCoordinatePoint(crossing.Point, true);
                if (s3.SegmentType == stQuadratic)
                    built.AddNewCoordinatePoint(
                        QuadraticSubCurve(s3.ToBezierRecQuadratic(), crossing.T2, 1).PointB, false);
                // Together with the loop's own step this passes the first side, the bevel and the
                // second side. The end of the second side is written as the start of the segment
                // that follows.
                k += 2;
                continue;
            }
        }
        addStart(s1);
        if (s1.SegmentType == stQuadratic) built.AddNewCoordinatePoint(s1.fPoint2, false);
    }
    // An open outline's last knot starts no segment of its own.
    const TContourSegment& last = segments.back().Segment;
    if (!fClosed && last.SegmentType != stPoint && !last.LastPointVirtual())
        built.AddNewCoordinatePoint(last.LastPoint(), true);
    if (built.Count() == 0) return;
    // Cleared once the replacement is complete, so an empty result leaves the outline in place.
    // The new points were built without flags, so the bevel marks and the former point flags are
    // gone.
    Clear();
    for (const TTrueTypePoint* point : built)
        AddCopy(*point);
}

// --- Ellipse and curve splitting -------------------------------------------------------------

void TContour::AsEllipse(double aCX, double aCY, double aRX, double aRY) {
    static constexpr double kC = 22.385762508460;
    // Rows hold x, y and whether the point is on the curve, in a box of 100 by 100 around (50,
    // 50). Four arcs join at the middles of the sides.
    static constexpr double kCubic[12][3] = {
        {50, 0, 1},         {kC, 0, 0},   {0, kC, 0},   {0, 50, 1},
        {0, 100 - kC, 0},   {kC, 100, 0}, {50, 100, 1}, {100 - kC, 100, 0},
        {100, 100 - kC, 0}, {100, 50, 1}, {100, kC, 0}, {100 - kC, 0, 0},
    };
    static constexpr double kQ1 = 29.289321881345;
    static constexpr double kQ2 = 14.644660940673;
    static constexpr double kQ3 = 70.710678118655;
    static constexpr double kQ4 = 85.355339059327;
    // The same box for quadratic curves, with eight arcs instead of four, so there are additional
    // knots on the diagonals.
    static constexpr double kQuadratic[16][3] = {
        {50, 0, 1},    {kQ1, 0, 0},   {kQ2, kQ2, 1}, {0, kQ1, 0},   {0, 50, 1},    {0, kQ3, 0},
        {kQ2, kQ4, 1}, {kQ1, 100, 0}, {50, 100, 1},  {kQ3, 100, 0}, {kQ4, kQ4, 1}, {100, kQ3, 0},
        {100, 50, 1},  {100, kQ1, 0}, {kQ4, kQ2, 1}, {kQ3, 0, 0},
    };
    Clear();
    const double sx = 2 * aRX / 100;
    const double sy = 2 * aRY / 100;
    const auto add = [&](const double(&aPoint)[3]) {
        // Scales the box to the two radii and moves its centre to the given one. With aCX = 200
        // and aRX = 30, sx is 0.6, so x = 0 becomes 170, x = 50 becomes 200 and x = 100 becomes
        // 230.
        AddNewCoordinatePoint({aPoint[0] * sx + aCX - aRX, aPoint[1] * sy + aCY - aRY},
                              aPoint[2] != 0);
    };
    if (BezierCurve() == bcCubicCFF)
        for (const auto& point : kCubic)
            add(point);
    else
        for (const auto& point : kQuadratic)
            add(point);
}

// Splits the quadratic curve formed by the first three points at TheT; points after these are not
// touched. Fewer than three points raise an index error, while another pattern of points or a
// parameter outside the permitted range changes nothing.
void TContour::AddPoint(double TheT) {
    if (Count() < 3) RaisePointListIndexError(2);
    TTrueTypePoint* p0 = Items(0);
    TTrueTypePoint* control = Items(1);
    TTrueTypePoint* p2 = Items(2);
    if (!p0->OnCurve || control->OnCurve || !p2->OnCurve) return;
    if (!(TheT >= kSplitMinT && TheT <= kSplitMaxT)) return;
    const TBezierQuadratic curve{p0->Coordinate, control->Coordinate, p2->Coordinate};
    // The tangent is taken from two points close to TheT on either side. On a quadratic curve this
    // chord runs exactly parallel to the tangent at TheT and lies very close to it.
    const TLineDouble tangent{QuadraticPoint(curve, TheT - kTangentStep),
                              QuadraticPoint(curve, TheT + kTangentStep)};
    // Kept because the control is turned into the new knot before the second crossing is computed
    // from its old place.
    const TCoordinatePoint formerControl = control->Coordinate;
    TCoordinatePoint crossing;
    // The control of a partial curve lies where the tangent meets the old control leg. If the
    // lines do not cross, no control is inserted and that half becomes a straight line.
    if (TI::IntersectingFullLines(tangent, {p0->Coordinate, formerControl}, crossing))
        InsertNewCoordinatePointBefore(control, crossing, false);
    control->Coordinate = QuadraticPoint(curve, TheT);
    control->OnCurve = true;
    if (TI::IntersectingFullLines(tangent, {formerControl, p2->Coordinate}, crossing))
        InsertNewCoordinatePointAfter(control, crossing, false);
}

}  // namespace qm
