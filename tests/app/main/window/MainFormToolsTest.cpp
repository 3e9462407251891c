// The Tools menu of the main window: the template editor and the options.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <functional>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/OptionsForm.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/ValueFormat.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Streams.h"
#include "support/FontToolsOracle.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

// Replaces the program's message boxes for the length of a test: their texts are collected in
// fMessages and answered with mrOk, so nothing waits for a user. An empty fMessages therefore
// means that nothing was reported.
class MainFormToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.OptionsOnStartupShowWelcome = false;
        fSettings.WarnBeforeEmptyTemplateChange = false;
        // The lambda holds this fixture's address, so TearDown has to take it out again. A test
        // may put its own procedure in its place; TearDown clears that one too.
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                return mrOk;
            });
    }
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        // An answer still pending means that a dialog the test counted on did not open, which its
        // other checks might not show.
        EXPECT_EQ(test::PendingModalAnswers(), 0);
    }
    // Looks the action up by its object name among the window's children; null when there is none.
    static QAction* Action(QWidget& aWindow, const char* aName) {
        return aWindow.findChild<QAction*>(QString::fromLatin1(aName));
    }

    // As a member of the fixture it outlives the documents and windows that the test bodies build
    // on it.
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
    // Gives OK something to clear, so that the null image checked at the end says something.
    document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
    window.ShowFontView();
    // The answer has to be queued before trigger(), which comes back only once the dialog is
    // closed. An ASSERT in the lambda leaves just the lambda; the test body goes on.
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    editor->trigger();
    EXPECT_EQ(document.Templates().Count(), count + 1);
    // A new template goes to the end of the list and becomes the active one: with 5 templates
    // before, it is Items(5).
    EXPECT_EQ(document.ActiveTemplate(), document.Templates().Items(count));
    EXPECT_TRUE(document.TemplateImage().isNull());
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgEmptyTemplate);
    EXPECT_TRUE(fMessages.isEmpty());
    // The library file holds the new template.
    TFontTemplates saved;
    // Read into a list of its own, so the count comes from the disk and not from the document's
    // memory.
    saved.LoadFromFile();
    EXPECT_EQ(saved.Count(), count + 1);
}

// OK in the editor lets the font go: a font not saved is asked about first,
// and Cancel goes back to the editor with its changes; No then starts anew.
TEST_F(MainFormToolsTest, TemplateEditorOkAsksAboutAFontNotSaved) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    const int count = int(document.Templates().Count());
    document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
    // A font the preview can show (its copy is made on a worker).
    ConnectSynchronizeToEventLoop();
    // Declared after the document and the window, so it runs before they are destroyed, and also
    // when a failed ASSERT leaves the test early.
    const auto disconnect = qScopeGuard([] { SetWakeMainThread(nullptr); });
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    // One glyph, a rectangle from (0, 0) to (500, 700), under the code 0x41, which is the letter
    // A.
    test::FillFontContainer(
        *font,
        {{QStringLiteral("A"), {{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}, {}, 600, {0x41}}});
    document.TakeGeneratedFont(std::move(font), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    // Captured by reference below, so that the second editor answer can turn Cancel into No
    // between the two questions.
    int answer = mrCancel;
    SetLocalizedMessageDlg([&](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
        fMessages.append(aMsg);
        return answer;
    });
    // The two answers are used in the order they are queued. The first edits and presses OK, the
    // question gets Cancel, and the second then finds the editor open again.
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    // Adds no template of its own: the count of one more can only come from the first round. The
    // document must still have its old list, its font and its image at this point.
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Templates().Count(), count + 1) << "the editor keeps its changes";
        EXPECT_EQ(document.Templates().Count(), count);
        EXPECT_NE(document.Font(), nullptr);
        EXPECT_FALSE(document.TemplateImage().isNull());
        // Set before the click, because the click asks the question before it returns.
        answer = mrNo;
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    Action(window, "actToolsTemplateEditor")->trigger();
    const QString question = QStringLiteral("Do you want to save the font 'Hand'?");
    // Asked once for each OK, first answered with Cancel and then with No.
    EXPECT_EQ(fMessages, QStringList({question, question}));
    EXPECT_EQ(document.Templates().Count(), count + 1);
    EXPECT_EQ(document.Font(), nullptr);
    EXPECT_TRUE(document.TemplateImage().isNull());
}

TEST_F(MainFormToolsTest, TemplateEditorCancelChangesNothing) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    const int count = int(document.Templates().Count());
    document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        // The form edits a list of its own, so rejecting it leaves the document's templates and
        // image as they were.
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
    // A file of that name would make mkpath fail. The result is not checked, as there may be no
    // file yet.
    QFile::remove(library);
    ASSERT_TRUE(QDir().mkpath(library));
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->AddTemplate();
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    Action(window, "actToolsTemplateEditor")->trigger();
    // Cleared away before the ASSERT below, which could otherwise end the test with the folder
    // still blocking the library for later tests.
    QDir(library).removeRecursively();
    ASSERT_EQ(fMessages.size(), 1);
    EXPECT_TRUE(fMessages[0].startsWith("The templates could not be saved"));
    // The edits stay for the run.
    EXPECT_EQ(document.Templates().Count(), count + 1);
}

// A library the start could not read whole stays as it is until the user was
// told which templates are missing and where the file was kept; the copy keeps
// it when the template editor's OK then writes the library.
TEST_F(MainFormToolsTest, ALibraryNotReadWholeIsToldBeforeAnythingReplacesIt) {
    // Gives empty bytes for a file that cannot be opened, so a missing copy does not compare equal
    // to the library's contents.
    const auto fileBytes = [](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The library file of three templates, the second's document as aBroken
    // makes it.
    const auto libraryOf = [](const std::function<QByteArray(QByteArray)>& aBroken) {
        // The layout is a 32-bit word, the number of templates and then each document after its
        // length in bytes, all numbers big-endian.
        TMemoryStream stream;
        WriteUInt32BE(stream, 0x00010000);
        WriteInt32BE(stream, 3);
        for (const char* name : {"Mine", "Broken", "Last"}) {
            TFontTemplate item;
            item.SetName(QString::fromLatin1(name));
            TMemoryStream document;
            item.SaveToStream(document);
            // Damage is done before the length is written, so the length fits the altered document
            // and a reader can still find the template after it.
            const QByteArray bytes = item.Name() == QLatin1String("Broken")
                                         ? aBroken(document.Bytes())
                                         : document.Bytes();
            WriteInt32BE(stream, int32_t(bytes.size()));
            stream.WriteBytes(bytes);
        }
        return stream.Bytes();
    };
    const QByteArray whole = libraryOf([](QByteArray aDocument) { return aDocument; });
    QByteArray otherVersion = whole;
    // The first word 0x00010000 is stored as the bytes 00 01 00 00; changing the second makes it
    // 0x00020000. All the rest stays valid, so only this word can cause the refusal.
    otherVersion[1] = 2;
    // Puts an element after the name and makes the document 18 bytes longer. The name itself stays
    // readable, which is how the message can give it.
    const QByteArray damaged = libraryOf([](QByteArray aDocument) {
        return aDocument.replace("Broken</Name>", "Broken</Name><Colour>1</Colour>");
    });
    // Takes the last 40 bytes off the third document while its length still promises them. The two
    // templates before it are complete, hence "template 3" in the message.
    const QByteArray truncated = whole.left(whole.size() - 40);

    const QString library = TFontTemplates::LibraryFileName();
    const QString kept = QFileInfo(library).path() + QStringLiteral("/templates.unreadable.dat");
    // The folder may not exist yet, and opening a file for writing does not create it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(library).path()));
    struct TCase {
        const char* Name;
        QByteArray File;
        QString Told;
    };
    const TCase cases[] = {
        {"another version", otherVersion,
         QStringLiteral("Your template library could not be read, so only the built-in "
                        "templates are listed. It was kept as \"%1\".")
             .arg(kept)},
        {"a damaged document", damaged,
         QStringLiteral("Some of your templates could not be read, so they are not listed: "
                        "\"Broken\". The template library was kept as \"%1\".")
             .arg(kept)},
        {"cut short", truncated,
         QStringLiteral("Some of your templates could not be read, so they are not listed: "
                        "template 3 and the ones after it. The template library was kept as "
                        "\"%1\".")
             .arg(kept)},
    };
    // Each round builds a new document and window, since the library is read when the program
    // starts.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Otherwise a copy left by the round before could stand in for the one this round has to
        // make.
        QFile::remove(kept);
        {
            // The block closes the file, so its bytes are on disk before the document reads them.
            QFile file(library);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.File);
        }
        fMessages.clear();
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        // Building the window neither changes the file nor tells anything; the message waits for
        // the first idle time after the window is shown.
        EXPECT_EQ(fileBytes(library), c.File);
        EXPECT_TRUE(fMessages.isEmpty());
        // Set up before show(), so that the signal cannot come before someone counts it.
        QSignalSpy idle(&window, &TMainFormQuillmark::FirstIdleDone);
        window.show();
        ASSERT_TRUE(test::WaitFor([&] { return idle.count() > 0; }));
        ASSERT_EQ(fMessages.size(), 1);
        EXPECT_EQ(fMessages[0],
                  QStringLiteral("Quillmark did not start completely:\r\n\r\n") + c.Told);
        EXPECT_EQ(fileBytes(library), c.File);
        EXPECT_EQ(fileBytes(kept), c.File);

        test::AnswerNextModalDialog([](QWidget* aDialog) {
            auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
            ASSERT_NE(form, nullptr);
            form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        Action(window, "actToolsTemplateEditor")->trigger();
        // OK without an edit still writes the library, now without what could not be read. The
        // copy keeps the old bytes, and the user is not told a second time.
        EXPECT_NE(fileBytes(library), c.File);
        EXPECT_EQ(fileBytes(kept), c.File);
        EXPECT_EQ(fMessages.size(), 1);
    }
    QFile::remove(kept);
    QFile::remove(library);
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
    // Taken after the answer is queued but before it runs, so it is still the old count and also
    // the index the new sample will get.
    const qsizetype before = window.Samples().Count();
    Action(window, "actToolsOptions")->trigger();
    EXPECT_EQ(window.Samples().Count(), before + 1);
    EXPECT_EQ(window.Samples().Items(before)->Title(), QStringLiteral("Extra"));
}

// The code-point format chosen in the options names code points in the
// template's captions and everywhere else from OK on.
TEST_F(MainFormToolsTest, OptionsCodePointFormatTakesEffectOnOk) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    // The style belongs to the whole program and not to the window, so the test puts it back at
    // the end.
    const uint8_t before = CodepointStyle();
    // Both texts name the same code point: 0x4E00 is 4 * 4096 + 14 * 256 = 19968. Index 0 writes
    // it in decimal, index 1 in hexadecimal.
    for (const auto& [index, text] : {std::pair{0, "19968"}, {1, "4E00"}}) {
        // The index is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding directly.
        test::AnswerNextModalDialog([index = index](QWidget* aDialog) {
            auto* box = aDialog->findChild<QComboBox*>(QStringLiteral("cbCodepointFormat"));
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(index);
            qobject_cast<QDialog*>(aDialog)->accept();
        });
        Action(window, "actToolsOptions")->trigger();
        EXPECT_EQ(fSettings.TemplateCaptionFormat, index);
        EXPECT_EQ(IsHexCodepointStyle(), index == 1);
        // Only the end is compared, which leaves open what stands before the digits.
        EXPECT_TRUE(CodepointToStr(0x4E00).endsWith(QString::fromLatin1(text)));
    }
    SetCodepointStyle(before);
}

}  // namespace
}  // namespace qm
