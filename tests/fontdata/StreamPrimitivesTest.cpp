/*
 * Checks the byte-level readers and writers for font and document data, the number and date
 * conversions, the sfnt helpers, and the exception and warning helpers. Fixed cases come as tables
 * whose loops give each case its own stream, so one failing case does not disturb the next. Other
 * tests feed generated values as text lines to a Python script using fontTools and compare its
 * answers line by line. Readers treat bad input in two ways, and the tests keep them apart: a
 * fixed-size value cut short reads as zero, while a length field that promises more than the
 * stream holds raises EReadError. The warning hook is process-wide state, so the tests that set it
 * clear it again before they end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

QByteArray Hex(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

// Each call gets a fresh stream, so the result holds exactly what this one writer produced,
// counted from position 0.
QByteArray Written(const std::function<void(TStream&)>& aWrite) {
    TMemoryStream s;
    aWrite(s);
    return s.Bytes();
}

// Runs a script with fontTools and returns its standard output, or fails the
// test (skipping when fontTools is missing outside CI).
#define QM_FONTTOOLS(out, script, input)                                        \
    QM_REQUIRE_PYTHON_MODULE("fontTools");                                      \
    const test::ProcessResult out##Result = test::RunPython(script, {}, input); \
    ASSERT_EQ(out##Result.ExitCode, 0) << out##Result.StdErr.toStdString();     \
    const QList<QByteArray> out = out##Result.StdOut.trimmed().split('\n')

// A stream that accepts only a few bytes, as a full disk would.
class TFullStream : public TStream {
public:
    // aRoom is the total number of bytes the stream will take over its life, not a limit for one
    // write.
    explicit TFullStream(int64_t aRoom) : fRoom(aRoom) {}
    int64_t Read(void*, int64_t) override { return 0; }
    // A short count is returned instead of an exception, which leaves it to the write functions
    // under test to notice and raise EWriteError. With 3 bytes of room, a 2-byte write returns 2
    // and a following 4-byte write returns 1.
    int64_t Write(const void*, int64_t aCount) override {
        const int64_t n = std::min(aCount, fRoom);
        fRoom -= n;
        fPosition += n;
        return n;
    }
    // Moves the counter alone; seeking back does not give any room back.
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override {
        if (aOrigin == TSeekOrigin::soBeginning) fPosition = aOffset;
        if (aOrigin == TSeekOrigin::soCurrent) fPosition += aOffset;
        return fPosition;
    }

private:
    // Bytes still accepted; each write lowers it by the count it returned.
    int64_t fRoom;
    int64_t fPosition = 0;
};

}  // namespace

// --- Byte tables -------------------------------------------------------------------

struct WriteCase {
    // Printed when the case fails, since all cases share one assertion.
    const char* Name;
    std::function<void(TStream&)> Write;
    // Expected output as hex digits, in stream order.
    const char* Bytes;
};

TEST(StreamPrimitives, WritersProduceTheByteTable) {
    // The fraction is unsigned and counts upward from Major, so -1.5 is held as -2 + 0x8000/65536,
    // not as -1 with a negative half.
    TFixedRec minusOneAndHalf;
    minusOneAndHalf.Major = -2;
    minusOneAndHalf.Minor = 0x8000;
    TCM matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Names with BE give the high byte first, the plain numeric ones the low byte first: 0x1234 is
    // 1234 or 3412. The 255UInt16 rows sit at the edges of its forms: up to 252 one byte; 253 to
    // 508 as ff and value - 253 (508 gives ff ff); 509 to 761 as fe and value - 506 (509 gives fe
    // 03); from 762 fd and the plain 16 bits. UIntBase128 packs seven bits a byte with the high
    // bit set on all but the last, so 128 is 81 00. In AnsiString the surrogate pair yields one
    // question mark, not two.
    const std::vector<WriteCase> cases = {
        {"Byte", [](TStream& s) { WriteByte(s, 0xAB); }, "ab"},
        {"UInt8", [](TStream& s) { WriteUInt8(s, 0x01); }, "01"},
        {"ShortInt", [](TStream& s) { WriteShortInt(s, -2); }, "fe"},
        {"Bool raw", [](TStream& s) { WriteBool(s, 7); }, "07"},
        {"Boolean", [](TStream& s) { WriteBoolean(s, true); }, "01"},
        {"SmallInt", [](TStream& s) { WriteSmallInt(s, -2); }, "feff"},
        {"Word", [](TStream& s) { WriteWord(s, 0x1234); }, "3412"},
        {"Integer", [](TStream& s) { WriteInteger(s, -2); }, "feffffff"},
        {"LongWord", [](TStream& s) { WriteLongWord(s, 0x12345678); }, "78563412"},
        {"Int64", [](TStream& s) { WriteInt64(s, 0x0102030405060708); }, "0807060504030201"},
        {"Single", [](TStream& s) { WriteSingle(s, 1.0f); }, "0000803f"},
        {"Double", [](TStream& s) { WriteDouble(s, -2.0); }, "00000000000000c0"},
        {"Color", [](TStream& s) { WriteColor(s, 0xFF102030); }, "302010ff"},
        {"CoordinatePoint",
         [](TStream& s) {
             // X comes before Y, each as an eight-byte little-endian double; the differing values
             // would reveal a swap.
             WriteCoordinatePoint(s, {1.0, -2.0});
         },
         "000000000000f03f00000000000000c0"},
        {"Matrix", [&](TStream& s) { WriteMatrix(s, matrix); },
         "000000000000f03f"
         "0000000000000000"
         "0000000000000000"
         "0000000000000000"
         "000000000000f03f"
         "0000000000000000"
         "0000000000000000"
         "0000000000000000"
         "000000000000f03f"},
        {"UnicodeString", [](TStream& s) { WriteUnicodeString(s, QStringLiteral("A\u20AC")); },
         "020000004100ac20"},
        {"UnicodeString empty", [](TStream& s) { WriteUnicodeString(s, QString()); }, "00000000"},
        {"PascalString", [](TStream& s) { WritePascalString(s, QStringLiteral("ab")); }, "026162"},
        {"AnsiString", [](TStream& s) { WriteAnsiString(s, QStringLiteral("\u20ACa\u00E9")); },
         "8061e9"},
        {"AnsiString outside the code page",
         [](TStream& s) { WriteAnsiString(s, QStringLiteral("\u0416\U0001F600")); }, "3f3f"},
        {"Int16BE", [](TStream& s) { WriteInt16BE(s, -2); }, "fffe"},
        {"UInt16BE", [](TStream& s) { WriteUInt16BE(s, 0x1234); }, "1234"},
        {"FWordBE", [](TStream& s) { WriteFWordBE(s, -300); }, "fed4"},
        {"UFWordBE", [](TStream& s) { WriteUFWordBE(s, 65535); }, "ffff"},
        {"UInt24BE", [](TStream& s) { WriteUInt24BE(s, 0x123456); }, "123456"},
        {"UInt24BE keeps the low bytes", [](TStream& s) { WriteUInt24BE(s, 0xFF123456); },
         "123456"},
        {"Int32BE", [](TStream& s) { WriteInt32BE(s, -2); }, "fffffffe"},
        {"UInt32BE", [](TStream& s) { WriteUInt32BE(s, 0x12345678); }, "12345678"},
        {"UIntNBE 1", [](TStream& s) { WriteUIntNBE(s, 1, 0x12345678); }, "78"},
        {"UIntNBE 2", [](TStream& s) { WriteUIntNBE(s, 2, 0x12345678); }, "5678"},
        {"UIntNBE 3", [](TStream& s) { WriteUIntNBE(s, 3, 0x12345678); }, "345678"},
        {"UIntNBE 4", [](TStream& s) { WriteUIntNBE(s, 4, 0x12345678); }, "12345678"},
        {"Int64BE", [](TStream& s) { WriteInt64BE(s, -2); }, "fffffffffffffffe"},
        {"F2Dot14BE 2.0 saturates", [](TStream& s) { WriteF2Dot14BE(s, 2.0); }, "7fff"},
        {"F2Dot14BE -2.0", [](TStream& s) { WriteF2Dot14BE(s, -2.0); }, "8000"},
        {"F2Dot14BE -0.5", [](TStream& s) { WriteF2Dot14BE(s, -0.5); }, "e000"},
        {"FixedBE record", [&](TStream& s) { WriteFixedBE(s, minusOneAndHalf); }, "fffe8000"},
        {"FixedBE double", [](TStream& s) { WriteFixedBE(s, -1.5); }, "fffe8000"},
        {"FixedBE one third", [](TStream& s) { WriteFixedBE(s, 1.0 / 3.0); }, "00005555"},
        {"Tag", [](TStream& s) { WriteTag(s, TTag("glyf")); }, "676c7966"},
        {"Tag padded", [](TStream& s) { WriteTag(s, TTag("cvt")); }, "63767420"},
        {"Tag empty", [](TStream& s) { WriteTag(s, TTag()); }, "20202020"},
        {"Panose",
         [](TStream& s) {
             // The ten fields go out as single bytes in their order, with no length in front.
             WritePanose(s, TPanose{2, 11, 6, 4, 2, 2, 2, 2, 2, 4});
         },
         "020b0604020202020204"},
        {"UTF16BEString", [](TStream& s) { WriteUTF16BEString(s, QStringLiteral("A\u20AC")); },
         "004120ac"},
        {"UTF16BEStringWithLength",
         [](TStream& s) { WriteUTF16BEStringWithLength(s, QStringLiteral("AB")); }, "000400410042"},
        {"255UInt16 0", [](TStream& s) { Write255UInt16(s, 0); }, "00"},
        {"255UInt16 252", [](TStream& s) { Write255UInt16(s, 252); }, "fc"},
        {"255UInt16 253", [](TStream& s) { Write255UInt16(s, 253); }, "ff00"},
        {"255UInt16 506", [](TStream& s) { Write255UInt16(s, 506); }, "fffd"},
        {"255UInt16 508", [](TStream& s) { Write255UInt16(s, 508); }, "ffff"},
        {"255UInt16 509", [](TStream& s) { Write255UInt16(s, 509); }, "fe03"},
        {"255UInt16 761", [](TStream& s) { Write255UInt16(s, 761); }, "feff"},
        {"255UInt16 762", [](TStream& s) { Write255UInt16(s, 762); }, "fd02fa"},
        {"255UInt16 65535", [](TStream& s) { Write255UInt16(s, 65535); }, "fdffff"},
        {"UIntBase128 0", [](TStream& s) { WriteUIntBase128(s, 0); }, "00"},
        {"UIntBase128 127", [](TStream& s) { WriteUIntBase128(s, 127); }, "7f"},
        {"UIntBase128 128", [](TStream& s) { WriteUIntBase128(s, 128); }, "8100"},
        {"UIntBase128 16384", [](TStream& s) { WriteUIntBase128(s, 16384); }, "818000"},
        {"UIntBase128 max", [](TStream& s) { WriteUIntBase128(s, 0xFFFFFFFF); }, "8fffffff7f"},
    };
    // Both sides are turned into hex text so that a mismatch prints readable digits instead of raw
    // bytes.
    for (const WriteCase& c : cases)
        EXPECT_EQ(Written(c.Write).toHex(), Hex(c.Bytes).toHex()) << c.Name;
}

TEST(StreamPrimitives, ReadersDecodeTheByteTable) {
    // All values lie back to back in one stream, so a reader that takes the wrong number of bytes
    // also upsets the reads after it. The blanks in the text only separate values; fromHex skips
    // them.
    TMemoryStream s(
        Hex("ab fe 07 feff 3412 feffffff 78563412 0807060504030201 0000803f"
            "00000000000000c0 302010ff fffe 1234 123456 fffffffe 12345678"
            "fffffffffffffffe e000 fffe8000 63767420 020b0604020202020204"
            "78 5678 345678 12345678 12345678"));
    EXPECT_EQ(ReadByte(s), 0xAB);
    EXPECT_EQ(ReadShortInt(s), -2);
    EXPECT_EQ(ReadBool(s), 7) << "the byte as stored";
    EXPECT_EQ(ReadSmallInt(s), -2);
    EXPECT_EQ(ReadWord(s), 0x1234);
    EXPECT_EQ(ReadInteger(s), -2);
    EXPECT_EQ(ReadLongWord(s), 0x12345678u);
    EXPECT_EQ(ReadInt64(s), 0x0102030405060708);
    EXPECT_EQ(ReadSingle(s), 1.0f);
    EXPECT_EQ(ReadDouble(s), -2.0);
    EXPECT_EQ(ReadColor(s), 0xFF102030u);
    EXPECT_EQ(ReadInt16BE(s), -2);
    EXPECT_EQ(ReadUInt16BE(s), 0x1234);
    EXPECT_EQ(ReadUInt24BE(s), 0x123456u);
    EXPECT_EQ(ReadInt32BE(s), -2);
    EXPECT_EQ(ReadUInt32BE(s), 0x12345678u);
    EXPECT_EQ(ReadInt64BE(s), -2);
    // The stored e000 is -8192 as a signed 16-bit number, and -8192 / 16384 is -0.5.
    EXPECT_EQ(ReadF2Dot14BE(s), -0.5);
    const TFixedRec fixed = ReadFixedBE(s);
    EXPECT_EQ(fixed.Major, -2);
    EXPECT_EQ(fixed.Minor, 0x8000);
    // The padding blank is part of the stored tag and comes back with it.
    EXPECT_EQ(ReadTag(s), TTag("cvt "));
    EXPECT_EQ(ReadPanose(s), (TPanose{2, 11, 6, 4, 2, 2, 2, 2, 2, 4}));
    // The five reads from here on take 1, 2, 3, 4 and 4 bytes, which uses up the last 14 bytes of
    // the input.
    EXPECT_EQ(ReadUIntNBE(s, 0), 0x78u) << "sizes below 2 read one byte";
    EXPECT_EQ(ReadUIntNBE(s, 2), 0x5678u);
    EXPECT_EQ(ReadUIntNBE(s, 3), 0x345678u);
    EXPECT_EQ(ReadUIntNBE(s, 4), 0x12345678u);
    EXPECT_EQ(ReadUIntNBE(s, 9), 0x12345678u) << "sizes above 3 read four bytes";
    // Catches a last reader that took too few bytes, which no later read would show.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(StreamPrimitives, RecordsAndStringsRoundTrip) {
    TMemoryStream s;
    // Nine different values, so that swapped rows or columns would show; the identity matrix in
    // the byte table cannot reveal a transposition.
    TCM matrix{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    WriteCoordinatePoint(s, {1.25, -7.5});
    // The rectangle is built from four plain doubles, which fixes its stored order as Left, Top,
    // Right, Bottom.
    for (double v : {1.0, 2.0, 3.0, 4.0})
        WriteDouble(s, v);
    WriteMatrix(s, matrix);
    // The emoji takes two UTF-16 units, so this also checks that a surrogate pair comes back
    // whole.
    WriteUnicodeString(s, QStringLiteral("x\U0001F600y"));
    WritePascalString(s, QStringLiteral("Caf\u00E9"));
    WriteUTF16BEStringWithLength(s, QStringLiteral("\u0416\u20AC"));
    WriteBoolean(s, true);
    // Writing left the position at the end; without the rewind the readers would find nothing.
    // They must then run in the order of the writes, as nothing in the stream marks where a value
    // starts.
    s.SetPosition(0);
    const TCoordinatePoint p = ReadCoordinatePoint(s);
    EXPECT_EQ(p.X, 1.25);
    EXPECT_EQ(p.Y, -7.5);
    const TDoubleRect r = ReadDoubleRect(s);
    EXPECT_EQ(r.Left, 1.0);
    EXPECT_EQ(r.Top, 2.0);
    EXPECT_EQ(r.Right, 3.0);
    EXPECT_EQ(r.Bottom, 4.0);
    EXPECT_EQ(ReadMatrix(s), matrix);
    EXPECT_EQ(ReadUnicodeString(s), QStringLiteral("x\U0001F600y"));
    EXPECT_EQ(ReadPascalString(s), QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(ReadUTF16BEStringWithLength(s), QStringLiteral("\u0416\u20AC"));
    EXPECT_TRUE(ReadBoolean(s));
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(StreamPrimitives, AnsiTextUsesTheWindowsCodePage) {
    // In Windows-1252, 80 is the euro sign and 9f is U+0178, unlike Latin-1, while 81 has no
    // character assigned and maps to the control code U+0081.
    TMemoryStream s(Hex("80 9f e9 81 41"));
    EXPECT_EQ(ReadAnsiStringN(s, 5), QStringLiteral("\u20AC\u0178\u00E9\u0081A"));
    EXPECT_EQ(Written([](TStream& t) { WriteAnsiString(t, QStringLiteral("\u0081")); }), Hex("81"))
        << "the undefined bytes survive a round trip";
    // U+0100, an A with macron, becomes 41. Compare the Cyrillic letter in the byte table, which
    // has no such base letter and becomes 3f.
    EXPECT_EQ(Written([](TStream& t) { WriteAnsiString(t, QStringLiteral("\u0100x")); }),
              Hex("4178"))
        << "a character outside the code page falls back to its base letter";
}

TEST(StreamPrimitives, LongTextsAreCutToTheirLengthFields) {
    // 40000 units would need 80000 bytes, more than the 16-bit byte length can state.
    const QString text(40000, u'a');
    TMemoryStream s;
    WriteUTF16BEStringWithLength(s, text);
    // The length counts bytes and must be even, so 65534 is the largest, which is 32767 units; the
    // other 2 bytes are the length field itself.
    EXPECT_EQ(s.Size(), 2 + 2 * 32767);
    s.SetPosition(0);
    EXPECT_EQ(ReadUTF16BEStringWithLength(s), text.left(32767));

    // A surrogate pair across the cut is dropped whole.
    QString pairs = QString(32766, u'a') + QStringLiteral("\U0001F600\U0001F600");
    // The cut at 32767 units would keep the first half of the emoji at index 32766 and lose its
    // second half. The writer therefore stops at 32766 units, and the length is 65532, or fffc.
    const QByteArray bytes = Written([&](TStream& t) { WriteUTF16BEStringWithLength(t, pairs); });
    EXPECT_EQ(bytes.left(2), Hex("fffc"));
    EXPECT_EQ(bytes.size(), 2 + 2 * 32766);

    // Without a length field the count wraps as the 16-bit length fields do.
    EXPECT_EQ(Written([](TStream& t) { WriteUTF16BEString(t, QString(65537, u'b')); }),
              Hex("0062"));
    // The length is a single byte, so 300 characters are cut to 255. It is not wrapped, which
    // would leave 300 - 256 = 44.
    const QByteArray pascal = Written([](TStream& t) { WritePascalString(t, QString(300, u'c')); });
    EXPECT_EQ(pascal.size(), 256);
    EXPECT_EQ(uint8_t(pascal[0]), 255);
}

// --- Short and hostile input ---------------------------------------------------------

struct ShortReadCase {
    const char* Name;
    // The bytes present, as hex; too few for the value being read.
    const char* Bytes;
    // Results are widened to double so that one table can hold readers of every numeric type.
    // Large 64-bit values may lose digits this way, but a nonzero one cannot turn into zero.
    std::function<double(TStream&)> Read;
};

TEST(StreamPrimitives, ReadersReturnZeroWhenTheStreamEndsMidValue) {
    // Most inputs hold nonzero bytes, so a reader that kept a partial value would show it: ff
    // alone must give 0 for SmallInt, not 255 or -1. The same goes for records whose first field
    // is complete. FixedBE has a full Major of 1 and Matrix a full first element of 1.0, yet both
    // must read as zero.
    const std::vector<ShortReadCase> cases = {
        {"Byte", "", [](TStream& s) { return double(ReadByte(s)); }},
        {"Boolean", "", [](TStream& s) { return double(ReadBoolean(s)); }},
        {"SmallInt", "ff", [](TStream& s) { return double(ReadSmallInt(s)); }},
        {"Word", "ff", [](TStream& s) { return double(ReadWord(s)); }},
        {"Integer", "ffffff", [](TStream& s) { return double(ReadInteger(s)); }},
        {"LongWord", "ff", [](TStream& s) { return double(ReadLongWord(s)); }},
        {"Int64", "ffffffffffffff", [](TStream& s) { return double(ReadInt64(s)); }},
        {"Single", "0000", [](TStream& s) { return double(ReadSingle(s)); }},
        {"Double", "00000000000000", [](TStream& s) { return ReadDouble(s); }},
        {"UInt16BE at the end", "", [](TStream& s) { return double(ReadUInt16BE(s)); }},
        {"UInt16BE one byte", "12", [](TStream& s) { return double(ReadUInt16BE(s)); }},
        {"Int16BE", "ff", [](TStream& s) { return double(ReadInt16BE(s)); }},
        {"UInt24BE", "1234", [](TStream& s) { return double(ReadUInt24BE(s)); }},
        {"Int32BE", "ffffff", [](TStream& s) { return double(ReadInt32BE(s)); }},
        {"UInt32BE", "123456", [](TStream& s) { return double(ReadUInt32BE(s)); }},
        {"UIntNBE 4", "123456", [](TStream& s) { return double(ReadUIntNBE(s, 4)); }},
        {"Int64BE", "ff", [](TStream& s) { return double(ReadInt64BE(s)); }},
        {"F2Dot14BE", "40", [](TStream& s) { return ReadF2Dot14BE(s); }},
        {"FixedBE", "0001", [](TStream& s) { return ReadFixedBE(s).AsDouble(); }},
        {"CoordinatePoint", "000000000000f03f000000",
         [](TStream& s) {
             // X is complete here as 1.0 and Y has three of its eight bytes. The sum is 0 only if
             // X is dropped too, so the record is read as a whole or not at all.
             const TCoordinatePoint p = ReadCoordinatePoint(s);
             return p.X + p.Y;
         }},
        {"Matrix", "000000000000f03f", [](TStream& s) { return ReadMatrix(s)[0][0]; }},
    };
    for (const ShortReadCase& c : cases) {
        TMemoryStream s(Hex(c.Bytes));
        EXPECT_EQ(c.Read(s), 0.0) << c.Name;
        // The short tail is used up, so the next read starts at the end and not in the middle of a
        // broken value.
        EXPECT_EQ(s.Position(), s.Size()) << c.Name << ": the bytes that were there are consumed";
    }
    // A cut tag becomes four zero bytes, which differs from the empty tag, written as four blanks.
    TMemoryStream tag(Hex("6376"));
    EXPECT_EQ(ReadTag(tag), TTag(QByteArray(4, '\0')));
}

struct HostileCase {
    const char* Name;
    const char* Bytes;
    // Returns nothing, because the one accepted outcome is an exception.
    std::function<void(TStream&)> Read;
};

TEST(StreamPrimitives, LengthsBeyondTheStreamRaiseReadError) {
    // Filled beforehand so that clearing or overwriting it would be visible after the loop.
    TMemoryStream target(QByteArray("keep"));
    // Each length asks for more than follows it. The first is 7fffffff units with one unit
    // present; the second asks for 3 units, 6 bytes, where 5 remain. The huge counts also check
    // that a size is compared with the stream before it is relied on, as doubling 7fffffff does
    // not fit in 32 signed bits.
    const std::vector<HostileCase> cases = {
        {"UnicodeString huge count", "ffffff7f4100", [](TStream& s) { ReadUnicodeString(s); }},
        {"UnicodeString one unit short", "030000004100420043",
         [](TStream& s) { ReadUnicodeString(s); }},
        {"PascalString cut", "0a616263", [](TStream& s) { ReadPascalString(s); }},
        {"AnsiStringN beyond", "6162", [](TStream& s) { ReadAnsiStringN(s, 3); }},
        {"AnsiStringN huge", "6162", [](TStream& s) { ReadAnsiStringN(s, 0x7FFFFFFF); }},
        {"UTF16BEString beyond", "0041", [](TStream& s) { ReadUTF16BEString(s, 4); }},
        {"UTF16BEStringWithLength cut", "00060041",
         [](TStream& s) { ReadUTF16BEStringWithLength(s); }},
        {"MemoryStreamBE huge", "ffffffff00", [&](TStream& s) { ReadMemoryStreamBE(s, target); }},
    };
    for (const HostileCase& c : cases) {
        TMemoryStream s(Hex(c.Bytes));
        try {
            c.Read(s);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EReadError& e) {
            // An exception of another type is not caught here and fails the test.
            EXPECT_EQ(e.Message(), "Stream read error") << c.Name;
        }
    }
    EXPECT_EQ(target.Bytes(), QByteArray("keep")) << "a refused block leaves the target alone";
}

TEST(StreamPrimitives, EmptyAndNegativeLengthsReadNothing) {
    // In order: a Unicode count of 0, a count of -1, a Pascal length of 0, a UTF-16 length of 0, a
    // block length of 0, and one spare byte, 41, that no call may take.
    TMemoryStream s(Hex("00000000 ffffffff 00 0000 00000000 41"));
    EXPECT_EQ(ReadUnicodeString(s), QString());
    EXPECT_EQ(ReadUnicodeString(s), QString()) << "a negative count is empty";
    EXPECT_EQ(ReadPascalString(s), QString());
    EXPECT_EQ(ReadUTF16BEStringWithLength(s), QString());
    TMemoryStream target(QByteArray("old"));
    // Zero is a valid length, so the old contents give way to an empty block. A length beyond the
    // stream, by contrast, raises and leaves the target as it was.
    ReadMemoryStreamBE(s, target);
    EXPECT_EQ(target.Size(), 0) << "the target is cleared even for an empty block";
    EXPECT_EQ(ReadAnsiStringN(s, -5), QString());
    EXPECT_EQ(ReadUTF16BEString(s, 1), QString()) << "an odd byte is no code unit";
    // The spare byte is still there: neither the negative length nor the request for a single byte
    // moved the position.
    EXPECT_EQ(s.Remaining(), 1);
}

TEST(StreamPrimitives, MemoryStreamBlocks) {
    TMemoryStream source(QByteArray("abc"));
    // A writer that began at the current position would store just the c, with a length of 1.
    source.SetPosition(2);
    TMemoryStream s;
    WriteMemoryStreamBE(s, source);
    EXPECT_EQ(s.Bytes(), Hex("00000003616263")) << "written from the start whatever the position";
    s.SetPosition(0);
    TMemoryStream target;
    ReadMemoryStreamBE(s, target);
    EXPECT_TRUE(SameMemoryStreams(source, target));
    // One stream differs in its last byte, the next is a prefix of the source, so both the
    // contents and the size have to match.
    EXPECT_FALSE(SameMemoryStreams(source, TMemoryStream(QByteArray("abd"))));
    EXPECT_FALSE(SameMemoryStreams(source, TMemoryStream(QByteArray("ab"))));
}

TEST(StreamPrimitives, WritersRaiseWhenTheStreamIsFull) {
    // The 16-bit value takes two of the three bytes; the 32-bit one then finds room for one of its
    // four and must raise.
    TFullStream s(3);
    WriteUInt16BE(s, 1);
    EXPECT_THROW(WriteUInt32BE(s, 1), EWriteError);
    // The text needs 4 bytes of count and 6 of characters. Five bytes hold the count and half a
    // character, so the shortage falls inside the text and not in its length field.
    TFullStream text(5);
    try {
        WriteUnicodeString(text, QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

// --- Conversions -----------------------------------------------------------------------

TEST(StreamPrimitives, F2Dot14Conversions) {
    // The casts compare bit patterns. 2.0 * 16384 is 32768, one above the largest int16, and is
    // held at 32767; -2.0 gives -32768, which just fits.
    EXPECT_EQ(uint16_t(DoubleToF2Dot14(2.0)), 0x7FFF);
    EXPECT_EQ(uint16_t(DoubleToF2Dot14(-2.0)), 0x8000);
    EXPECT_EQ(uint16_t(DoubleToF2Dot14(-0.5)), 0xE000);
    EXPECT_EQ(DoubleToF2Dot14(1e300), 32767) << "saturates, never overflows";
    EXPECT_EQ(DoubleToF2Dot14(-1e300), -32768);
    // 0.5 of a unit lies between 0 and 1 and goes to 0; 1.5 lies between 1 and 2 and goes to 2.
    // Rounding halves up would give 1 for the first.
    EXPECT_EQ(DoubleToF2Dot14(0.5 / 16384), 0) << "half a unit goes to the even neighbour";
    EXPECT_EQ(DoubleToF2Dot14(1.5 / 16384), 2);
    // NaN has no nearest value to saturate to, so it raises instead.
    EXPECT_THROW(DoubleToF2Dot14(std::nan("")), EInvalidOp);
    EXPECT_EQ(F2Dot14ToDouble(int16_t(0x7FFF)), 1.99993896484375);
    EXPECT_EQ(F2Dot14ToDouble(int16_t(0x8000)), -2.0);
    EXPECT_EQ(F2Dot14ToDouble(int16_t(0xE000)), -0.5);
}

TEST(StreamPrimitives, F2Dot14AgreesWithFontTools) {
    // Every raw value to a double, and doubles between the units back to raw
    // values (no exact halves, where fontTools rounds up and we round to even).
    QByteArray input;
    // One entry per input line: the value as a double, then the raw value it rounds to, parted by
    // a blank as in the script's output.
    QStringList ours;
    // Steps of 7 cover the range with 9363 values, the last being 32766.
    for (int raw = -32768; raw <= 32767; raw += 7) {
        // The 0.3 keeps clear of halves, and rounding must drop it on both sides of zero: raw -5
        // becomes -4.7 units and returns to -5.
        const double away = (raw + 0.3) / 16384.0;
        // Seventeen significant digits carry a double through text without changing it.
        input += QByteArray::number(raw) + ' ' + QByteArray::number(away, 'g', 17) + '\n';
        ours << QString::number(F2Dot14ToDouble(int16_t(raw)), 'g', 17) + ' ' +
                    QString::number(DoubleToF2Dot14(away));
    }
    // The macro declares the list in this scope, and its assertion returns from the enclosing
    // function, so it belongs directly in a test body.
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.misc.fixedTools import fixedToFloat, floatToFixed\n"
                 "for line in sys.stdin:\n"
                 "    raw, x = line.split()\n"
                 "    print(repr(fixedToFloat(int(raw), 14)), floatToFixed(float(x), 14))\n",
                 input);
    // The loop indexes both lists together, so a differing count has to stop the test here.
    ASSERT_EQ(lines.size(), ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const QList<QByteArray> theirs = lines[i].split(' ');
        const QStringList mine = ours[i].split(' ');
        // Compared as numbers, since Python and Qt may write the same double differently.
        EXPECT_EQ(mine[0].toDouble(), theirs[0].toDouble()) << lines[i].toStdString();
        EXPECT_EQ(mine[1].toInt(), theirs[1].toInt()) << lines[i].toStdString();
    }
}

TEST(StreamPrimitives, ShortestFixedAgreesWithFontTools) {
    QByteArray input;
    // Zero, the smallest steps, 0.5, -1.5, nearly one third, and both ends of the 32-bit range,
    // where rounding could overflow.
    std::vector<int32_t> raws = {0,        1,      -1,         0x8000,
                                 -0x18000, 0x5555, 0x7FFFFFFF, std::numeric_limits<int32_t>::min()};
    // This generator gives other values on each run, which is why a mismatch prints the raw
    // number.
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 300; ++i)
        raws.push_back(int32_t(random->generate()));
    for (int32_t raw : raws)
        input += QByteArray::number(raw) + '\n';
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.misc.fixedTools import fixedToStr\n"
                 "for line in sys.stdin:\n"
                 "    print(fixedToStr(int(line), 16))\n",
                 input);
    ASSERT_EQ(lines.size(), qsizetype(raws.size()));
    for (size_t i = 0; i < raws.size(); ++i) {
        // The result is the decimal with the fewest digits that still returns to the same raw
        // value. 0x5555 is 21845/65536 = 0.333328..., and 0.33333 is enough: times 65536 it is
        // about 21845.1, while 0.3333 would round to 21843.
        const double mine = FixedToShortestDouble(TFixedRec::FromRaw(raws[i]));
        EXPECT_EQ(mine, lines[qsizetype(i)].toDouble()) << raws[i];
        // The short form must lose nothing when converted back, at the ends of the range too.
        EXPECT_EQ(DoubleToFixed(mine), raws[i]);
    }
}

TEST(StreamPrimitives, LongDateTimeConversions) {
    // Long date-times count seconds from 1904-01-01, and TDateTime counts days from 1899-12-30,
    // which puts the start at day 1462. Negative values are held at that day.
    EXPECT_EQ(LongDateTimeToDateTime(0), 1462);
    EXPECT_EQ(LongDateTimeToDateTime(-1), 1462);
    EXPECT_EQ(LongDateTimeToDateTime(std::numeric_limits<int64_t>::min()), 1462);
    EXPECT_EQ(LongDateTimeToDateTime(86400), 1463);
    // 255485145600 seconds are 2957004 days, giving day 2958466, the first one past 9999-12-31.
    // Such a value falls back to the start date, while one second less still lies within the last
    // valid day.
    EXPECT_EQ(LongDateTimeToDateTime(255485145600), 1462) << "the year 10000";
    EXPECT_GT(LongDateTimeToDateTime(255485145599), 2958465.0);
    // One and a half days after the start: (1463.5 - 1462) * 86400 = 129600.
    EXPECT_EQ(DateTimeToLongDateTime(1463.5), 86400 + 43200);
    EXPECT_EQ(DateTimeToLongDateTime(1462), 0);
}

TEST(StreamPrimitives, LongDateTimeAgreesWithFontTools) {
    // fontTools prints UTC calendar times of sfnt timestamps (from 1970 on).
    const std::vector<int64_t> stamps = {2082844800, 2082844801, 3000000000, 3786825600, 3786912000,
                                         3913056000, 5000000000, 6000000000, 8000000000};
    QByteArray input;
    for (int64_t v : stamps)
        input += QByteArray::number(v) + '\n';
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.misc.timeTools import timestampToString, timestampFromString\n"
                 "for line in sys.stdin:\n"
                 "    t = timestampToString(int(line))\n"
                 "    assert timestampFromString(t) == int(line)\n"
                 "    print(t)\n",
                 input);
    ASSERT_EQ(lines.size(), qsizetype(stamps.size()));
    // Day zero of TDateTime, in UTC so that the machine's time zone does not shift the result.
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    for (size_t i = 0; i < stamps.size(); ++i) {
        const TDateTime days = LongDateTimeToDateTime(stamps[i]);
        // A day fraction in a double is rarely exact, so it is rounded to whole milliseconds;
        // truncating could show the second before.
        const QDateTime when = base.addMSecs(qint64(std::llround(days * 86400000.0)));
        // The C locale gives English day and month names whatever the system language is.
        const QString mine = QLocale::c().toString(when, QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
        // simplified() folds repeated blanks, so padding before a one-digit day does not count as
        // a difference.
        EXPECT_EQ(mine.simplified(), QString::fromLatin1(lines[qsizetype(i)]).simplified());
        EXPECT_EQ(DateTimeToLongDateTime(days), stamps[i]);
    }
}

TEST(StreamPrimitives, LocalAndUniversalTimeAreInverse) {
    const TDateTime local = 45000.25;
    // Adding and removing the offset can leave a rounding error in the double; 1e-9 of a day is
    // below a tenth of a millisecond.
    EXPECT_NEAR(UniversalToLocalDateTime(LocalToUniversalDateTime(local)), local, 1e-9);
}

TEST(StreamPrimitives, ByteSwaps) {
    EXPECT_EQ(ByteSwapWord(0x1234), 0x3412);
    // The input is negative as an int16. Its sign must not spread into the swapped result, which
    // is the positive 255.
    EXPECT_EQ(ByteSwapSmallInt(int16_t(0xFF00)), 0x00FF);
    EXPECT_EQ(ByteSwapLongWord(0x12345678), 0x78563412u);
    // The opposite case: a small positive number becomes a negative one once its low byte moves to
    // the top.
    EXPECT_EQ(ByteSwapInteger(int32_t(0x000000FF)), int32_t(0xFF000000));
    EXPECT_EQ(ByteSwapCardinal(0xA1B2C3D4), 0xD4C3B2A1u);
    EXPECT_EQ(ByteSwapInt64(0x0102030405060708), 0x0807060504030201);
}

// --- WOFF2 variable-length encodings --------------------------------------------------

TEST(StreamPrimitives, WOFF2EncodingsDecodeWithFontTools) {
    // Every 16-bit value and a spread of 32-bit values, encoded by us and decoded
    // by fontTools; the byte forms of 506..508 differ from fontTools' own encoder.
    QByteArray input;
    // The leading letter tells the script which decoder to use, s for 255UInt16 and b for
    // UIntBase128.
    for (uint32_t v = 0; v <= 0xFFFF; ++v)
        input += "s " + Written([&](TStream& s) { Write255UInt16(s, uint16_t(v)); }).toHex() + '\n';
    // Pairs on both sides of each seven-bit boundary, where the encoding grows by a byte: 127
    // takes one, 128 two, 16384 three, 2097152 four and 268435456 five.
    std::vector<uint32_t> wide = {0,       1,       127,       128,       16383,     16384,
                                  2097151, 2097152, 268435455, 268435456, 0xFFFFFFFF};
    // Adds one value for each bit position, with the lowest bit set as well so that the last byte
    // is not empty, except for shift 0, which gives 2.
    for (int shift = 0; shift < 32; ++shift)
        wide.push_back((1u << shift) + 1);
    for (uint32_t v : wide)
        input += "b " + Written([&](TStream& s) { WriteUIntBase128(s, v); }).toHex() + '\n';
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.ttLib.woff2 import unpack255UShort, unpackBase128\n"
                 "out = []\n"
                 "for line in sys.stdin:\n"
                 "    kind, data = line.split()\n"
                 "    data = bytes.fromhex(data)\n"
                 "    value, rest = (unpack255UShort if kind == 's' else unpackBase128)(data)\n"
                 "    assert rest == b'', line\n"
                 "    out.append(str(value))\n"
                 "print('\\n'.join(out))\n",
                 input);
    ASSERT_EQ(lines.size(), qsizetype(0x10000 + wide.size()));
    // Stops at the first mismatch, since a broken encoder could otherwise report thousands.
    for (uint32_t v = 0; v <= 0xFFFF; ++v)
        ASSERT_EQ(lines[v].toUInt(), v);
    // The 32-bit results follow the 65536 lines of the 16-bit ones.
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_EQ(lines[qsizetype(0x10000 + i)].toUInt(), wide[i]);
}

// --- sfnt helpers ---------------------------------------------------------------------

TEST(StreamPrimitives, PadStream) {
    // Neither value asks for padding, and 0 must not end up as a divisor.
    for (uint8_t alignment : {0, 1}) {
        TMemoryStream s(QByteArray("abc"));
        s.Seek(0, TSeekOrigin::soEnd);
        PadStream(s, alignment);
        EXPECT_EQ(s.Size(), 3) << int(alignment);
    }
    TMemoryStream s(QByteArray("abcde"));
    s.Seek(0, TSeekOrigin::soEnd);
    // Five bytes go up to the next multiple of 4, so three zeros are added.
    PadStream(s, 4);
    // The explicit size keeps the zeros in the expected array; without it the text would end at
    // the first one.
    EXPECT_EQ(s.Bytes(), QByteArray("abcde\0\0\0", 8));
    PadStream(s, 4);
    EXPECT_EQ(s.Size(), 8) << "an aligned position writes nothing";
    // 255 is no power of two, so the padding has to come from a remainder and not from a bit mask:
    // 8 bytes need 247 more.
    PadStream(s, 255);
    EXPECT_EQ(s.Size(), 255);
}

TEST(StreamPrimitives, ChecksumAddsWholeWordsOnly) {
    // Ten bytes: two whole words and a half word that must not count.
    TMemoryStream s(Hex("00000001 00000002 ffff"));
    EXPECT_EQ(CalcTableChecksum(s, 0, 6), 1u) << "6 bytes add only the first word";
    EXPECT_EQ(CalcTableChecksum(s, 4, 4), 2u);
    // The length is limited to the stream, and the sum is 1 + 2, without the trailing ffff.
    EXPECT_EQ(CalcTableChecksum(s, 0, 0x7FFFFFFFFFFF), 3u) << "a hostile length stops at the end";
    EXPECT_EQ(CalcTableChecksum(s, 0, -8), 0u);
    // An offset past the end gives an empty sum instead of an error.
    EXPECT_EQ(CalcTableChecksum(s, 100, 8), 0u);
    TMemoryStream wrap(Hex("ffffffff 00000002"));
    EXPECT_EQ(CalcTableChecksum(wrap, 0, 8), 1u) << "the sum wraps modulo 2^32";
}

TEST(StreamPrimitives, ChecksumAgreesWithFontTools) {
    auto* random = QRandomGenerator::global();
    std::vector<QByteArray> tables;
    // Lengths with no whole word (0, 3), exactly whole words (4, 8, 1000) and some bytes over (5,
    // 54, 70001).
    for (int length : {0, 3, 4, 5, 8, 54, 1000, 70001}) {
        QByteArray data(length, Qt::Uninitialized);
        for (char& c : data)
            c = char(random->bounded(256));
        tables.push_back(data);
    }
    // Forces the sum to wrap many times: 25000 words of ffffffff each subtract 1 modulo 2^32.
    tables.push_back(QByteArray(100000, char(0xFF)));
    QByteArray input;
    for (const QByteArray& t : tables)
        input += t.toHex() + '\n';
    // fontTools pads a partial last word with zeros; we leave it out, so it is
    // given only the whole words.
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.ttLib.sfnt import calcChecksum\n"
                 "for line in sys.stdin:\n"
                 "    data = bytes.fromhex(line.strip())\n"
                 "    print(calcChecksum(data[:len(data) & ~3]))\n",
                 input);
    ASSERT_EQ(lines.size(), qsizetype(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        // The three bytes in front put the table at an odd offset, so words must be counted from
        // the table's start and not from the stream's.
        TMemoryStream s(QByteArray("xyz") + tables[i]);
        EXPECT_EQ(CalcTableChecksum(s, 3, tables[i].size()), lines[qsizetype(i)].toUInt()) << i;
    }
}

TEST(StreamPrimitives, BinarySearchParams) {
    struct Case {
        int32_t Count, ItemSize;
        uint16_t SearchRange, EntrySelector, RangeShift;
    };
    // For 10 items of 16 bytes the largest power of two is 8: the range is 8 * 16 = 128, the
    // selector 3 and the shift 160 - 128 = 32. Counts of zero or less give zeros throughout. The
    // range is cut to 16 bits, so 4096 * 16 = 65536 becomes 0; for 5000 items the shift still
    // comes from the full range, 80000 - 65536 = 14464.
    for (const Case& c : std::vector<Case>{{10, 16, 128, 3, 32},
                                           {1, 6, 6, 0, 0},
                                           {0, 16, 0, 0, 0},
                                           {-3, 16, 0, 0, 0},
                                           {4096, 16, 0, 12, 0},
                                           {5000, 16, 0, 12, 14464}}) {
        TBinarySearchHeader h;
        CalcBinarySearchParams(c.Count, c.ItemSize, h);
        EXPECT_EQ(h.SearchRange, c.SearchRange) << c.Count;
        EXPECT_EQ(h.EntrySelector, c.EntrySelector) << c.Count;
        EXPECT_EQ(h.RangeShift, c.RangeShift) << c.Count;
    }
}

TEST(StreamPrimitives, BinarySearchParamsAgreeWithFontTools) {
    QByteArray input;
    std::vector<std::pair<int, int>> cases;
    // Each count up to 40 is tried, then counts grow by half. Keeping n * size below 65536 means
    // no field wraps, so the results can be compared as they are.
    for (int size : {2, 4, 6, 12, 16})
        for (int n = 1; n * size < 65536; n = n < 40 ? n + 1 : n * 3 / 2)
            cases.push_back({n, size});
    for (auto [n, size] : cases)
        input += QByteArray::number(n) + ' ' + QByteArray::number(size) + '\n';
    QM_FONTTOOLS(lines,
                 "import sys\n"
                 "from fontTools.ttLib import getSearchRange\n"
                 "for line in sys.stdin:\n"
                 "    n, size = map(int, line.split())\n"
                 "    print(*getSearchRange(n, size))\n",
                 input);
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        TBinarySearchHeader h;
        CalcBinarySearchParams(cases[i].first, cases[i].second, h);
        const QList<QByteArray> theirs = lines[qsizetype(i)].split(' ');
        EXPECT_EQ(h.SearchRange, theirs[0].toUInt()) << cases[i].first << ' ' << cases[i].second;
        EXPECT_EQ(h.EntrySelector, theirs[1].toUInt());
        EXPECT_EQ(h.RangeShift, theirs[2].toUInt());
    }
}

// --- Font exception, hooks and warnings -------------------------------------------------

TEST(FontException, RaisersGiveTheMessage) {
    try {
        RaiseFontException(QStringLiteral("Table 'glyf' missing"));
        FAIL();
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), "Table 'glyf' missing");
        EXPECT_EQ(e.ClassName(), "FontException");
    }
    try {
        RaiseFontExceptionFmt(QStringLiteral("Glyph %d of %s"), {7, "A"});
        FAIL();
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), "Glyph 7 of A");
    }
    // A format that does not fit still raises the engine's exception.
    EXPECT_THROW(RaiseFontExceptionFmt(QStringLiteral("%d"), {"text"}), FontException);
    // Two placeholders with one argument: a missing argument counts as a misfit just like a wrong
    // type.
    EXPECT_THROW(RaiseFontExceptionFmt(QStringLiteral("%d %d"), {1}), FontException);
}

TEST(FontException, HooksAndWarningsChangeNothing) {
    EXPECT_FALSE(IsExcludedCodepoint(0x41));
    EXPECT_FALSE(IsExcludedCodepoint(-1));
    // Unlike the exception variant, a misfit format here passes without raising.
    FontWarningFmt(QStringLiteral("%d"), {"bad"});
    TWarningCollector::Add(QStringLiteral("one"));
    TWarningCollector::AddFmt(QStringLiteral("%d glyphs"), {3});
    TWarningCollector::AddFmt(QStringLiteral("%d"), {"mismatch never raises"});
    // With no scope open, added warnings are not kept in this list.
    EXPECT_TRUE(TWarningCollector::Warnings().isEmpty());
    TWarningCollector::Clear();
    EXPECT_TRUE(TWarningCollector::Warnings().isEmpty());

    // Static because the hook's lambda captures nothing and can still reach it; cleared since it
    // outlives a repeated run of the test.
    static QStringList seen;
    seen.clear();
    TWarningCollector::SetHook([](const QString& aMessage) { seen.append(aMessage); });
    TWarningCollector::AddFmt(QStringLiteral("%d glyphs"), {3});
    // The hook would otherwise stay set and go on collecting warnings from later tests. The next
    // Add shows that it is gone.
    TWarningCollector::SetHook(nullptr);
    TWarningCollector::Add(QStringLiteral("unseen"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("3 glyphs")});
    EXPECT_TRUE(TWarningCollector::Warnings().isEmpty());
}

// Tasks run on other threads capture their warnings; the run replays them in
// task order, and only then do its scopes and the hook see them, each once.
TEST(FontException, CapturedWarningsReachTheRunWhenReplayed) {
    static QStringList heard;
    heard.clear();
    TWarningCollector::SetHook([](const QString& aMessage) { heard.append(aMessage); });
    // Declared before the scope and the captures that fill them, so that the lists outlive both.
    QStringList run, tasks[2];
    {
        TWarningScope scope(run);
        TWarningCollector::Add(QStringLiteral("before"));
        // The second task ends first and a task on the run's own thread is
        // captured all the same.
        std::thread second([&] {
            TWarningCapture capture(tasks[1]);
            TWarningCollector::Add(QStringLiteral("second"));
        });
        // Joining before tasks[1] is read ensures the other thread has finished writing to it.
        second.join();
        {
            TWarningCapture capture(tasks[0]);
            TWarningCollector::Add(QStringLiteral("first a"));
            TWarningCollector::Add(QStringLiteral("first b"));
        }
        // Nothing captured has reached the run yet, not even from the task on its own thread
        // inside the open scope.
        EXPECT_EQ(run, QStringList{QStringLiteral("before")});
        // Array order decides the outcome, so both warnings of the first task precede the second's
        // although that one ran earlier. The replay must happen while the scope is open, or the
        // run would not receive them.
        for (const QStringList& task : tasks)
            TWarningCapture::Replay(task);
    }
    TWarningCollector::SetHook(nullptr);
    const QStringList expected = {QStringLiteral("before"), QStringLiteral("first a"),
                                  QStringLiteral("first b"), QStringLiteral("second")};
    EXPECT_EQ(run, expected);
    // Had the hook been called at capture time, "second" would stand right after "before", or
    // warnings would appear twice.
    EXPECT_EQ(heard, expected);
}
