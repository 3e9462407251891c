#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// A fixed number of bits (0 to 64) that spread addresses evenly: Fibonacci
// hashing of the address without its alignment bits. For a table of 2^bits
// places, or 2^bits groups of a sorted index. The shift is worked out once, as
// the indexes of shaping hash millions of times with the same bits.
class TPointerHash {
public:
    // No bits: every address gets 0, by a factor of 0 (a shift by 64 is undefined).
    constexpr explicit TPointerHash(int aBits = 0)
        : fFactor(aBits <= 0 ? 0 : kFibonacci), fShift(64 - std::clamp(aBits, 1, 64)) {}
    size_t operator()(const void* aPointer) const {
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(aPointer)) >> 4;
        return size_t((address * fFactor) >> fShift);
    }

private:
    static constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;
    uint64_t fFactor;
    int fShift;
};

inline size_t PointerHash(const void* aPointer, int aBits) {
    return TPointerHash(aBits)(aPointer);
}

// A map from object addresses to small values, in one block: open addressing,
// at most half full, so that a miss ends soon. Made for the per-job indexes of
// shaping and layout that a long text asks millions of times for a few
// hundred objects. No entry is ever removed; a nil key is a key like any
// other (kept apart from the block). Values are default-made on first use. The order of
// ForEach is that of the addresses' hashes: output must not depend on it.
template <typename Key, typename Value>
class TPointerMap {
public:
    size_t Size() const { return fCount; }
    bool Empty() const { return fCount == 0; }
    // Room for aCount keys without growing.
    void Reserve(size_t aCount) {
        size_t size = std::max<size_t>(kMinSize, fSlots.size());
        while (size < aCount * 2)
            size *= 2;
        if (size > fSlots.size()) Rehash(size);
    }

    // The value of aKey; nil when it has none.
    const Value* Find(const Key* aKey) const {
        if (aKey == nullptr) return fHasNil ? &fNil : nullptr;
        if (fSlots.empty()) return nullptr;
        const size_t mask = fSlots.size() - 1;
        for (size_t at = fHash(aKey);; at = (at + 1) & mask) {
            const TSlot& slot = fSlots[at];
            if (slot.Address == aKey) return &slot.Data;
            if (slot.Address == nullptr) return nullptr;
        }
    }
    Value* Find(const Key* aKey) {
        return const_cast<Value*>(static_cast<const TPointerMap*>(this)->Find(aKey));
    }
    bool Contains(const Key* aKey) const { return Find(aKey) != nullptr; }

    // The value of aKey (not nil), made when it has none. Values move when the
    // block grows, so a reference holds until the next new key.
    Value& operator[](const Key* aKey) {
        // A key that is in is found here: most calls.
        TSlot* free = nullptr;
        if (aKey != nullptr && !fSlots.empty()) {
            TSlot& slot = SlotOf(aKey);
            if (slot.Address == aKey) return slot.Data;
            free = &slot;
        }
        return Add(aKey, free);
    }
    // Adds aKey; false when it was in already.
    bool Insert(const Key* aKey) {
        const size_t before = fCount;
        (*this)[aKey];
        return fCount != before;
    }

    template <typename Visit>
    void ForEach(Visit aVisit) {
        if (fHasNil) aVisit(static_cast<const Key*>(nullptr), fNil);
        for (TSlot& slot : fSlots)
            if (slot.Address != nullptr) aVisit(slot.Address, slot.Data);
    }
    template <typename Visit>
    void ForEach(Visit aVisit) const {
        if (fHasNil) aVisit(static_cast<const Key*>(nullptr), fNil);
        for (const TSlot& slot : fSlots)
            if (slot.Address != nullptr) aVisit(slot.Address, slot.Data);
    }

private:
    static constexpr size_t kMinSize = 16;
    struct TSlot {
        const Key* Address = nullptr;
        Value Data{};
    };

    // The nil key, or a key that is not in yet, with the free slot where its
    // search ended (nil when there was none): out of line, so that the lookup
    // above stays small enough for its callers to inline.
    [[gnu::noinline]] Value& Add(const Key* aKey, TSlot* aFree) {
        if (aKey == nullptr) {
            if (!fHasNil) ++fCount;
            fHasNil = true;
            return fNil;
        }
        if (aFree == nullptr || (fCount + 1) * 2 > fSlots.size()) {
            Rehash(std::max<size_t>(kMinSize, fSlots.size() * 2));
            aFree = &SlotOf(aKey);
        }
        aFree->Address = aKey;
        ++fCount;
        return aFree->Data;
    }
    TSlot& SlotOf(const Key* aKey) {
        const size_t mask = fSlots.size() - 1;
        size_t at = fHash(aKey);
        while (fSlots[at].Address != nullptr && fSlots[at].Address != aKey)
            at = (at + 1) & mask;
        return fSlots[at];
    }
    void Rehash(size_t aSize) {
        std::vector<TSlot> old(aSize);
        old.swap(fSlots);
        int bits = 0;
        while ((size_t(1) << bits) < aSize)
            ++bits;
        fHash = TPointerHash(bits);
        for (TSlot& slot : old)
            if (slot.Address != nullptr) SlotOf(slot.Address) = std::move(slot);
    }

    std::vector<TSlot> fSlots;
    Value fNil{};
    bool fHasNil = false;
    size_t fCount = 0;
    TPointerHash fHash;
};

}  // namespace qm
