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
#include "template/generation/PageAnalysis.h"
#include "template/generation/TemplateToFontOptions.h"

namespace qm {

class TAppSettings;
class TCellTracer;
class TFontContainer;
class TFontTemplate;
class TWICImageEx;
struct TCellGeometry;
struct TCutCell;

using TTemplateNotifyEvent = std::function<void(TTemplateToFontThread* aSender)>;
using TNotifyErrorEvent = std::function<void(TTemplateToFontThread* aSender, int32_t aErrorCode,
                                             int32_t aErrorPage, const QString& aMessage)>;
using TNotifyTemplateProgressEvent = std::function<void(
    TTemplateToFontThread* aSender, const QString& aMessage, int32_t aCurrent, int32_t aTotal)>;
using TNotifyCellContentEvent =
    std::function<void(TTemplateToFontThread* aSender, const QImage& aCell)>;

// Turns the page images of a filled-in template into glyphs: finds the printed
// frame on every page (TPageAnalysis), cuts every cell (TCellCutter), traces
// its ink (TCellTracer) and adds the glyph under the cell's code point; after
// the last page it finishes the font (TFontFinisher). The worker only
// sequences these units, reports progress and honours cancel, and keeps the
// computer awake from the first page to the finished font. Runs on its own
// thread; every event reaches the main thread through Synchronize, and the
// first error ends the work. The caller creates it suspended, sets the events,
// starts it and waits for it.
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

    // Registers the worker's texts with the translation engine.
    static void RegisterSnippets();

protected:
    void Execute() override;

private:
    void ProcessPages();
    void AnalysePage(const QImage& aPage);
    // Frame aFrame of the loaded file, opaque; raises when it cannot be had whole.
    void LoadPage(TWICImageEx& aFrames, int32_t aFrame, QImage& aPage);
    void ProcessCells(const TTemplateFrameInfo& aFrame);
    // Traces the cell into a new glyph of aCodepoint; the glyph goes again
    // when it stays empty, the run is cancelled or the tracer fails.
    void TraceIntoGlyph(const TCellTracer& aTracer, const TCutCell& aCell,
                        const TCellGeometry& aGeometry, int32_t aColumn, int32_t aRow,
                        int64_t aCodepoint);
    // After the last page: clean, complete, name and space the font.
    void FinishFont();
    void CallStageHook(TTemplateToFontStage aStage, int32_t aCodepoint);
    const TAppSettings& RunSettings() const;
    // Where a stage's time goes: nowhere unless somebody measures.
    double* StageTime(double TGenerationStageTimes::*aStage) const {
        return fOptions.StageTimes != nullptr ? &(fOptions.StageTimes->*aStage) : nullptr;
    }

    void ReportProgress(const QString& aMessage, int32_t aValue);
    void ReportError(TTemplateError aError, int32_t aPage, const QString& aMessage);
    // The single-page or the page-numbered text of an error.
    void ReportPageError(TTemplateError aError);
    void ReportFinished();
    void ReportCellContent(const QImage& aCell);

    const TTemplateToFontOptions fOptions;
    int32_t fThreshold;
    TFontContainer* fFontContainer;
    TFontTemplate* TheFontTemplate;
    bool fErrorOccured = false;
    uint32_t UpdateTime = 0;
    QString TheFontName;
    TFontSubfamilyStyle TheFontStyle;
    QString TheCopyright;
    QStringList TheSourceImageNames;
    const QImage* TheSourceImage;
    // The current page, its frame and its grid's corners.
    TPageAnalysis fAnalysis;
    int32_t fCurrentPageIndex = 0;
    int32_t fErode = 0;
    TTemplateFrameInfo fLastFrame;
    // Code points that already have a glyph: the first cell wins.
    std::unordered_set<int32_t> fMappedCodepoints;
    // Glyphs the pages gave: .notdef, space and what the font held before do not count.
    int32_t fTracedGlyphs = 0;
    QStringList fWarnings;

    TTemplateNotifyEvent FOnFinished;
    TNotifyErrorEvent FOnError;
    TNotifyTemplateProgressEvent FOnProgress;
    TNotifyCellContentEvent FOnCellContent;
};

}  // namespace qm
