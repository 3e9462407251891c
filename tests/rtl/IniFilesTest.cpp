#include <QFile>

#include <gtest/gtest.h>

#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

TEST(MemIniFile, ReadsSectionsKeysAndTypedValues) {
    TMemIniFile ini;
    ini.SetStrings({"; comment", "orphan=1", "[options.ttf]", "  Hinting =  2 ", "Name=a=b", "",
                    "[ Flags ]", "On=1", "Off=0", "Hex=0x1F", "Dollar=$10", "Bad=x", "plain line"});
    EXPECT_EQ(ini.ReadSections(), QStringList({"options.ttf", "Flags"}));
    EXPECT_EQ(ini.ReadInteger("options.ttf", "Hinting", -1), 2);
    EXPECT_EQ(ini.ReadString("options.ttf", "Name", "?"), "a=b");
    EXPECT_EQ(ini.ReadString("OPTIONS.TTF", "hinting", "?"), "2");  // names ignore case
    EXPECT_EQ(ini.ReadString("options.ttf", "orphan", "?"), "?");
    EXPECT_EQ(ini.ReadString("missing", "x", "dflt"), "dflt");
    EXPECT_TRUE(ini.ReadBool("Flags", "On", false));
    EXPECT_FALSE(ini.ReadBool("Flags", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Flags", "Missing", true));
    EXPECT_TRUE(ini.ReadBool("Flags", "Bad", true));
    EXPECT_EQ(ini.ReadInteger("Flags", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Flags", "Dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Flags", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadSection("Flags"), QStringList({"On", "Off", "Hex", "Dollar", "Bad"}));
    EXPECT_EQ(ini.ReadSectionValues("Flags").last(), "plain line");
}

TEST(MemIniFile, WritesReplaceInPlaceAndRoundTripThroughTheFile) {
    const QString path = test::TempDir() + "/settings.ini";
    {
        TMemIniFile ini(path);
        ini.WriteString("a", "x", "1");
        ini.WriteInteger("a", "y", -5);
        ini.WriteBool("b", "z", true);
        ini.WriteString("A", "X", "2");  // same key, other case: replaced in place
        EXPECT_EQ(ini.ReadSectionValues("a"), QStringList({"X=2", "y=-5"}));
        EXPECT_TRUE(ini.ValueExists("b", "Z"));
        ini.DeleteKey("b", "z");
        EXPECT_FALSE(ini.ValueExists("b", "z"));
        EXPECT_TRUE(ini.SectionExists("b"));
        ini.WriteString("c", "k", "Grüße");
        ini.UpdateFile();
    }
    TMemIniFile reread(path);
    EXPECT_EQ(reread.GetStrings(),
              QStringList({"[a]", "X=2", "y=-5", "", "[b]", "", "[c]", "k=Grüße", ""}));
    reread.EraseSection("B");
    EXPECT_EQ(reread.ReadSections(), QStringList({"a", "c"}));
}

TEST(MemIniFile, CaseSensitiveNamesAreDistinct) {
    TMemIniFile ini;
    ini.SetCaseSensitive(true);
    ini.WriteString("s", "Key", "1");
    ini.WriteString("s", "key", "2");
    ini.WriteString("S", "key", "3");
    EXPECT_EQ(ini.ReadString("s", "Key", ""), "1");
    EXPECT_EQ(ini.ReadString("s", "key", ""), "2");
    EXPECT_EQ(ini.ReadString("S", "key", ""), "3");
}

TEST(MemIniFile, AFileIsWrittenBackInTheEncodingItWasReadIn) {
    const QString path = test::TempDir() + "/encodings.ini";
    const struct {
        const char* Name;
        QByteArray Original;
        const char* Added;    // a value written before UpdateFile
        QByteArray Expected;  // the file afterwards
    } cases[] = {
        // One byte that is no UTF-8 makes the whole file Windows-1252; its UTF-8
        // pairs are then two characters each and must come back as the same bytes.
        {"Windows-1252", QByteArray("[s]\r\nk=Gr\xC3\xBC\xC3\x9F\xE9\r\n"), "caf\u00E9",
         QByteArray("[s]\r\nk=Gr\xC3\xBC\xC3\x9F\xE9\r\nn=caf\xE9\r\n\r\n")},
        {"UTF-8", QByteArray("[s]\r\nk=Gr\xC3\xBC\xC3\x9F\r\n"), "caf\u00E9",
         QByteArray("[s]\r\nk=Gr\xC3\xBC\xC3\x9F\r\nn=caf\xC3\xA9\r\n\r\n")},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\n"), "x",
         QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\nn=x\r\n\r\n")},
        {"UTF-16LE", QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0", 12), "\u00E9",
         QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0n\0=\0\xE9\0\r\0\n\0\r\0\n\0", 26)},
        // A UTF-8 file with one bad byte in a comment reads as Windows-1252; the
        // bytes of its values go back as they were, not as UTF-8 of their
        // misread characters.
        {"UTF-8 with a bad byte in a comment", QByteArray("[s]\r\n;\xE9\r\nk=\xC3\xBC\r\n"), "x",
         QByteArray("[s]\r\nk=\xC3\xBC\r\nn=x\r\n\r\n")},
        // Text Windows-1252 cannot hold goes out as UTF-8 rather than as "?".
        {"Windows-1252, then a character it lacks", QByteArray("[s]\r\nk=\xE9\r\n"), "\u0141",
         QByteArray("[s]\r\nk=\xC3\xA9\r\nn=\xC5\x81\r\n\r\n")},
    };
    for (const auto& c : cases) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.Original);
        }
        TMemIniFile ini(path);
        ini.WriteString("s", "n", QString::fromUtf8(c.Added));
        ini.UpdateFile();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toHex(' '), c.Expected.toHex(' ')) << c.Name;
    }
}

// An update that changes no value leaves the file as it is, byte for byte,
// comments and bytes of no encoding included; a value changed and changed back
// is written both times.
TEST(MemIniFile, AnUnchangedFileIsNotRewritten) {
    const QString path = test::TempDir() + "/unchanged.ini";
    const QByteArray original(
        "; caf\xE9 in a comment\r\n[s]\r\nk=Gr\xC3\xBC\xC3\x9F\r\n\r\n"
        "; another\r\n[t]\r\nn=1\r\n");
    auto write = [&](const QByteArray& aBytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aBytes);
    };
    auto read = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    write(original);
    {
        TMemIniFile ini(path);
        ini.WriteString("t", "n", "1");  // the value it already has
        ini.UpdateFile();
        EXPECT_EQ(read().toHex(' '), original.toHex(' '));
        ini.WriteString("t", "n", "2");
        ini.UpdateFile();
        EXPECT_EQ(read(), QByteArray("[s]\r\nk=Gr\xC3\xBC\xC3\x9F\r\n\r\n[t]\r\nn=2\r\n\r\n"));
        ini.WriteString("t", "n", "1");
        ini.UpdateFile();
        EXPECT_EQ(TMemIniFile(path).ReadString("t", "n", ""), "1");
        EXPECT_EQ(TMemIniFile(path).ReadString("s", "k", ""), QString::fromUtf8("Grüß"));
    }
    // A new file is written even when empty.
    const QString fresh = test::TempDir() + "/fresh.ini";
    TMemIniFile(fresh).UpdateFile();
    EXPECT_TRUE(QFile::exists(fresh));
}

TEST(MemIniFile, MissingFileGivesAnEmptyIni) {
    TMemIniFile ini(test::TempDir() + "/none.ini");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

}  // namespace
}  // namespace qm
