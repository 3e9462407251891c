#pragma once

#include "fontdata/types/GlyphModel.h"
#include "outline/TrueTypePoint.h"
#include "rtl/ObjectList.h"

namespace qm {

class TContour;

// A run of curves between two corner-like points of a contour. The points are
// private copies, so a run can be merged on trial and thrown away.
class TOutlineSegment {
public:
    explicit TOutlineSegment(TBezierCurve aBezierCurve);

    qsizetype Count() const { return Points.Count(); }
    bool IsEmpty() const { return Points.IsEmpty(); }
    TTrueTypePoint* PointAt(qsizetype aIndex, qsizetype aOffset) const;

    void AddPoint(const TTrueTypePoint& aPoint);
    void AddFirst();
    void AddSegment(const TOutlineSegment& aSegment);
    void Assign(const TOutlineSegment& aOutlineSegment);
    // Appends copies of every point but the last, which the next run starts with.
    void AddToContour(TContour& aContour) const;
    // Merges neighbouring curves while the result stays within aTolerance
    // (clamped to 0.25 .. 500); keeps the run's own points when merging does
    // not make it shorter.
    void OptimizeSegment(double aTolerance);

    // Every merge takes whole pairs of curves.
    bool fFast = true;
    TBezierCurve fBezierCurve;
    TObjectList<TTrueTypePoint> Points;

private:
    bool MergeCurves(double aTolerance);
    bool MergeQuadratics(double aTolerance);
    bool MergeCubics(double aTolerance);
    void TidyPoints();
    void Reverse();
    void DeletePoint(qsizetype aIndex);
};

// Simplifies one contour in place: cuts it into runs of curves at extremes,
// corners and straight pieces, merges neighbouring curves within Tolerance
// (font units) and rebuilds the contour from the runs.
class TOutlineOptimizer {
public:
    TOutlineOptimizer() = default;

    void OptimizeOutline(TContour& aContour);

    TObjectList<TOutlineSegment> Segments;
    double Tolerance = 0;
    bool ForceOnCurveExtremePoints = true;

private:
    void OptimizeQuadraticContour(TContour& aContour);
    void OptimizeCubicContour(TContour& aContour);
    TOutlineSegment* NewSegment(TBezierCurve aBezierCurve);
    // Closes the runs over the start of a closed contour, merges every run and
    // puts the contour together again.
    void RebuildFromSegments(TContour& aContour);
};

}  // namespace qm
