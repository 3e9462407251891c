// The empty template view in the main window on the private X server: what
// the preview shows, and choosing another template over a completed page.
#include <QComboBox>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/ValueFormat.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"
#include "template/pages/TemplatePainter.h"

namespace qm {
namespace {

constexpr int kWindowDeadlineMs = 60000;

// The page inside the preview: the bounding box of its white pixels.
QRect WhitePage(const QImage& aImage, const QRect& aArea) {
    QRect page;
    const QRect area = aArea.intersected(aImage.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (aImage.pixel(x, y) == qRgb(255, 255, 255)) page |= QRect(x, y, 1, 1);
    return page;
}

// A one-page symbol template named "Symbols" of the codes aCodes ("$F041, ...").
TFontTemplate* SymbolTemplate(const QString& aCodes) {
    auto* symbols = new TFontTemplate;
    symbols->SetName(QStringLiteral("Symbols"));
    symbols->TableColumns = 4;
    symbols->TableRows = 2;
    symbols->FSignatureColSpan = 0;
    symbols->IsSymbol = true;
    symbols->Characters().AssignCharactersEx(aCodes);
    return symbols;
}

// Fit Page shows the whole first page of the basic set: its header and grid
// lines run across the page where the painter put them.
TEST(EmptyTemplateWindow, FitPageShowsTheGrid) {
    QM_REQUIRE_X11();
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.resize(1200, 1000);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowDeadlineMs));
    TEmptyTemplateView* view = window.EmptyTemplateView();
    ASSERT_NE(document.ActiveTemplate(), nullptr);
    EXPECT_EQ(document.ActiveTemplate()->Name(), QStringLiteral("Basic Character Set"));
    view->SetZoomState(TEmptyTemplateView::zsZoomToFit);
    // The grab reads what the window has painted on the server: the fit is
    // applied at once, its painting waits for the loop; paint it now.
    window.repaint();
    const QImage image = test::GrabWindow(&window, QStringLiteral("empty-template-fit-page"));
    const QRect preview(view->Preview()->mapTo(&window, QPoint(0, 0)), view->Preview()->size());
    const QRect page = WhitePage(image, preview);
    ASSERT_GT(page.height(), 300);
    // Letter's proportions.
    EXPECT_NEAR(double(page.width()) / page.height(), 8.5 / 11, 0.02);
    const TPaintedPage& painted = view->PreviewPage();
    ASSERT_TRUE(painted.HasGrid);
    const double scale = page.height() / 27940.0;
    // Every horizontal grid line: a dark run across most of the frame's width.
    int lines = 0;
    for (int row = 0; row <= 11; ++row) {
        const double y = painted.Grid.top() + row * painted.CellHeight;
        const int py = page.top() + int(y * scale);
        int dark = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int x = int(page.left() + painted.Grid.left() * scale);
                 x < int(page.left() + painted.Grid.right() * scale); ++x)
                dark += qGray(image.pixel(x, py + dy)) < 200;
        lines += dark > 0.6 * painted.Grid.width() * scale;
    }
    EXPECT_EQ(lines, 12);
    // Between two lines, the middle of a writing area is paper.
    const TPaintedCell& cell = painted.Cells[5];
    const QPoint inside(
        page.left() + int(cell.Writing.center().x() * scale),
        page.top() + int((cell.GuideY[glxHeight] + cell.GuideY[glBaseline]) / 2 * scale));
    EXPECT_GT(qGray(image.pixel(inside)), 230);
}

// A symbol template's cells are captioned by the characters their codes
// stand for, and a code that stands for none by its number.
TEST(EmptyTemplateWindow, SymbolTemplateCaptionsItsCharacters) {
    QM_REQUIRE_X11();
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.resize(1200, 1000);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowDeadlineMs));
    TFontTemplate* symbols = SymbolTemplate(QStringLiteral("$F041, $F080, $F0A7, $F123"));
    document.Templates().Add(symbols);
    TEmptyTemplateView* view = window.EmptyTemplateView();
    view->FillTemplateNames(document.Templates(), int(document.Templates().Count() - 1));
    window.SelectTemplate();
    ASSERT_EQ(document.ActiveTemplate(), symbols);
    view->SetZoomState(TEmptyTemplateView::zsZoomToWidth);
    window.repaint();
    const QImage image = test::GrabWindow(&window, QStringLiteral("empty-template-symbol"));

    const TPaintedPage& painted = view->PreviewPage();
    QStringList captions;
    for (const TPaintedCell& cell : painted.Cells)
        if (cell.Codepoint >= 0) captions << cell.Caption;
    EXPECT_EQ(captions, QStringList({QStringLiteral("A"), QString(QChar(0x20AC)),
                                     QString(QChar(0xA7)), CodepointToStr(0xF123)}));
    // Each caption is painted in its band.
    const QRect preview(view->Preview()->mapTo(&window, QPoint(0, 0)), view->Preview()->size());
    const QRect page = WhitePage(image, preview);
    ASSERT_GT(page.width(), 300);
    const double scale = page.width() / 21590.0;
    for (const TPaintedCell& cell : painted.Cells) {
        if (cell.Codepoint < 0) continue;
        const QRectF band = cell.Band.adjusted(60, 60, -60, -60);
        const QRect shown(page.left() + int(band.left() * scale),
                          page.top() + int(band.top() * scale), int(band.width() * scale),
                          int(band.height() * scale));
        EXPECT_GT(test::ColorShare(image, shown, qRgb(0, 0, 0), 100), 0.01)
            << cell.Caption.toStdString();
    }
}

// A start with the decimal number style paints the first page in it: a cell
// the caption face cannot show is named by its decimal number before anything
// redraws the preview.
TEST(EmptyTemplateWindow, FirstPaintedPageUsesTheChosenNumberStyle) {
    QM_REQUIRE_X11();
    // The library of the start: the built-in templates and one whose code
    // stands for no character.
    const QString libraryFile = TFontTemplates::LibraryFileName();
    QFile stored(libraryFile);
    const QByteArray before = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    stored.close();
    {
        TFontTemplates library;
        library.AddBuiltIns();
        library.Add(SymbolTemplate(QStringLiteral("$F041, $F123")));
        library.SaveToFile();
    }
    const uint8_t style = CodepointStyle();
    SetCodepointStyle(1);  // a new process's style
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    settings.TemplateCaptionFormat = 0;
    settings.LastTemplateUsed = 3;
    {
        TQuillmarkDocument document(settings);
        TMainFormQuillmark window(settings, document);
        window.resize(1200, 1000);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));
        ASSERT_NE(document.ActiveTemplate(), nullptr);
        EXPECT_EQ(document.ActiveTemplate()->Name(), QStringLiteral("Symbols"));
        QStringList captions;
        for (const TPaintedCell& cell : window.EmptyTemplateView()->PreviewPage().Cells)
            if (cell.Codepoint >= 0) captions << cell.Caption;
        EXPECT_EQ(captions, QStringList({QStringLiteral("A"), QStringLiteral("61731")}));
        window.EmptyTemplateView()->SetZoomState(TEmptyTemplateView::zsZoomToWidth);
        window.repaint();
        test::GrabWindow(&window, QStringLiteral("empty-template-decimal-caption"));
    }
    SetCodepointStyle(style);
    if (before.isEmpty()) {
        QFile::remove(libraryFile);
    } else if (stored.open(QIODevice::WriteOnly)) {
        stored.write(before);
    }
}

// With a completed page, another template asks first: No keeps the old
// choice and the page, Yes takes the new one and drops the page.
TEST(EmptyTemplateWindow, AnotherTemplateOverACompletedPageAsksFirst) {
    QM_REQUIRE_X11();
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));
    EXPECT_EQ(document.ActiveTemplateIndex(), 0);
    EXPECT_TRUE(window.StatusText().startsWith(
        QStringLiteral("Basic Character Set - 1 page, 10 columns, 11 rows, ")));
    EXPECT_TRUE(window.StatusText().endsWith(QStringLiteral(" characters, signature included")));
    QImage completed(40, 40, QImage::Format_RGB32);
    completed.fill(Qt::white);
    document.SetTemplateImage(completed);
    QComboBox* names = window.EmptyTemplateView()->TemplateNames();
    ASSERT_GE(names->count(), 3);

    QString message;
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* warning = qobject_cast<TWideWarningForm*>(aDialog);
        ASSERT_NE(warning, nullptr);
        message = warning->MessageString();
        warning->NoButton()->click();
    });
    names->setCurrentIndex(1);
    emit names->activated(1);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_TRUE(message.startsWith(QStringLiteral("You are about to select Basic and Extended")))
        << message.toStdString();
    EXPECT_EQ(names->currentIndex(), 0);
    EXPECT_EQ(document.ActiveTemplateIndex(), 0);
    EXPECT_FALSE(document.TemplateImage().isNull());
    EXPECT_EQ(settings.LastTemplateUsed, 0);

    test::AnswerNextModalDialog(
        [](QWidget* aDialog) { static_cast<TWideWarningForm*>(aDialog)->YesButton()->click(); });
    names->setCurrentIndex(2);
    emit names->activated(2);
    EXPECT_EQ(document.ActiveTemplateIndex(), 2);
    EXPECT_TRUE(document.TemplateImage().isNull());
    EXPECT_EQ(document.Pages().Count(), document.ActiveTemplate()->NumPages());
    EXPECT_EQ(settings.LastTemplateUsed, 2);
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("Signatures - 1 page, 2 columns, 9 rows, 18 characters"));
}

}  // namespace
}  // namespace qm
