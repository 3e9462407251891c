#include "layout/runs/RecycledBlocks.h"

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
// At most about a megabyte of free blocks per size.
constexpr size_t kKeptBytes = size_t(1) << 20;

struct TFreeBlock {
    TFreeBlock* Next;
};

struct TFreeList {
    TFreeBlock* First = nullptr;
    size_t Count = 0;
};

// Never destroyed, so objects freed while the program ends still find it.
std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
std::array<TFreeList, kLargest / kStep> gFree;

// A lock of a few instructions: taking and giving a block is that short.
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

// The list of the rounded size, nil for sizes that are not kept.
TFreeList* ListOf(size_t aSize) {
    if (!kRecycle || aSize == 0 || aSize > kLargest) return nullptr;
    return &gFree[(aSize - 1) / kStep];
}

size_t RoundedSize(size_t aSize) {
    return (aSize + kStep - 1) / kStep * kStep;
}

}  // namespace

void* TRecycledBlocks::Take(size_t aSize) {
    TFreeList* list = ListOf(aSize);
    if (list == nullptr) return ::operator new(aSize);
    {
        const TLock lock;
        if (TFreeBlock* block = list->First) {
            list->First = block->Next;
            --list->Count;
            return block;
        }
    }
    // Every block of a list has the list's full size, whoever asked first.
    return ::operator new(RoundedSize(aSize));
}

void TRecycledBlocks::Give(void* aBlock, size_t aSize) noexcept {
    if (aBlock == nullptr) return;
    TFreeList* list = ListOf(aSize);
    if (list == nullptr) {
        ::operator delete(aBlock, aSize);
        return;
    }
    {
        const TLock lock;
        if (list->Count < kKeptBytes / RoundedSize(aSize)) {
            list->First = new (aBlock) TFreeBlock{list->First};
            ++list->Count;
            return;
        }
    }
    ::operator delete(aBlock, RoundedSize(aSize));
}

}  // namespace qm
