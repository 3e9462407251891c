#pragma once

// The font-wide values that the head, hhea, maxp and OS/2 writers compute from
// the glyphs, as the Python font library recomputes them: an oracle for the
// font's own statistics and for every font the exporter writes. Free of
// GoogleTest: the benchmarks link it too.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace qm {
class TFontContainer;
}

namespace qm::test {

struct TOraclePoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool On = true;
};

struct TOracleComponent {
    qsizetype Glyph = 0;  // index into the glyph set
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
};

// A TrueType glyph with its origin at x = 0: quadratic contours or components
// (not both), an advance and the code points mapped to it.
struct TOracleGlyph {
    QString Name;
    std::vector<std::vector<TOraclePoint>> Contours;
    std::vector<TOracleComponent> Components;
    int32_t AdvanceWidth = 0;
    std::vector<int32_t> Codepoints;
};

// What the table writers store; -1 where a table or field is missing.
struct TFontWideValues {
    int32_t xMin = -1, yMin = -1, xMax = -1, yMax = -1;  // head
    int32_t advanceWidthMax = -1, minLeftSideBearing = -1, minRightSideBearing = -1,
            xMaxExtent = -1;  // hhea
    int32_t numGlyphs = -1, maxPoints = -1, maxContours = -1, maxCompositePoints = -1,
            maxCompositeContours = -1, maxComponentElements = -1,
            maxComponentDepth = -1;                                           // maxp
    int32_t xAvgCharWidth = -1, usFirstCharIndex = -1, usLastCharIndex = -1;  // OS/2
    bool operator==(const TFontWideValues&) const = default;
};

struct TFontToolsRecalculation {
    bool Ok = false;
    QString Error;
    // As the file stores them, and as recomputed from its glyphs: the head box
    // (recalcBBoxes), maxp.recalc, hhea.recalc, recalcAvgCharWidth and the
    // first and last character index. Fonts with CFF outlines keep their
    // stored head box.
    TFontWideValues Stored;
    TFontWideValues Recalculated;
};

// A TrueType font of the glyph set built by the library's FontBuilder; empty on
// failure. Left side bearings are the glyphs' smallest x, as a writer stores them.
QByteArray BuildFontWithFontTools(const std::vector<TOracleGlyph>& aGlyphs,
                                  int32_t aUnitsPerEm = 1000);
// Reads a TrueType font (a file's bytes) and recomputes its font-wide values.
TFontToolsRecalculation RecalculateWithFontTools(const QByteArray& aFontFile);

// The same glyph set in the glyph model: one glyph per entry at the default
// master, with its contours, components, advance and mappings.
void FillFontContainer(TFontContainer& aFont, const std::vector<TOracleGlyph>& aGlyphs);

}  // namespace qm::test
