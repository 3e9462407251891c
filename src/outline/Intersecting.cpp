/*
 * Finds where segments, quadratic and cubic Béziers and circles meet, and supplies the boxes,
 * distances, nearest points, extremes and equation solvers that go with it. Crossings of curves
 * take one template path: a public method picks the ops struct of its curve kind, the template
 * turns away non-finite input and coinciding straight curves, and a recursive search halves pieces
 * while their control boxes meet. Once the pieces are flat, their chords are crossed as plain
 * segments. Matches gather in a collector that the caller passes in; it is consolidated first and
 * then filtered by the excluded points. Circles and nearest points on cubics are sampled instead,
 * and nearest points on quadratics come from a cubic equation. Rectangles hold the smaller Y in
 * Top and the larger in Bottom.
 */
#include "outline/Intersecting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

#include "fontdata/types/Numbers.h"
#include "outline/CoordinateList.h"
#include "outline/IntersectingBeziers.h"
#include "outline/TrueTypePoint.h"
#include "outline/VectorMath.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

// Tolerances of the toolbox; each is named where the rule it belongs to is applied.
constexpr double kSameEx = 0.001;
// Largest distance from a segment at which a point still counts as lying on it.
constexpr double kOnSegment = 1e-7;
// Widest parameter span a piece may have and still be flat. Halving from 1 first gets below it at
// 1/128 (0.0078), so a whole curve is halved at least seven times, however straight it is, unless
// its boxes stop meeting earlier.
constexpr double kFlatSpan = 0.01;
// Largest distance of a quadratic's control point from its chord for the piece to be flat.
constexpr double kFlatDistance = 1e-4;
// A cubic piece whose control polygon is shorter than this is flat whatever its shape.
constexpr double kFlatCubicPolygon = 0.01;
// Span from which the second differences of a cubic may decide; halving from 1 reaches it at 2^-14
// (0.000061).
constexpr double kFlatCubicSpan = 1e-4;
constexpr double kFlatCubicSecondDifferences = 0.05;
// Squared length, so it stands for a segment 0.1 long.
constexpr double kShortSegmentSquared = 0.01;
// Added on all sides of a curve's box, so that rounding in the halved control points cannot part
// boxes that just touch.
constexpr double kCurveBoxMargin = 1e-5;
constexpr double kCubicLineBoxMargin = 0.001;
// Slack for a computed crossing against the boxes of its segments. The box of a horizontal segment
// has no height, so without slack a rounding error in Y would reject a true crossing.
constexpr double kCrossingBoxMargin = 0.0001;
// A segment whose X extent is smaller than this is measured along Y when two collinear segments
// are compared.
constexpr double kMeasureAlongY = 0.001;
constexpr double kZeroDenominator = 1e-12;
// A quadratic whose control point is this close to its chord also offers the chord as a place for
// the nearest point.
constexpr double kStraightControl = 0.5;
// Starting distance of the quadratic nearest-point search; a candidate has to be nearer than this,
// whatever the margin.
constexpr double kNoDistance = 9999;
constexpr double kDefaultMargin = 3;
// Number of intervals per round, which makes 41 samples.
constexpr int kCubicNearestSteps = 40;
// Refinement stops once the samples are no further apart than this in the parameter.
constexpr double kCubicNearestStep = 1e-4;
// A leading coefficient up to this size is dropped and the equation is solved as a quadratic.
constexpr double kCubicTerm = 1e-4;
// Every crossing search halves its pieces; spans below 2^-60 say nothing more
// about a curve, so a piece that deep counts as flat. Only non-finite or
// absurd coordinates ever get there.
constexpr int kMaxSearchDepth = 60;

// A sample is a candidate for a circle crossing while its distance from the centre differs from
// the radius by less than this.
constexpr double kCircleDeviation = 3;
// Candidates closer together than this are taken for the same crossing.
constexpr double kCircleMerge = 5;
// Halving goes on while half the span is at least this. The last split has a half span of 2^-13
// (0.000122), so a whole curve ends in 8192 pieces.
constexpr double kCircleHalfSpan = 1e-4;

inline TLineDouble MakeLine(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return TLineDouble{a, b};
}

// The crossing searches refuse non-finite input up front. Comparisons with NaN are false, so the
// box tests would not prune and the flatness tests would not succeed, and up to four branches per
// level would run down to kMaxSearchDepth.
inline bool IsFinite(const TCoordinatePoint& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

inline bool IsFinite(const TBezierQuadratic& b) {
    return IsFinite(b.PointA) && IsFinite(b.PointB) && IsFinite(b.PointC);
}

inline bool IsFinite(const TBezierCubic& b) {
    return IsFinite(b.PointA) && IsFinite(b.PointB) && IsFinite(b.PointC) && IsFinite(b.PointD);
}

inline bool IsFinite(const TLineDouble& l) {
    return IsFinite(l[0]) && IsFinite(l[1]);
}

// A null list excludes nothing.
inline bool Excluded(const TCoordinateList* aExcludes, const TCoordinatePoint& aPoint) {
    return aExcludes != nullptr && aExcludes->HasEqual(aPoint);
}

// Measures to the segment and not to its endless line: a point beyond an end is judged by its
// distance to that end.
inline bool OnSegment(const TCoordinatePoint& aPoint, const TLineDouble& aLine) {
    return LessOrEqualE7(TIntersecting::DistancePointToLineEx(aPoint, aLine), kOnSegment);
}

// Equal within 1e-12, scaled by the smaller magnitude when that is above 1.
bool FuzzyEqual(double a, double b) {
    // For 1000 and 1001 the tolerance is 1e-9; for 0.5 and 3 the floor of 1e-12 applies.
    const double epsilon = std::max(std::min(std::abs(a), std::abs(b)) * 1e-12, 1e-12);
    return std::abs(a - b) <= epsilon;
}

// Unit direction of an angle in degrees measured from +y towards +x.
TCoordinatePoint Direction(double aDegrees) {
    // Sine goes to X and cosine to Y: 0 degrees gives (0, 1) and 90 degrees gives (1, 0).
    // GetDiagonalGuidelineSegment measures its angle from +x instead, so the two must not be
    // mixed.
    const double radians = aDegrees * std::numbers::pi / 180;
    return {std::sin(radians), std::cos(radians)};
}

// A Bézier stays inside the hull of its control points, so this box contains the curve but may be
// larger. For (0,0), (5,10), (10,0) it reaches Y 10, while the curve turns at Y 5.
TDoubleRect ControlBox(const TBezierQuadratic& b) {
    return TIntersecting::MergeBoundingBoxAndPoint(
        TIntersecting::MakeBoundingBox(b.PointA, b.PointB), b.PointC);
}

TDoubleRect ControlBox(const TBezierCubic& b) {
    return TIntersecting::MergeBoundingBoxAndPoint(
        TIntersecting::MergeBoundingBoxAndPoint(TIntersecting::MakeBoundingBox(b.PointA, b.PointB),
                                                b.PointC),
        b.PointD);
}

// False when both ends of the segment lie strictly beyond one side of aBox.
bool SegmentMayMeetBox(const TDoubleRect& aBox, const TLineDouble& aLine) {
    const TCoordinatePoint& p = aLine[0];
    const TCoordinatePoint& q = aLine[1];
    if (p.X < aBox.Left && q.X < aBox.Left) return false;
    if (p.X > aBox.Right && q.X > aBox.Right) return false;
    // Bottom is the larger Y, so beyond Bottom means a greater Y.
    if (p.Y > aBox.Bottom && q.Y > aBox.Bottom) return false;
    if (p.Y < aBox.Top && q.Y < aBox.Top) return false;
    // True is no proof of contact, as a slanted segment may pass a corner outside. The searches
    // can live with that: a wrong true costs another halving, whereas a wrong false would lose a
    // crossing.
    return true;
}

// What the crossing searches need of a curve kind.
struct QuadraticOps {
    using Curve = TBezierQuadratic;
    static const TCoordinatePoint& Start(const Curve& c) { return c.PointA; }
    static const TCoordinatePoint& End(const Curve& c) { return c.PointC; }
    static bool Flat(const Curve& c, double aSpan) { return TIntersecting::Flat(c, aSpan); }
    static void Split(const Curve& c, Curve& l, Curve& r) {
        TIntersecting::SubDivideBezier(c, l, r);
    }
    static bool BoxMeetsLine(const Curve& c, const TLineDouble& aLine) {
        return TIntersecting::OverlappingBoundingBoxAndLine(c, aLine);
    }
    // Looks at the direction only; the control point may lie on the line beyond either end.
    static bool Straight(const Curve& c) {
        return TIntersecting::PointsCollinear(c.PointA, c.PointB, c.PointC);
    }
};

// Offers the same names as QuadraticOps, so that the search templates work with either kind. Start
// and End hide that the last point is C in one and D in the other.
struct CubicOps {
    using Curve = TBezierCubic;
    static const TCoordinatePoint& Start(const Curve& c) { return c.PointA; }
    static const TCoordinatePoint& End(const Curve& c) { return c.PointD; }
    static bool Flat(const Curve& c, double aSpan) { return TIntersecting::FlatCubic(c, aSpan); }
    static void Split(const Curve& c, Curve& l, Curve& r) {
        TIntersecting::SubDivideBezierCubic(c, l, r);
    }
    static bool BoxMeetsLine(const Curve& c, const TLineDouble& aLine) {
        return TIntersecting::OverlappingBoundingBoxBezierCubicAndLine(c, aLine);
    }
    static bool Straight(const Curve& c) {
        return TIntersecting::PointsCollinear(c.PointA, c.PointB, c.PointC) &&
               TIntersecting::PointsCollinear(c.PointB, c.PointC, c.PointD);
    }
};

// The recursive search of a curve against a segment. A flat piece reports the
// curve's own ends when they lie on the segment and the crossing of its chord;
// otherwise the piece is halved, and the segment too while it is long enough
// for the halves to prune each other by their boxes.
template <typename Ops>
class LineCurveSearch {
public:
    LineCurveSearch(const TCoordinateList* aExcludes, TIntersectingLineBezier& aCollector)
        : fExcludes(aExcludes), fCollector(aCollector) {}

    // TStart and TEnd are the piece's range on the whole curve, while aSegment may be just a part
    // of the original line. The range has to be split together with the piece, or the reported
    // parameters no longer belong to the curve.
    void Run(const typename Ops::Curve& aPiece, const TLineDouble& aSegment, double TStart,
             double TEnd, int aDepth) {
        // Prunes the recursion. Without it every pair of halves would be followed down to flat
        // pieces.
        if (!Ops::BoxMeetsLine(aPiece, aSegment)) return;
        const double mid = (TStart + TEnd) / 2;
        const double span = TEnd - TStart;
        if (aDepth >= kMaxSearchDepth || Ops::Flat(aPiece, span)) {
            const TCoordinatePoint& start = Ops::Start(aPiece);
            const TCoordinatePoint& end = Ops::End(aPiece);
            // The curve's own ends are reported with exactly 0 or 1. The chord crossing below
            // would give the middle of the piece instead, such as 1/256 for a first piece that
            // ends at 1/128.
            if (SameValueE7(TStart, 0) && OnSegment(start, aSegment)) fCollector.AddMatch(0, start);
            if (SameValueE7(TEnd, 1) && OnSegment(end, aSegment)) fCollector.AddMatch(1, end);
            TCoordinatePoint cross;
            // The crossing is exact on the chord, but its parameter is the middle of the piece and
            // so may be off by half a span. An end found above can be reported here again, and the
            // collector is consolidated later.
            if (TIntersecting::IntersectingLines(MakeLine(start, end), aSegment, fExcludes, cross))
                fCollector.AddMatch(mid, cross);
            return;
        }
        typename Ops::Curve left, right;
        Ops::Split(aPiece, left, right);
        const double dx = aSegment[1].X - aSegment[0].X;
        const double dy = aSegment[1].Y - aSegment[0].Y;
        // Halves of a segment shorter than 0.1 would have nearly the same box, so from here on the
        // curve alone is halved.
        if (dx * dx + dy * dy < kShortSegmentSquared) {
            Run(left, aSegment, TStart, mid, aDepth + 1);
            Run(right, aSegment, mid, TEnd, aDepth + 1);
            return;
        }
        // Both halves use this same point, so no gap opens between them in which a crossing could
        // be lost.
        const TCoordinatePoint segmentMid = MidPoint(aSegment[0], aSegment[1]);
        const TLineDouble first = MakeLine(aSegment[0], segmentMid);
        const TLineDouble second = MakeLine(segmentMid, aSegment[1]);
        // All four pairs have to be tried, since the line may run along the curve or against it.
        // Their order sets the order in which the matches reach the collector.
        Run(left, first, TStart, mid, aDepth + 1);
        Run(right, second, mid, TEnd, aDepth + 1);
        Run(right, first, mid, TEnd, aDepth + 1);
        Run(left, second, TStart, mid, aDepth + 1);
    }

private:
    const TCoordinateList* fExcludes;
    TIntersectingLineBezier& fCollector;
};

// Handles the simple cases of a curve against a segment and then starts the recursive search over
// the full range 0 to 1. The collector is added to and not cleared here.
template <typename Ops>
void IntersectCurveWithLine(const typename Ops::Curve& aCurve, const TLineDouble& aLine,
                            const TCoordinateList* aExcludes, TIntersectingLineBezier& aCollector) {
    if (!IsFinite(aCurve) || !IsFinite(aLine)) return;
    const TCoordinatePoint& start = Ops::Start(aCurve);
    const TCoordinatePoint& end = Ops::End(aCurve);
    const bool onlyHeadOrTail = Ops::Straight(aCurve);
    if (onlyHeadOrTail) {
        // A straight curve with the same ends as the line, in either direction, coincides with it
        // and has no single crossing, so nothing is reported.
        if ((start.IsEqual(aLine[0]) && end.IsEqual(aLine[1])) ||
            (start.IsEqual(aLine[1]) && end.IsEqual(aLine[0])))
            return;
        // For a straight curve, ends that lie on the line settle the matter. The excludes are
        // applied before FoundIt is asked, so that an excluded end does not keep the search from
        // looking for another crossing.
        if (OnSegment(start, aLine)) aCollector.AddMatch(0, start);
        if (OnSegment(end, aLine)) aCollector.AddMatch(1, end);
        aCollector.Exclude(aExcludes);
        if (aCollector.FoundIt()) return;
    }
    LineCurveSearch<Ops>(aExcludes, aCollector).Run(aCurve, aLine, 0, 1, 0);
    // The search applies the excludes to chord crossings only, while matches at the curve's ends
    // go in unchecked. That is why the excludes are applied once more after consolidating.
    aCollector.Consolidate(onlyHeadOrTail);
    aCollector.Exclude(aExcludes);
}

// Both boxes are widened, so curves up to twice kCurveBoxMargin apart along an axis still pass.
template <typename A, typename B>
bool ControlBoxesOverlap(const A& a, const B& b) {
    return TIntersecting::OverlappingBoundingBoxesReal(
        TIntersecting::BoundingBoxAddMargin(ControlBox(a), kCurveBoxMargin),
        TIntersecting::BoundingBoxAddMargin(ControlBox(b), kCurveBoxMargin));
}

// The recursive search of two curves against each other.
template <typename Ops1, typename Ops2>
class CurveCurveSearch {
public:
    CurveCurveSearch(const TCoordinateList* aExcludes, TIntersectingBeziers& aCollector)
        : fExcludes(aExcludes), fCollector(aCollector) {}

    // Each curve carries its own parameter range, because the two may be halved a different number
    // of times: a piece that is flat stays whole while the other is split further. The depth
    // counts the calls and not the splits of one curve.
    void Run(const typename Ops1::Curve& p1, const typename Ops2::Curve& p2, double T1Start,
             double T1End, double T2Start, double T2End, int aDepth) {
        if (!ControlBoxesOverlap(p1, p2)) return;
        const double mid1 = (T1Start + T1End) / 2;
        const double mid2 = (T2Start + T2End) / 2;
        // At the depth limit both pieces are treated as flat, which ends the recursion for any
        // input.
        const bool deep = aDepth >= kMaxSearchDepth;
        const bool flat1 = deep || Ops1::Flat(p1, T1End - T1Start);
        const bool flat2 = deep || Ops2::Flat(p2, T2End - T2Start);
        // Just the curved piece is halved, and each half meets the whole flat piece again.
        if (!flat1 && flat2) {
            typename Ops1::Curve l1, r1;
            Ops1::Split(p1, l1, r1);
            Run(l1, p2, T1Start, mid1, T2Start, T2End, aDepth + 1);
            Run(r1, p2, mid1, T1End, T2Start, T2End, aDepth + 1);
        } else if (!flat1 && !flat2) {
            typename Ops1::Curve l1, r1;
            typename Ops2::Curve l2, r2;
            Ops1::Split(p1, l1, r1);
            Ops2::Split(p2, l2, r2);
            // Each half of one meets each half of the other. The box test at the start of Run
            // drops the pairs that are apart, which keeps the number of live pairs small for
            // curves that merely cross.
            Run(l1, l2, T1Start, mid1, T2Start, mid2, aDepth + 1);
            Run(r1, l2, mid1, T1End, T2Start, mid2, aDepth + 1);
            Run(l1, r2, T1Start, mid1, mid2, T2End, aDepth + 1);
            Run(r1, r2, mid1, T1End, mid2, T2End, aDepth + 1);
        } else if (flat1 && !flat2) {
            typename Ops2::Curve l2, r2;
            Ops2::Split(p2, l2, r2);
            Run(p1, l2, T1Start, T1End, T2Start, mid2, aDepth + 1);
            Run(p1, r2, T1Start, T1End, mid2, T2End, aDepth + 1);
        } else {
            BothFlat(p1, p2, T1Start, T1End, T2Start, T2End);
        }
    }

private:
    // Looks first for matches at the ends of the whole curves, which get the exact parameter 0 or
    // 1, and then crosses the two chords with the middles of the ranges as parameters. One meeting
    // point can therefore be added several times before it is consolidated.
    void BothFlat(const typename Ops1::Curve& p1, const typename Ops2::Curve& p2, double T1Start,
                  double T1End, double T2Start, double T2End) {
        const double mid1 = (T1Start + T1End) / 2;
        const double mid2 = (T2Start + T2End) / 2;
        const TCoordinatePoint& s1 = Ops1::Start(p1);
        const TCoordinatePoint& e1 = Ops1::End(p1);
        const TCoordinatePoint& s2 = Ops2::Start(p2);
        const TCoordinatePoint& e2 = Ops2::End(p2);
        const TLineDouble chord1 = MakeLine(s1, e1);
        const TLineDouble chord2 = MakeLine(s2, e2);
        // These tell whether a piece holds an end of its whole curve; the ends of inner pieces are
        // mere cut points and deserve no exact parameter.
        const bool head1 = SameValueE7(T1Start, 0);
        const bool tail1 = SameValueE7(T1End, 1);
        const bool head2 = SameValueE7(T2Start, 0);
        const bool tail2 = SameValueE7(T2End, 1);
        const bool touches2 = head2 || tail2;
        // An end of piece 1 that is an end of curve 1.
        const auto endOfCurve1 = [&](const TCoordinatePoint& aPoint, double aT) {
            // Two curve ends that coincide give a pair of exact parameters, for example (1, 0)
            // where curve 2 starts at the end of curve 1.
            if (head2 && aPoint.IsEqual(s2)) fCollector.AddMatch(aT, 0, aPoint);
            if (tail2 && aPoint.IsEqual(e2)) fCollector.AddMatch(aT, 1, aPoint);
            // The end of curve 1 touches the inside of curve 2, so its own parameter is exact and
            // the other is the middle of the piece.
            if (!touches2 && OnSegment(aPoint, chord2)) fCollector.AddMatch(aT, mid2, aPoint);
        };
        if (head1) endOfCurve1(s1, 0);
        if (tail1) endOfCurve1(e1, 1);
        // The reverse case, ends of curve 2 on an inner piece of curve 1. When both pieces hold an
        // end of their curve, just coinciding ends are matched above, and any other touch is left
        // to the chord crossing.
        if (!head1 && !tail1) {
            if (head2 && OnSegment(s2, chord1)) fCollector.AddMatch(mid1, 0, s2);
            if (tail2 && OnSegment(e2, chord1)) fCollector.AddMatch(mid1, 1, e2);
        }
        TCoordinatePoint cross;
        if (TIntersecting::IntersectingLines(chord1, chord2, fExcludes, cross))
            fCollector.AddMatch(mid1, mid2, cross);
    }

    const TCoordinateList* fExcludes;
    TIntersectingBeziers& fCollector;
};

// Declared without a body: the two specializations below are the kinds that can be compared.
template <typename Curve>
bool SameControlPoints(const Curve& a, const Curve& b);

template <>
bool SameControlPoints(const TBezierQuadratic& a, const TBezierQuadratic& b) {
    return TIntersecting::SamePointEx(a.PointA, b.PointA) &&
           TIntersecting::SamePointEx(a.PointB, b.PointB) &&
           TIntersecting::SamePointEx(a.PointC, b.PointC);
}

template <>
bool SameControlPoints(const TBezierCubic& a, const TBezierCubic& b) {
    return TIntersecting::SamePointEx(a.PointA, b.PointA) &&
           TIntersecting::SamePointEx(a.PointB, b.PointB) &&
           TIntersecting::SamePointEx(a.PointC, b.PointC) &&
           TIntersecting::SamePointEx(a.PointD, b.PointD);
}

// Takes the curve by value, so reversing it leaves the caller's curve as it was.
template <typename Curve>
Curve Swapped(Curve c) {
    c.Swap();
    return c;
}

// Two tiny curves that finish in the same point, each with a control polygon shorter than 0.1.
// IntersectCurves then reports that shared end without searching.
bool ShortQuadraticsMeetAtEnd(const TBezierQuadratic& a, const TBezierQuadratic& b) {
    return TIntersecting::SamePointEx(a.PointC, b.PointC) && a.Length() < 0.1 && b.Length() < 0.1;
}

// Lets the template below compile for two cubics, for which this shortcut does not exist.
bool ShortQuadraticsMeetAtEnd(const TBezierCubic&, const TBezierCubic&) {
    return false;
}

// Settles coinciding curves before searching. Their boxes overlap at every level, so a search
// would report matches along the whole length instead of a point.
template <typename Ops1, typename Ops2>
void IntersectCurves(const typename Ops1::Curve& c1, const typename Ops2::Curve& c2,
                     const TCoordinateList* aExcludes, TIntersectingBeziers& aCollector) {
    if (!IsFinite(c1) || !IsFinite(c2)) return;
    bool onlyHeadOrTail = false;
    if (Ops1::Straight(c1) && Ops2::Straight(c2)) {
        const TCoordinatePoint& s1 = Ops1::Start(c1);
        const TCoordinatePoint& e1 = Ops1::End(c1);
        const TCoordinatePoint& s2 = Ops2::Start(c2);
        const TCoordinatePoint& e2 = Ops2::End(c2);
        // Two straight curves between the same ends, in either direction, lie on each other and
        // count as having no crossing.
        if ((s1.IsEqual(s2) && e1.IsEqual(e2)) || (s1.IsEqual(e2) && e1.IsEqual(s2))) return;
        onlyHeadOrTail = true;
    }
    bool searched = false;
    // Control points can be compared between curves of one kind only; for a quadratic and a cubic
    // this block is left out of the compiled code.
    if constexpr (std::is_same_v<typename Ops1::Curve, typename Ops2::Curve>) {
        // A curve that runs back over the other gives no match at all, whereas one that runs the
        // same way gives a single match at the common end, with parameter 1 on both.
        if (SameControlPoints(c1, Swapped(c2))) return;
        if (SameControlPoints(c1, c2) || ShortQuadraticsMeetAtEnd(c1, c2)) {
            aCollector.AddMatch(1, 1, Ops1::End(c1));
            searched = true;
        }
    }
    if (!searched) CurveCurveSearch<Ops1, Ops2>(aExcludes, aCollector).Run(c1, c2, 0, 1, 0, 1, 0);
    // The shortcut match passes through here too, so an excluded end point is dropped in that case
    // as well.
    aCollector.Consolidate(onlyHeadOrTail);
    aCollector.Exclude(aExcludes);
}

// The exhaustive bisection of a curve against a circle.
template <typename Ops>
class CircleSearch {
public:
    CircleSearch(const TCoordinatePoint& aCentre, double aRadius)
        : fCentre(aCentre), fRadius(aRadius) {}

    // Compares both ends of the piece with the circle, offers the better one as a candidate and
    // then halves the piece. With radius 50, an end 52 from the centre deviates by 2 and
    // qualifies, one at 54 does not. There is no pruning, so the cost is the same for every curve.
    void Run(const typename Ops::Curve& aPiece, double TStart, double TEnd) {
        const TCoordinatePoint& start = Ops::Start(aPiece);
        const TCoordinatePoint& end = Ops::End(aPiece);
        const double e0 = std::abs(Distance(fCentre, start) - fRadius);
        const double e1 = std::abs(Distance(fCentre, end) - fRadius);
        // With equal deviations neither end is offered at this level; the halves bring each end up
        // again against other points.
        if (e0 < e1 && e0 < kCircleDeviation)
            Candidate(TStart, e0, start);
        else if (e1 < e0 && e1 < kCircleDeviation)
            Candidate(TEnd, e1, end);
        const double half = (TEnd - TStart) / 2;
        if (half >= kCircleHalfSpan) {
            typename Ops::Curve left, right;
            Ops::Split(aPiece, left, right);
            // TEnd - half and TStart + half are the same middle, so the halves leave no gap in the
            // parameter.
            Run(left, TStart, TEnd - half);
            Run(right, TStart + half, TEnd);
        }
    }

    // Filled by Candidate and read by the caller once Run has returned.
    TIntersectingData fData;

private:
    // Keeps one entry per crossing: a candidate less than kCircleMerge from an entry replaces it
    // if it deviates less and is dropped otherwise. This is how the first coarse samples are
    // improved by the finer ones that follow.
    void Candidate(double aT, double aDeviation, const TCoordinatePoint& aPoint) {
        bool merged = false;
        for (int32_t i = 0; i < fData.NumberOfMatches; ++i) {
            TIntersectingMatch& entry = fData.Match[size_t(i)];
            if (Distance(aPoint, entry.Point) >= kCircleMerge) continue;
            merged = true;
            if (entry.Deviation > aDeviation) entry = {aT, aDeviation, aPoint};
        }
        // A candidate for a new crossing is dropped when the array is full, so the count cannot
        // run past it.
        if (!merged && fData.NumberOfMatches < int32_t(fData.Match.size()))
            fData.Match[size_t(fData.NumberOfMatches++)] = {aT, aDeviation, aPoint};
        // Keeps the first two entries in order of T. It is done after each candidate, because
        // replacing an entry can change its T.
        if (fData.NumberOfMatches >= 2 && fData.Match[0].T > fData.Match[1].T)
            std::swap(fData.Match[0], fData.Match[1]);
    }

    TCoordinatePoint fCentre;
    double fRadius;
};

// Best sample of a cubic on [t0, t1], refined around the winner.
struct CubicSample {
    double T = 0;
    TCoordinatePoint Point;
    double Distance = 0;
    // False until a sample has been taken; the first one is accepted whatever its distance.
    bool Valid = false;
};

// Samples the range evenly and then repeats the search one step either side of the best sample.
// From 0 to 1 the steps are 0.025, 0.00125 and 0.0000625, so three rounds are enough inside the
// curve. The first round alone decides which part of the curve is refined.
CubicSample NearestCubicSample(const TBezierCubic& aBezier, const TCoordinatePoint& aPoint,
                               double t0, double t1) {
    CubicSample best;
    const double step = (t1 - t0) / kCubicNearestSteps;
    // Parameters come from the sample index, so the last one is exactly t1.
    for (int i = 0; i <= kCubicNearestSteps; ++i) {
        const double t = i == kCubicNearestSteps ? t1 : t0 + step * i;
        const TCoordinatePoint p = TIntersecting::CubicPointAt(aBezier, t);
        const double d = Distance(p, aPoint);
        // The strict comparison keeps the smallest parameter when samples are equally near.
        if (!best.Valid || d < best.Distance) best = {t, p, d, true};
    }
    if (best.Valid && step > kCubicNearestStep) {
        // The refined range is held to the curve's full range 0 to 1 and not to t0 and t1.
        const CubicSample refined = NearestCubicSample(
            aBezier, aPoint, std::max(0.0, best.T - step), std::min(1.0, best.T + step));
        if (refined.Valid) best = refined;
    }
    return best;
}

}  // namespace

// --- Solvers ---------------------------------------------------------------------

bool SolveQuadratic(double A, double B, double C, TSolutions& aSolutions) {
    // Appends the real roots of A*t^2 + B*t + C to aSolutions and returns whether any were added.
    // Without a square term the equation is linear, and with B zero as well there is no single
    // root, so the answer is false even when C is zero.
    if (std::abs(A) <= kZeroDenominator) {
        if (std::abs(B) <= kZeroDenominator) return false;
        const double root = -C / B;
        if (!std::isfinite(root)) return false;
        aSolutions.push_back(root);
        return true;
    }
    const double halfB = B / 2;
    const double d = halfB * halfB - A * C;
    // Written as a negation so that a NaN discriminant is rejected too.
    if (!(d >= 0)) return false;
    // Both terms in q have the same sign, so nothing cancels when B is large compared with A and
    // C. The roots are q / A and C / q: for t^2 - 3t + 2, halfB is -1.5, d is 0.25 and q is 2,
    // which gives 2 and 1.
    const double q = halfB >= 0 ? -(halfB + std::sqrt(d)) : -(halfB - std::sqrt(d));
    const size_t before = aSolutions.size();
    const double first = q / A;
    if (std::isfinite(first)) aSolutions.push_back(first);
    // q is zero when B and C vanish; the double root 0 is then already in the list and C / q would
    // divide by zero. Other double roots are added twice.
    if (std::abs(q) > kZeroDenominator) {
        const double second = C / q;
        if (std::isfinite(second)) aSolutions.push_back(second);
    }
    return aSolutions.size() > before;
}

// Appends the real roots of a3*t^3 + a2*t^2 + a1*t + a0, stepping down to a quadratic or linear
// equation when the leading terms are negligible. Roots are neither sorted nor limited to 0..1,
// and a constant equation adds none.
void TIntersecting::SolveCubic(double a3, double a2, double a1, double a0, TSolutions& aSolutions) {
    const size_t before = aSolutions.size();
    if (GreaterE7(std::abs(a3), kCubicTerm)) {
        const double a = a2 / a3;
        const double b = a1 / a3;
        const double c = a0 / a3;
        // Substituting t = y - a / 3 removes the square term and leaves y^3 + p*y + q. The sign of
        // delta then tells the cases apart: positive for one real root, zero for a repeated root,
        // negative for three different ones. Each root is moved back by shift.
        const double p = b - a * a / 3;
        const double q = a * (2 * a * a - 9 * b) / 27 + c;
        const double delta = 4 * p * p * p / 27 + q * q;
        const double shift = -a / 3;
        if (SameValueE7(delta, 0)) {
            // One single and one double root. For t^3 - 3t + 2, p is -3 and q is 2, so u is -1 and
            // the roots are -2 and 1. A triple root is added twice.
            const double u = q == 0 ? 0.0 : std::cbrt(-q / 2);
            aSolutions.push_back(2 * u + shift);
            aSolutions.push_back(-u + shift);
        } else if (GreaterE7(delta, 0)) {
            const double root = std::sqrt(delta);
            aSolutions.push_back(std::cbrt((root - q) / 2) + std::cbrt((-q - root) / 2) + shift);
        } else {
            // Rounding can carry the cosine a hair beyond [-1, 1]; arccos would
            // then give NaN for roots that plainly exist.
            const double cosine = std::clamp(-std::sqrt(-27 / (p * p * p)) * q / 2, -1.0, 1.0);
            // A negative delta requires a negative p, so the square roots here are real. For t^3 -
            // 7t + 6 the cosine is about -0.842, theta 0.857 and the radius 3.055, and the three
            // angles 120 degrees apart give 2, -3 and 1.
            const double theta = std::acos(cosine) / 3;
            const double radius = 2 * std::sqrt(-p / 3);
            for (int k = 0; k < 3; ++k)
                aSolutions.push_back(radius * std::cos(theta + k * 2 * std::numbers::pi / 3) +
                                     shift);
        }
    } else if (SameValueE7(a2, 0)) {
        if (!SameValueE7(a1, 0)) aSolutions.push_back(-a0 / a1);
    } else {
        // A negative discriminant falls through both branches and adds nothing.
        const double disc = a1 * a1 - 4 * a0 * a2;
        if (disc == 0) {
            aSolutions.push_back(-a1 / (2 * a2));
        } else if (disc > 0) {
            // Both roots without cancellation, in the order (-a1 - root), (-a1 + root).
            const double root = std::sqrt(disc);
            // q cannot be zero here, since root is positive and is added to a term of the same
            // sign, so a0 / q is defined. For t^2 - 3t + 2, root is 1 and q is 2, so big is 2 and
            // small is 1, and they are added as 1, 2.
            const double q = a1 >= 0 ? -(a1 + root) / 2 : -(a1 - root) / 2;
            const double big = q / a2;
            const double small = a0 / q;
            aSolutions.push_back(a1 >= 0 ? big : small);
            aSolutions.push_back(a1 >= 0 ? small : big);
        }
    }
    // Removes overflowed or undefined roots. It starts at before, so entries the caller already
    // had in the list stay untouched.
    aSolutions.erase(std::remove_if(aSolutions.begin() + qsizetype(before), aSolutions.end(),
                                    [](double t) { return !std::isfinite(t); }),
                     aSolutions.end());
}

// --- Records -----------------------------------------------------------------------

double TBezierQuadratic::Length() const {
    // Length of the control polygon, which is never shorter than the curve itself.
    return Distance(PointA, PointB) + Distance(PointB, PointC);
}

// --- Comparisons and small helpers ---------------------------------------------------

bool TIntersecting::SameValueEx(double aValue1, double aValue2) {
    return std::abs(aValue1 - aValue2) <= kSameEx;
}

bool TIntersecting::SamePoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                              double aMargin) {
    return std::abs(aPoint1.X - aPoint2.X) <= aMargin && std::abs(aPoint1.Y - aPoint2.Y) <= aMargin;
}

// Strict, unlike SameValueEx: points exactly kSameEx apart on an axis do not match.
bool TIntersecting::SamePointEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
    return std::abs(aPoint1.X - aPoint2.X) < kSameEx && std::abs(aPoint1.Y - aPoint2.Y) < kSameEx;
}

bool TIntersecting::SameAngle(double aDeg1, double aDeg2) {
    // Joins the two sides of the half turn. For -179.9995 and 179.9998 the first becomes 180.0005
    // and the difference 0.0007, so they match. Other full turns are not folded: 0 and 360 count
    // as different.
    if (aDeg1 < -179 && aDeg2 > 179)
        aDeg1 += 360;
    else if (aDeg2 < -179 && aDeg1 > 179)
        aDeg2 += 360;
    return std::abs(aDeg1 - aDeg2) <= kSameEx;
}

// Compares the rounded numbers, so two values on either side of a rounding step differ however
// close they are.
bool TIntersecting::SameRoundedValue(double aValue1, double aValue2) {
    return Round(aValue1) == Round(aValue2);
}

TCoordinatePoint TIntersecting::RoundPoint(const TCoordinatePoint& aPoint) {
    return {double(Round(aPoint.X)), double(Round(aPoint.Y))};
}

bool TIntersecting::ValueBetween(double aValue, double aMin, double aMax, bool aIncludeMinAndMax) {
    // The fuzzy bound decides in both modes: with the bounds included, a value a hair outside is
    // accepted, and without them, a value a hair inside is rejected.
    const bool onBound = FuzzyEqual(aValue, aMin) || FuzzyEqual(aValue, aMax);
    if (aIncludeMinAndMax) return onBound || (aMin <= aValue && aValue <= aMax);
    return !onBound && aMin < aValue && aValue < aMax;
}

TCoordinatePoint TIntersecting::PointBetween(const TCoordinatePoint& aPoint1,
                                             const TCoordinatePoint& aPoint2) {
    return MidPoint(aPoint1, aPoint2);
}

// aT 0 gives the first point and 1 the second; from (0,0) to (8,0), 0.25 gives (2,0). Values
// outside 0..1 are not clamped and continue along the line.
TCoordinatePoint TIntersecting::PointBetweenEx(const TCoordinatePoint& aPoint1,
                                               const TCoordinatePoint& aPoint2, double aT) {
    return {(1 - aT) * aPoint1.X + aT * aPoint2.X, (1 - aT) * aPoint1.Y + aT * aPoint2.Y};
}

// Mirrors the first point in the second: (1,1) and (3,2) give (5,3).
TCoordinatePoint TIntersecting::PointExtended(const TCoordinatePoint& aPoint1,
                                              const TCoordinatePoint& aPoint2) {
    return {2 * aPoint2.X - aPoint1.X, 2 * aPoint2.Y - aPoint1.Y};
}

double TIntersecting::DistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                            const TCoordinatePoint& aPoint2) {
    return Distance(aPoint1, aPoint2);
}

// The coordinates become double before they are subtracted, so the difference cannot overflow
// their own type.
double TIntersecting::DistanceBetweenPoints(const TPoint& aPoint1, const TPoint& aPoint2) {
    return std::hypot(double(aPoint1.X) - double(aPoint2.X), double(aPoint1.Y) - double(aPoint2.Y));
}

double TIntersecting::LineLength(const TLineDouble& TheLine) {
    return Distance(TheLine[0], TheLine[1]);
}

bool TIntersecting::SamePointIntersecting(const TCoordinatePoint& aPoint1,
                                          const TCoordinatePoint& aPoint2) {
    return aPoint1.IsEqual(aPoint2);
}

bool TIntersecting::SameRoundedPoint(const TCoordinatePoint& aPoint1,
                                     const TCoordinatePoint& aPoint2) {
    return SameRoundedValue(aPoint1.X, aPoint2.X) && SameRoundedValue(aPoint1.Y, aPoint2.Y);
}

// Clamps each axis on its own. Should the box be inverted, Left and Top win.
TCoordinatePoint TIntersecting::ForcePointInBoundingBox(const TCoordinatePoint& aPoint,
                                                        const TDoubleRect& aBox) {
    return {std::max(aBox.Left, std::min(aBox.Right, aPoint.X)),
            std::max(aBox.Top, std::min(aBox.Bottom, aPoint.Y))};
}

// The larger of the two axis differences: 4 for (0,0) and (3,4), where the straight distance is 5.
double TIntersecting::MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                                     const TCoordinatePoint& aPoint2) {
    return std::max(std::abs(aPoint1.X - aPoint2.X), std::abs(aPoint1.Y - aPoint2.Y));
}

bool TIntersecting::PointsCollinear(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                    const TCoordinatePoint& P3) {
    // Twice the area of the triangle, compared with a fixed tolerance. It is no angle, so the same
    // bend passes more easily when the points are close together. P1 equal to P2 or P3 gives zero
    // and counts as collinear.
    const double cross = (P2.X - P1.X) * (P3.Y - P1.Y) - (P2.Y - P1.Y) * (P3.X - P1.X);
    return SameValueE7(cross, 0);
}

// --- Distances to lines ------------------------------------------------------------------

double TIntersecting::DistancePointToLine(const TCoordinatePoint& ThePoint,
                                          const TLineDouble& TheLine) {
    // Distance to the endless line through both points. A vertical line has no slope, so it is
    // handled by the X difference alone.
    double slope = 0;
    double intercept = 0;
    bool vertical = false;
    LineSlopeIntercept(TheLine, slope, intercept, vertical);
    if (vertical) return std::abs(ThePoint.X - TheLine[0].X);
    return std::abs(slope * ThePoint.X - ThePoint.Y + intercept) / std::sqrt(slope * slope + 1);
}

double TIntersecting::DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                          const TCoordinatePoint& aPoint) {
    const TCoordinatePoint d = Direction(aLineAngle);
    // Cross product of the unit direction and the offset. For a line through (0,0) at 0 degrees,
    // which runs along Y, the point (5,7) gives 5. The absolute value drops the side on which the
    // point lies.
    return std::abs(d.X * (aPoint.Y - aLinePoint.Y) - d.Y * (aPoint.X - aLinePoint.X));
}

// Distance to the segment, not to its endless line. r is the position of the foot along it: for
// (0,0)-(10,0) and the point (13,4), r is 1.3, so the distance is taken to the end and is 5.
double TIntersecting::DistancePointToLineEx(const TCoordinatePoint& aPoint,
                                            const TLineDouble& aLine) {
    const TCoordinatePoint& start = aLine[0];
    const TCoordinatePoint& end = aLine[1];
    const double dx = end.X - start.X;
    const double dy = end.Y - start.Y;
    // A segment without length is treated as a point, as the division below would have a zero or
    // tiny divisor.
    if (SameValueE7(dx, 0) && SameValueE7(dy, 0)) return Distance(aPoint, start);
    const double r = ((aPoint.X - start.X) * dx + (aPoint.Y - start.Y) * dy) / (dx * dx + dy * dy);
    if (r <= 0) return Distance(aPoint, start);
    if (r >= 1) return Distance(aPoint, end);
    return Distance(aPoint, {start.X + r * dx, start.Y + r * dy});
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TLineDouble& aLine,
                                                   const TCoordinatePoint& aPoint) {
    // The second point is offset by the line's direction turned a quarter, so the crossing of the
    // two endless lines is the foot of the perpendicular. For a line without length the result is
    // aPoint itself.
    const TLineDouble perpendicular = MakeLine(
        aPoint, {aPoint.X + (aLine[1].Y - aLine[0].Y), aPoint.Y + (aLine[0].X - aLine[1].X)});
    TCoordinatePoint foot;
    if (IntersectingFullLines(aLine, perpendicular, foot)) return foot;
    return aPoint;
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TCoordinatePoint& aLinePoint,
                                                   double aLineAngle,
                                                   const TCoordinatePoint& aPoint) {
    const TCoordinatePoint d = Direction(aLineAngle);
    // Length of the offset's projection on the unit direction. It may be negative or go beyond any
    // drawn part, as the line is endless.
    const double along = (aPoint.X - aLinePoint.X) * d.X + (aPoint.Y - aLinePoint.Y) * d.Y;
    const TCoordinatePoint foot{aLinePoint.X + along * d.X, aLinePoint.Y + along * d.Y};
    return IsFinite(foot) ? foot : aPoint;
}

// Gives the foot of the perpendicular, or hands back the result passed in when there is no
// acceptable foot. A new foot is returned without comparing its distance with the earlier one.
TNearestPointOnLineResult TIntersecting::FindNearestPointOnLine(
    const TLineDouble& TheLineDouble, const TCoordinatePoint& aPoint, double aMargin,
    const TNearestPointOnLineResult& aNearestPointOnLineResult) {
    const TCoordinatePoint& a = TheLineDouble[0];
    const TCoordinatePoint& b = TheLineDouble[1];
    const TLineDouble perpendicular =
        MakeLine(aPoint, {aPoint.X + (b.Y - a.Y), aPoint.Y + (a.X - b.X)});
    TCoordinatePoint foot;
    if (!IntersectingFullLines(TheLineDouble, perpendicular, foot))
        return aNearestPointOnLineResult;
    const double distance = Distance(aPoint, foot);
    // A negative margin switches both checks off, and the endless line is used. Otherwise the
    // point must lie in the segment's box widened by the margin, which shuts out points far past
    // the ends, and also be near enough to the foot.
    if (aMargin >= 0) {
        if (!PointInRectMargin(MakeDoubleRect(a.X, a.Y, b.X, b.Y), aPoint, aMargin))
            return aNearestPointOnLineResult;
        if (distance > aMargin) return aNearestPointOnLineResult;
    }
    return {true, foot, distance};
}

// --- Line crossings ----------------------------------------------------------------------

bool TIntersecting::IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                          TCoordinatePoint& TheCrossPoint) {
    bool sameLine = false;
    return IntersectingFullLines(line1, line2, TheCrossPoint, sameLine);
}

// Crosses the endless lines through the two pairs of points. On true, TheCrossPoint is the
// crossing, or the first point of line2 when both are the same line.
bool TIntersecting::IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                          TCoordinatePoint& TheCrossPoint, bool& SameLine) {
    const TCoordinatePoint& p1 = line1[0];
    const TCoordinatePoint& p2 = line1[1];
    const TCoordinatePoint& p3 = line2[0];
    const TCoordinatePoint& p4 = line2[1];
    const double d = (p2.X - p1.X) * (p4.Y - p3.Y) - (p2.Y - p1.Y) * (p4.X - p3.X);
    SameLine = PointsCollinear(p1, p2, p3) && PointsCollinear(p1, p2, p4);
    if (!SameValueE7(d, 0)) {
        // Position of the crossing along line1. For (0,0)-(10,0) and (4,-2)-(4,2), d is 40 and ua
        // is 16 / 40 = 0.4, which gives (4,0). The value is not limited to 0..1, because the lines
        // are endless.
        const double ua = ((p4.X - p3.X) * (p1.Y - p3.Y) - (p4.Y - p3.Y) * (p1.X - p3.X)) / d;
        TheCrossPoint = {p1.X + ua * (p2.X - p1.X), p1.Y + ua * (p2.Y - p1.Y)};
        return true;
    }
    if (SameLine) {
        TheCrossPoint = p3;
        return true;
    }
    // Parallel lines that do not coincide: the point is written although the answer is false, so
    // callers must look at the result first.
    TheCrossPoint = p4;
    return false;
}

// Finds one common point of two segments: a shared end first, then a proper crossing, then an end
// of a collinear overlap. aCrossPoint is written only when the result is true.
bool TIntersecting::IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                      const TCoordinateList* aExcludes,
                                      TCoordinatePoint& aCrossPoint) {
    // A shared end point is the crossing, unless the caller excluded it.
    const auto sharedEnd = [&](const TCoordinatePoint& aPoint) {
        if (Excluded(aExcludes, aPoint)) return false;
        for (const TCoordinatePoint& other : aLine2)
            if (aPoint.IsEqual(other) && !Excluded(aExcludes, other)) return true;
        return false;
    };
    // Trying shared ends first returns the end point itself rather than a computed crossing that
    // rounding has moved slightly.
    for (const TCoordinatePoint& end : aLine1) {
        if (sharedEnd(end)) {
            aCrossPoint = end;
            return true;
        }
    }
    const TDoubleRect box1 = MakeBoundingBox(aLine1[0], aLine1[1]);
    const TDoubleRect box2 = MakeBoundingBox(aLine2[0], aLine2[1]);
    if (!DoubleRectsOverlap(box1, box2)) return false;
    TCoordinatePoint cross;
    bool sameLine = false;
    if (!IntersectingFullLines(aLine1, aLine2, cross, sameLine)) return false;
    if (!sameLine) {
        // The crossing belongs to the endless lines, so it must lie in the boxes of both segments
        // to be on them.
        if (!PointInRectMargin(box1, cross, kCrossingBoxMargin) ||
            !PointInRectMargin(box2, cross, kCrossingBoxMargin) || Excluded(aExcludes, cross))
            return false;
        aCrossPoint = cross;
        return true;
    }
    // Collinear: the overlap along the axis on which the first segment extends.
    const bool alongY = std::abs(aLine1[0].X - aLine1[1].X) < kMeasureAlongY;
    const auto axis = [alongY](const TCoordinatePoint& p) { return alongY ? p.Y : p.X; };
    const auto lowEnd = [&](const TLineDouble& l) -> const TCoordinatePoint& {
        return axis(l[0]) <= axis(l[1]) ? l[0] : l[1];
    };
    const auto highEnd = [&](const TLineDouble& l) -> const TCoordinatePoint& {
        return axis(l[0]) <= axis(l[1]) ? l[1] : l[0];
    };
    // Orders the ends along the chosen axis, so that the direction in which each segment was drawn
    // does not matter.
    const TCoordinatePoint& low1 = lowEnd(aLine1);
    const TCoordinatePoint& low2 = lowEnd(aLine2);
    const TCoordinatePoint& high1 = highEnd(aLine1);
    const TCoordinatePoint& high2 = highEnd(aLine2);
    // The overlap runs from the higher of the low ends to the lower of the high ends: for 0..10
    // and 4..15 that is 4 to 10.
    const TCoordinatePoint& lower = axis(low1) >= axis(low2) ? low1 : low2;
    const TCoordinatePoint& upper = axis(high1) <= axis(high2) ? high1 : high2;
    // An overlap of a single point or none is rejected here; a shared end was dealt with at the
    // start.
    if (!(axis(upper) > axis(lower))) return false;
    // A whole stretch is common, and its lower end stands for it; the upper end takes over when
    // the lower one is excluded.
    if (!Excluded(aExcludes, lower)) {
        aCrossPoint = lower;
        return true;
    }
    if (!Excluded(aExcludes, upper)) {
        aCrossPoint = upper;
        return true;
    }
    return false;
}

bool TIntersecting::SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect,
                                  TLineDouble& aSegment) {
    // The order matters, as the first two crossings win. The sides act as endless lines, so a
    // slanted or horizontal line gets its points on Left and Right, and a vertical one, parallel
    // to those two, on Top and Bottom.
    const TLineDouble sides[] = {
        MakeLine({aRect.Left, aRect.Top}, {aRect.Left, aRect.Bottom}),
        MakeLine({aRect.Right, aRect.Top}, {aRect.Right, aRect.Bottom}),
        MakeLine({aRect.Left, aRect.Top}, {aRect.Right, aRect.Top}),
        MakeLine({aRect.Left, aRect.Bottom}, {aRect.Right, aRect.Bottom}),
    };
    int found = 0;
    for (const TLineDouble& side : sides) {
        TCoordinatePoint cross;
        if (!IntersectingFullLines(aLine, side, cross)) continue;
        aSegment[size_t(found++)] = cross;
        if (found == 2) return true;
    }
    return false;
}

// The lines are read as a path that runs along line1 and on along line2. A negative product means
// that one rises and the other falls, as in (0,0)-(5,10) followed by (5,10)-(10,0). A horizontal
// line makes the product zero, which gives false.
bool TIntersecting::IsLocalTopOrBottomLL(const TLineDouble& line1, const TLineDouble& line2,
                                         const TCoordinatePoint& TheCrossPoint) {
    return SameValueE7(TheCrossPoint.X, line1[1].X) && SameValueE7(TheCrossPoint.Y, line1[1].Y) &&
           (line1[0].Y - line1[1].Y) * (line2[0].Y - line2[1].Y) < 0;
}

bool TIntersecting::GetDiagonalGuidelineSegment(const TCoordinatePoint& aPoint, double aAngle,
                                                const TDoubleRect& aRect, TLineDouble& aSegment) {
    // The angle runs from +x towards +y, unlike in Direction.
    const double radians = aAngle * std::numbers::pi / 180.0;
    const double dx = std::cos(radians);
    const double dy = std::sin(radians);
    // The line is aPoint + t * (dx, dy); each pair of sides narrows the range
    // of t that stays inside.
    double first = -std::numeric_limits<double>::infinity();
    double last = std::numeric_limits<double>::infinity();
    // Cuts the range first..last down to the part between two opposite sides. A line parallel to
    // them has no crossing with them, so it is inside for its whole length or not at all.
    const auto narrow = [&](double aStart, double aDirection, double aLow, double aHigh) {
        if (std::abs(aDirection) < 1e-12) return aStart >= aLow && aStart <= aHigh;
        double t1 = (aLow - aStart) / aDirection;
        double t2 = (aHigh - aStart) / aDirection;
        // Moving in the negative direction reaches the high side first, so the two values are put
        // in order.
        if (t1 > t2) std::swap(t1, t2);
        first = std::max(first, t1);
        last = std::min(last, t2);
        return true;
    };
    // The sides are sorted, so a rectangle with swapped sides works as well.
    if (!narrow(aPoint.X, dx, std::min(aRect.Left, aRect.Right), std::max(aRect.Left, aRect.Right)))
        return false;
    if (!narrow(aPoint.Y, dy, std::min(aRect.Top, aRect.Bottom), std::max(aRect.Top, aRect.Bottom)))
        return false;
    // Rejects a line that misses the rectangle, where last falls below first, and one that just
    // grazes a corner. With X 0..10, Y 0..6, the point (2,3) and angle 0, t runs from -2 to 8 and
    // the segment is (0,3)-(10,3).
    if (!(last - first > 1e-7)) return false;
    aSegment[0] = {aPoint.X + first * dx, aPoint.Y + first * dy};
    aSegment[1] = {aPoint.X + last * dx, aPoint.Y + last * dy};
    return true;
}

// --- Boxes -------------------------------------------------------------------------------

TDoubleRect TIntersecting::MakeBoundingBox(const TCoordinatePoint& aPoint1,
                                           const TCoordinatePoint& aPoint2) {
    return MakeDoubleRect(std::min(aPoint1.X, aPoint2.X), std::min(aPoint1.Y, aPoint2.Y),
                          std::max(aPoint1.X, aPoint2.X), std::max(aPoint1.Y, aPoint2.Y));
}

TDoubleRect TIntersecting::MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint) {
    return MakeDoubleRect(aPoint.X, aPoint.Y, aPoint.X, aPoint.Y);
}

TDoubleRect TIntersecting::MergeBoundingBoxAndPoint(const TDoubleRect& aBB,
                                                    const TCoordinatePoint& aPoint) {
    return MakeDoubleRect(std::min(aBB.Left, aPoint.X), std::min(aBB.Top, aPoint.Y),
                          std::max(aBB.Right, aPoint.X), std::max(aBB.Bottom, aPoint.Y));
}

TDoubleRect TIntersecting::MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
    return MakeDoubleRect(std::min(aBB1.Left, aBB2.Left), std::min(aBB1.Top, aBB2.Top),
                          std::max(aBB1.Right, aBB2.Right), std::max(aBB1.Bottom, aBB2.Bottom));
}

TDoubleRect TIntersecting::BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin) {
    return MakeDoubleRect(aRect.Left - aMargin, aRect.Top - aMargin, aRect.Right + aMargin,
                          aRect.Bottom + aMargin);
}

TDoubleRect TIntersecting::BezierGlyfBoundingBox(const TBezierQuadratic& TheBezier) {
    return ControlBox(TheBezier);
}

TDoubleRect TIntersecting::BezierCubicGlyfBoundingBox(const TBezierCubic& TheBezier) {
    return ControlBox(TheBezier);
}

// The tight box of the curve, where BezierGlyfBoundingBox gives the looser one around the control
// points.
TDoubleRect TIntersecting::MakeBoundingBoxFromQuadratic(const TBezierQuadratic& aBezier) {
    TDoubleRect box = MakeBoundingBox(aBezier.PointA, aBezier.PointC);
    // With the control point inside the box of the ends, the whole hull is inside it and no
    // extreme can stick out.
    if (PointInRect(box, aBezier.PointB)) return box;
    TExtremes extremes;
    CalcExtremesQuadratic(extremes, aBezier);
    // The points where the curve turns complete the box. For (0,0), (5,10), (10,0) the turn is at
    // t 0.5 in (5,5), so the box ends at Y 5.
    for (double t : extremes)
        box = MergeBoundingBoxAndPoint(box, QuadraticPointAt(aBezier, t));
    return box;
}

TDoubleRect TIntersecting::MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1,
                                                    const TCoordinatePoint& aPoint2,
                                                    const TCoordinatePoint& aPoint3,
                                                    const TCoordinatePoint& aPoint4) {
    TDoubleRect box = MakeBoundingBox(aPoint1, aPoint4);
    // Both control points have to be inside; one outside is enough for the curve to leave the box.
    if (PointInRect(box, aPoint2) && PointInRect(box, aPoint3)) return box;
    TExtremes extremes;
    CalcExtremesCubic(extremes, aPoint1, aPoint2, aPoint3, aPoint4);
    const TBezierCubic cubic{aPoint1, aPoint2, aPoint3, aPoint4};
    for (double t : extremes)
        box = MergeBoundingBoxAndPoint(box, CubicPointAt(cubic, t));
    return box;
}

// All four sides count as inside, so a box without width or height can still contain a point.
bool TIntersecting::PointInRect(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint) {
    return TheRect.Left <= ThePoint.X && ThePoint.X <= TheRect.Right && TheRect.Top <= ThePoint.Y &&
           ThePoint.Y <= TheRect.Bottom;
}

bool TIntersecting::PointInRectMargin(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint,
                                      double Margin) {
    // Puts the sides in order before the margin is added. Callers pass the ends of a segment as
    // corners, in whatever direction it runs, and an inverted box would contain nothing.
    const TDoubleRect box =
        MakeBoundingBox({TheRect.Left, TheRect.Top}, {TheRect.Right, TheRect.Bottom});
    return PointInRect(BoundingBoxAddMargin(box, Margin), ThePoint);
}

bool TIntersecting::PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint,
                                        double aMargin) {
    // Each side is tested as an endless line, so a point outside the rectangle counts too when it
    // is level with a side.
    return std::abs(aPoint.X - aRect.Left) <= aMargin ||
           std::abs(aPoint.X - aRect.Right) <= aMargin ||
           std::abs(aPoint.Y - aRect.Top) <= aMargin ||
           std::abs(aPoint.Y - aRect.Bottom) <= aMargin;
}

// Boxes that merely touch overlap.
bool TIntersecting::OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
    return !(aBB1.Right < aBB2.Left || aBB1.Left > aBB2.Right || aBB1.Bottom < aBB2.Top ||
             aBB1.Top > aBB2.Bottom);
}

bool TIntersecting::OverlappingBoundingBoxes(const TBezierQuadratic& TheBezier1,
                                             const TBezierQuadratic& TheBezier2) {
    return ControlBoxesOverlap(TheBezier1, TheBezier2);
}

bool TIntersecting::OverlappingBoundingBoxesCubic(const TBezierCubic& TheBezier1,
                                                  const TBezierCubic& TheBezier2) {
    return ControlBoxesOverlap(TheBezier1, TheBezier2);
}

bool TIntersecting::OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& TheBezier1,
                                                           const TBezierCubic& TheBezier2) {
    return ControlBoxesOverlap(TheBezier1, TheBezier2);
}

bool TIntersecting::OverlappingBoundingBoxAndLine(const TBezierQuadratic& TheBezier,
                                                  const TLineDouble& TheLineDouble) {
    return SegmentMayMeetBox(BoundingBoxAddMargin(ControlBox(TheBezier), kCurveBoxMargin),
                             TheLineDouble);
}

bool TIntersecting::OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& TheBezier,
                                                             const TLineDouble& TheLineDouble) {
    return SegmentMayMeetBox(BoundingBoxAddMargin(ControlBox(TheBezier), kCubicLineBoxMargin),
                             TheLineDouble);
}

// --- Curve helpers -----------------------------------------------------------------------

TCoordinatePoint TIntersecting::QuadraticPointAt(const TBezierQuadratic& aBezier, double aT) {
    // The three weights add up to 1; at 0.5 they are 0.25, 0.5 and 0.25.
    const double u = 1 - aT;
    const double a = u * u;
    const double b = 2 * u * aT;
    const double c = aT * aT;
    return {a * aBezier.PointA.X + b * aBezier.PointB.X + c * aBezier.PointC.X,
            a * aBezier.PointA.Y + b * aBezier.PointB.Y + c * aBezier.PointC.Y};
}

// At 0.5 the weights are 0.125, 0.375, 0.375 and 0.125.
TCoordinatePoint TIntersecting::CubicPointAt(const TBezierCubic& aBezier, double aT) {
    const double u = 1 - aT;
    const double a = u * u * u;
    const double b = 3 * u * u * aT;
    const double c = 3 * u * aT * aT;
    const double d = aT * aT * aT;
    return {
        a * aBezier.PointA.X + b * aBezier.PointB.X + c * aBezier.PointC.X + d * aBezier.PointD.X,
        a * aBezier.PointA.Y + b * aBezier.PointB.Y + c * aBezier.PointC.Y + d * aBezier.PointD.Y};
}

void TIntersecting::SubDivideBezier(const TBezierQuadratic& TheBezier,
                                    TBezierQuadratic& TheBezierLeft,
                                    TBezierQuadratic& TheBezierRight) {
    // Halves the curve at 0.5 by repeated midpoints (de Casteljau). m is the point of the curve
    // there and belongs to both halves, so they join without a gap.
    const TCoordinatePoint ab = MidPoint(TheBezier.PointA, TheBezier.PointB);
    const TCoordinatePoint bc = MidPoint(TheBezier.PointB, TheBezier.PointC);
    const TCoordinatePoint m = MidPoint(ab, bc);
    // The ends are copied before anything is written, so an output may be the same object as the
    // input.
    const TCoordinatePoint a = TheBezier.PointA;
    const TCoordinatePoint c = TheBezier.PointC;
    TheBezierLeft = {a, ab, m};
    TheBezierRight = {m, bc, c};
}

void TIntersecting::SubDivideBezierCubic(const TBezierCubic& TheBezier, TBezierCubic& TheBezierLeft,
                                         TBezierCubic& TheBezierRight) {
    const TCoordinatePoint ab = MidPoint(TheBezier.PointA, TheBezier.PointB);
    const TCoordinatePoint bc = MidPoint(TheBezier.PointB, TheBezier.PointC);
    const TCoordinatePoint cd = MidPoint(TheBezier.PointC, TheBezier.PointD);
    const TCoordinatePoint abc = MidPoint(ab, bc);
    const TCoordinatePoint bcd = MidPoint(bc, cd);
    const TCoordinatePoint m = MidPoint(abc, bcd);
    // Copied first for the same reason as in SubDivideBezier.
    const TCoordinatePoint a = TheBezier.PointA;
    const TCoordinatePoint d = TheBezier.PointD;
    TheBezierLeft = {a, ab, abc, m};
    TheBezierRight = {m, bcd, cd, d};
}

bool TIntersecting::Flat(const TBezierQuadratic& TheBezier, double aTDiff) {
    // The span is tested first, so a long piece is not flat even if it is straight. This also
    // keeps the parameters accurate, as matches take the middle of the span.
    if (aTDiff > kFlatSpan) return false;
    // The curve strays from its chord by at most half the control point's distance. Since the
    // distance is to the segment, a control point beyond the chord's ends also prevents flatness.
    return DistancePointToLineEx(TheBezier.PointB, MakeLine(TheBezier.PointA, TheBezier.PointC)) <
           kFlatDistance;
}

bool TIntersecting::FlatCubic(const TBezierCubic& TheBezierCubic, double aTDiff) {
    if (aTDiff > kFlatSpan) return false;
    const TBezierCubic& c = TheBezierCubic;
    // The curve is no longer than its control polygon, so below this length its chord is as good
    // as the curve.
    if (Distance(c.PointA, c.PointB) + Distance(c.PointB, c.PointC) + Distance(c.PointC, c.PointD) <
        kFlatCubicPolygon)
        return true;
    if (aTDiff > kFlatCubicSpan) return false;
    // Sum of the second differences on both axes. It is zero when the control points are evenly
    // spaced on a line and grows with bending and with uneven spacing.
    const double second = std::abs(c.PointA.X + c.PointC.X - 2 * c.PointB.X) +
                          std::abs(c.PointB.X + c.PointD.X - 2 * c.PointC.X) +
                          std::abs(c.PointA.Y + c.PointC.Y - 2 * c.PointB.Y) +
                          std::abs(c.PointB.Y + c.PointD.Y - 2 * c.PointC.Y);
    return second < kFlatCubicSecondDifferences;
}

// Appends the parameters at which X or Y turns, then sorts the whole list, including anything it
// held before. A parameter at which both axes turn appears twice.
void TIntersecting::CalcExtremesQuadratic(TExtremes& vExtremes, const TBezierQuadratic& aBezier) {
    const auto axis = [&vExtremes](double x0, double x1, double x2) {
        if (SameValueE4(x0, x1) && SameValueE4(x0, x2)) return;
        const double d = x0 - 2 * x1 + x2;
        // The derivative is constant on this axis, so there is no turn.
        if (std::abs(d) <= kZeroDenominator) return;
        const double t = (x0 - x1) / d;
        // The ends of the curve are left out; callers that build a box have them already.
        if (0 < t && t < 1) vExtremes.push_back(t);
    };
    axis(aBezier.PointA.X, aBezier.PointB.X, aBezier.PointC.X);
    axis(aBezier.PointA.Y, aBezier.PointB.Y, aBezier.PointC.Y);
    std::sort(vExtremes.begin(), vExtremes.end());
}

void TIntersecting::CalcExtremesCubic(TExtremes& vExtremes, const TCoordinatePoint& aPoint1,
                                      const TCoordinatePoint& aPoint2,
                                      const TCoordinatePoint& aPoint3,
                                      const TCoordinatePoint& aPoint4) {
    // An axis on which all points stay this close to the first is treated as flat, so rounding
    // noise yields no extremes.
    constexpr double kFlatAxis = 0.01;
    const auto axis = [&vExtremes](double x0, double x1, double x2, double x3) {
        if (std::abs(x1 - x0) <= kFlatAxis && std::abs(x2 - x0) <= kFlatAxis &&
            std::abs(x3 - x0) <= kFlatAxis)
            return;
        TSolutions roots;
        // Coefficients of the derivative, whose roots are the turns. The return value can be
        // ignored, as an empty list simply adds nothing.
        SolveQuadratic(3 * (-x0 + 3 * x1 - 3 * x2 + x3), 6 * (x0 - 2 * x1 + x2), 3 * (x1 - x0),
                       roots);
        for (double t : roots)
            if (0 < t && t < 1) vExtremes.push_back(t);
    };
    axis(aPoint1.X, aPoint2.X, aPoint3.X, aPoint4.X);
    axis(aPoint1.Y, aPoint2.Y, aPoint3.Y, aPoint4.Y);
    std::sort(vExtremes.begin(), vExtremes.end());
}

bool TIntersecting::IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                 const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                                 const TCoordinatePoint& aPoint5) {
    constexpr double kMinTurn = 0.1;
    // Reads the points as two quadratics that share aPoint3 and measures how far each turns at its
    // middle. Opposite signs mean that the bend changes sides at the shared point.
    const double turn1 =
        TurnAngleDeg(aPoint1, QuadraticPointAt({aPoint1, aPoint2, aPoint3}, 0.5), aPoint3);
    const double turn2 =
        TurnAngleDeg(aPoint3, QuadraticPointAt({aPoint3, aPoint4, aPoint5}, 0.5), aPoint5);
    // Both turns have to be clear ones, so that two nearly straight curves with random signs do
    // not count.
    return std::abs(turn1) > kMinTurn && std::abs(turn2) > kMinTurn && turn1 * turn2 < 0;
}

bool TIntersecting::IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1,
                                             const TTrueTypePoint& aPoint2,
                                             const TTrueTypePoint& aPoint3,
                                             const TTrueTypePoint& aPoint4,
                                             const TTrueTypePoint& aPoint5) {
    constexpr double kBoxSide = 0.1;
    constexpr double kOffLine = 1;
    constexpr double kMidpointShift = 0.5;
    // Applies to an on-curve point between two off-curve points only. TrueType implies such a
    // point halfway between them, so it can be left out if it is near enough to that place.
    if (aPoint2.OnCurve || !aPoint3.OnCurve || aPoint4.OnCurve) return false;
    const TCoordinatePoint& p1 = aPoint1.Coordinate;
    const TCoordinatePoint& p2 = aPoint2.Coordinate;
    const TCoordinatePoint& p3 = aPoint3.Coordinate;
    const TCoordinatePoint& p4 = aPoint4.Coordinate;
    const TCoordinatePoint& p5 = aPoint5.Coordinate;
    // A point on the edge of its neighbours' box may mark an extreme of the outline and is kept.
    if (PointOnBoundingRect(DoubleRectOfPoints(p1, p2, p4, p5), p3, kBoxSide)) return false;
    if (!(DistancePointToLine(p3, MakeLine(p2, p4)) < kOffLine)) return false;
    const TCoordinatePoint m = MidPoint(p2, p4);
    // An off-curve neighbour means that the curve begins or ends at the implied midpoint, not at
    // the neighbour itself.
    const TCoordinatePoint s = aPoint1.OnCurve ? p1 : MidPoint(p1, p2);
    const TCoordinatePoint e = aPoint5.OnCurve ? p5 : MidPoint(p5, p4);
    // Compares the middle of each adjoining curve before and after p3 moves to m. An end point
    // weighs a quarter at t 0.5, so a shift below 0.5 means that p3 lies less than 2 units from m.
    const double d1 =
        Distance(QuadraticPointAt({s, p2, p3}, 0.5), QuadraticPointAt({s, p2, m}, 0.5));
    const double d2 =
        Distance(QuadraticPointAt({e, p4, p3}, 0.5), QuadraticPointAt({e, p4, m}, 0.5));
    return d1 < kMidpointShift && d2 < kMidpointShift;
}

bool TIntersecting::TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2) {
    // Point2 is the corner of each area, and the angles are the directions of its two arms.
    const double a1 = PointAngleDeg(aArea1.Point2, aArea1.Point1);
    const double b1 = PointAngleDeg(aArea1.Point2, aArea1.Point3);
    const double a2 = PointAngleDeg(aArea2.Point2, aArea2.Point1);
    const double b2 = PointAngleDeg(aArea2.Point2, aArea2.Point3);
    // Arms that share a direction run along each other, which is not counted as touching.
    if (SameAngle(a2, a1) || SameAngle(a2, b1) || SameAngle(b2, a1) || SameAngle(b2, b1))
        return false;
    const double low = std::min(a1, b1);
    const double high = std::max(a1, b1);
    const bool inside2a = low <= a2 && a2 <= high;
    const bool inside2b = low <= b2 && b2 <= high;
    // Both arms of area 2 on the same side of area 1 means that they touch without crossing. With
    // arms at 0 and 90, arms at 120 and 170 touch, while 45 and 120 cross. As just equality
    // counts, it does not matter whether low..high is the inner or the outer angle.
    return inside2a == inside2b;
}

bool TIntersecting::QuadraticControlOnEnd(const TBezierQuadratic& aBezier) {
    return SamePointEx(aBezier.PointB, aBezier.PointA) ||
           SamePointEx(aBezier.PointB, aBezier.PointC);
}

// Each control point may sit on either end; the curve then runs along its chord.
bool TIntersecting::CubicControlsOnEnds(const TBezierCubic& aBezier) {
    const auto onEnd = [&](const TCoordinatePoint& p) {
        return SamePointEx(p, aBezier.PointA) || SamePointEx(p, aBezier.PointD);
    };
    return onEnd(aBezier.PointB) && onEnd(aBezier.PointC);
}

// --- Nearest points on curves ------------------------------------------------------------

TNearestPointOnBezierQuadraticResult TIntersecting::FindNearestPointOnBezier(
    const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    const TNearestPointOnBezierQuadraticResult& aResult) {
    return FindNearestPointOnBezierMargin(TheBezier, aPoint, TStart, TEnd, kDefaultMargin, aResult);
}

// Covers the whole curve: TStart and TEnd have no effect. Candidates are the foot on the chord,
// for nearly straight curves, and the points at the roots of a cubic equation.
TNearestPointOnBezierQuadraticResult TIntersecting::FindNearestPointOnBezierMargin(
    const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    double aMargin, const TNearestPointOnBezierQuadraticResult& aResult) {
    (void)TStart;
    (void)TEnd;
    TNearestPointOnBezierQuadraticResult result = aResult;
    // Candidates compete with each other only, not with the distance of the result passed in.
    result.Distance = kNoDistance;
    const auto take = [&](const TCoordinatePoint& aCandidate, double aT) {
        const double d = Distance(aPoint, aCandidate);
        // The margin itself still counts as near enough; with a negative margin no candidate is
        // accepted, unlike in the cubic version.
        if (d <= aMargin && d < result.Distance) {
            result.Found = true;
            result.PointOnCurve = aCandidate;
            result.TPossible = aT;
            result.Distance = d;
        }
    };
    const TLineDouble chord = MakeLine(TheBezier.PointA, TheBezier.PointC);
    if (FindNearestPointOnLine(chord, TheBezier.PointB, kStraightControl, {}).Found) {
        const TNearestPointOnLineResult foot = FindNearestPointOnLine(chord, aPoint, aMargin, {});
        // The foot is given the parameter 0.5 wherever it lies on the chord, so for this candidate
        // the parameter is not a position.
        if (foot.Found) take(foot.PointOnCurve, 0.5);
    }
    // Relative to aPoint the curve is a + 2*b*t + c*t^2. It is nearest where this vector is
    // perpendicular to the tangent b + c*t, and that product is the cubic solved below.
    const TCoordinatePoint a{TheBezier.PointA.X - aPoint.X, TheBezier.PointA.Y - aPoint.Y};
    const TCoordinatePoint b{TheBezier.PointB.X - TheBezier.PointA.X,
                             TheBezier.PointB.Y - TheBezier.PointA.Y};
    const TCoordinatePoint c{TheBezier.PointA.X - 2 * TheBezier.PointB.X + TheBezier.PointC.X,
                             TheBezier.PointA.Y - 2 * TheBezier.PointB.Y + TheBezier.PointC.Y};
    const auto dot = [](const TCoordinatePoint& u, const TCoordinatePoint& v) {
        return u.X * v.X + u.Y * v.Y;
    };
    TSolutions roots;
    // For the curve (0,0), (5,10), (10,0) and the point (5,8) the coefficients are 400, -600, 410
    // and -105. The root 0.5 gives the curve point (5,5) at distance 3, just within the default
    // margin.
    SolveCubic(dot(c, c), 3 * dot(b, c), 2 * dot(b, b) + dot(a, c), dot(a, b), roots);
    for (double t : roots) {
        // Roots beyond the curve move to the nearer end, which is how the end points become
        // candidates.
        const double clamped = std::clamp(t, 0.0, 1.0);
        take(QuadraticPointAt(TheBezier, clamped), clamped);
    }
    return result;
}

TNearestPointOnBezierCubicResult TIntersecting::FindNearestPointOnBezierCubic(
    const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    const TNearestPointOnBezierCubicResult& aResult) {
    return FindNearestPointOnBezierCubicMargin(TheBezier, aPoint, TStart, TEnd, kDefaultMargin,
                                               aResult);
}

TNearestPointOnBezierCubicResult TIntersecting::FindNearestPointOnBezierCubicMargin(
    const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    double aMargin, const TNearestPointOnBezierCubicResult& aResult) {
    // A cheap rejection before the sampling: the curve lies in its control box, so a point outside
    // the widened box is further away than the margin. A negative margin means no limit.
    if (aMargin >= 0 && !PointInRect(BoundingBoxAddMargin(ControlBox(TheBezier), aMargin), aPoint))
        return aResult;
    // Written as a negation, so it rejects a NaN bound as well as a reversed range.
    if (!(TStart <= TEnd) || !std::isfinite(TStart) || !std::isfinite(TEnd)) return aResult;
    const CubicSample best = NearestCubicSample(TheBezier, aPoint, TStart, TEnd);
    if (!best.Valid) return aResult;
    // An earlier result is replaced only by a nearer point, so calls for several curves can be
    // chained to find the nearest of all.
    if ((best.Distance < aMargin || aMargin < 0) &&
        (!aResult.Found || best.Distance < aResult.Distance))
        return {true, best.Point, best.T, best.Distance};
    return aResult;
}

// --- Crossings of curves ---------------------------------------------------------------------

void TIntersecting::IntersectingBezierWithDoubleLine(
    const TBezierQuadratic& aBezier, const TLineDouble& aLine, const TCoordinateList* aExcludes,
    TCoordinateList* aIntersectingPoints, TIntersectingLineBezier& aIntersectingLineBezier) {
    (void)aIntersectingPoints;
    // aIntersectingPoints takes no part; the matches go to the collector alone.
    IntersectCurveWithLine<QuadraticOps>(aBezier, aLine, aExcludes, aIntersectingLineBezier);
}

void TIntersecting::IntersectingBezierCubicWithDoubleLine(
    const TBezierCubic& aBezier, const TLineDouble& aLine, const TCoordinateList* aExcludes,
    TCoordinateList* aIntersectingPoints, TIntersectingLineBezier& aIntersectingLineBezier) {
    (void)aIntersectingPoints;
    IntersectCurveWithLine<CubicOps>(aBezier, aLine, aExcludes, aIntersectingLineBezier);
}

void TIntersecting::IntersectingBeziers(const TBezierQuadratic& aBezier1,
                                        const TBezierQuadratic& aBezier2,
                                        const TCoordinateList* aExcludes,
                                        TCoordinateList* aIntersectingPoints,
                                        TIntersectingBeziers& aIntersectingBeziers) {
    (void)aIntersectingPoints;
    IntersectCurves<QuadraticOps, QuadraticOps>(aBezier1, aBezier2, aExcludes,
                                                aIntersectingBeziers);
}

void TIntersecting::IntersectingBezierQuadraticCubic(const TBezierQuadratic& aBezier1,
                                                     const TBezierCubic& aBezier2,
                                                     const TCoordinateList* aExcludes,
                                                     TCoordinateList* aIntersectingPoints,
                                                     TIntersectingBeziers& aIntersectingBeziers) {
    (void)aIntersectingPoints;
    // The first parameter of each match belongs to the quadratic and the second to the cubic,
    // whatever their order in the outline.
    IntersectCurves<QuadraticOps, CubicOps>(aBezier1, aBezier2, aExcludes, aIntersectingBeziers);
}

void TIntersecting::IntersectingBeziersCubic(const TBezierCubic& aBezier1,
                                             const TBezierCubic& aBezier2,
                                             const TCoordinateList* aExcludes,
                                             TCoordinateList* aIntersectingPoints,
                                             TIntersectingBeziers& aIntersectingBeziers) {
    (void)aIntersectingPoints;
    IntersectCurves<CubicOps, CubicOps>(aBezier1, aBezier2, aExcludes, aIntersectingBeziers);
}

TIntersectingData TIntersecting::IntersectingBezierWithCircle(const TBezierQuadratic& TheBezier,
                                                              const TCoordinatePoint& aCircleMid,
                                                              double aCircleRadius) {
    // A new search object for each call, so no candidates carry over from one circle to the next.
    CircleSearch<QuadraticOps> search(aCircleMid, aCircleRadius);
    search.Run(TheBezier, 0, 1);
    return search.fData;
}

TIntersectingData TIntersecting::IntersectingBezierCubicWithCircle(
    const TBezierCubic& TheBezier, const TCoordinatePoint& aCircleMid, double aCircleRadius) {
    CircleSearch<CubicOps> search(aCircleMid, aCircleRadius);
    search.Run(TheBezier, 0, 1);
    return search.fData;
}

}  // namespace qm
