#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/Numbers.h"
#include "fontdata/types/SfntRecords.h"
#include "rtl/Collections.h"

namespace qm {

class TByteReader;
class TStream;

// Raises EArgumentOutOfRangeException "Argument out of range".
[[noreturn]] void RaiseArgumentOutOfRange();

// A growable list of plain values, indexed from 0. Every change of membership
// (add, insert, delete, remove, extract, replace, clear) is reported to Notify,
// which descendants override; reordering is not a change of membership.
template <typename T>
class TNumericList {
public:
    TNumericList() = default;
    TNumericList(const TNumericList&) = default;
    TNumericList& operator=(const TNumericList&) = default;
    virtual ~TNumericList() = default;

    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    const T& Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return fItems[size_t(aIndex)];
    }
    const T& operator[](qsizetype aIndex) const { return Items(aIndex); }
    void SetItems(qsizetype aIndex, const T& aValue) {
        CheckIndex(aIndex);
        const T old = fItems[size_t(aIndex)];
        fItems[size_t(aIndex)] = aValue;
        Notify(old, TCollectionNotification::cnRemoved);
        Notify(aValue, TCollectionNotification::cnAdded);
    }
    const T& First() const { return Items(0); }
    const T& Last() const { return Items(Count() - 1); }

    qsizetype Add(const T& aValue) {
        fItems.push_back(aValue);
        Notify(aValue, TCollectionNotification::cnAdded);
        return Count() - 1;
    }
    void Insert(qsizetype aIndex, const T& aValue) {
        if (aIndex < 0 || aIndex > Count()) RaiseArgumentOutOfRange();
        fItems.insert(fItems.begin() + aIndex, aValue);
        Notify(aValue, TCollectionNotification::cnAdded);
    }
    void Delete(qsizetype aIndex) {
        CheckIndex(aIndex);
        const T old = fItems[size_t(aIndex)];
        fItems.erase(fItems.begin() + aIndex);
        Notify(old, TCollectionNotification::cnRemoved);
    }
    // Removes the first occurrence; returns its former index or -1.
    qsizetype Remove(const T& aValue) {
        const qsizetype index = IndexOf(aValue);
        if (index >= 0) Delete(index);
        return index;
    }
    // Removes the first occurrence and returns it; a missing value gives T().
    T Extract(const T& aValue) {
        const qsizetype index = IndexOf(aValue);
        if (index < 0) return T();
        const T old = fItems[size_t(index)];
        fItems.erase(fItems.begin() + index);
        Notify(old, TCollectionNotification::cnExtracted);
        return old;
    }
    void Clear() {
        std::vector<T> old;
        old.swap(fItems);
        for (const T& item : old)
            Notify(item, TCollectionNotification::cnRemoved);
    }

    qsizetype IndexOf(const T& aValue) const {
        const auto it = std::find(fItems.begin(), fItems.end(), aValue);
        return it == fItems.end() ? -1 : qsizetype(it - fItems.begin());
    }
    bool Contains(const T& aValue) const { return IndexOf(aValue) >= 0; }

    void Exchange(qsizetype aIndex1, qsizetype aIndex2) {
        CheckIndex(aIndex1);
        CheckIndex(aIndex2);
        std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
    }
    // Stable; aLess must be a strict weak order.
    template <typename Less = std::less<T>>
    void Sort(Less aLess = Less()) {
        std::stable_sort(fItems.begin(), fItems.end(), aLess);
    }
    void Reserve(qsizetype aCapacity) { fItems.reserve(size_t(std::max<qsizetype>(0, aCapacity))); }

    typename std::vector<T>::const_iterator begin() const { return fItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return fItems.end(); }

protected:
    virtual void Notify(const T&, TCollectionNotification) {}

private:
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseArgumentOutOfRange();
    }

    std::vector<T> fItems;
};

// Code points, glyph indices and offsets. Changed tells whether membership
// changed since the last ResetChanges.
class TIntegerList : public TNumericList<int32_t> {
public:
    bool Changed() const { return fChanged; }
    void ResetChanges() { fChanged = false; }

    // Little-endian int32 count, then the items; a count <= 0 reads nothing
    // more, a count beyond the bytes left raises EReadError.
    void LoadFromStream(TStream& aStream);
    // The same in big-endian order (older projects).
    void LoadFromStreamGY13(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

    // Same count and same items in the same order.
    bool Matches(const TIntegerList& aList) const;
    void Swap(qsizetype aIndex1, qsizetype aIndex2) { Exchange(aIndex1, aIndex2); }
    // Returns the index of the value, appending it when it is not there.
    qsizetype AddUnique(int32_t aValue);
    bool AllZero() const;
    void Assign(const TIntegerList& aList);

    // Items separated by "," or blanks, double quotes grouping; each item is read
    // as decimal or as hexadecimal after "$" or "0x", and is 0 when it is no number.
    void FromCommaSeparated(const QString& aText);
    QString ToCommaSeparated() const;
    // Every item followed by " | ".
    QString ToLogString() const;

protected:
    void Notify(const int32_t& aItem, TCollectionNotification aAction) override;

private:
    bool fChanged = false;
};

// The offset array of an sfnt table: one more entry than there are records.
class TOffsets : public TIntegerList {
public:
    const TIntegerList& Offsets16() const { return fOffsets16; }
    TOffsetFormat Format() const { return fFormat; }
    // Bytes the array takes in the chosen format.
    qsizetype Size() const { return Count() * (fFormat == ofuint16 ? 2 : 4); }

    // Appends aCount + 1 offsets (short ones doubled); the list is not cleared.
    // Raises EReadError when fewer bytes than that follow aReader's position.
    void LoadFromFontStream(TByteReader& aReader, int32_t aCount, TOffsetFormat aFormat);
    // Chooses the format and, for the short one, the offsets of records padded
    // to even lengths.
    void Finalize();
    void SaveToFontStream(TStream& aStream) const;

private:
    TIntegerList fOffsets16;
    TOffsetFormat fFormat = ofuint16;
};

class TSingleList : public TNumericList<float> {
public:
    // Index of the first item with the identical four bytes, or of the value
    // appended.
    qsizetype AddUnique(float aValue);
    void Assign(const TSingleList& aSrc);
    // Removes and returns the last value; an empty list raises.
    float Pop();
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
};

// A design-space location: one unnormalised coordinate per used axis.
class TVarCoordinates : public TSingleList {
public:
    // True when aObj is a TVarCoordinates of the same count whose values agree
    // within 1e-4.
    bool Equals(const TSingleList* aObj) const;
    bool Less(const TVarCoordinates& aVarCoordinates) const;
    bool More(const TVarCoordinates& aVarCoordinates) const;

    void LoadFromStreamGY14(TStream& aStream);
    void SaveToStreamGY14(TStream& aStream) const;
    // Each value as a big-endian 16.16 Fixed, no count.
    void SaveToFontStream(TStream& aStream) const;
};

// A normalised variation location: one coordinate per axis in -1 .. 1.
class TVarTuple : public TNumericList<double> {
public:
    void Assign(const TVarTuple& aVarTuple);
    // Euclidean distance over the own count; a shorter aVarTuple raises.
    double Distance(const TVarTuple& aVarTuple) const;
    double DistanceToDefault() const;
    // Same count and every pair closer than 0.999 / 16384.
    bool Equals(const TVarTuple* aObj) const;
    bool IsDefault() const;
    // At most one coordinate away from 0.
    bool OnAxis() const;
    QString ToLogString() const;

    // aAxisCount big-endian F2Dot14 values, the form of the variation tables.
    void LoadFromStream(TStream& StreamData, int32_t aAxisCount);
    void SaveToStream(TStream& StreamData) const;
    // Little-endian int32 count and Doubles (the project form).
    void LoadFromStreamEx2(TStream& StreamData);
    void SaveToStreamEx2(TStream& StreamData) const;
    // Little-endian int32 count and big-endian F2Dot14 values (older projects).
    void LoadFromStreamExOld(TStream& StreamData);
};

// Count difference, else the first non-zero difference in units of 1e-5.
int32_t CompareVarTuples(const TVarTuple& A, const TVarTuple& B);
int32_t CompareVarCoordinates(const TVarCoordinates& A, const TVarCoordinates& B);

// Values with their positions before sorting, for sorts that keep the order of
// equal keys.
class TStableIntegerList : public TNumericList<TStableInteger> {};

class TCoordinatePointList : public TNumericList<TCoordinatePoint> {};

}  // namespace qm
