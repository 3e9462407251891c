#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/desktop/UserAccount.h"
#include "app/desktop/VersionInfo.h"
#include "core/system/SystemUtils.h"

namespace qm {
namespace {

TEST(UserAccount, NameAndRights) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(entry->pw_name));
    EXPECT_EQ(IsProcessElevated(), ::geteuid() == 0);
}

TEST(UserAccount, ElevatedCommands) {
    EXPECT_EQ(ElevatedCommand("/usr/bin/installer", {"a b", "c"}, true),
              QStringList({"/usr/bin/installer", "a b", "c"}));
    EXPECT_EQ(ElevatedCommand("/usr/bin/installer", {"a b", "c"}, false),
              QStringList({"pkexec", "/usr/bin/installer", "a b", "c"}));
}

TEST(UserAccount, RunningElevated) {
    if (!IsProcessElevated()) GTEST_SKIP() << "runs pkexec, which would ask for a password";
    // Already root: started directly, its exit code comes back.
    EXPECT_EQ(RunElevated(QStringLiteral("sh"), {"-c", "exit 3"}), 3);
    EXPECT_THROW(RunElevated(QStringLiteral("/nonexistent/installer"), {}), Exception);
}

TEST(VersionInfo, OnlyTheProgramsOwnFile) {
    TVersionInfo info;
    info.Comments = QStringLiteral("kept");
    EXPECT_FALSE(ReadVersionInfo(QStringLiteral("/bin/sh"), info));
    EXPECT_EQ(info.Comments, QStringLiteral("kept"));
    EXPECT_TRUE(ReadVersionInfo(TSystemUtils::AppFileName(), info));
    EXPECT_EQ(info.FileVersion, QStringLiteral("9.0.0.0"));
    EXPECT_EQ(info.FileVersionEx.Major, 9);
    EXPECT_EQ(info.FileVersionEx.Version(), uint64_t(9) << 48);
    EXPECT_EQ(info.ProductName, QStringLiteral("Quillmark"));
}

}  // namespace
}  // namespace qm
