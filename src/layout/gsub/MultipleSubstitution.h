#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/gsub/SimpleSubstitution.h"

// Multiple substitution (GSUB lookup type 2): one glyph replaced by a
// sequence, an empty one deleting it.

namespace qm {

class TGlyphContainer;

class TGSUBMultipleLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    // What the glyph at aPosition of aItem's first input class becomes: per
    // output class the glyph at that position when the class has as many
    // glyphs as the input class, else its first glyph.
    static std::vector<TGlyphContainer*> Sequence(const TGSUBSimpleItem& aItem, int32_t aPosition);

    int32_t FullItemCount() const override;
    // The first item whose first input class holds the glyph replaces it.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    int32_t MarkGlyphFlags() override;
    // Only an item of one multi-glyph input class and one output class of as
    // many glyphs is broken: one item per input glyph, in order.
    void BreakItem(qsizetype aIndex) override;

    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
};

class TGSUBMultipleLookup : public TAbstractGSUBSimpleLookup {
public:
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::MultipleSubstitution; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
