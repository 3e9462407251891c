#pragma once

// OK, Cancel and Help at the foot of a dialog, named btnOk, btnCancel and
// btnHelp (their translation keys under the dialog). Cancel rejects the
// dialog; Help opens the manual at the section the dialog names when it is
// pressed.

#include <QDialogButtonBox>
#include <functional>

class QDialog;
class QPushButton;

namespace qm {

class TDialogButtonBox final : public QDialogButtonBox {
    Q_OBJECT
public:
    // OK accepts the dialog, or runs aOk where given (a dialog that checks
    // its fields before it closes).
    TDialogButtonBox(QDialog* aDialog, std::function<int()> aHelpContext,
                     std::function<void()> aOk = {});

    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }
    QPushButton* HelpButton() const { return fHelp; }

private:
    QPushButton* fOk;
    QPushButton* fCancel;
    QPushButton* fHelp;
};

}  // namespace qm
