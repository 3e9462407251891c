#pragma once

#include <cstdint>
#include <vector>

#include "layout/coverage/CoverageTable.h"

namespace qm {

struct TGlyphRangeEntry {
    uint32_t StartGlyph = 0;
    uint32_t EndGlyph = 0;  // inclusive
    // The class value of a ClassDef range, the start coverage index of a Coverage range.
    uint32_t Data = 0;
};

// Runs of consecutive glyph indexes, the ranges of format 2 tables.
class TAbstractGlyphRangeList {
public:
    virtual ~TAbstractGlyphRangeList() = default;

    int32_t Count() const { return int32_t(fItems.size()); }
    const TGlyphRangeEntry& Items(int32_t aIndex) const;
    const std::vector<TGlyphRangeEntry>& Ranges() const { return fItems; }
    void Clear() { fItems.clear(); }

    // Appends one range per maximal run of consecutive indexes, taken in list order.
    void Assign(const TGlyphIdList& aGlyphList);
    void Assign(const std::vector<GlyphID>& aGlyphs);
    virtual void SortByRange();

protected:
    virtual void SetRangeData(TGlyphRangeEntry& aEntry) { aEntry.Data = 0; }
    std::vector<TGlyphRangeEntry> fItems;
};

class TClassRangeList : public TAbstractGlyphRangeList {
public:
    uint32_t ClassId = 0;

protected:
    void SetRangeData(TGlyphRangeEntry& aEntry) override { aEntry.Data = ClassId; }
};

class TCoverageRangeList : public TAbstractGlyphRangeList {
public:
    // Also renumbers the start coverage indexes in the new order.
    void SortByRange() override;

protected:
    void SetRangeData(TGlyphRangeEntry& aEntry) override;

private:
    uint32_t fCoverageIndex = 0;
};

namespace coverage {

struct TGlyphClassEntry {
    int32_t GlyphId = 0;
    uint32_t ClassId = 0;
};

// Glyph-to-class pairs, from which a format 1 ClassDef is written.
class TGlyphClassList {
public:
    int32_t Count() const { return int32_t(fItems.size()); }
    const TGlyphClassEntry& Items(int32_t aIndex) const;
    const std::vector<TGlyphClassEntry>& Entries() const { return fItems; }

    void AddGlyphList(const TGlyphIdList& aGlyphList, uint32_t aClassId);
    // The class of the first entry with the glyph, 0 when none.
    uint32_t GlyphClass(int32_t aGlyphId) const;
    // Stable: of a glyph listed twice the earlier entry stays first.
    void SortByGlyphId();

private:
    std::vector<TGlyphClassEntry> fItems;
};

}  // namespace coverage

}  // namespace qm
