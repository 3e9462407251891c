#include "variations/tables/GlyphVariationWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "variations/model/GlyphOutlineModel.h"
#include "variations/model/VariationRegions.h"

namespace qm {

namespace {

constexpr qsizetype kPhantomCount = 4;
constexpr qsizetype kMaxHeaders = 0x0FFF;
constexpr qsizetype kMaxSharedTuples = 0x0FFF;
constexpr qsizetype kMaxPointSet = 0x7FFF;
constexpr qsizetype kMaxWindow = 64;
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kIntermediateRegion = 0x4000;
constexpr uint16_t kPrivatePointNumbers = 0x2000;
// A dropped point must come back within less than half a unit under every
// reader's arithmetic: readers that keep the interpolated value unrounded,
// readers that round it, and fixed-point ones a hair off either.
constexpr double kRestoreTolerance = 0.5 - 1.0 / 1024;

void PutU16(std::vector<uint8_t>& aOut, uint16_t aValue) {
    aOut.push_back(uint8_t(aValue >> 8));
    aOut.push_back(uint8_t(aValue));
}

void PutTuple(std::vector<uint8_t>& aOut, const TVarTuple& aTuple) {
    for (double value : aTuple)
        PutU16(aOut, uint16_t(DoubleToF2Dot14(value)));
}

// The value a reader infers for a point between two references, unrounded, in
// the arithmetic of the common readers.
double Infer(int32_t c1, int32_t c2, int32_t d1, int32_t d2, int32_t c) {
    if (c1 == c2) return d1 == d2 ? d1 : 0;
    if (c <= c1 && c <= c2) return c1 < c2 ? d1 : d2;
    if (c >= c1 && c >= c2) return c1 > c2 ? d1 : d2;
    return d1 + double(c - c1) * (d2 - d1) / (c2 - c1);
}

int32_t RoundDelta(double aValue) {
    // Far beyond int16 the value only has to stay beyond it.
    return int32_t(Round(std::clamp(aValue, -1e9, 1e9)));
}

}  // namespace

// --- the frame ---------------------------------------------------------------------------

TGlyphDeltaFrame TGlyphDeltaFrame::Of(const TTupleVariationHeaders& aHeaders) {
    TGlyphDeltaFrame frame;
    const TGlyphLayerMaster* layer =
        aHeaders.Layers() != nullptr ? aHeaders.Layers()->DefaultMaster() : nullptr;
    if (layer == nullptr) return frame;
    const TOutlineBase& outline = *layer->Outline();
    const TOutlineElements& elements = outline.Elements();
    if (outline.GlyphType() == gtComposite) {
        frame.Count = elements.OutlineComponents().Count();
        return frame;
    }
    frame.Simple = outline.GlyphType() == gtSimple;
    for (const TContour* contour : elements.OutlineContours()) {
        frame.ContourStarts.push_back(qsizetype(frame.X.size()));
        for (const TTrueTypePoint* point : *contour) {
            // As glyf stores them.
            frame.X.push_back(RoundDelta(point->Coordinate.X));
            frame.Y.push_back(RoundDelta(point->Coordinate.Y));
        }
    }
    frame.Count = qsizetype(frame.X.size());
    return frame;
}

// --- one header ------------------------------------------------------------------------

TTupleVariationHeaderWriter::TTupleVariationHeaderWriter(const TTupleVariationHeader& aHeader,
                                                         const TGlyphDeltaFrame& aFrame)
    : fHeader(aHeader), fFrame(aFrame) {
    const TDeltaList& deltas = aHeader.Deltas();
    fX.reserve(size_t(deltas.Count()));
    fY.reserve(size_t(deltas.Count()));
    for (const TVarDelta* delta : deltas) {
        fX.push_back(delta->available ? RoundDelta(delta->delta.X) : 0);
        fY.push_back(delta->available ? RoundDelta(delta->delta.Y) : 0);
    }
}

const TPackedPointNumbers& TTupleVariationHeaderWriter::Candidate(int32_t aIndex) const {
    return aIndex == 0 ? fPPN0 : aIndex == 1 ? fPPN1 : fPPN2;
}

int32_t TTupleVariationHeaderWriter::CandidateVarSize(int32_t aIndex) const {
    return aIndex == 0 ? fVarSize0 : aIndex == 1 ? fVarSize1 : fVarSize2;
}

void TTupleVariationHeaderWriter::PrepareForSave() {
    fHasPrivatePointNumbers = true;
    fPPN0.Reset();
    fPPN0.SetUseAll(true);
    fVarSize0 = VarDataSize(fPPN0);
    fTotalSize0 = fVarSize0 + 1;
    BuildPointNumbers(fPPN1, false);
    if (fEmpty) return;
    auto total = [](int32_t aVarSize, const TPackedPointNumbers& aPoints) {
        return aVarSize == INT32_MAX ? INT32_MAX : aVarSize + aPoints.CalcDataSize();
    };
    fVarSize1 = VarDataSize(fPPN1);
    fTotalSize1 = total(fVarSize1, fPPN1);
    BuildPointNumbers(fPPN2, true);
    fVarSize2 = VarDataSize(fPPN2);
    fTotalSize2 = total(fVarSize2, fPPN2);
    const TPackedPointNumbers* chosen = &fPPN0;
    fTotalSizeMin = fTotalSize0;
    if (fTotalSize1 < fTotalSizeMin) {
        chosen = &fPPN1;
        fTotalSizeMin = fTotalSize1;
    }
    if (fTotalSize2 < fTotalSizeMin) {
        chosen = &fPPN2;
        fTotalSizeMin = fTotalSize2;
    }
    fPrivatePointNumbers.AssignEx(*chosen);
}

void TTupleVariationHeaderWriter::BuildPointNumbers(TPackedPointNumbers& aPoints,
                                                    bool aDropRestorable) {
    aPoints.Reset();
    std::vector<int32_t> points;
    const qsizetype total = qsizetype(fX.size());
    auto active = [&](qsizetype k) { return fX[size_t(k)] != 0 || fY[size_t(k)] != 0; };
    qsizetype further = 0;
    if (fFrame.Simple) {
        for (size_t c = 0; c < fFrame.ContourStarts.size(); ++c) {
            const qsizetype start = fFrame.ContourStarts[c];
            const qsizetype end =
                c + 1 < fFrame.ContourStarts.size() ? fFrame.ContourStarts[c + 1] : fFrame.Count;
            bool any = false;
            bool same = true;
            for (qsizetype k = start; k < end; ++k) {
                any = any || active(k);
                same = same && fX[size_t(k)] == fX[size_t(start)] &&
                       fY[size_t(k)] == fY[size_t(start)];
            }
            if (!any) continue;
            // Inference moves the whole contour by the delta of its one point.
            if (same)
                points.push_back(int32_t(start));
            else
                AddContourPoints(points, start, end - start, aDropRestorable);
        }
        further = fFrame.Count;
    }
    for (qsizetype k = further; k < total; ++k)
        if (active(k)) points.push_back(int32_t(k));
    fEmpty = points.empty();
    aPoints.Reserve(qsizetype(points.size()));
    for (int32_t point : points)
        aPoints.Add(point);
}

bool TTupleVariationHeaderWriter::Restorable(qsizetype aStart, qsizetype aCount, qsizetype a,
                                             qsizetype b) const {
    const size_t ia = size_t(aStart + a);
    const size_t ib = size_t(aStart + b);
    for (qsizetype p = (a + 1) % aCount; p != b; p = (p + 1) % aCount) {
        const size_t ip = size_t(aStart + p);
        const double x = Infer(fFrame.X[ia], fFrame.X[ib], fX[ia], fX[ib], fFrame.X[ip]);
        if (std::abs(x - fX[ip]) >= kRestoreTolerance) return false;
        const double y = Infer(fFrame.Y[ia], fFrame.Y[ib], fY[ia], fY[ib], fFrame.Y[ip]);
        if (std::abs(y - fY[ip]) >= kRestoreTolerance) return false;
    }
    return true;
}

void TTupleVariationHeaderWriter::AddContourPoints(std::vector<int32_t>& aPoints, qsizetype aStart,
                                                   qsizetype aCount, bool aDropRestorable) const {
    const qsizetype n = aCount;
    auto listAll = [&] {
        for (qsizetype k = 0; k < n; ++k)
            aPoints.push_back(int32_t(aStart + k));
    };
    if (!aDropRestorable || n < 4) {
        listAll();
        return;
    }
    // The first window: the largest restorable stretch, the earliest start.
    qsizetype firstA = -1, firstB = -1;
    for (qsizetype size = std::min(n - 1, kMaxWindow); size >= 3 && firstA < 0; --size)
        for (qsizetype a = 0; a < n; ++a) {
            const qsizetype b = (a + size - 1) % n;
            if (Restorable(aStart, n, a, b)) {
                firstA = a;
                firstB = b;
                break;
            }
        }
    if (firstA < 0) {
        listAll();
        return;
    }
    std::vector<char> listed(size_t(n), 0);
    auto listArc = [&](qsizetype aFrom, qsizetype aTo) {
        for (qsizetype k = aFrom;; k = (k + 1) % n) {
            listed[size_t(k)] = 1;
            if (k == aTo) break;
        }
    };
    auto distance = [&](qsizetype aFrom, qsizetype aTo) { return (aTo - aFrom + n) % n; };
    qsizetype b = firstB;
    for (;;) {
        // The next window lies on the arc from this window's end to the first
        // window's start; of the candidates, the one nearest to b wins.
        const qsizetype arc = distance(b, firstA) + 1;
        qsizetype nextA = -1, nextB = -1;
        for (qsizetype size = std::min(arc, kMaxWindow); size >= 3; --size)
            for (qsizetype offset = 0; offset + size <= arc; ++offset) {
                const qsizetype f = (b + offset) % n;
                const qsizetype g = (f + size - 1) % n;
                if (nextA >= 0 && distance(b, nextA) < distance(b, g)) continue;
                if (Restorable(aStart, n, f, g)) {
                    nextA = f;
                    nextB = g;
                }
            }
        if (nextA < 0) {
            listArc(b, firstA);
            break;
        }
        listArc(b, nextA);
        b = nextB;
    }
    for (qsizetype k = 0; k < n; ++k)
        if (listed[size_t(k)]) aPoints.push_back(int32_t(aStart + k));
}

int32_t TTupleVariationHeaderWriter::VarDataSize(const TPackedPointNumbers& aPoints) const {
    if (aPoints.UseAll())
        return int32_t(TPackedDeltas::Pack(fX.data(), qsizetype(fX.size()), nullptr) +
                       TPackedDeltas::Pack(fY.data(), qsizetype(fY.size()), nullptr));
    if (aPoints.Count() > kMaxPointSet) return INT32_MAX;
    std::vector<int32_t> values(size_t(aPoints.Count()));
    int64_t size = 0;
    for (const std::vector<int32_t>* deltas : {&fX, &fY}) {
        for (qsizetype j = 0; j < aPoints.Count(); ++j)
            values[size_t(j)] = (*deltas)[size_t(aPoints[j])];
        size += TPackedDeltas::Pack(values.data(), qsizetype(values.size()), nullptr);
    }
    return int32_t(size);
}

void TTupleVariationHeaderWriter::PackDeltas(const TPackedPointNumbers& aPoints,
                                             std::vector<uint8_t>& aOut) const {
    if (aPoints.UseAll()) {
        TPackedDeltas::Pack(fX.data(), qsizetype(fX.size()), &aOut);
        TPackedDeltas::Pack(fY.data(), qsizetype(fY.size()), &aOut);
        return;
    }
    std::vector<int32_t> values(size_t(aPoints.Count()));
    for (const std::vector<int32_t>* deltas : {&fX, &fY}) {
        for (qsizetype j = 0; j < aPoints.Count(); ++j)
            values[size_t(j)] = (*deltas)[size_t(aPoints[j])];
        TPackedDeltas::Pack(values.data(), qsizetype(values.size()), &aOut);
    }
}

void TTupleVariationHeaderWriter::SaveToStreams(std::vector<uint8_t>& aStreamHeaders,
                                                std::vector<uint8_t>& aStreamData,
                                                TVarTuples& aSharedTuples,
                                                const TPackedPointNumbers& aSharedPointNumbers) {
    const size_t start = aStreamData.size();
    const TPackedPointNumbers& points =
        fHasPrivatePointNumbers ? fPrivatePointNumbers : aSharedPointNumbers;
    if (fHasPrivatePointNumbers)
        TPackedPointNumbers::Pack(
            points.UseAll() || points.IsEmpty() ? nullptr : std::to_address(points.begin()),
            points.UseAll() ? 0 : points.Count(), &aStreamData);
    PackDeltas(points, aStreamData);
    const size_t size = aStreamData.size() - start;
    if (size > 0xFFFF)
        RaiseFontExceptionFmt(
            QStringLiteral("The variation data of a tuple takes %d bytes; gvar allows 65535."),
            {int64_t(size)});
    fVariationDataSize = uint16_t(size);
    PutU16(aStreamHeaders, fVariationDataSize);
    const qsizetype index = aSharedTuples.Force(fHeader.PeakTuple());
    if (aSharedTuples.Count() > kMaxSharedTuples)
        RaiseFontException(QStringLiteral("Too many shared tuples."));
    uint16_t tupleIndex = uint16_t(index);
    const bool intermediate =
        NeedsIntermediateRegion(fHeader.StartTuple(), fHeader.PeakTuple(), fHeader.EndTuple());
    if (intermediate) tupleIndex |= kIntermediateRegion;
    if (fHasPrivatePointNumbers) tupleIndex |= kPrivatePointNumbers;
    PutU16(aStreamHeaders, tupleIndex);
    if (intermediate) {
        PutTuple(aStreamHeaders, fHeader.StartTuple());
        PutTuple(aStreamHeaders, fHeader.EndTuple());
    }
}

// --- shared point numbers --------------------------------------------------------------

void TPackedSet::AddMatch(TTupleVariationHeaderWriter* aTupleVariationHeader,
                          const TPackedPointNumbers* aPackedPointNumbers, int32_t aDeltaDataSize) {
    auto* match = AddNew<TPackedMatch>();
    match->TupleVariationHeader = aTupleVariationHeader;
    match->PackedPointNumbers = aPackedPointNumbers;
    match->DeltaDataSize = aDeltaDataSize;
}

int32_t TPackedSet::CalcSavings() const {
    if (Count() < 2) return 0;
    int64_t savings = 0;
    for (const TPackedMatch* match : *this) {
        if (match->DeltaDataSize == INT32_MAX) return INT32_MIN;
        savings += int64_t(match->TupleVariationHeader->TotalSizeMin()) - match->DeltaDataSize;
    }
    savings -= First()->PackedPointNumbers->CalcDataSize();
    return int32_t(std::clamp<int64_t>(savings, INT32_MIN, INT32_MAX));
}

void TPackedOptimizer::AddItem(TTupleVariationHeaderWriter* aTupleVariationHeader) {
    for (int32_t c = 0; c < 3; ++c) {
        const TPackedPointNumbers& points = aTupleVariationHeader->Candidate(c);
        bool repeated = false;
        for (int32_t earlier = 0; earlier < c; ++earlier)
            repeated = repeated || points.MatchesEx(aTupleVariationHeader->Candidate(earlier));
        if (repeated) continue;
        TPackedSet* set = nullptr;
        for (TPackedSet* candidate : *this)
            if (candidate->First()->PackedPointNumbers->MatchesEx(points)) {
                set = candidate;
                break;
            }
        if (set == nullptr) set = AddNew<TPackedSet>();
        set->AddMatch(aTupleVariationHeader, &points, aTupleVariationHeader->CandidateVarSize(c));
    }
}

TPackedSet* TPackedOptimizer::CalcCandidate() const {
    TPackedSet* best = nullptr;
    int32_t bestSavings = -1;
    for (TPackedSet* set : *this) {
        if (set->Count() < 2) continue;
        const int32_t savings = set->CalcSavings();
        if (savings > bestSavings) {
            best = set;
            bestSavings = savings;
        }
    }
    return best;
}

// --- one glyph -------------------------------------------------------------------------

void SaveGlyphVariationData(const TTupleVariationHeaders& aHeaders, std::vector<uint8_t>& aStream,
                            TVarTuples& aSharedTuples, const QString& aGlyphName,
                            int32_t aGlyphIndex) {
    if (aHeaders.IsEmpty()) return;
    if (!aHeaders.FullyCompatible()) {
        TWarningCollector::AddFmt(
            QStringLiteral("Glyph %s (%d) has a master that cannot be interpolated; it was "
                           "written without variations."),
            {aGlyphName, aGlyphIndex});
        return;
    }
    if (aHeaders.Count() > kMaxHeaders)
        RaiseFontExceptionFmt(QStringLiteral("Too many tuple variation headers (%d) for glyph %d"),
                              {int64_t(aHeaders.Count()), aGlyphIndex});
    const TGlyphDeltaFrame frame = TGlyphDeltaFrame::Of(aHeaders);
    std::vector<std::unique_ptr<TTupleVariationHeaderWriter>> writers;
    writers.reserve(size_t(aHeaders.Count()));
    for (qsizetype h = 0; h < aHeaders.Count(); ++h) {
        const TTupleVariationHeader& header = *aHeaders.Header(h);
        if (header.Deltas().Count() != frame.Count + kPhantomCount)
            RaiseFontExceptionFmt(
                QStringLiteral("Glyph %s (%d) has %d deltas for %d points in a tuple variation."),
                {aGlyphName, aGlyphIndex, int64_t(header.Deltas().Count()),
                 int64_t(frame.Count + kPhantomCount)});
        auto writer = std::make_unique<TTupleVariationHeaderWriter>(header, frame);
        for (const TVarDelta* delta : header.Deltas()) {
            const double widest = std::max(std::abs(delta->delta.X), std::abs(delta->delta.Y));
            if (delta->available && widest >= 32767.5)
                RaiseFontExceptionFmt(
                    QStringLiteral("Glyph %s (%d) moves a point by %d units between masters; "
                                   "gvar stores at most 32767."),
                    {aGlyphName, aGlyphIndex, int64_t(std::min(widest, 1e9))});
        }
        writer->PrepareForSave();
        if (!writer->Empty()) writers.push_back(std::move(writer));
    }
    if (writers.empty()) return;

    TPackedOptimizer optimizer;
    for (const auto& writer : writers)
        optimizer.AddItem(writer.get());
    TPackedPointNumbers shared;
    if (const TPackedSet* set = optimizer.CalcCandidate()) {
        shared.AssignEx(*set->First()->PackedPointNumbers);
        for (const TPackedMatch* match : *set)
            match->TupleVariationHeader->UseSharedPointNumbers();
    }
    std::vector<uint8_t> headers;
    std::vector<uint8_t> data;
    if (!shared.IsEmptySet())
        TPackedPointNumbers::Pack(shared.UseAll() ? nullptr : std::to_address(shared.begin()),
                                  shared.UseAll() ? 0 : shared.Count(), &data);
    for (const auto& writer : writers)
        writer->SaveToStreams(headers, data, aSharedTuples, shared);
    const size_t dataOffset = 4 + headers.size();
    if (dataOffset > 0xFFFF)
        RaiseFontExceptionFmt(
            QStringLiteral("The tuple variation headers of glyph %d are too large."),
            {aGlyphIndex});
    PutU16(aStream, uint16_t(writers.size() | (shared.IsEmptySet() ? 0 : kSharedPointNumbers)));
    PutU16(aStream, uint16_t(dataOffset));
    aStream.insert(aStream.end(), headers.begin(), headers.end());
    aStream.insert(aStream.end(), data.begin(), data.end());
}

}  // namespace qm
