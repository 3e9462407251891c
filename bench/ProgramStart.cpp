// Start to first painted window and the peak resident set size at the first
// idle moment: the program (a fresh data folder each time, so every start is a
// first start with the welcome dialog) against a plain Qt Widgets program of
// the same window skeleton, in the same run and on the same private X server
// (offscreen when Xvfb is missing). Each iteration is one process start; the
// time reported is the process's own trace of its first paint.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// The private X server of the run; its display, or empty for offscreen.
class TXServer {
public:
    TXServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int fds[2];
        if (program.isEmpty() || ::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string path = program.toStdString(), fd = std::to_string(fds[1]);
        std::vector<std::string> args = {path, "-displayfd",   fd,          "-screen",
                                         "0",  "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const bool spawned =
            ::posix_spawn(&fPid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
        ::close(fds[1]);
        std::string number;
        char c;
        while (spawned && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) fDisplay = QString::fromStdString(":" + number);
    }
    ~TXServer() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    const QString& Display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    QString fDisplay;
};

TXServer& Server() {
    static TXServer server;
    return server;
}

struct TStartTrace {
    double FirstPaintMs = -1;
    double PeakRssKib = -1;
};

TStartTrace StartOnce(const QString& aProgram) {
    QTemporaryDir dataRoot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QM_DATA_ROOT"), dataRoot.path());
    environment.insert(QStringLiteral("QM_STARTUP_TRACE"), QStringLiteral("1"));
    if (Server().Display().isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("DISPLAY"), Server().Display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(aProgram, {});
    TStartTrace trace;
    while (trace.PeakRssKib < 0 && process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            const QStringList fields = QString::fromLocal8Bit(process.readLine()).split(u' ');
            if (fields.size() < 3 || fields[0] != QLatin1String("qm-startup")) continue;
            if (fields[2].trimmed() == QLatin1String("first-paint"))
                trace.FirstPaintMs = fields[1].toDouble();
            if (fields[2] == QLatin1String("first-idle") && fields.size() >= 5)
                trace.PeakRssKib = fields[4].toDouble();
        }
    }
    process.terminate();
    process.waitForFinished(60000);
    return trace;
}

void RunStarts(benchmark::State& aState, const QString& aProgram) {
    double rss = 0;
    int count = 0;
    for (auto _ : aState) {
        const TStartTrace trace = StartOnce(aProgram);
        if (trace.FirstPaintMs < 0 || trace.PeakRssKib < 0) {
            aState.SkipWithError("the program gave no start-up trace");
            return;
        }
        aState.SetIterationTime(trace.FirstPaintMs / 1000.0);
        rss += trace.PeakRssKib;
        ++count;
    }
    aState.counters["peak_rss_mib"] = count ? rss / count / 1024.0 : 0;
    aState.SetLabel(Server().Display().isEmpty() ? "offscreen" : "xcb on Xvfb");
}

void BM_QuillmarkStart(benchmark::State& aState) {
    RunStarts(aState, QStringLiteral(QM_PROGRAM));
}

void BM_PlainWidgetsStart(benchmark::State& aState) {
    RunStarts(aState, QStringLiteral(QM_PLAIN_WIDGETS_PROGRAM));
}

BENCHMARK(BM_PlainWidgetsStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuillmarkStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
