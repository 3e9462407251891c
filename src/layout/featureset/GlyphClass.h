#pragma once

#include <cstdint>
#include <vector>

#include "layout/featureset/FeatureSetObject.h"

namespace qm {

class TGlyphContainer;

enum TGlyphClassSource : uint8_t {
    gcsUndefined,
    gcsAuto,
    gcsFont,
    gcsUser,
    gcsSingle,
    gcsGDEF,
    gcsSystem
};

// A named, ordered list of glyphs of the font, used by lookups, rules, pairs
// and GDEF; a single glyph used by a lookup is a class of the source gcsSingle.
class TGlyphClass : public TAbstractFeatureSetObject {
public:
    TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource)
        : TAbstractFeatureSetObject(aFeatureSet), fSource(aSource) {}

    TGlyphClassSource Source() const { return fSource; }
    void SetSource(TGlyphClassSource aSource) { fSource = aSource; }
    const std::vector<TGlyphContainer*>& Glyphs() const { return fGlyphs; }
    std::vector<TGlyphContainer*>& Glyphs() { return fGlyphs; }
    bool IsSingleClass() const { return fSource == gcsSingle; }
    bool Empty() const override { return fGlyphs.empty(); }

private:
    TGlyphClassSource fSource;
    std::vector<TGlyphContainer*> fGlyphs;
};

}  // namespace qm
