#pragma once

#include <cstdint>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TGlobalMetrics;

// The maximum profile: the glyph count and, for TrueType outlines (version
// 1.0), the limits a rasteriser allocates for.
class TTableMaxp : public TFontTable {
public:
    explicit TTableMaxp(const TTag& aTableTag = TTag("maxp"));

    // Reads any version and leaves the table at version 1.0. A table shorter
    // than its version's fields raises EReadError.
    void LoadFromStream(TStream& aStream) override;
    // Version 0.5 writes 6 bytes, 1.0 writes 32; any other raises FontException.
    void SaveToStream(TStream& aStream) override;

    void ExportData(const TGlobalMetrics& aGlobalMetrics,
                    const TCalculatedProperties& aCalculatedProperties, int32_t aGlyphCount,
                    bool aAsCFF, bool aIncludeHinting);
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void Assign(const TTableMaxp& aSource);

    static constexpr int32_t kVersion05 = 0x00005000;
    static constexpr int32_t kVersion10 = 0x00010000;
    static constexpr int64_t kVersion05Size = 6;
    static constexpr int64_t kVersion10Size = 32;

    TFixedRec fVersion;
    uint16_t fNumGlyphs = 0;
    uint16_t maxPoints = 0;
    uint16_t maxContours = 0;
    uint16_t maxCompositePoints = 0;
    uint16_t maxCompositeContours = 0;
    uint16_t maxZones = 0;
    uint16_t maxTwilightPoints = 0;
    uint16_t maxStorage = 0;
    uint16_t maxFunctionDefs = 0;
    uint16_t maxInstructionDefs = 0;
    uint16_t maxStackElements = 0;
    uint16_t maxSizeOfInstructions = 0;
    uint16_t maxComponentElements = 0;
    uint16_t maxComponentDepth = 0;
};

}  // namespace qm
