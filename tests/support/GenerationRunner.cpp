/*
 * Runs font generation, optical kerning and export without a window. RunTemplateToFont prepares
 * the font and passes it to RunGeneration, which sets up a worker thread, gathers its events in
 * the result and waits for its end; AddKerning does the same with the kerning worker. The event
 * handlers refer to local variables of the calling function, so neither function may return before
 * WaitFor has. Clock and random source come from the options, which makes a run repeatable.
 */
#include "support/GenerationRunner.h"

#include <QRegularExpression>
#include <random>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/ProgramResources.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "layout/gpos/PairAdjustment.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {

// The bit values fall as the index rises: 1 gives 8, 2 gives 4 and 3 gives 2. Index 0 and any
// index out of range give 0.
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

// Expects a font that is already initialised and blocks until the worker has ended. Every worker
// field and handler is set before Start, since the thread may read them from then on.
TGenerationResult RunGeneration(TFontContainer& aFont, TFontTemplate& aTemplate,
                                const QImage* aImage, const QStringList& aFiles,
                                const TGenerationOptions& aOptions) {
    TGenerationResult result;
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(aOptions.Clock, year, month, day);
    QString copyright = aOptions.Settings.FontCopyright;
    copyright.replace(
        QRegularExpression(QStringLiteral("<year>"), QRegularExpression::CaseInsensitiveOption),
        QString::number(year));
    // The accent marks come from the program's resource bundle, as in the program.
    Tdm resources;
    // Declared after the resources it points into, so it is destroyed before them.
    TTemplateToFontThread worker(&aFont, &aTemplate, aImage, aFiles, aOptions.Family,
                                 aOptions.Style, copyright);
    worker.CellPause = 0;
    worker.Threshold = aOptions.Threshold;
    worker.Filter = aOptions.Filter;
    worker.Boldening = aOptions.Boldening;
    worker.FontGenerationScale = aOptions.Settings.FontGenerationScale;
    worker.StageTimes = aOptions.StageTimes;
    worker.Settings = &aOptions.Settings;
    worker.Resources = &resources.orvResourceGroupInline1();
    const TDateTime clock = aOptions.Clock;
    worker.Clock = [clock] { return clock; };
    // The generator sits behind a shared pointer so that copies of the handler draw from one
    // sequence instead of each restarting it. A range of 0 gives 0, which avoids a division by
    // zero; otherwise the result lies below the range: a draw of 23 with range 10 gives 3.
    auto random = std::make_shared<std::mt19937>(aOptions.Seed);
    worker.Random = [random](uint32_t aRange) {
        return aRange == 0 ? 0u : uint32_t((*random)() % aRange);
    };
    worker.SetOnError(
        [&](TTemplateToFontThread*, int32_t aCode, int32_t aPage, const QString& aText) {
            result.Errors.push_back({aCode, aPage, aText});
        });
    worker.SetOnFinished([&](TTemplateToFontThread*) { ++result.Finished; });
    worker.SetOnProgress(
        [&](TTemplateToFontThread* aSender, const QString& aText, int32_t aValue, int32_t) {
            result.Progress << aText;
            result.ProgressValues.push_back(aValue);
            // With CancelAtProgress 50 and reports of 40, 55 and 60, the cancel happens at 55. The
            // Cancelled flag keeps a later report from repeating it, and a negative setting turns
            // it off.
            if (aOptions.CancelAtProgress >= 0 && aValue >= aOptions.CancelAtProgress &&
                !result.Cancelled) {
                // What the dialog's Cancel does: stop the worker, drop its handlers.
                result.Cancelled = true;
                aSender->Terminate();
                aSender->ClearEvents();
            }
        });
    worker.SetOnCellContent([&](TTemplateToFontThread* aSender, const QImage& aCell) {
        // Counted before the callback runs, so OnCell sees the first cell as number 1.
        ++result.Cells;
        if (aOptions.CellImages) aOptions.CellImages->push_back(aCell);
        if (aOptions.OnCell) aOptions.OnCell(aSender, result.Cells);
    });
    worker.Start();
    // WaitFor serves the worker's synchronised calls on this thread.
    worker.WaitFor();
    // Read only after WaitFor, when the worker has ended. The threshold is taken from the worker,
    // not from the options, so a value changed during the run shows in the result.
    result.LastFrame = worker.LastFrame();
    result.Threshold = worker.Threshold;
    return result;
}

// AutoCalcs is assigned as a whole, which drops flags set earlier. A null template leaves the
// character ranges out.
void SetExportOptions(TAbstractTTFExportOptions& aOptions, const TFontTemplate* aTemplate) {
    aOptions.IncludeHinting = tsvNever;
    aOptions.IncludeGlyphNames = gnsRelease;
    aOptions.AutoCalcs = {eacMetrics};
    if (aTemplate != nullptr && aTemplate->AutoCalcUnicodeRanges)
        aOptions.AutoCalcs.Include(eacCharRanges);
    aOptions.ExportVar = evSingleInstance;
}

bool ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions,
                const QString& aFileName) {
    TOpenTypeExporter exporter(&aFont, &aOptions);
    exporter.ExportToFile(aFileName);
    return exporter.DidHintingFail();
}

void ExportFont(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, TStream& aStream) {
    TOpenTypeExporter exporter(&aFont, &aOptions);
    exporter.ExportToStream(aStream);
}

TKerningResult AddKerning(TFontContainer& aFont, const TKerningOptions& aOptions) {
    TKerningResult result;
    if (aFont.IsSymbol()) {
        result.Status.Error(QStringLiteral("This feature works with Unicode fonts only."));
        return result;
    }
    TOpticalMetrics metrics(&aFont, aFont.FontMasters().DefaultMaster());
    // The same percentage goes in twice in different units: 25 becomes the fraction 0.25 here and
    // stays 25 for the fault factor.
    metrics.SetUpemPerc(aOptions.SpacingFactor / 100.0);
    metrics.SetFaultFactor1(aOptions.SpacingFactor);
    // Digits stay out of the kerning whatever the settings say about them.
    metrics.Figures = 0;
    metrics.ExcludeLowerUpper = aOptions.ExcludeLowerUpper;
    metrics.ExcludeLowerLower = aOptions.ExcludeLowerLower;
    metrics.UseBaseGlyphMetrics = aOptions.UseBaseGlyphMetrics;
    metrics.TrimValue = aOptions.TrimValue;
    // This function owns the lookup while the worker fills it through a plain pointer. Declared
    // before the worker, it also outlives it.
    std::unique_ptr<TGPOSPairLookup> lookup = CreateAutoKernLookup(aFont.FeatureSet());
    TOpticalKerningThread worker;
    worker.OpticalMetrics = &metrics;
    worker.Lookup = lookup.get();
    worker.StageTimes = aOptions.StageTimes;
    worker.SetOnProgress([&](TProgressThreadEx* aSender, const QString& aText, int32_t aValue) {
        result.Progress << aText;
        result.ProgressValues.push_back(aValue);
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
    // Each BeginUpdate needs its EndUpdate, so the catch block closes the bracket before passing
    // the exception on.
    aFont.BeginUpdate();
    try {
        worker.Init();
        worker.Start();
        // WaitFor serves the worker's synchronised calls on this thread.
        worker.WaitFor();
    } catch (...) {
        aFont.EndUpdate(true);
        throw;
    }
    aFont.EndUpdate(true);
    // The status is taken from the worker's final state, and ownership of the lookup moves to the
    // font only on success.
    ProgressStateToActionStatus(worker.FinishedState(), result.Status);
    if (result.Status.Succeeded()) InstallAutoKernLookup(aFont.FeatureSet(), std::move(lookup));
    return result;
}

// The name clock is set before Init, so anything Init reads from it is the run's time. The date
// stamps follow Init, so it cannot replace them.
TGenerationResult RunTemplateToFont(TFontContainer& aFont, TFontTemplate& aTemplate,
                                    const QImage* aImage, const QStringList& aFiles,
                                    const TGenerationOptions& aOptions) {
    const TDateTime clock = aOptions.Clock;
    aFont.SetNameClock([clock] { return clock; });
    aFont.Init(aTemplate.IsSymbol, EmbeddingFromSettings(aOptions.Settings));
    // The clock is taken as local time and converted to universal time first. Created and modified
    // get the same stamp.
    const int64_t stamp = DateTimeToLongDateTime(LocalToUniversalDateTime(clock));
    aFont.GlobalMetrics().SetCreated(stamp);
    aFont.GlobalMetrics().SetModified(stamp);
    return RunGeneration(aFont, aTemplate, aImage, aFiles, aOptions);
}

}  // namespace qm::test
