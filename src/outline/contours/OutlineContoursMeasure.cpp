// Read-only questions asked of a contour: boxes, length, centre, angles,
// direction, inside tests, crossings and point-to-point matching.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "fontdata/types/Numbers.h"
#include "outline/CoordinateList.h"
#include "outline/IntersectingBeziers.h"
#include "outline/PolyPolygon.h"
#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

using TI = TIntersecting;

// A contour is tiny when both sides of its box are below this size.
constexpr double kTinySize = 0.1;
// A simple closed loop turns by 360 degrees in total, positive for clockwise. Half of that is the
// limit for naming a direction.
constexpr double kClockwiseAngle = 180;
// Much lower than kClockwiseAngle, because it is applied only after the contour has been cut and a
// single loop is left.
constexpr double kSureAngle = 30;
// Half the length of the horizontal test line for inside tests; outlines must lie within this
// reach on both sides of zero.
constexpr double kTestLineReach = 5000000;
constexpr double kMinimumCompareSize = 1.5;
// A later candidate must beat the best score by more than this, so that rounding noise does not
// change the chosen start or direction.
constexpr double kScoreMargin = 1e-7;
constexpr double kAxisTolerance = 10;
constexpr double kTurnedEdgeTolerance = 15;
// The distance between contours divides curves into chords of at most 10 units.
constexpr double kDistanceScale = 0.1;

// The exact box of the drawn segment.
TDoubleRect SegmentBox(const TContourSegment& aSegment) {
    switch (aSegment.SegmentType) {
        case stPoint:
            return TI::MakeBoundingBoxFromSinglePoint(aSegment.fPoint1);
        case stLine:
            return TI::MakeBoundingBox(aSegment.fPoint1, aSegment.fPoint2);
        case stQuadratic:
            // Curves are measured by their drawn extent, not by their control points. The
            // quadratic (0,0), (50,100), (100,0) reaches only Y = 50.
            return TI::MakeBoundingBoxFromQuadratic(aSegment.ToBezierRecQuadratic());
        case stCubic:
            return TI::MakeBoundingBoxFromCubic(aSegment.fPoint1, aSegment.fPoint2,
                                                aSegment.fPoint3, aSegment.fPoint4);
        default:
            return {};
    }
}

double SegmentLength(const TContourSegment& aSegment) {
    switch (aSegment.SegmentType) {
        case stLine:
            return PointDistance(aSegment.fPoint1, aSegment.fPoint2);
        case stQuadratic:
            return QuadraticBezierLength(aSegment.ToBezierRecQuadratic());
        case stCubic:
            return CubicBezierLength(aSegment.ToBezierRecCubic());
        default:
            return 0;
    }
}

bool CurveSegment(const TContourSegment& aSegment) {
    return aSegment.SegmentType == stQuadratic || aSegment.SegmentType == stCubic;
}

// A segment whose points do not all lie at one place.
bool HasExtent(const TContourSegment& aSegment) {
    // The comparison relies on the order of the segment kinds: undefined segments and single
    // points come before stLine, curves after it.
    return aSegment.SegmentType >= stLine && !aSegment.SameLocation();
}

// Moves a bearing into (-45, 315].
double AxisBearing(double aAngle) {
    // Brings bearings just below a full turn next to 0, so that Near can use a plain difference:
    // 355 becomes -5 and passes as horizontal. One correction is enough only for bearings within a
    // turn of the range.
    if (aAngle <= -45) return aAngle + 360;
    if (aAngle > 315) return aAngle - 360;
    return aAngle;
}

bool Near(double aAngle, double aTarget) {
    return std::abs(aAngle - aTarget) <= kAxisTolerance;
}

// Works on a copy, as inserting points would alter the contour that is only being asked. With
// knots at its extremes a curve is split into pieces that no longer turn back, which the direction
// and inside tests build on.
std::unique_ptr<TContour> CopyWithExtremes(const TContour& aContour) {
    auto copy = std::make_unique<TContour>(aContour.BezierCurve());
    copy->Assign(aContour);
    copy->InsertOnCurveExtremePoints(true, nullptr, true, false, {});
    return copy;
}

// A simple loop sums to about 360 or -360 and is clear. In a figure eight the two halves cancel to
// about 0, which falls between the limits and gives cdUnknown.
TContourDirection DirectionOfAngle(double aAngle) {
    if (aAngle >= kClockwiseAngle) return cdClockwise;
    if (aAngle <= -kClockwiseAngle) return cdCounterClockwise;
    return cdUnknown;
}

enum class TLineSide { Same, Above, Below };

// Above means the larger Y: a point at Y 120 against a line at 100 is Above. Values that
// SameValueE7 treats as equal count as on the line, so that knots lying there are not put on a
// side by rounding noise.
TLineSide SideOf(const TCoordinatePoint& aPoint, double aY) {
    if (SameValueE7(aPoint.Y, aY)) return TLineSide::Same;
    return aY < aPoint.Y ? TLineSide::Above : TLineSide::Below;
}

std::vector<TContourSegment> DeliveredSegments(const TContour& aContour) {
    std::vector<TContourSegment> segments;
    aContour.IterateSegments(
        [&segments](const TContourSegment& aSegment) { segments.push_back(aSegment); });
    return segments;
}

// Decides whether two contours cross where a pair of their segments meets:
// crossing and touching points are told apart by the corners both outlines
// form there.
class TCrossingJudge {
public:
    // Either list may be null when the caller has no use for those points. The lists stay the
    // caller's and must outlive the judge.
    TCrossingJudge(TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints)
        : fIntersectingPoints(aIntersectingPoints), fTouchingPoints(aTouchingPoints) {}

    // Stays true once a crossing has been found; a judge therefore serves one comparison of two
    // contours.
    bool Intersecting = false;

    // A meeting counts as touching only if both outlines have a corner there and the corners do
    // not pass through each other. In every other case it is a crossing, including a meeting
    // within a curve, where CornerAt gives no corner.
    void ProcessMatch(const TCoordinatePoint& aCrossPoint, const TContourSegment& aSegment1,
                      const TContourSegment& aSegment2) {
        TCrossArea area1;
        TCrossArea area2;
        const bool corner1 = CornerAt(aCrossPoint, aSegment1, area1);
        const bool corner2 = CornerAt(aCrossPoint, aSegment2, area2);
        if (corner1 && corner2 && TI::TouchingCrossAreas(area1, area2)) {
            if (fTouchingPoints != nullptr) fTouchingPoints->AddCoordinateUnique(aCrossPoint);
            return;
        }
        Intersecting = true;
        if (fIntersectingPoints != nullptr) fIntersectingPoints->AddCoordinateUnique(aCrossPoint);
    }

private:
    static bool CornerAt(const TCoordinatePoint& aPoint, const TContourSegment& aSegment,
                         TCrossArea& aArea) {
        // At a knot the corner is made of the outline just before and just after it, so the
        // neighbouring segment has to supply one arm. Using this segment alone would lose the bend
        // that tells touching from crossing.
        if (aSegment.PointIsFirst(aPoint)) {
            aArea = {aSegment.GetPrevSegment().PointCloseToEnd(), aPoint,
                     aSegment.PointCloseToStart()};
            return true;
        }
        if (aSegment.PointIsLast(aPoint)) {
            aArea = {aSegment.PointCloseToEnd(), aPoint,
                     aSegment.GetNextSegment().PointCloseToStart()};
            return true;
        }
        // Within a line both arms point to its ends, a straight corner of 180 degrees.
        if (aSegment.SegmentType == stLine) {
            aArea = {aSegment.fPoint1, aPoint, aSegment.fPoint2};
            return true;
        }
        return false;
    }

    TCoordinateList* fIntersectingPoints;
    TCoordinateList* fTouchingPoints;
};

// Calls aMatch(crossPoint) for every crossing of two segments found by the
// routine that fits their kinds.
template <typename Match>
void IntersectSegments(const TContourSegment& S, const TContourSegment& T,
                       const TCoordinateList& aExcludes, Match&& aMatch) {
    // Both segments must be lines or curves. Points and undefined segments have no branch of their
    // own and would end up in one meant for curves, so the caller filters them out beforehand.
    const TSegmentType a = S.SegmentType;
    const TSegmentType b = T.SegmentType;
    if (a == stLine && b == stLine) {
        TCoordinatePoint cross;
        if (TI::IntersectingLines(S.ToLine(), T.ToLine(), &aExcludes, cross)) aMatch(cross);
        return;
    }
    if (a == stLine || b == stLine) {
        // The routines expect the curve first and the line second, so the two are sorted here.
        // Only the crossing point is passed on, which is the same whichever segment was S; the
        // mixed curve case swaps for the same reason.
        const TContourSegment& line = a == stLine ? S : T;
        const TContourSegment& curve = a == stLine ? T : S;
        TIntersectingLineBezier found;
        if (curve.SegmentType == stQuadratic)
            TI::IntersectingBezierWithDoubleLine(curve.ToBezierRecQuadratic(), line.ToLine(),
                                                 &aExcludes, nullptr, found);
        else
            TI::IntersectingBezierCubicWithDoubleLine(curve.ToBezierRecCubic(), line.ToLine(),
                                                      &aExcludes, nullptr, found);
        for (const TIntersectingMatchLineBezier& match : found.Match)
            aMatch(match.CrossPoint);
        return;
    }
    TIntersectingBeziers found;
    if (a == stQuadratic && b == stQuadratic)
        TI::IntersectingBeziers(S.ToBezierRecQuadratic(), T.ToBezierRecQuadratic(), &aExcludes,
                                nullptr, found);
    else if (a == stCubic && b == stCubic)
        TI::IntersectingBeziersCubic(S.ToBezierRecCubic(), T.ToBezierRecCubic(), &aExcludes,
                                     nullptr, found);
    else if (a == stQuadratic)
        TI::IntersectingBezierQuadraticCubic(S.ToBezierRecQuadratic(), T.ToBezierRecCubic(),
                                             &aExcludes, nullptr, found);
    else
        TI::IntersectingBezierQuadraticCubic(T.ToBezierRecQuadratic(), S.ToBezierRecCubic(),
                                             &aExcludes, nullptr, found);
    for (const TIntersectingMatchBeziers& match : found.Match)
        aMatch(match.CrossPoint);
}

}  // namespace

// --- Boxes, size and position -------------------------------------------------------------

TDoubleRect TContour::CalculateFullBoundingBox() const {
    // Off-curve points count in full here, so this box can be larger than the drawn shape but not
    // smaller. That makes it fit for quick rejections before the costlier tests.
    if (Count() == 0) return {};
    // MergeBoundingBoxAndPoint's comparisons, written out for the compiler.
    const TCoordinatePoint& first = First()->Coordinate;
    // Top holds the smallest Y and bottom the largest. Starting from the first point keeps the
    // origin out of the box.
    double left = first.X, top = first.Y, right = first.X, bottom = first.Y;
    for (const TTrueTypePoint* point : *this) {
        const TCoordinatePoint& c = point->Coordinate;
        left = std::min(left, c.X);
        top = std::min(top, c.Y);
        right = std::max(right, c.X);
        bottom = std::max(bottom, c.Y);
    }
    return MakeDoubleRect(left, top, right, bottom);
}

TDoubleRect TContour::CalculateBoundingBoxOn() const {
    bool any = false;
    TDoubleRect box;
    const auto include = [&](const TCoordinatePoint& aPoint) {
        box = any ? TI::MergeBoundingBoxAndPoint(box, aPoint)
                  : TI::MakeBoundingBoxFromSinglePoint(aPoint);
        any = true;
    };
    const qsizetype count = Count();
    const bool quadratic = BezierCurve() == bcQuadraticTTF;
    for (qsizetype i = 0; i < count; ++i) {
        const TTrueTypePoint* point = Items(i);
        if (point->OnCurve) {
            include(point->Coordinate);
        } else if (quadratic && count >= 2) {
            // Between two consecutive off-curve points a quadratic outline has an implied on-curve
            // point halfway, which belongs in this box: (0,0) and (100,50) add (50,25). The last
            // point is paired with the first, and a lone point has no neighbour, hence the count
            // of at least 2.
            const TTrueTypePoint* next = Items(i + 1 == count ? 0 : i + 1);
            if (!next->OnCurve) include(MidPoint(point->Coordinate, next->Coordinate));
        }
    }
    return any ? box : TDoubleRect();
}

TDoubleRect TContour::CalculateVisualBoundingBox() const {
    bool any = false;
    TDoubleRect box;
    IterateSegments([&](const TContourSegment& aSegment) {
        const TDoubleRect segmentBox = SegmentBox(aSegment);
        box = any ? TI::MergeBoundingBoxes(box, segmentBox) : segmentBox;
        any = true;
    });
    return any ? box : TDoubleRect();
}

TDoubleRect TContour::VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const {
    const TCM matrix = aSkewRecord.Matrix();
    bool any = false;
    TDoubleRect box;
    IterateSegments([&](const TContourSegment& aSegment) {
        // The points are skewed before the box is taken, since skewing a finished box would give
        // too large a result. A transformed Bezier curve is the curve of its transformed control
        // points, so the box stays exact. The contour itself is not changed.
        TContourSegment skewed = aSegment;
        skewed.fPoint1 = TransformCoordinate(matrix, aSegment.fPoint1);
        skewed.fPoint2 = TransformCoordinate(matrix, aSegment.fPoint2);
        skewed.fPoint3 = TransformCoordinate(matrix, aSegment.fPoint3);
        skewed.fPoint4 = TransformCoordinate(matrix, aSegment.fPoint4);
        const TDoubleRect segmentBox = SegmentBox(skewed);
        box = any ? TI::MergeBoundingBoxes(box, segmentBox) : segmentBox;
        any = true;
    });
    return any ? box : TDoubleRect();
}

bool TContour::IsTiny() const {
    const TDoubleRect box = CalculateFullBoundingBox();
    // Both sides must be short: a box of 0.05 by 20 is not tiny.
    return box.Width() < kTinySize && box.Height() < kTinySize;
}

// The mean of all points, off-curve ones included, not the centre of the area. Many points on one
// side pull it there: X values 0, 0 and 90 give 30. An empty contour gives the default point
// instead of dividing by zero.
TCoordinatePoint TContour::CalcCenter() const {
    if (Count() == 0) return {};
    double x = 0;
    double y = 0;
    for (const TTrueTypePoint* point : *this) {
        x += point->Coordinate.X;
        y += point->Coordinate.Y;
    }
    return {x / double(Count()), y / double(Count())};
}

// Counts the points that differ from the one before them, the first being compared with the last.
// The points A, A, B give 2, but A, B, A, B give 4, so this is not the number of different places.
// If all coincide the sum is 0 and is raised to 1.
qsizetype TContour::DiverseCount() const {
    const qsizetype count = Count();
    if (count == 0) return 0;
    qsizetype diverse = 0;
    for (qsizetype i = 0; i < count; ++i)
        if (!Items(i)->Coordinate.IsEqual(RealPoint(i - 1)->Coordinate)) ++diverse;
    return std::max<qsizetype>(diverse, 1);
}

// Not the plain perimeter: a closed square with sides of 100 gives 500.
double TContour::CalcContourLength() const {
    double length = 0;
    const auto add = [&length](const TContourSegment& aSegment) {
        length += SegmentLength(aSegment);
    };
    IterateSegments(add);
    // The first segment is measured a second time; lengths compared across
    // outlines rely on this sum.
    IterateSegmentsInRange(0, 0, add);
    return length;
}

// --- Angles and direction -------------------------------------------------------------------

double TContour::AngleAtIndex(qsizetype aIndex) const {
    // Measures the angle at a knot between the outline arriving there and the outline leaving it,
    // brought to the range 0 to 360. For curves the neighbouring control points give the
    // directions. Undefined segments and single points give 0, which cannot be told from a true
    // angle of 0.
    const TContourSegment segment = SegmentAt(aIndex);
    if (segment.SegmentType == stUndefined || segment.SegmentType == stPoint) return 0;
    const TContourSegment previous = segment.GetPrevSegment();
    const double a = PointAngleDeg(segment.fPoint2, segment.fPoint1);
    const double b = PointAngleDeg(previous.PointBeforeLast(), previous.LastPoint());
    double angle = b - a;
    if (angle > 360)
        angle -= 360;
    else if (angle < 0)
        angle += 360;
    return angle;
}

bool TContour::AlmostHorizontalOrVerticalAtIndex(qsizetype aIndex) const {
    const TContourSegment segment = SegmentAt(aIndex);
    if (segment.SegmentType == stUndefined || segment.SegmentType == stPoint) return false;
    const TContourSegment previous = segment.GetPrevSegment();
    const double a = AxisBearing(PointAngleDeg(segment.fPoint2, segment.fPoint1));
    const double b = AxisBearing(PointAngleDeg(previous.PointBeforeLast(), previous.LastPoint()));
    const auto vertical = [](double x) { return Near(x, 90) || Near(x, 270); };
    const auto horizontal = [](double x) { return Near(x, 0) || Near(x, 180); };
    // Both sides of the knot must follow the same axis, each within 10 degrees. Opposite bearings
    // such as 90 and 270 count as the same axis, while the corner of a square, with one side on
    // each axis, does not pass.
    return (vertical(a) && vertical(b)) || (horizontal(a) && horizontal(b));
}

// Adds up all turns along the outline: those inside the curves and those at the knots. A line has
// no turn of its own, so a square collects four turns of 90, with a sum of 360 or -360 depending
// on its direction.
double TContour::CalcContourAngleInternal() const {
    if (Count() < 3) return 0;
    double angle = 0;
    IterateSegments([&angle](const TContourSegment& aSegment) {
        const TContourSegment next = aSegment.GetNextSegment();
        // Where no segment follows there is no knot to turn at. The step ends before the curve's
        // own turn is added, so the last curve before such an end does not count.
        if (next.SegmentType == stUndefined) return;
        const double endAngle = aSegment.AngleAtEnd();
        if (CurveSegment(aSegment)) angle += NormalizedTurn(endAngle, aSegment.AngleAtStart());
        angle += NormalizedTurn(next.AngleAtStart(), endAngle);
    });
    return angle;
}

double TContour::WorkingContourAngle() const {
    TContourMSIList list(0);
    // The list holds the working contour that Add returns, so the angle has to be read while the
    // list still exists.
    return list.Add(*this)->CalcContourAngle();
}

// Can answer cdUnknown, unlike TryGetContourDirection, which always picks a side. It measures the
// contour as a whole, self-crossings included, whereas ContourDirectionSure cuts it at them first.
TContourDirection TContour::ContourDirection() const {
    return DirectionOfAngle(CopyWithExtremes(*this)->WorkingContourAngle());
}

TContourDirection TContour::ContourDirectionSure() const {
    // Cut at its self-crossings and touching knots, a contour is sure of its
    // direction only when one loop remains and it turns clearly one way.
    // A split that runs out of time or meeting points is no answer either.
    TContourMSIList list(0);
    list.Add(*this);
    try {
        if (!list.SplitSelfIntersectingContours() || list.Count() != 1) return cdNotCalculated;
    } catch (const Exception&) {
        return cdNotCalculated;
    }
    const double angle = list.Get(0)->CalcContourAngle();
    // Written as a negation so that an angle that is not a number is also rejected; a plain "less
    // or equal" test would let it through.
    if (!(std::abs(angle) > kSureAngle)) return cdNotCalculated;
    return angle >= 0 ? cdClockwise : cdCounterClockwise;
}

TContourDirection TContour::TryGetContourDirection() const {
    // There is no unknown result here: any angle from 0 upwards is clockwise, also when the turns
    // cancel out or there are too few points to have any.
    return CopyWithExtremes(*this)->CalcContourAngleInternal() >= 0 ? cdClockwise
                                                                    : cdCounterClockwise;
}

// Tells whether the contour turns the way filled shapes do for its curve kind, the same convention
// that IsHole uses in reverse. An unknown direction gives false.
bool TContour::CommonDirection() const {
    switch (BezierCurve()) {
        case bcQuadraticTTF:
            return ContourDirection() == cdClockwise;
        case bcCubicCFF:
            return ContourDirection() == cdCounterClockwise;
        default:
            return false;
    }
}

// --- Points against the contour -------------------------------------------------------------

bool TContour::PointInContourInternally(const TCoordinatePoint& aPoint, double aMargin) const {
    (void)aMargin;
    // Follows a horizontal line through the point and counts how often the outline crosses it on
    // the left; an odd count means inside. In a square from 0 to 100 the point (50,50) has one
    // crossing at X = 0 and is inside. Areas wound twice therefore count as outside.
    if (Count() <= 2) return false;
    // A cheap way out that loses nothing, since a Bezier curve does not leave the box of its
    // control points.
    if (!TI::PointInRect(CalculateFullBoundingBox(), aPoint)) return false;

    const std::unique_ptr<TContour> copy = CopyWithExtremes(*this);
    const std::vector<TContourSegment> segments = DeliveredSegments(*copy);
    const TLineDouble testLine{TCoordinatePoint{-kTestLineReach, aPoint.Y},
                               TCoordinatePoint{kTestLineReach, aPoint.Y}};

    // The side of the first segment start off the test line, searching from
    // the segment that starts at aIndex onwards and then from the beginning.
    const auto nextSide = [&](qsizetype aIndex) {
        size_t from = 0;
        // The search starts at the segment that leaves the given knot. When the last segment
        // closes at knot 0, it starts again from the beginning of the list.
        while (from < segments.size() && segments[from].FirstIndex < aIndex)
            ++from;
        for (size_t k = from; k < segments.size(); ++k) {
            const TLineSide side = SideOf(segments[k].fPoint1, aPoint.Y);
            if (side != TLineSide::Same) return side;
        }
        // Going round to the start covers a flat stretch at the end of the contour. If every knot
        // lies on the line, the answer is Same.
        for (const TContourSegment& segment : segments) {
            const TLineSide side = SideOf(segment.fPoint1, aPoint.Y);
            if (side != TLineSide::Same) return side;
        }
        return TLineSide::Same;
    };

    qsizetype leftCount = 0;
    TCoordinateList excludes;
    std::vector<TCoordinatePoint> crossings;
    for (const TContourSegment& segment : segments) {
        if (!HasExtent(segment)) continue;
        excludes.Clear();
        // A knot belongs to two segments. Excluding the start of each leaves it to the segment
        // that ends there, so that a crossing at the knot is not counted twice.
        excludes.Add(segment.fPoint1);
        crossings.clear();
        if (segment.SegmentType == stLine) {
            TCoordinatePoint cross;
            if (TI::IntersectingLines(segment.ToLine(), testLine, &excludes, cross))
                crossings.push_back(cross);
        } else {
            TIntersectingLineBezier found;
            if (segment.SegmentType == stQuadratic)
                TI::IntersectingBezierWithDoubleLine(segment.ToBezierRecQuadratic(), testLine,
                                                     &excludes, nullptr, found);
            else
                TI::IntersectingBezierCubicWithDoubleLine(segment.ToBezierRecCubic(), testLine,
                                                          &excludes, nullptr, found);
            for (const TIntersectingMatchLineBezier& match : found.Match)
                crossings.push_back(match.CrossPoint);
        }
        // A crossing at the end knot counts only where the outline passes
        // through the line there, not where it merely touches it.
        const bool endRuleApplies = segment.SegmentType == stLine || crossings.size() < 2;
        for (const TCoordinatePoint& cross : crossings) {
            if (endRuleApplies && cross.IsEqual(segment.LastPoint())) {
                // At the apex of the triangle (0,0), (100,0), (50,100) and a test line at Y = 100,
                // the edge comes from Below and the outline goes on to Below, so nothing is
                // counted. A segment that starts on the line itself has not passed through it
                // either.
                const TLineSide start = SideOf(segment.fPoint1, aPoint.Y);
                if (start == TLineSide::Same || start == nextSide(segment.LastIndex)) continue;
            }
            // Only crossings up to the point itself matter. Counting both sides would give an even
            // number for a closed outline wherever the point lies.
            if (cross.X <= aPoint.X) ++leftCount;
        }
    }
    return leftCount % 2 == 1;
}

bool TContour::PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const {
    if (Count() <= 1) return false;
    // The box is widened by the margin, as a point just outside it can still be close enough to
    // the outline.
    if (!TI::PointInRectMargin(CalculateFullBoundingBox(), aPoint, aMargin)) return false;
    bool found = false;
    IterateSegments([&](const TContourSegment& aSegment, bool& Abort) {
        if (!HasExtent(aSegment)) return;
        switch (aSegment.SegmentType) {
            case stLine:
                found = TI::FindNearestPointOnLine(aSegment.ToLine(), aPoint, aMargin, {}).Found;
                break;
            case stQuadratic:
                found = TI::FindNearestPointOnBezierMargin(aSegment.ToBezierRecQuadratic(), aPoint,
                                                           0, 1, aMargin, {})
                            .Found;
                break;
            case stCubic:
                found = TI::FindNearestPointOnBezierCubicMargin(aSegment.ToBezierRecCubic(), aPoint,
                                                                0, 1, aMargin, {})
                            .Found;
                break;
            default:
                break;
        }
        // The iteration must end at the first hit, because the next segment would overwrite found
        // with its own result.
        Abort = found;
    });
    return found;
}

// The margin takes effect only in the outline test. A point slightly outside the shape thus still
// counts when it is within aMargin of the outline.
bool TContour::PointInContour(const TCoordinatePoint& aPoint, double aMargin) const {
    return PointInContourInternally(aPoint, aMargin) || PointOnOutline(aPoint, aMargin);
}

// Looks for a place on the contour that is not among the given points, so that an inside test is
// not made where two outlines touch. Real on-curve points come first. If nothing is found, aPoint
// keeps its value.
bool TContour::GetPointNotInList(const TCoordinateList& aPoints, TCoordinatePoint& aPoint) const {
    const qsizetype count = Count();
    for (const TTrueTypePoint* point : *this) {
        if (point->OnCurve && !aPoints.HasEqual(point->Coordinate)) {
            aPoint = point->Coordinate;
            return true;
        }
    }
    // Next come the midpoints of two neighbouring on-curve points, then of two off-curve ones,
    // which in quadratic outlines are the implied knots. Mixed pairs are passed over, as halfway
    // between a knot and a control point the outline need not be there.
    for (const bool onCurve : {true, false}) {
        for (qsizetype i = 0; i < count; ++i) {
            const TTrueTypePoint* a = Items(i);
            const TTrueTypePoint* b = RealPoint(i + 1);
            if (a->OnCurve != onCurve || b->OnCurve != onCurve) continue;
            const TCoordinatePoint middle = MidPoint(a->Coordinate, b->Coordinate);
            if (!aPoints.HasEqual(middle)) {
                aPoint = middle;
                return true;
            }
        }
    }
    return false;
}

// --- Contours against contours ---------------------------------------------------------------

bool TContour::OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                            TCoordinateList* aIntersectingPoints,
                                            TCoordinateList* aTouchingPoints) const {
    // Finds out whether two contours truly cross by testing each segment against each of the
    // other's; mere touching points are collected but do not make the result true. Unless all
    // crossings are wanted, the first one ends the search, so aTouchingPoints is then complete
    // only when the result is false.
    if (Count() == 0 || aContour.Count() == 0) return false;
    if (!TI::OverlappingBoundingBoxesReal(CalculateFullBoundingBox(),
                                          aContour.CalculateFullBoundingBox()))
        return false;
    const bool self = &aContour == this;
    const std::vector<TContourSegment> mine = DeliveredSegments(*this);
    // When a contour is tested against itself, the same segments serve both sides and are not
    // computed again.
    const std::vector<TContourSegment> others = self ? mine : DeliveredSegments(aContour);

    TCrossingJudge judge(aIntersectingPoints, aTouchingPoints);
    TCoordinateList excludes;
    for (const TContourSegment& S : mine) {
        if (S.SegmentType < stLine) continue;
        for (const TContourSegment& T : others) {
            if (T.SegmentType < stLine) continue;
            if (self && S.FirstIndex == T.FirstIndex) continue;
            // A knot is left to the segment that ends in it, so start points are excluded and one
            // meeting is not judged again for each neighbour. The list is rebuilt for every pair,
            // as these exclusions hold for that pair alone.
            excludes.Clear();
            if (!S.FirstPointVirtual()) excludes.AddCoordinateUnique(S.fPoint1);
            if (!T.FirstPointVirtual()) excludes.AddCoordinateUnique(T.fPoint1);
            if (self) {
                // Neighbouring segments always meet at their shared knot.
                if (S.LastIndex == T.FirstIndex) excludes.AddCoordinateUnique(S.LastPoint());
                if (S.FirstIndex == T.LastIndex) excludes.AddCoordinateUnique(S.fPoint1);
            }
            bool stop = false;
            IntersectSegments(S, T, excludes, [&](const TCoordinatePoint& aCross) {
                // IntersectSegments cannot be left from inside the callback, so further matches of
                // the same pair are ignored by this flag.
                if (stop) return;
                judge.ProcessMatch(aCross, S, T);
                stop = judge.Intersecting && !aFindAllIntersections;
            });
            if (stop) return true;
        }
    }
    return judge.Intersecting;
}

bool TContour::SelfIntersecting(TCoordinateList* aIntersectingPoints) const {
    return OverlapsWithContourInternaly(*this, true, aIntersectingPoints, nullptr);
}

// Tells whether this contour lies within aContour, not the other way round. After a real crossing
// is ruled out, one point away from the touching points is enough to decide. If every candidate
// point touches the other outline, the answer is false.
bool TContour::InContour(const TContour& aContour) const {
    TCoordinateList touching;
    if (OverlapsWithContourInternaly(aContour, false, nullptr, &touching)) return false;
    TCoordinatePoint point;
    if (!GetPointNotInList(touching, point)) return false;
    return aContour.PointInContourInternally(point, 0);
}

// Compares rounded coordinates and on-curve flags for every start point, in both directions, so
// the same shape drawn the other way round is equal too. Two empty contours are not equal.
bool TContour::Equals(const TContour& OtherContour) const {
    const qsizetype count = Count();
    if (BezierCurve() != OtherContour.BezierCurve() || count == 0 || count != OtherContour.Count())
        return false;
    std::vector<TCoordinatePoint> mine(static_cast<size_t>(count));
    std::vector<TCoordinatePoint> others(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        mine[size_t(i)] = Items(i)->Coordinate.Round();
        others[size_t(i)] = OtherContour.Items(i)->Coordinate.Round();
    }
    const auto matches = [&](qsizetype aStart, bool aForward) {
        for (qsizetype k = 0; k < count; ++k) {
            // Adding count keeps the backward index from going below zero: with 4 points and a
            // start of 1 the order is 1, 0, 3, 2.
            const qsizetype i = aForward ? (aStart + k) % count : (count + aStart - k) % count;
            if (Items(i)->OnCurve != OtherContour.Items(k)->OnCurve) return false;
            if (mine[size_t(i)].X != others[size_t(k)].X ||
                mine[size_t(i)].Y != others[size_t(k)].Y)
                return false;
        }
        return true;
    };
    for (const bool forward : {true, false})
        for (qsizetype start = 0; start < count; ++start)
            if (matches(start, forward)) return true;
    return false;
}

// Compares point by point from index 0, without trying other start points as CompareEx does.
bool TContour::CompatibleNodes(const TContour& aContour) const {
    if (Count() != aContour.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->OnCurve != aContour.Items(i)->OnCurve) return false;
    return true;
}

bool TContour::CompatibleFlavour(const TContour& aContour) const {
    return BezierCurve() == aContour.BezierCurve();
}

// Finds the start point and direction in aContour that fit this contour best; a lower score is
// better. Each start in each direction is scored over all points, so the work grows with the
// square of the point count.
TComparedContours TContour::CompareEx(const TContour& aContour) const {
    TComparedContours invalid;
    invalid.Valid = false;
    const qsizetype count = Count();
    if (count == 0 || aContour.Count() == 0 || count != aContour.Count()) return invalid;
    const TDoubleRect boxA = CalculateVisualBoundingBox();
    const TDoubleRect boxB = aContour.CalculateVisualBoundingBox();
    // Shapes this thin have no dependable proportions, and the relative positions below divide by
    // width and height.
    for (const TDoubleRect& box : {boxA, boxB})
        if (box.Width() < kMinimumCompareSize || box.Height() < kMinimumCompareSize) return invalid;

    const TCoordinatePoint centreA = CalcCenter();
    const TCoordinatePoint centreB = aContour.CalcCenter();
    const auto relative = [](const TDoubleRect& aBox, const TCoordinatePoint& aPoint) {
        const double width = aBox.Width();
        const double height = aBox.Height();
        // Gives the place of a point as a share of its box: X = 150 in a box from 100 to 300
        // becomes 0.25. This makes contours of different weight or width comparable.
        return TCoordinatePoint{SameValueE4(width, 0) ? 0 : (aPoint.X - aBox.Left) / width,
                                SameValueE4(height, 0) ? 0 : (aPoint.Y - aBox.Top) / height};
    };
    const auto fromCentre = [](const TCoordinatePoint& aPoint, const TCoordinatePoint& aCentre) {
        return TCoordinatePoint{aPoint.X - aCentre.X, aPoint.Y - aCentre.Y};
    };
    std::vector<TCoordinatePoint> relA(static_cast<size_t>(count));
    std::vector<TCoordinatePoint> relB(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        relA[size_t(i)] = relative(boxA, Items(i)->Coordinate);
        relB[size_t(i)] = relative(boxB, aContour.Items(i)->Coordinate);
    }

    const auto score = [&](qsizetype aStart, bool aForward) -> std::optional<double> {
        const qsizetype step = aForward ? 1 : -1;
        double sum = 0;
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype m = aContour.RealIndex(aStart + step * k);
            // The previous point is meant in walking order. Backwards from start 2 the partner is
            // 2 and its predecessor 3, so that the same edge is compared on both contours.
            const qsizetype mPrevious = aContour.RealIndex(aStart + step * (k - 1));
            const TTrueTypePoint* a = Items(k);
            const TTrueTypePoint* b = aContour.Items(m);
            // A single pair of differing on-curve flags rules out this start, however well the
            // positions fit.
            if (a->OnCurve != b->OnCurve) return std::nullopt;
            const TCoordinatePoint middleA =
                fromCentre(MidPoint(RealPoint(k - 1)->Coordinate, a->Coordinate), centreA);
            const TCoordinatePoint middleB =
                fromCentre(MidPoint(aContour.Items(mPrevious)->Coordinate, b->Coordinate), centreB);
            sum += PointDistance(middleA, middleB);
            const double placement = PointDistance(relA[size_t(k)], relB[size_t(m)]);
            // The distance from the centres is weighted by how differently the points are placed
            // in their boxes. A distance of 10 with a placement difference of 0.5 counts as 15.
            sum += PointDistance(fromCentre(a->Coordinate, centreA),
                                 fromCentre(b->Coordinate, centreB)) *
                   (1 + placement);
        }
        return sum;
    };

    // With two places or fewer, start and direction cannot be told apart by shape, so the points
    // are paired as they stand. If their flags do not fit, the full search still follows.
    if (DiverseCount() <= 2 || aContour.DiverseCount() <= 2) {
        if (const std::optional<double> first = score(0, true)) {
            TComparedContours result;
            result.Score = *first;
            return result;
        }
    }

    const auto best = [&](bool aForward) {
        TComparedContours result = invalid;
        for (qsizetype start = 0; start < count; ++start) {
            const std::optional<double> candidate = score(start, aForward);
            if (!candidate) continue;
            // Starts are tried in ascending order and ties do not replace the best one, so equal
            // scores keep the lowest start index.
            if (!result.Valid || *candidate < result.Score - kScoreMargin) {
                result.Valid = true;
                result.SameDirection = aForward;
                result.StartIndex = start;
                result.Score = *candidate;
            }
        }
        return result;
    };
    const TComparedContours forward = best(true);
    const TComparedContours reversed = best(false);
    // This also covers the case that neither direction fits: reversed is then invalid as well and
    // tells the caller so.
    if (!forward.Valid) return reversed;
    // The opposite direction has to win clearly, and it is still refused when both contours surely
    // turn the same way. The costly ContourDirectionSure runs only at this point. Two uncertain
    // answers do not count as agreement.
    if (reversed.Valid && reversed.Score < forward.Score - kScoreMargin && !IsTiny() &&
        !aContour.IsTiny()) {
        const TContourDirection mine = ContourDirectionSure();
        const TContourDirection other = aContour.ContourDirectionSure();
        const bool sameSure = (mine == cdClockwise && other == cdClockwise) ||
                              (mine == cdCounterClockwise && other == cdCounterClockwise);
        if (!sameSure) return reversed;
    }
    return forward;
}

bool TContour::CoordinateExists(const TCoordinatePoint& TheCoordinate, bool OnCurveOnly) const {
    if (Count() == 0) return false;
    const TCoordinatePoint target = TheCoordinate.Round();
    for (const TTrueTypePoint* point : *this) {
        if (OnCurveOnly && !point->OnCurve) continue;
        const TCoordinatePoint rounded = point->Coordinate.Round();
        if (rounded.X == target.X && rounded.Y == target.Y) return true;
    }
    return false;
}

bool TContour::EqualCoordinates(TCoordinateList* TheIntersectingPoints) const {
    const qsizetype count = Count();
    if (count < 4) return false;
    bool found = false;
    for (qsizetype i = 0; i < count; ++i) {
        if (!Items(i)->OnCurve) continue;
        const TCoordinatePoint a = Items(i)->Coordinate.Round();
        // Neighbours may coincide without the outline meeting itself, so only points at least two
        // apart are compared. The first and last are neighbours too and are skipped below. With 5
        // points, index 0 is checked against 2 and 3. Under 4 points all are neighbours.
        for (qsizetype j = i + 2; j < count; ++j) {
            if (i == 0 && j == count - 1) continue;
            if (!Items(j)->OnCurve) continue;
            const TCoordinatePoint b = Items(j)->Coordinate.Round();
            if (a.X != b.X || a.Y != b.Y) continue;
            found = true;
            if (TheIntersectingPoints != nullptr) TheIntersectingPoints->AddCoordinateUnique(a);
        }
    }
    return found;
}

// Compares the bearing of each edge with its counterpart and counts those turned by roughly a
// right angle, a sign that the points are paired with the wrong edges.
bool TContour::CompatibleAngles(const TContour& aContour) const {
    const qsizetype count = Count();
    if (count != aContour.Count()) return false;
    qsizetype turned = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const TCoordinatePoint& a0 = RealPoint(i - 1)->Coordinate;
        const TCoordinatePoint& a1 = Items(i)->Coordinate;
        const TCoordinatePoint& b0 = aContour.RealPoint(i - 1)->Coordinate;
        const TCoordinatePoint& b1 = aContour.Items(i)->Coordinate;
        // An edge without length has no bearing. It is not counted as turned, though it still
        // counts in the total below.
        if (a0.IsEqual(a1) || b0.IsEqual(b1)) continue;
        double difference = std::abs(PointAngleDeg(a0, a1) - PointAngleDeg(b0, b1));
        // Takes the shorter way round: bearings of 350 and 10 differ by 340, which becomes 20.
        if (difference > 180) difference = 360 - difference;
        if (std::abs(difference - 90) < kTurnedEdgeTolerance) ++turned;
    }
    // Fewer than a sixth of the edges may be turned. With 12 points one is accepted and two are
    // not; with 4 points none is. Two empty contours give false.
    return double(turned) < double(count) / 6;
}

// The distance of the flattened vertices: exact enough for the gap between
// two strokes, and cheap.
double TContour::DistanceBetweenContours(const TContour& TheContour) const {
    const auto flatten = [](const TContour& aContour, TPolyPolyGon& aPolygon) {
        aPolygon.MinScale = kDistanceScale;
        aPolygon.AddOutlines(aContour, kDistanceScale);
        // Each contour must flatten to exactly one polygon; otherwise the method returns -1, which
        // CalculateMinDistanceBetweenContours skips.
        return aPolygon.NumberOfContours == 1;
    };
    TPolyPolyGon first;
    TPolyPolyGon second;
    if (!flatten(*this, first) || !flatten(TheContour, second)) return -1;
    double best = -1;
    for (int32_t a = 0; a < first.NumberOfPoints; ++a) {
        const TPoint& p = first.PolysArray[size_t(a)];
        for (int32_t b = 0; b < second.NumberOfPoints; ++b) {
            const TPoint& q = second.PolysArray[size_t(b)];
            const double dx = double(p.X) - q.X;
            const double dy = double(p.Y) - q.Y;
            // Squared distances are enough for finding the smallest, so the root is taken only
            // once at the end. A gap of 3 by 4 is held as 25 and returned as 5.
            const double squared = dx * dx + dy * dy;
            if (best < 0 || squared < best) best = squared;
        }
    }
    return std::sqrt(best);
}

}  // namespace qm
