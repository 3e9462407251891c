#include "template/BitmapToContoursStages.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "outline/DynamicIntegerArray.h"
#include "outline/Intersecting.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"

namespace qm::BitmapTrace {

namespace {

constexpr int32_t Background = 0;
constexpr int32_t Ink = 1;
constexpr int32_t Marked = 2;
constexpr int32_t White = 255;

// The smoothing kernels and the mean at or above which a cell is background.
constexpr std::array<std::array<int32_t, 3>, 3> Kernel3 = {{{1, 2, 1}, {2, 5, 2}, {1, 2, 1}}};
constexpr std::array<std::array<int32_t, 5>, 5> Kernel5 = {
    {{1, 2, 4, 2, 1}, {2, 4, 6, 4, 2}, {4, 6, 8, 6, 4}, {2, 4, 6, 4, 2}, {1, 2, 4, 2, 1}}};
constexpr int32_t SmoothBackgroundMean = 95;

// The acceptance limits of a fitted curve.
constexpr double MaximumFitError = 0.45;
constexpr double MaximumRunError = 500;
constexpr double RunErrorFloor = 0.1;
constexpr double SmallestSearchStep = 0.2;
constexpr int32_t MaximumCurveSteps = 1000;

int32_t Width(const TDynamicIntegerArray& aGrid) {
    return aGrid.Rows();
}
int32_t Height(const TDynamicIntegerArray& aGrid) {
    return aGrid.Columns();
}

bool IsInk(const TDynamicIntegerArray& aGrid, int32_t x, int32_t y) {
    return aGrid.GetValue(x, y) >= Ink;
}

template <size_t N>
std::unique_ptr<TDynamicIntegerArray> Smooth(const TDynamicIntegerArray& aGrid,
                                             const std::array<std::array<int32_t, N>, N>& aKernel) {
    constexpr int32_t r = int32_t(N / 2);
    int32_t weights = 0;
    for (const auto& row : aKernel)
        for (int32_t w : row)
            weights += w;
    const int32_t width = Width(aGrid);
    const int32_t height = Height(aGrid);
    auto result = CreateWorkGrid(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            int32_t sum = 0;
            for (int32_t dy = -r; dy <= r; ++dy)
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    const bool inside = nx >= 0 && nx < width && ny >= 0 && ny < height;
                    sum += aKernel[size_t(dy + r)][size_t(dx + r)] *
                           (inside ? aGrid.GetValue(nx, ny) : White);
                }
            result->SetValue(x, y, sum / weights >= SmoothBackgroundMean ? Background : Ink);
        }
    return result;
}

// One dilation (aDilate) or erosion pass: cells of the spreading kind mark their
// neighbours, then the marks decide.
void ErodeOrDilatePass(TDynamicIntegerArray& aGrid, bool aDilate) {
    const int32_t width = Width(aGrid);
    const int32_t height = Height(aGrid);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool ink = (aGrid.GetValue(x, y) & Ink) != 0;
            if (ink != aDilate) continue;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                    aGrid.SetValue(nx, ny, aGrid.GetValue(nx, ny) | Marked);
                }
        }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t value = aGrid.GetValue(x, y);
            if (aDilate) {
                if (value > Ink) aGrid.SetValue(x, y, Ink);
            } else {
                aGrid.SetValue(x, y, value < Marked ? Ink : Background);
            }
        }
}

// --- The boundary walk -----------------------------------------------------------

// The walk's position: a pixel and one of its corners, 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left.
struct TWalkState {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Corner = 0;
    bool operator==(const TWalkState&) const = default;
};

constexpr std::array<int32_t, 4> CornerBits = {CornerTopLeft, CornerTopRight, CornerBottomRight,
                                               CornerBottomLeft};

TPixelContour WalkBoundary(TDynamicIntegerArray& aCodes, int32_t aStartX, int32_t aStartY) {
    const int32_t startCode = aCodes.GetValue(aStartX, aStartY);
    int32_t startCorner = 2;
    if (startCode & CornerTopLeft)
        startCorner = 0;
    else if (startCode & CornerTopRight)
        startCorner = 1;
    else if (startCode & CornerBottomLeft)
        startCorner = 3;
    const TWalkState start{aStartX, aStartY, startCorner};

    // Every step uses up one corner bit, and a grid has four per cell, so a walk
    // that takes longer is running on inconsistent codes.
    const int64_t stepLimit = 4 * int64_t(Width(aCodes)) * int64_t(Height(aCodes)) + 4;

    TPixelContour contour;
    TWalkState at = start;
    for (int64_t step = 0; step <= stepLimit; ++step) {
        const double cornerX = at.X + (at.Corner == 1 || at.Corner == 2 ? 1 : 0);
        const double cornerY = at.Y + (at.Corner >= 2 ? 1 : 0);
        const auto samePlace = [&](const TAdvancedTrueTypePoint& aPoint) {
            return aPoint.Coordinate.X == cornerX && aPoint.Coordinate.Y == cornerY;
        };
        if (contour.empty() || (!samePlace(contour.back()) && !samePlace(contour.front())))
            contour.emplace_back(cornerX, cornerY);
        if (at == start && contour.size() > 1) break;

        // A corner whose bit is gone would mean the codes do not describe the
        // ink; the walk stops rather than guess.
        const int32_t code = aCodes.GetValue(at.X, at.Y);
        const int32_t bit = CornerBits[size_t(at.Corner)];
        if ((code & bit) == 0 || code - bit < Ink) break;
        aCodes.SetValue(at.X, at.Y, code - bit);

        switch (at.Corner) {
            case 0:
                if (IsInk(aCodes, at.X, at.Y - 1)) {
                    --at.Y;
                    at.Corner = 3;
                    continue;
                }
                break;
            case 1:
                if (IsInk(aCodes, at.X + 1, at.Y)) {
                    ++at.X;
                    at.Corner = 0;
                    continue;
                }
                break;
            case 2:
                if (IsInk(aCodes, at.X, at.Y + 1)) {
                    ++at.Y;
                    at.Corner = 1;
                    continue;
                }
                break;
            default:
                if (IsInk(aCodes, at.X - 1, at.Y)) {
                    --at.X;
                    at.Corner = 2;
                    continue;
                }
                break;
        }
        at.Corner = (at.Corner + 1) % 4;
    }
    return contour;
}

// --- Corner marking ----------------------------------------------------------------

template <typename Coordinate>
void MarkRuns(TPixelContour& aContour, Coordinate&& aCoordinate) {
    const qsizetype n = qsizetype(aContour.size());
    if (n == 0) return;
    const auto at = [&](qsizetype i) { return aCoordinate(aContour[size_t(((i % n) + n) % n)]); };
    const auto wrap = [&](qsizetype i) { return ((i % n) + n) % n; };

    qsizetype first = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (at(i) != at(i - 1)) {
            first = i;
            break;
        }
    // One coordinate for every point: there is no run to mark.
    if (first < 0) return;

    qsizetype m = first;
    do {
        qsizetype v = m;
        while (at(v + 1) == at(m))
            ++v;
        const qsizetype runLength = v - m;  // B, in units
        const double before = at(m - 1);
        const double after = at(v + 1);
        const bool extreme = before == after;
        if (runLength >= 4 || extreme) {
            qsizetype c = 1;
            while (c < n && at(m - 1 - c) == before)
                ++c;
            qsizetype f = 1;
            while (f < n && at(v + 1 + f) == after)
                ++f;
            const bool mark = extreme || double(c) / double(runLength) < 0.2 ||
                              double(f) / double(runLength) < 0.2;
            if (mark) {
                const qsizetype g = 3 * (c - 1) / 2;
                const qsizetype h = 3 * (f - 1) / 2;
                if (g + h > runLength) {
                    aContour[size_t(wrap(m + (3 * runLength * c / 2) / (g + h)))].IsOncurve = true;
                } else {
                    aContour[size_t(wrap(m + g))].IsOncurve = true;
                    aContour[size_t(wrap(v - h))].IsOncurve = true;
                }
            }
        }
        m = wrap(v + 1);
    } while (m != first);
}

// --- Curve fitting -------------------------------------------------------------------

struct TCurveEvaluation {
    double Error = 0;
    double MaximumError = 0;
    double RunError = 0;
    bool Straight = false;
    TCoordinatePoint Control;
};

struct TFitAttempt {
    bool Accepted = false;
    bool Straight = true;
    TCoordinatePoint Control;
};

double SquaredDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    const double dx = a.X - b.X;
    const double dy = a.Y - b.Y;
    return dx * dx + dy * dy;
}

class TContourFitter {
public:
    TContourFitter(const TPixelContour& aContour, int32_t aSmoothFilter)
        : fPoints(aContour),
          fCount(qsizetype(aContour.size())),
          fMaximumError(aSmoothFilter / 4.0 + 1.45) {}

    const TCoordinatePoint& Point(qsizetype aIndex) const {
        return fPoints[size_t(((aIndex % fCount) + fCount) % fCount)].Coordinate;
    }

    // The best quadratic from point i to point j (unwrapped indices, i < j).
    TFitAttempt Attempt(qsizetype i, qsizetype j) const {
        TFitAttempt result;
        if (i >= j) return result;
        const TCoordinatePoint a = Point(i);
        const TCoordinatePoint b = Point(j);
        const TLineDouble chord{a, b};
        double farthest = 0;
        qsizetype farthestIndex = -1;
        for (qsizetype k = i + 1; k < j; ++k) {
            const double d = TIntersecting::DistancePointToLine(Point(k), chord);
            if (farthestIndex < 0 || d > farthest) {
                farthest = d;
                farthestIndex = k;
            }
        }
        if (farthestIndex < 0 || SameValueE7(farthest, 0)) {
            result.Accepted = true;
            return result;
        }

        TCoordinatePoint best = Point(farthestIndex).Round();
        TCurveEvaluation bestEvaluation =
            Evaluate(i, j, best, std::numeric_limits<double>::infinity());
        static constexpr std::array<std::array<int32_t, 2>, 8> Neighbours = {
            {{1, 1}, {0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}}};
        const qsizetype span = (((j - i) % fCount) + fCount) % fCount;
        for (double step = double(span + 1) / 2; step >= SmallestSearchStep; step /= 2) {
            const TCoordinatePoint centre = best;
            for (const auto& d : Neighbours) {
                const TCoordinatePoint candidate{centre.X + step * d[0], centre.Y + step * d[1]};
                const TCurveEvaluation evaluation = Evaluate(i, j, candidate, bestEvaluation.Error);
                if (evaluation.Error < bestEvaluation.Error) {
                    best = candidate;
                    bestEvaluation = evaluation;
                }
            }
        }
        result.Accepted = bestEvaluation.Error <= MaximumFitError &&
                          bestEvaluation.MaximumError <= fMaximumError &&
                          bestEvaluation.RunError <= MaximumRunError;
        result.Straight = bestEvaluation.Straight;
        result.Control = bestEvaluation.Control;
        return result;
    }

    // Appends the fitted segments of the contour; false when aProgress stopped it.
    bool Fit(TFittedContour& aResult, int64_t aPointsBefore, const TFitProgress& aProgress) const {
        qsizetype firstMark = 0;
        for (qsizetype k = 0; k < fCount; ++k)
            if (fPoints[size_t(k)].IsOncurve) {
                firstMark = k;
                break;
            }
        const qsizetype end = firstMark + fCount;
        qsizetype s = firstMark;
        while (s < end) {
            qsizetype mark = s + 1;
            while (mark < end && !fPoints[size_t(mark % fCount)].IsOncurve)
                ++mark;
            const qsizetype length = (((mark - s + 1) % fCount) + fCount) % fCount;

            qsizetype segmentEnd = mark;
            TFitAttempt chosen;
            if (length > 1) segmentEnd = FitSegment(s, mark, length, chosen);

            aResult.emplace_back(Point(s), true);
            if (chosen.Accepted && !chosen.Straight) aResult.emplace_back(chosen.Control, false);
            s = segmentEnd;
            if (aProgress && !aProgress(aPointsBefore + (s - firstMark))) return false;
        }
        return true;
    }

private:
    // Searches the farthest end up to aMark that one curve from s can reach.
    // Returns that end; aChosen is its accepted attempt, or not accepted when
    // none was and the stretch up to the returned end is drawn straight.
    qsizetype FitSegment(qsizetype s, qsizetype aMark, qsizetype aLength,
                         TFitAttempt& aChosen) const {
        // Every attempt keeps at least one step from s, which the halving below
        // could otherwise reach or pass, and stays within the stretch.
        const auto attemptAt = [&](qsizetype c) {
            return std::clamp<qsizetype>(c, s + 1, std::max(s + 1, aMark));
        };
        qsizetype c = attemptAt(aMark);
        TFitAttempt latest = Attempt(s, c);
        if (latest.Accepted) {
            aChosen = latest;
            return c;
        }
        qsizetype length = aLength;
        if (length > 2) {
            length /= 2;
            c = attemptAt(c - length);
        } else {
            length = 0;
        }
        latest = Attempt(s, c);
        qsizetype accepted = -1;
        if (latest.Accepted) {
            accepted = c;
            aChosen = latest;
        }
        const qsizetype secondEnd = c;
        while (length >= 1) {
            const qsizetype half = (length + 1) / 2;
            length -= half;
            if (latest.Accepted || c == s + 1)
                c = attemptAt(c + half);
            else
                c = attemptAt(c - half);
            latest = Attempt(s, c);
            if (latest.Accepted) {
                accepted = c;
                aChosen = latest;
            }
        }
        return accepted >= 0 ? accepted : secondEnd;
    }

    // The error of the curve through the candidate control point. Errors only
    // grow point by point, so once the error reaches aToBeat the candidate has
    // lost and the rest is not measured: the result is then incomplete, with
    // an Error of at least aToBeat.
    TCurveEvaluation Evaluate(qsizetype i, qsizetype j, const TCoordinatePoint& aCandidate,
                              double aToBeat) const {
        const TCoordinatePoint a = Point(i);
        const TCoordinatePoint b = Point(j);
        TCurveEvaluation result;
        result.Control.X = std::clamp(aCandidate.X, double(Round(std::min(a.X, b.X))),
                                      double(Round(std::max(a.X, b.X))));
        result.Control.Y = std::clamp(aCandidate.Y, double(Round(std::min(a.Y, b.Y))),
                                      double(Round(std::max(a.Y, b.Y))));
        const TCoordinatePoint p = result.Control;
        result.Straight = (p.X == a.X && p.X == b.X) || (p.Y == a.Y && p.Y == b.Y);

        const double polygon = std::sqrt(SquaredDistance(a, p)) + std::sqrt(SquaredDistance(p, b));
        const int32_t steps =
            int32_t(std::min<int64_t>(5 * (Round(polygon) + 20) + 1, MaximumCurveSteps));
        const auto curve = [&](int32_t aStep) {
            const double t = double(aStep) / steps;
            const double u = 1 - t;
            return TCoordinatePoint{u * u * a.X + 2 * t * u * p.X + t * t * b.X,
                                    u * u * a.Y + 2 * t * u * p.Y + t * t * b.Y};
        };

        const double count = double(j - i - 1);
        const double denominator = (count + 1) * (count + 1);
        int32_t step = 0;
        double weighted = 0;
        double run = 0;
        for (qsizetype k = i + 1; k < j; ++k) {
            const TCoordinatePoint q = Point(k);
            double d = SquaredDistance(q, curve(step));
            // The pixels run along the curve, so the nearest curve point of the
            // next pixel lies a little further on.
            while (step < steps) {
                const double next = SquaredDistance(q, curve(step + 1));
                if (next >= d) break;
                d = next;
                ++step;
            }
            result.MaximumError = std::max(result.MaximumError, d);
            if (d >= RunErrorFloor) {
                run += d;
                result.RunError = std::max(result.RunError, run);
            } else {
                run = 0;
            }
            const qsizetype fromEnd = std::min(k - i, j - k);
            weighted += d * (fromEnd == 1 ? 3 : fromEnd == 2 ? 2 : 1);
            if (weighted / denominator >= aToBeat) {
                result.Error = std::numeric_limits<double>::infinity();
                return result;
            }
        }
        result.Error = weighted / denominator;
        return result;
    }

    const TPixelContour& fPoints;
    qsizetype fCount;
    double fMaximumError;
};

}  // namespace

std::unique_ptr<TDynamicIntegerArray> CreateWorkGrid(int32_t aWidth, int32_t aHeight) {
    auto grid = std::make_unique<TDynamicIntegerArray>(aWidth, aHeight, 0);
    grid->SetAllowOutOfBoundingBox(true);
    grid->SetOutOfBoundingValue(0);
    return grid;
}

QImage DrawWorkingBitmap(const QImage& aSource, int32_t aWidth, int32_t aHeight) {
    if (aSource.isNull() || aWidth <= 0 || aHeight <= 0) return QImage();
    QImage target(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return QImage();
    target.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&target)) return QImage();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, aWidth, aHeight), aSource);
    painter.end();
    return target.convertToFormat(QImage::Format_ARGB32);
}

void LoadGreyLevels(const QImage& aBitmap, TDynamicIntegerArray& aGrid, bool aInvert) {
    const QImage bitmap = aBitmap.format() == QImage::Format_ARGB32
                              ? aBitmap
                              : aBitmap.convertToFormat(QImage::Format_ARGB32);
    const int32_t width = std::min(Width(aGrid), int32_t(bitmap.width()));
    const int32_t height = std::min(Height(aGrid), int32_t(bitmap.height()));
    for (int32_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const int32_t grey = (61 * qRed(pixel) + 174 * qGreen(pixel) + 21 * qBlue(pixel)) / 256;
            const int32_t level = 255 - ((255 - grey) * qAlpha(pixel)) / 256;
            aGrid.SetValue(x, y, aInvert ? 255 - level : level);
        }
    }
}

std::unique_ptr<TDynamicIntegerArray> ThresholdAndSmooth(
    std::unique_ptr<TDynamicIntegerArray> aGrid, uint8_t aThreshold, bool aInvert,
    int32_t aSmoothFilter) {
    const int32_t threshold = aInvert ? 255 - aThreshold : aThreshold;
    const int32_t width = Width(*aGrid);
    const int32_t height = Height(*aGrid);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            aGrid->SetValue(x, y, aGrid->GetValue(x, y) > threshold ? White : 0);
    if (aSmoothFilter == 1) return Smooth(*aGrid, Kernel3);
    if (aSmoothFilter == 2) return Smooth(*aGrid, Kernel5);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            aGrid->SetValue(x, y, aGrid->GetValue(x, y) != White ? Ink : Background);
    return aGrid;
}

void ErodeOrDilate(TDynamicIntegerArray& aGrid, int32_t aErode) {
    const int64_t passes = aErode < 0 ? -int64_t(aErode) : int64_t(aErode);
    for (int64_t pass = 0; pass < passes; ++pass)
        ErodeOrDilatePass(aGrid, aErode > 0);
}

std::unique_ptr<TDynamicIntegerArray> CodeCorners(const TDynamicIntegerArray& aGrid) {
    const int32_t width = Width(aGrid);
    const int32_t height = Height(aGrid);
    auto codes = CreateWorkGrid(width, height);
    const auto background = [&](int32_t x, int32_t y) { return !IsInk(aGrid, x, y); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!IsInk(aGrid, x, y)) {
                codes->SetValue(x, y, aGrid.GetValue(x, y));
                continue;
            }
            const bool west = background(x - 1, y);
            const bool north = background(x, y - 1);
            const bool east = background(x + 1, y);
            const bool south = background(x, y + 1);
            int32_t code = Ink;
            if (west || north || background(x - 1, y - 1)) code += CornerTopLeft;
            if (north || east || background(x + 1, y - 1)) code += CornerTopRight;
            if (west || south || background(x - 1, y + 1)) code += CornerBottomLeft;
            if (south || east || background(x + 1, y + 1)) code += CornerBottomRight;
            codes->SetValue(x, y, code);
        }
    return codes;
}

std::vector<TPixelContour> TracePixelContours(TDynamicIntegerArray& aCodes, int64_t aMaxPoints) {
    std::vector<TPixelContour> contours;
    int64_t points = 0;
    // Reads outside the grid are paper, so ink along every edge, the last row
    // and column included, is walked round like any other.
    for (int32_t y = 0; y < Height(aCodes); ++y)
        for (int32_t x = 0; x < Width(aCodes); ++x)
            if (aCodes.GetValue(x, y) > Ink) {
                contours.push_back(WalkBoundary(aCodes, x, y));
                points += int64_t(contours.back().size());
                if (points > aMaxPoints)
                    throw Exception(QStringLiteral("Too many pixel contour points"));
            }
    return contours;
}

void MarkCorners(TPixelContour& aContour) {
    MarkRuns(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.X; });
    MarkRuns(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.Y; });
}

std::vector<TFittedContour> FitContours(const std::vector<TPixelContour>& aContours,
                                        int32_t aSmoothFilter, const TFitProgress& aProgress) {
    std::vector<TFittedContour> result;
    int64_t pointsBefore = 0;
    for (const TPixelContour& contour : aContours) {
        if (contour.empty()) continue;
        result.emplace_back();
        const bool goOn =
            TContourFitter(contour, aSmoothFilter).Fit(result.back(), pointsBefore, aProgress);
        if (!goOn) break;
        pointsBefore += int64_t(contour.size());
    }
    return result;
}

QImage PaintInk(const TDynamicIntegerArray& aGrid) {
    const int32_t width = Width(aGrid);
    const int32_t height = Height(aGrid);
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return image;
    for (int32_t y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x)
            line[x] = IsInk(aGrid, x, y) ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255);
    }
    return image;
}

}  // namespace qm::BitmapTrace
