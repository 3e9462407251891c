#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/forms/OVBaseForm.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/threading/ProgressThread.h"
#include "template/generation/GenerationRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm {

class Tdm;
class TFontContainer;
class TFontTemplate;
class TTemplateToFontThread;

// What a generation is made from: the new font (prepared by InitGeneratedFont),
// the template, the page image (one-page templates) or the page files, and the
// setup dialog's choices with the settings.
struct TGenerateOutlinesInput {
    TFontContainer* FontContainer = nullptr;
    TFontTemplate* FontTemplate = nullptr;
    const QImage* SourceImage = nullptr;
    QStringList SourceImageNames;
    TGenerationOptions Options;
    // Milliseconds the worker waits after each cell, so that the user sees the
    // cells pass in the strip; the program's pause when empty. Tests pass 0.
    std::optional<uint32_t> CellPause;
};

// The modal "Generating Font" window: it runs the generation worker, shows its
// progress with an estimate of the time left and a strip of the cells just cut
// (the newest at the right), and closes with OK when the font is complete. An
// error turns Cancel into Close; Cancel stops the worker and closes with Cancel.
class TGenerateOutlinesForm final : public TOVBaseForm, public IApplicationProcessListener {
    Q_OBJECT
public:
    explicit TGenerateOutlinesForm(QWidget* aParent = nullptr);
    ~TGenerateOutlinesForm() override;

    // The estimate's clock, in milliseconds (a monotonic one by default); set
    // before Initialize.
    void SetClock(TMillisecondClock aClock) { fClock = std::move(aClock); }
    // Creates the worker (not started) from aInput; the font and the template
    // must outlive the form.
    void Initialize(TGenerateOutlinesInput aInput);
    // Opens the progress bracket, starts the worker from the loop, runs the loop.
    int RunModal();

    // The worker's events, on the main thread.
    void ThreadProgress(const QString& aMessage, int32_t aCurrent, int32_t aTotal);
    void ThreadError(int32_t aErrorCode, int32_t aErrorPage, const QString& aMessage);
    void ThreadFinished();
    void ThreadCellContent(const QImage& aCell);

    TTemplateToFontThread* Worker() const { return TheTemplateToFontThread.get(); }
    bool ErrorOccured() const { return fErrorOccured; }
    QLabel* InfoLabel() const { return lblInfo; }
    QLabel* TimeLeftLabel() const { return lblTimeLeft; }
    QProgressBar* ProgressBar() const { return ProgressBar1; }
    QPushButton* CancelButton() const { return btnCancel; }
    // The strip of cells as it is shown.
    const QImage& CellsImage() const { return fCells; }

    void ProgressBegin(TApplicationProgress* aSender) override;
    void ProgressEnd(TApplicationProgress* aSender) override;
    void ProgressChanged(TApplicationProgress* aSender, const QString& aAction,
                         int32_t aProgress) override;
    void ProgressStateChanged(TApplicationProgress* aSender,
                              TApplicationProgressState aState) override;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void StartWorker();
    void btnCancelClick();
    void EndProgress();
    int64_t Ticks() const;
    void ShowCells();

    TApplicationProgress* fApplicationProgress;
    bool AllowClose = false;
    bool fErrorOccured = false;
    bool fInProgress = false;
    bool fWorkerStarted = false;
    TMillisecondClock fClock;
    int64_t StartTime = 0;
    int64_t TimeToGoPrev = 0;
    int64_t UsedTimeToGoSecsPrev = 0;
    TGenerateOutlinesInput fInput;
    std::unique_ptr<Tdm> fOwnResources;
    std::unique_ptr<TTemplateToFontThread> TheTemplateToFontThread;
    QImage fCells;
    QLabel* imCells;
    QLabel* lblInfo;
    QLabel* lblTimeLeft;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;
};

// "2 minutes and 1 second", "1 minute", "5 seconds"; empty for neither.
QString TimeLeftText(int64_t aMinutes, int64_t aSeconds);

}  // namespace qm
