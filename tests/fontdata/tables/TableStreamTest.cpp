/*
 * Checks that a raw table survives both of its stored forms: the plain bytes, and the Ex form,
 * which puts a four-byte little-endian length in front. The first test saves both ways and reloads
 * the Ex form into a second table. The other covers an empty table and lengths the data cannot
 * satisfy.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "fontdata/tables/TableStream.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

QByteArray Int32LE(int32_t aValue) {
    QByteArray bytes(4, '\0');
    // Lowest byte goes first: 4 becomes 04 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(uint32_t(aValue) >> (8 * i));
    return bytes;
}

}  // namespace

TEST(TableStream, KeepsRawBytes) {
    TTableStream table(TTag("prep-long"));
    EXPECT_EQ(table.TableTag(), TTag("prep"));

    TMemoryStream source(QByteArray("\x01\x02\x03\x04", 4));
    // Starting at position 3 proves that loading rewinds; otherwise only the last byte would
    // arrive.
    source.SetPosition(3);
    table.LoadFromStream(source);
    EXPECT_EQ(table.Stream().Bytes(), QByteArray("\x01\x02\x03\x04", 4)) << "from the beginning";

    TMemoryStream saved;
    table.SaveToStream(saved);
    EXPECT_EQ(saved.Bytes(), QByteArray("\x01\x02\x03\x04", 4));
    TMemoryStream ex;
    table.SaveToStreamEx(ex);
    EXPECT_EQ(ex.Bytes(), QByteArray("\x04\x00\x00\x00\x01\x02\x03\x04", 8));

    TTableStream copy(TTag("prep"));
    ex.SetPosition(0);
    copy.LoadFromStreamEx(ex);
    EXPECT_EQ(copy.Stream().Bytes(), table.Stream().Bytes());
    EXPECT_EQ(ex.Position(), ex.Size());
}

TEST(TableStream, EmptyTableAndHostileCounts) {
    TTableStream empty(TTag("fpgm"));
    TMemoryStream plain, ex;
    empty.SaveToStream(plain);
    empty.SaveToStreamEx(ex);
    EXPECT_EQ(plain.Size(), 0) << "an empty table writes nothing";
    EXPECT_EQ(ex.Bytes(), QByteArray(4, '\0')) << "but its project form has a zero count";

    // Only three bytes follow each count, so a negative, a one-too-large and a huge count must all
    // fail and leave the table empty.
    const QByteArray counts[] = {Int32LE(-1) + "abc", Int32LE(4) + "abc",
                                 Int32LE(0x7FFFFFFF) + "abc"};
    for (const QByteArray& bytes : counts) {
        TMemoryStream in(bytes);
        TTableStream table(TTag("cvt "));
        EXPECT_EQ(MessageOf([&] { table.LoadFromStreamEx(in); }), "EReadError: Stream read error")
            << bytes.toHex().constData();
        EXPECT_EQ(table.Stream().Size(), 0);
    }
}
