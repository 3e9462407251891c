/*
 * Drives a generation, an export or a kerning run from start to end on the calling thread.
 * RunGeneration prepares the font and passes it to RunTemplateToFont, which builds the worker,
 * hooks its events to a result record, starts it and reads its final state once the wait is over.
 * AddKerning works the same way, but has its worker fill a lookup kept apart from the font, which
 * is installed only after success. Inputs reach the workers largely as pointers, so the locals
 * behind them must live until the worker is gone.
 */
#include "template/generation/GenerationRunner.h"

#include <QRegularExpression>
#include <random>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/ProgramResources.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "variations/masters/FontMasters.h"

namespace qm {

// In the OS/2 table 8 means editable, 4 preview and print, 2 restricted and 0 installable
// embedding, so index 0 and an unexpected one such as -1 give the least restrictive value.
int32_t EmbeddingFromSettings(const TAppSettings& aSettings) {
    switch (aSettings.FontEmbeddingItemIndex) {
        case 1:
            return 8;
        case 2:
            return 4;
        case 3:
            return 2;
        default:
            return 0;
    }
}

QString CopyrightOfYear(const QString& aCopyright, TDateTime aNow) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(aNow, year, month, day);
    QString copyright = aCopyright;
    // With a date in 2031, "(c) <Year> Me" becomes "(c) 2031 Me"; a text without the mark comes
    // back unchanged.
    copyright.replace(
        QRegularExpression(QStringLiteral("<year>"), QRegularExpression::CaseInsensitiveOption),
        QString::number(year));
    return copyright;
}

namespace {

std::function<uint32_t(uint32_t aRange)> SeededRandom(uint32_t aSeed) {
    // Shared, because std::function copies its callable: all copies then draw from one sequence
    // instead of each repeating it from the seed.
    auto generator = std::make_shared<std::mt19937>(aSeed);
    return [generator](uint32_t aRange) {
        // A range of 10 gives 0 to 9. A range of 0 would divide by zero, so it answers 0 and
        // leaves the generator where it was.
        return aRange == 0 ? 0u : uint32_t((*generator)() % aRange);
    };
}

TDateTime RunClock(const TGenerationOptions& aOptions) {
    return aOptions.Clock ? aOptions.Clock() : Now();
}

}  // namespace

void InitGeneratedFont(TFontContainer& aFont, const TFontTemplate& aTemplate,
                       const TGenerationOptions& aOptions) {
    if (aOptions.Clock) aFont.SetNameClock(aOptions.Clock);
    aFont.Init(aTemplate.IsSymbol, EmbeddingFromSettings(aOptions.Settings));
    // Init dates the font by the system's clock; a run with its own clock
    // dates it by that one, so that equal runs give equal files.
    if (aOptions.Clock) {
        // The clock gives local time, hence the step to universal time before the conversion to
        // the font's date format. It is read once, so both dates are equal.
        const int64_t stamp = DateTimeToLongDateTime(LocalToUniversalDateTime(aOptions.Clock()));
        aFont.GlobalMetrics().SetCreated(stamp);
        aFont.GlobalMetrics().SetModified(stamp);
    }
}

std::unique_ptr<TTemplateToFontThread> CreateTemplateToFontThread(
    TFontContainer& aFont, TFontTemplate& aTemplate, const QImage* aImage,
    const QStringList& aFiles, const TGenerationOptions& aOptions,
    TorvResourceGroupInline& aResources, uint32_t aCellPause) {
    TTemplateToFontOptions options;
    options.Boldening = aOptions.Boldening;
    options.Threshold = aOptions.Threshold;
    options.Filter = aOptions.Filter;
    options.FontGenerationScale = aOptions.Settings.FontGenerationScale;
    options.CellPause = aCellPause;
    options.Settings = &aOptions.Settings;
    options.Resources = &aResources;
    options.Clock = aOptions.Clock;
    // Without a seed the options keep their own default source. A seed of 0 counts as a seed,
    // since the test is for presence, not value.
    if (aOptions.Seed) options.Random = SeededRandom(*aOptions.Seed);
    options.StageTimes = aOptions.StageTimes;
    options.StageHook = aOptions.StageHook;
    options.Straighten = aOptions.Straighten;
    // The year is settled here, when the worker is created, and not when it finishes.
    const QString copyright = CopyrightOfYear(aOptions.Settings.FontCopyright, RunClock(aOptions));
    return std::make_unique<TTemplateToFontThread>(&aFont, &aTemplate, aImage, aFiles,
                                                   aOptions.Family, aOptions.Style, copyright,
                                                   std::move(options));
}

TGenerationResult RunTemplateToFont(TFontContainer& aFont, TFontTemplate& aTemplate,
                                    const QImage* aImage, const QStringList& aFiles,
                                    const TGenerationOptions& aOptions) {
    TGenerationResult result;
    // Declared before the worker and so destroyed after it: the worker's options hold a plain
    // pointer to these resources.
    std::unique_ptr<Tdm> ownResources;
    TorvResourceGroupInline* resources = aOptions.Resources;
    if (resources == nullptr) {
        ownResources = std::make_unique<Tdm>();
        resources = &ownResources->orvResourceGroupInline1();
    }
    // Without a window there is no preview to keep readable: no pause.
    const std::unique_ptr<TTemplateToFontThread> worker =
        CreateTemplateToFontThread(aFont, aTemplate, aImage, aFiles, aOptions, *resources, 0);
    // The handlers capture this function's locals by reference and are set before Start, so no
    // early event is missed. They run on this thread during WaitFor, which is why the result needs
    // no lock.
    worker->SetOnError(
        [&](TTemplateToFontThread*, int32_t aCode, int32_t aPage, const QString& aText) {
            result.Errors.push_back({aCode, aPage, aText});
        });
    worker->SetOnFinished([&](TTemplateToFontThread*) { ++result.Finished; });
    worker->SetOnProgress(
        [&](TTemplateToFontThread*, const QString& aText, int32_t aValue, int32_t) {
            result.Progress << aText;
            result.ProgressValues.push_back(aValue);
        });
    worker->SetOnCellContent([&](TTemplateToFontThread* aSender, const QImage& aCell) {
        // Counted before OnCell is called, so the first cell is reported as 1.
        ++result.Cells;
        if (aOptions.CellImages) aOptions.CellImages->push_back(aCell);
        if (aOptions.OnCell) aOptions.OnCell(aSender, result.Cells);
    });
    worker->Start();
    // WaitFor serves the worker's synchronised calls on this thread.
    worker->WaitFor();
    // Read only after WaitFor, when the worker no longer changes these values.
    result.LastFrame = worker->LastFrame();
    result.Threshold = worker->Threshold();
    result.Warnings = worker->Warnings();
    return result;
}

TGenerationResult RunGeneration(TFontContainer& aFont, TFontTemplate& aTemplate,
                                const QImage* aImage, const QStringList& aFiles,
                                const TGenerationOptions& aOptions) {
    InitGeneratedFont(aFont, aTemplate, aOptions);
    return RunTemplateToFont(aFont, aTemplate, aImage, aFiles, aOptions);
}

void SetExportOptions(TAbstractTTFExportOptions& aOptions, const TFontTemplate* aTemplate) {
    aOptions.IncludeHinting = tsvNever;
    aOptions.IncludeGlyphNames = gnsRelease;
    // A font changed after its generation (Add Kerning, Adjust Metrics) and saved
    // later is dated by its save.
    aOptions.AutoCalcs = {eacMetrics, eacModified};
    // Added to the set assigned above, which replaces whatever the caller had there; a null
    // template leaves the character ranges out.
    if (aTemplate != nullptr && aTemplate->AutoCalcUnicodeRanges)
        aOptions.AutoCalcs.Include(eacCharRanges);
    aOptions.ExportVar = evSingleInstance;
}

bool ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions,
                const QString& aFileName, const std::function<TDateTime()>& aClock) {
    TOpenTypeExporter exporter(&aFont, &aOptions);
    if (aClock) exporter.SetClock(aClock);
    exporter.ExportToFile(aFileName);
    // True means that hinting failed, so it must not be read as success.
    return exporter.DidHintingFail();
}

void ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, TStream& aStream,
                const std::function<TDateTime()>& aClock) {
    TOpenTypeExporter exporter(&aFont, &aOptions);
    if (aClock) exporter.SetClock(aClock);
    exporter.ExportToStream(aStream);
}

TKerningResult AddKerning(TFontContainer& aFont, const TKerningOptions& aOptions) {
    TKerningResult result;
    if (aFont.IsSymbol()) {
        result.Status.Error(QStringLiteral("This feature works with Unicode fonts only."));
        return result;
    }
    TOpticalMetrics metrics(&aFont, aFont.FontMasters().DefaultMaster());
    // The one factor is used on two scales: 25 gives 0.25 here and 25 in the next call.
    metrics.SetUpemPerc(aOptions.SpacingFactor / 100.0);
    metrics.SetFaultFactor1(aOptions.SpacingFactor);
    metrics.Figures = 0;
    metrics.ExcludeLowerUpper = aOptions.ExcludeLowerUpper;
    metrics.ExcludeLowerLower = aOptions.ExcludeLowerLower;
    metrics.UseBaseGlyphMetrics = aOptions.UseBaseGlyphMetrics;
    metrics.TrimValue = aOptions.TrimValue;
    // Owned here until it is installed, so a failed or cancelled run frees it without having
    // touched the font's features.
    std::unique_ptr<TGPOSPairLookup> lookup = CreateAutoKernLookup(aFont.FeatureSet());
    TOpticalKerningThread worker;
    worker.OpticalMetrics = &metrics;
    worker.Lookup = lookup.get();
    worker.StageTimes = aOptions.StageTimes;
    worker.SetOnProgress([&](TProgressThreadEx* aSender, const QString& aText, int32_t aValue) {
        result.Progress << aText;
        result.ProgressValues.push_back(aValue);
        // With a limit of 50, reports of 40, 55 and 60 cancel once, at 55; the Cancelled flag
        // stops the later report from aborting again.
        if (aOptions.CancelAtProgress >= 0 && aValue >= aOptions.CancelAtProgress &&
            !result.Cancelled) {
            result.Cancelled = true;
            aSender->Abort();
            aSender->Terminate();
        }
    });
    worker.SetOnFinished([&](TProgressThreadEx*, TProgressThreadState, const QString& aText) {
        result.FinishedText = aText;
    });
    aFont.BeginUpdate();
    try {
        if (aOptions.Runner) {
            // A Runner must take over Init, Start and the wait; the status it returns is not used,
            // as the outcome is read from the worker below.
            aOptions.Runner(worker);
        } else {
            worker.Init();
            worker.Start();
            // WaitFor serves the worker's synchronised calls on this thread.
            worker.WaitFor();
        }
    } catch (...) {
        // Closes the bracket before the exception goes on, or the font would stay in its updating
        // state.
        aFont.EndUpdate(true);
        throw;
    }
    aFont.EndUpdate(true);
    ProgressStateToActionStatus(worker.FinishedState(), result.Status);
    // The worker's final state decides, not the Cancelled flag.
    if (result.Status.Succeeded()) {
        aFont.BeginUpdate();
        // Ownership of the lookup passes to the feature set here, so the local pointer is empty
        // afterwards.
        InstallAutoKernLookup(aFont.FeatureSet(), std::move(lookup));
        aFont.OpenTypeFeaturesChanged();
        aFont.EndUpdate(true);
    }
    return result;
}

void RemoveKerning(TFontContainer& aFont) {
    aFont.BeginUpdate();
    aFont.FeatureSet().Clear(true);
    // Announced after the clearing and still within the bracket, as AddKerning does after
    // installing.
    aFont.OpenTypeFeaturesChanged();
    aFont.EndUpdate(true);
}

}  // namespace qm
