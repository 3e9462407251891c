// The importer's road on small fonts assembled from the tables of the accent
// marks font: directory faults, table order, cmap choices, version words,
// broken loca entries and the contexts.
#include <gtest/gtest.h>

#include <malloc.h>
#include <QFile>
#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "core/threading/MainThread.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TableTestSupport.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/Sanitizer.h"
#include "rtl/Streams.h"
#include "support/GlyfTables.h"
#include "variations/designspace/VarInstances.h"

#if QM_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qm::test {
namespace {

const char kAccents[] = QM_SOURCE_DIR "/resources/accents/accents.ttf";

struct TEntry {
    QByteArray Tag;
    QByteArray Data;
    int64_t Offset = -1;  // -1: where the table is placed
    int64_t Length = -1;  // -1: the data's length
};

void Put32(QByteArray& aBytes, qsizetype aAt, uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
        aBytes[aAt + i] = char((aValue >> (24 - 8 * i)) & 0xFF);
}

// An sfnt with the entries in the given directory order; tables follow the
// directory, each on a four-byte boundary.
QByteArray BuildSfnt(uint32_t aVersion, const std::vector<TEntry>& aEntries) {
    const qsizetype n = qsizetype(aEntries.size());
    QByteArray font(12 + 16 * n, '\0');
    Put32(font, 0, aVersion);
    font[4] = char(n >> 8);
    font[5] = char(n & 0xFF);
    for (qsizetype i = 0; i < n; ++i) {
        const TEntry& e = aEntries[size_t(i)];
        while (font.size() % 4 != 0)
            font.append('\0');
        const qsizetype at = 12 + 16 * i;
        for (int k = 0; k < 4; ++k)
            font[at + k] = e.Tag[k];
        Put32(font, at + 8, uint32_t(e.Offset >= 0 ? e.Offset : font.size()));
        Put32(font, at + 12, uint32_t(e.Length >= 0 ? e.Length : e.Data.size()));
        font.append(e.Data);
    }
    return font;
}

const QStringList kTags = {"OS/2", "cmap", "glyf", "head", "hhea",
                           "hmtx", "loca", "maxp", "name", "post"};

std::map<QString, QByteArray> AccentTables() {
    std::map<QString, QByteArray> result;
    const QMap<QString, QByteArray> tables = SfntTables(kAccents, kTags);
    for (auto it = tables.begin(); it != tables.end(); ++it)
        result[it.key()] = it.value();
    return result;
}

std::vector<TEntry> Entries(const std::map<QString, QByteArray>& aTables,
                            const QStringList& aOrder) {
    std::vector<TEntry> entries;
    for (const QString& tag : aOrder)
        entries.push_back({tag.toLatin1(), aTables.at(tag)});
    return entries;
}

QByteArray CmapWith(const std::vector<std::tuple<uint16_t, uint16_t, int32_t, uint16_t>>& aMaps) {
    TTableCmap cmap;
    for (const auto& [platform, encoding, code, glyph] : aMaps)
        cmap.CmapMappingTable().AddMapping(platform, encoding, code, glyph);
    return Save(cmap);
}

class OpenTypeImporterCasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(kAccents));
        fTables = AccentTables();
    }

    // Imports aFont; the warnings given are kept in fWarnings.
    void Import(const QByteArray& aFont) {
        TWarningWatch watch;
        TMemoryStream stream(aFont);
        fImporter = std::make_unique<TOpenTypeImporter>(&fFont);
        fImporter->ImportFromStream(stream);
        fWarnings = watch.Take();
        // The marks font's loca offsets are even but not all multiples of four.
        fWarnings.removeAll(QStringLiteral("TheIndexToLocation.Offset mod 4 <> 0"));
    }

    // The message of the FontException the import raises.
    QString ImportError(const QByteArray& aFont) {
        QString message;
        try {
            Import(aFont);
        } catch (const FontException& e) {
            message = e.Message();
        }
        // The crash reporter's box comes through a short-lived thread that
        // synchronises with this one.
        for (int i = 0; i < 20; ++i)
            CheckSynchronize(5);
        return message;
    }

    int32_t GlyphOf(int32_t aCodepoint) { return fFont.GlyphIndexByCodepoint(aCodepoint); }

    std::map<QString, QByteArray> fTables;
    TFontContainer fFont;
    std::unique_ptr<TOpenTypeImporter> fImporter;
    QStringList fWarnings;
};

TEST_F(OpenTypeImporterCasesTest, TheAccentsFontLoads) {
    Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
    EXPECT_EQ(fFont.Count(), 13);
    EXPECT_EQ(fFont.Items(3)->Name(), QStringLiteral("acute"));
    EXPECT_EQ(GlyphOf(0xB4), 3);
    EXPECT_GT(fFont.Items(3)->MainOutline()->NumberOfPoints(), 0);
    EXPECT_TRUE(fWarnings.isEmpty()) << fWarnings.join('\n').toStdString();
}

TEST_F(OpenTypeImporterCasesTest, HardFaultsRaiseTheirTexts) {
    struct TCase {
        const char* Name;
        QByteArray Font;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"no tables", BuildSfnt(0x00010000, {}),
         "The font is not valid, as the head table is missing."},
        {"no maxp",
         BuildSfnt(0x00010000,
                   Entries(fTables, {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca"})),
         "The font is not valid, as the maxp table is missing."},
        {"no hhea",
         BuildSfnt(0x00010000,
                   Entries(fTables, {"OS/2", "cmap", "glyf", "head", "hmtx", "loca", "maxp"})),
         "The font is not valid, as the hhea table is missing."},
        {"no hmtx",
         BuildSfnt(0x00010000, Entries(fTables, {"glyf", "head", "hhea", "loca", "maxp"})),
         "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!"},
        {"TrueType without glyf and loca",
         BuildSfnt(0x00010000, Entries(fTables, {"cmap", "head", "hhea", "hmtx", "maxp"})),
         "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!"},
        {"CFF without outlines",
         BuildSfnt(0x4F54544F, Entries(fTables, {"cmap", "head", "hhea", "hmtx", "maxp"})),
         "The font is not valid, as maxp, CFF, CFF2, post and/ or hmtx table(s) are missing!"},
        {"unknown version", BuildSfnt(0x12345678, Entries(fTables, {"head", "hhea", "maxp"})),
         "The font contains an unknown sfnt version (version number 4660.22136)."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ImportError(c.Font), QString::fromLatin1(c.Message)) << c.Name;
}

TEST_F(OpenTypeImporterCasesTest, AStreamAtItsEndIsEmpty) {
    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    TMemoryStream stream(font);
    stream.Seek(0, TSeekOrigin::soEnd);
    TOpenTypeImporter importer(&fFont);
    try {
        importer.ImportFromStream(stream);
        FAIL();
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream is empty!"));
    }
}

TEST_F(OpenTypeImporterCasesTest, TablesMayStartRightAfterTheDirectory) {
    // Five tables: the first one lies at 92, below the 96 of a six-table
    // directory, and is read.
    // The CFF2 table holds 13 empty charstrings and no Font DICT.
    fTables["CFF2"] = QByteArray::fromHex(
        "020005000d"
        "1d0000001611"
        "1d000000290c24"
        "00000000"
        "0000000d01"
        "0101010101010101010101010101"
        "00000000");
    Import(BuildSfnt(0x4F54544F, Entries(fTables, {"head", "hhea", "hmtx", "maxp", "CFF2"})));
    EXPECT_EQ(fFont.GlobalMetrics().UnitsPerEm(), 2048);
    EXPECT_TRUE(fImporter->FontWasCFF());
    EXPECT_EQ(fWarnings, QStringList());

    // An entry inside the directory is refused.
    std::vector<TEntry> entries = Entries(fTables, kTags);
    entries[0].Offset = 95;  // OS/2
    Import(BuildSfnt(0x00010000, entries));
    EXPECT_TRUE(fWarnings.contains(QStringLiteral("Invalid table offset: 95")));
    EXPECT_EQ(fImporter->FontTableOS_2(), nullptr);
    EXPECT_EQ(fFont.Count(), 13);
}

TEST_F(OpenTypeImporterCasesTest, ALengthPastTheEndIsCut) {
    std::vector<TEntry> entries = Entries(fTables, kTags);
    entries.back().Length = entries.back().Data.size() + 1000;  // post, the last table
    Import(BuildSfnt(0x00010000, entries));
    EXPECT_EQ(fFont.Items(12)->Name(), QStringLiteral("hungarumlaut"));
}

TEST_F(OpenTypeImporterCasesTest, LocaBeforeHeadGetsTheLongFormat) {
    // The loca table rewritten with long offsets, head saying so, and loca
    // listed first in the directory.
    const QByteArray shortLoca = fTables["loca"];
    QByteArray longLoca;
    for (qsizetype i = 0; i + 1 < shortLoca.size(); i += 2) {
        const uint32_t offset = 2u * Be16(shortLoca, i);
        longLoca.append(QByteArray(4, '\0'));
        Put32(longLoca, longLoca.size() - 4, offset);
    }
    fTables["loca"] = longLoca;
    fTables["head"][51] = 1;  // indexToLocFormat
    Import(BuildSfnt(0x00010000, Entries(fTables, {"loca", "OS/2", "cmap", "glyf", "head", "hhea",
                                                   "hmtx", "maxp", "name", "post"})));
    EXPECT_EQ(fImporter->FontTableLoca()->indexToLocFormat, 1);
    for (TGlyphContainer* glyph : fFont)
        if (glyph->GlyphIndex() > 0) {
            EXPECT_GT(glyph->MainOutline()->NumberOfPoints(), 0);
        }
    EXPECT_TRUE(fWarnings.isEmpty()) << fWarnings.join('\n').toStdString();
}

TEST_F(OpenTypeImporterCasesTest, GlyphCountsThatDisagreeWarn) {
    fTables["maxp"][4] = 0;
    fTables["maxp"][5] = 12;  // numGlyphs one below loca's and post's 13
    Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
    EXPECT_EQ(fFont.Count(), 12);
    EXPECT_TRUE(
        fWarnings.contains(QStringLiteral("numglyphs loca (13) and maxp (12) are different.")));
    EXPECT_TRUE(fWarnings.contains(
        QStringLiteral("Post numberOfGlyphs (13) does not equal Maxp numGlyphs (12).")));
    EXPECT_EQ(fFont.Items(11)->Name(), QStringLiteral("tilde"));
}

TEST_F(OpenTypeImporterCasesTest, TheFirstOfTwoCmapsIsUsed) {
    std::vector<TEntry> entries = Entries(fTables, kTags);
    entries.push_back({"cmap", CmapWith({{3, 1, 0x41, 5}})});
    Import(BuildSfnt(0x00010000, entries));
    EXPECT_TRUE(fWarnings.contains(QStringLiteral("Duplicate font table: cmap")));
    EXPECT_EQ(GlyphOf(0x41), -1);
    EXPECT_EQ(GlyphOf(0xB4), 3);
}

TEST_F(OpenTypeImporterCasesTest, FontsWithoutPostScriptNamesAreRenamedInAutoMode) {
    TGlyphNameListsScope fontData;  // the glyph-name lists the naming reads
    QByteArray& post = fTables["post"];
    post.truncate(32);
    post[0] = 0;
    post[1] = 3;  // format 3.0: no names
    post[2] = post[3] = 0;
    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    for (const TFixGlyphNames mode : {fgnNever, fgnAuto}) {
        TMemoryStream stream(font);
        TFontContainer imported;
        TOpenTypeImporter importer(&imported);
        importer.SetFixGlyphNames(mode);
        importer.ImportFromStream(stream);
        TGlyphContainer* acute = nullptr;
        ASSERT_TRUE(imported.GlyphByCodepoint(0xB4, acute));
        if (mode == fgnAuto)
            EXPECT_EQ(acute->Name(), QStringLiteral("acute"));
        else
            EXPECT_NE(acute->Name(), QStringLiteral("acute"));
    }
}

TEST_F(OpenTypeImporterCasesTest, VersionWords) {
    // 'true' loads as TrueType after a warning.
    Import(BuildSfnt(0x74727565, Entries(fTables, kTags)));
    EXPECT_TRUE(
        fWarnings.contains(QStringLiteral("Unknown font format (version number 29810.30053).")));
    EXPECT_EQ(fImporter->Version().Major, 1);
    EXPECT_GT(fFont.Items(3)->MainOutline()->NumberOfPoints(), 0);

    // 'OTTO' byte-swapped is taken as CFF and reads back as 'OTTO'. The CFF
    // holds one font without glyphs, so the names come from post.
    fTables["CFF "] = QByteArray::fromHex(
        "01000401"
        "0001010102"
        "41"
        "000101010100000000");
    Import(BuildSfnt(0x544F4F54,
                     Entries(fTables, {"CFF ", "cmap", "head", "hhea", "hmtx", "maxp", "post"})));
    EXPECT_EQ(uint32_t(fImporter->Version().Raw()), 0x4F54544Fu);
    EXPECT_TRUE(fImporter->FontWasCFF());
    EXPECT_EQ(fFont.Items(3)->Name(), QStringLiteral("acute"));
}

TEST_F(OpenTypeImporterCasesTest, ALocaEndBeforeItsStartLeavesOneGlyphEmpty) {
    // Glyph 3's end offset (entry 4) set below its start.
    QByteArray& loca = fTables["loca"];
    const uint16_t start = Be16(loca, 6);
    loca[8] = char(((start - 2) >> 8) & 0xFF);
    loca[9] = char((start - 2) & 0xFF);
    Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
    EXPECT_EQ(fFont.Items(3)->MainOutline()->NumberOfPoints(), 0);
    EXPECT_TRUE(fWarnings.contains(
        QStringLiteral("[fixed] Glyph index 3 offsets not correct: GlyphOffsetBegin %1 "
                       "GlyphOffsetEnd %2")
            .arg(2 * start)
            .arg(2 * (start - 2))));
    EXPECT_GT(fFont.Items(5)->MainOutline()->NumberOfPoints(), 0);
}

TEST_F(OpenTypeImporterCasesTest, CmapSubtableChoices) {
    struct TCase {
        const char* Name;
        std::vector<std::tuple<uint16_t, uint16_t, int32_t, uint16_t>> Maps;
        std::vector<std::pair<int32_t, int32_t>> Expected;  // code point, glyph (-1: unmapped)
        bool Symbol;
    };
    const std::vector<TCase> cases = {
        {"Mac only: converted",
         {{1, 0, 0xAB, 3}, {1, 0, 0x41, 4}, {1, 0, 13, 5}},
         {{0xB4, 3}, {0x41, 4}, {13, 5}, {0xAB, -1}},
         false},
        {"Windows and Mac: only the control codes from Mac",
         {{3, 1, 0x60, 1}, {1, 0, 0xAB, 3}, {1, 0, 13, 5}, {1, 0, 9, 6}},
         {{0x60, 1}, {0xB4, -1}, {13, 5}, {9, 6}},
         false},
        {"glyph 0 never mapped",
         {{3, 1, 0x41, 0}, {3, 1, 0x42, 2}},
         {{0x41, -1}, {0x42, 2}},
         false},
        {"symbol", {{3, 0, 0xF041, 2}}, {{0xF041, 2}}, true},
        {"Unicode platform when nothing else", {{0, 3, 0x263A, 7}}, {{0x263A, 7}}, false},
    };
    for (const TCase& c : cases) {
        fTables["cmap"] = CmapWith(c.Maps);
        Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
        EXPECT_EQ(fFont.IsSymbol(), c.Symbol) << c.Name;
        for (const auto& [code, glyph] : c.Expected)
            EXPECT_EQ(GlyphOf(code), glyph) << c.Name << " U+" << std::hex << code;
    }
}

// The BMP and the full Windows subtables together: each code keeps the first
// mapping to a glyph the font has (a mapping to glyph 0 or past the last glyph
// does not count, so a later one of its code does), a glyph mapped several
// times gets each of its codes once, and the map is sorted by code whether
// the codes came in ascending or not.
TEST_F(OpenTypeImporterCasesTest, CodesMappedInBothWindowsSubtables) {
    // The full subtable is made first with the format that holds codes
    // above the BMP.
    const auto cmapWith =
        [](const std::vector<std::tuple<uint16_t, uint16_t, int32_t, uint16_t>>& aMaps) {
            TTableCmap cmap;
            cmap.AddNewPlatform(3, 10);
            for (const auto& [platform, encoding, code, glyph] : aMaps)
                cmap.CmapMappingTable().AddMapping(platform, encoding, code, glyph);
            return Save(cmap);
        };
    struct TCase {
        const char* Name;
        std::vector<std::tuple<uint16_t, uint16_t, int32_t, uint16_t>> Maps;
        std::vector<std::pair<int32_t, int32_t>> Expected;  // code point, glyph
        std::vector<int32_t> CodesOfGlyph3;
    };
    const std::vector<TCase> cases = {
        {"ascending, repeats in the full subtable",
         {{3, 1, 0x41, 3},
          {3, 1, 0x61, 3},
          {3, 1, 0x62, 4},
          {3, 10, 0x41, 5},
          {3, 10, 0x61, 3},
          {3, 10, 0x62, 4},
          {3, 10, 0x1D400, 3}},
         {{0x41, 3}, {0x61, 3}, {0x62, 4}, {0x1D400, 3}},
         {0x41, 0x61, 0x1D400}},
        {"the full subtable maps a lower code",
         {{3, 1, 0x42, 2},
          {3, 1, 0x43, 4},
          {3, 10, 0x41, 3},
          {3, 10, 0x42, 5},
          {3, 10, 0x1F600, 3}},
         {{0x41, 3}, {0x42, 2}, {0x43, 4}, {0x1F600, 3}},
         {0x41, 0x1F600}},
        {"mappings that do not count leave the code free",
         {{3, 1, 0x41, 200},
          {3, 1, 0x42, 0},
          {3, 1, 0x43, 3},
          {3, 10, 0x41, 3},
          {3, 10, 0x42, 6},
          {3, 10, 0x43, 7},
          {3, 10, 0x10000, 300}},
         {{0x41, 3}, {0x42, 6}, {0x43, 3}, {0x10000, -1}},
         {0x41, 0x43}},
    };
    for (const TCase& c : cases) {
        fTables["cmap"] = cmapWith(c.Maps);
        Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
        std::vector<int32_t> mapped;
        for (const auto& [code, glyph] : c.Expected) {
            EXPECT_EQ(GlyphOf(code), glyph) << c.Name << " U+" << std::hex << code;
            if (glyph >= 0) mapped.push_back(code);
        }
        std::sort(mapped.begin(), mapped.end());
        std::vector<int32_t> listed;
        for (const TCharacterContainer* character : fFont.Characters())
            listed.push_back(int32_t(character->Codepoint()));
        EXPECT_EQ(listed, mapped) << c.Name;
        const TCharacterSelection& codes = fFont.Items(3)->CodePoints();
        std::vector<int32_t> codesOfGlyph3(codes.begin(), codes.end());
        std::sort(codesOfGlyph3.begin(), codesOfGlyph3.end());
        EXPECT_EQ(codesOfGlyph3, c.CodesOfGlyph3) << c.Name;
    }
}

TEST_F(OpenTypeImporterCasesTest, OutlinesNamesAndColourAreRead) {
    Import(BuildSfnt(0x00010000, Entries(fTables, kTags)));
    EXPECT_EQ(fFont.Count(), 13);
    EXPECT_GT(fFont.Items(3)->MainOutline()->NumberOfPoints(), 0);
    EXPECT_GT(fFont.Items(3)->DefaultMetrics()->ValueAW(), 0);
    // The tables stay with the importer.
    EXPECT_NE(fImporter->FontTableHead(), nullptr);
    EXPECT_NE(fImporter->FontTableLoca(), nullptr);
    EXPECT_NE(fImporter->TableByTag("glyf"), nullptr);
    EXPECT_EQ(fFont.Palettes().Count(), 1);
    // Without a typographic family the family name becomes the font's name.
    EXPECT_EQ(fFont.GlobalMetrics().FontName().DefaultName(), QStringLiteral("Noto Sans"));
}

// Cut and garbled copies load or raise; the sanitizers watch every read. They
// run on a worker, where the crash reporter records failures without a box.
TEST_F(OpenTypeImporterCasesTest, HostileFontsLoadOrRaise) {
    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    std::vector<QByteArray> variants;
    for (qsizetype cut = 0; cut < font.size(); cut += font.size() / 24)
        variants.push_back(font.left(cut));
    // Every directory entry's offset, length or both garbled.
    for (qsizetype entry = 0; entry < qsizetype(kTags.size()); ++entry) {
        for (const uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, 12u}) {
            QByteArray bad = font;
            Put32(bad, 12 + 16 * entry + 8 + (value == 12u ? 0 : 4), value);
            variants.push_back(bad);
        }
    }
    // Overlapping tables: hmtx at the place of loca, loca decreasing.
    {
        std::vector<TEntry> entries = Entries(fTables, kTags);
        QByteArray loca = fTables["loca"];
        std::reverse(loca.begin(), loca.end());
        entries[6].Data = loca;
        variants.push_back(BuildSfnt(0x00010000, entries));
        entries[5].Data = entries[5].Data.left(6);  // short hmtx
        variants.push_back(BuildSfnt(0x00010000, entries));
    }
    // Seeded byte noise over the whole font.
    uint32_t seed = 12345;
    for (int v = 0; v < 24; ++v) {
        QByteArray bad = font;
        for (int k = 0; k < 16; ++k) {
            seed = seed * 1103515245u + 12345u;
            bad[qsizetype((seed >> 8) % uint32_t(bad.size()))] = char(seed >> 24);
        }
        variants.push_back(bad);
    }
    int loaded = 0, raised = 0;
    std::thread worker([&] {
        for (const QByteArray& variant : variants) {
            TFontContainer font2;
            TOpenTypeImporter importer(&font2);
            TMemoryStream stream(variant);
            try {
                importer.ImportFromStream(stream);
                ++loaded;
            } catch (const std::exception&) {
                ++raised;
            }
        }
    });
    worker.join();
    EXPECT_EQ(loaded + raised, int(variants.size()));
    EXPECT_GT(loaded, 0);
    EXPECT_GT(raised, 0);
}

// Bytes the heap holds now: the sanitizer's count in the test builds, the C
// library's otherwise.
size_t HeapInUse() {
#if QM_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

void Put16(QByteArray& aBytes, qsizetype aAt, uint16_t aValue) {
    aBytes[aAt] = char(aValue >> 8);
    aBytes[aAt + 1] = char(aValue & 0xFF);
}

// Counts and offsets that promise more than the file holds load with a warning
// or raise, and what the font keeps grows with its glyph count only: a 3 KB
// file can ask for 65535 glyphs, never for a table's worth of garbage.
TEST_F(OpenTypeImporterCasesTest, GarbledCountsStayWithinAMemoryBound) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<TEntry>&)> Garble;
        const char* Warning;  // nullptr: the import raises
    };
    const auto table = [](std::vector<TEntry>& aEntries, const char* aTag) -> TEntry& {
        for (TEntry& e : aEntries)
            if (e.Tag == aTag) return e;
        throw std::logic_error(aTag);
    };
    const TCase cases[] = {
        {"maxp asks for 65535 glyphs",
         [&](std::vector<TEntry>& e) { Put16(table(e, "maxp").Data, 4, 0xFFFF); },
         "numglyphs loca (13) and maxp (65535) are different."},
        {"post names for 65535 glyphs",
         [&](std::vector<TEntry>& e) { Put16(table(e, "post").Data, 32, 0xFFFF); }, nullptr},
        {"hhea long metrics for 65535 glyphs",
         [&](std::vector<TEntry>& e) { Put16(table(e, "hhea").Data, 34, 0xFFFF); }, nullptr},
        {"65535 name records",
         [&](std::vector<TEntry>& e) { Put16(table(e, "name").Data, 2, 0xFFFF); }, nullptr},
        {"65535 cmap subtables",
         [&](std::vector<TEntry>& e) { Put16(table(e, "cmap").Data, 2, 0xFFFF); }, nullptr},
        {"glyph 4 ends before it starts",
         [&](std::vector<TEntry>& e) {
             QByteArray& loca = table(e, "loca").Data;
             Put16(loca, 8, uint16_t((uint8_t(loca[10]) << 8 | uint8_t(loca[11])) + 2));
         },
         "[fixed] Glyph index 4 offsets not correct: GlyphOffsetBegin"},
        {"hmtx lies over loca, too short for its metrics",
         [&](std::vector<TEntry>& e) { table(e, "hmtx").Offset = -2; }, nullptr},
        {"loca lies over hmtx", [&](std::vector<TEntry>& e) { table(e, "loca").Offset = -2; },
         "numglyphs loca (25) and maxp (13) are different."},
        {"glyf runs past the end of the file",
         [&](std::vector<TEntry>& e) { table(e, "glyf").Length = 0x7FFFFFFF; }, ""},
        {"short hmtx", [&](std::vector<TEntry>& e) { table(e, "hmtx").Data.truncate(6); }, nullptr},
    };
    for (const TCase& c : cases) {
        std::vector<TEntry> entries = Entries(fTables, kTags);
        c.Garble(entries);
        QByteArray font = BuildSfnt(0x00010000, entries);
        // An entry marked -2 takes the place of the other of hmtx and loca: both
        // tables read the same bytes.
        for (const auto& [from, to] : {std::pair{"hmtx", "loca"}, std::pair{"loca", "hmtx"}}) {
            if (table(entries, from).Offset != -2) continue;
            const qsizetype at = 12 + 16 * kTags.indexOf(QLatin1String(from));
            const qsizetype other = 12 + 16 * kTags.indexOf(QLatin1String(to));
            font.replace(at + 8, 8, font.mid(other + 8, 8));
        }
        const size_t before = HeapInUse();
        size_t held = 0;
        QString raised;
        qsizetype glyphs = 0;
        {
            TFontContainer garbled;
            TWarningWatch watch;
            TOpenTypeImporter importer(&garbled);
            TMemoryStream stream(font);
            try {
                importer.ImportFromStream(stream);
            } catch (const std::exception& e) {
                raised = QString::fromUtf8(e.what());
            }
            held = HeapInUse() - std::min(before, HeapInUse());
            glyphs = garbled.Count();
            const QStringList warnings = watch.Take();
            if (c.Warning == nullptr) {
                EXPECT_TRUE(!raised.isEmpty() || !warnings.isEmpty()) << c.Name;
            } else {
                EXPECT_TRUE(raised.isEmpty()) << c.Name << ": " << raised.toStdString();
                if (*c.Warning != 0) {
                    EXPECT_TRUE(std::any_of(
                        warnings.begin(), warnings.end(),
                        [&](const QString& w) { return w.startsWith(QLatin1String(c.Warning)); }))
                        << c.Name << ": " << warnings.join('|').toStdString();
                }
            }
        }
        // What one empty glyph costs, with room to spare, beside the tables.
        EXPECT_LT(held, size_t(8 << 20) + size_t(glyphs) * 4096)
            << c.Name << ": " << held << " bytes for " << glyphs << " glyphs";
        // The crash reporter's box for a raise comes through a short-lived thread.
        for (int i = 0; i < 20; ++i)
            CheckSynchronize(5);
    }
}

TEST_F(OpenTypeImporterCasesTest, IsValidTrueType) {
    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    EXPECT_TRUE(TOpenTypeImporter::IsValidTrueType(WriteTemp(font, "valid.ttf")));
    EXPECT_FALSE(TOpenTypeImporter::IsValidTrueType(WriteTemp(font.left(400), "short.ttf")));
    EXPECT_FALSE(TOpenTypeImporter::IsValidTrueType(WriteTemp(QByteArray(), "empty.ttf")));
}

// A member of a composite record: at byte offsets (x, y), or matched, the
// composite's point Arg1 on the member's point Arg2.
struct TMemberRecord {
    uint16_t Glyph;
    int8_t Arg1 = 0;
    int8_t Arg2 = 0;
    bool Matched = false;
};

// A glyf table of plain squares (0, 0) - (100, 100) and composites of the
// given members (empty: a square), with its records' ranges.
TGlyfTable GlyfWith(const std::vector<std::vector<TMemberRecord>>& aMembers) {
    TGlyfTable table;
    QByteArray& glyf = table.Glyf;
    const auto put16 = [&](int32_t aValue) {
        glyf.append(char((aValue >> 8) & 0xFF));
        glyf.append(char(aValue & 0xFF));
    };
    for (const std::vector<TMemberRecord>& members : aMembers) {
        const int64_t start = glyf.size();
        put16(members.empty() ? 1 : -1);
        for (const int32_t bound : {0, 0, 100, 100})
            put16(bound);
        if (members.empty()) {
            put16(3);                                // the last point of the one contour
            put16(0);                                // no instructions
            glyf.append(QByteArray(4, char(0x01)));  // on the curve, 16-bit deltas
            for (const int32_t delta : {0, 0, 100, 0, 0, 100, 0, -100})
                put16(delta);
        }
        for (size_t m = 0; m < members.size(); ++m) {
            // Byte arguments, x and y unless matched; more members follow.
            const TMemberRecord& member = members[m];
            put16((member.Matched ? 0 : 0x0002) | (m + 1 < members.size() ? 0x0020 : 0));
            put16(member.Glyph);
            glyf.append(char(member.Arg1));
            glyf.append(char(member.Arg2));
        }
        while (glyf.size() % 4 != 0)
            glyf.append('\0');
        table.Records.emplace_back(start, glyf.size());
    }
    return table;
}

// The font's glyf and loca become aTable's (long offsets).
void UseGlyf(std::map<QString, QByteArray>& aTables, const TGlyfTable& aTable) {
    QByteArray loca;
    for (const auto& [start, end] : aTable.Records) {
        loca.append(QByteArray(4, '\0'));
        Put32(loca, loca.size() - 4, uint32_t(start));
    }
    loca.append(QByteArray(4, '\0'));
    Put32(loca, loca.size() - 4, uint32_t(aTable.Glyf.size()));
    aTables["glyf"] = aTable.Glyf;
    aTables["loca"] = loca;
    aTables["head"][50] = 0;  // indexToLocFormat: long offsets
    aTables["head"][51] = 1;
}

// Each glyph's members: the index each was written with and the index of the
// glyph it is connected to, -1 when none.
std::vector<std::vector<std::pair<int32_t, int32_t>>> Connections(TFontContainer& aFont) {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> result;
    for (TGlyphContainer* glyph : aFont) {
        auto& members = result.emplace_back();
        for (const TCompositeMember* member : glyph->MainOutline()->Components())
            members.emplace_back(member->GlyphIndexOrg,
                                 member->Glyph() != nullptr ? member->Glyph()->GlyphIndex() : -1);
    }
    return result;
}

TEST_F(OpenTypeImporterCasesTest, CompositesConnectAsTheGlyphModelConnectsThem) {
    // Members of every kind, each composite checked against the ones before
    // it: plain glyphs, composites before and after it, itself, an index past
    // the font, and loops through one and through two other composites.
    const std::vector<std::vector<TMemberRecord>> members = {
        {},         {},    {{1}, {0}}, {{4}},  {{3}}, {{5}, {1}},       {{200}, {2}},
        {{6}, {8}}, {{7}}, {{10}},     {{11}}, {{9}}, {{12}, {12}, {3}}};
    const TGlyfTable table = GlyfWith(members);
    ASSERT_EQ(qsizetype(members.size()), 13);  // the marks font's glyph count
    UseGlyf(fTables, table);

    // What the glyph model's own connecting gives the same records.
    TFontContainer reference;
    QStringList expectedWarnings;
    {
        TWarningWatch watch;
        LoadGlyfTable(reference, table);
        expectedWarnings = watch.Take();
    }
    const auto expected = Connections(reference);
    ASSERT_EQ(expectedWarnings.size(), 7) << expectedWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(expected[4], (std::vector<std::pair<int32_t, int32_t>>{}));
    EXPECT_EQ(expected[7], (std::vector<std::pair<int32_t, int32_t>>{{6, 6}, {8, 8}}));

    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    for (const int threads : {0, 1}) {
        SCOPED_TRACE(threads);
        TFontContainer imported;
        TWarningWatch watch;
        TMemoryStream stream(font);
        TOpenTypeImporter importer(&imported);
        importer.SetThreads(threads);
        importer.ImportFromStream(stream);
        QStringList warnings;
        for (const QString& warning : watch.Take())
            if (warning.contains(QStringLiteral("omposite glyph"))) warnings << warning;
        EXPECT_EQ(warnings, expectedWarnings);
        EXPECT_EQ(Connections(imported), expected);
    }
}

TEST_F(OpenTypeImporterCasesTest, MembersMatchedByPointsArePlacedInComposites) {
    // Matched members in a composite of squares, in composites of composites
    // (placed on the points of a member that is placed by matching itself),
    // next to a composite of composites without any. The offsets are where
    // fontTools' getCoordinates puts each member's first point.
    const std::vector<std::vector<TMemberRecord>> members = {{},
                                                             {},
                                                             {{1}, {0, 2, 0, true}},
                                                             {{2}, {0, 6, 0, true}},
                                                             {{2, 10, 0}},
                                                             {{3}, {0, 10, 0, true}},
                                                             {},
                                                             {},
                                                             {},
                                                             {},
                                                             {},
                                                             {},
                                                             {}};
    ASSERT_EQ(qsizetype(members.size()), 13);  // the marks font's glyph count
    UseGlyf(fTables, GlyfWith(members));
    // Each member: the glyph it is connected to and its offset.
    using TPlaced = std::tuple<int32_t, double, double>;
    const std::vector<std::vector<TPlaced>> expected = {{{1, 0, 0}, {0, 100, 100}},
                                                        {{2, 0, 0}, {0, 200, 200}},
                                                        {{2, 10, 0}},
                                                        {{3, 0, 0}, {0, 300, 300}}};
    const QByteArray font = BuildSfnt(0x00010000, Entries(fTables, kTags));
    for (const int threads : {0, 1}) {
        SCOPED_TRACE(threads);
        TFontContainer imported;
        TMemoryStream stream(font);
        TOpenTypeImporter importer(&imported);
        importer.SetThreads(threads);
        importer.ImportFromStream(stream);
        for (int32_t g = 2; g <= 5; ++g) {
            SCOPED_TRACE(g);
            std::vector<TPlaced> placed;
            for (const TCompositeMember* member : imported.Items(g)->MainOutline()->Components()) {
                EXPECT_TRUE(member->AreXYValues);
                placed.emplace_back(member->Glyph() != nullptr ? member->Glyph()->GlyphIndex() : -1,
                                    member->offsetX, member->offsetY);
            }
            EXPECT_EQ(placed, expected[size_t(g - 2)]);
        }
    }
}

}  // namespace
}  // namespace qm::test
