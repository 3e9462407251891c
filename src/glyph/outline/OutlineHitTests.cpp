// What lies at a position or inside a contour of an outline, and what a
// selection of its elements holds.
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"

namespace qm {

TElementSelectionInfo TOutlineElements::SelectionInfo(const TElementSelection& aSelection) const {
    TElementSelectionInfo info;
    for (const TElementSelectionItem* item : aSelection) {
        if (!ValidIndex(item->ElementIndex)) continue;
        if (Items(item->ElementIndex)->ElementType() == etPath)
            ++info.SelectedContours;
        else
            ++info.SelectedComponents;
    }
    return info;
}

}  // namespace qm
