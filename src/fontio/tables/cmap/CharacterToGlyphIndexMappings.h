#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/types/SfntRecords.h"

namespace qm {

// The code-point-to-glyph pairs of one cmap subtable. Pairs are appended in any
// order; the writers sort them first. The pairs are small values, so the list
// holds them directly rather than one heap object each: a subtable may hold a
// mapping for every code point.
class TCharacterToGlyphIndexMappings {
public:
    void Add(const TCharacterToGlyphIndexMapping& aItem) { fItems.push_back(aItem); }
    void Add(int32_t aCharacter, uint16_t aGlyphIndex) {
        fItems.push_back({aCharacter, aGlyphIndex});
    }
    const TCharacterToGlyphIndexMapping& Get(qsizetype aIndex) const;
    TCharacterToGlyphIndexMapping& Get(qsizetype aIndex);
    qsizetype Count() const { return qsizetype(fItems.size()); }
    void Delete(qsizetype aIndex);
    void Clear() { fItems.clear(); }
    void Reserve(qsizetype aCount) { fItems.reserve(size_t(aCount)); }
    // Ascending by Character; pairs of one character keep their order, so the
    // first one added stays first.
    void SortTheMappings();
    // Drops every pair for which aDrop answers true, keeping the order of the rest.
    template <typename Pred>
    qsizetype RemoveIf(Pred aDrop) {
        const auto old = fItems.size();
        std::erase_if(fItems, aDrop);
        return qsizetype(old - fItems.size());
    }

    std::vector<TCharacterToGlyphIndexMapping>::const_iterator begin() const {
        return fItems.begin();
    }
    std::vector<TCharacterToGlyphIndexMapping>::const_iterator end() const { return fItems.end(); }
    std::vector<TCharacterToGlyphIndexMapping>::iterator begin() { return fItems.begin(); }
    std::vector<TCharacterToGlyphIndexMapping>::iterator end() { return fItems.end(); }

private:
    std::vector<TCharacterToGlyphIndexMapping> fItems;
};

}  // namespace qm
