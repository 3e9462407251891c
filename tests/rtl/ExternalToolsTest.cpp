// The runner of external programs every oracle test goes through: what it
// hands in and takes back must be the child's, byte for byte.
#include <gtest/gtest.h>

#include "support/ExternalTools.h"
#include "support/ScopedVariable.h"
#include "support/TestSupport.h"

using namespace qm;

// More input than a pipe holds, echoed back while it is still being written:
// a runner that wrote everything before reading would wait for ever.
TEST(ExternalTools, RunProcessPassesInputAndKeepsTheOutputsApart) {
    QByteArray input;
    for (int i = 0; i < 40000; ++i)
        input += QByteArray::number(i) + '\n';
    const test::ProcessResult copy = test::RunProcess(QStringLiteral("cat"), {}, input);
    EXPECT_EQ(copy.ExitCode, 0);
    EXPECT_EQ(copy.StdOut, input);
    EXPECT_TRUE(copy.StdErr.isEmpty());

    const test::ProcessResult split =
        test::RunProcess(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    EXPECT_EQ(split.ExitCode, 3);
    EXPECT_EQ(split.StdOut, "out\n");
    EXPECT_EQ(split.StdErr, "err\n");
}

// A child that does not start, dies of a signal, stops reading its input or
// outlives the time limit gives no exit code; the test process survives them all.
TEST(ExternalTools, RunProcessReportsChildrenThatFail) {
    EXPECT_EQ(test::RunProcess(QStringLiteral("/nonexistent/program"), {}).ExitCode, -1);
    EXPECT_EQ(test::RunProcess(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("kill -9 $$")})
                  .ExitCode,
              -1);
    const test::ProcessResult closed = test::RunProcess(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo done")},
        QByteArray(1 << 20, 'x'));
    EXPECT_EQ(closed.ExitCode, 0);
    EXPECT_EQ(closed.StdOut, "done\n");
    const test::ProcessResult late =
        test::RunProcess(QStringLiteral("sleep"), {QStringLiteral("600")}, {}, 100);
    EXPECT_EQ(late.ExitCode, -1);
}

// A caller without a UTF-8 locale (a shell without LANG, a container) must not
// change what a child makes of its text: hb-shape converts its text argument
// from the locale's encoding and refuses every byte above 127 in the C locale.
TEST(ExternalTools, RunProcessHandsTextOverWhateverTheCallersLocale) {
    QM_REQUIRE_TOOL("hb-shape");
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(font);
    for (const char* locale : {"C", "POSIX", ""}) {
        SCOPED_TRACE(locale);
        const test::TScopedVariable all("LC_ALL", locale);
        const test::TScopedVariable type("LC_CTYPE", locale);
        const test::TScopedVariable language("LANG", locale);
        const test::ProcessResult shaped =
            test::RunProcess(QStringLiteral("hb-shape"),
                             {QStringLiteral("--no-positions"), QStringLiteral("--no-clusters"),
                              font, QStringLiteral("\u00E9\u0416\u2192")});
        EXPECT_EQ(shaped.ExitCode, 0) << shaped.StdErr.toStdString();
        EXPECT_EQ(shaped.StdOut.trimmed(), "[eacute|uni0416|arrowright]");
    }
}
