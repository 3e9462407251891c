#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "outline/TrueTypePoint.h"

namespace qm {
class TDynamicIntegerArray;
}

namespace qm::test {

// A picture from rows of '#' (ink) and '.' (background).
using TPicture = std::vector<std::string>;

// Black ink on opaque white, one pixel per character.
QImage PictureImage(const TPicture& aPicture);
// A work grid holding ink (1) and background (0), or grey levels 0 and 255 with
// aGrey, as the thresholding leaves them before smoothing.
std::unique_ptr<TDynamicIntegerArray> PictureGrid(const TPicture& aPicture, bool aGrey = false);
// The grid back as rows of '#' for cells >= 1 and '.' for the others.
TPicture GridPicture(const TDynamicIntegerArray& aGrid);

// The outline of a quadratic contour, its off-curve points read the TrueType way.
QPainterPath QuadraticPath(const std::vector<TTrueTypePoint>& aPoints);
// Fills aPath on a white aWidth x aHeight image (black, anti-aliased) and keeps
// the pixels at least half covered.
std::vector<bool> FillMask(const QPainterPath& aPath, int aWidth, int aHeight);
// The pixels darker than aThreshold in the luminance the tracer uses.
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

// A glyph of the font file filled black on white so that its ink box sits aMargin
// pixels inside a cell whose height is aCellHeight; null when the font or the
// character is missing.
QImage RenderGlyph(const QString& aFontFile, char32_t aCharacter, int aCellHeight, int aMargin);

// Twice the signed area in y-down coordinates: positive for a contour that runs
// clockwise on the page.
double TwiceSignedArea(const std::vector<TCoordinatePoint>& aPoints);

}  // namespace qm::test
