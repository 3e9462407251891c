// The whole road as a new user takes it, through the main window on the
// private X server: choose the "Basic and Extended Characters" template, print
// it (to PDF), fill the printed pages in by hand (rasterised, then inked by the
// synthesiser in the cells the painter reported), drop the pages on the window,
// generate, look at the preview, save the font and the web font, install it.
// A grab of the window is kept after every step.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontInstallCommands.h"
#include "app/main/font/FontView.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "fontdata/CharacterSelection.h"
#include "support/ExternalTools.h"
#include "support/ScopedVariable.h"
#include "support/TemplatePages.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"
#include "template/pages/TemplatePainter.h"

namespace qm {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::ToStdString;

constexpr int kWindowDeadlineMs = 60000;
// A calligraphic face that has every character of the extended set.
constexpr const char* kHand = "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf";

class FirstFontRoad : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_X11();
        QM_REQUIRE_FILE(QString::fromLatin1(kHand));
        QM_REQUIRE_TOOL("pdftoppm");
        QM_REQUIRE_TOOL("pdfinfo");
        QM_REQUIRE_TOOL("ots-sanitize");
        QM_REQUIRE_TOOL("fc-list");
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        QM_REQUIRE_PYTHON_MODULE("brotli");
        ASSERT_TRUE(fFonts.Ok());
        ASSERT_TRUE(fDir.isValid() && fTemp.isValid());
        ConnectSynchronizeToEventLoop();
        fTmpDir =
            std::make_unique<test::TScopedVariable>("TMPDIR", QFile::encodeName(fTemp.path()));
        fSettings.OptionsOnStartupShowWelcome = false;
        fSettings.WarnBeforeEmptyTemplateChange = false;
        fSettings.WarnBeforeTemplatePageTooSmall = false;
        fSettings.PrintFirstTime = false;
        fSettings.PrintGuideLinesPage = false;
        SetPrintDialogProc([this](QPrinter& aPrinter, int, int, QWidget*) {
            aPrinter.setOutputFormat(QPrinter::PdfFormat);
            aPrinter.setOutputFileName(fPdf);
            aPrinter.setPrintRange(QPrinter::AllPages);
            return true;
        });
        SetSaveDialogProc([this](TSaveDialogRequest& aRequest, QWidget*) {
            if (fSaveAnswers.empty()) return false;
            aRequest.FileName = fSaveAnswers.front().first;
            aRequest.FilterIndex = fSaveAnswers.front().second;
            fSaveAnswers.erase(fSaveAnswers.begin());
            return true;
        });
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                return mrOk;
            });
        // Per user only; the machine's tests run as root, so "for everybody"
        // must never be reached without the elevation answer.
        SetFontInstallerSeam({QStringLiteral(QM_FONT_INSTALLER), [] { return false; }});
    }
    void TearDown() override {
        SetFontInstallerSeam({});
        SetLocalizedMessageDlg(nullptr);
        SetSaveDialogProc(nullptr);
        SetPrintDialogProc(nullptr);
        SetWakeMainThread(nullptr);
        EXPECT_EQ(test::PendingModalAnswers(), 0);
    }
    void Grab(QWidget& aWindow, const char* aStep) {
        QApplication::processEvents();
        test::GrabWindow(&aWindow, QStringLiteral("FirstFontRoad-") + QLatin1String(aStep));
    }

    test::TTemporaryFontSetup fFonts{test::TTemporaryFontSetup::TSystemFonts::Included};
    QTemporaryDir fDir, fTemp;
    std::unique_ptr<test::TScopedVariable> fTmpDir;
    TAppSettings fSettings;
    QString fPdf = fDir.filePath(QStringLiteral("template.pdf"));
    std::vector<std::pair<QString, int>> fSaveAnswers;
    QStringList fMessages;
};

TEST_F(FirstFontRoad, FromThePrintedTemplateToTheInstalledFont) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));

    // 1. The template, chosen by name in the empty-template view.
    QComboBox* names = window.EmptyTemplateView()->TemplateNames();
    int chosen = -1;
    for (qsizetype i = 0; i < document.Templates().Count(); ++i)
        if (document.Templates().Items(i)->Name() ==
            QStringLiteral("Basic and Extended Characters"))
            chosen = int(i);
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, names->count());
    names->setCurrentIndex(chosen);
    emit names->activated(chosen);
    const TFontTemplate* active = document.ActiveTemplate();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->Name(), QStringLiteral("Basic and Extended Characters"));
    const int pageCount = active->NumPages();
    ASSERT_GT(pageCount, 1);
    Grab(window, "1-template");

    // 2. Printed, every page, to PDF.
    QTest::mouseClick(window.EmptyTemplateView()->PrintButton(), Qt::LeftButton);
    const std::vector<TPaintedPage> painted = window.EmptyTemplateView()->LastPrintedPages();
    ASSERT_EQ(int(painted.size()), pageCount);
    const ProcessResult info = RunProcess(QStringLiteral("pdfinfo"), {fPdf});
    ASSERT_EQ(info.ExitCode, 0) << info.StdErr.toStdString();
    EXPECT_TRUE(
        info.StdOut.contains(QStringLiteral("Pages:           %1\n").arg(pageCount).toUtf8()))
        << info.StdOut.toStdString();

    // 3. Each sheet rasterised at 300 dpi and written in by hand where the
    // painter put the cells.
    const ProcessResult raster =
        RunProcess(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), fPdf,
                    fDir.filePath(QStringLiteral("sheet"))});
    ASSERT_EQ(raster.ExitCode, 0) << raster.StdErr.toStdString();
    const QStringList sheets =
        QDir(fDir.path()).entryList({QStringLiteral("sheet-*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(sheets.size(), pageCount);
    test::TPageOptions hand;
    hand.FontFile = QString::fromLatin1(kHand);
    QList<QUrl> pages;
    size_t inkedCells = 0;
    for (int i = 0; i < pageCount; ++i) {
        const QImage blank(fDir.filePath(sheets[i]));
        ASSERT_EQ(blank.size(), QSize(2550, 3300));
        const test::TTemplatePage inked = test::InkPaintedPage(blank, *active, painted[i], hand);
        ASSERT_FALSE(inked.Image.isNull());
        inkedCells += inked.Cells.size();
        const QString file = fDir.filePath(QStringLiteral("filled page %1.png").arg(i + 1));
        ASSERT_TRUE(inked.Image.save(file));
        inked.Image.scaledToWidth(850, Qt::SmoothTransformation)
            .save(test::ArtifactPath(QStringLiteral("FirstFontRoad-page%1.png").arg(i + 1)));
        pages.append(QUrl::fromLocalFile(file));
    }
    // Every character has its cell, the signature one more.
    EXPECT_EQ(inkedCells, size_t(active->Characters().Count()) + 1);

    // 4. The filled pages dragged onto the window.
    QMimeData data;
    data.setUrls(pages);
    const QPoint at(20, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_TRUE(
        test::WaitFor([&] { return window.CompletedTemplateView()->FilesToBeOpened().isEmpty(); }));
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedMulti);
    ASSERT_TRUE(document.Pages().AllValid());
    Grab(window, "2-pages");

    // 5. Generate, named in the setup dialog.
    window.ShowFontView();
    TFontView& view = *window.FontView();
    ASSERT_TRUE(view.GenerateButton()->isEnabled());
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        setup->NameEdit()->setText(QStringLiteral("Quill Road"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    view.GenerateButton()->click();
    ASSERT_NE(document.Font(), nullptr);
    ASSERT_EQ(fMessages.size(), 1);
    EXPECT_TRUE(fMessages[0].startsWith(QStringLiteral("Congratulations")));

    // 6. The preview shows the new font.
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("memoPreview"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isVisible());
    ASSERT_TRUE(view.FontPreview().Active());
    EXPECT_EQ(QFontInfo(memo->font()).family(), view.FontPreview().FullFontName());
    // Every character of the template typed into the preview, 30 a line.
    QString typed;
    for (qsizetype k = 0; k < active->Characters().Count(); ++k) {
        if (k > 0 && k % 30 == 0) typed += u'\n';
        const char32_t character = char32_t(active->Characters().Items(k));
        typed += QString::fromUcs4(&character, 1);
    }
    memo->setPlainText(typed);
    Grab(window, "3-preview");

    // 7. Save Font and Save Web Font.
    const QString ttf = fDir.filePath(QStringLiteral("Quill Road.ttf"));
    const QString woff2 = fDir.filePath(QStringLiteral("Quill Road.woff2"));
    fSaveAnswers = {{ttf, 0}, {woff2, 1}};
    view.SaveFontButton()->click();
    view.SaveWebFontButton()->click();
    EXPECT_TRUE(fSaveAnswers.empty());
    ASSERT_TRUE(QFile::exists(ttf));
    ASSERT_TRUE(QFile::exists(woff2));
    EXPECT_FALSE(document.IsNewGeneratedFont());

    // 8. Install for the user.
    fMessages.clear();
    view.InstallButton()->click();
    const QString installed = fFonts.UserFontFolder() + QStringLiteral("/Quill Road.ttf");
    EXPECT_EQ(fMessages, QStringList{QStringLiteral("Font 'Quill Road' successfully installed.\n"
                                                    "The font file is %1.")
                                         .arg(installed)});
    EXPECT_TRUE(QFile::exists(installed));
    Grab(window, "4-installed");

    // The saved files pass the sanitiser and hold every character of the
    // template; fontconfig lists the installed family.
    for (const QString& file : {ttf, woff2, installed}) {
        const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {file});
        EXPECT_EQ(ots.ExitCode, 0) << ToStdString(file) << ots.StdErr.toStdString();
    }
    QStringList arguments = {ttf, woff2, installed};
    QStringList codes;
    for (qsizetype k = 0; k < active->Characters().Count(); ++k)
        codes.append(QString::number(active->Characters().Items(k)));
    arguments.append(codes.join(u','));
    const ProcessResult covered = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
codes = [int(c) for c in sys.argv[-1].split(",")]
for path in sys.argv[1:-1]:
    font = TTFont(path)
    cmap = font.getBestCmap()
    missing = [hex(c) for c in codes if c not in cmap]
    print(font["name"].getDebugName(1), len(codes), missing)
)"),
                                                  arguments);
    EXPECT_EQ(covered.ExitCode, 0) << covered.StdErr.toStdString();
    EXPECT_EQ(covered.StdOut,
              QStringLiteral("Quill Road %1 []\n").arg(codes.size()).repeated(3).toUtf8());
    const ProcessResult listed =
        RunProcess(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    EXPECT_TRUE(listed.StdOut.split('\n').contains("Quill Road")) << listed.StdOut.toStdString();
    // The install's own temporary folder is gone (the window's page files stay
    // until the window closes).
    EXPECT_TRUE(
        QDir(fTemp.path())
            .entryList({QStringLiteral("quillmark-install-*")}, QDir::AllEntries | QDir::Hidden)
            .isEmpty());
}

}  // namespace
}  // namespace qm
