/*
 * Weighs a region's deltas at a design space location, and compares, reads and writes the regions
 * themselves. Both scalars multiply one factor per axis: the plain one drops to 0 outside the
 * bounds, while the extrapolating one carries the outer slopes past the axis ends and so needs the
 * axes, for their limits and for their positions in the tuples. CalcAxisScalar chooses between the
 * two. The three tuples of a region run in parallel, with entry i of each describing the same
 * axis.
 */
#include "variations/model/VariationRegions.h"

#include <algorithm>
#include <memory>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"

namespace qm {

namespace {

// Axes the region does not limit: inverted bounds, a range across the default
// with a peak off it, or no peak.
bool IgnoresAxis(double aStart, double aPeak, double aEnd) {
    // An axis caught by one of these tests gives a factor of 1 and leaves the product unchanged.
    // Bounds -0.5 and 1 with peak 0.5 are caught by the second test, while 0, 0.5, 1 passes all
    // three.
    if (aStart > aPeak || aPeak > aEnd) return true;
    if (aStart < 0 && aEnd > 0 && aPeak != 0) return true;
    return SameValueE4(aPeak, 0);
}

inline double AxisScalarOf(const TVariationAxis& aAxis, double aCoord, double aStart, double aPeak,
                           double aEnd) {
    const double s = aStart;
    const double p = aPeak;
    const double e = aEnd;
    double c = aCoord;
    if (IgnoresAxis(s, p, e)) return 1;
    // Below the start the factor is 0 unless the start sits on the end of the axis, where the
    // slope runs on. On an axis that reaches below its default, -1, -1, 0 at -1.2 gives -1.2 / -1
    // = 1.2, and -1, -0.5, 0 gives -0.2 / 0.5 = -0.4, so callers must expect factors above 1 and
    // below 0.
    if (LessE7(c, s)) {
        double bound = -1;
        // With no range below the default, the axis end is 0 and the coordinate moves up by one:
        // -1.2 becomes -0.2, for which 0, 1, 1 gives -0.2.
        if (SameValueE4(aAxis.minValue, aAxis.defaultValue)) {
            bound = 0;
            c += 1;
        }
        if (!SameValueE4(s, bound)) return 0;
        if (SameValueE4(s, p)) {
            // A region collapsed onto the axis end has no slope to continue:
            // it takes no part anywhere beyond that point.
            if (SameValueE4(p, e)) return 0;
            return (c - e) / (p - e);
        }
        return (c - s) / (p - s);
    }
    // The mirror case: 0, 1, 1 at 1.2 gives 1.2 on an axis that reaches above its default. Where
    // maximum and default coincide, 1.2 becomes 0.2, and -1, -1, 0 gives -0.2.
    if (c > e) {
        double bound = 1;
        if (SameValueE4(aAxis.maxValue, aAxis.defaultValue)) {
            bound = 0;
            c -= 1;
        }
        if (!SameValueE4(e, bound)) return 0;
        if (SameValueE4(e, p)) {
            if (SameValueE4(p, s)) return 0;
            return (c - s) / (p - s);
        }
        return (c - e) / (p - e);
    }
    // Taking the peak first keeps the divisions off zero: past this line the coordinate lies
    // between the peak and one bound, so that side has a width.
    if (SameValueE4(c, p)) return 1;
    return p > c ? (c - s) / (p - s) : (e - c) / (e - p);
}

}  // namespace

TVariationRegion::TVariationRegion() = default;

TVariationRegion::TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                                   const TVarTuple& aEndTuple, const TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes) {
    fStartTuple.Assign(aStartTuple);
    fPeakTuple.Assign(aPeakTuple);
    fEndTuple.Assign(aEndTuple);
}

void TVariationRegion::Assign(const TVariationRegion& aSource) {
    // The axes are shared by pointer, not copied, so they must outlive both regions.
    fVariationAxes = aSource.fVariationAxes;
    fStartTuple.Assign(aSource.fStartTuple);
    fPeakTuple.Assign(aSource.fPeakTuple);
    fEndTuple.Assign(aSource.fEndTuple);
}

double TVariationRegion::CalcAxisScalar(const TVarTuple& aVarTuple,
                                        bool aAllowExtrapolation) const {
    // Regions read by LoadFromBytes have no axes and get the plain scalar even when extrapolation
    // is asked for.
    if (aAllowExtrapolation && fVariationAxes != nullptr)
        return VariationRegionScalarEx(*this, aVarTuple);
    return VariationRegionScalar(aVarTuple, fStartTuple, fPeakTuple, fEndTuple);
}

bool TVariationRegion::EqualsEx(const TVariationRegion& aOther) const {
    return fStartTuple.Equals(&aOther.fStartTuple) && fPeakTuple.Equals(&aOther.fPeakTuple) &&
           fEndTuple.Equals(&aOther.fEndTuple);
}

bool TVariationRegion::HoldsRegion(const TVariationRegion& aOther, int32_t aIgnoreIndex) const {
    const qsizetype count = fStartTuple.Count();
    if (count != aOther.fStartTuple.Count() || fEndTuple.Count() != aOther.fEndTuple.Count())
        return false;
    // Peaks take no part in the test. With an ignore index of -1 every axis is compared.
    for (qsizetype i = 0; i < count; ++i) {
        if (i == aIgnoreIndex) continue;
        if (GreaterE7(fStartTuple[i], aOther.fStartTuple[i])) return false;
        if (GreaterE7(aOther.fEndTuple[i], fEndTuple[i])) return false;
    }
    return true;
}

bool TVariationRegion::GetExtremeTuples(const TVarTuple*& aTupleFar,
                                        const TVarTuple*& aTupleClose) const {
    if (fEndTuple.DistanceToDefault() > fStartTuple.DistanceToDefault()) {
        aTupleFar = &fEndTuple;
        aTupleClose = &fStartTuple;
    } else {
        aTupleFar = &fStartTuple;
        aTupleClose = &fEndTuple;
    }
    return true;
}

double VariationRegionScalar(const TVarTuple& aCoords, const TVarTuple& aStart,
                             const TVarTuple& aPeak, const TVarTuple& aEnd) {
    double scalar = 1;
    // Entries all four tuples have are read directly; past them the checked
    // reads raise the range error.
    const qsizetype known =
        std::min({aStart.Count(), aPeak.Count(), aEnd.Count(), aCoords.Count()});
    // The coordinates set the length: further entries of the region are not looked at, and an
    // empty location gives 1.
    for (qsizetype i = 0; i < aCoords.Count(); ++i) {
        const bool direct = i < known;
        const double s = direct ? std::to_address(aStart.begin())[i] : aStart[i];
        const double p = direct ? std::to_address(aPeak.begin())[i] : aPeak[i];
        const double e = direct ? std::to_address(aEnd.begin())[i] : aEnd[i];
        const double c = std::to_address(aCoords.begin())[i];
        if (IgnoresAxis(s, p, e)) continue;
        if (c < s || c > e) return 0;
        // Besides saving work, this keeps a peak that lies on a bound from dividing by zero. For
        // 0, 0.5, 1 both 0.25 and 0.75 give 0.5, and two such axes together give 0.25.
        if (SameValueE4(c, p)) continue;
        scalar *= p > c ? (c - s) / (p - s) : (e - c) / (e - p);
    }
    return scalar;
}

double AxisScalarEx(const TVariationAxis& aAxis, double aCoord, double aStart, double aPeak,
                    double aEnd) {
    return AxisScalarOf(aAxis, aCoord, aStart, aPeak, aEnd);
}

double VariationRegionScalarEx(const TVariationRegion& aRegion, const TVarTuple& aCoords) {
    double scalar = 1;
    if (aRegion.VariationAxes() == nullptr) return scalar;
    // Asked per header of every glyph at every instance: the entries are read
    // directly where all four tuples have them; an index beyond one of them
    // raises the tuple's range error as before.
    const TVarTuple& start = aRegion.StartTuple();
    const TVarTuple& peak = aRegion.PeakTuple();
    const TVarTuple& end = aRegion.EndTuple();
    const qsizetype known = std::min({start.Count(), peak.Count(), end.Count(), aCoords.Count()});
    const double* s = known > 0 ? std::to_address(start.begin()) : nullptr;
    const double* p = known > 0 ? std::to_address(peak.begin()) : nullptr;
    const double* e = known > 0 ? std::to_address(end.begin()) : nullptr;
    const double* c = known > 0 ? std::to_address(aCoords.begin()) : nullptr;
    for (const TVariationAxis* axis : *aRegion.VariationAxes()) {
        // Unused axes have no say in the scalar. The tuples are indexed by LocationIndex, not by
        // the axis's place in this loop.
        if (!axis->axisUsed) continue;
        const int32_t i = axis->LocationIndex();
        if (i >= 0 && i < known)
            scalar *= AxisScalarOf(*axis, c[i], s[i], p[i], e[i]);
        else
            scalar *= AxisScalarOf(*axis, aCoords[i], start[i], peak[i], end[i]);
    }
    return scalar;
}

void OrderRegionBounds(TVarTuple& aStart, TVarTuple& aEnd) {
    for (qsizetype i = 0; i < aStart.Count(); ++i)
        if (aStart[i] > aEnd[i]) {
            const double start = aStart[i];
            aStart.SetItems(i, aEnd[i]);
            aEnd.SetItems(i, start);
        }
}

bool NeedsIntermediateRegion(const TVarTuple& aStart, const TVarTuple& aPeak,
                             const TVarTuple& aEnd) {
    for (qsizetype i = 0; i < aPeak.Count(); ++i) {
        const double peak = aPeak[i];
        // A peak of 0.5 implies 0 to 0.5 and a peak of -1 implies -1 to 0, so the region 0, 0.5, 1
        // needs its bounds stored.
        const double impliedStart = peak < 0 ? peak : 0;
        const double impliedEnd = peak < 0 ? 0 : peak;
        if (!SameValueE4(aStart[i], impliedStart) || !SameValueE4(aEnd[i], impliedEnd)) return true;
    }
    return false;
}

int32_t TVariationRegionList::FindEqualRegion(const TVariationRegion& aVariationRegion) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->EqualsEx(aVariationRegion)) return int32_t(i);
    return -1;
}

void TVariationRegionList::LoadFromBytes(TByteReader& aReader, int32_t aAxesCount) {
    RequireBytes(aReader, 2);
    const int32_t axisCount = aReader.U16();
    // The reader has then moved past the axis count alone.
    if (axisCount != aAxesCount) return;
    RequireBytes(aReader, 2);
    const int32_t regionCount = aReader.U16();
    if (regionCount == 0) return;
    // Three two-byte values per axis and region: 3 regions on 2 axes take 36 bytes. The product is
    // formed in 64 bits because two large 16-bit counts would overflow 32, and the check comes
    // before the first region is built.
    RequireBytes(aReader, int64_t(regionCount) * axisCount * 6);
    for (int32_t r = 0; r < regionCount; ++r) {
        auto region = std::make_unique<TVariationRegion>();
        for (int32_t i = 0; i < axisCount; ++i) {
            // The values are interleaved axis by axis, in the order SaveToStream writes them.
            region->StartTuple().Add(aReader.F2Dot14());
            region->PeakTuple().Add(aReader.F2Dot14());
            region->EndTuple().Add(aReader.F2Dot14());
        }
        Add(std::move(region));
    }
}

void TVariationRegionList::LoadFromStream(TStream& aStream, int32_t aAxesCount) {
    TStreamTail tail(aStream);
    TByteReader reader = tail.Reader();
    LoadFromBytes(reader, aAxesCount);
    tail.Advance(reader);
}

void TVariationRegionList::SaveToStream(TStream& aStream,
                                        const TVariationAxes& aVariationAxes) const {
    // Every region's tuples must hold at least this many entries, as they are read by index up to
    // it.
    const int32_t axisCount = aVariationAxes.Used();
    WriteUInt16BE(aStream, uint16_t(axisCount));
    WriteUInt16BE(aStream, uint16_t(Count()));
    for (const TVariationRegion* region : *this)
        for (int32_t i = 0; i < axisCount; ++i) {
            WriteF2Dot14BE(aStream, region->StartTuple()[i]);
            WriteF2Dot14BE(aStream, region->PeakTuple()[i]);
            WriteF2Dot14BE(aStream, region->EndTuple()[i]);
        }
}

}  // namespace qm
