/*
 * Decides which OS/2 code-page bits a font may declare by counting how many characters of each
 * code page it maps to real glyphs. CalculatedCodePageRanges combines two bit masks, and each
 * map-based bit goes through IsCodePageCovered, which reads a map from the shared bundle into a
 * TCodePageList and looks up its characters in the font. Nothing is cached, so each test parses
 * its map again. CodePagesResourceGroup has to be set first; while it is null, no map-based test
 * succeeds and only the bits that need no map can appear.
 */
#include "fontdata/codepages/CodePages.h"

#include <QFileInfo>
#include <algorithm>

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Exceptions.h"
#include "rtl/ObjectList.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

TorvResourceGroupInline* CodePagesResourceGroup = nullptr;
TCodePages CodePages;

namespace {

// The gaps leave out the control characters, the surrogates and the private use area
// U+E000..U+F8FF. Zero falls outside too, and Parse relies on that to drop lines it cannot read.
bool IsDrawableCodepoint(int32_t aCodepoint) {
    return (aCodepoint >= 0x20 && aCodepoint <= 0x7E) ||
           (aCodepoint >= 0xA0 && aCodepoint <= 0xD7FF) ||
           (aCodepoint >= 0xF900 && aCodepoint <= 0x10FFFF);
}

// Maps of this many characters or more are the East Asian ones, which no font
// is expected to cover nearly whole.
constexpr int kLargeMapLength = 1000;
// A map of 999 characters needs 820 glyphs (819.18 rounded up by the comparison), while one of
// 1000 needs only 140.
constexpr double kSmallMapShare = 82.0 / 100.0;
constexpr double kLargeMapShare = 14.0 / 100.0;

}  // namespace

// --- TCodePageList
// ----------------------------------------------------------------

bool TCodePageList::IsLatin1Repertoire(int32_t aCodepoint) {
    // These two ranges are the codes Windows-1252 shares with Latin-1; the switch below adds the
    // 27 characters it places at 0x80..0x9F.
    if ((aCodepoint >= 0x00 && aCodepoint <= 0x7F) || (aCodepoint >= 0xA0 && aCodepoint <= 0xFF))
        return true;
    switch (aCodepoint) {
        case 0x0152:
        case 0x0153:
        case 0x0160:
        case 0x0161:
        case 0x0178:
        case 0x017D:
        case 0x017E:
        case 0x0192:
        case 0x02C6:
        case 0x02DC:
        case 0x2013:
        case 0x2014:
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2020:
        case 0x2021:
        case 0x2022:
        case 0x2026:
        case 0x2030:
        case 0x2039:
        case 0x203A:
        case 0x20AC:
        case 0x2122:
            return true;
        default:
            return false;
    }
}

void TCodePageList::LoadFromStream(TStream& aStream) {
    fValues.clear();
    TStringList lines;
    try {
        // Reading has to start at the beginning wherever the last write left the stream.
        aStream.SetPosition(0);
        lines.LoadFromStream(aStream);
    } catch (const std::exception&) {
        // Lines read before the failure are dropped, so a partial map is never measured as if it
        // were whole.
        lines.Clear();
    }
    Parse(lines.ToQStringList());
}

void TCodePageList::LoadFromFile(const QString& TheFilename) {
    fValues.clear();
    if (!QFileInfo(TheFilename).isFile()) return;
    TStringList lines;
    try {
        lines.LoadFromFile(TheFilename);
    } catch (const std::exception&) {
        lines.Clear();
    }
    Parse(lines.ToQStringList());
}

// Appends to fValues without clearing it, so both loaders empty the list first. Duplicates stay
// and count twice in Count(). With FIgnoreLatin1 on, "A5;0104" adds U+0104, while "80;20AC" adds
// nothing because the euro sign is in Windows-1252.
void TCodePageList::Parse(const QStringList& aLines) {
    for (QString line : aLines) {
        QString code;
        ExtractField(line, QStringLiteral(";"), code);
        if (code.isEmpty() || code.startsWith(u'#')) continue;
        QString unicode;
        ExtractField(line, QStringLiteral(";"), unicode);
        int32_t value = 0;
        // The reset discards whatever a failed conversion left in value; the zero is then rejected
        // as not drawable.
        if (!TryHexDigitsToInt(unicode, value)) value = 0;
        if (!IsDrawableCodepoint(value)) continue;
        if (FIgnoreLatin1 && IsLatin1Repertoire(value)) continue;
        fValues.push_back(value);
    }
}

int32_t TCodePageList::GetUnicodeValue(int aIndex) const {
    // The check comes before the cast to size_t, which would turn a negative index into a huge
    // one.
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fValues[size_t(aIndex)];
}

// A linear search, because the values keep the order of the map and are not sorted.
bool TCodePageList::HasUnicodeValue(int32_t TheUnicodeValue) const {
    return std::find(fValues.begin(), fValues.end(), TheUnicodeValue) != fValues.end();
}

// --- TCodePages
// -------------------------------------------------------------------

bool TCodePages::IsCodePageCovered(const TCodePageFont& aFontContainerList,
                                   const QString& aCodePage) const {
    // A missing bundle or map is no evidence that the font suits the code page;
    // counting it as covered would declare nearly every code page.
    if (!CodePagesResourceGroup) return false;
    try {
        TMemoryStream data;
        CodePagesResourceGroup->SaveResourceToStream(aCodePage + QStringLiteral(".dat"), data);
        TCodePageList list;
        list.SetIgnoreLatin1(true);
        list.LoadFromStream(data);
        const int length = list.Count();
        // A map that holds only Windows-1252 characters is empty after filtering and so counts as
        // not covered.
        if (length == 0) return false;
        int found = 0;
        // Glyph 0 is the missing-glyph shape and -1 means unmapped, so only indexes above 0 count.
        for (int i = 0; i < length; ++i)
            if (aFontContainerList.GlyphIndexByCodepoint(list.GetUnicodeValue(i)) > 0) ++found;
        const double share = length >= kLargeMapLength ? kLargeMapShare : kSmallMapShare;
        return found > 0 && double(found) >= double(length) * share;
    } catch (...) {
        return false;
    }
}

// Bits 5 and 6 try the Unicode block first, so their map is loaded only when that fails.
// aCurrenTCodePageRange matters only for bits 17 to 21: with just bit 18 set in it, bit 18 stays
// if MSWC936 is covered and bit 17 is not tried. Bits 17 and 21, once present, are kept without a
// test.
uint32_t TCodePages::CalculatedCodePageRange1(const TCodePageFont& aFontContainerList,
                                              uint32_t aCurrenTCodePageRange) const {
    if (aFontContainerList.IsSymbol()) return 1u << 31;
    const auto covered = [&](const char* aName) {
        return IsCodePageCovered(aFontContainerList, QString::fromLatin1(aName));
    };
    const auto present = [&](int aBit) { return (aCurrenTCodePageRange & (1u << aBit)) != 0; };
    // Set without a test, since the maps are loaded without the Windows-1252 characters and could
    // not show it.
    uint32_t result = 1u << 0;  // Latin 1
    const auto set = [&](int aBit, bool aCondition) {
        if (aCondition) result |= 1u << aBit;
    };
    set(1, covered("MSWC1250"));
    set(2, covered("MSWC1251"));
    set(3, covered("MSWC1253"));
    set(4, covered("MSWC1254"));
    set(5, aFontContainerList.SupportsCharacterRange(0x0590, 0x05FF) || covered("MSWC1255"));
    set(6, aFontContainerList.SupportsCharacterRange(0x0600, 0x06FF) || covered("MSWC1256"));
    set(7, covered("MSWC1257"));
    set(8, covered("MSWC1258"));
    set(16, covered("MSWC874"));
    // The East Asian bits are only kept, never newly claimed, except Japanese
    // when no other of them is declared: the maps share most of their ideographs,
    // so coverage alone cannot tell the four apart.
    set(17, present(17) || (!present(18) && !present(19) && !present(20) && covered("MSWC932")));
    set(18, present(18) && covered("MSWC936"));
    set(19, present(19) && covered("MSWC949"));
    set(20, present(20) && covered("MSWC950"));
    set(21, present(21));
    set(29, covered("MCROMAN"));
    set(30, covered("OEM"));
    return result;
}

// Unlike the first range, this one ignores what the font declares now, and bits 0 to 15 are never
// set.
uint32_t TCodePages::CalculatedCodePageRange2(const TCodePageFont& aFontContainerList) const {
    if (aFontContainerList.IsSymbol()) return 0;
    static constexpr struct {
        int Bit;
        const char* Name;
    } kRange2[] = {
        {16, "MSWC869"}, {17, "MSWC866"}, {18, "MSWC865"}, {19, "MSWC864"},
        {20, "MSWC863"}, {21, "MSWC862"}, {22, "MSWC861"}, {23, "MSWC860"},
        {24, "MSWC857"}, {25, "MSWC855"}, {26, "MSWC852"}, {27, "MSWC775"},
        {28, "MSWC737"}, {29, "MSWC708"}, {30, "MSWC850"}, {31, "MSWC437"},
    };
    uint32_t result = 0;
    for (const auto& entry : kRange2)
        if (IsCodePageCovered(aFontContainerList, QString::fromLatin1(entry.Name)))
            result |= 1u << entry.Bit;
    return result;
}

TCodePageRanges TCodePages::CalculatedCodePageRanges(
    const TCodePageFont& aFontContainerList) const {
    TCodePageRanges ranges;
    // The font's present value must still be in place here; if it were zeroed beforehand, bits 18
    // to 21 could not be kept.
    ranges.Range1 =
        CalculatedCodePageRange1(aFontContainerList, aFontContainerList.CodePageRange1());
    ranges.Range2 = CalculatedCodePageRange2(aFontContainerList);
    return ranges;
}

}  // namespace qm
