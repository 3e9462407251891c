"""What the generators of GPOS test fonts build alike with fontTools: a font
of box glyphs, a positioning lookup of given sub-tables, and a lookup moved
into Extension sub-tables."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables as ot


def box(width, mark=False):
    """A glyph's outline: a box filling its advance, or for a mark a small
    square above the glyph before it."""
    pen = TTGlyphPen(None)
    if mark:
        pen.moveTo((-250, 750))
        pen.lineTo((-250, 850))
        pen.lineTo((-150, 850))
        pen.lineTo((-150, 750))
    else:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def box_font(order, cmap, marks, family):
    """A font builder with the glyphs of order as boxes, the marks among them
    without advance and every other glyph 500 units wide and 10 more for each
    place in order, the character map cmap and every table but the layout's;
    and the advances by glyph name."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    advances = {name: 0 if name in marks else 500 + 10 * i for i, name in enumerate(order)}
    fb.setupGlyf({name: box(advances[name], name in marks) for name in order})
    fb.setupHorizontalMetrics({name: (advances[name], 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb, advances


def pos_lookup(lookup_type, subtables, flag=0):
    result = ot.Lookup()
    result.LookupType = lookup_type
    result.LookupFlag = flag
    result.SubTable = subtables
    result.SubTableCount = len(subtables)
    return result


def as_extension(lookup):
    """lookup with every sub-table wrapped in an Extension sub-table (type 9)."""
    wrapped = []
    for st in lookup.SubTable:
        ext = ot.ExtensionPos()
        ext.Format = 1
        ext.ExtensionLookupType = lookup.LookupType
        ext.ExtSubTable = st
        wrapped.append(ext)
    lookup.LookupType = 9
    lookup.SubTable = wrapped
    lookup.SubTableCount = len(wrapped)
    return lookup
