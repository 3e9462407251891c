/*
 * Tests the containers for font names and the loading of naming blocks from project files.
 * TSingleNameList holds one name in several languages, TNameInfoList holds records found by
 * language and name ID, and TFontNaming reads a block and hands its strings out to a
 * TGlobalMetrics and to the instance name lists passed in. NamingBlock writes such a block for a
 * chosen version with numbered strings, so each check shows which position went to which list.
 */
#include <gtest/gtest.h>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

// AddName appends even when the language is already there, so the four calls give four entries.
// Lookups and ForceName use the first match, which is why "de2" stays untouched below.
TEST(SingleNameList, EntriesByLanguage) {
    TSingleNameList list;
    EXPECT_EQ(list.DefaultName(), QString());
    EXPECT_FALSE(list.ContainsDefault());
    list.AddName(1031, QStringLiteral("de"));
    list.AddName(1031, QStringLiteral("de2"));
    list.SetDefaultName(QStringLiteral("en"));
    list.ForceName(1036, QString());
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.NameByLanguage(1031), QStringLiteral("de"));
    EXPECT_EQ(list.DefaultName(), QStringLiteral("en"));
    EXPECT_EQ(list.NonDefaultCount(), 3);
    list.ForceName(1031, QStringLiteral("DE"));
    EXPECT_EQ(list.Items(0)->Value, QStringLiteral("DE"));
    EXPECT_EQ(list.Items(1)->Value, QStringLiteral("de2"));

    TIntegerList languages;
    // 1033 is put in beforehand to show that collecting appends only what is new: 1033 isn't
    // repeated, and 1031 comes once despite its two entries.
    languages.Add(1033);
    list.CollectLanguages(languages);
    EXPECT_EQ(std::vector<int32_t>(languages.begin(), languages.end()),
              (std::vector<int32_t>{1033, 1031, 1036}));

    list.ClearEmpty();
    // The 1036 entry had an empty string, so ClearEmpty took it out.
    EXPECT_EQ(list.FindName(1036), nullptr);
    // Deletes both 1031 entries, not just the first, which leaves only the default.
    list.DeleteName(1031);
    EXPECT_EQ(list.Count(), 1);
    list.AddName(1031, QStringLiteral("x"));
    list.ClearNonDefault();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Items(0)->IsDefault());
}

TEST(SingleNameList, SameSortsBothLists) {
    TSingleNameList a, b;
    a.AddName(1036, QStringLiteral("fr"));
    a.AddName(1033, QStringLiteral("en"));
    b.AddName(1033, QStringLiteral("en"));
    b.AddName(1036, QStringLiteral("fr"));
    // Same compares regardless of order by sorting, so it changes the lists it compares:
    // afterwards 1033 stands first in a. An index taken before the call may no longer fit.
    EXPECT_TRUE(a.Same(b));
    EXPECT_EQ(a.Items(0)->Language, 1033);
    b.ForceName(1036, QStringLiteral("FR"));
    EXPECT_FALSE(a.Same(b));
    b.AddName(1031, QStringLiteral("de"));
    EXPECT_FALSE(a.Same(b));
}

TEST(SingleNameList, StreamForms) {
    TSingleNameList list;
    list.AddName(1033, QStringLiteral("Regular"));
    list.AddName(1031, QString());
    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.SetPosition(0);
    TSingleNameList back;
    // This entry must vanish, since loading replaces the content and doesn't add to it.
    back.AddName(1, QStringLiteral("old"));
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->Value, QStringLiteral("Regular"));
    EXPECT_EQ(back.Items(1)->Language, 1031);

    TMemoryStream older;
    // The older form has an extra number, here 77, between language and string. Passing true makes
    // the reader skip it; without that it would be taken for part of the string data.
    WriteInteger(older, 1);
    WriteInteger(older, 1036);
    WriteInteger(older, 77);
    WriteUnicodeString(older, QStringLiteral("Gras"));
    older.SetPosition(0);
    back.LoadFromStream(older, true);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.NameByLanguage(1036), QStringLiteral("Gras"));

    // A count beyond the bytes left is refused before anything is allocated.
    TMemoryStream bad;
    // The count claims 100000000 entries, yet only the four bytes of one language number follow.
    WriteInteger(bad, 100000000);
    WriteInteger(bad, 1033);
    bad.SetPosition(0);
    EXPECT_THROW(back.LoadFromStream(bad), EReadError);
}

TEST(NameInfoList, RecordsPerLanguageAndName) {
    TNameInfoList list;
    list.AddName(1033, 256, QStringLiteral("a"));
    // The pair of language and ID is the key here, so this replaces "a" and the count ends at 3.
    // TSingleNameList would have kept both.
    list.AddName(1033, 256, QStringLiteral("b"));
    list.AddName(1031, 2, QStringLiteral("c"));
    list.SetDefaultName(2, QStringLiteral("d"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.DefaultName(256), QStringLiteral("b"));
    EXPECT_TRUE(list.Exists(1031, 2));
    EXPECT_FALSE(list.Exists(1031, 256));

    TSingleNameList names;
    names.ForceName(QStringLiteral("en"));
    names.AddName(1036, QStringLiteral("fr"));
    // Only the French entry is taken over under ID 17. The default name in 1033 is left to the
    // caller.
    list.AddNonDefault(names, 17);
    EXPECT_EQ(list.FindByLangName(1036, 17)->NameString, QStringLiteral("fr"));
    EXPECT_FALSE(list.Exists(1033, 17));

    // Sorts by ID and then by language: 2/1031, 2/1033, 17/1036, 256/1033. That puts "fr" at index
    // 2 in the checks below.
    list.SortByNameId();
    EXPECT_EQ(list.Items(0)->NameID, 2);
    EXPECT_EQ(list.Items(0)->LanguageID, 1031);
    EXPECT_EQ(list.Items(1)->LanguageID, 1033);
    EXPECT_EQ(list.Items(3)->NameID, 256);

    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.SetPosition(0);
    TNameInfoList back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), list.Count());
    EXPECT_EQ(back.Items(2)->NameString, QStringLiteral("fr"));

    back.DeleteByLanguageName(1036, 17);
    EXPECT_FALSE(back.Exists(1036, 17));
    TNameInfoList copy;
    copy.Assign(back);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(NameInfoList, UpdateTagsToV5) {
    TNameInfoList list;
    // All four variables stand in one string with mixed case, so matching has to ignore case. The
    // new <Font Family> has the spelling of an old variable, so a result must not be replaced a
    // second time.
    list.AddName(1033, 1,
                 QStringLiteral("<font family> <Font Family Not Localized> <Font Subfamily> "
                                "<FONT SUBFAMILY NOT LOCALIZED>"));
    list.UpdateTagsToV5();
    EXPECT_EQ(list.Items(0)->NameString,
              QStringLiteral("<Font Family Localized> <Font Family> <Localized> <Font Subfamily>"));
}

struct InstanceLists {
    TSingleNameList Full, Family, Subfamily, Style, WWSFamily, WWSSubfamily, Version, UniqueID,
        PostScript, CID, Compatible;
    // Returns pointers to this object's own lists in the order the aggregate expects, so the
    // object has to outlive the load that fills them.
    TVarInstanceNameLists Lists() {
        return {&Full,    &Family,   &Subfamily,  &Style, &WWSFamily, &WWSSubfamily,
                &Version, &UniqueID, &PostScript, &CID,   &Compatible};
    }
};

// The custom records exist from version 3 and the flag from version 4. The strings s1, s2 and so
// on follow, and the caller has to ask for as many as that version holds.
QByteArray NamingBlock(int32_t aVersion, int aStringCount) {
    TMemoryStream s;
    WriteInteger(s, aVersion);
    if (aVersion > 2) {
        TNameInfoList custom;
        custom.AddName(1036, 1, QStringLiteral("Famille"));
        custom.AddName(1033, 25, QStringLiteral("<Font Family>"));
        custom.SaveToStream(s);
    }
    if (aVersion > 3) WriteBoolean(s, true);
    for (int i = 1; i <= aStringCount; ++i)
        WriteUnicodeString(s, QStringLiteral("s%1").arg(i));
    return s.Bytes();
}

TEST(FontNaming, ProjectBlocksByVersion) {
    {
        TGlobalMetrics gm;
        InstanceLists vi;
        TFontNaming naming;
        // Version 1 holds just three strings, and the lists without one must stay empty.
        TBytesStream stream(NamingBlock(1, 3));
        naming.LoadFromStream(stream, gm, vi.Lists());
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(vi.Full.DefaultName(), QStringLiteral("s1"));
        EXPECT_EQ(vi.Family.DefaultName(), QStringLiteral("s2"));
        EXPECT_EQ(gm.NameCopyright().DefaultName(), QStringLiteral("s3"));
        EXPECT_EQ(vi.Subfamily.Count(), 0);
        EXPECT_EQ(gm.FontName().Count(), 0);
    }
    {
        TGlobalMetrics gm;
        InstanceLists vi;
        TFontNaming naming;
        // The three strings of version 1 are followed by 19 more, s4 to s22, and by three later
        // ones starting with the palette names at s23.
        TBytesStream stream(NamingBlock(7, 3 + 19 + 3));
        naming.LoadFromStream(stream, gm, vi.Lists());
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(vi.Subfamily.DefaultName(), QStringLiteral("s4"));
        EXPECT_EQ(gm.FontName().DefaultName(), QStringLiteral("s5"));
        EXPECT_EQ(vi.Style.DefaultName(), QStringLiteral("s6"));
        EXPECT_EQ(vi.Compatible.DefaultName(), QStringLiteral("s13"));
        EXPECT_EQ(gm.NameSample().DefaultName(), QStringLiteral("s14"));
        EXPECT_EQ(gm.NameDescription().DefaultName(), QStringLiteral("s22"));
        EXPECT_EQ(gm.NamePaletteBackgroundLight().DefaultName(), QStringLiteral("s23"));
        EXPECT_EQ(gm.NamePaletteBackgroundDark().DefaultName(), QStringLiteral("s24"));
        // The custom record of ID 25 is copied in after the block's own string.
        EXPECT_EQ(gm.NameVarPostScriptPrefix().DefaultName(), QStringLiteral("<Font Family>"));
        // The custom record with ID 1 and language 1036 is added to the family list next to the
        // default s2. Both records also stay in the naming object's own list.
        EXPECT_EQ(vi.Family.NameByLanguage(1036), QStringLiteral("Famille"));
        EXPECT_EQ(naming.NameInfoList().Count(), 2);
    }
    {
        // Up to version 4 the custom names still use the old text variables.
        TGlobalMetrics gm;
        InstanceLists vi;
        TFontNaming naming;
        TBytesStream stream(NamingBlock(4, 3 + 19));
        naming.LoadFromStream(stream, gm, vi.Lists());
        EXPECT_EQ(stream.Position(), stream.Size());
        // The same custom record as above now comes out changed, because in a version 4 block
        // <Font Family> still has its old meaning and is rewritten while loading.
        EXPECT_EQ(gm.NameVarPostScriptPrefix().DefaultName(),
                  QStringLiteral("<Font Family Localized>"));
        EXPECT_EQ(gm.NamePaletteBackgroundDark().Count(), 0);
    }
}

}  // namespace
}  // namespace qm
