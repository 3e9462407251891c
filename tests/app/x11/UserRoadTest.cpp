// The road as a user walks it, on the private X server, through the real
// windows and Qt's own file dialogs answered by typing and choosing types as a
// user does: the smallest built-in template, its picture saved in every type,
// a written page loaded through the open dialog, the page saved as a picture,
// Generate with the setup dialog, Save Font, Save Web Font in both types, Add
// Kerning and saved again. Every dialog opens with a name and a type that
// agree, and every file is what its name says, read by its first bytes, by
// ots-sanitize and by fontTools.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/main/window/StepButton.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "support/ExternalTools.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

constexpr int kWindowDeadlineMs = 60000;
// The smallest built-in template: one page of 18 Latin letters, enough for
// kerning.
const QString kTemplateName = QStringLiteral("Signatures");

// What a save dialog showed when it came up.
struct TOffered {
    QString Name;
    QString Type;
};

// The extensions a type of the dialog lists, lower case: "(*.jpg *.jpeg)".
QStringList ExtensionsOfType(const QString& aType) {
    QStringList result;
    const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    for (auto match = pattern.globalMatch(aType); match.hasNext();)
        result << match.next().captured(1).toLower();
    return result;
}

// The user's hands in a file dialog.
struct TFileDialogHands {
    QFileDialog* Dialog;
    QLineEdit* Name;
    QComboBox* Types;

    // The type picked with the arrow keys in the type box.
    void ChooseType(const QString& aType) const {
        const int wanted = Types->findText(aType, Qt::MatchStartsWith);
        ASSERT_GE(wanted, 0) << aType.toStdString();
        while (Types->currentIndex() != wanted)
            QTest::keyClick(Types, Types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    // A name typed over the one in the name box; a completion offered while
    // typing is closed with Escape.
    void TypeName(const QString& aName) const {
        // Typing into the box of the active dialog, as the user does: the
        // dialog then forgets the file selected in its list.
        // The X server here runs no window manager to hand the new dialog the
        // focus.
        QApplication::setActiveWindow(Dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(Dialog, kWindowDeadlineMs));
        QTest::mouseClick(Name, Qt::LeftButton);
        EXPECT_TRUE(Name->hasFocus());
        Name->selectAll();
        QTest::keyClicks(Name, aName);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        EXPECT_EQ(Name->text(), aName);
    }
    void Press(QDialogButtonBox::StandardButton aButton) const {
        auto* buttons = Dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(aButton), nullptr);
        QTest::mouseClick(buttons->button(aButton), Qt::LeftButton);
    }
};

// Answers the next file dialog: what it offers goes to aOffered, aHands act
// on it, then aButton is pressed.
void AnswerFileDialog(TOffered& aOffered, std::function<void(const TFileDialogHands&)> aHands,
                      QDialogButtonBox::StandardButton aButton = QDialogButtonBox::Save,
                      const QString& aScreenshot = QString(), bool aReplaces = false) {
    test::AnswerNextModalDialog(
        [&aOffered, aHands = std::move(aHands), aButton, aScreenshot, aReplaces](QWidget* aDialog) {
            auto* dialog = qobject_cast<QFileDialog*>(aDialog);
            if (dialog == nullptr) {
                ADD_FAILURE() << "not Qt's own file dialog";
                aDialog->close();
                return;
            }
            const TFileDialogHands hands{
                dialog, dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))};
            if (hands.Name == nullptr || hands.Types == nullptr) {
                ADD_FAILURE() << "the dialog has no name or type box";
                dialog->reject();
                return;
            }
            aOffered = {hands.Name->text(), hands.Types->currentText()};
            if (!aScreenshot.isEmpty())
                dialog->grab().save(test::ArtifactPath(aScreenshot + QStringLiteral(".png")));
            aHands(hands);
            if (!dialog->isVisible()) return;
            // An unexpected question to replace a file would wait for ever.
            const QStringList files = dialog->selectedFiles();
            if (aButton == QDialogButtonBox::Save && !aReplaces && !files.isEmpty() &&
                QFileInfo(files.first()).isFile()) {
                ADD_FAILURE() << "would replace " << files.first().toStdString();
                dialog->reject();
                return;
            }
            hands.Press(aButton);
            // A dialog left open would hold the test for ever.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open on " << hands.Name->text().toStdString();
                dialog->reject();
            }
        });
}

// The format a file's first bytes say.
QString FormatOfBytes(const QString& aFile) {
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    const QByteArray head = file.read(8);
    if (head.startsWith("wOF2")) return QStringLiteral("woff2");
    if (head.startsWith("wOFF")) return QStringLiteral("woff");
    if (head.startsWith(QByteArray("\0\1\0\0", 4))) return QStringLiteral("ttf");
    if (head.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("png");
    if (head.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
    if (head.startsWith("BM")) return QStringLiteral("bmp");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return QStringLiteral("gif");
    return QStringLiteral("unknown: ") + QString::fromLatin1(head.toHex());
}

TEST(UserRoad, EveryDialogSavesWhatItShows) {
    QM_REQUIRE_X11();
    QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_PYTHON_MODULE("brotli");
    ConnectSynchronizeToEventLoop();
    test::TProgramFontDataScope data;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A folder for each dialog, so that what the user types completes to
    // nothing.
    for (const char* folder : {"pictures", "pages", "fonts"})
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(folder)));
    const QDir pictures(root.filePath(QStringLiteral("pictures")));
    const QDir pages(root.filePath(QStringLiteral("pages")));
    const QDir fonts(root.filePath(QStringLiteral("fonts")));

    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    settings.LastKnownFolderSaveTemplateEmpty = pictures.path();
    settings.LastKnownFolderSaveTemplateCompleted = pages.path();
    settings.LastKnownFolderSaveFont = fonts.path();
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));
    test::TRecordedMessages messages;

    // 1. The template, chosen with the keyboard in the name box.
    QComboBox* names = window.EmptyTemplateView()->TemplateNames();
    int chosen = -1;
    for (qsizetype i = 0; i < document.Templates().Count(); ++i)
        if (document.Templates().Items(i)->Name() == kTemplateName) chosen = int(i);
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, names->count());
    while (names->currentIndex() != chosen)
        QTest::keyClick(names, names->currentIndex() < chosen ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(document.ActiveTemplate(), nullptr);
    ASSERT_EQ(document.ActiveTemplate()->Name(), kTemplateName);
    ASSERT_EQ(document.ActiveTemplate()->NumPages(), 1);

    // 2. Its picture saved four times. Each dialog opens with a name of the
    // type it shows; what is written is what the name says.
    struct TSave {
        const char* Type;   // chosen first, when set
        const char* Typed;  // typed next, when set
        const char* Written;
    };
    const TSave pictureSaves[] = {
        {nullptr, nullptr, "QuillmarkTemplate1.jpg"},  // as offered
        {nullptr, "page.png", "page.png"},             // the name says PNG, JPEG stays chosen
        {"Bitmap", nullptr, "page.bmp"},               // another type renames
        {"CompuServe GIF", "sheet", "sheet.gif"},      // no extension: the type's
    };
    for (const TSave& save : pictureSaves) {
        SCOPED_TRACE(save.Written);
        TOffered offered;
        AnswerFileDialog(
            offered,
            [&save](const TFileDialogHands& aHands) {
                if (save.Type != nullptr) aHands.ChooseType(QString::fromLatin1(save.Type));
                if (save.Typed != nullptr) aHands.TypeName(QString::fromLatin1(save.Typed));
            },
            QDialogButtonBox::Save,
            save.Type == nullptr && save.Typed == nullptr ? QStringLiteral("UserRoad-PictureDialog")
                                                          : QString());
        QTest::mouseClick(window.EmptyTemplateView()->SaveAsButton(), Qt::LeftButton);
        EXPECT_EQ(test::PendingModalAnswers(), 0);
        EXPECT_TRUE(ExtensionsOfType(offered.Type).contains(QFileInfo(offered.Name).suffix()))
            << offered.Name.toStdString() << " offered as " << offered.Type.toStdString();
        const QString written = pictures.filePath(QString::fromLatin1(save.Written));
        EXPECT_EQ(FormatOfBytes(written), QFileInfo(written).suffix());
        EXPECT_EQ(QImage(written).size(), QSize(2550, 3300));
    }
    EXPECT_EQ(pictures.entryList(QDir::Files).size(), 4) << "nothing written under another name";

    // 3. The page written in by hand, loaded through the open dialog.
    test::TPageOptions hand;
    hand.Jitter = 0.02;
    const test::TTemplatePage written =
        test::SynthesiseTemplatePage(*document.ActiveTemplate(), 1, hand);
    ASSERT_FALSE(written.Image.isNull());
    ASSERT_TRUE(written.Image.save(pages.filePath(QStringLiteral("written page.png"))));
    QTest::mouseClick(window.StepButton(1), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedSingle);
    TCompletedTemplateView* completed = window.CompletedTemplateView();
    TOffered offered;
    AnswerFileDialog(
        offered,
        [](const TFileDialogHands& aHands) { aHands.TypeName(QStringLiteral("written page.png")); },
        QDialogButtonBox::Open);
    QTest::mouseClick(completed->LoadButton(false), Qt::LeftButton);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    ASSERT_TRUE(test::WaitFor([&] { return completed->FilesToBeOpened().isEmpty(); }));
    ASSERT_EQ(document.TemplateImage().size(), written.Image.size());

    // 4. The page saved as a picture, another type chosen.
    AnswerFileDialog(offered, [](const TFileDialogHands& aHands) {
        aHands.ChooseType(QStringLiteral("Portable Network Graphics"));
    });
    QTest::mouseClick(completed->SaveAsButton(false), Qt::LeftButton);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_EQ(offered.Name, QStringLiteral("QuillmarkTemplate1.jpg"));
    EXPECT_TRUE(offered.Type.startsWith(QStringLiteral("JPEG")));
    EXPECT_EQ(FormatOfBytes(pages.filePath(QStringLiteral("QuillmarkTemplate1.png"))),
              QStringLiteral("png"));
    test::GrabWindow(&window, QStringLiteral("UserRoad-Page"));

    // 5. Generate: the name typed in the setup dialog.
    QTest::mouseClick(window.StepButton(2), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), TMainFormQuillmark::pgFont);
    TFontView* view = window.FontView();
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        setup->NameEdit()->selectAll();
        QTest::keyClicks(setup->NameEdit(), QStringLiteral("Road Hand"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(view->GenerateButton(), Qt::LeftButton);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    ASSERT_NE(document.Font(), nullptr);
    EXPECT_EQ(document.FullFontName(), QStringLiteral("Road Hand"));

    // 6. Save Font and Save Web Font as offered, then the web font again in
    // the other type.
    // aQuestion, when set, answers the question to replace the file.
    const auto saveFont =
        [&](QPushButton* aButton, std::function<void(const TFileDialogHands&)> aHands,
            const QString& aScreenshot = QString(), std::function<void(QWidget*)> aQuestion = {}) {
            TOffered shown;
            AnswerFileDialog(shown, std::move(aHands), QDialogButtonBox::Save, aScreenshot,
                             bool(aQuestion));
            if (aQuestion) test::AnswerNextModalDialog(std::move(aQuestion));
            QTest::mouseClick(aButton, Qt::LeftButton);
            EXPECT_EQ(test::PendingModalAnswers(), 0);
            EXPECT_TRUE(ExtensionsOfType(shown.Type).contains(QFileInfo(shown.Name).suffix()))
                << shown.Name.toStdString() << " offered as " << shown.Type.toStdString();
            return shown;
        };
    const auto asOffered = [](const TFileDialogHands&) {};
    EXPECT_EQ(saveFont(view->SaveFontButton(), asOffered).Name, QStringLiteral("Road Hand.ttf"));
    const TOffered web =
        saveFont(view->SaveWebFontButton(), asOffered, QStringLiteral("UserRoad-WebFontDialog"));
    EXPECT_EQ(web.Name, QStringLiteral("Road Hand.woff2"));
    EXPECT_TRUE(web.Type.startsWith(QStringLiteral("Web Open Font Format 2")));
    saveFont(view->SaveWebFontButton(), [](const TFileDialogHands& aHands) {
        aHands.ChooseType(QStringLiteral("Web Open Font Format 1"));
        EXPECT_EQ(aHands.Name->text(), QStringLiteral("Road Hand.woff"));
    });
    const QString ttf = fonts.filePath(QStringLiteral("Road Hand.ttf"));
    const QString woff2 = fonts.filePath(QStringLiteral("Road Hand.woff2"));
    const QString woff = fonts.filePath(QStringLiteral("Road Hand.woff"));
    EXPECT_EQ(FormatOfBytes(ttf), QStringLiteral("ttf"));
    EXPECT_EQ(FormatOfBytes(woff2), QStringLiteral("woff2"));
    EXPECT_EQ(FormatOfBytes(woff), QStringLiteral("woff"));
    const QString unkerned = root.filePath(QStringLiteral("unkerned.ttf"));
    ASSERT_TRUE(QFile::copy(ttf, unkerned));

    // 7. Add Kerning, then Save Font over the file (Qt asks to replace it)
    // and the web font under a name typed without an extension.
    ASSERT_TRUE(view->AddKerningButton()->isEnabled());
    QTest::mouseClick(view->AddKerningButton(), Qt::LeftButton);
    ASSERT_TRUE(view->RemoveKerningButton()->isEnabled());
    QString replaceQuestion;
    saveFont(view->SaveFontButton(), asOffered, QString(), [&replaceQuestion](QWidget* aDialog) {
        auto* box = qobject_cast<QMessageBox*>(aDialog);
        ASSERT_NE(box, nullptr);
        replaceQuestion = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(replaceQuestion.startsWith(QStringLiteral("Road Hand.ttf already exists")))
        << replaceQuestion.toStdString();
    const TOffered again = saveFont(view->SaveWebFontButton(), [](const TFileDialogHands& aHands) {
        aHands.TypeName(QStringLiteral("Kerned"));
    });
    EXPECT_EQ(again.Name, QStringLiteral("Road Hand.woff")) << "the last name saved";
    const QString kerned = fonts.filePath(QStringLiteral("Kerned.woff"));
    EXPECT_EQ(FormatOfBytes(ttf), QStringLiteral("ttf"));
    EXPECT_EQ(FormatOfBytes(kerned), QStringLiteral("woff"));
    // Nothing else written; the replaced file is kept aside by the exporter.
    for (const QString& file : fonts.entryList(QDir::Files))
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral("^(Road Hand(\\.ttf|\\.woff2?| \\(\\d+\\)\\.ttf)|Kerned\\.woff)$"))
                .match(file)
                .hasMatch())
            << file.toStdString();
    EXPECT_FALSE(document.IsNewGeneratedFont());

    // 8. Every font read by the tools.
    for (const QString& file : {unkerned, ttf, woff2, woff, kerned}) {
        const test::ProcessResult ots = test::RunProcess(QStringLiteral("ots-sanitize"), {file});
        EXPECT_EQ(ots.ExitCode, 0) << file.toStdString() << ots.StdErr.toStdString();
    }
    const test::ProcessResult read = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    name = f["name"]
    ids = sorted({r.nameID for r in name.names if r.platformID == 3})
    head = f["head"]
    print(f.flavor, name.getDebugName(1), "|", name.getDebugName(2), "|",
          name.getDebugName(4), "|", all(i in ids for i in (1, 2, 3, 4, 5, 6)),
          head.modified >= head.created > 0, "GPOS" in f,
          all(ord(c) in f.getBestCmap() for c in "SsIiGgNnAaTtUuRrEe"))
)"),
                                                     {unkerned, ttf, woff2, woff, kerned});
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    const QStringList lines = QString::fromUtf8(read.StdOut).trimmed().split(u'\n');
    const QStringList expected = {
        QStringLiteral("None Road Hand | Regular | Road Hand | True True False True"),
        QStringLiteral("None Road Hand | Regular | Road Hand | True True True True"),
        QStringLiteral("woff2 Road Hand | Regular | Road Hand | True True False True"),
        QStringLiteral("woff Road Hand | Regular | Road Hand | True True False True"),
        QStringLiteral("woff Road Hand | Regular | Road Hand | True True True True"),
    };
    EXPECT_EQ(lines, expected) << read.StdOut.toStdString();
    EXPECT_EQ(messages.Texts.size(), 1) << messages.Texts.join(u'\n').toStdString();
    test::GrabWindow(&window, QStringLiteral("UserRoad-Font"));
    SetWakeMainThread(nullptr);
}

}  // namespace
}  // namespace qm
