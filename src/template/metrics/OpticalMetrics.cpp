#include "template/metrics/OpticalMetrics.h"

#include <algorithm>
#include <cmath>

#include "core/language/LanguageManager.h"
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
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

constexpr int32_t kRasterHeight = 400;
constexpr double kNoDistance = 1234567;

const TSnippetRec SAnalyzing{QString::fromLatin1(SAnalyzingProgressName),
                             QString::fromLatin1(SAnalyzingProgress)};

int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

TGeneralCategory CategoryOf(int32_t aCodePoint, bool& aKnown) {
    const TUnicodeMapping* info =
        UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
    aKnown = info != nullptr;
    return info != nullptr ? info->GeneralCategory : gcUppercaseLetter;
}

// How much closer or farther apart a pair of these kinds should sit.
double PairFactor(int32_t aLeft, int32_t aRight) {
    bool knownLeft = false, knownRight = false;
    const TGeneralCategory a = CategoryOf(aLeft, knownLeft);
    const TGeneralCategory b = CategoryOf(aRight, knownRight);
    if (!knownLeft || !knownRight) return 1.0;
    if (a == gcUppercaseLetter && (b == gcUppercaseLetter || b == gcLowercaseLetter)) return 0.95;
    if (a == gcLowercaseLetter && b == gcLowercaseLetter) return 0.9;
    if (a == gcDecimalNumber && b == gcDecimalNumber) return 1.1;
    return 1.0;
}

// Every edge of aEdges keeps its nearest partner among aOthers (found through
// the row index aOtherRows). A distance is at least its row difference, so the
// search walks outward from the edge's own row and stops once the row
// difference alone reaches the best distance found; squared distances are
// compared, which gives the same distances, and the root is taken once.
void NearestPartners(TEdgeInfo* aEdges, size_t aCount, const TEdgeInfo* aOthers,
                     const int32_t* aOtherRows, int32_t aRows, bool aEdgesAreRight, double aWidth,
                     double aOffset) {
    // The partner column that brings the pair closest horizontally.
    int32_t nearestColumn = 0;
    bool first = true;
    for (int32_t r = 0; r < aRows; ++r) {
        const int32_t index = aOtherRows[r];
        if (index < 0) continue;
        const int32_t column = aOthers[index].Coordinate.X;
        if (first || (aEdgesAreRight ? column < nearestColumn : column > nearestColumn))
            nearestColumn = column;
        first = false;
    }
    for (size_t e = 0; e < aCount; ++e) {
        TEdgeInfo& edge = aEdges[e];
        const int32_t row = edge.Coordinate.Y;
        const int32_t x = edge.Coordinate.X;
        // No partner is horizontally nearer than this; when it is positive it
        // bounds every distance from below together with the row difference.
        const double dxLow = std::max(
            0.0, double(aEdgesAreRight ? nearestColumn - x : x - nearestColumn) + aWidth + aOffset);
        bool found = false;
        double best = 0;
        int32_t partner = -1;
        for (int32_t k = 0; k < aRows; ++k) {
            if (found && dxLow * dxLow + double(k) * double(k) >= best) break;
            const int32_t below = row - k, above = row + k;
            if (below < 0 && above >= aRows) break;
            for (int side = 0; side < (k == 0 ? 1 : 2); ++side) {
                const int32_t r = side == 0 ? below : above;
                if (r < 0 || r >= aRows) continue;
                const int32_t index = aOtherRows[r];
                if (index < 0) continue;
                const int32_t other = aOthers[index].Coordinate.X;
                const double dx = double(aEdgesAreRight ? other - x : x - other) + aWidth + aOffset;
                const double dy = double(k);
                const double d2 = dx * dx + dy * dy;
                if (!found || d2 < best) {
                    found = true;
                    best = d2;
                    partner = index;
                }
            }
        }
        if (found) edge.CloseBy = {true, aOthers[partner].Coordinate, std::sqrt(best)};
    }
}

}  // namespace

int32_t FirstCodePointOf(const TGlyphContainer& aGlyph) {
    return aGlyph.CodePoints().Count() > 0 ? aGlyph.CodePoints().Items(0) : -1;
}

// --- lists

TCharMetrics* TCharMetricsObjectList::CharMetricsByCodePoint(int32_t aCodePoint) const {
    for (TCharMetrics* item : *this)
        if (item->CodePoint == aCodePoint) return item;
    return nullptr;
}

TCharMetrics* TCharMetricsObjectList::Force(int32_t aCodePoint) {
    TCharMetrics* item = CharMetricsByCodePoint(aCodePoint);
    if (item != nullptr) return item;
    auto created = std::make_unique<TCharMetrics>();
    created->CodePoint = aCodePoint;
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

void TCharList::AddRange(int32_t aStart, int32_t aEnd) {
    for (int32_t c = aStart; c <= aEnd; ++c)
        Add(c);
}

void TCharList::NewRange(int32_t aStart, int32_t aEnd) {
    Clear();
    AddRange(aStart, aEnd);
}

// --- one raster

TCharacterRaster::TCharacterRaster(int32_t aGlyphIndex, int32_t aUnitsPerEm)
    : fGlyphIndex(aGlyphIndex), fUnitsPerEm(aUnitsPerEm) {}

bool TCharacterRaster::PrepareOutline(TFontContainer& aFontContainer, const TBaseLayer* aLayer,
                                      QImage& aBitmap, int32_t aHeight, double aScaleFactor) {
    if (!aFontContainer.ValidGlyphId(fGlyphIndex)) return false;
    TGlyphContainer* glyph = aFontContainer.Items(fGlyphIndex);
    std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
    if (instance == nullptr || instance->Layer() == nullptr) return false;
    TGlyphLayerNew* layer = instance->Layer();
    const TDoubleRect ink = layer->Outline()->BoundingBoxInk();
    fOutlineWidth = ink.Right - ink.Left;
    const int32_t width =
        std::clamp(Nearest(fOutlineWidth * aScaleFactor) + 2, int32_t(3), int32_t(2000)) + 1;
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
    transform.Origin = QPointF(1 - Nearest(ink.Left * aScaleFactor), Nearest(0.75 * aHeight));
    layer->DrawOnBitmap(aBitmap, options, transform);
    Build(aBitmap);
    return true;
}

void TCharacterRaster::Build(const QImage& aBitmap) {
    fActualHeight = aBitmap.height();
    fCharWidth = aBitmap.width();
    fSideCoordinatesLeft.clear();
    fSideCoordinatesRight.clear();
    fRowIndex.assign(size_t(std::max(0, fActualHeight)), -1);
    const QImage image = aBitmap.format() == QImage::Format_ARGB32
                             ? aBitmap
                             : aBitmap.convertToFormat(QImage::Format_ARGB32);
    for (int32_t y = 0; y < fActualHeight; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < fCharWidth; ++x) {
            const QRgb c = line[x];
            // Laid over white by its alpha, then weighed as the tracer weighs grey.
            const int a = qAlpha(c);
            const int r = (qRed(c) * a + 255 * (255 - a)) / 255;
            const int g = (qGreen(c) * a + 255 * (255 - a)) / 255;
            const int b = (qBlue(c) * a + 255 * (255 - a)) / 255;
            if (((61 * r + 174 * g + 21 * b) >> 8) < 200) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        fRowIndex[size_t(y)] = int32_t(fSideCoordinatesLeft.size());
        fSideCoordinatesLeft.push_back({TPoint{first, y}, {}});
        fSideCoordinatesRight.push_back({TPoint{last, y}, {}});
    }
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

TCharacterRaster::TMeasure TCharacterRaster::MeasureAt(TCharacterRaster& aRight, double aOffset,
                                                       double aScaleFactor) {
    TSideCoordinateList& rights = fSideCoordinatesRight;
    TSideCoordinateList& lefts = aRight.fSideCoordinatesLeft;
    for (TEdgeInfo& e : rights)
        e.CloseBy = {false, {}, -1};
    for (TEdgeInfo& e : lefts)
        e.CloseBy = {false, {}, -1};
    const double width = fOutlineWidth * aScaleFactor;
    // The rows of the left glyph's right edges.
    std::vector<int32_t> rightRows(size_t(std::max(0, fActualHeight)), -1);
    for (size_t i = 0; i < rights.size(); ++i)
        if (rights[i].Coordinate.Y >= 0 && rights[i].Coordinate.Y < fActualHeight)
            rightRows[size_t(rights[i].Coordinate.Y)] = int32_t(i);
    if (!lefts.empty() && !rights.empty()) {
        NearestPartners(rights.data(), rights.size(), lefts.data(), aRight.fRowIndex.data(),
                        int32_t(aRight.fRowIndex.size()), true, width, aOffset);
        NearestPartners(lefts.data(), lefts.size(), rights.data(), rightRows.data(),
                        int32_t(rightRows.size()), false, width, aOffset);
    }
    double m = kNoDistance;
    for (const TEdgeInfo& e : rights)
        if (e.CloseBy.Found) m = std::min(m, e.CloseBy.Distance);
    for (const TEdgeInfo& e : lefts)
        if (e.CloseBy.Found) m = std::min(m, e.CloseBy.Distance);
    TMeasure result;
    int32_t k = 0, c3 = 0, c6 = 0, c9 = 0, c15 = 0;
    double sum = 0;
    auto visit = [&](const TEdgeInfo& e) {
        if (!e.CloseBy.Found) return;
        const double d = e.CloseBy.Distance;
        if (d >= 0 && d < m + 18) ++k;
        if (d >= m && d <= m + 15) {
            sum += (0.7 + 0.4 * std::sin(M_PI * (d - m) / 15)) * d;
            ++c15;
        }
        if (d >= m && d < m + 3)
            ++c3;
        else if (d >= m + 3 && d < m + 6)
            ++c6;
        else if (d >= m + 6 && d < m + 9)
            ++c9;
    };
    for (const TEdgeInfo& e : rights)
        visit(e);
    for (const TEdgeInfo& e : lefts)
        visit(e);
    if (k == 0) return result;
    double mean = c15 > 0 ? sum / c15 : 0;
    if (c3 + c6 < 0.3 * c15) mean *= 0.95;
    if (c3 + c6 + c9 < 0.4 * c15) mean *= 0.95;
    result.Found = true;
    result.M = mean;
    result.K = k;
    return result;
}

TPairMetrics TCharacterRaster::CalculateOpticalDistance(TCharacterRaster& aChar,
                                                        double aScaleFactor, double, double,
                                                        double aFaultFactor1, double) {
    double e = 0, step = aFaultFactor1;
    TMeasure last;
    const double height = fActualHeight > 0 ? fActualHeight : 1;
    do {
        last = MeasureAt(aChar, e - 2, aScaleFactor);
        if (last.Found && last.M / (last.K / height + 0.5) <= aFaultFactor1)
            e += step;  // too close: apart
        else
            e -= step;
        step /= 2;
    } while (step >= 0.01);
    TPairMetrics result;
    if (last.Found) {
        result.Found = true;
        result.KernValue = Nearest(e / aScaleFactor);
    }
    return result;
}

// --- the measuring object

TOpticalMetrics::TOpticalMetrics(TFontContainer* aFontContainer, const TBaseLayer* aLayer)
    : fFontContainer(aFontContainer),
      fLayer(aLayer),
      fScaleFactor(kRasterHeight * 0.5 /
                   std::max(1, aFontContainer->GlobalMetrics().UnitsPerEm())) {}

TOpticalMetrics::~TOpticalMetrics() = default;

void TOpticalMetrics::Clear() {
    fKerningPairs.clear();
    fRasterByGlyph.clear();
    fRasters.clear();
}

void TOpticalMetrics::SetRasterHeight(int32_t) {
    fBitmapHeight = kRasterHeight;
    fScaleFactor = kRasterHeight * 0.5 / std::max(1, fFontContainer->GlobalMetrics().UnitsPerEm());
}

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

TCharacterRaster* TOpticalMetrics::Raster(int32_t aGlyphIndex) const {
    return fRasterByGlyph.value(aGlyphIndex, nullptr);
}

void TOpticalMetrics::BuildChar(int32_t aGlyphIndex) {
    if (aGlyphIndex == -1 || fRasterByGlyph.contains(aGlyphIndex)) return;
    if (!fFontContainer->ValidGlyphId(aGlyphIndex)) return;
    auto raster = std::make_unique<TCharacterRaster>(aGlyphIndex,
                                                     fFontContainer->GlobalMetrics().UnitsPerEm());
    raster->PrepareOutline(*fFontContainer, fLayer, fBitmap, fBitmapHeight, fScaleFactor);
    fRasterByGlyph.insert(aGlyphIndex, raster.get());
    fRasters.push_back(std::move(raster));
}

namespace {

// A glyph whose bearing on the facing side follows its base glyph is measured
// through the glyph of its first component, so composites space as their base.
TGlyphContainer* MeasuredGlyph(TGlyphContainer* aGlyph, TGlyphLayerMaster& aLayer,
                               bool aRightSide) {
    const TOutlineMetrics* metrics = aLayer.Metrics();
    if (!(aRightSide ? metrics->UseBaseRight() : metrics->UseBaseLeft())) return aGlyph;
    const TOutlineComponents& members = aLayer.Outline()->Elements().OutlineComponents();
    if (members.empty() || members.front()->Glyph() == nullptr) return aGlyph;
    return members.front()->Glyph();
}

}  // namespace

const TKernPair* TOpticalMetrics::KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2) {
    TGlyphContainer* left = nullptr;
    TGlyphContainer* right = nullptr;
    if (!fFontContainer->GlyphByCodepoint(aUnicodeValue1, left) ||
        !fFontContainer->GlyphByCodepoint(aUnicodeValue2, right))
        return nullptr;
    if (UseBaseGlyphMetrics) {
        const qsizetype leftIndex = left->Layers().IndexByLayer(fLayer);
        const qsizetype rightIndex = right->Layers().IndexByLayer(fLayer);
        if (leftIndex < 0 || rightIndex < 0) return nullptr;
        left = MeasuredGlyph(left, *left->Layers().Items(leftIndex), true);
        right = MeasuredGlyph(right, *right->Layers().Items(rightIndex), false);
    }
    const uint64_t key = PairKey(left->GlyphIndex(), right->GlyphIndex());
    auto it = fKerningPairs.constFind(key);
    if (it != fKerningPairs.constEnd()) return &it.value();
    return KernValueOfGlyphIndexes(left->GlyphIndex(), right->GlyphIndex(), aUnicodeValue1,
                                   aUnicodeValue2);
}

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
        const int32_t upem = fFontContainer->GlobalMetrics().UnitsPerEm();
        const TPairMetrics result = left->CalculateOpticalDistance(
            *right, fScaleFactor, PairFactor(aUnicodeValue1, aUnicodeValue2) * fUpemPerc * upem,
            upem * fMarginPerc, fFaultFactor1, fFaultFactor2);
        pair.Found = result.Found;
        pair.Value = result.KernValue;
    }
    return &fKerningPairs.insert(key, pair).value();
}

bool TOpticalMetrics::Terminated() {
    bool terminated = false;
    if (CheckTerminatedEvent) CheckTerminatedEvent(terminated);
    return terminated;
}

void TOpticalMetrics::Progress(int32_t aCodePoint, double aPercentage) {
    if (!ProgressEvent) return;
    ProgressEvent(FormatSnippet(SAnalyzing, {CodepointToDisplayString(false, aCodePoint)}),
                  aPercentage);
}

bool TOpticalMetrics::IsSimilarGlyph(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                                     const TCharList& aChars, bool aRequireSameBearings,
                                     bool aAsLeft) {
    const qsizetype index1 = aGlyph1->Layers().IndexByLayer(fLayer);
    const qsizetype index2 = aGlyph2->Layers().IndexByLayer(fLayer);
    if (index1 < 0 || index2 < 0) return false;
    if (aRequireSameBearings) {
        const TOutlineMetrics* metrics1 = aGlyph1->Layers().Items(index1)->Metrics();
        const TOutlineMetrics* metrics2 = aGlyph2->Layers().Items(index2)->Metrics();
        if (aAsLeft ? metrics1->IntValueRSB() != metrics2->IntValueRSB()
                    : metrics1->IntValueLSB() != metrics2->IntValueLSB())
            return false;
    }
    const int32_t code1 = FirstCodePointOf(*aGlyph1), code2 = FirstCodePointOf(*aGlyph2);
    bool known1 = false, known2 = false;
    const TGeneralCategory category1 = CategoryOf(code1, known1);
    const TGeneralCategory category2 = CategoryOf(code2, known2);
    if (known1 != known2 || (known1 && category1 != category2)) return false;
    const double upem = fFontContainer->GlobalMetrics().UnitsPerEm();
    std::vector<int32_t> differences;
    for (const int32_t c : aChars) {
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

bool TOpticalMetrics::CalcBearings(TCharMetricsObjectList& aCharMetricsList,
                                   const TCharList& aOuter, const TCharList& aInner,
                                   bool aOuterIsLeft, bool aFrequency, int32_t aAverage,
                                   double aProgressStart, double aProgressEnd) {
    const qsizetype outerCount = aOuter.Count(), innerCount = aInner.Count();
    std::vector<int32_t> values;
    for (qsizetype o = 0; o < outerCount; ++o) {
        const int32_t outer = aOuter.Items(o);
        values.clear();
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
                double kept = 0;
                int32_t count = 0;
                for (int32_t v : values)
                    if (std::abs(mean - v) < 2 * sd) {
                        kept += v;
                        ++count;
                    }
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

int32_t TOpticalMetrics::CalcAvgRSBByKernMetrics(TCharMetricsObjectList&,
                                                 const TCharList& aCharsLeft,
                                                 const TCharList& aCharsRight,
                                                 double aProgressStart, double aProgressEnd) {
    int64_t sum = 0, count = 0;
    const qsizetype outerCount = aCharsLeft.Count(), innerCount = aCharsRight.Count();
    for (qsizetype o = 0; o < outerCount; ++o)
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
    const int32_t target = average > 0.9 * widest ? average : Nearest(0.9 * widest);
    for (const TDigit& d : digits) {
        TCharMetrics& m = *d.Metrics;
        m.lsb += (target - d.Ink - m.lsb - m.rsb) / 2;
        m.rsb = target - d.Ink - m.lsb;
    }
}

bool TOpticalMetrics::CalculateSideBearings(TCharMetricsObjectList& aCharMetricsList) {
    SetRasterHeight(kRasterHeight);
    fKerningPairs.clear();
    fRasterByGlyph.clear();
    fRasters.clear();
    TCharList upper, lower, both, otherUpper, otherLower;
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
    punctuation.AddRange(33, 47);
    punctuation.AddRange(58, 64);
    punctuation.Add(169);
    punctuation.Add(8364);
    TCharMetricsObjectList& list = aCharMetricsList;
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
        if (Figures == 0) CalculateTabularFigures(list);
    }
    const int32_t avg7 = CalcAvgRSBByKernMetrics(list, letters, punctuation, 65, 70);
    if (Terminated()) return false;
    CalcLSB(list, letters, punctuation, avg7, 65, 70);
    if (Terminated()) return false;
    CalcRSB(list, punctuation, letters, CalcAvgLSB(list, letters), 70, 75);
    if (Terminated()) return false;
    CalcLSB(list, upper, otherUpper, CalcAvgRSB(list, upper), 75, 80);
    if (Terminated()) return false;
    CalcRSB(list, otherUpper, both, CalcAvgLSB(list, both), 80, 85);
    if (Terminated()) return false;
    CalcLSB(list, both, otherLower, CalcAvgRSB(list, both), 85, 90);
    if (Terminated()) return false;
    CalcRSB(list, otherLower, lower, CalcAvgLSB(list, lower), 90, 100);
    if (Terminated()) return false;
    for (TCharMetrics* m : list) {
        TGlyphContainer* glyph = nullptr;
        if (!fFontContainer->GlyphByCodepoint(m->CodePoint, glyph)) continue;
        const TCharacterRaster* raster = Raster(glyph->GlyphIndex());
        if (raster == nullptr) continue;
        CorrectSideBearings(*m, raster->OutlineWidth(), raster->Symmetric());
    }
    return true;
}

void TOpticalMetrics::CorrectSideBearings(TCharMetrics& aMetrics, double aInkWidth,
                                          double aSymmetric) {
    if (-(aMetrics.lsb + aMetrics.rsb) > 0.75 * aInkWidth) {
        aMetrics.lsb = aMetrics.rsb = 50;
    } else {
        if (aMetrics.lsb < 0 && -aMetrics.lsb > 0.75 * aInkWidth) aMetrics.lsb = 50;
        if (aMetrics.rsb < 0 && -aMetrics.rsb > 0.75 * aInkWidth) aMetrics.rsb = 50;
    }
    // Truncated toward zero, as integer division does.
    if (aSymmetric > 0.9) aMetrics.lsb = aMetrics.rsb = (aMetrics.lsb + aMetrics.rsb) / 2;
}

// --- the job

TOpticalMetricsThread::TOpticalMetricsThread()
    : TProgressThreadEx(QStringLiteral("TOpticalMetricsThread"), true, false,
                        TCarrierStart::OnStart) {}

TOpticalMetricsThread::~TOpticalMetricsThread() {
    BeforeDestruction();
}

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

void TOpticalMetricsThread::DoExecute() {
    OpticalMetrics->ProgressEvent = [this](const QString& aText, double aPercentage) {
        ReportProgress(aText, Nearest(aPercentage));
    };
    OpticalMetrics->CheckTerminatedEvent = [this](bool& aStop) { aStop = Terminated(); };
    if (!OpticalMetrics->CalculateSideBearings(*vCharMetricsList)) RaiseAborted();
}

void ApplyCharMetrics(TFontContainer& aFontContainer, const TCharMetricsObjectList& aCharMetrics) {
    for (const TCharMetrics* m : aCharMetrics) {
        TGlyphContainer* glyph = nullptr;
        if (!aFontContainer.GlyphByCodepoint(m->CodePoint, glyph)) continue;
        TOutlineMetrics* metrics = glyph->DefaultMetrics();
        metrics->ClearExpressions();
        metrics->InitSB(m->lsb, m->rsb);
    }
}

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
    aFont.BeginUpdate();
    try {
        aRun(thread, status);
    } catch (...) {
        aFont.EndUpdate(true);
        throw;
    }
    aFont.EndUpdate(true);
    if (!status.Succeeded()) return false;
    ApplyCharMetrics(aFont, list);
    return true;
}

}  // namespace qm
