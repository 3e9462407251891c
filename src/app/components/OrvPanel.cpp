#include "app/components/OrvPanel.h"

#include <QPainter>

namespace qm {

TOrvPanel::TOrvPanel(QWidget* aParent) : QFrame(aParent) {
    // The children or the owner's drawing cover the client area: nothing is
    // erased first, so nothing flickers.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOrvPanel::SetPaintThePanel(bool aValue) {
    FPaintThePanel = aValue;
    setAttribute(Qt::WA_OpaquePaintEvent, !aValue);
    update();
}

void TOrvPanel::SetCaption(const QString& aValue) {
    fCaption = aValue;
    update();
}

void TOrvPanel::SetAlignment(Qt::Alignment aValue) {
    fAlignment = aValue & Qt::AlignHorizontal_Mask;
    update();
}

void TOrvPanel::paintEvent(QPaintEvent* aEvent) {
    // The bevels and border (the frame), then, when asked, the face.
    if (FPaintThePanel) {
        QPainter painter(this);
        painter.fillRect(contentsRect(), palette().color(backgroundRole()));
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        // One line as high as the letter "W", centred vertically.
        const int lineHeight = painter.fontMetrics().boundingRect(u'W').height();
        const QRect area = contentsRect();
        const QRect line(area.left(), area.top() + (area.height() - lineHeight) / 2, area.width(),
                         lineHeight);
        painter.drawText(line,
                         int(fAlignment) | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextDontClip,
                         fCaption);
    }
    QFrame::paintEvent(aEvent);
}

}  // namespace qm
