#pragma once

#include <QtGlobal>
#include <vector>

#include "fontdata/types/Geometry.h"

namespace qm {

class TCoordinateList;

struct TIntersectingMatchLineBezier {
    TCoordinatePoint CrossPoint;
    // Parameter on the curve.
    double CrossT = 0;

    // Parameters within 0.01 and points within 0.01 on both axes.
    bool IsEqual(const TIntersectingMatchLineBezier& aOther) const;
};

struct TIntersectingMatchBeziers {
    TCoordinatePoint CrossPoint;
    double CrossT1 = 0;
    double CrossT2 = 0;
    // CrossT1 * CrossT2
    double Score = 0;

    bool IsEqual(const TIntersectingMatchBeziers& aOther) const;
};

// Collects the crossings of a segment with one curve. The recursive search
// reports every crossing it meets, often the same one twice from two
// neighbouring sub-pieces; Consolidate merges those before the list is held to
// the three crossings a cubic can have, so a duplicate never pushes out a
// genuine crossing.
class TIntersectingLineBezier {
public:
    // The most crossings a segment has with a quadratic or cubic curve.
    static constexpr qsizetype kMaxMatches = 3;

    // Inserts keeping Match ordered by CrossT (after equal parameters).
    void AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint);
    bool Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const;
    // Removes every match at a point of aExcludes (may be null).
    void Exclude(const TCoordinateList* aExcludes);
    // With aOnlyHeadOrTail keeps only the crossings at t = 0 and t = 1; then
    // merges crossings closer than 0.5 and keeps at most kMaxMatches, the
    // lowest parameters first.
    void Consolidate(bool aOnlyHeadOrTail);
    bool FoundIt() const { return !Match.empty(); }

    std::vector<TIntersectingMatchLineBezier> Match;
};

// Collects the crossings of two curves.
class TIntersectingBeziers {
public:
    // Appends; no ordering, no duplicate test.
    void AddMatch(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint);
    bool Exists(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) const;
    void Exclude(const TCoordinateList* aExcludes);
    void Consolidate(bool aOnlyHeadOrTail);
    bool FoundIt() const { return !Match.empty(); }

    std::vector<TIntersectingMatchBeziers> Match;
};

}  // namespace qm
