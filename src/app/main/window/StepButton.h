#pragma once

#include <QToolButton>

namespace qm {

// One of the main window's three step buttons: a large checkable button with
// its picture above its caption. While step hints are on, "Step <n>" is written
// over the picture.
class TStepButton : public QToolButton {
    Q_OBJECT
public:
    TStepButton(int aStep, QWidget* aParent);

    bool ShowStepHint() const { return fShowStepHint; }
    void SetShowStepHint(bool aValue);
    // The text written over the picture: the translated "Step" and the number.
    QString StepHintText() const;

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    int fStep;
    bool fShowStepHint = false;
};

}  // namespace qm
