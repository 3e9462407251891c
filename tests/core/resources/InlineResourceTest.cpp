/*
 * Checks the stored form of a single resource, a 64-byte banner followed by the plain bytes, by
 * writing it with WriteData and reading it back with ReadData. Bad or absent input has to leave a
 * marker text in the resource in place of its old content.
 */
#include <gtest/gtest.h>

#include "core/resources/InlineResource.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

QByteArray Content(TorvResourceInline& aResource) {
    TMemoryStream& stream = aResource.Resource().MemoryStream;
    EXPECT_EQ(stream.Position(), 0);
    return stream.Bytes();
}

TEST(ResourceInline, StoredFormIsTheBannerThenTheBytes) {
    TorvResourceInline source;
    source.Resource().MemoryStream.WriteBytes(QByteArray("0028; 0029\n", 11));
    TMemoryStream stored;
    source.WriteData(stored);
    const QByteArray bytes = stored.Bytes();
    ASSERT_EQ(bytes.size(), 64 + 11);
    EXPECT_EQ(uint8_t(bytes[0]), 63);
    EXPECT_TRUE(bytes.mid(1, 63).contains("Orvanta"));
    EXPECT_EQ(bytes.mid(64), "0028; 0029\n");

    TorvResourceInline copy;
    // Writing left the position at the end, so without this step ReadData would find nothing to
    // read.
    stored.SetPosition(0);
    copy.ReadData(stored);
    EXPECT_EQ(Content(copy), "0028; 0029\n");
}

TEST(ResourceInline, ABannerAloneGivesAnEmptyResource) {
    TorvResourceInline source;
    TMemoryStream stored;
    source.WriteData(stored);
    ASSERT_EQ(stored.Size(), 64);
    TorvResourceInline copy;
    // Old content is put in first, so an empty result proves that reading replaces it.
    copy.Resource().MemoryStream.WriteBytes("left over");
    stored.SetPosition(0);
    copy.ReadData(stored);
    EXPECT_EQ(Content(copy), QByteArray());
}

// The marker text after its length, 22 as a 16-bit little-endian number.
TEST(ResourceInline, BadStoredFormsGiveTheCorruptMarker) {
    const QByteArray marker = QByteArray("\x16\x00", 2) + "Corrupt resource data.";
    ASSERT_EQ(marker.size(), 24);
    QByteArray foreign(1, char(63));
    foreign += QByteArray("Someone else's banner").leftJustified(63, ' ') + "data";
    // The length byte promises 63 characters but only 7 follow.
    QByteArray shortBanner(1, char(63));
    shortBanner += "Orvanta";
    for (const QByteArray& data : {QByteArray(), foreign, shortBanner}) {
        TorvResourceInline resource;
        resource.Resource().MemoryStream.WriteBytes("left over");
        TMemoryStream stream(data);
        resource.ReadData(stream);
        EXPECT_EQ(Content(resource), marker);
    }
    TorvResourceInline missing;
    // A resource that cannot be found gives the same marker as a damaged one.
    missing.LoadFromResourceFile(":/no/such/resource");
    EXPECT_EQ(Content(missing), marker);
}

}  // namespace
}  // namespace qm
