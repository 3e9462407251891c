/*
 * Checks the base classes of the font tables: a table that keeps its raw bytes in a memory stream,
 * the tag check in constructors, comparison and assignment, and the font summary items with their
 * list. A small one-byte table stands in for a real subclass, so the base behaviour can be seen
 * without any parsing. The stream positions in the first test matter, because loading, saving and
 * copying treat the current position differently.
 */
#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "fontdata/tables/TableBase.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

// A table of a fixed tag whose stream form is one byte.
class TByteTable : public TFontTable {
public:
    // The check runs while the object is being built, so a wrong tag raises and no table comes
    // into being. The class name is passed along for the message.
    explicit TByteTable(const TTag& aTag) : TFontTable(aTag) {
        CheckTableTag(aTag, TTag("cvt "), "TByteTable");
    }
    void LoadFromStream(TStream& aStream) override { aStream.ReadBuffer(&Value, 1); }
    void SaveToStream(TStream& aStream) override { aStream.WriteBuffer(&Value, 1); }
    uint8_t Value = 0;
};

TEST(TableBase, StreamTableTakesTheWholeStream) {
    const QByteArray bytes("0123456789");
    TMemoryStream window(bytes);
    window.SetPosition(7);
    TStreamTable table(TTag("glyf"));
    // Loading ignores the position 7 and takes all ten bytes, whereas saving below writes from the
    // current position of the target.
    table.LoadFromStream(window);
    EXPECT_EQ(table.MemoryStream().Bytes(), bytes);

    TMemoryStream out;
    out.WriteBytes("ab");
    table.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), QByteArray("ab0123456789"));

    TMemoryStream source(QByteArray("abcdef"));
    source.SetPosition(2);
    // A count copies from the current position, here "cde". A count of 0 means the whole stream
    // from its start, even though the position is now 5.
    table.CopyFrom(source, 3);
    EXPECT_EQ(table.MemoryStream().Bytes(), QByteArray("cde"));
    table.CopyFrom(source, 0);
    EXPECT_EQ(table.MemoryStream().Bytes(), QByteArray("abcdef"));
    source.SetPosition(4);
    // From position 4 just two of the six bytes are left, fewer than the five asked for.
    EXPECT_THROW(table.CopyFrom(source, 5), EReadError);
    table.Clear();
    EXPECT_EQ(table.MemoryStream().Size(), 0);
}

TEST(TableBase, TagsEqualityAndAssign) {
    TStreamTable shortTag(TTag("cvt"));
    EXPECT_EQ(shortTag.TableTag(), TTag("cvt"));
    EXPECT_FALSE(shortTag.IsEmpty());

    try {
        // Three characters are not filled up with a blank, so "cvt" differs from "cvt " and is
        // refused.
        TByteTable wrong(TTag("cvt"));
        ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Creating Fonttable TByteTable with tag cvt"));
    }

    TByteTable a(TTag("cvt ")), b(TTag("cvt "));
    a.Value = 1;
    b.Value = 1;
    // Value is unknown to the base class, so comparison and assignment reach it through the
    // virtual stream methods. A subclass must therefore write and read its complete state.
    EXPECT_TRUE(a.Equals(&b));
    b.Value = 2;
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_TRUE(a.Equals(&a));
    EXPECT_FALSE(a.Equals(nullptr));
    b.Assign(a);
    EXPECT_EQ(b.Value, 1);
}

TEST(TableBase, GeneralFontInfo) {
    TGeneralFontInfoItem item;
    EXPECT_FALSE(item.Selected);
    EXPECT_FALSE(item.IsRegular);
    EXPECT_FALSE(item.IsSymbol);
    item.SetFullFontName(QStringLiteral("  Example Bold \t"));
    // Full name and style lose the blanks around them; the family name keeps them.
    EXPECT_EQ(item.FullFontName(), QStringLiteral("Example Bold"));
    item.SetFontFamilyName(QStringLiteral(" Example "));
    EXPECT_EQ(item.FontFamilyName(), QStringLiteral(" Example "));
    item.SetFontStyle(QStringLiteral(" Bold"));
    EXPECT_EQ(item.FontStyle(), QStringLiteral("Bold"));

    TGeneralFontInfoList list;
    auto add = [&list](const char* aFamily, uint16_t aWeight, uint8_t aItalic) {
        auto* info = list.AddNew<TGeneralFontInfoItem>();
        info->SetFontFamilyName(QString::fromLatin1(aFamily));
        info->Weight = aWeight;
        info->Italic = aItalic;
    };
    add("A", 400, 0);
    add("A", 700, 0);
    add("A", 400, 0);
    add("B", 400, 0);
    add("A", 400, 1);
    add("A", 700, 0);
    // The third and the sixth item repeat family, weight and italic of earlier ones and go. The
    // first of each group stays and the order is kept: A 400, A 700, B 400, A 400 italic.
    list.RemoveFNTDuplicates();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetGeneralFontInfo(1)->Weight, 700);
    EXPECT_EQ(list.GetGeneralFontInfo(2)->FontFamilyName(), QStringLiteral("B"));
    EXPECT_EQ(list.GetGeneralFontInfo(3)->Italic, 1);
}

}  // namespace
}  // namespace qm
