// The completed-template view on the offscreen platform: which file fills
// which pages, the page files, the questions, drops and the preview frame.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "support/TestSupport.h"
#include "template/pages/MPPages.h"
#include "template/pages/PageFolder.h"

namespace qm {
namespace {

using test::TWarningAnswers;

QImage Filled(QSize aSize, QRgb aColor) {
    QImage image(aSize, QImage::Format_ARGB32);
    image.fill(aColor);
    return image;
}

QString SaveImage(const QImage& aImage, const QString& aName) {
    const QString path = test::TempDir() + u'/' + aName;
    EXPECT_TRUE(aImage.save(path)) << path.toStdString();
    return path;
}

QRgb PixelOfFile(const QString& aPath, QPoint aAt = QPoint(1, 1)) {
    return QImage(aPath).pixel(aAt) | 0xFF000000;
}

// The view with the window parts it needs: two pages, the page image and
// the page list, and a count of the fonts it discarded.
// While it lives, the name the next page file would get is taken by a file of
// its own, so that storing a page fails.
class TTakenPageName {
public:
    TTakenPageName() : fTaken(TPageFolder::Path() + QStringLiteral("/QM12345.png")) {
        QFile file(fTaken);
        fMade = file.open(QIODevice::WriteOnly);
        TPageFolder::SetNameSource([] { return 12345; });
    }
    ~TTakenPageName() {
        TPageFolder::SetNameSource({});
        QFile::remove(fTaken);
    }
    TTakenPageName(const TTakenPageName&) = delete;
    TTakenPageName& operator=(const TTakenPageName&) = delete;
    bool Made() const { return fMade; }

private:
    QString fTaken;
    bool fMade = false;
};

class CompletedPages : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.WarnBeforeTemplatePageTooSmall = false;
        fWindow = std::make_unique<QWidget>();
        auto* single = new QWidget(fWindow.get());
        new QVBoxLayout(single);
        auto* multi = new QWidget(fWindow.get());
        new QVBoxLayout(multi);
        QObject::connect(&fDocument, &TQuillmarkDocument::FontChanged, [this] { ++fDiscarded; });
        fView = new TCompletedTemplateView(fSettings, fDocument, fWindow.get(), single, multi, {});
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fErrors.append(aMsg);
                return mrOk;
            });
    }
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        fWindow.reset();
    }

    void UsePages(int aCount) {
        fDocument.SetTemplateImage(QImage());
        fPages.SetCount(aCount);
        fView->TemplateChanged();
    }
    QString Line(int aIndex) const { return fView->PageList()->item(aIndex)->text(); }
    void WaitForQueue() {
        ASSERT_TRUE(test::WaitFor([this] { return fView->FilesToBeOpened().isEmpty(); }));
    }

    TAppSettings fSettings;
    TQuillmarkDocument fDocument{fSettings};
    TMPPages& fPages = fDocument.Pages();
    int fDiscarded = 0;
    QStringList fErrors;
    std::unique_ptr<QWidget> fWindow;
    TCompletedTemplateView* fView = nullptr;
};

TEST(CompletedTemplateRoads, WhichFilesAreReadFrameByFrame) {
    struct TCase {
        const char* Name;
        bool MultiPage;
        bool Frames;
    };
    const TCase cases[] = {
        {"photo.jpg", false, true},      {"photo.JPEG", false, true},  {"scan.tif", false, false},
        {"scan.tiff", true, true},       {"scan.TIF", true, true},     {"page.png", true, false},
        {"page.png", false, false},      {"photo.jfif", false, false}, {"photo.jpe", true, false},
        {"page.bmp", true, false},       {"page.gif", false, false},   {"jpg", true, false},
        {"tif.d/page.gif", true, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TCompletedTemplateView::ReadsFrames(QString::fromLatin1(c.Name), c.MultiPage),
                  c.Frames)
            << c.Name << " multi " << c.MultiPage;
    const QStringList filters = TCompletedTemplateView::OpenDialogFilters();
    EXPECT_EQ(filters.value(TCompletedTemplateView::kOpenDialogFilter).left(15),
              QStringLiteral("All Image Files"));
    EXPECT_FALSE(filters.join(u' ').contains(QStringLiteral("emf"), Qt::CaseInsensitive));
    EXPECT_FALSE(filters.join(u' ').contains(QStringLiteral("wmf"), Qt::CaseInsensitive));
}

// Four frames loaded on page 3 of five: pages 3 to 5 get frames 1 to 3, the
// fourth is left over, and page 5 stays selected.
TEST_F(CompletedPages, TiffFramesFillThePagesFromTheSelectedOne) {
    QM_REQUIRE_TOOL("tiffcp");
    const QRgb colors[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts.append(SaveImage(Filled(QSize(30 + i, 40 + i), colors[i]),
                               QStringLiteral("frame%1.tif").arg(i)));
    const QString tiff = test::TempDir() + QStringLiteral("/four-frames.tif");
    QFile::remove(tiff);
    const test::ProcessResult joined =
        test::RunProcess(QStringLiteral("tiffcp"), QStringList(parts) << tiff);
    ASSERT_EQ(joined.ExitCode, 0) << joined.StdErr.constData();

    UsePages(5);
    fView->SelectPage(2);
    fDiscarded = 0;
    fView->LoadCompletedTemplateFile(tiff, QString(), true);
    EXPECT_EQ(fPages.ItemIndex(), 4);
    EXPECT_EQ(fView->PageList()->currentRow(), 4);
    EXPECT_EQ(fDiscarded, 3);
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        const TMPPage* p = fPages.Items(page);
        if (page < 2) {
            EXPECT_FALSE(p->Valid());
            EXPECT_EQ(Line(page), QStringLiteral("Page %1 - <empty>").arg(page + 1));
            continue;
        }
        const int frame = page - 2;
        ASSERT_TRUE(p->Valid());
        EXPECT_EQ(p->OrgFilename(), tiff);
        EXPECT_EQ(PixelOfFile(p->TmpFilename()), colors[frame]);
        EXPECT_EQ(QImage(p->TmpFilename()).size(), QSize(30 + frame, 40 + frame));
        EXPECT_EQ(
            Line(page),
            QStringLiteral("Page %1 - %2 x %3").arg(page + 1).arg(30 + frame).arg(40 + frame));
    }
    EXPECT_EQ(fDocument.TemplateImage().pixel(0, 0), colors[2]) << "the selected page is on screen";
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - four-frames.tif "));

    // Going back to a stored page shows it from its page file, unchanged.
    const QString third = fPages.Items(2)->TmpFilename();
    fView->SelectPage(2);
    EXPECT_EQ(fDocument.TemplateImage().pixel(0, 0), colors[0]);
    EXPECT_EQ(fPages.Items(2)->TmpFilename(), third);
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - four-frames.tif "));
    // An empty page shows nothing.
    fView->SelectPage(0);
    EXPECT_TRUE(fDocument.TemplateImage().isNull());
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - Empty "));
    EXPECT_EQ(fDiscarded, 3) << "looking at pages changes none";

    // A one-page template takes the first frame only, as a picture.
    UsePages(1);
    fView->LoadCompletedTemplateFile(tiff, QString(), true);
    EXPECT_EQ(fDocument.TemplateImage().pixel(0, 0), colors[0]);
    EXPECT_FALSE(fPages.Items(0)->Valid()) << "a one-page template keeps its page in memory";
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// Paste and the frames of a multi-page TIFF after the selected page ask before
// they replace a page with a picture, as loads and drops do, under the same
// setting: No keeps the page (and, for the frames, the pages after it),
// "Don't show this warning again" asks no more.
TEST_F(CompletedPages, PasteAndFollowingFramesAskBeforeReplacing) {
    QM_REQUIRE_TOOL("tiffcp");
    const QRgb old = qRgb(128, 128, 128);
    const QRgb frames[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts.append(
            SaveImage(Filled(QSize(30, 40), frames[i]), QStringLiteral("ask%1.tif").arg(i)));
    const QString tiff = test::TempDir() + QStringLiteral("/three-frames.tif");
    QFile::remove(tiff);
    const test::ProcessResult joined =
        test::RunProcess(QStringLiteral("tiffcp"), QStringList(parts) << tiff);
    ASSERT_EQ(joined.ExitCode, 0) << joined.StdErr.constData();
    const QString gray = SaveImage(Filled(QSize(10, 10), old), "ask-old.png");
    const auto fillAll = [&] {
        for (int page = 0; page < 3; ++page) {
            fView->SelectPage(page);
            fView->LoadCompletedTemplateFile(gray, QString(), true);
        }
        fView->SelectPage(0);
    };
    const auto pixel = [&](int aPage) { return PixelOfFile(fPages.Items(aPage)->TmpFilename()); };
    // Answers the next wide warnings in order, keeping what they asked.
    QStringList asked;
    const auto answer = [&](bool aYes, bool aDontAskAgain) {
        test::AnswerNextModalDialog([&asked, aYes, aDontAskAgain](QWidget* aDialog) {
            auto* form = qobject_cast<TWideWarningForm*>(aDialog);
            ASSERT_NE(form, nullptr);
            asked << form->MessageString();
            form->DontShowAgainBox()->setChecked(aDontAskAgain);
            (aYes ? form->YesButton() : form->NoButton())->click();
        });
    };
    const auto question = [](int aPage) {
        return QStringLiteral(
                   "You are about to replace page %1 of the completed template. Do you want to "
                   "continue?")
            .arg(aPage);
    };
    UsePages(3);
    fillAll();
    ASSERT_TRUE(fSettings.WarnBeforeReplacePage);

    // Paste: No keeps the page, Yes replaces it.
    QGuiApplication::clipboard()->setImage(Filled(QSize(12, 12), qRgb(0, 0, 0)));
    answer(false, false);
    fView->Paste();
    EXPECT_EQ(pixel(0), old);
    answer(true, false);
    fView->Paste();
    EXPECT_EQ(pixel(0), qRgb(0, 0, 0));
    EXPECT_EQ(asked, QStringList({question(1), question(1)}));

    // The frames from page 1: Yes for pages 1 and 2, No for page 3, which
    // keeps its picture; the selection ends on the last page filled.
    fillAll();
    asked.clear();
    answer(true, false);
    answer(true, false);
    answer(false, false);
    fView->QueueFiles({tiff});
    WaitForQueue();
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_EQ(asked, QStringList({question(1), question(2), question(3)}));
    EXPECT_EQ(pixel(0), frames[0]);
    EXPECT_EQ(pixel(1), frames[1]);
    EXPECT_EQ(pixel(2), old);
    EXPECT_EQ(fPages.ItemIndex(), 1);
    EXPECT_TRUE(fSettings.WarnBeforeReplacePage);

    // "Don't show this warning again" on the first question: every frame
    // goes in, and the setting is off.
    fillAll();
    asked.clear();
    answer(true, true);
    fView->QueueFiles({tiff});
    WaitForQueue();
    EXPECT_EQ(asked, QStringList{question(1)});
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(pixel(page), frames[page]) << page;
    EXPECT_FALSE(fSettings.WarnBeforeReplacePage);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// Every control of the completed-template view that the Alt key reaches has a
// letter of its own, beside the menus of the window.
TEST(CompletedTemplateKeys, EveryAcceleratorIsDistinct) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    QString menus;
    for (const QAction* menu : window.menuBar()->actions()) {
        const qsizetype amp = menu->text().indexOf(u'&');
        if (amp >= 0) menus += menu->text().at(amp + 1).toUpper();
    }
    EXPECT_EQ(menus.size(), 4);
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        TCompletedTemplateView* view = window.CompletedTemplateView();
        QWidget* page = view->SaveAsButton(multi)->parentWidget();
        QStringList texts;
        for (const QPushButton* button : page->findChildren<QPushButton*>())
            texts << button->text();
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() != nullptr) texts << label->text();
        QString letters = menus;
        for (const QString& text : texts) {
            const qsizetype amp = text.indexOf(u'&');
            if (amp < 0 || amp + 1 >= text.size()) continue;
            const QChar letter = text.at(amp + 1).toUpper();
            EXPECT_FALSE(letters.contains(letter))
                << text.toStdString() << " uses Alt+" << QString(letter).toStdString();
            letters += letter;
        }
        EXPECT_GE(letters.size(), menus.size() + (multi ? 5 : 4)) << letters.toStdString();
    }
}

// Within each menu of the window, every item has a letter of its own (the
// web site and the support page once shared Alt+O in Help).
TEST(CompletedTemplateKeys, EveryMenuItemHasALetterOfItsOwn) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    for (const QAction* menu : window.menuBar()->actions()) {
        ASSERT_NE(menu->menu(), nullptr);
        SCOPED_TRACE(menu->text().toStdString());
        QString letters;
        for (const QAction* item : menu->menu()->actions()) {
            const qsizetype amp = item->text().indexOf(u'&');
            if (item->isSeparator() || amp < 0 || amp + 1 >= item->text().size()) continue;
            const QChar letter = item->text().at(amp + 1).toUpper();
            EXPECT_FALSE(letters.contains(letter))
                << item->text().toStdString() << " uses Alt+" << QString(letter).toStdString();
            letters += letter;
        }
    }
}

TEST_F(CompletedPages, TransparentAreasBecomeWhite) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    picture.setPixel(5, 5, qRgba(0, 0, 0, 255));
    struct TCase {
        const char* File;
        int Pages;
    };
    // A TIFF of a one-page template is read as a picture, of a multi-page one
    // frame by frame; a PNG always as a picture.
    for (const TCase& c : {TCase{"rgba.tif", 1}, TCase{"rgba.tif", 2}, TCase{"rgba.png", 2}}) {
        SCOPED_TRACE(std::string(c.File) + " pages " + std::to_string(c.Pages));
        const QString path = SaveImage(picture, QString::fromLatin1(c.File));
        UsePages(c.Pages);
        fView->LoadCompletedTemplateFile(path, QString(), true);
        ASSERT_EQ(fDocument.TemplateImage().size(), QSize(8, 8));
        EXPECT_EQ(fDocument.TemplateImage().pixel(1, 1), qRgb(255, 255, 255));
        EXPECT_EQ(fDocument.TemplateImage().pixel(5, 5), qRgb(0, 0, 0));
        if (c.Pages > 1) {
            EXPECT_EQ(PixelOfFile(fPages.Items(0)->TmpFilename()), qRgb(255, 255, 255));
            EXPECT_EQ(PixelOfFile(fPages.Items(0)->TmpFilename(), QPoint(5, 5)), qRgb(0, 0, 0));
        }
    }
}

TEST_F(CompletedPages, SmallPagesAreWarnedAbout) {
    struct TCase {
        QSize Size;
        bool Warns;
    };
    const TCase cases[] = {
        {{1499, 3000}, true}, {{1500, 2500}, false}, {{1500, 2499}, true}, {{2550, 3300}, false}};
    fSettings.WarnBeforeTemplatePageTooSmall = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Size.width());
        TWarningAnswers answers;
        fDocument.SetTemplateImage(QImage(c.Size, QImage::Format_ARGB32));
        fView->CheckPageSize();
        ASSERT_EQ(answers.Messages.size(), c.Warns ? 1 : 0);
        if (c.Warns) {
            EXPECT_TRUE(answers.Messages[0].startsWith(
                QStringLiteral("The dimensions of the image of the template page (%1 x %2) do "
                               "not meet")
                    .arg(c.Size.width())
                    .arg(c.Size.height())));
        }
    }
    EXPECT_TRUE(fSettings.WarnBeforeTemplatePageTooSmall);
    fSettings.WarnBeforeTemplatePageTooSmall = false;
    TWarningAnswers answers;
    fView->CheckPageSize();
    EXPECT_TRUE(answers.Messages.isEmpty());
}

// Loading over a stored page asks first; Yes writes a new page file and
// removes the old one, No keeps the page as it was.
TEST_F(CompletedPages, LoadingOverAStoredPageReplacesItsFile) {
    const QString red = SaveImage(Filled(QSize(20, 30), qRgb(255, 0, 0)), "red.png");
    const QString blue = SaveImage(Filled(QSize(25, 35), qRgb(0, 0, 255)), "blue.png");
    UsePages(2);
    TWarningAnswers answers(false);
    fView->QueueFiles({red});
    WaitForQueue();
    EXPECT_TRUE(answers.Messages.isEmpty()) << "an empty page is filled without a question";
    const QString first = fPages.Items(0)->TmpFilename();
    ASSERT_TRUE(QFileInfo::exists(first));

    fView->QueueFiles({blue});
    WaitForQueue();
    ASSERT_EQ(answers.Messages.size(), 1);
    EXPECT_EQ(answers.Messages[0],
              QStringLiteral("You are about to replace page 1 of the completed template. Do you "
                             "want to continue?"));
    EXPECT_EQ(fPages.Items(0)->TmpFilename(), first);
    EXPECT_EQ(PixelOfFile(first), qRgb(255, 0, 0));

    answers.SetYes(true);
    fView->QueueFiles({blue});
    WaitForQueue();
    EXPECT_EQ(answers.Messages.size(), 2);
    const QString second = fPages.Items(0)->TmpFilename();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(PixelOfFile(second), qRgb(0, 0, 255));
    EXPECT_EQ(Line(0), QStringLiteral("Page 1 - 25 x 35"));
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// A page file that cannot be written (a full disk, no free name) is reported
// and the page is empty, not silently missing from generation.
TEST_F(CompletedPages, APageThatCannotBeStoredIsReportedAndStaysEmpty) {
    const QString green = SaveImage(Filled(QSize(20, 30), qRgb(0, 160, 0)), "green.png");
    UsePages(3);
    const TTakenPageName taken;
    ASSERT_TRUE(taken.Made());
    fView->QueueFiles({green});
    WaitForQueue();
    ASSERT_EQ(fErrors.size(), 1);
    EXPECT_TRUE(fErrors[0].startsWith(QStringLiteral("Cannot create a page file")))
        << fErrors[0].toStdString();
    EXPECT_FALSE(fPages.Items(0)->Valid());
    EXPECT_TRUE(fDocument.TemplateImage().isNull());
    EXPECT_EQ(Line(0), QStringLiteral("Page 1 - <empty>"));
    EXPECT_FALSE(fView->Frame()->Preview()->isVisibleTo(fWindow.get()));
}

// A stored page whose new picture cannot be stored keeps the picture it had:
// its file, its name and what the view shows, so that Generate reads the
// page it sees (it once got the name of the file deleted before the new one
// failed, and stopped on an unreadable page).
TEST_F(CompletedPages, APageThatCannotBeStoredAgainKeepsItsPicture) {
    const QString red = SaveImage(Filled(QSize(20, 30), qRgb(255, 0, 0)), "kept-red.png");
    const QString blue = SaveImage(Filled(QSize(25, 35), qRgb(0, 0, 255)), "lost-blue.png");
    UsePages(2);
    TWarningAnswers answers(true);
    fView->QueueFiles({red});
    WaitForQueue();
    const QString first = fPages.Items(0)->TmpFilename();
    ASSERT_TRUE(QFileInfo::exists(first));
    const TTakenPageName taken;
    ASSERT_TRUE(taken.Made());
    fView->QueueFiles({blue});
    WaitForQueue();
    ASSERT_EQ(fErrors.size(), 1);
    EXPECT_TRUE(fErrors[0].startsWith(QStringLiteral("Cannot create a page file")))
        << fErrors[0].toStdString();
    const TMPPage* page = fPages.Items(0);
    EXPECT_TRUE(page->Valid());
    EXPECT_FALSE(page->Changed());
    EXPECT_EQ(page->TmpFilename(), first);
    EXPECT_EQ(page->OrgFilename(), red);
    EXPECT_EQ(PixelOfFile(first), qRgb(255, 0, 0));
    EXPECT_EQ(fDocument.TemplateImage().pixel(1, 1) | 0xFF000000, qRgb(255, 0, 0));
    EXPECT_EQ(Line(0), QStringLiteral("Page 1 - 20 x 30"));
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - kept-red.png "));
    // Generate reads every page by its name: the stored one is there, the
    // empty one has none.
    EXPECT_TRUE(QFileInfo(page->TmpFilename()).isFile());
    EXPECT_TRUE(fPages.Items(1)->TmpFilename().isEmpty());
}

TEST_F(CompletedPages, EveryPageChangeDiscardsTheFont) {
    const QString png = SaveImage(Filled(QSize(20, 30), qRgb(10, 20, 30)), "change.png");
    TWarningAnswers answers;
    QImage corner = Filled(QSize(4, 3), qRgb(255, 255, 255));
    corner.setPixel(0, 0, qRgb(0, 0, 0));
    for (int pages : {1, 2}) {
        SCOPED_TRACE(pages);
        UsePages(pages);
        fDiscarded = 0;
        fView->LoadCompletedTemplateFile(png, QString(), true);
        EXPECT_EQ(fDiscarded, 1) << "load";
        QGuiApplication::clipboard()->setImage(corner);
        fView->Paste();
        EXPECT_EQ(fDiscarded, 2) << "paste";
        EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - Clipboard "));
        fView->Rotate180();
        EXPECT_EQ(fDiscarded, 3) << "rotation";
        EXPECT_EQ(fDocument.TemplateImage().pixel(3, 2), qRgb(0, 0, 0)) << "turned half round";
        fView->TakeScannedPage(corner, QString());
        EXPECT_EQ(fDiscarded, 4) << "scan";
        if (pages > 1) {
            // What is shown is what is stored.
            EXPECT_EQ(PixelOfFile(fPages.Items(0)->TmpFilename(), QPoint(0, 0)), qRgb(0, 0, 0));
            EXPECT_FALSE(fPages.Items(0)->Changed());
        }
    }
    // Paste over the stored page of a multi-page template asked first, as a
    // load does; over the one page of a one-page template it did not.
    EXPECT_EQ(answers.Messages,
              QStringList{QStringLiteral("You are about to replace page 1 of the completed "
                                         "template. Do you want to continue?")});
    // A template chosen again empties the pages, and the caption says so.
    UsePages(2);
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - Empty "));
}

// A drop of three files and a web address on page 1 of three: the address is
// left out, the files fill pages 1 to 3, one per turn of the event loop, each
// after the question about replacing its page.
TEST_F(CompletedPages, DroppedFilesFillTheFollowingPagesOnePerTurn) {
    UsePages(3);
    const QString old = SaveImage(Filled(QSize(10, 10), qRgb(128, 128, 128)), "old.png");
    for (int page = 0; page < 3; ++page) {
        fView->SelectPage(page);
        fView->LoadCompletedTemplateFile(old, QString(), true);
    }
    fView->SelectPage(0);
    QStringList before;
    for (int page = 0; page < 3; ++page)
        before.append(fPages.Items(page)->TmpFilename());
    QList<QUrl> urls;
    const QRgb colors[] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250)};
    // JPEG files are read frame by frame, PNG files as pictures: both end on
    // the page they filled.
    const char* names[] = {"drop0.jpg", "drop1.png", "drop2.jpeg"};
    for (int i = 0; i < 3; ++i)
        urls.append(QUrl::fromLocalFile(
            SaveImage(Filled(QSize(40, 50), colors[i]), QString::fromLatin1(names[i]))));
    urls.insert(1, QUrl(QStringLiteral("http://example.com/page.png")));
    urls.append(QUrl::fromLocalFile(test::TempDir()));

    struct TTurn {
        QString File;
        int Replaced;
        qsizetype Queued;
    };
    std::vector<TTurn> turns;
    QObject::connect(fView, &TCompletedTemplateView::QueuedFileDone, fView,
                     [&](const QString& aFile) {
                         int replaced = 0;
                         for (int page = 0; page < 3; ++page)
                             replaced += fPages.Items(page)->TmpFilename() != before[page];
                         turns.push_back({aFile, replaced, fView->FilesToBeOpened().size()});
                     });
    TWarningAnswers answers;
    auto* data = new QMimeData;
    data->setUrls(urls);
    // As a file manager drops: the window takes the drag, then the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(fView->FilesToBeOpened().size(), 3);
    EXPECT_TRUE(turns.empty()) << "the drop returns before any file is opened";
    WaitForQueue();
    delete data;

    ASSERT_EQ(turns.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(turns[i].File, urls[i == 0 ? 0 : i + 1].toLocalFile());
        EXPECT_EQ(turns[i].Replaced, i + 1);
        EXPECT_EQ(turns[i].Queued, 2 - i);
        const QRgb got = PixelOfFile(fPages.Items(i)->TmpFilename());
        EXPECT_NEAR(qRed(got), qRed(colors[i]), 6) << i;
        EXPECT_NEAR(qGreen(got), qGreen(colors[i]), 6) << i;
        EXPECT_NEAR(qBlue(got), qBlue(colors[i]), 6) << i;
        ASSERT_LT(i, answers.Messages.size());
        EXPECT_TRUE(answers.Messages[i].startsWith(
            QStringLiteral("You are about to replace page %1 ").arg(i + 1)));
    }
    EXPECT_EQ(answers.Messages.size(), 3);
    EXPECT_EQ(fPages.ItemIndex(), 2);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();

    // A drop without a local file is turned down.
    auto* remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow.get(), &dropped);
    EXPECT_FALSE(dropped.isAccepted());
    EXPECT_TRUE(fView->FilesToBeOpened().isEmpty());
    delete remote;
}

TEST_F(CompletedPages, LoadQueuesTheFilesChosenInTheOpenDialog) {
    const QString a = SaveImage(Filled(QSize(10, 10), qRgb(1, 2, 3)), "a.png");
    const QString b = SaveImage(Filled(QSize(10, 10), qRgb(4, 5, 6)), "b.png");
    UsePages(2);
    fSettings.LastKnownFolderSaveTemplateCompleted = QStringLiteral("/somewhere");
    const QString chosenFolder = QFileInfo(a).absolutePath();
    TOpenDialogRequest asked;
    SetOpenDialogProc([&](TOpenDialogRequest& aRequest, QWidget*) {
        asked = aRequest;
        aRequest.Files = {a, b};
        aRequest.Folder = chosenFolder;
        return true;
    });
    fView->LoadButton(true)->click();
    SetOpenDialogProc({});
    EXPECT_EQ(asked.Folder, QStringLiteral("/somewhere"));
    EXPECT_TRUE(asked.MultiSelect);
    EXPECT_EQ(asked.FilterIndex, 1);
    EXPECT_EQ(fSettings.LastKnownFolderSaveTemplateCompleted, chosenFolder);
    EXPECT_EQ(fView->FilesToBeOpened(), QStringList({a, b}));
    WaitForQueue();
    EXPECT_EQ(PixelOfFile(fPages.Items(0)->TmpFilename()), qRgb(1, 2, 3));
    EXPECT_EQ(PixelOfFile(fPages.Items(1)->TmpFilename()), qRgb(4, 5, 6));
}

TEST_F(CompletedPages, SaveAsWritesThePageShown) {
    UsePages(1);
    fView->TakeScannedPage(Filled(QSize(30, 20), qRgb(0, 90, 180)), QString());
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - Scanner "));
    const QString target = test::TempDir() + QStringLiteral("/saved.bmp");
    TSaveDialogRequest asked;
    SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
        asked = aRequest;
        aRequest.FileName = target;
        aRequest.FilterIndex = 0;
        return true;
    });
    fView->SaveAsButton(false)->click();
    SetSaveDialogProc({});
    EXPECT_EQ(asked.FileName, QStringLiteral("QuillmarkTemplate1.jpg"));
    EXPECT_EQ(asked.FilterIndex, 2);
    const QImage saved(target);
    ASSERT_EQ(saved.size(), QSize(30, 20));
    EXPECT_EQ(saved.pixel(3, 3) | 0xFF000000, qRgb(0, 90, 180));
    // 300 dots per inch.
    EXPECT_NEAR(saved.dotsPerMeterX(), 11811, 1);
}

// The page lies centred on the paper, shrunk when larger, never enlarged; the
// preview is there only with a page.
TEST(PreviewFrame, ThePageOnThePaper) {
    struct TCase {
        QSize Page;
        QRect OnPaper;
    };
    const TCase cases[] = {
        {{200, 100}, {297, 511, 200, 100}},
        {{2000, 1000}, {0, 363, 794, 397}},
        {{794, 1123}, {0, 0, 794, 1123}},
        {{1588, 4492}, {198, 0, 397, 1123}},
    };
    TFramePreview frame;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page.width());
        frame.ShowPage(Filled(c.Page, qRgb(0, 0, 0)));
        EXPECT_EQ(frame.PageRect(), c.OnPaper);
    }
    frame.UpdateGUI(true);
    EXPECT_TRUE(frame.Preview()->isVisibleTo(&frame));
    EXPECT_FALSE(frame.NoPageLabel()->isVisibleTo(&frame));
    EXPECT_TRUE(frame.RotateAction()->isEnabled());
    frame.ShowPage(QImage());
    frame.UpdateGUI(false);
    EXPECT_FALSE(frame.Preview()->isVisibleTo(&frame));
    EXPECT_TRUE(frame.NoPageLabel()->isVisibleTo(&frame));
    EXPECT_EQ(frame.NoPageLabel()->text(),
              QStringLiteral("No completed template. Click Scan or Load button."));
    for (QAction* a : {frame.RotateAction(), frame.CopyAction()})
        EXPECT_FALSE(a->isEnabled());

    frame.SetZoom(150);
    EXPECT_EQ(frame.Zoom(), 150);
    EXPECT_EQ(frame.ZoomState(), TFramePreview::zsZoomOther);
    frame.SetZoom(1000);
    EXPECT_EQ(frame.Zoom(), TFramePreview::kZoomLimit);
    frame.SetZoomState(TFramePreview::zsZoomToWidth);
    EXPECT_EQ(frame.ZoomState(), TFramePreview::zsZoomToWidth);
}

// Typed zooms and the zoom keys of the preview.
TEST(PreviewFrame, ZoomBoxAndKeys) {
    TFramePreview frame;
    frame.UpdateGUI(true);
    frame.SetZoom(100);
    struct TCase {
        const char* Typed;  // into the zoom box, then Enter; empty: the key below
        Qt::Key Key;
        int32_t Zoom;
    };
    const TCase cases[] = {
        {"150%", Qt::Key_unknown, 150},
        {" 80 ", Qt::Key_unknown, 80},
        {"abc", Qt::Key_unknown, 80},
        {"5000", Qt::Key_unknown, TFramePreview::kZoomLimit},
        {"", Qt::Key_0, 100},
        {"", Qt::Key_Equal, 125},
        {"", Qt::Key_Plus, 150},
        {"", Qt::Key_Minus, 125},
        {"1", Qt::Key_unknown, TFramePreview::kZoomMinimum},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        if (*c.Typed != 0) {
            frame.ZoomBox()->setEditText(QString::fromLatin1(c.Typed));
            QTest::keyClick(frame.ZoomBox()->lineEdit(), Qt::Key_Return);
        } else {
            QTest::keyClick(frame.Preview(), c.Key, Qt::ControlModifier);
        }
        EXPECT_EQ(frame.Zoom(), c.Zoom);
        EXPECT_EQ(frame.ZoomState(), TFramePreview::zsZoomOther);
        EXPECT_EQ(frame.ZoomBox()->currentText(), QStringLiteral("%1%").arg(c.Zoom));
    }
}

// The frame's zoom comes from the settings when the window is made and goes
// back into them when it is destroyed.
TEST(PreviewFrame, ZoomSurvivesTheRun) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    settings.PreviewTemplateCompletedZoom = 150;
    settings.PreviewTemplateCompletedZoomState = TFramePreview::zsZoomOther;
    {
        TQuillmarkDocument document(settings);
        TMainFormQuillmark window(settings, document);
        TFramePreview* frame = window.CompletedTemplateView()->Frame();
        EXPECT_EQ(frame->Zoom(), 150);
        frame->SetZoomState(TFramePreview::zsZoomToWidth);
    }
    EXPECT_EQ(settings.PreviewTemplateCompletedZoomState, TFramePreview::zsZoomToWidth);
}

// The frame translates itself under its own key wherever it stands, and
// again after every switch; the zoom box keeps showing the zoom.
TEST(PreviewFrame, FollowsALanguageSwitch) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const char* aName, const char* aText) {
        QFile file(folder.filePath(QString::fromLatin1(aName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
    };
    write("lang.en", R"(_meta.locale = "en";
_meta.language = "English";
Frames.FramePreview.actRotate = "Rotate 180 Degrees";
Frames.FramePreview.lblNoCompletedTemplate = "No completed template. Click Scan or Load button.";
)");
    // The frame's controls keyed under the window that holds it are not its own.
    write("lang.de", R"(_meta.locale = "de";
_meta.language = "Deutsch";
Forms.MainFormQuillmark.actRotate = "Falscher Schlüssel";
Frames.FramePreview.actRotate = "Um 180 Grad drehen";
Frames.FramePreview.actCopy.Hint = "Seite kopieren";
Frames.FramePreview.lblNoCompletedTemplate = "Keine ausgefüllte Vorlage.";
Frames.FramePreview.cbZoom.Items[0] = "400%";
Frames.FramePreview.cbZoom.Items[1] = "200%";
Frames.FramePreview.cbZoom.Items[2] = "100%";
Frames.FramePreview.cbZoom.Items[3] = "50%";
Frames.FramePreview.cbZoom.Items[4] = "10%";
Frames.FramePreview.cbZoom.Items[5] = "Seitenbreite";
Frames.FramePreview.cbZoom.Items[6] = "Ganze Seite";
)");
    LanguageManager().Load(folder.path());
    LanguageManager().TrySetLang(QStringLiteral("en"), false);
    struct TRestore {
        ~TRestore() {
            LanguageManager().Load(ProgramLanguageFolders());
            LanguageManager().TrySetLang(QStringLiteral("en"), false);
        }
    } restore;

    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    TFramePreview* frame = window.CompletedTemplateView()->Frame();
    frame->SetZoom(150);
    LanguageManager().TrySetLang(QStringLiteral("de"), false);
    EXPECT_EQ(frame->RotateAction()->text(), QStringLiteral("Um 180 Grad drehen"));
    EXPECT_EQ(frame->CopyAction()->toolTip(), QStringLiteral("Seite kopieren"));
    EXPECT_EQ(frame->NoPageLabel()->text(), QStringLiteral("Keine ausgefüllte Vorlage."));
    EXPECT_EQ(frame->ZoomBox()->itemText(6), QStringLiteral("Ganze Seite"));
    EXPECT_EQ(frame->ZoomBox()->currentText(), QStringLiteral("150%"));
    LanguageManager().TrySetLang(QStringLiteral("en"), false);
    EXPECT_EQ(frame->RotateAction()->text(), QStringLiteral("Rotate 180 Degrees"));
    EXPECT_EQ(frame->NoPageLabel()->text(),
              QStringLiteral("No completed template. Click Scan or Load button."));
    EXPECT_EQ(frame->ZoomBox()->currentText(), QStringLiteral("150%"));
    // A frame made while a language is chosen starts translated.
    LanguageManager().TrySetLang(QStringLiteral("de"), false);
    TFramePreview later;
    EXPECT_EQ(later.RotateAction()->text(), QStringLiteral("Um 180 Grad drehen"));
    EXPECT_EQ(later.ZoomBox()->currentText(), QStringLiteral("%1%").arg(later.Zoom()));
}

}  // namespace
}  // namespace qm
