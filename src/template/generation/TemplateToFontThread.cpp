#include "template/generation/TemplateToFontThread.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/crash/ExceptionHandler.h"
#include "core/crash/LogCollector.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/settings/AppSettings.h"
#include "core/system/ImageFrames.h"
#include "core/threading/KeepAwakeJob.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/types/GlyphModel.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/MathUtils.h"
#include "template/generation/CellCutter.h"
#include "template/generation/CellTracer.h"
#include "template/generation/FontFinisher.h"
#include "template/generation/GridMap.h"
#include "template/generation/StageTimer.h"
#include "template/model/FontTemplate.h"
#include "template/pages/TemplatePainter.h"

namespace qm {

namespace {

struct TPageErrorTexts {
    TSnippetRec Single;
    TSnippetRec Multi;
};

const TSnippetRec SInitializingFont{QStringLiteral("TemplateToFont.InitializingFont"),
                                    QStringLiteral("Initializing font")};
const TSnippetRec SDone{QStringLiteral("TemplateToFont.Done"), QStringLiteral("Done")};
const TSnippetRec SAnalyzingTemplate{QStringLiteral("TemplateToFont.AnalyzingTemplate"),
                                     QStringLiteral("Analyzing template")};
const TSnippetRec SAnalyzingTemplatePage{QStringLiteral("TemplateToFont.AnalyzingTemplatePage"),
                                         QStringLiteral("Analyzing template page %d")};
const TSnippetRec SProcessingSignature{QStringLiteral("TemplateToFont.ProcessingSignature"),
                                       QStringLiteral("Processing signature")};
const TSnippetRec SProcessingCharacters{QStringLiteral("TemplateToFont.ProcessingCharacters"),
                                        QStringLiteral("Processing individual characters")};
const TPageErrorTexts SError1{{QStringLiteral("TemplateToFont.Error1"),
                               QStringLiteral("Invalid template. Reason: too small.")},
                              {QStringLiteral("TemplateToFont.Error1Page"),
                               QStringLiteral("Invalid template page %d. Reason: too small.")}};
const TPageErrorTexts SError2{
    {QStringLiteral("TemplateToFont.Error2"),
     QStringLiteral("Could not detect template. Please make sure it is valid.")},
    {QStringLiteral("TemplateToFont.Error2Page"),
     QStringLiteral("Could not detect template page %d. Please make sure it is valid.")}};
const TPageErrorTexts SError3{
    {QStringLiteral("TemplateToFont.Error3"),
     QStringLiteral("Unable to process the template. Please make sure it is valid.")},
    {QStringLiteral("TemplateToFont.Error3Page"),
     QStringLiteral("Unable to process template page %d. Please make sure it is valid.")}};
const TSnippetRec SError5{QStringLiteral("TemplateToFont.Error5"),
                          QStringLiteral("Wrong number of pages; expecting %d but received %d.")};
const TSnippetRec SError6{QStringLiteral("TemplateToFont.Error6"),
                          QStringLiteral("No pages; expecting %d.")};
const TSnippetRec SError7{QStringLiteral("TemplateToFont.Error7"),
                          QStringLiteral("Could not load template page number %d %s.")};
const TSnippetRec SNotRegularFile{QStringLiteral("TemplateToFont.NotRegularFile"),
                                  QStringLiteral("It is not a regular file.")};
const TSnippetRec SDamagedPage{
    QStringLiteral("TemplateToFont.DamagedPage"),
    QStringLiteral("The file is damaged: it ends before the whole page is stored.")};
const TSnippetRec SPageOutOfMemory{QStringLiteral("TemplateToFont.PageOutOfMemory"),
                                   QStringLiteral("There is not enough memory to hold the page.")};
const TPageErrorTexts SError8{
    {QStringLiteral("TemplateToFont.Error8"),
     QStringLiteral("Unable to process the template. Please make sure it is a rectangular shape "
                    "that is clearly visible and not interrupted.")},
    {QStringLiteral("TemplateToFont.Error8Page"),
     QStringLiteral("Unable to process template page %d. Please make sure it is a rectangular "
                    "shape that is clearly visible and not interrupted.")}};
const TPageErrorTexts SError10{
    {QStringLiteral("TemplateToFont.Error10"),
     QStringLiteral("Unable to process the template. Its frame runs off the picture: please make "
                    "sure the whole page, with a margin of paper around the frame, is on it.")},
    {QStringLiteral("TemplateToFont.Error10Page"),
     QStringLiteral("Unable to process template page %d. Its frame runs off the picture: please "
                    "make sure the whole page, with a margin of paper around the frame, is on "
                    "it.")}};
const TPageErrorTexts SError999{
    {QStringLiteral("TemplateToFont.Error999"),
     QStringLiteral("An error occured while processing the template. Please try again.")},
    {QStringLiteral("TemplateToFont.Error999Page"),
     QStringLiteral("An error occured while processing template page %d. Please try again.")}};

const TPageErrorTexts& PageErrorTexts(TTemplateError aError) {
    switch (aError) {
        case TTemplateError::TooSmall:
            return SError1;
        case TTemplateError::NoFrame:
            return SError2;
        case TTemplateError::Skewed:
            return SError8;
        case TTemplateError::FrameOffPicture:
            return SError10;
        case TTemplateError::Exception:
            return SError999;
        default:
            return SError3;  // a missing corner and grid lines that do not cross
    }
}

// Progress within the whole run: the cells take the range from
// kFirstCellProgress over kCellsProgressRange, the finishing passes the rest.
constexpr int32_t kFirstCellProgress = 10;
constexpr double kCellsProgressRange = 35.0;
// Progress reports closer together than this, in milliseconds, are dropped.
constexpr uint32_t kProgressInterval = 200;

// The inner region lies this share of the grid's width inside the outer one,
// twice or three times as far when the frame is skewed more than these.
constexpr double kInnerInset = 0.008;
constexpr double kSkewForDoubleInset = 0.25;
constexpr double kSkewForTripleInset = 0.5;
// And this share of the grid's height above and below.
constexpr double kInnerInsetVertical = 0.005;
// The outer region lies this share of the grid inside the cell's lines.
constexpr double kOuterInset = 0.001;
// The right edge of a signature cell: the grid's, less the outer inset.
constexpr double kGridRight = 0.999;

// Font units per pixel of the grid's left side: a row of the template spans
// 1.4 em of 2048 units, enlarged by 1.25, at the settings' scale.
constexpr double kRowInEm = 1.4;
constexpr double kUnitsPerEm = 2048;
constexpr double kCellEnlargement = 1.25;

}  // namespace

TTemplateToFontThread::TTemplateToFontThread(
    TFontContainer* aFontContainer, TFontTemplate* aFontTemplate, const QImage* aImage,
    const QStringList& aImageNames, const QString& aFontName, TFontSubfamilyStyle aFontStyle,
    const QString& aCopyright, TTemplateToFontOptions aOptions)
    : TThreadEx(QStringLiteral("TTemplateToFontThread"), true, true),
      fOptions(std::move(aOptions)),
      fThreshold(fOptions.Threshold),
      fFontContainer(aFontContainer),
      TheFontTemplate(aFontTemplate),
      TheFontName(aFontName),
      TheFontStyle(aFontStyle),
      TheCopyright(aCopyright),
      TheSourceImageNames(aImageNames),
      TheSourceImage(aImage),
      fAnalysis(*aFontTemplate, RunSettings(), [this] { return Terminated(); }) {
    AllowPageSizedImages();
}

TTemplateToFontThread::~TTemplateToFontThread() {
    BeforeDestruction();
}

void TTemplateToFontThread::RegisterSnippets() {
    for (const TSnippetRec* s :
         {&SInitializingFont, &SDone, &SAnalyzingTemplate, &SAnalyzingTemplatePage,
          &SProcessingSignature, &SProcessingCharacters, &SError5, &SError6, &SError7,
          &SNotRegularFile, &SDamagedPage, &SPageOutOfMemory})
        RegisterSnippet(*s);
    for (const TPageErrorTexts* t :
         {&SError1, &SError2, &SError3, &SError8, &SError10, &SError999}) {
        RegisterSnippet(t->Single);
        RegisterSnippet(t->Multi);
    }
    TFontFinisher::RegisterSnippets();
}

void TTemplateToFontThread::ClearEvents() {
    FOnFinished = nullptr;
    FOnError = nullptr;
    FOnProgress = nullptr;
    FOnCellContent = nullptr;
}

void TTemplateToFontThread::CallStageHook(TTemplateToFontStage aStage, int32_t aCodepoint) {
    if (fOptions.StageHook) fOptions.StageHook(*this, aStage, aCodepoint);
}

const TAppSettings& TTemplateToFontThread::RunSettings() const {
    static const TAppSettings defaults;
    return fOptions.Settings != nullptr ? *fOptions.Settings : defaults;
}

void TTemplateToFontThread::FinishFont() {
    TFontFinisherHooks hooks;
    hooks.Progress = [this](const QString& aMessage, int32_t aValue) {
        ReportProgress(aMessage, aValue);
    };
    hooks.Cancelled = [this] { return Terminated() || fErrorOccured; };
    hooks.BeforeSideBearings = [this] { CallStageHook(TTemplateToFontStage::SideBearings, -1); };
    hooks.ClearingStep = [this](TClearingStep aStep) {
        CallStageHook(aStep == TClearingStep::Measuring ? TTemplateToFontStage::ClearingMeasure
                                                        : TTemplateToFontStage::ClearingSolve,
                      -1);
    };
    TFontFinisher finisher(*fFontContainer, *TheFontTemplate,
                           {TheFontName, TheFontStyle, TheCopyright}, fOptions, RunSettings(),
                           std::move(hooks));
    const TTemplateError error = finisher.Run(fTracedGlyphs);
    if (error != TTemplateError::None)
        ReportError(error, -1, TFontFinisher::EmptyTemplateText(TheFontTemplate->NumPages() > 1));
}

int32_t TTemplateToFontThread::BlackThresholdCorners() const {
    return TPageAnalysis::FrameThreshold(fThreshold);
}

// --- reporting: the handlers are read on the main thread, inside the
// synchronised call, so that a cancel that clears them cannot race with it.

void TTemplateToFontThread::ReportProgress(const QString& aMessage, int32_t aValue) {
    if (Terminated()) return;
    const uint32_t now = GetTickCount();
    if (!(UpdateTime == 0 || now - UpdateTime > kProgressInterval || fErrorOccured)) return;
    UpdateTime = now;
    Synchronize([this, &aMessage, aValue] {
        if (Terminated() || !FOnProgress) return;
        FOnProgress(this, aMessage, aValue, 100);
    });
    UpdateTime = GetTickCount();
}

void TTemplateToFontThread::ReportError(TTemplateError aError, int32_t aPage,
                                        const QString& aMessage) {
    if (Terminated()) return;
    fErrorOccured = true;
    const int32_t code = ErrorCode(aError);
    Synchronize([this, code, aPage, &aMessage] {
        if (Terminated() || !FOnError) return;
        FOnError(this, code, aPage, aMessage);
    });
}

void TTemplateToFontThread::ReportPageError(TTemplateError aError) {
    const TPageErrorTexts& texts = PageErrorTexts(aError);
    const QString message = TheFontTemplate->NumPages() > 1
                                ? FormatSnippet(texts.Multi, {fCurrentPageIndex})
                                : GetSnippetText(texts.Single);
    ReportError(aError, fCurrentPageIndex, message);
}

void TTemplateToFontThread::ReportFinished() {
    if (Terminated()) return;
    Synchronize([this] {
        if (Terminated() || !FOnFinished) return;
        FOnFinished(this);
    });
}

void TTemplateToFontThread::ReportCellContent(const QImage& aCell) {
    if (Terminated()) return;
    Synchronize([this, &aCell] {
        if (Terminated() || !FOnCellContent) return;
        FOnCellContent(this, aCell);
    });
}

// --- the run

void TTemplateToFontThread::Execute() {
    try {
        {
            // One claim for every page and the finishing: the tracers and the
            // metrics pass run inside this thread and take none of their own.
            // It ends with the work, before the end is reported.
            const TKeepAwakeJob keepAwake;
            ReportProgress(GetSnippetText(SInitializingFont), 0);
            // Zero, negative or huge grids are refused before anything divides by them.
            TheFontTemplate->CheckDimensions();
            fMappedCodepoints.clear();
            for (TGlyphContainer* glyph : *fFontContainer)
                for (qsizetype i = 0; i < glyph->CodePoints().Count(); ++i)
                    fMappedCodepoints.insert(glyph->CodePoints().Items(i));
            fTracedGlyphs = 0;
            fFontContainer->BeginUpdate();
            try {
                ProcessPages();
                if (!Terminated() && !fErrorOccured) FinishFont();
            } catch (...) {
                fFontContainer->EndUpdate(true);
                throw;
            }
            fFontContainer->EndUpdate(true);
        }
        if (!Terminated()) {
            ReportProgress(GetSnippetText(SDone), 100);
            ReportFinished();
        }
    } catch (const Exception& e) {
        TExceptionHandler::StoreException(e.Message());
        ReportError(TTemplateError::Exception, -1, e.Message());
    } catch (const std::exception& e) {
        // Out of memory on a huge page, or any other failure of the library:
        // reported like the engine's own exceptions, never lost.
        ReportError(TTemplateError::Exception, -1, QString::fromLocal8Bit(e.what()));
    }
}

void TTemplateToFontThread::LoadPage(TWICImageEx& aFrames, int32_t aFrame, QImage& aPage) {
    aFrames.GetFrame(aPage, aFrame);
    CallStageHook(TTemplateToFontStage::PageDecoded, -1);
    // Never analysed in part: a page that is not whole is no page.
    if (aPage.isNull()) throw EOutOfMemory(GetSnippetText(SPageOutOfMemory));
}

namespace {

// Why a page file could not be loaded, for the user: inside a catch block.
// What is neither a known failure nor an exception goes on.
QString PageLoadFailure() {
    try {
        throw;
    } catch (const ENotRegularFile&) {
        return GetSnippetText(SNotRegularFile);
    } catch (const EDamagedImage&) {
        return GetSnippetText(SDamagedPage);
    } catch (const EOutOfMemory&) {
        return GetSnippetText(SPageOutOfMemory);
    } catch (const std::bad_alloc&) {
        return GetSnippetText(SPageOutOfMemory);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

}  // namespace

void TTemplateToFontThread::ProcessPages() {
    if (TheSourceImage != nullptr) {
        fCurrentPageIndex = 1;
        AnalysePage(*TheSourceImage);
        return;
    }
    const int32_t pages = TheFontTemplate->NumPages();
    if (TheSourceImageNames.isEmpty()) {
        ReportError(TTemplateError::NoPages, -1, FormatSnippet(SError6, {pages}));
        return;
    }
    if (TheSourceImageNames.size() > pages) {
        ReportError(TTemplateError::TooManyPages, -1,
                    FormatSnippet(SError5, {pages, int32_t(TheSourceImageNames.size())}));
        return;
    }
    int32_t i = 0;
    QImage page;
    for (const QString& name : TheSourceImageNames) {
        if (Terminated() || fErrorOccured || i >= pages) break;
        if (name.isEmpty()) {
            ++i;
            continue;
        }
        const QString suffix = QFileInfo(name).suffix().toLower();
        const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
        auto loadError = [&](const QString& aMessage) {
            QString text = FormatSnippet(SError7, {i + 1, name});
            if (!aMessage.isEmpty()) text += u' ' + aMessage;
            TLogCollector::LogError(text);
            ReportError(TTemplateError::Unreadable, i + 1, text);
        };
        // Every page file is read by the frame reader: it refuses what is not a
        // regular file before opening it and a JPEG whose scan is cut short.
        TWICImageEx reader;
        int32_t frames = 1;
        try {
            TStageTimer load(StageTime(&TGenerationStageTimes::Load));
            reader.LoadFromFile(name);
            if (tiff) frames = int32_t(reader.FrameCount());
        } catch (...) {
            loadError(PageLoadFailure());
            break;
        }
        for (int32_t k = 0; k < frames; ++k) {
            try {
                TStageTimer load(StageTime(&TGenerationStageTimes::Load));
                LoadPage(reader, k, page);
            } catch (...) {
                page = QImage();
                loadError(PageLoadFailure());
                break;
            }
            if (!fErrorOccured && !Terminated()) {
                fCurrentPageIndex = i + 1;
                AnalysePage(page);
            }
            page = QImage();
            ++i;
            if (i >= pages || Terminated() || fErrorOccured) break;
        }
    }
}

// --- one page

void TTemplateToFontThread::AnalysePage(const QImage& aPage) {
    if (fErrorOccured || Terminated()) return;
    if (aPage.width() < kMinimumPageSide || aPage.height() < kMinimumPageSide) {
        ReportPageError(TTemplateError::TooSmall);
        return;
    }
    TStageTimer detection(StageTime(&TGenerationStageTimes::Detection));
    try {
        if (TheFontTemplate->NumPages() == 1)
            ReportProgress(GetSnippetText(SAnalyzingTemplate), 0);
        else
            ReportProgress(FormatSnippet(SAnalyzingTemplatePage, {fCurrentPageIndex}), 0);
        // The first page's automatic choice stays for the later pages.
        fThreshold = fAnalysis.Load(aPage, fThreshold);
    } catch (const Exception& e) {
        ReportError(TTemplateError::Exception, fCurrentPageIndex, e.Message());
        return;
    } catch (const std::exception&) {
        ReportPageError(TTemplateError::Exception);
        return;
    }
    CallStageHook(TTemplateToFontStage::FrameSearch, -1);
    TTemplateFrameInfo frame;
    const TTemplateError error = fAnalysis.FindGrid(fThreshold, frame);
    detection.Stop();
    if (fErrorOccured || Terminated()) return;
    if (error != TTemplateError::NoFrame && error != TTemplateError::FrameOffPicture &&
        error != TTemplateError::NoCrossing)
        fLastFrame = frame;
    if (error != TTemplateError::None) {
        ReportPageError(error);
        return;
    }
    ProcessCells(frame);
}

// --- the cells

void TTemplateToFontThread::ProcessCells(const TTemplateFrameInfo& aFrame) {
    const TFontTemplate& t = *TheFontTemplate;
    const int32_t columns = t.TableColumns, rows = t.TableRows;
    const double inset = aFrame.Skew > kSkewForTripleInset   ? kInnerInset * 3
                         : aFrame.Skew > kSkewForDoubleInset ? kInnerInset * 2
                                                             : kInnerInset;
    const double leftLength =
        std::hypot(aFrame.BottomLeft.X - aFrame.TopLeft.X, aFrame.BottomLeft.Y - aFrame.TopLeft.Y);
    if (leftLength <= 0) {
        ReportPageError(TTemplateError::CornerMissing);
        return;
    }
    const double scale = (rows * kRowInEm * kUnitsPerEm / leftLength) * kCellEnlargement *
                         fOptions.FontGenerationScale / 100.0;
    // The band as printed: a side band may be wider than the template's ratio.
    const double k = CaptionBandShare(t);
    double capL = 0, capT = 0, capR = 0, capB = 0;
    switch (t.CellCaptionPosition) {
        case 0:
            capT = k / rows;
            break;
        case 1:
            capL = k / columns;
            break;
        case 2:
            capB = k / rows;
            break;
        case 3:
            capR = k / columns;
            break;
        default:
            break;
    }
    if (fErode == 0 && fOptions.Boldening != 0) fErode = fOptions.Boldening;
    // Every cell is cut from the straightened grid: its glyph stands upright
    // however the page was rotated on the scanner.
    const TGridMap map(aFrame);
    if (!map.Valid()) {
        ReportPageError(TTemplateError::CornerMissing);
        return;
    }
    // The grey levels place the edges of the ink the hand put down; a filter or
    // a stroke weight asks for other edges, which only the filtered and eroded
    // ink has.
    const bool measureEdges = fOptions.Threshold < 0 && fOptions.Filter == stNone && fErode == 0;
    TCellCutter cutter(fAnalysis.Page(), fThreshold, fOptions.Filter, measureEdges,
                       fOptions.Straighten);
    const TCellTracer tracer(fErode, scale);
    const int32_t pages = t.NumPages();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (Terminated() || fErrorOccured) return;
            const int32_t part = t.PartOfSignature(fCurrentPageIndex, c, r);
            if (part > 0) continue;
            const bool signature = part == 0;
            const int64_t running =
                c + int64_t(columns) * r + int64_t(columns) * rows * (fCurrentPageIndex - 1);
            ReportProgress(GetSnippetText(signature ? SProcessingSignature : SProcessingCharacters),
                           int32_t(Trunc(double(running) * kCellsProgressRange /
                                         (double(pages) * columns * rows))) +
                               kFirstCellProgress);
            if (fOptions.CellPause > 0) Sleep(fOptions.CellPause);
            // The nine points, on the straightened grid. A side band of the
            // signature takes its share of the whole span, as printed.
            const double spanned = signature ? t.SignatureColSpan() : 1;
            const double left = double(c) / columns + kOuterInset + capL * spanned;
            const double right = signature ? kGridRight - capR * spanned
                                           : double(c + 1) / columns - kOuterInset - capR;
            const double top = double(r) / rows + kOuterInset + capT;
            const double bottom = double(r + 1) / rows - kOuterInset - capB;
            TCellGeometry geometry;
            geometry.Outer = {map.X(left), map.Y(top), map.X(right), map.Y(bottom)};
            geometry.Inner = {map.X(left + inset), map.Y(top + kInnerInsetVertical),
                              map.X(right - inset), map.Y(bottom - kInnerInsetVertical)};
            geometry.BaselineY = map.Y((t.HeightBaseline() + r) / rows);
            TStageTimer cutting(StageTime(&TGenerationStageTimes::Cutting));
            const TCutCell& cell = cutter.Cut(map, geometry);
            cutting.Stop();
            ReportCellContent(cell.Image);
            const int64_t codepoint = signature ? t.SignatureCodepoint
                                                : TemplateCellCodepoint(t, fCurrentPageIndex, c, r);
            if (codepoint < 0) continue;
            // Two cells of one code point would give two glyphs mapped to it:
            // the first cell in cell order wins.
            if (fMappedCodepoints.count(int32_t(codepoint)) != 0) continue;
            TraceIntoGlyph(tracer, cell, geometry, c, r, codepoint);
        }
}

void TTemplateToFontThread::TraceIntoGlyph(const TCellTracer& aTracer, const TCutCell& aCell,
                                           const TCellGeometry& aGeometry, int32_t aColumn,
                                           int32_t aRow, int64_t aCodepoint) {
    // Not rounded to pixels: the glyph stands on the baseline to a font unit,
    // not to a pixel.
    const double b = aCell.Top + aCell.Height - aGeometry.BaselineY;
    TGlyphContainer* glyph = fFontContainer->AddGlyph();
    TOutlineBase& outline = *glyph->MainOutline();
    try {
        TStageTimer tracing(StageTime(&TGenerationStageTimes::Tracing));
        CallStageHook(TTemplateToFontStage::Tracing, int32_t(aCodepoint));
        aTracer.Trace(aCell, b, outline);
    } catch (const Exception& e) {
        // One cell the tracer cannot take costs its glyph, not the font; the
        // warning says which one, for the log and the caller.
        const QString warning =
            QStringLiteral("Cell %1 of row %2 on page %3 (U+%4) could not be traced: %5")
                .arg(aColumn + 1)
                .arg(aRow + 1)
                .arg(fCurrentPageIndex)
                .arg(QString::number(aCodepoint, 16).toUpper().rightJustified(4, u'0'))
                .arg(e.Message());
        fWarnings << warning;
        TLogCollector::LogWarning(warning);
    }
    if (Terminated() || fErrorOccured || outline.Elements().Count() == 0) {
        glyph->MarkForDeletion();
        return;
    }
    glyph->SetName(DefaultGlyphNameEx(int32_t(aCodepoint), QString()));
    // Through the font's character map, so that lookups by code point and the
    // written cmap see the glyph.
    fFontContainer->AddCharacter(int32_t(aCodepoint), int32_t(fFontContainer->Count() - 1));
    fMappedCodepoints.insert(int32_t(aCodepoint));
    ++fTracedGlyphs;
}

}  // namespace qm
