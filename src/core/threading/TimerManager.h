#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/ObjectEx.h"
#include "core/UnitInitializer.h"
#include "core/threading/GenericThreadList.h"
#include "core/threading/ThreadEx.h"

namespace qm {

class TThreadedTimer;
using TNotifyEvent = std::function<void(TObjectEx* aSender)>;

// A timer whose event runs on the process's timer thread, not on the main
// thread: it fires on the first 50 ms check after its interval has passed.
// Enable timers only while the timer service runs. Handlers must not touch the
// user interface; they may enable, disable or free timers, their own too.
class TThreadedTimer : public TObjectEx {
public:
    TThreadedTimer();
    ~TThreadedTimer() override;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool aValue);
    uint32_t Interval() const { return fInterval; }
    void SetInterval(uint32_t aValue);
    const TNotifyEvent& OnTimer() const { return fOnTimer; }
    void SetOnTimer(const TNotifyEvent& aValue);

    // Restarts the interval.
    void Reset();
    // Called by the timer thread: fires when the interval has passed.
    void CheckTimer();

protected:
    virtual void DoTimer();

private:
    void UpdateRegistration();

    bool fEnabled = false;
    uint32_t fInterval = 1000;
    TNotifyEvent fOnTimer;
    QElapsedTimer fStopwatch;
};

// The enabled timers; the list does not own them.
using TTimerList = lists::TThreadList<TThreadedTimer*>;

// The timer thread: checks every enabled timer every 50 ms.
class TTimerManagerInstance : public TThreadEx {
public:
    TTimerManagerInstance();
    ~TTimerManagerInstance() override;

    void StartTimer(TThreadedTimer* aTimer);
    void StopTimer(TThreadedTimer* aTimer);

    TTimerList& Timers() { return *fTimers; }

protected:
    void Execute() override;
    void SignalTerminate() override;

private:
    void CheckTimers();

    std::unique_ptr<TEvent> fWaitSignal;
    std::unique_ptr<TTimerList> fTimers;
};

class TTimerManager {
public:
    // Raises when the timer service does not run.
    static void AddTimer(TThreadedTimer* aTimer);
    static void RemoveTimer(TThreadedTimer* aTimer);
    // The running timer thread, or nullptr outside the service's lifetime.
    static TTimerManagerInstance* Instance();
};

// Starts the timer thread on ieInitialize and stops it on ieFinalize.
void TimerManagerInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
