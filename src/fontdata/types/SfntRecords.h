#pragma once

#include <QString>
#include <cstdint>

#include "fontdata/types/Geometry.h"

// Values the sfnt tables carry: 16.16 Fixed numbers, PANOSE and the OS/2
// ranges, small table items and the font-wide maxima the table writers compute.

namespace qm {

enum TOffsetFormat : uint8_t { ofuint16, ofuint32 };

enum TFontDataType : uint8_t {
    fdtUnknown,
    fdtRaster,
    fdtVector,
    fdtPostScript,
    fdtTrueTypeCollectionTT,
    fdtTrueTypeCollectionCFF,
    fdtTrueType,
    fdtOpenTypeTT,
    fdtOpenTypeTTVar,
    fdtOpenTypeCFF,
    fdtOpenTypeCFFVar,
    fdtError,
    fdtPostScriptMM
};

// Fixed-point 16.16 conversions of raw 32-bit patterns. DoubleToFixed rounds
// half to even and saturates at the ends of the 32-bit range; NaN raises.
double FixedToDouble(int32_t aRaw);
int32_t DoubleToFixed(double aValue);

// A 16.16 Fixed as its two halves: value = Major + Minor / 65536.
struct TFixedRec {
    uint16_t Minor = 0;
    int16_t Major = 0;

    static TFixedRec FromRaw(int32_t aRaw);
    int32_t Raw() const;

    void SetIsMax();
    void SetIsMin();
    bool IsMax() const;
    bool IsMin() const;
    bool Equals(const TFixedRec& aValue) const;
    double AsDouble() const;
    void SetDouble(double aValue);
    // "major.minor" with the fraction as three decimals, capped at 999.
    QString ToFontVersionString() const;
    QString ToStringDec() const;
    QString ToStringUI() const;
};

bool SameFixed(const TFixedRec& A, const TFixedRec& B);

struct TPanose {
    uint8_t FamilyType = 0;
    uint8_t SerifStyle = 0;
    uint8_t Weight = 0;
    uint8_t Proportion = 0;
    uint8_t Contrast = 0;
    uint8_t StrokeVariation = 0;
    uint8_t ArmStyle = 0;
    uint8_t Letterform = 0;
    uint8_t Midline = 0;
    uint8_t XHeight = 0;
    bool operator==(const TPanose&) const = default;
};

struct TCodePageRanges {
    uint32_t Range1 = 0;
    uint32_t Range2 = 0;
    bool operator==(const TCodePageRanges&) const = default;
};

struct TUnicodeRanges {
    uint32_t Range1 = 0;
    uint32_t Range2 = 0;
    uint32_t Range3 = 0;
    uint32_t Range4 = 0;
    bool operator==(const TUnicodeRanges&) const = default;
};

struct TEncodingEntryRecord {
    uint16_t PlatformID = 0;
    uint16_t PlatformSpecificEncodingID = 0;
    bool operator==(const TEncodingEntryRecord&) const = default;
};

struct TBoundingBoxInfo {
    TDoubleRect BoundingBox;
    int32_t xMinIndex = -1;
    int32_t xMaxIndex = -1;
    int32_t yMinIndex = -1;
    int32_t yMaxIndex = -1;

    void Init();
};

// Font-wide maxima that the table writers compute over all glyphs.
struct TCalculatedProperties {
    int32_t TotalPoints = 0;
    int32_t MaxPoints = 0;
    int32_t MaxContours = 0;
    int32_t MaxCompositePoints = 0;
    int32_t MaxCompositeContours = 0;
    int32_t MaxComponentElements = 0;
    int32_t MaxComponentDepth = 0;
    int32_t MaxPointsIndex = -1;
    int32_t MaxContoursIndex = -1;
    int32_t MaxCompositePointsIndex = -1;
    int32_t MaxCompositeContoursIndex = -1;
    int32_t MaxComponentElementsIndex = -1;
    int32_t MaxComponentDepthIndex = -1;
    int32_t AdvanceWidthMax = 0;
    int32_t MinLeftSideBearing = 0;
    int32_t MinRightSideBearing = 0;
    int32_t MaxXExtent = 0;
    int32_t AdvanceWidthMaxIndex = -1;
    int32_t MinLeftSideBearingIndex = -1;
    int32_t MinRightSideBearingIndex = -1;
    int32_t MaxXExtentIndex = -1;
    int32_t AdvanceHeightMax = 0;
    int32_t MinTopSideBearing = 0;
    int32_t MinBottomSideBearing = 0;
    int32_t MaxYExtent = 0;
    int32_t AdvanceHeightMaxIndex = -1;
    int32_t MinTopSideBearingIndex = -1;
    int32_t MinBottomSideBearingIndex = -1;
    int32_t MaxYExtentIndex = -1;
    int32_t MaxSizeOfInstructions = 0;
    int32_t MaxSizeOfInstructionsIndex = -1;
    int32_t FirstCharacter = 0;
    int32_t LastCharacter = 0;
    int32_t FirstCharacterIndex = -1;
    int32_t LastCharacterIndex = -1;
    int32_t AvgCharWidth = 0;
    TBoundingBoxInfo BoundingBoxInfo;
    int32_t BreakChar = 0;

    // Leaves the four character fields as they are.
    void Init();
};

// Small items owned by the lists that hold them.
struct TCharacterToGlyphIndexMapping {
    int32_t Character = 0;
    uint16_t GlyphIndex = 0;
};

struct THmtxMetrics {
    uint16_t advanceWidth = 0;
    int16_t leftSideBearing = 0;
};

struct TVmtxMetrics {
    uint16_t advanceHeight = 0;
    int16_t topSideBearing = 0;
};

struct TGaspRange {
    int32_t Index = 0;
    int32_t RangeMaxPPEM = 0;
    int32_t RangeGaspBehavior = 0;
    bool Selected = false;
};

struct TKerningPairEx {
    uint16_t Left = 0;
    uint16_t Right = 0;
    int16_t Value = 0;
};

struct TIndexToLocation {
    uint32_t Offset = 0;
};

}  // namespace qm
