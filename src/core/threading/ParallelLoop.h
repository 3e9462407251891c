#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

// Runs the iterations of a loop whose iterations are independent on a fixed
// set of threads, the calling thread among them, and returns when all are
// done. The threads live as long as the object; between loops they wait a
// moment for the next one before they sleep, since waking a sleeping thread
// costs more than many short loops do.
class TParallelLoop {
public:
    // aThreads counts the calling thread; 0 takes one per processor.
    explicit TParallelLoop(int aThreads = 0);
    ~TParallelLoop();
    TParallelLoop(const TParallelLoop&) = delete;
    TParallelLoop& operator=(const TParallelLoop&) = delete;

    int Threads() const { return int(fWorkers.size()) + 1; }
    // Workers asleep now (they poll first, then sleep until the next loop).
    int SleepingWorkers();

    // While warm (Warm called more often than Cool), workers and the caller
    // wait for what comes next by polling instead of sleeping (after a while
    // with short naps between looks): a run of loops with serial work between
    // them pays no wake-ups, which in a virtual machine cost more than many of
    // the loops. Warm wakes sleeping workers at once, so they poll by the time
    // the first loop comes.
    void Warm();
    void Cool();

    // aBody(0) .. aBody(aCount - 1) in no particular order nor thread. The first
    // exception an iteration throws is thrown here once the loop has ended;
    // iterations not begun by then are skipped.
    void Run(size_t aCount, const std::function<void(size_t)>& aBody);

private:
    void Work();
    // Takes iterations of the current loop until none is left.
    void Drain();

    std::vector<std::thread> fWorkers;
    std::mutex fLock;
    std::condition_variable fWake, fDone;
    // Bumped for every loop, so that a worker joins each loop once; written
    // under fLock, read without it by workers waiting for the next loop.
    std::atomic<uint64_t> fRound{0};
    std::atomic<bool> fStopping{false};
    std::atomic<int> fWarm{0};
    // The current loop: set under fLock while no worker is inside Drain.
    const std::function<void(size_t)>* fBody = nullptr;
    size_t fCount = 0;
    // Iterations taken (may run past fCount) and iterations ended or skipped.
    std::atomic<size_t> fNext{0}, fFinished{0};
    // Set by the first failure: iterations taken after it are skipped.
    std::atomic<bool> fFailed{false};
    // Under fLock: workers inside Drain, workers asleep, the first failure.
    int fBusy = 0, fSleeping = 0;
    std::exception_ptr fFailure;
};

// aBody(0) .. aBody(aCount - 1), in groups of aGroupSize consecutive
// iterations that run side by side, one thread per processor at most (the
// calling thread alone for a single group), on a loop the process keeps for
// these calls or, while another call uses it, on a loop of its own. Each group
// runs its iterations in order; exceptions as TParallelLoop::Run. aThreads
// other than 0 caps the threads (the calling thread counted), so that 1 runs
// every group on the calling thread.
void RunInGroups(size_t aCount, size_t aGroupSize, const std::function<void(size_t)>& aBody,
                 int aThreads = 0);

// Keeps the loop RunInGroups shares warm (TParallelLoop::Warm) while it
// lives. For work that runs loop after loop, such as reading a font: the
// workers stay awake the whole time.
class TWarmLoops {
public:
    TWarmLoops();
    ~TWarmLoops();
    TWarmLoops(const TWarmLoops&) = delete;
    TWarmLoops& operator=(const TWarmLoops&) = delete;
};

}  // namespace qm
