#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/ObjectEx.h"
#include "rtl/Event.h"
#include "rtl/Exceptions.h"

namespace qm {

QM_DECLARE_EXCEPTION(EThreadExException, Exception);
QM_DECLARE_EXCEPTION(ESynchronizedException, Exception);

class TThreadEx;

// When a worker gets its carrier thread: as it is made, or only when it is
// first started, for workers that mostly run their body in their caller's
// thread and would otherwise pay for a thread they never use.
enum class TCarrierStart { WithWorker, OnStart };

// The platform thread that carries a TThreadEx. It starts at once and registers
// itself, then blocks until its worker is started or terminated.
class TSubThread {
public:
    TSubThread(TThreadEx* aThreadEx, bool aNeedsCom);
    // Joins the thread; on the thread itself (a worker that frees itself) it
    // detaches instead, since a thread cannot join itself.
    ~TSubThread();
    TSubThread(const TSubThread&) = delete;
    TSubThread& operator=(const TSubThread&) = delete;

    uint32_t ThreadId() const { return fThreadId; }
    bool NeedsCom() const { return fNeedsCom; }
    bool IsCurrentThread() const { return std::this_thread::get_id() == fThread.get_id(); }

private:
    static void Execute(TSubThread* aSelf);

    bool fNeedsCom;
    TThreadEx* fThreadEx;
    uint32_t fThreadId = 0;
    std::thread fThread;
};

// A named worker: owns its carrier thread and runs Execute on it once it is
// started. Every state change goes to the thread registry.
//
// Construction and destruction. The carrier runs Execute, a virtual of the
// descendant, so it must not start before the descendant is fully built and
// must be stopped before the descendant's members die. Create workers with
// MakeThread (which starts a worker created running once it is built) and own
// them through TThreadExPtr (whose deleter terminates and waits before the
// destructors run). A worker created suspended may also be started by its owner
// with Start; a descendant that stops its worker in its own destructor may be
// owned by a plain std::unique_ptr.
class TThreadEx : public TObjectEx {
public:
    // The name is given by the descendant, usually its class name. A worker
    // created running gets its carrier at once whatever aCarrier says.
    explicit TThreadEx(const QString& aName, bool aSuspended = true, bool aNeedsCom = false,
                       TCarrierStart aCarrier = TCarrierStart::WithWorker);
    ~TThreadEx() override;

    // Starts a worker that was not created suspended; MakeThread calls it.
    void AfterConstruction();
    // Terminates unless terminated, then waits for the body to end (serving the
    // main thread's queue when called there). Safe to call more than once.
    void BeforeDestruction();

    // Makes the carrier first when it has none yet.
    void Start();
    void Resume() { Start(); }
    // Takes effect at the body's next CheckTerminated.
    void Pause();
    void Suspend() { Pause(); }
    bool Running();
    bool Suspended() { return !Running(); }

    // The terminated flag. On the worker's own thread it first blocks while the
    // worker is paused or not yet started.
    bool CheckTerminated();
    void Terminate();
    // aTimeOut in ms, INFINITE for no limit; True when the body has ended. On the
    // main thread it serves the synchronised calls while it waits, in slices of
    // 100 ms that end early when a call arrives, and waits at least one slice.
    // Called from the worker's own thread it returns False: it would never end.
    // A worker that has no carrier yet has no body running: True at once.
    bool WaitFor(uint32_t aTimeOut);
    bool WaitFor() { return WaitFor(INFINITE); }
    static void Sleep(uint32_t aTimeout);

    // Runs aMethod on the main thread. From a worker, an exception of aMethod
    // comes back as ESynchronizedException "Synchronize (<name>) raised an
    // exception: <message>" (objects that are not std::exceptions pass
    // unchanged); on the main thread aMethod is called directly. Raises
    // EThreadExException when the process has recorded no main thread.
    static void Synchronize(const std::function<void()>& aMethod,
                            const QString& aMethodName = QString());

    // The worker deletes itself when its body has ended; set it before Start,
    // and do not touch the worker after starting it. Ownership stays a run-time
    // switch: a fire-and-forget worker owns itself, any other has an owner.
    void SetFreeOnTerminate(bool aValue) { fFreeOnTerminate = aValue; }

    // 0 while the worker has no carrier.
    uint32_t ThreadId() const { return fThreadId; }
    const QString& Name() const { return fName; }
    // nullptr while the worker has no carrier.
    TSubThread* VCLThread() const { return fVCLThread.get(); }
    bool Finished() const { return fFinished.load(); }
    bool Terminated() const { return fTerminated.load(); }

    int32_t GetLogTag() const override;
    void RaiseException(const QString& aMessage) const override;

    // The worker whose carrier is the calling thread, or nullptr.
    static TThreadEx* CurrentThreadEx();

protected:
    // Called by Terminate, so that a body blocked elsewhere can be woken.
    virtual void SignalTerminate() {}
    // The body. It looks at CheckTerminated and returns when it is set.
    virtual void Execute() = 0;

private:
    friend class TSubThread;
    void RunCarrier(TSubThread* aCarrier, std::promise<void>& aRegistered);
    void CreateCarrier();
    void FreeSelf();

    std::unique_ptr<TSubThread> fVCLThread;
    QString fName;
    bool fNeedsCom;
    uint32_t fThreadId = 0;
    std::atomic<bool> fTerminated{false};
    TEvent fSleepEvent{true, false};
    TEvent fTermEvent{true, false};
    // Set together with fTermEvent, for the main thread's polling loop.
    std::atomic<bool> fBodyEnded{false};
    bool fSuspended;
    std::atomic<bool> fFinished{false};
    bool fFreeOnTerminate = false;
    // Held by whoever signals fSleepEvent from outside; a worker that frees
    // itself takes it first, so the signalling call has left the event.
    std::mutex fSignalLock;
    bool fDestroying = false;
};

struct TThreadExDeleter {
    void operator()(TThreadEx* aThread) const {
        if (!aThread) return;
        aThread->BeforeDestruction();
        delete aThread;
    }
};

template <typename T>
using TThreadExPtr = std::unique_ptr<T, TThreadExDeleter>;

// Builds a worker and, unless it was created suspended, starts it.
template <typename T, typename... Args>
TThreadExPtr<T> MakeThread(Args&&... aArgs) {
    TThreadExPtr<T> thread(new T(std::forward<Args>(aArgs)...));
    thread->AfterConstruction();
    return thread;
}

// An auto-reset, initially unsignalled event for a service object's thread. The
// events of this program are unnamed, so the object and name only document it.
std::unique_ptr<TEvent> CreateObjectEvent(const TObjectEx* aObject, const QString& aName);

// The monotonic millisecond tick count of the system.
uint32_t GetTickCount();

}  // namespace qm
