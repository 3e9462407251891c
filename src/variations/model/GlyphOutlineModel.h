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
class TGlyphLayerNew;
class TGlyphLayers;

class TVarDelta : public TObjectEx {
public:
    // False when the delta is not given and must be inferred from its neighbours.
    bool available = false;
    TCoordinatePoint delta;

    void ProcessDelta(double aDiffX, double aDiffY);
    void ProcessInferredDelta(double aDiffX, double aDiffY);
    bool Active() const { return delta.X != 0 || delta.Y != 0; }
};

class TDeltaList : public TObjectList<TVarDelta> {
public:
    void Init(qsizetype aCount);
    TVarDelta* AddDelta(double aX, double aY);
    // The number of active deltas in the range.
    qsizetype Active(qsizetype aIndex, qsizetype aCount) const;
    // Every delta of the range equals the first.
    bool Same(qsizetype aIndex, qsizetype aCount) const;
    bool Same(const TDeltaList& aOther) const;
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
    void AfterPrepare() override { fTupleVariationHeaders->DoCombineEx(); }
    void InterpolateLayer(TGlyphLayerNew& aInstance) override;

private:
    std::unique_ptr<TTupleVariationHeaders> fTupleVariationHeaders;
};

}  // namespace qm
