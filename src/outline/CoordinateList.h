#pragma once

#include <QtGlobal>
#include <algorithm>
#include <vector>

#include "fontdata/types/Geometry.h"

namespace qm {

// A growable list of coordinates used as a point set: crossing and touching
// points, exclusion lists of the crossing searches, extreme points.
//
// PointMostLeft, PointMostRight, PointMostTop and PointCenterLeft sort the list
// as a side effect; callers that rely on insertion order must not ask them.
class TCoordinateList {
public:
    TCoordinateList() = default;

    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    const TCoordinatePoint& Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return fItems[size_t(aIndex)];
    }
    const TCoordinatePoint& operator[](qsizetype aIndex) const { return Items(aIndex); }
    void SetItem(qsizetype aIndex, const TCoordinatePoint& aCoordinate) {
        CheckIndex(aIndex);
        fItems[size_t(aIndex)] = aCoordinate;
    }
    const TCoordinatePoint& First() const { return Items(0); }
    const TCoordinatePoint& Last() const { return Items(Count() - 1); }

    qsizetype Add(const TCoordinatePoint& aCoordinate) {
        fItems.push_back(aCoordinate);
        return Count() - 1;
    }
    void Delete(qsizetype aIndex) {
        CheckIndex(aIndex);
        fItems.erase(fItems.begin() + aIndex);
    }
    void Clear() { fItems.clear(); }
    // Exact equality of both coordinates; -1 when absent.
    qsizetype IndexOf(const TCoordinatePoint& aCoordinate) const;
    // Stable sort; aLess must be a strict weak order.
    template <typename Less>
    void Sort(Less aLess);

    // Appends unless an exactly equal coordinate is already listed.
    void AddCoordinateUnique(const TCoordinatePoint& aCoordinate);
    // Appends unless the last coordinate lies within 0.1 of it on both axes.
    void AddCoordinateSpecial(const TCoordinatePoint& aCoordinate);
    // Membership within 1e-7 per axis: the test of exclusion lists.
    bool HasEqual(const TCoordinatePoint& aCoordinate) const;

    // By X, equal X by Y.
    void SortHorizontal();
    // By Y, equal Y by X.
    void SortVertical();

    // (0, 0) for an empty list.
    TCoordinatePoint PointMostLeft();
    TCoordinatePoint PointMostRight();
    // The largest Y; among equal Y the largest X.
    TCoordinatePoint PointMostTop();
    // The midpoint of the two left-most coordinates, or the only one.
    TCoordinatePoint PointCenterLeft();

    // Length of the closed polyline through the coordinates in list order.
    double PointLength() const;
    // Deletes the last coordinate when it lies within 0.1 of the first on both axes.
    void RemoveLastIfEqualToFirst();
    // Appends aCount coordinates spaced evenly along the closed polyline,
    // starting at the first coordinate.
    void AddPointsByLength(TCoordinateList& aPoints, qsizetype aCount) const;

    using const_iterator = std::vector<TCoordinatePoint>::const_iterator;
    const_iterator begin() const { return fItems.begin(); }
    const_iterator end() const { return fItems.end(); }

private:
    void CheckIndex(qsizetype aIndex) const;

    std::vector<TCoordinatePoint> fItems;
};

template <typename Less>
void TCoordinateList::Sort(Less aLess) {
    // A stable merge sort stays inside the list even when NaN coordinates
    // break the comparer's order.
    std::stable_sort(fItems.begin(), fItems.end(), aLess);
}

}  // namespace qm
