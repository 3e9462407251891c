/*
 * Collects diagnostic data while the program runs and writes it to report files when something
 * fails. Ordinary errors come in through TExceptionHandler and reach WriteReportChecked, which
 * gathers the call stack, builds the text and saves it. Uncaught exceptions and fatal signals take
 * the last-chance path, which writes the same kind of report, prints to standard error and ends
 * the process. Both paths share one state object behind a recursive mutex. Initialize sets the
 * dates that decide whether reports are written at all, and Install hooks the terminate handler
 * and the signals.
 */
#include "core/crash/ExceptionHandler.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <ucontext.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStringEncoder>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "core/crash/ByteSizeText.h"
#include "core/crash/LogCollector.h"
#include "core/desktop/ShellHooks.h"
#include "core/system/SystemUtils.h"
#include "core/threading/MainThread.h"
#include "core/threading/ThreadEx.h"
#include "core/threading/ThreadList.h"
#include "rtl/Exceptions.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Reports per run: the tenth is still written, the eleventh is not, until ResetReportCounter.
constexpr int cMaxReports = 10;
// Compared with the difference of two TDateTime values, which count in days.
constexpr double cMaxDaysAfterBuild = 100.0;
constexpr int cMaxLastChanceMessage = 1024;
// A crashed thread may hold a lock the report needs; past this the report does
// without what that lock guards.
constexpr uint32_t cCrashLockTimeoutMs = 2000;

const QString cDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
const QString cCrLf = QStringLiteral("\r\n");

// The mutex is recursive so that a thread which fails while holding it can still enter
// WriteReportChecked and report that failure.
struct THandlerState {
    std::recursive_mutex Lock;
    TInfoObjectList Infos;
    TDBLockItemObjectList DBLocks;
    TTrackItemObjectList Tracks;
    TDateTime StartTime = 0;
    TDateTime BuildDate = 0;
    int ReportCounter = 0;
    QString LastErrorMessage;
    QString ModuleHash;
    bool ModuleHashKnown = false;
};

THandlerState& State() {
    // Never destroyed: a report may be written while the process ends.
    static THandlerState* state = new THandlerState;
    return *state;
}

// Null means the system clock; SetClock puts another source in its place.
std::atomic<TExceptionHandler::TClockProc> gClock{nullptr};
std::atomic<bool> gInstalled{false};
std::atomic<bool> gShuttingDown{false};
// Counts the error box calls now running on the main thread, so that a further message does not
// open a second box on top of the first.
std::atomic<int> gOpenBoxes{0};
// Set by the first thread that enters a last-chance handler.
std::atomic<bool> gLastChanceBusy{false};
// Kept per thread, because a second failure on the reporting thread must end the process, while
// one on another thread has to wait.
thread_local bool tInLastChance = false;
// Set while the report is built inside a signal handler: Qt's GUI objects are
// left alone there.
thread_local bool tInSignal = false;

TDateTime ClockNow() {
    TExceptionHandler::TClockProc clock = gClock.load();
    return clock ? clock() : Now();
}

// The time an information value is stored at: the test clock's, else
// universal time. Callers store values often (every import does) and local
// time asks the system for its time zone each time; the values are read
// rarely, and only then turned into local time.
struct TInfoTime {
    TDateTime Value;
    bool Universal;
};

TInfoTime InfoNow() {
    TExceptionHandler::TClockProc clock = gClock.load();
    return clock ? TInfoTime{clock(), false} : TInfoTime{NowUTC(), true};
}

QString FormatTime(TDateTime aValue) {
    return FormatDateTime(cDateFormat, aValue);
}

// --- Call stacks ---

backtrace_state* gBacktraceState = nullptr;
std::once_flag gBacktraceOnce;

void IgnoreBacktraceError(void*, const char*, int) {}

// The state is made once and shared by all threads, which is what the 1 passed to
// backtrace_create_state allows. It may be null, and SymboliseFrames then lists bare addresses.
// Install calls this early, so that a signal handler normally finds the state ready.
backtrace_state* BacktraceState() {
    std::call_once(gBacktraceOnce, [] {
        gBacktraceState = backtrace_create_state(nullptr, 1, &IgnoreBacktraceError, nullptr);
    });
    return gBacktraceState;
}

QString Demangle(const char* aName) {
    if (!aName || !*aName) return QString();
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence free as the deleter. A name it cannot
    // decode is returned as it came.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(aName, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : aName);
}

// What the two libbacktrace callbacks gather for one address: a line for each call inlined there,
// and the name from the symbol table.
struct TFrameInfo {
    QStringList Lines;
    QString Symbol;
};

int OnPcInfo(void* aData, uintptr_t, const char* aFileName, int aLine, const char* aFunction) {
    auto* info = static_cast<TFrameInfo*>(aData);
    if (!aFunction && !aFileName) return 0;
    QString text = aFunction ? Demangle(aFunction) : QStringLiteral("??");
    if (aFileName)
        text +=
            QStringLiteral(" at ") + QString::fromUtf8(aFileName) + u':' + QString::number(aLine);
    info->Lines.append(text);
    // Zero tells libbacktrace to go on, so that the enclosing calls of an inlined one are
    // delivered too.
    return 0;
}

void OnSymInfo(void* aData, uintptr_t, const char* aSymbol, uintptr_t, uintptr_t) {
    auto* info = static_cast<TFrameInfo*>(aData);
    if (aSymbol) info->Symbol = Demangle(aSymbol);
}

// The frames from aFrames[aFirst] on; aExactFirst when that first address is
// the faulting instruction rather than a return address.
QString SymboliseFrames(void* const* aFrames, int aCount, int aFirst, bool aExactFirst) {
    backtrace_state* state = BacktraceState();
    QStringList lines;
    for (int i = aFirst; i < aCount; ++i) {
        const uintptr_t pc = reinterpret_cast<uintptr_t>(aFrames[i]);
        // A return address points after the call: look up the call itself.
        const uintptr_t lookup = (i == aFirst && aExactFirst) || pc == 0 ? pc : pc - 1;
        TFrameInfo info;
        if (state) {
            backtrace_pcinfo(state, lookup, &OnPcInfo, &IgnoreBacktraceError, &info);
            // The debug information may name a member function without its
            // class; the symbol table has the full name of the outermost call.
            backtrace_syminfo(state, lookup, &OnSymInfo, &IgnoreBacktraceError, &info);
            if (!info.Symbol.isEmpty()) {
                if (info.Lines.isEmpty()) {
                    info.Lines.append(info.Symbol);
                } else {
                    // The last line is the outermost call. Only its name is replaced: "Run at
                    // a.cpp:12" with the symbol "qm::TJob::Run()" becomes "qm::TJob::Run() at
                    // a.cpp:12".
                    QString& outermost = info.Lines.last();
                    const qsizetype at = outermost.indexOf(QStringLiteral(" at "));
                    outermost = info.Symbol + (at >= 0 ? outermost.mid(at) : QString());
                }
            }
        }
        // The text shows the address as captured, not the one moved back by a byte for the lookup.
        const QString address = QStringLiteral("0x") + UIntToHex(pc, 16);
        // Numbers count from the first frame shown, so the list starts at #00 whatever was
        // skipped. Inlined calls share the number of their frame.
        const QString number = QStringLiteral("#%1 ").arg(i - aFirst, 2, 10, QChar(u'0'));
        if (info.Lines.isEmpty()) {
            lines.append(number + address + QStringLiteral(" ??"));
            continue;
        }
        // Inlined calls come innermost first, all at the same address.
        for (const QString& line : info.Lines)
            lines.append(number + address + u' ' + line);
    }
    return lines.join(cCrLf);
}

// The stack from aSkip frames above the caller of this function on; with a
// fault address, from the faulting instruction on.
__attribute__((noinline)) QString StackFrom(int aSkip, uintptr_t aFaultPc) {
    // At most 128 frames are captured; a deeper stack loses its outermost calls.
    void* frames[128];
    const int count = backtrace(frames, 128);
    // Find the caller's frame rather than counting: an instrumented build puts
    // frames of its own in front.
    void* caller = __builtin_return_address(0);
    // Used when the caller's address is not among the frames: entry 0 is then taken to be this
    // function, and entry 1 its caller.
    int first = 1 + aSkip;
    for (int i = 0; i < count; ++i)
        if (frames[i] == caller) {
            first = i + aSkip;
            break;
        }
    bool exact = false;
    // A fault address found among the frames overrides the skip count, which drops the signal
    // handler's own frames. If it is not found, the start chosen above stands.
    if (aFaultPc != 0) {
        for (int i = 0; i < count; ++i)
            if (reinterpret_cast<uintptr_t>(frames[i]) == aFaultPc) {
                first = i;
                exact = true;
                break;
            }
    }
    // Skipping past the end still leaves the outermost frame to show; with no frames at all the
    // text is empty.
    if (first >= count) first = count > 0 ? count - 1 : 0;
    return SymboliseFrames(frames, count, first, exact);
}

// --- Report contents ---

QString ProcStatusValue(const char* aKey) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // The colon belongs to the key, so a longer field name that merely starts the same way does
    // not match.
    const QByteArray key = QByteArray(aKey) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key)) return QString::fromLatin1(line.mid(key.size()).trimmed());
    return QString();
}

QStringList CommandLineParameters() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList result;
    if (!file.open(QIODevice::ReadOnly)) return result;
    const QList<QByteArray> parts = file.readAll().split('\0');
    // Entry 0 is the program itself. The data ends with a zero byte, so splitting "app\0-x\0"
    // gives "app", "-x" and an empty piece; that last piece is dropped, while an empty argument
    // before it is kept.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (i + 1 < parts.size() || !parts[i].isEmpty())
            result.append(QString::fromLocal8Bit(parts[i]));
    return result;
}

QString LanguageText(const QString& aId) {
    // Turns "de-DE" into "de_DE", the form QLocale::name uses, so that the text reads "de_DE -
    // German".
    QString id = aId;
    id.replace(u'-', u'_');
    return id + QStringLiteral(" - ") + QLocale::languageToString(QLocale(id).language());
}

void AddComputerSection(QStringList& aLines) {
    aLines.append(QStringLiteral("- Computer and Operating System -"));
    // Whatever raises in here costs only the rest of this section: the lines gathered so far stay,
    // and the report goes on.
    try {
        struct statvfs disk {};
        // The figures describe the file system mounted at "/", whatever the label says. Both
        // counts are in units of f_frsize, and f_bavail is the space open to unprivileged users.
        if (::statvfs("/", &disk) == 0) {
            aLines.append(QStringLiteral("Total Disk C : ") +
                          FormatByteSize(uint64_t(disk.f_blocks) * disk.f_frsize));
            aLines.append(QStringLiteral("Free Disk C  : ") +
                          FormatByteSize(uint64_t(disk.f_bavail) * disk.f_frsize));
        }
        struct sysinfo system {};
        if (::sysinfo(&system) == 0)
            aLines.append(QStringLiteral("Up Time      : ") + QString::number(system.uptime) +
                          QStringLiteral(" seconds"));
        const QLocale locale = QLocale::system();
        const QString systemLanguage = locale.name();
        const QStringList uiLanguages = locale.uiLanguages();
        QString userLanguage = uiLanguages.isEmpty() ? systemLanguage : uiLanguages.first();
        // uiLanguages gives names like "en-US" and name() gives "en_US"; without this change the
        // comparison below would report two languages where there is one.
        userLanguage.replace(u'-', u'_');
        if (systemLanguage == userLanguage) {
            aLines.append(QStringLiteral("Language     : ") + LanguageText(systemLanguage));
        } else {
            aLines.append(QStringLiteral("Language Sys : ") + LanguageText(systemLanguage));
            aLines.append(QStringLiteral("Language User: ") + LanguageText(userLanguage));
        }
        // Screens belong to the GUI thread, and to no signal handler.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && IsMainThread() &&
            !tInSignal) {
            const QList<QScreen*> screens = QGuiApplication::screens();
            aLines.append(QStringLiteral("Monitors     : ") + QString::number(screens.size()));
            for (qsizetype i = 0; i < screens.size(); ++i) {
                QString line = QStringLiteral("Monitor ") + QString::number(i);
                if (screens[i] == QGuiApplication::primaryScreen())
                    line += QStringLiteral(" [Primary]");
                aLines.append(line);
                aLines.append(QStringLiteral("- PixelsPerInch ") +
                              QString::number(qRound(screens[i]->logicalDotsPerInch())));
            }
        }
    } catch (...) {
    }
    aLines.append(QString());
}

QString ModuleHashCached() {
    THandlerState& state = State();
    // A flag marks the hash as known, so an empty result is remembered as well and not computed
    // again. The caller holds the state lock, as nothing here takes it.
    if (!state.ModuleHashKnown) {
        state.ModuleHash = TSystemUtils::ModuleHash();
        state.ModuleHashKnown = true;
    }
    return state.ModuleHash;
}

void AddApplicationSection(QStringList& aLines, TDateTime aNow) {
    THandlerState& state = State();
    const auto orDash = [](const QString& aText) {
        return aText.isEmpty() ? QStringLiteral("-") : aText;
    };
    aLines.append(QStringLiteral("- Application -"));
    aLines.append(
        QStringLiteral("Name         : ") + orDash(TSystemUtils::AppName()) + QStringLiteral(" (") +
        (sizeof(void*) == 8 ? QStringLiteral("64-bit") : QStringLiteral("32-bit")) + u')');
    aLines.append(QStringLiteral("Version      : ") + orDash(TSystemUtils::AppVersion()));
    aLines.append(QStringLiteral("Path         : ") + TSystemUtils::AppFileName());
    aLines.append(QStringLiteral("Module Path  : ") + TSystemUtils::ModuleFileName());
    aLines.append(QStringLiteral("Hash         : ") + ModuleHashCached());
    const QStringList parameters = CommandLineParameters();
    if (!parameters.isEmpty()) {
        aLines.append(QStringLiteral("ParamCount   : ") + QString::number(parameters.size()));
        aLines.append(QStringLiteral("Param 1      : ") + parameters.first());
    }
    aLines.append(QStringLiteral("Build date   : ") + FormatTime(state.BuildDate));
    QString appState = QStringLiteral("-");
    if (QCoreApplication::instance())
        appState = QCoreApplication::closingDown() ? QStringLiteral("Terminated")
                                                   : QStringLiteral("Running");
    aLines.append(QStringLiteral("State        : ") + appState);
    aLines.append(QStringLiteral("Start Date   : ") + FormatTime(state.StartTime));
    aLines.append(QStringLiteral("Up Time      : ") +
                  QString::number(SecondsBetween(aNow, state.StartTime)) +
                  QStringLiteral(" seconds"));
    // The window and the control that had the focus; GUI objects belong to
    // the main thread, and to no signal handler.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && IsMainThread() &&
        !tInSignal) {
        const auto describe = [](const QObject* aObject) {
            QString name = QString::fromLatin1(aObject->metaObject()->className());
            // Drops namespaces: "qm::TMainForm" becomes "TMainForm". Without a colon lastIndexOf
            // gives -1, and the name is kept from position 0.
            name = name.mid(name.lastIndexOf(u':') + 1);
            return name + QStringLiteral(" (") + aObject->objectName() + u')';
        };
        QObject* control = QGuiApplication::focusObject();
        QObject* form = control;
        // Climbs from the focused object to its topmost parent, which is reported as the form.
        // With no focused object the focused window takes its place below.
        while (form != nullptr && form->parent() != nullptr)
            form = form->parent();
        QWindow* window = QGuiApplication::focusWindow();
        if (form == nullptr) form = window;
        if (form != nullptr) {
            aLines.append(QStringLiteral("Form         : ") + describe(form));
            if (window != nullptr && window->screen() != nullptr)
                aLines.append(
                    QStringLiteral("Monitor      : ") +
                    QString::number(QGuiApplication::screens().indexOf(window->screen())));
        }
        // A form that has the focus itself is not listed a second time as the control.
        if (control != nullptr && control != form)
            aLines.append(QStringLiteral("Control      : ") + describe(control));
    }
    const QString tracer = ProcStatusValue("TracerPid");
    // Linux gives 0 here when no process is tracing this one.
    if (!tracer.isEmpty() && tracer != QStringLiteral("0"))
        aLines.append(QStringLiteral("Debugger     : True"));
    aLines.append(QString());
}

QStringList BuildReport(int aSource, const QString& aMessage, uint64_t aAddress,
                        const QString& aCallStack, TDateTime aNow, int aCounter) {
    // WriteReportChecked calls this with the state lock held, so the three lists at the end can be
    // read directly.
    THandlerState& state = State();
    QStringList lines;
    AddComputerSection(lines);
    AddApplicationSection(lines, aNow);

    lines.append(QStringLiteral("- Error -"));
    lines.append(QStringLiteral("Date         : ") + FormatTime(aNow));
    lines.append(QStringLiteral("Address      : ") + UIntToHex(aAddress, 16));
    lines.append(QStringLiteral("Source       : ") + QString::number(aSource));
    // The wait for the thread list is limited, so a crashed thread that holds its lock costs at
    // most this line after the timeout.
    if (auto thread = TThreadList::FindThread(GetCurrentThreadId(), cCrashLockTimeoutMs))
        lines.append(QStringLiteral("Thread       : ") + thread->ThreadName + u' ' +
                     UIntToHex(thread->ThreadId, 8));
    lines.append(QStringLiteral("Error Count  : ") + QString::number(aCounter));
    lines.append(QString());

    lines.append(QStringLiteral("- Message -"));
    lines.append(aMessage);
    lines.append(QString());
    // The stack text has a heading of 15 characters with its line break. A failed trace adds
    // "*Failed*" and comes to 23, so it is left out here.
    if (aCallStack.size() > 64) {
        lines.append(QStringLiteral("Additional Call Stack Information:"));
        lines.append(aCallStack);
    }
    lines.append(QString());

    lines.append(QStringLiteral("- Threads -"));
    TThreadList::Output(lines, cCrashLockTimeoutMs);
    lines.append(QString());

    lines.append(QStringLiteral("- Info -"));
    state.Infos.AddReportLines(lines);
    state.DBLocks.AddReportLines(lines);
    state.Tracks.AddReportLines(lines);
    return lines;
}

// --- Report files ---

// Writes the report under a hidden temporary name, then gives it its final
// name without ever replacing a file: readers see whole reports only, and two
// writers never share a name.
QString SaveReport(const QStringList& aLines) {
    const QString folder = TExceptionHandler::ReportFolder();
    if (!QDir().mkpath(folder)) return QString();

    // The file is UTF-16 in little-endian order and starts with a byte-order mark, which tells a
    // reader the encoding.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QByteArray bytes = encoder.encode(aLines.join(cCrLf) + cCrLf);

    // The temporary file lies in the target folder because neither a rename nor a hard link can
    // cross file systems. mkostemp replaces the X characters in place, so temp holds the real name
    // afterwards.
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.report-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return QString();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A signal may interrupt the write before any byte is out; that is no failure, so it is
        // tried again. Short writes are continued from where they stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    // The data is forced to disk before the file gets its final name, so that name does not stand
    // for content still waiting to be written.
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        ::unlink(temp.constData());
        return QString();
    }

    QString prefix = TSystemUtils::GetValidFileName(TSystemUtils::AppName());
    if (prefix.isEmpty()) prefix = QStringLiteral("Report");
    QString lastName;
    // Names carry the time to the millisecond, and each refusal calls for a later one. With a
    // clock that stands still and a name already taken, the loop ends after 10000 attempts, about
    // two seconds of sleeping, and gives an empty name.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString name = folder + u'/' + prefix + u' ' +
                             FormatDateTime(QStringLiteral("yyyymmdd hhnnss zzz"), ClockNow()) +
                             QStringLiteral(".dat");
        if (name == lastName) {
            // Same millisecond as the name just refused: let the clock move on.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        lastName = name;
        const QByteArray target = QFile::encodeName(name);
        if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return name;
        // Another report has this name already; the next pass builds one from a later time.
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) break;
        // A file system without exclusive rename: a hard link fails the same way
        // when the name is taken.
        if (::link(temp.constData(), target.constData()) == 0) {
            ::unlink(temp.constData());
            // The link gave the file its final name and the temporary one has been removed, so one
            // name is left, as after a rename.
            return name;
        }
        if (errno != EEXIST) break;
    }
    ::unlink(temp.constData());
    return QString();
}

// Raises when the report could not be built or saved.
QString WriteReportChecked(int aSource, const QString& aMessage, uint64_t aAddress,
                           uintptr_t aFaultPc) {
    THandlerState& state = State();
    // A signal handler waits two seconds, because the lock may belong to code that will never go
    // on; other callers wait up to a minute.
    if (!TryLockFor(state.Lock, tInSignal ? cCrashLockTimeoutMs : 60000))
        throw Exception(QStringLiteral("The crash handler is busy"));
    // TryLockFor has already taken the mutex, so the guard only adopts it and releases it on every
    // way out, including exceptions.
    std::unique_lock<std::recursive_mutex> lock(state.Lock, std::adopt_lock);
    // An old copy of the program reports nothing: its reports would only be noise.
    if (state.StartTime - state.BuildDate > cMaxDaysAfterBuild) return QString();
    // Counted before the limit is tested and before saving, so ReportCounter also includes reports
    // that were suppressed or could not be saved.
    const int counter = ++state.ReportCounter;
    if (counter > cMaxReports) return QString();

    QString stack;
    try {
        // Skips this function and its caller, WriteReport or LastChance, so the list starts with
        // the code that asked for the report.
        stack = StackFrom(2, aFaultPc);
    } catch (...) {
        stack = QStringLiteral("*Failed*");
    }
    stack = QStringLiteral("GetCallStack:") + cCrLf + stack;

    const QStringList lines = BuildReport(aSource, aMessage, aAddress, stack, ClockNow(), counter);
    const QString name = SaveReport(lines);
    // Raising tells a failed save apart from the empty names returned above, which mean that the
    // report was left out on purpose.
    if (name.isEmpty()) throw Exception(QStringLiteral("The crash report could not be saved"));
    return name;
}

QString DescribeException(std::exception_ptr aError, QString* aMessage = nullptr) {
    // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null,
    // so callers test it first.
    try {
        std::rethrow_exception(aError);
    } catch (const std::exception& e) {
        if (aMessage) *aMessage = ExceptionMessage(e);
        return ExceptionClassName(e);
    } catch (...) {
        if (aMessage) *aMessage = QStringLiteral("Unknown exception");
        return QStringLiteral("(unknown)");
    }
}

// --- Last chance ---

void WriteToStdErr(const QString& aText) {
    const QByteArray bytes = aText.toLocal8Bit() + '\n';
    // Writes straight to the descriptor: the process ends through _exit, which would not flush
    // stdio buffers.
    ssize_t ignored = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
    (void)ignored;
}

[[noreturn]] void LastChance(const QString& aMessage, uint64_t aAddress, uintptr_t aFaultPc) {
    QString message = aMessage.isEmpty() ? QStringLiteral("Error without message.")
                                         : aMessage.left(cMaxLastChanceMessage);
    QString fileName;
    try {
        // If this raises, a second report is tried under rsLastChanceFailed, with the reason for
        // the failure as its message. WriteReport gives an empty name instead of raising, so
        // control reaches the output below either way.
        fileName = WriteReportChecked(rsLastChance, message, aAddress, aFaultPc);
    } catch (const std::exception& e) {
        fileName = TExceptionHandler::WriteReport(
            rsLastChanceFailed, QStringLiteral("Severe error: ") + ExceptionMessage(e), aAddress);
    } catch (...) {
        fileName = TExceptionHandler::WriteReport(rsLastChanceFailed,
                                                  QStringLiteral("Severe error: "), aAddress);
    }
    // Whoever runs the program without a shell still learns what happened.
    try {
        // The message goes out before the stack is resolved, so it is already visible if that step
        // fails.
        WriteToStdErr(TSystemUtils::AppName() + QStringLiteral(": ") + message);
        WriteToStdErr(StackFrom(1, aFaultPc));
        if (!fileName.isEmpty()) WriteToStdErr(QStringLiteral("Crash report: ") + fileName);
    } catch (...) {
    }
    ::_exit(1);
}

// True when the calling thread may go on; a second failure on the same thread
// ends the process at once, one on another thread waits for the first report.
bool EnterLastChance() {
    if (tInLastChance) ::_exit(1);
    tInLastChance = true;
    // The exchange lets exactly one thread through. Later ones sleep here until the first has
    // finished its report and ends the process.
    if (gLastChanceBusy.exchange(true)) {
        for (;;)
            ::pause();
    }
    return true;
}

void TerminateHandler() {
    EnterLastChance();
    QString message;
    // Terminate may also be called with no exception in flight. The message then stays empty, and
    // LastChance puts its own text in its place.
    if (std::exception_ptr error = std::current_exception()) {
        QString text;
        const QString className = DescribeException(error, &text);
        message = className + QStringLiteral(": ") + text;
    }
    LastChance(message, 0, 0);
}

QString SignalName(int aSignal) {
    switch (aSignal) {
        case SIGSEGV:
            return QStringLiteral("SIGSEGV");
        case SIGBUS:
            return QStringLiteral("SIGBUS");
        case SIGFPE:
            return QStringLiteral("SIGFPE");
        case SIGILL:
            return QStringLiteral("SIGILL");
        case SIGABRT:
            return QStringLiteral("SIGABRT");
        default:
            return QStringLiteral("signal ") + QString::number(aSignal);
    }
}

uintptr_t FaultPc(void* aContext) {
    // Zero means the address is unknown; StackFrom then picks its start by the skip count instead.
    if (!aContext) return 0;
    const auto* context = static_cast<const ucontext_t*>(aContext);
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

void FatalSignalHandler(int aSignal, siginfo_t* aInfo, void* aContext) {
    EnterLastChance();
    // From here on the report waits only briefly for the state lock and leaves screens, windows
    // and focus out.
    tInSignal = true;
    // A handler stuck on a lock of the crashed code must not hold the process.
    ::alarm(10);
    // This address appears in the report and also marks where the stack listing starts, so both
    // point at the interrupted instruction.
    const uintptr_t pc = FaultPc(aContext);
    QString message = SignalName(aSignal) + QStringLiteral(" (") +
                      QString::fromLocal8Bit(::strsignal(aSignal)) + u')';
    // For these four signals the kernel fills si_addr with the address of the fault. SIGABRT
    // normally comes from abort(), where that field has no such meaning.
    if (aInfo &&
        (aSignal == SIGSEGV || aSignal == SIGBUS || aSignal == SIGFPE || aSignal == SIGILL))
        message += QStringLiteral(" at address ") +
                   UIntToHex(reinterpret_cast<uintptr_t>(aInfo->si_addr), 16);
    LastChance(message, pc, pc);
}

void* gMainSignalStack = nullptr;

// The signals that end the process with a last-chance report.
constexpr int cFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool OurSignalHandlerInstalled(int aSignal) {
    struct sigaction current {};
    // With a null new action, sigaction only reads the current one and changes nothing.
    if (::sigaction(aSignal, nullptr, &current) != 0) return false;
    // The flag is tested first, because sa_sigaction is only the valid member when SA_SIGINFO is
    // set.
    return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &FatalSignalHandler;
}

void WriteFatalLogEntry(const QString& aMessage) {
    TExceptionHandler::StoreException(aMessage);
}

// The short-lived thread that brings a message to the main thread's error box.
class TShowMessageThread final : public TThreadEx {
public:
    explicit TShowMessageThread(const QString& aMessage)
        : TThreadEx(QStringLiteral("TShowMessageThread"), true), fMessage(aMessage) {}

protected:
    void Execute() override {
        // The closure gets a copy of its own, so it does not depend on this thread object.
        const QString message = fMessage;
        Synchronize(
            [message] {
                if (QCoreApplication::closingDown()) return;
                // Only the call that raises the counter from 0 shows a box. A message that arrives
                // while one is open finds 1 or more and is dropped; its report has been handled
                // separately.
                if (gOpenBoxes.fetch_add(1) == 0) {
                    try {
                        LocalizedMessageDlg(message, mtError, {mbOK}, 0);
                    } catch (...) {
                    }
                }
                // Pairs with the fetch_add above on both branches. The dialog's exceptions are
                // swallowed so that this line is reached, as otherwise no box would ever open
                // again.
                gOpenBoxes.fetch_sub(1);
            },
            QStringLiteral("ShowMessage"));
    }

private:
    QString fMessage;
};

}  // namespace

// --- Exception texts ---

QString ExceptionClassName(const std::exception& aException) {
    // Exceptions of the program's own hierarchy name themselves; others, such as std::bad_alloc,
    // get their demangled type name.
    if (const auto* own = dynamic_cast<const Exception*>(&aException)) return own->ClassName();
    return Demangle(typeid(aException).name());
}

QString ExceptionMessage(const std::exception& aException) {
    if (const auto* own = dynamic_cast<const Exception*>(&aException)) return own->Message();
    return QString::fromUtf8(aException.what());
}

QString CurrentExceptionText() {
    // Gives a text only while an exception is being handled, as inside a catch block; elsewhere
    // the pointer is null and the result is empty.
    std::exception_ptr error = std::current_exception();
    if (!error) return QString();
    QString message;
    const QString className = DescribeException(error, &message);
    return className + QStringLiteral(": ") + message;
}

QString GetCallStackText(int aSkip) {
    // The extra frame is this function's own, so with aSkip 0 the list starts at its caller.
    return StackFrom(aSkip + 1, 0);
}

// --- TSignalStack ---

TSignalStack::TSignalStack() {
    // Without the signal handlers an alternate stack has no use. It serves only the thread that
    // runs this constructor, so the object must be created on the thread it is meant for.
    if (!gInstalled.load()) return;
    // A handler needs a stack of its own because a thread that overflowed its normal one has no
    // room left to run it. The size is at least 64 KB.
    const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    void* stack = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    if (::sigaltstack(&alternate, nullptr) != 0) {
        ::munmap(stack, size);
        return;
    }
    // Set only once the stack is in use, so the destructor can take a null fStack as a sign that
    // there is nothing to undo.
    fStack = stack;
    fSize = size;
}

TSignalStack::~TSignalStack() {
    if (!fStack) return;
    // The kernel must stop using the memory before it is unmapped, and since the setting is per
    // thread, this has to run on the thread that made the object.
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    ::sigaltstack(&disable, nullptr);
    ::munmap(fStack, fSize);
}

// --- TExceptionHandler ---

void TExceptionHandler::Initialize() {
    THandlerState& state = State();
    {
        std::lock_guard lock(state.Lock);
        state.StartTime = ClockNow();
        const TDateTime linked = TSystemUtils::LinkerTimestamp();
        // Whole seconds, from UTC to local time.
        state.BuildDate = linked > 0
                              ? ToLocalTime(double(int64_t(linked * SecsPerDay)) / SecsPerDay)
                              : state.StartTime;
    }
    TLogCollector::SetCrashReportWriter(&WriteFatalLogEntry);
}

void TExceptionHandler::Install() {
    std::set_terminate(&TerminateHandler);
    // TSignalStack tests this flag, so only threads that create theirs after this point get an
    // alternate stack.
    gInstalled = true;
    // Prepares the symbol lookup now, while the process is healthy, instead of inside the first
    // crash.
    BacktraceState();
    // Mapped once and kept, so ReInit can run this function again without using up more memory. It
    // belongs to the thread that calls Install.
    if (!gMainSignalStack) {
        const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
        void* stack =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack != MAP_FAILED) {
            stack_t alternate{};
            alternate.ss_sp = stack;
            alternate.ss_size = size;
            if (::sigaltstack(&alternate, nullptr) == 0)
                gMainSignalStack = stack;
            else
                ::munmap(stack, size);
        }
    }
    struct sigaction action {};
    action.sa_sigaction = &FatalSignalHandler;
    // SA_ONSTACK selects the alternate stack. SA_NODEFER leaves the signal unblocked while its
    // handler runs, so a second fault in there reaches EnterLastChance, which ends the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : cFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

void TExceptionHandler::ReInit() {
    Install();
}

void TExceptionHandler::CheckCorrectExceptionHandlers() {
    if (!gInstalled.load()) return;
    // One replaced handler, terminate or any of the five signals, is enough to make the check
    // fail.
    bool correct = std::get_terminate() == &TerminateHandler;
    for (int signal : cFatalSignals)
        correct = correct && OurSignalHandlerInstalled(signal);
    if (correct) return;
    // A failure from now on still gets its report, whatever the caller does
    // with the exception.
    Install();
    throw Exception(
        QStringLiteral("Application.OnException is not set correclty for our ExceptionHandler!"));
}

bool TExceptionHandler::Installed() {
    return gInstalled.load();
}

void TExceptionHandler::StoreException(const QString& aMessage) {
    WriteReport(rsStoreException, aMessage);
}

void TExceptionHandler::StoreFrozenException(const QString& aMessage) {
    WriteReport(rsFrozen, aMessage);
}

void TExceptionHandler::StoreInfo(const QString& aName, const QString& aValue) {
    // Storing an information value is a side task, so a failure in it is swallowed and never
    // reaches the caller.
    try {
        // The time is taken before the lock, so a wait for the mutex does not shift it.
        const TInfoTime now = InfoNow();
        THandlerState& state = State();
        std::lock_guard lock(state.Lock);
        state.Infos.Store(aName, aValue, now.Value, now.Universal);
    } catch (...) {
    }
}

void TExceptionHandler::StoreInfoAlways(const QString& aName, const QString& aValue) {
    try {
        const TInfoTime now = InfoNow();
        THandlerState& state = State();
        std::lock_guard lock(state.Lock);
        state.Infos.Append(aName, aValue, now.Value, now.Universal);
    } catch (...) {
    }
}

namespace {

// Copies the items by value, so the result can be used after the state lock is released. The
// caller must hold that lock during the copy.
template <typename T>
QList<T> CopyItems(const TObjectList<T>& aList) {
    QList<T> result;
    result.reserve(aList.Count());
    for (const T* item : aList)
        result.append(*item);
    return result;
}

}  // namespace

QList<TInfoObject> TExceptionHandler::Infos() {
    THandlerState& state = State();
    QList<TInfoObject> result;
    {
        std::lock_guard lock(state.Lock);
        result = CopyItems(state.Infos);
    }
    // The change to local time needs the time zone, so it is done after the lock is released and
    // does not hold up threads that store values.
    for (TInfoObject& info : result)
        info = info.LocalTimes();
    return result;
}

QList<TDBLockItem> TExceptionHandler::DBLockItems() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return CopyItems(state.DBLocks);
}

QList<TTrackItem> TExceptionHandler::TrackItems() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return CopyItems(state.Tracks);
}

void TExceptionHandler::ClearInfos() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    // Only the three lists are emptied; the report counter, the dates and the last error message
    // stay.
    state.Infos.Clear();
    state.DBLocks.Clear();
    state.Tracks.Clear();
}

void TExceptionHandler::HandleException(std::exception_ptr aError) {
    if (!aError) return;
    try {
        // Without a running application object nothing is written or shown.
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return;
        QString message;
        const QString className = DescribeException(aError, &message);
        // The report comes before the box, so it has been dealt with before the user sees
        // anything. It names the exception class, while the box shows the bare message.
        StoreException(QStringLiteral("Exception ") + className + cCrLf + message);
        if (IsMainThread()) ShowErrorBox(message);
    } catch (...) {
    }
}

void TExceptionHandler::HandleApplicationException(std::exception_ptr aError) {
    if (!aError) return;
    try {
        QString message;
        const QString className = DescribeException(aError, &message);
        WriteReport(rsApplication, QStringLiteral("Exception ") + className + cCrLf + message +
                                       QStringLiteral(" at address ") + UIntToHex(0, 8));
        // Unlike HandleException, this calls the dialog directly on the main thread and does not
        // go through a worker; on another thread ShowError returns without a box.
        ShowError(message, GetCurrentThreadId());
    } catch (...) {
    }
}

void TExceptionHandler::ShowError(const QString& aMessage, uint32_t aThreadID) {
    // Dialogs belong to the main thread; a box for a worker's failure would
    // also interrupt the user for something the worker reports itself.
    if (!IsMainThread() || aThreadID != MainThreadID()) return;
    if (gShuttingDown.load() || QCoreApplication::closingDown()) return;
    LocalizedMessageDlg(aMessage, mtError, {mbOK}, 0);
}

void TExceptionHandler::ShowErrorBox(const QString& aMessage) {
    {
        THandlerState& state = State();
        std::lock_guard lock(state.Lock);
        // The message is remembered even if no box follows, and the lock ends with this block,
        // before the thread is made.
        state.LastErrorMessage = aMessage;
    }
    if (gShuttingDown.load() || !HasMainThread()) return;
    TThreadExPtr<TShowMessageThread> thread = MakeThread<TShowMessageThread>(aMessage);
    // This must be set before Start, since the thread may already have finished when Start
    // returns.
    thread->SetFreeOnTerminate(true);
    // From here the worker owns itself and goes when the box is closed.
    thread.release()->Start();
}

QString TExceptionHandler::LastErrorMessage() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.LastErrorMessage;
}

void TExceptionHandler::BeginDBLock(const QString& aName, bool aWrite) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    // An entry belongs to a name and a thread: EndDBLock passes the id of its own caller, so it
    // has to run on the thread that began the lock.
    state.DBLocks.Begin(aName, aWrite, GetCurrentThreadId(), ClockNow());
}

bool TExceptionHandler::EndDBLock(const QString& aName) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.DBLocks.End(aName, GetCurrentThreadId(), ClockNow());
}

void TExceptionHandler::BeginTrack(const QString& aName) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    const uint32_t thread = GetCurrentThreadId();
    // Also records whether this thread holds a database lock at this moment. Both lists are used
    // under the same state lock, so no BeginDBLock or EndDBLock can come between the question and
    // the entry.
    state.Tracks.Begin(aName, state.DBLocks.HoldsLock(thread), thread, ClockNow());
}

bool TExceptionHandler::EndTrack(const QString& aName) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.Tracks.End(aName, GetCurrentThreadId(), ClockNow());
}

bool TExceptionHandler::FailTrack(const QString& aName) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.Tracks.Fail(aName, GetCurrentThreadId(), ClockNow());
}

QString TExceptionHandler::WriteReport(int aSource, const QString& aMessage, uint64_t aAddress) {
    try {
        // The 0 says that there is no faulting instruction, so the stack starts at the code that
        // asked for the report. An empty result can mean a failure, the limit of ten or a program
        // too old to report.
        return WriteReportChecked(aSource, aMessage, aAddress, 0);
    } catch (...) {
        return QString();
    }
}

QString TExceptionHandler::ReportFolder() {
    return TSystemUtils::GetPublicPath() + QStringLiteral("/Orvanta/Errors");
}

int TExceptionHandler::ReportCounter() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.ReportCounter;
}

void TExceptionHandler::SetClock(TClockProc aClock) {
    // Null returns to the system clock. The source also supplies the time in the report file
    // names, so it should move on between reports.
    gClock = aClock;
}

TDateTime TExceptionHandler::StartTime() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.StartTime;
}

void TExceptionHandler::SetStartTime(TDateTime aValue) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    // Moves the age used by WriteReportChecked: a start 101 days after the build date stops all
    // reports, and exactly 100 days still allows them.
    state.StartTime = aValue;
}

TDateTime TExceptionHandler::BuildDate() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    return state.BuildDate;
}

void TExceptionHandler::SetBuildDate(TDateTime aValue) {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    state.BuildDate = aValue;
}

void TExceptionHandler::ResetReportCounter() {
    THandlerState& state = State();
    std::lock_guard lock(state.Lock);
    // Opens the way for another ten reports in this run.
    state.ReportCounter = 0;
}

}  // namespace qm
