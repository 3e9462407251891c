/*
 * Draws a checkable tool button with an optional hint line in a band along its top. The band's
 * height is the shared measure: both size hints add it to the base size, and paintEvent shifts the
 * picture and caption down by it. SetShowStepHint switches the band and asks for a new layout and
 * a repaint.
 */
#include "app/main/window/StepButton.h"

#include <QFontMetrics>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "core/language/LanguageManager.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

const TSnippetRec kStepHint{QStringLiteral("MainText.Step"), QStringLiteral("Step")};
// Where the hint's line starts, from the button's top.
constexpr int kHintTop = 2;

}  // namespace

TStepButton::TStepButton(int aStep, QWidget* aParent) : QToolButton(aParent), fStep(aStep) {
    setCheckable(true);
    setAutoExclusive(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMinimumSize(120, 150);
}

void TStepButton::SetShowStepHint(bool aValue) {
    if (fShowStepHint == aValue) return;
    fShowStepHint = aValue;
    updateGeometry();
    update();
}

QString TStepButton::StepHintText() const {
    return QStringLiteral("%1 %2").arg(GetSnippetText(kStepHint)).arg(fStep);
}

QFont TStepButton::HintFont() const {
    QFont result(QStringLiteral("Comic Sans MS"));
    result.setBold(true);
    // One and a half times the button's own size, rounded to whole points: 10 gives 15.
    result.setPointSizeF(double(Round(font().pointSizeF() * 1.5)));
    return result;
}

int TStepButton::HintBand() const {
    // With a hint font 24 pixels high the band is 2 + 24 = 26.
    return fShowStepHint ? kHintTop + QFontMetrics(HintFont()).height() : 0;
}

QSize TStepButton::sizeHint() const {
    return QToolButton::sizeHint() + QSize(0, HintBand());
}

QSize TStepButton::minimumSizeHint() const {
    return QToolButton::minimumSizeHint() + QSize(0, HintBand());
}

void TStepButton::paintEvent(QPaintEvent* aEvent) {
    const int band = HintBand();
    if (band == 0) {
        QToolButton::paintEvent(aEvent);
        return;
    }
    // The frame fills the button; the picture and the caption are laid out
    // below the hint, so that it covers neither.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    QStyleOptionToolButton frame = option;
    // The complex control draws a label of its own, so text and icon are emptied; otherwise they
    // would appear twice, once without the shift.
    frame.text.clear();
    frame.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, frame);
    QStyleOptionToolButton label = option;
    const int margin = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    label.rect = option.rect.adjusted(margin, margin + band, -margin, -margin);
    painter.drawControl(QStyle::CE_ToolButtonLabel, label);

    painter.setFont(HintFont());
    painter.setPen(Qt::red);
    // Same top and font as in HintBand, so the line stays inside the band.
    const QRect line(0, kHintTop, width(), painter.fontMetrics().height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, StepHintText());
}

}  // namespace qm
