/*
 * Reads a kern table into one list of left, right and value pairs, and writes the list back as a
 * single format 0 subtable. Pairs may be added in any order; fPairsAreSorted records whether the
 * list is still ascending, so that SortPairs can return at once. Loading a table replaces the
 * list, sorts it and drops repeated pairs, while saving sorts first. A second stream form, a count
 * followed by pairs, carries the pairs of selected glyphs and is appended to the list when read.
 */
#include "fontio/tables/TableKern.h"

#include <algorithm>

#include "core/streams/StreamUtils.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/lists/SelectedGlyphs.h"
#include "rtl/ObjectList.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Two glyph numbers and a signed value, two bytes each, as WritePair lays them out.
constexpr int32_t kPairSize = 6;
// version, length and coverage of a subtable
constexpr int64_t kSubtableHeaderSize = 6;
// the subtable header, nPairs and the three binary-search fields
constexpr int64_t kFormat0HeaderSize = 14;

// Orders by left glyph, then right, so (5, 9) comes before (6, 2). The value takes no part: pairs
// that differ only in value count as equal, and a stable sort leaves them in order of arrival.
bool PairLess(const TKerningPairEx& a, const TKerningPairEx& b) {
    return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
}

bool SameGlyphs(const TKerningPairEx& a, const TKerningPairEx& b) {
    return a.Left == b.Left && a.Right == b.Right;
}

void WritePair(TStream& aStream, const TKerningPairEx& aPair) {
    WriteUInt16BE(aStream, aPair.Left);
    WriteUInt16BE(aStream, aPair.Right);
    WriteInt16BE(aStream, aPair.Value);
}

}  // namespace

TTableKern::TTableKern(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "kern", "TTableKern");
}

TTableKern::~TTableKern() = default;

// An empty list counts as sorted, which lets AddKerningPairNew judge order from the first pair on.
// fVersion is left alone.
void TTableKern::Clear() {
    fPairs.clear();
    fPairsAreSorted = true;
}

// The pointer leads into the list's own storage, so adding, removing or sorting pairs can leave it
// invalid or on another pair.
const TKerningPairEx* TTableKern::Get(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= GetCount()) RaiseListIndexError(aIndex);
    return &fPairs[size_t(aIndex)];
}

TKerningPairEx* TTableKern::Get(qsizetype aIndex) {
    if (aIndex < 0 || aIndex >= GetCount()) RaiseListIndexError(aIndex);
    return &fPairs[size_t(aIndex)];
}

// Takes out the very pair pointed to, not one with equal glyphs; a pointer from elsewhere changes
// nothing. Removal keeps the order of the rest, so the sorted flag still holds.
void TTableKern::Remove(const TKerningPairEx* aPair) {
    // Compared as addresses, not by pointer order across objects.
    const auto at = std::find_if(fPairs.begin(), fPairs.end(),
                                 [aPair](const TKerningPairEx& aHeld) { return &aHeld == aPair; });
    if (at != fPairs.end()) fPairs.erase(at);
}

// Returns false and adds nothing once the list is full. Comparing with the last pair is enough
// while the list is sorted: after (3, 7), adding (3, 5) clears the flag, and later additions leave
// it cleared until the list is sorted, cleared or loaded.
bool TTableKern::AddKerningPairNew(uint16_t aLeft, uint16_t aRight, int16_t aValue) {
    if (GetCount() >= MaxPairs) return false;
    const TKerningPairEx pair{aLeft, aRight, aValue};
    // A pair equal to the last keeps the order a stable sort keeps.
    if (fPairsAreSorted && !fPairs.empty() && PairLess(pair, fPairs.back()))
        fPairsAreSorted = false;
    fPairs.push_back(pair);
    return true;
}

void TTableKern::SortPairs() {
    if (fPairsAreSorted) return;
    // Stable, so that of several pairs with the same glyphs the first added stays first and is the
    // one RemoveDuplicates keeps.
    std::stable_sort(fPairs.begin(), fPairs.end(), PairLess);
    fPairsAreSorted = true;
}

void TTableKern::RemoveDuplicates() {
    if (fPairs.size() < 2) return;
    SortPairs();
    // Sorting has put repeats side by side. The pairs before the first repeat are already in
    // place, so compaction starts there: from (1, 2), (1, 2), (1, 3), (4, 4) the second is
    // reported, the last two move down one place and the final slot is erased.
    auto kept = std::adjacent_find(fPairs.begin(), fPairs.end(), SameGlyphs);
    if (kept == fPairs.end()) return;
    // In one pass: the first pair of each run stays, each later one is reported.
    for (auto pair = kept + 1; pair != fPairs.end(); ++pair) {
        if (SameGlyphs(*kept, *pair)) {
            TWarningCollector::AddFmt(
                QStringLiteral("kern table has same kerning pair twice (%d, %d) (or more)."),
                {int(pair->Left), int(pair->Right)});
            continue;
        }
        *++kept = *pair;
    }
    fPairs.erase(kept + 1, fPairs.end());
}

// A linear search, because the list may be unsorted. It gives the first match, or -1, and the
// index holds until the list is sorted or changed.
qsizetype TTableKern::KerningPairIndex(uint16_t aLeft, uint16_t aRight) const {
    for (size_t i = 0; i < fPairs.size(); ++i)
        if (fPairs[i].Left == aLeft && fPairs[i].Right == aRight) return qsizetype(i);
    return -1;
}

void TTableKern::LoadFromStream(TStream& aStream) {
    Clear();
    // Shared, not copied, when the bytes are in memory: a font may kern
    // thousands of pairs.
    const QByteArray bytes =
        ReadSharedBytes(aStream, std::max<int64_t>(0, aStream.Size() - aStream.Position()));
    // Fields cut short read as zeros, as a table without subtables.
    TByteReader table(bytes);
    fVersion = table.U16();
    const uint16_t nTables = table.U16();
    int64_t subtableStart = table.Pos();
    bool format0Read = false;
    for (uint16_t i = 0; i < nTables; ++i) {
        if (table.Size() - subtableStart < kSubtableHeaderSize) {
            TWarningCollector::AddFmt(
                QStringLiteral("kern table ends before its subtable %d of %d."),
                {int(i + 1), int(nTables)});
            break;
        }
        // Positions in this reader count from the start of the subtable, which is why
        // subtable.Pos() is added to subtableStart below.
        TByteReader subtable = table.From(subtableStart);
        const uint16_t version = subtable.U16();
        const uint16_t length = subtable.U16();
        const uint16_t coverage = subtable.U16();
        // The format is the high byte of the coverage: 0x0001 is format 0, 0x0201 is format 2.
        const int format = coverage >> 8;
        // For 11,000 pairs the true length is 14 + 66,000 = 66,014, which a 16-bit field stores as
        // 478. Taken alone, that would place the next subtable among the pairs.
        int64_t next = subtableStart + length;
        if (format == 0 && version == 0) {
            // LoadFormat0 overwrites the list instead of adding to it, so a later format 0
            // subtable is stepped over by its length, without a warning.
            if (!format0Read) {
                LoadFormat0(subtable);
                format0Read = true;
                // The length field wraps for more than 10,921 pairs: the pairs read tell the end.
                next = std::max<int64_t>(next, subtableStart + subtable.Pos());
            }
        } else if (format == 0) {
            TWarningCollector::AddFmt(
                QStringLiteral(
                    "Unsupported Kern SubtableVersion: FormatType %d SubtableVersion %d."),
                {format, int(version)});
        } else if (format == 2) {
            TWarningCollector::AddFmt(QStringLiteral("Unsupported Kern FormatType %d Version %d."),
                                      {format, int(version)});
        } else {
            TWarningCollector::AddFmt(QStringLiteral("Unknown Kern FormatType %d Version %d."),
                                      {format, int(version)});
        }
        // A subtable shorter than its own header would put the next one inside it.
        if (next - subtableStart < kSubtableHeaderSize) {
            // A bad length matters only if another subtable has to be found after this one, so the
            // last gets no warning.
            if (i + 1 < nTables)
                TWarningCollector::AddFmt(
                    QStringLiteral("kern subtable %d has a length of %d bytes."),
                    {int(i + 1), int(length)});
            break;
        }
        subtableStart = next;
    }
}

// Expects the reader just past the six-byte subtable header and leaves it after the last pair
// read, where the caller takes its position as the subtable's end.
void TTableKern::LoadFormat0(TByteReader& aSubtable) {
    const uint16_t nPairs = aSubtable.U16();
    const uint16_t searchRange = aSubtable.U16();
    const uint16_t entrySelector = aSubtable.U16();
    const uint16_t rangeShift = aSubtable.U16();
    TBinarySearchHeader expected;
    // The search fields are compared but not used to find pairs, so a wrong one brings a warning
    // and loading goes on. For three pairs the format calls for 12, 1 and 6.
    CalcBinarySearchParams(nPairs, kPairSize, expected);
    if (searchRange != expected.SearchRange)
        TWarningCollector::AddFmt(
            QStringLiteral(
                "Integrity: Kern SubtableFormat0 SearchRange not correct (%d should be %d)."),
            {int(searchRange), int(expected.SearchRange)});
    if (entrySelector != expected.EntrySelector)
        TWarningCollector::AddFmt(
            QStringLiteral(
                "Integrity: Kern SubtableFormat0 EntrySelector not correct (%d should be %d)."),
            {int(entrySelector), int(expected.EntrySelector)});
    if (rangeShift != expected.RangeShift)
        TWarningCollector::AddFmt(
            QStringLiteral(
                "Integrity: Kern SubtableFormat0 RangeShift not correct (%d should be %d)."),
            {int(rangeShift), int(expected.RangeShift)});

    // The length field cannot bound the pairs (it wraps), the table's end can.
    int64_t count = nPairs;
    // Rounded down to whole pairs: 20 bytes left hold three pairs, and the last two bytes are not
    // read.
    const int64_t room = aSubtable.Left() / kPairSize;
    if (count > room) {
        TWarningCollector::AddFmt(
            QStringLiteral("kern subtable counts %d pairs but holds only %d."),
            {int(count), int(room)});
        count = room;
    }
    // Straight from the bytes into the list, out of one block that the count,
    // cut to the room, keeps whole. Loading cleared the list first, so a
    // 16-bit count stays within MaxPairs.
    const TByteReader pairs = aSubtable.At(aSubtable.Pos(), count * kPairSize);
    // The pairs are read through a reader of their own, so this one has to be moved past them for
    // the caller.
    aSubtable.Skip(count * kPairSize);
    fPairs.resize(size_t(count));
    qsizetype at = 0;
    for (TKerningPairEx& pair : fPairs) {
        pair.Left = pairs.U16Unchecked(at);
        pair.Right = pairs.U16Unchecked(at + 2);
        pair.Value = int16_t(pairs.U16Unchecked(at + 4));
        at += kPairSize;
    }
    // Sorted as adding the pairs one by one would have found them.
    fPairsAreSorted = std::is_sorted(fPairs.begin(), fPairs.end(), PairLess);
    // Also sorts when needed, so the list leaves here ascending and with one value for a pair of
    // glyphs.
    RemoveDuplicates();
}

void TTableKern::SaveToStream(TStream& aStream) {
    // Format 0 is meant for binary search, so its pairs must be ascending by left and then right
    // glyph.
    SortPairs();
    const qsizetype nPairs = GetCount();
    WriteUInt16BE(aStream, fVersion);
    WriteUInt16BE(aStream, nPairs > 0 ? 1 : 0);
    // An empty list makes a four-byte table: the version and a subtable count of zero.
    if (nPairs == 0) return;
    WriteUInt16BE(aStream, 0);
    // Wraps above 65,535 bytes; readers go by nPairs.
    WriteUInt16BE(aStream, uint16_t(kPairSize * nPairs + kFormat0HeaderSize));
    // Coverage 1: format 0 in the high byte, and the low bit that marks horizontal kerning.
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(nPairs));
    TBinarySearchHeader search;
    CalcBinarySearchParams(int32_t(nPairs), kPairSize, search);
    WriteUInt16BE(aStream, search.SearchRange);
    WriteUInt16BE(aStream, search.EntrySelector);
    WriteUInt16BE(aStream, search.RangeShift);
    for (const TKerningPairEx& pair : fPairs)
        WritePair(aStream, pair);
}

// Reads what SaveKerningPairsToStream writes and adds to the pairs already held, without clearing
// them or looking for repeats.
void TTableKern::LoadKerningPairsFromStream(TStream& aStream) {
    TStreamTail tail(aStream);
    TByteReader reader = tail.Reader();
    const uint16_t count = reader.U16();
    // Checked before the first pair is added, so a stream that is too short leaves the list
    // unchanged.
    RequireBytes(reader, int64_t(count) * kPairSize);
    qsizetype dropped = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t left = reader.U16();
        const uint16_t right = reader.U16();
        // The value is read as an argument, so even a pair that is turned away uses up its six
        // bytes and the next starts in the right place.
        if (!AddKerningPairNew(left, right, reader.I16())) ++dropped;
    }
    tail.Advance(reader);
    // One warning with the total, instead of one for each pair left out.
    if (dropped > 0) WarnPairsLeftOut(dropped);
}

void TTableKern::WarnPairsLeftOut(qsizetype aCount) {
    TWarningCollector::AddFmt(
        QStringLiteral("kern table holds at most 65535 pairs: %d pairs were left out."),
        {int(aCount)});
}

void TTableKern::SaveKerningPairsToStream(TStream& aStream,
                                          TSelectedGlyphList& aSelectedGlyphs) const {
    // Collected first because the count is written ahead of the pairs. The pointers hold, as the
    // list does not change in this method.
    std::vector<const TKerningPairEx*> chosen;
    // Goes from the last pair to the first, and one selected glyph on either side is enough. With
    // glyph 1 selected, (1, 2), (3, 4), (5, 1) are written as (5, 1), (1, 2).
    for (auto held = fPairs.rbegin(); held != fPairs.rend(); ++held) {
        const TKerningPairEx* pair = &*held;
        if (aSelectedGlyphs.GetSelected(pair->Left) || aSelectedGlyphs.GetSelected(pair->Right))
            chosen.push_back(pair);
    }
    WriteUInt16BE(aStream, uint16_t(chosen.size()));
    for (const TKerningPairEx* pair : chosen)
        WritePair(aStream, *pair);
}

}  // namespace qm
