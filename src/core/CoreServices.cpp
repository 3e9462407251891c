#include "core/CoreServices.h"

#include "core/debug.logging.h"
#include "core/utils.initializer.h"

namespace qm {

void RegisterCoreServices() {
    LogCollectorInitializerProc(ieRegister);
}

}  // namespace qm
