#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/main/font/AdjustMetricsCommand.h"
#include "app/main/font/EditFontCommand.h"
#include "app/main/font/GenerateFontCommand.h"
#include "app/main/font/InstallFontCommand.h"
#include "app/main/font/KerningCommand.h"
#include "app/main/font/PreviewFont.h"
#include "app/main/font/SaveFontCommand.h"

class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace qm {

class TAppSettings;
class TQuillmarkDocument;
class TorvResourceGroupInline;

// What the font view is given by the main window.
struct TFontViewHost {
    TAppSettings* Settings = nullptr;
    // The accent marks for generation; a bundle of the view's own when null.
    TorvResourceGroupInline* Resources = nullptr;
    // Registers the preview's copy of the font with the window system and
    // returns its handle, -1 when refused; QFontDatabase's when empty (tests
    // stand in a refusal).
    TRegisterFontProc RegisterPreviewFont = nullptr;
    // The generation dialog's pause after each cell (TGenerateOutlinesInput).
    std::optional<uint32_t> CellPause;
};

// The font view of the main window: the buttons of the font commands, enabled
// for the document's state, and the preview that shows the document's font in
// a private copy.
class TFontView final : public QWidget {
    Q_OBJECT
public:
    // aMemo and aFontSize are the window's preview controls. The view works on
    // aDocument's font and follows its changes.
    TFontView(TQuillmarkDocument& aDocument, TFontViewHost aHost, QPlainTextEdit* aMemo,
              QSpinBox* aFontSize, QWidget* aParent);
    ~TFontView() override;

    // The private copy the memo draws with.
    const TPreviewFont& FontPreview() const { return fPreviewFont; }
    void RefreshPreviewFont();
    void ApplyPreviewFont();
    // Enables the commands for the document's state.
    void UpdateButtons();

    TGenerateFontCommand& GenerateCommand() { return fGenerate; }
    TSaveFontCommand& SaveCommand() { return fSave; }
    TInstallFontCommand& InstallCommand() { return fInstall; }
    TEditFontCommand& EditCommand() { return fEdit; }
    TAdjustMetricsCommand& MetricsCommand() { return fMetrics; }
    TKerningCommand& KerningCommand() { return fKerning; }

    QPushButton* GenerateButton() const { return btnGenerate; }
    QPushButton* SaveFontButton() const { return btnSaveFont; }
    QPushButton* SaveWebFontButton() const { return btnSaveWebFont; }
    QPushButton* EditWithGlyphoraButton() const { return btnEditWithGlyphora; }
    QPushButton* InstallButton() const { return btnInstall; }
    QPushButton* InstallForAllUsersButton() const { return btnInstallForAllUsers; }
    QPushButton* AdjustMetricsButton() const { return btnAdjustMetrics; }
    QPushButton* AddKerningButton() const { return btnAddKerning; }
    QPushButton* RemoveKerningButton() const { return btnRemoveKerning; }

private:
    // False with aReason empty when the export's own dialog has told the user
    // (or it was cancelled).
    bool ExportPreviewFont(QString& aReason);
    // A font generated or discarded: the preview shows the new one, or none.
    void FontChanged();

    TQuillmarkDocument& fDocument;
    TFontViewHost fHost;
    QPlainTextEdit* memoPreview;
    QSpinBox* seFontSize;
    TPreviewFont fPreviewFont;
    // Before the commands that save through it.
    TSaveFontCommand fSave;
    TGenerateFontCommand fGenerate;
    TInstallFontCommand fInstall;
    TEditFontCommand fEdit;
    TAdjustMetricsCommand fMetrics;
    TKerningCommand fKerning;
    QPushButton* btnGenerate;
    QPushButton* btnSaveFont;
    QPushButton* btnSaveWebFont;
    QPushButton* btnInstall;
    QPushButton* btnInstallForAllUsers;
    QPushButton* btnEditWithGlyphora;
    QPushButton* btnAdjustMetrics;
    QPushButton* btnAddKerning;
    QPushButton* btnRemoveKerning;
};

}  // namespace qm
