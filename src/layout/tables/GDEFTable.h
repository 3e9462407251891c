#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"

namespace qm {

class TByteReader;
class TStream;
class TOpenTypeFeatureSet;
class TGlyphContainer;
class TAnchorClass;
class TOTClassDef;

// Reads a GDEF table into the font and its feature set: glyph classes into
// the glyphs' OpenType types, ligature carets into anchors of the class
// "caret", mark attachment classes and mark filtering sets into glyph classes
// of the set, the item variation store into the font's.
class TGDEFOpenTypeFeatureSetReader : public TObjectEx {
public:
    explicit TGDEFOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}
    // The table starts at the stream's position.
    void LoadFromStream(TStream& aStream);
    // The table that is aTable's bytes.
    void LoadFromBytes(const TByteReader& aTable);

private:
    // Each structure's reader starts at its first byte and reaches to the table's end.
    void ReadGlyphClassDef(TByteReader aReader);
    void ReadLigCaretList(const TByteReader& aList);
    // The per-master carets of a CaretValue format 3 with a VariationIndex device.
    void ReadVariableCaret(const TByteReader& aCaretValue, TGlyphContainer* aGlyph,
                           TAnchorClass* aCaret, size_t aIndex, int16_t aCoordinate);
    void ReadMarkAttachClassDef(TByteReader aReader);
    void ReadMarkGlyphSets(const TByteReader& aSets);

    TOpenTypeFeatureSet* fFeatureSet;
};

// The GlyphClassDef the writer builds, class values 1 to 4 (base, ligature,
// mark, component). A glyph is in one class at most: given a second class, a
// base or ligature glyph moves there, a mark stays where it is, and a
// component raises FontException.
class TGDEFGlyphClassDef {
public:
    TGDEFGlyphClassDef();
    ~TGDEFGlyphClassDef();
    TGDEFGlyphClassDef(const TGDEFGlyphClassDef&) = delete;
    TGDEFGlyphClassDef& operator=(const TGDEFGlyphClassDef&) = delete;

    void Add(uint16_t aGlyphId, uint8_t aClass);
    const TOTClassDef& ClassDef() const { return *fClassDef; }

private:
    std::unique_ptr<TOTClassDef> fClassDef;
    // The class of each glyph id so far, 0 for none: no search per glyph.
    std::vector<uint8_t> fClassOf;
};

// Writes the GDEF table of the combined feature set, after GSUB and GPOS:
// their writer has appended the mark filtering sets the lookups use.
class TGDEFOpenTypeFeatureSetWriter : public TObjectEx {
public:
    explicit TGDEFOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}
    // Writes at the stream's position and leaves the stream at the table's end.
    // An offset that does not fit its 16 bits raises FontException naming the field.
    void SaveToStream(TStream& aStream);

private:
    void BuildLigCaretList(TStream& aStream);
    uint16_t Offset16(TStream& aStream, const char* aField) const;

    TOpenTypeFeatureSet* fFeatureSet;
    int64_t fStartPos = 0;
};

}  // namespace qm
