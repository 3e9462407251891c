#pragma once

#include <cstdint>
#include <memory>

#include "variations/model/GlyphOutlineModel.h"
#include "variations/model/VariationModel.h"

// The variation model of a glyph's advance width alone, for the HVAR writer:
// one integer delta per header.

namespace qm {

class TBaseGlyphLayer;
class TGlyphLayers;

class TTupleVariationHeaderAdvanceWidth : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;

    int32_t DeltaAdvanceWidth() const { return fDeltaAdvanceWidth; }
    void SetDeltaAdvanceWidth(int32_t aValue) { fDeltaAdvanceWidth = aValue; }
    bool Useless() const override { return fDeltaAdvanceWidth == 0; }
    // Adds the scaled delta to the layer's advance width at its own location.
    void Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;

private:
    int32_t fDeltaAdvanceWidth = 0;
};

class TTupleVariationHeadersAdvanceWidth : public TObjectVarHeaderList {
public:
    explicit TTupleVariationHeadersAdvanceWidth(TGlyphLayers* aLayers);

    TTupleVariationHeaderAdvanceWidth* Header(qsizetype aIndex) const {
        return static_cast<TTupleVariationHeaderAdvanceWidth*>(Items(aIndex));
    }
    double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const override;
    // An empty outline with the default master's metrics, its advance width
    // moved by every header.
    void InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;

private:
    TGlyphLayers* fLayers;
};

class TGlyphLayerInterpolatorAdvanceWidth : public TGlyphLayerInterpolatorEx {
public:
    TGlyphLayerInterpolatorAdvanceWidth(const TVariationAxes* aVariationAxes,
                                        TGlyphLayers* aLayers);
    ~TGlyphLayerInterpolatorAdvanceWidth() override;

    TTupleVariationHeadersAdvanceWidth& TupleVariationHeaders() const {
        return *fTupleVariationHeaders;
    }

protected:
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void AfterPrepare() override { fTupleVariationHeaders->DoCombineEx(); }

private:
    std::unique_ptr<TTupleVariationHeadersAdvanceWidth> fTupleVariationHeaders;
};

}  // namespace qm
