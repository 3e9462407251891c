#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/store/ItemVariationStore.h"

// Rows collected for an item variation store before its layout is chosen: a
// writer queues one entry per item (an advance width, say), and the store then
// orders the columns, groups equal region sets, and merges subtables where the
// merged one is smaller (TItemVariationStore::ProcessCollectedEntries).

namespace qm {

// One queued row: its deltas by region, and the record that receives the row's
// outer and inner index.
class TItemVariationOptimizeEntry : public TObjectEx {
public:
    const TIntegerList& RegionIndexes() const { return fRegionIndexes; }
    const TDeltaSet& DeltaSet() const { return fDeltaSet; }
    TVarValueRecord& ValueRecord() { return fValueRecord; }
    const TVarValueRecord& ValueRecord() const { return fValueRecord; }
    // The store's row holding this entry's deltas, once laid out.
    const TDeltaSet* ConnectedDeltaSet() const { return fConnectedDeltaSet; }
    void SetConnectedDeltaSet(const TDeltaSet* aDeltaSet) { fConnectedDeltaSet = aDeltaSet; }

    // Appends a column; a region already present raises FontException.
    void AddDelta(int32_t aRegionIndex, int32_t aDelta);
    // Reorders the columns by the region indexes' positions in aOrder; regions
    // not listed keep their places after the listed ones.
    void OrderColumns(const std::vector<int32_t>& aOrder);

private:
    TIntegerList fRegionIndexes;
    TDeltaSet fDeltaSet;
    TVarValueRecord fValueRecord;
    const TDeltaSet* fConnectedDeltaSet = nullptr;
};

class TItemVariationOptimizeEntries : public TObjectList<TItemVariationOptimizeEntry> {};

// Entries with equal region lists, not owned.
class TItemVariationOptimizeGroup : public std::vector<TItemVariationOptimizeEntry*> {};

class TItemVariationOptimizeGroups : public TObjectList<TItemVariationOptimizeGroup> {
public:
    // The groups of the entries, in order of first appearance.
    void Build(const TItemVariationOptimizeEntries& aEntries);
};

// How many entries of a group need 16 bits for one region.
struct TFitRecord {
    int32_t RegionIndex = 0;
    int32_t RegionCounter = 0;
};

class TNoFitList : public std::vector<TFitRecord> {
public:
    // Ascending by counter, then by region index.
    void SortByCounter();
};

// A possible merge of subtable Item2 into Item1's columns and the bytes it saves.
struct TCombinedItems {
    TItemVariationDataSubtable* Item1 = nullptr;
    TItemVariationDataSubtable* Item2 = nullptr;
    int32_t Savings = 0;
};

class TCandidates : public std::vector<TCombinedItems> {
public:
    // The first candidate with the greatest savings; end() when empty.
    const_iterator Best() const;
    // Drops every candidate naming aSubtable.
    void RemoveNaming(const TItemVariationDataSubtable* aSubtable);
};

// The bytes aSource and aOther save when aOther's rows join aSource's columns;
// 0 when they cannot (aOther's regions are not in aSource's in the same order)
// or the merged subtable would hold too many rows.
int32_t TryCombine(const TItemVariationDataSubtable& aSource,
                   const TItemVariationDataSubtable& aOther);

}  // namespace qm
