#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"

namespace qm {

class TFontContainer;
class TGlyphContainer;
class TIntegerList;

// One entry of the character map: a code point and the glyph it selects. The
// entry keeps its code point in the glyph's code point list while it is 0 or
// more; a negative code point detaches it from the glyph.
class TCharacterContainer : public TPooledObject {
public:
    TCharacterContainer(int32_t aCodepoint, TGlyphContainer* aGlyph);
    ~TCharacterContainer();
    TCharacterContainer(const TCharacterContainer&) = delete;
    TCharacterContainer& operator=(const TCharacterContainer&) = delete;

    int64_t Codepoint() const { return fCodepoint; }
    void SetCodepoint(int64_t aValue);
    TGlyphContainer* Glyph() const { return fGlyph; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    void MarkForDeletion() { fMarkedForDeletion = true; }

    // The character ought to have a visible outline.
    bool MissingOutlines();
    bool IsIncomplete();
    bool IsOvercomplete();
    bool IsInvalid();
    bool IsUndefined();

private:
    void UpdateFlags();

    int64_t fCodepoint;
    TGlyphContainer* fGlyph;
    bool fUpdateRequired = true;
    bool fIsNonVisualChar = false;
    bool fIsInvalid = false;
    bool fIsUndefined = false;
    bool fMarkedForDeletion = false;
};

// A non-owning selection of the map's entries.
using TCharacterRange = std::vector<TCharacterContainer*>;

struct TCharRangeInfo {
    int32_t CountDefined = 0;
    int32_t CountUndefined = 0;
};

// The font's character map, kept sorted by code point lazily: additions in
// ascending order are appended, any other addition is inserted at its place
// once the list is sorted, and lookups bisect.
class TCharacterList {
public:
    explicit TCharacterList(TFontContainer* aFontContainer);
    ~TCharacterList();

    TFontContainer* FontContainer() const { return fFontContainer; }
    qsizetype Count() const { return fCharacterList.Count(); }
    TCharacterContainer* Items(qsizetype aIndex) const { return fCharacterList.Items(aIndex); }
    auto begin() const { return fCharacterList.begin(); }
    auto end() const { return fCharacterList.end(); }
    TCharacterContainer* First() const { return fCharacterList.First(); }
    TCharacterContainer* Last() const { return fCharacterList.Last(); }
    bool SortedByCodepoint() const { return fSortedByCodepoint; }
    void MarkUnsorted() { fSortedByCodepoint = false; }

    void Clear();
    qsizetype Add(std::unique_ptr<TCharacterContainer> aValue);
    // Raises the list's index error when the font has no glyph aGlyphIndex.
    qsizetype Add(int32_t aCodepoint, int32_t aGlyphIndex);
    // Adds aItems at the end in their order, as Add one by one does when each
    // one's code point is above the one before and the first is above every
    // entry's: the caller knows that from the codes it made them of, and the
    // entries (made on other threads) are not read here.
    void AppendAscending(std::vector<std::unique_ptr<TCharacterContainer>>& aItems);
    // aIndex: the match, or where aCodepoint would go.
    bool Find(int32_t aCodepoint, qsizetype& aIndex);
    // The same mappings by glyph index, for a copy of the source's font.
    void Assign(const TCharacterList& aSource);
    bool RemoveDuplicates();
    void DeleteMarkedForDeletion();
    void DeleteMarkedGlyphs();
    void Delete(qsizetype aIndex) { fCharacterList.Delete(aIndex); }
    std::unique_ptr<TCharacterContainer> Extract(TCharacterContainer* aItem) {
        return fCharacterList.Extract(aItem);
    }

private:
    void SortByCodepoint();

    TFontContainer* fFontContainer;
    TObjectList<TCharacterContainer> fCharacterList;
    bool fSortedByCodepoint = false;
};

}  // namespace qm
