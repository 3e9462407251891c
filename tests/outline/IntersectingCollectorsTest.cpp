/*
 * Tests the collectors that gather curve crossings and the pair list that relates contours to each
 * other. Crossings go in through AddMatch in any order; Consolidate then merges neighbours, and
 * its flag asks for crossings at a curve end. Contour pairs carry a match kind, which FixCertains
 * raises or lowers by looking at the other pairs in the list. The expected values depend on these
 * steps running after all the adding is done.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outline/ContourPairs.h"
#include "outline/CoordinateList.h"
#include "outline/IntersectingBeziers.h"

using namespace qm;

namespace {

// Keeps the order of Match, so comparing the result checks sorting as well as selection.
std::vector<double> CrossTs(const TIntersectingLineBezier& aCollector) {
    std::vector<double> ts;
    for (const auto& m : aCollector.Match)
        ts.push_back(m.CrossT);
    return ts;
}

}  // namespace

TEST(IntersectingLineBezier, KeepsOrderAndMergesNeighbours) {
    // Crossings merge when both parameter and position are close. Of 0.7 and 0.6 the first stays,
    // being 0.3 from its end rather than 0.4. The last row shows that the limit of three goes by
    // lowest parameter alone: 0.9 is dropped although it is as near an end as 0.1.
    const struct {
        std::vector<std::pair<double, TCoordinatePoint>> added;
        std::vector<double> kept;
    } cases[] = {
        // The same crossing from two sub-pieces: the one nearer its curve end stays.
        {{{0.51, {5, 5}}, {0.49, {5.1, 5}}}, {0.49}},
        {{{0.7, {5, 5}}, {0.6, {5, 5.2}}}, {0.7}},
        // A duplicate no longer pushes out a genuine third crossing.
        {{{0.2, {1, 1}}, {0.215, {1, 1}}, {0.5, {5, 5}}, {0.8, {9, 9}}}, {0.2, 0.5, 0.8}},
        // Four separate crossings: the three lowest parameters.
        {{{0.9, {9, 9}}, {0.1, {1, 1}}, {0.6, {6, 6}}, {0.3, {3, 3}}}, {0.1, 0.3, 0.6}},
    };
    for (const auto& c : cases) {
        TIntersectingLineBezier collector;
        for (const auto& [t, p] : c.added)
            collector.AddMatch(t, p);
        collector.Consolidate(false);
        EXPECT_EQ(CrossTs(collector), c.kept);
    }
}

TEST(IntersectingLineBezier, HeadOrTailFilterNeedsTwoMatches) {
    // A single match survives the filter even at 0.4, far from either end.
    TIntersectingLineBezier single;
    single.AddMatch(0.4, {1, 1});
    single.Consolidate(true);
    EXPECT_EQ(CrossTs(single), std::vector<double>{0.4});
    // With two matches the filter applies: 1 is a curve end and stays, 0.4 goes.
    TIntersectingLineBezier two;
    two.AddMatch(0.4, {1, 1});
    two.AddMatch(1, {9, 9});
    two.Consolidate(true);
    EXPECT_EQ(CrossTs(two), std::vector<double>{1});
}

TEST(IntersectingLineBezier, ExcludeAndExists) {
    TIntersectingLineBezier collector;
    collector.AddMatch(0.5, {10, 10});
    // Parameter and position must both agree: 0.005 and 0.0005 off still match, while 0.02 in the
    // parameter or 0.002 in X alone does not.
    EXPECT_TRUE(collector.Exists(0.505, {10.0005, 10}));
    EXPECT_FALSE(collector.Exists(0.52, {10, 10}));
    EXPECT_FALSE(collector.Exists(0.5, {10.002, 10}));
    TCoordinateList excludes;
    // Excluding goes by position only, since the list holds no parameters; 0.0009 off on each axis
    // is close enough.
    excludes.Add({10.0009, 9.9991});
    collector.Exclude(&excludes);
    EXPECT_FALSE(collector.FoundIt());
    // A null list is accepted.
    collector.Exclude(nullptr);
    // IsEqual is looser on position than Exists: 0.01 per axis still passes.
    EXPECT_TRUE(TIntersectingMatchLineBezier({{0, 0}, 0.5}).IsEqual({{0.01, -0.01}, 0.509}));
}

TEST(IntersectingBeziers, ConsolidateByScore) {
    // Unlike the line collector, a single interior match does not survive the filter here.
    TIntersectingBeziers interior;
    interior.AddMatch(0.4, 0.6, {1, 1});
    interior.Consolidate(true);
    EXPECT_FALSE(interior.FoundIt());

    TIntersectingBeziers ends;
    // One parameter at an end is enough to stay. The score is the product of both parameters, here
    // 0.4 * 1.
    ends.AddMatch(0.4, 1, {1, 1});
    ends.AddMatch(0.3, 0.2, {5, 1});
    ends.Consolidate(true);
    ASSERT_EQ(ends.Match.size(), 1u);
    EXPECT_EQ(ends.Match[0].Score, 0.4);

    TIntersectingBeziers pair;
    // The first two are 0.2 apart and merge: 0.5 * 0.6 = 0.30 gives way to 0.4 * 0.5 = 0.20. The
    // distant third stays.
    pair.AddMatch(0.5, 0.6, {3, 3});
    pair.AddMatch(0.4, 0.5, {3.2, 3});
    pair.AddMatch(0.9, 0.9, {30, 3});
    pair.Consolidate(false);
    ASSERT_EQ(pair.Match.size(), 2u);
    EXPECT_DOUBLE_EQ(pair.Match[0].Score, 0.2);
    EXPECT_DOUBLE_EQ(pair.Match[1].Score, 0.81);

    TIntersectingBeziers late;
    // Here the higher score stays, 0.49 over 0.36, so merging does not simply keep the lowest.
    late.AddMatch(0.6, 0.6, {3, 3});
    late.AddMatch(0.7, 0.7, {3.2, 3});
    late.Consolidate(false);
    ASSERT_EQ(late.Match.size(), 1u);
    EXPECT_DOUBLE_EQ(late.Match[0].Score, 0.49);
    EXPECT_TRUE(late.Exists(0.705, 0.695, {3.2, 3.0005}));
}

TEST(ContourPairs, CountsAndRemoval) {
    // Contours are only compared by identity here.
    auto* a = reinterpret_cast<TContour*>(0x10);
    auto* b = reinterpret_cast<TContour*>(0x20);
    auto* c = reinterpret_cast<TContour*>(0x30);
    TContourPairs pairs;
    // An inside pair counts as sure, a maybe pair as maybe. The pair (c, a) adds nothing to the
    // count for a, which is only its second contour.
    pairs.AddPair(a, b, cmInside);
    pairs.AddPair(a, c, cmThroughMaybe);
    pairs.AddPair(c, a, cmThroughMaybe);
    const TContourPairCount countA = pairs.CountAsContour1(a);
    EXPECT_EQ(countA.CountSure, 1);
    EXPECT_EQ(countA.CountMaybe, 1);
    const TContourPairCount countB = pairs.CountAsContour1(b);
    EXPECT_EQ(countB.CountSure, 0);
    EXPECT_EQ(countB.CountMaybe, 0);
    EXPECT_TRUE(pairs.SecondContains(a));
    EXPECT_FALSE(pairs.SecondContains(reinterpret_cast<TContour*>(0x40)));
    // Marking looks at the first contour only, so (c, a) survives; the pairs are dropped by
    // RemoveMarked.
    pairs.MarkForRemovalFirstContains(a);
    pairs.RemoveMarked();
    ASSERT_EQ(pairs.Count(), 1);
    EXPECT_EQ(pairs[0]->Contour1(), c);
}

TEST(ContourPairs, FixCertains) {
    auto* a = reinterpret_cast<TContour*>(0x10);
    auto* b = reinterpret_cast<TContour*>(0x20);
    auto* c = reinterpret_cast<TContour*>(0x30);
    {
        // Without an inside pair a direction pair becomes undecided.
        TContourPairs pairs;
        pairs.AddPair(a, b, cmThroughDir);
        pairs.AddPair(b, a, cmThroughMaybe);
        pairs.FixCertains();
        EXPECT_EQ(pairs[0]->ContourMatch(), cmThroughMaybe);
        EXPECT_EQ(pairs[1]->ContourMatch(), cmThroughMaybe);
    }
    {
        // a crosses b, b lies inside c: the maybe-pair a -> c is confirmed.
        TContourPairs pairs;
        pairs.AddPair(a, b, cmThroughDir);
        pairs.AddPair(b, c, cmInside);
        pairs.AddPair(a, c, cmThroughMaybe);
        // The reverse pair c -> a stays undecided, because confirmation works in one direction
        // only.
        pairs.AddPair(c, a, cmThroughMaybe);
        pairs.FixCertains();
        EXPECT_EQ(pairs[0]->ContourMatch(), cmThroughDir);
        EXPECT_EQ(pairs[1]->ContourMatch(), cmInside);
        EXPECT_EQ(pairs[2]->ContourMatch(), cmThroughFine);
        EXPECT_EQ(pairs[3]->ContourMatch(), cmThroughMaybe);
    }
    {
        // A lone maybe pair has nothing to confirm it and stays as it is.
        TContourPairs pairs;
        pairs.AddPair(a, b, cmThroughMaybe);
        pairs.FixCertains();
        EXPECT_EQ(pairs[0]->ContourMatch(), cmThroughMaybe);
    }
}
