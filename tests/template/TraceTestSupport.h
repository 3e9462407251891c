#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "outline/TrueTypePoint.h"
#include "support/GlyphCells.h"

namespace qm {
class TTraceGrid;
}

namespace qm::test {

// A picture from rows of '#' (ink) and '.' (background).
using TPicture = std::vector<std::string>;

// Black ink on opaque white, one pixel per character.
QImage PictureImage(const TPicture& aPicture);
// A work grid holding ink (1) and background (0), or grey levels 0 and 255 with
// aGrey, as the thresholding leaves them before smoothing.
std::unique_ptr<TTraceGrid> PictureGrid(const TPicture& aPicture, bool aGrey = false);
// The grid back as rows of '#' for cells >= 1 and '.' for the others.
TPicture GridPicture(const TTraceGrid& aGrid);

// Twice the signed area in y-down coordinates: positive for a contour that runs
// clockwise on the page.
double TwiceSignedArea(const std::vector<TCoordinatePoint>& aPoints);

}  // namespace qm::test
