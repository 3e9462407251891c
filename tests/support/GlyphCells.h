#pragma once

// Glyph cells as a scanned template holds them, and how closely a traced
// outline covers their ink: the tracer tests and the tracer benchmark read
// the same cells the same way. Free of GoogleTest.

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <cstdint>
#include <vector>

#include "outline/TrueTypePoint.h"

namespace qm::test {

// The fonts scripts/setup installs for glyph cells: a plain sans and a
// handwriting-like face.
struct TCellFont {
    const char* Name;
    const char* File;
};
inline constexpr TCellFont kDejaVuSans{"DejaVu Sans",
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
inline constexpr TCellFont kComicNeue{"Comic Neue",
                                      "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf"};
inline constexpr TCellFont kCellFonts[] = {kDejaVuSans, kComicNeue};

// A glyph of the font file filled black on white so that its ink box sits aMargin
// pixels inside a cell whose height is aCellHeight; null when the font or the
// character is missing.
QImage RenderGlyph(const QString& aFontFile, char32_t aCharacter, int aCellHeight, int aMargin);

// The outline of a quadratic contour, its off-curve points read the TrueType way.
QPainterPath QuadraticPath(const std::vector<TTrueTypePoint>& aPoints);
// Fills aPath on a white aWidth x aHeight image (black, anti-aliased) and keeps
// the pixels at least half covered.
std::vector<bool> FillMask(const QPainterPath& aPath, int aWidth, int aHeight);
// A pixel darker than aThreshold in the luminance the tracer uses, on white.
inline bool InkPixel(QRgb aPixel, int aThreshold = 128) {
    const int grey = (61 * qRed(aPixel) + 174 * qGreen(aPixel) + 21 * qBlue(aPixel)) / 256;
    return 255 - ((255 - grey) * qAlpha(aPixel)) / 256 <= aThreshold;
}
// The ink pixels of an image, row by row.
std::vector<bool> InkMask(const QImage& aImage, int aThreshold = 128);

struct TMaskComparison {
    double IoU = 1;
    // Differing pixels that are not within aEdgeDistance pixels of an edge of
    // the reference (a pixel whose neighbourhood holds both ink and background).
    int64_t AwayFromEdges = 0;
    int64_t Differing = 0;
};
TMaskComparison CompareMasks(const std::vector<bool>& aReference, const std::vector<bool>& aOther,
                             int aWidth, int aHeight, int aEdgeDistance);

}  // namespace qm::test
