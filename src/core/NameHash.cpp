/*
 * Compares and hashes names by their exact UTF-16 units, so equal names always hash alike.
 */
#include "core/NameHash.h"

namespace qm {

namespace {
constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
}  // namespace

bool TNameEqComp::Equals(const QString& aLeft, const QString& aRight) {
    return aLeft == aRight;
}

uint32_t TNameEqComp::GetHashCode(const QString& aValue) {
    uint32_t hash = kFnvOffsetBasis;
    for (const QChar c : aValue) {
        const char16_t unit = c.unicode();
        // The product wraps modulo 2^32. For "A" (0x0041) this step takes 0x41 and the next 0x00.
        hash = (hash ^ uint32_t(unit & 0xFF)) * kFnvPrime;
        hash = (hash ^ uint32_t(unit >> 8)) * kFnvPrime;
    }
    return hash;
}

}  // namespace qm
