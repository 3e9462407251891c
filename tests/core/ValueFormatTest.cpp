/*
 * Checks the conversion of code points and floating-point numbers to text and back. Code points
 * depend on a global style from 0 to 3, numbers on the global FormatSettings; the fixture saves
 * both and restores them after each test. Several tests switch to a decimal comma first, so that
 * invariant functions, which must keep to the point, can be told from those that follow the user.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ValueFormat.h"
#include "rtl/Exceptions.h"

using namespace qm;

namespace {

// Every test starts from the default code-point style and the invariant user
// settings, and leaves them so.
class ValueFormat : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept as a copy, since FormatSettings gives access to the shared settings that the tests
        // change in place.
        fSavedSettings = FormatSettings();
        fSavedStyle = CodepointStyle();
        SetCodepointStyle(1);
    }
    void TearDown() override {
        FormatSettings() = fSavedSettings;
        SetCodepointStyle(fSavedStyle);
    }

    static void UseCommaSeparator() {
        FormatSettings().DecimalSeparator = u',';
        // The point now separates thousands, so a function that wrongly used the user's settings
        // would not read it as a decimal point.
        FormatSettings().ThousandSeparator = u'.';
    }

private:
    TFormatSettings fSavedSettings;
    uint8_t fSavedStyle = 1;
};

}  // namespace

TEST_F(ValueFormat, SafeFormatTurnsErrorsIntoText) {
    EXPECT_EQ(SafeFormat("x=%d", {5}), "x=5");
    EXPECT_EQ(SafeFormat("%d", {"a"}),
              "Format raised an EConvertError exception for %d Message: Format '%d' invalid or "
              "incompatible with argument");
    // One argument serves the first %s; the second finds none, and the error comes back as text
    // instead of being raised.
    EXPECT_EQ(SafeFormat("%s %s", {"a"}),
              "Format raised an EConvertError exception for %s %s Message: No argument for format "
              "'%s %s'");
}

TEST_F(ValueFormat, CodepointDisplayPerStyle) {
    // Style 0 is decimal, 1 puts $ before hex, 2 puts 0x and 3 nothing. Hex has two digits up to
    // 255 and at least four from 256 on: 255 gives FF, 256 gives 0100, and 0x1F600 keeps its five.
    // In hex, -1 shows as its 32-bit pattern.
    const struct {
        uint8_t style;
        int64_t codepoint;
        const char* expected;
    } cases[] = {
        {1, 65, "$41"},         {1, 8364, "$20AC"},        {0, 65, "65"},
        {0, 8364, "8364"},      {2, 65, "0x41"},           {3, 65, "41"},
        {1, 0, "$00"},          {1, 255, "$FF"},           {1, 256, "$0100"},
        {1, 0x1F600, "$1F600"}, {2, 0x10FFFF, "0x10FFFF"}, {0, -1, "-1"},
        {1, -1, "$FFFFFFFF"},
    };
    for (const auto& c : cases) {
        SetCodepointStyle(c.style);
        EXPECT_EQ(CodepointToStr(c.codepoint), c.expected) << int(c.style) << " " << c.codepoint;
    }
}

TEST_F(ValueFormat, StyleQueries) {
    const char* prefixes[] = {"", "$", "0x", ""};
    for (uint8_t style = 0; style < 4; ++style) {
        SetCodepointStyle(style);
        EXPECT_EQ(IsHexCodepointStyle(), style != 0);
        EXPECT_EQ(CodepointHexPrefix(), prefixes[style]);
    }
}

TEST_F(ValueFormat, CodepointRanges) {
    EXPECT_EQ(CodepointRangeToStr(65, 65), "$41");
    // An end below the start counts as no range: only the start, 66 or hex 42, is shown.
    EXPECT_EQ(CodepointRangeToStr(66, 65), "$42");
    EXPECT_EQ(CodepointRangeToStr(65, 90), "$41-$5A");
    SetCodepointStyle(0);
    EXPECT_EQ(CodepointRangeToStr(65, 90), "65-90");
}

TEST_F(ValueFormat, StrToCodepointPerStyle) {
    // Bare digits are decimal in styles 0 to 2 and hex in style 3, where "41" is 4 * 16 + 1 = 65.
    // A $ or 0x prefix means hex in style 1 as well. Blanks around the number are accepted; what
    // cannot be read gives -1.
    const struct {
        uint8_t style;
        const char* text;
        int32_t expected;
    } cases[] = {
        {0, "41", 41},   {1, "41", 41},   {2, "41", 41},   {3, "41", 65},   {1, "$41", 65},
        {1, "0x41", 65}, {3, "$41", 65},  {3, "0x41", 65}, {3, "0X41", 65}, {3, "FF", 255},
        {0, " 65 ", 65}, {0, "abc", -1},  {3, "xyz", -1},  {0, "", -1},     {3, "", -1},
        {1, "$", -1},    {0, "12 3", -1}, {0, "1.5", -1},
    };
    for (const auto& c : cases) {
        SetCodepointStyle(c.style);
        EXPECT_EQ(StrToCodepoint(c.text), c.expected) << int(c.style) << " '" << c.text << "'";
    }
}

TEST_F(ValueFormat, IntToStrOrEmpty) {
    EXPECT_EQ(IntToStrOrEmpty(5), "5");
    EXPECT_EQ(IntToStrOrEmpty(0), "0");
    // Here -1 stands for no value, while 0 is a value and is shown.
    EXPECT_EQ(IntToStrOrEmpty(-1), "");
}

TEST_F(ValueFormat, InvariantTextIgnoresTheUserSeparator) {
    UseCommaSeparator();
    // Results are rounded to ten decimals and lose trailing zeros: 2 to the power -11 is
    // 0.00048828125 and becomes 0.0004882813. A negative number that rounds to zero loses its
    // sign.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.5, "0.5"},
        {1.0, "1"},
        {std::ldexp(1.0, -11), "0.0004882813"},
        {123.456, "123.456"},
        {1234567.25, "1234567.25"},
        {-0.00000000001, "0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrInvariant(c.value), c.expected) << c.value;
}

TEST_F(ValueFormat, DisplayTextUsesTheUserSeparator) {
    UseCommaSeparator();
    EXPECT_EQ(FloatToDisplayStr(false, 1.234), "1,23");
    EXPECT_EQ(FloatToDisplayStr(false, 1.0), "1");
    // The user's thousand separator is not inserted.
    EXPECT_EQ(FloatToDisplayStr(false, 1234.5), "1234,5");
    // True asks for up to five decimals, false for up to two.
    EXPECT_EQ(FloatToDisplayStr(true, 1.234567), "1,23457");
    EXPECT_EQ(FloatToDisplayStr(true, -0.000001), "0");
}

TEST_F(ValueFormat, PointSettingsFollowTheUserSettings) {
    UseCommaSeparator();
    FormatSettings().CurrencyString = "EUR";
    const TFormatSettings& point = PointFormatSettings();
    EXPECT_EQ(point.DecimalSeparator, u'.');
    // Only the decimal separator is replaced. The thousand separator is taken over from the user
    // even when it is a point as well.
    EXPECT_EQ(point.ThousandSeparator, u'.');
    EXPECT_EQ(point.CurrencyString, "EUR");
    FormatSettings().ThousandSeparator = u' ';
    // A new call picks up settings changed since the last one.
    EXPECT_EQ(PointFormatSettings().ThousandSeparator, u' ');
    EXPECT_EQ(FormatSettings().DecimalSeparator, u',') << "the user's settings stay as they are";
}

TEST_F(ValueFormat, TextToFloat) {
    UseCommaSeparator();
    double value = 0;
    EXPECT_TRUE(TryStrToFloatLocal("1,5", value));
    EXPECT_EQ(value, 1.5);
    // With the comma as decimal separator the point is refused, not skipped as a thousand
    // separator.
    EXPECT_FALSE(TryStrToFloatLocal("1.5", value));
    EXPECT_TRUE(TryStrToFloatInvariant(" 2.25 ", value));
    EXPECT_EQ(value, 2.25);
    EXPECT_FALSE(TryStrToFloatInvariant("1,5", value));
    EXPECT_EQ(StrToFloatInvariant("-3e2"), -300);
    // The same bad text raises here, while the variant with a default returns 7.
    EXPECT_THROW(StrToFloatInvariant("abc"), EConvertError);
    EXPECT_EQ(StrToFloatDefInvariant("abc", 7), 7);
    EXPECT_EQ(StrToFloatDefInvariant("0.5", 7), 0.5);
}
