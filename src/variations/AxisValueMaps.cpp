/*
 * Converts coordinates along one axis in either direction by linear interpolation between stored
 * points, and tidies, loads and saves those points. Both directions share one template that is
 * told which coordinate to search and which to return. Lookups do not sort, so the points must
 * already ascend in the coordinate searched.
 */
#include "variations/AxisValueMaps.h"

#include "fontdata/StreamPrimitives.h"

namespace qm {

namespace {

// The map in one direction: aKey picks the coordinate looked up, aValue the
// one returned.
template <typename Key, typename Value>
double MapValue(const TAxisValueMaps& aMaps, double aInput, Key aKey, Value aValue) {
    const qsizetype count = aMaps.Count();
    if (count < 2) return aInput;
    // Stays within 1 to count - 1, so a lower neighbour exists and outside inputs use an end
    // segment. With points (0, 0), (100, 50), (200, 200), input 150 stops at k = 2 and gives 50 +
    // 150 * 50 / 100 = 125.
    qsizetype k = 1;
    while (k < count - 1 && aKey(aMaps[k]) < aInput)
        ++k;
    const TAxisValueMap& upper = aMaps[k];
    const TAxisValueMap& lower = aMaps[k - 1];
    if (SameValueE4(aInput, aKey(upper))) return aValue(upper);
    // Keys this close would make the division below blow up or divide by zero.
    if (SameValueE4(aKey(lower), aKey(upper))) return aValue(lower);
    return aValue(lower) +
           (aValue(upper) - aValue(lower)) * (aInput - aKey(lower)) / (aKey(upper) - aKey(lower));
}

double From(const TAxisValueMap& aMap) {
    return aMap.fromCoordinate;
}
double To(const TAxisValueMap& aMap) {
    return aMap.toCoordinate;
}

}  // namespace

double TAxisValueMaps::FromTo(double aValue) const {
    return MapValue(*this, aValue, From, To);
}

double TAxisValueMaps::ToFrom(double aValue) const {
    return MapValue(*this, aValue, To, From);
}

void TAxisValueMaps::FixOrder() {
    Sort([](const TAxisValueMap& a, const TAxisValueMap& b) {
        if (a.fromCoordinate != b.fromCoordinate) return a.fromCoordinate < b.fromCoordinate;
        return a.toCoordinate < b.toCoordinate;
    });
}

void TAxisValueMaps::RemoveDuplicates() {
    // Runs backwards so that a deletion shifts only entries already visited.
    for (qsizetype i = Count() - 1; i > 0; --i) {
        const TAxisValueMap& map = Items(i);
        const TAxisValueMap& previous = Items(i - 1);
        if (SameValueE4(map.fromCoordinate, previous.fromCoordinate) &&
            SameValueE4(map.toCoordinate, previous.toCoordinate))
            Delete(i);
    }
}

bool TAxisValueMaps::NonLinear() const {
    for (const TAxisValueMap& map : *this)
        if (!SameValueE4(map.fromCoordinate, map.toCoordinate)) return true;
    return false;
}

void TAxisValueMaps::Optimize() {
    // Sorting comes first because RemoveDuplicates compares neighbours only.
    FixOrder();
    RemoveDuplicates();
    if (!NonLinear()) Clear();
}

void TAxisValueMaps::ClearIfTrivial() {
    if (Count() < 4) Clear();
}

void TAxisValueMaps::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // Two 8-byte doubles per point; widened first because the product can overflow 32 bits.
    CheckAvailable(aStream, int64_t(count) * 16);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        // Read in its own statement because C++ leaves the evaluation order of arguments
        // unspecified.
        const double from = ReadDouble(aStream);
        AddMap(from, ReadDouble(aStream));
    }
}

void TAxisValueMaps::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TAxisValueMap& map : *this) {
        WriteDouble(aStream, map.fromCoordinate);
        WriteDouble(aStream, map.toCoordinate);
    }
}

}  // namespace qm
