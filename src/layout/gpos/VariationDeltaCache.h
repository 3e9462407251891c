#pragma once

#include <cstdint>
#include <unordered_map>

#include "variations/store/ItemVariationStore.h"

namespace qm {

class TFontContainer;
class TFontMaster;
class TVarTuple;

// The answers of a font's item variation store while one lookup sub-table is
// read, each asked of the store once: the anchors and value records of a
// sub-table share delta-set rows and regions, and the store would otherwise
// work each answer out again for every record. Valid while the store, the
// axes and the font's masters only grow, as they do while a table is read.
class TVariationDeltaCache {
public:
    // Only a variable font is asked: aFont may be nil while nothing is.
    explicit TVariationDeltaCache(TFontContainer* aFont) : fFont(aFont) {}

    // The tuples of the regions of row aOuter, each once
    // (TItemVariationStore::ApplicableTuples).
    const TVarTupleRefs& Tuples(int32_t aOuter);
    // The font master at aTuple, made when the font has none there
    // (TFontMasters::ForceMaster of a neutralised copy).
    TFontMaster* Master(const TVarTuple* aTuple);
    // The same, nil for the default master.
    TFontMaster* VariedMaster(const TVarTuple* aTuple);
    // TItemVariationStore::GetDelta at aTuple.
    int32_t Delta(const TVarTuple* aTuple, int32_t aOuter, int32_t aInner);

private:
    struct TDeltaKey {
        const TVarTuple* Tuple;
        int32_t Outer;
        int32_t Inner;
        bool operator==(const TDeltaKey&) const = default;
    };
    struct TDeltaKeyHash {
        size_t operator()(const TDeltaKey& aKey) const;
    };

    TFontContainer* fFont;
    std::unordered_map<int32_t, TVarTupleRefs> fTuples;
    struct TMasterEntry {
        TFontMaster* Master = nullptr;
        bool Default = false;
    };
    TMasterEntry& MasterEntry(const TVarTuple* aTuple);

    std::unordered_map<const TVarTuple*, TMasterEntry> fMasters;
    std::unordered_map<TDeltaKey, int32_t, TDeltaKeyHash> fDeltas;
};

}  // namespace qm
