#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rtl/Event.h"

using namespace qm;

namespace {

// Polls until aCondition holds; false after a generous bound, so a broken event
// fails the test instead of hanging it.
template <typename F>
bool Eventually(F&& aCondition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!aCondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(Event, ManualResetStaysSignalled) {
    TEvent event(true, false);
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
    EXPECT_EQ(event.WaitFor(5), wrTimeout);
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
    EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
    EXPECT_EQ(TEvent(true, true).WaitFor(0), wrSignaled);
}

TEST(Event, AutoResetIsTakenByOneWait) {
    TEvent event(false, true);
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
    event.SetEvent();
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), wrSignaled) << "a set without waiters is kept ...";
    EXPECT_EQ(event.WaitFor(0), wrTimeout) << "... but not counted";
    event.SetEvent();
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    TEvent event(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (event.WaitFor(INFINITE) == wrSignaled) ++released;
        });
    event.SetEvent();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    constexpr int kWaiters = 3;
    TEvent event(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            if (event.WaitFor(INFINITE) == wrSignaled) ++released;
        });
    for (int k = 1; k <= kWaiters; ++k) {
        event.SetEvent();
        ASSERT_TRUE(Eventually([&] { return released >= k; }));
        EXPECT_EQ(released, k);
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(event.WaitFor(0), wrTimeout) << "every set was consumed by its waiter";
}

TEST(Event, TimedWaitIsReleasedBySet) {
    TEvent event(false, false);
    TWaitResult result = wrError;
    std::thread waiter([&] { result = event.WaitFor(60000); });
    event.SetEvent();
    waiter.join();
    EXPECT_EQ(result, wrSignaled);
}
