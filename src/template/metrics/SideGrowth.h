#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// Two sides that stand too close: the right side of one glyph and the left side
// of the next must grow by Deficit font units between them.
struct TSideNeed {
    size_t Right;
    size_t Left;
    int32_t Deficit;
};

// How much each of aCosts.size() sides grows so that every need is met,
// grow[Right] + grow[Left] >= Deficit, at the least total cost, a unit of side
// i costing aCosts[i] (the number of glyphs that side stands for: one, or every
// figure of a set that keeps one advance). Growing a side widens every pair it
// meets, so the side that many needs share takes the room, not each of its
// neighbours. The answer is exact, solved as its dual (how much of each side's
// cost every need may claim), a min-cost flow, in memory that grows with the
// needs and sides; sides and needs are whole units, and so is every growth. Of
// several least growths it gives the one in which right sides grow most.
// Needs naming a side past aCosts are ignored; costs below 1 count as 1. Right
// and left sides are told apart by their place in a need: a side named both
// right and left of needs grows by the larger of its two growths, which meets
// every need but may not be least.
std::vector<int32_t> LeastSideGrowth(const std::vector<int32_t>& aCosts,
                                     const std::vector<TSideNeed>& aNeeds);

// The same, asking aStopRequested every few milliseconds of work (an empty
// function never stops): false as soon as it answers true, aGrowth left as it
// was; else aGrowth holds the growth and the answer is true.
bool LeastSideGrowth(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds,
                     const std::function<bool()>& aStopRequested, std::vector<int32_t>& aGrowth);

}  // namespace qm
