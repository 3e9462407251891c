/*
 * Holds the sfnt reader and writer to fontTools' view of an installed font, then to small fonts
 * put together byte by byte. The Python scripts run in a child process: one prints the directory
 * as text for the C++ side to compare field by field, the other compares the tables of a re-saved
 * font with the original's. SfntBytes supplies the hand-made fonts, among them ones whose
 * directory contradicts the data. The last test looks at the tag numbering that WOFF2 directories
 * use.
 */
#include "fontio/woff/SimpleTrueTypeFont.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/streams/StreamGuard.h"
#include "fontdata/StreamPrimitives.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const QString kDejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Offset table and directory of a font with the given (tag, offset, length) entries,
// followed by aData.
QByteArray SfntBytes(const std::vector<std::tuple<const char*, uint32_t, uint32_t>>& aEntries,
                     const QByteArray& aData) {
    // The header takes 12 bytes and an entry 16, so aData starts at 28 with one entry and at 44
    // with two. Offsets and lengths are written as given, without a check, which lets a caller
    // describe tables that do not fit.
    TMemoryStream stream;
    WriteUInt32BE(stream, 0x00010000);
    WriteUInt16BE(stream, uint16_t(aEntries.size()));
    // The three search fields stay zero. A font built here still has to load, so the reader cannot
    // depend on them.
    for (int i = 0; i < 3; ++i)
        WriteUInt16BE(stream, 0);
    for (const auto& [tag, offset, length] : aEntries) {
        WriteTag(stream, TTag(tag));
        // The checksum is zero whatever the data, and loading is expected to succeed all the same.
        WriteUInt32BE(stream, 0);
        WriteUInt32BE(stream, offset);
        WriteUInt32BE(stream, length);
    }
    stream.WriteBytes(aData);
    return stream.Bytes();
}

TEST(SimpleTrueTypeFontTest, ReadsDirectoryAndTablesAsFontToolsDoes) {
    QM_REQUIRE_FILE(kDejaVuSans);
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The script unpacks the entries from byte 12 itself, so the lines come in the directory's own
    // order. The last number is the length of the data fontTools reads for the tag.
    const test::ProcessResult r = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib.sfnt import SFNTReader
with open(sys.argv[1], 'rb') as f:
    reader = SFNTReader(f)
    import struct
    f.seek(12)
    entries = [struct.unpack('>4sLLL', f.read(16)) for i in range(reader.numTables)]
    for tag, checksum, offset, length in entries:
        print(tag.decode('latin-1'), checksum, offset, length, len(reader[tag.decode('latin-1')]), sep=',')
)"),
                                                  {kDejaVuSans});
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    const QStringList lines = QString::fromLatin1(r.StdOut).split('\n', Qt::SkipEmptyParts);

    TSimpleTrueTypeFont font;
    ASSERT_TRUE(font.LoadFromFile(kDejaVuSans));
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(font.Tables().Count(), lines.size());
    EXPECT_EQ(font.Size(), QFile(kDejaVuSans).size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(',');
        const TTrueTypeTableInfo* info = font.Tables()[i];
        // Ids count from 1 in directory order. SortByIndex relies on this further down to undo the
        // two other sorts.
        EXPECT_EQ(info->Id(), i + 1);
        EXPECT_EQ(QString::fromLatin1(info->GetTag().ToByteArray()), f[0]);
        EXPECT_EQ(info->Entry.CheckSum, f[1].toUInt());
        EXPECT_EQ(info->Entry.Offset, f[2].toUInt());
        EXPECT_EQ(info->Entry.Length, f[3].toUInt());
        EXPECT_EQ(info->Stream().Bytes().size(), f[4].toLongLong());
    }
    font.Tables().SortByOffset();
    for (qsizetype i = 1; i < font.Tables().Count(); ++i)
        EXPECT_LT(font.Tables()[i - 1]->Entry.Offset, font.Tables()[i]->Entry.Offset);
    // The order is checked by the numeric tag, so capitals come before small letters: "GSUB"
    // (0x47...) stands before "cmap" (0x63...).
    font.Tables().SortByWOFF2Order();
    for (qsizetype i = 1; i < font.Tables().Count(); ++i)
        EXPECT_LT(font.Tables()[i - 1]->Entry.Tag, font.Tables()[i]->Entry.Tag);
    font.Tables().SortByIndex();
    EXPECT_EQ(font.Tables()[0]->Id(), 1);
    EXPECT_EQ(font.Tables().GetTableByTag(TTag("glyf"))->GetTag(), TTag("glyf"));
    EXPECT_EQ(font.Tables().GetTableByTag(TTag("zzzz")), nullptr);
}

TEST(SimpleTrueTypeFontTest, SavedFontReadsBackInFontTools) {
    QM_REQUIRE_FILE(kDejaVuSans);
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TSimpleTrueTypeFont font;
    font.LoadFromFile(kDejaVuSans);
    font.SetHeaderFields(font.Header().SFNTVersion, uint16_t(font.Tables().Count()));
    const QString saved = test::TempDir() + QStringLiteral("/resaved.ttf");
    font.SaveToFile(saved);
    const test::ProcessResult r = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
a, b = TTFont(sys.argv[1]), TTFont(sys.argv[2])
assert sorted(a.reader.keys()) == sorted(b.reader.keys())
for tag in a.reader.keys():
    assert a.reader[tag] == b.reader[tag], tag
print(b.reader.searchRange, b.reader.entrySelector, b.reader.rangeShift)
)"),
                                                  {kDejaVuSans, saved});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    const qsizetype n = font.Tables().Count();
    TBinarySearchHeader expected;
    // The 16 is the size of a directory entry. By the sfnt rule nine tables would give 128, 3 and
    // 16: eight is the largest power of two that fits, 8 * 16 = 128, and 9 * 16 - 128 = 16.
    CalcBinarySearchParams(int32_t(n), 16, expected);
    EXPECT_EQ(r.StdOut.trimmed(), QStringLiteral("%1 %2 %3")
                                      .arg(expected.SearchRange)
                                      .arg(expected.EntrySelector)
                                      .arg(expected.RangeShift)
                                      .toLatin1());
}

TEST(SimpleTrueTypeFontTest, EmptyTableAndDamagedDirectories) {
    TSimpleTrueTypeFont font;
    {
        // An empty table may carry offset 0, although that points into the header. The second
        // table begins at 44, right after two entries.
        TMemoryStream stream(SfntBytes({{"TEST", 0, 0}, {"abcd", 44, 4}}, "wxyz"));
        ASSERT_TRUE(font.LoadFromStream(stream));
        EXPECT_EQ(font.Tables()[0]->Stream().Size(), 0);
        EXPECT_EQ(font.Tables()[1]->Stream().Bytes(), QByteArray("wxyz"));
    }
    struct TCase {
        QByteArray Bytes;
        QString Message;
    };
    // Eleven bytes are one short of the header. The entry at 28 with length 8 ends at 36 in a file
    // of 32 bytes. 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so an end computed in that width
    // would look as if it were inside the file.
    const std::vector<TCase> cases = {
        {QByteArray(11, '\0'), "ESimpleTrueTypeFontException: Not a valid TrueTypeFont"},
        // Three entries announced, one present.
        {SfntBytes({{"abcd", 0, 4}}, {}).replace(4, 2, QByteArray("\0\3", 2)),
         "EStreamGuardException: Stream index out of bounds"},
        {SfntBytes({{"abcd", 28, 8}}, "wxyz"), "EStreamGuardException: Stream index out of bounds"},
        {SfntBytes({{"abcd", 0xFFFFFFF0u, 0x20}}, "wxyz"),
         "EStreamGuardException: Stream index out of bounds"},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream(c.Bytes);
        EXPECT_EQ(test::MessageOf([&] { font.LoadFromStream(stream); }), c.Message);
    }
}

TEST(SimpleTrueTypeFontTest, KnownTagIndex) {
    // A tag outside the WOFF2 list gets 63, the value that tells a decoder to read four tag bytes
    // next; DSIG is such a tag. Three-letter tags need their trailing space to be found.
    const std::vector<std::pair<const char*, int>> cases = {
        {"cmap", 0},  {"glyf", 10}, {"loca", 11}, {"CFF ", 13}, {"gvar", 48},
        {"Sill", 62}, {"DSIG", 63}, {"TEST", 63}, {"cvt ", 8}};
    for (const auto& [tag, index] : cases)
        EXPECT_EQ(WOFF2KnownTagIndex(TagToUInt32(TTag(tag))), index) << tag;
}

}  // namespace
}  // namespace qm
