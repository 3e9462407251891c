#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Singleton.h"
#include "core/UnitInitializer.h"
#include "core/crash/LogPipeClient.h"
#include "rtl/Format.h"

namespace qm {

struct TNamedPipeObject;

// Fixed log tags; names registered at run time get cFirstRegisteredLogTag + their index.
inline constexpr int32_t cLogTagInfo = 0;
inline constexpr int32_t cLogTagClient = 44;
inline constexpr int32_t cLogTagWarning = 6666;
inline constexpr int32_t cLogTagFatal = 8877;
inline constexpr int32_t cLogTagError = 9999;
inline constexpr int32_t cFirstRegisteredLogTag = 1000;

// The thread that would carry log entries to a log server. This program has no
// server and never connects, so nothing is ever queued or sent; the client keeps
// the registered tag names.
class TLogClient {
public:
    TLogClient();
    ~TLogClient();
    TLogClient(const TLogClient&) = delete;
    TLogClient& operator=(const TLogClient&) = delete;

    // The tag of a name, registering it on first use (names compare case-insensitively).
    int32_t LogRegTag(const QString& aName);

    bool Active() const { return fActive.load(); }
    void SetActive(bool aActive);

private:
    void Execute();
    void Flush();
    void Send(TNamedPipeObject& aMessage);
    // Attaching a log server means setting fLogSignature here.
    void Connect() {}
    void Disconnect() {}

    TPipeClient fPipeClient;
    std::mutex fCriticalSection;
    std::condition_variable fEventObject;
    bool fEventSignalled = false;
    bool fTerminated = false;
    std::vector<std::unique_ptr<TNamedPipeObject>> fLogMessages;
    std::chrono::steady_clock::time_point fStart;
    uint32_t fLogSignature = 0;
    std::atomic<bool> fActive{false};
    std::mutex fTagLock;
    QStringList fRegLogTags;
    std::thread fThread;
};

// Receives the text of a fatal log entry and writes it as a crash report.
using TCrashReportWriter = void (*)(const QString& aMessage);
// Receives every error and warning entry (aTag cLogTagError or cLogTagWarning):
// the program's log. Called on the thread that logs.
using TLogWriter = void (*)(int32_t aTag, const QString& aMessage);

// The logging facade. Errors and warnings go to the log writer, which writes
// one line each to standard error; a fatal entry goes to the crash-report
// writer; every other entry writes nothing.
class TLogCollector : public TSingleton<TLogClient> {
public:
    // The first call starts the log client.
    static int32_t RegLogTag(const QString& aName);

    static void LogCommand(const QString& aString, int32_t aTag);
    static void LogString(const QString& aString, int32_t aTag);
    static void LogString(const QString& aFormat, const TVarRecs& aArgs, int32_t aTag);
    static void LogAlert(const QString& aString, int32_t aTag);
    static void LogAlert(const QString& aFormat, const TVarRecs& aArgs, int32_t aTag);
    static void LogError(const QString& aString);
    static void LogError(const QString& aFormat, const TVarRecs& aArgs);
    static void LogWarning(const QString& aString);
    static void LogWarning(const QString& aFormat, const TVarRecs& aArgs);
    static void LogFatal(const QString& aString);
    static void LogFatal(const QString& aFormat, const TVarRecs& aArgs);
    static void TouchCounter(const QString& aName);
    static void TouchCounter(const QString& aFormat, const TVarRecs& aArgs);
    static void ReleaseCounter(const QString& aName);
    static void ReleaseCounter(const QString& aFormat, const TVarRecs& aArgs);
    static void WatchValue(const QString& aName, const TVarRec& aValue);
    static void WatchValue(const QString& aName, const QString& aValue);
    static void WatchValue(const QString& aFormat, const TVarRecs& aArgs, const TVarRec& aValue);
    static void CleanUp();

    // Installs the writer of fatal entries and returns the previous one; nullptr
    // restores the default, which writes to standard error. A plain function so
    // that it stays callable while the process shuts down.
    static TCrashReportWriter SetCrashReportWriter(TCrashReportWriter aWriter);
    // Installs the writer of errors and warnings and returns the previous one;
    // nullptr restores the default, which writes to standard error.
    static TLogWriter SetLogWriter(TLogWriter aWriter);
};

// Frees the log client after every other service (priority 0).
void LogCollectorInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
