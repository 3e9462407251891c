#pragma once

#include <cstdint>
#include <memory>
#include <utility>

// Shared ownership with the count inside the object. The boolean engine hands
// its working points and contours around as plain pointers (segments, cross
// records, walks) and lets several contours and lists hold one object; with
// the count in the object, any plain pointer can become one more holder.

namespace qm {

template <typename T>
class TCountedPtr;

// The base of an object held through TCountedPtr. A copy starts unheld.
class TCounted {
public:
    // How many holders the object has.
    int32_t RefCount() const { return fRefCount; }

protected:
    TCounted() = default;
    TCounted(const TCounted&) {}
    TCounted& operator=(const TCounted&) { return *this; }
    ~TCounted() = default;

private:
    template <typename T>
    friend class TCountedPtr;
    int32_t fRefCount = 0;
};

// One holder of a TCounted object; the last holder to let go frees it. Not
// thread-safe: the engine runs on one thread.
template <typename T>
class TCountedPtr {
public:
    TCountedPtr() = default;
    // One more holder of aObject, which may already have others.
    explicit TCountedPtr(T* aObject) : fObject(aObject) { Hold(); }
    explicit TCountedPtr(std::unique_ptr<T> aObject) : fObject(aObject.release()) { Hold(); }
    TCountedPtr(const TCountedPtr& aOther) : fObject(aOther.fObject) { Hold(); }
    TCountedPtr(TCountedPtr&& aOther) noexcept : fObject(std::exchange(aOther.fObject, nullptr)) {}
    TCountedPtr& operator=(TCountedPtr aOther) noexcept {
        std::swap(fObject, aOther.fObject);
        return *this;
    }
    ~TCountedPtr() { reset(); }

    template <typename... Args>
    static TCountedPtr Make(Args&&... aArgs) {
        return TCountedPtr(std::make_unique<T>(std::forward<Args>(aArgs)...));
    }

    T* get() const { return fObject; }
    T* operator->() const { return fObject; }
    T& operator*() const { return *fObject; }
    explicit operator bool() const { return fObject != nullptr; }
    friend bool operator==(const TCountedPtr& a, const TCountedPtr& b) {
        return a.fObject == b.fObject;
    }

    void reset() {
        T* object = std::exchange(fObject, nullptr);
        if (object != nullptr && --Count(object) == 0) delete object;
    }

private:
    static int32_t& Count(T* aObject) { return static_cast<TCounted*>(aObject)->fRefCount; }
    void Hold() {
        if (fObject != nullptr) ++Count(fObject);
    }

    T* fObject = nullptr;
};

}  // namespace qm
