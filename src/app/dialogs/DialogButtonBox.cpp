/*
 * Adds the three buttons and connects them to the dialog, asking for the help section at each
 * press so that it can depend on the dialog's state.
 */
#include "app/dialogs/DialogButtonBox.h"

#include <QDialog>
#include <QPushButton>

#include "app/desktop/HelpFiles.h"

namespace qm {

TDialogButtonBox::TDialogButtonBox(QDialog* aDialog, std::function<int()> aHelpContext,
                                   std::function<void()> aOk)
    : QDialogButtonBox(aDialog),
      fOk(addButton(QStringLiteral("OK"), AcceptRole)),
      fCancel(addButton(QStringLiteral("Cancel"), RejectRole)),
      fHelp(addButton(QStringLiteral("&Help"), HelpRole)) {
    fOk->setObjectName(QStringLiteral("btnOk"));
    fCancel->setObjectName(QStringLiteral("btnCancel"));
    fHelp->setObjectName(QStringLiteral("btnHelp"));
    // With aOk given, accept is not connected, so aOk itself has to close the dialog.
    if (aOk)
        connect(this, &QDialogButtonBox::accepted, aDialog, std::move(aOk));
    else
        connect(this, &QDialogButtonBox::accepted, aDialog, &QDialog::accept);
    connect(this, &QDialogButtonBox::rejected, aDialog, &QDialog::reject);
    connect(fHelp, &QPushButton::clicked, this,
            [context = std::move(aHelpContext)] { ShowHelpContext(context()); });
}

}  // namespace qm
