#pragma once

// The plain inputs and outcomes of a generation run, shared by the worker and
// the units it sequences.

#include <QString>
#include <cstdint>
#include <functional>

#include "rtl/DateTime.h"

namespace qm {

class TAppSettings;
class TorvResourceGroupInline;

// The cell filter chosen in the font setup.
enum TSmoothType { stNone, stSmooth, stSuper, stExtreme };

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

// Why a run ended early; the number is the code its error event carries.
enum class TTemplateError : int32_t {
    None = 0,
    // A page narrower or lower than kMinimumPageSide pixels.
    TooSmall = 1,
    NoFrame = 2,
    CornerMissing = 3,
    // Too few glyphs after the last page.
    Empty = 4,
    TooManyPages = 5,
    NoPages = 6,
    Unreadable = 7,
    Skewed = 8,
    // Two grid lines that do not cross.
    NoCrossing = 9,
    // The frame reaches the picture's edge: part of it may lie beyond.
    FrameOffPicture = 10,
    Exception = 999,
};

inline int32_t ErrorCode(TTemplateError aError) {
    return int32_t(aError);
}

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
    // The side bearings are measured; the pairs that come too close at them
    // are measured next.
    ClearingMeasure,
    // The pairs are measured; the least growth of the sides that clears them
    // is solved next.
    ClearingSolve,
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

}  // namespace qm
