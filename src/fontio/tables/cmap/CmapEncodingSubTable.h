#pragma once

#include <cstdint>
#include <vector>

#include "fontio/tables/cmap/CharacterToGlyphIndexMappings.h"

namespace qm {

class TStream;

// A base character and a variation selector (cmap format 14). A negative glyph
// index marks a default sequence: the base character's own glyph is used.
struct TVariationSequence {
    int32_t Base = 0;
    int32_t Selector = 0;
    int32_t GlyphIndex = 0;
};

class TUnicodeVariationSequences {
public:
    // No duplicate check.
    void AddSequence(int32_t aBase, int32_t aSelector, int32_t aGlyphIndex) {
        fItems.push_back({aBase, aSelector, aGlyphIndex});
    }
    const TVariationSequence& Get(qsizetype aIndex) const { return fItems.at(size_t(aIndex)); }
    qsizetype Count() const { return qsizetype(fItems.size()); }
    void Clear() { fItems.clear(); }
    std::vector<TVariationSequence>& Items() { return fItems; }
    const std::vector<TVariationSequence>& Items() const { return fItems; }

private:
    std::vector<TVariationSequence> fItems;
};

// One subtable: the mappings of one encoding record, in one format.
class TCmapEncodingSubTable {
public:
    explicit TCmapEncodingSubTable(uint16_t aFormat = 4) : FSubTableFormat(aFormat) {}

    // aStream is positioned at the subtable's format word and ends where the cmap
    // table ends. aNumberOfGlyphs > 0 drops mappings to glyphs at or beyond it.
    // aMaxMappings bounds what the subtable may add (mappings and sequences).
    void LoadFromStream(TStream& aStream, uint32_t aNumberOfGlyphs,
                        int64_t aMaxMappings = kMaxSubtableMappings);
    // Raises FontException for a format that has no writer.
    void SaveToStream(TStream& aStream) const;
    // Through the written form, read back without glyph validation.
    void Assign(const TCmapEncodingSubTable& aSource);
    void Clear();

    uint16_t SubTableFormat() const { return FSubTableFormat; }
    void SetSubTableFormat(uint16_t aValue) { FSubTableFormat = aValue; }
    uint32_t SubTableLanguage() const { return FSubTableLanguage; }
    void SetSubTableLanguage(uint32_t aValue) { FSubTableLanguage = aValue; }

    const TCharacterToGlyphIndexMapping& Get(qsizetype aIndex) const {
        return CharacterToGlyphIndexMappings.Get(aIndex);
    }
    qsizetype GetCount() const { return CharacterToGlyphIndexMappings.Count(); }
    // The glyph of the character's first mapping, -1 when it has none.
    int32_t GetGlyphIndex(int32_t aCharacter) const;
    bool GlyphHasMappings(int32_t aGlyphIndex) const;
    // The character of the glyph's first mapping, -1 when it has none.
    int32_t GlyphsFirstMapping(int32_t aGlyphIndex) const;
    bool IsEmpty() const;
    bool SupportsSupplementaryPlanes() const;
    // A mapping to a glyph other than 0 inside [aStart, aEnd].
    bool HasCharacterInUnicodeRange(int32_t aStart, int32_t aEnd) const;
    void RemoveAbove64K();
    void ConvertFromMacToMicrosoftUnicodeBMPOnly();
    void DeleteCharacterValue(int32_t aGlyphIndex, int32_t aCharacter);
    // Appends; no duplicate check.
    void AddCharacterToGlyphIndexMappings(int32_t aGlyphIndex, int32_t aCharacter);

    void DeleteGlyphMappings(int32_t aGlyphIndex);
    void InsertGlyphMappings(int32_t aGlyphIndex);
    void Swap(int32_t aGlyph1, int32_t aGlyph2);
    bool RemoveInvalidMappings(int32_t aNumberOfGlyphs);

    // True when a format 4 subtable cannot hold all of its BMP mappings in its
    // 16-bit length: the writer then leaves the last segments out.
    bool Format4Overflows() const;

    TUnicodeVariationSequences& UnicodeVariationSequences() { return fUnicodeVariationSequences; }
    const TUnicodeVariationSequences& UnicodeVariationSequences() const {
        return fUnicodeVariationSequences;
    }

    // One mapping per code point of the whole code space.
    static constexpr int64_t kMaxSubtableMappings = 0x110000;

    TCharacterToGlyphIndexMappings CharacterToGlyphIndexMappings;

private:
    uint16_t FSubTableFormat;
    uint32_t FSubTableLanguage = 0;
    TUnicodeVariationSequences fUnicodeVariationSequences;
};

}  // namespace qm
