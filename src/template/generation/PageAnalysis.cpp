#include "template/generation/PageAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/settings/AppSettings.h"
#include "fontdata/types/Geometry.h"
#include "rtl/MathUtils.h"
#include "template/generation/GridMap.h"
#include "template/model/FontTemplate.h"
#include "template/pages/TemplatePainter.h"

namespace qm {

namespace {

// Nearest integer, a half to the even neighbour.
int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

// The 36 offsets of the disc of radius 3 without its centre, row by row:
// the disc bridges gaps of up to two pixels in the printed lines.
struct TOffset {
    int8_t dx, dy;
};
constexpr std::array<TOffset, 36> DiscOffsets = [] {
    std::array<TOffset, 36> result{};
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        const int reach = (dy == -3 || dy == 3) ? 1 : (dy == -2 || dy == 2) ? 2 : 3;
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx != 0 || dy != 0) result[n++] = {int8_t(dx), int8_t(dy)};
    }
    return result;
}();

inline uint8_t LuminanceOf(QRgb aColor) {
    return uint8_t((61 * qRed(aColor) + 174 * qGreen(aColor) + 21 * qBlue(aColor)) >> 8);
}

// How far into a profile of grey levels, read from the paper outside into a
// printed line, the line's edge lies, in pixels from the profile's start; -1
// when the profile shows no clear edge. The paper's level is that of the
// first pixels, the ink's that of the darkest pixel of the first dark run, and
// every pixel before that one adds the share of it that is paper: the edge
// lies where the line's ink amount puts it, whatever the threshold, the pen's
// anti-aliasing or a scanner's blur.
double EdgeInProfile(const uint8_t* aGrey, int32_t aCount) {
    constexpr int32_t Lead = 4;
    if (aCount <= Lead + 1) return -1;
    int32_t paperSum = 0, paperLow = 255, paperHigh = 0;
    for (int32_t k = 0; k < Lead; ++k) {
        paperSum += aGrey[k];
        paperLow = std::min<int32_t>(paperLow, aGrey[k]);
        paperHigh = std::max<int32_t>(paperHigh, aGrey[k]);
    }
    const double paper = paperSum / double(Lead);
    const int32_t darkest = *std::min_element(aGrey, aGrey + aCount);
    if (paperHigh - paperLow > 40 || paper - darkest < 48) return -1;
    const double middle = (paper + darkest) / 2.0;
    int32_t first = 0;
    while (first < aCount && aGrey[first] >= middle)
        ++first;
    if (first < Lead) return -1;
    int32_t deepest = first;
    for (int32_t k = first; k < aCount && aGrey[k] < middle; ++k)
        if (aGrey[k] < aGrey[deepest]) deepest = k;
    const double ink = aGrey[deepest];
    double distance = 0;
    for (int32_t k = 0; k < deepest; ++k)
        distance += std::clamp((aGrey[k] - ink) / (paper - ink), 0.0, 1.0);
    return distance;
}

// A straight side of the frame fitted through edge points: across = A + B x
// along (y of x for the top and bottom sides, x of y for the left and right).
struct TSideLine {
    double A = 0, B = 0;
};

// The least-squares line through the points, fitted again without those more
// than a pixel off the first fit (a stroke that touches the frame, a speck);
// false when fewer than half of the points remain.
bool FitSide(const std::vector<std::pair<double, double>>& aPoints, TSideLine& aLine) {
    const auto fit = [](const std::vector<std::pair<double, double>>& aFrom, TSideLine& aTo) {
        const double n = double(aFrom.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : aFrom) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double den = n * sxx - sx * sx;
        if (n < 2 || den <= 0) return false;
        aTo.B = (n * sxy - sx * sy) / den;
        aTo.A = (sy - aTo.B * sx) / n;
        return true;
    };
    const size_t wanted = std::max<size_t>(4, aPoints.size() / 2);
    if (aPoints.size() < wanted || !fit(aPoints, aLine)) return false;
    std::vector<std::pair<double, double>> kept;
    for (const auto& [x, y] : aPoints)
        if (std::abs(y - (aLine.A + aLine.B * x)) <= 1.0) kept.emplace_back(x, y);
    return kept.size() >= wanted && fit(kept, aLine);
}

// The corner walks give up beyond this share of the page's longer side.
constexpr double kCornerReach = 0.7;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Without a printed layout, the grid's left and right edges lie this share of
// the frame's width inside it.
constexpr double kGridInset = 0.001;

}  // namespace

TPageAnalysis::TPageAnalysis(const TFontTemplate& aTemplate, const TAppSettings& aSettings,
                             std::function<bool()> aCancelled)
    : fTemplate(aTemplate), fSettings(aSettings), fCancelled(std::move(aCancelled)) {}

int32_t TPageAnalysis::FrameThreshold(int32_t aThreshold) {
    return aThreshold < 200 ? (aThreshold + 200) / 2 : aThreshold + 1;
}

int32_t TPageAnalysis::Load(const QImage& aPage, int32_t aThreshold) {
    fPage.Frame.SetSize(aPage.width(), aPage.height());
    const QImage page =
        aPage.format() == QImage::Format_ARGB32 || aPage.format() == QImage::Format_RGB32
            ? aPage
            : aPage.convertToFormat(QImage::Format_ARGB32);
    fPage.Width = page.width();
    fPage.Height = page.height();
    fPage.Luminance.resize(size_t(fPage.Width) * size_t(fPage.Height));
    // The width in a local: the stores into the bytes could otherwise
    // change the member, and the row would not be converted in vectors.
    const int32_t width = fPage.Width;
    for (int32_t y = 0; y < fPage.Height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uint8_t* target = fPage.Luminance.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            target[x] = LuminanceOf(line[x]);
    }
    return aThreshold == -1 ? DetectThreshold(page) : aThreshold;
}

TTemplateError TPageAnalysis::FindGrid(int32_t aThreshold, TTemplateFrameInfo& aFrame) {
    TDarkComponentInfo info;
    if (!FindTemplateFrame(FrameThreshold(aThreshold), info))
        return Cancelled() ? TTemplateError::None : TTemplateError::NoFrame;
    if (Cancelled()) return TTemplateError::None;
    // A frame whose ink reaches the picture's edge may go on beyond it: a
    // side or a corner cut off gives a grid that is not the printed one (the
    // corners found are where the picture ends), however straight it looks.
    if (info.MinX == 0 || info.MinY == 0 || info.MaxX == fPage.Width - 1 ||
        info.MaxY == fPage.Height - 1)
        return TTemplateError::FrameOffPicture;
    const TTemplateError corners = FindCorners(aFrame);
    if (Cancelled()) return TTemplateError::None;
    if (corners != TTemplateError::None) return corners;
    return aFrame.Skew >= kMaximumSkew ? TTemplateError::Skewed : TTemplateError::None;
}

int32_t TPageAnalysis::DetectThreshold(const QImage& aPage) {
    if (aPage.format() != QImage::Format_ARGB32 && aPage.format() != QImage::Format_RGB32)
        return DetectThreshold(aPage.convertToFormat(QImage::Format_ARGB32));
    const int32_t w = aPage.width(), h = aPage.height();
    const int32_t x0 = Nearest(w * 0.25), x1 = std::min(Nearest(w * 0.75), w - 1);
    const int32_t y0 = Nearest(h * 0.25), y1 = std::min(Nearest(h * 0.75), h - 1);
    int64_t sum = 0, light = 0, colourfulLight = 0, middle = 0, colourfulMiddle = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(aPage.constScanLine(y));
        for (int32_t x = x0; x <= x1; ++x) {
            const QRgb c = line[x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const int l = LuminanceOf(c);
            const int differing =
                (std::abs(r - g) > 32) + (std::abs(r - b) > 32) + (std::abs(g - b) > 32);
            const bool colourful = differing >= 1 && (std::abs(r - g) > 32 ||
                                                      std::abs(r - b) > 32 || std::abs(g - b) > 32);
            if (l > 160) {
                sum += l;
                ++light;
                if (colourful) ++colourfulLight;
            } else if (l > 80) {
                ++middle;
                if (colourful) ++colourfulMiddle;
            }
        }
    }
    if (light == 0) return 128;
    const int64_t a = sum / light;
    if (a < 224) return 130;
    const bool colouredPaper = double(colourfulLight) / double(light) > 0.01 && middle > 0;
    const bool colouredGrey = middle > 0 && double(colourfulMiddle) / double(middle) > 0.5;
    if (a < 240) return colouredPaper ? (colouredGrey ? 150 : 140) : 170;
    return colouredPaper ? (colouredGrey ? 170 : 150) : 200;
}

void TPageAnalysis::FloodDarkComponent(int32_t aX, int32_t aY, int32_t aThreshold,
                                       TDarkComponentInfo& aInfo) {
    aInfo = TDarkComponentInfo{aX, aY, 1, aX, aX, aY, aY, false, aY};
    const int32_t w = fPage.Width, h = fPage.Height;
    const double cx0 = w * 0.25, cx1 = w * 0.75, cy0 = h * 0.25, cy1 = h * 0.75;
    // The disc's offsets within the luminance rows.
    std::array<ptrdiff_t, DiscOffsets.size()> steps;
    for (size_t i = 0; i < DiscOffsets.size(); ++i)
        steps[i] = ptrdiff_t(DiscOffsets[i].dy) * w + DiscOffsets[i].dx;
    const uint8_t* luminance = fPage.Luminance.data();
    const auto take = [&](int32_t nx, int32_t ny) {
        fPage.Frame.SetBlack(nx, ny);
        fStack.push_back(uint32_t(ny) * uint32_t(w) + uint32_t(nx));
        ++aInfo.Count;
        if (nx < aInfo.MinX || (nx == aInfo.MinX && ny < aInfo.FirstY)) aInfo.FirstY = ny;
        aInfo.MinX = std::min(aInfo.MinX, nx);
        aInfo.MaxX = std::max(aInfo.MaxX, nx);
        aInfo.MinY = std::min(aInfo.MinY, ny);
        aInfo.MaxY = std::max(aInfo.MaxY, ny);
        if (nx >= cx0 && nx <= cx1 && ny >= cy0 && ny <= cy1) aInfo.Central = true;
    };
    // Every pixel taken stays in the list, which ends as the component.
    fStack.clear();
    fPage.Frame.SetBlack(aX, aY);
    fStack.push_back(uint32_t(aY) * uint32_t(w) + uint32_t(aX));
    for (size_t next = 0; next < fStack.size(); ++next) {
        const uint32_t packed = fStack[next];
        const int32_t x = int32_t(packed % uint32_t(w)), y = int32_t(packed / uint32_t(w));
        if (x >= 3 && y >= 3 && x < w - 3 && y < h - 3) {
            // The whole disc lies on the page: no range tests.
            const uint8_t* centre = luminance + packed;
            for (size_t i = 0; i < DiscOffsets.size(); ++i) {
                if (centre[steps[i]] >= aThreshold) continue;
                const int32_t nx = x + DiscOffsets[i].dx, ny = y + DiscOffsets[i].dy;
                if (!fPage.Frame.IsBlack(nx, ny)) take(nx, ny);
            }
            continue;
        }
        for (const TOffset& o : DiscOffsets) {
            const int32_t nx = x + o.dx, ny = y + o.dy;
            // Outside the page reads as the white outer colour: never dark.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (luminance[size_t(ny) * size_t(w) + size_t(nx)] >= aThreshold) continue;
            if (!fPage.Frame.IsBlack(nx, ny)) take(nx, ny);
        }
    }
}

bool TPageAnalysis::FindTemplateFrame(int32_t aThreshold, TDarkComponentInfo& aInfo) {
    const int32_t threshold = aThreshold;
    const int32_t w = fPage.Width, h = fPage.Height;
    fPage.Frame.Clear(TBlackAndWhiteGrid::White);
    int32_t bestCount = 0, bestX = 0, bestY = 0;
    TDarkComponentInfo info;
    // Row by row, which reads the page in memory order; among components of
    // equal size the one a column-by-column scan would meet first wins, so
    // that the choice does not hang on the order of the scan.
    for (int32_t y = 0; y < h; ++y) {
        if (Cancelled()) return false;
        const uint8_t* line = fPage.Luminance.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            if (line[x] >= threshold) continue;
            if (fPage.Frame.IsBlack(x, y)) continue;
            FloodDarkComponent(x, y, threshold, info);
            if (info.MaxX - info.MinX > w * 0.5 && info.MaxY - info.MinY > h * 0.5 &&
                info.Central &&
                (info.Count > bestCount ||
                 (info.Count == bestCount &&
                  std::pair(info.MinX, info.FirstY) < std::pair(bestX, bestY)))) {
                bestCount = info.Count;
                bestX = info.MinX;
                bestY = info.FirstY;
                aInfo = info;
                fFrameComponent.swap(fStack);
            }
        }
    }
    if (bestCount == 0) return false;
    aInfo.StartX = bestX;
    aInfo.StartY = bestY;
    // The grid keeps the frame alone.
    fPage.Frame.Clear(TBlackAndWhiteGrid::White);
    for (const uint32_t packed : fFrameComponent)
        fPage.Frame.SetBlack(int32_t(packed % uint32_t(w)), int32_t(packed / uint32_t(w)));
    fFrameComponent = {};
    return true;
}

TTemplateError TPageAnalysis::FindCorners(TTemplateFrameInfo& aFrame) {
    const int32_t w = fPage.Frame.Width(), h = fPage.Frame.Height();
    const int32_t n = Nearest(std::max(w, h) * kCornerReach);
    // The walks read the grid through IsBlackS: beyond its edges is paper.
    fPage.Frame.SetOuterColor(TBlackAndWhiteGrid::White);
    // Start of each walk on the corner's top or bottom edge and its step.
    struct TWalk {
        TFrameCorner* Corner;
        bool Right, Bottom;
    };
    const TWalk walks[4] = {{&aFrame.TopLeft, false, false},
                            {&aFrame.BottomLeft, false, true},
                            {&aFrame.TopRight, true, false},
                            {&aFrame.BottomRight, true, true}};
    for (const TWalk& walk : walks) {
        for (int32_t d = 0; d <= n && !walk.Corner->Found; ++d) {
            // (d - j, j) from the corner's top-left view, mirrored per corner.
            for (int32_t j = 0; j <= d; ++j) {
                const int32_t dx = d - j, dy = j;
                const int32_t x = walk.Right ? w - 1 - dx : dx;
                const int32_t y = walk.Bottom ? h - 1 - dy : dy;
                // A window of radius 0: the pixel itself, qualifying when dark.
                if (fPage.Frame.IsBlackS(x, y)) {
                    walk.Corner->Found = true;
                    walk.Corner->X = walk.Right ? x + 1 : x;
                    walk.Corner->Y = walk.Bottom ? y + 1 : y;
                    break;
                }
            }
        }
        if (Cancelled()) return TTemplateError::None;
    }
    aFrame.Found = aFrame.TopLeft.Found && aFrame.BottomLeft.Found && aFrame.TopRight.Found &&
                   aFrame.BottomRight.Found;
    if (!aFrame.Found) return TTemplateError::CornerMissing;
    auto angle = [](const TFrameCorner& a, const TFrameCorner& b) {
        return PointAngle(TCoordinatePoint{double(a.X), double(a.Y)},
                          TCoordinatePoint{double(b.X), double(b.Y)}) *
               kDegreesPerRadian;
    };
    const double a[4] = {angle(aFrame.TopLeft, aFrame.BottomLeft),
                         angle(aFrame.TopRight, aFrame.BottomRight),
                         angle(aFrame.TopLeft, aFrame.TopRight) - 90.0,
                         angle(aFrame.BottomLeft, aFrame.BottomRight) - 90.0};
    const double m = (a[0] + a[1] + a[2] + a[3]) / 4.0;
    aFrame.Skew = 0;
    for (double ai : a)
        aFrame.Skew = std::max(aFrame.Skew, std::abs(m - ai));
    // The grid's place within the frame's printed ink, from the printed layout:
    // the ruled lines are centred on the grid's edges, and the last row may end
    // a little above the frame's bottom. Without a layout (margins that leave
    // no page) the grid is the frame below the header.
    const TPaintedPage layout =
        TemplatePageLayout(fTemplate, TTemplatePageSetup::FromSettings(fSettings));
    double u0 = kGridInset, u1 = 1.0 - kGridInset, v0 = fTemplate.PageHeader(), v1 = 1.0;
    if (layout.HasGrid && layout.FrameInk.width() > 0 && layout.FrameInk.height() > 0) {
        const QRectF& ink = layout.FrameInk;
        u0 = (layout.Grid.left() - ink.left()) / ink.width();
        u1 = (layout.Grid.right() - ink.left()) / ink.width();
        v0 = (layout.Grid.top() - ink.top()) / ink.height();
        v1 = (layout.Grid.bottom() - ink.top()) / ink.height();
    }
    TTemplateFrameInfo edges = aFrame;
    MeasureFrameEdges(edges);
    // Through the same projective map as the cells: on a photographed page the
    // fractions along a side are foreshortened.
    const TGridMap ink(edges);
    if (!ink.Valid()) return TTemplateError::NoCrossing;
    // Exact: a rounded corner would move every cell by up to half a pixel.
    ink.AtFractions(u0, v0, aFrame.TopLeft.X, aFrame.TopLeft.Y);
    ink.AtFractions(u1, v0, aFrame.TopRight.X, aFrame.TopRight.Y);
    ink.AtFractions(u0, v1, aFrame.BottomLeft.X, aFrame.BottomLeft.Y);
    ink.AtFractions(u1, v1, aFrame.BottomRight.X, aFrame.BottomRight.Y);
    return TTemplateError::None;
}

// The corners the walks found lie on the frame's ink, but where two lines
// meet in a notch they sit on one line's outer edge and the other's inner
// one. Each side is measured instead: its outer edge at points along its
// middle four fifths, from the grey levels across it (EdgeInProfile), and a
// straight line fitted through them; the corners are where the lines cross.
// A side that gives too few clear points keeps the line between its corners.
void TPageAnalysis::MeasureFrameEdges(TTemplateFrameInfo& aFrame) const {
    const int32_t reach = 4 + Nearest(std::max(fPage.Width, fPage.Height) * 0.004);
    constexpr int32_t Samples = 41;
    std::vector<uint8_t> profile(size_t(2 * reach));
    // aAcross: the side runs along x (top, bottom); aOutward: the outside lies
    // towards larger coordinates (bottom, right).
    const auto side = [&](const TFrameCorner& aFrom, const TFrameCorner& aTo, bool aAcross,
                          bool aOutward, TSideLine& aLine) {
        std::vector<std::pair<double, double>> points;
        for (int32_t i = 0; i < Samples; ++i) {
            const double f = 0.1 + 0.8 * i / (Samples - 1);
            const double x = aFrom.X + f * (aTo.X - aFrom.X), y = aFrom.Y + f * (aTo.Y - aFrom.Y);
            const int32_t along = int32_t(std::floor(aAcross ? x : y));
            const int32_t expected = int32_t(std::floor(aAcross ? y : x));
            const int32_t start = aOutward ? expected + reach - 1 : expected - reach;
            const int32_t step = aOutward ? -1 : 1;
            for (int32_t k = 0; k < int32_t(profile.size()); ++k) {
                const int32_t at = start + k * step;
                profile[size_t(k)] = aAcross ? fPage.At(along, at) : fPage.At(at, along);
            }
            const double distance = EdgeInProfile(profile.data(), int32_t(profile.size()));
            if (distance < 0) continue;
            const double edge = aOutward ? start + 1 - distance : start + distance;
            points.emplace_back(along + 0.5, edge);
        }
        if (FitSide(points, aLine)) return;
        // The line through the two corners.
        const double from = aAcross ? aFrom.X : aFrom.Y, to = aAcross ? aTo.X : aTo.Y;
        const double fromAcross = aAcross ? aFrom.Y : aFrom.X, toAcross = aAcross ? aTo.Y : aTo.X;
        aLine.B = to != from ? (toAcross - fromAcross) / (to - from) : 0;
        aLine.A = fromAcross - aLine.B * from;
    };
    TSideLine top, bottom, left, right;
    side(aFrame.TopLeft, aFrame.TopRight, true, false, top);
    side(aFrame.BottomLeft, aFrame.BottomRight, true, true, bottom);
    side(aFrame.TopLeft, aFrame.BottomLeft, false, false, left);
    side(aFrame.TopRight, aFrame.BottomRight, false, true, right);
    // y = a + b x crossed with x = c + d y.
    const auto cross = [&](const TSideLine& aRow, const TSideLine& aColumn, TFrameCorner& aCorner) {
        const double den = 1.0 - aColumn.B * aRow.B;
        if (std::abs(den) < 1e-9) return;
        const double x = (aColumn.A + aColumn.B * aRow.A) / den;
        const double y = aRow.A + aRow.B * x;
        // A crossing far from the walk's corner means the lines are not the
        // frame's: the corner stays.
        if (std::abs(x - aCorner.X) > reach || std::abs(y - aCorner.Y) > reach) return;
        aCorner.X = x;
        aCorner.Y = y;
    };
    cross(top, left, aFrame.TopLeft);
    cross(top, right, aFrame.TopRight);
    cross(bottom, left, aFrame.BottomLeft);
    cross(bottom, right, aFrame.BottomRight);
}

}  // namespace qm
