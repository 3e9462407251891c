// The Scan command of the completed-template view over SANE's "test" backend:
// its questions, the scan dialog, the scan under the progress dialog, and what
// a scan, a failed scan and a cancelled one leave in the pages.
#include <sane/sane.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/ScanDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/templates/ScanCommand.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "support/SaneTestBackend.h"
#include "support/TestSupport.h"
#include "template/pages/MPPages.h"
#include "template/pages/PageFolder.h"

namespace qm {
namespace {

using test::TWarningAnswers;

const QString kScanning = QStringLiteral("Scanning template page");

TProgressDialog* VisibleProgressDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Watches the command's progress dialogs. A failure is kept and closed with
// the dialog's Close button. With CancelScan the first report of the scan
// presses Cancel: the worker waits for its report to be shown, so the cancel
// always reaches a scan that is still reading.
class TProgressWatch final : public IApplicationProcessListener {
public:
    TProgressWatch() { ApplicationProgress()->AddListener(this); }
    ~TProgressWatch() override { ApplicationProgress()->RemoveListener(this); }

    bool CancelScan = false;
    int Cancels = 0;
    QStringList Reports;
    QStringList Failures;

    void ProgressBegin(TApplicationProgress*) override {}
    void ProgressEnd(TApplicationProgress*) override {}
    void ProgressChanged(TApplicationProgress*, const QString& aAction, int32_t) override {
        Reports.append(aAction);
        if (!CancelScan || Cancels > 0 || aAction != kScanning) return;
        TProgressDialog* dialog = VisibleProgressDialog();
        ASSERT_NE(dialog, nullptr);
        ++Cancels;
        dialog->CancelButton()->click();
    }
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) override {
        if (aState != apsError) return;
        // Answered from the loop, once the dialog has shown the failure.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                TProgressDialog* dialog = VisibleProgressDialog();
                ASSERT_NE(dialog, nullptr);
                Failures.append(dialog->ActionLabel()->text());
                dialog->CancelButton()->click();
            },
            Qt::QueuedConnection);
    }
};

// Answers the scan dialog: keeps the devices it lists and a screenshot, picks
// "test:0" and scans with the dialog's defaults.
class TScanDialogAnswer final : public QObject {
public:
    TScanDialogAnswer() { qApp->installEventFilter(this); }
    ~TScanDialogAnswer() override { qApp->removeEventFilter(this); }

    QStringList Devices;
    int Shown = 0;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        auto* dialog = qobject_cast<TScanDialog*>(aWatched);
        if (dialog == nullptr || aEvent->type() != QEvent::Show) return false;
        ++Shown;
        QMetaObject::invokeMethod(
            dialog,
            [this, dialog] {
                QComboBox* box = dialog->DeviceBox();
                for (int i = 0; i < box->count(); ++i) {
                    Devices.append(box->itemText(i));
                    if (box->itemText(i).endsWith(QStringLiteral("(test:0)")))
                        box->setCurrentIndex(i);
                }
                test::GrabWindow(dialog, QStringLiteral("ScanDialog"));
                dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};

// A small page of test:0 with further options of the test backend.
TScanRequest SmallScan(QList<QPair<QString, QString>> aOptions = {}) {
    TScanRequest request;
    request.Device = QStringLiteral("test:0");
    request.Color = TScanColor::Gray;
    request.Resolution = 25;  // the whole 200 mm bed is 196 x 196
    request.Options = std::move(aOptions);
    return request;
}

QStringList FilesIn(const QString& aFolder) {
    return QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The view and its command as the main window makes them, with a count of
// the fonts discarded; the scan dialog is answered by Request unless the test
// uses the real one.
class ScanCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::UseSaneTestBackend());
        ConnectSynchronizeToEventLoop();
        fSettings.WarnInformLoad = false;
        fSettings.WarnBeforeTemplatePageTooSmall = false;
        fSettings.WarnBeforeReplacePage = false;
        // Every warning is answered, so that none can hold a test.
        fAnswers = std::make_unique<TWarningAnswers>();
        fWindow = std::make_unique<QWidget>();
        auto* single = new QWidget(fWindow.get());
        new QVBoxLayout(single);
        auto* multi = new QWidget(fWindow.get());
        new QVBoxLayout(multi);
        QObject::connect(&fDocument, &TQuillmarkDocument::FontChanged, [this] { ++fDiscarded; });
        TCompletedTemplateHooks hooks;
        hooks.MayDiscardFont = [this] {
            ++fFontQuestions;
            return fFontMayGo;
        };
        fView =
            new TCompletedTemplateView(fSettings, fDocument, fWindow.get(), single, multi, hooks);
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fErrors.append(aMsg);
                return mrOk;
            });
    }
    void TearDown() override {
        fCommand.reset();
        fWindow.reset();
        fAnswers.reset();
        SetLocalizedMessageDlg(nullptr);
        SetWakeMainThread(nullptr);
        test::LeaveSaneTestBackend();
        EXPECT_FALSE(ApplicationProgress()->InProgress());
    }

    // The command with the real scan dialog (aRealDialog) or one that answers
    // Request.
    void MakeCommand(bool aRealDialog) {
        TScanCommandSeams seams;
        if (!aRealDialog)
            seams.ChooseScan = [this](const QList<TScannerDevice>& aDevices, TScanRequest& aOut) {
                fOffered = aDevices;
                aOut = Request;
                return true;
            };
        fCommand = std::make_unique<TScanCommand>(fSettings, *fView, fWindow.get(), seams);
    }
    void UsePages(int aCount) {
        fDocument.SetTemplateImage(QImage());
        fPages.SetCount(aCount);
        fView->TemplateChanged();
    }

    TScanRequest Request = SmallScan();
    TAppSettings fSettings;
    TQuillmarkDocument fDocument{fSettings};
    TMPPages& fPages = fDocument.Pages();
    int fDiscarded = 0;
    // The window's question about the font: how often asked, and its answer.
    int fFontQuestions = 0;
    bool fFontMayGo = true;
    QStringList fErrors;
    QList<TScannerDevice> fOffered;
    std::unique_ptr<TWarningAnswers> fAnswers;
    std::unique_ptr<QWidget> fWindow;
    TCompletedTemplateView* fView = nullptr;
    std::unique_ptr<TScanCommand> fCommand;
};

// The default scan: colour, 300 dpi, the whole bed, of the size SANE announces
// for it; it fills the page, discards the font and is checked for its size
// (200 mm are less than the 2500 pixels a page should have).
TEST_F(ScanCommandTest, ScanFromTheDialogFillsThePageAndDiscardsTheFont) {
    QM_REQUIRE_TOOL("scanimage");
    const QSize announced = test::ScanimageColorPageSize(300);
    ASSERT_FALSE(announced.isEmpty());
    UsePages(1);
    fSettings.WarnInformLoad = true;
    fSettings.WarnBeforeTemplatePageTooSmall = true;
    MakeCommand(true);
    TScanDialogAnswer dialog;
    TProgressWatch progress;
    const QStringList& answers = fAnswers->Messages;
    fDiscarded = 0;
    fView->ScanButton(false)->click();

    EXPECT_EQ(dialog.Shown, 1);
    EXPECT_TRUE(dialog.Devices.filter(QStringLiteral("(test:0)")).size() == 1)
        << dialog.Devices.join(u'|').toStdString();
    ASSERT_FALSE(fDocument.TemplateImage().isNull());
    EXPECT_EQ(fDocument.TemplateImage().size(), announced);
    EXPECT_EQ(fDiscarded, 1);
    EXPECT_EQ(fView->Frame()->Caption(), QStringLiteral(" Preview - Scanner "));
    ASSERT_EQ(answers.size(), 2) << answers.join(u'\n').toStdString();
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("You are about to scan")));
    EXPECT_TRUE(answers[1].contains(QString::number(announced.height())))
        << answers[1].toStdString();
    EXPECT_TRUE(progress.Reports.contains(kScanning));
    EXPECT_TRUE(progress.Failures.isEmpty()) << progress.Failures.join(u'\n').toStdString();
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// Scanning asks first whether to scan at all, then whether to replace the
// stored page; No to either changes nothing and finds no scanner.
TEST_F(ScanCommandTest, TheScanWarningComesBeforeTheReplaceQuestion) {
    UsePages(2);
    MakeCommand(false);
    const QStringList& answers = fAnswers->Messages;
    fCommand->Execute();
    ASSERT_TRUE(fPages.Items(0)->Valid());
    const QString stored = fPages.Items(0)->TmpFilename();
    ASSERT_TRUE(answers.isEmpty()) << "no question while both are switched off";

    fSettings.WarnInformLoad = true;
    fSettings.WarnBeforeReplacePage = true;
    fAnswers->SetYes(false);
    fOffered.clear();
    fCommand->Execute();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("You are about to scan")));
    EXPECT_TRUE(fSettings.WarnInformLoad);

    fSettings.WarnInformLoad = false;
    fCommand->Execute();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers[1].startsWith(QStringLiteral("You are about to replace page 1")));
    EXPECT_TRUE(fOffered.isEmpty()) << "no scanner was looked for";
    EXPECT_EQ(fPages.Items(0)->TmpFilename(), stored);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// The font is asked about once the scanner has delivered a page: a scan that
// fails asks nothing, and Cancel to the question keeps the page and the font.
TEST_F(ScanCommandTest, TheFontIsAskedAboutOnceAPageIsScanned) {
    UsePages(1);
    MakeCommand(false);
    QImage white(50, 60, QImage::Format_ARGB32);
    white.fill(Qt::white);
    fView->TakeScannedPage(white, QString());
    const QImage first = fDocument.TemplateImage();
    fFontQuestions = 0;
    fDiscarded = 0;

    Request =
        SmallScan({{QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED")}});
    {
        TProgressWatch progress;
        fCommand->Execute();
        EXPECT_EQ(progress.Failures.size(), 1);
    }
    EXPECT_EQ(fFontQuestions, 0);

    Request = SmallScan();
    fFontMayGo = false;
    fCommand->Execute();
    EXPECT_EQ(fFontQuestions, 1);
    EXPECT_TRUE(fDocument.TemplateImage() == first) << "the scanned page was not taken";
    EXPECT_EQ(fDiscarded, 0);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// A jammed scanner: the progress dialog shows SANE's text, the stored page
// keeps its file and the font stays.
TEST_F(ScanCommandTest, AFailedScanShowsSanesTextAndKeepsThePage) {
    UsePages(2);
    MakeCommand(false);
    fCommand->Execute();
    ASSERT_TRUE(fPages.Items(0)->Valid());
    const QString stored = fPages.Items(0)->TmpFilename();
    const QImage before = fDocument.TemplateImage();
    fDiscarded = 0;

    Request =
        SmallScan({{QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED")}});
    TProgressWatch progress;
    fCommand->Execute();
    ASSERT_EQ(progress.Failures.size(), 1);
    EXPECT_TRUE(
        progress.Failures[0].contains(QString::fromLocal8Bit(sane_strstatus(SANE_STATUS_JAMMED))))
        << progress.Failures[0].toStdString();
    EXPECT_EQ(fPages.Items(0)->TmpFilename(), stored);
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_TRUE(fDocument.TemplateImage() == before);
    EXPECT_EQ(fDiscarded, 0);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// Cancel while the scanner reads slowly: nothing changes and no file is
// written anywhere; the device scans again at once, and that second scan of
// the stored page replaces its page file.
TEST_F(ScanCommandTest, ACancelledScanChangesNothingAndTheNextScanReplacesThePage) {
    UsePages(2);
    MakeCommand(false);
    Request.Color = TScanColor::Color;
    Request.Options = {{QStringLiteral("test-picture"), QStringLiteral("Color pattern")}};
    fCommand->Execute();
    ASSERT_TRUE(fPages.Items(0)->Valid());
    const QString stored = fPages.Items(0)->TmpFilename();
    const QImage first = fDocument.TemplateImage();
    const QStringList pageFiles = FilesIn(TPageFolder::Path());
    fDiscarded = 0;

    // Small reads with a delay each: the scan is still reading when the
    // first report arrives.
    Request = SmallScan({{QStringLiteral("read-limit"), QStringLiteral("yes")},
                         {QStringLiteral("read-limit-size"), QStringLiteral("1000")},
                         {QStringLiteral("read-delay"), QStringLiteral("yes")},
                         {QStringLiteral("read-delay-duration"), QStringLiteral("1000")}});
    const QString oldTemp = qEnvironmentVariable("TMPDIR");
    const QString temp = test::TempDir();
    qputenv("TMPDIR", temp.toLocal8Bit());
    {
        TProgressWatch progress;
        progress.CancelScan = true;
        fCommand->Execute();
        EXPECT_EQ(progress.Cancels, 1);
        EXPECT_TRUE(progress.Failures.isEmpty()) << progress.Failures.join(u'\n').toStdString();
    }
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp.toLocal8Bit());
    EXPECT_TRUE(FilesIn(temp).isEmpty()) << FilesIn(temp).join(u' ').toStdString();
    EXPECT_EQ(FilesIn(TPageFolder::Path()), pageFiles);
    EXPECT_EQ(fPages.Items(0)->TmpFilename(), stored);
    EXPECT_TRUE(fDocument.TemplateImage() == first);
    EXPECT_EQ(fDiscarded, 0);

    Request = SmallScan();
    fSettings.WarnBeforeReplacePage = true;
    fCommand->Execute();
    EXPECT_EQ(fAnswers->Messages.size(), 1) << "the replace question";
    const QString replaced = fPages.Items(0)->TmpFilename();
    EXPECT_NE(replaced, stored);
    EXPECT_FALSE(QFileInfo::exists(stored));
    // The test backend's default picture is solid black.
    const QImage page(replaced);
    EXPECT_EQ(page.size(), QSize(196, 196));
    EXPECT_EQ(test::ColorShare(page, page.rect(), qRgb(0, 0, 0), 0), 1.0);
    EXPECT_LT(test::ColorShare(first, first.rect(), qRgb(0, 0, 0), 0), 0.5);
    EXPECT_EQ(fView->PageList()->item(0)->text(), QStringLiteral("Page 1 - 196 x 196"));
    EXPECT_EQ(fDiscarded, 1);
    EXPECT_TRUE(fErrors.isEmpty()) << fErrors.join(u'\n').toStdString();
}

// The main window's command states never disable the Scan buttons, which a
// click turns into the command.
TEST(ScanCommandButtons, StayEnabledThroughTheWindowsUpdates) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    settings.WarnInformLoad = true;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    TCompletedTemplateView* view = window.CompletedTemplateView();
    ASSERT_NE(view, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) document.SetTemplateImage(QImage(20, 20, QImage::Format_RGB32));
        if (round == 2) document.DiscardFont();
        window.UpdateGUI();
        for (const bool multi : {false, true})
            EXPECT_TRUE(view->ScanButton(multi)->isEnabled()) << "multi-page " << multi;
    }
    TWarningAnswers answers(false);
    view->ScanButton(false)->click();
    ASSERT_EQ(answers.Messages.size(), 1);
    EXPECT_TRUE(answers.Messages[0].startsWith(QStringLiteral("You are about to scan")));
}

}  // namespace
}  // namespace qm
