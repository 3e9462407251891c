/*
 * Checks the container that owns a font's tables, and the separate order in which they are placed
 * in the file. Stub tables carrying only a tag and an empty flag are added, removed and listed by
 * index, which must follow the tags. The placement order is a second list, built on request from a
 * list of wanted tags and pointing back into the first. The last tests cover where that list of
 * tags comes from: the built-in defaults or a text file in a given folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/system/SystemUtils.h"
#include "fontdata/FontException.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/TableTestSupport.h"

namespace qm {
namespace {

// A table with no content: loading and saving do nothing, and whether it counts as empty is fixed
// when it is created, so RemoveEmptyTables can be tested without real data.
class TTestTable : public TFontTable {
public:
    explicit TTestTable(const TTag& aTag, bool aEmpty = false) : TFontTable(aTag), fEmpty(aEmpty) {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    bool IsEmpty() override { return fEmpty; }

private:
    bool fEmpty;
};

QStringList Tags(const TFontTables& aTables) {
    QStringList result;
    for (qsizetype i = 0; i < aTables.Count(); ++i)
        result << TagToString(aTables.Get(i)->TableTag());
    return result;
}

// Lists the placement order as it was last initialised, so InitialisePreferredTableOffsetOrder has
// to be called first. It also checks that each item's index and table pointer agree.
QStringList Order(TFontTables& aTables) {
    QStringList result;
    TPreferredTableOffsetOrder& order = aTables.PreferredTableOffsetOrder();
    for (qsizetype i = 0; i < order.Count(); ++i) {
        const TPreferredTableOffsetOrderItem* item = order.Get(i);
        // The slot is the table's place in the tag-sorted directory.
        EXPECT_EQ(aTables.Get(item->OffsetTableIndex), item->FontTable);
        result << TagToString(item->FontTable->TableTag());
    }
    return result;
}

void AddAll(TFontTables& aTables, const QStringList& aTags) {
    for (const QString& tag : aTags)
        aTables.Add(std::make_unique<TTestTable>(TTag(tag.toLatin1())));
}

// Returns the folder, not the file. The folder's name contains a hash of the text, so files with
// different contents do not end up in the same place and one case does not pick up another's file.
QString WriteOrderFile(const QString& aName, const QByteArray& aText) {
    const QString folder = test::TempDir() + QStringLiteral("/order-%1").arg(qHash(aText));
    QDir().mkpath(folder);
    QFile file(folder + u'/' + aName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the function returns, which also flushes it, so the text is on disk
    // before the caller looks for it.
    file.write(aText);
    return folder;
}

TEST(FontTables, KeepsTagOrderWithUpperCaseFirst) {
    TFontTables tables;
    // Tags sort by character code, capitals before small letters, hence "OS/2" comes ahead of
    // "cmap". The three-letter "cvt" is padded with a blank to four.
    AddAll(tables, {"name", "OS/2", "cmap", "head", "GSUB", "cvt"});
    EXPECT_EQ(Tags(tables), QStringList({"GSUB", "OS/2", "cmap", "cvt ", "head", "name"}));
    // Tags compare padded: "cvt" and "cvt " name the same table.
    ASSERT_NE(tables.TableByName(TTag("cvt ")), nullptr);
    EXPECT_EQ(tables.TableByName(TTag("glyf")), nullptr);
}

TEST(FontTables, RefusesASecondTableOfATagAndLeavesItWithTheCaller) {
    TFontTables tables;
    AddAll(tables, {"head"});
    // The pointer is passed without std::move. Add may only take it over on success; when it
    // throws, the caller must still own the table.
    std::unique_ptr<TFontTable> second = std::make_unique<TTestTable>(TTag("head"));
    EXPECT_EQ(test::MessageOf([&] { tables.Add(second); }),
              QStringLiteral("FontException: Table head already exists!"));
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(tables.Count(), 1);
}

TEST(FontTables, DeletesExtractsAndRemovesEmptyTables) {
    TFontTables tables;
    AddAll(tables, {"head", "hhea", "maxp"});
    tables.Add(std::make_unique<TTestTable>(TTag("DSIG"), true));
    // The steps build on each other: of the four tables hhea is extracted, the empty DSIG is
    // dropped and maxp is deleted, which leaves head alone for the placement order.
    tables.DeleteTableByName(TTag("glyf"));  // absent: nothing happens
    EXPECT_EQ(tables.Count(), 4);
    // Extracting hands the table to the caller and takes it out of the container, so a second
    // attempt finds nothing.
    std::unique_ptr<TFontTable> hhea = tables.ExtractTableByName(TTag("hhea"));
    ASSERT_NE(hhea, nullptr);
    EXPECT_EQ(tables.ExtractTableByName(TTag("hhea")), nullptr);
    tables.RemoveEmptyTables();
    EXPECT_EQ(Tags(tables), QStringList({"head", "maxp"}));
    tables.DeleteTableByName(TTag("maxp"));
    // With an empty list of wanted tags, the tables present are placed in tag order. Clear below
    // must empty this order too, since its items point to the deleted tables.
    tables.InitialisePreferredTableOffsetOrder({});
    EXPECT_EQ(Order(tables), QStringList({"head"}));
    tables.Clear();
    EXPECT_EQ(tables.Count(), 0);
    EXPECT_EQ(tables.PreferredTableOffsetOrder().Count(), 0);
}

TEST(FontTables, PlacementOrderTakesListedTablesFirstThenTagOrder) {
    TFontTables tables;
    AddAll(tables, {"glyf", "loca", "head", "GDEF", "cmap", "name", "OS/2"});
    // Absent tags are skipped and the second "glyf" has no effect. "Head", " GDE" and the
    // five-character "cmap " match nothing, as names must agree exactly; that is why cmap appears
    // among the unlisted tables, after OS/2, and not right behind head.
    tables.InitialisePreferredTableOffsetOrder(
        {"glyf", "xxxx", "loca", "glyf", "head", "Head", " GDE", "cmap "});
    EXPECT_EQ(Order(tables), QStringList({"glyf", "loca", "head", "GDEF", "OS/2", "cmap", "name"}));
    // A new call replaces the earlier order. GDEF is not in the default list, so it moves to the
    // end.
    tables.InitialisePreferredTableOffsetOrder(DefaultTableOffsetOrder(false));
    EXPECT_EQ(Order(tables), QStringList({"head", "OS/2", "cmap", "loca", "glyf", "name", "GDEF"}));
}

TEST(FontTables, BuiltInOrders) {
    // The TrueType list has 20 tags. The CFF one has 16: it lacks fpgm, prep, cvt, loca and glyf,
    // and adds "CFF ".
    EXPECT_EQ(DefaultTableOffsetOrder(false).size(), 20);
    EXPECT_EQ(
        DefaultTableOffsetOrder(false).join(u','),
        QStringLiteral("head,hhea,maxp,OS/2,hmtx,LTSH,VDMX,hdmx,cmap,fpgm,prep,cvt ,loca,glyf,"
                       "kern,name,post,gasp,PCLT,DSIG"));
    EXPECT_EQ(
        DefaultTableOffsetOrder(true).join(u','),
        QStringLiteral("head,hhea,maxp,OS/2,name,cmap,post,CFF ,hmtx,LTSH,VDMX,hdmx,kern,gasp,"
                       "PCLT,DSIG"));
}

TEST(FontTables, OrderFilesCutLinesToFourCharactersAndSkipComments) {
    struct Case {
        bool AsCFF;
        const char* FileName;
        QByteArray Text;
        QStringList Expected;
    };
    // Only the first four characters of a line count, with blanks filling up shorter ones: " GDEF"
    // becomes " GDE" and a blank line four blanks, while the final line break adds no entry. An
    // empty file gives an empty list; the defaults are used only when the file is not found.
    const Case cases[] = {
        {false,
         "TableOffsetOrder.txt",
         "; placement\r\nglyf\r\nloca\r\nhead\r\n",
         {"glyf", "loca", "head"}},
        {false,
         "TableOffsetOrder.txt",
         "GDEF and more\n GDEF\ncvt\n\n",
         {"GDEF", " GDE", "cvt ", "    "}},
        {false, "TableOffsetOrder.txt", "", {}},
        {true, "TableOffsetOrderCFF.txt", "CFF \nhead\n", {"CFF ", "head"}},
        // The file of the other outline kind is not used.
        {true, "TableOffsetOrder.txt", "glyf\n", DefaultTableOffsetOrder(true)},
    };
    for (const Case& c : cases) {
        const QString folder = WriteOrderFile(QString::fromLatin1(c.FileName), c.Text);
        EXPECT_EQ(PreferredTableOffsetOrderList(c.AsCFF, folder), c.Expected) << c.Text.constData();
    }

    // The whole path from file to placement: the comment line is dropped, the three listed tables
    // come first, and GDEF and cmap follow in tag order.
    TFontTables tables;
    AddAll(tables, {"glyf", "loca", "head", "GDEF", "cmap"});
    tables.InitialisePreferredTableOffsetOrder(PreferredTableOffsetOrderList(
        false, WriteOrderFile("TableOffsetOrder.txt", "; comment\nglyf\nloca\nhead\n")));
    EXPECT_EQ(Order(tables), QStringList({"glyf", "loca", "head", "GDEF", "cmap"}));
}

TEST(FontTables, OrderFileIsLookedUpBesideTheProgramNotInTheWorkingFolder) {
    const QString folder = WriteOrderFile("TableOffsetOrder.txt", "glyf\n");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const QStringList order = PreferredTableOffsetOrderList(false);
    // The working folder belongs to the whole process, so it is restored before the next assertion
    // can end the test.
    QDir::setCurrent(previous);
    // A file beside the program would be used in place of the defaults and make the comparison
    // below meaningless, so its absence is checked first.
    ASSERT_FALSE(QFile::exists(TSystemUtils::AppPath() + "TableOffsetOrder.txt"));
    EXPECT_EQ(order, DefaultTableOffsetOrder(false));
}

}  // namespace
}  // namespace qm
