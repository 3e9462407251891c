#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace qm {

// An event that poll() can wait for together with descriptors (pipes, sockets,
// process descriptors): the kernel's eventfd. A manual-reset event stays
// signalled until ResetEvent; an auto-reset event is consumed by the WaitFor
// that sees it. Waiters that poll Handle() themselves see a signalled event as
// readable and reset an auto-reset event with ResetEvent.
class TWaitableEvent {
public:
    explicit TWaitableEvent(bool aManualReset = true, bool aInitialState = false);
    TWaitableEvent(const TWaitableEvent&) = delete;
    TWaitableEvent& operator=(const TWaitableEvent&) = delete;
    ~TWaitableEvent();

    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // aTimeout in ms, 0xFFFFFFFF for no limit. True when signalled.
    bool WaitFor(uint32_t aTimeout);

    int Handle() const { return fHandle; }

private:
    int fHandle;
    bool fManualReset;
};

// Waits until one descriptor of aHandles is readable (or reports an error or a
// hang-up). aTimeout in ms, 0xFFFFFFFF for no limit. Returns the index of the
// first ready descriptor, -1 on time-out, -2 when the wait itself failed
// (errno tells why). Interrupted waits resume with the time that is left.
int WaitForReadable(const std::vector<int>& aHandles, uint32_t aTimeout);
// The same over descriptors with the events each waits for (POLLIN, POLLOUT);
// the revents of aFds tell what happened.
int WaitForHandles(std::vector<pollfd>& aFds, uint32_t aTimeout);

}  // namespace qm
