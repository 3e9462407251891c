/*
 * Checks which cells of TDynamicIntegerArray can be read and written, and what happens outside
 * them. By default an index outside the grid throws. Two switches relax this: one admits a frame
 * one cell wide, the other admits any index. Admitted outside cells have no storage of their own:
 * reads give the one outside value and writes are dropped.
 */
#include <gtest/gtest.h>

#include "outline/DynamicIntegerArray.h"
#include "rtl/Exceptions.h"

using namespace qm;

TEST(DynamicIntegerArray, CreateTakesRowsColumnsAndInitialValue) {
    TDynamicIntegerArray grid(3, 5, 7);
    EXPECT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.Columns(), 5);
    // Both switches start off, and the outside value starts at 0, independent of the initial cell
    // value 7.
    EXPECT_FALSE(grid.AllowOneBorderAroundActualArray());
    EXPECT_FALSE(grid.AllowOutOfBoundingBox());
    EXPECT_EQ(grid.OutOfBoundingValue(), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(grid.GetValue(r, c), 7);
    grid.SetValue(2, 4, -1);
    grid.SetValue(0, 0, 9);
    EXPECT_EQ(grid.GetValue(2, 4), -1);
    EXPECT_EQ(grid.GetValue(0, 0), 9);
    // Rows and columns are not interchangeable: (2, 4) exists, (4, 2) does not.
    EXPECT_THROW(grid.GetValue(4, 2), EArgumentOutOfRangeException);
}

TEST(DynamicIntegerArray, BorderReadsTheOutsideValue) {
    TDynamicIntegerArray grid(4, 6, 1);
    grid.SetAllowOneBorderAroundActualArray(true);
    grid.SetOutOfBoundingValue(-5);
    // For 4 rows and 6 columns the frame covers row -1 and 4 and column -1 and 6, corners
    // included.
    const struct {
        int row, column;
    } frame[] = {{-1, 5}, {4, 0}, {0, -1}, {3, 6}, {-1, -1}, {4, 6}};
    for (const auto& p : frame) {
        EXPECT_EQ(grid.GetValue(p.row, p.column), -5) << p.row << "," << p.column;
        grid.SetValue(p.row, p.column, 100);
        EXPECT_EQ(grid.GetValue(p.row, p.column), -5);
    }
    // The dropped writes of 100 must not have landed in a real cell either.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(grid.GetValue(r, c), 1);
    // Beyond the frame only the out-of-box switch helps.
    EXPECT_THROW(grid.GetValue(-2, 0), EArgumentOutOfRangeException);
    // Column 6 is the frame, so column 7 throws, for writes as for reads.
    EXPECT_THROW(grid.SetValue(0, 7, 1), EArgumentOutOfRangeException);
}

TEST(DynamicIntegerArray, OutOfBoxReadsTheOutsideValue) {
    TDynamicIntegerArray grid(2, 2, 0);
    grid.SetAllowOutOfBoundingBox(true);
    grid.SetOutOfBoundingValue(3);
    EXPECT_EQ(grid.GetValue(-3, -3), 3);
    EXPECT_EQ(grid.GetValue(2, 0), 3);
    EXPECT_EQ(grid.GetValue(0, 1000), 3);
    grid.SetValue(-3, -3, 8);
    EXPECT_EQ(grid.GetValue(-3, -3), 3);
    // With both switches on, the frame does not limit the reach: row -30 still reads 3, and real
    // cells keep their own value.
    grid.SetAllowOneBorderAroundActualArray(true);
    EXPECT_EQ(grid.GetValue(-1, 0), 3);
    EXPECT_EQ(grid.GetValue(-30, 0), 3);
    EXPECT_EQ(grid.GetValue(1, 1), 0);
}

TEST(DynamicIntegerArray, EmptyGrids) {
    // If either dimension is zero there are no cells, so even (0, 0) counts as outside and the
    // initial value 4 is never seen.
    const struct { int rows, columns; } sizes[] = {{0, 5}, {5, 0}, {0, 0}};
    for (const auto& s : sizes) {
        TDynamicIntegerArray grid(s.rows, s.columns, 4);
        EXPECT_THROW(grid.GetValue(0, 0), EArgumentOutOfRangeException);
        grid.SetAllowOutOfBoundingBox(true);
        grid.SetOutOfBoundingValue(-1);
        EXPECT_EQ(grid.GetValue(0, 0), -1);
        EXPECT_EQ(grid.GetValue(-1, 2), -1);
        grid.SetValue(0, 0, 9);
        EXPECT_EQ(grid.GetValue(0, 0), -1);
    }
    // Zero sizes are valid, but a negative one throws on construction.
    EXPECT_THROW(TDynamicIntegerArray(-1, 3, 0), EArgumentOutOfRangeException);
}
