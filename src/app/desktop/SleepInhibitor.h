#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <mutex>

namespace qm {

// Keeps the computer from sleeping while a long job runs: the systemd-logind
// inhibitor lock ("sleep:idle", mode "block") on the system bus, held as the
// file descriptor logind hands out and let go by closing it. Where the bus or
// logind is missing nothing is held and nothing is reported: the job runs on.
class TSleepInhibitor {
public:
    explicit TSleepInhibitor(const QDBusConnection& aBus = QDBusConnection::systemBus(),
                             const QString& aService = QStringLiteral("org.freedesktop.login1"));

    // Holds the lock while aAwake, lets it go otherwise. Called from any thread
    // (the jobs' own); a refused request is not repeated until the lock has
    // been let go once, so a bus without logind is asked once per job.
    void Update(bool aAwake);
    bool Held() const;

private:
    QDBusConnection fBus;
    QString fService;
    mutable std::mutex fLock;
    QDBusUnixFileDescriptor fInhibitor;
    bool fRefused = false;
};

// Lets aInhibitor hold its lock while any long job of the process runs
// (KeptAwakeJobs): taken when the first job begins, let go as the last one
// ends. SetKeepAwakeHandler(nullptr) undoes it before aInhibitor goes.
void KeepAwakeThrough(TSleepInhibitor& aInhibitor);

}  // namespace qm
