#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

#include <gtest/gtest.h>

#include "rtl/Exceptions.h"

// GoogleTest would print a QString as a list of bytes. It finds this overload by
// argument-dependent lookup, so it lives where QString lives: the global namespace.
// tests/CMakeLists.txt includes this header in every test file, since one file
// without it would bring the byte printer back for the whole program.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace qm::test {

// Data folder of the committed fixtures (tests/data).
QString DataPath(const QString& aRelative);
// A fresh temporary folder for one test; removed when the program ends.
QString TempDir();

// True when the external program can be run. When it is missing a test calls
// QM_REQUIRE_TOOL, which fails under QM_REQUIRE_TOOLS=1 (as in CI) and skips
// with a message otherwise.
bool ToolAvailable(const QString& aProgram);

struct ProcessResult {
    int ExitCode = -1;
    QByteArray StdOut;
    QByteArray StdErr;
};
// Runs a program with arguments and optional standard input, bounded in time.
ProcessResult RunProcess(const QString& aProgram, const QStringList& aArguments,
                         const QByteArray& aInput = QByteArray(), int aTimeoutMs = 120000);
// Runs a Python script with Debian's interpreter, which has fontTools and brotli.
ProcessResult RunPython(const QString& aScript, const QStringList& aArguments = {},
                        const QByteArray& aInput = QByteArray());
// The Debian interpreter ("/usr/bin/python3").
QString PythonPath();

bool RequireToolsSet();

// "Class: message" of the exception aCall raises, or "no exception".
template <typename F>
QString MessageOf(F&& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
    return QStringLiteral("no exception");
}

}  // namespace qm::test

#define QM_REQUIRE_TOOL(program)                                                               \
    do {                                                                                       \
        if (!qm::test::ToolAvailable(program)) {                                               \
            if (qm::test::RequireToolsSet()) FAIL() << "required tool missing: " << (program); \
            GTEST_SKIP() << "tool missing: " << (program);                                     \
        }                                                                                      \
    } while (0)

// For Python modules: QM_REQUIRE_PYTHON_MODULE("fontTools").
#define QM_REQUIRE_PYTHON_MODULE(module)                                               \
    do {                                                                               \
        if (qm::test::RunPython(QStringLiteral("import ") + (module)).ExitCode != 0) { \
            if (qm::test::RequireToolsSet())                                           \
                FAIL() << "required python module missing: " << (module);              \
            GTEST_SKIP() << "python module missing: " << (module);                     \
        }                                                                              \
    } while (0)
