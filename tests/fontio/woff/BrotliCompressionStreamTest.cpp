/*
 * Compresses generated text into memory streams and compares what Python's brotli module decodes
 * from them with the input, so the checks don't depend on exact compressed bytes. Output is
 * decoded only after Finish has run or an inner scope has destroyed the compressor, since either
 * one completes the stream. The remaining tests pin down which calls are refused and how a failing
 * destination is reported.
 */
#include "fontio/woff/BrotliCompressionStream.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qm {
namespace {

// What Python's standard brotli decoder makes of the bytes (it refuses
// large-window streams), or "error: ..." when it refuses them.
QByteArray Decoded(const QByteArray& aCompressed) {
    const test::ProcessResult r = test::RunPython(QStringLiteral(R"(
import sys, brotli
data = sys.stdin.buffer.read()
try:
    sys.stdout.buffer.write(brotli.decompress(data))
except Exception as e:
    sys.stdout.buffer.write(b'error: ' + str(e).encode())
)"),
                                                  {}, aCompressed);
    return r.StdOut;
}

QByteArray SampleText(int aSize) {
    QByteArray result;
    // Gives "0 919 838 757 " and so on. 7919 shares no factor with 1000, so the numbers repeat
    // only after 1000 terms (3890 bytes), which makes long samples highly compressible.
    for (int i = 0; result.size() < aSize; ++i)
        result += QByteArray::number(i * 7919 % 1000) + ' ';
    result.truncate(aSize);
    return result;
}

class BrotliCompressionStreamTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_PYTHON_MODULE("brotli"); }
};

TEST_F(BrotliCompressionStreamTest, EmptyStreamIsComplete) {
    TMemoryStream dest;
    { TBrotliCompressionStream stream(dest); }
    ASSERT_GT(dest.Size(), 0);
    EXPECT_EQ(Decoded(dest.Bytes()), QByteArray());
}

TEST_F(BrotliCompressionStreamTest, WritesAppendAndTheWindowStaysStandard) {
    const QByteArray text = SampleText(300000);
    TMemoryStream dest;
    dest.WriteBytes("prefix");
    {
        TBrotliCompressionStream stream(dest, TBrotliCompressionLevel::bcMax, 30);
        // Other writes to the destination between ours must not disturb it.
        stream.WriteBytes(text.left(1000));
        // Output written at the destination's current position would now land on "prefix" and fail
        // the checks after this block.
        dest.SetPosition(0);
        stream.WriteBytes(text.mid(1000, 200000));
        stream.WriteBytes(text.mid(201000));
        // A zero move from the current position is a query, answered in uncompressed bytes: 1000 +
        // 200000 + 99000.
        EXPECT_EQ(stream.Seek(0, TSeekOrigin::soCurrent), text.size());
        stream.Finish();
        EXPECT_EQ(stream.TotalOut(), dest.Size() - 6);
        EXPECT_GT(stream.CompressionRate(), 50.0);
    }
    EXPECT_EQ(dest.Bytes().left(6), QByteArray("prefix"));
    EXPECT_EQ(Decoded(dest.Bytes().mid(6)), text);

    // A small window gives output while writing, and each block is reported.
    TMemoryStream small;
    // Declared outside the block because the handler holds a reference to it and the count is read
    // after the stream is gone.
    int progress = 0;
    {
        TBrotliCompressionStream stream(small, TBrotliCompressionLevel::bcMin, 10);
        stream.OnProgress = [&](TStream&) { ++progress; };
        stream.WriteBytes(text);
    }
    EXPECT_GT(progress, 0);
    EXPECT_EQ(Decoded(small.Bytes()), text);
}

TEST_F(BrotliCompressionStreamTest, InvalidOperations) {
    TMemoryStream dest;
    TBrotliCompressionStream stream(dest);
    const QByteArray text = SampleText(1000);
    stream.WriteBytes(text);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soCurrent), 1000);
    EXPECT_EQ(stream.Position(), 1000);
    EXPECT_EQ(stream.CompressionRate() > 0, true);
    const QString invalid =
        QStringLiteral("EBrotliCompressionError: Invalid Brotli stream operation");
    char buffer[4];
    EXPECT_EQ(test::MessageOf([&] { stream.Read(buffer, 4); }), invalid);
    EXPECT_EQ(test::MessageOf([&] { stream.Seek(0, TSeekOrigin::soBeginning); }), invalid);
    EXPECT_EQ(test::MessageOf([&] { stream.Seek(5, TSeekOrigin::soCurrent); }), invalid);
    stream.Finish();
    EXPECT_EQ(test::MessageOf([&] { stream.WriteBytes("more"); }), invalid);
    // The refused calls, including the write after Finish, must have left no trace in the output.
    EXPECT_EQ(Decoded(dest.Bytes()), text);
    // Created only after dest has been decoded, because even an unused stream writes to its
    // destination when destroyed.
    TBrotliCompressionStream unused(dest);
    EXPECT_EQ(unused.CompressionRate(), 0.0);
}

// A destination that takes nothing, like a full disk.
class TFullStream : public TMemoryStream {
public:
    // Returns zero instead of throwing, so the EWriteError expected below has to come from the
    // calling code.
    int64_t Write(const void*, int64_t) override { return 0; }
};

TEST_F(BrotliCompressionStreamTest, FinishReportsAFailingDestinationTheDestructorDoesNot) {
    TFullStream dest;
    {
        TBrotliCompressionStream stream(dest);
        stream.WriteBytes(SampleText(1000));
        EXPECT_EQ(test::MessageOf([&] { stream.Finish(); }), "EWriteError: Stream write error");
    }
    // Without a Finish call the destructor itself meets the failure; an exception escaping a
    // destructor would normally end the process.
    EXPECT_NO_THROW({
        TBrotliCompressionStream stream(dest);
        stream.WriteBytes(SampleText(1000));
    });
}

}  // namespace
}  // namespace qm
