#pragma once

#include <QString>

namespace qm {

// The program's manual as HTML beside the program: the help's contents page.
QString HelpFileName();
// Opens the help through the desktop; when the file is missing, says so.
void ShowHelpContents();

}  // namespace qm
