#include "app/main/window/StepButton.h"

#include <QPainter>

#include "core/language/LanguageManager.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

const TSnippetRec kStepHint{QStringLiteral("MainText.Step"), QStringLiteral("Step")};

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
    update();
}

QString TStepButton::StepHintText() const {
    return QStringLiteral("%1 %2").arg(GetSnippetText(kStepHint)).arg(fStep);
}

void TStepButton::paintEvent(QPaintEvent* aEvent) {
    QToolButton::paintEvent(aEvent);
    if (!fShowStepHint) return;
    QPainter painter(this);
    QFont hintFont(QStringLiteral("Comic Sans MS"));
    hintFont.setBold(true);
    hintFont.setPointSizeF(double(Round(font().pointSizeF() * 1.5)));
    painter.setFont(hintFont);
    painter.setPen(Qt::red);
    const QRect line(0, 2, width(), painter.fontMetrics().height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, StepHintText());
}

}  // namespace qm
