#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/VariationRegions.h"

namespace qm {

class TByteReader;
class TStream;
class TVariationAxes;
class TFontMaster;
class TAnchorLayerInterpolator;
class TItemVariationOptimizeEntry;
class TItemVariationOptimizeEntries;

// One row of an ItemVariationData: a delta per region column.
class TDeltaSet : public TIntegerList {
public:
    // 1 + the highest column outside -128..127; 0 when none.
    int32_t CalcShortDeltaCount() const;
};

class TDeltaSets : public TObjectList<TDeltaSet> {
public:
    void Assign(const TDeltaSets& aSource);
    bool AllZero() const;
    bool Matches(const TDeltaSets& aOther) const;
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // Appends aSource's rows, the row objects themselves, and empties it.
    void MoveRowsFrom(TDeltaSets& aSource);
    // A zero column at aIndex in every row.
    void InsertZero(qsizetype aIndex);
    bool IndexFitsInINT8(qsizetype aIndex) const;
    // 1 + the highest column that needs more than 8 bits in some row.
    int32_t CalcShortDeltaCount() const;
    // The number of columns that need more than 8 bits in some row.
    int32_t CalcOptimizedShortDeltaCount() const;
    bool AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const;
};

// One ItemVariationData: the region index of each column and the rows.
class TItemVariationDataSubtable : public TObjectEx {
public:
    // A subtable holds at most this many rows; the item count is 16 bits.
    static constexpr qsizetype kMaxRows = 0xFFFF;

    TIntegerList RegionIndexes;
    TDeltaSets DeltaSets;

    void Clear();
    void Assign(const TItemVariationDataSubtable& aSource);
    TDeltaSet* AddDeltaSet();
    qsizetype FindEqualSet(const TDeltaSet& aSet) const;
    bool Same(const TItemVariationDataSubtable& aOther) const;
    // Appends aOther's rows, with zeros in the columns it lacks, when its
    // regions appear in this subtable's region list in the same order; False
    // (and nothing changed) otherwise.
    bool Merge(const TItemVariationDataSubtable& aOther);
    // The 16-bit columns first, then the 8-bit ones, each in their previous
    // order, so that only the columns that need it are written as words.
    void Optimize();
    // The bytes the subtable takes once optimised.
    int32_t OptimizedSubtableSize() const;

    // Columns below the word count are 16-bit (8-bit after them); with bit
    // 0x8000 of the word count they are 32-bit (16-bit after them).
    void LoadFromBytes(TByteReader& aReader);
    void SaveToStream(TStream& aStream) const;
};

class TItemVariationDataSubtables : public TObjectList<TItemVariationDataSubtable> {
public:
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // The first subtable with the same regions in the same order, a similar
    // share of 16-bit columns and room for another row; -1 when none.
    qsizetype FindOptimalOuterIndex(const TItemVariationDataSubtable& aOther) const;
    // The first subtable with the entry's regions in the same order whose rows
    // need 16 bits in the same columns as the entry's deltas and that has room
    // for another row; -1 when none. Defined beside the optimiser that asks it
    // (ItemVariationOptimizer.cpp).
    qsizetype FindByOuterIndexAndShortDeltaCount(
        const TItemVariationOptimizeEntry& aItemVariationOptimizeEntry) const;
    qsizetype FindEqualRegion(const TIntegerList& aRegionIndexes) const;
    qsizetype FindEqualSubtable(const TItemVariationDataSubtable& aOther, qsizetype aIndexStart,
                                qsizetype aIndexEnd) const;
};

// Tuples listed without ownership, each once.
class TVarTupleRefs : public std::vector<const TVarTuple*> {
public:
    void AddUnique(const TVarTuple* aTuple);
};

// An MVAR value record: a row of the store for one font-wide value.
class TMVValueRecord : public TVarValueRecord {
public:
    TTag valueTag;
};

class TMVValueRecords : public TObjectList<TMVValueRecord> {
public:
    // Ascending by the tag read as a big-endian 32-bit number.
    void SortByTag();
};

// The OpenType ItemVariationStore of a font's layout and metrics variations.
class TItemVariationStore : public TObjectEx {
public:
    // Region and subtable counts are 16 bits.
    static constexpr qsizetype kMaxCount = 0xFFFF;

    TItemVariationStore();
    ~TItemVariationStore() override;

    TVariationRegionList& VariationRegionList() const { return *fVariationRegionList; }
    TItemVariationDataSubtables& ItemVariationDataSubtables() const {
        return *fItemVariationDataSubtables;
    }

    void Clear();
    bool IsEmpty() const { return fItemVariationDataSubtables->IsEmpty(); }

    // The row's deltas weighted by their regions' scalars at the location;
    // 0 for a record that points nowhere. GetDelta rounds the sum.
    double GetDeltaValue(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner) const;
    int32_t GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner) const;
    // The same with the deltas given (CFF2 blend operands, one per column).
    int32_t GetCFF2Delta(const TVarTuple& aTuple, int32_t aDeltaOuter,
                         const TDeltaSet& aDeltaSet) const;
    // Gives a master the MVAR value of the record at its location.
    void Apply(TFontMaster& aFontMaster, const TMVValueRecord& aValueRecord) const;
    void AllTuples(TVarTupleRefs& aVarTupleList) const;
    void ApplicableTuples(int32_t aDeltaOuter, TVarTupleRefs& aVarTupleList) const;
    // The index of an equal region, appended when missing.
    int32_t ForceRegion(const TVariationRegion& aVariationRegion);
    // Stores the first row of aItemVariationDataSubtable, sharing an equal row,
    // and points the record at it; an all-zero row gives no variation.
    void MergeVariation(const TItemVariationDataSubtable& aItemVariationDataSubtable,
                        TVarValueRecord& aValueRecord);
    // The X (aX) or Y variation of one anchor of a prepared interpolator,
    // merged into the store; nil when the anchor does not move.
    std::unique_ptr<TVarValueRecord> StoreAnchorVar(const TAnchorLayerInterpolator& aInterpolator,
                                                    int32_t aComponentIndex, bool aX);
    // --- the optimised layout of queued rows (ItemVariationOptimizer.cpp, beside
    // the merge steps it runs)
    // Queues one row whose value record ProcessCollectedEntries fills.
    void CollectVariation(std::unique_ptr<TItemVariationOptimizeEntry> aItemVariationOptimizeEntry);
    // Lays out every queued row (the 16-bit columns first, subtables merged
    // where that saves bytes) and points each entry's value record at its row.
    // The entries stay with the store, so their records live as long as it.
    void ProcessCollectedEntries();
    const TItemVariationOptimizeEntries& ItemVariationOptimizeEntries() const {
        return *fItemVariationOptimizeEntries;
    }

    // A store of a format other than 1 is ignored. aStore starts at the
    // store's first byte and reaches to the end of its table.
    void LoadFromBytes(const TByteReader& aStore, int32_t aAxesCount);
    // The same with the store at the stream's position.
    void LoadFromStream(TStream& aStream, int32_t aAxesCount);
    // Subtables with identical bytes are written once.
    void SaveToStream(TStream& aStream, const TVariationAxes& aVariationAxes) const;

private:
    std::unique_ptr<TVariationRegionList> fVariationRegionList;
    std::unique_ptr<TItemVariationDataSubtables> fItemVariationDataSubtables;
    std::unique_ptr<TItemVariationOptimizeEntries> fItemVariationOptimizeEntries;
};

}  // namespace qm
