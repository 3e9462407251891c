#pragma once

#include <QAnyStringView>
#include <QString>
#include <cstdint>

namespace qm {

// General categories of the Unicode Character Database, in the order of their values.
enum TGeneralCategory : uint8_t {
    gcUppercaseLetter,
    gcLowercaseLetter,
    gcTitlecaseLetter,
    gcModifierLetter,
    gcOtherLetter,
    gcNonspacingMark,
    gcSpacingMark,
    gcEnclosingMark,
    gcDecimalNumber,
    gcLetterNumber,
    gcOtherNumber,
    gcConnectorPunctuation,
    gcDashPunctuation,
    gcOpenPunctuation,
    gcClosePunctuation,
    gcInitialPunctuation,
    gcFinalPunctuation,
    gcOtherPunctuation,
    gcMathSymbol,
    gcCurrencySymbol,
    gcModifierSymbol,
    gcOtherSymbol,
    gcSpaceSeparator,
    gcLineSeparator,
    gcParagraphSeparator,
    gcControl,
    gcFormat,
    gcSurrogate,
    gcPrivateUse,
    gcUnassigned,
};
constexpr int GeneralCategoryCount = 30;

struct TGeneralCategoryInfo {
    const char* Code;  // the two letters of the data file, such as "Lu"
    TGeneralCategory Value;
    const char* Description;
};
// One row per category, in the order of the values.
extern const TGeneralCategoryInfo GeneralCategoryInfos[GeneralCategoryCount];

enum TBidiClass : uint8_t {
    bcUnknown,
    bcLeftToRight,
    bcRightToLeft,
    bcArabicLetter,
    bcEuropeanNumber,
    bcEuropeanSeparator,
    bcEuropeanTerminator,
    bcArabicNumber,
    bcCommonSeparator,
    bcNonspacingMark,
    bcBoundaryNeutral,
    bcParagraphSeparator,
    bcSegmentSeparator,
    bcWhiteSpace,
    bcOtherNeutral,
    bcLeftToRightEmbedding,
    bcLeftToRightOverride,
    bcRightToLeftEmbedding,
    bcRightToLeftOverride,
    bcPopDirectionalFormat,
    bcLeftToRightIsolate,
    bcRightToLeftIsolate,
    bcFirstStrongIsolate,
    bcPopDirectionalIsolate,
};
constexpr int BidiClassCount = 24;

enum TDecompositionType : uint8_t {
    dtNone,
    dtCanonical,
    dtFont,
    dtNoBreak,
    dtInitial,
    dtMedial,
    dtFinal,
    dtIsolated,
    dtCircle,
    dtSuperscript,
    dtSubscript,
    dtVertical,
    dtWide,
    dtNarrow,
    dtSmall,
    dtSquare,
    dtFraction,
    dtCompatibility,
};

// A category code of the data file; gcUnassigned for a code not in the table.
TGeneralCategory GeneralCategoryFromCode(QAnyStringView aCode);
QString GeneralCategoryToCode(TGeneralCategory aCategory);
QString GeneralCategoryDescription(TGeneralCategory aCategory);
// A bidirectional class code of the data file ("L", "RLI", ...); bcUnknown otherwise.
TBidiClass BidiClassFromCode(QAnyStringView aCode);
// The code of a class; empty for bcUnknown.
QString BidiClassToCode(TBidiClass aClass);
// A decomposition tag with its angle brackets ("<compat>"); dtNone when unknown.
TDecompositionType DecompositionTypeFromTag(QAnyStringView aTag);

// The properties of one code point: one line of UnicodeData.txt.
class TUnicodeMapping {
public:
    int32_t UnicodeValue = 0;
    QString UnicodeName;
    int32_t CanonicalCombiningClass = 0;
    TGeneralCategory GeneralCategory = gcUnassigned;
    TBidiClass BidiClass = bcUnknown;
    TDecompositionType DecompositionType = dtNone;
    int32_t DecompositionMapping1 = 0;
    int32_t DecompositionMapping2 = 0;
    int32_t DecompositionMapping3 = 0;
    int32_t DecompositionMapping4 = 0;
    int32_t UppercaseMapping = -1;
    int32_t LowercaseMapping = -1;

    bool IsControl() const { return GeneralCategory == gcControl; }
    bool IsLowerCase() const { return GeneralCategory == gcLowercaseLetter; }
    bool RequiresZeroAW() const { return GeneralCategory == gcNonspacingMark; }
    bool RequiresPositiveAW() const;
};

}  // namespace qm
