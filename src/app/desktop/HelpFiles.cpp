#include "app/desktop/HelpFiles.h"

#include <QFileInfo>

#include "core/language/LanguageManager.h"
#include "core/system/SystemUtils.h"

namespace qm {

namespace {

const TSnippetRec kNoHelpFile{QStringLiteral("MainText.NoHelpFile"),
                              QStringLiteral("%s could not open the help file %s.")};

}  // namespace

QString HelpFileName() {
    return TSystemUtils::AppPath() + QStringLiteral("QuillmarkManual.html");
}

void ShowHelpContents() {
    const QString helpFile = HelpFileName();
    if (QFileInfo::exists(helpFile) && TSystemUtils::LaunchFile(helpFile)) return;
    LocalizedMessageDlg(FormatSnippet(kNoHelpFile, {TSystemUtils::AppName(), helpFile}),
                        mtInformation, {mbOK}, 0);
}

}  // namespace qm
