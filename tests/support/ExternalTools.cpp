#include "support/ExternalTools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

namespace qm::test {

namespace {

// One pipe whose ends close once; both are close-on-exec, so a child gets only
// the copies made for it.
struct Pipe {
    int Read = -1;
    int Write = -1;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    bool Open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        Read = ends[0];
        Write = ends[1];
        return true;
    }
    void CloseRead() { CloseEnd(Read); }
    void CloseWrite() { CloseEnd(Write); }

private:
    static void CloseEnd(int& aEnd) {
        if (aEnd >= 0) close(aEnd);
        aEnd = -1;
    }
};

// Appends what the child wrote to one of its outputs; closes our end at its end.
void ReadAvailable(const pollfd& aPoll, Pipe& aPipe, QByteArray& aData) {
    if (aPoll.fd < 0 || aPoll.revents == 0) return;
    char buffer[65536];
    const ssize_t count = read(aPipe.Read, buffer, sizeof buffer);
    if (count > 0)
        aData.append(buffer, count);
    else if (count == 0 || (errno != EINTR && errno != EAGAIN))
        aPipe.CloseRead();
}

// Our environment with LC_ALL=C.UTF-8 in place of the caller's locale. The
// arguments go out as UTF-8, and a tool that converts them from the locale's
// encoding (hb-shape's text) refuses every byte above 127 in a shell without
// LANG; a fixed locale also keeps numbers and messages the same everywhere.
std::vector<QByteArray> ChildEnvironment() {
    std::vector<QByteArray> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!QByteArray(*entry).startsWith("LC_ALL=")) result.emplace_back(*entry);
    result.emplace_back("LC_ALL=C.UTF-8");
    return result;
}

}  // namespace

bool ToolAvailable(const QString& aProgram) {
    if (aProgram.contains(QLatin1Char('/'))) return QFileInfo(aProgram).isExecutable();
    return !QStandardPaths::findExecutable(aProgram).isEmpty();
}

bool FileAvailable(const QString& aPath) {
    const QFileInfo info(aPath);
    return info.isFile() && info.isReadable();
}

bool RequireToolsSet() {
    return qEnvironmentVariable("QM_REQUIRE_TOOLS") == QLatin1String("1");
}

ProcessResult RunProcess(const QString& aProgram, const QStringList& aArguments,
                         const QByteArray& aInput, int aTimeoutMs) {
    // posix_spawn, not QProcess: Qt starts its children with a clone that shares
    // our memory and runs the C library's intercepted calls in the child, which
    // leaves ThreadSanitizer's record of the calling thread damaged for the rest
    // of the test. glibc's posix_spawn runs nothing of ours in the child.
    static std::once_flag ignorePipeSignal;
    // A child that ends before reading all its input must not end us.
    std::call_once(ignorePipeSignal, [] { signal(SIGPIPE, SIG_IGN); });

    ProcessResult result;
    Pipe input;
    Pipe output;
    Pipe errors;
    if (!input.Open() || !output.Open() || !errors.Open()) return result;

    std::vector<QByteArray> arguments{QFile::encodeName(aProgram)};
    for (const QString& argument : aArguments)
        arguments.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.Write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.Write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Every signal at its default (our ignored SIGPIPE would carry over), none blocked.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    std::vector<QByteArray> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int error = posix_spawnp(&pid, arguments.front().constData(), &actions, &attributes,
                                   argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Only the child keeps its ends: ours would hide the end of its output.
    input.CloseRead();
    output.CloseWrite();
    errors.CloseWrite();
    if (error != 0) return result;
    fcntl(input.Write, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    qsizetype written = 0;
    if (aInput.isEmpty()) input.CloseWrite();
    while (output.Read >= 0 || errors.Read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[3] = {
            {output.Read, POLLIN, 0}, {errors.Read, POLLIN, 0}, {input.Write, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents != 0) {
            const ssize_t count = write(input.Write, aInput.constData() + written,
                                        static_cast<size_t>(aInput.size() - written));
            if (count > 0) written += count;
            // A child that closed its input takes no more.
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == aInput.size())
                input.CloseWrite();
        }
        ReadAvailable(fds[0], output, result.StdOut);
        ReadAvailable(fds[1], errors, result.StdErr);
    }
    input.CloseWrite();
    const bool finished = output.Read < 0 && errors.Read < 0;
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) return ProcessResult{};
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

QString PythonPath() {
    return QStringLiteral("/usr/bin/python3");
}

ProcessResult RunPython(const QString& aScript, const QStringList& aArguments,
                        const QByteArray& aInput) {
    QStringList arguments{QStringLiteral("-c"), aScript};
    arguments += aArguments;
    return RunProcess(PythonPath(), arguments, aInput);
}

}  // namespace qm::test
