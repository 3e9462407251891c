#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/gsub/SimpleSubstitution.h"

// Single substitution (GSUB lookup type 1): one glyph replaced by another.

namespace qm {

class TGlyphContainer;

// One glyph mapped to one glyph.
struct TFlatListItem {
    TGlyphContainer* Left = nullptr;
    TGlyphContainer* Right = nullptr;
};

class TFlatItemList : public std::vector<TFlatListItem> {
public:
    // By the left glyph's index, ascending; of the pairs of one left glyph
    // the first added stays (the first mapping of a glyph wins).
    void SortByGlyphIdUnique();
};

class TGSUBSingleLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    // The substitute of the glyph at aPosition of aItem's first input class:
    // the output glyph at the same position when both classes have as many
    // glyphs, else the output's first glyph; nil without output.
    static TGlyphContainer* Substitute(const TGSUBSimpleItem& aItem, int32_t aPosition);
    // One pair per input glyph, the first item's mapping of a glyph kept,
    // sorted by input glyph.
    void GetFlatList(TFlatItemList& aList) const;
    bool IncludesGlyph(const TGlyphContainer* aGlyph) const;
    // Fewer than 2 pairs, or every pair with the same delta (modulo 65536).
    static bool IsDeltaFormat(const TFlatItemList& aList);

    int32_t FullItemCount() const override;
    // The first item whose first input class holds the glyph substitutes it.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    void SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions) override;
    int32_t MarkGlyphFlags() override;
    // The code points of every input glyph move to its substitute.
    void MoveCodepoints() override;
    // Runs of three or more items between consecutive glyphs become one class item.
    void AutoClassRanges() override;

    // The SubstFormat word, then format 1 (a delta) or 2 (a substitute per glyph).
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
};

class TGSUBSingleLookup : public TAbstractGSUBSimpleLookup {
public:
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::SingleSubstitution; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
