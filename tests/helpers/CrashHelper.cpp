// Crashes on purpose, in the way its first argument names, with the crash
// handler installed as the program's first step, so that tests can look at the
// report it leaves behind. Usage: qm_crash_helper <mode> <data root>, mode one
// of segv, worker-segv, throw, abort, service-overflow (the stack of a thread
// the services started runs out), loop-overflow (the stack of a parallel
// loop's worker runs out), or replaced-signal / replaced-terminate
// (another handler takes our place, CheckCorrectExceptionHandlers notices and
// puts ours back, then the crash), or reinit (another handler takes our place,
// ReInit puts ours back).
#include <sys/mman.h>
#include <QByteArray>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "core/CoreServices.h"
#include "core/UnitInitializer.h"
#include "core/crash/ExceptionHandler.h"
#include "core/threading/ParallelLoop.h"
#include "core/threading/ThreadEx.h"
#include "core/threading/TimerManager.h"
#include "rtl/Exceptions.h"

namespace {

// A write to a page that forbids all access: a real SIGSEGV that no sanitizer
// reports first.
__attribute__((noinline)) void CrashHelperFault() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

__attribute__((noinline)) void CrashHelperThrow() {
    throw qm::EConvertError(QStringLiteral("nobody caught this"));
}

__attribute__((noinline)) void CrashHelperAbort() {
    std::abort();
}

volatile bool gStopRecursion = false;

// Calls itself until the thread's stack is used up.
__attribute__((noinline)) int CrashHelperRecurse(int aDepth) {
    volatile char frame[512];
    frame[0] = char(aDepth);
    if (gStopRecursion) return frame[0];
    return CrashHelperRecurse(aDepth + 1) + frame[0];
}

class TCrashingThread : public qm::TThreadEx {
public:
    TCrashingThread() : TThreadEx(QStringLiteral("TCrashingThread"), true) {}

protected:
    void Execute() override { CrashHelperFault(); }
};

void OtherTerminateHandler() {
    std::_Exit(4);
}

// Lets other code replace our handlers, then has them checked or reinstalled.
// False when the check did not behave.
bool ReplaceHandlers(const QByteArray& aMode) {
    try {
        qm::TExceptionHandler::CheckCorrectExceptionHandlers();
    } catch (...) {
        std::printf("raised while our handlers were in place\n");
        return false;
    }
    if (aMode != "replaced-terminate") std::signal(SIGSEGV, SIG_DFL);
    if (aMode != "replaced-signal") std::set_terminate(&OtherTerminateHandler);
    if (aMode == "reinit") {
        qm::TExceptionHandler::ReInit();
    } else {
        try {
            qm::TExceptionHandler::CheckCorrectExceptionHandlers();
            std::printf("did not notice the replaced handler\n");
            return false;
        } catch (const qm::Exception& e) {
            std::printf("%s\n", e.Message().toUtf8().constData());
        }
    }
    std::fflush(stdout);
    try {
        qm::TExceptionHandler::CheckCorrectExceptionHandlers();
    } catch (...) {
        std::printf("raised again after putting our handlers back\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qm_crash_helper <mode> <data root>\n");
        return 2;
    }
    setenv("QM_DATA_ROOT", argv[2], 1);
    qm::StartCrashHandling();
    qm::RegisterCoreServices();
    qm::TExceptionHandler::StoreInfo(QStringLiteral("Helper"), QStringLiteral("ready"));

    const QByteArray mode = argv[1];
    if (mode == "replaced-signal" || mode == "replaced-terminate" || mode == "reinit") {
        if (!ReplaceHandlers(mode)) return 5;
        if (mode == "replaced-terminate") CrashHelperThrow();
        CrashHelperFault();
    }
    if (mode == "segv") CrashHelperFault();
    if (mode == "throw") CrashHelperThrow();
    if (mode == "abort") CrashHelperAbort();
    if (mode == "service-overflow") {
        // The timer thread, started by the services after the first step.
        qm::TUnitInitializer::Initialize();
        qm::TThreadedTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([](qm::TObjectEx*) { CrashHelperRecurse(0); });
        timer.SetEnabled(true);
        // Ended by the crash; the wait only bounds a helper that failed to crash.
        std::this_thread::sleep_for(std::chrono::minutes(5));
    }
    if (mode == "loop-overflow") {
        // The caller waits in whichever iteration it takes, so the other one is
        // the worker's. The wait only bounds a helper that failed to crash.
        const std::thread::id caller = std::this_thread::get_id();
        qm::TParallelLoop loop(2);
        loop.Run(2, [caller](size_t) {
            if (std::this_thread::get_id() == caller)
                std::this_thread::sleep_for(std::chrono::minutes(5));
            else
                CrashHelperRecurse(0);
        });
    }
    if (mode == "worker-segv") {
        auto thread = qm::MakeThread<TCrashingThread>();
        thread->Start();
        thread->WaitFor();
    }
    return 3;
}
