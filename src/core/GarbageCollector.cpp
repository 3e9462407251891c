#include "core/GarbageCollector.h"

#include <optional>

#include "core/PerformanceManager.h"
#include "core/crash/ExceptionHandler.h"

namespace qm {

TGarbageCollectorInstance::TGarbageCollectorInstance()
    : TThreadEx(QStringLiteral("TGarbageCollectorInstance"), true),
      fEventObject(CreateObjectEvent(this, QStringLiteral("fEventObject"))) {
    // The class is final and fully built here, so its body may start.
    Start();
}

TGarbageCollectorInstance::~TGarbageCollectorInstance() {
    SetActive(false);
    fStopping = true;
    Terminate();
    fEventObject->SetEvent();
    BeforeDestruction();
    LogResults();
    // Whatever arrived while the thread was ending.
    FreeAll();
}

void TGarbageCollectorInstance::FreeObject(const TGarbageItem& aItem) {
    if (!aItem.Object) return;
    try {
        aItem.Free(aItem.Object);
    } catch (const std::exception&) {
        TExceptionHandler::HandleException(std::current_exception());
    }
}

bool TGarbageCollectorInstance::Enqueue(const TGarbageItem* aItems, size_t aCount,
                                        const QString* aTimerName) {
    std::optional<TPerformanceTimerScope> timer;
    {
        // Tested under the lock that shut-down takes to clear the flag, so no
        // object is queued after the last batch was taken.
        std::lock_guard lock(fCriticalSection);
        if (!fActive.load() || fStopping.load() || Terminated()) return false;
        if (aTimerName != nullptr) timer.emplace(*aTimerName);
        fGarbage.insert(fGarbage.end(), aItems, aItems + aCount);
    }
    fEventObject->SetEvent();
    return true;
}

void TGarbageCollectorInstance::Collect(const TGarbageItem& aItem) {
    ++fTotal;
    if (!aItem.Object) return;
    if (!Enqueue(&aItem, 1)) FreeObject(aItem);
}

void TGarbageCollectorInstance::CollectList(const std::vector<TGarbageItem>& aItems) {
    ++fTotal;
    if (aItems.empty()) return;
    // Timer names from literals, not function statics: the collector frees
    // objects until the very end of the process.
    const QString queueTimer = QStringLiteral("TGarbageCollector.CollectList");
    if (Enqueue(aItems.data(), aItems.size(), &queueTimer)) return;
    const TPerformanceTimerScope timer(QStringLiteral("TGarbageCollector.Collect-Instant"));
    for (const TGarbageItem& item : aItems)
        FreeObject(item);
}

void TGarbageCollectorInstance::LogResults() {
    size_t queued;
    {
        std::lock_guard lock(fCriticalSection);
        queued = fGarbage.size();
    }
    LogString(QStringLiteral("TGarbageCollector fMax: %d | fTotal: %d | fTotal in list: %d"),
              {fMax.load(), fTotal.load(), queued});
}

void TGarbageCollectorInstance::SetActive(bool aValue) {
    {
        std::lock_guard lock(fCriticalSection);
        fActive = aValue;
    }
    if (aValue) return;
    FreeAll();
    while (IsBusy())
        Sleep(10);
}

bool TGarbageCollectorInstance::IsBusy() {
    std::lock_guard lock(fCriticalSection);
    return fGarbage.size() + size_t(fWorkLoad) > 0;
}

void TGarbageCollectorInstance::FreeAll() {
    const TPerformanceTimerScope timer(QStringLiteral("TGarbageCollector.FreeAll"));
    // Destructors may collect more objects; each round takes what is there.
    for (;;) {
        std::vector<TGarbageItem> batch;
        {
            std::lock_guard lock(fCriticalSection);
            batch.swap(fGarbage);
        }
        if (batch.empty()) return;
        for (const TGarbageItem& item : batch)
            FreeObject(item);
    }
}

void TGarbageCollectorInstance::SignalTerminate() {
    fEventObject->SetEvent();
}

void TGarbageCollectorInstance::Execute() {
    std::vector<TGarbageItem> batch;
    while (!CheckTerminated()) {
        fEventObject->WaitFor(INFINITE);
        if (CheckTerminated()) break;
        {
            std::lock_guard lock(fCriticalSection);
            batch.swap(fGarbage);
            fWorkLoad = int32_t(batch.size());
        }
        if (int64_t(batch.size()) > fMax.load()) fMax = int64_t(batch.size());
        for (const TGarbageItem& item : batch)
            FreeObject(item);
        batch.clear();
        std::lock_guard lock(fCriticalSection);
        fWorkLoad = 0;
    }
}

void TGarbageCollector::LogResults() {
    Instance()->LogResults();
}

namespace {

// The collector's instance. When it is gone or cannot be had, the items are
// freed here first; then what Instance raised is raised again with aRaise,
// and nullptr is returned without.
TGarbageCollectorInstance* InstanceOrFree(const TGarbageItem* aItems, size_t aCount, bool aRaise) {
    try {
        return TGarbageCollector::Instance();
    } catch (...) {
        for (size_t i = 0; i < aCount; ++i)
            TGarbageCollectorInstance::FreeObject(aItems[i]);
        if (aRaise) throw;
        return nullptr;
    }
}

}  // namespace

void TGarbageCollector::CollectItem(const TGarbageItem& aItem) {
    InstanceOrFree(&aItem, 1, true)->Collect(aItem);
}

void TGarbageCollector::CollectItemOrFree(const TGarbageItem& aItem) noexcept {
    if (TGarbageCollectorInstance* instance = InstanceOrFree(&aItem, 1, false))
        instance->Collect(aItem);
}

void TGarbageCollector::CollectItems(const std::vector<TGarbageItem>& aItems) {
    InstanceOrFree(aItems.data(), aItems.size(), true)->CollectList(aItems);
}

void GarbageCollectorInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(&GarbageCollectorInitializerProc, 4);
            break;
        case ieInitialize:
            break;
        case ieFinalize:
            TGarbageCollector::FreeInstance();
            break;
    }
}

}  // namespace qm
