#pragma once

#include <QString>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"

// GoogleTest would print a QString as a list of bytes. It finds this overload by
// argument-dependent lookup, so it lives where QString lives: the global namespace.
// tests/CMakeLists.txt includes this header in every test file, since one file
// without it would bring the byte printer back for the whole program.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace qm::test {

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

inline std::string ToStdString(const QString& aText) {
    return aText.toStdString();
}

}  // namespace qm::test

// Ends the test when something scripts/setup installs is missing: a failure
// under QM_REQUIRE_TOOLS=1 (as scripts/test and CI run), a skip with a message
// otherwise. Used in a test body or in SetUp.
#define QM_REQUIRE_AVAILABLE(available, kind, name)                                     \
    do {                                                                                \
        if (!(available)) {                                                             \
            if (qm::test::RequireToolsSet())                                            \
                FAIL() << "required " kind " missing: " << qm::test::ToStdString(name); \
            GTEST_SKIP() << kind " missing: " << qm::test::ToStdString(name);           \
        }                                                                               \
    } while (0)

// A program: QM_REQUIRE_TOOL("ots-sanitize").
#define QM_REQUIRE_TOOL(program) \
    QM_REQUIRE_AVAILABLE(qm::test::ToolAvailable(program), "tool", program)
// A module of the Debian interpreter: QM_REQUIRE_PYTHON_MODULE("fontTools").
#define QM_REQUIRE_PYTHON_MODULE(module)                                                          \
    QM_REQUIRE_AVAILABLE(qm::test::RunPython(QStringLiteral("import ") + (module)).ExitCode == 0, \
                         "python module", module)
// A file such as an installed font: QM_REQUIRE_FILE(kDejaVuSans.File).
#define QM_REQUIRE_FILE(path) QM_REQUIRE_AVAILABLE(qm::test::FileAvailable(path), "file", path)
