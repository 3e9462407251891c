/*
 * Measures and combines points, segments and rectangles in double precision. Integer points and
 * rectangles are widened to double before a containment or angle calculation, and RoundToInt32
 * takes points and rectangles back to 32 bits. The angle functions reduce two points to a
 * difference and hand it to one of two private helpers, which differ in unit, range and treatment
 * of zero. A bounding box starts as a single point and grows by minimum and maximum, so Left <=
 * Right and Top <= Bottom hold from the start. Containment, overlap and outward rounding rely on
 * that order and do not establish it themselves.
 */
#include "fontdata/types/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fontdata/types/Numbers.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

// A coordinate past the 32-bit range stays at its end rather than wrapping to the
// other sign.
int32_t RoundToInt32(double aValue) {
    // Limiting comes before rounding, so the rounded value already fits the cast; both ends are
    // whole numbers that a double holds exactly. For example 3e9 becomes 2147483647.
    const double limited = std::clamp(aValue, double(std::numeric_limits<int32_t>::min()),
                                      double(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(qm::Round(limited));
}

// Direction in degrees from the +y axis towards +x; dy counts as zero within aZero.
double DirectionDeg(double dx, double dy, double aZero) {
    // A near-horizontal vector has only two answers, 90 or -90, and a zero vector gives 90 because
    // dx >= 0 holds. Without this branch dx = 0 with a tiny negative dy would give 180.
    if (std::abs(dy) <= aZero) return dx >= 0 ? 90.0 : -90.0;
    // The arguments are swapped against the usual atan2(y, x) because the angle starts at +y: (1,
    // 1) gives 45, (1, -1) gives 135 and (-1, -1) gives -135.
    return std::atan2(dx, dy) * 180.0 / std::numbers::pi;
}

// Radians in the range -pi/2 (exclusive) to 3*pi/2 (inclusive), not 0 to 2*pi: (-1, 1) gives
// -pi/4, while (-1, 0) gives 3*pi/2. Two equal points give 0.
double PointAngleOf(double dx, double dy) {
    // The test is exact and only guards the division below; a tiny dy still goes through atan.
    if (dy == 0) {
        if (dx == 0) return 0;
        return dx > 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    }
    double angle = std::atan(dx / dy);
    // The quotient loses the signs of its parts, so (-1, -1) and (1, 1) both give pi/4; adding pi
    // moves the downward one to 5*pi/4.
    if (dy < 0) angle += std::numbers::pi;
    return angle;
}

}  // namespace

// --- TCoordinatePoint ----------------------------------------------------------

TCoordinatePoint TCoordinatePoint::Add(const TCoordinatePoint& aPoint) const {
    return {X + aPoint.X, Y + aPoint.Y};
}

TCoordinatePoint TCoordinatePoint::Subtract(const TCoordinatePoint& aPoint) const {
    return {X - aPoint.X, Y - aPoint.Y};
}

TCoordinatePoint TCoordinatePoint::Round() const {
    return {static_cast<double>(qm::Round(X)), static_cast<double>(qm::Round(Y))};
}

TPoint TCoordinatePoint::AsPoint() const {
    // Coordinates beyond 32 bits saturate here, whereas Round keeps the result as double without
    // that limit.
    return {RoundToInt32(X), RoundToInt32(Y)};
}

TPointF TCoordinatePoint::AsPointF() const {
    // A float holds whole numbers exactly only up to 16777216, so larger or finely divided
    // coordinates lose digits.
    return {static_cast<float>(X), static_cast<float>(Y)};
}

bool TCoordinatePoint::IsEqual(const TCoordinatePoint& aCoordinate) const {
    // Closeness does not carry over: 0 equals 8e-8 and 8e-8 equals 1.6e-7, yet 0 does not equal
    // 1.6e-7. Do not use it as the equality of a sorted or hashed container.
    return SameValueE7(X, aCoordinate.X) && SameValueE7(Y, aCoordinate.Y);
}

// --- TDoubleRect ---------------------------------------------------------------

TDoubleRect TDoubleRect::Create(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                bool Normalize) {
    TDoubleRect r;
    r.SetTopLeft(P1);
    r.SetBottomRight(P2);
    // Without Normalize the points keep their roles, so Width and Height can come out negative.
    if (Normalize) r.NormalizeRect();
    return r;
}

void TDoubleRect::SetTopLeft(const TCoordinatePoint& aPoint) {
    Left = aPoint.X;
    Top = aPoint.Y;
}

void TDoubleRect::SetBottomRight(const TCoordinatePoint& aPoint) {
    Right = aPoint.X;
    Bottom = aPoint.Y;
}

void TDoubleRect::NormalizeRect() {
    // Each axis is ordered on its own: corners (10, 0) and (0, 5) swap only Left and Right.
    if (Left > Right) std::swap(Left, Right);
    if (Top > Bottom) std::swap(Top, Bottom);
}

TCoordinatePoint TDoubleRect::CenterPoint() const {
    return {(Left + Right) / 2, (Top + Bottom) / 2};
}

TDoubleRect TDoubleRect::Rounded() const {
    return {static_cast<double>(qm::Round(Left)), static_cast<double>(qm::Round(Top)),
            static_cast<double>(qm::Round(Right)), static_cast<double>(qm::Round(Bottom))};
}

bool TDoubleRect::Contains(const TPoint& aPoint) const {
    return Contains(PointToCoordinatePoint(aPoint));
}

bool TDoubleRect::Contains(const TCoordinatePoint& aPoint) const {
    // Needs a normalised rectangle; with Left = 10 and Right = 0 no point passes.
    return Left <= aPoint.X && aPoint.X <= Right && Top <= aPoint.Y && aPoint.Y <= Bottom;
}

bool TDoubleRect::Contains(const TRect& aRect) const {
    return Contains(TDoubleRect{static_cast<double>(aRect.Left), static_cast<double>(aRect.Top),
                                static_cast<double>(aRect.Right),
                                static_cast<double>(aRect.Bottom)});
}

bool TDoubleRect::Contains(const TDoubleRect& aRect) const {
    // Compares edges only, so both rectangles must be normalised for the answer to mean that the
    // whole area lies inside.
    return Left <= aRect.Left && Right >= aRect.Right && Top <= aRect.Top && Bottom >= aRect.Bottom;
}

// --- Point and rectangle helpers ---------------------------------------------------

TCoordinatePoint MakeCoordinatePoint(double X, double Y) {
    return {X, Y};
}

TCoordinatePoint PointToCoordinatePoint(const TPoint& P) {
    return {static_cast<double>(P.X), static_cast<double>(P.Y)};
}

TCoordinatePoint MidPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    return {(P1.X + P2.X) / 2, (P1.Y + P2.Y) / 2};
}

double PointDistance(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    // hypot avoids the overflow or underflow that squaring very large or very small differences
    // could cause.
    return std::hypot(P2.X - P1.X, P2.Y - P1.Y);
}

TCoordinatePoint ScalePoint(const TCoordinatePoint& P, double aFactor) {
    return {P.X * aFactor, P.Y * aFactor};
}

TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& P) {
    // Limits without rounding: 20000 becomes 16383, but 12.5 stays 12.5.
    return {std::clamp(P.X, -16384.0, 16383.0), std::clamp(P.Y, -16384.0, 16383.0)};
}

double PointAngle(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    return PointAngleOf(P2.X - P1.X, P2.Y - P1.Y);
}

double PointAngleInt(const TPoint& P1, const TPoint& P2) {
    // Widening before the subtraction keeps the difference of two far-apart 32-bit coordinates
    // from overflowing.
    return PointAngleOf(static_cast<double>(P2.X) - P1.X, static_cast<double>(P2.Y) - P1.Y);
}

double PointAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    // Not simply PointAngle in another unit: towards (-1, -1) this gives -135 where PointAngle
    // gives 5*pi/4, and equal points give 90 instead of 0.
    return DirectionDeg(P2.X - P1.X, P2.Y - P1.Y, 1e-12);
}

double TurnAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                    const TCoordinatePoint& P3) {
    // Strictly below 1e-8 counts as zero here.
    const auto direction = [](const TCoordinatePoint& A, const TCoordinatePoint& B) {
        const double dy = B.Y - A.Y;
        // dy is already snapped to zero, so the helper gets a tolerance of 0.0 and its <= test
        // catches just the snapped values.
        return DirectionDeg(B.X - A.X, std::abs(dy) < 1e-8 ? 0.0 : dy, 0.0);
    };
    // Positive is a clockwise turn with y up: (0, 0), (0, 10), (10, 10) has directions 0 and 90
    // and so turns by 90.
    double turn = direction(P2, P3) - direction(P1, P2);
    // The difference of two directions can leave the half-open range: from 135 to -90 is -225,
    // which becomes 135. A full reversal comes out as 180, never -180.
    while (turn > 180.0)
        turn -= 360.0;
    while (turn <= -180.0)
        turn += 360.0;
    return turn;
}

double SlopeToAngle(int32_t aRise, int32_t aRun) {
    // Tested first, so a zero rise with a zero run also gives 0.
    if (aRun == 0) return 0;
    if (aRise == 0) return 90;
    // Leaning to the right is negative: rise 1 and run 1 give -45.
    return -std::atan(static_cast<double>(aRun) / aRise) * 180.0 / std::numbers::pi;
}

void LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept,
                        bool& aVertical) {
    // Callers must test aVertical before they read the other two results. The tolerance also keeps
    // the division below away from a near-zero divisor.
    aVertical = std::abs(aLine[0].X - aLine[1].X) <= 1e-8;
    if (aVertical) return;
    aSlope = (aLine[1].Y - aLine[0].Y) / (aLine[1].X - aLine[0].X);
    // Solves y = slope * x + intercept at the start point: (0, 1) to (2, 5) gives slope 2 and
    // intercept 1.
    aIntercept = aLine[0].Y - aLine[0].X * aSlope;
}

int32_t RectWidth(const TRect& R) {
    return R.Right - R.Left;
}

int32_t RectHeight(const TRect& R) {
    return R.Bottom - R.Top;
}

TDoubleRect MakeDoubleRect(double aLeft, double aTop, double aRight, double aBottom) {
    return {aLeft, aTop, aRight, aBottom};
}

TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& P) {
    return {P.X, P.Y, P.X, P.Y};
}

TCoordinatePoint DoubleRectCenter(const TDoubleRect& R) {
    return R.CenterPoint();
}

TDoubleRect UnionDoubleRect(const TDoubleRect& A, const TDoubleRect& B) {
    // There is no empty rectangle here: a default one is the point (0, 0) and pulls the origin
    // into the result.
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

TDoubleRect DoubleRectIncludePoint(const TDoubleRect& R, const TCoordinatePoint& P) {
    return {std::min(R.Left, P.X), std::min(R.Top, P.Y), std::max(R.Right, P.X),
            std::max(R.Bottom, P.Y)};
}

void ExpandDoubleRect(TDoubleRect& R, const TCoordinatePoint& P) {
    R = DoubleRectIncludePoint(R, P);
}

TDoubleRect DoubleRectOfPoints(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                               const TCoordinatePoint& P3, const TCoordinatePoint& P4) {
    // Seeding with P1 rather than a default rectangle keeps the origin out of the box.
    TDoubleRect r = DoubleRectFromPoint(P1);
    ExpandDoubleRect(r, P2);
    ExpandDoubleRect(r, P3);
    ExpandDoubleRect(r, P4);
    return r;
}

bool DoubleRectsOverlap(const TDoubleRect& A, const TDoubleRect& B) {
    // The common part on each axis runs from the larger low edge to the smaller high edge. 0..10
    // and 10..20 share 10..10 and overlap; a gap of up to 1e-7 counts as touching.
    return LessOrEqualE7(std::max(A.Left, B.Left), std::min(A.Right, B.Right)) &&
           LessOrEqualE7(std::max(A.Top, B.Top), std::min(A.Bottom, B.Bottom));
}

TRect DoubleRectToRect(const TDoubleRect& R) {
    // Rounds each edge to nearest, so the result can be slightly smaller than R;
    // DoubleRectToRectOuter is the one that encloses it.
    return {RoundToInt32(R.Left), RoundToInt32(R.Top), RoundToInt32(R.Right),
            RoundToInt32(R.Bottom)};
}

TRect DoubleRectToRectOuter(const TDoubleRect& R) {
    // Low edges go down and high edges up: 0.2..9.1 becomes 0..10, where rounding to nearest gives
    // 0..9. This encloses R only if R is normalised.
    return {Floor(R.Left), Floor(R.Top), Ceil(R.Right), Ceil(R.Bottom)};
}

TCoordinatePoint DoubleRectCornerPoint(const TDoubleRect& R, TCornerKind aKind) {
    const double midX = (R.Left + R.Right) / 2;
    const double midY = (R.Top + R.Bottom) / 2;
    switch (aKind) {
        case ckLeftTop:
            // With Top = 0 and Bottom = 700 the "top" corners lie at y = 700, so the edges look
            // exchanged on purpose.
            return {R.Left, R.Bottom};
        case ckTop:
            return {midX, R.Bottom};
        case ckRightTop:
            return {R.Right, R.Bottom};
        case ckLeft:
            return {R.Left, midY};
        case ckMiddle:
            return {midX, midY};
        case ckRight:
            return {R.Right, midY};
        case ckLeftBottom:
            return {R.Left, R.Top};
        case ckBottom:
            return {midX, R.Top};
        case ckRightBottom:
            return {R.Right, R.Top};
    }
    // Reached only by a value outside the enumerators, which is treated as the middle.
    return {midX, midY};
}

}  // namespace qm
