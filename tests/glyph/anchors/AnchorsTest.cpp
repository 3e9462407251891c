// Anchor points, anchor lists and anchor classes: NULL slots, matching,
// locking, flags, the stream forms and the 16-bit clamping of coordinates.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <limits>

#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/Anchors.h"
#include "layout/LayoutExceptions.h"
#include "rtl/Exceptions.h"

namespace qm::test {
namespace {

// Checks single anchors, anchor lists and anchor classes by themselves, with no font or glyph.
// Most tests build their points with this helper, change or stream them, and compare the result
// through SameCoord or Matches. Tests with several similar inputs run a table of cases and name
// the failing case in the message. A NULL anchor still has coordinates in its fields, which is why
// the helper takes both.
TOTGPOSAnchor Anchor(int16_t aX, int16_t aY, bool aNull = false) {
    TOTGPOSAnchor anchor;
    anchor.fXCoord = aX;
    anchor.fYCoord = aY;
    anchor.fIsNULL = aNull;
    return anchor;
}

TEST(AnchorListTest, ForceAnchorPadsWithNullAndCompactKeepsInnerNulls) {
    TOTGPOSAnchorList list;
    TOTGPOSAnchor* anchor = list.ForceAnchor(2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(anchor, list.Items(2));
    EXPECT_TRUE(list.Items(0)->fIsNULL);
    EXPECT_TRUE(list.Items(1)->fIsNULL);
    EXPECT_FALSE(list.Items(2)->fIsNULL);
    // The last anchor is defined, so the NULL ones before it must stay to keep it at index 2.
    list.Compact();
    EXPECT_EQ(list.Count(), 3);
    list.DeleteAnchor(2);
    // With index 2 deleted the list has only NULL anchors, and the whole of it goes.
    list.Compact();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.ValidAnchor(0));
    // A non-null start value, never dereferenced, makes visible that a failed lookup resets the
    // pointer.
    TOTGPOSAnchor* found = reinterpret_cast<TOTGPOSAnchor*>(1);
    EXPECT_FALSE(list.ValidAnchor(5, found));
    EXPECT_EQ(found, nullptr);
}

TEST(AnchorTest, Matching) {
    const TOTGPOSAnchor null1 = Anchor(1, 2, true);
    const TOTGPOSAnchor null2 = Anchor(30, 40, true);
    const TOTGPOSAnchor a = Anchor(10, 20);
    const TOTGPOSAnchor same = Anchor(10, 20);
    const TOTGPOSAnchor other = Anchor(10, 21);
    struct TCase {
        const char* Name;
        const TOTGPOSAnchor* Left;
        const TOTGPOSAnchor* Right;
        bool Expected;
    } cases[] = {
        {"two NULL anchors, any coordinates", &null1, &null2, true},
        {"NULL against defined", &null1, &a, false},
        {"defined against NULL", &a, &null1, false},
        {"equal points", &a, &same, true},
        {"different points", &a, &other, false},
        {"defined against nothing", &a, nullptr, false},
        {"NULL against nothing", &null1, nullptr, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Left->Matches(c.Right), c.Expected) << c.Name;
    EXPECT_TRUE(a.SameCoord(10, 20));
    // The stored coordinates are equal, but a NULL anchor is at no point.
    EXPECT_FALSE(null1.SameCoord(1, 2));
    // The difference is this anchor minus the argument: 10 - 10 = 0 and 21 - 20 = 1.
    EXPECT_EQ(other.Diff(a), (TPoint{0, 1}));
}

TEST(AnchorTest, ALockedAnchorIgnoresMovesButFollowsAssign) {
    TOTGPOSAnchor anchor = Anchor(100, 200);
    anchor.Lock(true);
    anchor.Move(5, 5);
    TCM m;
    TranslationMatrix(m, 50, 50);
    anchor.TransMatrix(m);
    EXPECT_TRUE(anchor.SameCoord(100, 200));
    // Assign copies the coordinates past the lock and leaves the lock as it was, although the
    // source is unlocked.
    anchor.Assign(Anchor(7, 8));
    EXPECT_TRUE(anchor.SameCoord(7, 8));
    EXPECT_TRUE(anchor.Locked());
    anchor.Lock(false);
    // 7 + 3 = 10 and 8 - 8 = 0; the translation below then adds 50 to each.
    anchor.Move(TPoint{3, -8});
    EXPECT_TRUE(anchor.SameCoord(10, 0));
    anchor.TransMatrix(m);
    EXPECT_TRUE(anchor.SameCoord(60, 50));
}

TEST(AnchorTest, FlagsAfterClearingAndInheritedRemoval) {
    TOTGPOSAnchorList list;
    TOTGPOSAnchor* inherited = list.ForceAnchor(0);
    inherited->AutoAttached();
    inherited->Lock(true);
    inherited->UsedByOther();
    TOTGPOSAnchor* own = list.ForceAnchor(1);
    own->Lock(true);
    // The automatic mark turns into afWasInherited, while the lock and the used flag are dropped.
    // Without that trace RemoveInheritedAnchors could not tell the two anchors apart.
    list.ClearInternalFlags();
    EXPECT_EQ(inherited->fFlags, TAnchorFlags({afWasInherited}));
    EXPECT_TRUE(own->fFlags.IsEmpty());
    list.RemoveInheritedAnchors();
    // The slot becomes NULL and is not removed, so the other anchor remains at index 1.
    EXPECT_TRUE(inherited->fIsNULL);
    EXPECT_FALSE(own->fIsNULL);
    own->Ref();
    // Ref and ReferenceAnchor raise the same counter, giving 2. For the NULL anchor at index 0 the
    // call counts nothing.
    list.ReferenceAnchor(1);
    list.ReferenceAnchor(0);
    EXPECT_EQ(own->fRefCount, 2);
    EXPECT_EQ(inherited->fRefCount, 0);
}

TEST(AnchorTest, AnchorRecordFormatsConsumeTheirSize) {
    struct TCase {
        const char* Hex;
        int64_t Consumed;
    } cases[] = {
        {"0001 0010 FFF0 AAAA", 6},
        {"0002 0010 FFF0 0003 AAAA", 8},
        {"0003 0010 FFF0 0000 0000", 6},
    };
    // The words are big-endian: a format, then 16 and -16. The position shows where reading stops:
    // format 2 takes one more word, while for format 3 the two words after the coordinates stay
    // unread.
    for (const TCase& c : cases) {
        TMemoryStream stream;
        const QByteArray bytes = Hex(c.Hex);
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        TOTGPOSAnchor anchor;
        anchor.LoadFromStreamInternal(stream);
        EXPECT_EQ(stream.Position(), c.Consumed) << c.Hex;
        EXPECT_TRUE(anchor.SameCoord(16, -16)) << c.Hex;
    }
    TMemoryStream written;
    Anchor(-2, 300).SaveToStream(written);
    // Writing uses format 1; -2 becomes FFFE and 300 becomes 012C.
    EXPECT_EQ(written.Bytes(), Hex("0001 FFFE 012C"));
}

TEST(AnchorTest, CoordinatesClampInsteadOfWrapping) {
    TCM scale;
    IdentityMatrix(scale);
    // 20000 * 3 = 60000 is beyond 32767. The huge delta does not fit any integer type either, so
    // the limit has to be applied before the conversion from floating point.
    MatrixScaleUniform(scale, 3);
    struct TCase {
        const char* Name;
        std::function<void(TOTGPOSAnchor&)> Change;
        int16_t X;
        int16_t Y;
    } cases[] = {
        {"Move", [](TOTGPOSAnchor& a) { a.Move(40000, -40000); }, 32767, -32768},
        {"TransMatrix", [&](TOTGPOSAnchor& a) { a.TransMatrix(scale); }, 32767, -32768},
        {"Move by a huge delta", [](TOTGPOSAnchor& a) { a.Move(1e300, -1e300); }, 32767, -32768},
    };
    for (const TCase& c : cases) {
        TOTGPOSAnchor anchor = Anchor(20000, -20000);
        c.Change(anchor);
        EXPECT_EQ(anchor.fXCoord, c.X) << c.Name;
        EXPECT_EQ(anchor.fYCoord, c.Y) << c.Name;
    }
    // A GY14 record with Single coordinates far outside the range.
    TMemoryStream stream;
    // False marks the anchor as defined, so the coordinates after it count.
    WriteBoolean(stream, false);
    WriteSingle(stream, 1e6f);
    WriteSingle(stream, -70000.4f);
    stream.SetPosition(0);
    TOTGPOSAnchor read;
    read.LoadFromStreamGY14(stream);
    EXPECT_TRUE(read.SameCoord(32767, -32768));
}

TEST(AnchorListTest, StreamFormsRoundTrip) {
    TOTGPOSAnchorList list;
    list.ForceAnchor(0)->SetCoord(-5, 700);
    // Index 1 is left as a NULL slot between two defined ones, so the round trip covers both
    // kinds.
    list.ForceAnchor(2)->SetCoord(32767, -32768);
    using Save = void (TOTGPOSAnchorList::*)(TStream&) const;
    using Load = void (TOTGPOSAnchorList::*)(TStream&);
    struct TCase {
        const char* Name;
        Save Writer;
        Load Reader;
        // The count takes 4 bytes and each slot a fixed size, NULL or not: 4 + 3 * 7 = 25 and 4 +
        // 3 * 9 = 31. GY14 needs more because it stores coordinates as 4-byte Singles.
        int64_t Size;
    } cases[] = {
        {"project", &TOTGPOSAnchorList::SaveToStream, &TOTGPOSAnchorList::LoadFromStream,
         4 + 3 * 7},
        {"GY14", &TOTGPOSAnchorList::SaveToStreamGY14, &TOTGPOSAnchorList::LoadFromStreamGY14,
         4 + 3 * 9},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream;
        (list.*c.Writer)(stream);
        EXPECT_EQ(stream.Size(), c.Size) << c.Name;
        stream.SetPosition(0);
        TOTGPOSAnchorList copy;
        (copy.*c.Reader)(stream);
        EXPECT_TRUE(copy.Matches(&list)) << c.Name;
    }
    // GY14 reading appends; project reading replaces.
    TMemoryStream gy14;
    list.SaveToStreamGY14(gy14);
    gy14.SetPosition(0);
    TOTGPOSAnchorList appended;
    // One anchor is present before reading, so three appended ones make four.
    appended.ForceAnchor(0);
    appended.LoadFromStreamGY14(gy14);
    EXPECT_EQ(appended.Count(), 4);

    TMemoryStream legacy;
    // A little-endian count of 2, then big-endian records of different length: format 1 with 1, 2
    // in 6 bytes and format 2 with 3, 4 and a point number in 8, in all 4 + 6 + 8 = 18.
    legacy.WriteBuffer(Hex("02000000 0001 0001 0002 0002 0003 0004 0005").constData(), 18);
    legacy.SetPosition(0);
    TOTGPOSAnchorList old;
    old.LoadFromStreamLegacyV2(legacy);
    ASSERT_EQ(old.Count(), 2);
    EXPECT_TRUE(old.Items(1)->SameCoord(3, 4));
}

TEST(AnchorListTest, CountsBeyondTheBytesLeftAreRejected) {
    TMemoryStream stream;
    // One million anchors are announced but a single byte follows. The count is checked before
    // slots are made, so the list is still empty after the exception.
    WriteInteger(stream, 1000000);
    WriteBoolean(stream, false);
    using Load = void (TOTGPOSAnchorList::*)(TStream&);
    for (Load reader : {&TOTGPOSAnchorList::LoadFromStream, &TOTGPOSAnchorList::LoadFromStreamGY14,
                        &TOTGPOSAnchorList::LoadFromStreamLegacyV2}) {
        stream.SetPosition(0);
        TOTGPOSAnchorList list;
        EXPECT_THROW((list.*reader)(stream), EFeatureSetException);
        EXPECT_EQ(list.Count(), 0);
    }
    stream.Clear();
    // A negative count is refused in the same way.
    WriteInteger(stream, -1);
    stream.SetPosition(0);
    TOTGPOSAnchorList list;
    EXPECT_THROW(list.LoadFromStream(stream), EFeatureSetException);
}

TEST(AnchorClassTest, NamesTypesAndTheCursiveClass) {
    const TAnchorClass first;
    const TAnchorClass second;
    const QRegularExpression pattern(QStringLiteral("^Anchor_[0-9A-F]{8}$"));
    EXPECT_TRUE(pattern.match(first.Name()).hasMatch()) << first.Name().toStdString();
    // Serial numbers: the next class is named by the next number.
    EXPECT_EQ(second.Name().mid(7).toUInt(nullptr, 16),
              first.Name().mid(7).toUInt(nullptr, 16) + 1);

    const TAnchorClassCursive cursive;
    EXPECT_EQ(cursive.Name(), "Cursive");
    EXPECT_TRUE(cursive.fIsCursive);
    EXPECT_EQ(cursive.fId, -1);
    // True asks for the mark side, which the cursive class calls Entry, and false for the base
    // side, its Exit.
    EXPECT_EQ(cursive.TypeName(true), "Entry");
    EXPECT_EQ(cursive.TypeName(false), "Exit");
    EXPECT_EQ(first.TypeName(true), "Mark");
    EXPECT_EQ(first.TypeName(false), "Base");

    TAnchorClass named;
    named.SetName(QStringLiteral("top (1)/{x}"));
    // The space, brackets, slash and braces are dropped, while letters and digits stay in order.
    named.ForceValidName();
    EXPECT_EQ(named.Name(), "top1x");
}

}  // namespace
}  // namespace qm::test
