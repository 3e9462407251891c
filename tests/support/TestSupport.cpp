/*
 * Locates fixtures and scratch folders for tests and runs outside programs to completion,
 * collecting their exit code and output. RunPython goes through RunProcess, which blocks the
 * caller until the program ends or its time is up.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace qm::test {

namespace {

QTemporaryDir& Root() {
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qm-test-XXXXXX"));
    return root;
}

}  // namespace

QString DataPath(const QString& aRelative) {
    return QStringLiteral(QM_TEST_DATA_DIR) + QLatin1Char('/') + aRelative;
}

QString TempDir() {
    const QString path =
        Root().path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

// A name with a slash is checked as a path; a bare name is searched for in PATH.
bool ToolAvailable(const QString& aProgram) {
    if (aProgram.contains(QLatin1Char('/'))) return QFileInfo(aProgram).isExecutable();
    return !QStandardPaths::findExecutable(aProgram).isEmpty();
}

bool RequireToolsSet() {
    return qEnvironmentVariable("QM_REQUIRE_TOOLS") == QLatin1String("1");
}

ProcessResult RunProcess(const QString& aProgram, const QStringList& aArguments,
                         const QByteArray& aInput, int aTimeoutMs) {
    ProcessResult result;
    QProcess process;
    process.start(aProgram, aArguments);
    // Starting has its own limit of 10 seconds, apart from aTimeoutMs.
    if (!process.waitForStarted(10000)) return result;
    if (!aInput.isEmpty()) process.write(aInput);
    // Closing the channel sends end of file; a program that reads its input to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(aTimeoutMs)) {
        process.kill();
        // Waits for the killed program to be gone before process is destroyed. Output gathered so
        // far is dropped.
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() is not meaningful, so -1 stands for it.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.StdOut = process.readAllStandardOutput();
    result.StdErr = process.readAllStandardError();
    return result;
}

QString PythonPath() {
    return QStringLiteral("/usr/bin/python3");
}

ProcessResult RunPython(const QString& aScript, const QStringList& aArguments,
                        const QByteArray& aInput) {
    // With -c the script sees aArguments from sys.argv[1] on.
    QStringList arguments{QStringLiteral("-c"), aScript};
    arguments += aArguments;
    return RunProcess(PythonPath(), arguments, aInput);
}

}  // namespace qm::test
