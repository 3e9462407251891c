#include "core/threading/ThreadEx.h"

#include <pthread.h>
#include <time.h>
#include <chrono>
#include <future>

#include "core/crash/ExceptionHandler.h"
#include "core/threading/MainThread.h"
#include "core/threading/ThreadList.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

thread_local TThreadEx* gCurrentThreadEx = nullptr;

}  // namespace

uint32_t GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

std::unique_ptr<TEvent> CreateObjectEvent(const TObjectEx*, const QString&) {
    return std::make_unique<TEvent>(false, false);
}

// --- TSubThread ---

TSubThread::TSubThread(TThreadEx* aThreadEx, bool aNeedsCom)
    : fNeedsCom(aNeedsCom), fThreadEx(aThreadEx) {
    // The constructor returns once the carrier has its id and registry entry,
    // so both are there for whoever looks next.
    // The promise travels with the thread, so it outlives the waiter's wake-up.
    std::promise<void> registered;
    std::future<void> ready = registered.get_future();
    fThread = StartThreadWithSignalStack([this, registered = std::move(registered)]() mutable {
        fThreadId = GetCurrentThreadId();
        fThreadEx->RunCarrier(this, registered);
    });
    ready.wait();
}

TSubThread::~TSubThread() {
    if (!fThread.joinable()) return;
    if (IsCurrentThread())
        fThread.detach();
    else
        fThread.join();
}

// --- TThreadEx ---

TThreadEx::TThreadEx(const QString& aName, bool aSuspended, bool aNeedsCom, TCarrierStart aCarrier)
    : fName(aName + QStringLiteral(".@") + QString::number(reinterpret_cast<quintptr>(this))),
      fNeedsCom(aNeedsCom),
      fSuspended(aSuspended) {
    if (aCarrier == TCarrierStart::WithWorker || !aSuspended) CreateCarrier();
}

TThreadEx::~TThreadEx() {
    BeforeDestruction();
    if (!fVCLThread) return;
    const bool self = gCurrentThreadEx == this;
    fVCLThread.reset();
    if (self) gCurrentThreadEx = nullptr;
    TThreadList::SetThreadState(fThreadId, wsTerminated, QStringLiteral("Destroyed"));
}

void TThreadEx::CreateCarrier() {
    fVCLThread = std::make_unique<TSubThread>(this, fNeedsCom);
}

void TThreadEx::AfterConstruction() {
    if (!fSuspended) Start();
}

void TThreadEx::BeforeDestruction() {
    if (fDestroying) return;
    fDestroying = true;
    // Without a carrier no body ever ran, and there is nothing to stop.
    if (!fVCLThread) {
        fTerminated = true;
        return;
    }
    TThreadList::SetThreadState(fThreadId, wsRunning, QStringLiteral("Destroying..."));
    if (!fTerminated.load()) {
        LogFatal(QStringLiteral("TThreadEx.Destroy - destroyed without Terminate: ") + fName);
        Terminate();
    }
    // Waiting also when the owner terminated it already: a body that is still
    // synchronising needs the main thread to serve its call before it can end.
    if (gCurrentThreadEx != this) WaitFor(INFINITE);
}

void TThreadEx::Start() {
    if (!fVCLThread) CreateCarrier();
    std::lock_guard lock(fSignalLock);
    fSleepEvent.SetEvent();
}

void TThreadEx::Pause() {
    std::lock_guard lock(fSignalLock);
    fSleepEvent.ResetEvent();
    // A terminated worker must stay able to see its flag.
    if (fTerminated.load()) fSleepEvent.SetEvent();
}

bool TThreadEx::Running() {
    return fSleepEvent.WaitFor(0) == wrSignaled;
}

bool TThreadEx::CheckTerminated() {
    if (gCurrentThreadEx == this) fSleepEvent.WaitFor(INFINITE);
    return fTerminated.load();
}

void TThreadEx::Terminate() {
    if (fTerminated.load()) return;
    TThreadList::SetThreadState(
        fThreadId, wsTerminating,
        QStringLiteral("Terminating by ") + UIntToHex(GetCurrentThreadId(), 8));
    if (fTerminated.exchange(true)) return;
    {
        std::lock_guard lock(fSignalLock);
        fSleepEvent.SetEvent();
    }
    SignalTerminate();
    TThreadList::SetThreadState(fThreadId, wsTerminated,
                                QStringLiteral("You have been Terminated"));
}

bool TThreadEx::WaitFor(uint32_t aTimeOut) {
    if (gCurrentThreadEx == this) return false;
    if (!fVCLThread) return true;
    if (!IsMainThread()) return fTermEvent.WaitFor(aTimeOut) == wrSignaled;

    using Clock = std::chrono::steady_clock;
    constexpr uint32_t cSlice = 100;
    const bool infinite = aTimeOut == INFINITE;
    // As many whole slices as the time-out holds, plus the one every wait takes.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds((int64_t(aTimeOut) / cSlice + 1) * cSlice);
    for (;;) {
        // The flag, not a zero wait on the event: this loop runs once per
        // synchronised call, and a timed wait costs system calls.
        if (fBodyEnded.load()) return true;
        CheckSynchronize();
        if (fBodyEnded.load()) return true;
        uint32_t slice = cSlice;
        if (!infinite) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            if (left.count() < slice) slice = uint32_t(left.count());
        }
        // The doorbell rings for a queued call and for every worker that ends.
        WaitForMainThreadWake(slice);
    }
}

void TThreadEx::Sleep(uint32_t aTimeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(aTimeout));
}

void TThreadEx::Synchronize(const std::function<void()>& aMethod, const QString& aMethodName) {
    TThreadEx* worker = gCurrentThreadEx;
    QString name = aMethodName;
    if (name.isEmpty()) {
        const void* address = &aMethod;
        if (auto* function = aMethod.target<void (*)()>())
            address = reinterpret_cast<const void*>(*function);
        name = QStringLiteral("0x") + UIntToHex(reinterpret_cast<quintptr>(address), 8);
    }
    if (!HasMainThread())
        throw EThreadExException(QStringLiteral("Trying to call Synchronize from a DLL context?"));

    if (worker) {
        TThreadList::SetThreadWaitState(true, QStringLiteral("Synchronizing..."));
        struct TUnblock {
            ~TUnblock() { TThreadList::SetThreadWaitState(false, QStringLiteral("Synchronized")); }
        } unblock;
        try {
            RunOnMainThread(aMethod);
        } catch (const std::exception& e) {
            throw ESynchronizedException(QStringLiteral("Synchronize (") + name +
                                         QStringLiteral(") raised an exception: ") +
                                         ExceptionMessage(e));
        }
        return;
    }
    // The main thread calls directly; any other thread queues the call.
    RunOnMainThread(aMethod);
}

TThreadEx* TThreadEx::CurrentThreadEx() {
    return gCurrentThreadEx;
}

int32_t TThreadEx::GetLogTag() const {
    static std::atomic<int32_t> tag{0};
    int32_t value = tag.load();
    if (value == 0) {
        value = RegLogTag(QStringLiteral("TThreadEx"));
        tag = value;
    }
    return value;
}

void TThreadEx::RaiseException(const QString& aMessage) const {
    throw EThreadExException(aMessage);
}

void TThreadEx::RunCarrier(TSubThread* aCarrier, std::promise<void>& aRegistered) {
    gCurrentThreadEx = this;
    const uint32_t id = GetCurrentThreadId();
    fThreadId = id;
    // Debuggers and the crash reports of the system show this name; the kernel
    // keeps 15 bytes of it.
    pthread_setname_np(pthread_self(), fName.toUtf8().left(15).constData());
    TThreadList::AddThread(aCarrier, id, fName);
    aRegistered.set_value();

    try {
        CheckTerminated();
        TThreadList::SetThreadState(id, wsInitializing, QStringLiteral("Runnable"));
        struct TFinishedRecord {
            TThreadEx* Self;
            ~TFinishedRecord() {
                if (!Self->CheckTerminated())
                    TThreadList::SetThreadState(Self->fThreadId, wsFinished,
                                                QStringLiteral("Finished"));
            }
        } finishedRecord{this};
        if (!CheckTerminated()) {
            TThreadList::SetThreadState(id, wsRunning, QStringLiteral("Running"));
            Execute();
        }
    } catch (...) {
        // Nothing may leave a thread body: the failure becomes an information
        // value of the crash reports and a report of its own.
        TExceptionHandler::StoreInfo(
            QStringLiteral("TSubThread.Execute Exception ") + QString::number(GetTickCount()),
            CurrentExceptionText());
        TExceptionHandler::HandleException(std::current_exception());
        const bool freeSelf = fFreeOnTerminate;
        fBodyEnded = true;
        fTermEvent.SetEvent();
        WakeMainThread();
        if (freeSelf) FreeSelf();
        return;
    }
    fFinished = true;
    const bool freeSelf = fFreeOnTerminate;
    fBodyEnded = true;
    fTermEvent.SetEvent();
    WakeMainThread();
    if (freeSelf) FreeSelf();
}

void TThreadEx::FreeSelf() {
    // Whoever started this worker may still be inside Start.
    { std::lock_guard lock(fSignalLock); }
    delete this;
}

}  // namespace qm
