/*
 * Checks timers that fire on the thread of a shared TTimerManager, and the locked generic list.
 * Enabling a timer puts it into the manager's list; disabling or destroying it takes it out.
 * Handlers run on the manager's thread, so the tests count in atomics and wait for events that the
 * handlers set. The manager serves all these tests, which is why they leave no timer behind and
 * why the one that stops the service starts it again. The list tests work on lists of their own
 * and need no timer.
 */
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/crash/ExceptionHandler.h"
#include "core/threading/MainThread.h"
#include "core/threading/TimerManager.h"

namespace qm {
namespace {

// Upper limit in milliseconds for waits that should end much sooner; only a failing test uses it
// up.
constexpr uint32_t kGenerous = 60000;
// One hour in milliseconds, so a timer enabled with it does not come due during a test.
constexpr uint32_t kNever = 3600000;

// The lock is held during the search because the timer thread uses the same list. The answer
// describes that moment only.
bool Registered(TThreadedTimer* aTimer) {
    TTimerList& timers = TTimerManager::Instance()->Timers();
    const auto lock = timers.LockList();
    return timers.IndexOf(aTimer) >= 0;
}

TEST(ThreadedTimer, FiresOnTheTimerThreadAfterItsInterval) {
    ASSERT_NE(TTimerManager::Instance(), nullptr);
    TThreadedTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);

    std::atomic<int> count{0};
    std::atomic<uint32_t> thread{0};
    std::atomic<qint64> firstAfter{-1};
    TEvent fired{true, false};
    QElapsedTimer clock;
    timer.SetInterval(20);
    timer.SetOnTimer([&](TObjectEx* aSender) {
        EXPECT_EQ(aSender, &timer);
        thread = GetCurrentThreadId();
        // Only the first call stores its time; the third one releases the test.
        if (count++ == 0) firstAfter = clock.elapsed();
        if (count == 3) fired.SetEvent();
    });
    // Started before the timer is enabled, so the measured time cannot come out shorter than the
    // timer's own.
    clock.start();
    timer.SetEnabled(true);
    ASSERT_EQ(fired.WaitFor(kGenerous), wrSignaled);
    timer.SetEnabled(false);
    EXPECT_FALSE(Registered(&timer));
    EXPECT_EQ(thread.load(), TTimerManager::Instance()->ThreadId());
    EXPECT_NE(thread.load(), MainThreadID());
    // Strictly greater: in whole milliseconds a first call at 20 would fail, and one at 21 passes.
    EXPECT_GT(firstAfter.load(), 20);
}

TEST(ThreadedTimer, RegisteredExactlyWhileEnabled) {
    TThreadedTimer timer;
    timer.SetInterval(kNever);
    timer.SetOnTimer([](TObjectEx*) {});
    EXPECT_FALSE(Registered(&timer));
    timer.SetEnabled(true);
    EXPECT_TRUE(Registered(&timer));
    // Setting the interval or the handler of an enabled timer, even to no handler at all, must
    // leave it in the list.
    timer.SetInterval(kNever);
    timer.SetOnTimer(nullptr);
    EXPECT_TRUE(Registered(&timer));
    timer.SetEnabled(false);
    EXPECT_FALSE(Registered(&timer));
    {
        // Goes out of scope while still enabled, so its destructor has to take it out of the list;
        // a pointer to a dead timer would stay there otherwise.
        TThreadedTimer freed;
        freed.SetInterval(kNever);
        freed.SetEnabled(true);
        EXPECT_TRUE(Registered(&freed));
    }
    EXPECT_EQ(TTimerManager::Instance()->Timers().Count(), 0);
}

// Stops the timer service for one test and starts it again afterwards.
class TTimerServiceStopped {
public:
    // Tied to a scope so that the service comes back even when a failed assertion or an exception
    // leaves the test early.
    TTimerServiceStopped() { TimerManagerInitializerProc(ieFinalize); }
    ~TTimerServiceStopped() { TimerManagerInitializerProc(ieInitialize); }
    // A copy would start the service a second time when it is destroyed.
    TTimerServiceStopped(const TTimerServiceStopped&) = delete;
    TTimerServiceStopped& operator=(const TTimerServiceStopped&) = delete;
};

TEST(ThreadedTimer, EnablingWithoutTheServiceChangesNothing) {
    TThreadedTimer timer;
    timer.SetInterval(kNever);
    {
        const TTimerServiceStopped stopped;
        EXPECT_THROW(timer.SetEnabled(true), EInvalidOperation);
        // The failed call must not leave the timer marked as enabled, since it is in no list.
        EXPECT_FALSE(timer.Enabled());
    }
    // Once the service runs, the same call registers the timer.
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(Registered(&timer));
    timer.SetEnabled(false);
    EXPECT_FALSE(Registered(&timer));
}

TEST(ThreadedTimer, DisablingItselfInItsHandlerStopsIt) {
    TThreadedTimer timer;
    std::atomic<int> count{0};
    TEvent fired{true, false};
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObjectEx*) {
        ++count;
        // Runs on the timer thread, in the middle of the timer's own call, so disabling must not
        // wait for that call to end. It comes before SetEvent so that the test finds the timer
        // already gone from the list.
        timer.SetEnabled(false);
        fired.SetEvent();
    });
    timer.SetEnabled(true);
    ASSERT_EQ(fired.WaitFor(kGenerous), wrSignaled);
    EXPECT_FALSE(Registered(&timer));
    // A few more cycles change nothing.
    TThreadEx::Sleep(200);
    // With an interval of 1 ms, the 200 ms above leave room for many more calls if the timer were
    // still active.
    EXPECT_EQ(count.load(), 1);
}

TEST(ThreadedTimer, HandlersMayFreeTimersBelowTheirOwnAndThemselves) {
    // Enabled first, so they sit below the killer in the list.
    std::vector<std::unique_ptr<TThreadedTimer>> victims;
    for (int i = 0; i < 3; ++i) {
        victims.push_back(std::make_unique<TThreadedTimer>());
        victims.back()->SetInterval(kNever);
        victims.back()->SetEnabled(true);
    }
    auto killer = std::make_unique<TThreadedTimer>();
    TEvent killed{true, false};
    killer->SetInterval(1);
    killer->SetOnTimer([&](TObjectEx*) {
        // Takes entries out of the list while the timer thread is working through it. With the
        // victims at 0 to 2 and the killer at 3, position 3 no longer exists afterwards, so the
        // manager cannot rely on a position it held before the call.
        victims.clear();
        killer.reset();
        killed.SetEvent();
    });
    killer->SetEnabled(true);
    ASSERT_EQ(killed.WaitFor(kGenerous), wrSignaled);

    // The timer thread carries on.
    TThreadedTimer survivor;
    TEvent fired{true, false};
    survivor.SetInterval(1);
    survivor.SetOnTimer([&](TObjectEx*) { fired.SetEvent(); });
    survivor.SetEnabled(true);
    EXPECT_EQ(fired.WaitFor(kGenerous), wrSignaled);
    survivor.SetEnabled(false);
    EXPECT_EQ(TTimerManager::Instance()->Timers().Count(), 0);
}

TEST(ThreadedTimer, AHandlerThatRaisesKeepsItsTimer) {
    TThreadedTimer timer;
    std::atomic<int> count{0};
    TEvent twice{true, false};
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObjectEx*) {
        // The first call makes count 1 and throws; the second makes it 2 and sets the event. That
        // event can only come if the timer was kept after the exception.
        if (++count == 2) twice.SetEvent();
        if (count == 1) throw EConvertError(QStringLiteral("timer failure"));
    });
    timer.SetEnabled(true);
    ASSERT_EQ(twice.WaitFor(kGenerous), wrSignaled);
    timer.SetEnabled(false);
    bool recorded = false;
    for (const TInfoObject& info : TExceptionHandler::Infos())
        if (info.fName.startsWith(QStringLiteral("TSubThread.Execute Exception ")) &&
            info.fValue == QStringLiteral("EConvertError: timer failure"))
            recorded = true;
    EXPECT_TRUE(recorded);
}

// A timer whose check itself fails.
class BrokenTimer : public TThreadedTimer {
public:
    TEvent Failed{true, false};

protected:
    // Replaces the whole check and not just the handler, so the exception does not come from
    // OnTimer. Here the timer is expected to be dropped, while a raising handler keeps its timer.
    void DoTimer() override {
        Failed.SetEvent();
        throw Exception(QStringLiteral("broken"));
    }
};

TEST(ThreadedTimer, ATimerWhoseCheckFailsLeavesTheManager) {
    BrokenTimer broken;
    broken.SetInterval(1);
    TThreadedTimer healthy;
    std::atomic<int> count{0};
    TEvent fired{true, false};
    healthy.SetInterval(1);
    healthy.SetOnTimer([&](TObjectEx*) {
        // Three calls show that the timer thread goes on serving others after the broken timer has
        // thrown.
        if (++count == 3) fired.SetEvent();
    });
    broken.SetEnabled(true);
    healthy.SetEnabled(true);
    ASSERT_EQ(broken.Failed.WaitFor(kGenerous), wrSignaled);
    ASSERT_EQ(fired.WaitFor(kGenerous), wrSignaled);
    EXPECT_FALSE(Registered(&broken));
    healthy.SetEnabled(false);
}

// A list whose additions fail, as they would when memory runs out.
class TRefusingList : public lists::TThreadList<int> {
protected:
    // Raises from the notification of an addition, which makes AddUnique fail partway.
    void Notify(const int& /*aItem*/, TCollectionNotification aAction) override {
        if (aAction == cnAdded) throw EListError(QStringLiteral("refused"));
    }
};

TEST(GenericThreadList, TheGuardReleasesTheLockWhenAddUniqueRaises) {
    TRefusingList list;
    {
        const auto lock = list.LockList();
        // Runs with the lock already held by the guard. A level taken by AddUnique itself and not
        // given back on the exception would keep the list locked after the guard is gone.
        EXPECT_THROW(list.AddUnique(1), EListError);
    }
    // The lock is re-entrant: only another thread can tell that it is free.
    bool free = false;
    std::thread other([&] {
        free = list.TryAcquire();
        // Released by the thread that acquired it, and only if it did.
        if (free) list.Release();
    });
    other.join();
    EXPECT_TRUE(free);
}

TEST(GenericThreadList, ListOperations) {
    lists::TThreadList<int> list;
    EXPECT_THROW(list.First(), EListError);
    list.Add(5);
    list.Add(7);
    // A value already present gives its existing position, 0; a new one is appended and gives its
    // own, 2.
    EXPECT_EQ(list.AddUnique(5), 0);
    EXPECT_EQ(list.AddUnique(9), 2);
    // The list is now 7, 5, 7, 9. Remove(7) takes the one at the front and leaves 5, 7, 9.
    list.Insert(0, 7);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Remove(7), 0);  // the first occurrence
    EXPECT_EQ(list.Remove(42), -1);
    // Returns the item itself, not its position as Remove does.
    EXPECT_EQ(list.Extract(9), 9);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), 5);
    EXPECT_EQ(list.Items(1), 7);
    EXPECT_THROW(list.Items(2), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    // The comparison puts larger values first, so 5, 7 becomes 7, 5.
    list.Sort([](const int& a, const int& b) { return a > b; });
    EXPECT_EQ(list.First(), 7);
    EXPECT_TRUE(list.TryAcquire());
    list.Release();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace qm
