#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/Geometry.h"
#include "rtl/ObjectList.h"
#include "variations/model/VariationModel.h"

// The variation model of glyph outlines: per master, a delta for every point,
// every component offset (with the change of its matrix) and the four phantom
// points of the metrics. Instances of a glyph at any location are built from
// these headers, and the gvar writer stores them.

namespace qm {

class TBaseGlyphLayer;
class TBaseLayer;
class TFontContainer;
class TGlyphLayerNew;
class TGlyphLayers;
class TLayerInstance;

class TVarDelta {
public:
    // False when the delta is not given and must be inferred from its neighbours.
    bool available = false;
    TCoordinatePoint delta;

    void ProcessDelta(double aDiffX, double aDiffY);
    void ProcessInferredDelta(double aDiffX, double aDiffY);
    bool Active() const { return delta.X != 0 || delta.Y != 0; }
};

// A header's deltas, one per point, component and phantom point. They lie in
// one block: generating an instance and writing gvar walk every delta of every
// header, and a heap object per delta made each of them a cache miss.
class TDeltaList {
public:
    // Iterating gives each delta's address, as Items does.
    template <typename T>
    class TIterator {
    public:
        explicit TIterator(T* aItem) : fItem(aItem) {}
        T* operator*() const { return fItem; }
        TIterator& operator++() {
            ++fItem;
            return *this;
        }
        bool operator!=(const TIterator& aOther) const { return fItem != aOther.fItem; }

    private:
        T* fItem;
    };

    qsizetype Count() const { return qsizetype(fItems.size()); }
    TVarDelta* Items(qsizetype aIndex) {
        CheckIndex(aIndex);
        return &fItems[size_t(aIndex)];
    }
    const TVarDelta* Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return &fItems[size_t(aIndex)];
    }
    TIterator<TVarDelta> begin() { return TIterator<TVarDelta>(fItems.data()); }
    TIterator<TVarDelta> end() { return TIterator<TVarDelta>(fItems.data() + fItems.size()); }
    TIterator<const TVarDelta> begin() const { return TIterator<const TVarDelta>(fItems.data()); }
    TIterator<const TVarDelta> end() const {
        return TIterator<const TVarDelta>(fItems.data() + fItems.size());
    }

    void Clear() { fItems.clear(); }
    void Reserve(qsizetype aCount) { fItems.reserve(size_t(aCount)); }
    // aCount deltas, none available.
    void Init(qsizetype aCount);
    TVarDelta* AddDelta(double aX, double aY);
    // The number of active deltas in the range.
    qsizetype Active(qsizetype aIndex, qsizetype aCount) const;
    // Every delta of the range equals the first.
    bool Same(qsizetype aIndex, qsizetype aCount) const;
    bool Same(const TDeltaList& aOther) const;

private:
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    }

    std::vector<TVarDelta> fItems;
};

// The change of a component's 2x2 matrix.
struct TVarCompMatrix {
    double DeltaxScale = 0;
    double DeltayScale = 0;
    double Deltascale01 = 0;
    double Deltascale10 = 0;
};
using TVarCompMatrixList = std::vector<TVarCompMatrix>;

class TTupleVariationHeader : public TVarBaseHeader {
public:
    explicit TTupleVariationHeader(TGlyphLayers* aLayers);
    TTupleVariationHeader(TGlyphLayers* aLayers, const TVarTuple& aStartTuple,
                          const TVarTuple& aPeakTuple, const TVarTuple& aEndTuple,
                          const TVariationAxes* aVariationAxes);

    TDeltaList& Deltas() { return fDeltas; }
    const TDeltaList& Deltas() const { return fDeltas; }
    TVarCompMatrixList& Transform() { return fTransform; }
    const TVarCompMatrixList& Transform() const { return fTransform; }

    // Every point delta is below half a unit; matrix deltas do not count.
    bool Useless() const override;
    // Adds the scaled deltas to the layer at its own location; False when this
    // header stands for a master that cannot be interpolated.
    bool Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;

private:
    TGlyphLayers* fLayers;
    TDeltaList fDeltas;
    TVarCompMatrixList fTransform;
};

class TTupleVariationHeaders : public TObjectVarHeaderList {
public:
    explicit TTupleVariationHeaders(TGlyphLayers* aLayers);

    TGlyphLayers* Layers() const { return fLayers; }
    TTupleVariationHeader* Header(qsizetype aIndex) const {
        return static_cast<TTupleVariationHeader*>(Items(aIndex));
    }
    double DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2, double aFactor) const override;

    // The default master's outline and metrics moved by every header. After an
    // incompatible header the outline is empty with the default metrics and
    // the result is False.
    bool InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;
    // Gives the glyph a layer for aMaster filled from the model; an existing
    // layer stays as it is.
    void GenerateLayer(TFontMaster* aMaster) const;
    bool FullyCompatible() const;
    void TestInterpolator(const TVariationAxes*) const {}

private:
    TGlyphLayers* fLayers;
};

// The masters of a glyph's layers that take part: not ignored, master enabled.
class TGlyphLayerInterpolatorEx : public TGlyphLayerInterpolatorBase {
public:
    TGlyphLayerInterpolatorEx(const TVariationAxes* aVariationAxes, TGlyphLayers* aLayers);

protected:
    TFontMaster* GetDefaultMaster() const override;
    void CollectMasters() override;
    void AddVariation(TFontMaster&, const TVarTuple&, const TVarTuple&) override {}

    TGlyphLayers* fLayers;
};

class TGlyphLayerInterpolatorGen : public TGlyphLayerInterpolatorEx {
public:
    using TGlyphLayerInterpolatorEx::TGlyphLayerInterpolatorEx;

    // Fills aInstance at its location; the layer holds lsInterpolating meanwhile.
    void Generate(TGlyphLayerNew& aInstance);
    TGlyphLayerInterpolatorGen* Generator() override { return this; }

protected:
    virtual void InterpolateLayer(TGlyphLayerNew&) {}
};

class TGlyphLayerInterpolator : public TGlyphLayerInterpolatorGen {
public:
    TGlyphLayerInterpolator(const TVariationAxes* aVariationAxes, TGlyphLayers* aLayers);
    ~TGlyphLayerInterpolator() override;

    TTupleVariationHeaders& TupleVariationHeaders() const { return *fTupleVariationHeaders; }

protected:
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void AfterPrepare() override;
    void InterpolateLayer(TGlyphLayerNew& aInstance) override;

private:
    struct TFlatLayer;

    // The headers so far at aLocation, as InterpolateFromDeltas would give
    // them on a copy of the default layer; False when only a layer can give
    // them exactly (then aPrediction is undefined).
    bool PredictFlat(const TVarTuple& aLocation, TFlatLayer& aPrediction, bool& aCompatible) const;

    std::unique_ptr<TTupleVariationHeaders> fTupleVariationHeaders;
    // The default layer's numbers while the model is built; null when there
    // is no default layer.
    std::unique_ptr<TFlatLayer> fDefault;
    bool fDefaultTaken = false;
};

// Builds the models of the font's glyphs that have none yet, the glyphs side
// by side: each glyph's model reads only that glyph's layers. A glyph whose
// model fails is left without one, so that the next caller to need it raises
// the failure as it would have without this step.
void PrepareGlyphModels(TFontContainer& aFont);

// Every glyph of the font at aLocation (TGlyphLayers::InstanceNeededEx), in
// glyph order, the glyphs side by side: an instance reads only its own glyph's
// layers and model. The first failure in glyph order is raised.
std::vector<std::unique_ptr<TLayerInstance>> GlyphInstancesAt(TFontContainer& aFont,
                                                              const TBaseLayer* aLocation);

}  // namespace qm
