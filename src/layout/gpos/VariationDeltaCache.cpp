/*
 * Remembers what a font's variation data answered for three questions: the tuples of a delta-set
 * row, the master at a tuple, and the delta of one row at a tuple. Each method first makes an
 * empty slot with try_emplace and asks the font only when that slot is new. Masters and deltas are
 * keyed by the tuple's address, not by its contents, so a tuple must stay in place while the cache
 * is used.
 */
#include "layout/gpos/VariationDeltaCache.h"

#include <functional>

#include "fontdata/NumericLists.h"
#include "glyph/container/FontContainer.h"
#include "variations/masters/FontMasters.h"

namespace qm {

size_t TVariationDeltaCache::TDeltaKeyHash::operator()(const TDeltaKey& aKey) const {
    // Inner goes through uint32_t so that a negative value cannot spread its sign bits over
    // Outer's half. Outer 1 and Inner 2 give 0x0000000100000002.
    const uint64_t rows = uint64_t(uint32_t(aKey.Outer)) << 32 | uint32_t(aKey.Inner);
    return std::hash<const TVarTuple*>()(aKey.Tuple) ^ (std::hash<uint64_t>()(rows) * 31);
}

const TVarTupleRefs& TVariationDeltaCache::Tuples(int32_t aOuter) {
    const auto [found, added] = fTuples.try_emplace(aOuter);
    if (added) fFont->ItemVariationStore().ApplicableTuples(aOuter, found->second);
    return found->second;
}

TVariationDeltaCache::TMasterEntry& TVariationDeltaCache::MasterEntry(const TVarTuple* aTuple) {
    const auto [found, added] = fMasters.try_emplace(aTuple);
    if (added) {
        TVarTuple copy;
        copy.Assign(*aTuple);
        TMasterEntry& entry = found->second;
        entry.Master = fFont->FontMasters().ForceMaster(copy, true);
        // Whether a master is the default does not change while a table is read.
        entry.Default = entry.Master != nullptr && entry.Master->IsDefault();
    }
    return found->second;
}

TFontMaster* TVariationDeltaCache::Master(const TVarTuple* aTuple) {
    return MasterEntry(aTuple).Master;
}

TFontMaster* TVariationDeltaCache::VariedMaster(const TVarTuple* aTuple) {
    const TMasterEntry& entry = MasterEntry(aTuple);
    return entry.Default ? nullptr : entry.Master;
}

int32_t TVariationDeltaCache::Delta(const TVarTuple* aTuple, int32_t aOuter, int32_t aInner) {
    const auto [found, added] = fDeltas.try_emplace(TDeltaKey{aTuple, aOuter, aInner}, 0);
    if (added) found->second = fFont->ItemVariationStore().GetDelta(*aTuple, aOuter, aInner);
    return found->second;
}

}  // namespace qm
