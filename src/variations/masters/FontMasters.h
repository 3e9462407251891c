#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"
#include "variations/masters/FontMaster.h"

namespace qm {

class TStream;
class TVariationAxes;
class TDSLocation;
class TBaseLayer;
class TVariationMetrics;
class TMetricsExtended;
class TFontMetricsInterpolator;
class TFontMetricsExInterpolator;
struct TCombinedMasterProperties;

// The font-wide metrics of any layer: a primary master's own, or values
// interpolated for the layer, owned here.
class TMetricsInstance : public TObjectEx {
public:
    TMetricsInstance(TVariationMetrics* aMetrics, TMetricsExtended* aMetricsEx);
    TMetricsInstance(std::unique_ptr<TVariationMetrics> aMetrics,
                     std::unique_ptr<TMetricsExtended> aMetricsEx);
    ~TMetricsInstance() override;

    bool OwnsLayer() const { return fOwnsLayer; }
    TVariationMetrics& Metrics() const { return *fMetrics; }
    TMetricsExtended& MetricsEx() const { return *fMetricsEx; }

private:
    bool fOwnsLayer;
    TVariationMetrics* fMetrics;
    TMetricsExtended* fMetricsEx;
    std::unique_ptr<TVariationMetrics> fOwnedMetrics;
    std::unique_ptr<TMetricsExtended> fOwnedMetricsEx;
};

// The masters of a font. Every font has a default master, a primary one at
// the default location, also a font without axes. The font-metrics
// interpolators are built on first use and dropped by InvalidateInstance on
// every change of masters, tuples, layer types or the default.
class TFontMasters : public TObjectList<TFontMaster> {
public:
    explicit TFontMasters(TVariationAxes* aVariationAxes);
    ~TFontMasters() override;

    TVariationAxes* VariationAxes() const { return fVariationAxes; }
    TFontMaster* DefaultMaster() const { return fDefaultMaster; }
    // Makes the master primary first.
    void SetDefaultMaster(TFontMaster* aMaster);

    TFontMaster* InsertMasterAt(qsizetype aIndex, const TVarTuple& aTuple,
                                bool aInterpolateMetrics);
    TFontMaster* AppendMaster(const TVarTuple& aTuple, bool aInterpolateMetrics);
    TFontMaster* AddDefault();
    // A primary master with the default master's metrics.
    TFontMaster* AddMaster(const TVarTuple& aTuple);
    TFontMaster* AddMaster();
    TFontMaster* InsertMaster(qsizetype aIndex);
    // The master at the tuple, made with interpolated metrics when missing.
    // With aNeutralize the caller's tuple is neutralised first.
    TFontMaster* ForceMaster(TVarTuple& aTuple, bool aNeutralize);
    TFontMaster* ForceByLocation(const TDSLocation& aLocation, bool aSameName);
    void ForceIntersections(const TVarCoordinates& aMinimum, const TVarCoordinates& aDefault,
                            const TVarCoordinates& aMaximum);
    void ForcePrimary(TFontMaster* aMaster);
    void ForceIntermediate(TFontMaster* aMaster);
    void Reinterpolate(TFontMaster* aMaster);

    void DeleteMaster(qsizetype aIndex);
    void DeleteNonDefault();
    void ClearFull();
    // ClearFull; the default is gone with its master.
    void Clear() { ClearFull(); }
    void Assign(const TFontMasters& aSource);

    TFontMaster* FindByTuple(const TVarTuple& aTuple) const;
    TFontMaster* FindByCoordinates(const TVarCoordinates& aCoordinates) const;
    TFontMaster* FindByName(const QString& aName) const;
    TFontMaster* FindByID(const QString& aID) const;
    TFontMaster* FindByLayer(const TBaseLayer* aLayer) const;
    TFontMaster* FindByLocation(const TDSLocation& aLocation, bool aSameName) const;
    TFontMaster* FindNextLayer(const TBaseLayer* aLayer) const;
    TFontMaster* FindPreviousLayer(const TBaseLayer* aLayer) const;

    // The metrics of aLayer: a primary master's own, by reference, else
    // values interpolated for it and owned by the result. Nothing is made on
    // the heap for a primary master.
    TMetricsInstance MetricsOf(const TBaseLayer* aLayer);
    // MetricsOf's answer on the heap; the caller owns the result.
    std::unique_ptr<TMetricsInstance> MetricsNeeded(const TBaseLayer* aLayer);
    void InterpolateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx);
    TFontMetricsInterpolator* Interpolator();
    TFontMetricsExInterpolator* InterpolatorEx();
    void ForceInterpolators();
    void InvalidateInstance();
    bool HasVariableMetrics();
    void NormalizeCaret();

    void ForceUniqueName(TFontMaster* aMaster, const QString& aName);
    void ForceUniqueNames();
    void ForceColors();
    void RebuildIds();
    void SortByTags();

    void AddVariationAxis(int32_t aIndex);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex);
    // The tuples of all masters in order, without a count.
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

    void ClearSelection();
    TFontMaster* SingleSelected() const;
    void SyncSelection(TIntegerList& aList, bool aToList);
    void CalcCombinedProperties(TCombinedMasterProperties& aProperties);

    // Appends the masters of the stream. A default that is missing afterwards
    // becomes the first master, and the default is always made primary.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TVariationAxes* fVariationAxes;
    TFontMaster* fDefaultMaster = nullptr;
    std::unique_ptr<TFontMetricsInterpolator> fInterpolator;
    std::unique_ptr<TFontMetricsExInterpolator> fInterpolatorEx;
};

}  // namespace qm
