/*
 * Checks that a base value is reported only once SetBase has been called, and that Init undoes
 * this.
 */
#include "fontdata/types/GlyphModel.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(GlyphModelTest, GlyphMetricsBaseCountsOnlyWhenSetAndInitKeepsTheSuffix) {
    TGlyphMetrics metrics;
    metrics.BaseR = 40;
    EXPECT_EQ(metrics.Base(), 0);
    metrics.SetBase(-12);
    metrics.SetCap(700);
    EXPECT_EQ(metrics.Base(), -12);
    metrics.Suffix = QStringLiteral(".sc");
    metrics.Init();
    // Writing the field directly again shows that Init cleared the set state too.
    metrics.BaseR = 40;
    EXPECT_EQ(metrics.Base(), 0);
    EXPECT_TRUE(metrics.fMetricsOrigin.IsEmpty());
    EXPECT_EQ(metrics.Suffix, ".sc");
}

}  // namespace
}  // namespace qm
