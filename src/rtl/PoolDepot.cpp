#include "rtl/PoolDepot.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace qm {

namespace {

// A free object's first word: the next object of its chain.
void*& NextObject(void* aObject) {
    return static_cast<void**>(aObject)[0];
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

// A slab starts with its header: how many of its objects are free and a bit
// per object, set while it is free. Slabs are aligned to their size, so an
// object finds its slab by its address.
struct TPoolDepot::TSlab {
    std::size_t Free = 0;
    static_assert(sizeof(Free) == sizeof(std::size_t));

    // The bitmap follows the count.
    uint64_t* Bits() { return reinterpret_cast<uint64_t*>(this + 1); }
};

namespace {

std::size_t RoundUp(std::size_t aValue, std::size_t aStep) {
    return (aValue + aStep - 1) / aStep * aStep;
}

// The first slot lies after a header with a bit for every slot that fits
// beside it (sized for all slots the slab could hold, which is a little more).
std::size_t FirstSlot(std::size_t aSlotSize, std::size_t aAlignment) {
    const std::size_t words = (TPoolDepot::kSlabBytes / aSlotSize + 63) / 64;
    // The header's count, then the bitmap.
    return RoundUp(std::max(sizeof(std::size_t) + words * sizeof(uint64_t), aAlignment),
                   aAlignment);
}

}  // namespace

TPoolDepot::TPoolDepot(std::size_t aSlotSize, std::size_t aAlignment)
    : fSlotSize(aSlotSize),
      fFirstSlot(FirstSlot(aSlotSize, aAlignment)),
      fSlotsPerSlab((kSlabBytes - fFirstSlot) / aSlotSize) {}

void TPoolDepot::Register(TPoolCache& aCache) {
    if (aCache.Registered) return;
    aCache.Registered = true;
    if (tExited) return;  // the limit stays 0: nothing is kept any more
    tThreadCaches.Items.emplace_back(&aCache, this);
    aCache.Limit = 2 * kBatch;
}

TPoolDepot::TSlab* TPoolDepot::AddSlab() {
    void* memory = ::operator new(kSlabBytes, std::align_val_t(kSlabBytes));
    auto* slab = static_cast<TSlab*>(memory);
    slab->Free = fSlotsPerSlab;
    const std::size_t words = (fSlotsPerSlab + 63) / 64;
    for (std::size_t i = 0; i < words; ++i) {
        const std::size_t bits = std::min<std::size_t>(64, fSlotsPerSlab - i * 64);
        slab->Bits()[i] = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    }
    fSlabs.insert(std::lower_bound(fSlabs.begin(), fSlabs.end(), slab, std::less<TSlab*>()), slab);
    fSlabBytes += kSlabBytes;
    return slab;
}

void* TPoolDepot::Take(std::size_t& aCount) {
    void* head = nullptr;
    void** link = &head;
    std::size_t count = 0;
    auto slab = fLowestFree == nullptr ? fSlabs.end()
                                       : std::lower_bound(fSlabs.begin(), fSlabs.end(), fLowestFree,
                                                          std::less<TSlab*>());
    while (count < kBatch) {
        while (slab != fSlabs.end() && (*slab)->Free == 0)
            ++slab;
        if (slab == fSlabs.end()) {
            if (count > 0) break;
            // Every slab is full; the new one may lie anywhere among them.
            TSlab* const added = AddSlab();
            slab = std::lower_bound(fSlabs.begin(), fSlabs.end(), added, std::less<TSlab*>());
            continue;
        }
        TSlab& current = **slab;
        char* const first = reinterpret_cast<char*>(&current) + fFirstSlot;
        const std::size_t words = (fSlotsPerSlab + 63) / 64;
        for (std::size_t i = 0; i < words && count < kBatch; ++i) {
            uint64_t bits = current.Bits()[i];
            while (bits != 0 && count < kBatch) {
                const int bit = std::countr_zero(bits);
                bits &= bits - 1;
                void* object = first + (i * 64 + std::size_t(bit)) * fSlotSize;
                *link = object;
                link = &NextObject(object);
                ++count;
                --current.Free;
            }
            current.Bits()[i] = bits;
        }
    }
    *link = nullptr;
    fLowestFree = slab == fSlabs.end() ? nullptr : *slab;
    aCount = count;
    return head;
}

char* TPoolDepot::TakeRun(std::size_t& aCount) {
    // The lowest slab with a free object (a new one when there is none).
    auto lowest = fLowestFree == nullptr ? fSlabs.end()
                                         : std::lower_bound(fSlabs.begin(), fSlabs.end(),
                                                            fLowestFree, std::less<TSlab*>());
    while (lowest != fSlabs.end() && (*lowest)->Free == 0)
        ++lowest;
    fLowestFree = lowest == fSlabs.end() ? AddSlab() : *lowest;
    TSlab& slab = *fLowestFree;
    if (slab.Free < kShortestRun) return nullptr;
    uint64_t* const bits = slab.Bits();
    std::size_t word = 0;
    while (bits[word] == 0)
        ++word;
    // The free objects from the lowest one on, as long as they lie side by
    // side; the bits past the slab's last object are never set.
    const std::size_t start = word * 64 + std::size_t(std::countr_zero(bits[word]));
    const std::size_t limit = std::min(fSlotsPerSlab, start + kBatch);
    std::size_t end = start;
    while (end < limit) {
        const std::size_t bit = end % 64;
        const auto free = std::size_t(std::countr_one(bits[end / 64] >> bit));
        end += free;
        if (free < 64 - bit) break;  // a taken object ends the run in this word
    }
    end = std::min(end, limit);
    if (end - start < kShortestRun) return nullptr;
    for (std::size_t slot = start; slot < end;) {
        const std::size_t bit = slot % 64;
        const std::size_t take = std::min(64 - bit, end - slot);
        const uint64_t mask = take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1) << bit;
        bits[slot / 64] &= ~mask;
        slot += take;
    }
    slab.Free -= end - start;
    aCount = end - start;
    return reinterpret_cast<char*>(&slab) + fFirstSlot + start * fSlotSize;
}

void TPoolDepot::MarkFree(void* aObject) {
    const auto address = reinterpret_cast<std::uintptr_t>(aObject);
    auto* slab = reinterpret_cast<TSlab*>(address & ~std::uintptr_t(kSlabBytes - 1));
    const std::size_t slot =
        (address - reinterpret_cast<std::uintptr_t>(slab) - fFirstSlot) / fSlotSize;
    slab->Bits()[slot / 64] |= uint64_t(1) << (slot % 64);
    ++slab->Free;
    if (fLowestFree == nullptr || std::less<TSlab*>()(slab, fLowestFree)) fLowestFree = slab;
}

void* TPoolDepot::GiveBack(void* aHead, std::size_t aCount) {
    void* object = aHead;
    for (std::size_t i = 0; i < aCount; ++i) {
        void* const next = NextObject(object);
        MarkFree(object);
        object = next;
    }
    return object;
}

void TPoolDepot::GiveBackRun(char* aRun, char* aEnd) {
    for (char* object = aRun; object != aEnd; object += fSlotSize)
        MarkFree(object);
}

void* TPoolDepot::AllocateSlow(TPoolCache& aCache) {
    Register(aCache);
    const std::lock_guard<std::mutex> lock(fLock);
    std::size_t count = 0;
    // Adjacent free objects are handed over as a run, untouched: the thread
    // writes each object first when it builds it.
    if (aCache.Limit != 0) {
        if (char* const run = TakeRun(count)) {
            aCache.Run = run + fSlotSize;
            aCache.RunEnd = run + count * fSlotSize;
            return run;
        }
    }
    void* head = Take(count);
    void* rest = NextObject(head);
    if (aCache.Limit == 0) {
        // A thread past its exit keeps nothing.
        GiveBack(rest, count - 1);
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
    const std::lock_guard<std::mutex> lock(fLock);
    aCache.Head = GiveBack(aCache.Head, kBatch);
    aCache.Count -= kBatch;
}

void TPoolDepot::Retire(TPoolCache& aCache) {
    if (aCache.Head != nullptr || aCache.Run != aCache.RunEnd) {
        const std::lock_guard<std::mutex> lock(fLock);
        GiveBack(aCache.Head, aCache.Count);
        GiveBackRun(aCache.Run, aCache.RunEnd);
    }
    aCache.Head = nullptr;
    aCache.Count = 0;
    aCache.Run = nullptr;
    aCache.RunEnd = nullptr;
    aCache.Limit = 0;
}

std::size_t TPoolDepot::SlabBytes() {
    const std::lock_guard<std::mutex> lock(fLock);
    return fSlabBytes;
}

}  // namespace qm
