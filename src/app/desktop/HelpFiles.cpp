#include "app/desktop/HelpFiles.h"

#include <QFileInfo>
#include <QUrl>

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
    ShowHelpContext(0);
}

void ShowHelpContext(int aContext) {
    const QString helpFile = HelpFileName();
    if (QFileInfo::exists(helpFile)) {
        if (aContext == 0 && TSystemUtils::LaunchFile(helpFile)) return;
        QUrl url = QUrl::fromLocalFile(helpFile);
        url.setFragment(QStringLiteral("help-%1").arg(aContext));
        if (aContext != 0 && TSystemUtils::LaunchFile(url.toString())) return;
    }
    LocalizedMessageDlg(FormatSnippet(kNoHelpFile, {TSystemUtils::AppName(), helpFile}),
                        mtInformation, {mbOK}, 0);
}

}  // namespace qm
