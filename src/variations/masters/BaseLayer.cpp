/*
 * Implements the behaviour shared by layers and the holder that tracks a current layer. The holder
 * either points to a layer owned elsewhere or owns a private interpolated one; its raw pointer,
 * ownership flag and smart pointer have to change together, which is why replacement passes
 * through FreeOwned. Axis insertions, deletions and moves are forwarded only to an owned layer,
 * keeping its tuple in step with the axes.
 */
#include "variations/masters/BaseLayer.h"

#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

void TBaseLayer::SetEnabled(bool aEnabled) {
    fEnabled = aEnabled;
    // Runs on every call, even when the flag keeps its value, so overrides must tolerate repeats.
    EnabledChanged();
}

bool TBaseLayer::IsMaster() const {
    const TLayerType type = LayerType();
    return type == ltPrimaryMaster || type == ltIntermediateMaster;
}

TFontMaster* TBaseLayer::AsMaster() {
    auto* master = dynamic_cast<TFontMaster*>(this);
    if (master == nullptr)
        throw Exception(QStringLiteral("Error TBaseLayer.GetAsMaster but no master!"));
    return master;
}

const TFontMaster* TBaseLayer::AsMaster() const {
    // The cast lets both overloads share one check; the result is const again for the caller.
    return const_cast<TBaseLayer*>(this)->AsMaster();
}

bool TBaseLayer::IsDefault() const {
    const auto* master = dynamic_cast<const TFontMaster*>(this);
    return master != nullptr && master->Owner() != nullptr &&
           master->Owner()->DefaultMaster() == master;
}

bool TBaseLayer::IsVisible() const {
    const auto* master = dynamic_cast<const TFontMaster*>(this);
    return master != nullptr && master->Visible();
}

int32_t TBaseLayer::Compare(const TBaseLayer& aBaseLayer) const {
    const int32_t result = CompareVarTuples(Tuple(), aBaseLayer.Tuple());
    if (result != 0) return result;
    return Name().compare(aBaseLayer.Name(), Qt::CaseSensitive);
}

TLayerInterpolated::TLayerInterpolated(const TVarTuple& aTuple) {
    fTuple.Assign(aTuple);
}

void TLayerInterpolated::AddVariationAxis(int32_t aIndex) {
    // The new entry is 0, the axis default, so the layer keeps its place on the existing axes. An
    // index out of range appends.
    InsertAxisEntry(fTuple, aIndex, 0.0);
}

void TLayerInterpolated::DeleteVariationAxis(int32_t aIndex) {
    fTuple.Delete(aIndex);
}

void TLayerInterpolated::MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex) {
    MoveAxisEntry(fTuple, aFromIndex, aToIndex);
}

TBaseLayerInstance::TBaseLayerInstance() = default;
TBaseLayerInstance::~TBaseLayerInstance() = default;

void TBaseLayerInstance::FreeOwned() {
    fOwned.reset();
    fOwnsLayer = false;
    fLayer = nullptr;
}

void TBaseLayerInstance::SetLayer(TBaseLayer* aLayer) {
    if (aLayer != nullptr && aLayer->LayerType() == ltInterpolated) {
        // Handles being passed the layer already owned, since SetInstance copies the tuple before
        // freeing anything.
        SetInstance(aLayer->Tuple());
        return;
    }
    FreeOwned();
    fLayer = aLayer;
}

void TBaseLayerInstance::SetInstance(const TVarTuple& aTuple) {
    // The tuple may belong to the layer about to be freed.
    auto layer = std::make_unique<TLayerInterpolated>(aTuple);
    FreeOwned();
    fOwned = std::move(layer);
    fLayer = fOwned.get();
    fOwnsLayer = true;
}

void TBaseLayerInstance::Assign(const TBaseLayerInstance& aSource) {
    // An owned layer is duplicated so that each holder frees its own; a referenced layer, or null,
    // is passed on as a pointer.
    if (aSource.fOwnsLayer && aSource.fLayer != nullptr)
        SetInstance(aSource.fLayer->Tuple());
    else
        SetLayer(aSource.fLayer);
}

bool TBaseLayerInstance::Matches(const TBaseLayer* aLayer) const {
    // With a null on either side, only two nulls match.
    if (fLayer == nullptr || aLayer == nullptr) return fLayer == aLayer;
    if (fLayer->LayerType() != aLayer->LayerType()) return false;
    if (aLayer->LayerType() == ltInterpolated) return fLayer->Tuple().Equals(&aLayer->Tuple());
    return fLayer == aLayer;
}

void TBaseLayerInstance::AddVariationAxis(int32_t aIndex) {
    if (fOwned) fOwned->AddVariationAxis(aIndex);
}

void TBaseLayerInstance::DeleteVariationAxis(int32_t aIndex) {
    if (fOwned) fOwned->DeleteVariationAxis(aIndex);
}

void TBaseLayerInstance::MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex) {
    if (fOwned) fOwned->MoveVariationAxis(aFromIndex, aToIndex);
}

}  // namespace qm
