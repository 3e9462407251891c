#pragma once

#include <cmath>

#include "fontdata/types/Geometry.h"

// Plane vector arithmetic on coordinate points, shared by the curve code, the
// crossing searches and the boolean engine. Each helper is written once, in the
// one operation order every caller relies on: outlines, their tests and the
// stored fuzz cases depend on bit-identical results. The midpoint is
// MidPoint of fontdata.

namespace qm {

inline TCoordinatePoint Plus(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return {a.X + b.X, a.Y + b.Y};
}

inline TCoordinatePoint Minus(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return {a.X - b.X, a.Y - b.Y};
}

inline TCoordinatePoint Scaled(const TCoordinatePoint& a, double f) {
    return {a.X * f, a.Y * f};
}

// a + (b - a) t.
inline TCoordinatePoint Lerp(const TCoordinatePoint& a, const TCoordinatePoint& b, double t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
}

inline double Dot(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.X * b.X + a.Y * b.Y;
}

// The z component of the cross product: positive when b turns counter-clockwise from a.
inline double Cross(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.X * b.Y - a.Y * b.X;
}

inline double VectorLength(const TCoordinatePoint& a) {
    return std::hypot(a.X, a.Y);
}

inline double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return VectorLength(Minus(a, b));
}

}  // namespace qm
