/*
 * The conversions to integers round first and check the range of the rounded result before the
 * cast, because C++ leaves an out-of-range cast undefined.
 */
#include "rtl/MathUtils.h"

#include <cmath>

#include "rtl/Exceptions.h"

namespace qm {

namespace {

// 2^63 as a double; every double below it in magnitude converts to int64_t.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t CheckedToInt64(double aWhole) {
    // The lower bound is inclusive: -2^63 fits int64_t, 2^63 does not.
    if (!std::isfinite(aWhole) || aWhole >= kInt64Limit || aWhole < -kInt64Limit)
        throw EInvalidOp(QString::fromLatin1(SInvalidFloatingPointOperation));
    return static_cast<int64_t>(aWhole);
}

int32_t CheckedToInt32(double aWhole) {
    if (!std::isfinite(aWhole) || aWhole > 2147483647.0 || aWhole < -2147483648.0)
        throw EInvalidOp(QString::fromLatin1(SInvalidFloatingPointOperation));
    return static_cast<int32_t>(aWhole);
}

}  // namespace

int64_t Round(double aValue) {
    // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
    // 4.
    return CheckedToInt64(std::nearbyint(aValue));
}

int64_t Trunc(double aValue) {
    return CheckedToInt64(std::trunc(aValue));
}

int32_t Ceil(double aValue) {
    return CheckedToInt32(std::ceil(aValue));
}

int32_t Floor(double aValue) {
    return CheckedToInt32(std::floor(aValue));
}

double Frac(double aValue) {
    // For -2.75 this is -2.75 - (-2) = -0.75.
    return aValue - std::trunc(aValue);
}

}  // namespace qm
