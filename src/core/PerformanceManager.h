#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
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

// The timers' facade. It measures nothing in this program: every call returns
// at once and PauseTimer gives 0.
class TPerformanceManager : public TSingleton<TPerformanceManagerInstance> {
public:
    static void StartTimer(const QString&, const QString& = QString()) {}
    static void StartTimer(const QString&, const TVarRecs&, const QString& = QString()) {}
    static int64_t PauseTimer(const QString&) { return 0; }
    static int64_t PauseTimer(const QString&, const TVarRecs&) { return 0; }
};

// Frees the performance manager at shut-down (priority 2).
void PerformanceManagerInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
