// Outline and component rules applied to one glyph: curve kinds, strokes, masks and the
// metrics expressions its components imply.

#include "fontdata/FontOptions.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/MathUtils.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

void TGlyphContainer::ForceQuadraticBezierCurves() {
    SetAllBezierCurves(bcQuadraticTTF, 0.5, true);
}

// Components are decomposed first so that their curves are converted along with the rest; CFF
// outlines have no component references. Contours of a single point are dropped last, once the
// conversion has settled the points.
void TGlyphContainer::ForceCubicBezierCurves() {
    fLayers.Decompose();
    SetAllBezierCurves(bcCubicCFF, 0.5, true);
    fLayers.DeleteSinglePointContours();
}

void TGlyphContainer::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance,
                                         bool aKeepCompatible) {
    // The compatible route hands all masters over together, so that their outlines keep matching
    // for interpolation. The other route converts each master by itself, which may leave them with
    // different point counts. Its clean-up uses a fixed 0.5, whatever aTolerance is.
    if (aKeepCompatible) {
        fLayers.ForceCompatibleCurves(aBezierCurve, aTolerance);
        return;
    }
    for (TGlyphLayerMaster* layer : fLayers) {
        TOutlineBase* outline = layer->Outline();
        outline->Elements().SetAllBezierCurves(aBezierCurve, aTolerance);
        outline->OptimizeContours(0.5);
        outline->Changed();
    }
}

void TGlyphContainer::SetAllBezierCurvesSel(const TElementSelection& aElementSelection,
                                            TBezierCurve aBezierCurve) {
    fLayers.KeepCompatibleCurves(aElementSelection, aBezierCurve);
}

// Components are given up only when the layers report a mismatch in component matrices between
// masters; otherwise they stay as references.
void TGlyphContainer::ConvertVariableComposites() {
    if (fLayers.InterpolationIssues().Contains(lciOutlineGlyphMatrix)) fLayers.Decompose();
}

// Ties the left side bearing and advance to the base glyph by expression. This needs a first
// component that is flagged UseMetrics, is neither scaled nor otherwise transformed, and has the
// same integer advance: 600 against 600 qualifies, 600 against 601 changes nothing.
// UpdateUseMyMetrics sets that flag, so it has to run before this.
void TGlyphContainer::SetUseMetricsExpressions() {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    if (layer == nullptr) return;
    TOutlineComponent* first = nullptr;
    // Asked first so that a simple glyph's outline need not be built.
    if (!layer->Outline()->HasComposites()) return;
    if (!layer->Outline()->Elements().FindFirstComponent(first)) return;
    const TCompositeMember* member = first->CompositeMember();
    TGlyphContainer* glyph = member->Glyph();
    if (!member->UseMetrics || !member->IdentityMatrix() || glyph == nullptr ||
        glyph->DefaultMetrics() == nullptr)
        return;
    if (glyph->DefaultMetrics()->IntValueAW() != layer->Metrics()->IntValueAW()) return;
    SetExpression(edLSB, QStringLiteral("base()"));
    SetExpression(edAW, QStringLiteral("base()"));
    layer->Metrics()->SetTarget(edLSB, etGlyph);
    layer->Metrics()->SetTarget(edAW, etGlyph);
}

// Leaves the flag on at most one component of the default master: the first with an identity
// matrix and the composite's own integer advance. With an advance of 600 and components of 300,
// 600 and 600, the second is chosen. If none fits, the flag is cleared on all.
void TGlyphContainer::UpdateUseMyMetrics() {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    if (layer == nullptr) return;
    const TOutlineComponents& members = layer->Outline()->Components();
    const int32_t advance = layer->Metrics()->IntValueAW();
    TCompositeMember* chosen = nullptr;
    for (TCompositeMember* member : members) {
        TGlyphContainer* glyph = member->Glyph();
        if (!member->IdentityMatrix() || glyph == nullptr || glyph->DefaultMetrics() == nullptr)
            continue;
        if (glyph->DefaultMetrics()->IntValueAW() != advance) continue;
        chosen = member;
        break;
    }
    // Announcing a change that did not happen would throw away the outline's
    // cached boxes, glyph after glyph.
    bool changed = false;
    for (TCompositeMember* member : members) {
        const bool useMetrics = member == chosen;
        // The old flag has to be compared before the next line overwrites it.
        changed = changed || member->UseMetrics != useMetrics;
        member->UseMetrics = useMetrics;
    }
    if (changed) layer->Outline()->Changed();
}

// Joins component names in drawing order, such as A+acute. Components without a linked glyph are
// left out, and a glyph without components gives an empty string.
QString TGlyphContainer::ToFormula() const {
    QStringList names;
    if (TOutlineBase* outline = MainOutline())
        for (const TCompositeMember* member : outline->Components())
            if (member->Glyph() != nullptr) names << member->Glyph()->Name();
    return names.join(QLatin1Char('+'));
}

void TGlyphContainer::RemoveAllOutlines() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->Outline()->Clear();
}

void TGlyphContainer::PerformSingleStroke() {
    if (TOutlineBase* outline = MainOutline(); outline != nullptr)
        outline->Elements().PerformSingleStroke();
}

void TGlyphContainer::PerformDoubleStroke() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->Outline()->Elements().PerformDoubleStroke();
}

void TGlyphContainer::ClearMask() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->ClearMask();
}

void TGlyphContainer::CopyToMask(bool aAdd) {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->CopyToMask(aAdd);
}

void TGlyphContainer::SwapWithMask() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->SwapWithMask();
}

// The instance may be a temporary one, so the box is returned by value and remains valid after the
// instance is released on return. A location without a layer gives a default rectangle.
TDoubleRect TGlyphContainer::BoundingBoxInk(const TBaseLayer* aLayer) {
    const std::unique_ptr<TLayerInstance> instance = fLayers.InstanceNeededEx(aLayer);
    if (instance->Layer() == nullptr) return TDoubleRect();
    return instance->Layer()->Outline()->BoundingBoxInk();
}

}  // namespace qm
