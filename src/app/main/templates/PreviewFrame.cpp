/*
 * Lays one image on an A4 paper inside a print preview widget and offers zoom, rotate and copy.
 * ShowPage works out the place and a reduced copy of the image, then makes the widget ask
 * PaintPaper to draw them. UpdateGUI separately decides whether the preview or the help line is
 * visible, so a caller showing or removing a page needs both. Rotating and copying are only
 * signalled, not done here.
 */
#include "app/main/templates/PreviewFrame.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/components/OrvPanel.h"
#include "core/settings/AppSettings.h"

namespace qm {

namespace {

// The preview records what is painted, images included; a page is recorded at
// twice the paper's pixels at most, enough for a sharp page at 200 %.
constexpr int kRecordedScale = 2;

}  // namespace

TFramePreview::TFramePreview(QWidget* aParent) : TOVBaseFrame(aParent) {
    setObjectName(QStringLiteral("FramePreview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbPreview = new QGroupBox(QStringLiteral(" Preview "), this);
    gbPreview->setObjectName(QStringLiteral("gbPreview"));
    outer->addWidget(gbPreview);
    auto* layout = new QVBoxLayout(gbPreview);

    fPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    fPrinter->setFullPage(true);
    // Converts the paper from pixels at 96 dpi to millimetres: 794 * 25.4 / 96 is about 210 and
    // 1123 * 25.4 / 96 about 297.
    fPrinter->setPageLayout(QPageLayout(
        QPageSize(QSizeF(kPaperWidth * 25.4 / 96, kPaperHeight * 25.4 / 96), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Placed below once the tool bar stands: the tab order follows the order
    // in which widgets enter the window.
    auto preview = std::make_unique<QPrintPreviewWidget>(fPrinter.get());
    ppTemplateCompleted = preview.get();
    ppTemplateCompleted->setObjectName(QStringLiteral("ppTemplateCompleted"));
    // The preview widget takes no keys itself: the view inside it scrolls the
    // page, so the focus given to the preview goes there.
    if (auto* view = ppTemplateCompleted->findChild<QAbstractScrollArea*>())
        ppTemplateCompleted->setFocusProxy(view);

    tbPreview = new QToolBar(gbPreview);
    tbPreview->setObjectName(QStringLiteral("tbPreview"));
    fZoom = new TPreviewZoom(tbPreview, ppTemplateCompleted);
    tbPreview->addSeparator();
    const auto action = [this](QAction*& aAction, const char* aName, const QString& aText) {
        aAction = new QAction(aText, this);
        aAction->setObjectName(QString::fromLatin1(aName));
        tbPreview->addAction(aAction);
    };
    action(actRotate, "actRotate", QStringLiteral("Rotate 180 Degrees"));
    action(actCopy, "actCopy", QStringLiteral("Copy"));
    layout->addWidget(tbPreview);

    // Preview and help line share this panel with equal stretch, and UpdateGUI shows just one of
    // them, which then fills it.
    auto* panel = new TOrvPanel(gbPreview);
    panel->setObjectName(QStringLiteral("pnlPreview"));
    panel->SetPaintThePanel(true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(preview.release(), 1);
    lblNoCompletedTemplate =
        new QLabel(QStringLiteral("No completed template. Click Scan or Load button."), panel);
    lblNoCompletedTemplate->setObjectName(QStringLiteral("lblNoCompletedTemplate"));
    lblNoCompletedTemplate->setAlignment(Qt::AlignCenter);
    lblNoCompletedTemplate->setWordWrap(true);
    panelLayout->addWidget(lblNoCompletedTemplate, 1);
    layout->addWidget(panel, 1);

    connect(actRotate, &QAction::triggered, this, &TFramePreview::RotateRequested);
    connect(actCopy, &QAction::triggered, this, &TFramePreview::CopyRequested);
    connect(ppTemplateCompleted, &QPrintPreviewWidget::paintRequested, this,
            &TFramePreview::PaintPaper);
    connect(fZoom, &TPreviewZoom::ZoomChanged, this, &TFramePreview::StateChanged);
    // Starts without a page: help line visible, zoom and both actions off.
    UpdateGUI(false);
    AfterConstruction();
    // Translated zoom items replace the shown zoom with the selected item.
    fZoom->ShowZoom();
}

TFramePreview::~TFramePreview() = default;

void TFramePreview::LanguageChanged(const QString&) {
    fZoom->ShowZoom();
}

void TFramePreview::ShowPage(const QImage& aPage) {
    fPageRect = QRect();
    if (aPage.isNull()) {
        fPage = QImage();
    } else {
        const QSize paper(kPaperWidth, kPaperHeight);
        QSize shown = aPage.size();
        // Only larger images are shrunk. One of 1588 x 1000 pixels becomes 794 x 500 and lands at
        // x 0, y (1123 - 500) / 2 = 311; a smaller one keeps its pixel size and is centred.
        if (shown.width() > paper.width() || shown.height() > paper.height())
            shown = shown.scaled(paper, Qt::KeepAspectRatio);
        // A very long, thin image can shrink to a side of 0, as 5000 x 1 does; at least one pixel
        // is kept so that it can be drawn.
        shown = shown.expandedTo(QSize(1, 1));
        fPageRect = QRect(
            QPoint((paper.width() - shown.width()) / 2, (paper.height() - shown.height()) / 2),
            shown);
        const QSize recorded = shown * kRecordedScale;
        // Reduces the image only if it exceeds the recorded size and never enlarges it. The 1588 x
        // 1000 image above is exactly twice its shown size and is kept as it is.
        fPage = aPage.width() > recorded.width() || aPage.height() > recorded.height()
                    ? aPage.scaled(recorded, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : aPage;
    }
    ppTemplateCompleted->updatePreview();
}

void TFramePreview::PaintPaper(QPrinter* aPrinter) {
    QPainter painter(aPrinter);
    // Maps paper pixels to printer dots: at 192 dpi each paper pixel covers two dots.
    const double scale = aPrinter->resolution() / 96.0;
    painter.scale(scale, scale);
    painter.fillRect(QRect(0, 0, kPaperWidth, kPaperHeight), Qt::white);
    if (fPage.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rectangle is in paper pixels while fPage may have up to twice as many, so the spare
    // detail shows when the preview is zoomed in.
    painter.drawImage(QRectF(fPageRect), fPage);
}

// Changes only the controls and keeps the image, so hiding the preview doesn't clear what ShowPage
// stored.
void TFramePreview::UpdateGUI(bool aPagePresent) {
    fZoom->ShowZoom();
    fZoom->SetEnabled(aPagePresent);
    for (QAction* a : {actRotate, actCopy})
        a->setEnabled(aPagePresent);
    ppTemplateCompleted->setVisible(aPagePresent);
    lblNoCompletedTemplate->setVisible(!aPagePresent);
}

void TFramePreview::LoadGUI(const TAppSettings& aSettings) {
    // The stored percentage counts only in the state zsZoomOther; any other state is restored as
    // such, without using the percentage.
    if (aSettings.PreviewTemplateCompletedZoomState != zsZoomOther)
        SetZoomState(aSettings.PreviewTemplateCompletedZoomState);
    else
        SetZoom(aSettings.PreviewTemplateCompletedZoom);
}

void TFramePreview::SetCaption(const QString& aCaption) {
    gbPreview->setTitle(aCaption);
}

QString TFramePreview::Caption() const {
    return gbPreview->title();
}

// --- Zoom ---

int32_t TFramePreview::Zoom() const {
    return fZoom->Zoom();
}

int32_t TFramePreview::ZoomState() const {
    return fZoom->ZoomState();
}

void TFramePreview::SetZoom(int32_t aPercent) {
    fZoom->SetZoom(aPercent);
}

void TFramePreview::SetZoomState(int32_t aState) {
    fZoom->SetZoomState(aState);
}

QComboBox* TFramePreview::ZoomBox() const {
    return fZoom->ZoomBox();
}

}  // namespace qm
