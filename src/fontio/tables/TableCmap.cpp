/*
 * Reads, edits and writes the tables that map character codes to glyphs. Loading copies the stream
 * into memory, walks the encoding records and lets TSubTableReader turn each subtable into a plain
 * list of mappings or variation sequences. Saving goes the other way: a writer per format builds
 * the compact layout from that list, and the table then places the subtables and shares equal
 * ones. In memory, double-byte encodings hold Unicode; their codes are converted after reading and
 * again before writing. Editing methods work on the lists and leave sorting and the removal of
 * duplicates to the writers.
 */
#include "fontio/tables/TableCmap.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

#include "core/GarbageCollector.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/codepages/DoubleByteCodePages.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The highest Unicode code point. Bit vectors indexed by code therefore need one element more than
// this value.
constexpr int32_t kLastCodePoint = 0x10FFFF;
// A reader reports the first few problems of a kind per subtable; a hostile
// subtable may hold millions of them.
constexpr int kMaxWarningsPerKind = 16;

// The bytes of the cmap table, read with bounds: a value outside the bytes reads
// as absent, never as memory beyond them.
class TByteView {
public:
    TByteView(const uint8_t* aData, int64_t aSize) : fData(aData), fSize(aSize) {}
    int64_t Size() const { return fSize; }
    // Tests aCount against the room left instead of adding it to aOffset, so a very large count
    // read from the file cannot overflow the sum. With a limit of 100, offset 98 allows a count of
    // 2 but not 3.
    bool Has(int64_t aOffset, int64_t aCount, int64_t aLimit) const {
        return aOffset >= 0 && aCount >= 0 && aOffset <= aLimit && aCount <= aLimit - aOffset;
    }
    // The readers below do no checking of their own: the caller must have tested the range with
    // Has first. They assemble the values byte by byte, so neither the byte order nor the
    // alignment of the machine matters.
    uint8_t U8(int64_t o) const { return fData[o]; }
    uint16_t U16(int64_t o) const { return uint16_t((fData[o] << 8) | fData[o + 1]); }
    uint32_t U24(int64_t o) const {
        return (uint32_t(fData[o]) << 16) | (uint32_t(fData[o + 1]) << 8) | fData[o + 2];
    }
    uint32_t U32(int64_t o) const { return (uint32_t(U16(o)) << 16) | U16(o + 2); }

private:
    const uint8_t* fData;
    int64_t fSize;
};

// Subtables of these encodings hold codes of a double-byte code page.
int DoubleByteCodePageOf(uint16_t aPlatformID, uint16_t aEncodingID) {
    // 0 means that the codes need no conversion. Loading and saving both ask this function, so a
    // subtable converted to Unicode on the way in is converted back on the way out.
    return aPlatformID == 3 ? WindowsEncodingCodePage(aEncodingID) : 0;
}

// Sorted by code; of several mappings of one code the first added is kept.
std::vector<TCharacterToGlyphIndexMapping> SortedUniqueMappings(
    const TCharacterToGlyphIndexMappings& aMappings) {
    // Works on a copy, so the order of the stored list, which the first-match lookups depend on,
    // stays as it was.
    std::vector<TCharacterToGlyphIndexMapping> result(aMappings.begin(), aMappings.end());
    // The sort must be stable: std::unique keeps the first of equal neighbours, and that is the
    // first one added only if equal codes kept their order.
    std::stable_sort(
        result.begin(), result.end(),
        [](const TCharacterToGlyphIndexMapping& a, const TCharacterToGlyphIndexMapping& b) {
            return a.Character < b.Character;
        });
    result.erase(std::unique(result.begin(), result.end(),
                             [](const TCharacterToGlyphIndexMapping& a,
                                const TCharacterToGlyphIndexMapping& b) {
                                 return a.Character == b.Character;
                             }),
                 result.end());
    return result;
}

// Both limits are inclusive. The writers rely on the result being strictly ascending when they
// compare neighbours to find runs of codes, and on the range when they narrow a code to 8 or 16
// bits.
std::vector<TCharacterToGlyphIndexMapping> MappingsInRange(
    const TCharacterToGlyphIndexMappings& aMappings, int32_t aFirst, int32_t aLast) {
    std::vector<TCharacterToGlyphIndexMapping> result = SortedUniqueMappings(aMappings);
    std::erase_if(result, [&](const TCharacterToGlyphIndexMapping& m) {
        return m.Character < aFirst || m.Character > aLast;
    });
    return result;
}

// --- Reading --------------------------------------------------------------------------

// Adds the mappings of one subtable: at most one per code point, glyphs checked
// against the font's glyph count, and no more mappings than the budget allows
// (a hostile subtable may describe billions of them).
class TSubTableReader {
public:
    // aBase is where the subtable starts within aView. A glyph count of 0 stands for unknown and
    // turns off the check against the count.
    TSubTableReader(TCmapEncodingSubTable& aSubTable, const TByteView& aView, int64_t aBase,
                    uint32_t aNumGlyphs, int64_t aBudget)
        : fSub(aSubTable), fView(aView), fBase(aBase), fNumGlyphs(aNumGlyphs), fBudget(aBudget) {}

    void Read();

private:
    void ReadFormat0();
    void ReadFormat2();
    void ReadFormat4();
    void ReadFormat6();
    void ReadFormat12Or13(uint16_t aFormat);
    void ReadFormat14();

    bool Has(int64_t aOffset, int64_t aCount) const { return fView.Has(aOffset, aCount, fLimit); }
    // The end of the subtable is its declared length or the end of the table, whichever comes
    // first. A length that is too large therefore cannot open up bytes beyond the table, while one
    // that is too small hides the rest of the subtable.
    void SetLimit(int64_t aLength) {
        fLimit = std::min<int64_t>(fView.Size(), fBase + std::max<int64_t>(aLength, 0));
    }
    // Reserves room for aCount mappings or sequences.
    bool Take(int64_t aCount) {
        // The whole range is charged before its first code is read, whether or not its codes turn
        // out to be duplicates. A range that does not fit is refused entirely and leaves the
        // budget unchanged, so a smaller range after it may still be read.
        if (aCount > fBudget) {
            Warn(fBudgetWarnings,
                 QStringLiteral("[cmap encoding format %d] more mappings than code points; %d "
                                "skipped."),
                 {int(fSub.SubTableFormat()), aCount});
            return false;
        }
        fBudget -= aCount;
        return true;
    }
    bool ValidGlyph(uint32_t aGlyph) {
        // A glyph index is stored in 16 bits, so larger values are refused even when the number of
        // glyphs is unknown. With 300 glyphs, 299 is the last valid index.
        if (aGlyph > 0xFFFF || (fNumGlyphs > 0 && aGlyph >= fNumGlyphs)) {
            Warn(fGlyphWarnings,
                 QStringLiteral("[cmap encoding format %d] A character maps to an invalid "
                                "glyphindex %d."),
                 {int(fSub.SubTableFormat()), int64_t(aGlyph)});
            return false;
        }
        return true;
    }
    void Map(uint32_t aCode, uint32_t aGlyph) {
        if (aCode > uint32_t(kLastCodePoint) || !ValidGlyph(aGlyph)) return;
        // One bit per code point, 136 KiB in all, allocated at the first mapping so that subtables
        // without any, such as those of format 14, do not pay for it.
        if (fSeen.empty()) fSeen.resize(size_t(kLastCodePoint) + 1);
        // The first mapping of a code wins. A code refused for its glyph has not been marked, so a
        // later range can still supply it.
        if (fSeen[aCode]) return;
        fSeen[aCode] = true;
        fSub.CharacterToGlyphIndexMappings.Add(int32_t(aCode), uint16_t(aGlyph));
    }
    void Truncated() {
        Warn(fTruncatedWarnings,
             QStringLiteral("[cmap encoding format %d] data beyond the end of the subtable "
                            "skipped."),
             {int(fSub.SubTableFormat())});
    }
    // The counter belongs to one kind of problem in one reader. It keeps counting past the limit,
    // and only the first 16 calls produce a message.
    static void Warn(int& aCounter, const QString& aFormat, const TVarRecs& aArgs) {
        if (aCounter++ < kMaxWarningsPerKind) TWarningCollector::AddFmt(aFormat, aArgs);
    }

    TCmapEncodingSubTable& fSub;
    // Held by reference: the view, and the bytes under it, must outlive the reader.
    const TByteView& fView;
    // The lengths and offsets stored in a subtable are counted from here, not from the start of
    // the table.
    int64_t fBase;
    // The first position after the readable bytes. Read opens it to the whole table, and the
    // format readers narrow it once they know the length.
    int64_t fLimit = 0;
    uint32_t fNumGlyphs;
    int64_t fBudget;
    std::vector<bool> fSeen;
    int fBudgetWarnings = 0;
    int fGlyphWarnings = 0;
    int fTruncatedWarnings = 0;
};

// Reads the format word, records it in the subtable and hands over to the reader of that format.
// The format is set first because the warnings of the readers print it.
void TSubTableReader::Read() {
    // Has compares against fLimit, which is still 0 here; without this line even the format word
    // would count as missing.
    fLimit = fView.Size();
    if (!Has(fBase, 2)) {
        TWarningCollector::Add(QStringLiteral("cmap subtable offset beyond the table; skipped."));
        return;
    }
    const uint16_t format = fView.U16(fBase);
    fSub.SetSubTableFormat(format);
    switch (format) {
        case 0:
            ReadFormat0();
            break;
        case 2:
            ReadFormat2();
            break;
        case 4:
            ReadFormat4();
            break;
        case 6:
            ReadFormat6();
            break;
        case 12:
        case 13:
            ReadFormat12Or13(format);
            break;
        case 14:
            ReadFormat14();
            break;
        default:
            TWarningCollector::AddFmt(QStringLiteral("Unsupported cmap encoding format: Format %d"),
                                      {int(format)});
            // The subtable stays in the list, without mappings. Format 4 is one that SaveToStream
            // can write, whereas the format just read would make it raise an exception.
            fSub.SetSubTableFormat(4);
            break;
    }
}

void TSubTableReader::ReadFormat0() {
    if (!Has(fBase, 6)) return Truncated();
    const uint16_t length = fView.U16(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16(fBase + 4));
    if (length <= 6) {
        TWarningCollector::AddFmt(
            QStringLiteral("Cmap Format 0 seems to be empty as the length value is %d bytes"),
            {int(length)});
        return;
    }
    // Six bytes of header come before one glyph byte per code, so a full subtable has 6 + 256 =
    // 262 bytes. A length of 200 gives the codes 0 to 193.
    int count = length - 6;
    if (length >= 263) {
        TWarningCollector::AddFmt(QStringLiteral("Length Cmap Format 0 is limited to 256 glyphs, "
                                                 "while this table has a length value of %d bytes"),
                                  {int(length)});
        count = 256;
    }
    // Uses the corrected count rather than the declared length, so that a length above 262 does
    // not widen the readable part.
    SetLimit(6 + count);
    for (int i = 0; i < count; ++i) {
        if (!Has(fBase + 6 + i, 1)) return Truncated();
        Map(uint32_t(i), fView.U8(fBase + 6 + i));
    }
}

void TSubTableReader::ReadFormat2() {
    if (!Has(fBase, 6)) return Truncated();
    const uint16_t length = fView.U16(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16(fBase + 4));
    // Too short for the 256 keys that follow the header, so the subtable is left empty.
    if (length < 512) return;
    SetLimit(length);
    if (!Has(fBase + 6, 512)) return Truncated();
    const int64_t subHeaders = fBase + 6 + 512;
    bool singleByteDone = false;
    // Each high byte has a key, the byte distance from the first subheader to its own. The
    // subheader gives the run of low bytes that have entries and the place of their glyphs.
    for (int high = 0; high < 256; ++high) {
        const uint16_t key = fView.U16(fBase + 6 + 2 * high);
        // Key 0 points to the first subheader, which serves the single-byte codes. It is read for
        // the first high byte that has this key; reading it for the others would repeat the same
        // glyphs under each of them.
        if (key == 0) {
            if (singleByteDone) continue;
            singleByteDone = true;
        }
        const int64_t header = subHeaders + key;
        // A bad key costs just this high byte: the loop goes on with the next one.
        if (!Has(header, 8)) {
            Truncated();
            continue;
        }
        const uint16_t firstCode = fView.U16(header);
        const uint16_t entryCount = fView.U16(header + 2);
        const auto idDelta = int16_t(fView.U16(header + 4));
        const uint16_t idRangeOffset = fView.U16(header + 6);
        // Entries past low byte 255 would spill into the codes of the next high byte.
        for (int j = 0; j < entryCount && firstCode + j < 256; ++j) {
            // The range offset is counted from its own word, which lies 6 bytes into the
            // subheader. That is why header + 6 is the starting point and not the start of the
            // glyph array.
            const int64_t at = header + 6 + idRangeOffset + 2 * int64_t(j);
            if (!Has(at, 2)) {
                Truncated();
                break;
            }
            const uint16_t v = fView.U16(at);
            // An entry of 0 means no glyph and has to be tested before the delta is added,
            // otherwise it would become a real glyph index.
            if (v == 0) continue;
            // The sum wraps at 16 bits, which is how a delta can lower an index: 5 + 0xFFFE gives
            // 3.
            Map(uint32_t(high * 256 + firstCode + j), uint16_t(v + idDelta));
        }
    }
}

void TSubTableReader::ReadFormat4() {
    if (!Has(fBase, 14)) return Truncated();
    const uint16_t length = fView.U16(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16(fBase + 4));
    // The file stores twice the number of segments.
    const int segCount = fView.U16(fBase + 6) / 2;
    // The three search fields can be worked out from the segment count. A difference is reported
    // and has no effect on the reading, which goes through the segments in sequence.
    TBinarySearchHeader expected;
    CalcBinarySearchParams(segCount, 2, expected);
    const uint16_t searchRange = fView.U16(fBase + 8);
    const uint16_t entrySelector = fView.U16(fBase + 10);
    const uint16_t rangeShift = fView.U16(fBase + 12);
    if (searchRange != expected.SearchRange)
        TWarningCollector::AddFmt(
            QStringLiteral("Integrity: Cmap SubtableFormat4 SearchRange not correct (%d should be "
                           "%d)."),
            {int(searchRange), int(expected.SearchRange)});
    if (entrySelector != expected.EntrySelector)
        TWarningCollector::AddFmt(
            QStringLiteral("Integrity: Cmap SubtableFormat4 EntrySelector not correct (%d should "
                           "be %d)."),
            {int(entrySelector), int(expected.EntrySelector)});
    if (rangeShift != expected.RangeShift)
        TWarningCollector::AddFmt(
            QStringLiteral("Integrity: Cmap SubtableFormat4 RangeShift not correct (%d should be "
                           "%d)."),
            {int(rangeShift), int(expected.RangeShift)});
    // This ends the loading with an exception, unlike the truncated data and invalid ranges below,
    // which are skipped with a warning.
    if (segCount == 0) RaiseFontException(QStringLiteral("Cmap Format 4 NumberOfSegments=0 !"));
    SetLimit(length);
    const int64_t endCodes = fBase + 14;
    // Four arrays of segCount words follow each other, with one padding word after the first. With
    // 3 segments they start at 14, 22, 28 and 34 from the subtable, and end at 40.
    const int64_t startCodes = endCodes + 2 * int64_t(segCount) + 2;
    const int64_t idDeltas = startCodes + 2 * int64_t(segCount);
    const int64_t idRangeOffsets = idDeltas + 2 * int64_t(segCount);
    // One test covers the four arrays and the padding word, so the loop may read them without
    // further checks.
    if (!Has(endCodes, 8 * int64_t(segCount) + 2)) return Truncated();
    const uint16_t reservedPad = fView.U16(endCodes + 2 * int64_t(segCount));
    if (reservedPad != 0)
        TWarningCollector::AddFmt(
            QStringLiteral("[cmap encoding format 4] ReservedPad in cmap should be 0 but is %d"),
            {int(reservedPad)});
    // The last segment is the terminator and is left out without being read.
    for (int i = 0; i < segCount - 1; ++i) {
        const uint16_t startCode = fView.U16(startCodes + 2 * i);
        const uint16_t endCode = fView.U16(endCodes + 2 * i);
        const uint16_t idDelta = fView.U16(idDeltas + 2 * i);
        const int64_t rangeOffsetAt = idRangeOffsets + 2 * i;
        const uint16_t idRangeOffset = fView.U16(rangeOffsetAt);
        if (endCode < startCode) {
            TWarningCollector::AddFmt(
                QStringLiteral("[cmap encoding format %d] invalid character range %d-%d."),
                {4, int(startCode), int(endCode)});
            continue;
        }
        if (!Take(int64_t(endCode) - startCode + 1)) continue;
        // The counter is wider than 16 bits on purpose: with an end code of 0xFFFF a 16-bit
        // counter would wrap to 0 and the loop would not end.
        for (uint32_t code = startCode; code <= endCode; ++code) {
            if (idRangeOffset == 0) {
                // Without an offset the glyph is the code plus the delta, modulo 65536: code 65
                // with delta 65507 gives glyph 36.
                Map(code, uint16_t(code + idDelta));
                continue;
            }
            // The offset is counted from the word that holds it. With 3 segments the word of
            // segment 1 lies at 36; an offset of 4 leads to 40, the first word after the arrays,
            // and the third code of the segment is found at 44.
            const int64_t at = rangeOffsetAt + idRangeOffset + 2 * int64_t(code - startCode);
            if (!Has(at, 2)) {
                Truncated();
                break;
            }
            uint16_t glyph = fView.U16(at);
            // The delta is not applied to 0, which stands for the missing glyph and has to remain
            // 0.
            if (glyph != 0 && idDelta != 0) glyph = uint16_t(glyph + idDelta);
            Map(code, glyph);
        }
    }
}

void TSubTableReader::ReadFormat6() {
    if (!Has(fBase, 10)) return Truncated();
    const uint16_t length = fView.U16(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16(fBase + 4));
    if (length == 0) return;
    SetLimit(length);
    const uint16_t firstCode = fView.U16(fBase + 6);
    const uint16_t entryCount = fView.U16(fBase + 8);
    // Stops at code 0xFFFF even if the first code and the count together would go beyond it.
    for (int i = 0; i < entryCount && firstCode + i <= 0xFFFF; ++i) {
        if (!Has(fBase + 10 + 2 * i, 2)) return Truncated();
        Map(uint32_t(firstCode + i), fView.U16(fBase + 10 + 2 * i));
    }
}

void TSubTableReader::ReadFormat12Or13(uint16_t aFormat) {
    if (!Has(fBase, 16)) return Truncated();
    // The fields here are 32 bits wide and a reserved word follows the format, so the length lies
    // at 4, the language at 8 and the group count at 12.
    SetLimit(fView.U32(fBase + 4));
    fSub.SetSubTableLanguage(fView.U32(fBase + 8));
    int64_t numGroups = fView.U32(fBase + 12);
    // The groups of 12 bytes that fit into the readable part after the 16-byte header. The maximum
    // with 0 is for a declared length below 16. Because the count is cut to this number, the loop
    // can read its groups without testing each one.
    const int64_t room = std::max<int64_t>(0, (fLimit - fBase - 16) / 12);
    if (numGroups > room) {
        Truncated();
        numGroups = room;
    }
    for (int64_t g = 0; g < numGroups; ++g) {
        const int64_t at = fBase + 16 + 12 * g;
        const uint32_t start = fView.U32(at);
        const uint32_t end = fView.U32(at + 4);
        const uint32_t glyph = fView.U32(at + 8);
        // With both ends within Unicode, the loop over the codes cannot wrap and the range size
        // fits easily into the budget arithmetic.
        if (start > uint32_t(kLastCodePoint) || end > uint32_t(kLastCodePoint) || end < start) {
            TWarningCollector::AddFmt(
                QStringLiteral("[cmap encoding format %d] invalid character range %d-%d."),
                {int(aFormat), int64_t(start), int64_t(end)});
            continue;
        }
        if (!Take(int64_t(end) - start + 1)) continue;
        for (uint32_t code = start; code <= end; ++code) {
            // Format 12 numbers the glyphs along with the codes, format 13 gives the whole range
            // one glyph. For a range from 0x1F600 with glyph 100, code 0x1F602 gets glyph 102 in
            // format 12 and 100 in format 13.
            const uint32_t g2 = aFormat == 12 ? glyph + (code - start) : glyph;
            if (g2 > 0xFFFF) {
                // Called for its warning; the result is known. The remaining codes of the range
                // would have the same or a higher glyph, so the range ends here.
                ValidGlyph(g2);
                break;
            }
            Map(code, g2);
        }
    }
}

void TSubTableReader::ReadFormat14() {
    if (!Has(fBase, 10)) return Truncated();
    SetLimit(fView.U32(fBase + 2));
    int64_t numRecords = fView.U32(fBase + 6);
    // A record takes 11 bytes: a selector of 3 and two offsets of 4 each. The header takes 10.
    const int64_t room = std::max<int64_t>(0, (fLimit - fBase - 10) / 11);
    if (numRecords > room) {
        Truncated();
        numRecords = room;
    }
    // This format fills the list of variation sequences and leaves the character mappings alone,
    // so neither Map nor its record of codes already seen is involved.
    TUnicodeVariationSequences& sequences = fSub.UnicodeVariationSequences();
    for (int64_t r = 0; r < numRecords; ++r) {
        const int64_t at = fBase + 10 + 11 * r;
        const auto selector = int32_t(fView.U24(at));
        const uint32_t defaultOffset = fView.U32(at + 3);
        const uint32_t nonDefaultOffset = fView.U32(at + 7);
        // An offset of 0 means that the selector has no block of this kind. Both blocks may be
        // present for one selector.
        if (defaultOffset != 0) {
            const int64_t block = fBase + defaultOffset;
            if (!Has(block, 4)) {
                Truncated();
            } else {
                const int64_t count = fView.U32(block);
                if (!Has(block + 4, 4 * count)) {
                    Truncated();
                } else {
                    for (int64_t i = 0; i < count; ++i) {
                        const uint32_t first = fView.U24(block + 4 + 4 * i);
                        // The number of further bases after the first, so a range holds one more
                        // than this: first 0x4E00 with 2 covers 0x4E00 to 0x4E02.
                        const uint8_t more = fView.U8(block + 7 + 4 * i);
                        if (first + more > uint32_t(kLastCodePoint)) {
                            TWarningCollector::AddFmt(
                                QStringLiteral("[cmap encoding format %d] invalid character range "
                                               "%d-%d."),
                                {14, int64_t(first), int64_t(first + more)});
                            continue;
                        }
                        // Running out of budget ends this block; the block of explicit glyphs
                        // below is still tried.
                        if (!Take(int64_t(more) + 1)) break;
                        for (uint32_t c = first; c <= first + more; ++c)
                            sequences.AddSequence(int32_t(c), selector, -int32_t(c));
                    }
                }
            }
        }
        if (nonDefaultOffset != 0) {
            const int64_t block = fBase + nonDefaultOffset;
            if (!Has(block, 4)) {
                Truncated();
            } else {
                const int64_t count = fView.U32(block);
                // An entry is 5 bytes, a base of 3 and a glyph of 2. The product is formed in 64
                // bits, so a count near the 32-bit limit does not wrap before the test.
                if (!Has(block + 4, 5 * count)) {
                    Truncated();
                } else if (Take(count)) {
                    for (int64_t i = 0; i < count; ++i) {
                        const uint32_t base = fView.U24(block + 4 + 5 * i);
                        const uint16_t glyph = fView.U16(block + 7 + 5 * i);
                        if (!ValidGlyph(glyph)) continue;
                        sequences.AddSequence(int32_t(base), selector, glyph);
                    }
                }
            }
        }
    }
}

void ReadSubTable(TCmapEncodingSubTable& aSubTable, const TByteView& aView, int64_t aBase,
                  uint32_t aNumGlyphs, int64_t aBudget) {
    // Empties both lists first, so reading into a used subtable replaces its contents instead of
    // adding to them.
    aSubTable.Clear();
    TSubTableReader(aSubTable, aView, aBase, aNumGlyphs, aBudget).Read();
}

// --- Writing --------------------------------------------------------------------------

void WriteFormat0(TStream& s, const TCmapEncodingSubTable& aSub) {
    // Starts with zeros, so codes without a mapping get glyph 0. A glyph above 255 does not fit
    // into the single byte, and its code is left at 0 too.
    uint8_t glyphs[256] = {};
    for (const auto& m : MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 255))
        if (m.GlyphIndex <= 255) glyphs[m.Character] = uint8_t(m.GlyphIndex);
    // Stands in for the length, which SaveToStream fills in once the size is known. The format
    // word before it has already been written there as well.
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aSub.SubTableLanguage()));
    s.WriteBuffer(glyphs, sizeof glyphs);
}

// Writes one unbroken run of codes within 0 to 255; mappings of higher codes are left out.
void WriteFormat6(TStream& s, const TCmapEncodingSubTable& aSub) {
    const auto mappings = MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 255);
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aSub.SubTableLanguage()));
    // Without mappings the subtable still gets one entry: first code 0, count 1, glyph 0.
    if (mappings.empty()) {
        WriteUInt16BE(s, 0);
        WriteUInt16BE(s, 1);
        WriteUInt16BE(s, 0);
        return;
    }
    const int first = mappings.front().Character;
    // The run goes from the lowest to the highest mapped code, and gaps become glyph 0. Mappings
    // for 0x41 and 0x44 give a count of 4, with zeros for 0x42 and 0x43.
    const int count = mappings.back().Character - first + 1;
    std::vector<uint16_t> glyphs(size_t(count), 0);
    for (const auto& m : mappings)
        glyphs[size_t(m.Character - first)] = m.GlyphIndex;
    WriteUInt16BE(s, uint16_t(first));
    WriteUInt16BE(s, uint16_t(count));
    for (uint16_t g : glyphs)
        WriteUInt16BE(s, g);
}

struct TFormat4Segment {
    uint16_t Start = 0;
    uint16_t End = 0;
    // Added to the code modulo 65536 to give the glyph; written as 0 for array segments.
    uint16_t IdDelta = 0;
    // True when the glyphs are listed one by one after the segment arrays instead of being
    // computed from the delta.
    bool IsArray = false;
    size_t First = 0;  // index of the first mapping
};

// Tells whether mapping i + 1 continues i with both the next code and the next glyph. The caller
// must make sure that i + 1 exists.
bool Rises(const std::vector<TCharacterToGlyphIndexMapping>& m, size_t i) {
    return m[i + 1].Character == m[i].Character + 1 && m[i + 1].GlyphIndex == m[i].GlyphIndex + 1;
}

// The segments of a format 4 subtable (without the final 0xFFFF segment) and
// whether they all fit; the ones that do not fit are left out.
std::vector<TFormat4Segment> Format4Segments(const std::vector<TCharacterToGlyphIndexMapping>& m,
                                             bool& aOverflow) {
    // Goes through the sorted mappings once and cuts them into two kinds of segment. A delta
    // segment costs 8 bytes however long it is; an array segment costs 2 more for each code. The
    // choice at each position depends on how long code and glyph keep rising together.
    std::vector<TFormat4Segment> all;
    const size_t n = m.size();
    size_t i = 0;
    while (i < n) {
        size_t deltaRun = 1;
        while (i + deltaRun < n && Rises(m, i + deltaRun - 1))
            ++deltaRun;
        const bool reachesEnd = i + deltaRun == n;
        const bool gapAfter =
            !reachesEnd && m[i + deltaRun].Character != m[i + deltaRun - 1].Character + 1;
        TFormat4Segment seg;
        seg.First = i;
        size_t len;
        // A rising run becomes a delta segment if it has at least four codes, whose array entries
        // would take the 8 bytes of a segment, or if no adjacent code follows that it could share
        // an array with.
        if (deltaRun >= 4 || reachesEnd || gapAfter) {
            len = deltaRun;
            // The subtraction wraps at 16 bits: glyph 36 for code 65 is stored as 65507.
            seg.IdDelta = uint16_t(m[i].GlyphIndex - m[i].Character);
        } else {
            size_t codeRun = 1;
            while (i + codeRun < n && m[i + codeRun].Character == m[i + codeRun - 1].Character + 1)
                ++codeRun;
            len = codeRun;
            // Looks for a place to end the array early. A rising run of nine that starts after the
            // first mapping needs at least ten codes in total.
            if (codeRun >= 10) {
                for (size_t p = i + 1; p < i + codeRun; ++p) {
                    size_t run = 1;
                    while (p + run < i + codeRun && Rises(m, p + run - 1))
                        ++run;
                    if (run >= 9) {
                        // The array stops before the run, which becomes a delta segment in the
                        // next round. Codes 100 to 111 with glyphs 5, 3, 20 to 29 give an array
                        // for 100 and 101 and a delta segment for 102 to 111.
                        len = p - i;
                        break;
                    }
                }
            }
            seg.IsArray = true;
        }
        // The narrowing is sound because the mappings passed in have been limited to codes up to
        // 0xFFFE.
        seg.Start = uint16_t(m[i].Character);
        seg.End = uint16_t(m[i + len - 1].Character);
        all.push_back(seg);
        i += len;
    }
    // Header 16 bytes, 8 per segment (the final one included), 2 per array entry:
    // the length field is 16 bits.
    int64_t size = 16 + 8;
    size_t fitting = 0;
    for (const TFormat4Segment& seg : all) {
        // An array segment of 100 codes adds 8 + 200 = 208 bytes.
        const int64_t add = 8 + (seg.IsArray ? 2 * (int64_t(seg.End) - seg.Start + 1) : 0);
        // Stops at the first segment that does not fit, even if a smaller one further on would.
        // What is written is thus the lower part of the codes, and the writer can name one code
        // from which mappings are missing.
        if (size + add > 0xFFFF) break;
        size += add;
        ++fitting;
    }
    aOverflow = fitting < all.size();
    all.resize(fitting);
    return all;
}

std::vector<TCharacterToGlyphIndexMapping> Format4Mappings(const TCmapEncodingSubTable& aSub) {
    // U+FFFF is the terminator segment's code and is never mapped.
    return MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 0xFFFE);
}

// Turns the sorted mappings into segments, adds the terminator and writes the segments column by
// column, since the format keeps end codes, start codes, deltas and offsets in separate arrays.
// The glyph lists of the array segments follow at the end in segment order.
void WriteFormat4(TStream& s, const TCmapEncodingSubTable& aSub) {
    const auto m = Format4Mappings(aSub);
    bool overflow = false;
    std::vector<TFormat4Segment> segs = Format4Segments(m, overflow);
    if (overflow)
        TWarningCollector::AddFmt(
            QStringLiteral(
                "cmap format 4 subtable is larger than 65535 bytes; mappings from U+%.4x "
                "on are not written."),
            {int(segs.empty() ? 0 : segs.back().End + 1)});
    // The closing segment covers just 0xFFFF. Its delta of 1 makes that code wrap to glyph 0.
    TFormat4Segment last;
    last.Start = last.End = 0xFFFF;
    last.IdDelta = 1;
    segs.push_back(last);
    const int segCount = int(segs.size());
    TBinarySearchHeader header;
    CalcBinarySearchParams(segCount, 2, header);
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aSub.SubTableLanguage()));
    WriteUInt16BE(s, uint16_t(2 * segCount));
    WriteUInt16BE(s, header.SearchRange);
    WriteUInt16BE(s, header.EntrySelector);
    WriteUInt16BE(s, header.RangeShift);
    for (const auto& seg : segs)
        WriteUInt16BE(s, seg.End);
    WriteUInt16BE(s, 0);
    for (const auto& seg : segs)
        WriteUInt16BE(s, seg.Start);
    // Array segments store final glyph indexes, so nothing may be added to them on reading.
    for (const auto& seg : segs)
        WriteUInt16BE(s, seg.IsArray ? 0 : seg.IdDelta);
    int64_t entries = 0;
    for (int k = 0; k < segCount; ++k) {
        const TFormat4Segment& seg = segs[size_t(k)];
        if (!seg.IsArray) {
            WriteUInt16BE(s, 0);
            continue;
        }
        // The distance in bytes from this word to the first glyph of the segment: the words left
        // in the offset array, this one included, plus the glyphs of earlier array segments.
        // Segment 1 of 3 with no earlier glyphs gives 2 * 2 = 4.
        WriteUInt16BE(s, uint16_t(2 * (segCount - k + entries)));
        entries += int64_t(seg.End) - seg.Start + 1;
    }
    // Must visit the segments in the same order as the loop above, which has already fixed where
    // each glyph list begins.
    for (const auto& seg : segs) {
        if (!seg.IsArray) continue;
        // An array segment has no gaps in its codes, so it has one mapping per code and the code
        // distance also counts the mappings.
        for (size_t j = seg.First; j <= seg.First + (seg.End - seg.Start); ++j)
            WriteUInt16BE(s, m[j].GlyphIndex);
    }
}

// The format 2 layout: one group per high byte with mappings.
struct TFormat2MappingGroup {
    int High = 0;
    int FirstCode = 0;
    // The length of the run from the first to the last mapped low byte, gaps included. It is 0 for
    // a font without single-byte codes in this subtable.
    int EntryCount = 0;
    std::vector<uint16_t> Glyphs;  // by low byte - FirstCode
    // -1 means that the group writes its own array. A group that shares is not used as a target
    // itself, so one step always leads to a real array.
    int SharedWith = -1;           // index of the group whose array this one uses
    // The index within the target's glyphs at which this group's run starts.
    int SharedWindow = 0;
    // What has to be added to the target's glyphs to get those of this group; 0 when the group has
    // its own array.
    uint16_t IdDelta = 0;
    // Set once another group uses this array, so that the array is not given up later in favour of
    // a third one.
    bool IsTarget = false;
    int64_t ArrayOffset = 0;  // from the start of all arrays
};

// Builds the double-byte layout in three steps that must run in this order: the constructor
// collects a glyph run per high byte, Share finds runs that can reuse part of another, and Write
// assigns offsets and writes the result.
class TFormat2MappingGroups {
public:
    explicit TFormat2MappingGroups(const std::vector<TCharacterToGlyphIndexMapping>& aMappings);
    void Share();
    void Write(TStream& s, uint32_t aLanguage);

private:
    bool Matches(const TFormat2MappingGroup& aGroup, const TFormat2MappingGroup& aTarget,
                 int aWindow, uint16_t& aDelta) const;
    std::vector<TFormat2MappingGroup> fGroups;  // ascending by high byte; high byte 0 first
};

TFormat2MappingGroups::TFormat2MappingGroups(
    const std::vector<TCharacterToGlyphIndexMapping>& aMappings) {
    // High byte 0 always has the single-byte subheader.
    fGroups.push_back(TFormat2MappingGroup{});
    // Relies on ascending codes: the mappings of one high byte then arrive together, and the low
    // byte cannot fall below FirstCode.
    for (const auto& m : aMappings) {
        const int high = m.Character >> 8;
        const int low = m.Character & 0xFF;
        if (high != fGroups.back().High) {
            TFormat2MappingGroup group;
            group.High = high;
            fGroups.push_back(group);
        }
        TFormat2MappingGroup& g = fGroups.back();
        if (g.Glyphs.empty()) g.FirstCode = low;
        // Growing the run fills the gap before the new entry with 0. Codes 0x8140 and 0x8143 with
        // glyphs 10 and 13 give FirstCode 0x40 and the run 10, 0, 0, 13.
        g.Glyphs.resize(size_t(low - g.FirstCode + 1), 0);
        g.Glyphs[size_t(low - g.FirstCode)] = m.GlyphIndex;
        g.EntryCount = int(g.Glyphs.size());
    }
}

bool TFormat2MappingGroups::Matches(const TFormat2MappingGroup& aGroup,
                                    const TFormat2MappingGroup& aTarget, int aWindow,
                                    uint16_t& aDelta) const {
    // The first entries fix the only possible delta, and the rest of the run is tested against it.
    // A group 10, 11, 0, 13 matches a window 3, 4, 0, 6 with delta 7. The group must not be empty.
    aDelta = uint16_t(aGroup.Glyphs[0] - aTarget.Glyphs[size_t(aWindow)]);
    for (int k = 0; k < aGroup.EntryCount; ++k) {
        const uint16_t v = aTarget.Glyphs[size_t(aWindow + k)];
        const uint16_t mine = aGroup.Glyphs[size_t(k)];
        // Gaps must coincide, because a 0 in the array is read as no glyph before any delta is
        // applied.
        if (v == 0 ? mine != 0 : mine != uint16_t(v + aDelta)) return false;
    }
    return true;
}

// Lets a group use part of an earlier group's array if the glyphs differ by one constant. Short
// runs are handled first, and within one length the groups are taken from the last to the first.
// Empty runs are left out, which Matches depends on.
void TFormat2MappingGroups::Share() {
    for (int count = 1; count <= 255; ++count) {
        for (int gi = int(fGroups.size()) - 1; gi >= 0; --gi) {
            TFormat2MappingGroup& group = fGroups[size_t(gi)];
            // A group other groups point into keeps its own array.
            if (group.EntryCount != count || group.IsTarget) continue;
            for (int ti = 0; ti < gi && group.SharedWith < 0; ++ti) {
                TFormat2MappingGroup& target = fGroups[size_t(ti)];
                // A group that already borrows has no array of its own to offer, and a shorter run
                // could not contain this one.
                if (target.SharedWith >= 0 || target.EntryCount < count) continue;
                const int lastWindow = std::max(0, target.EntryCount - count - 2);
                for (int w = 0; w <= lastWindow; ++w) {
                    uint16_t delta = 0;
                    if (!Matches(group, target, w, delta)) continue;
                    group.SharedWith = ti;
                    group.SharedWindow = w;
                    group.IdDelta = delta;
                    target.IsTarget = true;
                    break;
                }
            }
        }
    }
}

void TFormat2MappingGroups::Write(TStream& s, uint32_t aLanguage) {
    // Offsets are given out first, since a group that shares needs the final offset of its target,
    // and the subheaders are written before any array.
    int64_t offset = 0;
    for (auto& g : fGroups) {
        if (g.SharedWith >= 0) continue;
        g.ArrayOffset = offset;
        offset += 2 * int64_t(g.EntryCount);
    }
    // High bytes without a group keep key 0 and so point to the first subheader, the one for
    // single-byte codes. The others get 8 bytes per subheader: group 3 has key 24.
    uint16_t keys[256] = {};
    for (size_t k = 0; k < fGroups.size(); ++k)
        keys[fGroups[k].High] = uint16_t(8 * k);
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aLanguage));
    for (uint16_t key : keys)
        WriteUInt16BE(s, key);
    const auto count = int64_t(fGroups.size());
    for (int64_t k = 0; k < count; ++k) {
        const TFormat2MappingGroup& g = fGroups[size_t(k)];
        const int64_t arrayOffset =
            g.SharedWith >= 0 ? fGroups[size_t(g.SharedWith)].ArrayOffset + 2 * g.SharedWindow
                              : g.ArrayOffset;
        WriteUInt16BE(s, uint16_t(g.FirstCode));
        WriteUInt16BE(s, uint16_t(g.EntryCount));
        WriteUInt16BE(s, g.IdDelta);
        // The distance from this word, 6 bytes into subheader k, to the glyphs behind the last
        // subheader. With 2 subheaders, k = 1 and an array offset of 6, the word lies at 14 and
        // the glyphs at 16 + 6 = 22, so 8 is written.
        WriteUInt16BE(s, uint16_t(arrayOffset + 8 * (count - k) - 6));
    }
    for (const auto& g : fGroups)
        if (g.SharedWith < 0)
            for (uint16_t glyph : g.Glyphs)
                WriteUInt16BE(s, glyph);
}

// Codes are limited to 16 bits here, which keeps the high byte within the 256 keys.
void WriteFormat2(TStream& s, const TCmapEncodingSubTable& aSub) {
    TFormat2MappingGroups groups(MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 0xFFFF));
    groups.Share();
    groups.Write(s, aSub.SubTableLanguage());
}

void WriteFormat12Or13(TStream& s, const TCmapEncodingSubTable& aSub, uint16_t aFormat) {
    const auto m = MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, kLastCodePoint);
    WriteUInt16BE(s, 0);
    WriteUInt32BE(s, 0);
    WriteUInt32BE(s, aSub.SubTableLanguage());
    // The number of groups is known only after they have been written, so the place is remembered
    // and filled in at the end.
    const int64_t countAt = s.Position();
    WriteUInt32BE(s, 0);
    uint32_t groups = 0;
    size_t i = 0;
    while (i < m.size()) {
        size_t j = i;
        // Extends the group while the codes are adjacent and the glyph rises by one in format 12
        // or stays the same in format 13. Codes 0x41 to 0x44 with glyphs 5, 6, 7, 20 give two
        // groups in format 12.
        while (j + 1 < m.size() && m[j + 1].Character == m[j].Character + 1 &&
               m[j + 1].GlyphIndex == (aFormat == 12 ? m[j].GlyphIndex + 1 : m[j].GlyphIndex))
            ++j;
        WriteUInt32BE(s, uint32_t(m[i].Character));
        WriteUInt32BE(s, uint32_t(m[j].Character));
        WriteUInt32BE(s, m[i].GlyphIndex);
        ++groups;
        i = j + 1;
    }
    const int64_t end = s.Position();
    s.SetPosition(countAt);
    WriteUInt32BE(s, groups);
    // Returns to the end, so that the stream is left where a plain sequential writer would leave
    // it.
    s.SetPosition(end);
}

// The sequences of one selector, split by whether the base keeps its normal glyph or gets one of
// its own, because the file stores the two kinds in separate blocks.
struct TExportSel {
    int32_t Selector = 0;
    std::vector<int32_t> DefaultUVS;                          // bases
    std::vector<std::pair<int32_t, uint16_t>> NonDefaultUVS;  // base, glyph
};

void WriteFormat14(TStream& s, const TCmapEncodingSubTable& aSub) {
    std::vector<TVariationSequence> seqs = aSub.UnicodeVariationSequences().Items();
    // Sorting by selector and then base brings each selector's sequences together and makes the
    // bases ascend, which the grouping and the range building below both need.
    std::stable_sort(
        seqs.begin(), seqs.end(), [](const TVariationSequence& a, const TVariationSequence& b) {
            return a.Selector != b.Selector ? a.Selector < b.Selector : a.Base < b.Base;
        });
    std::vector<TExportSel> selectors;
    for (size_t i = 0; i < seqs.size(); ++i) {
        const TVariationSequence& q = seqs[i];
        if (q.Selector < 0 || q.Selector > kLastCodePoint || q.Base < 0 ||
            q.Base > kLastCodePoint || q.GlyphIndex > 0xFFFF)
            continue;
        // One sequence per base and selector: the first added.
        if (i > 0 && seqs[i - 1].Selector == q.Selector && seqs[i - 1].Base == q.Base) continue;
        if (selectors.empty() || selectors.back().Selector != q.Selector)
            selectors.push_back(TExportSel{q.Selector, {}, {}});
        // A negative value marks a sequence that uses the normal glyph of its base; the reader
        // stores it as the negated code.
        if (q.GlyphIndex < 0)
            selectors.back().DefaultUVS.push_back(q.Base);
        else
            selectors.back().NonDefaultUVS.emplace_back(q.Base, uint16_t(q.GlyphIndex));
    }
    const int64_t start = s.Position() - 2;  // the format word is already written
    WriteUInt32BE(s, 0);
    WriteUInt32BE(s, uint32_t(selectors.size()));
    const int64_t records = s.Position();
    // The records come first, with offsets of 0, because the blocks they point to have not been
    // placed yet. An offset that stays 0 says that the selector has no such block.
    for (size_t k = 0; k < selectors.size(); ++k) {
        WriteUInt24BE(s, uint32_t(selectors[k].Selector));
        WriteUInt32BE(s, 0);
        WriteUInt32BE(s, 0);
    }
    for (size_t k = 0; k < selectors.size(); ++k) {
        const TExportSel& sel = selectors[k];
        uint32_t defaultOffset = 0;
        uint32_t nonDefaultOffset = 0;
        if (!sel.DefaultUVS.empty()) {
            defaultOffset = uint32_t(s.Position() - start);
            std::vector<std::pair<int32_t, int>> ranges;
            for (int32_t base : sel.DefaultUVS) {
                // A range stores its length minus one in a byte, so it ends at 256 bases. A run of
                // 300 becomes two ranges with the values 255 and 43.
                if (!ranges.empty() && ranges.back().second < 255 &&
                    ranges.back().first + ranges.back().second + 1 == base)
                    ++ranges.back().second;
                else
                    ranges.emplace_back(base, 0);
            }
            WriteUInt32BE(s, uint32_t(ranges.size()));
            for (const auto& [first, more] : ranges) {
                WriteUInt24BE(s, uint32_t(first));
                WriteUInt8(s, uint8_t(more));
            }
        }
        if (!sel.NonDefaultUVS.empty()) {
            nonDefaultOffset = uint32_t(s.Position() - start);
            WriteUInt32BE(s, uint32_t(sel.NonDefaultUVS.size()));
            for (const auto& [base, glyph] : sel.NonDefaultUVS) {
                WriteUInt24BE(s, uint32_t(base));
                WriteUInt16BE(s, glyph);
            }
        }
        // Goes back to fill in the two offsets, which follow the 3-byte selector in the 11-byte
        // record, and then returns to the end for the next selector.
        const int64_t back = s.Position();
        s.SetPosition(records + 11 * int64_t(k) + 3);
        WriteUInt32BE(s, defaultOffset);
        WriteUInt32BE(s, nonDefaultOffset);
        s.SetPosition(back);
    }
}

}  // namespace

// -----------------------------------------------------------------------------------------
// TCmapEncodingSubTable

void TCmapEncodingSubTable::LoadFromStream(TStream& aStream, uint32_t aNumberOfGlyphs,
                                           int64_t aMaxMappings) {
    // Takes everything the stream returns as one subtable that begins at its first byte.
    const QByteArray bytes = aStream.ReadAll();
    const TByteView view(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    ReadSubTable(*this, view, 0, aNumberOfGlyphs, aMaxMappings);
}

void TCmapEncodingSubTable::SaveToStream(TStream& aStream) const {
    // Everything is built in a separate stream, because the length must be filled in afterwards.
    // It also means that an unsupported format raises its exception before aStream has received
    // anything.
    TMemoryStream s;
    WriteUInt16BE(s, FSubTableFormat);
    switch (FSubTableFormat) {
        case 0:
            WriteFormat0(s, *this);
            break;
        case 2:
            WriteFormat2(s, *this);
            break;
        case 4:
            WriteFormat4(s, *this);
            break;
        case 6:
            WriteFormat6(s, *this);
            break;
        case 12:
        case 13:
            WriteFormat12Or13(s, *this, FSubTableFormat);
            break;
        case 14:
            WriteFormat14(s, *this);
            break;
        default:
            RaiseFontExceptionFmt(
                QStringLiteral("Unsupported cmap encoding format: Format %d Version %d"),
                {int(FSubTableFormat), int64_t(FSubTableLanguage)});
    }
    const int64_t size = s.Size();
    // The writers left the length at 0. Formats 12 and 13 have it at 4, behind a reserved word,
    // and format 14 at 2, in both cases 32 bits wide. The older formats have a 16-bit length at 2.
    if (FSubTableFormat >= 12) {
        s.SetPosition(FSubTableFormat == 14 ? 2 : 4);
        WriteUInt32BE(s, uint32_t(size));
    } else {
        s.SetPosition(2);
        WriteUInt16BE(s, uint16_t(size));
    }
    aStream.WriteBuffer(s.Memory(), size);
}

// Copies by writing the source and reading it back. The copy therefore holds what the source's
// format can express: in format 0, for example, a code above 255 does not come across. An
// unsupported format raises an exception.
void TCmapEncodingSubTable::Assign(const TCmapEncodingSubTable& aSource) {
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    stream.SetPosition(0);
    // The 0 stands for an unknown number of glyphs, so no mapping is dropped for exceeding it.
    LoadFromStream(stream, 0);
    FSubTableFormat = aSource.FSubTableFormat;
    // Set again because the stream does not carry the language in full: format 14 has no such
    // field, and the older formats keep 16 bits of it.
    FSubTableLanguage = aSource.FSubTableLanguage;
}

void TCmapEncodingSubTable::Clear() {
    CharacterToGlyphIndexMappings.Clear();
    fUnicodeVariationSequences.Clear();
}

int32_t TCmapEncodingSubTable::GetGlyphIndex(int32_t aCharacter) const {
    // A linear search that returns the first match in list order, the same mapping that the
    // writers keep for a code added twice. -1 means that the code is not mapped, whereas 0 is a
    // stored mapping to glyph 0.
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.Character == aCharacter) return m.GlyphIndex;
    return -1;
}

bool TCmapEncodingSubTable::GlyphHasMappings(int32_t aGlyphIndex) const {
    return GlyphsFirstMapping(aGlyphIndex) >= 0;
}

int32_t TCmapEncodingSubTable::GlyphsFirstMapping(int32_t aGlyphIndex) const {
    // The first match in list order, which is not necessarily the lowest code, since the list is
    // not kept sorted.
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex == aGlyphIndex) return m.Character;
    return -1;
}

bool TCmapEncodingSubTable::IsEmpty() const {
    return CharacterToGlyphIndexMappings.Count() == 0 && fUnicodeVariationSequences.Count() == 0;
}

bool TCmapEncodingSubTable::SupportsSupplementaryPlanes() const {
    return FSubTableFormat == 12 || FSubTableFormat == 13;
}

bool TCmapEncodingSubTable::HasCharacterInUnicodeRange(int32_t aStart, int32_t aEnd) const {
    // Both ends are included. A mapping to glyph 0 does not count as having the character.
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex != 0 && m.Character >= aStart && m.Character <= aEnd) return true;
    return false;
}

void TCmapEncodingSubTable::RemoveAbove64K() {
    CharacterToGlyphIndexMappings.RemoveIf(
        [](const TCharacterToGlyphIndexMapping& m) { return m.Character > 0xFFFF; });
}

void TCmapEncodingSubTable::ConvertFromMacToMicrosoftUnicodeBMPOnly() {
    // The callback does two jobs: it returns true for mappings to drop, and it rewrites the code
    // of those that stay. Glyph 0 and codes without a Unicode value are dropped.
    CharacterToGlyphIndexMappings.RemoveIf([](TCharacterToGlyphIndexMapping& m) {
        if (m.GlyphIndex == 0) return true;
        const int32_t unicode = MacRomanToUnicode(m.Character);
        if (unicode < 0) return true;
        m.Character = unicode;
        return false;
    });
}

void TCmapEncodingSubTable::DeleteCharacterValue(int32_t aGlyphIndex, int32_t aCharacter) {
    CharacterToGlyphIndexMappings.RemoveIf([&](const TCharacterToGlyphIndexMapping& m) {
        return m.GlyphIndex == aGlyphIndex && m.Character == aCharacter;
    });
}

void TCmapEncodingSubTable::AddCharacterToGlyphIndexMappings(int32_t aGlyphIndex,
                                                             int32_t aCharacter) {
    CharacterToGlyphIndexMappings.Add(aCharacter, uint16_t(aGlyphIndex));
}

void TCmapEncodingSubTable::DeleteGlyphMappings(int32_t aGlyphIndex) {
    // Removing comes before renumbering. The other way round, the next glyph would move down to
    // aGlyphIndex and be removed as well. Deleting glyph 5 turns a mapping to 7 into one to 6.
    CharacterToGlyphIndexMappings.RemoveIf(
        [&](const TCharacterToGlyphIndexMapping& m) { return m.GlyphIndex == aGlyphIndex; });
    for (auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex > aGlyphIndex) --m.GlyphIndex;
    auto& seqs = fUnicodeVariationSequences.Items();
    std::erase_if(seqs, [&](const TVariationSequence& q) { return q.GlyphIndex == aGlyphIndex; });
    for (auto& q : seqs)
        if (q.GlyphIndex > aGlyphIndex) --q.GlyphIndex;
}

void TCmapEncodingSubTable::InsertGlyphMappings(int32_t aGlyphIndex) {
    // The counterpart of DeleteGlyphMappings: makes room for a new glyph at aGlyphIndex. After an
    // insertion at 5, a mapping to 5 points to 6, and the new glyph has no mappings yet.
    for (auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex >= aGlyphIndex) ++m.GlyphIndex;
    for (auto& q : fUnicodeVariationSequences.Items())
        if (q.GlyphIndex >= 0 && q.GlyphIndex >= aGlyphIndex) ++q.GlyphIndex;
}

void TCmapEncodingSubTable::Swap(int32_t aGlyph1, int32_t aGlyph2) {
    // Decides both directions from the old value, so the two glyphs change places in one pass
    // without a temporary index.
    auto swapped = [&](int32_t g) { return g == aGlyph1 ? aGlyph2 : g == aGlyph2 ? aGlyph1 : g; };
    for (auto& m : CharacterToGlyphIndexMappings)
        m.GlyphIndex = uint16_t(swapped(m.GlyphIndex));
    for (auto& q : fUnicodeVariationSequences.Items())
        if (q.GlyphIndex >= 0) q.GlyphIndex = swapped(q.GlyphIndex);
}

bool TCmapEncodingSubTable::RemoveInvalidMappings(int32_t aNumberOfGlyphs) {
    const qsizetype removed =
        CharacterToGlyphIndexMappings.RemoveIf([&](const TCharacterToGlyphIndexMapping& m) {
            if (m.GlyphIndex < aNumberOfGlyphs) return false;
            TWarningCollector::AddFmt(
                QStringLiteral("[fixed] TCmapEncodingSubTable with FSubTableFormat %d has illegal "
                               "mapping from glyph index %d to character %d."),
                {int(FSubTableFormat), int(m.GlyphIndex), int(m.Character)});
            return true;
        });
    const auto removedSequences =
        std::erase_if(fUnicodeVariationSequences.Items(),
                      [&](const TVariationSequence& q) { return q.GlyphIndex >= aNumberOfGlyphs; });
    return removed > 0 || removedSequences > 0;
}

bool TCmapEncodingSubTable::Format4Overflows() const {
    if (FSubTableFormat != 4) return false;
    bool overflow = false;
    // Uses the same mappings and the same segmentation as WriteFormat4, so the answer agrees with
    // what saving would do. Apart from the flag the result is discarded.
    Format4Segments(Format4Mappings(*this), overflow);
    return overflow;
}

// -----------------------------------------------------------------------------------------
// TCmapMappingTable

TCmapEncodingTableEntry* TCmapMappingTable::Add(uint16_t aPlatformID, uint16_t aEncodingID,
                                                uint16_t aFormat) {
    // Finds the place that keeps the entries ordered by platform and then encoding. A new entry
    // goes behind existing ones with the same pair; it does not replace them.
    qsizetype at = 0;
    while (at < EncodingTableEntries.Count()) {
        const TCmapEncodingTableEntry* e = EncodingTableEntries[at];
        if (e->PlatFormID > aPlatformID ||
            (e->PlatFormID == aPlatformID && e->PlatformSpecificEncodingID > aEncodingID))
            break;
        ++at;
    }
    auto entry = std::make_unique<TCmapEncodingTableEntry>(
        aPlatformID, aEncodingID, std::make_unique<TCmapEncodingSubTable>(aFormat));
    // The list takes ownership; the returned pointer is for immediate use and becomes invalid when
    // the entry is deleted.
    TCmapEncodingTableEntry* raw = entry.get();
    EncodingTableEntries.Insert(at, std::move(entry));
    return raw;
}

void TCmapMappingTable::AddMapping(uint16_t aPlatformID, uint16_t aEncodingID, int32_t aCharacter,
                                   uint16_t aGlyphIndex) {
    TCmapEncodingTableEntry* entry = Find(aPlatformID, aEncodingID);
    if (entry == nullptr)
        entry = EncodingTableEntries.AddNew<TCmapEncodingTableEntry>(
            aPlatformID, aEncodingID, std::make_unique<TCmapEncodingSubTable>(4));
    // The argument order changes here: this method takes the character first, the subtable's
    // method the glyph.
    entry->CmapEncodingSubTable->AddCharacterToGlyphIndexMappings(aGlyphIndex, aCharacter);
}

TCmapEncodingTableEntry* TCmapMappingTable::Find(uint16_t aPlatformID, uint16_t aEncodingID) const {
    // Searches from the end, so of several entries with the same pair the last one is found.
    for (qsizetype i = EncodingTableEntries.Count() - 1; i >= 0; --i) {
        TCmapEncodingTableEntry* e = EncodingTableEntries[i];
        if (e->PlatFormID == aPlatformID && e->PlatformSpecificEncodingID == aEncodingID) return e;
    }
    return nullptr;
}

void TCmapMappingTable::Clear() {
    // Large maps are freed on the collector's thread.
    while (EncodingTableEntries.Count() > 0)
        TGarbageCollector::Collect(
            EncodingTableEntries.ExtractAt(EncodingTableEntries.Count() - 1));
}

// -----------------------------------------------------------------------------------------
// TTableCmap

TTableCmap::TTableCmap(const TTag& aTableTag)
    : TFontTable(aTableTag), fCmapMappingTable(std::make_unique<TCmapMappingTable>()) {
    CheckTableTag(aTableTag, "cmap", "TTableCmap");
}

TTableCmap::~TTableCmap() = default;

void TTableCmap::Clear() {
    fCmapMappingTable->Clear();
}

void TTableCmap::LoadFromStream(TStream& aStream) {
    Clear();
    const QByteArray bytes = aStream.ReadAll();
    const TByteView view(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    // The glyph count is good for one load: it is taken here and reset, so a later load without a
    // new count runs with 0, which turns the count check off.
    const uint32_t numGlyphs = FInitialNumGlyphs;
    FInitialNumGlyphs = 0;
    if (!view.Has(0, 4, view.Size())) {
        TWarningCollector::Add(QStringLiteral("cmap table is too short; no mapping read."));
        return;
    }
    FTableVersionNumber = view.U16(0);
    int numTables = view.U16(2);
    if (!view.Has(4, 8 * int64_t(numTables), view.Size())) {
        TWarningCollector::Add(
            QStringLiteral("cmap table holds fewer encoding records than it counts."));
        // Keeps the records that are really there: a table of 30 bytes has room for (30 - 4) / 8 =
        // 3 of them, whatever its count says.
        numTables = int((view.Size() - 4) / 8);
    }
    // Shared by the subtables of the table, and reduced by what each one produced, so many records
    // pointing at the same large subtable cannot multiply the work without end.
    int64_t budget = kMaxTableMappings;
    for (int i = 0; i < numTables; ++i) {
        const uint16_t platform = view.U16(4 + 8 * i);
        const uint16_t encoding = view.U16(6 + 8 * i);
        const uint32_t offset = view.U32(8 + 8 * i);
        // A repeated pair is skipped and the first one stays. Platform 1 is exempt, so several of
        // its subtables with the same encoding can exist side by side.
        if (platform != 1 && fCmapMappingTable->Find(platform, encoding) != nullptr) {
            TWarningCollector::AddFmt(
                QStringLiteral("CmapEncodingSubTable with PlatFormID %d and "
                               "PlatformSpecificEncodingID %d already exists"),
                {int(platform), int(encoding)});
            continue;
        }
        // The 4 is a placeholder; reading the subtable sets the real format.
        TCmapEncodingSubTable& sub =
            *fCmapMappingTable->Add(platform, encoding, 4)->CmapEncodingSubTable;
        ReadSubTable(sub, view, offset, numGlyphs,
                     std::min(budget, TCmapEncodingSubTable::kMaxSubtableMappings));
        budget -= sub.GetCount() + sub.UnicodeVariationSequences().Count();

        if (const int codePage = DoubleByteCodePageOf(platform, encoding)) {
            // Replaces each code by its Unicode value in place and drops codes the code page does
            // not define. From here on, lookups and edits can treat the subtable like any other
            // Unicode one.
            sub.CharacterToGlyphIndexMappings.RemoveIf([&](TCharacterToGlyphIndexMapping& m) {
                const int32_t unicode = DoubleByteCodeToUnicode(m.Character, codePage);
                if (unicode < 0) return true;
                m.Character = unicode;
                return false;
            });
        }
        // The language is kept for platform 1 with an encoding other than 0 and reset to 0
        // everywhere else.
        if (sub.SubTableLanguage() != 0) {
            if (platform == 1 && encoding == 0) {
                TWarningCollector::AddFmt(
                    QStringLiteral("cmap. The Macintosh Roman subtable has a non-zero language "
                                   "value. PID %d PSEID %d LV %d"),
                    {int(platform), int(encoding), int64_t(sub.SubTableLanguage())});
                sub.SetSubTableLanguage(0);
            } else if (platform != 1) {
                TWarningCollector::AddFmt(
                    QStringLiteral("cmap. A non-mac subtable has a non-zero language value. PID "
                                   "%d PSEID %d LV %d"),
                    {int(platform), int(encoding), int64_t(sub.SubTableLanguage())});
                sub.SetSubTableLanguage(0);
            }
        }
    }
}

void TTableCmap::SaveToStream(TStream& aStream) {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    const auto count = qsizetype(entries.Count());
    std::vector<QByteArray> blobs;
    std::vector<uint32_t> offsets;
    // The first subtable follows the 4-byte header and the 8-byte records. The subtables are
    // produced before anything is written, because the records must already contain their offsets.
    int64_t next = 4 + 8 * int64_t(count);
    for (const TCmapEncodingTableEntry* entry : entries) {
        const TCmapEncodingSubTable& source = *entry->CmapEncodingSubTable;
        TMemoryStream written;
        // Converts back into a temporary subtable, so the one in memory keeps its Unicode codes.
        // Characters that the code page lacks, or that lie outside 16 bits, are not written.
        if (const int codePage =
                DoubleByteCodePageOf(entry->PlatFormID, entry->PlatformSpecificEncodingID)) {
            TCmapEncodingSubTable converted(source.SubTableFormat());
            converted.SetSubTableLanguage(source.SubTableLanguage());
            for (const auto& m : source.CharacterToGlyphIndexMappings) {
                if (m.Character < 0 || m.Character > 0xFFFF) continue;
                const int32_t code = UnicodeToDoubleByteCode(char16_t(m.Character), codePage);
                if (code >= 0) converted.CharacterToGlyphIndexMappings.Add(code, m.GlyphIndex);
            }
            converted.SaveToStream(written);
        } else {
            source.SaveToStream(written);
        }
        QByteArray bytes = written.Bytes();
        uint32_t offset = uint32_t(next);
        for (size_t k = 0; k < blobs.size(); ++k) {
            // Equal bytes are stored once and both records point to them. With two identical
            // subtables of 100 bytes, both offsets are 4 + 16 = 20.
            if (!blobs[k].isEmpty() && blobs[k] == bytes) {
                offset = offsets[k];
                // An empty blob marks a shared subtable: it adds nothing to the next offset, is
                // not compared again and is skipped when the blobs are written.
                bytes.clear();
                break;
            }
        }
        next += bytes.size();
        blobs.push_back(bytes);
        offsets.push_back(offset);
    }
    WriteUInt16BE(aStream, FTableVersionNumber);
    WriteUInt16BE(aStream, uint16_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        WriteUInt16BE(aStream, entries[i]->PlatFormID);
        WriteUInt16BE(aStream, entries[i]->PlatformSpecificEncodingID);
        WriteUInt32BE(aStream, offsets[size_t(i)]);
    }
    for (const QByteArray& bytes : blobs)
        if (!bytes.isEmpty()) aStream.WriteBytes(bytes);
}

bool TTableCmap::IsEmpty() {
    // Asking has a side effect: entries without mappings and sequences are deleted. The loop runs
    // backwards so that a deletion does not shift entries still to be visited.
    auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        if (entries[i]->CmapEncodingSubTable->IsEmpty()) entries.Delete(i);
    return entries.Count() == 0;
}

qsizetype TTableCmap::GetNumberOfEncodingTables() const {
    return fCmapMappingTable->EncodingTableEntries.Count();
}

uint32_t TTableCmap::GetEncodingEntry(qsizetype aIndex) const {
    const TCmapEncodingTableEntry* e = GetCmapEncodingTableEntry(aIndex);
    // The encoding is in the upper half and the platform in the lower: platform 3 with encoding 10
    // gives 0x000A0003.
    return (uint32_t(e->PlatformSpecificEncodingID) << 16) | e->PlatFormID;
}

TCmapEncodingTableEntry* TTableCmap::GetCmapEncodingTableEntry(qsizetype aIndex) const {
    return fCmapMappingTable->EncodingTableEntries[aIndex];
}

TCmapEncodingTableEntry* TTableCmap::GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                                     uint16_t aEncodingID) const {
    return fCmapMappingTable->Find(aPlatformID, aEncodingID);
}

TCmapEncodingSubTable* TTableCmap::GetCmapEncodingSubTable(uint16_t aPlatformID,
                                                           uint16_t aEncodingID) const {
    TCmapEncodingTableEntry* e = fCmapMappingTable->Find(aPlatformID, aEncodingID);
    // The subtable still belongs to the entry, so callers must not delete it or keep it beyond the
    // entry's life.
    return e ? e->CmapEncodingSubTable.get() : nullptr;
}

TCmapEncodingTableEntry* TTableCmap::AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    // Platforms other than 0 and 3 keep format 0, which has room for 256 codes and glyphs up to
    // 255. For 0 and 3 the encoding decides: format 12 where codes above 0xFFFF are expected, 14
    // for variation sequences, otherwise 4.
    uint16_t format = 0;
    if (aPlatformID == 0)
        format = aEncodingID == 4 ? 12 : aEncodingID == 5 ? 14 : 4;
    else if (aPlatformID == 3)
        format = aEncodingID == 10 ? 12 : 4;
    return fCmapMappingTable->Add(aPlatformID, aEncodingID, format);
}

void TTableCmap::AddForLastResort() {
    // In format 13 a whole range of codes shares one glyph, so a font with one glyph per block of
    // characters needs few groups.
    fCmapMappingTable->Add(3, 10, 13);
}

void TTableCmap::DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    auto& entries = fCmapMappingTable->EncodingTableEntries;
    // Removes each entry with this pair, not just the one Find would return, and runs backwards
    // because deleting shifts the later entries.
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        if (entries[i]->PlatFormID == aPlatformID &&
            entries[i]->PlatformSpecificEncodingID == aEncodingID)
            entries.Delete(i);
}

void TTableCmap::Add(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aCharacter,
                     uint16_t aGlyphIndex) {
    // The character is 16 bits wide here; AddCharacterEx accepts higher code points.
    fCmapMappingTable->AddMapping(aPlatformID, aEncodingID, aCharacter, aGlyphIndex);
}

void TTableCmap::AddCharacterEx(int32_t aGlyphIndex, int32_t aCodePoint, bool aIsUnicodeFont) {
    // -1 means that the character has no Mac code, in which case the platform 1 subtables are left
    // unchanged.
    int32_t mac = -1;
    if (aIsUnicodeFont) {
        // These control codes keep their own value instead of being looked up.
        if (aCodePoint == 0 || aCodePoint == 8 || aCodePoint == 9 || aCodePoint == 13 ||
            aCodePoint == 29)
            mac = aCodePoint;
        else
            mac = UnicodeToMacRoman(aCodePoint);
    } else if (aCodePoint >= 0xF000 && aCodePoint <= 0xF0FF) {
        // The symbol range maps straight onto the Mac codes: 0xF041 becomes 0x41.
        mac = aCodePoint - 0xF000;
    }
    for (TCmapEncodingTableEntry* entry : fCmapMappingTable->EncodingTableEntries) {
        TCmapEncodingSubTable& sub = *entry->CmapEncodingSubTable;
        if (entry->PlatFormID == 1) {
            // Code 240 is the Apple logo, which no font of ours may claim.
            if (mac >= 0) sub.AddCharacterToGlyphIndexMappings(mac == 240 ? 0 : aGlyphIndex, mac);
        } else if (aCodePoint <= 0xFFFF || sub.SupportsSupplementaryPlanes()) {
            // Code points above 0xFFFF go just to subtables of format 12 or 13.
            sub.AddCharacterToGlyphIndexMappings(aGlyphIndex, aCodePoint);
        }
    }
}

int32_t TTableCmap::GetGlyphIndexFromUnicodeCharMapping(int32_t aValue) const {
    // The size of the value selects the subtable, and there is no fallback to the other one. -1
    // can mean a missing subtable or an unmapped character.
    const TCmapEncodingSubTable* sub =
        aValue > 0xFFFF ? GetCmapEncodingSubTable(3, 10) : GetCmapEncodingSubTable(3, 1);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

int32_t TTableCmap::GetGlyphIndexFromSymbolCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
    // Symbol subtables keep their codes from 0xF000 upwards, so a caller passes 0x41 to find
    // 0xF041.
    return sub ? sub->GetGlyphIndex(aValue + 0xF000) : -1;
}

int32_t TTableCmap::GetGlyphIndexFromMacCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(1, 0);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

bool TTableCmap::GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aEncodingID,
                                              int32_t& aGlyphIndex, int32_t aCharacter) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(aPlatformID, aEncodingID);
    if (sub == nullptr) return false;
    for (const auto& m : sub->CharacterToGlyphIndexMappings) {
        // aGlyphIndex is both input and output: on entry it is the lowest glyph the caller
        // accepts, and it stays unchanged when the result is false. Passing the last result plus
        // one finds a further mapping of the same character if a later glyph has one.
        if (m.Character == aCharacter && m.GlyphIndex >= aGlyphIndex) {
            aGlyphIndex = m.GlyphIndex;
            return true;
        }
    }
    return false;
}

int32_t TTableCmap::GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const {
    // The code is first turned into Unicode and looked up there; the Mac subtable is the second
    // choice. A mapping to glyph 0 counts as found and prevents the second lookup.
    const int32_t unicode = StandardEncodingToUnicode(aCode);
    if (unicode < 0) return -1;
    const int32_t glyph = GetGlyphIndexFromUnicodeCharMapping(unicode);
    if (glyph >= 0) return glyph;
    const int32_t mac = UnicodeToMacRoman(unicode);
    return mac >= 0 ? GetGlyphIndexFromMacCharMapping(mac) : -1;
}

int32_t TTableCmap::GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 1);
    return sub ? sub->GlyphsFirstMapping(aGlyphIndex) : -1;
}

int32_t TTableCmap::GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
    if (sub == nullptr) return -1;
    const int32_t code = sub->GlyphsFirstMapping(aGlyphIndex);
    // Undoes the 0xF000 offset. Lower codes, and the -1 for no mapping, are returned as they are.
    return code >= 0xF000 ? code - 0xF000 : code;
}

void TTableCmap::GetMinMaxIndexValues(int32_t& aFirst, int32_t& aLast, int32_t& aLastGlyph,
                                      int32_t& aFirstGlyph) const {
    // The glyphs start at -1 and the codes at 0, which is what the caller gets if nothing is
    // mapped. Note the parameter order: the glyph of the last code comes before that of the first.
    aFirst = 0;
    aLast = 0;
    aFirstGlyph = -1;
    aLastGlyph = -1;
    // Shared by both visits below, so the second one extends the range found by the first instead
    // of starting afresh.
    bool any = false;
    auto visit = [&](const TCmapEncodingSubTable* sub) {
        if (sub == nullptr) return;
        for (const auto& m : sub->CharacterToGlyphIndexMappings) {
            if (m.GlyphIndex == 0) continue;
            if (!any || m.Character < aFirst) {
                aFirst = m.Character;
                aFirstGlyph = m.GlyphIndex;
            }
            if (!any || m.Character > aLast) {
                aLast = m.Character;
                aLastGlyph = m.GlyphIndex;
            }
            any = true;
        }
    };
    const TCmapEncodingSubTable* bmp = GetCmapEncodingSubTable(3, 0);
    // The symbol subtable takes precedence over the Unicode one; the two are not combined. The
    // subtable for the full Unicode range is added in either case.
    visit(bmp ? bmp : GetCmapEncodingSubTable(3, 1));
    visit(GetCmapEncodingSubTable(3, 10));
}

namespace {

// The mappings of the Mac Roman subtable as (Mac code, Unicode, glyph), glyph 0
// and codes without a Unicode equivalent left out.
template <typename F>
void ForEachMacMapping(const TCmapEncodingSubTable* aMac, F aVisit) {
    if (aMac == nullptr) return;
    for (const auto& m : aMac->CharacterToGlyphIndexMappings) {
        if (m.GlyphIndex == 0) continue;
        const int32_t unicode = MacRomanToUnicode(m.Character);
        if (unicode >= 0) aVisit(m.Character, unicode, m.GlyphIndex);
    }
}

}  // namespace

void TTableCmap::ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID,
                                uint16_t aDestEncodingID) {
    // The old subtable goes without being copied: the new one is filled from the Mac Roman
    // subtable, and stays empty if that is absent or the target is neither (3, 0) nor (3, 1).
    DeletePlatform(aPlatformID, aSourceEncodingID);
    TCmapEncodingSubTable& dest =
        *fCmapMappingTable->Add(aPlatformID, aDestEncodingID, 4)->CmapEncodingSubTable;
    const bool toSymbol = aPlatformID == 3 && aDestEncodingID == 0;
    const bool toUnicode = aPlatformID == 3 && aDestEncodingID == 1;
    ForEachMacMapping(GetCmapEncodingSubTable(1, 0),
                      [&](int32_t mac, int32_t unicode, uint16_t glyph) {
                          if (toSymbol)
                              dest.AddCharacterToGlyphIndexMappings(glyph, mac + 0xF000);
                          else if (toUnicode)
                              dest.AddCharacterToGlyphIndexMappings(glyph, unicode);
                      });
}

void TTableCmap::CopyFromMacintoshRomanToSymbol() {
    TCmapEncodingSubTable* symbol = GetCmapEncodingSubTable(3, 0);
    if (symbol == nullptr) RaiseFontException(QStringLiteral("cmap has no (3, 0) subtable"));
    // Unlike ChangePlatform, this keeps the existing entry and refills its subtable, so it must
    // already exist. The format is set as well because Clear empties the lists and nothing else.
    symbol->Clear();
    symbol->SetSubTableFormat(4);
    ForEachMacMapping(GetCmapEncodingSubTable(1, 0), [&](int32_t mac, int32_t, uint16_t glyph) {
        symbol->AddCharacterToGlyphIndexMappings(glyph, mac + 0xF000);
    });
}

void TTableCmap::DeleteGlyphMappings(int32_t aGlyphIndex) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->DeleteGlyphMappings(aGlyphIndex);
}

void TTableCmap::InsertGlyphMappings(int32_t aGlyphIndex) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->InsertGlyphMappings(aGlyphIndex);
}

void TTableCmap::Swap(int32_t aGlyph1, int32_t aGlyph2) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->Swap(aGlyph1, aGlyph2);
}

bool TTableCmap::RemoveInvalidMappings(int32_t aNumberOfGlyphs) {
    bool any = false;
    // The call stands to the left of the operator, so it runs for each subtable even after an
    // earlier one has reported a change.
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        any = e->CmapEncodingSubTable->RemoveInvalidMappings(aNumberOfGlyphs) || any;
    return any;
}

bool TTableCmap::AddFullMapsForFormat4Overflow() {
    // Collects the mappings before the loop below adds entries to the list being walked here. It
    // takes them from the Unicode subtables that are too large for format 4.
    std::vector<TCharacterToGlyphIndexMapping> full;
    for (const TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries) {
        const bool unicode =
            e->PlatFormID == 0 || (e->PlatFormID == 3 && e->PlatformSpecificEncodingID == 1);
        if (unicode && e->CmapEncodingSubTable->Format4Overflows())
            for (const auto& m : e->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
                full.push_back(m);
    }
    // No overflow means nothing to do, and no new subtables are created.
    if (full.empty()) return false;
    bool changed = false;
    const std::pair<uint16_t, uint16_t> targets[] = {{0, 4}, {3, 10}};
    for (const auto& [platform, encoding] : targets) {
        TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(platform, encoding);
        if (sub == nullptr)
            sub = fCmapMappingTable->Add(platform, encoding, 12)->CmapEncodingSubTable.get();
        // Records which codes the target already maps, so existing mappings win and a code that
        // occurs in two overflowing subtables is added once.
        std::vector<bool> present(size_t(kLastCodePoint) + 1);
        for (const auto& m : sub->CharacterToGlyphIndexMappings)
            if (m.Character >= 0 && m.Character <= kLastCodePoint)
                present[size_t(m.Character)] = true;
        for (const auto& m : full) {
            if (m.Character < 0 || m.Character > kLastCodePoint || present[size_t(m.Character)])
                continue;
            present[size_t(m.Character)] = true;
            sub->CharacterToGlyphIndexMappings.Add(m);
            changed = true;
        }
    }
    return changed;
}

void TTableCmap::SaveGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    // Writes one count and its codes per subtable, without naming the subtable.
    // LoadGlyphMappingsFromStream walks the entries in the same backward order, so it needs a
    // table with the same entries in the same sequence.
    for (qsizetype i = entries.Count() - 1; i >= 0; --i) {
        std::vector<int32_t> codes;
        for (const auto& m : entries[i]->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
            if (m.GlyphIndex == aGlyphIndex) codes.push_back(m.Character);
        WriteWord(aStream, uint16_t(codes.size()));
        for (int32_t code : codes)
            WriteLongWord(aStream, uint32_t(code));
    }
}

void TTableCmap::LoadGlyphMappingsFromStream(TStream& aStream, int32_t aGlyphIndex) {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i) {
        const uint16_t count = ReadWord(aStream);
        // Each code takes 4 bytes; the size is checked before the first of them is read.
        CheckAvailable(aStream, 4 * int64_t(count));
        for (int k = 0; k < count; ++k)
            entries[i]->CmapEncodingSubTable->AddCharacterToGlyphIndexMappings(
                aGlyphIndex, int32_t(ReadLongWord(aStream)));
    }
}

void TTableCmap::SaveToOtherFontGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
    // The platform and encoding accompany each code because another font may have different
    // subtables, so position alone would not identify the target.
    struct TRecord {
        uint16_t Platform, Encoding;
        uint32_t Code;
    };
    std::vector<TRecord> records;
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        for (const auto& m : entries[i]->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
            if (m.GlyphIndex == aGlyphIndex)
                records.push_back({entries[i]->PlatFormID, entries[i]->PlatformSpecificEncodingID,
                                   uint32_t(m.Character)});
    // One count for the records of the whole table, in contrast to SaveGlyphMappingsToStream,
    // which writes one for each subtable. A record takes 8 bytes.
    WriteWord(aStream, uint16_t(records.size()));
    for (const TRecord& r : records) {
        WriteWord(aStream, r.Platform);
        WriteWord(aStream, r.Encoding);
        WriteLongWord(aStream, r.Code);
    }
}

}  // namespace qm
