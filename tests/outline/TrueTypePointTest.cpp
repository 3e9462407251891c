/*
 * Checks the arithmetic and flags of a single outline point, then the list that holds such points.
 * The list is tested through OwningList, which logs every notification and frees a point when it
 * is removed, while CountedPoint keeps a count of the points alive. Log and count together show
 * which operations notify, which only reorder, and who has to free a point.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "outline/TrueTypePoint.h"

using namespace qm;

namespace {

TTrueTypePoint OnPoint(double x, double y) {
    return TTrueTypePoint({x, y}, true);
}

// A list that owns its points the way a contour does: it frees on removal
// and empties itself on destruction; every notification is recorded.
struct CountedPoint : TTrueTypePoint {
    // Only this constructor raises Live, while every destruction lowers it, so a copied point
    // would upset the count.
    explicit CountedPoint(int aId) : Id(aId) { ++Live; }
    ~CountedPoint() { --Live; }
    int Id;
    static inline int Live = 0;
};

class OwningList : public TPointObjectList<CountedPoint> {
public:
    OwningList() : TPointObjectList(bcQuadraticTTF) {}
    // Clearing has to happen here: once the base class destructor runs, the virtual call no longer
    // reaches this Notify and the points would leak.
    ~OwningList() override { Clear(); }
    std::vector<std::pair<int, TCollectionNotification>> Log;

protected:
    void Notify(CountedPoint* aItem, TCollectionNotification aAction) override {
        // The id is read before the point may be deleted. An extracted point is logged but not
        // freed, since it then belongs to the caller.
        Log.push_back({aItem->Id, aAction});
        if (aAction == cnRemoved) delete aItem;
    }
};

std::vector<int> Ids(const OwningList& aList) {
    std::vector<int> ids;
    for (CountedPoint* p : aList)
        ids.push_back(p->Id);
    return ids;
}

}  // namespace

TEST(TrueTypePoint, EqualityComparesKindAndPlaceNotFlags) {
    TTrueTypePoint on({10, 20}, true);
    TTrueTypePoint off({10, 20}, false);
    EXPECT_FALSE(on.IsEqual(off));
    // A shift of 5e-8 still counts as the same place and 2e-7 below does not, so the tolerance
    // lies between them. The differing flag has no influence.
    TTrueTypePoint near({10 + 5e-8, 20 - 5e-8}, true, {ttpfSelected});
    EXPECT_TRUE(on.IsEqual(near));
    TTrueTypePoint apart({10 + 2e-7, 20}, true);
    EXPECT_FALSE(on.IsEqual(apart));
}

TEST(TrueTypePoint, CompositeTransformUsesOldCoordinates) {
    const struct {
        double scale10;
        // In the second case y feeds into x: 3 + 0.5 * 4 + 10 = 15, while y is 4 - 5 = -1 in both.
        TCoordinatePoint expected;
    } cases[] = {{0, {13, -1}}, {0.5, {15, -1}}};
    for (const auto& c : cases) {
        TTrueTypePoint p = OnPoint(3, 4);
        p.Transform(10, -5, 1, 1, 0, c.scale10, false);
        EXPECT_DOUBLE_EQ(p.Coordinate.X, c.expected.X);
        EXPECT_DOUBLE_EQ(p.Coordinate.Y, c.expected.Y);
    }
    // Both outputs read the old x and y: a swap of axes.
    TTrueTypePoint p = OnPoint(3, 4);
    // Were y computed from the new x, it would come out as 4 instead of 3.
    p.Transform(0, 0, 0, 0, 1, 1, true);
    EXPECT_DOUBLE_EQ(p.Coordinate.X, 4);
    EXPECT_DOUBLE_EQ(p.Coordinate.Y, 3);
}

TEST(TrueTypePoint, AssignCopiesFlagsAndMarksToggleVirtual) {
    TTrueTypePoint source({1, 2}, false, {ttpfCustom, ttpfG1});
    TTrueTypePoint target;
    target.Assign(source);
    EXPECT_EQ(target.Flags, source.Flags);
    EXPECT_FALSE(target.OnCurve);
    target.MarkVirtual();
    EXPECT_TRUE(target.IsVirtual());
    target.MarkReal();
    EXPECT_FALSE(target.IsVirtual());
    target.MarkForDeletion();
    target.MarkProcessed();
    EXPECT_TRUE(target.Flags.Contains(ttpfMarkForDeletion));
    EXPECT_TRUE(target.Flags.Contains(ttpfProcessed));
    // Pins ttpfCustom to bit 16, so inserting a flag before it in the enumeration would fail here.
    EXPECT_EQ(TTrueTypePointFlags({ttpfCustom}).ToBits(), 1u << 16);
}

TEST(TrueTypePoint, TransMatrixAppliesTheMatrix) {
    TTrueTypePoint p = OnPoint(1, 1);
    p.TransMatrix(MakeMatrix(10, 20, 1, 1, 0, 0));
    EXPECT_DOUBLE_EQ(p.Coordinate.X, 11);
    EXPECT_DOUBLE_EQ(p.Coordinate.Y, 21);
}

TEST(PointObjectList, RealIndexWrapsBothWays) {
    OwningList list;
    for (int i = 0; i < 5; ++i)
        list.Add(new CountedPoint(i));
    const struct {
        qsizetype in, out;
    } cases[] = {{-1, 4}, {5, 0}, {-7, 3}, {12, 2}, {-6, 4}, {0, 0}, {4, 4}, {-5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.RealIndex(c.in), c.out) << c.in;
        EXPECT_EQ(list.RealPoint(c.in)->Id, c.out) << c.in;
    }
    EXPECT_EQ(list.PreviousIndex(0), 4);
    EXPECT_EQ(list.NextIndex(4), 0);
    EXPECT_TRUE(list.ValidIndex(4));
    EXPECT_FALSE(list.ValidIndex(5));
    EXPECT_FALSE(list.ValidIndex(-1));
}

TEST(PointObjectList, EmptyListHasNoRealIndexAndItemAccessIsChecked) {
    OwningList list;
    // There is no index to wrap to in an empty list, so it raises instead of dividing by zero.
    EXPECT_THROW(list.RealIndex(0), EArgumentOutOfRangeException);
    list.Add(new CountedPoint(0));
    EXPECT_THROW(list.Items(1), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Items(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Insert(3, nullptr), EArgumentOutOfRangeException);
}

TEST(PointObjectList, SetFirstPointRotates) {
    const struct {
        qsizetype index;
        std::vector<int> expected;
    } cases[] = {{2, {2, 3, 0, 1}}, {0, {0, 1, 2, 3}}, {-1, {0, 1, 2, 3}}, {5, {1, 2, 3, 0}}};
    for (const auto& c : cases) {
        OwningList list;
        for (int i = 0; i < 4; ++i)
            list.Add(new CountedPoint(i));
        // Drops the four additions, so that an empty log afterwards proves the rotation sent no
        // removal, which would have freed points.
        list.Log.clear();
        list.SetFirstPoint(c.index);
        EXPECT_EQ(Ids(list), c.expected) << c.index;
        EXPECT_TRUE(list.Log.empty());
    }
    OwningList empty;
    // An empty list is accepted quietly here, unlike in RealIndex.
    empty.SetFirstPoint(2);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PointObjectList, NotifiesOncePerAddAndRemoveAndExtractDoesNotFree) {
    // Live is shared by all tests in the program, so it starts from a known value.
    CountedPoint::Live = 0;
    {
        // The inner block ends the life of the list before the final check of Live.
        OwningList list;
        list.Add(new CountedPoint(1));
        list.Insert(0, new CountedPoint(0));
        list.Add(new CountedPoint(2));
        EXPECT_EQ(list.Log.size(), 3u);
        EXPECT_EQ(CountedPoint::Live, 3);

        // Id 0 was inserted in front, so index 1 is the point with id 1.
        list.Delete(1);
        EXPECT_EQ(CountedPoint::Live, 2);
        ASSERT_EQ(list.Log.size(), 4u);
        EXPECT_EQ(list.Log.back(), std::make_pair(1, cnRemoved));

        // The unique_ptr takes over the point; the list no longer holds it and will not free it a
        // second time.
        std::unique_ptr<CountedPoint> extracted(list.Extract(list.Items(0)));
        ASSERT_NE(extracted, nullptr);
        EXPECT_EQ(extracted->Id, 0);
        EXPECT_EQ(CountedPoint::Live, 2);
        EXPECT_EQ(list.Log.back(), std::make_pair(0, cnExtracted));
        EXPECT_EQ(list.Extract(extracted.get()), nullptr);

        list.Add(new CountedPoint(3));
        // The list holds 2, 3 here: the move gives 3, 2, the exchange 2, 3 and the reversal 3, 2.
        list.Move(0, 1);
        list.Exchange(0, 1);
        list.Reverse();
        EXPECT_EQ(Ids(list), (std::vector<int>{3, 2}));
        const size_t before = list.Log.size();
        list.Clear();
        EXPECT_EQ(list.Log.size(), before + 2);
        // The one left alive is the extracted point.
        EXPECT_EQ(CountedPoint::Live, 1);
        list.Clear();
        EXPECT_EQ(list.Log.size(), before + 2);
        // Leaves one point in the list for its destructor to free.
        list.Add(new CountedPoint(4));
    }
    // The caller freed the extracted point, the list its own.
    EXPECT_EQ(CountedPoint::Live, 0);
}

TEST(PointObjectList, MoveKeepsOtherItemsInOrder) {
    OwningList list;
    for (int i = 0; i < 5; ++i)
        list.Add(new CountedPoint(i));
    // The target is the position after the item has been taken out: without 1 the list is 0, 2, 3,
    // 4, and 1 then goes to index 3.
    list.Move(1, 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 3, 1, 4}));
    list.Move(4, 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 0, 2, 3, 1}));
    EXPECT_EQ(list.IndexOf(list.Items(3)), 3);
    EXPECT_EQ(list.BezierCurve(), bcQuadraticTTF);
}
