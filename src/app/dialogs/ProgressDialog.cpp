/*
 * Runs a worker behind a modal progress window and keeps the window open until the worker reports
 * its end. RunModal opens the application-wide progress if needed and enters the dialog's loop;
 * the first show queues StartWorker, which hooks up the callbacks and starts the thread. Progress
 * normally travels from the worker through the shared progress object and back to the dialog as
 * one of its listeners, or straight to the controls when no shared progress is running. Completion
 * or abort closes the dialog, while an error leaves it open with the text until the user dismisses
 * it.
 */
#include "app/dialogs/ProgressDialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/forms/ResourceModule.h"
#include "core/language/LanguageManager.h"

namespace qm {

TProgressDialog::TProgressDialog(QWidget* aOwner, TProgressThreadEx* aProgressThread,
                                 TApplicationProgress* aApplicationProgress)
    : TOVBaseForm(aOwner), fThread(aProgressThread), fApplicationProgress(aApplicationProgress) {
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Progress"));
    // No close box: the worker's end or the button closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ApplySystemFontAndColor(this);
    setFixedSize(428, 158);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    lblAction = new QLabel(frame);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    lblAction->setWordWrap(true);
    // Action text such as "<b>" is shown as typed instead of being rendered as markup.
    lblAction->setTextFormat(Qt::PlainText);
    lblAction->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ProgressBar1 = new QProgressBar(frame);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    inner->addWidget(lblAction, 1);
    inner->addWidget(ProgressBar1);
    outer->addWidget(frame, 1);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps Enter from pressing Cancel by accident while the worker runs.
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // Registered only after the controls exist, because the listener methods write to the label
    // and the bar.
    if (fApplicationProgress != nullptr) fApplicationProgress->AddListener(this);
    AfterConstruction();
}

// The worker belongs to the caller and can outlive the dialog. Its callbacks capture this, so they
// are cleared here along with the listener entry.
TProgressDialog::~TProgressDialog() {
    if (fApplicationProgress != nullptr) fApplicationProgress->RemoveListener(this);
    if (fThread != nullptr) {
        fThread->SetOnFinished(nullptr);
        fThread->SetOnProgress(nullptr);
    }
}

void TProgressDialog::SetCaptionProgress(bool aValue) {
    // The base caption is taken only when the option goes from off to on, so a repeated call can't
    // store a title that already carries a percentage. The window title must be set before this
    // call.
    if (aValue && !fCaptionProgress) fOrgCaption = windowTitle();
    fCaptionProgress = aValue;
}

int TProgressDialog::RunModal() {
    // When an outer operation already holds the progress, it is neither begun nor ended here.
    // fInProgress pairs EndProgress with this dialog's own BeginProgress.
    if (!fAlreadyInProgress && fApplicationProgress != nullptr) {
        fApplicationProgress->BeginProgress();
        fInProgress = true;
    }
    const int result = exec();
    if (!fAlreadyInProgress && fInProgress && fApplicationProgress != nullptr)
        fApplicationProgress->EndProgress();
    fInProgress = false;
    return result;
}

void TProgressDialog::showEvent(QShowEvent* aEvent) {
    TOVBaseForm::showEvent(aEvent);
    if (parentWidget() != nullptr) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        // Makes the two centres coincide: with the owner's centre at (500, 400) and a 428 x 158
        // dialog, whose own centre is (213, 78), the top left corner goes to (287, 322).
        move(owner.center() - rect().center());
    }
    // Started from the loop rather than from here, so that a worker ending at
    // once finds the loop it has to leave.
    if (!fWorkerStarted) {
        // Showing the dialog again must not start the thread a second time.
        fWorkerStarted = true;
        QMetaObject::invokeMethod(this, &TProgressDialog::StartWorker, Qt::QueuedConnection);
    }
}

void TProgressDialog::StartWorker() {
    if (fThread == nullptr) return;
    // Both callbacks are in place before Start, since a missed finish would leave the dialog's
    // loop running. They touch widgets directly, so they have to arrive in the GUI thread.
    fThread->SetOnProgress([this](TProgressThreadEx*, const QString& aAction, int32_t aValue) {
        ThreadProgress(aAction, aValue);
    });
    fThread->SetOnFinished([this](TProgressThreadEx*, TProgressThreadState aState,
                                  const QString& aText) { ThreadFinished(aState, aText); });
    fThread->Init();
    fThread->Start();
}

void TProgressDialog::ThreadProgress(const QString& aAction, int32_t aPercentage) {
    // The broadcaster calls back ProgressChanged, and the taskbar follows.
    if (fApplicationProgress != nullptr && fApplicationProgress->InProgress())
        fApplicationProgress->SetProgress(aAction, aPercentage);
    else
        ProgressChanged(nullptr, aAction, aPercentage);
}

void TProgressDialog::ThreadFinished(TProgressThreadState aState, const QString& aText) {
    switch (aState) {
        case tfCompleted:
            done(mrOk);
            break;
        case tfAbortedByUser:
            done(mrCancel);
            break;
        case tfError:
            fErrorShown = true;
            if (fApplicationProgress != nullptr && fApplicationProgress->InProgress()) {
                fApplicationProgress->SetProgress(aText, 100);
                fApplicationProgress->SetProgressState(apsError);
            } else {
                ProgressChanged(nullptr, aText, 100);
                ProgressStateChanged(nullptr, apsError);
            }
            btnCancel->setText(GetSnippetText(ButtonSnippet(mbClose)));
            // An earlier cancel click may have disabled the button, and btnCancelClick ignores a
            // disabled one, so the error could not be dismissed without this.
            btnCancel->setEnabled(true);
            break;
        case tfBusy:
            break;
    }
}

void TProgressDialog::btnCancelClick() {
    // Escape also lands here through reject, so this check keeps a second request from reaching
    // the worker while it is being cancelled.
    if (!btnCancel->isEnabled()) return;
    fButtonClicked = true;
    btnCancel->setEnabled(false);
    if (fErrorShown) {
        done(mrClose);
        return;
    }
    // Cancelling doesn't close the dialog itself; that waits for ThreadFinished, which returns
    // mrCancel for an aborted worker.
    if (fThread != nullptr) {
        fThread->Abort();
        fThread->Terminate();
    }
    lblAction->setText(
        GetSnippetText({QString::fromLatin1(SCancellingName), QString::fromLatin1(SCancelling)}));
}

void TProgressDialog::reject() {
    btnCancelClick();
}

void TProgressDialog::closeEvent(QCloseEvent* aEvent) {
    // Only the worker's end or the button closes the window.
    if (result() == mrOk || fButtonClicked)
        aEvent->accept();
    else
        aEvent->ignore();
}

void TProgressDialog::ProgressBegin(TApplicationProgress*) {
    SetBarState(pbsNormal);
    ProgressBar1->setValue(0);
    lblAction->clear();
    setCursor(Qt::WaitCursor);
}

void TProgressDialog::ProgressEnd(TApplicationProgress*) {}

void TProgressDialog::ProgressChanged(TApplicationProgress*, const QString& aAction,
                                      int32_t aProgress) {
    lblAction->setText(aAction);
    // Values outside the range are pinned: 130 fills the bar and -5 empties it.
    ProgressBar1->setValue(std::clamp(aProgress, 0, 100));
    // With the base caption "Export", a progress of 40 gives "Export (40%)".
    if (fCaptionProgress)
        setWindowTitle(QStringLiteral("%1 (%2%)").arg(fOrgCaption).arg(aProgress));
}

void TProgressDialog::ProgressStateChanged(TApplicationProgress*,
                                           TApplicationProgressState aState) {
    switch (aState) {
        case apsNormal:
            SetBarState(pbsNormal);
            setCursor(Qt::WaitCursor);
            break;
        case apsPause:
            SetBarState(pbsPaused);
            unsetCursor();
            break;
        case apsError:
            SetBarState(pbsError);
            unsetCursor();
            break;
    }
}

void TProgressDialog::SetBarState(TProgressBarState aState) {
    fBarState = aState;
    // Starts from the style's own palette each time, so returning to normal drops an earlier pause
    // or error colour.
    QPalette palette = ProgressBar1->style()->standardPalette();
    if (aState == pbsPaused) palette.setColor(QPalette::Highlight, QColor(0xDA, 0xB0, 0x00));
    if (aState == pbsError) palette.setColor(QPalette::Highlight, QColor(0xD0, 0x20, 0x20));
    ProgressBar1->setPalette(palette);
}

// Blocks until the dialog closes. The caller's status comes from the worker's final state, not
// from the dialog's result.
void RunWithProgressDialog(QWidget* aOwner, TProgressThreadEx& aWorker, const QString& aCaption,
                           TActionStatus& aStatus, const TProgressDialogOptions& aOptions) {
    TProgressDialog dialog(aOwner, &aWorker, ApplicationProgress());
    dialog.setWindowTitle(aCaption);
    dialog.SetAlreadyInProgress(aOptions.AlreadyInProgress);
    dialog.SetCaptionProgress(aOptions.CaptionProgress);
    dialog.RunModal();
    ProgressStateToActionStatus(aWorker.FinishedState(), aStatus);
}

}  // namespace qm
