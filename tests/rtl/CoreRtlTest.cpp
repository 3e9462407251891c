#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/ObjectList.h"
#include "rtl/PoolDepot.h"
#include "rtl/Set.h"
#include "rtl/StrUtils.h"

using namespace qm;

TEST(Round, HalvesGoToEven) {
    const struct {
        double in;
        int64_t out;
    } cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},       {-0.5, 0},
                 {-1.5, -2}, {-2.5, -2}, {2.4999999, 2}, {1e15 + 0.5, 1000000000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(Round, RaisesOnNaNAndOverflow) {
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    EXPECT_THROW(Round(std::numeric_limits<double>::infinity()), EInvalidOp);
    EXPECT_THROW(Round(9.3e18), EInvalidOp);
    EXPECT_EQ(Round(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_THROW(Ceil(3e9), EInvalidOp);
    EXPECT_EQ(Floor(-1.5), -2);
    EXPECT_EQ(Trunc(-1.9), -1);
}

TEST(StrUtils, TrimDropsControlCharacters) {
    EXPECT_EQ(Trim(QString::fromUtf16(u"\t\x01 a b\r\n")), "a b");
    EXPECT_EQ(Trim(QString::fromUtf16(u"\u00A0a\u00A0")), QString::fromUtf16(u"\u00A0a\u00A0"));
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(StrUtils, AsciiCaseOnly) {
    EXPECT_EQ(UpperCase(QString::fromUtf16(u"abc\u00E9")), QString::fromUtf16(u"ABC\u00E9"));
    EXPECT_TRUE(SameText("Glyph", "gLYPH"));
    EXPECT_FALSE(SameText(QString::fromUtf16(u"\u00E9"), QString::fromUtf16(u"\u00C9")));
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareStr("a", "B"), 0);
}

TEST(StrUtils, TryStrToIntForms) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"41", true, 41},
        {"-41", true, -41},
        {"+7", true, 7},
        {"$41", true, 65},
        {"0x41", true, 65},
        {"0X1f", true, 31},
        {"x10", true, 16},
        {"  12", true, 12},
        {"12 ", false, 0},
        {"", false, 0},
        {"$", false, 0},
        {"1e3", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"$FFFFFFFF", true, -1},
        {"$100000000", false, 0},
        {"-$10", true, -16},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToInt("abc"), EConvertError);
    EXPECT_EQ(StrToIntDef("abc", 5), 5);
}

TEST(StrUtils, IntToHex) {
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex64(-1, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
}

namespace {
struct Tracked {
    explicit Tracked(int* aAlive, int aValue = 0) : alive(aAlive), value(aValue) { ++*alive; }
    ~Tracked() { --*alive; }
    int* alive;
    int value;
};

// A list's items by their values, in order.
std::vector<int> ValuesOf(const TObjectList<Tracked>& aList) {
    std::vector<int> result;
    for (const Tracked* item : aList)
        result.push_back(item->value);
    return result;
}
}  // namespace

TEST(ObjectList, DeleteFreesExtractDoesNot) {
    int alive = 0;
    {
        TObjectList<Tracked> list;
        list.AddNew<Tracked>(&alive, 1);
        Tracked* second = list.AddNew<Tracked>(&alive, 2);
        list.AddNew<Tracked>(&alive, 3);
        EXPECT_EQ(alive, 3);
        list.Delete(0);
        EXPECT_EQ(alive, 2);
        std::unique_ptr<Tracked> extracted = list.Extract(second);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_THROW(list.Items(1), EListError);
        EXPECT_THROW(list.Delete(-1), EListError);
    }
    EXPECT_EQ(alive, 0);
}

// A list made without ownership lists the items of another owner: it frees
// none of them, and mixing owned and listed items is refused.
TEST(ObjectList, AListWithoutOwnershipFreesNothing) {
    int alive = 0;
    TObjectList<Tracked> owner;
    Tracked* first = owner.AddNew<Tracked>(&alive, 1);
    Tracked* second = owner.AddNew<Tracked>(&alive, 2);
    {
        TObjectList<Tracked> listed(false);
        EXPECT_FALSE(listed.OwnsObjects());
        listed.AddReference(second);
        listed.AddReference(first);
        EXPECT_EQ(listed[0], second);
        listed.Delete(0);
        EXPECT_EQ(alive, 2);
        EXPECT_THROW(listed.Add(std::make_unique<Tracked>(&alive)), EListError);
        EXPECT_THROW(listed.ExtractAt(0), EListError);
        EXPECT_THROW(owner.AddReference(first), EListError);
        listed.Clear();
        listed.AddReference(first);
    }
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owner.Count(), 2);
}

// The first item lives in the list itself and later ones move to a block of
// their own: every edit must see the same items across that change, and a
// moved list must take its items along whichever place they were in.
TEST(ObjectList, ItemsSurviveTheMoveOutOfTheFirstSlot) {
    int alive = 0;
    struct Case {
        const char* name;
        std::function<void(TObjectList<Tracked>&)> edit;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"insert before the single item",
         [&](TObjectList<Tracked>& l) { l.Insert(0, std::make_unique<Tracked>(&alive, 0)); },
         {0, 1}},
        {"grow past four",
         [&](TObjectList<Tracked>& l) {
             for (int v = 2; v <= 6; ++v)
                 l.AddNew<Tracked>(&alive, v);
         },
         {1, 2, 3, 4, 5, 6}},
        {"delete the single item, add again",
         [&](TObjectList<Tracked>& l) {
             l.Delete(0);
             l.AddNew<Tracked>(&alive, 9);
         },
         {9}},
        {"move the last of three to the front",
         [&](TObjectList<Tracked>& l) {
             l.AddNew<Tracked>(&alive, 2);
             l.AddNew<Tracked>(&alive, 3);
             l.Move(2, 0);
         },
         {3, 1, 2}},
        {"clear a grown list and reuse it",
         [&](TObjectList<Tracked>& l) {
             l.AddNew<Tracked>(&alive, 2);
             l.Clear();
             l.AddNew<Tracked>(&alive, 7);
             l.AddNew<Tracked>(&alive, 8);
         },
         {7, 8}},
        {"move-construct from a single item",
         [&](TObjectList<Tracked>& l) {
             TObjectList<Tracked> moved(std::move(l));
             EXPECT_TRUE(l.IsEmpty());
             l = std::move(moved);
         },
         {1}},
        {"move-assign a grown list",
         [&](TObjectList<Tracked>& l) {
             TObjectList<Tracked> other;
             other.AddNew<Tracked>(&alive, 4);
             other.AddNew<Tracked>(&alive, 5);
             l = std::move(other);
             EXPECT_TRUE(other.IsEmpty());
             other.AddNew<Tracked>(&alive, 6);
         },
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TObjectList<Tracked> list;
            list.AddNew<Tracked>(&alive, 1);
            c.edit(list);
            EXPECT_EQ(ValuesOf(list), c.expected);
            EXPECT_EQ(alive, int(c.expected.size()));
        }
        EXPECT_EQ(alive, 0);
    }
}

// A grown list keeps its items in an array of 4, 8 or 16 pointers from the
// pools, or a longer one from the heap; every edit that crosses from one kind
// of array to another must keep the items and their order.
TEST(ObjectList, ItemsSurviveEveryChangeOfArraySize) {
    int alive = 0;
    {
        TObjectList<Tracked> list;
        std::vector<int> expected;
        // Appended one by one past every size, then taken from the front
        // down to one item, then put back at the front.
        for (int v = 0; v < 40; ++v) {
            list.AddNew<Tracked>(&alive, v);
            expected.push_back(v);
            ASSERT_EQ(ValuesOf(list), expected) << v;
        }
        while (list.Count() > 1) {
            list.Delete(0);
            expected.erase(expected.begin());
            ASSERT_EQ(ValuesOf(list), expected) << list.Count();
        }
        for (int v = -1; v > -20; --v) {
            list.Insert(0, std::make_unique<Tracked>(&alive, v));
            expected.insert(expected.begin(), v);
            ASSERT_EQ(ValuesOf(list), expected) << v;
        }
        EXPECT_EQ(alive, int(expected.size()));
    }
    EXPECT_EQ(alive, 0);

    // Reserve before and between the sizes: the items stay, and the list
    // grows on from whatever it was given.
    const struct {
        int before;
        qsizetype reserve;
        int after;
    } cases[] = {{0, 2, 3},   {1, 3, 4},   {2, 5, 7},    {3, 8, 9}, {5, 9, 12},
                 {9, 16, 17}, {4, 17, 20}, {17, 18, 40}, {6, 3, 2}, {20, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " items, reserve " << c.reserve);
        {
            TObjectList<Tracked> list;
            std::vector<int> expected;
            for (int v = 0; v < c.before; ++v) {
                list.AddNew<Tracked>(&alive, v);
                expected.push_back(v);
            }
            list.Reserve(c.reserve);
            EXPECT_EQ(ValuesOf(list), expected);
            for (int v = 0; v < c.after; ++v) {
                list.Insert(list.Count() / 2, std::make_unique<Tracked>(&alive, 100 + v));
                expected.insert(expected.begin() + qsizetype(expected.size()) / 2, 100 + v);
            }
            EXPECT_EQ(ValuesOf(list), expected);
        }
        EXPECT_EQ(alive, 0);
    }
}

// Moves and swaps hand a list's array over whole, whatever its size: the
// list it came from is empty and usable, and each array is freed once (the
// sanitized build checks that).
TEST(ObjectList, MovesAndSwapsTakeTheArrayAlong) {
    int alive = 0;
    const auto filled = [&](int aCount, int aFirst) {
        TObjectList<Tracked> list;
        for (int v = 0; v < aCount; ++v)
            list.AddNew<Tracked>(&alive, aFirst + v);
        return list;
    };
    const auto range = [](int aCount, int aFirst) {
        std::vector<int> result;
        for (int v = 0; v < aCount; ++v)
            result.push_back(aFirst + v);
        return result;
    };
    const int sizes[] = {0, 1, 3, 6, 12, 20};
    for (int a : sizes)
        for (int b : sizes) {
            SCOPED_TRACE(testing::Message() << a << " and " << b << " items");
            {
                TObjectList<Tracked> first = filled(a, 0);
                TObjectList<Tracked> second = filled(b, 100);
                std::swap(first, second);
                EXPECT_EQ(ValuesOf(first), range(b, 100));
                EXPECT_EQ(ValuesOf(second), range(a, 0));
                first = std::move(second);
                EXPECT_EQ(ValuesOf(first), range(a, 0));
                EXPECT_TRUE(second.IsEmpty());
                EXPECT_EQ(alive, a);
                for (int v = 0; v < b; ++v)
                    second.AddNew<Tracked>(&alive, 200 + v);
                TObjectList<Tracked> third(std::move(second));
                EXPECT_EQ(ValuesOf(third), range(b, 200));
                second.AddNew<Tracked>(&alive, 300);
                EXPECT_EQ(ValuesOf(second), range(1, 300));
                first.Clear();
                for (int v = 0; v < 5; ++v)
                    first.AddNew<Tracked>(&alive, 400 + v);
                EXPECT_EQ(ValuesOf(first), range(5, 400));
            }
            EXPECT_EQ(alive, 0);
        }
}

namespace {

// Lists of item counts around every array size, in the order the sizes grow.
std::vector<std::unique_ptr<TObjectList<Tracked>>> GrowLists(int* aAlive, int aCopies) {
    std::vector<std::unique_ptr<TObjectList<Tracked>>> lists;
    for (int copy = 0; copy < aCopies; ++copy)
        for (int count : {2, 4, 5, 8, 9, 16, 17, 33}) {
            auto& list = *lists.emplace_back(std::make_unique<TObjectList<Tracked>>());
            for (int v = 0; v < count; ++v)
                list.AddNew<Tracked>(aAlive, v);
        }
    return lists;
}

// A thread-local list that the thread builds before its first pooled array,
// so that it is destroyed after the thread has handed its pools back.
struct TLateList {
    TObjectList<Tracked> List;
};
thread_local TLateList tLateList;

}  // namespace

// A list's array may be freed or regrown on another thread than the one that
// took it, also after that thread has ended, and a thread-local list may be
// freed during its own thread's exit, after the thread's pools are handed
// back. More lists than one thread keeps free arrays for, so that arrays go
// back to the shared pools on the way.
TEST(ObjectList, ArraysCrossThreads) {
    int grownAlive = 0;
    std::vector<std::unique_ptr<TObjectList<Tracked>>> grown;
    std::thread([&] { grown = GrowLists(&grownAlive, 100); }).join();
    const int created = grownAlive;
    for (auto& list : grown) {
        const qsizetype count = list->Count();
        list->AddNew<Tracked>(&grownAlive, int(count));
        list->Delete(0);
        ASSERT_EQ(list->Count(), count);
        EXPECT_EQ(list->Last()->value, count);
    }
    EXPECT_EQ(grownAlive, created);
    grown.clear();
    EXPECT_EQ(grownAlive, 0);

    int mainAlive = 0;
    auto lists = GrowLists(&mainAlive, 100);
    std::thread([&] { lists.clear(); }).join();
    EXPECT_EQ(mainAlive, 0);

    int lateAlive = 0;
    std::thread([&] {
        TObjectList<Tracked>& late = tLateList.List;
        auto temporary = GrowLists(&lateAlive, 10);
        for (int v = 0; v < 6; ++v)
            late.AddNew<Tracked>(&lateAlive, v);
    }).join();
    EXPECT_EQ(lateAlive, 0);
}

#if QM_POOLED_ALLOCATION
// Arrays of 4, 8 and 16 pointers go back to the pool of their own size: the
// next array that pool hands out on this thread is the one just freed.
TEST(ObjectList, ShortArraysGoBackToThePoolOfTheirSize) {
    int alive = 0;
    const struct {
        int count;
        void* (*allocate)();
        void (*free)(void*);
    } cases[] = {
        {2, &TFixedSizePool<4 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<4 * sizeof(void*), 16>::Free},
        {4, &TFixedSizePool<4 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<4 * sizeof(void*), 16>::Free},
        {5, &TFixedSizePool<8 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<8 * sizeof(void*), 16>::Free},
        {8, &TFixedSizePool<8 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<8 * sizeof(void*), 16>::Free},
        {9, &TFixedSizePool<16 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<16 * sizeof(void*), 16>::Free},
        {16, &TFixedSizePool<16 * sizeof(void*), 16>::Allocate,
         &TFixedSizePool<16 * sizeof(void*), 16>::Free},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const void* array = nullptr;
        {
            TObjectList<Tracked> list;
            for (int v = 0; v < c.count; ++v)
                list.AddNew<Tracked>(&alive, v);
            array = list.begin();
        }
        void* next = c.allocate();
        EXPECT_EQ(next, array);
        c.free(next);
    }
}
#endif

TEST(ObjectList, SortIsStable) {
    int alive = 0;
    TObjectList<Tracked> list;
    const int values[] = {2, 1, 2, 1};
    for (int v : values)
        list.AddNew<Tracked>(&alive, v);
    Tracked* firstTwo = list[0];
    list.Sort([](const Tracked* a, const Tracked* b) { return a->value < b->value; });
    EXPECT_EQ(list[2], firstTwo);
}

TEST(Set, Operations) {
    enum class E { a, b, c };
    TSet<E> s{E::a, E::c};
    EXPECT_TRUE(s.Contains(E::a));
    EXPECT_FALSE(s.Contains(E::b));
    EXPECT_EQ((s - TSet<E>{E::a}).ToBits(), 4u);
    EXPECT_TRUE((s * TSet<E>{E::b}).IsEmpty());
    EXPECT_TRUE(s.ContainsAll({E::c}));
}
