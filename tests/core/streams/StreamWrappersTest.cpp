/*
 * Exercises the layers placed on top of TMemoryStream: windows that read part of a parent, a guard
 * that raises where a plain stream would come up short, helpers that patch, share and byte-swap
 * data, and zlib packing behind a four-byte length. Inputs are mostly generated patterns, so an
 * expected result can be computed by slicing the same pattern again. Failures are compared as
 * text, exception class and message together, through MessageOf, which gives "no exception" when
 * the call returns normally. One table of windows drives both the sub-stream and the shared-bytes
 * bounds tests, so the two must keep the same rules and wording.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <limits>

#include "core/streams/Compression.h"
#include "core/streams/StreamGuard.h"
#include "core/streams/StreamUtils.h"
#include "core/streams/SubStream.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

// Byte i is 'a' + i % 26, so a shorter run is always a prefix of a longer one and a slice can be
// predicted with mid(). Bytes 26 apart are equal: byte 30 is 'e', the same as byte 4.
QByteArray Digits(int aCount) {
    QByteArray bytes;
    for (int i = 0; i < aCount; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

}  // namespace

// --- TSubStream ---------------------------------------------------------------

namespace {

// A window of 30 bytes asked for at an offset and of a size: the same rules
// for a sub-stream and for shared bytes, with no overflow in the sums.
struct TWindowCase {
    int64_t Offset, Size;
    bool Accepted;
};
// A row is accepted when both numbers are non-negative and their sum is at most 30: 10 + 20 fits,
// 10 + 21 does not. The rows with the largest int64_t would overflow a plain addition, and 1 << 32
// becomes 0 if it is cut to 32 bits, which would pass as an empty window at the start.
const TWindowCase kWindowCases[] = {
    {0, 30, true},
    {30, 0, true},  // an empty window at the very end
    {10, 20, true},
    {10, 21, false},
    {31, 0, false},
    {-1, 5, false},
    {5, -1, false},
    {std::numeric_limits<int64_t>::max(), 2, false},
    {2, std::numeric_limits<int64_t>::max(), false},
    {int64_t(1) << 32, 0, false},
};

}  // namespace

TEST(SubStream, WindowBoundsAreCheckedWithoutOverflow) {
    // The parent must stay 30 bytes long, because the accepted flags in the table are worked out
    // for that size.
    TMemoryStream parent(Digits(30));
    for (const TWindowCase& c : kWindowCases) {
        const QString got = MessageOf([&] { TSubStream s(parent, c.Offset, c.Size); });
        EXPECT_EQ(got, c.Accepted ? "no exception" : "Exception: Substream offset is out of range")
            << c.Offset << " " << c.Size;
    }
}

TEST(SubStream, ReadsOnlyInsideItsWindow) {
    TMemoryStream parent(Digits(40));
    // The window covers parent bytes 10 to 29, leaving ten more behind it, so a read that overran
    // the window would return letters instead of stopping at the parent's end.
    TSubStream sub(parent, 10, 20);
    EXPECT_EQ(sub.Size(), 20);
    char buf[16] = {};
    sub.Seek(15, TSeekOrigin::soBeginning);
    // From 15 just five of the window's 20 bytes remain, so the count is shortened instead of
    // raising. They are parent bytes 25 to 29, "zabcd".
    EXPECT_EQ(sub.Read(buf, 10), 5);
    EXPECT_EQ(QByteArray(buf, 5), Digits(40).mid(25, 5));
    EXPECT_EQ(sub.Position(), 20);
    EXPECT_EQ(sub.Read(buf, 1), 0);

    // The parent is moved only by reads, from wherever it was.
    parent.SetPosition(3);
    sub.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(parent.Position(), 3);
    // The parent stands at 3, so this read has to place it at 10 + 0 first; without that the
    // result would be "defg".
    sub.ReadBuffer(buf, 4);
    EXPECT_EQ(QByteArray(buf, 4), "klmn");

    TSubStream empty(parent, 40, 0);
    EXPECT_EQ(empty.Read(buf, 4), 0);
    // The window stands at 4 of 20 here, so the refusal does not come from a lack of room.
    EXPECT_EQ(MessageOf([&] { sub.Write("x", 1); }),
              "Exception: Substream writing is not supported");
}

TEST(SubStream, SeekClampsAndCountsBackFromTheEnd) {
    TMemoryStream parent(Digits(20));
    TSubStream sub(parent, 0, 20);
    struct Case {
        int64_t Start, Offset;
        TSeekOrigin Origin;
        int64_t Expected;
    };
    // 7 + big does not fit in int64_t, so the clamp to 20 has to be decided without relying on
    // that sum. The lowest value is spelled -big - 1 because its magnitude has no positive
    // int64_t.
    const int64_t big = std::numeric_limits<int64_t>::max();
    // From soEnd the offset is subtracted: 5 gives 20 - 5 = 15, while -5 would give 25 and is
    // clamped to 20. The other origins add it, so 7 + 4 = 11 and 7 - 8 is clamped to 0.
    const Case cases[] = {
        {7, 0, TSeekOrigin::soEnd, 20},       {7, 5, TSeekOrigin::soEnd, 15},
        {7, 25, TSeekOrigin::soEnd, 0},       {7, -5, TSeekOrigin::soEnd, 20},
        {7, -3, TSeekOrigin::soBeginning, 0}, {7, 21, TSeekOrigin::soBeginning, 20},
        {7, 4, TSeekOrigin::soCurrent, 11},   {7, -8, TSeekOrigin::soCurrent, 0},
        {7, big, TSeekOrigin::soCurrent, 20}, {7, -big - 1, TSeekOrigin::soCurrent, 0},
    };
    for (const Case& c : cases) {
        // Puts the stream back at a known place, since the soCurrent rows depend on it and the
        // previous row has moved it.
        sub.Seek(c.Start, TSeekOrigin::soBeginning);
        EXPECT_EQ(sub.Seek(c.Offset, c.Origin), c.Expected) << c.Offset;
        EXPECT_EQ(sub.Position(), c.Expected);
    }
}

// --- TStreamGuard -------------------------------------------------------------

TEST(StreamGuard, ReadsUpToTheEndButNoFurther) {
    TMemoryStream inner(Digits(10));
    TStreamGuard guard(inner);
    char buf[16];
    // Reading exactly up to the end passes; one more byte raises, where a sub-stream would return
    // 0.
    EXPECT_EQ(guard.Read(buf, 10), 10);
    EXPECT_EQ(MessageOf([&] { guard.Read(buf, 1); }),
              "EStreamGuardException: Stream index out of bounds");
    guard.Seek(4, TSeekOrigin::soBeginning);
    // 4 plus the largest int64_t overflows, and a wrapped negative sum would look as if it were in
    // range.
    EXPECT_EQ(MessageOf([&] { guard.Read(buf, std::numeric_limits<int64_t>::max()); }),
              "EStreamGuardException: Stream index out of bounds");
}

TEST(StreamGuard, WritesMayNotReachTheLastByte) {
    TMemoryStream inner(Digits(10));
    TStreamGuard guard(inner);
    guard.Seek(5, TSeekOrigin::soBeginning);
    // This write ends at 5 + 4 = 9, below the size of 10, and goes through to the inner stream,
    // leaving the final 'j' alone.
    EXPECT_EQ(guard.Write("XYZX", 4), 4);
    EXPECT_EQ(inner.Bytes(), QByteArray("abcdeXYZXj"));
    guard.Seek(5, TSeekOrigin::soBeginning);
    // Five bytes would end at exactly 10. The guard refuses that for writes, although a read may
    // end there.
    EXPECT_EQ(MessageOf([&] { guard.Write("12345", 5); }),
              "EStreamGuardException: Stream index out of bounds");
}

TEST(StreamGuard, SeekChecks) {
    TMemoryStream inner(Digits(10));
    TStreamGuard guard(inner);
    // From the beginning, the position just after the last byte is allowed; 11 is not.
    EXPECT_EQ(guard.Seek(10, TSeekOrigin::soBeginning), 10);
    EXPECT_EQ(MessageOf([&] { guard.Seek(11, TSeekOrigin::soBeginning); }),
              "EStreamGuardException: Stream index out of bounds");
    EXPECT_EQ(MessageOf([&] { guard.Seek(11, TSeekOrigin::soEnd); }),
              "EStreamGuardException: Stream index out of bounds");
    EXPECT_EQ(guard.Seek(0, TSeekOrigin::soCurrent), 10) << "a zero offset always passes";

    guard.Seek(6, TSeekOrigin::soBeginning);
    EXPECT_EQ(guard.Seek(3, TSeekOrigin::soCurrent), 9);
    // 9 + 1 = 10 is refused here although the same position can be reached from the beginning. A
    // relative seek also adds its offset to the message, which the other origins do not.
    EXPECT_EQ(MessageOf([&] { guard.Seek(1, TSeekOrigin::soCurrent); }),
              "EStreamGuardException: Stream index out of bounds \"1\"");
    // Past the end, a negative step that still lands there prints as unsigned.
    inner.SetPosition(15);
    // The inner stream was moved directly, behind the guard. 15 - 2 = 13 is still beyond 10, so it
    // raises, and -2 taken as 32 unsigned bits is 4294967296 - 2 = 4294967294.
    EXPECT_EQ(MessageOf([&] { guard.Seek(-2, TSeekOrigin::soCurrent); }),
              "EStreamGuardException: Stream index out of bounds \"4294967294\"");
}

// --- WriteBufferAt and byte swaps ---------------------------------------------

TEST(StreamUtils, WriteBufferAtComesBack) {
    TMemoryStream s(QByteArray("0000abcd"));
    s.SetPosition(6);
    // The count comes before the offset: two bytes at position 1. Swapped, the call would write
    // one byte at position 2 and give "00X0abcd".
    WriteBufferAt(s, "XY", 2, 1);
    EXPECT_EQ(s.Bytes(), QByteArray("0XY0abcd"));
    EXPECT_EQ(s.Position(), 6);
}

TEST(StreamUtils, SharedBytesBoundsAreCheckedWithoutOverflow) {
    const QByteArray bytes = Digits(30);
    for (const TWindowCase& c : kWindowCases) {
        const QString got = MessageOf([&] { SharedBytes(bytes, c.Offset, c.Size); });
        EXPECT_EQ(got, c.Accepted ? "no exception" : "Exception: Substream offset is out of range")
            << c.Offset << " " << c.Size;
    }
}

// The next bytes of a stream: shared with a memory stream's own bytes, read
// from any other; either way the stream then stands after them. Fewer bytes
// left than asked for raise the same read error for both and move nothing.
TEST(StreamUtils, ReadSharedBytesFromAnyStream) {
    struct Case {
        int64_t From, Count;
        bool Accepted;
    };
    // The limit is the bytes left, not the size: {30, 1} fails although one byte is far less than
    // 30. The last row would overflow if position and count were added.
    const Case cases[] = {
        {0, 0, true},    {0, 30, true},  {10, 20, true},
        {10, 5, true},   {30, 0, true},  {10, 21, false},
        {10, -1, false}, {30, 1, false}, {0, std::numeric_limits<int64_t>::max(), false},
    };
    for (const bool inMemory : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (inMemory ? "memory " : "window ") << c.From << " " << c.Count);
            TMemoryStream memory(Digits(30));
            TMemoryStream parent(Digits(40));
            // Bytes 5 to 34 of the parent, so the window is also 30 long and one table serves both
            // kinds of stream. Position n in it is parent byte n + 5.
            TSubStream window(parent, 5, 30);
            // The cast gives both arms of the conditional a common type; the two stream classes
            // alone have none.
            TStream& stream = inMemory ? static_cast<TStream&>(memory) : window;
            stream.SetPosition(c.From);
            QByteArray got;
            const QString message = MessageOf([&] { got = ReadSharedBytes(stream, c.Count); });
            if (!c.Accepted) {
                EXPECT_EQ(message, "EReadError: Stream read error");
                EXPECT_EQ(stream.Position(), c.From);
                continue;
            }
            EXPECT_EQ(message, "no exception");
            // The memory stream holds the first 30 of the same 40 letters, so one formula covers
            // both, shifted by 5 for the window.
            EXPECT_EQ(got, Digits(40).mid(inMemory ? c.From : 5 + c.From, c.Count));
            EXPECT_EQ(stream.Position(), c.From + c.Count);
            // An empty result has no bytes to share, so its pointer proves nothing.
            if (c.Count > 0) {
                EXPECT_EQ(got.constData() == memory.Bytes().constData() + c.From, inMemory);
            }
        }
    }
}

// A window shares the source's memory until one of the two writes; neither
// ever sees the other's writes, whichever outlives the other.
TEST(StreamUtils, SharedBytesCopyOnWrite) {
    QByteArray source = Digits(40);
    // Taken with constData(), since data() or a non-const operator[] could make the array copy
    // itself and change the address under test.
    const char* memory = source.constData();
    QByteArray window = SharedBytes(source, 10, 20);
    EXPECT_EQ(window, Digits(40).mid(10, 20));
    EXPECT_EQ(window.constData(), memory + 10) << "no copy while nobody writes";

    source[12] = 'X';  // the source copies itself away
    EXPECT_EQ(window, Digits(40).mid(10, 20));
    // Window byte 0 is source byte 10, and the source must keep its 'k' there. The source's 'X' at
    // 12 falls on window byte 2, which must still be 'm'.
    window[0] = 'Y';
    EXPECT_EQ(source.mid(10, 3), QByteArray("klX"));
    EXPECT_EQ(window.left(3), QByteArray("Ylm"));

    // A window left alone with its block writes in place, then grows and shrinks
    // like any array.
    QByteArray alone;
    {
        // This array dies at the end of the block, so the window has to keep the memory alive by
        // itself.
        QByteArray file = Digits(40);
        alone = SharedBytes(file, 30, 5);
    }
    alone[0] = 'Z';
    alone.append("123");
    EXPECT_EQ(alone, QByteArray("Zfghi123"));
    alone.resize(2);
    EXPECT_EQ(alone, QByteArray("Zf"));

    // Bytes the array does not own are copied.
    static const char raw[] = "0123456789";
    // fromRawData() neither copies nor owns the bytes, so a window sharing them would be valid
    // just as long as the raw array is.
    const QByteArray borrowed = QByteArray::fromRawData(raw, 10);
    const QByteArray copy = SharedBytes(borrowed, 2, 3);
    EXPECT_EQ(copy, QByteArray("234"));
    EXPECT_NE(copy.constData(), raw + 2);
}

TEST(StreamUtils, ByteSwaps) {
    EXPECT_EQ(SwapWord(0x1234), 0x3412);
    EXPECT_EQ(SwapLongWord(0x12345678u), 0x78563412u);
    uint16_t w = 0xA1B2;
    SwapWordInPlace(w);
    EXPECT_EQ(w, 0xB2A1);
    uint32_t l = 0x01020304u;
    SwapLongWordInPlace(l);
    EXPECT_EQ(l, 0x04030201u);

    QByteArray words("\x01\x02\x03\x04\x05\x06", 6);
    // The second argument counts bytes, not elements: 6 bytes are three words.
    SwapWordsInPlace(words.data(), 6);
    EXPECT_EQ(words, QByteArray("\x02\x01\x04\x03\x06\x05", 6));
    SwapWordsInPlace(words.data(), 0);
    EXPECT_EQ(words, QByteArray("\x02\x01\x04\x03\x06\x05", 6));
    // The count is checked before the first swap; otherwise the first pair would already be
    // reversed when the exception arrives.
    EXPECT_EQ(MessageOf([&] { SwapWordsInPlace(words.data(), 3); }),
              "Exception: Invalid swap count");
    EXPECT_EQ(words, QByteArray("\x02\x01\x04\x03\x06\x05", 6)) << "nothing changed";

    QByteArray longs("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    SwapLongWordsInPlace(longs.data(), 8);
    EXPECT_EQ(longs, QByteArray("\x04\x03\x02\x01\x08\x07\x06\x05", 8));
    // Even, but not a multiple of four, so the check must follow the element size.
    EXPECT_EQ(MessageOf([&] { SwapLongWordsInPlace(longs.data(), 6); }),
              "Exception: Invalid swap count");
}

// --- Size-prefixed compression --------------------------------------------------

namespace {

// Packs in place: the stream's content is replaced by four length bytes and a zlib stream, and the
// position is left at the end.
QByteArray Compressed(const QByteArray& aBytes) {
    TMemoryStream s(aBytes);
    CompressMemoryStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    return s.Bytes();
}

// The reverse, also in place, but the stream is left at the start, ready to be read.
QByteArray Decompressed(const QByteArray& aPacked) {
    TMemoryStream s(aPacked);
    DecompressMemoryStream(s);
    EXPECT_EQ(s.Position(), 0);
    return s.Bytes();
}

// Lowest byte first whatever the host's order. The cast to unsigned makes negative values shift in
// zeros: -5 gives FB FF FF FF.
QByteArray Int32LE(int32_t aValue) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((uint32_t(aValue) >> (8 * i)) & 0xFF);
    return b;
}

}  // namespace

TEST(Compression, EmptyStream) {
    const QByteArray packed = Compressed(QByteArray());
    EXPECT_EQ(packed.left(4), QByteArray(4, '\0'));
    EXPECT_EQ(packed.mid(4).toHex(), "7801030000000001") << "a level-1 zlib stream of nothing";
    EXPECT_TRUE(Decompressed(packed).isEmpty());
}

TEST(Compression, MatchesPythonZlibBothWays) {
    QM_REQUIRE_PYTHON_MODULE("zlib");
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text.append(QByteArray::number(i * 7919 % 1013)).append(' ');
    QByteArray binary;
    // 70000 bytes exceed both a 16-bit count and deflate's 32 KB window.
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 131) ^ (i >> 5)));
    const QByteArray inputs[] = {QByteArray("a"), text, binary};
    const QString script = QStringLiteral(
        "import sys, zlib, struct\n"
        "data = sys.stdin.buffer.read()\n"
        "sys.stdout.buffer.write(struct.pack('<i', len(data)) + zlib.compress(data, 1))\n");
    const QString inflate = QStringLiteral(
        "import sys, zlib, struct\n"
        "packed = sys.stdin.buffer.read()\n"
        "n, = struct.unpack('<i', packed[:4])\n"
        "data = zlib.decompress(packed[4:])\n"
        "assert len(data) == n\n"
        "sys.stdout.buffer.write(data)\n");
    for (const QByteArray& input : inputs) {
        const QByteArray ours = Compressed(input);
        const test::ProcessResult theirs = test::RunPython(script, {}, input);
        ASSERT_EQ(theirs.ExitCode, 0) << theirs.StdErr.constData();
        // Equal bytes need the same level and the same matching choices on both sides; a different
        // deflate implementation could fail this line while its output still inflates correctly.
        EXPECT_EQ(ours, theirs.StdOut) << "byte for byte, " << input.size() << " bytes";
        EXPECT_EQ(Decompressed(theirs.StdOut), input);
        const test::ProcessResult back = test::RunPython(inflate, {}, ours);
        ASSERT_EQ(back.ExitCode, 0) << back.StdErr.constData();
        EXPECT_EQ(back.StdOut, input);
    }
}

TEST(Compression, BadInputRaisesAndLeavesTheStreamCleared) {
    const QByteArray good = Compressed(QByteArray(1000, 'q'));
    QByteArray corrupt = good;
    // Bytes 0 to 3 are the length and 4 to 5 the zlib header, so changing 8 and 9 damages the
    // compressed data and leaves both of those intact.
    corrupt[8] = char(corrupt[8] ^ 0x55);
    corrupt[9] = char(corrupt[9] ^ 0x55);
    QByteArray badHeader = good;
    badHeader[4] = 0x12;
    struct Case {
        const char* Name;
        QByteArray Packed;
        const char* ClassName;
    };
    // Lengths that cannot be met and input that runs out give EReadError; data that zlib itself
    // rejects gives EZDecompressionError. In the first row the stream is sound but yields 1000
    // bytes, one short of the recorded 1001.
    const Case cases[] = {
        {"shorter than recorded", Int32LE(1001) + good.mid(4), "EReadError"},
        {"truncated zlib stream", good.left(good.size() - 6), "EReadError"},
        {"negative length", Int32LE(-5) + good.mid(4), "EReadError"},
        {"length beyond any deflate ratio", Int32LE(0x7FFFFFFF) + good.mid(4), "EReadError"},
        {"corrupt deflate data", corrupt, "EZDecompressionError"},
        {"bad zlib header", badHeader, "EZDecompressionError"},
        {"no length at all", QByteArray("\x01\x00", 2), "EReadError"},
    };
    for (const Case& c : cases) {
        TMemoryStream s(c.Packed);
        // The expected class differs by row and is known just as text, so EXPECT_THROW, which
        // needs a type, cannot be used.
        try {
            DecompressMemoryStream(s);
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.ClassName) << c.Name << ": " << e.what();
        }
        // A failure empties the stream, so a caller that still needs the packed bytes must keep
        // its own copy.
        EXPECT_EQ(s.Size(), 0) << c.Name;
    }
}

TEST(Compression, ALengthBeyondTheCallersLimitIsRefusedBeforeInflating) {
    const QByteArray packed = Compressed(QByteArray(5000, 'q'));
    // Zero is a real limit, not a way to say "no limit", and 4999 is one less than the recorded
    // length. A limit equal to the length passes below.
    for (const int64_t limit : {int64_t(0), int64_t(4999)}) {
        TMemoryStream s(packed);
        EXPECT_THROW(DecompressMemoryStream(s, limit), EReadError) << limit;
        EXPECT_EQ(s.Size(), 0);
    }
    TMemoryStream s(packed);
    DecompressMemoryStream(s, 5000);
    EXPECT_EQ(s.Bytes(), QByteArray(5000, 'q'));
}

TEST(Compression, InflatesOnlyTheRecordedLength) {
    QByteArray packed = Compressed(QByteArray("abcdefgh"));
    // The recorded length rules: lowered from 8 to 3, it ends the output there, and the rest of
    // the stream raises nothing. A length that is too high does raise.
    packed.replace(0, 4, Int32LE(3));
    EXPECT_EQ(Decompressed(packed), "abc");
}
