/*
 * Answers membership in an owning glyph list by bisecting on addresses. The first lookup sorts the
 * list, and the flag spares later ones the sort until another kind of addition resets it.
 */
#include "glyph/container/lists/GlyphListEx.h"

#include <functional>

#include "glyph/container/GlyphContainer.h"

namespace qm {

bool TGlyphListEx::Find(const TGlyphContainer* aGlyph, qsizetype& aIndex) {
    // std::less orders unrelated pointers consistently, which the built-in operator does not
    // promise.
    const std::less<const TGlyphContainer*> before;
    if (!fSorted) {
        Sort(before);
        fSorted = true;
    }
    qsizetype low = 0;
    qsizetype high = Count();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (before(Items(middle), aGlyph))
            low = middle + 1;
        else
            high = middle;
    }
    aIndex = low;
    return low < Count() && Items(low) == aGlyph;
}

bool TGlyphListEx::ExistsEx(const TGlyphContainer* aGlyph) {
    qsizetype index = 0;
    return Find(aGlyph, index);
}

bool TGlyphListEx::AddUnique(std::unique_ptr<TGlyphContainer> aGlyph) {
    qsizetype index = 0;
    if (Find(aGlyph.get(), index)) {
        // The same object twice: the list's ownership stands.
        static_cast<void>(aGlyph.release());
        return false;
    }
    // The base class's Insert is called because this class's own would reset the sorted flag.
    TObjectList::Insert(index, std::move(aGlyph));
    return true;
}

}  // namespace qm
