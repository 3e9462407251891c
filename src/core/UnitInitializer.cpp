/*
 * Runs the start-up and shut-down procedures of the services through a state machine that only
 * moves forward. Procedures are collected while registering, sorted and called by Initialize, and
 * called again in reverse by Finalize. CallGuarded wraps both passes, so a raising procedure
 * becomes a log entry instead of ending the pass. TUnitInitializer forwards to the single registry
 * of the process.
 */
#include "core/UnitInitializer.h"

#include <algorithm>

#include "core/crash/LogCollector.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

// One failing service must not keep the others from starting or stopping; its
// failure is logged and its text returned (empty when it did not fail).
QString CallGuarded(TInitializerProc aProc, TInitializerEvent aEvent, int32_t aPriority) {
    QString failure;
    try {
        aProc(aEvent);
        return failure;
    } catch (const Exception& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("an unknown exception");
    }
    // The two texts go in through one arg call, so a "%1" inside the failure message is not taken
    // for a placeholder.
    TLogCollector::LogError(
        QStringLiteral("The service of priority %1 failed to %2: %3")
            .arg(aPriority)
            .arg(aEvent == ieInitialize ? QStringLiteral("start") : QStringLiteral("stop"),
                 failure));
    return failure;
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
    // RegisterDone is optional: Initialize also accepts a registry that is still open.
    if (fState != isRegistering && fState != isRegistrationClosed) {
        throw Exception(QString::fromUtf8(SInitializerAlreadyInitialized));
    }
    // The state changes before any procedure runs, so one that tries to register now gets the "too
    // late" exception, which CallGuarded logs.
    fState = isInitializing;
    // Stable, so services of equal priority start in the order they registered.
    std::stable_sort(fList.begin(), fList.end(),
                     [](const TInitializerEntry& a, const TInitializerEntry& b) {
                         // Priorities registered as 2, 1, 2 start as 1, first 2, second 2, and
                         // Finalize walks the same sorted list backwards.
                         return a.fPriority < b.fPriority;
                     });
    fStartFailures.clear();
    for (const TInitializerEntry& entry : fList) {
        const QString failure = CallGuarded(entry.fProc, ieInitialize, entry.fPriority);
        if (!failure.isEmpty()) fStartFailures.append(failure);
    }
    fState = isInitialized;
}

void TInitializerRegistry::Finalize() {
    // Only a completed Initialize allows this, and the state then moves on, so a second call
    // raises.
    if (fState != isInitialized) throw Exception(QString::fromUtf8(SInitializerNotInitialized));
    fState = isFinalizing;
    for (auto it = fList.rbegin(); it != fList.rend(); ++it)
        CallGuarded(it->fProc, ieFinalize, it->fPriority);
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

QStringList TUnitInitializer::StartFailures() {
    return Registry().StartFailures();
}

TInitializerState TUnitInitializer::State() {
    return Registry().State();
}

}  // namespace qm
