/*
 * Holds one outline of a glyph: paths and component members in element order, the hinting
 * instructions and cached boxes. While RecordWaits() is true the elements are not built yet; such
 * a record is a simple glyph's, so many queries answer without building it, and work on the
 * elements goes through Loaded(). Changed() marks the boxes outdated and tells the listener, and
 * they are recomputed on a later request. Questions about members recurse into the outlines of
 * their glyphs. The last part measures one member and, where the cached boxes are outdated,
 * refreshes them in the same pass.
 */
#include "glyph/outline/OutlineBase.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <utility>

#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/contours/BoundingRectsUnion.h"
#include "outline/contours/OutlineContours.h"
#include "variations/masters/FontMaster.h"

namespace qm {

// std::addressof: clang takes `&` of a union member in an initializer list for a
// use of the member and warns that it is not yet initialised.
TOutlineBase::TOutlineBase(TBaseGlyphLayer* aParent)
    : fElements(std::addressof(fOwnElements)), fParent(aParent), fOwnElements(this) {
    // The first element list lives inside this object, so fElements points into the outline itself
    // until FlattenComponents puts a list from the heap in its place.
    WireElements(*fElements);
}

// This form is for an outline built in storage that someone else owns. fInPlace records it, and
// TOutlineDisposer then runs the destructor without freeing memory.
TOutlineBase::TOutlineBase(TBaseGlyphLayer* aParent, TInPlace)
    : fElements(std::addressof(fOwnElements)),
      fParent(aParent),
      fInPlace(true),
      fOwnElements(this) {
    WireElements(*fElements);
}

// Both handlers are taken off first, so that tearing down the elements cannot call into an outline
// that is being destroyed or reach its listener.
TOutlineBase::~TOutlineBase() {
    OnChange = nullptr;
    fElements->OnChange = nullptr;
    DisposeElements();
}

// The list inside the object gets an explicit destructor call, since a union does not destroy its
// members; a list from FlattenComponents is deleted. Afterwards fElements points at nothing usable
// until it is set again.
void TOutlineBase::DisposeElements() {
    if (fElements == &fOwnElements)
        fOwnElements.~TOutlineElements();
    else
        delete fElements;
}

void TOutlineDisposer::operator()(TOutlineBase* aOutline) const {
    if (aOutline->fInPlace)
        aOutline->~TOutlineBase();
    else
        delete aOutline;
}

// The handler keeps a pointer to this outline, so an outline with a wired list must stay at its
// address.
void TOutlineBase::WireElements(TOutlineElements& aElements) {
    aElements.OnChange = [this](TOutlineElements*) { ElementsChanged(); };
}

void TOutlineBase::ElementsChanged() {
    Changed();
}

TGlyphContainer* TOutlineBase::Glyph() const {
    return fParent != nullptr ? fParent->Glyph() : nullptr;
}

TFontContainer* TOutlineBase::FontContainer() const {
    return fParent != nullptr ? fParent->FontContainer() : nullptr;
}

const TBaseLayer* TOutlineBase::BaseLayer() const {
    return fParent != nullptr ? fParent->BaseLayer() : nullptr;
}

// Both flags go up before the listener runs, so a listener that asks for a box has it computed
// anew where updating is allowed.
void TOutlineBase::Changed() {
    fBoundingBoxesOutdated = true;
    fPointBoxOutdated = true;
    if (OnChange) OnChange(this);
}

void TOutlineBase::Clear() {
    if (RecordWaits()) {
        // The paths the record would have given are gone unbuilt, as they would
        // have gone built: with one announcement.
        fRecord = {};
        // The release order lets a thread that reads the flag down with an acquiring load also see
        // the emptied record.
        fRecordWaits.store(false, std::memory_order_release);
        fInstructions.clear();
        Changed();
        return;
    }
    fInstructions.clear();
    // No Changed() is called on this way; the list reports through its own handler.
    fElements->Clear();
}

// Loaded() on the source comes before its instructions are read, because building a waiting record
// fills them in. The target is built too, so that a later build cannot overwrite what is set here.
// AssignWithConnections keeps the same order.
void TOutlineBase::Assign(const TOutlineBase& aSource) {
    Loaded().AssignUniversal(aSource.Loaded());
    SetInstructions(aSource.fInstructions);
}

void TOutlineBase::AssignWithConnections(const TOutlineBase& aSource) {
    Loaded().Assign(aSource.Loaded());
    SetInstructions(aSource.fInstructions);
}

const TOutlineComponents& TOutlineBase::Components() const {
    // One shared empty list, so that a reference can be returned without building the record.
    static const TOutlineComponents kNone;
    if (RecordWaits()) return kNone;
    return Loaded().OutlineComponents();
}

// --- counts ------------------------------------------------------------------------

int32_t TOutlineBase::NumberOfContours() const {
    if (RecordWaits()) return fRecord.Contours;
    return int32_t(Loaded().OutlineContours().Count());
}

int32_t TOutlineBase::NumberOfComponentsElements() const {
    if (RecordWaits()) return 0;
    return int32_t(Loaded().OutlineComponents().Count());
}

int32_t TOutlineBase::NumberOfPoints() const {
    if (RecordWaits()) return fRecord.Points;
    int64_t points = 0;
    for (const TContour* contour : Loaded().OutlineContours())
        points += contour->Count();
    return int32_t(points);
}

namespace {

// Sums aOwn + aComposite of every member's glyph's main outline.
template <typename Own, typename Composite>
int32_t SumOverMembers(const TOutlineBase& aOutline, Own aOwn, Composite aComposite) {
    // A waiting record is a simple glyph's.
    if (aOutline.RecordWaits()) return 0;
    const TOutlineElements& aElements = aOutline.Elements();
    int64_t sum = 0;
    for (const TCompositeMember* member : aElements.OutlineComponents()) {
        if (member->Glyph() == nullptr) continue;
        const TOutlineBase* main = member->Glyph()->MainOutline();
        if (main == nullptr) continue;
        // The guard lives for one member's recursion, so it counts nesting depth and not the
        // number of members; glyphs that use each other end in its exception instead of endless
        // recursion.
        TComponentWalkGuard guard;
        sum += aOwn(*main) + aComposite(*main);
    }
    // The sum is gathered in 64 bits and capped at INT32_MAX, because reuse of glyphs inside
    // glyphs multiplies the numbers.
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

}  // namespace

// Leaves out this outline's own contours. Two members whose glyphs have 3 contours each and no
// members give 6.
int32_t TOutlineBase::NumberOfCompositeContours() const {
    return SumOverMembers(
        *this, [](const TOutlineBase& o) { return o.NumberOfContours(); },
        [](const TOutlineBase& o) { return o.NumberOfCompositeContours(); });
}

int32_t TOutlineBase::NumberOfCompositePoints() const {
    return SumOverMembers(
        *this, [](const TOutlineBase& o) { return o.NumberOfPoints(); },
        [](const TOutlineBase& o) { return o.NumberOfCompositePoints(); });
}

// Returns 0 without members, 1 when the members' glyphs are simple and 2 or more when one of those
// has members itself. A member without a glyph still counts as one level.
int32_t TOutlineBase::NumberOfComponentDepth() const {
    if (RecordWaits()) return 0;
    int32_t depth = 0;
    for (const TCompositeMember* member : Loaded().OutlineComponents()) {
        depth = std::max(depth, 1);
        if (member->Glyph() == nullptr) continue;
        const TOutlineBase* main = member->Glyph()->MainOutline();
        if (main == nullptr) continue;
        TComponentWalkGuard guard;
        depth = std::max(depth, main->NumberOfComponentDepth() + 1);
    }
    return depth;
}

// --- boxes -------------------------------------------------------------------------

bool TOutlineBase::CanUpdateBoundingBoxes() const {
    // An outline without a parent, or one whose glyph is loading, keeps the boxes it has, outdated
    // or not. A parent without a glyph does not stand in the way.
    if (fParent == nullptr) return false;
    const TGlyphContainer* glyph = Glyph();
    return glyph == nullptr || !glyph->States().Contains(gsLoading);
}

// The point box is what most callers want (export, metrics, font-wide values),
// and it costs one pass over the points; the other boxes decode every segment.
void TOutlineBase::UpdatePointBox() {
    if (!fPointBoxOutdated || !CanUpdateBoundingBoxes()) return;
    if (RecordWaits() && WaitingRecordPointBox(fBoundingBoxPoint)) {
        fPointBoxOutdated = false;
        return;
    }
    fBoundingBoxPoint = Loaded().CalcPointBoundings();
    fPointBoxOutdated = false;
}

// The full computation also stores the point box, so both flags go down. UpdatePointBox lowers
// just its own, and a later request for an ink box still runs this.
void TOutlineBase::UpdateBoundingBoxes() {
    if (!fBoundingBoxesOutdated || !CanUpdateBoundingBoxes()) return;
    CalculateBoundingBoxes();
    fBoundingBoxesOutdated = false;
    fPointBoxOutdated = false;
}

double TOutlineBase::ItalicAngleOfBoxes() const {
    const TFontContainer* font = FontContainer();
    return font != nullptr ? font->ItalicAngle(BaseLayer()) : 0;
}

void TOutlineBase::StoreBoundingRects(const TBoundingRects& aRects) {
    fBoundingBoxPoint = aRects.BoundingBoxPoint;
    fBoundingBoxInk = aRects.BoundingBoxInk;
    fBoundingBoxOn = aRects.BoundingBoxOn;
    fBoundingBoxRevSlanted = aRects.BoundingBoxRevSlanted;
}

void TOutlineBase::CalculateBoundingBoxes() {
    StoreBoundingRects(Loaded().CalcBoundings(ItalicAngleOfBoxes()));
}

// Where updating is not allowed this returns the stored box as it is, for example the one read
// from a glyf header. The three getters below behave alike with the full set.
TDoubleRect TOutlineBase::BoundingBox() {
    UpdatePointBox();
    return fBoundingBoxPoint;
}

TDoubleRect TOutlineBase::BoundingBoxInk() {
    UpdateBoundingBoxes();
    return fBoundingBoxInk;
}

TDoubleRect TOutlineBase::BoundingBoxOn() {
    UpdateBoundingBoxes();
    return fBoundingBoxOn;
}

TDoubleRect TOutlineBase::BoundingBoxRevSlanted() {
    UpdateBoundingBoxes();
    return fBoundingBoxRevSlanted;
}

// Lowering both flags makes the given box stand as current until the next Changed(). The other
// three boxes are not set here.
void TOutlineBase::WOFF2ForceBoundingBox(int16_t axMin, int16_t ayMin, int16_t axMax,
                                         int16_t ayMax) {
    fBoundingBoxPoint = MakeDoubleRect(axMin, ayMin, axMax, ayMax);
    fBoundingBoxesOutdated = false;
    fPointBoxOutdated = false;
}

// --- shape -------------------------------------------------------------------------

TGlyphType TOutlineBase::GlyphType() const {
    // A waiting record has at least one path and no member.
    if (RecordWaits()) return gtSimple;
    const bool contours = !Loaded().OutlineContours().empty();
    const bool members = !Loaded().OutlineComponents().empty();
    if (contours) return members ? gtHybrid : gtSimple;
    return members ? gtComposite : gtEmpty;
}

bool TOutlineBase::HasComposites() const {
    const TGlyphType type = GlyphType();
    return type == gtComposite || type == gtHybrid;
}

bool TOutlineBase::HasContours() const {
    const TGlyphType type = GlyphType();
    return type == gtSimple || type == gtHybrid;
}

bool TOutlineBase::HasOutlines() const {
    if (RecordWaits()) return true;
    for (TOutlineElement* element : Loaded()) {
        if (element->ElementType() == etPath) return true;
        TGlyphContainer* glyph = element->AsComponent()->CompositeMember()->Glyph();
        if (glyph == nullptr) continue;
        const TOutlineBase* outline = nullptr;
        // The member's glyph is asked at this outline's layer when it has a master there,
        // otherwise through its main outline.
        if (TGlyphLayerMaster* layer = glyph->Layers().FindByLayer(BaseLayer()))
            outline = layer->Outline();
        else
            outline = glyph->MainOutline();
        if (outline == nullptr) continue;
        TComponentWalkGuard guard;
        if (outline->HasOutlines()) return true;
    }
    return false;
}

// --- drawing -----------------------------------------------------------------------

void TOutlineBase::DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aTransform) const {
    DrawOutlineElements(aCanvas, Loaded(), aOutlineDrawOptions, aTransform);
}

// --- hinting -----------------------------------------------------------------------

// Instructions are set only on a built outline: building a waiting record
// later would put the record's back.
void TOutlineBase::SetInstructions(const QByteArray& aInstructions) {
    Loaded();
    fInstructions = aInstructions;
}

void TOutlineBase::RemoveHintingData() {
    Loaded();
    fInstructions.clear();
    Changed();
}

// --- component relations -----------------------------------------------------------

bool TOutlineBase::UsesGlyph(int32_t aGlyphIndex) {
    // Meeting an outline whose check is still running means that the members form a cycle, and the
    // answer is true: AddGlyphMember then refuses to extend it.
    if (fState.Contains(osRecursiveCheck)) return true;
    fState.Include(osRecursiveCheck);
    // Takes the mark off on every way out, also when an exception passes; a mark left behind would
    // make later checks answer true.
    struct TReset {
        TOutlineStates& fStates;
        ~TReset() { fStates.Exclude(osRecursiveCheck); }
    } reset{fState};
    if (RecordWaits()) return false;
    return Loaded().UsesGlyph(aGlyphIndex);
}

// Refuses what would make a glyph contain itself, directly or through others: if A already uses B,
// adding A to B returns false. The walk asks the candidate's outline at this layer. Without an
// owner glyph there is nothing to compare, and the member is added.
bool TOutlineBase::AddGlyphMember(TGlyphContainer* aGlyph) {
    TGlyphContainer* owner = Glyph();
    if (aGlyph == nullptr || aGlyph == owner) return false;
    if (owner != nullptr) {
        std::unique_ptr<TLayerInstance> instance = aGlyph->Layers().InstanceNeededEx(BaseLayer());
        if (instance->Layer()->Outline()->UsesGlyph(owner->GlyphIndex())) return false;
    }
    Loaded().AddComponent()->CompositeMember()->AssignGlyph(aGlyph);
    Changed();
    return true;
}

void TOutlineBase::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    if (RecordWaits()) return;
    for (const TCompositeMember* member : Loaded().OutlineComponents())
        if (member->Glyph() != nullptr) member->Glyph()->CollectMasters(aFontMasters);
}

bool TOutlineBase::HasComponentsMarkedForDeletion() const {
    if (RecordWaits()) return false;
    for (const TCompositeMember* member : Loaded().OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->States().Contains(gsDeletePending))
            return true;
    return false;
}

// Gathers the masters of members that would have to be decomposed: with aAllMembers every member
// with a glyph, else those whose glyph awaits deletion. The result tells whether one was taken,
// also when its glyph adds no masters.
bool TOutlineBase::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const {
    if (RecordWaits()) return false;
    bool taken = false;
    for (const TCompositeMember* member : Loaded().OutlineComponents()) {
        TGlyphContainer* glyph = member->Glyph();
        if (glyph == nullptr) continue;
        if (!aAllMembers && !glyph->States().Contains(gsDeletePending)) continue;
        glyph->CollectMasters(aMasters);
        taken = true;
    }
    return taken;
}

TGlyphContainerStates TOutlineBase::HasChangingDependancy() const {
    if (RecordWaits()) return {};
    return Loaded().HasChangingDependancy();
}

bool TOutlineBase::HasChangedDependancy() const {
    if (RecordWaits()) return false;
    return Loaded().HasChangedDependancy();
}

bool TOutlineBase::HasMemberChanges() {
    if (RecordWaits()) return false;
    if (!Loaded().HasMemberChanges()) return false;
    Changed();
    return true;
}

bool TOutlineBase::ContainsScaledComponent() const {
    if (RecordWaits()) return false;
    return Loaded().ContainsScaledComponent();
}

void TOutlineBase::InitCompositeConnections() {
    if (RecordWaits()) return;
    Loaded().InitCompositeConnections();
}

void TOutlineBase::MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY) {
    if (RecordWaits()) return;
    Loaded().MoveGlyph(aGlyph, aDiffX, aDiffY);
}

// --- decomposition -----------------------------------------------------------------

void TOutlineBase::ConvertToSimple(TOutlineContours& aOutlineContours) const {
    TCM identity;
    IdentityMatrix(identity);
    ConvertToSimple(aOutlineContours, identity, false);
}

void TOutlineBase::ConvertToSimple(TOutlineContours& aOutlineContours, const TCM& aMatrix,
                                   bool aOppositeDirection) const {
    // The list may already hold contours from other outlines; those before first keep their place
    // and shape.
    const qsizetype first = aOutlineContours.Count();
    Loaded().Decompose(aOutlineContours);
    for (qsizetype i = first; i < aOutlineContours.Count(); ++i) {
        TContour* contour = aOutlineContours.Items(i);
        if (aOppositeDirection) contour->ChangeDirection();
        contour->TransMatrixComplete(aMatrix);
    }
}

void TOutlineBase::Decompose() {
    // An outline of paths alone has nothing to decompose; rebuilding it would
    // copy every point.
    if (RecordWaits()) return;
    if (Loaded().OutlineComponents().Count() == 0) return;
    // The contours are collected in a separate list before Clear(), which destroys the members
    // they come from. Clear() also drops the instructions, which address points by numbers that no
    // longer hold.
    TOutlineContours contours;
    ConvertToSimple(contours);
    Clear();
    Loaded().AddContours(contours);
    Changed();
}

void TOutlineBase::ConvertToSimple(TOutlineElements& aElements,
                                   const TElementSelection& aSelectionIn,
                                   TElementSelection& aSelectionOut) const {
    // aSelectionOut gives the new places of the paths that came from selected elements. With three
    // elements and a component of two contours selected at 1, the result has four elements and the
    // selection holds 1 and 2.
    aSelectionOut.Clear();
    Loaded().ForceValidIndexes();
    for (qsizetype i = 0; i < Loaded().Count(); ++i) {
        const TOutlineElement* element = Loaded().Items(i);
        if (!aSelectionIn.SelectionExists(int32_t(i))) {
            aElements.AddElement(*element);
            continue;
        }
        const qsizetype first = aElements.Count();
        element->CopyDecomposed(aElements);
        for (qsizetype k = first; k < aElements.Count(); ++k)
            if (aElements.Items(k)->ElementType() == etPath) aSelectionOut.AddSelection(int32_t(k));
    }
}

void TOutlineBase::Decompose(const TElementSelection& aSelectionIn,
                             TElementSelection& aSelectionOut) {
    // Without a selection the outline stays as it is, and its instructions are kept.
    if (aSelectionIn.Count() == 0) return;
    TOutlineElements elements(this);
    ConvertToSimple(elements, aSelectionIn, aSelectionOut);
    Clear();
    Loaded().Assign(elements);
    Changed();
}

void TOutlineBase::DecomposeComponentsMarkedForDeletion() {
    if (RecordWaits()) return;
    bool any = false;
    // Walks backwards, because replacing one element by several shifts what comes after it and
    // leaves the lower indexes valid.
    for (qsizetype i = Loaded().Count() - 1; i >= 0; --i) {
        const TOutlineComponent* component = Loaded().Items(i)->AsComponent();
        if (component == nullptr) continue;
        const TGlyphContainer* glyph = component->CompositeMember()->Glyph();
        if (glyph == nullptr || !glyph->States().Contains(gsDeletePending)) continue;
        // The paths take the component's place in the element order.
        std::unique_ptr<TOutlineElements> copy = component->BuildDecomposedCopy(true);
        // The copy is made before this, as deleting the element ends the component it was made
        // from.
        Loaded().Delete(i);
        // Inserting from last to first at the same index restores the order: c, b, a put in at i
        // end up as a, b, c.
        for (qsizetype k = copy->Count() - 1; k >= 0; --k) {
            TOutlinePath* path = Loaded().InsertPath(i, bcQuadraticTTF);
            path->Contour()->Assign(*copy->Items(k)->AsPath()->Contour());
        }
        any = true;
    }
    if (any) {
        // The points are numbered differently now, so instructions written for the old numbers
        // must go.
        fInstructions.clear();
        Changed();
    }
}

void TOutlineBase::DecomposeHybrids() {
    if (GlyphType() == gtHybrid) Decompose();
}

void TOutlineBase::ForceSupportedComponents() {
    if (Loaded().ForceSupportedComponents()) RemoveHintingData();
}

void TOutlineBase::FlattenComponents() {
    // At depth 1 the members already point at glyphs without members, so there is nothing to
    // flatten.
    if (NumberOfComponentDepth() < 2) return;
    // The new list is filled while the old one is still in place, because AddFlattened reads the
    // old one; if that raises, the outline keeps its elements.
    auto flattened = std::make_unique<TOutlineElements>(this);
    WireElements(*flattened);
    TCM identity;
    IdentityMatrix(identity);
    Loaded().AddFlattened(*flattened, identity);
    // The order counts: the old list loses its handler, is destroyed, and then the new one takes
    // over. Nothing may use fElements between the last two steps.
    Loaded().OnChange = nullptr;
    DisposeElements();
    fElements = flattened.release();
    Changed();
}

void TOutlineBase::FixAllNotAreXYValues() {
    if (RecordWaits()) return;
    Loaded().FixAllNotAreXYValues();
}

// --- transforms and edits ----------------------------------------------------------

void TOutlineBase::TransMatrix(const TCM& aMatrix) {
    // Of the transforms here, this is the one that takes the anchors along; ScaleOutline and the
    // two DoTransformScale methods change the elements alone.
    Loaded().TransMatrix(aMatrix);
    // The glyph's anchors at this location follow the outline.
    TGlyphContainer* glyph = Glyph();
    TFontContainer* font = FontContainer();
    if (glyph != nullptr && font != nullptr && fParent != nullptr)
        font->FeatureSet().Anchors().TransMatrix(glyph, BaseLayer(), aMatrix);
    Changed();
}

void TOutlineBase::MoveOutline(double aDiffX, double aDiffY) {
    TCM m;
    TranslationMatrix(m, aDiffX, aDiffY);
    TransMatrix(m);
}

void TOutlineBase::ScaleOutline(double aScale) {
    TCM m;
    IdentityMatrix(m);
    MatrixScaleUniform(m, aScale);
    // TransMatrixEx keeps the members' own scales, as the referenced glyphs are scaled themselves.
    // Doubling a font with a member at 0.5 keeps 0.5; multiplying it to 1 would draw that part
    // twice too large.
    Loaded().TransMatrixEx(m);
    Changed();
}

void TOutlineBase::DoTransformScale(double aScaleX, double aScaleY,
                                    const TCoordinatePoint& aPoint) {
    TCM m;
    IdentityMatrix(m);
    // aPoint keeps its place and the rest scales around it. With aPoint at x 100 and a factor of
    // 2, x 150 goes to 200.
    MatrixScaleAround(m, aPoint, aScaleX, aScaleY);
    Loaded().TransMatrix(m);
    Changed();
}

void TOutlineBase::DoTransformScalePerContour(double aScaleX, double aScaleY,
                                              TCornerKind aCornerKind) {
    TCM m;
    IdentityMatrix(m);
    MatrixScale(m, aScaleX, aScaleY);
    Loaded().TransMatrixSolo(m, aCornerKind);
    Changed();
}

void TOutlineBase::OptimizeContours(double aTolerance) {
    Loaded().OptimizeContours(aTolerance);
}

bool TOutlineBase::AddOnCurveExtremes(bool aLocal) {
    // The box is taken once before points are inserted; a local search gets an empty box instead.
    // The loop goes on after a success, so that each contour is treated.
    const TDoubleRect box = aLocal ? TDoubleRect() : BoundingBoxOn();
    bool any = false;
    for (TContour* contour : Loaded().OutlineContours())
        if (contour->InsertOnCurveExtremePoints(true, nullptr, aLocal, true, box)) any = true;
    if (any) Changed();
    return any;
}

// Draws a frame out of two rectangles that run in opposite directions: the outer goes up first,
// the inner to the right first, so a nonzero fill leaves the middle open. With width 1000, height
// 1400 and thickness 100 the hole spans x 356 to 1156 and y 100 to 1300. Twice the thickness must
// be less than width and height, or the inner rectangle turns over.
void TOutlineBase::AddMissingGlyphOutlines(int32_t TheWidth, int32_t TheHeight, int32_t Thickness) {
    Clear();
    TContour* outer = Loaded().AddPath(bcQuadraticTTF)->Contour();
    outer->AddNewPoint(256, 0, true);
    outer->AddNewPoint(256, TheHeight, true);
    outer->AddNewPoint(256 + TheWidth, TheHeight, true);
    outer->AddNewPoint(256 + TheWidth, 0, true);
    TContour* inner = Loaded().AddPath(bcQuadraticTTF)->Contour();
    inner->AddNewPoint(256 + Thickness, Thickness, true);
    inner->AddNewPoint(256 + TheWidth - Thickness, Thickness, true);
    inner->AddNewPoint(256 + TheWidth - Thickness, TheHeight - Thickness, true);
    inner->AddNewPoint(256 + Thickness, TheHeight - Thickness, true);
    Changed();
}

bool TOutlineBase::RemoveContoursWithOneAndTwoPoints() {
    return Loaded().RemoveContoursWithOneAndTwoPoints();
}

bool TOutlineBase::RemoveEmptyComponents() {
    return Loaded().RemoveEmptyComponents();
}

void TOutlineBase::ProcessElementsOutOfBounds() {
    Loaded().ProcessElementsOutOfBounds();
}

TInterpolationIssues TOutlineBase::Compatible(const TOutlineBase& aOutline) const {
    return Loaded().Compatible(aOutline.Loaded());
}

TInterpolationIssuesExtended TOutlineBase::CompatibleEx(const TOutlineBase& aOutline) const {
    return Loaded().CompatibleEx(aOutline.Loaded());
}

TDoubleRect TOutlineBase::VisualBoundingBoxSkewed(double aAngleX) const {
    TOutlineContours contours;
    ConvertToSimple(contours);
    TDoubleRect box;
    contours.VisualBoundingBoxRangeSkewed(box, 0, 0, aAngleX);
    return box;
}

TDoubleRect TOutlineBase::ElementVisualBoundingBox(qsizetype aIndex) const {
    return Loaded().Items(aIndex)->VisualBoundingBox();
}

QString TOutlineBase::ToPath(bool aSingleLine, const QString& aFill) const {
    TOutlineContours contours;
    ConvertToSimple(contours);
    contours.SetAllBezierCurves(bcCubicCFF, 1.0);
    contours.OrderBySVG();
    return contours.ToPath(aSingleLine, aFill);
}

void TOutlineBase::ChangeThickness(int32_t SizeX, int32_t SizeY) {
    Loaded().ChangeThickness(SizeX, SizeY);
    Changed();
}

bool TOutlineBase::FixDuplicateKnots() {
    // This and the removal methods that follow call no Changed() of their own and pass on the
    // element list's answer.
    return Loaded().FixDuplicateKnots();
}

bool TOutlineBase::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                         double TheMaximumRedundantOnCurvePointDistance,
                                         double TheMaximumRedundantOffCurvePointDistance) {
    return Loaded().RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                          TheMaximumRedundantOnCurvePointDistance,
                                          TheMaximumRedundantOffCurvePointDistance);
}

bool TOutlineBase::RemoveDuplicateContours() {
    return Loaded().RemoveDuplicateContours();
}

bool TOutlineBase::RemoveDuplicateComponents() {
    return Loaded().RemoveDuplicateComponents();
}

bool TOutlineBase::RemoveDuplicateElements() {
    // Stops after contours were removed, so one call treats contours or components, not both.
    // Calling until it returns false covers both.
    if (Loaded().RemoveDuplicateContours()) return true;
    return Loaded().RemoveDuplicateComponents();
}

bool TOutlineBase::CorrectContourDirections() {
    return Loaded().CorrectContourDirections(0);
}

// --- validation checks ---------------------------------------------------------------

bool TOutlineBase::CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                         TElementSelection* aContoursOverlapping) const {
    // Rounding would alter the outline, so the check runs on a copy. The const_cast serves the
    // constructor, which takes a non-const outline.
    TOutlineElements copy(const_cast<TOutlineBase*>(this));
    copy.Assign(Loaded());
    copy.RoundCoordinatesEx(3);
    return copy.CheckContourDirection(aContoursWrongDirection, aContoursOverlapping);
}

bool TOutlineBase::CheckDuplicateKnots(TPointSelection& aSelection) const {
    return Loaded().CheckDuplicateKnots(aSelection);
}

bool TOutlineBase::CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                             TElementSelection& aIntersectingComponents,
                                             TCoordinateList& aContoursPoints,
                                             TCoordinateList& aComponentsPoints) const {
    return Loaded().CheckIntersectingElements(aIntersectingElements, aIntersectingComponents,
                                              aContoursPoints, aComponentsPoints);
}

bool TOutlineBase::CheckRedundantPoints(TPointSelection& aRedundantPoints,
                                        TPointSelection& aSuspiciousPoints,
                                        bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                        double aMaximumRedundantOnCurvePointDistance,
                                        double aMaximumRedundantOffCurvePointDistance) const {
    return Loaded().CheckRedundantPoints(
        aRedundantPoints, aSuspiciousPoints, aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
        aMaximumRedundantOnCurvePointDistance, aMaximumRedundantOffCurvePointDistance);
}

bool TOutlineBase::CheckDuplicateContours(TElementSelection& aSelection) const {
    return Loaded().CheckDuplicateContours(aSelection);
}

bool TOutlineBase::CheckDuplicateCompositeGlyphs(TElementSelection& aSelection) const {
    return Loaded().CheckDuplicateComponents(aSelection);
}

bool TOutlineBase::CheckEmptyComposites(TElementSelection& aSelection) const {
    return Loaded().CheckEmptyComposites(aSelection);
}

bool TOutlineBase::CheckScaledComponents(TElementSelection* aSelection) const {
    return Loaded().CheckScaledComponents(aSelection);
}

// The same search as in AddOnCurveExtremes, told not to insert: the missing points are gathered in
// the list and the outline stays as it is.
bool TOutlineBase::NeedsAddOnCurveExtremes(TCoordinateList& aOffCurveExtremePoints, bool aLocal) {
    return Loaded().InsertOnCurveExtremePoints(false, &aOffCurveExtremePoints, aLocal, true,
                                               BoundingBoxOn());
}

bool TOutlineBase::NeedsRemoveContoursWithOneAndTwoPoints(
    TElementSelection& aOneAndTwoPointsContours) const {
    return Loaded().NeedsRemoveContoursWithOneAndTwoPoints(aOneAndTwoPointsContours);
}

bool TOutlineBase::VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex,
                                                int32_t aCount, double aAngleX) const {
    // Copies this outline's own contours and leaves components out, so aIndex and aCount count
    // paths alone.
    TOutlineContours contours;
    for (const TContour* contour : Loaded().OutlineContours())
        contours.AddDuplicateFrom(*contour);
    return contours.VisualBoundingBoxRangeSkewed(aBoundingBox, aIndex, aCount, aAngleX);
}

namespace {

// The box of contours aFirst to aEnd - 1 skewed by aAngle (radians) about the
// origin; every contour counts, one without segments as the empty box at the
// origin. Unslanted, the skew is the identity, so the ink box is the same box
// (but for the sign of a zero) without moving every point.
template <typename Range>
TDoubleRect SkewedBoxOf(const Range& aContours, qsizetype aFirst, qsizetype aEnd, double aAngle) {
    TSkewRecord skew;
    skew.AngleX = aAngle;
    TDoubleRect box;
    for (qsizetype i = aFirst; i < aEnd; ++i) {
        const TContour* contour = aContours[size_t(i)];
        const TDoubleRect one = aAngle == 0 ? contour->CalculateVisualBoundingBox()
                                            : contour->VisualBoundingBoxSkewed(skew);
        // The first box is taken as it is; joining it with the default box would draw the origin
        // into the result. An empty range gives the default box.
        box = i == aFirst ? one : UnionDoubleRect(box, one);
    }
    return box;
}

// A member that leaves its glyph where it is (identity matrix, same
// direction) and whose glyph is simple decomposes into copies of the glyph's
// own contours, so the glyph's own boxes stand for that run of contours. Only
// when every contour has more than two points, so that each counts in each
// box, and the glyph's boxes are current at the same slant.
class TUnmovedSimpleMember {
public:
    // Leaves fOutline nil when the member does not qualify, and the caller then measures another
    // way.
    TUnmovedSimpleMember(const TCompositeMember& aMember, const TBaseLayer* aLayer) {
        TGlyphContainer* glyph = aMember.Glyph();
        if (glyph == nullptr || aMember.OppositeDirection || !IsIdentityMatrix(aMember.Matrix()))
            return;
        // A master's own layer is read where it is (what the instance would
        // hand out); only an interpolated one is made.
        TGlyphLayers& layers = glyph->Layers();
        const TGlyphLayerNew* borrowed =
            aLayer != nullptr && layers.Count() > 0 ? layers.BorrowedLayer(aLayer) : nullptr;
        if (borrowed != nullptr) {
            fOutline = borrowed->Outline();
        } else {
            // Owned by this object, because the outline belongs to the instance; the pointer from
            // Outline() is good as long as this object lives.
            fInstance = layers.InstanceNeededEx(aLayer);
            fOutline = fInstance->Layer()->Outline();
        }
        if (fOutline == nullptr || fOutline->HasComposites()) fOutline = nullptr;
    }
    TOutlineBase* Outline() const { return fOutline; }

private:
    std::unique_ptr<TLayerInstance> fInstance;
    TOutlineBase* fOutline = nullptr;
};

// One contour of a moved member's decomposed copy at a time, in storage kept
// per thread: the contour and its points are reused, so measuring a member
// allocates nothing once the largest contour has been met.
class TMovedContour {
public:
    TMovedContour() {
        // The points belong to fPoints, so the contours must not delete them when they are
        // cleared.
        fQuadratic.SetOwnsObjects(false);
        fCubic.SetOwnsObjects(false);
    }
    TMovedContour(const TMovedContour&) = delete;
    TMovedContour& operator=(const TMovedContour&) = delete;

    // A copy of aSource's kind, closing and points, as a fresh copy has them;
    // valid until the next call on the same thread.
    TContour& Copy(const TContour& aSource) {
        TContour& copy = aSource.BezierCurve() == bcCubicCFF ? fCubic : fQuadratic;
        copy.Clear();
        copy.SetClosed(aSource.Closed());
        const qsizetype count = aSource.Count();
        // The store grows to the largest contour met and does not shrink. A deque keeps its
        // elements in place while growing, so pointers still held by the other contour stay valid.
        while (qsizetype(fPoints.size()) < count)
            fPoints.emplace_back();
        copy.Reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            TTrueTypePoint& point = fPoints[size_t(i)];
            point.Assign(*aSource.Items(i));
            copy.Add(&point);
        }
        return copy;
    }

private:
    // Declared first, so it goes after the contours that point into it.
    std::deque<TTrueTypePoint> fPoints;
    TContour fQuadratic{bcQuadraticTTF};
    TContour fCubic{bcCubicCFF};
};

// How many glyphs deep a member's decomposition is replayed; a deeper one
// (or a cycle) goes through the decomposing copy, which reports it.
constexpr int kMaxReplayDepth = 4;

// The outline aMember's glyph decomposes from at aLayer when decomposing
// reads a layer as it is (a master's own), else nil.
const TOutlineBase* BorrowedOutline(const TCompositeMember& aMember, const TBaseLayer* aLayer) {
    TGlyphContainer* glyph = aMember.Glyph();
    if (glyph == nullptr || aLayer == nullptr || glyph->Layers().Count() == 0) return nullptr;
    const TGlyphLayerNew* layer = glyph->Layers().BorrowedLayer(aLayer);
    return layer != nullptr ? layer->Outline() : nullptr;
}

// Whether every outline aMember's decomposition reads is read as it is and
// holds only paths and members.
bool Replayable(const TCompositeMember& aMember, const TBaseLayer* aLayer, int aDepth) {
    // A member without a glyph adds no contours, so it passes at whatever depth. This test comes
    // before the depth limit, and Run has the same order: it returns for such a member before it
    // writes to fChain.
    if (aMember.Glyph() == nullptr) return true;
    // Depths 0 to 3 pass, which are the four slots of fChain in TMemberReplay; a looser limit here
    // would let Run write behind the array.
    if (aDepth >= kMaxReplayDepth) return false;
    const TOutlineBase* outline = BorrowedOutline(aMember, aLayer);
    if (outline == nullptr) return false;
    for (const TOutlineElement* element : outline->Elements()) {
        if (element->AsPath() != nullptr) continue;
        const TOutlineComponent* component = element->AsComponent();
        if (component == nullptr ||
            !Replayable(*component->CompositeMember(), component->BaseLayer(), aDepth + 1))
            return false;
    }
    return true;
}

// aMember's decomposition, contour by contour, without building it: each
// contour is copied, then turned and moved by every member on its way out,
// the innermost first, which is what decomposing does to a fresh copy; so
// aMeasure(const TContour&) sees the same points. Only for a Replayable member.
class TMemberReplay {
public:
    template <typename Measure>
    void Run(const TCompositeMember& aMember, const TBaseLayer* aLayer, Measure&& aMeasure) {
        if (aMember.Glyph() == nullptr) return;
        TComponentWalkGuard guard;
        const TOutlineBase* outline = BorrowedOutline(aMember, aLayer);
        fChain[size_t(fDepth++)] = &aMember;
        for (const TOutlineElement* element : outline->Elements()) {
            if (const TOutlinePath* path = element->AsPath()) {
                // Shared by runs on this thread, so aMeasure must neither keep the contour nor
                // start another replay before it is done with it.
                thread_local TMovedContour moved;
                TContour& copy = moved.Copy(*path->Contour());
                // The innermost member acts first. With an inner offset of 10 and an outer scale
                // of 2, x 5 becomes 15 and then 30; the other order would give 20.
                for (int k = fDepth - 1; k >= 0; --k) {
                    if (fChain[size_t(k)]->OppositeDirection) copy.ChangeDirection();
                    copy.TransMatrixComplete(fChain[size_t(k)]->Matrix());
                }
                aMeasure(std::as_const(copy));
                continue;
            }
            const TOutlineComponent* component = element->AsComponent();
            Run(*component->CompositeMember(), component->BaseLayer(), aMeasure);
        }
        // Takes this member off again, so that its matrix does not act on elements that follow it
        // in the outer glyph.
        --fDepth;
    }

private:
    std::array<const TCompositeMember*, kMaxReplayDepth> fChain{};
    int fDepth = 0;
};

}  // namespace

TDoubleRect TOutlineBase::GetSkewedBoundingBox(qsizetype TheMember, double TheAngle) const {
    // TheMember counts components alone, not elements: with a path first, the first component is
    // still 0.
    const TCompositeMember* member = Loaded().OutlineComponents().Items(TheMember);
    TOutlineContours contours;
    member->ConvertCompositeIndexToSimpleEx(contours, BaseLayer());
    return SkewedBoxOf(contours, 0, contours.Count(), TheAngle);
}

TDoubleRect TOutlineBase::MemberBoxWithBoundingBoxes(qsizetype aMember, double aAngle) {
    // When the boxes are current, or may not be updated, only the member is measured. Otherwise
    // the whole outline has to be walked for its boxes anyway, and the member's box comes out of
    // the same pass.
    if (!fBoundingBoxesOutdated || !CanUpdateBoundingBoxes())
        return GetSkewedBoundingBox(aMember, aAngle);
    // The outline decomposed is its members' contours one after another, so
    // its boxes gather run by run, and the member's box is that of its run.
    const TOutlineElements& elements = Loaded();
    // Found by pointer further down, because aMember counts components while the loop passes paths
    // as well.
    const TCompositeMember* wanted = elements.OutlineComponents().Items(aMember);
    const double angleOfBoxes = ItalicAngleOfBoxes();
    TBoundingRectsUnion rects(angleOfBoxes);
    // A member's glyph outline whose own boxes, made current, are those of its
    // contours at this slant, with every contour counting in each box.
    // Outlines of one font and layer share the angle, which is slow to find.
    const auto sameSlant = [this, angleOfBoxes](const TOutlineBase& aOutline) {
        if (aOutline.BaseLayer() == BaseLayer() && aOutline.FontContainer() == FontContainer())
            return true;
        return aOutline.ItalicAngleOfBoxes() == angleOfBoxes;
    };
    const auto boxesStand = [&sameSlant](TOutlineBase& aOutline) {
        const TOutlineContourRefs& contours = aOutline.Loaded().OutlineContours();
        if (contours.empty() || !sameSlant(aOutline)) return false;
        for (const TContour* contour : contours)
            if (contour->Count() <= 2) return false;
        // Refreshes the other glyph's own cache as a side effect. If that is not allowed, as while
        // it loads, its flag stays up and the boxes are not used.
        aOutline.UpdateBoundingBoxes();
        return !aOutline.fBoundingBoxesOutdated;
    };
    TDoubleRect memberBox;
    TOutlineContours decomposed;
    for (const TOutlineElement* element : elements) {
        if (const TOutlinePath* path = element->AsPath()) {
            rects.AddContour(*path->Contour());
            continue;
        }
        const TOutlineComponent* component = element->AsComponent();
        const bool isWanted = component->CompositeMember() == wanted;
        // Must live through this pass of the loop: it may own the instance behind glyphOutline.
        const TUnmovedSimpleMember unmoved(*component->CompositeMember(), BaseLayer());
        TOutlineBase* glyphOutline = unmoved.Outline();
        if (glyphOutline != nullptr && boxesStand(*glyphOutline)) {
            rects.AddFullRun({glyphOutline->fBoundingBoxPoint, glyphOutline->fBoundingBoxInk,
                              glyphOutline->fBoundingBoxOn, glyphOutline->fBoundingBoxRevSlanted});
            if (isWanted) {
                const TOutlineContourRefs& own = glyphOutline->Loaded().OutlineContours();
                // The ink box is the box at angle 0, so the glyph's contours need measuring just
                // for a slant.
                memberBox = aAngle == 0 ? glyphOutline->fBoundingBoxInk
                                        : SkewedBoxOf(own, 0, qsizetype(own.size()), aAngle);
            }
            continue;
        }
        // A moved member is measured contour by contour as it decomposes,
        // without a decomposed copy, where the replay reads what decomposing
        // would; else on the decomposed copy.
        const TCompositeMember& member = *component->CompositeMember();
        if (Replayable(member, component->BaseLayer(), 0)) {
            TSkewRecord skew;
            skew.AngleX = aAngle;
            TDoubleRect run;
            TDoubleRect skewed;
            bool first = true;
            // A fresh replay starts with an empty chain. AddContour feeds the outline's boxes and
            // returns the contour's ink box, and the union of these is the member's box at angle
            // 0. Skewed boxes are worked out for the wanted member alone.
            TMemberReplay().Run(member, component->BaseLayer(), [&](const TContour& aContour) {
                const TDoubleRect ink = rects.AddContour(aContour);
                run = first ? ink : UnionDoubleRect(run, ink);
                if (isWanted && aAngle != 0) {
                    const TDoubleRect one = aContour.VisualBoundingBoxSkewed(skew);
                    skewed = first ? one : UnionDoubleRect(skewed, one);
                }
                first = false;
            });
            if (isWanted) memberBox = aAngle == 0 ? run : skewed;
            continue;
        }
        decomposed.Clear();
        component->CopyDecomposed(decomposed);
        TDoubleRect run;
        for (qsizetype i = 0; i < decomposed.Count(); ++i) {
            const TDoubleRect ink = rects.AddContour(*decomposed.Items(i));
            run = i == 0 ? ink : UnionDoubleRect(run, ink);
        }
        if (isWanted)
            memberBox = aAngle == 0 ? run : SkewedBoxOf(decomposed, 0, decomposed.Count(), aAngle);
    }
    // The outline's boxes are stored complete, so both flags go down, and the next call measures
    // just its member until something changes.
    StoreBoundingRects(rects.Rects());
    fBoundingBoxesOutdated = false;
    fPointBoxOutdated = false;
    return memberBox;
}

}  // namespace qm
