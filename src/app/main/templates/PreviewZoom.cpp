/*
 * Keeps a print preview's zoom, two checkable tool bar buttons and an editable zoom box in step
 * with each other. Buttons, box and keys end in SetZoom or SetZoomState, which record the state,
 * set the preview's mode, refresh the controls through ShowZoom and then emit ZoomChanged. Only
 * the state is stored; the percentage is read back from the preview, because in a fit mode the
 * preview works it out itself. For the same reason its previewChanged signal also leads to
 * ShowZoom.
 */
#include "app/main/templates/PreviewZoom.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <algorithm>

#include "rtl/MathUtils.h"

namespace qm {

namespace {

// The zoom box's items after its five percentages.
constexpr int kFitWidthItem = 5;
constexpr int kFitPageItem = 6;

}  // namespace

TPreviewZoom::TPreviewZoom(QToolBar* aToolBar, QPrintPreviewWidget* aPreview)
    : QObject(aToolBar), fPreview(aPreview) {
    const auto action = [this, aToolBar](QAction*& aAction, const char* aName,
                                         const QString& aText) {
        aAction = new QAction(aText, this);
        aAction->setObjectName(QString::fromLatin1(aName));
        aAction->setCheckable(true);
        aToolBar->addAction(aAction);
    };
    action(actFitWidth, "actFitWidth", QStringLiteral("Fit Width"));
    action(actFitPage, "actFitPage", QStringLiteral("Fit Page"));
    auto* fit = new QActionGroup(this);
    fit->addAction(actFitWidth);
    fit->addAction(actFitPage);
    // Both buttons can be off at once, which a percentage zoom needs. A click on the checked
    // button would switch it off too, but SetZoomState runs on that click and ShowZoom checks it
    // again.
    fit->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    cbZoom = new QComboBox(aToolBar);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setEditable(true);
    // Typed text must not become an item: ZoomBoxChosen relies on the fixed positions of the two
    // Fit items.
    cbZoom->setInsertPolicy(QComboBox::NoInsert);
    cbZoom->addItems({QStringLiteral("400%"), QStringLiteral("200%"), QStringLiteral("100%"),
                      QStringLiteral("50%"), QStringLiteral("10%"), QStringLiteral("Fit Width"),
                      QStringLiteral("Fit Page")});
    aToolBar->addWidget(cbZoom);

    connect(actFitWidth, &QAction::triggered, this, [this] { SetZoomState(zsZoomToWidth); });
    connect(actFitPage, &QAction::triggered, this, [this] { SetZoomState(zsZoomToFit); });
    connect(cbZoom, &QComboBox::activated, this, &TPreviewZoom::ZoomBoxChosen);
    cbZoom->lineEdit()->installEventFilter(this);
    fPreview->installEventFilter(this);
    connect(fPreview, &QPrintPreviewWidget::previewChanged, this, &TPreviewZoom::ShowZoom);
    SetZoomState(zsZoomToFit);
}

int32_t TPreviewZoom::Zoom() const {
    return int32_t(Round(fPreview->zoomFactor() * 100));
}

void TPreviewZoom::SetZoom(int32_t aPercent) {
    // Recorded before the preview is touched, because a change the preview reports meanwhile runs
    // ShowZoom, which reads this state.
    fZoomState = zsZoomOther;
    fPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    // A request for 500 becomes 400 and a factor of 4.0; 0 or a negative number becomes 10 and a
    // factor of 0.1.
    fPreview->setZoomFactor(std::clamp(aPercent, kZoomMinimum, kZoomLimit) / 100.0);
    ShowZoom();
    emit ZoomChanged();
}

// A value that is neither zsZoomToWidth nor zsZoomOther counts as Fit Page, so an unknown number
// from the settings still gives a valid state. zsZoomOther keeps the factor the preview has.
void TPreviewZoom::SetZoomState(int32_t aState) {
    if (aState == zsZoomToWidth) {
        fZoomState = zsZoomToWidth;
        fPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    } else if (aState != zsZoomOther) {
        fZoomState = zsZoomToFit;
        fPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    } else {
        fZoomState = zsZoomOther;
        fPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    }
    ShowZoom();
    emit ZoomChanged();
}

void TPreviewZoom::ShowZoom() {
    // Setting the box's text can make the preview report a change again.
    if (fShowingZoom) return;
    fShowingZoom = true;
    const QSignalBlocker blocker(cbZoom);
    cbZoom->setEditText(QStringLiteral("%1%").arg(Zoom()));
    actFitWidth->setChecked(fZoomState == zsZoomToWidth);
    actFitPage->setChecked(fZoomState == zsZoomToFit);
    fShowingZoom = false;
}

void TPreviewZoom::SetEnabled(bool aEnabled) {
    actFitWidth->setEnabled(aEnabled);
    actFitPage->setEnabled(aEnabled);
    cbZoom->setEnabled(aEnabled);
}

void TPreviewZoom::ZoomBoxChosen(int aIndex) {
    if (aIndex == kFitWidthItem)
        SetZoomState(zsZoomToWidth);
    else if (aIndex == kFitPageItem)
        SetZoomState(zsZoomToFit);
    else
        SetZoom(cbZoom->itemText(aIndex).chopped(1).toInt());
}

void TPreviewZoom::ZoomBoxEntered() {
    QString text = cbZoom->currentText().trimmed();
    if (text.endsWith(u'%')) text.chop(1);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is no whole number sets the present zoom again, which puts a proper percentage
    // back into the box. It also ends a fit, since SetZoom records zsZoomOther.
    SetZoom(ok ? value : Zoom());
}

bool TPreviewZoom::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(aEvent);
    if (aWatched == cbZoom->lineEdit()) {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        ZoomBoxEntered();
        return true;
    }
    if (aWatched != fPreview || !key->modifiers().testFlag(Qt::ControlModifier)) return false;
    switch (key->key()) {
        case Qt::Key_0:
            SetZoom(100);
            return true;
        // "+" of either keyboard, and "=" that shares the main keyboard's key
        // with "+" on many layouts.
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Steps start from the present zoom, not from multiples of 25: a fitted 64 becomes 89,
            // and 390 ends at the limit of 400.
            SetZoom(Zoom() + kZoomStep);
            return true;
        case Qt::Key_Minus:
            SetZoom(Zoom() - kZoomStep);
            return true;
        default:
            return false;
    }
}

}  // namespace qm
