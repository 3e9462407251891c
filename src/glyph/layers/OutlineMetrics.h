#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "core/ObjectEx.h"
#include "fontdata/FontDataTypes.h"

namespace qm {

class TBaseGlyphLayer;
class TOutlineBase;

enum TExpressionDestination : uint8_t { edLSB, edRSB, edAW, edTSB, edBSB, edAH };

// A layer's origin offsets and advances. Side bearings are not stored: they
// are read off the outline's boxes on every read.
class TOutlineMetrics : public TObjectEx {
public:
    explicit TOutlineMetrics(TBaseGlyphLayer* aParent);
    ~TOutlineMetrics() override;

    std::function<void(TOutlineMetrics*)> OnChange;

    double HorizontalOffset() const { return fHorizontalOffset; }
    double ValueAW() const { return fAdvanceWidth; }
    double VerticalOffset() const { return fVerticalOffset; }
    double ValueAH() const { return fAdvanceHeight; }
    double HorDiff() const { return fHorDiff; }
    TExpressionTarget Target(TExpressionDestination aWhich) const {
        return fTargets[size_t(aWhich)];
    }
    const QString& Expression(TExpressionDestination aWhich) const {
        return fExpressions[size_t(aWhich)];
    }
    bool ExpressionValid(TExpressionDestination aWhich) const {
        return fExpressionValid[size_t(aWhich)];
    }
    void SetTarget(TExpressionDestination aWhich, TExpressionTarget aTarget);
    void SetExpression(TExpressionDestination aWhich, const QString& aText);

    // --- views over the outline's boxes
    double ValueLSB() const;
    double ValueRSB() const;
    double ValueLSBSlanted() const;
    double ValueRSBSlanted() const;
    double ValueTSB() const;
    double ValueBSB() const;
    int32_t IntValueLSB() const;
    int32_t IntValueRSB() const;
    int32_t IntValueAW() const;
    int32_t IntValueAH() const;
    // From the box of all points: what hmtx and vmtx carry.
    int32_t IntValueHmxtLSB() const;
    int32_t IntValueHmxtRSB() const;

    void Changed();
    void Assign(const TOutlineMetrics& aSource);
    void Clear();
    void ClearExpressions();
    void InitAW(double aAW);
    void InitAH(double aAH);
    void SetVerticalOffset(double Value);
    void InitMetrics(double aLSB, double aAW, bool aPropagate);
    // Records the left side bearing's difference for the layer's ProcessHorDiff.
    void InitHmtxMetrics(double aLSB, double aAW);
    void InitSB(int32_t aLSB, int32_t aRSB);
    void InitVerticalMetrics(double aTSB, double aAH);
    void SetLSBValueGY14(double aLSB);
    void SetRSBValueGY14(int32_t aRSB);

private:
    TOutlineBase& Outline() const;
    void ApplyHorizontalOffset(double x);

    TBaseGlyphLayer* fParent;
    double fHorizontalOffset = 0;
    double fAdvanceWidth = 0;
    double fVerticalOffset = 0;
    double fAdvanceHeight = 0;
    std::array<TExpressionTarget, 6> fTargets{etValue, etValue, etValue, etValue, etValue, etValue};
    std::array<QString, 6> fExpressions;
    std::array<bool, 6> fExpressionValid{true, true, true, true, true, true};
    double fLegacyGY13LSB = 0;
    double fHorDiff = 0;
};

}  // namespace qm
