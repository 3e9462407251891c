/*
 * Keeps the launcher icon's state in three fields and broadcasts it over D-Bus. The progress
 * setters change the fields and then call SendUpdate, which sends all three together, so a dock
 * can use a signal without having seen an earlier one. The destructor sends a last update if
 * progress is still showing. The jump-list calls share one refusal text, and the application ID is
 * just stored and handed back.
 */
#include "app/desktop/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace qm {

namespace {

const QString kObjectPath = QStringLiteral("/com/orvanta/Quillmark");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kNoJumpLists = QStringLiteral("The desktop keeps no jump lists.");

// The taskbar's state flags.
constexpr uint32_t kIndeterminate = 1;
constexpr uint32_t kError = 4;

}  // namespace

TLauncherEntry::TLauncherEntry(const QDBusConnection& aBus, const QString& aDesktopId)
    : fBus(aBus),
      fAppUri(QStringLiteral("application://") + aDesktopId + QStringLiteral(".desktop")) {}

TLauncherEntry::~TLauncherEntry() {
    // A dock would otherwise keep showing the last progress of a program that
    // has gone.
    if (fVisible) {
        fVisible = false;
        SendUpdate();
    }
}

bool TLauncherEntry::ProgressAvailable() const {
    return fBus.isConnected();
}

void TLauncherEntry::SetProgressState(uint32_t aFlags) {
    fVisible = aFlags != 0;
    // Flags 4 show the bar as urgent at its last progress; flags 1 show it at zero, since the
    // properties sent have no indeterminate state; flags 0 hide it and clear the urgency.
    fUrgent = (aFlags & kError) != 0;
    if (aFlags & kIndeterminate) fProgress = 0;
    SendUpdate();
}

void TLauncherEntry::SetProgressValue(uint64_t aCompleted, uint64_t aTotal) {
    // 30 of 120 gives 0.25. A total of 0 gives 0 rather than a division by zero, and a count
    // beyond the total stops at 1.0. The urgency stays as SetProgressState left it.
    fProgress = aTotal == 0 ? 0 : std::min(1.0, double(aCompleted) / double(aTotal));
    fVisible = true;
    SendUpdate();
}

void TLauncherEntry::SendUpdate() {
    // Without a bus the fields still change, but nothing is sent.
    if (!fBus.isConnected()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, kInterface, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fProgress);
    properties.insert(QStringLiteral("progress-visible"), fVisible);
    properties.insert(QStringLiteral("urgent"), fUrgent);
    signal << fAppUri << properties;
    fBus.send(signal);
}

bool TLauncherEntry::GetAppUserModelID(QString& aID) {
    aID = fAppUserModelID;
    // False until a non-empty ID has been set.
    return !aID.isEmpty();
}

bool TLauncherEntry::SetAppUserModelID(const QString& aID) {
    // The desktop knows the program by its desktop entry; the ID is kept for
    // whoever asks.
    fAppUserModelID = aID;
    return true;
}

bool TLauncherEntry::CreateList(const QString&, QString& aError) {
    aError = kNoJumpLists;
    return false;
}

bool TLauncherEntry::BeginList(QString& aError) {
    aError = kNoJumpLists;
    return false;
}

bool TLauncherEntry::AppendKnownCategory(TKnownJumpCategory, QString& aError) {
    aError = kNoJumpLists;
    return false;
}

bool TLauncherEntry::AddUserTasks(const std::vector<TJumpListLink>&, QString& aError) {
    aError = kNoJumpLists;
    return false;
}

bool TLauncherEntry::AppendCategory(const QString&, const std::vector<TJumpListLink>&,
                                    QString& aError) {
    aError = kNoJumpLists;
    return false;
}

bool TLauncherEntry::CommitList(QString& aError) {
    aError = kNoJumpLists;
    return false;
}

}  // namespace qm
