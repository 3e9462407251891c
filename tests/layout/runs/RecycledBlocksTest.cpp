// The memory shaping recycles for its slots and trace nodes: blocks serve
// every size of their step, survive switching the keeping on and off, and
// move between threads without two live blocks ever sharing memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "layout/runs/RecycledBlocks.h"

using namespace qm;

namespace {

// Keeps freed blocks while it lives (the sanitizer build does not by default).
class TKeeping {
public:
    TKeeping() : fOld(TRecycledBlocks::Keeping()) { TRecycledBlocks::SetKeeping(true); }
    ~TKeeping() { TRecycledBlocks::SetKeeping(fOld); }
    TKeeping(const TKeeping&) = delete;
    TKeeping& operator=(const TKeeping&) = delete;

private:
    bool fOld;
};

}  // namespace

TEST(RecycledBlocks, AGivenBlockServesEverySizeOfItsStep) {
    const TKeeping keeping;
    // Sizes at the edges of the 16-byte steps, and the largest kept size.
    for (const size_t size : {size_t(1), size_t(16), size_t(17), size_t(272), size_t(512)}) {
        void* block = TRecycledBlocks::Take(size);
        std::memset(block, 0x5A, size);
        TRecycledBlocks::Give(block, size);
        // The step's largest size gets the same block and may fill it whole.
        const size_t largest = (size + 15) / 16 * 16;
        void* again = TRecycledBlocks::Take(largest);
        EXPECT_EQ(again, block) << size;
        std::memset(again, 0xA5, largest);
        TRecycledBlocks::Give(again, largest);
    }
    // Sizes that are not kept go straight to the allocator and back.
    for (const size_t size : {size_t(0), size_t(513), size_t(4096)}) {
        void* block = TRecycledBlocks::Take(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x11, size);
        TRecycledBlocks::Give(block, size);
    }
    TRecycledBlocks::Give(nullptr, 32);
}

TEST(RecycledBlocks, BlocksOutliveSwitchingTheKeeping) {
    const bool old = TRecycledBlocks::Keeping();
    TRecycledBlocks::SetKeeping(false);
    void* early = TRecycledBlocks::Take(20);
    TRecycledBlocks::SetKeeping(true);
    void* kept = TRecycledBlocks::Take(20);
    // A block taken while nothing was kept is kept when given back, and then
    // serves the full step.
    TRecycledBlocks::Give(early, 20);
    void* again = TRecycledBlocks::Take(32);
    EXPECT_EQ(again, early);
    std::memset(again, 0x22, 32);
    TRecycledBlocks::SetKeeping(false);
    // Kept blocks go back to the allocator once keeping is off.
    TRecycledBlocks::Give(again, 32);
    TRecycledBlocks::Give(kept, 20);
    TRecycledBlocks::SetKeeping(old);
}

TEST(RecycledBlocks, ThreadsShareBlocksWithoutOverlap) {
    const TKeeping keeping;
    // A thread that frees more than it keeps hands the rest on, and an
    // ending thread hands on all of its blocks.
    size_t kept = 0;
    std::thread giver([&kept] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8000; ++i)
            blocks.push_back(TRecycledBlocks::Take(48));
        for (void* block : blocks)
            TRecycledBlocks::Give(block, 48);
        kept = TRecycledBlocks::ThreadBlocks(48);
    });
    giver.join();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 8000u) << "a thread keeps a limited number of blocks";

    // Threads take, fill, check and give blocks of mixed sizes at once: a
    // block handed out twice shows as a foreign pattern.
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &faults] {
            std::mt19937 random(uint32_t(t + 1));
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int round = 0; round < 20000; ++round) {
                if (live.size() < 300 && (live.empty() || random() % 3 != 0)) {
                    const size_t size = 1 + random() % 300;
                    auto* block = static_cast<unsigned char*>(TRecycledBlocks::Take(size));
                    std::memset(block, t + 1, size);
                    live.emplace_back(block, size);
                    continue;
                }
                const size_t at = random() % live.size();
                const auto [block, size] = live[at];
                for (size_t i = 0; i < size; ++i)
                    if (block[i] != t + 1) ++faults[size_t(t)];
                TRecycledBlocks::Give(block, size);
                live[at] = live.back();
                live.pop_back();
            }
            for (const auto& [block, size] : live)
                TRecycledBlocks::Give(block, size);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}
