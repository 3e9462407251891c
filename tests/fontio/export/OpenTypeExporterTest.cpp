/*
 * Exports small fonts built in memory through TOpenTypeExporter and checks the written bytes,
 * files, warnings and error messages. Simple properties are read straight from the sfnt directory
 * by a few big-endian helpers, while table contents go to fontTools, FreeType and HarfBuzz, so
 * that the exporter is judged by independent readers. A typical test builds a font, changes
 * fOptions or fSettings, exports, and then inspects the result. Changed options stay in force for
 * the rest of that test, so the order of exports inside one test matters. Glyph numbers in a
 * written font are those of the exporter's prepared copy and are compared with PreparedFont(), not
 * with the source font.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NumericLists.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/container/lists/SelectedGlyphs.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "rtl/Streams.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/FreeTypeFace.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"

namespace qm {
namespace {

using test::MakeFont;

// One 16-byte record of the sfnt table directory, without its checksum. Tag holds all four bytes,
// so short tags keep their trailing space, as in "cvt " or "SVG ". Offset counts from the start of
// the font.
struct TDirectoryEntry {
    QByteArray Tag;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// The sfnt header and its directory. The three search fields are kept as stored, so that a test
// can compare them with values worked out from NumTables. Entries stay in file order, which the
// sorting test depends on.
struct TOffsetTable {
    uint16_t NumTables = 0, SearchRange = 0, EntrySelector = 0, RangeShift = 0;
    std::vector<TDirectoryEntry> Entries;
};

// Reads without a bounds check: the caller must know that aAt + 4 bytes exist. The same holds for
// the two bytes of U16.
uint32_t U32(const QByteArray& aBytes, qsizetype aAt) {
    return qFromBigEndian<uint32_t>(aBytes.constData() + aAt);
}
uint16_t U16(const QByteArray& aBytes, qsizetype aAt) {
    return qFromBigEndian<uint16_t>(aBytes.constData() + aAt);
}

// Needs at least the 12 header bytes and 16 more for each table the header announces. The four
// bytes of the sfnt version at offset 0 are skipped.
TOffsetTable ReadOffsetTable(const QByteArray& aFont) {
    TOffsetTable table;
    table.NumTables = U16(aFont, 4);
    table.SearchRange = U16(aFont, 6);
    table.EntrySelector = U16(aFont, 8);
    table.RangeShift = U16(aFont, 10);
    for (int i = 0; i < table.NumTables; ++i) {
        // Records follow the 12-byte header directly. Record 2, for example, starts at 12 + 32 =
        // 44, with its offset field at 52 and its length field at 56; bytes 48 to 51 are the
        // checksum.
        const qsizetype at = 12 + 16 * i;
        table.Entries.push_back({aFont.mid(at, 4), U32(aFont, at + 8), U32(aFont, at + 12)});
    }
    return table;
}

// Parses the directory again on each call and returns a copy of the table. The result is empty
// both for a missing table and for one of length zero, so tests for absence cannot tell these
// apart. aTag must be the full four characters, including trailing spaces.
QByteArray TableBytes(const QByteArray& aFont, const char* aTag) {
    for (const TDirectoryEntry& entry : ReadOffsetTable(aFont).Entries)
        if (entry.Tag == aTag) return aFont.mid(entry.Offset, entry.Length);
    return {};
}

// The exporter lives only for this call. Tests that need its warnings, its prepared copy or its
// last file name afterwards build their own exporter instead.
QByteArray ExportToBytes(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions) {
    TOpenTypeExporter exporter(&aFont, &aOptions);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    return stream.Bytes();
}

// The file name is fixed, so separate fonts stay apart only through separate folders from TempDir.
// The QFile is destroyed on return, which closes and flushes it before the caller hands the path
// to another process.
QString WriteFont(const QByteArray& aBytes) {
    const QString path = QDir(test::TempDir()).filePath(QStringLiteral("font.ttf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
    return path;
}

using test::ExpectSoundFont;

// GoogleTest builds a new fixture object for each test, but the passes of a loop inside one test
// share fOptions and fSettings. A pass therefore has to set each option it depends on.
class OpenTypeExporterTest : public test::TExporterTest {};

TEST_F(OpenTypeExporterTest, WrittenFontSatisfiesEveryConsumer) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const QString path = QDir(test::TempDir()).filePath(QStringLiteral("Latin.ttf"));
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.ExportToFile(path);
    ExpectSoundFont(path);

    const QByteArray bytes = test::ReadFile(path);
    const test::TFontToolsRecalculation recalculation = test::RecalculateWithFontTools(bytes);
    ASSERT_TRUE(recalculation.Ok) << recalculation.Error.toStdString();
    // fontTools works the derived values out afresh from the written font, so this catches a
    // stored value that merely looks plausible but does not match the data.
    EXPECT_EQ(recalculation.Stored, recalculation.Recalculated);

    // The shaper maps the characters to the glyphs of the prepared copy.
    TFontContainer& prepared = exporter.PreparedFont();
    // Read after the export, because the prepared copy may number its glyphs differently from the
    // source font. The reference belongs to the exporter, which must outlive its use.
    const std::vector<int> expected{prepared.GlyphIndexByCodepoint(0x41),
                                    prepared.GlyphIndexByCodepoint(0x6F),
                                    prepared.GlyphIndexByCodepoint(0x43)};
    EXPECT_EQ(test::ShapeGlyphIds(path, QStringLiteral("AoC")), expected);
    // Glyph 0 is .notdef. Without this line a font in which A is unmapped on both sides would
    // still pass the comparison above.
    EXPECT_GT(expected[0], 0);

    test::TFreeTypeFace face(path);
    ASSERT_NE(face.Face, nullptr);
    // A width of 0 means the same as the height, so the face is set to 64 by 64 pixels per em.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face.Face, 0, 64), 0);
    ASSERT_EQ(FT_Load_Char(face.Face, 'A', FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face.Face->glyph->bitmap;
    int ink = 0;
    // Rows are pitch bytes apart, which can be more than the visible width, so the index uses the
    // pitch and not the width. A pixel counts as ink when its grey value is above 127, about half
    // covered. More than 100 such pixels show that the outline of A was really filled and not just
    // loaded.
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned x = 0; x < bitmap.width; ++x)
            ink += bitmap.buffer[row * unsigned(bitmap.pitch) + x] > 127 ? 1 : 0;
    EXPECT_GT(ink, 100);
}

// The hinting tables kept from an imported font drive TrueType instructions:
// a font written with CFF outlines leaves them out.
TEST_F(OpenTypeExporterTest, HintingTablesGoOnlyWithTrueTypeOutlines) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const QByteArray program("\xB0\x01\x21", 3);  // PUSHB[0] 1, POP
    // The same three bytes serve for all three tables, since the test looks only at which tables
    // arrive and does not run them.
    for (const char* tag : {"cvt ", "fpgm", "prep"}) {
        auto table = std::make_unique<TTableHinting>(TTag(tag));
        table->Stream().WriteBytes(program);
        font->HintingTables().Add(std::move(table));
    }
    fOptions.IncludeHinting = tsvDefault;
    // Both passes export the same container, which still holds its hinting tables in the second
    // one. Their absence from the CFF font is therefore the work of the export.
    for (const bool cff : {false, true}) {
        SCOPED_TRACE(cff ? "CFF" : "TrueType");
        fOptions.ExportAsCFF = cff;
        const test::ProcessResult result =
            test::RunPython(QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                           "print(','.join(sorted(TTFont(sys.argv[1]).keys())))"),
                            {WriteFont(ExportToBytes(*font, fOptions))});
        ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
        // Trimming removes the newline and would also strip the space of a tag at the very end.
        // "CFF " and "cvt " keep theirs because the list is sorted and other lowercase tags such
        // as "head" come after them.
        const QStringList tables = QString::fromUtf8(result.StdOut).trimmed().split(u',');
        EXPECT_EQ(tables.contains(QStringLiteral("CFF ")), cff);
        for (const char* tag : {"cvt ", "fpgm", "prep"})
            EXPECT_EQ(tables.contains(QLatin1String(tag)), !cff) << tag;
    }
}

TEST_F(OpenTypeExporterTest, DirectoryIsSortedByTagWhilePlacementPutsHeadFirst) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const QByteArray bytes = ExportToBytes(*font, fOptions);
    const TOffsetTable table = ReadOffsetTable(bytes);
    ASSERT_GE(table.NumTables, 9);
    int power = 1, log = 0;
    // Finds the largest power of two that is not above the table count, and its logarithm. With 10
    // tables power ends at 8 and log at 3, so the header must hold a search range of 128, an entry
    // selector of 3 and a range shift of 160 - 128 = 32.
    while (power * 2 <= table.NumTables) {
        power *= 2;
        ++log;
    }
    EXPECT_EQ(table.SearchRange, 16 * power);
    EXPECT_EQ(table.EntrySelector, log);
    EXPECT_EQ(table.RangeShift, 16 * table.NumTables - 16 * power);
    // QByteArray compares byte by byte, so uppercase tags come before lowercase ones, the order a
    // binary search in the directory needs. The strict comparison also rules out a tag that occurs
    // twice.
    for (size_t i = 1; i < table.Entries.size(); ++i)
        EXPECT_LT(table.Entries[i - 1].Tag, table.Entries[i].Tag);
    uint32_t first = UINT32_MAX;
    QByteArray firstTag;
    // The directory order says nothing about where tables lie, so the table placed first is found
    // by its lowest offset. Each table must also start on a four-byte boundary.
    for (const TDirectoryEntry& entry : table.Entries) {
        EXPECT_EQ(entry.Offset % 4, 0u);
        if (entry.Offset < first) {
            first = entry.Offset;
            firstTag = entry.Tag;
        }
    }
    EXPECT_EQ(firstTag, QByteArray("head"));
    // The first table follows the directory without a gap: 10 tables give 12 + 160 = 172. That sum
    // is always a multiple of four, so no padding is needed there.
    EXPECT_EQ(first, 12u + 16u * table.NumTables);
    // A generated font has neither layout nor variation data, so no DSIG either.
    for (const char* absent : {"GSUB", "GPOS", "GDEF", "STAT", "fvar", "DSIG", "COLR", "SVG "})
        EXPECT_TRUE(TableBytes(bytes, absent).isEmpty()) << absent;
}

// The short loca format stores half of each offset in 16 bits, so offsets must be even and can
// reach at most 131070. Padded to 24 bytes, 1000 triangles take about 24000 bytes and fit. 6000
// triangles need 138000 bytes even unpadded, so the long format is used and the padding has no
// purpose.
TEST_F(OpenTypeExporterTest, OddGlyphsArePaddedOnlyWhileShortOffsetsNeedIt) {
    // A triangle's record is 23 bytes long.
    auto triangles = [](int aCount) {
        std::vector<test::TOracleGlyph> glyphs;
        // The 23 bytes are 10 for the header, 2 for the contour end, 2 for the instruction length,
        // 3 flags, 2 for the x steps and 4 for the y steps of 700 and -700. Each glyph gets its
        // own code point in the Private Use Area; the last of 6000 is U+F76F, still below the
        // area's end at U+F8FF.
        for (int i = 0; i < aCount; ++i)
            glyphs.push_back({QStringLiteral("g%1").arg(i),
                              {{{0, 0, true}, {100, 700, true}, {200, 0, true}}},
                              {},
                              300,
                              {0xE000 + i}});
        return glyphs;
    };
    struct Case {
        int Glyphs;
        bool Padded;
    };
    for (const Case c : {Case{1000, true}, Case{6000, false}}) {
        SCOPED_TRACE(c.Glyphs);
        std::unique_ptr<TFontContainer> font = MakeFont(triangles(c.Glyphs));
        const QByteArray bytes = ExportToBytes(*font, fOptions);
        const QByteArray head = TableBytes(bytes, "head");
        const QByteArray loca = TableBytes(bytes, "loca");
        // Offset 50 of head is indexToLocFormat: 0 for short and 1 for long loca entries.
        const int16_t format = int16_t(U16(head, 50));
        EXPECT_EQ(format, c.Padded ? 0 : 1);
        bool odd = false;
        const qsizetype count = loca.size() / (format == 0 ? 2 : 4);
        for (qsizetype i = 0; i < count; ++i) {
            // Short entries are doubled to give byte offsets and so come out even by construction.
            // The search for an odd offset tells something in the long format, where one odd value
            // proves that the records were packed without padding.
            const uint32_t offset = format == 0 ? 2u * U16(loca, 2 * i) : U32(loca, 4 * i);
            odd = odd || offset % 2 == 1;
        }
        EXPECT_EQ(odd, !c.Padded);
        ExpectSoundFont(WriteFont(bytes));
    }
}

// A glyph whose overlaps cannot be removed keeps them, and the export's
// warnings name it.
TEST_F(OpenTypeExporterTest, OverlapsThatStayAreNamedInTheWarnings) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    TGlyphContainer* glyph = font->AddCharacterEx(0x42);
    glyph->SetName(QStringLiteral("B"));
    // Two crossing cubic squares, the second with a lone off-curve point that
    // no cubic segment has: the union refuses them.
    for (const std::vector<test::TPt>& points :
         {std::vector<test::TPt>{{0, 0}, {0, 500}, {500, 500}, {500, 0}},
          std::vector<test::TPt>{{250, 250}, {250, 750, false}, {750, 750}, {750, 250}}}) {
        TContour* contour = glyph->MainOutline()->Elements().AddPath(bcCubicCFF)->Contour();
        for (const test::TPt& p : points)
            contour->AddNewPointDouble(p.X, p.Y, p.On);
    }
    // The points were added directly to the contours, so the outline is told about the change
    // before the font is exported.
    glyph->MainOutline()->Changed();
    fOptions.ContourAction = conRemoveOverlap;
    // A local exporter instead of ExportToBytes, because the warnings are read from it after the
    // export.
    TOpenTypeExporter exporter(font.get(), &fOptions);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    // The glyph number is left open, as only the name and the error code matter here. Exactly one
    // match is wanted, so the glyph must not be reported once for each contour.
    const QStringList named = exporter.Warnings().filter(QRegularExpression(QStringLiteral(
        "^The overlaps of glyph \\d+ \\(B\\) were not removed: .*\\[Error E8135\\]$")));
    EXPECT_EQ(named.size(), 1) << exporter.Warnings().join('\n').toStdString();
}

TEST_F(OpenTypeExporterTest, FontOfEmptyGlyphsGetsOneByteGlyf) {
    std::unique_ptr<TFontContainer> font = MakeFont({});
    font->BeginUpdate();
    // Empties the outline of glyph 0, so that any data found for it later can only come from the
    // export.
    font->Items(0)->Layers().DefaultMaster()->Outline()->Clear();
    font->EndUpdate(false);
    // The forced .notdef gets the missing-glyph box; the other glyphs stay empty.
    const QByteArray boxed = TableBytes(ExportToBytes(*font, fOptions), "loca");
    // The entries are two bytes wide here, and entry i + 1 marks the end of glyph i. Six bytes are
    // three entries, so there are at least two glyphs: .notdef and one that has to stay empty.
    ASSERT_GE(boxed.size(), 6);
    // Entry 1 is above zero, so glyph 0 has data. All later entries must equal entry 1, which
    // means that no further glyph adds a byte.
    EXPECT_GT(qFromBigEndian<uint16_t>(boxed.constData() + 2), 0);
    for (qsizetype at = 4; at + 2 <= boxed.size(); at += 2)
        EXPECT_EQ(boxed.mid(at, 2), boxed.mid(2, 2)) << at;

    // The same container is exported again with the rule switched off. Glyph 0 is empty once more,
    // which shows that the first export did not put its box into the source font.
    fSettings->FontExportForceNotdef = false;
    const QByteArray bytes = ExportToBytes(*font, fOptions);
    // No glyph has an outline, yet the table is one byte long instead of empty, while every loca
    // entry stays at zero.
    EXPECT_EQ(TableBytes(bytes, "glyf").size(), 1);
    const QByteArray loca = TableBytes(bytes, "loca");
    EXPECT_EQ(loca, QByteArray(loca.size(), '\0'));
    EXPECT_EQ(test::CheckExportedFont(WriteFont(bytes)).FontTools, QString());
}

// A font that maps no character still gets a cmap subtable: an empty format 4
// one for Windows, which every consumer accepts.
TEST_F(OpenTypeExporterTest, FontWithoutCharactersGetsAnEmptyWindowsSubtable) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    // The code points are collected first and deleted in one call afterwards, so the character
    // list does not change while the loop walks over it.
    TIntegerList codepoints;
    for (const TCharacterContainer* character : font->Characters())
        codepoints.Add(int32_t(character->Codepoint()));
    font->DeleteCharactersByCodepoint(codepoints);
    ASSERT_EQ(font->Characters().Count(), 0);
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    const test::ProcessResult result = test::RunPython(
        QStringLiteral(
            "import sys\nfrom fontTools.ttLib import TTFont\n"
            "c = TTFont(sys.argv[1])['cmap']\n"
            "print([(t.platformID, t.platEncID, t.format, len(t.cmap)) for t in c.tables])"),
        {path});
    // The one tuple reads as platform 3 (Windows), encoding 1 (Unicode BMP), format 4 and no
    // mappings. It also shows that no subtable for another platform is written.
    EXPECT_EQ(QString::fromUtf8(result.StdOut).trimmed(), QStringLiteral("[(3, 1, 4, 0)]"))
        << result.StdErr.toStdString();
}

TEST_F(OpenTypeExporterTest, StyleNameGivesFsSelectionBits) {
    struct Case {
        const char* Style;
        uint16_t Bits;  // italic 0, bold 5, regular 6, without WWS bit 8
    };
    // Words count in either order, but only as separate words: "BoldItalic" written as one sets
    // neither the bold nor the italic bit, nor the regular one.
    for (const Case c : {Case{"Bold Italic", 0x21}, Case{"Italic Bold", 0x21},
                         Case{"BoldItalic", 0}, Case{"Regular", 0x40}, Case{"Bold", 0x20}}) {
        SCOPED_TRACE(c.Style);
        std::unique_ptr<TFontContainer> font = MakeFont();
        font->GetDefaultVarInstance()->StyleName().SetDefaultName(QLatin1String(c.Style));
        fOptions.AutoCalcs = {eacFamilyNames, eacExtendedNames};
        const QByteArray os2 = TableBytes(ExportToBytes(*font, fOptions), "OS/2");
        // fsSelection lies at offset 62 of OS/2. The mask 0x0161 keeps bits 0, 5, 6 and 8 and
        // ignores the rest. Bit 8 is expected for each style, so "Bold Italic" must give 0x21 |
        // 0x100 = 0x121.
        EXPECT_EQ(U16(os2, 62) & 0x0161, c.Bits | 0x100);
    }
}

TEST_F(OpenTypeExporterTest, FontStartsAtTheStreamsPosition) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    TMemoryStream stream;
    stream.WriteBytes(QByteArray("pre"));
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.ExportToStream(stream);
    // The stream has to be left at its end, so that a caller can go on writing after the font.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(stream.Bytes().left(3), QByteArray("pre"));
    // Table offsets count from the start of the font and not of the stream. With the three leading
    // bytes cut off, the directory must still lead to the right tables; offsets that included the
    // prefix would all be 3 too high.
    ExpectSoundFont(WriteFont(stream.Bytes().mid(3)));
}

TEST_F(OpenTypeExporterTest, FolderExportIsNamedAfterFamilyAndStyle) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    font->GlobalMetrics().FontName().SetDefaultName(QStringLiteral("My Hand"));
    font->GetDefaultVarInstance()->StyleName().SetDefaultName(QStringLiteral("Bold Italic"));
    const QString folder = test::TempDir();
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.ExportToFolder(folder);
    // Hidden files are listed too, so a temporary file left behind would make this fail. The
    // spaces inside both names are dropped and a hyphen joins them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("MyHand-BoldItalic.ttf")});
    ExpectSoundFont(folder + QStringLiteral("/MyHand-BoldItalic.ttf"));
}

TEST_F(OpenTypeExporterTest, VerticalMetricsGiveVheaAndVmtx) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    // The switch is set on the font and not in the export options. Both tables must then appear
    // together, since vhea states how many full entries vmtx has.
    font->SetIncludesVertical(true);
    const QByteArray bytes = ExportToBytes(*font, fOptions);
    EXPECT_FALSE(TableBytes(bytes, "vhea").isEmpty());
    EXPECT_FALSE(TableBytes(bytes, "vmtx").isEmpty());
    ExpectSoundFont(WriteFont(bytes));
}

TEST_F(OpenTypeExporterTest, LanguageTagsGiveAMetaTable) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    // The export before the tags are set is the control: without it a meta table written for every
    // font would go unnoticed.
    EXPECT_TRUE(TableBytes(ExportToBytes(*font, fOptions), "meta").isEmpty());
    font->GlobalMetrics().SetDataDlng(QStringLiteral("Latn"));
    font->GlobalMetrics().SetDataSlng(QStringLiteral("Latn,Grek"));
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    const test::ProcessResult result = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                       "m = TTFont(sys.argv[1])['meta'].data\nprint(m['dlng'], m['slng'])"),
        {path});
    // print puts one space between the two values, so this reads as dlng "Latn" and slng
    // "Latn,Grek", with the comma list kept as it was given.
    EXPECT_EQ(QString::fromUtf8(result.StdOut).trimmed(), QStringLiteral("Latn Latn,Grek"));
}

TEST_F(OpenTypeExporterTest, CodePointHeldTwiceKeepsItsFirstGlyph) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const int32_t a = font->GlyphIndexByCodepoint(0x41);
    const int32_t o = font->GlyphIndexByCodepoint(0x6F);
    // U+0042 is first given the glyph of A and then that of o. The indexes used here are those of
    // the source font, while the check at the end uses those of the prepared copy.
    font->AddCharacter(0x42, a);
    font->AddCharacter(0x42, o);
    TOpenTypeExporter exporter(font.get(), &fOptions);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    const QString path = WriteFont(stream.Bytes());
    ExpectSoundFont(path);
    const std::vector<int> ids = test::ShapeGlyphIds(path, QStringLiteral("B"));
    EXPECT_EQ(ids, std::vector<int>{exporter.PreparedFont().GlyphIndexByCodepoint(0x41)});
}

TEST_F(OpenTypeExporterTest, SupplementaryCodePointsAddFormat12Subtables) {
    std::vector<test::TOracleGlyph> glyphs = test::LatinGlyphs();
    // U+1F600 lies above U+FFFF and cannot be stored in a format 4 subtable, whose codes have 16
    // bits. It goes to the glyph of "o", which then has one code point in each range.
    glyphs[1].Codepoints.push_back(0x1F600);
    std::unique_ptr<TFontContainer> font = MakeFont(glyphs);
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    // The subtables are printed as platform, encoding and format. The two format 4 subtables for
    // the BMP remain beside the two of format 12, so readers that know only format 4 still find
    // the ordinary characters.
    const test::ProcessResult result = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                       "c = TTFont(sys.argv[1])['cmap']\n"
                       "print(sorted((t.platformID, t.platEncID, t.format) for t in c.tables))\n"
                       "print(c.getBestCmap()[0x1F600] == c.getBestCmap()[0x6F])"),
        {path});
    // The supplementary character maps to the glyph of "o" (whose name the
    // export derives from its code points: "o" or "uni006F", as the glyph-name
    // lists have it).
    EXPECT_EQ(QString::fromUtf8(result.StdOut).trimmed(),
              QStringLiteral("[(0, 3, 4), (0, 4, 12), (3, 1, 4), (3, 10, 12)]\nTrue"));
}

TEST_F(OpenTypeExporterTest, ColourFormatDecidesWhichColourTablesStay) {
    struct Case {
        TColorFormat Format;
        bool Colr, Cpal, Svg;
    };
    // Colour layers become SVG documents for the SVG formats; the colour-format
    // rule then deletes the tables each format leaves out.
    for (const Case c : {Case{cfNone, false, false, false}, Case{cfCOLR, true, true, false},
                         Case{cfBoth, true, true, true}, Case{cfSVGCPAL, false, true, true},
                         Case{cfSVG, false, false, true}}) {
        SCOPED_TRACE(int(c.Format));
        // Built anew for each format, so that no palette or colour layer of an earlier pass is
        // present.
        std::unique_ptr<TFontContainer> font = MakeFont();
        font->AddDefaultPalette();
        font->AddColorLayer(font->GlyphIndexByCodepoint(0x43), font->GlyphIndexByCodepoint(0x41),
                            0);
        fOptions.ColorFormat = c.Format;
        const QByteArray bytes = ExportToBytes(*font, fOptions);
        // Both directions are checked: a table must be there when the format asks for it and
        // missing when it does not. cfSVGCPAL is the case that keeps a palette without COLR.
        EXPECT_EQ(!TableBytes(bytes, "COLR").isEmpty(), c.Colr);
        EXPECT_EQ(!TableBytes(bytes, "CPAL").isEmpty(), c.Cpal);
        EXPECT_EQ(!TableBytes(bytes, "SVG ").isEmpty(), c.Svg);
        ExpectSoundFont(WriteFont(bytes));
    }
}

TEST_F(OpenTypeExporterTest, ExportsThatCannotBeWrittenRaise) {
    {
        // Only an unmapped glyph that nothing uses: the unused-glyph rule removes it.
        fSettings->FontExportForceNotdef = false;
        // This font does hold glyphs but loses both during preparation, which gives a different
        // message from the font in the next block that has none to begin with.
        TFontContainer font;
        font.AddGlyph()->SetName(QStringLiteral("orphan"));
        font.AddGlyph()->SetName(QStringLiteral("orphan2"));
        TOpenTypeExporter exporter(&font, &fOptions);
        TMemoryStream stream;
        EXPECT_EQ(test::MessageOf([&] { exporter.ExportToStream(stream); }),
                  QStringLiteral("FontException: There are no glyphs included for this export. "
                                 "Can't save font files without glyphs."));
    }
    {
        TFontContainer font;
        TOpenTypeExporter exporter(&font, &fOptions);
        TMemoryStream stream;
        EXPECT_EQ(test::MessageOf([&] { exporter.ExportToStream(stream); }),
                  QStringLiteral("FontException: Can't save font files with zero glyphs."));
    }
    {
        // The 65536 glyphs are unmapped, so with the rule for unused glyphs on they would be
        // removed and the error would be a different one. The number is one above the largest
        // count that the 16-bit glyph count of a font can hold.
        fSettings->FontExportExcludeUnusedGlyphs = false;
        TFontContainer font;
        font.SetGlyphCount(65536);
        TOpenTypeExporter exporter(&font, &fOptions);
        TMemoryStream stream;
        EXPECT_EQ(
            test::MessageOf([&] { exporter.ExportToStream(stream); }),
            QStringLiteral("FontException: Can't save font files with more than 65535 glyphs."));
    }
}

// A disk that takes only part of the font: the error names the user's file
// and the system's reason, here the file size limit standing in for a full
// disk, and no file is left behind.
TEST_F(OpenTypeExporterTest, AShortWriteGivesTheSystemsReason) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const QString folder = test::TempDir();
    const QString path = QDir(folder).filePath(QStringLiteral("Full.ttf"));
    QString message;
    {
        // The inner scope ends the limit as soon as the export has failed, so later file
        // operations of the test are not held to 100 bytes. The message is only compared after
        // that.
        const test::TScopedFileSizeLimit limit(100);  // far less than the font
        ASSERT_TRUE(limit.Ok());
        TOpenTypeExporter exporter(font.get(), &fOptions);
        message = test::MessageOf([&] { exporter.ExportToFile(path); });
    }
    // EFBIG is the error a write gets when it passes the file size limit. Its text is taken from
    // strerror at run time, because it depends on the system and its language.
    EXPECT_EQ(message, QStringLiteral("EInOutError: Could not save \"%1\": %2.")
                           .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OpenTypeExporterTest, AbortEndsTheExportAndLeavesNoFile) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    const QString folder = test::TempDir();
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.fOnProgress = [&](TObjectEx*, const QString&, int32_t aPercentage, bool) {
        // The request is made from inside the export through its progress callback. Comparing with
        // >= means that no step has to report exactly 71 percent.
        if (aPercentage >= 71) exporter.Abort();
    };
    // The text after the class name is empty: the abort raises an exception without a message of
    // its own.
    EXPECT_EQ(test::MessageOf([&] { exporter.ExportToFile(folder + QStringLiteral("/x.ttf")); }),
              QStringLiteral("ETTFExportAborted: "));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OpenTypeExporterTest, ExistingFilePolicies) {
    struct Case {
        TExistingFileAction Action;
        QStringList Files;  // after the export, sorted
        bool NewFontAtTarget;
    };
    const QByteArray old("old font");
    // NewFontAtTarget tells which file holds the new font. Forcing a unique name leaves the old
    // file at x.ttf and writes x (1).ttf, whereas renaming moves the old file to x (1).ttf and
    // writes x.ttf.
    for (const Case& c :
         {Case{efaSkip, {QStringLiteral("x.ttf")}, false},
          Case{efaOverwrite, {QStringLiteral("x.ttf")}, true},
          Case{efaForceUnique, {QStringLiteral("x (1).ttf"), QStringLiteral("x.ttf")}, false},
          Case{efaRenameExisting, {QStringLiteral("x (1).ttf"), QStringLiteral("x.ttf")}, true}}) {
        SCOPED_TRACE(int(c.Action));
        const QString folder = test::TempDir();
        const QString target = folder + QStringLiteral("/x.ttf");
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        // Closed before the export, so the old content is on the disk and no open handle gets in
        // the way of replacing or renaming the file.
        file.close();
        std::unique_ptr<TFontContainer> font = MakeFont();
        fOptions.ExistingFiles = c.Action;
        TOpenTypeExporter exporter(font.get(), &fOptions);
        exporter.ExportToFile(target);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.Files);
        EXPECT_EQ(test::ReadFile(target) != old, c.NewFontAtTarget);
        if (c.Files.size() == 2) {
            // The first name is the numbered one, because a space sorts before a full stop. It
            // holds the old bytes after a rename and the new font after a forced unique name.
            const QString other = folder + QLatin1Char('/') + c.Files[0];
            EXPECT_EQ(test::ReadFile(other) == old, c.Action == efaRenameExisting);
        }
        // A skipped export writes nothing, so there is no last file to check. For the others
        // LastFileName must give the name really used, which may differ from the one asked for.
        if (c.Action != efaSkip) {
            EXPECT_TRUE(
                exporter.LastFileName().endsWith(c.NewFontAtTarget ? "x.ttf" : "x (1).ttf"));
            ExpectSoundFont(exporter.LastFileName());
        }
    }
}

// An installed font's file is never moved aside: the font would vanish from
// every program that uses it.
TEST_F(OpenTypeExporterTest, RenameExistingRefusesAnInstalledFontFile) {
    test::TTemporaryFontSetup fonts;
    ASSERT_TRUE(fonts.Ok());
    ASSERT_TRUE(QDir().mkpath(fonts.UserFontFolder()));
    const QString installed = fonts.UserFontFolder() + QStringLiteral("/Mine.ttf");
    {
        QFile existing(installed);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        // These bytes are not a font, so the refusal has to rest on where the file lies and not on
        // what it contains.
        existing.write("old font");
    }
    std::unique_ptr<TFontContainer> font = MakeFont();
    fOptions.ExistingFiles = efaRenameExisting;
    TOpenTypeExporter exporter(font.get(), &fOptions);
    EXPECT_EQ(test::MessageOf([&] { exporter.ExportToFile(installed); }),
              QStringLiteral("FontException: You can't rename a font file that is currently "
                             "installed. Uninstall the currently installed file\n\n\"") +
                  installed +
                  QStringLiteral("\"\n\nor try to save the font file under a different name."));
    // The refusal must come before anything is touched: the old bytes are unchanged and no second
    // file appears in the folder.
    EXPECT_EQ(test::ReadFile(installed), QByteArray("old font"));
    EXPECT_EQ(QDir(fonts.UserFontFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Mine.ttf")});
}

// The web destination writes the versions asked for beside the given name, the
// same font the sfnt export gives, and leaves no intermediate file behind.
TEST_F(OpenTypeExporterTest, WebDestinationWritesTheAskedVersions) {
    QM_REQUIRE_TOOL("woff2_decompress");
    QM_REQUIRE_PYTHON_MODULE("brotli");
    struct Case {
        int32_t Versions;
        QStringList Files;
    };
    std::unique_ptr<TFontContainer> font = MakeFont();
    // Written before the destination is switched to the web on the next line. It is the reference
    // that the web fonts are compared with, so the two lines must keep this order.
    const QString sfnt = WriteFont(ExportToBytes(*font, fOptions));
    fOptions.FontDestination = fdWeb;
    // A value of 0 asks for both versions, 1 for WOFF alone and 2 for WOFF2 alone. The .ttf ending
    // of the given name is replaced in each case.
    for (const Case& c :
         {Case{0, {QStringLiteral("x.woff"), QStringLiteral("x.woff2")}},
          Case{1, {QStringLiteral("x.woff")}}, Case{2, {QStringLiteral("x.woff2")}}}) {
        SCOPED_TRACE(c.Versions);
        const QString folder = test::TempDir();
        fOptions.WOFFVersions = c.Versions;
        TOpenTypeExporter exporter(font.get(), &fOptions);
        exporter.ExportToFile(folder + QStringLiteral("/x.ttf"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.Files);
        // When both versions are written, the last file name is that of the WOFF2 file.
        EXPECT_EQ(exporter.LastFileName(), folder + QLatin1Char('/') + c.Files.last());
        // The comparison needs both files, and only the first case writes both.
        if (c.Versions == 0) {
            const test::TWebFontReport report = test::CheckWebFonts(
                sfnt, folder + QStringLiteral("/x.woff"), folder + QStringLiteral("/x.woff2"));
            EXPECT_EQ(report.Problems, QString());
            EXPECT_TRUE(report.HeadBit11);
        }
    }
}

TEST_F(OpenTypeExporterTest, WebDestinationChecksEachExistingFile) {
    const QByteArray old("old font");
    std::unique_ptr<TFontContainer> font = MakeFont();
    fOptions.FontDestination = fdWeb;
    fOptions.ExistingFiles = efaSkip;
    // The first pass has only the WOFF file in place and the second has both, so the skip policy
    // is tried once with a mixed result and once with nothing to write.
    for (const QStringList& existing : {QStringList{QStringLiteral("x.woff")},
                                        {QStringLiteral("x.woff"), QStringLiteral("x.woff2")}}) {
        SCOPED_TRACE(existing.join(u' ').toStdString());
        const QString folder = test::TempDir();
        for (const QString& name : existing) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        TOpenTypeExporter exporter(font.get(), &fOptions);
        exporter.ExportToFile(folder + QStringLiteral("/x.ttf"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{QStringLiteral("x.woff"), QStringLiteral("x.woff2")}));
        EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/x.woff")), old);
        // The WOFF2 file keeps the old bytes only if it was there before. In the first pass it
        // must be written even though its neighbour was skipped, so one existing file does not end
        // the whole export.
        EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/x.woff2")) == old, existing.size() == 2);
    }
}

TEST_F(OpenTypeExporterTest, AbortedWebExportLeavesNoFile) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    fOptions.FontDestination = fdWeb;
    const QString folder = test::TempDir();
    TOpenTypeExporter exporter(font.get(), &fOptions);
    // After the sfnt font is complete, before the first web font.
    exporter.fOnProgress = [&](TObjectEx*, const QString&, int32_t aPercentage, bool) {
        if (aPercentage >= 90) exporter.Abort();
    };
    EXPECT_EQ(test::MessageOf([&] { exporter.ExportToFile(folder + QStringLiteral("/x.ttf")); }),
              QStringLiteral("ETTFExportAborted: "));
    // The intermediate sfnt font already exists when the abort comes, so this also checks that it
    // is cleaned up.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OpenTypeExporterTest, TwoRunsWithOneClockGiveIdenticalBytes) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    // Has the modification time set by the export, which brings the clock into the written bytes.
    // Without this the test would say nothing about the fixed clock.
    fOptions.AutoCalcs.Include(eacModified);
    auto run = [&] {
        TOpenTypeExporter exporter(font.get(), &fOptions);
        // With the real clock two runs could fall into different seconds and differ in their time
        // stamp and in the checksums that cover it.
        exporter.SetClock([] { return TDateTime(46000.5); });
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        return stream.Bytes();
    };
    // Both runs export the same container, so the first one must not leave a change in it that
    // alters the second.
    EXPECT_EQ(run(), run());
}

// An axis that no master uses still describes the font: it gets a STAT table
// and no variation data.
TEST_F(OpenTypeExporterTest, FontWithAnUnusedAxisGetsSTAT) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    TVariationAxis* axis = font->VariationAxes().AddVariationAxis();
    axis->InitByTag(TTag("wght"));
    axis->axisUsed = false;
    // A precondition of the test: with a variable font the result would include fvar and the case
    // would be another one.
    ASSERT_FALSE(font->IsVariable());
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    const test::ProcessResult result = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                       "s = f['STAT'].table\n"
                       "print([a.AxisTag for a in s.DesignAxisRecord.Axis], 'fvar' in f)"),
        {path});
    EXPECT_EQ(QString::fromUtf8(result.StdOut).trimmed(), QStringLiteral("['wght'] False"))
        << result.StdErr.toStdString();
}

// A composite as wide as a component it places unmoved takes that component's
// metrics (USE_MY_METRICS); the project form of the exporter is an empty file.
TEST_F(OpenTypeExporterTest, CompositeOfItsMembersWidthUsesItsMetrics) {
    std::vector<test::TOracleGlyph> glyphs = test::LatinGlyphs();
    // The new glyph has no contours of its own, just the first glyph as a component at offset (0,
    // 0), and an advance of 1300. It is mapped to B so that the script can find it through the
    // cmap.
    glyphs.push_back({QStringLiteral("Asame"), {}, {{0, 0, 0}}, 1300, {0x42}});
    std::unique_ptr<TFontContainer> font = MakeFont(glyphs);
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    const test::ProcessResult result = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
for c in (0x42, 0x43):
    print(bool(f["glyf"][cmap[c]].components[0].flags & 0x200))
)"),
                                                       {path});
    // 0x200 is the USE_MY_METRICS bit of a component. The composite at C is the control: its flag
    // must stay clear, so setting the bit on every composite would fail.
    EXPECT_EQ(QString::fromUtf8(result.StdOut).split('\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("True"), QStringLiteral("False")}))
        << result.StdErr.toStdString();

    const QString project = QDir(test::TempDir()).filePath(QStringLiteral("x.qm"));
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.SaveToFileQM(project);
    EXPECT_TRUE(QFileInfo::exists(project));
    EXPECT_EQ(QFileInfo(project).size(), 0);
}

// The x advance of the first glyph hb-shape gives for aText.
int FirstXAdvance(const QString& aFontFile, const QString& aText, const QString& aFeatures) {
    // aFeatures uses the syntax of hb-shape, where "kern" turns a feature on and "-kern" turns it
    // off. No font size is given, so advances come back in font units and can be compared with the
    // values in the lookup.
    const test::ProcessResult result = test::RunProcess(
        QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"),
                                     QStringLiteral("--features=") + aFeatures, aFontFile, aText});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonArray glyphs = QJsonDocument::fromJson(result.StdOut).array();
    // -1 stands for a failed run or an empty result.
    return glyphs.isEmpty() ? -1 : glyphs[0].toObject()[QStringLiteral("ax")].toInt();
}

// The kerning the generator makes, a class pair lookup "latn_kern" under kern for
// latn, reaches the font as GPOS (with GDEF) that every consumer reads alike.
TEST_F(OpenTypeExporterTest, KerningLookupIsWrittenAsGPOS) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    TOpenTypeFeatureSet& set = font->FeatureSet();
    // The cast relies on AddLookup giving the class that belongs to the requested kind, so the two
    // must be changed together.
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    lookup->SetName(QStringLiteral("latn_kern"));
    // The pair is added to SubTable(0) further down, so the subtable has to exist first.
    lookup->AddSubTable();
    auto created = set.GlyphClasses().AddGlyphClass(gcsAuto, QString());
    created->AddGlyphByID(font->GlyphIndexByName(QStringLiteral("A")));
    created->AddGlyphByID(font->GlyphIndexByName(QStringLiteral("C")));
    set.GlyphClasses().CreateUniqueAutoClassName(created.get(), QStringLiteral("Kern_First"));
    TGlyphClass* first = nullptr;
    // The class is handed back through first, and the pair below refers to that pointer and no
    // longer to created.
    set.GlyphClasses().ForceByClass(created, first);
    TGlyphClass* second =
        set.GlyphClasses().ForceByGlyphId(font->GlyphIndexByName(QStringLiteral("o")));
    auto* pair = lookup->SubTable(0)->Items().AddNew<TGPOSPair>(&set, first, second);
    TFontMaster* master = font->FontMasters().DefaultMaster();
    // The kerning narrows the advance of the first glyph by 120 units. The second glyph gets an
    // entry for the same master but no value.
    pair->LayersFirst().AddMaster(master)->Value().XAdvance = -120;
    pair->LayersSecond().AddMaster(master);
    // Links the lookup to the kern feature of the latn script. A shaper only reaches lookups
    // through a script and a feature, so without this the kerning would have no effect.
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);

    // With legacy data kept, a font with layout tables carries an empty signature.
    fOptions.ExcludeLegacyFontData = false;
    const QString path = WriteFont(ExportToBytes(*font, fOptions));
    ExpectSoundFont(path);
    {
        // The exporter keeps the tags of the features it wrote.
        TOpenTypeExporter exporter(font.get(), &fOptions);
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        EXPECT_EQ(exporter.FeatureTags().SaveToString(), QStringLiteral("kern"));
    }

    // Follows the route a shaper takes, from the script through its default language system and
    // features to the lookups, so a lookup that nothing refers to would not be printed. maxCtxFont
    // recomputes the longest context from the layout tables for comparison with the stored value.
    const test::ProcessResult layout = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
gpos = f["GPOS"].table
out = sorted(f.keys())
for rec in gpos.ScriptList.ScriptRecord:
    for idx in rec.Script.DefaultLangSys.FeatureIndex:
        feature = gpos.FeatureList.FeatureRecord[idx]
        for li in feature.Feature.LookupListIndex:
            lookup = gpos.LookupList.Lookup[li]
            sub = lookup.SubTable[0]
            out.append("%s/%s type %d format %d" % (rec.ScriptTag, feature.FeatureTag,
                                                   lookup.LookupType, sub.Format))
from fontTools.otlLib.maxContextCalc import maxCtxFont
out.append("usMaxContext %d of %d" % (f["OS/2"].usMaxContext, maxCtxFont(f)))
print(" ".join(out))
)"),
                                                       {path});
    ASSERT_EQ(layout.ExitCode, 0) << layout.StdErr.toStdString();
    const QString found = QString::fromUtf8(layout.StdOut).trimmed();
    // Lookup type 2 is pair adjustment and format 2 its class-based form, so the classes were not
    // broken up into single glyph pairs.
    EXPECT_TRUE(found.contains(QStringLiteral("latn/kern type 2 format 2"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("GDEF"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("DSIG"))) << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("GSUB"))) << found.toStdString();
    // A pair lookup looks at two glyphs, which makes the longest context 2.
    EXPECT_TRUE(found.contains(QStringLiteral("usMaxContext 2 of 2"))) << found.toStdString();

    // Both members of the first class kern against o; o itself is not a first glyph.
    for (const QString& text : {QStringLiteral("Ao"), QStringLiteral("Co")})
        EXPECT_EQ(FirstXAdvance(path, text, QStringLiteral("kern")) -
                      FirstXAdvance(path, text, QStringLiteral("-kern")),
                  -120)
            << text.toStdString();
    // Comparing the same text with the feature on and off cancels the glyph's own width, leaving
    // just the kerning. It is -120 for Ao and Co and must be 0 here, where the glyphs stand in the
    // reverse order.
    EXPECT_EQ(FirstXAdvance(path, QStringLiteral("oA"), QStringLiteral("kern")),
              FirstXAdvance(path, QStringLiteral("oA"), QStringLiteral("-kern")));
}

}  // namespace
}  // namespace qm
