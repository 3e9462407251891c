/*
 * Routes log entries to replaceable writer functions and runs the thread of the log client. Errors
 * and warnings go through one atomic function pointer and fatal entries through another, on the
 * calling thread and without touching the client, so they work before it exists and after it is
 * freed. The client's thread sleeps until it is signalled, then takes the whole queue and passes
 * it to Send. One lock guards the queue and the wake-up flags, a separate one guards the
 * registered tag names.
 */
#include "core/crash/LogCollector.h"

#include <pthread.h>
#include <cstdio>

#include "core/ValueFormat.h"
#include "core/crash/ExceptionHandler.h"
#include "core/crash/LogPipeTypes.h"

namespace qm {

namespace {

// The newline joins the text before the one fputs call, so another thread's line cannot land
// between the two.
void WriteToStdErr(const QString& aMessage) {
    std::fputs(aMessage.toLocal8Bit().append('\n').constData(), stderr);
    std::fflush(stderr);
}

// A plain atomic pointer: it is neither constructed nor destroyed at run time, so
// fatal entries written while static objects are destroyed still find it.
std::atomic<TCrashReportWriter> gCrashReportWriter{&WriteToStdErr};

// Any tag other than cLogTagError gets the warning prefix.
void WriteLogLine(int32_t aTag, const QString& aMessage) {
    WriteToStdErr((aTag == cLogTagError ? QStringLiteral("Quillmark error: ")
                                        : QStringLiteral("Quillmark warning: ")) +
                  aMessage);
}

std::atomic<TLogWriter> gLogWriter{&WriteLogLine};

}  // namespace

TLogClient::TLogClient()
    : fPipeClient(QString(), QStringLiteral("OV_LogServer_1")),
      fStart(std::chrono::steady_clock::now()) {
    fActive = true;
    // Started in the constructor body, when the members are already built, because Execute uses
    // the lock, the event and the queue at once.
    fThread = StartThreadWithSignalStack([this] { Execute(); });
}

TLogClient::~TLogClient() {
    {
        // Both flags are set under the lock, so the worker cannot miss them between testing its
        // condition and going to sleep. fEventSignalled is needed too, as the wait tests that flag
        // and not fTerminated.
        std::lock_guard<std::mutex> lock(fCriticalSection);
        fTerminated = true;
        fEventSignalled = true;
    }
    fEventObject.notify_one();
    fThread.join();
    // After the join, so no worker is left to use the queue while it is cleared.
    SetActive(false);
}

int32_t TLogClient::LogRegTag(const QString& aName) {
    // Classes on any thread register their tags, so the list needs its lock.
    std::lock_guard<std::mutex> lock(fTagLock);
    // A tag is the position in the list plus 1000: the first name gets 1000, the third 1002. Names
    // are only appended, so a tag once given stays valid.
    for (qsizetype i = 0; i < fRegLogTags.size(); ++i) {
        if (fRegLogTags.at(i).compare(aName, Qt::CaseInsensitive) == 0) {
            return cFirstRegisteredLogTag + int32_t(i);
        }
    }
    fRegLogTags.append(aName);
    const int32_t tag = cFirstRegisteredLogTag + int32_t(fRegLogTags.size() - 1);
    TLogCollector::LogCommand(QStringLiteral("Tag=%1:%2").arg(tag).arg(aName), cLogTagInfo);
    return tag;
}

// Switching off also discards the entries still queued; switching on leaves the queue alone.
void TLogClient::SetActive(bool aActive) {
    fActive = aActive;
    if (!aActive) {
        std::lock_guard<std::mutex> lock(fCriticalSection);
        fLogMessages.clear();
    }
}

void TLogClient::Execute() {
    pthread_setname_np(pthread_self(), "TLogClient");
    Flush();
    for (;;) {
        bool terminated;
        {
            std::unique_lock<std::mutex> lock(fCriticalSection);
            // The flag covers both a signal that came before the wait and a wake-up without a
            // signal.
            fEventObject.wait(lock, [this] { return fEventSignalled; });
            fEventSignalled = false;
            // Copied under the lock but acted on after Flush, so entries queued before the end
            // still get a last pass.
            terminated = fTerminated;
        }
        Flush();
        if (terminated) break;
    }
    Disconnect();
}

void TLogClient::Flush() {
    std::vector<std::unique_ptr<TNamedPipeObject>> pending;
    {
        std::lock_guard<std::mutex> lock(fCriticalSection);
        // The swap keeps the lock short: sending can wait on a socket, and threads that need the
        // lock should not wait with it.
        pending.swap(fLogMessages);
    }
    for (auto& message : pending)
        Send(*message);
}

void TLogClient::Send(TNamedPipeObject& aMessage) {
    // Zero means not connected, so Connect is tried again for each entry while the id is zero.
    if (fLogSignature == 0) Connect();
    // Without a connection id an entry never leaves the process.
    if (fLogSignature == 0) return;
    aMessage.ConnectID = fLogSignature;
    fPipeClient.SendMessage(aMessage);
}

int32_t TLogCollector::RegLogTag(const QString& aName) {
    return Instance()->LogRegTag(aName);
}

// The overloads with a format leave it unexpanded, so a mismatched argument list goes unnoticed
// here.
void TLogCollector::LogCommand(const QString&, int32_t) {}
void TLogCollector::LogString(const QString&, int32_t) {}
void TLogCollector::LogString(const QString&, const TVarRecs&, int32_t) {}
void TLogCollector::LogAlert(const QString&, int32_t) {}
void TLogCollector::LogAlert(const QString&, const TVarRecs&, int32_t) {}
void TLogCollector::LogError(const QString& aString) {
    // The pointer is read for each entry, so a newly installed writer takes effect with the next
    // one.
    gLogWriter.load()(cLogTagError, aString);
}

void TLogCollector::LogError(const QString& aFormat, const TVarRecs& aArgs) {
    LogError(SafeFormat(aFormat, aArgs));
}

void TLogCollector::LogWarning(const QString& aString) {
    gLogWriter.load()(cLogTagWarning, aString);
}

void TLogCollector::LogWarning(const QString& aFormat, const TVarRecs& aArgs) {
    LogWarning(SafeFormat(aFormat, aArgs));
}

void TLogCollector::LogFatal(const QString& aString) {
    gCrashReportWriter.load()(aString);
}

void TLogCollector::LogFatal(const QString& aFormat, const TVarRecs& aArgs) {
    LogFatal(SafeFormat(aFormat, aArgs));
}

void TLogCollector::TouchCounter(const QString&) {}
void TLogCollector::TouchCounter(const QString&, const TVarRecs&) {}
void TLogCollector::ReleaseCounter(const QString&) {}
void TLogCollector::ReleaseCounter(const QString&, const TVarRecs&) {}
void TLogCollector::WatchValue(const QString&, const TVarRec&) {}
void TLogCollector::WatchValue(const QString&, const QString&) {}
void TLogCollector::WatchValue(const QString&, const TVarRecs&, const TVarRec&) {}
void TLogCollector::CleanUp() {
    LogCommand(QStringLiteral("CleanUp"), cLogTagInfo);
}

TCrashReportWriter TLogCollector::SetCrashReportWriter(TCrashReportWriter aWriter) {
    // Replacing nullptr with the default keeps the pointer callable, which lets LogFatal call it
    // without a check. The exchange is one atomic step, so the returned writer is exactly the one
    // replaced and can be put back later.
    return gCrashReportWriter.exchange(aWriter ? aWriter : &WriteToStdErr);
}

TLogWriter TLogCollector::SetLogWriter(TLogWriter aWriter) {
    return gLogWriter.exchange(aWriter ? aWriter : &WriteLogLine);
}

void LogCollectorInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(&LogCollectorInitializerProc, 0);
            break;
        case ieInitialize:
            // Nothing to start here, since the client comes into being on first use.
            break;
        case ieFinalize:
            TLogCollector::FreeInstance();
            break;
    }
}

}  // namespace qm
