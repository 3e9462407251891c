#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qm {

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A time-out that never ends (the largest Cardinal).
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// A signal threads wait for, in the two kinds Windows offers. A manual-reset event
// stays signalled until ResetEvent and releases every waiter, including those
// already waiting when it is set and reset again at once. An auto-reset event
// releases exactly one waiter per SetEvent while threads wait; set while nobody
// waits, it stays signalled for the next waiter, and setting it again before then
// changes nothing. No thread may still wait when it is destroyed.
class TEvent {
public:
    explicit TEvent(bool aManualReset = true, bool aInitialState = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;
    ~TEvent();

    void SetEvent();
    void ResetEvent();
    // aTimeout in milliseconds; INFINITE waits for good, 0 only tests.
    TWaitResult WaitFor(uint32_t aTimeout = INFINITE);

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    const bool fManualReset;
    bool fSignaled;
    // Counts SetEvent calls on a manual-reset event, so a waiter notices a set
    // even when a reset follows before it wakes.
    uint64_t fGeneration = 0;
    // Auto reset: threads inside WaitFor, and releases granted to them by
    // SetEvent that no waiter has taken yet (never more than the waiters).
    uint32_t fWaiters = 0;
    uint32_t fReleases = 0;
};

}  // namespace qm
