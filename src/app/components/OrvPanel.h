#pragma once

#include <QFrame>

namespace qm {

// A panel that either paints its background and caption or leaves its client
// area wholly to its children (and to whoever paints over it), so that nothing
// is erased under them.
class TOrvPanel : public QFrame {
    Q_OBJECT
public:
    explicit TOrvPanel(QWidget* aParent = nullptr);

    bool PaintThePanel() const { return FPaintThePanel; }
    void SetPaintThePanel(bool aValue);
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& aValue);
    // Left, right or centre; the caption is centred vertically.
    void SetAlignment(Qt::Alignment aValue);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    bool FPaintThePanel = false;
    QString fCaption;
    Qt::Alignment fAlignment = Qt::AlignHCenter;
};

}  // namespace qm
