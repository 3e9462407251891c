#include "glyph/outline/OutlineElements.h"

#include "fontdata/FontException.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

TContour* TOutlineContourRefs::Items(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return (*this)[size_t(aIndex)];
}

// --- TOutlineElement -------------------------------------------------------------

TOutlinePath* TOutlineElement::AsPath() {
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
    TCM m;
    TranslationMatrix(m, aX, aY);
    TransMatrix(m);
}

void TOutlineElement::DoChange() {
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

TOutlinePath::~TOutlinePath() = default;

void TOutlinePath::CopyDecomposed(TOutlineElements& aDest) const {
    aDest.AddPath(fContour->BezierCurve())->Contour()->Assign(*fContour);
}

void TOutlinePath::CopyDecomposed(TOutlineContours& aDest) const {
    aDest.AddDuplicateFrom(*fContour);
}

void TOutlinePath::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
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

std::unique_ptr<TOutlineElements> TOutlineComponent::BuildDecomposedCopy(bool aReverse) const {
    auto copy = std::make_unique<TOutlineElements>(fParent->Parent());
    TGlyphContainer* glyph = fCompositeMember->Glyph();
    if (glyph == nullptr) return copy;
    TComponentWalkGuard guard;
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    instance->Layer()->Outline()->Elements().Decompose(*copy);
    copy->TransMatrix(fCompositeMember->Matrix());
    if (aReverse && fCompositeMember->OppositeDirection) copy->ChangeContourDirections();
    return copy;
}

void TOutlineComponent::CopyDecomposed(TOutlineElements& aDest) const {
    std::unique_ptr<TOutlineElements> copy = BuildDecomposedCopy(false);
    for (TOutlineElement* element : *copy)
        element->CopyDecomposed(aDest);
}

void TOutlineComponent::CopyDecomposed(TOutlineContours& aDest) const {
    fCompositeMember->ConvertCompositeIndexToSimpleEx(aDest, BaseLayer());
}

void TOutlineComponent::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
    TGlyphContainer* glyph = fCompositeMember->Glyph();
    if (glyph == nullptr) return;
    TCM combined;
    MatrixMultiply(aMatrix, fCompositeMember->Matrix(), combined);
    TComponentWalkGuard guard;
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    TOutlineBase* outline = instance->Layer()->Outline();
    if (outline->HasComposites()) {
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
    fCompositeMember->OppositeDirection = !fCompositeMember->OppositeDirection;
    DoChange();
}

void TOutlineComponent::RoundCoordinates() {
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
    OnChange = nullptr;
}

void TOutlineElements::UpdateLists() const {
    if (fListsValid) return;
    fOutlineContours.clear();
    fOutlineComponents.clear();
    for (TOutlineElement* element : fItems)
        if (const TOutlinePath* path = element->AsPath())
            fOutlineContours.push_back(path->Contour());
        else if (const TOutlineComponent* component = element->AsComponent())
            fOutlineComponents.push_back(component->CompositeMember());
    fListsValid = true;
}

const TOutlineContourRefs& TOutlineElements::OutlineContours() const {
    UpdateLists();
    return fOutlineContours;
}

const TOutlineComponents& TOutlineElements::OutlineComponents() const {
    UpdateLists();
    return fOutlineComponents;
}

TOutlineBase& TOutlineElements::Outline() const {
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
    fListsValid = false;
    if (OnChange) OnChange(this);
}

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
    for (const TContour* contour : aOutlineContours)
        AddPath(contour->BezierCurve())->Contour()->Assign(*contour);
}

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
    if (TGlyphContainer* owner = Glyph(); owner != nullptr && glyph->UsesGlyph(owner->GlyphIndex()))
        return nullptr;
    TOutlineComponent* copy = AddComponent();
    copy->Flags = aElement.Flags;
    copy->CompositeMember()->Assign(*component->CompositeMember());
    copy->CompositeMember()->AssignGlyph(glyph);
    return copy;
}

void TOutlineElements::AddElements(const TOutlineElements& aElements) {
    if (&aElements == this) return;
    for (TOutlineElement* element : aElements)
        AddElement(*element);
}

void TOutlineElements::AddComponents(const TOutlineElements& aSource) {
    for (TOutlineElement* element : aSource)
        if (element->ElementType() == etComponent) AddElement(*element);
}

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

void TOutlineElements::AssignUniversal(const TOutlineElements& aSource) {
    if (&aSource == this) return;
    if (aSource.fParent != nullptr && fParent != nullptr &&
        aSource.FontContainer() == FontContainer()) {
        Assign(aSource);
        return;
    }
    Clear();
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

void TOutlineElements::Decompose(TOutlineElements& aDest) const {
    for (TOutlineElement* element : fItems)
        element->CopyDecomposed(aDest);
}

void TOutlineElements::Decompose(TOutlineContours& aDest) const {
    for (TOutlineElement* element : fItems)
        element->CopyDecomposed(aDest);
}

void TOutlineElements::DecomposeElement(qsizetype aIndex) {
    std::unique_ptr<TOutlineElement> element = fItems.ExtractAt(aIndex);
    element->CopyDecomposed(*this);
    DoChange();
}

void TOutlineElements::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
    for (TOutlineElement* element : fItems)
        element->AddFlattened(aDest, aMatrix);
}

bool TOutlineElements::ForceSupportedComponents() {
    bool changed = RemoveEmptyComponents();
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TOutlineComponent* component = Items(i)->AsComponent();
        if (component == nullptr) continue;
        const TCompositeMember* member = component->CompositeMember();
        if (member->ScaleOutOfBounds() || member->OppositeDirection) {
            // The decomposed paths take the component's place.
            std::unique_ptr<TOutlineElement> extracted = fItems.ExtractAt(i);
            std::unique_ptr<TOutlineElements> copy =
                extracted->AsComponent()->BuildDecomposedCopy(true);
            for (qsizetype k = copy->Count() - 1; k >= 0; --k)
                fItems.Insert(i, copy->fItems.ExtractAt(k));
            changed = true;
        }
    }
    for (TOutlineElement* element : fItems)
        element->fParent = this;
    if (changed) DoChange();
    return changed;
}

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
            member->AreXYValues = true;
            const TTrueTypePoint* base = nullptr;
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
        element->CopyDecomposed(sofar);
    }
    DoChange();
}

void TOutlineElements::TransMatrix(const TCM& aMatrix) {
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

bool TOutlineElements::ElementAsPath(qsizetype aElementIndex, TOutlinePath*& aElement) const {
    aElement = ValidIndex(aElementIndex) ? Items(aElementIndex)->AsPath() : nullptr;
    return aElement != nullptr;
}

bool TOutlineElements::ElementAsComponent(qsizetype aElementIndex,
                                          TOutlineComponent*& aElement) const {
    aElement = ValidIndex(aElementIndex) ? Items(aElementIndex)->AsComponent() : nullptr;
    return aElement != nullptr;
}

bool TOutlineElements::FindFirstPath(TOutlinePath*& aElement) {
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

bool TOutlineElements::GetNode(qsizetype aElementIndex, qsizetype aPointIndex,
                               TTrueTypePoint*& aNode) const {
    aNode = nullptr;
    TOutlinePath* path = nullptr;
    if (!ElementAsPath(aElementIndex, path)) return false;
    if (aPointIndex < 0 || aPointIndex >= path->Contour()->Count()) return false;
    aNode = path->Contour()->Items(aPointIndex);
    return true;
}

void TOutlineElements::ForceValidIndexes() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->fElementIndex = int32_t(i);
}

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

bool TOutlineElements::HasMemberChanges() {
    for (const TCompositeMember* member : OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->HasMemberChanges()) {
            DoChange();
            return true;
        }
    return false;
}

TBoundingRects TOutlineElements::CalcBoundings(double aAngle) const {
    if (OutlineComponents().empty()) return CalcContourBoundings(OutlineContours(), aAngle);
    TOutlineContours decomposed;
    Decompose(decomposed);
    return decomposed.CalcBoundings(aAngle);
}

TInterpolationIssues TOutlineElements::Compatible(const TOutlineElements& aElements) const {
    TOutlineContours mine;
    TOutlineContours theirs;
    for (const TContour* c : OutlineContours())
        mine.AddDuplicateFrom(*c);
    for (const TContour* c : aElements.OutlineContours())
        theirs.AddDuplicateFrom(*c);
    return OutlineComponents().Compatible(aElements.OutlineComponents()) + mine.Compatible(theirs);
}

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

bool TOutlineElements::RemoveSmallContours(qsizetype aPointCount) {
    return DeleteWhere([aPointCount](const TOutlineElement& e) {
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

void TOutlineElements::InitCompositeConnections() {
    TFontContainer* font = FontContainer();
    TGlyphContainer* owner = Glyph();
    for (TOutlineElement* element : fItems) {
        TOutlineComponent* component = element->AsComponent();
        if (component == nullptr) continue;
        TCompositeMember* member = component->CompositeMember();
        member->SetGlyph(nullptr);
        if (!font->ValidGlyphId(member->GlyphIndexOrg)) {
            TWarningCollector::AddFmt(
                QStringLiteral("Invalid composite glyph index %d in glyph %d"),
                {int32_t(member->GlyphIndexOrg), owner->GlyphIndex()});
            continue;
        }
        TGlyphContainer* target = font->Items(member->GlyphIndexOrg);
        if (target->UsesGlyph(owner->GlyphIndex())) {
            TWarningCollector::AddFmt(
                QStringLiteral("Composite glyph %d would use itself through glyph %d"),
                {owner->GlyphIndex(), int32_t(member->GlyphIndexOrg)});
            continue;
        }
        member->SetGlyph(target);
    }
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

}  // namespace qm
