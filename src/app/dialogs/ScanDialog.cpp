/*
 * Builds the scan dialog in its constructor and turns the state of its controls into a
 * TScanRequest. The constructor keeps its own copy of the device list and fills the combo box from
 * it in the same order, so a row of the box is also an index into that copy, which Request relies
 * on. With an empty list the notice is shown and both the box and the Scan button are disabled,
 * which leaves Cancel as the way out.
 */
#include "app/dialogs/ScanDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/forms/ResourceModule.h"

namespace qm {

namespace {

constexpr int kDefaultResolution = 300;

// "Vendor Model (name)", or the name alone when SANE gives no more.
QString DeviceTitle(const TScannerDevice& aDevice) {
    // A missing vendor or model leaves a stray space at one end, which trimmed removes. With both
    // empty the joined text is a single space, trims to nothing, and the name alone is used.
    const QString model = QStringList{aDevice.Vendor, aDevice.Model}.join(u' ').trimmed();
    return model.isEmpty() ? aDevice.Name : model + QStringLiteral(" (") + aDevice.Name + u')';
}

}  // namespace

TScanDialog::TScanDialog(const QList<TScannerDevice>& aDevices, QWidget* aParent)
    : TOVBaseForm(aParent), fDevices(aDevices) {
    ApplySystemFontAndColor(this);
    setWindowTitle(QStringLiteral("Scan Template Page"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbDevice = new QComboBox(this);
    cbDevice->setObjectName(QStringLiteral("cbDevice"));
    // Rows must stay in the order of fDevices: Request uses the row number as an index, so sorting
    // or filtering the box would pick another device.
    for (const TScannerDevice& device : fDevices)
        cbDevice->addItem(DeviceTitle(device));
    auto* lblDevice = new QLabel(QStringLiteral("&Scanner:"), this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    lblDevice->setBuddy(cbDevice);
    form->addRow(lblDevice, cbDevice);

    auto* colors = new QHBoxLayout;
    rbColor = new QRadioButton(QStringLiteral("&Colour"), this);
    rbColor->setObjectName(QStringLiteral("rbColor"));
    rbGray = new QRadioButton(QStringLiteral("&Grey"), this);
    rbGray->setObjectName(QStringLiteral("rbGray"));
    // The two buttons have the same parent, so Qt makes them exclusive: checking one clears the
    // other.
    rbColor->setChecked(true);
    colors->addWidget(rbColor);
    colors->addWidget(rbGray);
    colors->addStretch(1);
    auto* lblMode = new QLabel(QStringLiteral("Mode:"), this);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    form->addRow(lblMode, colors);

    seResolution = new QSpinBox(this);
    seResolution->setObjectName(QStringLiteral("seResolution"));
    // The range has to be set before the value: a new QSpinBox runs from 0 to 99, and a value of
    // 300 set first would be cut to 99.
    seResolution->setRange(50, 1200);
    seResolution->setSingleStep(50);
    seResolution->setSuffix(QStringLiteral(" dpi"));
    seResolution->setValue(kDefaultResolution);
    auto* lblResolution = new QLabel(QStringLiteral("&Resolution:"), this);
    lblResolution->setObjectName(QStringLiteral("lblResolution"));
    lblResolution->setBuddy(seResolution);
    form->addRow(lblResolution, seResolution);
    layout->addLayout(form);

    lblNoDevice = new QLabel(
        QStringLiteral("No scanner was found. Connect and switch on the scanner, or scan the page "
                       "with the scanner's own program and use the Load button."),
        this);
    lblNoDevice->setObjectName(QStringLiteral("lblNoDevice"));
    lblNoDevice->setWordWrap(true);
    lblNoDevice->setVisible(fDevices.isEmpty());
    layout->addWidget(lblNoDevice);
    layout->addStretch(1);

    fButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    fButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Scan"));
    fButtons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnScan"));
    fButtons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    fButtons->button(QDialogButtonBox::Ok)->setEnabled(!fDevices.isEmpty());
    cbDevice->setEnabled(!fDevices.isEmpty());
    connect(fButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(fButtons);
    // Asked for after the last widget is added, so the height includes the notice when it is shown
    // and leaves it out when it is hidden.
    resize(460, sizeHint().height());
    AfterConstruction();
}

TScanRequest TScanDialog::Request() const {
    TScanRequest request;
    // currentIndex is -1 for an empty box; Device then keeps what a new TScanRequest holds.
    const int index = cbDevice->currentIndex();
    if (index >= 0 && index < fDevices.size()) request.Device = fDevices[index].Name;
    request.Color = rbGray->isChecked() ? TScanColor::Gray : TScanColor::Color;
    request.Resolution = seResolution->value();
    return request;
}

}  // namespace qm
