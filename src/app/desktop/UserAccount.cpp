/*
 * Tells who runs the process and runs other programs to their end, as root when needed.
 * RunElevated has ElevatedCommand build a list, program first, and hands it to RunCommand. Failing
 * to run raises an exception, whereas a nonzero exit code is an ordinary result for the caller to
 * judge.
 */
#include "app/desktop/UserAccount.h"

#include <pwd.h>
#include <unistd.h>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "rtl/Exceptions.h"

namespace qm {

QString GetWindowsUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. It doubles up to 1 MiB: from 16384 bytes that takes
    // six rounds.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // pw_name points into the local buffer, so the text is copied out before returning.
    return found && found->pw_name ? QString::fromLocal8Bit(found->pw_name) : QString();
}

bool IsProcessElevated() {
    return ::geteuid() == 0;
}

QStringList ElevatedCommand(const QString& aProgram, const QStringList& aArguments,
                            bool aElevated) {
    // Named as every program we start is, so that the package check of
    // tests/scripts/setup_packages.py finds it.
    const QString elevationProgram = QStringLiteral("pkexec");
    QStringList command;
    if (!aElevated) command.append(elevationProgram);
    command.append(aProgram);
    command.append(aArguments);
    return command;
}

TProgramRun RunCommand(QStringList aCommand) {
    if (aCommand.isEmpty()) throw Exception(QStringLiteral("No program to run."));
    QString program = aCommand.takeFirst();
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) throw Exception(QStringLiteral("%1 was not found").arg(program));
        program = found;
    }
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError aError) {
        // QProcess emits no finished signal when the start fails, so this error must end the loop
        // itself; after a crash, finished still comes.
        if (aError == QProcess::FailedToStart) loop.quit();
    });
    process.start(program, aCommand);
    // A start can fail before the loop runs. The quit would then be lost and the loop would wait
    // forever, hence the check of the state.
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        throw Exception(process.errorString());
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TProgramRun RunElevated(const QString& aProgram, const QStringList& aArguments, bool aElevated) {
    return RunCommand(ElevatedCommand(aProgram, aArguments, aElevated));
}

}  // namespace qm
