#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/gsub/SimpleSubstitution.h"

// Ligature substitution (GSUB lookup type 4): a sequence of glyphs replaced
// by one ligature glyph.

namespace qm {

class TGlyphContainer;

// One glyph combination of an item: its components, the first one first,
// and the ligature glyph they make.
struct TFlatListItemLigature {
    std::vector<TGlyphContainer*> Components;
    TGlyphContainer* Ligature = nullptr;
    // The position before sorting.
    int32_t Index = 0;
    TGlyphContainer* Left() const { return Components.front(); }
};

class TFlatItemListLigature : public std::vector<TFlatListItemLigature> {
public:
    // By the first component's index; entries of one first glyph keep their order.
    void SortByGlyphId();
};

class TGSUBLigatureLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    // The ligature glyph of combination aCombination of aItem's input
    // classes (the first position varying slowest): the output glyph of that
    // number when the first output class has one per combination, else its
    // first glyph; nil without output.
    static TGlyphContainer* LigatureGlyph(const TGSUBSimpleItem& aItem, int64_t aCombination);
    // Every glyph combination of every item, a later repeat of a combination
    // left out, sorted by first glyph.
    void BuildFlatList(TFlatItemListLigature& aList) const;

    int32_t FullItemCount() const override;
    // The first item whose components follow the glyph, skipping what the
    // lookup's flags skip, makes them one ligature.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    int32_t GetMaxContext() const override;
    void SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions) override;
    // Marks the ligatures reached and gives them their calculated component count.
    int32_t MarkGlyphFlags() override;
    // Every item becomes one item per glyph combination.
    void PrepareForFontSave() override;
    void BreakItem(qsizetype aIndex) override;

    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
};

class TGSUBLigatureLookup : public TAbstractGSUBSimpleLookup {
public:
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::Ligature; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
