/*
 * Stores one list of anchors per font master and computes the anchors for other places in the
 * design space. The layer list finds, creates, copies and streams these layers; where a position
 * has no stored layer, it turns to TAnchorLayerInterpolator. That model starts from the default
 * layer's coordinates, and each further master adds a header of deltas against what the earlier
 * headers predict. An instance is the default layer plus the deltas scaled for its tuple. Users of
 * the interpolator call Prepare before Generate, and coordinates stay unrounded until they are set
 * on the target's anchors.
 */
#include "glyph/anchors/AnchorLayers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureSetObject.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

// --- layers

void TVarAnchorLayerMaster::SaveToUniversalStream(TStream& aStream) const {
    // Null anchors count too and are written as a lone false, so the anchors behind them keep
    // their index. One anchor at (10, 20) followed by a null one gives 2, true, 10, 20, false.
    WriteInteger(aStream, int32_t(fAnchors.Count()));
    for (const TOTGPOSAnchor* anchor : fAnchors) {
        WriteBoolean(aStream, !anchor->fIsNULL);
        if (anchor->fIsNULL) continue;
        WriteInteger(aStream, anchor->fXCoord);
        WriteInteger(aStream, anchor->fYCoord);
    }
}

// Adds to the list as it stands, without clearing it. A null record forces no anchor but still
// uses up its index, so the next one lands where it was saved. The scaled values are handed over
// unrounded: 101 at a scale of 0.5 arrives at SetCoordRounded as 50.5.
void TVarAnchorLayerMaster::LoadFromUniversalStream(TStream& aStream, double aScale) {
    const int32_t count = ReadRecordCount(aStream, 1);
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadBoolean(aStream)) continue;
        // Two integers of four bytes each, checked together before either is read.
        CheckAvailable(aStream, 8);
        const int32_t x = ReadInteger(aStream);
        const int32_t y = ReadInteger(aStream);
        fAnchors.ForceAnchor(i)->SetCoordRounded(aScale * x, aScale * y);
    }
}

const TBaseLayer* TVarAnchorLayerPrimary::BaseLayer() const {
    return fMaster;
}

// --- TVarAnchorLayers

TFontContainer* TVarAnchorLayers::Font() const {
    return fFeatureSet != nullptr ? fFeatureSet->FontContainer() : nullptr;
}

// Null stands for the font's default master. With no font the result stays null, and a layer may
// then be kept under a null master.
TFontMaster* TVarAnchorLayers::ResolveMaster(TFontMaster* aMaster) const {
    if (aMaster != nullptr) return aMaster;
    TFontContainer* font = Font();
    return font != nullptr ? font->FontMasters().DefaultMaster() : nullptr;
}

// With no font every index raises, 0 included, so callers that go through here need a feature set
// with a font.
TFontMaster* TVarAnchorLayers::MasterByIndex(int32_t aIndex) const {
    TFontContainer* font = Font();
    if (font == nullptr) RaiseListIndexError(aIndex);
    return font->FontMasters().Items(aIndex);
}

// Compares by identity, not by tuple: two masters at the same position remain distinct. Null finds
// a layer that has no master.
TVarAnchorLayerPrimary* TVarAnchorLayers::FindByLayer(const TBaseLayer* aLayer) const {
    for (TVarAnchorLayerPrimary* layer : *this)
        if (layer->Master() == aLayer) return layer;
    return nullptr;
}

// Builds the result in a separate instance and copies it at the end, so aTarget may itself be a
// layer of this list and still serve as input. With no font there are no axes to interpolate
// along, and the default layer is copied as it is.
void TVarAnchorLayers::Interpolate(const TVarTuple& aTuple, TVarAnchorLayerMaster& aTarget) {
    TFontContainer* font = Font();
    TVarAnchorLayerInterpolated instance(aTuple);
    if (font != nullptr) {
        TAnchorLayerInterpolator interpolator(&font->VariationAxes(), this);
        interpolator.Prepare();
        interpolator.Generate(instance);
    } else if (TVarAnchorLayerPrimary* layer = DefaultMaster()) {
        instance.Anchors().Assign(layer->Anchors());
    }
    aTarget.Anchors().Assign(instance.Anchors());
}

// An existing layer is returned untouched, whatever aInterpolate says. Callers that fill in the
// anchors themselves pass false, which saves building a model for values they would replace.
TVarAnchorLayerPrimary* TVarAnchorLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
    aMaster = ResolveMaster(aMaster);
    if (TVarAnchorLayerPrimary* layer = FindByLayer(aMaster)) return layer;
    auto layer = std::make_unique<TVarAnchorLayerPrimary>(aMaster);
    // Computed before the new layer joins the list, so it does not take part.
    if (aInterpolate && !IsEmpty() && aMaster != nullptr) Interpolate(aMaster->Tuple(), *layer);
    // Taken before the move, which leaves the unique_ptr null; the list owns the layer from then
    // on.
    TVarAnchorLayerPrimary* result = layer.get();
    Add(std::move(layer));
    return result;
}

std::unique_ptr<TVarAnchorLayerInstance> TVarAnchorLayers::InstanceNeededEx(
    const TBaseLayer* aLayer) {
    if (aLayer == nullptr) aLayer = ResolveMaster(nullptr);
    return std::make_unique<TVarAnchorLayerInstance>(*this, aLayer);
}

TVarAnchorLayerPrimary* TVarAnchorLayers::DefaultMaster() const {
    // A lone layer is the answer either way (the writers ask once per anchor).
    if (Count() == 1) return First();
    // Falls back to the first layer when none belongs to the default master, so callers must not
    // assume that the result's master is the default one. Null comes back only for an empty list.
    for (TVarAnchorLayerPrimary* layer : *this)
        if (layer->Master() != nullptr && layer->Master()->IsDefault()) return layer;
    return IsEmpty() ? nullptr : First();
}

void TVarAnchorLayers::ForceDefault(TFontMaster* aMaster) {
    aMaster = ResolveMaster(aMaster);
    if (FindByLayer(aMaster) == nullptr) ForceMaster(aMaster, true);
}

void TVarAnchorLayers::ForceIntersections() {
    TFontContainer* font = Font();
    if (font == nullptr || IsEmpty()) return;
    // One model, built from the layers present before the call.
    TAnchorLayerInterpolator interpolator(&font->VariationAxes(), this);
    interpolator.Prepare();
    // New layers are held here until the loop ends, so the list that the interpolator points to
    // does not change while it generates.
    std::vector<std::unique_ptr<TVarAnchorLayerPrimary>> added;
    for (TFontMaster* master : font->FontMasters()) {
        if (FindByLayer(master) != nullptr) continue;
        TVarAnchorLayerInterpolated instance(master->Tuple());
        interpolator.Generate(instance);
        auto layer = std::make_unique<TVarAnchorLayerPrimary>(master);
        layer->Anchors().Assign(instance.Anchors());
        added.push_back(std::move(layer));
    }
    for (auto& layer : added)
        Add(std::move(layer));
}

TVarAnchorLayerPrimary* TVarAnchorLayers::Reinterpolate(TFontMaster* aFontMaster) {
    aFontMaster = ResolveMaster(aFontMaster);
    TVarAnchorLayerPrimary* layer = FindByLayer(aFontMaster);
    if (layer == nullptr) layer = AddNew<TVarAnchorLayerPrimary>(aFontMaster);
    // Makes CollectMasters pass over this layer, so its old anchors do not enter the model as a
    // master of their own.
    layer->fIgnore = true;
    try {
        Interpolate(aFontMaster != nullptr ? aFontMaster->Tuple() : TVarTuple(), *layer);
    } catch (...) {
        // Without this reset a failed call would leave the layer shut out of every later model.
        layer->fIgnore = false;
        throw;
    }
    layer->fIgnore = false;
    return layer;
}

void TVarAnchorLayers::DeleteMaster(const TFontMaster* aFontMaster) {
    // Runs backwards, because a deletion shifts the items behind it and a forward loop would skip
    // one.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Master() == aFontMaster) Delete(i);
}

void TVarAnchorLayers::DeleteVarLayers() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TFontMaster* master = Items(i)->Master();
        // A layer without a master is removed as well; only layers of a default master stay.
        if (master == nullptr || !master->IsDefault()) Delete(i);
    }
}

void TVarAnchorLayers::Compact() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        Items(i)->Anchors().Compact();
        // Tested after the anchors are compacted, since that step may be what empties the layer.
        // Any layer can go this way, the default one included.
        if (Items(i)->Anchors().IsEmpty()) Delete(i);
    }
}

void TVarAnchorLayers::Assign(const TVarAnchorLayers& aSource) {
    // Clear would otherwise destroy the source before it is read.
    if (&aSource == this) return;
    Clear();
    TFontContainer* sourceFont = aSource.Font();
    for (const TVarAnchorLayerPrimary* source : aSource) {
        // The two lists may belong to different fonts, so masters are matched by position: a layer
        // of the source font's master 2 goes to master 2 of this font. Both fonts must therefore
        // list their masters in the same order.
        const qsizetype index = sourceFont != nullptr
                                    ? sourceFont->FontMasters().IndexOf(source->Master())
                                    : qsizetype(0);
        ForceMaster(MasterByIndex(int32_t(index)), false)->Anchors().Assign(source->Anchors());
    }
}

void TVarAnchorLayers::AssignToComponent(const TVarAnchorLayers& aSource,
                                         qsizetype aComponentIndex) {
    // Component 0 starts the list afresh, so it has to be assigned first; a later call for 0 would
    // discard the other components. Assigning A to 0 and then B to 1 gives a layer its anchors A,
    // B.
    if (aComponentIndex == 0) Clear();
    TFontContainer* sourceFont = aSource.Font();
    for (const TVarAnchorLayerPrimary* source : aSource) {
        // Only the first anchor of each source layer is used, and an empty layer has none to give.
        if (source->Anchors().IsEmpty()) continue;
        const qsizetype index = sourceFont != nullptr
                                    ? sourceFont->FontMasters().IndexOf(source->Master())
                                    : qsizetype(0);
        ForceMaster(MasterByIndex(int32_t(index)), false)
            ->Anchors()
            .ForceAnchor(aComponentIndex)
            ->Assign(*source->Anchors().First());
    }
}

bool TVarAnchorLayers::ContainsAnchor(qsizetype aComponentIndex) const {
    for (const TVarAnchorLayerPrimary* layer : *this)
        if (layer->Anchors().ValidAnchor(aComponentIndex)) return true;
    return false;
}

qsizetype TVarAnchorLayers::MaxComponents() const {
    qsizetype result = 0;
    for (const TVarAnchorLayerPrimary* layer : *this)
        result = std::max(result, layer->Anchors().Count());
    return result;
}

bool TVarAnchorLayers::MatchesComponent(const TVarAnchorLayers& aOther,
                                        qsizetype aComponentIndex) const {
    // This list must be a single-anchor one: its anchor 0 is compared with anchor aComponentIndex
    // of aOther.
    if (MaxComponents() != 1 || !aOther.ContainsAnchor(aComponentIndex)) return false;
    // Holds the masters of both lists. Going through only this list's masters would miss an anchor
    // that aOther has under a further master.
    TFontMasterReferenceList masters;
    CollectMasters(masters);
    aOther.CollectMasters(masters);
    for (TFontMaster* master : masters) {
        const TVarAnchorLayerPrimary* own = FindByLayer(master);
        const TVarAnchorLayerPrimary* other = aOther.FindByLayer(master);
        const TOTGPOSAnchor* a = own != nullptr ? own->Anchors().FindAnchor(0) : nullptr;
        const TOTGPOSAnchor* b =
            other != nullptr ? other->Anchors().FindAnchor(aComponentIndex) : nullptr;
        // An anchor absent on both sides counts as equal, one absent on a single side as a
        // difference.
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a != nullptr && !a->Matches(b)) return false;
    }
    return true;
}

bool TVarAnchorLayers::SameEx(const TVarAnchorLayers& aOther) const {
    // Pairs the layers by their place in the list, whereas MatchesComponent pairs them by master.
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Anchors().Matches(&aOther.Items(i)->Anchors())) return false;
    return true;
}

// True when all layers that have this anchor agree on the coordinate aField selects; layers
// without it are passed over. aValue is set at the first anchor found, so use it only on true:
// 100, 100, 120 returns false with aValue at 100. If no layer has the anchor, the result is false
// and aValue is left alone.
bool TVarAnchorLayers::SameCoordinate(qsizetype aComponentIndex, int16_t TOTGPOSAnchor::*aField,
                                      int32_t& aValue) const {
    bool found = false;
    for (const TVarAnchorLayerPrimary* layer : *this) {
        TOTGPOSAnchor* anchor = nullptr;
        if (!layer->Anchors().ValidAnchor(aComponentIndex, anchor)) continue;
        // found is tested first because aValue still holds the caller's content until an anchor is
        // seen.
        if (found && aValue != anchor->*aField) return false;
        aValue = anchor->*aField;
        found = true;
    }
    return found;
}

bool TVarAnchorLayers::SameX(qsizetype aComponentIndex, int32_t& aValue) const {
    return SameCoordinate(aComponentIndex, &TOTGPOSAnchor::fXCoord, aValue);
}

bool TVarAnchorLayers::SameY(qsizetype aComponentIndex, int32_t& aValue) const {
    return SameCoordinate(aComponentIndex, &TOTGPOSAnchor::fYCoord, aValue);
}

void TVarAnchorLayers::ReferenceAnchor(qsizetype aComponentIndex) {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().ReferenceAnchor(aComponentIndex);
}

void TVarAnchorLayers::ReferenceFirstAnchors(qsizetype aCount) {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().ReferenceFirstAnchors(aCount);
}

void TVarAnchorLayers::LockAnchors(bool aLock) {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().LockAnchors(aLock);
}

void TVarAnchorLayers::RemoveInheritedAnchors() {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().RemoveInheritedAnchors();
}

void TVarAnchorLayers::ClearReferences() {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().ClearReferences();
}

void TVarAnchorLayers::ClearInternalFlags() {
    for (TVarAnchorLayerPrimary* layer : *this)
        layer->Anchors().ClearInternalFlags();
}

void TVarAnchorLayers::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    // Adds to what the caller's list already holds, which lets MatchesComponent gather two lists
    // into one.
    for (const TVarAnchorLayerPrimary* layer : *this)
        if (layer->Master() != nullptr) aFontMasters.AddUnique(layer->Master());
}

TDeleteRange TVarAnchorLayers::ContainsMasterMarkedForDeletion() const {
    qsizetype marked = 0;
    for (const TVarAnchorLayerPrimary* layer : *this)
        if (layer->Master() != nullptr && layer->Master()->MarkedForDeletion()) ++marked;
    // Comes before the test for zero, so an empty list answers drAll. Layers without a master
    // count as unmarked: one marked layer out of three gives drSome.
    if (marked == Count()) return drAll;
    return marked == 0 ? drNone : drSome;
}

void TVarAnchorLayers::SaveToProjectStream(TStream& aStream) const {
    TFontContainer* font = Font();
    WriteInteger(aStream, int32_t(Count()));
    for (const TVarAnchorLayerPrimary* layer : *this) {
        // A master is stored as its position in the font, so the font must have the same masters
        // in the same order when LoadFromStreamGY14 reads the index back.
        const qsizetype index =
            font != nullptr ? font->FontMasters().IndexOf(layer->Master()) : qsizetype(0);
        WriteInteger(aStream, int32_t(index));
        layer->Anchors().SaveToStreamGY14(aStream);
    }
}

void TVarAnchorLayers::LoadFromStreamGY14(TStream& aStream) {
    Clear();
    // A master index and an anchor count.
    const int32_t count = ReadRecordCount(aStream, 4 + 4);
    for (int32_t i = 0; i < count; ++i) {
        // The font's masters must be in place before this runs, as the index is looked up at once.
        // The layer is created without interpolation because its anchors follow in the stream.
        TFontMaster* master = MasterByIndex(ReadInteger(aStream));
        ForceMaster(master, false)->Anchors().LoadFromStreamGY14(aStream);
    }
}

// --- TVarAnchorLayerInstance

TVarAnchorLayerInstance::TVarAnchorLayerInstance(TVarAnchorLayers& aLayers,
                                                 const TBaseLayer* aLayer) {
    // A stored layer is used directly if its master is enabled and it has an existing anchor.
    // fLayer then points into the list, so changes made through it reach the stored anchors, and
    // it is valid only as long as that layer stays there.
    if (aLayer != nullptr && aLayer->Enabled()) {
        TVarAnchorLayerPrimary* layer = aLayers.FindByLayer(aLayer);
        if (layer != nullptr && layer->Anchors().ContainsExistingAnchors()) fLayer = layer;
    }
    if (fLayer != nullptr) return;
    // From here on the anchors are computed. With a null aLayer the tuple stays as constructed.
    TVarTuple tuple;
    if (aLayer != nullptr) tuple.Assign(aLayer->Tuple());
    auto owned = std::make_unique<TVarAnchorLayerInterpolated>(tuple);
    TFontContainer* font = aLayers.Font();
    if (font != nullptr) {
        TAnchorLayerInterpolator interpolator(&font->VariationAxes(), &aLayers);
        interpolator.Prepare();
        interpolator.Generate(*owned);
    } else if (TVarAnchorLayerPrimary* layer = aLayers.DefaultMaster()) {
        owned->Anchors().Assign(layer->Anchors());
    }
    // Taken before the move; the object itself stays where it is, so the pointer remains good
    // while fOwned holds it.
    fLayer = owned.get();
    fOwned = std::move(owned);
    fOwnsLayer = true;
}

// Only sets up a layer at the tuple of aLayer and interpolates nothing; the caller supplies the
// anchors.
TVarAnchorLayerInstance::TVarAnchorLayerInstance(const TBaseLayer* aLayer) {
    TVarTuple tuple;
    if (aLayer != nullptr) tuple.Assign(aLayer->Tuple());
    fOwned = std::make_unique<TVarAnchorLayerInterpolated>(tuple);
    fLayer = fOwned.get();
    fOwnsLayer = true;
}

TVarAnchorLayerInstance::~TVarAnchorLayerInstance() = default;

// --- the variation model of anchors

bool TAnchorVariationHeaderEx::Useless() const {
    // Default coordinates are whole numbers, so a shift below half a unit is lost in rounding when
    // it acts alone: 100 + 0.4 is 100 again. Deltas of (0.4, -0.3) are useless, (0.5, 0) is kept,
    // and an empty list is useless too.
    for (qsizetype i = 0; i < fDeltas.Count(); ++i)
        if (std::abs(fDeltas[i].X) >= 0.5 || std::abs(fDeltas[i].Y) >= 0.5) return false;
    return true;
}

// Adds this header's share to the running sums, which Predict starts with the default coordinates.
// A delta of (40, -10) at a scalar of 0.5 moves (100, 200) to (120, 195). A scalar of 0 means the
// header has no effect at this tuple.
void TAnchorVariationHeaderEx::Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple,
                                     bool aAllowExtrapolation) const {
    const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
    if (s == 0) return;
    for (qsizetype i = 0; i < fDeltas.Count() && i < aCombinedDeltas.Count(); ++i) {
        TCoordinatePoint sum = aCombinedDeltas[i];
        sum.X += fDeltas[i].X * s;
        sum.Y += fDeltas[i].Y * s;
        aCombinedDeltas.SetItems(i, sum);
    }
}

// Takes the plain difference between two layers, where AddVariation subtracts a prediction
// instead. Each anchor of the default layer gets an entry, an unchanged point if it is missing on
// either side, so a delta's index remains the component index.
void TAnchorVariationHeaderEx::BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault,
                                           const TVarAnchorLayerMaster& aMasterPeak) {
    fDeltas.Clear();
    const TOTGPOSAnchorList& from = aMasterDefault.Anchors();
    const TOTGPOSAnchorList& to = aMasterPeak.Anchors();
    for (qsizetype i = 0; i < from.Count(); ++i) {
        TOTGPOSAnchor* a = nullptr;
        TOTGPOSAnchor* b = nullptr;
        TCoordinatePoint delta;
        if (from.ValidAnchor(i, a) && to.ValidAnchor(i, b)) {
            delta.X = double(b->fXCoord) - a->fXCoord;
            delta.Y = double(b->fYCoord) - a->fYCoord;
        }
        fDeltas.Add(delta);
    }
}

TCoordinatePoint TAnchorVariationHeaderEx::GetSingleDelta(qsizetype aComponentIndex) const {
    return aComponentIndex >= 0 && aComponentIndex < fDeltas.Count() ? fDeltas[aComponentIndex]
                                                                     : TCoordinatePoint();
}

// Measures how far the first header is from being aFactor times the second, as the largest gap in
// X or Y. Deltas (20, 10) against (42, 20) at a factor of 0.5 give max(|20 - 21|, |10 - 10|) = 1.
// The shorter list is filled up with default points.
double TAnchorVariationHeadersEx::DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2,
                                                 double aFactor) const {
    const TCoordinatePointList& a = Header(aIndex1)->Deltas();
    const TCoordinatePointList& b = Header(aIndex2)->Deltas();
    double result = 0;
    for (qsizetype i = 0; i < std::max(a.Count(), b.Count()); ++i) {
        const TCoordinatePoint p = i < a.Count() ? a[i] : TCoordinatePoint();
        const TCoordinatePoint q = i < b.Count() ? b[i] : TCoordinatePoint();
        result = std::max({result, std::abs(p.X - aFactor * q.X), std::abs(p.Y - aFactor * q.Y)});
    }
    return result;
}

TCoordinatePointList TAnchorVariationHeadersEx::Predict(const TVarTuple& aTuple,
                                                        bool aAllowExtrapolation) const {
    TCoordinatePointList result;
    const auto* defaultLayer = static_cast<const TVarAnchorLayerMaster*>(fDefault);
    if (defaultLayer == nullptr) return result;
    // Null anchors get a point as well, which keeps the indexes in step with the deltas.
    for (const TOTGPOSAnchor* anchor : defaultLayer->Anchors())
        result.Add({double(anchor->fXCoord), double(anchor->fYCoord)});
    for (qsizetype h = 0; h < Count(); ++h)
        Header(h)->Apply(result, aTuple, aAllowExtrapolation);
    return result;
}

void TAnchorVariationHeadersEx::InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer,
                                                      bool aAllowExtrapolation) const {
    auto* defaultLayer = static_cast<TVarAnchorLayerMaster*>(fDefault);
    if (defaultLayer == nullptr) {
        aLayer.Anchors().Clear();
        return;
    }
    const TBaseLayer* base = aLayer.BaseLayer();
    // Worked out before any anchor of aLayer changes, because aLayer may be the default layer that
    // Predict reads.
    const TCoordinatePointList points =
        Predict(base != nullptr ? base->Tuple() : TVarTuple(), aAllowExtrapolation);
    // Gives the target the default layer's anchor count and null flags; the loop then replaces
    // only the coordinates. An anchor that is null in the default layer thus stays null in every
    // instance, even if other masters have it.
    if (&aLayer != defaultLayer) aLayer.Anchors().Assign(defaultLayer->Anchors());
    TOTGPOSAnchorList& anchors = aLayer.Anchors();
    for (qsizetype i = 0; i < anchors.Count() && i < points.Count(); ++i)
        if (!anchors.Items(i)->fIsNULL) anchors.Items(i)->SetCoordRounded(points[i].X, points[i].Y);
}

// The default layer is chosen once, here, and the list is only pointed to. Both must outlive the
// interpolator, and aLayers must not be null.
TAnchorLayerInterpolator::TAnchorLayerInterpolator(const TVariationAxes* aVariationAxes,
                                                   TVarAnchorLayers* aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fLayers(aLayers),
      fAnchorVariationHeaders(
          std::make_unique<TAnchorVariationHeadersEx>(aLayers->DefaultMaster())) {}

TAnchorLayerInterpolator::~TAnchorLayerInterpolator() = default;

void TAnchorLayerInterpolator::Generate(TVarAnchorLayerMaster& aLayer) const {
    // Instances may be extrapolated, while AddVariation predicts at a master's own tuple with
    // extrapolation off.
    fAnchorVariationHeaders->InterpolateFromDeltas(aLayer, true);
}

TFontMaster* TAnchorLayerInterpolator::GetDefaultMaster() const {
    TVarAnchorLayerPrimary* layer = fLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

void TAnchorLayerInterpolator::CollectMasters() {
    for (TVarAnchorLayerPrimary* layer : *fLayers)
        if (!layer->fIgnore && layer->Master() != nullptr && layer->Master()->Enabled() &&
            layer->Anchors().ContainsExistingAnchors())
            fMasters.push_back(layer->Master());
}

// The order of calls matters: each header covers only what the earlier ones leave unexplained. If
// the default x is 100, the headers so far predict 130 at this master and its layer has 150, the
// new delta is 20, not 50.
void TAnchorLayerInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                            const TVarTuple& aEndTuple) {
    TVarAnchorLayerPrimary* layer = fLayers->FindByLayer(&aMaster);
    if (layer == nullptr) return;
    // Deltas against the unrounded prediction, so that rounding happens once,
    // when an instance is made.
    const TCoordinatePointList prediction =
        fAnchorVariationHeaders->Predict(aMaster.Tuple(), false);
    auto header = std::make_unique<TAnchorVariationHeaderEx>(aStartTuple, aMaster.Tuple(),
                                                             aEndTuple, fVariationAxes);
    const TVarAnchorLayerPrimary* defaultLayer = fLayers->DefaultMaster();
    // With no default layer the prediction is empty, so the loop body never touches a null
    // defaultLayer.
    for (qsizetype i = 0; i < prediction.Count(); ++i) {
        TOTGPOSAnchor* peak = nullptr;
        TCoordinatePoint delta;
        // An anchor missing on either side still gets its entry, without a shift, to hold the
        // index.
        if (defaultLayer->Anchors().ValidAnchor(i) && layer->Anchors().ValidAnchor(i, peak)) {
            delta.X = peak->fXCoord - prediction[i].X;
            delta.Y = peak->fYCoord - prediction[i].Y;
        }
        header->Deltas().Add(delta);
    }
    if (!header->Useless()) fAnchorVariationHeaders->Add(std::move(header));
}

}  // namespace qm
