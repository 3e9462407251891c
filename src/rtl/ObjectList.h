#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/Exceptions.h"

namespace qm {

[[noreturn]] void RaiseListIndexError(qsizetype aIndex);
// An owned item given to a list that only refers to its items, or the other way round.
[[noreturn]] void RaiseListOwnershipError(bool aOwnsObjects);

// Storage for the item pointers of a list that outgrew its inline slot.
// AllocateListSlots rounds aCapacity up to what it gives (4, 8 and 16
// pointers, then as asked); FreeListSlots takes the storage back with that
// capacity, on any thread.
void* AllocateListSlots(std::size_t& aCapacity);
void FreeListSlots(void* aSlots, std::size_t aCapacity);

// The item pointers of a TObjectList. Most lists of the layout and glyph
// models hold a single item (one layer, one anchor, one value), so the first
// pointer lives inside the list and only a second one needs storage.
template <typename T>
class TObjectListSlots {
public:
    TObjectListSlots() = default;
    TObjectListSlots(const TObjectListSlots&) = delete;
    TObjectListSlots& operator=(const TObjectListSlots&) = delete;
    TObjectListSlots(TObjectListSlots&& aOther) noexcept { Take(aOther); }
    TObjectListSlots& operator=(TObjectListSlots&& aOther) noexcept {
        if (this != &aOther) {
            Release();
            Take(aOther);
        }
        return *this;
    }
    ~TObjectListSlots() { Release(); }

    size_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    T** data() { return fSlots != nullptr ? fSlots : &fInline; }
    T* const* data() const { return fSlots != nullptr ? fSlots : &fInline; }
    T*& operator[](size_t aIndex) { return data()[aIndex]; }
    T* operator[](size_t aIndex) const { return data()[aIndex]; }
    T** begin() { return data(); }
    T** end() { return data() + fCount; }
    T* const* begin() const { return data(); }
    T* const* end() const { return data() + fCount; }

    void reserve(size_t aCapacity) {
        if (aCapacity <= fCapacity) return;
        auto* storage = static_cast<T**>(AllocateListSlots(aCapacity));
        std::copy(begin(), end(), storage);
        if (fSlots != nullptr) FreeListSlots(fSlots, fCapacity);
        fSlots = storage;
        fCapacity = uint32_t(aCapacity);
    }
    void push_back(T* aItem) {
        if (fCount == fCapacity) Grow();
        data()[fCount++] = aItem;
    }
    void insert(size_t aIndex, T* aItem) {
        if (fCount == fCapacity) Grow();
        T** items = data();
        std::move_backward(items + aIndex, items + fCount, items + fCount + 1);
        items[aIndex] = aItem;
        ++fCount;
    }
    void erase(size_t aIndex) {
        T** items = data();
        std::move(items + aIndex + 1, items + fCount, items + aIndex);
        --fCount;
    }
    // Keeps the capacity, as a vector does.
    void clear() { fCount = 0; }

private:
    // A list that outgrows its inline slot mostly stays short.
    void Grow() { reserve(fCapacity == 1 ? 4 : size_t(fCapacity) * 2); }
    void Take(TObjectListSlots& aOther) {
        fSlots = aOther.fSlots;
        fInline = aOther.fInline;
        fCount = aOther.fCount;
        fCapacity = aOther.fCapacity;
        aOther.fSlots = nullptr;
        aOther.fCount = 0;
        aOther.fCapacity = 1;
    }
    void Release() {
        if (fSlots != nullptr) FreeListSlots(fSlots, fCapacity);
        fSlots = nullptr;
        fCount = 0;
        fCapacity = 1;
    }

    T** fSlots = nullptr;
    T* fInline = nullptr;
    uint32_t fCount = 0;
    uint32_t fCapacity = 1;
};

// A list of objects in Delphi's manner. An owning list (the default) frees its
// items in Delete, Clear and its destructor; Extract hands an item back to the
// caller without freeing it. A list made with aOwnsObjects false refers to
// items another owner frees: it is filled with AddReference and frees nothing.
// Items are addressed by index and read as plain pointers.
template <typename T>
class TObjectList {
public:
    TObjectList() = default;
    explicit TObjectList(bool aOwnsObjects) : fOwnsObjects(aOwnsObjects) {}
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    TObjectList(TObjectList&& aOther) noexcept
        : fItems(std::move(aOther.fItems)), fOwnsObjects(aOther.fOwnsObjects) {
        aOther.fItems.clear();
    }
    TObjectList& operator=(TObjectList&& aOther) noexcept {
        if (this != &aOther) {
            Clear();
            fItems = std::move(aOther.fItems);
            fOwnsObjects = aOther.fOwnsObjects;
            aOther.fItems.clear();
        }
        return *this;
    }
    virtual ~TObjectList() { Clear(); }

    bool OwnsObjects() const { return fOwnsObjects; }
    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    T* Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return fItems[size_t(aIndex)];
    }
    T* operator[](qsizetype aIndex) const { return Items(aIndex); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

    qsizetype Add(std::unique_ptr<T> aItem) {
        CheckOwning(true);
        fItems.push_back(aItem.get());
        static_cast<void>(aItem.release());  // the list owns it now
        return Count() - 1;
    }
    template <typename U, typename... Args>
    U* AddNew(Args&&... aArgs) {
        auto item = std::make_unique<U>(std::forward<Args>(aArgs)...);
        U* raw = item.get();
        Add(std::move(item));
        return raw;
    }
    // Lists an item of another owner in a list that does not own its items.
    qsizetype AddReference(T* aItem) {
        CheckOwning(false);
        fItems.push_back(aItem);
        return Count() - 1;
    }
    void Insert(qsizetype aIndex, std::unique_ptr<T> aItem) {
        CheckOwning(true);
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fItems.insert(size_t(aIndex), aItem.get());
        static_cast<void>(aItem.release());  // the list owns it now
    }
    // Replaces the item at aIndex, freeing the old one.
    void SetItem(qsizetype aIndex, std::unique_ptr<T> aItem) {
        CheckOwning(true);
        CheckIndex(aIndex);
        std::unique_ptr<T> old(fItems[size_t(aIndex)]);
        fItems[size_t(aIndex)] = aItem.release();
    }

    void Delete(qsizetype aIndex) {
        CheckIndex(aIndex);
        T* item = fItems[size_t(aIndex)];
        fItems.erase(size_t(aIndex));
        Free(item);
    }
    // Frees aItem when it is in the list; returns its former index or -1.
    qsizetype Remove(const T* aItem) {
        const qsizetype index = IndexOf(aItem);
        if (index >= 0) Delete(index);
        return index;
    }
    std::unique_ptr<T> ExtractAt(qsizetype aIndex) {
        CheckOwning(true);
        CheckIndex(aIndex);
        std::unique_ptr<T> item(fItems[size_t(aIndex)]);
        fItems.erase(size_t(aIndex));
        return item;
    }
    std::unique_ptr<T> Extract(const T* aItem) {
        const qsizetype index = IndexOf(aItem);
        return index >= 0 ? ExtractAt(index) : nullptr;
    }
    // Frees the items first to last; an item being freed finds those before
    // it gone (nil) and those after it still in the list.
    void Clear() {
        if (fOwnsObjects)
            for (T*& item : fItems) {
                Free(item);
                item = nullptr;
            }
        fItems.clear();
    }

    qsizetype IndexOf(const T* aItem) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == aItem) return qsizetype(i);
        return -1;
    }
    bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

    void Exchange(qsizetype a, qsizetype b) {
        CheckIndex(a);
        CheckIndex(b);
        std::swap(fItems[size_t(a)], fItems[size_t(b)]);
    }
    void Move(qsizetype aFrom, qsizetype aTo) {
        CheckIndex(aFrom);
        CheckIndex(aTo);
        T* item = fItems[size_t(aFrom)];
        fItems.erase(size_t(aFrom));
        fItems.insert(size_t(aTo), item);
    }
    // Stable: items that compare equal keep their order. aLess is a strict weak order.
    template <typename Less>
    void Sort(Less aLess) {
        std::stable_sort(fItems.begin(), fItems.end(), [&](T* a, T* b) { return aLess(a, b); });
    }
    void Reserve(qsizetype aCapacity) { fItems.reserve(size_t(std::max<qsizetype>(0, aCapacity))); }

    using const_iterator = T* const*;
    const_iterator begin() const { return fItems.begin(); }
    const_iterator end() const { return fItems.end(); }

private:
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    }
    void CheckOwning(bool aOwning) const {
        if (fOwnsObjects != aOwning) RaiseListOwnershipError(fOwnsObjects);
    }
    void Free(T* aItem) const {
        if (fOwnsObjects) delete aItem;
    }

    TObjectListSlots<T> fItems;
    bool fOwnsObjects = true;
};

}  // namespace qm
