// The memory of a run's slots and trace nodes: blocks of every size never
// share memory, freed blocks serve the run again, a restart waits for every
// block to come back, and blocks may outlive the run's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "layout/runs/RecycledBlocks.h"
#include "layout/runs/RunMemory.h"

using namespace qm;

namespace {

// Freed memory is kept (as in a release build) while a test runs; the
// sanitizer build does not keep it by default.
class RunMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fKeeping = TRecycledBlocks::Keeping();
        TRecycledBlocks::SetKeeping(true);
    }
    void TearDown() override { TRecycledBlocks::SetKeeping(fKeeping); }

    struct TBlock {
        unsigned char* Data;
        size_t Size;
        unsigned char Mark;
    };
    // Takes a block of aSize bytes and fills it with aMark.
    static TBlock Take(TRunMemory* aMemory, size_t aSize, unsigned char aMark) {
        auto* data = static_cast<unsigned char*>(TRunMemory::Take(aMemory, aSize));
        std::memset(data, aMark, aSize);
        return {data, aSize, aMark};
    }
    // Bytes of the blocks no longer holding their mark: a block handed out
    // twice, or overlapping another, shows here.
    static size_t Faults(const std::vector<TBlock>& aBlocks) {
        size_t result = 0;
        for (const TBlock& block : aBlocks)
            for (size_t i = 0; i < block.Size; ++i)
                if (block.Data[i] != block.Mark) ++result;
        return result;
    }

    bool fKeeping = false;
};

}  // namespace

TEST_F(RunMemoryTest, MixedSizesNeverShareMemoryAndFreedBlocksServeTheRun) {
    TRunMemory memory;
    std::mt19937 random(7);
    std::vector<TBlock> live;
    size_t bytes = 0;
    // Sizes from one byte to beyond the largest kept block, over several
    // pieces; blocks freed on the way are taken again.
    for (int round = 0; round < 6000; ++round) {
        if (!live.empty() && random() % 4 == 0) {
            const size_t at = random() % live.size();
            TRunMemory::Give(live[at].Data);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        const size_t size = round % 50 == 0 ? 1000 + random() % 200 : 1 + random() % 400;
        live.push_back(Take(&memory, size, static_cast<unsigned char>(1 + round % 250)));
        bytes += size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(live.back().Data) % alignof(std::max_align_t), 0u);
    }
    EXPECT_GT(bytes, size_t(512) << 10) << "the blocks span many pieces";
    EXPECT_EQ(Faults(live), 0u);
    EXPECT_GT(memory.LiveBlocks(), 0u);
    EXPECT_LE(memory.LiveBlocks(), live.size())
        << "blocks over the largest size come from elsewhere";

    // A freed block is the run's next block of its size.
    const TBlock freed = live.back();
    live.pop_back();
    TRunMemory::Give(freed.Data);
    const TBlock again = Take(&memory, freed.Size, 0xEE);
    EXPECT_EQ(again.Data, freed.Data);
    live.push_back(again);
    EXPECT_EQ(Faults(live), 0u);

    for (const TBlock& block : live)
        TRunMemory::Give(block.Data);
    EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(RunMemoryTest, RestartWaitsForEveryBlock) {
    TRunMemory memory;
    std::vector<TBlock> first;
    for (int i = 0; i < 400; ++i)
        first.push_back(Take(&memory, 200, static_cast<unsigned char>(i + 1)));
    // A block outliving the restart keeps its memory: the run goes on after
    // its blocks instead of from the start.
    const TBlock survivor = first[5];
    for (const TBlock& block : first)
        if (block.Data != survivor.Data) TRunMemory::Give(block.Data);
    memory.Restart();
    EXPECT_EQ(memory.LiveBlocks(), 1u);
    std::vector<TBlock> second{survivor};
    for (int i = 0; i < 800; ++i)
        second.push_back(Take(&memory, 200, static_cast<unsigned char>(0x80 + i % 100)));
    EXPECT_EQ(Faults(second), 0u);
    for (const TBlock& block : second)
        TRunMemory::Give(block.Data);

    // Once all are back, the run starts again at its first block.
    memory.Restart();
    EXPECT_EQ(TRunMemory::Take(&memory, 8), static_cast<void*>(first[0].Data));
    TRunMemory::Give(first[0].Data);
    // Restarting a memory that never took a block changes nothing.
    TRunMemory unused;
    unused.Restart();
    EXPECT_EQ(unused.LiveBlocks(), 0u);
}

TEST_F(RunMemoryTest, BlocksWithoutARunOrOutlivingTheirRun) {
    // Without a run, blocks come from the recycled blocks and go back there.
    std::vector<TBlock> loose;
    for (const size_t size : {size_t(1), size_t(300), size_t(1024), size_t(5000)})
        loose.push_back(Take(nullptr, size, 0x3C));

    auto memory = std::make_unique<TRunMemory>();
    std::vector<TBlock> kept;
    for (int i = 0; i < 1000; ++i)
        kept.push_back(Take(memory.get(), 16 + size_t(i % 7) * 40, static_cast<unsigned char>(i)));
    // The run's memory goes first; its blocks stay usable and are given back
    // later, one from another thread (the run having moved there).
    memory.reset();
    for (TBlock& block : kept)
        std::memset(block.Data, block.Mark ^ 0xFF, block.Size);
    for (TBlock& block : kept)
        block.Mark ^= 0xFF;
    EXPECT_EQ(Faults(kept), 0u);
    EXPECT_EQ(Faults(loose), 0u);
    std::thread([&kept] {
        for (size_t i = 0; i < kept.size() / 2; ++i)
            TRunMemory::Give(kept[i].Data);
    }).join();
    for (size_t i = kept.size() / 2; i < kept.size(); ++i)
        TRunMemory::Give(kept[i].Data);
    for (const TBlock& block : loose)
        TRunMemory::Give(block.Data);
    TRunMemory::Give(nullptr);

    // With nothing kept, a run's blocks come from the allocator, so the
    // sanitizer still sees a use after free.
    TRecycledBlocks::SetKeeping(false);
    TRunMemory plain;
    void* block = TRunMemory::Take(&plain, 64);
    EXPECT_EQ(plain.LiveBlocks(), 0u);
    TRunMemory::Give(block);
}
