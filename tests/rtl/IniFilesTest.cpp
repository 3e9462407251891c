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

TEST(MemIniFile, MissingFileGivesAnEmptyIni) {
    TMemIniFile ini(test::TempDir() + "/none.ini");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

}  // namespace
}  // namespace qm
