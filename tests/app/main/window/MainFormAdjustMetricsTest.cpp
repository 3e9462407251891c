// Adjust Metrics from the font view of the main window: the spacing dialog,
// the optical pass under the real progress dialog (cancelled and run to its
// end), what the font, the preview and the kerning settings take from it; and
// the template editor's OK, which starts anew without the font.
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/RadioGroup.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/AdjustMetricsForm.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "support/ExternalTools.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"

namespace qm {
namespace {

using test::ToStdString;

// Presses Cancel on the progress dialog at the worker's first progress report.
// The worker waits for the main thread while the report is shown, so it is
// still running when the request reaches it.
class TCancelAtFirstProgress final : public IApplicationProcessListener {
public:
    TCancelAtFirstProgress() { ApplicationProgress()->AddListener(this); }
    ~TCancelAtFirstProgress() override { ApplicationProgress()->RemoveListener(this); }
    void ProgressBegin(TApplicationProgress*) override {}
    void ProgressEnd(TApplicationProgress*) override {}
    void ProgressChanged(TApplicationProgress*, const QString&, int32_t) override {
        if (Cancelled) return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TProgressDialog*>(widget);
                dialog && dialog->isVisible()) {
                Cancelled = true;
                dialog->CancelButton()->click();
            }
    }
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState) override {}
    bool Cancelled = false;
};

// The preview of a handwritten font shows both of its lines whole: below the
// second line's lowest ink lies a blank margin, where a cut line would reach
// the picture's edge.
void ExpectBothPreviewLinesWhole(TAdjustMetricsForm& aForm) {
    const QImage preview = aForm.Preview();
    test::GrabWindow(&aForm, QStringLiteral("adjust-metrics-handwriting"));
    int lowest = -1;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            if (qGray(preview.pixel(x, y)) < 60) {
                lowest = y;
                break;
            }
    EXPECT_GT(lowest, preview.height() / 2);  // the second line is there
    EXPECT_LT(lowest, preview.height() - 6) << "of " << preview.height();
}

// The spacing dialog answered with a factor and a digit choice.
void AnswerAdjustMetrics(int aFactor, int aFigures) {
    test::AnswerNextModalDialog([aFactor, aFigures](QWidget* aDialog) {
        auto* form = qobject_cast<TAdjustMetricsForm*>(aDialog);
        ASSERT_NE(form, nullptr) << aDialog->metaObject()->className();
        ExpectBothPreviewLinesWhole(*form);
        form->FactorBox()->setValue(aFactor);
        form->FiguresGroup()->SetItemIndex(aFigures);
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
}

class MainFormAdjustMetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        // The program connects its workers' calls to the event loop at start.
        ConnectSynchronizeToEventLoop();
        fSettings.OptionsOnStartupShowWelcome = false;
        fSettings.WarnBeforeEmptyTemplateChange = false;
        SetLocalizedMessageDlg(
            [this](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fMessages.append(aMsg);
                return mrOk;
            });
        SetSaveDialogProc([this](TSaveDialogRequest& aRequest, QWidget*) {
            aRequest.FileName = fDir.filePath(fSaveAs);
            aRequest.FilterIndex = 0;
            return true;
        });
    }
    void TearDown() override {
        SetSaveDialogProc(nullptr);
        SetLocalizedMessageDlg(nullptr);
        SetWakeMainThread(nullptr);
        EXPECT_EQ(test::PendingModalAnswers(), 0);
    }
    // The font as saved now, under aName.
    QString Saved(TFontView& aView, const QString& aName) {
        fSaveAs = aName;
        EXPECT_TRUE(aView.SaveCommand().SaveFont());
        return fDir.filePath(aName);
    }
    // Advance per character of "AVTaeonl0178" in each file, as fontTools reads them.
    QStringList SavedAdvances(const QStringList& aFiles) {
        const test::ProcessResult read = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    cmap, hmtx = f.getBestCmap(), f["hmtx"]
    print(" ".join(str(hmtx[cmap[ord(c)]][0]) for c in "AVTaeonl0178"))
)"),
                                                         aFiles);
        EXPECT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
        return QString::fromUtf8(read.StdOut).split(u'\n', Qt::SkipEmptyParts);
    }

    TAppSettings fSettings;
    QStringList fMessages;
    QTemporaryDir fDir;
    QString fSaveAs;
};

TEST_F(MainFormAdjustMetricsTest, AdjustMetricsRespacesTheFontAndItsPreview) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document, {.IsCtrlKeyDown = {}, .CellPause = 0});
    window.resize(1000, 700);
    window.show();
    const TFontTemplate* active = document.ActiveTemplate();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->NumPages(), 1);
    const test::TTemplatePage page = test::SynthesiseTemplatePage(*active, 1, {});
    ASSERT_FALSE(page.Image.isNull());
    document.SetTemplateImage(page.Image);
    window.ShowFontView();
    TFontView& view = *window.FontView();
    EXPECT_FALSE(view.AdjustMetricsButton()->isEnabled());
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        setup->NameEdit()->setText(QStringLiteral("Quill Spacing"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    view.GenerateButton()->click();
    ASSERT_NE(document.Font(), nullptr);
    ASSERT_TRUE(view.AdjustMetricsButton()->isEnabled());
    ASSERT_TRUE(view.FontPreview().Active());
    const QString before = Saved(view, QStringLiteral("before.ttf"));
    // The preview's width of a line at a size where a changed advance shows.
    const auto previewWidth = [&view] {
        QFont font(view.FontPreview().FullFontName());
        font.setPixelSize(400);
        return QFontMetricsF(font).horizontalAdvance(QStringLiteral("AVTaeonl0178"));
    };
    const qreal widthBefore = previewWidth();
    const TKernAutoKernSettings defaults;

    // Cancelled while the worker runs: the dialog's choice is stored, the font
    // and the kerning settings stay as they were.
    {
        TCancelAtFirstProgress canceller;
        AnswerAdjustMetrics(40, 0);
        view.AdjustMetricsButton()->click();
        EXPECT_TRUE(canceller.Cancelled);
    }
    EXPECT_EQ(fSettings.AutoMetricsOpticalFactor, 40);
    EXPECT_EQ(fSettings.AutoMetricsOpticalFigures, 0);
    EXPECT_EQ(document.KernSettings().SpacingFactor, defaults.SpacingFactor);
    EXPECT_EQ(document.KernSettings().ExcludeDigits, defaults.ExcludeDigits);
    const QString cancelled = Saved(view, QStringLiteral("cancelled.ttf"));

    // Run to its end with 25 and proportional digits.
    AnswerAdjustMetrics(25, 1);
    view.AdjustMetricsButton()->click();
    EXPECT_EQ(fSettings.AutoMetricsOpticalFactor, 25);
    EXPECT_EQ(fSettings.AutoMetricsOpticalFigures, 1);
    EXPECT_EQ(document.KernSettings().SpacingFactor, 25u);
    EXPECT_FALSE(document.KernSettings().ExcludeDigits);
    ASSERT_TRUE(view.FontPreview().Active());
    EXPECT_NE(previewWidth(), widthBefore);
    test::GrabWindow(&window, QStringLiteral("AdjustMetricsDone"));
    const QString after = Saved(view, QStringLiteral("after.ttf"));
    // Again, with tabular digits: the preview follows every run.
    const qreal widthAfter = previewWidth();
    AnswerAdjustMetrics(40, 0);
    view.AdjustMetricsButton()->click();
    EXPECT_EQ(document.KernSettings().SpacingFactor, 40u);
    EXPECT_TRUE(document.KernSettings().ExcludeDigits);
    EXPECT_NE(previewWidth(), widthAfter);

    const QStringList advances = SavedAdvances({before, cancelled, after});
    ASSERT_EQ(advances.size(), 3);
    EXPECT_EQ(advances[1], advances[0]);
    const QStringList was = advances[0].split(u' ');
    const QStringList now = advances[2].split(u' ');
    ASSERT_EQ(was.size(), now.size());
    int changed = 0;
    for (qsizetype i = 0; i < was.size(); ++i)
        changed += was[i] != now[i];
    EXPECT_GT(changed, was.size() / 2) << ToStdString(advances[0] + " -> " + advances[2]);
    // Proportional digits keep widths of their own.
    EXPECT_NE(now[9], now[8]) << ToStdString(advances[2]);

    // The template editor closed with OK starts anew: no page, no font. The
    // font is saved as it is now, so that OK asks nothing about it.
    Saved(view, QStringLiteral("last.ttf"));
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* form = qobject_cast<TTemplateEditorForm*>(aDialog);
        ASSERT_NE(form, nullptr);
        form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    window.findChild<QAction*>(QStringLiteral("actToolsTemplateEditor"))->trigger();
    EXPECT_TRUE(document.TemplateImage().isNull());
    EXPECT_EQ(document.Font(), nullptr);
    EXPECT_FALSE(view.FontPreview().Active());
    EXPECT_FALSE(view.AdjustMetricsButton()->isEnabled());
    EXPECT_FALSE(view.InstallButton()->isEnabled());
    EXPECT_FALSE(view.GenerateButton()->isEnabled());
}

}  // namespace
}  // namespace qm
