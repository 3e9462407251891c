// Curve math shared by the contour code, conversion between quadratic and
// cubic contours, extreme points and inflections.
#include <algorithm>
#include <cmath>

#include "fontdata/NumericLists.h"
#include "outline/CoordinateList.h"
#include "outline/VectorMath.h"
#include "outline/contours/OutlineContours.h"
#include "outline/contours/OutlineOptimizer.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

using TI = TIntersecting;

// Evaluates, splits, measures and joins quadratic and cubic curves, and rebuilds contours with
// them in the other curve kind or with knots at extreme points. A rebuild walks the segments of
// the old contour, appends to a separate one and takes the points over at the end. Each segment or
// piece normally writes its start and its controls, because its end is the start of the next. A
// cubic becomes quadratics by cutting at inflections and then raising the number of equal pieces
// until each passes the fit. For contours that have to match, a first pass gathers piece counts
// and a second one applies them.
constexpr double kNearEndDistance = 0.02;
constexpr double kNearEndMinT = 1e-4;
constexpr double kLengthStep = 0.001;
// These bounds keep out cuts that would leave a sliver. They also stop an inflection from being
// found again after a split there, when it sits at the end of one half and the start of the other.
constexpr double kInflectionMin = 0.01;
constexpr double kInflectionMax = 0.99;
constexpr double kJoinEstimateAgreement = 1;
constexpr double kJoinBoxMargin = 0.1;
constexpr double kJoinTangentTurn = 20;
constexpr double kJoinTangentLine = 2;
// A fixed value reported as the distance when a control is supplied without being measured.
constexpr double kJoinControlDistance = 100;
constexpr double kShortCubic = 0.1;
constexpr double kDeviationStep = 0.02;
// Stands in for a distance that could not be determined, and is large enough to fail an ordinary
// tolerance.
constexpr double kNotFound = 9999;
// A fit is accepted only within the tolerance; a tolerance of zero would never
// be met by a floating-point deviation.
constexpr double kMinimumTolerance = 1e-7;
constexpr int kMaxFitDepth = 20;
constexpr int kMaxCompatPieces = 20;
// The fewest-pieces search of a conversion stops here: beyond it a cubic is
// degenerate (NaN or far-off coordinates) rather than hard to fit.
constexpr int kMaxConversionPieces = 64;

double FitLimit(double aTolerance) {
    return std::max(aTolerance, kMinimumTolerance);
}

template <typename Evaluate>
double SampledCurveLength(Evaluate aEvaluate) {
    double length = 0;
    TCoordinatePoint previous = aEvaluate(0.0);
    // The parameter grows by repeated addition, so the sum passes 1 just before
    // the thousandth step and the end point itself is not sampled.
    for (double t = 0; t <= 1; t += kLengthStep) {
        const TCoordinatePoint point = aEvaluate(t);
        length += PointDistance(previous, point);
        previous = point;
    }
    return length;
}

// Calls aPiece for each of aCount pieces of equal parameter length, in order:
// the first is split off at 1/n, the next at 1/(n - 1) of the rest, and so on.
template <typename Piece>
void ForEqualPieces(const TBezierCubic& aBezier, int aCount, Piece&& aPiece) {
    TBezierCubic rest = aBezier;
    // For four pieces the cuts fall at 1/4, 1/3 and 1/2 of what is left, each taking a quarter of
    // the whole. A count of one hands over the curve uncut.
    for (int left = aCount; left >= 2; --left) {
        const std::array<TCoordinatePoint, 7> split = SplitCubic(rest, 1.0 / left);
        aPiece(TBezierCubic{split[0], split[1], split[2], split[3]});
        rest = {split[3], split[4], split[5], split[6]};
    }
    aPiece(rest);
}

bool EqualPiecesFit(const TBezierCubic& aBezier, int aCount, double aTolerance) {
    bool fits = true;
    ForEqualPieces(aBezier, aCount, [&](const TBezierCubic& aPiece) {
        // After the first failure the remaining pieces are still cut but no longer fitted, which
        // is the costly part.
        if (fits) fits = FitQuadraticToCubic(aPiece, aTolerance).Found;
    });
    return fits;
}

// Writes a start knot and a control for each piece and leaves out the final end point, which the
// next segment supplies. The control is used even if the fit was not found, so a curve that
// exhausts the piece limit still gets its best estimate. The tolerance should be the one used for
// counting.
void AppendFittedPieces(TContour& aTarget, const TBezierCubic& aBezier, int aCount,
                        double aTolerance) {
    ForEqualPieces(aBezier, aCount, [&](const TBezierCubic& aPiece) {
        aTarget.AddNewCoordinatePoint(aPiece.PointA, true);
        aTarget.AddNewCoordinatePoint(FitQuadraticToCubic(aPiece, aTolerance).Control, false);
    });
}

// Splits recursively at inflections, then fits each part. t0 and t1 give the range of the original
// curve that aPiece covers; only their difference is used, to tell the flatness test how large a
// share this is.
void AppendCubicAsQuadratics(TContour& aTarget, const TBezierCubic& aPiece, int aDepth, double t0,
                             double t1, double aTolerance) {
    // A flat piece, or one at the depth limit, is reduced to its start knot and so becomes a line
    // to whatever is added next.
    if (TI::FlatCubic(aPiece, t1 - t0) || aDepth + 1 > kMaxFitDepth) {
        aTarget.AddNewCoordinatePoint(aPiece.PointA, true);
        return;
    }
    ++aDepth;
    TSolutions inflections;
    if (CubicInflections(aPiece, inflections)) {
        // One cut at a time is enough: a second inflection is looked for again when the halves are
        // processed.
        const double t = inflections.front();
        const std::array<TCoordinatePoint, 7> split = SplitCubic(aPiece, t);
        // Maps the cut back to the original parameter: t = 0.4 within 0.5 to 1 is 0.7.
        const double tm = t0 + (t1 - t0) * t;
        AppendCubicAsQuadratics(aTarget, {split[0], split[1], split[2], split[3]}, aDepth, t0, tm,
                                aTolerance);
        AppendCubicAsQuadratics(aTarget, {split[3], split[4], split[5], split[6]}, aDepth, tm, t1,
                                aTolerance);
        return;
    }
    // Counts up from one, so the first count that fits is the smallest. At the limit the loop ends
    // without a fit, and the pieces are written all the same.
    int count = 1;
    while (count < kMaxConversionPieces && !EqualPiecesFit(aPiece, count, aTolerance))
        ++count;
    AppendFittedPieces(aTarget, aPiece, count, aTolerance);
}

// Gives -1, 0 or 1; NaN yields 0 because both comparisons fail.
int Sign(double aValue) {
    return (aValue > 0) - (aValue < 0);
}

// Restores Closed when a conversion leaves, also by an exception.
class TClosedGuard {
public:
    explicit TClosedGuard(TContour& aContour) : fContour(aContour), fClosed(aContour.Closed()) {
        aContour.SetClosed(true);
    }
    ~TClosedGuard() { fContour.SetClosed(fClosed); }
    TClosedGuard(const TClosedGuard&) = delete;
    TClosedGuard& operator=(const TClosedGuard&) = delete;

private:
    TContour& fContour;
    bool fClosed;
};

}  // namespace

// --- Curve math ---------------------------------------------------------------------------

TCoordinatePoint QuadraticPoint(const TCoordinatePoint& P0, const TCoordinatePoint& C,
                                const TCoordinatePoint& P2, double t) {
    return TI::QuadraticPointAt({P0, C, P2}, t);
}

TCoordinatePoint QuadraticPoint(const TBezierQuadratic& aBezier, double t) {
    return TI::QuadraticPointAt(aBezier, t);
}

TCoordinatePoint CubicPoint(const TCoordinatePoint& A, const TCoordinatePoint& B,
                            const TCoordinatePoint& C, const TCoordinatePoint& D, double t) {
    return TI::CubicPointAt({A, B, C, D}, t);
}

TCoordinatePoint CubicPoint(const TBezierCubic& aBezier, double t) {
    return TI::CubicPointAt(aBezier, t);
}

// Returns start, first control, cut point, second control and end. Both halves share the middle
// entry.
std::array<TCoordinatePoint, 5> SplitQuadratic(const TBezierQuadratic& aBezier, double t) {
    return {aBezier.PointA, Lerp(aBezier.PointA, aBezier.PointB, t), QuadraticPoint(aBezier, t),
            Lerp(aBezier.PointB, aBezier.PointC, t), aBezier.PointC};
}

// Entries 0 to 3 form the first half and 3 to 6 the second, sharing the cut point at 3. Callers
// pick the halves out by these positions.
std::array<TCoordinatePoint, 7> SplitCubic(const TBezierCubic& aBezier, double t) {
    const TCoordinatePoint ab = Lerp(aBezier.PointA, aBezier.PointB, t);
    const TCoordinatePoint bc = Lerp(aBezier.PointB, aBezier.PointC, t);
    const TCoordinatePoint cd = Lerp(aBezier.PointC, aBezier.PointD, t);
    const TCoordinatePoint abc = Lerp(ab, bc, t);
    const TCoordinatePoint bcd = Lerp(bc, cd, t);
    return {aBezier.PointA, ab, abc, Lerp(abc, bcd, t), bcd, cd, aBezier.PointD};
}

TBezierQuadratic QuadraticSubCurve(const TBezierQuadratic& aBezier, double t0, double t1) {
    const TCoordinatePoint start = QuadraticPoint(aBezier, t0);
    // A reversed or negative range collapses to a single point. A start of exactly 1 does too,
    // since the rescaling below would divide by zero.
    if (t0 > t1 || t0 < 0 || t0 == 1) return {start, start, start};
    const TCoordinatePoint q1 = Lerp(aBezier.PointB, aBezier.PointC, t0);
    // Rescales t1 to the part left after t0, whose control is q1: the range 0.25 to 0.75 gives u =
    // 2/3.
    const double u = (t1 - t0) / (1 - t0);
    return {start, Lerp(start, q1, u), QuadraticPoint(aBezier, t1)};
}

TBezierCubic CubicSubCurve(const TBezierCubic& aBezier, double t0, double t1) {
    // Runs the repeated interpolation of a cubic with a different parameter at each level. Equal
    // parameters give a point on the curve; mixing t0 and t1 gives the controls of the stretch
    // between them. Nothing is divided, so a start at 1 needs no special case here.
    const auto blossom = [&aBezier](double a, double b, double c) {
        const TCoordinatePoint q0 = Lerp(aBezier.PointA, aBezier.PointB, a);
        const TCoordinatePoint q1 = Lerp(aBezier.PointB, aBezier.PointC, a);
        const TCoordinatePoint q2 = Lerp(aBezier.PointC, aBezier.PointD, a);
        return Lerp(Lerp(q0, q1, b), Lerp(q1, q2, b), c);
    };
    return {blossom(t0, t0, t0), blossom(t0, t0, t1), blossom(t0, t1, t1), blossom(t1, t1, t1)};
}

namespace {

template <typename Evaluate>
TCoordinatePoint PointNearStart(const TCoordinatePoint& aStart, Evaluate aEvaluate) {
    // Begins at the middle of the curve and halves t until the point is within kNearEndDistance of
    // the start. A long curve may never get that close, so the search also ends once t falls below
    // kNearEndMinT, after at most 13 halvings.
    double t = 0.5;
    TCoordinatePoint point = aEvaluate(t);
    while (PointDistance(point, aStart) >= kNearEndDistance && t >= kNearEndMinT) {
        t /= 2;
        point = aEvaluate(t);
    }
    return point;
}

}  // namespace

TCoordinatePoint QuadraticPointNearStart(const TBezierQuadratic& aBezier) {
    return PointNearStart(aBezier.PointA,
                          [&aBezier](double t) { return QuadraticPoint(aBezier, t); });
}

// Swapping the copy makes its end the start, so one search serves both ends; the cubic version
// does the same.
TCoordinatePoint QuadraticPointNearEnd(const TBezierQuadratic& aBezier) {
    TBezierQuadratic reversed = aBezier;
    reversed.Swap();
    return QuadraticPointNearStart(reversed);
}

TCoordinatePoint CubicPointNearStart(const TBezierCubic& aBezier) {
    return PointNearStart(aBezier.PointA, [&aBezier](double t) { return CubicPoint(aBezier, t); });
}

TCoordinatePoint CubicPointNearEnd(const TBezierCubic& aBezier) {
    TBezierCubic reversed = aBezier;
    reversed.Swap();
    return CubicPointNearStart(reversed);
}

// Exact, because each quadratic is also a cubic: the new controls lie two thirds of the way from
// either end to the old one. (0,0), (3,6), (6,0) gives controls (2,4) and (4,4).
TBezierCubic QuadraticToCubic(const TBezierQuadratic& aBezier) {
    const TCoordinatePoint& p0 = aBezier.PointA;
    const TCoordinatePoint& c = aBezier.PointB;
    const TCoordinatePoint& p2 = aBezier.PointC;
    return {p0,
            {(p0.X + 2 * c.X) / 3, (p0.Y + 2 * c.Y) / 3},
            {(2 * c.X + p2.X) / 3, (2 * c.Y + p2.Y) / 3},
            p2};
}

// Adds up short chords, so the result tends to fall slightly below the true length. The
// coefficients are computed once, which keeps each of the many samples cheap.
double QuadraticBezierLength(const TBezierQuadratic& aBezier) {
    // Power basis: a t^2 + b t + c.
    const TCoordinatePoint& p0 = aBezier.PointA;
    const TCoordinatePoint& c1 = aBezier.PointB;
    const TCoordinatePoint& p2 = aBezier.PointC;
    const TCoordinatePoint a = Plus(Minus(p0, Scaled(c1, 2)), p2);
    const TCoordinatePoint b = Scaled(Minus(c1, p0), 2);
    return SampledCurveLength([&](double t) {
        return TCoordinatePoint{(a.X * t + b.X) * t + p0.X, (a.Y * t + b.Y) * t + p0.Y};
    });
}

double CubicBezierLength(const TBezierCubic& aBezier) {
    // Power basis: a t^3 + b t^2 + c t + d.
    const TCoordinatePoint& A = aBezier.PointA;
    const TCoordinatePoint& B = aBezier.PointB;
    const TCoordinatePoint& C = aBezier.PointC;
    const TCoordinatePoint& D = aBezier.PointD;
    const TCoordinatePoint a = Plus(Minus(Scaled(B, 3), A), Minus(D, Scaled(C, 3)));
    const TCoordinatePoint b = Plus(Minus(Scaled(A, 3), Scaled(B, 6)), Scaled(C, 3));
    const TCoordinatePoint c = Scaled(Minus(B, A), 3);
    return SampledCurveLength([&](double t) {
        return TCoordinatePoint{((a.X * t + b.X) * t + c.X) * t + A.X,
                                ((a.Y * t + b.Y) * t + c.Y) * t + A.Y};
    });
}

// Moves PointA to the origin and turns the curve so that PointD lies on the positive X axis, up to
// rounding. Parameters keep their meaning under this motion, so a t found on the aligned curve
// holds for the original too. With equal ends the angle is zero and the curve is only moved.
TBezierCubic AlignCubicToAxis(const TBezierCubic& aBezier) {
    const TCoordinatePoint origin = aBezier.PointA;
    const double angle = -std::atan2(aBezier.PointD.Y - origin.Y, aBezier.PointD.X - origin.X);
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    const auto align = [&](const TCoordinatePoint& p) {
        const double x = p.X - origin.X;
        const double y = p.Y - origin.Y;
        return TCoordinatePoint{x * cosA - y * sinA, x * sinA + y * cosA};
    };
    return {align(aBezier.PointA), align(aBezier.PointB), align(aBezier.PointC),
            align(aBezier.PointD)};
}

// Solves for the parameters where first and second derivative are parallel. Results are appended
// without clearing aSolutions, and the return value says whether this call added one.
bool CubicInflections(const TBezierCubic& aBezier, TSolutions& aSolutions) {
    const TBezierCubic aligned = AlignCubicToAxis(aBezier);
    const double x1 = aligned.PointB.X;
    const double y1 = aligned.PointB.Y;
    const double x2 = aligned.PointC.X;
    const double y2 = aligned.PointC.Y;
    const double x3 = aligned.PointD.X;
    const double y3 = aligned.PointD.Y;
    (void)y3;
    // Alignment leaves only four products: the first point is the origin, and the terms with the
    // height of the last point vanish because it lies on the axis.
    const double a = x2 * y1;
    const double b = x3 * y1;
    const double c = x1 * y2;
    const double d = x3 * y2;
    TSolutions roots;
    SolveQuadratic(18 * (-3 * a + 2 * b + 3 * c - d), 18 * (3 * a - b - 3 * c), 18 * (c - a),
                   roots);
    bool added = false;
    for (double t : roots) {
        if (t >= kInflectionMin && t <= kInflectionMax) {
            aSolutions.push_back(t);
            added = true;
        }
    }
    return added;
}

// Tells how far two directions from a joint deviate from being opposite, in the range above -180
// up to 180. For 10 and 190 the turn is 0; for 350 and 160 the sum is 370, which becomes 10. One
// correction is enough as long as the angles differ by less than 360.
double NormalizedTurn(double a, double b) {
    double turn = (a - b) + 180;
    if (turn > 180)
        turn -= 360;
    else if (turn <= -180)
        turn += 360;
    return turn;
}

bool QuadraticIsStraight(const TBezierQuadratic& aBezier) {
    return TI::PointsCollinear(aBezier.PointA, aBezier.PointB, aBezier.PointC);
}

bool CubicIsStraight(const TBezierCubic& aBezier) {
    return TI::PointsCollinear(aBezier.PointA, aBezier.PointB, aBezier.PointC) &&
           TI::PointsCollinear(aBezier.PointB, aBezier.PointC, aBezier.PointD);
}

// Undoes the two-thirds step of QuadraticToCubic: from A (0,0) and B (2,4) it recovers the control
// (3,6). For a cubic that was never quadratic, this is only the estimate from the start side.
TCoordinatePoint CubicStartControl(const TCoordinatePoint& A, const TCoordinatePoint& B) {
    return {1.5 * B.X - 0.5 * A.X, 1.5 * B.Y - 0.5 * A.Y};
}

// The estimate from the other side: C (4,4) and D (6,0) also give (3,6). How far the two estimates
// differ shows how far the cubic is from being a quadratic.
TCoordinatePoint CubicEndControl(const TCoordinatePoint& C, const TCoordinatePoint& D) {
    return {1.5 * C.X - 0.5 * D.X, 1.5 * C.Y - 0.5 * D.Y};
}

// Gives the one control that keeps the tangents at both ends. There is none if a control sits on
// its end, or if the tangents are parallel or the same line; aCrossing is then left unchanged.
bool CubicTangentCrossing(const TBezierCubic& aBezier, TCoordinatePoint& aCrossing) {
    if (TI::SamePointEx(aBezier.PointA, aBezier.PointB) ||
        TI::SamePointEx(aBezier.PointC, aBezier.PointD))
        return false;
    bool sameLine = false;
    TCoordinatePoint crossing;
    if (!TI::IntersectingFullLines({aBezier.PointA, aBezier.PointB},
                                   {aBezier.PointD, aBezier.PointC}, crossing, sameLine) ||
        sameLine)
        return false;
    aCrossing = crossing;
    return true;
}

namespace {

struct TJoinEstimates {
    bool Valid = false;
    TCoordinatePoint E1;
    TCoordinatePoint E2;
};

// The control of the joined curve estimated from either half: for two halves
// of one quadratic both equal its control point.
TJoinEstimates JoinEstimates(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                             const TCoordinatePoint& M, const TCoordinatePoint& C2,
                             const TCoordinatePoint& P2) {
    const double d1 = PointDistance(C1, M);
    const double d2 = PointDistance(M, C2);
    // Written as a negation so that NaN distances are refused along with zero ones, before the
    // divisions by d1 and c.
    if (!(d1 > 0 && d2 > 0)) return {};
    // A quadratic cut at t has legs beside the cut in the ratio t to 1 - t, so c tells where the
    // cut was. Halves (0,0), (2,4), (4,4) and (4,4), (6,4), (8,0) have legs of 2 each: c is 1 and
    // both estimates are (4,8).
    const double c = d2 / d1;
    return {true, Minus(Scaled(C1, 1 + c), Scaled(P0, c)),
            Scaled(Minus(Scaled(C2, 1 + c), P2), 1 / c)};
}

TJoinQuadraticsResult JudgeJoin(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                                const TCoordinatePoint& M, const TCoordinatePoint& C2,
                                const TCoordinatePoint& P2, const TCoordinatePoint& X) {
    TJoinQuadraticsResult result;
    // The control must lie within the box of the outer ends, apart from a small margin. For ends
    // (0,0) and (10,10) a control at (10,0) qualifies, while an arch whose control rises above
    // both ends is refused.
    if (!TI::PointInRectMargin(TI::MakeBoundingBox(P0, P2), X, kJoinBoxMargin)) return result;
    // This is the joined curve's own point at t = 0.5, and the only place where it is compared
    // with the two halves.
    const TCoordinatePoint s = MidPoint(MidPoint(P0, P2), X);
    const TNearestPointOnBezierQuadraticResult first =
        TI::FindNearestPointOnBezier({P0, C1, M}, s, 0, 1, {});
    const TNearestPointOnBezierQuadraticResult second =
        TI::FindNearestPointOnBezier({M, C2, P2}, s, 0, 1, {});
    if (!first.Found && !second.Found) return result;
    result.Found = true;
    result.Control = X;
    // The middle of the joined curve may lie beside either half, so the closer one gives the
    // distance.
    if (first.Found && second.Found)
        result.Distance = std::min(first.Distance, second.Distance);
    else
        result.Distance = first.Found ? first.Distance : second.Distance;
    return result;
}

}  // namespace

// Tries the averaged estimates first, if they nearly agree. If that gives nothing and
// aJoinByTangents is set, the crossing of the outer tangents is tried, provided the halves meet
// almost smoothly at M. The distance is returned for the caller to judge; no tolerance is applied
// here.
TJoinQuadraticsResult JoinQuadratics(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                                     const TCoordinatePoint& M, const TCoordinatePoint& C2,
                                     const TCoordinatePoint& P2, bool aJoinByTangents) {
    const TJoinEstimates estimates = JoinEstimates(P0, C1, M, C2, P2);
    if (!estimates.Valid) return {};
    TJoinQuadraticsResult result;
    if (PointDistance(estimates.E1, estimates.E2) < kJoinEstimateAgreement)
        result = JudgeJoin(P0, C1, M, C2, P2, MidPoint(estimates.E1, estimates.E2));
    if (result.Found || !aJoinByTangents) return result;

    // Seen from M, the two controls must lie in nearly opposite directions. The line test after it
    // also limits how far M may stand off the line between them, which the angle alone would not
    // do for long legs.
    const double turn = NormalizedTurn(PointAngleDeg(M, C1), PointAngleDeg(M, C2));
    if (std::abs(turn) > kJoinTangentTurn) return result;
    if (TI::DistancePointToLine(M, {C1, C2}) > kJoinTangentLine) return result;
    TCoordinatePoint x;
    if (!TI::IntersectingFullLines({P0, C1}, {P2, C2}, x)) return result;
    return JudgeJoin(P0, C1, M, C2, P2, x);
}

// Returns a control in every case, without the box check or a measurement: Found is always true
// and Distance is a constant, so neither says how good the join is.
TJoinQuadraticsResult JoinQuadraticControl(const TCoordinatePoint& P0, const TCoordinatePoint& C1,
                                           const TCoordinatePoint& M, const TCoordinatePoint& C2,
                                           const TCoordinatePoint& P2) {
    TJoinQuadraticsResult result;
    result.Found = true;
    result.Distance = kJoinControlDistance;
    const TJoinEstimates estimates = JoinEstimates(P0, C1, M, C2, P2);
    if (estimates.Valid) {
        result.Control = MidPoint(estimates.E1, estimates.E2);
    } else {
        // A control on the middle knot makes that half straight; the other
        // half's control is then the only estimate (and M when both are).
        const bool firstStraight = !(PointDistance(C1, M) > 0);
        const bool secondStraight = !(PointDistance(M, C2) > 0);
        result.Control = firstStraight ? (secondStraight ? M : C2) : C1;
    }
    return result;
}

// Measures from sampled points of the cubic to the quadratic with the same ends. The walk stops as
// soon as the tolerance is reached, so a result at or above it only says that the fit failed and
// not how large the deviation gets.
double CubicToQuadraticDeviation(const TBezierCubic& aBezier, const TCoordinatePoint& aControl,
                                 double aTolerance) {
    // The middle stretches first: a poor fit shows there soonest.
    static constexpr double kRanges[][2] = {{0.2, 0.3},  {0.7, 0.8},  {0.45, 0.55}, {0, 0.2},
                                            {0.3, 0.45}, {0.55, 0.7}, {0.8, 1}};
    const TBezierQuadratic quadratic{aBezier.PointA, aControl, aBezier.PointD};
    double largest = 0;
    for (const auto& range : kRanges) {
        // Both ends of a range are sampled: 0.2 to 0.3 makes five steps and six points.
        const int64_t steps = Round((range[1] - range[0]) / kDeviationStep);
        for (int64_t k = 0; k <= steps; ++k) {
            const double t = range[0] + double(k) * kDeviationStep;
            const TNearestPointOnBezierQuadraticResult nearest = TI::FindNearestPointOnBezierMargin(
                quadratic, CubicPoint(aBezier, t), 0, 1, aTolerance, {});
            // No point found on the quadratic within the search margin counts as a miss, not as a
            // distance of zero.
            const double distance = nearest.Found ? nearest.Distance : kNotFound;
            // NaN never passes: a fit must show it stays inside.
            if (!(distance <= largest)) largest = std::isnan(distance) ? kNotFound : distance;
            if (largest >= aTolerance) return largest;
        }
    }
    return largest;
}

// Tries the control that keeps both end tangents, then one estimated from the two ends. A failed
// fit still returns the second control with its deviation, which AppendFittedPieces relies on when
// the piece limit is reached.
TFitQuadraticResult FitQuadraticToCubic(const TBezierCubic& aBezier, double aTolerance) {
    const double limit = FitLimit(aTolerance);
    const TCoordinatePoint& A = aBezier.PointA;
    const TCoordinatePoint& B = aBezier.PointB;
    const TCoordinatePoint& C = aBezier.PointC;
    const TCoordinatePoint& D = aBezier.PointD;
    const double polygon = PointDistance(A, B) + PointDistance(B, C) + PointDistance(C, D);

    TCoordinatePoint crossing;
    if (CubicTangentCrossing(aBezier, crossing)) {
        const double deviation = CubicToQuadraticDeviation(aBezier, crossing, limit);
        if (deviation < limit) return {true, crossing, deviation};
    }

    TCoordinatePoint control = MidPoint(CubicStartControl(A, B), CubicEndControl(C, D));
    // So small a curve is accepted unmeasured, hence the deviation of 0.
    if (polygon < kShortCubic) return {true, control, 0};
    // A horizontal or vertical tangent is kept by taking the estimate from that end alone, as
    // averaging would tilt it. If both ends qualify, the last one decides because its line runs
    // second.
    if (TI::SameValueEx(B.X, A.X) || TI::SameValueEx(B.Y, A.Y)) control = CubicStartControl(A, B);
    if (TI::SameValueEx(D.X, C.X) || TI::SameValueEx(D.Y, C.Y)) control = CubicEndControl(C, D);
    const double deviation = CubicToQuadraticDeviation(aBezier, control, limit);
    return {deviation < limit, control, deviation};
}

// Returns one more than the limit when no count up to it fits; that number itself has not been
// tried.
int32_t QuadraticPieceCount(const TBezierCubic& aBezier, double aTolerance) {
    for (int count = 1; count <= kMaxCompatPieces; ++count)
        if (EqualPiecesFit(aBezier, count, aTolerance)) return count;
    return kMaxCompatPieces + 1;
}

// --- Conversion of contours ----------------------------------------------------------------

template <typename Append>
void TContour::ConvertSegments(TBezierCurve aBezierCurve, Append&& aAppend) {
    // Built separately because the old contour is being walked while the points are added.
    TContour built(aBezierCurve);
    {
        // The segment back to the first point is converted too, also for an open contour.
        TClosedGuard closed(*this);
        // Counts each segment, lines and points included, so that the number matches the entries
        // written by CompatConvertToQuadraticInit.
        qsizetype number = 0;
        IterateSegments([&](const TContourSegment& aSegment) {
            // aAppend returns true when it has written the segment itself. Lines, points and
            // quadratics it declines are handled here.
            if (!aAppend(built, aSegment, number++)) {
                switch (aSegment.SegmentType) {
                    case stPoint:
                    case stLine:
                        built.AddNewCoordinatePoint(aSegment.fPoint1, true);
                        break;
                    case stQuadratic:
                        built.AddCubicABC(QuadraticToCubic(aSegment.ToBezierRecQuadratic()));
                        break;
                    default:
                        break;
                }
            }
        });
    }
    // Read after the guard's block has ended; inside it the flag would always be true.
    const bool closed = fClosed;
    // The built points are taken over, not copied.
    Clear();
    SetBezierCurveField(built.BezierCurve());
    AddFromContour(built);
    // Each curve kind runs the other way round by convention.
    Reverse();
    fClosed = closed;
}

// Leaves a contour that already has the wanted kind entirely alone, so it is not reversed either.
// The tolerance matters only for cubics, since a quadratic converts exactly.
void TContour::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
    if (aBezierCurve == BezierCurve()) return;
    ConvertSegments(
        aBezierCurve, [aTolerance](TContour& aTarget, const TContourSegment& aSegment, qsizetype) {
            if (aSegment.SegmentType != stCubic) return false;
            AppendCubicAsQuadratics(aTarget, aSegment.ToBezierRecCubic(), 0, 0, 1, aTolerance);
            return true;
        });
}

// Raises aMaxSegments to the largest piece count met for each segment number, so one list can be
// passed through several contours in turn. If segment 3 needs 2 pieces in one contour and 4 in the
// next, its entry ends up as 4. The contours must have corresponding segments in the same order.
void TContour::CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance) {
    // Includes the closing segment of an open contour, as ConvertSegments does; otherwise the
    // numbering of the two passes would differ.
    TClosedGuard closed(*this);
    qsizetype number = 0;
    IterateSegments([&](const TContourSegment& aSegment) {
        const int32_t pieces = aSegment.SegmentType == stCubic
                                   ? QuadraticPieceCount(aSegment.ToBezierRecCubic(), aTolerance)
                                   : 1;
        if (number < aMaxSegments.Count()) {
            if (pieces > aMaxSegments[number]) aMaxSegments.SetItems(number, pieces);
        } else {
            // A segment number not seen before extends the list; the numbers rise by one, so the
            // new entry lands in its place.
            aMaxSegments.Add(pieces);
        }
        ++number;
    });
}

void TContour::CompatConvertToQuadraticApply(const TIntegerList& aMaxSegments, double aTolerance) {
    if (BezierCurve() == bcQuadraticTTF) return;
    ConvertSegments(bcQuadraticTTF,
                    [&](TContour& aTarget, const TContourSegment& aSegment, qsizetype aNumber) {
                        // Every segment has its entry; a short list raises before anything changes.
                        const int32_t pieces = aMaxSegments.Items(aNumber);
                        if (aSegment.SegmentType != stCubic) return false;
                        // Takes the collected count even if this contour could do with fewer
                        // pieces, because contours that share a list must end up with the same
                        // points. The clamp keeps at least one piece and bounds the work.
                        AppendFittedPieces(aTarget, aSegment.ToBezierRecCubic(),
                                           std::clamp(pieces, 1, kMaxConversionPieces), aTolerance);
                        return true;
                    });
}

// --- Extremes and inflections -----------------------------------------------------------------

namespace {

// Rebuilds a contour segment by segment with on-curve points at the extremes
// of its curves, counting (and optionally listing) the extremes it finds.
class TExtremeSplitter {
public:
    TExtremeSplitter(TContour& aBuilt, bool aPerform, TCoordinateList* aIntersectingPoints,
                     bool aLocal, bool aRound, const TDoubleRect& aVisualBox)
        : fBuilt(aBuilt),
          fPerform(aPerform),
          fIntersectingPoints(aIntersectingPoints),
          fLocal(aLocal),
          fRound(aRound),
          fVisualBox(aVisualBox) {}

    // Segments have to arrive in contour order: the checks for shared knots compare with the last
    // and the first point added so far.
    void AddSegment(const TContourSegment& aSegment);
    int32_t ExtremesCount() const { return fExtremesCount; }

private:
    void AddQuadratic(const TContourSegment& aSegment);
    void AddCubic(const TContourSegment& aSegment);
    // Whether an implied start point of a quadratic is itself a turning point.
    bool ImpliedStartIsExtreme(const TContourSegment& aSegment, const TBezierQuadratic& aBezier);

    // Counts each call, even if the point is already in the list. A cut inside a curve is recorded
    // as the end of one piece and the start of the next, so the count serves to tell none from
    // some and not as an exact number.
    void Record(const TCoordinatePoint& aPoint) {
        ++fExtremesCount;
        if (fIntersectingPoints != nullptr) fIntersectingPoints->AddCoordinateUnique(aPoint);
    }
    void Add(const TCoordinatePoint& aPoint, bool aOnCurve) {
        if (fPerform) fBuilt.AddNewCoordinatePoint(aPoint, aOnCurve);
    }
    // Two split curves that meet at an implied midpoint would both make it
    // explicit; the second one leaves it out.
    bool LastAddedIs(const TCoordinatePoint& aPoint) const {
        return fBuilt.Count() > 0 && fBuilt.Last()->OnCurve &&
               fBuilt.Last()->Coordinate.IsEqual(aPoint);
    }
    bool FirstAddedIs(const TCoordinatePoint& aPoint) const {
        return fBuilt.Count() > 0 && fBuilt.First()->OnCurve &&
               fBuilt.First()->Coordinate.IsEqual(aPoint);
    }
    // Without fLocal, an extreme counts only if it lies outside the given box; one inside is
    // skipped and the curve stays whole there.
    bool SplitAllowed(const TCoordinatePoint& aPoint) const {
        return fLocal || !TI::PointInRect(fVisualBox, aPoint);
    }

    TContour& fBuilt;
    // False makes the walk a trial that counts and lists extremes but leaves fBuilt empty.
    const bool fPerform;
    TCoordinateList* fIntersectingPoints;
    const bool fLocal;
    // Applies only to the previous segment examined for an implied start.
    const bool fRound;
    const TDoubleRect fVisualBox;
    int32_t fExtremesCount = 0;
};

void TExtremeSplitter::AddSegment(const TContourSegment& aSegment) {
    switch (aSegment.SegmentType) {
        case stPoint:
        case stLine:
            // The end is not written, because the next segment begins with it.
            Add(aSegment.fPoint1, true);
            break;
        case stQuadratic:
            AddQuadratic(aSegment);
            break;
        case stCubic:
            AddCubic(aSegment);
            break;
        default:
            break;
    }
}

bool TExtremeSplitter::ImpliedStartIsExtreme(const TContourSegment& aSegment,
                                             const TBezierQuadratic& aBezier) {
    const TCoordinatePoint& p0 = aBezier.PointA;
    const TCoordinatePoint& c = aBezier.PointB;
    const TCoordinatePoint& p2 = aBezier.PointC;
    // An implied start that may not be split stays implied, so its neighbours need not be
    // examined.
    if (!SplitAllowed(p0)) return false;
    TContourSegment previous = aSegment.GetPrevSegment();
    if (fRound) previous.RoundAll();
    const TCoordinatePoint previousControl = previous.PointBeforeLast();
    const TCoordinatePoint previousStart = previous.Point1();
    bool extreme = false;
    // Both neighbouring controls level with the implied point and both curve
    // ends on the same side: a turning point.
    if (TI::SameRoundedValue(c.X, p0.X) && TI::SameRoundedValue(previousControl.X, p0.X) &&
        Sign(p2.X - p0.X) == Sign(previousStart.X - p0.X)) {
        // For instance, p0 and both controls at X = 10 with the curve ends at 4 and 3: both signs
        // are -1, so the contour turns back at 10.
        Record(p0);
        extreme = true;
    }
    if (TI::SameRoundedValue(c.Y, p0.Y) && TI::SameRoundedValue(previousControl.Y, p0.Y) &&
        Sign(p2.Y - p0.Y) == Sign(previousStart.Y - p0.Y)) {
        Record(p0);
        extreme = true;
    }
    return extreme;
}

void TExtremeSplitter::AddQuadratic(const TContourSegment& s) {
    const TBezierQuadratic bezier = s.ToBezierRecQuadratic();
    const TCoordinatePoint& p0 = bezier.PointA;
    const TCoordinatePoint& c = bezier.PointB;
    const TCoordinatePoint& p2 = bezier.PointC;
    const bool startVirtual = s.FirstPointVirtual();
    const bool startExtreme = startVirtual && ImpliedStartIsExtreme(s, bezier);
    TExtremes extremes;
    TI::CalcExtremesQuadratic(extremes, bezier);
    if (extremes.empty()) {
        // Writing each implied start would fill the contour with knots that its controls already
        // determine; only a real one, or one that is a turning point, is added.
        if (!startVirtual || startExtreme) Add(p0, true);
        Add(c, false);
        return;
    }
    double previousT = 0;
    // Runs one step beyond the last extreme to deliver the piece up to t = 1.
    for (size_t k = 0; k <= extremes.size(); ++k) {
        const bool final = k == extremes.size();
        const double t = final ? 1.0 : extremes[k];
        // previousT stays where it was, so the next piece also covers the stretch before the
        // extreme that was skipped.
        if (!final && !SplitAllowed(QuadraticPoint(bezier, t))) continue;
        const TBezierQuadratic piece = QuadraticSubCurve(bezier, previousT, t);
        previousT = t;
        const TCoordinatePoint& S = piece.PointA;
        const TCoordinatePoint& K = piece.PointB;
        const TCoordinatePoint& E = piece.PointC;
        const bool sk = S.IsEqual(K);
        const bool ke = K.IsEqual(E);
        // A piece collapsed to one point, as from a cut at the very end of the curve, adds
        // nothing.
        if (sk && ke && S.IsEqual(E)) continue;
        const bool sharedStart = startVirtual && S.IsEqual(p0) && LastAddedIs(S);
        // With its control on one of its ends the piece is a straight line, for which the start
        // knot is enough.
        if (sk || ke) {
            if (!sharedStart) Add(S, true);
            continue;
        }
        if (!sharedStart) Add(S, true);
        Add(K, false);
        // Only cuts inside the curve are recorded; its original ends are not new extremes.
        if (!S.IsEqual(p0)) Record(S);
        if (!E.IsEqual(p2)) Record(E);
        // Splitting changed the control before an implied end, so the midpoint would now fall
        // elsewhere and the knot must be written out. In the last segment this is the contour's
        // first point, which may have been added already.
        if (final && s.LastPointVirtual() && !(s.fIsLast && FirstAddedIs(E))) Add(E, true);
    }
}

// Works like AddQuadratic, but without the handling of implied knots, since it always writes the
// start of the curve.
void TExtremeSplitter::AddCubic(const TContourSegment& s) {
    const TBezierCubic bezier = s.ToBezierRecCubic();
    TExtremes extremes;
    TI::CalcExtremesCubic(extremes, bezier.PointA, bezier.PointB, bezier.PointC, bezier.PointD);
    if (extremes.empty()) {
        Add(bezier.PointA, true);
        Add(bezier.PointB, false);
        Add(bezier.PointC, false);
        return;
    }
    double previousT = 0;
    for (size_t k = 0; k <= extremes.size(); ++k) {
        const bool final = k == extremes.size();
        const double t = final ? 1.0 : extremes[k];
        if (!final && !SplitAllowed(CubicPoint(bezier, t))) continue;
        const TBezierCubic piece = CubicSubCurve(bezier, previousT, t);
        previousT = t;
        const TCoordinatePoint& S = piece.PointA;
        const TCoordinatePoint& K1 = piece.PointB;
        const TCoordinatePoint& K2 = piece.PointC;
        const TCoordinatePoint& E = piece.PointD;
        // Both controls lie on the start, which leaves a line, or nothing at all if the end is
        // there too.
        if (S.IsEqual(K1) && K1.IsEqual(K2)) {
            if (!K2.IsEqual(E)) Add(S, true);
            continue;
        }
        // Both controls lie on the end, so this piece is a line as well.
        if (K1.IsEqual(K2) && K2.IsEqual(E)) {
            Add(S, true);
            continue;
        }
        Add(S, true);
        Add(K1, false);
        Add(K2, false);
        if (!S.IsEqual(bezier.PointA)) Record(S);
        if (!E.IsEqual(bezier.PointD)) Record(E);
    }
}

}  // namespace

bool TContour::InsertOnCurveExtremePoints(bool PerformMethod,
                                          TCoordinateList* TheIntersectingPoints, bool Local,
                                          bool aRound,
                                          const TDoubleRect& TheVisualGlyphBoundingBox) {
    TContour built(BezierCurve());
    // Carried over because Assign later takes the built contour in place of this one.
    built.fClosed = fClosed;
    TExtremeSplitter splitter(built, PerformMethod, TheIntersectingPoints, Local, aRound,
                              TheVisualGlyphBoundingBox);
    bool delivered = false;
    TContourSegment firstSegment;
    TContourSegment lastSegment;
    IterateSegments([&](const TContourSegment& s) {
        // The first and the last segment show which points of an open contour the walk has left
        // out.
        if (!delivered) firstSegment = s;
        delivered = true;
        lastSegment = s;
        splitter.AddSegment(s);
    });

    // An open contour has points the walk never reaches: off-curve points
    // before its first segment, and its last knot with anything after it.
    if (PerformMethod && delivered && !fClosed && firstSegment.SegmentType != stPoint) {
        // An implied start has no entry of its own in the list, so the point at FirstIndex has to
        // be copied as well.
        const qsizetype leading =
            firstSegment.FirstIndex + (firstSegment.FirstPointVirtual() ? 1 : 0);
        for (qsizetype i = 0; i < leading; ++i) {
            const TTrueTypePoint* point = Items(i);
            // Inserted at increasing positions from 0, so they keep their order in front of what
            // the splitter has built.
            built.InsertNewCoordinatePoint(i, point->Coordinate, point->OnCurve, point->Flags);
        }
        const qsizetype trailing = lastSegment.LastIndex + (lastSegment.LastPointVirtual() ? 1 : 0);
        for (qsizetype i = trailing; i < Count(); ++i)
            built.AddCopy(*Items(i));
    }

    const bool found = splitter.ExtremesCount() > 0;
    // Without an extreme the contour stays as it is, although built has been filled. The result
    // reports extremes in a trial run as well.
    if (found && PerformMethod) Assign(built);
    return found;
}

// Returns the position of the curve's first point and the parameter on that curve, the form
// SplitCubicCurve takes. Found keeps its initial value when no cubic qualifies.
TInflectionItem TContour::FindFirstInflection() const {
    TInflectionItem item;
    IterateSegments([&item](const TContourSegment& aSegment, bool& Abort) {
        if (aSegment.SegmentType != stCubic) return;
        TSolutions inflections;
        if (!CubicInflections(aSegment.ToBezierRecCubic(), inflections)) return;
        item.Found = true;
        item.Index = aSegment.FirstIndex;
        item.T = inflections.front();
        // Ends the walk, so that a later curve cannot overwrite the item.
        Abort = true;
    });
    return item;
}

void TContour::SplitCubicCurve(const TInflectionItem& aInflectionItem) {
    const qsizetype index = RealIndex(aInflectionItem.Index);
    // The four old points are held by pointer, because the insertions below shift their indices.
    // RealPoint lets the curve run across the end of the list.
    TTrueTypePoint* former[4];
    for (qsizetype k = 0; k < 4; ++k)
        former[k] = RealPoint(index + k);
    const std::array<TCoordinatePoint, 7> split =
        SplitCubic({former[0]->Coordinate, former[1]->Coordinate, former[2]->Coordinate,
                    former[3]->Coordinate},
                   aInflectionItem.T);
    static constexpr bool kOnCurve[7] = {true, false, false, true, false, false, true};
    // The seven points go in as one block right behind the old start. Knots are at 0, 3 and 6,
    // matching the layout of SplitCubic, and the coordinates are clamped before they are stored.
    for (qsizetype k = 0; k < 7; ++k)
        InsertNewCoordinatePoint(index + 1 + k, ClampCoordinatePoint(split[size_t(k)]),
                                 kOnCurve[k]);
    // Removed only after the new points are in place, the shared end knots included, since the
    // block brings its own copies. The contour grows by three points in total.
    for (TTrueTypePoint* point : former)
        Remove(point);
}

// Passes the settings to an optimizer that works on this contour directly; with fewer than two
// points there is no segment to optimize.
void TContour::OptimizeContour(double aTolerance, bool aForceOnCurveExtremePoints) {
    if (Count() < 2) return;
    TOutlineOptimizer optimizer;
    optimizer.Tolerance = aTolerance;
    optimizer.ForceOnCurveExtremePoints = aForceOnCurveExtremePoints;
    optimizer.OptimizeOutline(*this);
}

}  // namespace qm
