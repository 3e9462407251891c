/*
 * Checks the progress dialog of font generation in two ways. The form tests call its Thread
 * methods directly, as a worker would, and where time matters replace its clock with a variable,
 * so that estimates can be worked out by hand. The run tests start the real worker on a
 * synthesised template page and wait in RunModal until it ends or is cancelled. Progress also
 * passes through one shared broadcaster, which TProgressLog listens to and which must be idle
 * again after each fixture test.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/GenerateOutlinesForm.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/desktop/ShellHooks.h"
#include "core/threading/MainThread.h"
#include "glyph/container/FontContainer.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/generation/TemplateToFontThread.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {

namespace {

// The share of the strip's columns aFrom .. aTo - 1 that hold ink.
double InkColumns(const QImage& aImage, int aFrom, int aTo) {
    // A column counts once, at its first pixel darker than 128; the break leaves only the inner
    // loop. An empty range gives 0 and avoids dividing by zero.
    int ink = 0;
    for (int x = aFrom; x < aTo; ++x)
        for (int y = 0; y < aImage.height(); ++y)
            if (qGray(aImage.pixel(x, y)) < 128) {
                ++ink;
                break;
            }
    return aTo > aFrom ? double(ink) / (aTo - aFrom) : 0;
}

// Everything the broadcaster passes on while the form runs.
class TProgressLog final : public IApplicationProcessListener {
public:
    // Registers itself with the shared broadcaster, so a log has to exist before the run starts.
    // The tests declare it before the form, and it therefore outlives the form.
    TProgressLog() { ApplicationProgress()->AddListener(this); }
    ~TProgressLog() override { ApplicationProgress()->RemoveListener(this); }
    void ProgressBegin(TApplicationProgress*) override { ++Begins; }
    void ProgressEnd(TApplicationProgress*) override { ++Ends; }
    void ProgressChanged(TApplicationProgress*, const QString&, int32_t aValue) override {
        Values.push_back(aValue);
    }
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) override {
        States.push_back(aState);
    }
    int Begins = 0, Ends = 0;
    std::vector<int32_t> Values;
    std::vector<TApplicationProgressState> States;
};

class GenerateOutlinesFormTest : public ::testing::Test {
protected:
    void SetUp() override { ConnectSynchronizeToEventLoop(); }
    // The hook and the broadcaster are shared by the whole process, so a run that never reported
    // its end would disturb later tests.
    void TearDown() override {
        SetWakeMainThread(nullptr);
        EXPECT_FALSE(ApplicationProgress()->InProgress());
    }
};

// A part that is zero is left out, 1 takes the singular, and nothing left gives an empty text.
TEST(GenerateOutlinesTimeLeft, Wording) {
    const std::tuple<int, int, const char*> cases[] = {
        {2, 1, "2 minutes and 1 second"},
        {1, 0, "1 minute"},
        {0, 5, "5 seconds"},
        {0, 1, "1 second"},
        {0, 0, ""},
        {3, 59, "3 minutes and 59 seconds"},
    };
    for (const auto& [minutes, seconds, text] : cases)
        EXPECT_EQ(TimeLeftText(minutes, seconds), QString::fromUtf8(text));
}

TEST_F(GenerateOutlinesFormTest, EstimateIsTheMeanOfTheLastTwo) {
    int64_t now = 0;
    TGenerateOutlinesForm form;
    // The form reads its milliseconds from now, so each assignment below moves time forward
    // without waiting.
    form.SetClock([&] { return now; });
    now = 3000;
    // Only the first line of a report reaches the label.
    form.ThreadProgress(QStringLiteral("Tracing A\nsecond line"), 10, 100);
    EXPECT_EQ(form.InfoLabel()->text(), QStringLiteral("Tracing A"));
    EXPECT_EQ(form.ProgressBar()->value(), 10);
    // 3000 x 90 / 10 + 1 = 27001 ms is only remembered.
    EXPECT_EQ(form.TimeLeftLabel()->text(), QString());
    now = 123000;
    form.ThreadProgress(QStringLiteral("Tracing B"), 60, 100);
    // 123000 x 40 / 60 + 1 = 82001 ms; (27001 + 82001) div 2 = 54501 ms.
    EXPECT_EQ(form.TimeLeftLabel()->text(), QStringLiteral("About 54 seconds remaining."));
    // No total: nothing to divide by; the report is ignored.
    form.ThreadProgress(QStringLiteral("Nothing"), 5, 0);
    EXPECT_EQ(form.InfoLabel()->text(), QStringLiteral("Tracing B"));
    EXPECT_EQ(form.ProgressBar()->value(), 60);
    // The mean uses the previous raw estimate, 82001 ms, and not the 54501 ms that was shown. With
    // the latter the text would say 1 minute and 6 seconds.
    now = 183000;
    form.ThreadProgress(QStringLiteral("Tracing C"), 70, 100);
    // 183000 x 30 / 70 + 1 = 78430 ms; (82001 + 78430) div 2 = 80215 ms.
    EXPECT_EQ(form.TimeLeftLabel()->text(),
              QStringLiteral("About 1 minute and 20 seconds remaining."));
}

// A run of under five seconds, reported evenly: no estimate shown is more than
// a second above the time that is really left.
TEST_F(GenerateOutlinesFormTest, ShortRunIsNotEstimatedInMinutes) {
    int64_t now = 0;
    TGenerateOutlinesForm form;
    form.SetClock([&] { return now; });
    const int64_t runTime = 4500;
    for (int done = 1; done < 100; ++done) {
        // Each step takes 45 ms. At 50 of 100, 2250 ms have passed and 2250 are left, so the limit
        // below is 3250 ms and a text of up to 3 seconds passes.
        now = runTime * done / 100;
        form.ThreadProgress(QStringLiteral("Tracing"), done, 100);
        const QString text = form.TimeLeftLabel()->text();
        // A text in minutes does not match this pattern and then fails the other branch, which
        // accepts only an empty label or the closing words.
        const QRegularExpressionMatch seconds =
            QRegularExpression(QStringLiteral("^About (\\d+) seconds? remaining\\.$")).match(text);
        SCOPED_TRACE(done);
        if (seconds.hasMatch())
            EXPECT_LE(seconds.captured(1).toLongLong() * 1000, runTime - now + 1000)
                << text.toStdString();
        else
            EXPECT_TRUE(text.isEmpty() || text == QStringLiteral("Almost done..."))
                << text.toStdString();
    }
}

// A first estimate is normally just remembered and the label stays empty. Here at most 1000 x 70 /
// 30 + 1 = 2334 ms remain, and the form says so at once without waiting for a second estimate.
TEST_F(GenerateOutlinesFormTest, FirstLateEstimateSaysAlmostDone) {
    int64_t now = 1000;
    TGenerateOutlinesForm form;
    form.SetClock([&] { return now; });
    form.ThreadProgress(QStringLiteral("Page"), 30, 100);
    EXPECT_EQ(form.TimeLeftLabel()->text(), QStringLiteral("Almost done..."));
}

TEST_F(GenerateOutlinesFormTest, ErrorTurnsCancelIntoCloseAndIgnoresWhatFollows) {
    TGenerateOutlinesForm form;
    form.show();
    form.ThreadProgress(QStringLiteral("Page 2"), 30, 100);
    form.ThreadError(3, 2, QStringLiteral("The frame was not found on page 2.\r\nMore text"));
    EXPECT_TRUE(form.ErrorOccured());
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("&Close"));
    EXPECT_EQ(form.InfoLabel()->text(), QStringLiteral("The frame was not found on page 2."));
    // The bar stood at 30; an error fills it.
    EXPECT_EQ(form.ProgressBar()->value(), 100);
    form.ThreadProgress(QStringLiteral("Later"), 50, 100);
    EXPECT_EQ(form.TimeLeftLabel()->text(), QString());
    EXPECT_EQ(form.InfoLabel()->text(), QStringLiteral("The frame was not found on page 2."));
    // After an error neither the worker's end nor close() hides the form, so the message stays
    // until the user presses the button.
    form.ThreadFinished();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

TEST_F(GenerateOutlinesFormTest, StripTakesNewCellsAtTheRight) {
    TGenerateOutlinesForm form;
    const int width = form.CellsImage().width();
    const int height = form.CellsImage().height();
    QImage cell(10, 20, QImage::Format_ARGB32);
    cell.fill(Qt::black);
    form.ThreadCellContent(cell);
    // A cell is scaled to the strip's full height and keeps its proportions, so its width is half
    // that height here.
    const int scaled = int(10 * double(height) / 20);  // 54
    EXPECT_EQ(InkColumns(form.CellsImage(), width - scaled, width), 1.0);
    EXPECT_EQ(InkColumns(form.CellsImage(), 0, width - scaled), 0.0);
    QImage white(10, 20, QImage::Format_ARGB32);
    white.fill(Qt::white);
    form.ThreadCellContent(white);
    // The black cell moved left by one cell.
    EXPECT_EQ(InkColumns(form.CellsImage(), width - 2 * scaled, width - scaled), 1.0);
    EXPECT_EQ(InkColumns(form.CellsImage(), width - scaled, width), 0.0);
    // Cells without area change nothing.
    const QImage before = form.CellsImage();
    form.ThreadCellContent(QImage());
    form.ThreadCellContent(QImage(0, 20, QImage::Format_ARGB32));
    EXPECT_EQ(form.CellsImage(), before);
    // Too wide for the strip's proportions: the strip is cleared, the cell fills its width.
    QImage wide(2000, 100, QImage::Format_ARGB32);
    wide.fill(Qt::black);
    form.ThreadCellContent(wide);
    EXPECT_EQ(InkColumns(form.CellsImage(), 0, width), 1.0);
    // Scaled to the strip's width, the cell is too low to reach the bottom row, which stays white.
    EXPECT_EQ(qGray(form.CellsImage().pixel(0, height - 1)), 255);
}

class GenerateOutlinesRun : public GenerateOutlinesFormTest {
protected:
    // The base class's SetUp has to be called by hand, as this one overrides it; without it the
    // worker's calls would not be tied to the event loop.
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
        GenerateOutlinesFormTest::SetUp();
        fTemplate.reset(TFontTemplates::CreateBasicCharacterSet());
        fPage = test::SynthesiseTemplatePage(*fTemplate, 1, {});
        ASSERT_FALSE(fPage.Image.isNull());
    }
    // The input holds plain pointers to the font, the template and the page image, so all three
    // must outlive the run. The options are moved only after InitGeneratedFont has used them.
    TGenerateOutlinesInput Input(TFontContainer& aFont, TGenerationOptions aOptions) {
        InitGeneratedFont(aFont, *fTemplate, aOptions);
        TGenerateOutlinesInput input;
        input.FontContainer = &aFont;
        input.FontTemplate = fTemplate.get();
        input.SourceImage = &fPage.Image;
        input.Options = std::move(aOptions);
        input.CellPause = 0;
        return input;
    }
    std::unique_ptr<TFontTemplate> fTemplate;
    test::TTemplatePage fPage;
};

TEST_F(GenerateOutlinesRun, RealWorkerFillsTheFontAndCloses) {
    // Declared before the form and so destroyed after it, as the form's input points to this font.
    TFontContainer font;
    TProgressLog log;
    TGenerateOutlinesForm form;
    form.Initialize(Input(font, test::ReproducibleGeneration()));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Generating Font: Test"));
    EXPECT_EQ(form.RunModal(), mrOk);
    EXPECT_FALSE(form.ErrorOccured());
    EXPECT_EQ(log.Begins, 1);
    EXPECT_EQ(log.Ends, 1);
    // The worker reports at most once per 200 ms of its run, so which values
    // arrive depends on the machine (and the spacing passes run two stages
    // over one stretch of the bar, so a later value may be smaller).
    for (const int32_t value : log.Values)
        EXPECT_TRUE(value >= 0 && value <= 100) << value;
    const int width = form.CellsImage().width();
    // New cells enter at the right, so that half must show ink even if the strip never filled up.
    EXPECT_GT(InkColumns(form.CellsImage(), width / 2, width), 0.1);
    test::GrabWindow(&form, QStringLiteral("GenerateOutlinesForm"));
    // Each cell of the page must have led to a glyph, apart from the signature cells, which stand
    // for no character.
    for (const test::TPageCell& cell : fPage.Cells) {
        if (cell.IsSignature) continue;
        TGlyphContainer* glyph = nullptr;
        EXPECT_TRUE(font.GlyphByCodepoint(cell.Codepoint, glyph)) << cell.Codepoint;
    }
}

TEST_F(GenerateOutlinesRun, CancelWhileTracingEndsQuietly) {
    TFontContainer font;
    TProgressLog log;
    TGenerateOutlinesForm form;
    TGenerationOptions options = test::ReproducibleGeneration();
    // Atomic because the stage hook sets it in the worker's thread and the test reads it in this
    // one.
    std::atomic<bool> asked{false};
    QPointer<TGenerateOutlinesForm> target(&form);
    // At the first traced cell the user presses Cancel; the worker goes on only
    // once the form has told it to stop.
    options.StageHook = [&](TTemplateToFontThread& aSender, TTemplateToFontStage aStage, int32_t) {
        // Tracing is reported more than once; the exchange lets only the first report press the
        // button.
        if (aStage != TTemplateToFontStage::Tracing || asked.exchange(true)) return;
        // Widgets may be used only in the main thread, so the click is queued there and delivered
        // by the event loop inside RunModal.
        QMetaObject::invokeMethod(
            qApp, [&] { QTest::mouseClick(target->CancelButton(), Qt::LeftButton); },
            Qt::QueuedConnection);
        // Holds the worker until the cancel has arrived; otherwise a fast run could finish first
        // and return mrOk.
        while (!aSender.Terminated())
            std::this_thread::yield();
    };
    int messages = 0;
    SetLocalizedMessageDlg([&](const QString&, TMsgDlgType, const TMsgDlgButtons&, int) {
        ++messages;
        return mrOk;
    });
    form.Initialize(Input(font, std::move(options)));
    EXPECT_EQ(form.RunModal(), mrCancel);
    // Whatever is still waiting gets its chance in the two calls below. The count must not change,
    // as a cancelled run may not report anything after RunModal has returned.
    const size_t reports = log.Values.size();
    QApplication::processEvents();
    CheckSynchronize(0);
    SetLocalizedMessageDlg(nullptr);
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(form.ErrorOccured());
    EXPECT_EQ(log.Values.size(), reports);
    // A cancelled run has to close its progress too, and exactly once.
    EXPECT_EQ(log.Ends, 1);
    EXPECT_TRUE(form.Worker()->Finished());
}

}  // namespace

}  // namespace qm
