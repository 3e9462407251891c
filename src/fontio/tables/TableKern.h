#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TByteReader;
class TSelectedGlyphList;

// The legacy glyph-pair kerning table: one horizontal format 0 subtable of
// pairs sorted by left, then right glyph. Shapers prefer GPOS kerning; the
// table is read from imported fonts and written for old renderers.
// The pairs lie in one array: a font's table holds thousands of them.
class TTableKern : public TFontTable {
public:
    // The 16-bit pair count of a subtable bounds the list.
    static constexpr qsizetype MaxPairs = 65535;

    explicit TTableKern(const TTag& aTableTag = "kern");
    ~TTableKern() override;

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    bool IsEmpty() override { return fPairs.empty(); }

    void Clear();
    uint16_t Version() const { return fVersion; }
    void SetVersion(uint16_t aValue) { fVersion = aValue; }

    // False, and nothing added, when the list is full.
    bool AddKerningPairNew(uint16_t aLeft, uint16_t aRight, int16_t aValue);
    // Valid until the pairs change.
    const TKerningPairEx* Get(qsizetype aIndex) const;
    TKerningPairEx* Get(qsizetype aIndex);
    qsizetype GetCount() const { return qsizetype(fPairs.size()); }
    // In the order they were added, or sorted once SortPairs ran.
    const std::vector<TKerningPairEx>& Pairs() const { return fPairs; }
    // A pointer Get gave; any other is ignored.
    void Remove(const TKerningPairEx* aPair);
    // By left, then right glyph; equal pairs keep their order.
    void SortPairs();
    // One pair per glyph pair: the first in sorted order stays.
    void RemoveDuplicates();
    // The index of the first pair of these glyphs; -1 for none.
    qsizetype KerningPairIndex(uint16_t aLeft, uint16_t aRight) const;

    // A uint16 count and that many big-endian pairs, appended to the list.
    void LoadKerningPairsFromStream(TStream& aStream);
    // The pairs touching a selected glyph, last first, in the same form.
    void SaveKerningPairsToStream(TStream& aStream, TSelectedGlyphList& aSelectedGlyphs) const;

    // The warning for pairs a full list could not take.
    static void WarnPairsLeftOut(qsizetype aCount);

private:
    // aSubtable stands after the subtable's coverage word and reaches to the
    // table's end.
    void LoadFormat0(TByteReader& aSubtable);

    uint16_t fVersion = 0;
    std::vector<TKerningPairEx> fPairs;
    // Kept up as pairs come: a table read from a font is mostly sorted already.
    bool fPairsAreSorted = true;
};

}  // namespace qm
