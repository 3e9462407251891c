#pragma once

#include <cstdint>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

namespace qm {

class TSelectedGlyphList;

using TKerningPairListNew = TObjectList<TKerningPairEx>;

// The legacy glyph-pair kerning table: one horizontal format 0 subtable of
// pairs sorted by left, then right glyph. Shapers prefer GPOS kerning; the
// table is read from imported fonts and written for old renderers.
class TTableKern : public TFontTable {
public:
    // The 16-bit pair count of a subtable bounds the list.
    static constexpr qsizetype MaxPairs = 65535;

    explicit TTableKern(const TTag& aTableTag = "kern");
    ~TTableKern() override;

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    bool IsEmpty() override { return fKerningPairListNew.IsEmpty(); }

    void Clear();
    uint16_t Version() const { return fVersion; }
    void SetVersion(uint16_t aValue) { fVersion = aValue; }

    // False, and nothing added, when the list is full.
    bool AddKerningPairNew(uint16_t aLeft, uint16_t aRight, int16_t aValue);
    TKerningPairEx* Get(qsizetype aIndex) const { return fKerningPairListNew.Items(aIndex); }
    qsizetype GetCount() const { return fKerningPairListNew.Count(); }
    void Remove(const TKerningPairEx* aPair) { fKerningPairListNew.Remove(aPair); }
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
    // The stream stands after the subtable's coverage word; aEnd is where the table ends.
    void LoadFormat0(TStream& aStream, int64_t aEnd);

    uint16_t fVersion = 0;
    TKerningPairListNew fKerningPairListNew;
    bool fPairsAreSorted = true;
};

}  // namespace qm
