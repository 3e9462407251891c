/*
 * Keeps selections in a stream form, rebuilds them from it, and does the list work that needs more
 * than one item at a time. Loading empties the list and then appends what it reads, so a listener
 * on OnNotify hears the removals first and the additions after. Each Assign goes through the same
 * save and load pair, which means a copy carries what the stream carries and nothing else. Both
 * sides must therefore agree on field order and sizes: a mode byte where the list has a mode, a
 * count, then the items.
 */
#include "outline/SelectionLists.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The item count of a stream form, checked against the bytes left so a broken
// count cannot make the reader run long; a negative count reads as none.
int32_t ReadCount(TStream& aStream, int64_t aItemSize) {
    CheckAvailable(aStream, 4);
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return 0;
    // The product is formed in 64 bits, since a count of 600,000,000 items of 8 bytes needs
    // 4,800,000,000 bytes, more than 32 bits hold.
    CheckAvailable(aStream, int64_t(count) * aItemSize);
    return count;
}

template <typename TMode>
TMode ReadMode(TStream& aStream, TMode aLast) {
    // aLast is the highest ordinal accepted. The byte is unsigned, so one comparison bounds it on
    // both sides before the cast.
    CheckAvailable(aStream, 1);
    const uint8_t value = ReadByte(aStream);
    if (value > uint8_t(aLast))
        throw EReadError(QStringLiteral("Invalid selection mode %1").arg(value));
    return TMode(value);
}

template <typename TList>
void AssignThroughStream(TList& aTarget, const TList& aSource) {
    // The source is written out completely before the target is cleared, so assigning a list to
    // itself gives the same items back.
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    // Writing leaves the position at the end; without the rewind the load would find no bytes to
    // read.
    stream.SetPosition(0);
    aTarget.LoadFromStream(stream);
}

}  // namespace

// --- TElementSelection -----------------------------------------------------------

void TElementSelection::FromPoints(const TPointSelection& aPointSelection) {
    Clear();
    for (const TPointSelectionItem* item : aPointSelection)
        AddSelection(item->ElementIndex);
}

void TElementSelection::Assign(const TElementSelection& aSource) {
    AssignThroughStream(*this, aSource);
}

void TElementSelection::LoadFromStream(TStream& aStream) {
    Clear();
    // Each item is one 4-byte index. Append does not search for duplicates, so items return in the
    // stored order and number.
    const int32_t count = ReadCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i)
        Append({ReadInteger(aStream)});
}

void TElementSelection::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TElementSelectionItem* item : *this)
        WriteInteger(aStream, item->ElementIndex);
}

// --- TContourSelection -----------------------------------------------------------

void TContourSelection::Assign(const TContourSelection& aSource) {
    AssignThroughStream(*this, aSource);
}

void TContourSelection::LoadFromStream(TStream& aStream) {
    Clear();
    // The list is already empty here, so a refused mode leaves no items and the former mode.
    fContourSelectionMode = ReadMode(aStream, csmRotateAndSkew);
    const int32_t count = ReadCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i)
        Append({ReadInteger(aStream)});
}

void TContourSelection::SaveToStream(TStream& aStream) const {
    WriteByte(aStream, uint8_t(fContourSelectionMode));
    WriteInteger(aStream, int32_t(Count()));
    for (const TContourSelectionItem* item : *this)
        WriteInteger(aStream, item->ContourIndex);
}

// --- TPointSelection -------------------------------------------------------------

void TPointSelection::PointInserted(int32_t aElementIndex, int32_t aPointIndex) {
    // Inserting at 2 turns selected points 1, 2 and 5 into 1, 3 and 6. All later points move
    // together, so no two items become equal.
    for (TPointSelectionItem* item : *this)
        if (item->ElementIndex == aElementIndex && item->PointIndex >= aPointIndex)
            ++item->PointIndex;
}

void TPointSelection::RestrictOnePerElement() {
    if (Count() < 2) return;
    // Sorting puts the items of an element side by side, smallest point first. Going down from the
    // end, (2,3), (4,1), (4,7) loses only (4,7), and a deletion never shifts a pair still to be
    // compared.
    SortByIndex();
    for (qsizetype i = Count() - 1; i >= 1; --i)
        if (Items(i)->ElementIndex == Items(i - 1)->ElementIndex) Delete(i);
}

void TPointSelection::Assign(const TPointSelection& aSource) {
    AssignThroughStream(*this, aSource);
}

void TPointSelection::LoadFromStream(TStream& aStream) {
    Clear();
    fPointSelectionMode = ReadMode(aStream, psmRotateAndSkew);
    const int32_t count = ReadCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t element = ReadInteger(aStream);
        const int32_t point = ReadInteger(aStream);
        Append({element, point});
    }
}

void TPointSelection::SaveToStream(TStream& aStream) const {
    WriteByte(aStream, uint8_t(fPointSelectionMode));
    WriteInteger(aStream, int32_t(Count()));
    for (const TPointSelectionItem* item : *this) {
        WriteInteger(aStream, item->ElementIndex);
        WriteInteger(aStream, item->PointIndex);
    }
}

// --- TAnchorSelection ------------------------------------------------------------

bool TAnchorSelection::EqualAnchorSelection(TAnchorSelection& aAnchorSelection) {
    if (Count() != aAnchorSelection.Count()) return false;
    // With both lists in key order, equal selections match position by position and one pass
    // decides.
    SortByIndex();
    aAnchorSelection.SortByIndex();
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Key() != aAnchorSelection.Items(i)->Key()) return false;
    return true;
}

void TAnchorSelection::Assign(const TAnchorSelection& aSource) {
    AssignThroughStream(*this, aSource);
}

void TAnchorSelection::LoadFromStream(TStream& aStream) {
    Clear();
    // An item takes 9 bytes: a 4-byte class index, a mark byte and a 4-byte component index.
    const int32_t count = ReadCount(aStream, 9);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t anchorClass = ReadInteger(aStream);
        const bool mark = ReadByte(aStream) != 0;
        const int32_t component = ReadInteger(aStream);
        Append({anchorClass, mark, component});
    }
}

void TAnchorSelection::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TAnchorSelectionItem* item : *this) {
        WriteInteger(aStream, item->AnchorClassIndex);
        WriteByte(aStream, item->Mark ? 1 : 0);
        WriteInteger(aStream, item->ComponentIndex);
    }
}

}  // namespace qm
