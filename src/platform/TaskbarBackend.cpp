/*
 * Holds the process-wide pointer to the taskbar backend and the do-nothing backend it starts with.
 * TaskbarBackend reads the pointer anew on each call, so a switch by SetTaskbarBackend reaches
 * later calls but not references handed out before.
 */
#include "platform/TaskbarBackend.h"

#include <atomic>

namespace qm {

namespace {

// A desktop without taskbar progress or jump lists.
class TNoTaskbarBackend final : public TTaskbarBackend {
public:
    bool ProgressAvailable() const override { return false; }
    void SetProgressState(uint32_t) override {}
    void SetProgressValue(uint64_t, uint64_t) override {}
    bool JumpListAvailable() const override { return false; }
    bool GetAppUserModelID(QString&) override { return false; }
    bool SetAppUserModelID(const QString&) override { return false; }
    bool CreateList(const QString&, QString&) override { return false; }
    bool BeginList(QString&) override { return false; }
    bool AppendKnownCategory(TKnownJumpCategory, QString&) override { return false; }
    bool AddUserTasks(const std::vector<TJumpListLink>&, QString&) override { return false; }
    bool AppendCategory(const QString&, const std::vector<TJumpListLink>&, QString&) override {
        return false;
    }
    bool CommitList(QString&) override { return false; }
};

TNoTaskbarBackend gNoBackend;
// Not null at any time, which lets TaskbarBackend dereference it unchecked.
std::atomic<TTaskbarBackend*> gBackend{&gNoBackend};

}  // namespace

TTaskbarBackend::~TTaskbarBackend() = default;

TTaskbarBackend& TaskbarBackend() {
    return *gBackend.load();
}

// Only the pointer changes; the previous backend is neither deleted nor told.
void SetTaskbarBackend(TTaskbarBackend* aBackend) {
    gBackend = aBackend ? aBackend : &gNoBackend;
}

}  // namespace qm
