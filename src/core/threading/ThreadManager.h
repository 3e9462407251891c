#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/Singleton.h"
#include "core/UnitInitializer.h"
#include "core/threading/ThreadList.h"

namespace qm {

class TThreadEx;

enum TThreadManagerRecordKind { tmObject, tmThread, tmThreadEx, tmWaitState };

// The fixed record the registry facade hands to its sink; texts hold at most
// 255 characters.
struct TThreadManagerRecord {
    TThreadManagerRecordKind Kind = tmObject;
    int32_t ObjectId = 0;
    uint32_t ThreadId = 0;
    QString Name;
    TThreadExWaitState ThreadState = wsInitializing;
    bool Active = false;
    QString State;
    int32_t RefCount = 0;
};

// The sink behind TThreadManager; it keeps nothing.
class TThreadExManagerInstance {
public:
    TThreadExManagerInstance();
    int32_t NextObjectId() { return ++fObjectCounter; }
    void Send(const TThreadManagerRecord& aRecord);
    bool IsRunning() const { return fRunning; }

private:
    std::mutex fSection;
    std::atomic<int32_t> fObjectCounter{0};
    bool fRunning = false;
};

// A second registry facade beside TThreadList, for an external monitor that
// this program does not have: every record goes to a sink that does nothing.
class TThreadManager : public TSingleton<TThreadExManagerInstance> {
public:
    // A new id, counting from 1.
    static int32_t RegisterObject(const void* aObject, const QString& aName);
    static void RegisterThread(const void* aThread);
    static void RegisterThread(const QString& aName);
    static void RegisterThreadEx(const TThreadEx* aThread);
    static void SetWaitState(int32_t aObjectId, TThreadExWaitState aThreadState,
                             const void* aObject, bool aActive, const QString& aState,
                             int32_t aRefCount);
};

// Frees the thread manager at shut-down (priority 1).
void ThreadManagerInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
