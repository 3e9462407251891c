#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "fontio/cff/CFFDataTypes.h"

namespace qm {

class TCFFFont;

// The glyph names of a CFF font, one per glyph, glyph 0 ".notdef".
class TCFFCharset {
public:
    qsizetype GetCount() const { return fGlyphNames.size(); }
    // Empty outside the list.
    QString GetGlyphName(qsizetype aIndex) const;
    void SetGlyphName(qsizetype aIndex, const QString& aName);
    void Add(const QString& aName) { fGlyphNames.append(aName); }
    void Clear() { fGlyphNames.clear(); }

    // Names for aGlyphCount glyphs from the charset at the reader's position;
    // in a CID-keyed font the values are CIDs, named "cid" and the number. A
    // range reaching past the glyphs is cut at the last glyph. An unknown
    // format or a cut table is a warning: the glyphs without a name here take
    // theirs from the post table.
    void LoadFromReader(TByteReader& aReader, const TCFFFont& aFont, qsizetype aGlyphCount,
                        bool aIsCID);
    // Format 0: every name from glyph 1 on as its string ID, registered with
    // the font's strings.
    void SaveToBytes(QByteArray& aOut, TCFFFont& aFont) const;

private:
    QStringList fGlyphNames;
};

// The Font DICT of every glyph of a CID-keyed font.
class TCFFFDSelect {
public:
    qsizetype GetCount() const { return qsizetype(fEntries.size()); }
    // -1 for a glyph outside the table.
    int32_t FontDictOf(qsizetype aGlyph) const {
        return aGlyph >= 0 && aGlyph < GetCount() ? fEntries[size_t(aGlyph)] : -1;
    }
    // Formats 0 and 3 for aGlyphCount glyphs. Exception "Unsupported FDSelect
    // format!" for others; ranges that go backwards, reach past the glyphs or
    // name a Font DICT beyond aFontDictCount raise FontException.
    void LoadFromReader(TByteReader& aReader, qsizetype aGlyphCount, qsizetype aFontDictCount);

private:
    std::vector<int32_t> fEntries;
};

}  // namespace qm
