#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/gsub/SimpleSubstitution.h"

// Alternate substitution (GSUB lookup type 3): a glyph replaced by one of a
// set of alternates, chosen by the caller or at random.

namespace qm {

class TGlyphContainer;

class TGSUBAlternateLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    // The alternates of an item: every glyph of every output class, in order.
    static std::vector<TGlyphContainer*> Alternates(const TGSUBSimpleItem& aItem);

    int32_t FullItemCount() const override;
    // The first item whose first input class holds the glyph gives its
    // alternate aAlternateIndex; -1 picks one at random from the run's source.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    int32_t MarkGlyphFlags() override;
    // Only the input class is broken: every glyph keeps all alternates.
    void BreakItem(qsizetype aIndex) override;

    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
};

class TGSUBAlternateLookup : public TAbstractGSUBSimpleLookup {
public:
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::Alternate; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
