/*
 * Exercises TMemoryStream and TFileStream, mostly by moving the position, reading or writing, then
 * comparing bytes, size and position. The position may lie past the end: seeking there adds
 * nothing, and a later write fills the gap with zeros. Read reports a short count where ReadBuffer
 * raises EReadError. Files are written in an inner block, so the writing stream is gone before the
 * file is opened again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

TEST(MemoryStream, SeekPastEndThenWriteGrowsWithZeros) {
    TMemoryStream s;
    s.WriteBytes("ab");
    EXPECT_EQ(s.Seek(5, TSeekOrigin::soBeginning), 5);
    EXPECT_EQ(s.Size(), 2);
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0) << "reading past the end moves nothing";
    s.WriteBytes("z");
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(s.Bytes(), QByteArray("ab\0\0\0z", 6));
    EXPECT_EQ(s.Position(), 6);
}

// Grown memory reads as zeros only where nothing is written: a write that
// starts inside the bytes or at their end fills all it adds.
TEST(MemoryStream, WritesThatGrowTheStream) {
    struct Case {
        QByteArray Start;
        int64_t Position;
        QByteArray Written, Expected;
    };
    const Case cases[] = {
        {"abcd", 2, "XYZ", "abXYZ"},
        {"abcd", 4, "XY", "abcdXY"},
        {"abcd", 6, "XY", QByteArray("abcd\0\0XY", 8)},
        {"", 0, "XY", "XY"},
    };
    for (const Case& c : cases) {
        TMemoryStream s(c.Start);
        s.SetPosition(c.Position);
        s.WriteBytes(c.Written);
        EXPECT_EQ(s.Bytes(), c.Expected) << c.Start.constData() << " " << c.Position;
        // Each case writes up to or beyond the old end, so the position finishes at the new size:
        // 2 + 3 = 5 in the first.
        EXPECT_EQ(s.Position(), c.Expected.size());
    }
    // Shrunk, then grown again: the cut bytes do not come back.
    TMemoryStream s(QByteArray("abcdef"));
    s.SetSize(2);
    // Offsets 2 and 3 held "cd" before the cut and must now read as zeros.
    s.SetPosition(4);
    s.WriteBytes("Z");
    EXPECT_EQ(s.Bytes(), QByteArray("ab\0\0Z", 5));
}

namespace {

// A stream that claims more bytes than it can give.
class TShortStream : public TStream {
public:
    // Hands over at most 3 bytes a call but never reports an end. Repeated calls would gather the
    // 10 bytes that Size() claims, so the EReadError expected below depends on one short read
    // counting as failure.
    int64_t Read(void* aBuffer, int64_t aCount) override {
        const int64_t n = std::min<int64_t>(aCount, 3);
        std::memset(aBuffer, 'r', size_t(n));
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return 10; }
};

}  // namespace

TEST(MemoryStream, LoadFromStream) {
    // From another memory stream: the same bytes, shared until one of them
    // writes, and the source left at its end as a read leaves it.
    TMemoryStream source(QByteArray("table"));
    TMemoryStream copy;
    copy.LoadFromStream(source);
    EXPECT_EQ(copy.Bytes(), QByteArray("table"));
    EXPECT_EQ(copy.Position(), 0);
    EXPECT_EQ(source.Position(), 5);
    // Loading left the copy at position 0, so this replaces its first byte; neither write may show
    // in the other stream.
    copy.WriteBytes("T");
    source.SetPosition(4);
    source.WriteBytes("E!");
    EXPECT_EQ(copy.Bytes(), QByteArray("Table"));
    EXPECT_EQ(source.Bytes(), QByteArray("tablE!"));

    // A read that falls short raises and leaves the stream as it was.
    TMemoryStream kept(QByteArray("old"));
    kept.SetPosition(1);
    TShortStream shortStream;
    EXPECT_THROW(kept.LoadFromStream(shortStream), EReadError);
    EXPECT_EQ(kept.Bytes(), QByteArray("old"));
    EXPECT_EQ(kept.Position(), 1);
}

TEST(MemoryStream, ShortReadsAndBufferErrors) {
    TMemoryStream s(QByteArray("abc"));
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 3);
    s.SetPosition(1);
    // Only 2 bytes remain after position 1.
    EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
    s.SetPosition(3);
    EXPECT_EQ(s.Read(buf, 1), 0);
    try {
        s.ReadBuffer(buf, 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
        EXPECT_EQ(e.ClassName(), "EReadError");
    }
    EXPECT_THROW(s.ReadBuffer(buf, -1), EReadError);
}

// All cases start at position 4 in ten bytes. From the end, -10 lands on 0 and -11 is refused; 4 +
// kMax would overflow, while kMax from the beginning is still a valid position.
TEST(Streams, SeeksBeforeTheStartOrBeyondAnyPositionAreRefused) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t From;
        int64_t Offset;
        TSeekOrigin Origin;
        int64_t Lands;  // -1: refused
    } cases[] = {
        {4, -1, TSeekOrigin::soBeginning, -1},
        {4, -5, TSeekOrigin::soCurrent, -1},
        {4, -4, TSeekOrigin::soCurrent, 0},
        {4, -11, TSeekOrigin::soEnd, -1},
        {4, -10, TSeekOrigin::soEnd, 0},
        {4, std::numeric_limits<int64_t>::min(), TSeekOrigin::soCurrent, -1},
        {4, kMax, TSeekOrigin::soCurrent, -1},
        {4, kMax, TSeekOrigin::soEnd, -1},
        {4, kMax, TSeekOrigin::soBeginning, kMax},
        {4, 20, TSeekOrigin::soCurrent, 24},
    };
    const QString path = test::TempDir() + "/seek.bin";
    {
        TFileStream f(path, fmCreate);
        f.WriteBytes("0123456789");
    }
    for (const auto& c : cases) {
        TMemoryStream memory(QByteArray("0123456789"));
        TFileStream file(path, fmOpenRead);
        // The casts give both pointers one type, which the braced list needs.
        for (TStream* s : {static_cast<TStream*>(&memory), static_cast<TStream*>(&file)}) {
            s->SetPosition(c.From);
            if (c.Lands < 0) {
                EXPECT_THROW(s->Seek(c.Offset, c.Origin), EStreamError) << c.Offset;
                EXPECT_EQ(s->Position(), c.From);
            } else {
                EXPECT_EQ(s->Seek(c.Offset, c.Origin), c.Lands) << c.Offset;
            }
            // At position 24 of 10 bytes a plain difference would be -14, so Remaining() has to
            // stop at 0.
            EXPECT_LE(s->Remaining(), s->Size());
            EXPECT_GE(s->Remaining(), 0);
        }
        // Nothing can be written where the end would not fit a position.
        if (c.Lands > 0) {
            // A byte written at kMax would end one past the largest position, so Write returns 0;
            // at 24 it succeeds. The file stream is left out because it was opened for reading.
            EXPECT_EQ(memory.Write("x", 1), c.Lands == kMax ? 0 : 1);
        }
    }
}

TEST(MemoryStream, SetSizeClampsPosition) {
    TMemoryStream s(QByteArray("abcdef"));
    s.Seek(0, TSeekOrigin::soEnd);
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(FileStream, RoundTripAndOpenErrors) {
    const QString path = test::TempDir() + "/f.bin";
    {
        TFileStream f(path, fmCreate);
        f.WriteBytes("hello");
        f.Seek(8, TSeekOrigin::soBeginning);
        f.WriteBytes("!");
        EXPECT_EQ(f.Size(), 9);
    }
    TMemoryStream m;
    m.LoadFromFile(path);
    EXPECT_EQ(m.Bytes(), QByteArray("hello\0\0\0!", 9));
    EXPECT_THROW(TFileStream(path + ".missing", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/x", fmCreate), EFCreateError);
}

TEST(Stream, CopyFromWholeSourceWhenCountIsZero) {
    TMemoryStream src(QByteArray("0123456789"));
    src.SetPosition(7);
    TMemoryStream dst;
    // A count of 0 ignores the source position: starting from 7 would copy just 3 bytes.
    EXPECT_EQ(dst.CopyFrom(src, 0), 10);
    EXPECT_EQ(dst.Bytes(), "0123456789");
}
