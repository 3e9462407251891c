#pragma once

#include <cstdint>

#include "core/ObjectEx.h"

namespace qm {

class TTaskbarBackend;

enum TProgressState : uint8_t { pbsNoProgress, pbsIndeterminate, pbsNormal, pbsError, pbsPaused };

// The taskbar's flag of a state: 0, 1, 2, 4 and 8.
uint32_t ProgressStateFlag(TProgressState aState);

// The progress shown on the program's taskbar button. Without taskbar support
// every setter only stores its value; nothing here ever raises.
class TTaskbarProgress : public TObjectEx {
public:
    // Takes the taskbar backend installed now; it must outlive the component.
    TTaskbarProgress();
    ~TTaskbarProgress() override;

    int32_t Position() const { return fPosition; }
    void SetPosition(int32_t aValue);
    int32_t MaxPos() const { return fMaxPos; }
    void SetMaxPos(int32_t aValue);
    TProgressState State() const { return fState; }
    void SetState(TProgressState aValue);

    void Progress(int32_t aPos, int32_t aMax);
    void SetError();

    // False when the desktop shows no taskbar progress.
    bool Available() const { return fTaskbarList != nullptr; }

private:
    void Update();

    int32_t fPosition = 0;
    int32_t fMaxPos = 100;
    TProgressState fState = pbsNoProgress;
    TTaskbarBackend* fTaskbarList = nullptr;
};

}  // namespace qm
