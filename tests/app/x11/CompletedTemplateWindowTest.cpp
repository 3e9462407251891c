// The completed-template view in the main window on the private X server:
// the clipboard shared with another program, and what both views show.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "support/TestData.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

namespace qm {
namespace {

constexpr int kWindowDeadlineMs = 60000;

TAppSettings QuietSettings() {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    settings.WarnBeforeTemplatePageTooSmall = false;
    settings.WarnBeforeEmptyTemplateChange = false;
    return settings;
}

// A template of two cells a page and aPages pages, chosen in the window.
void ChooseTemplateOfPages(TMainFormQuillmark& aWindow, int aPages) {
    auto* added = new TFontTemplate;
    added->SetName(QStringLiteral("Pages %1").arg(aPages));
    added->TableColumns = 2;
    added->TableRows = 1;
    added->FSignatureColSpan = 0;
    QStringList codes;
    for (int i = 0; i < 2 * aPages; ++i)
        codes.append(QStringLiteral("$%1").arg(0x41 + i, 0, 16));
    added->Characters().AssignCharactersEx(codes.join(QStringLiteral(", ")));
    aWindow.Document().Templates().Add(added);
    aWindow.EmptyTemplateView()->FillTemplateNames(aWindow.Document().Templates(),
                                                   int(aWindow.Document().Templates().Count() - 1));
    aWindow.SelectTemplate();
}

QString PageFile(QSize aSize, QRgb aColor, const QString& aName) {
    QImage image(aSize, QImage::Format_RGB32);
    image.fill(aColor);
    const QString path = test::TempDir() + u'/' + aName;
    image.save(path);
    return path;
}

QRect OnWindow(QWidget* aWidget, QWidget* aWindow) {
    return QRect(aWidget->mapTo(aWindow, QPoint(0, 0)), aWidget->size());
}

// Another program's picture enables both Paste buttons by itself; Paste
// takes it as the page, Copy hands the page to the other program.
TEST(CompletedTemplateWindow, ClipboardSharedWithAnotherProgram) {
    QM_REQUIRE_X11();
    TAppSettings settings = QuietSettings();
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowDeadlineMs));
    TCompletedTemplateView* view = window.CompletedTemplateView();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(test::WaitFor([&] { return !view->PasteButton(false)->isEnabled(); }));
    EXPECT_FALSE(view->PasteButton(true)->isEnabled());

    QProcess helper;
    helper.start(QStringLiteral(QM_CLIPBOARD_HELPER));
    ASSERT_TRUE(test::WaitFor([&] { return helper.canReadLine(); }));
    EXPECT_EQ(helper.readLine().trimmed(), QByteArray("ready"));
    ASSERT_TRUE(test::WaitFor([&] {
        return view->PasteButton(false)->isEnabled() && view->PasteButton(true)->isEnabled();
    }));

    window.ShowCompletedTemplateView();
    view->PasteButton(false)->click();
    ASSERT_EQ(document.TemplateImage().size(), QSize(64, 48));
    EXPECT_EQ(document.TemplateImage().pixel(10, 10), qRgb(20, 120, 220));
    EXPECT_EQ(view->Frame()->Caption(), QStringLiteral(" Preview - Clipboard "));

    view->LoadCompletedTemplateFile(PageFile(QSize(30, 20), qRgb(200, 40, 10), "copied.png"),
                                    QString(), true);
    view->Frame()->CopyAction()->trigger();
    helper.write("show\n");
    ASSERT_TRUE(test::WaitFor([&] { return helper.canReadLine(); }));
    EXPECT_EQ(helper.readLine().trimmed(), QByteArray("image 30 20 #c8280a"));
    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(kWindowDeadlineMs));
    // The copied page leaves with the window: no later test of this process
    // inherits this process as the clipboard's owner.
    QGuiApplication::clipboard()->clear();
}

// F6 shows the view of the template's page count with the preview frame on
// it; grabs of both views, without and with a page.
TEST(CompletedTemplateWindow, BothViewsWithAndWithoutAPage) {
    QM_REQUIRE_X11();
    TAppSettings settings = QuietSettings();
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.resize(1100, 850);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowDeadlineMs));
    TCompletedTemplateView* view = window.CompletedTemplateView();
    TFramePreview* frame = view->Frame();
    auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("pcMain"));
    ASSERT_NE(pages, nullptr);
    const QRgb ink = qRgb(30, 60, 200);
    const QString page = PageFile(QSize(850, 1100), ink, "shown.png");

    struct TCase {
        int TemplatePages;
        TMainFormQuillmark::TPage Shown;
        const char* Name;
    };
    for (const TCase& c : {TCase{1, TMainFormQuillmark::pgCompletedSingle, "single"},
                           TCase{3, TMainFormQuillmark::pgCompletedMulti, "multi"}}) {
        SCOPED_TRACE(c.Name);
        ChooseTemplateOfPages(window, c.TemplatePages);
        QTest::keyClick(window.windowHandle(), Qt::Key_F5);
        QTest::keyClick(window.windowHandle(), Qt::Key_F6);
        ASSERT_EQ(window.CurrentPage(), c.Shown);
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(frame));
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(view->PageList()->count(), c.TemplatePages);
        EXPECT_TRUE(frame->NoPageLabel()->isVisible());
        EXPECT_FALSE(frame->Preview()->isVisible());
        EXPECT_EQ(frame->Caption(), QStringLiteral(" Preview - Empty "));
        const QRect panel = OnWindow(frame, &window);
        ASSERT_TRUE(test::WaitFor([&] {
            return test::ColorShare(
                       test::GrabWindow(
                           &window,
                           QStringLiteral("completed-%1-empty").arg(QLatin1String(c.Name))),
                       panel, ink, 30) == 0.0;
        }));

        view->LoadCompletedTemplateFile(page, QString(), true);
        EXPECT_TRUE(frame->Preview()->isVisible());
        EXPECT_FALSE(frame->NoPageLabel()->isVisible());
        EXPECT_TRUE(view->SaveAsButton(c.TemplatePages > 1)->isEnabled());
        // The page fills much of the preview once it is painted, and the
        // page list names its size.
        const QRect preview = OnWindow(frame->Preview(), &window);
        double share = 0;
        ASSERT_TRUE(test::WaitFor([&] {
            const bool named = c.TemplatePages == 1 || view->PageList()->item(0)->text() ==
                                                           QStringLiteral("Page 1 - 850 x 1100");
            share = test::ColorShare(
                test::GrabWindow(&window,
                                 QStringLiteral("completed-%1-page").arg(QLatin1String(c.Name))),
                preview, ink, 30);
            return named && share > 0.2;
        })) << share
            << " " << view->PageList()->item(0)->text().toStdString();
        // The list may change after the preview was painted: the picture
        // kept shows the list painted as it now is.
        view->PageList()->viewport()->repaint();
        test::GrabWindow(&window, QStringLiteral("completed-%1-page").arg(QLatin1String(c.Name)));
    }
}

// Files dragged from a file manager onto the main window fill the pages from
// the selected one, and the window shows the completed-template view.
TEST(CompletedTemplateWindow, FilesDroppedOnTheWindowFillThePages) {
    QM_REQUIRE_X11();
    TAppSettings settings = QuietSettings();
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowDeadlineMs));
    ASSERT_TRUE(window.acceptDrops());
    ChooseTemplateOfPages(window, 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(PageFile(QSize(60, 80), qRgb(0, 128, 0), "dropped1.png")),
                  QUrl::fromLocalFile(PageFile(QSize(70, 90), qRgb(0, 0, 128), "dropped2.png"))});
    const QPoint at(20, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    TCompletedTemplateView* view = window.CompletedTemplateView();
    ASSERT_TRUE(test::WaitFor([&] { return view->FilesToBeOpened().isEmpty(); }));
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedMulti);
    EXPECT_TRUE(document.Pages().AllValid());
    EXPECT_EQ(document.Pages().ItemIndex(), 1);
    EXPECT_EQ(document.TemplateImage().size(), QSize(70, 90));
}

}  // namespace
}  // namespace qm
