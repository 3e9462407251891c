#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/tables/TableBase.h"

namespace qm {

class TCFFFont;
class TCFFFontEntry;
class TOutlineElements;
class TTableCmap;

// The CFF table of a CFF-flavoured OpenType font, carrying its CFF model.
class TTableCFF : public TFontTable {
public:
    explicit TTableCFF(const TTag& aTableTag = "CFF ");
    ~TTableCFF() override;

    // Reads the whole table at the units per em set before.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    // A new table stays as it is: the converter adds the font entry.
    void Clear() {}

    int32_t UnitsPerEm() const { return fUnitsPerEm; }
    void SetUnitsPerEm(int32_t aValue) { fUnitsPerEm = aValue; }
    TCFFFont& CFFFont() const { return *fCFFFont; }
    // The font read; nil before a load.
    TCFFFontEntry* FirstFont() const { return fFirstFont; }
    qsizetype GlyphCount() const;
    // The charset's name of the glyph; empty without one.
    QString GlyphName(qsizetype aIndex) const;
    // The glyph's outline into aElements (TCFFFontEntry::GetGlyphOutline).
    void GetGlyphOutlines(qsizetype aIndex, const TTableCmap* aCmap,
                          TOutlineElements& aElements) const;

private:
    int32_t fUnitsPerEm = 1000;
    std::unique_ptr<TCFFFont> fCFFFont;
    TCFFFontEntry* fFirstFont = nullptr;
};

}  // namespace qm
