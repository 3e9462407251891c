#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "rtl/Sanitizer.h"

// Address-sanitized builds take pooled objects from the heap.
#define QM_POOLED_ALLOCATION (!QM_ADDRESS_SANITIZER)

namespace qm {

// What one thread keeps of a pool: free objects chained through their first
// word, and a run of adjacent free objects [Run, RunEnd) that nobody has
// touched since the depot handed them over: a run costs nothing to hand out,
// while a chain writes into every object it links. Trivially destructible, so
// that frees during the thread's own exit (static destructors on the main
// thread) still find it.
struct TPoolCache {
    void* Head = nullptr;
    std::size_t Count = 0;
    char* Run = nullptr;
    char* RunEnd = nullptr;
    // Beyond this many free objects a batch goes back to the depot. 0 until the
    // thread's first use registers the cache for its exit handler (so that a
    // thread that only frees a few objects still hands them back when it ends),
    // and again once that handler has run: from then on every object goes back
    // at once.
    std::size_t Limit = 0;
    bool Registered = false;
};

// The memory all threads share for objects of one size: slabs taken from the
// system and never returned (the pool keeps its peak). Free objects that
// threads hand back are marked in their slab's bitmap, and a thread's cache is
// refilled with the free objects of the lowest slabs in address order. So
// whatever order objects were freed in, the next ones handed out lie close
// together and ascending: outlines built, freed and built again (every export
// does that with its copy of the font) keep their points as compact as on the
// first run instead of spreading them over the slabs a little more each time.
class TPoolDepot {
public:
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kSlabBytes = std::size_t(64) * 1024;
    // Fewer adjacent free objects than this are chained instead.
    static constexpr std::size_t kShortestRun = 16;

    // Objects lie aSlotSize bytes apart, a multiple of aAlignment, after the
    // slab's header.
    TPoolDepot(std::size_t aSlotSize, std::size_t aAlignment);
    TPoolDepot(const TPoolDepot&) = delete;
    TPoolDepot& operator=(const TPoolDepot&) = delete;

    // The cache ran empty: refills it and returns one object.
    void* AllocateSlow(TPoolCache& aCache);
    // The cache holds more than its limit: hands a batch (or, after the
    // thread's exit, everything) back.
    void FreeSlow(TPoolCache& aCache);
    // Every object of aCache goes back; the cache stays usable but keeps nothing.
    void Retire(TPoolCache& aCache);
    // Bytes taken from the system so far.
    std::size_t SlabBytes();

private:
    struct TSlab;

    void Register(TPoolCache& aCache);
    // Need fLock. TakeRun claims the free objects adjacent to the lowest free
    // one, up to kBatch, when there are at least kShortestRun of them; the
    // first of them, or nullptr when they are fewer. Take chains up to
    // kBatch free objects (at least one), lowest addresses first; GiveBack
    // marks aCount objects of the chain at aHead free and returns what follows
    // them; GiveBackRun marks the objects of [aRun, aEnd) free.
    char* TakeRun(std::size_t& aCount);
    void* Take(std::size_t& aCount);
    void* GiveBack(void* aHead, std::size_t aCount);
    void GiveBackRun(char* aRun, char* aEnd);
    void MarkFree(void* aObject);
    TSlab* AddSlab();

    std::mutex fLock;
    const std::size_t fSlotSize;
    // Where a slab's first object lies, and how many it holds.
    const std::size_t fFirstSlot;
    const std::size_t fSlotsPerSlab;
    std::size_t fSlabBytes = 0;
    // Every slab, by address; no slab before fLowestFree has a free object.
    std::vector<TSlab*> fSlabs;
    TSlab* fLowestFree = nullptr;
};

// A thread-safe pool for objects of one size, for classes that allocate very
// many small objects (outline points). Allocation and freeing take an object
// from or give it to the calling thread's cache; only every few hundred
// operations touch the shared depot under its lock. An object may be freed on
// another thread than the one that allocated it (the garbage collector does
// that): it joins that thread's cache, and surplus goes back to the depot.
template <std::size_t kObjectSize, std::size_t kAlignment = alignof(void*)>
class TFixedSizePool {
    static_assert(kAlignment >= alignof(void*) && kAlignment <= 16 &&
                  (kAlignment & (kAlignment - 1)) == 0);

public:
    static constexpr std::size_t kSlotSize =
        ((kObjectSize < 3 * sizeof(void*) ? 3 * sizeof(void*) : kObjectSize) + kAlignment - 1) /
        kAlignment * kAlignment;

    static void* Allocate() {
        TPoolCache& cache = fCache;
        void* object = cache.Head;
        if (object != nullptr) [[likely]] {
            cache.Head = *static_cast<void**>(object);
            --cache.Count;
            return object;
        }
        if (cache.Run != cache.RunEnd) {
            object = cache.Run;
            cache.Run += kSlotSize;
            return object;
        }
        return Depot().AllocateSlow(cache);
    }
    static void Free(void* aObject) {
        if (aObject == nullptr) return;
        TPoolCache& cache = fCache;
        *static_cast<void**>(aObject) = cache.Head;
        cache.Head = aObject;
        if (++cache.Count > cache.Limit) [[unlikely]]
            Depot().FreeSlow(cache);
    }
    static std::size_t SlabBytes() { return Depot().SlabBytes(); }

private:
    static TPoolDepot& Depot() {
        // Never destroyed: objects may still be freed by static destructors
        // that run after it would have gone.
        union TStorage {
            TStorage() : Depot(kSlotSize, kAlignment) {}
            ~TStorage() {}
            TPoolDepot Depot;
        };
        static TStorage storage;
        return storage.Depot;
    }

    static inline constinit thread_local TPoolCache fCache{};
};

}  // namespace qm
