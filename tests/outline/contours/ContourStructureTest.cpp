/*
 * Exercises one contour at a time: who owns its points, how indices wrap round, how points are
 * rounded, reordered and flagged, and how the point list is decoded into points, lines, quadratics
 * and cubics. The usual pattern is to fill a contour from literal coordinates, call an operation
 * and compare the resulting points or indices. Segment tests walk a contour with a callback, or
 * ask for the segment at an index, and look at the records they get. Tests share no state, but
 * within a test later steps often build on the contour that earlier ones left behind, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"

using namespace qm;
using namespace qm::test;

namespace {

// Copies each delivered segment in order of delivery, so a test can index them after the walk has
// ended.
std::vector<TContourSegment> Segments(const TContour& aContour) {
    std::vector<TContourSegment> segments;
    aContour.IterateSegments([&](const TContourSegment& s) { segments.push_back(s); });
    return segments;
}

}  // namespace

TEST(ContourStructure, NewContourIsClosedOwningEmptyAndAllMarked) {
    TContour contour(bcQuadraticTTF);
    EXPECT_TRUE(contour.Closed());
    EXPECT_TRUE(contour.OwnsObjects());
    EXPECT_EQ(contour.Count(), 0);
    // With no points there is none left unmarked, so an empty contour counts as cdsAll. Code that
    // acts on cdsAll therefore meets empty contours too.
    EXPECT_EQ(contour.ContourDeletionState(), cdsAll);
    EXPECT_EQ(contour.ContourDirectionTmp(), cdClockwise);
    contour.ToggleOpenContour();
    EXPECT_FALSE(contour.Closed());
}

TEST(ContourStructure, OwnershipFollowsDeletionExtractionAndTakeOver) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {1, 0, true}, {2, 0, true}});
    // An extracted point is the caller's; deletion frees (the sanitizer checks both).
    std::unique_ptr<TTrueTypePoint> extracted(contour.Extract(contour.Items(1)));
    EXPECT_EQ(contour.Count(), 2);
    contour.Delete(0);
    EXPECT_EQ(contour.Count(), 1);

    TContour source(bcQuadraticTTF);
    Fill(source, {{5, 5, true}, {6, 6, false}});
    // The address is taken before the hand-over, so the comparison below shows that the point
    // object itself moved and was not copied.
    TTrueTypePoint* taken = source.Items(1);
    contour.AddFromContour(source);
    EXPECT_EQ(source.Count(), 0);
    // Both contours would otherwise free the same points, so the source has to give up ownership.
    EXPECT_FALSE(source.OwnsObjects());
    ASSERT_EQ(contour.Count(), 3);
    EXPECT_EQ(contour.Items(2), taken);
    // Adding a contour to itself leaves it alone: the count stays 3, neither doubled nor emptied.
    contour.AddFromContour(contour);
    EXPECT_EQ(contour.Count(), 3);
}

TEST(ContourStructure, AssignCopiesKindClosedPointsAndFlags) {
    TContour source(bcCubicCFF);
    Fill(source, {{1, 2, true}, {3, 4, false}}, false);
    source.Items(1)->MarkVirtual();
    source.UpdateDirection();
    TContour copy(bcQuadraticTTF);
    // This point must be gone after Assign, which replaces the contents and does not append to
    // them.
    copy.AddNewPointDouble(9, 9, true);
    copy.Assign(source);
    EXPECT_EQ(copy.BezierCurve(), bcCubicCFF);
    EXPECT_FALSE(copy.Closed());
    ExpectPoints(copy, {{1, 2, true}, {3, 4, false}});
    EXPECT_TRUE(copy.Items(1)->IsVirtual());
    // Both contours own their points, so the copy needs point objects of its own; shared ones
    // would be freed twice.
    EXPECT_NE(copy.Items(1), source.Items(1));
    // Self-assignment must keep the points. Clearing the target before reading the source would
    // leave none.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 2);
}

TEST(ContourStructure, AppendingAndInserting) {
    TContour contour(bcCubicCFF);
    contour.AddNewPoint(1, 2, true);
    // The curve's first point, (0, 0), is not stored: the last point already in the contour serves
    // as the start, so three points are added.
    contour.AddCubic({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    // Here the first three points are stored and the end, (70, 0), is left out, so the curve ends
    // at whatever point comes next in the contour.
    contour.AddCubicABC({{40, 0}, {50, 0}, {60, 0}, {70, 0}});
    ExpectPoints(contour, {{1, 2, true},
                           {10, 0, false},
                           {20, 0, false},
                           {30, 0, true},
                           {40, 0, true},
                           {50, 0, false},
                           {60, 0, false}});
    TTrueTypePoint* first = contour.Items(0);
    TTrueTypePoint* before = contour.InsertNewCoordinatePointBefore(first, {-1, -1}, false);
    EXPECT_EQ(contour.Items(0), before);
    // The insertion before it has moved the point to index 1, so its new successor lands at index
    // 2.
    TTrueTypePoint* after = contour.InsertNewCoordinatePointAfter(first, {-2, -2}, true);
    EXPECT_EQ(contour.Items(2), after);
    TTrueTypePoint stranger;
    // A point that is not in the contour gives no position to insert before, so the call throws.
    EXPECT_THROW(contour.InsertNewCoordinatePointBefore(&stranger, {0, 0}, true),
                 EArgumentOutOfRangeException);
    // Inserting after an unknown point does not throw. The new point goes to the front, just where
    // a not-found index of -1 plus one would put it.
    TTrueTypePoint* front = contour.InsertNewCoordinatePointAfter(&stranger, {7, 7}, true);
    EXPECT_EQ(contour.Items(0), front);
    TTrueTypePoint* flagged =
        contour.AddNewCoordinatePoint({8, 8}, false, TTrueTypePointFlags{ttpfSelected});
    EXPECT_TRUE(flagged->Flags.Contains(ttpfSelected));
    // A position beyond the end is refused, since it would leave a gap in the list.
    EXPECT_THROW(contour.InsertNewPointDouble(contour.Count() + 1, 0, 0, true),
                 EArgumentOutOfRangeException);
}

TEST(ContourStructure, CyclicAccess) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {1, 0, false}, {2, 0, true}, {3, 0, true}});
    // 3 + 2 = 5, which wraps to index 1 in a contour of four points.
    EXPECT_EQ(contour.PointNear(3, 2), contour.Items(1));
    EXPECT_EQ(contour.PointNear(0, -1), contour.Items(3));
    EXPECT_EQ(contour.PointBefore(0), contour.Items(3));
    EXPECT_EQ(contour.PointAfter(3), contour.Items(0));
    // The step to the neighbour wraps, but the index passed in must itself be valid, here 0 to 3.
    EXPECT_THROW(contour.PointBefore(5), EArgumentOutOfRangeException);
    // Both ends count, so 2 to 2 is one point. An end before the start runs round the contour: 2,
    // 3, 0, 1 makes four.
    EXPECT_EQ(contour.NumberOfPointsInRange(2, 2), 1);
    EXPECT_EQ(contour.NumberOfPointsInRange(2, 1), 4);
    EXPECT_EQ(contour.NumberOfPointsInRange(3, 5), 3);

    contour.Items(3)->MarkForDeletion();
    contour.Items(2)->MarkForDeletion();
    qsizetype index = 0;
    // The search begins beside the given point and returns an index that is not wrapped. From 0 it
    // passes -1 (point 3) and -2 (point 2), both marked, and stops at -3, which RealPoint turns
    // into point 1. A caller must wrap the result before using it as a plain index.
    ASSERT_TRUE(contour.PreviousNotMarkedForDeletion(0, index));
    EXPECT_EQ(index, -3);
    EXPECT_EQ(contour.RealPoint(index), contour.Items(1));
    // Going forwards from 1, points 2 and 3 are marked, so the result is 4: point 0, one turn
    // further on.
    ASSERT_TRUE(contour.NextNotMarkedForDeletion(1, index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(contour.ContourDeletionState(), cdsSome);
    contour.Items(0)->MarkForDeletion();
    contour.Items(1)->MarkForDeletion();
    // With all four points marked the search has to end after a turn and return false instead of
    // circling for ever.
    EXPECT_FALSE(contour.NextNotMarkedForDeletion(1, index));
    EXPECT_EQ(contour.ContourDeletionState(), cdsAll);
}

TEST(ContourStructure, SmoothnessOfAKnot) {
    struct Case {
        TCoordinatePoint A, B, C;
        int32_t Expected;
    };
    // B is the knot, A and C are its neighbours. In the last two rows the handle from A is about
    // 10 long, so a fortieth is 0.25: an offset of 0.2 passes and 0.3 does not. The other handle,
    // 30 long, would allow 0.75, so it is not the measure. The short handle in the fourth row is
    // 0.5 long.
    const Case cases[] = {
        {{-10, 0}, {0, 0}, {10, 0}, 2},     // mirrored handles
        {{-10, 0}, {0, 0}, {30, 0}, 1},     // collinear, unequal
        {{-10, 0}, {0, 0}, {0, 10}, 0},     // corner
        {{-0.4, 0.3}, {0, 0}, {0, 10}, 1},  // a short handle counts as collinear
        {{-10, 0.2}, {0, 0}, {30, 0}, 1},   // within a fortieth of the handle
        {{-10, 0.3}, {0, 0}, {30, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmoothnessAt(c.A, c.B, c.C), c.Expected) << c.A.X << "," << c.A.Y;

    TContour contour(bcCubicCFF);
    Fill(contour, {{-10, 0, false}, {0, 0, true}, {10, 0, false}});
    EXPECT_TRUE(contour.GetPointInfo(1).IsSmooth);
    EXPECT_FALSE(contour.GetPointInfo(0).IsSmooth);
    EXPECT_FALSE(contour.GetPointInfo(0).OnCurve);
}

TEST(ContourStructure, DirectionAndStartPoint) {
    TContour two(bcQuadraticTTF);
    Fill(two, {{0, 0, true}, {1, 0, true}});
    // Reversing keeps the first point in place and turns the rest round, so two points stay as
    // they are.
    two.ChangeDirection();
    ExpectPoints(two, {{0, 0, true}, {1, 0, true}});
    TContour three(bcQuadraticTTF);
    Fill(three, {{0, 0, true}, {1, 0, true}, {2, 0, true}});
    three.ChangeDirection();
    ExpectPoints(three, {{0, 0, true}, {2, 0, true}, {1, 0, true}});
    TContour four(bcQuadraticTTF);
    // The on-curve state travels with its point: the off-curve (3, 0) goes from index 3 to index
    // 1.
    Fill(four, {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, false}});
    four.ChangeDirection();
    ExpectPoints(four, {{0, 0, true}, {3, 0, false}, {2, 0, true}, {1, 0, true}});

    TContour offOffOn(bcQuadraticTTF);
    Fill(offOffOn, {{0, 0, false}, {1, 0, false}, {2, 0, true}});
    // The list is rotated, not sorted: index 2 comes to the front and the off-curve points follow
    // in their old cyclic order.
    offOffOn.StartWithON();
    ExpectPoints(offOffOn, {{2, 0, true}, {0, 0, false}, {1, 0, false}});
    TContour allOff(bcQuadraticTTF);
    Fill(allOff, {{0, 0, false}, {1, 0, false}, {2, 0, false}});
    // Without an on-curve point there is nothing to start with, and the order is kept.
    allOff.StartWithON();
    ExpectPoints(allOff, {{0, 0, false}, {1, 0, false}, {2, 0, false}});

    // Lowest rounded Y, then the largest rounded X, then the earliest.
    TContour bottom(bcQuadraticTTF);
    // (9, -5) is lowest but off-curve, so it does not compete. The Y values 0.4, -0.4 and 0.3 all
    // round to 0, and of the X values 0, 3 and 3.2 the last two tie at 3, so the earlier point,
    // (3, -0.4), wins. Rounding serves the comparison alone; the stored coordinates keep their
    // fractions.
    Fill(bottom, {{5, 3, true}, {0, 0.4, true}, {9, -5, false}, {3, -0.4, true}, {3.2, 0.3, true}});
    bottom.StartWithOnAtBottomLeft();
    EXPECT_EQ(bottom.First()->Coordinate.X, 3);
    EXPECT_EQ(bottom.First()->Coordinate.Y, -0.4);
}

TEST(ContourStructure, FlagsHousekeeping) {
    TContour contour(bcCubicCFF);
    Fill(contour, {{0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 0, true}, {4, 0, true}});
    // This mark must be gone afterwards, because InitFlags does not keep earlier flags.
    contour.Items(4)->MarkProcessed();
    contour.InitFlags();
    // Neighbour flags go to on-curve points next to off-curve ones. Point 1 gets none, although
    // the point after it is off-curve, because it is off-curve itself.
    EXPECT_EQ(contour.Items(0)->Flags, TTrueTypePointFlags{ttpfNextIsOff});
    EXPECT_EQ(contour.Items(1)->Flags, TTrueTypePointFlags{});
    EXPECT_EQ(contour.Items(3)->Flags, TTrueTypePointFlags{ttpfPrevIsOff});
    EXPECT_EQ(contour.Items(4)->Flags, TTrueTypePointFlags{});
    // The flags are replaced, not added to: the neighbour flags set above disappear.
    contour.MarkAllOrg();
    for (const TTrueTypePoint* point : contour)
        EXPECT_EQ(point->Flags, TTrueTypePointFlags{ttpfOriginal});
    for (TTrueTypePoint* point : contour)
        point->MarkForDeletion();
    // The whole list goes in one call, so the deletion must not skip entries while the list
    // shrinks.
    contour.DeleteByFlag(ttpfMarkForDeletion);
    EXPECT_EQ(contour.Count(), 0);
}

TEST(ContourStructure, RoundingAndBounds) {
    TContour contour(bcQuadraticTTF);
    // 1.25, 0.75 and 2.5 are exact in binary and so are true ties, which go to the even neighbour:
    // 1.25 becomes 1.2 and 0.75 becomes 0.8 in tenths, while 2.5 becomes 2 and -2.5 becomes -2 in
    // whole units.
    Fill(contour, {{1.25, 0.75, true}, {2.5, -2.5, true}});
    TContour tenths(bcQuadraticTTF);
    tenths.Assign(contour);
    tenths.RoundCoordinatesEx(1);
    ExpectPoints(tenths, {{1.2, 0.8, true}, {2.5, -2.5, true}});
    TContour whole(bcQuadraticTTF);
    whole.Assign(contour);
    whole.RoundCoordinatesEx(0);
    contour.RoundCoordinates();
    ExpectPoints(contour, {{1, 1, true}, {2, -2, true}});
    ExpectPoints(whole, {{1, 1, true}, {2, -2, true}});

    struct Case {
        double X, Y;
        bool Out;
    };
    // Comparisons with NaN are false, so a plain test for values beyond the limits would let it
    // pass. It has to count as out of bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rounded value must fit a signed 16-bit integer, -32768 to 32767. 32767.4 rounds to 32767
    // and fits; 32767.5 goes to the even 32768 and does not; 32766.5 goes down to 32766 and fits.
    const Case cases[] = {{32767.4, -32768.4, false}, {32767.5, 0, true}, {32766.5, 0, false},
                          {0, -32768.6, true},        {nan, 0, true},     {0, 1e300, true}};
    for (const Case& c : cases) {
        TContour single(bcQuadraticTTF);
        single.AddNewPointDouble(c.X, c.Y, true);
        EXPECT_EQ(single.OutOfBounds(), c.Out) << c.X << "," << c.Y;
    }

    TContour moved(bcQuadraticTTF);
    Fill(moved, {{1, 2, true}});
    // (1, 2) moves to (11, -3), and scaling by 2 and 3 then gives (22, -9). Scaling first would
    // give (12, 1).
    moved.MovePoints(10, -5);
    TCM matrix;
    IdentityMatrix(matrix);
    MatrixScale(matrix, 2, 3);
    moved.TransMatrix(matrix);
    ExpectPoints(moved, {{22, -9, true}});
}

TEST(ContourSegments, DecodingRules) {
    struct Case {
        const char* Name;
        TBezierCurve Kind;
        bool Closed;
        std::vector<P> Points;
        // Type and first, last index per delivered segment.
        std::vector<std::array<int, 3>> Expected;
    };
    // An implied on-curve point carries the index of the off-curve point before it. In the first
    // case the midpoint between points 1 and 2 ends segment 0 with index 1 and starts segment 1
    // with the same index. If no point is on the curve, both ends of each segment are implied, and
    // the last one wraps from 3 to 0. A lone cubic handle yields no segment for its stretch, so
    // that walk begins at index 2.
    const Case cases[] = {
        {"implied midpoint",
         bcQuadraticTTF,
         true,
         {{0, 0, true}, {10, 0, false}, {10, 10, false}, {0, 10, true}},
         {{stQuadratic, 0, 1}, {stQuadratic, 1, 3}, {stLine, 3, 0}}},
        {"open omits the closing line",
         bcQuadraticTTF,
         false,
         {{0, 0, true}, {10, 0, false}, {10, 10, false}, {0, 10, true}},
         {{stQuadratic, 0, 1}, {stQuadratic, 1, 3}}},
        {"all off-curve",
         bcQuadraticTTF,
         true,
         {{0, 0, false}, {10, 0, false}, {10, 10, false}, {0, 10, false}},
         {{stQuadratic, 0, 1}, {stQuadratic, 1, 2}, {stQuadratic, 2, 3}, {stQuadratic, 3, 0}}},
        {"off-curve start comes last",
         bcQuadraticTTF,
         true,
         {{5, -5, false}, {10, 0, true}, {0, 10, true}, {0, 0, true}},
         {{stLine, 1, 2}, {stLine, 2, 3}, {stQuadratic, 3, 1}}},
        {"single point", bcQuadraticTTF, false, {{3, 4, true}}, {{stPoint, 0, 0}}},
        {"cubic wraps",
         bcCubicCFF,
         true,
         {{0, 0, true}, {1, 1, false}, {2, 1, false}, {3, 0, true}, {2, -1, false}, {1, -1, false}},
         {{stCubic, 0, 3}, {stCubic, 3, 0}}},
        {"cubic with a lone handle skips it",
         bcCubicCFF,
         true,
         {{0, 0, true}, {1, 1, false}, {3, 0, true}, {4, 0, true}},
         {{stLine, 2, 3}, {stLine, 3, 0}}},
    };
    for (const Case& c : cases) {
        TContour contour(c.Kind);
        contour.SetClosed(c.Closed);
        for (const P& p : c.Points)
            contour.AddNewPointDouble(p.X, p.Y, p.On);
        const std::vector<TContourSegment> segments = Segments(contour);
        // The loop indexes both lists, so a wrong count has to stop the test here.
        ASSERT_EQ(segments.size(), c.Expected.size()) << c.Name;
        for (size_t k = 0; k < segments.size(); ++k) {
            EXPECT_EQ(segments[k].SegmentType, c.Expected[k][0]) << c.Name << " " << k;
            EXPECT_EQ(segments[k].FirstIndex, c.Expected[k][1]) << c.Name << " " << k;
            EXPECT_EQ(segments[k].LastIndex, c.Expected[k][2]) << c.Name << " " << k;
            // The mark goes to the segment delivered first, even where that one starts at index 1
            // or 2.
            EXPECT_EQ(segments[k].fIsFirst, k == 0) << c.Name << " " << k;
            // A segment holds a pointer to its contour, so it must not be used for contour lookups
            // once that contour is gone.
            EXPECT_EQ(segments[k].Source, &contour);
        }
    }
}

TEST(ContourSegments, ImpliedPointsAndFlags) {
    TContour contour(bcQuadraticTTF);
    Fill(contour, {{0, 0, true}, {10, 0, false}, {10, 10, false}, {0, 10, true}});
    contour.Items(0)->MarkProcessed();
    const std::vector<TContourSegment> s = Segments(contour);
    ASSERT_EQ(s.size(), 3u);
    ExpectPoint(s[0].Point1(), 0, 0);
    ExpectPoint(s[0].Point2(), 10, 0);
    // The implied end is the middle of the two controls (10, 0) and (10, 10), hence (10, 5). The
    // next segment starts there.
    ExpectPoint(s[0].Point3(), 10, 5);
    ExpectPoint(s[0].Point4(), 0, 0);
    // The segment takes over the flags of its first point, so a mark set before the walk shows up
    // in the record.
    EXPECT_EQ(s[0].FlagsFirst, TTrueTypePointFlags{ttpfProcessed});
    EXPECT_TRUE(s[0].LastPointVirtual());
    EXPECT_TRUE(s[1].FirstPointVirtual());
    EXPECT_FALSE(s[1].LastPointVirtual());
    ExpectPoint(s[1].Point1(), 10, 5);
    ExpectPoint(s[1].LastPoint(), 0, 10);
    ExpectPoint(s[1].PointBeforeLast(), 10, 10);
    EXPECT_FALSE(s[0].fIsLast);
    EXPECT_TRUE(s[2].fIsLast);
    // The closing line ends at the contour's first point.
    ExpectPoint(s[2].LastPoint(), 0, 0);
    // A walk over a range that does not start at 0 marks no segment as first.
    contour.IterateSegmentsInRange(1, 1,
                                   [](const TContourSegment& a) { EXPECT_FALSE(a.fIsFirst); });
    int calls = 0;
    // A start beyond the last point delivers nothing. Neither does an end before the start, unlike
    // NumberOfPointsInRange, where such a range runs round the contour.
    contour.IterateSegmentsInRange(5, 9, [&](const TContourSegment&) { ++calls; });
    contour.IterateSegmentsInRange(2, 1, [&](const TContourSegment&) { ++calls; });
    EXPECT_EQ(calls, 0);
    // Abort takes effect after the current segment, so one of three is delivered. The counter is
    // still 0 from the empty ranges above.
    contour.IterateSegments([&](const TContourSegment&, bool& Abort) {
        ++calls;
        Abort = true;
    });
    EXPECT_EQ(calls, 1);
}

TEST(ContourSegments, NeighboursAndRecords) {
    TContour contour(bcCubicCFF);
    Fill(contour, {{0, 0, true}, {0, 10, false}, {10, 10, false}, {10, 0, true}, {5, -5, true}});
    TContourSegment cubic = contour.SegmentAt(0);
    ASSERT_EQ(cubic.SegmentType, stCubic);
    // Neighbours are found by segment, not by point: from index 0 the next one starts at 3, past
    // both handles, and the previous one is the closing line from 4.
    EXPECT_EQ(cubic.GetNextSegment().FirstIndex, 3);
    EXPECT_EQ(cubic.GetPrevSegment().FirstIndex, 4);
    // Negative indices wrap: -2 in a contour of five is point 3.
    EXPECT_EQ(contour.SegmentAt(-2).FirstIndex, 3);
    EXPECT_EQ(contour.SegmentAt(3).GetPrevSegment().FirstIndex, 0);
    EXPECT_EQ(cubic.OffsetFromFirstIndex(7), 2);
    EXPECT_THROW(cubic.ToBezierRecQuadratic(), Exception);
    // EXPECT_THROW does not show the message, so the call is repeated to read it. The text is
    // compared exactly, and rewording it means changing this line too.
    try {
        cubic.ToBezierRecQuadratic();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wrong bezier curver type"));
    }
    EXPECT_EQ(cubic.ToBezierRecCubic().PointC.X, 10);
    EXPECT_THROW(contour.SegmentAt(3).ToBezierRecCubic(), Exception);

    // Bearings: the start points back out of the segment, the end along it.
    EXPECT_NEAR(std::abs(cubic.AngleAtStart()), 180, 0.1);
    EXPECT_NEAR(std::abs(cubic.AngleAtEnd()), 180, 0.1);
    TContourSegment line = contour.SegmentAt(3);
    EXPECT_NEAR(line.AngleAtStart(), 45, 1e-9);
    EXPECT_NEAR(line.AngleAtEnd(), -135, 1e-9);
    // On a line the point close to one end is simply the other end.
    ExpectPoint(line.PointCloseToStart(), 5, -5);
    ExpectPoint(line.PointCloseToEnd(), 10, 0);
    // An offset of 0.0005 on each axis still counts as the same point; 0.002 on one axis does not.
    EXPECT_TRUE(line.PointIsLast({5.0005, -5.0005}));
    EXPECT_FALSE(line.PointIsFirst({10.002, 0}));

    line.Pull();
    ExpectPoint(line.fPoint2, 5, -5);
    cubic.Pull();
    // Each handle has moved halfway towards (5, 0), the middle of the chord: (0, 10) becomes (2.5,
    // 5). A line has no handles and stays unchanged.
    ExpectPoint(cubic.fPoint2, 2.5, 5);
    ExpectPoint(cubic.fPoint3, 7.5, 5);
}

TEST(ContourSegments, DegenerateSegments) {
    TContourSegment line;
    line.SegmentType = stLine;
    line.fPoint1 = {1, 1};
    // The ends differ by 5e-8, which still counts as one location.
    line.fPoint2 = {1, 1.00000005};
    EXPECT_TRUE(line.SameLocation());
    TContourSegment quadratic;
    quadratic.SegmentType = stQuadratic;
    quadratic.fPoint1 = {0, 0};
    quadratic.fPoint2 = {5, 5};
    quadratic.fPoint3 = {0, 0};
    // The ends coincide but the control lies away from them, so the curve is a loop and not a
    // spot.
    EXPECT_FALSE(quadratic.SameLocation());
    TContourSegment point;
    point.SegmentType = stPoint;
    EXPECT_FALSE(point.SameLocation());

    // Start and control together: the search runs down to its smallest t.
    quadratic.fPoint2 = {0, 0};
    quadratic.fPoint3 = {1e7, 0};
    const TCoordinatePoint near = quadratic.PointCloseToStart();
    // With start and control at the origin the curve is x = 1e7 t². The expected 2^-28 is t² for t
    // = 2^-14, which gives x of about 0.037.
    EXPECT_DOUBLE_EQ(near.X, 1e7 * std::pow(2.0, -28));

    quadratic.fPoint1 = {0.4, 0.6};
    quadratic.fPoint2 = {1.5, 2.5};
    quadratic.fPoint3 = {2.5, 3.5};
    quadratic.FlagsFirst = TTrueTypePointFlags{ttpfVirtual};
    TContourSegment rounded = quadratic;
    // The first point is flagged virtual and keeps its fractions here; the others round with
    // halves to even, so (2.5, 3.5) becomes (2, 4). The call further down rounds the virtual point
    // as well.
    rounded.RoundAll();
    ExpectPoint(rounded.fPoint1, 0.4, 0.6);
    ExpectPoint(rounded.fPoint2, 2, 2);
    ExpectPoint(rounded.fPoint3, 2, 4);
    rounded.RoundAllIncludingVirtual();
    ExpectPoint(rounded.fPoint1, 0, 1);
}
