/*
 * Pins down the stored form of typed values and how they are read back. The serializer frames a
 * value as a kind byte, its payload and a closing '|', and the deserializer uses that kind byte to
 * convert the value or refuse it. The bare writer and reader move payloads alone, so the caller
 * must read in the order and sizes that were written. Both readers keep a cursor, and many tests
 * check where it stands afterwards, because one byte too many or too few would misread what
 * follows.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/streams/BinaryReaderWriter.h"
#include "core/streams/BinarySerializer.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

// Builds stored bytes by hand, for tokens that are cut short or damaged and for the W kind, which
// the writer calls in these tests do not produce. QByteArray::fromHex() skips characters that are
// not hex digits, so a typing slip changes the data without an error.
QByteArray Hex(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

// Runs the callable on a fresh serializer and returns what it wrote. The C++ type of the argument
// picks the overload and so the kind byte, which is why callers cast their literals: int32_t(2)
// and uint8_t(2) give different tokens.
template <typename F>
QByteArray Framed(F&& aWrite) {
    TBinarySerializer w;
    aWrite(w);
    return w.GetBytes();
}

// The packed form is ten bytes even where long double occupies more in memory because of padding.
QByteArray Packed(Extended aValue) {
    uint8_t bytes[10];
    PackExtended80(aValue, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), 10);
}

}  // namespace

TEST(TypedTokens, FramedBytesOfEveryKind) {
    // Fixed bytes are needed because round trips would still pass if writer and reader changed
    // together. "69020000007c" is 'i', the value 2 lowest byte first, and '|'. Lengths count
    // bytes, not characters: "ab" is stored with length 4. -300 is 0xFED4 in 16 bits, hence
    // "d4fe". A literal with a count is a data block, and without one it is a string.
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Hex;
    } cases[] = {
        {"Integer 2", Framed([](TBinarySerializer& w) { w.Write(int32_t(2)); }), "69020000007c"},
        {"string ab", Framed([](TBinarySerializer& w) { w.Write(QString("ab")); }),
         "5504000000610062007c"},
        {"empty string", Framed([](TBinarySerializer& w) { w.Write(QString()); }), "55000000007c"},
        {"null", Framed([](TBinarySerializer& w) { w.WriteNull(); }), "307c"},
        {"AnsiChar", Framed([](TBinarySerializer& w) { w.Write('Z'); }), "615a7c"},
        {"AnsiString", Framed([](TBinarySerializer& w) { w.WriteAnsiString("hi"); }),
         "410200000068697c"},
        {"Boolean", Framed([](TBinarySerializer& w) { w.Write(true); }), "62017c"},
        {"Byte", Framed([](TBinarySerializer& w) { w.Write(uint8_t(0xFE)); }), "42fe7c"},
        {"Cardinal", Framed([](TBinarySerializer& w) { w.Write(uint32_t(0x01020304)); }),
         "63040302017c"},
        {"data", Framed([](TBinarySerializer& w) { w.Write("\x01\x02\x03", 3); }),
         "7803000000010203"
         "7c"},
        {"Extended 1", Framed([](TBinarySerializer& w) { w.Write(Extended(1)); }),
         "450000000000000080ff3f7c"},
        {"Int64", Framed([](TBinarySerializer& w) { w.Write(int64_t(-2)); }),
         "49feffffffffffffff7c"},
        {"RawByteString", Framed([](TBinarySerializer& w) { w.WriteRawByteString("\xff"); }),
         "7201000000ff7c"},
        {"ShortInt", Framed([](TBinarySerializer& w) { w.Write(int8_t(-1)); }), "53ff7c"},
        {"Single 1.5", Framed([](TBinarySerializer& w) { w.Write(1.5f); }), "660000c03f7c"},
        {"SmallInt", Framed([](TBinarySerializer& w) { w.Write(int16_t(-300)); }), "73d4fe7c"},
        {"WideChar", Framed([](TBinarySerializer& w) { w.Write(u'\u20ac'); }), "77ac207c"},
        {"Word", Framed([](TBinarySerializer& w) { w.Write(uint16_t(0xBEEF)); }), "6defbe7c"},
        {"UInt64", Framed([](TBinarySerializer& w) { w.Write(uint64_t(1) << 63); }),
         "4300000000000000807c"},
        {"text literal is a string", Framed([](TBinarySerializer& w) { w.Write("a"); }),
         "550200000061007c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Bytes.toHex(), QByteArray(c.Hex)) << c.Name;

    TBinaryWriter bare;
    EXPECT_TRUE(bare.GetBytes().isEmpty()) << "nothing written, nothing given";
    // The integer takes four bytes and the string four more, with no length between them, and the
    // null leaves no trace at all. A reader can therefore recover neither the string's size nor
    // the null from these bytes.
    bare.Write(int32_t(2));
    bare.Write(QString("ab"));
    bare.WriteNull();
    EXPECT_EQ(bare.GetBytes().toHex(), "0200000061006200") << "payloads only";
}

TEST(TypedTokens, RoundTripFramed) {
    const char block[5] = {1, 2, 3, 4, 5};
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so a length
    // counted in characters would cut it.
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \U0001F600");
    TBinarySerializer w;
    w.WriteNull();
    w.Write('q');
    w.WriteAnsiString("ansi");
    w.Write(false);
    w.Write(uint8_t(200));
    w.Write(uint32_t(4000000000u));
    w.Write(block, 5);
    // One third has no exact binary form, so the mantissa is filled to its last bit and a detour
    // through double would show.
    w.Write(Extended(-1.0L / 3));
    w.Write(int32_t(-123456));
    w.Write(std::numeric_limits<int64_t>::min());
    // The length is given explicitly because the leading zero byte would end a C string at once.
    w.WriteRawByteString(QByteArray("\x00\xff", 2));
    w.Write(int8_t(-100));
    w.Write(-0.15625f);
    w.Write(int16_t(-32768));
    w.Write(u'\u00e9');
    w.Write(text);
    w.Write(uint16_t(65535));
    w.Write(std::numeric_limits<uint64_t>::max());

    TBinaryDeSerializer r(w.GetBytes());
    // This only peeks: the ReadNull() that follows still finds the same kind byte.
    EXPECT_EQ(r.NextTokenType(), '0');
    r.ReadNull();
    EXPECT_EQ(r.ReadAnsiChar(), 'q');
    EXPECT_EQ(r.ReadAnsiString(), QByteArray("ansi"));
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_EQ(r.ReadCardinal(), 4000000000u);
    char got[8] = {};
    r.Read(got, 8);  // a buffer larger than the block is fine
    // The sixth byte is compared too: it must still be zero, so nothing is written beyond the five
    // bytes that were stored.
    EXPECT_EQ(QByteArray(got, 6), QByteArray(block, 5) + '\0');
    EXPECT_EQ(r.ReadExtended(), -1.0L / 3);
    EXPECT_EQ(r.ReadInteger(), -123456);
    EXPECT_EQ(r.ReadInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.ReadRawByteString(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(r.ReadShortInt(), -100);
    EXPECT_EQ(r.ReadSingle(), -0.15625f);
    EXPECT_EQ(r.ReadSmallInt(), -32768);
    EXPECT_EQ(r.ReadWideChar(), u'\u00e9');
    EXPECT_EQ(r.ReadWideString(), text);
    EXPECT_EQ(r.ReadWord(), 65535);
    EXPECT_EQ(r.ReadUInt64(), std::numeric_limits<uint64_t>::max());
    // Reaching the exact end shows that the terminators were consumed along with the payloads.
    EXPECT_EQ(r.Position(), r.Size());
}

TEST(TypedTokens, RoundTripBare) {
    TBinaryWriter w;
    w.Write(int16_t(-7));
    w.Write(Extended(2.75L));
    w.Write("\x0a\x0b\x0c", 3);
    w.Write(1e30f);
    w.Write(true);
    // Nothing in these bytes says what they are, so the reads below must repeat the order and
    // types of the writes above.
    TBinaryReader r(w.GetBytes());
    EXPECT_EQ(r.ReadSmallInt(), -7);
    EXPECT_EQ(r.ReadExtended(), 2.75L);
    char block[3] = {};
    r.Read(block, 3);  // the bare form reads the size the caller passes
    EXPECT_EQ(QByteArray(block, 3), "\x0a\x0b\x0c");
    // Without lengths, strings come back empty and read nothing.
    EXPECT_EQ(r.ReadString(), QString());
    EXPECT_EQ(r.ReadAnsiString(), QByteArray());
    EXPECT_EQ(r.ReadRawByteString(), QByteArray());
    // Comes out right just because the three string reads before it left the cursor alone.
    EXPECT_EQ(r.ReadSingle(), 1e30f);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.Position(), r.Size());
}

TEST(TypedTokens, ExtendedMatchesTheX87Layout) {
    // A 64-bit mantissa marks the 80-bit format. Elsewhere some of the literals below would
    // overflow or lose digits, and the ten-byte memory comparison would not apply.
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double is not the 80-bit format here";
    QM_REQUIRE_PYTHON_MODULE("numpy");
    // Beyond ordinary numbers the list holds both zeros, 1e-310, which is subnormal as a double
    // but normal here, 1e4000, which no double can hold, values subnormal even in this format, and
    // both infinities.
    const Extended values[] = {0.0L,
                               -0.0L,
                               1.0L,
                               -2.5L,
                               0.1L,
                               1.0L / 3,
                               3.14159265358979323846264338327950288L,
                               123456789012345678.0L,
                               1e-310L,
                               1e308L,
                               1e4000L,
                               -1e-4940L,
                               LDBL_MAX,
                               LDBL_MIN,
                               std::numeric_limits<long double>::denorm_min(),
                               std::numeric_limits<long double>::infinity(),
                               -std::numeric_limits<long double>::infinity()};
    QStringList texts;
    for (Extended v : values) {
        char buf[64];
        // 21 significant digits are enough for a 64-bit mantissa to survive the trip through text;
        // with fewer, the other side could parse a neighbouring value.
        std::snprintf(buf, sizeof buf, "%.21Lg", v);
        texts << QString::fromLatin1(buf);
    }
    // numpy parses the text at full precision, and the slice to ten bytes drops the padding it
    // stores after the value.
    const test::ProcessResult r =
        test::RunPython(QStringLiteral("import sys, numpy\n"
                                       "for t in sys.argv[1:]:\n"
                                       "    print(numpy.longdouble(t).tobytes()[:10].hex())\n"),
                        texts);
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    const QList<QByteArray> expected = r.StdOut.trimmed().split('\n');
    // An assertion that stops the test, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(expected.size(), qsizetype(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i) {
        const QByteArray bytes = Packed(values[i]);
        EXPECT_EQ(bytes.toHex(), expected[qsizetype(i)]) << texts[qsizetype(i)].toStdString();
        // And back, bit for bit (the sign of zero included).
        const Extended back = UnpackExtended80(reinterpret_cast<const uint8_t*>(bytes.constData()));
        // Compared as memory since -0.0 == 0.0 is true, and over ten bytes since the padding after
        // them has no defined content.
        EXPECT_EQ(std::memcmp(&back, &values[i], 10), 0) << texts[qsizetype(i)].toStdString();
    }

    // The payload bits of a NaN may vary, so it is checked by its rules instead of by fixed bytes.
    const QByteArray nan = Packed(std::numeric_limits<Extended>::quiet_NaN());
    const auto* nanBytes = reinterpret_cast<const uint8_t*>(nan.constData());
    // Bytes 8 and 9 hold the sign and a 15-bit exponent. The mask drops the sign, and what is left
    // must have every bit set.
    EXPECT_EQ((nanBytes[9] & 0x7F) << 8 | nanBytes[8], 0x7FFF);
    // Infinity has the same exponent, so just the eight mantissa bytes tell the two apart.
    EXPECT_NE(nan.left(8), Packed(std::numeric_limits<Extended>::infinity()).left(8));
    EXPECT_TRUE(std::isnan(UnpackExtended80(nanBytes)));
}

TEST(TypedTokens, WriterCapacityGrowsInSteps) {
    TBinaryWriter w;
    // The buffer has its first 65536 bytes before anything is written.
    EXPECT_EQ(w.MaxSize(), 65536);
    w.WriteBuffer(QByteArray(70000, 'x').constData(), 70000);
    // 65536 + 70000: a write larger than the usual step grows the buffer by its own size.
    EXPECT_EQ(w.MaxSize(), 135536);

    TBinaryWriter full;
    full.WriteBuffer(QByteArray(65536, 'y').constData(), 65536);
    // Filling the buffer exactly does not grow it; the next byte does, by a full step of 65536.
    EXPECT_EQ(full.MaxSize(), 65536);
    full.WriteBuffer("z", 1);
    EXPECT_EQ(full.MaxSize(), 131072);
    // The result has the length written, not the capacity, and the check after it shows that old
    // content survives the growth.
    EXPECT_EQ(full.GetBytes().size(), 65537);
    EXPECT_EQ(full.AsRawByteString().right(2), "yz");
}

TEST(TypedTokens, StoredKindsWidenToTheTarget) {
    const QByteArray byteFF = Framed([](TBinarySerializer& w) { w.Write(uint8_t(0xFF)); });
    const QByteArray shortMinus1 = Framed([](TBinarySerializer& w) { w.Write(int8_t(-1)); });
    const QByteArray smallMinus2 = Framed([](TBinarySerializer& w) { w.Write(int16_t(-2)); });
    const QByteArray intMinus1 = Framed([](TBinarySerializer& w) { w.Write(int32_t(-1)); });
    const QByteArray cardMax = Framed([](TBinarySerializer& w) { w.Write(uint32_t(0xFFFFFFFF)); });
    const QByteArray u64Max = Framed([](TBinarySerializer& w) { w.Write(~uint64_t(0)); });
    const QByteArray int2p24 = Framed([](TBinarySerializer& w) { w.Write(int32_t(16777217)); });
    const QByteArray single = Framed([](TBinarySerializer& w) { w.Write(0.1f); });
    const QByteArray ansiA = Framed([](TBinarySerializer& w) { w.Write(char(0x80)); });

    // aTarget is passed for its type alone, which selects the Read() overload. The position check
    // inside holds every conversion to the stored width: reading a one-byte token into an int32_t
    // must consume one payload byte, not four.
    auto read = [](const QByteArray& aBytes, auto aTarget) {
        TBinaryDeSerializer r(aBytes);
        decltype(aTarget) value{};
        r.Read(value);
        EXPECT_EQ(r.Position(), r.Size());
        return value;
    };
    EXPECT_EQ(read(byteFF, uint16_t()), 255);
    EXPECT_EQ(read(byteFF, int32_t()), 255);
    EXPECT_EQ(read(byteFF, int8_t()), -1) << "the raw byte";
    EXPECT_EQ(read(shortMinus1, int32_t()), -1);
    // The target decides how the gap is filled. The stored byte FF becomes -1 in a signed target,
    // but 255 and not 4294967295 in an unsigned one.
    EXPECT_EQ(read(shortMinus1, uint32_t()), 255u);
    EXPECT_EQ(read(shortMinus1, int16_t()), -1);
    EXPECT_EQ(read(shortMinus1, uint8_t()), 255);
    EXPECT_EQ(read(smallMinus2, int64_t()), -2);
    // The same rule with two bytes: FFFE is 65534 here and -2 in the int64_t above.
    EXPECT_EQ(read(smallMinus2, uint64_t()), 0xFFFEu);
    EXPECT_EQ(read(smallMinus2, uint32_t()), 0xFFFEu);
    EXPECT_EQ(read(smallMinus2, uint16_t()), 0xFFFE);
    EXPECT_EQ(read(intMinus1, int64_t()), -1);
    EXPECT_EQ(read(intMinus1, uint64_t()), 0xFFFFFFFFu) << "zero-extended into unsigned";
    EXPECT_EQ(read(intMinus1, uint32_t()), 0xFFFFFFFFu);
    // The kind c is unsigned, so the wider target receives 4294967295, while the next line puts
    // the same four bytes into an int32_t and gets -1.
    EXPECT_EQ(read(cardMax, int64_t()), 4294967295);
    EXPECT_EQ(read(cardMax, int32_t()), -1) << "4 bytes as stored";
    EXPECT_EQ(read(u64Max, int64_t()), -1);
    // 2^64 - 1 needs 64 mantissa bits and a float has 24, so it rounds up to 2^64. Read as signed,
    // the result would be -1.
    EXPECT_EQ(read(u64Max, float()), 18446744073709551616.0f) << "C is unsigned";
    EXPECT_EQ(read(u64Max, Extended()), 18446744073709551615.0L);
    EXPECT_EQ(read(intMinus1, Extended()), -1.0L);
    EXPECT_EQ(read(cardMax, float()), 4294967296.0f);
    // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one,
    // 16777216.
    EXPECT_EQ(read(int2p24, float()), 16777216.0f) << "to the nearest Single";
    // The expected value is 0.1f widened, not 0.1L, because widening cannot restore digits the
    // float never had.
    EXPECT_EQ(read(single, Extended()), Extended(0.1f)) << "exactly";
    // The same byte 0x80 gives two results: a char16_t target takes the number as it is, U+0080,
    // while a string target decodes it to the euro sign, U+20AC.
    EXPECT_EQ(read(ansiA, char16_t()), u'\x80') << "zero-extended code unit";
    EXPECT_EQ(read(ansiA, QString()), QString(QChar(0x20AC))) << "from the ANSI code page";
    // The hex escape ends at 'u', which is not a hex digit. A following letter from a to f would
    // be absorbed into it.
    EXPECT_EQ(read(Framed([](TBinarySerializer& w) { w.WriteAnsiString("\x80uro"); }), QString()),
              QString::fromUtf8("\u20acuro"));
    EXPECT_EQ(read(Framed([](TBinarySerializer& w) { w.Write(u'\u00df'); }), QString()),
              QString(QChar(0xDF)));
    EXPECT_EQ(
        TBinaryDeSerializer(Framed([](TBinarySerializer& w) { w.Write('x'); })).ReadAnsiString(),
        "x")
        << "an AnsiChar reads as a one-character AnsiString";

    // A stored W token reads as a string.
    EXPECT_EQ(read(Hex("5702000000410"
                       "07c"),
                   QString()),
              "A");
}

TEST(TypedTokens, KindsThatDoNotConvertRaise) {
    const QByteArray extended = Framed([](TBinarySerializer& w) { w.Write(Extended(1)); });
    const QByteArray text = Framed([](TBinarySerializer& w) { w.Write(QString("x")); });
    const QByteArray word = Framed([](TBinarySerializer& w) { w.Write(uint16_t(1)); });
    const QByteArray int64 = Framed([](TBinarySerializer& w) { w.Write(int64_t(1)); });
    const QString prefix = QStringLiteral("EReadException: Unable to convert ");
    // The message names the stored kind first and the requested one second. Narrowing is refused
    // by kind, not by value: the stored word is 1 and would fit a byte, yet it raises. The last
    // row has a zero kind byte, which appears in the message itself, so the expected text is
    // assembled with QChar(0) because a C literal would end there.
    const struct {
        QString Got;
        QString Expected;
    } cases[] = {
        {MessageOf([&] { TBinaryDeSerializer(extended).ReadSingle(); }), "\"E\" to \"f\""},
        {MessageOf([&] { TBinaryDeSerializer(text).ReadInteger(); }), "\"U\" to \"i\""},
        {MessageOf([&] { TBinaryDeSerializer(word).ReadByte(); }), "\"m\" to \"B\""},
        {MessageOf([&] { TBinaryDeSerializer(int64).ReadInteger(); }), "\"I\" to \"i\""},
        {MessageOf([&] { TBinaryDeSerializer(word).ReadBoolean(); }), "\"m\" to \"b\""},
        {MessageOf([&] { TBinaryDeSerializer(word).ReadNull(); }), "\"m\" to \"0\""},
        {MessageOf([&] { TBinaryDeSerializer(text).ReadRawByteString(); }), "\"U\" to \"r\""},
        {MessageOf([&] { TBinaryDeSerializer(QByteArray("\0|", 2)).ReadInteger(); }),
         QString("\"") + QChar(0) + "\" to \"i\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Got, prefix + c.Expected);
}

TEST(TypedTokens, ShortAndDamagedInput) {
    const QString insufficient = "EReadException: InternalRead: Insufficient data available";
    TBinaryDeSerializer empty{QByteArray()};
    // Peeking at the end raises instead of returning a zero kind, and its message differs from
    // that of a read.
    EXPECT_EQ(MessageOf([&] { empty.NextTokenType(); }),
              "EReadException: InternalPeek: Insufficient data available");
    EXPECT_EQ(MessageOf([&] { empty.ReadInteger(); }), insufficient);

    // Cut inside the payload: the cursor stays before the payload.
    TBinaryDeSerializer cut(Hex("690200"));
    // The kind byte and two of the four payload bytes are present. The kind has been consumed when
    // the read fails, so the cursor is at 1, and another read from there would take payload for a
    // kind.
    EXPECT_EQ(MessageOf([&] { cut.ReadInteger(); }), insufficient);
    EXPECT_EQ(cut.Position(), 1);

    EXPECT_EQ(MessageOf([&] { TBinaryDeSerializer(Hex("6902000000")).ReadInteger(); }),
              insufficient)
        << "terminator missing at the end";
    // The payload is whole, but 21 stands where 7c must close the token.
    EXPECT_EQ(MessageOf([&] { TBinaryDeSerializer(Hex("690200000021")).ReadInteger(); }),
              "EReadException: Expecting \"|\"");

    // A hostile length is checked against the bytes left before anything is allocated.
    EXPECT_EQ(MessageOf([&] { TBinaryDeSerializer(Hex("55ffffffff41007c")).ReadString(); }),
              insufficient);
    // The length bytes are FFFFFFFE, lowest first: -2 as a signed number, 4294967294 as an
    // unsigned one. Either way it raises the same error as data that is merely short.
    EXPECT_EQ(MessageOf([&] { TBinaryDeSerializer(Hex("72feffffff7c")).ReadRawByteString(); }),
              insufficient);
}

TEST(TypedTokens, DataBlockLargerThanTheBufferRaises) {
    const QByteArray stored = Framed([](TBinarySerializer& w) {
        w.Write("0123456789", 10);
        w.Write(int32_t(7));
    });
    TBinaryDeSerializer r(stored);
    // Filled with dashes so that even a partial copy of the block would show.
    char small[4] = {'-', '-', '-', '-'};
    // The stored length, 10, is compared with the buffer size before anything is copied. The block
    // is refused whole, not cut to fit.
    EXPECT_EQ(MessageOf([&] { r.Read(small, 4); }),
              "EReadException: Data block of 10 bytes does not fit a buffer of 4 bytes");
    EXPECT_EQ(QByteArray(small, 4), "----") << "nothing written";
}

TEST(TypedTokens, OddUtf16LengthIsReadPastAndRaises) {
    // The first token claims three bytes, 61 00 62, so its second UTF-16 unit is incomplete. The
    // second token is the integer 5.
    TBinaryDeSerializer r(
        Hex("5503000000610062"
            "7c"
            "69050000007c"));
    // Raised after the payload and its terminator have been consumed, so a caller may catch this
    // and carry on, unlike the truncated integer in the test of damaged input.
    EXPECT_EQ(MessageOf([&] { r.ReadString(); }),
              "EReadException: Odd byte length 3 of a UTF-16 string");
    EXPECT_EQ(r.ReadInteger(), 5) << "the next value is still in place";
}

TEST(TypedTokens, ShorterAnsiLimitKeepsAPrefixAndTheFraming) {
    const QByteArray stored = Framed([](TBinarySerializer& w) {
        w.WriteAnsiString("abcdef");
        w.WriteRawByteString("uvwxyz");
        w.Write(int8_t(3));
    });
    TBinaryDeSerializer r(stored);
    QByteArray a, b;
    // Two of the six bytes are kept, and the other four are still passed over together with the
    // '|'. Stopping after the second byte would leave the next read on 'c'.
    r.ReadAnsiString(a, 2);
    // The limit is an upper bound, so 10 gives the six stored bytes without padding.
    r.ReadRawByteString(b, 10);
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "uvwxyz");
    EXPECT_EQ(r.ReadShortInt(), 3);
}
