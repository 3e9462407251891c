#pragma once

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

#include "rtl/Exceptions.h"

namespace qm {

[[noreturn]] void RaiseListIndexError(qsizetype aIndex);

// An owning list in Delphi's manner: Delete, Clear and the destructor free the
// items; Extract hands an item back to the caller without freeing it. Items are
// addressed by index and read as plain pointers.
template <typename T>
class TObjectList {
public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    TObjectList(TObjectList&&) noexcept = default;
    TObjectList& operator=(TObjectList&&) noexcept = default;
    virtual ~TObjectList() = default;

    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    T* Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return fItems[size_t(aIndex)].get();
    }
    T* operator[](qsizetype aIndex) const { return Items(aIndex); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

    qsizetype Add(std::unique_ptr<T> aItem) {
        fItems.push_back(std::move(aItem));
        return Count() - 1;
    }
    template <typename U, typename... Args>
    U* AddNew(Args&&... aArgs) {
        auto item = std::make_unique<U>(std::forward<Args>(aArgs)...);
        U* raw = item.get();
        Add(std::move(item));
        return raw;
    }
    void Insert(qsizetype aIndex, std::unique_ptr<T> aItem) {
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fItems.insert(fItems.begin() + aIndex, std::move(aItem));
    }
    // Replaces the item at aIndex, freeing the old one.
    void SetItem(qsizetype aIndex, std::unique_ptr<T> aItem) {
        CheckIndex(aIndex);
        fItems[size_t(aIndex)] = std::move(aItem);
    }

    void Delete(qsizetype aIndex) {
        CheckIndex(aIndex);
        fItems.erase(fItems.begin() + aIndex);
    }
    // Frees aItem when it is in the list; returns its former index or -1.
    qsizetype Remove(const T* aItem) {
        const qsizetype index = IndexOf(aItem);
        if (index >= 0) Delete(index);
        return index;
    }
    std::unique_ptr<T> ExtractAt(qsizetype aIndex) {
        CheckIndex(aIndex);
        std::unique_ptr<T> item = std::move(fItems[size_t(aIndex)]);
        fItems.erase(fItems.begin() + aIndex);
        return item;
    }
    std::unique_ptr<T> Extract(const T* aItem) {
        const qsizetype index = IndexOf(aItem);
        return index >= 0 ? ExtractAt(index) : nullptr;
    }
    void Clear() { fItems.clear(); }

    qsizetype IndexOf(const T* aItem) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == aItem) return qsizetype(i);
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
        std::unique_ptr<T> item = std::move(fItems[size_t(aFrom)]);
        fItems.erase(fItems.begin() + aFrom);
        fItems.insert(fItems.begin() + aTo, std::move(item));
    }
    // Stable: items that compare equal keep their order. aLess is a strict weak order.
    template <typename Less>
    void Sort(Less aLess) {
        std::stable_sort(fItems.begin(), fItems.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return aLess(a.get(), b.get());
                         });
    }
    void Reserve(qsizetype aCapacity) { fItems.reserve(size_t(std::max<qsizetype>(0, aCapacity))); }

    class const_iterator {
    public:
        using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(Inner aInner) : fInner(aInner) {}
        T* operator*() const { return fInner->get(); }
        const_iterator& operator++() {
            ++fInner;
            return *this;
        }
        bool operator!=(const const_iterator& aOther) const { return fInner != aOther.fInner; }
        bool operator==(const const_iterator& aOther) const { return fInner == aOther.fInner; }

    private:
        Inner fInner;
    };
    const_iterator begin() const { return const_iterator(fItems.begin()); }
    const_iterator end() const { return const_iterator(fItems.end()); }

private:
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    }

    std::vector<std::unique_ptr<T>> fItems;
};

}  // namespace qm
