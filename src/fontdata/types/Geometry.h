#pragma once

#include <array>
#include <cstdint>

// Points, segments and rectangles in integer and font-unit coordinates, with
// the helpers that measure and combine them.

namespace qm {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TPointF {
    float X = 0;
    float Y = 0;
    bool operator==(const TPointF&) const = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};

enum TCornerKind : uint8_t {
    ckLeftTop,
    ckTop,
    ckRightTop,
    ckLeft,
    ckMiddle,
    ckRight,
    ckLeftBottom,
    ckBottom,
    ckRightBottom
};

// A point of an outline, anchor or geometry routine in font units, y up.
struct TCoordinatePoint {
    double X = 0;
    double Y = 0;

    static TCoordinatePoint Zero() { return {}; }
    void Init() { X = Y = 0; }
    TCoordinatePoint Add(const TCoordinatePoint& aPoint) const;
    TCoordinatePoint Subtract(const TCoordinatePoint& aPoint) const;
    // Both coordinates rounded to whole numbers (half to even).
    TCoordinatePoint Round() const;
    TPoint AsPoint() const;
    TPointF AsPointF() const;
    // The engine's only equality of points: each coordinate within 1e-7.
    bool IsEqual(const TCoordinatePoint& aCoordinate) const;
};

// A segment: element 0 is the start, element 1 the end.
using TLineDouble = std::array<TCoordinatePoint, 2>;

struct TCrossArea {
    TCoordinatePoint Point1;
    TCoordinatePoint Point2;
    TCoordinatePoint Point3;
};

// The bounding-box type. In glyph space a normalised rectangle keeps the lower
// edge (smaller y) in Top and the upper edge in Bottom.
struct TDoubleRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    static TDoubleRect Create(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              bool Normalize = false);
    TCoordinatePoint TopLeft() const { return {Left, Top}; }
    TCoordinatePoint BottomRight() const { return {Right, Bottom}; }
    void SetTopLeft(const TCoordinatePoint& aPoint);
    void SetBottomRight(const TCoordinatePoint& aPoint);
    void NormalizeRect();
    TCoordinatePoint CenterPoint() const;
    TDoubleRect Rounded() const;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    // Edges count as inside; no tolerance.
    bool Contains(const TPoint& aPoint) const;
    bool Contains(const TCoordinatePoint& aPoint) const;
    bool Contains(const TRect& aRect) const;
    bool Contains(const TDoubleRect& aRect) const;
};

TCoordinatePoint MakeCoordinatePoint(double X, double Y);
TCoordinatePoint PointToCoordinatePoint(const TPoint& P);
TCoordinatePoint MidPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
double PointDistance(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
TCoordinatePoint ScalePoint(const TCoordinatePoint& P, double aFactor);
// Each coordinate clamped to -16384 .. 16383.
TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& P);
// Direction of P1 -> P2 in radians from the +y axis towards +x.
double PointAngle(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
double PointAngleInt(const TPoint& P1, const TPoint& P2);
// Direction of P1 -> P2 in degrees from the +y axis towards +x.
double PointAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
// Change of direction at P2 in degrees, within (-180, 180].
double TurnAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                    const TCoordinatePoint& P3);
double SlopeToAngle(int32_t aRise, int32_t aRun);
// Slope and Intercept stay untouched when the line is vertical.
void LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept,
                        bool& aVertical);
int32_t RectWidth(const TRect& R);
int32_t RectHeight(const TRect& R);
TDoubleRect MakeDoubleRect(double aLeft, double aTop, double aRight, double aBottom);
TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& P);
TCoordinatePoint DoubleRectCenter(const TDoubleRect& R);
TDoubleRect UnionDoubleRect(const TDoubleRect& A, const TDoubleRect& B);
// R grown to contain P: returned, or changed in place.
TDoubleRect DoubleRectIncludePoint(const TDoubleRect& R, const TCoordinatePoint& P);
void ExpandDoubleRect(TDoubleRect& R, const TCoordinatePoint& P);
TDoubleRect DoubleRectOfPoints(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                               const TCoordinatePoint& P3, const TCoordinatePoint& P4);
// Touching rectangles overlap.
bool DoubleRectsOverlap(const TDoubleRect& A, const TDoubleRect& B);
TRect DoubleRectToRect(const TDoubleRect& R);
TRect DoubleRectToRectOuter(const TDoubleRect& R);
// Corners named as seen on a glyph: "top" is the larger y (the rectangle's Bottom).
TCoordinatePoint DoubleRectCornerPoint(const TDoubleRect& R, TCornerKind aKind);

}  // namespace qm
