"""Fonts for the font-file probes, and fontTools' view of font files.

make OUTDIR            writes the fixture fonts into OUTDIR
facts FILE [INDEX]     prints the name and OS/2 facts of a font (a collection member)
compare TTC INDEX FILE checks that FILE holds the tables of the collection's member
"""
import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def box_glyph(pen):
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()


def truetype(family, style, weight=400, fs_selection=0x40, gsub=False, cmap_records=None):
    fb = FontBuilder(1000, isTTF=True)
    glyphs = [".notdef", "A", "B"]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    drawn = {}
    for name in glyphs:
        pen = TTGlyphPen(None)
        box_glyph(pen)
        drawn[name] = pen.glyph()
    fb.setupGlyf(drawn)
    fb.setupHorizontalMetrics({name: (600, 100) for name in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style, "fullName": f"{family} {style}"})
    fb.setupOS2(usWeightClass=weight, fsSelection=fs_selection)
    fb.setupPost()
    if gsub:
        fb.addOpenTypeFeatures("feature ss01 { sub A by B; } ss01;")
    if cmap_records:
        tables = []
        for platform, encoding in cmap_records:
            sub = cmap_format_4(4)
            sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
            sub.cmap = {0x41: "A", 0x42: "B"}
            tables.append(sub)
        fb.font["cmap"].tables = tables
    return fb.font


def cff_variable(family, style):
    fb = FontBuilder(1000, isTTF=False)
    glyphs = [".notdef", "A"]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A"})
    charstrings = {}
    for name in glyphs:
        pen = T2CharStringPen(600, None)
        box_glyph(pen)
        charstrings[name] = pen.getCharString()
    fb.setupCFF(family.replace(" ", ""), {"FullName": family}, charstrings, {})
    fb.setupHorizontalMetrics({name: (600, 100) for name in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style, "fullName": f"{family} {style}"})
    fb.setupOS2(fsSelection=0x40)
    fb.setupPost()
    fb.setupFvar([("wght", 100, 400, 900, "Weight")], [])
    return fb.font


def swap_first_cmap_records(path):
    data = bytearray(open(path, "rb").read())
    count = int.from_bytes(data[4:6], "big")
    for i in range(count):
        entry = 12 + 16 * i
        if data[entry:entry + 4] == b"cmap":
            cmap = int.from_bytes(data[entry + 8:entry + 12], "big")
            first, second = cmap + 4, cmap + 12
            data[first:first + 8], data[second:second + 8] = data[second:second + 8], data[first:first + 8]
    open(path, "wb").write(data)


def make(out):
    truetype("Probe Plain", "Regular").save(f"{out}/plain.ttf")
    truetype("Probe Layout", "Bold", weight=700, fs_selection=0x20, gsub=True).save(
        f"{out}/layout.ttf")
    cff_variable("Probe Variable", "Regular").save(f"{out}/variable.otf")
    truetype("Probe Cmap", "Regular", cmap_records=[(3, 0), (3, 1)]).save(f"{out}/cmap-3-0-3-1.ttf")
    # The compiler sorts encoding records; the reversed order is patched in.
    truetype("Probe Cmap", "Regular", cmap_records=[(3, 0), (3, 10)]).save(f"{out}/cmap-3-10-3-0.ttf")
    swap_first_cmap_records(f"{out}/cmap-3-10-3-0.ttf")
    for count, path in ((2, "pair.ttc"), (3, "three.ttc")):
        collection = TTCollection()
        styles = [("Regular", 400, 0x40), ("Italic", 400, 0x01), ("Bold", 700, 0x20)]
        for style, weight, selection in styles[:count]:
            collection.fonts.append(truetype("Probe Member", style, weight, selection))
        collection.save(f"{out}/{path}")


def facts(path, index):
    font = TTFont(path, fontNumber=index) if index >= 0 else TTFont(path)
    name = font["name"]
    os2 = font["OS/2"]

    def english(name_id):
        # The Windows English record first, as a Windows-oriented reader takes it.
        record = name.getName(name_id, 3, 1, 0x409)
        return record.toUnicode() if record else (name.getDebugName(name_id) or "")

    print(json.dumps({
        "full": english(4),
        "family": english(1),
        "weight": os2.usWeightClass,
        "fsSelection": os2.fsSelection,
    }))


def compare(ttc_path, index, path):
    member = TTCollection(ttc_path)[index]
    ours = TTFont(path)
    problems = []
    theirs_tags = sorted(member.reader.keys())
    our_tags = sorted(ours.reader.keys())
    if theirs_tags != our_tags:
        problems.append(f"tables {our_tags} instead of {theirs_tags}")
    for tag in theirs_tags:
        if tag not in ours.reader:
            continue
        a, b = bytearray(member.reader[tag]), bytearray(ours.reader[tag])
        if tag == "head":
            a[8:12] = b[8:12] = b"\0\0\0\0"
        if a != b:
            problems.append(f"table {tag} differs")
    print("\n".join(problems) if problems else "same")


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "make":
        make(sys.argv[2])
    elif mode == "facts":
        facts(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else -1)
    elif mode == "compare":
        compare(sys.argv[2], int(sys.argv[3]), sys.argv[4])
