/*
 * Exercises a list of code points that is read from and written to text such as "65-67, 70". A
 * process-wide value style decides how numbers without a prefix are read and how numbers are
 * written, so parsing and formatting must run under the same style to get the same list back.
 * Tests that set the style use the fixture, which restores it afterwards. The remaining tests
 * cover visible characters taken from a string, duplicates, sorting and display text for single
 * code points.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/ValueFormat.h"
#include "fontdata/CharacterSelection.h"

namespace qm {
namespace {

// Copies into a standard vector so that EXPECT_EQ compares order and duplicates as well as
// membership.
std::vector<int32_t> Values(const TIntegerList& aList) {
    return std::vector<int32_t>(aList.begin(), aList.end());
}

TCharacterSelection Selection(std::initializer_list<int32_t> aValues) {
    TCharacterSelection selection;
    for (const int32_t value : aValues)
        selection.Add(value);
    return selection;
}

// Every test runs in a chosen value style and leaves the process-wide one as it was.
class CharacterSelectionTest : public ::testing::Test {
protected:
    // GoogleTest creates a fixture object per test and runs TearDown even after a failed ASSERT,
    // so a style set in a loop cannot leak into the next test.
    void SetUp() override { fSavedStyle = CodepointStyle(); }
    void TearDown() override { SetCodepointStyle(fSavedStyle); }

private:
    uint8_t fSavedStyle = 1;
};

struct ParseCase {
    const char* Text;
    uint8_t Style;
    std::vector<int32_t> Expected;
};

// The style decides only about bare numbers here: "41" is decimal 41 in style 1 but 0x41 in style
// 3, while "$41" reads as 65 in styles 0 and 1. Ranges are expanded, order and repeats are kept as
// typed, and empty or blank text succeeds with an empty list.
TEST_F(CharacterSelectionTest, ParsesValidText) {
    const ParseCase cases[] = {
        {"65-67, 70", 0, {65, 66, 67, 70}},
        {"65-67 70", 0, {65, 66, 67, 70}},
        {"  65,  66  ", 0, {65, 66}},
        {"$41-$43", 0, {65, 66, 67}},
        {"$41-$43", 1, {65, 66, 67}},
        {"0x41", 0, {65}},
        {"0x41-0x42,$43", 2, {65, 66, 67}},
        {"41", 1, {41}},
        {"41-43, 1F600", 3, {0x41, 0x42, 0x43, 0x1F600}},
        {"65-65", 0, {65}},
        {"0", 0, {0}},
        {"$10FFFF", 0, {0x10FFFF}},
        {"", 0, {}},
        {"   ", 0, {}},
        {"67, 65, 67", 0, {67, 65, 67}},
    };
    for (const ParseCase& c : cases) {
        SetCodepointStyle(c.Style);
        TCharacterSelection selection;
        ASSERT_TRUE(selection.TryAssignCharactersEx(QString::fromUtf8(c.Text))) << c.Text;
        EXPECT_EQ(Values(selection), c.Expected) << c.Text << " style " << int(c.Style);
    }
}

// Kept lists the values that stay in the selection after the failure, so callers cannot assume
// that a failed parse leaves it empty.
struct ErrorCase {
    const char* Text;
    uint8_t Style;
    const char* Message;
    std::vector<int32_t> Kept;
};

// The quoted text starts at the item being read, not at the start of the input: "65, $D800"
// reports [$D800]. It stops after 16 characters, as the 20-digit number shows, and trailing blanks
// are dropped. A range with a bad end adds nothing, not even its start, so "65-$D800" keeps an
// empty list. The emoji is quoted whole although it takes two UTF-16 units.
TEST_F(CharacterSelectionTest, BadTextGivesItsMessageAndKeepsWhatWasRead) {
    const ErrorCase cases[] = {
        {"0X41", 0, "Unexpected character [X] near [0X41].", {}},
        {"65,", 0, "Unexpected end of content [65,].", {65}},
        {"65, 66-67,  ", 0, "Unexpected end of content [66-67,].", {65, 66, 67}},
        {"66-65", 0, "Invalid end of range [66-65].", {}},
        {"65;66", 0, "Unexpected character [;] near [65;66].", {}},
        {"55296", 0, "Invalid code-point [55296].", {}},
        {"65, $D800", 0, "Invalid code-point [$D800].", {65}},
        {"$110000", 0, "Invalid code-point [$110000].", {}},
        {"65-$D800", 0, "Invalid code-point [65-$D800].", {}},
        // Numbers too large for 32 bits are invalid code points, not stray text.
        {"$FFFFFFFF, 65", 0, "Invalid code-point [$FFFFFFFF, 65].", {}},
        {"99999999999", 0, "Invalid code-point [99999999999].", {}},
        {"65 x", 0, "Unexpected character [x] near [x].", {65}},
        {"65 ,66", 0, "Unexpected character [,] near [,66].", {65}},
        {"A0", 0, "Unexpected content [A0].", {}},
        {"A0, 65", 0, "Unexpected character [,] near [A0, 65].", {}},
        {"65-x", 0, "Unexpected character [x] near [65-x].", {}},
        {"65-", 0, "Unexpected content [65-].", {}},
        {"12345678901234567890", 0, "Invalid code-point [1234567890123456].", {}},
        {"65 \xF0\x9F\x98\x80",
         0,
         "Unexpected character [\xF0\x9F\x98\x80] near [\xF0\x9F\x98\x80].",
         {65}},
    };
    for (const ErrorCase& c : cases) {
        SetCodepointStyle(c.Style);
        TCharacterSelection selection;
        EXPECT_FALSE(selection.TryAssignCharactersEx(QString::fromUtf8(c.Text))) << c.Text;
        EXPECT_EQ(Values(selection), c.Kept) << c.Text;
        try {
            // The throwing variant gets the same text, and its exception carries the message that
            // the boolean variant cannot return.
            selection.AssignCharactersEx(QString::fromUtf8(c.Text));
            // Records a failure without throwing, so the catch block is not entered and the
            // remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.Text;
        } catch (const ECharacterSelectionException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Text;
            EXPECT_EQ(e.ClassName(), QStringLiteral("ECharacterSelectionException"));
        }
    }
}

// A run must rise by one and have at least three members: 70 to 73 becomes "70-73", while the pair
// 65, 66 and the falling 67, 66, 65 are written out in full.
TEST_F(CharacterSelectionTest, ToStringExCompressesRunsOfThreeOrMore) {
    SetCodepointStyle(0);
    auto selection = Selection({65, 66, 67, 70});
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("65-67, 70"));
    selection = Selection({70, 65});
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("70, 65"));
    // Passing true sorts the selection itself and not just the text, as the check of the stored
    // values shows.
    EXPECT_EQ(selection.ToStringEx(true), QStringLiteral("65, 70"));
    EXPECT_EQ(Values(selection), (std::vector<int32_t>{65, 70}));
    selection = Selection({65, 66, 70, 71, 72, 73});
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("65, 66, 70-73"));
    selection = Selection({67, 66, 65});
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("67, 66, 65"));
    EXPECT_EQ(TCharacterSelection().ToStringEx(true), QString());

    SetCodepointStyle(1);
    selection = Selection({65, 66, 67, 0x20AC});
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("$41-$43, $20AC"));
    // The selection is not rebuilt between styles, so the style is looked up when the text is
    // made, not when values are added.
    SetCodepointStyle(2);
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("0x41-0x43, 0x20AC"));
    SetCodepointStyle(3);
    EXPECT_EQ(selection.ToStringEx(false), QStringLiteral("41-43, 20AC"));
}

TEST_F(CharacterSelectionTest, TextAndListsRoundTripInEveryValueStyle) {
    // 0xD7FF and 0xE000 are the valid neighbours of the surrogate gap. Joining them into one range
    // would take in surrogates, which the parser rejects. 0x10FFFF is the highest code point, and
    // the empty list must survive as empty text.
    const std::vector<std::vector<int32_t>> lists = {
        {65, 66, 67, 70},
        {70, 65},
        {65, 66},
        {0, 1, 2, 0xD7FF, 0xE000, 0xE001, 0x10FFFF},
        {0x1F600, 0x1F601, 0x1F602, 0x41, 0xFF},
        {},
    };
    for (uint8_t style = 0; style <= 3; ++style) {
        SetCodepointStyle(style);
        for (const auto& values : lists) {
            TCharacterSelection selection;
            for (const int32_t value : values)
                selection.Add(value);
            const QString text = selection.ToStringEx(false);
            TCharacterSelection back;
            ASSERT_TRUE(back.TryAssignCharactersEx(text)) << text.toStdString();
            EXPECT_EQ(Values(back), values) << text.toStdString() << " style " << int(style);
        }
    }
}

TEST_F(CharacterSelectionTest, AssignStringExTakesVisibleCharacters) {
    TCharacterSelection selection;
    // The space and the tab are dropped. The two bytes C3 A9 become the single value 0xE9, and the
    // four-byte emoji becomes one code point instead of two surrogates.
    selection.AssignStringEx(QString::fromUtf8("a b\t\xC3\xA9\xF0\x9F\x98\x80!"), false);
    EXPECT_EQ(Values(selection), (std::vector<int32_t>{'a', 'b', 0xE9, 0x1F600, '!'}));
    // The selection is still filled from the call above, so the result of just A and B shows that
    // assigning replaces and does not append.
    selection.AssignStringEx(QStringLiteral("AB"), true);
    EXPECT_EQ(Values(selection), (std::vector<int32_t>{'A', 'B'}));
}

TEST_F(CharacterSelectionTest, DuplicatesAndSorting) {
    auto selection = Selection({5, 3, 5, 3});
    // The result is the number of entries removed. The first occurrence of each value keeps its
    // place, so 5, 3, 5, 3 becomes 5, 3 and not 3, 5.
    EXPECT_EQ(selection.RemoveDuplicates(), 2);
    EXPECT_EQ(Values(selection), (std::vector<int32_t>{5, 3}));

    selection = Selection({5, 3, 5});
    EXPECT_EQ(selection.SortAndRemoveDuplicates(), 1);
    EXPECT_EQ(Values(selection), (std::vector<int32_t>{3, 5}));

    selection = Selection({5});
    EXPECT_EQ(selection.RemoveDuplicates(), 0);
    EXPECT_EQ(selection.SortAndRemoveDuplicates(), 0);

    auto a = Selection({3, 1, 2});
    auto b = Selection({2, 3, 1});
    // Order does not affect the match, but the argument is sorted in place to find it. Callers
    // that need the original order must pass a copy.
    EXPECT_TRUE(a.MatchesEx(b));
    EXPECT_EQ(Values(b), (std::vector<int32_t>{1, 2, 3}));
    auto c = Selection({1, 2});
    EXPECT_FALSE(a.MatchesEx(c));
}

TEST(CodepointToDisplayString, ShowsCharactersAndSymbolCodes) {
    const QString smiley = CodepointToDisplayString(false, 0x1F600);
    // Must be an ASSERT, since the next two lines index into the string. The pair comes from
    // 0x1F600 - 0x10000 = 0xF600: the upper ten bits 0x3D give 0xD83D and the lower ten bits 0x200
    // give 0xDE00.
    ASSERT_EQ(smiley.size(), 2);
    EXPECT_EQ(smiley[0].unicode(), 0xD83D);
    EXPECT_EQ(smiley[1].unicode(), 0xDE00);
    EXPECT_EQ(CodepointToDisplayString(false, 0x41), QStringLiteral("A"));
    EXPECT_EQ(CodepointToDisplayString(false, -1), QStringLiteral(" "));
    // With true, the symbol range at 0xF000 is mapped down: 0xF041 shows as 0x41, "A". 0xF0A0 and
    // 0xF01F come down to a no-break space and a control code, and give empty text.
    EXPECT_EQ(CodepointToDisplayString(true, 0xF041), QStringLiteral("A"));
    EXPECT_EQ(CodepointToDisplayString(true, 0xF0A0), QString());
    EXPECT_EQ(CodepointToDisplayString(true, 0xF01F), QString());
}

}  // namespace
}  // namespace qm
