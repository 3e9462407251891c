#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/GlyphModel.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/VariationModel.h"

// The positioning values of the layout model: one value per master, the
// binary ValueRecord in both directions and the variation model of the values.

namespace qm {

class TByteReader;
class TStream;
class TFontContainer;
class TFontMaster;
class TOpenTypeFeatureSet;
class TTableOptimizer;
class TVariationDeltaCache;
class TAbstractFeatureSetLookupSub;

// The OpenType ValueFormat bits.
enum TValueFormat : uint16_t {
    vfXPlacement = 0x0001,
    vfYPlacement = 0x0002,
    vfXAdvance = 0x0004,
    vfYAdvance = 0x0008,
    vfXPlaDevice = 0x0010,
    vfYPlaDevice = 0x0020,
    vfXAdvDevice = 0x0040,
    vfYAdvDevice = 0x0080,
};
using TValueFormats = uint16_t;

class TOTGPOSValue : public TObjectEx {
public:
    int16_t XPlacement = 0;
    int16_t YPlacement = 0;
    int16_t XAdvance = 0;
    int16_t YAdvance = 0;

    bool Empty() const {
        return XPlacement == 0 && YPlacement == 0 && XAdvance == 0 && YAdvance == 0;
    }
    void Clear() { XPlacement = YPlacement = XAdvance = YAdvance = 0; }
    void Assign(const TOTGPOSValue& aValue);
    bool Matches(const TOTGPOSValue* aValue) const;
    bool HasEqualValues(const TOTGPOSValue& aValue, int32_t aMaxDiff) const;
    // The low four bits of the fields that are not 0.
    TValueFormats ValueFormats() const;
    // 0 XPlacement, 1 YPlacement, 2 XAdvance, 3 YAdvance; others read 0 and write nothing.
    int16_t ValueByFormat(int32_t aIndex) const;
    void SetValueByFormat(int32_t aIndex, int16_t aValue);
    QString ToInfoString() const;
    // Four little-endian int16: XPlacement, YPlacement, XAdvance, YAdvance.
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);
};

// The value at one layer of the design space.
class TGPOSValueLayerMaster : public TObjectEx {
public:
    TOTGPOSValue& Value() { return fValue; }
    const TOTGPOSValue& Value() const { return fValue; }
    virtual const TBaseLayer* BaseLayer() const = 0;
    void Clear() { fValue.Clear(); }

private:
    TOTGPOSValue fValue;
};

// Pooled: a font's pair adjustments hold thousands of values, each with its layer.
class TGPOSValueLayerMasterPrimary : public TGPOSValueLayerMaster, public TPooledObject {
public:
    explicit TGPOSValueLayerMasterPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
    TFontMaster* Master() const { return fMaster; }
    bool Ignore() const { return fIgnore; }
    void SetIgnore(bool aValue) { fIgnore = aValue; }
    const TBaseLayer* BaseLayer() const override;
    void Assign(const TGPOSValueLayerMasterPrimary& aSource);

private:
    TFontMaster* fMaster;
    bool fIgnore = false;
};

class TGPOSValueLayerIntermediate : public TGPOSValueLayerMaster {
public:
    explicit TGPOSValueLayerIntermediate(const TVarTuple& aTuple)
        : fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}
    const TBaseLayer* BaseLayer() const override { return fLayer.get(); }

private:
    std::unique_ptr<TLayerInterpolated> fLayer;
};

// A value computed on the fly for a location.
class TGPOSValueLayerInterpolated : public TGPOSValueLayerIntermediate {
public:
    using TGPOSValueLayerIntermediate::TGPOSValueLayerIntermediate;
};

class TGPOSLayerInstance;

// The values of one record, one layer per master.
class TGPOSValueLayers : public TObjectList<TGPOSValueLayerMasterPrimary> {
public:
    explicit TGPOSValueLayers(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TFontContainer* Font() const;

    TGPOSValueLayerMasterPrimary* AddMaster(TFontMaster* aMaster);
    TGPOSValueLayerMasterPrimary* FindByLayer(const TBaseLayer* aLayer) const;
    // The font's default master's layer, else the first; nil for an empty list.
    TGPOSValueLayerMasterPrimary* DefaultMaster() const;
    // The default master's value; an empty list stands for one empty value.
    const TOTGPOSValue& DefaultValue() const;
    TGPOSValueLayerMasterPrimary* ForceMaster(TFontMaster* aMaster, bool aInterpolate);
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    TGPOSValueLayerMasterPrimary* Reinterpolate(TFontMaster* aFontMaster);
    std::unique_ptr<TGPOSLayerInstance> InstanceNeededEx(const TBaseLayer* aLayer);
    void LayersToDefault();
    void ClearValues();
    void SetEmpty();
    bool AllEmpty() const;
    void DeleteMaster(const TFontMaster* aFontMaster);
    void DeleteVarLayers();
    TDeleteRange ContainsMasterMarkedForDeletion() const;
    TValueFormats GetValueFormats() const;
    bool Matches(const TGPOSValueLayers& aOther) const;
    void Assign(const TGPOSValueLayers& aSource);

    // The binary ValueRecord of the fields in aFields at aRecord's position;
    // device offsets count from aParent's start. The item variation store is
    // asked through aDeltas, which the records of one sub-table share.
    void ReadValueRecord(TByteReader& aRecord, const TByteReader& aParent, TValueFormats aFields,
                         TVariationDeltaCache& aDeltas);
    // The same for a record read alone.
    void ReadValueRecord(TByteReader& aRecord, const TByteReader& aParent, TValueFormats aFields);

    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);
    void LoadFromStreamGY13(TStream& aStream);

private:
    // The value interpolated at aLayer's location from the layers that take part.
    void Interpolate(const TBaseLayer& aLayer, TGPOSValueLayerMaster& aTarget);

    TOpenTypeFeatureSet* fFeatureSet;
};

// The value at one location: a stored layer, or one interpolated and owned.
class TGPOSLayerInstance : public TObjectEx {
public:
    TGPOSLayerInstance(TGPOSValueLayers& aLayers, const TBaseLayer* aLayer);
    ~TGPOSLayerInstance() override;
    bool OwnsLayer() const { return fOwnsLayer; }
    TGPOSValueLayerMaster* Layer() const { return fLayer; }

private:
    bool fOwnsLayer = false;
    TGPOSValueLayerMaster* fLayer = nullptr;
    std::unique_ptr<TGPOSValueLayerMaster> fOwned;
};

// XPlacement, YPlacement, XAdvance, YAdvance deltas.
class TGPOSValueHeader : public TVarIntegerHeader {
public:
    using TVarIntegerHeader::TVarIntegerHeader;
    bool Useless() const override { return fDeltas.AllZero(); }
    void Apply(TSingleList& aDoubleList, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
    void BuildDeltas(const TGPOSValueLayerMaster& aMasterDefault,
                     const TGPOSValueLayerMaster& aMasterPeak);
    // The delta of the field whose device bit is aValueFormat; 0 for any other value.
    int32_t GetSingleValue(TValueFormats aValueFormat) const;
};

class TGPOSValueHeaders : public TObjectVarIntegerHeaderList {
public:
    explicit TGPOSValueHeaders(TGPOSValueLayerMaster* aDefault);
    TGPOSValueHeader* Header(qsizetype aIndex) const {
        return static_cast<TGPOSValueHeader*>(Items(aIndex));
    }
    void InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer, bool aAllowExtrapolation) const;
};

class TGPOSValueInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TGPOSValueInterpolator(const TVariationAxes* aVariationAxes, TGPOSValueLayers* aLayers);
    ~TGPOSValueInterpolator() override;

    TGPOSValueHeaders& GPOSValueHeaders() const { return *fGPOSValueHeaders; }
    void Generate(TGPOSValueLayerMaster& aInstance) const;

protected:
    TFontMaster* GetDefaultMaster() const override;
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void CollectMasters() override;
    void AfterPrepare() override { fGPOSValueHeaders->DoCombineEx(); }

private:
    TGPOSValueLayers* fLayers;
    std::unique_ptr<TGPOSValueHeaders> fGPOSValueHeaders;
};

// A VariationIndex read for one field: ValueFormat holds the device bit number 4..7.
class TVarValValueRecord : public TVarValueRecord {
public:
    int16_t ValueFormat = 0;
};

// The binary ValueRecord writers shared by the positioning sub-tables.
void WriteValueRecordValues(TStream& aStream, TValueFormats aValueFormat,
                            const TOTGPOSValue& aValue);
void WriteValueRecord(TStream& aStream, TValueFormats aValueFormat, TTableOptimizer& aOptimizer,
                      TGPOSValueLayers& aLayers);
void WriteEmptyValueRecord(TStream& aStream, TValueFormats aValueFormat);

}  // namespace qm
