/*
 * Exercises the selection lists for elements, contours, points and anchors: order, duplicates,
 * notifications, and saving and loading. The helpers flatten a list into plain vectors so that
 * content and order are compared in one step, while a Recorder hooked to a list counts what it
 * reports. Each test builds its own lists, and expected counts accumulate from the moment the
 * Recorder is attached.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "outline/SelectionLists.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// Records every notification of a list.
template <typename TList>
struct Recorder {
    // The handler captures the address of the recorder, so a recorder must stay where it was built
    // while its list can still notify. Every action other than cnAdded counts as a removal.
    explicit Recorder(TList& aList) {
        aList.OnNotify = [this](const auto*, TCollectionNotification aAction) {
            (aAction == cnAdded ? Added : Removed)++;
        };
    }
    int Added = 0;
    int Removed = 0;
};

std::vector<int> Elements(const TElementSelection& aList) {
    std::vector<int> v;
    for (const auto* item : aList)
        v.push_back(item->ElementIndex);
    return v;
}

std::vector<int> Contours(const TContourSelection& aList) {
    std::vector<int> v;
    for (const auto* item : aList)
        v.push_back(item->ContourIndex);
    return v;
}

std::vector<std::pair<int, int>> Points(const TPointSelection& aList) {
    std::vector<std::pair<int, int>> v;
    for (const auto* item : aList)
        v.push_back({item->ElementIndex, item->PointIndex});
    return v;
}

// Items enter in the order written, which the sorting tests depend on to start from an unsorted
// list.
TPointSelection PointsOf(std::initializer_list<std::pair<int, int>> aItems) {
    TPointSelection list;
    for (const auto& [e, p] : aItems)
        list.AddSelection(e, p);
    return list;
}

}  // namespace

TEST(ElementSelection, AddRemoveToggleNotifyOncePerItem) {
    TElementSelection list;
    Recorder rec(list);
    list.AddSelection(3);
    list.AddSelection(5);
    list.AddSelection(3);
    EXPECT_EQ(Elements(list), (std::vector<int>{3, 5}));
    // Three calls, two notifications: the second 3 is already present and is ignored.
    EXPECT_EQ(rec.Added, 2);
    list.RemoveSelection(9);
    EXPECT_EQ(rec.Removed, 0);
    // The first toggle removes 3, the second appends it at the end, which gives 5, 3 with one more
    // addition and one removal.
    list.ToggleSelection(3);
    list.ToggleSelection(3);
    EXPECT_EQ(Elements(list), (std::vector<int>{5, 3}));
    EXPECT_EQ(rec.Added, 3);
    EXPECT_EQ(rec.Removed, 1);
    // An element already present is moved to the front by way of a removal and an addition, so
    // both counters rise by one.
    list.AddFirstSelection(3);
    EXPECT_EQ(Elements(list), (std::vector<int>{3, 5}));
    EXPECT_EQ(rec.Added, 4);
    EXPECT_EQ(rec.Removed, 2);
    EXPECT_TRUE(list.SelectionExists(5));
    list.Clear();
    // Clearing reports each of the two remaining items, from 2 to 4; clearing the empty list
    // reports nothing.
    EXPECT_EQ(rec.Removed, 4);
    list.Clear();
    EXPECT_EQ(rec.Removed, 4);
}

TEST(ContourSelection, AddFirstLeavesAPresentIndexInPlace) {
    TContourSelection list;
    Recorder rec(list);
    list.AddSelection(1);
    list.AddSelection(2);
    // Unlike the element list, which moves a present index to the front, the contour list leaves 2
    // where it is and sends no notification.
    list.AddFirstSelection(2);
    EXPECT_EQ(Contours(list), (std::vector<int>{1, 2}));
    list.AddFirstSelection(7);
    EXPECT_EQ(Contours(list), (std::vector<int>{7, 1, 2}));
    EXPECT_EQ(rec.Added, 3);
    EXPECT_EQ(rec.Removed, 0);
    EXPECT_TRUE(list.ContourSelectionExists(7));
}

TEST(PointSelection, SortRestrictAndInsert) {
    TPointSelection sorted = PointsOf({{2, 5}, {1, 9}, {2, 1}});
    Recorder rec(sorted);
    // Order is by element, then by point. Rearranging neither adds nor removes items, so the
    // recorder must stay at zero.
    sorted.SortByIndex();
    EXPECT_EQ(Points(sorted), (std::vector<std::pair<int, int>>{{1, 9}, {2, 1}, {2, 5}}));
    EXPECT_EQ(rec.Added + rec.Removed, 0);

    TPointSelection restricted = PointsOf({{3, 4}, {1, 2}, {3, 1}});
    // Of element 3 the point 1 survives although 4 was added earlier: the lowest index is kept,
    // and the result comes out sorted.
    restricted.RestrictOnePerElement();
    EXPECT_EQ(Points(restricted), (std::vector<std::pair<int, int>>{{1, 2}, {3, 1}}));

    TPointSelection shifted = PointsOf({{2, 2}, {2, 3}, {2, 7}, {1, 5}});
    Recorder shiftRec(shifted);
    // A point inserted at index 3 of element 2 pushes up the selected indices from 3 on: 3 becomes
    // 4 and 7 becomes 8. Index 2 lies before it and element 1 is not concerned.
    shifted.PointInserted(2, 3);
    EXPECT_EQ(Points(shifted), (std::vector<std::pair<int, int>>{{2, 2}, {2, 4}, {2, 8}, {1, 5}}));
    EXPECT_EQ(shiftRec.Added + shiftRec.Removed, 0);

    TPointSelection moved = PointsOf({{1, 1}, {2, 2}});
    moved.AddFirstSelection(2, 2);
    EXPECT_EQ(Points(moved), (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}}));
}

TEST(ElementSelection, FromPointsAndFindFirst) {
    const TPointSelection points = PointsOf({{4, 1}, {2, 0}, {4, 3}, {0, 0}});
    TElementSelection elements;
    elements.AddSelection(9);
    // The former content, 9, is replaced. Element 4 occurs in two points but is taken once, at its
    // first place.
    elements.FromPoints(points);
    EXPECT_EQ(Elements(elements), (std::vector<int>{4, 2, 0}));
    TElementSelection other;
    EXPECT_EQ(elements.FindFirst(other), -1);
    other.AddSelection(0);
    other.AddSelection(2);
    // The result is a position in the list that is asked, not in the argument: elements holds 4,
    // 2, 0, and the first of these found in other is 2, at position 1.
    EXPECT_EQ(elements.FindFirst(other), 1);
}

TEST(AnchorSelection, SortAndEquality) {
    TAnchorSelection a;
    a.AddSelection(1, true, 0);
    a.AddSelection(1, false, 0);
    a.AddSelection(0, true, 2);
    // Sorting goes by class first; within class 1 the entry with Mark false comes before the one
    // with Mark true.
    a.SortByIndex();
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a[0]->AnchorClassIndex, 0);
    EXPECT_FALSE(a[1]->Mark);
    EXPECT_TRUE(a[2]->Mark);

    TAnchorSelection x, y;
    x.AddSelection(2, false, 1);
    x.AddSelection(1, true, 0);
    y.AddSelection(1, true, 0);
    y.AddSelection(2, false, 1);
    // Equality disregards the order of addition. The comparison sorts x itself: class 2 was added
    // first, yet x[0] is class 1 afterwards.
    EXPECT_TRUE(x.EqualAnchorSelection(y));
    EXPECT_EQ(x[0]->AnchorClassIndex, 1);
    EXPECT_EQ(y[0]->AnchorClassIndex, 1);
    y.ToggleSelection(2, false, 1);
    EXPECT_FALSE(x.EqualAnchorSelection(y));
    EXPECT_TRUE(x.AnchorSelectionExists(2, false, 1));
    EXPECT_FALSE(x.AnchorSelectionExists(2, true, 1));
}

TEST(SelectionLists, AssignCopiesThroughTheStreamForm) {
    TPointSelection source = PointsOf({{1, 2}, {3, 4}});
    source.SetPointSelectionMode(psmRotateAndSkew);
    TPointSelection target = PointsOf({{9, 9}});
    Recorder rec(target);
    // Assigning replaces the items through ordinary notifications, one removal for (9, 9) and two
    // additions, and carries the selection mode along.
    target.Assign(source);
    EXPECT_EQ(Points(target), Points(source));
    EXPECT_EQ(target.PointSelectionMode(), psmRotateAndSkew);
    EXPECT_EQ(rec.Removed, 1);
    EXPECT_EQ(rec.Added, 2);

    TContourSelection contours;
    contours.AddSelection(4);
    contours.SetContourSelectionMode(csmRotateAndSkew);
    TContourSelection contourCopy;
    contourCopy.Assign(contours);
    EXPECT_EQ(Contours(contourCopy), (std::vector<int>{4}));
    EXPECT_EQ(contourCopy.ContourSelectionMode(), csmRotateAndSkew);

    TAnchorSelection anchors;
    anchors.AddSelection(7, true, -1);
    TAnchorSelection anchorCopy;
    anchorCopy.Assign(anchors);
    EXPECT_TRUE(anchorCopy.AnchorSelectionExists(7, true, -1));

    TElementSelection elements;
    elements.AddSelection(6);
    // Assigning a list to itself must not clear the source before it has been read.
    elements.Assign(elements);
    EXPECT_EQ(Elements(elements), (std::vector<int>{6}));
}

TEST(SelectionLists, StreamLayoutAndBrokenStreams) {
    TPointSelection points = PointsOf({{1, 2}});
    points.SetPointSelectionMode(psmResize);
    TMemoryStream stream;
    points.SaveToStream(stream);
    // One byte for the mode, then four each for the count, the element index and the point index,
    // low byte first: 1 + 3 * 4 = 13. The length is passed explicitly because the data contains
    // zero bytes.
    const QByteArray expected("\x01\x01\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 13);
    EXPECT_EQ(QByteArray(stream.Memory(), int(stream.Size())), expected);

    TAnchorSelection anchors;
    anchors.AddSelection(3, true, 5);
    TMemoryStream anchorStream;
    // Anchors have no mode byte; the count comes first, and each item stores its mark as a single
    // byte between two four-byte indices.
    anchors.SaveToStream(anchorStream);
    EXPECT_EQ(QByteArray(anchorStream.Memory(), int(anchorStream.Size())),
              QByteArray("\x01\x00\x00\x00\x03\x00\x00\x00\x01\x05\x00\x00\x00", 13));

    // A count beyond the bytes left, and a mode that does not exist.
    TMemoryStream tooMany(QByteArray("\x00\xff\xff\xff\x7f\x01\x00\x00\x00", 9));
    TPointSelection target;
    EXPECT_THROW(target.LoadFromStream(tooMany), EReadError);
    TMemoryStream badMode(QByteArray("\x07\x00\x00\x00\x00", 5));
    EXPECT_THROW(target.LoadFromStream(badMode), EReadError);
    // Reading adds without the duplicate test.
    TMemoryStream twice(QByteArray("\x02\x00\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00", 12));
    TElementSelection elements;
    elements.LoadFromStream(twice);
    // The repeated 4 survives loading, whereas AddSelection would have dropped it.
    EXPECT_EQ(Elements(elements), (std::vector<int>{4, 4}));
}

// A stream cut inside the mode or the count raises instead of reading as zero.
TEST(SelectionLists, CutHeadersRaiseReadErrors) {
    // The cuts fall before the mode, right after it, and two bytes into the four-byte count.
    const QByteArray cuts[] = {QByteArray(), QByteArray("\x01", 1), QByteArray("\x01\x01\x00", 3)};
    for (const QByteArray& bytes : cuts) {
        TMemoryStream points(bytes);
        TPointSelection target;
        EXPECT_THROW(target.LoadFromStream(points), EReadError) << bytes.size() << " bytes";
    }
    // Without a mode byte in front, these two bytes are already half of the count.
    TMemoryStream anchors(QByteArray("\x01\x00", 2));
    TAnchorSelection anchorTarget;
    EXPECT_THROW(anchorTarget.LoadFromStream(anchors), EReadError);
}
