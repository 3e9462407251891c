#pragma once

#include "app/forms/OVBaseForm.h"
#include "core/desktop/ShellHooks.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qm {

// What the wide warning answers: the button (mrYes, mrNo, or mrCancel for
// Escape) and whether the warning may come again.
struct TWideWarningResult {
    int ModalResult = mrNone;
    bool ShowAgain = true;
};

// A warning with room for a long text and "Don't show this warning again";
// ticking that box disables No.
class TWideWarningForm final : public TOVBaseForm {
    Q_OBJECT
public:
    explicit TWideWarningForm(QWidget* aParent);

    // Yes and No, or one OK button.
    void Prepare(const QString& aCaption, const QString& aMessage, bool aYesNo,
                 TMsgDlgType aDlgType, int aMessageBeepType);
    bool DontShowAgain() const;

    QCheckBox* DontShowAgainBox() const { return cbDontShowAgain; }
    QPushButton* YesButton() const { return btnYes; }
    QPushButton* NoButton() const { return btnNo; }
    QString MessageString() const { return fMessageString; }

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    QString fMessageString;
    TMsgDlgType fDlgType = mtWarning;
    int fMessageBeepType = 0;
    QLabel* Image;
    QLabel* lblMessage;
    QWidget* pnlBottom;
    QCheckBox* cbDontShowAgain;
    QPushButton* btnYes;
    QPushButton* btnNo;
};

// Shows the warning modally over aOwner.
void ShowWideWarning(QWidget* aOwner, const QString& aCaption, const QString& aMessage,
                     TWideWarningResult& aResult, bool aYesNo, TMsgDlgType aDlgType = mtWarning);

}  // namespace qm
