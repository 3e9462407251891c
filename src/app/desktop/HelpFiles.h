#pragma once

#include <QString>

namespace qm {

// The program's manual as HTML beside the program: the help's contents page.
QString HelpFileName();
// Opens the help through the desktop; when the file is missing, says so.
void ShowHelpContents();
// Opens the help at the section of one window or page: the manual's anchor
// "help-<context>". When the file is missing, says so.
void ShowHelpContext(int aContext);

}  // namespace qm
