#pragma once

#include <cstdint>

#include "layout/featureset/FeatureSetObject.h"
#include "layout/featureset/GlyphClass.h"

namespace qm {

enum TGSUBSimpleItemType : uint8_t {
    sitInvalid,
    sitSingle,
    sitMultiple,
    sitAlternate,
    sitLigature
};

// One item of a single, multiple, alternate or ligature substitution: an
// input sequence of glyph classes mapped to an output sequence.
class TGSUBSimpleItem : public TAbstractFeatureSetObject {
public:
    explicit TGSUBSimpleItem(TOpenTypeFeatureSet* aFeatureSet)
        : TAbstractFeatureSetObject(aFeatureSet), fInput(aFeatureSet), fOutput(aFeatureSet) {}

    TGlyphClassReferenceList& Input() { return fInput; }
    const TGlyphClassReferenceList& Input() const { return fInput; }
    TGlyphClassReferenceList& Output() { return fOutput; }
    const TGlyphClassReferenceList& Output() const { return fOutput; }
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
    bool MarkedAsAlternate() const { return fMarkedAsAlternate; }
    void SetMarkedAsAlternate(bool aValue) { fMarkedAsAlternate = aValue; }
    TGSUBSimpleItemType ItemType() const;

private:
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fOutput;
    int32_t fItemIndex = 0;
    bool fMarkedAsAlternate = false;
};

}  // namespace qm
