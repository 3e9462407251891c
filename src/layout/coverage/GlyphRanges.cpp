/*
 * Turns glyph lists into ranges of consecutive indexes, and into glyph and class pairs. Assign
 * finds the runs and calls SetRangeData to give each its value, which is how the derived range
 * lists differ. Results are appended, so several lists can be gathered before one sort.
 */
#include "layout/coverage/GlyphRanges.h"

#include <algorithm>

#include "rtl/ObjectList.h"

namespace qm {

const TGlyphRangeEntry& TAbstractGlyphRangeList::Items(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

void TAbstractGlyphRangeList::Assign(const TGlyphIdList& aGlyphList) {
    Assign(aGlyphList.Glyphs());
}

void TAbstractGlyphRangeList::Assign(const std::vector<GlyphID>& aGlyphs) {
    size_t i = 0;
    while (i < aGlyphs.size()) {
        size_t j = i + 1;
        // The list 4, 5, 6, 9 gives 4..6 and 9..9.
        while (j < aGlyphs.size() && uint32_t(aGlyphs[j]) == uint32_t(aGlyphs[j - 1]) + 1)
            ++j;
        TGlyphRangeEntry entry;
        entry.StartGlyph = aGlyphs[i];
        entry.EndGlyph = aGlyphs[j - 1];
        // Both ends must be set before this call, since the coverage version computes the run
        // length from them.
        SetRangeData(entry);
        fItems.push_back(entry);
        i = j;
    }
}

void TAbstractGlyphRangeList::SortByRange() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const TGlyphRangeEntry& a, const TGlyphRangeEntry& b) {
                         return a.StartGlyph < b.StartGlyph;
                     });
}

void TCoverageRangeList::SetRangeData(TGlyphRangeEntry& aEntry) {
    aEntry.Data = fCoverageIndex;
    // The running index carries over to the next Assign, so ranges from a second list continue the
    // numbering.
    fCoverageIndex += aEntry.EndGlyph - aEntry.StartGlyph + 1;
}

void TCoverageRangeList::SortByRange() {
    TAbstractGlyphRangeList::SortByRange();
    // Ranges 10..12 and 4..5 were numbered 0 and 3; after sorting, 4..5 has 0 and 10..12 has 2.
    uint32_t index = 0;
    for (TGlyphRangeEntry& entry : fItems) {
        entry.Data = index;
        index += entry.EndGlyph - entry.StartGlyph + 1;
    }
}

namespace coverage {

const TGlyphClassEntry& TGlyphClassList::Items(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

void TGlyphClassList::AddGlyphList(const TGlyphIdList& aGlyphList, uint32_t aClassId) {
    fItems.reserve(fItems.size() + size_t(aGlyphList.Count()));
    for (GlyphID g : aGlyphList.Glyphs())
        fItems.push_back({int32_t(g), aClassId});
}

// Searches in entry order, so for a glyph added under two classes the earlier entry decides.
uint32_t TGlyphClassList::GlyphClass(int32_t aGlyphId) const {
    for (const TGlyphClassEntry& entry : fItems)
        if (entry.GlyphId == aGlyphId) return entry.ClassId;
    return 0;
}

void TGlyphClassList::SortByGlyphId() {
    std::stable_sort(
        fItems.begin(), fItems.end(),
        [](const TGlyphClassEntry& a, const TGlyphClassEntry& b) { return a.GlyphId < b.GlyphId; });
}

}  // namespace coverage

}  // namespace qm
