#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"

namespace qm {

class TByteReader;
class TStream;
class TVariationAxis;
class TVariationAxes;

// The part of the normalised design space in which one set of deltas applies:
// a lower bound, a peak and an upper bound per used axis. A peak of 0 leaves
// that axis out.
class TVariationRegion : public TObjectEx {
public:
    TVariationRegion();
    // Copies the tuples; the axes are referred to, and needed only for
    // extrapolation.
    TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                     const TVarTuple& aEndTuple, const TVariationAxes* aVariationAxes);

    const TVarTuple& StartTuple() const { return fStartTuple; }
    const TVarTuple& PeakTuple() const { return fPeakTuple; }
    const TVarTuple& EndTuple() const { return fEndTuple; }
    TVarTuple& StartTuple() { return fStartTuple; }
    TVarTuple& PeakTuple() { return fPeakTuple; }
    TVarTuple& EndTuple() { return fEndTuple; }
    const TVariationAxes* VariationAxes() const { return fVariationAxes; }

    void Assign(const TVariationRegion& aSource);
    // The extrapolating scalar when asked for and the axes are known, else the
    // OpenType scalar.
    double CalcAxisScalar(const TVarTuple& aVarTuple, bool aAllowExtrapolation) const;
    // Start, peak and end equal within one F2Dot14 unit.
    bool EqualsEx(const TVariationRegion& aOther) const;
    // On every axis but aIgnoreIndex this range contains the other's.
    bool HoldsRegion(const TVariationRegion& aOther, int32_t aIgnoreIndex) const;
    // Of start and end, the one farther from the default location, and the
    // other; on equal distances the start is the far one. The region's own
    // tuples are returned.
    bool GetExtremeTuples(const TVarTuple*& aTupleFar, const TVarTuple*& aTupleClose) const;

private:
    const TVariationAxes* fVariationAxes = nullptr;
    TVarTuple fStartTuple;
    TVarTuple fPeakTuple;
    TVarTuple fEndTuple;
};

// The OpenType region scalar over the entries of aCoords.
double VariationRegionScalar(const TVarTuple& aCoords, const TVarTuple& aStart,
                             const TVarTuple& aPeak, const TVarTuple& aEnd);
// The scalar that continues the region's outer slopes past the ends of the axes.
double VariationRegionScalarEx(const TVariationRegion& aRegion, const TVarTuple& aCoords);
double AxisScalarEx(const TVariationAxis& aAxis, double aCoord, double aStart, double aPeak,
                    double aEnd);
// Start <= end on every axis.
void OrderRegionBounds(TVarTuple& aStart, TVarTuple& aEnd);
// The bounds differ (by more than 1e-4) from those a peak alone implies: the
// region needs explicit intermediate bounds in gvar.
bool NeedsIntermediateRegion(const TVarTuple& aStart, const TVarTuple& aPeak,
                             const TVarTuple& aEnd);

// The regions of an item variation store.
class TVariationRegionList : public TObjectList<TVariationRegion> {
public:
    int32_t FindEqualRegion(const TVariationRegion& aVariationRegion) const;
    bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }

    // The OpenType VariationRegionList. A list for another number of axes is
    // skipped, leaving this list as it was.
    void LoadFromBytes(TByteReader& aReader, int32_t aAxesCount);
    void LoadFromStream(TStream& aStream, int32_t aAxesCount);
    void SaveToStream(TStream& aStream, const TVariationAxes& aVariationAxes) const;
};

}  // namespace qm
