/*
 * Checks the conversions between Unicode and the double-byte code pages 936, 949 and 950, both for
 * whole strings and for single codes. A Python script encodes a sample of characters with its own
 * codecs, and each result is compared with the string functions, whose output is then compared
 * with the single-code functions. A second test covers malformed input and code pages that are not
 * supported.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "fontdata/codepages/DoubleByteCodePages.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// Python's codecs, from which the tables were generated, judge a sample of the
// BMP in both directions: for every sampled character the encoded bytes (or
// "-" when the codec has none), and the decoding of those bytes.
const char* const kCodecScript = R"PY(
import sys
cp = sys.argv[1]
out = []
for u in range(0x20, 0x10000, 37):
    if 0xD800 <= u < 0xE000:
        continue
    try:
        out.append("%04X:%s" % (u, chr(u).encode("cp" + cp).hex().upper()))
    except UnicodeEncodeError:
        out.append("%04X:-" % u)
print(" ".join(out))
)PY";

TEST(DoubleByteCodePages, AgreeWithPythonCodecsOnASample) {
    QM_REQUIRE_PYTHON_MODULE("codecs");
    for (const int codePage : {936, 949, 950}) {
        const auto python =
            test::RunPython(QString::fromLatin1(kCodecScript), {QString::number(codePage)});
        ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
        const QStringList items = QString::fromLatin1(python.StdOut).trimmed().split(u' ');
        // Empty or cut output would let the loop below pass without testing much. The step of 37
        // gives about 1700 items.
        ASSERT_GT(items.size(), 1000);
        for (const QString& item : items) {
            // An item such as "0045:45" has four digits for the character, a colon, and the
            // encoded bytes from position 5 on.
            const char16_t character = char16_t(item.left(4).toUInt(nullptr, 16));
            const QString expected = item.mid(5);
            const QByteArray encoded = UnicodeToDoubleByte(QString(QChar(character)), codePage);
            if (expected == u"-") {
                // The string function writes "?" for a character that the page lacks, which looks
                // like a real question mark. The single-code function reports -1 instead. There
                // are no bytes to decode, so the item ends here.
                EXPECT_EQ(encoded, QByteArray("?")) << codePage << " " << item.toStdString();
                EXPECT_EQ(UnicodeToDoubleByteCode(character, codePage), -1);
                continue;
            }
            EXPECT_EQ(encoded.toHex().toUpper(), expected.toLatin1())
                << codePage << " " << item.toStdString();
            QString decoded;
            EXPECT_TRUE(DoubleByteToUnicode(encoded, codePage, decoded));
            // Big5 has a few characters twice; decoding gives the canonical one.
            if (codePage != 950) {
                EXPECT_EQ(decoded, QString(QChar(character)));
            }
            const int32_t code = UnicodeToDoubleByteCode(character, codePage);
            // Compared with the decoded string and not with the sampled character, so that it also
            // holds for Big5 characters that decode to their canonical twin.
            EXPECT_EQ(DoubleByteCodeToUnicode(code, codePage), decoded[0].unicode());
        }
    }
}

TEST(DoubleByteCodePages, InvalidSequencesFailWhole) {
    // The old content shows that the output is replaced in every case, by an empty string too.
    // Empty input is valid and succeeds.
    QString text = QStringLiteral("stale");
    EXPECT_TRUE(DoubleByteToUnicode(QByteArray::fromHex("D6D0CEC42041"), 936, text));
    EXPECT_EQ(text, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 A"));
    EXPECT_TRUE(DoubleByteToUnicode(QByteArray(), 949, text));
    EXPECT_TRUE(text.isEmpty());

    // A lead byte at the end, a trail byte that is too low, and a byte that cannot lead. The first
    // begins with a valid "A", yet no partial text may remain.
    for (const QByteArray& bad :
         {QByteArray::fromHex("41D6"), QByteArray::fromHex("D630"), QByteArray::fromHex("FF")}) {
        text = QStringLiteral("stale");
        EXPECT_FALSE(DoubleByteToUnicode(bad, 936, text)) << bad.toHex().toStdString();
        EXPECT_TRUE(text.isEmpty());
    }
    EXPECT_FALSE(DoubleByteToUnicode(QByteArray("A"), 1252, text));
    // An unsupported page gives no bytes at all, not even "?". In a supported page, a character
    // beyond the BMP gives one "?" for each of its two UTF-16 units.
    EXPECT_TRUE(UnicodeToDoubleByte(QStringLiteral("A"), 932).isEmpty());
    EXPECT_EQ(UnicodeToDoubleByte(QString::fromUtf8("\xF0\x9F\x98\x80"), 936), QByteArray("??"));
    EXPECT_EQ(DoubleByteCodeToUnicode(0xD6, 936), -1);  // a lead byte alone
    // 0x41 and 0x42 are two single-byte characters, and 0x41 is not a lead byte, so together they
    // are no code.
    EXPECT_EQ(DoubleByteCodeToUnicode(0x4142, 936), -1);
    EXPECT_EQ(DoubleByteCodeToUnicode(0xD6D0, 936), 0x4E2D);
}

}  // namespace
}  // namespace qm
