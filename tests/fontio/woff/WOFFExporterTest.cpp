/*
 * Exports fonts to WOFF and WOFF2 and checks the results from outside and from within. The outside
 * checks hand the files to FreeType and to Python and command line tools; the source is an
 * installed font, a fixture built by fontTools, or a font rewritten through the glyph model. The
 * inside checks call the glyf transform and its point encoding directly on hand-made records with
 * known output bytes. The rest covers refused input, an abort and randomly damaged fonts.
 * Generated fonts are kept in the test's temporary folder and are found again by name.
 */
#include "fontio/woff/WOFFExporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fontdata/StreamPrimitives.h"
#include "fontio/woff/SimpleTrueTypeFont.h"
#include "fontio/woff/WOFF2GlyfTransform.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "support/ExportedFontChecks.h"
#include "support/FreeTypeFace.h"
#include "support/GlyfTables.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// Fonts built by fontTools for the cases installed fonts do not show: a simple
// glyph whose stored box is not its points' box, a contour starting off-curve,
// overlap flags, instructions on simple and composite glyphs, composites with
// scales and word offsets, a private 4-byte table. "tiny" has two glyphs, so
// its transformed glyf is larger than glyf and loca together.
const char* const kFixtureScript = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent
from fontTools.ttLib.tables import ttProgram
kind, path = sys.argv[1], sys.argv[2]
def square(x0, y0, size):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0)); pen.lineTo((x0, y0 + size)); pen.lineTo((x0 + size, y0 + size)); pen.lineTo((x0 + size, y0)); pen.closePath()
    return pen.glyph()
order = ['.notdef', 'a'] if kind == 'tiny' else ['.notdef', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']
glyphs = {'.notdef': TTGlyphPen(None).glyph(), 'a': square(-300, 700, 5)}
if kind != 'tiny':
    glyphs['b'] = square(10, 20, 400)
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.qCurveTo((100, 300), (300, 0)); pen.closePath()
    pen.moveTo((2000, -1500)); pen.lineTo((2100, 1500)); pen.lineTo((2200, -1500)); pen.closePath()
    glyphs['c'] = pen.glyph()
    glyphs['d'] = square(0, 0, 100)
    glyphs['e'] = square(-5000, -4000, 9000)
    for name in 'fgh':
        glyphs[name] = square(ord(name), 0, 50)
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x61 + i: n for i, n in enumerate(order[1:])})
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (600, 0) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Webfont Fixture', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.setupMaxp()
fb.setupHead(fontRevision=2.5)
glyf = fb.font['glyf']
if kind != 'tiny':
    glyf['b'].program = ttProgram.Program(); glyf['b'].program.fromBytecode(b'\xb0\x01\x2f')
    glyf['b'].flags[0] |= 0x40
    # The contour of 'c' starts at an off-curve point.
    g = glyf['c']
    g.flags[0] = 0; g.flags[1] = 1
    def comp(name, x, y, flags=0, scale=None):
        c = GlyphComponent(); c.glyphName = name; c.x = x; c.y = y; c.flags = flags
        if scale: c.transform = scale
        return c
    glyf['f'] = glyf['f'].__class__(); glyf['f'].components = [comp('a', 0, 0), comp('b', 300, -200, 0x0400)]
    glyf['f'].numberOfContours = -1
    glyf['g'] = glyf['g'].__class__(); glyf['g'].components = [comp('d', 10, 5, 0x0200, [[0.5, 0], [0, 0.5]]), comp('b', -1000, 20, 0, [[0.75, 0.25], [0, 1]])]
    glyf['g'].numberOfContours = -1
    glyf['g'].program = ttProgram.Program(); glyf['g'].program.fromBytecode(b'\xb0\x02')
    for n in 'fg':
        glyf[n].recalcBounds(glyf)
    # Stored box wider than the points.
    glyf['d'].xMin -= 7; glyf['d'].yMax += 3
fb.font['maxp'].maxSizeOfInstructions = 3
fb.font['TEST'] = newTable('TEST'); fb.font['TEST'].data = b'abcd'
fb.font.recalcBBoxes = False
fb.save(path)
)";

// The tables of the flags, glyf header and bbox stream of a WOFF2 file, by
// fontTools' brotli: "tag flags transformLength" lines, then bboxStreamSize and
// the bitmap length.
const char* const kDirectoryScript = R"(
import sys, struct, brotli
data = open(sys.argv[1], 'rb').read()
num = struct.unpack('>H', data[12:14])[0]
pos = 48
def base128(pos):
    v = 0
    while True:
        b = data[pos]; pos += 1
        v = v << 7 | b & 0x7f
        if not b & 0x80: return v, pos
tables = []
for i in range(num):
    flags = data[pos]; pos += 1
    tag = b''
    if flags & 63 == 63:
        tag = data[pos:pos+4]; pos += 4
    orig, pos = base128(pos)
    tl = None
    if (flags & 63) in (10, 11) and flags >> 6 == 0:
        tl, pos = base128(pos)
    tables.append((flags, tag, orig, tl))
    print(flags, tag.decode('latin-1') or '-', orig, tl if tl is not None else '-')
stream = brotli.decompress(data[pos:pos + struct.unpack('>L', data[20:24])[0]])
if any(f & 63 == 10 and f >> 6 == 0 for f, _, _, _ in tables):
    offset = 0
    for flags, tag, orig, tl in tables:
        if flags & 63 == 10: break
        offset += tl if tl is not None else orig
    head = struct.unpack('>HHHH7L', stream[offset:offset + 36])
    glyphs = head[2]
    print('bbox', head[9], (glyphs + 31) // 32 * 4)
)";

// Holds paths, not font data: the source font and the two files exported from it.
struct TWebFonts {
    QString Sfnt, Woff, Woff2;
};

// One exporter loads the font once and writes both formats from it. aTransformed may be null when
// the caller does not care whether glyf was transformed.
TWebFonts Export(const QString& aSfnt, bool* aTransformed = nullptr) {
    const QString base = test::TempDir() + u'/' + QFileInfo(aSfnt).completeBaseName();
    // completeBaseName drops just the last suffix, so "Inter-italic.var.ttf" becomes
    // "Inter-italic.var.woff". Sources with equal base names in different folders would overwrite
    // each other's output.
    TWebFonts result{aSfnt, base + ".woff", base + ".woff2"};
    TWOFFExporter exporter;
    exporter.LoadTTFFromFile(aSfnt);
    exporter.SaveWOFFToFileWoff(result.Woff);
    exporter.SaveWOFFToFileWoff2(result.Woff2);
    if (aTransformed) *aTransformed = exporter.GlyfTransformed();
    return result;
}

// The file doubles as a cache: the script runs only while the path does not exist, so later tests
// in the same folder reuse the font. After a failed run the path is returned anyway and the
// caller's load has to cope with it.
QString Fixture(const char* aKind) {
    const QString path = test::TempDir() + QStringLiteral("/fixture-%1.ttf").arg(aKind);
    if (!QFile::exists(path)) {
        const test::ProcessResult r = test::RunPython(QString::fromLatin1(kFixtureScript),
                                                      {QString::fromLatin1(aKind), path});
        // An ASSERT would not compile here, as it returns without a value from a function that
        // must give back a string.
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    }
    return path;
}

// The font with every glyph read into the glyph model and written back by it,
// as the exporter writes glyphs (overlap flags set on simple glyphs, records
// padded to 4 bytes, long loca), with the other tables as they were. Its
// directory is in file order, not tag order, as some fonts' directories are.
QString ModelRewritten(const QString& aFont) {
    TFontContainer font;
    test::LoadGlyfTable(font, test::ReadGlyfTable(aFont));
    TMemoryStream glyf;
    TMemoryStream loca;
    // The offset is written before the glyph, so it marks the glyph's start. Padding afterwards
    // puts the next start on a multiple of 4: a record of 18 bytes moves the next one to 20.
    for (TGlyphContainer* glyph : font) {
        WriteUInt32BE(loca, uint32_t(glyf.Position()));
        glyph->MainOutline()->SaveToStreamTTF(glyf, true, true, false);
        PadStream(glyf, 4);
    }
    // loca has one entry more than there are glyphs; this last one closes the final record.
    WriteUInt32BE(loca, uint32_t(glyf.Position()));
    TSimpleTrueTypeFont sfnt;
    sfnt.LoadFromFile(aFont);
    sfnt.Tables().GetTableByTag(TTag("glyf"))->Stream().LoadFromStream(glyf);
    sfnt.Tables().GetTableByTag(TTag("loca"))->Stream().LoadFromStream(loca);
    TMemoryStream& head = sfnt.Tables().GetTableByTag(TTag("head"))->Stream();
    // Byte 50 of head is indexToLocFormat. It has to become 1 along with the 32-bit offsets
    // written above, or readers would take each offset for two halved 16-bit ones.
    head.SetPosition(50);
    WriteInt16BE(head, 1);
    sfnt.Tables().SortByOffset();
    sfnt.SetHeaderFields(sfnt.Header().SFNTVersion, uint16_t(sfnt.Tables().Count()));
    // The prefix also keeps the exported files apart, since Export names them after this file and
    // the plain font is exported into the same folder.
    const QString result = test::TempDir() + "/model-" + QFileInfo(aFont).fileName();
    sfnt.SaveToFile(result);
    return result;
}

// The parameter takes three forms: an absolute path is used as it is, "model:" before a path sends
// that font through ModelRewritten, and other words name a fixture kind.
class WOFFExporterOracleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WOFFExporterOracleTest, DecodersGiveBackTheSameFont) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_PYTHON_MODULE("brotli");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("woff2_decompress");
    const QString param = QString::fromLatin1(GetParam());
    QString sfnt = param;
    if (param.startsWith("model:")) {
        sfnt = param.mid(6);
        QM_REQUIRE_FILE(sfnt);
        // The font is required before this call, because ModelRewritten reads it at once.
        sfnt = ModelRewritten(sfnt);
    } else if (!param.startsWith(u'/')) {
        sfnt = Fixture(GetParam());
    } else {
        QM_REQUIRE_FILE(sfnt);
    }
    bool transformed = false;
    const TWebFonts fonts = Export(sfnt, &transformed);
    // The .otf in the list keeps its outlines in CFF, so there is no glyf to transform. "tiny"
    // does have one, but its transformed form would be larger, and the exporter is expected to
    // keep the plain tables.
    const bool hasGlyf = !param.endsWith(".otf");
    EXPECT_EQ(transformed, hasGlyf && param != "tiny");

    for (const QString& file : {fonts.Woff, fonts.Woff2}) {
        test::TFreeTypeFace face(file);
        EXPECT_NE(face.Face, nullptr) << file.toStdString();
    }
    // The checker gets the source as well, so it can compare both web fonts with what went in. An
    // empty Problems string means it found no difference to report.
    const test::TWebFontReport report = test::CheckWebFonts(fonts.Sfnt, fonts.Woff, fonts.Woff2);
    EXPECT_EQ(report.Problems, QString());
    // Bit 11 of head's flags marks a font that went through a lossless transform. It is expected
    // exactly when glyf was transformed.
    EXPECT_EQ(report.HeadBit11, transformed);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, WOFFExporterOracleTest,
    ::testing::Values("nine", "tiny", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                      "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
                      "model:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "model:/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
                      "/usr/share/fonts/truetype/karla/Karla-Regular.otf",
                      "/usr/share/fonts/truetype/inter-vf/Inter-italic.var.ttf"));

// A table line has four fields: flags byte, tag, original length and transformed length. A dash
// stands for a tag given by its index or for an absent transformed length. A "bbox" line follows
// at the end if glyf was transformed.
QStringList DirectoryLines(const QString& aWoff2) {
    const test::ProcessResult r = test::RunPython(QString::fromLatin1(kDirectoryScript), {aWoff2});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    return QString::fromLatin1(r.StdOut).split('\n', Qt::SkipEmptyParts);
}

TEST(WOFFExporterTest, DirectoryEntriesOfTheFixtures) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_PYTHON_MODULE("brotli");
    const TWebFonts nine = Export(Fixture("nine"));
    const QStringList lines = DirectoryLines(nine.Woff2);
    // Index 63 means the tag is spelled out. The table has 4 bytes and no transformed length.
    EXPECT_TRUE(lines.contains("63 TEST 4 -")) << lines.join('|').toStdString();
    // The low six bits are the table index and the top two the transform version. For glyf version
    // 0 is the transform itself, so a bare 10 carries two lengths.
    EXPECT_TRUE(lines.filter(QRegularExpression("^10 - \\d+ \\d+$")).size() == 1);
    // A transformed loca has length 0, since a decoder rebuilds it from glyf.
    EXPECT_TRUE(lines.contains(QRegularExpression("^11 - \\d+ 0$")));
    // Nine glyphs: two bitmap bytes padded to four, then the boxes of the two
    // composites and of the simple glyph whose stored box is not its points'.
    EXPECT_EQ(lines.last(), QStringLiteral("bbox %1 4").arg(4 + 3 * 8));

    const QStringList tiny = DirectoryLines(Export(Fixture("tiny")).Woff2);
    // 202 is 3 * 64 + 10 and 203 is 3 * 64 + 11. Version 3 says that glyf and loca are stored
    // untransformed, and the directory then has no second length for them.
    EXPECT_TRUE(tiny.contains(QRegularExpression("^202 - \\d+ -$")));
    EXPECT_TRUE(tiny.contains(QRegularExpression("^203 - \\d+ -$")));

    // WOFF 1.0: the 4-byte table is stored as it is.
    TMemoryStream woff;
    woff.LoadFromFile(nine.Woff);
    woff.SetPosition(12);
    const uint16_t numTables = ReadUInt16BE(woff);
    bool found = false;
    for (uint16_t i = 0; i < numTables; ++i) {
        // Entries are 20 bytes long and start after the 44-byte header. Seeking anew for each one
        // matters because the tag read has already moved the position by 4.
        woff.SetPosition(44 + 20 * i);
        if (ReadTag(woff) != TTag("TEST")) continue;
        const uint32_t offset = ReadUInt32BE(woff);
        // The two reads are the stored length and then the original length. Equal values mean that
        // the table is not compressed, so its bytes can be compared straight from the file.
        EXPECT_EQ(ReadUInt32BE(woff), 4u);
        EXPECT_EQ(ReadUInt32BE(woff), 4u);
        EXPECT_EQ(woff.Bytes().mid(offset, 4), QByteArray("abcd"));
        found = true;
    }
    EXPECT_TRUE(found);
    // fontRevision 2.5 in the header of both.
    woff.SetPosition(20);
    // 2.5 in 16.16 fixed point is 0x00028000, which the header splits into a major 2 and a minor
    // 0x8000.
    EXPECT_EQ(ReadUInt16BE(woff), 2);
    EXPECT_EQ(ReadUInt16BE(woff), 0x8000);
}

TEST(WOFFExporterTest, TripletOfTheFirstPoint) {
    // One glyph, one contour of one on-curve point at (-300, 700).
    TMemoryStream glyf;
    // The record is written in glyf order: contour count, box, last point of the contour,
    // instruction length, flag, coordinates.
    WriteInt16BE(glyf, 1);
    for (int16_t v : {-300, 700, -300, 700})
        WriteInt16BE(glyf, v);
    WriteUInt16BE(glyf, 0);
    WriteUInt16BE(glyf, 0);
    // Flag 0x01 marks an on-curve point and leaves both coordinates as 16-bit words: 0xFED4 is
    // -300 and 0x02BC is 700.
    for (uint8_t b : {0x01, 0xFE, 0xD4, 0x02, 0xBC})
        WriteByte(glyf, b);
    TMemoryStream loca;
    WriteUInt32BE(loca, 0);
    WriteUInt32BE(loca, uint32_t(glyf.Size()));
    // The two numbers are the glyph count and the loca format; format 1 matches the 32-bit offsets
    // above, which also allow the odd end at 19.
    const TWOFF2GlyfSource source{glyf.Bytes(), loca.Bytes(), 1, 1};
    QByteArray transformed;
    ASSERT_TRUE(BuildWOFF2TransformedGlyf(source, transformed));
    // Header, nContours 00 01, nPoints 01, flag 106, values 43 187, no
    // instructions, a bitmap without bits.
    const QByteArray expected = QByteArray::fromHex(
        "0000 0000 0001 0001 00000002 00000001 00000001 00000003 00000000 00000004 00000000"
        "0001 01 6a 2bbb00 00000000");
    // Entries 84 to 119 hold one byte per axis. For 300 the base is 257, leaving 43, and for 700
    // it is 513, leaving 187. The entry is 84 + 12 for the x range + 8 for the y range + 2 for
    // negative x with positive y, so 106, or 6a.
    EXPECT_EQ(transformed.toHex(), expected.toHex());

    // Values holds the magnitudes in hex. The signs are part of Entry, which is why -32768 can be
    // written as 8000.
    struct TCase {
        int32_t Dx, Dy;
        uint8_t Entry;
        const char* Values;
    };
    // The rows sit at the edges of the encoding's ranges. (0, 1279) still fits one byte, as entry
    // 9 with 1024 + 255, while (0, 1280) moves to two 12-bit values, 000 and 500. Zero counts as
    // positive, so (0, 0) gives entry 1 and not 0.
    const std::vector<TCase> cases = {
        {0, 0, 1, "00"},
        {0, -5, 0, "05"},
        {0, 1279, 9, "ff"},
        {-3, 0, 10, "03"},
        {1, 1, 23, "00"},
        {-64, 64, 82, "ff"},
        {65, 1, 87, "4000"},
        {0, 1280, 123, "000500"},
        {4096, -1, 125, "10000001"},
        {-32768, 32767, 126, "80007fff"},
    };
    for (const TCase& c : cases) {
        QByteArray values;
        EXPECT_EQ(WOFF2TripletEncode(c.Dx, c.Dy, values), c.Entry) << c.Dx << ' ' << c.Dy;
        EXPECT_EQ(values.toHex(), QByteArray(c.Values)) << c.Dx << ' ' << c.Dy;
    }
}

TEST(WOFFExporterTest, GlyfThatCannotBeCarriedIsKept) {
    // A valid one-point glyph and damaged forms of it.
    const QByteArray record = QByteArray::fromHex("0001 0000 0000 0000 0000 0000 0000 31 00");
    // Short offsets are halved, so 8 means byte 16, the end of the record. The record's flag 0x31
    // makes the point on-curve with both deltas zero, and no coordinate bytes follow; the final 00
    // is padding.
    const QByteArray loca2 = QByteArray::fromHex("0000 0008");
    // The 13-byte form ends inside the instruction length, which takes bytes 12 and 13. 0xb1 is
    // the valid flag 0x31 with bit 7 added. The last form turns the contour count into -2.
    const std::vector<std::pair<TWOFF2GlyfSource, bool>> cases = {
        {{record, loca2, 1, 0}, true},
        {{record, QByteArray::fromHex("0000 0008 0008"), 1, 0}, false},  // loca too long
        {{record.left(14), loca2, 1, 0}, false},                         // record past glyf
        {{record.left(13), QByteArray::fromHex("0000 0000 0000 000d"), 1, 1}, false},  // cut flags
        {{QByteArray(record).replace(14, 1, "\xb1"), loca2, 1, 0}, false},  // cubic point
        {{QByteArray(record).replace(0, 2, QByteArray("\xff\xfe", 2)), loca2, 1, 0}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        QByteArray transformed;
        EXPECT_EQ(BuildWOFF2TransformedGlyf(cases[i].first, transformed), cases[i].second) << i;
        // A refusal has to leave the output empty as well as return false, so a half-built table
        // cannot reach the caller.
        EXPECT_EQ(transformed.isEmpty(), !cases[i].second) << i;
    }
}

// Decoders write each glyph in their own form, padded to 4 bytes, and take
// glyf's length from the directory; short offsets must still reach the end.
TEST(WOFFExporterTest, RebuiltGlyfLengthIsTheDecodersOwn) {
    // One point at (1, 1), 17 bytes, stored padded to 18; rebuilt as 20.
    const QByteArray record = QByteArray::fromHex("0001 0001 0001 0001 0001 0000 0000 37 01 01 00");
    // Repeats the same record aGlyphs times and builds a loca that fits it, so the source is well
    // formed in each case and just the rebuilt size differs.
    const auto source = [&](int aGlyphs, int16_t aIndexFormat) {
        TWOFF2GlyfSource result{QByteArray(), QByteArray(), uint16_t(aGlyphs), aIndexFormat};
        TMemoryStream loca;
        for (int i = 0; i <= aGlyphs; ++i) {
            // With 7000 glyphs the last short offset is 7000 * 18 / 2 = 63000, which fits 16 bits.
            // Rebuilt at 20 bytes a glyph it would be 70000, above 65535, and that is why the
            // transform must refuse.
            if (aIndexFormat == 0)
                WriteUInt16BE(loca, uint16_t(i * record.size() / 2));
            else
                WriteUInt32BE(loca, uint32_t(i * record.size()));
            if (i < aGlyphs) result.Glyf += record;
        }
        result.Loca = loca.Bytes();
        return result;
    };
    struct Case {
        int Glyphs;
        int16_t IndexFormat;
        bool Transformed;
        uint32_t Length;
    };
    // 7000 glyphs: 126000 bytes stored, 140000 rebuilt, past short offsets' reach.
    for (const Case& c :
         {Case{1, 0, true, 20}, Case{7000, 1, true, 140000}, Case{7000, 0, false, 0}}) {
        // Gives every case its own number in a failure message: 7000 glyphs show as 70001 with
        // long offsets and 70000 with short ones.
        SCOPED_TRACE(c.Glyphs * 10 + c.IndexFormat);
        QByteArray transformed;
        uint32_t length = 0;
        EXPECT_EQ(BuildWOFF2TransformedGlyf(source(c.Glyphs, c.IndexFormat), transformed, &length),
                  c.Transformed);
        // The length is that of the rebuilt glyf, 7000 * 20 = 140000, and it remains 0 on refusal.
        EXPECT_EQ(length, c.Length);
    }
}

TEST(WOFFExporterTest, FailuresAndAbort) {
    TWOFFExporter exporter;
    TMemoryStream shortInput(QByteArray(8, '\0'));
    // The same exporter is used again below, so a failed load must not keep it from loading
    // another font.
    EXPECT_EQ(test::MessageOf([&] { exporter.LoadTTFFromStream(shortInput); }),
              "ESimpleTrueTypeFontException: Not a valid TrueTypeFont");

    TSimpleTrueTypeFont font;
    // Makes a font whose single table is an empty "abcd". It has a valid directory but no head,
    // which separates errors in loading from errors in saving.
    TTrueTypeTableInfo::Create(font.Tables())->Entry.Tag = TagToUInt32(TTag("abcd"));
    font.SetHeaderFields(TFixedRec::FromRaw(0x00010000), 1);
    TMemoryStream headless;
    font.SaveToStream(headless);
    // Loading has to succeed here: head is asked for at saving time, by both formats with the same
    // message.
    exporter.LoadTTFFromStream(headless);
    TMemoryStream out;
    const QString noHead = "Exception: Input font does not contain a (valid) HEAD table";
    EXPECT_EQ(test::MessageOf([&] { exporter.SaveWOFFToStreamWoff(out); }), noHead);
    EXPECT_EQ(test::MessageOf([&] { exporter.SaveWOFFToStreamWoff2(out); }), noHead);

    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(dejaVu);
    exporter.LoadTTFFromFile(dejaVu);
    // The abort comes after the load and before either save. Both saves must raise, so the first
    // one may not use the request up.
    exporter.Abort();
    EXPECT_EQ(test::MessageOf([&] { exporter.SaveWOFFToStreamWoff(out); }), "EWOFFExportAborted: ");
    EXPECT_EQ(test::MessageOf([&] { exporter.SaveWOFFToStreamWoff2(out); }),
              "EWOFFExportAborted: ");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Damaged fonts either convert or raise; nothing is read outside the data.
TEST(WOFFExporterTest, GarbledFontsConvertOrRaise) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QFile file(Fixture("nine"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    // A fixed seed makes the 300 damaged fonts the same on every run, so a failing round can be
    // repeated.
    uint32_t seed = 12345;
    const auto next = [&] {
        // The product wraps at 32 bits, as unsigned arithmetic allows. The shift drops the lowest
        // bits, which repeat with very short periods in such a generator.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Half the rounds damage only the glyph records, which the transform parses.
    TSimpleTrueTypeFont font;
    TMemoryStream originalStream(original);
    font.LoadFromStream(originalStream);
    // Copied from the undamaged font, so the damage lands in the original glyf range whatever
    // happens to the directory in a round.
    const TTrueTypeTableEntry glyf = font.Tables().GetTableByTag(TTag("glyf"))->Entry;
    int converted = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = original;
        const int changes = 1 + int(next() % 8);
        for (int i = 0; i < changes; ++i) {
            const uint32_t at = round % 2 == 0 ? glyf.Offset + next() % glyf.Length
                                               : next() % uint32_t(bytes.size());
            bytes[qsizetype(at)] = char(next());
        }
        // Cutting comes after the changes because the positions above assume the full length.
        // These rounds are even, so their glyph records are damaged too, and the new length may be
        // 0.
        if (round % 10 == 0) bytes.truncate(qsizetype(next() % uint32_t(bytes.size())));
        try {
            TWOFFExporter exporter;
            TMemoryStream input(bytes);
            exporter.LoadTTFFromStream(input);
            TMemoryStream woff;
            exporter.SaveWOFFToStreamWoff(woff);
            TMemoryStream woff2;
            exporter.SaveWOFFToStreamWoff2(woff2);
            // Reached only if both formats were written. A font that passes as WOFF and fails as
            // WOFF2 does not count.
            ++converted;
        } catch (const Exception&) {
        }
    }
    // Without this the test would also pass if every damaged font were refused, and the conversion
    // code would hardly be exercised.
    EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace qm
