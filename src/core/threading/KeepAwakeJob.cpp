#include "core/threading/KeepAwakeJob.h"

#include <atomic>
#include <mutex>

namespace qm {

namespace {

// Held while the count changes and the handler hears of it, so that the
// handler's calls arrive in the order of the changes: a job that ends while
// another begins never leaves the desktop thinking that nothing runs.
std::mutex gKeepAwakeLock;
std::atomic<int32_t> gKeptAwakeJobs{0};

TKeepAwakeProc& KeepAwakeHandler() {
    static TKeepAwakeProc handler;
    return handler;
}

void Tell(bool aAwake) {
    if (KeepAwakeHandler()) KeepAwakeHandler()(aAwake);
}

}  // namespace

int32_t KeptAwakeJobs() {
    return gKeptAwakeJobs.load();
}

void SetKeepAwakeHandler(TKeepAwakeProc aHandler) {
    std::lock_guard lock(gKeepAwakeLock);
    KeepAwakeHandler() = std::move(aHandler);
}

TKeepAwakeJob::TKeepAwakeJob() {
    std::lock_guard lock(gKeepAwakeLock);
    ++gKeptAwakeJobs;
    try {
        Tell(true);
    } catch (...) {
        // Not begun: the claim never counted.
        --gKeptAwakeJobs;
        throw;
    }
}

TKeepAwakeJob::~TKeepAwakeJob() {
    std::lock_guard lock(gKeepAwakeLock);
    --gKeptAwakeJobs;
    Tell(false);
}

void TKeepAwakeJob::Renew() const {
    std::lock_guard lock(gKeepAwakeLock);
    Tell(true);
}

}  // namespace qm
