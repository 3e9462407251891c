#pragma once

// The font commands of the main window without their windows: Generate (a new
// font from the template's pages), Save (the export options and the export)
// and Add Kerning. The windows, the tests and the benchmarks call these; a
// headless run waits for its worker on the calling (main) thread, which serves
// the worker's synchronised events meanwhile, as the modal dialogs do.

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
class TorvResourceGroupInline;

// The setup dialog's choices and what else Generate hands the worker.
struct TGenerationOptions {
    int32_t Threshold = -1;
    TSmoothType Filter = stNone;
    int32_t Boldening = 0;
    QString Family = QStringLiteral("My Font");
    TFontSubfamilyStyle Style = fsfsRegular;
    // Where the font's options, names, copyright, embedding and scale come from.
    TAppSettings Settings;
    // The run's clock (Now() when empty) and the seed of its random source
    // (the system's when empty): equal ones give equal fonts. Every run starts
    // its own generator from the seed.
    std::function<TDateTime()> Clock;
    std::optional<uint32_t> Seed;
    // The program's resource bundle with the accent marks; a headless run
    // without one loads its own.
    TorvResourceGroupInline* Resources = nullptr;

    // For a run without a window: called on the main thread for every cell
    // event, with the worker.
    std::function<void(TTemplateToFontThread*, int aCell)> OnCell;
    // When set: every cut cell as the worker shows it, and the time of each stage.
    std::vector<QImage>* CellImages = nullptr;
    TGenerationStageTimes* StageTimes = nullptr;
    TTemplateToFontStageHook StageHook;
    // See TTemplateToFontOptions::Straighten.
    bool Straighten = true;
};

struct TGenerationError {
    int32_t Code = 0;
    int32_t Page = 0;
    QString Message;
};

// What a run without a window saw of its worker.
struct TGenerationResult {
    std::vector<TGenerationError> Errors;
    int Finished = 0;
    int Cells = 0;
    QStringList Progress;
    // The percentage of every progress report, beside its text.
    std::vector<int32_t> ProgressValues;
    TTemplateFrameInfo LastFrame;
    // The threshold the run used (the first page's choice when it was -1).
    int32_t Threshold = 0;
    // The worker's warnings: cells that gave no glyph because tracing failed.
    QStringList Warnings;
};

// The OS/2 embedding bits of the settings' embedding choice.
int32_t EmbeddingFromSettings(const TAppSettings& aSettings);

// aCopyright with every "<year>", in any letter case, replaced by the year of aNow.
QString CopyrightOfYear(const QString& aCopyright, TDateTime aNow);

// A new font as Generate makes it before the worker runs: Init with the
// template's encoding and the settings' embedding, dated by the options' clock.
void InitGeneratedFont(TFontContainer& aFont, const TFontTemplate& aTemplate,
                       const TGenerationOptions& aOptions);

// The worker Generate hands the pages to, created suspended: aImage (when not
// null) or the page files, the options' choices, the copyright of the clock's
// year. aOptions (whose settings the worker reads) and aResources outlive it;
// a run without a preview passes aCellPause 0.
std::unique_ptr<TTemplateToFontThread> CreateTemplateToFontThread(
    TFontContainer& aFont, TFontTemplate& aTemplate, const QImage* aImage,
    const QStringList& aFiles, const TGenerationOptions& aOptions,
    TorvResourceGroupInline& aResources, uint32_t aCellPause);

// Generate without a window, in its order: the new font's Init, the worker
// with its inputs, started and waited for.
TGenerationResult RunGeneration(TFontContainer& aFont, TFontTemplate& aTemplate,
                                const QImage* aImage, const QStringList& aFiles,
                                const TGenerationOptions& aOptions = {});

// The generation dialog's part alone, on a font the caller has prepared.
TGenerationResult RunTemplateToFont(TFontContainer& aFont, TFontTemplate& aTemplate,
                                    const QImage* aImage, const QStringList& aFiles,
                                    const TGenerationOptions& aOptions = {});

// The options of every export of a generated font: no hinting, release glyph
// names, the additional metrics, the character ranges when aTemplate computes
// them, a single instance, and the modification date set to the moment the file
// is written (the exporter's clock), not the generation's.
void SetExportOptions(TAbstractTTFExportOptions& aOptions, const TFontTemplate* aTemplate);

// Exports aFont as Save does; raises what the exporter raises. The file form
// answers whether the external hinter failed. aClock, when given, stands for
// the exporter's clock (the file's modification date), so that equal runs
// give equal files.
bool ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions,
                const QString& aFileName, const std::function<TDateTime()>& aClock = {});
void ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, TStream& aStream,
                const std::function<TDateTime()>& aClock = {});

// The kerning settings the main window keeps for its font; the defaults are
// those every generation starts with. Digits stay out of the kerning whatever
// ExcludeDigits says.
struct TKernAutoKernSettings {
    uint32_t SpacingFactor = 25;
    bool ExcludeDigits = true;
    bool ExcludeLowerUpper = true;
    bool ExcludeLowerLower = false;
    bool UseBaseGlyphMetrics = true;
    int32_t TrimValue = 20;
};

// The settings, and for a run without a window what it watches.
struct TKerningOptions : TKernAutoKernSettings {
    // Cancel (as the progress dialog's button does) at the first report at or
    // past this percentage; -1 never.
    int32_t CancelAtProgress = -1;
    TOpticalKerningStageTimes* StageTimes = nullptr;
    // Runs the worker (not started yet) to its end, as the progress dialog
    // does; without one the run waits for it on the calling thread.
    std::function<TActionStatus(TProgressThreadEx& aWorker)> Runner;
};

struct TKerningResult {
    TActionStatus Status;
    // What the worker said when it failed.
    QString FinishedText;
    QStringList Progress;
    std::vector<int32_t> ProgressValues;
    bool Cancelled = false;
};

// Add Kerning: the optical kerning worker fills a new "latn_kern" lookup
// inside the font's update bracket; on success the lookup replaces the font's
// previous one under kern/latn, otherwise it is freed and the font keeps its
// kerning.
TKerningResult AddKerning(TFontContainer& aFont, const TKerningOptions& aOptions = {});

// Remove Kerning: the font's layout features go, all of them.
void RemoveKerning(TFontContainer& aFont);

}  // namespace qm
