#pragma once

// Programs, Python modules and files that scripts/setup installs, and running
// them. Free of GoogleTest: the benchmarks link it too.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm::test {

// True when the external program can be run.
bool ToolAvailable(const QString& aProgram);
// True when the file (a font, a data file) is there to be read.
bool FileAvailable(const QString& aPath);
// QM_REQUIRE_TOOLS=1, as scripts/test and CI set it: whatever scripts/setup
// installs must be there, and a missing one fails the test instead of skipping it.
bool RequireToolsSet();

struct ProcessResult {
    int ExitCode = -1;
    QByteArray StdOut;
    QByteArray StdErr;
};
// Runs a program with arguments and optional standard input. The bound only
// catches a hung tool: it sits below the suite's 600 s per test, so the test
// names the tool, and far above what a tool takes on a loaded machine (a
// fontTools oracle over a large font took over 120 s at load 35).
ProcessResult RunProcess(const QString& aProgram, const QStringList& aArguments,
                         const QByteArray& aInput = QByteArray(), int aTimeoutMs = 540000);
// Runs Python code given as text (python3 -c) with Debian's interpreter, which has
// fontTools and brotli; a script file goes to RunProcess(PythonPath(), ...).
ProcessResult RunPython(const QString& aScript, const QStringList& aArguments = {},
                        const QByteArray& aInput = QByteArray());
// The Debian interpreter ("/usr/bin/python3").
QString PythonPath();

}  // namespace qm::test
