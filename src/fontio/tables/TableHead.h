#pragma once

#include <cstdint>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TGlobalMetrics;
class TVarInstance;

// The font header: revision, units per em, dates, the font's box and the form
// of the loca offsets.
class TTableHead : public TFontTable {
public:
    explicit TTableHead(const TTag& aTableTag = TTag("head"));

    // A table shorter than 54 bytes raises EReadError.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;

    void MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVarInstance& aVarInstance,
                       const TCalculatedProperties& aCalculatedProperties);
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;

    static constexpr int64_t kSize = 54;
    static constexpr uint32_t kMagicNumber = 0x5F0F3CF5;

    TFixedRec fVersion;
    TFixedRec fFontRevision;
    uint32_t fCheckSumAdjustment = 0;
    uint32_t fMagicNumber = kMagicNumber;
    uint16_t fFlags = 3;
    uint16_t fUnitsPerEm = 2048;
    int64_t Created = 0;
    int64_t Modified = 0;
    int16_t xMin = 0;
    int16_t yMin = 0;
    int16_t xMax = 0;
    int16_t yMax = 0;
    uint16_t MacStyle = 0;
    uint16_t LowestRecPPEM = 7;
    int16_t fFontDirectionHint = 2;
    int16_t IndexToLocFormat = 0;
    int16_t fGlyphDataFormat = 0;
};

}  // namespace qm
