#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "fontdata/types/GlyphModel.h"
#include "template/generation/TemplateToFontOptions.h"

class QImage;
class QWidget;

namespace qm {

class TAppSettings;
class TFontContainer;
class TQuillmarkDocument;
class TSaveFontCommand;
class TorvResourceGroupInline;

// What generation takes from its caller, replaceable in tests.
struct TGenerateFontSeams {
    // The accent marks; a bundle of the generation's own when null.
    TorvResourceGroupInline* Resources = nullptr;
    // The generation dialog's pause after each cell (TGenerateOutlinesInput).
    std::optional<uint32_t> CellPause;
};

// Generate: after the question about missing pages, the save question for a
// font not saved (aSave's) and the setup dialog, the font of the document's
// pages is made under the generation dialog and replaces the document's font.
class TGenerateFontCommand final {
public:
    TGenerateFontCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                         TSaveFontCommand& aSave, QWidget* aOwner, TGenerateFontSeams aSeams = {});

    void Execute();

private:
    bool ConfirmMissingPages();
    // The font of the pages; null when the dialog did not end with OK.
    std::unique_ptr<TFontContainer> GenerateFont(const QImage* aImage,
                                                 const QStringList& aImageNames,
                                                 TFontSubfamilyStyle aStyle, const QString& aFamily,
                                                 TSmoothType aFilter, int32_t aThreshold,
                                                 int32_t aBoldening);

    TAppSettings& fSettings;
    TQuillmarkDocument& fDocument;
    TSaveFontCommand& fSave;
    QWidget* fOwner;
    TGenerateFontSeams fSeams;
};

}  // namespace qm
