#pragma once

#include <QList>

#include "app/forms/OVBaseForm.h"
#include "platform/Scanner.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace qm {

// Chooses what a scan of a completed page asks of the scanner: the device,
// colour or grey, the resolution (300 dpi by default, the page step's
// recommendation). Without a device it says so and cannot be confirmed.
class TScanDialog final : public TOVBaseForm {
    Q_OBJECT
public:
    TScanDialog(const QList<TScannerDevice>& aDevices, QWidget* aParent);

    // The request of the chosen values.
    TScanRequest Request() const;

    QComboBox* DeviceBox() const { return cbDevice; }
    QRadioButton* ColorButton() const { return rbColor; }
    QRadioButton* GrayButton() const { return rbGray; }
    QSpinBox* ResolutionBox() const { return seResolution; }
    QDialogButtonBox* Buttons() const { return fButtons; }

private:
    QList<TScannerDevice> fDevices;
    QComboBox* cbDevice;
    QLabel* lblNoDevice;
    QRadioButton* rbColor;
    QRadioButton* rbGray;
    QSpinBox* seResolution;
    QDialogButtonBox* fButtons;
};

}  // namespace qm
