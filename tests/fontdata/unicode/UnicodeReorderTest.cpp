#include <gtest/gtest.h>

#include <vector>

#include "fontdata/NumericLists.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// Reorders with the carried character data as the global instance.
class UnicodeReorder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sNames = new TUnicodeNames;
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("UnicodeData.txt")));
        sNames->LoadFromStream(stream);
    }
    static void TearDownTestSuite() {
        delete sNames;
        sNames = nullptr;
    }
    void SetUp() override {
        fSaved = UnicodeNames;
        UnicodeNames = sNames;
    }
    void TearDown() override { UnicodeNames = fSaved; }

    static TStableIntegerList ListOf(const std::vector<int32_t>& aCodePoints) {
        TStableIntegerList list;
        for (size_t i = 0; i < aCodePoints.size(); ++i)
            list.Add(TStableInteger::Create(aCodePoints[i], int32_t(i)));
        return list;
    }
    static std::vector<int32_t> Values(const TStableIntegerList& aList) {
        std::vector<int32_t> values;
        for (qsizetype i = 0; i < aList.Count(); ++i)
            values.push_back(aList[i].Value);
        return values;
    }
    static std::vector<int32_t> Indexes(const TStableIntegerList& aList) {
        std::vector<int32_t> indexes;
        for (qsizetype i = 0; i < aList.Count(); ++i)
            indexes.push_back(aList[i].Index);
        return indexes;
    }

    static TUnicodeNames* sNames;
    TUnicodeNames* fSaved = nullptr;
};

TUnicodeNames* UnicodeReorder::sNames = nullptr;

using V = std::vector<int32_t>;

}  // namespace

TEST_F(UnicodeReorder, NFCReorderSortsEachRunOfMarks) {
    struct Case {
        V Input;
        V Expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x61}, {0x61}},
        // acute (230) and dot below (220) after a: dot below first
        {{0x61, 0x301, 0x323}, {0x61, 0x323, 0x301}},
        // equal classes keep their order
        {{0x61, 0x301, 0x300, 0x323}, {0x61, 0x323, 0x301, 0x300}},
        // starters stay; marks never cross them
        {{0x301, 0x61, 0x308, 0x327, 0x62, 0x301, 0x323},
         {0x301, 0x61, 0x327, 0x308, 0x62, 0x323, 0x301}},
        // a code point without a record (U+0378 unassigned) is a starter
        {{0x61, 0x301, 0x378, 0x301, 0x323}, {0x61, 0x301, 0x378, 0x323, 0x301}},
        // Arabic: shadda (33) after kasra (32), fatha (30) first
        {{0x628, 0x651, 0x650, 0x64E}, {0x628, 0x64E, 0x650, 0x651}},
    };
    for (const Case& c : cases) {
        TStableIntegerList list = ListOf(c.Input);
        NFCReorder(list);
        EXPECT_EQ(Values(list), c.Expected);
    }
}

TEST_F(UnicodeReorder, NFCReorderKeepsIndexesWithTheirValues) {
    TStableIntegerList list = ListOf({0x61, 0x301, 0x323, 0x62});
    NFCReorder(list);
    EXPECT_EQ(Indexes(list), (V{0, 2, 1, 3}));
}

TEST_F(UnicodeReorder, NFCReorderWithoutCharacterData) {
    UnicodeNames = nullptr;
    TStableIntegerList list = ListOf({0x61, 0x301, 0x323});
    NFCReorder(list);
    EXPECT_EQ(Values(list), (V{0x61, 0x301, 0x323})) << "everything counts as a starter";
}

TEST_F(UnicodeReorder, ArabicMarks) {
    struct Case {
        V Input;
        V Expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x628}, {0x628}},
        // shadda (33) to the front of the marks
        {{0x628, 0x64E, 0x651}, {0x628, 0x651, 0x64E}},
        {{0x628, 0x651, 0x650, 0x651}, {0x628, 0x651, 0x651, 0x650}},
        // a 230 modifier mark (hamza above) moves before the shadda
        {{0x628, 0x651, 0x654}, {0x628, 0x654, 0x651}},
        // consecutive modifier marks keep their order
        {{0x628, 0x651, 0x6E7, 0x654, 0x670}, {0x628, 0x6E7, 0x654, 0x651, 0x670}},
        // only the leading modifier marks of a run of the class move: after
        // maddah (230, no modifier) hamza above stays
        {{0x628, 0x651, 0x653, 0x654}, {0x628, 0x651, 0x653, 0x654}},
        // a mark of another class re-enables moving
        {{0x628, 0x653, 0x670, 0x654}, {0x628, 0x654, 0x653, 0x670}},
        // 220 modifier marks (hamza below) end up ahead of the 230 ones
        {{0x628, 0x651, 0x654, 0x655}, {0x628, 0x655, 0x654, 0x651}},
    };
    for (const Case& c : cases) {
        TStableIntegerList list = ListOf(c.Input);
        ReorderArabicMarks(list);
        EXPECT_EQ(Values(list), c.Expected);
        if (!c.Input.empty()) {
            EXPECT_EQ(list[0].Index, -1) << "the base is marked";
        }
    }
}
