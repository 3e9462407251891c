#pragma once

#include <array>

#include "fontdata/types/Geometry.h"

// The 3 x 3 transformation matrix and the skew, scale and rotation records
// that build one.

namespace qm {

// 3 x 3 matrix indexed [row][column], applied to column vectors (x, y, 1).
using TCM = std::array<std::array<double, 3>, 3>;

// A skew about PerformPoint; angles in radians.
struct TSkewRecord {
    TCoordinatePoint PerformPoint;
    double AngleX = 0;
    double AngleY = 0;

    TCM Matrix() const;
    void RoundToDegrees();
};

// A scale about Center.
struct TScaleRecord {
    double ScaleX = 1;
    double ScaleY = 1;
    TCoordinatePoint Center;

    TCM Matrix() const;
};

// A rotation about Center; angle in radians.
struct TRotateRecord {
    TCoordinatePoint Center;
    double Angle = 0;

    TCM Matrix() const;
};

// Every operation multiplies on the right (M := M x Op), so on points the
// operation added last acts first.

void IdentityMatrix(TCM& M);
// The TrueType composite transform: x' = xScale*x + scale10*y + dx,
// y' = scale01*x + yScale*y + dy.
TCM MakeMatrix(double dx, double dy, double xScale, double yScale, double scale01, double scale10);
void TranslationMatrix(TCM& M, double dx, double dy);
void MatrixTranslate(TCM& M, double dx, double dy);
void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& P);
void MatrixScale(TCM& M, double sx, double sy);
void MatrixScaleUniform(TCM& M, double s);
void MatrixScaleAround(TCM& M, const TCoordinatePoint& C, double sx, double sy);
void MatrixRotate(TCM& M, double aAngle);
void MatrixSkew(TCM& M, double ax, double ay);
void MatrixMultiply(const TCM& A, const TCM& B, TCM& C);
TCoordinatePoint TransformCoordinate(const TCM& M, const TCoordinatePoint& P);
TPoint TransformPoint(const TCM& M, const TPoint& P);
bool IsIdentityMatrix(const TCM& M);
// The default CFF font matrix: a scale of 0.001 and nothing else.
bool IsDefaultFontMatrix(const TCM& M);
bool SameMatrix(const TCM& A, const TCM& B);
// Every element rounded to five decimal places.
void RoundMatrix(TCM& M);

}  // namespace qm
