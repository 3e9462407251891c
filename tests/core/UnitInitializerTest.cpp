/*
 * Checks the registry that starts and stops services by priority. The registered procedures append
 * their event and priority to gCalls, from which CallsOf reads the order for one event. The
 * fixture clears the records and puts its own crash report writer in place, so that fatal entries
 * land in gFatalEntries. A registry moves from open through closed registration to initialized and
 * finalized, and the tests check the order of calls, the texts for wrong steps and what happens
 * when a procedure throws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/UnitInitializer.h"
#include "core/crash/LogCollector.h"
#include "rtl/Exceptions.h"
#include "support/LogCapture.h"

using namespace qm;

namespace {

std::vector<std::pair<TInitializerEvent, int>> gCalls;

// The template argument is merely the label written to gCalls. The order comes from the number
// given to Register, so both have to agree for the expected lists to hold.
template <int Priority>
void Proc(TInitializerEvent aEvent) {
    gCalls.emplace_back(aEvent, Priority);
}

template <int Priority>
void FailingProc(TInitializerEvent aEvent) {
    // Recorded before throwing, so that the failed call appears in the order too.
    gCalls.emplace_back(aEvent, Priority);
    // Start and stop throw unrelated types, so the registry has to catch both Exception and other
    // standard exceptions.
    if (aEvent == ieInitialize) throw Exception("start failed");
    throw std::runtime_error("stop failed");
}

// These texts are compared character by character, including the quotation mark at the end.
constexpr const char* kTooLate =
    "TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"";
constexpr const char* kInvalidStateChange =
    "TUnitInitializer.RegisterDone : Invalid State Change!\"";
constexpr const char* kAlreadyInitialized = "TUnitInitializer.Initialize : Already initialized!\"";
constexpr const char* kNotInitialized = "TUnitInitializer.Finalize : State != initialized!";
constexpr const char* kNotFinalized = "TUnitInitializer.Destroy : State != finalized";

std::vector<int> CallsOf(TInitializerEvent aEvent) {
    std::vector<int> result;
    for (const auto& [event, priority] : gCalls) {
        if (event == aEvent) result.push_back(priority);
    }
    return result;
}

void ExpectRaises(const std::function<void()>& aCall, const char* aText) {
    try {
        aCall();
        ADD_FAILURE() << "no exception, expected " << aText;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(aText));
        EXPECT_EQ(e.ClassName(), "Exception");
    }
}

QStringList gFatalEntries;
void CaptureFatal(const QString& aMessage) {
    gFatalEntries.append(aMessage);
}

class InitializerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        gFatalEntries.clear();
        // The writer is shared by the whole process, so the previous one is kept for TearDown to
        // put back.
        fPreviousWriter = TLogCollector::SetCrashReportWriter(&CaptureFatal);
    }
    void TearDown() override { TLogCollector::SetCrashReportWriter(fPreviousWriter); }

    // A registry taken through its whole life, so that destroying it reports nothing.
    static void RunToEnd(TInitializerRegistry& aRegistry) {
        // Relies on the order of the states: both open and closed registration come before
        // isInitialized. A finalized registry passes through both lines untouched.
        if (aRegistry.State() < isInitialized) aRegistry.Initialize();
        if (aRegistry.State() == isInitialized) aRegistry.Finalize();
    }

private:
    TCrashReportWriter fPreviousWriter = nullptr;
};

TEST_F(InitializerTest, StartsAscendingAndStopsInReverse) {
    TInitializerRegistry registry;
    registry.Register(&Proc<9>, 9);
    registry.Register(&Proc<0>, 0);
    registry.Register(&Proc<4>, 4);
    registry.Register(&Proc<-3>, -3);
    registry.Register(&Proc<7>, 7);
    registry.Register(&Proc<1>, 1);
    registry.Register(&Proc<6>, 6);
    EXPECT_TRUE(gCalls.empty()) << "registering runs nothing";

    registry.Initialize();
    EXPECT_EQ(registry.State(), isInitialized);
    // The services were registered in mixed order, one of them with a negative priority, which
    // starts before 0.
    EXPECT_EQ(CallsOf(ieInitialize), (std::vector<int>{-3, 0, 1, 4, 6, 7, 9}));
    EXPECT_TRUE(CallsOf(ieFinalize).empty());

    registry.Finalize();
    EXPECT_EQ(registry.State(), isFinalized);
    EXPECT_EQ(CallsOf(ieFinalize), (std::vector<int>{9, 7, 6, 4, 1, 0, -3}));
    EXPECT_TRUE(gFatalEntries.isEmpty());
}

TEST_F(InitializerTest, FailingProcedureDoesNotStopTheOthers) {
    const qm::test::TLogCapture log;
    TInitializerRegistry registry;
    registry.Register(&Proc<2>, 2);
    registry.Register(&FailingProc<1>, 1);
    registry.Register(&Proc<0>, 0);

    EXPECT_NO_THROW(registry.Initialize());
    // Priority 2 comes after the failing 1 and must still be started.
    EXPECT_EQ(CallsOf(ieInitialize), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(registry.State(), isInitialized);
    // The failure is logged and kept for the start to tell the user.
    EXPECT_EQ(registry.StartFailures(), QStringList{"start failed"});
    EXPECT_EQ(log.Lines(),
              QStringList{"error: The service of priority 1 failed to start: start failed"});

    EXPECT_NO_THROW(registry.Finalize());
    // The service that failed to start is still asked to stop.
    EXPECT_EQ(CallsOf(ieFinalize), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(registry.State(), isFinalized);
    EXPECT_TRUE(log.Has("The service of priority 1 failed to stop: stop failed"));
}

TEST_F(InitializerTest, RegisteringIsRefusedOnceRegistrationEnded) {
    const std::vector<std::function<void(TInitializerRegistry&)>> endings = {
        [](TInitializerRegistry& r) { r.RegisterDone(); },
        [](TInitializerRegistry& r) { r.Initialize(); },
        [](TInitializerRegistry& r) {
            r.Initialize();
            r.Finalize();
        },
    };
    for (size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(i);
        TInitializerRegistry registry;
        registry.Register(&Proc<1>, 1);
        endings[i](registry);
        ExpectRaises([&] { registry.Register(&Proc<2>, 2); }, kTooLate);
        EXPECT_EQ(registry.Count(), 1);
        // Brings the registry that only closed its registration, and the one that was only
        // initialized, to their end, so that their destruction reports nothing.
        RunToEnd(registry);
    }
    // Proc<1> ran once in each of the three registries. The refused Proc<2> does not appear.
    EXPECT_EQ(CallsOf(ieInitialize), (std::vector<int>{1, 1, 1}));
}

TEST_F(InitializerTest, WrongStateChangesGiveTheirTexts) {
    TInitializerRegistry registry;
    ExpectRaises([&] { registry.Finalize(); }, kNotInitialized);
    // Succeeds because the refused Finalize above left the registration open.
    registry.RegisterDone();
    EXPECT_EQ(registry.State(), isRegistrationClosed);
    ExpectRaises([&] { registry.RegisterDone(); }, kInvalidStateChange);
    registry.Initialize();
    ExpectRaises([&] { registry.Initialize(); }, kAlreadyInitialized);
    ExpectRaises([&] { registry.RegisterDone(); }, kInvalidStateChange);
    registry.Finalize();
    ExpectRaises([&] { registry.Finalize(); }, kNotInitialized);
    // A finalized registry cannot be started again, and the text is the same as for one still
    // running.
    ExpectRaises([&] { registry.Initialize(); }, kAlreadyInitialized);
    EXPECT_EQ(registry.State(), isFinalized);
}

TEST_F(InitializerTest, DestroyingAnUnfinishedRegistryReportsInsteadOfRaising) {
    {
        // The inner block ends the registry's life before the checks read what its destructor
        // reported.
        TInitializerRegistry registry;
        registry.Register(&Proc<1>, 1);
        registry.Initialize();
    }
    EXPECT_EQ(gFatalEntries, QStringList{kNotFinalized});
    // The destructor reports the unfinished state but does not make up for the stop calls.
    EXPECT_TRUE(CallsOf(ieFinalize).empty());
}

TEST_F(InitializerTest, ProcessRegistryIsRunningDuringTests) {
    // The process-wide registry is expected to be started before the tests run, so further
    // registration and a second start are refused.
    EXPECT_EQ(TUnitInitializer::State(), isInitialized);
    ExpectRaises([] { TUnitInitializer::Register(&Proc<3>, 3); }, kTooLate);
    ExpectRaises([] { TUnitInitializer::Initialize(); }, kAlreadyInitialized);
}

}  // namespace
