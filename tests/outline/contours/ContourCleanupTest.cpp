/*
 * Builds small contours point by point and checks how the contour class reports and repairs untidy
 * points: redundant ones, controls that share a rounded place, implied midpoints and a doubled
 * closing point. Most cases follow one path: Fill lays out the points, a Check method lists
 * suspects in a TPointSelection or a repair changes the contour, and ExpectPoints or Count()
 * compares the outcome. The Check methods report indexes into the contour as it stands, so they
 * run before the repair that shifts those indexes. Several repairs are called a second time, or on
 * a contour they must refuse, to show that they then leave the points alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outline/SelectionLists.h"
#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"

using namespace qm;
using namespace qm::test;

namespace {

// Returns the point indexes in the order the selection holds them, so a caller that expects a
// fixed order has to sort the selection first. A wrong element index is a non-fatal failure: the
// loop goes on and the list is still returned.
std::vector<int32_t> Indexes(const TPointSelection& aSelection, int32_t aElement) {
    std::vector<int32_t> indexes;
    for (const TPointSelectionItem* item : aSelection) {
        EXPECT_EQ(item->ElementIndex, aElement);
        indexes.push_back(item->PointIndex);
    }
    return indexes;
}

}  // namespace

// The contour is a square with one extra knot at (50, Y) on its bottom edge, and the table varies
// only that knot's height and the limits. A height of 0.4 rounds to 0 and so falls on the line,
// while 0.6 rounds to 1 and then needs the on-curve limit. That limit is inclusive: 0.6 lets a
// knot 0.6 away go, 0.5 does not.
TEST(ContourCleanup, RedundantKnotsOnAStraightRun) {
    struct Case {
        const char* Name;
        double Y;
        bool AllowOn;
        double OnLimit;
        bool Removed;
    };
    const Case cases[] = {
        {"exactly on the line", 0, true, 0, true},
        {"closer than 0.01", 0.004, true, 0, true},
        {"on the line once rounded", 0.4, true, 0, true},
        {"rounds off the line", 0.6, true, 0, false},
        {"rounds off, within the on-curve limit", 0.6, true, 0.6, true},
        {"rounds off, limit too small", 0.6, true, 0.5, false},
        {"rounds off, diagonals not allowed", 0.6, false, 1, false},
    };
    for (const Case& c : cases) {
        TContour contour(bcQuadraticTTF);
        Fill(contour,
             {{0, 0, true}, {50, c.Y, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}});
        TPointSelection redundant;
        // The check only reports, so the same contour can go on to the removal below, and both
        // must reach the same verdict. The 7 is the element index that the reported items have to
        // carry, and the null argument leaves out the list of suspicious points.
        const bool found =
            contour.CheckRedundantPoints(7, &redundant, nullptr, c.AllowOn, true, c.OnLimit, 0);
        EXPECT_EQ(found, c.Removed) << c.Name;
        if (c.Removed) {
            EXPECT_EQ(Indexes(redundant, 7), std::vector<int32_t>{1}) << c.Name;
        }
        EXPECT_EQ(contour.RemoveRedundantPoints(c.AllowOn, true, c.OnLimit, 0), c.Removed)
            << c.Name;
        EXPECT_EQ(contour.Count(), c.Removed ? 4 : 5) << c.Name;
    }
}

TEST(ContourCleanup, RedundantControlsAndRuns) {
    // A control point on the chord of its curve adds nothing.
    TContour straight(bcQuadraticTTF);
    // The control (50,0) lies between the knots (0,0) and (100,0), so the curve is a straight line
    // and loses nothing when the control goes.
    Fill(straight, {{0, 0, true}, {50, 0, false}, {100, 0, true}, {50, 80, true}});
    EXPECT_TRUE(straight.DeleteRedundantPoints(0, 0));
    ExpectPoints(straight, {{0, 0, true}, {100, 0, true}, {50, 80, true}});

    // Off the chord, it goes only as a diagonal within the off-curve limit.
    for (const bool allowOff : {false, true}) {
        TContour contour(bcQuadraticTTF);
        // At 0.6 the control rounds to 1, off the chord. The on-curve limit is 0 here, so only the
        // off-curve limit of 1 can let it go, and only when allowOff is set.
        Fill(contour, {{0, 0, true}, {50, 0.6, false}, {100, 0, true}, {50, 80, true}});
        EXPECT_EQ(contour.RemoveRedundantPoints(true, allowOff, 0, 1), allowOff);
    }

    // Several knots of one run go together; the corners stay.
    TContour run(bcQuadraticTTF);
    // Points 1 to 3 lie on the bottom edge. Point 7 at (0,50) lies on the closing edge from
    // (0,100) back to point 0, so it is found only if the search wraps round the end of the
    // contour.
    Fill(run, {{0, 0, true},
               {20, 0, true},
               {40, 0, false},
               {60, 0, true},
               {100, 0, true},
               {100, 100, true},
               {0, 100, true},
               {0, 50, true}});
    TPointSelection redundant;
    EXPECT_TRUE(run.CheckRedundantPoints(0, &redundant, nullptr, true, true, 0, 0));
    // Sorting makes the comparison independent of the order in which the check reports the points.
    redundant.SortByIndex();
    EXPECT_EQ(Indexes(redundant, 0), (std::vector<int32_t>{1, 2, 3, 7}));

    // No knots, nothing to judge; too few points, nothing at all.
    TContour allOff(bcQuadraticTTF);
    // Point 1 lies exactly between its neighbours, yet it stays, because there is no on-curve
    // point to start from.
    Fill(allOff, {{0, 0, false}, {50, 0, false}, {100, 0, false}, {50, 50, false}});
    EXPECT_FALSE(allOff.RemoveRedundantPoints(true, true, 0, 0));
    TContour two(bcQuadraticTTF);
    Fill(two, {{0, 0, true}, {50, 0, true}});
    EXPECT_FALSE(two.RemoveRedundantPoints(true, true, 0, 0));

    // Everything on one line: the last point always stays.
    TContour flat(bcQuadraticTTF);
    Fill(flat, {{0, 0, true}, {10, 0, true}, {20, 0, true}, {30, 0, true}});
    // The result is ignored and only a lower bound is tested, so this case fixes no more than that
    // the contour does not end up empty.
    flat.RemoveRedundantPoints(true, true, 0, 0);
    EXPECT_GE(flat.Count(), 1);
}

TEST(ContourCleanup, SuspiciousPoints) {
    // A control point near the chord but beyond its end.
    TContour overshoot(bcQuadraticTTF);
    // The control is only 0.2 off the chord's line, but its X of 150 lies past the end knot at
    // 100. The curve therefore runs beyond the knot and turns back, which removing the control
    // would change.
    Fill(overshoot, {{0, 0, true}, {150, 0.2, false}, {100, 0, true}, {50, 80, true}});
    TPointSelection suspicious;
    overshoot.CheckRedundantPoints(3, nullptr, &suspicious, true, true, 0, 0);
    EXPECT_EQ(Indexes(suspicious, 3), std::vector<int32_t>{1});

    // A line that almost, but not quite, continues the curve's tangent.
    TContour kink(bcQuadraticTTF);
    // Its far end doubles back along the tangent, 0.3 off it before rounding.
    Fill(kink, {{10, 0.3, true}, {0, 0, true}, {50, 0, false}, {100, 50, true}, {0, 100, true}});
    TPointSelection kinks;
    kink.CheckRedundantPoints(0, nullptr, &kinks, true, true, 0, 0);
    // Knot 1 is where the line from (10,0.3) meets a curve whose tangent runs along Y = 0. Only
    // its presence is tested, so other points may be reported as well.
    EXPECT_TRUE(kinks.PointSelectionExists(0, 1));

    // Here the line from (0,100) meets the horizontal tangent at a right angle, which is a plain
    // corner and not a near miss.
    TContour clean(bcQuadraticTTF);
    Fill(clean, {{0, 0, true}, {50, 0, false}, {100, 50, true}, {0, 100, true}});
    TPointSelection none;
    clean.CheckRedundantPoints(0, nullptr, &none, true, true, 0, 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST(ContourCleanup, DuplicateKnots) {
    TContour contour(bcQuadraticTTF);
    // Both controls round to (10,5). The check names the first of the pair, index 1, while the
    // repair turns the second into a knot and keeps its unrounded coordinates. The count stays at
    // 4, and with a knot in place the second repair finds nothing to do.
    Fill(contour, {{0, 0, true}, {10.2, 5, false}, {9.8, 5.1, false}, {20, 0, true}});
    TPointSelection knots;
    contour.CheckDuplicateKnots(4, knots);
    EXPECT_EQ(Indexes(knots, 4), std::vector<int32_t>{1});
    EXPECT_TRUE(contour.FixDuplicateKnots());
    ExpectPoints(contour, {{0, 0, true}, {10.2, 5, false}, {9.8, 5.1, true}, {20, 0, true}});
    EXPECT_FALSE(contour.FixDuplicateKnots());
    TPointSelection none;
    contour.CheckDuplicateKnots(4, none);
    EXPECT_EQ(none.Count(), 0);

    // Three controls, the last two together: a knot goes between them and
    // the middle one moves to where its neighbours imply the curve.
    TContour three(bcQuadraticTTF);
    Fill(three, {{0, 0, true},
                 {10, 10, false},
                 {20, 0, false},
                 {20.3, 0.2, false},
                 {30, 10, false},
                 {40, 0, true}});
    // Six points become seven, so a knot is added here, whereas in the contour above an existing
    // control was turned into one. It takes the X of the second close control, 20.3.
    EXPECT_TRUE(three.FixDuplicateKnots());
    EXPECT_TRUE(three.Items(3)->OnCurve);
    EXPECT_EQ(three.Items(3)->Coordinate.X, 20.3);
    EXPECT_EQ(three.Count(), 7);

    // Only quadratic contours of more than two points.
    TContour cubic(bcCubicCFF);
    // These are the coordinates of the first contour in this test, so only the curve kind can
    // account for the different outcome.
    Fill(cubic, {{0, 0, true}, {10.2, 5, false}, {9.8, 5.1, false}, {20, 0, true}});
    EXPECT_FALSE(cubic.FixDuplicateKnots());
    TPointSelection cubicKnots;
    cubic.CheckDuplicateKnots(0, cubicKnots);
    EXPECT_EQ(cubicKnots.Count(), 0);
}

TEST(ContourCleanup, ImpliedAndInsertedPoints) {
    TContour offOff(bcQuadraticTTF);
    // Each pair of neighbouring controls gets its midpoint: (10,0) and (10,10) give (10,5),
    // (10,10) and (0,10) give (5,10). The last control is followed by the knot at the start, so
    // nothing goes between them.
    Fill(offOff, {{0, 0, true}, {10, 0, false}, {10, 10, false}, {0, 10, false}});
    offOff.FixOffOff();
    ExpectPoints(offOff, {{0, 0, true},
                          {10, 0, false},
                          {10, 5, true},
                          {10, 10, false},
                          {5, 10, true},
                          {0, 10, false}});
    // The inserted knots carry a deletion mark, which is how DeleteByFlag can take them out again
    // and restore the four original points.
    EXPECT_TRUE(offOff.Items(2)->Flags.Contains(ttpfMarkForDeletion));
    EXPECT_TRUE(offOff.Items(2)->IsVirtual());
    offOff.DeleteByFlag(ttpfMarkForDeletion);
    EXPECT_EQ(offOff.Count(), 4);

    TContour allOff(bcQuadraticTTF);
    // With two controls in a closed contour, the pair is met once going forward and once across
    // the end, so the midpoint (5,0) appears twice.
    Fill(allOff, {{0, 0, false}, {10, 0, false}});
    allOff.AddOnCurvesBetweenOffCurves();
    ExpectPoints(allOff, {{0, 0, false}, {5, 0, true}, {10, 0, false}, {5, 0, true}});
    // Unlike the knots from FixOffOff, these carry no flag, so DeleteByFlag could not undo the
    // step; DeleteVirtualsEx does.
    EXPECT_TRUE(allOff.Items(1)->Flags.IsEmpty());
    allOff.DeleteVirtualsEx();
    EXPECT_EQ(allOff.Count(), 2);

    TContour square(bcCubicCFF);
    // A cubic side needs two controls, placed at its thirds: 30 and 60 on a side of 90. Four sides
    // add eight points to the four corners, and those of the closing side go at the end of the
    // list.
    Fill(square, {{0, 0, true}, {0, 90, true}, {90, 90, true}, {90, 0, true}});
    square.AddOffCurvesBetweenOnCurves();
    ASSERT_EQ(square.Count(), 12);
    ExpectPoints(square, {{0, 0, true},
                          {0, 30, false},
                          {0, 60, false},
                          {0, 90, true},
                          {30, 90, false},
                          {60, 90, false},
                          {90, 90, true},
                          {90, 60, false},
                          {90, 30, false},
                          {90, 0, true},
                          {60, 0, false},
                          {30, 0, false}});
    EXPECT_TRUE(square.Items(11)->IsVirtual());
    TContour quadratic(bcQuadraticTTF);
    // A quadratic side gets a single control at its middle, (0,45). The stretch from (0,90) back
    // to the start already has a control and is left as it is.
    Fill(quadratic, {{0, 0, true}, {0, 90, true}, {90, 90, false}});
    quadratic.AddOffCurvesBetweenOnCurves();
    ExpectPoints(quadratic, {{0, 0, true}, {0, 45, false}, {0, 90, true}, {90, 90, false}});
}

TEST(ContourCleanup, FirstAndLastPoints) {
    struct Case {
        std::vector<P> Points;
        bool Equal;
    };
    // Equality needs both end points on the curve and allows a tiny difference, 0.00000005 but not
    // 1. A single point is its own first and last, yet it must not count as equal, or the deletion
    // below would empty the contour.
    const Case cases[] = {
        {{{0, 0, true}}, false},
        {{{0, 0, true}, {5, 5, true}, {0, 0.00000005, true}}, true},
        {{{0, 0, false}, {5, 5, true}, {0, 0, true}}, false},
        {{{0, 0, true}, {5, 5, true}, {0, 0, false}}, false},
        {{{0, 0, true}, {5, 5, true}, {0, 1, true}}, false},
    };
    for (const Case& c : cases) {
        TContour contour(bcQuadraticTTF);
        for (const P& p : c.Points)
            contour.AddNewPointDouble(p.X, p.Y, p.On);
        EXPECT_EQ(contour.EqualFirstLastOn(), c.Equal) << c.Points.size();
        contour.DeleteLastPointIfEqualToFirst();
        EXPECT_EQ(size_t(contour.Count()), c.Points.size() - (c.Equal ? 1 : 0));
    }
}

TEST(ContourCleanup, RarelyUsedRepairs) {
    TContour lone(bcCubicCFF);
    // A cubic segment takes exactly two controls. The lone (5,5) is doubled to make a pair, and
    // the run of three is cut by a knot at (14,5), so (14,5) and (16,5) form one pair and the
    // remaining (12,5) is doubled. Seven points become ten.
    Fill(lone, {{0, 0, true},
                {5, 5, false},
                {10, 0, true},
                {12, 5, false},
                {14, 5, false},
                {16, 5, false},
                {20, 0, true}});
    lone.ForceValidCurve();
    // Walking down, the knot put in before (14,5) makes (12,5) a lone handle too.
    ExpectPoints(lone, {{0, 0, true},
                        {5, 5, false},
                        {5, 5, false},
                        {10, 0, true},
                        {12, 5, false},
                        {12, 5, false},
                        {14, 5, true},
                        {14, 5, false},
                        {16, 5, false},
                        {20, 0, true}});

    // A knot on a smooth stretch between two controls goes.
    TContour smooth(bcQuadraticTTF);
    // The midpoint of the controls (20,40) and (60,60) is (40,50), only 0.2 from the knot. Once
    // the knot is gone, the implied midpoint takes its place and the curve hardly moves.
    Fill(smooth, {{0, 0, true},
                  {20, 40, false},
                  {40, 50.2, true},
                  {60, 60, false},
                  {80, 100, true},
                  {100, 0, true}});
    smooth.DeleteRedundantOnBetweenOffs();
    ExpectPoints(smooth,
                 {{0, 0, true}, {20, 40, false}, {60, 60, false}, {80, 100, true}, {100, 0, true}});

    // A tiny bump between two knots becomes one knot.
    TContour bump(bcQuadraticTTF);
    // The replacement is the midpoint of the two knots: X is (50 + 54) / 2 = 52 and Y is (40 + 44)
    // / 2 = 42. The control between them has no say in it.
    Fill(bump, {{0, 0, true},
                {50, 40, true},
                {52, 42.5, false},
                {54, 44, true},
                {100, 200, true},
                {-50, 100, true}});
    bump.RemoveCloseOnOffOn();
    ExpectPoints(bump, {{0, 0, true}, {52, 42, true}, {100, 200, true}, {-50, 100, true}});
    // ... unless it carries on a horizontal or vertical line.
    TContour level(bcQuadraticTTF);
    // The first edge runs level at Y = 40. Merging to the midpoint (52,40.5) would tilt it, so the
    // bump stays.
    Fill(level,
         {{0, 40, true}, {50, 40, true}, {52, 40.5, false}, {54, 41, true}, {100, 200, true}});
    level.RemoveCloseOnOffOn();
    EXPECT_EQ(level.Count(), 5);
}
