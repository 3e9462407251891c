/*
 * Runs RunWithProgressDialog against a scripted worker thread and looks at the live dialog from
 * inside the run. The worker reports a step and hands that step's check to the main thread through
 * Synchronize, so the check sees the dialog while the worker stands still. Checks copy what they
 * see into local variables of the test, which are compared once the call has returned, together
 * with the TActionStatus it filled. An error is answered from outside the worker by a listener on
 * ApplicationProgress(), which must be registered before the run starts.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/ProgressDialog.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/threading/MainThread.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

// Searches the top-level widgets because RunWithProgressDialog gives the tests no pointer to its
// dialog. Hidden dialogs are passed over, so null means that none is on screen.
TProgressDialog* VisibleProgressDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A worker that reports the given steps; after each one the main thread runs
// the step's check, with the dialog, before the worker goes on. A worker whose
// abort flag is set stops; one told to fail raises.
class TScriptedWorker final : public TProgressThreadEx {
public:
    // OnMain may be left empty, as with nullptr; the step is then reported and no check is run for
    // it.
    struct TStep {
        QString Title;
        int32_t Percent = 0;
        std::function<void(TProgressDialog&)> OnMain;
    };

    TScriptedWorker() : TProgressThreadEx(QStringLiteral("TScriptedWorker")) {}
    // BeforeDestruction is called here, while the members and overrides of this class still exist.
    // By the time a base destructor runs, Steps and Failure are gone and virtual calls no longer
    // reach DoExecute.
    ~TScriptedWorker() override { BeforeDestruction(); }

    std::vector<TStep> Steps;
    QString Failure;
    // Atomic, so the count holds whichever thread calls Abort.
    std::atomic<int> Aborts{0};

    // The base call has to stay: the counter is for the tests, and raising it alone changes
    // nothing that Aborted() reads.
    void Abort() override {
        ++Aborts;
        TProgressThreadEx::Abort();
    }

protected:
    void DoExecute() override {
        for (const TStep& step : Steps) {
            ReportProgress(step.Title, step.Percent, true);
            if (step.OnMain)
                Synchronize([&] {
                    TProgressDialog* dialog = VisibleProgressDialog();
                    // A fatal assertion returns from the lambda alone. With no dialog the failure
                    // is recorded, the step's check is skipped and the worker goes on.
                    ASSERT_NE(dialog, nullptr);
                    step.OnMain(*dialog);
                });
            // Tested after the step's check, so a cancel pressed in the first check ends the run
            // before the second step is reported.
            if (Aborted()) RaiseAborted();
        }
        // Reached when no step was aborted. An empty Failure lets the worker end normally.
        if (!Failure.isEmpty()) throw Exception(Failure);
    }
};

// Answers the broadcaster's error state (the dialog has just shown the error)
// from the event loop, once the dialog has finished its own handling.
class TErrorAnswer final : public IApplicationProcessListener {
public:
    explicit TErrorAnswer(std::function<void(TProgressDialog&)> aAnswer)
        : fAnswer(std::move(aAnswer)) {
        // Registered for exactly the lifetime of this object, so it has to outlive the run it
        // answers.
        ApplicationProgress()->AddListener(this);
    }
    ~TErrorAnswer() override { ApplicationProgress()->RemoveListener(this); }

    void ProgressBegin(TApplicationProgress*) override {}
    void ProgressEnd(TApplicationProgress*) override {}
    void ProgressChanged(TApplicationProgress*, const QString&, int32_t) override {}
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) override {
        if (aState != apsError) return;
        // Using qApp as context runs the answer on the main thread. The lambda holds this object
        // by pointer, which must therefore still exist when the queued call is delivered.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                TProgressDialog* dialog = VisibleProgressDialog();
                ASSERT_NE(dialog, nullptr);
                fAnswer(*dialog);
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void(TProgressDialog&)> fAnswer;
};

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ConnectSynchronizeToEventLoop(); }
    // Undoes the hook and checks that the test closed each progress bracket it opened; an open one
    // would carry over into the next test.
    void TearDown() override {
        SetWakeMainThread(nullptr);
        EXPECT_FALSE(ApplicationProgress()->InProgress());
    }
};

TEST_F(ProgressDialogTest, CompletedWorkerClosesWithSuccessAndShowsItsProgress) {
    TScriptedWorker worker;
    QString label, caption;
    int bar = -1;
    // The texts are copied here, while the dialog is known to be on screen.
    worker.Steps = {{QStringLiteral("Writing tables"), 40, [&](TProgressDialog& aDialog) {
                         label = aDialog.ActionLabel()->text();
                         bar = aDialog.ProgressBar()->value();
                         caption = aDialog.windowTitle();
                         test::GrabWindow(&aDialog, QStringLiteral("ProgressDialog"));
                     }}};
    TActionStatus status;
    // Starts from an old error, so the checks below show that a successful run replaces the result
    // and also clears the text.
    status.Error(QStringLiteral("stale"));
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Exporting Font"), status,
                          {.CaptionProgress = true});
    EXPECT_EQ(status.fResult, arSucceeded);
    EXPECT_TRUE(status.fInfo.isEmpty());
    EXPECT_EQ(label, QStringLiteral("Writing tables"));
    EXPECT_EQ(bar, 40);
    EXPECT_EQ(caption, QStringLiteral("Exporting Font (40%)"));
}

TEST_F(ProgressDialogTest, CaptionStaysWithoutCaptionProgress) {
    TScriptedWorker worker;
    QString caption;
    worker.Steps = {{QStringLiteral("Step"), 40,
                     [&](TProgressDialog& aDialog) { caption = aDialog.windowTitle(); }}};
    TActionStatus status;
    // Same 40 percent step as in the test above, but without options: the caption must stay free
    // of the "(40%)" suffix.
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Exporting Font"), status);
    EXPECT_EQ(caption, QStringLiteral("Exporting Font"));
}

TEST_F(ProgressDialogTest, WorkerEndingAtOnceStillClosesTheDialog) {
    // With no steps and no failure DoExecute returns at once, so the end of the worker may come
    // very early in the dialog's life.
    TScriptedWorker worker;
    TActionStatus status;
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status);
    EXPECT_EQ(status.fResult, arSucceeded);
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
}

// Cancel by the button and by Escape; the second press does nothing more.
TEST_F(ProgressDialogTest, CancelEndsTheWorkerOnceAndAnswersCancelled) {
    const std::vector<std::pair<const char*, std::function<void(TProgressDialog&)>>> presses = {
        {"button",
         [](TProgressDialog& aDialog) {
             QTest::mouseClick(aDialog.CancelButton(), Qt::LeftButton);
         }},
        {"escape", [](TProgressDialog& aDialog) { QTest::keyClick(&aDialog, Qt::Key_Escape); }},
    };
    for (const auto& entry : presses) {
        // Plain variables: clang before 16 cannot capture structured bindings.
        const char* name = entry.first;
        const std::function<void(TProgressDialog&)>& press = entry.second;
        SCOPED_TRACE(name);
        // A new worker for each round, so that Aborts counts from zero for the button and for
        // Escape.
        TScriptedWorker worker;
        QString label;
        bool enabled = true;
        worker.Steps = {{QStringLiteral("Step"), 10,
                         [&](TProgressDialog& aDialog) {
                             // Both presses fall within one check, before the worker can look at
                             // its flag. The first aborts and disables the button; the second must
                             // leave the count at 1.
                             press(aDialog);
                             press(aDialog);
                             label = aDialog.ActionLabel()->text();
                             enabled = aDialog.CancelButton()->isEnabled();
                             // Still open: the worker has not ended yet.
                             EXPECT_TRUE(aDialog.isVisible());
                         }},
                        {QStringLiteral("Never shown"), 50, nullptr}};
        TActionStatus status;
        RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status);
        EXPECT_EQ(status.fResult, arCancelled);
        EXPECT_EQ(worker.Aborts.load(), 1);
        EXPECT_EQ(label, QStringLiteral("Cancelling..."));
        EXPECT_FALSE(enabled);
    }
}

TEST_F(ProgressDialogTest, ErrorKeepsTheDialogOpenUntilClose) {
    TScriptedWorker worker;
    worker.Steps = {{QStringLiteral("Step"), 30, nullptr}};
    worker.Failure = QStringLiteral("Cannot create file \"/ro/x.ttf\". Permission denied");
    int answers = 0;
    // Declared after worker and answers, which the lambda captures by reference, so it is
    // destroyed and unregistered before them.
    TErrorAnswer answer([&](TProgressDialog& aDialog) {
        ++answers;
        EXPECT_EQ(aDialog.ActionLabel()->text(), worker.Failure);
        // The last report was 30; the error state fills the bar.
        EXPECT_EQ(aDialog.ProgressBar()->value(), 100);
        EXPECT_EQ(aDialog.BarState(), pbsError);
        EXPECT_EQ(aDialog.CancelButton()->text(), QStringLiteral("&Close"));
        EXPECT_TRUE(aDialog.CancelButton()->isEnabled());
        // The window manager's close is refused; the button closes.
        aDialog.close();
        EXPECT_TRUE(aDialog.isVisible());
        // This click lets RunWithProgressDialog return, as the dialog stays open after an error.
        QTest::mouseClick(aDialog.CancelButton(), Qt::LeftButton);
    });
    TActionStatus status;
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status);
    // Proves that the checks in the lambda ran, and ran once.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(status.fResult, arFailed);
    // The dialog has already shown the message, so the status carries the failed result without
    // the text.
    EXPECT_TRUE(status.fInfo.isEmpty());
    EXPECT_EQ(worker.Aborts.load(), 0);
}

TEST_F(ProgressDialogTest, WindowCloseIsRefusedWhileTheWorkerRuns) {
    TScriptedWorker worker;
    // Starts false, so the test also fails if the step's check is not run.
    bool visibleAfterClose = false;
    worker.Steps = {{QStringLiteral("Step"), 10, [&](TProgressDialog& aDialog) {
                         aDialog.close();
                         visibleAfterClose = aDialog.isVisible();
                     }}};
    TActionStatus status;
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(status.fResult, arSucceeded);
}

TEST_F(ProgressDialogTest, InsideAnotherBracketOnlyWithAlreadyInProgress) {
    TApplicationProgress& progress = *ApplicationProgress();
    // Opens the outer bracket in which both runs below take place. The first lacks
    // AlreadyInProgress and must raise; the second sets it and must work.
    progress.BeginProgress();
    {
        TScriptedWorker worker;
        TActionStatus status;
        try {
            RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status);
            ADD_FAILURE() << "a nested bracket was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(SApplicationProgressNested));
        }
        EXPECT_EQ(worker.FinishedState(), tfBusy);
    }
    TScriptedWorker worker;
    int bar = -1;
    worker.Steps = {{QStringLiteral("Inner"), 70,
                     [&](TProgressDialog& aDialog) { bar = aDialog.ProgressBar()->value(); }}};
    TActionStatus status;
    RunWithProgressDialog(nullptr, worker, QStringLiteral("Progress"), status,
                          {.AlreadyInProgress = true});
    EXPECT_EQ(status.fResult, arSucceeded);
    EXPECT_EQ(bar, 70);
    // The outer bracket is still the caller's to close.
    EXPECT_TRUE(progress.InProgress());
    // Without this the InProgress() check in TearDown would fail.
    progress.EndProgress();
}

}  // namespace

}  // namespace qm
