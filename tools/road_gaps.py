#!/usr/bin/python3
"""The road's gap check over the fonts bench_SpacingPass --write-road FOLDER
writes: for every ordered pair of the letters, figures and marks of running
text, the least horizontal paper between the two inks over the heights (rows
1/200 em apart) where both have ink, with the glyphs where hb-shape puts them,
in em. A pair counts where the handwriting's own font leaves at least
--least em; it touches where the generated font leaves none.

    tools/road_gaps.py FOLDER [--least 0.02]

The spacing road test reads the gaps of its own fonts through the same
measure: with --pairs it prints, as JSON, one object per font (pair -> gap in
em, null where no height holds ink of both).

    tools/road_gaps.py --pairs CHARS_JSON FONT FEATURES [FONT FEATURES ...]
"""
import argparse, json, subprocess, sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen

HANDS = {'dkg': '/usr/share/fonts/truetype/fifthhorseman/dkg.ttf',
         'comic': '/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf',
         'breip': '/usr/share/fonts/truetype/breip/Breip.ttf',
         'femke': '/usr/share/fonts/truetype/femkeklaver/femkeklaver.ttf',
         'dancing': '/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf'}
TEMPLATES = ['one', 'two']  # one page: Basic Character Set; two: Basic and Extended
KINDS = [('plain', ''), ('kerned', ''), ('adjust0', '-kern'), ('adjust10', '-kern'),
         ('adjust25', '-kern'), ('adjust50', '-kern')]
NO_LIGATURES = '-liga,-clig,-calt,-dlig'


class Segments(BasePen):
    def __init__(self, glyphs):
        super().__init__(glyphs); self.segs = []; self.start = self.cur = None
    def _moveTo(self, p): self.start = self.cur = p
    def _lineTo(self, p): self.segs.append((self.cur, p)); self.cur = p
    def _curveToOne(self, p1, p2, p3):
        p0 = self.cur
        for i in range(1, 13):
            t = i / 12; u = 1 - t
            self._lineTo((u**3*p0[0] + 3*u*u*t*p1[0] + 3*u*t*t*p2[0] + t**3*p3[0],
                          u**3*p0[1] + 3*u*u*t*p1[1] + 3*u*t*t*p2[1] + t**3*p3[1]))
    def _qCurveToOne(self, p1, p2):
        p0 = self.cur
        for i in range(1, 9):
            t = i / 8; u = 1 - t
            self._lineTo((u*u*p0[0] + 2*u*t*p1[0] + t*t*p2[0], u*u*p0[1] + 2*u*t*p1[1] + t*t*p2[1]))
    def _closePath(self):
        if self.cur != self.start: self.segs.append((self.cur, self.start))
        self.cur = self.start


def gaps(path, chars, features):
    font = TTFont(path); upem = font['head'].unitsPerEm
    glyphs = font.getGlyphSet(); cmap = font.getBestCmap(); names = font.getGlyphOrder()
    rows = [(i + 0.5) * upem / 200 - upem / 2 for i in range(400)]
    sides = {}
    for c in chars:
        pen = Segments(glyphs); glyphs[cmap[ord(c)]].draw(pen)
        side = {}
        for r, y in enumerate(rows):
            xs = [a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
                  for a, b in pen.segs if (a[1] <= y < b[1]) or (b[1] <= y < a[1])]
            if xs: side[r] = (min(xs), max(xs))
        sides[c] = side
    pairs = [a + b for a in chars for b in chars]
    shaped = json.loads(subprocess.run(
        ['hb-shape', '--output-format=json', '--no-glyph-names', '--features=' + features,
         path, ' '.join(pairs)], capture_output=True, check=True, text=True).stdout)
    x = 0; placed = []
    for g in shaped:
        placed.append((names[g['g']], x + g['dx'])); x += g['ax']
    result = {}
    for i, p in enumerate(pairs):
        (ga, xa), (gb, xb) = placed[3 * i], placed[3 * i + 1]
        assert ga == cmap[ord(p[0])] and gb == cmap[ord(p[1])], p
        a, b = sides[p[0]], sides[p[1]]
        shared = [r for r in a if r in b]
        result[p] = min(xb + b[r][0] - xa - a[r][1] for r in shared) / upem if shared else None
    return result


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--pairs':
        chars = json.loads(sys.argv[2])
        print(json.dumps([gaps(path, chars, features)
                          for path, features in zip(sys.argv[3::2], sys.argv[4::2])]))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--least', type=float, default=0.02)
    args = parser.parse_args()
    chars = ''.join(chr(c) + chr(c + 32) for c in range(ord('A'), ord('Z') + 1))
    chars += '0123456789' + '!"#%&\'()*+,-./:;<=>?'
    for hand, hand_file in HANDS.items():
        source = gaps(hand_file, chars, NO_LIGATURES)
        counted = [p for p, g in source.items() if g is not None and g >= args.least]
        for template in TEMPLATES:
            for kind, features in KINDS:
                got = gaps(f'{args.folder}/{hand}-{template}-{kind}.ttf', chars,
                           ','.join(f for f in (NO_LIGATURES, features) if f))
                touching = [p for p in counted if got[p] is not None and got[p] <= 0]
                least = min((got[p] for p in counted if got[p] is not None), default=None)
                print(f'{hand:7} {template} {kind:9} pairs {len(counted):5}  '
                      f'touching {len(touching):3}  least gap {least:.4f} em  '
                      f'{" ".join(touching[:10])}')


main()
