/*
 * Keeps a process-wide table of threads with their state, blocked flag and the times these last
 * changed, and turns it into text lines for a report. CreateInstance builds the table and enters
 * the calling thread; until then, and after FreeInstance, updates do nothing and lookups come back
 * empty. Both updates and lookups pass through WithRegistry, which holds the locks while a lambda
 * works on the entries. Entries are marked as terminated rather than removed, so lookups by id
 * search from the newest back.
 */
#include "core/threading/ThreadList.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threading/MainThread.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

struct TRegistry {
    std::recursive_mutex fSection;
    std::vector<TThreadObject> fThreads;
};

std::unique_ptr<TRegistry> gRegistry;
// Guards gRegistry itself against creation and freeing while another thread looks.
std::mutex gRegistryLife;

// Runs aWork under the registry's lock, if there is a registry and the lock can
// be had within the time-out.
template <typename F>
bool WithRegistry(F&& aWork, uint32_t aTimeoutMs = 0xFFFFFFFFu) {
    // Held until aWork returns, so FreeInstance cannot destroy the registry under it. This mutex
    // is not recursive: aWork must not call back into TThreadList, or the thread would block on
    // itself.
    std::lock_guard life(gRegistryLife);
    if (!gRegistry) return false;
    std::unique_lock<std::recursive_mutex> lock(gRegistry->fSection, std::defer_lock);
    if (aTimeoutMs == 0xFFFFFFFFu)
        lock.lock();
    else if (!TryLockFor(gRegistry->fSection, aTimeoutMs))
        return false;
    else
        lock = std::unique_lock<std::recursive_mutex>(gRegistry->fSection, std::adopt_lock);
    aWork(gRegistry->fThreads);
    return true;
}

// An id can occur twice, since the system may reuse the id of an ended thread whose entry is still
// here: with ids 7, 9, 7 a search for 7 yields the third entry. The pointer holds only under the
// lock and until the vector grows.
TThreadObject* LastWithId(std::vector<TThreadObject>& aThreads, uint32_t aThreadId) {
    for (auto it = aThreads.rbegin(); it != aThreads.rend(); ++it)
        if (it->ThreadId == aThreadId) return &*it;
    return nullptr;
}

// Entries keep text of their own: a string shared with a caller would be
// freed by whichever thread drops it last, outside the registry's lock.
QString Own(const QString& aText) {
    // Building from pointer and length copies the characters, where a plain QString copy would
    // share the buffer.
    return QString(aText.constData(), aText.size());
}

// The struct copy still shares its three strings with the entry, so each is replaced before the
// lock is released.
TThreadObject OwnCopy(const TThreadObject& aEntry) {
    TThreadObject copy = aEntry;
    copy.ThreadName = Own(aEntry.ThreadName);
    copy.ThreadStateInfo = Own(aEntry.ThreadStateInfo);
    copy.ThreadBlockedInfo = Own(aEntry.ThreadBlockedInfo);
    return copy;
}

const QString cTimePattern = QStringLiteral("yyyy-mm-dd hh:nn:ss:zzz");

}  // namespace

QString ThreadExWaitStateName(TThreadExWaitState aState) {
    switch (aState) {
        case wsInitializing:
            return QStringLiteral("Initializing");
        case wsTerminating:
            return QStringLiteral("Terminating");
        case wsTerminated:
            return QStringLiteral("Terminated");
        case wsBlocked:
            return QStringLiteral("Blocked");
        case wsRunning:
            return QStringLiteral("Running");
        case wsSleeping:
            return QStringLiteral("Sleeping");
        case wsFinished:
            return QStringLiteral("Finished");
    }
    return QString();
}

void TThreadList::CreateInstance() {
    {
        std::lock_guard life(gRegistryLife);
        if (gRegistry) return;
        gRegistry = std::make_unique<TRegistry>();
    }
    // Runs after the block above has released gRegistryLife, because AddThread locks it again
    // through WithRegistry.
    AddThread(nullptr, GetCurrentThreadId(), QStringLiteral("MainVCL"));
}

void TThreadList::FreeInstance() {
    std::lock_guard life(gRegistryLife);
    gRegistry.reset();
}

bool TThreadList::Exists() {
    std::lock_guard life(gRegistryLife);
    return gRegistry != nullptr;
}

void TThreadList::AddThread(const void* aThread, uint32_t aThreadId, const QString& aThreadName) {
    WithRegistry([&](std::vector<TThreadObject>& threads) {
        // A carrier with a live entry is not entered twice. A terminated entry does not count, as
        // a new carrier may be allocated at the address of a destroyed one.
        for (auto it = threads.rbegin(); it != threads.rend(); ++it)
            if (it->Thread == aThread && it->ThreadState != wsTerminated) return;
        TThreadObject entry;
        entry.Thread = aThread;
        entry.ThreadId = aThreadId;
        entry.ThreadName = Own(aThreadName);
        entry.ThreadState = wsInitializing;
        entry.LastStateChange = Now();
        threads.push_back(std::move(entry));
    });
}

void TThreadList::SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState,
                                 const QString& aInfo) {
    WithRegistry([&](std::vector<TThreadObject>& threads) {
        // An id without an entry is ignored.
        if (TThreadObject* entry = LastWithId(threads, aThreadId)) {
            entry->ThreadState = aThreadState;
            entry->ThreadStateInfo = Own(aInfo);
            entry->LastStateChange = Now();
        }
    });
}

void TThreadList::SetThreadWaitState(bool aBlocked, const QString& aInfo) {
    const uint32_t id = GetCurrentThreadId();
    WithRegistry([&](std::vector<TThreadObject>& threads) {
        if (TThreadObject* entry = LastWithId(threads, id)) {
            // Kept apart from ThreadState, so a worker waiting in Synchronize still shows the
            // state it had before.
            entry->ThreadBlocked = aBlocked;
            entry->ThreadBlockedInfo = Own(aInfo);
            entry->LastBlockedChange = Now();
        }
    });
}

std::optional<TThreadObject> TThreadList::GetCurrentThreadObject() {
    return FindThread(GetCurrentThreadId());
}

std::optional<TThreadObject> TThreadList::FindThread(uint32_t aThreadId, uint32_t aLockTimeoutMs) {
    std::optional<TThreadObject> result;
    WithRegistry(
        [&](std::vector<TThreadObject>& threads) {
            // The caller gets a copy, which stays valid after the lock is gone; without a match
            // the result stays empty.
            if (TThreadObject* entry = LastWithId(threads, aThreadId)) result = OwnCopy(*entry);
        },
        aLockTimeoutMs);
    return result;
}

void TThreadList::Output(QStringList& aStringList, uint32_t aLockTimeoutMs) {
    WithRegistry(
        [&](std::vector<TThreadObject>& threads) {
            for (const TThreadObject& entry : threads) {
                QString line = UIntToHex(entry.ThreadId, 8) + QStringLiteral(" : ") +
                               entry.ThreadName + QStringLiteral(" - ") +
                               ThreadExWaitStateName(entry.ThreadState) +
                               QStringLiteral(" (since ") +
                               FormatDateTime(cTimePattern, entry.LastStateChange) +
                               QStringLiteral(") : ") + entry.ThreadStateInfo;
                // The blocked part follows the state on the same line, so a worker can read as
                // Running and Blocked at once, each with its own time.
                if (entry.ThreadBlocked)
                    line += QStringLiteral(" - Blocked (since ") +
                            FormatDateTime(cTimePattern, entry.LastBlockedChange) +
                            QStringLiteral(") : ") + entry.ThreadBlockedInfo;
                aStringList.append(line);
            }
        },
        aLockTimeoutMs);
}

int TThreadList::Count() {
    int count = 0;
    // Counts terminated threads too, since their entries stay; without a registry the result is 0.
    WithRegistry([&](std::vector<TThreadObject>& threads) { count = int(threads.size()); });
    return count;
}

}  // namespace qm
