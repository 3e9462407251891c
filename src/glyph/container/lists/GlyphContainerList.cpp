/*
 * Works on plain vectors of glyph pointers: membership by address, bounds, use counts and a count
 * by script. The use counts live in the glyphs, so lists that share a glyph share its count, and
 * clearing through one list clears it for the others.
 */
#include "glyph/container/lists/GlyphContainerList.h"

#include <algorithm>

#include "glyph/container/GlyphContainer.h"

namespace qm {

bool AddUnique(TGlyphContainerList& aList, TGlyphContainer* aGlyph) {
    // A linear search keeps the list in its own order, at a cost that grows with its length.
    if (std::find(aList.begin(), aList.end(), aGlyph) != aList.end()) return false;
    aList.push_back(aGlyph);
    return true;
}

void AddUniqueRange(TGlyphContainerList& aList, std::span<TGlyphContainer* const> aGlyphs) {
    for (TGlyphContainer* glyph : aGlyphs)
        AddUnique(aList, glyph);
}

bool ValidIndex(const TGlyphContainerList& aList, qsizetype aIndex) {
    // The size is made signed so that a negative index compares correctly.
    return aIndex >= 0 && aIndex < qsizetype(aList.size());
}

bool Matches(const TGlyphContainerList& aList, const TGlyphContainerList& aOther) {
    return aList == aOther;
}

void ReferenceGlyphs(const TGlyphContainerList& aList) {
    for (TGlyphContainer* glyph : aList)
        glyph->Reference();
}

void ClearReferences(const TGlyphContainerList& aList) {
    for (TGlyphContainer* glyph : aList)
        glyph->ClearReferences();
}

bool IsReferenced(const TGlyphContainerList& aList) {
    // An empty list is not referenced.
    return std::any_of(aList.begin(), aList.end(),
                       [](const TGlyphContainer* aGlyph) { return aGlyph->ReferenceCount() > 0; });
}

qsizetype ByScript(const TGlyphContainerList& aList, TOpenTypeScriptTag aScript) {
    return std::count_if(aList.begin(), aList.end(), [&](TGlyphContainer* aGlyph) {
        return aGlyph->GetScriptEnum() == aScript;
    });
}

}  // namespace qm
