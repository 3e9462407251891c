// Compares contours with how fontTools reads the same points. The expected
// values are in tests/data/outline/contour_oracle.json, written by
// tools/make_contour_oracle.py.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "outline/contours/OutlineContours.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

using TI = TIntersecting;

// Parsed on the first call and kept in a function static, so the tests share one copy and the
// reference stays valid.
const QJsonObject& Oracle() {
    static const QJsonObject oracle =
        test::JsonFixture(QStringLiteral("outline/contour_oracle.json"));
    return oracle;
}

// A missing or misspelled name gives an empty array, and a loop over that would pass without
// comparing anything, so emptiness is recorded as a failure. EXPECT is needed because gtest's
// fatal assertions work only in functions returning void.
QJsonArray Cases(const char* aName) {
    const QJsonArray cases = Oracle().value(QLatin1String(aName)).toArray();
    EXPECT_FALSE(cases.isEmpty()) << aName;
    return cases;
}

TCoordinatePoint Point(const QJsonValue& aValue) {
    const QJsonArray a = aValue.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble()};
}

// A kind other than "quadratic" gives a cubic contour, and a case without a closed entry counts as
// closed.
std::unique_ptr<TContour> ContourOf(const QJsonObject& aCase) {
    const bool quadratic = aCase.value("kind").toString() == QLatin1String("quadratic");
    auto contour = std::make_unique<TContour>(quadratic ? bcQuadraticTTF : bcCubicCFF);
    contour->SetClosed(aCase.value("closed").toBool(true));
    for (const QJsonValue& value : aCase.value("points").toArray()) {
        const QJsonArray p = value.toArray();
        // The third entry must be a JSON true or false: toBool() returns false for a number, so a
        // 1 there would turn an on-curve point into a control point.
        contour->AddNewPointDouble(p.at(0).toDouble(), p.at(1).toDouble(), p.at(2).toBool());
    }
    return contour;
}

struct TSimpleSegment {
    TSegmentType Type = stUndefined;
    std::vector<TCoordinatePoint> Points;
};

std::vector<TSimpleSegment> OurSegments(const TContour& aContour) {
    std::vector<TSimpleSegment> segments;
    aContour.IterateSegments([&](const TContourSegment& s) {
        TSimpleSegment simple{s.SegmentType, {}};
        const TCoordinatePoint all[4] = {s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4};
        // A line uses two of the four point fields, a quadratic three and a cubic all four. The
        // rest is dropped, so whatever those fields hold cannot affect a comparison.
        const int used = s.SegmentType == stLine ? 2 : s.SegmentType == stQuadratic ? 3 : 4;
        simple.Points.assign(all, all + used);
        segments.push_back(simple);
    });
    return segments;
}

// Reads entries of the form [type, [[x, y], ...]]. The point count comes from the fixture and not
// from the type, so SameSegment also notices an entry with too few or too many points.
std::vector<TSimpleSegment> ExpectedSegments(const QJsonArray& aSegments) {
    std::vector<TSimpleSegment> segments;
    for (const QJsonValue& value : aSegments) {
        const QJsonArray entry = value.toArray();
        const QString type = entry.at(0).toString();
        TSimpleSegment simple;
        simple.Type = type == QLatin1String("line")        ? stLine
                      : type == QLatin1String("quadratic") ? stQuadratic
                                                           : stCubic;
        for (const QJsonValue& p : entry.at(1).toArray())
            simple.Points.push_back(Point(p));
        segments.push_back(simple);
    }
    return segments;
}

bool SameSegment(const TSimpleSegment& a, const TSimpleSegment& b) {
    if (a.Type != b.Type || a.Points.size() != b.Points.size()) return false;
    for (size_t k = 0; k < a.Points.size(); ++k)
        if (std::abs(a.Points[k].X - b.Points[k].X) > 1e-9 ||
            std::abs(a.Points[k].Y - b.Points[k].Y) > 1e-9)
            return false;
    return true;
}

// A closed contour may start its walk elsewhere than fontTools does; the
// segments must agree in cyclic order.
bool SameCyclicSequence(const std::vector<TSimpleSegment>& aOurs,
                        const std::vector<TSimpleSegment>& aExpected, bool aCyclic) {
    if (aOurs.size() != aExpected.size()) return false;
    const size_t n = aOurs.size();
    // Tries each start of our walk against the fixed expected order: with three segments and shift
    // 1, ours 1, 2, 0 meet expected 0, 1, 2. An open contour has a real first segment, so only
    // shift 0 is allowed.
    for (size_t shift = 0; shift < (aCyclic ? n : 1); ++shift) {
        bool all = true;
        for (size_t k = 0; k < n && all; ++k)
            all = SameSegment(aOurs[(shift + k) % n], aExpected[k]);
        if (all) return true;
    }
    // Two empty sequences match. In the cyclic case the loop above does not run for n = 0, so the
    // answer has to come from here.
    return n == 0;
}

// The distance from aPoint to the nearest of the quadratic pieces.
double DistanceToSpline(const std::vector<TBezierQuadratic>& aSpline,
                        const TCoordinatePoint& aPoint) {
    // Returned as it is when no piece yields a point, so a missing spline shows up as an enormous
    // deviation and not as a perfect fit.
    double best = 1e300;
    for (const TBezierQuadratic& piece : aSpline) {
        const TNearestPointOnBezierQuadraticResult nearest =
            TI::FindNearestPointOnBezierMargin(piece, aPoint, 0, 1, 1e9, {});
        if (nearest.Found) best = std::min(best, nearest.Distance);
    }
    return best;
}

}  // namespace

TEST(ContourOracle, SegmentDecodingMatchesPointToSegmentPen) {
    int index = 0;
    for (const QJsonValue& value : Cases("segments")) {
        const QJsonObject c = value.toObject();
        const std::unique_ptr<TContour> contour = ContourOf(c);
        const std::vector<TSimpleSegment> ours = OurSegments(*contour);
        const std::vector<TSimpleSegment> expected =
            ExpectedSegments(c.value("segments").toArray());
        EXPECT_TRUE(SameCyclicSequence(ours, expected, contour->Closed()))
            << "case " << index << " (" << c.value("kind").toString().toStdString()
            << (contour->Closed() ? " closed" : " open") << "): " << ours.size() << " segments, "
            << expected.size() << " expected";
        ++index;
    }
}

TEST(ContourOracle, QuadraticToCubicIsExact) {
    int index = 0;
    for (const QJsonValue& value : Cases("segments")) {
        const QJsonObject c = value.toObject();
        // Counted before the skip below so that skipped cases keep their place in the numbering;
        // the messages therefore print index - 1.
        ++index;
        if (c.value("kind").toString() != QLatin1String("quadratic") || !c.value("closed").toBool())
            continue;
        const std::unique_ptr<TContour> contour = ContourOf(c);
        // Taken before the conversion, which changes the contour in place.
        const std::vector<TSimpleSegment> original = OurSegments(*contour);
        contour->SetBezierCurve(bcCubicCFF, 1);
        ASSERT_EQ(contour->BezierCurve(), bcCubicCFF);
        const std::vector<TSimpleSegment> converted = OurSegments(*contour);
        ASSERT_EQ(converted.size(), original.size()) << "case " << index - 1;
        // Each segment comes back reversed, as a cubic for a quadratic.
        for (const TSimpleSegment& segment : original) {
            // The partner is found by its end points and not by its position, since reversal
            // changes the order of the segments too.
            const auto match = std::find_if(converted.begin(), converted.end(), [&](const auto& s) {
                return s.Points.front().IsEqual(segment.Points.back()) &&
                       s.Points.back().IsEqual(segment.Points.front());
            });
            ASSERT_NE(match, converted.end()) << "case " << index - 1;
            if (segment.Type == stLine) {
                EXPECT_EQ(match->Type, stLine);
                continue;
            }
            ASSERT_EQ(match->Type, stCubic);
            const TBezierQuadratic q{segment.Points[0], segment.Points[1], segment.Points[2]};
            const TBezierCubic cubic{match->Points[0], match->Points[1], match->Points[2],
                                     match->Points[3]};
            for (int k = 0; k <= 200; ++k) {
                const double t = k / 200.0;
                // Raising a quadratic to a cubic keeps the parameter as well as the shape, so
                // points can be compared at matching parameters without a nearest-point search.
                // The reversed cubic runs backwards: t = 0.25 here belongs to 0.75 there.
                const TCoordinatePoint a = QuadraticPoint(q, t);
                const TCoordinatePoint b = CubicPoint(cubic, 1 - t);
                EXPECT_NEAR(a.X, b.X, 1e-9);
                EXPECT_NEAR(a.Y, b.Y, 1e-9);
            }
        }
    }
}

// Converts one cubic per case and judges it by distance and by piece count. Distance alone could
// be met by splitting very finely, so the count is limited per case and again over the sum.
TEST(ContourOracle, CubicToQuadraticStaysWithinToleranceWithCu2quLikePieceCounts) {
    int ours = 0;
    int theirs = 0;
    int index = 0;
    for (const QJsonValue& value : Cases("cu2qu")) {
        const QJsonObject c = value.toObject();
        const QJsonArray p = c.value("cubic").toArray();
        const TBezierCubic cubic{Point(p.at(0)), Point(p.at(1)), Point(p.at(2)), Point(p.at(3))};
        const double tolerance = c.value("tolerance").toDouble();
        const int expectedPieces = c.value("pieces").toInt();

        TContour contour(bcCubicCFF);
        contour.AddNewCoordinatePoint(cubic.PointA, true);
        contour.AddNewCoordinatePoint(cubic.PointB, false);
        contour.AddNewCoordinatePoint(cubic.PointC, false);
        contour.AddNewCoordinatePoint(cubic.PointD, true);
        contour.SetBezierCurve(bcQuadraticTTF, tolerance);
        ASSERT_EQ(contour.BezierCurve(), bcQuadraticTTF);

        // The line back from the cubic's end, reversed with the contour.
        const auto closingLine = [&](const TContourSegment& s) {
            // Accepts both directions, so the test does not depend on the reversal. The line has
            // to be left out because it is no part of the cubic and would add to the piece count.
            return (s.fPoint1.IsEqual(cubic.PointD) && s.fPoint2.IsEqual(cubic.PointA)) ||
                   (s.fPoint1.IsEqual(cubic.PointA) && s.fPoint2.IsEqual(cubic.PointD));
        };
        std::vector<TBezierQuadratic> spline;
        int pieces = 0;
        contour.IterateSegments([&](const TContourSegment& s) {
            if (s.SegmentType == stQuadratic) {
                spline.push_back(s.ToBezierRecQuadratic());
                ++pieces;
            } else if (s.SegmentType == stLine && !closingLine(s)) {
                // A flat piece becomes a line.
                spline.push_back({s.fPoint1, MidPoint(s.fPoint1, s.fPoint2), s.fPoint2});
                ++pieces;
            }
        });
        // Measured from 2001 points of the cubic to the spline, so a gap in the spline counts as
        // deviation too.
        double deviation = 0;
        for (int k = 0; k <= 2000; ++k)
            deviation =
                std::max(deviation, DistanceToSpline(spline, CubicPoint(cubic, k / 2000.0)));
        // The fit is judged at samples 0.02 apart; between them the curves may
        // part by a hair more.
        EXPECT_LE(deviation, tolerance * 1.02) << "case " << index << ", " << pieces << " pieces";
        // Leaves room for short curves, where one extra split weighs heavily: 1 expected piece
        // allows 4, and 3 allow 8.
        EXPECT_LE(pieces, 2 * expectedPieces + 2) << "case " << index;
        ours += pieces;
        theirs += expectedPieces;
        ++index;
    }
    // The sum may exceed cu2qu's by half, which is stricter than the limit per case. Multiplying
    // before the integer division matters: 101 expected pieces allow 151, while 3 / 2 on its own
    // would be 1.
    EXPECT_LE(ours, theirs * 3 / 2) << ours << " pieces against cu2qu's " << theirs;
}

TEST(ContourOracle, BoxesMatchBoundsPens) {
    int index = 0;
    for (const QJsonValue& value : Cases("bounds")) {
        const QJsonObject c = value.toObject();
        const std::unique_ptr<TContour> contour = ContourOf(c);
        const QJsonArray exact = c.value("bounds").toArray();
        const QJsonArray control = c.value("controlBounds").toArray();
        // The visual box has to fit the curve itself, while the full box also takes in the control
        // points. They differ where a control point lies beyond the curve.
        const TDoubleRect visual = contour->CalculateVisualBoundingBox();
        const TDoubleRect full = contour->CalculateFullBoundingBox();
        const double tolerance = 1e-6;
        EXPECT_NEAR(visual.Left, exact.at(0).toDouble(), tolerance) << "case " << index;
        // The fixture keeps the fontTools order xMin, yMin, xMax, yMax, so Top is the smaller y
        // and Bottom the larger.
        EXPECT_NEAR(visual.Top, exact.at(1).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(visual.Right, exact.at(2).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(visual.Bottom, exact.at(3).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(full.Left, control.at(0).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(full.Top, control.at(1).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(full.Right, control.at(2).toDouble(), tolerance) << "case " << index;
        EXPECT_NEAR(full.Bottom, control.at(3).toDouble(), tolerance) << "case " << index;
        ++index;
    }
}

TEST(ContourOracle, DirectionAgreesWithAreaSign) {
    int index = 0;
    for (const QJsonValue& value : Cases("area")) {
        const QJsonObject c = value.toObject();
        const std::unique_ptr<TContour> contour = ContourOf(c);
        // A clockwise contour in y-up coordinates has a negative area.
        const bool clockwise = c.value("area").toDouble() < 0;
        const TContourDirection expected = clockwise ? cdClockwise : cdCounterClockwise;
        EXPECT_EQ(int(contour->ContourDirection()), int(expected)) << "case " << index;
        EXPECT_EQ(int(contour->TryGetContourDirection()), int(expected)) << "case " << index;
        if (contour->BezierCurve() == bcQuadraticTTF) {
            EXPECT_EQ(int(contour->ContourDirectionSure()), int(expected)) << "case " << index;
            // A simple closed contour turns through one full circle in total. The sign is opposite
            // to the mathematical one: clockwise counts as +360.
            EXPECT_NEAR(contour->CalcContourAngleInternal(), clockwise ? 360 : -360, 1e-6)
                << "case " << index;
        } else {
            // Without on-curve points at its extremes a cubic may turn by more
            // than half a circle inside one segment, which the turn sum cannot
            // see; the sure direction then stays open.
            const TContourDirection sure = contour->ContourDirectionSure();
            EXPECT_TRUE(sure == expected || sure == cdNotCalculated) << "case " << index;
        }
        ++index;
    }
}
