// The counted pointer of the boolean engine: holders, hand-over from a
// unique_ptr and a plain pointer, and freeing by the last holder.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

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
        // More holders, kept in a list as the engine's contours keep their
        // points; a plain pointer becomes one more holder.
        std::vector<TCountedPtr<TTracked>> holders;
        holders.push_back(first);
        holders.emplace_back(first.get());
        EXPECT_EQ(first->RefCount(), 3);
        // A move hands the hold over.
        holders.push_back(std::move(holders[0]));
        EXPECT_FALSE(holders[0]);
        EXPECT_EQ(first->RefCount(), 3);
    }
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(freed, 0);
    std::vector<TCountedPtr<TTracked>> others;
    others.emplace_back(std::make_unique<TTracked>(freed));
    // Taking another object lets go of the first.
    first = others[0];
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(others[0]->RefCount(), 2);
    others.clear();
    first.reset();
    EXPECT_EQ(freed, 2);
    first.reset();
    EXPECT_EQ(freed, 2);
}

TEST(CountedPointer, ACopyOfAnObjectStartsWithoutHolders) {
    int freed = 0;
    std::vector<TCountedPtr<TTracked>> holders;
    holders.push_back(TCountedPtr<TTracked>::Make(freed));
    holders.push_back(holders[0]);
    TTracked copy(*holders[0]);
    EXPECT_EQ(copy.RefCount(), 0);
    EXPECT_EQ(holders[0]->RefCount(), 2);
}

}  // namespace
