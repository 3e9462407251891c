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
    std::vector<std::string> args = {path,   "-displayfd", displayFd, "-screen", "0",
                                     screen, "-nolisten",  "tcp",     "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&fPid, path.c_str(), nullptr, nullptr, argv.data(), environ);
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
