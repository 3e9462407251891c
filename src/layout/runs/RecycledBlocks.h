#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>

#include "rtl/Sanitizer.h"

namespace qm {

// Memory for the small objects shaping makes and frees by the thousand: the
// slots of a run and the nodes of its trace. Every keystroke in a preview
// shapes its text anew, so freed blocks are kept by size (up to a limit) for
// the objects of the next run instead of going back to the allocator, whose
// bookkeeping for thousands of small blocks cost more than the shaping.
// Each thread keeps some free blocks of its own, taken and given without a
// lock, and trades the rest with the other threads in batches. Under the
// address sanitizer freed blocks go back to the allocator unless a test asks
// otherwise, so a use after free is still caught.
class TRecycledBlocks {
public:
    // A block of aSize bytes, aligned as operator new aligns.
    static void* Take(size_t aSize) {
        if (aSize - 1 < kLargest && Keeping()) {
            TFreeList& own = tFree[(aSize - 1) / kStep];
            if (own.First != nullptr) return own.Pop();
        }
        return TakeMore(aSize);
    }
    // Takes back a block that Take gave for aSize bytes.
    static void Give(void* aBlock, size_t aSize) noexcept {
        if (aBlock != nullptr && aSize - 1 < kLargest && Keeping()) {
            TFreeList& own = tFree[(aSize - 1) / kStep];
            if (own.Count > 0 && own.Count < kThreadBlocks[(aSize - 1) / kStep]) {
                own.Push(aBlock);
                return;
            }
        }
        GiveMore(aBlock, aSize);
    }
    // Whether freed blocks are kept; blocks taken before a change are given
    // back safely after it.
    static bool Keeping() { return sKeeping.load(std::memory_order_relaxed); }
    static void SetKeeping(bool aValue) { sKeeping.store(aValue, std::memory_order_relaxed); }
    // The free blocks the calling thread keeps for aSize bytes.
    static size_t ThreadBlocks(size_t aSize);

private:
    static constexpr bool kKeepingByDefault = !QM_ADDRESS_SANITIZER;
    static inline std::atomic<bool> sKeeping{kKeepingByDefault};
    // Sizes are kept in steps of 16 bytes up to 512; larger blocks are rare.
    static constexpr size_t kStep = 16;
    static constexpr size_t kLargest = 512;
    static constexpr size_t kSizes = kLargest / kStep;
    // Free blocks a thread keeps for itself: about 256 KB per size.
    static constexpr std::array<size_t, kSizes> kThreadBlocks = [] {
        std::array<size_t, kSizes> result{};
        for (size_t i = 0; i < kSizes; ++i)
            result[i] = (size_t(256) << 10) / ((i + 1) * kStep);
        return result;
    }();

    struct TFreeBlock {
        TFreeBlock* Next;
    };
    struct TFreeList {
        TFreeBlock* First;
        size_t Count;

        void Push(void* aBlock) {
            First = ::new (aBlock) TFreeBlock{First};
            ++Count;
        }
        void* Pop() {
            TFreeBlock* block = First;
            First = block->Next;
            --Count;
            return block;
        }
    };

    // The calling thread's free blocks by size; plain data, so the fast
    // paths above reach it directly.
    static constinit thread_local std::array<TFreeList, kSizes> tFree;

    static void* TakeMore(size_t aSize);
    static void GiveMore(void* aBlock, size_t aSize) noexcept;
    // Hands a thread's blocks on when the thread ends.
    struct TThreadEnd;
    static void WatchThreadEnd();
};

}  // namespace qm
