#include "app/desktop/GlobalDatamodule.h"

#include "core/desktop/JumpListPublisher.h"
#include "core/desktop/TaskbarJumpList.h"

namespace qm {

namespace {

const QString kAppUserModelID = QStringLiteral("Orvanta.Quillmark.9");

}  // namespace

TdmGlobal::TdmGlobal() {
    SetAppUserModelID(kAppUserModelID);
    // The list takes the application ID the desktop now reports.
    fJumpList = std::make_unique<TTaskBarJumpList>();
    SetupJumpList();
}

TdmGlobal::~TdmGlobal() = default;

void TdmGlobal::SetupJumpList() {
    fJumpList->BeginUpdate();
    try {
        fJumpList->SetShowRecent(true);
        fJumpList->AddSimpleTask(QStringLiteral("New project"),
                                 QStringLiteral("Start a new Glyphora project"),
                                 QStringLiteral("/newproject"));
    } catch (...) {
        fJumpList->EndUpdate();
        throw;
    }
    fJumpList->EndUpdate();
}

}  // namespace qm
