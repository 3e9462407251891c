#!/usr/bin/python3
"""Times fontTools on a variable font, for the speed ratios of bench/VariableFonts.cpp.

    /usr/bin/python3 tools/bench_variations_reference.py font.ttf [repeats]

Prints "instances <seconds>": reading the font, decompiling gvar and computing
every glyph's outline at every named instance (deltas scaled, untouched points
inferred, as fontTools' mutator does); and "gvar <seconds>": compiling the
decompiled gvar table. Each is the median wall time of the runs (the benchmark
times its own runs the same way, as many of them).
"""
import statistics
import sys
import time

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import GlyphCoordinates
from fontTools.varLib.iup import iup_delta
from fontTools.varLib.models import normalizeLocation, piecewiseLinearMap, supportScalar


def locations(font):
    axes = {a.axisTag: (a.minValue, a.defaultValue, a.maxValue) for a in font['fvar'].axes}
    avar = font['avar'].segments if 'avar' in font else {}
    result = []
    for instance in font['fvar'].instances:
        location = normalizeLocation(instance.coordinates, axes)
        for tag, mapping in avar.items():
            location[tag] = piecewiseLinearMap(location[tag], mapping)
        result.append(location)
    return result


def instances(path):
    font = TTFont(path)
    glyf = font['glyf']
    gvar = font['gvar']
    hmtx = font['hmtx'].metrics
    order = font.getGlyphOrder()
    variations = {name: gvar.variations.get(name, []) for name in order}
    total = 0
    for location in locations(font):
        for name in order:
            coords, control = glyf._getCoordinatesAndControls(name, hmtx, None)
            original = GlyphCoordinates(coords)
            for variation in variations[name]:
                scalar = supportScalar(location, variation.axes)
                if not scalar:
                    continue
                delta = variation.coordinates
                if None in delta:
                    delta = iup_delta(delta, original, control[1])
                coords += GlyphCoordinates(delta) * scalar
            total += len(coords)
    return total


def compile_gvar(path):
    font = TTFont(path)
    gvar = font['gvar']
    for name in font.getGlyphOrder():
        gvar.variations.get(name)
    start = time.perf_counter()
    gvar.compile(font)
    return time.perf_counter() - start


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        instances(path)
        times.append(time.perf_counter() - start)
    print('instances %.6f' % statistics.median(times))
    print('gvar %.6f' % statistics.median(compile_gvar(path) for _ in range(repeats)))


if __name__ == '__main__':
    main()
