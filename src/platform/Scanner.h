#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

#include "rtl/Exceptions.h"

namespace qm {

// A scanner SANE reports.
struct TScannerDevice {
    QString Name;  // what ScanPage opens, "test:0"
    QString Vendor;
    QString Model;
    QString Type;
};

enum class TScanColor { Color, Gray };

// What one scan asks of the device.
struct TScanRequest {
    QString Device;
    TScanColor Color = TScanColor::Color;
    // Dots per inch; the nearest the device offers is taken.
    int Resolution = 300;
    // Further options by their names, set after the mode in this order, for
    // what a device offers beyond the standard ones ("depth" = "16").
    QList<QPair<QString, QString>> Options;
    // The most bytes a scan may take; a device that announces or sends more
    // fails the scan before anything is allocated for it.
    int64_t ByteLimit = int64_t(1) << 30;
};

// A failure of the scanner or of its data; the message is SANE's status text
// where SANE gave one.
class EScanError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EScanError"); }
};

// Stops a running scan from any thread (SANE allows sane_cancel from another
// thread than the one that reads). A cancel before the device is open stops
// the scan as soon as it opens.
class TScanCancel {
public:
    void Cancel();
    bool Cancelled() const;

private:
    friend class TScanSession;
    void Attach(void* aHandle);
    void Detach();

    mutable std::mutex fLock;
    void* fHandle = nullptr;
    bool fCancelled = false;
};

// Told the share of the scan read so far, 0..100 (0 throughout when the device
// does not know the page's height).
using TScanProgress = std::function<void(int aPercent)>;

// The scanners SANE finds, network ones included. Blocks for as long as the
// backends search (seconds with network backends): call it on a worker
// thread. Raises EScanError when SANE cannot start.
QList<TScannerDevice> ListScanners();

// Scans one page with the request's mode (Color or Gray where the device
// offers them), resolution and the whole bed, and returns it as an RGB32
// (colour) or Grayscale8 (grey) image. Grey, RGB and three-pass frames of
// depth 1, 8 and 16 are read; 16-bit samples keep their high byte. A
// cancelled scan gives a null image. A failure, a short read or data beyond
// the byte limit raises EScanError. Every SANE call but the cancel happens on
// the calling thread, between its own sane_init and sane_exit; one SANE use
// runs at a time in the process.
QImage ScanPage(const TScanRequest& aRequest, TScanCancel& aCancel,
                const TScanProgress& aProgress = {});

}  // namespace qm
