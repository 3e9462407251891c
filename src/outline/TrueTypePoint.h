#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "outline/FixedSizePool.h"
#include "rtl/Collections.h"
#include "rtl/Exceptions.h"
#include "rtl/Set.h"

namespace qm {

class TStream;

// Working state that editing and processing routines leave on points. No stream
// form carries these; a new point starts with none.
enum TTrueTypePointFlag : uint8_t {
    ttpfOriginal,
    ttpfPrevIsOff,
    ttpfNextIsOff,
    ttpfMarkForDeletion,
    ttpfProcessed,
    ttpfVirtual,
    ttpfExtendCorners,
    ttpfCornerStart,
    ttpfCornerEnd,
    ttpIsSmooth,
    ttpfSelected,
    ttpfG1,
    ttpfC1,
    ttpfC1BS,
    ttpfG1BS,
    ttpfAlign,
    ttpfCustom,
};
// One 32-bit word, bit n for the flag with ordinal n.
using TTrueTypePointFlags = TSet<TTrueTypePointFlag, 32>;

// Outline coordinates lie within this bound: far beyond any glyph, and small
// enough that sums, products and rounding to integers cannot overflow. Point
// readers and the boolean operations refuse anything beyond it.
inline constexpr double kMaxOutlineCoordinate = 1e6;
inline bool IsValidOutlineCoordinate(double aValue) {
    return std::isfinite(aValue) && std::abs(aValue) <= kMaxOutlineCoordinate;
}

class TAbstractPoint {
public:
    TAbstractPoint() = default;
    TAbstractPoint(const TCoordinatePoint& aCoordinate, bool aOnCurve)
        : Coordinate(aCoordinate), OnCurve(aOnCurve) {}

    TCoordinatePoint Coordinate;
    // A knot when true, a control point when false.
    bool OnCurve = true;
};

class TTrueTypePoint : public TAbstractPoint {
public:
    TTrueTypePoint() = default;
    TTrueTypePoint(const TCoordinatePoint& aCoordinate, bool aOnCurve,
                   TTrueTypePointFlags aFlags = {})
        : TAbstractPoint(aCoordinate, aOnCurve), Flags(aFlags) {}

    void Assign(const TTrueTypePoint& aPoint) {
        Coordinate = aPoint.Coordinate;
        OnCurve = aPoint.OnCurve;
        Flags = aPoint.Flags;
    }
    // Same kind and the same place within 1e-7 per axis; flags do not count.
    bool IsEqual(const TTrueTypePoint& aPoint) const {
        return OnCurve == aPoint.OnCurve && Coordinate.IsEqual(aPoint.Coordinate);
    }

    void MarkForDeletion() { Flags.Include(ttpfMarkForDeletion); }
    void MarkProcessed() { Flags.Include(ttpfProcessed); }
    void MarkVirtual() { Flags.Include(ttpfVirtual); }
    void MarkReal() { Flags.Exclude(ttpfVirtual); }
    bool IsVirtual() const { return Flags.Contains(ttpfVirtual); }

    // The composite-glyph transform, computed from the old coordinates:
    // x' = x*xscale + y*scale10 + dx, y' = y*yscale + x*scale01 + dy. CompIs2By2
    // tells how the glyph data stored the scale and does not change the result.
    void Transform(double CompOffsetX, double CompOffsetY, double Compxscale, double Compyscale,
                   double Compscale01, double Compscale10, bool CompIs2By2);
    void TransMatrix(const TCM& aTransformationMatrix) {
        Coordinate = TransformCoordinate(aTransformationMatrix, Coordinate);
    }

    // Point records; loading sets Coordinate and OnCurve and keeps Flags, and
    // raises EReadError for a coordinate that IsValidOutlineCoordinate refuses.
    // Plain: X, Y (little-endian Doubles), on-curve byte; 17 bytes.
    static constexpr int64_t kStreamSize = 17;
    void LoadFromStream(TStream& StreamData);
    void SaveToStream(TStream& StreamData) const;
    // Project: on-curve word (big-endian, 1 or 0), X, Y; 18 bytes.
    static constexpr int64_t kProjectStreamSize = 18;
    void LoadFromProjectStream(TStream& StreamData);
    void SaveToProjectStream(TStream& StreamData) const;

    TTrueTypePointFlags Flags;

    // Outlines hold hundreds of thousands of points: they come from a pool.
    // Derived classes of another size use the general heap. Address-sanitized
    // builds use the heap throughout, so that the sanitizer watches points too.
    static void* operator new(std::size_t aSize);
    static void operator delete(void* aPointer, std::size_t aSize);
};

using TTrueTypePointPool = TFixedSizePool<sizeof(TTrueTypePoint)>;
static_assert(alignof(TTrueTypePoint) <= alignof(void*));

inline void* TTrueTypePoint::operator new(std::size_t aSize) {
#if QM_POOLED_ALLOCATION
    if (aSize == sizeof(TTrueTypePoint)) return TTrueTypePointPool::Allocate();
#endif
    return ::operator new(aSize);
}

inline void TTrueTypePoint::operator delete(void* aPointer, std::size_t aSize) {
#if QM_POOLED_ALLOCATION
    if (aSize == sizeof(TTrueTypePoint)) return TTrueTypePointPool::Free(aPointer);
#endif
    ::operator delete(aPointer, aSize);
}

[[noreturn]] void RaisePointListIndexError(qsizetype aIndex);

// The generic point list under every contour: point objects of one curve kind,
// addressed cyclically through RealIndex.
//
// Every change is announced to Notify, once per item: cnAdded for Add and
// Insert, cnRemoved for Delete, Remove and each item of Clear, cnExtracted for
// Extract. Slot is what the list keeps of a point. With plain pointers (the
// default) the list refers to its points and does not free them; a derived
// list that owns its points frees them in its Notify override on cnRemoved,
// and because a base destructor cannot reach that override, such a list calls
// Clear in its own destructor. With a counted pointer as Slot the list is one
// holder of each point, which goes when its last holder lets go (after the
// cnRemoved notification); such a list takes new points as unique_ptr and has
// no Extract.
template <typename T, typename Slot = T*>
class TPointObjectList {
    static constexpr bool kPlain = std::is_same_v<Slot, T*>;

public:
    explicit TPointObjectList(TBezierCurve aBezierCurve) : fBezierCurve(aBezierCurve) {}
    TPointObjectList(const TPointObjectList&) = delete;
    TPointObjectList& operator=(const TPointObjectList&) = delete;
    virtual ~TPointObjectList() = default;

    TBezierCurve BezierCurve() const { return fBezierCurve; }

    qsizetype Count() const { return qsizetype(fItems.size()); }
    // Room for aCount points without growing again; the list itself is unchanged.
    void Reserve(qsizetype aCount) {
        if (aCount > 0) fItems.reserve(size_t(aCount));
    }
    T* Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return Raw(fItems[size_t(aIndex)]);
    }
    T* operator[](qsizetype aIndex) const { return Items(aIndex); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

    // The cyclic index rule: -1 is the last point, Count the first. Defined for a
    // non-empty list only; an empty list raises the list's index error.
    qsizetype RealIndex(qsizetype aIndex) const {
        const qsizetype count = Count();
        if (count == 0) RaisePointListIndexError(aIndex);
        return (count + aIndex % count) % count;
    }
    T* RealPoint(qsizetype aIndex) const { return Raw(fItems[size_t(RealIndex(aIndex))]); }
    qsizetype PreviousIndex(qsizetype Index) const { return RealIndex(Index - 1); }
    qsizetype NextIndex(qsizetype Index) const { return RealIndex(Index + 1); }
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }

    // Makes the point at Index the first without changing the cyclic order. A
    // negative index or 0 leaves the list as it is.
    void SetFirstPoint(qsizetype Index) {
        const qsizetype count = Count();
        if (count == 0 || Index <= 0) return;
        // Moving the first item to the end Index times is a rotation by Index.
        std::rotate(fItems.begin(), fItems.begin() + Index % count, fItems.end());
    }

    // With counted slots: one more holder of a point that may have others.
    qsizetype Add(T* aItem) {
        fItems.push_back(Slot(aItem));
        Notify(aItem, cnAdded);
        return Count() - 1;
    }
    void Insert(qsizetype aIndex, T* aItem) {
        if (aIndex < 0 || aIndex > Count()) RaisePointListIndexError(aIndex);
        fItems.insert(fItems.begin() + aIndex, Slot(aItem));
        Notify(aItem, cnAdded);
    }
    // A new point whose first holder is the list.
    qsizetype Add(std::unique_ptr<T> aItem) requires(!kPlain) {
        T* item = aItem.get();
        fItems.push_back(Slot(std::move(aItem)));
        Notify(item, cnAdded);
        return Count() - 1;
    }
    void Insert(qsizetype aIndex, std::unique_ptr<T> aItem) requires(!kPlain) {
        if (aIndex < 0 || aIndex > Count()) RaisePointListIndexError(aIndex);
        T* item = aItem.get();
        fItems.insert(fItems.begin() + aIndex, Slot(std::move(aItem)));
        Notify(item, cnAdded);
    }
    void Delete(qsizetype aIndex) {
        CheckIndex(aIndex);
        Slot item = std::move(fItems[size_t(aIndex)]);
        fItems.erase(fItems.begin() + aIndex);
        Notify(Raw(item), cnRemoved);
    }
    // Deletes aItem when present; returns its former index or -1.
    qsizetype Remove(T* aItem) {
        const qsizetype index = IndexOf(aItem);
        if (index >= 0) Delete(index);
        return index;
    }
    // Takes aItem out of the list without announcing a removal; nullptr when
    // absent. A list that owned the point hands it to the caller.
    T* Extract(T* aItem) requires kPlain {
        const qsizetype index = IndexOf(aItem);
        if (index < 0) return nullptr;
        fItems.erase(fItems.begin() + index);
        Notify(aItem, cnExtracted);
        return aItem;
    }
    T* ExtractAt(qsizetype aIndex) requires kPlain {
        CheckIndex(aIndex);
        T* item = fItems[size_t(aIndex)];
        fItems.erase(fItems.begin() + aIndex);
        Notify(item, cnExtracted);
        return item;
    }
    void Clear() {
        // Items leave from the end, so a notification never sees a half-shifted list.
        while (!fItems.empty()) {
            Slot item = std::move(fItems.back());
            fItems.pop_back();
            Notify(Raw(item), cnRemoved);
        }
    }
    qsizetype IndexOf(const T* aItem) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (Raw(fItems[i]) == aItem) return qsizetype(i);
        return -1;
    }
    void Move(qsizetype aFrom, qsizetype aTo) {
        CheckIndex(aFrom);
        CheckIndex(aTo);
        if (aFrom < aTo)
            std::rotate(fItems.begin() + aFrom, fItems.begin() + aFrom + 1,
                        fItems.begin() + aTo + 1);
        else if (aFrom > aTo)
            std::rotate(fItems.begin() + aTo, fItems.begin() + aFrom, fItems.begin() + aFrom + 1);
    }
    void Exchange(qsizetype a, qsizetype b) {
        CheckIndex(a);
        CheckIndex(b);
        std::swap(fItems[size_t(a)], fItems[size_t(b)]);
    }
    void Reverse() { std::reverse(fItems.begin(), fItems.end()); }

    // Reads the slots as plain pointers.
    class TSlotIterator {
    public:
        using Inner = typename std::vector<Slot>::const_iterator;
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;
        TSlotIterator() = default;
        explicit TSlotIterator(Inner aInner) : fInner(aInner) {}
        T* operator*() const { return Raw(*fInner); }
        TSlotIterator& operator++() {
            ++fInner;
            return *this;
        }
        TSlotIterator operator++(int) {
            TSlotIterator old = *this;
            ++fInner;
            return old;
        }
        bool operator==(const TSlotIterator& aOther) const { return fInner == aOther.fInner; }

    private:
        Inner fInner;
    };
    using const_iterator =
        std::conditional_t<kPlain, typename std::vector<T*>::const_iterator, TSlotIterator>;
    const_iterator begin() const { return const_iterator(fItems.begin()); }
    const_iterator end() const { return const_iterator(fItems.end()); }

protected:
    virtual void Notify(T* aItem, TCollectionNotification aAction) {
        (void)aItem;
        (void)aAction;
    }
    void SetBezierCurveField(TBezierCurve aBezierCurve) { fBezierCurve = aBezierCurve; }
    // For a final list that makes the notification itself, with a direct call
    // to its own Notify: the list changes without one.
    void PushBackUnannounced(T* aItem) requires kPlain { fItems.push_back(aItem); }
    void ClearUnannounced() { fItems.clear(); }

private:
    static T* Raw(const Slot& aSlot) {
        if constexpr (kPlain)
            return aSlot;
        else
            return aSlot.get();
    }
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaisePointListIndexError(aIndex);
    }

    std::vector<Slot> fItems;
    TBezierCurve fBezierCurve;
};

}  // namespace qm
