/*
 * Writes a glyph's variation data in the smallest of a few encodings it tries. For each header it
 * sizes three point sets: all points, the points of the contours that move, and those less the
 * points a reader's inference restores. An optimizer then looks for one set that several headers
 * can share at a gain. PrepareGlyphVariationData does this work without touching the shared
 * tuples; AppendGlyphVariationData then assigns the tuple indexes and writes the headers and data.
 * The order of the append calls therefore decides the tuple indexes.
 */
#include "variations/tables/GlyphVariationWriter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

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
// The header count shares its 16-bit field with flags, which leaves it 12 bits.
constexpr qsizetype kMaxHeaders = 0x0FFF;
// Shared tuple indexes have 12 bits as well, beside the flags of the tuple index.
constexpr qsizetype kMaxSharedTuples = 0x0FFF;
// A larger set cannot be packed: its count has 15 bits.
constexpr qsizetype kMaxPointSet = 0x7FFF;
// Bounds the search for points to drop, since each window tried is walked in full.
constexpr qsizetype kMaxWindow = 64;
// How many windows past the last that worked are tried before giving up.
constexpr int32_t kWindowLookahead = 2;
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kIntermediateRegion = 0x4000;
constexpr uint16_t kPrivatePointNumbers = 0x2000;
// A dropped point must come back within less than half a unit under every
// reader's arithmetic: readers that keep the interpolated value unrounded,
// readers that round it, and fixed-point ones a hair off either.
constexpr double kRestoreTolerance = 0.5 - 1.0 / 1024;

// High byte first, the byte order of font files.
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
    // Follows the same cases as the reader's inference: equal coordinates pass on equal deltas or
    // give 0, and a point outside the span takes the delta of the nearer reference.
    if (c1 == c2) return d1 == d2 ? d1 : 0;
    if (c <= c1 && c <= c2) return c1 < c2 ? d1 : d2;
    if (c >= c1 && c >= c2) return c1 > c2 ? d1 : d2;
    // The product is formed in double, where it cannot overflow. With references at 0 and 100 and
    // deltas 0 and 10, a point at 25 gets 2.5, and the caller decides whether that is close
    // enough.
    return d1 + double(c - c1) * (d2 - d1) / (c2 - c1);
}

// Halves to even, as Round; far beyond int16 the value only has to stay
// beyond it. Adding and taking away 1.5 * 2^52 leaves the nearest whole number.
int32_t RoundDelta(double aValue) {
    if (std::abs(aValue) < 1e9) {
        // At this magnitude a double has no room for a fraction, so the addition itself rounds:
        // 2.5 gives 2 and 3.5 gives 4. It relies on the default rounding mode and on the compiler
        // not simplifying the sum away.
        constexpr double kShift = 0x1.8p52;
        return int32_t(int64_t((aValue + kShift) - kShift));
    }
    // The clamp keeps the value inside int32, where the conversion is defined.
    return int32_t(Round(std::clamp(aValue, -1e9, 1e9)));
}

}  // namespace

// --- the frame ---------------------------------------------------------------------------

TGlyphDeltaFrame TGlyphDeltaFrame::Of(const TTupleVariationHeaders& aHeaders) {
    TGlyphDeltaFrame frame;
    frame.Fill(aHeaders);
    return frame;
}

// Refills the frame in place; clearing the lists keeps their memory for the next glyph.
void TGlyphDeltaFrame::Fill(const TTupleVariationHeaders& aHeaders) {
    Simple = false;
    Count = 0;
    ContourStarts.clear();
    X.clear();
    Y.clear();
    const TGlyphLayerMaster* layer =
        aHeaders.Layers() != nullptr ? aHeaders.Layers()->DefaultMaster() : nullptr;
    // Without a default outline the frame stays empty, with a Count of 0.
    if (layer == nullptr) return;
    const TOutlineBase& outline = *layer->Outline();
    const TOutlineElements& elements = outline.Elements();
    if (outline.GlyphType() == gtComposite) {
        // Components have no contours, so just their number is kept and Simple stays false, which
        // turns off the point dropping.
        Count = elements.OutlineComponents().Count();
        return;
    }
    Simple = outline.GlyphType() == gtSimple;
    for (const TContour* contour : elements.OutlineContours()) {
        // The start is the index of the contour's first point in X and Y; a contour ends where the
        // next starts, or at Count.
        ContourStarts.push_back(qsizetype(X.size()));
        for (const TTrueTypePoint* point : *contour) {
            // As glyf stores them.
            X.push_back(RoundDelta(point->Coordinate.X));
            Y.push_back(RoundDelta(point->Coordinate.Y));
        }
    }
    Count = qsizetype(X.size());
}

// --- point sets ------------------------------------------------------------------------

int32_t TPointSet::CalcDataSize() const {
    // All points and an empty list both go as a count of 0 with a null pointer, here and in Pack
    // below, so the size fits the bytes written.
    return int32_t(TPackedPointNumbers::Pack(UseAll || Points.empty() ? nullptr : Points.data(),
                                             UseAll ? 0 : qsizetype(Points.size()), nullptr));
}

void TPointSet::Pack(std::vector<uint8_t>& aOut) const {
    TPackedPointNumbers::Pack(UseAll || Points.empty() ? nullptr : Points.data(),
                              UseAll ? 0 : qsizetype(Points.size()), &aOut);
}

// --- one header ------------------------------------------------------------------------

TTupleVariationHeaderWriter::TTupleVariationHeaderWriter(const TTupleVariationHeader& aHeader,
                                                         const TGlyphDeltaFrame& aFrame) {
    Restart(aHeader, aFrame);
}

// Makes a used writer ready for another header without giving up its memory. Header and frame are
// held by pointer and must outlive the use of the writer.
void TTupleVariationHeaderWriter::Restart(const TTupleVariationHeader& aHeader,
                                          const TGlyphDeltaFrame& aFrame) {
    fHeader = &aHeader;
    fFrame = &aFrame;
    fHasPrivatePointNumbers = true;
    fEmpty = false;
    for (TPointSet& points : fPPN) {
        points.UseAll = false;
        points.Points.clear();
    }
    std::fill(std::begin(fVarSize), std::end(fVarSize), 0);
    std::fill(std::begin(fTotalSize), std::end(fTotalSize), 0);
    fChosen = 0;
    fTotalSizeMin = 0;
    const TDeltaList& deltas = aHeader.Deltas();
    fX.resize(size_t(deltas.Count()));
    fY.resize(size_t(deltas.Count()));
    // Zero means that no delta is too wide; otherwise it holds the size of the first one that is.
    fFirstTooWide = 0;
    size_t k = 0;
    for (const TVarDelta* delta : deltas) {
        if (delta->available) {
            fX[k] = RoundDelta(delta->delta.X);
            fY[k] = RoundDelta(delta->delta.Y);
            const double widest = std::max(std::abs(delta->delta.X), std::abs(delta->delta.Y));
            // Tested before rounding: 32767.4 still rounds to 32767, but 32767.5 rounds to the
            // even 32768, which int16 cannot hold.
            if (widest >= 32767.5 && fFirstTooWide == 0) fFirstTooWide = widest;
        } else {
            // A delta that is not available is written as no movement.
            fX[k] = 0;
            fY[k] = 0;
        }
        ++k;
    }
    fKindX.resize(fX.size());
    fKindY.resize(fY.size());
    // Classified once here, because the sizing below goes through many subsets of the same values.
    TPackedDeltas::Classify(fX.data(), qsizetype(fX.size()), fKindX.data());
    TPackedDeltas::Classify(fY.data(), qsizetype(fY.size()), fKindY.data());
}

// Fills the three candidates and picks the cheapest. fVarSize holds the bytes of the deltas,
// fTotalSize those plus the point numbers.
void TTupleVariationHeaderWriter::PrepareForSave() {
    // The sizes come from the kinds, which do not check the range: a delta
    // beyond int16 raises here as packing it would.
    if (fFirstTooWide > 0) {
        // Called just for the exception; the sizes are thrown away.
        TPackedDeltas::Pack(fX.data(), qsizetype(fX.size()), nullptr);
        TPackedDeltas::Pack(fY.data(), qsizetype(fY.size()), nullptr);
    }
    fHasPrivatePointNumbers = true;
    fPPN[0].UseAll = true;
    fPPN[0].Points.clear();
    fVarSize[0] = VarDataSize(fPPN[0]);
    // All points take a single byte, the count 0.
    fTotalSize[0] = fVarSize[0] + 1;
    BuildPointNumbers(fPPN[1], false);
    // When nothing moves there is nothing to write. The remaining sizes are not set, so callers
    // have to ask Empty() before using them.
    if (fEmpty) return;
    // INT32_MAX marks a set too large to pack. Adding to it would overflow, and asking for the
    // size of its point numbers would raise.
    auto total = [](int32_t aVarSize, const TPointSet& aPoints) {
        return aVarSize == INT32_MAX ? INT32_MAX : aVarSize + aPoints.CalcDataSize();
    };
    fVarSize[1] = VarDataSize(fPPN[1]);
    fTotalSize[1] = total(fVarSize[1], fPPN[1]);
    BuildPointNumbers(fPPN[2], true);
    // If no point could be dropped, both sets are the same and the sizes are copied instead of
    // worked out again.
    if (fPPN[2].MatchesEx(fPPN[1])) {
        fVarSize[2] = fVarSize[1];
        fTotalSize[2] = fTotalSize[1];
    } else {
        fVarSize[2] = VarDataSize(fPPN[2]);
        fTotalSize[2] = total(fVarSize[2], fPPN[2]);
    }
    fChosen = 0;
    // The strict comparison keeps the earlier candidate on a tie, so all points win over an
    // equally large list.
    for (int32_t c = 1; c < 3; ++c)
        if (fTotalSize[c] < fTotalSize[fChosen]) fChosen = c;
    fTotalSizeMin = fTotalSize[fChosen];
}

// Lists the points in ascending order, as packing them as differences requires. With
// aDropRestorable, points that inference brings back are left out too.
void TTupleVariationHeaderWriter::BuildPointNumbers(TPointSet& aPoints, bool aDropRestorable) {
    aPoints.UseAll = false;
    std::vector<int32_t>& points = aPoints.Points;
    points.clear();
    const qsizetype total = qsizetype(fX.size());
    auto active = [&](qsizetype k) { return fX[size_t(k)] != 0 || fY[size_t(k)] != 0; };
    qsizetype further = 0;
    if (fFrame->Simple) {
        for (size_t c = 0; c < fFrame->ContourStarts.size(); ++c) {
            // Runs to the start of the next contour, or for the last contour to the end of the
            // outline points.
            const qsizetype start = fFrame->ContourStarts[c];
            const qsizetype end =
                c + 1 < fFrame->ContourStarts.size() ? fFrame->ContourStarts[c + 1] : fFrame->Count;
            bool any = false;
            bool same = true;
            for (qsizetype k = start; k < end; ++k) {
                any = any || active(k);
                same = same && fX[size_t(k)] == fX[size_t(start)] &&
                       fY[size_t(k)] == fY[size_t(start)];
            }
            // A contour with no listed point does not move when read, so it can be left out whole.
            if (!any) continue;
            // Inference moves the whole contour by the delta of its one point.
            if (same)
                points.push_back(int32_t(start));
            else
                AddContourPoints(points, start, end - start, aDropRestorable);
        }
        // Contour points are done; what follows are the phantom points. For other glyphs this
        // stays 0, and the loop below covers the components as well.
        further = fFrame->Count;
    }
    // Nothing is inferred for these entries, so an unlisted one simply stays in place and just the
    // moving ones are listed.
    for (qsizetype k = further; k < total; ++k)
        if (active(k)) points.push_back(int32_t(k));
    fEmpty = points.empty();
}

// Tells whether a reader that gets points a and b, but none between them, infers the deltas
// between them closely enough. Both are counted from the contour's start.
bool TTupleVariationHeaderWriter::Restorable(qsizetype aStart, qsizetype aCount, qsizetype a,
                                             qsizetype b) const {
    // Walked for every window tried: the contour's lists are addressed
    // directly and the ends read once.
    const int32_t* cx = fFrame->X.data() + aStart;
    const int32_t* cy = fFrame->Y.data() + aStart;
    const int32_t* dx = fX.data() + aStart;
    const int32_t* dy = fY.data() + aStart;
    // When a and b are the same point, the window is the rest of the contour, and Infer passes on
    // that point's delta.
    const int32_t cx1 = cx[a], cx2 = cx[b], dx1 = dx[a], dx2 = dx[b];
    const int32_t cy1 = cy[a], cy2 = cy[b], dy1 = dy[a], dy2 = dy[b];
    // The window runs from a to b, wrapping at the contour's end.
    for (qsizetype p = a + 1 == aCount ? 0 : a + 1; p != b; p = p + 1 == aCount ? 0 : p + 1) {
        const double x = Infer(cx1, cx2, dx1, dx2, cx[p]);
        // The bound is exclusive and a little under one half, so that rounding the inferred value
        // gives back the stored whole number. An inferred 2.4 for a stored 2 passes, 2.5 does not.
        if (std::abs(x - dx[p]) >= kRestoreTolerance) return false;
        const double y = Infer(cy1, cy2, dy1, dy2, cy[p]);
        if (std::abs(y - dy[p]) >= kRestoreTolerance) return false;
    }
    return true;
}

void TTupleVariationHeaderWriter::AddContourPoints(std::vector<int32_t>& aPoints, qsizetype aStart,
                                                   qsizetype aCount, bool aDropRestorable) const {
    const qsizetype n = aCount;
    // Such short contours are listed in full without a search.
    if (!aDropRestorable || n < 4) {
        for (qsizetype k = 0; k < n; ++k)
            aPoints.push_back(int32_t(aStart + k));
        return;
    }
    // From each listed point a, the farthest b (at most 64 points from a to b)
    // whose window a reader restores, looking a few points past the last
    // window that worked; the points inside it are left out. Point 0 is
    // listed, and the last window may close the contour there.
    qsizetype a = 0;
    aPoints.push_back(int32_t(aStart));
    // Greedy: the farthest window that works is taken, and the search goes on from its end. This
    // is quick but does not promise the smallest set.
    while (a < n) {
        // The fallback when no window works: the next point is listed and nothing is dropped.
        qsizetype next = a + 1;
        int32_t misses = 0;
        // Starts at a + 2, the first window with a point inside it. Here b == n stands for point
        // 0, reached by wrapping around.
        for (qsizetype b = a + 2; b <= std::min(a + kMaxWindow - 1, n); ++b) {
            if (Restorable(aStart, n, a, b == n ? 0 : b)) {
                next = b;
                // Failures count in a row. If b = 2 works, 3 fails, 4 works, and 5 and 6 fail, the
                // search stops with next = 4 and points 1 to 3 are left out.
                misses = 0;
            } else if (++misses >= kWindowLookahead) {
                break;
            }
        }
        a = next;
        // At n the contour is closed by point 0, which is already listed.
        if (a < n) aPoints.push_back(int32_t(aStart + a));
    }
}

// The bytes of the deltas alone, without the point numbers, so the same figure serves private and
// shared sets.
int32_t TTupleVariationHeaderWriter::VarDataSize(const TPointSet& aPoints) const {
    if (aPoints.UseAll)
        return int32_t(
            TPackedDeltas::PackClassified(fKindX.data(), nullptr, qsizetype(fX.size()), nullptr) +
            TPackedDeltas::PackClassified(fKindY.data(), nullptr, qsizetype(fY.size()), nullptr));
    // A mark rather than a size; PrepareForSave and CalcSavings test for it before doing sums.
    if (qsizetype(aPoints.Points.size()) > kMaxPointSet) return INT32_MAX;
    // The size follows from the kinds alone.
    std::vector<uint8_t>& kinds = fGatheredKinds;
    // A buffer of the writer itself, reused from call to call although the method is const. One
    // writer must therefore not be used from two threads at once.
    kinds.resize(aPoints.Points.size());
    int64_t size = 0;
    // x and y are packed separately, as PackDeltas does, so no run extends from one into the other
    // and the size is exact.
    for (const std::vector<uint8_t>* all : {&fKindX, &fKindY}) {
        for (size_t j = 0; j < kinds.size(); ++j)
            kinds[j] = (*all)[size_t(aPoints.Points[j])];
        size += TPackedDeltas::PackClassified(kinds.data(), nullptr, qsizetype(kinds.size()),
                                              nullptr);
    }
    return int32_t(size);
}

// Appends the x deltas of the set and then the y deltas. It must split its work as VarDataSize
// does, or the choice between candidates would rest on wrong sizes.
void TTupleVariationHeaderWriter::PackDeltas(const TPointSet& aPoints,
                                             std::vector<uint8_t>& aOut) const {
    if (aPoints.UseAll) {
        TPackedDeltas::PackClassified(fKindX.data(), fX.data(), qsizetype(fX.size()), &aOut);
        TPackedDeltas::PackClassified(fKindY.data(), fY.data(), qsizetype(fY.size()), &aOut);
        return;
    }
    std::vector<int32_t>& values = fGathered;
    std::vector<uint8_t>& kinds = fGatheredKinds;
    values.resize(aPoints.Points.size());
    kinds.resize(aPoints.Points.size());
    for (int32_t axis = 0; axis < 2; ++axis) {
        const std::vector<int32_t>& deltas = axis == 0 ? fX : fY;
        const std::vector<uint8_t>& all = axis == 0 ? fKindX : fKindY;
        // Values and kinds are gathered side by side, so that entry j of both belongs to the same
        // point.
        for (size_t j = 0; j < values.size(); ++j) {
            values[j] = deltas[size_t(aPoints.Points[j])];
            kinds[j] = all[size_t(aPoints.Points[j])];
        }
        TPackedDeltas::PackClassified(kinds.data(), values.data(), qsizetype(values.size()),
                                      &aOut);
    }
}

size_t TTupleVariationHeaderWriter::SaveData(std::vector<uint8_t>& aStreamData,
                                             const TPointSet& aSharedPointNumbers) const {
    const size_t start = aStreamData.size();
    // The shared set may come from another header. Its point numbers index this writer's deltas,
    // which works because the headers of a glyph have the same number of deltas.
    const TPointSet& points = fHasPrivatePointNumbers ? fPPN[fChosen] : aSharedPointNumbers;
    // A shared set is stored once ahead of the headers' data, so it is left out here.
    if (fHasPrivatePointNumbers) points.Pack(aStreamData);
    PackDeltas(points, aStreamData);
    // The bytes appended for this header, private point numbers included; this becomes the size
    // field of its header.
    return aStreamData.size() - start;
}

// --- shared point numbers and tuples -------------------------------------------------

void TPackedSet::AddMatch(TTupleVariationHeaderWriter* aTupleVariationHeader,
                          const TPointSet* aPackedPointNumbers, int32_t aDeltaDataSize) {
    // Keeps pointers, so the writer and its candidate sets have to stay unchanged while the set is
    // in use.
    push_back({aTupleVariationHeader, aPackedPointNumbers, aDeltaDataSize});
}

// Compares sharing this set with each header's own best encoding. If two headers take 20 and 24
// bytes alone, and 15 and 18 for the deltas on a shared set whose numbers take 5, the saving is 5
// + 6 - 5 = 6.
int32_t TPackedSet::CalcSavings() const {
    if (size() < 2) return 0;
    int64_t savings = 0;
    for (const TPackedMatch& match : *this) {
        // The set is too large to pack, so it gets the worst possible result and is not chosen.
        if (match.DeltaDataSize == INT32_MAX) return INT32_MIN;
        savings += int64_t(match.TupleVariationHeader->TotalSizeMin()) - match.DeltaDataSize;
    }
    // The shared point numbers are paid for once, however many headers use them.
    savings -= front().PackedPointNumbers->CalcDataSize();
    return int32_t(std::clamp<int64_t>(savings, INT32_MIN, INT32_MAX));
}

// Puts the header into the group of each different candidate it has, so a later choice of one
// group finds the headers able to use that set.
void TPackedOptimizer::AddItem(TTupleVariationHeaderWriter* aTupleVariationHeader) {
    for (int32_t c = 0; c < 3; ++c) {
        const TPointSet& points = aTupleVariationHeader->Candidate(c);
        bool repeated = false;
        for (int32_t earlier = 0; earlier < c; ++earlier)
            repeated = repeated || points.MatchesEx(aTupleVariationHeader->Candidate(earlier));
        // Two equal candidates would enter the header twice into one group and count its saving
        // double.
        if (repeated) continue;
        TPackedSet* set = nullptr;
        for (TPackedSet& candidate : *this)
            if (candidate.front().PackedPointNumbers->MatchesEx(points)) {
                set = &candidate;
                break;
            }
        // Adding a group may move the others, so this pointer is not kept beyond the current
        // candidate.
        if (set == nullptr) set = &emplace_back();
        set->AddMatch(aTupleVariationHeader, &points, aTupleVariationHeader->CandidateVarSize(c));
    }
}

const TPackedSet* TPackedOptimizer::CalcCandidate() const {
    const TPackedSet* best = nullptr;
    // Starting below zero lets a group that saves exactly nothing still be chosen; one that costs
    // bytes is not.
    int32_t bestSavings = -1;
    for (const TPackedSet& set : *this) {
        if (set.size() < 2) continue;
        const int32_t savings = set.CalcSavings();
        // On equal savings the group added first stays, which keeps the output the same from run
        // to run.
        if (savings > bestSavings) {
            best = &set;
            bestSavings = savings;
        }
    }
    return best;
}

// The key is the tuple as it will be stored, two bytes per axis, which finds a known tuple without
// comparing against the whole list.
qsizetype TSharedTuples::Force(const TVarTuple& aTuple) {
    std::string key;
    key.reserve(size_t(aTuple.Count()) * 2);
    for (double value : aTuple) {
        const int16_t f2dot14 = DoubleToF2Dot14(value);
        key.push_back(char(f2dot14 >> 8));
        key.push_back(char(f2dot14));
    }
    const auto found = fIndex.find(key);
    // Equal keys alone are not enough: the tuple at that index must also count as equal, otherwise
    // the full search below decides.
    if (found != fIndex.end() && fTuples.Items(found->second)->Equals(&aTuple))
        return found->second;
    const qsizetype index = fTuples.Force(aTuple);
    // Does nothing when the key is already there, so the first index for a key stays.
    fIndex.emplace(key, index);
    return index;
}

TExactPeak TExactPeak::Of(const TVarTuple& aTuple) {
    TExactPeak peak;
    // Tuples with more axes than the fixed array holds come back unfilled.
    if (aTuple.Count() > kAxes) return peak;
    peak.Count = aTuple.Count();
    uint64_t hash = 0xCBF29CE484222325ull ^ uint64_t(peak.Count);
    for (qsizetype i = 0; i < peak.Count; ++i) {
        peak.Values[size_t(i)] = aTuple.Items(i);
        // Mixes in the exact bits of the value, in step with the bitwise comparison below: 0.0 and
        // -0.0 count as different here, which costs at most a slower lookup.
        hash = (hash ^ std::bit_cast<uint64_t>(peak.Values[size_t(i)])) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    peak.Hash = hash;
    return peak;
}

bool TExactPeak::operator==(const TExactPeak& aOther) const {
    // Just the first Count values are compared; the rest of the array plays no part.
    return Count == aOther.Count &&
           std::memcmp(Values.data(), aOther.Values.data(), sizeof(double) * size_t(Count)) == 0;
}

qsizetype TSharedTuples::Force(const TVarTuple& aTuple, const TExactPeak& aPeak) {
    // A negative count marks a peak without exact values, which takes the slower way.
    if (aPeak.Count < 0) return Force(aTuple);
    // The tuples only grow at the end, so the same values always get the
    // same index: the one they got the first time.
    const auto found = fExact.find(aPeak.Hash);
    // The hash only leads to a possible match; the values decide. On a collision the first entry
    // stays and the other peak goes through the slower lookup each time.
    if (found != fExact.end() && found->second.first == aPeak) return found->second.second;
    const qsizetype index = Force(aTuple);
    if (found == fExact.end()) fExact.emplace(aPeak.Hash, std::make_pair(aPeak, index));
    return index;
}

// --- one glyph -------------------------------------------------------------------------

void PrepareGlyphVariationData(const TTupleVariationHeaders& aHeaders, TGlyphVariationParts& aParts,
                               const QString& aGlyphName, int32_t aGlyphIndex) {
    // The parts may be used again for another glyph, so what the last one left is cleared first.
    aParts.Incompatible = false;
    aParts.SharedPoints = false;
    aParts.Headers.clear();
    aParts.Data.clear();
    aParts.Failure = nullptr;
    if (aHeaders.IsEmpty()) return;
    if (!aHeaders.FullyCompatible()) {
        // Just noted here; the warning is given when the glyph is appended.
        aParts.Incompatible = true;
        return;
    }
    if (aHeaders.Count() > kMaxHeaders)
        RaiseFontExceptionFmt(QStringLiteral("Too many tuple variation headers (%d) for glyph %d"),
                              {int64_t(aHeaders.Count()), aGlyphIndex});
    // The frame and the writers are kept from glyph to glyph with the room
    // of their lists: a table of thousands of glyphs allocates them once.
    thread_local TGlyphDeltaFrame frame;
    // Writers are held by pointer, so they stay in place when the pool grows and the addresses in
    // the writers list remain good.
    thread_local std::vector<std::unique_ptr<TTupleVariationHeaderWriter>> pool;
    thread_local std::vector<TTupleVariationHeaderWriter*> writers;
    // Has to come before the writers are set up, since they read contours and coordinates from
    // this frame.
    frame.Fill(aHeaders);
    writers.clear();
    size_t used = 0;
    for (qsizetype h = 0; h < aHeaders.Count(); ++h) {
        const TTupleVariationHeader& header = *aHeaders.Header(h);
        // The writers index their deltas by the frame's point numbers, so a differing count would
        // read outside the lists.
        if (header.Deltas().Count() != frame.Count + kPhantomCount)
            RaiseFontExceptionFmt(
                QStringLiteral("Glyph %s (%d) has %d deltas for %d points in a tuple variation."),
                {aGlyphName, aGlyphIndex, int64_t(header.Deltas().Count()),
                 int64_t(frame.Count + kPhantomCount)});
        if (used == pool.size())
            pool.push_back(std::make_unique<TTupleVariationHeaderWriter>(header, frame));
        else
            pool[used]->Restart(header, frame);
        TTupleVariationHeaderWriter* writer = pool[used].get();
        // Checked before PrepareForSave, which would raise too but could not name the glyph.
        if (const double widest = writer->FirstTooWide(); widest > 0)
            RaiseFontExceptionFmt(
                QStringLiteral("Glyph %s (%d) moves a point by %d units between masters; "
                               "gvar stores at most 32767."),
                {aGlyphName, aGlyphIndex, int64_t(std::min(widest, 1e9))});
        writer->PrepareForSave();
        if (!writer->Empty()) {
            writers.push_back(writer);
            // Advanced for a writer that is kept; the slot of an empty one is taken by the next
            // header.
            ++used;
        }
    }
    if (writers.empty()) return;

    TPackedOptimizer optimizer;
    for (TTupleVariationHeaderWriter* writer : writers)
        optimizer.AddItem(writer);
    const TPointSet* shared = nullptr;
    // The chosen set lives in one of the writers. It stays valid through the saving below because
    // no writer is restarted until the next glyph.
    if (const TPackedSet* set = optimizer.CalcCandidate()) {
        shared = set->front().PackedPointNumbers;
        for (const TPackedMatch& match : *set)
            match.TupleVariationHeader->UseSharedPointNumbers();
    }
    aParts.SharedPoints = shared != nullptr;
    // Goes in ahead of the headers' data, where a reader looks for it.
    if (shared != nullptr) shared->Pack(aParts.Data);
    // Stands in for a shared set when there is none; in that case each writer still has private
    // point numbers and does not read it.
    const TPointSet none;
    for (TTupleVariationHeaderWriter* writer : writers) {
        const TTupleVariationHeader& header = writer->Header();
        TGlyphVariationParts::THeaderRecord record;
        // A pointer into aHeaders, which therefore has to live until the parts are appended.
        record.Header = &header;
        record.Peak = TExactPeak::Of(header.PeakTuple());
        record.Size = writer->SaveData(aParts.Data, shared != nullptr ? *shared : none);
        record.Intermediate =
            NeedsIntermediateRegion(header.StartTuple(), header.PeakTuple(), header.EndTuple());
        // Becomes the header flag that tells a reader whether this data begins with point numbers.
        record.PrivatePoints = writer->HasPrivatePointNumbers();
        aParts.Headers.push_back(record);
    }
}

void AppendGlyphVariationData(const TGlyphVariationParts& aParts, std::vector<uint8_t>& aStream,
                              TSharedTuples& aSharedTuples, const QString& aGlyphName,
                              int32_t aGlyphIndex) {
    // An exception stored in the parts comes out here, at the glyph's turn in the append order.
    if (aParts.Failure) std::rethrow_exception(aParts.Failure);
    if (aParts.Incompatible) {
        TWarningCollector::AddFmt(
            QStringLiteral("Glyph %s (%d) has a master that cannot be interpolated; it was "
                           "written without variations."),
            {aGlyphName, aGlyphIndex});
        return;
    }
    // Nothing is added to the stream, so such a glyph has data of length zero.
    if (aParts.Headers.empty()) return;
    thread_local std::vector<uint8_t> headers;
    headers.clear();
    // Headers are collected apart first, because the offset written ahead of them depends on their
    // total length. The limits are also checked before the first byte reaches aStream, though
    // shared tuples may have been added by then.
    for (const TGlyphVariationParts::THeaderRecord& record : aParts.Headers) {
        if (record.Size > 0xFFFF)
            RaiseFontExceptionFmt(
                QStringLiteral("The variation data of a tuple takes %d bytes; gvar allows 65535."),
                {int64_t(record.Size)});
        PutU16(headers, uint16_t(record.Size));
        // Peaks always go through the shared list and are not embedded, so a header without an
        // intermediate region takes four bytes.
        const qsizetype index = aSharedTuples.Force(record.Header->PeakTuple(), record.Peak);
        if (aSharedTuples.Count() > kMaxSharedTuples)
            RaiseFontException(QStringLiteral("Too many shared tuples."));
        uint16_t tupleIndex = uint16_t(index);
        if (record.Intermediate) tupleIndex |= kIntermediateRegion;
        if (record.PrivatePoints) tupleIndex |= kPrivatePointNumbers;
        PutU16(headers, tupleIndex);
        // Start and end follow directly after the tuple index, in the order the loader reads them.
        if (record.Intermediate) {
            PutTuple(headers, record.Header->StartTuple());
            PutTuple(headers, record.Header->EndTuple());
        }
    }
    // Counted from the start of the glyph's data, including the two fields written first: two
    // headers without intermediate regions give 4 + 8 = 12.
    const size_t dataOffset = 4 + headers.size();
    if (dataOffset > 0xFFFF)
        RaiseFontExceptionFmt(
            QStringLiteral("The tuple variation headers of glyph %d are too large."),
            {aGlyphIndex});
    // The count is at most 0x0FFF, checked in PrepareGlyphVariationData, so it cannot run into the
    // flag bit.
    PutU16(aStream,
           uint16_t(aParts.Headers.size() | (aParts.SharedPoints ? kSharedPointNumbers : 0)));
    PutU16(aStream, uint16_t(dataOffset));
    aStream.insert(aStream.end(), headers.begin(), headers.end());
    aStream.insert(aStream.end(), aParts.Data.begin(), aParts.Data.end());
}

void SaveGlyphVariationData(const TTupleVariationHeaders& aHeaders, std::vector<uint8_t>& aStream,
                            TSharedTuples& aSharedTuples, const QString& aGlyphName,
                            int32_t aGlyphIndex) {
    // Kept between calls for the memory of its lists; PrepareGlyphVariationData clears it on
    // entry.
    thread_local TGlyphVariationParts parts;
    PrepareGlyphVariationData(aHeaders, parts, aGlyphName, aGlyphIndex);
    AppendGlyphVariationData(parts, aStream, aSharedTuples, aGlyphName, aGlyphIndex);
}

}  // namespace qm
