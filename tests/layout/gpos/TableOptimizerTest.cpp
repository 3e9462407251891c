#include <gtest/gtest.h>

#include "fontdata/StreamPrimitives.h"
#include "layout/gpos/TableOptimizer.h"
#include "rtl/Streams.h"

namespace qm::test {
namespace {

// A table of aHeader bytes whose first word is an offset to each piece in turn.
struct TWritten {
    QByteArray bytes;
    QString error;
};

TWritten WriteTable(int64_t aHeader, const QList<QByteArray>& aPieces, bool aCompact,
                    bool aDummy = false) {
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0, aCompact);
    optimizer.SetDummyMode(aDummy);
    for (qsizetype i = 0; i < aPieces.size(); ++i)
        WriteUInt16BE(stream, uint16_t(optimizer.OptStoreBytes(stream, stream.Position(), ofuint16,
                                                               aPieces[i])));
    while (stream.Position() < aHeader)
        WriteByte(stream, 0xEE);
    TWritten result;
    try {
        optimizer.ProcessAll(stream, 0);
    } catch (const TableOptimizerOffsetException& e) {
        result.error = e.Message();
    }
    result.bytes = stream.Bytes();
    return result;
}

TEST(TableOptimizerTest, PiecesAreAppendedAndOffsetsPatched) {
    const TWritten plain = WriteTable(4, {"\x01\x02", "\x01\x02"}, false);
    EXPECT_EQ(plain.bytes.toHex(),
              "000400060102"
              "0102");
    // Compact storage finds the second inside the first.
    const TWritten compact = WriteTable(4, {"\x01\x02", "\x01\x02"}, true);
    EXPECT_EQ(compact.bytes.toHex(), "000400040102");
}

TEST(TableOptimizerTest, CompactStorageOverlapsTheTail) {
    // The longest piece goes first; the next shares its last two bytes.
    const TWritten compact =
        WriteTable(4, {QByteArray::fromHex("ccdd"), QByteArray::fromHex("aabbcc")}, true);
    EXPECT_EQ(compact.bytes.toHex(),
              "00060004"
              "aabbccdd");
}

TEST(TableOptimizerTest, DummySizesEqualRealSizes) {
    const QList<QByteArray> pieces{QByteArray(300, 'a'), QByteArray(7, 'b'), QByteArray(300, 'a')};
    for (bool compact : {false, true}) {
        const TWritten real = WriteTable(10, pieces, compact);
        const TWritten dummy = WriteTable(10, pieces, compact, true);
        EXPECT_EQ(real.bytes.size(), dummy.bytes.size());
        TMemoryStream stream;
        TTableOptimizer measuring(compact);
        for (const QByteArray& piece : pieces)
            measuring.OptStoreBytes(stream, 0, ofuint16, piece);
        EXPECT_EQ(measuring.StreamSize(), real.bytes.size() - 10);
        // Measuring leaves the pieces to be placed.
        EXPECT_EQ(measuring.StreamSize(), real.bytes.size() - 10);
    }
}

TEST(TableOptimizerTest, OffsetLimits) {
    // A piece placed at 65535 still fits its 16-bit field.
    const TWritten fits = WriteTable(65535, {"\x05"}, false);
    EXPECT_TRUE(fits.error.isEmpty());
    EXPECT_EQ(fits.bytes.left(2).toHex(), "ffff");
    const TWritten over = WriteTable(65536, {"\x05"}, false);
    EXPECT_EQ(over.error,
              "TTableOptimizerBase Offset out of ofuint16 bounds (65536)! Do consider enabling "
              "Optimize storage of OpenType layout features from the Options dialog, and then try "
              "again.");
    EXPECT_EQ(WriteTable(65536, {"\x05"}, true).error,
              "TTableOptimizerBase Offset out of ofuint16 bounds (65536)!");
    EXPECT_TRUE(WriteTable(65536, {"\x05"}, false, true).error.isEmpty());
}

TEST(TableOptimizerTest, OtherStreamsAreRefused) {
    TMemoryStream table;
    TMemoryStream other;
    TTableOptimizer optimizer(&table, 0);
    EXPECT_EQ(MessageOf([&] { optimizer.OptStoreBytes(other, 0, ofuint16, "x"); }),
              "Exception: TTableOptimizer.CheckStream Mismatch!");
}

// A structured piece equal to an earlier one shares its place.
class TTestRecursive : public TTableOptimizerRecursive {
public:
    TTestRecursive(int64_t aPosition, uint16_t aValue)
        : TTableOptimizerRecursive(ofuint16, aPosition, 0), fValue(aValue) {}
    void WriteContent(TStream& aStream) override { WriteUInt16BE(aStream, fValue); }
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override {
        const auto* other = dynamic_cast<const TTestRecursive*>(&aEntry);
        return other != nullptr && other->fValue == fValue;
    }

private:
    uint16_t fValue;
};

TEST(TableOptimizerTest, EqualStructuredPiecesAreShared) {
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    for (int i = 0; i < 3; ++i)
        WriteUInt16BE(
            stream,
            uint16_t(optimizer.OptStoreRecursive(
                stream, std::make_unique<TTestRecursive>(stream.Position(), i == 1 ? 9 : 7))));
    optimizer.ProcessAll(stream, 0);
    EXPECT_EQ(stream.Bytes().toHex(), "00060008000600070009");
}

}  // namespace
}  // namespace qm::test
