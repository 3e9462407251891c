/*
 * Turns pictures drawn as text rows into images and work grids for tracing tests, and a grid back
 * into text to be compared. The first row sets the width, so no later row may be shorter. The
 * signed area gives a contour's direction.
 */
#include "TraceTestSupport.h"

#include "template/BitmapToContoursStages.h"
#include "template/TraceGrid.h"

namespace qm::test {

QImage PictureImage(const TPicture& aPicture) {
    const int height = int(aPicture.size());
    const int width = height ? int(aPicture[0].size()) : 0;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, aPicture[size_t(y)][size_t(x)] == '#' ? 0xFF000000u : 0xFFFFFFFFu);
    return image;
}

std::unique_ptr<TTraceGrid> PictureGrid(const TPicture& aPicture, bool aGrey) {
    const int height = int(aPicture.size());
    const int width = height ? int(aPicture[0].size()) : 0;
    auto grid = BitmapTrace::CreateWorkGrid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool ink = aPicture[size_t(y)][size_t(x)] == '#';
            // Ink is the higher value in a two-level grid but the lower one in a grey grid.
            grid->SetValue(x, y, aGrey ? (ink ? 0 : 255) : (ink ? 1 : 0));
        }
    return grid;
}

TPicture GridPicture(const TTraceGrid& aGrid) {
    TPicture rows(size_t(aGrid.Height()), std::string(size_t(aGrid.Width()), '.'));
    for (int y = 0; y < aGrid.Height(); ++y)
        for (int x = 0; x < aGrid.Width(); ++x)
            if (aGrid.GetValue(x, y) >= 1) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

double TwiceSignedArea(const std::vector<TCoordinatePoint>& aPoints) {
    double sum = 0;
    for (size_t i = 0; i < aPoints.size(); ++i) {
        const TCoordinatePoint& a = aPoints[i];
        // The modulo closes the polygon from the last point to the first. The square (0,0),
        // (10,0), (10,10), (0,10) gives 200.
        const TCoordinatePoint& b = aPoints[(i + 1) % aPoints.size()];
        sum += a.X * b.Y - b.X * a.Y;
    }
    return sum;
}

}  // namespace qm::test
