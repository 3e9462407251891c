#include "glyph/layers/OutlineMetrics.h"

#include "glyph/container/FontContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

int32_t RoundInt(double aValue) {
    return int32_t(RoundToInt64(aValue));
}

}  // namespace

TOutlineMetrics::TOutlineMetrics(TBaseGlyphLayer* aParent) : fParent(aParent) {}

TOutlineMetrics::~TOutlineMetrics() {
    OnChange = nullptr;
}

TOutlineBase& TOutlineMetrics::Outline() const {
    return *fParent->Outline();
}

void TOutlineMetrics::SetTarget(TExpressionDestination aWhich, TExpressionTarget aTarget) {
    if (aTarget == etReset) aTarget = etValue;
    if (fTargets[size_t(aWhich)] == aTarget) return;
    fTargets[size_t(aWhich)] = aTarget;
    Changed();
}

void TOutlineMetrics::SetExpression(TExpressionDestination aWhich, const QString& aText) {
    const QString text = Trim(aText);
    if (text == fExpressions[size_t(aWhich)]) return;
    fExpressions[size_t(aWhich)] = text;
    Changed();
}

double TOutlineMetrics::ValueLSB() const {
    return Outline().BoundingBoxInk().Left - fHorizontalOffset;
}

double TOutlineMetrics::ValueRSB() const {
    return fHorizontalOffset + fAdvanceWidth - Outline().BoundingBoxInk().Right;
}

double TOutlineMetrics::ValueLSBSlanted() const {
    return Outline().BoundingBoxRevSlanted().Left - fHorizontalOffset;
}

double TOutlineMetrics::ValueRSBSlanted() const {
    return fHorizontalOffset + fAdvanceWidth - Outline().BoundingBoxRevSlanted().Right;
}

double TOutlineMetrics::ValueTSB() const {
    return fVerticalOffset - Outline().BoundingBoxInk().Bottom;
}

double TOutlineMetrics::ValueBSB() const {
    return fAdvanceHeight - fVerticalOffset + Outline().BoundingBoxInk().Top;
}

int32_t TOutlineMetrics::IntValueLSB() const {
    return RoundInt(ValueLSB());
}

int32_t TOutlineMetrics::IntValueRSB() const {
    return RoundInt(ValueRSB());
}

int32_t TOutlineMetrics::IntValueAW() const {
    return RoundInt(fAdvanceWidth);
}

int32_t TOutlineMetrics::IntValueAH() const {
    return RoundInt(fAdvanceHeight);
}

int32_t TOutlineMetrics::IntValueHmxtLSB() const {
    return RoundInt(Outline().BoundingBox().Left - fHorizontalOffset);
}

int32_t TOutlineMetrics::IntValueHmxtRSB() const {
    return RoundInt(fHorizontalOffset + fAdvanceWidth - Outline().BoundingBox().Right);
}

void TOutlineMetrics::Changed() {
    if (OnChange) OnChange(this);
}

void TOutlineMetrics::Assign(const TOutlineMetrics& aSource) {
    fHorizontalOffset = aSource.fHorizontalOffset;
    fAdvanceWidth = aSource.fAdvanceWidth;
    fVerticalOffset = aSource.fVerticalOffset;
    fAdvanceHeight = aSource.fAdvanceHeight;
    fTargets = aSource.fTargets;
    fExpressions = aSource.fExpressions;
}

void TOutlineMetrics::Clear() {
    fHorizontalOffset = fAdvanceWidth = fVerticalOffset = fAdvanceHeight = 0;
}

void TOutlineMetrics::ClearExpressions() {
    for (QString& text : fExpressions)
        text.clear();
}

void TOutlineMetrics::InitAW(double aAW) {
    if (aAW < 0) aAW = 0;
    if (SameValueE4(aAW, fAdvanceWidth)) return;
    fAdvanceWidth = aAW;
    Changed();
}

void TOutlineMetrics::InitAH(double aAH) {
    if (aAH < 0) aAH = 0;
    if (SameValueE4(aAH, fAdvanceHeight)) return;
    fAdvanceHeight = aAH;
    Changed();
}

void TOutlineMetrics::SetVerticalOffset(double Value) {
    if (SameValueE4(Value, fVerticalOffset)) return;
    fVerticalOffset = Value;
    Changed();
}

void TOutlineMetrics::ApplyHorizontalOffset(double x) {
    if (SameValueE4(x, fHorizontalOffset)) return;
    Outline().MoveOutline(x - fHorizontalOffset, 0);
    Changed();
}

void TOutlineMetrics::InitMetrics(double aLSB, double aAW, bool aPropagate) {
    const double d = aLSB - Outline().BoundingBoxInk().Left;
    if (!SameValueE4(d, 0)) {
        ApplyHorizontalOffset(d);
        if (aPropagate) fParent->FontContainer()->MoveCompositeMembers(fParent->Glyph(), -d);
    }
    InitAW(aAW);
}

void TOutlineMetrics::InitHmtxMetrics(double aLSB, double aAW) {
    fHorDiff = aLSB - Outline().BoundingBox().Left;
    InitAW(aAW);
}

void TOutlineMetrics::InitSB(int32_t aLSB, int32_t aRSB) {
    SetLSBValueGY14(aLSB);
    InitAW(aLSB + Outline().BoundingBoxInk().Width() + aRSB);
}

void TOutlineMetrics::InitVerticalMetrics(double aTSB, double aAH) {
    SetVerticalOffset(fVerticalOffset + aTSB - ValueTSB());
    InitAH(aAH);
}

void TOutlineMetrics::SetLSBValueGY14(double aLSB) {
    const double d = aLSB - ValueLSBSlanted();
    ApplyHorizontalOffset(d);
    InitAW(fAdvanceWidth + d);
    Changed();
}

void TOutlineMetrics::SetRSBValueGY14(int32_t aRSB) {
    InitAW(ValueLSBSlanted() + Outline().BoundingBoxRevSlanted().Width() + aRSB);
}

}  // namespace qm
