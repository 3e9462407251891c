/*
 * Answers the program's questions about its own file and version, its folders and its stored
 * settings, and starts programs, opens documents and moves files. The folder methods build on one
 * another: QM_DATA_ROOT or the XDG locations give a base, and the company, program and version
 * names are joined below it. The registry methods keep their INI files under the same base, and
 * the sibling-program lookups read them. Launches end in StartDetached or RunDesktopOpener. The
 * replaceable launcher and opener are the only state that changes here; a mutex guards the
 * launcher, while the opener has none.
 */
#include "core/system/SystemUtils.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "qm_version.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

const QString cProgramName = QStringLiteral("Quillmark");
const QString cCompanyFolder = QStringLiteral("Orvanta");
// Names the settings folder in GetProductDataFolder and is also the text AppVersion falls back to,
// so a change here moves where settings are looked for.
const QString cVersionFolder = QStringLiteral("9.0");

// Guards the function object in Launcher(): copying a std::function while another thread assigns
// it is a data race.
std::mutex gLauncherLock;

// What the user is told when a document cannot be shown (OpenForReading).
const TSnippetRec kNoReader{
    QStringLiteral("MainText.NoReader"),
    QStringLiteral("%s could not open %s: no %s opened %s. Install one to read it.")};
// OpenForReading fills the places with AppName(), aTitle and aFileName, in that order.
const TSnippetRec kFileMissing{QStringLiteral("MainText.ReadingFileMissing"),
                               QStringLiteral("%s could not open %s: the file %s is missing.")};
// This and kPdfViewer are alternatives for the third place of kNoReader, picked by aReader.
const TSnippetRec kWebBrowser{QStringLiteral("MainText.WebBrowser"), QStringLiteral("web browser")};
const TSnippetRec kPdfViewer{QStringLiteral("MainText.PdfViewer"), QStringLiteral("PDF viewer")};
// Carries its article because it is set into the middle of a sentence, after "could not open".
const TSnippetRec kUserManual{QStringLiteral("MainText.UserManual"),
                              QStringLiteral("the user manual")};

// The function-local static is built on first use, so it does not depend on the order in which
// globals are initialised. Hold gLauncherLock while using the returned reference.
TLauncherProc& Launcher() {
    static TLauncherProc launcher;
    return launcher;
}

// True means the program was started, not that it did its work: a detached process reports no exit
// code here.
bool StartDetached(const QString& aProgram, const QStringList& aArguments) {
    TLauncherProc launcher;
    {
        // The launcher is copied under the lock and called after its release. Called under the
        // lock, a launcher that itself used SetLauncher would deadlock, because std::mutex is not
        // recursive.
        std::lock_guard lock(gLauncherLock);
        launcher = Launcher();
    }
    if (launcher) return launcher(aProgram, aArguments);
    return QProcess::startDetached(aProgram, aArguments);
}

// Read and written without a lock, unlike Launcher(), so SetOpener belongs on the main thread,
// where OpenWithDesktop runs.
TOpenerProc& Opener() {
    static TOpenerProc opener;
    return opener;
}

// xdg-open on aTarget, its end told to aOpened. It may wait for the program it
// started for as long as that runs (its generic road does), so it writes
// where this program does rather than into a pipe that would close under it.
void RunDesktopOpener(const QString& aTarget, const TOpenedProc& aOpened) {
    // The application object is the parent, so a process still running at shutdown is destroyed
    // with it; otherwise the handlers below release it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // With the null device as input, anything the opener starts reads end of file at once instead
    // of waiting on a pipe nobody writes to.
    process->setStandardInputFile(QProcess::nullDevice());
    // Both handlers are connected before start(), which can already report a failure. aOpened is
    // captured by value because it is called after this function has returned.
    QObject::connect(process, &QProcess::finished, process,
                     [process, aOpened](int aExitCode, QProcess::ExitStatus aStatus) {
                         // deleteLater rather than delete: the process is still emitting the
                         // signal being handled.
                         process->deleteLater();
                         aOpened(aStatus == QProcess::NormalExit && aExitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, aOpened](QProcess::ProcessError aError) {
                         // A crash raises errorOccurred and then finished, so only FailedToStart,
                         // which finished never follows, is answered here. That way aOpened is
                         // told once per launch.
                         if (aError != QProcess::FailedToStart) return;
                         process->deleteLater();
                         aOpened(false);
                     });
    process->start(QStringLiteral("xdg-open"), {aTarget});
}

// Empty when the variable is unset or empty; the folder methods then use the desktop's standard
// locations.
QString DataRoot() {
    return qEnvironmentVariable("QM_DATA_ROOT");
}

QString HomeFolder() {
    return QDir::homePath();
}

// aFolder and aName joined with exactly one "/" between them.
QString Combine(const QString& aFolder, const QString& aName) {
    // An empty part adds no delimiter, so the other part comes back as it is. Otherwise "/data//"
    // and "/fonts" give "/data/fonts".
    if (aFolder.isEmpty()) return aName;
    if (aName.isEmpty()) return aFolder;
    QString folder = aFolder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    qsizetype start = 0;
    while (start < aName.size() && aName[start] == u'/')
        ++start;
    return folder + u'/' + aName.mid(start);
}

// Strips every trailing "/" but leaves a lone "/" alone, since the root folder would otherwise
// become an empty path: "/a/b//" gives "/a/b".
QString WithoutTrailingDelimiter(const QString& aPath) {
    QString result = aPath;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

// Stricter than Linux, which forbids only "/" and the zero character in a file name: control
// characters below 32 and the punctuation listed here go as well.
bool IsRemovedFileNameChar(QChar aChar) {
    const char16_t c = aChar.unicode();
    if (c < 32) return true;
    switch (c) {
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case u'|':
        case u'~':
            return true;
        default:
            return false;
    }
}

// Both roots lie in the user's own configuration folder, so writing the machine root needs no
// special rights. A root other than HKEY_LOCAL_MACHINE goes to the user file.
QString RegistryFile(TRegRootKey aRootKey) {
    return Combine(Combine(TSystemUtils::GetUserAppDataFolder(), cCompanyFolder),
                   aRootKey == HKEY_LOCAL_MACHINE ? QStringLiteral("registry-machine.ini")
                                                  : QStringLiteral("registry-user.ini"));
}

// QSettings separates groups with "/", so "\SOFTWARE\Orvanta\Glyphora" with the name "Path"
// becomes "SOFTWARE/Orvanta/Glyphora/Path". Reading and writing must both go through here to meet
// at the same key.
QString RegistryKey(const QString& aBaseRegKey, const QString& aRegName) {
    QString key = aBaseRegKey;
    key.replace(u'\\', u'/');
    while (key.startsWith(u'/'))
        key.remove(0, 1);
    while (key.endsWith(u'/'))
        key.chop(1);
    return key.isEmpty() ? aRegName : key + u'/' + aRegName;
}

// The "Path" value of the first of the keys that has one, joined with the
// program's file name.
QString SiblingProgram(const QStringList& aKeys, const QString& aExecutable) {
    for (const QString& key : aKeys) {
        const QString path =
            TSystemUtils::GetRegString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"));
        // A blank value counts as missing and the next key is tried. The program itself is not
        // checked for existence; LaunchExternal does that for the launching methods.
        if (!path.trimmed().isEmpty())
            return QFileInfo(Combine(path.trimmed(), aExecutable)).absoluteFilePath();
    }
    return QString();
}

QString SystemErrorText(int aError) {
    return QString::fromLocal8Bit(std::strerror(aError));
}

}  // namespace

// --- Program and module ---

QString TSystemUtils::AppName() {
    return cProgramName;
}

QString TSystemUtils::AppFileName() {
    // The kernel's link to the running program file does not depend on how the program was called
    // or on the current folder. It is read once and kept for the life of the process.
    static const QString fileName = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return fileName;
}

QString TSystemUtils::AppPath() {
    const QString folder = QFileInfo(AppFileName()).absolutePath();
    // absolutePath() ends in "/" only for the root folder, which must not get a second one.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TSystemUtils::ModuleFileName() {
    // The engine is linked into the program: the module is the program file.
    return AppFileName();
}

QString TSystemUtils::ModuleHash() {
    QFile file(ModuleFileName());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the file through to its end, and a read error gives an empty result rather
    // than the hash of a part.
    if (!hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool TSystemUtils::GetFileVersionEx(const QString& aFileName, uint16_t& aMajor, uint16_t& aMinor,
                                    uint16_t& aRelease, uint16_t& aBuild) {
    // Canonical paths resolve links, so the program is recognised under another name for the same
    // file. A missing file has an empty canonical path; without the isEmpty test, an unknown
    // program path would match any missing file. On false the four numbers are left untouched.
    const QString program = QFileInfo(AppFileName()).canonicalFilePath();
    if (program.isEmpty() || QFileInfo(aFileName).canonicalFilePath() != program) return false;
    aMajor = QM_VERSION_MAJOR;
    aMinor = QM_VERSION_MINOR;
    aRelease = QM_VERSION_PATCH;
    aBuild = 0;
    return true;
}

QString TSystemUtils::AppVersion() {
    uint16_t major, minor, release, build;
    // Without a version the text has two parts ("9.0") instead of the usual four, so callers must
    // not count on four.
    if (!GetFileVersionEx(AppFileName(), major, minor, release, build)) return cVersionFolder;
    return Format(QStringLiteral("%d.%d.%d.%d"), {major, minor, release, build});
}

void TSystemUtils::AppVersion(uint16_t& aMajor, uint16_t& aMinor, uint16_t& aBuild) {
    uint16_t release;
    // The release number is dropped, and aBuild receives the fourth part, which GetFileVersionEx
    // sets to 0. The fallback assigns all three because a failed call assigns none.
    if (!GetFileVersionEx(AppFileName(), aMajor, aMinor, release, aBuild)) {
        aMajor = 9;
        aMinor = 0;
        aBuild = 0;
    }
}

QString TSystemUtils::AppNameVersion() {
    uint16_t major, minor, build;
    AppVersion(major, minor, build);
    return AppNameVersion(major, minor);
}

QString TSystemUtils::AppNameVersion(uint16_t aMajor, uint16_t aMinor) {
    // A zero minor number is left out: 9 and 0 give "Quillmark 9", 9 and 1 give "Quillmark 9.1".
    if (aMinor == 0) return Format(QStringLiteral("%s %d"), {AppName(), aMajor});
    return Format(QStringLiteral("%s %d.%d"), {AppName(), aMajor, aMinor});
}

TDateTime TSystemUtils::LinkerTimestamp() {
    struct stat info {};
    const QByteArray path = QFile::encodeName(AppFileName());
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return 0;
    // A TDateTime counts days, so the Unix seconds are divided by 86400 and moved to its day zero:
    // noon on 1 January 1970 is 43200 / 86400 = 0.5 plus UnixDateDelta. Fractions of a second are
    // dropped.
    return double(info.st_mtim.tv_sec) / 86400.0 + UnixDateDelta;
}

// --- Folders and data files ---

QString TSystemUtils::GetUserAppDataFolder() {
    const QString root = DataRoot();
    if (!root.isEmpty()) return Combine(root, QStringLiteral("config"));
    // The generic location carries no application name; GetProductDataFolder and RegistryFile add
    // their own folders below it.
    return WithoutTrailingDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString TSystemUtils::GetPublicPath() {
    const QString root = DataRoot();
    if (!root.isEmpty()) return Combine(root, QStringLiteral("state"));
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask, and the default
    // below the home folder is used.
    if (!state.isEmpty() && QDir::isAbsolutePath(state)) return WithoutTrailingDelimiter(state);
    return Combine(HomeFolder(), QStringLiteral(".local/state"));
}

// With the default configuration folder this is ~/.config/Orvanta/Quillmark/9.0. It only builds
// the path; GetDataPath creates folders.
QString TSystemUtils::GetProductDataFolder() {
    return Combine(Combine(Combine(GetUserAppDataFolder(), cCompanyFolder), cProgramName),
                   cVersionFolder);
}

QString TSystemUtils::GetSettingsFolder() {
    return GetProductDataFolder();
}

QString TSystemUtils::GetDocumentsFolder() {
    const QString root = DataRoot();
    if (!root.isEmpty()) return Combine(root, QStringLiteral("documents"));
    return WithoutTrailingDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString TSystemUtils::GetCacheFolder() {
    const QString root = DataRoot();
    const QString cache =
        !root.isEmpty() ? Combine(root, QStringLiteral("cache"))
                        : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return Combine(Combine(WithoutTrailingDelimiter(cache), cCompanyFolder), cProgramName);
}

// Creates the folder even when it is only asked to check, so a caller can write to aPath straight
// away. With aCheck false the result is true whether or not the file exists. With aCheck true a
// missing file gives false but still leaves its path in aPath; only a folder that cannot be made
// clears it.
bool TSystemUtils::GetDataPath(const QString& aFolder, const QString& aFileName, QString& aPath,
                               bool aCheck) {
    const QString folder = Combine(GetSettingsFolder(), aFolder);
    if (!QDir().mkpath(folder)) {
        aPath.clear();
        return false;
    }
    aPath = Combine(folder, aFileName);
    return !aCheck || QFileInfo(aPath).isFile();
}

// The user's own copy in the settings folder wins over the one supplied with the program. Unlike
// GetDataPath it creates nothing.
bool TSystemUtils::GetBestDataPath(const QString& aFolder, const QString& aFileName,
                                   QString& aPath) {
    aPath = Combine(Combine(GetSettingsFolder(), aFolder), aFileName);
    if (QFileInfo(aPath).isFile()) return true;
    return GetBestSourceDataPath(aFolder, aFileName, aPath);
}

// Looks beside the program first, then beside Glyphora if the registry knows it. On false aPath
// holds the last place tried, so only the result says whether the file is there.
bool TSystemUtils::GetBestSourceDataPath(const QString& aFolder, const QString& aFileName,
                                         QString& aPath) {
    aPath = Combine(Combine(AppPath(), aFolder), aFileName);
    if (QFileInfo(aPath).isFile()) return true;
    const QString editor = GetGlyphoraExeFileName();
    if (editor.isEmpty()) return false;
    aPath = Combine(Combine(QFileInfo(editor).absolutePath(), aFolder), aFileName);
    return QFileInfo(aPath).isFile();
}

bool TSystemUtils::GetAppResourceFolder(const QString& aFolder, QString& aPath) {
    aPath = Combine(AppPath(), aFolder);
    return QFileInfo(aPath).isDir();
}

QString TSystemUtils::PersonalFontsFolder() {
    return Combine(GetDocumentsFolder(), QStringLiteral("Fonts"));
}

QString TSystemUtils::FontsFolderEx() {
    const QString root = DataRoot();
    if (!root.isEmpty()) return Combine(root, QStringLiteral("fonts"));
    return Combine(WithoutTrailingDelimiter(
                       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
                   QStringLiteral("fonts"));
}

QString TSystemUtils::FontsFolderPath(const QString& aFileName) {
    return Combine(FontsFolderEx(), aFileName);
}

// Both sides are brought to exactly one trailing "/" before comparing, so "fonts" and "fonts/"
// match. Letter case is ignored.
bool TSystemUtils::IsFontsFolder(const QString& aFolder) {
    const QString fonts = WithoutTrailingDelimiter(FontsFolderEx()) + u'/';
    const QString folder = WithoutTrailingDelimiter(aFolder) + u'/';
    return folder.compare(fonts, Qt::CaseInsensitive) == 0;
}

// Shortens only files directly in the fonts folder: "<fonts>/a.ttf" becomes "a.ttf", while
// "<fonts>/sub/a.ttf" stays whole. IncludeFontsFolder turns the short form back into a full path.
QString TSystemUtils::ExcludeFontsFolder(const QString& aValue) {
    const QFileInfo info(aValue);
    if (aValue.contains(u'/') && IsFontsFolder(info.path())) return info.fileName();
    return aValue;
}

QString TSystemUtils::IncludeFontsFolder(const QString& aValue) {
    QString result = aValue;
    // A blank value stays without a folder, so that "no font" does not turn into the path of the
    // fonts folder itself. Relative names with a subfolder are prefixed too.
    if (!QDir::isAbsolutePath(aValue) && !aValue.trimmed().isEmpty())
        result = WithoutTrailingDelimiter(FontsFolderEx()) + u'/' + aValue;
    return TrimRight(result);
}

bool TSystemUtils::TryGetTempFileName(QString& aFileName) {
    QByteArray pattern = QFile::encodeName(Combine(QDir::tempPath(), QStringLiteral("tmpXXXXXX")));
    // mkstemp replaces the six X characters in the buffer with a unique ending and creates the
    // file, which keeps the name taken. The caller gets an existing empty file and has to delete
    // it.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    aFileName = QFile::decodeName(pattern);
    return true;
}

// --- Sibling programs ---

QString TSystemUtils::GetGlyphoraExeFileName() {
    return SiblingProgram({QStringLiteral("\\SOFTWARE\\Orvanta\\Glyphora"),
                           QStringLiteral("\\SOFTWARE\\Orvanta\\Glyphora\\Settings")},
                          QStringLiteral("glyphora"));
}

QString TSystemUtils::GetFontvaultExeFileName() {
    return SiblingProgram({QStringLiteral("\\SOFTWARE\\Orvanta\\Fontvault"),
                           QStringLiteral("\\SOFTWARE\\Orvanta\\Fontvault\\Settings")},
                          QStringLiteral("fontvault"));
}

void TSystemUtils::LaunchFontvault() {
    LaunchExternal(GetFontvaultExeFileName());
}

void TSystemUtils::LaunchCharMap() {
    // The desktop's character map, whichever is installed.
    QString program;
    for (const char* name : {"gucharmap", "kcharselect", "gnome-characters"}) {
        program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty()) break;
    }
    // With no character map found, a usual path is passed on anyway so that LaunchExternal has a
    // file name to show in its message.
    LaunchExternal(program.isEmpty() ? QStringLiteral("/usr/bin/gucharmap") : program);
}

void TSystemUtils::LaunchWindowsFontsFolder() {
    LaunchFile(FontsFolderEx());
}

void TSystemUtils::OpenUserManualPDF() {
    const QString manual = AppPath() + QStringLiteral("QuillmarkManual.pdf");
    // The manual is both the target and the file that must exist, so a missing manual is reported
    // before the desktop is asked.
    OpenForReading(manual, manual, GetSnippetText(kUserManual), TDocumentReader::drPdfViewer);
}

// --- Launching ---

bool TSystemUtils::LaunchFile(const QString& aFilePath) {
    return ExecuteApplication(aFilePath, QString());
}

bool TSystemUtils::ExecuteApplication(const QString& aFilePath, const QString& aParams) {
    if (aFilePath.isEmpty()) return false;
    const QFileInfo info(aFilePath);
    // isFile() is needed because folders carry the execute permission too; without it a folder
    // would be started as a program instead of being opened.
    if (info.isFile() && info.isExecutable())
        return StartDetached(info.absoluteFilePath(), QProcess::splitCommand(aParams));
    // The target goes on unchanged, not made absolute, so that web addresses survive. aParams is
    // not used on this road.
    return StartDetached(QStringLiteral("xdg-open"), {aFilePath});
}

void TSystemUtils::LaunchExternal(const QString& aFileName, const QString& aTitle) {
    const QString title = aTitle.isEmpty() ? QStringLiteral("external application") : aTitle;
    // The name must exist on disk, so a web address ends here as "File not found"; use
    // OpenForReading or LaunchFile for those.
    if (aFileName.isEmpty() || !QFileInfo::exists(aFileName)) {
        LocalizedMessageDlg(
            Format(QStringLiteral("Can not open %s. File not found. %s"), {title, aFileName}),
            mtError, {mbOK}, 0);
        return;
    }
    if (!LaunchFile(aFileName))
        LocalizedMessageDlg(Format(QStringLiteral("Can not open %s."), {title}), mtError, {mbOK},
                            0);
}

void TSystemUtils::OpenForReading(const QString& aTarget, const QString& aFileName,
                                  const QString& aTitle, TDocumentReader aReader) {
    if (!aFileName.isEmpty() && !QFileInfo::exists(aFileName)) {
        LocalizedMessageDlg(FormatSnippet(kFileMissing, {AppName(), aTitle, aFileName}),
                            mtInformation, {mbOK}, 0);
        return;
    }
    // The user knows the file, or the page's address; the desktop may be
    // handed a page that leads on to it.
    const QString shown = aFileName.isEmpty() ? aTarget : aFileName;
    // The answer may come long after this method has returned, so the lambda holds copies of the
    // texts and no references.
    OpenWithDesktop(aTarget, [shown, aTitle, aReader](bool aOpened) {
        if (aOpened) return;
        const QString reader =
            GetSnippetText(aReader == TDocumentReader::drPdfViewer ? kPdfViewer : kWebBrowser);
        LocalizedMessageDlg(FormatSnippet(kNoReader, {AppName(), aTitle, reader, shown}),
                            mtInformation, {mbOK}, 0);
    });
}

void TSystemUtils::SetLauncher(TLauncherProc aLauncher) {
    std::lock_guard lock(gLauncherLock);
    Launcher() = std::move(aLauncher);
}

void TSystemUtils::OpenWithDesktop(const QString& aTarget, TOpenedProc aOpened) {
    // An opener set by SetOpener comes before a launcher, and a launcher before the real xdg-open.
    // The copy lets the opener be replaced while it runs.
    if (const TOpenerProc opener = Opener()) {
        opener(aTarget, std::move(aOpened));
        return;
    }
    bool launcherSet;
    {
        // Only the question whether a launcher is set is asked under the lock. StartDetached takes
        // the same lock, so calling it from inside this block would deadlock.
        std::lock_guard lock(gLauncherLock);
        launcherSet = bool(Launcher());
    }
    if (launcherSet)
        aOpened(StartDetached(QStringLiteral("xdg-open"), {aTarget}));
    else
        RunDesktopOpener(aTarget, aOpened);
}

void TSystemUtils::SetOpener(TOpenerProc aOpener) {
    Opener() = std::move(aOpener);
}

// --- Files ---

QString TSystemUtils::GetValidFileName(const QString& aFileName) {
    QString result;
    const QString trimmed = Trim(aFileName);
    result.reserve(trimmed.size());
    for (QChar c : trimmed)
        if (!IsRemovedFileNameChar(c)) result += c;
    result = Trim(result);
    return result.isEmpty() ? QStringLiteral("file") : result;
}

// Counts up until a name is free: "report.pdf" gives "report (1).pdf", then "report (2).pdf". Only
// the last suffix is kept apart, so "x.tar.gz" gives "x.tar (1).gz". The name is only found; no
// file is created.
QString TSystemUtils::ForceUniqueFileName(const QString& aFileName) {
    if (!QFileInfo::exists(aFileName)) return aFileName;
    const QFileInfo info(aFileName);
    const QString folder = aFileName.contains(u'/') ? info.path() + u'/' : QString();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = info.fileName().chopped(suffix.size());
    for (int n = 1;; ++n) {
        const QString candidate =
            folder + base + QStringLiteral(" (") + QString::number(n) + u')' + suffix;
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// Gives 0 for a missing file as well as for an empty one.
int64_t TSystemUtils::GetFileSize(const QString& aFileName) {
    return QFileInfo(aFileName).size();
}

// A query stays part of the name ("a/b.pdf?x=1" gives "b.pdf?x=1"), and an address ending in "/"
// gives an empty text.
QString TSystemUtils::ExtractFileNameFromURL(const QString& aURL) {
    const qsizetype slash = aURL.lastIndexOf(u'/');
    return slash < 0 ? aURL : aURL.mid(slash + 1);
}

void TSystemUtils::ReplaceFile(const QString& aFrom, const QString& aTo) {
    // If the old file cannot be deleted, DeleteFile raises and aFrom stays where it is. The rename
    // works only within one file system; ReplaceFileEx also handles a move across two.
    if (QFileInfo::exists(aTo)) DeleteFile(aTo);
    const QByteArray from = QFile::encodeName(aFrom), to = QFile::encodeName(aTo);
    if (::rename(from.constData(), to.constData()) != 0) throw EInOutError(SystemErrorText(errno));
}

void TSystemUtils::ReplaceFileEx(const QString& aFrom, const QString& aTo) {
    if (!QFileInfo::exists(aFrom))
        throw EFileNotFoundException(QStringLiteral("The specified file was not found"));
    // The result is ignored because the test that follows asks the same question. A target that
    // resists deletion is moved aside under a random name in its own folder, which keeps that
    // rename within one file system.
    if (QFileInfo::exists(aTo)) TryDeleteFile(aTo);
    if (QFileInfo::exists(aTo)) {
        const QString aside =
            Combine(QFileInfo(aTo).path(), QUuid::createUuid().toString(QUuid::Id128));
        QFile::rename(aTo, aside);
    }
    if (QFileInfo::exists(aTo)) {
        QFile source(aFrom), target(aTo);
        if (source.open(QIODevice::ReadOnly) &&
            target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            target.write(source.readAll());
        TryDeleteFile(aFrom);
        return;
    }
    const QByteArray from = QFile::encodeName(aFrom), to = QFile::encodeName(aTo);
    if (::rename(from.constData(), to.constData()) == 0) return;
    // errno is saved at once, since the calls that follow, QFile::copy among them, can overwrite
    // it before the message is built.
    int error = errno;
    // Across file systems a move is a copy and a delete.
    if (error == EXDEV && QFile::copy(aFrom, aTo)) {
        TryDeleteFile(aFrom);
        return;
    }
    throw Exception(SystemErrorText(error) + QStringLiteral("\r\nMove source: [") + aFrom +
                    QStringLiteral("]\r\nMove destination: [") + aTo + u']');
}

// unlink removes a link itself, not the file it points to, and refuses folders. A file that is
// already gone raises too.
void TSystemUtils::DeleteFile(const QString& aPath) {
    const QByteArray path = QFile::encodeName(aPath);
    if (::unlink(path.constData()) != 0) throw EInOutError(SystemErrorText(errno));
}

bool TSystemUtils::TryDeleteFile(const QString& aPath) {
    try {
        DeleteFile(aPath);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TSystemUtils::DeleteFileEx(const QString& aPath) {
    // The waits add up to 1500 ms and block the calling thread. A missing file fails each try as
    // well, so it raises only after the full wait.
    for (int k = 1; k <= 5; ++k) {
        if (TryDeleteFile(aPath)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * k));
    }
    DeleteFile(aPath);
}

// --- Registry ---

bool TSystemUtils::GetRegValue(TRegRootKey aRootKey, const QString& aBaseRegKey,
                               const QString& aRegName, TMemoryStream& aRegValue) {
    // Cleared before anything can fail, so on false the stream is empty. A key stored with no
    // bytes gives true and an empty stream.
    aRegValue.Clear();
    const QString file = RegistryFile(aRootKey);
    if (!QFileInfo(file).isFile()) return false;
    QSettings settings(file, QSettings::IniFormat);
    const QString key = RegistryKey(aBaseRegKey, aRegName);
    if (!settings.contains(key)) return false;
    const QByteArray bytes = settings.value(key).toByteArray();
    if (!bytes.isEmpty()) aRegValue.WriteBuffer(bytes.constData(), bytes.size());
    return true;
}

void TSystemUtils::SetRegValue(TRegRootKey aRootKey, const QString& aBaseRegKey,
                               const QString& aRegName, TMemoryStream& aRegValue) {
    const QString file = RegistryFile(aRootKey);
    // The company folder may not exist yet on the first write.
    QDir().mkpath(QFileInfo(file).path());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(RegistryKey(aBaseRegKey, aRegName), aRegValue.Bytes());
    settings.sync();
}

QString TSystemUtils::GetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                                   const QString& aRegName) {
    const QString file = RegistryFile(aRootKey);
    if (!QFileInfo(file).isFile()) return QString();
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(RegistryKey(aBaseRegKey, aRegName)).toString();
}

bool TSystemUtils::TryGetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                                   const QString& aRegName, QString& aText) {
    aText.clear();
    const QString file = RegistryFile(aRootKey);
    if (!QFileInfo(file).isFile()) return false;
    QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(RegistryKey(aBaseRegKey, aRegName));
    // An invalid variant means the key is missing. This tells a missing value from an empty one,
    // which GetRegString cannot do.
    if (!value.isValid() || !value.canConvert<QString>()) return false;
    aText = value.toString();
    return true;
}

bool TSystemUtils::SetRegString(TRegRootKey aRootKey, const QString& aBaseRegKey,
                                const QString& aRegName, const QString& aText) {
    const QString file = RegistryFile(aRootKey);
    QDir().mkpath(QFileInfo(file).path());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(RegistryKey(aBaseRegKey, aRegName), aText);
    // sync() writes the file now; without it the write would wait, and status() could not yet show
    // that it had failed.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// True whenever Ctrl is among the modifiers, whatever others are held with it.
bool TSystemUtils::IncludesCtrlCommand(Qt::KeyboardModifiers aShift) {
    return aShift.testFlag(Qt::ControlModifier);
}

}  // namespace qm
