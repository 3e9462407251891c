#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/desktop/ShellHooks.h"
#include "core/threading/ProgressTypes.h"
#include "core/threading/ThreadEx.h"
#include "rtl/Exceptions.h"

namespace qm {

class TKeepAwakeJob;

QM_DECLARE_EXCEPTION(EProgressThreadAborted, Exception);

// The outcome that callers of a job hand back to their own callers.
struct TActionStatus {
    TActionResult fResult = arInit;
    QString fInfo;

    void Init() { Set(arInit); }
    void Success() { Set(arSucceeded); }
    void Failed() { Set(arFailed); }
    void Error(const QString& aMessage) { Set(arError, aMessage); }
    void Abort() { Set(arCancelled); }
    bool Succeeded() const { return fResult == arSucceeded; }

private:
    void Set(TActionResult aResult, const QString& aInfo = QString()) {
        fResult = aResult;
        fInfo = aInfo;
    }
};

class TProgressThreadEx;

using TNotifyProgressEvent = std::function<void(
    TProgressThreadEx* aSender, const QString& aProgressTitle, int32_t aProgressPercentage)>;
using TNotifyFinishedEvent = std::function<void(
    TProgressThreadEx* aSender, TProgressThreadState aFinishedState, const QString& aFinishedText)>;
using TOnCheckAbortEx = std::function<void(TProgressThreadEx* aSender, bool& aAbort)>;

// Milliseconds of a monotonic clock; tests install one they control.
using TMillisecondClock = std::function<int64_t()>;

// The worker of every long job. A descendant puts its work in DoExecute; the
// base reports progress to the main thread at a limited rate and turns the end
// of the work (done, cancelled, failed) into one finished state, reported to
// the main thread exactly once through OnFinished.
//
// The owner waits for the worker with WaitFor on the main thread (which runs
// the synchronised OnProgress and OnFinished calls) or lets the destructor do it.
//
// Run as its own thread, the job keeps the computer awake (TKeepAwakeJob) while
// its work runs and renews the claim with every passed report; the claim ends
// with the work, however it ends, before OnFinished hears of the end. A
// descendant whose work runs in the calling thread (the tracer inside a
// generation) is part of the caller's job and claims nothing itself.
class TProgressThreadEx : public TThreadEx {
public:
    explicit TProgressThreadEx(const QString& aName, bool aSuspended = true, bool aNeedsCom = false,
                               TCarrierStart aCarrier = TCarrierStart::WithWorker);
    ~TProgressThreadEx() override;

    bool Terminated() { return CheckTerminated(); }
    // Cancel was asked for and the work had not yet ended whole (EndedWhole).
    bool Aborted() const { return fAborted.load() && !fEndedWhole.load(); }
    TProgressThreadState FinishedState() const { return fFinishedState.load(); }

    const TNotifyFinishedEvent& OnFinished() const { return fOnFinished; }
    void SetOnFinished(TNotifyFinishedEvent aEvent) { fOnFinished = std::move(aEvent); }
    const TNotifyProgressEvent& OnProgress() const { return fOnProgress; }
    void SetOnProgress(TNotifyProgressEvent aEvent) { fOnProgress = std::move(aEvent); }
    const TOnCheckAbortEx& OnCheckAbortEx() const { return fOnCheckAbort; }
    void SetOnCheckAbortEx(TOnCheckAbortEx aEvent) { fOnCheckAbort = std::move(aEvent); }

    // Asks the work to stop; it sees the flag where it checks.
    virtual void Abort();
    // Prepares the descendant's state.
    virtual void Init() {}

    // Replaces the clock of the progress throttle (before Start).
    void SetStopwatchClock(TMillisecondClock aClock);

protected:
    void Execute() override;
    // The work.
    virtual void DoExecute() = 0;

    // Passes a report to OnProgress on the main thread when it is forced, moves
    // more than 4 points from the last passed report, or comes more than 100 ms
    // after it; others are dropped.
    void ReportProgress(const QString& aTitle, int32_t aPercentage, bool aForce = false);
    // Sets the abort flag and ends the work with EProgressThreadAborted.
    [[noreturn]] void RaiseAborted();
    // The work has done what it was for and kept it (a file written in place):
    // a cancel asked for from now on changes nothing, and the job ends completed.
    void EndedWhole() { fEndedWhole = true; }
    bool IntervalElapsed(int64_t aMilliseconds) const;
    // Renews the job's keep-awake claim (when it runs as its own thread) and
    // restarts the interval of the progress throttle.
    void KeepAwake();

private:
    void DoProgress();
    void DoFinished();
    int64_t ClockMilliseconds() const;

    TNotifyFinishedEvent fOnFinished;
    TNotifyProgressEvent fOnProgress;
    TOnCheckAbortEx fOnCheckAbort;
    QString fProgressTitle;
    int32_t fProgressPercentage = 0;
    std::atomic<TProgressThreadState> fFinishedState{tfBusy};
    QString fFinishedText;
    std::atomic<bool> fAborted{false};
    std::atomic<bool> fEndedWhole{false};
    TMillisecondClock fClock;
    int64_t fStopwatchStart = 0;
    std::unique_ptr<TKeepAwakeJob> fKeepAwake;
};

// Init, then tfCompleted -> Success, tfAbortedByUser -> Abort, tfError -> Failed
// (the finished text is not copied); tfBusy stays arInit.
void ProgressStateToActionStatus(TProgressThreadState aState, TActionStatus& aStatus);

// The named texts of progress jobs, with their English defaults.
inline constexpr const char* SCancellingName = "GlobalText.Cancelling";
inline constexpr const char* SCancelling = "Cancelling...";
inline constexpr const char* SAnalyzingProgressName = "Metrics.AnalyzingProgress";
inline constexpr const char* SAnalyzingProgress = "Analyzing character: %s";
// Hands these texts to the translation engine (RegisterSnippet).
void RegisterProgressThreadSnippets();

}  // namespace qm
