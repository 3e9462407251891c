#pragma once

#include <memory>
#include <vector>

#include "layout/featureset/GlyphNameData.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm::test {

// A GSUB stand-in whose sub-tables each make one glyph: from one glyph (a
// single substitution) or from several (a ligature).
class TMakingSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    bool GetSuggestedGlyphNameInfo(TGlyphNameData& aData) override {
        if (aData.Glyph() != Made) return false;
        TGNDSubst* source = From.size() == 1 ? aData.AddFromSingle() : aData.AddFromLigature();
        source->Glyphs() = From;
        return true;
    }
    TGlyphContainer* Made = nullptr;
    std::vector<TGlyphContainer*> From;
};

class TMakingLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    int32_t GetLookupType() const override { return 11; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override {
        return std::make_unique<TMakingSub>(FeatureSet(), this);
    }
};

}  // namespace qm::test
