// The address map against a standard map over the same keys: addresses that
// share their low bits (array elements, heap blocks) and the nil key.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "rtl/PointerMap.h"

using namespace qm;

TEST(PointerMap, AgreesWithAStandardMapThroughGrowth) {
    // Elements 16 bytes apart and separate heap blocks: keys that differ only
    // in the bits a poor hash throws away.
    struct TWide {
        char Bytes[16];
    };
    std::vector<TWide> elements(3000);
    std::vector<std::unique_ptr<int>> blocks;
    for (int i = 0; i < 500; ++i)
        blocks.push_back(std::make_unique<int>(i));
    std::vector<const void*> keys;
    for (const TWide& element : elements)
        keys.push_back(&element);
    for (const auto& block : blocks)
        keys.push_back(block.get());
    keys.push_back(nullptr);

    TPointerMap<void, int> map;
    std::map<const void*, int> expected;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Every third key is set twice: the second value wins, the size stays.
        map[keys[i]] = int(i);
        expected[keys[i]] = int(i);
        if (i % 3 == 0) {
            EXPECT_FALSE(map.Insert(keys[i]));
            map[keys[i]] = -int(i);
            expected[keys[i]] = -int(i);
        }
    }
    EXPECT_EQ(map.Size(), expected.size());
    for (const auto& [key, value] : expected) {
        const int* found = map.Find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    std::map<const void*, int> visited;
    map.ForEach([&](const void* aKey, int aValue) { visited[aKey] = aValue; });
    EXPECT_EQ(visited, expected);
    // Keys never entered are not found, nor is nil in a map without it.
    TWide outside;
    EXPECT_EQ(map.Find(&outside), nullptr);
    const TPointerMap<void, int> empty;
    EXPECT_EQ(empty.Find(nullptr), nullptr);
    EXPECT_EQ(empty.Find(&outside), nullptr);
}

TEST(PointerHash, SpreadsAlignedAddressesOverEveryGroup) {
    // 64 groups for 4096 consecutive 16-byte elements: every group is used
    // and none holds more than twice its share.
    struct TWide {
        char Bytes[16];
    };
    std::vector<TWide> elements(4096);
    std::vector<int> groups(64);
    for (const TWide& element : elements)
        ++groups[PointerHash(&element, 6)];
    for (int count : groups) {
        EXPECT_GT(count, 0);
        EXPECT_LE(count, 2 * 4096 / 64);
    }
    EXPECT_EQ(PointerHash(&elements[7], 0), 0u);
}
