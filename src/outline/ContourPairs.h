#pragma once

#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TContour;

enum TContourMatch : uint8_t {
    // The first contour lies inside the second.
    cmInside,
    // The contours cross; the nesting was judged from their directions.
    cmThroughDir,
    // The contours cross and the nesting is undecided (such pairs come in both orders).
    cmThroughMaybe,
    // A maybe-pair that FixCertains confirmed.
    cmThroughFine,
};

// Two contours of one outline and how they relate; the contours are referred
// to, not owned.
class TContourPair {
public:
    TContourPair(TContour* aContour1, TContour* aContour2, TContourMatch aContourMatch)
        : fContour1(aContour1), fContour2(aContour2), fContourMatch(aContourMatch) {}

    TContour* Contour1() const { return fContour1; }
    TContour* Contour2() const { return fContour2; }
    TContourMatch ContourMatch() const { return fContourMatch; }
    void SetContourMatch(TContourMatch aValue) { fContourMatch = aValue; }
    bool MarkedForRemoval() const { return fMarkedForRemoval; }
    void MarkForRemoval() { fMarkedForRemoval = true; }

private:
    TContour* fContour1;
    TContour* fContour2;
    TContourMatch fContourMatch;
    bool fMarkedForRemoval = false;
};

struct TContourPairCount {
    int32_t CountSure = 0;
    int32_t CountMaybe = 0;
};

// Which contour of a set lies inside or crosses which; owns its pairs.
class TContourPairs : public TObjectList<TContourPair> {
public:
    void AddPair(TContour* aContour1, TContour* aContour2, TContourMatch aContourMatch);
    // Over the pairs whose first contour is aContour: maybe-pairs and all others.
    TContourPairCount CountAsContour1(const TContour* aContour) const;
    // Confirms maybe-pairs through inside pairs; see the definition for the rule.
    void FixCertains();
    void MarkForRemovalFirstContains(const TContour* aContour);
    void RemoveMarked();
    bool SecondContains(const TContour* aContour) const;
};

}  // namespace qm
