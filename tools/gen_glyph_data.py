#!/usr/bin/python3
"""Generates the glyph-name lists and the 8-bit encoding tables the program carries.

Run with Debian's interpreter (it has fontTools) from the repository root:
    /usr/bin/python3 tools/gen_glyph_data.py

Writes
  resources/glyphnames/aglfn.txt       Adobe Glyph List For New Fonts, one "%.4x;name" per line
  resources/glyphnames/glyphlist.txt   the full Adobe Glyph List in the same form
  resources/glyphnames/glyphnameslegacy.txt   every Adobe Glyph List name that the list for new
                                       fonts does not hold, one "new;old" per line
  src/fontdata/glyphnames/StandardGlyphData.cpp   the 258 standard Macintosh glyphs with their Unicode and
                                       Mac OS Roman columns, the PostScript standard encoding and
                                       Mac OS Roman as code-to-Unicode tables
The output is committed; rerun only when the sources or the exceptions below change.
"""
import codecs
import os
import re
import sys

import fontTools.agl as agl
from fontTools.encodings.MacRoman import MacRoman
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The post table's glyph set keeps the older Apple mappings for these glyphs.
MAC_UNICODE_EXCEPTIONS = {
    "Omega": 0x2126,
    "fraction": 0x2215,
    "currency": 0x00A4,  # code 219, the euro sign in later Mac OS Roman
    "periodcentered": 0x2219,
}
# Glyphs of the set that stand for no character; .null and nonmarkingreturn still
# own the codes 0 and 13 of the Mac OS Roman column.
MAC_SPECIAL_ROWS = {".notdef": (-1, -1), ".null": (-1, 0), "nonmarkingreturn": (-1, 13)}

# CFF's standard encoding: the published table with the typographic quotes, the
# ligatures and the bullet operator for periodcentered.
STANDARD_ENCODING_EXCEPTIONS = {39: 0x2019, 96: 0x2018, 174: 0xFB01, 175: 0xFB02, 180: 0x2219}


def licence_lines(text):
    """The leading comment block (Adobe's copyright and licence) of an AGL text."""
    out = []
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        out.append(line)
    return out


def write_text(path, lines):
    with open(os.path.join(ROOT, path), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def aglfn_entries():
    entries = []
    for line in agl._aglfnText.splitlines():
        if not line or line.startswith("#"):
            continue
        code, name = line.split(";")[:2]
        entries.append((int(code, 16), name))
    return entries


def glyph_lists():
    header = ["# Unicode - PostScript glyph name mapping, one \"code point;name\" per line."]
    aglfn = aglfn_entries()
    write_text("resources/glyphnames/aglfn.txt",
               header + ["# Adobe Glyph List For New Fonts."] + licence_lines(agl._aglfnText)
               + ["%.4x;%s" % e for e in aglfn])

    # The full list: every name of one code point; where the new-font list names the code
    # point, that name comes first so that a code-point lookup finds it. Names that stand for
    # a sequence of characters do not fit the one-code-point form and are left out.
    preferred = {cp: name for cp, name in aglfn}
    by_code = {}
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, codes = line.split(";")
        codes = codes.split()
        if len(codes) != 1:
            continue
        by_code.setdefault(int(codes[0], 16), []).append(name)
    lines = []
    for cp in sorted(by_code):
        names = by_code[cp]
        if cp in preferred:
            names = [preferred[cp]] + [n for n in names if n != preferred[cp]]
        lines += ["%.4x;%s" % (cp, n) for n in names]
    write_text("resources/glyphnames/glyphlist.txt",
               header + ["# Adobe Glyph List (names of single characters only)."]
               + licence_lines(agl._aglText) + lines)


def legacy_list():
    """The names of the full list that new fonts no longer use, each with the name that
    replaces it. The list for new fonts names the characters it covers; for any other
    character its own header sends the reader to the glyph list specification, whose names
    for new fonts are "uni" followed by the code point, or by the code points of a sequence,
    as four upper-case hexadecimal digits each (the full list holds no character above
    U+FFFF)."""
    lines = []
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, codes = line.split(";")
        if name in agl.AGL2UV:
            continue
        codes = [int(c, 16) for c in codes.split()]
        assert all(c <= 0xFFFF for c in codes), name
        if len(codes) == 1 and codes[0] in agl.UV2AGL:
            new = agl.UV2AGL[codes[0]]
        else:
            new = "uni" + "".join("%04X" % c for c in codes)
        lines.append("%s;%s" % (new, name))
    write_text("resources/glyphnames/glyphnameslegacy.txt",
               ["# Legacy glyph names with the names for new fonts that replace them,",
                "# one \"new name;legacy name\" per line: every name of the Adobe Glyph List",
                "# that the Adobe Glyph List For New Fonts does not hold. The new name is the",
                "# new-font list's name of the same character, else \"uni\" and the code",
                "# point(s) in hexadecimal."] + licence_lines(agl._aglText) + lines)


def agl_unicode(name):
    if name in agl.AGL2UV:
        return agl.AGL2UV[name]
    codes = agl.LEGACY_AGL2UV.get(name)
    if codes and len(codes) == 1:
        return codes[0]
    raise SystemExit("no Unicode value for %s" % name)


def mac_rows():
    # Mac OS Roman: the code of each glyph name, and the character the platform codec
    # gives that code; the control codes below 32 and 127 hold no glyph of the set.
    code_of_name = {MacRoman[code]: code for code in range(32, 256) if code != 127}
    rows = []
    for name in standardGlyphOrder:
        if name in MAC_SPECIAL_ROWS:
            rows.append((MAC_SPECIAL_ROWS[name][0], MAC_SPECIAL_ROWS[name][1], name))
            continue
        code = code_of_name.get(name, -1)
        if code < 0:
            # Names the codec's glyph list spells differently (nonbreakingspace).
            try:
                code = chr(agl_unicode(name)).encode("mac_roman")[0]
            except UnicodeEncodeError:
                pass
        uv = ord(bytes([code]).decode("mac_roman")) if code >= 0 else agl_unicode(name)
        rows.append((MAC_UNICODE_EXCEPTIONS.get(name, uv), code, name))
    assert len(rows) == 258
    used = [r[1] for r in rows if r[1] >= 0]
    assert len(used) == len(set(used)), "a code used twice"
    assert not set(used) & (set(range(1, 13)) | set(range(14, 32)) | {127}), "control code in a row"
    assert all(r[1] == -1 for r in rows[226:]), "rows 226 to 257 lie outside Mac OS Roman"
    return rows


def standard_encoding():
    out = []
    for code, name in enumerate(StandardEncoding):
        if name == ".notdef":
            out.append(-1)
        else:
            out.append(STANDARD_ENCODING_EXCEPTIONS.get(code, agl_unicode(name)))
    return out


def code_page(codec):
    out = []
    for code in range(256):
        try:
            out.append(ord(bytes([code]).decode(codec)))
        except UnicodeDecodeError:
            # Windows hands the few unassigned bytes of its code pages through unchanged.
            out.append(code)
    return out


def c_table(values, per_line=8):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join("%d," % v for v in values[i:i + per_line]))
    return "\n".join(lines)


def cpp_source():
    rows = mac_rows()
    body = [
        "// Generated by tools/gen_glyph_data.py from fontTools data; do not edit.",
        "// clang-format off",
        "#include \"fontdata/glyphnames/StandardGlyphData.h\"",
        "",
        "namespace qm::glyphdata {",
        "",
        "const TMacGlyphRow kMacGlyphs[kMacGlyphCount] = {",
    ]
    body += ["    {%d, %d, \"%s\"}," % r for r in rows]
    body += ["};", "", "const int32_t kStandardEncoding[256] = {", c_table(standard_encoding()), "};",
             "", "const int32_t kMacOSRoman[256] = {", c_table(code_page("mac_roman")), "};",
             "", "}  // namespace qm::glyphdata", ""]
    write_text("src/fontdata/glyphnames/StandardGlyphData.cpp", body)


if __name__ == "__main__":
    glyph_lists()
    legacy_list()
    cpp_source()
    sys.exit(0)
