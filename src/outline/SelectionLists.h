#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>

#include "fontdata/types/GlyphModel.h"
#include "outline/FixedSizePool.h"
#include "rtl/Collections.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// The selected things of a layer, one small object each, owned by its list.
struct TElementSelectionItem {
    // Into the outline's elements, or the glyph's colour layers for a colour selection.
    int32_t ElementIndex = 0;
    auto Key() const { return std::tuple(ElementIndex); }
};

struct TContourSelectionItem {
    int32_t ContourIndex = 0;
    auto Key() const { return std::tuple(ContourIndex); }
};

struct TPointSelectionItem {
    // A path element and a point of its contour.
    int32_t ElementIndex = 0;
    int32_t PointIndex = 0;
    auto Key() const { return std::tuple(ElementIndex, PointIndex); }
};

struct TAnchorSelectionItem {
    int32_t AnchorClassIndex = 0;
    bool Mark = false;
    int32_t ComponentIndex = 0;
    auto Key() const { return std::tuple(AnchorClassIndex, Mark, ComponentIndex); }
};

// An owning list of selection items that keeps the order of adding and reports
// every item added and every item removed, clearing included, once each to
// OnNotify (the removed item is still alive during the call). Sorting and
// editing an item's fields report nothing. Membership is a linear scan.
template <typename TItem>
class TSelectionList : public TPooledObject {
public:
    using TKey = decltype(std::declval<const TItem&>().Key());
    using TNotifyEvent = std::function<void(const TItem* aItem, TCollectionNotification aAction)>;

    TSelectionList() = default;
    TSelectionList(const TSelectionList&) = delete;
    TSelectionList& operator=(const TSelectionList&) = delete;
    TSelectionList(TSelectionList&&) noexcept = default;
    TSelectionList& operator=(TSelectionList&&) noexcept = default;
    virtual ~TSelectionList() = default;

    qsizetype Count() const { return fItems.Count(); }
    TItem* Items(qsizetype aIndex) const { return fItems.Items(aIndex); }
    TItem* operator[](qsizetype aIndex) const { return fItems.Items(aIndex); }

    void Delete(qsizetype aIndex) {
        std::unique_ptr<TItem> item = fItems.ExtractAt(aIndex);
        Notify(item.get(), cnRemoved);
    }
    void Clear() {
        while (Count() > 0)
            Delete(Count() - 1);
    }

    // The first position whose item is also present in aOther, else -1.
    qsizetype FindFirst(const TSelectionList& aOther) const {
        for (qsizetype i = 0; i < Count(); ++i)
            if (aOther.IndexOfKey(Items(i)->Key()) >= 0) return i;
        return -1;
    }
    // Ascending by the item's fields in order (False before True).
    void SortByIndex() {
        fItems.Sort([](const TItem* a, const TItem* b) { return a->Key() < b->Key(); });
    }

    using const_iterator = typename TObjectList<TItem>::const_iterator;
    const_iterator begin() const { return fItems.begin(); }
    const_iterator end() const { return fItems.end(); }

    TNotifyEvent OnNotify;

protected:
    qsizetype IndexOfKey(const TKey& aKey) const {
        for (qsizetype i = 0; i < Count(); ++i)
            if (Items(i)->Key() == aKey) return i;
        return -1;
    }
    void Append(const TItem& aItem) { InsertAt(Count(), aItem); }
    void InsertAt(qsizetype aIndex, const TItem& aItem) {
        auto item = std::make_unique<TItem>(aItem);
        TItem* raw = item.get();
        fItems.Insert(aIndex, std::move(item));
        Notify(raw, cnAdded);
    }
    void AddUnique(const TItem& aItem) {
        if (IndexOfKey(aItem.Key()) < 0) Append(aItem);
    }
    void RemoveKey(const TKey& aKey) {
        const qsizetype index = IndexOfKey(aKey);
        if (index >= 0) Delete(index);
    }
    void Toggle(const TItem& aItem) {
        const qsizetype index = IndexOfKey(aItem.Key());
        if (index >= 0)
            Delete(index);
        else
            Append(aItem);
    }
    // Moves a present item to the front (one removal and one addition reported).
    void MoveOrAddFirst(const TItem& aItem) {
        RemoveKey(aItem.Key());
        InsertAt(0, aItem);
    }

private:
    void Notify(const TItem* aItem, TCollectionNotification aAction) {
        if (OnNotify) OnNotify(aItem, aAction);
    }

    TObjectList<TItem> fItems;
};

class TPointSelection;

class TElementSelection : public TSelectionList<TElementSelectionItem> {
public:
    void AddSelection(int32_t aIndex) { AddUnique({aIndex}); }
    void AddFirstSelection(int32_t aIndex) { MoveOrAddFirst({aIndex}); }
    void RemoveSelection(int32_t aIndex) { RemoveKey({aIndex}); }
    void ToggleSelection(int32_t aIndex) { Toggle({aIndex}); }
    bool SelectionExists(int32_t aIndex) const { return IndexOfKey({aIndex}) >= 0; }
    // Every element with a selected point, once, in the order of its first point.
    void FromPoints(const TPointSelection& aPointSelection);

    void Assign(const TElementSelection& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
};

class TContourSelection : public TSelectionList<TContourSelectionItem> {
public:
    void AddSelection(int32_t aContourIndex) { AddUnique({aContourIndex}); }
    // Inserts at the front only when absent; a present index stays where it is.
    void AddFirstSelection(int32_t aContourIndex) {
        if (IndexOfKey({aContourIndex}) < 0) InsertAt(0, {aContourIndex});
    }
    void RemoveSelection(int32_t aContourIndex) { RemoveKey({aContourIndex}); }
    void ToggleSelection(int32_t aContourIndex) { Toggle({aContourIndex}); }
    bool ContourSelectionExists(int32_t aContourIndex) const {
        return IndexOfKey({aContourIndex}) >= 0;
    }

    TContourSelectionMode ContourSelectionMode() const { return fContourSelectionMode; }
    // Stores the mode; reports nothing.
    void SetContourSelectionMode(TContourSelectionMode aValue) { fContourSelectionMode = aValue; }

    void Assign(const TContourSelection& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    TContourSelectionMode fContourSelectionMode = csmResize;
};

class TPointSelection : public TSelectionList<TPointSelectionItem> {
public:
    void AddSelection(int32_t aElementIndex, int32_t aPointIndex) {
        AddUnique({aElementIndex, aPointIndex});
    }
    void AddFirstSelection(int32_t aElementIndex, int32_t aPointIndex) {
        MoveOrAddFirst({aElementIndex, aPointIndex});
    }
    void RemoveSelection(int32_t aElementIndex, int32_t aPointIndex) {
        RemoveKey({aElementIndex, aPointIndex});
    }
    void ToggleSelection(int32_t aElementIndex, int32_t aPointIndex) {
        Toggle({aElementIndex, aPointIndex});
    }
    bool PointSelectionExists(int32_t aElementIndex, int32_t aPointIndex) const {
        return IndexOfKey({aElementIndex, aPointIndex}) >= 0;
    }
    // Shifts the selected points of aElementIndex at or after aPointIndex by one;
    // reports nothing.
    void PointInserted(int32_t aElementIndex, int32_t aPointIndex);
    // Keeps, per element, the item with the smallest point index, sorted.
    void RestrictOnePerElement();

    TPointSelectionMode PointSelectionMode() const { return fPointSelectionMode; }
    void SetPointSelectionMode(TPointSelectionMode aValue) { fPointSelectionMode = aValue; }

    void Assign(const TPointSelection& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    TPointSelectionMode fPointSelectionMode = psmMove;
};

class TAnchorSelection : public TSelectionList<TAnchorSelectionItem> {
public:
    void AddSelection(int32_t aAnchorClassIndex, bool aMark, int32_t aComponentIndex) {
        AddUnique({aAnchorClassIndex, aMark, aComponentIndex});
    }
    void RemoveSelection(int32_t aAnchorClassIndex, bool aMark, int32_t aComponentIndex) {
        RemoveKey({aAnchorClassIndex, aMark, aComponentIndex});
    }
    void ToggleSelection(int32_t aAnchorClassIndex, bool aMark, int32_t aComponentIndex) {
        Toggle({aAnchorClassIndex, aMark, aComponentIndex});
    }
    bool AnchorSelectionExists(int32_t aAnchorClassIndex, bool aMark,
                               int32_t aComponentIndex) const {
        return IndexOfKey({aAnchorClassIndex, aMark, aComponentIndex}) >= 0;
    }
    // Same items whatever their order. Sorts both lists when the counts agree.
    bool EqualAnchorSelection(TAnchorSelection& aAnchorSelection);

    void Assign(const TAnchorSelection& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
};

}  // namespace qm
