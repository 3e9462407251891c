#pragma once

#include <QString>

#include "core/desktop/ShellHooks.h"

class QMessageBox;
class QWidget;

namespace qm {

// Modal results beyond those of the core.
inline constexpr int mrHelp = 9;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// The button a dialog of these buttons starts on: OK when offered, else Yes,
// else Retry.
TMsgDlgBtn DefaultButtonFor(const TMsgDlgButtons& aButtons);

// The message box LocalizedMessageDlg shows, built but not shown: the kind's
// icon and title, one button per member of the set in TMsgDlgBtn order captioned
// with its snippet in the chosen language, the default button, and Escape on
// Cancel, else No, else OK. The caller owns it.
QMessageBox* CreateLocalizedMessageBox(const QString& aMsg, TMsgDlgType aDlgType,
                                       const TMsgDlgButtons& aButtons, QWidget* aParent);
// Shows it modally over the active window; the modal result of the button.
int ShowLocalizedMessageDlg(const QString& aMsg, TMsgDlgType aDlgType,
                            const TMsgDlgButtons& aButtons, int aHelpCtx);
// Makes the core's LocalizedMessageDlg show this box.
void InstallLocalizedMessageDlg();

}  // namespace qm
