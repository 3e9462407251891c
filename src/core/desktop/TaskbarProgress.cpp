/*
 * Keeps a position, a maximum and a state, and sends them to the taskbar backend after each
 * change. The setters store first and then call Update, which swallows whatever the backend
 * throws. The constructor decides once whether there is a backend to talk to; a null fTaskbarList
 * makes Update do nothing.
 */
#include "core/desktop/TaskbarProgress.h"

#include <algorithm>

#include "platform/TaskbarBackend.h"

namespace qm {

uint32_t ProgressStateFlag(TProgressState aState) {
    // The flags are not the enum's own values, so a cast would not do: pbsError is 3 but maps to
    // 4.
    switch (aState) {
        case pbsNoProgress:
            return 0;
        case pbsIndeterminate:
            return 1;
        case pbsNormal:
            return 2;
        case pbsError:
            return 4;
        case pbsPaused:
            return 8;
    }
    return 0;
}

TTaskbarProgress::TTaskbarProgress() {
    try {
        TTaskbarBackend& backend = TaskbarBackend();
        if (backend.ProgressAvailable()) fTaskbarList = &backend;
    } catch (...) {
        // A desktop that cannot tell leaves the button alone.
        fTaskbarList = nullptr;
    }
}

TTaskbarProgress::~TTaskbarProgress() = default;

void TTaskbarProgress::SetPosition(int32_t aValue) {
    fPosition = aValue;
    Update();
}

void TTaskbarProgress::SetMaxPos(int32_t aValue) {
    fMaxPos = aValue;
    Update();
}

void TTaskbarProgress::SetState(TProgressState aValue) {
    fState = aValue;
    Update();
}

void TTaskbarProgress::Progress(int32_t aPos, int32_t aMax) {
    // All three fields change before the one Update, so a new position is never sent with the old
    // maximum.
    fState = pbsNormal;
    fPosition = aPos;
    fMaxPos = aMax;
    Update();
}

void TTaskbarProgress::SetError() {
    // 100 of 100 sends a full bar; the earlier position and maximum are lost.
    fState = pbsError;
    fPosition = 100;
    fMaxPos = 100;
    Update();
}

void TTaskbarProgress::Update() {
    if (!fTaskbarList) return;
    try {
        fTaskbarList->SetProgressState(ProgressStateFlag(fState));
        // The other two states carry no value. Negative numbers are raised to 0 first, as -1 cast
        // to uint64_t would become a huge position.
        if (fState == pbsNormal || fState == pbsError || fState == pbsPaused)
            fTaskbarList->SetProgressValue(uint64_t(std::max(fPosition, 0)),
                                           uint64_t(std::max(fMaxPos, 0)));
    } catch (...) {
        // The button is decoration: a desktop failure never reaches the program.
    }
}

}  // namespace qm
