#pragma once

// Runs generation as the main window's Generate does, without a window: the
// worker on its own thread, this (main) thread serving its events until it
// ends. Free of GoogleTest.

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/settings/AppSettings.h"
#include "core/threading/ProgressThread.h"
#include "rtl/DateTime.h"
#include "template/generation/TemplateToFontThread.h"
#include "template/metrics/OpticalKerning.h"

namespace qm {
class TAbstractTTFExportOptions;
class TFontContainer;
class TFontTemplate;
class TStream;
}  // namespace qm

namespace qm::test {

struct TGenerationError {
    int32_t Code = 0;
    int32_t Page = 0;
    QString Message;
};

struct TGenerationResult {
    std::vector<TGenerationError> Errors;
    int Finished = 0;
    int Cells = 0;
    QStringList Progress;
    // The percentage of every progress report, beside its text.
    std::vector<int32_t> ProgressValues;
    TTemplateFrameInfo LastFrame;
    int32_t Threshold = 0;
    // Cancel was pressed (CancelAtProgress reached).
    bool Cancelled = false;
};

struct TGenerationOptions {
    int32_t Threshold = -1;
    TSmoothType Filter = stNone;
    int32_t Boldening = 0;
    QString Family = QStringLiteral("Test");
    TFontSubfamilyStyle Style = fsfsRegular;
    // Where the font's options and names come from.
    TAppSettings Settings;
    // The run's clock and the seed of its random source: equal ones give equal fonts.
    TDateTime Clock = EncodeDateTime(2026, 3, 14, 9, 26, 53, 0);
    uint32_t Seed = 1;
    // Cancel (as the dialog's button does) at the first report at or past this
    // percentage; -1 never.
    int32_t CancelAtProgress = -1;
    // Called on the main thread for every cell event, with the worker.
    std::function<void(TTemplateToFontThread*, int aCell)> OnCell;
    // When set: every cut cell as the worker shows it, and the time of each stage.
    std::vector<QImage>* CellImages = nullptr;
    TGenerationStageTimes* StageTimes = nullptr;
};

// A new font from the template's pages: aImage (when not null) or the page
// files. aFont is initialised as the main window does (the template's
// encoding, the embedding of the settings) before the worker starts.
TGenerationResult RunTemplateToFont(TFontContainer& aFont, TFontTemplate& aTemplate,
                                    const QImage* aImage, const QStringList& aFiles,
                                    const TGenerationOptions& aOptions = {});

// The same run on a font the caller has prepared.
TGenerationResult RunGeneration(TFontContainer& aFont, TFontTemplate& aTemplate,
                                const QImage* aImage, const QStringList& aFiles,
                                const TGenerationOptions& aOptions = {});

// The options of every export of a generated font: no hinting, release glyph
// names, the additional metrics, the character ranges when aTemplate computes
// them, a single instance.
void SetExportOptions(TAbstractTTFExportOptions& aOptions, const TFontTemplate* aTemplate);

// Exports aFont as the main window does after generation; raises what the
// exporter raises. The file form answers whether the external hinter failed.
bool ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions,
                const QString& aFileName);
void ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, TStream& aStream);

// The kerning settings the main window keeps for a font; the defaults are
// those every generation starts with.
struct TKerningOptions {
    uint32_t SpacingFactor = 25;
    bool ExcludeLowerUpper = true;
    bool ExcludeLowerLower = false;
    bool UseBaseGlyphMetrics = true;
    int32_t TrimValue = 20;
    // Cancel (as the progress dialog's button does) at the first report at or
    // past this percentage; -1 never.
    int32_t CancelAtProgress = -1;
    TOpticalKerningStageTimes* StageTimes = nullptr;
};

struct TKerningResult {
    TActionStatus Status;
    // What the worker said when it failed.
    QString FinishedText;
    QStringList Progress;
    std::vector<int32_t> ProgressValues;
    bool Cancelled = false;
};

// Add Kerning as the main window runs it: the optical kerning worker fills a
// new "latn_kern" lookup inside the font's update bracket; on success the
// lookup replaces the font's previous one under kern/latn, otherwise it is
// freed and the font keeps its kerning.
TKerningResult AddKerning(TFontContainer& aFont, const TKerningOptions& aOptions = {});

// The OS/2 embedding bits of the settings' embedding choice.
int32_t EmbeddingFromSettings(const TAppSettings& aSettings);

}  // namespace qm::test
