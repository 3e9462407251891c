/*
 * Translates between the short codes of UnicodeData.txt and the enums of the header, in both
 * directions for categories and bidirectional classes and one way for decomposition tags. Constant
 * tables drive this: the lookups from text scan a table row by row, while the lookups from an enum
 * value use that value as the array index. The row order of the category and bidirectional tables
 * is therefore part of the contract. Text that matches no row gives a fallback value instead of an
 * error, so the parsing of a line can go on. RequiresPositiveAW needs no table and switches on the
 * category stored in the record.
 */
#include "fontdata/unicode/UnicodeMapping.h"

#include <QLatin1StringView>

namespace qm {

// The descriptions are the short explanations of the General_Category values in
// the Unicode Character Database documentation (UAX #44).
const TGeneralCategoryInfo GeneralCategoryInfos[GeneralCategoryCount] = {
    {"Lu", gcUppercaseLetter, "an uppercase letter"},
    {"Ll", gcLowercaseLetter, "a lowercase letter"},
    {"Lt", gcTitlecaseLetter, "a digraph encoded as a single character, with first part uppercase"},
    {"Lm", gcModifierLetter, "a modifier letter"},
    {"Lo", gcOtherLetter, "other letters, including syllables and ideographs"},
    {"Mn", gcNonspacingMark, "a nonspacing combining mark (zero advance width)"},
    {"Mc", gcSpacingMark, "a spacing combining mark (positive advance width)"},
    {"Me", gcEnclosingMark, "an enclosing combining mark"},
    {"Nd", gcDecimalNumber, "a decimal digit"},
    {"Nl", gcLetterNumber, "a letterlike numeric character"},
    {"No", gcOtherNumber, "a numeric character of other type"},
    {"Pc", gcConnectorPunctuation, "a connecting punctuation mark, like a tie"},
    {"Pd", gcDashPunctuation, "a dash or hyphen punctuation mark"},
    {"Ps", gcOpenPunctuation, "an opening punctuation mark (of a pair)"},
    {"Pe", gcClosePunctuation, "a closing punctuation mark (of a pair)"},
    {"Pi", gcInitialPunctuation, "an initial quotation mark"},
    {"Pf", gcFinalPunctuation, "a final quotation mark"},
    {"Po", gcOtherPunctuation, "a punctuation mark of other type"},
    {"Sm", gcMathSymbol, "a symbol of mathematical use"},
    {"Sc", gcCurrencySymbol, "a currency sign"},
    {"Sk", gcModifierSymbol, "a non-letterlike modifier symbol"},
    {"So", gcOtherSymbol, "a symbol of other type"},
    {"Zs", gcSpaceSeparator, "a space character (of various non-zero widths)"},
    {"Zl", gcLineSeparator, "U+2028 LINE SEPARATOR only"},
    {"Zp", gcParagraphSeparator, "U+2029 PARAGRAPH SEPARATOR only"},
    {"Cc", gcControl, "a C0 or C1 control code"},
    {"Cf", gcFormat, "a format control character"},
    {"Cs", gcSurrogate, "a surrogate code point"},
    {"Co", gcPrivateUse, "a private-use character"},
    {"Cn", gcUnassigned, "a reserved unassigned code point or a noncharacter"},
};

namespace {

// In the order of TBidiClass; bcUnknown has no code.
const char* const BidiClassCodes[BidiClassCount] = {
    "",  "L",  "R",  "AL",  "EN",  "ES",  "ET",  "AN",  "CS",  "NSM", "BN",  "B",
    "S", "WS", "ON", "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI",
};

// Each row carries its enum value, so unlike the two tables above this one does not depend on row
// order. dtNone and dtCanonical have no row: the first is the answer for an unknown tag, the
// second is set by ParseDecomposition when a field does not start with '<'.
struct TDecompositionTag {
    const char* Tag;
    TDecompositionType Type;
};
const TDecompositionTag DecompositionTags[] = {
    {"<font>", dtFont},         {"<noBreak>", dtNoBreak},
    {"<initial>", dtInitial},   {"<medial>", dtMedial},
    {"<final>", dtFinal},       {"<isolated>", dtIsolated},
    {"<circle>", dtCircle},     {"<super>", dtSuperscript},
    {"<sub>", dtSubscript},     {"<vertical>", dtVertical},
    {"<wide>", dtWide},         {"<narrow>", dtNarrow},
    {"<small>", dtSmall},       {"<square>", dtSquare},
    {"<fraction>", dtFraction}, {"<compat>", dtCompatibility},
};

}  // namespace

// The comparison is case-sensitive, so "lu" does not match "Lu". A caller cannot tell an unknown
// code from a real "Cn", as both give gcUnassigned.
TGeneralCategory GeneralCategoryFromCode(QAnyStringView aCode) {
    for (const TGeneralCategoryInfo& info : GeneralCategoryInfos)
        if (QAnyStringView::compare(aCode, QLatin1StringView(info.Code)) == 0) return info.Value;
    return gcUnassigned;
}

QString GeneralCategoryToCode(TGeneralCategory aCategory) {
    // The enum's uint8_t can hold values past the last enumerator, so the index is checked before
    // it reaches the 30 rows; 30 and above give a null string.
    if (int(aCategory) >= GeneralCategoryCount) return QString();
    return QString::fromLatin1(GeneralCategoryInfos[aCategory].Code);
}

QString GeneralCategoryDescription(TGeneralCategory aCategory) {
    if (int(aCategory) >= GeneralCategoryCount) return QString();
    return QString::fromLatin1(GeneralCategoryInfos[aCategory].Description);
}

TBidiClass BidiClassFromCode(QAnyStringView aCode) {
    // Row 0 is the empty string of bcUnknown, so an empty code is answered here and the scan
    // starts at 1. The index found is the enum value itself: "AL" matches at 3, which is
    // bcArabicLetter.
    if (aCode.isEmpty()) return bcUnknown;
    for (int i = 1; i < BidiClassCount; ++i)
        if (QAnyStringView::compare(aCode, QLatin1StringView(BidiClassCodes[i])) == 0)
            return TBidiClass(i);
    return bcUnknown;
}

QString BidiClassToCode(TBidiClass aClass) {
    if (int(aClass) >= BidiClassCount) return QString();
    return QString::fromLatin1(BidiClassCodes[aClass]);
}

// The whole tag must match, brackets and letter case included: "<noBreak>" gives dtNoBreak, while
// "noBreak" gives dtNone.
TDecompositionType DecompositionTypeFromTag(QAnyStringView aTag) {
    for (const TDecompositionTag& tag : DecompositionTags)
        if (QAnyStringView::compare(aTag, QLatin1StringView(tag.Tag)) == 0) return tag.Type;
    return dtNone;
}

// False does not imply that RequiresZeroAW is true, which holds for gcNonspacingMark alone.
// Enclosing marks, controls and private-use characters, for example, satisfy neither, so callers
// have to treat them as a third group.
bool TUnicodeMapping::RequiresPositiveAW() const {
    switch (GeneralCategory) {
        case gcUppercaseLetter:
        case gcLowercaseLetter:
        case gcTitlecaseLetter:
        case gcOtherLetter:
        case gcSpacingMark:
        case gcDecimalNumber:
        case gcLetterNumber:
        case gcOtherNumber:
        case gcConnectorPunctuation:
        case gcDashPunctuation:
        case gcOpenPunctuation:
        case gcClosePunctuation:
        case gcInitialPunctuation:
        case gcFinalPunctuation:
        case gcMathSymbol:
        case gcCurrencySymbol:
        case gcOtherSymbol:
        case gcSpaceSeparator:
            return true;
        default:
            return false;
    }
}

}  // namespace qm
