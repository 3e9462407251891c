/*
 * Finds where straight, quadratic and cubic Bézier curves meet, where a cubic crosses itself and
 * how far a point lies from a curve, and counts how a set of curves winds around a point.
 * MSICurveCrossings hands one pair to a TCrossingSearch, which first records curve ends lying on
 * the other curve and then uses line formulas, implicit polynomials or, failing those, repeated
 * halving. These steps share one result list; later ones merge with or skip what is already there,
 * so their order matters. The root finders split functions at their turns into monotone stretches.
 * TMSIWindingIndex must be built before it is queried: it cuts curves into monotone pieces, files
 * them in bands and answers each ray query from one band.
 */
#include "outline/boolean/ContoursMSIGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "outline/Intersecting.h"
#include "outline/VectorMath.h"

namespace qm {

namespace {

// Flat enough that the chords' crossing is a good start for Newton's method.
constexpr double kFlatPiece = 0.01;
// Pieces this small need no further halving.
constexpr double kTinyPiece = 1e-7;
// A piece halved at every level covers 2^-52 of the parameter range by then, about the spacing of
// doubles near 1, so going deeper could not separate parameters any more.
constexpr int32_t kMaxDepth = 52;
// Box pairs one search may visit; only nearly coinciding curves get there.
constexpr int32_t kMaxSearchPairs = 50000;
// Pieces this close to a meeting point already found hold nothing new: closer
// meeting points are merged with it anyway. Curves that leave a shared knot
// in the same direction would otherwise be halved down to nothing there.
constexpr double kNearKnown = 0.0005;
// Two crossings with points this close and parameters within kSameParameter are one.
constexpr double kSameParameter = 1e-3;
// The band count is half the piece count, so this limit takes effect from 8192 pieces on; beyond
// that the lists of the single bands grow longer instead.
constexpr int32_t kMaxBands = 4096;

using Point = TCoordinatePoint;

// A NaN passes through unchanged, since both comparisons fail for it.
double Clamp01(double t) {
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// Boxes that touch, or lie no more than aMargin apart on each axis, count as overlapping. A curve
// stays inside the box of its control points, so a miss here rules out a meeting.
bool BoxesOverlap(const TDoubleRect& a, const TDoubleRect& b, double aMargin) {
    return a.Left <= b.Right + aMargin && b.Left <= a.Right + aMargin &&
           a.Top <= b.Bottom + aMargin && b.Top <= a.Bottom + aMargin;
}

// --- Scalar Bézier functions -------------------------------------------------------------

double ScalarEval(const double* c, int32_t n, double t) {
    const double s = 1 - t;
    switch (n) {
        case 1:
            return c[0] * s + c[1] * t;
        case 2:
            return c[0] * s * s + 2 * c[1] * s * t + c[2] * t * t;
        default:
            return c[0] * s * s * s + 3 * c[1] * s * s * t + 3 * c[2] * s * t * t +
                   c[3] * t * t * t;
    }
}

// The derivative is a Bézier function one degree lower, whose coefficients are the differences of
// neighbouring values times n. BracketedRoot takes its Newton steps from it.
double ScalarDerivative(const double* c, int32_t n, double t) {
    const double s = 1 - t;
    switch (n) {
        case 1:
            return c[1] - c[0];
        case 2:
            return 2 * ((c[1] - c[0]) * s + (c[2] - c[1]) * t);
        default:
            return 3 * ((c[1] - c[0]) * s * s + 2 * (c[2] - c[1]) * s * t + (c[3] - c[2]) * t * t);
    }
}

// Parameters strictly inside (0, 1) where the function turns, ascending.
std::vector<double> ScalarTurns(const double* c, int32_t n) {
    std::vector<double> turns;
    if (n == 2) {
        // The derivative is proportional to (c1 - c0)(1 - t) + (c2 - c1)t. For the values 0, 10, 4
        // this gives d = -16 and a turn at -10 / -16 = 0.625. With d zero the function is linear
        // and has no turn.
        const double d = c[0] - 2 * c[1] + c[2];
        if (d != 0) turns.push_back((c[0] - c[1]) / d);
    } else if (n == 3) {
        const double d0 = c[1] - c[0];
        const double d1 = c[2] - c[1];
        const double d2 = c[3] - c[2];
        TSolutions roots;
        // A third of the cubic's derivative, written in powers of t: the square, linear and
        // constant coefficients follow from the three differences of neighbouring values.
        SolveQuadratic(d0 - 2 * d1 + d2, 2 * (d1 - d0), d0, roots);
        turns.assign(roots.begin(), roots.end());
    }
    // Turns at 0 or 1 are dropped because callers add both ends as stops themselves; a repeated
    // stop would make an empty stretch.
    std::vector<double> inside;
    for (double t : turns)
        if (std::isfinite(t) && t > 0 && t < 1) inside.push_back(t);
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    return inside;
}

// The root of a function known to change sign (or reach zero) between lo and
// hi: Newton's steps where they stay inside the bracket, halving otherwise.
template <typename F, typename D>
double BracketedRoot(F&& f, D&& df, double lo, double hi, double flo, double fhi) {
    if (flo == 0) return lo;
    if (fhi == 0) return hi;
    // The first guess is where the straight line between both end values passes zero: with -1 at 0
    // and 3 at 1 it is -1 / -4 = 0.25. Should rounding put it on or outside an end, the middle is
    // taken.
    double t = lo + (hi - lo) * (flo / (flo - fhi));
    if (!(t > lo && t < hi)) t = (lo + hi) / 2;
    for (int32_t i = 0; i < 100; ++i) {
        const double v = f(t);
        if (v == 0) return t;
        // The end whose sign matches the new value moves to t, so f keeps opposite signs at lo and
        // hi and the root stays enclosed, however badly a Newton step goes.
        if ((v < 0) == (flo < 0)) {
            lo = t;
            flo = v;
        } else {
            hi = t;
            fhi = v;
        }
        // An absolute width, suited to curve parameters between 0 and 1; for much larger arguments
        // the spacing of doubles would exceed it and only the other exits would end the loop
        // early.
        if (hi - lo <= 1e-15) break;
        const double d = df(t);
        // With a zero derivative there is no Newton step; lo - 1 lies outside the bracket on
        // purpose, so that the next line falls back to halving.
        double next = d != 0 ? t - v / d : lo - 1;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (next == t) break;
        t = next;
    }
    return t;
}

// --- Polynomials in the power basis (coefficient k of s^k) ------------------------------------

using TPoly = std::vector<double>;

TPoly PolyAdd(const TPoly& a, const TPoly& b) {
    // The shorter polynomial counts as having zero coefficients beyond its end. High coefficients
    // that cancel stay in the result as zeros; PolyRoots trims them.
    TPoly r(std::max(a.size(), b.size()), 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        r[i] += a[i];
    for (size_t i = 0; i < b.size(); ++i)
        r[i] += b[i];
    return r;
}

TPoly PolyScale(const TPoly& a, double f) {
    TPoly r = a;
    for (double& c : r)
        c *= f;
    return r;
}

TPoly PolyMul(const TPoly& a, const TPoly& b) {
    // An empty list stands for the zero polynomial. Without this test two empty factors would make
    // the size below wrap around to a huge unsigned number.
    if (a.empty() || b.empty()) return {};
    TPoly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

double PolyEval(const TPoly& a, double s) {
    double v = 0;
    // Horner's scheme from the highest coefficient down. The decrement inside the condition lets
    // the unsigned index reach 0 without wrapping; an empty polynomial gives 0.
    for (size_t i = a.size(); i-- > 0;)
        v = v * s + a[i];
    return v;
}

TPoly PolyDerivative(const TPoly& a) {
    TPoly r;
    for (size_t i = 1; i < a.size(); ++i)
        r.push_back(a[i] * double(i));
    return r;
}

// The real roots in [lo, hi]: the function is monotone between the roots of
// its derivative, so each stretch holds at most one crossing of zero; a
// turning point within aTolerance of zero counts too (a touching root).
void PolyRoots(TPoly p, double lo, double hi, double aTolerance, std::vector<double>& aRoots) {
    // Trims zero leading coefficients so that the size tells the true degree and the division by
    // p[2] below never has a zero divisor.
    while (!p.empty() && p.back() == 0)
        p.pop_back();
    // A constant reports no roots, even when it is zero everywhere; callers must handle curves
    // that coincide in another way.
    if (p.size() < 2) return;
    std::vector<double> stops{lo};
    if (p.size() == 2) {
        // Linear: no turning point.
    } else if (p.size() == 3) {
        // The vertex of the parabola. For 0.25 - s + s^2 it is 1 / 2, where the value is 0: there
        // is no change of sign, and the root is found only because stops are tested against the
        // tolerance.
        const double turn = -p[1] / (2 * p[2]);
        if (std::isfinite(turn) && turn > lo && turn < hi) stops.push_back(turn);
    } else {
        std::vector<double> turns;
        // Each call lowers the degree by one until the quadratic case ends the recursion.
        // Tolerance 0 suffices here: a derivative that merely touches zero without being caught
        // does not reverse the function's direction.
        PolyRoots(PolyDerivative(p), lo, hi, 0, turns);
        std::sort(turns.begin(), turns.end());
        // Keeps the stops strictly ascending, which drops repeated turns and those at lo or hi.
        for (double t : turns)
            if (t > stops.back() && t < hi) stops.push_back(t);
    }
    stops.push_back(hi);
    const TPoly dp = PolyDerivative(p);
    const auto f = [&](double s) { return PolyEval(p, s); };
    const auto df = [&](double s) { return PolyEval(dp, s); };
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const double a = stops[k];
        const double b = stops[k + 1];
        const double fa = f(a);
        const double fb = f(b);
        // Both ends must be strictly nonzero here. A zero exactly on a stop is picked up by the
        // tolerance test, even with tolerance 0. Each stretch tests only its lower end, so a
        // shared stop is tested once, and hi follows after the loop. A sign change close to a
        // near-zero stop may still yield two nearly equal roots.
        if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0))
            aRoots.push_back(BracketedRoot(f, df, a, b, fa, fb));
        if (std::abs(fa) <= aTolerance) aRoots.push_back(a);
    }
    if (std::abs(f(hi)) <= aTolerance) aRoots.push_back(hi);
}

// x(s) and y(s) of a curve in the power basis.
std::array<TPoly, 2> PowerBasis(const TMSICurve& c) {
    // Expands the Bézier form into powers of the parameter. Coordinates 0, 1, 0 of a quadratic
    // become 0, 2, -2, and at 0.5 that gives 1 - 0.5 = 0.5, as the Bézier form does.
    std::array<TPoly, 2> r;
    for (int axis = 0; axis < 2; ++axis) {
        const auto v = [&](int i) { return axis == 0 ? c.P[size_t(i)].X : c.P[size_t(i)].Y; };
        switch (c.Degree) {
            case 1:
                r[size_t(axis)] = {v(0), v(1) - v(0)};
                break;
            case 2:
                r[size_t(axis)] = {v(0), 2 * (v(1) - v(0)), v(0) - 2 * v(1) + v(2)};
                break;
            default:
                r[size_t(axis)] = {v(0), 3 * (v(1) - v(0)), 3 * (v(0) - 2 * v(1) + v(2)),
                                   -v(0) + 3 * v(1) - 3 * v(2) + v(3)};
                break;
        }
    }
    return r;
}

// The largest distance of an inner control point from the line through both ends; a line gives 0.
// The distance is to the endless line, so a curve that doubles back along its chord counts as flat
// too. When the ends coincide there is no chord direction, and the distance from the start is used
// instead.
double Flatness(const TMSICurve& c) {
    const Point chord = Minus(c.End(), c.Start());
    const double length = VectorLength(chord);
    double worst = 0;
    for (int32_t i = 1; i < c.Degree; ++i) {
        const Point v = Minus(c.P[size_t(i)], c.Start());
        const double d = length > 1e-12 ? std::abs(Cross(chord, v)) / length : VectorLength(v);
        worst = std::max(worst, d);
    }
    return worst;
}

double BoxSize(const TDoubleRect& r) {
    return std::max(r.Right - r.Left, r.Bottom - r.Top);
}

// Newton's method on a(t) = b(s).
bool RefineCrossing(const TMSICurve& a, const TMSICurve& b, double& t, double& s) {
    // Changes t and s in place, also when it fails, so a caller that needs its starting values
    // must keep copies or work them out again.
    for (int32_t i = 0; i < 30; ++i) {
        const Point f = Minus(a.Eval(t), b.Eval(s));
        if (VectorLength(f) <= 1e-12) break;
        // a'(t) dt - b'(s) ds = -f by Cramer's rule.
        const Point ja = a.Tangent(t);
        const Point jb = b.Tangent(s);
        const double det = Cross(jb, ja);
        // Parallel tangents, or a tangent of zero length, leave the two equations without a single
        // solution.
        if (std::abs(det) < 1e-300) return false;
        t += Cross(f, jb) / det;
        s += Cross(f, ja) / det;
        if (!std::isfinite(t) || !std::isfinite(s)) return false;
        // A step may overshoot the ends and come back, but not run far away, where the
        // polynomial's values would grow large. Whether the result lies on both curves is decided
        // only after the loop.
        t = std::clamp(t, -0.5, 1.5);
        s = std::clamp(s, -0.5, 1.5);
    }
    const double slack = 1e-9;
    // The loop may also stop because its 30 steps are used up, so both the range and the remaining
    // gap are tested here. The gap must be ten times smaller than kMSIOnCurve.
    return t >= -slack && t <= 1 + slack && s >= -slack && s <= 1 + slack &&
           Distance(a.Eval(t), b.Eval(s)) <= kMSIOnCurve / 10;
}

// Parameters of the crossing of two chords, or false when they are parallel.
bool ChordCrossing(const Point& a0, const Point& a1, const Point& b0, const Point& b1, double& u,
                   double& v) {
    // Solves a0 + u d1 = b0 + v d2; taking the cross product with d2 removes v, and with d1
    // removes u. The results are not limited to 0..1, as the chords only stand in for the curves.
    const Point d1 = Minus(a1, a0);
    const Point d2 = Minus(b1, b0);
    const double den = Cross(d1, d2);
    if (std::abs(den) <= 1e-300) return false;
    const Point w = Minus(b0, a0);
    u = Cross(w, d2) / den;
    v = Cross(w, d1) / den;
    return std::isfinite(u) && std::isfinite(v);
}

// Collects the meeting points of one pair of curves in a list owned by the caller. T1 belongs to
// the first curve and T2 to the second, whichever order a method works in; that is what the
// aSwapped flags are for.
class TCrossingSearch {
public:
    TCrossingSearch(const TMSICurve& a, const TMSICurve& b, std::vector<TMSICrossing>& aResult)
        : fA(a), fB(b), fResult(aResult) {}

    void Run() {
        // The margin keeps pairs whose boxes just miss each other while an end still lies within
        // kMSIOnCurve of the other curve.
        if (!BoxesOverlap(fA.ControlBox(), fB.ControlBox(), kMSIOnCurve)) return;
        // Must come first. LineLine and LineCurve leave parallel and overlapping cases to the ends
        // found here, SharedStretch looks only at points already listed, and Add keeps the earlier
        // entry, so that exact end parameters win over computed ones.
        EndsOnOther();
        if (fA.Degree == 1 && fB.Degree == 1)
            LineLine();
        else if (fA.Degree == 1)
            LineCurve(fA, fB, false);
        else if (fB.Degree == 1)
            LineCurve(fB, fA, true);
        else if (!SharedStretch()) {
            // Each curve's equation once: a pair of crossings that one of them
            // sees as a double root the other may tell apart.
            const bool first = ImplicitCrossings(fA, fB, false);
            // Runs even when the first pass succeeded; crossings seen by both passes are merged in
            // Add. Halving is used only when neither curve gives a usable equation.
            const bool second = ImplicitCrossings(fB, fA, true);
            if (!first && !second) CurveCurve();
        }
    }

private:
    void Add(double t1, double t2, const Point& aPoint) {
        t1 = Clamp01(t1);
        t2 = Clamp01(t2);
        // The parameters must agree as well as the points. Where a curve passes through the same
        // place twice, the two passes have different parameters and both are kept.
        for (const TMSICrossing& c : fResult)
            if (Distance(c.Point, aPoint) <= kMSIOnCurve && std::abs(c.T1 - t1) <= kSameParameter &&
                std::abs(c.T2 - t2) <= kSameParameter)
                return;
        fResult.push_back({t1, t2, aPoint});
    }

    void EndsOnOther() {
        for (int32_t end = 0; end < 2; ++end) {
            // The loop counter doubles as the parameter of the end, exactly 0 or 1, and the point
            // stored is the end itself rather than its nearest neighbour on the other curve.
            const Point& p = end == 0 ? fA.Start() : fA.End();
            double s = 0;
            if (MSIDistanceToCurve(fB, p, s) <= kMSIOnCurve) Add(end, s, p);
        }
        for (int32_t end = 0; end < 2; ++end) {
            const Point& p = end == 0 ? fB.Start() : fB.End();
            double t = 0;
            if (MSIDistanceToCurve(fA, p, t) <= kMSIOnCurve) Add(t, end, p);
        }
    }

    void LineLine() {
        const Point d1 = Minus(fA.End(), fA.Start());
        const Point d2 = Minus(fB.End(), fB.Start());
        const double len1 = VectorLength(d1);
        const double len2 = VectorLength(d2);
        if (len1 < 1e-12 || len2 < 1e-12) return;
        const double den = Cross(d1, d2);
        // Parallel lines meet only where an end lies on the other line.
        if (std::abs(den) <= 1e-12 * len1 * len2) return;
        const Point w = Minus(fB.Start(), fA.Start());
        const double t = Cross(w, d2) / den;
        const double s = Cross(w, d1) / den;
        // Turns the allowed distance into a parameter range for each line: for a line of length
        // 100, t may overshoot by kMSIOnCurve / 100. Add then clamps the parameter back to the
        // end.
        const double slack1 = kMSIOnCurve / len1;
        const double slack2 = kMSIOnCurve / len2;
        if (t < -slack1 || t > 1 + slack1 || s < -slack2 || s > 1 + slack2) return;
        Add(t, s, fA.Eval(Clamp01(t)));
    }

    // aLine against aCurve; aSwapped when aLine is the second piece.
    void LineCurve(const TMSICurve& aLine, const TMSICurve& aCurve, bool aSwapped) {
        const Point d = Minus(aLine.End(), aLine.Start());
        const double length = VectorLength(d);
        if (length < 1e-12) return;
        double c[4] = {0, 0, 0, 0};
        double largest = 0;
        bool above = true;
        bool below = true;
        const int32_t n = aCurve.Degree;
        for (int32_t i = 0; i <= n; ++i) {
            // The signed distance of each control point from the line. Being linear in the point,
            // it gives the Bézier coefficients of the curve's own distance, so the crossings are
            // simply the roots of a scalar function.
            c[i] = Cross(d, Minus(aCurve.P[size_t(i)], aLine.Start())) / length;
            largest = std::max(largest, std::abs(c[i]));
            // The curve's distance stays between the smallest and largest coefficient. If all lie
            // beyond the tolerance on one side, the curve cannot reach the line.
            above = above && c[i] > kMSIOnCurve;
            below = below && c[i] < -kMSIOnCurve;
        }
        // A straight curve along the line meets it only at ends found already.
        if (largest <= kMSIOnCurve || above || below) return;
        std::vector<double> stops{0};
        for (double t : ScalarTurns(c, n))
            stops.push_back(t);
        stops.push_back(1);
        std::vector<double> roots;
        const auto f = [&](double t) { return ScalarEval(c, n, t); };
        const auto df = [&](double t) { return ScalarDerivative(c, n, t); };
        for (size_t k = 0; k + 1 < stops.size(); ++k) {
            const double lo = stops[k];
            const double hi = stops[k + 1];
            // The end values are taken straight from the coefficients, free of rounding, so the
            // sign at an end agrees with the control point.
            const double flo = k == 0 ? c[0] : f(lo);
            const double fhi = k + 2 == stops.size() ? c[n] : f(hi);
            if ((flo < 0 && fhi > 0) || (flo > 0 && fhi < 0))
                roots.push_back(BracketedRoot(f, df, lo, hi, flo, fhi));
            // A curve that only touches the line at a turn.
            if (k > 0 && std::abs(flo) <= kMSIOnCurve) roots.push_back(lo);
        }
        const double slack = kMSIOnCurve / length;
        for (double t : roots) {
            const Point x = aCurve.Eval(t);
            // Position along the line as a fraction of its length. The roots refer to the endless
            // line, so those beyond its ends are thrown out here.
            const double u = Dot(Minus(x, aLine.Start()), d) / (length * length);
            if (u < -slack || u > 1 + slack) continue;
            if (aSwapped)
                Add(t, u, x);
            else
                Add(u, t, x);
        }
    }

    // Two curves that run along each other between meeting points found at
    // their ends have no other crossings; the ends of the shared stretch are
    // the meeting points.
    bool SharedStretch() {
        const size_t count = fResult.size();
        for (size_t i = 0; i < count; ++i) {
            for (size_t j = i + 1; j < count; ++j) {
                // Points this close could pass the samples below merely because a short stretch
                // between them never gets far from the other curve; that would wrongly end the
                // search for crossings elsewhere.
                if (Distance(fResult[i].Point, fResult[j].Point) <= 10 * kMSIOnCurve) continue;
                bool shared = true;
                for (double f : {0.25, 0.5, 0.75}) {
                    // Samples the first curve at a quarter, half and three quarters of the way
                    // between the two meeting points. With T1 of 0.2 and 0.6 these are 0.3, 0.4
                    // and 0.5. A single sample off the second curve rules the pair out.
                    const double t = fResult[i].T1 + (fResult[j].T1 - fResult[i].T1) * f;
                    double s = 0;
                    if (MSIDistanceToCurve(fB, fA.Eval(t), s) > kMSIOnCurve) {
                        shared = false;
                        break;
                    }
                }
                if (shared) return true;
            }
        }
        return false;
    }

    // The whole box lies within kNearKnown of a meeting point found already.
    bool NearKnown(const TDoubleRect& aBox) const {
        for (const TMSICrossing& c : fResult) {
            // The larger distance to the left or right edge and to the top or bottom edge together
            // reach the farthest corner. If that is close enough, the whole box is.
            const double dx =
                std::max(std::abs(aBox.Left - c.Point.X), std::abs(aBox.Right - c.Point.X));
            const double dy =
                std::max(std::abs(aBox.Top - c.Point.Y), std::abs(aBox.Bottom - c.Point.Y));
            if (dx * dx + dy * dy <= kNearKnown * kNearKnown) return true;
        }
        return false;
    }

    // The curves' crossings as the roots of one polynomial: the second curve
    // put into the implicit equation of the first (a conic for a quadratic,
    // a cubic curve for a cubic). Unlike halving, this does not lose its way
    // where the curves run close together or leave a knot side by side.
    // False when the first curve is too close to a line for its equation.
    bool ImplicitCrossings(const TMSICurve& aImplicit, const TMSICurve& aOther, bool aSwapped) {
        // Both curves go into one common box, because the same shift and scale must apply to both
        // for their crossings to keep their parameters.
        TDoubleRect box = aImplicit.ControlBox();
        const TDoubleRect other = aOther.ControlBox();
        box.Left = std::min(box.Left, other.Left);
        box.Top = std::min(box.Top, other.Top);
        box.Right = std::max(box.Right, other.Right);
        box.Bottom = std::max(box.Bottom, other.Bottom);
        const double size = BoxSize(box);
        if (!(size > 0) || !std::isfinite(size)) return false;
        // Near the origin and about unit size, so that the products stay exact enough.
        const Point origin = aImplicit.Start();
        const auto local = [&](const TMSICurve& c) {
            TMSICurve r = c;
            for (Point& p : r.P)
                p = Scaled(Minus(p, origin), 1 / size);
            return r;
        };
        const TMSICurve a = local(aImplicit);
        const TMSICurve b = local(aOther);
        // Measured after scaling, so the limit is relative to the size of the pair. For a straight
        // curve the implicit equation degenerates and no longer describes it.
        if (Flatness(a) <= 1e-9) return false;
        const std::array<TPoly, 2> xy = PowerBasis(b);
        // cross(Pi - X, Pj - X) along the second curve.
        const auto form = [&](int i, int j) {
            const Point& pi = a.P[size_t(i)];
            const Point& pj = a.P[size_t(j)];
            // Expanding the cross product leaves a constant, a multiple of X and a multiple of Y,
            // so the second curve's polynomials can be put in directly and the form has that
            // curve's degree.
            return PolyAdd({Cross(pi, pj)},
                           PolyAdd(PolyScale(xy[0], pi.Y - pj.Y), PolyScale(xy[1], pj.X - pi.X)));
        };
        TPoly f;
        if (a.Degree == 2) {
            const TPoly u = form(1, 2);
            const TPoly v = form(2, 0);
            const TPoly w = form(0, 1);
            // The conic v^2 - 4uw is zero exactly on the parabola. For control points (0, 0),
            // (0.5, 0), (1, 1) the forms are u = 0.5 - x + 0.5y, v = x - y and w = 0.5y, and the
            // sum shrinks to x^2 - y.
            f = PolyAdd(PolyMul(v, v), PolyScale(PolyMul(u, w), -4));
        } else {
            const auto l = [&](int i, int j, double k) { return PolyScale(form(i, j), k); };
            const TPoly l32 = l(3, 2, 3), l31 = l(3, 1, 3), l30 = l(3, 0, 1);
            const TPoly l21 = l(2, 1, 9), l20 = l(2, 0, 3), l10 = l(1, 0, 3);
            const TPoly m11 = PolyAdd(l30, l21);
            // det [[l32, l31, l30], [l31, l30 + l21, l20], [l30, l20, l10]]
            f = PolyAdd(
                PolyAdd(PolyMul(l32, PolyAdd(PolyMul(m11, l10), PolyScale(PolyMul(l20, l20), -1))),
                        PolyScale(PolyMul(l31, PolyAdd(PolyMul(l31, l10),
                                                       PolyScale(PolyMul(l20, l30), -1))),
                                  -1)),
                PolyMul(l30, PolyAdd(PolyMul(l31, l20), PolyScale(PolyMul(m11, l30), -1))));
        }
        double largest = 0;
        for (double c : f)
            largest = std::max(largest, std::abs(c));
        // The polynomial all but vanishes when the second curve lies on the curve described by the
        // equation; its roots would then be mere rounding noise.
        if (!(largest > 1e-13) || !std::isfinite(largest)) return false;
        std::vector<double> roots;
        // The tolerance scales with the coefficients, so that a touching root, where rounding
        // keeps the polynomial just off zero, is still reported. Such near roots are candidates
        // only and are checked below.
        PolyRoots(f, 0, 1, 1e-10 * largest, roots);
        for (double s : roots) {
            const Point x = aOther.Eval(s);
            double t = 0;
            // The equation describes the whole endless curve, so many roots may lie on its
            // continuation beyond the piece between 0 and 1. This coarse limit drops them and
            // leaves Newton's method to sharpen the rest.
            if (MSIDistanceToCurve(aImplicit, x, t) > 1e-3) continue;
            double rt = t;
            double rs = s;
            // Refines copies, so the root survives a failure. A result that moved by 1e-3 or more
            // has probably reached a different crossing; the unrefined root is then kept if its
            // points are already close enough.
            if (RefineCrossing(aImplicit, aOther, rt, rs) && std::abs(rs - s) < 1e-3) {
                t = rt;
                s = rs;
            } else if (Distance(aImplicit.Eval(t), x) > kMSIOnCurve) {
                continue;
            }
            const Point at = aImplicit.Eval(Clamp01(t));
            if (aSwapped)
                Add(s, t, at);
            else
                Add(t, s, at);
        }
        return true;
    }

    // A pair of pieces still to be examined, with the parameter range each one covers on its whole
    // curve. Pieces carry their own control points and run from 0 to 1 internally, so local
    // parameters must be mapped back through these ranges.
    struct TJob {
        TMSICurve A;
        double A0, A1;
        TMSICurve B;
        double B0, B1;
        int32_t Depth;
    };

    void CurveCurve() {
        std::vector<TJob> stack;
        stack.push_back({fA, 0, 1, fB, 0, 1, 0});
        int32_t visited = 0;
        // Works depth first on an explicit stack. On reaching the limit the search stops without a
        // signal, and the crossings found so far remain in the result.
        while (!stack.empty() && visited < kMaxSearchPairs) {
            const TJob job = stack.back();
            stack.pop_back();
            ++visited;
            const TDoubleRect boxA = job.A.ControlBox();
            const TDoubleRect boxB = job.B.ControlBox();
            if (!BoxesOverlap(boxA, boxB, 1e-9)) continue;
            // Both boxes must be close to known points. If only one is, the other piece is still
            // large and may meet it elsewhere once halved.
            if (NearKnown(boxA) && NearKnown(boxB)) continue;
            const double sizeA = BoxSize(boxA);
            const double sizeB = BoxSize(boxB);
            const bool flatA = Flatness(job.A) <= kFlatPiece;
            const bool flatB = Flatness(job.B) <= kFlatPiece;
            const bool tiny =
                (sizeA <= kTinyPiece && sizeB <= kTinyPiece) || job.Depth >= kMaxDepth;
            if ((flatA && flatB) || tiny) {
                double u = 0.5;
                double v = 0.5;
                // Chords only approximate the pieces, so a crossing up to half a chord beyond an
                // end is still a useful start. Parallel chords or a farther crossing say little,
                // and the middles are used.
                if (!ChordCrossing(job.A.Start(), job.A.End(), job.B.Start(), job.B.End(), u, v) ||
                    u < -0.5 || u > 1.5 || v < -0.5 || v > 1.5) {
                    u = 0.5;
                    v = 0.5;
                }
                // Maps the local parameter to the whole curve: on a piece from 0.25 to 0.5, u =
                // 0.4 gives 0.25 + 0.25 * 0.4 = 0.35.
                double t = job.A0 + (job.A1 - job.A0) * std::clamp(u, 0.0, 1.0);
                double s = job.B0 + (job.B1 - job.B0) * std::clamp(v, 0.0, 1.0);
                // Refines on the whole curves, so the result may lie outside this pair of pieces.
                // Neighbouring pairs can reach the same crossing, and Add drops the repeats.
                if (RefineCrossing(fA, fB, t, s)) {
                    Add(t, s, fA.Eval(Clamp01(t)));
                    continue;
                }
                // Halving ends here whether or not a crossing was found. The starting parameters
                // are worked out again because RefineCrossing has changed them.
                if (tiny) {
                    t = job.A0 + (job.A1 - job.A0) * std::clamp(u, 0.0, 1.0);
                    s = job.B0 + (job.B1 - job.B0) * std::clamp(v, 0.0, 1.0);
                    const Point p = fA.Eval(t);
                    if (Distance(p, fB.Eval(s)) <= kMSIOnCurve) Add(t, s, p);
                    continue;
                }
            }
            // Halve the piece that is not flat yet; both when neither or both are
            // (flat pieces whose crossing did not settle are looked at closer).
            const double midA = (job.A0 + job.A1) / 2;
            const double midB = (job.B0 + job.B1) / 2;
            if (flatA == flatB) {
                const TMSICurve al = job.A.SubCurve(0, 0.5);
                const TMSICurve ar = job.A.SubCurve(0.5, 1);
                const TMSICurve bl = job.B.SubCurve(0, 0.5);
                const TMSICurve br = job.B.SubCurve(0.5, 1);
                stack.push_back({al, job.A0, midA, bl, job.B0, midB, job.Depth + 1});
                stack.push_back({al, job.A0, midA, br, midB, job.B1, job.Depth + 1});
                stack.push_back({ar, midA, job.A1, bl, job.B0, midB, job.Depth + 1});
                stack.push_back({ar, midA, job.A1, br, midB, job.B1, job.Depth + 1});
            } else if (!flatA) {
                stack.push_back(
                    {job.A.SubCurve(0, 0.5), job.A0, midA, job.B, job.B0, job.B1, job.Depth + 1});
                stack.push_back(
                    {job.A.SubCurve(0.5, 1), midA, job.A1, job.B, job.B0, job.B1, job.Depth + 1});
            } else {
                stack.push_back(
                    {job.A, job.A0, job.A1, job.B.SubCurve(0, 0.5), job.B0, midB, job.Depth + 1});
                stack.push_back(
                    {job.A, job.A0, job.A1, job.B.SubCurve(0.5, 1), midB, job.B1, job.Depth + 1});
            }
        }
    }

    // References, not copies: both curves and the result list must outlive the search, and neither
    // curve may be changed while it runs.
    const TMSICurve& fA;
    const TMSICurve& fB;
    std::vector<TMSICrossing>& fResult;
};

}  // namespace

// --- TMSICurve ---------------------------------------------------------------------------

TMSICurve TMSICurve::Line(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    TMSICurve c;
    c.Degree = 1;
    // The unused places repeat the end point, so all four entries hold defined values. Code
    // working with a curve reads only the first Degree + 1 of them.
    c.P = {a, b, b, b};
    return c;
}

TMSICurve TMSICurve::Quadratic(const TCoordinatePoint& a, const TCoordinatePoint& b,
                               const TCoordinatePoint& c) {
    TMSICurve r;
    r.Degree = 2;
    r.P = {a, b, c, c};
    return r;
}

TMSICurve TMSICurve::Cubic(const TCoordinatePoint& a, const TCoordinatePoint& b,
                           const TCoordinatePoint& c, const TCoordinatePoint& d) {
    TMSICurve r;
    r.Degree = 3;
    r.P = {a, b, c, d};
    return r;
}

TCoordinatePoint TMSICurve::Eval(double t) const {
    const double s = 1 - t;
    switch (Degree) {
        case 1:
            return {P[0].X * s + P[1].X * t, P[0].Y * s + P[1].Y * t};
        case 2: {
            const double a = s * s;
            const double b = 2 * s * t;
            const double c = t * t;
            return {P[0].X * a + P[1].X * b + P[2].X * c, P[0].Y * a + P[1].Y * b + P[2].Y * c};
        }
        default: {
            const double a = s * s * s;
            const double b = 3 * s * s * t;
            const double c = 3 * s * t * t;
            const double d = t * t * t;
            return {P[0].X * a + P[1].X * b + P[2].X * c + P[3].X * d,
                    P[0].Y * a + P[1].Y * b + P[2].Y * c + P[3].Y * d};
        }
    }
}

// The derivative by t, not a unit vector: its length matters to Newton's method, and it is zero
// where the neighbouring control points coincide, as at the start when P[0] equals P[1].
TCoordinatePoint TMSICurve::Tangent(double t) const {
    const double s = 1 - t;
    switch (Degree) {
        case 1:
            return Minus(P[1], P[0]);
        case 2:
            return Scaled(Plus(Scaled(Minus(P[1], P[0]), s), Scaled(Minus(P[2], P[1]), t)), 2);
        default:
            return Scaled(
                Plus(Plus(Scaled(Minus(P[1], P[0]), s * s), Scaled(Minus(P[2], P[1]), 2 * s * t)),
                     Scaled(Minus(P[3], P[2]), t * t)),
                3);
    }
}

TMSICurve TMSICurve::SubCurve(double t0, double t1) const {
    // Blossoms: control point i of the piece takes (Degree - i) times t0 and i times t1.
    TMSICurve r;
    r.Degree = Degree;
    const int32_t n = Degree;
    for (int32_t i = 0; i <= n; ++i) {
        std::array<Point, 4> q = P;
        for (int32_t k = 0; k < n; ++k) {
            // Each round of Lerp uses up one of the n parameters. For a quadratic's middle control
            // point the first round takes t0 and the second t1; for i = 0 all rounds take t0,
            // which gives the point at t0 itself.
            const double u = k < n - i ? t0 : t1;
            for (int32_t j = 0; j < n - k; ++j)
                q[size_t(j)] = Lerp(q[size_t(j)], q[size_t(j + 1)], u);
        }
        r.P[size_t(i)] = q[0];
    }
    for (int32_t i = n + 1; i < 4; ++i)
        r.P[size_t(i)] = r.P[size_t(n)];
    // Ends at the curve's own ends stay exact.
    if (t0 == 0) r.P[0] = P[0];
    if (t0 == 1) r.P[0] = End();
    if (t1 == 1) r.P[size_t(n)] = End();
    if (t1 == 0) r.P[size_t(n)] = P[0];
    return r;
}

TMSICurve TMSICurve::Reversed() const {
    TMSICurve r = *this;
    // Reverses only the points the degree uses. The point that was at t is now at 1 - t, so
    // parameters kept from the original curve must be converted.
    std::reverse(r.P.begin(), r.P.begin() + Degree + 1);
    return r;
}

// The box of the control points, not the tightest one around the curve. It always holds the whole
// curve, which is what the rejection tests need, but can be larger.
TDoubleRect TMSICurve::ControlBox() const {
    TDoubleRect r{P[0].X, P[0].Y, P[0].X, P[0].Y};
    for (int32_t i = 1; i <= Degree; ++i) {
        const Point& p = P[size_t(i)];
        r.Left = std::min(r.Left, p.X);
        r.Right = std::max(r.Right, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// The length of the control polygon, an upper bound for the length of the curve.
double TMSICurve::ControlLength() const {
    double length = 0;
    for (int32_t i = 0; i < Degree; ++i)
        length += Distance(P[size_t(i)], P[size_t(i + 1)]);
    return length;
}

// With all control points within aTolerance of the start, the curve itself cannot leave that
// circle either, so a closed loop of real size is not mistaken for a point.
bool TMSICurve::Degenerate(double aTolerance) const {
    for (int32_t i = 1; i <= Degree; ++i)
        if (Distance(P[size_t(i)], P[0]) > aTolerance) return false;
    return true;
}

// --- Meeting points --------------------------------------------------------------------------

void MSICurveCrossings(const TMSICurve& a, const TMSICurve& b, std::vector<TMSICrossing>& aResult) {
    // Earlier contents are discarded. This matters to the search as well, which would take
    // leftover entries for meeting points of this pair.
    aResult.clear();
    TCrossingSearch(a, b, aResult).Run();
}

bool MSICubicSelfCrossing(const TMSICurve& aCurve, TMSICrossing& aResult) {
    if (aCurve.Degree != 3) return false;
    const auto& P = aCurve.P;
    // Power basis a t^3 + b t^2 + c t + d. Where the curve meets itself at t and
    // s, (C(t) - C(s)) / (t - s) = a (t^2 + ts + s^2) + b (t + s) + c = 0.
    const Point a = Plus(Minus(Scaled(P[1], 3), P[0]), Minus(P[3], Scaled(P[2], 3)));
    const Point b = Plus(Minus(Scaled(P[0], 3), Scaled(P[1], 6)), Scaled(P[2], 3));
    const Point c = Scaled(Minus(P[1], P[0]), 3);
    const double ab = Cross(a, b);
    // Covers a cubic that is really a quadratic or a line, where a is zero, and the case of a and
    // b parallel; neither determines the sum t + s.
    if (std::abs(ab) <= 1e-12 * std::max(1.0, VectorLength(a) * VectorLength(b))) return false;
    // The cross product of the equation with a removes the squares and leaves the sum. For (0, 0),
    // (2, 1), (-1, 1), (1, 0): a = (10, 0), b = (-15, -3), c = (6, 3), so sum = 1, squares = 0.9,
    // product = 0.1. The parameters come out near 0.113 and 0.887, both at (0.5, 0.3).
    const double sum = -Cross(a, c) / ab;
    double squares = 0;
    // Either coordinate would do in exact numbers; dividing by the larger part of a avoids a zero
    // or tiny divisor.
    if (std::abs(a.X) >= std::abs(a.Y))
        squares = -(b.X * sum + c.X) / a.X;
    else
        squares = -(b.Y * sum + c.Y) / a.Y;
    // t^2 + ts + s^2 = sum^2 - product
    const double product = sum * sum - squares;
    const double disc = sum * sum - 4 * product;
    // Zero means t and s fall together, a cusp rather than a crossing; below zero no real pair
    // exists.
    if (!std::isfinite(disc) || disc <= 0) return false;
    const double root = std::sqrt(disc);
    const double t = (sum - root) / 2;
    const double s = (sum + root) / 2;
    // Both parameters must lie strictly inside, so a loop that merely closes where its start meets
    // its end is not reported.
    if (!(t > 0 && s < 1) || s - t <= 1e-9) return false;
    const Point pt = aCurve.Eval(t);
    if (Distance(pt, aCurve.Eval(s)) > kMSIOnCurve) return false;
    aResult = {t, s, pt};
    return true;
}

bool MSIStraightCurve(const TMSICurve& aCurve, std::vector<double>& aTurns) {
    aTurns.clear();
    const int32_t n = aCurve.Degree;
    // The line through the start and the control point farthest from it.
    int32_t far = 0;
    double reach = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const double d = Distance(aCurve.P[0], aCurve.P[size_t(i)]);
        if (d > reach) {
            reach = d;
            far = i;
        }
    }
    if (reach <= 1e-12) return true;
    const Point direction = Scaled(Minus(aCurve.P[size_t(far)], aCurve.P[0]), 1 / reach);
    double along[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i <= n; ++i) {
        const Point v = Minus(aCurve.P[size_t(i)], aCurve.P[0]);
        // Every control point must lie within 1e-7 of the line, which keeps the whole curve there.
        // On failure aTurns stays empty.
        if (std::abs(Cross(direction, v)) > 1e-7) return false;
        along[i] = Dot(direction, v);
    }
    // Positions along the line form a Bézier function whose turns are where the curve doubles
    // back. Control points at 0, 10 and 4 along the line turn back at 0.625, beyond the end at 4.
    if (n > 1) aTurns = ScalarTurns(along, n);
    return true;
}

double MSIDistanceToCurve(const TMSICurve& aCurve, const TCoordinatePoint& aPoint, double& aT) {
    if (aCurve.Degree == 1) {
        const Point d = Minus(aCurve.End(), aCurve.Start());
        const double l2 = Dot(d, d);
        // A line of zero length is treated as its start point, which avoids dividing by zero.
        aT = l2 > 0 ? Clamp01(Dot(Minus(aPoint, aCurve.Start()), d) / l2) : 0;
        return Distance(aPoint, aCurve.Eval(aT));
    }
    // The nearest point is an end or a root of (C(t) - P) . C'(t), a
    // polynomial of degree 3 (quadratic) or 5 (cubic); around its own
    // position, so that the products stay exact enough.
    TMSICurve local = aCurve;
    for (Point& p : local.P)
        p = Minus(p, aPoint);
    const std::array<TPoly, 2> xy = PowerBasis(local);
    const TPoly g =
        PolyAdd(PolyMul(xy[0], PolyDerivative(xy[0])), PolyMul(xy[1], PolyDerivative(xy[1])));
    // The ends are listed first and only a strictly smaller distance replaces the best, so of
    // equally near points an end wins, and the start wins over the end.
    std::vector<double> candidates{0, 1};
    PolyRoots(g, 0, 1, 0, candidates);
    double best = std::numeric_limits<double>::max();
    for (double t : candidates) {
        const double d = Distance(aPoint, aCurve.Eval(t));
        if (d < best) {
            best = d;
            aT = t;
        }
    }
    return best;
}

// --- Winding ---------------------------------------------------------------------------------

void TMSIWindingIndex::Build(const std::vector<TMSICurve>& aCurves) {
    // Keeps its own copy, so later changes to aCurves have no effect until the next Build.
    // Positions in this list are the curve numbers used by the pieces, by fBoxes and by the
    // exclusions given to Winding.
    fCurves = aCurves;
    fBoxes.clear();
    fBoxes.reserve(fCurves.size());
    for (const TMSICurve& c : fCurves)
        fBoxes.push_back(c.ControlBox());
    BuildAxis(fHorizontal, false);
    BuildAxis(fVertical, true);
}

// Cuts each curve where the level coordinate turns. V is that coordinate, y for the horizontal
// index and x for the vertical one; U is the other, along which the ray runs.
void TMSIWindingIndex::BuildAxis(TAxisIndex& aIndex, bool aVertical) {
    aIndex = TAxisIndex();
    for (size_t k = 0; k < fCurves.size(); ++k) {
        const TMSICurve& curve = fCurves[k];
        const int32_t n = curve.Degree;
        double v[4];
        for (int32_t i = 0; i <= n; ++i)
            v[i] = aVertical ? curve.P[size_t(i)].X : curve.P[size_t(i)].Y;
        std::vector<double> stops{0};
        for (double t : ScalarTurns(v, n))
            stops.push_back(t);
        stops.push_back(1);
        double previous = v[0];
        for (size_t s = 0; s + 1 < stops.size(); ++s) {
            const double t0 = stops[s];
            const double t1 = stops[s + 1];
            // Neighbouring pieces share the value at their common end exactly.
            const double next = s + 2 == stops.size() ? v[n] : ScalarEval(v, n, t1);
            // A piece that stays on one level runs along the ray and is never crossed by it.
            // Leaving it out loses nothing, since its neighbours carry the same value at the
            // common end.
            if (next != previous) {
                TPiece piece;
                piece.Curve = int32_t(k);
                piece.T0 = t0;
                piece.T1 = t1;
                piece.V0 = previous;
                piece.V1 = next;
                const TDoubleRect box = curve.SubCurve(t0, t1).ControlBox();
                piece.LowU = aVertical ? box.Top : box.Left;
                piece.HighU = aVertical ? box.Bottom : box.Right;
                aIndex.Pieces.push_back(piece);
            }
            previous = next;
        }
    }
    if (aIndex.Pieces.empty()) return;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const TPiece& p : aIndex.Pieces) {
        low = std::min({low, p.V0, p.V1});
        high = std::max({high, p.V0, p.V1});
    }
    // About two pieces per band, and at least one band. Ten pieces over levels 0 to 100 give five
    // bands of height 20, and a piece from 30 to 70 is filed in bands 1 to 3.
    const size_t bands = std::clamp<size_t>(aIndex.Pieces.size() / 2, 1, size_t(kMaxBands));
    aIndex.Low = low;
    aIndex.BandSize = high > low ? (high - low) / double(bands) : 1;
    aIndex.Bands.assign(bands, {});
    const auto band = [&](double value) {
        const double b = std::floor((value - low) / aIndex.BandSize);
        // The highest level divides to exactly the number of bands, one past the last, and is put
        // into the last band instead.
        return size_t(std::clamp(b, 0.0, double(bands - 1)));
    };
    for (size_t i = 0; i < aIndex.Pieces.size(); ++i) {
        const TPiece& p = aIndex.Pieces[i];
        const size_t from = band(std::min(p.V0, p.V1));
        const size_t to = band(std::max(p.V0, p.V1));
        for (size_t b = from; b <= to; ++b)
            aIndex.Bands[b].push_back(int32_t(i));
    }
}

template <typename F>
void TMSIWindingIndex::PiecesAt(const TAxisIndex& aIndex, double aV, F&& aVisit) const {
    if (aIndex.Bands.empty() || !std::isfinite(aV)) return;
    const double b = std::floor((aV - aIndex.Low) / aIndex.BandSize);
    if (b < 0 || b >= double(aIndex.Bands.size())) return;
    // A piece is filed in every band its levels touch, so reading the one band of aV is enough and
    // visits no piece twice.
    for (int32_t i : aIndex.Bands[size_t(b)]) {
        const TPiece& p = aIndex.Pieces[size_t(i)];
        const double lo = std::min(p.V0, p.V1);
        const double hi = std::max(p.V0, p.V1);
        // Half-open, so a knot shared by two pieces is crossed once.
        if (aV >= lo && aV < hi) aVisit(p);
    }
}

namespace {

// Where along the other axis a monotone piece passes the level aV.
double CrossingOnPiece(const TMSICurve& aCurve, double aT0, double aT1, double aV0, double aV1,
                       double aV, bool aVertical) {
    // The start of a piece needs no root search, and a curve's own start is returned exactly as
    // its control point.
    if (aV == aV0) {
        const Point p = aT0 == 0 ? aCurve.Start() : aCurve.Eval(aT0);
        return aVertical ? p.Y : p.X;
    }
    double c[4];
    const int32_t n = aCurve.Degree;
    for (int32_t i = 0; i <= n; ++i)
        c[i] = (aVertical ? aCurve.P[size_t(i)].X : aCurve.P[size_t(i)].Y) - aV;
    const auto f = [&](double t) { return ScalarEval(c, n, t); };
    const auto df = [&](double t) { return ScalarDerivative(c, n, t); };
    // The end values come from the stored levels rather than a new evaluation. PiecesAt compared
    // aV with these same levels, so the bracket surely holds a sign change or a zero end.
    const double t = BracketedRoot(f, df, aT0, aT1, aV0 - aV, aV1 - aV);
    const Point p = aCurve.Eval(t);
    return aVertical ? p.Y : p.X;
}

}  // namespace

// Sums the directions of the pieces a ray from the point crosses, towards +x or, when aVertical,
// towards +y. For the square (0, 0), (10, 0), (10, 10), (0, 10) and the point (5, 5), the first
// ray meets the side of growing y and the second the side running to -x; both give -1.
int32_t TMSIWindingIndex::Winding(const TCoordinatePoint& aPoint, bool aVertical,
                                  const std::vector<TMSICurveParameter>& aExcluded) const {
    const TAxisIndex& index = aVertical ? fVertical : fHorizontal;
    const double v = aVertical ? aPoint.X : aPoint.Y;
    const double u = aVertical ? aPoint.Y : aPoint.X;
    std::vector<bool> used(aExcluded.size(), false);
    int32_t winding = 0;
    PiecesAt(index, v, [&](const TPiece& p) {
        for (size_t e = 0; e < aExcluded.size(); ++e) {
            const TMSICurveParameter& x = aExcluded[e];
            if (used[e] || x.Curve != p.Curve) continue;
            // Each exclusion removes at most one crossing, that of the piece holding its
            // parameter. The range leaves out T0 except at 0, so a parameter exactly at a turn
            // belongs to the earlier piece alone.
            if ((x.T > p.T0 || p.T0 == 0) && x.T <= p.T1) {
                used[e] = true;
                return;
            }
        }
        // Boxes settle most cases: a piece wholly behind the point is skipped and one wholly ahead
        // is counted. The exact crossing is computed only when the box spans the point, and a
        // crossing at the point itself is not counted.
        if (p.HighU <= u) return;
        if (p.LowU <= u &&
            CrossingOnPiece(fCurves[size_t(p.Curve)], p.T0, p.T1, p.V0, p.V1, v, aVertical) <= u)
            return;
        const bool rising = p.V1 > p.V0;
        // Towards +x a falling piece turns clockwise; towards +y a piece running to +x does.
        winding += aVertical ? (rising ? 1 : -1) : (rising ? -1 : 1);
    });
    return winding;
}

void TMSIWindingIndex::RowCrossings(double aY,
                                    std::vector<std::pair<double, int32_t>>& aCrossings) const {
    aCrossings.clear();
    PiecesAt(fHorizontal, aY, [&](const TPiece& p) {
        const double x =
            CrossingOnPiece(fCurves[size_t(p.Curve)], p.T0, p.T1, p.V0, p.V1, aY, false);
        // Uses the same signs as the horizontal case of Winding, so adding these values from the
        // far right back to some x gives the winding there. Crossings at equal x are ordered with
        // -1 before 1.
        aCrossings.emplace_back(x, p.V1 > p.V0 ? -1 : 1);
    });
    std::sort(aCrossings.begin(), aCrossings.end());
}

double TMSIWindingIndex::DistanceToOutline(const TCoordinatePoint& aPoint, double aReach) const {
    // Never returns more than aReach, which therefore means that nothing nearer was found. Each
    // nearer curve also tightens the box test for those that follow.
    double best = aReach;
    for (size_t k = 0; k < fCurves.size(); ++k) {
        const TDoubleRect& box = fBoxes[k];
        if (aPoint.X < box.Left - best || aPoint.X > box.Right + best ||
            aPoint.Y < box.Top - best || aPoint.Y > box.Bottom + best)
            continue;
        double t = 0;
        best = std::min(best, MSIDistanceToCurve(fCurves[k], aPoint, t));
    }
    return best;
}

}  // namespace qm
