#include <QDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/crash/ExceptionHandler.h"
#include "core/desktop/ShellHooks.h"
#include "core/threading/KeepAwakeJob.h"
#include "core/threading/ProgressThread.h"

namespace qm {
namespace {

// A job whose work is given by the test; it reads a clock the test moves.
class TScriptedJob : public TProgressThreadEx {
public:
    explicit TScriptedJob(std::function<void(TScriptedJob&)> aWork)
        : TProgressThreadEx(QStringLiteral("TScriptedJob")), fWork(std::move(aWork)) {
        SetStopwatchClock([this] { return Now.load(); });
    }
    ~TScriptedJob() override { BeforeDestruction(); }

    using TProgressThreadEx::RaiseAborted;
    using TProgressThreadEx::ReportProgress;
    std::atomic<int64_t> Now{0};

    // The work in the calling thread, as part of that thread's job.
    void RunInCallingThread() { fWork(*this); }

protected:
    void DoExecute() override { fWork(*this); }

private:
    std::function<void(TScriptedJob&)> fWork;
};

struct TFinish {
    TProgressThreadState State;
    QString Text;
};

// Runs the job to its end and collects what reached the main thread.
struct TJobRun {
    std::vector<int> Progress;
    std::vector<TFinish> Finishes;

    void Run(TScriptedJob& aJob) {
        aJob.SetOnProgress([this](TProgressThreadEx*, const QString&, int32_t aPercentage) {
            Progress.push_back(aPercentage);
        });
        aJob.SetOnFinished(
            [this](TProgressThreadEx*, TProgressThreadState aState, const QString& aText) {
                Finishes.push_back({aState, aText});
            });
        aJob.Start();
        ASSERT_TRUE(aJob.WaitFor());
    }
};

TEST(ProgressThread, ThrottlePassesBigStepsLateReportsAndForcedOnes) {
    struct TStep {
        int64_t At;  // ms since the job started
        int Percentage;
        bool Force;
        bool Passes;
    };
    const std::vector<TStep> steps = {
        {150, 0, false, true},   // the first interval is over
        {151, 1, false, false},  // 1 .. 4 within 100 ms of the passed 0
        {152, 2, false, false}, {153, 3, false, false},
        {154, 4, false, false}, {155, 5, false, true},  // more than 4 points from 0
        {156, 5, true, true},                           // forced, unchanged
        {157, 0, false, true},                          // a decrease of more than 4 passes too
        {200, 1, false, false}, {258, 1, false, true},  // more than 100 ms after the last passed
                                                        // report
    };
    TScriptedJob job([&](TScriptedJob& self) {
        for (const TStep& step : steps) {
            self.Now = step.At;
            self.ReportProgress(QStringLiteral("Step"), step.Percentage, step.Force);
        }
    });
    TJobRun run;
    run.Run(job);
    std::vector<int> expected;
    for (const TStep& step : steps)
        if (step.Passes) expected.push_back(step.Percentage);
    EXPECT_EQ(run.Progress, expected);
    ASSERT_EQ(run.Finishes.size(), 1u);
    EXPECT_EQ(run.Finishes[0].State, tfCompleted);
}

TEST(ProgressThread, WithoutOnProgressTheThrottleAndKeepAwakeStillRun) {
    std::vector<bool> requests;
    SetKeepAwakeHandler([&](bool aAwake) { requests.push_back(aAwake); });
    {
        TScriptedJob job([](TScriptedJob& self) {
            self.Now = 200;
            self.ReportProgress(QStringLiteral("a"), 10);
            self.ReportProgress(QStringLiteral("a"), 11);
            self.ReportProgress(QStringLiteral("a"), 50);
        });
        job.Start();
        ASSERT_TRUE(job.WaitFor());
    }
    SetKeepAwakeHandler(nullptr);
    // The job's start, its two passed reports, then the request ends with the job.
    EXPECT_EQ(requests, (std::vector<bool>{true, true, true, false}));
}

// The count the desktop's handler reads: a job counts from the start of its
// work until the work ends, however it ends, and no longer while its owner
// keeps the object; once however often it reports, also when it reports
// nothing; and it is already counted (or no longer) when the handler runs.
// Work run inside a job in the calling thread counts for nothing and asks
// nothing, however often it reports.
TEST(ProgressThread, JobsKeptAwakeAreCountedWhileTheirWorkRuns) {
    std::vector<int32_t> seen;
    SetKeepAwakeHandler([&](bool) { seen.push_back(KeptAwakeJobs()); });
    const auto reports = [](TScriptedJob& self) {
        self.ReportProgress(QStringLiteral("a"), 10, true);
        self.ReportProgress(QStringLiteral("a"), 20, true);
    };
    TScriptedJob inner(reports);
    auto first = std::make_unique<TScriptedJob>([&](TScriptedJob& self) {
        reports(self);
        for (int piece = 0; piece < 3; ++piece)
            inner.RunInCallingThread();
    });
    auto second = std::make_unique<TScriptedJob>([&](TScriptedJob& self) {
        reports(self);
        throw Exception(QStringLiteral("failed"));
    });
    auto cancelled =
        std::make_unique<TScriptedJob>([](TScriptedJob& self) { self.RaiseAborted(); });
    auto silent = std::make_unique<TScriptedJob>([](TScriptedJob&) {});
    std::vector<int32_t> countAtFinish;
    for (TScriptedJob* job : {first.get(), second.get(), cancelled.get(), silent.get()}) {
        job->SetOnFinished([&](TProgressThreadEx*, TProgressThreadState, const QString&) {
            countAtFinish.push_back(KeptAwakeJobs());
        });
        job->Start();
        ASSERT_TRUE(job->WaitFor());
        EXPECT_EQ(KeptAwakeJobs(), 0);
    }
    EXPECT_EQ(second->FinishedState(), tfError);
    EXPECT_EQ(cancelled->FinishedState(), tfAbortedByUser);
    EXPECT_EQ(countAtFinish, (std::vector<int32_t>{0, 0, 0, 0}));
    first.reset();
    second.reset();
    cancelled.reset();
    silent.reset();
    SetKeepAwakeHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0}));
}

TEST(ProgressThread, WithoutOnProgressReportsDoNotWaitForTheMainThread) {
    std::atomic<bool> reported{false};
    TScriptedJob job([&](TScriptedJob& self) {
        for (int step = 0; step <= 100; step += 10) {
            self.Now = step * 200;
            self.ReportProgress(QStringLiteral("a"), step, true);
        }
        reported = true;
    });
    job.Start();
    // The main thread serves no calls meanwhile: a report that waited for it
    // would hold the job until the guard below gives up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reported && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(reported.load());
    ASSERT_TRUE(job.WaitFor());
}

TEST(ProgressThread, EveryEndGivesOneFinishedState) {
    struct TCase {
        const char* Name;
        std::function<void(TScriptedJob&)> Work;
        TProgressThreadState State;
        QString Text;
        bool Report;
    };
    const TCase cases[] = {
        {"completed", [](TScriptedJob&) {}, tfCompleted, QString(), false},
        {"returns after Abort", [](TScriptedJob& self) { self.Abort(); }, tfAbortedByUser,
         QString(), false},
        {"RaiseAborted", [](TScriptedJob& self) { self.RaiseAborted(); }, tfAbortedByUser,
         QString(), false},
        {"own exception",
         [](TScriptedJob&) { throw EConvertError(QStringLiteral("cell 12 is empty")); }, tfError,
         QStringLiteral("cell 12 is empty"), true},
        {"std exception", [](TScriptedJob&) { throw std::runtime_error("out of paper"); }, tfError,
         QStringLiteral("out of paper"), true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TExceptionHandler::ResetReportCounter();
        QDir(TExceptionHandler::ReportFolder()).removeRecursively();
        TScriptedJob job(test.Work);
        TJobRun run;
        run.Run(job);
        ASSERT_EQ(run.Finishes.size(), 1u);
        EXPECT_EQ(run.Finishes[0].State, test.State);
        EXPECT_EQ(run.Finishes[0].Text, test.Text);
        EXPECT_EQ(job.FinishedState(), test.State);
        // Failures write a crash report; cancellation is not a failure.
        const int reports = int(QDir(TExceptionHandler::ReportFolder())
                                    .entryList({QStringLiteral("*.dat")}, QDir::Files)
                                    .size());
        EXPECT_EQ(reports, test.Report ? 1 : 0);
    }
}

TEST(ProgressThread, AFailingProgressHandlerEndsTheWorkWithAnError) {
    TScriptedJob job([](TScriptedJob& self) {
        self.ReportProgress(QStringLiteral("x"), 50, true);
        ADD_FAILURE() << "the work went on";
    });
    job.SetOnProgress([](TProgressThreadEx*, const QString&, int32_t) {
        throw Exception(QStringLiteral("no window"));
    });
    std::vector<TFinish> finishes;
    job.SetOnFinished([&](TProgressThreadEx*, TProgressThreadState aState, const QString& aText) {
        finishes.push_back({aState, aText});
    });
    job.Start();
    ASSERT_TRUE(job.WaitFor());
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].State, tfError);
    EXPECT_EQ(finishes[0].Text,
              QStringLiteral("Synchronize (DoProgress) raised an exception: no window"));
}

TEST(ProgressThread, ActionStatusOfEachState) {
    const struct {
        TProgressThreadState State;
        TActionResult Result;
    } cases[] = {{tfBusy, arInit},
                 {tfCompleted, arSucceeded},
                 {tfAbortedByUser, arCancelled},
                 {tfError, arFailed}};
    for (const auto& test : cases) {
        TActionStatus status;
        status.Error(QStringLiteral("old"));
        ProgressStateToActionStatus(test.State, status);
        EXPECT_EQ(status.fResult, test.Result);
        EXPECT_TRUE(status.fInfo.isEmpty());
        EXPECT_EQ(status.Succeeded(), test.Result == arSucceeded);
    }
}

TEST(ProgressThread, SnippetsGoToTheTranslationEngine) {
    std::vector<TSnippet> snippets;
    SetRegisterSnippet([&](const TSnippet& aSnippet) { snippets.push_back(aSnippet); });
    RegisterProgressThreadSnippets();
    SetRegisterSnippet(nullptr);
    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_EQ(snippets[0].Name, QStringLiteral("GlobalText.Cancelling"));
    EXPECT_EQ(snippets[0].Text, QStringLiteral("Cancelling..."));
    EXPECT_EQ(snippets[1].Name, QStringLiteral("Metrics.AnalyzingProgress"));
    EXPECT_EQ(snippets[1].Text, QStringLiteral("Analyzing character: %s"));
}

}  // namespace
}  // namespace qm
