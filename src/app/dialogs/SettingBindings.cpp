/*
 * Ties controls to fields of TAppSettings as pairs of closures, one that shows a field and one
 * that writes it back. The overloads for a control build such a pair from the control and a
 * pointer to member and hand it to the general Add, which appends it to one list; Load, Store and
 * Reset walk that list from front to back. The closures hold plain pointers to the controls, so
 * the controls must still exist whenever the list is walked.
 */
#include "app/dialogs/SettingBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <memory>
#include <utility>

#include "core/settings/AppSettings.h"
#include "rtl/StrUtils.h"

namespace qm {

void TSettingBindings::Add(QCheckBox* aBox, bool TAppSettings::*aField) {
    Add([aBox, aField](const TAppSettings& aSettings) { aBox->setChecked(aSettings.*aField); },
        [aBox, aField](TAppSettings& aSettings) { aSettings.*aField = aBox->isChecked(); });
}

void TSettingBindings::Add(QSpinBox* aBox, int32_t TAppSettings::*aField) {
    Add([aBox, aField](const TAppSettings& aSettings) { aBox->setValue(aSettings.*aField); },
        [aBox, aField](TAppSettings& aSettings) { aSettings.*aField = aBox->value(); });
}

// Store writes the whole number shown: a field of 2.7 shows as 2 and is stored as 2.0.
void TSettingBindings::Add(QSpinBox* aBox, double TAppSettings::*aField) {
    Add([aBox, aField](const TAppSettings& aSettings) { aBox->setValue(int(aSettings.*aField)); },
        [aBox, aField](TAppSettings& aSettings) { aSettings.*aField = aBox->value(); });
}

void TSettingBindings::Add(QLineEdit* aEdit, QString TAppSettings::*aField, TTextForm aForm) {
    Add([aEdit, aField](const TAppSettings& aSettings) { aEdit->setText(aSettings.*aField); },
        [aEdit, aField, aForm](TAppSettings& aSettings) {
            // The trimming touches the stored value; the box goes on showing the text as typed.
            aSettings.*aField = aForm == tfTrimmed ? Trim(aEdit->text()) : aEdit->text();
        });
}

void TSettingBindings::Add(QComboBox* aBox, QString TAppSettings::*aField) {
    Add([aBox, aField](const TAppSettings& aSettings) { aBox->setEditText(aSettings.*aField); },
        [aBox, aField](TAppSettings& aSettings) { aSettings.*aField = aBox->currentText(); });
}

void TSettingBindings::AddIndex(QComboBox* aBox, int32_t TAppSettings::*aField, int aOtherIndex) {
    Add(
        [aBox, aField, aOtherIndex](const TAppSettings& aSettings) {
            const int32_t index = aSettings.*aField;
            // The range is checked at load time against the entries the box has then. With three
            // entries, 2 is shown as it is, while 3 and -1 show aOtherIndex.
            aBox->setCurrentIndex(index >= 0 && index < aBox->count() ? index : aOtherIndex);
        },
        [aBox, aField](TAppSettings& aSettings) { aSettings.*aField = aBox->currentIndex(); });
}

void TSettingBindings::AddChoice(QComboBox* aBox, int32_t TAppSettings::*aField,
                                 std::vector<int32_t> aValues, int aOtherIndex) {
    // Shared by both closures, so copying them does not copy the values. With values 0, 2 and 5, a
    // field of 5 shows entry 2, and storing entry 2 writes 5 again.
    auto values = std::make_shared<const std::vector<int32_t>>(std::move(aValues));
    Add(
        [aBox, aField, values, aOtherIndex](const TAppSettings& aSettings) {
            const auto found = std::find(values->begin(), values->end(), aSettings.*aField);
            aBox->setCurrentIndex(found == values->end() ? aOtherIndex
                                                         : int(found - values->begin()));
        },
        [aBox, aField, values, aOtherIndex](TAppSettings& aSettings) {
            const int index = aBox->currentIndex();
            // aOtherIndex is used here without a check, so it must be a valid index into aValues,
            // which therefore may not be empty.
            aSettings.*aField =
                (*values)[index >= 0 && size_t(index) < values->size() ? size_t(index)
                                                                       : size_t(aOtherIndex)];
        });
}

// Without aReset the entry holds an empty function, which Reset tests for.
void TSettingBindings::Add(TLoad aLoad, TStore aStore, TReset aReset) {
    fEntries.push_back({std::move(aLoad), std::move(aStore), std::move(aReset)});
}

void TSettingBindings::Load(const TAppSettings& aSettings) const {
    for (const TEntry& entry : fEntries)
        entry.Load(aSettings);
}

void TSettingBindings::Store(TAppSettings& aSettings) const {
    for (const TEntry& entry : fEntries)
        entry.Store(aSettings);
}

void TSettingBindings::Reset() const {
    const TAppSettings defaults;
    for (const TEntry& entry : fEntries) {
        if (entry.Reset)
            entry.Reset();
        else
            entry.Load(defaults);
    }
}

}  // namespace qm
