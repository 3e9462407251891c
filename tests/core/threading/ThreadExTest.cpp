/*
 * Puts TThreadEx workers through creation, start, pause, termination and destruction, and checks
 * the calls they hand to the main thread and the entries they leave in the TThreadList registry.
 * Tests pass a lambda to TLambdaThread as the worker's body, steer it with events and atomics, and
 * look at the outcome once WaitFor has returned. A worker inside Synchronize goes on only after
 * the main thread has served its call, which happens here in WaitFor, in CheckSynchronize, in the
 * worker's destruction or in the Qt event loop. The registry is shared by the tests and keeps an
 * entry after its worker is gone, so they look entries up by thread id or compare counts with a
 * starting value.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/crash/ExceptionHandler.h"
#include "core/threading/MainThread.h"
#include "core/threading/ThreadEx.h"
#include "core/threading/ThreadList.h"
#include "rtl/Event.h"

namespace qm {
namespace {

// A worker whose body is given by the test.
class TLambdaThread : public TThreadEx {
public:
    // Suspended by default, so a test can look at the worker before its body runs; tests that want
    // it running at once pass false.
    explicit TLambdaThread(std::function<void(TLambdaThread&)> aBody, bool aSuspended = true,
                           TCarrierStart aCarrier = TCarrierStart::WithWorker)
        : TThreadEx(QStringLiteral("TLambdaThread"), aSuspended, false, aCarrier),
          fBody(std::move(aBody)) {}
    // Called in this destructor because fBody and this class's Execute still exist here. Once the
    // destructor has ended, fBody is destroyed, and a body still running would use a dead
    // function.
    ~TLambdaThread() override { BeforeDestruction(); }

    // Atomic because the worker raises it while the test's thread reads it. It is raised before
    // the body is called, so a body that throws counts as a run too.
    std::atomic<int> Runs{0};

protected:
    void Execute() override {
        ++Runs;
        fBody(*this);
    }

private:
    std::function<void(TLambdaThread&)> fBody;
};

// Polls for up to 10000 sleeps of 1 ms, so about ten seconds or more before it gives up. The
// condition is asked once more after the loop, also when it has just held, so it must stay true
// once reached and have no side effects.
bool WaitUntil(const std::function<bool()>& aCondition) {
    for (int i = 0; i < 10000 && !aCondition(); ++i)
        TThreadEx::Sleep(1);
    return aCondition();
}

// Empty for an id without an entry, so callers that dereference the result directly rely on the
// worker having been registered. An entry can still be found after its worker was destroyed.
std::optional<TThreadObject> RegistryEntry(uint32_t aThreadId) {
    return TThreadList::FindThread(aThreadId);
}

TEST(ThreadEx, SuspendedWorkerRunsOnlyAfterStart) {
    auto thread = MakeThread<TLambdaThread>([](TLambdaThread&) {});
    EXPECT_TRUE(thread->Suspended());
    // The carrier already exists and has not ended, so the wait fails although no body is running.
    // A worker whose carrier is made on start gives the opposite answer before Start.
    EXPECT_FALSE(thread->WaitFor(0));
    EXPECT_EQ(thread->Runs.load(), 0);
    ASSERT_TRUE(RegistryEntry(thread->ThreadId()).has_value());
    EXPECT_EQ(RegistryEntry(thread->ThreadId())->ThreadState, wsInitializing);

    thread->Start();
    EXPECT_TRUE(thread->Running());
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(thread->Runs.load(), 1);
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(RegistryEntry(thread->ThreadId())->ThreadState, wsFinished);
    EXPECT_EQ(RegistryEntry(thread->ThreadId())->ThreadStateInfo, QStringLiteral("Finished"));
}

TEST(ThreadEx, WorkerCreatedRunningStartsByItself) {
    std::atomic<bool> ran{false};
    auto thread = MakeThread<TLambdaThread>([&](TLambdaThread&) { ran = true; }, false);
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_TRUE(ran.load());
}

// Terminate alone has to bring a suspended worker to its end: Start is never called, yet WaitFor
// must succeed with the body not run.
TEST(ThreadEx, TerminateBeforeStartEndsWithoutRunningTheBody) {
    auto thread = MakeThread<TLambdaThread>([](TLambdaThread&) {});
    // Kept in a local because the registry is asked again after the object has been destroyed.
    const uint32_t id = thread->ThreadId();
    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(thread->Runs.load(), 0);
    EXPECT_TRUE(thread->Finished());
    // No "Finished" record for a terminated worker.
    EXPECT_NE(RegistryEntry(id)->ThreadState, wsFinished);

    // A second Terminate changes nothing.
    const TDateTime before = RegistryEntry(id)->LastStateChange;
    thread->Terminate();
    EXPECT_EQ(RegistryEntry(id)->LastStateChange, before);
    thread.reset();
    // The entry outlives the worker; destruction changes its text and does not remove it.
    EXPECT_EQ(RegistryEntry(id)->ThreadStateInfo, QStringLiteral("Destroyed"));
}

TEST(ThreadEx, ACarrierMadeOnStartExistsOnlyOnceStarted) {
    std::atomic<uint32_t> ranOn{0};
    auto thread = MakeThread<TLambdaThread>([&](TLambdaThread&) { ranOn = GetCurrentThreadId(); },
                                            true, TCarrierStart::OnStart);
    EXPECT_EQ(thread->VCLThread(), nullptr);
    EXPECT_EQ(thread->ThreadId(), 0u);
    // No carrier, no body that could be running.
    EXPECT_TRUE(thread->WaitFor(0));
    // Asked from the test's thread on a worker that was created suspended. It has to return at
    // once here, whereas the same call inside a paused body holds the body until Resume or
    // Terminate.
    EXPECT_FALSE(thread->CheckTerminated());

    thread->Start();
    ASSERT_NE(thread->VCLThread(), nullptr);
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(thread->Runs.load(), 1);
    EXPECT_TRUE(thread->Finished());
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
    // The id was 0 before Start; it now has to be that of the thread the body really ran on.
    EXPECT_EQ(ranOn.load(), thread->ThreadId());
    EXPECT_EQ(RegistryEntry(thread->ThreadId())->ThreadState, wsFinished);

    // Never started: destroyed at once, with nothing to wait for.
    auto idle = MakeThread<TLambdaThread>([](TLambdaThread&) {}, true, TCarrierStart::OnStart);
    // Start was never called, so there is no thread that could end; a destructor waiting for one
    // would hang here.
    idle.reset();

    // Created running, it gets its carrier at once and runs.
    auto running = MakeThread<TLambdaThread>([](TLambdaThread&) {}, false, TCarrierStart::OnStart);
    EXPECT_NE(running->VCLThread(), nullptr);
    EXPECT_TRUE(running->WaitFor());
    EXPECT_EQ(running->Runs.load(), 1);
}

TEST(ThreadEx, PauseTakesEffectAtCheckTerminated) {
    // The body stops between its passes until the test lets it go on, so that
    // the pause comes while the body is outside CheckTerminated.
    TEvent arrived(false, false), go(false, false);
    std::atomic<int> begun{0}, returned{0};
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread& self) {
            // Each pass needs one signal of go, and each completed check gives one signal of
            // arrived. In the first pass begun and returned both become 1. After Pause and go,
            // begun becomes 2 while returned stays 1; Resume lets the check return, and returned
            // becomes 2. The third check finds the worker terminated and leaves the loop.
            for (;;) {
                ++begun;
                if (self.CheckTerminated()) break;
                ++returned;
                arrived.SetEvent();
                go.WaitFor(INFINITE);
            }
        },
        false);
    // Once arrived is signaled the body is past its first check and can only wait for go, so the
    // Pause below cannot fall into a running check.
    ASSERT_EQ(arrived.WaitFor(60000), wrSignaled);
    ASSERT_EQ(returned.load(), 1);

    thread->Pause();
    EXPECT_TRUE(thread->Suspended());
    go.SetEvent();
    // The next call has begun; it cannot return while the worker is paused.
    ASSERT_TRUE(WaitUntil([&] { return begun.load() == 2; }));
    EXPECT_EQ(returned.load(), 1);

    thread->Resume();
    ASSERT_EQ(arrived.WaitFor(60000), wrSignaled);
    EXPECT_EQ(returned.load(), 2);
    // A paused worker still ends when terminated.
    thread->Pause();
    // The body still stands at go, so its next check meets a worker that is both paused and
    // terminated. Terminate has to win, or the body would stay in CheckTerminated and the last
    // WaitFor would not return.
    thread->Terminate();
    go.SetEvent();
    EXPECT_TRUE(thread->WaitFor());
}

TEST(ThreadEx, WaitForTimesOutWhileTheBodyRuns) {
    // Declared before the worker and therefore destroyed after it: the body holds a reference to
    // the event. The other tests here declare what their bodies capture in the same order.
    TEvent release(true, false);
    auto thread = MakeThread<TLambdaThread>([&](TLambdaThread&) { release.WaitFor(); }, false);
    // On the main thread even a zero time-out waits one slice, and then fails.
    EXPECT_FALSE(thread->WaitFor(0));
    EXPECT_FALSE(thread->WaitFor(150));
    release.SetEvent();
    EXPECT_TRUE(thread->WaitFor(60000));
}

TEST(ThreadEx, WaitForOffTheMainThreadIsOneWait) {
    TEvent release(true, false);
    auto worker = MakeThread<TLambdaThread>([&](TLambdaThread&) { release.WaitFor(); }, false);
    // -1 means that the wait never returned, 0 that it timed out and 1 that it saw the worker end.
    // The expected pair is 0 for the 10 ms wait, when release is not yet set, and 1 for the
    // endless one after it.
    std::atomic<int> timedOut{-1}, ended{-1};
    std::thread other([&] {
        timedOut = worker->WaitFor(10) ? 1 : 0;
        release.SetEvent();
        ended = worker->WaitFor(INFINITE) ? 1 : 0;
    });
    // The main thread sits in join and serves no calls meanwhile, so the waits of the other thread
    // must manage without its help.
    other.join();
    EXPECT_EQ(timedOut.load(), 0);
    EXPECT_EQ(ended.load(), 1);
}

// A worker that waited for its own end would block forever, so even with INFINITE the call has to
// return false at once and let the body finish.
TEST(ThreadEx, WaitForOnTheWorkersOwnThreadFails) {
    std::atomic<int> result{-1};
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread& self) { result = self.WaitFor(INFINITE) ? 1 : 0; }, false);
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(result.load(), 0);
}

TEST(ThreadEx, SynchronizeRunsOnTheMainThreadWhileItWaits) {
    const uint32_t mainId = GetCurrentThreadId();
    // Needs no lock: the main thread does the adding, inside WaitFor, and it reads the list only
    // after WaitFor has returned.
    std::vector<uint32_t> ranOn;
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread&) {
            for (int i = 0; i < 3; ++i)
                TThreadEx::Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); },
                                       QStringLiteral("Record"));
        },
        false);
    EXPECT_TRUE(thread->WaitFor());
    ASSERT_EQ(ranOn.size(), 3u);
    for (uint32_t id : ranOn)
        EXPECT_EQ(id, mainId);
    // The registry shows the wait for the main thread as finished.
    const auto entry = RegistryEntry(thread->ThreadId());
    EXPECT_FALSE(entry->ThreadBlocked);
    EXPECT_EQ(entry->ThreadBlockedInfo, QStringLiteral("Synchronized"));
}

TEST(ThreadEx, DestroyingAWorkerInSynchronizeServesItsCall) {
    std::atomic<bool> synchronizing{false}, called{false};
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread&) {
            synchronizing = true;
            TThreadEx::Synchronize([&] { called = true; });
        },
        false);
    // The flag is raised just before Synchronize, so the call may be queued already or may still
    // be on its way when the worker is terminated. In both cases it has to be carried out.
    ASSERT_TRUE(WaitUntil([&] { return synchronizing.load(); }));
    thread->Terminate();
    // Destruction runs on the main thread, the very thread the worker is waiting for. It has to
    // serve the call while it waits, or the two would block each other.
    thread.reset();
    EXPECT_TRUE(called.load());
}

TEST(ThreadEx, SynchronizeOnTheMainThreadCallsDirectly) {
    bool called = false;
    TThreadEx::Synchronize([&] { called = true; });
    EXPECT_TRUE(called);
    // Nested inside a synchronised call of a worker, it is still a direct call.
    std::atomic<int> depth{0};
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread&) {
            // The outer call runs on the main thread inside WaitFor. If the inner one were queued
            // instead of called, the main thread would wait for itself; depth reaches 2 only when
            // both have run.
            TThreadEx::Synchronize([&] {
                ++depth;
                TThreadEx::Synchronize([&] { ++depth; });
            });
        },
        false);
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(depth.load(), 2);
}

TEST(ThreadEx, SynchronizeFromAPlainThreadQueuesTheCall) {
    std::atomic<uint32_t> ranOn{0};
    std::atomic<bool> done{false};
    // A std::thread has no TThreadEx object behind it, so Synchronize must work without one.
    std::thread plain([&] {
        TThreadEx::Synchronize([&] { ranOn = GetCurrentThreadId(); });
        done = true;
    });
    // The main thread has to serve calls until done is set. Going straight to join would hang,
    // because the plain thread cannot leave Synchronize before its call has run.
    while (!done.load())
        CheckSynchronize(10);
    plain.join();
    EXPECT_EQ(ranOn.load(), GetCurrentThreadId());
}

TEST(ThreadEx, TheEventLoopServesCallsThroughTheWakeUpHook) {
    ConnectSynchronizeToEventLoop();
    std::atomic<bool> called{false};
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread&) { TThreadEx::Synchronize([&] { called = true; }); }, false);
    // Only the event loop runs here, as in the program: it sleeps until an
    // event comes, so nothing but the hook's queued call can end the wait
    // early. The guard only ends a run whose hook is broken.
    bool expired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
    guard.start(120000);
    while (!called.load() && !expired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Takes the hook out again so that it does not stay in place for later tests. WaitFor below
    // serves the main thread's calls without it.
    SetWakeMainThread(nullptr);
    EXPECT_TRUE(called.load());
    EXPECT_TRUE(thread->WaitFor());
}

// Method is what the main thread runs; Check gets the exception that came back out of Synchronize
// in the worker.
struct TConversionCase {
    const char* Name;
    std::function<void()> Method;
    std::function<void(std::exception_ptr)> Check;
};

TEST(ThreadEx, SynchronizeConvertsExceptionsOfTheMethod) {
    const TConversionCase cases[] = {
        {"own exception", [] { throw EConvertError(QStringLiteral("bad value")); },
         [](std::exception_ptr aError) {
             // Rethrowing is the way to learn the type behind an exception_ptr. The expected type
             // returns early; any other type falls through the empty handler to the failure below.
             try {
                 std::rethrow_exception(aError);
             } catch (const ESynchronizedException& e) {
                 EXPECT_EQ(e.Message(),
                           QStringLiteral("Synchronize (Apply) raised an exception: bad value"));
                 return;
             } catch (...) {
             }
             ADD_FAILURE() << "not converted";
         }},
        {"std exception", [] { throw std::out_of_range("index 7"); },
         [](std::exception_ptr aError) {
             try {
                 std::rethrow_exception(aError);
             } catch (const ESynchronizedException& e) {
                 EXPECT_EQ(e.Message(),
                           QStringLiteral("Synchronize (Apply) raised an exception: index 7"));
                 return;
             } catch (...) {
             }
             ADD_FAILURE() << "not converted";
         }},
        {"other object", [] { throw 42; },
         [](std::exception_ptr aError) {
             try {
                 std::rethrow_exception(aError);
             } catch (int value) {
                 // A thrown int carries no message to build a text from, so it has to arrive with
                 // its type and value unchanged.
                 EXPECT_EQ(value, 42);
                 return;
             } catch (...) {
             }
             ADD_FAILURE() << "not passed unchanged";
         }},
    };
    for (const TConversionCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::exception_ptr caught;
        auto thread = MakeThread<TLambdaThread>(
            [&](TLambdaThread&) {
                try {
                    TThreadEx::Synchronize(test.Method, QStringLiteral("Apply"));
                } catch (...) {
                    // Caught inside the body, since an exception that escapes it would end the
                    // worker and be recorded instead. The exception_ptr keeps the object alive
                    // after the handler and the thread have ended, and the test reads it only
                    // after WaitFor.
                    caught = std::current_exception();
                }
            },
            false);
        EXPECT_TRUE(thread->WaitFor());
        ASSERT_TRUE(caught);
        test.Check(caught);
    }
}

TEST(ThreadEx, AnEscapingExceptionIsRecordedAndEndsTheWorker) {
    // Removes the records of earlier tests, so that a match below comes from this worker.
    TExceptionHandler::ClearInfos();
    auto thread = MakeThread<TLambdaThread>(
        [](TLambdaThread&) { throw EConvertError(QStringLiteral("broken body")); }, false);
    EXPECT_TRUE(thread->WaitFor());
    // The thread has ended, as WaitFor shows, but a body left by an exception does not count as
    // finished.
    EXPECT_FALSE(thread->Finished());
    bool found = false;
    for (const TInfoObject& info : TExceptionHandler::Infos()) {
        // Only the start of the name is compared, since more text may follow it. The value holds
        // the class name, a colon and the message.
        if (!info.fName.startsWith(QStringLiteral("TSubThread.Execute Exception "))) continue;
        found = true;
        EXPECT_EQ(info.fValue, QStringLiteral("EConvertError: broken body"));
    }
    EXPECT_TRUE(found);
}

TEST(ThreadEx, ASelfFreeingWorkerEndsWithoutJoiningItself) {
    std::atomic<uint32_t> id{0};
    // A plain pointer because the worker deletes itself; an owning pointer would delete it a
    // second time.
    auto* thread = new TLambdaThread([&](TLambdaThread& self) { id = self.ThreadId(); });
    // Has to come before Start: afterwards the worker may end at any moment, and the pointer must
    // not be used any more.
    thread->SetFreeOnTerminate(true);
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] {
        // The id stays 0 until the body has stored it, and so long there is nothing to look up.
        const auto entry = id.load() ? RegistryEntry(id.load()) : std::nullopt;
        return entry && entry->ThreadStateInfo == QStringLiteral("Destroyed");
    }));
}

TEST(ThreadList, OutputLines) {
    // Date and time with a colon before the three digits of the milliseconds, as in 09:05:07:042.
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}");
    TEvent inSync(true, false), release(true, false);
    auto thread = MakeThread<TLambdaThread>(
        [&](TLambdaThread&) {
            TThreadEx::Synchronize([&] {
                inSync.SetEvent();
                release.WaitFor();
            });
        },
        false);
    // While the worker waits for the main thread its line carries the blocked part.
    std::atomic<bool> checked{false};
    // The list has to be read from a third thread: the worker waits in Synchronize, and the main
    // thread is held inside that call until release is set.
    std::thread observer([&] {
        inSync.WaitFor();
        QStringList lines;
        TThreadList::Output(lines);
        // Eight digits filled with zeros, in capitals: id 0x1a2c becomes 00001A2C.
        const QString hex =
            QStringLiteral("%1").arg(thread->ThreadId(), 8, 16, QChar(u'0')).toUpper();
        const QRegularExpression blocked(
            QStringLiteral("^") + hex +
            QStringLiteral(" : TLambdaThread\\.@\\d+ - Running \\(since ") + time +
            QStringLiteral("\\) : Running - Blocked \\(since ") + time +
            QStringLiteral("\\) : Synchronizing\\.\\.\\.$"));
        bool match = false;
        for (const QString& line : lines)
            match = match || blocked.match(line).hasMatch();
        EXPECT_TRUE(match) << lines.join(u'\n').toStdString();
        checked = true;
        release.SetEvent();
    });
    // Must come before the join. The observer waits for inSync, which is set by the call that the
    // main thread serves in this very WaitFor.
    EXPECT_TRUE(thread->WaitFor());
    observer.join();
    EXPECT_TRUE(checked.load());

    QStringList lines;
    TThreadList::Output(lines);
    ASSERT_FALSE(lines.isEmpty());
    // The main thread comes first, registered at start.
    const QRegularExpression main(
        QStringLiteral("^[0-9A-F]{8} : MainVCL - Initializing \\(since ") + time +
        QStringLiteral("\\) : $"));
    EXPECT_TRUE(main.match(lines.first()).hasMatch()) << lines.first().toStdString();
    const QRegularExpression finished(QStringLiteral(" - Finished \\(since ") + time +
                                      QStringLiteral("\\) : Finished$"));
    bool found = false;
    // Entries of earlier workers are still listed, so the line is picked by this worker's own
    // name.
    for (const QString& line : lines)
        found = found || (line.contains(thread->Name()) && finished.match(line).hasMatch());
    EXPECT_TRUE(found);
}

TEST(ThreadList, ATerminatedThreadObjectGetsANewEntry) {
    // Only its address matters: it stands for the thread object, and the ids are made up. Adding
    // the same object again while its entry is live gives no second entry, so the count is before
    // + 1; once that entry is terminated, the object gets another one, and the count is before +
    // 2.
    int marker = 0;
    const int before = TThreadList::Count();
    TThreadList::AddThread(&marker, 0xABC001, QStringLiteral("First"));
    TThreadList::AddThread(&marker, 0xABC001, QStringLiteral("Again"));
    EXPECT_EQ(TThreadList::Count(), before + 1);
    TThreadList::SetThreadState(0xABC001, wsTerminated, QStringLiteral("gone"));
    TThreadList::AddThread(&marker, 0xABC002, QStringLiteral("Second"));
    EXPECT_EQ(TThreadList::Count(), before + 2);
    EXPECT_EQ(TThreadList::FindThread(0xABC002)->ThreadName, QStringLiteral("Second"));
    // A state for an id nobody has changes nothing.
    TThreadList::SetThreadState(0xABC0FF, wsRunning, QStringLiteral("x"));
    EXPECT_FALSE(TThreadList::FindThread(0xABC0FF).has_value());
}

}  // namespace
}  // namespace qm
