#include "template/generation/TemplateToFontThread.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/crash/ExceptionHandler.h"
#include "core/crash/LogCollector.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/system/ImageFrames.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "template/BitmapToContours.h"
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
const TPageErrorTexts SError999{
    {QStringLiteral("TemplateToFont.Error999"),
     QStringLiteral("An error occured while processing the template. Please try again.")},
    {QStringLiteral("TemplateToFont.Error999Page"),
     QStringLiteral("An error occured while processing template page %d. Please try again.")}};

const TPageErrorTexts& PageErrorTexts(int32_t aCode) {
    switch (aCode) {
        case 1:
            return SError1;
        case 2:
            return SError2;
        case 8:
            return SError8;
        case 999:
            return SError999;
        default:
            return SError3;  // 3 and 9 share their texts
    }
}

// Nearest integer, a half to the even neighbour.
int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

// The 36 offsets of the disc of radius 3 without its centre, row by row.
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

constexpr TOffset NeighbourOffsets[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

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

// An axis-aligned rectangle of the straightened grid, in pixels.
struct TCellRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

}  // namespace

// The grid area straightened: an upright rectangle as wide as the grid's top
// and bottom sides on average and as high as its left and right sides, placed
// at the grid's top-left corner. A point of it maps to the page through its
// grid fractions and the projective map that takes the unit square onto the
// grid's four corners: the map of a photographed plane, and for a page that
// is only turned or shifted (every scan) an affine one. So rotation and a
// slight perspective are undone, and an upright grid maps onto itself.
class TTemplateToFontThread::TGridMap {
public:
    explicit TGridMap(const TTemplateFrameInfo& aGrid)
        : fX{aGrid.TopLeft.X, aGrid.TopRight.X, aGrid.BottomRight.X, aGrid.BottomLeft.X},
          fY{aGrid.TopLeft.Y, aGrid.TopRight.Y, aGrid.BottomRight.Y, aGrid.BottomLeft.Y} {
        auto length = [&](int a, int b) { return std::hypot(fX[b] - fX[a], fY[b] - fY[a]); };
        fWidth = (length(0, 1) + length(3, 2)) / 2.0;
        fHeight = (length(0, 3) + length(1, 2)) / 2.0;
        auto same = [](double a, double b) { return std::abs(a - b) < 1e-7; };
        fUpright =
            same(fY[0], fY[1]) && same(fY[3], fY[2]) && same(fX[0], fX[3]) && same(fX[1], fX[2]);
        // The unit square onto the quadrilateral (corners in the order
        // top-left, top-right, bottom-right, bottom-left).
        const double dx1 = fX[1] - fX[2], dx2 = fX[3] - fX[2], dx3 = fX[0] - fX[1] + fX[2] - fX[3];
        const double dy1 = fY[1] - fY[2], dy2 = fY[3] - fY[2], dy3 = fY[0] - fY[1] + fY[2] - fY[3];
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0) {
            fWidth = fHeight = 0;  // three corners on a line
            return;
        }
        fG = (dx3 * dy2 - dx2 * dy3) / den;
        fH = (dx1 * dy3 - dx3 * dy1) / den;
        fA = fX[1] - fX[0] + fG * fX[1];
        fB = fX[3] - fX[0] + fH * fX[3];
        fD = fY[1] - fY[0] + fG * fY[1];
        fE = fY[3] - fY[0] + fH * fY[3];
    }
    bool Valid() const { return fWidth > 0 && fHeight > 0; }
    // An upright grid needs no resampling: its straightened pixels are the page's.
    bool Upright() const { return fUpright; }
    // The straightened position of the grid fractions (aU across, aV down).
    double X(double aU) const { return fX[0] + aU * fWidth; }
    double Y(double aV) const { return fY[0] + aV * fHeight; }
    // The page position of a straightened position.
    void ToPage(double aX, double aY, double& aPageX, double& aPageY) const {
        AtFractions((aX - fX[0]) / fWidth, (aY - fY[0]) / fHeight, aPageX, aPageY);
    }
    // The page position of the grid fractions.
    void AtFractions(double aU, double aV, double& aPageX, double& aPageY) const {
        const double w = fG * aU + fH * aV + 1.0;
        aPageX = (fA * aU + fB * aV + fX[0]) / w;
        aPageY = (fD * aU + fE * aV + fY[0]) / w;
    }

private:
    double fX[4], fY[4];  // top-left, top-right, bottom-right, bottom-left
    double fWidth = 0, fHeight = 0;
    double fA = 0, fB = 0, fD = 0, fE = 0, fG = 0, fH = 0;
    bool fUpright = false;
};

// The cell's regions and baseline on the straightened grid.
struct TTemplateToFontThread::TCellGeometry {
    TCellRect Outer, Inner;
    double BaselineY = 0;
};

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
      TheSourceImage(aImage) {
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
    for (const TPageErrorTexts* t : {&SError1, &SError2, &SError3, &SError8, &SError999}) {
        RegisterSnippet(t->Single);
        RegisterSnippet(t->Multi);
    }
    RegisterFinishingSnippets();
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

int32_t TTemplateToFontThread::BlackThresholdCorners() const {
    return fThreshold < 200 ? (fThreshold + 200) / 2 : fThreshold + 1;
}

// --- reporting: the handlers are read on the main thread, inside the
// synchronised call, so that a cancel that clears them cannot race with it.

void TTemplateToFontThread::ReportProgress(const QString& aMessage, int32_t aValue) {
    if (Terminated()) return;
    const uint32_t now = GetTickCount();
    if (!(UpdateTime == 0 || now - UpdateTime > 200 || fErrorOccured)) return;
    UpdateTime = now;
    Synchronize([this, &aMessage, aValue] {
        if (Terminated() || !FOnProgress) return;
        FOnProgress(this, aMessage, aValue, 100);
    });
    UpdateTime = GetTickCount();
}

void TTemplateToFontThread::ReportError(int32_t aCode, int32_t aPage, const QString& aMessage) {
    if (Terminated()) return;
    fErrorOccured = true;
    Synchronize([this, aCode, aPage, &aMessage] {
        if (Terminated() || !FOnError) return;
        FOnError(this, aCode, aPage, aMessage);
    });
}

void TTemplateToFontThread::ReportPageError(int32_t aCode) {
    const TPageErrorTexts& texts = PageErrorTexts(aCode);
    const QString message = TheFontTemplate->NumPages() > 1
                                ? FormatSnippet(texts.Multi, {fCurrentPageIndex})
                                : GetSnippetText(texts.Single);
    ReportError(aCode, fCurrentPageIndex, message);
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
        if (!Terminated()) {
            ReportProgress(GetSnippetText(SDone), 100);
            ReportFinished();
        }
    } catch (const Exception& e) {
        TExceptionHandler::StoreException(e.Message());
        ReportError(999, -1, e.Message());
    } catch (const std::exception& e) {
        // Out of memory on a huge page, or any other failure of the library:
        // reported like the engine's own exceptions, never lost.
        ReportError(999, -1, QString::fromLocal8Bit(e.what()));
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
        ReportError(6, -1, FormatSnippet(SError6, {pages}));
        return;
    }
    if (TheSourceImageNames.size() > pages) {
        ReportError(5, -1, FormatSnippet(SError5, {pages, int32_t(TheSourceImageNames.size())}));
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
            ReportError(7, i + 1, text);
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

int32_t TTemplateToFontThread::DetectThreshold(const QImage& aPage) {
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

void TTemplateToFontThread::AnalysePage(const QImage& aPage) {
    if (fErrorOccured || Terminated()) return;
    if (aPage.width() < 10 || aPage.height() < 10) {
        ReportPageError(1);
        return;
    }
    TStageTimer detection(StageTime(&TGenerationStageTimes::Detection));
    try {
        if (TheFontTemplate->NumPages() == 1)
            ReportProgress(GetSnippetText(SAnalyzingTemplate), 0);
        else
            ReportProgress(FormatSnippet(SAnalyzingTemplatePage, {fCurrentPageIndex}), 0);
        DstBitmap32.SetSize(aPage.width(), aPage.height());
        const QImage page =
            aPage.format() == QImage::Format_ARGB32 || aPage.format() == QImage::Format_RGB32
                ? aPage
                : aPage.convertToFormat(QImage::Format_ARGB32);
        fPageWidth = page.width();
        fPageHeight = page.height();
        fPageLuminance.resize(size_t(fPageWidth) * size_t(fPageHeight));
        // The width in a local: the stores into the bytes could otherwise
        // change the member, and the row would not be converted in vectors.
        const int32_t width = fPageWidth;
        for (int32_t y = 0; y < fPageHeight; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            uint8_t* target = fPageLuminance.data() + size_t(y) * size_t(width);
            for (int32_t x = 0; x < width; ++x)
                target[x] = LuminanceOf(line[x]);
        }
        // The first page's automatic choice stays for the later pages.
        if (fThreshold == -1) fThreshold = DetectThreshold(page);
    } catch (const Exception& e) {
        ReportError(999, fCurrentPageIndex, e.Message());
        return;
    } catch (const std::exception&) {
        ReportPageError(999);
        return;
    }
    TDarkComponentInfo info;
    CallStageHook(TTemplateToFontStage::FrameSearch, -1);
    if (!FindTemplateFrame(info)) {
        if (!fErrorOccured && !Terminated()) ReportPageError(2);
        return;
    }
    if (Terminated()) return;
    TTemplateFrameInfo frame;
    FindCorners(frame);
    detection.Stop();
    if (fErrorOccured || Terminated()) return;
    fLastFrame = frame;
    if (!frame.Found) {
        ReportPageError(3);
        return;
    }
    if (frame.Skew >= 0.75) {
        ReportPageError(8);
        return;
    }
    ProcessCells(frame);
}

void TTemplateToFontThread::FloodDarkComponent(int32_t aX, int32_t aY, int32_t aThreshold,
                                               TDarkComponentInfo& aInfo) {
    aInfo = TDarkComponentInfo{aX, aY, 1, aX, aX, aY, aY, false, aY};
    const int32_t w = fPageWidth, h = fPageHeight;
    const double cx0 = w * 0.25, cx1 = w * 0.75, cy0 = h * 0.25, cy1 = h * 0.75;
    // The disc's offsets within the luminance rows.
    std::array<ptrdiff_t, DiscOffsets.size()> steps;
    for (size_t i = 0; i < DiscOffsets.size(); ++i)
        steps[i] = ptrdiff_t(DiscOffsets[i].dy) * w + DiscOffsets[i].dx;
    const uint8_t* luminance = fPageLuminance.data();
    const auto take = [&](int32_t nx, int32_t ny) {
        DstBitmap32.SetBlack(nx, ny);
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
    DstBitmap32.SetBlack(aX, aY);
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
                if (!DstBitmap32.IsBlack(nx, ny)) take(nx, ny);
            }
            continue;
        }
        for (const TOffset& o : DiscOffsets) {
            const int32_t nx = x + o.dx, ny = y + o.dy;
            // Outside the page reads as the white outer colour: never dark.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (luminance[size_t(ny) * size_t(w) + size_t(nx)] >= aThreshold) continue;
            if (!DstBitmap32.IsBlack(nx, ny)) take(nx, ny);
        }
    }
}

bool TTemplateToFontThread::FindTemplateFrame(TDarkComponentInfo& aInfo) {
    const int32_t threshold = BlackThresholdCorners();
    const int32_t w = fPageWidth, h = fPageHeight;
    DstBitmap32.Clear(TBlackAndWhiteGrid::White);
    int32_t bestCount = 0, bestX = 0, bestY = 0;
    TDarkComponentInfo info;
    // Row by row, which reads the page in memory order; among components of
    // equal size the one a column-by-column scan would meet first wins, so
    // that the choice does not hang on the order of the scan.
    for (int32_t y = 0; y < h; ++y) {
        if (Terminated() || fErrorOccured) return false;
        const uint8_t* line = fPageLuminance.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            if (line[x] >= threshold) continue;
            if (DstBitmap32.IsBlack(x, y)) continue;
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
    DstBitmap32.Clear(TBlackAndWhiteGrid::White);
    for (const uint32_t packed : fFrameComponent)
        DstBitmap32.SetBlack(int32_t(packed % uint32_t(w)), int32_t(packed / uint32_t(w)));
    fFrameComponent = {};
    return true;
}

void TTemplateToFontThread::FindCorners(TTemplateFrameInfo& aFrame) {
    const int32_t w = DstBitmap32.Width(), h = DstBitmap32.Height();
    const int32_t n = Nearest(std::max(w, h) * 0.7);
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
                if (DstBitmap32.IsBlackS(x, y)) {
                    walk.Corner->Found = true;
                    walk.Corner->X = walk.Right ? x + 1 : x;
                    walk.Corner->Y = walk.Bottom ? y + 1 : y;
                    break;
                }
            }
        }
        if (Terminated()) return;
    }
    aFrame.Found = aFrame.TopLeft.Found && aFrame.BottomLeft.Found && aFrame.TopRight.Found &&
                   aFrame.BottomRight.Found;
    if (!aFrame.Found) return;
    auto angle = [](const TFrameCorner& a, const TFrameCorner& b) {
        return PointAngle(TCoordinatePoint{double(a.X), double(a.Y)},
                          TCoordinatePoint{double(b.X), double(b.Y)}) *
               57.29577951308232;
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
        TemplatePageLayout(*TheFontTemplate, TTemplatePageSetup::FromSettings(RunSettings()));
    double u0 = 0.001, u1 = 0.999, v0 = TheFontTemplate->PageHeader(), v1 = 1.0;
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
    if (!ink.Valid()) {
        ReportPageError(9);
        return;
    }
    // Exact: a rounded corner would move every cell by up to half a pixel.
    ink.AtFractions(u0, v0, aFrame.TopLeft.X, aFrame.TopLeft.Y);
    ink.AtFractions(u1, v0, aFrame.TopRight.X, aFrame.TopRight.Y);
    ink.AtFractions(u0, v1, aFrame.BottomLeft.X, aFrame.BottomLeft.Y);
    ink.AtFractions(u1, v1, aFrame.BottomRight.X, aFrame.BottomRight.Y);
}

// The corners the walks found lie on the frame's ink, but where two lines
// meet in a notch they sit on one line's outer edge and the other's inner
// one. Each side is measured instead: its outer edge at points along its
// middle four fifths, from the grey levels across it (EdgeInProfile), and a
// straight line fitted through them; the corners are where the lines cross.
// A side that gives too few clear points keeps the line between its corners.
void TTemplateToFontThread::MeasureFrameEdges(TTemplateFrameInfo& aFrame) const {
    const int32_t reach = 4 + Nearest(std::max(fPageWidth, fPageHeight) * 0.004);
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
                profile[size_t(k)] = aAcross ? Luminance(along, at) : Luminance(at, along);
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

// --- the cells

void TTemplateToFontThread::ProcessCells(const TTemplateFrameInfo& aFrame) {
    const TFontTemplate& t = *TheFontTemplate;
    const int32_t columns = t.TableColumns, rows = t.TableRows;
    const double inset = aFrame.Skew > 0.5 ? 0.024 : aFrame.Skew > 0.25 ? 0.016 : 0.008;
    const double leftLength =
        std::hypot(aFrame.BottomLeft.X - aFrame.TopLeft.X, aFrame.BottomLeft.Y - aFrame.TopLeft.Y);
    if (leftLength <= 0) {
        ReportPageError(3);
        return;
    }
    const double scale =
        (rows * 1.4 * 2048 / leftLength) * 1.25 * fOptions.FontGenerationScale / 100.0;
    const double k = t.CellRatioCaption / 100.0;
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
        ReportPageError(3);
        return;
    }
    const int32_t pages = t.NumPages();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (Terminated() || fErrorOccured) return;
            const int32_t part = t.PartOfSignature(fCurrentPageIndex, c, r);
            if (part > 0) continue;
            const bool signature = part == 0;
            const int64_t running =
                c + int64_t(columns) * r + int64_t(columns) * rows * (fCurrentPageIndex - 1);
            ReportProgress(
                GetSnippetText(signature ? SProcessingSignature : SProcessingCharacters),
                int32_t(Trunc(double(running) * 35.0 / (double(pages) * columns * rows))) + 10);
            if (fOptions.CellPause > 0) Sleep(fOptions.CellPause);
            // The nine points, on the straightened grid.
            const double left = double(c) / columns + 0.001 + capL;
            const double right = signature ? 0.999 - capR : double(c + 1) / columns - 0.001 - capR;
            const double top = double(r) / rows + 0.001 + capT;
            const double bottom = double(r + 1) / rows - 0.001 - capB;
            TCellGeometry cell;
            cell.Outer = {map.X(left), map.Y(top), map.X(right), map.Y(bottom)};
            cell.Inner = {map.X(left + inset), map.Y(top + 0.005), map.X(right - inset),
                          map.Y(bottom - 0.005)};
            cell.BaselineY = map.Y((t.HeightBaseline() + r) / rows);
            {
                TStageTimer cutting(StageTime(&TGenerationStageTimes::Cutting));
                CutCell(map, cell);
            }
            ReportCellContent(TheCellContent);
            const int64_t codepoint = signature ? t.SignatureCodepoint
                                                : TemplateCellCodepoint(t, fCurrentPageIndex, c, r);
            if (codepoint < 0) continue;
            // Two cells of one code point would give two glyphs mapped to it:
            // the first cell in cell order wins.
            if (fMappedCodepoints.count(int32_t(codepoint)) != 0) continue;
            // Not rounded to pixels: the glyph stands on the baseline to a
            // font unit, not to a pixel.
            const double b = fCellTop + fCellHeight - cell.BaselineY;
            TGlyphContainer* glyph = fFontContainer->AddGlyph();
            fOutline = glyph->MainOutline();
            try {
                TStageTimer tracing(StageTime(&TGenerationStageTimes::Tracing));
                CallStageHook(TTemplateToFontStage::Tracing, int32_t(codepoint));
                TraceCell(b, scale);
            } catch (const Exception& e) {
                // One cell the tracer cannot take costs its glyph, not the font;
                // the warning says which one, for the log and the caller.
                const QString warning =
                    QStringLiteral("Cell %1 of row %2 on page %3 (U+%4) could not be traced: %5")
                        .arg(c + 1)
                        .arg(r + 1)
                        .arg(fCurrentPageIndex)
                        .arg(QString::number(codepoint, 16).toUpper().rightJustified(4, u'0'))
                        .arg(e.Message());
                fWarnings << warning;
                TLogCollector::LogWarning(warning);
            }
            if (Terminated() || fErrorOccured || fOutline->Elements().Count() == 0) {
                glyph->MarkForDeletion();
            } else {
                glyph->SetName(DefaultGlyphNameEx(int32_t(codepoint), QString()));
                // Through the font's character map, so that lookups by code point
                // and the written cmap see the glyph.
                fFontContainer->AddCharacter(int32_t(codepoint),
                                             int32_t(fFontContainer->Count() - 1));
                fMappedCodepoints.insert(int32_t(codepoint));
                ++fTracedGlyphs;
            }
            fOutline = nullptr;
        }
}

void TTemplateToFontThread::CutCell(const TGridMap& aMap, const TCellGeometry& aCell) {
    fCellLeft = Nearest(aCell.Outer.Left);
    fCellTop = Nearest(aCell.Outer.Top);
    fCellWidth = Nearest(aCell.Outer.Right) - fCellLeft + 1;
    fCellHeight = Nearest(aCell.Outer.Bottom) - fCellTop + 1;
    if (fCellWidth <= 0 || fCellHeight <= 0) {
        fCellWidth = fCellHeight = 0;
        TheCellContent = QImage();
        return;
    }
    StraightenCell(aMap);
    const int32_t w = fCellWidth;
    fCell.assign(size_t(w) * size_t(fCellHeight), 255);
    const int32_t x0 = std::max(Nearest(aCell.Inner.Left) - fCellLeft, 0);
    const int32_t x1 = std::min(Nearest(aCell.Inner.Right) - fCellLeft, w - 1);
    const int32_t y0 = std::max(Nearest(aCell.Inner.Top) - fCellTop, 0);
    const int32_t y1 = std::min(Nearest(aCell.Inner.Bottom) - fCellTop, fCellHeight - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const size_t row = size_t(y) * size_t(w);
        std::copy(fCellSource.begin() + ptrdiff_t(row + size_t(x0)),
                  fCellSource.begin() + ptrdiff_t(row + size_t(x1) + 1),
                  fCell.begin() + ptrdiff_t(row + size_t(x0)));
    }
    CleanCell(x0, y0, x1, y1);
    FilterCell();
    fEdgeGreys = QImage();
    fEdgeShift = fOptions.Threshold < 0 ? MeasureEdgeShift() : 0.0;
}

void TTemplateToFontThread::StraightenCell(const TGridMap& aMap) {
    const int32_t w = fCellWidth, h = fCellHeight;
    fCellSource.resize(size_t(w) * size_t(h));
    fCellFrame.resize(size_t(w) * size_t(h));
    if (aMap.Upright() || !fOptions.Straighten) {
        const bool inside = fCellLeft >= 0 && fCellTop >= 0 && fCellLeft + w <= fPageWidth &&
                            fCellTop + h <= fPageHeight;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* source = fCellSource.data() + size_t(y) * size_t(w);
            uint8_t* frame = fCellFrame.data() + size_t(y) * size_t(w);
            if (inside) {
                const uint8_t* row = fPageLuminance.data() +
                                     size_t(y + fCellTop) * size_t(fPageWidth) + size_t(fCellLeft);
                std::copy(row, row + w, source);
                DstBitmap32.BlackBytes(fCellLeft, y + fCellTop, w, frame);
                continue;
            }
            for (int32_t x = 0; x < w; ++x) {
                source[x] = Luminance(x + fCellLeft, y + fCellTop);
                frame[x] = DstBitmap32.IsBlackS(x + fCellLeft, y + fCellTop);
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
    const TPageResampler page(fPageLuminance.data(), fPageWidth, fPageHeight);
    // In 1/65536 pixel, so that the steps add up to well under the 1/256.
    const auto fine = [](double aPage) { return RoundHalfAway((aPage - 0.5) * 65536.0); };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* source = fCellSource.data() + size_t(y) * size_t(w);
        uint8_t* frame = fCellFrame.data() + size_t(y) * size_t(w);
        const double rowY = fCellTop + y + 0.5;
        double startX = 0, startY = 0;
        aMap.ToPage(fCellLeft + 0.5, rowY, startX, startY);
        for (int32_t x0 = 0; x0 < w; x0 += kSpan) {
            const int32_t n = std::min(kSpan, w - x0);
            double endX = 0, endY = 0;
            aMap.ToPage(fCellLeft + x0 + n + 0.5, rowY, endX, endY);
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
            if (box.Bottom + 5 < fPageHeight) {
                const int32_t ahead = box.Top + 4;
                __builtin_prefetch(fPageLuminance.data() + size_t(ahead) * size_t(fPageWidth) +
                                   size_t(box.Left));
                DstBitmap32.Prefetch(box.Left, ahead);
            }
            // Most spans lie away from every printed line.
            bool line = false;
            for (int32_t row = box.Top; row <= box.Bottom + 1 && !line; ++row)
                line = DstBitmap32.AnyBlackInRow(row, box.Left, box.Right + 1);
            if (line)
                ResampleSpanFrame(span, frame + x0, false);
            else
                std::fill(frame + x0, frame + x0 + n, uint8_t(0));
        }
    }
}

void TTemplateToFontThread::ResampleSpanFrame(const TPageResampler::TSpan& aSpan, uint8_t* aFrame,
                                              bool aChecked) const {
    for (int32_t k = 0; k < aSpan.Count; ++k) {
        // The position in 1/256 pixel, as the greys take it, then rounded.
        const int64_t px = (aSpan.X + k * aSpan.StepX + 128) >> 8;
        const int64_t py = (aSpan.Y + k * aSpan.StepY + 128) >> 8;
        const int32_t x = int32_t((px + 128) >> 8), y = int32_t((py + 128) >> 8);
        aFrame[k] = aChecked ? DstBitmap32.IsBlackS(x, y) : DstBitmap32.IsBlack(x, y);
    }
}

void TTemplateToFontThread::CleanCell(int32_t aLeft, int32_t aTop, int32_t aRight,
                                      int32_t aBottom) {
    const int32_t w = fCellWidth, h = fCellHeight, t = fThreshold;
    // The inner region's dark pixels are the ink; they grow into the rest of
    // the cell (the outer region) through dark pixels, stopping at its border,
    // at light pixels and at printed lines. Within the inner region the cell
    // is the page, so every dark pixel there is ink already and growth only
    // ever reaches the ring around it, from the ink on the inner region's edge.
    if (aLeft > aRight || aTop > aBottom || t <= 0 || t > 255) return;
    fCellVisited.assign(size_t(w) * size_t(h), 0);
    fStack.clear();
    const auto seed = [&](int32_t x, int32_t y) {
        if (fCell[size_t(y) * size_t(w) + size_t(x)] < t)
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
            fCell[i] = Grown;
            fStack.push_back(uint32_t(i));
        }
    }
}

void TTemplateToFontThread::FilterCell() {
    const int32_t w = fCellWidth, h = fCellHeight, t = fThreshold;
    // The filters read the cell as it was; without one it is thresholded in place.
    if (fOptions.Filter != stNone) fCellCopy = fCell;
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
    switch (fOptions.Filter) {
        case stNone:
            // Compared as bytes, many pixels a step.
            if (t <= 0) {
                std::fill(fCell.begin(), fCell.end(), uint8_t(255));
            } else {
                const uint8_t darkest = uint8_t(std::min(t, 256) - 1);
                for (uint8_t& pixel : fCell)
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
                    fCell[size_t(y) * size_t(w) + size_t(x)] = black ? 0 : 255;
                }
            break;
        case stSuper:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int ky = 0; ky < 5; ++ky)
                        for (int kx = 0; kx < 5; ++kx)
                            sum += Kernel[ky][kx] * src(fCellCopy, x + kx - 2, y + ky - 2);
                    fCell[size_t(y) * size_t(w) + size_t(x)] = sum / 84 < t ? 0 : 255;
                }
            break;
        case stExtreme:
            pass(fCellCopy, fCell, true, 1);
            pass(fCell, fCellCopy, false, 3);
            pass(fCellCopy, fCell, false, 1);
            pass(fCell, fCellCopy, true, 3);
            pass(fCellCopy, fCell, true, 4);
            break;
    }
    TheCellContent = QImage(w, h, QImage::Format_ARGB32);
    for (int32_t y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(TheCellContent.scanLine(y));
        const uint8_t* cell = fCell.data() + size_t(y) * size_t(w);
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
double TTemplateToFontThread::MeasureEdgeShift() {
    const int32_t w = fCellWidth, h = fCellHeight;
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
        const uint8_t* cell = fCell.data() + row;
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
    fEdgePaper = uint8_t(paper);
    fEdgeInkLevel = uint8_t(inkLevel);
    fEdgeGreys = QImage(w, h, QImage::Format_Grayscale8);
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
        uint8_t* greys = fEdgeGreys.scanLine(y);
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

void TTemplateToFontThread::TraceCell(double aBaselineOffset, double aScale) {
    if (TheCellContent.isNull()) return;
    TBitmapToContours tracer;
    tracer.SetErode(fErode);
    tracer.SetThreshold(159);
    tracer.SetSmoothFilter(0);
    tracer.SetPixelTrace(false);
    tracer.SetInvertBitmap(false);
    tracer.SetEdgeShift(fEdgeShift);
    tracer.SetEdgeGreys(fEdgeGreys, fEdgePaper, fEdgeInkLevel);
    tracer.SetMultiplier(aScale * 1.5);
    tracer.SetGlyphPosition(TPoint{0, -Nearest(aBaselineOffset * tracer.Multiplier())});
    tracer.SetBitmapPositionOrigin(bpoLeftBottom);
    tracer.SetBitmapPositionType(bptImage);
    tracer.ConversionBitmapOrg() = TheCellContent;
    tracer.ExecuteWithoutMultiThreadingEx();
    if (tracer.Contours().Count() > 0) fOutline->Elements().AddContours(tracer.Contours());
}

}  // namespace qm
