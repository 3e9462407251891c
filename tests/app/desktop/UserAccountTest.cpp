/*
 * Compares the account and version functions with what the system itself reports, and runs real
 * shell commands to see how exit codes, output and failures come back. An ordinary nonzero exit is
 * a result for the caller, while a program that cannot start or is killed raises an Exception.
 */
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/desktop/UserAccount.h"
#include "app/desktop/VersionInfo.h"
#include "core/system/SystemUtils.h"
#include "rtl/Exceptions.h"

namespace qm {
namespace {

TEST(UserAccount, NameAndRights) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(entry->pw_name));
    // The name follows the real user id and the rights follow the effective one; the two can
    // differ in a setuid program.
    EXPECT_EQ(IsProcessElevated(), ::geteuid() == 0);
}

TEST(UserAccount, ElevatedCommands) {
    // "a b" stays one argument, as no shell splits the list.
    EXPECT_EQ(ElevatedCommand("/usr/bin/installer", {"a b", "c"}, true),
              QStringList({"/usr/bin/installer", "a b", "c"}));
    EXPECT_EQ(ElevatedCommand("/usr/bin/installer", {"a b", "c"}, false),
              QStringList({"pkexec", "/usr/bin/installer", "a b", "c"}));
}

// With administrator rights already the program runs directly; pkexec, which
// asks for a password, is replaced by a stand-in in the install tests.
TEST(UserAccount, RunningElevated) {
    const TProgramRun run =
        RunElevated(QStringLiteral("sh"), {"-c", "echo out; echo err >&2; exit 3"}, true);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Output, QByteArray("out\n"));
    EXPECT_EQ(run.Errors, QByteArray("err\n"));
    EXPECT_THROW(RunElevated(QStringLiteral("/nonexistent/installer"), {}, true), Exception);
    EXPECT_THROW(RunCommand({QStringLiteral("qm-no-such-program")}), Exception);
    // A program that does not end normally is no answer.
    EXPECT_THROW(
        RunCommand({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("kill -9 $$")}),
        Exception);
}

TEST(VersionInfo, OnlyTheProgramsOwnFile) {
    TVersionInfo info;
    info.Comments = QStringLiteral("kept");
    EXPECT_FALSE(ReadVersionInfo(QStringLiteral("/bin/sh"), info));
    // A refused file leaves the caller's structure as it was.
    EXPECT_EQ(info.Comments, QStringLiteral("kept"));
    EXPECT_TRUE(ReadVersionInfo(TSystemUtils::AppFileName(), info));
    EXPECT_EQ(info.FileVersion, QStringLiteral("9.0.0.0"));
    EXPECT_EQ(info.FileVersionEx.Major, 9);
    EXPECT_EQ(info.FileVersionEx.Version(), uint64_t(9) << 48);
    EXPECT_EQ(info.ProductName, QStringLiteral("Quillmark"));
}

}  // namespace
}  // namespace qm
