/*
 * Gives bounds-checked access to the list of character-to-glyph pairs, deletes single pairs and
 * sorts the list by character.
 */
#include "fontio/tables/cmap/CharacterToGlyphIndexMappings.h"

#include <algorithm>

#include "rtl/ObjectList.h"

namespace qm {

const TCharacterToGlyphIndexMapping& TCharacterToGlyphIndexMappings::Get(qsizetype aIndex) const {
    // Tested first because neither operator[] nor erase checks its index.
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

TCharacterToGlyphIndexMapping& TCharacterToGlyphIndexMappings::Get(qsizetype aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

void TCharacterToGlyphIndexMappings::Delete(qsizetype aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

void TCharacterToGlyphIndexMappings::SortTheMappings() {
    // A plain sort could reorder pairs of one character, and lookups answer with the first.
    std::stable_sort(
        fItems.begin(), fItems.end(),
        [](const TCharacterToGlyphIndexMapping& a, const TCharacterToGlyphIndexMapping& b) {
            return a.Character < b.Character;
        });
}

}  // namespace qm
