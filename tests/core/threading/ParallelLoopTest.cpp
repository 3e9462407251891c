#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/threading/ParallelLoop.h"

namespace qm {
namespace {

// Every iteration runs once, a group's iterations in order on one thread, and
// a cap of one thread keeps every group on the calling thread.
TEST(RunInGroups, RunsEachIterationOnceInItsGroupsOrder) {
    struct TCase {
        size_t Count, GroupSize;
        int Threads;
    };
    const TCase cases[] = {{0, 4, 0},    {1, 4, 0},  {1000, 7, 0}, {1000, 1, 0},
                           {1000, 7, 1}, {64, 8, 2}, {5, 100, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Count << " by " << c.GroupSize << ", threads " << c.Threads);
        std::vector<std::atomic<int>> runs(c.Count);
        std::vector<std::thread::id> threadOf(c.Count);
        std::vector<size_t> previous(c.Count, SIZE_MAX);
        // The iteration its thread ran last, per thread.
        std::mutex lock;
        std::vector<std::pair<std::thread::id, size_t>> last;
        RunInGroups(
            c.Count, c.GroupSize,
            [&](size_t i) {
                ++runs[i];
                threadOf[i] = std::this_thread::get_id();
                std::lock_guard<std::mutex> guard(lock);
                for (auto& [thread, iteration] : last)
                    if (thread == threadOf[i]) {
                        previous[i] = iteration;
                        iteration = i;
                        return;
                    }
                last.emplace_back(threadOf[i], i);
            },
            c.Threads);
        for (size_t i = 0; i < c.Count; ++i) {
            ASSERT_EQ(runs[i].load(), 1) << i;
            if (i % c.GroupSize != 0) {
                EXPECT_EQ(threadOf[i], threadOf[i - 1]) << i;
                EXPECT_EQ(previous[i], i - 1) << i;
            }
            if (c.Threads == 1) {
                EXPECT_EQ(threadOf[i], std::this_thread::get_id()) << i;
            }
        }
    }
}

TEST(RunInGroups, AnIterationsExceptionReachesTheCaller) {
    for (int threads : {0, 1, 3})
        EXPECT_THROW(RunInGroups(
                         100, 3,
                         [](size_t i) {
                             if (i == 50) throw std::runtime_error("fifty");
                         },
                         threads),
                     std::runtime_error)
            << threads;
}

// Loops that follow each other closely, some failing, on one loop object:
// nothing of a loop (its size, its failure) carries into the next, and a
// worker still leaving one loop takes no iteration of the next.
TEST(TParallelLoop, LoopsInQuickSuccessionKeepToTheirOwnIterations) {
    TParallelLoop loop(4);
    for (size_t round = 0; round < 300; ++round) {
        const size_t count = 1 + round % 17;
        const bool failing = round % 5 == 4;
        std::vector<std::atomic<int>> runs(count);
        const auto body = [&](size_t i) {
            ASSERT_LT(i, count);
            ++runs[i];
            if (failing && i == count / 2) throw std::runtime_error("half");
        };
        if (failing) {
            EXPECT_THROW(loop.Run(count, body), std::runtime_error) << round;
            for (size_t i = 0; i < count; ++i)
                EXPECT_LE(runs[i].load(), 1) << round << ' ' << i;
        } else {
            loop.Run(count, body);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << round << ' ' << i;
        }
    }
}

// Waits for aHolds; a loop that never gets there fails after a minute
// rather than hanging the test.
template <typename THolds>
bool Eventually(const THolds& aHolds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!aHolds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Warming wakes the sleeping workers, loops run as before while warm (also
// warmed twice over and from another thread), and once cool the workers
// sleep again.
TEST(TParallelLoop, WarmingWakesTheWorkersAndCoolingLetsThemSleep) {
    TParallelLoop loop(3);
    ASSERT_TRUE(Eventually([&] { return loop.SleepingWorkers() == 2; }));
    loop.Warm();
    std::thread([&] { loop.Warm(); }).join();
    ASSERT_TRUE(Eventually([&] { return loop.SleepingWorkers() == 0; }));
    for (size_t round = 0; round < 50; ++round) {
        const size_t count = 1 + round % 9;
        std::vector<std::atomic<int>> runs(count);
        loop.Run(count, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << round << ' ' << i;
    }
    loop.Cool();
    loop.Cool();
    EXPECT_TRUE(Eventually([&] { return loop.SleepingWorkers() == 2; }));
    std::atomic<int> runs{0};
    loop.Run(10, [&](size_t) { ++runs; });
    EXPECT_EQ(runs.load(), 10);
}

}  // namespace
}  // namespace qm
