// How the layers of a glyph share, refresh and hit-test their editing selection.
#include "glyph/layers/GlyphLayers.h"

#include <functional>
#include <memory>

#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/LayerSelection.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

// --- the selection of a layer --------------------------------------------------------

TGlyphLayerSelection& TBaseGlyphLayer::Selection() {
    // The base layer shares nothing. Masters and intermediate layers override this to hand out the
    // default master's selection, so code that wants the effective selection calls Selection(),
    // and code that wants this layer's own object calls OwnSelection().
    return OwnSelection();
}

// Builds the selection on first use, which is why a const method has to cast constness away. The
// layer owns the object, and the callback holds a bare pointer to that layer, so a shared
// selection reports its changes to the layer that owns it, not to the one that asked for it.
TGlyphLayerSelection& TBaseGlyphLayer::OwnSelection() const {
    if (!fSelection) {
        auto* self = const_cast<TBaseGlyphLayer*>(this);
        fSelection = std::make_unique<TGlyphLayerSelection>(self);
        fSelection->OnChange = [self](TGlyphLayerSelection*) { self->SelectionChanged(nullptr); };
    }
    return *fSelection;
}

// Boxes are created on demand like the selection, but they aren't shared: each layer keeps its
// own, because the same selected indices cover different coordinates in each master.
TSelectionBoundingBoxes& TBaseGlyphLayer::SelectionBoundingBoxes() const {
    if (!fSelectionBoundingBoxes) {
        auto* self = const_cast<TBaseGlyphLayer*>(this);
        fSelectionBoundingBoxes = std::make_unique<TSelectionBoundingBoxes>(self);
        fSelectionBoundingBoxes->OnChange = [self](TSelectionBoundingBoxes*) {
            self->SelectionChanged(nullptr);
        };
    }
    return *fSelectionBoundingBoxes;
}

void TBaseGlyphLayer::InvalidateSelectionBoxes() const {
    // Boxes that were not created yet have nothing cached, so they aren't built just to be
    // invalidated.
    if (fSelectionBoundingBoxes) fSelectionBoundingBoxes->Invalidate();
}

void TBaseGlyphLayer::InvalidateAllSelectionBoxes() {
    // The loop below reaches the masters of the list. An intermediate layer isn't one of them, so
    // its own boxes are invalidated here first.
    InvalidateSelectionBoxes();
    for (TGlyphLayerMaster* layer : *fOwner)
        layer->SelectionBoundingBoxes().Invalidate();
}

TGlyphLayerSelection& TGlyphLayerMaster::Selection() {
    // Asks for OwnSelection() and not Selection(): the default master would find the same
    // condition true, pick itself again and recurse without end.
    if (fOwner->CompatibleLayers())
        if (TGlyphLayerMaster* main = fOwner->DefaultMaster()) return main->OwnSelection();
    return OwnSelection();
}

void TGlyphLayerMaster::SelectionChanged(TObjectEx*) {
    // An incompatible layer keeps a selection of its own; the others share
    // the default master's, so every box of the glyph is stale.
    if (CompatibilityIssues().Contains(lciOutlines))
        InvalidateSelectionBoxes();
    else
        InvalidateAllSelectionBoxes();
    // Set on the layer whose selection object fired. With a shared selection that is the default
    // master, even when the edit was made through another layer.
    fStates.Include(lsSelectionChanged);
}

TGlyphLayerSelection& TGlyphLayerIntermediate::Selection() {
    // A glyph whose layers are all ignored has no default master to share with.
    if (TGlyphLayerMaster* main = fOwner->DefaultMaster()) return main->OwnSelection();
    return OwnSelection();
}

// The selection in use is normally the default master's, so the boxes of the masters go stale
// along with those of this layer.
void TGlyphLayerIntermediate::SelectionChanged(TObjectEx*) {
    InvalidateAllSelectionBoxes();
    fStates.Include(lsSelectionChanged);
}

// Fills one group of counters and leaves the other as constructed. With two colour glyphs selected
// in smColorCOLR, NumberOfColorGlyphs is 2 and the outline counters are not touched. Outside the
// colour modes, elements and points are both counted, whichever of them is being edited.
TOutlineSelectionInfo TBaseGlyphLayer::GetSelectionInfo() {
    TOutlineSelectionInfo info;
    TGlyphLayerSelection& selection = Selection();
    const TElementSelectionMode mode = SelectionMode();
    if (mode != smColorCOLR && mode != smColorSVG) {
        const TElementSelectionInfo elements =
            Outline()->Elements().SelectionInfo(selection.ElementSelection());
        info.NumberOfComponents = elements.SelectedComponents;
        info.NumberOfConctours = elements.SelectedContours;
        info.NumberOfPoints = int32_t(selection.PointSelection().Count());
    } else {
        info.NumberOfColorGlyphs = int32_t(selection.ColorGlyphSelection().Count());
    }
    return info;
}

// Drops a whole list as soon as one entry no longer fits this layer's outline. With elements 0 and
// 3 selected and two elements left, index 3 is invalid and both entries go. Points and elements
// are checked apart, so a stale point doesn't cost the element selection.
void TBaseGlyphLayer::PreventSelectionOutOfBounds() {
    TGlyphLayerSelection& selection = Selection();
    const TOutlineElements& elements = Outline()->Elements();
    for (const TPointSelectionItem* item : selection.PointSelection()) {
        TTrueTypePoint* node = nullptr;
        if (!elements.GetNode(item->ElementIndex, item->PointIndex, node)) {
            selection.ClearPointSelection();
            // The loop must end here, since the list it walks has just been emptied.
            break;
        }
    }
    for (const TElementSelectionItem* item : selection.ElementSelection()) {
        if (!elements.ValidIndex(item->ElementIndex)) {
            selection.ClearElementSelection();
            break;
        }
    }
}

TElementSelectionMode TBaseGlyphLayer::SelectionMode() {
    return Selection().SelectionModeForw();
}

// Comparing with SelectionMode() first resolves smUnknown, so setting the mode the glyph would get
// anyway changes nothing. Entering element or point mode also puts its tool back to resize or
// move; that comes last because the tools belong to the new mode.
void TBaseGlyphLayer::SetSelectionMode(TElementSelectionMode aValue) {
    if (aValue == SelectionMode()) return;
    Selection().SetSelectionModeForw(aValue);
    if (aValue == smElement) SetContourSelectionMode(csmResize);
    if (aValue == smPoint) SetPointSelectionMode(psmMove);
}

TContourSelectionMode TBaseGlyphLayer::ContourSelectionMode() {
    return Selection().ContourSelectionModeForw();
}

void TBaseGlyphLayer::SetContourSelectionMode(TContourSelectionMode aValue) {
    if (aValue == ContourSelectionMode()) return;
    // The centre of rotation has to be worked out anew from the selected elements. The request
    // goes in before the setter below fires its change, so a listener that reads the control point
    // then already gets the new one.
    if (aValue == csmRotateAndSkew) fOwner->ResetControlPointContour();
    Selection().SetContourSelectionModeForw(aValue);
}

TPointSelectionMode TBaseGlyphLayer::PointSelectionMode() {
    return Selection().PointSelectionMode();
}

void TBaseGlyphLayer::SetPointSelectionMode(TPointSelectionMode aValue) {
    Selection().SetPointSelectionMode(aValue);
}

bool TBaseGlyphLayer::OutlineAtPos(const TCoordinatePoint& aPos) const {
    TElementSelection hits;
    // hits serves the call alone and is thrown away; the answer is just whether a path or a
    // component was met.
    return Outline()->Elements().ElementsAtPos(aPos, 0, hits, {etPath, etComponent});
}

bool TBaseGlyphLayer::GlyphInContour(const TContour& aContour) const {
    return Outline()->GlyphInContour(aContour);
}

namespace {

// Asks every colour layer of aLayer's glyph, instanced at aLayer's location,
// in the given order; the hits go into aGlyphs.
bool ColorGlyphHits(const TBaseGlyphLayer& aLayer, TElementSelection* aGlyphs, bool aLastFirst,
                    const std::function<bool(TBaseGlyphLayer&)>& aHit) {
    // Emptied before the early return, so a false result can't leave the hits of an earlier query
    // behind.
    if (aGlyphs != nullptr) aGlyphs->Clear();
    const TGlyphContainer* glyph = aLayer.Glyph();
    if (glyph == nullptr) return false;
    const TColorGlyphs& colorGlyphs = glyph->ColorGlyphs();
    const qsizetype count = colorGlyphs.Count();
    bool result = false;
    for (qsizetype k = 0; k < count; ++k) {
        // With three colour glyphs and aLastFirst set, k = 0, 1, 2 visits 2, 1, 0. The stored hit
        // is i, the index in ColorGlyphs(), not the position in the walk.
        const qsizetype i = aLastFirst ? count - 1 - k : k;
        TGlyphContainer* member = colorGlyphs.Items(i)->Glyph();
        if (member == nullptr) continue;
        // The instance is released at the end of this pass, so aHit must not keep the layer it is
        // given.
        const std::unique_ptr<TLayerInstance> instance =
            member->Layers().InstanceNeededEx(aLayer.BaseLayer());
        if (!instance || instance->Layer() == nullptr || !aHit(*instance->Layer())) continue;
        result = true;
        if (aGlyphs != nullptr) aGlyphs->AddSelection(int32_t(i));
    }
    return result;
}

}  // namespace

bool TBaseGlyphLayer::ColorGlyphAtPos(const TCoordinatePoint& aPos,
                                      TElementSelection* aGlyphs) const {
    return ColorGlyphHits(*this, aGlyphs, true,
                          [&](TBaseGlyphLayer& aLayer) { return aLayer.OutlineAtPos(aPos); });
}

bool TBaseGlyphLayer::ColorGlyphInContour(const TContour& aContour,
                                          TElementSelection* aGlyphs) const {
    return ColorGlyphHits(*this, aGlyphs, false,
                          [&](TBaseGlyphLayer& aLayer) { return aLayer.GlyphInContour(aContour); });
}

// A colour glyph counts when its ink lies wholly inside the rectangle; overlap isn't enough. Both
// rectangles are normalised first, so a selection dragged from right to left works too. Layers
// without outlines are refused, as they have no ink to test.
bool TBaseGlyphLayer::ColorGlyphInRectangle(const TDoubleRect& aRect,
                                            TElementSelection* aGlyphs) const {
    TDoubleRect rect = aRect;
    rect.NormalizeRect();
    return ColorGlyphHits(*this, aGlyphs, false, [&](TBaseGlyphLayer& aLayer) {
        if (!aLayer.Outline()->HasOutlines()) return false;
        TDoubleRect ink = aLayer.Outline()->BoundingBoxInk();
        ink.NormalizeRect();
        return rect.Contains(ink);
    });
}

// --- the layers of a glyph -------------------------------------------------------------

void TGlyphLayers::ColorSelectionChanged() {
    // The colour glyph selection belongs to the glyph and not to one layer, so all masters are
    // told.
    for (TGlyphLayerMaster* layer : fItems)
        layer->SelectionChanged(this);
}

void TGlyphLayers::ResetControlPointContour() {
    // Creates missing boxes on the way, so that a layer whose boxes were never asked for still
    // remembers the request.
    for (TGlyphLayerMaster* layer : fItems)
        layer->SelectionBoundingBoxes().ResetControlPointContour();
}

void TGlyphLayers::PreventSelectionOutOfBounds() {
    // When the masters share one selection, it is tested against the outline of each in turn, so
    // an index has to be valid in all of them to survive.
    for (TGlyphLayerMaster* layer : fItems)
        layer->PreventSelectionOutOfBounds();
}

}  // namespace qm
