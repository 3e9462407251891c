// Crashes on purpose, in the way its first argument names, with the crash
// handler installed, so that tests can look at the report it leaves behind.
// Usage: qm_crash_helper <mode> <data root>, mode one of segv, worker-segv,
// throw, abort, or replaced-signal / replaced-terminate (another handler takes
// our place, CheckCorrectExceptionHandlers notices and puts ours back, then the
// crash), or reinit (another handler takes our place, ReInit puts ours back).
#include <sys/mman.h>
#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/CoreServices.h"
#include "core/crash/ExceptionHandler.h"
#include "core/threading/ThreadEx.h"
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
    qm::RegisterCoreServices();
    qm::TExceptionHandler::Install();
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
    if (mode == "worker-segv") {
        auto thread = qm::MakeThread<TCrashingThread>();
        thread->Start();
        thread->WaitFor();
    }
    return 3;
}
