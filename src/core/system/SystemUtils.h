#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <functional>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

namespace qm {

class TMemoryStream;

QM_DECLARE_EXCEPTION(EFileNotFoundException, Exception);

// Where a registry value is kept: each root is an INI file in the user's
// configuration folder (see GetRegValue).
enum TRegRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Starts a program detached: (program, arguments) -> started. Tests install a
// recorder; the default starts the process.
using TLauncherProc = std::function<bool(const QString& aProgram, const QStringList& aArguments)>;
// Told once the desktop's opener has ended: whether it opened what it was given.
using TOpenedProc = std::function<void(bool aOpened)>;
// The desktop's opener: (file or address, what to tell once it has ended).
// Tests install one that answers as they need.
using TOpenerProc = std::function<void(const QString& aTarget, TOpenedProc aOpened)>;
// The program a document opened for the user to read needs.
enum class TDocumentReader { drWebBrowser, drPdfViewer };

// The answers the program asks of the system: its name, version and folders,
// where data files are, how to open files and pages, and safe file handling.
//
// Folders on Linux: the roaming application data is $XDG_CONFIG_HOME (~/.config),
// the common application data is $XDG_STATE_HOME (~/.local/state), the fonts
// folder the user's font folder (~/.local/share/fonts). With the environment
// variable QM_DATA_ROOT set, all three lie below it ("config", "state", "fonts")
// and the documents folder is QM_DATA_ROOT/documents, so no test touches the
// real home folder.
class TSystemUtils {
public:
    // Program and module.
    static QString AppName();
    static QString AppFileName();
    // With a trailing "/".
    static QString AppPath();
    static QString ModuleFileName();
    // MD5 of the module file, 32 lower-case hexadecimal digits; empty when the
    // file cannot be read.
    static QString ModuleHash();

    // The program file carries the version of this build; other files carry none.
    static bool GetFileVersionEx(const QString& aFileName, uint16_t& aMajor, uint16_t& aMinor,
                                 uint16_t& aRelease, uint16_t& aBuild);
    static QString AppVersion();
    static void AppVersion(uint16_t& aMajor, uint16_t& aMinor, uint16_t& aBuild);
    static QString AppNameVersion();
    static QString AppNameVersion(uint16_t aMajor, uint16_t aMinor);
    // When the program file was written by the linker (its modification time),
    // as a date-time in UTC; 0 when unknown.
    static TDateTime LinkerTimestamp();

    // Folders and data files. Folder results carry no trailing delimiter.
    static QString GetUserAppDataFolder();
    static QString GetPublicPath();
    static QString GetProductDataFolder();
    static QString GetSettingsFolder();
    static QString GetDocumentsFolder();
    // Files the program makes again whenever they are needed: $XDG_CACHE_HOME
    // (~/.cache) with the company and program folders; QM_DATA_ROOT/cache
    // with QM_DATA_ROOT set.
    static QString GetCacheFolder();
    static bool GetDataPath(const QString& aFolder, const QString& aFileName, QString& aPath,
                            bool aCheck);
    static bool GetBestDataPath(const QString& aFolder, const QString& aFileName, QString& aPath);
    static bool GetBestSourceDataPath(const QString& aFolder, const QString& aFileName,
                                      QString& aPath);
    static bool GetAppResourceFolder(const QString& aFolder, QString& aPath);
    static QString PersonalFontsFolder();
    static QString FontsFolderEx();
    static QString FontsFolderPath(const QString& aFileName);
    static bool IsFontsFolder(const QString& aFolder);
    static QString ExcludeFontsFolder(const QString& aValue);
    static QString IncludeFontsFolder(const QString& aValue);
    static bool TryGetTempFileName(QString& aFileName);

    // Sibling programs of the maker, found through the machine registry.
    static QString GetGlyphoraExeFileName();
    static QString GetFontvaultExeFileName();
    static void LaunchFontvault();
    static void LaunchCharMap();
    static void LaunchWindowsFontsFolder();
    static void OpenUserManualPDF();

    // Launching. An executable file is started itself; anything else (files,
    // folders, pages) is handed to xdg-open.
    static bool LaunchFile(const QString& aFilePath);
    static bool ExecuteApplication(const QString& aFilePath, const QString& aParams);
    // Tells the user through LocalizedMessageDlg when the file is missing or
    // cannot be opened.
    static void LaunchExternal(const QString& aFileName, const QString& aTitle = QString());
    // An empty function restores the real launcher.
    static void SetLauncher(TLauncherProc aLauncher);
    // Hands aTarget to xdg-open and tells aOpened, through the calling
    // thread's event loop once xdg-open has ended, whether it opened it:
    // xdg-open starts whether or not any program here opens the file, and
    // only its exit code says. A launcher set by SetLauncher answers at once.
    // Main thread only.
    static void OpenWithDesktop(const QString& aTarget, TOpenedProc aOpened);
    // An empty function restores xdg-open.
    static void SetOpener(TOpenerProc aOpener);
    // aTarget (a file, or a web address) handed to the desktop for the user
    // to read; aTitle says what it is ("the user manual"), aFileName is the
    // file that must be there (empty for a web page). When the file is
    // missing, or nothing here opened aTarget, the user is told, in one
    // wording for every such document, what is missing: the file, or a
    // program to read it (aReader).
    static void OpenForReading(const QString& aTarget, const QString& aFileName,
                               const QString& aTitle, TDocumentReader aReader);

    // Files.
    static QString GetValidFileName(const QString& aFileName);
    static QString ForceUniqueFileName(const QString& aFileName);
    static int64_t GetFileSize(const QString& aFileName);
    static QString ExtractFileNameFromURL(const QString& aURL);
    static void ReplaceFile(const QString& aFrom, const QString& aTo);
    static void ReplaceFileEx(const QString& aFrom, const QString& aTo);
    // Raises EInOutError with the system's text when the file cannot be deleted.
    static void DeleteFile(const QString& aPath);
    static bool TryDeleteFile(const QString& aPath);
    // Five quiet tries, sleeping 100, 200, ... 500 ms after each failure, then a
    // last one that raises.
    static void DeleteFileEx(const QString& aPath);

    // Registry values as raw bytes. aBaseRegKey is a key path such as
    // "\SOFTWARE\Orvanta\Glyphora"; each root lives in an INI file
    // ("registry-user.ini", "registry-machine.ini") in GetUserAppDataFolder/Orvanta.
    static bool GetRegValue(TRegRootKey aRootKey, const QString& aBaseRegKey,
                            const QString& aRegName, TMemoryStream& aRegValue);
    static void SetRegValue(TRegRootKey aRootKey, const QString& aBaseRegKey,
                            const QString& aRegName, TMemoryStream& aRegValue);
    // A text value of the registry, empty when missing.
    static QString GetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                                const QString& aRegName);
    // A text value; false when the key or the value is missing (aText empty).
    static bool TryGetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                                const QString& aRegName, QString& aText);
    // Writes a text value, creating the key; false when it could not be stored.
    static bool SetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                             const QString& aRegName, const QString& aText);

    static bool IncludesCtrlCommand(Qt::KeyboardModifiers aShift);
};

}  // namespace qm
