/*
 * Keeps an outline as an ordered list of elements, each a path that owns a contour or a component
 * that places another glyph, and edits, decomposes, searches and checks that list. Work runs from
 * TOutlineElements down to the elements, and changes come back up through DoChange(), which
 * invalidates the cached contour and component lists and fires OnChange. UpdateLists() refills
 * those lists at the next read. Decomposing a component descends into the outline of its glyph,
 * which may hold components again. The checks collect element indices, which the clean-ups then
 * use to delete or reverse elements.
 */
#include "glyph/outline/OutlineElements.h"

#include <array>
#include <atomic>
#include <mutex>

#include "fontdata/FontException.h"
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "outline/ContourPairs.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

TContour* TOutlineContourRefs::Items(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return (*this)[size_t(aIndex)];
}

// --- TOutlineElement -------------------------------------------------------------

TOutlinePath* TOutlineElement::AsPath() {
    // The cast relies on ElementType() alone, so a class that reports etPath has to derive from
    // TOutlinePath. Callers use the null result as their type test.
    return ElementType() == etPath ? static_cast<TOutlinePath*>(this) : nullptr;
}

TOutlineComponent* TOutlineElement::AsComponent() {
    return ElementType() == etComponent ? static_cast<TOutlineComponent*>(this) : nullptr;
}

const TOutlinePath* TOutlineElement::AsPath() const {
    return ElementType() == etPath ? static_cast<const TOutlinePath*>(this) : nullptr;
}

const TOutlineComponent* TOutlineElement::AsComponent() const {
    return ElementType() == etComponent ? static_cast<const TOutlineComponent*>(this) : nullptr;
}

void TOutlineElement::MoveElement(double aX, double aY) {
    // A move is a matrix transformation like any other, so paths and components each apply it in
    // their own way and report the change from there.
    TCM m;
    TranslationMatrix(m, aX, aY);
    TransMatrix(m);
}

void TOutlineElement::DoChange() {
    // fParent has to point at a living list here. Code that moves elements between lists must
    // therefore reset it, as ForceSupportedComponents() does.
    fParent->DoChange();
}

const TBaseLayer* TOutlineElement::BaseLayer() const {
    return fParent->BaseLayer();
}

// --- TOutlinePath ----------------------------------------------------------------

TOutlinePath::TOutlinePath(TOutlineElements* aParent, std::unique_ptr<TContour> aContour)
    : TOutlineElement(aParent), fContour(std::move(aContour)) {}

TOutlinePath::TOutlinePath(TOutlineElements* aParent, TBezierCurve aBezierCurve)
    : TOutlineElement(aParent), fContour(std::make_unique<TContour>(aBezierCurve)) {}

// Defined where TContour is a complete type, which the unique_ptr needs in order to delete the
// contour.
TOutlinePath::~TOutlinePath() = default;

void TOutlinePath::CopyDecomposed(TOutlineElements& aDest) const {
    // The new path takes the curve type first and then the whole contour. Flags are not carried
    // over, unlike in AddElement().
    aDest.AddPath(fContour->BezierCurve())->Contour()->Assign(*fContour);
}

void TOutlinePath::CopyDecomposed(TOutlineContours& aDest) const {
    aDest.AddDuplicateFrom(*fContour);
}

void TOutlinePath::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
    // The matrix is applied to the copy, so this path keeps its coordinates. AddPath() has already
    // reported the change to aDest, and its cached lists hold the contour's address, which stays
    // the same while the points are filled in.
    TOutlinePath* copy = aDest.AddPath(fContour->BezierCurve());
    copy->Contour()->Assign(*fContour);
    copy->Contour()->TransMatrixComplete(aMatrix);
}

void TOutlinePath::TransMatrix(const TCM& aMatrix) {
    fContour->TransMatrixComplete(aMatrix);
    DoChange();
}

void TOutlinePath::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
    fContour->SetBezierCurve(aBezierCurve, aTolerance);
    DoChange();
}

void TOutlinePath::OptimizeContour(double aTolerance) {
    fContour->OptimizeContour(aTolerance, true);
    DoChange();
}

void TOutlinePath::ChangeContourDirection() {
    fContour->ChangeDirection();
    DoChange();
}

void TOutlinePath::RoundCoordinates() {
    fContour->RoundCoordinates();
    DoChange();
}

void TOutlinePath::RoundCoordinatesEx(int32_t aDecimals) {
    fContour->RoundCoordinatesEx(aDecimals);
}

void TOutlinePath::ToggleOpenContour() {
    fContour->ToggleOpenContour();
}

bool TOutlinePath::CompatibleBasic(const TOutlineElement& aElement) const {
    const TOutlinePath* other = aElement.AsPath();
    // Only the element type and the number of points are compared: two 12-point contours match
    // here whatever their coordinates or curve types.
    return other != nullptr && other->fContour->Count() == fContour->Count();
}

bool TOutlinePath::IsEmpty() const {
    return fContour->Count() == 0;
}

TDoubleRect TOutlinePath::VisualBoundingBox() const {
    return fContour->CalculateVisualBoundingBox();
}

bool TOutlinePath::IsEqual(const TOutlineElement& aElement) const {
    const TOutlinePath* other = aElement.AsPath();
    return other != nullptr && fContour->Equals(*other->fContour);
}

bool TOutlinePath::OutOfBounds() const {
    return fContour->OutOfBounds();
}

// --- TOutlineComponent -----------------------------------------------------------

TOutlineComponent::TOutlineComponent(TOutlineElements* aParent)
    : TOutlineElement(aParent), fCompositeMember(std::make_unique<TCompositeMember>()) {}

// Resolves the component into paths of a new list that the caller owns. Decompose() on the other
// outline comes back here for nested components, so each level applies its own matrix to points
// that the levels below have already placed. A component without a glyph gives an empty list, not
// null.
std::unique_ptr<TOutlineElements> TOutlineComponent::BuildDecomposedCopy(bool aReverse) const {
    auto copy = std::make_unique<TOutlineElements>(fParent->Parent());
    TGlyphContainer* glyph = fCompositeMember->Glyph();
    if (glyph == nullptr) return copy;
    // Lives until the method returns and so spans the whole descent into the other glyph,
    // including nested components.
    TComponentWalkGuard guard;
    // The layer and its outline are reached through this instance, so it has to stay alive until
    // Decompose() is done.
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    instance->Layer()->Outline()->Elements().Decompose(*copy);
    copy->TransMatrix(fCompositeMember->Matrix());
    // Reversal is left to the caller's choice. ForceSupportedComponents() asks for it because the
    // flag disappears with the component it replaces; CopyDecomposed() and
    // CheckIntersectingElements() take the contours unreversed.
    if (aReverse && fCompositeMember->OppositeDirection) copy->ChangeContourDirections();
    return copy;
}

void TOutlineComponent::CopyDecomposed(TOutlineElements& aDest) const {
    std::unique_ptr<TOutlineElements> copy = BuildDecomposedCopy(false);
    // The elements of the copy are already plain paths, so this second CopyDecomposed() merely
    // duplicates each of them into aDest and goes no deeper.
    for (TOutlineElement* element : *copy)
        element->CopyDecomposed(aDest);
}

void TOutlineComponent::CopyDecomposed(TOutlineContours& aDest) const {
    fCompositeMember->ConvertCompositeIndexToSimpleEx(aDest, BaseLayer());
}

// Reduces nested components to a single level. A glyph that has components itself is replaced by
// its elements under the combined matrix; a glyph without them stays a component. If this
// component moves by 10 and its glyph holds one component moved by 5 that points at a simple
// glyph, aDest gets one component of the simple glyph moved by 15.
void TOutlineComponent::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
    TGlyphContainer* glyph = fCompositeMember->Glyph();
    if (glyph == nullptr) return;
    TCM combined;
    MatrixMultiply(aMatrix, fCompositeMember->Matrix(), combined);
    TComponentWalkGuard guard;
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    TOutlineBase* outline = instance->Layer()->Outline();
    if (outline->HasComposites()) {
        // Paths that stand beside the components in that outline are copied too, through
        // TOutlinePath::AddFlattened().
        outline->Elements().AddFlattened(aDest, combined);
    } else {
        TCompositeMember* member = aDest.AddComponent()->CompositeMember();
        member->SetMatrix(combined);
        member->AssignGlyph(glyph);
    }
}

void TOutlineComponent::TransMatrix(const TCM& aMatrix) {
    fCompositeMember->TransMatrix(aMatrix);
    DoChange();
}

void TOutlineComponent::TransMatrixEx(const TCM& aMatrix) {
    fCompositeMember->TransMatrixEx(aMatrix);
    DoChange();
}

void TOutlineComponent::ChangeContourDirection() {
    // The points belong to the other glyph and must not be touched, so the direction is kept as a
    // flag. A second call restores the first state.
    fCompositeMember->OppositeDirection = !fCompositeMember->OppositeDirection;
    DoChange();
}

void TOutlineComponent::RoundCoordinates() {
    // Only the offset is rounded; a scale in the member's matrix keeps its fraction.
    fCompositeMember->RoundOffset();
}

void TOutlineComponent::RoundCoordinatesEx(int32_t aDecimals) {
    fCompositeMember->RoundOffsetEx(aDecimals);
}

bool TOutlineComponent::CompatibleBasic(const TOutlineElement& aElement) const {
    const TOutlineComponent* other = aElement.AsComponent();
    return other != nullptr && other->fCompositeMember->Glyph() == fCompositeMember->Glyph();
}

bool TOutlineComponent::IsEmpty() const {
    TGlyphContainer* glyph = fCompositeMember->Glyph();
    // A component without a glyph counts as not empty, so RemoveEmptyComponents() leaves it in the
    // list. The same holds when the glyph has no main outline.
    if (glyph == nullptr) return false;
    TOutlineBase* main = glyph->MainOutline();
    return main != nullptr && main->GlyphType() == gtEmpty;
}

TDoubleRect TOutlineComponent::VisualBoundingBox() const {
    TOutlineContours contours;
    fCompositeMember->ConvertCompositeIndexToSimpleEx(contours, BaseLayer());
    TDoubleRect box;
    contours.VisualBoundingBoxRange(box, 0, 0);
    return box;
}

bool TOutlineComponent::IsEqual(const TOutlineElement& aElement) const {
    const TOutlineComponent* other = aElement.AsComponent();
    return other != nullptr && fCompositeMember->Equals(*other->fCompositeMember);
}

// --- TOutlineElements ------------------------------------------------------------

TOutlineElements::TOutlineElements(TOutlineBase* aParent) : fParent(aParent) {}

TOutlineElements::~TOutlineElements() {
    // Dropped before the members are destroyed, so that a late DoChange() cannot call a handler
    // with a half-destroyed list.
    OnChange = nullptr;
}

namespace {

// Guards the filling of an outline's views. One of a few locks, chosen by the
// list's address: readers that meet on one outline take the same lock, while
// threads filling distinct outlines seldom wait for each other, and no outline
// carries a lock of its own.
std::mutex& ListsLock(const TOutlineElements* aElements) {
    static std::array<std::mutex, 64> locks;
    // Addresses of objects share zero low bits through alignment, so they would spread badly if
    // used directly. The multiplication carries their differences into the high bits, and the
    // shift by 58 keeps the top six, an index from 0 to 63 that fits the 64 locks.
    const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(aElements)) * 0x9E3779B97F4A7C15u;
    return locks[size_t(mixed >> 58)];
}

// Whether an outline's views are filled. Several threads may read a changed
// outline (previews drawn side by side), so the first fill happens under the
// lock and is published with release; every access to the flag is atomic.
std::atomic_ref<bool> ListsValid(bool& aFlag) {
    return std::atomic_ref<bool>(aFlag);
}

}  // namespace

// Fills both views from fItems if a change has invalidated them. The views hold plain pointers
// into the elements and own nothing, so a pointer taken from them is good only as long as its
// element.
void TOutlineElements::UpdateLists() const {
    // The acquire pairs with the release store at the end: a thread that sees true here also sees
    // the finished lists and needs no lock.
    if (ListsValid(fListsValid).load(std::memory_order_acquire)) [[likely]]
        return;
    const std::lock_guard<std::mutex> guard(ListsLock(this));
    // Another thread may have filled the lists while this one waited. Filling them again would
    // clear vectors that other readers are already walking through. The lock orders this read, so
    // relaxed is enough.
    if (ListsValid(fListsValid).load(std::memory_order_relaxed)) return;
    fOutlineContours.clear();
    fOutlineComponents.clear();
    // Counted first, so that each list takes its memory once, and a
    // composite's empty path list none.
    size_t components = 0;
    // The comparison adds 1 for a component and 0 otherwise. Five elements with two components
    // reserve room for three contours and two members.
    for (const TOutlineElement* element : fItems)
        components += element->AsComponent() != nullptr;
    fOutlineContours.reserve(size_t(fItems.Count()) - components);
    fOutlineComponents.reserve(components);
    for (TOutlineElement* element : fItems)
        if (const TOutlinePath* path = element->AsPath())
            fOutlineContours.push_back(path->Contour());
        else if (const TOutlineComponent* component = element->AsComponent())
            fOutlineComponents.push_back(component->CompositeMember());
    // Has to be the last step: once the flag is true, readers pass without the lock.
    ListsValid(fListsValid).store(true, std::memory_order_release);
}

// The reference is to one vector that is refilled in place. A change only marks it stale; the next
// call after that clears and rebuilds it, so a loop over it must not call this again after a
// DoChange().
const TOutlineContourRefs& TOutlineElements::OutlineContours() const {
    UpdateLists();
    return fOutlineContours;
}

const TOutlineComponents& TOutlineElements::OutlineComponents() const {
    UpdateLists();
    return fOutlineComponents;
}

TOutlineBase& TOutlineElements::Outline() const {
    // A list may exist without an outline, and then glyph and font cannot be reached. BaseLayer()
    // copes with that and returns null, while Glyph() and FontContainer() come through here and
    // throw.
    if (fParent == nullptr) throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
    return *fParent;
}

TGlyphContainer* TOutlineElements::Glyph() const {
    return Outline().Glyph();
}

TFontContainer* TOutlineElements::FontContainer() const {
    return Outline().FontContainer();
}

const TBaseLayer* TOutlineElements::BaseLayer() const {
    return fParent != nullptr ? fParent->BaseLayer() : nullptr;
}

void TOutlineElements::DoChange() {
    // Invalidated before the handler runs, so that a handler which asks for the contours or
    // components gets lists that match the change.
    ListsValid(fListsValid).store(false, std::memory_order_relaxed);
    if (OnChange) OnChange(this);
}

// The common way in for the methods that add or insert a new element. The list takes ownership,
// and the returned pointer serves the caller for filling it. DoChange() fires before that filling,
// so a handler sees a new path before its points are assigned.
template <typename E, typename... Args>
E* TOutlineElements::InsertNew(qsizetype aIndex, Args&&... aArgs) {
    auto element = std::make_unique<E>(this, std::forward<Args>(aArgs)...);
    E* raw = element.get();
    fItems.Insert(aIndex, std::move(element));
    DoChange();
    return raw;
}

TOutlinePath* TOutlineElements::AddPath(TBezierCurve aBezierCurve) {
    return InsertNew<TOutlinePath>(Count(), aBezierCurve);
}

TOutlinePath* TOutlineElements::AddPath(std::unique_ptr<TContour> aContour) {
    return InsertNew<TOutlinePath>(Count(), std::move(aContour));
}

TOutlinePath* TOutlineElements::InsertPath(qsizetype aIndex, TBezierCurve aBezierCurve) {
    return InsertNew<TOutlinePath>(aIndex, aBezierCurve);
}

TOutlineComponent* TOutlineElements::AddComponent() {
    return InsertNew<TOutlineComponent>(Count());
}

TOutlineComponent* TOutlineElements::InsertComponent(qsizetype aIndex) {
    return InsertNew<TOutlineComponent>(aIndex);
}

void TOutlineElements::AddContours(const TOutlineContours& aOutlineContours) {
    // Each contour is copied, so aOutlineContours keeps its own and may be destroyed afterwards.
    for (const TContour* contour : aOutlineContours)
        AddPath(contour->BezierCurve())->Contour()->Assign(*contour);
}

// Copies one element, possibly from another font. A path can be taken over without conditions, but
// a component has to find a glyph of the same name in this font and must not lead back to the
// owner. If either fails, nothing is added and null is returned, so callers cannot count on one
// new element per call.
TOutlineElement* TOutlineElements::AddElement(const TOutlineElement& aElement) {
    if (const TOutlinePath* path = aElement.AsPath()) {
        TOutlinePath* copy = AddPath(path->Contour()->BezierCurve());
        copy->Flags = aElement.Flags;
        copy->Contour()->Assign(*path->Contour());
        return copy;
    }
    const TOutlineComponent* component = aElement.AsComponent();
    if (component == nullptr) return nullptr;
    TGlyphContainer* source = component->CompositeMember()->Glyph();
    TGlyphContainer* glyph = nullptr;
    if (source == nullptr || !FontContainer()->GlyphByName(source->Name(), glyph)) return nullptr;
    // Stops a cycle before it is made: if glyph B already uses A, adding B to A would let every
    // descent through the components run in a circle.
    if (TGlyphContainer* owner = Glyph(); owner != nullptr && glyph->UsesGlyph(owner->GlyphIndex()))
        return nullptr;
    TOutlineComponent* copy = AddComponent();
    copy->Flags = aElement.Flags;
    copy->CompositeMember()->Assign(*component->CompositeMember());
    // The glyph is set after Assign(), so that the member ends up with the glyph found in this
    // font and not with the source's.
    copy->CompositeMember()->AssignGlyph(glyph);
    return copy;
}

void TOutlineElements::AddElements(const TOutlineElements& aElements) {
    // Adding to the list while walking through it would disturb the loop, so a list added to
    // itself is left unchanged.
    if (&aElements == this) return;
    for (TOutlineElement* element : aElements)
        AddElement(*element);
}

void TOutlineElements::AddComponents(const TOutlineElements& aSource) {
    for (TOutlineElement* element : aSource)
        if (element->ElementType() == etComponent) AddElement(*element);
}

// Replaces the content with copies, component by component without looking up glyphs by name;
// AssignUniversal() therefore chooses this way only when both lists share a font. The items are
// added directly to fItems so that one DoChange() at the end covers them all. Flags are not
// copied.
void TOutlineElements::Assign(const TOutlineElements& aSource) {
    if (&aSource == this) return;
    fItems.Clear();
    for (TOutlineElement* element : aSource)
        if (const TOutlinePath* path = element->AsPath()) {
            auto copy = std::make_unique<TOutlinePath>(this, path->Contour()->BezierCurve());
            copy->Contour()->Assign(*path->Contour());
            fItems.Add(std::move(copy));
        } else if (const TOutlineComponent* component = element->AsComponent()) {
            auto copy = std::make_unique<TOutlineComponent>(this);
            copy->CompositeMember()->AssignEx(*component->CompositeMember());
            fItems.Add(std::move(copy));
        }
    DoChange();
}

// Overwrites the existing elements in place and so avoids allocating new ones. That works only if
// both lists agree in element count, types and, for paths, point count and curve type. All of this
// is checked before the first write, so a false result means that the list is unchanged.
bool TOutlineElements::AssignSameStructure(const TOutlineElements& aSource) {
    if (&aSource == this) return true;
    if (Count() != aSource.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOutlineElement& from = *aSource.Items(i);
        const TOutlineElement& to = *Items(i);
        if (from.ElementType() != to.ElementType()) return false;
        if (const TOutlinePath* path = from.AsPath()) {
            const TContour& a = *path->Contour();
            const TContour& b = *to.AsPath()->Contour();
            // A contour that does not own its points is refused as well, because writing through
            // it would alter points that belong elsewhere.
            if (a.Count() != b.Count() || a.BezierCurve() != b.BezierCurve() || !b.OwnsObjects())
                return false;
        }
    }
    // What a new element would hold: no flags, no saved index.
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOutlineElement& from = *aSource.Items(i);
        TOutlineElement& to = *Items(i);
        to.Flags = {};
        to.fRevertIndex = 0;
        if (const TOutlinePath* path = from.AsPath()) {
            const TContour& a = *path->Contour();
            TContour& b = *to.AsPath()->Contour();
            b.SetClosed(a.Closed());
            for (qsizetype j = 0; j < a.Count(); ++j)
                b.Items(j)->Assign(*a.Items(j));
        } else {
            TCompositeMember& member = *to.AsComponent()->CompositeMember();
            // Reset to a fresh member first, so that a field AssignEx() does not set cannot
            // survive from the old content.
            member = TCompositeMember();
            member.AssignEx(*from.AsComponent()->CompositeMember());
        }
    }
    DoChange();
    return true;
}

void TOutlineElements::AssignUniversal(const TOutlineElements& aSource) {
    if (&aSource == this) return;
    // Both parents are tested first because FontContainer() throws for a list without an outline.
    if (aSource.fParent != nullptr && fParent != nullptr &&
        aSource.FontContainer() == FontContainer()) {
        Assign(aSource);
        return;
    }
    Clear();
    // Components whose glyph is not found here, or would lead to a cycle, are dropped, so the
    // result can be shorter than aSource.
    for (TOutlineElement* element : aSource)
        AddElement(*element);
}

void TOutlineElements::Clear() {
    fItems.Clear();
    DoChange();
}

void TOutlineElements::Delete(qsizetype aIndex) {
    fItems.Delete(aIndex);
    DoChange();
}

// The caller becomes the owner, but the element still names this list as its parent. It must not
// report a change after the list is gone.
std::unique_ptr<TOutlineElement> TOutlineElements::Extract(qsizetype aIndex) {
    std::unique_ptr<TOutlineElement> element = fItems.ExtractAt(aIndex);
    DoChange();
    return element;
}

void TOutlineElements::ClearElementsOfType(TElementType aType) {
    DeleteWhere([aType](const TOutlineElement& e) { return e.ElementType() == aType; });
}

void TOutlineElements::MoveEx(qsizetype CurIndex, qsizetype NewIndex) {
    fItems.Move(CurIndex, NewIndex);
    DoChange();
}

// aDest must be a different list, because the copies are added to it while this one is being
// walked through.
void TOutlineElements::Decompose(TOutlineElements& aDest) const {
    for (TOutlineElement* element : fItems)
        element->CopyDecomposed(aDest);
}

void TOutlineElements::Decompose(TOutlineContours& aDest) const {
    for (TOutlineElement* element : fItems)
        element->CopyDecomposed(aDest);
}

void TOutlineElements::DecomposeElement(qsizetype aIndex) {
    // Taken out before it is decomposed, since its parts are added to this same list. They go to
    // the end and not to the old place, and a path simply moves there. The element still refers to
    // this list, through which a component finds its base layer.
    std::unique_ptr<TOutlineElement> element = fItems.ExtractAt(aIndex);
    element->CopyDecomposed(*this);
    DoChange();
}

void TOutlineElements::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
    for (TOutlineElement* element : fItems)
        element->AddFlattened(aDest, aMatrix);
}

// Replaces components that cannot stay components, for their scale or their reversed direction, by
// their paths, and removes empty ones first. The loop runs from the back, so that the paths put in
// at i push back only elements already handled.
bool TOutlineElements::ForceSupportedComponents() {
    bool changed = RemoveEmptyComponents();
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TOutlineComponent* component = Items(i)->AsComponent();
        if (component == nullptr) continue;
        const TCompositeMember* member = component->CompositeMember();
        if (member->ScaleOutOfBounds() || member->OppositeDirection) {
            // The decomposed paths take the component's place.
            std::unique_ptr<TOutlineElement> extracted = fItems.ExtractAt(i);
            // The reversal is applied here, as the paths have no flag that could remember it.
            std::unique_ptr<TOutlineElements> copy =
                extracted->AsComponent()->BuildDecomposedCopy(true);
            // Inserting from the last to the first at the same index keeps the order: from a, b, c
            // the list receives c, then b before it, then a.
            for (qsizetype k = copy->Count() - 1; k >= 0; --k)
                fItems.Insert(i, copy->fItems.ExtractAt(k));
            changed = true;
        }
    }
    // The paths moved over still name the temporary copy as their parent, and that copy is already
    // destroyed. They have to be pointed at this list before anything calls DoChange() through
    // them.
    for (TOutlineElement* element : fItems)
        element->fParent = this;
    if (changed) DoChange();
    return changed;
}

// Turns components placed by matching two points into components placed by an offset. The offset
// is the distance from the matched point of the member, taken without an offset, to the matched
// point of the composite.
void TOutlineElements::FixAllNotAreXYValues() {
    bool any = false;
    for (TOutlineElement* element : fItems)
        if (const TOutlineComponent* c = element->AsComponent())
            any = any || !c->CompositeMember()->AreXYValues;
    if (!any) return;
    // TrueType places a matched member against the composite so far: the points
    // of the elements before it, each already placed. The composite's points
    // are therefore collected in element order while the members are converted.
    TOutlineContours sofar;
    for (TOutlineElement* element : fItems) {
        TOutlineComponent* component = element->AsComponent();
        if (component != nullptr && !component->CompositeMember()->AreXYValues) {
            TCompositeMember* member = component->CompositeMember();
            // From here on the member is placed by its offset. If one of the two points is not
            // found, the offset it already had stays in force.
            member->AreXYValues = true;
            const TTrueTypePoint* base = nullptr;
            // Match1 counts through the points of the contours collected so far. With contours of
            // 4 and 6 points, index 7 is not in the first, becomes 3 and picks point 3 of the
            // second.
            qsizetype index = member->Match1;
            for (const TContour* contour : sofar) {
                if (index < contour->Count()) {
                    base = contour->Items(index);
                    break;
                }
                index -= contour->Count();
            }
            if (base != nullptr && member->Glyph() != nullptr) {
                TCompositeMember placed;
                placed.AssignEx(*member);
                // With the offset at zero the converted contours show where the matched point
                // falls through scale alone. If it lies at (30, 10) and the base at (100, 50), the
                // offset becomes (70, 40).
                placed.offsetX = placed.offsetY = 0;
                TOutlineContours own;
                placed.ConvertCompositeIndexToSimpleEx(own, BaseLayer());
                qsizetype index2 = member->Match2;
                for (const TContour* contour : own) {
                    if (index2 < contour->Count()) {
                        member->offsetX = base->Coordinate.X - contour->Items(index2)->Coordinate.X;
                        member->offsetY = base->Coordinate.Y - contour->Items(index2)->Coordinate.Y;
                        break;
                    }
                    index2 -= contour->Count();
                }
            }
        }
        // Comes after the conversion, so that later members match against this element at its
        // final place. Paths and ordinary components are added too, because their points count in
        // the numbering.
        element->CopyDecomposed(sofar);
    }
    DoChange();
}

void TOutlineElements::TransMatrix(const TCM& aMatrix) {
    // Each element reports its own change, so OnChange fires once per element rather than once for
    // the list.
    for (TOutlineElement* element : fItems)
        element->TransMatrix(aMatrix);
}

void TOutlineElements::TransMatrixEx(const TCM& aMatrix) {
    for (TOutlineElement* element : fItems)
        element->TransMatrixEx(aMatrix);
}

void TOutlineElements::RoundCoordinates() {
    for (TOutlineElement* element : fItems)
        element->RoundCoordinates();
}

void TOutlineElements::RoundCoordinatesEx(int32_t aDecimals) {
    for (TOutlineElement* element : fItems)
        element->RoundCoordinatesEx(aDecimals);
}

void TOutlineElements::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
    for (TOutlineElement* element : fItems)
        element->SetBezierCurve(aBezierCurve, aTolerance);
}

void TOutlineElements::OptimizeContours(double aTolerance) {
    for (TOutlineElement* element : fItems)
        element->OptimizeContour(aTolerance);
}

void TOutlineElements::ChangeContourDirections() {
    for (TOutlineElement* element : fItems)
        element->ChangeContourDirection();
}

void TOutlineElements::MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY) {
    // Moves each component that refers to this very glyph, so a glyph used twice is shifted in
    // both places.
    for (TOutlineElement* element : fItems)
        if (TOutlineComponent* c = element->AsComponent();
            c != nullptr && c->CompositeMember()->Glyph() == aGlyph) {
            c->CompositeMember()->Move(aDiffX, aDiffY);
            DoChange();
        }
}

void TOutlineElements::ResetComposites() {
    for (TCompositeMember* member : OutlineComponents())
        member->Reset();
}

void TOutlineElements::ChangeThickness(int32_t SizeX, int32_t SizeY) {
    for (TContour* contour : OutlineContours())
        contour->ChangeThickness(SizeX, SizeY);
}

bool TOutlineElements::FixDuplicateKnots() {
    bool any = false;
    for (TOutlineElement* element : fItems)
        if (TOutlinePath* path = element->AsPath();
            path != nullptr && path->Contour()->FixDuplicateKnots()) {
            any = true;
            DoChange();
        }
    return any;
}

bool TOutlineElements::RemoveRedundantPoints(bool AllowOnCurveDiagonals,
                                             bool AllowOffCurveDiagonals,
                                             double TheMaximumRedundantOnCurvePointDistance,
                                             double TheMaximumRedundantOffCurvePointDistance) {
    bool any = false;
    for (TContour* contour : OutlineContours())
        if (contour->RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                           TheMaximumRedundantOnCurvePointDistance,
                                           TheMaximumRedundantOffCurvePointDistance))
            any = true;
    // Reported after the loop and not inside it: a handler that asks for the contours would
    // rebuild the vector the loop is walking through.
    if (any) DoChange();
    return any;
}

bool TOutlineElements::ElementAsPath(qsizetype aElementIndex, TOutlinePath*& aElement) const {
    // An index outside the list is treated like an element of the wrong type: aElement becomes
    // null and the result is false.
    aElement = ValidIndex(aElementIndex) ? Items(aElementIndex)->AsPath() : nullptr;
    return aElement != nullptr;
}

bool TOutlineElements::ElementAsComponent(qsizetype aElementIndex,
                                          TOutlineComponent*& aElement) const {
    aElement = ValidIndex(aElementIndex) ? Items(aElementIndex)->AsComponent() : nullptr;
    return aElement != nullptr;
}

bool TOutlineElements::FindFirstPath(TOutlinePath*& aElement) {
    // Refreshes the stored indices first, so that the element handed out knows its current
    // position.
    ForceValidIndexes();
    for (TOutlineElement* element : fItems)
        if ((aElement = element->AsPath()) != nullptr) return true;
    aElement = nullptr;
    return false;
}

bool TOutlineElements::FindFirstComponent(TOutlineComponent*& aElement) {
    ForceValidIndexes();
    for (TOutlineElement* element : fItems)
        if ((aElement = element->AsComponent()) != nullptr) return true;
    aElement = nullptr;
    return false;
}

qsizetype TOutlineElements::FindFirst(const QString& aGlyphName) const {
    // Components without a glyph are passed over, as they have no name to compare. The first match
    // from the front wins; FindLast() does the same from the back.
    for (qsizetype i = 0; i < Count(); ++i)
        if (const TOutlineComponent* c = Items(i)->AsComponent();
            c != nullptr && c->CompositeMember()->Glyph() != nullptr &&
            c->CompositeMember()->Glyph()->Name() == aGlyphName)
            return i;
    return -1;
}

qsizetype TOutlineElements::FindLast(const QString& aGlyphName) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (const TOutlineComponent* c = Items(i)->AsComponent();
            c != nullptr && c->CompositeMember()->Glyph() != nullptr &&
            c->CompositeMember()->Glyph()->Name() == aGlyphName)
            return i;
    return -1;
}

// The index runs through the points of the paths in list order, and components do not count. With
// contours of 4 and 6 points, index 5 gives point 1 of the second contour.
bool TOutlineElements::GetNode(qsizetype aPointIndex, TTrueTypePoint*& aNode) const {
    aNode = nullptr;
    if (aPointIndex < 0) return false;
    for (const TContour* contour : OutlineContours()) {
        if (aPointIndex < contour->Count()) {
            aNode = contour->Items(aPointIndex);
            return true;
        }
        aPointIndex -= contour->Count();
    }
    return false;
}

// Here the element index is the position in the whole list, components included, and the point
// index starts at 0 in that element. An element that is not a path gives false.
bool TOutlineElements::GetNode(qsizetype aElementIndex, qsizetype aPointIndex,
                               TTrueTypePoint*& aNode) const {
    aNode = nullptr;
    TOutlinePath* path = nullptr;
    if (!ElementAsPath(aElementIndex, path)) return false;
    if (aPointIndex < 0 || aPointIndex >= path->Contour()->Count()) return false;
    aNode = path->Contour()->Items(aPointIndex);
    return true;
}

bool TOutlineElements::GetNode(const TPointSelectionItem& aItem, TTrueTypePoint*& aNode) const {
    return GetNode(aItem.ElementIndex, aItem.PointIndex, aNode);
}

void TOutlineElements::ForceValidIndexes() {
    // Edits of the list do not keep fElementIndex up to date, so this has to run after them and
    // before the index is read.
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->fElementIndex = int32_t(i);
}

// Tests each component's glyph itself first and then descends into its main outline, so indirect
// use is found as well. This is the test that keeps cycles out when components are added or
// connected.
bool TOutlineElements::UsesGlyph(int32_t aGlyphIndex) const {
    for (const TCompositeMember* member : OutlineComponents()) {
        TGlyphContainer* glyph = member->Glyph();
        if (glyph == nullptr) continue;
        if (glyph->GlyphIndex() == aGlyphIndex) return true;
        TOutlineBase* main = glyph->MainOutline();
        if (main == nullptr) continue;
        TComponentWalkGuard guard;
        if (main->UsesGlyph(aGlyphIndex)) return true;
    }
    return false;
}

bool TOutlineElements::ContainsScaledComponent() const {
    for (const TCompositeMember* member : OutlineComponents())
        if (member->IsScaled()) return true;
    return false;
}

bool TOutlineElements::HasChangedDependancy() const {
    for (const TCompositeMember* member : OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->HasChangedDependancy()) return true;
    return false;
}

TGlyphContainerStates TOutlineElements::HasChangingDependancy() const {
    TGlyphContainerStates states;
    for (const TCompositeMember* member : OutlineComponents())
        if (TGlyphContainer* glyph = member->Glyph()) {
            TComponentWalkGuard guard;
            states += glyph->States();
            states += glyph->Layers().HasChangingDependancy();
        }
    return states;
}

// More than a query: the first glyph with member changes also marks this list as changed, since
// its shape depends on that glyph. Returning right after DoChange() keeps the loop off a list that
// a handler may have rebuilt.
bool TOutlineElements::HasMemberChanges() {
    for (const TCompositeMember* member : OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->HasMemberChanges()) {
            DoChange();
            return true;
        }
    return false;
}

// Builds the name from the components in list order and ignores paths. A missing glyph, a name the
// builder refuses or a list without components gives an empty string, never a partial name.
QString TOutlineElements::GenerateGlyphName() const {
    std::unique_ptr<TComplexGlyphName> result;
    for (const TCompositeMember* member : OutlineComponents()) {
        TGlyphContainer* part = member->Glyph();
        if (part == nullptr) return QString();
        const QString name = DefaultGlyphNameEx(part->PreferredCodePoint(), part->Name());
        if (result == nullptr)
            result = std::make_unique<TComplexGlyphName>(name);
        else if (!result->AddGlyph(name))
            return QString();
    }
    return result == nullptr ? QString() : result->GlyphName();
}

TBoundingRects TOutlineElements::CalcBoundings(double aAngle) const {
    // Without components the contours are measured where they are. Otherwise the members must
    // first be resolved into a temporary list, because their points lie in other glyphs.
    if (OutlineComponents().empty()) return CalcContourBoundings(OutlineContours(), aAngle);
    TOutlineContours decomposed;
    Decompose(decomposed);
    return decomposed.CalcBoundings(aAngle);
}

TDoubleRect TOutlineElements::CalcPointBoundings() const {
    if (OutlineComponents().empty()) return CalcContourGlyfBoundings(OutlineContours());
    TOutlineContours decomposed;
    Decompose(decomposed);
    return decomposed.CalculateContourGlyfBoundings();
}

namespace {

// The contour comparisons work on contour lists; these are copies of the paths'.
void CopyContours(const TOutlineContourRefs& aContours, TOutlineContours& aCopy) {
    for (const TContour* c : aContours)
        aCopy.AddDuplicateFrom(*c);
}

}  // namespace

TInterpolationIssues TOutlineElements::Compatible(const TOutlineElements& aElements) const {
    // Components are compared with components and contours with contours, each in their own order.
    // How the two kinds alternate in the element lists does not enter the result.
    TOutlineContours mine;
    TOutlineContours theirs;
    CopyContours(OutlineContours(), mine);
    CopyContours(aElements.OutlineContours(), theirs);
    return OutlineComponents().Compatible(aElements.OutlineComponents()) + mine.Compatible(theirs);
}

TInterpolationIssuesExtended TOutlineElements::CompatibleEx(
    const TOutlineElements& aElements) const {
    TOutlineContours mine;
    TOutlineContours theirs;
    CopyContours(OutlineContours(), mine);
    CopyContours(aElements.OutlineContours(), theirs);
    return OutlineComponents().CompatibleExtended(aElements.OutlineComponents()) +
           mine.CompatibleExtended(theirs);
}

// The shared loop of the conditional deletions. It runs from the back, so a deletion shifts only
// elements already tested, and it reports one change at the end, or none if nothing matched.
template <typename Pred>
bool TOutlineElements::DeleteWhere(Pred aPred) {
    bool any = false;
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (aPred(*Items(i))) {
            fItems.Delete(i);
            any = true;
        }
    if (any) DoChange();
    return any;
}

void TOutlineElements::DeleteMarkedElements() {
    DeleteWhere([](const TOutlineElement& e) { return e.Flags.Contains(efMarkedForDeletion); });
}

void TOutlineElements::DeleteInvalidElements() {
    DeleteWhere([](const TOutlineElement& e) { return e.IsInvalid(); });
}

bool TOutlineElements::DeleteOpenContours() {
    return DeleteWhere([](const TOutlineElement& e) {
        return e.AsPath() != nullptr && !e.AsPath()->Contour()->Closed();
    });
}

namespace {

// Applies a stroke operation to each path and reports once after the loop. Having a path is enough
// to report; whether the stroke altered it is not asked.
template <typename Stroke>
void StrokePaths(TOutlineElements& aElements, const TObjectList<TOutlineElement>& aItems,
                 Stroke aStroke) {
    bool any = false;
    for (TOutlineElement* element : aItems)
        if (TOutlinePath* path = element->AsPath(); path != nullptr) {
            aStroke(*path->Contour());
            any = true;
        }
    if (any) aElements.DoChange();
}

}  // namespace

void TOutlineElements::PerformSingleStroke() {
    StrokePaths(*this, fItems, [](TContour& aContour) { aContour.PerformSingleStroke(); });
}

void TOutlineElements::PerformDoubleStroke() {
    StrokePaths(*this, fItems, [](TContour& aContour) { aContour.PerformDoubleStroke(); });
}

bool TOutlineElements::RemoveSmallContours(qsizetype aPointCount) {
    return DeleteWhere([aPointCount](const TOutlineElement& e) {
        // The limit itself is allowed: with aPointCount 3, contours of 0, 1 or 2 points go and one
        // of 3 stays. Components are not affected.
        return e.AsPath() != nullptr && e.AsPath()->Contour()->Count() < aPointCount;
    });
}

bool TOutlineElements::RemoveEmptyComponents() {
    return DeleteWhere(
        [](const TOutlineElement& e) { return e.AsComponent() != nullptr && e.IsEmpty(); });
}

void TOutlineElements::ProcessElementsOutOfBounds() {
    DeleteWhere([](const TOutlineElement& e) { return e.OutOfBounds(); });
}

// Turns the glyph indices read from a font into links to glyphs. An index outside the font, or a
// glyph that leads back to the owner, is reported as a warning and leaves the member without a
// glyph. The list must belong to an outline with a glyph, since font and owner are both used.
void TOutlineElements::InitCompositeConnections() {
    TFontContainer* font = FontContainer();
    TGlyphContainer* owner = Glyph();
    for (TOutlineElement* element : fItems) {
        TOutlineComponent* component = element->AsComponent();
        if (component == nullptr) continue;
        TCompositeMember* member = component->CompositeMember();
        // An earlier link is cleared first, so that a member refused below does not keep its old
        // glyph.
        member->SetGlyph(nullptr);
        if (!font->ValidGlyphId(member->GlyphIndexOrg)) {
            TWarningCollector::AddFmt(
                QStringLiteral("Invalid composite glyph index %d in glyph %d"),
                {int32_t(member->GlyphIndexOrg), owner->GlyphIndex()});
            continue;
        }
        TGlyphContainer* target = font->Items(member->GlyphIndexOrg);
        // If glyph 5 is being connected and its member points at glyph 8, which itself uses 5, the
        // link is refused. Otherwise a descent from 5 would return to 5.
        if (target->UsesGlyph(owner->GlyphIndex())) {
            TWarningCollector::AddFmt(
                QStringLiteral("Composite glyph %d would use itself through glyph %d"),
                {owner->GlyphIndex(), int32_t(member->GlyphIndexOrg)});
            continue;
        }
        member->SetGlyph(target);
    }
    // Waits until the loop is over, because deleting changes the list being walked through.
    DeleteInvalidElements();
}

void TOutlineElements::ClearMarks() {
    for (TOutlineElement* element : fItems)
        element->ClearFlags();
}

void TOutlineElements::MarkAllSelected() {
    for (TOutlineElement* element : fItems)
        element->MarkSelected();
}

// --- validation checks -----------------------------------------------------------

bool TOutlineElements::SelectSmallContours(TElementSelection& aSelection,
                                           qsizetype aPointCount) const {
    aSelection.Clear();
    for (qsizetype i = 0; i < Count(); ++i)
        if (const TOutlinePath* path = Items(i)->AsPath();
            path != nullptr && path->Contour()->Count() < aPointCount)
            aSelection.AddSelection(int32_t(i));
    return aSelection.Count() > 0;
}

// Finds paths whose direction does not fit their nesting depth. Each pair of paths is first sorted
// into crossing, one inside the other, or apart; then the number of contours around a path decides
// which direction it should have. The selections are added to and not cleared, and the result
// tells whether aContoursWrongDirection holds anything at the end.
bool TOutlineElements::CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                             TElementSelection* aContoursOverlapping) {
    std::vector<std::pair<qsizetype, TContour*>> paths;
    for (qsizetype i = 0; i < Count(); ++i)
        if (TOutlinePath* path = Items(i)->AsPath()) {
            // Brought up to date here because ContourDirectionTmp() is read further down without a
            // new calculation.
            path->Contour()->UpdateDirection();
            paths.emplace_back(i, path->Contour());
        }
    TContourPairs pairs;
    for (size_t a = 0; a < paths.size(); ++a)
        for (size_t b = a + 1; b < paths.size(); ++b) {
            TContour* A = paths[a].second;
            TContour* B = paths[b].second;
            TCoordinateList touching;
            if (A->OverlapsWithContourInternaly(*B, false, nullptr, &touching)) {
                if (aContoursOverlapping != nullptr) {
                    aContoursOverlapping->AddSelection(int32_t(paths[a].first));
                    aContoursOverlapping->AddSelection(int32_t(paths[b].first));
                }
                // Two crossing contours have no clear inside and outside, so each is noted as
                // possibly lying within the other.
                pairs.AddPair(B, A, cmThroughMaybe);
                pairs.AddPair(A, B, cmThroughMaybe);
                continue;
            }
            TCoordinatePoint point;
            // A point where the contours merely touch says nothing about inside or outside, so one
            // that is not in the touching list is used. As the contours do not cross, a single
            // such point decides for the whole contour.
            if (B->GetPointNotInList(touching, point) && A->PointInContourInternally(point, 0)) {
                pairs.AddPair(B, A, cmInside);
            } else if (A->GetPointNotInList(touching, point) &&
                       B->PointInContourInternally(point, 0)) {
                pairs.AddPair(A, B, cmInside);
            }
        }
    // Needs the complete set of pairs and must run before they are counted.
    pairs.FixCertains();
    for (const auto& [index, contour] : paths) {
        // An open contour, or one with two points or fewer, encloses no area and has no direction
        // to judge.
        if (!contour->Closed() || contour->Count() <= 2) continue;
        const TContourPairCount count = pairs.CountAsContour1(contour);
        // Crossing contours with a sure container too: the depth is unknown.
        if (count.CountSure != 0 && count.CountMaybe != 0) continue;
        // Even depth asks for clockwise in quadratic outlines, and the added 1 turns this round
        // for cubic ones. In a quadratic letter o the outer contour has depth 0 and is wrong if
        // counterclockwise, while the inner one has depth 1 and is wrong if clockwise.
        const int32_t parity =
            (count.CountSure + (contour->BezierCurve() == bcCubicCFF ? 1 : 0)) % 2;
        const TContourDirection direction = contour->ContourDirectionTmp();
        if ((direction == cdClockwise && parity == 1) ||
            (direction == cdCounterClockwise && parity == 0))
            aContoursWrongDirection.AddSelection(int32_t(index));
    }
    return aContoursWrongDirection.Count() > 0;
}

// Compares each element with those after it and selects the later one, so the first of several
// equal elements is spared. If 0, 3 and 5 are equal, 3 and 5 are selected from 0, and 5 is offered
// again from 3. The selection is not cleared first.
bool TOutlineElements::CheckDuplicateElements(TElementSelection& aSelection,
                                              TElementTypes aElementTypes) const {
    bool any = false;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (!aElementTypes.Contains(Items(i)->ElementType())) continue;
        for (qsizetype j = i + 1; j < Count(); ++j)
            if (aElementTypes.Contains(Items(j)->ElementType()) && Items(i)->IsEqual(*Items(j))) {
                aSelection.AddSelection(int32_t(j));
                any = true;
            }
    }
    return any;
}

bool TOutlineElements::CheckDuplicateContours(TElementSelection& aSelection) const {
    return CheckDuplicateElements(aSelection, TElementTypes{etPath});
}

bool TOutlineElements::CheckDuplicateComponents(TElementSelection& aSelection) const {
    return CheckDuplicateElements(aSelection, TElementTypes{etComponent});
}

bool TOutlineElements::CheckDuplicateKnots(TPointSelection& aDuplicateKnots) const {
    aDuplicateKnots.Clear();
    for (qsizetype i = 0; i < Count(); ++i)
        if (const TOutlinePath* path = Items(i)->AsPath())
            path->Contour()->CheckDuplicateKnots(int32_t(i), aDuplicateKnots);
    return aDuplicateKnots.Count() > 0;
}

// Clears the selection first, unlike CheckDuplicateElements(), and then follows IsEmpty(): a
// component that has no glyph is not reported here.
bool TOutlineElements::CheckEmptyComposites(TElementSelection& aSelection) const {
    aSelection.Clear();
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->ElementType() == etComponent && Items(i)->IsEmpty())
            aSelection.AddSelection(int32_t(i));
    return aSelection.Count() > 0;
}

// Tests each pair of elements for crossing contours and each path for crossing itself. Pairs of
// two components go to the component selection and points, while pairs with at least one path go
// to the others. None of the four results is cleared beforehand.
bool TOutlineElements::CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                                 TElementSelection& aIntersectingComponents,
                                                 TCoordinateList& aContoursPoints,
                                                 TCoordinateList& aComponentsPoints) const {
    // The contours of every element: a path's own, a component's decomposed copy.
    const auto count = static_cast<size_t>(Count());
    // Owns the decomposed contours that the lists below only point to, so it has to live until the
    // last comparison.
    std::vector<std::unique_ptr<TOutlineElements>> copies(count);
    std::vector<std::vector<const TContour*>> contours(count);
    for (qsizetype i = 0; i < Count(); ++i) {
        if (const TOutlinePath* path = Items(i)->AsPath()) {
            contours[size_t(i)].push_back(path->Contour());
        } else if (const TOutlineComponent* component = Items(i)->AsComponent()) {
            copies[size_t(i)] = component->BuildDecomposedCopy(false);
            for (const TContour* c : copies[size_t(i)]->OutlineContours())
                contours[size_t(i)].push_back(c);
        }
    }
    // Equal elements lie on top of each other and belong to the duplicate check. Leaving out the
    // later ones still tests the first of each group against the rest.
    TElementSelection duplicates;
    CheckDuplicateElements(duplicates, TElementTypes{etPath, etComponent});
    // Every contour pair is asked, so that all crossing points are collected.
    auto intersects = [&](qsizetype i, qsizetype j, TCoordinateList& aPoints) {
        bool result = false;
        for (const TContour* a : contours[size_t(i)])
            for (const TContour* b : contours[size_t(j)])
                if (b->OverlapsWithContourInternaly(*a, true, &aPoints, nullptr)) result = true;
        return result;
    };
    bool any = false;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (duplicates.SelectionExists(int32_t(i))) continue;
        if (const TOutlinePath* path = Items(i)->AsPath();
            path != nullptr && path->Contour()->SelfIntersecting(&aContoursPoints)) {
            aIntersectingElements.AddSelection(int32_t(i));
            any = true;
        }
        for (qsizetype j = i + 1; j < Count(); ++j) {
            if (duplicates.SelectionExists(int32_t(j))) continue;
            const bool components =
                Items(i)->ElementType() == etComponent && Items(j)->ElementType() == etComponent;
            TElementSelection& target =
                components ? aIntersectingComponents : aIntersectingElements;
            if (intersects(i, j, components ? aComponentsPoints : aContoursPoints)) {
                target.AddSelection(int32_t(i));
                target.AddSelection(int32_t(j));
                any = true;
            }
        }
    }
    return any;
}

bool TOutlineElements::CheckRedundantPoints(TPointSelection& aRedundantPoints,
                                            TPointSelection& aSuspiciousPoints,
                                            bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                            double TheMaximumRedundantOnCurvePointDistance,
                                            double TheMaximumRedundantOffCurvePointDistance) const {
    aRedundantPoints.Clear();
    aSuspiciousPoints.Clear();
    bool any = false;
    // The element index is passed along so that each selected point can be found again by element
    // and point. The loop does not stop at the first hit, as the selections are to be complete.
    for (qsizetype i = 0; i < Count(); ++i)
        if (const TOutlinePath* path = Items(i)->AsPath();
            path != nullptr &&
            path->Contour()->CheckRedundantPoints(int32_t(i), &aRedundantPoints, &aSuspiciousPoints,
                                                  AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                                  TheMaximumRedundantOnCurvePointDistance,
                                                  TheMaximumRedundantOffCurvePointDistance))
            any = true;
    return any;
}

bool TOutlineElements::CheckScaledComponents(TElementSelection* aSelection) const {
    // The selection is optional; with null the method only answers whether a scaled component
    // exists.
    if (aSelection != nullptr) aSelection->Clear();
    bool any = false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (const TOutlineComponent* c = Items(i)->AsComponent();
            c != nullptr && c->CompositeMember()->IsScaled()) {
            if (aSelection != nullptr) aSelection->AddSelection(int32_t(i));
            any = true;
        }
    return any;
}

bool TOutlineElements::InsertOnCurveExtremePoints(bool aPerform,
                                                  TCoordinateList* aIntersectingPoints, bool aLocal,
                                                  bool aRound, const TDoubleRect& aBoundingBox) {
    bool any = false;
    for (TContour* contour : OutlineContours())
        if (contour->InsertOnCurveExtremePoints(aPerform, aIntersectingPoints, aLocal, aRound,
                                                aBoundingBox))
            any = true;
    // With aPerform false this is a dry run: missing extreme points are reported through the
    // result, but no change is announced.
    if (aPerform && any) DoChange();
    return any;
}

// --- clean-ups built on the checks ---------------------------------------------------

void TOutlineElements::DeleteElements(const TElementSelection& aSelection) {
    // Marks left from earlier work would be deleted along with the selection, so they are cleared
    // first. The elements are then marked and removed together, because deleting one at a time
    // would shift the indices still to come. The selection must stem from the list as it is now.
    ClearMarks();
    for (const TElementSelectionItem* item : aSelection)
        Items(item->ElementIndex)->MarkForDeletion();
    DeleteMarkedElements();
}

bool TOutlineElements::RemoveDuplicateContours() {
    TElementSelection found;
    if (!CheckDuplicateContours(found)) return false;
    DeleteElements(found);
    // True means that something was deleted. The first of each group of equal contours remains,
    // because the check selects only the later ones.
    return true;
}

bool TOutlineElements::RemoveDuplicateComponents() {
    TElementSelection found;
    if (!CheckDuplicateComponents(found)) return false;
    DeleteElements(found);
    return true;
}

// Reverses the wrongly directed contours from aStartIndex on. The contours before it are still
// checked, because they count towards the nesting depth of the others. Reversing does not change
// what lies inside what, so one pass over the result is enough.
bool TOutlineElements::CorrectContourDirections(qsizetype aStartIndex) {
    TElementSelection wrong;
    TElementSelection overlapping;
    CheckContourDirection(wrong, &overlapping);
    bool any = false;
    for (const TElementSelectionItem* item : wrong)
        if (item->ElementIndex >= aStartIndex) {
            Items(item->ElementIndex)->ChangeContourDirection();
            any = true;
        }
    if (any) DoChange();
    return any;
}

void TOutlineElements::ProcessMemberHorDiff() {
    for (const TCompositeMember* m : OutlineComponents()) {
        TCompositeMember* member = const_cast<TCompositeMember*>(m);
        TGlyphContainer* glyph = member->Glyph();
        if (glyph == nullptr) continue;
        TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
        if (layer == nullptr) continue;
        const double diff = layer->Metrics()->HorDiff();
        if (SameValueE4(diff, 0)) continue;
        // Shifts the component against the horizontal difference of its glyph's default master: a
        // difference of 12 moves it by -12. Differences that SameValueE4() takes for zero are
        // skipped, so no needless change is reported.
        member->Move(-diff, 0);
        DoChange();
    }
}

void TOutlineElements::ComponentsAutoAttach() {
    for (TCompositeMember* member : OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->AutoAttach())
            member->Glyph()->DoPositionGlyphMembers();
}

}  // namespace qm
