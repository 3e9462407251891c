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

#include "template/generation/TemplateToFontThread.h"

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
    TTemplateFrameInfo LastFrame;
    int32_t Threshold = 0;
};

struct TGenerationOptions {
    int32_t Threshold = -1;
    TSmoothType Filter = stNone;
    int32_t Boldening = 0;
    // Called on the main thread for every cell event, with the worker.
    std::function<void(TTemplateToFontThread*, int aCell)> OnCell;
    // When set: every cut cell as the worker shows it, and the time of each stage.
    std::vector<QImage>* CellImages = nullptr;
    TGenerationStageTimes* StageTimes = nullptr;
};

// aImage (when not null) or the page files.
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

}  // namespace qm::test
