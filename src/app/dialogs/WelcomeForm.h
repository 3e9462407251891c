#pragma once

#include "app/dialogs/RichViewDialog.h"

class QCheckBox;
class QPushButton;

namespace qm {

class TAppSettings;

// The welcome dialog of the first idle moment: where to find help. Modeless;
// closing it frees it. Its check box is the setting "OptionsOnStartupShowWelcome".
class TWelcomeForm final : public TRichViewDialog {
    Q_OBJECT
public:
    TWelcomeForm(TAppSettings& aSettings, QWidget* aParent);
    ~TWelcomeForm() override;

    QCheckBox* ShowStartupBox() const { return cbShowStartup; }
    QPushButton* CloseButton() const { return btnClose; }

protected:
    // "pdf": the printable manual; "help": the help's contents.
    void ExecuteJump(const QString& aName) override;
    QString GetContent() const override;

private:
    TAppSettings& fSettings;
    QCheckBox* cbShowStartup;
    QPushButton* btnClose;
};

// Creates the welcome dialog over the window and shows it without waiting.
TWelcomeForm* ShowWelcomeDialog(TAppSettings& aSettings, QWidget* aParent);

}  // namespace qm
