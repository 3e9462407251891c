/*
 * Keeps an event's state in an eventfd counter, where non-zero means set, and builds the waits on
 * poll. SetEvent writes to the counter, ResetEvent and an auto-reset WaitFor read it back to zero,
 * and IsSet only looks. WaitFor goes through WaitForReadable to WaitForHandles, which deals with
 * interrupted polls.
 */
#include "platform/WaitableEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace qm {

TWaitableEvent::TWaitableEvent(bool aManualReset, bool aInitialState)
    : fHandle(eventfd(aInitialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)),
      fManualReset(aManualReset) {
    if (fHandle < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWaitableEvent::~TWaitableEvent() {
    close(fHandle);
}

void TWaitableEvent::SetEvent() {
    // The counter only tells set from unset: once it is non-zero, further sets
    // add nothing (and can never overflow it).
    if (IsSet()) return;
    const uint64_t one = 1;
    while (write(fHandle, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// One read takes the whole counter to zero. On an unset event the non-blocking read fails with
// EAGAIN, which ends the loop.
void TWaitableEvent::ResetEvent() {
    uint64_t value;
    while (read(fHandle, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool TWaitableEvent::IsSet() const {
    pollfd p{fHandle, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool TWaitableEvent::WaitFor(uint32_t aTimeout) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so losing the event to other waiters does not stretch the total wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeout);
    for (;;) {
        uint32_t left = aTimeout;
        if (aTimeout != 0xFFFFFFFFu) {
            // Rounded up, so 0.4 ms left waits 1 ms instead of timing out early with 0.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = rest.count() > 0 ? uint32_t(rest.count()) : 0;
        }
        // A failed wait (-2) reads as a time-out here.
        if (WaitForReadable({fHandle}, left) != 0) return false;
        if (fManualReset) return true;
        uint64_t value;
        if (read(fHandle, &value, sizeof value) == sizeof value) return true;
        // Another waiter took it between our poll and our read: wait for the rest.
    }
}

int WaitForReadable(const std::vector<int>& aHandles, uint32_t aTimeout) {
    std::vector<pollfd> fds;
    fds.reserve(aHandles.size());
    for (int handle : aHandles)
        fds.push_back(pollfd{handle, POLLIN, 0});
    return WaitForHandles(fds, aTimeout);
}

int WaitForHandles(std::vector<pollfd>& aFds, uint32_t aTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeout);
    for (;;) {
        int timeout = -1;
        if (aTimeout != 0xFFFFFFFFu) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = left.count() > 0 ? int(left.count()) : 0;
        }
        for (pollfd& p : aFds)
            p.revents = 0;
        const int n = poll(aFds.data(), aFds.size(), timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -2;
        }
        if (n == 0) return -1;
        // With several ready at once the lowest index wins, so the order of aFds is a priority.
        for (size_t i = 0; i < aFds.size(); ++i)
            if (aFds[i].revents != 0) return int(i);
    }
}

}  // namespace qm
