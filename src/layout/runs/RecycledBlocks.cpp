#include "layout/runs/RecycledBlocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

namespace qm {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif

// Sizes are kept in steps of 16 bytes up to 512; larger blocks are rare.
constexpr size_t kStep = 16;
constexpr size_t kLargest = 512;
constexpr size_t kSizes = kLargest / kStep;
// Free blocks a thread keeps for itself per size, and all threads together.
constexpr size_t kThreadBytes = size_t(256) << 10;
constexpr size_t kSharedBytes = size_t(1) << 20;
// Blocks move between a thread and the shared lists in batches, so the lock
// is taken once for many blocks.
constexpr size_t kBatch = 64;

struct TFreeBlock {
    TFreeBlock* Next;
};

struct TFreeList {
    TFreeBlock* First = nullptr;
    size_t Count = 0;

    void Push(void* aBlock) {
        First = new (aBlock) TFreeBlock{First};
        ++Count;
    }
    void* Pop() {
        TFreeBlock* block = First;
        First = block->Next;
        --Count;
        return block;
    }
};

size_t RoundedSize(size_t aSize) {
    return (aSize + kStep - 1) / kStep * kStep;
}

size_t SizeIndex(size_t aSize) {
    return (aSize - 1) / kStep;
}

// The lists all threads share; never destroyed, so blocks freed while the
// program ends still find them.
std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
std::array<TFreeList, kSizes> gShared;

// A lock of a few instructions: it is held while a batch of blocks moves.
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

// Moves up to aCount blocks from aFrom to aTo.
void MoveBlocks(TFreeList& aFrom, TFreeList& aTo, size_t aCount) {
    for (; aCount > 0 && aFrom.Count > 0; --aCount)
        aTo.Push(aFrom.Pop());
}

// A thread's own lists, served without a lock; a thread that ends hands
// its blocks to the shared lists (or back to the allocator beyond their
// limit).
struct TThreadLists {
    std::array<TFreeList, kSizes> Lists;

    ~TThreadLists();
};

// Set when the thread's lists are gone: objects freed later in the thread's
// end (by other thread-local objects) use the shared lists.
thread_local bool tListsGone = false;
thread_local TThreadLists tLists;

TThreadLists::~TThreadLists() {
    tListsGone = true;
    for (size_t i = 0; i < kSizes; ++i) {
        TFreeList& list = Lists[i];
        const size_t size = (i + 1) * kStep;
        {
            const TLock lock;
            MoveBlocks(list, gShared[i],
                       kSharedBytes / size - std::min(gShared[i].Count, kSharedBytes / size));
        }
        while (list.Count > 0)
            ::operator delete(list.Pop(), size);
    }
}

}  // namespace

void* TRecycledBlocks::Take(size_t aSize) {
    if (!kRecycle || aSize == 0 || aSize > kLargest) return ::operator new(aSize);
    const size_t index = SizeIndex(aSize);
    if (!tListsGone) {
        TFreeList& own = tLists.Lists[index];
        if (own.Count == 0) {
            const TLock lock;
            MoveBlocks(gShared[index], own, kBatch);
        }
        if (own.Count > 0) return own.Pop();
    } else {
        const TLock lock;
        if (gShared[index].Count > 0) return gShared[index].Pop();
    }
    // Every block of a list has the list's full size, whoever asked first.
    return ::operator new(RoundedSize(aSize));
}

void TRecycledBlocks::Give(void* aBlock, size_t aSize) noexcept {
    if (aBlock == nullptr) return;
    if (!kRecycle || aSize == 0 || aSize > kLargest) {
        ::operator delete(aBlock, aSize);
        return;
    }
    const size_t index = SizeIndex(aSize);
    const size_t size = RoundedSize(aSize);
    if (!tListsGone) {
        TFreeList& own = tLists.Lists[index];
        own.Push(aBlock);
        if (own.Count <= kThreadBytes / size) return;
        // Half of the thread's blocks go to the others, the rest of those
        // beyond the shared limit back to the allocator.
        {
            const TLock lock;
            const size_t room =
                kSharedBytes / size - std::min(gShared[index].Count, kSharedBytes / size);
            MoveBlocks(own, gShared[index], std::min(room, own.Count / 2));
        }
        while (own.Count > kThreadBytes / size / 2)
            ::operator delete(own.Pop(), size);
        return;
    }
    {
        const TLock lock;
        if (gShared[index].Count < kSharedBytes / size) {
            gShared[index].Push(aBlock);
            return;
        }
    }
    ::operator delete(aBlock, size);
}

}  // namespace qm
