/*
 * Reads the daemon's address from its standard output, where --print-address=1 puts it, serving
 * events meanwhile; --nofork keeps the daemon the child that terminate() reaches.
 */
#include "PrivateSessionBus.h"

#include <QStringList>

#include "AppTestSupport.h"

namespace qm::test {

TPrivateSessionBus::TPrivateSessionBus() {
    fDaemon.start(QStringLiteral("dbus-daemon"),
                  {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (WaitFor([&] { return fDaemon.canReadLine(); }))
        fAddress = QString::fromLatin1(fDaemon.readLine()).trimmed();
}

TPrivateSessionBus::~TPrivateSessionBus() {
    fDaemon.terminate();
    fDaemon.waitForFinished();
}

}  // namespace qm::test
