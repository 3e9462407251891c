#include "outline/FixedSizePool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace qm {

namespace {

// A free object's words: the next object of its chain; in the first object of
// a batch also the next batch and the batch's length.
void*& NextObject(void* aObject) {
    return static_cast<void**>(aObject)[0];
}
void*& NextBatch(void* aObject) {
    return static_cast<void**>(aObject)[1];
}
std::size_t BatchCount(void* aObject) {
    std::size_t count = 0;
    std::memcpy(&count, static_cast<void**>(aObject) + 2, sizeof count);
    return count;
}
void SetBatchCount(void* aObject, std::size_t aCount) {
    std::memcpy(static_cast<void**>(aObject) + 2, &aCount, sizeof aCount);
}

// Set once the calling thread's exit handler has run; trivially destructible,
// so it can still be read afterwards.
constinit thread_local bool tExited = false;

// Hands every cache of the thread back to its depot when the thread ends, so
// that a thread that only freed objects (the garbage collector) keeps none.
struct TThreadCaches {
    ~TThreadCaches() {
        tExited = true;
        for (const auto& [cache, depot] : Items)
            depot->Retire(*cache);
    }
    std::vector<std::pair<TPoolCache*, TPoolDepot*>> Items;
};
thread_local TThreadCaches tThreadCaches;

}  // namespace

// Slabs start with the link to the previous slab, padded to the alignment.
TPoolDepot::TPoolDepot(std::size_t aSlotSize, std::size_t aAlignment)
    : fSlotSize(aSlotSize), fSlabHeader(aAlignment) {}

void TPoolDepot::Register(TPoolCache& aCache) {
    if (aCache.Registered) return;
    aCache.Registered = true;
    if (tExited) return;  // the limit stays 0: nothing is kept any more
    tThreadCaches.Items.emplace_back(&aCache, this);
    aCache.Limit = 2 * kBatch;
}

void TPoolDepot::PushBatch(void* aHead, std::size_t aCount) {
    NextBatch(aHead) = fBatches;
    SetBatchCount(aHead, aCount);
    fBatches = aHead;
}

void* TPoolDepot::CarveBatch(std::size_t& aCount) {
    if (fBump == nullptr || std::size_t(fBumpEnd - fBump) < fSlotSize) {
        char* slab = static_cast<char*>(::operator new(kSlabBytes));
        *reinterpret_cast<void**>(slab) = fSlabs;
        fSlabs = slab;
        fSlabBytes += kSlabBytes;
        fBump = slab + fSlabHeader;
        fBumpEnd = slab + kSlabBytes;
    }
    std::size_t count = std::min(kBatch, std::size_t(fBumpEnd - fBump) / fSlotSize);
    void* head = fBump;
    for (std::size_t i = 0; i < count; ++i) {
        void* object = fBump;
        fBump += fSlotSize;
        NextObject(object) = i + 1 < count ? static_cast<void*>(fBump) : nullptr;
    }
    aCount = count;
    return head;
}

void* TPoolDepot::AllocateSlow(TPoolCache& aCache) {
    Register(aCache);
    void* head = nullptr;
    std::size_t count = 0;
    {
        const std::lock_guard<std::mutex> lock(fLock);
        if (fBatches != nullptr) {
            head = fBatches;
            fBatches = NextBatch(head);
            count = BatchCount(head);
        } else {
            head = CarveBatch(count);
        }
    }
    void* rest = NextObject(head);
    if (aCache.Limit == 0) {
        // A thread past its exit keeps nothing.
        if (rest != nullptr) {
            const std::lock_guard<std::mutex> lock(fLock);
            PushBatch(rest, count - 1);
        }
        return head;
    }
    // Whatever the cache still held (nothing: it ran empty) is replaced.
    aCache.Head = rest;
    aCache.Count = count - 1;
    return head;
}

void TPoolDepot::FreeSlow(TPoolCache& aCache) {
    if (!aCache.Registered) {
        Register(aCache);
        if (aCache.Count <= aCache.Limit) return;
    }
    if (aCache.Limit == 0) {
        Retire(aCache);
        return;
    }
    void* head = aCache.Head;
    void* tail = head;
    for (std::size_t i = 1; i < kBatch; ++i)
        tail = NextObject(tail);
    aCache.Head = NextObject(tail);
    aCache.Count -= kBatch;
    NextObject(tail) = nullptr;
    const std::lock_guard<std::mutex> lock(fLock);
    PushBatch(head, kBatch);
}

void TPoolDepot::Retire(TPoolCache& aCache) {
    if (aCache.Head != nullptr) {
        const std::lock_guard<std::mutex> lock(fLock);
        PushBatch(aCache.Head, aCache.Count);
    }
    aCache.Head = nullptr;
    aCache.Count = 0;
    aCache.Limit = 0;
}

std::size_t TPoolDepot::SlabBytes() {
    const std::lock_guard<std::mutex> lock(fLock);
    return fSlabBytes;
}

}  // namespace qm
