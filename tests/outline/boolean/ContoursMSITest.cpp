// Working contours of the boolean engine: shared points, segments, inside
// tests, classification, the crossing pass, self-crossing splits, directions
// and the list's time limit.
#include <gtest/gtest.h>

#include <memory>

#include "outline/boolean/BooleanTestSupport.h"
#include "outline/boolean/ContoursMSI.h"
#include "outline/boolean/ContoursMSIGeometry.h"

using namespace qm;
using namespace qm::test;

namespace {

// Assign does the real work here: it writes out implied knots and drops duplicate ones, so tests
// that need an exact point list add the points one by one instead. The curve kind comes from the
// source contour.
std::unique_ptr<TContourMSI> Working(const TContour& aContour) {
    auto working = std::make_unique<TContourMSI>(aContour.BezierCurve());
    working->Assign(aContour);
    return working;
}

// Counts points, not records: a point linked to several partners adds 1, because the comparison
// yields 0 or 1.
qsizetype LinkedPoints(const TContourMSI& aContour) {
    qsizetype count = 0;
    for (const TTrueTypePointMSI* p : aContour)
        count += p->CrossContourPointList.Count() > 0;
    return count;
}

// --- Copying and shared points ---------------------------------------------------------------

TEST(ContourMSI, AssignMakesImpliedKnotsExplicitAndAssignToDropsThem) {
    // on, off, off, on(duplicate), on: a midpoint goes between the controls and
    // the duplicate knot goes.
    const auto source =
        Contour({{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}, {100, 0, true}});
    // Five points go in and five come out, but not the same five: the midpoint of (0, 100) and
    // (100, 100) is added at index 2 and one of the two knots at (100, 0) is dropped.
    const auto working = Working(*source);
    ASSERT_EQ(working->Count(), 5);
    EXPECT_TRUE(working->Items(2)->IsVirtual());
    EXPECT_TRUE(working->Items(2)->OnCurve);
    EXPECT_DOUBLE_EQ(working->Items(2)->Coordinate.X, 50);
    EXPECT_DOUBLE_EQ(working->Items(2)->Coordinate.Y, 100);

    // The target starts out cubic on purpose, so the check on its kind shows that AssignTo passes
    // on the kind of the source. Its four points are the five working ones without the virtual
    // midpoint.
    TContour back(bcCubicCFF);
    working->AssignTo(back);
    EXPECT_EQ(back.BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(back.Count(), 4);
}

TEST(ContourMSI, OffCurveStartMovesToTheNextKnot) {
    const auto source = Contour({{0, 100, false}, {100, 100, true}, {100, 0, true}, {0, 0, true}});
    // The walk now begins at (100, 100), and the control (0, 100) that stood first comes last, so
    // the curve from (0, 0) to (100, 100) still closes the contour.
    const auto working = Working(*source);
    EXPECT_TRUE(working->Items(0)->OnCurve);
    EXPECT_DOUBLE_EQ(working->Items(0)->Coordinate.X, 100);
    EXPECT_FALSE(working->Last()->OnCurve);
}

TEST(ContourMSI, SharedPointsLiveAsLongAsAnyHolder) {
    const auto square = Rectangle(0, 0, 100, 100);
    auto a = Working(*square);
    auto b = std::make_unique<TContourMSI>(bcQuadraticTTF);
    // BasicCopy takes over the point objects themselves, hence the equal pointers and a count of
    // 2. A change made through one contour would show in the other.
    b->BasicCopy(*a);
    EXPECT_EQ(a->Items(0), b->Items(0));
    EXPECT_EQ(a->Items(0)->RefCount(), 2);
    a.reset();
    // Still alive: the sanitizers would report a use after free here.
    EXPECT_EQ(b->Items(0)->RefCount(), 1);
    EXPECT_DOUBLE_EQ(b->Items(2)->Coordinate.X, 100);
}

TEST(ContourMSI, FreeingALinkedPointDropsItsPartnersRecords) {
    TContourMSIList list(0);
    // Add with a contour reference stores a copy: the temporary rectangle is gone at the end of
    // this statement, while the returned pointer is used until the list drops the contour.
    TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
    TContourMSI* b = list.Add(*Rectangle(50, 50, 150, 150));
    list.PrepairConnectionsBetweenTwoContours(a, b, 100, false);
    ASSERT_EQ(b->NumberOfConnectionsWithContour(a), 2);
    // Runs from the end because Delete closes the gap: the points still to be visited keep their
    // indices, and none is skipped.
    for (qsizetype i = a->Count() - 1; i >= 0; --i)
        if (a->Items(i)->CrossContourPointList.Count() > 0) a->Delete(i);
    // The sanitizers would report reading a freed point through b's records.
    EXPECT_EQ(b->NumberOfConnectionsWithContour(a), 0);
    // Looks at the records directly as well, since the connection count above covers links to a
    // and would not show a stray record of another kind.
    for (const TTrueTypePointMSI* p : *b)
        EXPECT_EQ(p->CrossContourPointList.Count(), 0);
}

TEST(ContourMSI, ListsCountReferences) {
    const auto square = Rectangle(0, 0, 100, 100);
    TContourMSIList first(0);
    TContourMSI* contour = first.Add(*square);
    {
        TContourMSIList second(0);
        // Add with a pointer shares the contour instead of copying it, so both lists hold the same
        // object. When the inner list goes out of scope it gives back its one reference and the
        // first list's contour lives on.
        second.Add(contour);
        EXPECT_EQ(contour->RefCount(), 2);
    }
    EXPECT_EQ(contour->RefCount(), 1);
    first.Delete(0);
    EXPECT_EQ(first.Count(), 0);
}

TEST(ContourMSI, ReverseFlipsTheCachedDirection) {
    const auto square = Rectangle(0, 0, 100, 100);
    auto working = Working(*square);
    // This call has to come before Reverse: it makes the contour work out its direction, so that
    // the second query can catch a cached value that was left unflipped.
    EXPECT_EQ(working->ContourDirection(), cdClockwise);
    working->Reverse();
    EXPECT_EQ(working->ContourDirection(), cdCounterClockwise);
    EXPECT_NEAR(working->CalcContourAngle(), -360, 1e-6);
    EXPECT_NEAR(working->CalcContourLength(), 500, 1e-6);
}

// --- Segments ---------------------------------------------------------------------------------

struct TSegmentCase {
    const char* Name;
    TBezierCurve Kind;
    std::vector<TPointSpec> Points;
    // Index is the point the read starts from; Advance is how many points ReadSegment must move it
    // on, so that the next read begins at the following segment.
    qsizetype Index;
    TSegmentType Type;
    qsizetype Advance;
    // True when that end is not a stored point but the midpoint of two neighbouring controls.
    bool VirtualFirst;
    bool VirtualLast;
};

// googletest finds this overload by the argument's type and prints the case name in its messages;
// without it a failing case would show up as raw bytes.
void PrintTo(const TSegmentCase& aCase, std::ostream* aStream) {
    *aStream << aCase.Name;
}

class ContourMSISegments : public ::testing::TestWithParam<TSegmentCase> {};

TEST_P(ContourMSISegments, ReadSegment) {
    const TSegmentCase& c = GetParam();
    // Built point by point so that no midpoint is inserted.
    TContourMSI contour(c.Kind);
    for (const TPointSpec& p : c.Points)
        contour.Add(std::make_unique<TTrueTypePointMSI>(TCoordinatePoint{p.X, p.Y}, p.On));
    // ReadSegment takes the index by reference and advances it, so the test passes a copy and
    // compares it with the untouched start in the case.
    qsizetype index = c.Index;
    const TContourMSISegment s = contour.ReadSegment(index);
    EXPECT_EQ(s.SegmentType, c.Type);
    EXPECT_EQ(index - c.Index, c.Advance);
    EXPECT_EQ(s.VirtualPoints.Contains(vpFirst), c.VirtualFirst);
    EXPECT_EQ(s.VirtualPoints.Contains(vpLast), c.VirtualLast);
    // A computed start has no point object to refer to, so the pointer is null; an undefined
    // segment leaves it null too.
    EXPECT_EQ(s.PointMSIFirst == nullptr, c.VirtualFirst || c.Type == stUndefined);
}

// The two implied cases read both halves of one contour. From index 0 the curve ends at (7, 5),
// midway between the controls (5, 5) and (9, 5), and the index moves by 1 to the first control.
// From index 1 the curve starts at that midpoint and moves by 2 to reach (9, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourMSISegments,
    ::testing::Values(
        TSegmentCase{"point", bcQuadraticTTF, {{5, 5, true}}, 0, stPoint, 1, false, false},
        TSegmentCase{
            "line", bcQuadraticTTF, {{0, 0, true}, {9, 0, true}}, 0, stLine, 1, false, false},
        TSegmentCase{"quadratic",
                     bcQuadraticTTF,
                     {{0, 0, true}, {5, 5, false}, {9, 0, true}},
                     0,
                     stQuadratic,
                     2,
                     false,
                     false},
        TSegmentCase{"implied end",
                     bcQuadraticTTF,
                     {{0, 0, true}, {5, 5, false}, {9, 5, false}, {9, 0, true}},
                     0,
                     stQuadratic,
                     1,
                     false,
                     true},
        TSegmentCase{"implied start",
                     bcQuadraticTTF,
                     {{0, 0, true}, {5, 5, false}, {9, 5, false}, {9, 0, true}},
                     1,
                     stQuadratic,
                     2,
                     true,
                     false},
        TSegmentCase{"cubic",
                     bcCubicCFF,
                     {{0, 0, true}, {0, 5, false}, {9, 5, false}, {9, 0, true}},
                     0,
                     stCubic,
                     3,
                     false,
                     false},
        TSegmentCase{"cubic with a lone control",
                     bcCubicCFF,
                     {{0, 0, true}, {0, 5, false}, {9, 0, true}},
                     0,
                     stUndefined,
                     1,
                     false,
                     false}),
    [](const auto& aInfo) {
        // googletest accepts only letters, digits and underscores in the names of parameterized
        // tests, and they must be unique within the suite, so "implied end" becomes implied_end.
        std::string name = aInfo.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ContourMSI, RoundingKeepsTheComputedEnds) {
    TContourMSI contour(bcQuadraticTTF);
    for (const TPointSpec& p : std::vector<TPointSpec>{
             {0.4, 0.4, true}, {5.4, 5.4, false}, {8.6, 5.4, false}, {9, 0, true}})
        contour.Add(std::make_unique<TTrueTypePointMSI>(TCoordinatePoint{p.X, p.Y}, p.On));
    // The segment runs from (0.4, 0.4) over the control (5.4, 5.4) to the midpoint of (5.4, 5.4)
    // and (8.6, 5.4), which is (7, 5.4). RoundAll moves the two stored points and leaves that
    // computed end alone.
    TContourMSISegment s = contour.ReadSegmentAt(0);
    ASSERT_TRUE(s.VirtualPoints.Contains(vpLast));
    s.RoundAll();
    EXPECT_EQ(s.fPoint1.X, 0);
    EXPECT_EQ(s.fPoint2.X, 5);
    // The end is the midpoint of two controls and stays where they put it.
    EXPECT_EQ(s.fPoint3.X, 7);
    EXPECT_EQ(s.fPoint3.Y, 5.4);
    EXPECT_FALSE(s.SameLocation());
    // This variant rounds the computed end as well, so its Y goes from 5.4 to 5.
    s.RoundAllIncludingVirtual();
    EXPECT_EQ(s.fPoint3.Y, 5);
}

// --- Inside tests and classification -----------------------------------------------------------

TEST(ContourMSI, PointOnHorizontalEdgesCountsHalfOpen) {
    // The bottom edge at y = 0 belongs to the square and the top edge at y = 100 does not. Two
    // squares stacked on a common edge therefore never both claim a point on it.
    const auto working = Working(*Rectangle(0, 0, 100, 100));
    EXPECT_TRUE(working->PointInContour(50, 50));
    EXPECT_TRUE(working->PointInContour(50, 0));
    EXPECT_FALSE(working->PointInContour(50, 100));
    EXPECT_FALSE(working->PointInContour(150, 50));
}

TEST(ContourMSI, PointInCurvedContourFollowsTheCurve) {
    const auto circle = Working(*Circle(0, 0, 100));
    EXPECT_TRUE(circle->PointInContour(0, 99));
    // (71, 71) is about 100.4 from the centre and (70, 70) about 99, so this pair brackets the
    // radius of 100 to within roughly one unit.
    EXPECT_FALSE(circle->PointInContour(71, 71));
    EXPECT_TRUE(circle->PointInContour(70, 70));
}

TEST(ContourMSI, EqualityIgnoresStartAndDirection) {
    const auto square = Rectangle(0, 0, 100, 100);
    auto a = Working(*square);
    // The copy has the same points in the opposite order. IsEqual accepts it, the direction-aware
    // comparison refuses it, and OverlapStatus reports osEqual rather than inside or outside.
    auto b = Working(*Reversed(*square));
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_FALSE(a->IsEqualSameDirection(*b));
    EXPECT_EQ(a->OverlapStatus(*b), osEqual);
}

struct TOverlapCase {
    const char* Name;
    // A function rather than a finished contour: googletest copies the parameters, which a
    // unique_ptr does not allow, and this way a fresh contour is built when the case runs.
    std::function<std::unique_ptr<TContour>()> A;
    std::function<std::unique_ptr<TContour>()> B;
    TOverlapStatus Expected;
};

void PrintTo(const TOverlapCase& aCase, std::ostream* aStream) {
    *aStream << aCase.Name;
}

class ContourMSIOverlap : public ::testing::TestWithParam<TOverlapCase> {};

TEST_P(ContourMSIOverlap, OverlapStatus) {
    const TOverlapCase& c = GetParam();
    const auto a = Working(*c.A());
    const auto b = Working(*c.B());
    // The status is told from a's side: osInside means that a lies within b. The cases "inside"
    // and "surrounding" use the same two rectangles with the roles swapped.
    EXPECT_EQ(a->OverlapStatus(*b), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContourMSIOverlap,
    ::testing::Values(
        TOverlapCase{"apart", [] { return Rectangle(0, 0, 10, 10); },
                     [] { return Rectangle(20, 0, 30, 10); }, osNotOverlapping},
        TOverlapCase{"inside", [] { return Rectangle(2, 2, 8, 8); },
                     [] { return Rectangle(0, 0, 10, 10); }, osInside},
        TOverlapCase{"surrounding", [] { return Rectangle(0, 0, 10, 10); },
                     [] { return Rectangle(2, 2, 8, 8); }, osOutside},
        TOverlapCase{"crossing", [] { return Rectangle(0, 0, 10, 10); },
                     [] { return Rectangle(5, 3, 15, 13); }, osOverlapping},
        // The cubic circle's arcs bulge past the square's corners' chords: read as
        // quadratic pieces their middles would land elsewhere.
        TOverlapCase{
            "cubic circle in cubic square", [] { return CubicCircle(0, 0, 100); },
            [] {
                // Sides at 101 leave one unit around the radius of 100, well above the roughly
                // 0.03 by which four cubic arcs overshoot a true circle of that size.
                return Polygon({{-101, -101}, {101, -101}, {101, 101}, {-101, 101}}, bcCubicCFF);
            },
            osInside},
        // Read as quadratic pieces, the chord from the far control to the end
        // would put a middle at (150, 20), outside the box; the curve itself
        // stays inside.
        TOverlapCase{"cubic judged by its own curve",
                     [] {
                         return Contour(
                             {{0, 0, true}, {0, 40, false}, {200, 40, false}, {100, 0, true}},
                             bcCubicCFF);
                     },
                     [] {
                         // The box fits closely. The curve's height peaks at three quarters of 40,
                         // which is 30, below the top at 35. Its x is 600t² - 500t³, largest at t
                         // = 0.8 with 384 - 256 = 128, just short of the right side at 130.
                         return Polygon({{-1, -1}, {-1, 35}, {130, 35}, {130, -1}}, bcCubicCFF);
                     },
                     osInside}),
    [](const auto& aInfo) {
        std::string name = aInfo.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ContourMSI, HalfWayPointsOfCubicContoursLieOnTheCurve) {
    const auto circle = Working(*CubicCircle(0, 0, 100));
    // Points 1 and 2 are the controls of the first arc; half-way after point 1
    // is the arc's middle.
    const TCoordinatePoint h = circle->HalfWayAfterPoint(1);
    EXPECT_NEAR(std::hypot(h.X, h.Y), 100, 0.05);
    const auto square = Working(*Polygon({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, bcCubicCFF));
    // The contour called on is the one tested against; the argument supplies the point. The same
    // arc middle, near (70.7, 70.7), is on the circle itself but outside the square, which ends at
    // 50.
    EXPECT_EQ(circle->PointLocationHalfWayAfterPoint(*circle, 1), plOnContour);
    EXPECT_EQ(square->PointLocationHalfWayAfterPoint(*circle, 1), plOutside);
}

// --- The crossing pass
// ----------------------------------------------------------------------------

TEST(ContourMSICrossings, CrossingSquaresGetTwoLinkedPointsEach) {
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
    TContourMSI* b = list.Add(*Rectangle(50, 50, 150, 150));
    // The borders cross at (50, 100) and (100, 50). Both contours receive a knot at both places,
    // so their four corners become six points, far below the limit of 100 passed here.
    EXPECT_TRUE(list.PrepairConnectionsBetweenTwoContours(a, b, 100, false));
    EXPECT_EQ(a->Count(), 6);
    EXPECT_EQ(b->Count(), 6);
    EXPECT_EQ(a->NumberOfConnectionsWithContour(b), 2);
    EXPECT_EQ(b->NumberOfConnectionsWithContour(a), 2);
    for (const TTrueTypePointMSI* p : *a) {
        if (p->CrossContourPointList.Count() == 0) continue;
        // Links run both ways: the record on a names b and a point of b, and that point must refer
        // back to this one. The two are separate objects at equal coordinates.
        const TCrossContourPointItem* item = p->CrossContourPointList.Get(0);
        EXPECT_EQ(item->Contour, b);
        EXPECT_TRUE(item->Point->IsConnectedWithPoint(p));
        EXPECT_TRUE(item->Point->Coordinate.IsEqual(p->Coordinate));
    }
}

TEST(ContourMSICrossings, SquaresSharingAnEdgeLinkTheirCorners) {
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
    TContourMSI* b = list.Add(*Rectangle(100, 0, 200, 100));
    // The common edge ends in (100, 0) and (100, 100) on both squares. Those corners exist
    // already, so they are linked in place and no point is added.
    list.PrepairConnectionsBetweenTwoContours(a, b, 100, false);
    EXPECT_EQ(a->Count(), 4);
    EXPECT_EQ(b->Count(), 4);
    EXPECT_EQ(LinkedPoints(*a), 2);
    EXPECT_EQ(LinkedPoints(*b), 2);
}

TEST(ContourMSICrossings, PartlySharedEdgeCutsAtTheOtherEnds) {
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
    TContourMSI* b = list.Add(*Rectangle(100, 50, 200, 150));
    list.PrepairConnectionsBetweenTwoContours(a, b, 100, false);
    // (100, 50) lands on a's right edge, (100, 100) on b's left edge.
    EXPECT_EQ(a->Count(), 5);
    EXPECT_EQ(b->Count(), 5);
    EXPECT_EQ(LinkedPoints(*a), 2);
}

TEST(ContourMSICrossings, CrossingsNearAKnotReuseItWithinAThousandth) {
    for (const double offset : {0.0005, 0.002}) {
        TContourMSIList list(0);
        TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
        // A line through (100 - offset, 100), steep enough to cross the top edge there.
        // Its slanted side crosses the top edge at (100 - offset, 100).
        TContourMSI* b =
            list.Add(*Polygon({{85 - offset, -50}, {110 - offset, 200}, {300, 200}, {300, -50}}));
        list.PrepairConnectionsBetweenTwoContours(a, b, 100, false);
        const bool reused = offset < 0.001;
        // At 0.0005 the top crossing falls on the existing corner and the count is 4 + 1. At 0.002
        // it gets a knot of its own and the count is 4 + 2.
        EXPECT_EQ(a->Count(), reused ? 5 : 6) << offset;
    }
}

TEST(ContourMSICrossings, CurvesAreSplitWithTheirControls) {
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Circle(0, 0, 100));
    // The band's edges at y = -10 and y = 10 cut the circle twice each. The circle's own knots
    // near there lie at y = 0, so the cuts fall inside arcs and need new controls on either side.
    TContourMSI* b = list.Add(*Rectangle(-200, -10, 200, 10));
    list.PrepairConnectionsBetweenTwoContours(a, b, 100, false);
    EXPECT_EQ(LinkedPoints(*a), 4);
    EXPECT_EQ(LinkedPoints(*b), 4);
    // Every piece still lies on the original curve.
    const auto original = Circle(0, 0, 100);
    TContour back(bcQuadraticTTF);
    a->AssignTo(back);
    back.IterateSegments([&](const TContourSegment& s) {
        if (s.SegmentType != stQuadratic) return;
        // Samples the inside of the pieces, not their ends: the ends would lie on the circle even
        // if the controls had been left as they were before the cut.
        for (double t : {0.25, 0.5, 0.75})
            EXPECT_TRUE(
                original->PointOnOutline(QuadraticPoint(s.ToBezierRecQuadratic(), t), 0.001));
    });
}

TEST(ContourMSICrossings, GrowthBeyondTheLimitIsReported) {
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Star(0, 0, 100, 40, 12));
    // Turned by half the spacing of the spikes, so the spikes of one star stand over the notches
    // of the other. All 24 edges of b are crossed once, which would take it from 24 points to 48,
    // past the limit of 29.
    TContourMSI* b = list.Add(*Star(0, 0, 100, 40, 12, kPi / 12));
    const qsizetype before = b->Count();
    // The false result does not mean that nothing happened: b has already grown past the limit, so
    // a caller must not go on as if the contours were unchanged.
    EXPECT_FALSE(list.PrepairConnectionsBetweenTwoContours(a, b, before + 5, false));
    EXPECT_GT(b->Count(), before + 5);
}

TEST(ContourMSICrossings, MixedCurveKindsAreFoundToo) {
    // The geometry reads both kinds; the manager is the one to refuse mixing.
    std::vector<TMSICrossing> found;
    // The quadratic's height is 200t(1 - t), which passes 40 at about t = 0.28 and t = 0.72, while
    // the cubic is a level line at 40. That gives two crossings.
    MSICurveCrossings(TMSICurve::Quadratic({0, 0}, {50, 100}, {100, 0}),
                      TMSICurve::Cubic({0, 40}, {30, 40}, {70, 40}, {100, 40}), found);
    EXPECT_EQ(found.size(), 2u);
}

TEST(ContourMSIGeometry, CrossingNextToASharedKnotIsFound) {
    // The steep fold passes 0.1 units from the knot the two curves share.
    const TMSICurve fold = TMSICurve::Quadratic({-1, -1}, {-225, -31213}, {0, 125});
    const TMSICurve flat = TMSICurve::Quadratic({16256, 1.5}, {512, 3}, {-1, -1});
    std::vector<TMSICrossing> found;
    MSICurveCrossings(fold, flat, found);
    ASSERT_EQ(found.size(), 2u);
    for (const TMSICrossing& c : found) {
        // T1 belongs to the first curve passed and T2 to the second; both must lead back to the
        // reported point.
        EXPECT_NEAR(PointDistance(fold.Eval(c.T1), c.Point), 0, 1e-7);
        EXPECT_NEAR(PointDistance(flat.Eval(c.T2), c.Point), 0, 1e-7);
    }
    // One of the two crossings is the shared knot, where the fold starts and T1 is 0. The other
    // lies close to it in space but near the far end of the fold, so the parameter tells them
    // apart whatever their order.
    const TMSICrossing& near = found[0].T1 > 0.5 ? found[0] : found[1];
    EXPECT_NEAR(near.Point.X, -0.904648, 1e-6);
    EXPECT_NEAR(near.Point.Y, -0.999258, 1e-6);
}

TEST(ContourMSIGeometry, NearestPointOfAFoldedCurve) {
    // Both branches of the fold pass the point; samples alone would find the tip.
    const TMSICurve fold = TMSICurve::Quadratic({3455.875, -0.125}, {5824, 0}, {3104, 0});
    double t = 0;
    // The fold turns back at about x = 4558, so two branches pass x = 4538. At that x they are
    // some 0.017 apart in height, and the bound of 1e-3 accepts only the right one. The parameter
    // comes back through t.
    EXPECT_LT(MSIDistanceToCurve(fold, {4538.24, -0.0444202}, t), 1e-3);
    EXPECT_NEAR(fold.Eval(t).X, 4538.24, 0.01);
}

TEST(ContourMSIGeometry, CubicLoopCrossesItself) {
    TMSICrossing loop;
    ASSERT_TRUE(
        MSICubicSelfCrossing(TMSICurve::Cubic({0, 0}, {300, 300}, {-300, 300}, {100, 0}), loop));
    // T1 and T2 are both parameters of the one curve, reported in rising order. Evaluated, they
    // must give the same point, since that is what makes it a loop.
    EXPECT_LT(loop.T1, loop.T2);
    const TMSICurve c = TMSICurve::Cubic({0, 0}, {300, 300}, {-300, 300}, {100, 0});
    EXPECT_NEAR(PointDistance(c.Eval(loop.T1), c.Eval(loop.T2)), 0, 1e-6);
    EXPECT_FALSE(
        MSICubicSelfCrossing(TMSICurve::Cubic({0, 0}, {0, 100}, {100, 100}, {100, 0}), loop));
}

TEST(ContourMSIGeometry, StraightCurvesTurnWhereTheyFoldBack) {
    std::vector<double> turns;
    EXPECT_TRUE(MSIStraightCurve(TMSICurve::Quadratic({0, 0}, {100, 0}, {50, 0}), turns));
    ASSERT_EQ(turns.size(), 1u);
    // Here x is 200t - 150t², which stops growing at t = 2/3 with the value 200/3. The curve
    // passes its end at 50, turns there and comes back.
    EXPECT_NEAR(TMSICurve::Quadratic({0, 0}, {100, 0}, {50, 0}).Eval(turns[0]).X, 200.0 / 3, 1e-9);
    // The same vector is passed again with one turn still in it, so the empty result also shows
    // that the function clears what it was given.
    EXPECT_TRUE(MSIStraightCurve(TMSICurve::Quadratic({0, 0}, {50, 50}, {100, 100}), turns));
    EXPECT_TRUE(turns.empty());
    EXPECT_FALSE(MSIStraightCurve(TMSICurve::Quadratic({0, 0}, {50, 51}, {100, 100}), turns));
}

TEST(ContourMSIGeometry, WindingCountsClockwiseTurns) {
    // The order matters below: curve 0 is the left edge, 1 the top, 2 the right and 3 the bottom,
    // running clockwise.
    std::vector<TMSICurve> square{
        TMSICurve::Line({0, 0}, {0, 100}), TMSICurve::Line({0, 100}, {100, 100}),
        TMSICurve::Line({100, 100}, {100, 0}), TMSICurve::Line({100, 0}, {0, 0})};
    const TMSIWindingIndex index(square);
    EXPECT_EQ(index.Winding({50, 50}, false), 1);
    EXPECT_EQ(index.Winding({50, 50}, true), 1);
    EXPECT_EQ(index.Winding({150, 50}, false), 0);
    // Through a knot at the ray's height, counted once.
    EXPECT_EQ(index.Winding({-50, 100}, false), 0);
    EXPECT_EQ(index.Winding({-50, 0}, false), 0);
    EXPECT_EQ(index.Winding({50, 0}, false), 1);
    // Leaving out the crossing on the left edge gives the winding beyond it.
    EXPECT_EQ(index.Winding({0, 50}, false, {{0, 0.5}}), 1);
    // The point is the middle of curve 2, the right edge. Without that crossing nothing lies
    // further right, so the winding is 0; in the check before, the right edge was still ahead and
    // gave 1.
    EXPECT_EQ(index.Winding({100, 50}, false, {{2, 0.5}}), 0);
}

// --- Self-crossings and directions ---------------------------------------------------------------

TEST(ContourMSISplit, FigureEightSplitsIntoTwoLoops) {
    TContourMSIList list(0);
    // The second and fourth edges cross at (50, 50), leaving a triangle on the left and one on the
    // right. They are traversed in opposite senses, and after the split no link between them may
    // remain.
    list.Add(*Polygon({{0, 0}, {0, 100}, {100, 0}, {100, 100}}));
    EXPECT_TRUE(list.SplitSelfIntersectingContours());
    ASSERT_EQ(list.Count(), 2);
    const TContourDirection d0 = list[0]->ContourDirection();
    const TContourDirection d1 = list[1]->ContourDirection();
    EXPECT_NE(d0, d1);
    EXPECT_EQ(list[0]->NumberOfConnectionsWithContour(list[1]), 0);
}

TEST(ContourMSISplit, SimpleContourStaysWhole) {
    TContourMSIList list(0);
    list.Add(*Circle(0, 0, 50));
    EXPECT_TRUE(list.SplitSelfIntersectingContours());
    EXPECT_EQ(list.Count(), 1);
    // Eight arcs with a knot and a control each make 16 points; a contour without self-crossings
    // must come through with its point count unchanged.
    EXPECT_EQ(list[0]->Count(), 16);
}

TEST(ContourMSISplit, ManyTouchingKnotsSplitWithoutRecursion) {
    // A fan that returns to one knot 100 times: each visit cuts off a loop.
    std::vector<TCoordinatePoint> points;
    // Each loop is a thin triangle 0.01 radians wide, and the next begins 0.015 further on. The
    // gap between them makes the centre their only common point, so 100 visits give exactly 100
    // loops.
    for (int i = 0; i < 100; ++i) {
        points.push_back({0, 0});
        points.push_back({100 * std::cos(i * 0.015), 100 * std::sin(i * 0.015)});
        points.push_back({100 * std::cos(i * 0.015 + 0.01), 100 * std::sin(i * 0.015 + 0.01)});
    }
    TContourMSIList list(0);
    list.Add(*Polygon(points));
    EXPECT_TRUE(list.SplitSelfIntersectingContours());
    EXPECT_EQ(list.Count(), 100);
}

struct TDirectionCase {
    const char* Name;
    std::function<std::unique_ptr<TContour>()> Make;
    TContourDirection Expected;
};

void PrintTo(const TDirectionCase& aCase, std::ostream* aStream) {
    *aStream << aCase.Name;
}

class ContourDirectionSureTest : public ::testing::TestWithParam<TDirectionCase> {};

// A star polygon {1001/500} crosses itself about half a million times, more
// than a split takes on: that is no answer, not an error.
TEST(ContourDirectionSure, TooManyCrossingsIsNoAnswer) {
    std::vector<TCoordinatePoint> points;
    for (int i = 0; i < 1001; ++i) {
        // Steps of 500 among 1001 places reach every place once, as the two numbers have no common
        // factor. Such a star has 1001 * 499 = 499,499 crossings. Taking the remainder first keeps
        // the angle below one full turn.
        const double a = 2 * kPi * ((i * 500) % 1001) / 1001;
        points.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
    }
    EXPECT_EQ(Polygon(points)->ContourDirectionSure(), cdNotCalculated);
}

TEST_P(ContourDirectionSureTest, Direction) {
    EXPECT_EQ(GetParam().Make()->ContourDirectionSure(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContourDirectionSureTest,
    ::testing::Values(
        TDirectionCase{"clockwise square", [] { return Rectangle(0, 0, 100, 100); }, cdClockwise},
        TDirectionCase{"counter-clockwise circle", [] { return Circle(0, 0, 50, 8, false); },
                       cdCounterClockwise},
        TDirectionCase{"cubic circle", [] { return CubicCircle(0, 0, 50); }, cdCounterClockwise},
        TDirectionCase{"figure eight",
                       [] {
                           return Polygon({{0, 0}, {0, 100}, {100, 0}, {100, 100}});
                       },
                       cdNotCalculated},
        TDirectionCase{
            "touching itself at a knot",
            [] {
                // Both triangles that meet at (50, 50) run clockwise, and still no direction is
                // expected: agreeing loops are not enough when the contour falls into two of them.
                return Polygon({{0, 0}, {0, 100}, {50, 50}, {100, 100}, {100, 0}, {50, 50}});
            },
            cdNotCalculated},
        // The spike leaves a loop of two points, which does not count.
        TDirectionCase{
            "spike cut off",
            [] {
                // The cut at the repeated knot (50, 0) separates the pair (50, 0) and (50, 10)
                // from the square, whose own clockwise direction is then the answer.
                return Polygon(
                    {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, 0}, {50, 10}, {50, 0}});
            },
            cdClockwise},
        TDirectionCase{"flat",
                       [] {
                           return Polygon({{0, 0}, {100, 0}, {200, 0}});
                       },
                       cdNotCalculated}),
    [](const auto& aInfo) {
        std::string name = aInfo.param.Name;
        // One name here also has a hyphen, so it is replaced along with the spaces.
        for (char& ch : name)
            if (ch == ' ' || ch == '-') ch = '_';
        return name;
    });

// --- List queries -----------------------------------------------------------------------------

TEST(ContourMSIList, NestingDepthsParentsAndWindings) {
    TContourMSIList list(0);
    TContourMSI* outer = list.Add(*Rectangle(0, 0, 300, 300));
    TContourMSI* middle = list.Add(*Rectangle(50, 50, 250, 250, false));
    TContourMSI* inner = list.Add(*Rectangle(100, 100, 200, 200));
    TContourMSI* apart = list.Add(*Rectangle(400, 0, 500, 100));
    // Fills in ElementDepth2 for the contours of the list, so it has to run before the depths are
    // read.
    list.CalculateElementDepth2();
    EXPECT_EQ(outer->ElementDepth2, 0);
    EXPECT_EQ(middle->ElementDepth2, 1);
    EXPECT_EQ(inner->ElementDepth2, 2);
    EXPECT_EQ(apart->ElementDepth2, 0);
    // The parent is the nearest contour around, not the outermost: outer surrounds inner too, but
    // middle is closer.
    EXPECT_EQ(list.GetParentContour(inner), middle);
    EXPECT_EQ(list.GetParentContour(middle), outer);
    EXPECT_EQ(list.GetParentContour(outer), nullptr);
    // Sums the directions of the contours around the point, clockwise as +1: 1 - 1 + 1 = 1 within
    // inner, 1 - 1 = 0 between middle and inner, and 1 between outer and middle.
    EXPECT_EQ(list.GetLocationUnitedDirection({150, 150}), 1);
    EXPECT_EQ(list.GetLocationUnitedDirection({75, 75}), 0);
    EXPECT_EQ(list.GetLocationUnitedDirection({25, 25}), 1);
    EXPECT_EQ(list.GetLocationUnitedDirection({600, 25}), 0);
}

TEST(ContourMSIList, EqualContoursGoOnce) {
    TContourMSIList list(0);
    list.Add(*Circle(0, 0, 50));
    list.Add(*Reversed(*Circle(0, 0, 50)));
    list.Add(*Circle(0, 0, 50, 8, true, kPi / 8));
    list.Add(*Circle(200, 0, 50));
    TContourMSIList sameDirection(0);
    // Filled before the removal below, so that both rules start from the same four contours.
    sameDirection.Append(list);
    list.RemoveEqualContours();
    // The copy turned by half an arc has other points: it is no equal.
    EXPECT_EQ(list.Count(), 3);
    sameDirection.RemoveDuplicates();
    // RemoveDuplicates respects direction: the reversed circle, which RemoveEqualContours took
    // out, stays here.
    EXPECT_EQ(sameDirection.Count(), 4);

    TOutlineContours contours;
    list.AddToContours(contours);
    ASSERT_EQ(contours.Count(), 3);
    // The implied midpoints do not come back.
    EXPECT_EQ(contours[0]->Count(), 16);
}

TEST(ContourMSIList, UnwantedContours) {
    // Crossing squares meet twice; the square apart meets nothing.
    TContourMSIList list(0);
    TContourMSI* a = list.Add(*Rectangle(0, 0, 100, 100));
    TContourMSI* b = list.Add(*Rectangle(50, 50, 150, 150));
    TContourMSI* apart = list.Add(*Rectangle(300, 0, 400, 100));
    list.PrepairAllConnections();
    // Runs after the connections are made. The two crossing squares carry links to each other and
    // lose their mark, while the one that stands apart has none and keeps it.
    list.MarkUnwantedContours();
    EXPECT_FALSE(a->IsWanted);
    EXPECT_FALSE(b->IsWanted);
    EXPECT_TRUE(apart->IsWanted);

    TContourMSIList originals(0);
    originals.Add(*Rectangle(0, 0, 100, 100))->IsWanted = false;
    originals.Add(*Rectangle(300, 0, 400, 100));
    TContourMSIList survivors(0);
    // Reversed on purpose: a survivor is matched with an unwanted original whichever way it runs.
    // The second survivor also equals an original, but one that is still wanted, so it stays.
    survivors.Add(*Reversed(*Rectangle(0, 0, 100, 100)));
    survivors.Add(*Rectangle(300, 0, 400, 100));
    survivors.RemoveUnwantedOriginals(originals);
    ASSERT_EQ(survivors.Count(), 1);
    EXPECT_TRUE(survivors[0]->IsEqual(*originals[1]));

    // Overlapping contours go only when they run opposite ways.
    TContourMSIList opposite(0);
    opposite.Add(*Rectangle(0, 0, 100, 100));
    opposite.Add(*Rectangle(30, 20, 130, 140, false));
    opposite.Add(*Rectangle(300, 0, 400, 100, false));
    // The first two overlap and run opposite ways, so both go, not just one. The third is
    // counter-clockwise like the second but touches nothing, and remains.
    opposite.RemoveOverlappingContours();
    ASSERT_EQ(opposite.Count(), 1);
    EXPECT_EQ(opposite[0]->ContourDirection(), cdCounterClockwise);
    TContourMSIList same(0);
    same.Add(*Rectangle(0, 0, 100, 100));
    same.Add(*Rectangle(30, 20, 130, 140));
    same.RemoveOverlappingContours();
    EXPECT_EQ(same.Count(), 2);
}

TEST(ContourMSIList, SplitKeepsBothEndsInEachRun) {
    TContourMSIList list(0);
    list.Add(*Rectangle(400, 0, 500, 100));
    TContourMSI* square = list.Add(*Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, -50}}));
    TContourMSI* last = list.Add(*Rectangle(600, 0, 700, 100));
    const TTrueTypePointMSI* shared = square->Items(1);
    // Cuts contour 1 at its points 1 and 3. One run goes from 1 to 3, the other from 3 past the
    // end of the list round to 1. Both cut points appear in both runs, so five points become 3 +
    // 4.
    list.Split(1, 1, 3);
    ASSERT_EQ(list.Count(), 4);
    const auto coordinates = [](const TContourMSI& aContour) {
        std::vector<std::pair<double, double>> out;
        for (const TTrueTypePointMSI* p : aContour)
            out.emplace_back(p->Coordinate.X, p->Coordinate.Y);
        return out;
    };
    using P = std::vector<std::pair<double, double>>;
    EXPECT_EQ(coordinates(*list[1]), (P{{0, 100}, {100, 100}, {100, 0}}));
    EXPECT_EQ(coordinates(*list[2]), (P{{100, 0}, {50, -50}, {0, 0}, {0, 100}}));
    // The second run is inserted right behind the first, which moves the contour that followed
    // from index 2 to 3. Indices held across a split go stale, pointers to other contours do not.
    EXPECT_EQ(list[3], last);
    // The runs share the original point objects.
    EXPECT_EQ(list[1]->Items(0), shared);
    // Two holders, one for each run: the contour that was split no longer counts.
    EXPECT_EQ(shared->RefCount(), 2);
    // Indices out of range leave the list alone.
    list.Split(1, 0, 7);
    EXPECT_EQ(list.Count(), 4);
}

// --- Time limits --------------------------------------------------------------------------

TEST(ContourMSIList, TimeLimitRule) {
    // Zero stands for the default of 5000, values from 1 to 4999 are taken as given, and anything
    // higher is cut to 5000. The manager follows the same rule.
    EXPECT_EQ(TContourMSIList(0).Timeout(), 5000u);
    EXPECT_EQ(TContourMSIList(1).Timeout(), 1u);
    EXPECT_EQ(TContourMSIList(4999).Timeout(), 4999u);
    EXPECT_EQ(TContourMSIList(5000).Timeout(), 5000u);
    EXPECT_EQ(TContourMSIList(123456).Timeout(), 5000u);
    EXPECT_EQ(TContourMSIManager(bcQuadraticTTF, 0).Timeout(), 5000u);
    EXPECT_EQ(TContourMSIManager(bcQuadraticTTF, 4999).Timeout(), 4999u);
}

TEST(ContourMSIList, TimeIsUpOnlyPastTheLimit) {
    uint64_t now = 1000;
    // The clock reads the local variable by reference, so the test moves time by assigning to it.
    // The list starts counting at 1000 with a limit of 10: at 1010 exactly 10 have passed, which
    // is still allowed, and 1011 is the first reading that throws.
    TContourMSIList list(10, [&now] { return now; });
    now = 1010;
    EXPECT_NO_THROW(list.CheckTimeout());
    now = 1011;
    try {
        list.CheckTimeout();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Operation failed: too many or too complex contours. [Error E8140]"));
    }
}

}  // namespace
