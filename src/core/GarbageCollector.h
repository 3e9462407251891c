#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Singleton.h"
#include "core/UnitInitializer.h"
#include "core/threading/ThreadEx.h"

namespace qm {

// An object handed to the collector, with the way to free it.
struct TGarbageItem {
    void* Object = nullptr;
    void (*Free)(void*) = nullptr;
};

template <typename T>
TGarbageItem MakeGarbageItem(T* aObject) {
    return TGarbageItem{const_cast<void*>(static_cast<const void*>(aObject)),
                        [](void* aPointer) { delete static_cast<T*>(aPointer); }};
}

// The collector's thread: frees queued objects in the order they came, outside
// the queue's lock. Once it is inactive or terminated, objects are freed at once
// on the collecting thread.
class TGarbageCollectorInstance final : public TThreadEx {
public:
    TGarbageCollectorInstance();
    // Frees what is queued, waits for a running batch, then ends the thread.
    ~TGarbageCollectorInstance() override;

    void Collect(const TGarbageItem& aItem);
    void CollectList(const std::vector<TGarbageItem>& aItems);
    void LogResults();

    bool Active() const { return fActive.load(); }
    void SetActive(bool aValue);
    bool IsBusy();
    void FreeAll();
    // Frees one object; an exception of its destructor becomes a crash report.
    static void FreeObject(const TGarbageItem& aItem);

    int32_t Total() const { return fTotal.load(); }
    int64_t Max() const { return fMax.load(); }
    int32_t GetLogTag() const override { return 0; }

protected:
    void Execute() override;
    void SignalTerminate() override;

private:
    // True when the items were queued; False when the collector no longer
    // queues and the caller must free them itself. The queuing runs inside
    // the performance timer aTimerName when one is given.
    bool Enqueue(const TGarbageItem* aItems, size_t aCount, const QString* aTimerName = nullptr);

    std::atomic<int32_t> fTotal{0};
    std::atomic<int64_t> fMax{0};
    std::vector<TGarbageItem> fGarbage;
    std::recursive_mutex fCriticalSection;
    std::unique_ptr<TEvent> fEventObject;
    std::atomic<bool> fActive{true};
    std::atomic<bool> fStopping{false};
    int32_t fWorkLoad = 0;
};

// Frees objects on the collector's thread, so that code dropping large
// temporary structures does not pay for their destruction. The first Collect
// starts the thread. Collecting after the service was freed frees the object at
// once and then raises the singleton's "You are too late, as I'm already gone...".
class TGarbageCollector : public TSingleton<TGarbageCollectorInstance> {
public:
    template <typename T>
    static void Collect(T* aObject) {
        CollectItem(aObject ? MakeGarbageItem(aObject) : TGarbageItem{});
    }
    template <typename T>
    static void Collect(std::unique_ptr<T> aObject) {
        Collect(aObject.release());
    }
    // Every object of the list will be freed; the list keeps its entries.
    template <typename T>
    static void CollectList(const std::vector<T*>& aList) {
        std::vector<TGarbageItem> items;
        items.reserve(aList.size());
        for (T* object : aList)
            items.push_back(object ? MakeGarbageItem(object) : TGarbageItem{});
        CollectItems(items);
    }
    // Collect for code that must not raise, such as a destructor: once the
    // collector is gone (at shut-down) the object is freed at once on the
    // calling thread, as Collect frees it, but nothing is raised.
    template <typename T>
    static void CollectOrFree(std::unique_ptr<T> aObject) noexcept {
        T* const object = aObject.release();
        CollectItemOrFree(object ? MakeGarbageItem(object) : TGarbageItem{});
    }
    static void LogResults();

    static void CollectItem(const TGarbageItem& aItem);
    static void CollectItemOrFree(const TGarbageItem& aItem) noexcept;
    static void CollectItems(const std::vector<TGarbageItem>& aItems);
};

// Frees the collector at shut-down (priority 4).
void GarbageCollectorInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
