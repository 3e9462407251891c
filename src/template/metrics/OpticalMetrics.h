#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/threading/ProgressThread.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/Geometry.h"
#include "rtl/ObjectList.h"
#include "template/metrics/EdgeDistanceTable.h"
#include "template/metrics/SideGrowth.h"

namespace qm {

class TBaseLayer;
class TFontContainer;
class TParallelLoop;
class TGlyphClass;
class TGlyphContainer;

// The nearest partner edge of an edge while a pair is measured.
struct TCloseByInfo {
    bool Found = false;
    TPoint Coordinate;
    double Distance = 0;
};

// The leftmost or rightmost ink pixel of one raster row (column, row).
struct TEdgeInfo {
    TPoint Coordinate;
    TCloseByInfo CloseBy;
};
using TSideCoordinateList = std::vector<TEdgeInfo>;

struct TPairMetrics {
    bool Found = false;
    int32_t KernValue = 0;
};

// The optical ink-to-ink distance of a glyph pair in font units: the right
// bearing of the left glyph plus the left bearing of the right one that makes
// the pair look right.
struct TKernPair {
    bool Found = false;
    int32_t CodePointLeft = 0, CodePointRight = 0;
    int32_t GlyphIndexLeft = 0, GlyphIndexRight = 0;
    int32_t Value = 0;
};

struct TCharMetrics {
    int32_t CodePoint = 0;
    int32_t lsb = 0;
    int32_t rsb = 0;
};

// The first code point in the glyph's list, -1 for an unmapped glyph.
int32_t FirstCodePointOf(const TGlyphContainer& aGlyph);

// Side bearings by code point, in the order the entries were first made.
class TCharMetricsObjectList : public TObjectList<TCharMetrics> {
public:
    TCharMetrics* CharMetricsByCodePoint(int32_t aCodePoint) const;
    void SetLSB(int32_t aCodePoint, int32_t aValue);
    void SetRSB(int32_t aCodePoint, int32_t aValue);

private:
    TCharMetrics* Force(int32_t aCodePoint);
};

class TCharList : public TIntegerList {
public:
    // aStart .. aEnd inclusive; nothing when aEnd < aStart.
    void AddRange(int32_t aStart, int32_t aEnd);
    void NewRange(int32_t aStart, int32_t aEnd);
};

// One glyph rasterised 400 pixels high with its baseline at three quarters of
// the height and its ink starting at column 1, reduced to the ink edges of
// every row.
class TCharacterRaster {
public:
    TCharacterRaster(int32_t aGlyphIndex, int32_t aUnitsPerEm);

    int32_t GlyphIndex() const { return fGlyphIndex; }
    int32_t ActualHeight() const { return fActualHeight; }
    int32_t CharWidth() const { return fCharWidth; }
    double OutlineWidth() const { return fOutlineWidth; }
    double Symmetric() const { return fSymmetric; }
    const TSideCoordinateList& SideCoordinatesLeft() const { return fSideCoordinatesLeft; }
    const TSideCoordinateList& SideCoordinatesRight() const { return fSideCoordinatesRight; }

    // False when the glyph lacks the layer (nothing is drawn then).
    bool PrepareOutline(TFontContainer& aFontContainer, const TBaseLayer* aLayer, QImage& aBitmap,
                        int32_t aHeight, double aScaleFactor);
    // PrepareOutline in two steps: Draw reads the font and must stay on one
    // thread at a time; Build reads only the bitmap and this raster, so rasters
    // of several glyphs may be built at once.
    bool Draw(TFontContainer& aFontContainer, const TBaseLayer* aLayer, QImage& aBitmap,
              int32_t aHeight, double aScaleFactor);
    void Build(const QImage& aBitmap);
    // This glyph on the left, aChar on the right; only aScaleFactor and
    // aFaultFactor1 change the outcome.
    TPairMetrics CalculateOpticalDistance(TCharacterRaster& aChar, double aScaleFactor,
                                          double aDistance, double aMargin, double aFaultFactor1,
                                          double aFaultFactor2);

    // One measurement with aRight placed aOffset pixels further right than
    // touching: the weighted mean M of the nearest edge distances and the
    // number K of edges near the closest one. Leaves every edge's nearest partner.
    struct TMeasure {
        bool Found = false;
        double M = 0;
        int32_t K = 0;
    };
    TMeasure MeasureAt(TCharacterRaster& aRight, double aOffset, double aScaleFactor);

    // CalculateOpticalDistance without touching either raster: several threads
    // may measure pairs of the same glyphs at once. The target gap grows with
    // the number of close edges, counted up to aMostCloseEdges.
    TPairMetrics OpticalDistance(const TCharacterRaster& aChar, double aScaleFactor,
                                 double aFaultFactor1,
                                 int32_t aMostCloseEdges = kAllCloseEdges) const;
    static constexpr int32_t kAllCloseEdges = INT32_MAX;

    // The least distance between the ink boxes, in font units, at which this
    // glyph on the left and aChar on the right keep aClearance units of paper
    // between their inks on every row both have ink on (negative where one
    // may reach over the other's box); False when no row holds ink of both.
    bool TouchingDistance(const TCharacterRaster& aChar, double aScaleFactor, double aClearance,
                          int32_t& aDistance) const;

private:
    // One measurement into the caller's buffers (one squared distance per
    // edge of this glyph's right side and of aRight's left side; -1 where no
    // partner exists); the partners only when asked. The hints, when given, carry
    // each edge's place in the other glyph's table from one measurement of
    // the pair to the next.
    TMeasure Measure(const TCharacterRaster& aRight, double aOffset, double aScaleFactor,
                     double* aRightSquares, double* aLeftSquares, TPoint* aRightPartners,
                     TPoint* aLeftPartners, uint32_t* aRightHints, uint32_t* aLeftHints) const;

    int32_t fGlyphIndex;
    int32_t fUnitsPerEm;
    int32_t fActualHeight = 0;
    int32_t fCharWidth = 0;
    double fOutlineWidth = 0;
    double fSymmetric = 0;
    TSideCoordinateList fSideCoordinatesLeft, fSideCoordinatesRight;
    // The index of each row's edge in the lists above, -1 for a row without ink.
    std::vector<int32_t> fRowIndex;
    // The nearest-edge tables of the left and the right side.
    TEdgeDistanceTable fLeftTable, fRightTable;
};

using TOpticalProgressEvent = std::function<void(const QString& aText, double aPercentage)>;
using TOpticalTerminatedEvent = std::function<void(bool& aTerminated)>;

// The two steps of keeping glyphs clear of each other, announced as each
// begins: hooks stop a run at a chosen place with them.
enum class TClearingStep { Measuring, Solving };
using TClearingStepEvent = std::function<void(TClearingStep aStep)>;
// Solves the growth of the sides (as LeastSideGrowth); False, aGrowth
// untouched, when aStopRequested answered true.
using TSideGrowthSolver =
    std::function<bool(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds,
                       const std::function<bool()>& aStopRequested, std::vector<int32_t>& aGrowth)>;

// Measures how far apart two glyphs of one layer look and turns the pair
// distances into side bearings. Rasters and pairs are cached by glyph index
// and reflect the outlines when first measured: call Clear after changing them.
class TOpticalMetrics {
public:
    TOpticalMetrics(TFontContainer* aFontContainer, const TBaseLayer* aLayer);
    ~TOpticalMetrics();

    TFontContainer* FontContainer() const { return fFontContainer; }
    void Clear();

    int32_t RasterHeight() const { return fBitmapHeight; }
    // The height stays 400 whatever is asked: the distances are tuned to it.
    void SetRasterHeight(int32_t aValue);
    double ScaleFactor() const { return fScaleFactor; }
    double UpemPerc() const { return fUpemPerc; }
    void SetUpemPerc(double aValue);
    double MarginPerc() const { return fMarginPerc; }
    void SetMarginPerc(double aValue);
    double FaultFactor1() const { return fFaultFactor1; }
    void SetFaultFactor1(double aValue);
    double FaultFactor2() const { return fFaultFactor2; }
    void SetFaultFactor2(double aValue);
    // 0 tabular figures, 1 proportional, 2 digits left alone.
    int32_t Figures = 0;
    bool UseBaseGlyphMetrics = false;
    bool ExcludeLowerUpper = false;
    bool ExcludeLowerLower = false;
    int32_t TrimValue = 0;
    TOpticalProgressEvent ProgressEvent;
    TOpticalTerminatedEvent CheckTerminatedEvent;

    qsizetype CachedPairCount() const { return fKerningPairs.size(); }
    qsizetype CachedRasterCount() const { return qsizetype(fRasters.size()); }
    TCharacterRaster* Raster(int32_t aGlyphIndex) const;

    // Null when either code point has no glyph.
    const TKernPair* KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2);
    const TKernPair* KernValueOfGlyphIndexes(int32_t aGlyphIndex1, int32_t aGlyphIndex2,
                                             int32_t aUnicodeValue1, int32_t aUnicodeValue2);
    void BuildChar(int32_t aGlyphIndex);
    // BuildChar for each glyph listed, the rasters built on all threads.
    void BuildChars(const std::vector<int32_t>& aGlyphIndexes);
    // Measures every pair of aPairs (left and right code point) the cache
    // lacks, spread over the threads; the cache then answers them as
    // KernValueOfChars would have measured them one by one.
    void PrepareCharPairs(const std::vector<std::pair<int32_t, int32_t>>& aPairs);

    // The threads pairs are measured on, the calling one counted; 0 (the
    // start) takes one per processor. For runs that must compare alike.
    static void SetThreadCount(int aThreads);
    // CPU seconds the calling thread spent inside the parallel loops since
    // the start (its own share of rasters and pairs); the rest of its time is
    // work no other thread can take over. For the benchmarks.
    double LoopThreadSeconds() const { return fLoopThreadSeconds; }

    void CalcLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                 const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart,
                 double aProgressEnd);
    void CalcRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                 const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart,
                 double aProgressEnd);
    void CalcFreqLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                     const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart,
                     double aProgressEnd);
    void CalcFreqRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                     const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart,
                     double aProgressEnd);
    int32_t CalcAvgRSBByKernMetrics(TCharMetricsObjectList& aCharMetricsList,
                                    const TCharList& aCharsLeft, const TCharList& aCharsRight,
                                    double aProgressStart, double aProgressEnd);
    int32_t CalcAvgLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aChars);
    int32_t CalcAvgRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aChars);
    int32_t CalcAvgWidth(const TCharList& aChars);
    void CalculateTabularFigures(TCharMetricsObjectList& aCharMetricsList);

    // Bearings that would swallow most of the glyph become 50; a symmetric
    // glyph gets their mean on both sides. With aKeepAdvance (a tabular
    // figure) an odd sum keeps its last unit on the right, so the figure keeps
    // the advance it shares with the others.
    static void CorrectSideBearings(TCharMetrics& aMetrics, double aInkWidth, double aSymmetric,
                                    bool aKeepAdvance);

    // Widens the bearings of each of aMarks so that its ink keeps a clearance
    // from the ink of every letter of aLetters it shares a height with, the
    // letters at their bearings in aCharMetricsList. A letter whose own bearing
    // on the facing side is negative reaches into its neighbours by design and
    // is left out. Never narrows a bearing.
    void KeepMarksClearOfLetters(TCharMetricsObjectList& aCharMetricsList, const TCharList& aMarks,
                                 const TCharList& aLetters);

    // Widens bearings until no two of aChars, set side by side at their
    // bearings, come nearer than the clearance (InkClearance) on any row both
    // ink. The bearings are averages over many neighbours, so a glyph whose
    // arm or bar reaches past the rest of its side (F, T, r, a figure squeezed
    // to the common width) runs into the neighbours that stand straight. Each
    // side's growth widens every pair it meets, so the sides grow by the least
    // total that clears every pair: a side many pairs touch takes the room,
    // and a glyph touched once keeps its bearing for the rest. With tabular
    // figures (Figures 0) the digits keep one advance: their sides grow
    // together. Never narrows a bearing. Only pairs whose inks may come within
    // the clearance at their bearings are measured. False, the bearings
    // untouched, when it was asked to stop.
    bool KeepGlyphsClear(TCharMetricsObjectList& aCharMetricsList, const TCharList& aChars);
    // The paper every pair of glyphs keeps between its inks, in font units.
    int32_t InkClearance() const;
    // The least sum of the right bearing of aGlyphIndex1 and the left bearing
    // of aGlyphIndex2 at which their inks keep InkClearance on every row both
    // ink; False when no row holds ink of both or either glyph has no raster.
    bool ClearDistance(int32_t aGlyphIndex1, int32_t aGlyphIndex2, int32_t& aDistance);

    // The whole side-bearing pass into aCharMetricsList; False when it was
    // asked to stop (the corrections are then skipped).
    bool CalculateSideBearings(TCharMetricsObjectList& aCharMetricsList);

    // Whether CalculateSideBearings ends by keeping marks and glyphs clear
    // (KeepMarksClearOfLetters, KeepGlyphsClear); on by default. Off for
    // comparing the pass without it.
    void SetKeepClear(bool aKeepClear) { fKeepClear = aKeepClear; }
    // The solver KeepGlyphsClear hands the sides' needs to; an empty one
    // restores LeastSideGrowth.
    void SetSideGrowthSolver(TSideGrowthSolver aSolver);
    void SetClearingStepEvent(TClearingStepEvent aEvent) { fClearingStepEvent = std::move(aEvent); }

    // True when a terminate request came.
    bool Terminated();
    // "Analyzing character: %s" with the character, to ProgressEvent.
    void Progress(int32_t aCodePoint, double aPercentage);

    // Whether two glyphs kern alike against every reference character in
    // aChars: Left compares them as the left member of the pairs (their right
    // sides), Right as the right member. Both glyphs need the layer, equal
    // bearings on that side when asked, the same general category and at least
    // one reference both measure against; the pair values then differ by at
    // most 2.5 % of the em and spread by less than 1 %.
    bool IsSimilarGlyphLeft(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                            const TCharList& aChars, bool aRequireSameBearings);
    bool IsSimilarGlyphRight(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                             const TCharList& aChars, bool aRequireSameBearings);
    // The first class whose primary glyph is similar to aGlyph, else nil.
    TGlyphClass* FindMatchingGlyphClassLeft(const TObjectList<TGlyphClass>& aGlyphClasses,
                                            TGlyphContainer* aGlyph, const TCharList& aChars,
                                            bool aRequireSameBearings);
    TGlyphClass* FindMatchingGlyphClassRight(const TObjectList<TGlyphClass>& aGlyphClasses,
                                             TGlyphContainer* aGlyph, const TCharList& aChars,
                                             bool aRequireSameBearings);

private:
    // Outer loop over aOuter, pairs (left, right); the values of each outer
    // character go to aStore. False when asked to stop.
    bool CalcBearings(TCharMetricsObjectList& aCharMetricsList, const TCharList& aOuter,
                      const TCharList& aInner, bool aOuterIsLeft, bool aFrequency, int32_t aAverage,
                      double aProgressStart, double aProgressEnd);
    // How many rows of aRowLength pairs the outer loops measure at once.
    qsizetype RowsPerBatch(qsizetype aRowLength);
    bool IsSimilarGlyph(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                        bool aRequireSameBearings, bool aAsLeft);
    TGlyphClass* FindMatchingGlyphClass(const TObjectList<TGlyphClass>& aGlyphClasses,
                                        TGlyphContainer* aGlyph, const TCharList& aChars,
                                        bool aRequireSameBearings, bool aAsLeft);
    void ClearPairs() { fKerningPairs.clear(); }
    // How many close edges count toward a pair's target gap: for two lowercase
    // letters no more than two stems as tall as the lowercase body have.
    int32_t MostCloseEdges(int32_t aGlyphIndex1, int32_t aGlyphIndex2);
    // The glyphs KernValueOfChars measures for two code points; False when it gives nil.
    bool PairGlyphs(int32_t aUnicodeValue1, int32_t aUnicodeValue2, int32_t& aGlyphIndex1,
                    int32_t& aGlyphIndex2) const;
    TParallelLoop& Loop();
    // Loop().Run, timed into fLoopThreadSeconds.
    void RunOnAll(size_t aCount, const std::function<void(size_t)>& aBody);
    static uint64_t PairKey(int32_t aLeft, int32_t aRight) {
        return (uint64_t(uint32_t(aLeft)) << 32) | uint32_t(aRight);
    }

    TFontContainer* fFontContainer;
    const TBaseLayer* fLayer;
    int32_t fBitmapHeight = 400;
    double fScaleFactor;
    double fUpemPerc = 0.27;
    double fMarginPerc = 0.08;
    double fFaultFactor1 = 0;
    double fFaultFactor2 = 0.3;
    // Keyed by glyph pair; the first pair measured for two glyphs stays.
    QHash<uint64_t, TKernPair> fKerningPairs;
    std::vector<std::unique_ptr<TCharacterRaster>> fRasters;
    QHash<int32_t, TCharacterRaster*> fRasterByGlyph;
    // The rasters' numbers in the program's pair memo, for glyphs that have ink to measure.
    QHash<int32_t, uint64_t> fMemoIdByGlyph;
    QImage fBitmap;
    // The raster rows of the lowercase body (the median ink height of the
    // letters without ascenders or descenders); 0 when the font has none of
    // them, -1 until measured.
    int32_t fBodyRows = -1;
    std::unique_ptr<TParallelLoop> fLoop;
    double fLoopThreadSeconds = 0;
    bool fKeepClear = true;
    TSideGrowthSolver fSideGrowthSolver;
    TClearingStepEvent fClearingStepEvent;
    // The last progress text and the character it names.
    QString fProgressText;
    int32_t fProgressCodePoint = 0;
};

// The side-bearing pass as a job: OpticalMetrics and vCharMetricsList are set
// and freed by the creator; the list receives the result.
class TOpticalMetricsThread : public TProgressThreadEx {
public:
    TOpticalMetricsThread();
    ~TOpticalMetricsThread() override;

    TOpticalMetrics* OpticalMetrics = nullptr;
    TCharMetricsObjectList* vCharMetricsList = nullptr;

    // The same work in the calling thread, progress (0 .. 100) and the stop
    // request through the caller's own hooks. False when it was stopped.
    bool ExecuteByQuillmark(std::function<void(double aPercentage)> aProgress,
                            std::function<bool()> aTerminated);

protected:
    void DoExecute() override;
};

// Gives every computed code point's glyph its side bearings on the default
// master, its metric expressions cleared; code points without a glyph are
// passed over.
void ApplyCharMetrics(TFontContainer& aFontContainer, const TCharMetricsObjectList& aCharMetrics);

// Adjust Metrics: optical side bearings for the default master of aFont with
// the spacing factor (percent of the em) and the digit widths (0 tabular,
// 1 proportional). aRun runs the worker (the program shows it in the progress
// dialog) inside the font's update bracket and says how it ended; the
// bearings are applied only when it succeeded. True then.
using TRunMetricsWorker = std::function<void(TProgressThreadEx& aWorker, TActionStatus& aStatus)>;
bool AdjustFontMetrics(TFontContainer& aFont, int32_t aFactor, int32_t aFigures,
                       const TRunMetricsWorker& aRun);

}  // namespace qm
