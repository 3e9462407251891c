#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/threading/ThreadEx.h"
#include "rtl/Format.h"

class QStringDecoder;

namespace qm {

class TNamedPipeClientSocket;
class TWaitableEvent;

enum TConsoleAppState : uint8_t { casNotRunning, casFailed, casRunning, casEnded };

inline constexpr uint32_t kExitCodeUnknown = 0xFFFFFFFFu;
// The exit code of a child the runner stopped because its stop event was set.
inline constexpr uint32_t kExitCodeStopped = 0xFFFFFFFEu;

// The child's process: its id and, where the kernel offers one, a descriptor
// that becomes readable when it ends.
struct TConsoleProcessInfo {
    pid_t ProcessId = 0;
    int ProcessHandle = -1;
    bool Reaped = false;
};

// Runs one console program as a hidden child on its own worker thread: passes
// data to the child's standard input, hands every chunk of its standard output
// and standard error to DoOutput, and reports its end with DoAppTerminated.
// Set the file name and the parameters, then Start the worker. A derived class
// overrides the hooks; own it through TThreadExPtr so that the worker stops
// before the derived part is destroyed.
class TThreadedConsoleAppRunner : public TThreadEx {
public:
    TThreadedConsoleAppRunner();
    ~TThreadedConsoleAppRunner() override;

    // Writes to the child's standard input; returns once everything is
    // written, the child has closed its input or the runner is stopped. Any
    // thread may call it while the child runs; before and after it does nothing.
    void Write(const QByteArray& aData);
    // Ends the child's standard input, so a child that reads to the end finishes.
    void CloseInput();

    // Full path of the program to run.
    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& aValue) { fFileName = aValue; }
    QStringList& Parameters() { return fParameters; }
    bool LineBreaks() const { return fLineBreaks; }
    void SetLineBreaks(bool aValue) { fLineBreaks = aValue; }

    // Read these once the worker has ended.
    uint32_t ExitCode() const { return fExitCode.load(); }
    TConsoleAppState AppState() const { return fAppState.load(); }
    const QString& LastError() const { return fLastError; }
    const QString& Message() const { return fMessage; }
    const QString& PipeName() const { return fPipeName; }

protected:
    void SignalTerminate() override;
    void Execute() override;

    // On the worker thread, with each chunk of output as it arrives.
    virtual void DoOutput(const QByteArray& aData);
    virtual void SetError(const QString& aMessage);
    virtual void SetError(const QString& aFormat, const TVarRecs& aArgs);
    // On the worker thread, once the child has ended or could not start.
    virtual void DoAppTerminated(uint32_t aExitCode, const QString& aMessage);

    // Serialises writes of derived classes; the base does not use it.
    std::recursive_mutex& WriteBuffLock() { return *fWriteBuffLock; }

private:
    // 0, or the error number of the step that failed.
    int SetupPipes();
    void RunChild();
    void HandleOutput();
    void DrainOutput();
    bool ChildEnded(uint32_t aTimeout);
    void StopChild(uint32_t aExitCode);
    void FetchExitCode();
    void ClosePipes();
    QString StartErrorText(int aError) const;

    std::atomic<uint32_t> fExitCode{kExitCodeUnknown};
    QString fFileName;
    bool fLineBreaks = false;
    QStringList fParameters;
    TConsoleProcessInfo fProcessInfo;
    // The child's standard input: it reads from Rx, the runner writes to Tx.
    int fReadPipeRx = -1;
    int fReadPipeTx = -1;
    std::atomic<TConsoleAppState> fAppState{casNotRunning};
    std::unique_ptr<TWaitableEvent> fTermEvent;
    std::unique_ptr<std::recursive_mutex> fWriteBuffLock;
    QString fPipeName;
    std::unique_ptr<TNamedPipeClientSocket> fWritePipe;
    // The server end of the output pipe: the child's standard output and error.
    int fWritePipeTx = -1;
    QString fLastError;
    QString fMessage;

    // Guards the process record against a stop request from another thread.
    std::mutex fProcessLock;
    // The exit code the runner's first stop request asked for, or unknown.
    uint32_t fKillExitCode = kExitCodeUnknown;
    // Guards the input pipe's writing end against closing during a Write.
    std::mutex fInputLock;
    // Output arrives in chunks that may split a character.
    std::unique_ptr<QStringDecoder> fDecoder;
};

// A new name for a pipe: a GUID in braces that no other runner of the process has.
QString NewPipeGuid(const void* aObject);

}  // namespace qm
