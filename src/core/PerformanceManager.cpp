/*
 * Keeps named stopwatches, one per timer name and calling thread, and measures how long callers
 * wait for the mutex that guards their list. StartTimer, PauseTimer and Find all pass through
 * Acquire, which takes that mutex and updates the wait figures, before FindLocked looks the timer
 * up. Watches are separate: they form a chain per thread in which the newest is current. The
 * initializer procedure registers itself and later frees the singleton.
 */
#include "core/PerformanceManager.h"

#include "core/threading/MainThread.h"

namespace qm {

namespace {

int64_t MillisecondsSince(std::chrono::steady_clock::time_point aStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 aStart)
        .count();
}

}  // namespace

TPerformanceObject::TPerformanceObject(const QString& aName, uint32_t aThreadID)
    : Name(aName), ThreadID(aThreadID) {}

void TPerformanceObject::StartTimer() {
    if (TimerStatus != tsIdle) {
        TimerStatus = tsInvalid;
        LogError(QStringLiteral(
                     "Failed to start the timer as performance object %s (thread %d) is not idle"),
                 {Name, ThreadID});
    }
    fStarted = std::chrono::steady_clock::now();
    TimerStatus = tsRunning;
    ++Counter;
}

void TPerformanceObject::StopTimer() {
    if (TimerStatus != tsRunning) {
        TimerStatus = tsInvalid;
        LogError(
            QStringLiteral(
                "Failed to stop the timer as performance object %s (thread %d) is not running"),
            {Name, ThreadID});
    }
    const int64_t elapsed = MillisecondsSince(fStarted);
    TimerTotal += elapsed;
    // StartTimer has already raised Counter, so it is 1 during the first run. That run must set
    // both limits, because TimerMin starts at 0 and no elapsed time would fall below it: runs of 5
    // and 3 ms give maximum 5, minimum 3 and total 8.
    const bool first = Counter <= 1;
    if (first || elapsed > TimerMax) {
        TimerMax = elapsed;
        InfoMax = LastInfo;
        IndexMax = Counter;
    }
    if (first || elapsed < TimerMin) TimerMin = elapsed;
    TimerStatus = tsIdle;
}

std::unique_lock<std::mutex> TPerformanceManagerInstance::Acquire() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(fLock);
    const int64_t waited = MillisecondsSince(start);
    // The wait figures are plain integers, so they are updated only here, after fLock has been
    // taken.
    if (waited > fMaxWait) fMaxWait = waited;
    fTotalWait += waited;
    ++fLockCount;
    return lock;
}

TPerformanceObject* TPerformanceManagerInstance::FindLocked(const QString& aTimerName,
                                                            uint32_t aThreadID) {
    for (const auto& object : fPerformanceObjects)
        if (object->ThreadID == aThreadID && object->Name == aTimerName) return object.get();
    return nullptr;
}

void TPerformanceManagerInstance::StartTimer(const QString& aTimerName, const QString& aInfo) {
    auto lock = Acquire();
    const uint32_t thread = GetCurrentThreadId();
    TPerformanceObject* object = FindLocked(aTimerName, thread);
    if (!object) {
        // Each object has a heap block of its own, so a pointer to it stays valid when the vector
        // grows.
        fPerformanceObjects.push_back(std::make_unique<TPerformanceObject>(aTimerName, thread));
        object = fPerformanceObjects.back().get();
    }
    object->LastInfo = aInfo;
    object->StartTimer();
}

int64_t TPerformanceManagerInstance::PauseTimer(const QString& aTimerName) {
    auto lock = Acquire();
    const uint32_t thread = GetCurrentThreadId();
    TPerformanceObject* object = FindLocked(aTimerName, thread);
    if (!object) {
        LogError(
            QStringLiteral(
                "Failed to pause timer as the performance object %s (thread %d) does not exist"),
            {aTimerName, thread});
        return 0;
    }
    object->StopTimer();
    return object->TimerTotal;
}

std::unique_ptr<TPerformanceObject> TPerformanceManagerInstance::Find(const QString& aTimerName) {
    auto lock = Acquire();
    TPerformanceObject* object = FindLocked(aTimerName, GetCurrentThreadId());
    // A copy lets the caller read the figures after the lock has been released.
    return object ? std::make_unique<TPerformanceObject>(*object) : nullptr;
}

constinit thread_local const TPerformanceTimerWatch* TPerformanceTimerWatch::fCurrent = nullptr;

TPerformanceTimerWatch::TPerformanceTimerWatch(TOnTimer aOnTimer)
    : fOnTimer(std::move(aOnTimer)), fOuter(fCurrent) {
    fCurrent = this;
}

TPerformanceTimerWatch::~TPerformanceTimerWatch() {
    // Watches must end in the reverse order of their creation and on the thread that made them, or
    // fCurrent would be left at the wrong one.
    fCurrent = fOuter;
}

void PerformanceManagerInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(&PerformanceManagerInitializerProc, 2);
            break;
        case ieInitialize:
            break;
        case ieFinalize:
            TPerformanceManager::FreeInstance();
            break;
    }
}

}  // namespace qm
