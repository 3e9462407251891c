/*
 * Models how one glyph's advance width varies, as a default width plus one integer delta per
 * header. AddVariation turns each master into a header that holds only what the headers before it
 * fail to predict, so the order in which masters arrive matters. InterpolateFromDeltas runs the
 * other way, starting from the default master's metrics and letting every header add its scaled
 * share. AddVariation itself uses it for the prediction.
 */
#include "variations/model/AdvanceWidthModel.h"

#include <cmath>

#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/MathUtils.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"

namespace qm {

namespace {

TObjectEx* DefaultBaseLayer(TGlyphLayers* aLayers) {
    if (aLayers == nullptr) return nullptr;
    TGlyphLayerMaster* layer = aLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

}  // namespace

// The scalar comes from the layer's own location. With a delta of 40 and a scalar of 0.5 the
// advance width grows by 20, and the other three metrics get 0. A layer without a base layer has
// no location and stays unchanged.
void TTupleVariationHeaderAdvanceWidth::Apply(TBaseGlyphLayer& aGlyphOutlineLayer,
                                              bool aAllowExtrapolation) const {
    const TBaseLayer* location = aGlyphOutlineLayer.BaseLayer();
    if (location == nullptr) return;
    const double s = CalcAxisScalar(location->Tuple(), aAllowExtrapolation);
    if (SameValueE4(s, 0)) return;
    aGlyphOutlineLayer.Metrics()->VFInc(0, s * fDeltaAdvanceWidth, 0, 0);
}

TTupleVariationHeadersAdvanceWidth::TTupleVariationHeadersAdvanceWidth(TGlyphLayers* aLayers)
    : TObjectVarHeaderList(DefaultBaseLayer(aLayers)), fLayers(aLayers) {}

// Measures how far header 1 is from being aFactor times header 2. Deltas of 30 and 20 with a
// factor of 1.5 give 0, an exact multiple.
double TTupleVariationHeadersAdvanceWidth::DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2,
                                                          double aFactor) const {
    return std::abs(Header(aIndex1)->DeltaAdvanceWidth() -
                    aFactor * Header(aIndex2)->DeltaAdvanceWidth());
}

// The metrics are reset to the default before the headers add to them, so repeated calls on one
// layer do not pile up. Without a default master the headers add to whatever the layer already
// holds.
void TTupleVariationHeadersAdvanceWidth::InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer,
                                                               bool aAllowExtrapolation) const {
    aGlyphOutlineLayer.Outline()->Clear();
    if (TGlyphLayerMaster* main = fLayers->DefaultMaster())
        aGlyphOutlineLayer.Metrics()->Assign(*main->Metrics());
    for (qsizetype h = 0; h < Count(); ++h)
        Header(h)->Apply(aGlyphOutlineLayer, aAllowExtrapolation);
}

TGlyphLayerInterpolatorAdvanceWidth::TGlyphLayerInterpolatorAdvanceWidth(
    const TVariationAxes* aVariationAxes, TGlyphLayers* aLayers)
    : TGlyphLayerInterpolatorEx(aVariationAxes, aLayers),
      fTupleVariationHeaders(std::make_unique<TTupleVariationHeadersAdvanceWidth>(aLayers)) {}

TGlyphLayerInterpolatorAdvanceWidth::~TGlyphLayerInterpolatorAdvanceWidth() = default;

// If the default is 500, this master 600 and the earlier headers predict 540 here, the new header
// stores 60. A master for which the glyph has no layer adds nothing, and neither does one that is
// already predicted exactly.
void TGlyphLayerInterpolatorAdvanceWidth::AddVariation(TFontMaster& aMaster,
                                                       const TVarTuple& aStartTuple,
                                                       const TVarTuple& aEndTuple) {
    TGlyphLayerMaster* master = fLayers->FindByLayer(&aMaster);
    if (master == nullptr) return;
    TGlyphLayerInterpolated prediction(fLayers, aMaster.Tuple());
    // Must run before the new header is added, or the prediction would include it.
    fTupleVariationHeaders->InterpolateFromDeltas(prediction, false);
    auto header = std::make_unique<TTupleVariationHeaderAdvanceWidth>(aStartTuple, aMaster.Tuple(),
                                                                      aEndTuple, fVariationAxes);
    header->SetDeltaAdvanceWidth(master->Metrics()->IntValueAW() -
                                 prediction.Metrics()->IntValueAW());
    if (!header->Useless()) fTupleVariationHeaders->Add(std::move(header));
}

}  // namespace qm
