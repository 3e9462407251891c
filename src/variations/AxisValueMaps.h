#pragma once

#include <QString>

#include "fontdata/NumericLists.h"

namespace qm {

class TStream;

// One point of an axis's user-to-design map.
struct TAxisValueMap {
    double fromCoordinate = 0;  // user value
    double toCoordinate = 0;    // design value
    bool operator==(const TAxisValueMap&) const = default;
};

// The piecewise linear map from user to design values of one axis. Kept in
// ascending order of the user value by FixOrder; fewer than two points map
// every value to itself.
class TAxisValueMaps : public TNumericList<TAxisValueMap> {
public:
    void AddMap(double aFrom, double aTo) { Add(TAxisValueMap{aFrom, aTo}); }
    void Assign(const TAxisValueMaps& aSource) { *this = aSource; }

    // User to design value and back. Beyond the first or last point the end
    // segments go on: nothing is clamped.
    double FromTo(double aValue) const;
    double ToFrom(double aValue) const;

    // By user value, then design value, ascending.
    void FixOrder();
    // Drops a point that repeats its predecessor (both values within 1e-4).
    void RemoveDuplicates();
    // Some point moves its value by more than 1e-4.
    bool NonLinear() const;
    // Sorted and without repeats; emptied when it maps every point to itself.
    void Optimize();
    // Three points or fewer describe no curve an avar table needs.
    void ClearIfTrivial();

    // int32 count, then per point the user and the design value as Doubles.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;
};

}  // namespace qm
