/*
 * Tests the probes that read font files: TOpenTypeLight for single fonts, TTrueTypeCollection for
 * collections, and the type texts of TBaseFontItem. Inputs are fixtures that SetUpTestSuite()
 * makes once with a Python script, byte arrays patched by hand into odd or broken headers, and
 * fonts installed on the system. Results are held against fixed values or against what fontTools
 * reports for the same file; extracted members also have to pass ots-sanitize and a checksum over
 * the whole file.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "core/threading/ProgressThread.h"
#include "fontdata/tables/TableBase.h"
#include "fontio/probes/BaseFontItem.h"
#include "fontio/probes/OpenTypeLight.h"
#include "fontio/probes/TrueTypeCollection.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// A machine need not have these fonts, so each test that opens one calls QM_REQUIRE_FILE first.
const QString kDejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString kNimbusRoman =
    QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf");
const QString kMicroHei = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

QString ProbeScript() {
    return QStringLiteral(QM_SOURCE_DIR "/tests/fontio/probes/probe_fonts.py");
}

// Stores the high byte first, as sfnt data is big-endian: 0x4F54 becomes 4F 54. It writes in
// place, so aBytes must already hold index aAt + 1.
void PutUInt16(QByteArray& aBytes, int aAt, uint16_t aValue) {
    aBytes[aAt] = char(aValue >> 8);
    aBytes[aAt + 1] = char(aValue);
}

// High half first, then the low half: 0x00010000 at offset 4 puts 0x0001 at 4 and 0x0000 at 6.
void PutUInt32(QByteArray& aBytes, int aAt, uint32_t aValue) {
    PutUInt16(aBytes, aAt, uint16_t(aValue >> 16));
    PutUInt16(aBytes, aAt + 2, uint16_t(aValue));
}

// An sfnt header of aCount directory entries in aSize bytes: the first entry is
// "head" at aHeadOffset, the others name tables "t001"... inside the file.
QByteArray SfntHeader(uint32_t aVersion, int aCount, uint32_t aHeadOffset, uint32_t aHeadLength,
                      int aSize) {
    // Fields not set below, such as the table checksums, stay zero. aSize must cover the directory
    // of 12 + 16 * aCount bytes: 92 for five entries, 668 for 41.
    QByteArray bytes(aSize, '\0');
    PutUInt32(bytes, 0, aVersion);
    PutUInt16(bytes, 4, uint16_t(aCount));
    for (int i = 0; i < aCount; ++i) {
        const int entry = 12 + 16 * i;
        // Padding the number to three digits keeps each tag at four bytes, so replace() overwrites
        // in place and moves nothing that follows.
        const QByteArray tag =
            i == 0 ? QByteArray("head") : "t" + QByteArray::number(i).rightJustified(3, '0');
        bytes.replace(entry, 4, tag);
        // The other tables claim bytes 12 to 15, which lie inside each file built here, so that
        // head's range is the one that can be at fault.
        PutUInt32(bytes, entry + 8, i == 0 ? aHeadOffset : 12);
        PutUInt32(bytes, entry + 12, i == 0 ? aHeadLength : 4);
    }
    return bytes;
}

QString WriteFixture(const QString& aName, const QByteArray& aBytes) {
    const QString path = TempDir() + u'/' + aName;
    // Opening for writing empties an older file of that name. The QFile closes when it goes out of
    // scope, so the bytes are written out before the caller opens the path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
    return path;
}

// The sum of a font file's big-endian words: 0xB1B0AFBA when head's
// checksum adjustment is right.
uint32_t WholeFileChecksum(const QByteArray& aBytes) {
    // Unsigned, so the sum wraps modulo 2^32, as sfnt checksums are defined.
    uint32_t sum = 0;
    // Up to three bytes after the last whole word are left out. Each byte goes through uint8_t,
    // because a signed char of 0x80 or more would spread its sign into the higher bits.
    for (qsizetype i = 0; i + 3 < aBytes.size(); i += 4)
        sum += uint32_t(uint8_t(aBytes[i])) << 24 | uint32_t(uint8_t(aBytes[i + 1])) << 16 |
               uint32_t(uint8_t(aBytes[i + 2])) << 8 | uint32_t(uint8_t(aBytes[i + 3]));
    return sum;
}

// Asks the script about one font; aIndex picks a member of a collection, and -1 leaves that
// argument out. Output that is not JSON gives an empty object, whose lookups yield empty strings
// and zeros, so the exit code is checked here to show the real cause.
QJsonObject FontToolsFacts(const QString& aFile, int aIndex = -1) {
    QStringList arguments{ProbeScript(), QStringLiteral("facts"), aFile};
    if (aIndex >= 0) arguments << QString::number(aIndex);
    const ProcessResult result = RunProcess(PythonPath(), arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

class FontProbesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new QString(TempDir() + QStringLiteral("/probe-fonts"));
        QDir().mkpath(*sFolder);
        // The outcome is only recorded here; SetUp() turns it into a skip or a failure for each
        // test.
        sMade =
            RunProcess(PythonPath(), {ProbeScript(), QStringLiteral("make"), *sFolder}).ExitCode ==
            0;
    }
    static void TearDownTestSuite() {
        delete sFolder;
        sFolder = nullptr;
    }
    void SetUp() override {
        // Checked before sMade: without fontTools the script could make nothing, and the test is
        // to be skipped rather than fail.
        QM_REQUIRE_PYTHON_MODULE(QStringLiteral("fontTools"));
        ASSERT_TRUE(sMade);
    }
    static QString Fixture(const char* aName) { return *sFolder + u'/' + QLatin1String(aName); }

    // Valid between SetUpTestSuite() and TearDownTestSuite(); Fixture() dereferences it without a
    // check.
    static QString* sFolder;
    static bool sMade;
};

QString* FontProbesTest::sFolder = nullptr;
bool FontProbesTest::sMade = false;

TEST_F(FontProbesTest, ValidOpenTypeFontNeedsSizeHeadAndUnderStrictNamesAPlausibleHeader) {
    // The directories end at 12 + 16 * 5 = 92 and 12 + 16 * 7 = 124 bytes, ahead of head at 100
    // and 140, which ends at 154 and 194 of the 300 bytes.
    const QByteArray five = SfntHeader(0x00010000, 5, 100, 54, 300);
    const QByteArray seven = SfntHeader(0x4F54544F, 7, 140, 54, 300);
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Valid;
    };
    // five.bin and five.ttf hold the same bytes, so the extension decides: five tables are too few
    // under .bin but pass under .ttf and .otf. In head-beyond.ttf the table would end at 280 + 54
    // = 334 of 300 bytes. directory-cut.ttf keeps 200 bytes, room for eleven whole entries of the
    // 20 it claims, and head at 100 to 154 is still inside.
    const std::vector<Case> cases = {
        {"short.ttf", SfntHeader(0x00010000, 6, 100, 20, 150), false},
        {"five.bin", five, false},
        {"five.ttf", five, true},
        {"five.otf", five, true},
        {"seven.bin", seven, true},
        {"seven-toot.bin", SfntHeader(0x544F4F54, 7, 140, 54, 300), true},
        {"seven-true.bin", SfntHeader(0x74727565, 7, 140, 54, 300), false},
        {"many.bin", SfntHeader(0x00010000, 41, 700, 54, 800), false},
        {"zero.ttf", SfntHeader(0x00010000, 0, 0, 0, 300), false},
        {"head-beyond.ttf", SfntHeader(0x00010000, 6, 280, 54, 300), false},
        // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits: inside the file only by overflow.
        {"head-wraps.ttf", SfntHeader(0x00010000, 6, 0xFFFFFFF0u, 0x20, 300), false},
        // The directory promises more entries than the file holds; the walk
        // finds head before it reaches the end.
        {"directory-cut.ttf", SfntHeader(0x00010000, 20, 100, 54, 400).left(200), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TOpenTypeLight::IsValidOpenTypeFont(WriteFixture(QString::fromLatin1(c.Name), c.Bytes)),
            c.Valid)
            << c.Name;

    // A path that cannot be read as a file gives false, not an exception.
    EXPECT_FALSE(TOpenTypeLight::IsValidOpenTypeFont(TempDir() + QStringLiteral("/missing.ttf")));
    EXPECT_FALSE(TOpenTypeLight::IsValidOpenTypeFont(TempDir()));  // a folder
}

TEST_F(FontProbesTest, ValidOpenTypeFontOnInstalledFonts) {
    for (const QString& file : {kDejaVuSans, kNimbusRoman, kMicroHei})
        QM_REQUIRE_FILE(file);
    EXPECT_TRUE(TOpenTypeLight::IsValidOpenTypeFont(kDejaVuSans));
    EXPECT_TRUE(TOpenTypeLight::IsValidOpenTypeFont(kNimbusRoman));
    // A collection is no single font, and ".ttc" gets the strict header test.
    EXPECT_FALSE(TOpenTypeLight::IsValidOpenTypeFont(kMicroHei));
}

TEST_F(FontProbesTest, FontInfoTypesNamesAndPreferredEncoding) {
    struct Case {
        const char* File;
        TFontDataType Type;
        const char* Registry;
        int32_t Encoding;
        int32_t Weight;
        bool Italic;
        bool Regular;
    };
    // layout.ttf is typed fdtOpenTypeTT but still registers with "(TrueType)": the suffix follows
    // the kind of outlines, and "(OpenType)" goes with the CFF font. The two cmap files must give
    // different encodings, 1 and 10, while the platform is 3 throughout.
    const std::vector<Case> cases = {
        {"plain.ttf", fdtTrueType, "Probe Plain Regular (TrueType)", 1, 400, false, true},
        {"layout.ttf", fdtOpenTypeTT, "Probe Layout Bold (TrueType)", 1, 700, false, false},
        {"variable.otf", fdtOpenTypeCFFVar, "Probe Variable Regular (OpenType)", 1, 400, false,
         true},
        {"cmap-3-0-3-1.ttf", fdtTrueType, "Probe Cmap Regular (TrueType)", 1, 400, false, true},
        {"cmap-3-10-3-0.ttf", fdtTrueType, "Probe Cmap Regular (TrueType)", 10, 400, false, true},
    };
    for (const Case& c : cases) {
        TOpenTypeLight light;
        light.ExtractFontInfoFromFile(Fixture(c.File));
        const TGeneralFontInfoItem& item = light.GeneralFontInfoItem();
        EXPECT_EQ(item.FVFontType, c.Type) << ToStdString(c.File);
        EXPECT_EQ(item.FontNameForRegistry(), QString::fromLatin1(c.Registry))
            << ToStdString(c.File);
        EXPECT_EQ(light.PrefPlatformID(), 3) << ToStdString(c.File);
        EXPECT_EQ(light.PrefPlatformSpecificEncodingID(), c.Encoding) << ToStdString(c.File);
        EXPECT_EQ(item.Weight, c.Weight) << ToStdString(c.File);
        EXPECT_EQ(item.Italic != 0, c.Italic) << ToStdString(c.File);
        EXPECT_EQ(item.IsRegular, c.Regular) << ToStdString(c.File);
        EXPECT_NE(light.GetFontTableHead(), nullptr) << ToStdString(c.File);
    }
}

TEST_F(FontProbesTest, FontInfoOfInstalledFontsAgreesWithFontTools) {
    for (const QString& file : {kDejaVuSans, kNimbusRoman}) {
        QM_REQUIRE_FILE(file);
        TOpenTypeLight light;
        light.ExtractFontInfoFromFile(file);
        const TGeneralFontInfoItem& item = light.GeneralFontInfoItem();
        const QJsonObject facts = FontToolsFacts(file);
        EXPECT_EQ(item.FullFontName(), facts[u"full"].toString()) << ToStdString(file);
        EXPECT_EQ(item.FontFamilyName(), facts[u"family"].toString()) << ToStdString(file);
        EXPECT_EQ(item.Weight, facts[u"weight"].toInt()) << ToStdString(file);
        // Bit 6 of the OS/2 table's fsSelection, 0x40, marks a regular face.
        EXPECT_EQ(item.IsRegular, (facts[u"fsSelection"].toInt() & 0x40) != 0) << ToStdString(file);
    }
    TOpenTypeLight nimbus;
    nimbus.ExtractFontInfoFromFile(kNimbusRoman);
    EXPECT_EQ(nimbus.GeneralFontInfoItem().FVFontType, fdtOpenTypeCFF);
    EXPECT_TRUE(nimbus.GeneralFontInfoItem().FontNameForRegistry().endsWith(u" (OpenType)"));
}

TEST_F(FontProbesTest, FontInfoRefusesATableBeyondTheData) {
    QFile file(Fixture("plain.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The directory at the start stays whole while the last 40 bytes are gone, so a table it
    // describes now ends beyond the data.
    TMemoryStream cut(bytes.left(bytes.size() - 40));
    TOpenTypeLight light;
    try {
        light.ExtractFontInfoFromStream(cut);
        FAIL() << "a cut font was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This is not a valid font file."));
    }
    // A directory that claims more entries than there are bytes.
    QByteArray counted = bytes.left(64);
    // Offset 4 holds the number of tables. 65535 entries would need 12 + 16 * 65535 = 1048572
    // bytes, while these 64 hold three whole ones.
    PutUInt16(counted, 4, 0xFFFF);
    TMemoryStream stream(counted);
    EXPECT_THROW(light.ExtractFontInfoFromStream(stream), Exception);
}

TEST_F(FontProbesTest, CollectionHeaders) {
    // Each array below copies the one before and patches a few fields, so whatever is not patched
    // again carries over. The order of these steps therefore matters.
    QByteArray huge(256, '\0');
    huge.replace(0, 4, "ttcf");
    PutUInt32(huge, 4, 0x00010000);
    // At four bytes an offset, 0x40000000 members need 2^32 bytes, which wraps to 0 in 32 bits: a
    // size test in 32-bit arithmetic would let this count through.
    PutUInt32(huge, 8, 0x40000000);  // a billion members in 256 bytes
    QByteArray beyond = huge;
    PutUInt32(beyond, 8, 2);
    PutUInt32(beyond, 12, 16);
    // A header takes 12 bytes, and 250 + 12 = 262 lies past the 256 bytes; the first offset, 16,
    // is within them.
    PutUInt32(beyond, 16, 250);  // no member header fits there
    QByteArray version3 = beyond;
    PutUInt32(version3, 4, 0x00030000);
    // Brings the second member inside the file, which leaves the version as the reason to refuse.
    // sound then differs from this array in the version alone.
    PutUInt32(version3, 16, 32);
    QByteArray sound = version3;
    PutUInt32(sound, 4, 0x00020000);
    struct Case {
        QString File;
        bool Valid;
        uint32_t Members;
    };
    // sound.ttc passes although almost nothing but zeros follows its offsets: the check covers the
    // collection header and where the members lie, not the fonts themselves. tiny.ttc is the same
    // data cut to 199 bytes; both offsets, 16 and 32, still fit, so its size is what gets it
    // refused.
    const std::vector<Case> cases = {
        {Fixture("pair.ttc"), true, 2},
        {Fixture("three.ttc"), true, 3},
        {WriteFixture(QStringLiteral("huge.ttc"), huge), false, 0},
        {WriteFixture(QStringLiteral("beyond.ttc"), beyond), false, 0},
        {WriteFixture(QStringLiteral("version3.ttc"), version3), false, 0},
        {WriteFixture(QStringLiteral("sound.ttc"), sound), true, 2},
        {WriteFixture(QStringLiteral("tiny.ttc"), sound.left(199)), false, 0},
        {Fixture("plain.ttf"), false, 0},
        {TempDir() + QStringLiteral("/missing.ttc"), false, 0},
    };
    for (const Case& c : cases) {
        // 99 is none of the expected counts, so a valid case passes only if the call writes the
        // number. After a refusal the value is not looked at.
        uint32_t members = 99;
        EXPECT_EQ(TTrueTypeCollection::IsValidTrueTypeCollection(c.File, members), c.Valid)
            << ToStdString(c.File);
        if (c.Valid) {
            EXPECT_EQ(members, c.Members) << ToStdString(c.File);
        }
    }

    // Extraction reports the header by an exception, where the check above answers false.
    TMemoryStream stream(huge);
    TTrueTypeCollection collection;
    EXPECT_THROW(collection.ExtractFontInfoFromStream(stream), Exception);
}

TEST_F(FontProbesTest, CollectionMembersShareTheJoinedRegistryName) {
    TTrueTypeCollection pair;
    pair.ExtractFontInfoFromFile(Fixture("pair.ttc"));
    ASSERT_EQ(pair.GeneralFontInfoList().Count(), 2);
    // The registry name belongs to the file as a whole: full names in member order, joined by " &
    // ", with a single suffix at the end.
    for (const TGeneralFontInfoItem* item : pair.GeneralFontInfoList()) {
        EXPECT_EQ(item->FontNameForRegistry(),
                  QStringLiteral("Probe Member Regular & Probe Member Italic (TrueType)"));
        EXPECT_EQ(item->FVFontType, fdtTrueTypeCollectionTT);
    }
    EXPECT_EQ(pair.GeneralFontInfoList()[0]->Italic, 0);
    EXPECT_EQ(pair.GeneralFontInfoList()[1]->Italic, 1);

    // The fixture half has already run here, so a missing system font skips only the rest.
    QM_REQUIRE_FILE(kMicroHei);
    TTrueTypeCollection microHei;
    microHei.ExtractFontInfoFromFile(kMicroHei);
    ASSERT_EQ(microHei.GeneralFontInfoList().Count(), 2);
    const QString joined =
        FontToolsFacts(kMicroHei, 0)[u"full"].toString() + QStringLiteral(" & ") +
        FontToolsFacts(kMicroHei, 1)[u"full"].toString() + QStringLiteral(" (TrueType)");
    EXPECT_EQ(microHei.GeneralFontInfoList()[1]->FontNameForRegistry(), joined);
}

TEST_F(FontProbesTest, ExtractedMembersAreTheCollectionsFonts) {
    QM_REQUIRE_FILE(kMicroHei);
    QM_REQUIRE_TOOL(QStringLiteral("ots-sanitize"));
    const QString out = TempDir() + QStringLiteral("/extracted");
    QDir().mkpath(out);
    TTrueTypeCollection collection;
    collection.ExtractFontInfoFromFile(kMicroHei);
    // Only members marked as selected are written, so both are marked.
    for (TGeneralFontInfoItem* item : collection.GeneralFontInfoList())
        item->Selected = true;
    QStringList reports;
    // Keeps the first two words and the percentage, so that the expectation does not depend on the
    // rest of the message.
    collection.SetOnProgress([&](const QString& aMessage, int32_t aPercentage) {
        reports << aMessage.section(u' ', 0, 1) + u' ' + QString::number(aPercentage);
    });
    collection.SaveExtractedTrueTypeFontsToFileFromFile(kMicroHei, out, QStringLiteral("member"));
    // The percentages fit three steps for each of two members, the first two of each being
    // reported, as sixths of 100 rounded down: 100 / 6 = 16 and 200 / 6 = 33 for the first member,
    // 400 / 6 = 66 and 500 / 6 = 83 for the second.
    EXPECT_EQ(reports,
              (QStringList{QStringLiteral("Extract font 16"), QStringLiteral("Saving font 33"),
                           QStringLiteral("Extract font 66"), QStringLiteral("Saving font 83")}));

    for (int i = 0; i < 2; ++i) {
        const QString file = out + QStringLiteral("/member%1.ttf").arg(i);
        ASSERT_TRUE(QFile::exists(file)) << ToStdString(file);
        // The checks complement each other: ots-sanitize judges the file's structure, the script
        // compares it with member i of the collection, and the checksum shows that head's
        // adjustment is right for the new file.
        const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {file});
        EXPECT_EQ(ots.ExitCode, 0) << ToStdString(file) << ots.StdErr.toStdString();
        const ProcessResult same = RunProcess(
            PythonPath(),
            {ProbeScript(), QStringLiteral("compare"), kMicroHei, QString::number(i), file});
        EXPECT_EQ(same.StdOut.trimmed(), QByteArray("same"))
            << ToStdString(file) << same.StdErr.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(WholeFileChecksum(written.readAll()), 0xB1B0AFBAu) << ToStdString(file);
        EXPECT_TRUE(TOpenTypeLight::IsValidOpenTypeFont(file));
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2) << "no temporary file stays behind";
}

TEST_F(FontProbesTest, ExtractionWritesOnlySelectedMembers) {
    const QString out = TempDir() + QStringLiteral("/selected");
    QDir().mkpath(out);
    TTrueTypeCollection collection;
    collection.ExtractFontInfoFromFile(Fixture("three.ttc"));
    // Members 0 and 2 stay unselected. The number in a file name is the member's index, not a
    // count of files written, so the result is m1.ttf and not m0.ttf.
    collection.GeneralFontInfoList()[1]->Selected = true;
    // The folder ends in a slash here and has none in the test above; both forms have to work.
    collection.SaveExtractedTrueTypeFontsToFileFromFile(Fixture("three.ttc"), out + u'/',
                                                        QStringLiteral("m"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("m1.ttf")});
    TOpenTypeLight light;
    light.ExtractFontInfoFromFile(out + QStringLiteral("/m1.ttf"));
    EXPECT_EQ(light.GeneralFontInfoItem().FullFontName(), QStringLiteral("Probe Member Italic"));
}

TEST(BaseFontItemTest, TypeTexts) {
    struct Case {
        TFontDataType Type;
        const char* Text;
        const char* Sort;
    };
    // The sort texts place a variable font right after its static kind: "A", "AV", "B", "BV". Both
    // collection types share "D", and error and unknown types share the last place, "H", with
    // multiple master.
    const std::vector<Case> cases = {
        {fdtRaster, "Raster", "F"},
        {fdtVector, "Vector", "G"},
        {fdtPostScript, "PostScript Type 1", "E"},
        {fdtTrueTypeCollectionTT, "OpenType Collection TT", "D"},
        {fdtTrueTypeCollectionCFF, "OpenType Collection CFF", "D"},
        {fdtTrueType, "TrueType", "C"},
        {fdtOpenTypeTT, "OpenType TT", "A"},
        {fdtOpenTypeTTVar, "OpenType TT (VAR)", "AV"},
        {fdtOpenTypeCFF, "OpenType CFF", "B"},
        {fdtOpenTypeCFFVar, "OpenType CFF (VAR)", "BV"},
        {fdtPostScriptMM, "Multiple master", "H"},
        {fdtError, "Unknown type", "H"},
        {fdtUnknown, "Unknown type", "H"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TBaseFontItem::FontTypeToString(c.Type), QString::fromLatin1(c.Text));
        EXPECT_EQ(TBaseFontItem::FontTypeToSortString(c.Type), QString::fromLatin1(c.Sort));
    }
}

}  // namespace
}  // namespace qm::test
