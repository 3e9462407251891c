/*
 * Tests the helpers for file names, folders, version texts, registry values and the launching of
 * programs. Most of them work on real files in the temporary folder or below the data root, and
 * several build up state step by step, so the order of calls inside a test matters. The launch
 * tests replace the program starter and the message box with recorders and then compare what was
 * recorded.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/desktop/ShellHooks.h"
#include "core/system/FileVersionInfo.h"
#include "core/system/SystemUtils.h"
#include "core/system/UnixDateTime.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// Creates the parent folders first, so a test can write to a path that doesn't exist yet. The
// default content serves tests that only need the file to be there. A failed open leaves this
// helper but not the calling test.
void WriteFile(const QString& aPath, const QByteArray& aBytes = "x") {
    QDir().mkpath(QFileInfo(aPath).path());
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

// Gives an empty array for a missing file too, so the comparisons with real content below also
// prove that the file exists.
QByteArray ReadFile(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records launches and messages instead of starting programs or showing boxes.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The launcher is static and so outlives the fixture, while the lambda captures this;
        // TearDown has to take it out again.
        TSystemUtils::SetLauncher([this](const QString& aProgram, const QStringList& aArguments) {
            Launches.emplace_back(aProgram, aArguments);
            return LaunchSucceeds;
        });
        // Answers as if the user had pressed OK, so no test waits for a click.
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                Messages.append(aMsg);
                return mrOk;
            });
    }
    // Without this, a later launch or message would call into a fixture that has been destroyed.
    void TearDown() override {
        TSystemUtils::SetLauncher(nullptr);
        SetLocalizedMessageDlg(nullptr);
    }

    // Program and arguments of each launch, in the order of the calls.
    std::vector<std::pair<QString, QStringList>> Launches;
    QStringList Messages;
    // What the replaced launcher returns. A launch is recorded even when this is false, so a
    // refused start still counts in Launches.
    bool LaunchSucceeds = true;
};

TEST(SystemUtils, ValidFileNames) {
    // Forbidden and control characters are dropped, not replaced, and spaces at the ends go too.
    // When nothing is left, as with " :?* ", the name becomes "file".
    const std::pair<const char*, const char*> cases[] = {
        {"  Draft: version 2?.ttf  ", "Draft version 2.ttf"},
        {"a/b\\c|d*e<f>g\"h~i", "abcdefghi"},
        {" :?* ", "file"},
        {"", "file"},
        {"tab\there", "tabhere"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(TSystemUtils::GetValidFileName(QString::fromUtf8(input)),
                  QString::fromUtf8(expected))
            << input;
    // Characters above 255 stay.
    EXPECT_EQ(TSystemUtils::GetValidFileName(QStringLiteral("Schrift \u263A")),
              QStringLiteral("Schrift \u263A"));
}

TEST(SystemUtils, ForceUniqueFileName) {
    const QString folder = test::TempDir();
    const QString name = folder + QStringLiteral("/x.ttf");
    // A free name comes back unchanged, so the folder must not hold an x.ttf when the test starts.
    EXPECT_EQ(TSystemUtils::ForceUniqueFileName(name), name);
    WriteFile(name);
    EXPECT_EQ(TSystemUtils::ForceUniqueFileName(name), folder + QStringLiteral("/x (1).ttf"));
    WriteFile(folder + QStringLiteral("/x (1).ttf"));
    // The original name is passed again: with x.ttf and x (1).ttf both taken, the count goes on to
    // 2. The number stands before the extension, or at the end when there is none.
    EXPECT_EQ(TSystemUtils::ForceUniqueFileName(name), folder + QStringLiteral("/x (2).ttf"));
    WriteFile(folder + QStringLiteral("/noext"));
    EXPECT_EQ(TSystemUtils::ForceUniqueFileName(folder + QStringLiteral("/noext")),
              folder + QStringLiteral("/noext (1)"));
}

TEST(SystemUtils, VersionTexts) {
    EXPECT_EQ(TSystemUtils::AppName(), QStringLiteral("Quillmark"));
    // A minor version of 0 is left out of the name, while 1 is shown.
    EXPECT_EQ(TSystemUtils::AppNameVersion(9, 0), QStringLiteral("Quillmark 9"));
    EXPECT_EQ(TSystemUtils::AppNameVersion(9, 1), QStringLiteral("Quillmark 9.1"));
    EXPECT_EQ(TSystemUtils::AppNameVersion(), QStringLiteral("Quillmark 9"));
    EXPECT_EQ(TSystemUtils::AppVersion(), QStringLiteral("9.0.0.0"));

    const std::pair<const char*, const char*> splits[] = {{"9.0.0.323", "9.0"},
                                                          {"9.0.2.323", "9.0.2"}};
    for (const auto& [version, withoutBuild] : splits) {
        TFileVersionInfo info;
        info.FileVersion = QString::fromLatin1(version);
        SplitFileVersion(info);
        EXPECT_EQ(info.FileVersionWithoutBuild, QString::fromLatin1(withoutBuild));
        EXPECT_EQ(info.FileBuildVersion, QStringLiteral("323"));
    }
    EXPECT_EQ(FileVersionInfo().FullProductName, QStringLiteral("Quillmark 9.0.0.0"));
    TFileVersionInfo other;
    // A file without version data is reported by the return value, not by an exception.
    EXPECT_FALSE(ReadFileVersionInfo(QStringLiteral("/bin/sh"), other));
}

TEST(SystemUtils, ModuleHashIsTheMd5OfTheProgram) {
    QM_REQUIRE_TOOL("md5sum");
    const test::ProcessResult result =
        test::RunProcess(QStringLiteral("md5sum"), {TSystemUtils::ModuleFileName()});
    ASSERT_EQ(result.ExitCode, 0);
    // md5sum prints 32 hex digits and then the file name, so only the digits are compared.
    EXPECT_EQ(TSystemUtils::ModuleHash(), QString::fromLatin1(result.StdOut.left(32)));
    EXPECT_TRUE(TSystemUtils::AppPath().endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(TSystemUtils::AppFileName()).isExecutable());
}

TEST(SystemUtils, FoldersLieBelowTheDataRoot) {
    const QString root = qEnvironmentVariable("QM_DATA_ROOT");
    // The expected paths are all built on this variable, so the test stops when the environment
    // doesn't set it.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(TSystemUtils::GetUserAppDataFolder(), root + QStringLiteral("/config"));
    EXPECT_EQ(TSystemUtils::GetPublicPath(), root + QStringLiteral("/state"));
    EXPECT_EQ(TSystemUtils::GetSettingsFolder(),
              root + QStringLiteral("/config/Orvanta/Quillmark/9.0"));
    EXPECT_EQ(TSystemUtils::GetProductDataFolder(), TSystemUtils::GetSettingsFolder());
    EXPECT_EQ(TSystemUtils::PersonalFontsFolder(), root + QStringLiteral("/documents/Fonts"));

    QString path;
    // With false as the last argument the file needn't exist: the call succeeds, fills in the path
    // and makes the Templates folder, as the next checks show.
    EXPECT_TRUE(TSystemUtils::GetDataPath(QStringLiteral("Templates"), QStringLiteral("a.dat"),
                                          path, false));
    EXPECT_EQ(path, TSystemUtils::GetSettingsFolder() + QStringLiteral("/Templates/a.dat"));
    EXPECT_TRUE(
        QFileInfo(TSystemUtils::GetSettingsFolder() + QStringLiteral("/Templates")).isDir());
    // With true the file itself has to be there. An a.dat left from an earlier run would make this
    // check fail.
    EXPECT_FALSE(TSystemUtils::GetDataPath(QStringLiteral("Templates"), QStringLiteral("a.dat"),
                                           path, true));
    WriteFile(path);
    EXPECT_TRUE(TSystemUtils::GetDataPath(QStringLiteral("Templates"), QStringLiteral("a.dat"),
                                          path, true));
    EXPECT_TRUE(
        TSystemUtils::GetBestDataPath(QStringLiteral("Templates"), QStringLiteral("a.dat"), path));
    // No b.dat is written here, so there is no best path to find.
    EXPECT_FALSE(
        TSystemUtils::GetBestDataPath(QStringLiteral("Templates"), QStringLiteral("b.dat"), path));
}

TEST(SystemUtils, FontsFolderNames) {
    const QString fonts = TSystemUtils::FontsFolderEx();
    // A bare name is placed in the fonts folder, a full path stays as it is and white space at the
    // end is cut off. A blank name gives an empty string, not the folder itself.
    EXPECT_EQ(TSystemUtils::IncludeFontsFolder(QStringLiteral("Hand.ttf")),
              fonts + QStringLiteral("/Hand.ttf"));
    EXPECT_EQ(TSystemUtils::IncludeFontsFolder(QStringLiteral("/home/a/Hand.ttf")),
              QStringLiteral("/home/a/Hand.ttf"));
    EXPECT_EQ(TSystemUtils::IncludeFontsFolder(QStringLiteral("Hand.ttf \t")),
              fonts + QStringLiteral("/Hand.ttf"));
    EXPECT_EQ(TSystemUtils::IncludeFontsFolder(QStringLiteral("  ")), QString());
    // The reverse way: the folder is removed only from files in it, and other paths keep theirs.
    EXPECT_EQ(TSystemUtils::ExcludeFontsFolder(fonts + QStringLiteral("/Hand.ttf")),
              QStringLiteral("Hand.ttf"));
    EXPECT_EQ(TSystemUtils::ExcludeFontsFolder(QStringLiteral("/home/a/Hand.ttf")),
              QStringLiteral("/home/a/Hand.ttf"));
    // Neither the case of the letters nor a slash at the end matters, but a folder below the fonts
    // folder doesn't count as it.
    EXPECT_TRUE(TSystemUtils::IsFontsFolder(fonts.toUpper() + u'/'));
    EXPECT_FALSE(TSystemUtils::IsFontsFolder(fonts + QStringLiteral("/sub")));
}

TEST(SystemUtils, SmallFileHelpers) {
    EXPECT_EQ(TSystemUtils::ExtractFileNameFromURL(QStringLiteral("https://example.org/a/b.zip")),
              QStringLiteral("b.zip"));
    EXPECT_EQ(TSystemUtils::ExtractFileNameFromURL(QStringLiteral("b.zip")),
              QStringLiteral("b.zip"));
    QString temp;
    ASSERT_TRUE(TSystemUtils::TryGetTempFileName(temp));
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("tmp")));
    EXPECT_EQ(TSystemUtils::GetFileSize(temp), 0);
    TSystemUtils::DeleteFile(temp);
    EXPECT_FALSE(QFileInfo::exists(temp));
    // Ctrl is found among other modifiers; it needn't be the only one pressed.
    EXPECT_TRUE(TSystemUtils::IncludesCtrlCommand(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(TSystemUtils::IncludesCtrlCommand(Qt::ShiftModifier));
    // These date values count days, so seconds are added as fractions of a day.
    EXPECT_EQ(DateTimeToUnixTime(UnixDateDelta + 1.5 / SecsPerDay), 2);  // a half goes to even
    // 2.5 seconds go down to 2, where rounding halves up would give 3; the line above alone
    // couldn't tell the two ways apart.
    EXPECT_EQ(DateTimeToUnixTime(UnixDateDelta + 2.5 / SecsPerDay), 2);
}

TEST(SystemUtils, ReplaceFiles) {
    const QString folder = test::TempDir();
    const QString from = folder + QStringLiteral("/new.ttf"),
                  to = folder + QStringLiteral("/old.ttf");
    // Neither file exists yet, so this is the case of a missing source.
    EXPECT_THROW(TSystemUtils::ReplaceFileEx(from, to), EFileNotFoundException);
    WriteFile(from, "new");
    WriteFile(to, "old");
    TSystemUtils::ReplaceFileEx(from, to);
    EXPECT_EQ(ReadFile(to), QByteArray("new"));
    // The source is moved, not copied, so its name is free again for the next step.
    EXPECT_FALSE(QFileInfo::exists(from));

    WriteFile(from, "newer");
    TSystemUtils::ReplaceFile(from, to);
    EXPECT_EQ(ReadFile(to), QByteArray("newer"));
    // The replacement above used up the source, so this second call finds none. ReplaceFile
    // reports that with EInOutError, whereas ReplaceFileEx throws EFileNotFoundException.
    EXPECT_THROW(TSystemUtils::ReplaceFile(from, to), EInOutError);
}

// The file never existed, so no try can succeed. A missing file counts as a failure here and not
// as already deleted.
TEST(SystemUtils, DeleteFileExRaisesAfterItsTries) {
    EXPECT_THROW(TSystemUtils::DeleteFileEx(test::TempDir() + QStringLiteral("/missing")),
                 EInOutError);
}

TEST(SystemUtils, RegistryValuesAndSiblingPrograms) {
    TMemoryStream value;
    // Expects a registry without this value; the same call succeeds once SetRegValue has stored
    // it.
    EXPECT_FALSE(TSystemUtils::GetRegValue(HKEY_CURRENT_USER,
                                           QStringLiteral("\\SOFTWARE\\Orvanta\\Quillmark"),
                                           QStringLiteral("Window"), value));
    // The length is explicit because the data holds a zero byte. Reading back all four bytes shows
    // that values are kept as binary data, not as text.
    TMemoryStream stored(QByteArray("\x01\x02\x00\xFF", 4));
    TSystemUtils::SetRegValue(HKEY_CURRENT_USER, QStringLiteral("\\SOFTWARE\\Orvanta\\Quillmark"),
                              QStringLiteral("Window"), stored);
    ASSERT_TRUE(TSystemUtils::GetRegValue(HKEY_CURRENT_USER,
                                          QStringLiteral("\\SOFTWARE\\Orvanta\\Quillmark"),
                                          QStringLiteral("Window"), value));
    EXPECT_EQ(value.Bytes(), QByteArray("\x01\x02\x00\xFF", 4));

    // Without a stored path the answer is an empty string. Once the folder is stored below, the
    // program's own name is added to it.
    EXPECT_EQ(TSystemUtils::GetGlyphoraExeFileName(), QString());
    TMemoryStream path(QByteArray("/opt/orvanta/glyphora"));
    TSystemUtils::SetRegValue(HKEY_LOCAL_MACHINE,
                              QStringLiteral("\\SOFTWARE\\Orvanta\\Glyphora\\Settings"),
                              QStringLiteral("Path"), path);
    EXPECT_EQ(TSystemUtils::GetGlyphoraExeFileName(),
              QStringLiteral("/opt/orvanta/glyphora/glyphora"));
    EXPECT_EQ(TSystemUtils::GetFontvaultExeFileName(), QString());
}

TEST_F(LaunchTest, FilesGoToTheDesktopAndProgramsStartThemselves) {
    const QString folder = test::TempDir();
    const QString document = folder + QStringLiteral("/manual.pdf");
    WriteFile(document);
    EXPECT_TRUE(TSystemUtils::LaunchFile(document));
    // A web address goes to xdg-open unchanged, although no file of that name exists.
    EXPECT_TRUE(TSystemUtils::LaunchFile(QStringLiteral("https://example.org/")));
    const QString program = folder + QStringLiteral("/tool");
    WriteFile(program, "#!/bin/sh\n");
    // Gives the script its execute permission, so that it is a program that could really be
    // started.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The argument text is split at spaces outside quotes: --open "a b.ttf" becomes two arguments,
    // the second without its quotes.
    EXPECT_TRUE(TSystemUtils::ExecuteApplication(program, QStringLiteral("--open \"a b.ttf\"")));
    // Stops the test before the entries below are read from a list that is too short.
    ASSERT_EQ(Launches.size(), 3u);
    EXPECT_EQ(Launches[0], std::make_pair(QStringLiteral("xdg-open"), QStringList{document}));
    EXPECT_EQ(Launches[1], std::make_pair(QStringLiteral("xdg-open"),
                                          QStringList{QStringLiteral("https://example.org/")}));
    EXPECT_EQ(Launches[2], std::make_pair(program, QStringList{QStringLiteral("--open"),
                                                               QStringLiteral("a b.ttf")}));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(LaunchTest, LaunchExternalTellsTheUserWhatWentWrong) {
    const QString missing = test::TempDir() + QStringLiteral("/QuillmarkManual.pdf");
    TSystemUtils::LaunchExternal(missing, QStringLiteral("user manual"));
    // With neither file nor description, the message speaks of an external application and ends in
    // a space, as there is no path to add.
    TSystemUtils::LaunchExternal(QString());
    WriteFile(missing);
    // The file exists from here on, so the third call gets as far as the launcher and fails there.
    LaunchSucceeds = false;
    TSystemUtils::LaunchExternal(missing, QStringLiteral("user manual"));
    EXPECT_EQ(Messages,
              (QStringList{QStringLiteral("Can not open user manual. File not found. ") + missing,
                           QStringLiteral("Can not open external application. File not found. "),
                           QStringLiteral("Can not open user manual.")}));
    // The first two calls ended before the launcher, so only the third one was recorded.
    EXPECT_EQ(Launches.size(), 1u);
}

}  // namespace
}  // namespace qm
