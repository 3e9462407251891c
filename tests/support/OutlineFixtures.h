#pragma once

// Outlines the outline tests and the outline benchmarks share: contours from
// point lists, glyphs drawn with a broad pen, and the traced-glyph fixtures.
// Free of GoogleTest.

#include <QString>
#include <memory>
#include <vector>

#include "outline/contours/OutlineContours.h"

namespace qm {
class TFontContainer;
}

namespace qm::test {

// A point with its on-curve flag, as (x, y, on).
struct TPointSpec {
    double X;
    double Y;
    bool On;
};

std::unique_ptr<TContour> Contour(const std::vector<TPointSpec>& aPoints,
                                  TBezierCurve aKind = bcQuadraticTTF);

// A glyph written with a broad pen: one closed quadratic contour per stroke.
using TPenGlyph = std::vector<std::vector<TPointSpec>>;
// The first aCount glyphs of one fixed pseudo-random sequence, 2 to 5 strokes
// each: the strokes run along curved spines with round ends, knots and controls
// taking turns about 15 units apart, and tight bends make a stroke cross itself,
// as overlap removal meets traced handwriting.
std::vector<TPenGlyph> PenStrokeGlyphs(int aCount);

struct TracedGlyph {
    QString Name;
    std::unique_ptr<TOutlineContours> Contours;
};
// tests/data/outline/traced_glyphs.txt, made by tools/make_traced_fixtures.py:
// DejaVu Sans glyphs filled at 400 pixels and traced. Empty when it is missing.
std::vector<TracedGlyph> LoadTracedGlyphs();

qsizetype PointCount(const TOutlineContours& aContours);

// A font of aGlyphs glyphs: the traced fixtures over and over, each copy
// slightly scaled and moved so that no two glyphs are the same, mapped from
// U+E000 on. Without the fixture file, a font without glyphs.
std::unique_ptr<TFontContainer> TracedFixtureFont(int aGlyphs);

}  // namespace qm::test
