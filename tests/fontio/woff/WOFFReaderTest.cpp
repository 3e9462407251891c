/*
 * Checks that UnwrapWOFF turns a WOFF file back into an equal sfnt and raises on damaged ones. The
 * fixture has fontTools pack an installed font into a WOFF, whose bytes both tests start from. One
 * test unwraps it, saves the result and lets fontTools compare the tables; the other alters single
 * header or directory fields and expects a FontException.
 */
#include "fontio/woff/WOFFReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const QString kDejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// fontTools writes the WOFF; it also compares the tables of the sfnt we rebuild
// with the font the WOFF was made from (head's checksum adjustment and date
// apart, which fontTools sets when it saves).
const char kMakeWoff[] = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
f.flavor = 'woff'
f.save(sys.argv[2])
)";
const char kCompare[] = R"(
import sys
from fontTools.ttLib import TTFont
a = TTFont(sys.argv[1], lazy=True)
b = TTFont(sys.argv[2], lazy=True)
assert sorted(a.reader.keys()) == sorted(b.reader.keys()), 'tables differ'
def masked(tag, data):
    # Saving sets head's checksum adjustment and modification date anew.
    if tag == 'head':
        return data[:8] + data[12:28] + data[36:]
    return data
for tag in a.reader.keys():
    assert masked(tag, a.reader[tag]) == masked(tag, b.reader[tag]), tag
print('same')
)";

// A file that cannot be opened gives empty data, not an error, so callers have to check what they
// get.
QByteArray ReadAll(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes big-endian, the byte order of WOFF. The four bytes must already exist, as the array is
// not grown.
void PutU32(QByteArray& aData, int aOffset, uint32_t aValue) {
    aData[aOffset] = char(aValue >> 24);
    aData[aOffset + 1] = char(aValue >> 16);
    aData[aOffset + 2] = char(aValue >> 8);
    aData[aOffset + 3] = char(aValue);
}

// The setup runs anew for each test, so damage done in one cannot reach another. The folder and
// the files in it go away with the fixture.
class WOFFReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        QM_REQUIRE_FILE(kDejaVuSans);
        fWoff = fFolder.filePath(QStringLiteral("font.woff"));
        ASSERT_EQ(test::RunPython(QString::fromLatin1(kMakeWoff), {kDejaVuSans, fWoff}).ExitCode,
                  0);
        fData = ReadAll(fWoff);
        ASSERT_TRUE(IsWOFFData(fData));
    }

    QTemporaryDir fFolder;
    QString fWoff;
    QByteArray fData;
};

TEST_F(WOFFReaderTest, RebuildsTheFontsTables) {
    const QByteArray sfnt = UnwrapWOFF(fData);
    const QString out = fFolder.filePath(QStringLiteral("font.ttf"));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sfnt);
    // Closing flushes the written bytes; Python opens the same file next.
    file.close();
    const test::ProcessResult result =
        test::RunPython(QString::fromLatin1(kCompare), {kDejaVuSans, out});
    EXPECT_EQ(result.StdOut.trimmed(), QByteArray("same")) << result.StdErr.toStdString();
    if (test::ToolAvailable(QStringLiteral("ots-sanitize"))) {
        EXPECT_EQ(test::RunProcess(QStringLiteral("ots-sanitize"), {out}).ExitCode, 0);
    }
}

TEST_F(WOFFReaderTest, DamagedFilesAreRefused) {
    // The first directory entry starts at 44: tag, offset, compLength,
    // origLength, origChecksum.
    const uint32_t compLength = uint32_t(fData[52]) << 24 | uint8_t(fData[53]) << 16 |
                                uint8_t(fData[54]) << 8 | uint8_t(fData[55]);
    struct TCase {
        const char* Name;
        std::function<void(QByteArray&)> Damage;
    };
    // Offset 12 is the table count, 48 the first table's offset and 56 its original length. A cut
    // at 54 leaves half of the first 20-byte entry. Deflate cannot shrink data much beyond 1000 to
    // 1, so a claim of 2000 times the stored length must be false, while three times is plausible
    // and shows up when the data is inflated.
    const TCase cases[] = {
        {"not WOFF", [](QByteArray& d) { d[0] = 'x'; }},
        {"header cut", [](QByteArray& d) { d.truncate(30); }},
        {"directory cut", [](QByteArray& d) { d.truncate(44 + 10); }},
        {"no tables", [](QByteArray& d) { d[12] = 0, d[13] = 0; }},
        {"many tables", [](QByteArray& d) { d[12] = char(0xFF), d[13] = char(0xFF); }},
        {"table past the end", [](QByteArray& d) { PutU32(d, 48, uint32_t(d.size())); }},
        {"compressed longer than inflated",
         [compLength](QByteArray& d) { PutU32(d, 56, compLength - 1); }},
        {"a bomb's claim", [compLength](QByteArray& d) { PutU32(d, 56, compLength * 2000); }},
        {"inflates to another size",
         [compLength](QByteArray& d) { PutU32(d, 56, compLength * 3 + 1); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Works on a copy, so each case carries one kind of damage.
        QByteArray damaged = fData;
        c.Damage(damaged);
        EXPECT_THROW(UnwrapWOFF(damaged), FontException);
    }
}

}  // namespace
}  // namespace qm
