#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/GlyphModel.h"
#include "outline/FixedSizePool.h"

namespace qm {

class TBaseGlyphLayer;
class TBasicExpression;
class TOutlineBase;
class TStream;

enum TExpressionDestination : uint8_t { edLSB, edRSB, edAW, edTSB, edBSB, edAH };

// A layer's origin offsets and advances. Side bearings are not stored: they
// are read off the outline's boxes on every read.
class TOutlineMetrics : public TObjectEx, public TPooledObject {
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
        return fExpressions ? (*fExpressions)[size_t(aWhich)] : NoExpression();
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
    int32_t IntValueLSBSlanted() const;
    int32_t IntValueRSBSlanted() const;
    int32_t IntValueTSB() const;
    int32_t IntValueBSB() const;
    int32_t IntValueAW() const;
    int32_t IntValueAH() const;
    // From the box of all points: what hmtx and vmtx carry.
    int32_t IntValueHmxtLSB() const;
    int32_t IntValueHmxtRSB() const;
    int32_t IntValueHmxtTSB() const;
    int32_t IntValueHmxtBSB() const;
    // The positions of the four metric lines.
    int32_t PosLSB() const;
    int32_t PosRSB() const;
    int32_t PosTSB() const;
    int32_t PosBSB() const;

    void Changed();
    void Assign(const TOutlineMetrics& aSource);
    // What new metrics given Assign(aSource) hold: what these worked out for
    // themselves (expression validity, the legacy bearing, the horizontal
    // difference) is dropped too.
    void AssignAsNew(const TOutlineMetrics& aSource);
    void Clear();
    void ClearExpressions();
    void InitAW(double aAW);
    void InitAH(double aAH);
    void SetVerticalOffset(double Value);
    void InitMetrics(double aLSB, double aAW, bool aPropagate);
    // Keeps a left side bearing of the older project format for FixLSB.
    void InitMetricsGY13(double aLSB, double aAW);
    void FixLSB();
    // Records the left side bearing's difference for the layer's ProcessHorDiff.
    void InitHmtxMetrics(double aLSB, double aAW);
    // The advance is measured on the reverse-slanted box, so that an italic
    // glyph gets aRSB as its slanted right side bearing.
    void InitSB(int32_t aLSB, int32_t aRSB);
    void InitVerticalMetrics(double aTSB, double aAH);
    void InitVerticalMetricsOffset(double aOffset, double aAH);
    void InitVerticalMetricsOrigin(double aVertOrigin, double aVertWidth);
    void SetLSBValueGY14(double aLSB);
    void SetRSBValueGY14(int32_t aRSB);
    void SetTSBValueGY14(int32_t aTSB);
    void SetBSBValueGY14(int32_t aBSB);
    // Variation deltas: the outline moves by the offset delta, the advances
    // grow without clamping and without a change report.
    void VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
               double aDeltaVerAdvHgt);
    bool EqualHorizontal(const TOutlineMetrics& aOther) const;
    bool EqualHorizontalSlanted(const TOutlineMetrics& aOther) const;

    // --- metric expressions
    // The expression that applies under the metric's target; empty for none.
    QString ApplicableExpression(TExpressionDestination aWhich) const;
    // Every expression the metrics follow is empty or base(): evaluating them
    // reads no glyph but the layer's own and its first component's.
    bool FollowsOnlyBase() const;
    bool FollowsAnyExpression() const;
    void UpdateLinkedMetrics();
    void ClearInvalidExpressions();
    bool UseBaseLeft() const;
    bool UseBaseWidth() const;
    bool UseBaseRight() const;
    bool ResolveExpressionFunction(TBasicExpression& aExpression,
                                   TExpressionDestination aDestination, const QString& aFunction,
                                   const QStringList& aArguments, double& aValue);

    // --- stream forms
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream, int32_t aVersion);
    // What a round trip of aSource through the layer format gives: the values
    // as Singles, the expressions and their targets.
    void AssignGY14(const TOutlineMetrics& aSource);
    void SaveToUniversalStream(TStream& aStream) const;
    void LoadFromUniversalStream(TStream& aStream, double aScale,
                                 TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags);

private:
    using TExpressionTexts = std::array<QString, 6>;

    static const QString& NoExpression();
    // The texts of aSource, or none when it has none.
    void CopyExpressions(const TOutlineMetrics& aSource);
    // Keeps aTexts, or none when all are empty.
    void TakeExpressions(TExpressionTexts& aTexts);
    TOutlineBase& Outline() const;
    // aText evaluated for aWhich, rounded to whole units; false when it does not resolve.
    bool Evaluate(TExpressionDestination aWhich, const QString& aText, int32_t& aResult);
    bool ResolveFunction(TExpressionDestination aDestination, const QString& aFunction,
                         const QStringList& aArguments, double& aValue);
    void ApplyHorizontalOffset(double x);
    void SaveExpressions(TStream& aStream) const;
    void LoadExpressions(TStream& aStream, TExpressionTexts& aExpressions,
                         std::array<TExpressionTarget, 6>& aTargets) const;

    TBaseGlyphLayer* fParent;
    double fHorizontalOffset = 0;
    double fAdvanceWidth = 0;
    double fVerticalOffset = 0;
    double fAdvanceHeight = 0;
    std::array<TExpressionTarget, 6> fTargets{etValue, etValue, etValue, etValue, etValue, etValue};
    // Made with the first text set: most metrics (every imported glyph's)
    // follow no expression, and six strings would double their size.
    std::unique_ptr<TExpressionTexts> fExpressions;
    std::array<bool, 6> fExpressionValid{true, true, true, true, true, true};
    double fLegacyGY13LSB = 0;
    double fHorDiff = 0;
};

}  // namespace qm
