/*
 * Pins down how TCoordinateList adds, finds, sorts, measures and resamples points. Most tests
 * build their input with ListOf, which uses the plain Add, so duplicates and near-duplicates reach
 * the call under test unfiltered. Results are then read back through counts, indices or
 * ExpectPoint. Empty and single-point lists stand beside the ordinary cases, because the queries
 * answer them with a value instead of throwing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outline/CoordinateList.h"
#include "rtl/Exceptions.h"

using namespace qm;

namespace {

TCoordinateList ListOf(std::initializer_list<TCoordinatePoint> aPoints) {
    TCoordinateList list;
    for (const TCoordinatePoint& p : aPoints)
        list.Add(p);
    return list;
}

void ExpectPoint(const TCoordinatePoint& aActual, double x, double y) {
    EXPECT_DOUBLE_EQ(aActual.X, x);
    EXPECT_DOUBLE_EQ(aActual.Y, y);
}

}  // namespace

TEST(CoordinateList, SpecialAddComparesOnlyTheLastWithinATenth) {
    // A point is skipped only if both axes lie within a tenth of the last one: 10.1 against 10 is
    // skipped, 10.11 is added, and 10.2 on Y alone is enough to add.
    const struct {
        TCoordinatePoint previous;
        bool added;
    } cases[] = {{{10.1, 9.9}, false},
                 {{10.11, 10}, true},
                 {{10, 10}, false},
                 {{9.9, 10.1}, false},
                 {{10, 10.2}, true}};
    for (const auto& c : cases) {
        TCoordinateList list = ListOf({c.previous});
        list.AddCoordinateSpecial({10, 10});
        EXPECT_EQ(list.Count(), c.added ? 2 : 1) << c.previous.X << "," << c.previous.Y;
    }
    // Only the last coordinate counts.
    TCoordinateList list = ListOf({{10, 10}, {50, 50}});
    list.AddCoordinateSpecial({10, 10});
    EXPECT_EQ(list.Count(), 3);
    // With no last point to compare against, even (0, 0) is added.
    TCoordinateList empty;
    empty.AddCoordinateSpecial({0, 0});
    EXPECT_EQ(empty.Count(), 1);
}

TEST(CoordinateList, UniqueAddIsExactMembershipIsTolerant) {
    // The stored X is 5e-8 off, so the exact comparison adds (1, 1) as a second entry, while the
    // repeat is refused.
    TCoordinateList list = ListOf({{1.00000005, 1}});
    list.AddCoordinateUnique({1, 1});
    EXPECT_EQ(list.Count(), 2);
    list.AddCoordinateUnique({1, 1});
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.HasEqual({1, 1}));
    // HasEqual accepts a difference of 5e-8 but not 2e-7.
    EXPECT_TRUE(ListOf({{1.00000005, 1}}).HasEqual({1, 1}));
    EXPECT_FALSE(ListOf({{1.0000002, 1}}).HasEqual({1, 1}));
    // IndexOf is exact: it passes over the near match at index 0, and 1e-10 is already too far.
    EXPECT_EQ(list.IndexOf({1, 1}), 1);
    EXPECT_EQ(list.IndexOf({1, 1.0000000001}), -1);
}

TEST(CoordinateList, ExtremeQueries) {
    TCoordinateList top = ListOf({{5, 7}, {3, 7}, {4, 2}});
    ExpectPoint(top.PointMostTop(), 5, 7);
    // The answer need not be a list member. The sides of this closed triangle have midpoints (2,
    // 0), (1, 1) and (3, 1), and the leftmost is returned.
    TCoordinateList centre = ListOf({{4, 0}, {0, 0}, {2, 2}});
    ExpectPoint(centre.PointCenterLeft(), 1, 1);
    // Two points share X -2; the lower one wins although it comes later.
    TCoordinateList row = ListOf({{3, 1}, {-2, 5}, {-2, -1}, {8, 0}});
    ExpectPoint(row.PointMostLeft(), -2, -1);
    ExpectPoint(row.PointMostRight(), 8, 0);
    ExpectPoint(ListOf({{6, 6}}).PointCenterLeft(), 6, 6);
    TCoordinateList empty;
    ExpectPoint(empty.PointMostLeft(), 0, 0);
    ExpectPoint(empty.PointMostRight(), 0, 0);
    ExpectPoint(empty.PointMostTop(), 0, 0);
    ExpectPoint(empty.PointCenterLeft(), 0, 0);
}

TEST(CoordinateList, SortsBreakTiesOnTheOtherAxis) {
    TCoordinateList list = ListOf({{1, 2}, {0, 5}, {1, 1}, {0, 5}});
    list.SortHorizontal();
    // A copy, so the second sort cannot disturb what is checked here.
    std::vector<TCoordinatePoint> sorted(list.begin(), list.end());
    ASSERT_EQ(sorted.size(), 4u);
    ExpectPoint(sorted[0], 0, 5);
    ExpectPoint(sorted[2], 1, 1);
    ExpectPoint(sorted[3], 1, 2);
    // Y now ranks first, which moves both (0, 5) entries to the end.
    list.SortVertical();
    ExpectPoint(list[0], 1, 1);
    ExpectPoint(list[1], 1, 2);
    ExpectPoint(list[3], 0, 5);
}

TEST(CoordinateList, ClosedLength) {
    EXPECT_DOUBLE_EQ(TCoordinateList().PointLength(), 0);
    EXPECT_DOUBLE_EQ(ListOf({{3, 4}}).PointLength(), 0);
    // The way back to the first point counts too: 5 out and 5 back.
    EXPECT_DOUBLE_EQ(ListOf({{0, 0}, {3, 4}}).PointLength(), 10);
    EXPECT_DOUBLE_EQ(ListOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).PointLength(), 40);
}

TEST(CoordinateList, RemoveLastIfEqualToFirst) {
    TCoordinateList closing = ListOf({{0, 0}, {5, 5}, {0.1, -0.1}});
    closing.RemoveLastIfEqualToFirst();
    EXPECT_EQ(closing.Count(), 2);
    TCoordinateList open = ListOf({{0, 0}, {5, 5}, {0.2, 0}});
    open.RemoveLastIfEqualToFirst();
    EXPECT_EQ(open.Count(), 3);
    // A lone point is both first and last, yet it must stay.
    TCoordinateList single = ListOf({{0, 0}});
    single.RemoveLastIfEqualToFirst();
    EXPECT_EQ(single.Count(), 1);
}

TEST(CoordinateList, ResamplesTheClosedPolylineEvenly) {
    // The perimeter of 40 split into 8 gives a step of 5. Sampling starts at the first point, and
    // the last sample, (0, 5), lies on the closing side, so the start is not repeated.
    TCoordinateList square = ListOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    TCoordinateList samples;
    square.AddPointsByLength(samples, 8);
    ASSERT_EQ(samples.Count(), 8);
    const TCoordinatePoint expected[] = {{0, 0},   {5, 0},  {10, 0}, {10, 5},
                                         {10, 10}, {5, 10}, {0, 10}, {0, 5}};
    for (int i = 0; i < 8; ++i)
        ExpectPoint(samples[i], expected[i].X, expected[i].Y);
    // A count of zero or an empty source appends nothing.
    TCoordinateList none;
    square.AddPointsByLength(none, 0);
    TCoordinateList().AddPointsByLength(none, 4);
    EXPECT_EQ(none.Count(), 0);
}

TEST(CoordinateList, IndexAccessIsChecked) {
    TCoordinateList list = ListOf({{1, 1}});
    EXPECT_THROW(list[1], EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Delete(0);
    EXPECT_TRUE(list.IsEmpty());
}
