#include "layout/runs/RecycledBlocks.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace qm {

constinit thread_local std::array<TRecycledBlocks::TFreeList, TRecycledBlocks::kSizes>
    TRecycledBlocks::tFree{};

namespace {

// Free blocks all threads share, per size.
constexpr size_t kSharedBytes = size_t(1) << 20;
// Blocks move between a thread and the shared lists in batches, so the lock
// is taken once for many blocks.
constexpr size_t kBatch = 64;

// Set when the thread's lists were handed on at its end: objects freed later
// in that end (by other thread-local objects) use the shared lists.
constinit thread_local bool tThreadEnded = false;

// A lock of a few instructions: it is held while a batch of blocks moves.
std::atomic_flag gBusy = ATOMIC_FLAG_INIT;

class TLock {
public:
    TLock() {
        while (gBusy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~TLock() { gBusy.clear(std::memory_order_release); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;
};

size_t RoundedSize(size_t aSize, size_t aStep) {
    return (aSize + aStep - 1) / aStep * aStep;
}

}  // namespace

struct TRecycledBlocks::TThreadEnd {
    // The shared lists; never destroyed, so blocks freed while the program
    // ends still find them.
    static std::array<TFreeList, kSizes> sShared;

    static size_t SharedBlocks(size_t aIndex) { return kSharedBytes / ((aIndex + 1) * kStep); }

    // Moves up to aCount blocks from aFrom to aTo.
    static void Move(TFreeList& aFrom, TFreeList& aTo, size_t aCount) {
        for (; aCount > 0 && aFrom.Count > 0; --aCount)
            aTo.Push(aFrom.Pop());
    }

    // Up to the shared limit the thread's blocks go to the others, the rest
    // back to the allocator.
    static void HandOn(size_t aIndex, size_t aKeep) {
        TFreeList& own = tFree[aIndex];
        {
            const TLock lock;
            TFreeList& shared = sShared[aIndex];
            const size_t room = SharedBlocks(aIndex) - std::min(shared.Count, SharedBlocks(aIndex));
            Move(own, shared, std::min(room, own.Count - std::min(own.Count, aKeep)));
        }
        while (own.Count > aKeep)
            ::operator delete(own.Pop(), (aIndex + 1) * kStep);
    }

    ~TThreadEnd() {
        tThreadEnded = true;
        for (size_t i = 0; i < kSizes; ++i)
            HandOn(i, 0);
    }
};

constinit std::array<TRecycledBlocks::TFreeList, TRecycledBlocks::kSizes>
    TRecycledBlocks::TThreadEnd::sShared{};

void TRecycledBlocks::WatchThreadEnd() {
    // Constructed once per thread; its end hands the thread's blocks on.
    static thread_local TThreadEnd watch;
    (void)watch;
}

size_t TRecycledBlocks::ThreadBlocks(size_t aSize) {
    if (aSize == 0 || aSize > kLargest || tThreadEnded) return 0;
    return tFree[(aSize - 1) / kStep].Count;
}

void* TRecycledBlocks::TakeMore(size_t aSize) {
    if (aSize == 0 || aSize > kLargest) return ::operator new(aSize);
    // Every block of a size has the size's full length, whoever asked first,
    // so it can be kept whenever it is given back.
    if (!Keeping()) return ::operator new(RoundedSize(aSize, kStep));
    const size_t index = (aSize - 1) / kStep;
    TFreeList& own = tFree[index];
    if (own.First != nullptr) return own.Pop();
    {
        const TLock lock;
        TFreeList& shared = TThreadEnd::sShared[index];
        if (tThreadEnded) {
            if (shared.First != nullptr) return shared.Pop();
        } else {
            TThreadEnd::Move(shared, own, kBatch);
        }
    }
    if (own.First != nullptr) {
        WatchThreadEnd();
        return own.Pop();
    }
    return ::operator new(RoundedSize(aSize, kStep));
}

void TRecycledBlocks::GiveMore(void* aBlock, size_t aSize) noexcept {
    if (aBlock == nullptr) return;
    if (aSize == 0 || aSize > kLargest) {
        ::operator delete(aBlock, aSize);
        return;
    }
    if (!Keeping()) {
        ::operator delete(aBlock, RoundedSize(aSize, kStep));
        return;
    }
    const size_t index = (aSize - 1) / kStep;
    if (tThreadEnded) {
        {
            const TLock lock;
            TFreeList& shared = TThreadEnd::sShared[index];
            if (shared.Count < TThreadEnd::SharedBlocks(index)) {
                shared.Push(aBlock);
                return;
            }
        }
        ::operator delete(aBlock, RoundedSize(aSize, kStep));
        return;
    }
    WatchThreadEnd();
    TFreeList& own = tFree[index];
    own.Push(aBlock);
    // Beyond its own limit a thread keeps half and hands the rest on.
    if (own.Count > kThreadBlocks[index]) TThreadEnd::HandOn(index, kThreadBlocks[index] / 2);
}

}  // namespace qm
