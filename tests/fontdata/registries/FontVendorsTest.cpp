/*
 * Checks the font vendor list, which maps four-character IDs to vendor names, by loading short
 * texts and asking for names, positions and counts. Expected counts are given relative to what a
 * load of an empty stream yields, so the tests do not depend on how many entries the program
 * brings along. Texts normally pass through an in-memory stream; one test goes through a file on
 * disk to cover the path-based load and its failure.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "fontdata/registries/FontVendors.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// The program's own entries come with every load.
int FixedEntries() {
    TFontVendors vendors;
    TMemoryStream empty;
    vendors.LoadFromStream(empty);
    return vendors.Count();
}

// The stream ends with this call while the list is queried afterwards, so a load must take over
// everything it needs before it returns.
TFontVendors& Loaded(TFontVendors& aVendors, const QByteArray& aText) {
    TMemoryStream stream(aText);
    aVendors.LoadFromStream(stream);
    return aVendors;
}

TEST(FontVendors, ParsesTabAndBlankSeparatedLines) {
    TFontVendors vendors;
    Loaded(vendors,
           "\xEF\xBB\xBF"  // a byte-order mark is allowed
           "ABC\tSome Vendor &amp; Co\n"
           "  XYZW   Blank Separated &amp; More &amp; Still \r\n"
           "LONGID\tCut To Four\n"
           "; XXXX commented out\n"
           "Lonely\n"
           "\n"
           "UTF8\tZ\xC3\xBCrich Fonts\n");
    // The four are ABC, XYZW, LONG and UTF8. The commented line, the blank line and "Lonely",
    // which has an ID but no name, add nothing.
    EXPECT_EQ(vendors.Count(), FixedEntries() + 4);
    EXPECT_EQ(vendors.GetVendor("ABC "), "Some Vendor & Co");
    // Just the first "&amp;" of a name is decoded. Blanks inside the name stay, those at its end
    // go.
    EXPECT_EQ(vendors.GetVendor("XYZW"), "Blank Separated & More &amp; Still");
    EXPECT_EQ(vendors.GetVendor("LONG"), "Cut To Four");
    EXPECT_EQ(vendors.GetVendor("UTF8"), QString::fromUtf8("Zürich Fonts"));
    EXPECT_EQ(vendors.IndexOf(";XXX"), -1);
    EXPECT_EQ(vendors.IndexOf("; XX"), -1);
    EXPECT_EQ(vendors.IndexOf("Lone"), -1);
}

TEST(FontVendors, NameIsCutTo255Characters) {
    TFontVendors vendors;
    Loaded(vendors, "LONG\t" + QByteArray(300, 'n') + "\n");
    EXPECT_EQ(vendors.GetVendor("LONG").size(), 255);
}

TEST(FontVendors, LaterLinesOfAnIdReplaceTheName) {
    TFontVendors vendors;
    Loaded(vendors, "DUPL\tFirst\nDUPL\tSecond\n");
    EXPECT_EQ(vendors.Count(), FixedEntries() + 1);
    EXPECT_EQ(vendors.GetVendor("DUPL"), "Second");
}

TEST(FontVendors, LookupIsCaseSensitiveWhileTheOrderIgnoresCase) {
    TFontVendors vendors;
    Loaded(vendors, "b000\tlower b\nA000\tupper A\nB001\tupper B\na001\tlower a\n");
    EXPECT_EQ(vendors.GetVendor("a000"), "");
    EXPECT_EQ(vendors.IndexOf("A000") >= 0, true);
    EXPECT_EQ(vendors.IndexOf("a000"), -1);
    EXPECT_EQ(vendors.GetVendor("NONE"), "");
    for (int i = 1; i < vendors.Count(); ++i)
        EXPECT_LE(vendors.Get(i - 1)->Id.toUpper(), vendors.Get(i)->Id.toUpper());
    // With case ignored the order is A000, a001, b000, B001. A plain byte comparison would put
    // B001 before a001, since capitals have lower codes.
    EXPECT_LT(vendors.IndexOf("A000"), vendors.IndexOf("a001"));
    EXPECT_LT(vendors.IndexOf("a001"), vendors.IndexOf("b000"));
    EXPECT_LT(vendors.IndexOf("b000"), vendors.IndexOf("B001"));
}

TEST(FontVendors, FixedEntriesOverrideTheListAndEmptyIdsAreIgnored) {
    TFontVendors vendors;
    Loaded(vendors, "ORVA\tSomebody Else\n");
    // ORVA is one of the fixed entries, so the line in the text neither adds an entry nor changes
    // the name.
    EXPECT_EQ(vendors.Count(), FixedEntries());
    EXPECT_EQ(vendors.GetVendor("ORVA"), "Orvanta");
    vendors.AddVendor("   ", "nobody");
    EXPECT_EQ(vendors.Count(), FixedEntries());
    EXPECT_THROW(vendors.Get(vendors.Count()), EListError);
}

TEST(FontVendors, LoadFromFileReplacesTheList) {
    const QString path = test::TempDir() + "/vendor.dat";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FILE\tFrom A File\n");
    // Closing writes out the buffered text; before that, the load below could find the file still
    // empty.
    file.close();
    TFontVendors vendors;
    Loaded(vendors, "GONE\tReplaced\n");
    vendors.LoadFromFile(path);
    EXPECT_EQ(vendors.GetVendor("FILE"), "From A File");
    EXPECT_EQ(vendors.IndexOf("GONE"), -1);
    EXPECT_THROW(vendors.LoadFromFile(path + ".missing"), EFOpenError);
}

}  // namespace
}  // namespace qm
