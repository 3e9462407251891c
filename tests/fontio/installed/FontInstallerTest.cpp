/*
 * Runs the font installer as a separate process and judges it by its exit code, the path it
 * prints, its error text and the files in the user's font folder. Each test gets its own temporary
 * font setup, so the folder listings depend on that test's installs alone. The tests expect exit
 * code 0 for an installed font, 1 for a refused source or replacement, and 2 for wrong arguments.
 * Two fixture fonts with different contents show which install a file on disk came from.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "fontio/export/ExportTestSupport.h"
#include "fontio/installed/FontInstaller.h"
#include "fontio/installed/ProbeFixtures.h"
#include "support/ExternalTools.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

const QString kInstaller = QStringLiteral(QM_FONT_INSTALLER);

class FontInstallerTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on the fixtures
    // and the setup.
    void SetUp() override {
        QM_REQUIRE_PYTHON_MODULE(QStringLiteral("fontTools"));
        QM_REQUIRE_TOOL(QStringLiteral("fc-list"));
        fFixtures = ProbeFixtureFolder();
        ASSERT_FALSE(fFixtures.isEmpty());
        ASSERT_TRUE(fSetup.Ok());
    }
    QString Fixture(const char* aName) const { return fFixtures + u'/' + QLatin1String(aName); }
    // Hands back the result unchecked, since some tests expect a refusal. The installer is given
    // no folder; the tests look for its files in fSetup's user font folder.
    ProcessResult Install(const QString& aFile, const QString& aName) {
        return RunProcess(kInstaller, {QStringLiteral("--full-name"), aName, aFile});
    }
    // Hidden files are listed as well, so an unfinished file with a leading dot would be noticed.
    QStringList Installed() const {
        return QDir(fSetup.UserFontFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TTemporaryFontSetup fSetup;
    QString fFixtures;
};

TEST_F(FontInstallerTest, InstallsForTheUserUnderTheFullNameWhereFontconfigFindsIt) {
    const ProcessResult first = Install(Fixture("layout.ttf"), QStringLiteral("Probe Layout Bold"));
    ASSERT_EQ(first.ExitCode, 0) << first.StdErr.toStdString();
    const QString target = fSetup.UserFontFolder() + QStringLiteral("/Probe Layout Bold.ttf");
    EXPECT_EQ(QString::fromUtf8(first.StdOut.trimmed()), target);
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Probe Layout Bold.ttf")});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The exact mode is expected: everyone may read the font and its owner alone may write it.
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // The pattern ":" matches every font, so this asks whether fontconfig finds the new file by
    // itself, without being given its path.
    const ProcessResult list =
        RunProcess(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    EXPECT_TRUE(list.StdOut.contains("Probe Layout")) << list.StdOut.toStdString();
    const ProcessResult query =
        RunProcess(QStringLiteral("fc-query"), {QStringLiteral("--format=%{fullname}"), target});
    EXPECT_EQ(query.StdOut, QByteArray("Probe Layout Bold"));

    // A second copy never replaces the first.
    const ProcessResult second = Install(Fixture("plain.ttf"), QStringLiteral("Probe Layout Bold"));
    // The second install uses another font under the same name, so the comparison of contents
    // below can tell whether the first file was overwritten.
    ASSERT_EQ(second.ExitCode, 0) << second.StdErr.toStdString();
    // The number goes before the suffix. The copy is listed first because a space sorts before a
    // dot.
    EXPECT_EQ(Installed(), (QStringList{QStringLiteral("Probe Layout Bold (1).ttf"),
                                        QStringLiteral("Probe Layout Bold.ttf")}));
    EXPECT_EQ(ReadFile(target), ReadFile(Fixture("layout.ttf")));
}

TEST_F(FontInstallerTest, NamesStayInsideTheFontFolder) {
    struct Case {
        QString Name;
        const char* File;
    };
    // Separators, leading dots and control characters are dropped: "/etc/passwd" becomes
    // "etcpasswd" and "a\nb\tc" becomes "abc". From ".." nothing remains, and the name falls back
    // to "file". A null File marks the long name, which is cut from 300 to 200 characters before
    // the suffix is added.
    const std::vector<Case> cases = {
        {QStringLiteral("../x"), "x.ttf"},
        {QStringLiteral("..\\..\\y"), "y.ttf"},
        {QStringLiteral(".hidden"), "hidden.ttf"},
        {QStringLiteral("/etc/passwd"), "etcpasswd.ttf"},
        {QStringLiteral("a\nb\tc"), "abc.ttf"},
        {QStringLiteral(".."), "file.ttf"},
        {QString(300, u'w'), nullptr},
    };
    // The files stay in the folder from case to case, so each case must lead to a different file
    // name; a repeated one would get a number added.
    for (const Case& c : cases) {
        const ProcessResult result = Install(Fixture("plain.ttf"), c.Name);
        ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
        const QFileInfo written(QString::fromUtf8(result.StdOut.trimmed()));
        EXPECT_EQ(written.absolutePath(), fSetup.UserFontFolder()) << ToStdString(c.Name);
        if (c.File) {
            EXPECT_EQ(written.fileName(), QString::fromLatin1(c.File));
        } else {
            EXPECT_EQ(written.fileName(), QString(200, u'w') + QStringLiteral(".ttf"));
        }
    }
    // Nothing may appear in the data folder itself either.
    EXPECT_FALSE(QFileInfo::exists(fSetup.Root() + QStringLiteral("/data/x.ttf")));
}

TEST_F(FontInstallerTest, HostileSourcesAreRefusedAndNothingIsWritten) {
    const QString folder = TempDir() + QStringLiteral("/hostile");
    QDir().mkpath(folder);
    const QString link = folder + QStringLiteral("/link.ttf");
    // The link leads to a font that installs without trouble elsewhere in these tests, so being a
    // link is the one reason to refuse it.
    ASSERT_TRUE(QFile::link(Fixture("plain.ttf"), link));
    const QString fifo = folder + QStringLiteral("/fifo.ttf");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait forever.
    // The installer has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = folder + QStringLiteral("/text.ttf");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Carries a font's suffix but no font data, so the contents must decide.
        file.write(QByteArray(400, 'x'));
    }
    const QString huge = folder + QStringLiteral("/huge.ttf");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReadFile(Fixture("plain.ttf")));
        // The file begins with a real font and is one byte over the limit, which tests the
        // boundary itself.
        ASSERT_TRUE(file.resize(TFontInstaller::kMaximumFontFileSize + 1));  // sparse
    }
    struct Case {
        QString File;
        const char* Reason;
    };
    // A folder gets the same answer as the FIFO. The last path names a file that does not exist,
    // so the system's own error text is expected.
    const std::vector<Case> cases = {
        {link, "The font file is a link, not a font file."},
        {fifo, "The font file is not a regular file."},
        {folder, "The font file is not a regular file."},
        {text, "The file is not a valid font file."},
        {huge, "The font file is larger than 64 MB."},
        {QStringLiteral("../x"), "Cannot open the font file: No such file or directory"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = Install(c.File, QStringLiteral("Hostile"));
        EXPECT_EQ(result.ExitCode, 1) << ToStdString(c.File);
        // The whole error output is compared, including the line end, so any additional message
        // fails the test.
        EXPECT_EQ(result.StdErr, QByteArray(c.Reason) + '\n') << ToStdString(c.File);
        EXPECT_TRUE(result.StdOut.isEmpty());
    }
    EXPECT_TRUE(Installed().isEmpty()) << ToStdString(Installed().join(u' '));
}

// --replace puts the new font in place of the one installed before under
// the same name, in one step; a file the installer did not name so (another
// name, a link, a file outside the folder) is never touched.
TEST_F(FontInstallerTest, ReplaceKeepsTheNameAndTouchesNoOtherFile) {
    // Installs plain.ttf each time, while the files already there come from layout.ttf, so the
    // contents show whether a replacement took place.
    const auto install = [&](const QString& aReplace) {
        return RunProcess(kInstaller,
                          {QStringLiteral("--replace"), aReplace, QStringLiteral("--full-name"),
                           QStringLiteral("Probe Plain Regular"), Fixture("plain.ttf")});
    };
    const QString folder = fSetup.UserFontFolder();
    // Two installs under one name leave the plain name and the " (1)" copy. The numbered copy is
    // the one replaced below, so a number added by the installer still counts as the same name.
    ASSERT_EQ(Install(Fixture("layout.ttf"), QStringLiteral("Probe Plain Regular")).ExitCode, 0);
    ASSERT_EQ(Install(Fixture("layout.ttf"), QStringLiteral("Probe Plain Regular")).ExitCode, 0);
    const QString second = folder + QStringLiteral("/Probe Plain Regular (1).ttf");
    const ProcessResult replaced = install(second);
    ASSERT_EQ(replaced.ExitCode, 0) << replaced.StdErr.toStdString();
    EXPECT_EQ(QString::fromUtf8(replaced.StdOut.trimmed()), second);
    EXPECT_EQ(ReadFile(second), ReadFile(Fixture("plain.ttf")));
    EXPECT_EQ(Installed(), (QStringList{QStringLiteral("Probe Plain Regular (1).ttf"),
                                        QStringLiteral("Probe Plain Regular.ttf")}));

    // Each file is wrong in one way: this one has the right name in the wrong folder, "mine.ttf"
    // is in the folder under another name, and " (2)" has a fitting name but is a link. The " (x)"
    // path used below has no number in its brackets and is not created.
    const QString outside = TempDir() + QStringLiteral("/Probe Plain Regular.ttf");
    ASSERT_TRUE(QFile::copy(Fixture("layout.ttf"), outside));
    ASSERT_TRUE(QFile::copy(Fixture("layout.ttf"), folder + QStringLiteral("/mine.ttf")));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/Probe Plain Regular (2).ttf")));
    // Taken after the extra files are in place, so the listing after each refusal must match it
    // exactly.
    const QStringList before = Installed();
    for (const QString& other : {folder + QStringLiteral("/mine.ttf"), outside,
                                 folder + QStringLiteral("/Probe Plain Regular (2).ttf"),
                                 folder + QStringLiteral("/Probe Plain Regular (x).ttf")}) {
        SCOPED_TRACE(ToStdString(other));
        const ProcessResult refused = install(other);
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_EQ(
            refused.StdErr,
            QByteArray("The file to replace is not a font file installed under this name.\n"));
        EXPECT_EQ(Installed(), before);
    }
    // The link " (2)" points to this file, so its unchanged contents also show that nothing was
    // written through the link.
    EXPECT_EQ(ReadFile(outside), ReadFile(Fixture("layout.ttf")));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/mine.ttf")), ReadFile(Fixture("layout.ttf")));
    // Root, installing for everybody, replaces nothing a user names.
    const ProcessResult system = RunProcess(
        kInstaller, {QStringLiteral("--system"), QStringLiteral("--replace"), second,
                     QStringLiteral("--full-name"), QStringLiteral("A"), Fixture("plain.ttf")});
    // Code 2 and not 1: the combination is turned down as wrong arguments, although the file named
    // was replaced successfully above.
    EXPECT_EQ(system.ExitCode, 2);
}

TEST_F(FontInstallerTest, WrongArgumentsShowTheUsage) {
    // In order: no arguments, no name, no file, two files, and an unknown option before an
    // otherwise complete call.
    const std::vector<QStringList> cases = {
        {},
        {Fixture("plain.ttf")},
        {QStringLiteral("--full-name"), QStringLiteral("A")},
        {QStringLiteral("--full-name"), QStringLiteral("A"), Fixture("plain.ttf"),
         Fixture("plain.ttf")},
        {QStringLiteral("--other"), QStringLiteral("--full-name"), QStringLiteral("A"),
         Fixture("plain.ttf")},
    };
    for (const QStringList& arguments : cases) {
        const ProcessResult result = RunProcess(kInstaller, arguments);
        EXPECT_EQ(result.ExitCode, 2) << ToStdString(arguments.join(u' '));
        EXPECT_TRUE(result.StdErr.startsWith("Usage: quillmark-fontinstall"))
            << ToStdString(arguments.join(u' '));
    }
    // Checked once after all the cases, so a font installed by any of them would show here.
    EXPECT_TRUE(Installed().isEmpty());
}

}  // namespace
}  // namespace qm::test
