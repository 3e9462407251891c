// A saved font takes the user's file as every save of the program does:
// permissions of an existing file kept, the umask for a new one, a link kept
// with its target replaced, a file the user may not write refused, and a
// failure named by the user's file with the old file whole.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// One row of the format table. Save copies Destination, WOFFVersions and Hinted into the export
// options, Suffix completes the target's file name, and Name labels the failure traces.
struct TFormat {
    const char* Name;
    const char* Suffix;
    TFontDestination Destination;
    // 1 or 2 in the web rows, where IsNewFont derives the expected signature from it. The desktop
    // rows hold 0 and are recognised by Destination before this is read.
    int32_t WOFFVersions;
    bool Hinted;
};

// The order matters within a run: a row's index goes to the child in QM_TEST_SAVE_FORMAT and names
// the folders of the refusal and full-disk tests.
const TFormat kFormats[] = {{"TrueType", "ttf", fdDesktop, 0, false},
                            {"WOFF", "woff", fdWeb, 1, false},
                            {"WOFF2", "woff2", fdWeb, 2, false},
                            {"hinted", "ttf", fdDesktop, 0, true}};

// Begins with none of the signatures IsNewFont accepts, so a file left unreplaced cannot pass as a
// new font.
const QByteArray kOld("old font");

// The first bytes of each format's font.
bool IsNewFont(const QByteArray& aBytes, const TFormat& aFormat) {
    // The length 4 is needed because the signature starts with a zero byte. Without it the array
    // would end there and be empty, and every file starts with an empty array.
    if (aFormat.Destination == fdDesktop) return aBytes.startsWith(QByteArray("\0\1\0\0", 4));
    return aBytes.startsWith(aFormat.WOFFVersions == 2 ? "wOF2" : "wOFF");
}

// Uses lstat, so a link would report its own mode and not its target's. A file that cannot be
// examined gives 0.
mode_t ModeOf(const QString& aPath) {
    struct stat info {};
    return ::lstat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The mode is set by chmod after writing, so the umask has no part in it and even 0444 can be
// given to a file that was just filled. A failed ASSERT leaves this helper but not the test that
// called it.
void WriteOld(const QString& aPath, mode_t aMode) {
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOld);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(aPath).constData(), aMode), 0);
}

// Hidden and system entries are listed too, so a temporary file left behind by a save shows up in
// the comparison. The result is sorted by name, and expected lists must be in the same order.
QStringList FilesIn(const QString& aFolder) {
    return QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sets the umask for one scope. The mask belongs to the whole process, so the destructor must put
// the old one back or later files would be created under it.
struct TUmask {
    mode_t Saved;
    explicit TUmask(mode_t aMask) : Saved(::umask(aMask)) {}
    ~TUmask() { ::umask(Saved); }
};

// Runs one test of this program again in a child: under another user (a
// root that writes anywhere cannot show a refusal), or in a mount namespace
// of its own. The child reports on lines "key=value".
struct TChildRun {
    bool Started = false;
    // Stays -1 when the program could not be started.
    int ExitCode = -1;
    QByteArray Output;
    // Gives the rest of the first line that starts with the key and '=', so "mode=600" yields
    // "600" for "mode". Without such a line the result is a null string.
    QString Value(const char* aKey) const {
        for (const QByteArray& line : Output.split('\n'))
            if (line.startsWith(QByteArray(aKey) + '='))
                return QString::fromUtf8(line.mid(int(strlen(aKey)) + 1));
        return {};
    }
};

// aProgram is the wrapper, such as setpriv or unshare, and aArguments are its own options. This
// program's path and the gtest flags are appended, so the wrapper ends up running the one disabled
// test.
TChildRun RunChild(const QString& aProgram, QStringList aArguments, const QString& aTarget,
                   int aFormat, bool aFillDisk) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited gtest settings would disturb the child: with sharding its single test could fall
    // to another shard and not run, and GTEST_OUTPUT would make it write to the parent's report.
    for (const char* name : {"GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                             "QM_TEST_DATA_ROOT", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QM_TEST_SAVE_TARGET"), aTarget);
    environment.insert(QStringLiteral("QM_TEST_SAVE_FORMAT"), QString::number(aFormat));
    // The child looks at whether this variable is set, not at its value, so it is left out when no
    // full disk is wanted.
    if (aFillDisk)
        environment.insert(QStringLiteral("QM_TEST_SAVE_FULL_DISK"), QStringLiteral("1"));
    aArguments << QCoreApplication::applicationFilePath()
               << QStringLiteral("--gtest_filter=SavedFontFileChild.DISABLED_Save")
               << QStringLiteral("--gtest_also_run_disabled_tests");
    QProcess child;
    child.setProcessEnvironment(environment);
    // Assertion texts and the wrapper's errors land in Output with the key lines, and the callers
    // print them when a run fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(aProgram, aArguments);
    TChildRun run;
    // False when the wrapper is not installed. The caller decides whether that is a failure or a
    // reason to skip.
    run.Started = child.waitForStarted();
    if (!run.Started) return run;
    EXPECT_TRUE(child.waitForFinished(300000));
    run.ExitCode = child.exitCode();
    run.Output = child.readAll();
    return run;
}

class SavedFontFileTest : public test::TExporterTest {
protected:
    // The exception's text, empty when the save succeeded.
    QString Save(const TFormat& aFormat, const QString& aTarget,
                 TExistingFileAction aExisting = efaOverwrite) {
        // All four options are set on each call because fOptions lives as long as the test, and
        // the loops save several formats with it.
        fOptions.FontDestination = aFormat.Destination;
        fOptions.WOFFVersions = aFormat.WOFFVersions;
        fOptions.IncludeHinting = aFormat.Hinted ? tsvAlways : tsvNever;
        fOptions.ExistingFiles = aExisting;
        std::unique_ptr<TFontContainer> font = test::MakeFont();
        TOpenTypeExporter exporter(font.get(), &fOptions);
        const QString message = test::MessageOf([&] { exporter.ExportToFile(aTarget); });
        // IsNewFont sees just the first four bytes, so a font written without its hints would pass
        // there. This check catches it.
        if (aFormat.Hinted) {
            EXPECT_FALSE(exporter.DidHintingFail()) << exporter.HintMessage().toStdString();
        }
        // MessageOf answers "no exception" when nothing was thrown. It becomes an empty string
        // here, so a test can expect QString() for success.
        return message == QStringLiteral("no exception") ? QString() : message;
    }
    // Both values go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside the path would stay as it is.
    static QString Refusal(const QString& aTarget, bool aExisted) {
        return QStringLiteral("EInOutError: Could not save \"%1\": Permission denied.%2")
            .arg(aTarget, aExisted ? QStringLiteral(" The existing file was kept.") : QString());
    }
};

TEST_F(SavedFontFileTest, ExistingFileKeepsItsModeANewOneFollowsTheUmask) {
    QM_REQUIRE_TOOL("ttfautohint");
    struct Case {
        const char* Name;
        mode_t Existing;  // 0: no file there
        mode_t Umask;
        mode_t Expected;
    };
    // The new files' modes are 0666 without the mask's bits: 077 leaves 0600 and 002 leaves 0664.
    // The replaced files carry modes their umask would not give, 0600 under 022 and 0664 under
    // 077, so a save that ignored the old mode would fail.
    for (const TFormat& format : kFormats)
        for (const Case& c : {Case{"private font replaced", 0600, 022, 0600},
                              Case{"group font replaced", 0664, 077, 0664},
                              Case{"new under umask 077", 0, 077, 0600},
                              Case{"new under umask 002", 0, 002, 0664}}) {
            SCOPED_TRACE(std::string(format.Name) + ", " + c.Name);
            const QString folder = test::TempDir();
            const QString target = folder + QStringLiteral("/x.") + QLatin1String(format.Suffix);
            if (c.Existing != 0) WriteOld(target, c.Existing);
            {
                // The mask covers the save alone. The checks below and the next round's folder are
                // made under the usual mask.
                const TUmask mask(c.Umask);
                EXPECT_EQ(Save(format, target), QString());
            }
            EXPECT_EQ(ModeOf(target), c.Expected);
            EXPECT_TRUE(IsNewFont(test::ReadFile(target), format));
            // The target must be the single file left, with no temporary file and no backup beside
            // it.
            EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(target).fileName()});
        }
}

TEST_F(SavedFontFileTest, LinkStaysAndTheFileItNamesGetsTheFont) {
    QM_REQUIRE_TOOL("ttfautohint");
    for (const TFormat& format : kFormats)
        for (const TExistingFileAction action : {efaOverwrite, efaRenameExisting}) {
            SCOPED_TRACE(std::string(format.Name) +
                         (action == efaOverwrite ? ", overwrite" : ", rename existing"));
            const QString folder = test::TempDir();
            const QString suffix = QLatin1Char('.') + QLatin1String(format.Suffix);
            const QString real = QStringLiteral("real") + suffix;
            const QString link = folder + QStringLiteral("/x") + suffix;
            WriteOld(folder + QLatin1Char('/') + real, 0640);
            // The link holds the bare file name, so it is relative to its own folder.
            ASSERT_TRUE(QFile::link(real, link));
            EXPECT_EQ(Save(format, link, action), QString());
            // symLinkTarget gives an absolute path even for a relative link, hence the folder in
            // the expected value.
            EXPECT_EQ(QFile::symLinkTarget(link), folder + QLatin1Char('/') + real);
            EXPECT_TRUE(IsNewFont(test::ReadFile(link), format));
            EXPECT_EQ(ModeOf(folder + QLatin1Char('/') + real), mode_t(0640));
            QStringList files{real, QStringLiteral("x") + suffix};
            if (action == efaRenameExisting) {
                // The file behind the link is the existing file: it is the one kept.
                const QString kept = QStringLiteral("real (1)") + suffix;
                EXPECT_EQ(test::ReadFile(folder + QLatin1Char('/') + kept), kOld);
                files << kept;
            }
            // FilesIn sorts by name, so the expected list is sorted too; the kept file was
            // appended last.
            files.sort();
            EXPECT_EQ(FilesIn(folder), files);
        }
}

// A read-only font is not replaced, and a folder the user cannot create files
// in takes no new font; the message names the file the user chose. Root
// writes anywhere, so as root another user saves in a child.
TEST_F(SavedFontFileTest, FileTheUserMayNotWriteIsRefused) {
    QM_REQUIRE_TOOL("ttfautohint");
    const bool root = ::geteuid() == 0;
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/qm-readonly-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    // QTemporaryDir creates a folder that its owner alone may enter. The other user must be able
    // to pass through it to reach the targets.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    for (const bool existing : {true, false})
        for (int i = 0; i < int(std::size(kFormats)); ++i) {
            const TFormat& format = kFormats[i];
            SCOPED_TRACE(std::string(format.Name) +
                         (existing ? ", read-only font" : ", read-only folder"));
            const QString folder =
                shared.filePath(QString::number(i) +
                                (existing ? QStringLiteral("-file") : QStringLiteral("-folder")));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString target = folder + QStringLiteral("/x.") + QLatin1String(format.Suffix);
            if (existing) WriteOld(target, 0444);
            const QByteArray path = QFile::encodeName(folder);
            // The read-only font sits in a folder open to everyone, where a rename over it would
            // succeed, so the refusal has to come from the file's own mode. For a new font the
            // folder itself is closed to writing.
            ASSERT_EQ(::chmod(path.constData(), existing ? 0777 : 0555), 0);
            QString message;
            if (root) {
                // Dropping the groups matters as much as changing the user: root's supplementary
                // groups could still grant access.
                const TChildRun run =
                    RunChild(QStringLiteral("setpriv"),
                             {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")},
                             target, i, false);
                ASSERT_TRUE(run.Started) << "setpriv is not there";
                ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
                message = run.Value("message");
            } else {
                message = Save(format, target);
            }
            ::chmod(path.constData(), 0755);
            // Refusal adds the sentence about the kept file just when a file was there before.
            EXPECT_EQ(message, Refusal(target, existing));
            if (existing) {
                EXPECT_EQ(test::ReadFile(target), kOld);
                EXPECT_EQ(ModeOf(target), mode_t(0444));
                EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(target).fileName()});
            } else {
                EXPECT_TRUE(FilesIn(folder).isEmpty());
            }
        }
}

// A full disk: a small file system of its own, mounted in a private mount
// namespace where the test may (as root, or as root of a user namespace).
TEST_F(SavedFontFileTest, FullDiskIsNamedByTheUsersFileAndKeepsTheOldFont) {
    QM_REQUIRE_TOOL("ttfautohint");
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/qm-full-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    // Root needs a mount namespace alone; another user first becomes root of a user namespace
    // through -r. Private propagation keeps the mount from spreading outside, and "--" ends
    // unshare's options so that the gtest flags reach the test program.
    const QStringList namespaceArguments =
        ::geteuid() == 0 ? QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                                       QStringLiteral("private"), QStringLiteral("--")}
                         : QStringList{QStringLiteral("-r"), QStringLiteral("-m"),
                                       QStringLiteral("--propagation"), QStringLiteral("private"),
                                       QStringLiteral("--")};
    for (int i = 0; i < int(std::size(kFormats)); ++i) {
        const TFormat& format = kFormats[i];
        SCOPED_TRACE(format.Name);
        const QString folder = shared.filePath(QString::number(i));
        // The mount point must exist before the child starts. The child's file system is not
        // visible from here, so the checks below use the lines it reports and do not read the
        // folder.
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/x.") + QLatin1String(format.Suffix);
        const TChildRun run =
            RunChild(QStringLiteral("unshare"), namespaceArguments, target, i, true);
        // Checked before the exit code, because a refused namespace or mount is a reason to skip
        // and not a failure. The skip ends the whole test, including the formats still to come.
        if (!run.Started || run.Value("mounted") != QStringLiteral("1"))
            GTEST_SKIP() << "no file system of the test's own can be mounted here: "
                         << run.Output.toStdString();
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_EQ(run.Value("message"),
                  QStringLiteral("EInOutError: Could not save \"%1\": %2. The existing file was "
                                 "kept.")
                      .arg(target, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        EXPECT_EQ(run.Value("old"), QString::fromLatin1(kOld));
        // The child prints the mode in octal without a leading zero, so 0600 arrives as "600".
        EXPECT_EQ(run.Value("mode"), QStringLiteral("600"));
        EXPECT_EQ(run.Value("files"), QStringLiteral("filler,x.") + QLatin1String(format.Suffix));
    }
}

// The child of the two tests above: it saves the font named by the
// environment, after filling a file system of its own when asked.
class SavedFontFileChild : public SavedFontFileTest {};

// The DISABLED_ prefix keeps this out of ordinary runs, where the variables it needs are not set.
// RunChild enables it by flag.
TEST_F(SavedFontFileChild, DISABLED_Save) {
    const QString target = qEnvironmentVariable("QM_TEST_SAVE_TARGET");
    const int format = qEnvironmentVariableIntValue("QM_TEST_SAVE_FORMAT");
    ASSERT_FALSE(target.isEmpty());
    ASSERT_TRUE(format >= 0 && format < int(std::size(kFormats)));
    const QString folder = QFileInfo(target).path();
    if (qEnvironmentVariableIsSet("QM_TEST_SAVE_FULL_DISK")) {
        const QByteArray path = QFile::encodeName(folder);
        // With 4 KiB pages 64k is 16 blocks: one goes to the old font and the filler takes the
        // others.
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0) {
            std::printf("mount failed: %s\n", std::strerror(errno));
            // Returns without a failure, and the missing "mounted=1" line tells the parent to
            // skip.
            return;
        }
        std::printf("mounted=1\n");
        // Must come before the filler, which leaves no room for it.
        WriteOld(target, 0600);
        // Every block taken, so the font's first write finds no space.
        QFile filler(folder + QStringLiteral("/filler"));
        // Unbuffered, so that write reports the system's own result. A buffer would accept blocks
        // the disk has no room for, and the loop would not stop at the right point.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
    }
    // The save comes first, and the lines after it describe what it left behind.
    std::printf("message=%s\n", qPrintable(Save(kFormats[format], target)));
    std::printf("old=%s\n", test::ReadFile(target).constData());
    std::printf("mode=%o\n", unsigned(ModeOf(target)));
    std::printf("files=%s\n", qPrintable(FilesIn(folder).join(u',')));
    // Standard output is a pipe here and is buffered in blocks, so the lines are pushed out before
    // the test ends.
    std::fflush(stdout);
}

}  // namespace
}  // namespace qm
