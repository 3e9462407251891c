#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "core/ObjectEx.h"
#include "rtl/Collections.h"
#include "rtl/Exceptions.h"
#include "rtl/ObjectList.h"

// Not the thread registry of threading/ThreadList.h: a list of any items under a
// lock of its own.
namespace qm::lists {

// A list under a re-entrant lock. Add, AddUnique, Extract, Remove, Clear,
// Delete and Insert take the lock themselves; the readers (Count, Items,
// First, IndexOf, Sort) expect the caller to hold it, through the guard of
// LockList. The list does not own its items.
template <typename T>
class TThreadList : public TObjectEx {
public:
    TThreadList() = default;
    ~TThreadList() override = default;

    // Holds the lock until the guard goes, also when the caller leaves by an exception.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockList() {
        return std::unique_lock<std::recursive_mutex>(fLock);
    }
    void Acquire() { fLock.lock(); }
    bool TryAcquire() { return fLock.try_lock(); }
    void Release() { fLock.unlock(); }

    void Add(const T& aItem) {
        std::lock_guard lock(fLock);
        fList.push_back(aItem);
        Notify(aItem, cnAdded);
    }
    // The index of the item when the list has it already, else of the new entry.
    int AddUnique(const T& aItem) {
        std::lock_guard lock(fLock);
        const int index = IndexOf(aItem);
        if (index >= 0) return index;
        fList.push_back(aItem);
        Notify(aItem, cnAdded);
        return Count() - 1;
    }
    // Takes the first occurrence out; returns it, or a default value when absent.
    T Extract(const T& aItem) {
        std::lock_guard lock(fLock);
        const int index = IndexOf(aItem);
        if (index < 0) return T();
        T item = fList[size_t(index)];
        fList.erase(fList.begin() + index);
        Notify(item, cnExtracted);
        return item;
    }
    // Removes the first occurrence; returns its former index or -1.
    int Remove(const T& aItem) {
        std::lock_guard lock(fLock);
        const int index = IndexOf(aItem);
        if (index >= 0) DeleteAt(index);
        return index;
    }
    void Clear() {
        std::lock_guard lock(fLock);
        while (!fList.empty())
            DeleteAt(Count() - 1);
    }
    void Delete(int aIndex) {
        std::lock_guard lock(fLock);
        CheckIndex(aIndex);
        DeleteAt(aIndex);
    }
    void Insert(int aIndex, const T& aValue) {
        std::lock_guard lock(fLock);
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fList.insert(fList.begin() + aIndex, aValue);
        Notify(aValue, cnAdded);
    }

    int Count() const { return int(fList.size()); }
    T Items(int aIndex) const {
        CheckIndex(aIndex);
        return fList[size_t(aIndex)];
    }
    void SetItems(int aIndex, const T& aValue) {
        CheckIndex(aIndex);
        Notify(fList[size_t(aIndex)], cnRemoved);
        fList[size_t(aIndex)] = aValue;
        Notify(aValue, cnAdded);
    }
    T First() const {
        if (fList.empty()) throw EListError(QStringLiteral("Unbalanced stack or queue operation"));
        return fList.front();
    }
    int IndexOf(const T& aItem) const {
        const auto it = std::find(fList.begin(), fList.end(), aItem);
        return it == fList.end() ? -1 : int(it - fList.begin());
    }
    void Sort(const std::function<bool(const T&, const T&)>& aLess) {
        std::stable_sort(fList.begin(), fList.end(), aLess);
    }

protected:
    // Every change of the list, under its lock.
    virtual void Notify(const T& /*aItem*/, TCollectionNotification /*aAction*/) {}

private:
    void CheckIndex(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    }
    void DeleteAt(int aIndex) {
        T item = fList[size_t(aIndex)];
        fList.erase(fList.begin() + aIndex);
        Notify(item, cnRemoved);
    }

    std::recursive_mutex fLock;
    std::vector<T> fList;
};

}  // namespace qm::lists
