#pragma once

// Shapes and checks of the boolean operation tests: contour builders, a
// counting clock, and the raster check of a result against the winding of its
// inputs, drawn with Qt.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "outline/CoordinateList.h"
#include "outline/OutlineTestSupport.h"
#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"

namespace qm::test {

using TShape = std::vector<std::unique_ptr<TContour>>;

inline constexpr double kPi = 3.14159265358979323846;

// A clock that moves one millisecond every aReadsPerMs reads: time limits
// depend on the work done, never on the machine.
inline TMSIClock CountingClock(uint64_t aReadsPerMs) {
    auto reads = std::make_shared<uint64_t>(0);
    return [reads, aReadsPerMs] { return (*reads)++ / aReadsPerMs; };
}

inline std::unique_ptr<TContour> Polygon(const std::vector<TCoordinatePoint>& aPoints,
                                         TBezierCurve aKind = bcQuadraticTTF) {
    auto contour = std::make_unique<TContour>(aKind);
    for (const TCoordinatePoint& p : aPoints)
        contour->AddNewPointDouble(p.X, p.Y, true);
    return contour;
}

// Clockwise (in y-up coordinates) unless aClockwise is false.
inline std::unique_ptr<TContour> Rectangle(double aLeft, double aBottom, double aRight, double aTop,
                                           bool aClockwise = true) {
    std::vector<TCoordinatePoint> p{
        {aLeft, aBottom}, {aLeft, aTop}, {aRight, aTop}, {aRight, aBottom}};
    if (!aClockwise) std::reverse(p.begin(), p.end());
    return Polygon(p);
}

inline std::unique_ptr<TContour> Reversed(const TContour& aContour) {
    auto copy = std::make_unique<TContour>(aContour.BezierCurve());
    copy->Assign(aContour);
    copy->ChangeDirection();
    return copy;
}

// A quadratic circle of aSegments arcs, clockwise unless aClockwise is false.
inline std::unique_ptr<TContour> Circle(double aX, double aY, double aRadius, int aSegments = 8,
                                        bool aClockwise = true, double aPhase = 0) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    const double step = 2 * kPi / aSegments * (aClockwise ? -1 : 1);
    const double controlRadius = aRadius / std::cos(kPi / aSegments);
    for (int i = 0; i < aSegments; ++i) {
        const double a = aPhase + i * step;
        contour->AddNewPointDouble(aX + aRadius * std::cos(a), aY + aRadius * std::sin(a), true);
        const double m = a + step / 2;
        contour->AddNewPointDouble(aX + controlRadius * std::cos(m),
                                   aY + controlRadius * std::sin(m), false);
    }
    return contour;
}

// A cubic circle of four arcs, counter-clockwise unless aClockwise.
inline std::unique_ptr<TContour> CubicCircle(double aX, double aY, double aRadius,
                                             bool aClockwise = false) {
    auto contour = std::make_unique<TContour>(bcCubicCFF);
    const double k = 0.5522847498 * aRadius;
    const double s = aClockwise ? -1 : 1;
    for (int i = 0; i < 4; ++i) {
        const double a = s * i * kPi / 2;
        const double b = s * (i + 1) * kPi / 2;
        const TCoordinatePoint p{aX + aRadius * std::cos(a), aY + aRadius * std::sin(a)};
        const TCoordinatePoint q{aX + aRadius * std::cos(b), aY + aRadius * std::sin(b)};
        contour->AddNewPointDouble(p.X, p.Y, true);
        contour->AddNewPointDouble(p.X - s * k * std::sin(a), p.Y + s * k * std::cos(a), false);
        contour->AddNewPointDouble(q.X + s * k * std::sin(b), q.Y - s * k * std::cos(b), false);
    }
    return contour;
}

// A star polygon with aSpikes points between the radii, clockwise.
inline std::unique_ptr<TContour> Star(double aX, double aY, double aOuter, double aInner,
                                      int aSpikes, double aPhase = 0) {
    std::vector<TCoordinatePoint> p;
    for (int i = 0; i < 2 * aSpikes; ++i) {
        const double a = aPhase - i * kPi / aSpikes;
        const double r = i % 2 == 0 ? aOuter : aInner;
        p.push_back({aX + r * std::cos(a), aY + r * std::sin(a)});
    }
    return Polygon(p);
}

// The self-crossing five-pointed star {5/2}: its middle has winding 2.
inline std::unique_ptr<TContour> Pentagram(double aX, double aY, double aRadius) {
    std::vector<TCoordinatePoint> p;
    for (int i = 0; i < 5; ++i) {
        const double a = kPi / 2 - i * 4 * kPi / 5;
        p.push_back({aX + aRadius * std::cos(a), aY + aRadius * std::sin(a)});
    }
    return Polygon(p);
}

// A quadratic blob: every point off-curve, radii varying smoothly.
inline std::unique_ptr<TContour> Blob(std::mt19937& aRandom, double aX, double aY, double aRadius,
                                      int aPoints, bool aClockwise) {
    std::uniform_real_distribution<double> wobble(0.55, 1.0);
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < aPoints; ++i) {
        const double a = (aClockwise ? -1 : 1) * 2 * kPi * i / aPoints;
        const double r = aRadius * wobble(aRandom);
        contour->AddNewPointDouble(aX + r * std::cos(a), aY + r * std::sin(a), false);
    }
    return contour;
}

inline TShape Shape() {
    return {};
}

template <typename... Rest>
TShape Shape(std::unique_ptr<TContour> aFirst, Rest&&... aRest) {
    TShape shape = Shape(std::forward<Rest>(aRest)...);
    shape.insert(shape.begin(), std::move(aFirst));
    return shape;
}

inline void CopyInto(const TShape& aShape, TOutlineContours& aContours) {
    for (const auto& contour : aShape) {
        auto copy = std::make_unique<TContour>(contour->BezierCurve());
        copy->Assign(*contour);
        aContours.Add(std::move(copy));
    }
}

// --- Qt paths and the raster check ---------------------------------------------------------

// The polygons Qt flattens a contour into, in glyph coordinates.
inline QList<QPolygonF> Flattened(const TContour& aContour) {
    QPainterPath path;
    AppendContour(path, aContour);
    return path.toSubpathPolygons();
}

// Per row of pixel centres, the winding (clockwise +1, y up) of polygons.
class TWindingRaster {
public:
    TWindingRaster(double aLeft, double aBottom, double aScale, int aWidth, int aHeight)
        : fLeft(aLeft),
          fBottom(aBottom),
          fScale(aScale),
          fWidth(aWidth),
          fHeight(aHeight),
          fWinding(size_t(aWidth + 1) * size_t(aHeight), 0) {}

    void Add(const QList<QPolygonF>& aPolygons) {
        for (const QPolygonF& polygon : aPolygons) {
            const int n = int(polygon.size());
            for (int i = 0; i < n; ++i) {
                const QPointF a = polygon[i];
                const QPointF b = polygon[(i + 1) % n];
                if (a.y() == b.y()) continue;
                const double lo = std::min(a.y(), b.y());
                const double hi = std::max(a.y(), b.y());
                // An edge running down to the right of a point turns clockwise round it.
                const int sign = b.y() < a.y() ? 1 : -1;
                const int first = std::max(0, int(std::ceil((lo - fBottom) * fScale - 0.5)));
                const int last =
                    std::min(fHeight - 1, int(std::ceil((hi - fBottom) * fScale - 0.5)) - 1);
                for (int row = first; row <= last; ++row) {
                    const double y = fBottom + (row + 0.5) / fScale;
                    if (y < lo || y >= hi) continue;
                    const double x = a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y());
                    // Every pixel whose centre lies left of the crossing, as a
                    // difference summed up when read.
                    const int end =
                        std::clamp(int(std::ceil((x - fLeft) * fScale - 0.5)), 0, fWidth);
                    int* line = &fWinding[size_t(row) * size_t(fWidth + 1)];
                    line[0] += sign;
                    line[end] -= sign;
                }
            }
        }
    }

    // Call once all polygons are in.
    void Finish() {
        for (int row = 0; row < fHeight; ++row) {
            int* line = &fWinding[size_t(row) * size_t(fWidth + 1)];
            for (int column = 1; column <= fWidth; ++column)
                line[column] += line[column - 1];
        }
    }
    int At(int aColumn, int aRow) const {
        return fWinding[size_t(aRow) * size_t(fWidth + 1) + size_t(aColumn)];
    }

private:
    double fLeft;
    double fBottom;
    double fScale;
    int fWidth;
    int fHeight;
    std::vector<int> fWinding;
};

struct TRasterReport {
    int64_t Differences = 0;
    double Perimeter = 0;
    // Pixels where the result's own winding is neither 0 nor the fill winding.
    int64_t BadWinding = 0;
    int64_t ExpectedArea = 0;
    int64_t ResultArea = 0;
};

inline bool Wanted(int aWinding, TMSIOperation aOperation) {
    switch (aOperation) {
        case opIntersection:
            return std::abs(aWinding) >= 2;
        case opExclusion:
            return std::abs(aWinding) == 1;
        default:
            return aWinding != 0;
    }
}

// Draws the result with Qt and compares it, pixel centre by pixel centre, with
// the region the inputs' summed winding asks for; about one pixel per unit.
inline TRasterReport RasterCheck(const TShape& aInput, const TOutlineContours& aResult,
                                 TMSIOperation aOperation, int aFillWinding) {
    double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
    for (const auto& contour : aInput)
        for (const TTrueTypePoint* p : *contour) {
            left = std::min(left, p->Coordinate.X);
            right = std::max(right, p->Coordinate.X);
            bottom = std::min(bottom, p->Coordinate.Y);
            top = std::max(top, p->Coordinate.Y);
        }
    TRasterReport report;
    if (left > right) return report;
    const double extent = std::max(right - left, top - bottom);
    const double scale =
        std::clamp(1.0, 200.0 / std::max(extent, 1e-9), 1500.0 / std::max(extent, 1e-9));
    left -= 4 / scale;
    bottom -= 4 / scale;
    const int width = int(std::ceil((right - left) * scale)) + 8;
    const int height = int(std::ceil((top - bottom) * scale)) + 8;

    TWindingRaster input(left, bottom, scale, width, height);
    for (const auto& contour : aInput)
        input.Add(Flattened(*contour));
    TWindingRaster own(left, bottom, scale, width, height);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (qsizetype c = 0; c < aResult.Count(); ++c) {
        const TContour& contour = *aResult[c];
        AppendContour(path, contour);
        const QList<QPolygonF> polygons = Flattened(contour);
        own.Add(polygons);
        for (const QPolygonF& polygon : polygons)
            for (int i = 0; i < polygon.size(); ++i) {
                const QPointF d = polygon[(i + 1) % polygon.size()] - polygon[i];
                report.Perimeter += std::hypot(d.x(), d.y()) * scale;
            }
    }
    input.Finish();
    own.Finish();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Pixel row r holds the centre y = bottom + (r + 0.5) / scale.
        painter.translate(-left * scale, -bottom * scale);
        painter.scale(scale, scale);
        painter.fillPath(path, Qt::black);
    }
    for (int row = 0; row < height; ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = 0; column < width; ++column) {
            const bool expected = Wanted(input.At(column, row), aOperation);
            const bool drawn = qRed(line[column]) < 128;
            const int w = own.At(column, row);
            if (w != 0 && w != aFillWinding) ++report.BadWinding;
            report.ExpectedArea += expected;
            report.ResultArea += drawn;
            if (expected != drawn) ++report.Differences;
        }
    }
    return report;
}

// Crossings between result contours or of one with itself; touching is allowed.
inline int CountCrossings(const TOutlineContours& aResult) {
    int crossings = 0;
    for (qsizetype i = 0; i < aResult.Count(); ++i) {
        TCoordinateList points;
        if (aResult[i]->SelfIntersecting(&points)) ++crossings;
        for (qsizetype j = i + 1; j < aResult.Count(); ++j) {
            TCoordinateList cross;
            TCoordinateList touch;
            if (aResult[i]->OverlapsWithContourInternaly(*aResult[j], false, &cross, &touch))
                ++crossings;
        }
    }
    return crossings;
}

}  // namespace qm::test
