/*
 * Checks a reader that walks a byte array front to back in big-endian order. Sequential reads move
 * a position, while the offset reads and the windows made by At and From work from given places.
 * Errors are not thrown: a bad read gives 0 and sets a cut flag that stays set. That is why the
 * tests build a new reader whenever they need to see what sets the flag.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fontdata/ByteReader.h"

using namespace qm;

namespace {

// Offsets matter in the tests below: the 16-bit value fffe starts at 2 and the 32-bit value
// 80000001 starts at 4, for 8 bytes in all.
const QByteArray kBytes = QByteArray::fromHex("0102fffe80000001");

TEST(ByteReader, ReadsBigEndianValuesInOrder) {
    TByteReader r(kBytes);
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.I8(), 0x02);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U32(), 0x80000001u);
    // Reading exactly up to the end is not an error; the flag needs a read that goes beyond it.
    EXPECT_FALSE(r.Cut());
    EXPECT_EQ(r.Left(), 0);
    TByteReader again(kBytes);
    EXPECT_EQ(again.U24(), 0x0102ffu);
    EXPECT_EQ(again.UN(2), 0xfe80u);
    // 00018000 is 16.16 for 1 + 32768/65536 = 1.5, and c000 is 2.14 for -16384/16384 = -1.0.
    const QByteArray numbers = QByteArray::fromHex("00018000c000") + QByteArrayLiteral("wght");
    TByteReader more(numbers);
    EXPECT_EQ(more.Fixed(), 1.5);
    EXPECT_EQ(more.F2Dot14(), -1.0);
    EXPECT_EQ(more.Tag(), TTag("wght"));
    EXPECT_FALSE(more.Cut());
}

// A read past the end yields 0 wherever it starts, cuts the reader for good and
// leaves the position where the read would have ended; earlier bytes stay read.
TEST(ByteReader, AReadPastTheEndYieldsZeroAndTheCutSticks) {
    struct TCase {
        const char* Name;
        qsizetype Skip;
        std::function<int64_t(TByteReader&)> Read;
        qsizetype Width;
    };
    const TCase cases[] = {
        {"U8 at the end", 8, [](TByteReader& r) { return r.U8(); }, 1},
        {"U16 across the end", 7, [](TByteReader& r) { return r.U16(); }, 2},
        {"U24 across the end", 6, [](TByteReader& r) { return r.U24(); }, 3},
        {"U32 across the end", 5, [](TByteReader& r) { return r.U32(); }, 4},
        {"I32 across the end", 5, [](TByteReader& r) { return r.I32(); }, 4},
        {"Bytes across the end", 4, [](TByteReader& r) { return r.Bytes(5).size(); }, 5},
    };
    for (const TCase& c : cases) {
        TByteReader r(kBytes);
        r.Skip(c.Skip);
        ASSERT_FALSE(r.Cut()) << c.Name;
        EXPECT_EQ(c.Read(r), 0) << c.Name;
        EXPECT_TRUE(r.Cut()) << c.Name;
        // The position is not clamped: U16 from 7 ends at 9 in 8 bytes, yet Left reports 0 and not
        // -1.
        EXPECT_EQ(r.Pos(), c.Skip + c.Width) << c.Name;
        EXPECT_EQ(r.Left(), 0) << c.Name;
        EXPECT_EQ(r.U8(), 0) << c.Name;
        r.Seek(0);
        EXPECT_EQ(r.U8(), 1) << c.Name;
        EXPECT_TRUE(r.Cut()) << c.Name;
    }
}

TEST(ByteReader, SeeksAndWindowsStayInsideTheBytes) {
    TByteReader r(kBytes);
    r.Seek(8);
    EXPECT_FALSE(r.Cut());
    r.Seek(-1);
    EXPECT_TRUE(r.Cut());
    TByteReader far(kBytes);
    far.Skip(10);
    EXPECT_TRUE(far.Cut());
    EXPECT_EQ(far.Pos(), 10);

    const TByteReader whole(kBytes);
    TByteReader window = whole.At(2, 2);
    EXPECT_EQ(window.Size(), 2);
    // The window ends after its own two bytes, so the next read gives 0 although the whole array
    // goes on with 80.
    EXPECT_EQ(window.U16(), 0xfffe);
    EXPECT_EQ(window.U8(), 0);
    EXPECT_TRUE(window.Cut());
    // Rejected are a negative offset or length, a window that ends past byte 8, and even an empty
    // one that starts past the end. The empty window at 8 below is valid.
    for (const auto& [offset, length] : {std::pair{-1, 1}, {0, 9}, {8, 1}, {9, 0}, {4, -1}})
        EXPECT_TRUE(whole.At(offset, length).Cut()) << offset << "," << length;
    EXPECT_FALSE(whole.At(8, 0).Cut());
    EXPECT_EQ(whole.From(6).U16(), 0x0001);
    EXPECT_TRUE(whole.From(9).Cut());
}

// Reads at an offset leave the position alone; outside the bytes they yield 0
// and cut the reader.
TEST(ByteReader, ReadsAtAnOffsetAreChecked) {
    TByteReader r(kBytes);
    EXPECT_EQ(r.U16At(2), 0xfffe);
    EXPECT_EQ(r.U24At(5), 0x000001u);
    EXPECT_EQ(r.U32At(4), 0x80000001u);
    EXPECT_EQ(r.U8At(7), 0x01);
    EXPECT_EQ(r.Pos(), 0);
    EXPECT_FALSE(r.Cut());
    EXPECT_TRUE(r.HasAt(6, 2));
    EXPECT_FALSE(r.HasAt(7, 2));
    EXPECT_FALSE(r.HasAt(-1, 1));
    // Byte 7 exists but byte 8 does not, and a value that is half inside gives 0, not a partial
    // number.
    EXPECT_EQ(r.U16At(7), 0);
    EXPECT_TRUE(r.Cut());
    TByteReader negative(kBytes);
    EXPECT_EQ(negative.U32At(-2), 0u);
    EXPECT_TRUE(negative.Cut());
}

}  // namespace
