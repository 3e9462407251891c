/*
 * Checks how a progress object tells its listeners about begin, changes, state and end, and which
 * calls it refuses. Two recording listeners write into one shared log, so the order between them
 * can be compared as well as what each was told. Refused calls are checked by the message of the
 * exception they raise, both on the main thread and on a worker.
 */
#include <QStringList>
#include <thread>

#include <gtest/gtest.h>

#include "core/desktop/ApplicationProgress.h"

namespace qm {
namespace {

// Keeps only a pointer to the log, so the log must outlive the listener.
class RecordingListener : public IApplicationProcessListener {
public:
    explicit RecordingListener(QString aName, QStringList* aLog)
        : fName(std::move(aName)), fLog(aLog) {}
    void ProgressBegin(TApplicationProgress*) override { Note(QStringLiteral("begin")); }
    void ProgressEnd(TApplicationProgress*) override { Note(QStringLiteral("end")); }
    void ProgressChanged(TApplicationProgress*, const QString& aAction,
                         int32_t aProgress) override {
        Note(QStringLiteral("%1 %2").arg(aAction).arg(aProgress));
    }
    void ProgressStateChanged(TApplicationProgress*, TApplicationProgressState aState) override {
        Note(QStringLiteral("state %1").arg(int(aState)));
    }
    // Runs inside the begin broadcast, right after this listener has noted it, which lets a test
    // change the listener list midway.
    std::function<void()> OnBegin;

private:
    void Note(const QString& aWhat) {
        *fLog << fName + QLatin1Char(':') + aWhat;
        if (aWhat == QLatin1String("begin") && OnBegin) OnBegin();
    }
    QString fName;
    QStringList* fLog;
};

// An empty result means that nothing was raised. Exceptions of other types pass through and fail
// the test.
QString MessageOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

class ApplicationProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        progress.AddListener(&a);
        progress.AddListener(&b);
    }
    void TearDown() override {
        // May name a listener that the test has already removed, so removing an absent one has to
        // be accepted.
        progress.RemoveListener(&a);
        progress.RemoveListener(&b);
    }
    // Declared before the listeners that point to it, and so destroyed after them.
    QStringList log;
    RecordingListener a{QStringLiteral("a"), &log};
    RecordingListener b{QStringLiteral("b"), &log};
    TApplicationProgress progress;
};

TEST_F(ApplicationProgressTest, BroadcastsToEveryListenerInOrder) {
    progress.BeginProgress();
    progress.SetProgress(QStringLiteral("Tracing"), 10);
    progress.SetProgress(QStringLiteral("Tracing"), 10);  // unchanged: ignored
    progress.SetProgress(20);                             // keeps the action
    progress.SetProgressState(apsPause);
    progress.EndProgress();
    EXPECT_EQ(log,
              QStringList({"a:begin", "b:begin", "a:Tracing 10", "b:Tracing 10", "a:Tracing 20",
                           "b:Tracing 20", "a:state 1", "b:state 1", "a:end", "b:end"}));
    EXPECT_FALSE(progress.InProgress());

    // A new operation starts from nothing.
    progress.BeginProgress();
    EXPECT_EQ(progress.Progress(), 0);
    EXPECT_TRUE(progress.LastAction().isEmpty());
    progress.EndProgress();
}

TEST_F(ApplicationProgressTest, ASecondBeginIsRefusedAndLeavesTheFirstRunning) {
    progress.BeginProgress();
    progress.SetProgress(QStringLiteral("Export"), 40);
    EXPECT_EQ(MessageOf([&] { progress.BeginProgress(); }),
              QStringLiteral("Cannot nest Begin/EndProgress calls!"));
    EXPECT_TRUE(progress.InProgress());
    EXPECT_EQ(progress.Progress(), 40);
    EXPECT_EQ(progress.LastAction(), QStringLiteral("Export"));
    // The same values are still recognised as unchanged.
    log.clear();
    progress.SetProgress(QStringLiteral("Export"), 40);
    EXPECT_TRUE(log.isEmpty());
    progress.EndProgress();
}

TEST_F(ApplicationProgressTest, MisuseRaises) {
    const QString notIn = QStringLiteral("Not in Begin/EndProgress!");
    // These values differ from the initial empty action and 0, so they are not ignored as
    // unchanged and reach the check for a running operation.
    EXPECT_EQ(MessageOf([&] { progress.SetProgress(QStringLiteral("x"), 1); }), notIn);
    EXPECT_EQ(MessageOf([&] { progress.SetProgressState(apsError); }), notIn);
    EXPECT_EQ(MessageOf([&] { progress.EndProgress(); }), notIn);
    // Unchanged values are ignored even outside an operation.
    EXPECT_EQ(MessageOf([&] { progress.SetProgress(QString(), 0); }), QString());

    const QString thread = QStringLiteral(
        "ApplicationProgress not updated from main thread context! Make sure you synchronize!!");
    QStringList messages;
    std::thread worker([&] {
        // No operation is running, yet SetProgress must report the thread, so the thread is
        // checked before the operation. The null listener likewise gives the thread message.
        messages << MessageOf([&] { progress.BeginProgress(); })
                 << MessageOf([&] { progress.SetProgress(QStringLiteral("x"), 5); })
                 << MessageOf([&] { progress.AddListener(nullptr); })
                 // Unchanged: ignored on any thread.
                 << MessageOf([&] { progress.SetProgress(QString(), 0); });
    });
    // The worker fills messages, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(messages, QStringList({thread, thread, thread, QString()}));
    EXPECT_FALSE(progress.InProgress());
}

TEST_F(ApplicationProgressTest, ListenersMayLeaveDuringABroadcast) {
    // a removes b before b's turn: b is not told.
    a.OnBegin = [&] { progress.RemoveListener(&b); };
    progress.BeginProgress();
    // Compared before EndProgress, which would add "a:end" to the log.
    EXPECT_EQ(log, QStringList({"a:begin"}));
    progress.EndProgress();
}

TEST(ApplicationProgressService, TheProcessHasOne) {
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(ApplicationProgress(), nullptr);
    EXPECT_FALSE(ApplicationProgress()->InProgress());
}

}  // namespace
}  // namespace qm
