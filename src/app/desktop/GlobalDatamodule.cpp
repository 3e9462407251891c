/*
 * Sets up the program's taskbar identity and passes application progress on to its taskbar button.
 * The constructor sets the application ID, fills the jump list and then registers as a progress
 * listener; from then on the Progress methods translate each notification into a call on
 * fTaskbarProgress.
 */
#include "app/desktop/GlobalDatamodule.h"

#include "core/desktop/JumpListPublisher.h"
#include "core/desktop/TaskbarJumpList.h"
#include "core/desktop/TaskbarProgress.h"

namespace qm {

namespace {

const QString kAppUserModelID = QStringLiteral("Orvanta.Quillmark.9");

}  // namespace

TdmGlobal::TdmGlobal() {
    SetAppUserModelID(kAppUserModelID);
    // The list takes the application ID the desktop now reports.
    fJumpList = std::make_unique<TTaskBarJumpList>();
    SetupJumpList();
    fTaskbarProgress = std::make_unique<TTaskbarProgress>();
    fApplicationProgress = ApplicationProgress();
    // Registered last, since the notifications use fTaskbarProgress. The source may be null, and
    // then the button shows no application progress.
    if (fApplicationProgress) fApplicationProgress->AddListener(this);
}

TdmGlobal::~TdmGlobal() {
    // Runs before the members are destroyed, so no notification reaches a taskbar object that is
    // gone.
    if (fApplicationProgress) fApplicationProgress->RemoveListener(this);
}

void TdmGlobal::SetupJumpList() {
    fJumpList->BeginUpdate();
    try {
        fJumpList->SetShowRecent(true);
        fJumpList->AddSimpleTask(QStringLiteral("New project"),
                                 QStringLiteral("Start a new Glyphora project"),
                                 QStringLiteral("/newproject"));
    } catch (...) {
        // Closes the update on failure too, so that each BeginUpdate has its EndUpdate.
        fJumpList->EndUpdate();
        throw;
    }
    fJumpList->EndUpdate();
}

void TdmGlobal::ProgressBegin(TApplicationProgress*) {
    fTaskbarProgress->Progress(0, 100);
}

void TdmGlobal::ProgressEnd(TApplicationProgress*) {
    fTaskbarProgress->SetState(pbsNoProgress);
}

void TdmGlobal::ProgressChanged(TApplicationProgress*, const QString&, int32_t aProgress) {
    // The position is passed on unscaled, against the 100 given in ProgressBegin.
    fTaskbarProgress->SetPosition(aProgress);
}

void TdmGlobal::ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) {
    switch (aState) {
        case apsNormal:
            fTaskbarProgress->SetState(pbsNormal);
            break;
        case apsPause:
            fTaskbarProgress->SetState(pbsPaused);
            break;
        case apsError:
            // Red at its full length, as the dialog's bar.
            fTaskbarProgress->SetError();
            break;
    }
}

}  // namespace qm
