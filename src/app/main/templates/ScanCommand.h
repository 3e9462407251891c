#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <functional>

#include "platform/Scanner.h"

class QWidget;

namespace qm {

class TAppSettings;
class TCompletedTemplateView;

// What the Scan command asks of the user, replaceable in tests.
struct TScanCommandSeams {
    // The scan dialog over the devices: the request, or false when cancelled.
    std::function<bool(const QList<TScannerDevice>& aDevices, TScanRequest& aRequest)> ChooseScan;
};

// The Scan buttons of the completed-template view: the warnings, the device
// search and the scan as progress workers, and the page step with the scan.
// The scan never touches a file.
class TScanCommand final : public QObject {
    Q_OBJECT
public:
    TScanCommand(TAppSettings& aSettings, TCompletedTemplateView& aView, QWidget* aOwner,
                 TScanCommandSeams aSeams = {});

    // ConfirmScan, then the view's ConfirmReplacePage; only when both agree:
    // the scan. A cancelled or failed scan changes nothing.
    void Execute();
    // The warning that scanning might not work, while WarnInformLoad is set.
    bool ConfirmScan();

private:
    TAppSettings& fSettings;
    TCompletedTemplateView& fView;
    QWidget* fOwner;
    TScanCommandSeams fSeams;
};

}  // namespace qm
