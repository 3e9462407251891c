#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace qm {

// Equality and hash of the name-keyed dictionaries (glyph names, translation
// keys): ordinal, case-sensitive, with the 32-bit FNV-1a hash over the UTF-16
// text, two bytes per code unit, low byte first. Usable as both the hasher and
// the key-equal of std::unordered_map; safe on any thread.
class TNameEqComp {
public:
    static bool Equals(const QString& aLeft, const QString& aRight);
    static uint32_t GetHashCode(const QString& aValue);

    std::size_t operator()(const QString& aValue) const { return GetHashCode(aValue); }
    bool operator()(const QString& aLeft, const QString& aRight) const {
        return Equals(aLeft, aRight);
    }
};

}  // namespace qm
