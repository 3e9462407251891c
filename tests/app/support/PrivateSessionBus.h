#pragma once

#include <QProcess>
#include <QString>

namespace qm::test {

// A session bus of the test's own, so that no test reaches the desktop's bus:
// a dbus-daemon that ends with the object. Connections to it must be closed
// before the object goes.
class TPrivateSessionBus {
public:
    TPrivateSessionBus();
    ~TPrivateSessionBus();
    TPrivateSessionBus(const TPrivateSessionBus&) = delete;
    TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

    // The bus address; empty when the daemon did not come up.
    const QString& Address() const { return fAddress; }

private:
    QProcess fDaemon;
    QString fAddress;
};

}  // namespace qm::test
