#pragma once

#include <cstdint>

#include "fontdata/types/SfntRecords.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TVariationMetrics;

// The font's gasp ranges in table order.
class TGaspRanges : public TObjectList<TGaspRange> {
public:
    TGaspRange* AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
    void Assign(const TGaspRanges& aSource);
    // The three default ranges for a weight.
    void Generate(int32_t aWeight);
    void ClearSelection();
    void RebuildIds();
    // By limit; equal limits keep their previous order.
    void SortRangesByLimit();
    // The limits of the first ten ranges from and to a master's gsp0 .. gsp9.
    void ProcessMetrics(const TVariationMetrics& aMetrics);
    void UpdateMetrics(TVariationMetrics& aMetrics) const;
    // Version (ignored), count, then limit and behaviour as big-endian words per
    // range; the count is checked against the bytes left before anything is read.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
};

}  // namespace qm
