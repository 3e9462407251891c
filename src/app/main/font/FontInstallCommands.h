#pragma once

// Install: the generated font handed to the installer program, for the user or
// for everybody. The window's Install button calls InstallFont; the steps below
// it are what tests and the headless road call.

#include <QString>
#include <functional>

namespace qm {

class TFontContainer;

struct TFontInstallOutcome {
    bool Installed = false;
    bool Cancelled = false;  // the user stopped the export: nothing to report
    QString Reason;          // why not, one line; empty when installed or cancelled
    QString InstalledFile;  // the file the installer wrote
};

// The installer program: beside this program (the build tree), else in the
// libexec folder of the installation.
QString FontInstallerProgram();

// What tests replace: the installer program (empty: the search above) and the
// answer to whether this process has administrator rights (empty: the real one;
// a test run as root must not install for everybody).
struct TFontInstallerSeam {
    QString Program;
    std::function<bool()> IsElevated;
};
void SetFontInstallerSeam(TFontInstallerSeam aSeam);

// Runs the installer on aFontFile: for everybody through pkexec (the program
// itself when this process has administrator rights already), else for the
// user. Started without a shell; the caller's event loop keeps running (the
// windows keep painting) until it ends. aReplace (for the user only): the file
// installed before that the new one replaces under its name.
TFontInstallOutcome CallFontInstaller(const QString& aFontFile, const QString& aFullFontName,
                                      bool aForAllUsers, const QString& aReplace = QString());

// How an export ended. A cancel is the user's choice, not a failure.
enum class TFontExportResult { Exported, Failed, Cancelled };

// Writes the font to aFileName; Failed with the reason in aError (empty when the
// export has shown it already).
using TFontExportToFile =
    std::function<TFontExportResult(const QString& aFileName, QString& aError)>;

// Exports the font with aExport into a private temporary folder, under the
// name it will be installed under, hands that file to CallFontInstaller and
// removes the folder on every path. A failed export ends with its reason, a
// cancelled one as Cancelled, before the installer runs.
TFontInstallOutcome ExportAndInstallFont(const TFontExportToFile& aExport,
                                         const QString& aFullFontName, bool aForAllUsers,
                                         const QString& aReplace = QString());

// The full name a font is installed and checked under: the full font name of
// its default instance, as its name table will carry it.
QString InstallFullFontName(const TFontContainer& aFont);

// Whether a font of that full name is installed, and then its file in aFile
// (empty when unknown).
using TFontIsInstalledProc = std::function<bool(const QString& aFullFontName, QString& aFile)>;

// Install of the font named aFullFontName (InstallFullFontName): a name already
// installed is replaced, when the user says so, where this program installed
// it for the user (its file in the user's font folder, under the installer's
// name for it: the new file takes the old one's place and name); any other
// is refused with its file and how to remove it, as fontconfig would otherwise
// pick one of two fonts of one name. Then it exports and installs, makes
// fontconfig look again, and
// tells the user (nothing when the user cancelled the export). True when
// installed.
bool InstallFont(const QString& aFullFontName, const TFontExportToFile& aExport,
                 const TFontIsInstalledProc& aFontIsInstalled, bool aForAllUsers);

}  // namespace qm
