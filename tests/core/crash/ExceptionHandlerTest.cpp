/*
 * Tests the crash handling: the report files, the information, locks and tracked operations they
 * list, the error box and the limits on writing reports. Most tests call TExceptionHandler, then
 * find the report with Reports and decode it with ReadReport to compare its lines. The handler's
 * state is shared by the process, so the fixture resets it around each test, and a hand-moved
 * clock makes times exact where a test needs that. Real crashes happen in a helper program, whose
 * exit code, output and report are examined afterwards. The last tests cover byte size texts and
 * the memory figures of the system information.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimeZone>
#include <QWindow>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/crash/ByteSizeText.h"
#include "core/crash/ExceptionHandler.h"
#include "core/crash/LogCollector.h"
#include "core/crash/MemoryInfo.h"
#include "core/crash/SystemInfo.h"
#include "core/desktop/ShellHooks.h"
#include "core/system/SystemUtils.h"
#include "core/threading/MainThread.h"
#include "core/threading/ThreadEx.h"
#include "rtl/StrUtils.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// A clock the tests move by hand (milliseconds since 2024-03-05 10:20:30).
std::atomic<int64_t> gTestMilliseconds{0};
TDateTime TestClock() {
    // With 1500 in the counter the clock reads 10:20:31.500.
    return IncMilliSecond(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0), gTestMilliseconds.load());
}

class ExceptionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests count the files in this folder, so reports left by an earlier test have to go
        // first.
        QDir(TExceptionHandler::ReportFolder()).removeRecursively();
        TExceptionHandler::ResetReportCounter();
        TExceptionHandler::ClearInfos();
        fStart = TExceptionHandler::StartTime();
        fBuild = TExceptionHandler::BuildDate();
        // Reports stop when the program starts too long after its build date. Setting both equal
        // makes the age zero, however old the build is.
        TExceptionHandler::SetStartTime(fBuild);
    }
    void TearDown() override {
        // The clock, the dates, the counter and the dialog hook belong to the whole process and
        // would otherwise carry over into later tests.
        TExceptionHandler::SetClock(nullptr);
        TExceptionHandler::SetStartTime(fStart);
        TExceptionHandler::SetBuildDate(fBuild);
        TExceptionHandler::ResetReportCounter();
        SetLocalizedMessageDlg(nullptr);
    }

    static QStringList Reports() {
        QDir folder(TExceptionHandler::ReportFolder());
        // The names contain date and time from year to millisecond, so sorting by name puts the
        // reports in the order of their times.
        QStringList names = folder.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
        for (QString& name : names)
            name = folder.filePath(name);
        return names;
    }

    static QString ReadReport(const QString& aFileName) {
        QFile file(aFileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "no UTF-16LE byte-order mark";
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        // The two bytes skipped are the byte-order mark checked above.
        return decoder.decode(bytes.mid(2));
    }

    TDateTime fStart = 0, fBuild = 0;
};

TEST_F(ExceptionHandlerTest, AReportIsUtf16TextWithItsSections) {
    TExceptionHandler::StoreInfo(QStringLiteral("Once"), QStringLiteral("a"));
    TExceptionHandler::StoreInfo(QStringLiteral("Twice"), QStringLiteral("b"));
    TExceptionHandler::StoreInfo(QStringLiteral("Twice"), QStringLiteral("c"));
    const QString name =
        TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("Something failed"));
    ASSERT_FALSE(name.isEmpty());
    // WriteReport returns the full path, the same form that Reports builds.
    EXPECT_EQ(Reports(), QStringList{name});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/Quillmark \\d{8} \\d{6} \\d{3}\\.dat$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();

    const QString text = ReadReport(name);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // Finds a line feed without a carriage return before it.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    // Split into lines so that the expected texts must fill a whole line, not merely occur
    // somewhere.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const char* expected :
         {"- Computer and Operating System -", "- Application -",
          "Name         : Quillmark (64-bit)", "- Error -", "Source       : 1", "Error Count  : 1",
          "- Message -", "Something failed", "Additional Call Stack Information:", "- Threads -",
          "- Info -"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    // The main thread is in the registry.
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("\r\nThread       : MainVCL [0-9A-F]{8}\r\n"))));
    // A value stored once shows when it was stored; twice, its counter and both times.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("\r\nOnce: a \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\r\n"))));
    // A value stored twice shows its counter and both times.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("\r\nTwice: c \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - \\[2\\] - "
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)"))));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nHash         : ") + TSystemUtils::ModuleHash()));
    // Without database locks or tracked operations their sections are left out.
    EXPECT_FALSE(text.contains(QStringLiteral("- DBLock Items -")));
    EXPECT_FALSE(text.contains(QStringLiteral("- Track Items -")));
}

// A report names the window that had the focus and its screen; without one
// neither line is written.
TEST_F(ExceptionHandlerTest, AReportNamesTheFocusedWindow) {
    // Written before the window exists, as the counterpart for the checks on the missing lines.
    TExceptionHandler::StoreException(QStringLiteral("no window"));
    {
        QWindow window;
        window.setObjectName(QStringLiteral("reportWindow"));
        window.resize(100, 100);
        window.show();
        window.requestActivate();
        // The platform activates the window on its next event-loop turns.
        QDeadlineTimer deadline(60000);
        // Ends when the window has the focus or after 60 seconds, so a platform that does not
        // grant it cannot hang the test. The assertion below tells the two apart.
        while (QGuiApplication::focusWindow() != &window && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(QGuiApplication::focusWindow(), &window);
        TExceptionHandler::StoreException(QStringLiteral("with a window"));
    }
    const QStringList reports = Reports();
    ASSERT_EQ(reports.size(), 2);
    // The earlier report sorts first, so index 0 is the one without a window.
    const QString without = ReadReport(reports[0]), with = ReadReport(reports[1]);
    EXPECT_FALSE(without.contains(QStringLiteral("\r\nForm         : ")));
    EXPECT_TRUE(with.contains(QStringLiteral("\r\nForm         : QWindow (reportWindow)\r\n")));
    EXPECT_TRUE(with.contains(QStringLiteral("\r\nMonitor      : 0\r\n")));
    // Only the window itself has the focus, with no control inside it, so this line is left out.
    EXPECT_FALSE(with.contains(QStringLiteral("\r\nControl      : ")));
}

TEST_F(ExceptionHandlerTest, AFrozenProgramsReportHasSourceSix) {
    TExceptionHandler::StoreFrozenException(QStringLiteral("The main thread stopped answering"));
    ASSERT_EQ(Reports().size(), 1);
    const QString text = ReadReport(Reports().first());
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nSource       : 6\r\n")));
    // The message has to follow its heading directly and fill the line.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n- Message -\r\nThe main thread stopped answering\r\n")));
}

TEST_F(ExceptionHandlerTest, ValuesStoredAlwaysAreAllListed) {
    gTestMilliseconds = 0;
    TExceptionHandler::SetClock(&TestClock);
    TExceptionHandler::StoreInfoAlways(QStringLiteral("Opened"), QStringLiteral("a.qmf"));
    gTestMilliseconds = 2000;
    // StoreInfo would replace the value under this name and count up; this call adds a second
    // entry with its own time, two seconds later.
    TExceptionHandler::StoreInfoAlways(QStringLiteral("Opened"), QStringLiteral("b.qmf"));
    const QString text =
        ReadReport(TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("x")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n- Info -\r\nOpened: a.qmf (2024-03-05 "
                                     "10:20:30)\r\nOpened: b.qmf (2024-03-05 10:20:32)\r\n")))
        << text.toStdString();
}

// Two threads take and release locks and track operations; the report lists
// each thread's items under its own id.
TEST_F(ExceptionHandlerTest, AReportListsTheLocksAndTracksOfEveryThread) {
    gTestMilliseconds = 0;
    TExceptionHandler::SetClock(&TestClock);
    // True requests full access, which the report shows as W; false shows as R.
    TExceptionHandler::BeginDBLock(QStringLiteral("Fonts"), true);
    gTestMilliseconds = 1;
    TExceptionHandler::BeginTrack(QStringLiteral("Export"));
    uint32_t workerId = 0;
    // Both start with the wrong answer, so that a worker that sets neither fails the checks.
    bool endedOwn = false, endedOther = true;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // Begun before the worker takes its own lock, so the report says OutsideLock. The lock the
        // main thread holds at that time does not count for this thread.
        TExceptionHandler::BeginTrack(QStringLiteral("Import"));
        TExceptionHandler::BeginDBLock(QStringLiteral("Fonts"), false);
        endedOwn = TExceptionHandler::EndDBLock(QStringLiteral("Fonts"));
        // The main thread's lock of that name is not the worker's to release.
        endedOther = TExceptionHandler::EndDBLock(QStringLiteral("Fonts"));
        TExceptionHandler::FailTrack(QStringLiteral("Import"));
    });
    worker.join();
    EXPECT_TRUE(endedOwn);
    EXPECT_FALSE(endedOther);

    // The worker released its lock at 1 ms, so it is now 1499 ms old. Writing a report does not
    // remove it; it is still listed as marked for deletion.
    gTestMilliseconds = 1500;
    const QString text =
        ReadReport(TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("x")));
    const QString main = UIntToHex(GetCurrentThreadId(), 8);
    const QString other = UIntToHex(workerId, 8);
    // Among the locks the worker's comes first although the main thread's began earlier, while the
    // tracks stand in the order they were begun. Export says InLock because its thread held Fonts
    // when it began.
    const QString expected =
        QStringLiteral("\r\n- Info -\r\n\r\n- DBLock Items -\r\n") + other +
        QStringLiteral(
            " : Fonts (2024-03-05 10:20:30:001) R -  [Marked For Deletion] since "
            "2024-03-05 10:20:30:001\r\n") +
        main + QStringLiteral(" : Fonts (2024-03-05 10:20:30:000) W -  [Active]\r\n") +
        QStringLiteral("\r\n- Track Items -\r\n") + main +
        QStringLiteral(" : Export (2024-03-05 10:20:30:001) [Active] [InLock]\r\n") + other +
        QStringLiteral(
            " : Import (2024-03-05 10:20:30:001) [Marked For Failed!!!] since "
            "2024-03-05 10:20:30:001 [OutsideLock]\r\n");
    // Comparing the end of the text also proves that these two sections come last.
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString();

    // Past its second the worker's released lock goes with the next release.
    EXPECT_TRUE(TExceptionHandler::EndDBLock(QStringLiteral("Fonts")));
    const QList<TDBLockItem> locks = TExceptionHandler::DBLockItems();
    // This release drops the worker's old entry and marks the main thread's, which is too fresh to
    // be dropped, so one remains.
    ASSERT_EQ(locks.size(), 1);
    EXPECT_EQ(locks[0].fThreadId, GetCurrentThreadId());
    EXPECT_TRUE(locks[0].fMarkedForDeletion);
    EXPECT_TRUE(TExceptionHandler::EndTrack(QStringLiteral("Export")));
}

// Both threads work the lists at once while reports are written; each thread
// releases exactly its own items.
TEST_F(ExceptionHandlerTest, TwoThreadsKeepTheirOwnBookkeeping) {
    constexpr int cRounds = 300;
    std::atomic<bool> running{true};
    std::atomic<int> failures{0};
    uint32_t ids[2] = {0, 0};
    const auto work = [&](int aIndex) {
        // Each thread writes its own element, and the ids are compared after both have been
        // joined.
        ids[aIndex] = GetCurrentThreadId();
        const QString name = QStringLiteral("Thread %1").arg(aIndex);
        for (int i = 0; i < cRounds; ++i) {
            // Thread 0 takes full access and thread 1 does not, so that a lock listed under the
            // wrong thread shows up below.
            TExceptionHandler::BeginDBLock(QStringLiteral("Fonts"), aIndex == 0);
            // Begun and ended inside the lock, which is why the tracks must all say they are in a
            // lock.
            TExceptionHandler::BeginTrack(QStringLiteral("Round"));
            // Each thread stores under its own name, so its counter does not mix with the other's.
            TExceptionHandler::StoreInfo(name, QString::number(i));
            if (!TExceptionHandler::EndTrack(QStringLiteral("Round"))) ++failures;
            if (!TExceptionHandler::EndDBLock(QStringLiteral("Fonts"))) ++failures;
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    std::thread reporter([&] {
        while (running.load()) {
            // Without the reset the limit of ten reports would soon stop the writing, and the
            // lists would no longer be read while they change.
            TExceptionHandler::ResetReportCounter();
            TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("meanwhile"));
        }
    });
    first.join();
    second.join();
    // Cleared after both workers are done, so that reports are requested throughout their run.
    running = false;
    reporter.join();
    EXPECT_EQ(failures.load(), 0);

    // How many released items are left depends on timing, so only the upper bound is checked: two
    // threads with 300 rounds make 600.
    const QList<TDBLockItem> locks = TExceptionHandler::DBLockItems();
    const QList<TTrackItem> tracks = TExceptionHandler::TrackItems();
    // Released items linger a moment; none is still active.
    EXPECT_LE(locks.size(), 2 * cRounds);
    EXPECT_LE(tracks.size(), 2 * cRounds);
    for (const TDBLockItem& lock : locks) {
        EXPECT_TRUE(lock.fMarkedForDeletion);
        // An id that belongs to neither thread is taken as index 1 and then fails the next
        // comparison.
        const int index = lock.fThreadId == ids[0] ? 0 : 1;
        EXPECT_EQ(lock.fThreadId, ids[index]);
        EXPECT_EQ(lock.fFullAccess, index == 0);
    }
    for (const TTrackItem& track : tracks) {
        EXPECT_TRUE(track.fMarkedForDeletion);
        EXPECT_TRUE(track.fIsInLock);
        EXPECT_TRUE(track.fThreadId == ids[0] || track.fThreadId == ids[1]);
    }
    const QList<TInfoObject> infos = TExceptionHandler::Infos();
    ASSERT_EQ(infos.size(), 2);
    for (const TInfoObject& info : infos) {
        // With 300 rounds the counter is 300, and the last value, counted from 0, is 299.
        EXPECT_EQ(info.fCounter, cRounds);
        EXPECT_EQ(info.fValue, QString::number(cRounds - 1));
    }
}

// Without a clock, information values are stamped in universal time and read
// in local time: the times read lie between the local times before and after.
TEST_F(ExceptionHandlerTest, InfoTimesReadInLocalTimeWithoutAClock) {
    // The offset is 5 hours 30 minutes. A time left in universal time would miss the span between
    // before and after by that much.
    SetLocalTimeZone(QTimeZone(5 * 3600 + 1800));
    // Puts the zone back even when an assertion leaves the test early.
    const auto restore = qScopeGuard([] { SetLocalTimeZone(QTimeZone()); });
    const TDateTime before = Now();
    TExceptionHandler::StoreInfo(QStringLiteral("Stored"), QStringLiteral("a"));
    TExceptionHandler::StoreInfo(QStringLiteral("Stored"), QStringLiteral("b"));
    TExceptionHandler::StoreInfoAlways(QStringLiteral("Appended"), QStringLiteral("c"));
    const TDateTime after = Now();
    const QList<TInfoObject> infos = TExceptionHandler::Infos();
    // The two values named Stored share one entry, and the appended one makes the second.
    ASSERT_EQ(infos.size(), 2);
    for (const TInfoObject& info : infos) {
        // The list handed out holds times already converted, so neither flag may still be set.
        EXPECT_FALSE(info.fCreatedUniversal || info.fModifiedUniversal) << info.fName.toStdString();
        for (const TDateTime time : {info.fCreated, info.fModified}) {
            EXPECT_GE(time, before) << info.fName.toStdString();
            EXPECT_LE(time, after) << info.fName.toStdString();
        }
    }
}

TEST_F(ExceptionHandlerTest, ShowErrorOnlyForTheMainThread) {
    std::vector<QString> shown;
    SetLocalizedMessageDlg(
        [&](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons& aButtons, int) {
            EXPECT_EQ(aType, mtError);
            EXPECT_TRUE(aButtons == TMsgDlgButtons({mbOK}));
            shown.push_back(aMsg);
            return mrOk;
        });
    TExceptionHandler::ShowError(QStringLiteral("on the main thread"), MainThreadID());
    // Called on the main thread but for another thread's id, so no box may appear. The worker
    // below is the opposite case: the right id from the wrong thread.
    TExceptionHandler::ShowError(QStringLiteral("for a worker"), MainThreadID() + 1);
    std::thread worker(
        [] { TExceptionHandler::ShowError(QStringLiteral("from a worker"), MainThreadID()); });
    worker.join();
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("on the main thread")});
}

TEST_F(ExceptionHandlerTest, WithoutInstallThereAreNoHandlersToCheck) {
    // The check below means something only while the handlers are not installed in the test
    // program.
    ASSERT_FALSE(TExceptionHandler::Installed());
    EXPECT_NO_THROW(TExceptionHandler::CheckCorrectExceptionHandlers());
}

TEST_F(ExceptionHandlerTest, AThreadOutsideTheRegistryHasNoThreadLine) {
    QString name;
    // A plain std::thread does not enter itself in the thread registry, unlike the main thread, so
    // the report has no name to give.
    std::thread plain(
        [&] { name = TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("x")); });
    plain.join();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_FALSE(ReadReport(name).contains(QStringLiteral("Thread       :")));
}

TEST_F(ExceptionHandlerTest, TenReportsPerRun) {
    for (int i = 1; i <= 12; ++i) {
        // A second per round gives each report a time, and so a file name, of its own.
        gTestMilliseconds = i * 1000;
        TExceptionHandler::SetClock(&TestClock);
        const QString name =
            TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("failure"));
        // The first ten calls return a name, the eleventh and twelfth an empty one.
        EXPECT_EQ(name.isEmpty(), i > 10) << i;
        if (i == 10) {
            EXPECT_TRUE(ReadReport(name).contains(QStringLiteral("\r\nError Count  : 10\r\n")));
        }
    }
    EXPECT_EQ(Reports().size(), 10);
    // Later failures are still counted.
    EXPECT_EQ(TExceptionHandler::ReportCounter(), 12);
}

TEST_F(ExceptionHandlerTest, TwoReportsInOneMillisecondGetTwoNames) {
    gTestMilliseconds = 0;
    TExceptionHandler::SetClock([]() -> TDateTime {
        // Frozen for the first names asked for, then on the move again.
        static std::atomic<int> calls{0};
        // The first six calls read 000 milliseconds; the seventh reads 001, and each later one
        // adds another millisecond.
        if (++calls > 6) ++gTestMilliseconds;
        return TestClock();
    });
    const QString first = TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("one"));
    // A name already taken must lead to a different one. Overwriting the first report would lose
    // its text, which is checked below.
    const QString second = TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("two"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith(QStringLiteral("Quillmark 20240305 102030 000.dat")));
    EXPECT_EQ(Reports().size(), 2);
    EXPECT_TRUE(ReadReport(first).contains(QStringLiteral("\r\none\r\n")));
    EXPECT_TRUE(ReadReport(second).contains(QStringLiteral("\r\ntwo\r\n")));
}

TEST_F(ExceptionHandlerTest, ManyThreadsNeverShareAName) {
    std::vector<std::thread> threads;
    std::atomic<int> written{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Eight threads stay below the limit of ten reports, so an empty name here means that
            // a report was lost.
            if (!TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("race")).isEmpty())
                ++written;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(written.load(), 8);
    EXPECT_EQ(Reports().size(), 8);
    // Nothing half-written is left behind.
    EXPECT_EQ(QDir(TExceptionHandler::ReportFolder()).entryList(QDir::Files | QDir::Hidden).size(),
              8);
}

TEST_F(ExceptionHandlerTest, AnOldCopyWritesNoReports) {
    // Dates count in days, so this start lies 100 and a half days after the build and is refused.
    // The one below, at 99 and a half days, is still accepted.
    TExceptionHandler::SetStartTime(TExceptionHandler::BuildDate() + 100.5);
    EXPECT_TRUE(TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("x")).isEmpty());
    TExceptionHandler::SetStartTime(TExceptionHandler::BuildDate() + 99.5);
    EXPECT_FALSE(TExceptionHandler::WriteReport(rsStoreException, QStringLiteral("x")).isEmpty());
}

TEST_F(ExceptionHandlerTest, AFailureOnTheMainThreadShowsOneErrorBox) {
    std::vector<QString> shown;
    SetLocalizedMessageDlg(
        [&](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons& aButtons, int aHelp) {
            EXPECT_EQ(aType, mtError);
            EXPECT_TRUE(aButtons == TMsgDlgButtons({mbOK}));
            EXPECT_EQ(aHelp, 0);
            shown.push_back(aMsg);
            return mrOk;
        });
    try {
        throw EConvertError(QStringLiteral("not a number"));
    } catch (...) {
        // Has to be called inside the catch block, where current_exception still refers to the
        // exception being handled.
        TExceptionHandler::HandleException(std::current_exception());
    }
    // The report exists as soon as HandleException returns; only the box comes later.
    EXPECT_EQ(Reports().size(), 1);
    // The box comes through a short-lived thread that synchronises.
    for (int i = 0; i < 1000 && shown.empty(); ++i)
        CheckSynchronize(10);
    // The loop above works the main thread's queue, without which the waiting box could not be
    // shown, and stops at the first box. The assertion keeps shown[0] from being read when none
    // came.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("not a number"));
    EXPECT_TRUE(ReadReport(Reports().first())
                    .contains(QStringLiteral("Exception EConvertError\r\nnot a number")));

    // On a worker the failure is reported without a box.
    std::thread worker([] {
        try {
            throw std::runtime_error("worker failure");
        } catch (...) {
            TExceptionHandler::HandleException(std::current_exception());
        }
    });
    worker.join();
    // A box that should not come cannot be waited for, so the queue is worked 20 times to let a
    // wrongly requested one appear.
    for (int i = 0; i < 20; ++i)
        CheckSynchronize(5);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(Reports().size(), 2);
}

TEST_F(ExceptionHandlerTest, FatalLogEntriesBecomeReports) {
    TLogCollector::LogFatal(QStringLiteral("fatal entry"));
    // Read directly after logging, so the report must be complete when LogFatal returns.
    ASSERT_EQ(Reports().size(), 1);
    EXPECT_TRUE(ReadReport(Reports().first()).contains(QStringLiteral("\r\nfatal entry\r\n")));
}

TEST_F(ExceptionHandlerTest, TheCallStackIsSymbolised) {
    const QString stack = GetCallStackText();
    // The test framework builds the name of the running test into a class name, so it appears in
    // this function's own stack frame once symbols are resolved.
    EXPECT_TRUE(stack.contains(QStringLiteral("TheCallStackIsSymbolised"))) << stack.toStdString();
}

// A program that crashes on purpose leaves a report with a symbolised stack and
// ends with exit code 1. Its crash handling is its first step, so a thread the
// services start later whose stack runs out still has a stack for its report.
TEST_F(ExceptionHandlerTest, ACrashingProgramLeavesAReport) {
    struct TCase {
        const char* Mode;
        const char* Message;
        const char* Function;
        const char* Printed;  // on standard output before the crash
    };
    // The messages of the memory faults stop before the address, which differs from run to run.
    // The overflow modes expect the same signal, because a stack that runs out ends in a memory
    // fault too.
    const TCase cases[] = {
        {"segv", "SIGSEGV (Segmentation fault) at address ", "CrashHelperFault", ""},
        {"worker-segv", "SIGSEGV (Segmentation fault) at address ", "CrashHelperFault", ""},
        {"service-overflow", "SIGSEGV (Segmentation fault) at address ", "CrashHelperRecurse", ""},
        {"loop-overflow", "SIGSEGV (Segmentation fault) at address ", "CrashHelperRecurse", ""},
        {"throw", "EConvertError: nobody caught this", "CrashHelperThrow", ""},
        {"abort", "SIGABRT (Aborted)", "CrashHelperAbort", ""},
        // Other code replaced a handler: the check puts ours back and says so.
        {"replaced-signal", "SIGSEGV (Segmentation fault) at address ", "CrashHelperFault",
         "Application.OnException is not set correclty for our ExceptionHandler!\n"},
        {"replaced-terminate", "EConvertError: nobody caught this", "CrashHelperThrow",
         "Application.OnException is not set correclty for our ExceptionHandler!\n"},
        {"reinit", "SIGSEGV (Segmentation fault) at address ", "CrashHelperFault", ""},
    };
    // The sanitizer build gives every thread an alternate stack of its own;
    // without it the helper's threads have only those the program gives them.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    const auto restoreOptions = qScopeGuard([&] { qputenv("ASAN_OPTIONS", sanitizerOptions); });
    // The helper inherits the environment. Options already set are kept and the new one is added
    // after a colon, so "a=1" becomes "a=1:use_sigaltstack=0".
    qputenv("ASAN_OPTIONS", sanitizerOptions.isEmpty() ? QByteArray("use_sigaltstack=0")
                                                       : sanitizerOptions + ":use_sigaltstack=0");
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Mode);
        // Has to be a fresh folder for each mode, since exactly one report is expected in it.
        const QString root = test::TempDir();
        const test::ProcessResult result = test::RunProcess(QStringLiteral(QM_CRASH_HELPER),
                                                            {QString::fromLatin1(test.Mode), root});
        EXPECT_EQ(result.ExitCode, 1) << result.StdOut.toStdString() << result.StdErr.toStdString();
        // The whole output is compared, so an empty Printed means that nothing may be printed.
        EXPECT_EQ(QString::fromUtf8(result.StdOut), QString::fromUtf8(test.Printed));
        QDir folder(root + QStringLiteral("/state/Orvanta/Errors"));
        const QStringList reports = folder.entryList({QStringLiteral("*.dat")}, QDir::Files);
        ASSERT_EQ(reports.size(), 1) << result.StdErr.toStdString();
        const QString text = ReadReport(folder.filePath(reports.first()));
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nSource       : 3\r\n")));
        // The line break in front makes sure that the message starts a line.
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n") + QString::fromLatin1(test.Message)))
            << text.toStdString();
        const qsizetype stack = text.indexOf(QStringLiteral("Additional Call Stack Information:"));
        ASSERT_GE(stack, 0);
        // The search begins at the stack's heading, so the function's name earlier in the report
        // does not count. Not found gives -1, which is not greater than stack and fails.
        EXPECT_GT(text.indexOf(QString::fromLatin1(test.Function), stack), stack)
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Helper: ready")));
        // Wrapped in QByteArray to compare the characters; comparing two char pointers would
        // compare addresses.
        if (QByteArray(test.Mode) == "worker-segv") {
            EXPECT_TRUE(text.contains(QStringLiteral("\r\nThread       : TCrashingThread")));
        }
        if (QByteArray(test.Mode) == "service-overflow") {
            EXPECT_TRUE(text.contains(QStringLiteral("\r\nThread       : TTimerManagerInstance")));
        }
        // The loop's workers are not in the thread registry.
        if (QByteArray(test.Mode) == "loop-overflow") {
            EXPECT_FALSE(text.contains(QStringLiteral("\r\nThread       : "))) << text.toStdString();
        }
    }
}

TEST(MetricsBytes, FormatByteSize) {
    // Sizes are rounded to whole units after the unit is chosen: 1536 / 1024 = 1.5 becomes 2 KB,
    // and 1048575 stays in KB and becomes 1024 KB. GB is the largest unit here, so 3 << 40 gives
    // 3072 GB.
    const struct {
        uint64_t Value;
        const char* Text;
    } cases[] = {{0, "0 bytes"},
                 {1, "1 byte"},
                 {1023, "1023 bytes"},
                 {1024, "1 KB"},
                 {1536, "2 KB"},
                 {1048575, "1024 KB"},
                 {1048576, "1 MB"},
                 {uint64_t(5) << 30, "5 GB"},
                 {uint64_t(3) << 40, "3072 GB"}};
    for (const auto& test : cases)
        EXPECT_EQ(FormatByteSize(test.Value), QString::fromLatin1(test.Text)) << test.Value;
}

TEST(MetricsBytes, FormatWithPrefix) {
    // Kind 0 steps by 1000; kinds 1 and 2 step by 1024, and kind 1 adds an i. Below the first step
    // the number has no decimals but keeps the blank. P is the last prefix: 1 << 60 for kind 1 and
    // 10 to the 18th for kind 0 give an empty text, while one less than the latter rounds up to
    // 1000.00 P.
    const struct {
        int Kind;
        int Precision;
        uint64_t Value;
        const char* Text;
    } cases[] = {
        {0, 2, 999, "999 "},
        {0, 2, 1000, "1.00 k"},
        {0, 1, 1500000, "1.5 M"},
        {1, 2, 1024, "1.00 Ki"},
        {1, 2, 1536 * 1024, "1.50 Mi"},
        {2, 0, uint64_t(1) << 50, "1 P"},
        {1, 2, uint64_t(1) << 60, ""},
        {0, 2, 1000000000000000000ull, ""},
        {0, 2, 999999999999999999ull, "1000.00 P"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FormatWithPrefix(test.Kind, test.Precision, test.Value),
                  QString::fromLatin1(test.Text))
            << test.Kind << " " << test.Value;
}

TEST(SystemInfo, MemoryModuleWritesThreeSections) {
    std::unique_ptr<TSystemInfoModule> module =
        SystemInfoFactory().CreateInstance(QStringLiteral("memory"));
    module->Update();
    TIniData ini;
    module->ToIni(ini);
    EXPECT_EQ(ini.Sections(),
              (QStringList{QStringLiteral("memory.paged"), QStringLiteral("memory.physical"),
                           QStringLiteral("memory.virtual")}));
    for (const QString& section : ini.Sections()) {
        const int64_t total = ini.ReadString(section, QStringLiteral("total")).toLongLong();
        const int64_t used = ini.ReadString(section, QStringLiteral("used")).toLongLong();
        const int64_t free = ini.ReadString(section, QStringLiteral("free")).toLongLong();
        EXPECT_GT(total, 0) << section.toStdString();
        // Exact equality requires that all three figures come from the same reading, as free
        // memory changes all the time.
        EXPECT_EQ(used, total - free);
        // The i belongs to a binary prefix such as Gi.
        EXPECT_TRUE(ini.ReadString(section, QStringLiteral("totalstr")).contains(u'i'));
    }
}

TEST(SystemInfo, FactoryMessages) {
    // A factory of its own starts empty, so the texts for an empty factory can be reached and the
    // shared one stays unchanged.
    TSystemInfoFactory factory;
    const auto message = [](const std::function<void()>& aCall) {
        try {
            aCall();
        } catch (const Exception& e) {
            return e.Message();
        }
        // When nothing was raised the empty text fails the comparison.
        return QString();
    };
    EXPECT_EQ(message([&] { factory.CreateInstance(QStringLiteral("memory")); }),
              QStringLiteral("FindClassType: Empty factory, cannot create instance"));
    EXPECT_EQ(message([&] { factory.UnRegisterClass(QStringLiteral("memory")); }),
              QStringLiteral("UnRegisterClass: Empty factory, cannot unregister"));
    factory.RegisterClass<TSysInfoMemory>(QStringLiteral("memory"));
    EXPECT_EQ(message([&] { factory.RegisterClass<TSysInfoMemory>(QStringLiteral("memory")); }),
              QStringLiteral("RegisterClass: Class already registered \"memory\""));
    // With one class registered the factory is no longer empty, so an unknown name now gives a
    // different text from the one above.
    EXPECT_EQ(message([&] { factory.CreateInstance(QStringLiteral("disk")); }),
              QStringLiteral("FindClassType: Class not registered \"disk\""));
    EXPECT_EQ(message([&] { factory.UnRegisterClass(QStringLiteral("disk")); }),
              QStringLiteral("UnRegisterClass: Class not registered, cannot unregister"));
}

}  // namespace
}  // namespace qm
