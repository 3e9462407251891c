#pragma once

#include <cmath>
#include <cstdint>

// The engine's tolerant comparisons of doubles, three-way comparisons and
// range checks of integers for the binary formats.

namespace qm {

// A value with its position before sorting.
struct TStableInteger {
    int32_t Value = 0;
    int32_t Index = 0;

    static TStableInteger Create(int32_t aValue, int32_t aIndex) { return {aValue, aIndex}; }
};

// Inline: the variation code asks them per axis of every region of every glyph.
inline bool SameValueE7(double A, double B) {
    return std::abs(A - B) <= 1e-7;
}
inline bool SameValueE4(double A, double B) {
    return std::abs(A - B) <= 1e-4;
}
inline bool LessOrEqualE7(double A, double B) {
    return A < B || SameValueE7(A, B);
}
inline bool GreaterOrEqualE7(double A, double B) {
    return A > B || SameValueE7(A, B);
}
inline bool LessE7(double A, double B) {
    return A < B && !SameValueE7(A, B);
}
inline bool GreaterE7(double A, double B) {
    return A > B && !SameValueE7(A, B);
}
// Compare as the F2Dot14 values the numbers would be stored as.
bool GreaterOrEqualF2Dot14(double A, double B);
bool LessOrEqualF2Dot14(double A, double B);
// Three-way comparisons: -1, 0 or 1. CompareDouble is exact.
int32_t CompareBoolean(bool A, bool B);
int32_t CompareInt64(int64_t A, int64_t B);
int32_t CompareDouble(double A, double B);
int64_t RoundToInt64(double aValue);

uint16_t ClampToWord(int64_t aValue);
int16_t ClampToSmallInt(int64_t aValue);
bool IsInt8(int64_t aValue);
bool IsInt16(int64_t aValue);
bool IsUInt16(int64_t aValue);
bool IsUInt32(int64_t aValue);
bool IsF2Dot14(double aValue);

// a * b / c rounded half away from zero; -1 when c is 0. A result beyond the
// 32-bit range saturates.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
// Bit n (taken modulo 32) of a 32-bit value.
bool IsBitSet(uint32_t aValue, int32_t aBit);
uint32_t SetBit(uint32_t aValue, int32_t aBit);
uint32_t ClearBit(uint32_t aValue, int32_t aBit);
uint32_t ChangeBit(uint32_t aValue, int32_t aBit, bool aOn);

}  // namespace qm
