#pragma once

// The first view of the main window: the chosen template's pages as they will
// be printed, in a preview with zoom and paging; printing them (with the
// guideline underlay and, the first time, the instruction page) and saving
// them as 300-dpi images.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/main/templates/ImageSaveDialog.h"
#include "app/main/templates/PreviewZoom.h"
#include "template/pages/TemplatePainter.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolBar;

namespace qm {

class TAppSettings;
class TFontTemplate;
class TFontTemplates;

class TEmptyTemplateView final : public QWidget {
    Q_OBJECT
public:
    using enum TPreviewZoom::TZoomState;
    static constexpr int32_t kZoomLimit = TPreviewZoom::kZoomLimit;
    static constexpr int32_t kImageDpi = 300;

    TEmptyTemplateView(TAppSettings& aSettings, QWidget* aParent);
    ~TEmptyTemplateView() override;

    // The library's titles in the name box, aIndex chosen, without signals.
    void FillTemplateNames(const TFontTemplates& aLibrary, int aIndex);
    void SetTemplateIndex(int aIndex);
    int TemplateIndex() const;

    // The template shown (none with null) and the pages it has; page 1 shown.
    void SetTemplate(const TFontTemplate* aTemplate, int32_t aTotalPages);
    void RedrawTemplatePreview();
    // Takes the template logo the settings name now.
    void ReloadLogo();

    void SetCurrentTemplatePage(int32_t aPage);
    void GoToPage(int32_t aPage);
    void MovePage(int32_t aDelta);
    void ShowPageNumber();
    int32_t CurrentTemplatePage() const { return FLogicalCurrentPage; }

    void SetZoom(int32_t aPercent);
    void SetZoomState(int32_t aState);
    int32_t Zoom() const;
    int32_t ZoomState() const;

    // The commands; each does nothing without a template.
    void PrintTemplate();
    void PrintGuidelineUnderlay();
    void PrintInstructionPage();
    void SaveAs();
    // The images of every page, named from aFileName; the written names.
    QStringList SaveTemplateImages(const QString& aFileName, int32_t aFormat, int32_t aDpi);

    // What pages are painted with now: the settings, the paper (Letter until
    // a printer's paper is taken) and the pictures.
    TTemplatePageSetup PageSetup() const;
    // What the template pages of the last print job painted, in order.
    const std::vector<TPaintedPage>& LastPrintedPages() const { return fLastPrinted; }
    // What the last redraw of the preview painted.
    const TPaintedPage& PreviewPage() const { return fPreviewPage; }
    QPrintPreviewWidget* Preview() const { return ppTemplateEmpty; }
    QComboBox* TemplateNames() const { return cbTemplateName; }
    QPushButton* PrintButton() const { return btnEmptyTemplatePrint; }
    QPushButton* SaveAsButton() const { return btnEmptyTemplateSaveAs; }
    QLineEdit* PageBox() const { return edPage; }
    QComboBox* ZoomBox() const;

signals:
    // The user chose the template at aIndex of the name box.
    void TemplateChosen(int aIndex);
    // The paper, the page or the template changed: the command states follow.
    void StateChanged();

private:
    void CreateControls();
    void PaintPreview(QPrinter* aPrinter);
    void PageBoxEntered();
    bool PrintSheets(QPrinter& aPrinter, const QString& aTitle, int32_t aKind, bool aFirstTime);

    TAppSettings& fSettings;
    const TFontTemplate* fTemplate = nullptr;
    int32_t LogicalTotalPages = 0;
    int32_t FLogicalCurrentPage = 0;
    bool fBusy = false;
    // The paper of the preview and the images, hundredths of a millimetre.
    QRectF fPaper;
    QImage fLogo;
    QImage fBuiltInLogo;
    QImage fExamplePicture;
    TPaintedPage fPreviewPage;
    std::vector<TPaintedPage> fLastPrinted;
    TImageSaveDialog fSaveDialog;

    QComboBox* cbTemplateName = nullptr;
    QPushButton* btnEmptyTemplatePrint = nullptr;
    QPushButton* btnEmptyTemplateSaveAs = nullptr;
    QToolBar* tbPreview = nullptr;
    TPreviewZoom* fZoom = nullptr;
    QAction* actFirstPage = nullptr;
    QAction* actPriorPage = nullptr;
    QLineEdit* edPage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actLastPage = nullptr;
    std::unique_ptr<QPrinter> fPreviewPrinter;
    QPrintPreviewWidget* ppTemplateEmpty = nullptr;
};

// The template logo: the settings' own picture when it can be read, else the
// built-in one.
QImage LoadTemplateLogo(const TAppSettings& aSettings);
QImage BuiltInTemplateLogo();
// The instruction page's example: three cells written the proper way.
QImage InstructionExamplePicture();

}  // namespace qm
