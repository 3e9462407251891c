// The number forms of CFF DICTs and charstrings, INDEX framing and the
// subroutine bias: the byte lengths and bytes the format fixes, round trips
// of reals without loss, and INDEX data that does not fit its table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fontdata/FontException.h"
#include "fontio/cff/CFFDataTypes.h"
#include "fontio/cff/CFFIndex.h"

namespace qm::test {
namespace {

// Takes int so that values above 127 can be written without a cast; each keeps its low eight bits.
QByteArray Bytes(std::initializer_list<int> aBytes) {
    QByteArray result;
    for (int b : aBytes)
        result.append(char(b));
    return result;
}

TEST(CFFNumbersTest, DictIntegersTakeTheirShortestFormAndReadBack) {
    struct Case {
        int32_t Value;
        qsizetype Length;
    };
    // The values sit on both sides of each change of form. One byte holds -107 to 107 (the byte
    // less 139). Two bytes reach 1131, which is 3 * 256 + 255 + 108, and the same below zero.
    // Three bytes hold 16 bits and five hold 32, so 32768 is the first positive value to need
    // five.
    for (const Case& c : {Case{0, 1},
                          {-107, 1},
                          {107, 1},
                          {108, 2},
                          {1131, 2},
                          {-108, 2},
                          {-1131, 2},
                          {1132, 3},
                          {-1132, 3},
                          {32767, 3},
                          {-32768, 3},
                          {32768, 5},
                          {-32769, 5},
                          {std::numeric_limits<int32_t>::max(), 5},
                          {std::numeric_limits<int32_t>::min(), 5}}) {
        QByteArray out;
        WriteDictInteger(out, c.Value);
        EXPECT_EQ(out.size(), c.Length) << c.Value;
        TByteReader reader(out);
        // The first byte is taken here and passed on, because it decides the form; ReadDictInteger
        // then reads just the bytes that follow it. Nothing left at the end shows that writer and
        // reader agree on the length.
        const uint8_t b0 = reader.U8();
        EXPECT_EQ(ReadDictInteger(reader, b0), c.Value);
        EXPECT_FALSE(reader.Cut());
        EXPECT_EQ(reader.Left(), 0);
    }
}

TEST(CFFNumbersTest, TheBlueScaleDefaultIsEightNibblesAndAWholeEndByte) {
    QByteArray out;
    // The text 0.039625 fills four bytes: 0A is "0.", then 03, 96 and 25. With no half byte free
    // for the end mark, a byte FF is added; after an odd number of nibbles the mark would share
    // the last byte.
    WriteDictReal(out, 0.039625);
    EXPECT_EQ(out, Bytes({30, 0x0A, 0x03, 0x96, 0x25, 0xFF}));
}

TEST(CFFNumbersTest, RealsReadBackAsTheSameDouble) {
    // Among them values whose "%g" text cut to 11 characters lost digits or
    // half the exponent, and the matrix of a 2048 em.
    for (const double value : {0.039625, -4.8828125e-05, -4.88281e-05, 1.0 / 2048, 0.001, 1.0 / 3,
                               -0.5, 7.0, 0.0, 1e20, -1e-20, 123456789.125, 2.2250738585072014e-308,
                               1.7976931348623157e308, 0.06, -12.5, 100.0}) {
        QByteArray out;
        WriteDictReal(out, value);
        TByteReader reader(out);
        // 30 is the prefix that announces a real. It has to be consumed first, as ReadDictReal
        // starts at the nibbles.
        ASSERT_EQ(reader.U8(), 30);
        // Compared exactly, not within a tolerance: a single lost digit in the text would give a
        // neighbouring double.
        EXPECT_EQ(ReadDictReal(reader), value) << value;
        EXPECT_EQ(reader.Left(), 0) << value;
    }
}

TEST(CFFNumbersTest, RealNibblesSpellTheirText) {
    // 0xA ".", 0xB "E", 0xC "E-", 0xE "-", 0xF the end, 0xD nothing.
    struct Case {
        QByteArray Bytes;
        double Value;
    };
    // E2 A2 5F reads "-", "2", ".", "2", "5", end. In 0A 14 05 41 C3 FF the C gives "E-", so the
    // text is 0.140541E-3. 1D 5F skips the D and yields 15, and F0 ends before any digit, which
    // counts as 0.
    for (const Case& c :
         {Case{Bytes({0xE2, 0xA2, 0x5F}), -2.25},
          Case{Bytes({0x0A, 0x14, 0x05, 0x41, 0xC3, 0xFF}), 0.140541e-3},
          Case{Bytes({0x1B, 0x3F}), 1e3}, Case{Bytes({0x1D, 0x5F}), 15}, Case{Bytes({0xF0}), 0}}) {
        TByteReader reader(c.Bytes);
        EXPECT_DOUBLE_EQ(ReadDictReal(reader), c.Value);
    }
}

TEST(CFFNumbersTest, CharStringNumbers) {
    // 255 starts a 16.16 value: a signed integer part and a fraction.
    const QByteArray fixedBytes = Bytes({255, 0xFF, 0xFF, 0xC0, 0x00});
    TByteReader fixed(fixedBytes);
    // The integer part FFFF is -1 and the fraction C000 is 49152 / 65536 = 0.75, together -0.25.
    // Reading the fraction as signed too would go wrong here.
    EXPECT_EQ(ReadCharStringNumber(fixed, fixed.U8()), -0.25);
    const QByteArray shortBytes = Bytes({28, 0x80, 0x00});
    TByteReader shortInt(shortBytes);
    EXPECT_EQ(ReadCharStringNumber(shortInt, shortInt.U8()), -32768);

    QByteArray out;
    // Both ends of the 16-bit range take the prefix 28 and two bytes, six bytes in all.
    // Charstrings have no longer integer form, and the integer part of a 16.16 number ends at
    // 32767 as well, so 32768 has to raise.
    WriteCharStringInteger(out, -32768);
    WriteCharStringInteger(out, 32767);
    EXPECT_EQ(out.size(), 6);
    EXPECT_EQ(MessageOf([&] { WriteCharStringInteger(out, 32768); }),
              QStringLiteral("Exception: Can't store this value 32768"));
}

TEST(CFFNumbersTest, SubroutineBiasByCount) {
    struct Case {
        int64_t Count;
        int32_t Bias;
    };
    // The bias is added to the operand of a subroutine call, so that small negative numbers are
    // used too: with 1239 subroutines the operand -107 calls number 0. The counts are the last and
    // first of each step, where an error of one would show.
    for (const Case& c : {Case{0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}})
        EXPECT_EQ(CFFSubroutineBias(c.Count), c.Bias) << c.Count;
}

TEST(CFFNumbersTest, EscapedOperatorsBeyondTheFormatAreRefused) {
    // 35 is a known second byte, 33 lies in a gap of the format and comes back as reserved without
    // raising, and 38 is the first past flex1.
    EXPECT_EQ(Type2EscapedOperator(35), tt2flex);
    EXPECT_EQ(Type2EscapedOperator(33), tt2Reserved);
    EXPECT_EQ(MessageOf([] { Type2EscapedOperator(38); }),
              QStringLiteral("FontException: Wrong Type 2 Operator bytes 12 38"));
    // Every operator the encoder writes reads back as itself.
    for (int op = tt2hstem; op <= tt2flex1; ++op) {
        if (op == tt2return || op == tt2endchar) continue;
        QByteArray out;
        WriteType2Operator(out, TType2Operator(op));
        // A first byte of 12 announces a two-byte operator, so the second byte decides which one
        // it is.
        const TType2Operator read = uint8_t(out[0]) == 12 ? Type2EscapedOperator(uint8_t(out[1]))
                                                          : Type2Operator(uint8_t(out[0]), false);
        EXPECT_EQ(read, TType2Operator(op));
    }
}

// --- INDEX ---------------------------------------------------------------------------------

TEST(CFFIndexTest, FramingAndOffsetSize) {
    struct Case {
        int Items;
        int ItemSize;
        int OffSize;
    };
    // count + data below 256 takes one byte per offset, then two, three, four.
    for (const Case& c :
         {Case{0, 0, 0}, {1, 10, 1}, {2, 126, 1}, {2, 127, 2}, {3, 100, 2}, {2, 40000, 3}}) {
        // Two items of 126 bytes give 2 + 252 = 254 and one-byte offsets. Two of 127 give 256 and
        // already take two bytes, although their last offset, 255, would still fit in one.
        TCFFStreamIndex index;
        for (int i = 0; i < c.Items; ++i)
            index.AddItem(QByteArray(c.ItemSize, char('a' + i)));
        QByteArray out;
        index.SaveToBytes(out);
        // An empty INDEX is its count alone. There is no offSize byte, so the check of out[2]
        // below must not be reached.
        if (c.Items == 0) {
            EXPECT_EQ(out, Bytes({0, 0}));
            continue;
        }
        EXPECT_EQ(int(uint8_t(out[2])), c.OffSize) << c.Items << " x " << c.ItemSize;
        // Three bytes of count and offSize, one offset more than there are items, then the data:
        // two items of 127 bytes make 3 + 3 * 2 + 254 = 263.
        EXPECT_EQ(out.size(), 3 + (c.Items + 1) * c.OffSize + c.Items * c.ItemSize);
        TByteReader reader(out);
        TCFFStreamIndex read;
        read.LoadFromReader(reader);
        EXPECT_EQ(reader.Left(), 0);
        ASSERT_EQ(read.GetCount(), c.Items);
        for (int i = 0; i < c.Items; ++i)
            EXPECT_EQ(read.GetItemBytes(i), QByteArray(c.ItemSize, char('a' + i)));
    }
}

TEST(CFFIndexTest, DamagedIndexesRaise) {
    struct Case {
        const char* What;
        QByteArray Bytes;
    };
    // Offsets count from 1, and an item ends where the next begins. The offsets 1, 3, 2 would give
    // the second item a length of -1, and an end of 200 asks for 199 bytes where one is present.
    for (const Case& c : {
             Case{"offSize 0", Bytes({0, 1, 0, 1, 2, 'x'})},
             Case{"offSize 5", Bytes({0, 1, 5, 0, 0, 0, 0, 1})},
             Case{"first offset not 1", Bytes({0, 1, 1, 2, 3, 'x', 'y'})},
             Case{"offsets going back", Bytes({0, 2, 1, 1, 3, 2, 'x', 'y'})},
             Case{"data past the table", Bytes({0, 1, 1, 1, 200, 'x'})},
             // 65535 offsets of four bytes cannot follow in a handful of bytes:
             // refused before anything is allocated.
             Case{"huge count", Bytes({0xFF, 0xFF, 4, 0, 0, 0, 1})},
             Case{"cut count", Bytes({0})},
         }) {
        TByteReader reader(c.Bytes);
        TCFFStreamIndex index;
        EXPECT_THROW(index.LoadFromReader(reader), FontException) << c.What;
    }
    // CFF2 counts in 32 bits; four billion items fail the same way.
    const QByteArray huge = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 1});
    TByteReader reader(huge);
    TCFFStreamIndex index;
    // The second argument selects the 32-bit count. One more than this count wraps to 0 in 32
    // bits, so the number of offsets has to be worked out in a wider type.
    EXPECT_THROW(index.LoadFromReader(reader, true), FontException);
}

TEST(CFFIndexTest, TooManyItemsToStore) {
    TCFFStreamIndex index;
    // 65536 is one more than the 16-bit count can hold. The items are empty, so it is their number
    // and not the size of the data that is refused, and only on saving.
    for (int i = 0; i < 0x10000; ++i)
        index.AddItem(QByteArray());
    QByteArray out;
    EXPECT_EQ(MessageOf([&] { index.SaveToBytes(out); }),
              QStringLiteral("FontException: Too many items to store"));
}

}  // namespace
}  // namespace qm::test
