/*
 * Draws test glyphs, reduces images to ink masks and measures how far two masks agree. RenderGlyph
 * makes the image of a character, and InkMask turns an image into one bool per pixel, row by row.
 * QuadraticPath turns contour points into a path, which FillMask draws and passes to InkMask, so
 * both kinds of mask come from the same threshold code. CompareMasks takes two such masks, which
 * must both hold aWidth * aHeight entries.
 */
#include "support/GlyphCells.h"

#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace qm::test {

QImage RenderGlyph(const QString& aFontFile, char32_t aCharacter, int aCellHeight, int aMargin) {
    // Size the font so that its ascent and descent fill the cell.
    QRawFont probe(aFontFile, 100);
    if (!probe.isValid()) return QImage();
    // Ascent and descent grow with the pixel size, so one probe is enough: ascent 93, descent 24,
    // a cell of 100 and a margin of 10 give 100 * 80 / 117, about 68.4.
    const double pixelSize =
        100.0 * (aCellHeight - 2 * aMargin) / (probe.ascent() + probe.descent());
    QRawFont font(aFontFile, pixelSize, QFont::PreferNoHinting);
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&aCharacter, 1));
    // Index 0 is the font's missing-glyph shape, which would otherwise be drawn as if it were the
    // character.
    if (glyphs.size() != 1 || glyphs[0] == 0) return QImage();
    const QPainterPath path = font.pathForGlyph(glyphs[0]);
    const QRectF box = path.boundingRect();
    if (box.isEmpty()) return QImage();
    const int width = int(std::ceil(box.width())) + 2 * aMargin;
    QImage image(width, aCellHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(aMargin - box.left(), aMargin + font.ascent());
    painter.fillPath(path, Qt::black);
    return image;
}

QPainterPath QuadraticPath(const std::vector<TTrueTypePoint>& aPoints) {
    QPainterPath path;
    const size_t n = aPoints.size();
    if (n == 0) return path;
    const auto at = [&](size_t i) {
        const TTrueTypePoint& p = aPoints[i % n];
        return QPointF(p.Coordinate.X, p.Coordinate.Y);
    };
    size_t start = 0;
    while (start < n && !aPoints[start].OnCurve)
        ++start;
    QPointF first;
    // With no on-curve point the contour starts at the implied point halfway between points 0 and
    // 1. The loop then takes point 1 as its first control and reaches point 0 at k == n, where it
    // closes on first.
    if (start == n) {
        first = (at(0) + at(1)) / 2;
        start = 0;
    } else {
        first = at(start);
    }
    path.moveTo(first);
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = start + k;
        if (aPoints[i % n].OnCurve) {
            path.lineTo(at(i));
            continue;
        }
        const QPointF control = at(i);
        if (k == n) {
            path.quadTo(control, first);
        } else if (aPoints[(i + 1) % n].OnCurve) {
            path.quadTo(control, at(i + 1));
            // The on-curve end point is used up by this curve; without the skip a line of no
            // length would follow.
            ++k;
        } else {
            path.quadTo(control, (control + at(i + 1)) / 2);
        }
    }
    path.closeSubpath();
    return path;
}

std::vector<bool> FillMask(const QPainterPath& aPath, int aWidth, int aHeight) {
    QImage image(aWidth, aHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter must end before the image is read, hence the inner scope.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(aPath, Qt::black);
    }
    return InkMask(image);
}

std::vector<bool> InkMask(const QImage& aImage, int aThreshold) {
    const QImage image = aImage.convertToFormat(QImage::Format_ARGB32);
    std::vector<bool> mask(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            mask[size_t(y) * size_t(image.width()) + size_t(x)] = InkPixel(line[x], aThreshold);
    }
    return mask;
}

TMaskComparison CompareMasks(const std::vector<bool>& aReference, const std::vector<bool>& aOther,
                             int aWidth, int aHeight, int aEdgeDistance) {
    TMaskComparison result;
    int64_t both = 0;
    int64_t either = 0;
    const auto ref = [&](int x, int y) {
        x = std::clamp(x, 0, aWidth - 1);
        y = std::clamp(y, 0, aHeight - 1);
        return bool(aReference[size_t(y) * size_t(aWidth) + size_t(x)]);
    };
    for (int y = 0; y < aHeight; ++y)
        for (int x = 0; x < aWidth; ++x) {
            const size_t i = size_t(y) * size_t(aWidth) + size_t(x);
            both += aReference[i] && aOther[i];
            either += aReference[i] || aOther[i];
            if (aReference[i] == aOther[i]) continue;
            ++result.Differing;
            bool nearEdge = false;
            // A differing pixel is near an edge when some reference pixel in the square around it
            // has the other value; with a distance of 1 that square is 3 x 3. Past the border, ref
            // repeats the outermost pixels.
            for (int dy = -aEdgeDistance; dy <= aEdgeDistance && !nearEdge; ++dy)
                for (int dx = -aEdgeDistance; dx <= aEdgeDistance && !nearEdge; ++dx)
                    nearEdge = ref(x + dx, y + dy) != aReference[i];
            if (!nearEdge) ++result.AwayFromEdges;
        }
    // Two masks without ink agree fully, which also avoids 0 / 0.
    result.IoU = either ? double(both) / double(either) : 1.0;
    return result;
}

}  // namespace qm::test
