/*
 * Tests the garbage collector, which takes objects over and destroys them on a thread of its own.
 * Small probe types report their destruction: one logs its id and thread, one throws, one parks
 * the thread until told to go on. Most tests hand probes over, poll the log until the expected
 * count is reached, then compare order and threads. Logs and events are held by reference, so they
 * must outlive the objects that use them. The last two tests use the shared service instance, the
 * others a collector of their own.
 */
#include <QDir>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/GarbageCollector.h"
#include "core/PerformanceManager.h"
#include "core/crash/ExceptionHandler.h"
#include "core/threading/MainThread.h"
#include "rtl/Event.h"

namespace qm {
namespace {

// Records the order of destruction and the thread it happened on.
struct TFreedLog {
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<uint32_t> Threads;

    // Id and thread are stored under one lock, so the same index in both vectors belongs to the
    // same object.
    void Add(int aId) {
        std::lock_guard lock(Lock);
        Order.push_back(aId);
        Threads.push_back(GetCurrentThreadId());
    }
    // Takes the lock because the collector's thread may be adding. The tests read the vectors
    // directly only once no more additions are expected.
    size_t Count() {
        std::lock_guard lock(Lock);
        return Order.size();
    }
};

struct TTracked {
    TTracked(TFreedLog& aLog, int aId) : Log(aLog), Id(aId) {}
    ~TTracked() { Log.Add(Id); }
    TFreedLog& Log;
    int Id;
};

// Destructors are noexcept by default; without noexcept(false) the throw would end the process
// instead of reaching the collector.
struct TThrowingOnFree {
    ~TThrowingOnFree() noexcept(false) { throw Exception(QStringLiteral("destructor failed")); }
};

// Holds the collector's thread inside a destructor until released.
struct TBlocking {
    TBlocking(TEvent& aEntered, TEvent& aRelease) : Entered(aEntered), Release(aRelease) {}
    ~TBlocking() {
        // Signalled before the wait: the test releases the thread only after it has seen this
        // event, so the reverse order would block both sides.
        Entered.SetEvent();
        Release.WaitFor();
    }
    TEvent& Entered;
    TEvent& Release;
};

// Polls up to 10000 times with a 1 ms sleep, so at least ten seconds pass before it gives up. The
// condition is evaluated once more after the loop and must therefore stay true once it has been
// met.
bool WaitUntil(const std::function<bool()>& aCondition) {
    for (int i = 0; i < 10000 && !aCondition(); ++i)
        TThreadEx::Sleep(1);
    return aCondition();
}

TEST(GarbageCollector, FreesInQueueOrderOnItsOwnThread) {
    TFreedLog log;
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    for (int i = 0; i < 50; ++i)
        collector->Collect(MakeGarbageItem(new TTracked(log, i)));
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 50; }));
    EXPECT_FALSE(collector->IsBusy());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(log.Order[size_t(i)], i);
    for (uint32_t thread : log.Threads)
        EXPECT_EQ(thread, collector->ThreadId());
    EXPECT_EQ(collector->Total(), 50);
    EXPECT_GE(collector->Max(), 1);
}

TEST(GarbageCollector, NilIsCountedAndNothingElse) {
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    collector->Collect(TGarbageItem{});
    EXPECT_EQ(collector->Total(), 1);
    EXPECT_FALSE(collector->IsBusy());
}

TEST(GarbageCollector, ShutDownFreesEverythingQueued) {
    TFreedLog log;
    TEvent entered(true, false), release(true, false);
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    collector->Collect(MakeGarbageItem(new TBlocking(entered, release)));
    ASSERT_EQ(entered.WaitFor(60000), wrSignaled);
    // The thread is busy: these wait in the queue.
    for (int i = 0; i < 5; ++i)
        collector->Collect(MakeGarbageItem(new TTracked(log, i)));
    EXPECT_TRUE(collector->IsBusy());
    // Must come before the reset, or the collector would be destroyed while its thread is still
    // held inside a destructor. The count is then read without polling: all five have to be freed
    // by the time reset returns.
    release.SetEvent();
    collector.reset();
    EXPECT_EQ(log.Count(), 5u);
}

TEST(GarbageCollector, AfterItStoppedObjectsAreFreedAtOnce) {
    TFreedLog log;
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    collector->SetActive(false);
    collector->Collect(MakeGarbageItem(new TTracked(log, 1)));
    collector->CollectList(
        {MakeGarbageItem(new TTracked(log, 2)), MakeGarbageItem(new TTracked(log, 3))});
    EXPECT_EQ(log.Order, (std::vector<int>{1, 2, 3}));
    for (uint32_t thread : log.Threads)
        EXPECT_EQ(thread, GetCurrentThreadId());

    // Active again, so that the immediate freeing below comes from the ended thread and not from
    // the inactive state.
    collector->SetActive(true);
    collector->Terminate();
    ASSERT_TRUE(collector->WaitFor());
    // The thread has ended: nothing may stay in a queue nobody empties.
    collector->Collect(MakeGarbageItem(new TTracked(log, 4)));
    EXPECT_EQ(log.Count(), 4u);
    EXPECT_EQ(collector->Total(), 3);
}

// The batch operations run inside performance timers of their own names; the
// objects an inactive collector frees at once are freed inside its timer.
TEST(GarbageCollector, BatchOperationsAreTimed) {
    TFreedLog log;
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    QStringList seen;
    // Log counts taken at the start and at the pause of the instant timer. One object is already
    // gone at the start and three at the pause, so objects 2 and 3 were freed between the two.
    std::vector<size_t> freedAtInstant;
    {
        const TPerformanceTimerWatch watch([&](const QString& aTimer, bool aStarted) {
            seen << QStringLiteral("%1 %2").arg(aStarted ? "start" : "pause", aTimer);
            if (aTimer == u"TGarbageCollector.Collect-Instant")
                freedAtInstant.push_back(log.Count());
        });
        collector->CollectList({MakeGarbageItem(new TTracked(log, 1))});
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
        collector->SetActive(false);
        collector->CollectList(
            {MakeGarbageItem(new TTracked(log, 2)), MakeGarbageItem(new TTracked(log, 3))});
    }
    EXPECT_EQ(
        seen,
        (QStringList{"start TGarbageCollector.CollectList", "pause TGarbageCollector.CollectList",
                     "start TGarbageCollector.FreeAll", "pause TGarbageCollector.FreeAll",
                     "start TGarbageCollector.Collect-Instant",
                     "pause TGarbageCollector.Collect-Instant"}));
    EXPECT_EQ(freedAtInstant, (std::vector<size_t>{1, 3}));
}

TEST(GarbageCollector, ARaisingDestructorIsReportedAndTheBatchGoesOn) {
    TExceptionHandler::ResetReportCounter();
    // Earlier reports are removed, so the single .dat file counted at the end stems from this
    // test.
    QDir(TExceptionHandler::ReportFolder()).removeRecursively();
    TFreedLog log;
    TEvent entered(true, false), release(true, false);
    auto collector = std::make_unique<TGarbageCollectorInstance>();
    // Queue the three behind a blocker, so they are freed as one batch.
    collector->Collect(MakeGarbageItem(new TBlocking(entered, release)));
    ASSERT_EQ(entered.WaitFor(60000), wrSignaled);
    collector->CollectList({MakeGarbageItem(new TTracked(log, 1)),
                            MakeGarbageItem(new TThrowingOnFree),
                            MakeGarbageItem(new TTracked(log, 2))});
    release.SetEvent();
    // Two, not three: the throwing object logs nothing. The report is looked up without polling,
    // so it must be written before object 2 is freed.
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 2; }));
    EXPECT_EQ(log.Order, (std::vector<int>{1, 2}));
    EXPECT_EQ(QDir(TExceptionHandler::ReportFolder()).entryList({QStringLiteral("*.dat")}).size(),
              1);
}

TEST(GarbageCollector, TheFacadeCollectsThroughTheServiceInstance) {
    TFreedLog log;
    TGarbageCollector::Collect(new TTracked(log, 1));
    TGarbageCollector::Collect(std::make_unique<TTracked>(log, 2));
    std::vector<TTracked*> list{new TTracked(log, 3), nullptr, new TTracked(log, 4)};
    TGarbageCollector::CollectList(list);
    // The null entry leaves no trace in the log, and the vector keeps its three entries. Its
    // pointers dangle once the objects are freed.
    EXPECT_EQ(list.size(), 3u);
    // The service instance outlives this test, so the wait also keeps the log alive until the last
    // object has written to it.
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 4; }));
    EXPECT_EQ(log.Order, (std::vector<int>{1, 2, 3, 4}));
}

// While the collector runs, CollectOrFree hands the object to its thread as
// Collect does; once the collector is gone it frees the object at once and
// raises nothing, where Collect frees it and then raises. Freeing the service
// is for good, so the second half runs in a process of its own.
TEST(GarbageCollectorDeathTest, CollectOrFreeNeverRaises) {
    TFreedLog log;
    TGarbageCollector::CollectOrFree(std::make_unique<TTracked>(log, 1));
    TGarbageCollector::CollectOrFree(std::unique_ptr<TTracked>());
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
    EXPECT_NE(log.Threads[0], GetCurrentThreadId());

    // This style runs the test program afresh for the child instead of only forking, which would
    // not carry over the collector's running thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit code, so all checks are folded into it. Object 1 may be freed
    // on the collector's thread, so only the threads of objects 2 and 3 are compared.
    EXPECT_EXIT(
        {
            TFreedLog gone;
            TGarbageCollector::Collect(std::make_unique<TTracked>(gone, 1));
            TGarbageCollector::FreeInstance();
            TGarbageCollector::CollectOrFree(std::make_unique<TTracked>(gone, 2));
            bool raised = false;
            try {
                // Object 3 must appear in the log even though this call raises: ownership has
                // passed, and the object is freed before the exception arrives.
                TGarbageCollector::Collect(std::make_unique<TTracked>(gone, 3));
            } catch (const Exception&) {
                raised = true;
            }
            const bool here = gone.Count() == 3 && gone.Threads[1] == GetCurrentThreadId() &&
                              gone.Threads[2] == GetCurrentThreadId();
            std::exit(gone.Order == std::vector<int>{1, 2, 3} && here && raised ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm
