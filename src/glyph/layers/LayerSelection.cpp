// The editing selection of a glyph layer and the boxes drawn around it; how the
// layers of a glyph share and refresh them is in GlyphLayersSelection.cpp.
#include "glyph/layers/LayerSelection.h"

#include <functional>
#include <memory>

#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

// --- TGlyphLayerSelection ------------------------------------------------------------

TGlyphLayerSelection::TGlyphLayerSelection(TBaseGlyphLayer* aOwner)
    : fOwner(aOwner),
      fElementSelection(std::make_unique<TElementSelection>()),
      fContourSelection(std::make_unique<TContourSelection>()),
      fPointSelection(std::make_unique<TPointSelection>()) {
    // Any change in one of the three lists ends in Changed(), whoever made it, so callers that
    // edit a list need not report it. The callbacks capture this, so the object has to stay at its
    // address.
    fElementSelection->OnNotify = [this](const TElementSelectionItem*, TCollectionNotification) {
        Changed();
    };
    fPointSelection->OnNotify = [this](const TPointSelectionItem*, TCollectionNotification) {
        Changed();
    };
    fContourSelection->OnNotify = [this](const TContourSelectionItem*, TCollectionNotification) {
        // A new set of contours needs a new centre for rotation. The request comes before
        // Changed(), so that listeners already find it pending.
        fOwner->Owner()->ResetControlPointContour();
        Changed();
    };
}

// The callbacks are taken off first: a list that reports its items while being destroyed would
// otherwise call into an object, and through it a layer, that is being taken apart.
TGlyphLayerSelection::~TGlyphLayerSelection() {
    fElementSelection->OnNotify = nullptr;
    fContourSelection->OnNotify = nullptr;
    fPointSelection->OnNotify = nullptr;
    fPointSelection.reset();
    fContourSelection.reset();
    fElementSelection.reset();
}

void TGlyphLayerSelection::Changed() {
    if (OnChange) OnChange(this);
}

// Lives in the glyph's ColorGlyphs() and not here, so all layers of the glyph see the same colour
// selection. The owner must have a glyph.
TElementSelection& TGlyphLayerSelection::ColorGlyphSelection() const {
    return fOwner->Glyph()->ColorGlyphs().ColorGlyphSelection();
}

TAnchorSelection& TGlyphLayerSelection::AnchorSelection() const {
    return fOwner->Glyph()->AnchorSelection();
}

void TGlyphLayerSelection::AddColorGlyphSelection(int32_t TheSelectedGlyphIndex) {
    ColorGlyphSelection().AddSelection(TheSelectedGlyphIndex);
}
void TGlyphLayerSelection::RemoveColorGlyphSelection(int32_t TheSelectedGlyphIndex) {
    ColorGlyphSelection().RemoveSelection(TheSelectedGlyphIndex);
}
bool TGlyphLayerSelection::ColorGlyphSelectionExists(int32_t TheSelectedGlyphIndex) const {
    return ColorGlyphSelection().SelectionExists(TheSelectedGlyphIndex);
}
void TGlyphLayerSelection::AddElementSelection(int32_t aIndex) {
    fElementSelection->AddSelection(aIndex);
}
void TGlyphLayerSelection::AddFirstElementSelection(int32_t aIndex) {
    fElementSelection->AddFirstSelection(aIndex);
}
void TGlyphLayerSelection::RemoveElementSelection(int32_t aIndex) {
    fElementSelection->RemoveSelection(aIndex);
}
bool TGlyphLayerSelection::ElementSelectionExists(int32_t aIndex) const {
    return fElementSelection->SelectionExists(aIndex);
}
void TGlyphLayerSelection::AddContourSelection(int32_t ContourIndex) {
    fContourSelection->AddSelection(ContourIndex);
}
void TGlyphLayerSelection::RemoveContourSelection(int32_t ContourIndex) {
    fContourSelection->RemoveSelection(ContourIndex);
}
bool TGlyphLayerSelection::ContourSelectionExists(int32_t ContourIndex) const {
    return fContourSelection->ContourSelectionExists(ContourIndex);
}
// aContourIndex is the index of the path among the elements of the outline, as ForEveryPathPoint
// hands it out, so components before the path count too.
void TGlyphLayerSelection::AddPointSelection(int32_t aContourIndex, int32_t aPointIndex) {
    fPointSelection->AddSelection(aContourIndex, aPointIndex);
}
void TGlyphLayerSelection::AddFirstPointSelection(int32_t aContourIndex, int32_t aPointIndex) {
    fPointSelection->AddFirstSelection(aContourIndex, aPointIndex);
}
void TGlyphLayerSelection::RemovePointSelection(int32_t aContourIndex, int32_t aPointIndex) {
    fPointSelection->RemoveSelection(aContourIndex, aPointIndex);
}
bool TGlyphLayerSelection::PointSelectionExists(int32_t aContourIndex, int32_t aPointIndex) const {
    return fPointSelection->PointSelectionExists(aContourIndex, aPointIndex);
}

void TGlyphLayerSelection::ClearColorGlyphSelection() {
    ColorGlyphSelection().Clear();
}
void TGlyphLayerSelection::ClearElementSelection() {
    fElementSelection->Clear();
}
void TGlyphLayerSelection::ClearContourSelection() {
    fContourSelection->Clear();
}
void TGlyphLayerSelection::ClearPointSelection() {
    fPointSelection->Clear();
}

// Empties the lists of this object and also the colour glyph and anchor selections, which belong
// to the glyph, so the effect reaches beyond this layer. The modes stay as they are.
void TGlyphLayerSelection::ClearSelections() {
    ClearColorGlyphSelection();
    ClearElementSelection();
    ClearContourSelection();
    ClearPointSelection();
    AnchorSelection().Clear();
}

// Also puts the contour and point tools back to their starting modes, directly on the lists and so
// without the extra Changed() of the setters below. The selection mode itself is kept.
void TGlyphLayerSelection::Clear() {
    ClearSelections();
    fContourSelection->SetContourSelectionMode(csmResize);
    fPointSelection->SetPointSelectionMode(psmMove);
}

// The mode is copied straight into the field. SetSelectionModeForw would clear lists that were
// copied a moment before; for smElement, those of the points and colour glyphs. Contour and anchor
// selections are left alone.
void TGlyphLayerSelection::Assign(const TGlyphLayerSelection& aSource) {
    ColorGlyphSelection().Assign(aSource.ColorGlyphSelection());
    fElementSelection->Assign(*aSource.fElementSelection);
    fPointSelection->Assign(*aSource.fPointSelection);
    fSelectionMode = aSource.fSelectionMode;
}

void TGlyphLayerSelection::SelectAllElements() {
    fElementSelection->Clear();
    const qsizetype count = fOwner->Outline()->Elements().Count();
    for (qsizetype i = 0; i < count; ++i)
        fElementSelection->AddSelection(int32_t(i));
}

// Works on the element selection, not on fContourSelection: it ends up holding the path elements,
// while components are left out.
void TGlyphLayerSelection::SelectAllContours() {
    fElementSelection->Clear();
    const TOutlineElements& elements = fOwner->Outline()->Elements();
    for (qsizetype i = 0; i < elements.Count(); ++i)
        if (elements.Items(i)->ElementType() == etPath) fElementSelection->AddSelection(int32_t(i));
}

// Toggles each index of the current outline: with three elements and 1 selected, 0 and 2 remain.
// Indices past the end of the outline are not looked at.
void TGlyphLayerSelection::InvertAllElements() {
    const qsizetype count = fOwner->Outline()->Elements().Count();
    for (qsizetype i = 0; i < count; ++i)
        fElementSelection->ToggleSelection(int32_t(i));
}

namespace {

// Calls aFn with the element index and the point index of each point on a path. For a path of
// three points, a component and a path of two, that gives (0,0), (0,1), (0,2), (2,0), (2,1). The
// element index keeps counting over components, which matches what GetNode expects.
template <typename Fn>
void ForEveryPathPoint(const TOutlineElements& aElements, Fn aFn) {
    for (qsizetype i = 0; i < aElements.Count(); ++i) {
        TOutlinePath* path = nullptr;
        if (!aElements.ElementAsPath(i, path)) continue;
        const qsizetype count = path->Contour()->Count();
        for (qsizetype p = 0; p < count; ++p)
            aFn(int32_t(i), int32_t(p));
    }
}

}  // namespace

// Adds to what is selected without clearing first, unlike SelectAllElements.
void TGlyphLayerSelection::SelectAllPoints() {
    ForEveryPathPoint(fOwner->Outline()->Elements(),
                      [this](int32_t e, int32_t p) { fPointSelection->AddSelection(e, p); });
}

void TGlyphLayerSelection::InvertAllPoints() {
    ForEveryPathPoint(fOwner->Outline()->Elements(),
                      [this](int32_t e, int32_t p) { fPointSelection->ToggleSelection(e, p); });
}

void TGlyphLayerSelection::SelectAllColorGlyphs() {
    const qsizetype count = fOwner->Glyph()->ColorGlyphs().Count();
    for (qsizetype i = 0; i < count; ++i)
        ColorGlyphSelection().AddSelection(int32_t(i));
}

void TGlyphLayerSelection::InvertAllColorGlyphs() {
    const qsizetype count = fOwner->Glyph()->ColorGlyphs().Count();
    for (qsizetype i = 0; i < count; ++i)
        ColorGlyphSelection().ToggleSelection(int32_t(i));
}

void TGlyphLayerSelection::SelectFirstElement() {
    fElementSelection->Clear();
    if (fOwner->Outline()->Elements().Count() > 0) fElementSelection->AddSelection(0);
}

// The earlier selection goes even when the outline has no component, which then leaves nothing
// selected.
void TGlyphLayerSelection::SelectFirstComponent() {
    fElementSelection->Clear();
    TOutlineComponent* component = nullptr;
    if (fOwner->Outline()->Elements().FindFirstComponent(component))
        fElementSelection->AddSelection(int32_t(component->ElementIndex()));
}

// Looks at the first path alone. If that one has no points, nothing is selected, even when a later
// path has some.
void TGlyphLayerSelection::SelectFirstPoint() {
    fPointSelection->Clear();
    TOutlinePath* path = nullptr;
    if (fOwner->Outline()->Elements().FindFirstPath(path) && path->Contour()->Count() > 0)
        fPointSelection->AddSelection(int32_t(path->ElementIndex()), 0);
}

// True when the selected elements are exactly the paths: an unselected path fails, and so does a
// selected component. An outline without elements gives true if nothing is selected.
bool TGlyphLayerSelection::AllContoursSelected() const {
    TOutlineElements& elements = fOwner->Outline()->Elements();
    // The marks are stored on the elements themselves, so those of an earlier user must go first,
    // and this call leaves its own behind.
    elements.ClearMarks();
    for (const TElementSelectionItem* item : *fElementSelection)
        elements.Items(item->ElementIndex)->MarkSelected();
    for (TOutlineElement* element : elements)
        if ((element->ElementType() != etPath) == element->Selected()) return false;
    return true;
}

// Resolves smUnknown on first use from the mode the glyph would be drawn in, and stores the result
// without calling Changed(). Later calls return the stored mode, even if the glyph gains or loses
// colour data. Any other drawing mode leaves smUnknown in place, so the next call tries again.
TElementSelectionMode TGlyphLayerSelection::SelectionModeForw() {
    if (fSelectionMode == smUnknown) {
        switch (fOwner->Glyph()->ModeNormalized(gdmColorIfAvailable)) {
            case gdmMonochrome:
                fSelectionMode = smElement;
                break;
            case gdmColorCOLR:
                fSelectionMode = smColorCOLR;
                break;
            case gdmColorSVG:
                fSelectionMode = smColorSVG;
                break;
            default:
                break;
        }
    }
    return fSelectionMode;
}

void TGlyphLayerSelection::SetSelectionModeForw(TElementSelectionMode Value) {
    // Compares the stored value without resolving it. While it is still smUnknown, setting
    // smElement does clear the lists and report a change.
    if (Value == fSelectionMode) return;
    fSelectionMode = Value;
    // Each mode empties lists that it doesn't work with, so a hidden selection can't be edited by
    // accident. None of the cases touches the element selection, which survives a trip through
    // point mode.
    switch (Value) {
        case smUnknown:
            break;
        case smElement:
            ClearPointSelection();
            ClearColorGlyphSelection();
            break;
        case smPoint:
            ClearContourSelection();
            ClearColorGlyphSelection();
            break;
        case smColorCOLR:
            ClearPointSelection();
            ClearContourSelection();
            break;
        case smColorSVG:
            ClearPointSelection();
            ClearContourSelection();
            ClearColorGlyphSelection();
            break;
    }
    Changed();
}

TContourSelectionMode TGlyphLayerSelection::ContourSelectionModeForw() const {
    return fContourSelection->ContourSelectionMode();
}

// The early return keeps a repeated setting from invalidating the boxes again through Changed().
void TGlyphLayerSelection::SetContourSelectionModeForw(TContourSelectionMode Value) {
    if (Value == fContourSelection->ContourSelectionMode()) return;
    fContourSelection->SetContourSelectionMode(Value);
    Changed();
}

TPointSelectionMode TGlyphLayerSelection::PointSelectionMode() const {
    return fPointSelection->PointSelectionMode();
}

void TGlyphLayerSelection::SetPointSelectionMode(TPointSelectionMode Value) {
    if (Value == fPointSelection->PointSelectionMode()) return;
    fPointSelection->SetPointSelectionMode(Value);
    Changed();
}

// Picks the kind of handles from the selection mode and the tool of that mode. Calling it may
// resolve smUnknown, which is why it isn't const. Colour modes have no handles and give usNone.
TUserSelector TGlyphLayerSelection::UserSelector() {
    switch (SelectionModeForw()) {
        case smElement:
            return ContourSelectionModeForw() == csmResize ? usResize : usRotateAndSkew;
        case smPoint:
            switch (PointSelectionMode()) {
                case psmMove:
                    return usMove;
                case psmResize:
                    return usResize;
                case psmRotateAndSkew:
                    return usRotateAndSkew;
            }
            return usNone;
        default:
            return usNone;
    }
}

// --- TSelectionBoundingBoxes ---------------------------------------------------------

void TSelectionBoundingBoxes::EnsureCalculated() {
    if (fFieldsCalculated) return;
    // Set before Calculate() runs, so that a getter called from within it returns what is there
    // and doesn't start a second calculation.
    fFieldsCalculated = true;
    Calculate();
}

// Builds the three boxes together, in separate passes. A list without a usable entry leaves its
// box at the default value, so an empty box doesn't tell whether nothing was selected or the
// entries were stale.
void TSelectionBoundingBoxes::Calculate() {
    fColorGlyphSelectionBoundingBoxUnits = {};
    fSelectionBoundingBoxUnitsElements = {};
    fPointSelectionBoundingBoxUnits = {};
    TGlyphLayerSelection& selection = fOwner->Selection();
    const TColorGlyphs& colorGlyphs = fOwner->Glyph()->ColorGlyphs();
    // While first is set, the box is taken as it is. Starting with a union would let the default
    // rectangle take part in the result. The flag is set again before each pass.
    bool first = true;
    for (const TElementSelectionItem* item : selection.ColorGlyphSelection()) {
        if (!colorGlyphs.ValidIndex(item->ElementIndex)) continue;
        TGlyphContainer* glyph = colorGlyphs.Items(item->ElementIndex)->Glyph();
        if (glyph == nullptr) continue;
        const TDoubleRect box = glyph->Layers()
                                    .InstanceNeededEx(fOwner->BaseLayer())
                                    ->Layer()
                                    ->Outline()
                                    ->BoundingBoxInk();
        fColorGlyphSelectionBoundingBoxUnits =
            first ? box : UnionDoubleRect(fColorGlyphSelectionBoundingBoxUnits, box);
        first = false;
    }
    // The indices may come from the default master's selection, but the coordinates are read from
    // the owner's outline. Layers that share a selection thus still get boxes that fit their own
    // shapes.
    const TOutlineElements& elements = fOwner->Outline()->Elements();
    first = true;
    for (const TElementSelectionItem* item : selection.ElementSelection()) {
        // Indices can outlive the elements they were made for until PreventSelectionOutOfBounds
        // runs, so stale ones are skipped here.
        if (!elements.ValidIndex(item->ElementIndex)) continue;
        const TDoubleRect box = elements.Items(item->ElementIndex)->VisualBoundingBox();
        fSelectionBoundingBoxUnitsElements =
            first ? box : UnionDoubleRect(fSelectionBoundingBoxUnitsElements, box);
        first = false;
    }
    first = true;
    for (const TPointSelectionItem* item : selection.PointSelection()) {
        TTrueTypePoint* node = nullptr;
        if (!elements.GetNode(item->ElementIndex, item->PointIndex, node)) continue;
        const TCoordinatePoint p = node->Coordinate;
        // The first point gives a box without extent and the others widen it: (10, 20) followed by
        // (50, 5) gives x from 10 to 50 and y from 5 to 20.
        fPointSelectionBoundingBoxUnits =
            first ? DoubleRectFromPoint(p)
                  : DoubleRectIncludePoint(fPointSelectionBoundingBoxUnits, p);
        first = false;
    }
}

// Returns a reference to the cached field, so its value changes with the next calculation; copy it
// to keep it over an edit.
const TDoubleRect& TSelectionBoundingBoxes::ColorGlyph() {
    EnsureCalculated();
    return fColorGlyphSelectionBoundingBoxUnits;
}

const TDoubleRect& TSelectionBoundingBoxes::Elements() {
    EnsureCalculated();
    return fSelectionBoundingBoxUnitsElements;
}

const TDoubleRect& TSelectionBoundingBoxes::Point() {
    EnsureCalculated();
    return fPointSelectionBoundingBoxUnits;
}

TCoordinatePoint TSelectionBoundingBoxes::ElementCorner(TCornerKind aCornerKind) {
    return DoubleRectCornerPoint(Elements(), aCornerKind);
}

TCoordinatePoint TSelectionBoundingBoxes::PointCorner(TCornerKind aCornerKind) {
    return DoubleRectCornerPoint(Point(), aCornerKind);
}

// Records a request and calculates nothing; ControlPoint() does the work when it is next read. The
// two flags exclude each other, so the last request decides whether elements or points supply the
// centre.
void TSelectionBoundingBoxes::ResetControlPointContour() {
    fRecalcControlPointContour = true;
    fRecalcControlPointPoint = false;
}

void TSelectionBoundingBoxes::ResetControlPointPoint() {
    fRecalcControlPointContour = false;
    fRecalcControlPointPoint = true;
}

TCoordinatePoint TSelectionBoundingBoxes::ControlPoint() {
    if (fRecalcControlPointContour) {
        // Cleared before SetControlPoint, whose OnChange may lead back into ControlPoint(). With
        // the flag still set, that call would start the same calculation again.
        fRecalcControlPointContour = false;
        // For selected elements covering x from 100 to 300 and y from 0 to 200, the control point
        // becomes (200, 100).
        SetControlPoint(ElementCorner(ckMiddle));
    }
    if (fRecalcControlPointPoint) {
        fRecalcControlPointPoint = false;
        SetControlPoint(PointCorner(ckMiddle));
    }
    return fControlPointUnits;
}

// An unchanged value returns without OnChange, which would otherwise invalidate the boxes for
// nothing. A pending reset isn't cancelled: the next ControlPoint() still replaces Value by the
// centre of the selection.
void TSelectionBoundingBoxes::SetControlPoint(const TCoordinatePoint& Value) {
    if (Value.X == fControlPointUnits.X && Value.Y == fControlPointUnits.Y) return;
    fControlPointUnits = Value;
    if (OnChange) OnChange(this);
}

}  // namespace qm
