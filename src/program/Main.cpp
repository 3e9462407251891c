#include "app/main/start/ProgramMain.h"
#include "rtl/Sanitizer.h"

int main(int argc, char** argv) {
    return qm::RunProgram(argc, argv);
}

#if QM_ADDRESS_SANITIZER
// The D-Bus library that Qt's desktop integration loads keeps a buffer for the
// life of the process; the sanitizer build must not report it as ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
