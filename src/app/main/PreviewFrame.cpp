/*
 * Shows one page image on a sheet of virtual paper, with controls to fit, zoom, rotate and copy
 * it. ShowPage stores the image and its centred rectangle and refreshes the preview widget, which
 * calls back into PaintPaper to draw them. Zoom requests from the toolbar, the box and the
 * keyboard end in SetZoom or SetZoomState, which change the widget's mode and fZoomState together,
 * refresh the controls through ShowZoom and emit StateChanged. Rotating and copying are only
 * passed on as signals.
 */
#include "app/main/PreviewFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/OrvPanel.h"
#include "core/settings/AppSettings.h"
#include "rtl/MathUtils.h"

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

    tbPreview = new QToolBar(gbPreview);
    tbPreview->setObjectName(QStringLiteral("tbPreview"));
    // Appends to the toolbar at once, so the order of these calls and of addWidget is the order on
    // screen.
    const auto action = [this](QAction*& aAction, const char* aName, const QString& aText) {
        aAction = new QAction(aText, this);
        aAction->setObjectName(QString::fromLatin1(aName));
        tbPreview->addAction(aAction);
    };
    action(actFitWidth, "actFitWidth", QStringLiteral("Fit Width"));
    action(actFitPage, "actFitPage", QStringLiteral("Fit Page"));
    auto* fit = new QActionGroup(this);
    for (QAction* a : {actFitWidth, actFitPage}) {
        a->setCheckable(true);
        fit->addAction(a);
    }
    // Lets both actions be unchecked, as a free zoom needs. Clicking the checked one therefore
    // unchecks it, and ShowZoom, reached through SetZoomState, checks it again.
    fit->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    cbZoom = new QComboBox(tbPreview);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setEditable(true);
    cbZoom->setInsertPolicy(QComboBox::NoInsert);
    // ZoomBoxChosen depends on these positions: 0 to 4 are percentages, 5 and 6 the fit modes.
    cbZoom->addItems({QStringLiteral("400%"), QStringLiteral("200%"), QStringLiteral("100%"),
                      QStringLiteral("50%"), QStringLiteral("10%"), QStringLiteral("Fit Width"),
                      QStringLiteral("Fit Page")});
    tbPreview->addWidget(cbZoom);
    tbPreview->addSeparator();
    action(actRotate, "actRotate", QStringLiteral("Rotate 180 Degrees"));
    action(actCopy, "actCopy", QStringLiteral("Copy"));
    layout->addWidget(tbPreview);

    auto* panel = new TOrvPanel(gbPreview);
    panel->setObjectName(QStringLiteral("pnlPreview"));
    panel->SetPaintThePanel(true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    fPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    fPrinter->setFullPage(true);
    // The paper constants are pixels at 96 per inch and an inch is 25.4 mm, so 960 pixels would
    // make 254 mm.
    fPrinter->setPageLayout(QPageLayout(
        QPageSize(QSizeF(kPaperWidth * 25.4 / 96, kPaperHeight * 25.4 / 96), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    ppTemplateCompleted = new QPrintPreviewWidget(fPrinter.get(), panel);
    ppTemplateCompleted->setObjectName(QStringLiteral("ppTemplateCompleted"));
    ppTemplateCompleted->installEventFilter(this);
    lblNoCompletedTemplate =
        new QLabel(QStringLiteral("No completed template. Click Scan or Load button."), panel);
    lblNoCompletedTemplate->setObjectName(QStringLiteral("lblNoCompletedTemplate"));
    lblNoCompletedTemplate->setAlignment(Qt::AlignCenter);
    lblNoCompletedTemplate->setWordWrap(true);
    // The preview and the label share the panel; UpdateGUI shows one and hides the other.
    panelLayout->addWidget(ppTemplateCompleted, 1);
    panelLayout->addWidget(lblNoCompletedTemplate, 1);
    layout->addWidget(panel, 1);

    connect(actFitWidth, &QAction::triggered, this, [this] { SetZoomState(zsZoomToWidth); });
    connect(actFitPage, &QAction::triggered, this, [this] { SetZoomState(zsZoomToFit); });
    connect(cbZoom, &QComboBox::activated, this, &TFramePreview::ZoomBoxChosen);
    cbZoom->lineEdit()->installEventFilter(this);
    connect(actRotate, &QAction::triggered, this, &TFramePreview::RotateRequested);
    connect(actCopy, &QAction::triggered, this, &TFramePreview::CopyRequested);
    connect(ppTemplateCompleted, &QPrintPreviewWidget::paintRequested, this,
            &TFramePreview::PaintPaper);
    // In the fit modes the widget works out the factor itself, so the box has to be refreshed when
    // the widget reports a change.
    connect(ppTemplateCompleted, &QPrintPreviewWidget::previewChanged, this,
            &TFramePreview::ShowZoom);
    SetZoomState(zsZoomToFit);
    UpdateGUI(false);
    AfterConstruction();
    // Translated zoom items replace the shown zoom with the selected item.
    ShowZoom();
}

TFramePreview::~TFramePreview() = default;

void TFramePreview::LanguageChanged(const QString&) {
    ShowZoom();
}

void TFramePreview::ShowPage(const QImage& aPage) {
    fPageRect = QRect();
    if (aPage.isNull()) {
        fPage = QImage();
    } else {
        const QSize paper(kPaperWidth, kPaperHeight);
        QSize shown = aPage.size();
        // Only a page larger than the paper is shrunk; a smaller one keeps its pixel size and is
        // centred.
        if (shown.width() > paper.width() || shown.height() > paper.height())
            shown = shown.scaled(paper, Qt::KeepAspectRatio);
        // A very thin page can shrink to a width or height of 0; one pixel keeps the rectangle
        // drawable.
        shown = shown.expandedTo(QSize(1, 1));
        fPageRect = QRect(
            QPoint((paper.width() - shown.width()) / 2, (paper.height() - shown.height()) / 2),
            shown);
        // The limit is relative to the shown size, not the paper: a page three times as wide and
        // high as its rectangle is reduced to twice, while one at 1.5 times is kept as it is.
        const QSize recorded = shown * kRecordedScale;
        fPage = aPage.width() > recorded.width() || aPage.height() > recorded.height()
                    ? aPage.scaled(recorded, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : aPage;
    }
    ppTemplateCompleted->updatePreview();
}

void TFramePreview::PaintPaper(QPrinter* aPrinter) {
    QPainter painter(aPrinter);
    // Lets the drawing below use the same 96-per-inch units as fPageRect: a printer at 192 dots
    // per inch gives a scale of 2.
    const double scale = aPrinter->resolution() / 96.0;
    painter.scale(scale, scale);
    painter.fillRect(QRect(0, 0, kPaperWidth, kPaperHeight), Qt::white);
    // Without a page the sheet stays blank white.
    if (fPage.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(fPageRect), fPage);
}

void TFramePreview::UpdateGUI(bool aPagePresent) {
    ShowZoom();
    for (QAction* a : {actFitWidth, actFitPage, actRotate, actCopy})
        a->setEnabled(aPagePresent);
    cbZoom->setEnabled(aPagePresent);
    ppTemplateCompleted->setVisible(aPagePresent);
    lblNoCompletedTemplate->setVisible(!aPagePresent);
}

void TFramePreview::LoadGUI(const TAppSettings& aSettings) {
    // The saved percentage matters only for a free zoom; in a fit mode the factor follows from the
    // widget's size.
    if (aSettings.PreviewTemplateCompletedZoomState != zsZoomOther)
        SetZoomState(aSettings.PreviewTemplateCompletedZoomState);
    else
        SetZoom(aSettings.PreviewTemplateCompletedZoom);
}

void TFramePreview::SaveGUI(TAppSettings& aSettings) const {
    aSettings.PreviewTemplateCompletedZoom = Zoom();
    aSettings.PreviewTemplateCompletedZoomState = fZoomState;
}

void TFramePreview::SetCaption(const QString& aCaption) {
    gbPreview->setTitle(aCaption);
}

QString TFramePreview::Caption() const {
    return gbPreview->title();
}

// --- Zoom ---

int32_t TFramePreview::Zoom() const {
    // Reads the widget's actual factor, also in the fit modes, and rounds it to whole percent:
    // 0.333 gives 33.
    return int32_t(Round(ppTemplateCompleted->zoomFactor() * 100));
}

void TFramePreview::SetZoom(int32_t aPercent) {
    fZoomState = zsZoomOther;
    ppTemplateCompleted->setZoomMode(QPrintPreviewWidget::CustomZoom);
    // Out-of-range requests land on the nearest limit, so callers may pass typed numbers or steps
    // unchecked.
    ppTemplateCompleted->setZoomFactor(std::clamp(aPercent, kZoomMinimum, kZoomLimit) / 100.0);
    ShowZoom();
    emit StateChanged();
}

// A value that is neither zsZoomToWidth nor zsZoomOther selects Fit Page, which also covers an
// unknown number from the settings. zsZoomOther keeps the current factor and only stops the
// fitting.
void TFramePreview::SetZoomState(int32_t aState) {
    if (aState == zsZoomToWidth) {
        fZoomState = zsZoomToWidth;
        ppTemplateCompleted->setZoomMode(QPrintPreviewWidget::FitToWidth);
    } else if (aState != zsZoomOther) {
        fZoomState = zsZoomToFit;
        ppTemplateCompleted->setZoomMode(QPrintPreviewWidget::FitInView);
    } else {
        fZoomState = zsZoomOther;
        ppTemplateCompleted->setZoomMode(QPrintPreviewWidget::CustomZoom);
    }
    ShowZoom();
    emit StateChanged();
}

void TFramePreview::ShowZoom() {
    // Ends a nested call, should updating the controls lead back here.
    if (fShowingZoom) return;
    fShowingZoom = true;
    const QSignalBlocker blocker(cbZoom);
    cbZoom->setEditText(QStringLiteral("%1%").arg(Zoom()));
    // setChecked does not emit triggered, so updating the actions does not call SetZoomState
    // again.
    actFitWidth->setChecked(fZoomState == zsZoomToWidth);
    actFitPage->setChecked(fZoomState == zsZoomToFit);
    fShowingZoom = false;
}

void TFramePreview::ZoomBoxChosen(int aIndex) {
    // The fit entries are recognised by position because their texts are translated. The others
    // must stay a number plus one character: "200%" loses its last character and gives 200.
    if (aIndex == 5)
        SetZoomState(zsZoomToWidth);
    else if (aIndex == 6)
        SetZoomState(zsZoomToFit);
    else
        SetZoom(cbZoom->itemText(aIndex).chopped(1).toInt());
}

// Accepts a number with or without the percent sign and with spaces around either: " 150 % " gives
// 150.
void TFramePreview::ZoomBoxEntered() {
    QString text = cbZoom->currentText().trimmed();
    if (text.endsWith(u'%')) text.chop(1);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is not a number keeps the current percentage, but still goes through SetZoom: a
    // fit mode ends, and ShowZoom replaces the typed text.
    SetZoom(ok ? value : Zoom());
}

bool TFramePreview::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::KeyPress) return TOVBaseFrame::eventFilter(aWatched, aEvent);
    auto* key = static_cast<QKeyEvent*>(aEvent);
    if (aWatched == cbZoom->lineEdit()) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ZoomBoxEntered();
            // Consuming the key keeps the line edit from handling Enter as well.
            return true;
        }
        return false;
    }
    if (aWatched == ppTemplateCompleted && key->modifiers().testFlag(Qt::ControlModifier)) {
        switch (key->key()) {
            case Qt::Key_0:
                SetZoom(100);
                return true;
            case Qt::Key_Plus:
            // On many keyboards plus is Shift and the equals key, so the unshifted key works too.
            case Qt::Key_Equal:
                SetZoom(Zoom() + kZoomStep);
                return true;
            case Qt::Key_Minus:
                // At the lower limit the clamp in SetZoom makes a further step harmless.
                SetZoom(Zoom() - kZoomStep);
                return true;
            default:
                break;
        }
    }
    return TOVBaseFrame::eventFilter(aWatched, aEvent);
}

}  // namespace qm
