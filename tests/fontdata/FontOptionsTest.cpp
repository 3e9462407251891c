/*
 * Pins how a stored export setting number becomes an enum value: 1 to 4 each pick their own
 * choice, and 0 and 5, just outside that range, give evVariable.
 */
#include "fontdata/FontOptions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FontOptionsTest, ExportVarSettingSwapsTheLastTwo) {
    EXPECT_EQ(ExportVarFromSetting(1), evAllMasters);
    EXPECT_EQ(ExportVarFromSetting(2), evAllInstances);
    EXPECT_EQ(ExportVarFromSetting(3), evSingleInstance);
    EXPECT_EQ(ExportVarFromSetting(4), evFromAxisValues);
    EXPECT_EQ(ExportVarFromSetting(0), evVariable);
    EXPECT_EQ(ExportVarFromSetting(5), evVariable);
}

}  // namespace
}  // namespace qm
