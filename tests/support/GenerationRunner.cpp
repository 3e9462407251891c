#include "support/GenerationRunner.h"

#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "template/model/FontTemplate.h"

namespace qm::test {

TGenerationResult RunGeneration(TFontContainer& aFont, TFontTemplate& aTemplate,
                                const QImage* aImage, const QStringList& aFiles,
                                const TGenerationOptions& aOptions) {
    TGenerationResult result;
    TTemplateToFontThread worker(&aFont, &aTemplate, aImage, aFiles, QStringLiteral("Test"),
                                 fsfsRegular, QString());
    worker.CellPause = 0;
    worker.Threshold = aOptions.Threshold;
    worker.Filter = aOptions.Filter;
    worker.Boldening = aOptions.Boldening;
    worker.StageTimes = aOptions.StageTimes;
    worker.SetOnError(
        [&](TTemplateToFontThread*, int32_t aCode, int32_t aPage, const QString& aText) {
            result.Errors.push_back({aCode, aPage, aText});
        });
    worker.SetOnFinished([&](TTemplateToFontThread*) { ++result.Finished; });
    worker.SetOnProgress([&](TTemplateToFontThread*, const QString& aText, int32_t, int32_t) {
        result.Progress << aText;
    });
    worker.SetOnCellContent([&](TTemplateToFontThread* aSender, const QImage& aCell) {
        ++result.Cells;
        if (aOptions.CellImages) aOptions.CellImages->push_back(aCell);
        if (aOptions.OnCell) aOptions.OnCell(aSender, result.Cells);
    });
    worker.Start();
    worker.WaitFor();
    result.LastFrame = worker.LastFrame();
    result.Threshold = worker.Threshold;
    return result;
}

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

}  // namespace qm::test
