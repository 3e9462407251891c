#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "outline/FixedSizePool.h"
#include "outline/TrueTypePoint.h"

#if !QM_POOLED_ALLOCATION
// The sanitizer runtime's own question (its header does not come with every
// compiler): whether its allocator handed out this address.
extern "C" int __sanitizer_get_ownership(const volatile void* aPointer);
#endif

using namespace qm;

namespace {

// Sizes no engine class uses, so that each test sees a pool of its own.
using TCrossThreadPool = TFixedSizePool<40>;
using TSharedPool = TFixedSizePool<48>;
using TFewPerThreadPool = TFixedSizePool<56>;
using TScatterPool = TFixedSizePool<72>;
using TShortLivedPool = TFixedSizePool<88>;
using TGapsPool = TFixedSizePool<104>;

struct Stamp {
    uint64_t Owner;
    uint64_t Serial;
    uint64_t Check;
};

void Write(void* aObject, uint64_t aOwner, uint64_t aSerial) {
    const Stamp stamp{aOwner, aSerial, aOwner * 1000003u ^ aSerial};
    std::memcpy(aObject, &stamp, sizeof stamp);
}

bool Intact(const void* aObject, uint64_t aOwner, uint64_t aSerial) {
    Stamp stamp{};
    std::memcpy(&stamp, aObject, sizeof stamp);
    return stamp.Owner == aOwner && stamp.Serial == aSerial &&
           stamp.Check == (aOwner * 1000003u ^ aSerial);
}

}  // namespace

// The garbage collector frees outlines on its own thread: what it frees must
// serve later allocations on other threads, also after it has ended.
TEST(FixedSizePool, ObjectsFreedOnAnotherThreadAreReused) {
    constexpr int kCount = 20000;
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> objects;
        for (int i = 0; i < kCount; ++i) {
            objects.push_back(TCrossThreadPool::Allocate());
            Write(objects.back(), 1, uint64_t(i));
        }
        EXPECT_EQ(std::set<void*>(objects.begin(), objects.end()).size(), size_t(kCount));
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(Intact(objects[size_t(i)], 1, uint64_t(i))) << i;
        const size_t reserved = TCrossThreadPool::SlabBytes();
        // Short-lived threads, each freeing a share: whatever a thread still
        // holds when it ends goes back too.
        constexpr int kShare = 1000;
        for (int first = 0; first < kCount; first += kShare) {
            std::thread collector([&objects, first] {
                for (int i = first; i < first + kShare; ++i)
                    TCrossThreadPool::Free(objects[size_t(i)]);
            });
            collector.join();
        }
        // Freed elsewhere, not lost: the same number again takes no new memory.
        std::vector<void*> again;
        for (int i = 0; i < kCount; ++i)
            again.push_back(TCrossThreadPool::Allocate());
        EXPECT_EQ(TCrossThreadPool::SlabBytes(), reserved) << "round " << round;
        for (void* object : again)
            TCrossThreadPool::Free(object);
        // A bounded reserve: at most the peak of live objects and a few batches.
        EXPECT_LE(TCrossThreadPool::SlabBytes(),
                  (kCount + 8 * TPoolDepot::kBatch) * TCrossThreadPool::kSlotSize +
                      2 * TPoolDepot::kSlabBytes);
    }
}

// A pool thread that frees only a few objects before it expires (far fewer
// than a batch) still hands them back: none are stranded with the thread.
TEST(FixedSizePool, ThreadsThatFreeAFewObjectsHandThemBack) {
    constexpr int kCount = 8000;
    constexpr int kShare = 40;
    std::vector<void*> objects;
    for (int i = 0; i < kCount; ++i)
        objects.push_back(TFewPerThreadPool::Allocate());
    const size_t reserved = TFewPerThreadPool::SlabBytes();
    for (int first = 0; first < kCount; first += kShare) {
        std::thread collector([&objects, first] {
            for (int i = first; i < first + kShare; ++i)
                TFewPerThreadPool::Free(objects[size_t(i)]);
        });
        collector.join();
    }
    for (int i = 0; i < kCount; ++i)
        objects[size_t(i)] = TFewPerThreadPool::Allocate();
    EXPECT_EQ(TFewPerThreadPool::SlabBytes(), reserved);
    for (void* object : objects)
        TFewPerThreadPool::Free(object);
}

// Freed in any order, objects come back close together: an outline built
// again after the last one was freed (every export copies and frees the whole
// font) must not get its points spread over the whole pool, or every pass over
// them misses the cache, more so with each cycle.
TEST(FixedSizePool, ObjectsFreedInAnyOrderComeBackCloseTogether) {
    constexpr int kCount = 20000;
    std::vector<void*> objects;
    for (int i = 0; i < kCount; ++i)
        objects.push_back(TScatterPool::Allocate());
    std::mt19937 random(7);
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::shuffle(objects.begin(), objects.end(), random);
        for (void* object : objects)
            TScatterPool::Free(object);
        for (void*& object : objects)
            object = TScatterPool::Allocate();
        // Steps to another slab or backwards: what the thread's cache held
        // comes in the order it was freed; the rest ascends slab by slab.
        int jumps = 0;
        for (size_t i = 1; i < objects.size(); ++i) {
            const auto from = reinterpret_cast<std::uintptr_t>(objects[i - 1]);
            const auto to = reinterpret_cast<std::uintptr_t>(objects[i]);
            if (to < from || to - from >= TPoolDepot::kSlabBytes) ++jumps;
        }
        EXPECT_LT(jumps, int(2 * TPoolDepot::kBatch) + kCount / 100) << "cycle " << cycle;
    }
    for (void* object : objects)
        TScatterPool::Free(object);
}

// A thread is handed a whole run of adjacent objects at once; one that ends
// after using a few of them hands the rest back, or every short-lived thread
// would strand most of a run.
TEST(FixedSizePool, ThreadsThatEndHandBackWhatTheyWereGivenButNeverUsed) {
    constexpr int kThreads = 300;
    constexpr int kKept = 3;
    TShortLivedPool::Free(TShortLivedPool::Allocate());
    const size_t reserved = TShortLivedPool::SlabBytes();
    // Each thread's objects outlive it, so that the next thread cannot take
    // the same ones again.
    std::vector<void*> kept;
    for (int thread = 0; thread < kThreads; ++thread) {
        std::thread user([&kept] {
            for (int i = 0; i < kKept; ++i)
                kept.push_back(TShortLivedPool::Allocate());
        });
        user.join();
    }
    EXPECT_LE(TShortLivedPool::SlabBytes() - reserved,
              size_t(kThreads * kKept) * TShortLivedPool::kSlotSize + 2 * TPoolDepot::kSlabBytes);
    for (void* object : kept)
        TShortLivedPool::Free(object);
}

// Gaps of every length between live objects, across the 64-object words of a
// slab's bitmap: what is handed out next fills gaps only, never a live object.
TEST(FixedSizePool, GapsBetweenLiveObjectsAreFilledWithoutTouchingThem) {
    constexpr size_t kGaps[] = {1,  2,   15,  16,  17,  31,  63,  64,
                                65, 127, 128, 129, 255, 256, 257, 300};
    std::vector<void*> objects;
    for (size_t gap : kGaps)
        for (size_t i = 0; i < gap + 3; ++i)
            objects.push_back(TGapsPool::Allocate());
    // Each gap lies after three live objects; a thread frees the gaps and
    // ends, so that they go back to the depot rather than to a cache.
    std::vector<bool> live(objects.size(), true);
    size_t at = 0;
    for (size_t gap : kGaps) {
        at += 3;
        for (size_t i = 0; i < gap; ++i)
            live[at++] = false;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i]) Write(objects[i], 1, i);
    std::thread freer([&] {
        for (size_t i = 0; i < objects.size(); ++i)
            if (!live[i]) TGapsPool::Free(objects[i]);
    });
    freer.join();
    std::set<void*> taken;
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i]) taken.insert(objects[i]);
    std::vector<void*> again;
    for (size_t i = 0; i < objects.size(); ++i) {
        void* object = TGapsPool::Allocate();
        EXPECT_TRUE(taken.insert(object).second) << "object " << i << " handed out twice";
        Write(object, 2, i);
        again.push_back(object);
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i]) {
            EXPECT_TRUE(Intact(objects[i], 1, i)) << i;
        }
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE(Intact(again[i], 2, i)) << i;
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i]) TGapsPool::Free(objects[i]);
    for (void* object : again)
        TGapsPool::Free(object);
}

// Address-sanitized builds must see every glyph-model object on their own
// heap, or a use after free inside a pool would go unreported.
TEST(FixedSizePool, SanitizedBuildsTakeObjectsFromTheHeap) {
#if QM_POOLED_ALLOCATION
    GTEST_SKIP() << "pools are in use in builds without AddressSanitizer";
#else
    struct TSmall : TPooledObject {
        int64_t Value = 0;
    };
    const auto point = std::make_unique<TTrueTypePoint>();
    const auto small = std::make_unique<TSmall>();
    EXPECT_TRUE(__sanitizer_get_ownership(point.get()));
    EXPECT_TRUE(__sanitizer_get_ownership(small.get()));
#endif
}

// Threads allocate, hand objects to each other and free what they receive: no
// object is handed out twice while it lives, and none is changed under its owner.
TEST(FixedSizePool, ThreadsShareOnePoolSafely) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 60;
    constexpr int kPerRound = 300;
    std::mutex lock;
    std::set<void*> live;
    std::vector<std::pair<void*, std::pair<uint64_t, uint64_t>>> exchange;
    bool duplicate = false;
    bool damaged = false;
    auto worker = [&](uint64_t aOwner) {
        uint64_t serial = 0;
        std::vector<std::pair<void*, std::pair<uint64_t, uint64_t>>> mine;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kPerRound; ++i) {
                void* object = TSharedPool::Allocate();
                Write(object, aOwner, serial);
                mine.push_back({object, {aOwner, serial}});
                ++serial;
            }
            std::vector<std::pair<void*, std::pair<uint64_t, uint64_t>>> received;
            {
                const std::lock_guard<std::mutex> guard(lock);
                for (const auto& item : mine)
                    if (!live.insert(item.first).second) duplicate = true;
                // Half of one's own objects go to others, half of theirs come here.
                exchange.insert(exchange.end(), mine.begin() + kPerRound / 2, mine.end());
                mine.resize(kPerRound / 2);
                const size_t take = std::min(exchange.size(), size_t(kPerRound));
                received.assign(exchange.end() - qsizetype(take), exchange.end());
                exchange.resize(exchange.size() - take);
            }
            received.insert(received.end(), mine.begin(), mine.end());
            mine.clear();
            for (const auto& [object, stamp] : received) {
                if (!Intact(object, stamp.first, stamp.second)) damaged = true;
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    live.erase(object);
                }
                TSharedPool::Free(object);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, uint64_t(t + 1));
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& [object, stamp] : exchange) {
        EXPECT_TRUE(Intact(object, stamp.first, stamp.second));
        live.erase(object);
        TSharedPool::Free(object);
    }
    EXPECT_FALSE(duplicate);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(live.empty());
}

// Points are created and destroyed through the pool (or the heap in sanitized
// builds); classes derived from points with members of their own are not.
TEST(FixedSizePool, PointsAndDerivedPointsKeepTheirValues) {
    struct TaggedPoint : TTrueTypePoint {
        using TTrueTypePoint::TTrueTypePoint;
        int64_t Tag = 0;
    };
    std::vector<std::unique_ptr<TTrueTypePoint>> points;
    std::vector<std::unique_ptr<TaggedPoint>> tagged;
    for (int i = 0; i < 1000; ++i) {
        points.push_back(std::make_unique<TTrueTypePoint>(
            TCoordinatePoint{double(i), -double(i)}, i % 2 == 0, TTrueTypePointFlags{ttpfVirtual}));
        tagged.push_back(std::make_unique<TaggedPoint>(TCoordinatePoint{double(i), 0.5}, false));
        tagged.back()->Tag = i;
    }
    std::thread other([&points] {
        for (size_t i = 0; i < points.size(); i += 2)
            points[i].reset();
    });
    other.join();
    for (size_t i = 0; i < points.size(); ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(points[i], nullptr);
            continue;
        }
        EXPECT_EQ(points[i]->Coordinate.X, double(i));
        EXPECT_EQ(points[i]->Coordinate.Y, -double(i));
        EXPECT_FALSE(points[i]->OnCurve);
        EXPECT_TRUE(points[i]->IsVirtual());
    }
    for (size_t i = 0; i < tagged.size(); ++i)
        EXPECT_EQ(tagged[i]->Tag, int64_t(i));
}
