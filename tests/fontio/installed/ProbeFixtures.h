#pragma once

#include <QDir>
#include <QString>

#include "support/ExternalTools.h"
#include "support/TestData.h"

namespace qm::test {

// The folder of the small fonts probe_fonts.py makes with fontTools, made once
// per test program in the temporary directory; empty when they could not be
// made (without fontTools: the tests that need them skip before asking).
inline QString ProbeFixtureFolder() {
    static const QString folder = [] {
        const QString path = TempDir() + QStringLiteral("/probe-fixtures");
        QDir().mkpath(path);
        const ProcessResult made = RunProcess(
            PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/probes/probe_fonts.py"),
                           QStringLiteral("make"), path});
        return made.ExitCode == 0 ? path : QString();
    }();
    return folder;
}

}  // namespace qm::test
