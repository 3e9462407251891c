/*
 * Reads and writes the tables that locate and measure glyphs. TTableGlyf only checks its tag and
 * leaves its bytes to TStreamTable, while TTableLoca and TLongMetricsTable turn big-endian records
 * into lists. Both loaders depend on counts set beforehand, since the tables do not hold their
 * own: NumGlyphs and indexToLocFormat for loca, the glyph and long-metric counts for hmtx and
 * vmtx. After a change of offsets loca needs UpdateIndexToLocFormat before it is saved, whereas
 * the metrics tables recount inside SaveToStream.
 */
#include "fontio/tables/GlyphDataTables.h"

#include <algorithm>
#include <utility>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/Numbers.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// A position past the end counts as nothing left, so sizes derived from this are never negative.
int64_t BytesLeft(TStream& aStream) {
    return std::max<int64_t>(0, aStream.Size() - aStream.Position());
}

// aCount bytes the caller has found left in aStream, read in one step: a
// table holds a few bytes for every glyph.
QByteArray ReadBlock(TStream& aStream, int64_t aCount) {
    // Left uninitialised because ReadBuffer fills the whole block; a zero count gives an empty
    // block without touching the stream.
    QByteArray block(qsizetype(aCount), Qt::Uninitialized);
    if (aCount > 0) aStream.ReadBuffer(block.data(), block.size());
    return block;
}

void RaiseWrongLocaFormat(int16_t aFormat) {
    RaiseFontExceptionFmt(QStringLiteral("Wrong indexToLocFormat value %d"), {int(aFormat)});
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableGlyf

TTableGlyf::TTableGlyf(const TTag& aTableTag) : TStreamTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("glyf"), "TTableGlyf");
}

// ---------------------------------------------------------------------------
// TTableLoca

TTableLoca::TTableLoca(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("loca"), "TTableLoca");
}

// Entries aIndex and aIndex + 1 bound the record of glyph aIndex, so a complete list accepts
// indexes up to and including NumGlyphs. Equal neighbours mean an empty glyph.
uint32_t TTableLoca::Get(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        RaiseFontExceptionFmt(QStringLiteral("loca index %d out of range (count %d)"),
                              {int(aIndex), int(Count())});
    return IndexToLocationList[size_t(aIndex)].Offset;
}

// One odd or large offset forces the long form on the whole table. The short form stores offset /
// 2 in 16 bits, so its largest offset is 0x1FFFE, stored as 0xFFFF. An empty list gives the short
// form. SaveToStream does not call this, so run it after the last AddOffset and before the format
// goes into head.
void TTableLoca::UpdateIndexToLocFormat() {
    bool shortForm = true;
    for (const TIndexToLocation& entry : IndexToLocationList)
        if (entry.Offset >= 0x20000 || entry.Offset % 2 != 0) {
            shortForm = false;
            break;
        }
    indexToLocFormat = shortForm ? 0 : 1;
}

void TTableLoca::LoadFromStream(TStream& aStream) {
    Clear();
    // Without glyphs the list stays empty, with not even an end offset, and the format is not
    // checked.
    if (NumGlyphs == 0) return;
    if (indexToLocFormat != 0 && indexToLocFormat != 1) RaiseWrongLocaFormat(indexToLocFormat);
    const int64_t entrySize = indexToLocFormat == 0 ? 2 : 4;
    // The extra entry is the end of the last glyph; 65535 glyphs need 65536 entries, one more than
    // uint16_t can hold.
    const int64_t wanted = int64_t(NumGlyphs) + 1;
    // Whole entries only: in the long format 10 bytes left give two offsets, and the last 2 bytes
    // stay unread. Bytes beyond the wanted entries are ignored too.
    const int64_t present = std::min(wanted, BytesLeft(aStream) / entrySize);
    IndexToLocationList.reserve(size_t(wanted));
    bool misaligned = false;
    const QByteArray block = ReadBlock(aStream, present * entrySize);
    TByteReader reader(block);
    for (int64_t i = 0; i < present; ++i) {
        const uint32_t offset = indexToLocFormat == 0 ? uint32_t(reader.U16()) * 2 : reader.U32();
        // A short entry of 3 means offset 6, which is not a multiple of 4. Such an offset is kept
        // as read, and the flag limits the warning to one per table.
        misaligned = misaligned || offset % 4 != 0;
        AddOffset(offset);
    }
    if (misaligned) TWarningCollector::Add(QStringLiteral("TheIndexToLocation.Offset mod 4 <> 0"));
    if (present < wanted) {
        TWarningCollector::AddFmt(
            QStringLiteral("loca table holds %d offsets where %d glyphs need %d"),
            {int(present), int(NumGlyphs), int(wanted)});
        // Repeating the last offset gives the glyphs after it zero length. For 4 glyphs and the
        // offsets 0, 20, 36 the list becomes 0, 20, 36, 36, 36, so glyphs 2 and 3 are empty. With
        // nothing read, every offset is 0.
        const uint32_t last = present > 0 ? IndexToLocationList.back().Offset : 0;
        while (Count() < wanted)
            AddOffset(last);
    }
}

void TTableLoca::SaveToStream(TStream& aStream) {
    if (NumGlyphs == 0)
        RaiseFontException(
            QStringLiteral("Can't save loca table to stream when numglyphs is zero!"));
    if (indexToLocFormat != 0 && indexToLocFormat != 1) RaiseWrongLocaFormat(indexToLocFormat);
    // Compared before anything is written, as a reader finds the end of the last glyph only
    // through the extra offset.
    if (Count() != int64_t(NumGlyphs) + 1)
        RaiseFontExceptionFmt(QStringLiteral("loca table holds %d offsets for %d glyphs"),
                              {int(Count()), int(NumGlyphs)});
    for (const TIndexToLocation& entry : IndexToLocationList) {
        if (indexToLocFormat == 1) {
            WriteUInt32BE(aStream, entry.Offset);
            continue;
        }
        // A short offset is stored halved: an odd or too large one would point
        // at the wrong glyph.
        if (entry.Offset >= 0x20000 || entry.Offset % 2 != 0)
            RaiseFontExceptionFmt(QStringLiteral("loca offset %d does not fit the short format"),
                                  {int64_t(entry.Offset)});
        WriteUInt16BE(aStream, uint16_t(entry.Offset / 2));
    }
}

// ---------------------------------------------------------------------------
// TLongMetricsTable

TLongMetricsTable::TLongMetricsTable(const TTag& aTableTag, const TTag& aOwnTag,
                                     const char* aClassName, const char* aZeroCountMessage)
    : TFontTable(aTableTag), fZeroCountMessage(aZeroCountMessage) {
    // The zero-count message is kept as a pointer, not copied, so it has to outlive the table;
    // both subclasses pass string literals.
    CheckTableTag(aTableTag, aOwnTag, aClassName);
}

// The side bearing comes first here, but the stored pair starts with the advance. fNumGlyphs is
// not raised, so it has to be set separately.
void TLongMetricsTable::AddMetric(int32_t aSideBearing, int32_t aAdvance) {
    fMetrics.push_back({ClampToWord(aAdvance), ClampToSmallInt(aSideBearing)});
}

uint16_t TLongMetricsTable::Advance(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        RaiseFontException(QStringLiteral("GetHorizontalMetricsWidth"));
    return fMetrics[size_t(aIndex)].Advance;
}

int16_t TLongMetricsTable::SideBearing(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        RaiseFontException(QStringLiteral("GetHorizontalMetricsLeftSide"));
    return fMetrics[size_t(aIndex)].SideBearing;
}

void TLongMetricsTable::CheckSetterIndex(qsizetype aIndex, const char* aSetter) const {
    if (aIndex < 0 || aIndex >= Count())
        RaiseFontExceptionFmt(QStringLiteral("%s index %d out of range (count %d)"),
                              {QString::fromLatin1(aSetter), int(aIndex), int(Count())});
}

void TLongMetricsTable::SetAdvance(qsizetype aIndex, int32_t aValue) {
    CheckSetterIndex(aIndex, "SetMetricsAdvance");
    fMetrics[size_t(aIndex)].Advance = ClampToWord(aValue);
}

void TLongMetricsTable::SetSideBearing(qsizetype aIndex, int32_t aValue) {
    CheckSetterIndex(aIndex, "SetMetricsSideBearing");
    fMetrics[size_t(aIndex)].SideBearing = ClampToSmallInt(aValue);
}

// Drops trailing entries that repeat the advance before them, since a reader gives the last long
// advance to all later glyphs. Advances 500, 700, 600, 600 give 3; 500, 600, 600, 600 stop at 2. A
// list of one entry or none keeps its own count.
void TLongMetricsTable::UpdateNumberOfLongMetrics() {
    qsizetype count = Count();
    if (count >= 2) {
        // Kept at two or more: some rasterisers mishandle a table of one pair
        // followed by side bearings alone.
        const uint16_t last = fMetrics.back().Advance;
        while (count > 2 && fMetrics[size_t(count - 2)].Advance == last)
            --count;
    }
    fNumberOfLongMetrics = ClampToWord(count);
}

// Reads the pairs, then the lone side bearings. For 5 glyphs, 3 long metrics and 14 bytes, the
// pairs take 12 bytes and one of the two side bearings is present. Both remaining glyphs get the
// third pair's advance, and the last one a side bearing of 0.
void TLongMetricsTable::LoadFromStream(TStream& aStream) {
    Clear();
    // Without a pair there is no advance for the glyphs to repeat. Zero glyphs with zero pairs are
    // accepted and give an empty list.
    if (fNumberOfLongMetrics == 0 && fNumGlyphs > 0)
        RaiseFontException(QString::fromLatin1(fZeroCountMessage));
    const QString tag = QString::fromLatin1(TableTag().ToByteArray());
    if (fNumberOfLongMetrics > fNumGlyphs) {
        TWarningCollector::AddFmt(QStringLiteral("%s has %d long metrics for %d glyphs"),
                                  {tag, int(fNumberOfLongMetrics), int(fNumGlyphs)});
        // The stored count changes too, so the getters return the cut value afterwards. Without
        // the cut sideCount would be negative.
        fNumberOfLongMetrics = fNumGlyphs;
    }
    const int64_t longCount = fNumberOfLongMetrics;
    // Has to precede ReadBlock, which leaves the check of the byte count to its caller.
    if (BytesLeft(aStream) < 4 * longCount)
        RaiseFontExceptionFmt(QStringLiteral("%s table is too short for its %d long metrics"),
                              {tag, int(longCount)});
    fMetrics.reserve(fNumGlyphs);
    const QByteArray longBlock = ReadBlock(aStream, 4 * longCount);
    TByteReader longs(longBlock);
    for (int64_t i = 0; i < longCount; ++i) {
        const uint16_t advance = longs.U16();
        fMetrics.push_back({advance, longs.I16()});
    }
    const int64_t sideCount = int64_t(fNumGlyphs) - longCount;
    const int64_t sidePresent = std::min(sideCount, BytesLeft(aStream) / 2);
    if (sidePresent < sideCount)
        TWarningCollector::AddFmt(QStringLiteral("%s table lacks %d side bearings"),
                                  {tag, int(sideCount - sidePresent)});
    const uint16_t lastAdvance = longCount > 0 ? fMetrics.back().Advance : 0;
    const QByteArray sideBlock = ReadBlock(aStream, 2 * std::max<int64_t>(0, sidePresent));
    TByteReader sides(sideBlock);
    for (int64_t i = 0; i < sideCount; ++i)
        fMetrics.push_back({lastAdvance, i < sidePresent ? sides.I16() : int16_t(0)});
}

void TLongMetricsTable::SaveToStream(TStream& aStream) {
    // Comes first because the loop uses the count to decide where the advances stop. The count in
    // hhea or vhea has to be this same number.
    UpdateNumberOfLongMetrics();
    for (qsizetype i = 0; i < Count(); ++i) {
        // Entries past the long run take 2 bytes instead of 4: five entries with a count of 3 make
        // 3 * 4 + 2 * 2 = 16 bytes.
        if (i < fNumberOfLongMetrics) WriteUInt16BE(aStream, fMetrics[size_t(i)].Advance);
        WriteInt16BE(aStream, fMetrics[size_t(i)].SideBearing);
    }
}

// ---------------------------------------------------------------------------
// TTableHmtx

TTableHmtx::TTableHmtx(const TTag& aTableTag)
    : TLongMetricsTable(aTableTag, TTag("hmtx"), "TTableHmtx",
                        "hmtx numberOfHMetrics is zero while numGlyphs>0 !!") {}

// An index equal to Count() appends. Later glyphs move up by one, and the long-metric count stays
// as it was until the next recount.
void TTableHmtx::Insert(qsizetype aGlyphIndex) {
    if (aGlyphIndex < 0 || aGlyphIndex > Count())
        RaiseFontExceptionFmt(QStringLiteral("Insert index %d out of range (count %d)"),
                              {int(aGlyphIndex), int(Count())});
    fMetrics.insert(fMetrics.begin() + aGlyphIndex, TLongMetric{});
    ++fNumGlyphs;
}

void TTableHmtx::Delete(qsizetype aIndex) {
    if (aIndex < 0 || aIndex >= Count())
        RaiseFontExceptionFmt(QStringLiteral("Delete index %d out of range (count %d)"),
                              {int(aIndex), int(Count())});
    fMetrics.erase(fMetrics.begin() + aIndex);
    // AddMetric adds entries without counting them, so fNumGlyphs may be 0 here; the test keeps it
    // from wrapping to 65535.
    if (fNumGlyphs > 0) --fNumGlyphs;
}

void TTableHmtx::Swap(qsizetype aIndex, qsizetype aIndex2) {
    if (aIndex < 0 || aIndex >= Count() || aIndex2 < 0 || aIndex2 >= Count())
        RaiseFontExceptionFmt(QStringLiteral("Swap indexes %d and %d out of range (count %d)"),
                              {int(aIndex), int(aIndex2), int(Count())});
    std::swap(fMetrics[size_t(aIndex)], fMetrics[size_t(aIndex2)]);
}

int32_t TTableHmtx::CalculatedAvgCharWidthVersion012() const {
    if (fMetrics.empty()) return 0;
    // 64 bits, because 65535 advances of 65535 add up to more than 4 billion, beyond int32_t.
    int64_t sum = 0;
    for (const TLongMetric& metric : fMetrics)
        sum += metric.Advance;
    // Zero advances count in the divisor: 500, 0 and 700 average 400 here, but 600 in
    // CalculatedAvgCharWidthVersion3.
    return int32_t(sum / int64_t(fMetrics.size()));
}

int32_t TTableHmtx::CalculatedAvgCharWidthVersion3() const {
    int64_t sum = 0;
    int64_t count = 0;
    for (const TLongMetric& metric : fMetrics)
        if (metric.Advance != 0) {
            sum += metric.Advance;
            ++count;
        }
    return count > 0 ? int32_t(sum / count) : 0;
}

// ---------------------------------------------------------------------------
// TTableVmtx

TTableVmtx::TTableVmtx(const TTag& aTableTag)
    : TLongMetricsTable(aTableTag, TTag("vmtx"), "TTableVmtx",
                        "vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!") {}

}  // namespace qm
