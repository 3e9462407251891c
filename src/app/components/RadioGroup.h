#pragma once

#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;

namespace qm {

// A captioned group of radio buttons chosen by index, one button per item.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* aParent = nullptr);

    QStringList Items() const;
    // Replaces every button; the selection is cleared.
    void SetItems(const QStringList& aItems);
    // Renames one button; the selection stays.
    void SetItem(int aIndex, const QString& aText);
    int Count() const;
    // -1 when no button is checked.
    int ItemIndex() const;
    void SetItemIndex(int aIndex);

signals:
    void ItemIndexChanged(int aIndex);

private:
    QButtonGroup* fButtons;
};

}  // namespace qm
