/*
 * Follows TSingleton from its first use to its release and checks which text it raises when used
 * out of turn. The service types record what happens to them: TService counts constructions and
 * destructions, TFailingService counts attempts, and the other two call back into their own
 * singleton while being built or destroyed. The state outlives a test, so the tests work on types
 * of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/Singleton.h"
#include "rtl/Exceptions.h"

using namespace qm;

namespace {

constexpr const char* kMovingOut = "It is not wise to talk to me while I'm moving out of here!";
constexpr const char* kGone = "You are too late, as I'm already gone...";
constexpr const char* kAgain = "It's me again, so big problem here...";
constexpr const char* kFreedTwice = "This singleton has already been freed!";

// Compares the full message and the exact class name, so a derived exception with the same text
// fails too.
void ExpectRaises(const std::function<void()>& aCall, const char* aText) {
    try {
        aCall();
        ADD_FAILURE() << "no exception, expected " << aText;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(aText));
        EXPECT_EQ(e.ClassName(), "Exception");
    }
}

// Each test needs an instantiation of its own: singletons live as long as the process.
template <int N>
struct TService {
    static inline std::atomic<int> Created{0};
    static inline std::atomic<int> Destroyed{0};
    TService() { ++Created; }
    ~TService() { ++Destroyed; }
};

TEST(Singleton, LivesFromFirstUseUntilFreed) {
    using S = TSingleton<TService<1>>;
    EXPECT_EQ(S::State(), ssNone);
    TService<1>* first = S::Instance();
    EXPECT_EQ(S::Instance(), first);
    EXPECT_EQ(TService<1>::Created, 1);
    EXPECT_EQ(S::State(), ssAlive);

    S::FreeInstance();
    EXPECT_EQ(TService<1>::Destroyed, 1);
    EXPECT_EQ(S::State(), ssFreed);
    ExpectRaises([] { S::Instance(); }, kGone);
    ExpectRaises([] { S::FreeInstance(); }, kFreedTwice);
    // The refused second release must not run the destructor again.
    EXPECT_EQ(TService<1>::Destroyed, 1);
}

TEST(Singleton, FreeingWhatWasNeverCreatedKeepsTheStateAndCountsAsFreed) {
    using S = TSingleton<TService<2>>;
    // Releasing without an instance creates none and leaves the state at ssNone, yet it uses up
    // the one release allowed.
    S::FreeInstance();
    EXPECT_EQ(S::State(), ssNone);
    ExpectRaises([] { S::FreeInstance(); }, kFreedTwice);
    EXPECT_EQ(TService<2>::Created, 0);
}

struct TFailingService {
    static inline int Attempts = 0;
    TFailingService() {
        ++Attempts;
        throw EReadError("no data");
    }
};

TEST(Singleton, FailedCreationIsNotRetried) {
    using S = TSingleton<TFailingService>;
    EXPECT_THROW(S::Instance(), EReadError);
    // The exception leaves the state at ssCreating, so the next request raises kAgain and the
    // constructor does not run a second time.
    EXPECT_EQ(S::State(), ssCreating);
    ExpectRaises([] { S::Instance(); }, kAgain);
    EXPECT_EQ(TFailingService::Attempts, 1);
}

struct TSelfCreatingService {
    // The inner request arrives while the outer one is still constructing; its exception leaves
    // through this constructor to the outer caller.
    TSelfCreatingService() { TSingleton<TSelfCreatingService>::Instance(); }
};

TEST(Singleton, ConstructorAskingForItselfRaises) {
    ExpectRaises([] { TSingleton<TSelfCreatingService>::Instance(); }, kAgain);
}

struct TLeavingService {
    static inline QString SeenWhileLeaving;
    ~TLeavingService() {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process. The text is kept for the test instead.
        try {
            TSingleton<TLeavingService>::Instance();
        } catch (const Exception& e) {
            SeenWhileLeaving = e.Message();
        }
    }
};

TEST(Singleton, AskingWhileBeingFreedRaises) {
    using S = TSingleton<TLeavingService>;
    S::Instance();
    S::FreeInstance();
    EXPECT_EQ(TLeavingService::SeenWhileLeaving, kMovingOut);
}

TEST(Singleton, ConcurrentFirstUseCreatesOneInstance) {
    using S = TSingleton<TService<3>>;
    std::vector<std::thread> threads;
    // Sized before the threads start, so that each thread writes its own slot and the vector does
    // not move.
    std::vector<TService<3>*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = S::Instance(); });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(TService<3>::Created, 1);
    for (auto* s : seen)
        EXPECT_EQ(s, seen.front());
    S::FreeInstance();
}

}  // namespace
