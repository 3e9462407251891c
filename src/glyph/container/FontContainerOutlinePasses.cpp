// Outline and component rules applied to every glyph of a font, and the passes
// that keep component positions and linked metrics in step after edits.
#include <unordered_set>

#include "fontdata/FontOptions.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/MathUtils.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// Whether a component glyph at any depth is still changing. Each glyph is asked
// once, so components that refer to each other wait instead of recursing.
bool WaitsForChangingComponent(const TGlyphContainer& aGlyph,
                               std::unordered_set<const TGlyphContainer*>& aSeen) {
    for (TGlyphLayerMaster* layer : aGlyph.Layers())
        for (const TCompositeMember* member : layer->Outline()->Elements().OutlineComponents()) {
            const TGlyphContainer* part = member->Glyph();
            if (part == nullptr || !aSeen.insert(part).second) continue;
            if (part->States().Contains(gsChanging)) return true;
            const TComponentWalkGuard guard;
            if (WaitsForChangingComponent(*part, aSeen)) return true;
        }
    return false;
}

}  // namespace

void TFontContainer::ForceQuadraticBezierCurves() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ForceQuadraticBezierCurves();
}

void TFontContainer::ForceCubicBezierCurves() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ForceCubicBezierCurves();
}

void TFontContainer::DecomposeHybrids() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DecomposeHybrids();
}

void TFontContainer::ForceSupportedComponents() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ForceSupportedComponents();
}

void TFontContainer::FlattenComponents() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().FlattenComponents();
}

void TFontContainer::ConvertVariableComposites() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ConvertVariableComposites();
}

void TFontContainer::ProcessComponentAction(TComponentAction aComponentAction) {
    if (aComponentAction == comNoChange) return;
    for (TGlyphContainer* glyph : fGlyphs) {
        TGlyphLayers& layers = glyph->Layers();
        bool decompose = false;
        switch (aComponentAction) {
            case comDecomposeOverlapping:
                decompose = layers.ContainsOverlappingComponents();
                break;
            case comDecomposeScaled:
                decompose = layers.ContainsScaledComponent();
                break;
            case comDecomposeOverScal:
                decompose =
                    layers.ContainsOverlappingComponents() || layers.ContainsScaledComponent();
                break;
            case comDecomposeAll:
                decompose = true;
                break;
            case comNoChange:
                break;
        }
        if (decompose) layers.Decompose();
    }
}

void TFontContainer::DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex) {
    for (TGlyphContainer* glyph : fGlyphs)
        if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster())
            if (layer->Outline()->UsesGlyph(aGlyphIndex)) layer->Decompose();
}

void TFontContainer::DeleteOpenContours() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DeleteOpenContours();
}

void TFontContainer::PerformSingleStroke() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->PerformSingleStroke();
}

void TFontContainer::PerformDoubleStroke() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->PerformDoubleStroke();
}

void TFontContainer::ProcessElementsOutOfBounds() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ProcessElementsOutOfBounds();
}

void TFontContainer::RemoveAllGlyphOutlines() {
    for (TGlyphContainer* glyph : fGlyphs)
        for (TGlyphLayerMaster* layer : glyph->Layers())
            layer->Outline()->Clear();
}

void TFontContainer::InvalidateValidationIssues() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().InvalidateValidationIssues();
}

// The box is three quarters of the cap height wide; stroke and bearings are
// 1.25 % of it in whole tens. Rounding goes to the even neighbour, so a cap
// height of 1000 gives 120, not 130.
void TFontContainer::ForceNotdefOutline(TGlyphContainer* aGlyph) {
    if (aGlyph == nullptr) return;
    TOutlineBase* main = aGlyph->MainOutline();
    if (main != nullptr && !main->IsEmpty()) return;
    TGlyphLayers& layers = aGlyph->Layers();
    while (layers.Count() > 0)
        layers.DeleteMaster(layers.Items(layers.Count() - 1)->Master());
    const int32_t unitsPerEm = fGlobalMetrics->UnitsPerEm();
    for (TFontMaster* master : *fFontMasters) {
        int32_t height = fFontMasters->MetricsNeeded(master)->Metrics().CapHeight();
        if (height < unitsPerEm / 4.0) height = Round(unitsPerEm * 0.7);
        const int32_t thickness = Round(height * 0.0125) * 10;
        TGlyphLayerMaster* layer = layers.ForceMaster(master, false);
        layer->AddMissingGlyphOutlines((3 * height) / 4, height, thickness, thickness);
    }
}

// --- passes of a dispatching bracket -------------------------------------------------------------

// A glyph waits while one of its components is still changing, so components
// are evaluated first. A round that processes nothing ends the pass, also when
// components that refer to each other keep glyphs waiting.
void TFontContainer::UpdateLinkedMetricsPass() {
    bool processed = true;
    // One set serves every glyph: emptied, it keeps its buckets.
    std::unordered_set<const TGlyphContainer*> seen;
    while (processed) {
        processed = false;
        for (TGlyphContainer* glyph : fGlyphs) {
            if (!glyph->States().Contains(gsChanging)) continue;
            seen.clear();
            if (WaitsForChangingComponent(*glyph, seen)) continue;
            glyph->UpdateLinkedMetrics(glyph->HasMemberChanges());
            glyph->MarkChanged();
            processed = true;
        }
    }
}

void TFontContainer::ProcessAutoAttach() {
    fFeatureSet->Anchors().ClearInternalFlags();
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->DoStateChange({gsChanging}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
    BeginFastGlyphNameSearch();
    try {
        for (TGlyphContainer* glyph : fGlyphs)
            if (glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
        if (fAutoUpdateLinkedMetrics) UpdateLinkedMetricsPass();
    } catch (...) {
        EndFastGlyphNameSearch();
        throw;
    }
    EndFastGlyphNameSearch();
}

}  // namespace qm
