#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "glyph/anchors/Anchors.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "variations/masters/BaseLayer.h"
#include "variations/model/VariationModel.h"

// The positions of one anchor set per master, and the anchors at any other
// location, interpolated from the masters that hold defined anchors.

namespace qm {

class TStream;
class TFontContainer;
class TFontMaster;
class TFontMasterReferenceList;
class TOpenTypeFeatureSet;

class TVarAnchorLayerMaster : public TObjectEx, public TPooledObject {
public:
    TOTGPOSAnchorList& Anchors() { return fAnchors; }
    const TOTGPOSAnchorList& Anchors() const { return fAnchors; }
    // The location the layer belongs to.
    virtual const TBaseLayer* BaseLayer() const = 0;

    // An int32 count; per anchor a defined flag byte, then int32 x and y when set.
    void SaveToUniversalStream(TStream& aStream) const;
    void LoadFromUniversalStream(TStream& aStream, double aScale);

private:
    TOTGPOSAnchorList fAnchors;
};

class TVarAnchorLayerPrimary : public TVarAnchorLayerMaster {
public:
    explicit TVarAnchorLayerPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
    TFontMaster* Master() const { return fMaster; }
    const TBaseLayer* BaseLayer() const override;
    // Set only while the layer itself is being recomputed.
    bool fIgnore = false;

private:
    TFontMaster* fMaster;
};

class TVarAnchorLayerIntermediate : public TVarAnchorLayerMaster {
public:
    explicit TVarAnchorLayerIntermediate(const TVarTuple& aTuple)
        : fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}
    const TBaseLayer* BaseLayer() const override { return fLayer.get(); }

private:
    std::unique_ptr<TLayerInterpolated> fLayer;
};

// Anchors computed at a location.
class TVarAnchorLayerInterpolated : public TVarAnchorLayerIntermediate {
public:
    using TVarAnchorLayerIntermediate::TVarAnchorLayerIntermediate;
};

class TVarAnchorLayerInstance;

// The per-master layers of one anchor set; at most one layer per master.
class TVarAnchorLayers : public TObjectList<TVarAnchorLayerPrimary>, public TPooledObject {
public:
    explicit TVarAnchorLayers(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TFontContainer* Font() const;

    TVarAnchorLayerPrimary* FindByLayer(const TBaseLayer* aLayer) const;
    // A nil master stands for the font's default master.
    TVarAnchorLayerPrimary* ForceMaster(TFontMaster* aMaster, bool aInterpolate);
    // The anchors at aLayer (nil: the default master); the caller frees it.
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(const TBaseLayer* aLayer);
    // The default master's layer, else the first; nil when empty.
    TVarAnchorLayerPrimary* DefaultMaster() const;
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    TVarAnchorLayerPrimary* Reinterpolate(TFontMaster* aFontMaster);
    void DeleteMaster(const TFontMaster* aFontMaster);
    void DeleteVarLayers();
    void SetEmpty() { Clear(); }
    bool IsNull() const { return IsEmpty(); }
    void Compact();
    // Masters are matched by their index in the masters of each font.
    void Assign(const TVarAnchorLayers& aSource);
    void AssignToComponent(const TVarAnchorLayers& aSource, qsizetype aComponentIndex);
    bool ContainsAnchor(qsizetype aComponentIndex) const;
    qsizetype MaxComponents() const;
    bool MatchesComponent(const TVarAnchorLayers& aOther, qsizetype aComponentIndex) const;
    bool SameEx(const TVarAnchorLayers& aOther) const;
    bool SameX(qsizetype aComponentIndex, int32_t& aValue) const;
    bool SameY(qsizetype aComponentIndex, int32_t& aValue) const;
    void ReferenceAnchor(qsizetype aComponentIndex);
    void ReferenceFirstAnchors(qsizetype aCount);
    void LockAnchors(bool aLock);
    void RemoveInheritedAnchors();
    void ClearReferences();
    void ClearInternalFlags();
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
    TDeleteRange ContainsMasterMarkedForDeletion() const;

    // An int32 layer count; per layer the master's index, then its anchors.
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);

private:
    bool SameCoordinate(qsizetype aComponentIndex, int16_t TOTGPOSAnchor::*aField,
                        int32_t& aValue) const;
    TFontMaster* ResolveMaster(TFontMaster* aMaster) const;
    TFontMaster* MasterByIndex(int32_t aIndex) const;
    // The anchors at aLayer's location from the layers that take part.
    void Interpolate(const TVarTuple& aTuple, TVarAnchorLayerMaster& aTarget);

    TOpenTypeFeatureSet* fFeatureSet;
};

// The anchors of a set at one location: a stored layer, or one interpolated
// and owned.
class TVarAnchorLayerInstance : public TObjectEx {
public:
    TVarAnchorLayerInstance(TVarAnchorLayers& aLayers, const TBaseLayer* aLayer);
    // An empty interpolated layer at aLayer's location.
    explicit TVarAnchorLayerInstance(const TBaseLayer* aLayer);
    ~TVarAnchorLayerInstance() override;

    bool OwnsLayer() const { return fOwnsLayer; }
    TVarAnchorLayerMaster* Layer() const { return fLayer; }
    TOTGPOSAnchorList& Anchors() const { return fLayer->Anchors(); }

private:
    bool fOwnsLayer = false;
    TVarAnchorLayerMaster* fLayer = nullptr;
    std::unique_ptr<TVarAnchorLayerMaster> fOwned;
};

// One point delta per anchor index.
class TAnchorVariationHeaderEx : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;

    TCoordinatePointList& Deltas() { return fDeltas; }
    const TCoordinatePointList& Deltas() const { return fDeltas; }
    bool Useless() const override;
    void Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple,
               bool aAllowExtrapolation) const;
    // Only indexes defined in both layers move.
    void BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault,
                     const TVarAnchorLayerMaster& aMasterPeak);
    TCoordinatePoint GetSingleDelta(qsizetype aComponentIndex) const;

private:
    TCoordinatePointList fDeltas;
};

class TAnchorVariationHeadersEx : public TObjectVarHeaderList {
public:
    explicit TAnchorVariationHeadersEx(TVarAnchorLayerMaster* aDefault)
        : TObjectVarHeaderList(aDefault) {}
    TAnchorVariationHeaderEx* Header(qsizetype aIndex) const {
        return static_cast<TAnchorVariationHeaderEx*>(Items(aIndex));
    }
    double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const override;
    // The default layer's points moved by every header at aTuple, unrounded.
    TCoordinatePointList Predict(const TVarTuple& aTuple, bool aAllowExtrapolation) const;
    // The default layer's anchors moved by every header at aLayer's location.
    void InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer, bool aAllowExtrapolation) const;
};

// The anchor model of one set: masters whose layer is not ignored, whose
// master is enabled and whose anchors hold at least one defined entry.
class TAnchorLayerInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TAnchorLayerInterpolator(const TVariationAxes* aVariationAxes, TVarAnchorLayers* aLayers);
    ~TAnchorLayerInterpolator() override;

    TAnchorVariationHeadersEx& AnchorVariationHeaders() const { return *fAnchorVariationHeaders; }
    void Generate(TVarAnchorLayerMaster& aLayer) const;

protected:
    TFontMaster* GetDefaultMaster() const override;
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void CollectMasters() override;
    void AfterPrepare() override { fAnchorVariationHeaders->DoCombineEx(); }

private:
    TVarAnchorLayers* fLayers;
    std::unique_ptr<TAnchorVariationHeadersEx> fAnchorVariationHeaders;
};

}  // namespace qm
