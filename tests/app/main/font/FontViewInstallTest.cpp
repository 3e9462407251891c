// The font view's Install buttons on a generated font: for everybody through a
// fake pkexec, for the user into a private fontconfig setup, a second Install
// of the same name, and an export that fails before the installer is reached.
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontInstallCommands.h"
#include "app/main/font/FontView.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedVariable.h"
#include "support/TemplatePages.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

using test::ToStdString;
using test::TScopedFileSizeLimit;
using test::TScopedVariable;

// Clicks the font view's two Install buttons and checks what reaches the disk, the messages, the
// counters in the settings and the document's new-font flag. The fixture redirects the
// surroundings first: a script named pkexec stands first on PATH, and temporary files go to a
// private folder that must be empty again after an Install. QM_PKEXEC_EXIT chooses what the script
// answers, so it has to be set before a click that gets as far as pkexec. The script's log shows
// whether it ran and with which arguments. ReadAll gives empty bytes for a file it cannot open, so
// a log that was not written reads as no arguments.
QByteArray ReadAll(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FontViewInstall : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
        QM_REQUIRE_TOOL("fc-list");
        QM_REQUIRE_TOOL("fc-query");
        ASSERT_TRUE(fFonts.Ok());
        ASSERT_TRUE(fBin.isValid() && fTemp.isValid());
        ConnectSynchronizeToEventLoop();
        fTemplate.reset(TFontTemplates::CreateBasicCharacterSet());
        fPage = test::SynthesiseTemplatePage(*fTemplate, 1, {});
        ASSERT_FALSE(fPage.Image.isNull());
        // A fake pkexec first on PATH writes its arguments, one a line, and
        // answers with the exit code asked for.
        QFile pkexec(fBin.filePath(QStringLiteral("pkexec")));
        ASSERT_TRUE(pkexec.open(QIODevice::WriteOnly));
        // Quoting "$@" keeps an argument with spaces, such as the font name, on one line. The
        // redirection replaces the log on each run, so it holds the last call only.
        pkexec.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QM_PKEXEC_LOG\"\n"
            "exit \"$QM_PKEXEC_EXIT\"\n");
        pkexec.close();
        pkexec.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        // The old PATH stays behind the fake's folder, because the shell tools and the fontconfig
        // programs are still found through it.
        fPath = std::make_unique<TScopedVariable>(
            "PATH", QFile::encodeName(fBin.path()) + ':' + qgetenv("PATH"));
        // Qt takes its temporary folder from TMPDIR, so whatever TemporaryLeft finds there comes
        // from this test.
        fTmpDir = std::make_unique<TScopedVariable>("TMPDIR", QFile::encodeName(fTemp.path()));
        fLog = std::make_unique<TScopedVariable>("QM_PKEXEC_LOG", QFile::encodeName(PkexecLog()));
        // This machine's tests run as root: without the elevation answer "for
        // all users" would run the installer itself on the system folder.
        SetFontInstallerSeam({QStringLiteral(QM_FONT_INSTALLER), [] { return false; }});
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                // mrOk is not mrYes, so the question whether to replace an installed font counts
                // as declined.
                return mrOk;
            });
    }
    // The message hook holds this fixture's address and must not outlive it; the installer seam
    // and the main thread's wake-up are likewise put back for the next test.
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        SetFontInstallerSeam({});
        SetWakeMainThread(nullptr);
    }
    QString PkexecLog() const { return fBin.filePath(QStringLiteral("pkexec.log")); }
    QStringList Installed() const {
        // Hidden files are listed too, so a half-written dot file would show up as an extra entry.
        return QDir(fFonts.UserFontFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Folders count as well as files, so an export folder left empty is still noticed.
    QStringList TemporaryLeft() const {
        return QDir(fTemp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A view in a window with a font generated through the setup dialog under aName.
    TFontView* GeneratedView(QWidget& aWindow, TAppSettings& aSettings,
                             TQuillmarkDocument& aDocument, const QString& aName) {
        test::UseTemplate(
            aDocument, std::unique_ptr<TFontTemplate>(TFontTemplates::CreateBasicCharacterSet()));
        aDocument.SetTemplateImage(fPage.Image);
        aDocument.SetUserName(QStringLiteral("user"));
        auto* memo = new QPlainTextEdit(&aWindow);
        auto* size = new QSpinBox(&aWindow);
        auto* view =
            new TFontView(aDocument, {.Settings = &aSettings, .Resources = nullptr, .CellPause = 0},
                          memo, size, &aWindow);
        aWindow.resize(900, 60);
        aWindow.show();
        view->UpdateButtons();
        EXPECT_FALSE(view->InstallButton()->isEnabled());
        EXPECT_FALSE(view->InstallForAllUsersButton()->isEnabled());
        test::AnswerNextModalDialog([aName](QWidget* aDialog) {
            auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
            ASSERT_NE(setup, nullptr);
            setup->NameEdit()->setText(aName);
            QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
        });
        view->GenerateCommand().Execute();
        // Shows that the setup dialog really opened and took the queued answer; one left over
        // would go to some later dialog.
        EXPECT_EQ(test::PendingModalAnswers(), 0);
        if (aDocument.Font() == nullptr) return nullptr;
        view->UpdateButtons();
        EXPECT_TRUE(view->InstallButton()->isEnabled());
        EXPECT_TRUE(view->InstallForAllUsersButton()->isEnabled());
        fMessages.clear();
        return view;
    }

    test::TTemporaryFontSetup fFonts{test::TTemporaryFontSetup::TSystemFonts::Included};
    QTemporaryDir fBin, fTemp;
    // Held by pointer because their values are known only in SetUp. They are declared after the
    // folders they name and so are destroyed before them.
    std::unique_ptr<TScopedVariable> fPath, fTmpDir, fLog;
    std::unique_ptr<TFontTemplate> fTemplate;
    test::TTemplatePage fPage;
    QStringList fMessages;
};

TEST_F(FontViewInstall, InstallsTheGeneratedFontUnderItsName) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    TFontView* view = GeneratedView(window, settings, document, QStringLiteral("Quill Install"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(settings.NumberOfGeneratedFonts, 1);
    // Generating counts at once; a font counts as stored only after an install that succeeded, as
    // the checks further down show.
    EXPECT_EQ(settings.NumberOfStoredFonts, 0);

    // For everybody: pkexec is asked with the installer's command line; it
    // declines, and nothing changes.
    const std::pair<QByteArray, QString> refusals[] = {
        {"126", QStringLiteral("the request for administrator rights was dismissed")},
        {"127", QStringLiteral("you are not authorized to install fonts for all users")},
    };
    for (const auto& [exit, reason] : refusals) {
        SCOPED_TRACE(exit.toStdString());
        TScopedVariable answer("QM_PKEXEC_EXIT", exit);
        // Without this, a pass in which pkexec is not called would read the lines of the pass
        // before and still succeed.
        QFile::remove(PkexecLog());
        fMessages.clear();
        QTest::mouseClick(view->InstallForAllUsersButton(), Qt::LeftButton);
        // The script ends each argument with a newline, so splitting leaves an empty last part; it
        // is skipped, and five arguments give five entries.
        const QStringList asked =
            QString::fromUtf8(ReadAll(PkexecLog())).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(asked.size(), 5);
        EXPECT_EQ(asked.mid(0, 4),
                  (QStringList{QStringLiteral(QM_FONT_INSTALLER), QStringLiteral("--system"),
                               QStringLiteral("--full-name"), QStringLiteral("Quill Install")}));
        // The export may lie in a subfolder whose name is not known beforehand, so only the start
        // and the end of the path are compared.
        EXPECT_TRUE(asked[4].startsWith(fTemp.path()) && asked[4].endsWith(u"/Quill Install.ttf"))
            << ToStdString(asked[4]);
        EXPECT_EQ(
            fMessages,
            QStringList{
                QStringLiteral("Could not install font 'Quill Install'. Reason: %1.").arg(reason)});
        EXPECT_TRUE(document.IsNewGeneratedFont());
        EXPECT_EQ(settings.NumberOfStoredFonts, 0);
        // The exported copy has to be removed on a refusal too, not only after an install.
        EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));
    }
    // A refused install for everybody must not fall back to the user's own folder.
    EXPECT_TRUE(Installed().isEmpty());

    // For the user: the file lands in the user's font folder under the typed
    // name; fontconfig lists it, the font is stored.
    fMessages.clear();
    QTest::mouseClick(view->InstallButton(), Qt::LeftButton);
    const QString target = fFonts.UserFontFolder() + QStringLiteral("/Quill Install.ttf");
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Quill Install.ttf")});
    EXPECT_EQ(fMessages, QStringList{QStringLiteral("Font 'Quill Install' successfully installed.\n"
                                                    "The font file is %1.")
                                         .arg(target)});
    // An install counts as storing the font: it is no longer new, and the stored counter goes from
    // 0 to 1 while the generated one stays at 1.
    EXPECT_FALSE(document.IsNewGeneratedFont());
    EXPECT_EQ(settings.NumberOfStoredFonts, 1);
    EXPECT_EQ(settings.NumberOfGeneratedFonts, 1);
    // A separate process reads the fontconfig setup afresh, so this shows what other programs
    // would find, not what this one remembers.
    const test::ProcessResult list = test::RunProcess(
        QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    EXPECT_TRUE(list.StdOut.contains("Quill Install")) << list.StdOut.toStdString();
    // fc-query reads the file itself, so the full name is checked independently of fontconfig's
    // list.
    const test::ProcessResult query = test::RunProcess(
        QStringLiteral("fc-query"), {QStringLiteral("--format=%{fullname}"), target});
    EXPECT_EQ(query.StdOut, QByteArray("Quill Install"));
    EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));
    test::GrabWindow(&window, QStringLiteral("FontViewInstalled"));

    // A second Install of the same name stops before anything is exported: for
    // the user it offers to replace the font it installed (declined here), for
    // everybody it names the file and how to remove it.
    const QString asks[] = {
        QStringLiteral("Quillmark installed the font 'Quill Install' for you before, in the "
                       "file\r\n%1\r\n\r\nDo you want to replace it with this font?")
            .arg(target),
        QStringLiteral("The font 'Quill Install' is already installed, from the file\r\n%1\r\n\r\n"
                       "To install a new version, first remove that file (in the file manager, "
                       "or with the command rm followed by the file's name; a font installed for "
                       "all users needs sudo rm), then install again.")
            .arg(target)};
    // Walks through asks in step with the buttons: 0 is the user's text, 1 the one for everybody.
    // The order of the two lists must agree.
    int ask = 0;
    for (QPushButton* button : {view->InstallButton(), view->InstallForAllUsersButton()}) {
        // The log of the last refusal is still there and would make the check below fail.
        QFile::remove(PkexecLog());
        fMessages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(fMessages, QStringList{asks[ask++]});
        EXPECT_FALSE(QFile::exists(PkexecLog()));
    }
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Quill Install.ttf")});
    EXPECT_EQ(settings.NumberOfStoredFonts, 1);
}

// The export into the temporary folder fails (the file may not grow past a
// few bytes): the progress dialog shows why, Install stops with a reason and
// the installer never runs.
TEST_F(FontViewInstall, AFailedExportStopsBeforeTheInstaller) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    TFontView* view = GeneratedView(window, settings, document, QStringLiteral("Quill Broken"));
    ASSERT_NE(view, nullptr);
    // Both buttons can use the same font, because the failed first pass installs nothing that
    // would stop the second as already installed.
    for (QPushButton* button : {view->InstallButton(), view->InstallForAllUsersButton()}) {
        SCOPED_TRACE(ToStdString(button->objectName()));
        // The fake would answer with success, so an installer started by mistake would show as a
        // success message and a log file.
        TScopedVariable answer("QM_PKEXEC_EXIT", "0");
        fMessages.clear();
        // Closes the progress dialog once it shows the error, so that the click can return. It
        // lives outside the inner block because its count is read after the limit has ended.
        test::TCloseProgressOnError closer;
        {
            // No file may grow past 64 bytes, far less than a font needs. The limit is kept to the
            // click, so that what the checks write afterwards is not cut off.
            TScopedFileSizeLimit limit(64);
            ASSERT_TRUE(limit.Ok());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(closer.Errors, 1);
        // The wording is the system's own for a file over its size limit, which shows that the
        // write failed for the intended reason.
        EXPECT_TRUE(closer.Last.contains(QStringLiteral("too large"), Qt::CaseInsensitive))
            << ToStdString(closer.Last);
        EXPECT_EQ(fMessages,
                  QStringList{QStringLiteral("Could not install font 'Quill Broken'. "
                                             "Reason: the font could not be exported.")});
        EXPECT_FALSE(QFile::exists(PkexecLog()));
        EXPECT_TRUE(TemporaryLeft().isEmpty()) << ToStdString(TemporaryLeft().join(u' '));
        EXPECT_TRUE(document.IsNewGeneratedFont());
    }
    EXPECT_TRUE(Installed().isEmpty());
    EXPECT_EQ(settings.NumberOfStoredFonts, 0);
}

// What the installed font could not keep is listed once the Install has
// ended, for everybody as for the user; a font not installed lists nothing.
TEST_F(FontViewInstall, InstallListsTheExportsWarnings) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    TFontView* view = GeneratedView(window, settings, document, QStringLiteral("Quill Warned"));
    ASSERT_NE(view, nullptr);
    // Marks the font as if a table had been dropped on reading; the export turns this into the
    // warning text below.
    document.Font()->AddReadingLoss(QStringLiteral("the test's own table"));
    const QString warning = QStringLiteral("Left out when the font was read: the test's own table");
    test::TWarningLists lists;
    {
        // Dismissed first: the export has run by then, yet its warnings must not be listed,
        // because no font was installed.
        TScopedVariable declined("QM_PKEXEC_EXIT", "126");
        QTest::mouseClick(view->InstallForAllUsersButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(lists.Lists.isEmpty());
    {
        // The fake reports success but installs nothing. The font therefore is not found as
        // already installed, and the user's Install below goes through without a question.
        TScopedVariable granted("QM_PKEXEC_EXIT", "0");
        fMessages.clear();
        QTest::mouseClick(view->InstallForAllUsersButton(), Qt::LeftButton);
    }
    ASSERT_EQ(fMessages.size(), 1);
    EXPECT_TRUE(fMessages[0].startsWith(QStringLiteral("Font 'Quill Warned' successfully")));
    ASSERT_EQ(lists.Lists.size(), 1);
    EXPECT_TRUE(lists.Lists[0].contains(warning)) << ToStdString(lists.Lists[0].join(u'|'));
    QTest::mouseClick(view->InstallButton(), Qt::LeftButton);
    EXPECT_EQ(Installed(), QStringList{QStringLiteral("Quill Warned.ttf")});
    // The lists add up over the clicks, so the user's Install is the second entry.
    ASSERT_EQ(lists.Lists.size(), 2);
    EXPECT_TRUE(lists.Lists[1].contains(warning)) << ToStdString(lists.Lists[1].join(u'|'));
}

}  // namespace
}  // namespace qm
