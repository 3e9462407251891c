/*
 * Tests three small helpers: an ini file that reports its changes, a hash and equality for names,
 * and loading and saving string lists as UTF-8. The ini tests count calls of the change handler,
 * which the fixture connects before each test. The string list tests compare exact bytes on disk
 * with the lines and settings of the list.
 */
#include <QFile>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/MemIniFileEx.h"
#include "core/NameHash.h"
#include "core/StringsUtf8.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// --- TMemIniFileEx --------------------------------------------------------------------

class MemIniFileExTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini.SetOnChange([this](TMemIniFileEx* aSender) {
            EXPECT_EQ(aSender, &ini);
            ++changes;
        });
    }
    TMemIniFileEx ini;
    int changes = 0;
};

TEST_F(MemIniFileExTest, WritesNotifyExceptToTheTempSection) {
    ini.WriteString("temp", "a", "1");
    EXPECT_EQ(changes, 0);
    ini.WriteString("Temp", "a", "1");  // only "temp" exactly is exempt
    EXPECT_EQ(changes, 1);
    ini.WriteInteger("options", "b", 2);  // typed writers go through WriteString
    ini.WriteBool("options", "c", true);
    // One change came from "Temp" and one from each typed writer: 1 + 2 = 3.
    EXPECT_EQ(changes, 3);
}

TEST_F(MemIniFileExTest, UpdateBracketsNotifyOnceWhenTheOutermostCloses) {
    ini.BeginUpdate();
    ini.BeginUpdate();
    ini.WriteString("options", "a", "1");
    ini.WriteString("options", "b", "2");
    ini.EndUpdate();
    // The first EndUpdate takes the depth from 2 to 1, so the two writes are still held back.
    EXPECT_EQ(changes, 0);
    ini.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ini.UpdateCount(), 0);
}

TEST_F(MemIniFileExTest, EndUpdateNoNotifyClosesSilently) {
    ini.BeginUpdate();
    ini.WriteString("options", "a", "1");
    ini.EndUpdateNoNotify();
    EXPECT_EQ(changes, 0);
    // After the silent close a write notifies at once, and the earlier change is not delivered
    // late: the count is 1, not 2.
    ini.WriteString("options", "a", "2");
    EXPECT_EQ(changes, 1);
}

TEST(MemIniFileEx, WithoutHandlerChangesAreHarmless) {
    TMemIniFileEx ini;
    ini.WriteString("x", "y", "z");
    ini.BeginUpdate();
    ini.EndUpdate();
    EXPECT_EQ(ini.ReadString("x", "y", ""), "z");
}

// --- TNameEqComp ----------------------------------------------------------------------

TEST(NameEqComp, HashIsFnv1aOverUtf16LittleEndianBytes) {
    // Values computed with Python over text.encode("utf-16-le").
    EXPECT_EQ(TNameEqComp::GetHashCode(QString()), 0x811C9DC5u);
    // The letter is hashed as the bytes 61 00. The empty name above mixes in no byte and so gives
    // the FNV-1a start value.
    EXPECT_EQ(TNameEqComp::GetHashCode("a"), 0x2B24D044u);
    EXPECT_EQ(TNameEqComp::GetHashCode(QString::fromUtf8("Ab€")), 0xCA01274Au);
}

TEST(NameEqComp, EqualityIsOrdinalAndKeysADictionary) {
    EXPECT_TRUE(TNameEqComp::Equals("a.sc", "a.sc"));
    EXPECT_FALSE(TNameEqComp::Equals("A", "a"));
    // One side is the single character U+00E9, the other an e followed by the combining accent
    // U+0301. They look alike but are not normalised, so they differ.
    EXPECT_FALSE(TNameEqComp::Equals(QString::fromUtf8("é"), QString::fromUtf8("e\u0301")));
    std::unordered_map<QString, int, TNameEqComp, TNameEqComp> dict;
    dict["A"] = 1;
    dict["a"] = 2;
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.at("a"), 2);
}

// --- UTF-8 string lists ---------------------------------------------------------------

TEST(StringsUTF8, SaveWritesNoMarkAndNoFinalLineBreak) {
    const QString path = test::TempDir() + "/preview.txt";
    TStringList list;
    // Turned on so that the check after saving shows SaveStringsToFileUTF8 turning it off in the
    // list itself.
    list.SetWriteBOM(true);
    list.Add(QString::fromUtf8("Grüße"));
    list.Add("zwei");
    SaveStringsToFileUTF8(list, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows: \x9Fe would be read as one number.
    EXPECT_EQ(file.readAll(), QByteArray("Gr\xC3\xBC\xC3\x9F"
                                         "e\r\nzwei"));
    EXPECT_FALSE(list.WriteBOM());
    EXPECT_FALSE(list.TrailingLineBreak());
}

TEST(StringsUTF8, LoadReadsUtf8AndHonoursAByteOrderMark) {
    struct Case {
        QByteArray Bytes;
        QStringList Lines;
    };
    // A bare line feed ends a line too, and a final line break adds no empty line. The third case
    // needs its length of 6, since its UTF-16 text contains zero bytes.
    const std::vector<Case> cases = {
        {QByteArray("a\xC3\xA9\nb"), {QString::fromUtf8("aé"), "b"}},
        {QByteArray("\xEF\xBB\xBFx\r\ny\r\n"), {"x", "y"}},
        {QByteArray("\xFF\xFEh\0i\0", 6), {"hi"}},
    };
    for (const Case& c : cases) {
        const QString path = test::TempDir() + "/list.txt";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Bytes);
        // Closing writes out buffered bytes before the loader opens the file.
        file.close();
        TStringList list;
        LoadStringsFromFileUTF8(list, path);
        EXPECT_EQ(list.ToQStringList(), c.Lines) << c.Bytes.toHex().constData();
        // The default encoding is UTF-8 afterwards even when the mark made the file read as
        // UTF-16.
        EXPECT_EQ(list.DefaultEncoding(), TTextEncoding::UTF8);
    }
}

TEST(StringsUTF8, LoadOfAMissingFileRaises) {
    TStringList list;
    EXPECT_THROW(LoadStringsFromFileUTF8(list, test::TempDir() + "/missing.txt"), EFOpenError);
}

}  // namespace
}  // namespace qm
