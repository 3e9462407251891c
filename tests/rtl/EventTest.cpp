#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Waiting threads that are joined however the test ends: an assertion that
// returns early still runs aRelease (which must wake every waiter still
// blocked) and joins, instead of leaving threads that outlive the event.
class TWaiters {
public:
    explicit TWaiters(std::function<void()> aRelease) : fRelease(std::move(aRelease)) {}
    TWaiters(const TWaiters&) = delete;
    TWaiters& operator=(const TWaiters&) = delete;
    ~TWaiters() { Join(); }

    template <typename F>
    void Start(F&& aWork) {
        fThreads.emplace_back(std::forward<F>(aWork));
    }

    void Join() {
        if (fThreads.empty()) return;
        fRelease();
        fThreads.clear();  // std::jthread joins as it goes
    }

private:
    std::function<void()> fRelease;
    std::vector<std::jthread> fThreads;
};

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
    TWaiters waiters([&] { event.SetEvent(); });
    for (int i = 0; i < 4; ++i)
        waiters.Start([&] {
            if (event.WaitFor(INFINITE) == wrSignaled) ++released;
        });
    event.SetEvent();
    waiters.Join();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    constexpr int kWaiters = 3;
    TEvent event(false, false);
    std::atomic<int> finished{0};
    std::atomic<int> released{0};
    // One set wakes one waiter; a set nobody takes yet is not counted, so set
    // again until every waiter is through.
    TWaiters waiters([&] {
        while (finished < kWaiters) {
            event.SetEvent();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < kWaiters; ++i)
        waiters.Start([&] {
            const TWaitResult result = event.WaitFor(INFINITE);
            // Counted first, so a waiter seen as released is also seen as finished.
            ++finished;
            if (result == wrSignaled) ++released;
        });
    for (int k = 1; k <= kWaiters; ++k) {
        event.SetEvent();
        ASSERT_TRUE(Eventually([&] { return released >= k; }));
        EXPECT_EQ(released, k);
    }
    waiters.Join();
    EXPECT_EQ(event.WaitFor(0), wrTimeout) << "every set was consumed by its waiter";
}

TEST(Event, TimedWaitIsReleasedBySet) {
    TEvent event(false, false);
    TWaitResult result = wrError;
    TWaiters waiter([&] { event.SetEvent(); });
    waiter.Start([&] { result = event.WaitFor(60000); });
    event.SetEvent();
    waiter.Join();
    EXPECT_EQ(result, wrSignaled);
}
