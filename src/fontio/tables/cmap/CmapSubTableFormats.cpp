/*
 * Converts cmap subtables of formats 0, 2, 4, 6, 12, 13 and 14 between big-endian bytes and the
 * lists of a TCmapEncodingSubTable. Reading clears the lists, then TSubTableReader sets the
 * format, narrows its byte limit to the stated length and passes codes through Map, which drops
 * repeats and invalid glyphs; format 14 fills the variation sequences instead. Writing goes
 * through a memory stream: the format word, then a body made from sorted, unique entries, and last
 * the length, patched over the zero that the body function left for it.
 */
#include "fontio/tables/cmap/CmapSubTableFormats.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/tables/cmap/CmapEncodingSubTable.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr int32_t kLastCodePoint = 0x10FFFF;
// A reader reports the first few problems of a kind per subtable; a hostile
// subtable may hold millions of them.
constexpr int kMaxWarningsPerKind = 16;

// Sorted by code; of several mappings of one code the first added is kept.
std::vector<TCharacterToGlyphIndexMapping> SortedUniqueMappings(
    const TCharacterToGlyphIndexMappings& aMappings) {
    // Works on a copy, so the subtable's own order stays. Stability matters here, as std::unique
    // keeps the first of equal neighbours: 65 to 3, 66 to 4, 65 to 9 gives 65 to 3, 66 to 4.
    std::vector<TCharacterToGlyphIndexMapping> result(aMappings.begin(), aMappings.end());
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

std::vector<TCharacterToGlyphIndexMapping> MappingsInRange(
    const TCharacterToGlyphIndexMappings& aMappings, int32_t aFirst, int32_t aLast) {
    // Both ends are inclusive. The result is sorted and free of repeats, which the run searches
    // and the front/back arithmetic of the format writers depend on.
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
    TSubTableReader(TCmapEncodingSubTable& aSubTable, TByteReader& aView, int64_t aBase,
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

    // Whether aCount bytes at aOffset lie inside the subtable's part of the table.
    bool Has(int64_t aOffset, int64_t aCount) const {
        // Offsets count from the start of the view, as fLimit does, not from fBase. Comparing
        // aCount with the room left avoids the sum aOffset + aCount, which could overflow.
        return aOffset >= 0 && aCount >= 0 && aOffset <= fLimit && aCount <= fLimit - aOffset;
    }
    void SetLimit(int64_t aLength) {
        // aLength counts from fBase and cannot push the limit past the view: base 100 and length
        // 50 in a view of 120 bytes give a limit of 120.
        fLimit = std::min<int64_t>(fView.Size(), fBase + std::max<int64_t>(aLength, 0));
    }
    // Reserves room for aCount mappings or sequences.
    bool Take(int64_t aCount) {
        // A request is granted whole or not at all. A refused one leaves the budget as it was, so
        // a later, smaller range may still be read.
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
        // Glyph indexes are stored in 16 bits, so a larger one is refused even when fNumGlyphs is
        // 0, which turns off the check against the glyph count.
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
        // Codes past the last code point are dropped without a warning. The test also keeps the
        // word index below kSeenWords, so the capped resize below is always large enough.
        if (aCode > uint32_t(kLastCodePoint) || !ValidGlyph(aGlyph)) return;
        // A bit per code up to the highest seen so far: most subtables stop
        // at the BMP, and clearing bits for the whole code space cost more
        // than reading them.
        const size_t word = aCode / 64;
        // Doubling keeps the number of resizes small for ascending codes. Code 65 lies in word 1,
        // bit 1, so an empty fSeen grows to two words.
        if (word >= fSeen.size())
            fSeen.resize(std::min(std::max(word + 1, fSeen.size() * 2), kSeenWords));
        const uint64_t bit = uint64_t(1) << (aCode % 64);
        // The first mapping of a code wins; later ones are skipped without a warning.
        if (fSeen[word] & bit) return;
        fSeen[word] |= bit;
        fSub.CharacterToGlyphIndexMappings.Add(int32_t(aCode), uint16_t(aGlyph));
    }
    void Truncated() {
        Warn(fTruncatedWarnings,
             QStringLiteral("[cmap encoding format %d] data beyond the end of the subtable "
                            "skipped."),
             {int(fSub.SubTableFormat())});
    }
    static void Warn(int& aCounter, const QString& aFormat, const TVarRecs& aArgs) {
        if (aCounter++ < kMaxWarningsPerKind) TWarningCollector::AddFmt(aFormat, aArgs);
    }

    TCmapEncodingSubTable& fSub;
    TByteReader& fView;
    int64_t fBase;
    // One past the last readable byte, counted from the start of the view. Read opens it to the
    // whole view and the format readers narrow it once they know the length.
    int64_t fLimit = 0;
    uint32_t fNumGlyphs;
    // How many more mappings or sequences may be requested. Codes that Map later drops have still
    // been paid for.
    int64_t fBudget;
    // 0x110000 codes at 64 to a word make 17408 words.
    static constexpr size_t kSeenWords = (size_t(kLastCodePoint) + 64) / 64;
    std::vector<uint64_t> fSeen;
    int fBudgetWarnings = 0;
    int fGlyphWarnings = 0;
    int fTruncatedWarnings = 0;
};

void TSubTableReader::Read() {
    // The stated length is not known yet, so the header fields are checked against the whole
    // table.
    fLimit = fView.Size();
    if (!Has(fBase, 2)) {
        TWarningCollector::Add(QStringLiteral("cmap subtable offset beyond the table; skipped."));
        return;
    }
    const uint16_t format = fView.U16At(fBase);
    // Set before the format's reader runs, because the warnings quote the format from the
    // subtable.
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
            // An unknown format leaves an empty format 4 subtable, which can be written again,
            // whereas WriteCmapSubTable raises for a format it does not know.
            fSub.SetSubTableFormat(4);
            break;
    }
}

void TSubTableReader::ReadFormat0() {
    if (!Has(fBase, 6)) return Truncated();
    const uint16_t length = fView.U16At(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16At(fBase + 4));
    if (length <= 6) {
        TWarningCollector::AddFmt(
            QStringLiteral("Cmap Format 0 seems to be empty as the length value is %d bytes"),
            {int(length)});
        return;
    }
    // The 6 header bytes are followed by one glyph byte per code, so a length of 262 covers all
    // 256 codes and a length of 106 only codes 0 to 99. The budget is not charged, since there are
    // at most 256 codes.
    int count = length - 6;
    if (length >= 263) {
        TWarningCollector::AddFmt(QStringLiteral("Length Cmap Format 0 is limited to 256 glyphs, "
                                                 "while this table has a length value of %d bytes"),
                                  {int(length)});
        count = 256;
    }
    SetLimit(6 + count);
    for (int i = 0; i < count; ++i) {
        // Mappings read before the data ran out are kept.
        if (!Has(fBase + 6 + i, 1)) return Truncated();
        Map(uint32_t(i), fView.U8At(fBase + 6 + i));
    }
}

void TSubTableReader::ReadFormat2() {
    if (!Has(fBase, 6)) return Truncated();
    const uint16_t length = fView.U16At(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16At(fBase + 4));
    // A length that cannot hold the 256 keys gives no mappings and no warning.
    if (length < 512) return;
    SetLimit(length);
    if (!Has(fBase + 6, 512)) return Truncated();
    const int64_t subHeaders = fBase + 6 + 512;
    bool singleByteDone = false;
    for (int high = 0; high < 256; ++high) {
        const uint16_t key = fView.U16At(fBase + 6 + 2 * high);
        // Key 0 leads to the single-byte subheader, and high bytes without codes of their own
        // carry it too. It is followed once; otherwise its entries would be mapped again under
        // each of those high bytes.
        if (key == 0) {
            if (singleByteDone) continue;
            singleByteDone = true;
        }
        // The key is a byte offset into the subheaders, which are 8 bytes each, so key 16 is the
        // third one.
        const int64_t header = subHeaders + key;
        if (!Has(header, 8)) {
            Truncated();
            continue;
        }
        const uint16_t firstCode = fView.U16At(header);
        const uint16_t entryCount = fView.U16At(header + 2);
        const auto idDelta = int16_t(fView.U16At(header + 4));
        const uint16_t idRangeOffset = fView.U16At(header + 6);
        // Entries past low byte 255 would spill into the codes of the next high byte.
        for (int j = 0; j < entryCount && firstCode + j < 256; ++j) {
            // idRangeOffset counts from its own position, 6 bytes into the subheader, to the glyph
            // of firstCode.
            const int64_t at = header + 6 + idRangeOffset + 2 * int64_t(j);
            if (!Has(at, 2)) {
                Truncated();
                break;
            }
            const uint16_t v = fView.U16At(at);
            // Zero means no glyph; adding idDelta would turn it into a real index.
            if (v == 0) continue;
            // The delta wraps at 16 bits. High byte 0x81 with firstCode 0x40 and j = 2 gives code
            // 0x8142.
            Map(uint32_t(high * 256 + firstCode + j), uint16_t(v + idDelta));
        }
    }
}

void TSubTableReader::ReadFormat4() {
    if (!Has(fBase, 14)) return Truncated();
    const uint16_t length = fView.U16At(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16At(fBase + 4));
    // The field holds twice the number of segments.
    const int segCount = fView.U16At(fBase + 6) / 2;
    TBinarySearchHeader expected;
    // The search fields are recomputed only to be compared. A mismatch gives a warning and the
    // segments are read all the same.
    CalcBinarySearchParams(segCount, 2, expected);
    const uint16_t searchRange = fView.U16At(fBase + 8);
    const uint16_t entrySelector = fView.U16At(fBase + 10);
    const uint16_t rangeShift = fView.U16At(fBase + 12);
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
    // Unlike the other problems here, which warn and skip, a subtable without segments raises and
    // ends the load.
    if (segCount == 0) RaiseFontException(QStringLiteral("Cmap Format 4 NumberOfSegments=0 !"));
    SetLimit(length);
    const int64_t endCodes = fBase + 14;
    // The extra 2 bytes are the reserved word between the end and start codes. With three segments
    // and fBase 0 the end codes lie at 14, start codes at 22, deltas at 28, range offsets at 34
    // and the glyph array at 40.
    const int64_t startCodes = endCodes + 2 * int64_t(segCount) + 2;
    const int64_t idDeltas = startCodes + 2 * int64_t(segCount);
    const int64_t idRangeOffsets = idDeltas + 2 * int64_t(segCount);
    // Covers the four arrays and the reserved word at once, so the segment loop reads them without
    // further checks; only glyph array entries are tested one by one.
    if (!Has(endCodes, 8 * int64_t(segCount) + 2)) return Truncated();
    const uint16_t reservedPad = fView.U16At(endCodes + 2 * int64_t(segCount));
    if (reservedPad != 0)
        TWarningCollector::AddFmt(
            QStringLiteral("[cmap encoding format 4] ReservedPad in cmap should be 0 but is %d"),
            {int(reservedPad)});
    // The last segment is the terminator for 0xFFFF and gives no mappings.
    for (int i = 0; i < segCount - 1; ++i) {
        const uint16_t startCode = fView.U16At(startCodes + 2 * i);
        const uint16_t endCode = fView.U16At(endCodes + 2 * i);
        const uint16_t idDelta = fView.U16At(idDeltas + 2 * i);
        const int64_t rangeOffsetAt = idRangeOffsets + 2 * i;
        const uint16_t idRangeOffset = fView.U16At(rangeOffsetAt);
        if (endCode < startCode) {
            TWarningCollector::AddFmt(
                QStringLiteral("[cmap encoding format %d] invalid character range %d-%d."),
                {4, int(startCode), int(endCode)});
            continue;
        }
        // The whole range is charged before it is walked, so overlapping segments cannot make the
        // loop run on without bound.
        if (!Take(int64_t(endCode) - startCode + 1)) continue;
        // The counter is wider than 16 bits because an end code of 0xFFFF would otherwise wrap to
        // 0 and never end the loop.
        for (uint32_t code = startCode; code <= endCode; ++code) {
            if (idRangeOffset == 0) {
                // Wraps at 16 bits: code 65 with delta 0xFFC2 gives 0x10003, which becomes glyph
                // 3.
                Map(code, uint16_t(code + idDelta));
                continue;
            }
            // The offset counts from the segment's own idRangeOffset word. With that word at 34
            // and an offset of 6, the start code's glyph is at 40 and that of the third code at
            // 44.
            const int64_t at = rangeOffsetAt + idRangeOffset + 2 * int64_t(code - startCode);
            if (!Has(at, 2)) {
                Truncated();
                break;
            }
            uint16_t glyph = fView.U16At(at);
            // A zero entry stays the missing glyph and takes no delta.
            if (glyph != 0 && idDelta != 0) glyph = uint16_t(glyph + idDelta);
            Map(code, glyph);
        }
    }
}

void TSubTableReader::ReadFormat6() {
    if (!Has(fBase, 10)) return Truncated();
    const uint16_t length = fView.U16At(fBase + 2);
    fSub.SetSubTableLanguage(fView.U16At(fBase + 4));
    if (length == 0) return;
    SetLimit(length);
    const uint16_t firstCode = fView.U16At(fBase + 6);
    const uint16_t entryCount = fView.U16At(fBase + 8);
    // Stops at 0xFFFF, so a first code near the top cannot carry the range beyond 16 bits.
    for (int i = 0; i < entryCount && firstCode + i <= 0xFFFF; ++i) {
        if (!Has(fBase + 10 + 2 * i, 2)) return Truncated();
        Map(uint32_t(firstCode + i), fView.U16At(fBase + 10 + 2 * i));
    }
}

void TSubTableReader::ReadFormat12Or13(uint16_t aFormat) {
    if (!Has(fBase, 16)) return Truncated();
    SetLimit(fView.U32At(fBase + 4));
    fSub.SetSubTableLanguage(fView.U32At(fBase + 8));
    int64_t numGroups = fView.U32At(fBase + 12);
    // Whole 12-byte groups that fit after the 16-byte header: a length of 52 leaves room for 3.
    // Cutting the count to this is what lets the loop read groups without checking each.
    const int64_t room = std::max<int64_t>(0, (fLimit - fBase - 16) / 12);
    if (numGroups > room) {
        Truncated();
        numGroups = room;
    }
    for (int64_t g = 0; g < numGroups; ++g) {
        const int64_t at = fBase + 16 + 12 * g;
        const uint32_t start = fView.U32At(at);
        const uint32_t end = fView.U32At(at + 4);
        const uint32_t glyph = fView.U32At(at + 8);
        if (start > uint32_t(kLastCodePoint) || end > uint32_t(kLastCodePoint) || end < start) {
            TWarningCollector::AddFmt(
                QStringLiteral("[cmap encoding format %d] invalid character range %d-%d."),
                {int(aFormat), int64_t(start), int64_t(end)});
            continue;
        }
        if (!Take(int64_t(end) - start + 1)) continue;
        for (uint32_t code = start; code <= end; ++code) {
            // In format 12 the glyph rises with the code; in format 13 the whole group shares one
            // glyph.
            const uint32_t g2 = aFormat == 12 ? glyph + (code - start) : glyph;
            if (g2 > 0xFFFF) {
                // Called for its warning only. The glyphs of the codes that follow are the same or
                // higher, so the rest of the group is given up after one report.
                ValidGlyph(g2);
                break;
            }
            Map(code, g2);
        }
    }
}

void TSubTableReader::ReadFormat14() {
    if (!Has(fBase, 10)) return Truncated();
    // Format 14 has no language and no reserved word, so its 32-bit length directly follows the
    // format.
    SetLimit(fView.U32At(fBase + 2));
    int64_t numRecords = fView.U32At(fBase + 6);
    // Records are 11 bytes: a 3-byte selector and two 4-byte offsets.
    const int64_t room = std::max<int64_t>(0, (fLimit - fBase - 10) / 11);
    if (numRecords > room) {
        Truncated();
        numRecords = room;
    }
    TUnicodeVariationSequences& sequences = fSub.UnicodeVariationSequences();
    for (int64_t r = 0; r < numRecords; ++r) {
        const int64_t at = fBase + 10 + 11 * r;
        const auto selector = int32_t(fView.U24At(at));
        const uint32_t defaultOffset = fView.U32At(at + 3);
        const uint32_t nonDefaultOffset = fView.U32At(at + 7);
        if (defaultOffset != 0) {
            // Offsets count from the start of the subtable, and 0 means that the selector has no
            // such list.
            const int64_t block = fBase + defaultOffset;
            if (!Has(block, 4)) {
                Truncated();
            } else {
                const int64_t count = fView.U32At(block);
                // The count is held in 64 bits, so the product cannot overflow whatever the field
                // says.
                if (!Has(block + 4, 4 * count)) {
                    Truncated();
                } else {
                    for (int64_t i = 0; i < count; ++i) {
                        const uint32_t first = fView.U24At(block + 4 + 4 * i);
                        // Counts the codes after the first, so 0 means a single one.
                        const uint8_t more = fView.U8At(block + 7 + 4 * i);
                        if (first + more > uint32_t(kLastCodePoint)) {
                            TWarningCollector::AddFmt(
                                QStringLiteral("[cmap encoding format %d] invalid character range "
                                               "%d-%d."),
                                {14, int64_t(first), int64_t(first + more)});
                            continue;
                        }
                        // A refused range ends this selector's default list; its non-default list
                        // is still tried.
                        if (!Take(int64_t(more) + 1)) break;
                        // The negated code as glyph index marks the default sequence: first 0x4E00
                        // with 2 more gives three sequences with indexes -0x4E00 to -0x4E02.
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
                const int64_t count = fView.U32At(block);
                // The budget is taken for the whole list at once, so a list that is too long is
                // skipped entirely and entries with an invalid glyph are still charged.
                if (!Has(block + 4, 5 * count)) {
                    Truncated();
                } else if (Take(count)) {
                    for (int64_t i = 0; i < count; ++i) {
                        const uint32_t base = fView.U24At(block + 4 + 5 * i);
                        const uint16_t glyph = fView.U16At(block + 7 + 5 * i);
                        if (!ValidGlyph(glyph)) continue;
                        sequences.AddSequence(int32_t(base), selector, glyph);
                    }
                }
            }
        }
    }
}

// --- Writing --------------------------------------------------------------------------

void WriteFormat0(TStream& s, const TCmapEncodingSubTable& aSub) {
    uint8_t glyphs[256] = {};
    // An entry is one byte, so mappings to glyphs above 255 cannot be stored and their codes stay
    // at glyph 0.
    for (const auto& m : MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 255))
        if (m.GlyphIndex <= 255) glyphs[m.Character] = uint8_t(m.GlyphIndex);
    // Placeholder for the length, which WriteCmapSubTable fills in. The other body functions leave
    // one too.
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aSub.SubTableLanguage()));
    s.WriteBuffer(glyphs, sizeof glyphs);
}

void WriteFormat6(TStream& s, const TCmapEncodingSubTable& aSub) {
    const auto mappings = MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 255);
    WriteUInt16BE(s, 0);
    WriteUInt16BE(s, uint16_t(aSub.SubTableLanguage()));
    if (mappings.empty()) {
        // Without mappings a single entry is written that gives code 0 glyph 0, so the array is
        // not empty.
        WriteUInt16BE(s, 0);
        WriteUInt16BE(s, 1);
        WriteUInt16BE(s, 0);
        return;
    }
    const int first = mappings.front().Character;
    // One entry per code from first to last: codes 32 to 126 make 95. Codes without a mapping in
    // between get glyph 0.
    const int count = mappings.back().Character - first + 1;
    std::vector<uint16_t> glyphs(size_t(count), 0);
    for (const auto& m : mappings)
        glyphs[size_t(m.Character - first)] = m.GlyphIndex;
    WriteUInt16BE(s, uint16_t(first));
    WriteUInt16BE(s, uint16_t(count));
    for (uint16_t g : glyphs)
        WriteUInt16BE(s, g);
}

// A run of consecutive codes, both ends included. Without IsArray the glyph is code + IdDelta
// modulo 65536; with it the glyphs are the mappings from First on, one for each code, which works
// because the run has no gaps.
struct TFormat4Segment {
    uint16_t Start = 0;
    uint16_t End = 0;
    uint16_t IdDelta = 0;
    bool IsArray = false;
    size_t First = 0;  // index of the first mapping
};

// Needs i + 1 to be a valid index. The sums are made as int, so glyph 65535 is not followed by
// glyph 0.
bool Rises(const std::vector<TCharacterToGlyphIndexMapping>& m, size_t i) {
    return m[i + 1].Character == m[i].Character + 1 && m[i + 1].GlyphIndex == m[i].GlyphIndex + 1;
}

// The segments of a format 4 subtable (without the final 0xFFFF segment) and
// whether they all fit; the ones that do not fit are left out.
std::vector<TFormat4Segment> Format4Segments(const std::vector<TCharacterToGlyphIndexMapping>& m,
                                             bool& aOverflow) {
    std::vector<TFormat4Segment> all;
    const size_t n = m.size();
    size_t i = 0;
    while (i < n) {
        // Counts how far code and glyph rise together from i; such a run needs no glyph array.
        size_t deltaRun = 1;
        while (i + deltaRun < n && Rises(m, i + deltaRun - 1))
            ++deltaRun;
        const bool reachesEnd = i + deltaRun == n;
        const bool gapAfter =
            !reachesEnd && m[i + deltaRun].Character != m[i + deltaRun - 1].Character + 1;
        TFormat4Segment seg;
        seg.First = i;
        size_t len;
        // A segment takes 8 bytes and an array entry 2, so a run of four costs no more as a
        // segment of its own. A shorter run also becomes one when no adjacent code follows that an
        // array could take in. Codes 65, 66, 67, 70 with glyphs 3, 4, 9, 12 give an array for 65
        // to 67, then a delta segment for 70.
        if (deltaRun >= 4 || reachesEnd || gapAfter) {
            len = deltaRun;
            // The difference wraps at 16 bits: glyph 3 for code 65 is stored as 0xFFC2, and adding
            // the code wraps it back to 3.
            seg.IdDelta = uint16_t(m[i].GlyphIndex - m[i].Character);
        } else {
            size_t codeRun = 1;
            while (i + codeRun < n && m[i + codeRun].Character == m[i + codeRun - 1].Character + 1)
                ++codeRun;
            len = codeRun;
            if (codeRun >= 10) {
                // Ends the array early where nine or more glyphs rise with their codes, so that
                // the next round makes them a delta segment. Nine entries take 18 bytes, while
                // that segment and one more for codes after it take 16. The search starts after i,
                // hence the minimum of ten codes.
                for (size_t p = i + 1; p < i + codeRun; ++p) {
                    size_t run = 1;
                    while (p + run < i + codeRun && Rises(m, p + run - 1))
                        ++run;
                    if (run >= 9) {
                        len = p - i;
                        break;
                    }
                }
            }
            seg.IsArray = true;
        }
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
        const int64_t add = 8 + (seg.IsArray ? 2 * (int64_t(seg.End) - seg.Start + 1) : 0);
        // Stops at the first segment that does not fit, even if a smaller one after it would. What
        // is kept is therefore an unbroken lower part of the codes, and the warning can name one
        // code from which the rest is missing. With delta segments alone, 8188 fit besides the
        // terminator.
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
    TFormat4Segment last;
    // The terminator: 0xFFFF plus delta 1 wraps to glyph 0.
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
    // The reserved word between the end and start codes.
    WriteUInt16BE(s, 0);
    for (const auto& seg : segs)
        WriteUInt16BE(s, seg.Start);
    // Array segments store their glyphs unchanged, so their delta is 0.
    for (const auto& seg : segs)
        WriteUInt16BE(s, seg.IsArray ? 0 : seg.IdDelta);
    int64_t entries = 0;
    for (int k = 0; k < segCount; ++k) {
        const TFormat4Segment& seg = segs[size_t(k)];
        if (!seg.IsArray) {
            WriteUInt16BE(s, 0);
            continue;
        }
        // Counts from this word: the range offsets still to come, this one included, then the
        // entries of earlier arrays. With three segments, segment 0 gets 6; segment 1 after five
        // entries gets 2 * (2 + 5) = 14. The arrays below have to follow in the same segment
        // order.
        WriteUInt16BE(s, uint16_t(2 * (segCount - k + entries)));
        entries += int64_t(seg.End) - seg.Start + 1;
    }
    for (const auto& seg : segs) {
        if (!seg.IsArray) continue;
        for (size_t j = seg.First; j <= seg.First + (seg.End - seg.Start); ++j)
            WriteUInt16BE(s, m[j].GlyphIndex);
    }
}

// The format 2 layout: one group per high byte with mappings.
struct TFormat2MappingGroup {
    // The high byte, 0 for the single-byte codes. EntryCount equals the size of Glyphs, where 0
    // fills codes without a mapping.
    int High = 0;
    int FirstCode = 0;
    int EntryCount = 0;
    std::vector<uint16_t> Glyphs;  // by low byte - FirstCode
    int SharedWith = -1;           // index of the group whose array this one uses
    // The position in the other group's array where this group's first entry lies; IdDelta turns
    // the glyphs found there into its own.
    int SharedWindow = 0;
    uint16_t IdDelta = 0;
    bool IsTarget = false;
    int64_t ArrayOffset = 0;  // from the start of all arrays
};

class TFormat2MappingGroups {
public:
    // Expects mappings sorted by code, unique and within 0 to 0xFFFF: a new group starts whenever
    // the high byte changes, so unsorted codes would open several groups for one.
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
        // Fills skipped codes with 0: low bytes 0x40 and 0x43 give four entries, the middle two 0.
        g.Glyphs.resize(size_t(low - g.FirstCode + 1), 0);
        g.Glyphs[size_t(low - g.FirstCode)] = m.GlyphIndex;
        g.EntryCount = int(g.Glyphs.size());
    }
}

bool TFormat2MappingGroups::Matches(const TFormat2MappingGroup& aGroup,
                                    const TFormat2MappingGroup& aTarget, int aWindow,
                                    uint16_t& aDelta) const {
    // The first pair fixes the delta and the others must agree with it. Glyphs 10, 0, 12 match 20,
    // 0, 22 with delta 65526, which is -10 modulo 65536. A zero matches only a zero because
    // readers add no delta to it. aGroup must not be empty and the window must lie inside the
    // target.
    aDelta = uint16_t(aGroup.Glyphs[0] - aTarget.Glyphs[size_t(aWindow)]);
    for (int k = 0; k < aGroup.EntryCount; ++k) {
        const uint16_t v = aTarget.Glyphs[size_t(aWindow + k)];
        const uint16_t mine = aGroup.Glyphs[size_t(k)];
        if (v == 0 ? mine != 0 : mine != uint16_t(v + aDelta)) return false;
    }
    return true;
}

void TFormat2MappingGroups::Share() {
    // Goes from short groups to long ones, looking for the same glyph pattern in an earlier
    // group's array. The count starts at 1, so the empty single-byte group never reaches Matches,
    // and a group of 256 entries keeps its own array.
    for (int count = 1; count <= 255; ++count) {
        for (int gi = int(fGroups.size()) - 1; gi >= 0; --gi) {
            TFormat2MappingGroup& group = fGroups[size_t(gi)];
            // A group other groups point into keeps its own array.
            if (group.EntryCount != count || group.IsTarget) continue;
            for (int ti = 0; ti < gi && group.SharedWith < 0; ++ti) {
                TFormat2MappingGroup& target = fGroups[size_t(ti)];
                // A target must own its array. Together with the IsTarget test this rules out
                // chains, and Write has to follow only one step.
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
    int64_t offset = 0;
    for (auto& g : fGroups) {
        // Places only the arrays that will be written, in group order; the last loop writes them
        // in the same order.
        if (g.SharedWith >= 0) continue;
        g.ArrayOffset = offset;
        offset += 2 * int64_t(g.EntryCount);
    }
    uint16_t keys[256] = {};
    // Subheaders are 8 bytes, so group k lies at 8 * k. High bytes without a group keep key 0, the
    // single-byte subheader.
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
        // Counts from this word, 6 bytes into subheader k, to the end of the subheaders and on
        // into the arrays. For the second of two groups with array offset 10 this is 10 + 8 - 6 =
        // 12.
        WriteUInt16BE(s, uint16_t(arrayOffset + 8 * (count - k) - 6));
    }
    for (const auto& g : fGroups)
        if (g.SharedWith < 0)
            for (uint16_t glyph : g.Glyphs)
                WriteUInt16BE(s, glyph);
}

void WriteFormat2(TStream& s, const TCmapEncodingSubTable& aSub) {
    TFormat2MappingGroups groups(MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, 0xFFFF));
    // Has to come before Write, which lays out the arrays by the sharing found here.
    groups.Share();
    groups.Write(s, aSub.SubTableLanguage());
}

void WriteFormat12Or13(TStream& s, const TCmapEncodingSubTable& aSub, uint16_t aFormat) {
    const auto m = MappingsInRange(aSub.CharacterToGlyphIndexMappings, 0, kLastCodePoint);
    // The reserved word, followed by the 32-bit length placeholder.
    WriteUInt16BE(s, 0);
    WriteUInt32BE(s, 0);
    WriteUInt32BE(s, aSub.SubTableLanguage());
    const int64_t countAt = s.Position();
    // The number of groups is known only after they are written, so it is patched in at the end.
    WriteUInt32BE(s, 0);
    uint32_t groups = 0;
    size_t i = 0;
    while (i < m.size()) {
        size_t j = i;
        // Codes 65, 66, 67 with glyphs 3, 4, 4 give the groups 65-66 and 67 in format 12, but 65
        // and 66-67 in format 13.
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
    // Back to the end, so that the stream is left where the data stops.
    s.SetPosition(end);
}

struct TExportSel {
    int32_t Selector = 0;
    std::vector<int32_t> DefaultUVS;                          // bases
    std::vector<std::pair<int32_t, uint16_t>> NonDefaultUVS;  // base, glyph
};

void WriteFormat14(TStream& s, const TCmapEncodingSubTable& aSub) {
    // A copy, as the subtable is const and the entries need sorting by selector and base. The
    // stable sort puts the first added of equal sequences in front.
    std::vector<TVariationSequence> seqs = aSub.UnicodeVariationSequences().Items();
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
        // Sorting brought the sequences of one selector together, so comparing with the last
        // record is enough.
        if (selectors.empty() || selectors.back().Selector != q.Selector)
            selectors.push_back(TExportSel{q.Selector, {}, {}});
        if (q.GlyphIndex < 0)
            selectors.back().DefaultUVS.push_back(q.Base);
        else
            selectors.back().NonDefaultUVS.emplace_back(q.Base, uint16_t(q.GlyphIndex));
    }
    const int64_t start = s.Position() - 2;  // the format word is already written
    WriteUInt32BE(s, 0);
    WriteUInt32BE(s, uint32_t(selectors.size()));
    const int64_t records = s.Position();
    // Reserves the records with zero offsets, because the lists lie after all of them and their
    // positions are not known yet.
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
                // A range holds at most 256 codes, since the extra count is one byte. Bases 0x30,
                // 0x31, 0x32 and 0x40 give (0x30, 2) and (0x40, 0); 300 consecutive ones give a
                // range of 256 and one of 44.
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
        const int64_t back = s.Position();
        // Record k starts 11 * k bytes in, and its two offsets follow the 3-byte selector. A list
        // that is empty keeps offset 0.
        s.SetPosition(records + 11 * int64_t(k) + 3);
        WriteUInt32BE(s, defaultOffset);
        WriteUInt32BE(s, nonDefaultOffset);
        s.SetPosition(back);
    }
}

}  // namespace

void ReadCmapSubTable(TCmapEncodingSubTable& aSubTable, TByteReader& aTable, int64_t aBase,
                      uint32_t aNumGlyphs, int64_t aBudget) {
    // Whatever the read then yields, nothing of the earlier mappings or sequences remains.
    aSubTable.Clear();
    TSubTableReader(aSubTable, aTable, aBase, aNumGlyphs, aBudget).Read();
}

void WriteCmapSubTable(TStream& aStream, const TCmapEncodingSubTable& aSubTable) {
    const uint16_t format = aSubTable.SubTableFormat();
    // Built apart from aStream, so the length can be patched in at a fixed position and an
    // unsupported format raises before aStream gets a byte.
    TMemoryStream s;
    WriteUInt16BE(s, format);
    switch (format) {
        case 0:
            WriteFormat0(s, aSubTable);
            break;
        case 2:
            WriteFormat2(s, aSubTable);
            break;
        case 4:
            WriteFormat4(s, aSubTable);
            break;
        case 6:
            WriteFormat6(s, aSubTable);
            break;
        case 12:
        case 13:
            WriteFormat12Or13(s, aSubTable, format);
            break;
        case 14:
            WriteFormat14(s, aSubTable);
            break;
        default:
            RaiseFontExceptionFmt(
                QStringLiteral("Unsupported cmap encoding format: Format %d Version %d"),
                {int(format), int64_t(aSubTable.SubTableLanguage())});
    }
    const int64_t size = s.Size();
    if (format >= 12) {
        // Formats 12 and 13 have a reserved word before the length and format 14 has none.
        s.SetPosition(format == 14 ? 2 : 4);
        WriteUInt32BE(s, uint32_t(size));
    } else {
        s.SetPosition(2);
        WriteUInt16BE(s, uint16_t(size));
    }
    aStream.WriteBuffer(s.Memory(), size);
}

bool CmapFormat4Overflows(const TCmapEncodingSubTable& aSubTable) {
    if (aSubTable.SubTableFormat() != 4) return false;
    bool overflow = false;
    // Runs the same segmentation as WriteFormat4 and discards the segments, so the answer agrees
    // with what would be written. It costs a sort of all mappings on each call.
    Format4Segments(Format4Mappings(aSubTable), overflow);
    return overflow;
}

}  // namespace qm
