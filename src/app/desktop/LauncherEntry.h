#pragma once

#include <QDBusConnection>
#include <QString>

#include "platform/TaskbarBackend.h"

namespace qm {

// The taskbar of Linux desktops: progress on the program's launcher icon
// through the LauncherEntry D-Bus signal (com.canonical.Unity.LauncherEntry
// "Update", understood by the KDE, GNOME-with-dock, Unity and Budgie docks),
// sent on the session bus for the desktop entry "com.orvanta.Quillmark". The
// desktop keeps no jump lists: those calls report that.
class TLauncherEntry : public TTaskbarBackend {
public:
    explicit TLauncherEntry(const QDBusConnection& aBus = QDBusConnection::sessionBus(),
                            const QString& aDesktopId = QStringLiteral("com.orvanta.Quillmark"));
    ~TLauncherEntry() override;

    bool ProgressAvailable() const override;
    void SetProgressState(uint32_t aFlags) override;
    void SetProgressValue(uint64_t aCompleted, uint64_t aTotal) override;

    bool JumpListAvailable() const override { return false; }
    bool GetAppUserModelID(QString& aID) override;
    bool SetAppUserModelID(const QString& aID) override;
    bool CreateList(const QString& aAppId, QString& aError) override;
    bool BeginList(QString& aError) override;
    bool AppendKnownCategory(TKnownJumpCategory aCategory, QString& aError) override;
    bool AddUserTasks(const std::vector<TJumpListLink>& aTasks, QString& aError) override;
    bool AppendCategory(const QString& aName, const std::vector<TJumpListLink>& aItems,
                        QString& aError) override;
    bool CommitList(QString& aError) override;

private:
    void SendUpdate();

    QDBusConnection fBus;
    QString fAppUri;
    QString fAppUserModelID;
    double fProgress = 0;
    bool fVisible = false;
    bool fUrgent = false;
};

}  // namespace qm
