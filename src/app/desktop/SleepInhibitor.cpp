/*
 * Holds a logind inhibitor for as long as a file descriptor stays open. KeepAwakeThrough ties
 * Update to the process's count of long jobs, and one mutex guards the descriptor and the refusal
 * mark, since jobs report from their own threads.
 */
#include "app/desktop/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

#include "core/threading/KeepAwakeJob.h"

namespace qm {

TSleepInhibitor::TSleepInhibitor(const QDBusConnection& aBus, const QString& aService)
    : fBus(aBus), fService(aService) {}

void TSleepInhibitor::Update(bool aAwake) {
    std::lock_guard lock(fLock);
    if (!aAwake) {
        // Closing the descriptor ends the inhibitor.
        fInhibitor = QDBusUnixFileDescriptor();
        fRefused = false;
        return;
    }
    // Further calls while awake keep the one descriptor instead of asking for a second.
    if (fInhibitor.isValid() || fRefused || !fBus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        fService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Quillmark")
         << QStringLiteral("A font is being made") << QStringLiteral("block");
    // Waits at most five seconds for logind, with the mutex held.
    const QDBusReply<QDBusUnixFileDescriptor> reply = fBus.call(call, QDBus::Block, 5000);
    if (reply.isValid() && reply.value().isValid())
        fInhibitor = reply.value();
    else
        fRefused = true;
}

bool TSleepInhibitor::Held() const {
    std::lock_guard lock(fLock);
    return fInhibitor.isValid();
}

void KeepAwakeThrough(TSleepInhibitor& aInhibitor) {
    // The handler ignores its argument and reads the count, so one job's end does not drop the
    // lock while another still runs.
    SetKeepAwakeHandler([&aInhibitor](bool) { aInhibitor.Update(KeptAwakeJobs() > 0); });
}

}  // namespace qm
