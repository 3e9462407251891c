#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TOpenTypeFeatureSet;

enum TOTFeatureSetState : uint8_t { fssMarkedForDeletion };
enum class TLookupType { ltGSUB, ltGPOS };

// Version of the feature set's project stream as written.
inline constexpr int32_t kFeatureSetStreamVersion = 12;

class TObjectExData : public TObjectEx {
public:
    const QString& Name() const { return fName; }
    void SetName(const QString& aName);
    TObjectEx* UserData() const { return fUserData.get(); }
    void SetUserData(std::unique_ptr<TObjectEx> aData) { fUserData = std::move(aData); }
    // The name in the valid PostScript-style form.
    void ForceValidName();

protected:
    // After every change of the name: a list that finds items by name keeps up.
    virtual void NameChanged(const QString& /*aOld*/) {}

private:
    QString fName;
    std::unique_ptr<TObjectEx> fUserData;
};

// The base of every item of a feature set: scripts, language systems, features,
// glyph classes, lookups and their sub-tables.
class TAbstractFeatureSetObject : public TObjectExData {
public:
    explicit TAbstractFeatureSetObject(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}
    TAbstractFeatureSetObject(const TAbstractFeatureSetObject&) = delete;
    TAbstractFeatureSetObject& operator=(const TAbstractFeatureSetObject&) = delete;

    const QString& Comment() const { return fComment; }
    void SetComment(const QString& aComment) { fComment = aComment; }
    int32_t Id234() const { return fId234; }
    void SetId234(int32_t aId) { fId234 = aId; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    void SetMarkedForDeletion(bool aValue) { fMarkedForDeletion = aValue; }
    int32_t RefCount() const { return fRefCount; }
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    virtual QString DisplayName() const { return Name(); }
    virtual QString DisplayNameEx() const { return DisplayName(); }
    virtual bool Empty() const { return false; }

    // Raises for nil; else DoAssign (a deep copy, the source may be of another set).
    void Assign(const TAbstractFeatureSetObject* aObject);
    // Raises for nil, a source of another class or of another set; else DoAssignByRef.
    void AssignByRef(const TAbstractFeatureSetObject* aObject);

    virtual void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion);
    virtual void SaveToProjectStreamGY14(TStream& aStream) const;
    virtual void SaveToUndoStream(TStream&) const {}
    virtual void LoadFromUndoStream(TStream&) {}
    virtual void Clear() {}
    // Clear, then name and comment.
    virtual void AssignGY14(const TAbstractFeatureSetObject& aSource);
    virtual void ClearReferences() { fRefCount = 0; }
    virtual void Reference() { ++fRefCount; }

    // Errors of an item go through the set's exception class.
    void RaiseException(const QString& aMessage) const override;

protected:
    virtual void DoAssign(const TAbstractFeatureSetObject& aObject);
    virtual void DoAssignByRef(const TAbstractFeatureSetObject& aObject);
    // Whether aObject is of this object's class or a descendant.
    virtual bool AcceptsAssign(const TAbstractFeatureSetObject& aObject) const;
    // The object record: name and comment.
    void ReadObjectRecord(TStream& aStream);
    void WriteObjectRecord(TStream& aStream) const;

private:
    QString fComment;
    int32_t fId234 = 0;
    bool fMarkedForDeletion = false;
    int32_t fRefCount = 0;
    TOpenTypeFeatureSet* fFeatureSet;
};

// The list of one kind of item of a set: owning, or (aOwnsObjects false)
// listing the items of another set.
template <typename T>
class TFeatureSetObjectList : public TObjectList<T> {
public:
    explicit TFeatureSetObjectList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects = true)
        : TObjectList<T>(aOwnsObjects), fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < this->Count(); }
    void ClearReferences() {
        for (T* item : *this)
            item->ClearReferences();
    }
    void RebuildIds() {
        for (qsizetype i = 0; i < this->Count(); ++i)
            this->Items(i)->SetId234(int32_t(i));
    }
    void ReferenceItems() {
        for (T* item : *this)
            item->Reference();
    }
    virtual void SaveToProjectStream(TStream& aStream) const;

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

// Items owned by another list of the same set, persisted as their ids.
template <typename T>
class TFeatureSetReferenceList {
public:
    explicit TFeatureSetReferenceList(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}
    virtual ~TFeatureSetReferenceList() = default;
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    T* Items(qsizetype aIndex) const {
        if (!ValidIndex(aIndex)) RaiseListIndexError(aIndex);
        return fItems[size_t(aIndex)];
    }
    T* operator[](qsizetype aIndex) const { return Items(aIndex); }
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    void Add(T* aItem) { fItems.push_back(aItem); }
    void Insert(qsizetype aIndex, T* aItem) {
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fItems.insert(size_t(aIndex), aItem);
    }
    void Delete(qsizetype aIndex) {
        if (!ValidIndex(aIndex)) RaiseListIndexError(aIndex);
        fItems.erase(size_t(aIndex));
    }
    void Clear() { fItems.clear(); }
    qsizetype IndexOf(const T* aItem) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == aItem) return qsizetype(i);
        return -1;
    }
    bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }
    // Removes the first occurrence; its former index or -1.
    qsizetype Remove(const T* aItem) {
        const qsizetype index = IndexOf(aItem);
        if (index >= 0) Delete(index);
        return index;
    }
    // Removes every occurrence, from the last to the first; whether one was found.
    bool RemoveAll(const T* aItem) {
        bool found = false;
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (fItems[size_t(i)] == aItem) {
                Delete(i);
                found = true;
            }
        return found;
    }
    void AddUnique(T* aItem) {
        if (!Contains(aItem)) Add(aItem);
    }
    // The items of aOther, in its order; aOther may be this list.
    void AssignByRef(const TFeatureSetReferenceList& aOther) {
        if (&aOther == this) return;
        Clear();
        fItems.reserve(aOther.fItems.size());
        for (T* item : aOther.fItems)
            Add(item);
    }
    void ClearReferences() {
        for (T* item : fItems)
            item->ClearReferences();
    }
    void ReferenceItems() {
        for (T* item : fItems)
            item->Reference();
    }
    template <typename Less>
    void Sort(Less aLess) {
        std::stable_sort(fItems.begin(), fItems.end(), aLess);
    }
    // int32 count, then each item's id.
    void SaveToProjectStream(TStream& aStream) const;

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    TOpenTypeFeatureSet* fFeatureSet;
    // Most lists name one class (the input or output of a substitution).
    TObjectListSlots<T> fItems;
};

// Stream helpers the list templates use; defined once in the .cpp.
void WriteListCount(TStream& aStream, qsizetype aCount);
void WriteItemId(TStream& aStream, int32_t aId);

template <typename T>
void TFeatureSetObjectList<T>::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, this->Count());
    for (T* item : *this)
        item->SaveToProjectStreamGY14(aStream);
}

template <typename T>
void TFeatureSetReferenceList<T>::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (T* item : fItems)
        WriteItemId(aStream, item->Id234());
}

// Reads an int32 count of records that take at least aMinRecordSize bytes each,
// and raises EFeatureSetException when the stream cannot hold them.
int32_t ReadRecordCount(TStream& aStream, int64_t aMinRecordSize);

// An undo record: an int32 count, back-patched, then the entries aWrite
// writes; aWrite answers how many it wrote.
void WriteCountedRecord(TStream& aStream, const std::function<int32_t()>& aWrite);

}  // namespace qm
