/*
 * Turns collected delta rows into a compact set of subtables and tells each value record where its
 * row ended up. Entries come in through CollectVariation; ProcessCollectedEntries then orders
 * their columns, places the rows in subtables, merges subtables while that saves bytes, and
 * finally assigns the indexes. Entries and rows are tied together by row pointers throughout, so
 * rows may change subtable or position until the indexes are read off at the end. Merging works on
 * size estimates and repeats until no pair gains.
 */
#include "variations/store/ItemVariationOptimizer.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "fontdata/FontException.h"

namespace qm {

namespace {

bool FitsInt8(int32_t aValue) {
    return aValue >= -128 && aValue <= 127;
}

// Two bytes of each of the three counts of an ItemVariationData.
constexpr int32_t kSubtableHeaderSize = 6;
// The Offset32 a merged-away subtable no longer needs.
constexpr int32_t kSubtableOffsetSize = 4;

// What the size of a subtable depends on: its regions, which of its columns
// need 16 bits, and its row count.
struct TSubtableShape {
    std::vector<int32_t> regions;
    std::vector<char> wide;
    qsizetype rows = 0;

    explicit TSubtableShape(const TItemVariationDataSubtable& aSubtable)
        : regions(aSubtable.RegionIndexes.begin(), aSubtable.RegionIndexes.end()),
          wide(regions.size(), 0),
          rows(aSubtable.DeltaSets.Count()) {
        // One value outside -128 to 127 makes its column wide for all rows of the subtable.
        for (const TDeltaSet* row : aSubtable.DeltaSets)
            for (qsizetype k = 0; k < row->Count() && size_t(k) < wide.size(); ++k)
                if (!FitsInt8(row->Items(k))) wide[size_t(k)] = 1;
    }

    static int64_t SizeOf(size_t aRegions, size_t aWide, qsizetype aRows) {
        if (aRegions == 0) return kSubtableHeaderSize;
        // Two bytes per region index, then per row one byte for a narrow column and two for a wide
        // one. Three regions, one of them wide, with 10 rows take 6 + 6 + 10 * 4 = 52 bytes.
        return kSubtableHeaderSize + 2 * int64_t(aRegions) +
               int64_t(aRows) * int64_t(aRegions + aWide);
    }
    int64_t Size() const {
        return SizeOf(regions.size(), size_t(std::count(wide.begin(), wide.end(), 1)), rows);
    }
};

// The savings of aOther's rows joining aSource's columns; 0 when its regions
// are not a subsequence of aSource's or the rows would not fit one subtable.
int32_t Savings(const TSubtableShape& aSource, const TSubtableShape& aOther) {
    if (aSource.rows + aOther.rows > TItemVariationDataSubtable::kMaxRows) return 0;
    size_t wide = 0;
    size_t j = 0;
    // Both region lists are walked once, in step. Source 1, 3, 5 accepts 1, 5 but not 5, 1,
    // because j moves on only at a match. A merged column is wide if either side needs it; a
    // region the other lacks will be filled with zeros and adds no width.
    for (size_t k = 0; k < aSource.regions.size(); ++k) {
        bool columnWide = aSource.wide[k] != 0;
        if (j < aOther.regions.size() && aOther.regions[j] == aSource.regions[k]) {
            columnWide = columnWide || aOther.wide[j] != 0;
            ++j;
        }
        if (columnWide) ++wide;
    }
    if (j != aOther.regions.size()) return 0;
    const int64_t merged =
        TSubtableShape::SizeOf(aSource.regions.size(), wide, aSource.rows + aOther.rows);
    // Source regions 1, 3 with 10 narrow rows take 30 bytes and region 1 with 10 narrow rows takes
    // 18; merged they take 50, which saves 30 + 18 - 50 + 4 = 2. With 20 rows in the second, the
    // zeros added to them cost more than the merge gains, and the result is 0.
    const int64_t savings = aSource.Size() + aOther.Size() - merged + kSubtableOffsetSize;
    return savings > 0 ? int32_t(std::min<int64_t>(savings, INT32_MAX)) : 0;
}

// Merges subtables while some merge saves bytes, the largest saving first.
void MergeSubtables(TItemVariationDataSubtables& aSubtables) {
    // Shapes are kept by subtable so that a comparison need not scan the rows again; an entry must
    // be replaced whenever its subtable changes.
    std::unordered_map<const TItemVariationDataSubtable*, TSubtableShape> shapes;
    for (const TItemVariationDataSubtable* subtable : aSubtables)
        shapes.emplace(subtable, TSubtableShape(*subtable));
    TCandidates candidates;
    auto consider = [&](TItemVariationDataSubtable* aSource, TItemVariationDataSubtable* aOther) {
        const int32_t savings = Savings(shapes.at(aSource), shapes.at(aOther));
        if (savings > 0) candidates.push_back({aSource, aOther, savings});
    };
    // Each pair is tried in both directions, since one region list may contain the other but not
    // the reverse.
    for (TItemVariationDataSubtable* source : aSubtables)
        for (TItemVariationDataSubtable* other : aSubtables)
            if (source != other) consider(source, other);
    for (auto best = candidates.Best(); best != candidates.end(); best = candidates.Best()) {
        // Both pointers are copied out first, because the RemoveNaming calls below erase the
        // candidate that best refers to. Every round removes one subtable, so the loop ends.
        TItemVariationDataSubtable* source = best->Item1;
        TItemVariationDataSubtable* target = best->Item2;
        // The target takes the source's columns, keeping its place in the
        // list, and the source's rows move over as they are: entries that
        // point at them keep pointing at them.
        for (qsizetype i = 0; i < source->RegionIndexes.Count(); ++i) {
            // The target's regions are a subsequence of the source's, so inserting whatever is
            // missing at i makes the lists equal: for source 1, 3, 5 and target 1, 5, region 3
            // goes in at 1 and 5 then matches at 2. Each new region needs its zero column at the
            // same place, or the target's deltas would slide under other regions.
            if (i < target->RegionIndexes.Count() &&
                target->RegionIndexes[i] == source->RegionIndexes[i])
                continue;
            target->RegionIndexes.Insert(i, source->RegionIndexes[i]);
            target->DeltaSets.InsertZero(i);
        }
        // The rows have to leave before the source is removed from the list below.
        target->DeltaSets.MoveRowsFrom(source->DeltaSets);
        // Candidates naming the source would point to a removed subtable, and those naming the
        // target carry savings measured before it grew.
        candidates.RemoveNaming(source);
        candidates.RemoveNaming(target);
        shapes.erase(source);
        aSubtables.Remove(source);
        // The target's size is measured anew: it has grown.
        shapes.erase(target);
        shapes.emplace(target, TSubtableShape(*target));
        for (TItemVariationDataSubtable* other : aSubtables) {
            if (other == target) continue;
            consider(target, other);
            consider(other, target);
        }
    }
}

}  // namespace

// --- entries and their helpers ----------------------------------------------------------

void TItemVariationOptimizeEntry::AddDelta(int32_t aRegionIndex, int32_t aDelta) {
    // Two regions of a model equal within a unit share one column of the store.
    for (qsizetype k = 0; k < fRegionIndexes.Count(); ++k)
        if (fRegionIndexes[k] == aRegionIndex) {
            // Deltas of 5 and -2 for the same region are stored as 3, which also keeps the region
            // numbers of an entry unique.
            fDeltaSet.SetItems(k, fDeltaSet[k] + aDelta);
            return;
        }
    // Region and delta are added together, so column k of one list belongs to column k of the
    // other.
    fRegionIndexes.Add(aRegionIndex);
    fDeltaSet.Add(aDelta);
}

// Puts the regions named in aOrder first, in that order, and the remaining columns after them as
// they stood. Columns 4, 7, 2 with the order 2, 4 become 2, 4, 7; a region the entry does not have
// is passed over.
void TItemVariationOptimizeEntry::OrderColumns(const std::vector<int32_t>& aOrder) {
    const qsizetype count = fRegionIndexes.Count();
    std::vector<qsizetype> columns;
    columns.reserve(size_t(count));
    std::vector<char> taken(size_t(count), 0);
    for (int32_t region : aOrder)
        for (qsizetype k = 0; k < count; ++k)
            if (!taken[size_t(k)] && fRegionIndexes[k] == region) {
                columns.push_back(k);
                taken[size_t(k)] = 1;
                break;
            }
    for (qsizetype k = 0; k < count; ++k)
        if (!taken[size_t(k)]) columns.push_back(k);
    // The new order is built aside because the old lists are still being read.
    TIntegerList regions;
    TDeltaSet deltas;
    regions.Reserve(count);
    deltas.Reserve(count);
    for (qsizetype k : columns) {
        regions.Add(fRegionIndexes[k]);
        deltas.Add(fDeltaSet[k]);
    }
    fRegionIndexes.Assign(regions);
    fDeltaSet.Assign(deltas);
}

void TItemVariationOptimizeGroups::Build(const TItemVariationOptimizeEntries& aEntries) {
    Clear();
    for (TItemVariationOptimizeEntry* entry : aEntries) {
        TItemVariationOptimizeGroup* group = nullptr;
        // Comparing with the first entry is enough, as all members of a group matched it when they
        // joined. A new group receives its entry at once, so front() has something to return.
        for (TItemVariationOptimizeGroup* candidate : *this)
            if (candidate->front()->RegionIndexes().Matches(entry->RegionIndexes())) {
                group = candidate;
                break;
            }
        if (group == nullptr) group = AddNew<TItemVariationOptimizeGroup>();
        group->push_back(entry);
    }
}

void TNoFitList::SortByCounter() {
    std::sort(begin(), end(), [](const TFitRecord& A, const TFitRecord& B) {
        // Lowest count first, with ties by region number so that the result does not depend on the
        // sort; the caller reads the list from the back.
        if (A.RegionCounter != B.RegionCounter) return A.RegionCounter < B.RegionCounter;
        return A.RegionIndex < B.RegionIndex;
    });
}

TCandidates::const_iterator TCandidates::Best() const {
    auto best = end();
    // The strict comparison keeps the earliest of equal savings. An empty list returns end(),
    // which stops the merging.
    for (auto it = begin(); it != end(); ++it)
        if (best == end() || it->Savings > best->Savings) best = it;
    return best;
}

void TCandidates::RemoveNaming(const TItemVariationDataSubtable* aSubtable) {
    std::erase_if(*this, [&](const TCombinedItems& aItems) {
        return aItems.Item1 == aSubtable || aItems.Item2 == aSubtable;
    });
}

int32_t TryCombine(const TItemVariationDataSubtable& aSource,
                   const TItemVariationDataSubtable& aOther) {
    // The direction matters: aSource supplies the columns and aOther's rows would join them. Both
    // shapes are measured anew on each call.
    return Savings(TSubtableShape(aSource), TSubtableShape(aOther));
}

// --- the store's side -------------------------------------------------------------------

qsizetype TItemVariationDataSubtables::FindByOuterIndexAndShortDeltaCount(
    const TItemVariationOptimizeEntry& aItemVariationOptimizeEntry) const {
    const TItemVariationOptimizeEntry& entry = aItemVariationOptimizeEntry;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TItemVariationDataSubtable& subtable = *Items(i);
        // A row that would spoil the subtable's short delta count is kept out and may start
        // another subtable with the same regions; MergeSubtables can still join the two later. A
        // subtable at its row limit is passed over too.
        if (subtable.RegionIndexes.Matches(entry.RegionIndexes()) &&
            subtable.DeltaSets.Count() < TItemVariationDataSubtable::kMaxRows &&
            subtable.DeltaSets.AddDeltaSetMaintainsOptimizedShortDeltaCount(entry.DeltaSet()))
            return i;
    }
    return -1;
}

void TItemVariationStore::CollectVariation(
    std::unique_ptr<TItemVariationOptimizeEntry> aItemVariationOptimizeEntry) {
    // The store takes over the entry; its value record gets its indexes in
    // ProcessCollectedEntries.
    fItemVariationOptimizeEntries->Add(std::move(aItemVariationOptimizeEntry));
}

void TItemVariationStore::ProcessCollectedEntries() {
    TItemVariationOptimizeEntries& entries = *fItemVariationOptimizeEntries;
    // Columns in ascending region order, so that equal region sets compare equal.
    for (TItemVariationOptimizeEntry* entry : entries) {
        std::vector<int32_t> ascending(entry->RegionIndexes().begin(),
                                       entry->RegionIndexes().end());
        std::sort(ascending.begin(), ascending.end());
        entry->OrderColumns(ascending);
    }
    // Within a group, the columns that most rows need as words come first.
    TItemVariationOptimizeGroups groups;
    groups.Build(entries);
    for (const TItemVariationOptimizeGroup* group : groups) {
        TNoFitList fits;
        for (int32_t region : group->front()->RegionIndexes()) {
            TFitRecord fit{region, 0};
            for (const TItemVariationOptimizeEntry* entry : *group) {
                const TIntegerList& regions = entry->RegionIndexes();
                // A single column has no order to choose.
                if (regions.Count() < 2) continue;
                for (qsizetype k = 0; k < regions.Count(); ++k)
                    if (regions[k] == region && !FitsInt8(entry->DeltaSet()[k]))
                        ++fit.RegionCounter;
            }
            fits.push_back(fit);
        }
        fits.SortByCounter();
        std::vector<int32_t> order;
        // Reading backwards puts the widest need first: regions 3, 5, 8 with counts 2, 0, 7 give
        // the order 8, 3, 5. Every entry of the group gets the same order, so their region lists
        // still match when rows are placed.
        for (auto fit = fits.rbegin(); fit != fits.rend(); ++fit)
            order.push_back(fit->RegionIndex);
        for (TItemVariationOptimizeEntry* entry : *group)
            entry->OrderColumns(order);
    }
    // Each entry's row, shared with an equal row of a subtable of its shape.
    TItemVariationDataSubtables& subtables = *fItemVariationDataSubtables;
    for (TItemVariationOptimizeEntry* entry : entries) {
        qsizetype outer = subtables.FindByOuterIndexAndShortDeltaCount(*entry);
        if (outer < 0) {
            subtables.AddNew<TItemVariationDataSubtable>()->RegionIndexes.Assign(
                entry->RegionIndexes());
            outer = subtables.Count() - 1;
        }
        TItemVariationDataSubtable& subtable = *subtables[outer];
        // An equal row is reused, so several entries can point to one row and later receive the
        // same index pair.
        const qsizetype inner = subtable.FindEqualSet(entry->DeltaSet());
        if (inner >= 0) {
            entry->SetConnectedDeltaSet(subtable.DeltaSets[inner]);
        } else {
            TDeltaSet* row = subtable.AddDeltaSet();
            row->Assign(entry->DeltaSet());
            entry->SetConnectedDeltaSet(row);
        }
    }
    MergeSubtables(subtables);
    for (TItemVariationDataSubtable* subtable : subtables)
        subtable->Optimize();
    // Checked after merging, which can bring the count down, and before the outer index is
    // narrowed to 16 bits.
    if (subtables.Count() > kMaxCount)
        RaiseFontException(QStringLiteral("Too many ItemVariationData subtables"));
    // Built once merging and Optimize are done, since both come after the rows were placed and a
    // position taken earlier could be out of date. The key is the row's address, not its content.
    std::unordered_map<const TDeltaSet*, std::pair<uint16_t, uint16_t>> where;
    for (qsizetype outer = 0; outer < subtables.Count(); ++outer)
        for (qsizetype inner = 0; inner < subtables[outer]->DeltaSets.Count(); ++inner)
            where.emplace(subtables[outer]->DeltaSets[inner],
                          std::pair{uint16_t(outer), uint16_t(inner)});
    for (TItemVariationOptimizeEntry* entry : entries) {
        const auto found = where.find(entry->ConnectedDeltaSet());
        if (found == where.end())
            RaiseFontException(QStringLiteral("Could not find variation value record info!"));
        entry->ValueRecord().deltaSetOuterIndex = found->second.first;
        entry->ValueRecord().deltaSetInnerIndex = found->second.second;
    }
}

}  // namespace qm
