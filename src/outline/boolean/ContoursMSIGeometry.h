#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fontdata/types/Geometry.h"

// Exact-as-doubles geometry of the boolean engine: Bézier pieces of degree 1
// to 3, all the places where two of them meet, nearest points, and the winding
// of a set of closed outlines around a point. The crossing searches of the
// general toolbox merge crossings closer than half a unit; the boolean engine
// needs every meeting point to about 1e-9 units, so it has its own.

namespace qm {

// Two places closer than this are one place.
inline constexpr double kMSIOnCurve = 1e-6;

// A line (degree 1), a quadratic (2) or a cubic (3) Bézier piece.
struct TMSICurve {
    int32_t Degree = 1;
    std::array<TCoordinatePoint, 4> P{};

    static TMSICurve Line(const TCoordinatePoint& a, const TCoordinatePoint& b);
    static TMSICurve Quadratic(const TCoordinatePoint& a, const TCoordinatePoint& b,
                               const TCoordinatePoint& c);
    static TMSICurve Cubic(const TCoordinatePoint& a, const TCoordinatePoint& b,
                           const TCoordinatePoint& c, const TCoordinatePoint& d);

    const TCoordinatePoint& Start() const { return P[0]; }
    const TCoordinatePoint& End() const { return P[size_t(Degree)]; }
    TCoordinatePoint Eval(double t) const;
    // The first derivative.
    TCoordinatePoint Tangent(double t) const;
    // The piece between t0 and t1 (t0 > t1 gives it reversed).
    TMSICurve SubCurve(double t0, double t1) const;
    TMSICurve Reversed() const;
    // Box of the control points: Left/Top hold the smaller coordinates.
    TDoubleRect ControlBox() const;
    // Length of the control polygon, an upper bound of the curve's length.
    double ControlLength() const;
    // Every control point within aTolerance of the start.
    bool Degenerate(double aTolerance) const;
};

struct TMSICrossing {
    double T1 = 0;
    double T2 = 0;
    TCoordinatePoint Point;
};

// Every place where two pieces meet: crossings, touchings, an end of one on the
// other, and the two ends of a stretch they share. Parameters are clamped to
// [0, 1]; the list is free of duplicates. Adjacent pieces report their shared
// end like any other meeting point.
void MSICurveCrossings(const TMSICurve& a, const TMSICurve& b, std::vector<TMSICrossing>& aResult);
// The two parameters (T1 < T2) at which a cubic loop crosses itself.
bool MSICubicSelfCrossing(const TMSICurve& aCurve, TMSICrossing& aResult);
// True for a curve whose control points all lie on one line (within 1e-7), with
// the parameters at which it turns back along that line.
bool MSIStraightCurve(const TMSICurve& aCurve, std::vector<double>& aTurns);
// Distance from aPoint to the nearest point of the piece, whose parameter goes to aT.
double MSIDistanceToCurve(const TMSICurve& aCurve, const TCoordinatePoint& aPoint, double& aT);

// A parameter on one of the indexed curves.
struct TMSICurveParameter {
    int32_t Curve = -1;
    double T = 0;
};

// The closed outlines given as their curves, indexed for winding numbers. A
// point's winding counts clockwise turns (in y-up coordinates) as +1, so the
// inside of a clockwise contour has winding 1 and that of a counter-clockwise
// one -1. Crossings are counted half-open, so a ray through a knot counts it
// once.
class TMSIWindingIndex {
public:
    TMSIWindingIndex() = default;
    explicit TMSIWindingIndex(const std::vector<TMSICurve>& aCurves) { Build(aCurves); }
    void Build(const std::vector<TMSICurve>& aCurves);

    // The winding at aPoint, read along a ray towards +x (or +y when
    // aVertical). The one crossing of each listed curve at the listed parameter
    // is left out: a point on those curves gets the winding just beyond them
    // along the ray.
    int32_t Winding(const TCoordinatePoint& aPoint, bool aVertical,
                    const std::vector<TMSICurveParameter>& aExcluded = {}) const;
    // The crossings of the horizontal line at aY as (x, change of the winding
    // when passing it from the right), sorted by x.
    void RowCrossings(double aY, std::vector<std::pair<double, int32_t>>& aCrossings) const;
    // Distance from aPoint to the nearest curve, searched up to aReach; aReach
    // (or more) when nothing is closer.
    double DistanceToOutline(const TCoordinatePoint& aPoint, double aReach) const;
    const std::vector<TMSICurve>& Curves() const { return fCurves; }

private:
    // A stretch of a curve along which one coordinate only grows or only shrinks.
    struct TPiece {
        int32_t Curve = 0;
        double T0 = 0;
        double T1 = 1;
        // The changing coordinate (y for the horizontal ray) at T0 and T1, and
        // the range of the other one.
        double V0 = 0;
        double V1 = 0;
        double LowU = 0;
        double HighU = 0;
    };
    struct TAxisIndex {
        std::vector<TPiece> Pieces;
        double Low = 0;
        double BandSize = 1;
        std::vector<std::vector<int32_t>> Bands;
    };

    void BuildAxis(TAxisIndex& aIndex, bool aVertical);
    template <typename F>
    void PiecesAt(const TAxisIndex& aIndex, double aV, F&& aVisit) const;

    std::vector<TMSICurve> fCurves;
    std::vector<TDoubleRect> fBoxes;
    TAxisIndex fHorizontal;
    TAxisIndex fVertical;
};

}  // namespace qm
