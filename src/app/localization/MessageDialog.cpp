/*
 * Builds and runs a message box whose buttons carry localised captions and the program's own modal
 * results. InstallLocalizedMessageDlg hands ShowLocalizedMessageDlg to the core as its dialog
 * function. While the box is built, each button stores its modal result as a dynamic property, and
 * the result is read back from the clicked button once the box has closed.
 */
#include "app/localization/MessageDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "core/language/LanguageManager.h"

namespace qm {

namespace {

// Role lets Qt place the button by the platform's conventions; ModalResult is what the caller of
// the dialog receives.
struct TButtonKind {
    QMessageBox::ButtonRole Role;
    int ModalResult;
};

// Indexed by TMsgDlgBtn.
const TButtonKind kButtonKinds[] = {
    {QMessageBox::YesRole, mrYes},       {QMessageBox::NoRole, mrNo},
    {QMessageBox::AcceptRole, mrOk},     {QMessageBox::RejectRole, mrCancel},
    {QMessageBox::RejectRole, mrAbort},  {QMessageBox::AcceptRole, mrRetry},
    {QMessageBox::AcceptRole, mrIgnore}, {QMessageBox::YesRole, mrAll},
    {QMessageBox::NoRole, mrNoToAll},    {QMessageBox::YesRole, mrYesToAll},
    {QMessageBox::HelpRole, mrHelp},     {QMessageBox::RejectRole, mrClose},
};

const char kModalResultProperty[] = "qmModalResult";

QMessageBox::Icon IconOf(TMsgDlgType aDlgType) {
    switch (aDlgType) {
        case mtWarning:
            return QMessageBox::Warning;
        case mtError:
            return QMessageBox::Critical;
        case mtInformation:
            return QMessageBox::Information;
        case mtConfirmation:
            return QMessageBox::Question;
        case mtCustom:
            break;
    }
    return QMessageBox::NoIcon;
}

QString TitleOf(TMsgDlgType aDlgType) {
    switch (aDlgType) {
        case mtWarning:
            return QStringLiteral("Warning");
        case mtError:
            return QStringLiteral("Error");
        case mtInformation:
            return QStringLiteral("Information");
        case mtConfirmation:
            return QStringLiteral("Confirm");
        case mtCustom:
            break;
    }
    // mtCustom has no title of its own and takes the application's display name.
    return QApplication::applicationDisplayName();
}

}  // namespace

TMsgDlgBtn DefaultButtonFor(const TMsgDlgButtons& aButtons) {
    if (aButtons.Contains(mbOK)) return mbOK;
    if (aButtons.Contains(mbYes)) return mbYes;
    // Returned even when Retry is not offered, so a caller must check that the button exists.
    return mbRetry;
}

QMessageBox* CreateLocalizedMessageBox(const QString& aMsg, TMsgDlgType aDlgType,
                                       const TMsgDlgButtons& aButtons, QWidget* aParent) {
    auto box = std::make_unique<QMessageBox>(IconOf(aDlgType), TitleOf(aDlgType), aMsg,
                                             QMessageBox::NoButton, aParent);
    const TButtonCaptions captions = LanguageManager().GetCustomButtonCaptions(aButtons);
    QPushButton* buttons[mbClose + 1] = {};
    int caption = 0;
    for (int button = mbYes; button <= mbClose; ++button) {
        // caption advances only for offered buttons, since the list is read as one entry per
        // offered button: for Yes and Cancel, entry 0 goes to Yes and entry 1 to Cancel.
        if (!aButtons.Contains(TMsgDlgBtn(button))) continue;
        buttons[button] = box->addButton(captions.value(caption++), kButtonKinds[button].Role);
        buttons[button]->setProperty(kModalResultProperty, kButtonKinds[button].ModalResult);
    }
    // With only Close offered the answer is Retry, whose slot is null, and the default is left to
    // Qt.
    if (QPushButton* button = buttons[DefaultButtonFor(aButtons)]) box->setDefaultButton(button);
    for (TMsgDlgBtn escape : {mbCancel, mbNo, mbOK})
        if (buttons[escape]) {
            box->setEscapeButton(buttons[escape]);
            break;
        }
    return box.release();
}

int ShowLocalizedMessageDlg(const QString& aMsg, TMsgDlgType aDlgType,
                            const TMsgDlgButtons& aButtons, int) {
    std::unique_ptr<QMessageBox> box(
        CreateLocalizedMessageBox(aMsg, aDlgType, aButtons, QApplication::activeWindow()));
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // No button was recorded as clicked, which counts as a cancel.
    if (!clicked) return mrCancel;
    return clicked->property(kModalResultProperty).toInt();
}

void InstallLocalizedMessageDlg() {
    SetLocalizedMessageDlg(ShowLocalizedMessageDlg);
}

}  // namespace qm
