/*
 * Represents a glyph across the design space as the default layer plus a list of headers, each
 * holding deltas scaled by how strongly its region acts at a location. While a model is built,
 * AddVariation stores a master as its difference from what the headers already in the list give at
 * that master's location, so the order of the calls matters. AfterPrepare then drops the scratch
 * numbers and merges headers. Instances are made the other way round: the default outline is
 * copied and moved by the headers. Both directions rely on one delta order: points contour by
 * contour, then components, then the metrics.
 */
#include "variations/model/GlyphOutlineModel.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/PerformanceManager.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/types/Numbers.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "variations/masters/FontMaster.h"

namespace qm {

namespace {

// AddVariation appends the metrics last, as horizontal offset and advance width in X, then
// vertical offset and advance height in Y. Readers find them by counting back from the end of the
// list, so this number and that order must change together.
constexpr qsizetype kPhantomCount = 4;

// Called while the base class of TTupleVariationHeaders is being initialised, so missing layers or
// a missing default layer give null here instead of being tested there.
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

// A header's share s of its move of one component (a composite member, or its
// numbers alone): the offset where the delta is given, the matrix where the
// header has a change of it.
template <typename TMember>
void MoveMember(TMember& aMember, double s, const TVarDelta& aOffset,
                const TVarCompMatrixList& aTransform, qsizetype aIndex) {
    // An offset that is not available leaves the component where it is, but its matrix may still
    // change below.
    if (aOffset.available) {
        aMember.offsetX += s * aOffset.delta.X;
        aMember.offsetY += s * aOffset.delta.Y;
    }
    // The matrix list may be shorter than the component list, or empty; components beyond its end
    // keep their matrix.
    if (size_t(aIndex) < aTransform.size()) {
        const TVarCompMatrix& m = aTransform[size_t(aIndex)];
        aMember.xScale += s * m.DeltaxScale;
        aMember.yScale += s * m.DeltayScale;
        aMember.scale01 += s * m.Deltascale01;
        aMember.scale10 += s * m.Deltascale10;
    }
}

}  // namespace

// --- deltas ------------------------------------------------------------------------

void TVarDelta::ProcessDelta(double aDiffX, double aDiffY) {
    // Adds to what is already there, so several contributions to one point sum up, while
    // ProcessInferredDelta replaces the value. Both mark the delta available even when the
    // difference is zero.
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
    // Replaces the former contents; a negative count gives an empty list.
    fItems.assign(size_t(std::max<qsizetype>(aCount, 0)), TVarDelta());
}

// The pointer returned leads into the vector's block, so it holds only until the list next grows
// beyond its reserved space.
TVarDelta* TDeltaList::AddDelta(double aX, double aY) {
    TVarDelta& delta = fItems.emplace_back();
    delta.ProcessInferredDelta(aX, aY);
    return &delta;
}

// Counts by value and not by the available flag: a delta that is given but zero is not counted. An
// index outside the list raises the index error.
qsizetype TDeltaList::Active(qsizetype aIndex, qsizetype aCount) const {
    qsizetype result = 0;
    for (qsizetype i = aIndex; i < aIndex + aCount; ++i)
        if (Items(i)->Active()) ++result;
    return result;
}

// A range of one or no deltas counts as the same, and its index is then not checked because the
// loop does not run.
bool TDeltaList::Same(qsizetype aIndex, qsizetype aCount) const {
    for (qsizetype i = aIndex + 1; i < aIndex + aCount; ++i)
        if (!Items(i)->delta.IsEqual(Items(aIndex)->delta)) return false;
    return true;
}

// Compares the delta values alone; two lists that differ just in which deltas are available are
// equal here.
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

// A delta of 0.49 in both directions still counts as nothing, while exactly 0.5 in either one
// keeps the header. An empty list is useless too, which is why AddVariation does not ask this of
// an incompatible header.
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
    // Tested before the incompatible flag on purpose: a header that stands for an unusable master
    // spoils only the locations its region reaches. A layer without a location gets the scalar 0
    // and is left unmoved.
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
    // One index runs on from the points into the components, following the order in which
    // AddVariation appended the deltas.
    qsizetype k = 0;
    for (TContour* contour : contours)
        for (qsizetype i = 0; i < contour->Count(); ++i, ++k) {
            const TVarDelta& d = delta(k);
            if (!d.available) continue;
            TTrueTypePoint& point = *contour->Items(i);
            // With s at 0.5 and a delta of 40, the point moves by 20. The coordinates stay
            // fractional here, so the shares of several headers add up without rounding in
            // between.
            point.Coordinate.X += s * d.delta.X;
            point.Coordinate.Y += s * d.delta.Y;
        }
    for (qsizetype j = 0; j < components.Count(); ++j, ++k)
        MoveMember(*components.Items(j), s, delta(k), fTransform, j);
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

// The largest difference, in X or Y, between the first header's deltas and aFactor times the
// second's. With 10 against 18 and a factor of 0.5 it is 1. CombineEx uses it to judge whether one
// header can stand in for another.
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
    // The headers move the same copy one after another. Their scalars depend on the layer's
    // location and not on the points moved so far, so sorting or merging the list does not change
    // what a header contributes.
    for (const TVarBaseHeader* header : *this) {
        if (!static_cast<const TTupleVariationHeader*>(header)->Apply(aGlyphOutlineLayer,
                                                                      aAllowExtrapolation)) {
            result = false;
            break;
        }
    }
    // Headers before the incompatible one have already moved the points and metrics, so the
    // half-made result is thrown away and the metrics go back to the default's.
    if (!result) {
        aGlyphOutlineLayer.Outline()->Clear();
        if (TGlyphLayerMaster* main = fLayers->DefaultMaster())
            aGlyphOutlineLayer.Metrics()->Assign(*main->Metrics());
    }
    // The points were moved in place: the boxes follow.
    aGlyphOutlineLayer.Outline()->Changed();
    return result;
}

// Extrapolation is off here, as it is while the model is built. With an incompatible header acting
// at the master's location, the new layer ends up with an empty outline and the default metrics,
// and no error is raised.
void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster) const {
    if (fLayers->FindByMaster(aMaster) != nullptr) return;
    TGlyphLayerMaster* layer = fLayers->AddMaster(aMaster);
    // The new layer's change reports must not drop the model being read.
    layer->DoStateChange({lsInterpolating}, {});
    try {
        InterpolateFromDeltas(*layer, false);
    } catch (...) {
        // The state must come off on this path as well, or the layer would go on counting as being
        // interpolated after the exception has passed through.
        layer->DoStateChange({}, {lsInterpolating});
        throw;
    }
    layer->DoStateChange({}, {lsInterpolating});
}

// Looks at the whole list whatever the location, so it may be False although InterpolateFromDeltas
// succeeds at places the incompatible header's region does not reach.
bool TTupleVariationHeaders::FullyCompatible() const {
    for (const TVarBaseHeader* header : *this)
        if (header->Incompatible()) return false;
    return true;
}

// --- interpolators -----------------------------------------------------------------

TGlyphLayerInterpolatorEx::TGlyphLayerInterpolatorEx(const TVariationAxes* aVariationAxes,
                                                     TGlyphLayers* aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(aLayers) {}

// Null makes Prepare skip all variations, since without a default there is nothing to take
// differences from.
TFontMaster* TGlyphLayerInterpolatorEx::GetDefaultMaster() const {
    TGlyphLayerMaster* layer = fLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

// Appends in layer order and relies on Prepare to have emptied the list. FindRegionBounds later
// picks masters by their index in this list.
void TGlyphLayerInterpolatorEx::CollectMasters() {
    for (TGlyphLayerMaster* layer : *fLayers)
        if (!layer->Ignore() && layer->Master() != nullptr && layer->Master()->Enabled())
            fMasters.push_back(layer->Master());
}

// Sets the state around the virtual InterpolateLayer, so an override need not handle it, and takes
// it off again when the override throws.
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

// Allows extrapolation, unlike GenerateLayer and the predictions made while building, so an
// instance may be asked for beyond the outermost masters.
void TGlyphLayerInterpolator::InterpolateLayer(TGlyphLayerNew& aInstance) {
    static const QString timer = QStringLiteral("fMasters.Interpolateoutlines");
    TPerformanceManager::StartTimer(timer);
    fTupleVariationHeaders->InterpolateFromDeltas(aInstance, true);
    TPerformanceManager::PauseTimer(timer);
}

// A layer's outline and metrics as the numbers a model's deltas are taken
// from: each contour's point count, every point, every component's offsets and
// matrix, and the four metrics.
struct TGlyphLayerInterpolator::TFlatLayer {
    struct TMember {
        double offsetX, offsetY, xScale, yScale, scale01, scale10;
    };
    std::vector<qsizetype> contourSizes;
    // All contours in one run, in the order of the deltas, so that the k-th point belongs to the
    // k-th delta. The contour sizes keep the division that this run loses.
    std::vector<TCoordinatePoint> points;
    std::vector<TMember> members;
    double horizontalOffset = 0;
    double advanceWidth = 0;
    double verticalOffset = 0;
    double advanceHeight = 0;

    // Clears the lists first, because AddVariation may call this on a prediction that PredictFlat
    // has already partly filled.
    void Take(const TBaseGlyphLayer& aLayer) {
        const TOutlineElements& elements = aLayer.Outline()->Elements();
        contourSizes.clear();
        points.clear();
        members.clear();
        for (const TContour* contour : elements.OutlineContours()) {
            contourSizes.push_back(contour->Count());
            for (qsizetype i = 0; i < contour->Count(); ++i)
                points.push_back(contour->Items(i)->Coordinate);
        }
        const TOutlineComponents& components = elements.OutlineComponents();
        for (qsizetype j = 0; j < components.Count(); ++j) {
            const TCompositeMember& m = *components.Items(j);
            members.push_back({m.offsetX, m.offsetY, m.xScale, m.yScale, m.scale01, m.scale10});
        }
        const TOutlineMetrics& metrics = *aLayer.Metrics();
        horizontalOffset = metrics.HorizontalOffset();
        advanceWidth = metrics.ValueAW();
        verticalOffset = metrics.VerticalOffset();
        advanceHeight = metrics.ValueAH();
    }

    // The master has this structure: the same contours with the same point
    // counts and the same number of components.
    bool SameStructure(const TOutlineElements& aMaster) const {
        const TOutlineContourRefs& contours = aMaster.OutlineContours();
        if (size_t(contours.Count()) != contourSizes.size()) return false;
        for (qsizetype c = 0; c < contours.Count(); ++c)
            if (contours.Items(c)->Count() != contourSizes[size_t(c)]) return false;
        return size_t(aMaster.OutlineComponents().Count()) == members.size();
    }
};

// Each master's header is its difference from what the headers before it give
// at its location. Copying the default layer and moving the copy header by
// header made and freed a whole layer per master; the same sums on the numbers
// alone give the same values, in the same order. Only where a header would move
// the copy's outline by its horizontal-offset delta, or lacks deltas (the
// layer raises then), does the layer do it.
bool TGlyphLayerInterpolator::PredictFlat(const TVarTuple& aLocation, TFlatLayer& aPrediction,
                                          bool& aCompatible) const {
    // Starts from the untouched default numbers for each master; the caller must have made sure
    // that fDefault is not null.
    aPrediction = *fDefault;
    aCompatible = true;
    const qsizetype pointCount = qsizetype(aPrediction.points.size());
    const qsizetype memberCount = qsizetype(aPrediction.members.size());
    for (const TVarBaseHeader* base : *fTupleVariationHeaders) {
        const auto& header = static_cast<const TTupleVariationHeader&>(*base);
        const double s = header.CalcAxisScalar(aLocation, false);
        // The same tolerance and the same order of tests as in TTupleVariationHeader::Apply. If
        // they drifted apart, the deltas would be measured from something other than what the
        // instances are later built from.
        if (SameValueE4(s, 0)) continue;
        // This is a definite answer and not a failure to predict, so the result is True and the
        // layer path is not taken. The numbers are only partly moved at this point and must not be
        // used.
        if (header.Incompatible()) {
            aCompatible = false;
            return true;
        }
        const TDeltaList& deltas = header.Deltas();
        const qsizetype n = deltas.Count();
        if (n < pointCount + memberCount) return false;
        // Reached with no deltas only when the outline has no points and no components, so there
        // is nothing to move and no first delta to point at.
        if (n == 0) continue;
        const TVarDelta* d = *deltas.begin();
        for (qsizetype k = 0; k < pointCount; ++k) {
            if (!d[k].available) continue;
            TCoordinatePoint& point = aPrediction.points[size_t(k)];
            point.X += s * d[k].delta.X;
            point.Y += s * d[k].delta.Y;
        }
        const TVarCompMatrixList& transform = header.Transform();
        for (qsizetype j = 0; j < memberCount; ++j)
            MoveMember(aPrediction.members[size_t(j)], s, d[pointCount + j], transform, j);
        if (n >= kPhantomCount) {
            // A move that SameValueE4 takes for none is left out of the sum; a greater one gives
            // up on the flat numbers, because the layer would shift its outline along with the
            // offset.
            const double horizontalOffset = aPrediction.horizontalOffset;
            if (!SameValueE4(horizontalOffset + s * d[n - 4].delta.X, horizontalOffset))
                return false;
            aPrediction.advanceWidth += s * d[n - 3].delta.X;
            aPrediction.verticalOffset += s * d[n - 2].delta.Y;
            aPrediction.advanceHeight += s * d[n - 1].delta.Y;
        }
    }
    return true;
}

// The default's numbers serve a single build; clearing the flag as well makes the next build take
// them afresh. Merging has to wait until now, because every header was measured against the
// earlier ones as they stood in the list.
void TGlyphLayerInterpolator::AfterPrepare() {
    fDefault.reset();
    fDefaultTaken = false;
    fTupleVariationHeaders->DoCombineEx();
}

// The header's peak is the master's own location, so its deltas have to supply just what is still
// missing there. If the default has a point at X 100, the earlier headers bring it to 120 and the
// master has 130, the stored delta is 10.
void TGlyphLayerInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                           const TVarTuple& aEndTuple) {
    TGlyphLayerMaster* master = fLayers->FindByLayer(&aMaster);
    if (master == nullptr || master->Ignore()) return;
    auto header = std::make_unique<TTupleVariationHeader>(fLayers, aStartTuple, aMaster.Tuple(),
                                                          aEndTuple, fVariationAxes);
    // The flag is kept apart from the pointer so that a glyph without a default layer is looked up
    // once and not again for each master.
    if (!fDefaultTaken) {
        fDefaultTaken = true;
        if (const TGlyphLayerMaster* main = fLayers->DefaultMaster()) {
            fDefault = std::make_unique<TFlatLayer>();
            fDefault->Take(*main);
        }
    }
    TFlatLayer prediction;
    bool predicted = true;
    // When PredictFlat gives up, both its outputs are undefined; the layer path below overwrites
    // the two of them.
    if (fDefault == nullptr || !PredictFlat(aMaster.Tuple(), prediction, predicted)) {
        // A temporary layer at the master's location, moved by the headers so far with
        // extrapolation off, as in PredictFlat.
        TGlyphLayerInterpolated layer(fLayers, aMaster.Tuple());
        predicted = fTupleVariationHeaders->InterpolateFromDeltas(layer, false);
        prediction.Take(layer);
    }
    const TOutlineElements& mine = master->Outline()->Elements();
    // A master whose structure differs from the prediction cannot be reached
    // by deltas; it counts as incompatible rather than reading past its lists.
    if (master->CompatibilityIssues().Contains(lciOutlines) || !predicted ||
        !prediction.SameStructure(mine)) {
        // The header is kept without deltas: its region marks where interpolation has to fail, and
        // DoCombineEx leaves such headers alone.
        header->SetIncompatible(true);
        fTupleVariationHeaders->Add(std::move(header));
        return;
    }
    TDeltaList& deltas = header->Deltas();
    // The exact final size, so appending below does not move the block.
    deltas.Reserve(qsizetype(prediction.points.size() + prediction.members.size()) + kPhantomCount);
    // Walks the flat points in step with the master's contours. It stays within the list only
    // because SameStructure has matched the contour sizes above.
    const TCoordinatePoint* p = prediction.points.data();
    for (const TContour* contour : mine.OutlineContours())
        for (qsizetype i = 0; i < contour->Count(); ++i, ++p) {
            const TCoordinatePoint& m = contour->Items(i)->Coordinate;
            deltas.AddDelta(m.X - p->X, m.Y - p->Y);
        }
    const TOutlineComponents& masterMembers = mine.OutlineComponents();
    for (qsizetype j = 0; j < masterMembers.Count(); ++j) {
        const TFlatLayer::TMember& q = prediction.members[size_t(j)];
        const TCompositeMember& m = *masterMembers.Items(j);
        deltas.AddDelta(m.offsetX - q.offsetX, m.offsetY - q.offsetY);
        // One entry per component even when nothing changes, so that an index into the matrix list
        // is also the component's index in MoveMember.
        header->Transform().push_back({m.xScale - q.xScale, m.yScale - q.yScale,
                                       m.scale01 - q.scale01, m.scale10 - q.scale10});
    }
    const TOutlineMetrics& mm = *master->Metrics();
    deltas.AddDelta(mm.HorizontalOffset() - prediction.horizontalOffset, 0);
    // The predicted advance is rounded once, after all headers have been summed, so the difference
    // is one of whole units: a prediction of 600.4 against a master of 601 gives 1, not 0.6. The
    // advance height is treated alike.
    deltas.AddDelta(mm.IntValueAW() - int32_t(RoundToInt64(prediction.advanceWidth)), 0);
    deltas.AddDelta(0, mm.VerticalOffset() - prediction.verticalOffset);
    deltas.AddDelta(0, mm.IntValueAH() - int32_t(RoundToInt64(prediction.advanceHeight)));
    // A header dropped here takes no part in later predictions either, so what it would have moved
    // stays in the differences of the masters that follow.
    if (!header->Useless()) fTupleVariationHeaders->Add(std::move(header));
}

void PrepareGlyphModels(TFontContainer& aFont) {
    // The glyphs are picked out before the parallel part starts, so the tasks share nothing but a
    // list that no longer changes.
    std::vector<TGlyphLayers*> wanted;
    for (TGlyphContainer* glyph : aFont)
        if (glyph->Layers().Count() > 0 && glyph->Layers().CurrentInterpolator() == nullptr)
            wanted.push_back(&glyph->Layers());
    RunInGroups(wanted.size(), 32, [&](size_t aGlyph) {
        // Caught inside the task, so one glyph's failure neither ends the run nor keeps the other
        // glyphs from getting their models.
        try {
            wanted[aGlyph]->NeedInterpolator();
        } catch (...) {
            // Not lost: with the layers' comparisons made anew, the next
            // caller to need the model raises it again.
            wanted[aGlyph]->InvalidateCompatibility();
        }
    });
}

std::vector<std::unique_ptr<TLayerInstance>> GlyphInstancesAt(TFontContainer& aFont,
                                                              const TBaseLayer* aLocation) {
    std::vector<TGlyphContainer*> glyphs(aFont.begin(), aFont.end());
    // Sized beforehand, with one slot per glyph: the tasks write to different elements, which
    // needs no lock and keeps glyph order whatever order they finish in.
    std::vector<std::unique_ptr<TLayerInstance>> result(glyphs.size());
    // Failures are kept by glyph as well. If glyph 7 fails before glyph 3 does, the error of glyph
    // 3 is still the one raised, so the outcome does not depend on timing.
    std::vector<std::exception_ptr> failures(glyphs.size());
    RunInGroups(glyphs.size(), 32, [&](size_t aGlyph) {
        try {
            result[aGlyph] = glyphs[aGlyph]->Layers().InstanceNeededEx(aLocation);
        } catch (...) {
            failures[aGlyph] = std::current_exception();
        }
    });
    // Raised after the whole run; the instances that did succeed are then freed with the result
    // list.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace qm
