#include "app/main/font/FontInstallCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/desktop/UserAccount.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/installed/FontInstaller.h"
#include "glyph/container/FontContainer.h"
#include "platform/SystemFonts.h"
#include "rtl/Exceptions.h"
#include "variations/designspace/VarInstances.h"

namespace qm {

namespace {

const TSnippetRec kFontAlreadyInstalled{
    QStringLiteral("MainText.FontAlreadyInstalled"),
    QStringLiteral("The font '%s' is already installed. To install a new version, first remove "
                   "the old version.")};
const TSnippetRec kFontAlreadyInstalledFile{
    QStringLiteral("MainText.FontAlreadyInstalledFile"),
    QStringLiteral("The font '%s' is already installed, from the file \"%s\". To install a new "
                   "version, first remove that file (in the file manager, or with the command "
                   "rm \"%s\"; a font installed for all users needs sudo rm), then install "
                   "again.")};
const TSnippetRec kFontInstalled{QStringLiteral("MainText.FontInstalled"),
                                 QStringLiteral("Font '%s' successfully installed.")};
const TSnippetRec kFontInstalledFile{QStringLiteral("MainText.FontInstalledFile"),
                                     QStringLiteral("The font file is %s.")};
const TSnippetRec kFontNotInstalled{QStringLiteral("MainText.FontNotInstalled"),
                                    QStringLiteral("Could not install font '%s'. Reason: %s.")};
const TSnippetRec kInstallerDeclined{
    QStringLiteral("MainText.InstallerDeclined"),
    QStringLiteral("the request for administrator rights was dismissed")};
const TSnippetRec kInstallerNotAuthorized{
    QStringLiteral("MainText.InstallerNotAuthorized"),
    QStringLiteral("you are not authorized to install fonts for all users")};
const TSnippetRec kInstallerExitCode{QStringLiteral("MainText.InstallerExitCode"),
                                     QStringLiteral("the font installer ended with code %d")};

// pkexec's answers when the user dismisses the request or may not ask it.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

TFontInstallerSeam& Seam() {
    static TFontInstallerSeam seam;
    return seam;
}

QString FirstLine(const QByteArray& aText) {
    QString line = QString::fromUtf8(aText).section(u'\n', 0, 0).trimmed();
    // The message adds its own full stop.
    while (line.endsWith(u'.'))
        line.chop(1);
    return line;
}

}  // namespace

QString FontInstallerProgram() {
    if (!Seam().Program.isEmpty()) return Seam().Program;
    const QString name = QStringLiteral("quillmark-fontinstall");
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + u'/' + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    // Installed: <prefix>/lib/quillmark/quillmark and <prefix>/libexec/quillmark-fontinstall.
    return QDir::cleanPath(folder + QStringLiteral("/../../libexec/") + name);
}

void SetFontInstallerSeam(TFontInstallerSeam aSeam) {
    Seam() = std::move(aSeam);
}

TFontInstallOutcome CallFontInstaller(const QString& aFontFile, const QString& aFullFontName,
                                      bool aForAllUsers) {
    TFontInstallOutcome outcome;
    QStringList arguments{QStringLiteral("--full-name"), aFullFontName, aFontFile};
    if (aForAllUsers) arguments.prepend(QStringLiteral("--system"));
    const bool elevated = Seam().IsElevated ? Seam().IsElevated() : IsProcessElevated();
    TProgramRun run;
    try {
        run = aForAllUsers ? RunElevated(FontInstallerProgram(), arguments, elevated)
                           : RunCommand(QStringList{FontInstallerProgram()} + arguments);
    } catch (const Exception& aError) {
        outcome.Reason = aError.Message();
        return outcome;
    }
    if (run.ExitCode == 0) {
        outcome.Installed = true;
        outcome.InstalledFile = QString::fromUtf8(run.Output).section(u'\n', 0, 0);
        return outcome;
    }
    outcome.Reason = FirstLine(run.Errors);
    if (outcome.Reason.isEmpty())
        outcome.Reason = run.ExitCode == kPkexecDismissed ? GetSnippetText(kInstallerDeclined)
                         : run.ExitCode == kPkexecNotAuthorized
                             ? GetSnippetText(kInstallerNotAuthorized)
                             : FormatSnippet(kInstallerExitCode, {run.ExitCode});
    return outcome;
}

TFontInstallOutcome ExportAndInstallFont(const TFontExportToFile& aExport,
                                         const QString& aFullFontName, bool aForAllUsers) {
    TFontInstallOutcome outcome;
    // A folder of its own: the exporter's existing-file policy never meets
    // another file, and nothing stays behind in the shared temporary folder.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillmark-install-XXXXXX"));
    if (!folder.isValid()) {
        outcome.Reason = folder.errorString();
        return outcome;
    }
    const QString file = folder.path() + u'/' + TFontInstaller::InstalledFileName(aFullFontName) +
                         QStringLiteral(".ttf");
    QString error;
    const TFontExportResult exported = aExport(file, error);
    if (exported == TFontExportResult::Cancelled) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (exported != TFontExportResult::Exported || !QFileInfo::exists(file)) {
        outcome.Reason = error.isEmpty() ? QStringLiteral("the font could not be exported") : error;
        return outcome;
    }
    return CallFontInstaller(file, aFullFontName, aForAllUsers);
}

QString InstallFullFontName(const TFontContainer& aFont) {
    return aFont.GetDefaultVarInstance()->NameFullFontName().DefaultName();
}

bool InstallFont(const QString& aFullFontName, const TFontExportToFile& aExport,
                 const TFontIsInstalledProc& aFontIsInstalled, bool aForAllUsers) {
    const QString& name = aFullFontName;
    QString installedFile;
    if (aFontIsInstalled(name, installedFile)) {
        // A user who generates the font again to mend a glyph meets this each
        // time: the message says which file to remove.
        LocalizedMessageDlg(
            installedFile.isEmpty()
                ? FormatSnippet(kFontAlreadyInstalled, {name})
                : FormatSnippet(kFontAlreadyInstalledFile, {name, installedFile, installedFile}),
            mtError, {mbOK}, 0);
        return false;
    }
    const TFontInstallOutcome outcome = ExportAndInstallFont(aExport, name, aForAllUsers);
    if (outcome.Cancelled) return false;
    if (!outcome.Installed) {
        LocalizedMessageDlg(FormatSnippet(kFontNotInstalled, {name, outcome.Reason}), mtError,
                            {mbOK}, 0);
        return false;
    }
    // fontconfig would otherwise see the new font only after its rescan
    // interval, and a second Install would not be stopped.
    ReloadSystemFontConfiguration();
    // The user removes an installed font by hand: the message names its file.
    LocalizedMessageDlg(FormatSnippet(kFontInstalled, {name}) + u'\n' +
                            FormatSnippet(kFontInstalledFile, {outcome.InstalledFile}),
                        mtInformation, {mbOK}, 0);
    return true;
}

}  // namespace qm
