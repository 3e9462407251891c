#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "rtl/Exceptions.h"

namespace qm {

// Life of a singleton instantiation; no transition leaves ssFreed.
enum TSingletonState : uint8_t { ssNone, ssCreating, ssAlive, ssFreeing, ssFreed };

inline constexpr const char* SSingletonMovingOut =
    "It is not wise to talk to me while I'm moving out of here!";
inline constexpr const char* SSingletonGone = "You are too late, as I'm already gone...";
inline constexpr const char* SSingletonRecursive = "It's me again, so big problem here...";
inline constexpr const char* SSingletonFreedTwice = "This singleton has already been freed!";

// One process-wide instance of T, created on first use and freed once. Facades
// derive from an instantiation and forward to Instance(). Every instantiation has
// storage of its own.
//
// The service shut-down calls FreeInstance. Whatever is still alive when the
// process ends is freed by the storage's destructor, which never raises: at that
// point nobody could catch it.
template <typename T>
class TSingleton {
public:
    static T* Instance() {
        Store& store = Storage();
        // A caller that slipped past these tests while another thread was freeing
        // meets them again under the lock below, so a freed service is never built anew.
        CheckNotGone(store.State.load());
        std::lock_guard<std::recursive_mutex> lock(store.Lock);
        if (!store.Object) {
            CheckNotGone(store.State.load());
            // Still creating means T's constructor failed earlier or asks for itself.
            if (store.State.load() == ssCreating) throw Exception(SSingletonRecursive);
            store.State = ssCreating;
            store.Object = std::make_unique<T>();
            store.State = ssAlive;
        }
        return store.Object.get();
    }

    static void FreeInstance() {
        Store& store = Storage();
        if (!store.Live.exchange(false)) throw Exception(SSingletonFreedTwice);
        std::lock_guard<std::recursive_mutex> lock(store.Lock);
        store.Release();
    }

    static TSingletonState State() { return Storage().State.load(); }

protected:
    TSingleton() = default;

private:
    struct Store {
        std::recursive_mutex Lock;
        std::unique_ptr<T> Object;
        std::atomic<TSingletonState> State{ssNone};
        std::atomic<bool> Live{true};

        void Release() {
            if (State.load() == ssFreed || !Object) return;
            State = ssFreeing;
            Object.reset();
            State = ssFreed;
        }
        ~Store() {
            std::lock_guard<std::recursive_mutex> lock(Lock);
            Release();
        }
    };

    static Store& Storage() {
        static Store store;
        return store;
    }

    static void CheckNotGone(TSingletonState aState) {
        if (aState == ssFreeing) throw Exception(SSingletonMovingOut);
        if (aState == ssFreed) throw Exception(SSingletonGone);
    }
};

}  // namespace qm
