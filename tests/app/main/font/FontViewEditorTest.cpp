// The font view's Edit with Glyphora on a generated font: without the editor
// the download question and its page, with it the save question (for a font
// never saved or changed since) and the editor started on the saved file.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "core/desktop/ShellHooks.h"
#include "core/desktop/WebPages.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "core/threading/MainThread.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

// Drives a real TFontView while the fixture stands in for the message box, the program launcher
// and the save dialog. SetUp hooks in lambdas that record what they are asked and answer from the
// fixture's members, and GeneratedView brings a view to the point where a font exists. A test then
// clicks the button and compares fMessages and fLaunched with the exact lists expected. It steers
// a click beforehand through fAnswer, fLaunchWorks or a new save hook, and empties the lists first
// where they must hold that click alone.
const QString kEditorKey = QStringLiteral("\\SOFTWARE\\Orvanta\\Glyphora");

class FontViewEditor : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
        ASSERT_TRUE(fFolder.isValid());
        ConnectSynchronizeToEventLoop();
        fTemplate.reset(TFontTemplates::CreateBasicCharacterSet());
        // The fixture's template only serves to draw this page; GeneratedView gives the document a
        // template of its own with the same character set, so the page fits it.
        fPage = test::SynthesiseTemplatePage(*fTemplate, 1, {});
        ASSERT_FALSE(fPage.Image.isNull());
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                // fAnswer is read when the question comes, not when the hook is set, so a test can
                // change the answer between two clicks.
                fMessages.append(aMsg);
                return fAnswer;
            });
        TSystemUtils::SetLauncher([this](const QString& aProgram, const QStringList& aArguments) {
            // Program and arguments go into one list, so entry 0 is the program and last() the
            // file or page. The call is recorded before the result is given, so a launch that
            // fails is listed too.
            fLaunched.append(QStringList{aProgram} + aArguments);
            return fLaunchWorks;
        });
        SetSaveDialogProc([this](TSaveDialogRequest& aRequest, QWidget*) {
            aRequest.FileName = fFolder.filePath(QStringLiteral("Edited.ttf"));
            return true;
        });
    }
    // The hooks hold this fixture's address, so they must be gone before it is destroyed. The Path
    // value is emptied as well, or a later test that expects no editor would find this one.
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        TSystemUtils::SetLauncher({});
        SetSaveDialogProc({});
        TSystemUtils::SetRegString(HKEY_LOCAL_MACHINE, kEditorKey, QStringLiteral("Path"),
                                   QString());
    }

    // Returns null when no font came out of the setup dialog, so callers must assert on the result
    // before they click.
    TFontView* GeneratedView(QWidget& aWindow, TAppSettings& aSettings,
                             TQuillmarkDocument& aDocument) {
        test::UseTemplate(
            aDocument, std::unique_ptr<TFontTemplate>(TFontTemplates::CreateBasicCharacterSet()));
        aDocument.SetTemplateImage(fPage.Image);
        aDocument.SetUserName(QStringLiteral("user"));
        auto* view =
            new TFontView(aDocument, {.Settings = &aSettings, .Resources = nullptr, .CellPause = 0},
                          new QPlainTextEdit(&aWindow), new QSpinBox(&aWindow), &aWindow);
        aWindow.show();
        view->UpdateButtons();
        EXPECT_FALSE(view->EditWithGlyphoraButton()->isEnabled());
        // The answer is queued before Execute, because the modal dialog keeps Execute from
        // returning until it is closed. A failed ASSERT in here leaves only the lambda, not the
        // test.
        test::AnswerNextModalDialog([](QWidget* aDialog) {
            auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
            ASSERT_NE(setup, nullptr);
            setup->NameEdit()->setText(QStringLiteral("Quill Edit"));
            QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
        });
        view->GenerateCommand().Execute();
        if (aDocument.Font() == nullptr) return nullptr;
        view->UpdateButtons();
        EXPECT_TRUE(view->EditWithGlyphoraButton()->isEnabled());
        // Generating a font shows a message of its own; without this the first comparison in a
        // test would see it beside the question.
        fMessages.clear();
        return view;
    }

    QTemporaryDir fFolder;
    std::unique_ptr<TFontTemplate> fTemplate;
    test::TTemplatePage fPage;
    QStringList fMessages;
    QList<QStringList> fLaunched;
    // No is the starting answer, so the first click in both tests is a refusal.
    int fAnswer = mrNo;
    bool fLaunchWorks = true;
};

TEST_F(FontViewEditor, WithoutTheEditorOffersItsDownload) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    // Declared after the settings and the document, so the window and the widgets it owns are
    // destroyed before the objects the view works on.
    QWidget window;
    TFontView* view = GeneratedView(window, settings, document);
    ASSERT_NE(view, nullptr);
    const QString question = QStringLiteral(
        "Glyphora is an advanced font editor, that allows you to further improve your fonts. "
        "Do you want to download Glyphora right now?");

    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_EQ(fMessages, QStringList{question});
    EXPECT_TRUE(fLaunched.isEmpty());

    fMessages.clear();
    fAnswer = mrYes;
    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_EQ(fMessages, QStringList{question});
    ASSERT_EQ(fLaunched.size(), 1);
    EXPECT_EQ(fLaunched[0], (QStringList{QStringLiteral("xdg-open"), WebPageAddress(3, true)}));
    // The editor's own page, not the maker's home page.
    EXPECT_TRUE(fLaunched[0][1].startsWith(QStringLiteral("https://www.orvanta.com/font-editor/")));

    // A page that cannot be opened is named for the user's browser.
    fMessages.clear();
    // fAnswer is still Yes here, so the click gets past the question and reaches the failing
    // launcher.
    fLaunchWorks = false;
    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_EQ(fMessages,
              (QStringList{question, QStringLiteral("Unable to open ") + WebPageAddress(3, false) +
                                         QStringLiteral(" - try to open this page "
                                                        "in your internet browser.")}));
    // Neither the question nor the download page counts as saving the font.
    EXPECT_TRUE(document.IsNewGeneratedFont());
}

TEST_F(FontViewEditor, TheEditorOpensTheSavedFont) {
    // The editor as its installation records it.
    const QString editor = fFolder.filePath(QStringLiteral("glyphora"));
    {
        QFile file(editor);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // The value holds the folder, not the program: the lookup has to add the file name, which the
    // next check compares with the script written above.
    ASSERT_TRUE(TSystemUtils::SetRegString(HKEY_LOCAL_MACHINE, kEditorKey, QStringLiteral("Path"),
                                           fFolder.path()));
    ASSERT_EQ(TSystemUtils::GetGlyphoraExeFileName(), QFileInfo(editor).absoluteFilePath());
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    TFontView* view = GeneratedView(window, settings, document);
    ASSERT_NE(view, nullptr);
    const QString question = QStringLiteral(
        "To edit the font in Glyphora, you first need to save it. Do you wish to save it now?");

    // Not saved, and the user does not save it: the editor is not started.
    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_EQ(fMessages, QStringList{question});
    EXPECT_TRUE(fLaunched.isEmpty());

    // Saved on the question: the editor gets the saved file.
    fMessages.clear();
    fAnswer = mrYes;
    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_EQ(fMessages, QStringList{question});
    const QString saved = fFolder.filePath(QStringLiteral("Edited.ttf"));
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_FALSE(document.IsNewGeneratedFont());
    ASSERT_EQ(fLaunched.size(), 1);
    EXPECT_EQ(fLaunched[0], (QStringList{QFileInfo(editor).absoluteFilePath(), saved}));

    // Once saved, no question.
    fMessages.clear();
    // fAnswer stays Yes from the step before, so only the empty message list shows that no
    // question was put.
    fLaunched.clear();
    QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
    EXPECT_TRUE(fMessages.isEmpty());
    ASSERT_EQ(fLaunched.size(), 1);
    EXPECT_EQ(fLaunched[0].last(), saved);

    // Kerned since the save, the file no longer holds the font: the question
    // comes again, and says what No gives. Not saved, the editor gets the file
    // as it was; saved, the font is saved before the editor gets the file.
    const QString changedQuestion = QStringLiteral(
        "The font has changed since you last saved it. Do you wish to save it now before editing "
        "it in Glyphora? If you choose No, Glyphora opens the file as last saved.");
    view->KerningCommand().Add();
    ASSERT_TRUE(document.ChangedSinceSave());
    // No has to come first: it leaves the font changed, so the second pass is asked again. After
    // Yes the font matches its file, and a following No would meet no question.
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "saved" : "not saved");
        fMessages.clear();
        fLaunched.clear();
        fAnswer = answer;
        QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
        EXPECT_EQ(fMessages, QStringList{changedQuestion});
        ASSERT_EQ(fLaunched.size(), 1);
        EXPECT_EQ(fLaunched[0].last(), saved);
        EXPECT_EQ(document.ChangedSinceSave(), answer == mrNo);
    }

    // Yes, and the save does not happen (its dialog cancelled, or the file
    // cannot be written): nothing is edited, the font stays changed.
    view->KerningCommand().Remove();
    // The Yes pass above saved the font, so taking the kerning out is what makes it differ from
    // its file again.
    ASSERT_TRUE(document.ChangedSinceSave());
    fAnswer = mrYes;
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "save cancelled" : "save failed");
        fMessages.clear();
        fLaunched.clear();
        // Both passes set the same name. Cancelled returns false, so the name does not matter;
        // otherwise the write fails because the folder does not exist.
        SetSaveDialogProc([this, cancelled](TSaveDialogRequest& aRequest, QWidget*) {
            aRequest.FileName = fFolder.filePath(QStringLiteral("no such folder/Edited.ttf"));
            return !cancelled;
        });
        // Made anew in each pass, so Errors counts from 0: a cancelled dialog starts no write and
        // gives 0, the failed write gives 1.
        test::TCloseProgressOnError progress;
        QTest::mouseClick(view->EditWithGlyphoraButton(), Qt::LeftButton);
        ASSERT_FALSE(fMessages.isEmpty());
        // Only the first message is compared, which leaves room for others after the failed save.
        EXPECT_EQ(fMessages[0], changedQuestion);
        EXPECT_EQ(progress.Errors, cancelled ? 0 : 1);
        EXPECT_TRUE(fLaunched.isEmpty());
        EXPECT_TRUE(document.ChangedSinceSave());
    }
}

}  // namespace
}  // namespace qm
