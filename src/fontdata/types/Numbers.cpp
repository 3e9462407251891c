/*
 * Supplies the range checks, clamps, comparisons and bit operations that fit numbers to
 * fixed-width fields. The functions keep no state, and out-of-range input is answered with a limit
 * or false rather than an error.
 */
#include "fontdata/types/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "rtl/MathUtils.h"

namespace qm {

bool GreaterOrEqualF2Dot14(double A, double B) {
    // Differences smaller than the storage step vanish: 0.50001 * 16384 is 8192.16 and rounds to
    // 8192, so 0.5 counts as greater or equal.
    return qm::Round(A * 16384.0) >= qm::Round(B * 16384.0);
}

bool LessOrEqualF2Dot14(double A, double B) {
    return qm::Round(A * 16384.0) <= qm::Round(B * 16384.0);
}

int32_t CompareBoolean(bool A, bool B) {
    return A == B ? 0 : (A ? 1 : -1);
}

int32_t CompareInt64(int64_t A, int64_t B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

int32_t CompareDouble(double A, double B) {
    // A NaN on either side fails both tests and yields 0, as if equal.
    return A < B ? -1 : (A > B ? 1 : 0);
}

int64_t RoundToInt64(double aValue) {
    return qm::Round(aValue);
}

// --- Numeric helpers ---------------------------------------------------------------

uint16_t ClampToWord(int64_t aValue) {
    return static_cast<uint16_t>(std::clamp<int64_t>(aValue, 0, 65535));
}

int16_t ClampToSmallInt(int64_t aValue) {
    return static_cast<int16_t>(std::clamp<int64_t>(aValue, -32768, 32767));
}

bool IsInt8(int64_t aValue) {
    return aValue >= -128 && aValue <= 127;
}

bool IsInt16(int64_t aValue) {
    return aValue >= -32768 && aValue <= 32767;
}

bool IsUInt16(int64_t aValue) {
    return aValue >= 0 && aValue <= 65535;
}

bool IsUInt32(int64_t aValue) {
    return aValue >= 0 && aValue <= 4294967295LL;
}

bool IsF2Dot14(double aValue) {
    // Tests the rounded value: 1.99996 gives 32767 and fits, 2.0 gives 32768 and does not.
    return IsInt16(qm::Round(aValue * 16384.0));
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    // -1 is also a possible real result, so a caller that must notice a zero divisor has to test c
    // itself.
    if (c == 0) return -1;
    // Integer division keeps the result exact where a Double quotient would
    // lose the last digits of a large product.
    const int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // Division truncates towards zero, so a remainder of at least half the divisor moves the
    // quotient one step outwards: 7 / 2 goes from 3 to 4, -7 / 2 from -3 to -4.
    if (2 * std::abs(remainder) >= std::abs(static_cast<int64_t>(c)))
        quotient += (product < 0) != (c < 0) ? -1 : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(quotient, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsBitSet(uint32_t aValue, int32_t aBit) {
    // The mask keeps the shift below 32, where a larger one would be undefined; bit -1 means bit
    // 31.
    return (aValue >> (static_cast<uint32_t>(aBit) & 31u)) & 1u;
}

uint32_t SetBit(uint32_t aValue, int32_t aBit) {
    return aValue | (1u << (static_cast<uint32_t>(aBit) & 31u));
}

uint32_t ClearBit(uint32_t aValue, int32_t aBit) {
    return aValue & ~(1u << (static_cast<uint32_t>(aBit) & 31u));
}

uint32_t ChangeBit(uint32_t aValue, int32_t aBit, bool aOn) {
    return aOn ? SetBit(aValue, aBit) : ClearBit(aValue, aBit);
}

}  // namespace qm
