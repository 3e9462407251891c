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

void RegisterCoreServices() {
    // The main thread, its registry entry and the crash handler come first:
    // every service after them may start threads or write reports.
    SetMainThread();
    TThreadList::CreateInstance();
    TExceptionHandler::Initialize();
    LogCollectorInitializerProc(ieRegister);
    ThreadManagerInitializerProc(ieRegister);
    PerformanceManagerInitializerProc(ieRegister);
    GarbageCollectorInitializerProc(ieRegister);
    TimerManagerInitializerProc(ieRegister);
    ApplicationProgressInitializerProc(ieRegister);
    ExceptionUploaderInitializerProc(ieRegister);
}

}  // namespace qm
