#!/usr/bin/env python3
"""Writes the small seed corpus of every reader fuzz target into
<folder>/<target>/ (scripts/fuzz passes build/fuzz/seeds). Each seed is a
well-formed example of what the reader takes, so the fuzzer starts from inputs
that reach deep into it."""
import os
import struct
import sys
import zlib


def name_table():
    def table(records, fmt=0):
        head = struct.pack(">HHH", fmt, len(records), 6 + 12 * len(records))
        body, storage = b"", b""
        for platform, encoding, language, name_id, data in records:
            body += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(data),
                                len(storage))
            storage += data
        return head + body + storage

    utf16 = lambda text: text.encode("utf-16-be")
    yield "windows", table([(3, 1, 0x409, i, utf16(t)) for i, t in
                            [(1, "Family"), (2, "Regular"), (4, "Family Regular"),
                             (6, "Family-Regular"), (16, "Family"), (17, "Regular")]])
    yield "mac_and_windows", table([(1, 0, 0, 1, b"Caf\x8e"), (1, 0, 0, 2, b"Bold\x7f"),
                                    (3, 1, 0x407, 1, utf16("Grüße")), (0, 3, 0, 4, utf16("Ü"))])
    yield "double_byte", table([(3, 3, 0x804, 1, bytes.fromhex("0041b0a1")),
                                (3, 4, 0x404, 1, bytes.fromhex("a4a4a4e5")),
                                (3, 5, 0x412, 1, bytes.fromhex("00b000a1"))])
    yield "format1", table([(3, 1, 0x409, 1, utf16("A")), (9, 11, 0, 21, b"zz")], fmt=1)


def stream_primitives():
    yield "counts", bytes([3, 0x04, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                           0x82, 0, 0, 0, 4, 0xff, 0xff, 0xff, 0xfc, 1]) + bytes(range(64))
    yield "strings", bytes([2, 0x02, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0x13, 0, 0, 0, 4, 0, 0, 0, 0, 0])\
        + b"Hello" + "ab".encode("utf-16-be") + struct.pack(">H", 4) + "cd".encode("utf-16-be")
    yield "tuples", bytes([2, 0x08, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0])\
        + struct.pack("<3d", 0.5, -1.0, 2.0) + struct.pack("<i3f", 3, 0.1, 0.2, 0.3)


def tokens():
    framed = lambda kind, payload: kind + payload + b"|"
    sized = lambda kind, payload: kind + struct.pack("<I", len(payload)) + payload + b"|"
    values = [framed(b"i", struct.pack("<i", -7)), framed(b"b", b"\x01"), framed(b"B", b"\x05"),
              framed(b"m", struct.pack("<H", 9)), framed(b"I", struct.pack("<q", 1 << 40)),
              framed(b"f", struct.pack("<f", 1.5)), sized(b"U", "Grüße".encode("utf-16-le")),
              sized(b"A", b"ansi"), sized(b"r", b"\x00\xff"), sized(b"x", bytes(8))]
    yield "announced", b"\x00" + b"".join(values)
    yield "asked", b"\x07" + b"".join(values)


def compression():
    packed = lambda data: struct.pack("<i", len(data)) + zlib.compress(data, 1)
    yield "text", packed(b"The quick brown fox " * 20)
    yield "empty", packed(b"")
    yield "zeros", packed(bytes(4096))


def image_frames():
    def png(width, height, rows):
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                    struct.pack(">I", zlib.crc32(kind + data)))
        raw = b"".join(b"\x00" + row for row in rows)
        return (b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    def tiff(pages):
        # Little-endian, uncompressed 8-bit grey, one directory per page.
        out = bytearray(b"II*\x00\x00\x00\x00\x00")
        previous = 4
        for width, height, pixels in pages:
            data_at = len(out)
            out += pixels
            if len(out) % 2:
                out += b"\x00"
            ifd_at = len(out)
            struct.pack_into("<I", out, previous, ifd_at)
            entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (259, 3, 1, 1),
                       (262, 3, 1, 1), (273, 4, 1, data_at), (277, 3, 1, 1), (278, 3, 1, height),
                       (279, 4, 1, len(pixels))]
            out += struct.pack("<H", len(entries))
            for tag, kind, count, value in entries:
                out += struct.pack("<HHII", tag, kind, count, value)
            previous = len(out)
            out += b"\x00\x00\x00\x00"
        return bytes(out)

    rows = [bytes((x * 32 + y * 16) & 0xff for x in range(8)) for y in range(6)]
    yield "grey.png", png(8, 6, rows)
    yield "two_pages.tif", tiff([(8, 6, b"".join(rows)), (4, 4, bytes(range(0, 256, 16)))])


def text_files():
    yield "utf8_ini", b"\x00" + "[section]\r\nkey = value\r\nnumber=0x1F\r\n; comment\r\n[other]\r\nx=Grüße\r\n".encode("utf-8")
    yield "cp1252_ini", b"\x04[s]\r\nk=caf\xe9\r\nn=\xc3\xbc\xff\r\n"
    yield "utf16_bom", b"\x02" + b"\xff\xfe" + "\ufefffirst\r\nname=value\n\"a,b\",c".encode("utf-16-le")
    yield "comma", b"\x11" + b"one,\"two, three\",four=4\r\n\"quoted \"\"x\"\"\""


def contour_records():
    def plain(points, closed=1):
        out = struct.pack(">HBH", 1, closed, len(points))
        for x, y, on in points:
            out += struct.pack("<dd", x, y) + bytes([on])
        return out

    def project(points, closed=1):
        out = struct.pack(">HBI", 1, closed, len(points))
        for x, y, on in points:
            out += struct.pack(">H", on) + struct.pack("<dd", x, y)
        return out

    square = [(0, 0, 1), (100, 0, 1), (100, 100, 1), (50, 150, 0), (0, 100, 1)]
    yield "plain", b"\x00" + plain(square)
    yield "project", b"\xa1" + project(square)
    yield "several", b"\x07" + plain(square) + plain(square[:3], 0)
    tags = struct.pack("<ii", 1, 2)
    for color, text in [(0xff0000ff, "red"), (0xff00ff00, "green")]:
        tags += struct.pack("<I", color) + struct.pack("<i", len(text)) + text.encode("utf-16-le")
    yield "tags", b"\x02" + tags + struct.pack("<HI", 2, 1)
    for kind in range(3, 7):
        yield "selection%d" % kind, bytes([kind]) + struct.pack("<i", 3) + bytes(range(48))


def tracer():
    # Width, height, flags, threshold, erosion, resize, multiplier, maximum
    # points (2), origin, position (4), then grey pixels.
    ring = bytes(0 if 2 <= x <= 9 and 2 <= y <= 9 and not (4 <= x <= 7 and 4 <= y <= 7)
                 else 255 for y in range(12) for x in range(12))
    yield "ring", bytes([11, 11, 0, 128, 0, 0, 0, 0x01, 0x00, 6, 0, 0, 0, 0]) + ring
    yield "pixel_trace_edges", bytes([3, 2, 2, 128, 8, 0, 0, 0x10, 0x00, 0, 0, 0, 0, 0]) + bytes(12)
    yield "smoothed_resized", bytes([15, 15, 0x04, 100, 0xf8, 2, 2, 0x01, 0x00, 3, 0, 10, 0, 0]) + \
        bytes((x * y) & 0xff for y in range(16) for x in range(16))


def layout_tables():
    # GDEF (kind 0), GSUB (1) and GPOS (2) of the layout test base font with a
    # few features, as fontTools compiles them.
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
    import make_layout_base_font
    fea = """languagesystem DFLT dflt; languagesystem latn dflt; languagesystem latn TRK;
@A = [A Agrave Aacute]; @V = [V W Y]; @M = [acutecomb];
table GDEF { GlyphClassDef [A V T], [f_i], [acutecomb], ; LigatureCaretByPos f_i 300; } GDEF;
lookup K1 { lookupflag UseMarkFilteringSet @M; pos @A @V -50; pos T o -70; } K1;
lookup K2 useExtension { pos V o -40; subtable; pos @A T -30; } K2;
feature kern { lookup K1; lookup K2; } kern;
feature liga { sub f i by f_i; } liga;
feature ss01 { featureNames { name "Alt"; }; sub a by e; } ss01;
"""
    font = make_layout_base_font.build(fea)
    for kind, tag in enumerate(("GDEF", "GSUB", "GPOS")):
        yield tag.lower(), bytes([kind]) + font.getTableData(tag)
    # Feature variations on the fuzz target's weight axis, as fontTools makes them.
    from fontTools.fontBuilder import FontBuilder
    from fontTools.varLib import featureVars
    FontBuilder(font=font).setupFvar([("wght", 100, 400, 900, "Weight")], [])
    featureVars.addFeatureVariations(font, [([{"wght": (0.5, 1.0)}], {"a": "e"}),
                                            ([{"wght": (-1.0, -0.25)}], {"o": "e"})])
    featureVars.addFeatureVariationsRaw(font, font["GPOS"].table, [({"wght": (0.5, 1.0)}, [0])],
                                        "kern")
    for kind, tag in ((1, "GSUB"), (2, "GPOS")):
        yield tag.lower() + "_variations", bytes([kind]) + font.getTableData(tag)


def variation_tables():
    # Kind byte, then the table: fvar 0, avar 1, STAT 2, MVAR 3, HVAR 4, VVAR 5,
    # gvar 6. The glyphs are those of the fuzz target's font: .notdef, a square,
    # two contours (4 and 3 points), a composite of the square; axes wght, wdth.
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables import otTables as ot
    from fontTools.ttLib.tables.TupleVariation import TupleVariation
    from fontTools.varLib.varStore import OnlineVarStoreBuilder
    from fontTools.varLib.models import VariationModel
    glyphs = [".notdef", "A", "B", "C"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C"})
    def contours(*paths):
        pen = TTGlyphPen({"A": None})
        for path in paths:
            pen.moveTo(path[0])
            for point in path[1:]:
                pen.lineTo(point)
            pen.closePath()
        return pen
    square = contours([(0, 0), (0, 700), (500, 700), (500, 0)])
    pen = contours()
    pen.addComponent("A", (1, 0, 0, 1, 50, 0))
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": square.glyph(),
                  "B": contours([(0, 0), (0, 700), (600, 700), (600, 0)],
                                [(100, 100), (300, 500), (500, 100)]).glyph(),
                  "C": pen.glyph()})
    fb.setupHorizontalMetrics({g: (600, 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    axes = [("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 150, "Width")]
    fb.setupFvar(axes, [{"location": {"wght": 700, "wdth": 100}, "stylename": "Bold",
                         "postscriptfontname": "Seed-Bold"},
                        {"location": {"wght": 400, "wdth": 50}, "stylename": "Condensed"}])
    avar = newTable("avar")
    avar.segments = {"wght": {-1.0: -1.0, 0.0: 0.0, 0.4: 0.6, 1.0: 1.0},
                     "wdth": {-1.0: -1.0, 0.0: 0.0, 1.0: 1.0}}
    fb.font["avar"] = avar
    fb.setupStat([{"tag": "wght", "name": "Weight",
                   "values": [{"value": 400, "name": "Regular", "flags": 2},
                              {"value": 700, "name": "Bold", "linkedValue": 400},
                              {"value": 300, "name": "Light", "rangeMinValue": 200,
                               "rangeMaxValue": 350}]},
                  {"tag": "wdth", "name": "Width", "values": [{"value": 100, "name": "Normal"}]},
                  {"tag": "ital", "name": "Italic", "values": [{"value": 0, "name": "Upright"}]}],
                 locations=[{"name": "Bold Condensed", "location": {"wght": 700, "wdth": 50}}])
    fb.setupGvar({
        "A": [TupleVariation({"wght": (0, 1, 1)}, [(10, 0), (10, 20), (30, 20), (30, 0),
                                                   (0, 0), (40, 0), (0, 0), (0, 0)]),
              TupleVariation({"wght": (0, 0.5, 1)}, [(5, 0), None, (5, 5), None,
                                                     None, (5, 0), None, None]),
              TupleVariation({"wght": (0, 1, 1), "wdth": (0, 1, 1)}, [(1, 1)] * 8)],
        "B": [TupleVariation({"wdth": (-1, -1, 0)}, [(-3, 0), None, None, (-300, 2), (1, 1),
                                                     None, (2, 2), None, None, None, None])],
        "C": [TupleVariation({"wght": (0, 1, 1)}, [(20, 0), (0, 0), (30, 0), (0, 0), (0, 0)])],
    })
    tags = ["wght", "wdth"]
    builder = OnlineVarStoreBuilder(tags)
    builder.setModel(VariationModel([{}, {"wght": 1}, {"wdth": 1}, {"wght": 1, "wdth": 1},
                                     {"wght": -1}], axisOrder=tags))
    records = []
    for tag, values in [("hcld", [250, 300, 250, 340, 240]), ("xhgt", [500, 540, 480, 560, 500])]:
        record = ot.MetricsValueRecord()
        record.ValueTag = tag
        record.VarIdx = builder.storeMasters(values)[1]
        records.append(record)
    advances = [builder.storeMasters([0, 10 * i, -i, 3, 300])[1] for i in range(4)]
    store = builder.finish(optimize=False)
    mvar = newTable("MVAR")
    mvar.table = ot.MVAR()
    mvar.table.Version = 0x00010000
    mvar.table.Reserved = 0
    mvar.table.ValueRecordSize = 8
    mvar.table.ValueRecordCount = len(records)
    mvar.table.ValueRecord = records
    mvar.table.VarStore = store
    fb.font["MVAR"] = mvar
    def index_map(values, form):
        m = ot.DeltaSetIndexMap()
        m.Format = form
        m.mapping = values
        return m
    hvar = newTable("HVAR")
    hvar.table = ot.HVAR()
    hvar.table.Version = 0x00010000
    hvar.table.VarStore = store
    hvar.table.AdvWidthMap = index_map(advances, 0)
    hvar.table.LsbMap = hvar.table.RsbMap = None
    fb.font["HVAR"] = hvar
    vvar = newTable("VVAR")
    vvar.table = ot.VVAR()
    vvar.table.Version = 0x00010000
    vvar.table.VarStore = store
    vvar.table.AdvHeightMap = index_map(advances[:2], 1)
    vvar.table.TsbMap = vvar.table.BsbMap = None
    vvar.table.VOrgMap = index_map(advances[1:], 0)
    fb.font["VVAR"] = vvar
    for kind, tag in enumerate(("fvar", "avar", "STAT", "MVAR", "HVAR", "VVAR", "gvar")):
        yield tag.lower(), bytes([kind]) + fb.font.getTableData(tag)


def opentype_importer():
    # The marks font carried by the program, cut to two glyphs so that it fits
    # the fuzzer's input size, and a few shortened copies of it.
    import io
    from fontTools import subset
    from fontTools.ttLib import TTFont
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    font = TTFont(os.path.join(root, "resources", "accents", "accents.ttf"))
    options = subset.Options()
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[0x60, 0xB4])
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    data = out.getvalue()
    yield "two_marks", data
    for cut in (12, 100, len(data) // 2, len(data) - 3):
        yield "two_marks_cut%d" % cut, data[:cut]


def cff():
    # A CFF of three glyphs subset from Comic Neue (with its subroutines), cut
    # copies of it, and the CFF2 table of the generated two-axis font (three
    # glyphs, two axes).
    import io
    import subprocess
    import tempfile
    from fontTools import subset
    from fontTools.ttLib import TTFont
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    font = TTFont("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf")
    options = subset.Options()
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[0x41, 0x61])
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    data = TTFont(io.BytesIO(out.getvalue())).reader["CFF "]
    yield "cff_comic", b"\x00" + data
    for cut in (10, len(data) // 2, len(data) - 2):
        yield "cff_comic_cut%d" % cut, b"\x00" + data[:cut]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "regions.otf")
        subprocess.run([sys.executable, os.path.join(root, "tools", "cff_oracle.py"),
                        "build-cff2-regions", path], check=True)
        cff2 = TTFont(path).reader["CFF2"]
    yield "cff2_regions", b"\x01\x02\x02" + cff2


TARGETS = {"cff": cff, "layout_tables": layout_tables, "name_table": name_table, "stream_primitives": stream_primitives, "tokens": tokens,
           "compression": compression, "image_frames": image_frames, "text_files": text_files,
           "contour_records": contour_records, "tracer": tracer,
           "opentype_importer": opentype_importer, "variation_tables": variation_tables}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/fuzz/seeds"
    for target, make in TARGETS.items():
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        for name, data in make():
            with open(os.path.join(folder, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
