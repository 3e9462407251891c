#include "layout/runs/ShapingCaches.h"

namespace qm {

std::shared_ptr<void>& TShapingCaches::FindSlow(const void* aOwner) {
    TRecent& recent = fRecent[fNextRecent];
    fNextRecent = (fNextRecent + 1) % fRecent.size();
    recent.Entry = &fEntries[aOwner];
    recent.Owner = aOwner;
    return *recent.Entry;
}

void TShapingCaches::Clear() {
    fRecent.fill(TRecent());
    fEntries.clear();
}

}  // namespace qm
