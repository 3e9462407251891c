#include "template/generation/CellCutter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "rtl/MathUtils.h"
#include "template/generation/GridMap.h"
#include "template/generation/PageAnalysis.h"

namespace qm {

namespace {

int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

// std::llround without the library call: the nearest integer, halves away
// from zero, for |aValue| < 2^53.
int64_t RoundHalfAway(double aValue) {
    const int64_t i = int64_t(aValue);
    const double rest = aValue - double(i);  // exact
    return i + int64_t(rest >= 0.5) - int64_t(rest <= -0.5);
}

struct TOffset {
    int8_t dx, dy;
};
constexpr TOffset NeighbourOffsets[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

}  // namespace

TCellCutter::TCellCutter(const TAnalysedPage& aPage, int32_t aThreshold, TSmoothType aFilter,
                         bool aMeasureEdges, bool aStraighten)
    : fPage(aPage),
      fThreshold(aThreshold),
      fFilter(aFilter),
      fMeasureEdges(aMeasureEdges),
      fStraighten(aStraighten) {}

const TCutCell& TCellCutter::Cut(const TGridMap& aMap, const TCellGeometry& aCell) {
    fCell.Left = Nearest(aCell.Outer.Left);
    fCell.Top = Nearest(aCell.Outer.Top);
    fCell.Width = Nearest(aCell.Outer.Right) - fCell.Left + 1;
    fCell.Height = Nearest(aCell.Outer.Bottom) - fCell.Top + 1;
    if (fCell.Width <= 0 || fCell.Height <= 0) {
        fCell.Width = fCell.Height = 0;
        fCell.Image = QImage();
        fCell.EdgeGreys = QImage();
        fCell.EdgeShift = 0;
        return fCell;
    }
    StraightenCell(aMap);
    const int32_t w = fCell.Width;
    fCell.Ink.assign(size_t(w) * size_t(fCell.Height), 255);
    const int32_t x0 = std::max(Nearest(aCell.Inner.Left) - fCell.Left, 0);
    const int32_t x1 = std::min(Nearest(aCell.Inner.Right) - fCell.Left, w - 1);
    const int32_t y0 = std::max(Nearest(aCell.Inner.Top) - fCell.Top, 0);
    const int32_t y1 = std::min(Nearest(aCell.Inner.Bottom) - fCell.Top, fCell.Height - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const size_t row = size_t(y) * size_t(w);
        std::copy(fCellSource.begin() + ptrdiff_t(row + size_t(x0)),
                  fCellSource.begin() + ptrdiff_t(row + size_t(x1) + 1),
                  fCell.Ink.begin() + ptrdiff_t(row + size_t(x0)));
    }
    CleanCell(x0, y0, x1, y1);
    FilterCell();
    fCell.EdgeGreys = QImage();
    fCell.EdgeShift = fMeasureEdges ? MeasureEdgeShift() : 0.0;
    return fCell;
}

void TCellCutter::StraightenCell(const TGridMap& aMap) {
    const int32_t w = fCell.Width, h = fCell.Height;
    fCellSource.resize(size_t(w) * size_t(h));
    fCellFrame.resize(size_t(w) * size_t(h));
    if (aMap.Upright() || !fStraighten) {
        const bool inside = fCell.Left >= 0 && fCell.Top >= 0 && fCell.Left + w <= fPage.Width &&
                            fCell.Top + h <= fPage.Height;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* source = fCellSource.data() + size_t(y) * size_t(w);
            uint8_t* frame = fCellFrame.data() + size_t(y) * size_t(w);
            if (inside) {
                const uint8_t* row = fPage.Luminance.data() +
                                     size_t(y + fCell.Top) * size_t(fPage.Width) +
                                     size_t(fCell.Left);
                std::copy(row, row + w, source);
                fPage.Frame.BlackBytes(fCell.Left, y + fCell.Top, w, frame);
                continue;
            }
            for (int32_t x = 0; x < w; ++x) {
                source[x] = fPage.At(x + fCell.Left, y + fCell.Top);
                frame[x] = fPage.Frame.IsBlackS(x + fCell.Left, y + fCell.Top);
            }
        }
        return;
    }
    // The page position of every pixel centre, in 1/256 pixel from the centre
    // of the page's first pixel. The map is taken exactly every Span pixels of
    // a row and linearly between: a turned page's map is linear, and a
    // photograph's so nearly over a few pixels that the positions differ by
    // far less than their 1/256 step. Grey levels are interpolated between the
    // four page pixels around; the frame grid is taken at the nearest pixel.
    constexpr int32_t kSpan = TPageResampler::kSpan;
    const TPageResampler page(fPage.Luminance.data(), fPage.Width, fPage.Height);
    // In 1/65536 pixel, so that the steps add up to well under the 1/256.
    const auto fine = [](double aPage) { return RoundHalfAway((aPage - 0.5) * 65536.0); };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* source = fCellSource.data() + size_t(y) * size_t(w);
        uint8_t* frame = fCellFrame.data() + size_t(y) * size_t(w);
        const double rowY = fCell.Top + y + 0.5;
        double startX = 0, startY = 0;
        aMap.ToPage(fCell.Left + 0.5, rowY, startX, startY);
        for (int32_t x0 = 0; x0 < w; x0 += kSpan) {
            const int32_t n = std::min(kSpan, w - x0);
            double endX = 0, endY = 0;
            aMap.ToPage(fCell.Left + x0 + n + 0.5, rowY, endX, endY);
            TPageResampler::TSpan span;
            span.X = fine(startX);
            span.Y = fine(startY);
            // Over a whole span a product: dividing by a power of two is exact.
            const auto step = [n](double aDelta) {
                return RoundHalfAway(n == kSpan ? aDelta * (65536.0 / kSpan)
                                                : aDelta * 65536.0 / n);
            };
            span.StepX = step(endX - startX);
            span.StepY = step(endY - startY);
            span.Count = n;
            startX = endX;
            startY = endY;
            TPageResampler::TSpanBox box;
            if (!page.IsTurned(span, box) || !page.TurnedGreys(span, box, source + x0)) {
                page.Greys(span, source + x0);
                ResampleSpanFrame(span, frame + x0, true);
                continue;
            }
            // The page and frame rows a few cell rows further down are needed
            // soon; fetched now they are not waited for then.
            if (box.Bottom + 5 < fPage.Height) {
                const int32_t ahead = box.Top + 4;
                __builtin_prefetch(fPage.Luminance.data() + size_t(ahead) * size_t(fPage.Width) +
                                   size_t(box.Left));
                fPage.Frame.Prefetch(box.Left, ahead);
            }
            // Most spans lie away from every printed line.
            bool line = false;
            for (int32_t row = box.Top; row <= box.Bottom + 1 && !line; ++row)
                line = fPage.Frame.AnyBlackInRow(row, box.Left, box.Right + 1);
            if (line)
                ResampleSpanFrame(span, frame + x0, false);
            else
                std::fill(frame + x0, frame + x0 + n, uint8_t(0));
        }
    }
}

void TCellCutter::ResampleSpanFrame(const TPageResampler::TSpan& aSpan, uint8_t* aFrame,
                                    bool aChecked) const {
    for (int32_t k = 0; k < aSpan.Count; ++k) {
        // The position in 1/256 pixel, as the greys take it, then rounded.
        const int64_t px = (aSpan.X + k * aSpan.StepX + 128) >> 8;
        const int64_t py = (aSpan.Y + k * aSpan.StepY + 128) >> 8;
        const int32_t x = int32_t((px + 128) >> 8), y = int32_t((py + 128) >> 8);
        aFrame[k] = aChecked ? fPage.Frame.IsBlackS(x, y) : fPage.Frame.IsBlack(x, y);
    }
}

void TCellCutter::CleanCell(int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom) {
    const int32_t w = fCell.Width, h = fCell.Height, t = fThreshold;
    // The inner region's dark pixels are the ink; they grow into the rest of
    // the cell (the outer region) through dark pixels, stopping at its border,
    // at light pixels and at printed lines. Within the inner region the cell
    // is the page, so every dark pixel there is ink already and growth only
    // ever reaches the ring around it, from the ink on the inner region's edge.
    if (aLeft > aRight || aTop > aBottom || t <= 0 || t > 255) return;
    fCellVisited.assign(size_t(w) * size_t(h), 0);
    fStack.clear();
    const auto seed = [&](int32_t x, int32_t y) {
        if (fCell.Ink[size_t(y) * size_t(w) + size_t(x)] < t)
            fStack.push_back(uint32_t(y) * uint32_t(w) + uint32_t(x));
    };
    for (int32_t x = aLeft; x <= aRight; ++x) {
        seed(x, aTop);
        if (aBottom > aTop) seed(x, aBottom);
    }
    for (int32_t y = aTop + 1; y < aBottom; ++y) {
        seed(aLeft, y);
        if (aRight > aLeft) seed(aRight, y);
    }
    // The dark green the grown pixels are painted in (FF007F00): luminance 86.
    constexpr uint8_t Grown = (174 * 0x7F) >> 8;
    while (!fStack.empty()) {
        const uint32_t packed = fStack.back();
        fStack.pop_back();
        const int32_t x = int32_t(packed % uint32_t(w)), y = int32_t(packed / uint32_t(w));
        for (const TOffset& o : NeighbourOffsets) {
            const int32_t nx = x + o.dx, ny = y + o.dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (nx >= aLeft && nx <= aRight && ny >= aTop && ny <= aBottom) continue;
            const size_t i = size_t(ny) * size_t(w) + size_t(nx);
            if (fCellVisited[i] || fCellSource[i] >= t || fCellFrame[i]) continue;
            fCellVisited[i] = 1;
            fCell.Ink[i] = Grown;
            fStack.push_back(uint32_t(i));
        }
    }
}

void TCellCutter::FilterCell() {
    const int32_t w = fCell.Width, h = fCell.Height, t = fThreshold;
    // The filters read the cell as it was; without one it is thresholded in place.
    if (fFilter != stNone) fCellCopy = fCell.Ink;
    auto src = [&](const std::vector<uint8_t>& aFrom, int32_t x, int32_t y) -> int32_t {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 255
                                                    : aFrom[size_t(y) * size_t(w) + size_t(x)];
    };
    auto darkCount = [&](const std::vector<uint8_t>& aFrom, int32_t x, int32_t y) {
        int n = 0;
        for (const TOffset& o : NeighbourOffsets)
            n += src(aFrom, x + o.dx, y + o.dy) < t;
        return n;
    };
    // Grow or shrink with a count, from aFrom into aTo (0 black, 255 white).
    auto pass = [&](const std::vector<uint8_t>& aFrom, std::vector<uint8_t>& aTo, bool aGrow,
                    int aN) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool dark = src(aFrom, x, y) < t;
                const int darkN = darkCount(aFrom, x, y);
                bool black;
                if (aGrow)
                    black = dark || darkN >= aN;
                else
                    black = dark && (8 - darkN) < aN;
                aTo[size_t(y) * size_t(w) + size_t(x)] = black ? 0 : 255;
            }
    };
    static constexpr int Kernel[5][5] = {
        {1, 2, 4, 2, 1}, {2, 4, 6, 4, 2}, {4, 6, 8, 6, 4}, {2, 4, 6, 4, 2}, {1, 2, 4, 2, 1}};
    switch (fFilter) {
        case stNone:
            // Compared as bytes, many pixels a step.
            if (t <= 0) {
                std::fill(fCell.Ink.begin(), fCell.Ink.end(), uint8_t(255));
            } else {
                const uint8_t darkest = uint8_t(std::min(t, 256) - 1);
                for (uint8_t& pixel : fCell.Ink)
                    pixel = pixel <= darkest ? 0 : 255;
            }
            break;
        case stSmooth:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    auto d = [&](int dx, int dy) {
                        return int(src(fCellCopy, x + dx, y + dy) < t);
                    };
                    const int top = d(-1, -1) + d(0, -1) + d(1, -1);
                    const int bottom = d(-1, 1) + d(0, 1) + d(1, 1);
                    const int leftC = d(-1, -1) + d(-1, 0) + d(-1, 1);
                    const int rightC = d(1, -1) + d(1, 0) + d(1, 1);
                    bool black;
                    if ((((top == 3 && bottom == 0) || (top == 0 && bottom == 3)) && leftC == 1 &&
                         rightC == 1) ||
                        (((leftC == 3 && rightC == 0) || (leftC == 0 && rightC == 3)) && top == 1 &&
                         bottom == 1)) {
                        black = false;
                    } else {
                        int sum = 0;
                        for (const TOffset& o : NeighbourOffsets)
                            sum += src(fCellCopy, x + o.dx, y + o.dy);
                        black = sum / 8 > 200 ? false : src(fCellCopy, x, y) < t;
                    }
                    fCell.Ink[size_t(y) * size_t(w) + size_t(x)] = black ? 0 : 255;
                }
            break;
        case stSuper:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int ky = 0; ky < 5; ++ky)
                        for (int kx = 0; kx < 5; ++kx)
                            sum += Kernel[ky][kx] * src(fCellCopy, x + kx - 2, y + ky - 2);
                    fCell.Ink[size_t(y) * size_t(w) + size_t(x)] = sum / 84 < t ? 0 : 255;
                }
            break;
        case stExtreme:
            pass(fCellCopy, fCell.Ink, true, 1);
            pass(fCell.Ink, fCellCopy, false, 3);
            pass(fCellCopy, fCell.Ink, false, 1);
            pass(fCell.Ink, fCellCopy, true, 3);
            pass(fCellCopy, fCell.Ink, true, 4);
            break;
    }
    fCell.Image = QImage(w, h, QImage::Format_ARGB32);
    for (int32_t y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(fCell.Image.scanLine(y));
        const uint8_t* cell = fCell.Ink.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x)
            line[x] = cell[x] ? 0xFFFFFFFF : 0xFF000000;
    }
}

// The ink of a grey picture fades over a pixel or two at its edges (a pen's
// anti-aliased rim, a scanner's blur); the threshold puts the cell's boundary
// where the fading crosses it, outside the half-ink line when the threshold is
// near the paper's level (200 on white paper) and inside it when it is near
// the ink's. The grey levels hold the ink's true amount: each pixel covered by
// (paper - grey) / (paper - ink). The boundary lies the difference between the
// filtered cell's ink pixels and that amount, spread over the boundary's
// length, away from where it should. The paper's level is the median of the
// cell's light pixels, the ink's the median of the ink pixels whose eight
// neighbours are ink too (the darkest tenth of the ink when there are none);
// the amount is summed over the ink and two pixels around it, printed lines
// left out. The boundary's length is its pixel edges times pi / 4, their mean
// ratio to a curve's length over all directions.
double TCellCutter::MeasureEdgeShift() {
    const int32_t w = fCell.Width, h = fCell.Height;
    if (w <= 0 || h <= 0) return 0;
    // The ink as 1s with two rows and columns of paper around, so that the
    // neighbours of every cell pixel can be read without range tests.
    const int32_t pw = w + 4;
    fEdgeInk.assign(size_t(pw) * size_t(h + 4), 0);
    // Whether a row holds ink: most of a cell's rows are paper, and the
    // passes below leave those alone.
    fEdgeRowInk.assign(size_t(h), 0);
    // The light pixels' levels, counted in four tallies by column: on plain
    // paper every pixel adds to the same level, and one tally would make each
    // count wait for the one before.
    std::array<std::array<int32_t, 256>, 4> lightBy{};
    const int32_t threshold = fThreshold;
    std::vector<uint8_t> takes(size_t(w), 0);
    // The light test in bytes, so that it runs many pixels a step; above 255
    // no pixel is light, and the row's 1s stay 0s.
    const uint8_t lightFrom = uint8_t(std::clamp(threshold, 0, 255));
    const uint8_t anyLight = threshold <= 255 ? 1 : 0;
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = size_t(y) * size_t(w);
        const uint8_t* cell = fCell.Ink.data() + row;
        const uint8_t* source = fCellSource.data() + row;
        const uint8_t* frame = fCellFrame.data() + row;
        uint8_t* ink = fEdgeInk.data() + size_t(y + 2) * size_t(pw) + 2;
        if (std::memchr(cell, 0, size_t(w)) != nullptr) {
            fEdgeRowInk[size_t(y)] = 1;
            for (int32_t x = 0; x < w; ++x)
                ink[x] = uint8_t(cell[x] == 0);
        }
        // Every pixel adds 1 or 0 to its tally: no branch to mispredict. The
        // 1s and 0s are found for the whole row first, many bytes at a time.
        for (int32_t x = 0; x < w; ++x)
            takes[size_t(x)] =
                uint8_t((cell[x] != 0) & (source[x] >= lightFrom) & (frame[x] == 0) & anyLight);
        const auto count = [&](int32_t x, std::array<int32_t, 256>& aTally) {
            aTally[source[x]] += takes[size_t(x)];
        };
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) {
            count(x, lightBy[0]);
            count(x + 1, lightBy[1]);
            count(x + 2, lightBy[2]);
            count(x + 3, lightBy[3]);
        }
        for (; x < w; ++x)
            count(x, lightBy[size_t(x & 3)]);
    }
    std::array<int32_t, 256> light{}, deep{}, all{};
    int64_t inkCount = 0, edges = 0, lightCount = 0, deepCount = 0;
    for (size_t g = 0; g < 256; ++g) {
        light[g] = lightBy[0][g] + lightBy[1][g] + lightBy[2][g] + lightBy[3][g];
        lightCount += light[g];
    }
    for (int32_t y = 0; y < h; ++y) {
        if (!fEdgeRowInk[size_t(y)]) continue;
        const uint8_t* ink = fEdgeInk.data() + size_t(y + 2) * size_t(pw) + 2;
        const uint8_t* above = ink - pw;
        const uint8_t* below = ink + pw;
        for (int32_t x = 0; x < w; ++x) {
            // Paper mostly: eight pixels at a time.
            uint64_t eight = 0;
            if (x + 8 <= w && (std::memcpy(&eight, ink + x, 8), eight == 0)) {
                x += 7;
                continue;
            }
            if (ink[x] == 0) continue;
            const uint8_t grey = fCellSource[size_t(y) * size_t(w) + size_t(x)];
            ++inkCount;
            ++all[grey];
            const int32_t sides = ink[x - 1] + ink[x + 1] + above[x] + below[x];
            edges += 4 - sides;
            if (sides == 4 && above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1] == 4) {
                ++deep[grey];
                ++deepCount;
            }
        }
    }
    if (inkCount == 0 || edges == 0 || lightCount == 0) return 0;
    auto level = [](const std::array<int32_t, 256>& aCounts, int64_t aRank) {
        int64_t seen = 0;
        for (int32_t g = 0; g < 256; ++g) {
            seen += aCounts[size_t(g)];
            if (seen > aRank) return g;
        }
        return 255;
    };
    const int32_t paper = level(light, lightCount / 2);
    const int32_t inkLevel = deepCount > 0 ? level(deep, deepCount / 2) : level(all, inkCount / 10);
    if (paper - inkLevel < 16) return 0;
    fCell.EdgePaper = uint8_t(paper);
    fCell.EdgeInkLevel = uint8_t(inkLevel);
    fCell.EdgeGreys = QImage(w, h, QImage::Format_Grayscale8);
    // Within two pixels of the ink (its rim, whose grey belongs to it): the
    // ink widened by two columns, then by two rows.
    fEdgeNear.assign(size_t(w) * size_t(h + 4), 0);
    for (int32_t y = 0; y < h; ++y) {
        if (!fEdgeRowInk[size_t(y)]) continue;
        const uint8_t* ink = fEdgeInk.data() + size_t(y + 2) * size_t(pw);
        uint8_t* wide = fEdgeNear.data() + size_t(y + 2) * size_t(w);
        for (int32_t x = 0; x < w; ++x)
            wide[x] = ink[x] | ink[x + 1] | ink[x + 2] | ink[x + 3] | ink[x + 4];
    }
    int64_t amount = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* wide = fEdgeNear.data() + size_t(y) * size_t(w);
        const size_t row = size_t(y) * size_t(w);
        const uint8_t* source = fCellSource.data() + row;
        const uint8_t* frame = fCellFrame.data() + row;
        uint8_t* greys = fCell.EdgeGreys.scanLine(y);
        // Two rows or more from any ink: paper throughout.
        const auto inkRow = [&](int32_t aRow) {
            return aRow >= 0 && aRow < h && fEdgeRowInk[size_t(aRow)] != 0;
        };
        if (!(inkRow(y - 2) || inkRow(y - 1) || inkRow(y) || inkRow(y + 1) || inkRow(y + 2))) {
            std::fill(greys, greys + w, uint8_t(paper));
            continue;
        }
        int32_t sum = 0;  // at most 255 * w
        for (int32_t x = 0; x < w; ++x) {
            const int32_t near =
                wide[x] | wide[x + w] | wide[x + 2 * w] | wide[x + 3 * w] | wide[x + 4 * w];
            // All ones where the pixel counts, without a branch.
            const int32_t take = -(near & int32_t(frame[x] == 0));
            const int32_t darker = (paper - source[x]) & take;
            sum += darker;
            greys[x] = uint8_t(paper - darker);
        }
        amount += sum;
    }
    const double shift = (double(inkCount) - double(amount) / double(paper - inkLevel)) /
                         (double(edges) * M_PI / 4.0);
    // Both sides of a one-pixel stroke move: it keeps a tenth of a pixel.
    return std::clamp(shift, -0.45, 0.45);
}

}  // namespace qm
