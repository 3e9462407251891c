#include "core/threading/TimerManager.h"

#include <algorithm>
#include <atomic>

#include "core/crash/ExceptionHandler.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// The cycle of the timer thread, in ms.
constexpr uint32_t kTimerCycle = 50;

TThreadExPtr<TTimerManagerInstance> gInstanceOwner;
// Read by any thread; the instance lives while the pointer is set and until
// its thread has ended.
std::atomic<TTimerManagerInstance*> gInstance{nullptr};

// Holds the timer list's lock, when there is a timer thread, so that a timer's
// settings never change in the middle of a check.
class TTimerLock {
public:
    TTimerLock() {
        if (TTimerManagerInstance* instance = gInstance.load())
            fLock = instance->Timers().LockList();
    }

private:
    std::unique_lock<std::recursive_mutex> fLock;
};

}  // namespace

// --- TThreadedTimer ---

TThreadedTimer::TThreadedTimer() {
    fStopwatch.start();
}

TThreadedTimer::~TThreadedTimer() {
    fEnabled = false;
    TTimerManager::RemoveTimer(this);
}

void TThreadedTimer::SetEnabled(bool aValue) {
    if (fEnabled == aValue) return;
    // Set before registering, so that a handler that disables the timer at
    // once finds it enabled; taken back when there is no timer service to
    // register with, so that the timer stays as it was and a later call
    // tries again.
    fEnabled = aValue;
    try {
        UpdateRegistration();
    } catch (...) {
        fEnabled = !aValue;
        throw;
    }
}

void TThreadedTimer::SetInterval(uint32_t aValue) {
    if (fInterval == aValue) return;
    {
        TTimerLock lock;
        fInterval = aValue;
    }
    UpdateRegistration();
}

void TThreadedTimer::SetOnTimer(const TNotifyEvent& aValue) {
    {
        TTimerLock lock;
        fOnTimer = aValue;
    }
    UpdateRegistration();
}

void TThreadedTimer::UpdateRegistration() {
    if (fEnabled)
        TTimerManager::AddTimer(this);
    else
        TTimerManager::RemoveTimer(this);
}

void TThreadedTimer::Reset() {
    TTimerLock lock;
    fStopwatch.restart();
}

void TThreadedTimer::CheckTimer() {
    if (fStopwatch.elapsed() <= qint64(fInterval)) return;
    fStopwatch.restart();
    DoTimer();
}

void TThreadedTimer::DoTimer() {
    // The handler may free this timer or replace its event: call a copy and
    // touch nothing of the timer afterwards.
    const TNotifyEvent handler = fOnTimer;
    if (!handler) return;
    try {
        handler(this);
    } catch (const std::exception& e) {
        TExceptionHandler::StoreInfo(
            Format(QStringLiteral("TSubThread.Execute Exception %d"), {GetTickCount()}),
            Format(QStringLiteral("%s: %s"), {ExceptionClassName(e), ExceptionMessage(e)}));
        TExceptionHandler::HandleException(std::current_exception());
    }
}

// --- TTimerManagerInstance ---

TTimerManagerInstance::TTimerManagerInstance()
    : TThreadEx(QStringLiteral("TTimerManagerInstance"), false, false),
      fWaitSignal(CreateObjectEvent(this, QStringLiteral("fWaitSignal"))),
      fTimers(std::make_unique<TTimerList>()) {}

TTimerManagerInstance::~TTimerManagerInstance() {
    Terminate();
    BeforeDestruction();
}

void TTimerManagerInstance::SignalTerminate() {
    fWaitSignal->SetEvent();
}

void TTimerManagerInstance::StartTimer(TThreadedTimer* aTimer) {
    const auto lock = fTimers->LockList();
    aTimer->Reset();
    fTimers->AddUnique(aTimer);
}

void TTimerManagerInstance::StopTimer(TThreadedTimer* aTimer) {
    fTimers->Remove(aTimer);
}

void TTimerManagerInstance::Execute() {
    while (!CheckTerminated()) {
        fWaitSignal->WaitFor(kTimerCycle);
        if (CheckTerminated()) return;
        CheckTimers();
    }
}

void TTimerManagerInstance::CheckTimers() {
    const auto lock = fTimers->LockList();
    for (int i = fTimers->Count() - 1; i >= 0; --i) {
        // A handler may have removed timers below its own: the next index
        // can lie past the end of the list.
        i = std::min(i, fTimers->Count() - 1);
        if (i < 0) break;
        TThreadedTimer* timer = fTimers->Items(i);
        try {
            timer->CheckTimer();
        } catch (...) {
            // The failing timer leaves the list; its index may have moved.
            fTimers->Remove(timer);
            const QString text = CurrentExceptionText();
            // The texts name the loop's variable, not its value: reports of
            // this failure read alike whichever timer failed.
            LogAlert(QStringLiteral("TTimerManagerInstance.fTimers[vI].CheckTimer raised "
                                    "exception: ") +
                     text);
            TExceptionHandler::StoreException(
                QStringLiteral("TTimerManagerInstance.fTimers[vI].CheckTimer raised exception."));
        }
    }
}

// --- TTimerManager ---

TTimerManagerInstance* TTimerManager::Instance() {
    return gInstance.load();
}

void TTimerManager::AddTimer(TThreadedTimer* aTimer) {
    TTimerManagerInstance* instance = gInstance.load();
    if (!instance)
        throw EInvalidOperation(QStringLiteral("TTimerManager: the timer service is not running"));
    instance->StartTimer(aTimer);
}

void TTimerManager::RemoveTimer(TThreadedTimer* aTimer) {
    if (TTimerManagerInstance* instance = gInstance.load()) instance->StopTimer(aTimer);
}

void TimerManagerInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(TimerManagerInitializerProc, 6);
            break;
        case ieInitialize:
            gInstanceOwner = MakeThread<TTimerManagerInstance>();
            gInstance = gInstanceOwner.get();
            break;
        case ieFinalize:
            // Handlers still running see no manager and leave the list alone;
            // the instance itself lives until its thread has ended.
            gInstance = nullptr;
            gInstanceOwner.reset();
            break;
    }
}

}  // namespace qm
