#include "app/main/font/FontInstallCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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
    QStringLiteral("The font '%s' is already installed, from the file\r\n%s\r\n\r\nTo install a "
                   "new version, first remove that file (in the file manager, or with the command "
                   "rm followed by the file's name; a font installed for all users needs sudo "
                   "rm), then install again.")};
const TSnippetRec kReplaceInstalled{
    QStringLiteral("MainText.ReplaceInstalled"),
    QStringLiteral("Quillmark installed the font '%s' for you before, in the file\r\n%s\r\n\r\n"
                   "Do you want to replace it with this font?")};
const TSnippetRec kOldFileKept{
    QStringLiteral("MainText.OldFileKept"),
    QStringLiteral("The font installed before could not be removed (%s): remove the file \"%s\" "
                   "by hand, or two fonts of one name stay installed.")};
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

// A file this program installed for the user under that name: in the user's
// font folder, named as the installer names it ("NAME.ttf" or "NAME (n).ttf").
// Only such a file is offered for replacing; any other is the user's own.
bool InstalledForTheUser(const QString& aFile, const QString& aFullFontName) {
    const QFileInfo info(aFile);
    const QString folder = QDir(TFontInstaller::UserFontFolder()).canonicalPath();
    if (folder.isEmpty() || QDir(info.absolutePath()).canonicalPath() != folder) return false;
    const QString base = TFontInstaller::InstalledFileName(aFullFontName);
    static const QRegularExpression kEnding(QStringLiteral("^( \\(\\d+\\))?\\.ttf$"));
    return info.fileName().startsWith(base) &&
           kEnding.match(info.fileName().mid(base.size())).hasMatch();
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
                                      bool aForAllUsers, const QString& aReplace) {
    TFontInstallOutcome outcome;
    QStringList arguments{QStringLiteral("--full-name"), aFullFontName, aFontFile};
    if (aForAllUsers)
        arguments.prepend(QStringLiteral("--system"));
    else if (!aReplace.isEmpty())
        arguments = QStringList{QStringLiteral("--replace"), aReplace} + arguments;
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
                                         const QString& aFullFontName, bool aForAllUsers,
                                         const QString& aReplace) {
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
    return CallFontInstaller(file, aFullFontName, aForAllUsers, aReplace);
}

QString InstallFullFontName(const TFontContainer& aFont) {
    return aFont.GetDefaultVarInstance()->NameFullFontName().DefaultName();
}

bool InstallFont(const QString& aFullFontName, const TFontExportToFile& aExport,
                 const TFontIsInstalledProc& aFontIsInstalled, bool aForAllUsers) {
    const QString& name = aFullFontName;
    // A user who generates the font again to mend a glyph meets an installed
    // name each time: the font this program installed for the user is replaced
    // when the user says so; any other is named with the way to remove it.
    QString installedFile, replaced;
    if (aFontIsInstalled(name, installedFile)) {
        if (!aForAllUsers && InstalledForTheUser(installedFile, name)) {
            if (LocalizedMessageDlg(FormatSnippet(kReplaceInstalled, {name, installedFile}),
                                    mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
                return false;
            replaced = installedFile;
        } else {
            LocalizedMessageDlg(installedFile.isEmpty()
                                    ? FormatSnippet(kFontAlreadyInstalled, {name})
                                    : FormatSnippet(kFontAlreadyInstalledFile,
                                                    {name, installedFile, installedFile}),
                                mtError, {mbOK}, 0);
            return false;
        }
    }
    const TFontInstallOutcome outcome = ExportAndInstallFont(aExport, name, aForAllUsers, replaced);
    if (outcome.Cancelled) return false;
    if (!outcome.Installed) {
        LocalizedMessageDlg(FormatSnippet(kFontNotInstalled, {name, outcome.Reason}), mtError,
                            {mbOK}, 0);
        return false;
    }
    // The new file took the old one's name in one step: a failed install
    // leaves the font installed before. Should the installer have put it
    // elsewhere, the old file goes now.
    QString oldKept;
    if (!replaced.isEmpty() && replaced != outcome.InstalledFile) {
        QFile old(replaced);
        if (!old.remove()) oldKept = FormatSnippet(kOldFileKept, {old.errorString(), replaced});
    }
    // fontconfig would otherwise see the new font only after its rescan
    // interval, and a second Install would not be stopped.
    ReloadSystemFontConfiguration();
    // The user removes an installed font by hand: the message names its file.
    QString told = FormatSnippet(kFontInstalled, {name}) + u'\n' +
                   FormatSnippet(kFontInstalledFile, {outcome.InstalledFile});
    if (!oldKept.isEmpty()) told += u'\n' + oldKept;
    LocalizedMessageDlg(told, oldKept.isEmpty() ? mtInformation : mtWarning, {mbOK}, 0);
    return true;
}

}  // namespace qm
