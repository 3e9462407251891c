/*
 * Keeps one bit per enumeration value in a std::bitset, so that membership, union, difference and
 * intersection are plain bit operations. Single values reach their bit through Index; whole sets
 * combine bit by bit. The compound operators change the set in place, while +, - and * leave both
 * operands alone and build their result through FromBits.
 */
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

namespace qm {

// A Delphi set over an enumeration whose values lie in 0 .. N-1.
template <typename E, size_t N = 64>
class TSet {
    static_assert(std::is_enum_v<E>);

public:
    constexpr TSet() = default;
    TSet(std::initializer_list<E> aValues) {
        for (E v : aValues)
            Include(v);
    }

    bool Contains(E aValue) const { return fBits.test(Index(aValue)); }
    TSet& Include(E aValue) {
        fBits.set(Index(aValue));
        return *this;
    }
    TSet& Exclude(E aValue) {
        fBits.reset(Index(aValue));
        return *this;
    }
    bool IsEmpty() const { return fBits.none(); }
    size_t Count() const { return fBits.count(); }
    void Clear() { fBits.reset(); }
    // True when every member of aOther is a member here.
    bool ContainsAll(const TSet& aOther) const { return (aOther.fBits & ~fBits).none(); }
    bool Intersects(const TSet& aOther) const { return (fBits & aOther.fBits).any(); }

    TSet operator+(const TSet& o) const { return FromBits(fBits | o.fBits); }
    // The complement stays within N bits. Members 0, 1 and 2 (binary 111) less member 1 (010)
    // leave 101; a member only in o has no effect.
    TSet operator-(const TSet& o) const { return FromBits(fBits & ~o.fBits); }
    TSet operator*(const TSet& o) const { return FromBits(fBits & o.fBits); }
    TSet& operator+=(const TSet& o) {
        fBits |= o.fBits;
        return *this;
    }
    TSet& operator-=(const TSet& o) {
        fBits &= ~o.fBits;
        return *this;
    }
    TSet& operator*=(const TSet& o) {
        fBits &= o.fBits;
        return *this;
    }
    bool operator==(const TSet& o) const { return fBits == o.fBits; }
    bool operator!=(const TSet& o) const { return fBits != o.fBits; }

    // The members as bits, lowest enumeration value in bit 0 (the stored form of small sets).
    unsigned long long ToBits() const { return fBits.to_ullong(); }
    static TSet FromBits(const std::bitset<N>& aBits) {
        TSet s;
        s.fBits = aBits;
        return s;
    }
    // Bits at position N and above are dropped by the bitset constructor without an error.
    static TSet FromInteger(unsigned long long aBits) { return FromBits(std::bitset<N>(aBits)); }

private:
    // No check here: test, set and reset throw std::out_of_range for a position of N or more,
    // which a negative value also becomes.
    static size_t Index(E aValue) { return static_cast<size_t>(aValue); }
    std::bitset<N> fBits;
};

}  // namespace qm
