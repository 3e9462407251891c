#include "template/metrics/SideGrowth.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm;

namespace {

int64_t TotalCost(const std::vector<int32_t>& aCosts, const std::vector<int32_t>& aGrow) {
    int64_t total = 0;
    for (size_t i = 0; i < aCosts.size(); ++i)
        total += int64_t(aCosts[i]) * aGrow[i];
    return total;
}

bool MeetsEveryNeed(const std::vector<TSideNeed>& aNeeds, const std::vector<int32_t>& aGrow) {
    for (const TSideNeed& need : aNeeds)
        if (aGrow[need.Right] + aGrow[need.Left] < need.Deficit) return false;
    return true;
}

// The least total cost found by trying every growth up to the largest deficit.
int64_t LeastByTrial(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds,
                     int32_t aLargest) {
    std::vector<int32_t> grow(aCosts.size(), 0);
    int64_t best = INT64_MAX;
    for (;;) {
        if (MeetsEveryNeed(aNeeds, grow)) best = std::min(best, TotalCost(aCosts, grow));
        size_t i = 0;
        while (i < grow.size() && grow[i] == aLargest)
            grow[i++] = 0;
        if (i == grow.size()) return best;
        ++grow[i];
    }
}

}  // namespace

// Random sets of needs between a few right sides (even indexes) and left sides
// (odd), some sides standing for several glyphs: the growth meets every need
// at the least cost that trying every growth finds.
TEST(SideGrowth, MeetsEveryNeedAtTheLeastCost) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const size_t sides = 2 + random() % 4;
        std::vector<int32_t> costs(sides);
        for (int32_t& cost : costs)
            cost = random() % 5 == 0 ? 3 : 1;
        std::vector<TSideNeed> needs;
        const size_t count = 1 + random() % 6;
        for (size_t k = 0; k < count; ++k) {
            const size_t right = 2 * (random() % ((sides + 1) / 2));
            const size_t left = 2 * (random() % (sides / 2)) + 1;
            needs.push_back({right, left, int32_t(random() % 6)});
        }
        const std::vector<int32_t> grow = LeastSideGrowth(costs, needs);
        ASSERT_EQ(grow.size(), sides);
        EXPECT_TRUE(MeetsEveryNeed(needs, grow));
        EXPECT_EQ(TotalCost(costs, grow), LeastByTrial(costs, needs, 5));
    }
}

// A side every need shares grows once for all; a side that stands for ten
// glyphs is left alone while its partners can take the room more cheaply;
// needs naming sides that are not there change nothing.
TEST(SideGrowth, SharedSidesTakeTheRoomAndCostCounts) {
    EXPECT_EQ(LeastSideGrowth({1, 1, 1, 1}, {{0, 1, 30}, {0, 3, 20}}),
              (std::vector<int32_t>{30, 0, 0, 0}));
    EXPECT_EQ(LeastSideGrowth({10, 1, 1}, {{0, 1, 7}, {0, 2, 5}}),
              (std::vector<int32_t>{0, 7, 5}));
    EXPECT_EQ(LeastSideGrowth({1, 1}, {{0, 5, 9}, {7, 1, 9}, {0, 1, -4}}),
              (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(LeastSideGrowth({}, {}).empty());
}
