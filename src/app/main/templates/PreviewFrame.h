#pragma once

// The preview of a completed template page: the page laid on a paper in a
// print preview with zoom, a button to turn the page by 180 degrees and one
// to copy it; a line of help in place of the preview while there is no page.

#include <QImage>
#include <cstdint>
#include <memory>

#include "app/forms/OVBaseFrame.h"
#include "app/main/templates/PreviewZoom.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;

namespace qm {

class TAppSettings;

class TFramePreview final : public TOVBaseFrame {
    Q_OBJECT
public:
    using enum TPreviewZoom::TZoomState;
    static constexpr int32_t kZoomLimit = TPreviewZoom::kZoomLimit;
    static constexpr int32_t kZoomMinimum = TPreviewZoom::kZoomMinimum;
    // The paper in screen pixels (A4 at 96 dpi).
    static constexpr int kPaperWidth = 794;
    static constexpr int kPaperHeight = 1123;

    explicit TFramePreview(QWidget* aParent = nullptr);
    ~TFramePreview() override;

    // Lays aPage on the paper (shrunk to it when larger, centred); a null
    // image leaves the paper blank.
    void ShowPage(const QImage& aPage);
    // The controls for a page present or not.
    void UpdateGUI(bool aPagePresent);
    // The zoom from the settings of the run; the main window keeps it at exit.
    void LoadGUI(const TAppSettings& aSettings);

    void SetCaption(const QString& aCaption);
    QString Caption() const;
    void SetZoom(int32_t aPercent);
    void SetZoomState(int32_t aState);
    int32_t Zoom() const;
    int32_t ZoomState() const;

    // Where the page landed on the paper by the last drawing, in paper pixels.
    QRect PageRect() const { return fPageRect; }
    QGroupBox* GroupBox() const { return gbPreview; }
    QPrintPreviewWidget* Preview() const { return ppTemplateCompleted; }
    QLabel* NoPageLabel() const { return lblNoCompletedTemplate; }
    QComboBox* ZoomBox() const;
    QAction* RotateAction() const { return actRotate; }
    QAction* CopyAction() const { return actCopy; }

    // The zoom box shows the zoom again (translating its items selects one).
    void LanguageChanged(const QString& aLang) override;

signals:
    void RotateRequested();
    void CopyRequested();
    // The zoom changed: the command states follow.
    void StateChanged();

private:
    void PaintPaper(QPrinter* aPrinter);

    QImage fPage;
    QRect fPageRect;
    std::unique_ptr<QPrinter> fPrinter;
    QGroupBox* gbPreview = nullptr;
    QToolBar* tbPreview = nullptr;
    TPreviewZoom* fZoom = nullptr;
    QAction* actRotate = nullptr;
    QAction* actCopy = nullptr;
    QPrintPreviewWidget* ppTemplateCompleted = nullptr;
    QLabel* lblNoCompletedTemplate = nullptr;
};

}  // namespace qm
