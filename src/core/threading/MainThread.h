#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace qm {

// The kernel's id of the calling thread, as ps, gdb and crash reports show it.
uint32_t GetCurrentThreadId();

// Records the calling thread as the main thread: the one that runs the user
// interface and the queue of synchronised calls. main() calls it once, before
// any worker starts.
void SetMainThread();
bool HasMainThread();
bool IsMainThread();
uint32_t MainThreadID();

// Runs aMethod on the main thread and returns when it has run there; whatever
// aMethod raises is raised again in the caller. On the main thread it runs at
// once. Off the main thread the call waits until the main thread serves the
// queue: CheckSynchronize, TThreadEx::WaitFor, or the event loop through the
// wake-up hook.
void RunOnMainThread(const std::function<void()>& aMethod);

// Runs the queued calls, oldest first, when called on the main thread (elsewhere
// it does nothing). With an empty queue it first waits up to aTimeout ms for a
// call. True when at least one call ran.
bool CheckSynchronize(uint32_t aTimeout = 0);

// Called on the queuing thread each time a call is queued, so that a main thread
// sitting in an event loop learns there is work. An empty hook removes it.
void SetWakeMainThread(std::function<void()> aHook);
// Makes every queued call post CheckSynchronize to the Qt event loop of the
// running application.
void ConnectSynchronizeToEventLoop();

// The main thread's doorbell: rung for every queued call and whenever a worker
// ends, so that a main thread waiting for either wakes at once.
void WakeMainThread();
// Blocks the main thread until the doorbell rings or aTimeout ms pass; True when
// it rang.
bool WaitForMainThreadWake(uint32_t aTimeout);

// Takes aMutex within aTimeoutMs, trying every millisecond; True when taken.
// For crash reports, which must not hang on a lock that a crashed thread holds
// (polling try_lock rather than a timed lock keeps ThreadSanitizer informed).
bool TryLockFor(std::recursive_mutex& aMutex, uint32_t aTimeoutMs);

}  // namespace qm
