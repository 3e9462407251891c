// Instances of a glyph at locations that are not stored masters, the cached
// compatibility of its master layers, and the curve-kind conversions that keep
// compatible layers compatible.
#include <QList>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"
#include "variations/masters/FontMaster.h"
#include "variations/model/GlyphOutlineModel.h"

namespace qm {

// --- per layer -----------------------------------------------------------------------

TInterpolationIssues TGlyphLayerNew::CompatibilityIssues() {
    // The owner computes the issues for all its layers in one pass, because they are measured
    // against the default master's layer. The field is stale until that call returns.
    fOwner->CalcInterpolationIssues();
    return fCompatibilityIssues;
}

TInterpolationIssuesExtended TGlyphLayerNew::CompatibilityIssuesExtended() {
    fOwner->CalcInterpolationIssuesExtended();
    return fCompatibilityIssuesExtended;
}

bool TGlyphLayerNew::CompatibleOutlines() {
    // Only these four kinds count against the outlines; a layer with other issues still passes.
    // The default layer passes too, since its own set is left empty.
    const TInterpolationIssues issues = CompatibilityIssues();
    return !issues.Contains(lciOutlines) && !issues.Contains(lciOutlineContourFlavour) &&
           !issues.Contains(lciOutlineNodeType) && !issues.Contains(lciOutlineGlyphMatrix);
}

// --- the list --------------------------------------------------------------------------

void TGlyphLayers::NeedInterpolator() {
    // Built on first use and kept until something drops it, so repeated instances share one model.
    if (fInterpolator != nullptr) return;
    CalcInterpolationIssues();
    const TFontContainer* font = fGlyph != nullptr ? fGlyph->FontContainer() : nullptr;
    auto interpolator = std::make_unique<TGlyphLayerInterpolator>(
        font != nullptr ? &font->VariationAxes() : nullptr, this);
    // Prepared while still a local object: if this throws, fInterpolator stays null and the next
    // call starts again.
    interpolator->Prepare();
    DropInstanceSpare();
    fInterpolator = std::move(interpolator);
    OpenInstanceSpare();
}

void TGlyphLayers::InterpolateLayer(TGlyphLayerNew& aLayer) {
    NeedInterpolator();
    // A stand-in model set from outside does not fill layers.
    if (TGlyphLayerInterpolatorGen* generator = fInterpolator->Generator())
        generator->Generate(aLayer);
}

TGlyphLayerMaster* TGlyphLayers::Reinterpolate(TFontMaster* aMaster) {
    TGlyphLayerMaster* layer = FindByMaster(aMaster);
    if (layer == nullptr) {
        // The new layer joins fItems only after it has been filled, so the model does not see an
        // empty layer among its sources. If interpolation throws, the unique_ptr frees it and the
        // list is unchanged.
        auto created = std::make_unique<TGlyphLayerMaster>(this, aMaster);
        InterpolateLayer(*created);
        layer = created.get();
        fItems.Add(std::move(created));
        Changed();
        return layer;
    }
    // Ignored, the layer takes no part in the model that recomputes it.
    layer->SetIgnore(true);
    try {
        // Comes after SetIgnore, so that results cached while the layer still took part are not
        // reused for its own recomputation.
        InvalidateInstance();
        InvalidateCompatibility();
        InterpolateLayer(*layer);
        // Invalidated a second time because the layer's content has just changed.
        InvalidateInstance();
    } catch (...) {
        // The flag must be cleared on failure as well, or the layer would stay out of later
        // models.
        layer->SetIgnore(false);
        throw;
    }
    layer->SetIgnore(false);
    return layer;
}

void TGlyphLayers::CalcInterpolationIssues() {
    if (!fCalcInterpolationIssues) return;
    // Cleared before the work, so a nested request during the loop returns at once instead of
    // recursing.
    fCalcInterpolationIssues = false;
    fInterpolationIssues = {};
    TGlyphLayerMaster* main = DefaultMaster();
    for (TGlyphLayerMaster* layer : fItems) {
        layer->fCompatibilityIssues = {};
        // With no default master there is nothing to compare with, so every layer is marked as
        // having incompatible outlines.
        if (main == nullptr)
            layer->fCompatibilityIssues = {lciOutlines};
        else if (layer != main)
            layer->fCompatibilityIssues = layer->Outline()->Compatible(*main->Outline());
        // The list's set is the union of the layers' sets.
        fInterpolationIssues += layer->fCompatibilityIssues;
    }
}

void TGlyphLayers::CalcInterpolationIssuesExtended() {
    if (!fCalcInterpolationIssuesExtended) return;
    fCalcInterpolationIssuesExtended = false;
    fInterpolationIssuesExtended = {};
    TGlyphLayerMaster* main = DefaultMaster();
    for (TGlyphLayerMaster* layer : fItems) {
        layer->fCompatibilityIssuesExtended = {};
        // The detailed comparison is skipped where the basic one already failed. Asking the layer
        // also brings the basic issues up to date first.
        if (layer->CompatibilityIssues().Contains(lciOutlines)) continue;
        if (main != nullptr && layer != main)
            layer->fCompatibilityIssuesExtended = layer->Outline()->CompatibleEx(*main->Outline());
        fInterpolationIssuesExtended += layer->fCompatibilityIssuesExtended;
    }
}

// Stops at the first incompatible layer and caches the answer. An empty list counts as compatible.
bool TGlyphLayers::CompatibleLayers() {
    if (fCalcCompatibleLayers) {
        fCalcCompatibleLayers = false;
        fCompatibleLayers = true;
        for (TGlyphLayerMaster* layer : fItems) {
            if (!fCompatibleLayers) break;
            fCompatibleLayers = layer->CompatibleOutlines();
        }
    }
    return fCompatibleLayers;
}

TInterpolationIssues TGlyphLayers::InterpolationIssues() {
    CalcInterpolationIssues();
    return fInterpolationIssues;
}

TInterpolationIssuesExtended TGlyphLayers::InterpolationIssuesExtended() {
    CalcInterpolationIssuesExtended();
    return fInterpolationIssuesExtended;
}

void TGlyphLayerNew::MakeCompatible(TGlyphLayerNew* aMain) {
    // Null stands for the default master's layer. This layer is the one adjusted to aMain, and a
    // layer is not matched to itself.
    if (aMain == nullptr) aMain = fOwner->DefaultMaster();
    if (aMain == nullptr || aMain == this) return;
    Outline()->Elements().PerformMakeCompatible(aMain->Outline()->Elements());
}

bool TGlyphLayers::AllowMakeCompatible() {
    return Count() > 1 && DefaultMaster() != nullptr &&
           (!InterpolationIssues().IsEmpty() || !InterpolationIssuesExtended().IsEmpty());
}

void TGlyphLayers::ForceCompatibleCurves(TBezierCurve aBezierCurve, double aTolerance) {
    // The layers are sorted before any curve changes, as converting one could alter the result for
    // the next. Compatible layers are then converted together, the others one by one.
    QList<TGlyphLayerNew*> compatible;
    QList<TGlyphLayerNew*> others;
    for (TGlyphLayerMaster* layer : fItems)
        (layer->CompatibleOutlines() ? compatible : others).append(layer);

    if (TOutlineBase* main = MainOutline()) {
        const qsizetype count = main->Elements().Count();
        for (qsizetype i = 0; i < count; ++i)
            KeepCompatibleElementCurves(compatible, i, aTolerance, aBezierCurve);
    }

    bool changed = false;
    for (TGlyphLayerNew* layer : others) {
        TOutlineBase& outline = *layer->Outline();
        bool converted = false;
        for (TOutlineElement* element : outline.Elements()) {
            TOutlinePath* path = element->AsPath();
            if (path == nullptr || path->Contour()->BezierCurve() == aBezierCurve) continue;
            path->SetBezierCurve(aBezierCurve, aTolerance);
            path->OptimizeContour(0.5);
            converted = true;
        }
        if (converted) {
            outline.Changed();
            changed = true;
        }
    }
    // Skipped when no layer of the second group had a path to convert.
    if (changed) {
        Changed();
        CalcInterpolationIssues();
    }
}

void TGlyphLayers::KeepCompatibleCurves(const TElementSelection& aElementSelection,
                                        TBezierCurve aBezierCurve) {
    QList<TGlyphLayerNew*> layers;
    for (TGlyphLayerMaster* layer : fItems)
        layers.append(layer);
    for (const TElementSelectionItem* item : aElementSelection)
        KeepCompatibleElementCurves(layers, item->ElementIndex, 0.5, aBezierCurve);
}

void TGlyphLayers::KeepCompatibleElementCurves(const QList<TGlyphLayerNew*>& aLayers,
                                               qsizetype aIndex, double aTolerance,
                                               TBezierCurve aBezierCurve) {
    TOutlineBase* main = MainOutline();
    TOutlinePath* mainPath = nullptr;
    if (main == nullptr || !main->Elements().ElementAsPath(aIndex, mainPath)) return;
    // The main path's curve kind decides for the whole group: if it already matches, the other
    // layers' paths are not examined.
    if (mainPath->Contour()->BezierCurve() == aBezierCurve) return;
    // The paths at aIndex of the listed layers, in list order.
    QList<TOutlinePath*> paths;
    for (TGlyphLayerNew* layer : aLayers) {
        TOutlinePath* path = nullptr;
        if (layer->Outline()->Elements().ElementAsPath(aIndex, path)) paths.append(path);
    }
    if (aBezierCurve == bcCubicCFF) {
        // Paths are converted to cubic one by one, without the shared splitting and segment counts
        // that the quadratic case needs.
        for (TOutlinePath* path : paths)
            path->SetBezierCurve(bcCubicCFF, 0.5);
        return;
    }
    // Every layer is split where any of them has an inflection, so that all
    // keep one point structure.
    // Each split removes an inflection; the bound only guards against a split
    // that leaves one behind through rounding.
    for (int32_t round = 0; round < 1000; ++round) {
        TInflectionItem inflection;
        // The first inflection found in any path is applied to all of them. If two paths have one
        // each at different places, two rounds split both paths twice and the third finds none.
        for (TOutlinePath* path : paths) {
            inflection = path->Contour()->FindFirstInflection();
            if (inflection.Found) break;
        }
        if (!inflection.Found) break;
        for (TOutlinePath* path : paths)
            path->Contour()->SplitCubicCurve(inflection);
    }
    TIntegerList segments;
    // The first pass goes over all paths to build one shared segment list. It must finish before
    // any path is converted, so that each gets the same number of quadratic segments.
    for (TOutlinePath* path : paths)
        path->Contour()->CompatConvertToQuadraticInit(segments, aTolerance);
    for (TOutlinePath* path : paths) {
        path->Contour()->CompatConvertToQuadraticApply(segments, aTolerance);
        path->DoChange();
    }
    InvalidateInstance();
}

}  // namespace qm
