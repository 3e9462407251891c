#pragma once

#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"
#include "variations/masters/FontMaster.h"
#include "variations/model/VariationRegions.h"

// The variation model every kind of variable data shares: an ordered list of
// headers, each a region with the deltas that apply inside it, relative to the
// prediction of the headers before it. Evaluating all headers at a master's
// location reproduces the master.

namespace qm {

class TGlyphLayerInterpolatorGen;
class TVariationAxes;

class TVarBaseHeader : public TVariationRegion {
public:
    using TVariationRegion::TVariationRegion;

    bool Incompatible() const { return fIncompatible; }
    void SetIncompatible(bool aValue) { fIncompatible = aValue; }
    // The deltas change nothing worth storing.
    virtual bool Useless() const = 0;

protected:
    bool fIncompatible = false;
};

class TVarIntegerHeader : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    TIntegerList& Deltas() { return fDeltas; }
    const TIntegerList& Deltas() const { return fDeltas; }

protected:
    TIntegerList fDeltas;
};

class TVarSingleHeader : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    TSingleList& Deltas() { return fDeltas; }
    const TSingleList& Deltas() const { return fDeltas; }

protected:
    TSingleList fDeltas;
};

// The headers of one modelled object. fDefault holds the default master's
// values of the kind; every evaluation starts from it.
class TObjectVarHeaderList : public TObjectList<TVarBaseHeader> {
public:
    explicit TObjectVarHeaderList(TObjectEx* aDefault) : fDefault(aDefault) {}

    TObjectEx* Default() const { return fDefault; }
    // The largest difference between the deltas of header aIndex1 and aFactor
    // times those of header aIndex2, in the units of the deltas.
    virtual double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const = 0;

    // Lets headers absorb neighbours that the widened region reproduces.
    void DoCombineEx();
    // True when every header is useless, also for an empty list.
    bool Useless() const;

protected:
    bool CombineEx(qsizetype aIndex1, qsizetype aIndex2);
    void SortForCombine();

    TObjectEx* fDefault;
};

class TObjectVarIntegerHeaderList : public TObjectVarHeaderList {
public:
    using TObjectVarHeaderList::TObjectVarHeaderList;
    double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const override;
};

class TObjectVarSingleHeaderList : public TObjectVarHeaderList {
public:
    using TObjectVarHeaderList::TObjectVarHeaderList;
    double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const override;
};

// The axis on which two regions differ when it is the only one, else -1.
int32_t FindSingleDifferingAxis(const TVariationRegion& A, const TVariationRegion& B);

// Builds a model from the masters that take part: each master in turn, nearest
// to the default first, gets a region bounded by two other masters and a header
// with its difference from the prediction of the headers before it.
class TGlyphLayerInterpolatorBase : public TObjectEx {
public:
    explicit TGlyphLayerInterpolatorBase(const TVariationAxes* aVariationAxes);
    ~TGlyphLayerInterpolatorBase() override;

    int32_t GetLogTag() const override;
    void Prepare();
    const TFontMasterReferenceList& Masters() const { return fMasters; }
    // Two masters of the model whose locations bound the master's location.
    bool FindRegionBounds(const TFontMaster& aMaster, TVarTuple& aStart, TVarTuple& aEnd) const;
    // The model as one that fills glyph layers, or null: asked at every
    // instance of a glyph, where a cast's type comparisons cost more.
    virtual TGlyphLayerInterpolatorGen* Generator() { return nullptr; }

protected:
    virtual TFontMaster* GetDefaultMaster() const = 0;
    virtual void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) = 0;
    virtual void CollectMasters() = 0;
    virtual void AfterPrepare() {}

    const TVariationAxes* fVariationAxes;
    TFontMasterReferenceList fMasters;
};

}  // namespace qm
