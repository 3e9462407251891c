// Compares the toolbox with fontTools' bezierTools. The expected values are in
// tests/data/outline/bezier_oracle.json, written by tools/make_bezier_oracle.py.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <vector>

#include "outline/Intersecting.h"
#include "outline/IntersectingBeziers.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

using TI = TIntersecting;

// This value has two jobs: it is the allowed error in solver, bounds and split checks, and the gap
// below which SortedDistinct merges two roots. Raising it therefore also makes the root counts
// less strict.
constexpr double kSolverTolerance = 1e-6;
// A distance between two points, not between parameters. It pairs a reported crossing with an
// expected one, so expected crossings in a case should lie further apart than this to pair without
// ambiguity.
constexpr double kCrossingTolerance = 1e-3;
// Crossings are reported at the middle of the flat piece they were found on.
constexpr double kQuadraticParameterTolerance = 0.006;

// The static is built on the first call and shared by the later ones, so the fixture is read once
// and the returned reference stays valid while the tests run.
const QJsonObject& Oracle() {
    static const QJsonObject oracle =
        test::JsonFixture(QStringLiteral("outline/bezier_oracle.json"));
    return oracle;
}

// Returning by value lets a test loop directly over the call, because the range-for keeps the
// returned array alive until the loop ends.
QJsonArray Cases(const char* aName) {
    const QJsonArray cases = Oracle().value(QLatin1String(aName)).toArray();
    // A missing or misspelled key gives an empty array, and a loop over it would pass without
    // checking anything. The check is EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_FALSE(cases.isEmpty()) << aName;
    return cases;
}

std::vector<double> Doubles(const QJsonValue& aValue) {
    std::vector<double> values;
    for (const QJsonValue& v : aValue.toArray())
        values.push_back(v.toDouble());
    return values;
}

TCoordinatePoint Point(const QJsonValue& aValue) {
    const QJsonArray a = aValue.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble()};
}

std::vector<TCoordinatePoint> Points(const QJsonValue& aValue) {
    std::vector<TCoordinatePoint> points;
    for (const QJsonValue& v : aValue.toArray())
        points.push_back(Point(v));
    return points;
}

// The caller must pass at least three points, since the indexing is unchecked; Cubic below needs
// four.
TBezierQuadratic Quadratic(const std::vector<TCoordinatePoint>& p) {
    return {p[0], p[1], p[2]};
}
TBezierCubic Cubic(const std::vector<TCoordinatePoint>& p) {
    return {p[0], p[1], p[2], p[3]};
}

// The argument is a copy, so sorting leaves the caller's list as it was. Each value is compared
// with the last one kept, not with its neighbour: 0, 0.8e-6 and 1.6e-6 become 0 and 1.6e-6.
std::vector<double> SortedDistinct(std::vector<double> aValues) {
    std::sort(aValues.begin(), aValues.end());
    std::vector<double> distinct;
    for (double v : aValues)
        if (distinct.empty() || v - distinct.back() > kSolverTolerance) distinct.push_back(v);
    return distinct;
}

// Compares roots as sets: order and multiplicity drop out, so a double root reported as {1, 1}
// matches an expected {1}.
void ExpectRoots(const std::vector<double>& aActual, const std::vector<double>& aExpected,
                 int aCase) {
    const std::vector<double> actual = SortedDistinct(aActual);
    const std::vector<double> expected = SortedDistinct(aExpected);
    // Leaves this helper before the loop can index past the shorter list. The calling test goes on
    // with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << "case " << aCase;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], kSolverTolerance) << "case " << aCase;
}

void ExpectBox(const TDoubleRect& aBox, const std::vector<double>& aExpected, int aCase) {
    // fontTools gives (xMin, yMin, xMax, yMax); glyph space keeps the smaller y in Top.
    EXPECT_NEAR(aBox.Left, aExpected[0], kSolverTolerance) << "case " << aCase;
    EXPECT_NEAR(aBox.Top, aExpected[1], kSolverTolerance) << "case " << aCase;
    EXPECT_NEAR(aBox.Right, aExpected[2], kSolverTolerance) << "case " << aCase;
    EXPECT_NEAR(aBox.Bottom, aExpected[3], kSolverTolerance) << "case " << aCase;
}

// The common form of the matches from both collectors, so that one check serves line and curve
// crossings. T1 belongs to the first curve passed and T2 to the second; T2 stays 0 when the other
// shape is a line.
struct Crossing {
    TCoordinatePoint Point;
    double T1 = 0;
    double T2 = 0;
};

// Every expected crossing is found once within the tolerance, and nothing else is.
void ExpectCrossings(const std::vector<Crossing>& aActual, const QJsonArray& aExpected,
                     double aT1Tolerance, double aT2Tolerance, bool aHasT2, int aCase) {
    // Together with the used flags this rules out extra crossings: if the counts agree and every
    // expected crossing claims a different reported one, none is left over.
    ASSERT_EQ(aActual.size(), size_t(aExpected.size())) << "case " << aCase;
    // Without these flags one reported crossing could satisfy two expected ones at the same place,
    // for example where a curve passes through a point twice.
    std::vector<bool> used(aActual.size(), false);
    for (const QJsonValue& value : aExpected) {
        const QJsonObject expected = value.toObject();
        const TCoordinatePoint point = Point(expected.value("point"));
        // The fixture names the parameter "t" where a curve meets a line, and "t1" and "t2" where
        // two curves meet.
        const double t1 = expected.value(aHasT2 ? "t1" : "t").toDouble();
        bool matched = false;
        for (size_t i = 0; i < aActual.size() && !matched; ++i) {
            // Pairing goes by position alone, and the first free crossing near enough is taken.
            // The parameters are compared afterwards, so a wrong parameter fails as such and not
            // as a missing crossing.
            if (used[i] || PointDistance(aActual[i].Point, point) > kCrossingTolerance) continue;
            used[i] = matched = true;
            EXPECT_NEAR(aActual[i].T1, t1, aT1Tolerance) << "case " << aCase;
            if (aHasT2) {
                EXPECT_NEAR(aActual[i].T2, expected.value("t2").toDouble(), aT2Tolerance)
                    << "case " << aCase;
            }
        }
        EXPECT_TRUE(matched) << "case " << aCase << ": no crossing near (" << point.X << ", "
                             << point.Y << ")";
    }
}

// The two overloads let the tests treat both collector types alike. The 0 for T2 is a filler that
// ExpectCrossings does not read when aHasT2 is false.
std::vector<Crossing> FromCollector(const TIntersectingLineBezier& aCollector) {
    std::vector<Crossing> crossings;
    for (const auto& m : aCollector.Match)
        crossings.push_back({m.CrossPoint, m.CrossT, 0});
    return crossings;
}

std::vector<Crossing> FromCollector(const TIntersectingBeziers& aCollector) {
    std::vector<Crossing> crossings;
    for (const auto& m : aCollector.Match)
        crossings.push_back({m.CrossPoint, m.CrossT1, m.CrossT2});
    return crossings;
}

// A piece of a curve reached by halving along a path of L and R.
template <typename Curve, typename Split>
Curve Piece(Curve aCurve, const QString& aPath, Split aSplit) {
    // With the path "LR" the first step keeps t from 0 to 0.5, and the second keeps the right half
    // of that, 0.25 to 0.5. An empty path returns the curve unchanged.
    for (QChar side : aPath) {
        // Separate outputs for each step keep the curve being split apart from the halves being
        // written.
        Curve left, right;
        aSplit(aCurve, left, right);
        aCurve = side == QLatin1Char('L') ? left : right;
    }
    return aCurve;
}

}  // namespace

// The coefficients run from the highest power down, here and in the cubic test.
TEST(BezierOracle, SolveQuadratic) {
    int index = 0;
    for (const QJsonValue& value : Cases("solveQuadratic")) {
        const std::vector<double> c = Doubles(value.toObject().value("coefficients"));
        // A new list for each case keeps the roots of one case out of the count of the next.
        TSolutions roots;
        SolveQuadratic(c[0], c[1], c[2], roots);
        ExpectRoots(roots, Doubles(value.toObject().value("roots")), index++);
    }
}

TEST(BezierOracle, SolveCubic) {
    int index = 0;
    for (const QJsonValue& value : Cases("solveCubic")) {
        const std::vector<double> c = Doubles(value.toObject().value("coefficients"));
        TSolutions roots;
        TI::SolveCubic(c[0], c[1], c[2], c[3], roots);
        ExpectRoots(roots, Doubles(value.toObject().value("roots")), index++);
    }
}

TEST(BezierOracle, CurveBounds) {
    // The index runs on through both loops. With five quadratic cases, for instance, the first
    // cubic one would be reported as case 5.
    int index = 0;
    for (const QJsonValue& value : Cases("quadraticBounds")) {
        const std::vector<TCoordinatePoint> p = Points(value.toObject().value("curve"));
        ExpectBox(TI::MakeBoundingBoxFromQuadratic(Quadratic(p)),
                  Doubles(value.toObject().value("bounds")), index++);
    }
    for (const QJsonValue& value : Cases("cubicBounds")) {
        const std::vector<TCoordinatePoint> p = Points(value.toObject().value("curve"));
        ExpectBox(TI::MakeBoundingBoxFromCubic(p[0], p[1], p[2], p[3]),
                  Doubles(value.toObject().value("bounds")), index++);
    }
}

TEST(BezierOracle, RepeatedHalvingMatchesSplitAtT) {
    int index = 0;
    for (const QJsonValue& value : Cases("split")) {
        const QJsonObject c = value.toObject();
        const std::vector<TCoordinatePoint> p = Points(c.value("curve"));
        const std::vector<TCoordinatePoint> expected = Points(c.value("piece"));
        const QString path = c.value("path").toString();
        std::vector<TCoordinatePoint> actual;
        // The number of control points decides the type of curve: three make a quadratic, and
        // anything else is read as a cubic.
        if (p.size() == 3) {
            const TBezierQuadratic piece = Piece(Quadratic(p), path, TI::SubDivideBezier);
            actual = {piece.PointA, piece.PointB, piece.PointC};
        } else {
            const TBezierCubic piece = Piece(Cubic(p), path, TI::SubDivideBezierCubic);
            actual = {piece.PointA, piece.PointB, piece.PointC, piece.PointD};
        }
        // Directly in a test body ASSERT ends the whole test, so the remaining split cases are not
        // run after a mismatch here.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].X, expected[i].X, kSolverTolerance) << "case " << index;
            EXPECT_NEAR(actual[i].Y, expected[i].Y, kSolverTolerance) << "case " << index;
        }
        ++index;
    }
}

TEST(BezierOracle, LineLine) {
    int index = 0;
    for (const QJsonValue& value : Cases("lineLine")) {
        const QJsonObject c = value.toObject();
        const std::vector<TCoordinatePoint> l1 = Points(c.value("line1"));
        const std::vector<TCoordinatePoint> l2 = Points(c.value("line2"));
        const TLineDouble line1{l1[0], l1[1]};
        const TLineDouble line2{l2[0], l2[1]};
        const TCoordinatePoint expected = Point(c.value("point"));
        TCoordinatePoint full;
        // The full-line form ignores where the segments end, so it must find the point even in
        // cases marked as not inside. Parallel lines cannot be used as cases here.
        ASSERT_TRUE(TI::IntersectingFullLines(line1, line2, full)) << "case " << index;
        EXPECT_LE(PointDistance(full, expected), kCrossingTolerance) << "case " << index;
        TCoordinatePoint segment;
        // The null pointer means that no points are excluded. The segment form must agree with the
        // fixture on whether the crossing lies within both segments.
        const bool inside = TI::IntersectingLines(line1, line2, nullptr, segment);
        EXPECT_EQ(inside, c.value("inside").toBool()) << "case " << index;
        if (inside) {
            EXPECT_LE(PointDistance(segment, expected), kCrossingTolerance) << "case " << index;
        }
        ++index;
    }
}

TEST(BezierOracle, CurveLine) {
    int index = 0;
    for (const QJsonValue& value : Cases("quadraticLine")) {
        const QJsonObject c = value.toObject();
        const std::vector<TCoordinatePoint> line = Points(c.value("line"));
        TIntersectingLineBezier collector;
        TI::IntersectingBezierWithDoubleLine(Quadratic(Points(c.value("curve"))),
                                             TLineDouble{line[0], line[1]}, nullptr, nullptr,
                                             collector);
        // A line crossing has no second parameter, so the T2 tolerance of 0 is never applied.
        ExpectCrossings(FromCollector(collector), c.value("crossings").toArray(),
                        kQuadraticParameterTolerance, 0, false, index++);
    }
    for (const QJsonValue& value : Cases("cubicLine")) {
        const QJsonObject c = value.toObject();
        const std::vector<TCoordinatePoint> line = Points(c.value("line"));
        TIntersectingLineBezier collector;
        TI::IntersectingBezierCubicWithDoubleLine(Cubic(Points(c.value("curve"))),
                                                  TLineDouble{line[0], line[1]}, nullptr, nullptr,
                                                  collector);
        // The cubic parameter is held to 1e-4, sixty times tighter than the 0.006 allowed for
        // quadratics.
        ExpectCrossings(FromCollector(collector), c.value("crossings").toArray(), 1e-4, 0, false,
                        index++);
    }
}

TEST(BezierOracle, CurveCurve) {
    int index = 0;
    for (const QJsonValue& value : Cases("quadraticQuadratic")) {
        const QJsonObject c = value.toObject();
        TIntersectingBeziers collector;
        TI::IntersectingBeziers(Quadratic(Points(c.value("curve1"))),
                                Quadratic(Points(c.value("curve2"))), nullptr, nullptr, collector);
        ExpectCrossings(FromCollector(collector), c.value("crossings").toArray(),
                        kQuadraticParameterTolerance, kQuadraticParameterTolerance, true, index++);
    }
    for (const QJsonValue& value : Cases("quadraticCubic")) {
        const QJsonObject c = value.toObject();
        TIntersectingBeziers collector;
        // The quadratic goes first, so T1 is its parameter and T2 that of the cubic. Swapping the
        // arguments would need t1 and t2 swapped in the fixture as well.
        TI::IntersectingBezierQuadraticCubic(Quadratic(Points(c.value("curve1"))),
                                             Cubic(Points(c.value("curve2"))), nullptr, nullptr,
                                             collector);
        // Both parameters get the wide quadratic tolerance, although the second curve is a cubic.
        ExpectCrossings(FromCollector(collector), c.value("crossings").toArray(),
                        kQuadraticParameterTolerance, kQuadraticParameterTolerance, true, index++);
    }
    for (const QJsonValue& value : Cases("cubicCubic")) {
        const QJsonObject c = value.toObject();
        TIntersectingBeziers collector;
        TI::IntersectingBeziersCubic(Cubic(Points(c.value("curve1"))),
                                     Cubic(Points(c.value("curve2"))), nullptr, nullptr, collector);
        ExpectCrossings(FromCollector(collector), c.value("crossings").toArray(), 1e-4, 1e-4, true,
                        index++);
    }
}
