#pragma once

#include <memory>

#include "rtl/ObjectList.h"

namespace qm {

class TGlyphContainer;

// An owning glyph list that can answer membership by object identity. Find
// first orders the list by the glyphs' addresses, so only a list whose order
// means nothing may be asked (the deleted glyphs of a bracket, never the font,
// whose order is the glyph order). Adding through this class other than by
// AddUnique forgets that order.
class TGlyphListEx : public TObjectList<TGlyphContainer> {
public:
    qsizetype Add(std::unique_ptr<TGlyphContainer> aGlyph) {
        fSorted = false;
        return TObjectList::Add(std::move(aGlyph));
    }
    void Insert(qsizetype aIndex, std::unique_ptr<TGlyphContainer> aGlyph) {
        fSorted = false;
        TObjectList::Insert(aIndex, std::move(aGlyph));
    }

    // Whether aGlyph is listed; aIndex is its position, or where it would go.
    bool Find(const TGlyphContainer* aGlyph, qsizetype& aIndex);
    bool ExistsEx(const TGlyphContainer* aGlyph);
    // Inserts aGlyph at its place in the identity order and keeps that order;
    // false when the glyph is listed already (the list owns it then).
    bool AddUnique(std::unique_ptr<TGlyphContainer> aGlyph);
    bool Sorted() const { return fSorted; }

private:
    bool fSorted = false;
};

}  // namespace qm
