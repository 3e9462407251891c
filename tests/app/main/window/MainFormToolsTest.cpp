// The Tools menu of the main window: the template editor and the options.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/OptionsForm.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

class MainFormToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.OptionsOnStartupShowWelcome = false;
        fSettings.WarnBeforeEmptyTemplateChange = false;
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                return mrOk;
            });
    }
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        EXPECT_EQ(test::PendingModalAnswers(), 0);
    }
    static QAction* Action(QWidget& aWindow, const char* aName) {
        return aWindow.findChild<QAction*>(QString::fromLatin1(aName));
    }

    TAppSettings fSettings;
    QStringList fMessages;
};

TEST_F(MainFormToolsTest, TemplateEditorOkStartsAnew) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    QAction* editor = Action(window, "actToolsTemplateEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    ASSERT_NE(Action(window, "actToolsOptions"), nullptr);
    const int count = int(document.Templates().Count());
    document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
    window.ShowFontView();
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    editor->trigger();
    EXPECT_EQ(document.Templates().Count(), count + 1);
    EXPECT_EQ(document.ActiveTemplate(), document.Templates().Items(count));
    EXPECT_TRUE(document.TemplateImage().isNull());
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgEmptyTemplate);
    EXPECT_TRUE(fMessages.isEmpty());
    // The library file holds the new template.
    TFontTemplates saved;
    saved.LoadFromFile();
    EXPECT_EQ(saved.Count(), count + 1);
}

TEST_F(MainFormToolsTest, TemplateEditorCancelChangesNothing) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    const int count = int(document.Templates().Count());
    document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->reject();
    });
    Action(window, "actToolsTemplateEditor")->trigger();
    EXPECT_EQ(document.Templates().Count(), count);
    EXPECT_FALSE(document.TemplateImage().isNull());
}

TEST_F(MainFormToolsTest, AFailedLibrarySaveIsReported) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    const int count = int(document.Templates().Count());
    // A folder where the library file should go: it cannot be written.
    const QString library = TFontTemplates::LibraryFileName();
    QFile::remove(library);
    ASSERT_TRUE(QDir().mkpath(library));
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    Action(window, "actToolsTemplateEditor")->trigger();
    QDir(library).removeRecursively();
    ASSERT_EQ(fMessages.size(), 1);
    EXPECT_TRUE(fMessages[0].startsWith("The templates could not be saved"));
    // The edits stay for the run.
    EXPECT_EQ(document.Templates().Count(), count + 1);
}

TEST_F(MainFormToolsTest, OptionsOkTakesTheSamplesBack) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TOptionsForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->Samples().Add(std::make_unique<TTextSample>("Extra", "extra text"));
        form->accept();
    });
    const qsizetype before = window.Samples().Count();
    Action(window, "actToolsOptions")->trigger();
    EXPECT_EQ(window.Samples().Count(), before + 1);
    EXPECT_EQ(window.Samples().Items(before)->Title(), QStringLiteral("Extra"));
}

}  // namespace
}  // namespace qm
