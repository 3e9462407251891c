/*
 * Works out side bearings for a font from pictures of its glyphs. Each glyph is drawn at 200
 * pixels per em and reduced to the outermost ink column of every inked row on both sides; pairs of
 * such rasters are then moved apart or together until the weighted distance between their facing
 * edges meets a target gap. These pair distances are cached per glyph pair and averaged over
 * groups of characters into left and right bearings, group after group, as later groups build on
 * the averages of earlier ones. The bearings are then corrected and, where ink would come too
 * close, widened. Drawing, caches and memo are handled on the calling thread, while scanning
 * bitmaps and measuring pairs run on a parallel loop.
 */
#include "template/metrics/OpticalMetrics.h"
#include "template/metrics/SideGrowth.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/language/LanguageManager.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/GlyphClass.h"
#include "rtl/MathUtils.h"
#include "template/metrics/EdgeDistanceTable.h"
#include "template/metrics/OpticalPairMemo.h"
#include "template/metrics/SineToPi.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// Height of every glyph bitmap in pixels. Half of it is one em, so the scale is 200 / UnitsPerEm:
// 0.2 for an em of 1000, where one pixel stands for five units. The pixel constants in Measure
// (the bands of 3, 15 and 18) do not scale with this height, so changing it shifts the results.
constexpr int32_t kRasterHeight = 400;
// Caps the least distance in Measure, in pixels, far above the distances between ordinary glyph
// bitmaps.
constexpr double kNoDistance = 1234567;
// The paper a mark keeps from a letter's ink, and any glyph from any other, in em:
// the marks keep more, as the eye reads a mark close to a letter as part of it.
constexpr double kMarkClearance = 0.025;
constexpr double kInkClearance = 0.005;

const TSnippetRec SAnalyzing{QString::fromLatin1(SAnalyzingProgressName),
                             QString::fromLatin1(SAnalyzingProgress)};

#if defined(__x86_64__) || defined(__i386__)
// Compiled for AVX on its own, whatever the rest of the file is built for. The instruction faults
// on a processor without AVX, so it may only be called behind the check in ClearUpperVectorState.
__attribute__((target("avx"))) void ZeroUpperHalves() {
    _mm256_zeroupper();
}
#endif

// Library routines the measuring thread runs between pairs can leave the upper
// halves of the vector registers in use (a Qt string hash table looked up for
// every progress text did, on the calling thread); the measurement's SSE
// arithmetic and any libm call would then pay for it on some processors.
// Cleared per pair, so the speed does not depend on what ran before.
void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once. The language initialises the static a single time even when
    // several loop threads arrive together, which happens as OpticalDistance calls this on each of
    // them.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) ZeroUpperHalves();
#endif
}

int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

// aKnown tells whether the Unicode data had an entry. Without one the returned category is only a
// filler, so a caller has to test aKnown before using the result.
TGeneralCategory CategoryOf(int32_t aCodePoint, bool& aKnown) {
    const TUnicodeMapping* info =
        UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
    aKnown = info != nullptr;
    return info != nullptr ? info->GeneralCategory : gcUppercaseLetter;
}

// Each edge of aEdges gets the squared distance to its nearest partner edge of
// the other glyph (aTable), or -1 when the other glyph has no edge. The distance of
// a candidate is worked out exactly as the full search over all partners would
// work it out, (partner - edge column + width + offset) for the left glyph's
// right edges and (edge column - partner + width + offset) for the right
// glyph's left edges, squared and added to the squared row difference: the
// table only narrows the partners down to the few that can be nearest.
template <bool kEdgesAreRight>
void NearestDistances(const TSideCoordinateList& aEdges, const TEdgeDistanceTable& aTable,
                      const TSideCoordinateList& aOthers, double aWidth, double aOffset,
                      double* aSquares, TPoint* aPartners, uint32_t* aHints) {
    const size_t count = aEdges.size();
    // Without ink on the facing side there is nothing to measure. No squared distance is negative,
    // so -1 marks the case, and Measure skips such entries. aPartners is not written here, so read
    // it only where the square is not negative.
    if (aTable.Empty()) {
        std::fill(aSquares, aSquares + count, -1.0);
        return;
    }
    const double shift = aWidth + aOffset;
    const int32_t rows = aTable.Rows();
    for (size_t e = 0; e < count; ++e) {
        const int32_t x = aEdges[e].Coordinate.X, y = aEdges[e].Coordinate.Y;
        const auto squared = [&](int32_t aColumn, int32_t aRow) {
            // At offset 0 the two ink boxes touch: column 1 of the right raster lies at column 1 +
            // width of the left one. With width 100, a right edge at column 90 and a partner at
            // column 5, dx is 5 - 90 + 100 = 15; a partner three rows away then gives 225 + 9 =
            // 234.
            const double dx = kEdgesAreRight ? double(aColumn - x) + aWidth + aOffset
                                             : double(x - aColumn) + aWidth + aOffset;
            const double dy = double(aRow - y);
            return dx * dx + dy * dy;
        };
        bool found = false;
        double best = 0;
        TPoint partner;
        const auto consider = [&](int32_t aColumn, int32_t aRow) {
            const double d2 = squared(aColumn, aRow);
            // Strictly less, so among equally near partners the first one tried is kept. This
            // decides which partner MeasureAt records.
            if (!found || d2 < best) {
                found = true;
                best = d2;
                partner = {aColumn, aRow};
            }
        };
        if (y >= 0 && y < rows) {
            const TEdgeDistanceTable::TPiece* first = nullptr;
            const TEdgeDistanceTable::TPiece* last = nullptr;
            // For a fixed edge, dx depends on the partner's column only through t: it is column +
            // t when the partner is a left edge and t - column when it is a right edge. The row
            // and t are therefore all the table needs to name the candidates.
            const double t = kEdgesAreRight ? shift - x : x + shift;
            // A hint belongs to one edge and is handed in again at each offset tried for the same
            // pair, where t moves by half as much each time. MeasureAt tries a single offset and
            // passes none.
            if (aHints != nullptr)
                aTable.Candidates(y, t, aHints[e], first, last);
            else
                aTable.Candidates(y, t, first, last);
            for (const TEdgeDistanceTable::TPiece* p = first; p != last; ++p)
                consider(p->Column, p->Row);
        } else {
            // A row outside the other raster: no table for it, every partner is tried.
            for (const TEdgeInfo& other : aOthers)
                consider(other.Coordinate.X, other.Coordinate.Y);
        }
        aSquares[e] = best;
        if (aPartners != nullptr) aPartners[e] = partner;
    }
}

}  // namespace

// A glyph without a code point gives -1, so callers can sort it out with a test such as c <= 0.
int32_t FirstCodePointOf(const TGlyphContainer& aGlyph) {
    return aGlyph.CodePoints().Count() > 0 ? aGlyph.CodePoints().Items(0) : -1;
}

// --- lists

TCharMetrics* TCharMetricsObjectList::CharMetricsByCodePoint(int32_t aCodePoint) const {
    // A linear search in which the first match wins. Code points stay unique as long as entries
    // are added through Force.
    for (TCharMetrics* item : *this)
        if (item->CodePoint == aCodePoint) return item;
    return nullptr;
}

// Finds or creates, so that SetLSB and SetRSB can fill the two sides of a character in separate
// passes without making a second entry for it.
TCharMetrics* TCharMetricsObjectList::Force(int32_t aCodePoint) {
    TCharMetrics* item = CharMetricsByCodePoint(aCodePoint);
    if (item != nullptr) return item;
    auto created = std::make_unique<TCharMetrics>();
    created->CodePoint = aCodePoint;
    // Taken before the move, which leaves created empty.
    item = created.get();
    Add(std::move(created));
    return item;
}

void TCharMetricsObjectList::SetLSB(int32_t aCodePoint, int32_t aValue) {
    Force(aCodePoint)->lsb = aValue;
}

void TCharMetricsObjectList::SetRSB(int32_t aCodePoint, int32_t aValue) {
    Force(aCodePoint)->rsb = aValue;
}

// Both ends belong to the range; nothing is added when aStart is greater than aEnd.
void TCharList::AddRange(int32_t aStart, int32_t aEnd) {
    for (int32_t c = aStart; c <= aEnd; ++c)
        Add(c);
}

void TCharList::NewRange(int32_t aStart, int32_t aEnd) {
    Clear();
    AddRange(aStart, aEnd);
}

// --- one raster

namespace {

bool Inked(QRgb aPixel) {
    // Laid over white by its alpha, then weighed as the tracer weighs grey.
    const int a = qAlpha(aPixel);
    // Black with an alpha of 128 becomes 255 * 127 / 255 = 127 here, and a fully transparent pixel
    // becomes 255, whatever its colour.
    const int r = (qRed(aPixel) * a + 255 * (255 - a)) / 255;
    const int g = (qGreen(aPixel) * a + 255 * (255 - a)) / 255;
    const int b = (qBlue(aPixel) * a + 255 * (255 - a)) / 255;
    // The weights add up to 256, so the shift brings the grey back to 0 to 255. Ink is what stays
    // below 200: black needs an alpha of at least 56, which leaves 199.
    return ((61 * r + 174 * g + 21 * b) >> 8) < 200;
}

}  // namespace

TCharacterRaster::TCharacterRaster(int32_t aGlyphIndex, int32_t aUnitsPerEm)
    : fGlyphIndex(aGlyphIndex), fUnitsPerEm(aUnitsPerEm) {}

// Draw and Build are separate because BuildChars draws on the calling thread and runs only Build
// in parallel. When Draw fails, Build is not reached and the side lists of a new raster stay
// empty.
bool TCharacterRaster::PrepareOutline(TFontContainer& aFontContainer, const TBaseLayer* aLayer,
                                      QImage& aBitmap, int32_t aHeight, double aScaleFactor) {
    if (!Draw(aFontContainer, aLayer, aBitmap, aHeight, aScaleFactor)) return false;
    Build(aBitmap);
    return true;
}

// Draws the glyph in black on white. Fails for an invalid glyph id and for a glyph that yields no
// layer for aLayer, in both cases before the bitmap is touched.
bool TCharacterRaster::Draw(TFontContainer& aFontContainer, const TBaseLayer* aLayer,
                            QImage& aBitmap, int32_t aHeight, double aScaleFactor) {
    if (!aFontContainer.ValidGlyphId(fGlyphIndex)) return false;
    TGlyphContainer* glyph = aFontContainer.Items(fGlyphIndex);
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
    if (instance == nullptr || instance->Layer() == nullptr) return false;
    TGlyphLayerNew* layer = instance->Layer();
    const TDoubleRect ink = layer->Outline()->BoundingBoxInk();
    // Kept in font units and unrounded. Measure and TouchingDistance scale it themselves and use
    // it to place the right neighbour.
    fOutlineWidth = ink.Right - ink.Left;
    // An ink width of 500 units at scale 0.2 gives 100 + 2 + 1 = 103 columns, which leaves spare
    // columns around the ink for rounding. The clamp holds a glyph without ink at 4 columns and a
    // very wide one at 2001.
    const int32_t width =
        std::clamp(Nearest(fOutlineWidth * aScaleFactor) + 2, int32_t(3), int32_t(2000)) + 1;
    // A bitmap of the right size is used again, so the fill below is needed to wipe out the glyph
    // drawn before.
    if (aBitmap.width() != width || aBitmap.height() != aHeight)
        aBitmap = QImage(width, aHeight, QImage::Format_ARGB32);
    aBitmap.fill(Qt::white);
    TOutlineDrawOptions options;
    aFontContainer.InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_Winding, true, false);
    options.DrawLine = false;
    options.FillColor = 0xFF000000u;
    options.ShowMetrics = false;
    TOutlinePositionScaleTransformData transform;
    transform.Layer = aLayer;
    transform.Scale = aScaleFactor;
    // Moves the ink's left edge to about column 1: ink that starts at 60 units gives an origin of
    // 1 - 12 = -11 at scale 0.2. The baseline falls on row 300 of 400 for every glyph, and
    // comparing two rasters row by row rests on that.
    transform.Origin = QPointF(1 - Nearest(ink.Left * aScaleFactor), Nearest(0.75 * aHeight));
    layer->DrawOnBitmap(aBitmap, options, transform);
    return true;
}

// Reduces the bitmap to one left and one right edge per inked row. The two lists stay parallel:
// entry i of both belongs to the same row, and fRowIndex leads from a row to i, or to -1 where the
// row has no ink. Only this object is written, so different rasters can be built on different
// threads at once.
void TCharacterRaster::Build(const QImage& aBitmap) {
    fActualHeight = aBitmap.height();
    fCharWidth = aBitmap.width();
    fSideCoordinatesLeft.clear();
    fSideCoordinatesRight.clear();
    fRowIndex.assign(size_t(std::max(0, fActualHeight)), -1);
    // Inked needs 32-bit pixels, so other formats are converted first. QImage shares its data, so
    // in the usual case no pixels are copied.
    const QImage image = aBitmap.format() == QImage::Format_ARGB32
                             ? aBitmap
                             : aBitmap.convertToFormat(QImage::Format_ARGB32);
    for (int32_t y = 0; y < fActualHeight; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Only the outermost ink of the row counts: look in from both ends.
        int32_t first = 0;
        while (first < fCharWidth && !Inked(line[first]))
            ++first;
        if (first == fCharWidth) continue;
        int32_t last = fCharWidth - 1;
        // Stops at first at the latest, so a row with one inked pixel gives the same column for
        // both edges.
        while (last > first && !Inked(line[last]))
            --last;
        fRowIndex[size_t(y)] = int32_t(fSideCoordinatesLeft.size());
        fSideCoordinatesLeft.push_back({TPoint{first, y}, {}});
        fSideCoordinatesRight.push_back({TPoint{last, y}, {}});
    }
    // This glyph as the right member offers its left edges, as the left member its right ones.
    std::vector<int32_t> columns(fRowIndex.size(), -1);
    for (const TEdgeInfo& e : fSideCoordinatesLeft)
        columns[size_t(e.Coordinate.Y)] = e.Coordinate.X;
    fLeftTable.Build(columns, -1);
    // The array is used again without clearing: the right edges lie in exactly the rows of the
    // left ones, so no left column survives, and rows without ink are still -1.
    for (const TEdgeInfo& e : fSideCoordinatesRight)
        columns[size_t(e.Coordinate.Y)] = e.Coordinate.X;
    fRightTable.Build(columns, 1);
    // In a shape that mirrors about a vertical axis, left + right is the same in every row: edges
    // 10 and 90 in one row, 20 and 80 in another, both add up to 100. The spread of that sum
    // measures the asymmetry. The score stays 0 unless it reaches 0.99, which means a standard
    // deviation of at most UnitsPerEm / 1000 pixels, or one pixel for an em of 1000.
    fSymmetric = 0;
    const size_t n = fSideCoordinatesLeft.size();
    if (n == 0) return;
    double mean = 0;
    for (size_t i = 0; i < n; ++i)
        mean += fSideCoordinatesLeft[i].Coordinate.X + fSideCoordinatesRight[i].Coordinate.X;
    mean /= double(n);
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s =
            fSideCoordinatesLeft[i].Coordinate.X + fSideCoordinatesRight[i].Coordinate.X;
        squares += (s - mean) * (s - mean);
    }
    const double score = 1 - 10 * std::sqrt(squares / double(n)) / fUnitsPerEm;
    if (score >= 0.99) fSymmetric = score;
}

// Tells how close aRight stands to this glyph when the ink boxes are aOffset pixels apart. The
// caller's arrays, sized for this glyph's right edges and aRight's left edges, receive the squared
// distance to the nearest partner or -1. The edges near the least distance m are then condensed
// into a weighted mean M and a count K. Neither raster is changed, so threads can share them as
// long as each brings its own arrays.
TCharacterRaster::TMeasure TCharacterRaster::Measure(const TCharacterRaster& aRight, double aOffset,
                                                     double aScaleFactor, double* aRightSquares,
                                                     double* aLeftSquares, TPoint* aRightPartners,
                                                     TPoint* aLeftPartners, uint32_t* aRightHints,
                                                     uint32_t* aLeftHints) const {
    const TSideCoordinateList& rights = fSideCoordinatesRight;
    const TSideCoordinateList& lefts = aRight.fSideCoordinatesLeft;
    const double width = fOutlineWidth * aScaleFactor;
    NearestDistances<true>(rights, aRight.fLeftTable, lefts, width, aOffset, aRightSquares,
                           aRightPartners, aRightHints);
    NearestDistances<false>(lefts, fRightTable, rights, width, aOffset, aLeftSquares, aLeftPartners,
                            aLeftHints);
    const size_t nr = rights.size(), nl = lefts.size();
    // The distances are square roots of these; the root is monotonic, so the
    // least distance is the root of the least square.
    double leastSquare = -1;
    for (const auto& [squares, count] : {std::pair{aRightSquares, nr}, std::pair{aLeftSquares, nl}})
        for (size_t i = 0; i < count; ++i)
            if (squares[i] >= 0 && (leastSquare < 0 || squares[i] < leastSquare))
                leastSquare = squares[i];
    TMeasure result;
    // No edge has a partner, as when one of the glyphs has no ink. The result goes back unfilled.
    if (leastSquare < 0) return result;
    const double m = std::min(kNoDistance, std::sqrt(leastSquare));
    // An edge counts only when its distance is below m + 18; one whose square
    // lies clearly beyond that is passed over without taking its root.
    const double reach = (m + 18) * (m + 18) * (1 + 1e-9);
    // k counts the edges less than 18 pixels beyond m. c15 counts those up to 15 pixels beyond,
    // which enter the mean, and c3, c6 and c9 split the first nine pixels into bands of three.
    int32_t k = 0, c3 = 0, c6 = 0, c9 = 0, c15 = 0;
    double sum = 0;
    // The right glyph's edges after the left glyph's, as the sum's rounding has always run.
    const auto visit = [&](const double* aSquares, size_t aCount) {
        for (size_t i = 0; i < aCount; ++i) {
            if (aSquares[i] < 0 || aSquares[i] > reach) continue;
            const double d = std::sqrt(aSquares[i]);
            if (d < m + 18) ++k;
            if (d >= m && d <= m + 15) {
                // The argument runs from 0 for the nearest edge to pi for one 15 pixels farther.
                // The sum is later divided by the number of edges and not by the sum of the
                // weights, so changing the weights also rescales M and with it the gap that the
                // search settles on.
                sum += (0.7 + 0.4 * SineToPi(M_PI * (d - m) / 15)) * d;
                ++c15;
            }
            if (d >= m && d < m + 3)
                ++c3;
            else if (d >= m + 3 && d < m + 6)
                ++c6;
            else if (d >= m + 6 && d < m + 9)
                ++c9;
        }
    };
    visit(aRightSquares, nr);
    visit(aLeftSquares, nl);
    if (k == 0) return result;
    double mean = c15 > 0 ? sum / c15 : 0;
    // When few of the counted edges lie in the near bands, M is lowered and the pair reads as
    // closer than it is. Both cuts can apply: with c15 = 100, c3 + c6 = 25 and c9 = 10, 25 is
    // below 30 and 35 is below 40, so the mean is multiplied by 0.95 twice, or 0.9025.
    if (c3 + c6 < 0.3 * c15) mean *= 0.95;
    if (c3 + c6 + c9 < 0.4 * c15) mean *= 0.95;
    result.Found = true;
    result.M = mean;
    result.K = k;
    return result;
}

// Measures at one offset and also records each edge's nearest partner and distance in CloseBy. It
// writes into both rasters, so unlike Measure it must not run while another thread uses either of
// them.
TCharacterRaster::TMeasure TCharacterRaster::MeasureAt(TCharacterRaster& aRight, double aOffset,
                                                       double aScaleFactor) {
    TSideCoordinateList& rights = fSideCoordinatesRight;
    TSideCoordinateList& lefts = aRight.fSideCoordinatesLeft;
    std::vector<double> rightDistances(rights.size()), leftDistances(lefts.size());
    std::vector<TPoint> rightPartners(rights.size()), leftPartners(lefts.size());
    const TMeasure result =
        Measure(aRight, aOffset, aScaleFactor, rightDistances.data(), leftDistances.data(),
                rightPartners.data(), leftPartners.data(), nullptr, nullptr);
    // Measure delivers squares. The -1 for an edge without a partner passes through unchanged, as
    // the loops below test for it.
    for (std::vector<double>* distances : {&rightDistances, &leftDistances})
        for (double& d : *distances)
            if (d >= 0) d = std::sqrt(d);
    for (size_t i = 0; i < rights.size(); ++i)
        rights[i].CloseBy = rightDistances[i] >= 0
                                ? TCloseByInfo{true, rightPartners[i], rightDistances[i]}
                                : TCloseByInfo{false, {}, -1};
    for (size_t i = 0; i < lefts.size(); ++i)
        lefts[i].CloseBy = leftDistances[i] >= 0
                               ? TCloseByInfo{true, leftPartners[i], leftDistances[i]}
                               : TCloseByInfo{false, {}, -1};
    return result;
}

// Of the four tuning values only aFaultFactor1 takes part, and the limit on close edges is left at
// OpticalDistance's default.
TPairMetrics TCharacterRaster::CalculateOpticalDistance(TCharacterRaster& aChar,
                                                        double aScaleFactor, double, double,
                                                        double aFaultFactor1, double) {
    return OpticalDistance(aChar, aScaleFactor, aFaultFactor1);
}

// Searches for the distance between the ink boxes at which the pair reaches its target gap, and
// returns it in font units. The offset starts at 0 and moves by steps that halve: with a factor of
// 50 by 50, 25, 12.5 and so on, 13 measurements in all. It thus stays within 100 pixels either
// way, or 500 units at an em of 1000.
TPairMetrics TCharacterRaster::OpticalDistance(const TCharacterRaster& aChar, double aScaleFactor,
                                               double aFaultFactor1,
                                               int32_t aMostCloseEdges) const {
    ClearUpperVectorState();
    // Each thread measures in its own buffers: the rasters stay untouched.
    thread_local std::vector<double> rightDistances, leftDistances;
    thread_local std::vector<uint32_t> rightHints, leftHints;
    rightDistances.resize(fSideCoordinatesRight.size());
    leftDistances.resize(aChar.fSideCoordinatesLeft.size());
    // Measure overwrites the distances, so resizing is enough for them. The hints are read before
    // they are renewed, and one left from the previous pair would belong to another table, so they
    // are reset.
    rightHints.assign(fSideCoordinatesRight.size(), TEdgeDistanceTable::kNoHint);
    leftHints.assign(aChar.fSideCoordinatesLeft.size(), TEdgeDistanceTable::kNoHint);
    double e = 0, step = aFaultFactor1;
    TMeasure last;
    const double height = fActualHeight > 0 ? fActualHeight : 1;
    // Whether some offset was far enough. Two long straight sides facing each
    // other (two ascender stems) count so many close edges that they may still
    // look too close at the far end of the search, twice the target gap: the
    // search's end is then no distance but its bound, and kerning such a pair
    // by it would open it by whatever the bound allows.
    bool apart = aFaultFactor1 <= 0;
    do {
        // The pair is measured at e - 2 but e is what gets returned, so each result lies two
        // pixels wider than the offset it was judged at, or ten units at scale 0.2.
        last = Measure(aChar, e - 2, aScaleFactor, rightDistances.data(), leftDistances.data(),
                       nullptr, nullptr, rightHints.data(), leftHints.data());
        const int32_t k = std::min(last.K, aMostCloseEdges);
        // The gap asked for grows with the number of close edges: M is compared with aFaultFactor1
        // * (k / height + 0.5). With a factor of 30 and 400 rows, 80 close edges ask for 21 pixels
        // and 200 ask for 30. A measurement that found nothing counts as far apart and moves the
        // glyphs together.
        if (last.Found && last.M / (k / height + 0.5) <= aFaultFactor1) {
            e += step;  // too close: apart
        } else {
            e -= step;
            apart = true;
        }
        // Halved before the test, so a factor of 0 or less ends the search after a single
        // measurement.
        step /= 2;
    } while (step >= 0.01);
    TPairMetrics result;
    if (last.Found && apart) {
        result.Found = true;
        result.KernValue = Nearest(e / aScaleFactor);
    }
    return result;
}

// Gives the least sum of the two facing bearings, in font units, that keeps aClearance between the
// inks. It looks along rows only; ink that comes near at a slant is not considered. Returns false
// and leaves aDistance alone when the scale is not positive or no row holds ink of both glyphs.
bool TCharacterRaster::TouchingDistance(const TCharacterRaster& aChar, double aScaleFactor,
                                        double aClearance, int32_t& aDistance) const {
    if (aScaleFactor <= 0) return false;
    // Both rasters put the baseline on the same row, so equal rows are equal
    // heights. The ink starts at column 1 and ends at column 1 + width; an inked
    // pixel counts whole.
    const double width = fOutlineWidth * aScaleFactor;
    bool shared = false;
    double inset = 0;
    for (const TEdgeInfo& right : fSideCoordinatesRight) {
        const int32_t row = right.Coordinate.Y;
        if (row < 0 || size_t(row) >= aChar.fRowIndex.size()) continue;
        const int32_t index = aChar.fRowIndex[size_t(row)];
        if (index < 0) continue;
        // With width 100, a right edge at column 80 and a left edge at column 5, the boxes hold 20
        // + 4 = 24 pixels of paper in this row. If that is the least of all shared rows, it makes
        // 120 units at scale 0.2, and for a clearance of 5 the bearings may add up to as little as
        // -115.
        const double paper = (width - right.Coordinate.X) +
                             (aChar.fSideCoordinatesLeft[size_t(index)].Coordinate.X - 1);
        if (!shared || paper < inset) inset = paper;
        shared = true;
    }
    if (!shared) return false;
    // Rounded up, as rounding down would undercut the clearance.
    aDistance = int32_t(std::ceil(aClearance - inset / aScaleFactor));
    return true;
}

// --- the measuring object

TOpticalMetrics::TOpticalMetrics(TFontContainer* aFontContainer, const TBaseLayer* aLayer)
    : fFontContainer(aFontContainer),
      fLayer(aLayer),
      fScaleFactor(kRasterHeight * 0.5 /
                   std::max(1, aFontContainer->GlobalMetrics().UnitsPerEm())) {}

TOpticalMetrics::~TOpticalMetrics() = default;

// Drops what was derived from the outlines and the scale. fBodyRows goes back to -1, meaning not
// worked out yet. fRasterByGlyph holds bare pointers to what fRasters owns, so the two have to be
// emptied together.
void TOpticalMetrics::Clear() {
    fKerningPairs.clear();
    fBodyRows = -1;
    fMemoIdByGlyph.clear();
    fRasterByGlyph.clear();
    fRasters.clear();
}

// Takes the scale anew from the font's present UnitsPerEm; the height is kRasterHeight whatever is
// passed. Rasters already built keep the old scale, so CalculateSideBearings calls Clear right
// after this.
void TOpticalMetrics::SetRasterHeight(int32_t) {
    fBitmapHeight = kRasterHeight;
    fScaleFactor = kRasterHeight * 0.5 / std::max(1, fFontContainer->GlobalMetrics().UnitsPerEm());
}

// Clamped before the comparison, so 0.6 after 0.5 counts as no change and keeps the cached pairs.
void TOpticalMetrics::SetUpemPerc(double aValue) {
    aValue = std::clamp(aValue, 0.05, 0.5);
    if (aValue == fUpemPerc) return;
    fUpemPerc = aValue;
    ClearPairs();
}

void TOpticalMetrics::SetMarginPerc(double aValue) {
    aValue = std::max(aValue, 0.03);
    if (aValue == fMarginPerc) return;
    fMarginPerc = aValue;
    ClearPairs();
}

// The cached distances were searched for the old target and have to go. The rasters do not depend
// on it and stay.
void TOpticalMetrics::SetFaultFactor1(double aValue) {
    if (aValue == fFaultFactor1) return;
    fFaultFactor1 = aValue;
    ClearPairs();
}

void TOpticalMetrics::SetFaultFactor2(double aValue) {
    if (aValue == fFaultFactor2) return;
    fFaultFactor2 = aValue;
    ClearPairs();
}

// Null for a glyph that has not been built or has an invalid id. A glyph whose drawing failed does
// have a raster, with empty side lists.
TCharacterRaster* TOpticalMetrics::Raster(int32_t aGlyphIndex) const {
    return fRasterByGlyph.value(aGlyphIndex, nullptr);
}

void TOpticalMetrics::BuildChar(int32_t aGlyphIndex) {
    if (aGlyphIndex == -1 || fRasterByGlyph.contains(aGlyphIndex)) return;
    if (!fFontContainer->ValidGlyphId(aGlyphIndex)) return;
    auto raster = std::make_unique<TCharacterRaster>(aGlyphIndex,
                                                     fFontContainer->GlobalMetrics().UnitsPerEm());
    if (raster->PrepareOutline(*fFontContainer, fLayer, fBitmap, fBitmapHeight, fScaleFactor))
        fMemoIdByGlyph.insert(aGlyphIndex, TOpticalPairMemo::Instance().RasterId(*raster));
    // Filed even when the drawing failed, so the glyph is not tried again for every pair. It then
    // has no memo id, and looking the id up gives 0, which keeps its pairs out of the memo.
    fRasterByGlyph.insert(aGlyphIndex, raster.get());
    // The raster lives behind a unique_ptr, so the bare pointer filed above stays valid when
    // fRasters grows.
    fRasters.push_back(std::move(raster));
}

// Builds many rasters at once, with the same outcome as calling BuildChar for each. Drawing goes
// through the shared font container and stays on the calling thread; scanning a bitmap touches
// only its own job and is spread over the threads.
void TOpticalMetrics::BuildChars(const std::vector<int32_t>& aGlyphIndexes) {
    struct TJob {
        std::unique_ptr<TCharacterRaster> Raster;
        QImage Bitmap;
        bool Drawn;
    };
    // A bitmap is about 400 x 200 pixels: a bounded number of them at a time.
    const size_t chunk = size_t(std::max(32, 4 * Loop().Threads()));
    std::vector<TJob> jobs;
    QSet<int32_t> seen;
    size_t next = 0;
    while (next < aGlyphIndexes.size()) {
        // Frees the bitmaps of the previous chunk, whose rasters have moved into fRasters by now.
        jobs.clear();
        for (; next < aGlyphIndexes.size() && jobs.size() < chunk; ++next) {
            const int32_t glyph = aGlyphIndexes[next];
            if (glyph == -1 || fRasterByGlyph.contains(glyph) || seen.contains(glyph)) continue;
            if (!fFontContainer->ValidGlyphId(glyph)) continue;
            seen.insert(glyph);
            TJob job{std::make_unique<TCharacterRaster>(
                         glyph, fFontContainer->GlobalMetrics().UnitsPerEm()),
                     QImage(), false};
            job.Drawn =
                job.Raster->Draw(*fFontContainer, fLayer, job.Bitmap, fBitmapHeight, fScaleFactor);
            jobs.push_back(std::move(job));
        }
        RunOnAll(jobs.size(), [&jobs](size_t aIndex) {
            if (jobs[aIndex].Drawn) jobs[aIndex].Raster->Build(jobs[aIndex].Bitmap);
        });
        // Numbered and filed in the order asked, as one by one.
        for (TJob& job : jobs) {
            const int32_t glyph = job.Raster->GlyphIndex();
            if (job.Drawn)
                fMemoIdByGlyph.insert(glyph, TOpticalPairMemo::Instance().RasterId(*job.Raster));
            fRasterByGlyph.insert(glyph, job.Raster.get());
            fRasters.push_back(std::move(job.Raster));
        }
    }
}

namespace {

// A glyph whose bearing on the facing side follows its base glyph is measured
// through the glyph of its first component, so composites space as their base.
TGlyphContainer* MeasuredGlyph(TGlyphContainer* aGlyph, TGlyphLayerMaster& aLayer,
                               bool aRightSide) {
    const TOutlineMetrics* metrics = aLayer.Metrics();
    if (!(aRightSide ? metrics->UseBaseRight() : metrics->UseBaseLeft())) return aGlyph;
    const TOutlineComponents& members = aLayer.Outline()->Elements().OutlineComponents();
    // Without components, or when the first one leads to no glyph, the glyph is measured as
    // itself. Only one level is followed: the base is not looked up any further.
    if (members.empty() || members.front()->Glyph() == nullptr) return aGlyph;
    return members.front()->Glyph();
}

}  // namespace

// Finds the glyphs that stand in for two characters when they are measured. With
// UseBaseGlyphMetrics the left one is judged by its right side and the right one by its left side,
// so one character can lead to different glyphs depending on its place. False when a character has
// no glyph or, in that mode, no entry for fLayer.
bool TOpticalMetrics::PairGlyphs(int32_t aUnicodeValue1, int32_t aUnicodeValue2,
                                 int32_t& aGlyphIndex1, int32_t& aGlyphIndex2) const {
    TGlyphContainer* left = nullptr;
    TGlyphContainer* right = nullptr;
    if (!fFontContainer->GlyphByCodepoint(aUnicodeValue1, left) ||
        !fFontContainer->GlyphByCodepoint(aUnicodeValue2, right))
        return false;
    if (UseBaseGlyphMetrics) {
        const qsizetype leftIndex = left->Layers().IndexByLayer(fLayer);
        const qsizetype rightIndex = right->Layers().IndexByLayer(fLayer);
        if (leftIndex < 0 || rightIndex < 0) return false;
        left = MeasuredGlyph(left, *left->Layers().Items(leftIndex), true);
        right = MeasuredGlyph(right, *right->Layers().Items(rightIndex), false);
    }
    aGlyphIndex1 = left->GlyphIndex();
    aGlyphIndex2 = right->GlyphIndex();
    return true;
}

// Null means that there are no two glyphs to measure, while an entry with Found false means that
// measuring gave no usable distance. Callers have to test for both.
const TKernPair* TOpticalMetrics::KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2) {
    int32_t left = 0, right = 0;
    if (!PairGlyphs(aUnicodeValue1, aUnicodeValue2, left, right)) return nullptr;
    return KernValueOfGlyphIndexes(left, right, aUnicodeValue1, aUnicodeValue2);
}

namespace {

std::atomic<int> gThreadCount{0};

}  // namespace

void TOpticalMetrics::SetThreadCount(int aThreads) {
    gThreadCount = std::max(0, aThreads);
}

// Made on first use and replaced when SetThreadCount has asked for another positive number; a
// count of 0 leaves an existing loop alone. The wish is shared by all TOpticalMetrics objects, the
// loop is not. Replacing destroys the old loop, so do not hold on to the reference.
TParallelLoop& TOpticalMetrics::Loop() {
    const int wanted = gThreadCount;
    if (fLoop == nullptr || (wanted > 0 && fLoop->Threads() != wanted))
        fLoop = std::make_unique<TParallelLoop>(wanted);
    return *fLoop;
}

namespace {

// Processor time of the calling thread alone: time it spends asleep while others work does not
// count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

}  // namespace

// Callers read the jobs' results right after this call, so the run has to be complete when it
// returns. fLoopThreadSeconds gathers the processor time that the calling thread itself spends in
// the loop.
void TOpticalMetrics::RunOnAll(size_t aCount, const std::function<void(size_t)>& aBody) {
    if (aCount == 0) return;
    const double start = ThreadSeconds();
    Loop().Run(aCount, aBody);
    fLoopThreadSeconds += ThreadSeconds() - start;
}

// Measures a batch of pairs ahead, so that the KernValueOfChars calls that follow find them in
// fKerningPairs. Glyph lookup, rasters, memo and cache are handled on the calling thread. Only
// pairs the memo cannot answer are measured in parallel, each writing into its own job.
void TOpticalMetrics::PrepareCharPairs(const std::vector<std::pair<int32_t, int32_t>>& aPairs) {
    struct TJob {
        uint64_t Key;
        const TCharacterRaster* Left;
        const TCharacterRaster* Right;
        TKernPair Pair;
        uint64_t LeftId, RightId;
        int32_t CloseEdges;
        bool Measure;
    };
    TOpticalPairMemo& memo = TOpticalPairMemo::Instance();
    std::vector<int32_t> glyphs;
    glyphs.reserve(2 * aPairs.size());
    // This pass only gathers the glyphs of pairs not cached yet, so that BuildChars can scan all
    // their bitmaps together before the jobs need the rasters.
    for (const auto& [a, b] : aPairs) {
        int32_t left = 0, right = 0;
        if (!PairGlyphs(a, b, left, right) || fKerningPairs.contains(PairKey(left, right)))
            continue;
        glyphs.push_back(left);
        glyphs.push_back(right);
    }
    BuildChars(glyphs);
    std::vector<TJob> jobs;
    QSet<uint64_t> queued;
    for (const auto& [a, b] : aPairs) {
        int32_t left = 0, right = 0;
        if (!PairGlyphs(a, b, left, right)) continue;
        const uint64_t key = PairKey(left, right);
        // The first pair asked for two glyphs is the one kept, as one by one.
        if (fKerningPairs.contains(key) || queued.contains(key)) continue;
        queued.insert(key);
        BuildChar(left);
        BuildChar(right);
        TKernPair pair;
        pair.CodePointLeft = a;
        pair.CodePointRight = b;
        pair.GlyphIndexLeft = left;
        pair.GlyphIndexRight = right;
        // MostCloseEdges may build rasters and set fBodyRows, so it has to be called here and not
        // in the parallel part.
        TJob job{key,
                 Raster(left),
                 Raster(right),
                 pair,
                 fMemoIdByGlyph.value(left),
                 fMemoIdByGlyph.value(right),
                 MostCloseEdges(left, right),
                 false};
        if (job.Left != nullptr && job.Right != nullptr) {
            TPairMetrics known;
            // An id of 0 marks a raster whose drawing failed; it must not be looked up or stored,
            // as all such glyphs would share one entry. Scale, factor and edge limit belong to the
            // key because the distance depends on them.
            if (job.LeftId != 0 && job.RightId != 0 &&
                memo.Find(job.LeftId, job.RightId, fScaleFactor, fFaultFactor1, job.CloseEdges,
                          known)) {
                job.Pair.Found = known.Found;
                job.Pair.Value = known.KernValue;
            } else
                job.Measure = true;
        }
        // Queued even when a raster is missing, so that the pair is cached as not found and not
        // tried again.
        jobs.push_back(job);
    }
    std::vector<TJob*> measured;
    // The pointers are taken only now that jobs is complete, as adding to it could move the
    // elements.
    for (TJob& job : jobs)
        if (job.Measure) measured.push_back(&job);
    const double scale = fScaleFactor, fault = fFaultFactor1;
    RunOnAll(measured.size(), [&measured, scale, fault](size_t aIndex) {
        TJob& job = *measured[aIndex];
        const TPairMetrics result =
            job.Left->OpticalDistance(*job.Right, scale, fault, job.CloseEdges);
        job.Pair.Found = result.Found;
        job.Pair.Value = result.KernValue;
    });
    // Stored after the run and from the calling thread, in the order of the jobs, so the order
    // does not depend on which thread finished first.
    for (const TJob* job : measured)
        if (job->LeftId != 0 && job->RightId != 0)
            memo.Store(job->LeftId, job->RightId, scale, fault, job->CloseEdges,
                       TPairMetrics{job->Pair.Found, job->Pair.Value});
    for (const TJob& job : jobs)
        fKerningPairs.insert(job.Key, job.Pair);
}

// Answers one pair from the cache, then from the memo, then by measuring. PrepareCharPairs takes
// the same path for batches; both have to use the same memo key and edge limit, or a pair's
// distance would depend on which of them met it first.
const TKernPair* TOpticalMetrics::KernValueOfGlyphIndexes(int32_t aGlyphIndex1,
                                                          int32_t aGlyphIndex2,
                                                          int32_t aUnicodeValue1,
                                                          int32_t aUnicodeValue2) {
    const uint64_t key = PairKey(aGlyphIndex1, aGlyphIndex2);
    auto it = fKerningPairs.find(key);
    if (it != fKerningPairs.end()) return &it.value();
    BuildChar(aGlyphIndex1);
    BuildChar(aGlyphIndex2);
    TCharacterRaster* left = Raster(aGlyphIndex1);
    TCharacterRaster* right = Raster(aGlyphIndex2);
    TKernPair pair;
    pair.CodePointLeft = aUnicodeValue1;
    pair.CodePointRight = aUnicodeValue2;
    pair.GlyphIndexLeft = aGlyphIndex1;
    pair.GlyphIndexRight = aGlyphIndex2;
    if (left != nullptr && right != nullptr) {
        TOpticalPairMemo& memo = TOpticalPairMemo::Instance();
        const uint64_t leftId = fMemoIdByGlyph.value(aGlyphIndex1);
        const uint64_t rightId = fMemoIdByGlyph.value(aGlyphIndex2);
        const bool remembered = leftId != 0 && rightId != 0;
        const int32_t closeEdges = MostCloseEdges(aGlyphIndex1, aGlyphIndex2);
        TPairMetrics result;
        if (!remembered ||
            !memo.Find(leftId, rightId, fScaleFactor, fFaultFactor1, closeEdges, result)) {
            result = left->OpticalDistance(*right, fScaleFactor, fFaultFactor1, closeEdges);
            if (remembered)
                memo.Store(leftId, rightId, fScaleFactor, fFaultFactor1, closeEdges, result);
        }
        pair.Found = result.Found;
        pair.Value = result.KernValue;
    }
    return &fKerningPairs.insert(key, pair).value();
}

// Gives the limit that OpticalDistance puts on the count of close edges; only two lowercase glyphs
// get one. With a body of 500 units at scale 0.2 the body has 100 rows and the limit is 200 edges,
// where two stems of 700 units could otherwise count 280.
int32_t TOpticalMetrics::MostCloseEdges(int32_t aGlyphIndex1, int32_t aGlyphIndex2) {
    // The target gap grows with the close edges: more of the two sides near
    // each other reads closer. Past the lowercase body it would grow with the
    // ascenders (or descenders) alone, and two ascender stems would stand
    // apart by their height where the stems of n and i stand at one distance:
    // in lowercase the eye keeps to the body, so the count stops at two stems
    // of its height. Capitals keep their whole height.
    const auto lowercase = [this](int32_t aGlyphIndex) {
        if (!fFontContainer->ValidGlyphId(aGlyphIndex)) return false;
        bool known = false;
        const TGeneralCategory category =
            CategoryOf(FirstCodePointOf(*fFontContainer->Items(aGlyphIndex)), known);
        return known && category == gcLowercaseLetter;
    };
    if (!lowercase(aGlyphIndex1) || !lowercase(aGlyphIndex2))
        return TCharacterRaster::kAllCloseEdges;
    // Worked out once until the next Clear: -1 means not yet, and 0 means that no sample letter
    // could be measured, so no limit applies. The median keeps one odd letter from setting the
    // body height.
    if (fBodyRows < 0) {
        std::vector<int32_t> rows;
        for (const char16_t c : u"acemnorsuvwxz") {
            TGlyphContainer* glyph = nullptr;
            // Looping over the literal also visits its terminating zero, which is passed over
            // here.
            if (c == 0 || !fFontContainer->GlyphByCodepoint(c, glyph)) continue;
            BuildChar(glyph->GlyphIndex());
            const TCharacterRaster* raster = Raster(glyph->GlyphIndex());
            if (raster != nullptr && !raster->SideCoordinatesLeft().empty())
                rows.push_back(int32_t(raster->SideCoordinatesLeft().size()));
        }
        std::sort(rows.begin(), rows.end());
        fBodyRows = rows.empty() ? 0 : rows[rows.size() / 2];
    }
    return fBodyRows > 0 ? 2 * fBodyRows : TCharacterRaster::kAllCloseEdges;
}

// Asks the handler anew each time; without a handler nothing stops the run. CalculateSideBearings
// ignores what its steps return and asks again after each, so a handler has to go on answering
// true once it has done so.
bool TOpticalMetrics::Terminated() {
    bool terminated = false;
    if (CheckTerminatedEvent) CheckTerminatedEvent(terminated);
    return terminated;
}

void TOpticalMetrics::Progress(int32_t aCodePoint, double aPercentage) {
    if (!ProgressEvent) return;
    // Reported for every pair, but the text changes with the character only.
    if (fProgressText.isNull() || aCodePoint != fProgressCodePoint) {
        fProgressText = FormatSnippet(SAnalyzing, {CodepointToDisplayString(false, aCodePoint)});
        fProgressCodePoint = aCodePoint;
    }
    ProgressEvent(fProgressText, aPercentage);
}

// Two glyphs are alike on one side when their distances to the reference characters agree or
// differ by a nearly constant amount. At an em of 1000 no single difference may exceed 25 units,
// and the differences must spread by less than 10, so a steady shift of 20 still passes.
// References for which either glyph has no distance are left out.
bool TOpticalMetrics::IsSimilarGlyph(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                                     const TCharList& aChars, bool aRequireSameBearings,
                                     bool aAsLeft) {
    const qsizetype index1 = aGlyph1->Layers().IndexByLayer(fLayer);
    const qsizetype index2 = aGlyph2->Layers().IndexByLayer(fLayer);
    if (index1 < 0 || index2 < 0) return false;
    if (aRequireSameBearings) {
        const TOutlineMetrics* metrics1 = aGlyph1->Layers().Items(index1)->Metrics();
        const TOutlineMetrics* metrics2 = aGlyph2->Layers().Items(index2)->Metrics();
        // A glyph standing on the left shows its right side, so there the right bearings have to
        // agree, and the left ones in the other case.
        if (aAsLeft ? metrics1->IntValueRSB() != metrics2->IntValueRSB()
                    : metrics1->IntValueLSB() != metrics2->IntValueLSB())
            return false;
    }
    const int32_t code1 = FirstCodePointOf(*aGlyph1), code2 = FirstCodePointOf(*aGlyph2);
    bool known1 = false, known2 = false;
    const TGeneralCategory category1 = CategoryOf(code1, known1);
    const TGeneralCategory category2 = CategoryOf(code2, known2);
    // Glyphs of different Unicode categories do not match, nor does one with Unicode data match
    // one without. Two without data go on to be measured.
    if (known1 != known2 || (known1 && category1 != category2)) return false;
    const double upem = fFontContainer->GlobalMetrics().UnitsPerEm();
    std::vector<int32_t> differences;
    // The pairs are measured a few references ahead on all threads: enough to
    // keep them busy, few enough that a glyph found unlike early costs little more.
    const qsizetype ahead = std::max(4, Loop().Threads());
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (qsizetype i = 0; i < aChars.Count(); ++i) {
        const int32_t c = aChars.Items(i);
        if (i % ahead == 0) {
            pairs.clear();
            for (qsizetype j = i; j < std::min(aChars.Count(), i + ahead); ++j)
                for (const int32_t code : {code1, code2})
                    pairs.emplace_back(aAsLeft ? code : aChars.Items(j),
                                       aAsLeft ? aChars.Items(j) : code);
            PrepareCharPairs(pairs);
        }
        // A cached pair may move when the next one is measured: keep the value.
        const TKernPair* pair1 = aAsLeft ? KernValueOfChars(code1, c) : KernValueOfChars(c, code1);
        if (pair1 == nullptr || !pair1->Found) continue;
        const int32_t value1 = pair1->Value;
        const TKernPair* pair2 = aAsLeft ? KernValueOfChars(code2, c) : KernValueOfChars(c, code2);
        if (pair2 == nullptr || !pair2->Found) continue;
        const int32_t difference = value1 - pair2->Value;
        if (std::abs(difference) > 0.025 * upem) return false;
        differences.push_back(difference);
    }
    // No reference gave a distance for both glyphs, so nothing speaks for a likeness.
    if (differences.empty()) return false;
    int64_t sum = 0;
    for (const int32_t d : differences)
        sum += d;
    const int64_t mean = sum / int64_t(differences.size());
    double squares = 0;
    for (const int32_t d : differences)
        squares += double(d - mean) * double(d - mean);
    return std::sqrt(squares / double(differences.size())) < 0.01 * upem;
}

bool TOpticalMetrics::IsSimilarGlyphLeft(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                                         const TCharList& aChars, bool aRequireSameBearings) {
    return IsSimilarGlyph(aGlyph1, aGlyph2, aChars, aRequireSameBearings, true);
}

bool TOpticalMetrics::IsSimilarGlyphRight(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                                          const TCharList& aChars, bool aRequireSameBearings) {
    return IsSimilarGlyph(aGlyph1, aGlyph2, aChars, aRequireSameBearings, false);
}

// The first class whose primary glyph is alike wins, so the order of aGlyphClasses decides when
// several would fit. Empty classes are passed over before their primary glyph is asked for. Null
// means that no class fits.
TGlyphClass* TOpticalMetrics::FindMatchingGlyphClass(const TObjectList<TGlyphClass>& aGlyphClasses,
                                                     TGlyphContainer* aGlyph,
                                                     const TCharList& aChars,
                                                     bool aRequireSameBearings, bool aAsLeft) {
    for (TGlyphClass* glyphClass : aGlyphClasses)
        if (!glyphClass->Empty() && IsSimilarGlyph(glyphClass->PrimaryGlyph(), aGlyph, aChars,
                                                   aRequireSameBearings, aAsLeft))
            return glyphClass;
    return nullptr;
}

TGlyphClass* TOpticalMetrics::FindMatchingGlyphClassLeft(
    const TObjectList<TGlyphClass>& aGlyphClasses, TGlyphContainer* aGlyph, const TCharList& aChars,
    bool aRequireSameBearings) {
    return FindMatchingGlyphClass(aGlyphClasses, aGlyph, aChars, aRequireSameBearings, true);
}

TGlyphClass* TOpticalMetrics::FindMatchingGlyphClassRight(
    const TObjectList<TGlyphClass>& aGlyphClasses, TGlyphContainer* aGlyph, const TCharList& aChars,
    bool aRequireSameBearings) {
    return FindMatchingGlyphClass(aGlyphClasses, aGlyph, aChars, aRequireSameBearings, false);
}

// With 8 threads 64 pairs are wanted: for rows of 26 that is (64 + 25) / 26 = 3 rows, or 78 pairs.
// The result is at least one row, and the inner maximum keeps an empty row from causing a division
// by zero.
qsizetype TOpticalMetrics::RowsPerBatch(qsizetype aRowLength) {
    // Enough pairs that the threads finish a batch nearly together and are
    // woken seldom; few enough that a stop request waits only a moment.
    const qsizetype wanted = 8 * qsizetype(Loop().Threads());
    return std::max<qsizetype>(1, (wanted + aRowLength - 1) / std::max<qsizetype>(1, aRowLength));
}

// Sets one bearing of each outer character: the mean of its distances to the inner characters less
// aAverage, the part of the gap put down to the neighbours' facing bearings. It is the right
// bearing when aOuterIsLeft is set, else the left. A stop request returns false, with the
// characters done so far already entered.
bool TOpticalMetrics::CalcBearings(TCharMetricsObjectList& aCharMetricsList,
                                   const TCharList& aOuter, const TCharList& aInner,
                                   bool aOuterIsLeft, bool aFrequency, int32_t aAverage,
                                   double aProgressStart, double aProgressEnd) {
    const qsizetype outerCount = aOuter.Count(), innerCount = aInner.Count();
    std::vector<int32_t> values;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const qsizetype rows = RowsPerBatch(innerCount);
    for (qsizetype o = 0; o < outerCount; ++o) {
        const int32_t outer = aOuter.Items(o);
        values.clear();
        // At the start of each batch the pairs of the coming rows are measured together; the inner
        // loop then reads them from the cache.
        if (o % rows == 0) {
            pairs.clear();
            for (qsizetype r = o; r < std::min(outerCount, o + rows); ++r)
                for (const int32_t inner : aInner)
                    pairs.emplace_back(aOuterIsLeft ? aOuter.Items(r) : inner,
                                       aOuterIsLeft ? inner : aOuter.Items(r));
            PrepareCharPairs(pairs);
        }
        for (qsizetype i = 0; i < innerCount; ++i) {
            Progress(outer, aProgressStart + (aProgressEnd - aProgressStart) *
                                                 double(i + innerCount * o) /
                                                 double(innerCount * outerCount));
            if (Terminated()) return false;
            const int32_t inner = aInner.Items(i);
            const TKernPair* pair =
                aOuterIsLeft ? KernValueOfChars(outer, inner) : KernValueOfChars(inner, outer);
            if (pair != nullptr && pair->Found) values.push_back(pair->Value);
        }
        // A character without a single measured pair gets nothing.
        const size_t n = values.size();
        if (n == 0) continue;
        int32_t result = 0;
        // aFrequency chooses only the arithmetic: doubles rounded once at the end, or whole
        // numbers truncated at each division. For the distances 10, 11 and 11 the first way gives
        // 11 and the second 32 / 3 = 10.
        if (aFrequency) {
            double sum = 0;
            for (int32_t v : values)
                sum += v;
            double mean = sum / double(n);
            if (n > 1) {
                double squares = 0;
                for (int32_t v : values)
                    squares += (v - mean) * (v - mean);
                const double sd = std::sqrt(squares / double(n));
                // Distances two standard deviations or more from the mean are dropped and the
                // others averaged again. Nine distances of 10 and one of 110 have a mean of 20 and
                // a deviation of 30; the 110 lies 90 away, goes, and the result is 10.
                double kept = 0;
                int32_t count = 0;
                for (int32_t v : values)
                    if (std::abs(mean - v) < 2 * sd) {
                        kept += v;
                        ++count;
                    }
                // When all distances are equal the deviation is 0 and none passes the strict
                // comparison. The first mean then stands.
                if (count > 0) mean = kept / count;
            }
            result = Nearest(mean);
        } else {
            int64_t sum = 0;
            for (int32_t v : values)
                sum += v;
            int64_t mean = sum / int64_t(n);
            if (n > 1) {
                double squares = 0;
                for (int32_t v : values)
                    squares += double(v - mean) * double(v - mean);
                const double sd = std::sqrt(squares / double(n));
                int64_t kept = 0, count = 0;
                for (int32_t v : values)
                    if (std::abs(double(mean - v)) < 2 * sd) {
                        kept += v;
                        ++count;
                    }
                if (count > 0) mean = kept / count;
            }
            result = int32_t(mean);
        }
        if (aOuterIsLeft)
            aCharMetricsList.SetRSB(outer, result - aAverage);
        else
            aCharMetricsList.SetLSB(outer, result - aAverage);
    }
    return true;
}

// A left bearing is wanted, so the right-hand characters are the outer ones. A measured distance
// spans both facing bearings, which is why the average right bearing of aCharsLeft is taken off.
void TOpticalMetrics::CalcLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                              const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart,
                              double aProgressEnd) {
    CalcBearings(aCharMetricsList, aCharsRight, aCharsLeft, false, false, aAvgRSB, aProgressStart,
                 aProgressEnd);
}

void TOpticalMetrics::CalcRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                              const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart,
                              double aProgressEnd) {
    CalcBearings(aCharMetricsList, aCharsLeft, aCharsRight, true, false, aAvgLSB, aProgressStart,
                 aProgressEnd);
}

void TOpticalMetrics::CalcFreqLSB(TCharMetricsObjectList& aCharMetricsList,
                                  const TCharList& aCharsLeft, const TCharList& aCharsRight,
                                  int32_t aAvgRSB, double aProgressStart, double aProgressEnd) {
    CalcBearings(aCharMetricsList, aCharsRight, aCharsLeft, false, true, aAvgRSB, aProgressStart,
                 aProgressEnd);
}

void TOpticalMetrics::CalcFreqRSB(TCharMetricsObjectList& aCharMetricsList,
                                  const TCharList& aCharsLeft, const TCharList& aCharsRight,
                                  int32_t aAvgLSB, double aProgressStart, double aProgressEnd) {
    CalcBearings(aCharMetricsList, aCharsLeft, aCharsRight, true, true, aAvgLSB, aProgressStart,
                 aProgressEnd);
}

// Half the mean distance over all pairs: while no bearings are known, the gap is taken as shared
// evenly, so a mean of 120 gives 60. A stop request returns the figure reached so far, so the
// caller has to ask Terminated before using it. Without any measured pair the result is 0.
int32_t TOpticalMetrics::CalcAvgRSBByKernMetrics(TCharMetricsObjectList&,
                                                 const TCharList& aCharsLeft,
                                                 const TCharList& aCharsRight,
                                                 double aProgressStart, double aProgressEnd) {
    int64_t sum = 0, count = 0;
    const qsizetype outerCount = aCharsLeft.Count(), innerCount = aCharsRight.Count();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const qsizetype rows = RowsPerBatch(innerCount);
    for (qsizetype o = 0; o < outerCount; ++o) {
        if (o % rows == 0) {
            pairs.clear();
            for (qsizetype r = o; r < std::min(outerCount, o + rows); ++r)
                for (const int32_t right : aCharsRight)
                    pairs.emplace_back(aCharsLeft.Items(r), right);
            PrepareCharPairs(pairs);
        }
        for (qsizetype i = 0; i < innerCount; ++i) {
            Progress(aCharsLeft.Items(o), aProgressStart + (aProgressEnd - aProgressStart) *
                                                               double(i + innerCount * o) /
                                                               double(innerCount * outerCount));
            if (Terminated()) return count > 0 ? int32_t(sum / (2 * count)) : 0;
            const TKernPair* pair = KernValueOfChars(aCharsLeft.Items(o), aCharsRight.Items(i));
            if (pair != nullptr && pair->Found) {
                sum += pair->Value;
                ++count;
            }
        }
    }
    return count > 0 ? int32_t(sum / (2 * count)) : 0;
}

namespace {

// The integer mean of one bearing over the listed characters that have an entry.
int32_t AverageBearing(const TCharMetricsObjectList& aCharMetricsList, const TCharList& aChars,
                       int32_t TCharMetrics::*aBearing) {
    int64_t sum = 0, count = 0;
    for (int32_t c : aChars)
        if (const TCharMetrics* m = aCharMetricsList.CharMetricsByCodePoint(c)) {
            sum += m->*aBearing;
            ++count;
        }
    // With no entry for any of the characters the result is 0, and the step that uses it takes
    // nothing off.
    return count > 0 ? int32_t(sum / count) : 0;
}

}  // namespace

int32_t TOpticalMetrics::CalcAvgLSB(TCharMetricsObjectList& aCharMetricsList,
                                    const TCharList& aChars) {
    return AverageBearing(aCharMetricsList, aChars, &TCharMetrics::lsb);
}

int32_t TOpticalMetrics::CalcAvgRSB(TCharMetricsObjectList& aCharMetricsList,
                                    const TCharList& aChars) {
    return AverageBearing(aCharMetricsList, aChars, &TCharMetrics::rsb);
}

// Averages the advance widths that the layer holds at the moment, not the bearings being worked
// out. Characters without a glyph or layer are left out of the mean.
int32_t TOpticalMetrics::CalcAvgWidth(const TCharList& aChars) {
    int64_t sum = 0, count = 0;
    for (int32_t c : aChars) {
        TGlyphContainer* glyph = nullptr;
        if (!fFontContainer->GlyphByCodepoint(c, glyph)) continue;
        std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(fLayer);
        if (instance == nullptr || instance->Layer() == nullptr) continue;
        sum += instance->Layer()->Metrics()->IntValueAW();
        ++count;
    }
    return count > 0 ? int32_t(sum / count) : 0;
}

// Gives the measured digits one common advance and shares each digit's difference between its two
// sides. It reads and changes the digits' bearings, so it has to follow the steps that compute
// both of them.
void TOpticalMetrics::CalculateTabularFigures(TCharMetricsObjectList& aCharMetricsList) {
    struct TDigit {
        TCharMetrics* Metrics;
        int32_t Ink;
    };
    std::vector<TDigit> digits;
    for (int32_t c = '0'; c <= '9'; ++c) {
        TCharMetrics* m = aCharMetricsList.CharMetricsByCodePoint(c);
        TGlyphContainer* glyph = nullptr;
        if (m == nullptr || !fFontContainer->GlyphByCodepoint(c, glyph)) continue;
        if (glyph->Layers().IndexByLayer(fLayer) < 0) continue;
        BuildChar(glyph->GlyphIndex());
        const TCharacterRaster* raster = Raster(glyph->GlyphIndex());
        if (raster == nullptr) continue;
        // Rounded here so that lsb + Ink + rsb can meet the target exactly in whole units.
        digits.push_back({m, Nearest(raster->OutlineWidth())});
    }
    // A template without digits: nothing to share.
    if (digits.empty()) return;
    int64_t sum = 0;
    int32_t widest = 0;
    for (const TDigit& d : digits) {
        const int32_t a = d.Ink + d.Metrics->lsb + d.Metrics->rsb;
        sum += a;
        widest = std::max(widest, a);
    }
    const int32_t average = int32_t(sum / int64_t(digits.size()));
    // The average advance, but no less than nine tenths of the widest: with an average of 480 and
    // a widest of 560 the target is 504.
    const int32_t target = average > 0.9 * widest ? average : Nearest(0.9 * widest);
    for (const TDigit& d : digits) {
        TCharMetrics& m = *d.Metrics;
        // The right bearing takes what the halving leaves, so no unit is lost. Ink 400 with
        // bearings 50 and 60 and a target of 541 has 31 units to share: the left becomes 65 and
        // the right 541 - 400 - 65 = 76.
        m.lsb += (target - d.Ink - m.lsb - m.rsb) / 2;
        m.rsb = target - d.Ink - m.lsb;
    }
}

// Fills the list group by group. Each step turns measured distances into one side's bearings by
// taking off an average for the facing side, and most of these averages read entries written by an
// earlier step, so the order must stay. A stop request returns false and leaves the list partly
// filled.
bool TOpticalMetrics::CalculateSideBearings(TCharMetricsObjectList& aCharMetricsList) {
    // The scale is renewed first and the caches emptied next, so no raster or distance from an
    // earlier em size or outline is used again.
    SetRasterHeight(kRasterHeight);
    Clear();
    TCharList upper, lower, both, otherUpper, otherLower;
    // The script of 'A' stands for Latin in the loop below. Without the script table no letters
    // beyond A to Z and a to z are collected.
    const TOpenTypeScriptTag latin =
        UnicodeScripts != nullptr ? UnicodeScripts->GetScript('A') : TOpenTypeScriptTag();
    for (TGlyphContainer* glyph : *fFontContainer) {
        const int32_t c = FirstCodePointOf(*glyph);
        if (c <= 0) continue;
        if (c >= 'A' && c <= 'Z') {
            upper.Add(c);
            both.Add(c);
        } else if (c >= 'a' && c <= 'z') {
            lower.Add(c);
            both.Add(c);
        } else if (UnicodeScripts != nullptr && UnicodeScripts->GetScript(c) == latin) {
            bool known = false;
            const TGeneralCategory category = CategoryOf(c, known);
            if (known && category == gcUppercaseLetter) otherUpper.Add(c);
            if (known && category == gcLowercaseLetter) otherLower.Add(c);
        }
    }
    TCharList az, AZ, digits, letters, AZaz, punctuation;
    az.AddRange('a', 'z');
    AZ.AddRange('A', 'Z');
    AZaz.AddRange('A', 'Z');
    AZaz.AddRange('a', 'z');
    digits.AddRange('0', '9');
    letters.AddRange('a', 'z');
    letters.AddRange('A', 'Z');
    // These two ranges are the ASCII marks on either side of the digits and before the capitals.
    punctuation.AddRange(33, 47);
    punctuation.AddRange(58, 64);
    punctuation.Add(169);
    punctuation.Add(8364);
    // Every glyph the steps below measure, built at once on all threads.
    {
        std::vector<int32_t> glyphs;
        for (const TCharList* chars : {&az, &AZ, &punctuation, &otherUpper, &otherLower, &digits}) {
            // With Figures 2 the digits get no bearings, so their glyphs need not be built.
            if (chars == &digits && Figures == 2) continue;
            for (const int32_t c : *chars) {
                int32_t left = 0, right = 0;
                // Pairing a character with itself yields both glyphs it may be measured through,
                // one for each side.
                if (!PairGlyphs(c, c, left, right)) continue;
                glyphs.push_back(left);
                glyphs.push_back(right);
            }
        }
        BuildChars(glyphs);
    }
    TCharMetricsObjectList& list = aCharMetricsList;
    // Lowercase comes first. Half its mean gap serves as the unknown right bearing while the left
    // ones are computed; the average of those is then taken off to get the right ones.
    const int32_t avg1 = CalcAvgRSBByKernMetrics(list, az, az, 0, 15);
    if (Terminated()) return false;
    CalcFreqLSB(list, az, az, avg1, 15, 20);
    if (Terminated()) return false;
    CalcFreqRSB(list, az, az, CalcAvgLSB(list, az), 20, 30);
    if (Terminated()) return false;
    const int32_t avg3 = CalcAvgRSBByKernMetrics(list, AZ, AZ, 30, 35);
    if (Terminated()) return false;
    TCharList upperThenLower;
    upperThenLower.AddRange('A', 'Z');
    upperThenLower.AddRange('a', 'z');
    // Capitals take their right bearing from capitals and lowercase together but their left one
    // from capitals alone. The second step takes off the average right bearing that this one has
    // just produced.
    CalcRSB(list, AZ, upperThenLower, avg3, 35, 45);
    if (Terminated()) return false;
    CalcLSB(list, AZ, AZ, CalcAvgRSB(list, AZ), 45, 50);
    if (Terminated()) return false;
    if (Figures != 2) {
        const int32_t avg5 = CalcAvgRSBByKernMetrics(list, digits, digits, 50, 55);
        if (Terminated()) return false;
        CalcLSB(list, digits, digits, avg5, 55, 60);
        if (Terminated()) return false;
        CalcRSB(list, digits, digits, CalcAvgLSB(list, digits), 60, 65);
        if (Terminated()) return false;
        // Only Figures 0 evens the advances. The digits otherwise keep the widths that their own
        // distances gave them.
        if (Figures == 0) CalculateTabularFigures(list);
    }
    // The letters have their bearings by now. The two steps after this one set only the left and
    // the right bearing of the marks.
    const int32_t avg7 = CalcAvgRSBByKernMetrics(list, letters, punctuation, 65, 70);
    if (Terminated()) return false;
    CalcLSB(list, letters, punctuation, avg7, 65, 70);
    if (Terminated()) return false;
    CalcRSB(list, punctuation, letters, CalcAvgLSB(list, letters), 70, 75);
    if (Terminated()) return false;
    // The remaining Latin letters are set against the basic ones, which are finished. Their
    // capitals face upper on the left and both on the right, their lowercase both on the left and
    // lower on the right. These lists hold only letters the font has, unlike the fixed ranges
    // above.
    CalcLSB(list, upper, otherUpper, CalcAvgRSB(list, upper), 75, 80);
    if (Terminated()) return false;
    CalcRSB(list, otherUpper, both, CalcAvgLSB(list, both), 80, 85);
    if (Terminated()) return false;
    CalcLSB(list, both, otherLower, CalcAvgRSB(list, both), 85, 90);
    if (Terminated()) return false;
    CalcRSB(list, otherLower, lower, CalcAvgLSB(list, lower), 90, 100);
    if (Terminated()) return false;
    // Done before the clearing steps, because evening out a symmetric glyph can narrow one side
    // and would take back room made there. An entry whose glyph has no raster keeps its values.
    for (TCharMetrics* m : list) {
        TGlyphContainer* glyph = nullptr;
        if (!fFontContainer->GlyphByCodepoint(m->CodePoint, glyph)) continue;
        const TCharacterRaster* raster = Raster(glyph->GlyphIndex());
        if (raster == nullptr) continue;
        const bool tabular = Figures == 0 && m->CodePoint >= '0' && m->CodePoint <= '9';
        CorrectSideBearings(*m, raster->OutlineWidth(), raster->Symmetric(), tabular);
    }
    // A mark's bearings are the mean of its distances to all the letters, and
    // most letters may pass under a high mark (a quotation mark) or under the
    // hook of a wide one ("?"): the mean then lets the mark run into the
    // capitals and ascenders that do reach its height.
    if (!fKeepClear) return true;
    // Runs before KeepGlyphsClear, which then counts the room the marks have already gained.
    KeepMarksClearOfLetters(list, punctuation, letters);
    // Letters, figures and marks among themselves: a bearing is a mean over
    // the neighbours, and an arm that reaches past the rest of its side runs
    // into those that stand straight.
    TCharList clear = letters;
    for (const TCharList* chars : {&digits, &punctuation, &otherUpper, &otherLower})
        for (const int32_t c : *chars)
            clear.Add(c);
    return KeepGlyphsClear(list, clear);
}

// Rounded up to whole units: 10.24 at an em of 2048 becomes 11.
int32_t TOpticalMetrics::InkClearance() const {
    return int32_t(std::ceil(kInkClearance * fFontContainer->GlobalMetrics().UnitsPerEm()));
}

// Builds the two rasters if need be. False when one cannot be had or when no row holds ink of
// both, in which case the pair sets no limit on its bearings.
bool TOpticalMetrics::ClearDistance(int32_t aGlyphIndex1, int32_t aGlyphIndex2,
                                    int32_t& aDistance) {
    BuildChar(aGlyphIndex1);
    BuildChar(aGlyphIndex2);
    const TCharacterRaster* left = Raster(aGlyphIndex1);
    const TCharacterRaster* right = Raster(aGlyphIndex2);
    return left != nullptr && right != nullptr &&
           left->TouchingDistance(*right, fScaleFactor, InkClearance(), aDistance);
}

namespace {

// Rows a side's profile takes together: the least paper of each band bounds
// that of every row in it.
constexpr int32_t kProfileRows = 8;
// Pairs measured between two looks at the stop request (a few milliseconds
// where every pair must be measured).
constexpr size_t kPairsPerStopCheck = 16384;

bool SolveWithLeastSideGrowth(const std::vector<int32_t>& aCosts,
                              const std::vector<TSideNeed>& aNeeds,
                              const std::function<bool()>& aStopRequested,
                              std::vector<int32_t>& aGrowth) {
    return LeastSideGrowth(aCosts, aNeeds, aStopRequested, aGrowth);
}

}  // namespace

// An empty function brings back the default, as KeepGlyphsClear tests for one before each use. A
// solver has to return one growth for each cost entry; when it returns false, the bearings are
// left unchanged.
void TOpticalMetrics::SetSideGrowthSolver(TSideGrowthSolver aSolver) {
    fSideGrowthSolver = std::move(aSolver);
}

// Widens bearings until each ordered pair of the listed glyphs, a glyph beside itself included,
// keeps InkClearance along the rows both ink. Pairs that may lack room are measured, each shortage
// becomes a need on one right and one left side, and the solver spreads the growth. Bearings
// change only in the last loop, so a stop leaves them as they were.
bool TOpticalMetrics::KeepGlyphsClear(TCharMetricsObjectList& aCharMetricsList,
                                      const TCharList& aChars) {
    struct TGlyphSide {
        TCharMetrics* Metrics;
        const TCharacterRaster* Raster;
        bool Figure;
    };
    std::vector<TGlyphSide> glyphs;
    {
        // indexes and entries run in parallel. aChars may name a character twice; only the first
        // counts, as a second copy would add the growth to the same entry again.
        QSet<int32_t> seen;
        std::vector<int32_t> indexes;
        std::vector<TCharMetrics*> entries;
        for (const int32_t c : aChars) {
            TCharMetrics* m = aCharMetricsList.CharMetricsByCodePoint(c);
            TGlyphContainer* glyph = nullptr;
            if (m == nullptr || seen.contains(c) || !fFontContainer->GlyphByCodepoint(c, glyph))
                continue;
            seen.insert(c);
            indexes.push_back(glyph->GlyphIndex());
            entries.push_back(m);
        }
        BuildChars(indexes);
        for (size_t i = 0; i < indexes.size(); ++i) {
            const TCharacterRaster* raster = Raster(indexes[i]);
            // A glyph without ink can touch nothing.
            if (raster == nullptr || raster->SideCoordinatesLeft().empty()) continue;
            const int32_t c = entries[i]->CodePoint;
            glyphs.push_back({entries[i], raster, Figures == 0 && c >= '0' && c <= '9'});
        }
    }
    const size_t n = glyphs.size();
    if (n == 0) return true;
    if (fClearingStepEvent) fClearingStepEvent(TClearingStep::Measuring);
    const double clearance = InkClearance(), scale = fScaleFactor;
    // A pair's least bearing sum is ceil(clearance - paper / scale), paper being
    // the least, over the rows both ink, of the right side's paper to its box
    // edge plus the left side's. The least paper of each side over a band of
    // rows, summed, is never more than that of any shared row in the band, so
    // it bounds the sum from above (with the same arithmetic, bit for bit): a
    // pair whose bound its bearings already reach needs no room, and one whose
    // sides share no band shares no row.
    constexpr double kNoInk = std::numeric_limits<double>::infinity();
    // One band for every eight rows down to the lowest inked one, and at least one in all: ink
    // that reaches row 315 gives 315 / 8 + 1 = 40 bands.
    size_t bands = 1;
    for (const TGlyphSide& g : glyphs)
        for (const TEdgeInfo& e : g.Raster->SideCoordinatesLeft())
            bands = std::max(bands, size_t(std::max(0, e.Coordinate.Y)) / kProfileRows + 1);
    // Each glyph has a run of bands cells. Infinity marks a band without ink; added to any paper
    // it stays infinite, so a band that only one side inks cannot lower a pair's minimum.
    std::vector<double> rightPaper(n * bands, kNoInk), leftPaper(n * bands, kNoInk);
    std::vector<double> rightLeast(n, kNoInk), leftLeast(n, kNoInk);
    for (size_t i = 0; i < n; ++i) {
        const TCharacterRaster& raster = *glyphs[i].Raster;
        const double width = raster.OutlineWidth() * scale;
        for (const TEdgeInfo& e : raster.SideCoordinatesRight()) {
            if (e.Coordinate.Y < 0) continue;
            const size_t band = std::min(bands - 1, size_t(e.Coordinate.Y) / kProfileRows);
            // This paper and the one for the left side below are the two halves of the sum in
            // TouchingDistance. The arithmetic must stay the same in both places, or rounding
            // could put the bound below the exact distance and a touching pair would be missed.
            const double paper = width - e.Coordinate.X;
            rightPaper[i * bands + band] = std::min(rightPaper[i * bands + band], paper);
            rightLeast[i] = std::min(rightLeast[i], paper);
        }
        for (const TEdgeInfo& e : raster.SideCoordinatesLeft()) {
            if (e.Coordinate.Y < 0) continue;
            const size_t band = std::min(bands - 1, size_t(e.Coordinate.Y) / kProfileRows);
            const double paper = e.Coordinate.X - 1;
            leftPaper[i * bands + band] = std::min(leftPaper[i * bands + band], paper);
            leftLeast[i] = std::min(leftLeast[i], paper);
        }
    }
    // The least bearing sum of every ordered pair that may need room; kNone
    // where it needs none or no row holds ink of both.
    constexpr int32_t kNone = INT32_MIN;
    std::vector<int32_t> least(n * n, kNone);
    // Fills one row of least, going from cheap tests to dear ones: the least paper of whole sides,
    // then band by band, then the exact rows. Calls for different rows write different cells and
    // only read the bearings, so they can run at the same time.
    const auto measureRow = [&](size_t aLeft) {
        const int64_t rsb = glyphs[aLeft].Metrics->rsb;
        const double* right = &rightPaper[aLeft * bands];
        for (size_t r = 0; r < n; ++r) {
            const double room = double(rsb + glyphs[r].Metrics->lsb);
            // With a clearance of 5, a scale of 0.2 and least papers of 10 and 14 pixels the bound
            // is ceil(5 - 120) = -115, so any bearing sum from -115 up settles the pair here.
            if (std::ceil(clearance - (rightLeast[aLeft] + leftLeast[r]) / scale) <= room) continue;
            const double* left = &leftPaper[r * bands];
            double paper = kNoInk;
            for (size_t b = 0; b < bands; ++b)
                paper = std::min(paper, right[b] + left[b]);
            if (paper == kNoInk || std::ceil(clearance - paper / scale) <= room) continue;
            int32_t distance = 0;
            if (glyphs[aLeft].Raster->TouchingDistance(*glyphs[r].Raster, scale, clearance,
                                                       distance))
                least[aLeft * n + r] = distance;
        }
    };
    // Rows of pairs in slices of about the same work, whatever the threads,
    // the stop request looked at before each.
    const size_t rowsPerSlice = std::max<size_t>(1, kPairsPerStopCheck / n);
    // With 130 glyphs a slice holds 16384 / 130 = 126 rows. Terminated is asked between slices on
    // the calling thread and not inside the parallel work.
    for (size_t first = 0; first < n; first += rowsPerSlice) {
        if (Terminated()) return false;
        const size_t count = std::min(rowsPerSlice, n - first);
        RunOnAll(count, [&measureRow, first](size_t aRow) { measureRow(first + aRow); });
    }
    if (Terminated()) return false;
    // Each touching pair (l, r) needs R[l] + L[r] >= its deficit, where R and L
    // are what a right and a left bearing grow by. Every unit a side grows
    // widens every pair that side meets, so the total growth is kept least.
    // Tabular figures (Figures 0) keep one advance: their right sides grow as
    // one, and so do their left sides, at the cost of every figure.
    std::vector<size_t> rightOf(n), leftOf(n);
    std::vector<int32_t> cost;
    {
        size_t figureRight = SIZE_MAX, figureLeft = SIZE_MAX;
        for (size_t i = 0; i < n; ++i) {
            // The first figure opens the two shared variables, and each further one adds 1 to
            // their cost. For the glyphs A, 0 and 1, A gets variables 0 and 1 and both figures get
            // 2 and 3, with the costs 1, 1, 2, 2.
            if (glyphs[i].Figure && figureRight != SIZE_MAX) {
                rightOf[i] = figureRight;
                leftOf[i] = figureLeft;
                cost[figureRight] += 1;
                cost[figureLeft] += 1;
                continue;
            }
            rightOf[i] = cost.size();
            cost.push_back(1);
            leftOf[i] = cost.size();
            cost.push_back(1);
            if (glyphs[i].Figure) {
                figureRight = rightOf[i];
                figureLeft = leftOf[i];
            }
        }
    }
    std::vector<TSideNeed> needs;
    for (size_t l = 0; l < n; ++l)
        for (size_t r = 0; r < n; ++r) {
            const int32_t need = least[l * n + r];
            if (need == kNone) continue;
            // Worked out in 64 bits so that the subtraction cannot overflow. The exact distance
            // may be smaller than the bound that let the pair through, so pairs that are wide
            // enough after all drop out here.
            const int64_t deficit = int64_t(need) - glyphs[l].Metrics->rsb - glyphs[r].Metrics->lsb;
            if (deficit > 0)
                needs.push_back(
                    {rightOf[l], leftOf[r], int32_t(std::min<int64_t>(deficit, INT32_MAX))});
        }
    if (fClearingStepEvent) fClearingStepEvent(TClearingStep::Solving);
    std::vector<int32_t> grow;
    // The conditional yields a temporary, which the reference keeps alive until the function ends.
    const TSideGrowthSolver& solve =
        fSideGrowthSolver ? fSideGrowthSolver : TSideGrowthSolver(SolveWithLeastSideGrowth);
    if (!solve(
            cost, needs, [this] { return Terminated(); }, grow))
        return false;
    // Figures that share a variable get the same growth on each side, so equal advances stay
    // equal.
    for (size_t i = 0; i < n; ++i) {
        glyphs[i].Metrics->rsb += grow[rightOf[i]];
        glyphs[i].Metrics->lsb += grow[leftOf[i]];
    }
    return true;
}

// Raises the marks' own bearings until their ink keeps the clearance from the letters on both
// sides. The letters' bearings are only read, and so marks do not influence one another and their
// order does not matter.
void TOpticalMetrics::KeepMarksClearOfLetters(TCharMetricsObjectList& aCharMetricsList,
                                              const TCharList& aMarks, const TCharList& aLetters) {
    // About the bearing the correction falls back to (50 units of a 2048 em).
    const double clearance = kMarkClearance * fFontContainer->GlobalMetrics().UnitsPerEm();
    struct TNeighbour {
        const TCharMetrics* Metrics;
        const TCharacterRaster* Raster;
    };
    std::vector<TNeighbour> letters;
    for (const int32_t c : aLetters) {
        int32_t left = 0, right = 0;
        const TCharMetrics* m = aCharMetricsList.CharMetricsByCodePoint(c);
        if (m == nullptr || !PairGlyphs(c, c, left, right)) continue;
        if (const TCharacterRaster* raster = Raster(left)) letters.push_back({m, raster});
    }
    for (const int32_t c : aMarks) {
        TCharMetrics* m = aCharMetricsList.CharMetricsByCodePoint(c);
        int32_t glyph = 0, same = 0;
        if (m == nullptr || !PairGlyphs(c, c, glyph, same)) continue;
        const TCharacterRaster* mark = Raster(glyph);
        if (mark == nullptr) continue;
        int32_t lsb = m->lsb, rsb = m->rsb;
        for (const TNeighbour& letter : letters) {
            int32_t distance = 0;
            // The distance is a sum of two bearings, so the letter's own part comes off: a
            // distance of 40 beside a letter with a right bearing of 10 asks for 30 on the mark.
            // The largest need wins. Letters whose bearing on that side is negative are passed
            // over.
            if (letter.Metrics->rsb >= 0 &&
                letter.Raster->TouchingDistance(*mark, fScaleFactor, clearance, distance))
                lsb = std::max(lsb, distance - letter.Metrics->rsb);
            if (letter.Metrics->lsb >= 0 &&
                mark->TouchingDistance(*letter.Raster, fScaleFactor, clearance, distance))
                rsb = std::max(rsb, distance - letter.Metrics->lsb);
        }
        if (lsb == m->lsb && rsb == m->rsb) continue;
        // A symmetric mark stays even: both sides take the wider need.
        if (mark->Symmetric() > 0.9 && m->lsb == m->rsb) lsb = rsb = std::max(lsb, rsb);
        m->lsb = lsb;
        m->rsb = rsb;
    }
}

// Replaces bearings that would pull a neighbour over more than three quarters of the ink with 50
// units, first judging both sides together, then each alone. With ink 100 and bearings -90 and 20
// the sum of -70 passes, but the left side fails and becomes 50; a symmetric glyph then gets 70 /
// 2 = 35 on each side.
void TOpticalMetrics::CorrectSideBearings(TCharMetrics& aMetrics, double aInkWidth,
                                          double aSymmetric, bool aKeepAdvance) {
    if (-(aMetrics.lsb + aMetrics.rsb) > 0.75 * aInkWidth) {
        aMetrics.lsb = aMetrics.rsb = 50;
    } else {
        if (aMetrics.lsb < 0 && -aMetrics.lsb > 0.75 * aInkWidth) aMetrics.lsb = 50;
        if (aMetrics.rsb < 0 && -aMetrics.rsb > 0.75 * aInkWidth) aMetrics.rsb = 50;
    }
    // Truncated toward zero, as integer division does.
    if (aSymmetric > 0.9) {
        // An odd sum of 71 gives 35 on both sides and loses a unit. With aKeepAdvance the right
        // side gets 36, so a tabular figure keeps the advance it shares with the others.
        const int32_t sum = aMetrics.lsb + aMetrics.rsb;
        aMetrics.lsb = sum / 2;
        aMetrics.rsb = aKeepAdvance ? sum - aMetrics.lsb : aMetrics.lsb;
    }
}

// --- the job

TOpticalMetricsThread::TOpticalMetricsThread()
    : TProgressThreadEx(QStringLiteral("TOpticalMetricsThread"), true, false,
                        TCarrierStart::OnStart) {}

TOpticalMetricsThread::~TOpticalMetricsThread() {
    BeforeDestruction();
}

// Runs the calculation directly in the calling thread, reporting through two plain functions,
// either of which may be empty. They are copied into the handlers, which stay set in
// OpticalMetrics afterwards. False means that a stop was requested.
bool TOpticalMetricsThread::ExecuteByQuillmark(std::function<void(double)> aProgress,
                                               std::function<bool()> aTerminated) {
    OpticalMetrics->ProgressEvent = [aProgress](const QString&, double aPercentage) {
        if (aProgress) aProgress(aPercentage);
    };
    OpticalMetrics->CheckTerminatedEvent = [aTerminated](bool& aStop) {
        aStop = aTerminated && aTerminated();
    };
    return OpticalMetrics->CalculateSideBearings(*vCharMetricsList);
}

// Runs the same calculation with the thread object's own reporting, and passes a stop on through
// RaiseAborted. The handlers hold this, so OpticalMetrics must not be run through them again once
// the thread object is gone.
void TOpticalMetricsThread::DoExecute() {
    OpticalMetrics->ProgressEvent = [this](const QString& aText, double aPercentage) {
        ReportProgress(aText, Nearest(aPercentage));
    };
    OpticalMetrics->CheckTerminatedEvent = [this](bool& aStop) { aStop = Terminated(); };
    if (!OpticalMetrics->CalculateSideBearings(*vCharMetricsList)) RaiseAborted();
}

// Code points for which the font has no glyph are passed over. When two entries lead to the same
// glyph, the later one stands.
void ApplyCharMetrics(TFontContainer& aFontContainer, const TCharMetricsObjectList& aCharMetrics) {
    for (const TCharMetrics* m : aCharMetrics) {
        TGlyphContainer* glyph = nullptr;
        if (!aFontContainer.GlyphByCodepoint(m->CodePoint, glyph)) continue;
        TOutlineMetrics* metrics = glyph->DefaultMetrics();
        metrics->ClearExpressions();
        metrics->InitSB(m->lsb, m->rsb);
    }
}

// Computes bearings for the default master and writes them to the glyphs only if the run
// succeeded. aFactor is used twice: divided by 100 it sets the share that SetUpemPerc clamps to
// 0.05 to 0.5, and unchanged it becomes the target gap in pixels that OpticalDistance searches
// for.
bool AdjustFontMetrics(TFontContainer& aFont, int32_t aFactor, int32_t aFigures,
                       const TRunMetricsWorker& aRun) {
    TCharMetricsObjectList list;
    TOpticalMetrics metrics(&aFont, aFont.FontMasters().DefaultMaster());
    metrics.SetUpemPerc(aFactor / 100.0);
    metrics.SetFaultFactor1(aFactor);
    metrics.Figures = aFigures;
    TOpticalMetricsThread thread;
    thread.OpticalMetrics = &metrics;
    thread.vCharMetricsList = &list;
    TActionStatus status;
    // Each BeginUpdate needs its EndUpdate on every path, so an exception closes the update before
    // it travels on.
    aFont.BeginUpdate();
    try {
        aRun(thread, status);
    } catch (...) {
        aFont.EndUpdate(true);
        throw;
    }
    aFont.EndUpdate(true);
    // After a stop or failure the computed bearings exist only in list, and the glyphs keep
    // theirs.
    if (!status.Succeeded()) return false;
    // The new side bearings are reported like any edit of the glyphs.
    aFont.BeginUpdate();
    try {
        ApplyCharMetrics(aFont, list);
    } catch (...) {
        aFont.EndUpdate(true);
        throw;
    }
    aFont.EndUpdate(true);
    return true;
}

}  // namespace qm
