/*
 * Turns contours into painter paths, black-on-white images and sampled points, so that a test can
 * compare two outlines by pixel counts or by distance. On the raster route OutlinePath gathers
 * contours through AppendContour, Rasterise draws the path, and the counting functions read the
 * images. The distance route does without Qt: SampleContour walks the segments and SampledDistance
 * measures between the resulting points. Apart from the reach kept by SampledDistance there is no
 * state between calls.
 */
#pragma once

// Helpers of the outline tests: painter paths of contours, rasters and sampled
// distances between outlines; the fixtures shared with the benchmarks are in
// support/OutlineFixtures.h.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "outline/contours/OutlineContours.h"
#include "support/OutlineFixtures.h"
#include "support/TestSupport.h"

namespace qm::test {

// Only the first segment issues a moveTo; later ones continue from the current position, so each
// segment has to start where the one before ended. A contour without segments leaves the path
// untouched.
inline void AppendContour(QPainterPath& aPath, const TContour& aContour) {
    bool started = false;
    aContour.IterateSegments([&](const TContourSegment& s) {
        const auto q = [](const TCoordinatePoint& p) { return QPointF(p.X, p.Y); };
        if (!started) {
            aPath.moveTo(q(s.fPoint1));
            started = true;
        }
        switch (s.SegmentType) {
            case stLine:
                aPath.lineTo(q(s.fPoint2));
                break;
            case stQuadratic:
                aPath.quadTo(q(s.fPoint2), q(s.fPoint3));
                break;
            case stCubic:
                aPath.cubicTo(q(s.fPoint2), q(s.fPoint3), q(s.fPoint4));
                break;
            default:
                break;
        }
    });
    if (started && aContour.Closed()) aPath.closeSubpath();
}

// Nonzero fill, as fonts are filled.
inline QPainterPath OutlinePath(const TOutlineContours& aContours) {
    QPainterPath path;
    // Painter paths start out with the odd-even rule, under which the overlap of two contours of
    // the same direction would become a hole.
    path.setFillRule(Qt::WindingFill);
    for (const TContour* contour : aContours)
        AppendContour(path, *contour);
    return path;
}

// Font units (y up) onto an image: x' = (x - aLeft) * aScale, y' = (aTop - y) * aScale.
inline QImage Rasterise(const QPainterPath& aPath, QSize aSize, double aLeft, double aTop,
                        double aScale, bool aAntialiased = false) {
    // Four bytes per pixel are required here, because the counting functions read scan lines as
    // QRgb.
    QImage image(aSize, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be painted first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, aAntialiased);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Qt applies the transform set last to the points first: scale, then shift. With aLeft 100,
    // aTop 800 and aScale 0.5 the point (300, 700) scales to (150, -350) and shifts by (-50, 400)
    // to (100, 50).
    painter.translate(-aLeft * aScale, aTop * aScale);
    painter.scale(aScale, -aScale);
    painter.drawPath(aPath);
    return image;
}

// Pixels that are ink (darker than middle grey) in one image and not in the
// other; an antialiased edge pixel counts as ink when it is mostly covered.
inline qsizetype DifferentPixels(const QImage& a, const QImage& b) {
    // The loops take their bounds from the first image, so the second must be at least as large.
    // Red alone is enough for grey pixels; level 127 is ink, 128 is not.
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((qRed(ra[x]) < 128) != (qRed(rb[x]) < 128)) ++count;
    }
    return count;
}

// Pixels whose grey levels differ by more than aSlack.
inline qsizetype DifferentGreys(const QImage& a, const QImage& b, int aSlack) {
    // The comparison is strict: levels 100 and 110 count as equal with aSlack 10 and as different
    // with 9. Sizes must match as in DifferentPixels.
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(ra[x]) - qRed(rb[x])) > aSlack) ++count;
    }
    return count;
}

inline qsizetype InkPixels(const QImage& a) {
    // Uses the same threshold as DifferentPixels, so the two counts can be set against each other.
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qRed(row[x]) < 128) ++count;
    }
    return count;
}

// Points along a contour, every segment divided into aSteps pieces.
inline std::vector<TCoordinatePoint> SampleContour(const TContour& aContour, int aSteps) {
    std::vector<TCoordinatePoint> samples;
    aContour.IterateSegments([&](const TContourSegment& s) {
        for (int k = 0; k < aSteps; ++k) {
            // t stops short of 1, because the end of a segment is the start of the next and would
            // appear twice. Four steps give 0, 0.25, 0.5 and 0.75; the end of an open contour is
            // therefore not sampled.
            const double t = double(k) / aSteps;
            switch (s.SegmentType) {
                case stPoint:
                    samples.push_back(s.fPoint1);
                    // Leaves the lambda, not SampleContour, so a point segment yields one sample
                    // instead of aSteps equal ones.
                    return;
                case stLine:
                    samples.push_back({s.fPoint1.X + t * (s.fPoint2.X - s.fPoint1.X),
                                       s.fPoint1.Y + t * (s.fPoint2.Y - s.fPoint1.Y)});
                    break;
                case stQuadratic:
                    samples.push_back(QuadraticPoint(s.ToBezierRecQuadratic(), t));
                    break;
                case stCubic:
                    samples.push_back(CubicPoint(s.ToBezierRecCubic(), t));
                    break;
                default:
                    break;
            }
        }
    });
    return samples;
}

// The largest distance from a sample of one contour to the polyline of the
// other, both ways. Polylines are bucketed in a grid, so a search looks at
// nearby pieces only; beyond aReach the distance counts as aReach.
class SampledDistance {
public:
    SampledDistance(double aReach) : fReach(aReach) {}

    double Hausdorff(const TContour& a, const TContour& b) const {
        // Both directions are needed, since a contour that follows only part of the other is close
        // to it one way and far the other way. Sample k of 32 coincides with vertex 2k of 64, so a
        // contour measured against itself gives 0.
        return std::max(OneWay(SampleContour(a, 32), SampleContour(b, 64)),
                        OneWay(SampleContour(b, 32), SampleContour(a, 64)));
    }

private:
    double OneWay(const std::vector<TCoordinatePoint>& aSamples,
                  const std::vector<TCoordinatePoint>& aPolyline) const {
        // With nothing to measure against, the capped distance is the answer, even when there are
        // no samples either.
        if (aPolyline.empty()) return fReach;
        std::unordered_map<int64_t, std::vector<size_t>> grid;
        // Packs two cell indices into one key, unique while both fit in 32 bits. The mask keeps
        // the sign bits of a negative cy out of the upper half.
        const auto key = [](int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xffffffff); };
        const size_t n = aPolyline.size();
        for (size_t i = 0; i < n; ++i) {
            const TCoordinatePoint& p = aPolyline[i];
            // The last point joins the first, so the polyline is closed even when the contour is
            // open.
            const TCoordinatePoint& q = aPolyline[(i + 1) % n];
            // A piece is entered in every cell of its bounding box, so none it passes through is
            // missed. From (10, 5) to (40, 20) that is columns 0 to 2 and rows 0 to 1, six cells.
            for (int64_t cx = Cell(std::min(p.X, q.X)); cx <= Cell(std::max(p.X, q.X)); ++cx)
                for (int64_t cy = Cell(std::min(p.Y, q.Y)); cy <= Cell(std::max(p.Y, q.Y)); ++cy)
                    grid[key(cx, cy)].push_back(i);
        }
        double worst = 0;
        for (const TCoordinatePoint& s : aSamples) {
            double best = fReach;
            const int64_t sx = Cell(s.X);
            const int64_t sy = Cell(s.Y);
            // Rounding up keeps pieces within reach from being overlooked: a reach of 20 is 1.25
            // cells, so two cells are searched on each side.
            const int64_t span = int64_t(std::ceil(fReach / kCell));
            for (int64_t cx = sx - span; cx <= sx + span; ++cx)
                for (int64_t cy = sy - span; cy <= sy + span; ++cy) {
                    const auto found = grid.find(key(cx, cy));
                    if (found == grid.end()) continue;
                    for (size_t i : found->second)
                        best = std::min(best,
                                        SegmentDistance(s, aPolyline[i], aPolyline[(i + 1) % n]));
                }
            worst = std::max(worst, best);
        }
        return worst;
    }

    // Floor, not truncation, puts -1 in cell -1; truncation would merge the cells on both sides of
    // zero.
    static int64_t Cell(double v) { return int64_t(std::floor(v / kCell)); }

    static double SegmentDistance(const TCoordinatePoint& p, const TCoordinatePoint& a,
                                  const TCoordinatePoint& b) {
        const double dx = b.X - a.X;
        const double dy = b.Y - a.Y;
        const double length2 = dx * dx + dy * dy;
        // A piece of zero length would divide by zero; t = 0 measures to its single point instead.
        double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0;
        // Beyond either end of the piece the nearest point is that end, not the foot on the
        // extended line.
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
    }

    static constexpr double kCell = 16;
    double fReach;
};

}  // namespace qm::test
