#include "app/desktop/HelpFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "core/language/LanguageManager.h"
#include "core/system/SystemUtils.h"
#include "rtl/SaveFileCommit.h"

namespace qm {

namespace {

const TSnippetRec kHelpTitle{QStringLiteral("MainText.HelpTitle"), QStringLiteral("the help")};

// Writes the page that sends a browser on to the manual's section aContext;
// its file name, or empty when it cannot be written.
QString WriteForwardingPage(int aContext) {
    const QString folder = TSystemUtils::GetCacheFolder() + QStringLiteral("/Help");
    if (!QDir().mkpath(folder)) return QString();
    const QString target = HelpSectionUrl(aContext).toHtmlEscaped();
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"refresh\" content=\"0; url=%1\">\n"
            "<title>%2</title></head>\n"
            "<body><p><a href=\"%1\">%2</a></p></body></html>\n")
            .arg(target, (TSystemUtils::AppName() + QStringLiteral(" Help")).toHtmlEscaped());
    const QString fileName = folder + QStringLiteral("/help-%1.html").arg(aContext);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !CommitSaveFile(file))
        return QString();
    return fileName;
}

}  // namespace

QString HelpFileName() {
    return TSystemUtils::AppPath() + QStringLiteral("QuillmarkManual.html");
}

QString HelpSectionUrl(int aContext) {
    QUrl url = QUrl::fromLocalFile(HelpFileName());
    url.setFragment(QStringLiteral("help-%1").arg(aContext));
    return url.toString(QUrl::FullyEncoded);
}

void ShowHelpContents() {
    ShowHelpContext(0);
}

void ShowHelpContext(int aContext) {
    const QString helpFile = HelpFileName();
    QString target = helpFile;
    if (aContext != 0 && QFileInfo::exists(helpFile)) {
        // Without the page, the manual at least opens (at its top where the
        // opener drops the section).
        target = WriteForwardingPage(aContext);
        if (target.isEmpty()) target = HelpSectionUrl(aContext);
    }
    TSystemUtils::OpenForReading(target, helpFile, GetSnippetText(kHelpTitle),
                                 TDocumentReader::drWebBrowser);
}

}  // namespace qm
