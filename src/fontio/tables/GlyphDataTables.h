#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

// The glyph outlines as raw bytes: the exporter appends each glyph's record,
// the importer cuts records out with the loca offsets.
class TTableGlyf : public TStreamTable {
public:
    explicit TTableGlyf(const TTag& aTableTag = TTag("glyf"));
};

// The offset of every glyph's record in glyf, and one more for the end of the
// last record.
class TTableLoca : public TFontTable {
public:
    explicit TTableLoca(const TTag& aTableTag = TTag("loca"));

    void AddOffset(uint32_t aOffset) { IndexToLocationList.push_back({aOffset}); }
    uint32_t Get(qsizetype aIndex) const;
    qsizetype Count() const { return qsizetype(IndexToLocationList.size()); }
    void Clear() { IndexToLocationList.clear(); }
    // Short offsets when every offset is even and below 0x20000, else long.
    void UpdateIndexToLocFormat();

    // The reader takes NumGlyphs (from maxp) and indexToLocFormat (from head)
    // before loading. A table with fewer offsets than NumGlyphs + 1 gives a
    // warning, and the missing offsets repeat the last one read, so the
    // glyphs without data are empty.
    void LoadFromStream(TStream& aStream) override;
    // Raises FontException when NumGlyphs is 0, the format is unknown, the list
    // does not hold NumGlyphs + 1 offsets or an offset does not fit the short form.
    void SaveToStream(TStream& aStream) override;

    std::vector<TIndexToLocation> IndexToLocationList;
    int16_t indexToLocFormat = 0;  // 0 short, 1 long
    uint16_t NumGlyphs = 0;
};

// The entries of hmtx and vmtx: a run of (advance, side bearing) pairs, then
// side bearings alone for glyphs that repeat the last advance.
class TLongMetricsTable : public TFontTable {
public:
    qsizetype Count() const { return qsizetype(fMetrics.size()); }
    uint16_t NumGlyphs() const { return fNumGlyphs; }
    void InitializeNumGlyphs(uint16_t aValue) { fNumGlyphs = aValue; }
    void Clear() { fMetrics.clear(); }

    // The reader takes the glyph count (maxp) and the long-metric count (hhea
    // or vhea) before loading. A long-metric count above the glyph count is
    // cut to it with a warning; a table too short for its pairs raises
    // FontException; side bearings missing at the end read as 0 with a warning.
    void LoadFromStream(TStream& aStream) override;
    // Recounts the long metrics, then writes one entry per glyph.
    void SaveToStream(TStream& aStream) override;

protected:
    struct TLongMetric {
        uint16_t Advance = 0;
        int16_t SideBearing = 0;
    };

    TLongMetricsTable(const TTag& aTableTag, const TTag& aOwnTag, const char* aClassName,
                      const char* aZeroCountMessage);

    void AddMetric(int32_t aSideBearing, int32_t aAdvance);
    uint16_t Advance(qsizetype aIndex) const;
    int16_t SideBearing(qsizetype aIndex) const;
    void SetAdvance(qsizetype aIndex, int32_t aValue);
    void SetSideBearing(qsizetype aIndex, int32_t aValue);
    // With two or more entries the count never drops below 2.
    void UpdateNumberOfLongMetrics();

    std::vector<TLongMetric> fMetrics;
    uint16_t fNumberOfLongMetrics = 0;
    uint16_t fNumGlyphs = 0;

private:
    void CheckSetterIndex(qsizetype aIndex, const char* aSetter) const;

    const char* fZeroCountMessage;
};

class TTableHmtx : public TLongMetricsTable {
public:
    explicit TTableHmtx(const TTag& aTableTag = TTag("hmtx"));

    void AddHorizontalMetrics(int32_t aLeftSideBearing, int32_t aAdvanceWidth) {
        AddMetric(aLeftSideBearing, aAdvanceWidth);
    }
    // Raise FontException for an index beyond the list.
    uint16_t GetHorizontalMetricsWidth(qsizetype aIndex) const { return Advance(aIndex); }
    int16_t GetHorizontalMetricsLeftSide(qsizetype aIndex) const { return SideBearing(aIndex); }
    // A negative width is stored as 0.
    void SetHorizontalMetricsWidth(qsizetype aIndex, int32_t aValue) { SetAdvance(aIndex, aValue); }
    void SetHorizontalMetricsLeftSide(qsizetype aIndex, int32_t aValue) {
        SetSideBearing(aIndex, aValue);
    }
    THmtxMetrics HmtxMetrics(qsizetype aIndex) const {
        return {Advance(aIndex), SideBearing(aIndex)};
    }

    // An empty entry at aGlyphIndex; the glyph count grows by one.
    void Insert(qsizetype aGlyphIndex);
    void Delete(qsizetype aIndex);
    void Swap(qsizetype aIndex, qsizetype aIndex2);

    uint16_t numberOfHMetrics() const { return fNumberOfLongMetrics; }
    void SetnumberOfHMetrics(uint16_t aValue) { fNumberOfLongMetrics = aValue; }
    void UpdateNumberOfHMetrics() { UpdateNumberOfLongMetrics(); }
    bool AllowRepeatLastWidth() const { return fAllowRepeatLastWidth; }
    void SetAllowRepeatLastWidth(bool aValue) { fAllowRepeatLastWidth = aValue; }

    // The integer mean of all advances; 0 without entries.
    int32_t CalculatedAvgCharWidthVersion012() const;
    // The integer mean of the non-zero advances; 0 when there are none.
    int32_t CalculatedAvgCharWidthVersion3() const;

private:
    bool fAllowRepeatLastWidth = true;
};

class TTableVmtx : public TLongMetricsTable {
public:
    explicit TTableVmtx(const TTag& aTableTag = TTag("vmtx"));

    void AddVerticalMetrics(int32_t aTopSideBearing, int32_t aAdvanceHeight) {
        AddMetric(aTopSideBearing, aAdvanceHeight);
    }
    uint16_t GetVerticalMetricsHeight(qsizetype aIndex) const { return Advance(aIndex); }
    int16_t GetVerticalMetricsTopSide(qsizetype aIndex) const { return SideBearing(aIndex); }
    void SetVerticalMetricsHeight(qsizetype aIndex, int32_t aValue) { SetAdvance(aIndex, aValue); }
    void SetVerticalMetricsTopSide(qsizetype aIndex, int32_t aValue) {
        SetSideBearing(aIndex, aValue);
    }
    TVmtxMetrics VmtxMetrics(qsizetype aIndex) const {
        return {Advance(aIndex), SideBearing(aIndex)};
    }

    uint16_t NumOfLongVerMetrics() const { return fNumberOfLongMetrics; }
    void SetNumOfLongVerMetrics(uint16_t aValue) { fNumberOfLongMetrics = aValue; }
    void UpdateNumberOfVMetrics() { UpdateNumberOfLongMetrics(); }
};

}  // namespace qm
