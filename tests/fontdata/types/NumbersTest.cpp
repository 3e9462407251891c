/*
 * Pins down the numeric helpers at the inputs where rounding, saturation and bit indexing could go
 * wrong. Rounding is tested under two rules: MulDivRound sends exact halves away from zero, while
 * the F2Dot14 helpers send them to the even neighbour. The tests share no state and can run in any
 * order.
 */
#include "fontdata/types/Numbers.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(NumbersTest, MulDivRoundRoundsHalvesAwayFromZero) {
    struct Case {
        int32_t A, B, C, Result;
    };
    // The result is -1 when the divisor is 0, whatever the product. Of the plain cases, 3 * 1 / 2
    // = 1.5 gives 2, and 5 * 1 / 4 = 1.25 gives 1.
    const std::vector<Case> cases{
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {3, -1, 2, -2},
        {-3, -1, -2, -2},
        {5, 1, 4, 1},
        {-5, 1, 4, -1},
        {7, 1, 4, 2},
        {1, 1, 0, -1},
        {0, 5, 0, -1},
        {1000000, 1000000, 3, 2147483647},  // saturates
        {46341, 46341, 2, 1073744141},      // product beyond 32 bits, exact half
        {2147483647, 2147483647, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " * " << c.B << " / " << c.C);
        EXPECT_EQ(MulDivRound(c.A, c.B, c.C), c.Result);
    }
}

TEST(NumbersTest, F2Dot14LimitsRoundHalfToEven) {
    struct Case {
        double Value;
        bool Fits;
    };
    const std::vector<Case> cases{
        {1.99993896484375, true},  // 32767 / 16384
        {2.0, false},
        {32767.5 / 16384, false},  // half rounds to the even 32768
        {32766.5 / 16384, true},   // half rounds to the even 32766
        {-2.0, true},
        {-32768.5 / 16384, true},  // half rounds to the even -32768
        {-32769.5 / 16384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(IsF2Dot14(c.Value), c.Fits);
    }
    // Both sides are compared after rounding to units of 1/16384: 0.5 is 8192 units, 8192.4 rounds
    // to 8192 and counts as equal, 8192.6 rounds to 8193 and does not.
    EXPECT_TRUE(GreaterOrEqualF2Dot14(0.5, 0.5 + 0.4 / 16384));
    EXPECT_FALSE(GreaterOrEqualF2Dot14(0.5, 0.5 + 0.6 / 16384));
    EXPECT_TRUE(LessOrEqualF2Dot14(0.5 + 0.4 / 16384, 0.5));
    EXPECT_FALSE(LessOrEqualF2Dot14(0.5 + 0.6 / 16384, 0.5));
}

TEST(NumbersTest, NumericClampsAndBits) {
    EXPECT_EQ(ClampToWord(-1), 0);
    EXPECT_EQ(ClampToWord(70000), 65535);
    EXPECT_EQ(ClampToSmallInt(-40000), -32768);
    EXPECT_EQ(ClampToSmallInt(40000), 32767);
    EXPECT_TRUE(IsInt8(-128));
    EXPECT_FALSE(IsInt8(128));
    EXPECT_TRUE(IsUInt32(4294967295LL));
    EXPECT_FALSE(IsUInt32(4294967296LL));
    EXPECT_FALSE(IsUInt32(-1));
    EXPECT_EQ(SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(SetBit(0, 33), 2u);  // modulo 32
    // Index -1 wraps to bit 31, just as 63 does below.
    EXPECT_EQ(SetBit(0, -1), 0x80000000u);
    EXPECT_TRUE(IsBitSet(0x80000000u, 63));
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
    EXPECT_EQ(ChangeBit(1, 1, true), 3u);
    EXPECT_EQ(ChangeBit(3, 32, false), 2u);
    EXPECT_EQ(CompareBoolean(false, true), -1);
    // The comparison has no tolerance, so a difference of 1e-12 already orders the values.
    EXPECT_EQ(CompareDouble(1.0, 1.0 + 1e-12), -1);
}

}  // namespace
}  // namespace qm
