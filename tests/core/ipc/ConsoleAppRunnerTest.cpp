/*
 * Runs real child processes, mostly /bin/sh scripts, and checks what the runner reports about
 * output, exit code, error text and state. The tests start a RecordingRunner, whose overrides
 * store what the runner delivers, and wait for its end event before comparing. Tests that write to
 * the child or stop it first poll until it runs.
 */
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/ipc/ConsoleAppRunner.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

constexpr uint32_t kGenerous = 60000;

// Output arrives in pieces while the child runs, so it is gathered under a lock. The End fields
// have none: they are written before fEnded is set, so a test must read them only after WaitEnded
// has returned true.
class RecordingRunner : public TThreadedConsoleAppRunner {
public:
    QByteArray Output() {
        std::lock_guard lock(fLock);
        return fOutput;
    }
    bool WaitEnded() { return fEnded.WaitFor(kGenerous) == wrSignaled; }
    uint32_t EndCode = 0;
    QString EndMessage;
    int Ends = 0;

protected:
    void DoOutput(const QByteArray& aData) override {
        std::lock_guard lock(fLock);
        fOutput += aData;
    }
    void DoAppTerminated(uint32_t aExitCode, const QString& aMessage) override {
        EndCode = aExitCode;
        EndMessage = aMessage;
        ++Ends;
        // Must stay the last step: the waiting test reads the End fields as soon as this is set.
        fEnded.SetEvent();
    }

private:
    std::mutex fLock;
    QByteArray fOutput;
    TEvent fEnded{true, false};
};

using Runner = TThreadExPtr<RecordingRunner>;

Runner Start(const QString& aProgram, const QStringList& aParameters) {
    Runner runner(new RecordingRunner);
    runner->SetFileName(aProgram);
    runner->Parameters() = aParameters;
    runner->Start();
    return runner;
}

Runner Shell(const QString& aScript, const QStringList& aArguments = {}) {
    return Start(QStringLiteral("/bin/sh"),
                 QStringList{QStringLiteral("-c"), aScript} + aArguments);
}

// Polls every 5 ms and gives up after a minute, or at once when the child has already ended. Use
// it with children that wait for input or sleep, since a quick one could be missed.
bool WaitRunning(RecordingRunner& aRunner) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerous);
    while (aRunner.AppState() != casRunning) {
        if (aRunner.AppState() == casEnded || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

QString WriteScript(const QString& aName, const QByteArray& aText, bool aExecutable = true) {
    const QString path = QDir(test::TempDir()).filePath(aName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aText);
    file.close();
    if (aExecutable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

TEST(ConsoleAppRunner, ReportsOutputExitCodeAndErrorText) {
    struct Case {
        const char* Script;
        QByteArray Output;
        uint32_t ExitCode;
        QString Error;
    };
    // When a failing child printed nothing, the text is built from the program's file name, here
    // sh, and the code. The 137 of the last row is 128 plus signal 9.
    const Case cases[] = {
        {"printf hello", "hello", 0, QString()},
        {"exit 3", "", 3, QStringLiteral("sh terminated with errorcode 3")},
        // Standard error arrives with standard output; the last output is the error text.
        {"echo out; echo oops >&2; exit 2", "out\noops\n", 2, QStringLiteral("out\noops\n")},
        // A child ended by a signal counts as shells count it.
        {"kill -9 $$", "", 137, QStringLiteral("sh terminated with errorcode 137")},
    };
    for (const Case& c : cases) {
        Runner runner = Shell(QString::fromUtf8(c.Script));
        ASSERT_TRUE(runner->WaitEnded()) << c.Script;
        // The end event is set from inside the hook, when the thread may still be running; this
        // waits for the thread itself before its final state is read.
        ASSERT_TRUE(runner->WaitFor(kGenerous));
        EXPECT_EQ(runner->Output(), c.Output) << c.Script;
        EXPECT_EQ(runner->EndCode, c.ExitCode) << c.Script;
        EXPECT_EQ(runner->ExitCode(), c.ExitCode) << c.Script;
        EXPECT_EQ(runner->EndMessage, c.Error) << c.Script;
        EXPECT_EQ(runner->LastError(), c.Error) << c.Script;
        EXPECT_EQ(runner->AppState(), casEnded);
        EXPECT_EQ(runner->Ends, 1);
    }
}

TEST(ConsoleAppRunner, PassesArgumentsAndRunsInTheProgramsFolder) {
    // With sh -c the first extra argument becomes $0, so "$@" holds "a b" and "c". printf repeats
    // its format for each, giving a b|c|, which shows that the blank did not split an argument.
    Runner runner = Shell(QStringLiteral("printf '%s|' \"$@\""),
                          {QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("c")});
    ASSERT_TRUE(runner->WaitEnded());
    EXPECT_EQ(runner->Output(), QByteArray("a b|c|"));

    const QString script = WriteScript(QStringLiteral("where.sh"), "#!/bin/sh\npwd -P\n");
    Runner where = Start(script, {});
    ASSERT_TRUE(where->WaitEnded());
    EXPECT_EQ(where->Output().trimmed(),
              QFile::encodeName(QFileInfo(QFileInfo(script).absolutePath()).canonicalFilePath()));
}

TEST(ConsoleAppRunner, KeepsOnlyTheOutputSinceTheMessageWasLastEmptied) {
    // 3000 lines of four digits and a newline make 15000 bytes, far more than the 1024 characters
    // Message may hold.
    Runner runner =
        Shell(QStringLiteral("i=0; while [ $i -lt 3000 ]; do printf '%04d\\n' $i; "
                             "i=$((i+1)); done"));
    ASSERT_TRUE(runner->WaitEnded());
    const QByteArray output = runner->Output();
    // Nothing is lost, the end included.
    ASSERT_EQ(output.size(), 15000);
    EXPECT_TRUE(output.endsWith("2999\n"));
    const QString message = runner->Message();
    EXPECT_LE(message.size(), 1024);
    EXPECT_TRUE(QString::fromLatin1(output).endsWith(message));
}

TEST(ConsoleAppRunner, FeedsStandardInput) {
    Runner reader = Shell(QStringLiteral("read line; echo \"got $line\""));
    ASSERT_TRUE(WaitRunning(*reader));
    reader->Write("abc\n");
    ASSERT_TRUE(reader->WaitEnded());
    EXPECT_EQ(reader->Output(), QByteArray("got abc\n"));
    EXPECT_EQ(reader->EndCode, 0u);

    // More than a pipe holds, echoed back while it is written.
    QByteArray input;
    // The numbers and newlines come to 288890 bytes, against the 64 KiB a Linux pipe holds by
    // default. If the output were not drained during Write, cat would stall on its full output and
    // the writer behind it.
    for (int i = 0; i < 50000; ++i)
        input += QByteArray::number(i) + '\n';
    Runner cat = Start(QStringLiteral("/bin/cat"), {});
    ASSERT_TRUE(WaitRunning(*cat));
    cat->Write(input);
    // cat ends only at end of input, so without this the wait would time out.
    cat->CloseInput();
    ASSERT_TRUE(cat->WaitEnded());
    EXPECT_EQ(cat->Output(), input);
    EXPECT_EQ(cat->EndCode, 0u);
}

TEST(ConsoleAppRunner, StopsAChildThatIgnoresItsInput) {
    // exec replaces the shell with sleep, so the process being stopped is the sleeper itself and
    // not its parent.
    Runner runner = Shell(QStringLiteral("exec sleep 600"));
    ASSERT_TRUE(WaitRunning(*runner));
    // The child never reads: this writer fills the pipe and then waits.
    std::thread writer([&] { runner->Write(QByteArray(1 << 20, 'x')); });
    runner->Terminate();
    ASSERT_TRUE(runner->WaitFor(kGenerous));
    writer.join();
    ASSERT_TRUE(runner->WaitEnded());
    // A stop that was asked for is reported as code 0 without text, unlike the 137 of a child that
    // a signal ended on its own.
    EXPECT_EQ(runner->EndCode, 0u);
    EXPECT_TRUE(runner->EndMessage.isEmpty());
    EXPECT_EQ(runner->AppState(), casEnded);
}

TEST(ConsoleAppRunner, StartFailuresAreReportedNotRaised) {
    // This file may be executed but has no format the kernel knows; the next has a valid first
    // line but no execute bit.
    const QString garbage = WriteScript(QStringLiteral("garbage"), "\x01\x02 not a program");
    const QString plain = WriteScript(QStringLiteral("plain.sh"), "#!/bin/sh\n", false);
    struct Case {
        QString Program;
        QString Error;
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/prog"), QStringLiteral("/nonexistent/prog not found")},
        {QString(), QStringLiteral(" not found")},
        {garbage, garbage + QStringLiteral(": Exec format error")},
        {plain, QStringLiteral("(13) Permission denied")},
    };
    for (const Case& c : cases) {
        Runner runner = Start(c.Program, {});
        // The end hook is called for a failed start too, with the unknown exit code; AppState is
        // then casFailed, not casEnded.
        ASSERT_TRUE(runner->WaitEnded()) << c.Program.toStdString();
        EXPECT_EQ(runner->EndCode, kExitCodeUnknown);
        EXPECT_EQ(runner->EndMessage, c.Error);
        EXPECT_EQ(runner->AppState(), casFailed);
        EXPECT_TRUE(runner->WaitFor(kGenerous));
        EXPECT_TRUE(runner->Terminated());
    }
}

TEST(ConsoleAppRunner, RunsTheAutoHinter) {
    QM_REQUIRE_TOOL("ttfautohint");
    Runner runner = Start(QStandardPaths::findExecutable(QStringLiteral("ttfautohint")),
                          {QStringLiteral("--version")});
    ASSERT_TRUE(runner->WaitEnded());
    EXPECT_TRUE(runner->Output().startsWith("ttfautohint 1.")) << runner->Output().toStdString();
    EXPECT_EQ(runner->EndCode, 0u);
    EXPECT_TRUE(runner->EndMessage.isEmpty());
}

// Adds user and system time of all threads in this process. Children are not counted, so the
// difference shows the worker's own effort.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(ConsoleAppRunner, AClosedOutputDoesNotKeepTheWorkerBusy) {
    const double before = ProcessCpuSeconds();
    Runner runner = Shell(QStringLiteral("exec >&- 2>&-; sleep 2"));
    ASSERT_TRUE(runner->WaitEnded());
    EXPECT_EQ(runner->EndCode, 0u);
    // A worker that kept waking on the finished read would burn the two
    // seconds the child sleeps.
    EXPECT_LT(ProcessCpuSeconds() - before, 1.0);
}

TEST(ConsoleAppRunner, PipeNamesAreFreshGuids) {
    // Neither runner is started: the pipe name must exist from construction, and the exit code and
    // state show their initial values.
    Runner a(new RecordingRunner);
    Runner b(new RecordingRunner);
    const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(guid.match(a->PipeName()).hasMatch()) << a->PipeName().toStdString();
    EXPECT_NE(a->PipeName(), b->PipeName());
    EXPECT_EQ(a->ExitCode(), kExitCodeUnknown);
    EXPECT_EQ(a->AppState(), casNotRunning);
}

}  // namespace
}  // namespace qm
