/*
 * Decides, during one walk over the lookups, which glyph records may still take a naming source.
 * The caller announces each lookup, sub-table and item, asks Open for a record and reports a
 * source it added through Took. Serial numbers stamped into each record's state replace any
 * clearing between steps.
 */
#include "layout/featureset/naming/GlyphNameSuggestions.h"

#include "layout/featureset/naming/GlyphNameData.h"

namespace qm {

TGlyphNameSuggestions::TGlyphNameSuggestions(const std::vector<TGlyphNameData*>& aRecords)
    : fRecords(aRecords), fStates(aRecords.size()) {
    fIndexes.reserve(qsizetype(aRecords.size()));
    for (size_t i = 0; i < aRecords.size(); ++i)
        fIndexes.insert(aRecords[i]->Glyph(), qsizetype(i));
}

// Serial numbers start at 1, so a state of zeros matches none of them.
void TGlyphNameSuggestions::BeginLookup() {
    ++fLookup;
    fTakenInLookup.clear();
    BeginSubTable();
}

void TGlyphNameSuggestions::BeginSubTable() {
    ++fSubTable;
    BeginItem();
}

void TGlyphNameSuggestions::BeginItem() {
    ++fItem;
}

TGlyphNameData* TGlyphNameSuggestions::Open(const TGlyphContainer* aGlyph) {
    const auto found = fIndexes.constFind(aGlyph);
    if (found == fIndexes.cend()) return nullptr;
    TState& state = fStates[size_t(*found)];
    if (state.Item == fItem) return nullptr;
    // Stamped before the sub-table check, so a refused glyph also counts as offered by this item.
    state.Item = fItem;
    // Only an earlier sub-table blocks the glyph; further items of the sub-table that gave the
    // source may add more.
    if (state.Lookup == fLookup && state.SubTable != fSubTable) return nullptr;
    fOpened = *found;
    return fRecords[size_t(*found)];
}

void TGlyphNameSuggestions::Took(const TGlyphNameData* aRecord) {
    // The record is nearly always the one just opened; otherwise it is found.
    qsizetype index = fOpened;
    if (index < 0 || fRecords[size_t(index)] != aRecord) {
        const auto found = fIndexes.constFind(aRecord->Glyph());
        if (found == fIndexes.cend()) return;
        index = *found;
    }
    TState& state = fStates[size_t(index)];
    state.SubTable = fSubTable;
    // Already listed for this lookup, so the index isn't added twice.
    if (state.Lookup == fLookup) return;
    state.Lookup = fLookup;
    fTakenInLookup.push_back(index);
}

}  // namespace qm
