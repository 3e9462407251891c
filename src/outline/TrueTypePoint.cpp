#include "outline/TrueTypePoint.h"

namespace qm {

void TTrueTypePoint::Transform(double CompOffsetX, double CompOffsetY, double Compxscale,
                               double Compyscale, double Compscale01, double Compscale10,
                               bool CompIs2By2) {
    (void)CompIs2By2;
    const double x = Coordinate.X;
    const double y = Coordinate.Y;
    Coordinate.X = x * Compxscale + y * Compscale10 + CompOffsetX;
    Coordinate.Y = y * Compyscale + x * Compscale01 + CompOffsetY;
}

void RaisePointListIndexError(qsizetype aIndex) {
    throw EArgumentOutOfRangeException(
        QStringLiteral("Argument out of range (index %1)").arg(aIndex));
}

}  // namespace qm
