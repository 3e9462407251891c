#pragma once

#include <memory>

#include "layout/gpos/MarkAttachment.h"

// Cursive attachment (GPOS lookup type 3): the exit anchor of a glyph brought
// onto the entry anchor of the glyph after it. Both anchors belong to the
// font's one cursive anchor class: the entry is its mark-role anchor, the
// exit its base-role anchor.

namespace qm {

class TGPOSCursiveLookupSub : public TGPOSXXXLookupSub {
public:
    using TGPOSXXXLookupSub::TGPOSXXXLookupSub;

    // Base() holds the glyphs with an exit anchor, Mark() those with an entry.
    // The preceding glyph's exit and this glyph's entry, both at the
    // segment's location, join the two.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    void DeleteMarkedGlyphs() override;
    void ReferenceAnchors() override;

    // CursivePos format 1; other formats read as empty. The records are read
    // and checked before the model changes.
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

    // The undo records of the base list, then of the mark list.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;
};

class TGPOSCursiveLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::CursiveAttachment; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
