/*
 * Checks that InitEx derives the pen width from its argument and resets the node flag.
 */
#include "fontdata/types/DrawingOptions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DrawingOptionsTest, InitExScalesThePenAndKeepsTheSlant) {
    TOutlineDrawOptions options;
    options.SlantAngle = 12;
    options.ShowNodes = true;
    options.InitEx(96);
    EXPECT_EQ(options.GlyphOutlineMode, gomFMX_Winding);
    EXPECT_EQ(options.PenWidth, 1.0f);
    EXPECT_EQ(options.SlantAngle, 12);
    EXPECT_FALSE(options.ShowNodes);
    // Tripling 96 gives 2.1 rather than 3, so the width is not proportional.
    options.InitEx(288);
    EXPECT_NEAR(options.PenWidth, 2.1f, 1e-6);
}

}  // namespace
}  // namespace qm
