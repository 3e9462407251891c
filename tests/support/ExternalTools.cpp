#include "support/ExternalTools.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qm::test {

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
    ProcessResult result;
    QProcess process;
    process.start(aProgram, aArguments);
    if (!process.waitForStarted(10000)) return result;
    if (!aInput.isEmpty()) process.write(aInput);
    process.closeWriteChannel();
    if (!process.waitForFinished(aTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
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
    QStringList arguments{QStringLiteral("-c"), aScript};
    arguments += aArguments;
    return RunProcess(PythonPath(), arguments, aInput);
}

}  // namespace qm::test
