#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "rtl/DateTime.h"

namespace qm {

enum TThreadExWaitState {
    wsInitializing,
    wsTerminating,
    wsTerminated,
    wsBlocked,
    wsRunning,
    wsSleeping,
    wsFinished
};

// "Initializing", "Terminating", ...
QString ThreadExWaitStateName(TThreadExWaitState aState);

// One entry of the thread registry.
struct TThreadObject {
    // The carrier object of a worker; nullptr for threads registered by id only.
    const void* Thread = nullptr;
    uint32_t ThreadId = 0;
    QString ThreadName;
    TDateTime LastStateChange = 0;
    TDateTime LastBlockedChange = 0;
    TThreadExWaitState ThreadState = wsInitializing;
    QString ThreadStateInfo;
    bool ThreadBlocked = false;
    QString ThreadBlockedInfo;
};

// The process-wide record of every thread and its state, printed by crash
// reports. Entries are never removed while the process runs. Every operation
// does nothing while the registry does not exist.
class TThreadList {
public:
    // Creates the registry and records the calling thread as "MainVCL". The
    // process start calls it once on the main thread.
    static void CreateInstance();
    static void FreeInstance();
    static bool Exists();

    // Appends an entry unless a live entry (not wsTerminated) of aThread exists.
    static void AddThread(const void* aThread, uint32_t aThreadId, const QString& aThreadName);
    // The last entry of that id gets the state; no entry, no change.
    static void SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState,
                               const QString& aInfo);
    // For the calling thread.
    static void SetThreadWaitState(bool aBlocked, const QString& aInfo);
    // A copy of the calling thread's last entry.
    static std::optional<TThreadObject> GetCurrentThreadObject();
    // One line per entry, in registration order. A crash report must not hang on
    // a registry whose lock a crashed thread holds: after aLockTimeoutMs it gives
    // up and adds nothing.
    static void Output(QStringList& aStringList, uint32_t aLockTimeoutMs = 0xFFFFFFFFu);
    static std::optional<TThreadObject> FindThread(uint32_t aThreadId,
                                                   uint32_t aLockTimeoutMs = 0xFFFFFFFFu);
    static int Count();
};

}  // namespace qm
