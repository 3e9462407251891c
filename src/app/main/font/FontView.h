#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/threading/ProgressTypes.h"
#include "fontdata/types/GlyphModel.h"
#include "template/generation/GenerationRunner.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace qm {

class TAppSettings;
class TFontContainer;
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
    std::function<int(const QByteArray& aFont)> RegisterPreviewFont = nullptr;
    // Adjust Metrics: the window's spacing dialog and run.
    std::function<void()> AdjustMetrics;
    // The generation dialog's pause after each cell (TGenerateOutlinesInput).
    std::optional<uint32_t> CellPause;
};

// The privately registered copy of the font the preview shows.
struct TFontPreview {
    int Handle = -1;
    QString FullFontName;
    bool Active = false;
};

// The family of a preview copy: never the name of an installed font.
QString PreviewFamilyName(uint32_t aTicks);

// The font commands of the main window (generate, save, save as web font, add
// and remove kerning) on the document's font, and the preview that shows it in
// a private copy. Every long step runs under a modal dialog.
class TFontView final : public QWidget {
    Q_OBJECT
public:
    // aMemo and aFontSize are the window's preview controls. The view works on
    // aDocument's font and follows its changes.
    TFontView(TQuillmarkDocument& aDocument, TFontViewHost aHost, QPlainTextEdit* aMemo,
              QSpinBox* aFontSize, QWidget* aParent);
    ~TFontView() override;

    const TFontPreview& FontPreview() const { return fFontPreview; }

    void Generate();
    void RefreshPreviewFont();
    void ApplyPreviewFont();
    bool SaveFont();
    bool SaveWebFont();
    // How the export ended: arSucceeded, arCancelled, or arFailed after the
    // progress dialog has shown the error. The warnings of an export that
    // succeeded wait for ShowExportWarnings.
    TActionResult ExportFontToFile(const QString& aFileName);
    // Install for the user, or for everybody with administrator rights; true
    // when installed (FontViewInstall.cpp).
    bool InstallFont(bool aForAllUsers);
    // Opens the saved font in the maker's font editor, offering its download
    // when it is not installed and the save when the font has no file yet
    // (FontViewEditor.cpp).
    void EditWithGlyphora();
    void AddKerning();
    bool AutoKern(const TKernAutoKernSettings& aSettings);
    void RemoveKerning();
    // The question before the window closes: false keeps it open.
    bool QueryClose();
    // Enables the commands for the document's state.
    void UpdateButtons();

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
    bool ConfirmMissingPages();
    // The font of the pages under the generation dialog; null when it did not
    // end with OK.
    std::unique_ptr<TFontContainer> GenerateFont(const QImage* aImage,
                                                 const QStringList& aImageNames,
                                                 TFontSubfamilyStyle aStyle, const QString& aFamily,
                                                 TSmoothType aFilter, int32_t aThreshold,
                                                 int32_t aBoldening);
    // False with aReason empty when the export's own dialog has told the user
    // (or it was cancelled).
    bool ExportPreviewFont(QString& aReason);
    // The warnings of the last export in one dialog; nothing when none.
    void ShowExportWarnings();
    bool SaveFontWithDialog();
    bool SaveWebFontWithDialog();
    void RemovePreviewFont();
    // A font generated or discarded: the preview shows the new one, or none.
    void FontChanged();

    TQuillmarkDocument& fDocument;
    TFontViewHost fHost;
    QPlainTextEdit* memoPreview;
    QSpinBox* seFontSize;
    QString fFontDialogFileName;
    QString fWebFontDialogFileName;
    QStringList fExportWarnings;
    TFontPreview fFontPreview;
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
