#pragma once

#include <cstdint>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TGlobalMetrics;
class TVariationMetrics;
class TVarInstance;
class TGeneralFontInfoItem;

// The OS/2 table: weight, width and classification, the vertical metrics the
// platforms' layout engines use, and the character and code-page coverage.
class TTableOS_2 : public TFontTable {
public:
    explicit TTableOS_2(const TTag& aTableTag = TTag("OS/2"));

    // Fields of a later version than the stored one read as their defaults; a
    // version below 4 becomes 4, and a weight class of 0 or above 1000 becomes 400.
    // A table shorter than the version-0 fields raises EReadError; one that
    // lacks the later fields its version promises keeps their defaults.
    void LoadFromStream(TStream& aStream) override;
    // Writes the fields present in Version.
    void SaveToStream(TStream& aStream) override;

    void ExportData(const TGlobalMetrics& aGlobalMetrics,
                    const TVariationMetrics& aVariationMetrics, const TVarInstance& aVarInstance,
                    const TCalculatedProperties& aCalculatedProperties, bool aIsSymbol);
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void VariationMetricsImport(TVariationMetrics& aMetrics) const;
    void VarInstanceImport(TVarInstance& aVarInstance) const;
    void AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const;

    static constexpr int64_t kVersion0Size = 78;

    uint16_t Version = 4;
    int16_t xAvgCharWidth = 0;
    uint16_t usWeightClass = 400;
    uint16_t usWidthClass = 5;
    uint16_t fsType = 8;
    int16_t ySubscriptXSize = 1434;
    int16_t ySubscriptYSize = 1331;
    int16_t ySubscriptXOffset = 0;
    int16_t ySubscriptYOffset = 283;
    int16_t ySuperscriptXSize = 1434;
    int16_t ySuperscriptYSize = 1331;
    int16_t ySuperscriptXOffset = 0;
    int16_t ySuperscriptYOffset = 977;
    int16_t yStrikeoutSize = 102;
    int16_t yStrikeoutPosition = 530;
    int16_t sFamilyClass = 0;
    TPanose panose;
    uint32_t ulUnicodeRange1 = 3;
    uint32_t ulUnicodeRange2 = 0;
    uint32_t ulUnicodeRange3 = 0;
    uint32_t ulUnicodeRange4 = 0;
    TTag achVendID = TTag("    ");
    uint16_t fsSelection = 64;
    uint16_t usFirstCharIndex = 0;
    uint16_t usLastCharIndex = 0;
    int16_t sTypoAscender = 1491;
    int16_t sTypoDescender = -431;
    int16_t sTypoLineGap = 307;
    uint16_t usWinAscent = 1854;
    uint16_t usWinDescent = 434;
    uint32_t ulCodePageRange1 = 1;
    uint32_t ulCodePageRange2 = 0;
    int16_t sxHeight = 0;
    int16_t sCapHeight = 0;
    uint16_t usDefaultChar = 0;
    uint16_t usBreakChar = 0;
    uint16_t usMaxContext = 0;
    uint16_t usLowerPointSize = 0;
    uint16_t usUpperPointSize = 0xFFFF;
};

}  // namespace qm
