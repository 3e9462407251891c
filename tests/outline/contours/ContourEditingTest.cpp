/*
 * Exercises the editing operations of TContour on small hand-made outlines: moving, deleting,
 * splitting, dragging, stroking, extending corners, thickening and building ellipses. The tests
 * share one pattern: build a contour from points, set flags on some of them, run an operation,
 * then compare the resulting points, in order, with values that can be worked out by hand. The
 * flags on the points are the only link between choosing points and acting on them. Moves and
 * deletions can have a prepare step that spreads the flags to dependent handles before the perform
 * step uses them. Quadratic and cubic contours are covered separately where their handle rules
 * differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"

using namespace qm;
using namespace qm::test;

namespace {

// The selection lives in the points' own flags, so a later prepare or perform call finds it in the
// contour. Flags are only added here: points that were already selected stay selected.
void Select(TContour& aContour, std::initializer_list<qsizetype> aIndexes) {
    for (qsizetype i : aIndexes)
        aContour[i]->Flags.Include(ttpfSelected);
}

// A cubic split at t into two segments: A, B1, C1, M, B2, C2, D.
std::unique_ptr<TContour> SplitCubicContour(const TBezierCubic& aCubic, double t) {
    // De Casteljau splitting yields seven points that share the middle knot M, so positions 0, 3
    // and 6 are knots and the other four are handles. The kOn table must keep this pattern,
    // because the flags alone tell the contour where one cubic ends and the next begins.
    const std::array<TCoordinatePoint, 7> split = SplitCubic(aCubic, t);
    auto contour = std::make_unique<TContour>(bcCubicCFF);
    static constexpr bool kOn[7] = {true, false, false, true, false, false, true};
    for (size_t k = 0; k < 7; ++k)
        contour->AddNewCoordinatePoint(split[k], kOn[k]);
    // The extra knot closes the contour with straight lines, so the curve's end D does not run
    // straight back to A. For kCurve it lies at (500, 0 - 200) = (500, -200), which is why the
    // deletion tests expect that point last.
    contour->AddNewPointDouble(aCubic.PointD.X, aCubic.PointA.Y - 200, true);
    return contour;
}

// With both handles at height 300 the curve's y is 900 t (1 - t), which peaks at 225 for t = 0.5.
// A split at 0.4 therefore leaves the extreme inside the second half, at neither end of a piece,
// and the extreme test for joins depends on that.
const TBezierCubic kCurve{{0, 0}, {100, 300}, {400, 300}, {500, 0}};

}  // namespace

// --- Helpers ----------------------------------------------------------------------------------

TEST(ContourEditing, ReflectAndAlignHandles) {
    // The first argument is the centre: 2 * 10 - 20 = 0 and 2 * 10 - 30 = -10.
    EXPECT_TRUE(ReflectPoint({10, 10}, {20, 30}).IsEqual({0, -10}));
    // Turned onto the ray from the knot away from C, keeping its length 5.
    EXPECT_TRUE(AlignHandleOpposite({13, 14}, {10, 10}, {10, 0}).IsEqual({10, 15}));
    // Short arms leave the handle alone.
    EXPECT_TRUE(AlignHandleOpposite({10.3, 10.3}, {10, 10}, {10, 0}).IsEqual({10.3, 10.3}));
    // Here the arm to C is the short one, 0.4 units, while the handle is 5 units away. In the case
    // before it was the handle that lay only about 0.42 from the knot. Either short arm is enough,
    // since a direction taken from so small a distance would be unreliable.
    EXPECT_TRUE(AlignHandleOpposite({13, 14}, {10, 10}, {10, 10.4}).IsEqual({13, 14}));
}

// Undoes a known split, so the right answer is exact. At t = 0.4 the outer handles are (40, 120)
// and (440, 180). Dividing their arms by 0.4 and 0.6 gives (40, 120) / 0.4 = (100, 300) and,
// measured from (500, 0), (-60, 180) / 0.6 = (-100, 300), which is the handle (400, 300). The two
// rejected joins reuse the same halves, so only the flag or the collapsed handle can be the cause.
TEST(ContourEditing, JoinCubicsRestoresASplitCurve) {
    const std::array<TCoordinatePoint, 7> split = SplitCubic(kCurve, 0.4);
    const TJoinCubicsResult join = JoinCubics({split[0], split[1], split[2], split[3]},
                                              {split[3], split[4], split[5], split[6]}, 1, true);
    ASSERT_TRUE(join.Found);
    EXPECT_LT(join.Error, 0.1);
    EXPECT_NEAR(join.Handle1.X, 100, 0.01);
    EXPECT_NEAR(join.Handle1.Y, 300, 0.01);
    EXPECT_NEAR(join.Handle2.X, 400, 0.01);
    EXPECT_NEAR(join.Handle2.Y, 300, 0.01);

    // The joined curve has a vertical extreme: screened out without aAllowExtremes.
    EXPECT_FALSE(JoinCubics({split[0], split[1], split[2], split[3]},
                            {split[3], split[4], split[5], split[6]}, 1, false)
                     .Found);
    // Degenerate handles at the middle knot.
    EXPECT_FALSE(JoinCubics({split[0], split[1], split[3], split[3]},
                            {split[3], split[4], split[5], split[6]}, 1, true)
                     .Found);
}

// --- Moving points -------------------------------------------------------------------------------

namespace {

// Two cubics meeting smoothly at the knot (100, 100), whose handles lie on one line.
std::unique_ptr<TContour> Arch() {
    // Both handles at the middle knot are exactly 50 units long as well as collinear. The contour
    // thus suits tests that keep only the direction and tests that mirror the length too. Points 1
    // and 5 belong to the far knots and should stay put when the middle knot moves.
    return MakeContour(bcCubicCFF, {{0, 0, true},
                                    {0, 50, false},
                                    {50, 100, false},
                                    {100, 100, true},
                                    {150, 100, false},
                                    {200, 50, false},
                                    {200, 0, true}});
}

}  // namespace

// Only the knot is selected by hand; the prepare step has to select handles 2 and 4 and mark the
// knot smooth. The perform step then shifts all three by the same (10, -5), so the handles stay on
// one line through the knot. Without the prepare step nothing here would have selected the
// handles.
TEST(ContourEditing, SmoothKnotTakesItsHandlesAlong) {
    auto contour = Arch();
    Select(*contour, {3});
    const TPointActions actions{paKeepG1};
    contour->TransformSelectedPointsPrepare(actions);
    EXPECT_TRUE(contour->Items(2)->Flags.Contains(ttpfSelected));
    EXPECT_TRUE(contour->Items(4)->Flags.Contains(ttpfSelected));
    EXPECT_TRUE(contour->Items(3)->Flags.Contains(ttpIsSmooth));
    contour->TransformSelectedPointsPerform(10, -5, actions);
    ExpectPoints(*contour, {{0, 0, true},
                            {0, 50, false},
                            {60, 95, false},
                            {110, 95, true},
                            {160, 95, false},
                            {200, 50, false},
                            {200, 0, true}});
}

TEST(ContourEditing, SetPositionPutsEverySelectedPointThere) {
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 80, false}, {100, 0, true}});
    Select(*contour, {0, 1});
    // With the position actions the two numbers passed to perform are target coordinates, not
    // offsets, so both selected points end up on (7, 9) whatever their distance before. The
    // off-curve point keeps its kind.
    const TPointActions actions{paSetPosX, paSetPosY, paSet};
    contour->TransformSelectedPointsPrepare(actions);
    contour->TransformSelectedPointsPerform(7, 9, actions);
    ExpectPoints(*contour, {{7, 9, true}, {7, 9, false}, {100, 0, true}});

    auto single = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 80, false}, {100, 0, true}});
    Select(*single, {2});
    // Only the y action is given, so the x argument 3 has no effect and the point keeps x = 100.
    // Perform also works directly on flags set by hand, without a prepare call.
    single->TransformSelectedPointsPerform(3, 4, {paSetPosY});
    ExpectPoints(*single, {{0, 0, true}, {50, 80, false}, {100, 4, true}});
}

TEST(ContourEditing, MoveRoundsAndChangesPointKinds) {
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 80, false}, {100, 0, true}});
    Select(*contour, {1});
    // The moved point would be (50.4, 80.6), which rounds to (50, 81). In a quadratic contour a
    // single control may turn into a knot, as the two lines left on either side need no further
    // points.
    contour->TransformSelectedPointsPerform(0.4, 0.6, {paSetForceRound, paSetOnCurve});
    ExpectPoints(*contour, {{0, 0, true}, {50, 81, true}, {100, 0, true}});

    auto cubic =
        MakeContour(bcCubicCFF, {{0, 0, true}, {30, 50, false}, {70, 50, false}, {100, 0, true}});
    // Point 2 is the handle next to the knot (100, 0), so that is where it retracts. Keeping it
    // off-curve leaves the two handles between knots that a cubic segment needs.
    Select(*cubic, {2});
    cubic->TransformSelectedPointsPerform(0, 0, {paSetOnCurve});
    // A cubic handle does not become a knot; it retracts onto its knot.
    ExpectPoints(*cubic, {{0, 0, true}, {30, 50, false}, {100, 0, false}, {100, 0, true}});
}

TEST(ContourEditing, MirroredHandleFollowsWithC1) {
    auto contour = Arch();
    Select(*contour, {2});
    const TPointActions actions{paMoveForceC1};
    contour->TransformSelectedPointsPrepare(actions);
    // The opposite handle is marked ttpfC1 by the prepare step, which tells perform to place it by
    // reflection instead of shifting it. Handle 2 rises to (50, 110), so handle 4 goes down to (2
    // * 100 - 50, 2 * 100 - 110) = (150, 90), while the knot stays at (100, 100).
    EXPECT_TRUE(contour->Items(4)->Flags.Contains(ttpfC1));
    contour->TransformSelectedPointsPerform(0, 10, actions);
    EXPECT_TRUE(contour->Items(2)->Coordinate.IsEqual({50, 110}));
    EXPECT_TRUE(contour->Items(4)->Coordinate.IsEqual({150, 90}));
}

// --- Deleting points -----------------------------------------------------------------------------

TEST(ContourEditing, SmartDeletionOfACubicKnotRestoresTheCurve) {
    auto contour = SplitCubicContour(kCurve, 0.4);
    contour->InitFlags();
    contour->Items(3)->MarkForDeletion();
    contour->DeleteSelectedPointsPrepare();
    // Marking the knot alone is not enough for a cubic: its two adjacent handles must go as well,
    // or four handles would stand between two knots. The prepare step widens the mark to 2, 3 and
    // 4, which leaves the outer handles 1 and 5 to be rescaled to the handles of the whole curve.
    for (qsizetype k : {2, 3, 4})
        EXPECT_TRUE(contour->Items(k)->Flags.Contains(ttpfMarkForDeletion)) << k;
    contour->DeleteSelectedPointsPerform(true, 1);
    ExpectPoints(
        *contour,
        {{0, 0, true}, {100, 300, false}, {400, 300, false}, {500, 0, true}, {500, -200, true}},
        0.01);
}

TEST(ContourEditing, PlainDeletionOfACubicKnotKeepsTheOuterHandles) {
    auto contour = SplitCubicContour(kCurve, 0.4);
    const std::array<TCoordinatePoint, 7> split = SplitCubic(kCurve, 0.4);
    contour->InitFlags();
    contour->Items(3)->MarkForDeletion();
    contour->DeleteSelectedPointsPrepare();
    // The contour and the marks are as in the smart deletion; only the second argument is 0
    // instead of 1. The three marked points still go, but the outer handles stay at (40, 120) and
    // (440, 180) rather than growing to (100, 300) and (400, 300), so the result is flatter than
    // the original curve.
    contour->DeleteSelectedPointsPerform(true, 0);
    ExpectPoints(*contour, {{0, 0, true},
                            {split[1].X, split[1].Y, false},
                            {split[5].X, split[5].Y, false},
                            {500, 0, true},
                            {500, -200, true}});
}

TEST(ContourEditing, SmartDeletionJoinsALineWithACubic) {
    // A line ending at a knot that carries on into a cubic: the knot goes and
    // the cubic's handles take the joined curve.
    auto contour = MakeContour(bcCubicCFF, {{0, 0, true},
                                            {100, 0, true},
                                            {150, 0, false},
                                            {200, 50, false},
                                            {200, 100, true},
                                            {0, 100, true}});
    contour->InitFlags();
    contour->Items(1)->MarkForDeletion();
    contour->DeleteSelectedPointsPerform(true, 20);
    // Six points lose just the knot. The handle positions are not pinned down, because a straight
    // piece followed by a bent one cannot be a single cubic and the join is an approximation. What
    // must hold is the structure: two handles between the knots, and the end knot (200, 100)
    // unmoved.
    ASSERT_EQ(contour->Count(), 5);
    EXPECT_FALSE(contour->Items(1)->OnCurve);
    EXPECT_FALSE(contour->Items(2)->OnCurve);
    EXPECT_TRUE(contour->Items(3)->Coordinate.IsEqual({200, 100}));
}

TEST(ContourEditing, SmartDeletionOfAQuadraticKnot) {
    const struct {
        const char* Name;
        P Halves[5];  // start, control, knot to delete, control, end
        P Joined;
    } cases[] = {
        // The halves of (0,0) (40,120) off (200,0) cut at t = 1/4 (fontTools'
        // splitQuadraticAtT gives the same points): deleting the cut knot gives
        // the whole curve back.
        {"halves of one curve",
         {{0, 0, true}, {10, 30, false}, {27.5, 45, true}, {80, 90, false}, {200, 0, true}},
         {40, 120, false}},
        // Halves with equal control legs (50 sqrt 2 each), read as cut at t = 1/2:
        // the first asks for the control 2 (0,50) - (0,0) = (0,100), the second for
        // 2 (100,50) - (100,0) = (100,100). They disagree; the join takes the point
        // between them, (50,100), on the arch's mirror axis x = 50.
        {"mirrored halves that are no one curve",
         {{0, 0, true}, {0, 50, false}, {50, 100, true}, {100, 50, false}, {100, 0, true}},
         {50, 100, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const P* h = c.Halves;
        auto contour = MakeContour(bcQuadraticTTF, {h[0], h[1], h[2], h[3], h[4]});
        // No prepare call is needed here, since a quadratic knot has no handles of its own to take
        // along. A successful join replaces the knot and both controls by one control, so five
        // points become three and the end points must be unchanged.
        contour->Items(2)->MarkForDeletion();
        contour->DeleteSelectedPointsPerform(true, 1);
        ExpectPoints(*contour, {h[0], c.Joined, h[4]});
    }

    auto plain = MakeContour(
        bcQuadraticTTF,
        {{0, 0, true}, {0, 50, false}, {50, 100, true}, {100, 50, false}, {100, 0, true}});
    plain->Items(2)->MarkForDeletion();
    // With false as the first argument only the knot goes and both controls stay. In a quadratic
    // outline two neighbouring controls imply a knot halfway between them, here (50, 50), so the
    // arch drops from its former top at (50, 100).
    plain->DeleteSelectedPointsPerform(false, 1);
    ExpectPoints(*plain, {{0, 0, true}, {0, 50, false}, {100, 50, false}, {100, 0, true}});
}

// --- Inserting and dragging on the outline -----------------------------------------------------

TEST(ContourEditing, SplitSegmentNeedsThePointWithinTheMargin) {
    auto square = MakeContour(bcQuadraticTTF,
                              {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    int32_t index = -1;
    // The click lies 2 units from the left side, so a margin of 1 must refuse it and leave the
    // contour untouched, while a margin of 3 accepts it. The new point takes the click's
    // projection (0, 50), not the click itself, and index reports its position in the list.
    EXPECT_FALSE(square->SplitContourSegmentAtPos({2, 50}, 1, index));
    EXPECT_EQ(square->Count(), 4);
    EXPECT_TRUE(square->SplitContourSegmentAtPos({2, 50}, 3, index));
    EXPECT_EQ(index, 1);
    ExpectPoints(*square,
                 {{0, 0, true}, {0, 50, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    // The closing side, from the last point back to the first.
    EXPECT_TRUE(square->SplitContourSegmentAtPos({50, -1}, 3, index));
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(square->Items(5)->Coordinate.IsEqual({50, 0}));

    // One point forms no segment, so even a click exactly on it has nothing to split.
    TContour dot(bcQuadraticTTF);
    dot.AddNewPointDouble(0, 0, true);
    EXPECT_FALSE(dot.SplitContourSegmentAtPos({0, 0}, 3, index));
}

// A point past the end of a side lies beside the corner: it splits the side
// it is beside or nothing, never the line the first side would continue on.
TEST(ContourEditing, PointsPastTheEndOfASideAreNotOnIt) {
    const auto square = [](TBezierCurve aKind) {
        return MakeContour(aKind, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    };
    const auto unchanged = [](const TContour& aContour) {
        ExpectPoints(aContour, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    };
    // Every click is within 3 units of the outline, so distance alone cannot decide. (-2, 102) is
    // about 2.83 from the corner (0, 100) but projects past the ends of both sides that meet
    // there. (0, -2) is past the left side and falls on the very end of the closing side, where a
    // split would only double the corner.
    struct Case {
        TCoordinatePoint Click;
        int32_t Index;  // of the new point; -1 when nothing is split
        TCoordinatePoint At;
    } cases[] = {{{2, 102}, 2, {2, 100}},  // beside the top side, past the left one
                 {{-2, 102}, -1, {}},      // off the corner
                 {{0, -2}, -1, {}},        // on the left side's line, below it
                 {{2, 50}, 1, {0, 50}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Click.X << "," << c.Click.Y);
        auto contour = square(bcQuadraticTTF);
        int32_t index = -1;
        // The return value and the index have to agree with the table: Index -1 stands for a
        // refused split, after which all four points must be as before.
        ASSERT_EQ(contour->SplitContourSegmentAtPos(c.Click, 3, index), c.Index >= 0);
        if (c.Index < 0) {
            unchanged(*contour);
            continue;
        }
        EXPECT_EQ(contour->Count(), 5);
        EXPECT_EQ(index, c.Index);
        ExpectPoint(contour->Items(index)->Coordinate, c.At.X, c.At.Y);
    }
    // A drag that starts past the end of a side bends none.
    for (TBezierCurve kind : {bcQuadraticTTF, bcCubicCFF}) {
        auto contour = square(kind);
        EXPECT_FALSE(contour->PerformSegmentMove({0, -2}, {-20, -2}, 3));
        unchanged(*contour);
    }
}

TEST(ContourEditing, SplitCurvesIntoTheirHalves) {
    auto quadratic = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    int32_t index = -1;
    // The curve passes (50, 50) at t = 0.5, one unit below the click. Its halves get the controls
    // (25, 50) and (75, 50), the midpoints of the old control arms. The first new control precedes
    // the knot, so the knot's index is 2 rather than 1.
    ASSERT_TRUE(quadratic->SplitContourSegmentAtPos({50, 51}, 3, index));
    ExpectPoints(*quadratic,
                 {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}},
                 1e-6);
    EXPECT_EQ(index, 2);

    auto cubic =
        MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
    ASSERT_TRUE(cubic->SplitContourSegmentAtPos({50, 76}, 3, index));
    // Splitting a cubic replaces two handles by four and adds a knot, so four points become seven
    // and the knot comes after two handles, at index 3. Its height at t = 0.5 is 3/4 of the
    // handles' height, 75.
    EXPECT_EQ(cubic->Count(), 7);
    EXPECT_EQ(index, 3);
    EXPECT_NEAR(cubic->Items(3)->Coordinate.X, 50, 1e-3);
    EXPECT_NEAR(cubic->Items(3)->Coordinate.Y, 75, 1e-3);
    EXPECT_TRUE(cubic->Items(3)->OnCurve);

    // All off-curve: the implied knots around the split curve become real.
    auto offOnly = MakeContour(
        bcQuadraticTTF, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
    // The click is near the corner control (0, 100), whose curve runs between the implied knots
    // (0, 50) and (50, 100) and has its middle at (12.5, 87.5). Those two knots and the cut make
    // the three on-curve points counted below; the other implied knots stay implied.
    ASSERT_TRUE(offOnly->SplitContourSegmentAtPos({13, 87}, 5, index));
    EXPECT_TRUE(offOnly->Items(index)->OnCurve);
    qsizetype on = 0;
    for (const TTrueTypePoint* point : *offOnly)
        on += point->OnCurve ? 1 : 0;
    EXPECT_EQ(on, 3);
}

TEST(ContourEditing, SegmentMoveBendsTheLineThroughTheTarget) {
    auto square = MakeContour(bcQuadraticTTF,
                              {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    // The grab at (0, 25) is t = 0.25 on the left side, where the single control has the weight 2
    // * 0.25 * 0.75 = 0.375. Solving for the target (-20, 25) puts the control at about (-53.33,
    // 50). The check below evaluates the curve, so it does not depend on these rounded figures.
    ASSERT_TRUE(square->PerformSegmentMove({0, 25}, {-20, 25}, 1));
    ASSERT_EQ(square->Count(), 5);
    ASSERT_FALSE(square->Items(1)->OnCurve);
    // The new quadratic passes the target at the grabbed parameter.
    const TCoordinatePoint at =
        QuadraticPoint({0, 0}, square->Items(1)->Coordinate, {0, 100}, 0.25);
    EXPECT_NEAR(at.X, -20, 1e-9);
    EXPECT_NEAR(at.Y, 25, 1e-9);

    auto cubicSquare =
        MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    ASSERT_TRUE(cubicSquare->PerformSegmentMove({0, 50}, {-10, 50}, 1));
    // A cubic segment needs two handles, so the bent side adds two points where the quadratic one
    // added a single control.
    EXPECT_EQ(cubicSquare->Count(), 6);
    EXPECT_NEAR(cubicSquare->Items(1)->Coordinate.X, -12, 1e-9);
    EXPECT_NEAR(cubicSquare->Items(2)->Coordinate.X, -12, 1e-9);
}

TEST(ContourEditing, SegmentMoveAtAKnotDoesNothing) {
    // Grabbing a segment at its very end gives no lever: no NaN coordinates.
    for (TBezierCurve kind : {bcQuadraticTTF, bcCubicCFF}) {
        auto square =
            MakeContour(kind, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
        // At t = 0 or t = 1 a control's weight 2 t (1 - t) is zero, so solving for the control
        // would divide by zero. The call must return false before it changes anything, which the
        // finite coordinates and the unchanged count confirm.
        EXPECT_FALSE(square->PerformSegmentMove({0, 0}, {-10, 0}, 1));
        for (const TTrueTypePoint* point : *square) {
            EXPECT_TRUE(std::isfinite(point->Coordinate.X));
            EXPECT_TRUE(std::isfinite(point->Coordinate.Y));
        }
        EXPECT_EQ(square->Count(), 4);
    }
}

TEST(ContourEditing, AddPointSplitsTheFirstCurve) {
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    contour->AddPoint(0.5);
    ASSERT_EQ(contour->Count(), 5);
    // The tangent is taken through two curve points 0.001 either side, which
    // places the new controls within 1e-3 of the exact halves' controls.
    ExpectPoints(*contour,
                 {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}},
                 1e-3);
    auto same = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    // A parameter of 1 is the end of the curve, where a knot already exists, so nothing is added.
    // The two-point contour below is different: it is too short for the operation and must raise
    // the exception.
    same->AddPoint(1);
    EXPECT_EQ(same->Count(), 3);
    TContour two(bcQuadraticTTF);
    two.AddNewPointDouble(0, 0, true);
    two.AddNewPointDouble(1, 1, true);
    EXPECT_THROW(two.AddPoint(0.5), EArgumentOutOfRangeException);
}

// --- Strokes, corners, thickness, ellipse ------------------------------------------------------

TEST(ContourEditing, Strokes) {
    auto open = MakeContour(bcQuadraticTTF,
                            {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}}, false);
    // The way back leaves out both ends, since the open stroke turns round at the last point and
    // closes at the first. Four points become 2 * 4 - 2 = 6.
    open->PerformDoubleStroke();
    ExpectPoints(
        *open,
        {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}, {2, 0, true}, {1, 0, true}});

    auto closed = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 0, true}, {2, 0, true}});
    // A closed contour also has the side from the last point to the first, so the first point is
    // repeated before the path turns back. That gives 2 * 3 = 6 points.
    closed->PerformDoubleStroke();
    ExpectPoints(
        *closed,
        {{0, 0, true}, {1, 0, true}, {2, 0, true}, {0, 0, true}, {2, 0, true}, {1, 0, true}});

    auto single = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 0, true}, {2, 0, true}});
    single->PerformSingleStroke();
    EXPECT_EQ(single->Count(), 4);
    auto offEnd = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 0, true}, {2, 0, false}});
    // The off-curve last point is the only difference from the contour above, and with it the
    // contour is left as it was instead of gaining a point.
    offEnd->PerformSingleStroke();
    EXPECT_EQ(offEnd->Count(), 3);
}

TEST(ContourEditing, ExtendCornersOfStraightSides) {
    auto square = MakeContour(bcQuadraticTTF,
                              {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    square->Items(1)->Flags.Include(ttpfExtendCorners);
    square->ExtendCorners();
    ASSERT_EQ(square->Count(), 5);
    // The incoming side goes on 40 units upwards, the outgoing one starts 40
    // units before the corner.
    EXPECT_TRUE(square->Items(1)->Coordinate.IsEqual({0, 140}));
    EXPECT_TRUE(square->Items(1)->Flags.Contains(ttpfCornerStart));
    EXPECT_TRUE(square->Items(2)->Coordinate.IsEqual({-40, 100}));
    EXPECT_TRUE(square->Items(2)->Flags.Contains(ttpfCornerEnd));
    // The request flag has to disappear from all points, including the two that replace the
    // corner. If it stayed, a later call would find the corners still waiting to be extended.
    for (const TTrueTypePoint* point : *square)
        EXPECT_FALSE(point->Flags.Contains(ttpfExtendCorners));
}

TEST(ContourEditing, ExtendCornersContinuesCurves) {
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    contour->Items(2)->Flags.Include(ttpfExtendCorners);
    contour->ExtendCorners();
    ASSERT_EQ(contour->Count(), 4);
    // The copy lies on the continued parabola, about 50 units past the corner.
    const TCoordinatePoint copy = contour->Items(2)->Coordinate;
    // The curve is x = 100 t, y = 200 t (1 - t), so going beyond t = 1 moves right and down. At t
    // = 1.2 it reaches (120, -48), about 52 from the corner. The tolerance of 1 allows for a
    // parameter that meets the length only approximately.
    EXPECT_NEAR(PointDistance(copy, {100, 0}), 50, 1);
    EXPECT_GT(copy.X, 100);
    EXPECT_LT(copy.Y, 0);
}

TEST(ContourEditing, ThicknessZeroKeepsTheShape) {
    auto contour = MakeContour(bcQuadraticTTF,
                               {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
    // A zero change still makes the implied knot between the two controls real, at (50, 100), so
    // the list grows to five points while the outline itself stays the same.
    contour->ChangeThickness(0, 0);
    ExpectPoints(
        *contour,
        {{0, 0, true}, {0, 100, false}, {50, 100, true}, {100, 100, false}, {100, 0, true}}, 1e-9);
}

TEST(ContourEditing, ThicknessMovesTheOutlineOutwards) {
    for (TBezierCurve kind : {bcQuadraticTTF, bcCubicCFF}) {
        SCOPED_TRACE(kind == bcCubicCFF ? "cubic" : "quadratic");
        auto square =
            MakeContour(kind, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
        // Each kind's usual direction.
        if (kind == bcCubicCFF) square->ChangeDirection();
        // The points are listed clockwise, so the cubic square is reversed first and the same
        // positive amounts make both kinds grow. Each side moves out by 10, the corners stay sharp
        // and no points are added. In the box, Top is the smaller y and Bottom the larger.
        square->ChangeThickness(10, 10);
        const TDoubleRect box = square->CalculateFullBoundingBox();
        EXPECT_NEAR(box.Left, -10, 1e-9);
        EXPECT_NEAR(box.Top, -10, 1e-9);
        EXPECT_NEAR(box.Right, 110, 1e-9);
        EXPECT_NEAR(box.Bottom, 110, 1e-9);
        EXPECT_EQ(square->Count(), 4);
    }
}

TEST(ContourEditing, EllipseTemplates) {
    TContour cubic(bcCubicCFF);
    // This point must vanish: the ellipse replaces the contour's content, so the count is 12 and
    // not 13. Twelve is four arcs of a knot and two handles, with the knots at every third index,
    // starting at the lowest y and going on to the smallest x.
    cubic.AddNewPointDouble(1, 1, true);
    cubic.AsEllipse(100, 50, 20, 10);
    ASSERT_EQ(cubic.Count(), 12);
    EXPECT_TRUE(cubic[0]->Coordinate.IsEqual({100, 40}));
    EXPECT_TRUE(cubic[3]->Coordinate.IsEqual({80, 50}));
    EXPECT_TRUE(cubic[6]->Coordinate.IsEqual({100, 60}));
    TContour quadratic(bcQuadraticTTF);
    quadratic.AsEllipse(0, 0, 50, 50);
    ASSERT_EQ(quadratic.Count(), 16);
    EXPECT_TRUE(quadratic[0]->Coordinate.IsEqual({0, -50}));
    EXPECT_TRUE(quadratic[2]->OnCurve);
    // Point 0 lies on an axis and would be right even with badly placed diagonals. Point 2 is a
    // knot between the axes, so its distance of 50 from the centre shows that the shape is round.
    EXPECT_NEAR(std::hypot(quadratic[2]->Coordinate.X, quadratic[2]->Coordinate.Y), 50, 1e-9);
}
