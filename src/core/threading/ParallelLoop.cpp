#include "core/threading/ParallelLoop.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/crash/ExceptionHandler.h"

namespace qm {

namespace {

// Asking the system is a system call; the count does not change while we run.
size_t ProcessorCount() {
    static const size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a thread polls for what it waits for before it sleeps: loops of an
// import or a generation follow each other within this, and a sleeping thread
// costs a system call to wake (far more in a virtual machine).
constexpr std::chrono::microseconds kPollTime{200};
// While the loop is warm a thread never sleeps, but after kWarmSpinTime it
// naps kWarmNap between looks: a long serial step (or a slow sanitized build
// running many tests at once) then costs the processors little, and the next
// loop still needs no wake-up from the caller.
constexpr std::chrono::microseconds kWarmSpinTime{1000};
constexpr std::chrono::microseconds kWarmNap{50};

// Polls aReady until it holds, or until kPollTime has passed with aWarm at
// zero; true if it holds.
template <typename TReady>
bool PollFor(const TReady& aReady, const std::atomic<int>& aWarm) {
    if (aReady()) return true;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
        Pause();
        if (aReady()) return true;
        if (i % 64 != 0) continue;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited < kPollTime) continue;
        if (aWarm.load(std::memory_order_relaxed) == 0) return false;
        if (waited >= kWarmSpinTime)
            std::this_thread::sleep_for(kWarmNap);
        else if (i % 1024 == 0)
            std::this_thread::yield();
    }
}

}  // namespace

TParallelLoop::TParallelLoop(int aThreads) {
    if (aThreads <= 0) aThreads = int(ProcessorCount());
    for (int i = 1; i < aThreads; ++i)
        fWorkers.push_back(StartThreadWithSignalStack([this] { Work(); }));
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
    int sleeping = 0;
    {
        std::unique_lock<std::mutex> lock(fLock);
        // A worker still leaving the last loop may yet take an index: the
        // loop is set up only once none is inside Drain.
        fDone.wait(lock, [this] { return fBusy == 0; });
        fBody = &aBody;
        fCount = aCount;
        fFailed.store(false, std::memory_order_relaxed);
        fFinished.store(0, std::memory_order_relaxed);
        fNext.store(0, std::memory_order_relaxed);
        fRound.fetch_add(1, std::memory_order_release);
        sleeping = fSleeping;
    }
    // Workers still polling join by themselves; wake only as many sleepers as
    // there are iterations for.
    if (size_t(sleeping) >= aCount - 1)
        fWake.notify_all();
    else
        for (size_t i = 0; i + 1 < aCount && i < size_t(sleeping); ++i)
            fWake.notify_one();
    Drain();
    const auto allEnded = [this] { return fFinished.load(std::memory_order_acquire) == fCount; };
    std::exception_ptr failure;
    {
        // The last iterations may still run on workers; every iteration has
        // ended once the count of finished ones reaches the loop's size.
        const bool ended = PollFor(allEnded, fWarm);
        std::unique_lock<std::mutex> lock(fLock);
        if (!ended) fDone.wait(lock, allEnded);
        fBody = nullptr;
        failure = fFailure;
        fFailure = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

void TParallelLoop::Drain() {
    for (;;) {
        const size_t index = fNext.fetch_add(1, std::memory_order_acq_rel);
        if (index >= fCount) return;
        if (!fFailed.load(std::memory_order_acquire)) {
            try {
                (*fBody)(index);
            } catch (...) {
                std::lock_guard<std::mutex> lock(fLock);
                if (!fFailure) fFailure = std::current_exception();
                fFailed.store(true, std::memory_order_release);
            }
        }
        if (fFinished.fetch_add(1, std::memory_order_acq_rel) + 1 == fCount) {
            // The caller may be asleep waiting for this one.
            std::lock_guard<std::mutex> lock(fLock);
            fDone.notify_all();
        }
    }
}

int TParallelLoop::SleepingWorkers() {
    std::lock_guard<std::mutex> lock(fLock);
    return fSleeping;
}

void TParallelLoop::Warm() {
    if (fWarm.fetch_add(1) != 0) return;
    // Under the lock, so that a worker about to sleep sees the count or is
    // asleep when the notification comes.
    std::lock_guard<std::mutex> lock(fLock);
    fWake.notify_all();
}

void TParallelLoop::Cool() {
    fWarm.fetch_sub(1);
}

void TParallelLoop::Work() {
    uint64_t seen = 0;
    for (;;) {
        PollFor(
            [&] {
                return fRound.load(std::memory_order_acquire) != seen ||
                       fStopping.load(std::memory_order_relaxed);
            },
            fWarm);
        std::unique_lock<std::mutex> lock(fLock);
        ++fSleeping;
        fWake.wait(lock, [&] { return fStopping || fRound.load() != seen || fWarm.load() > 0; });
        --fSleeping;
        if (fStopping) return;
        // Woken to poll for the loops to come.
        if (fRound.load() == seen) continue;
        seen = fRound.load();
        ++fBusy;
        lock.unlock();
        Drain();
        lock.lock();
        if (--fBusy == 0) fDone.notify_all();
    }
}

namespace {

// The loop RunInGroups uses when no other call holds it: its threads start
// once per process and wait between loops, so a call pays neither their start
// nor their end, and their thread caches stay warm. It is never destroyed: its
// threads sleep through the process's exit.
TParallelLoop& SharedLoop() {
    static TParallelLoop* const loop = new TParallelLoop(0);
    return *loop;
}

std::atomic<bool> gSharedLoopBusy{false};

}  // namespace

TWarmLoops::TWarmLoops() {
    SharedLoop().Warm();
}

TWarmLoops::~TWarmLoops() {
    SharedLoop().Cool();
}

void RunInGroups(size_t aCount, size_t aGroupSize, const std::function<void(size_t)>& aBody,
                 int aThreads) {
    const size_t groups = aGroupSize == 0 ? 0 : (aCount + aGroupSize - 1) / aGroupSize;
    const size_t processors = ProcessorCount();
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
