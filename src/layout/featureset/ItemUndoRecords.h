#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/GlyphModel.h"
#include "layout/featureset/FeatureSetObject.h"

// The undo records of the items of a sub-table that a deletion is about to
// change, for the item lists whose items are whole project records (single
// and pair adjustment).

namespace qm {

// What a record keeps: the items a glyph deletion removes, or the items a
// master deletion changes (and whether each goes whole).
enum class TItemUndoKind : uint8_t { Deleted, Masters };

// An int32 count, then per item the range aRangeOf gives it is not drNone
// for: (masters only) a Boolean, true when the item goes whole; its position;
// its project record.
template <typename List, typename RangeOf>
void SaveItemsToUndoStream(TStream& aStream, const List& aItems, TItemUndoKind aKind,
                           RangeOf aRangeOf) {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (qsizetype i = 0; i < aItems.Count(); ++i) {
            const auto* item = aItems.Items(i);
            const TDeleteRange range = aRangeOf(*item);
            if (range == drNone) continue;
            if (aKind == TItemUndoKind::Masters) WriteBoolean(aStream, range == drAll);
            WriteInteger(aStream, int32_t(i));
            item->SaveToProjectStreamGY14(aStream);
            ++count;
        }
        return count;
    });
}

// Reads what SaveItemsToUndoStream wrote: an item that went whole is made by
// aMake and put back at its position, any other is read again in place. A
// record takes at least aMinItemSize bytes; a position outside the list calls
// aRaise with it (which throws).
template <typename List, typename Make, typename Raise>
void LoadItemsFromUndoStream(TStream& aStream, List& aItems, TItemUndoKind aKind,
                             int64_t aMinItemSize, Make aMake, Raise aRaise) {
    const bool masters = aKind == TItemUndoKind::Masters;
    const int32_t count = ReadRecordCount(aStream, (masters ? 1 : 0) + 4 + aMinItemSize);
    for (int32_t i = 0; i < count; ++i) {
        const bool inserted = masters ? ReadBoolean(aStream) : true;
        const int32_t position = ReadInteger(aStream);
        if (position < 0 || position > aItems.Count() || (!inserted && position == aItems.Count()))
            aRaise(position);
        if (inserted) {
            auto item = aMake();
            item->LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
            aItems.Insert(position, std::move(item));
        } else {
            aItems.Items(position)->LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
        }
    }
}

}  // namespace qm
