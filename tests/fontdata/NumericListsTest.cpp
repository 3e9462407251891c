/*
 * Checks number lists by their results in memory and their exact bytes in streams, including
 * truncated input and impossible counts. Small helpers turn hex text into bytes, build a list from
 * braced values and copy an integer list into a vector for comparison. Some stream forms carry a
 * count in front, while others leave it to the caller, who must pass it when loading. Each test
 * builds its own lists, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the test strings just group
// the bytes.
QByteArray Hex(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

// List cannot be deduced and is named at the call; T comes from the braced values, which must
// therefore all have one type.
template <typename List, typename T>
List Make(std::initializer_list<T> aValues) {
    List list;
    for (T v : aValues)
        list.Add(v);
    return list;
}

std::vector<int32_t> Values(const TIntegerList& aList) {
    return {aList.begin(), aList.end()};
}

// The offsets over the stream's bytes, for the table of hostile counts.
void LoadOffsets(TStream& aStream, TOffsets& aOffsets, int32_t aCount, TOffsetFormat aFormat) {
    TStreamTail tail(aStream);
    TByteReader reader = tail.Reader();
    aOffsets.LoadFromFontStream(reader, aCount, aFormat);
}

}  // namespace

// --- TIntegerList -------------------------------------------------------------------

TEST(IntegerList, StreamForms) {
    TIntegerList list = Make<TIntegerList>({1, -2, 0x01020304});
    TMemoryStream s;
    list.SaveToStream(s);
    // Count and items are 32-bit little-endian, so -2 becomes feffffff and 0x01020304 comes out as
    // 04030201.
    EXPECT_EQ(s.Bytes(), Hex("03000000 01000000 feffffff 04030201"));
    s.SetPosition(0);
    TIntegerList loaded = Make<TIntegerList>({9});
    loaded.LoadFromStream(s);
    EXPECT_EQ(Values(loaded), Values(list));

    // Same layout, but big-endian: 00000002 is the count and fffffffe is -2.
    TMemoryStream old(Hex("00000002 00000001 fffffffe"));
    loaded.LoadFromStreamGY13(old);
    EXPECT_EQ(Values(loaded), (std::vector<int32_t>{1, -2}));

    TMemoryStream empty(Hex("00000000 ff"));
    loaded.LoadFromStream(empty);
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_EQ(empty.Position(), 4) << "a count of 0 consumes four bytes";
}

TEST(IntegerList, HostileCountsNeverAllocate) {
    struct Case {
        const char* Name;
        const char* Bytes;
        std::function<void(TStream&)> Load;
        bool Raises;
    };
    TIntegerList ints;
    TVarCoordinates coordinates;
    TVarTuple tuple;
    TOffsets offsets;
    // The second row promises two items, 8 bytes, and holds 6. Offsets read one entry more than
    // the count, so a count of 1 in the long format needs 8 bytes and also finds 6, and 0x7FFFFFFF
    // plus one no longer fits a signed 32-bit number. Negative counts are not errors; they load
    // nothing.
    const std::vector<Case> cases = {
        {"LoadFromStream huge", "ffffff7f 01000000", [&](TStream& s) { ints.LoadFromStream(s); },
         true},
        {"LoadFromStream one short", "02000000 01000000 0200",
         [&](TStream& s) { ints.LoadFromStream(s); }, true},
        {"LoadFromStream negative", "ffffffff 01000000",
         [&](TStream& s) { ints.LoadFromStream(s); }, false},
        {"LoadFromStreamGY13 huge", "7fffffff", [&](TStream& s) { ints.LoadFromStreamGY13(s); },
         true},
        {"LoadFromStreamGY14 huge", "ffffff7f",
         [&](TStream& s) { coordinates.LoadFromStreamGY14(s); }, true},
        {"LoadFromStreamEx2 huge", "00000010 0000", [&](TStream& s) { tuple.LoadFromStreamEx2(s); },
         true},
        {"LoadFromStreamExOld huge", "ffffff7f", [&](TStream& s) { tuple.LoadFromStreamExOld(s); },
         true},
        {"tuple axis count beyond", "4000", [&](TStream& s) { tuple.LoadFromStream(s, 2); }, true},
        {"tuple negative axis count", "4000", [&](TStream& s) { tuple.LoadFromStream(s, -7); },
         false},
        {"offsets huge count", "0000 0002",
         [&](TStream& s) { LoadOffsets(s, offsets, 0x7FFFFFFF, ofuint16); }, true},
        {"offsets long format short", "00000000 0000",
         [&](TStream& s) { LoadOffsets(s, offsets, 1, ofuint32); }, true},
        {"offsets negative count", "0000",
         [&](TStream& s) { LoadOffsets(s, offsets, -5, ofuint16); }, false},
    };
    for (const Case& c : cases) {
        TMemoryStream s(Hex(c.Bytes));
        if (c.Raises) {
            // EXPECT_THROW would check the type but not the message. An exception of another type
            // leaves this block and fails the test.
            try {
                c.Load(s);
                ADD_FAILURE() << c.Name << ": no error";
            } catch (const EReadError& e) {
                EXPECT_EQ(e.Message(), "Stream read error") << c.Name;
            }
        } else {
            EXPECT_NO_THROW(c.Load(s)) << c.Name;
        }
    }
    // Sees what the last load into each list left behind: a raising one for ints, a negative count
    // for tuple and offsets.
    EXPECT_TRUE(ints.IsEmpty());
    EXPECT_TRUE(tuple.IsEmpty());
    EXPECT_TRUE(offsets.IsEmpty());
}

TEST(IntegerList, ChangedFollowsMembership) {
    TIntegerList list;
    EXPECT_FALSE(list.Changed());
    list.Add(3);
    EXPECT_TRUE(list.Changed());
    // The flag stays set until it is reset, so it is cleared before each step; otherwise the
    // earlier Add would hide what the next call does.
    list.ResetChanges();
    list.Add(1);
    list.ResetChanges();
    list.Swap(0, 1);
    list.Sort();
    EXPECT_FALSE(list.Changed()) << "reordering is no change of membership";
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(list.Extract(3), 3);
    EXPECT_TRUE(list.Changed());
    list.ResetChanges();
    list.SetItems(0, 5);
    EXPECT_TRUE(list.Changed());
    list.ResetChanges();
    list.Clear();
    EXPECT_TRUE(list.Changed());
}

TEST(IntegerList, Operations) {
    TIntegerList list = Make<TIntegerList>({4, 0, 4});
    // AddUnique gives the index of the first equal item, here 0 although another 4 stands at 2, or
    // appends the value and gives its new index, 3.
    EXPECT_EQ(list.AddUnique(4), 0);
    EXPECT_EQ(list.AddUnique(7), 3);
    EXPECT_FALSE(list.AllZero());
    EXPECT_TRUE(TIntegerList().AllZero());
    EXPECT_TRUE((Make<TIntegerList>({0, 0})).AllZero());

    TIntegerList copy;
    copy.Assign(list);
    EXPECT_TRUE(copy.Matches(list));
    copy.Swap(0, 1);
    EXPECT_FALSE(copy.Matches(list)) << "order matters";
    copy.Delete(3);
    EXPECT_FALSE(copy.Matches(list));
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 3) << "assigning a list to itself keeps it";

    EXPECT_EQ(list.ToCommaSeparated(), "4,0,4,7");
    EXPECT_EQ((Make<TIntegerList>({1, 2})).ToLogString(), "1 | 2 | ");
    EXPECT_EQ(TIntegerList().ToCommaSeparated(), "");

    EXPECT_THROW(list.Items(4), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Items(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Delete(4), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Insert(5, 1), EArgumentOutOfRangeException);
    try {
        list.Swap(0, 9);
        FAIL();
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), "Argument out of range");
    }
}

TEST(IntegerList, FromCommaSeparated) {
    struct Case {
        const char* Text;
        std::vector<int32_t> Items;
    };
    // An item that is no number, such as x, the gap in "1,,2" or the too large 99999999999,
    // becomes 0 and keeps its place. Blanks separate items as commas do. A comma at the very end
    // opens one more empty item, but not when a blank follows it: "1," gives 1 and 0, "1, " gives
    // just 1. Quotes hold an item together, so a quoted 1,2 is a single item and becomes 0.
    const std::vector<Case> cases = {
        {"1,x, 3", {1, 0, 3}},
        {"", {}},
        {"   ", {}},
        {"10 20\t30", {10, 20, 30}},
        {"$10, 0x10,16", {16, 16, 16}},
        {"-5,+6", {-5, 6}},
        {"1,,2", {1, 0, 2}},
        {"1,", {1, 0}},
        {"1, ", {1}},
        {",1", {0, 1}},
        {"\"7\",8", {7, 8}},
        {"\" 9 \"", {9}},
        {"\"1,2\",3", {0, 3}},
        {"99999999999", {0}},
    };
    for (const Case& c : cases) {
        TIntegerList list = Make<TIntegerList>({42});
        list.FromCommaSeparated(QString::fromLatin1(c.Text));
        EXPECT_EQ(Values(list), c.Items) << c.Text;
    }
}

// --- TOffsets --------------------------------------------------------------------------

TEST(Offsets, ShortFormatPadsOddRecords) {
    TOffsets offsets;
    // The records are 3 and 5 bytes long and are padded to 4 and 6, which moves the offsets to 0,
    // 4 and 10. The short format stores the halves 0, 2 and 5 in two big-endian bytes each, 6
    // bytes in all.
    for (int32_t v : {0, 3, 8})
        offsets.Add(v);
    offsets.Finalize();
    EXPECT_EQ(offsets.Format(), ofuint16);
    EXPECT_EQ(Values(offsets.Offsets16()), (std::vector<int32_t>{0, 4, 10}));
    EXPECT_EQ(offsets.Size(), 6);
    TMemoryStream s;
    offsets.SaveToFontStream(s);
    EXPECT_EQ(s.Bytes(), Hex("0000 0002 0005"));
}

TEST(Offsets, LongFormatWhenShortOffsetsDoNotFit) {
    struct Case {
        std::vector<int32_t> Offsets;
        TOffsetFormat Format;
    };
    // A short entry holds half the offset in 16 bits, so the largest offset is 0xFFFF * 2 =
    // 0x1FFFE. For 0, 1, 0x1FFFF the record lengths are 1 and 0x1FFFE; padding the first to 2
    // moves the end to 0x20000, whose half no longer fits.
    const std::vector<Case> cases = {
        {{0, 0x10000, 0x20000}, ofuint32},
        {{0, 0x10000, 0x1FFFE}, ofuint16},
        // Odd records push the last short offset past 0x1FFFF.
        {{0, 1, 0x1FFFF}, ofuint32},
        // An odd last record is padded too.
        {{0, 0x1FFFF}, ofuint32},
        // Not ascending: a middle entry that cannot be stored short.
        {{0, 0x7FFFFFFF, 4}, ofuint32},
    };
    for (const Case& c : cases) {
        TOffsets offsets;
        for (int32_t v : c.Offsets)
            offsets.Add(v);
        offsets.Finalize();
        EXPECT_EQ(int(offsets.Format()), int(c.Format)) << c.Offsets.back();
        if (c.Format == ofuint32) {
            EXPECT_TRUE(offsets.Offsets16().IsEmpty());
            EXPECT_EQ(offsets.Size(), offsets.Count() * 4);
        }
    }
    TOffsets offsets;
    for (int32_t v : {0, 0x10000, 0x20000})
        offsets.Add(v);
    offsets.Finalize();
    TMemoryStream s;
    offsets.SaveToFontStream(s);
    EXPECT_EQ(s.Bytes(), Hex("00000000 00010000 00020000"));
    EXPECT_EQ(offsets.Size(), 12);

    TOffsets empty;
    empty.Finalize();
    EXPECT_EQ(empty.Format(), ofuint16);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(Offsets, LoadFromFontBytesAppends) {
    TOffsets offsets;
    const QByteArray shortBytes = Hex("0000 0002 0005");
    TByteReader shortForm(shortBytes);
    // A count of 2 reads three entries, the last being the end of the last record. Short entries
    // are doubled: 0, 2, 5 become 0, 4, 10.
    offsets.LoadFromFontStream(shortForm, 2, ofuint16);
    EXPECT_EQ(Values(offsets), (std::vector<int32_t>{0, 4, 10}));
    const QByteArray longBytes = Hex("00000010 00020000");
    TByteReader longForm(longBytes);
    // The new offsets go behind the old ones as they are, with no base added: 0x10 arrives as 16.
    offsets.LoadFromFontStream(longForm, 1, ofuint32);
    EXPECT_EQ(Values(offsets), (std::vector<int32_t>{0, 4, 10, 16, 0x20000}));
}

// --- TSingleList and TVarCoordinates -----------------------------------------------------

TEST(SingleList, Operations) {
    TSingleList list;
    EXPECT_EQ(list.AddUnique(1.5f), 0);
    EXPECT_EQ(list.AddUnique(0.0f), 1);
    EXPECT_EQ(list.AddUnique(1.5f), 0);
    EXPECT_EQ(list.AddUnique(-0.0f), 2) << "identity is by the four bytes";
    EXPECT_TRUE(list.ValidIndex(2));
    EXPECT_FALSE(list.ValidIndex(3));
    EXPECT_FALSE(list.ValidIndex(-1));
    TSingleList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Count(), 3);
    // The two zeros compare equal, so the sign bit has to show that the last item comes off first.
    EXPECT_TRUE(std::signbit(copy.Pop()));
    EXPECT_EQ(copy.Pop(), 0.0f);
    EXPECT_EQ(copy.Pop(), 1.5f);
    EXPECT_THROW(copy.Pop(), EArgumentOutOfRangeException);
}

TEST(VarCoordinates, ComparisonsAndEquality) {
    const auto a = Make<TVarCoordinates>({100.0f, 400.0f});
    const auto b = Make<TVarCoordinates>({200.0f, 300.0f});
    // 100 is below 200 but 400 is above 300. One such axis is enough for Less or More, so both
    // hold for the same pair and neither can serve as a sort order.
    EXPECT_TRUE(a.Less(b));
    EXPECT_TRUE(a.More(b));
    EXPECT_FALSE(a.Less(a));
    EXPECT_FALSE(a.More(a));
    EXPECT_TRUE(a.Less(Make<TVarCoordinates>({100.0f})));
    EXPECT_TRUE(a.More(Make<TVarCoordinates>({100.0f})));

    EXPECT_TRUE(a.Equals(&a));
    // Equals tolerates this difference, while CompareVarCoordinates below still reports -5, the
    // difference times 100000 as a whole number.
    const auto near = Make<TVarCoordinates>({100.00005f, 400.0f});
    EXPECT_TRUE(a.Equals(&near));
    EXPECT_FALSE(a.Equals(&b));
    const auto plain = Make<TSingleList>({100.0f, 400.0f});
    EXPECT_FALSE(a.Equals(&plain)) << "only another location compares";
    EXPECT_FALSE(a.Equals(nullptr));

    EXPECT_LT(CompareVarCoordinates(a, b), 0);
    EXPECT_GT(CompareVarCoordinates(b, a), 0);
    EXPECT_EQ(CompareVarCoordinates(a, near), -5);
    EXPECT_EQ(CompareVarCoordinates(a, a), 0);
    // Differing counts decide before the values do; the first axis, 100 against 1, would have
    // given 9900000.
    EXPECT_EQ(CompareVarCoordinates(a, Make<TVarCoordinates>({1.0f})), 1);
    // Differences too large for 32 bits keep their sign.
    const auto low = Make<TVarCoordinates>({-30000.0f});
    const auto high = Make<TVarCoordinates>({30000.0f});
    EXPECT_LT(CompareVarCoordinates(low, high), 0);
    EXPECT_GT(CompareVarCoordinates(high, low), 0);
}

TEST(VarCoordinates, StreamForms) {
    const auto a = Make<TVarCoordinates>({1.0f, -1.5f});
    TMemoryStream project;
    a.SaveToStreamGY14(project);
    EXPECT_EQ(project.Bytes(), Hex("02000000 0000803f 0000c0bf"));
    project.SetPosition(0);
    TVarCoordinates loaded;
    loaded.LoadFromStreamGY14(project);
    EXPECT_TRUE(loaded.Equals(&a));
    TMemoryStream font;
    a.SaveToFontStream(font);
    // No count here, and the values are big-endian 16.16 fixed point: -1.5 * 65536 = -98304, which
    // is fffe8000.
    EXPECT_EQ(font.Bytes(), Hex("00010000 fffe8000"));
}

// --- TVarTuple -------------------------------------------------------------------------

TEST(VarTuple, EqualityAndLocation) {
    const auto half = Make<TVarTuple>({0.5});
    const auto close = Make<TVarTuple>({0.50006});
    const auto apart = Make<TVarTuple>({0.5001});
    // The tolerance lies between the two differences, 0.00006 and 0.0001.
    EXPECT_TRUE(half.Equals(&close));
    EXPECT_FALSE(half.Equals(&apart));
    EXPECT_FALSE(half.Equals(nullptr));
    const auto two = Make<TVarTuple>({0.5, 0.0});
    EXPECT_FALSE(half.Equals(&two));

    EXPECT_TRUE((Make<TVarTuple>({0.0, 0.3, 0.0})).OnAxis());
    EXPECT_FALSE((Make<TVarTuple>({0.1, 0.3})).OnAxis());
    EXPECT_TRUE(TVarTuple().OnAxis());
    EXPECT_TRUE(TVarTuple().IsDefault());
    EXPECT_TRUE((Make<TVarTuple>({0.00005, -0.00005})).IsDefault());
    EXPECT_FALSE(half.IsDefault());

    const auto a = Make<TVarTuple>({0.0, 0.0});
    const auto b = Make<TVarTuple>({0.6, -0.8, 5.0});
    EXPECT_DOUBLE_EQ(b.DistanceToDefault(), std::sqrt(0.36 + 0.64 + 25.0));
    // a has two axes, so the 5.0 of b is ignored: sqrt(0.36 + 0.64) = 1. The other way round, b
    // needs a third axis that a lacks, and the call raises.
    EXPECT_DOUBLE_EQ(a.Distance(b), 1.0) << "over the own count";
    EXPECT_THROW(b.Distance(a), EArgumentOutOfRangeException);

    EXPECT_EQ((Make<TVarTuple>({0.5, -1.0})).ToLogString(), "0.5 | -1 | ");
    EXPECT_EQ(TVarTuple().ToLogString(), "");
}

TEST(VarTuple, Compare) {
    const auto a = Make<TVarTuple>({0.5, 0.25});
    EXPECT_EQ(CompareVarTuples(a, Make<TVarTuple>({0.5})), 1);
    EXPECT_EQ(CompareVarTuples(a, Make<TVarTuple>({0.5, 0.25000001})), 0)
        << "differences below 1e-5 count as equal";
    // The result is the difference on the first axis that differs, times 100000: 0.25 - 0.2 gives
    // 5000. In the next check 0.5 - 0.6 gives -10000 and the second axis no longer matters.
    EXPECT_EQ(CompareVarTuples(a, Make<TVarTuple>({0.5, 0.2})), 5000);
    EXPECT_EQ(CompareVarTuples(a, Make<TVarTuple>({0.6, 0.0})), -10000);
}

TEST(VarTuple, StreamForms) {
    const auto tuple = Make<TVarTuple>({-0.5, 1.0, 2.0});
    TMemoryStream font;
    tuple.SaveToStream(font);
    // Values are big-endian 2.14 fixed point: -0.5 * 16384 = -8192, which is e000. 2.0 would be
    // 32768, one more than 16 signed bits hold, so 32767 is written and reads back as
    // 1.99993896484375.
    EXPECT_EQ(font.Bytes(), Hex("e000 4000 7fff")) << "2.0 saturates";
    font.SetPosition(0);
    TVarTuple loaded = Make<TVarTuple>({9.0});
    // This form stores no count, so the caller passes the 3. The 9.0 is replaced.
    loaded.LoadFromStream(font, 3);
    EXPECT_EQ(std::vector<double>(loaded.begin(), loaded.end()),
              (std::vector<double>{-0.5, 1.0, 1.99993896484375}));

    TMemoryStream project;
    tuple.SaveToStreamEx2(project);
    // A four-byte count and full doubles, so 2.0 comes back unchanged from this form.
    EXPECT_EQ(project.Size(), 4 + 3 * 8);
    project.SetPosition(0);
    loaded.LoadFromStreamEx2(project);
    EXPECT_EQ(std::vector<double>(loaded.begin(), loaded.end()),
              std::vector<double>(tuple.begin(), tuple.end()));

    // A little-endian count followed by big-endian 2.14 values: c000 is -1.0 and 2000 is 0.5.
    TMemoryStream old(Hex("02000000 c000 2000"));
    loaded.LoadFromStreamExOld(old);
    EXPECT_EQ(std::vector<double>(loaded.begin(), loaded.end()), (std::vector<double>{-1.0, 0.5}));

    TVarTuple copy;
    copy.Assign(tuple);
    EXPECT_TRUE(copy.Equals(&tuple));
}

// --- Lists of records -------------------------------------------------------------------

TEST(RecordLists, StableSortKeepsEqualKeysInOrder) {
    TStableIntegerList list;
    const int32_t values[] = {3, 1, 3, 0, 1};
    for (int32_t i = 0; i < 5; ++i)
        list.Add(TStableInteger::Create(values[i], i));
    // The predicate looks at Value alone, so equal values stay in insertion order just because the
    // sort is stable: the ones keep indexes 1, 4 and the threes 0, 2.
    list.Sort([](const TStableInteger& a, const TStableInteger& b) { return a.Value < b.Value; });
    std::vector<int32_t> order;
    for (const TStableInteger& item : list)
        order.push_back(item.Index);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 4, 0, 2}));

    TCoordinatePointList points;
    points.Add({1, 2});
    points.Insert(0, {3, 4});
    EXPECT_EQ(points.First().X, 3);
    EXPECT_EQ(points.Last().Y, 2);
}
