#pragma once

#include <QHash>
#include <cstdint>
#include <vector>

namespace qm {

class TGlyphContainer;
class TGlyphNameData;

// The glyphs that still need names, gathered so that one walk over the
// substitution lookups finds the naming sources of all of them. The walk gives
// every glyph the sources a walk for that glyph alone would: the first
// sub-table of a lookup that proposes a source for a glyph answers for the
// lookup, and an item that makes a glyph twice counts at its first place.
class TGlyphNameSuggestions {
public:
    // One record per glyph; the records stay the caller's.
    explicit TGlyphNameSuggestions(const std::vector<TGlyphNameData*>& aRecords);

    qsizetype Count() const { return qsizetype(fRecords.size()); }
    TGlyphNameData* Items(qsizetype aIndex) const { return fRecords[size_t(aIndex)]; }

    void BeginLookup();
    void BeginSubTable();
    void BeginItem();
    // The record of aGlyph when the current item may add a source to it: the
    // glyph has a record, the item has not offered it before, and no earlier
    // sub-table of the lookup gave it a source. Nil otherwise. Asking marks
    // the glyph as offered by the item.
    TGlyphNameData* Open(const TGlyphContainer* aGlyph);
    // The record returned by Open took a source from the current sub-table.
    void Took(const TGlyphNameData* aRecord);
    // The records (their indexes) that took a source in the current lookup.
    const std::vector<qsizetype>& TakenInLookup() const { return fTakenInLookup; }

private:
    struct TState {
        uint32_t Item = 0;
        uint32_t SubTable = 0;
        uint32_t Lookup = 0;
    };

    std::vector<TGlyphNameData*> fRecords;
    QHash<const TGlyphContainer*, qsizetype> fIndexes;
    std::vector<TState> fStates;
    std::vector<qsizetype> fTakenInLookup;
    qsizetype fOpened = -1;
    uint32_t fItem = 0;
    uint32_t fSubTable = 0;
    uint32_t fLookup = 0;
};

}  // namespace qm
