#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ObjectEx.h"
#include "core/Singleton.h"
#include "core/UnitInitializer.h"
#include "rtl/Format.h"

namespace qm {

enum TTimerStatus { tsIdle, tsRunning, tsInvalid };

// One named stopwatch of one thread.
class TPerformanceObject : public TObjectEx {
public:
    TPerformanceObject(const QString& aName, uint32_t aThreadID);

    void StartTimer();
    void StopTimer();

    QString Name;
    uint32_t ThreadID = 0;
    int64_t Counter = 0;
    int64_t TimerTotal = 0;
    int64_t TimerMin = 0;
    int64_t TimerMax = 0;
    QString InfoMax;
    int64_t IndexMax = 0;
    TTimerStatus TimerStatus = tsIdle;
    QString LastInfo;

private:
    std::chrono::steady_clock::time_point fStarted;
};

// Named per-thread timers with the time spent waiting for their lock.
class TPerformanceManagerInstance : public TObjectEx {
public:
    void StartTimer(const QString& aTimerName, const QString& aInfo);
    int64_t PauseTimer(const QString& aTimerName);
    // A copy of the timer of that name and the calling thread, if any.
    std::unique_ptr<TPerformanceObject> Find(const QString& aTimerName);

    int64_t MaxWait() const { return fMaxWait; }
    int64_t TotalWait() const { return fTotalWait; }
    int64_t LockCount() const { return fLockCount; }

private:
    std::unique_lock<std::mutex> Acquire();
    TPerformanceObject* FindLocked(const QString& aTimerName, uint32_t aThreadID);

    std::mutex fLock;
    std::vector<std::unique_ptr<TPerformanceObject>> fPerformanceObjects;
    int64_t fMaxWait = 0;
    int64_t fTotalWait = 0;
    int64_t fLockCount = 0;
};

// Shown every timer the thread that made it starts and pauses while it lives,
// the innermost watch only: the timers measure nothing, so this is how a test
// sees that a pass runs inside the timer its name promises.
class TPerformanceTimerWatch {
public:
    using TOnTimer = std::function<void(const QString& aTimerName, bool aStarted)>;
    explicit TPerformanceTimerWatch(TOnTimer aOnTimer);
    ~TPerformanceTimerWatch();
    TPerformanceTimerWatch(const TPerformanceTimerWatch&) = delete;
    TPerformanceTimerWatch& operator=(const TPerformanceTimerWatch&) = delete;

    // The calling thread's innermost watch, if any.
    static const TPerformanceTimerWatch* Current() { return fCurrent; }
    void Tell(const QString& aTimerName, bool aStarted) const { fOnTimer(aTimerName, aStarted); }

private:
    TOnTimer fOnTimer;
    const TPerformanceTimerWatch* fOuter;
    // Constant-initialised, so reading it from another unit is a plain TLS load.
    static constinit thread_local const TPerformanceTimerWatch* fCurrent;
};

// The timers' facade. It measures nothing in this program: every call returns
// at once (telling a watch, if the thread has one) and PauseTimer gives 0.
class TPerformanceManager : public TSingleton<TPerformanceManagerInstance> {
public:
    static void StartTimer(const QString& aTimerName, const QString& = QString()) {
        Tell(aTimerName, true);
    }
    static void StartTimer(const QString& aTimerName, const TVarRecs&, const QString& = QString()) {
        Tell(aTimerName, true);
    }
    static int64_t PauseTimer(const QString& aTimerName) {
        Tell(aTimerName, false);
        return 0;
    }
    static int64_t PauseTimer(const QString& aTimerName, const TVarRecs&) {
        Tell(aTimerName, false);
        return 0;
    }

private:
    static void Tell(const QString& aTimerName, bool aStarted) {
        if (const TPerformanceTimerWatch* watch = TPerformanceTimerWatch::Current())
            watch->Tell(aTimerName, aStarted);
    }
};

// Runs the timer of that name for as long as it lives, paused also when an
// exception leaves the scope. The name is kept by value: a literal's copy
// shares static data and counts no references, so per-glyph scopes on worker
// threads contend for nothing.
class TPerformanceTimerScope {
public:
    explicit TPerformanceTimerScope(const QString& aTimerName, const QString& aInfo = QString())
        : fTimerName(aTimerName) {
        TPerformanceManager::StartTimer(fTimerName, aInfo);
    }
    ~TPerformanceTimerScope() { TPerformanceManager::PauseTimer(fTimerName); }
    TPerformanceTimerScope(const TPerformanceTimerScope&) = delete;
    TPerformanceTimerScope& operator=(const TPerformanceTimerScope&) = delete;

private:
    const QString fTimerName;
};

// Frees the performance manager at shut-down (priority 2).
void PerformanceManagerInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
