/*
 * Implements a glyph's change tracking, its lazily made tag, colour and anchor parts, its code
 * point choice and the passes it hands to its layers. Setters and part callbacks report through
 * DoStateChange, which expects the font to be inside an update bracket. Some states announce a
 * change, while others mark a pass as done, so that the dependency, metrics and positioning passes
 * run once until ResetStates clears them. The parts are built together by Parts(), and code that
 * only asks about them checks fPartsMade first, so a question does not create them.
 */
#include "glyph/container/GlyphContainer.h"

#include "fontdata/registries/TagSettings.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/KeptGlyphName.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "outline/SelectionLists.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

struct TGlyphContainer::TParts {
    explicit TParts(TTagSettings* aTags) : Tag(aTags) {}
    TTagObject Tag;
    TColorGlyphs Colors;
    TMemoryStream SVGDocument;
    TAnchorSelection Anchors;
};

TGlyphContainer::TGlyphContainer(TFontContainer* aFontContainer, bool aTemp)
    : fFontContainer(aFontContainer), fLayers(this) {
    // A temporary glyph enters no state, so this constructor makes no demand for an open update
    // bracket in that case.
    if (!aTemp) DoStateChange({gsNew}, {});
}

TGlyphContainer::~TGlyphContainer() {
    // The callbacks hold a raw pointer to this glyph, and fLayers is destroyed before fParts.
    // Detaching them here keeps a part that notifies during its own destruction from reaching
    // layers that are already gone.
    if (fPartsMade.load(std::memory_order_acquire)) {
        fParts->Tag.fOnChange = nullptr;
        fParts->Colors.fOnChange = nullptr;
        fParts->Colors.fOnSelectionChange = nullptr;
        fParts->Anchors.OnNotify = nullptr;
    }
}

TGlyphContainer::TParts& TGlyphContainer::Parts() const {
    // Should building the parts throw, call_once leaves the flag unset and the next call tries
    // again. The parts are assembled in a local pointer, so fParts is set only once every callback
    // is in place.
    std::call_once(fPartsOnce, [this] {
        // The parts report to the glyph, which the const accessors do not change.
        auto* glyph = const_cast<TGlyphContainer*>(this);
        auto parts = std::make_unique<TParts>(&fFontContainer->Tags());
        parts->Tag.fOnChange = [glyph] { glyph->TagPropertyChanged(); };
        parts->Colors.fOnChange = [glyph] { glyph->PropertyChanged(); };
        parts->Colors.fOnSelectionChange = [glyph] { glyph->fLayers.ColorSelectionChanged(); };
        parts->Anchors.OnNotify = [glyph](const TAnchorSelectionItem*, TCollectionNotification) {
            glyph->AnchorSelectionChanged();
        };
        fParts = std::move(parts);
        // Stored last, with release order, so that a thread whose acquire load sees true also sees
        // the finished fParts.
        fPartsMade.store(true, std::memory_order_release);
    });
    return *fParts;
}

TTagObject& TGlyphContainer::TagObject() const {
    return Parts().Tag;
}

TColorGlyphs& TGlyphContainer::ColorGlyphs() const {
    return Parts().Colors;
}

TMemoryStream& TGlyphContainer::ColorSVGDocument() const {
    return Parts().SVGDocument;
}

TAnchorSelection& TGlyphContainer::AnchorSelection() const {
    return Parts().Anchors;
}

TColorGlyphs* TGlyphContainer::ColorGlyphsIfMade() const {
    return fPartsMade.load(std::memory_order_acquire) ? &fParts->Colors : nullptr;
}

TMemoryStream* TGlyphContainer::ColorSVGDocumentIfMade() const {
    return fPartsMade.load(std::memory_order_acquire) ? &fParts->SVGDocument : nullptr;
}

TGlyphDrawMode TGlyphContainer::ModeNormalized(TGlyphDrawMode aMode) const {
    if (aMode != gdmColorIfAvailable) return aMode;
    if (ColorLayerCount() > 0) return gdmColorCOLR;
    if (HasSVGDocument()) return gdmColorSVG;
    return gdmMonochrome;
}

void TGlyphContainer::SetName(const QString& aName) {
    // Set before the comparison, so it records the call even when the name stays the same.
    fNameChanged = true;
    const QString name = KeptGlyphName(aName);
    if (name == fName) return;
    DoStateChange({gsPropertyChanged}, {});
    fName = name;
}

QString TGlyphContainer::DisplayName() const {
    const QString index = fGlyphIndex >= 0 ? QString::number(fGlyphIndex) : QString();
    // Index 36 with the name A gives "#36 A"; a negative index leaves the number out, giving "#
    // A", or just "#" without a name.
    return fName.isEmpty() ? u'#' + index : u'#' + index + u' ' + fName;
}

void TGlyphContainer::DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave) {
    // Called several times per glyph by every dispatching bracket: the check
    // is only reported when it fails.
    if (fFontContainer->UpdateCount() <= 0)
        CheckCondition(false, QStringLiteral("Do not change the state outside begin-end-updates!"));
    // Leaving is applied after entering, so a state given in both sets ends up absent.
    fStates = (fStates + aEnter) - aLeave;
}

void TGlyphContainer::ResetStates() {
    // Assigned directly rather than through DoStateChange, so clearing the glyph's own states does
    // not depend on the font's update count.
    fStates = {};
    if (TColorGlyphs* colors = ColorGlyphsIfMade()) colors->ResetStates();
    fLayers.ResetStates();
}

void TGlyphContainer::MarkForDeletion() {
    DoStateChange({gsDeletePending, gsStoreDataForUndo}, {});
}

void TGlyphContainer::MarkChanging() {
    DoStateChange({gsChanging}, {});
}

void TGlyphContainer::MarkChanged() {
    DoStateChange({gsChanged}, {gsChanging});
}

void TGlyphContainer::PropertyChanged() {
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::TypePropertyChanged() {
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::TagPropertyChanged() {
    DoStateChange({gsTagChanged}, {});
}

void TGlyphContainer::AnchorSelectionChanged() {
    DoStateChange({gsAnchorSelectionChanged}, {});
}

void TGlyphContainer::SelectionChanged() {
    DoStateChange({gsAnchorSelectionChanged}, {});
}

void TGlyphContainer::AnchorsChanged() {
    DoStateChange({gsAnchorChanged}, {});
    fFontContainer->AnchorsChanged();
}

bool TGlyphContainer::HasTag(int aTagIndex) const {
    if (!fPartsMade.load(std::memory_order_acquire)) return false;
    const TTagObject& tag = fParts->Tag;
    return tag.TagType() == ttIndex && tag.TagIndex() == aTagIndex;
}

void TGlyphContainer::DoFlagChange(TGlyphContainerFlags aEnter, TGlyphContainerFlags aLeave) {
    fFlags = (fFlags + aEnter) - aLeave;
}

qsizetype TGlyphContainer::MapCount() const {
    return fCodepoints.Count();
}

int32_t TGlyphContainer::FirstCodePoint() const {
    int32_t result = -1;
    // A negative result means nothing has been found yet. This finds the lowest code point without
    // sorting, so unlike PreferredCodePoint it leaves their order alone; an unmapped glyph gives
    // -1.
    for (qsizetype i = 0; i < fCodepoints.Count(); ++i)
        if (result < 0 || fCodepoints.Items(i) < result) result = fCodepoints.Items(i);
    return result;
}

// Picks the lowest code point that is neither below 32 nor in E000 to F8FF, and falls back on
// those two groups only when there is no other. Without code points the result is -1.
int32_t TGlyphContainer::PreferredCodePoint() {
    fCodepoints.SortByValue();
    int32_t candidate = -1;
    for (qsizetype i = 0; i < fCodepoints.Count(); ++i) {
        const int32_t cp = fCodepoints.Items(i);
        if (cp >= 32 && (cp < 0xE000 || cp > 0xF8FF)) return cp;
        // Sorting puts values below 32 first, so any private-use point replaces them, and the
        // highest of those wins: 13 with E001 gives E001. Among the low values, 0, 9, 10 or 13 is
        // kept once met: 1, 9, 11 gives 9.
        if (cp >= 0xE000 && cp <= 0xF8FF)
            candidate = cp;
        else if (cp < 32 && candidate != 0 && candidate != 9 && candidate != 10 && candidate != 13)
            candidate = cp;
    }
    return candidate;
}

TOutlineBase* TGlyphContainer::MainOutline() const {
    return fLayers.MainOutline();
}

TGlyphLayerSelection* TGlyphContainer::MainSelection() const {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return layer != nullptr ? &layer->Selection() : nullptr;
}

TOutlineMetrics* TGlyphContainer::DefaultMetrics() const {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return layer != nullptr ? layer->Metrics() : nullptr;
}

bool TGlyphContainer::UsesGlyph(int32_t aGlyphIndex) const {
    return aGlyphIndex == fGlyphIndex || fLayers.UsesGlyph(aGlyphIndex);
}

void TGlyphContainer::InitCompositeConnections() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->InitCompositeConnections();
}

void TGlyphContainer::FixCompositeRecursion() {
    for (TGlyphLayerMaster* layer : fLayers)
        layer->FixCompositeRecursion();
}

void TGlyphContainer::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    fLayers.CollectMasters(aFontMasters);
}

bool TGlyphContainer::HasMemberChanges() {
    if (fStates.Contains(gsOutlineChanged)) return true;
    if (fStates.Contains(gsProcessedOutlineChanged)) return false;
    // Marked before the layers are asked, so a call that comes back to this glyph meanwhile gets
    // false instead of recursing. A positive answer is kept as gsOutlineChanged, which the first
    // test returns on later calls.
    DoStateChange({gsProcessedOutlineChanged}, {});
    if (!fLayers.HasMemberChanges()) return false;
    DoStateChange({gsOutlineChanged}, {});
    return true;
}

bool TGlyphContainer::HasChangedDependancy() {
    if (fStates.Contains(gsChanged)) return true;
    if (fStates.Contains(gsProcessedChanged)) return false;
    // The same scheme as HasMemberChanges, with its own pair of states, so neither pass cuts the
    // other short.
    DoStateChange({gsProcessedChanged}, {});
    if (!fLayers.HasChangedDependancy()) return false;
    DoStateChange({gsChanged}, {});
    return true;
}

void TGlyphContainer::SetOTType(TGlyphOpenTypeType aValue) {
    if (aValue == fOTType) return;
    DoStateChange({gsPropertyChanged}, {});
    fOTType = aValue;
    // Comes after the new class is stored, so whatever works out compatibility again reads the new
    // value.
    fLayers.InvalidateCompatibility();
}

void TGlyphContainer::SetLigaCompCount(int32_t aValue) {
    if (aValue == fLigaCompCount) return;
    DoStateChange({gsPropertyChanged}, {});
    fLigaCompCount = aValue;
    fLayers.InvalidateCompatibility();
}

// The user's count applies only to a class set to ligature, the calculated one only when an
// automatic class works out as ligature. A ligature counted as 0 yields 1, and so does every other
// class.
int32_t TGlyphContainer::LigaCompCountUsed() const {
    if (fOTType == gotLigature) return fLigaCompCount > 0 ? fLigaCompCount : 1;
    if (fOTType == gotAuto && fOTTypeCalc == gotLigature)
        return fLigaCompCountCalc > 0 ? fLigaCompCountCalc : 1;
    return 1;
}

void TGlyphContainer::SetAutoAttach(bool aValue) {
    if (aValue == fAutoAttach) return;
    DoStateChange({gsPropertyChanged}, {});
    fAutoAttach = aValue;
}

void TGlyphContainer::SetExportOptions(TGlyphExportOptions aValue) {
    if (aValue == fExportOptions) return;
    DoStateChange({gsPropertyChanged}, {});
    fExportOptions = aValue;
}

void TGlyphContainer::SetGlyphNote(const QString& aValue) {
    if (aValue == fGlyphNote) return;
    DoStateChange({gsPropertyChanged}, {});
    fGlyphNote = aValue;
}

const QString& TGlyphContainer::NoExpression() {
    // Static because Expression returns a reference, which must outlive the call.
    static const QString none;
    return none;
}

void TGlyphContainer::SetExpression(TExpressionDestination aWhich, const QString& aText) {
    QString text = Trim(aText);
    // Without the block every expression reads as a null string already.
    if (fExpressions || !text.isNull()) {
        if (!fExpressions) fExpressions = std::make_unique<TExpressions>();
        (*fExpressions)[size_t(aWhich)] = std::move(text);
    }
    // Entered even when the text is unchanged or no block was made, so ClearExpressions needs an
    // update bracket too.
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::ClearExpressions() {
    for (size_t i = 0; i < std::tuple_size_v<TExpressions>; ++i)
        SetExpression(TExpressionDestination(i), QString());
}

void TGlyphContainer::UpdateLinkedMetrics(bool aInvalidateBoundingBoxes) {
    if (fStates.Contains(gsProcessedLinkedMetrics)) return;
    // The mark goes in before any expression is evaluated, since evaluation may lead back to this
    // glyph.
    DoStateChange({gsProcessedLinkedMetrics}, {gsChanging});
    if (aInvalidateBoundingBoxes)
        for (TGlyphLayerMaster* layer : fLayers)
            layer->Outline()->Changed();
    // A separate loop, so that every layer's outline has been invalidated before the first metrics
    // are evaluated.
    for (TGlyphLayerMaster* layer : fLayers)
        layer->Metrics()->UpdateLinkedMetrics();
}

void TGlyphContainer::DoPositionGlyphMembers() {
    if (fStates.Contains(gsAutoAttachProcessed)) return;
    DoStateChange({gsAutoAttachProcessed, gsPropertyChanged}, {});
    TGlyphAnchors& anchors = fFontContainer->FeatureSet().Anchors();
    anchors.LockAnchors(this, true);
    try {
        fLayers.DoPositionGlyphMembers();
        // Does nothing if the linked metrics were already processed in this pass; false skips the
        // outline invalidation.
        UpdateLinkedMetrics(false);
    } catch (...) {
        // Each way out must release the lock taken above, so a failure unlocks the anchors before
        // it is passed on.
        anchors.LockAnchors(this, false);
        throw;
    }
    anchors.LockAnchors(this, false);
}

}  // namespace qm
