#include "app/desktop/UserAccount.h"

#include <pwd.h>
#include <unistd.h>
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "rtl/Exceptions.h"

namespace qm {

QString GetWindowsUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_name ? QString::fromLocal8Bit(found->pw_name) : QString();
}

bool IsProcessElevated() {
    return ::geteuid() == 0;
}

QStringList ElevatedCommand(const QString& aProgram, const QStringList& aArguments,
                            bool aElevated) {
    QStringList command;
    if (!aElevated) command.append(QStringLiteral("pkexec"));
    command.append(aProgram);
    command.append(aArguments);
    return command;
}

int RunElevated(const QString& aProgram, const QStringList& aArguments) {
    QStringList command = ElevatedCommand(aProgram, aArguments, IsProcessElevated());
    const QString program = QStandardPaths::findExecutable(command.takeFirst());
    if (program.isEmpty())
        throw Exception(QStringLiteral("Cannot start %1 with administrator rights.").arg(aProgram));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, command);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        throw Exception(QStringLiteral("Cannot start %1 with administrator rights.").arg(aProgram));
    return process.exitCode();
}

}  // namespace qm
