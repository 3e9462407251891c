#pragma once

#include <cstdint>
#include <memory>

#include "variations/model/VariationModel.h"

// The variation model of the font-wide metrics: the 38 MVAR values of
// TVariationMetrics and the four values of TMetricsExtended.

namespace qm {

class TFontMasters;
class TVariationMetrics;
class TMetricsExtended;

// 38 integer deltas in MVAR value-tag order.
class TFontMetricsHeader : public TVarIntegerHeader {
public:
    using TVarIntegerHeader::TVarIntegerHeader;
    bool Useless() const override;
    // Adds the scaled deltas to the accumulators; nothing where the scalar is 0.
    void Apply(TSingleList& aDoubleList, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
    int32_t Delta(int32_t aIndex) const { return fDeltas[aIndex]; }
};

class TFontMetricsHeaders : public TObjectVarIntegerHeaderList {
public:
    explicit TFontMetricsHeaders(TVariationMetrics* aDefault);
    TFontMetricsHeader* Header(qsizetype aIndex) const {
        return static_cast<TFontMetricsHeader*>(Items(aIndex));
    }
    // The default values plus the rounded sums of the headers at the
    // metrics' own location.
    void InterpolateFromDeltas(TVariationMetrics& aMetrics, bool aAllowExtrapolation) const;
};

// Ascender, descender, line gap and italic angle deltas.
class TFontMetricsExHeader : public TVarSingleHeader {
public:
    using TVarSingleHeader::TVarSingleHeader;
    bool Useless() const override;
    void Apply(TSingleList& aDoubleList, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
    void BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak);
};

class TFontMetricsExHeaders : public TObjectVarSingleHeaderList {
public:
    explicit TFontMetricsExHeaders(TMetricsExtended* aDefault);
    TFontMetricsExHeader* Header(qsizetype aIndex) const {
        return static_cast<TFontMetricsExHeader*>(Items(aIndex));
    }
    void InterpolateFromDeltas(TMetricsExtended& aMetrics, bool aAllowExtrapolation) const;
};

// The model of the primary masters' font-wide metrics.
class TFontMetricsInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TFontMetricsInterpolator(const TVariationAxes* aVariationAxes, TFontMasters* aMasters);
    ~TFontMetricsInterpolator() override;

    TFontMetricsHeaders& FontMetricsHeaders() const { return *fFontMetricsHeaders; }
    // The values at the instance's own location.
    void Generate(TVariationMetrics& aInstance) const;
    // Some font-wide value varies.
    bool HasVariableMetrics() const { return !fFontMetricsHeaders->Useless(); }

protected:
    TFontMaster* GetDefaultMaster() const override;
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void CollectMasters() override;
    void AfterPrepare() override { fFontMetricsHeaders->DoCombineEx(); }

private:
    TFontMasters* fFontMasters;
    std::unique_ptr<TFontMetricsHeaders> fFontMetricsHeaders;
};

class TFontMetricsExInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TFontMetricsExInterpolator(const TVariationAxes* aVariationAxes, TFontMasters* aMasters);
    ~TFontMetricsExInterpolator() override;

    TFontMetricsExHeaders& FontMetricsExHeaders() const { return *fFontMetricsExHeaders; }
    void Generate(TMetricsExtended& aInstance) const;

protected:
    TFontMaster* GetDefaultMaster() const override;
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                      const TVarTuple& aEndTuple) override;
    void CollectMasters() override;
    void AfterPrepare() override { fFontMetricsExHeaders->DoCombineEx(); }

private:
    TFontMasters* fFontMasters;
    std::unique_ptr<TFontMetricsExHeaders> fFontMetricsExHeaders;
};

}  // namespace qm
