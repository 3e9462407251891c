/*
 * Carries signals out of the handler's restricted context into Qt's event loop. The handler writes
 * the signal number to a socket pair, the notifier wakes on the other end, and Receive passes the
 * number to the callback, where ordinary code may run.
 */
#include "app/desktop/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace qm {

namespace {

// Each position matches the one in gPreviousActions, and both loops count to 3.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pair's write end belongs to the handler, the read end to the notifier.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPreviousActions[3];

// Async-signal-safe: one byte naming the signal, nothing else.
void SignalHandler(int aSignal) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const char byte = char(aSignal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int aSignal)> aOnSignal,
                                         QObject* aParent)
    : QObject(aParent), fOnSignal(std::move(aOnSignal)) {
    // Non-blocking ends keep the handler from waiting on a full buffer and let Receive's loop stop
    // at an empty one. On failure fNotifier stays null and no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
        return;
    fNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::Receive);
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &gPreviousActions[i]);
}

TTerminationSignals::~TTerminationSignals() {
    if (!fNotifier) return;
    // The old handlers return before the descriptors close, so ours no longer writes to a closed
    // one.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &gPreviousActions[i], nullptr);
    delete fNotifier;
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
}

void TTerminationSignals::Receive() {
    char byte;
    while (::read(gSignalPipe[0], &byte, 1) == 1)
        if (fOnSignal) fOnSignal(int(byte));
}

}  // namespace qm
