/*
 * Maps page numbers to addresses and opens them. WebPageAddress picks the mail address, the forum
 * or the site with a path from PagePath, then adds the query if asked. OpenWebPage and ShowWebPage
 * both build on it and differ only in the TSystemUtils call that receives the address.
 */
#include "core/desktop/WebPages.h"

#include "core/system/SystemUtils.h"

namespace qm {

namespace {

// No slash at the end, because each path from PagePath begins with one.
const char kSite[] = "https://www.orvanta.com";
const char kForum[] = "https://forum.orvanta.com/";
const char kSupportMail[] = "mailto:support@orvanta.com";
// Tested before anything else in WebPageAddress: PagePath does not know this number and would
// answer with the site root.
constexpr uint8_t kMailPage = 13;

QString PagePath(uint8_t aPage) {
    switch (aPage) {
        case 1:
            return QStringLiteral("/support");
        case 2:
            return QStringLiteral("/company/news");
        case 5:
            return QStringLiteral("/download");
        case 6:
            return QStringLiteral("/officialdownload.html");
        // Obtaining the font editor and upgrading it both happen on its own page.
        case 3:
        case 4:
        case 9:
            return QStringLiteral("/font-editor/glyphora");
        case 10:
            return QStringLiteral("/font-editor/glyphora/faq");
        case 11:
            return QStringLiteral("/glyphora/manual9/");
        case 12:
            return QStringLiteral("/font-manager/fontvault");
        // Page 0 lands here, as do unassigned numbers such as 8; page 7 does not, since the caller
        // handles it.
        default:
            return QStringLiteral("/");
    }
}

}  // namespace

QString WebPageAddress(uint8_t aPage, bool aWithQuery) {
    if (aPage == kMailPage) return QString::fromLatin1(kSupportMail);
    QString address =
        aPage == 7 ? QString::fromLatin1(kForum) : QString::fromLatin1(kSite) + PagePath(aPage);
    // None of the addresses has a query yet, so this one can start with a question mark. Page 5
    // then ends in "/download?plt=other&prod=qm&ver=" and the version; the forum gets the query
    // too.
    if (aWithQuery)
        address += QStringLiteral("?plt=other&prod=qm&ver=") + TSystemUtils::AppVersion();
    return address;
}

bool OpenWebPage(uint8_t aPage, bool aWithQuery) {
    return TSystemUtils::LaunchFile(WebPageAddress(aPage, aWithQuery));
}

void ShowWebPage(uint8_t aPage, bool aWithQuery, const QString& aTitle) {
    TSystemUtils::OpenForReading(WebPageAddress(aPage, aWithQuery), QString(), aTitle,
                                 TDocumentReader::drWebBrowser);
}

}  // namespace qm
