#include "core/threading/MainThread.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "rtl/Event.h"

namespace qm {

namespace {

struct TSyncCall {
    const std::function<void()>* Method = nullptr;
    std::exception_ptr Error;
    bool Done = false;
};

std::atomic<uint32_t> gMainThreadId{0};

struct TMainQueue {
    std::mutex Lock;
    std::deque<TSyncCall*> Calls;
    // The caller's record lives on its stack: it is marked done under Lock and
    // the caller waits on this shared condition, so nothing of the record is
    // touched once the caller may have returned.
    std::condition_variable CallDone;
    std::function<void()> WakeHook;
    // Auto reset: the main thread is its only waiter, and a ring that nobody
    // hears yet stays for the next wait.
    TEvent Doorbell{false, false};
};

TMainQueue& Queue() {
    // Never destroyed: workers may still ring the doorbell while the process ends.
    static TMainQueue* queue = new TMainQueue;
    return *queue;
}

}  // namespace

uint32_t GetCurrentThreadId() {
    thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
    return id;
}

void SetMainThread() {
    Queue();
    gMainThreadId = GetCurrentThreadId();
}

bool HasMainThread() {
    return gMainThreadId.load() != 0;
}

bool IsMainThread() {
    return gMainThreadId.load() == GetCurrentThreadId();
}

uint32_t MainThreadID() {
    return gMainThreadId.load();
}

void RunOnMainThread(const std::function<void()>& aMethod) {
    if (IsMainThread()) {
        aMethod();
        return;
    }
    TSyncCall call;
    call.Method = &aMethod;
    TMainQueue& queue = Queue();
    std::function<void()> hook;
    {
        std::lock_guard lock(queue.Lock);
        queue.Calls.push_back(&call);
        hook = queue.WakeHook;
    }
    queue.Doorbell.SetEvent();
    if (hook) hook();
    {
        std::unique_lock lock(queue.Lock);
        queue.CallDone.wait(lock, [&] { return call.Done; });
    }
    if (call.Error) std::rethrow_exception(call.Error);
}

bool CheckSynchronize(uint32_t aTimeout) {
    if (!IsMainThread()) return false;
    TMainQueue& queue = Queue();
    std::deque<TSyncCall*> calls;
    {
        std::lock_guard lock(queue.Lock);
        calls.swap(queue.Calls);
    }
    if (calls.empty() && aTimeout > 0) {
        queue.Doorbell.WaitFor(aTimeout);
        std::lock_guard lock(queue.Lock);
        calls.swap(queue.Calls);
    }
    // A call may itself serve the queue (a nested WaitFor); it then takes the
    // calls queued after this batch, so every call runs once and in order.
    for (TSyncCall* call : calls) {
        try {
            (*call->Method)();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard lock(queue.Lock);
            call->Done = true;
        }
        queue.CallDone.notify_all();
    }
    return !calls.empty();
}

void SetWakeMainThread(std::function<void()> aHook) {
    TMainQueue& queue = Queue();
    std::lock_guard lock(queue.Lock);
    queue.WakeHook = std::move(aHook);
}

void ConnectSynchronizeToEventLoop() {
    SetWakeMainThread([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

void WakeMainThread() {
    Queue().Doorbell.SetEvent();
}

bool WaitForMainThreadWake(uint32_t aTimeout) {
    return Queue().Doorbell.WaitFor(aTimeout) == wrSignaled;
}

bool TryLockFor(std::recursive_mutex& aMutex, uint32_t aTimeoutMs) {
    for (uint32_t waited = 0;; ++waited) {
        if (aMutex.try_lock()) return true;
        if (waited >= aTimeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qm
