#include "template/BitmapToContoursStages.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fontdata/types/Numbers.h"
#include "outline/Intersecting.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "template/TraceGrid.h"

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
// A contour placed on the ink's edge lies within about a tenth of a pixel of
// it, where pixel steps stray by half a pixel: its curves may stray from it by
// no more than about half a pixel (the square root of EdgeMaximumError). A
// longer curve is held closer in proportion, to EdgeMaximumError x
// EdgeLongCurve / its steps: along a long curve an error has the same sign
// over many pixels and turns or shifts a whole side of the glyph.
constexpr double EdgeMaximumError = 0.3;
constexpr double EdgeLongCurve = 50;
// Nearest curve points are found to a fifth of a pixel along the curve, and
// their distance from the parabola through the last point measured.
constexpr double NearestTolerance = 0.2;

#if defined(__SSE2__)
// GreyLevel of four pixels, each in its 32-bit lane. The products and sums
// fit 16 bits, as they do one pixel at a time: blue and red, then green and
// alpha, are taken as pairs of 16-bit halves and weighted in one step each.
__m128i GreyLevels4(const QRgb* aPixels) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aPixels));
    const __m128i halves = _mm_set1_epi32(0x00FF00FF);
    const __m128i blueRed = _mm_and_si128(pixels, halves);
    const __m128i greenAlpha = _mm_and_si128(_mm_srli_epi32(pixels, 8), halves);
    const __m128i luminance =
        _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32((61 << 16) | 21)),
                      _mm_madd_epi16(greenAlpha, _mm_set1_epi32(174)));
    const __m128i white = _mm_set1_epi32(255);
    const __m128i dark = _mm_sub_epi32(white, _mm_srli_epi32(luminance, 8));
    const __m128i ink = _mm_srli_epi32(_mm_mullo_epi16(dark, _mm_srli_epi32(pixels, 24)), 8);
    return _mm_sub_epi32(white, ink);
}
#endif

// GreyLevel of each pixel of a line. Cut cells are mostly opaque white paper,
// which is recognised sixteen pixels at a time.
void LoadGreyLine(const QRgb* aLine, uint8_t* aCells, int32_t aWidth, bool aInvert) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(aInvert ? char(0xFF) : char(0));
    const __m128i opaqueWhite = _mm_set1_epi32(-1);
    // A line's last sixteen pixels are loaded as one more sixteen, overlapping
    // the one before, rather than one by one.
    for (; x < aWidth && aWidth >= 16; x += 16) {
        x = std::min(x, aWidth - 16);
        const QRgb* pixels = aLine + x;
        const auto load = [&](int32_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
        };
        const __m128i all =
            _mm_and_si128(_mm_and_si128(load(0), load(4)), _mm_and_si128(load(8), load(12)));
        __m128i levels;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, opaqueWhite)) == 0xFFFF) {
            levels = opaqueWhite;
        } else {
            // Levels are below 256: packing with saturation keeps them.
            levels = _mm_packus_epi16(
                _mm_packs_epi32(GreyLevels4(pixels), GreyLevels4(pixels + 4)),
                _mm_packs_epi32(GreyLevels4(pixels + 8), GreyLevels4(pixels + 12)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aCells + x), _mm_xor_si128(levels, flip));
    }
#endif
    for (; x < aWidth; ++x)
        aCells[x] = GreyLevel(aLine[x], aInvert);
}

// aBitmap in the format its grey levels are loaded from.
QImage Argb32(const QImage& aBitmap) {
    return aBitmap.format() == QImage::Format_ARGB32
               ? aBitmap
               : aBitmap.convertToFormat(QImage::Format_ARGB32);
}

// Whether a row of aWidth cells holds any that is not paper.
bool AnyInk(const uint8_t* aRow, int32_t aWidth) {
    uint64_t any = 0;
    int32_t x = 0;
    for (; x + 8 <= aWidth; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, aRow + x, sizeof eight);
        any |= eight;
    }
    for (; x < aWidth; ++x)
        any |= aRow[x];
    return any != 0;
}

// The code of cell x of a row: 0 for paper, for ink 1 plus the bits of the
// corners where paper touches it, read from the rows above and below.
inline uint8_t CornerCode(const uint8_t* aAbove, const uint8_t* aHere, const uint8_t* aBelow,
                          int32_t x) {
    const uint8_t w = aHere[x - 1] == 0;
    const uint8_t n = aAbove[x] == 0;
    const uint8_t e = aHere[x + 1] == 0;
    const uint8_t s = aBelow[x] == 0;
    const uint8_t code = uint8_t(Ink + CornerTopLeft * (w | n | (aAbove[x - 1] == 0)) +
                                 CornerTopRight * (n | e | (aAbove[x + 1] == 0)) +
                                 CornerBottomLeft * (w | s | (aBelow[x - 1] == 0)) +
                                 CornerBottomRight * (s | e | (aBelow[x + 1] == 0)));
    return aHere[x] == 0 ? uint8_t(Background) : code;
}

#if defined(__SSE2__)
// CornerCode of the sixteen cells of a row from x on, written in place; the
// cells x - 1 to x + 16 of the three rows are read.
inline void CornerCodes16(const uint8_t* aAbove, uint8_t* aHere, const uint8_t* aBelow, int32_t x) {
    const __m128i zero = _mm_setzero_si128();
    const auto paper = [&](const uint8_t* aCells) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aCells)), zero);
    };
    const __m128i here = paper(aHere + x);
    // Sixteen cells of paper keep their code, 0.
    if (_mm_movemask_epi8(here) == 0xFFFF) return;
    const __m128i nw = paper(aAbove + x - 1), n = paper(aAbove + x), ne = paper(aAbove + x + 1);
    const __m128i w = paper(aHere + x - 1), e = paper(aHere + x + 1);
    const __m128i sw = paper(aBelow + x - 1), s = paper(aBelow + x), se = paper(aBelow + x + 1);
    const auto bit = [](__m128i aMask, int32_t aBit) {
        return _mm_and_si128(aMask, _mm_set1_epi8(char(aBit)));
    };
    const __m128i code = _mm_or_si128(
        _mm_or_si128(_mm_set1_epi8(char(Ink)),
                     bit(_mm_or_si128(_mm_or_si128(w, n), nw), CornerTopLeft)),
        _mm_or_si128(_mm_or_si128(bit(_mm_or_si128(_mm_or_si128(n, e), ne), CornerTopRight),
                                  bit(_mm_or_si128(_mm_or_si128(w, s), sw), CornerBottomLeft)),
                     bit(_mm_or_si128(_mm_or_si128(s, e), se), CornerBottomRight)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aHere + x), _mm_andnot_si128(here, code));
}
#endif

template <size_t N>
std::unique_ptr<TTraceGrid> Smooth(const TTraceGrid& aGrid,
                                   const std::array<std::array<int32_t, N>, N>& aKernel) {
    constexpr int32_t r = int32_t(N / 2);
    int32_t weights = 0;
    for (const auto& row : aKernel)
        for (int32_t w : row)
            weights += w;
    const int32_t width = aGrid.Width();
    const int32_t height = aGrid.Height();
    auto result = std::make_unique<TTraceGrid>(width, height, TTraceGrid::TStart::FrameOnly);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = result->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            int32_t sum = 0;
            for (int32_t dy = -r; dy <= r; ++dy)
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    // Paper lies around the image, white, not the grid's 0.
                    const bool inside = nx >= 0 && nx < width && ny >= 0 && ny < height;
                    sum += aKernel[size_t(dy + r)][size_t(dx + r)] *
                           (inside ? int32_t(aGrid.Row(ny)[nx]) : White);
                }
            out[x] = sum / weights >= SmoothBackgroundMean ? Background : Ink;
        }
    }
    return result;
}

// One dilation (aDilate) or erosion pass: cells of the spreading kind mark their
// neighbours inside the image, then the marks decide.
void ErodeOrDilatePass(TTraceGrid& aGrid, bool aDilate) {
    const int32_t width = aGrid.Width();
    const int32_t height = aGrid.Height();
    // The spreading cells on a grid of their own, whose paper frame spreads
    // nothing: a cell's marks are then its eight neighbours or-ed together.
    TTraceGrid spreading(width, height, TTraceGrid::TStart::FrameOnly);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* cells = aGrid.Row(y);
        uint8_t* spreads = spreading.Row(y);
        for (int32_t x = 0; x < width; ++x)
            spreads[x] = ((cells[x] & Ink) != 0) == aDilate;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* above = spreading.Row(y - 1);
        const uint8_t* here = spreading.Row(y);
        const uint8_t* below = spreading.Row(y + 1);
        uint8_t* cells = aGrid.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const bool marked = (above[x - 1] | above[x] | above[x + 1] | here[x - 1] |
                                 here[x + 1] | below[x - 1] | below[x] | below[x + 1]) != 0;
            const int32_t value = cells[x] | (marked ? Marked : 0);
            if (aDilate)
                cells[x] = uint8_t(value > Ink ? Ink : value);
            else
                cells[x] = value < Marked ? Ink : Background;
        }
    }
}

// --- The boundary walk -----------------------------------------------------------

// The first cell of a row from aFrom on that has a corner left, or aWidth when
// none has. Few cells lie on a boundary: cells are looked at thirty-two, then
// eight at a time, and one by one only in an eight holding such a cell.
int32_t NextCornerCell(const uint8_t* aRow, int32_t aFrom, int32_t aWidth) {
    constexpr uint64_t AboveInk = 0xFEFEFEFEFEFEFEFEull;
    const auto eight = [&](int32_t x) {
        uint64_t cells;
        std::memcpy(&cells, aRow + x, sizeof cells);
        return cells;
    };
    int32_t x = aFrom;
    while (x + 32 <= aWidth &&
           ((eight(x) | eight(x + 8) | eight(x + 16) | eight(x + 24)) & AboveInk) == 0)
        x += 32;
    while (x + 8 <= aWidth && (eight(x) & AboveInk) == 0)
        x += 8;
    while (x < aWidth && aRow[x] <= Ink)
        ++x;
    return x;
}

constexpr std::array<int32_t, 4> CornerBits = {CornerTopLeft, CornerTopRight, CornerBottomRight,
                                               CornerBottomLeft};

// The walk's position is a pixel and one of its corners, 0 top-left, 1
// top-right, 2 bottom-right, 3 bottom-left. It stays on ink cells, which lie
// inside the image: the cells it looks at next to them are at most the frame's.
TPixelContour WalkBoundary(TTraceGrid& aCodes, int32_t aStartX, int32_t aStartY) {
    const ptrdiff_t stride = aCodes.Stride();
    uint8_t* const startCell = aCodes.Row(aStartY) + aStartX;
    const int32_t startCode = *startCell;
    int32_t startCorner = 2;
    if (startCode & CornerTopLeft)
        startCorner = 0;
    else if (startCode & CornerTopRight)
        startCorner = 1;
    else if (startCode & CornerBottomLeft)
        startCorner = 3;

    // Every step uses up one corner bit, and a grid has four per cell, so a walk
    // that takes longer is running on inconsistent codes.
    const int64_t stepLimit = 4 * int64_t(aCodes.Width()) * int64_t(aCodes.Height()) + 4;

    TPixelContour contour;
    int32_t x = aStartX;
    int32_t y = aStartY;
    int32_t corner = startCorner;
    uint8_t* cell = startCell;
    for (int64_t step = 0; step <= stepLimit; ++step) {
        const double cornerX = x + (corner == 1 || corner == 2 ? 1 : 0);
        const double cornerY = y + (corner >= 2 ? 1 : 0);
        const auto samePlace = [&](const TAdvancedTrueTypePoint& aPoint) {
            return aPoint.Coordinate.X == cornerX && aPoint.Coordinate.Y == cornerY;
        };
        if (contour.empty() || (!samePlace(contour.back()) && !samePlace(contour.front())))
            contour.emplace_back(cornerX, cornerY);
        if (cell == startCell && corner == startCorner && contour.size() > 1) break;

        // A corner whose bit is gone would mean the codes do not describe the
        // ink; the walk stops rather than guess.
        const int32_t code = *cell;
        const int32_t bit = CornerBits[size_t(corner)];
        if ((code & bit) == 0 || code - bit < Ink) break;
        *cell = uint8_t(code - bit);

        switch (corner) {
            case 0:
                if (cell[-stride] >= Ink) {
                    --y;
                    cell -= stride;
                    corner = 3;
                    continue;
                }
                break;
            case 1:
                if (cell[1] >= Ink) {
                    ++x;
                    ++cell;
                    corner = 0;
                    continue;
                }
                break;
            case 2:
                if (cell[stride] >= Ink) {
                    ++y;
                    cell += stride;
                    corner = 1;
                    continue;
                }
                break;
            default:
                if (cell[-1] >= Ink) {
                    --x;
                    --cell;
                    corner = 2;
                    continue;
                }
                break;
        }
        corner = (corner + 1) % 4;
    }
    return contour;
}

// --- Corner marking ----------------------------------------------------------------

template <typename Coordinate>
void MarkRuns(TPixelContour& aContour, Coordinate&& aCoordinate) {
    const qsizetype n = qsizetype(aContour.size());
    if (n == 0) return;
    // The coordinates two turns either side of the contour unrolled: runs and
    // the counts around them reach at most one turn beyond a run's start.
    std::vector<double> unrolled;
    unrolled.reserve(size_t(5 * n));
    for (qsizetype k = 0; k < n; ++k)
        unrolled.push_back(aCoordinate(aContour[size_t(k)]));
    for (qsizetype k = n; k < 5 * n; ++k)
        unrolled.push_back(unrolled[size_t(k - n)]);
    const double* coordinates = unrolled.data() + 2 * n;
    const auto at = [&](qsizetype i) { return coordinates[i]; };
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

// aValue where aTest >= aFloor, otherwise 0, chosen without a branch.
inline double IfAtLeast(double aTest, double aFloor, double aValue) {
#if defined(__SSE2__)
    const __m128d keep = _mm_cmpge_sd(_mm_set_sd(aTest), _mm_set_sd(aFloor));
    return _mm_cvtsd_f64(_mm_and_pd(keep, _mm_set_sd(aValue)));
#else
    return aTest >= aFloor ? aValue : 0.0;
#endif
}

struct TCurveEvaluation {
    double Error = std::numeric_limits<double>::infinity();
    double MaximumError = 0;
    double RunError = 0;
    bool Straight = false;
    TCoordinatePoint Control;
    // The pixel steps from the curve's start to its end.
    qsizetype Steps = 0;
};

// B(t) = (1 - t)^2 A + 2t(1 - t) P + t^2 B, kept as A + 2t D + t^2 E with
// D = P - A and E = A - 2P + B, so that a point and its derivatives cost a
// few multiplications.
struct TQuadratic {
    TQuadratic(const TCoordinatePoint& a, const TCoordinatePoint& p, const TCoordinatePoint& b)
        : AX(a.X),
          AY(a.Y),
          DX(p.X - a.X),
          DY(p.Y - a.Y),
          EX(a.X - 2 * p.X + b.X),
          EY(a.Y - 2 * p.Y + b.Y) {}
    double AX, AY, DX, DY, EX, EY;

    double SquaredDistance(double qx, double qy, double t) const {
        const double ex = AX + t * (2 * DX + t * EX) - qx;
        const double ey = AY + t * (2 * DY + t * EY) - qy;
        return ex * ex + ey * ey;
    }

    // The squared distance from q to B(t), and how it changes along the
    // curve: half its derivative (the slope) and the slope's derivative.
    void Measure(double qx, double qy, double t, double& aSquared, double& aSlope,
                 double& aCurvature) const {
        const double ex = AX + t * (2 * DX + t * EX) - qx;
        const double ey = AY + t * (2 * DY + t * EY) - qy;
        const double dx = 2 * (DX + t * EX);
        const double dy = 2 * (DY + t * EY);
        aSquared = ex * ex + ey * ey;
        aSlope = ex * dx + ey * dy;
        aCurvature = dx * dx + dy * dy + 2 * (ex * EX + ey * EY);
    }

    // The nearest curve point to q from the guess t, as the parameter t and
    // the squared distance d. Newton's method on the slope settles within
    // aTolerance in a step or two from a good guess; where the squared
    // distance is not convex it walks downhill until it is.
    void Nearest(double qx, double qy, double aTolerance, double& t, double& d) const {
        double slope = 0;
        double curvature = 0;
        for (int32_t iteration = 0; iteration < MaximumIterations; ++iteration) {
            Measure(qx, qy, t, d, slope, curvature);
            if (curvature > 0) {
                const double step = -slope / curvature;
                const double next = std::clamp(t + step, 0.0, 1.0);
                if (std::abs(step) < aTolerance && next == t + step) {
                    // So close that the last step lands where the parabola
                    // through this point has its foot: take its distance.
                    t = next;
                    d = std::max(0.0, d + slope * step);
                    return;
                }
                if (std::abs(next - t) < aTolerance) return;
                t = next;
                continue;
            }
            double next = t;
            if (slope != 0) next = slope < 0 ? t + ConcaveStep : t - ConcaveStep;
            next = std::clamp(next, 0.0, 1.0);
            if (std::abs(next - t) < aTolerance) return;
            t = next;
        }
        d = SquaredDistance(qx, qy, t);
    }

    static constexpr int32_t MaximumIterations = 64;
    static constexpr double ConcaveStep = 1.0 / 64;
};

// Sums of the least-squares control point: with the parameters t_k of the
// points fixed, the P that minimises the sum of w_k |B(t_k) - Q_k|^2 is
// sum(w b r) / sum(w b^2), b = 2t(1 - t), r = Q - (1 - t)^2 A - t^2 B. The
// squared error is the same in every direction around that P, so clamping it
// into a box gives the best P inside the box.
struct TControlSums {
    double BB = 0;
    double RX = 0;
    double RY = 0;

    void Add(double w, double t, const TCoordinatePoint& a, const TCoordinatePoint& b, double qx,
             double qy) {
        const double u = 1 - t;
        const double blend = 2 * t * u;
        BB += w * blend * blend;
        RX += w * blend * (qx - u * u * a.X - t * t * b.X);
        RY += w * blend * (qy - u * u * a.Y - t * t * b.Y);
    }
    bool Solve(TCoordinatePoint& aControl) const {
        if (!(BB > 0)) return false;
        aControl = {RX / BB, RY / BB};
        return std::isfinite(aControl.X) && std::isfinite(aControl.Y);
    }
};

struct TFitAttempt {
    bool Accepted = false;
    bool Straight = true;
    TCoordinatePoint Control;
    // The measurement of the curve through Control and the least-squares sums
    // of its nearest points; an infinite error when no curve was measured.
    TCurveEvaluation Evaluation;
    TControlSums Sums;
};

class TContourFitter {
public:
    TContourFitter(const TPixelContour& aContour, int32_t aSmoothFilter)
        : fPoints(aContour),
          fCount(qsizetype(aContour.size())),
          fOnEdge(std::any_of(aContour.begin(), aContour.end(),
                              [](const TAdvancedTrueTypePoint& aPoint) { return aPoint.OnEdge; })),
          fMaximumError(fOnEdge ? EdgeMaximumError : aSmoothFilter / 4.0 + 1.45),
          fReparametrisations(fOnEdge ? EdgeReparametrisations : Reparametrisations) {
        // Two turns unrolled: segments run from a mark up to a full turn
        // further on, and their points are then read without wrapping.
        fX.resize(size_t(2 * fCount + 1));
        fY.resize(size_t(2 * fCount + 1));
        for (qsizetype k = 0, at = 0; k <= 2 * fCount; ++k, at = at + 1 < fCount ? at + 1 : 0) {
            const TCoordinatePoint& p = fPoints[size_t(at)].Coordinate;
            fX[size_t(k)] = p.X;
            fY[size_t(k)] = p.Y;
        }
    }

    // Appends the fitted segments of the contour; false when aProgress stopped it.
    bool Fit(TFittedContour& aResult, int64_t aPointsBefore, const TFitProgress& aProgress) {
        qsizetype firstMark = 0;
        for (qsizetype k = 0; k < fCount; ++k)
            if (fPoints[size_t(k)].IsOncurve) {
                firstMark = k;
                break;
            }
        const qsizetype end = firstMark + fCount;
        qsizetype s = firstMark;
        std::vector<TPiece> pieces;
        while (s < end) {
            qsizetype mark = s + 1;
            while (mark < end && !fPoints[size_t(Wrap(mark))].IsOncurve)
                ++mark;
            // The stretch up to the next mark, piece by piece as far as each
            // curve reaches.
            pieces.clear();
            for (qsizetype at = s; at < mark;) {
                const qsizetype length = (((mark - at + 1) % fCount) + fCount) % fCount;
                TPiece piece{at, mark, {}};
                if (length > 1) piece.End = FitSegment(at, mark, length, piece.Chosen);
                pieces.push_back(piece);
                at = piece.End;
            }
            Balance(pieces);
            for (const TPiece& piece : pieces) {
                aResult.emplace_back(Point(piece.Start), true);
                if (piece.Chosen.Accepted && !piece.Chosen.Straight)
                    aResult.emplace_back(piece.Chosen.Control, false);
                if (aProgress && !aProgress(aPointsBefore + (piece.End - firstMark))) return false;
            }
            s = mark;
        }
        return true;
    }

private:
    struct TPiece {
        qsizetype Start;
        qsizetype End;
        TFitAttempt Chosen;
    };

    // Each piece of a stretch reaches as far as one curve can from where the
    // last one ended, which leaves the last piece what remains: on a round
    // stroke the pieces, and with them the outline, twist along the walk. The
    // same number of pieces of equal length follows the stretch evenly; they
    // are taken when every one of them is accepted and they need no more
    // curves than the pieces they replace.
    void Balance(std::vector<TPiece>& aPieces) {
        const qsizetype count = qsizetype(aPieces.size());
        if (count < 2) return;
        for (const TPiece& piece : aPieces)
            if (!piece.Chosen.Accepted) return;
        const qsizetype start = aPieces.front().Start;
        const qsizetype stretch = aPieces.back().End - start;
        std::vector<TPiece> even;
        even.reserve(size_t(count));
        qsizetype at = start;
        for (qsizetype k = 1; k <= count; ++k) {
            const qsizetype next = start + (stretch * k + count / 2) / count;
            if (next <= at) return;
            // A piece the stretch has already is the same attempt, polished
            // the same way.
            const auto same = std::find_if(aPieces.begin(), aPieces.end(), [&](const TPiece& p) {
                return p.Start == at && p.End == next;
            });
            if (same != aPieces.end()) {
                even.push_back(*same);
                at = next;
                continue;
            }
            TPiece piece{at, next, Attempt(at, next)};
            if (!piece.Chosen.Accepted) return;
            if (std::isfinite(piece.Chosen.Evaluation.Error))
                Reparametrise(at, next, piece.Chosen, fParameters, Polishing, false);
            even.push_back(piece);
            at = next;
        }
        const auto curves = [](const std::vector<TPiece>& aList) {
            return std::count_if(aList.begin(), aList.end(),
                                 [](const TPiece& aPiece) { return !aPiece.Chosen.Straight; });
        };
        if (curves(even) > curves(aPieces)) return;
        aPieces = std::move(even);
    }

    // Least-squares rounds after the first while the curve is not accepted,
    // each on the parameters the previous curve's measurement found. Held to
    // a contour on the ink's edge, a curve often comes within the limits only
    // after more rounds (fewer would split it where it need not be): they go
    // on while each gains at least SettledGain of the error.
    static constexpr int32_t Reparametrisations = 2;
    static constexpr int32_t EdgeReparametrisations = 24;
    // Further rounds for the curve that ends a segment, until one gains less
    // than SettledGain of the error.
    static constexpr int32_t Polishing = 4;
    static constexpr double SettledGain = 0.01;
    // A curve held to the ink's edge that is not accepted after a few rounds
    // mostly never is, and its rounds go on while they gain: attempts that
    // fail took four fifths of the fitting's time. On the synthesised pages
    // the curves accepted in the end strayed at most 11.5 times their limits
    // after two rounds, 4.6 times after six, 2.2 after fourteen and 1.2 after
    // twenty-two; the bound below lies 1.3 to 1.7 times above those.
    static constexpr double HopelessFloor = 1.5;
    static constexpr double HopelessSpan = 14.5;
    static constexpr double HopelessDecay = 0.8;
    // Most failing attempts end when their rounds gain little, after many:
    // they took half the fitting's time. Gaining per round as over the last
    // two, the curves accepted in the end on the synthesised pages would have
    // come within 1.85 times their limits after the rounds left; curves
    // projected beyond StallingExcess (1.35 times that) are given up.
    static constexpr double StallingExcess = 2.5;
    static constexpr double OverRelaxation = 1.8;
    // Ends closer than this in X lie on a vertical line.
    static constexpr double VerticalLine = 1e-8;

    // aIndex wrapped into the contour. The indices used lie within two turns,
    // which need no 64-bit division.
    qsizetype Wrap(qsizetype aIndex) const {
        if (aIndex >= 0 && aIndex < fCount) return aIndex;
        if (aIndex >= fCount && aIndex < 2 * fCount) return aIndex - fCount;
        return ((aIndex % fCount) + fCount) % fCount;
    }

    TCoordinatePoint Point(qsizetype aIndex) const {
        return fPoints[size_t(Wrap(aIndex))].Coordinate;
    }

    // The largest squared distance a curve of e's steps may keep from a point.
    double MaximumError(const TCurveEvaluation& e) const {
        double maximum = fMaximumError;
        if (fOnEdge && double(e.Steps) > EdgeLongCurve) maximum *= EdgeLongCurve / double(e.Steps);
        return maximum;
    }

    bool Accepted(const TCurveEvaluation& e) const {
        return e.Error <= MaximumFitError && e.MaximumError <= MaximumError(e) &&
               e.RunError <= MaximumRunError;
    }

    // How many times its limits a curve strays: the largest of its errors,
    // each over its limit.
    double Excess(const TCurveEvaluation& e) const {
        return std::max({e.Error / MaximumFitError, e.MaximumError / MaximumError(e),
                         e.RunError / MaximumRunError});
    }

    // Whether a curve on the ink's edge that strays aExcess times its limits
    // after aRounds least-squares rounds (of aPasses at most), and
    // aTwoRoundsBefore two rounds before, will not come within them in the
    // rounds left: beyond HopelessFloor + HopelessSpan x
    // HopelessDecay^(aRounds - 2), or beyond StallingExcess even if every
    // round left gained as much as each of the last two did on average.
    bool Hopeless(double aExcess, double aTwoRoundsBefore, int32_t aRounds, int32_t aPasses) const {
        if (!fOnEdge || aRounds < 2) return false;
        if (aExcess > HopelessBound(aRounds)) return true;
        // The projection never lies beyond the excess itself.
        if (aExcess <= StallingExcess) return false;
        const double gain = std::min(1.0, aExcess / aTwoRoundsBefore);
        return aExcess * std::pow(gain, 0.5 * double(aPasses - aRounds)) > StallingExcess;
    }

    // HopelessFloor + HopelessSpan x HopelessDecay^(aRounds - 2), worked out
    // once for the rounds an attempt can take.
    static double HopelessBound(int32_t aRounds) {
        const auto bound = [](int32_t aRound) {
            return HopelessFloor + HopelessSpan * std::pow(HopelessDecay, aRound - 2);
        };
        static const std::array<double, EdgeReparametrisations + 1> bounds = [&] {
            std::array<double, EdgeReparametrisations + 1> result{};
            for (int32_t k = 0; k <= EdgeReparametrisations; ++k)
                result[size_t(k)] = bound(k);
            return result;
        }();
        return aRounds >= 0 && aRounds <= EdgeReparametrisations ? bounds[size_t(aRounds)]
                                                                 : bound(aRounds);
    }

    // Points next to either end count three times, two steps away twice.
    // Worked out without a branch: which points those are changes with every
    // curve, too often to be guessed.
    static double Weight(qsizetype i, qsizetype j, qsizetype k) {
        const qsizetype fromEnd = std::min(k - i, j - k);
        return double(std::max<qsizetype>(1, 4 - fromEnd));
    }

    // The best quadratic from point i to point j (unwrapped indices, i < j),
    // leaving the parameters of its points in fParameters.
    //
    // Its control point starts as the least-squares one for evenly spread
    // parameters (the pixel steps are all one unit, so these are chord-length
    // parameters); measuring a curve finds each pixel's nearest curve point,
    // whose parameters give the next, closer least-squares point.
    TFitAttempt Attempt(qsizetype i, qsizetype j) {
        TFitAttempt result;
        if (i >= j) return result;
        const TCoordinatePoint a = Point(i);
        const TCoordinatePoint b = Point(j);
        const TLineDouble chord{a, b};
        const double span = double(j - i);
        double farthest = 0;
        qsizetype farthestIndex = -1;
        TControlSums& sums = result.Sums;
        fParameters.resize(size_t(std::max<qsizetype>(j - i - 1, 0)));
        // The points are ranked by the distance to the line through the ends
        // times the ends' distance, which is the same for all of them: the
        // cross product, or on a vertical line the distance itself.
        const double dx = b.X - a.X;
        const double dy = b.Y - a.Y;
        const bool vertical = std::abs(dx) <= VerticalLine;
        double farthestRank = 0;
        for (qsizetype k = i + 1; k < j; ++k) {
            const double qx = fX[size_t(k)] - a.X;
            const double qy = fY[size_t(k)] - a.Y;
            const double rank = std::abs(vertical ? qx : qx * dy - qy * dx);
            if (farthestIndex < 0 || rank > farthestRank) {
                farthestRank = rank;
                farthestIndex = k;
            }
            const double t = double(k - i) / span;
            fParameters[size_t(k - i - 1)] = t;
            sums.Add(Weight(i, j, k), t, a, b, fX[size_t(k)], fY[size_t(k)]);
        }
        if (farthestIndex >= 0)
            farthest = TIntersecting::DistancePointToLine(Point(farthestIndex), chord);
        if (farthestIndex < 0 || SameValueE7(farthest, 0)) {
            result.Accepted = true;
            return result;
        }

        TCoordinatePoint control;
        if (!sums.Solve(control)) control = Point(farthestIndex).Round();
        result.Evaluation = Evaluate(i, j, control, sums, fParameters);
        Reparametrise(i, j, result, fParameters, fReparametrisations, true);
        return result;
    }

    // Up to aPasses least-squares rounds on the parameters of the latest
    // measurement, keeping each curve that lowers the error and stays accepted
    // when the attempt was; with aUntilAccepted it stops at the first accepted
    // one (on the ink's edge also when a round gains little), otherwise when a
    // round gains little.
    void Reparametrise(qsizetype i, qsizetype j, TFitAttempt& aAttempt,
                       std::vector<double>& aParameters, int32_t aPasses,
                       bool aUntilAccepted) const {
        TCurveEvaluation& best = aAttempt.Evaluation;
        const bool wasAccepted = Accepted(best);
        // How far the best curve strayed one and two rounds back.
        double oneBack = aUntilAccepted ? Excess(best) : 0;
        double twoBack = oneBack;
        TCoordinatePoint control;
        for (int32_t pass = 0; pass < aPasses; ++pass) {
            if (aUntilAccepted && Accepted(best)) break;
            TControlSums sums;
            if (!aAttempt.Sums.Solve(control)) break;
            // Each round moves the control point the same way as the last, by
            // less each time: going further than the least-squares point
            // settles it in fewer rounds.
            control.X = best.Control.X + OverRelaxation * (control.X - best.Control.X);
            control.Y = best.Control.Y + OverRelaxation * (control.Y - best.Control.Y);
            const TCurveEvaluation next = Evaluate(i, j, control, sums, aParameters);
            if (!(next.Error < best.Error) || (wasAccepted && !Accepted(next))) break;
            const bool settled = next.Error > best.Error * (1 - SettledGain);
            best = next;
            aAttempt.Sums = sums;
            if (aUntilAccepted) {
                const double excess = Excess(best);
                if (Hopeless(excess, twoBack, pass + 1, aPasses)) break;
                twoBack = std::exchange(oneBack, excess);
            }
            if (settled && (!aUntilAccepted || fOnEdge)) break;
        }
        aAttempt.Accepted = Accepted(best);
        aAttempt.Straight = best.Straight;
        aAttempt.Control = best.Control;
    }

    // Searches the farthest end up to aMark that one curve from s can reach.
    // Returns that end; aChosen is its accepted attempt, or not accepted when
    // none was and the stretch up to the returned end is drawn straight. The
    // attempt chosen is polished with further least-squares rounds.
    qsizetype FitSegment(qsizetype s, qsizetype aMark, qsizetype aLength, TFitAttempt& aChosen) {
        // Every attempt keeps at least one step from s, which the halving below
        // could otherwise reach or pass, and stays within the stretch.
        const auto attemptAt = [&](qsizetype c) {
            return std::clamp<qsizetype>(c, s + 1, std::max(s + 1, aMark));
        };
        qsizetype accepted = -1;
        TFitAttempt latest;
        // Held within the stretch, the search can come back to an end it
        // tried; an attempt depends on its ends alone, so one that failed is
        // not made again.
        fFailedEnds.clear();
        const auto attempt = [&](qsizetype c) {
            if (std::find(fFailedEnds.begin(), fFailedEnds.end(), c) != fFailedEnds.end()) {
                latest.Accepted = false;
                return;
            }
            latest = Attempt(s, c);
            if (!latest.Accepted) {
                fFailedEnds.push_back(c);
                return;
            }
            accepted = c;
            aChosen = latest;
            std::swap(fParameters, fChosenParameters);
        };
        qsizetype c = attemptAt(aMark);
        attempt(c);
        if (accepted < 0) {
            qsizetype length = aLength;
            if (length > 2) {
                length /= 2;
                c = attemptAt(c - length);
            } else {
                length = 0;
            }
            attempt(c);
            const qsizetype secondEnd = c;
            while (length >= 1) {
                const qsizetype half = (length + 1) / 2;
                length -= half;
                if (latest.Accepted || c == s + 1)
                    c = attemptAt(c + half);
                else
                    c = attemptAt(c - half);
                attempt(c);
            }
            if (accepted < 0) return secondEnd;
        }
        if (std::isfinite(aChosen.Evaluation.Error))
            Reparametrise(s, accepted, aChosen, fChosenParameters, Polishing, false);
        return accepted;
    }

    struct TControlBox {
        double Left, Top, Right, Bottom;
    };

    // Where the control point of a curve from point i to point j may lie. On
    // pixel steps: the box of the ends with whole-pixel bounds, as the marks
    // stand at the extremes. Placed on the ink's edge, an extreme may lie a
    // little beyond its mark: the box reaches as far beyond the ends' box as
    // the points do, twice over (a curve reaches half as far as its control
    // point does).
    TControlBox ControlBox(qsizetype i, qsizetype j) const {
        const TCoordinatePoint a = Point(i);
        const TCoordinatePoint b = Point(j);
        if (!fOnEdge)
            return {double(Round(std::min(a.X, b.X))), double(Round(std::min(a.Y, b.Y))),
                    double(Round(std::max(a.X, b.X))), double(Round(std::max(a.Y, b.Y)))};
        if (fBoxStart == i && fBoxEnd == j) return fBox;
        TControlBox ends{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                         std::max(a.Y, b.Y)};
        TControlBox points = ends;
        for (qsizetype k = i + 1; k < j; ++k) {
            points.Left = std::min(points.Left, fX[size_t(k)]);
            points.Right = std::max(points.Right, fX[size_t(k)]);
            points.Top = std::min(points.Top, fY[size_t(k)]);
            points.Bottom = std::max(points.Bottom, fY[size_t(k)]);
        }
        fBox = {2 * points.Left - ends.Left, 2 * points.Top - ends.Top,
                2 * points.Right - ends.Right, 2 * points.Bottom - ends.Bottom};
        fBoxStart = i;
        fBoxEnd = j;
        return fBox;
    }

    // The errors of the curve through the candidate control point, clamped into
    // its ControlBox. aParameters hold a guess of each point's parameter
    // and receive the one of its nearest curve point; aSums receive the
    // least-squares sums of those, for the next control point.
    TCurveEvaluation Evaluate(qsizetype i, qsizetype j, const TCoordinatePoint& aCandidate,
                              TControlSums& aSums, std::vector<double>& aParameters) const {
        const TCoordinatePoint a = Point(i);
        const TCoordinatePoint b = Point(j);
        TCurveEvaluation result;
        result.Steps = j - i;
        const TControlBox box = ControlBox(i, j);
        result.Control.X = std::clamp(aCandidate.X, box.Left, box.Right);
        result.Control.Y = std::clamp(aCandidate.Y, box.Top, box.Bottom);
        const TCoordinatePoint p = result.Control;
        result.Straight = (p.X == a.X && p.X == b.X) || (p.Y == a.Y && p.Y == b.Y);
        const TQuadratic curve(a, p, b);
        // The sums and errors gather in locals: kept in registers, not in
        // memory each stored parameter might alias.
        TControlSums sums;
        double maximumError = 0;
        double runError = 0;

        const double polygon = std::sqrt((p.X - a.X) * (p.X - a.X) + (p.Y - a.Y) * (p.Y - a.Y)) +
                               std::sqrt((b.X - p.X) * (b.X - p.X) + (b.Y - p.Y) * (b.Y - p.Y));
        const double tolerance = NearestTolerance / std::max(1.0, polygon);
        const double count = double(j - i - 1);
        double previous = 0;
        double weighted = 0;
        double run = 0;
        for (qsizetype k = i + 1; k < j; ++k) {
            const double qx = fX[size_t(k)];
            const double qy = fY[size_t(k)];
            double& parameter = aParameters[size_t(k - i - 1)];
            double t = parameter;
            double d = 0;
            curve.Nearest(qx, qy, tolerance, t, d);
            // The pixels run along the curve: a pixel's nearest curve point is
            // taken no earlier than its predecessor's.
            if (t < previous) {
                t = previous;
                d = curve.SquaredDistance(qx, qy, t);
            }
            parameter = previous = t;
            maximumError = std::max(maximumError, d);
            // A run of errors at or above the floor, or none (0, which leaves
            // runError as it is). A select rather than a branch: whether a
            // point strays that far cannot be guessed.
            run = IfAtLeast(d, RunErrorFloor, run + d);
            runError = std::max(runError, run);
            const double w = Weight(i, j, k);
            weighted += d * w;
            sums.Add(w, t, a, b, qx, qy);
        }
        aSums = sums;
        result.MaximumError = maximumError;
        result.RunError = runError;
        result.Error = weighted / ((count + 1) * (count + 1));
        return result;
    }

    const TPixelContour& fPoints;
    qsizetype fCount;
    bool fOnEdge;
    double fMaximumError;
    int32_t fReparametrisations;
    // The ControlBox last worked out, for the many candidates of one curve.
    mutable TControlBox fBox{};
    mutable qsizetype fBoxStart = -1;
    mutable qsizetype fBoxEnd = -1;
    std::vector<double> fX;
    std::vector<double> fY;
    // The parameters of the points of the latest attempt, and of the attempt
    // chosen so far for the segment.
    std::vector<double> fParameters;
    std::vector<double> fChosenParameters;
    // The ends of the failed attempts of the segment being fitted.
    std::vector<qsizetype> fFailedEnds;
};

// --- Boundary placement --------------------------------------------------------------

// The unit normal on the ink side of the walk from a to b (ink on the right,
// y down); none where the walk comes back to where it was, as a thin spike
// does.
TCoordinatePoint InkSideNormal(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return {0, 0};
    return {-dy / length, dx / length};
}

// The step that moves the edges aPoint stands for one pixel into the ink: the
// edges are the chords to the points two before and two after it, which along a
// staircase follow the edge its steps stand for; where they turn, the step
// reaches where both moved edges meet, so a square corner stays square. A
// spike turns back on itself: its point moves no further than twice the step.
TCoordinatePoint InkwardStep(const TCoordinatePoint& aBefore, const TCoordinatePoint& aPoint,
                             const TCoordinatePoint& aAfter) {
    const TCoordinatePoint before = InkSideNormal(aBefore, aPoint);
    const TCoordinatePoint after = InkSideNormal(aPoint, aAfter);
    if ((before.X == 0 && before.Y == 0) || (after.X == 0 && after.Y == 0)) return {0, 0};
    const double miter = std::max(1.0 + before.X * after.X + before.Y * after.Y, 0.5);
    return {(before.X + after.X) / miter, (before.Y + after.Y) / miter};
}

// InkwardStep for every point of the contour.
std::vector<TCoordinatePoint> InkwardSteps(const TPixelContour& aContour) {
    const size_t n = aContour.size();
    std::vector<TCoordinatePoint> steps(n);
    for (size_t k = 0; k < n; ++k)
        steps[k] = InkwardStep(aContour[(k + n - 2) % n].Coordinate, aContour[k].Coordinate,
                               aContour[(k + 2) % n].Coordinate);
    return steps;
}

// A boundary point is placed from the greys across its edge where the chords
// NormalReach points either side of it turn by no more than about 25 degrees
// (the cosine StraightEdge).
constexpr size_t NormalReach = 4;
constexpr double StraightEdge = 0.9;

// InkSideNormal of the chord from a to b. Between pixel corners NormalReach
// steps apart it is one of a few, looked up rather than worked out again.
TCoordinatePoint ChordNormal(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    constexpr int32_t reach = int32_t(NormalReach);
    constexpr int32_t side = 2 * reach + 1;
    static const std::array<TCoordinatePoint, size_t(side * side)> normals = [] {
        std::array<TCoordinatePoint, size_t(side * side)> result;
        for (int32_t dy = -reach; dy <= reach; ++dy)
            for (int32_t dx = -reach; dx <= reach; ++dx)
                result[size_t((dy + reach) * side + dx + reach)] =
                    InkSideNormal({0, 0}, {double(dx), double(dy)});
        return result;
    }();
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    if (std::abs(dx) <= reach && std::abs(dy) <= reach) {
        const auto x = int32_t(dx), y = int32_t(dy);
        if (double(x) == dx && double(y) == dy)
            return normals[size_t((y + reach) * side + x + reach)];
    }
    return InkSideNormal(a, b);
}

// The pixel steps mark both ends of a short run at a round extreme, and a
// fitted curve has to end at each. Placed on the ink's edge, the points there
// follow one smooth curve: two marks at most CloseMarks points apart where the
// outline turns by less than about 45 degrees over SmoothReach points either
// side of each (the cosine SmoothTurn) become one halfway between them.
constexpr size_t CloseMarks = 5;
constexpr size_t SmoothReach = 3;
constexpr double SmoothTurn = 0.7;

void MergeCloseMarks(TPixelContour& aContour) {
    const size_t n = aContour.size();
    std::vector<size_t> marks;
    for (size_t k = 0; k < n; ++k)
        if (aContour[k].IsOncurve) marks.push_back(k);
    if (marks.size() <= 2 || n <= 2 * SmoothReach) return;
    const auto turnsSmoothly = [&](size_t k) {
        const TCoordinatePoint& p = aContour[k].Coordinate;
        const TCoordinatePoint& a = aContour[(k + n - SmoothReach) % n].Coordinate;
        const TCoordinatePoint& b = aContour[(k + SmoothReach) % n].Coordinate;
        const double ux = p.X - a.X, uy = p.Y - a.Y, vx = b.X - p.X, vy = b.Y - p.Y;
        const double lengths = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
        return lengths > 0 && ux * vx + uy * vy >= SmoothTurn * lengths;
    };
    for (size_t i = 0; i < marks.size(); ++i) {
        const size_t a = marks[i], b = marks[(i + 1) % marks.size()];
        if (!aContour[a].IsOncurve || !aContour[b].IsOncurve) continue;
        const size_t gap = (b + n - a) % n;
        if (gap == 0 || gap > CloseMarks || !turnsSmoothly(a) || !turnsSmoothly(b)) continue;
        aContour[a].IsOncurve = false;
        aContour[b].IsOncurve = false;
        aContour[(a + gap / 2) % n].IsOncurve = true;
        // The merged mark does not merge again.
        ++i;
    }
}

// The ink's edge across a line through a grey picture. Coverage is the share
// of a position's grey between the paper's and the ink's level, the levels
// interpolated between the four pixel centres around; outside the picture
// lies paper. Along a line that crosses one edge, ink after paper, the
// coverage summed from the paper to the ink is the length of the line that
// lies beyond the edge, whatever the blur, anti-aliasing or threshold. The
// line is walked from the boundary point outwards until the paper, and
// inwards until the ink; a stroke or a gap too thin to reach either ends the
// walk where it turns back (its middle), where half its ink or paper lies on
// either side.
class TEdgeProfile {
public:
    explicit TEdgeProfile(const TEdgeGreys& aGreys)
        : fBytes(aGreys.Bytes),
          fStride(size_t(aGreys.Stride)),
          fLevels(*aGreys.Levels),
          fWidth(aGreys.Width),
          fHeight(aGreys.Height),
          fPaper(aGreys.Paper),
          fScale(1.0 / double(aGreys.Paper - aGreys.Ink)) {}

    // The distance from aPoint along (aX, aY), a unit vector into the ink, to
    // the edge; false when the line meets no paper or no ink within reach.
    bool EdgeAlong(const TCoordinatePoint& aPoint, double aX, double aY, double& aDistance) const {
        // Left unset: the walks sample every position the sum below reads.
        std::array<double, 2 * Reach + 1> coverage;
        const auto at = [&](int32_t i) -> double& { return coverage[size_t(i + Reach)]; };
        const auto sample = [&](int32_t i) {
            return at(i) = Coverage(aPoint.X + aX * i * Step, aPoint.Y + aY * i * Step);
        };
        // Outwards to the paper, or to the middle of a thin gap.
        int32_t outer = 0;
        double lowest = sample(0);
        bool paper = false;
        for (int32_t i = 0; i >= -Reach; --i) {
            const double c = i == 0 ? at(0) : sample(i);
            if (c < lowest) lowest = c, outer = i;
            if (c <= Paper) {
                outer = i;
                paper = true;
                break;
            }
            if (c > lowest + TurnBack) {
                paper = true;
                break;
            }
        }
        // Inwards to the ink, or to the middle of a thin stroke.
        int32_t inner = 0;
        double highest = at(0);
        bool ink = false;
        for (int32_t i = 0; i <= Reach; ++i) {
            const double c = i == 0 ? at(0) : sample(i);
            if (c > highest) highest = c, inner = i;
            if (c >= Full) {
                inner = i;
                ink = true;
                break;
            }
            if (c < highest - TurnBack) {
                ink = true;
                break;
            }
        }
        if (!paper || !ink || inner <= outer) return false;
        double before = 0;
        for (int32_t i = outer; i < inner; ++i)
            before += (at(i) + at(i + 1)) / 2;
        aDistance = std::clamp((double(inner) - before) * Step, -Limit, Limit);
        return true;
    }

    // The unit vector along which the ink darkens most steeply around the
    // pixel corner aPoint, from the 4 x 4 pixels around it (a Sobel filter
    // reaching one pixel further); false where the greys are flat. Across a
    // corner it halves the angle between the edges, across a round stroke end
    // it points at the stroke's middle.
    bool InkwardSlope(const TCoordinatePoint& aPoint, double& aX, double& aY) const {
        static constexpr std::array<int32_t, 4> Offset = {-2, -1, 0, 1};
        static constexpr std::array<double, 4> Across = {-1, -2, 2, 1};
        static constexpr std::array<double, 4> Along = {1, 2, 2, 1};
        const int32_t x = int32_t(std::lround(aPoint.X));
        const int32_t y = int32_t(std::lround(aPoint.Y));
        double slopeX = 0, slopeY = 0;
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j) {
                const double ink = fPaper - Level(x + Offset[i], y + Offset[j]);
                slopeX += Across[i] * Along[j] * ink;
                slopeY += Across[j] * Along[i] * ink;
            }
        const double length = std::sqrt(slopeX * slopeX + slopeY * slopeY);
        if (!(length > 0)) return false;
        aX = slopeX / length;
        aY = slopeY / length;
        return true;
    }

private:
    // Samples every Step pixels, up to Reach of them either side of the point:
    // a boundary point lies within about a pixel of the edge it stands for,
    // and is moved by at most Limit.
    static constexpr int32_t Reach = 5;
    static constexpr double Step = 0.5;
    static constexpr double Limit = 1.0;
    // A coverage this far back from the highest (lowest) one reached ends a
    // walk in the middle of a thin stroke (gap).
    static constexpr double TurnBack = 0.25;
    // Coverage taken for the paper's and for the ink's: noise spreads both
    // levels, so that about half of either lies beyond them.
    static constexpr double Paper = 0.1;
    static constexpr double Full = 0.9;

    double Coverage(double aX, double aY) const {
        // Pixel centres lie at half pixels.
        const double u = aX - 0.5, v = aY - 0.5;
        const int32_t x = Floor(u), y = Floor(v);
        const double a = u - double(x), b = v - double(y);
        double topLeft, bottomLeft, topRight, bottomRight;
        // x or y of -1 lies outside too: the four would start before the row.
        if (x >= 0 && y >= 0 && x + 1 < fWidth && y + 1 < fHeight) {
            // All four within the picture: no range tests.
            const uint8_t* at = fBytes + size_t(y) * fStride + size_t(x);
            topLeft = fLevels[at[0]];
            topRight = fLevels[at[1]];
            bottomLeft = fLevels[at[fStride]];
            bottomRight = fLevels[at[fStride + 1]];
        } else {
            topLeft = Level(x, y);
            topRight = Level(x + 1, y);
            bottomLeft = Level(x, y + 1);
            bottomRight = Level(x + 1, y + 1);
        }
        const double grey = (1 - a) * ((1 - b) * topLeft + b * bottomLeft) +
                            a * ((1 - b) * topRight + b * bottomRight);
        return std::clamp((fPaper - grey) * fScale, 0.0, 1.0);
    }
    // std::floor for the positions a walk reaches, without a call.
    static int32_t Floor(double aValue) {
        const auto whole = int32_t(aValue);
        return double(whole) > aValue ? whole - 1 : whole;
    }
    double Level(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return fPaper;
        return fLevels[fBytes[size_t(y) * fStride + size_t(x)]];
    }

    const uint8_t* fBytes;
    size_t fStride;
    const std::array<uint8_t, 256>& fLevels;
    int32_t fWidth, fHeight;
    double fPaper;
    double fScale;
};

}  // namespace

std::unique_ptr<TTraceGrid> CreateWorkGrid(int32_t aWidth, int32_t aHeight) {
    return std::make_unique<TTraceGrid>(aWidth, aHeight);
}

QImage DrawWorkingBitmap(const QImage& aSource, int32_t aWidth, int32_t aHeight) {
    if (aSource.isNull() || aWidth <= 0 || aHeight <= 0) return QImage();
    // At its own size the source needs no painting, only its pixel format.
    if (aSource.size() == QSize(aWidth, aHeight))
        return aSource.convertToFormat(QImage::Format_ARGB32);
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

std::unique_ptr<TTraceGrid> GreyLevelGrid(const QImage& aBitmap, bool aInvert) {
    const QImage bitmap = Argb32(aBitmap);
    const int32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    // Every cell is loaded: the grid needs no paper inside its frame first.
    auto grid = std::make_unique<TTraceGrid>(width, height, TTraceGrid::TStart::FrameOnly);
    for (int32_t y = 0; y < height; ++y) {
        LoadGreyLine(reinterpret_cast<const QRgb*>(bitmap.constScanLine(y)), grid->Row(y), width,
                     aInvert);
    }
    return grid;
}

void LoadGreyLevels(const QImage& aBitmap, TTraceGrid& aGrid, bool aInvert) {
    const QImage bitmap = Argb32(aBitmap);
    const int32_t width = std::min(aGrid.Width(), int32_t(bitmap.width()));
    const int32_t height = std::min(aGrid.Height(), int32_t(bitmap.height()));
    for (int32_t y = 0; y < height; ++y) {
        LoadGreyLine(reinterpret_cast<const QRgb*>(bitmap.constScanLine(y)), aGrid.Row(y), width,
                     aInvert);
    }
}

std::unique_ptr<TTraceGrid> InkGrid(const uint8_t* aBytes, int32_t aWidth, int32_t aHeight) {
    // Every cell is loaded: the grid needs no paper inside its frame first.
    auto grid = std::make_unique<TTraceGrid>(aWidth, aHeight, TTraceGrid::TStart::FrameOnly);
    for (int32_t y = 0; y < aHeight; ++y) {
        const uint8_t* bytes = aBytes + size_t(y) * size_t(aWidth);
        uint8_t* row = grid->Row(y);
        for (int32_t x = 0; x < aWidth; ++x)
            row[x] = bytes[x] == 0 ? uint8_t(Ink) : uint8_t(Background);
    }
    return grid;
}

std::unique_ptr<TTraceGrid> ThresholdAndSmooth(std::unique_ptr<TTraceGrid> aGrid,
                                               uint8_t aThreshold, bool aInvert,
                                               int32_t aSmoothFilter) {
    const uint8_t threshold = aInvert ? uint8_t(255 - aThreshold) : aThreshold;
    const bool smooth = aSmoothFilter == 1 || aSmoothFilter == 2;
    // Paper (above the threshold) is background and the rest ink; the filters
    // smooth white paper and black ink instead.
    const uint8_t paper = smooth ? uint8_t(White) : uint8_t(Background);
    const uint8_t ink = smooth ? uint8_t(0) : uint8_t(Ink);
    // One pass over the whole grid, frame and all, in one straight run.
    uint8_t* cells = aGrid->Cells();
    const size_t count = aGrid->CellCount();
    for (size_t k = 0; k < count; ++k)
        cells[k] = cells[k] > threshold ? paper : ink;
    aGrid->ClearFrame();
    if (!smooth) return aGrid;
    return aSmoothFilter == 1 ? Smooth(*aGrid, Kernel3) : Smooth(*aGrid, Kernel5);
}

void ErodeOrDilate(TTraceGrid& aGrid, int32_t aErode) {
    const int64_t passes = aErode < 0 ? -int64_t(aErode) : int64_t(aErode);
    for (int64_t pass = 0; pass < passes; ++pass)
        ErodeOrDilatePass(aGrid, aErode > 0);
}

void CodeCorners(TTraceGrid& aGrid) {
    const int32_t width = aGrid.Width();
    const int32_t height = aGrid.Height();
    // Coded in place, row by row. A code depends only on which cells are
    // paper, and coding keeps paper 0 and ink above 0: cells already coded
    // read as they did before.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* above = aGrid.Row(y - 1);
        uint8_t* here = aGrid.Row(y);
        const uint8_t* below = aGrid.Row(y + 1);
        // A row without ink codes as paper, which it is already.
        if (!AnyInk(here, width)) continue;
        if (width < 16) {
            for (int32_t x = 0; x < width; ++x)
                here[x] = CornerCode(above, here, below, x);
            continue;
        }
        // Sixteen cells at a time, the last sixteen overlapping the ones
        // before, so that every cell is coded in the same straight pass. The
        // sixteen codes are all worked out before any is stored, so the grid
        // needs no test for overlapping the rows read.
        for (int32_t x = 0; x < width; x += 16) {
            const int32_t from = std::min(x, width - 16);
#if defined(__SSE2__)
            CornerCodes16(above, here, below, from);
#else
            std::array<uint8_t, 16> sixteen;
            for (int32_t k = 0; k < 16; ++k)
                sixteen[size_t(k)] = CornerCode(above, here, below, from + k);
            std::memcpy(here + from, sixteen.data(), sixteen.size());
#endif
        }
    }
}

std::vector<TPixelContour> TracePixelContours(TTraceGrid& aCodes, int64_t aMaxPoints) {
    std::vector<TPixelContour> contours;
    int64_t points = 0;
    const int32_t width = aCodes.Width();
    // Start pixels are taken row by row, left to right. Walks only use corners
    // up, so a cell passed over has none left when its turn comes.
    for (int32_t y = 0; y < aCodes.Height(); ++y) {
        const uint8_t* row = aCodes.Row(y);
        for (int32_t x = NextCornerCell(row, 0, width); x < width;
             x = NextCornerCell(row, x + 1, width)) {
            contours.push_back(WalkBoundary(aCodes, x, y));
            points += int64_t(contours.back().size());
            if (points > aMaxPoints)
                throw Exception(QStringLiteral("Too many pixel contour points"));
        }
    }
    return contours;
}

void MarkCorners(TPixelContour& aContour) {
    MarkRuns(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.X; });
    MarkRuns(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.Y; });
}

void ShiftBoundary(TPixelContour& aContour, double aShift) {
    if (aContour.size() < 5 || aShift == 0) return;
    const std::vector<TCoordinatePoint> steps = InkwardSteps(aContour);
    for (size_t k = 0; k < aContour.size(); ++k) {
        aContour[k].Coordinate.X += steps[k].X * aShift;
        aContour[k].Coordinate.Y += steps[k].Y * aShift;
    }
}

void PlaceBoundary(TPixelContour& aContour, const TEdgeGreys& aGreys, double aShift) {
    const size_t n = aContour.size();
    if (n < 5) return;
    if (aGreys.Bytes == nullptr || aGreys.Levels == nullptr || aGreys.Width <= 0 ||
        aGreys.Height <= 0 || aGreys.Stride < aGreys.Width || aGreys.Paper - aGreys.Ink <= 0 ||
        n <= 2 * NormalReach) {
        ShiftBoundary(aContour, aShift);
        return;
    }
    const TEdgeProfile profile(aGreys);
    std::vector<TCoordinatePoint> original(n);
    for (size_t k = 0; k < n; ++k)
        original[k] = aContour[k].Coordinate;
    // Indices up to a turn beyond the contour's end, wrapped.
    const auto wrap = [n](size_t k) { return k >= n ? k - n : k; };
    // The normal of the chord from each point NormalReach points on: the one
    // after a point and the one before the point NormalReach further.
    std::vector<TCoordinatePoint> chords(n);
    for (size_t k = 0; k < n; ++k)
        chords[k] = ChordNormal(original[k], original[wrap(k + NormalReach)]);
    for (size_t k = 0; k < n; ++k) {
        // The edge's normal from the chords NormalReach points either side: a
        // staircase of pixel steps follows its edge over a few steps. Where
        // the chords turn (a corner, a tight curve) a line across may meet
        // more than one edge, and the point moves as the boundary does on the
        // whole.
        const TCoordinatePoint& before = chords[wrap(k + n - NormalReach)];
        const TCoordinatePoint& after = chords[k];
        const double sumX = before.X + after.X, sumY = before.Y + after.Y;
        const double length = std::sqrt(sumX * sumX + sumY * sumY);
        double distance = 0, normalX = 0, normalY = 0;
        bool placed = false;
        if (before.X * after.X + before.Y * after.Y >= StraightEdge && length > 0) {
            normalX = sumX / length;
            normalY = sumY / length;
            placed = profile.EdgeAlong(original[k], normalX, normalY, distance);
        }
        // Where the steps turn, the greys' slope points across the edge near
        // the point: left where they were, these points would keep the pixel
        // steps' kinks beside neighbours on the true edge.
        if (!placed && profile.InkwardSlope(original[k], normalX, normalY))
            placed = profile.EdgeAlong(original[k], normalX, normalY, distance);
        TCoordinatePoint& point = aContour[k].Coordinate;
        if (placed) {
            point.X += normalX * distance;
            point.Y += normalY * distance;
            aContour[k].OnEdge = true;
        } else {
            const TCoordinatePoint step =
                InkwardStep(original[wrap(k + n - 2)], original[k], original[wrap(k + 2)]);
            point.X += step.X * aShift;
            point.Y += step.Y * aShift;
        }
    }
    MergeCloseMarks(aContour);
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

QImage PaintInk(const TTraceGrid& aGrid) {
    const int32_t width = aGrid.Width();
    const int32_t height = aGrid.Height();
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return image;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* cells = aGrid.Row(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x)
            line[x] = cells[x] >= Ink ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255);
    }
    return image;
}

}  // namespace qm::BitmapTrace
