/*
 * Converts between the stored OS/2 table and the font model. LoadFromStream reads the fields every
 * version has, then the later blocks as far as the version and the bytes allow; SaveToStream
 * writes the same order back, cut off by Version. ExportData gathers the values from the global
 * metrics, the variation metrics, the instance and the calculated properties, and the three import
 * methods return them to the first three of these. Calculated values such as the average width and
 * the character range are not imported. AddGeneralFontInfo gives a short summary of style and
 * symbol flags.
 */
#include "fontio/tables/TableOS2.h"

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// The fsSelection bit that asks layout to use the typographic ascender, descender and line gap
// instead of the Win values.
constexpr int kUseTypoMetricsBit = 7;

}  // namespace

TTableOS_2::TTableOS_2(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("OS/2"), "TTableOS_2");
}

void TTableOS_2::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    // This one check covers all reads down to usWinDescent, which add up to exactly 78 bytes; a
    // field added among them must change kVersion0Size too.
    RequireBytes(r, kVersion0Size);
    Version = r.U16();
    xAvgCharWidth = r.I16();
    usWeightClass = r.U16();
    usWidthClass = r.U16();
    fsType = r.U16();
    ySubscriptXSize = r.I16();
    ySubscriptYSize = r.I16();
    ySubscriptXOffset = r.I16();
    ySubscriptYOffset = r.I16();
    ySuperscriptXSize = r.I16();
    ySuperscriptYSize = r.I16();
    ySuperscriptXOffset = r.I16();
    ySuperscriptYOffset = r.I16();
    yStrikeoutSize = r.I16();
    yStrikeoutPosition = r.I16();
    sFamilyClass = r.I16();
    // Braced lists read their elements in order.
    panose =
        TPanose{r.U8(), r.U8(), r.U8(), r.U8(), r.U8(), r.U8(), r.U8(), r.U8(), r.U8(), r.U8()};
    ulUnicodeRange1 = r.U32();
    ulUnicodeRange2 = r.U32();
    ulUnicodeRange3 = r.U32();
    ulUnicodeRange4 = r.U32();
    achVendID = r.Tag();
    fsSelection = r.U16();
    usFirstCharIndex = r.U16();
    usLastCharIndex = r.U16();
    sTypoAscender = r.I16();
    sTypoDescender = r.I16();
    sTypoLineGap = r.I16();
    usWinAscent = r.U16();
    usWinDescent = r.U16();
    // Weight classes run from 1 to 1000, so anything else is replaced by the regular weight.
    if (usWeightClass == 0 || usWeightClass > 1000) usWeightClass = 400;
    // A block the version promises but the table lacks keeps its defaults.
    auto hasBlock = [&](int aVersion, int64_t aSize) {
        // An older table lacks the block rightly and gets no warning; only a table shorter than
        // its own version claims is reported.
        if (Version < aVersion) return false;
        if (r.Has(aSize)) return true;
        TWarningCollector::AddFmt(QStringLiteral("OS/2 table of version %d is too short"),
                                  {int(Version)});
        return false;
    };
    // Here a missing block reads as 0, not as the 1 that ulCodePageRange1 has in a newly made
    // table.
    const bool hasCodePages = hasBlock(1, 8);
    ulCodePageRange1 = hasCodePages ? r.U32() : 0;
    ulCodePageRange2 = hasCodePages ? r.U32() : 0;
    // Each block requires the one before it. Once one is missing, the bytes left over are not
    // misread as a later block, and the table is warned about once.
    const bool hasVersion2 = hasCodePages && hasBlock(2, 10);
    sxHeight = hasVersion2 ? r.I16() : 0;
    sCapHeight = hasVersion2 ? r.I16() : 0;
    usDefaultChar = hasVersion2 ? r.U16() : 0;
    usBreakChar = hasVersion2 ? r.U16() : 0;
    usMaxContext = hasVersion2 ? r.U16() : 0;
    const bool hasPointSizes = hasVersion2 && hasBlock(5, 4);
    usLowerPointSize = hasPointSizes ? r.U16() : 0;
    // With 0 as the lower bound, the highest value as the upper one makes the range cover every
    // size.
    usUpperPointSize = hasPointSizes ? r.U16() : 0xFFFF;
    // This must stay last, because hasBlock compares against the stored version: raised earlier, a
    // correct 78-byte version 0 table would be reported as too short. Version 5 is kept, so its
    // point sizes are written again.
    if (Version < 4) Version = 4;
}

// The field order must match LoadFromStream, as nothing in the data marks a field. The size
// follows from Version: 78 bytes for 0, 86 for 1, 96 for 2 to 4 and 100 from 5 on.
void TTableOS_2::SaveToStream(TStream& aStream) {
    WriteUInt16BE(aStream, Version);
    WriteInt16BE(aStream, xAvgCharWidth);
    WriteUInt16BE(aStream, usWeightClass);
    WriteUInt16BE(aStream, usWidthClass);
    WriteUInt16BE(aStream, fsType);
    WriteInt16BE(aStream, ySubscriptXSize);
    WriteInt16BE(aStream, ySubscriptYSize);
    WriteInt16BE(aStream, ySubscriptXOffset);
    WriteInt16BE(aStream, ySubscriptYOffset);
    WriteInt16BE(aStream, ySuperscriptXSize);
    WriteInt16BE(aStream, ySuperscriptYSize);
    WriteInt16BE(aStream, ySuperscriptXOffset);
    WriteInt16BE(aStream, ySuperscriptYOffset);
    WriteInt16BE(aStream, yStrikeoutSize);
    WriteInt16BE(aStream, yStrikeoutPosition);
    WriteInt16BE(aStream, sFamilyClass);
    WritePanose(aStream, panose);
    WriteUInt32BE(aStream, ulUnicodeRange1);
    WriteUInt32BE(aStream, ulUnicodeRange2);
    WriteUInt32BE(aStream, ulUnicodeRange3);
    WriteUInt32BE(aStream, ulUnicodeRange4);
    WriteTag(aStream, achVendID);
    WriteUInt16BE(aStream, fsSelection);
    WriteUInt16BE(aStream, usFirstCharIndex);
    WriteUInt16BE(aStream, usLastCharIndex);
    WriteInt16BE(aStream, sTypoAscender);
    WriteInt16BE(aStream, sTypoDescender);
    WriteInt16BE(aStream, sTypoLineGap);
    WriteUInt16BE(aStream, usWinAscent);
    WriteUInt16BE(aStream, usWinDescent);
    if (Version >= 1) {
        WriteUInt32BE(aStream, ulCodePageRange1);
        WriteUInt32BE(aStream, ulCodePageRange2);
    }
    if (Version >= 2) {
        WriteInt16BE(aStream, sxHeight);
        WriteInt16BE(aStream, sCapHeight);
        WriteUInt16BE(aStream, usDefaultChar);
        WriteUInt16BE(aStream, usBreakChar);
        WriteUInt16BE(aStream, usMaxContext);
    }
    if (Version >= 5) {
        WriteUInt16BE(aStream, usLowerPointSize);
        WriteUInt16BE(aStream, usUpperPointSize);
    }
}

void TTableOS_2::ExportData(const TGlobalMetrics& aGlobalMetrics,
                            const TVariationMetrics& aVariationMetrics,
                            const TVarInstance& aVarInstance,
                            const TCalculatedProperties& aCalculatedProperties, bool aIsSymbol) {
    const TVariationMetrics& m = aVariationMetrics;
    // Version 1 ends after the code pages, so for a symbol font the x-height, cap height and the
    // fields after them are set below but not written. Neither version reaches 5, so the point
    // sizes are left alone.
    Version = aIsSymbol ? 1 : 4;
    xAvgCharWidth = ClampToSmallInt(aCalculatedProperties.AvgCharWidth);
    usWeightClass = ClampToWord(aVarInstance.WeightClass());
    usWidthClass = ClampToWord(aVarInstance.WidthClass());
    sFamilyClass = ClampToSmallInt(aVarInstance.FamilyClass());
    panose = aVarInstance.Panose();
    // The global metrics decide the typo-metrics bit, whatever the instance's selection holds
    // there: a selection of 64 with the setting on is stored as 192.
    fsSelection = uint16_t(ChangeBit(uint32_t(aVarInstance.Selection()) & 0xFFFF,
                                     kUseTypoMetricsBit, aGlobalMetrics.UseTypoMetrics()));
    fsType = ClampToWord(aGlobalMetrics.FontEmbedding());
    ySubscriptXSize = ClampToSmallInt(m.SubscriptXSize());
    ySubscriptYSize = ClampToSmallInt(m.SubscriptYSize());
    ySubscriptXOffset = ClampToSmallInt(m.SubscriptXOffset());
    ySubscriptYOffset = ClampToSmallInt(m.SubscriptYOffset());
    ySuperscriptXSize = ClampToSmallInt(m.SuperscriptXSize());
    ySuperscriptYSize = ClampToSmallInt(m.SuperscriptYSize());
    ySuperscriptXOffset = ClampToSmallInt(m.SuperscriptXOffset());
    ySuperscriptYOffset = ClampToSmallInt(m.SuperscriptYOffset());
    yStrikeoutSize = ClampToSmallInt(m.StrikeoutSize());
    yStrikeoutPosition = ClampToSmallInt(m.StrikeoutPosition());
    ulUnicodeRange1 = aGlobalMetrics.UnicodeRange1();
    ulUnicodeRange2 = aGlobalMetrics.UnicodeRange2();
    ulUnicodeRange3 = aGlobalMetrics.UnicodeRange3();
    ulUnicodeRange4 = aGlobalMetrics.UnicodeRange4();
    ulCodePageRange1 = aGlobalMetrics.CodePageRange1();
    ulCodePageRange2 = aGlobalMetrics.CodePageRange2();
    achVendID = aGlobalMetrics.VendID();
    // The table has 16 bits for each of these, so characters above U+FFFF cannot be stored as they
    // are.
    usFirstCharIndex = ClampToWord(aCalculatedProperties.FirstCharacter);
    usLastCharIndex = ClampToWord(aCalculatedProperties.LastCharacter);
    sTypoAscender = ClampToSmallInt(m.TypoAscender());
    sTypoDescender = ClampToSmallInt(m.TypoDescender());
    sTypoLineGap = ClampToSmallInt(m.TypoLineGap());
    // The model keeps the descent as a coordinate (below the baseline is
    // negative); ink wholly above the baseline gives a negative distance, which
    // the unsigned field cannot hold.
    usWinAscent = ClampToWord(m.WinAscent());
    // Widened before the sign is turned, so that even the lowest 32-bit value can be negated. A
    // descent at -434 is stored as 434.
    usWinDescent = ClampToWord(-int64_t(m.WinDescent()));
    sxHeight = ClampToSmallInt(m.xHeight());
    sCapHeight = ClampToSmallInt(m.CapHeight());
    usDefaultChar = 0;
    usBreakChar = ClampToWord(aCalculatedProperties.BreakChar);
    usMaxContext = 0;
}

// Takes only what belongs to the font as a whole; the measurements and the style classes go
// through the two methods below.
void TTableOS_2::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.SetFontEmbedding(fsType);
    aGlobalMetrics.SetCodePageRange1(ulCodePageRange1);
    aGlobalMetrics.SetCodePageRange2(ulCodePageRange2);
    aGlobalMetrics.SetUnicodeRange1(ulUnicodeRange1);
    aGlobalMetrics.SetUnicodeRange2(ulUnicodeRange2);
    aGlobalMetrics.SetUnicodeRange3(ulUnicodeRange3);
    aGlobalMetrics.SetUnicodeRange4(ulUnicodeRange4);
    aGlobalMetrics.SetVendID(achVendID);
    aGlobalMetrics.SetUseTypoMetrics(IsBitSet(fsSelection, kUseTypoMetricsBit));
}

void TTableOS_2::VariationMetricsImport(TVariationMetrics& aMetrics) const {
    aMetrics.SetSubscriptXSize(ySubscriptXSize);
    aMetrics.SetSubscriptYSize(ySubscriptYSize);
    aMetrics.SetSubscriptXOffset(ySubscriptXOffset);
    aMetrics.SetSubscriptYOffset(ySubscriptYOffset);
    aMetrics.SetSuperscriptXSize(ySuperscriptXSize);
    aMetrics.SetSuperscriptYSize(ySuperscriptYSize);
    aMetrics.SetSuperscriptXOffset(ySuperscriptXOffset);
    aMetrics.SetSuperscriptYOffset(ySuperscriptYOffset);
    aMetrics.SetStrikeoutSize(yStrikeoutSize);
    aMetrics.SetStrikeoutPosition(yStrikeoutPosition);
    aMetrics.SetTypoAscender(sTypoAscender);
    aMetrics.SetTypoDescender(sTypoDescender);
    aMetrics.SetTypoLineGap(sTypoLineGap);
    aMetrics.SetWinAscent(usWinAscent);
    // Turns the stored distance back into a coordinate, the reverse of ExportData: 434 becomes
    // -434.
    aMetrics.SetWinDescent(-int32_t(usWinDescent));
    aMetrics.SetxHeight(sxHeight);
    aMetrics.SetCapHeight(sCapHeight);
}

void TTableOS_2::VarInstanceImport(TVarInstance& aVarInstance) const {
    aVarInstance.SetWidthClass(usWidthClass);
    aVarInstance.SetWeightClass(usWeightClass);
    aVarInstance.SetFamilyClass(sFamilyClass);
    aVarInstance.SetPanose(panose);
    // The whole word is passed on, typo-metrics bit included; ExportData later overwrites that bit
    // from the global metrics.
    aVarInstance.SetSelection(fsSelection);
}

void TTableOS_2::AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const {
    aItem.Weight = usWeightClass;
    aItem.FontSelection = fsSelection;
    // Bit 6 marks the regular style and bit 0 italic. They are read separately, so a font that
    // sets both is reported as both.
    aItem.IsRegular = IsBitSet(fsSelection, 6);
    aItem.Italic = IsBitSet(fsSelection, 0) ? 1 : 0;
    // Bit 31 of the first code-page word stands for the symbol character set. Version 0 has no
    // code pages, so the field says nothing there; a loaded table is at least version 4 and holds
    // 0 if the word was missing.
    aItem.IsSymbol = Version != 0 && IsBitSet(ulCodePageRange1, 31);
}

}  // namespace qm
