// The run reads of the frame grid (a whole word of 32 pixels at a time) against
// its pixel reads, for every run of a row three words wide whose last word is
// partly used, with a printed line at word edges and inside words.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "template/generation/BlackAndWhiteGrid.h"

namespace qm::test {
namespace {

TEST(BlackAndWhiteGrid, RunReadsAgreeWithPixelReads) {
    constexpr int32_t Width = 75, Height = 3;
    // The black pixels of the middle row.
    const std::vector<std::vector<int32_t>> lines = {
        {}, {0}, {31}, {32}, {63}, {64}, {74}, {5, 6, 7}, {30, 31, 32, 33}, {40, 70},
    };
    for (const std::vector<int32_t>& line : lines) {
        TBlackAndWhiteGrid grid;
        grid.SetSize(Width, Height);
        grid.Clear(TBlackAndWhiteGrid::White);
        // Black rows around the tested one: a read must not stray into them.
        for (int32_t x = 0; x < Width; ++x) {
            grid.SetBlack(x, 0);
            grid.SetBlack(x, 2);
        }
        for (int32_t x : line)
            grid.SetBlack(x, 1);
        for (int32_t left = 0; left < Width; ++left)
            for (int32_t right = left; right < Width; ++right) {
                bool any = false;
                for (int32_t x = left; x <= right; ++x)
                    any = any || grid.IsBlack(x, 1);
                ASSERT_EQ(grid.AnyBlackInRow(1, left, right), any)
                    << "black at " << line.size() << " places, run " << left << ".." << right;
                std::vector<uint8_t> bytes(size_t(right - left + 1) + 1, 7);
                grid.BlackBytes(left, 1, right - left + 1, bytes.data());
                for (int32_t x = left; x <= right; ++x)
                    ASSERT_EQ(bytes[size_t(x - left)], grid.IsBlack(x, 1) ? 1 : 0)
                        << "pixel " << x << " of run " << left << ".." << right;
                EXPECT_EQ(bytes.back(), 7) << "written past the run " << left << ".." << right;
            }
    }
}

// The checked reads and writes: outside the grid a read gives the outer
// colour and a write does nothing; inside, any colour but black sets the bit.
TEST(BlackAndWhiteGrid, CheckedAccessReadsTheOuterColourOutside) {
    TBlackAndWhiteGrid grid;
    grid.SetSize(33, 2);
    grid.Clear(TBlackAndWhiteGrid::Black);
    grid.SetPixelS(32, 1, 0xFF123456);
    EXPECT_EQ(grid.PixelS(32, 1), TBlackAndWhiteGrid::White);
    EXPECT_EQ(grid.PixelS(31, 1), TBlackAndWhiteGrid::Black);
    for (const uint32_t outer : {TBlackAndWhiteGrid::White, TBlackAndWhiteGrid::Black}) {
        grid.SetOuterColor(outer);
        for (const auto& [x, y] : {std::pair{-1, 0}, {33, 0}, {0, -1}, {0, 2}}) {
            grid.SetPixelS(x, y, TBlackAndWhiteGrid::White);
            EXPECT_EQ(grid.PixelS(x, y), outer) << x << "," << y;
            EXPECT_EQ(grid.IsBlackS(x, y), outer == TBlackAndWhiteGrid::Black) << x << "," << y;
        }
    }
    // The writes outside changed nothing inside: the row's first word and the
    // next row's stay as they were.
    EXPECT_TRUE(grid.IsBlack(0, 0));
    EXPECT_TRUE(grid.IsBlack(0, 1));
    EXPECT_TRUE(grid.IsBlack(32, 0));
}

}  // namespace
}  // namespace qm::test
