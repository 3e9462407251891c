// Crashes on purpose, in the way its first argument names, with the crash
// handler installed, so that tests can look at the report it leaves behind.
// Usage: qm_crash_helper segv|worker-segv|throw|abort <data root>
#include <sys/mman.h>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qm_crash_helper segv|worker-segv|throw|abort <data root>\n");
        return 2;
    }
    setenv("QM_DATA_ROOT", argv[2], 1);
    qm::RegisterCoreServices();
    qm::TExceptionHandler::Install();
    qm::TExceptionHandler::StoreInfo(QStringLiteral("Helper"), QStringLiteral("ready"));

    const QByteArray mode = argv[1];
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
