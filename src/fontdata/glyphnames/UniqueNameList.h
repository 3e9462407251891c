#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// The names in use (case-sensitive), each with the last number used to make a
// repeated request for it unique.
class TUniqueNameList {
public:
    TUniqueNameList() = default;
    // The table and its size are two members: neither copied nor moved.
    TUniqueNameList(const TUniqueNameList&) = delete;
    TUniqueNameList& operator=(const TUniqueNameList&) = delete;

    // The hash the list files aName under. Naming a whole font works the
    // hashes out side by side and hands them in, so that the names, which
    // must be given one after another, only cost a look-up each.
    static uint32_t Hash(QStringView aName);

    // aName when it is free, else aName "." and the next free number, cut so the
    // result stays within 63 characters; the result is recorded.
    QString ForceUniqueName(const QString& aName) { return ForceUniqueName(aName, Hash(aName)); }
    // The same with aHash, which must be Hash(aName).
    QString ForceUniqueName(const QString& aName, uint32_t aHash);
    // Records aName when it is free and says whether it was; a taken name
    // records nothing. The list then reads aName's text where it is, without a
    // copy, so that text must stay unchanged as long as the list lives. aHash
    // must be Hash(aName). Naming a font records most names this way: the
    // record of each glyph keeps its name anyway.
    bool AddIfFree(QStringView aName, uint32_t aHash);
    // Asks the processor to fetch where aHash's search starts: naming a whole
    // font adds names of known hashes one after another.
    void Prefetch(uint32_t aHash) const {
        if (fSlotCount != 0) __builtin_prefetch(&fSlots[aHash & (fSlotCount - 1)]);
    }
    // Room for aCount names, so that naming a whole font does not rehash.
    void Reserve(qsizetype aCount);
    bool Contains(QStringView aName) const;
    qsizetype Count() const { return qsizetype(fEntries.size()); }

private:
    // The name's text lies in fKept or with whoever handed it to AddIfFree.
    struct TEntry {
        QStringView Name;
        int32_t Last = 0;
    };
    // The hash beside the entry's position plus one (0: free, so that a table
    // of free slots is all zero bytes), so that probing reads the names only
    // on a match of the whole hash.
    struct TSlot {
        uint32_t Hash;
        uint32_t Position;
    };

    // The entry of aName, or -1 with aSlot the free slot where it belongs.
    int32_t Find(QStringView aName, uint32_t aHash, size_t& aSlot) const {
        const size_t mask = fSlotCount - 1;
        for (size_t at = aHash & mask;; at = (at + 1) & mask) {
            const TSlot& slot = fSlots[at];
            if (slot.Position == 0) {
                aSlot = at;
                return -1;
            }
            if (slot.Hash == aHash && fEntries[slot.Position - 1].Name == aName)
                return int32_t(slot.Position - 1);
        }
    }
    void Rehash(size_t aSlots);

    // Makes room for one more name.
    void Grow() {
        if ((fEntries.size() + 1) * 2 > fSlotCount) GrowSlots();
    }
    void GrowSlots();

    std::vector<TEntry> fEntries;
    // The names the list made or was handed as strings: the entries read them here.
    std::vector<QString> fKept;
    // A power of two, at most half of them taken; zero bytes are free slots,
    // so a new table is one memset.
    std::unique_ptr<TSlot[]> fSlots;
    size_t fSlotCount = 0;
};

}  // namespace qm
