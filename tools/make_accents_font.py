#!/usr/bin/env python3
"""Builds the accent-marks font that the generation worker imports into every
font of a template that is not a symbol template.

    /usr/bin/python3 tools/make_accents_font.py [SOURCE_FONT]

Takes Noto Sans (Debian's fonts-noto-core) and keeps .notdef and the twelve
spacing marks, scales them to 2048 units per em (the em of generated fonts),
keeps TrueType outlines and drops the layout and hinting tables, which the
import does not use. Writes resources/accents/accents.ttf, the licence text
beside it (resources/accents/OFL.txt, from Debian's copyright file) and the
resource bundle resources/accents/accents.bundle that holds the font under the
entry name "accents.ttf". The output depends only on the source font.
"""
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_resource_bundle  # noqa: E402

SOURCE = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"
COPYRIGHT = "/usr/share/doc/fonts-noto-core/copyright"
MARKS = [0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00A8, 0x02DA, 0x02DB, 0x00B8, 0x02D8, 0x02C7,
         0x02DD, 0x02D9]
UNITS_PER_EM = 2048
DROPPED_TABLES = ["GSUB", "GPOS", "GDEF", "DSIG", "fpgm", "prep", "cvt ", "gasp", "hdmx",
                  "VDMX", "LTSH", "cvar"]

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "resources", "accents")


def subset_font(source):
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = []
    options.hinting = False
    options.drop_tables += DROPPED_TABLES
    # The source's own date stays, so that the output depends on nothing else.
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=MARKS)
    subsetter.subset(font)
    for tag in DROPPED_TABLES:
        if tag in font:
            del font[tag]
    scale_upem(font, UNITS_PER_EM)
    return font


def licence_text():
    """The OFL text of Debian's copyright file, unfolded from its paragraph form."""
    with open(COPYRIGHT, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^License: OFL-1\.1\n((?: .*\n)+)", text, re.M)
    if not match:
        raise SystemExit("no OFL text in " + COPYRIGHT)
    lines = []
    for line in match.group(1).splitlines():
        line = line[1:]
        lines.append("" if line == "." else line)
    head = ("accents.ttf is a subset of Noto Sans, scaled to 2048 units per em.\n"
            "Copyright 2010, 2012-2020 Google Inc.; 2015-2020 Google LLC.\n"
            "This Font Software is licensed under the SIL Open Font License, Version 1.1.\n\n")
    return head + "\n".join(lines) + "\n"


def main(argv):
    source = argv[1] if len(argv) > 1 else SOURCE
    os.makedirs(OUT_DIR, exist_ok=True)
    font_path = os.path.join(OUT_DIR, "accents.ttf")
    font = subset_font(source)
    font.save(font_path, reorderTables=True)
    with open(os.path.join(OUT_DIR, "OFL.txt"), "w", encoding="utf-8") as f:
        f.write(licence_text())
    with open(font_path, "rb") as f:
        data = f.read()
    with open(os.path.join(OUT_DIR, "accents.bundle"), "wb") as f:
        f.write(make_resource_bundle.stored_form([("accents.ttf", "accents.ttf", data)]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
