/*
 * Checks how a page number becomes an address, how the optional query is appended, and how opening
 * a page reaches the desktop. The address tests compare returned strings only. The last test puts
 * a recording lambda in place of the launcher, so that no browser starts and the launcher's result
 * can be chosen.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/desktop/WebPages.h"
#include "core/system/SystemUtils.h"

namespace qm {
namespace {

TEST(WebPages, AddressesOfThePages) {
    struct Case {
        uint8_t Page;
        const char* Address;
    };
    const std::vector<Case> cases = {
        {0, "https://www.orvanta.com/"},
        {1, "https://www.orvanta.com/support"},
        {2, "https://www.orvanta.com/company/news"},
        {5, "https://www.orvanta.com/download"},
        {6, "https://www.orvanta.com/officialdownload.html"},
        {7, "https://forum.orvanta.com/"},
        {9, "https://www.orvanta.com/font-editor/glyphora"},
        {10, "https://www.orvanta.com/font-editor/glyphora/faq"},
        {11, "https://www.orvanta.com/glyphora/manual9/"},
        {12, "https://www.orvanta.com/font-manager/fontvault"},
        {13, "mailto:support@orvanta.com"},
        // Where the font editor is obtained and upgraded.
        {3, "https://www.orvanta.com/font-editor/glyphora"},
        {4, "https://www.orvanta.com/font-editor/glyphora"},
        {8, "https://www.orvanta.com/"},  // numbers without a page open the root
        {255, "https://www.orvanta.com/"},
    };
    // Page is a uint8_t, which a stream prints as a character; int() makes a failure show the
    // number.
    for (const Case& c : cases)
        EXPECT_EQ(WebPageAddress(c.Page, false), c.Address) << int(c.Page);
}

TEST(WebPages, QueryNamesPlatformProductAndVersionButNotOnMail) {
    const QString version = TSystemUtils::AppVersion();
    EXPECT_EQ(WebPageAddress(1, true),
              "https://www.orvanta.com/support?plt=other&prod=qm&ver=" + version);
    EXPECT_EQ(WebPageAddress(13, true), "mailto:support@orvanta.com");
}

TEST(WebPages, OpenHandsTheAddressToTheDesktopAndReportsItsResult) {
    QStringList launched;
    bool result = true;
    // Both locals are captured by reference, so clearing result below changes what the installed
    // launcher returns.
    TSystemUtils::SetLauncher([&](const QString& aProgram, const QStringList& aArguments) {
        launched = QStringList{aProgram} + aArguments;
        return result;
    });
    EXPECT_TRUE(OpenWebPage(8, false));
    EXPECT_EQ(launched, QStringList({"xdg-open", "https://www.orvanta.com/"}));
    result = false;
    EXPECT_FALSE(OpenWebPage(0, false));
    // The launcher is shared by the process and refers to locals of this test, so it must be taken
    // out before they go.
    TSystemUtils::SetLauncher({});
}

}  // namespace
}  // namespace qm
