#pragma once

#include <cstdint>

namespace qm {

// Rounds to the nearest integer with an exact half going to the even neighbour,
// as the engine does everywhere. Raises EInvalidOp for NaN, infinities and
// values outside the 64-bit range.
int64_t Round(double aValue);
// Towards zero; same errors as Round.
int64_t Trunc(double aValue);
// Smallest integer >= aValue and largest integer <= aValue, as 32-bit values;
// raise EInvalidOp when the result does not fit.
int32_t Ceil(double aValue);
int32_t Floor(double aValue);
// Fractional part with the sign of aValue.
double Frac(double aValue);

}  // namespace qm
