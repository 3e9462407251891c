// The counted pointer of the boolean engine: holders, hand-over from a
// unique_ptr and a plain pointer, and freeing by the last holder.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "outline/boolean/CountedPointer.h"

using namespace qm;

namespace {

class TTracked : public TCounted {
public:
    explicit TTracked(int& aFreed) : fFreed(aFreed) {}
    TTracked(const TTracked&) = default;
    ~TTracked() { ++fFreed; }

private:
    int& fFreed;
};

TEST(CountedPointer, TheLastHolderFreesTheObjectOnce) {
    int freed = 0;
    TCountedPtr<TTracked> first = TCountedPtr<TTracked>::Make(freed);
    EXPECT_EQ(first->RefCount(), 1);
    {
        TCountedPtr<TTracked> copy = first;
        // A plain pointer becomes one more holder.
        TCountedPtr<TTracked> fromPlain(first.get());
        EXPECT_EQ(first->RefCount(), 3);
        TCountedPtr<TTracked> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(first->RefCount(), 3);
    }
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(freed, 0);
    TCountedPtr<TTracked> other(std::make_unique<TTracked>(freed));
    first = other;
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(other->RefCount(), 2);
    other.reset();
    first.reset();
    EXPECT_EQ(freed, 2);
    first.reset();
    EXPECT_EQ(freed, 2);
}

TEST(CountedPointer, ACopyOfAnObjectStartsWithoutHolders) {
    int freed = 0;
    TCountedPtr<TTracked> held = TCountedPtr<TTracked>::Make(freed);
    TCountedPtr<TTracked> second = held;
    TTracked copy(*held);
    EXPECT_EQ(copy.RefCount(), 0);
    EXPECT_EQ(held->RefCount(), 2);
}

}  // namespace
