#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TFontContainer;
class TGlyphContainer;
class TStream;

// A base character and a variation selector that pick one glyph (cmap format 14).
class TUniVarSequence {
public:
    TUniVarSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph)
        : Base(aBase), Selector(aSelector), Glyph(aGlyph) {}
    bool IsSame(int32_t aBase, int32_t aSelector) const {
        return Base == aBase && Selector == aSelector;
    }

    int32_t Base;
    int32_t Selector;
    TGlyphContainer* Glyph;
};

// The font's variation sequences in the order they were added; duplicates are
// allowed.
class TUniVarSequences : public TObjectList<TUniVarSequence> {
public:
    explicit TUniVarSequences(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

    TUniVarSequence* AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph);
    bool Exists(int32_t aBase, int32_t aSelector) const;
    void SortByBase();
    void DeleteMarkedGlyphs();
    // The same sequences with this font's glyphs of the same glyph indexes.
    void Assign(const TUniVarSequences& aSource);
    bool EqualsBinary(const TUniVarSequences& Source) const;

    // Count, then base, selector and glyph index per sequence, all unsigned
    // 32-bit big-endian. Reading adds to the list and skips triples whose glyph
    // index is not in the font.
    void SaveToStream(TStream& StreamData) const;
    void LoadFromStreamAdding(TStream& aStream);
    // Only the sequences of glyphs whose data is kept for undo.
    void SaveMarkedForDeletion(TStream& aStream) const;

    void SaveToFile(const QString& aFilename) const;
    // Lines that cannot be read are skipped.
    void LoadFromFile(const QString& aFilename);

private:
    TFontContainer* fFontContainer;
};

}  // namespace qm
