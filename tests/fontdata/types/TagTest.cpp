/*
 * Tags keep their real length, so a three-character tag differs from its space-padded form; longer
 * input is cut.
 */
#include "fontdata/types/Tag.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TagTest, TagsKeepAtMostFourCharacters) {
    EXPECT_EQ(TTag("cvt").Length(), 3);
    EXPECT_NE(TTag("cvt"), TTag("cvt "));
    EXPECT_EQ(TTag("glyphs"), TTag("glyp"));
    EXPECT_EQ(TTag(QByteArray("TSI\xA9")).ToByteArray(), QByteArray("TSI\xA9"));
}

}  // namespace
}  // namespace qm
