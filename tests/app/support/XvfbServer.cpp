#include "XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QStandardPaths>
#include <string>
#include <vector>

extern char** environ;

namespace qm::test {

TXvfbServer::~TXvfbServer() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGTERM);
    int status;
    ::waitpid(fPid, &status, 0);
}

bool TXvfbServer::Start(int aWidth, int aHeight) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string path = program.toStdString();
    const std::string displayFd = std::to_string(fds[1]);
    const std::string screen = std::to_string(aWidth) + "x" + std::to_string(aHeight) + "x24";
    // A test program that dies without its destructor (a sanitizer's report, a
    // crash) must not leave the server behind: it ends once its last client
    // (the program) is gone. It holds none of the program's output either, or
    // the test runner would wait for that output to end.
    std::vector<std::string> args = {path,   "-displayfd", displayFd, "-screen",   "0",
                                     screen, "-nolisten",  "tcp",     "-terminate"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        fPid = -1;
        return false;
    }
    // The server writes its display number once it accepts connections.
    QByteArray number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    if (number.isEmpty()) return false;
    fDisplay = u':' + QString::fromLatin1(number);
    return true;
}

}  // namespace qm::test
