/*
 * Runs a table of string pairs through CompareTextLogical and checks which of the two orders
 * first.
 */
#include <gtest/gtest.h>

#include "rtl/StrUtils.h"

using namespace qm;

namespace {

TEST(LogicalCompareTest, DigitRunsCompareByValueAndCaseIsIgnored) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    // Runs of equal value do not tie when one has leading zeros: ss02 comes before ss2.
    const Case cases[] = {
        {"kern2", "kern10", -1}, {"kern10", "kern2", 1}, {"Kern", "kern", 0}, {"liga", "Kern", 1},
        {"ss02", "ss2", -1},     {"a9b", "a10a", -1},    {"", "a", -1},       {"abc", "ab", 1},
        {"x007", "x7", -1},      {"cv99", "cv100", -1},  {"2", "a", -1},      {"same", "same", 0},
    };
    for (const Case& c : cases) {
        const int result = CompareTextLogical(QString::fromLatin1(c.A), QString::fromLatin1(c.B));
        // Reduces the result to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A << " " << c.B;
    }
}

}  // namespace
