#include "variations/model/GlyphOutlineModel.h"

#include <algorithm>
#include <cmath>

#include "core/PerformanceManager.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "variations/masters/FontMaster.h"

namespace qm {

namespace {

constexpr qsizetype kPhantomCount = 4;

TObjectEx* DefaultBaseLayer(TGlyphLayers* aLayers) {
    if (aLayers == nullptr) return nullptr;
    TGlyphLayerMaster* layer = aLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

qsizetype PointCount(const TOutlineContourRefs& aContours) {
    qsizetype count = 0;
    for (const TContour* contour : aContours)
        count += contour->Count();
    return count;
}

// The master has the prediction's structure: the same contours with the same
// point counts and the same number of components.
bool SameStructure(const TOutlineElements& aMaster, const TOutlineElements& aPrediction) {
    const TOutlineContourRefs& m = aMaster.OutlineContours();
    const TOutlineContourRefs& p = aPrediction.OutlineContours();
    if (m.Count() != p.Count()) return false;
    for (qsizetype c = 0; c < m.Count(); ++c)
        if (m.Items(c)->Count() != p.Items(c)->Count()) return false;
    return aMaster.OutlineComponents().Count() == aPrediction.OutlineComponents().Count();
}

}  // namespace

// --- deltas ------------------------------------------------------------------------

void TVarDelta::ProcessDelta(double aDiffX, double aDiffY) {
    delta.X += aDiffX;
    delta.Y += aDiffY;
    available = true;
}

void TVarDelta::ProcessInferredDelta(double aDiffX, double aDiffY) {
    delta.X = aDiffX;
    delta.Y = aDiffY;
    available = true;
}

void TDeltaList::Init(qsizetype aCount) {
    fItems.assign(size_t(std::max<qsizetype>(aCount, 0)), TVarDelta());
}

TVarDelta* TDeltaList::AddDelta(double aX, double aY) {
    TVarDelta& delta = fItems.emplace_back();
    delta.ProcessInferredDelta(aX, aY);
    return &delta;
}

qsizetype TDeltaList::Active(qsizetype aIndex, qsizetype aCount) const {
    qsizetype result = 0;
    for (qsizetype i = aIndex; i < aIndex + aCount; ++i)
        if (Items(i)->Active()) ++result;
    return result;
}

bool TDeltaList::Same(qsizetype aIndex, qsizetype aCount) const {
    for (qsizetype i = aIndex + 1; i < aIndex + aCount; ++i)
        if (!Items(i)->delta.IsEqual(Items(aIndex)->delta)) return false;
    return true;
}

bool TDeltaList::Same(const TDeltaList& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->delta.IsEqual(aOther.Items(i)->delta)) return false;
    return true;
}

// --- headers -----------------------------------------------------------------------

TTupleVariationHeader::TTupleVariationHeader(TGlyphLayers* aLayers) : fLayers(aLayers) {}

TTupleVariationHeader::TTupleVariationHeader(TGlyphLayers* aLayers, const TVarTuple& aStartTuple,
                                             const TVarTuple& aPeakTuple,
                                             const TVarTuple& aEndTuple,
                                             const TVariationAxes* aVariationAxes)
    : TVarBaseHeader(aStartTuple, aPeakTuple, aEndTuple, aVariationAxes), fLayers(aLayers) {}

bool TTupleVariationHeader::Useless() const {
    for (const TVarDelta* d : fDeltas)
        if (std::abs(d->delta.X) >= 0.5 || std::abs(d->delta.Y) >= 0.5) return false;
    return true;
}

bool TTupleVariationHeader::Apply(TBaseGlyphLayer& aGlyphOutlineLayer,
                                  bool aAllowExtrapolation) const {
    const TBaseLayer* location = aGlyphOutlineLayer.BaseLayer();
    const double s =
        location != nullptr ? CalcAxisScalar(location->Tuple(), aAllowExtrapolation) : 0;
    if (SameValueE4(s, 0)) return true;
    if (fIncompatible) return false;
    TOutlineElements& elements = aGlyphOutlineLayer.Outline()->Elements();
    const TOutlineContourRefs& contours = elements.OutlineContours();
    const TOutlineComponents& components = elements.OutlineComponents();
    // With a delta for every point and component they are read directly;
    // too few deltas raise the list's index error at the first one missing.
    const TVarDelta* direct =
        fDeltas.Count() > 0 && fDeltas.Count() >= PointCount(contours) + components.Count()
            ? *fDeltas.begin()
            : nullptr;
    auto delta = [&](qsizetype k) -> const TVarDelta& {
        return direct != nullptr ? direct[k] : *fDeltas.Items(k);
    };
    qsizetype k = 0;
    for (TContour* contour : contours)
        for (qsizetype i = 0; i < contour->Count(); ++i, ++k) {
            const TVarDelta& d = delta(k);
            if (!d.available) continue;
            TTrueTypePoint& point = *contour->Items(i);
            point.Coordinate.X += s * d.delta.X;
            point.Coordinate.Y += s * d.delta.Y;
        }
    for (qsizetype j = 0; j < components.Count(); ++j, ++k) {
        TCompositeMember& member = *components.Items(j);
        const TVarDelta& d = delta(k);
        if (d.available) {
            member.offsetX += s * d.delta.X;
            member.offsetY += s * d.delta.Y;
        }
        if (size_t(j) < fTransform.size()) {
            const TVarCompMatrix& m = fTransform[size_t(j)];
            member.xScale += s * m.DeltaxScale;
            member.yScale += s * m.DeltayScale;
            member.scale01 += s * m.Deltascale01;
            member.scale10 += s * m.Deltascale10;
        }
    }
    const qsizetype n = fDeltas.Count();
    if (n >= kPhantomCount) {
        aGlyphOutlineLayer.Metrics()->VFInc(
            s * fDeltas.Items(n - 4)->delta.X, s * fDeltas.Items(n - 3)->delta.X,
            s * fDeltas.Items(n - 2)->delta.Y, s * fDeltas.Items(n - 1)->delta.Y);
    }
    return true;
}

TTupleVariationHeaders::TTupleVariationHeaders(TGlyphLayers* aLayers)
    : TObjectVarHeaderList(DefaultBaseLayer(aLayers)), fLayers(aLayers) {}

double TTupleVariationHeaders::DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2,
                                              double aFactor) const {
    const TDeltaList& d1 = Header(aIndex1)->Deltas();
    const TDeltaList& d2 = Header(aIndex2)->Deltas();
    double result = 0;
    for (qsizetype k = 0; k < std::min(d1.Count(), d2.Count()); ++k) {
        const TCoordinatePoint& a = d1.Items(k)->delta;
        const TCoordinatePoint& b = d2.Items(k)->delta;
        result = std::max({result, std::abs(a.X - aFactor * b.X), std::abs(a.Y - aFactor * b.Y)});
    }
    return result;
}

bool TTupleVariationHeaders::InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer,
                                                   bool aAllowExtrapolation) const {
    aGlyphOutlineLayer.DuplicateDefaultOutline_C111();
    bool result = true;
    for (const TVarBaseHeader* header : *this) {
        if (!static_cast<const TTupleVariationHeader*>(header)->Apply(aGlyphOutlineLayer,
                                                                      aAllowExtrapolation)) {
            result = false;
            break;
        }
    }
    if (!result) {
        aGlyphOutlineLayer.Outline()->Clear();
        if (TGlyphLayerMaster* main = fLayers->DefaultMaster())
            aGlyphOutlineLayer.Metrics()->Assign(*main->Metrics());
    }
    // The points were moved in place: the boxes follow.
    aGlyphOutlineLayer.Outline()->Changed();
    return result;
}

void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster) const {
    if (fLayers->FindByMaster(aMaster) != nullptr) return;
    TGlyphLayerMaster* layer = fLayers->AddMaster(aMaster);
    // The new layer's change reports must not drop the model being read.
    layer->DoStateChange({lsInterpolating}, {});
    try {
        InterpolateFromDeltas(*layer, false);
    } catch (...) {
        layer->DoStateChange({}, {lsInterpolating});
        throw;
    }
    layer->DoStateChange({}, {lsInterpolating});
}

bool TTupleVariationHeaders::FullyCompatible() const {
    for (const TVarBaseHeader* header : *this)
        if (header->Incompatible()) return false;
    return true;
}

// --- interpolators -----------------------------------------------------------------

TGlyphLayerInterpolatorEx::TGlyphLayerInterpolatorEx(const TVariationAxes* aVariationAxes,
                                                     TGlyphLayers* aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(aLayers) {}

TFontMaster* TGlyphLayerInterpolatorEx::GetDefaultMaster() const {
    TGlyphLayerMaster* layer = fLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

void TGlyphLayerInterpolatorEx::CollectMasters() {
    for (TGlyphLayerMaster* layer : *fLayers)
        if (!layer->Ignore() && layer->Master() != nullptr && layer->Master()->Enabled())
            fMasters.push_back(layer->Master());
}

void TGlyphLayerInterpolatorGen::Generate(TGlyphLayerNew& aInstance) {
    aInstance.DoStateChange({lsInterpolating}, {});
    try {
        InterpolateLayer(aInstance);
    } catch (...) {
        aInstance.DoStateChange({}, {lsInterpolating});
        throw;
    }
    aInstance.DoStateChange({}, {lsInterpolating});
}

TGlyphLayerInterpolator::TGlyphLayerInterpolator(const TVariationAxes* aVariationAxes,
                                                 TGlyphLayers* aLayers)
    : TGlyphLayerInterpolatorGen(aVariationAxes, aLayers),
      fTupleVariationHeaders(std::make_unique<TTupleVariationHeaders>(aLayers)) {}

TGlyphLayerInterpolator::~TGlyphLayerInterpolator() = default;

void TGlyphLayerInterpolator::InterpolateLayer(TGlyphLayerNew& aInstance) {
    static const QString timer = QStringLiteral("fMasters.Interpolateoutlines");
    TPerformanceManager::StartTimer(timer);
    fTupleVariationHeaders->InterpolateFromDeltas(aInstance, true);
    TPerformanceManager::PauseTimer(timer);
}

void TGlyphLayerInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                           const TVarTuple& aEndTuple) {
    TGlyphLayerMaster* master = fLayers->FindByLayer(&aMaster);
    if (master == nullptr || master->Ignore()) return;
    auto header = std::make_unique<TTupleVariationHeader>(fLayers, aStartTuple, aMaster.Tuple(),
                                                          aEndTuple, fVariationAxes);
    TGlyphLayerInterpolated prediction(fLayers, aMaster.Tuple());
    const bool predicted = fTupleVariationHeaders->InterpolateFromDeltas(prediction, false);
    const TOutlineElements& mine = master->Outline()->Elements();
    const TOutlineElements& theirs = prediction.Outline()->Elements();
    // A master whose structure differs from the prediction cannot be reached
    // by deltas; it counts as incompatible rather than reading past its lists.
    if (master->CompatibilityIssues().Contains(lciOutlines) || !predicted ||
        !SameStructure(mine, theirs)) {
        header->SetIncompatible(true);
        fTupleVariationHeaders->Add(std::move(header));
        return;
    }
    TDeltaList& deltas = header->Deltas();
    deltas.Reserve(PointCount(theirs.OutlineContours()) + theirs.OutlineComponents().Count() +
                   kPhantomCount);
    const TOutlineContourRefs& predictedContours = theirs.OutlineContours();
    const TOutlineContourRefs& masterContours = mine.OutlineContours();
    for (qsizetype c = 0; c < predictedContours.Count(); ++c) {
        const TContour& p = *predictedContours.Items(c);
        const TContour& m = *masterContours.Items(c);
        for (qsizetype i = 0; i < p.Count(); ++i)
            deltas.AddDelta(m.Items(i)->Coordinate.X - p.Items(i)->Coordinate.X,
                            m.Items(i)->Coordinate.Y - p.Items(i)->Coordinate.Y);
    }
    const TOutlineComponents& predictedMembers = theirs.OutlineComponents();
    const TOutlineComponents& masterMembers = mine.OutlineComponents();
    for (qsizetype j = 0; j < predictedMembers.Count(); ++j) {
        const TCompositeMember& p = *predictedMembers.Items(j);
        const TCompositeMember& m = *masterMembers.Items(j);
        deltas.AddDelta(m.offsetX - p.offsetX, m.offsetY - p.offsetY);
        header->Transform().push_back({m.xScale - p.xScale, m.yScale - p.yScale,
                                       m.scale01 - p.scale01, m.scale10 - p.scale10});
    }
    const TOutlineMetrics& mm = *master->Metrics();
    const TOutlineMetrics& pm = *prediction.Metrics();
    deltas.AddDelta(mm.HorizontalOffset() - pm.HorizontalOffset(), 0);
    deltas.AddDelta(mm.IntValueAW() - pm.IntValueAW(), 0);
    deltas.AddDelta(0, mm.VerticalOffset() - pm.VerticalOffset());
    deltas.AddDelta(0, mm.IntValueAH() - pm.IntValueAH());
    if (!header->Useless()) fTupleVariationHeaders->Add(std::move(header));
}

}  // namespace qm
