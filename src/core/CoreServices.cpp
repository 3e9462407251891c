#include "core/CoreServices.h"

#include "core/debug.logging.h"
#include "core/gui.applicationprogress.h"
#include "core/threading.mainthread.h"
#include "core/threading.threadlist.h"
#include "core/threading.threadmanager.h"
#include "core/utils.exceptionhandler.h"
#include "core/utils.exceptionuploader.h"
#include "core/utils.garbagecollector.h"
#include "core/utils.initializer.h"
#include "core/utils.performancemanager.h"
#include "core/utils.timermanager.h"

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
