/*
 * Gathers the crossings that a curve search reports and reduces them to a short list. Matches
 * enter through AddMatch, Exists tells whether a crossing is already known, Exclude drops those at
 * unwanted points, and Consolidate finishes the list by merging near neighbours. The segment class
 * keeps its list in parameter order as it grows, while the two-curve class appends and sorts only
 * in Consolidate, by the product of both parameters. Both share the same exclusion and merge
 * templates, which need only a CrossPoint in the match type.
 */
#include "outline/IntersectingBeziers.h"

#include <algorithm>
#include <cmath>

#include "fontdata/types/Numbers.h"
#include "outline/CoordinateList.h"
#include "outline/Intersecting.h"

namespace qm {

namespace {

// Matches this close (parameter and both axes) describe the same crossing.
constexpr double kMatchEpsilon = 0.01;
// Crossings closer than this are one crossing found from two sub-pieces.
constexpr double kConsolidateDistance = 0.5;

bool IsHeadOrTail(double aT) {
    return SameValueE7(aT, 0) || SameValueE7(aT, 1);
}

bool SameParameter(double a, double b) {
    return std::abs(a - b) <= kMatchEpsilon;
}

template <typename TMatch>
void ExcludePoints(std::vector<TMatch>& aMatches, const TCoordinateList* aExcludes) {
    if (aExcludes == nullptr) return;
    for (const TCoordinatePoint& excluded : *aExcludes)
        std::erase_if(aMatches, [&](const TMatch& m) {
            return TIntersecting::SamePointEx(m.CrossPoint, excluded);
        });
}

// Walks adjacent pairs from the end and drops one of each pair of crossings
// that lie closer than kConsolidateDistance; aKeepFirst(i) tells whether the
// earlier one stays.
template <typename TMatch, typename KeepFirst>
void MergeNeighbours(std::vector<TMatch>& aMatches, KeepFirst aKeepFirst) {
    // Going backwards keeps the lower indexes valid after an erase. Whichever match survives ends
    // up at i and is compared with i - 1 next, so a chain of close crossings shrinks step by step.
    // The signed index lets an empty list start at -2 and skip the loop.
    for (qsizetype i = qsizetype(aMatches.size()) - 2; i >= 0; --i) {
        if (PointDistance(aMatches[size_t(i)].CrossPoint, aMatches[size_t(i) + 1].CrossPoint) >=
            kConsolidateDistance)
            continue;
        if (aKeepFirst(aMatches[size_t(i)]))
            aMatches.erase(aMatches.begin() + i + 1);
        else
            aMatches.erase(aMatches.begin() + i);
    }
}

}  // namespace

bool TIntersectingMatchLineBezier::IsEqual(const TIntersectingMatchLineBezier& aOther) const {
    return SameParameter(CrossT, aOther.CrossT) &&
           TIntersecting::SamePoint(CrossPoint, aOther.CrossPoint, kMatchEpsilon);
}

bool TIntersectingMatchBeziers::IsEqual(const TIntersectingMatchBeziers& aOther) const {
    return SameParameter(CrossT1, aOther.CrossT1) && SameParameter(CrossT2, aOther.CrossT2) &&
           TIntersecting::SamePoint(CrossPoint, aOther.CrossPoint, kMatchEpsilon);
}

void TIntersectingLineBezier::AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint) {
    // The binary search relies on Match already being in ascending CrossT order.
    const auto pos = std::upper_bound(
        Match.begin(), Match.end(), aCrossT,
        [](double t, const TIntersectingMatchLineBezier& m) { return t < m.CrossT; });
    Match.insert(pos, TIntersectingMatchLineBezier{aCrossPoint, aCrossT});
}

// Stricter on the point than IsEqual, 0.001 per axis instead of 0.01. The parameter must agree
// too, so a curve passing one place twice can still report both crossings.
bool TIntersectingLineBezier::Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const {
    return std::any_of(Match.begin(), Match.end(), [&](const TIntersectingMatchLineBezier& m) {
        return SameParameter(m.CrossT, aCrossT) &&
               TIntersecting::SamePointEx(m.CrossPoint, aCrossPoint);
    });
}

void TIntersectingLineBezier::Exclude(const TCoordinateList* aExcludes) {
    ExcludePoints(Match, aExcludes);
}

void TIntersectingLineBezier::Consolidate(bool aOnlyHeadOrTail) {
    if (Match.size() >= 2) {
        if (aOnlyHeadOrTail)
            std::erase_if(Match, [](const TIntersectingMatchLineBezier& m) {
                return !IsHeadOrTail(m.CrossT);
            });
        if (Match.size() >= 2) {
            // The merge compares adjacent entries only and so depends on this order; Match is
            // public and can be filled without AddMatch.
            std::stable_sort(
                Match.begin(), Match.end(),
                [](const TIntersectingMatchLineBezier& a, const TIntersectingMatchLineBezier& b) {
                    return a.CrossT < b.CrossT;
                });
            // Below the middle the earlier match stays, otherwise the later one, which favours the
            // ends of the curve: of 0 and 0.004 the 0 is kept, of 0.996 and 1 the 1.
            MergeNeighbours(Match,
                            [](const TIntersectingMatchLineBezier& m) { return m.CrossT < 0.5; });
        }
    }
    if (qsizetype(Match.size()) > kMaxMatches) Match.resize(size_t(kMaxMatches));
}

void TIntersectingBeziers::AddMatch(double aCrossT1, double aCrossT2,
                                    const TCoordinatePoint& aCrossPoint) {
    Match.push_back(
        TIntersectingMatchBeziers{aCrossPoint, aCrossT1, aCrossT2, aCrossT1 * aCrossT2});
}

bool TIntersectingBeziers::Exists(double aCrossT1, double aCrossT2,
                                  const TCoordinatePoint& aCrossPoint) const {
    return std::any_of(Match.begin(), Match.end(), [&](const TIntersectingMatchBeziers& m) {
        return SameParameter(m.CrossT1, aCrossT1) && SameParameter(m.CrossT2, aCrossT2) &&
               TIntersecting::SamePointEx(m.CrossPoint, aCrossPoint);
    });
}

void TIntersectingBeziers::Exclude(const TCoordinateList* aExcludes) {
    ExcludePoints(Match, aExcludes);
}

void TIntersectingBeziers::Consolidate(bool aOnlyHeadOrTail) {
    if (aOnlyHeadOrTail)
        std::erase_if(Match, [](const TIntersectingMatchBeziers& m) {
            // An end on one curve is enough: CrossT1 = 0 with CrossT2 = 0.4 stays, and only a
            // match inside both curves goes.
            return !IsHeadOrTail(m.CrossT1) && !IsHeadOrTail(m.CrossT2);
        });
    if (Match.size() < 2) return;
    std::stable_sort(Match.begin(), Match.end(),
                     [](const TIntersectingMatchBeziers& a, const TIntersectingMatchBeziers& b) {
                         return a.Score < b.Score;
                     });
    // 0.25 is the score at the middle of both curves, 0.5 * 0.5. Close matches at (0, 0.6) and
    // (0.004, 0.6) score 0 and 0.0024, so the first one, exactly on the end, is kept.
    MergeNeighbours(Match, [](const TIntersectingMatchBeziers& m) { return m.Score < 0.25; });
}

}  // namespace qm
