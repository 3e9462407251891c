#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>

#include "core/crash/ReportRecords.h"
#include "rtl/DateTime.h"

namespace qm {

// Where a report came from (the number after "Source" in the report).
enum TReportSource : int {
    rsStoreException = 1,    // StoreException: caught failures, fatal log entries
    rsLastChance = 3,        // nothing handled it: std::terminate, fatal signals
    rsApplication = 4,       // an exception reached the application's event loop
    rsLastChanceFailed = 5,  // writing the last-chance report failed
    rsFrozen = 6,            // StoreFrozenException
};

// The class name of an exception: Exception::ClassName for the program's own,
// the demangled type name for other std::exceptions.
QString ExceptionClassName(const std::exception& aException);
QString ExceptionMessage(const std::exception& aException);
// "<class name>: <message>" of the exception being handled.
QString CurrentExceptionText();

// The current call stack, one symbolised and demangled frame per line, without
// the aSkip innermost frames (this function's own frame is never shown).
QString GetCallStackText(int aSkip = 0);

// Gives the calling thread an alternate signal stack for its lifetime while the
// fatal-signal handlers are installed, so a stack overflow still gets a report.
class TSignalStack {
public:
    TSignalStack();
    ~TSignalStack();
    TSignalStack(const TSignalStack&) = delete;
    TSignalStack& operator=(const TSignalStack&) = delete;

private:
    void* fStack = nullptr;
    size_t fSize = 0;
};

// Starts a thread that runs aBody with an alternate signal stack of its own.
// Every thread the program starts itself begins here (the carriers of
// TThreadEx, the workers of TParallelLoop, the language manager's and the log
// client's threads), so that a stack overflow in any of them still writes its
// report instead of killing the process silently.
template <typename TBody>
std::thread StartThreadWithSignalStack(TBody aBody) {
    return std::thread([body = std::move(aBody)]() mutable {
        const TSignalStack signalStack;
        body();
    });
}

// Catches what the program does not handle itself, writes it to a crash report
// and shows the user one error box. Crash reports are UTF-16LE text files with
// a byte-order mark in GetPublicPath()/Orvanta/Errors, at most 10 per run, and
// none from a copy started more than 100 days after its build date. The handler
// also keeps named information values that every report lists.
class TExceptionHandler {
public:
    // Records the start time and the build date and becomes the writer of fatal
    // log entries. The process start calls it once.
    static void Initialize();
    // Installs the last-chance handlers: std::terminate and the fatal signals
    // SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, on an alternate stack. Each
    // writes a report (source 3) and ends the process with exit code 1. The
    // program calls it at start; test programs leave the defaults in place.
    static void Install();
    // Installs the handlers again, for when other code has replaced them.
    static void ReInit();
    static bool Installed();
    // Once installed: when another handler has taken the place of ours for
    // std::terminate or one of the fatal signals, puts ours back and raises
    // Exception "Application.OnException is not set correclty for our
    // ExceptionHandler!". Without Install there is nothing to check.
    static void CheckCorrectExceptionHandlers();

    static void StoreException(const QString& aMessage);
    static void StoreFrozenException(const QString& aMessage);
    // Sets the value of that name (exact comparison), or appends a new one.
    static void StoreInfo(const QString& aName, const QString& aValue);
    static void StoreInfoAlways(const QString& aName, const QString& aValue);
    // Copies of the information values, database-lock and track items.
    static QList<TInfoObject> Infos();
    static QList<TDBLockItem> DBLockItems();
    static QList<TTrackItem> TrackItems();
    // Empties the information values, database-lock and track items.
    static void ClearInfos();

    // A failure caught by the program's outermost handlers (event loop, worker
    // carriers, progress workers, the collector): a report of the exception,
    // and on the main thread the translated error box. Nothing while the
    // application is missing or closing down.
    static void HandleException(std::exception_ptr aError);
    // An exception that reached the application's event loop: a report of
    // source 4, then the application's error dialog.
    static void HandleApplicationException(std::exception_ptr aError);
    // The message in the installed error dialog (error icon, one OK button),
    // when called on the main thread for the main thread (aThreadID) and the
    // program is not shutting down; elsewhere it does nothing.
    static void ShowError(const QString& aMessage, uint32_t aThreadID);
    // The translated error box, shown on the main thread by a short-lived
    // thread; while one box is open no second one appears.
    static void ShowErrorBox(const QString& aMessage);
    static QString LastErrorMessage();

    // A database lock the calling thread takes (aWrite: for writing) and
    // releases. Released locks stay listed for a second. Reports list them in
    // the section "- DBLock Items -".
    static void BeginDBLock(const QString& aName, bool aWrite);
    // Marks the calling thread's last active item of that name for deletion;
    // True when it marked one.
    static bool EndDBLock(const QString& aName);

    // An operation of the calling thread, listed in the reports' section
    // "- Track Items -" while it runs and a moment after it ends (50 ms when it
    // began while the thread held a database lock, else 200 ms). A failed one
    // shows since when it failed. End and Fail act on the calling thread's last
    // unfinished item of that name and tell whether there was one.
    static void BeginTrack(const QString& aName);
    static bool EndTrack(const QString& aName);
    static bool FailTrack(const QString& aName);

    // Writes one report and returns its file name, or an empty text when none
    // was written. Never raises.
    static QString WriteReport(int aSource, const QString& aMessage, uint64_t aAddress = 0);

    static QString ReportFolder();
    static int ReportCounter();

    // For tests: the clock (nullptr restores Now), start time, build date and
    // the count of reports of the run.
    using TClockProc = TDateTime (*)();
    static void SetClock(TClockProc aClock);
    static TDateTime StartTime();
    static void SetStartTime(TDateTime aValue);
    static TDateTime BuildDate();
    static void SetBuildDate(TDateTime aValue);
    static void ResetReportCounter();
};

}  // namespace qm
