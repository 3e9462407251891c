#pragma once

#include <array>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Tag.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

class TStream;
class TFontMaster;

// The font-wide values of one location, in the order of their MVAR tags: the
// order of the project record and of the MVAR value records.
class TVariationMetrics : public TBaseLayer {
public:
    static constexpr int32_t kCount = 38;
    enum Index : int32_t {
        i_hasc,
        i_hdsc,
        i_hlgp,
        i_hcla,
        i_hcld,
        i_vasc,
        i_vdsc,
        i_vlgp,
        i_hcrs,
        i_hcrn,
        i_hcof,
        i_vcrs,
        i_vcrn,
        i_vcof,
        i_xhgt,
        i_cpht,
        i_sbxs,
        i_sbys,
        i_sbxo,
        i_sbyo,
        i_spxs,
        i_spys,
        i_spxo,
        i_spyo,
        i_strs,
        i_stro,
        i_unds,
        i_undo,
        i_gsp0
    };
    // The tag of value aIndex (0 .. kCount - 1).
    static TTag TagOf(int32_t aIndex);
    // The index of a tag, -1 for an unknown one.
    static int32_t IndexOfTag(const TTag& aTag);

    TVariationMetrics();

    void Assign(const TVariationMetrics& aSource) { fValues = aSource.fValues; }
    void Clear() { fValues.fill(0); }
    int32_t ValueAt(int32_t aIndex) const { return fValues[size_t(aIndex)]; }
    void SetValueAt(int32_t aIndex, int32_t aValue) { fValues[size_t(aIndex)] = aValue; }
    // 0 for an unknown tag.
    int32_t Value(const TTag& aTag) const;
    // An unknown tag changes nothing.
    void ProcessDelta(const TTag& aTag, int32_t aDelta);
    int32_t GetGasp(int32_t aIndex) const;
    void SetGasp(int32_t aIndex, int32_t aValue);

#define QM_METRIC(name, index)       \
    int32_t name() const {           \
        return fValues[index];       \
    }                                \
    void Set##name(int32_t aValue) { \
        fValues[index] = aValue;     \
    }
    QM_METRIC(TypoAscender, i_hasc)
    QM_METRIC(TypoDescender, i_hdsc)
    QM_METRIC(TypoLineGap, i_hlgp)
    QM_METRIC(WinAscent, i_hcla)
    QM_METRIC(WinDescent, i_hcld)
    QM_METRIC(VertTypoAscender, i_vasc)
    QM_METRIC(VertTypoDescender, i_vdsc)
    QM_METRIC(VertTypoLineGap, i_vlgp)
    QM_METRIC(CaretSlopeRise, i_hcrs)
    QM_METRIC(CaretSlopeRun, i_hcrn)
    QM_METRIC(CaretOffset, i_hcof)
    QM_METRIC(VertCaretSlopeRise, i_vcrs)
    QM_METRIC(VertCaretSlopeRun, i_vcrn)
    QM_METRIC(VertCaretOffset, i_vcof)
    QM_METRIC(xHeight, i_xhgt)
    QM_METRIC(CapHeight, i_cpht)
    QM_METRIC(SubscriptXSize, i_sbxs)
    QM_METRIC(SubscriptYSize, i_sbys)
    QM_METRIC(SubscriptXOffset, i_sbxo)
    QM_METRIC(SubscriptYOffset, i_sbyo)
    QM_METRIC(SuperscriptXSize, i_spxs)
    QM_METRIC(SuperscriptYSize, i_spys)
    QM_METRIC(SuperscriptXOffset, i_spxo)
    QM_METRIC(SuperscriptYOffset, i_spyo)
    QM_METRIC(StrikeoutSize, i_strs)
    QM_METRIC(StrikeoutPosition, i_stro)
    QM_METRIC(UnderlineThickness, i_unds)
    QM_METRIC(UnderlinePosition, i_undo)
#undef QM_METRIC

    // int32 count, then (tag, int32 value) pairs. Reading starts from zeros
    // and skips unknown tags.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

private:
    std::array<int32_t, kCount> fValues{};
};

// The hhea-style ascender, descender and line gap and the italic angle of a
// location.
class TMetricsExtended : public TBaseLayer {
public:
    int32_t Ascender() const { return fAscender; }
    void SetAscender(int32_t aValue) { fAscender = aValue; }
    int32_t Descender() const { return fDescender; }
    void SetDescender(int32_t aValue) { fDescender = aValue; }
    int32_t LineGap() const { return fLineGap; }
    void SetLineGap(int32_t aValue) { fLineGap = aValue; }
    double ItalicAngle() const { return fItalicAngle; }
    void SetItalicAngle(double aValue) { fItalicAngle = aValue; }

    void Assign(const TMetricsExtended& aSource);
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

private:
    int32_t fAscender = 0;
    int32_t fDescender = 0;
    int32_t fLineGap = 0;
    double fItalicAngle = 0;
};

// The metrics a master carries, placed at the master.
class TVariationMetricsPrimary : public TVariationMetrics {
public:
    explicit TVariationMetricsPrimary(const TFontMaster* aMaster) : fMaster(aMaster) {}
    const TVarTuple& Tuple() const override;
    TLayerType LayerType() const override { return ltPrimaryMaster; }

private:
    const TFontMaster* fMaster;
};

// Metrics computed for a location of their own.
class TVariationMetricsInterpolated : public TVariationMetrics {
public:
    explicit TVariationMetricsInterpolated(const TVarTuple& aTuple) { fTuple.Assign(aTuple); }
    const TVarTuple& Tuple() const override { return fTuple; }
    TLayerType LayerType() const override { return ltInterpolated; }

private:
    TVarTuple fTuple;
};

class TVariationMetricsExPrimary : public TMetricsExtended {
public:
    explicit TVariationMetricsExPrimary(const TFontMaster* aMaster) : fMaster(aMaster) {}
    const TVarTuple& Tuple() const override;
    TLayerType LayerType() const override { return ltPrimaryMaster; }

private:
    const TFontMaster* fMaster;
};

class TVariationMetricsExInterpolated : public TMetricsExtended {
public:
    explicit TVariationMetricsExInterpolated(const TVarTuple& aTuple) { fTuple.Assign(aTuple); }
    const TVarTuple& Tuple() const override { return fTuple; }
    TLayerType LayerType() const override { return ltInterpolated; }

private:
    TVarTuple fTuple;
};

// The row of an item variation store a value varies by; 0xFFFF/0xFFFF: none.
class TVarValueRecord : public TObjectEx {
public:
    static constexpr uint16_t kNoVariation = 0xFFFF;

    uint16_t deltaSetOuterIndex = kNoVariation;
    uint16_t deltaSetInnerIndex = kNoVariation;

    void Assign(const TVarValueRecord& aSource);
    bool EqualIndexes(const TVarValueRecord& aOther) const;
};

}  // namespace qm
