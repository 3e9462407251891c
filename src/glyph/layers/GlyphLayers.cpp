/*
 * Holds a glyph's outline layers and supplies a layer for a requested location. A stored layer is
 * lent where one fits; otherwise a temporary layer is interpolated, and on release it may go into
 * a one-layer spare to be filled again. Outlines and metrics report edits through handlers to
 * their layer, which records states and, when a master's main outline changes, has the owner drop
 * its interpolator and spare. Bulk operations run over the stored layers, and those that end with
 * InvalidateInstance do so after the last layer is changed.
 */
#include "glyph/layers/GlyphLayers.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/settings/AppSettings.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/LayerSelection.h"
#include "glyph/layers/OutlineIssues.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/VariationModel.h"

namespace qm {

namespace {

// Whether aOutline's components reach the glyph of index aGlyphIndex through
// the main outlines of the glyphs they take, as UsesGlyph answers. Walked with
// a list of its own instead of UsesGlyph's recursion: a font whose components
// chain deeper than the nesting limit still loads, and only drawing such a
// glyph is refused.
bool ComponentsReach(const TOutlineBase& aOutline, int32_t aGlyphIndex) {
    // Glyphs enter the set as they are found, so a glyph shared by several components is expanded
    // once and a cycle among components ends the walk instead of repeating it.
    std::vector<const TGlyphContainer*> pending;
    std::unordered_set<const TGlyphContainer*> seen;
    const auto take = [&](const TOutlineBase& aFrom) {
        for (const TCompositeMember* member : aFrom.Components())
            if (const TGlyphContainer* glyph = member->Glyph();
                glyph != nullptr && seen.insert(glyph).second)
                pending.push_back(glyph);
    };
    // The starting glyph itself is not entered in the set, so a way back to it is still found. If
    // glyph 5 uses glyph 8 and glyph 8 uses glyph 5, the list gives 8, then 5, and the answer is
    // True.
    take(aOutline);
    while (!pending.empty()) {
        const TGlyphContainer* glyph = pending.back();
        pending.pop_back();
        if (glyph->GlyphIndex() == aGlyphIndex) return true;
        if (const TOutlineBase* main = glyph->MainOutline(); main != nullptr) take(*main);
    }
    return false;
}

}  // namespace

// Every new glyph makes one: it must stay within the pools' sizes.
static_assert(sizeof(TGlyphLayerMaster) <= TPooledObject::kLargestPooled);

// --- TOutlineData ----------------------------------------------------------------

TOutlineData::TOutlineData(TBaseGlyphLayer* aOwner, TOutlineBase* aOutline)
    : fOwner(aOwner),
      fOutline(aOutline != nullptr ? aOutline : new TOutlineBase(aOwner)),
      fMetrics(aOwner) {
    // Both constructor paths need this, since an outline handed in has no handler for this owner
    // yet.
    Wire();
}

TOutlineData::~TOutlineData() {
    // The handlers hold a plain pointer to the layer. They are cleared before the members go, so
    // nothing done while the outline and metrics are torn down can call a layer that is itself
    // ending.
    if (fOutline) fOutline->OnChange = nullptr;
    fMetrics.OnChange = nullptr;
}

// The handlers capture the owner rather than this object, and the owner must outlive them. Setting
// them again replaces the earlier ones, so the method may be called repeatedly.
void TOutlineData::Wire() {
    TBaseGlyphLayer* owner = fOwner;
    if (fOutline)
        fOutline->OnChange = [owner](TOutlineBase* aSender) { owner->OutlineChanged(aSender); };
    fMetrics.OnChange = [owner](TOutlineMetrics* aSender) { owner->MetricsChanged(aSender); };
}

void TOutlineData::FreeOutline() {
    if (fOutline) fOutline->OnChange = nullptr;
    fOutline.reset();
}

void TOutlineData::SwapOutline(TOutlineData& aOther) {
    // A handler travels with its outline, so after the exchange both sides are wired again to make
    // each outline report to the layer that now holds it. The metrics stay where they are.
    std::swap(fOutline, aOther.fOutline);
    Wire();
    aOther.Wire();
}

// --- TBaseGlyphLayer -------------------------------------------------------------

// std::addressof: clang takes `&` of a union member in an initializer list for a
// use of the member and warns that it is not yet initialised.
TBaseGlyphLayer::TBaseGlyphLayer(TGlyphLayers* aOwner)
    : fOwner(aOwner),
      fOwnOutline(this, TOutlineBase::TInPlace{}),
      fMain(this, std::addressof(fOwnOutline)) {}

TBaseGlyphLayer::~TBaseGlyphLayer() {
    // Handlers are detached first so that releasing these objects cannot report a change to a
    // layer being destroyed. The boxes are released before the selection.
    if (fSelection) fSelection->OnChange = nullptr;
    if (fSelectionBoundingBoxes) fSelectionBoundingBoxes->OnChange = nullptr;
    if (fTagObject) fTagObject->fOnChange = nullptr;
    fSelectionBoundingBoxes.reset();
    fSelection.reset();
    fIssues.reset();
}

// Made on first use, even by a caller that merely reads the tag. AsGiven treats its existence as a
// sign that the layer was used.
TTagObject& TBaseGlyphLayer::TagObject() const {
    if (!fTagObject) {
        fTagObject = std::make_unique<TTagObject>(&FontContainer()->Tags());
        fTagObject->fOnChange = [this] { Glyph()->TagPropertyChanged(); };
    }
    return *fTagObject;
}

TOutlineIssues& TBaseGlyphLayer::Issues() const {
    // The issues report to the layer as their owner; the layer is not changed.
    if (!fIssues) fIssues = std::make_unique<TOutlineIssues>(const_cast<TBaseGlyphLayer*>(this));
    return *fIssues;
}

void TBaseGlyphLayer::DoStateChange(TLayerStates aEnter, TLayerStates aLeave) {
    // Leaving is applied last, so a state named in both sets ends up cleared.
    fStates = (fStates + aEnter) - aLeave;
}

QString TBaseGlyphLayer::DisplayName() const {
    return BaseLayer() != nullptr ? BaseLayer()->Name() : QString();
}

int32_t TBaseGlyphLayer::GlyphIndex() const {
    return Glyph()->GlyphIndex();
}

bool TBaseGlyphLayer::IsMaster() const {
    const TBaseLayer* layer = BaseLayer();
    return layer != nullptr &&
           (layer->LayerType() == ltPrimaryMaster || layer->LayerType() == ltIntermediateMaster);
}

TGlyphContainer* TBaseGlyphLayer::Glyph() const {
    return fOwner->Glyph();
}

TFontContainer* TBaseGlyphLayer::FontContainer() const {
    return Glyph()->FontContainer();
}

void TBaseGlyphLayer::AddMissingGlyphOutlines(int32_t aWidth, int32_t aHeight, int32_t aThickness,
                                              int32_t aBearings) {
    Outline()->AddMissingGlyphOutlines(aWidth, aHeight, aThickness);
    Metrics()->InitSB(aBearings, aBearings);
}

void TBaseGlyphLayer::Decompose() {
    Outline()->Decompose();
    // The selection refers to elements by index, and after decomposing an index may mean a
    // different element or none.
    Selection().ClearElementSelection();
}

void TBaseGlyphLayer::Decompose(const TElementSelection& aSelectionIn,
                                TElementSelection& aSelectionOut) {
    Outline()->Decompose(aSelectionIn, aSelectionOut);
    Selection().ClearElementSelection();
}

void TBaseGlyphLayer::DecomposeHybrids() {
    Outline()->DecomposeHybrids();
    Selection().ClearElementSelection();
}

void TBaseGlyphLayer::ForceSupportedComponents() {
    Outline()->ForceSupportedComponents();
}

void TBaseGlyphLayer::FlattenComponents() {
    Outline()->FlattenComponents();
}

void TBaseGlyphLayer::InitCompositeConnections() {
    Outline()->InitCompositeConnections();
}

void TBaseGlyphLayer::ProcessElementsOutOfBounds() {
    Outline()->ProcessElementsOutOfBounds();
    Selection().ClearElementSelection();
}

void TBaseGlyphLayer::DeleteSinglePointContours() {
    Outline()->Elements().DeleteSinglePointContours();
}

void TBaseGlyphLayer::DeleteOpenContours() {
    Outline()->Elements().DeleteOpenContours();
}

void TBaseGlyphLayer::ResetComposites() {
    Outline()->Elements().ResetComposites();
}

bool TBaseGlyphLayer::AddOnCurveExtremes(bool aLocal) {
    return Outline()->AddOnCurveExtremes(aLocal);
}

bool TBaseGlyphLayer::CorrectContourDirections() {
    return Outline()->CorrectContourDirections();
}

bool TBaseGlyphLayer::FixDuplicateKnots() {
    return Outline()->FixDuplicateKnots();
}

bool TBaseGlyphLayer::RemoveContoursWithOneAndTwoPoints() {
    return Outline()->RemoveContoursWithOneAndTwoPoints();
}

bool TBaseGlyphLayer::RemoveDuplicateComponents() {
    return Outline()->RemoveDuplicateComponents();
}

bool TBaseGlyphLayer::RemoveDuplicateContours() {
    return Outline()->RemoveDuplicateContours();
}

bool TBaseGlyphLayer::RemoveDuplicateElements() {
    return Outline()->RemoveDuplicateElements();
}

bool TBaseGlyphLayer::RemoveEmptyComponents() {
    return Outline()->RemoveEmptyComponents();
}

bool TBaseGlyphLayer::RemoveRedundantPoints(bool aAllowOnCurveDiagonals,
                                            bool aAllowOffCurveDiagonals,
                                            double aMaximumRedundantOnCurvePointDistance,
                                            double aMaximumRedundantOffCurvePointDistance) {
    return Outline()->RemoveRedundantPoints(aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                            aMaximumRedundantOnCurvePointDistance,
                                            aMaximumRedundantOffCurvePointDistance);
}

// When a component leads back to this glyph the whole outline is emptied, its plain contours
// included, rather than just the offending component.
void TBaseGlyphLayer::FixCompositeRecursion() {
    if (ComponentsReach(*Outline(), GlyphIndex())) Outline()->Clear();
}

void TBaseGlyphLayer::ProcessHorDiff() {
    // The outline is moved before the members' own differences are processed. A HorDiff that
    // SameValueE4 takes as zero causes no move.
    if (!SameValueE4(Metrics()->HorDiff(), 0)) Outline()->MoveOutline(Metrics()->HorDiff(), 0);
    if (Outline()->HasComposites()) Outline()->Elements().ProcessMemberHorDiff();
}

void TBaseGlyphLayer::CopyFrom(const TBaseGlyphLayer& aSource) {
    Outline()->Assign(*aSource.Outline());
    Metrics()->Assign(*aSource.Metrics());
    InvalidateSelectionBoxes();
    // The layer passes itself as sender, which a master layer treats as a change of its main
    // outline. The owner is also invalidated directly below, because an interpolated layer's
    // OutlineChanged sets a flag and does not tell the owner.
    OutlineChanged(this);
    fOwner->InvalidateInstance();
    fOwner->InvalidateCompatibility();
}

// A null source empties the outline but leaves the metrics alone. Unlike CopyFrom this does not
// invalidate the owner directly: OutlineChanged decides, and it spares the interpolator while the
// layer is being filled by it.
void TBaseGlyphLayer::Duplicate_C222(const TBaseGlyphLayer* aSource, bool aDecomposeComposite,
                                     bool aIncludeMetrics) {
    if (aSource == this) return;
    if (aSource != nullptr) {
        Outline()->AssignWithConnections(*aSource->Outline());
        if (aDecomposeComposite) Outline()->Decompose();
        if (aIncludeMetrics) Metrics()->Assign(*aSource->Metrics());
    } else {
        Outline()->Clear();
    }
    InvalidateSelectionBoxes();
    OutlineChanged(this);
}

// Interpolated layers set fRefillsOutline and try to reuse the elements they already hold. If the
// structure differs from the default master's, or the layer does not refill, the full copy at the
// end is made; it also covers a glyph without a default master, where the outline is just cleared.
void TBaseGlyphLayer::DuplicateDefaultOutline_C111() {
    TGlyphLayerMaster* source = fOwner->DefaultMaster();
    if (fRefillsOutline && source != nullptr && source != this) {
        // Whatever the layer held before, it ends as a new copy would.
        Metrics()->AssignAsNew(*source->Metrics());
        if (Outline()->Elements().AssignSameStructure(source->Outline()->Elements())) {
            // Instructions are not part of the elements, so the quick way has to copy them
            // separately.
            Outline()->SetInstructions(source->Outline()->Instructions());
            InvalidateSelectionBoxes();
            OutlineChanged(this);
            return;
        }
    }
    Duplicate_C222(source, false, true);
}

QString TBaseGlyphLayer::OutlineTypeString() const {
    return GlyphTypeToString(Outline()->GlyphType());
}

bool TBaseGlyphLayer::HasOutlineMetricsIssues() {
    TFontContainer& font = *FontContainer();
    const double u = font.GlobalMetrics().UnitsPerEm();
    // Kept in a variable because the two values below are read through it.
    const std::unique_ptr<TMetricsInstance> lines = font.FontMasters().MetricsNeeded(BaseLayer());
    const double hcla = lines->Metrics().WinAscent();
    const double hcld = lines->Metrics().WinDescent();
    const TDoubleRect b = Outline()->BoundingBox();
    const TOutlineMetrics& m = *Metrics();
    bool result = false;
    if (b.Left < -16384 || b.Right > 16383 || b.Top < -16384 || b.Bottom > 16383) {
        // Bottom holds the highest y and Top the lowest. With 1000 units per em, an ascent of 900
        // and a descent of -200, an outline is reported above 1800 or below -1100.
        result = true;
    } else if (b.Bottom > 0.9 * u + hcla || b.Top < hcld - 0.9 * u) {
        // A bearing below -0.9 em counts only when the advance is above 0.1 em, so glyphs with no
        // or hardly any width may reach far outside it.
        result = true;
    } else if ((m.IntValueRSB() < -0.9 * u && m.IntValueAW() > 0.1 * u) ||
               (m.IntValueLSB() < -0.9 * u && m.IntValueAW() > 0.1 * u)) {
        result = true;
    }
    // Compares the advance with the outline's width: at 1000 units per em, an advance of 1400
    // around an outline 300 wide leaves 1100 and is reported.
    if (m.IntValueAW() - (b.Right - b.Left) > u) result = true;
    // Without the Unicode table the code point checks are skipped and the geometric result stands.
    // One offending code point is enough to report the glyph.
    if (UnicodeNames != nullptr) {
        TGlyphContainer& glyph = *Glyph();
        for (qsizetype i = 0; i < glyph.CodePoints().Count(); ++i) {
            const TUnicodeMapping* data =
                UnicodeNames->GetUnicodeCodePointInfo(glyph.CodePoints().Items(i));
            if (data == nullptr) continue;
            if (data->RequiresZeroAW() && m.IntValueAW() != 0) result = true;
            // A glyph classed as a mark may have no width even when its code point asks for one.
            if (data->RequiresPositiveAW() && glyph.OTTypeUsed() != gotMark && m.IntValueAW() == 0)
                result = true;
        }
    }
    return result;
}

// Works on duplicates of the selected paths; the outline changes only after the operation has
// succeeded. Selected elements that are not paths add no contour, but they are deleted with the
// rest, so callers should select paths alone.
void TBaseGlyphLayer::ContoursOperation(TElementSelection& aSelection, TMSIOperation aOperation,
                                        int32_t aTimeout) {
    TOutlineElements& elements = Outline()->Elements();
    TOutlineContours working;
    for (const TElementSelectionItem* item : aSelection) {
        TOutlinePath* path = nullptr;
        if (elements.ElementAsPath(item->ElementIndex, path))
            working.AddDuplicateFrom(*path->Contour());
    }
    // The operation runs on one curve type. If a single contour is not cubic, all working copies
    // are turned into quadratic curves.
    TBezierCurve mode = bcCubicCFF;
    if (!working.AllBezierCurves(bcCubicCFF)) {
        working.SetAllBezierCurves(bcQuadraticTTF, 1.0);
        mode = bcQuadraticTTF;
    }
    // A negative timeout is raised to 0 first, since converting it to an unsigned number would
    // give an enormous one.
    TContourMSIManager manager(mode, uint64_t(std::max(aTimeout, 0)));
    // On refusal both the elements and the selection are as the caller left them.
    if (!manager.OverlapAdd(working, aOperation)) return;
    elements.DeleteElements(aSelection);
    aSelection.Clear();
    const TOutlineContours& result = manager.OutlineContours();
    // The count is taken after the deletion and before the addition, so it is the index of the
    // first new contour. With 5 elements, 3 of them replaced by 2 contours, the selection becomes
    // 2 and 3. This relies on AddContours appending one element per contour in the same order.
    const int32_t count = int32_t(elements.Count());
    for (qsizetype i = 0; i < result.Count(); ++i)
        aSelection.AddSelection(count + int32_t(i));
    elements.AddContours(result);
}

void TBaseGlyphLayer::RemoveOverlap() {
    // Without overlaps the method ends here, and the hinting is kept.
    if (Issues().ContoursOverlapping().Count() == 0) return;
    // Only the paths take part: a component cannot be united, and selecting it
    // would delete it with the paths.
    TElementSelection selection;
    TOutlineElements& elements = Outline()->Elements();
    for (qsizetype i = 0; i < elements.Count(); ++i)
        if (elements.Items(i)->ElementType() == etPath) selection.AddSelection(int32_t(i));
    try {
        // The time allowed grows with all elements, components included: 4 elements give 3000·4 +
        // 10000 = 22000.
        ContoursOperation(selection, opUnion, int32_t(3000 * elements.Count() + 10000));
    } catch (const std::exception& e) {
        // An export never stops on a glyph whose overlaps cannot be removed;
        // its warnings name what it left.
        const TGlyphContainer* glyph = Glyph();
        TWarningCollector::AddFmt(
            QStringLiteral("The overlaps of glyph %d (%s) were not removed: %s"),
            {glyph != nullptr ? glyph->GlyphIndex() : -1,
             glyph != nullptr ? glyph->Name() : QString(), QString::fromUtf8(e.what())});
    }
    // Hinting refers to outline points, which a union replaces. This line is also reached after an
    // exception was turned into a warning.
    Outline()->RemoveHintingData();
}

void TBaseGlyphLayer::SaveToStreamTTF(TStream& StreamData, bool aIncludeHinting) {
    // The setting is tested first, so the intersections are not worked out when the export does
    // not ask for them.
    const bool hasOverlap =
        ProgramSettings().FontExportCalcOverlap && Issues().IntersectingElements().Count() > 0;
    Outline()->SaveToStreamTTF(StreamData, hasOverlap, aIncludeHinting, false);
}

// --- TGlyphLayerNew --------------------------------------------------------------

TGlyphLayerNew::TGlyphLayerNew(TGlyphLayers* aOwner) : TBaseGlyphLayer(aOwner) {}

TGlyphLayerNew::~TGlyphLayerNew() {
    fMask.reset();
}

// Made on first request, so even ClearMask or a query about the mask's components creates one.
TOutlineData& TGlyphLayerNew::Mask() const {
    // The mask reports its changes to the layer like the main outline.
    if (!fMask) fMask = std::make_unique<TOutlineData>(const_cast<TGlyphLayerNew*>(this));
    return *fMask;
}

void TGlyphLayerNew::ClearMask() {
    Mask().Outline()->Clear();
}

void TGlyphLayerNew::SwapWithMask() {
    // Exchanging the outlines triggers neither one's handler, so the change is reported by hand.
    // The selection is cleared because it described the outline that has just become the mask. The
    // layer keeps its metrics.
    fMain.SwapOutline(Mask());
    Selection().Clear();
    OutlineChanged(this);
}

void TGlyphLayerNew::SetHasMemberRemoveHinting() {
    // lsCustom marks a layer as visited. It is set before the components are followed, which ends
    // the recursion when they form a cycle; a fresh walk needs the states cleared beforehand, as
    // ResetStates does.
    if (fStates.Contains(lsCustom)) return;
    fStates.Include(lsCustom);
    for (TOutlineElement* element : Outline()->Elements()) {
        const TOutlineComponent* component = element->AsComponent();
        if (component == nullptr || component->CompositeMember()->Glyph() == nullptr) continue;
        TGlyphLayerMaster* layer =
            component->CompositeMember()->Glyph()->Layers().FindByLayer(BaseLayer());
        if (layer == nullptr) continue;
        // The component's layer is settled first so that its answer can rise: if C removes
        // hinting, B using C is marked, and then A using B.
        layer->SetHasMemberRemoveHinting();
        if (layer->States().Contains(lsRemoveHinting) ||
            layer->States().Contains(lsHasMemberRemoveHinting))
            fStates.Include(lsHasMemberRemoveHinting);
    }
}

void TGlyphLayerNew::DecomposeComponentsMarkedForDeletion() {
    Outline()->DecomposeComponentsMarkedForDeletion();
    Selection().ClearElementSelection();
    Mask().Outline()->DecomposeComponentsMarkedForDeletion();
}

// --- TGlyphLayerMaster -----------------------------------------------------------

TGlyphLayerMaster::TGlyphLayerMaster(TGlyphLayers* aOwner, TFontMaster* aMaster)
    : TGlyphLayerNew(aOwner), fMaster(aMaster) {}

const TBaseLayer* TGlyphLayerMaster::BaseLayer() const {
    return fMaster;
}

void TGlyphLayerMaster::OutlineChanged(TObjectEx* Sender) {
    // A copy arrives with the layer itself as sender; it changed the main
    // outline just the same.
    const bool mainOutline = Sender == Outline() || Sender == this;
    // Changes to the mask do not affect interpolation, so the interpolator survives them. It must
    // also survive while this layer is being filled, when it is the very object in use.
    if (mainOutline && !fStates.Contains(lsInterpolating)) fOwner->InvalidateInstance();
    InvalidateSelectionBoxes();
    // Issues not made yet are not calculated either.
    if (fIssues) fIssues->Invalidate();
    fStates.Include(lsOutlineChanged);
    fOwner->Changed();
}

void TGlyphLayerMaster::MetricsChanged(TObjectEx*) {
    fStates.Include(lsOutlineChanged);
}

// --- TGlyphLayerIntermediate -----------------------------------------------------

TGlyphLayerIntermediate::TGlyphLayerIntermediate(TGlyphLayers* aOwner, const TVarTuple& aTuple)
    : TGlyphLayerNew(aOwner), fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}

TGlyphLayerIntermediate::~TGlyphLayerIntermediate() = default;

const TBaseLayer* TGlyphLayerIntermediate::BaseLayer() const {
    return fLayer.get();
}

// --- TGlyphLayerInterpolated ------------------------------------------------------

TGlyphLayerInterpolated::TGlyphLayerInterpolated(TGlyphLayers* aOwner, const TVarTuple& aTuple)
    : TGlyphLayerIntermediate(aOwner, aTuple) {
    // Lets DuplicateDefaultOutline_C111 reuse the elements of the previous fill.
    fRefillsOutline = true;
}

void TGlyphLayerInterpolated::OutlineChanged(TObjectEx*) {
    // Changes made by the fill itself are ignored; later ones are remembered so that the layer is
    // not put back into the spare. The owner is not told, since this layer is not one of its
    // stored ones.
    if (!fStates.Contains(lsInterpolating)) fChanged = true;
}

void TGlyphLayerInterpolated::MetricsChanged(TObjectEx*) {
    if (!fStates.Contains(lsInterpolating)) fChanged = true;
}

// True when the layer is still as interpolation left it. Objects made on demand count as use
// merely by existing, so reading a tag or the issues already rules the layer out for another fill.
bool TGlyphLayerInterpolated::AsGiven() const {
    return !fChanged && fStates.IsEmpty() && !fIgnore && fMask == nullptr &&
           fSelection == nullptr && fSelectionBoundingBoxes == nullptr && fTagObject == nullptr &&
           fIssues == nullptr;
}

// Changes the location alone. The outline still belongs to the former location until the layer is
// interpolated again.
void TGlyphLayerInterpolated::MoveTo(const TVarTuple& aTuple) {
    Location().SetTuple(aTuple);
}

// --- TInstanceSpare ----------------------------------------------------------------

// The one instance layer a glyph keeps to fill again. Instances end on any
// thread, and may end after the model or the glyph: the lock guards the layer
// and the closing, and a layer given back to a closed spare is freed.
class TInstanceSpare {
public:
    std::unique_ptr<TGlyphLayerInterpolated> Take() {
        const std::lock_guard<std::mutex> hold(fLock);
        // Moving the pointer out leaves the spare empty, so a second caller at the same time gets
        // null and has to make its own layer.
        return std::move(fLayer);
    }
    void Give(std::unique_ptr<TGlyphLayerInterpolated> aLayer) {
        // Declared before the lock and therefore destroyed after it: a surplus layer is freed once
        // the mutex is released, not while other threads wait.
        std::unique_ptr<TGlyphLayerInterpolated> surplus;
        const std::lock_guard<std::mutex> hold(fLock);
        if (fOpen && fLayer == nullptr)
            fLayer = std::move(aLayer);
        else
            surplus = std::move(aLayer);
    }
    void Close() {
        std::unique_ptr<TGlyphLayerInterpolated> kept;
        const std::lock_guard<std::mutex> hold(fLock);
        // Closing is final for this object. OpenInstanceSpare makes a new one, so layers from
        // before a change cannot slip into the new spare.
        fOpen = false;
        kept = std::move(fLayer);
    }

private:
    std::mutex fLock;
    std::unique_ptr<TGlyphLayerInterpolated> fLayer;
    bool fOpen = true;
};

// --- TLayerInstance --------------------------------------------------------------

TLayerInstance::TLayerInstance(TGlyphLayerNew* aBorrowed,
                               std::unique_ptr<TGlyphLayerInterpolated> aOwned,
                               std::shared_ptr<TInstanceSpare> aSpare)
    : fLayer(aOwned != nullptr ? aOwned.get() : aBorrowed),
      fOwned(std::move(aOwned)),
      fSpare(std::move(aSpare)) {}

TLayerInstance::TLayerInstance(TGlyphLayers& aGlyphLayers, const TBaseLayer* aLayer)
    : fLayer(aGlyphLayers.BorrowedLayer(aLayer)) {
    // No stored layer can be lent, so the instance owns a new one. This way of construction sets
    // no spare, and the layer is freed with the instance.
    if (fLayer == nullptr) {
        // A disabled master is always interpolated, even when the glyph has a
        // layer for it; a glyph without layers gives an empty layer.
        fOwned = std::make_unique<TGlyphLayerInterpolated>(
            &aGlyphLayers, aLayer != nullptr ? aLayer->Tuple() : TVarTuple());
        fLayer = fOwned.get();
        if (aGlyphLayers.Count() > 0) aGlyphLayers.InterpolateLayer(*fLayer);
    }
}

TLayerInstance::~TLayerInstance() {
    // An edited or used layer, or one without a spare, is simply freed. The shared pointer keeps
    // the spare itself alive even when the glyph's layers have already dropped it.
    if (fOwned != nullptr && fSpare != nullptr && fOwned->AsGiven())
        fSpare->Give(std::move(fOwned));
}

// --- TGlyphLayers ----------------------------------------------------------------

TGlyphLayers::TGlyphLayers(TGlyphContainer* aGlyph) : fGlyph(aGlyph) {}

TGlyphLayers::~TGlyphLayers() {
    // Closed first, so that instances outliving the glyph free their layers instead of storing
    // them.
    DropInstanceSpare();
    fInterpolator.reset();
    fItems.Clear();
}

// Ignored layers are passed over. If no layer belongs to the font's default master, the first one
// not ignored serves; the answer is null when none is left, and callers must expect that.
TGlyphLayerMaster* TGlyphLayers::DefaultMaster() const {
    TGlyphLayerMaster* first = nullptr;
    for (TGlyphLayerMaster* layer : fItems) {
        if (layer->Ignore()) continue;
        // The master's own list knows its default; asked for every glyph touched.
        const TFontMaster* master = layer->Master();
        if (master != nullptr && master->Owner() != nullptr &&
            master->Owner()->DefaultMaster() == master)
            return layer;
        if (first == nullptr) first = layer;
    }
    return first;
}

TOutlineBase* TGlyphLayers::MainOutline() const {
    TGlyphLayerMaster* layer = DefaultMaster();
    return layer != nullptr ? layer->Outline() : nullptr;
}

TGlyphLayerMaster* TGlyphLayers::FindByMaster(const TFontMaster* aMaster) const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Master() == aMaster) return layer;
    return nullptr;
}

// A master is matched by identity, any other layer by its location, so two distinct objects with
// equal tuples find the same layer.
TGlyphLayerMaster* TGlyphLayers::FindByLayer(const TBaseLayer* aLayer) const {
    if (aLayer == nullptr) return nullptr;
    if (aLayer->IsMaster()) return FindByMaster(aLayer->AsMaster());
    const TVarTuple& tuple = aLayer->Tuple();
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->BaseLayer()->Tuple().Equals(&tuple)) return layer;
    return nullptr;
}

// Compares the pointers themselves. A layer that FindByLayer matches through an equal location may
// therefore give -1 here.
qsizetype TGlyphLayers::IndexByLayer(const TBaseLayer* aLayer) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->BaseLayer() == aLayer) return i;
    return -1;
}

TGlyphLayerMaster* TGlyphLayers::AddMaster(TFontMaster* aFontMaster) {
    // Appends without looking for an existing layer of the same master; ForceMaster is the one
    // that checks.
    TGlyphLayerMaster* layer = fItems.AddNew<TGlyphLayerMaster>(this, aFontMaster);
    Changed();
    return layer;
}

TGlyphLayerMaster* TGlyphLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
    if (TGlyphLayerMaster* existing = FindByMaster(aMaster)) return existing;
    auto layer = std::make_unique<TGlyphLayerMaster>(this, aMaster);
    // Filled before it joins the list, so the new, still empty layer is not among the stored
    // layers during its own interpolation. The interpolator is dropped afterwards because the set
    // of layers has grown.
    if (aInterpolate && Count() > 0) InterpolateLayer(*layer);
    TGlyphLayerMaster* result = layer.get();
    fItems.Add(std::move(layer));
    InvalidateInstance();
    Changed();
    return result;
}

void TGlyphLayers::DeleteMaster(const TFontMaster* aFontMaster) {
    // Runs backwards because a deletion shifts the items behind it, which have been visited
    // already.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Master() == aFontMaster) fItems.Delete(i);
    InvalidateInstance();
}

void TGlyphLayers::DeleteVarLayers() {
    // Layers without a master are deleted along with those of the non-default masters.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Master() == nullptr || !Items(i)->Master()->IsDefault()) fItems.Delete(i);
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Outline()->UsesGlyph(aGlyphIndex)) return true;
    return false;
}

void TGlyphLayers::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Master() != nullptr) aFontMasters.AddUnique(layer->Master());
}

// Null means the caller has to interpolate. A disabled layer gives null even if the glyph stores
// one for it.
TGlyphLayerNew* TGlyphLayers::BorrowedLayer(const TBaseLayer* aLayer) const {
    // Without a location (a free-standing outline) the glyph's main layer serves.
    if (aLayer == nullptr) return DefaultMaster();
    if (!aLayer->Enabled()) return nullptr;
    // Shaping asks for every glyph of a text: a master's layer is found by
    // comparing layers, without casting the layer to its master first.
    if (aLayer->IsMaster()) {
        for (TGlyphLayerMaster* layer : fItems) {
            const TBaseLayer* master = layer->Master();
            if (master != nullptr && master == aLayer) return layer;
        }
    }
    return FindByLayer(aLayer);
}

std::unique_ptr<TLayerInstance> TGlyphLayers::InstanceNeededEx(const TBaseLayer* aLayer) {
    // Without a location or stored layers there is nothing to interpolate between, and the public
    // constructor handles both cases. Otherwise a stored layer is lent if possible, and the rest
    // of the method produces an owned one.
    if (aLayer == nullptr || Count() == 0) return std::make_unique<TLayerInstance>(*this, aLayer);
    if (TGlyphLayerNew* borrowed = BorrowedLayer(aLayer))
        return std::unique_ptr<TLayerInstance>(new TLayerInstance(borrowed, nullptr, nullptr));
    // Comes before the spare is read: SetInterpolator drops the current spare, so a pointer taken
    // earlier could be to a closed one.
    NeedInterpolator();
    // The kept layer is filled again only from a default master: without one
    // a fill leaves its metrics as they were.
    std::shared_ptr<TInstanceSpare> spare = DefaultMaster() != nullptr ? fInstanceSpare : nullptr;
    std::unique_ptr<TGlyphLayerInterpolated> layer = spare != nullptr ? spare->Take() : nullptr;
    if (layer != nullptr)
        layer->MoveTo(aLayer->Tuple());
    else
        layer = std::make_unique<TGlyphLayerInterpolated>(this, aLayer->Tuple());
    InterpolateLayer(*layer);
    // From here on the flag stands for changes made by whoever uses the instance; leftovers from
    // moving and filling the layer must not keep it out of the spare.
    layer->fChanged = false;
    return std::unique_ptr<TLayerInstance>(
        new TLayerInstance(nullptr, std::move(layer), std::move(spare)));
}

void TGlyphLayers::OpenInstanceSpare() {
    fInstanceSpare = std::make_shared<TInstanceSpare>();
}

void TGlyphLayers::DropInstanceSpare() {
    if (fInstanceSpare == nullptr) return;
    fInstanceSpare->Close();
    fInstanceSpare.reset();
}

void TGlyphLayers::Changed() {
    fStates.Include(lsOutlineChanged);
    InvalidateCompatibility();
}

// Also passes a layer's change on to the compatibility flags. A metrics change in a master layer
// sets that layer's state without telling the owner, so it is noticed here.
TLayerStates TGlyphLayers::CalcCombinedStates() {
    TLayerStates states = fStates;
    for (TGlyphLayerMaster* layer : fItems)
        states += layer->States();
    if (states.Contains(lsOutlineChanged)) InvalidateCompatibility();
    return states;
}

void TGlyphLayers::ResetStates() {
    fStates = {};
    for (TGlyphLayerMaster* layer : fItems)
        layer->SetStates({});
}

void TGlyphLayers::InvalidateCompatibility() {
    // Sets flags only; nothing is calculated at this point, so repeated calls cost little.
    fCalcCompatibleLayers = true;
    fCalcInterpolationIssues = true;
    fCalcInterpolationIssuesExtended = true;
}

void TGlyphLayers::InvalidateInstance() {
    // Instances already handed out keep their layers. Because their spare is closed, those layers
    // are freed on release and do not return with the structure of the earlier masters.
    DropInstanceSpare();
    fInterpolator.reset();
}

void TGlyphLayers::SetInterpolator(std::unique_ptr<TGlyphLayerInterpolatorBase> aInterpolator) {
    DropInstanceSpare();
    fInterpolator = std::move(aInterpolator);
}

bool TGlyphLayers::HasChangedDependancy() const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Outline()->HasChangedDependancy()) return true;
    return false;
}

TGlyphContainerStates TGlyphLayers::HasChangingDependancy() const {
    TGlyphContainerStates states;
    for (TGlyphLayerMaster* layer : fItems)
        states += layer->Outline()->HasChangingDependancy();
    return states;
}

bool TGlyphLayers::HasMemberChanges() const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->States().Contains(lsOutlineChanged) || layer->Outline()->HasMemberChanges())
            return true;
    return false;
}

bool TGlyphLayers::ContainsScaledComponent() const {
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Outline()->ContainsScaledComponent()) return true;
    return false;
}

// There is no early exit: main outline and mask are asked in every layer even after a hit, and
// asking for a mask creates it where it was absent.
bool TGlyphLayers::HasComponentsMarkedForDeletion() const {
    bool any = false;
    for (TGlyphLayerMaster* layer : fItems) {
        const bool main = layer->Outline()->HasComponentsMarkedForDeletion();
        const bool mask = layer->Mask().Outline()->HasComponentsMarkedForDeletion();
        any = any || main || mask;
    }
    return any;
}

bool TGlyphLayers::ContainsOverlappingComponents() const {
    // The test for components comes first because it spares plain outlines the calculation of
    // their intersections.
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Outline()->HasComposites() && layer->Issues().IntersectingElements().Count() > 0)
            return true;
    return false;
}

void TGlyphLayers::InvalidateValidationIssues() {
    for (TGlyphLayerMaster* layer : fItems)
        layer->Issues().Invalidate();
}

bool TGlyphLayers::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const {
    // The list is emptied and then handed to one layer after another. The loop ends at the first
    // True, so in that case later layers have contributed nothing to it.
    aMasters.clear();
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->Outline()->NeedsSimplification(aMasters, aAllMembers)) return true;
    return false;
}

void TGlyphLayers::DecomposedComponentsMarkedForDeletion() {
    TFontMasterReferenceList masters;
    // The answers are ignored; the calls serve to collect masters from all layers. Collecting is
    // kept apart from ForceMaster because that adds to the list being walked. The last loop then
    // also reaches the layers just added.
    for (TGlyphLayerMaster* layer : fItems)
        layer->Outline()->NeedsSimplification(masters, false);
    for (TFontMaster* master : masters)
        ForceMaster(master, true);
    for (TGlyphLayerMaster* layer : fItems)
        layer->DecomposeComponentsMarkedForDeletion();
}

namespace {

template <typename F>
void ForEachLayer(const TObjectList<TGlyphLayerMaster>& aLayers, F aStep) {
    // The step must not add or remove layers, as the list is being walked.
    for (TGlyphLayerMaster* layer : aLayers)
        aStep(*layer);
}

}  // namespace

void TGlyphLayers::Decompose() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.Decompose(); });
    InvalidateInstance();
}

void TGlyphLayers::DecomposeHybrids() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.DecomposeHybrids(); });
    InvalidateInstance();
}

void TGlyphLayers::ForceSupportedComponents() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.ForceSupportedComponents(); });
    InvalidateInstance();
}

void TGlyphLayers::FlattenComponents() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.FlattenComponents(); });
    InvalidateInstance();
}

void TGlyphLayers::DeleteSinglePointContours() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.DeleteSinglePointContours(); });
    InvalidateInstance();
}

void TGlyphLayers::ProcessElementsOutOfBounds() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.ProcessElementsOutOfBounds(); });
    InvalidateInstance();
}

void TGlyphLayers::DeleteOpenContours() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.DeleteOpenContours(); });
}

void TGlyphLayers::ResetComposites() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.ResetComposites(); });
}

void TGlyphLayers::RemoveOverlap() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.RemoveOverlap(); });
    InvalidateInstance();
}

void TGlyphLayers::ForceIntersections() {
    TFontMasters& masters = fGlyph->FontContainer()->FontMasters();
    // Missing layers are filled from the current interpolator, and it is dropped once at the end.
    // Calling ForceMaster instead would drop it after each added layer.
    for (TFontMaster* master : masters) {
        if (FindByMaster(master) != nullptr) continue;
        auto layer = std::make_unique<TGlyphLayerMaster>(this, master);
        if (Count() > 0) InterpolateLayer(*layer);
        fItems.Add(std::move(layer));
    }
    InvalidateInstance();
    Changed();
}

void TGlyphLayers::ForceDecomposedInstances(const TFontMasterReferenceList& aMasters) {
    // An empty list leaves the glyph untouched. With at least one master, all layers are
    // decomposed and not just those of the given masters, so that they keep matching structures.
    if (aMasters.empty()) return;
    for (TFontMaster* master : aMasters)
        ForceMaster(master, true);
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.Decompose(); });
    InvalidateInstance();
}

void TGlyphLayers::ClearInvalidExpressions() {
    ForEachLayer(fItems, [](TGlyphLayerMaster& l) { l.Metrics()->ClearInvalidExpressions(); });
}

bool TGlyphLayers::HasTags() const {
    // TagObject makes a missing tag object, so this query leaves one behind in each layer it
    // visits.
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->TagObject().TagType() != ttNone) return true;
    return false;
}

// True only if every layer is tagged and has the first layer's colour. A glyph without layers
// answers False, and aColor is written on success alone.
bool TGlyphLayers::SameTagColor(TAlphaColor& aColor) const {
    if (Count() == 0) return false;
    for (TGlyphLayerMaster* layer : fItems)
        if (layer->TagObject().TagType() == ttNone ||
            layer->TagObject().TagColor() != Items(0)->TagObject().TagColor())
            return false;
    aColor = Items(0)->TagObject().TagColor();
    return true;
}

void TGlyphLayers::ClearTags() {
    for (TGlyphLayerMaster* layer : fItems)
        layer->TagObject().SetTagType(ttNone);
}

void TGlyphLayerList::SortLogical() {
    std::stable_sort(begin(), end(), [](const TBaseGlyphLayer* a, const TBaseGlyphLayer* b) {
        const TBaseLayer* left = a->BaseLayer();
        const TBaseLayer* right = b->BaseLayer();
        // Layers without a base layer sort to the end. Two such layers compare as equal, as the
        // ordering requires, and the stable sort keeps them in their former order.
        if (!left || !right) return left && !right;
        return left->Compare(*right) < 0;
    });
}

}  // namespace qm
