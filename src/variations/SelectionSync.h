#pragma once

#include "fontdata/NumericLists.h"

namespace qm {

// The editor's selection of a list's items by list position. aToList: the
// positions of the selected items into aList; else the items at the listed
// positions become the selection (a position beyond the list raises the list's
// range error).
template <typename List>
void SyncSelectionOf(List& aItems, TIntegerList& aList, bool aToList) {
    if (aToList) {
        aList.Clear();
        for (qsizetype i = 0; i < aItems.Count(); ++i)
            if (aItems[i]->Selected()) aList.Add(int32_t(i));
        return;
    }
    for (auto* item : aItems)
        item->SetSelected(false);
    for (int32_t index : aList)
        aItems.Items(index)->SetSelected(true);
}

}  // namespace qm
