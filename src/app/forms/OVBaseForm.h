#pragma once

#include <QDialog>

#include "app/localization/LocalizedWindow.h"

namespace qm {

// The base of every dialog of the program: it translates itself once the most
// derived constructor calls AfterConstruction, and again after every language
// change (then LanguageChanged follows).
class TOVBaseForm : public QDialog, public TLocalizedWindow {
    Q_OBJECT
public:
    explicit TOVBaseForm(QWidget* aParent = nullptr);
    ~TOVBaseForm() override;
};

}  // namespace qm
