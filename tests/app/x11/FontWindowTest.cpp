// The whole road of a font through the main window on the private X server:
// filled-in pages dropped on the window, Generate with the setup dialog and
// the real worker, the preview, Save Font and Save Web Font through the real
// file dialog, checked by the font tools; a failed save keeps the font unsaved.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QUrl>
#include <set>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/font/SamplePreview.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/main/window/StepButton.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

namespace qm {
namespace {

// The wait returns as soon as the window is exposed, so the full minute is spent only when that
// fails.
constexpr int kWindowDeadlineMs = 60000;
const QString kTemplateName = QStringLiteral("Basic and Extended Characters");

// Delivers a drag to the window as an enter event and then a drop, both with the same data and
// point. sendEvent() handles each event before it returns, so the data can live on the stack. A
// failed assertion leaves only this function, and the calling test goes on.
void Drop(QWidget& aWindow, const QStringList& aFiles) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : aFiles)
        urls.append(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    const QPoint at(20, aWindow.height() / 2);
    // A drop target takes a drop only after it has accepted the drag that entered it, so this
    // event comes first and its acceptance is checked on its own.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&aWindow, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&aWindow, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// Answers the next save dialog: aFilter (when not empty) chosen in its type
// box as the user would, then Save. The dialog's file name box as it was
// offered and after the choice go to aOffered and aChosen.
void AnswerSaveDialog(const QString& aFilter, QString& aOffered, QString& aChosen) {
    // This has to be registered before the click that opens the dialog, because that click does
    // not return until the dialog closes. The two results are captured by reference and must
    // outlive the dialog. The filter is copied, since callers pass a temporary string.
    test::AnswerNextModalDialog([&aOffered, &aChosen, aFilter](QWidget* aDialog) {
        auto* dialog = qobject_cast<QFileDialog*>(aDialog);
        ASSERT_NE(dialog, nullptr);
        // These are the object names of the widgets inside Qt's own file dialog. A native platform
        // dialog has no such children, and the null checks would then stop the handler.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(types, nullptr);
        aOffered = name->text();
        if (!aFilter.isEmpty()) {
            const int index = types->findText(aFilter);
            ASSERT_GE(index, 0);
            types->setCurrentIndex(index);
            // Changing the index from code does not send activated(), which Qt sends only for a
            // user's choice, so it is emitted by hand to make the dialog apply the filter.
            emit types->activated(index);
        }
        // Read after the filter has been applied, to catch a changed extension. With an empty
        // filter it equals the offered name.
        aChosen = name->text();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
}

// One window and one document go through every stage, and each stage builds on the state left by
// the one before: the pages feed the font, the font feeds the preview and the saves, and the
// unsaved flag decides what closing asks.
TEST(FontWindow, DroppedPagesGeneratedPreviewedAndSaved) {
    QM_REQUIRE_X11();
    QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("woff2_decompress");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    ConnectSynchronizeToEventLoop();
    // The program brings up its font data at start; kerning and spacing read it.
    test::TProgramFontDataScope data;
    QTemporaryDir dir;

    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    // Only "Quill Hand" is typed in the setup dialog, while the later checks expect "Quill Hand
    // Italic". A different style here would need different names there.
    settings.FontGenerateStyle = 1;
    // Declaration order matters: locals are destroyed in reverse, so the window goes before the
    // document and the document before the settings.
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));
    // Recording starts here, and the check after generation expects exactly one text. Neither the
    // drops nor the refused Generate may therefore add a message of their own.
    test::TRecordedMessages messages;

    // The two pages of the template, filled in and scanned.
    const int templateIndex = [&] {
        // The first template with the exact name wins. Without a match the result is -1, which the
        // assertion below turns into a failure before it is used as an index.
        for (qsizetype i = 0; i < document.Templates().Count(); ++i)
            if (document.Templates().Items(i)->Name() == kTemplateName) return int(i);
        return -1;
    }();
    ASSERT_GE(templateIndex, 0);
    window.EmptyTemplateView()->FillTemplateNames(document.Templates(), templateIndex);
    window.SelectTemplate();
    // The page loop and the two separate drops below are written for exactly two pages.
    ASSERT_EQ(document.ActiveTemplate()->NumPages(), 2);
    QStringList files;
    // A set, so a character inked in more than one cell counts once. It later serves as the list
    // of characters the saved fonts must contain.
    std::set<int32_t> inked;
    for (int page = 1; page <= 2; ++page) {
        test::TPageOptions options;
        options.Jitter = 0.02;
        // Seeds 1 and 2 are fixed by the page number, so they do not vary between runs.
        options.Seed = uint32_t(page);
        const test::TTemplatePage image =
            test::SynthesiseTemplatePage(*document.ActiveTemplate(), page, options);
        ASSERT_FALSE(image.Image.isNull());
        // The signature cell is left out because its code point is not one the font is required to
        // map.
        for (const test::TPageCell& cell : image.Cells)
            if (!cell.IsSignature) inked.insert(cell.Codepoint);
        files << dir.filePath(QStringLiteral("page %1.png").arg(page));
        ASSERT_TRUE(image.Image.save(files.back()));
    }

    // The first page alone: Generate warns about the missing one, and No stops.
    TCompletedTemplateView* pages = window.CompletedTemplateView();
    Drop(window, {files[0]});
    // Opening the files may go on after the drop event has returned, so the test waits for the
    // queue to empty before it looks at the pages.
    ASSERT_TRUE(test::WaitFor([&] { return pages->FilesToBeOpened().isEmpty(); }));
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedMulti);
    ASSERT_TRUE(window.StepButton(2)->isEnabled());
    QTest::mouseClick(window.StepButton(2), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), TMainFormQuillmark::pgFont);
    TFontView* view = window.FontView();
    ASSERT_TRUE(view->GenerateButton()->isEnabled());
    QString warning;
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* form = qobject_cast<TWideWarningForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        warning = form->MessageString();
        form->NoButton()->click();
    });
    QTest::mouseClick(view->GenerateButton(), Qt::LeftButton);
    // Zero pending answers proves that the dialog really appeared and used up the handler.
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("You are about to generate a font while")))
        << warning.toStdString();
    EXPECT_EQ(document.Font(), nullptr);

    // The second page onto the second line: Generate asks nothing more.
    pages->PageList()->setCurrentRow(1);
    Drop(window, {files[1]});
    ASSERT_TRUE(test::WaitFor([&] { return pages->FilesToBeOpened().isEmpty(); }));
    // Were a page still missing, the warning would come up first and take the answer meant for the
    // setup dialog, whose cast would then fail.
    ASSERT_TRUE(document.Pages().AllValid());
    QTest::mouseClick(window.StepButton(2), Qt::LeftButton);

    // The name typed in the setup dialog; the real worker under its dialog.
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        // The typed keys replace the selection, so a name already in the box does not end up in
        // front of the new one.
        setup->NameEdit()->selectAll();
        QTest::keyClicks(setup->NameEdit(), QStringLiteral("Quill Hand"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(view->GenerateButton(), Qt::LeftButton);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    ASSERT_NE(document.Font(), nullptr);
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgFont);
    EXPECT_EQ(document.FullFontName(), QStringLiteral("Quill Hand Italic"));
    EXPECT_TRUE(document.IsNewGeneratedFont());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(QStringLiteral("Congratulations")));
    EXPECT_FALSE(view->RemoveKerningButton()->isEnabled());

    // The memo shows the private copy and nothing else.
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("memoPreview"));
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(memo->isVisible());
    ASSERT_TRUE(view->FontPreview().Active());
    // QFontInfo reports the font that was actually matched, not the one requested, so a silent
    // substitution would show here.
    EXPECT_EQ(QFontInfo(memo->font()).family(), view->FontPreview().FullFontName());
    // The template's characters as the sample: every one the font has is drawn
    // from the copy, none from a fall-back font.
    auto* samples = window.findChild<QComboBox*>(QStringLiteral("cbSampleText"));
    ASSERT_NE(samples, nullptr);
    // A missing entry gives index -1, which clears the selection, and the text comparison below
    // would then be expected to fail.
    samples->setCurrentIndex(samples->findText(QStringLiteral("Template Character Set")));
    const QString shown = memo->toPlainText();
    EXPECT_EQ(shown, TemplateCharacterText(*document.ActiveTemplate()));
    // Each newline becomes one space, so the length stays the same and index i means the same
    // character in both strings. The single line gets no width and therefore takes the whole text.
    QTextLayout layout(QString(shown).replace(u'\n', u' '), memo->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int fromCopy = 0;
    for (int i = 0; i < shown.size(); ++i) {
        // A character beyond U+FFFF takes two units: D835 DC9C is joined to U+1D49C at the high
        // half. The low half is skipped on the next turn, so the character is counted once.
        const char32_t c = shown.at(i).isHighSurrogate() && i + 1 < shown.size()
                               ? QChar::surrogateToUcs4(shown.at(i), shown.at(i + 1))
                               : shown.at(i).unicode();
        TGlyphContainer* glyph = nullptr;
        if (shown.at(i).isLowSurrogate() || c == u'\n' || c == u' ' ||
            !document.Font()->GlyphByCodepoint(int32_t(c), glyph))
            continue;
        // Asking for one position should give one run, whose raw font names the family that really
        // drew it. A fall-back font would appear here under another name.
        const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
        ASSERT_EQ(runs.size(), 1) << int(c);
        EXPECT_EQ(runs[0].rawFont().familyName(), view->FontPreview().FullFontName()) << int(c);
        ++fromCopy;
    }
    // Guards against a loop that skipped nearly everything and so proved nothing. The count may be
    // higher than the number of inked characters.
    EXPECT_GE(fromCopy, int(inked.size()));
    // The same text in the default font looks different.
    QPlainTextEdit plain(memo->toPlainText());
    QFont defaultFont = memo->font();
    defaultFont.setFamily(QStringLiteral("MS Shell Dlg 2"));
    plain.setFont(defaultFont);
    // Images of different sizes are never equal, so the sizes must match for the comparison to say
    // anything about the font.
    plain.resize(memo->size());
    EXPECT_NE(memo->grab().toImage(), plain.grab().toImage());
    window.repaint();
    test::GrabWindow(&window, QStringLiteral("FontWindowPreview"));

    // Save Font and both web fonts through the file dialog.
    settings.LastKnownFolderSaveFont = dir.path();
    QString offered, chosen;
    AnswerSaveDialog(QString(), offered, chosen);
    QTest::mouseClick(view->SaveFontButton(), Qt::LeftButton);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_EQ(offered, QStringLiteral("Quill Hand Italic.ttf"));
    const QString ttf = dir.filePath(QStringLiteral("Quill Hand Italic.ttf"));
    EXPECT_EQ(document.FontFileName(), ttf);
    EXPECT_FALSE(document.IsNewGeneratedFont());

    AnswerSaveDialog(QStringLiteral("Web Open Font Format 2 (*.woff2)"), offered, chosen);
    QTest::mouseClick(view->SaveWebFontButton(), Qt::LeftButton);
    EXPECT_EQ(offered, QStringLiteral("Quill Hand Italic.woff2"));
    EXPECT_EQ(chosen, QStringLiteral("Quill Hand Italic.woff2"));
    // The dialog offers .woff2 again, so choosing the other type has to rewrite the name from
    // "Quill Hand Italic.woff2" to "Quill Hand Italic.woff". Both strings are overwritten by each
    // dialog, so they are checked before the next one.
    AnswerSaveDialog(QStringLiteral("Web Open Font Format 1 (*.woff)"), offered, chosen);
    QTest::mouseClick(view->SaveWebFontButton(), Qt::LeftButton);
    EXPECT_EQ(offered, QStringLiteral("Quill Hand Italic.woff2"));
    EXPECT_EQ(chosen, QStringLiteral("Quill Hand Italic.woff"));
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    const QString woff2 = dir.filePath(QStringLiteral("Quill Hand Italic.woff2"));
    const QString woff = dir.filePath(QStringLiteral("Quill Hand Italic.woff"));

    for (const QString& file : {ttf, woff2, woff}) {
        const test::ProcessResult ots = test::RunProcess(QStringLiteral("ots-sanitize"), {file});
        EXPECT_EQ(ots.ExitCode, 0) << file.toStdString() << ots.StdErr.toStdString();
    }
    const test::ProcessResult decoded =
        test::RunProcess(QStringLiteral("woff2_decompress"), {woff2});
    EXPECT_EQ(decoded.ExitCode, 0) << decoded.StdErr.toStdString();
    QString characters;
    for (int32_t c : inked)
        characters += QString::number(c) + u' ';
    // The first argument holds the wanted code points, separated by spaces, and the rest are font
    // files. For each file the script prints name records 1 and 2 and the characters missing from
    // its map; a font lacking é would end its line with ['0xe9'].
    const test::ProcessResult names = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
wanted = [int(c) for c in sys.argv[1].split()]
for path in sys.argv[2:]:
    f = TTFont(path)
    cmap = f.getBestCmap()
    print(f["name"].getDebugName(1), "|", f["name"].getDebugName(2), "|",
          [hex(c) for c in wanted if c not in cmap])
)"),
                                                      {characters.trimmed(), ttf, woff2, woff});
    EXPECT_EQ(names.StdOut, QByteArray("Quill Hand | Italic | []\n").repeated(3))
        << names.StdErr.toStdString();
    // With few or no inked characters the empty "missing" lists above would mean little, so a
    // minimum is required.
    EXPECT_GT(inked.size(), 180u);

    // A save where no file can be made (its folder is a file, which fails for
    // root too): the error in the progress dialog, the font still unsaved, and
    // closing asks again.
    QFile blocker(dir.filePath(QStringLiteral("not a folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The successful save cleared this flag. It is set again so that the failed save has an
    // unsaved state to keep and closing has a reason to ask.
    document.SetNewGeneratedFont(true);
    // The lambda refers to a local file object, so it is taken out again below, before that object
    // goes out of scope.
    SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
        aRequest.FileName = blocker.fileName() + QStringLiteral("/Quill Hand Italic.ttf");
        return true;
    });
    {
        test::TCloseProgressOnError closer;
        QTest::mouseClick(view->SaveFontButton(), Qt::LeftButton);
        EXPECT_EQ(closer.Errors, 1);
        EXPECT_TRUE(closer.Last.contains(QStringLiteral("Not a directory")))
            << closer.Last.toStdString();
    }
    SetSaveDialogProc(nullptr);
    EXPECT_TRUE(document.IsNewGeneratedFont());
    // Cleared so that the count below covers only the question asked on closing. Cancel must leave
    // the window open; No then closes it.
    messages.Texts.clear();
    messages.Answer = mrCancel;
    window.close();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral("Do you want to save the font 'Quill Hand Italic'?"));
    messages.Answer = mrNo;
    window.close();
    EXPECT_FALSE(window.isVisible());
    SetWakeMainThread(nullptr);
}

}  // namespace
}  // namespace qm
