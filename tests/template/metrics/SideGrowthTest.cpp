#include "template/metrics/SideGrowth.h"

#include "reference/SimplexSideGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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
        if (int64_t(aGrow[need.Right]) + aGrow[need.Left] < need.Deficit) return false;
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
    EXPECT_EQ(LeastSideGrowth({10, 1, 1}, {{0, 1, 7}, {0, 2, 5}}), (std::vector<int32_t>{0, 7, 5}));
    EXPECT_EQ(LeastSideGrowth({1, 1}, {{0, 5, 9}, {7, 1, 9}, {0, 1, -4}}),
              (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(LeastSideGrowth({}, {}).empty());
}

// Needs the pass can make and the solver must read as the header says: ties go
// to the right side, deficits of nothing are met already, a cost below 1 counts
// as 1, the largest of needs between the same two sides holds, a side of ten
// figures grows only where that is cheaper than growing its partners, and
// deficits near the largest int32 neither overflow nor lose a unit.
TEST(SideGrowth, ReadsEveryKindOfNeed) {
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct TCase {
        const char* Name;
        std::vector<int32_t> Costs;
        std::vector<TSideNeed> Needs;
        std::vector<int32_t> Growth;
    };
    // Ten figures' right side (0) against n left sides of one glyph each.
    const auto figures = [](size_t aLefts) {
        std::vector<int32_t> costs(1 + aLefts, 1);
        costs[0] = 10;
        std::vector<TSideNeed> needs;
        for (size_t left = 1; left <= aLefts; ++left)
            needs.push_back({0, left, 7});
        return std::make_pair(costs, needs);
    };
    const auto [figureCosts9, figureNeeds9] = figures(9);
    const auto [figureCosts11, figureNeeds11] = figures(11);
    std::vector<int32_t> nineLefts(10, 7), elevenLefts(12, 0);
    nineLefts[0] = 0;
    elevenLefts[0] = 7;
    const std::vector<TCase> cases = {
        {"a tie goes to the right side", {1, 1}, {{0, 1, 5}}, {5, 0}},
        {"a tie of four needs",
         {1, 1, 1, 1},
         {{0, 1, 4}, {0, 3, 4}, {2, 1, 4}, {2, 3, 4}},
         {4, 0, 4, 0}},
        {"nothing or less is met", {1, 1}, {{0, 1, 0}, {0, 1, -5}, {0, 1, INT32_MIN}}, {0, 0}},
        {"a cost of 0 is no free side", {1, 0}, {{0, 1, 5}}, {5, 0}},
        {"a negative cost counts as 1", {2, -3}, {{0, 1, 5}}, {0, 5}},
        {"on either hand", {-3, 2}, {{0, 1, 5}}, {5, 0}},
        {"the largest of the same needs", {1, 1}, {{0, 1, 3}, {0, 1, 9}, {0, 1, 5}}, {9, 0}},
        {"a left side many rights share",
         {1, 1, 1, 1, 1, 1, 1},
         {{0, 1, 8}, {2, 1, 8}, {4, 1, 8}, {6, 1, 8}, {6, 3, 1}},
         {0, 8, 0, 0, 0, 0, 1}},
        {"ten figures against nine partners", figureCosts9, figureNeeds9, nineLefts},
        {"ten figures against eleven partners", figureCosts11, figureNeeds11, elevenLefts},
        {"deficits near the largest int32",
         {1, 1, 1, 1, 1, 1},
         {{0, 1, kMost}, {2, 1, kMost}, {4, 1, kMost}, {4, 3, 5}},
         {0, kMost, 0, 0, 5, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LeastSideGrowth(c.Costs, c.Needs), c.Growth);
    }
}

// A side named right of one need and left of another (the pass never names
// one so) still has every need met, a need between a side and itself too.
TEST(SideGrowth, MeetsNeedsOfASideOnBothHands) {
    const std::vector<int32_t> costs = {1, 1, 1};
    const std::vector<TSideNeed> needs = {{0, 1, 5}, {1, 0, 3}, {2, 2, 7}, {1, 2, 4}};
    const std::vector<int32_t> grow = LeastSideGrowth(costs, needs);
    ASSERT_EQ(grow.size(), 3u);
    EXPECT_TRUE(MeetsEveryNeed(needs, grow));
}

namespace {

// Needs shaped like the clearing's: right sides even, left sides odd, the first
// pair the figures' at cost 10, deficits of a 2048 em spread as a glyph's reach
// on each hand plus what the pair adds.
std::vector<TSideNeed> PassLikeNeeds(std::mt19937& aRandom, size_t aGlyphs, size_t aNeeds) {
    std::vector<int32_t> reachRight(aGlyphs), reachLeft(aGlyphs);
    for (size_t g = 0; g < aGlyphs; ++g) {
        reachRight[g] = int32_t(aRandom() % 250);
        reachLeft[g] = int32_t(aRandom() % 250);
    }
    std::vector<TSideNeed> needs;
    for (size_t k = 0; k < aNeeds; ++k) {
        const size_t l = aRandom() % aGlyphs, r = aRandom() % aGlyphs;
        const int32_t deficit = reachRight[l] + reachLeft[r] - 150 + int32_t(aRandom() % 101);
        needs.push_back({2 * l, 2 * r + 1, std::clamp(deficit, 1, 400)});
    }
    return needs;
}

}  // namespace

// Larger problems against the simplex the clearing used before: the same least
// cost and every need met; where the least growth is one alone (the growth
// with left and right swapped is the same) the same growth; and the same
// growth whatever the order of the needs.
TEST(SideGrowth, MatchesTheSimplexOnLargerProblems) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const size_t glyphs = 50 + random() % 70;
        std::vector<int32_t> costs(2 * glyphs, 1);
        costs[0] = costs[1] = 10;
        std::vector<TSideNeed> needs = PassLikeNeeds(random, glyphs, 500 + random() % 1500);
        const std::vector<int32_t> grow = LeastSideGrowth(costs, needs);
        const std::vector<int32_t> simplex = reference::SimplexSideGrowth(costs, needs);
        EXPECT_TRUE(MeetsEveryNeed(needs, grow));
        EXPECT_EQ(TotalCost(costs, grow), TotalCost(costs, simplex));
        std::vector<TSideNeed> swapped = needs;
        for (TSideNeed& need : swapped)
            std::swap(need.Right, need.Left);
        if (LeastSideGrowth(costs, swapped) == grow) {
            EXPECT_EQ(grow, simplex);
        }
        std::shuffle(needs.begin(), needs.end(), random);
        EXPECT_EQ(LeastSideGrowth(costs, needs), grow);
    }
}

// Small problems whose least growth is one alone: the same growth as the
// simplex, so fonts the clearing made before stay as they were.
TEST(SideGrowth, GivesTheSimplexGrowthWhereItIsTheOnlyLeast) {
    std::mt19937 random(20261219);
    int unique = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const size_t glyphs = 2 + random() % 20;
        std::vector<int32_t> costs(2 * glyphs);
        for (int32_t& cost : costs)
            cost = 1 + int32_t(random() % 4);
        std::vector<TSideNeed> needs;
        for (size_t k = 0, count = 1 + random() % (4 * glyphs); k < count; ++k)
            needs.push_back({2 * (random() % glyphs), 2 * (random() % glyphs) + 1,
                             int32_t(1 + random() % 400)});
        const std::vector<int32_t> grow = LeastSideGrowth(costs, needs);
        std::vector<TSideNeed> swapped = needs;
        for (TSideNeed& need : swapped)
            std::swap(need.Right, need.Left);
        if (LeastSideGrowth(costs, swapped) != grow) continue;
        ++unique;
        EXPECT_EQ(grow, reference::SimplexSideGrowth(costs, needs));
    }
    // The family holds enough such problems to mean something.
    EXPECT_GT(unique, 20);
}

// A stop request that answers true at its k-th question: the solver answers
// false and leaves the growth as it was, at the first question, while the
// network is made, in the middle of the solve and at its last question.
TEST(SideGrowth, StopsWhenAsked) {
    std::mt19937 random(20261220);
    const size_t glyphs = 40;
    const std::vector<int32_t> costs(2 * glyphs, 1);
    const std::vector<TSideNeed> needs = PassLikeNeeds(random, glyphs, 1200);
    int asked = 0;
    std::vector<int32_t> grow;
    ASSERT_TRUE(LeastSideGrowth(
        costs, needs, [&asked] { return ++asked < 0; }, grow));
    EXPECT_EQ(grow, LeastSideGrowth(costs, needs));
    ASSERT_GT(asked, 10);
    const int whole = asked;
    for (const int k : {1, 2, whole / 2, whole}) {
        SCOPED_TRACE(k);
        asked = 0;
        std::vector<int32_t> untouched = {-7};
        EXPECT_FALSE(LeastSideGrowth(
            costs, needs, [&asked, k] { return ++asked == k; }, untouched));
        EXPECT_EQ(asked, k);
        EXPECT_EQ(untouched, std::vector<int32_t>{-7});
    }
    EXPECT_TRUE(LeastSideGrowth(costs, needs, {}, grow));
}
