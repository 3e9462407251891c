// Install without the window: the installer program reached per user and,
// through a fake pkexec, for everybody; the export into a private folder; the
// messages the user sees.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main/font/FontInstallCommands.h"
#include "core/desktop/ShellHooks.h"
#include "platform/SystemFonts.h"
#include "support/ExternalTools.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

using test::TScopedVariable;
using test::ToStdString;

// A file that cannot be opened reads as empty bytes, so a missing file shows up in the caller's
// comparison.
QByteArray ReadAll(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fatal assertion needs a function returning void, and it leaves this helper, not the calling
// test. The file is closed before it gets its execute bit, so the script is complete on disk when
// something starts it.
void WriteScript(const QString& aPath, const QByteArray& aText) {
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aText);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Gives each test surroundings of its own. fSetup supplies the user's font folder, fBin holds the
// probe fonts, the fake pkexec and its log, and fTemp serves as the temporary folder, so whatever
// remains there was left behind by an install. Messages go to fMessages instead of the screen, and
// questions are answered with fAnswer.
class FontInstallCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Python's fontTools makes the probe fonts, and fc-list shows the installed result as
        // another process sees it.
        QM_REQUIRE_PYTHON_MODULE(QStringLiteral("fontTools"));
        QM_REQUIRE_TOOL(QStringLiteral("fc-list"));
        ASSERT_TRUE(fSetup.Ok());
        ASSERT_TRUE(fBin.isValid() && fTemp.isValid());
        // The script writes the fixture fonts into fBin, where the tests find plain.ttf and
        // layout.ttf by name. Nothing below can work without them, so a nonzero exit code is
        // fatal.
        const test::ProcessResult made =
            test::RunProcess(test::PythonPath(),
                             {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/probes/probe_fonts.py"),
                              QStringLiteral("make"), fBin.path()});
        ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
        // A fake pkexec first on PATH writes its arguments, one a line, and
        // answers as asked.
        WriteScript(fBin.filePath(QStringLiteral("pkexec")),
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QM_PKEXEC_LOG\"\n"
                    "[ -n \"$QM_PKEXEC_SAY\" ] && echo \"$QM_PKEXEC_SAY\" >&2\n"
                    "exit \"$QM_PKEXEC_EXIT\"\n");
        // Putting fBin in front makes a lookup of pkexec find the fake one, while the rest of PATH
        // still supplies tools such as fc-list. The variables are members, not locals, so that
        // they last beyond SetUp() into the test body.
        fPath = std::make_unique<TScopedVariable>(
            "PATH", QFile::encodeName(fBin.path()) + ':' + qgetenv("PATH"));
        // Qt takes its temporary path from TMPDIR on Unix, so the private export folder is created
        // inside fTemp, where TemporaryLeft() can look for remains.
        fTmpDir = std::make_unique<TScopedVariable>("TMPDIR", QFile::encodeName(fTemp.path()));
        fLog = std::make_unique<TScopedVariable>(
            "QM_PKEXEC_LOG", QFile::encodeName(fBin.filePath(QStringLiteral("pkexec.log"))));
        // Names the installer program to run. Tests that need another program set the seam again,
        // and TearDown() resets it.
        SetFontInstallerSeam({QStringLiteral(QM_FONT_INSTALLER), [] { return false; }});
        // Stands in for the message dialog, so no test blocks on a window. A message is stored as
        // its kind and text, for example "error: ...". A confirmation returns fAnswer and other
        // kinds return mrOk.
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons&, int) {
                fMessages << QStringLiteral("%1: %2").arg(
                    aType == mtError          ? QStringLiteral("error")
                    : aType == mtConfirmation ? QStringLiteral("question")
                    : aType == mtWarning      ? QStringLiteral("warning")
                                              : QStringLiteral("info"),
                    aMsg);
                return aType == mtConfirmation ? fAnswer : mrOk;
            });
    }
    // The hook captures this fixture, so it must be removed before the fixture is destroyed; a
    // later message would otherwise reach a dead object.
    void TearDown() override {
        SetFontInstallerSeam({});
        SetLocalizedMessageDlg(nullptr);
    }
    // An export that writes a fixture font, as the window's export would.
    TFontExportToFile CopyFixture(const char* aFixture) {
        // The returned function keeps the fixture's address and the name pointer without copying
        // the text, so the name must outlive it; the callers pass string literals.
        return [this, aFixture](const QString& aFileName, QString&) {
            ++fExports;
            // Kept because the exported file is gone by the time InstallFont() returns, and the
            // tests still check its name and folder.
            fExportedTo = aFileName;
            // QFile::copy() does not overwrite, so an existing file at the target makes the export
            // fail.
            return QFile::copy(fBin.filePath(QLatin1String(aFixture)), aFileName)
                       ? TFontExportResult::Exported
                       : TFontExportResult::Failed;
        };
    }
    // Hidden files are listed too, so a stray dot file in the font folder would break the exact
    // comparisons. Sorting by name keeps the result stable.
    QStringList Installed() const {
        return QDir(fSetup.UserFontFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Folders count as well as files, so a private export folder that was emptied but not removed
    // is still noticed.
    QStringList TemporaryLeft() const {
        return QDir(fTemp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    test::TTemporaryFontSetup fSetup;
    QTemporaryDir fBin, fTemp;
    // Declared after the folders they point into, so they are destroyed first and the environment
    // stops naming a folder before that folder is deleted.
    std::unique_ptr<TScopedVariable> fPath, fTmpDir, fLog;
    QStringList fMessages;
    // The answer to a question.
    int fAnswer = mrNo;
    // Counts calls of the export. A count that has not moved after a refused install proves that
    // the refusal came before the export.
    int fExports = 0;
    QString fExportedTo;
};

TEST_F(FontInstallCommandsTest, InstallForTheUserExportsUnderTheNameAndLeavesNothingBehind) {
    const QString name = QStringLiteral("Probe Plain Regular");
    // The lookup reports the name as free, so no question is asked. The last argument chooses
    // between this user (false) and all users (true, through pkexec).
    ASSERT_TRUE(InstallFont(
        name, CopyFixture("plain.ttf"), [](const QString&, QString&) { return false; }, false));
    EXPECT_EQ(QFileInfo(fExportedTo).fileName(), QStringLiteral("Probe Plain Regular.ttf"));
    EXPECT_TRUE(QFileInfo(fExportedTo).absolutePath().startsWith(fTemp.path()));
    const QString target = fSetup.UserFontFolder() + QStringLiteral("/Probe Plain Regular.ttf");
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Probe Plain Regular.ttf")});
    EXPECT_EQ(fMessages, QStringList{QStringLiteral("info: Font 'Probe Plain Regular' successfully "
                                                    "installed.\nThe font file is %1.")
                                         .arg(target)});
    EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));
    // A separate process has none of this program's state, so finding the family here means
    // fontconfig itself sees the file in the user's folder.
    const test::ProcessResult list = test::RunProcess(
        QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    EXPECT_TRUE(list.StdOut.contains("Probe Plain"));
    // This process sees the new font at once, not after fontconfig's rescan
    // interval: a second Install can be stopped.
    bool seen = false;
    // The result is overwritten for every face visited, so the enumeration has to stop at the
    // match by returning false; a later face would otherwise set it back to false.
    EnumSystemFontFaces([&](const TSystemFontFace& aFace) {
        seen = aFace.Families.contains(QStringLiteral("Probe Plain"));
        return !seen;
    });
    EXPECT_TRUE(seen);

    // A second Install of the name, as after generating the font again to mend
    // a glyph, asks before anything is exported: No keeps the font installed.
    const TFontIsInstalledProc isInstalled = [](const QString& aName, QString& aFile) {
        // From here the real lookup answers instead of a stub. It also fills in the file, which
        // the question and the error below quote.
        return FontIsInstalled(aName, aFile);
    };
    fMessages.clear();
    fAnswer = mrNo;
    EXPECT_FALSE(InstallFont(name, CopyFixture("plain.ttf"), isInstalled, false));
    // Still 1 from the first install, so the question came before any export.
    EXPECT_EQ(fExports, 1);
    EXPECT_EQ(fMessages,
              QStringList{QStringLiteral("question: Quillmark installed the font 'Probe Plain "
                                         "Regular' for you before, in the file\r\n%1\r\n\r\n"
                                         "Do you want to replace it with this font?")
                              .arg(target)});
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Probe Plain Regular.ttf")});

    // Yes puts the new file in the old one's place, under its name: one font
    // of the name, no "(1)".
    fMessages.clear();
    fAnswer = mrYes;
    // layout.ttf is installed under the same name in place of plain.ttf, so the byte comparison
    // below can tell the new file from the old one.
    EXPECT_TRUE(InstallFont(name, CopyFixture("layout.ttf"), isInstalled, false));
    EXPECT_EQ(fExports, 2);
    const QString second = target;
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Probe Plain Regular.ttf")});
    EXPECT_EQ(ReadAll(target), ReadAll(fBin.filePath(QStringLiteral("layout.ttf"))));
    // The first entry is the question and the second the success message; the fatal check guards
    // the index used next.
    ASSERT_EQ(fMessages.size(), 2);
    EXPECT_EQ(fMessages[1], QStringLiteral("info: Font 'Probe Plain Regular' successfully "
                                           "installed.\nThe font file is %1.")
                                .arg(second));
    EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));

    // A font of the name that this program did not install for the user (here a
    // file of another name in the folder) is never replaced: the message names
    // it and how to remove it.
    const QString own = fSetup.UserFontFolder() + QStringLiteral("/mine.ttf");
    // The program's own file is removed and the same font put back as mine.ttf, which leaves the
    // name installed from a file the program did not write.
    ASSERT_TRUE(QFile::remove(second));
    ASSERT_TRUE(QFile::copy(fBin.filePath(QStringLiteral("plain.ttf")), own));
    // The folder was changed directly, not through an install, so this process must reload its
    // font configuration before the lookup can find mine.ttf.
    ReloadSystemFontConfiguration();
    fMessages.clear();
    EXPECT_FALSE(InstallFont(name, CopyFixture("plain.ttf"), isInstalled, false));
    // Unchanged from the previous install: the refusal comes before the export. The single error
    // message also shows that no replacement was offered.
    EXPECT_EQ(fExports, 2);
    EXPECT_EQ(fMessages,
              QStringList{QStringLiteral(
                              "error: The font 'Probe Plain Regular' is already installed, from "
                              "the file\r\n%1\r\n\r\nTo install a new version, first remove "
                              "that file (in the file manager, or with the command rm followed by "
                              "the file's name; a font installed for all users needs sudo rm), "
                              "then install again.")
                              .arg(own)});
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("mine.ttf")});
}

TEST_F(FontInstallCommandsTest, AnInstalledNameOrAFailedOrCancelledExportStopsBeforeTheInstaller) {
    // This lookup reports the name as taken but supplies no file, which leads to the shorter
    // message without a path.
    EXPECT_FALSE(InstallFont(
        QStringLiteral("Taken"), CopyFixture("plain.ttf"),
        [](const QString& aName, QString&) { return aName == QStringLiteral("Taken"); }, false));
    EXPECT_EQ(fExports, 0);
    const TFontExportToFile failing = [this](const QString& aFileName, QString& aError) {
        ++fExports;
        QFile partial(aFileName);  // a failed export may leave a piece behind
        if (partial.open(QIODevice::WriteOnly)) partial.write("part");
        // The text goes into the message as the reason, and the message adds the full stop: "No
        // space left on device" ends up as "Reason: No space left on device."
        aError = QStringLiteral("No space left on device");
        return TFontExportResult::Failed;
    };
    EXPECT_FALSE(InstallFont(
        QStringLiteral("Broken"), failing, [](const QString&, QString&) { return false; }, false));
    EXPECT_EQ(fExports, 1);
    // The user cancelling the export is no failure to report; its piece goes
    // with the private folder and the installer never runs.
    const TFontExportToFile cancelled = [this](const QString& aFileName, QString&) {
        ++fExports;
        QFile partial(aFileName);
        if (partial.open(QIODevice::WriteOnly)) partial.write("part");
        return TFontExportResult::Cancelled;
    };
    EXPECT_FALSE(InstallFont(
        QStringLiteral("Stopped"), cancelled, [](const QString&, QString&) { return false; },
        false));
    EXPECT_EQ(fExports, 2);
    // Three attempts give two messages, because the cancelled one is silent. The list is compared
    // whole, so an extra message would fail here.
    EXPECT_EQ(
        fMessages,
        (QStringList{QStringLiteral("error: The font 'Taken' is already installed. To install a "
                                    "new version, first remove the old version."),
                     QStringLiteral("error: Could not install font 'Broken'. Reason: No space "
                                    "left on device.")}));
    // Neither partial file reached the font folder, and the private folders are gone with the
    // pieces in them.
    EXPECT_TRUE(Installed().isEmpty());
    EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));
}

TEST_F(FontInstallCommandsTest, InstallForAllUsersGoesThroughPkexec) {
    // Exit and Say tell the fake pkexec how to end and what to write to its error output; Reason
    // is the text the user must then see.
    struct Case {
        QByteArray Exit;
        QByteArray Say;
        QString Reason;
    };
    // pkexec itself uses 126 for a dismissed request and 127 for a missing authorization, and with
    // no error text these get a fixed wording. When there is text, it is used instead, as the
    // second 127 shows. The final stop is dropped from it because the message adds its own: "The
    // file is not a valid font file." must not end in two.
    const std::vector<Case> cases = {
        {"126", "", QStringLiteral("the request for administrator rights was dismissed")},
        {"127", "", QStringLiteral("you are not authorized to install fonts for all users")},
        {"127", "Error executing command as another user: Not authorized.",
         QStringLiteral("Error executing command as another user: Not authorized")},
        {"1", "The file is not a valid font file.",
         QStringLiteral("The file is not a valid font file")},
    };
    for (const Case& c : cases) {
        // Both variables belong to one pass of the loop, so the next case starts with its own
        // values.
        TScopedVariable exit("QM_PKEXEC_EXIT", c.Exit);
        TScopedVariable say("QM_PKEXEC_SAY", c.Say);
        fMessages.clear();
        // The name contains an apostrophe and a space on purpose: it must reach the installer as a
        // single argument, without any shell splitting or quoting it.
        EXPECT_FALSE(InstallFont(
            QStringLiteral("Everybody's Font"), CopyFixture("plain.ttf"),
            [](const QString&, QString&) { return false; }, true));
        EXPECT_EQ(fMessages,
                  QStringList{QStringLiteral("error: Could not install font 'Everybody's "
                                             "Font'. Reason: %1.")
                                  .arg(c.Reason)});
        // The fake writes one argument a line and replaces the log on each run, so this holds the
        // current case alone. Skipping empty parts drops the piece after the last newline.
        const QStringList recorded =
            QString::fromUtf8(ReadAll(fBin.filePath(QStringLiteral("pkexec.log"))))
                .split(u'\n', Qt::SkipEmptyParts);
        // The order is part of the check: installer, system switch, full name, then the exported
        // file. The name fills exactly one line, so it was not split.
        EXPECT_EQ(recorded, (QStringList{QStringLiteral(QM_FONT_INSTALLER),
                                         QStringLiteral("--system"), QStringLiteral("--full-name"),
                                         QStringLiteral("Everybody's Font"), fExportedTo}));
        EXPECT_TRUE(TemporaryLeft().isEmpty());
    }
    // The fake records the command without running the installer, and the user's own folder must
    // not be used as a fallback.
    EXPECT_TRUE(Installed().isEmpty());
}

// The caller's event loop runs while the installer does (the window keeps
// painting): the installer here waits for a file that only a queued timer of
// this process creates.
TEST_F(FontInstallCommandsTest, TheEventLoopRunsWhileTheInstallerRuns) {
    const QString go = fBin.filePath(QStringLiteral("go"));
    const QString installer = fBin.filePath(QStringLiteral("waiting-installer"));
    // The wait is bounded: 1200 rounds of 0.05 seconds make about 60 seconds, after which the
    // script reports a reason and exits with 1. A blocked event loop therefore fails the test
    // instead of hanging it. On success it prints the path of the installed file, as the caller
    // expects.
    WriteScript(installer,
                "#!/bin/sh\ni=0\n"
                "while [ ! -e \"$QM_GO\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                "[ -e \"$QM_GO\" ] || { echo 'never released' >&2; exit 1; }\n"
                "echo /fonts/Released.ttf\n");
    TScopedVariable release("QM_GO", QFile::encodeName(go));
    // Replaces the installer set in SetUp() with the waiting script.
    SetFontInstallerSeam({installer, [] { return false; }});
    // A zero timer fires when an event loop next runs, and the test starts none itself, so the
    // file can appear only if CallFontInstaller() processes events while it waits. Capturing by
    // reference works because that call ends before the locals do.
    QTimer::singleShot(0, [&] { QFile(go).open(QIODevice::WriteOnly); });
    const TFontInstallOutcome outcome = CallFontInstaller(
        fBin.filePath(QStringLiteral("plain.ttf")), QStringLiteral("Released"), false);
    EXPECT_TRUE(outcome.Installed) << ToStdString(outcome.Reason);
    // The file is taken from what the installer printed, without the newline that echo adds; no
    // font needs to exist at that path.
    EXPECT_EQ(outcome.InstalledFile, QStringLiteral("/fonts/Released.ttf"));
}

TEST_F(FontInstallCommandsTest, AMissingInstallerIsAReason) {
    // Nothing exists at this path, so the program cannot be started and there is no exit code or
    // output to explain the failure.
    SetFontInstallerSeam(
        {fBin.filePath(QStringLiteral("missing-installer")), [] { return false; }});
    const TFontInstallOutcome outcome =
        ExportAndInstallFont(CopyFixture("plain.ttf"), QStringLiteral("Lost"), false);
    EXPECT_FALSE(outcome.Installed);
    // The wording is left open, but there must be some reason to show the user.
    EXPECT_FALSE(outcome.Reason.isEmpty());
    // The export had already succeeded, so its private folder has to be cleared up on this path
    // too.
    EXPECT_TRUE(TemporaryLeft().isEmpty());
}

}  // namespace
}  // namespace qm
