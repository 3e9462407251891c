#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// The address of one of the maker's web pages: 0 the site root, 1 support,
// 2 news, 3 and 4 the font editor's page (to obtain it, to upgrade it),
// 5 downloads, 6 the official download page, 7 the forum, 9 and 10 the font
// editor and its questions, 11 its manual, 12 the font manager, 13 the support
// e-mail address; any other number is the site root. With aWithQuery,
// the pages (not the e-mail address) get "?plt=other&prod=qm&ver=" and the
// program's version (the platform as the update check names it).
QString WebPageAddress(uint8_t aPage, bool aWithQuery);
// Opens WebPageAddress through the desktop; False when that could not be started.
bool OpenWebPage(uint8_t aPage, bool aWithQuery);
// Shows the page in the user's web browser; when none opened it, the user is
// told as for every document the program opens (TSystemUtils::OpenForReading),
// with aTitle saying what it is ("the support page").
void ShowWebPage(uint8_t aPage, bool aWithQuery, const QString& aTitle);

}  // namespace qm
