#pragma once

#include <QToolButton>

namespace qm {

// One of the main window's three step buttons: a large checkable button with
// its picture above its caption. While step hints are on, "Step <n>" is written
// in a band above the picture, which with its caption moves down to make room.
class TStepButton : public QToolButton {
    Q_OBJECT
public:
    TStepButton(int aStep, QWidget* aParent);

    bool ShowStepHint() const { return fShowStepHint; }
    void SetShowStepHint(bool aValue);
    // The text written over the picture: the translated "Step" and the number.
    QString StepHintText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QFont HintFont() const;
    // The height of the band the hint takes at the top; 0 without a hint.
    int HintBand() const;

    int fStep;
    bool fShowStepHint = false;
};

}  // namespace qm
