#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

namespace qm {

enum TInitializerEvent : uint8_t { ieRegister, ieInitialize, ieFinalize };

// A service unit's start-up and shut-down procedure.
using TInitializerProc = void (*)(TInitializerEvent aEvent);

struct TInitializerEntry {
    int32_t fPriority = 0;
    TInitializerProc fProc = nullptr;
};

using TInitializerlist = std::vector<TInitializerEntry>;

enum TInitializerState : uint8_t {
    isRegistering,
    isRegistrationClosed,
    isInitializing,
    isInitialized,
    isFinalizing,
    isFinalized
};

inline constexpr const char* SInitializerTooLate =
    "TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"";
inline constexpr const char* SInitializerInvalidStateChange =
    "TUnitInitializer.RegisterDone : Invalid State Change!\"";
inline constexpr const char* SInitializerAlreadyInitialized =
    "TUnitInitializer.Initialize : Already initialized!\"";
inline constexpr const char* SInitializerNotInitialized =
    "TUnitInitializer.Finalize : State != initialized!";
inline constexpr const char* SInitializerNotFinalized =
    "TUnitInitializer.Destroy : State != finalized";

// The registry behind TUnitInitializer. The process has one; tests make their own.
// Used from the main thread only.
class TInitializerRegistry {
public:
    TInitializerRegistry() = default;
    TInitializerRegistry(const TInitializerRegistry&) = delete;
    TInitializerRegistry& operator=(const TInitializerRegistry&) = delete;
    // A registry that was never finalized is reported as a fatal log entry: this
    // runs at process end, where raising would only terminate the process.
    ~TInitializerRegistry();

    void Register(TInitializerProc aInitializerProc, int32_t aPriority);
    void RegisterDone();
    // Runs every procedure with ieInitialize in ascending priority. A procedure
    // that raises neither stops the others nor reaches the caller: its failure
    // is logged and kept in StartFailures.
    void Initialize();
    // Runs every procedure with ieFinalize in the reverse of the start-up order;
    // a failure is logged.
    void Finalize();
    // The messages of the procedures that raised during Initialize, in order.
    const QStringList& StartFailures() const { return fStartFailures; }

    TInitializerState State() const { return fState; }
    int Count() const { return int(fList.size()); }

private:
    TInitializerlist fList;
    TInitializerState fState = isRegistering;
    QStringList fStartFailures;
};

// The process-wide service registry. Services register from RegisterCoreServices()
// (and the other subsystems' registration calls) before main() calls Initialize.
class TUnitInitializer {
public:
    static void Register(TInitializerProc aInitializerProc, int32_t aPriority);
    static void RegisterDone();
    static void Initialize();
    static void Finalize();
    static TInitializerState State();
    static QStringList StartFailures();

private:
    static TInitializerRegistry& Registry();
};

}  // namespace qm
