#pragma once

#include <memory>

#include "core/desktop/ApplicationProgress.h"

namespace qm {

class TTaskBarJumpList;
class TTaskbarProgress;

// The program's identity on the taskbar: its application ID
// "Orvanta.Quillmark.9", its jump list (recent items and one task) and the
// progress on its button, which follows the process's application progress so
// that a dialog and the button show the same state. Created once by the
// program's start, after the taskbar backend is installed and while the
// services run; destroyed before they end.
class TdmGlobal final : public IApplicationProcessListener {
public:
    TdmGlobal();
    ~TdmGlobal() override;
    TdmGlobal(const TdmGlobal&) = delete;
    TdmGlobal& operator=(const TdmGlobal&) = delete;

    TTaskBarJumpList& JumpList() const { return *fJumpList; }
    TTaskbarProgress& TaskbarProgress() const { return *fTaskbarProgress; }

    void ProgressBegin(TApplicationProgress* aSender) override;
    void ProgressEnd(TApplicationProgress* aSender) override;
    void ProgressChanged(TApplicationProgress* aSender, const QString& aAction,
                         int32_t aProgress) override;
    void ProgressStateChanged(TApplicationProgress* aSender,
                              TApplicationProgressState aState) override;

private:
    void SetupJumpList();

    std::unique_ptr<TTaskBarJumpList> fJumpList;
    std::unique_ptr<TTaskbarProgress> fTaskbarProgress;
    TApplicationProgress* fApplicationProgress = nullptr;
};

}  // namespace qm
