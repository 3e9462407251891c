#include "core/ipc/ConsoleAppRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/ipc/NamedPipes.h"
#include "platform/WaitableEvent.h"

extern char** environ;

namespace qm {

namespace {

constexpr uint32_t kReadSize = 2048;
constexpr uint32_t kStopTimeout = 5000;
constexpr qsizetype kMessageLimit = 1024;
// Without process descriptors the worker looks at the child this often.
constexpr uint32_t kPollInterval = 50;

// Writing to a pipe whose reader has gone must give EPIPE, not end the program.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

int OpenProcessHandle(pid_t aPid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, aPid, 0));
#else
    (void)aPid;
    errno = ENOSYS;
    return -1;
#endif
}

uint64_t Mix(uint64_t aValue) {
    aValue += 0x9E3779B97F4A7C15ull;
    aValue = (aValue ^ (aValue >> 30)) * 0xBF58476D1CE4E5B9ull;
    aValue = (aValue ^ (aValue >> 27)) * 0x94D049BB133111EBull;
    return aValue ^ (aValue >> 31);
}

}  // namespace

QString NewPipeGuid(const void* aObject) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        uint64_t(QDateTime::currentMSecsSinceEpoch()));
    const uint64_t now = uint64_t(QDateTime::currentMSecsSinceEpoch());
    const uint64_t high =
        Mix(uint64_t(gettid()) << 32 ^ uint64_t(reinterpret_cast<uintptr_t>(aObject)) ^ random());
    const uint64_t low = Mix(now ^ (counter.fetch_add(1) << 40) ^ random());
    const QString hex = QStringLiteral("%1%2")
                            .arg(high, 16, 16, QLatin1Char('0'))
                            .arg(low, 16, 16, QLatin1Char('0'))
                            .toUpper();
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

TThreadedConsoleAppRunner::TThreadedConsoleAppRunner()
    : TThreadEx(QStringLiteral("TThreadedConsoleAppRunner"), true, false),
      fTermEvent(std::make_unique<TWaitableEvent>(true, false)),
      fWriteBuffLock(std::make_unique<std::recursive_mutex>()),
      fPipeName(NewPipeGuid(this)),
      fWritePipe(std::make_unique<TNamedPipeClientSocket>()),
      fDecoder(std::make_unique<QStringDecoder>(QStringDecoder::System)) {
    IgnoreBrokenPipes();
}

TThreadedConsoleAppRunner::~TThreadedConsoleAppRunner() {
    // A runner owned without TThreadExPtr still stops its worker before its
    // members go.
    Terminate();
    BeforeDestruction();
    ClosePipes();
}

void TThreadedConsoleAppRunner::DoOutput(const QByteArray&) {}

void TThreadedConsoleAppRunner::SetError(const QString& aMessage) {
    fLastError = aMessage;
}

void TThreadedConsoleAppRunner::SetError(const QString& aFormat, const TVarRecs& aArgs) {
    SetError(Format(aFormat, aArgs));
}

void TThreadedConsoleAppRunner::DoAppTerminated(uint32_t, const QString&) {}

void TThreadedConsoleAppRunner::SignalTerminate() {
    // The child goes first, so that a worker woken by the event finds its
    // exit code already decided.
    if (fAppState.load() == casRunning) StopChild(0);
    fTermEvent->SetEvent();
}

void TThreadedConsoleAppRunner::StopChild(uint32_t aExitCode) {
    std::lock_guard lock(fProcessLock);
    if (fProcessInfo.ProcessId <= 0 || fProcessInfo.Reaped) return;
    if (fKillExitCode == kExitCodeUnknown) fKillExitCode = aExitCode;
    // The child leads a process group of its own; the group goes with it, so
    // no helper it started keeps running (or keeps our pipes open). The child
    // is not reaped yet, so neither its id nor its group can have been reused.
    kill(-fProcessInfo.ProcessId, SIGKILL);
    kill(fProcessInfo.ProcessId, SIGKILL);
}

void TThreadedConsoleAppRunner::Write(const QByteArray& aData) {
    std::lock_guard lock(fInputLock);
    const char* data = aData.constData();
    qsizetype left = aData.size();
    while (left > 0 && fReadPipeTx >= 0) {
        const ssize_t n = write(fReadPipeTx, data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;  // the child has gone
        // The pipe is full: wait until the child reads, unless the runner is
        // stopped meanwhile (a child that never reads must not hold the caller).
        std::vector<pollfd> fds{pollfd{fReadPipeTx, POLLOUT, 0},
                                pollfd{fTermEvent->Handle(), POLLIN, 0}};
        if (WaitForHandles(fds, INFINITE) != 0) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) return;
    }
}

void TThreadedConsoleAppRunner::CloseInput() {
    std::lock_guard lock(fInputLock);
    if (fReadPipeTx >= 0) close(fReadPipeTx);
    fReadPipeTx = -1;
}

int TThreadedConsoleAppRunner::SetupPipes() {
    // The output pipe: a byte pipe under our name whose server end becomes the
    // child's standard output and standard error.
    TNamedPipeListener listener;
    if (!listener.Listen(fPipeName, pmByte)) return errno;
    TNamedPipeConfig& config = fWritePipe->Config();
    config.SetAccess({parRead, parWrite});
    config.SetReadMode(pmByte);
    config.SetBlockMode(pbmNonBlocking);
    if (!fWritePipe->Connect(fPipeName)) return errno;
    fWritePipeTx = listener.Accept(kStopTimeout);
    if (fWritePipeTx < 0) return errno;
    // The input pipe. Every descriptor is close-on-exec: the child receives
    // only the copies made for it as descriptors 0, 1 and 2.
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return errno;
    fReadPipeRx = input[0];
    std::lock_guard lock(fInputLock);
    fReadPipeTx = input[1];
    // Writes wait in poll, where a stop request can reach them.
    fcntl(fReadPipeTx, F_SETFL, fcntl(fReadPipeTx, F_GETFL) | O_NONBLOCK);
    return 0;
}

QString TThreadedConsoleAppRunner::StartErrorText(int aError) const {
    switch (aError) {
        case ENOENT:
        case ENOTDIR:
            return Format(QStringLiteral("%s not found"), {fFileName});
        case ENOEXEC:
            // The system's message names the file.
            return QStringLiteral("%1: ").arg(fFileName) + SystemErrorMessage(aError);
        default:
            return Format(QStringLiteral("(%d) %s"), {aError, SystemErrorMessage(aError)});
    }
}

void TThreadedConsoleAppRunner::Execute() {
    struct Cleanup {
        TThreadedConsoleAppRunner* Self;
        ~Cleanup() {
            try {
                Self->Terminate();
            } catch (...) {
                // Ending the run matters more than recording it.
            }
            Self->ClosePipes();
        }
    } cleanup{this};

    const int error = SetupPipes();
    fAppState = casFailed;
    if (error != 0) {
        SetError(QStringLiteral("(%d) %s"), {error, SystemErrorMessage(error)});
        DoAppTerminated(kExitCodeUnknown, fLastError);
        return;
    }
    RunChild();
}

void TThreadedConsoleAppRunner::RunChild() {
    const QFileInfo program(fFileName);
    const QByteArray path = QFile::encodeName(program.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(program.absolutePath());
    std::vector<QByteArray> arguments{path};
    for (const QString& parameter : fParameters)
        arguments.push_back(parameter.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fReadPipeRx, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fWritePipeTx, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fWritePipeTx, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own, every signal at its default (our ignored
    // SIGPIPE would otherwise carry over) and nothing blocked.
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = fFileName.isEmpty() ? ENOENT
                                          : posix_spawn(&pid, path.constData(), &actions,
                                                        &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child has its copies now. Ours would keep its input open after it
    // has gone (a writer would then wait for ever) and hide the end of its output.
    close(fReadPipeRx);
    fReadPipeRx = -1;
    close(fWritePipeTx);
    fWritePipeTx = -1;

    if (error != 0) {
        SetError(StartErrorText(error));
        Terminate();
        DoAppTerminated(kExitCodeUnknown, fLastError);
        return;
    }
    {
        std::lock_guard lock(fProcessLock);
        fProcessInfo.ProcessId = pid;
        fProcessInfo.ProcessHandle = OpenProcessHandle(pid);
    }
    fAppState = casRunning;

    bool reading = true;
    bool ended = false;
    fWritePipe->ReadNP(kReadSize);
    for (;;) {
        if (CheckTerminated()) break;
        // A read that failed or reached the end leaves the wait set: its
        // completion would otherwise wake the loop again at once, for as long
        // as the child runs.
        std::vector<pollfd> fds{pollfd{fProcessInfo.ProcessHandle, POLLIN, 0},
                                pollfd{fTermEvent->Handle(), POLLIN, 0},
                                reading ? fWritePipe->ReadCompletion() : pollfd{-1, 0, 0}};
        const uint32_t timeout = fProcessInfo.ProcessHandle >= 0 ? INFINITE : kPollInterval;
        if (WaitForHandles(fds, timeout) == -2) break;
        if (fds[0].revents != 0 || (fProcessInfo.ProcessHandle < 0 && ChildEnded(0))) {
            ended = true;
            break;
        }
        if (fds[1].revents != 0) {
            // A stop of the whole runner ends the child with 0, as Terminate does.
            StopChild(Terminated() ? 0 : kExitCodeStopped);
            if (ChildEnded(kStopTimeout)) {
                ended = true;
                break;
            }
            throw EThreadExException(QStringLiteral("Failed to terminate process (timeout)"));
        }
        if (reading && fds[2].revents != 0) {
            fWritePipe->UpdateReadResult();
            switch (fWritePipe->ReadStatus().Status()) {
                case ssReady:
                    HandleOutput();
                    fWritePipe->ReadNP(kReadSize);
                    break;
                case ssError:
                    reading = false;
                    break;
                default:
                    break;  // woken without data: wait again
            }
        }
    }
    // What the child wrote just before it ended is still in the pipe.
    if (ended && reading) DrainOutput();

    fAppState = casEnded;
    FetchExitCode();
    if (fExitCode.load() != 0 && fLastError.isEmpty()) {
        if (!fMessage.isEmpty())
            SetError(fMessage);
        else
            SetError(QStringLiteral("%s terminated with errorcode %d"),
                     {QFileInfo(FileName()).fileName(), int32_t(fExitCode.load())});
    }
    DoAppTerminated(fExitCode.load(), fLastError);
}

void TThreadedConsoleAppRunner::HandleOutput() {
    const TNamedPipeRWStatus& status = fWritePipe->ReadStatus();
    uint32_t size = 0;
    const uint8_t* buffer = status.GetBuffer(size);
    const QByteArray data(reinterpret_cast<const char*>(buffer), status.BytesTransferred());
    fMessage += fDecoder->decode(data);
    if (fMessage.size() > kMessageLimit) fMessage.clear();
    DoOutput(data);
}

void TThreadedConsoleAppRunner::DrainOutput() {
    // Only what is there already: a helper of the child that still writes
    // must not keep the worker here.
    for (;;) {
        fWritePipe->UpdateReadResult();
        if (fWritePipe->ReadStatus().Status() != ssReady) return;
        HandleOutput();
        fWritePipe->ReadNP(kReadSize);
    }
}

bool TThreadedConsoleAppRunner::ChildEnded(uint32_t aTimeout) {
    if (fProcessInfo.ProcessHandle >= 0)
        return WaitForReadable({fProcessInfo.ProcessHandle}, aTimeout) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeout);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(fProcessInfo.ProcessId), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return true;  // nothing left to wait for
        if (info.si_pid != 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TThreadedConsoleAppRunner::FetchExitCode() {
    // A child still running here (the worker was stopped, or the wait failed)
    // is stopped now: none is left behind.
    if (!ChildEnded(0)) {
        StopChild(Terminated() ? 0 : kExitCodeStopped);
        if (!ChildEnded(kStopTimeout))
            throw EThreadExException(QStringLiteral("Failed to terminate process (timeout)"));
    }
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, id_t(fProcessInfo.ProcessId), &info, WEXITED);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    std::lock_guard lock(fProcessLock);
    fProcessInfo.Reaped = true;
    if (result != 0) {
        SetError(QStringLiteral("(%d) %s"), {error, SystemErrorMessage(error)});
        return;
    }
    if (info.si_code == CLD_EXITED)
        fExitCode = uint32_t(info.si_status);
    else if (fKillExitCode != kExitCodeUnknown)
        fExitCode = fKillExitCode;
    else
        fExitCode = uint32_t(128 + info.si_status);  // ended by a signal, as shells count it
}

void TThreadedConsoleAppRunner::ClosePipes() {
    fWritePipe->Disconnect();
    // A writer waiting for a full input pipe gives up now.
    fTermEvent->SetEvent();
    {
        std::lock_guard lock(fInputLock);
        if (fReadPipeTx >= 0) close(fReadPipeTx);
        fReadPipeTx = -1;
    }
    if (fReadPipeRx >= 0) close(fReadPipeRx);
    fReadPipeRx = -1;
    if (fWritePipeTx >= 0) close(fWritePipeTx);
    fWritePipeTx = -1;
    std::lock_guard lock(fProcessLock);
    if (fProcessInfo.ProcessHandle >= 0) close(fProcessInfo.ProcessHandle);
    fProcessInfo.ProcessHandle = -1;
}

}  // namespace qm
