#include "core/UnitInitializer.h"

#include <algorithm>

#include "core/crash/LogCollector.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

void CallGuarded(TInitializerProc aProc, TInitializerEvent aEvent) {
    try {
        aProc(aEvent);
    } catch (...) {
        // One failing service must not keep the others from starting or stopping.
    }
}

}  // namespace

TInitializerRegistry::~TInitializerRegistry() {
    if (fState != isFinalized) TLogCollector::LogFatal(QString::fromUtf8(SInitializerNotFinalized));
}

void TInitializerRegistry::Register(TInitializerProc aInitializerProc, int32_t aPriority) {
    if (fState != isRegistering) throw Exception(QString::fromUtf8(SInitializerTooLate));
    fList.push_back({aPriority, aInitializerProc});
}

void TInitializerRegistry::RegisterDone() {
    if (fState != isRegistering) {
        throw Exception(QString::fromUtf8(SInitializerInvalidStateChange));
    }
    fState = isRegistrationClosed;
}

void TInitializerRegistry::Initialize() {
    if (fState != isRegistering && fState != isRegistrationClosed) {
        throw Exception(QString::fromUtf8(SInitializerAlreadyInitialized));
    }
    fState = isInitializing;
    // Stable, so services of equal priority start in the order they registered.
    std::stable_sort(fList.begin(), fList.end(),
                     [](const TInitializerEntry& a, const TInitializerEntry& b) {
                         return a.fPriority < b.fPriority;
                     });
    for (const TInitializerEntry& entry : fList)
        CallGuarded(entry.fProc, ieInitialize);
    fState = isInitialized;
}

void TInitializerRegistry::Finalize() {
    if (fState != isInitialized) throw Exception(QString::fromUtf8(SInitializerNotInitialized));
    fState = isFinalizing;
    for (auto it = fList.rbegin(); it != fList.rend(); ++it)
        CallGuarded(it->fProc, ieFinalize);
    fState = isFinalized;
}

TInitializerRegistry& TUnitInitializer::Registry() {
    // Built on first use, so it exists before the first registration whatever
    // the order in which the process starts.
    static TInitializerRegistry registry;
    return registry;
}

void TUnitInitializer::Register(TInitializerProc aInitializerProc, int32_t aPriority) {
    Registry().Register(aInitializerProc, aPriority);
}

void TUnitInitializer::RegisterDone() {
    Registry().RegisterDone();
}

void TUnitInitializer::Initialize() {
    Registry().Initialize();
}

void TUnitInitializer::Finalize() {
    Registry().Finalize();
}

TInitializerState TUnitInitializer::State() {
    return Registry().State();
}

}  // namespace qm
