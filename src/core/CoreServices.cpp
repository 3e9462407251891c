#include "core/CoreServices.h"

#include "core/GarbageCollector.h"
#include "core/PerformanceManager.h"
#include "core/UnitInitializer.h"
#include "core/crash/ExceptionHandler.h"
#include "core/crash/ExceptionUploader.h"
#include "core/crash/LogCollector.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/threading/MainThread.h"
#include "core/threading/ThreadList.h"
#include "core/threading/ThreadManager.h"
#include "core/threading/TimerManager.h"

namespace qm {

namespace {

// Once prepared, the crash handler keeps the start time it recorded then.
bool gCrashHandlerPrepared = false;

// The main thread, its registry entry and the crash handler come first: every
// service after them may start threads or write reports.
void PrepareCrashHandler() {
    if (gCrashHandlerPrepared) return;
    SetMainThread();
    TThreadList::CreateInstance();
    TExceptionHandler::Initialize();
    gCrashHandlerPrepared = true;
}

}  // namespace

void StartCrashHandling() {
    PrepareCrashHandler();
    TExceptionHandler::Install();
}

void RegisterCoreServices() {
    PrepareCrashHandler();
    LogCollectorInitializerProc(ieRegister);
    ThreadManagerInitializerProc(ieRegister);
    PerformanceManagerInitializerProc(ieRegister);
    GarbageCollectorInitializerProc(ieRegister);
    TimerManagerInitializerProc(ieRegister);
    ApplicationProgressInitializerProc(ieRegister);
    ExceptionUploaderInitializerProc(ieRegister);
}

}  // namespace qm
