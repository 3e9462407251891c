/*
 * Checks the list of coloured tags, the tag object that refers to a row of that list or holds a
 * colour of its own, and the colour conversions beside them. Both list and object are saved to
 * memory streams and read back, and cut or oversized streams must raise a read error. Change
 * callbacks are counted to pin down which operations report a change. An object made with a
 * settings list looks its colour up there by index, so the list has to outlive it.
 */
#include <gtest/gtest.h>

#include "fontdata/registries/TagSettings.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

TEST(TagSettingsTest, DefaultsAndForceColor) {
    TTagSettings tags;
    ASSERT_EQ(tags.Count(), 5);
    EXPECT_EQ(tags.Items(0)->fTagDescription, QStringLiteral("Important"));
    // This colour is already in row 0, so its index is returned and the count stays at five.
    EXPECT_EQ(tags.ForceColor(0xFFFF6666), 0);
    EXPECT_EQ(tags.Count(), 5);
    // An unlisted colour is appended and its new index returned. Its description is a numbered one
    // here, while the colour added next is recognised as "Red".
    EXPECT_EQ(tags.ForceColor(0xFFFF0000), 5);
    EXPECT_EQ(tags.Items(5)->fTagDescription, QStringLiteral("Tag 5"));
    EXPECT_EQ(tags.ForceColor(0xFFFF9999), 6);
    EXPECT_EQ(tags.Items(6)->fTagDescription, QStringLiteral("Red"));
    EXPECT_EQ(tags.TagColor(6), 0xFFFF9999u);
    // With seven rows, 7 is just past the end; it and -1 give colour 0 and do not raise.
    EXPECT_EQ(tags.TagColor(7), 0u);
    EXPECT_EQ(tags.TagColor(-1), 0u);
    EXPECT_EQ(tags.Items(2)->DefaultIndex(), 2);
    // Rows that did not come with the list report -1 as their default index.
    EXPECT_EQ(tags.Items(5)->DefaultIndex(), -1);
    tags.InitGlyphs();
    EXPECT_EQ(tags.Count(), 12);
    EXPECT_EQ(tags.Items(11)->fTagDescription, QStringLiteral("Dark Gray"));
    tags.RebuildIds();
    EXPECT_EQ(tags.Items(11)->fItemIndex, 11);
}

TEST(TagSettingsTest, ColourNamesTakeTheLastNearRow) {
    // Cyan appears twice; 0xFFFF99 and 0xFFCD99 are 52 apart, so only one is near.
    EXPECT_EQ(ColorName(0xFF99FFFF), QStringLiteral("Cyan"));
    EXPECT_EQ(ColorName(0xFFF7FF00), QStringLiteral("Yellow"));
    EXPECT_EQ(ColorName(0xFF123456), QString());
}

TEST(TagSettingsTest, StreamRoundTripAndOtherVersions) {
    TTagSettings tags;
    tags.ForceColor(0xFF010203);
    tags.Items(0)->fTagDescription = QStringLiteral("Wichtig \u00E4\U0001F600");
    TMemoryStream stream;
    tags.SaveToStream(stream);
    // 8 bytes of header, then for each of six rows 4 bytes of colour and 4 of length, then the
    // texts at two bytes a unit. The first text has 11 units because the emoji takes a surrogate
    // pair.
    EXPECT_EQ(stream.Size(), 8 + 6 * 8 + 2 * (11 + 10 + 9 + 6 + 9 + 5));

    TTagSettings copy;
    int changes = 0;
    // Loading does not call this handler, while the assignment further down calls it once.
    copy.fOnChange = [&](TTagSettings*) { ++changes; };
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 6);
    EXPECT_EQ(copy.Items(0)->fTagDescription, tags.Items(0)->fTagDescription);
    EXPECT_EQ(copy.TagColor(5), 0xFF010203u);
    EXPECT_EQ(changes, 0);
    copy.Assign(TTagSettings());
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_EQ(changes, 1);

    QByteArray bytes = stream.Bytes();
    // The first byte belongs to the version. Another version than the saved one empties the list,
    // which held five rows before, and raises nothing.
    bytes[0] = 2;
    TBytesStream other(bytes);
    copy.LoadFromStream(other);
    EXPECT_EQ(copy.Count(), 0);
}

TEST(TagSettingsTest, HostileStreamsRaiseReadErrors) {
    // A description longer than the stream is refused before anything is allocated.
    QByteArray bytes("\x01\0\0\0\x01\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 16);
    // The bytes announce one row, with a colour and then a length of 0x7FFFFFFF units that the
    // 16-byte stream cannot contain.
    TBytesStream stream(bytes);
    TTagSettings tags;
    EXPECT_THROW(tags.LoadFromStream(stream), EReadError);
    // Five rows are announced and the stream ends right after the header.
    TBytesStream truncated(QByteArray("\x01\0\0\0\x05\0\0\0", 8));
    EXPECT_THROW(tags.LoadFromStream(truncated), EReadError);
}

// A stream cut inside a fixed field raises instead of reading the field as zero.
TEST(TagSettingsTest, CutStreamsRaiseReadErrors) {
    // The cuts fall before and inside the version, inside the row count, and inside a later row,
    // so each kind of fixed field is met half read.
    const QByteArray settingsCuts[] = {
        QByteArray(),
        QByteArray("\x01\0\0", 3),
        QByteArray("\x01\0\0\0\x01\0", 6),
        // The second entry stops inside the length of its description.
        QByteArray("\x01\0\0\0\x02\0\0\0"
                   "\x66\x66\xFF\xFF\x01\0\0\0A\0"
                   "\x66\x66\xFF\xFF\0\0",
                   24),
    };
    for (const QByteArray& bytes : settingsCuts) {
        TBytesStream stream(bytes);
        TTagSettings tags;
        EXPECT_THROW(tags.LoadFromStream(stream), EReadError) << bytes.size() << " bytes";
    }
    // A complete object takes 6 bytes, so the last field lacks one. The type must still be ttNone
    // afterwards, although its own bytes were there to read.
    TBytesStream cutObject(QByteArray("\x02\0\x01\0\0", 5));
    TTagObject tag(nullptr);
    EXPECT_THROW(tag.LoadFromStream(cutObject), EReadError);
    EXPECT_EQ(tag.TagType(), ttNone);
}

TEST(TagSettingsTest, TagObjects) {
    TTagSettings tags;
    TTagObject tag(&tags);
    int changes = 0;
    tag.fOnChange = [&] { ++changes; };
    EXPECT_EQ(tag.TagIndex(), -1);
    EXPECT_FALSE(tag.Available());
    tag.SetTagIndex(1);
    EXPECT_EQ(tag.TagType(), ttIndex);
    EXPECT_EQ(tag.TagColor(), 0xFFFFC066u);
    EXPECT_TRUE(tag.Available());
    // One call changes the type from none to index and also the index itself, and reports twice.
    EXPECT_EQ(changes, 2);
    // The list has five rows, so index 9 yields colour 0 and counts as not available.
    tag.SetTagIndex(9);
    EXPECT_EQ(tag.TagColor(), 0u);
    EXPECT_FALSE(tag.Available());
    tag.SetTagIndex(-1);
    EXPECT_EQ(tag.TagType(), ttNone);

    TTagObject a(&tags), b(&tags);
    EXPECT_TRUE(a.EqualsEx(b));
    a.SetTagColor(0xFF112233);
    b.SetTagColor(0xFF112233);
    // Two objects that hold the same colour directly are not equal in this comparison; two that
    // hold the same index are.
    EXPECT_FALSE(a.EqualsEx(b));
    a.SetTagIndex(2);
    b.SetTagIndex(2);
    EXPECT_TRUE(a.EqualsEx(b));

    changes = 0;
    tag.Assign(a);
    tag.Assign(a);
    // The second assignment brings nothing new and therefore reports nothing.
    EXPECT_EQ(changes, 1);
    TMemoryStream stream;
    tag.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 6);
    TTagObject loaded(&tags);
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(loaded.EqualsEx(a));
}

TEST(TagSettingsTest, ColourHelpers) {
    EXPECT_EQ(AlphaColorLuminance(0xFFFFFFFF), 255);
    EXPECT_EQ(AlphaColorLuminance(0xFF000000), 1);
    // A fully transparent colour is rated like white, whatever its other bytes; opaque black gives
    // 1 and not 0.
    EXPECT_EQ(AlphaColorLuminance(0x00000000), 255);
    // A TColor has red in its lowest byte, the reverse of the alpha colour, so 112233 turns into
    // 332211.
    EXPECT_EQ(AlphaColorToColor(0xFF112233), 0x332211);
    EXPECT_EQ(ColorRed(0x332211), 0x11);
    EXPECT_EQ(ColorGreen(0x332211), 0x22);
    EXPECT_EQ(ColorBlue(0x332211), 0x33);
    EXPECT_EQ(ColorToRGBBytes(0xFF112233), (std::array<uint8_t, 3>{0x11, 0x22, 0x33}));
    EXPECT_EQ(AlphaColorToARGB(0x80112233), (std::array<uint8_t, 4>{0x80, 0x11, 0x22, 0x33}));
    // Channels are limited to 0 and 255 and the alpha stays. 0x10 + 20 is 0x24 and 0xF0 + 20 stops
    // at 0xFF; going down, 0x10 stops at 0 and 0xF0 becomes 0xDC.
    EXPECT_EQ(ColorAddBrightness(0x7F10F0FE, 20), 0x7F24FFFFu);
    EXPECT_EQ(ColorAddBrightness(0x7F10F0FE, -20), 0x7F00DCEAu);
    EXPECT_EQ(ColorToAlphaColor(0x332211), 0xFF112233u);
    EXPECT_EQ(ColorToAlphaColorWithAlpha(0x332211, 0x40), 0x40112233u);
    EXPECT_EQ(ColorToAlphaColor(static_cast<TColor>(0xFF000005)), 0xFFFFFFFFu);  // window
    // Green differs by 4 and blue by 3, so the distance is the root of 16 + 9. The top byte does
    // not take part.
    EXPECT_DOUBLE_EQ(ColorDistance(0x000000, 0x030400), 5.0);
    EXPECT_DOUBLE_EQ(ColorDistance(0xFF000000, 0x00000000), 0.0);
}

}  // namespace
}  // namespace qm
