#include "rtl/Event.h"

#include <chrono>

namespace qm {

TEvent::TEvent(bool aManualReset, bool aInitialState)
    : fManualReset(aManualReset), fSignaled(aInitialState) {}

TEvent::~TEvent() = default;

void TEvent::SetEvent() {
    // Notify while holding the lock: a waiter that wakes may destroy the event at
    // once, and a notify after unlocking would then touch freed memory.
    std::lock_guard lock(fMutex);
    if (fManualReset) {
        fSignaled = true;
        ++fGeneration;
        fCondition.notify_all();
        return;
    }
    if (fWaiters > fReleases) {
        // Hand the signal to a waiter directly, as Windows does, so that two
        // quick SetEvent calls release two waiters.
        ++fReleases;
    } else {
        fSignaled = true;
    }
    fCondition.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard lock(fMutex);
    fSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t aTimeout) {
    std::unique_lock lock(fMutex);
    if (fManualReset) {
        const uint64_t generation = fGeneration;
        const auto released = [&] { return fSignaled || fGeneration != generation; };
        if (aTimeout == INFINITE)
            fCondition.wait(lock, released);
        else if (!fCondition.wait_for(lock, std::chrono::milliseconds(aTimeout), released))
            return wrTimeout;
        return wrSignaled;
    }
    const auto released = [&] { return fReleases > 0 || fSignaled; };
    ++fWaiters;
    bool ok = true;
    if (aTimeout == INFINITE)
        fCondition.wait(lock, released);
    else
        ok = fCondition.wait_for(lock, std::chrono::milliseconds(aTimeout), released);
    --fWaiters;
    if (!ok) return wrTimeout;
    if (fReleases > 0)
        --fReleases;
    else
        fSignaled = false;
    return wrSignaled;
}

}  // namespace qm
