/*
 * Keeps a column of radio buttons whose ids in an exclusive QButtonGroup equal their item indexes.
 * SetItems sets up that numbering, and the other methods rely on it to go from index to button and
 * back.
 */
#include "app/components/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

TRadioGroup::TRadioGroup(QWidget* aParent) : QGroupBox(aParent), fButtons(new QButtonGroup(this)) {
    new QVBoxLayout(this);
    // Moving the selection toggles two buttons, the old one off and the new one on; the test lets
    // one signal through, and none when the selection is cleared.
    connect(fButtons, &QButtonGroup::idToggled, this, [this](int aId, bool aChecked) {
        if (aChecked) emit ItemIndexChanged(aId);
    });
}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        items.append(fButtons->button(i)->text());
    return items;
}

void TRadioGroup::SetItems(const QStringList& aItems) {
    // buttons() returns a list of its own, so removing from the group inside the loop is allowed.
    for (QAbstractButton* button : fButtons->buttons()) {
        fButtons->removeButton(button);
        delete button;
    }
    for (int i = 0; i < aItems.size(); ++i) {
        auto* button = new QRadioButton(aItems[i], this);
        layout()->addWidget(button);
        fButtons->addButton(button, i);
    }
}

void TRadioGroup::SetItem(int aIndex, const QString& aText) {
    if (QAbstractButton* button = fButtons->button(aIndex)) button->setText(aText);
}

int TRadioGroup::Count() const {
    return int(fButtons->buttons().size());
}

int TRadioGroup::ItemIndex() const {
    return fButtons->checkedId();
}

// An index without a button clears the selection: with three items, both -1 and 3 do so.
void TRadioGroup::SetItemIndex(int aIndex) {
    if (QAbstractButton* button = fButtons->button(aIndex)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button directly.
    if (QAbstractButton* checked = fButtons->checkedButton()) {
        fButtons->setExclusive(false);
        checked->setChecked(false);
        fButtons->setExclusive(true);
    }
}

}  // namespace qm
