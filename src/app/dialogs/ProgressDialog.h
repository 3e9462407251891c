#pragma once

#include <QString>

#include "app/forms/OVBaseForm.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/threading/ProgressThread.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm {

// How the bar looks: the colours of a running, paused or failed job.
enum TProgressBarState { pbsNormal, pbsPaused, pbsError };

// The modal "Progress" window of one worker: it starts the worker once its
// event loop runs, shows the worker's progress as the process's broadcaster
// hands it on, and closes when the worker ends (OK when done, Cancel when
// cancelled). A failed worker keeps it open with the error text until the
// user presses Close.
class TProgressDialog final : public TOVBaseForm, public IApplicationProcessListener {
    Q_OBJECT
public:
    // Neither the worker (not started yet) nor the broadcaster is owned.
    TProgressDialog(QWidget* aOwner, TProgressThreadEx* aProgressThread,
                    TApplicationProgress* aApplicationProgress);
    ~TProgressDialog() override;

    TProgressThreadEx* Thread() const { return fThread; }

    bool CaptionProgress() const { return fCaptionProgress; }
    // While on, every progress shows in the caption as "<caption> (40%)".
    void SetCaptionProgress(bool aValue);
    // For a dialog shown inside another progress bracket: it then neither
    // begins nor ends the broadcaster's progress itself.
    bool AlreadyInProgress() const { return fAlreadyInProgress; }
    void SetAlreadyInProgress(bool aValue) { fAlreadyInProgress = aValue; }

    // Opens the progress bracket (which raises when another one is open and
    // AlreadyInProgress is not set), runs the modal loop, closes the bracket.
    int RunModal();

    QLabel* ActionLabel() const { return lblAction; }
    QProgressBar* ProgressBar() const { return ProgressBar1; }
    QPushButton* CancelButton() const { return btnCancel; }
    TProgressBarState BarState() const { return fBarState; }

    void ProgressBegin(TApplicationProgress* aSender) override;
    void ProgressEnd(TApplicationProgress* aSender) override;
    void ProgressChanged(TApplicationProgress* aSender, const QString& aAction,
                         int32_t aProgress) override;
    void ProgressStateChanged(TApplicationProgress* aSender,
                              TApplicationProgressState aState) override;

public slots:
    // Escape lands here too.
    void reject() override;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void StartWorker();
    void btnCancelClick();
    void ThreadProgress(const QString& aAction, int32_t aPercentage);
    void ThreadFinished(TProgressThreadState aState, const QString& aText);
    void SetBarState(TProgressBarState aState);

    TProgressThreadEx* fThread;
    TApplicationProgress* fApplicationProgress;
    bool fCaptionProgress = false;
    QString fOrgCaption;
    bool fButtonClicked = false;
    bool fInProgress = false;
    bool fAlreadyInProgress = false;
    bool fWorkerStarted = false;
    bool fErrorShown = false;
    TProgressBarState fBarState = pbsNormal;
    QLabel* lblAction;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;
};

struct TProgressDialogOptions {
    bool CaptionProgress = false;
    bool AlreadyInProgress = false;
};

// Shows the progress dialog for aWorker (created by the caller, not started)
// over aOwner and answers how the worker ended: arSucceeded, arCancelled or,
// after an error the dialog has shown, arFailed with an empty text. The caller
// frees the worker afterwards.
void RunWithProgressDialog(QWidget* aOwner, TProgressThreadEx& aWorker, const QString& aCaption,
                           TActionStatus& aStatus, const TProgressDialogOptions& aOptions = {});

}  // namespace qm
