#include "fontdata/glyphnames/UniqueNameList.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qm {

namespace {

constexpr qsizetype kMaxGlyphNameLength = 63;

uint64_t Mix(uint64_t aValue) {
    aValue ^= aValue >> 33;
    aValue *= 0xff51afd7ed558ccdULL;
    aValue ^= aValue >> 33;
    return aValue;
}

}  // namespace

uint32_t TUniqueNameList::Hash(QStringView aName) {
    // Four UTF-16 units at a time: glyph names are short, and one multiply per
    // word keeps the hash a small share of a look-up.
    const char16_t* text = aName.utf16();
    qsizetype left = aName.size();
    uint64_t hash = 0x9e3779b97f4a7c15ULL ^ uint64_t(left);
    for (; left >= 4; left -= 4, text += 4) {
        uint64_t word = 0;
        std::memcpy(&word, text, sizeof(word));
        hash = (hash ^ word) * 0xc4ceb9fe1a85ec53ULL;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        uint64_t word = 0;
        std::memcpy(&word, text, size_t(left) * sizeof(char16_t));
        hash = (hash ^ word) * 0xc4ceb9fe1a85ec53ULL;
    }
    return uint32_t(Mix(hash));
}

void TUniqueNameList::Reserve(qsizetype aCount) {
    if (aCount <= 0) return;
    fEntries.reserve(size_t(aCount));
    const size_t wanted = std::bit_ceil(size_t(aCount) * 2);
    if (wanted > fSlotCount) Rehash(wanted);
}

void TUniqueNameList::Rehash(size_t aSlots) {
    const std::unique_ptr<TSlot[]> old = std::move(fSlots);
    const size_t oldCount = fSlotCount;
    fSlots = std::make_unique_for_overwrite<TSlot[]>(aSlots);
    std::memset(fSlots.get(), 0, aSlots * sizeof(TSlot));
    fSlotCount = aSlots;
    const size_t mask = aSlots - 1;
    for (size_t i = 0; i < oldCount; ++i) {
        const TSlot& slot = old[i];
        if (slot.Position == 0) continue;
        size_t at = slot.Hash & mask;
        while (fSlots[at].Position != 0)
            at = (at + 1) & mask;
        fSlots[at] = slot;
    }
}

bool TUniqueNameList::Contains(QStringView aName) const {
    if (fSlotCount == 0) return false;
    size_t slot = 0;
    return Find(aName, Hash(aName), slot) >= 0;
}

void TUniqueNameList::GrowSlots() {
    Rehash(std::max<size_t>(16, std::bit_ceil((fEntries.size() + 1) * 2)));
}

bool TUniqueNameList::AddIfFree(QStringView aName, uint32_t aHash) {
    Grow();
    size_t slot = 0;
    if (Find(aName, aHash, slot) >= 0) return false;
    fSlots[slot] = {aHash, uint32_t(fEntries.size() + 1)};
    fEntries.push_back({aName, 0});
    return true;
}

QString TUniqueNameList::ForceUniqueName(const QString& aName, uint32_t aHash) {
    // Each call records one name: with room for it made first, a free slot
    // found below stays free and in place until the name goes in.
    Grow();
    size_t slot = 0;
    const int32_t taken = Find(aName, aHash, slot);
    QString result = aName;
    uint32_t hash = aHash;
    if (taken >= 0) {
        // The candidates are made in place: most are taken, and only the free
        // one becomes a string. A candidate never exceeds the longest name.
        char16_t candidate[kMaxGlyphNameLength];
        int32_t number = fEntries[size_t(taken)].Last;
        QStringView made;
        do {
            ++number;
            char16_t digits[12];
            qsizetype count = 0;
            for (uint32_t rest = uint32_t(number); rest > 0 || count == 0; rest /= 10)
                digits[count++] = char16_t(u'0' + rest % 10);
            const qsizetype suffix = count + 1;
            qsizetype kept = aName.size();
            if (kept + suffix > kMaxGlyphNameLength) {
                // Cut, but never between the halves of a surrogate pair.
                kept = kMaxGlyphNameLength - suffix;
                if (aName[kept - 1].isHighSurrogate() && aName[kept].isLowSurrogate()) --kept;
            }
            std::copy_n(aName.utf16(), kept, candidate);
            candidate[kept] = u'.';
            for (qsizetype i = 0; i < count; ++i)
                candidate[kept + 1 + i] = digits[count - 1 - i];
            made = QStringView(candidate, kept + suffix);
            hash = Hash(made);
        } while (Find(made, hash, slot) >= 0);
        fEntries[size_t(taken)].Last = number;
        result = made.toString();
    }
    // Moving a string keeps its text where it is, so the view stays valid
    // when fKept grows.
    fKept.push_back(result);
    fSlots[slot] = {hash, uint32_t(fEntries.size() + 1)};
    fEntries.push_back({QStringView(fKept.back()), 0});
    return result;
}

}  // namespace qm
