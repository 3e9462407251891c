/*
 * Joins QDialog and TLocalizedWindow as lkForm, whose translation keys start with Forms.
 */
#include "app/forms/OVBaseForm.h"

namespace qm {

TOVBaseForm::TOVBaseForm(QWidget* aParent) : QDialog(aParent), TLocalizedWindow(this, lkForm) {}

TOVBaseForm::~TOVBaseForm() = default;

}  // namespace qm
