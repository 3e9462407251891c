/*
 * Turns each registration or wait-state report into a TThreadManagerRecord and passes it to the
 * shared instance, whose Send takes the lock and drops the record. Callers therefore get nothing
 * back except the object id that RegisterObject draws from the instance's counter. The instance
 * comes from the singleton base, and the initializer procedure frees it at finalization.
 */
#include "core/threading/ThreadManager.h"

#include "core/threading/MainThread.h"
#include "core/threading/ThreadEx.h"

namespace qm {

namespace {

// Counts UTF-16 units: a text of 300 keeps its first 255, a shorter one passes unchanged.
QString ShortText(const QString& aText) {
    return aText.left(255);
}

}  // namespace

TThreadExManagerInstance::TThreadExManagerInstance() : fRunning(true) {}

void TThreadExManagerInstance::Send(const TThreadManagerRecord&) {
    std::lock_guard lock(fSection);
}

int32_t TThreadManager::RegisterObject(const void*, const QString& aName) {
    TThreadExManagerInstance* instance = Instance();
    TThreadManagerRecord record;
    record.Kind = tmObject;
    // The counter is atomic and is raised outside the lock, so threads registering at the same
    // time still get different ids.
    record.ObjectId = instance->NextObjectId();
    record.ThreadId = GetCurrentThreadId();
    record.Name = ShortText(aName);
    instance->Send(record);
    return record.ObjectId;
}

void TThreadManager::RegisterThread(const void*) {
    RegisterThread(QStringLiteral("VCL Thread"));
}

void TThreadManager::RegisterThread(const QString& aName) {
    TThreadManagerRecord record;
    record.Kind = tmThread;
    record.ThreadId = GetCurrentThreadId();
    record.Name = ShortText(aName);
    Instance()->Send(record);
}

void TThreadManager::RegisterThreadEx(const TThreadEx* aThread) {
    TThreadManagerRecord record;
    record.Kind = tmThreadEx;
    // The id is the thread object's own, not the caller's as in the other methods. A null aThread
    // still sends a record, with id 0 and no name.
    if (aThread) {
        record.ThreadId = aThread->ThreadId();
        record.Name = ShortText(aThread->Name());
    }
    Instance()->Send(record);
}

void TThreadManager::SetWaitState(int32_t aObjectId, TThreadExWaitState aThreadState, const void*,
                                  bool aActive, const QString& aState, int32_t aRefCount) {
    TThreadManagerRecord record;
    record.Kind = tmWaitState;
    record.ObjectId = aObjectId;
    record.ThreadId = GetCurrentThreadId();
    record.ThreadState = aThreadState;
    record.Active = aActive;
    record.State = ShortText(aState);
    record.RefCount = aRefCount;
    Instance()->Send(record);
}

void ThreadManagerInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(&ThreadManagerInitializerProc, 1);
            break;
        case ieInitialize:
            break;
        case ieFinalize:
            TThreadManager::FreeInstance();
            break;
    }
}

}  // namespace qm
