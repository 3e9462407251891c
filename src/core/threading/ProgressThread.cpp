#include "core/threading/ProgressThread.h"

#include <QScopeGuard>
#include <chrono>
#include <cstdlib>

#include "core/crash/ExceptionHandler.h"
#include "core/threading/KeepAwakeJob.h"

namespace qm {

void RegisterProgressThreadSnippets() {
    RegisterSnippet({QString::fromLatin1(SCancellingName), QString::fromLatin1(SCancelling)});
    RegisterSnippet(
        {QString::fromLatin1(SAnalyzingProgressName), QString::fromLatin1(SAnalyzingProgress)});
}

void ProgressStateToActionStatus(TProgressThreadState aState, TActionStatus& aStatus) {
    aStatus.Init();
    switch (aState) {
        case tfCompleted:
            aStatus.Success();
            break;
        case tfAbortedByUser:
            aStatus.Abort();
            break;
        case tfError:
            aStatus.Failed();
            break;
        case tfBusy:
            break;
    }
}

TProgressThreadEx::TProgressThreadEx(const QString& aName, bool aSuspended, bool aNeedsCom,
                                     TCarrierStart aCarrier)
    : TThreadEx(aName, aSuspended, aNeedsCom, aCarrier) {}

TProgressThreadEx::~TProgressThreadEx() {
    BeforeDestruction();
}

void TProgressThreadEx::Abort() {
    fAborted = true;
}

void TProgressThreadEx::SetStopwatchClock(TMillisecondClock aClock) {
    fClock = std::move(aClock);
}

int64_t TProgressThreadEx::ClockMilliseconds() const {
    if (fClock) return fClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TProgressThreadEx::Execute() {
    fFinishedState = tfBusy;
    fEndedWhole = false;
    fFinishedText.clear();
    fStopwatchStart = ClockMilliseconds();
    {
        // The claim covers the work, whatever it does between reports, and
        // ends with it however it ends: an owner that keeps the job (a search
        // whose result a dialog then offers) or shows its error until the user
        // closes it holds nothing.
        const auto endClaim = qScopeGuard([this] { fKeepAwake.reset(); });
        try {
            fKeepAwake = std::make_unique<TKeepAwakeJob>();
            DoExecute();
            fFinishedState = Aborted() ? tfAbortedByUser : tfCompleted;
        } catch (const EProgressThreadAborted&) {
            fFinishedState = tfAbortedByUser;
        } catch (const std::exception& e) {
            // Every std::exception counts here: a failed job must still end
            // with its one OnFinished, or its owner would wait for ever.
            TExceptionHandler::HandleException(std::current_exception());
            fFinishedText = ExceptionMessage(e);
            fFinishedState = tfError;
        }
    }
    Synchronize([this] { DoFinished(); }, QStringLiteral("DoFinished"));
}

void TProgressThreadEx::DoFinished() {
    if (fOnFinished) fOnFinished(this, fFinishedState.load(), fFinishedText);
}

void TProgressThreadEx::ReportProgress(const QString& aTitle, int32_t aPercentage, bool aForce) {
    if (!aForce && std::abs(int64_t(aPercentage) - int64_t(fProgressPercentage)) <= 4 &&
        !IntervalElapsed(100))
        return;
    fProgressTitle = aTitle;
    fProgressPercentage = aPercentage;
    // Without a listener the round trip to the main thread would carry nothing;
    // a tracer run once per cell inside another worker reports some twenty
    // times a cell, and each trip waits for the main thread's event loop.
    if (fOnProgress) Synchronize([this] { DoProgress(); }, QStringLiteral("DoProgress"));
    KeepAwake();
}

void TProgressThreadEx::DoProgress() {
    if (fOnProgress && !Terminated()) fOnProgress(this, fProgressTitle, fProgressPercentage);
}

void TProgressThreadEx::RaiseAborted() {
    fAborted = true;
    throw EProgressThreadAborted(QString());
}

bool TProgressThreadEx::IntervalElapsed(int64_t aMilliseconds) const {
    return ClockMilliseconds() - fStopwatchStart > aMilliseconds;
}

void TProgressThreadEx::KeepAwake() {
    if (fKeepAwake) fKeepAwake->Renew();
    fStopwatchStart = ClockMilliseconds();
}

}  // namespace qm
