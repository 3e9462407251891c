#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace qm {

// One entry of a jump list as the desktop receives it: a link that starts a
// program, with its icon already resolved.
struct TJumpListLink {
    QString Title;
    QString Location;
    QString IconLocation;
    int32_t IconIndex = 0;
    QString WorkingDirectory;
    QString Arguments;
    QString Description;
};

// The lists the desktop keeps by itself.
enum TKnownJumpCategory : uint8_t { kjcFrequent = 1, kjcRecent = 2 };

// The desktop's taskbar as the program sees it: the progress shown on the
// program's button and the program's jump list. Every call comes from the main
// thread. The process starts with a backend that offers neither, so taskbar
// code does nothing until the program installs a real one.
class TTaskbarBackend {
public:
    virtual ~TTaskbarBackend();

    // False when the desktop shows no progress on taskbar buttons.
    virtual bool ProgressAvailable() const = 0;
    // aFlags: 0 no progress, 1 indeterminate, 2 normal, 4 error, 8 paused.
    virtual void SetProgressState(uint32_t aFlags) = 0;
    virtual void SetProgressValue(uint64_t aCompleted, uint64_t aTotal) = 0;

    // False when the desktop has no jump lists or no application IDs.
    virtual bool JumpListAvailable() const = 0;
    virtual bool GetAppUserModelID(QString& aID) = 0;
    virtual bool SetAppUserModelID(const QString& aID) = 0;

    // Building a jump list, step by step; a step that fails returns False with
    // the desktop's reason in aError. CommitList replaces the shown list.
    virtual bool CreateList(const QString& aAppId, QString& aError) = 0;
    virtual bool BeginList(QString& aError) = 0;
    virtual bool AppendKnownCategory(TKnownJumpCategory aCategory, QString& aError) = 0;
    virtual bool AddUserTasks(const std::vector<TJumpListLink>& aTasks, QString& aError) = 0;
    virtual bool AppendCategory(const QString& aName, const std::vector<TJumpListLink>& aItems,
                                QString& aError) = 0;
    virtual bool CommitList(QString& aError) = 0;
};

// The backend in use.
TTaskbarBackend& TaskbarBackend();
// Installs aBackend, which the caller keeps alive while it is installed;
// nullptr goes back to the backend that offers nothing. Components read the
// backend when they are created.
void SetTaskbarBackend(TTaskbarBackend* aBackend);

}  // namespace qm
