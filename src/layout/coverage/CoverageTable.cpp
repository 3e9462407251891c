/*
 * Holds glyph indexes in list order and converts them to and from the two binary coverage formats.
 * ReadCoverageAt places a reader at an offset and hands it to LoadFromBytes, which empties the
 * list and then branches on the format word. Saving measures both formats against the list as it
 * stands and writes the chosen one in a single pass. Since position carries meaning, sorting or
 * deleting changes the coverage index of other glyphs, so data tied to those indexes must follow.
 */
#include "layout/coverage/CoverageTable.h"

#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/GlyphRanges.h"
#include "layout/coverage/TableBytes.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/ObjectList.h"
#include "rtl/Streams.h"

namespace qm {

GlyphID TGlyphIdList::Items(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

void TGlyphIdList::Delete(int32_t aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

// A linear search, as the list need not be sorted; a glyph listed twice gives its first position.
int32_t TGlyphIdList::IndexOf(GlyphID aGlyph) const {
    const auto it = std::find(fItems.begin(), fItems.end(), aGlyph);
    return it == fItems.end() ? -1 : int32_t(it - fItems.begin());
}

void TOpenTypeCoverageTable::LoadFromBytes(TByteReader& aReader) {
    Clear();
    RequireBytes(aReader, 2);
    const uint16_t format = aReader.U16();
    if (format == 1) {
        LoadFormat1FromBytes(aReader, false);
    } else if (format == 2) {
        RequireBytes(aReader, 2);
        const uint16_t rangeCount = aReader.U16();
        // A range list the table cannot hold adds nothing.
        if (!aReader.Has(int64_t(rangeCount) * 6)) return;
        // A reader of its own over the ranges lets them be read twice, while aReader already moves
        // past them.
        TByteReader ranges = aReader.At(aReader.Pos(), int64_t(rangeCount) * 6);
        aReader.Skip(int64_t(rangeCount) * 6);
        int64_t total = 0;
        // The first pass only counts, so the total is checked before memory is reserved or a glyph
        // added. Reversed ranges must be skipped: 7..3 would add 4294967293 in unsigned
        // arithmetic.
        for (int32_t r = 0; r < rangeCount; ++r) {
            const uint32_t start = ranges.U16();
            const uint32_t end = ranges.U16();
            ranges.Skip(2);
            if (end < start) continue;
            total += end - start + 1;
            CheckTableEntryCount(total);
        }
        Reserve(int32_t(total));
        ranges.Seek(0);
        for (int32_t r = 0; r < rangeCount; ++r) {
            const uint32_t start = ranges.U16();
            const uint32_t end = ranges.U16();
            // The stored start coverage index is ignored; positions follow from the order in which
            // glyphs are added.
            ranges.Skip(2);
            // The counter is 32 bits wide because a 16-bit one would wrap at 0xFFFF and never pass
            // an end of 0xFFFF.
            for (uint32_t g = start; g <= end && end >= start; ++g)
                Add(GlyphID(g));
        }
    } else {
        throw EOTLFTableReaderException(QStringLiteral("Unsupported Coverage table format"));
    }
}

void TOpenTypeCoverageTable::LoadFormat1FromBytes(TByteReader& aReader,
                                                  bool aStartWithSecondGlyph) {
    RequireBytes(aReader, 2);
    uint16_t count = aReader.U16();
    // A stored count of 3 means two glyphs follow here. The test for zero keeps an empty count
    // from wrapping to 65535.
    if (aStartWithSecondGlyph && count > 0) --count;
    RequireList(aReader, int64_t(count) * 2);
    Reserve(Count() + count);
    for (int32_t i = 0; i < count; ++i)
        Add(aReader.U16());
}

void ReadCoverageAt(const TByteReader& aTable, int64_t aOffset, TOpenTypeCoverageTable& aCoverage) {
    TByteReader coverage = TableAt(aTable, aOffset);
    aCoverage.LoadFromBytes(coverage);
}

void TOpenTypeCoverageTable::SaveToStream(TStream& aStream) const {
    const std::vector<GlyphID>& glyphs = Glyphs();
    int64_t rangeCount = 0;
    // A new range starts wherever the next index is not exactly one higher, so a repeated or
    // unsorted glyph also starts one.
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (i == 0 || uint32_t(glyphs[i]) != uint32_t(glyphs[i - 1]) + 1) ++rangeCount;
    const int64_t size1 = 4 + 2 * int64_t(glyphs.size());
    const int64_t size2 = 4 + 6 * rangeCount;
    // Glyphs 3, 4, 5, 9 take 12 bytes as a list and 16 as two ranges, so format 1 is used. An
    // empty list ties at 4 bytes and becomes format 2 without ranges.
    if (size1 < size2) {
        SaveToStreamFormat1(aStream);
        return;
    }
    TTableWriter writer(size2);
    writer.Word(2);
    writer.Word(uint16_t(rangeCount));
    // The ranges of a TCoverageRangeList over the list, counted inline: this
    // writer runs once per distinct table of every lookup.
    uint32_t coverageIndex = 0;
    size_t i = 0;
    while (i < glyphs.size()) {
        size_t j = i + 1;
        while (j < glyphs.size() && uint32_t(glyphs[j]) == uint32_t(glyphs[j - 1]) + 1)
            ++j;
        writer.Word(glyphs[i]);
        writer.Word(glyphs[j - 1]);
        writer.Word(uint16_t(coverageIndex));
        // For the runs 3..8 and 20..25 the start indexes written are 0 and 6, the second being the
        // length of the first run.
        coverageIndex += uint32_t(j - i);
        i = j;
    }
    writer.WriteTo(aStream);
}

void TOpenTypeCoverageTable::SaveToStreamFormat1(TStream& aStream) const {
    const std::vector<GlyphID>& glyphs = Glyphs();
    TTableWriter writer(4 + 2 * int64_t(glyphs.size()));
    writer.Word(1);
    writer.Word(uint16_t(glyphs.size()));
    for (GlyphID g : glyphs)
        writer.Word(g);
    writer.WriteTo(aStream);
}

void TOpenTypeCoverageTable::SortByGlyphIndex() {
    // Classes read from a font mostly come in order already; a large one is
    // sorted again for every sub-table that names it.
    if (std::is_sorted(Glyphs().begin(), Glyphs().end())) return;
    std::sort(Glyphs().begin(), Glyphs().end());
}

// The glyph goes to the end, so a sorted list may need sorting again. Each call searches the whole
// list.
void TOpenTypeCoverageTable::AddUnique(GlyphID aGlyphIndex) {
    if (IndexOf(aGlyphIndex) < 0) Add(aGlyphIndex);
}

}  // namespace qm
