#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/threading/ThreadEx.h"
#include "fontdata/types/GlyphModel.h"
#include "rtl/DateTime.h"
#include "template/generation/BlackAndWhiteGrid.h"
#include "template/generation/PageResampler.h"

namespace qm {

class TAppSettings;
class TFontContainer;
class TWICImageEx;
class TFontTemplate;
class TGlyphContainer;
class TOutlineBase;
class TorvResourceGroupInline;

// The cell filter chosen in the font setup.
enum TSmoothType { stNone, stSmooth, stSuper, stExtreme };

// One 8-connected (or radius-3-connected) group of dark pixels.
struct TDarkComponentInfo {
    int32_t StartX = 0, StartY = 0, Count = 0;
    int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    bool Central = false;
    // The pixel a scan column by column meets first: the least y in column MinX.
    int32_t FirstY = 0;
};

// A corner of the frame at the outer edge of its corner pixel, in page pixels
// measured from the page's top-left edge (pixel (i, j) spans i .. i + 1 and
// j .. j + 1): a frame that spans pixels 10 to 19 is 10 pixels wide.
struct TFrameCorner {
    bool Found = false;
    double X = 0, Y = 0;
};

// After detection the corners are those of the cell grid, below the page
// header, exact (not rounded to pixels).
struct TTemplateFrameInfo {
    bool Found = false;
    double Skew = 0;
    TFrameCorner TopLeft, BottomLeft, TopRight, BottomRight;
};

// Wall time a run spends in each stage, in seconds, summed over its pages.
struct TGenerationStageTimes {
    // Reading and decoding the page files.
    double Load = 0;
    // Reading the page as luminance, the threshold, the frame and its corners.
    double Detection = 0;
    // Cutting every cell out of the page, cleaning and filtering it.
    double Cutting = 0;
    double Tracing = 0;
    // From the end of the pages to the side-bearing pass.
    double Finishing = 0;
    double SideBearings = 0;
};

class TTemplateToFontThread;

// Where a run stands when it calls its stage hook.
enum class TTemplateToFontStage {
    // A page is decoded from its file; it is checked and analysed next. A
    // std::bad_alloc raised here stands for memory running out.
    PageDecoded,
    // A page's luminance and threshold are ready; the frame search comes next.
    FrameSearch,
    // A cell is cut and about to be traced into the glyph of its code point.
    Tracing,
    // The font is cleaned, completed, named and has its default metrics; the
    // optical side bearings come next.
    SideBearings,
};

// Called on the worker's thread at each stage (the code point is the cell's
// while tracing, else -1). Tests use it to cancel at a chosen moment or to
// stand in for a failure; an exception it raises counts as one of that stage.
using TTemplateToFontStageHook = std::function<void(
    TTemplateToFontThread& aSender, TTemplateToFontStage aStage, int32_t aCodepoint)>;

// The inputs of a run besides the pages and the names.
struct TTemplateToFontOptions {
    // -2 .. 2: thinning or thickening of the traced strokes.
    int32_t Boldening = 0;
    // Below it a pixel is ink; -1 chooses it from the first page.
    int32_t Threshold = -1;
    TSmoothType Filter = stNone;
    // Percent; the settings' font generation scale.
    double FontGenerationScale = 100.0;
    // The pause after each cell that keeps the preview readable; a run
    // without a preview takes 0.
    uint32_t CellPause = 20;
    // The settings the finished font takes its names and options from; the
    // defaults when null. Not owned; it outlives the worker.
    const TAppSettings* Settings = nullptr;
    // The program's resource bundle, whose "accents.ttf" gives the predefined
    // accent marks. Not owned; without one a run that wants the marks ends in
    // the error of a bundle that lacks the font.
    TorvResourceGroupInline* Resources = nullptr;
    // The date in the version name and the random part of the unique font ID:
    // two runs with the same clock and random source on the same pages make
    // the same font. Now() and a generator seeded by the system when empty.
    std::function<TDateTime()> Clock;
    // A number 0 .. aRange - 1.
    std::function<uint32_t(uint32_t aRange)> Random;
    // Filled during the run when set (benchmarks); read it after the worker ends.
    TGenerationStageTimes* StageTimes = nullptr;
    TTemplateToFontStageHook StageHook;
    // False copies every cell's box from the page as it lies, however the grid
    // is turned (tests compare the two ways on an upright page).
    bool Straighten = true;
};

using TTemplateNotifyEvent = std::function<void(TTemplateToFontThread* aSender)>;
using TNotifyErrorEvent = std::function<void(TTemplateToFontThread* aSender, int32_t aErrorCode,
                                             int32_t aErrorPage, const QString& aMessage)>;
using TNotifyTemplateProgressEvent = std::function<void(
    TTemplateToFontThread* aSender, const QString& aMessage, int32_t aCurrent, int32_t aTotal)>;
using TNotifyCellContentEvent =
    std::function<void(TTemplateToFontThread* aSender, const QImage& aCell)>;

// Turns the page images of a filled-in template into glyphs: finds the printed
// frame on every page, cuts every cell, cleans and traces its ink and adds the
// glyph under the cell's code point. Runs on its own thread; every event
// reaches the main thread through Synchronize, and the first error ends the
// work. The caller creates it suspended, sets the events, starts it and waits
// for it.
class TTemplateToFontThread : public TThreadEx {
public:
    // Exactly one of aImage (a one-page template in memory, not owned) and
    // aImageNames is used: the image when it is not null.
    TTemplateToFontThread(TFontContainer* aFontContainer, TFontTemplate* aFontTemplate,
                          const QImage* aImage, const QStringList& aImageNames,
                          const QString& aFontName, TFontSubfamilyStyle aFontStyle,
                          const QString& aCopyright, TTemplateToFontOptions aOptions = {});
    ~TTemplateToFontThread() override;

    // Main thread only, before the start or to silence the worker on cancel.
    void SetOnFinished(TTemplateNotifyEvent aEvent) { FOnFinished = std::move(aEvent); }
    void SetOnError(TNotifyErrorEvent aEvent) { FOnError = std::move(aEvent); }
    void SetOnProgress(TNotifyTemplateProgressEvent aEvent) { FOnProgress = std::move(aEvent); }
    void SetOnCellContent(TNotifyCellContentEvent aEvent) { FOnCellContent = std::move(aEvent); }
    void ClearEvents();

    // The options' threshold until the first page chooses one when it was -1.
    int32_t Threshold() const { return fThreshold; }
    int32_t BlackThresholdCorners() const;
    bool ErrorOccured() const { return fErrorOccured; }
    int32_t CurrentPageIndex() const { return fCurrentPageIndex; }
    // The last page's detection result (tests).
    const TTemplateFrameInfo& LastFrame() const { return fLastFrame; }
    // Cells whose tracing failed, one text each; read it after the worker ends.
    const QStringList& Warnings() const { return fWarnings; }

    // Twice the erosion depth at which half of the glyph's ink is gone, in
    // font units; -1 for a glyph at most 2 units wide.
    static int32_t EstimatePenWidth(TGlyphContainer* aGlyph);
    // The automatic threshold of a page.
    static int32_t DetectThreshold(const QImage& aPage);
    // Registers the worker's texts with the translation engine.
    static void RegisterSnippets();

protected:
    void Execute() override;

private:
    struct TCellGeometry;
    class TGridMap;

    void ProcessPages();
    void AnalysePage(const QImage& aPage);
    // Frame aFrame of the loaded file, opaque; raises when it cannot be had whole.
    void LoadPage(TWICImageEx& aFrames, int32_t aFrame, QImage& aPage);
    bool FindTemplateFrame(TDarkComponentInfo& aInfo);
    void FloodDarkComponent(int32_t aX, int32_t aY, int32_t aThreshold, TDarkComponentInfo& aInfo);
    void FindCorners(TTemplateFrameInfo& aFrame);
    // The frame's corners where its sides' outer ink edges cross.
    void MeasureFrameEdges(TTemplateFrameInfo& aFrame) const;
    void ProcessCells(const TTemplateFrameInfo& aFrame);
    void CutCell(const TGridMap& aMap, const TCellGeometry& aCell);
    // The cell's box of the straightened grid resampled from the page.
    void StraightenCell(const TGridMap& aMap);
    // The frame grid at the nearest page pixel of every pixel of the span;
    // aChecked reads with range tests.
    void ResampleSpanFrame(const TPageResampler::TSpan& aSpan, uint8_t* aFrame,
                           bool aChecked) const;
    // Grows the ink of the inner region (cell pixels aLeft .. aRight, aTop ..
    // aBottom) into the rest of the cell.
    void CleanCell(int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom);
    void FilterCell();
    // How far the filtered cell's boundary lies outside the half-ink line of
    // its grey levels, in pixels (see fEdgeShift); also sets fEdgeGreys.
    double MeasureEdgeShift();
    // aBaselineOffset: pixels from the cell image's bottom edge up to the baseline.
    void TraceCell(double aBaselineOffset, double aScale);
    void CallStageHook(TTemplateToFontStage aStage, int32_t aCodepoint);

    // After the last page: clean, complete, name and space the font.
    void FinishFont();
    void RemoveSpots();
    void RemoveElements(TGlyphContainer* aGlyph, double aMinDistance, double aMaxSize);
    void FilterOutlines();
    void MapMissingCase();
    void AddMarksAndDerivedGlyphs();
    void SetNaming();
    void SetStyle();
    void FitSignature();
    void CalculateSideBearings();
    void SetOS2Values();
    const TAppSettings& RunSettings() const;
    // Where a stage's time goes: nowhere unless somebody measures.
    double* StageTime(double TGenerationStageTimes::*aStage) const {
        return fOptions.StageTimes != nullptr ? &(fOptions.StageTimes->*aStage) : nullptr;
    }
    static void RegisterFinishingSnippets();
    TDateTime RunClock() const;

    uint8_t Luminance(int32_t aX, int32_t aY) const {
        return (aX >= 0 && aY >= 0 && aX < fPageWidth && aY < fPageHeight)
                   ? fPageLuminance[size_t(aY) * size_t(fPageWidth) + size_t(aX)]
                   : 255;
    }

    void ReportProgress(const QString& aMessage, int32_t aValue);
    void ReportError(int32_t aCode, int32_t aPage, const QString& aMessage);
    // The single-page or the page-numbered text of an error.
    void ReportPageError(int32_t aCode);
    void ReportFinished();
    void ReportCellContent(const QImage& aCell);

    const TTemplateToFontOptions fOptions;
    int32_t fThreshold;
    TFontContainer* fFontContainer;
    TFontTemplate* TheFontTemplate;
    TOutlineBase* fOutline = nullptr;
    bool fErrorOccured = false;
    uint32_t UpdateTime = 0;
    QString TheFontName;
    TFontSubfamilyStyle TheFontStyle;
    QString TheCopyright;
    QStringList TheSourceImageNames;
    const QImage* TheSourceImage;
    TBlackAndWhiteGrid DstBitmap32;
    int32_t fCurrentPageIndex = 0;
    int32_t fErode = 0;
    TTemplateFrameInfo fLastFrame;
    // Code points that already have a glyph: the first cell wins.
    std::unordered_set<int32_t> fMappedCodepoints;
    // Glyphs the pages gave: .notdef, space and what the font held before do not count.
    int32_t fTracedGlyphs = 0;
    QStringList fWarnings;

    // The page being analysed as luminance, and the current cell: its box of
    // the straightened grid as the page shows it (luminance, and 1 where the
    // frame grid holds a printed line), and the cut, cleaned and filtered cell.
    std::vector<uint8_t> fPageLuminance;
    int32_t fPageWidth = 0, fPageHeight = 0;
    std::vector<uint8_t> fCellSource, fCellFrame;
    std::vector<uint8_t> fCell, fCellCopy;
    // CleanCell's work: 1 where the ink has grown.
    std::vector<uint8_t> fCellVisited;
    int32_t fCellWidth = 0, fCellHeight = 0, fCellLeft = 0, fCellTop = 0;
    // With the automatic threshold, the pixels by which the tracer moves the
    // cell's boundary into its ink: the threshold decides which ink there is,
    // the grey levels where its edges lie.
    double fEdgeShift = 0;
    // With the automatic threshold, the cell's grey levels around its ink
    // (paper elsewhere and on printed lines) and the levels of its paper and
    // ink: the tracer places each boundary point on their half-ink line, and
    // moves by fEdgeShift only the points where they hold no edge. A null
    // image when the cell has no such levels.
    QImage fEdgeGreys;
    uint8_t fEdgePaper = 255, fEdgeInkLevel = 0;
    // MeasureEdgeShift's work: the cell's ink with a margin, the ink widened,
    // and which rows hold ink.
    std::vector<uint8_t> fEdgeInk, fEdgeNear, fEdgeRowInk;
    QImage TheCellContent;
    // The work list of the flood fills, packed coordinates, 4 bytes a pixel;
    // after a flood it holds the component.
    std::vector<uint32_t> fStack;
    // The pixels of the largest frame candidate met so far.
    std::vector<uint32_t> fFrameComponent;

    TTemplateNotifyEvent FOnFinished;
    TNotifyErrorEvent FOnError;
    TNotifyTemplateProgressEvent FOnProgress;
    TNotifyCellContentEvent FOnCellContent;
};

}  // namespace qm
