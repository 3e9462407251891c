/*
 * Keeps a font's character map: entries that tie a code point to a glyph, and the list that owns
 * and orders them. An entry writes its code point into the glyph's own list when made and takes it
 * out when renumbered or destroyed, so deleting an entry here also unmaps the glyph. Sorting is
 * put off until a lookup or the removal of duplicates needs it. An entry can't reach the list, so
 * whoever renumbers one in place must call MarkUnsorted if the order may change.
 */
#include "glyph/container/lists/CharacterList.h"

#include <algorithm>

#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"

namespace qm {

TCharacterContainer::TCharacterContainer(int32_t aCodepoint, TGlyphContainer* aGlyph)
    : fCodepoint(aCodepoint), fGlyph(aGlyph) {
    fGlyph->CodePoints().Add(aCodepoint);
    fGlyph->PropertyChanged();
}

// The glyph must outlive its mapped entries, since it is written to here. A detached entry has
// left the glyph's list already.
TCharacterContainer::~TCharacterContainer() {
    if (fCodepoint >= 0) fGlyph->CodePoints().Remove(int32_t(fCodepoint));
}

void TCharacterContainer::SetCodepoint(int64_t aValue) {
    if (aValue == fCodepoint) return;
    // The old code point must leave the glyph before the field is overwritten. Going from 0x41 to
    // -1 removes 0x41 and adds nothing.
    if (fCodepoint >= 0) fGlyph->CodePoints().Remove(int32_t(fCodepoint));
    fCodepoint = aValue;
    if (fCodepoint >= 0) fGlyph->CodePoints().Add(int32_t(fCodepoint));
    fGlyph->PropertyChanged();
    fUpdateRequired = true;
}

// Works the flags out on the first question after construction or a new code point, then answers
// from the stored values.
void TCharacterContainer::UpdateFlags() {
    if (!fUpdateRequired) return;
    fUpdateRequired = false;
    fIsNonVisualChar = false;
    fIsInvalid = false;
    fIsUndefined = false;
    if (fGlyph->FontContainer()->IsSymbol()) {
        // U+F100 is accepted although the encoding switch never produces it.
        fIsInvalid = fCodepoint < 0xF000 || fCodepoint > 0xF100;
        // In a symbol font only U+F020 counts as invisible, and no character is reported as
        // undefined.
        if (!fIsInvalid) fIsNonVisualChar = fCodepoint == 0xF020;
        return;
    }
    const int32_t cp = int32_t(fCodepoint);
    fIsInvalid = IsNonCharacterCodepoint(fCodepoint);
    switch (cp) {
        // These control codes are not reported as undefined, whatever the Unicode tables say.
        case 0:
        case 8:
        case 9:
        case 10:
        case 13:
        case 29:
            fIsUndefined = false;
            break;
        default:
            fIsUndefined = IsUndefinedCodepoint(cp);
    }
    fIsNonVisualChar = IsInvisibleCodepoint(cp);
}

// Looks at the character alone; IsIncomplete is the test that also reads the glyph's outline.
bool TCharacterContainer::MissingOutlines() {
    UpdateFlags();
    return !fIsNonVisualChar;
}

bool TCharacterContainer::IsIncomplete() {
    UpdateFlags();
    // A glyph without layers is incomplete even for an invisible character such as a space.
    if (fGlyph->Layers().Count() == 0) return true;
    TGlyphLayerMaster* layer = fGlyph->Layers().DefaultMaster();
    return layer != nullptr && !layer->Outline()->HasOutlines() && !fIsNonVisualChar;
}

bool TCharacterContainer::IsOvercomplete() {
    UpdateFlags();
    TGlyphLayerMaster* layer = fGlyph->Layers().DefaultMaster();
    return layer != nullptr && !layer->Outline()->IsEmpty() && fIsNonVisualChar;
}

bool TCharacterContainer::IsInvalid() {
    UpdateFlags();
    return fIsInvalid;
}

bool TCharacterContainer::IsUndefined() {
    UpdateFlags();
    return fIsUndefined;
}

TCharacterList::TCharacterList(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

TCharacterList::~TCharacterList() {
    Clear();
}

// An empty list counts as sorted, so ascending additions that follow are appended without a sort.
void TCharacterList::Clear() {
    fCharacterList.Clear();
    fSortedByCodepoint = true;
}

void TCharacterList::SortByCodepoint() {
    fCharacterList.Sort([](const TCharacterContainer* a, const TCharacterContainer* b) {
        return a->Codepoint() < b->Codepoint();
    });
    fSortedByCodepoint = true;
}

bool TCharacterList::Find(int32_t aCodepoint, qsizetype& aIndex) {
    if (!fSortedByCodepoint) SortByCodepoint();
    // With codes 10, 20, 30 and 25 sought, lo ends at 2, the place to insert. Among equal codes
    // the bisection may stop at any of them.
    qsizetype lo = 0;
    qsizetype hi = Count() - 1;
    bool found = false;
    while (hi >= lo) {
        const qsizetype mid = (lo + hi) / 2;
        // Detached entries carry negative values; the low 32 bits are compared.
        const int32_t cp = int32_t(uint32_t(uint64_t(Items(mid)->Codepoint())));
        if (cp < aCodepoint)
            lo = mid + 1;
        else {
            hi = mid - 1;
            if (cp == aCodepoint) {
                lo = mid;
                found = true;
                break;
            }
        }
    }
    aIndex = lo;
    return found;
}

// While the list is unsorted an entry is just appended, and the index returned holds only until
// the next sort. Duplicates are let in, so the result of Find is ignored.
qsizetype TCharacterList::Add(std::unique_ptr<TCharacterContainer> aValue) {
    if (!fSortedByCodepoint || Count() == 0 || Last()->Codepoint() < aValue->Codepoint())
        return fCharacterList.Add(std::move(aValue));
    qsizetype index = 0;
    Find(int32_t(aValue->Codepoint()), index);
    fCharacterList.Insert(index, std::move(aValue));
    return index;
}

// The sorted flag is left as it is, so items out of order would mislead later bisections.
void TCharacterList::AppendAscending(std::vector<std::unique_ptr<TCharacterContainer>>& aItems) {
    fCharacterList.Reserve(Count() + qsizetype(aItems.size()));
    for (std::unique_ptr<TCharacterContainer>& item : aItems)
        fCharacterList.Add(std::move(item));
}

qsizetype TCharacterList::Add(int32_t aCodepoint, int32_t aGlyphIndex) {
    TGlyphContainer* glyph = fFontContainer->Items(aGlyphIndex);
    return Add(std::make_unique<TCharacterContainer>(aCodepoint, glyph));
}

// Glyphs are found by index in this list's font, which must hold them already. aSource must be
// another list, as Clear comes first.
void TCharacterList::Assign(const TCharacterList& aSource) {
    Clear();
    for (TCharacterContainer* character : aSource)
        Add(int32_t(character->Codepoint()), character->Glyph()->GlyphIndex());
}

bool TCharacterList::RemoveDuplicates() {
    if (!fSortedByCodepoint) SortByCodepoint();
    bool result = false;
    qsizetype kept = 0;
    for (qsizetype i = 1; i < Count();) {
        // Sorting has put equal codes side by side. For 10, 10, 20 the second entry goes, then 20
        // moves into index 1 and becomes the kept one.
        if (Items(i)->Codepoint() == Items(kept)->Codepoint()) {
            Delete(i);
            result = true;
        } else
            kept = i++;
    }
    return result;
}

void TCharacterList::DeleteMarkedForDeletion() {
    // Going backwards, a deletion shifts only entries already visited.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->MarkedForDeletion()) Delete(i);
}

void TCharacterList::DeleteMarkedGlyphs() {
    // Must run while the marked glyphs still exist: the test and the entry's destructor both use
    // them.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Glyph()->States().Contains(gsDeletePending)) Delete(i);
}

}  // namespace qm
