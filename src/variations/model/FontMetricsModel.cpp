/*
 * Models how the font-wide metrics vary between the primary masters, in two parallel halves:
 * integer deltas for the tagged values and single-precision deltas for ascender, descender, line
 * gap and italic angle. For each master, AddVariation predicts its values from the headers so far
 * and stores the remainder as a new header; AfterPrepare then combines the headers. Generate adds
 * the scaled headers to the default master's values at the instance's own location. Both halves
 * share the accumulation code and the choice of masters.
 */
#include "variations/model/FontMetricsModel.h"

#include <cmath>

#include "rtl/MathUtils.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// Has to match the number of deltas BuildDeltas adds, because Accumulate ignores deltas beyond the
// length of the sums.
constexpr int32_t kExCount = 4;

// The list needs its full length up front: Accumulate only updates existing entries, so an empty
// list would collect nothing.
void ZeroAccumulators(TSingleList& aList, qsizetype aCount) {
    aList.Clear();
    for (qsizetype i = 0; i < aCount; ++i)
        aList.Add(0.0f);
}

// Sums in single precision, as the accumulators are kept.
template <typename Deltas>
void Accumulate(const TVariationRegion& aRegion, const Deltas& aDeltas, TSingleList& aList,
                const TVarTuple& aTuple, bool aAllowExtrapolation) {
    // The scalar is worked out once per header and applies to all its deltas. A delta of 100 at a
    // scalar of 0.25 adds 25 to its sum.
    const double s = aRegion.CalcAxisScalar(aTuple, aAllowExtrapolation);
    if (SameValueE4(s, 0)) return;
    for (qsizetype i = 0; i < aDeltas.Count() && i < aList.Count(); ++i)
        aList.SetItems(i, float(double(aList[i]) + double(aDeltas[i]) * s));
}

// Disabled and non-primary masters are left out, so they do not shape the model. The masters are
// appended; aList is not emptied here.
void CollectPrimaryMasters(const TFontMasters* aMasters, TFontMasterReferenceList& aList) {
    if (aMasters == nullptr) return;
    for (TFontMaster* master : *aMasters)
        if (master->Enabled() && master->IsPrimary()) aList.push_back(master);
}

// Points into the default master rather than copying its values, so the header list built on it
// must not outlive that master. Null when there are no masters or no default, in which case
// InterpolateFromDeltas does nothing.
TVariationMetrics* DefaultMetrics(const TFontMasters* aMasters) {
    if (aMasters == nullptr || aMasters->DefaultMaster() == nullptr) return nullptr;
    return &aMasters->DefaultMaster()->Metrics();
}

TMetricsExtended* DefaultMetricsEx(const TFontMasters* aMasters) {
    if (aMasters == nullptr || aMasters->DefaultMaster() == nullptr) return nullptr;
    return &aMasters->DefaultMaster()->MetricsEx();
}

}  // namespace

bool TFontMetricsHeader::Useless() const {
    return fDeltas.AllZero();
}

void TFontMetricsHeader::Apply(TSingleList& aDoubleList, const TVarTuple& aTuple,
                               bool aAllowExtrapolation) const {
    Accumulate(*this, fDeltas, aDoubleList, aTuple, aAllowExtrapolation);
}

TFontMetricsHeaders::TFontMetricsHeaders(TVariationMetrics* aDefault)
    : TObjectVarIntegerHeaderList(aDefault) {}

// Rounding happens once per value, after all headers are summed. Two headers that add 0.4 each
// give 0.8 and move the value by 1, whereas rounding each share would lose both.
void TFontMetricsHeaders::InterpolateFromDeltas(TVariationMetrics& aMetrics,
                                                bool aAllowExtrapolation) const {
    auto* defaultMetrics = static_cast<TVariationMetrics*>(fDefault);
    if (defaultMetrics == nullptr) return;
    TSingleList sums;
    ZeroAccumulators(sums, TVariationMetrics::kCount);
    // The reference stays good across the Assign below, which copies the values but not the
    // location.
    const TVarTuple& tuple = aMetrics.Tuple();
    for (qsizetype h = 0; h < Count(); ++h)
        Header(h)->Apply(sums, tuple, aAllowExtrapolation);
    aMetrics.Assign(*defaultMetrics);
    for (int32_t i = 0; i < TVariationMetrics::kCount; ++i)
        aMetrics.ProcessDelta(TVariationMetrics::TagOf(i), int32_t(Round(sums[i])));
}

// One delta of at least 0.5 in either direction keeps the header. The same limit holds for the
// italic angle, so a header whose only change is an angle of 0.4 counts as useless.
bool TFontMetricsExHeader::Useless() const {
    for (float delta : fDeltas)
        if (std::abs(delta) >= 0.5f) return false;
    return true;
}

void TFontMetricsExHeader::Apply(TSingleList& aDoubleList, const TVarTuple& aTuple,
                                 bool aAllowExtrapolation) const {
    Accumulate(*this, fDeltas, aDoubleList, aTuple, aAllowExtrapolation);
}

// The order of the Add calls fixes the meaning of sums[0] to sums[3] in InterpolateFromDeltas, so
// change both together. AddVariation passes the predicted values as aMasterDefault, so these are
// differences from the prediction, not from the default master.
void TFontMetricsExHeader::BuildDeltas(const TMetricsExtended& aMasterDefault,
                                       const TMetricsExtended& aMasterPeak) {
    fDeltas.Clear();
    fDeltas.Add(float(aMasterPeak.Ascender() - aMasterDefault.Ascender()));
    fDeltas.Add(float(aMasterPeak.Descender() - aMasterDefault.Descender()));
    fDeltas.Add(float(aMasterPeak.LineGap() - aMasterDefault.LineGap()));
    fDeltas.Add(float(aMasterPeak.ItalicAngle() - aMasterDefault.ItalicAngle()));
}

TFontMetricsExHeaders::TFontMetricsExHeaders(TMetricsExtended* aDefault)
    : TObjectVarSingleHeaderList(aDefault) {}

void TFontMetricsExHeaders::InterpolateFromDeltas(TMetricsExtended& aMetrics,
                                                  bool aAllowExtrapolation) const {
    auto* defaultMetrics = static_cast<TMetricsExtended*>(fDefault);
    if (defaultMetrics == nullptr) return;
    TSingleList sums;
    ZeroAccumulators(sums, kExCount);
    const TVarTuple& tuple = aMetrics.Tuple();
    for (qsizetype h = 0; h < Count(); ++h)
        Header(h)->Apply(sums, tuple, aAllowExtrapolation);
    aMetrics.Assign(*defaultMetrics);
    aMetrics.SetAscender(aMetrics.Ascender() + int32_t(Round(sums[0])));
    aMetrics.SetDescender(aMetrics.Descender() + int32_t(Round(sums[1])));
    aMetrics.SetLineGap(aMetrics.LineGap() + int32_t(Round(sums[2])));
    // Unlike the three integer values, the angle is not rounded and keeps its fraction: a default
    // of -10 with a sum of 2.5 gives -7.5.
    aMetrics.SetItalicAngle(aMetrics.ItalicAngle() + double(sums[3]));
}

TFontMetricsInterpolator::TFontMetricsInterpolator(const TVariationAxes* aVariationAxes,
                                                   TFontMasters* aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fFontMasters(aMasters),
      fFontMetricsHeaders(std::make_unique<TFontMetricsHeaders>(DefaultMetrics(aMasters))) {}

TFontMetricsInterpolator::~TFontMetricsInterpolator() = default;

// Instances are generated with extrapolation allowed, while the predictions in AddVariation are
// made without it. As long as there are no headers, the result is simply the default master's
// values.
void TFontMetricsInterpolator::Generate(TVariationMetrics& aInstance) const {
    fFontMetricsHeaders->InterpolateFromDeltas(aInstance, true);
}

TFontMaster* TFontMetricsInterpolator::GetDefaultMaster() const {
    return fFontMasters != nullptr ? fFontMasters->DefaultMaster() : nullptr;
}

void TFontMetricsInterpolator::CollectMasters() {
    CollectPrimaryMasters(fFontMasters, fMasters);
}

// The default master's values are already part of the prediction. With a default x-height of 500,
// a master at 530 and 510 predicted from earlier headers, the stored delta is 20. Each header
// therefore depends on those added before it.
void TFontMetricsInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                            const TVarTuple& aEndTuple) {
    TVariationMetricsInterpolated prediction(aMaster.Tuple());
    fFontMetricsHeaders->InterpolateFromDeltas(prediction, false);
    auto header = std::make_unique<TFontMetricsHeader>(aStartTuple, aMaster.Tuple(), aEndTuple,
                                                       fVariationAxes);
    for (int32_t i = 0; i < TVariationMetrics::kCount; ++i)
        header->Deltas().Add(aMaster.Metrics().ValueAt(i) - prediction.ValueAt(i));
    // A master that the model already predicts exactly leaves no header behind.
    if (!header->Useless()) fFontMetricsHeaders->Add(std::move(header));
}

TFontMetricsExInterpolator::TFontMetricsExInterpolator(const TVariationAxes* aVariationAxes,
                                                       TFontMasters* aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fFontMasters(aMasters),
      fFontMetricsExHeaders(std::make_unique<TFontMetricsExHeaders>(DefaultMetricsEx(aMasters))) {}

TFontMetricsExInterpolator::~TFontMetricsExInterpolator() = default;

void TFontMetricsExInterpolator::Generate(TMetricsExtended& aInstance) const {
    fFontMetricsExHeaders->InterpolateFromDeltas(aInstance, true);
}

TFontMaster* TFontMetricsExInterpolator::GetDefaultMaster() const {
    return fFontMasters != nullptr ? fFontMasters->DefaultMaster() : nullptr;
}

void TFontMetricsExInterpolator::CollectMasters() {
    CollectPrimaryMasters(fFontMasters, fMasters);
}

// Works like the integer version, but a remainder below 0.5 in all four values is dropped instead
// of stored.
void TFontMetricsExInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                              const TVarTuple& aEndTuple) {
    TVariationMetricsExInterpolated prediction(aMaster.Tuple());
    fFontMetricsExHeaders->InterpolateFromDeltas(prediction, false);
    auto header = std::make_unique<TFontMetricsExHeader>(aStartTuple, aMaster.Tuple(), aEndTuple,
                                                         fVariationAxes);
    header->BuildDeltas(prediction, aMaster.MetricsEx());
    if (!header->Useless()) fFontMetricsExHeaders->Add(std::move(header));
}

}  // namespace qm
