#include "core/threading/ParallelLoop.h"

#include <algorithm>
#include <atomic>

namespace qm {

TParallelLoop::TParallelLoop(int aThreads) {
    if (aThreads <= 0) aThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < aThreads; ++i)
        fWorkers.emplace_back([this] { Work(); });
}

TParallelLoop::~TParallelLoop() {
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopping = true;
    }
    fWake.notify_all();
    for (std::thread& worker : fWorkers)
        worker.join();
}

void TParallelLoop::Run(size_t aCount, const std::function<void(size_t)>& aBody) {
    if (aCount == 0) return;
    if (fWorkers.empty() || aCount == 1) {
        for (size_t i = 0; i < aCount; ++i)
            aBody(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(fLock);
        fBody = &aBody;
        fCount = aCount;
        fNext = fFinished = 0;
        fFailure = nullptr;
        ++fRound;
    }
    fWake.notify_all();
    Drain();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(fLock);
        // Every iteration taken has ended and no worker still holds the body.
        fDone.wait(lock, [this] { return fFinished == fNext && fBusy == 0; });
        fBody = nullptr;
        failure = fFailure;
        fFailure = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

void TParallelLoop::Drain() {
    std::unique_lock<std::mutex> lock(fLock);
    while (fNext < fCount) {
        const size_t index = fNext++;
        const std::function<void(size_t)>& body = *fBody;
        lock.unlock();
        std::exception_ptr failure;
        try {
            body(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        ++fFinished;
        if (failure && !fFailure) {
            fFailure = failure;
            fCount = fNext;  // nothing further is begun
        }
    }
}

void TParallelLoop::Work() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fWake.wait(lock, [&] { return fStopping || fRound != seen; });
        if (fStopping) return;
        seen = fRound;
        ++fBusy;
        lock.unlock();
        Drain();
        lock.lock();
        --fBusy;
        fDone.notify_all();
    }
}

namespace {

// The loop RunInGroups uses when no other call holds it: its threads start
// once per process and sleep between loops, so a call pays neither their start
// nor their end, and their thread caches stay warm. It is never destroyed: its
// threads sleep through the process's exit.
TParallelLoop& SharedLoop() {
    static TParallelLoop* const loop = new TParallelLoop(0);
    return *loop;
}

std::atomic<bool> gSharedLoopBusy{false};

}  // namespace

void RunInGroups(size_t aCount, size_t aGroupSize, const std::function<void(size_t)>& aBody,
                 int aThreads) {
    const size_t groups = aGroupSize == 0 ? 0 : (aCount + aGroupSize - 1) / aGroupSize;
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t cap = aThreads > 0 ? std::min<size_t>(size_t(aThreads), processors) : processors;
    const size_t threads = std::min<size_t>(groups, cap);
    if (threads <= 1) {
        for (size_t i = 0; i < aCount; ++i)
            aBody(i);
        return;
    }
    const auto group = [&](size_t aGroup) {
        const size_t end = std::min(aCount, (aGroup + 1) * aGroupSize);
        for (size_t i = aGroup * aGroupSize; i < end; ++i)
            aBody(i);
    };
    // A call from another thread, or from inside a group, while the shared
    // loop runs gets a loop of its own, as every call did before; so does a
    // call capped below the shared loop's size.
    if (cap == processors && !gSharedLoopBusy.exchange(true, std::memory_order_acquire)) {
        struct TRelease {
            ~TRelease() { gSharedLoopBusy.store(false, std::memory_order_release); }
        } release;
        SharedLoop().Run(groups, group);
        return;
    }
    TParallelLoop loop{int(threads)};
    loop.Run(groups, group);
}

}  // namespace qm
