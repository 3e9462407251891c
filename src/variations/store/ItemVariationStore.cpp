/*
 * Stores deltas in rows addressed by an outer (subtable) and inner (row) index, evaluates them at
 * a location, and reads and writes the OpenType binary form. A subtable pairs each column with an
 * index into the store's shared region list, so region indexes and row values have to stay aligned
 * through merging, reordering and saving. Writers add a variation through MergeVariation, which
 * picks or creates a subtable, reuses an equal row and fills the caller's record. GetDeltaValue
 * follows that record back to its row and weights each delta by its region's scalar. Saving picks
 * column widths from the values themselves, so callers don't declare them.
 */
#include "variations/store/ItemVariationStore.h"

#include <QByteArray>
#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/AnchorLayers.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMaster.h"
#include "variations/store/ItemVariationOptimizer.h"

namespace qm {

namespace {

// The top bit of the word count field selects the wide form and the other 15 bits hold the count:
// 0x8003 means three 32-bit columns with 16-bit columns after them, while 0x0003 means three
// 16-bit columns followed by 8-bit ones.
constexpr uint16_t kLongWords = 0x8000;
constexpr uint16_t kWordCountMask = 0x7FFF;
// format, variationRegionListOffset, itemVariationDataCount
constexpr int64_t kStoreHeaderSize = 8;

bool FitsInt8(int32_t aValue) {
    return aValue >= -128 && aValue <= 127;
}

bool FitsInt16(int32_t aValue) {
    return aValue >= -32768 && aValue <= 32767;
}

// 1 + the highest column with a value that does not fit, over all rows.
template <typename Fits>
int32_t WidestColumnCount(const TDeltaSets& aSets, Fits aFits) {
    // The result doubles as the lower bound of the scan, as columns below it cannot raise it. With
    // 8-bit limits, rows {0, 300, 0} and {200, 0, 0} give 2 after the first row, and the second
    // row is then tested at its last column alone.
    int32_t result = 0;
    for (const TDeltaSet* row : aSets)
        for (qsizetype k = row->Count() - 1; k >= result; --k)
            if (!aFits(row->Items(k))) {
                result = int32_t(k + 1);
                break;
            }
    return result;
}

}  // namespace

// Scans from the right and stops at the first wide value, because narrow columns to its left are
// stored as words too: {1, 300, 2} gives 2.
int32_t TDeltaSet::CalcShortDeltaCount() const {
    for (qsizetype k = Count() - 1; k >= 0; --k)
        if (!FitsInt8(Items(k))) return int32_t(k + 1);
    return 0;
}

// Copies row by row, so the two lists share no row objects. Clear runs before the source is read,
// so aSource has to be a different list.
void TDeltaSets::Assign(const TDeltaSets& aSource) {
    Clear();
    for (const TDeltaSet* row : aSource)
        AddNew<TDeltaSet>()->Assign(*row);
}

// A list without rows counts as all zero.
bool TDeltaSets::AllZero() const {
    for (const TDeltaSet* row : *this)
        if (!row->AllZero()) return false;
    return true;
}

// Row order matters: the same rows in another order do not match.
bool TDeltaSets::Matches(const TDeltaSets& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(*aOther.Items(i))) return false;
    return true;
}

// Rows are taken from the end, which avoids shifting the remaining ones, and so arrive reversed;
// the second loop walks them backwards to restore the source order. Pointers to the row objects
// stay valid because ownership moves and nothing is copied.
void TDeltaSets::MoveRowsFrom(TDeltaSets& aSource) {
    std::vector<std::unique_ptr<TDeltaSet>> rows;
    rows.reserve(size_t(aSource.Count()));
    while (!aSource.IsEmpty())
        rows.push_back(aSource.ExtractAt(aSource.Count() - 1));
    Reserve(Count() + qsizetype(rows.size()));
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        Add(std::move(*row));
}

// Shifts the later columns of each row by one. The caller must insert the matching region index at
// the same place, as Merge does.
void TDeltaSets::InsertZero(qsizetype aIndex) {
    for (TDeltaSet* row : *this)
        row->Insert(aIndex, 0);
}

// With no rows, a column counts as fitting. Otherwise each row needs a value at aIndex.
bool TDeltaSets::IndexFitsInINT8(qsizetype aIndex) const {
    for (const TDeltaSet* row : *this)
        if (!FitsInt8(row->Items(aIndex))) return false;
    return true;
}

int32_t TDeltaSets::CalcShortDeltaCount() const {
    return WidestColumnCount(*this, FitsInt8);
}

// Counts wide columns wherever they stand, which is the word count left after Optimize moves them
// to the front: {1, 300, 2, 400} gives 2 here but 4 from CalcShortDeltaCount. The first row
// supplies the column count, so the other rows must be at least as long.
int32_t TDeltaSets::CalcOptimizedShortDeltaCount() const {
    if (IsEmpty()) return 0;
    int32_t result = 0;
    for (qsizetype k = 0; k < First()->Count(); ++k)
        if (!IndexFitsInINT8(k)) ++result;
    return result;
}

// Compares with the first row alone, which speaks for the whole list as long as each later row
// passed this same test. With a first row of {300, 5}, {400, -7} is accepted, while {3, 5} is
// refused because its first value would fit in 8 bits but take 16.
bool TDeltaSets::AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const {
    if (IsEmpty()) return true;
    const TDeltaSet& first = *First();
    for (qsizetype k = 0; k < first.Count(); ++k)
        if (FitsInt8(first[k]) != FitsInt8(aDeltaSet[k])) return false;
    return true;
}

void TItemVariationDataSubtable::Clear() {
    RegionIndexes.Clear();
    DeltaSets.Clear();
}

// A deep copy. Clear comes first, so aSource has to be another subtable.
void TItemVariationDataSubtable::Assign(const TItemVariationDataSubtable& aSource) {
    Clear();
    RegionIndexes.Assign(aSource.RegionIndexes);
    DeltaSets.Assign(aSource.DeltaSets);
}

// The list owns the new row, which starts empty; the caller gives it one value per region, in
// region order.
TDeltaSet* TItemVariationDataSubtable::AddDeltaSet() {
    return DeltaSets.AddNew<TDeltaSet>();
}

// A linear search that returns the lowest matching index, so repeated requests for equal deltas
// resolve to the same row.
qsizetype TItemVariationDataSubtable::FindEqualSet(const TDeltaSet& aSet) const {
    for (qsizetype i = 0; i < DeltaSets.Count(); ++i)
        if (DeltaSets[i]->Matches(aSet)) return i;
    return -1;
}

bool TItemVariationDataSubtable::Same(const TItemVariationDataSubtable& aOther) const {
    return RegionIndexes.Matches(aOther.RegionIndexes) && DeltaSets.Matches(aOther.DeltaSets);
}

bool TItemVariationDataSubtable::Merge(const TItemVariationDataSubtable& aOther) {
    // The work is done on a copy, so a failed match leaves both subtables as they were.
    TItemVariationDataSubtable copy;
    copy.Assign(aOther);
    // Walks this subtable's regions and gives the copy a zero column wherever it lacks the current
    // one. With regions {1, 2, 5} here and {2, 5} in the copy, 1 is inserted at the front and the
    // lists agree. A copy with {5, 2} grows to {1, 2, 5, 2}, and the comparison after the loop
    // rejects it.
    for (qsizetype i = 0; i < RegionIndexes.Count(); ++i) {
        if (i < copy.RegionIndexes.Count() && copy.RegionIndexes[i] == RegionIndexes[i]) continue;
        copy.RegionIndexes.Insert(i, RegionIndexes[i]);
        copy.DeltaSets.InsertZero(i);
    }
    if (!copy.RegionIndexes.Matches(RegionIndexes)) return false;
    DeltaSets.MoveRowsFrom(copy.DeltaSets);
    return true;
}

// Reordering columns leaves evaluation unchanged, since regions and values move together, and row
// indexes already handed out stay valid.
void TItemVariationDataSubtable::Optimize() {
    const qsizetype count = RegionIndexes.Count();
    std::vector<qsizetype> order;
    order.reserve(size_t(count));
    // Pass 0 collects the columns that need more than 8 bits and pass 1 the rest. If columns 1 and
    // 3 of four are wide, the order becomes 1, 3, 0, 2. It has to be complete before any row is
    // permuted, because the width test reads the rows.
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype k = 0; k < count; ++k)
            if (DeltaSets.IndexFitsInINT8(k) == (pass == 1)) order.push_back(k);
    auto permute = [&](TIntegerList& aList) {
        TIntegerList result;
        result.Reserve(count);
        for (qsizetype k : order)
            result.Add(aList[k]);
        aList.Assign(result);
    };
    permute(RegionIndexes);
    for (TDeltaSet* row : DeltaSets)
        permute(*row);
}

// Computes the size without reordering anything, for a layout of 16-bit and 8-bit columns: a
// 6-byte header, 2 bytes per region, and per row one byte per column plus one more for each wide
// column. Three regions, one of them wide, and ten rows take 6 + 6 + 10 * 4 = 52 bytes.
int32_t TItemVariationDataSubtable::OptimizedSubtableSize() const {
    const int32_t regions = int32_t(RegionIndexes.Count());
    if (regions == 0) return 6;
    const int32_t words = DeltaSets.CalcOptimizedShortDeltaCount();
    return 6 + 2 * regions + int32_t(DeltaSets.Count()) * (regions + words);
}

// Appends to the lists without clearing them, so it expects an empty subtable. Values are widened
// to 32 bits, and the file's column widths are not kept; SaveToStream works them out again.
void TItemVariationDataSubtable::LoadFromBytes(TByteReader& aReader) {
    RequireBytes(aReader, 6);
    const int32_t itemCount = aReader.U16();
    const uint16_t wordField = aReader.U16();
    const int32_t regionCount = aReader.U16();
    const bool longWords = (wordField & kLongWords) != 0;
    // More word columns than columns would read past the rows.
    const int32_t wordCount = std::min<int32_t>(wordField & kWordCountMask, regionCount);
    RequireBytes(aReader, int64_t(regionCount) * 2);
    for (int32_t k = 0; k < regionCount; ++k)
        RegionIndexes.Add(aReader.U16());
    // With three regions and a word count of 1, a row takes 2 + 1 + 1 = 4 bytes, or 4 + 2 + 2 = 8
    // in the wide form. The arithmetic is 64-bit because row size times item count can pass 12
    // billion.
    const int64_t rowSize = int64_t(wordCount) * (longWords ? 4 : 2) +
                            int64_t(regionCount - wordCount) * (longWords ? 2 : 1);
    RequireBytes(aReader, rowSize * itemCount);
    DeltaSets.Reserve(itemCount);
    for (int32_t row = 0; row < itemCount; ++row) {
        TDeltaSet* set = AddDeltaSet();
        set->Reserve(regionCount);
        for (int32_t k = 0; k < regionCount; ++k) {
            if (k < wordCount)
                set->Add(longWords ? aReader.I32() : aReader.I16());
            else
                set->Add(longWords ? aReader.I16() : aReader.I8());
        }
    }
}

// Takes the columns in their present order; the more compact layout is obtained by calling
// Optimize beforehand.
void TItemVariationDataSubtable::SaveToStream(TStream& aStream) const {
    if (DeltaSets.Count() > kMaxRows || RegionIndexes.Count() > TItemVariationStore::kMaxCount)
        RaiseFontException(QStringLiteral("ItemVariationData too large"));
    // Deltas beyond 16 bits need the 32-bit form; it has no 8-bit columns.
    const int32_t longCount = WidestColumnCount(DeltaSets, FitsInt16);
    const bool longWords = longCount > 0;
    // One value beyond 16 bits switches the whole subtable to the wide form. A single row {100000,
    // 5, 300} gives a count of 1, a field of 0x8001 and 4 + 2 + 2 bytes of data.
    const int32_t wordCount = longWords ? longCount : DeltaSets.CalcShortDeltaCount();
    WriteUInt16BE(aStream, uint16_t(DeltaSets.Count()));
    WriteUInt16BE(aStream, uint16_t(wordCount | (longWords ? kLongWords : 0)));
    WriteUInt16BE(aStream, uint16_t(RegionIndexes.Count()));
    for (int32_t index : RegionIndexes)
        WriteUInt16BE(aStream, uint16_t(index));
    for (const TDeltaSet* row : DeltaSets)
        for (qsizetype k = 0; k < RegionIndexes.Count(); ++k) {
            // A row shorter than the region list is padded with zeros, which keeps all rows at the
            // size the header implies.
            const int32_t value = k < row->Count() ? row->Items(k) : 0;
            if (k < wordCount) {
                if (longWords)
                    WriteInt32BE(aStream, value);
                else
                    WriteInt16BE(aStream, int16_t(value));
            } else if (longWords) {
                WriteInt16BE(aStream, int16_t(value));
            } else {
                // The cast loses nothing: the word count lies past the last column holding a value
                // outside 8 bits. The 16-bit cast in the wide form rests on the same rule.
                WriteShortInt(aStream, int8_t(value));
            }
        }
}

qsizetype TItemVariationDataSubtables::FindOptimalOuterIndex(
    const TItemVariationDataSubtable& aOther) const {
    // Halving puts word counts in pairs, so 2 and 3 count as similar but 1 and 2 do not. A row
    // joining a subtable of the same pair cannot move it to another pair, as the larger of the two
    // counts still halves to the same number.
    const int32_t shortCount = aOther.DeltaSets.CalcShortDeltaCount() / 2;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TItemVariationDataSubtable& subtable = *Items(i);
        if (subtable.RegionIndexes.Matches(aOther.RegionIndexes) &&
            subtable.DeltaSets.CalcShortDeltaCount() / 2 == shortCount &&
            subtable.DeltaSets.Count() < TItemVariationDataSubtable::kMaxRows)
            return i;
    }
    return -1;
}

qsizetype TItemVariationDataSubtables::FindEqualRegion(const TIntegerList& aRegionIndexes) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->RegionIndexes.Matches(aRegionIndexes)) return i;
    return -1;
}

// Both bounds are inclusive and are clamped to the list, so a negative start or an end past the
// last subtable is accepted.
qsizetype TItemVariationDataSubtables::FindEqualSubtable(const TItemVariationDataSubtable& aOther,
                                                         qsizetype aIndexStart,
                                                         qsizetype aIndexEnd) const {
    for (qsizetype i = std::max<qsizetype>(aIndexStart, 0); i <= aIndexEnd && i < Count(); ++i)
        if (Items(i)->Same(aOther)) return i;
    return -1;
}

// Compares tuples by value and keeps the pointer that came first. The tuples stay with their
// owners, so the list must not outlive them.
void TVarTupleRefs::AddUnique(const TVarTuple* aTuple) {
    for (const TVarTuple* tuple : *this)
        if (tuple->Equals(aTuple)) return;
    push_back(aTuple);
}

// The three lists are created here and not replaced afterwards, which lets the accessors
// dereference them without a null test.
TItemVariationStore::TItemVariationStore()
    : fVariationRegionList(std::make_unique<TVariationRegionList>()),
      fItemVariationDataSubtables(std::make_unique<TItemVariationDataSubtables>()),
      fItemVariationOptimizeEntries(std::make_unique<TItemVariationOptimizeEntries>()) {}

// Defined here because the header only forward-declares the optimise entries, and unique_ptr needs
// the complete type to delete them.
TItemVariationStore::~TItemVariationStore() = default;

// Destroys the queued entries along with their value records, so references to those records end
// here.
void TItemVariationStore::Clear() {
    fVariationRegionList->Clear();
    fItemVariationDataSubtables->Clear();
    fItemVariationOptimizeEntries->Clear();
}

// A row {10, -4} whose regions have scalars 0.5 and 1 gives 5 - 4 = 1. Indexes that name no
// subtable or row give 0, and a column whose region is absent from the list adds nothing.
double TItemVariationStore::GetDeltaValue(const TVarTuple& aTuple, int32_t aDeltaOuter,
                                          int32_t aDeltaInner) const {
    if (aDeltaOuter == TVarValueRecord::kNoVariation &&
        aDeltaInner == TVarValueRecord::kNoVariation)
        return 0;
    if (!fItemVariationDataSubtables->ValidIndex(aDeltaOuter)) return 0;
    const TItemVariationDataSubtable& subtable = *fItemVariationDataSubtables->Items(aDeltaOuter);
    if (!subtable.DeltaSets.ValidIndex(aDeltaInner)) return 0;
    const TDeltaSet& row = *subtable.DeltaSets[aDeltaInner];
    double sum = 0;
    for (qsizetype k = 0; k < subtable.RegionIndexes.Count() && k < row.Count(); ++k) {
        const int32_t region = subtable.RegionIndexes[k];
        if (!fVariationRegionList->ValidIndex(region)) continue;
        sum += row[k] * fVariationRegionList->Items(region)->CalcAxisScalar(aTuple, false);
    }
    return sum;
}

int32_t TItemVariationStore::GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter,
                                      int32_t aDeltaInner) const {
    // Rounds once, after summing: two contributions of 0.4 give 1, whereas rounding each one
    // separately would lose both.
    return int32_t(Round(GetDeltaValue(aTuple, aDeltaOuter, aDeltaInner)));
}

// The subtable supplies the region list alone; its own rows are not read. aDeltaOuter must name an
// existing subtable, as it is not tested here the way GetDeltaValue tests it.
int32_t TItemVariationStore::GetCFF2Delta(const TVarTuple& aTuple, int32_t aDeltaOuter,
                                          const TDeltaSet& aDeltaSet) const {
    const TItemVariationDataSubtable& subtable = *fItemVariationDataSubtables->Items(aDeltaOuter);
    double sum = 0;
    for (qsizetype k = 0; k < subtable.RegionIndexes.Count() && k < aDeltaSet.Count(); ++k) {
        const int32_t region = subtable.RegionIndexes[k];
        if (!fVariationRegionList->ValidIndex(region)) continue;
        sum += aDeltaSet[k] * fVariationRegionList->Items(region)->CalcAxisScalar(aTuple, false);
    }
    return int32_t(Round(sum));
}

void TItemVariationStore::Apply(TFontMaster& aFontMaster,
                                const TMVValueRecord& aValueRecord) const {
    int32_t delta = GetDelta(aFontMaster.Tuple(), aValueRecord.deltaSetOuterIndex,
                             aValueRecord.deltaSetInnerIndex);
    if (delta == 0) return;
    // The model keeps hcld as minus usWinDescent; MVAR varies usWinDescent.
    if (aValueRecord.valueTag == TTag("hcld")) delta = -delta;
    aFontMaster.Metrics().ProcessDelta(aValueRecord.valueTag, delta);
}

// Collects pointers into the store's regions, so the result is usable only while those regions
// exist.
void TItemVariationStore::AllTuples(TVarTupleRefs& aVarTupleList) const {
    for (const TVariationRegion* region : *fVariationRegionList) {
        aVarTupleList.AddUnique(&region->StartTuple());
        aVarTupleList.AddUnique(&region->PeakTuple());
        aVarTupleList.AddUnique(&region->EndTuple());
    }
}

// Limited to the regions one subtable refers to; an outer index that names no subtable adds
// nothing.
void TItemVariationStore::ApplicableTuples(int32_t aDeltaOuter,
                                           TVarTupleRefs& aVarTupleList) const {
    if (!fItemVariationDataSubtables->ValidIndex(aDeltaOuter)) return;
    for (int32_t index : fItemVariationDataSubtables->Items(aDeltaOuter)->RegionIndexes) {
        if (!fVariationRegionList->ValidIndex(index)) continue;
        const TVariationRegion& region = *fVariationRegionList->Items(index);
        aVarTupleList.AddUnique(&region.StartTuple());
        aVarTupleList.AddUnique(&region.PeakTuple());
        aVarTupleList.AddUnique(&region.EndTuple());
    }
}

// The search precedes the limit test, so a full list still resolves regions it already holds. A
// new region is copied, and its index is at most 65534, which fits the 16-bit fields that refer to
// it.
int32_t TItemVariationStore::ForceRegion(const TVariationRegion& aVariationRegion) {
    const int32_t index = fVariationRegionList->FindEqualRegion(aVariationRegion);
    if (index >= 0) return index;
    if (fVariationRegionList->Count() >= kMaxCount)
        RaiseFontException(QStringLiteral("Too many variation regions"));
    fVariationRegionList->AddNew<TVariationRegion>()->Assign(aVariationRegion);
    return int32_t(fVariationRegionList->Count() - 1);
}

void TItemVariationStore::MergeVariation(
    const TItemVariationDataSubtable& aItemVariationDataSubtable, TVarValueRecord& aValueRecord) {
    const TItemVariationDataSubtable& source = aItemVariationDataSubtable;
    // Returning before any lookup keeps empty subtables and zero rows out of the store.
    if (source.RegionIndexes.IsEmpty() || source.DeltaSets.IsEmpty() ||
        source.DeltaSets.First()->AllZero()) {
        aValueRecord.deltaSetOuterIndex = TVarValueRecord::kNoVariation;
        aValueRecord.deltaSetInnerIndex = TVarValueRecord::kNoVariation;
        return;
    }
    // Only subtables with room for another row qualify, so an inner index stays at or below 65534
    // and the 16-bit casts at the end keep its value.
    qsizetype outer = fItemVariationDataSubtables->FindOptimalOuterIndex(source);
    if (outer < 0) {
        if (fItemVariationDataSubtables->Count() >= kMaxCount)
            RaiseFontException(QStringLiteral("Too many ItemVariationData subtables"));
        auto* subtable = fItemVariationDataSubtables->AddNew<TItemVariationDataSubtable>();
        subtable->RegionIndexes.Assign(source.RegionIndexes);
        outer = fItemVariationDataSubtables->Count() - 1;
    }
    TItemVariationDataSubtable& target = *fItemVariationDataSubtables->Items(outer);
    const TDeltaSet& row = *source.DeltaSets.First();
    // Equal rows are shared within the chosen subtable; the other subtables are not searched.
    qsizetype inner = target.FindEqualSet(row);
    if (inner < 0) {
        target.AddDeltaSet()->Assign(row);
        inner = target.DeltaSets.Count() - 1;
    }
    aValueRecord.deltaSetOuterIndex = uint16_t(outer);
    aValueRecord.deltaSetInnerIndex = uint16_t(inner);
}

// Each header serves twice: as the region to register and as the source of the anchor's delta. X
// and Y are stored by separate calls, so each gets its own record.
std::unique_ptr<TVarValueRecord> TItemVariationStore::StoreAnchorVar(
    const TAnchorLayerInterpolator& aInterpolator, int32_t aComponentIndex, bool aX) {
    TItemVariationDataSubtable subtable;
    TDeltaSet* row = subtable.AddDeltaSet();
    const TAnchorVariationHeadersEx& headers = aInterpolator.AnchorVariationHeaders();
    for (qsizetype h = 0; h < headers.Count(); ++h) {
        const TPoint delta = headers.Header(h)->GetSingleDelta(aComponentIndex).AsPoint();
        const int32_t value = aX ? delta.X : delta.Y;
        // Zero deltas are skipped before ForceRegion, so they add no region to the store. The
        // region index and the value are then appended together, which keeps the columns aligned.
        if (value == 0) continue;
        subtable.RegionIndexes.Add(ForceRegion(*headers.Header(h)));
        row->Add(value);
    }
    if (row->IsEmpty()) return nullptr;
    auto record = std::make_unique<TVarValueRecord>();
    // The row has at least one nonzero value at this point, so the record receives real indexes
    // and not the no-variation pair.
    MergeVariation(subtable, *record);
    return record;
}

// Appends to the region and subtable lists, so the store should be empty beforehand. The header is
// read through a copy of aStore, because the offsets count from the store's first byte and aStore
// has to stay there.
void TItemVariationStore::LoadFromBytes(const TByteReader& aStore, int32_t aAxesCount) {
    TByteReader reader = aStore;
    RequireBytes(reader, 2);
    if (reader.U16() != 1) return;
    RequireBytes(reader, 6);
    const uint32_t regionListOffset = reader.U32();
    const int32_t count = reader.U16();
    RequireBytes(reader, int64_t(count) * 4);
    TByteReader regions = aStore.From(regionListOffset);
    fVariationRegionList->LoadFromBytes(regions, aAxesCount);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = reader.U32();
        auto* subtable = fItemVariationDataSubtables->AddNew<TItemVariationDataSubtable>();
        // A null offset still leaves an empty subtable in the list; without it the later subtables
        // would move down and existing outer indexes would point at the wrong one.
        if (offset == 0) continue;
        TByteReader data = aStore.From(offset);
        subtable->LoadFromBytes(data);
    }
}

void TItemVariationStore::LoadFromStream(TStream& aStream, int32_t aAxesCount) {
    TStreamTail tail(aStream);
    LoadFromBytes(tail.Reader(), aAxesCount);
}

// Everything is serialised to memory and the limits are checked before the first write, so those
// limit errors leave aStream untouched. Queued optimise entries are not written; they count only
// once ProcessCollectedEntries has laid them out.
void TItemVariationStore::SaveToStream(TStream& aStream,
                                       const TVariationAxes& aVariationAxes) const {
    const qsizetype count = fItemVariationDataSubtables->Count();
    if (count > kMaxCount)
        RaiseFontException(QStringLiteral("Too many ItemVariationData subtables"));
    if (fVariationRegionList->Count() > kMaxCount)
        RaiseFontException(QStringLiteral("Too many variation regions"));
    const int64_t headerSize = kStoreHeaderSize + 4 * int64_t(count);
    TMemoryStream regionList;
    // The region list goes to a temporary stream first because its size decides where the
    // subtables begin. Two subtables give a 16-byte header, so a 40-byte region list puts the
    // first subtable at offset 56.
    fVariationRegionList->SaveToStream(regionList, aVariationAxes);
    const int64_t dataBase = headerSize + regionList.Size();

    // Each distinct serialisation once; equal subtables share its offset.
    QByteArray shared;
    std::vector<QByteArray> written;
    std::vector<int64_t> writtenAt;
    std::vector<int64_t> offsets;
    for (const TItemVariationDataSubtable* subtable : *fItemVariationDataSubtables) {
        TMemoryStream bytes;
        subtable->SaveToStream(bytes);
        const QByteArray data = bytes.Bytes();
        // Compares bytes, so subtables are shared when their written form is equal. If the first
        // one takes 20 bytes at offset 56, a different second one goes to 76, while an identical
        // one is given 56 again. The outer indexes stay distinct either way.
        const auto found = std::find(written.begin(), written.end(), data);
        if (found != written.end()) {
            offsets.push_back(writtenAt[size_t(found - written.begin())]);
            continue;
        }
        written.push_back(data);
        writtenAt.push_back(dataBase + shared.size());
        offsets.push_back(writtenAt.back());
        shared.append(data);
    }
    // Offsets are 32-bit fields, so checking the end of the data covers each of them.
    if (dataBase + shared.size() > int64_t(UINT32_MAX))
        RaiseFontException(QStringLiteral("ItemVariationStore too large"));

    // The order must follow the offsets computed above: header, subtable offsets, region list,
    // then subtable data.
    WriteUInt16BE(aStream, 1);
    WriteUInt32BE(aStream, uint32_t(headerSize));
    WriteUInt16BE(aStream, uint16_t(count));
    for (int64_t offset : offsets)
        WriteUInt32BE(aStream, uint32_t(offset));
    const QByteArray regionBytes = regionList.Bytes();
    aStream.WriteBuffer(regionBytes.constData(), regionBytes.size());
    aStream.WriteBuffer(shared.constData(), shared.size());
}

void TMVValueRecords::SortByTag() {
    Sort([](const TMVValueRecord* A, const TMVValueRecord* B) {
        // Shorter tags are padded with spaces to the four bytes a tag occupies in the file, so the
        // order matches the stored form, which MVAR readers can search by bisection.
        return A->valueTag.ToByteArray().leftJustified(4, ' ') <
               B->valueTag.ToByteArray().leftJustified(4, ' ');
    });
}

}  // namespace qm
