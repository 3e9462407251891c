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
class TFontTemplate;
class TMPPages;
class TorvResourceGroupInline;

// What the font view reads of the main window.
struct TFontViewHost {
    TAppSettings* Settings = nullptr;
    std::function<TFontTemplate*()> ActiveTemplate;
    std::function<TMPPages*()> Pages;
    // The completed one-page image (null image when there is none).
    std::function<QImage()> TemplateImage;
    // The command states of the whole window follow the font's.
    std::function<void()> UpdateGUI;
    // The user's name at start: the font's first name.
    std::function<QString()> UserName;
    // The accent marks for generation; a bundle of the view's own when null.
    TorvResourceGroupInline* Resources = nullptr;
    // Registers the preview's copy of the font with the window system and
    // returns its handle, -1 when refused; QFontDatabase's when empty (tests
    // stand in a refusal).
    std::function<int(const QByteArray& aFont)> RegisterPreviewFont = nullptr;
    // Adjust Metrics: the window's spacing dialog and run (it reports back
    // through MetricsAdjusted).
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
// and remove kerning) with the font they work on, and the preview that shows
// it in a private copy. Every long step runs under a modal dialog.
class TFontView final : public QWidget {
    Q_OBJECT
public:
    // aMemo, aFontSize and aPreviewBox are the window's preview controls.
    TFontView(TFontViewHost aHost, QPlainTextEdit* aMemo, QSpinBox* aFontSize, QWidget* aParent);
    ~TFontView() override;

    TFontContainer* Font() const { return fFontContainer.get(); }
    bool IsNewGeneratedFont() const { return FIsNewGeneratedFont; }
    const QString& FontName() const { return TheFontName2; }
    const QString& FullFontName() const { return TheFullFontName2; }
    const QString& FontFileName() const { return TheFontFileName; }
    const TFontPreview& FontPreview() const { return fFontPreview; }
    const TKernAutoKernSettings& KernSettings() const { return fKernAutoKernSettings; }

    void Generate();
    bool GenerateFont(const QImage* aImage, const QStringList& aImageNames,
                      TFontSubfamilyStyle aStyle, const QString& aFamily, TSmoothType aFilter,
                      int32_t aThreshold, int32_t aBoldening);
    void SetNewGeneratedFont(bool aValue);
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
    // After a successful Adjust Metrics run: kerning takes the spacing factor
    // and digit choice, the preview shows the new spacing.
    void MetricsAdjusted(int32_t aFactor, int32_t aFigures);
    void AddKerning();
    bool AutoKern(const TKernAutoKernSettings& aSettings);
    void RemoveKerning();
    // The question before the window closes: false keeps it open.
    bool QueryClose();
    // The font no longer matches the pages.
    void DiscardFont();
    // Enables the commands for the font's state.
    void UpdateButtons(bool aGenerationPossible);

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
    // False with aReason empty when the export's own dialog has told the user
    // (or it was cancelled).
    bool ExportPreviewFont(QString& aReason);
    // The warnings of the last export in one dialog; nothing when none.
    void ShowExportWarnings();
    bool SaveFontWithDialog();
    bool SaveWebFontWithDialog();
    void RemovePreviewFont();

    TFontViewHost fHost;
    QPlainTextEdit* memoPreview;
    QSpinBox* seFontSize;
    std::unique_ptr<TFontContainer> fFontContainer;
    bool FIsNewGeneratedFont = false;
    QString TheFontName2;
    QString TheFullFontName2;
    QString TheFontFileName;
    QStringList TheImageNames;
    QString fFontDialogFileName;
    QString fWebFontDialogFileName;
    QStringList fExportWarnings;
    TFontPreview fFontPreview;
    TKernAutoKernSettings fKernAutoKernSettings;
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
