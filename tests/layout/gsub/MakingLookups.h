#pragma once

#include <memory>
#include <vector>

#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/SingleSubstitution.h"

// Substitution lookups that make one glyph from others, for the glyph naming tests.

namespace qm::test {

// An item of aSub that makes aMade from aFrom.
inline void AddMakingItem(TAbstractFeatureSetLookupSub* aSub,
                          const std::vector<TGlyphContainer*>& aFrom, TGlyphContainer* aMade) {
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(aSub);
    TGlyphClassList& classes = sub->FeatureSet()->GlyphClasses();
    TGSUBSimpleItem* item = sub->Items().AddItem();
    for (TGlyphContainer* glyph : aFrom)
        item->Input().Add(classes.ForceByGlyph(glyph));
    item->Output().Add(classes.ForceByGlyph(aMade));
}

// A lookup that makes aMade: a single substitution of one glyph, else a
// ligature of the glyphs.
inline TAbstractFeatureSetLookup* AddMakingLookup(TOpenTypeFeatureSet& aSet,
                                                  const std::vector<TGlyphContainer*>& aFrom,
                                                  TGlyphContainer* aMade) {
    TAbstractFeatureSetLookup* lookup = aFrom.size() == 1
                                            ? aSet.AddLookup([](TOpenTypeFeatureSet* s) {
                                                  return std::make_unique<TGSUBSingleLookup>(s);
                                              })
                                            : aSet.AddLookup([](TOpenTypeFeatureSet* s) {
                                                  return std::make_unique<TGSUBLigatureLookup>(s);
                                              });
    AddMakingItem(lookup->AddSubTable(), aFrom, aMade);
    return lookup;
}

}  // namespace qm::test
