/*
 * Checks the reading and writing of the COLR, CPAL and SVG tables from three sides. First,
 * fontTools builds the tables; ours must load them, save COLR and CPAL back byte for byte, and
 * write an SVG table that fontTools reads with the same documents. Then tables filled by hand are
 * saved and compared with literal bytes, which fixes offsets, record sizes and byte order. Last,
 * small hex tables, valid and broken, are loaded, and the exception text or its absence is
 * compared. The fontTools script has two modes, chosen by whether it is given a file path.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TableTestSupport.h"
#include "core/streams/Compression.h"
#include "fontdata/FontException.h"
#include "fontio/tables/ColorTables.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

using test::Load;
using test::Save;

// A font with COLR v0, CPAL and a gzip-compressed SVG table, made by fontTools;
// or, given an SVG table file, fontTools' reading of its documents.
const char* const kColorScript = R"PY(
import sys, json, base64
from fontTools.ttLib import TTFont, newTable
from fontTools.colorLib.builder import buildCOLR, buildCPAL
font = TTFont()
font.setGlyphOrder(['.notdef', 'A', 'B', 'a0', 'a1', 'a2', 'b0'])
if len(sys.argv) > 1:
    svg = newTable('SVG ')
    svg.decompile(open(sys.argv[1], 'rb').read(), font)
    docs = [[d.startGlyphID, d.endGlyphID, d.data] for d in svg.docList]
    print(json.dumps({'docs': docs}))
    sys.exit(0)
colr = buildCOLR({'A': [('a0', 0), ('a1', 1), ('a2', 0xFFFF)], 'B': [('b0', 2)]}, version=0)
cpal = buildCPAL([[(1, 0, 0, 1), (0, 0.5, 0, 1), (0, 0, 1, 0.25)],
                  [(0.1, 0.2, 0.3, 0.4), (1, 1, 1, 1), (0, 0, 0, 1)]])
svg = newTable('SVG ')
svg.compressed = True
svg.docList = []
for gid in (1, 2):
    d = '<svg xmlns="http://www.w3.org/2000/svg" id="glyph%d"><rect width="%d" height="9"/></svg>' % (gid, 10 * gid)
    svg.docList.append([d, gid, gid])
out = {}
for tag, t in (('COLR', colr), ('CPAL', cpal), ('SVG ', svg)):
    out[tag] = base64.b64encode(t.compile(font)).decode()
out['docs'] = [[gid, gid, d] for d, gid, _ in svg.docList]
print(json.dumps(out))
)PY";

// Without arguments the script returns the three tables in base64 and their documents under
// "docs"; with the path of a raw SVG table it returns only "docs". A failed run comes back as an
// object with the key "error", so callers must test for that first: reading a missing key of a
// QJsonObject just gives an empty value.
QJsonObject ColorOracle(const QStringList& aArgs = {}) {
    const test::ProcessResult r = test::RunPython(QString::fromLatin1(kColorScript), aArgs);
    if (r.ExitCode != 0) return {{"error", QString::fromUtf8(r.StdErr)}};
    return QJsonDocument::fromJson(r.StdOut).object();
}

// Gives each document as [first glyph, last glyph, text], the same shape as the script's "docs",
// so the two arrays compare directly, order included.
QJsonArray Documents(const TTableSVG& aSvg) {
    QJsonArray docs;
    for (const TSVGDocument* d : aSvg.SVGDocuments)
        docs.append(
            QJsonArray{d->StartGlyphID, d->EndGlyphID, QString::fromUtf8(d->Document.Bytes())});
    return docs;
}

// COLR and CPAL must survive load and save unchanged to the byte. SVG is judged by its documents
// only, since two gzip compressors may pack the same text into different bytes.
TEST(ColorTables, FontToolsColourFontRoundTrips) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QJsonObject oracle = ColorOracle();
    ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
    auto raw = [&](const char* tag) {
        return QByteArray::fromBase64(oracle[tag].toString().toLatin1());
    };

    TTableCOLR colr;
    Load(colr, raw("COLR"));
    // The script gives A three layers and B one, hence two base glyphs and four layers in a single
    // list. Index 2 is A's last layer, whose palette index 0xFFFF has to come through as a plain
    // unsigned value, not as -1.
    ASSERT_EQ(colr.BaseGlyphs.Count(), 2);
    EXPECT_EQ(colr.GlyphLayers.Count(), 4);
    EXPECT_EQ(colr.GlyphLayers[2]->PaletteIndex, 0xFFFF);
    EXPECT_EQ(Save(colr), raw("COLR"));

    TTableCPAL cpal;
    Load(cpal, raw("CPAL"));
    EXPECT_EQ(cpal.NumPaletteEntries, 3);
    // Two palettes of three entries each give six colours in one list. This is an assertion that
    // ends the test, because the next check indexes the list.
    ASSERT_EQ(cpal.Colors.Count(), 6);
    EXPECT_EQ(cpal.Colors[0]->Color, 0xFFFF0000u);  // opaque red
    EXPECT_EQ(Save(cpal), raw("CPAL"));

    TTableSVG svg;
    Load(svg, raw("SVG "));
    EXPECT_EQ(Documents(svg), oracle["docs"].toArray());
    const QJsonObject again = ColorOracle({test::WriteTemp(Save(svg), "svg.table")});
    ASSERT_FALSE(again.contains("error")) << again["error"].toString().toStdString();
    EXPECT_EQ(again["docs"].toArray(), oracle["docs"].toArray());
}

// Needs no Python: the expected bytes stand in the test, so an error that reading and writing have
// in common would still show here.
TEST(ColorTables, LayoutOfWrittenTables) {
    TTableCOLR colr;
    // The records are {1, 0, 2} and {2, 2, 2}: glyph 1 starts at layer 0, glyph 2 at layer 2, with
    // two layers each. Five layers are added below, so the last one belongs to no base glyph and
    // must be written all the same.
    for (int i = 0; i < 2; ++i)
        colr.BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>(TColrBaseGlyph{i + 1, 2 * i, 2}));
    for (int i = 0; i < 5; ++i)
        colr.GlyphLayers.Add(std::make_unique<TColrGlyphLayer>(TColrGlyphLayer{10 + i, i}));
    const QByteArray c = Save(colr);
    // A 14-byte header, two base glyph records of 6 bytes and five layers of 4 bytes make 14 + 12
    // + 20 = 46. The offsets in the header follow from this: 0x0e = 14 for the base glyphs and
    // 0x1a = 26 for the layers.
    EXPECT_EQ(c.size(), 46);
    EXPECT_EQ(c.mid(0, 14).toHex(), QByteArray("0000"
                                               "0002"
                                               "0000000e"
                                               "0000001a"
                                               "0005"));

    // The colours start at 0x10 = 16, after the 12-byte header and two palette indices of 2 bytes.
    // In memory a colour has alpha in its top byte, while the file stores blue, green, red, alpha,
    // so 0x40302010 is written as 10 20 30 40.
    TTableCPAL cpal;
    cpal.NumPaletteEntries = 1;
    cpal.Palettes.Add(std::make_unique<TCPALPalette>(TCPALPalette{0}));
    cpal.Palettes.Add(std::make_unique<TCPALPalette>(TCPALPalette{1}));
    cpal.Colors.Add(std::make_unique<TCPALColor>(TCPALColor{0x40302010}));
    cpal.Colors.Add(std::make_unique<TCPALColor>(TCPALColor{0xFF000000}));
    EXPECT_EQ(Save(cpal).toHex(), QByteArray("0000"
                                             "0001"
                                             "0002"
                                             "0002"
                                             "00000010"
                                             "0000"
                                             "0001"
                                             "10203040"
                                             "000000ff"));
    // A CPAL table without palettes does not count as empty and still writes its 12-byte header,
    // unlike a version 1 COLR table, which saves nothing.
    TTableCPAL empty;
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_EQ(Save(empty).size(), 12);

    // AddDocument sets the id of the root element to "glyph" plus the glyph number, so "x" becomes
    // "glyph5". Text that does not parse as XML is kept as it is.
    TTableSVG svg;
    TMemoryStream first(QByteArray("<svg id=\"x\"/>"));
    TMemoryStream second(QByteArray("not xml <"));
    svg.AddDocument(5, first);
    svg.AddDocument(6, second);
    EXPECT_EQ(svg.SVGDocuments[0]->Document.Bytes(), QByteArray("<svg id=\"glyph5\"/>"));
    EXPECT_EQ(svg.SVGDocuments[1]->Document.Bytes(), QByteArray("not xml <"));
    // The document list starts at byte 10 with a 2-byte count, so the first record is at 12.
    // Within a record the offset is at 4 and the length at 8, both big-endian. The casts to
    // uint8_t keep bytes from 0x80 up from being sign-extended where char is signed.
    const QByteArray s = Save(svg);
    const uint32_t firstLength = (uint8_t(s[10 + 2 + 8]) << 24) | (uint8_t(s[10 + 2 + 9]) << 16) |
                                 (uint8_t(s[10 + 2 + 10]) << 8) | uint8_t(s[10 + 2 + 11]);
    // Document offsets count from the start of the list, not of the table: 2 bytes of count plus
    // two 12-byte records give 26 = 0x1a.
    EXPECT_EQ(s.mid(10 + 2 + 4, 4).toHex(), QByteArray("0000001a"));
    // The first length is taken from the record, and the second is worked out by compressing the
    // same text at level 9. The sum only holds if the documents lie back to back with no padding
    // and even the short one is written compressed.
    EXPECT_EQ(s.size(), 10 + 26 + qsizetype(firstLength) + GzipCompress(second.Bytes(), 9).size());
}

// Each case loads one table and names the start of the message it must produce. Checks on the
// loaded values sit inside the case's own function.
TEST(ColorTables, ReadCases) {
    const QByteArray gz = GzipCompress("<svg/>", 9);
    // Builds a table with one document for glyph 3. The list is at 10 and the document 14 bytes
    // into it, so aDoc begins at byte 24. aLength is stored as given and need not match aDoc,
    // which lets a case claim more bytes than there are.
    auto svgTable = [](const QByteArray& aDoc, uint32_t aLength) {
        QByteArray t = QByteArray::fromHex(
            "0000"
            "0000000a"
            "00000000"
            "0001"
            "00030003"
            "0000000e");
        // Appends the length with its high byte first, so 0xFFFFFF is stored as 00 ff ff ff.
        for (int s = 24; s >= 0; s -= 8)
            t.append(char((aLength >> s) & 0xFF));
        return t + aDoc;
    };
    const struct {
        const char* Name;
        std::function<void()> Read;
        const char* Message;
    } cases[] = {
        {"COLR version 1 is empty",
         [] {
             // The input ends right after the version, so a version 1 table must be accepted
             // without reading any further field. The version is remembered although there is
             // nothing to save.
             TTableCOLR t;
             Load(t, QByteArray::fromHex("0001"));
             EXPECT_TRUE(t.IsEmpty());
             EXPECT_EQ(t.Version(), 1);
             EXPECT_TRUE(Save(t).isEmpty());
         },
         "no exception"},
        {"COLR version 2",
         [] {
             TTableCOLR t;
             Load(t, QByteArray::fromHex("0002"));
         },
         "FontException: Unknown COLR table version (2)"},
        {"COLR layers without base glyphs",
         [] {
             // Both offsets are 14 because no base glyph records take up space. The three layers
             // must be loaded even though no base glyph refers to them.
             TTableCOLR t;
             Load(t, QByteArray::fromHex("0000"
                                         "0000"
                                         "0000000e"
                                         "0000000e"
                                         "0003"
                                         "000100000002000100030002"));
             EXPECT_EQ(t.GlyphLayers.Count(), 3);
         },
         "no exception"},
        {"COLR layers outside the table",
         [] {
             // The count 0xFFFF claims 65535 layers of 4 bytes, 262140 in all, while only 4 bytes
             // follow the 14-byte header. The message shows that the whole range is checked
             // against the table size.
             TTableCOLR t;
             Load(t, QByteArray::fromHex("0000"
                                         "0000"
                                         "0000000e"
                                         "0000000e"
                                         "ffff"
                                         "00010000"));
         },
         "FontException: COLR table: data at offset 14, 262140 bytes, lies outside the table of 18 "
         "bytes"},
        {"CPAL version 1 reads like version 0",
         [] {
             // The palette index ends at byte 14 but the colour lies at 16, so it is found only by
             // following the offset in the header. The four bytes after the colour are not read as
             // another one.
             TTableCPAL t;
             Load(t, QByteArray::fromHex("0001"
                                         "0001"
                                         "0001"
                                         "0001"
                                         "00000010"
                                         "0000"
                                         "0000"
                                         "10203040"
                                         "00000000"));
             ASSERT_EQ(t.Colors.Count(), 1);
             EXPECT_EQ(t.Colors[0]->Color, 0x40302010u);
         },
         "no exception"},
        {"CPAL without palettes keeps its entry count",
         [] {
             // The colour offset 12 equals the table size. That is allowed here, since no colours
             // are to be read from there.
             TTableCPAL t;
             Load(t, QByteArray::fromHex("0000"
                                         "0004"
                                         "0000"
                                         "0000"
                                         "0000000c"));
             EXPECT_EQ(t.NumPaletteEntries, 4);
             EXPECT_EQ(t.Palettes.Count(), 0);
         },
         "no exception"},
        {"CPAL colours outside the table",
         [] {
             // The offset 0xfffffff0 would be -16 as a signed 32-bit number. It must be treated as
             // 4294967280 and refused, as the table has just 12 + 2 = 14 bytes.
             TTableCPAL t;
             Load(t, QByteArray::fromHex("0000"
                                         "0001"
                                         "0001"
                                         "0001"
                                         "fffffff0"
                                         "0000"));
         },
         "FontException: CPAL table: data at offset 4294967280, 4 bytes, lies outside the table of "
         "14 bytes"},
        {"CPAL version 2",
         [] {
             TTableCPAL t;
             Load(t, QByteArray::fromHex("0002"));
         },
         "FontException: Unknown CPAL table version (2)"},
        {"SVG version 1",
         [] {
             TTableSVG t;
             Load(t, QByteArray::fromHex("0001"
                                         "0000000a"
                                         "00000000"));
         },
         "FontException: Unknown SVG table version (1)"},
        {"SVG document of two bytes is taken unchanged",
         [&] {
             // The two bytes are the gzip signature and nothing else. That is too short to be
             // treated as compressed, so they are kept as the document instead of causing an
             // inflate error.
             TTableSVG t;
             Load(t, svgTable(QByteArray("\x1F\x8B", 2), 2));
             EXPECT_EQ(t.SVGDocuments[0]->Document.Bytes(), QByteArray("\x1F\x8B", 2));
         },
         "no exception"},
        {"SVG gzip document is inflated",
         [&] {
             TTableSVG t;
             Load(t, svgTable(gz, uint32_t(gz.size())));
             EXPECT_EQ(t.SVGDocuments[0]->Document.Bytes(), QByteArray("<svg/>"));
         },
         "no exception"},
        {"SVG document outside the table",
         [&] {
             // The real document is 26 bytes long, which with the 24 bytes before it gives the 50
             // in the message. The bounds are checked before inflating, otherwise the valid gzip
             // data would load.
             TTableSVG t;
             Load(t, svgTable(gz, 0xFFFFFF));
         },
         "FontException: SVG table: data at offset 24, 16777215 bytes, lies outside the table of "
         "50 bytes"},
        {"SVG gzip bomb",
         [&] {
             // A run of blanks one byte over the limit packs into far fewer bytes, so the stored
             // length looks harmless and only the inflated size can trigger the refusal.
             TTableSVG t;
             const QByteArray bomb =
                 GzipCompress(QByteArray(TTableSVG::kMaxDocumentSize + 1, ' '), 9);
             Load(t, svgTable(bomb, uint32_t(bomb.size())));
         },
         "FontException: SVG document of glyphs 3-3 inflates beyond 33554432 bytes"},
        {"SVG corrupt gzip",
         [&] {
             // Byte 12 lies in the compressed data behind the 10-byte gzip header, and cutting at
             // 14 also drops the checksum at the end. The length passed on is the cut one, so the
             // bounds check succeeds and the error comes from the decompressor.
             TTableSVG t;
             QByteArray broken = gz;
             broken[12] = char(0xFF);
             broken.truncate(14);
             Load(t, svgTable(broken, uint32_t(broken.size())));
         },
         "EZDecompressionError: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the start of the message is compared, which leaves the decompressor's own wording
        // open. A failed ASSERT inside a case leaves just that case's function, so the remaining
        // cases still run.
        const QString message = test::MessageOf(c.Read);
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.Message))) << message.toStdString();
    }
}

}  // namespace
}  // namespace qm
