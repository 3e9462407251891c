/*
 * Checks the taskbar progress and jump list classes against a fake backend that writes down each
 * call as text. The fixture installs the fake globally, the objects under test call it, and the
 * tests compare the whole sequence of calls, so a missing, extra or misplaced call fails. Whether
 * a feature is available is set on the fake before the object under test is made. Jump list
 * changes are sent as a complete list, either at once or when the outermost update ends.
 */
#include <QStringList>

#include <gtest/gtest.h>

#include "core/desktop/JumpListPublisher.h"
#include "core/desktop/TaskbarJumpList.h"
#include "core/desktop/TaskbarProgress.h"
#include "platform/TaskbarBackend.h"

namespace qm {
namespace {

// Records every call as text; a step named in FailStep fails.
class FakeTaskbar : public TTaskbarBackend {
public:
    bool ProgressAvailable() const override { return HasProgress; }
    void SetProgressState(uint32_t aFlags) override {
        Calls << QStringLiteral("state %1").arg(aFlags);
    }
    void SetProgressValue(uint64_t aCompleted, uint64_t aTotal) override {
        Calls << QStringLiteral("value %1/%2").arg(aCompleted).arg(aTotal);
    }
    bool JumpListAvailable() const override { return HasJumpList; }
    // Returns false for an empty ID, which callers see as "<unknown>".
    bool GetAppUserModelID(QString& aID) override {
        aID = AppId;
        return !AppId.isEmpty();
    }
    bool SetAppUserModelID(const QString& aID) override {
        AppId = aID;
        return true;
    }
    bool CreateList(const QString& aAppId, QString& aError) override {
        return Step(QStringLiteral("create ") + aAppId, aError);
    }
    bool BeginList(QString& aError) override { return Step(QStringLiteral("begin"), aError); }
    bool AppendKnownCategory(TKnownJumpCategory aCategory, QString& aError) override {
        return Step(QStringLiteral("known %1").arg(int(aCategory)), aError);
    }
    bool AddUserTasks(const std::vector<TJumpListLink>& aTasks, QString& aError) override {
        // Stored before the step can fail, so the links of a refused call can be inspected too.
        Links = aTasks;
        return Step(QStringLiteral("tasks %1").arg(aTasks.size()), aError);
    }
    bool AppendCategory(const QString& aName, const std::vector<TJumpListLink>& aItems,
                        QString& aError) override {
        return Step(QStringLiteral("category %1 %2").arg(aName).arg(aItems.size()), aError);
    }
    bool CommitList(QString& aError) override { return Step(QStringLiteral("commit"), aError); }

    // Notes the call before deciding on failure, so a refused step still appears in Calls.
    // FailStep is matched as a prefix: "tasks" refuses "tasks 1". The test for empty is needed
    // because every string starts with the empty one, and each step would fail.
    bool Step(const QString& aCall, QString& aError) {
        Calls << aCall;
        if (!FailStep.isEmpty() && aCall.startsWith(FailStep)) {
            aError = QStringLiteral("refused");
            return false;
        }
        return true;
    }

    bool HasProgress = true;
    bool HasJumpList = true;
    QString AppId = QStringLiteral("Orvanta.Quillmark.9");
    QString FailStep;
    QStringList Calls;
    std::vector<TJumpListLink> Links;
};

class Taskbar : public ::testing::Test {
protected:
    void SetUp() override { SetTaskbarBackend(&fake); }
    // Runs before the fake is destroyed, so the global backend does not keep pointing at it.
    void TearDown() override { SetTaskbarBackend(nullptr); }
    FakeTaskbar fake;
};

TEST_F(Taskbar, ProgressSendsStateAndValueWhereTheStateShowsOne) {
    TTaskbarProgress progress;
    ASSERT_TRUE(progress.Available());
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_EQ(progress.MaxPos(), 100);
    EXPECT_EQ(progress.State(), pbsNoProgress);

    // Giving a position while no progress is shown also switches the state, hence "state 2" before
    // the value. Indeterminate sends no value, paused sends the kept 30/60 again, an error shows a
    // full bar as 100/100, and no progress sends only its state.
    progress.Progress(30, 60);
    progress.SetState(pbsIndeterminate);
    progress.SetState(pbsPaused);
    progress.SetError();
    progress.SetState(pbsNoProgress);
    EXPECT_EQ(fake.Calls, QStringList({"state 2", "value 30/60", "state 1", "state 8",
                                       "value 30/60", "state 4", "value 100/100", "state 0"}));
}

TEST_F(Taskbar, WithoutTaskbarSupportSettersOnlyStore) {
    // Has to come before the object is made, as does the null backend further down.
    fake.HasProgress = false;
    TTaskbarProgress progress;
    EXPECT_FALSE(progress.Available());
    progress.SetPosition(5);
    progress.SetState(pbsError);
    EXPECT_EQ(progress.Position(), 5);
    EXPECT_EQ(progress.State(), pbsError);
    EXPECT_TRUE(fake.Calls.isEmpty());

    SetTaskbarBackend(nullptr);
    TTaskbarProgress inert;
    EXPECT_FALSE(inert.Available());
    EXPECT_NO_THROW(inert.Progress(1, 2));
}

TEST_F(Taskbar, TasksInsideAnUpdateCommitOnceAtTheEnd) {
    TTaskBarJumpList list;
    ASSERT_TRUE(list.Supported());
    EXPECT_EQ(list.ApplicationId(), QStringLiteral("Orvanta.Quillmark.9"));
    EXPECT_EQ(list.Tasks().Name(), QStringLiteral("<system.tasks>"));
    EXPECT_EQ(list.RecentItems().Name(), QStringLiteral("<system.recent>"));

    // Updates nest: the first EndUpdate sends nothing and the second commits both changes
    // together.
    list.BeginUpdate();
    list.BeginUpdate();
    list.AddSimpleTask(QStringLiteral("New"), QStringLiteral("A new font"), QStringLiteral("/new"));
    list.SetShowRecent(true);
    list.EndUpdate();
    EXPECT_TRUE(fake.Calls.isEmpty());
    list.EndUpdate();
    // "known 2" is the recent category, switched on above. It is sent ahead of the tasks.
    EXPECT_EQ(fake.Calls,
              QStringList({"create Orvanta.Quillmark.9", "begin", "known 2", "tasks 1", "commit"}));
    ASSERT_EQ(fake.Links.size(), 1u);
    const TJumpListLink& task = fake.Links[0];
    EXPECT_EQ(task.Title, QStringLiteral("New"));
    EXPECT_EQ(task.Arguments, QStringLiteral("/new"));
    EXPECT_EQ(task.Description, QStringLiteral("A new font"));
    // AddSimpleTask was given no program, so the list has to fill in the location itself.
    EXPECT_FALSE(task.Location.isEmpty());
    // Without an icon of its own a link shows the icon of its program.
    EXPECT_EQ(task.IconLocation, task.Location);
    EXPECT_EQ(task.IconIndex, 0);

    // Outside an update every change commits; an unchanged switch does not.
    fake.Calls.clear();
    list.SetShowRecent(true);
    EXPECT_TRUE(fake.Calls.isEmpty());
    list.SetShowFrequent(true);
    EXPECT_EQ(fake.Calls.count(QStringLiteral("commit")), 1);
    EXPECT_TRUE(fake.Calls.contains(QStringLiteral("known 1")));

    // A recent item is kept, commits nothing and is not sent by later commits:
    // the desktop's own recent category stands in for it.
    fake.Calls.clear();
    list.AddRecentItem(QStringLiteral("Handwriting.ttf"));
    EXPECT_TRUE(fake.Calls.isEmpty());
    EXPECT_EQ(list.RecentItems().Items().Count(), 1);
    // Each commit sends the full list again: "known 1" is gone, while the recent category and the
    // task are repeated without any change to them.
    list.SetShowFrequent(false);
    EXPECT_EQ(fake.Calls,
              QStringList({"create Orvanta.Quillmark.9", "begin", "known 2", "tasks 1", "commit"}));
}

TEST_F(Taskbar, FailuresAreSwallowedAndABegunListIsStillCommitted) {
    TTaskBarJumpList list;
    // The category stays empty but is still sent, as "category Recent fonts 0".
    list.Categories().AddNew<TJumpListCategory>(QStringLiteral("Recent fonts"));
    struct Case {
        const char* FailStep;
        QStringList Expected;
    };
    // If create is refused, no list has begun, so nothing follows, not even a commit. A refusal
    // after begin skips the remaining steps but still ends with commit: with "tasks" refused, the
    // category is not sent.
    const Case cases[] = {
        {"create", {"create Orvanta.Quillmark.9"}},
        {"tasks", {"create Orvanta.Quillmark.9", "begin", "tasks 1", "commit"}},
        {"category",
         {"create Orvanta.Quillmark.9", "begin", "tasks 1", "category Recent fonts 0", "commit"}},
    };
    // Each pass ends an update and opens the next one, so EndUpdate is the outermost each time. It
    // commits again even though no change was made in between.
    list.BeginUpdate();
    list.AddSimpleTask(QStringLiteral("New"), QString(), QString());
    for (const Case& c : cases) {
        fake.FailStep = QString::fromLatin1(c.FailStep);
        fake.Calls.clear();
        EXPECT_NO_THROW(list.EndUpdate());
        EXPECT_EQ(fake.Calls, c.Expected) << c.FailStep;
        list.BeginUpdate();
    }
}

TEST_F(Taskbar, WithoutJumpListsNothingIsCommitted) {
    fake.HasJumpList = false;
    TTaskBarJumpList list;
    EXPECT_FALSE(list.Supported());
    EXPECT_EQ(list.ApplicationId(), QStringLiteral("<unknown>"));
    // Made outside an update, so with jump lists available this would commit at once.
    list.AddSimpleTask(QStringLiteral("New"), QString(), QString());
    EXPECT_TRUE(fake.Calls.isEmpty());
    // The fake still holds an ID, but without jump lists it is not reported, and setting one is
    // refused.
    EXPECT_EQ(GetAppUserModelID(), QStringLiteral("<unknown>"));
    EXPECT_FALSE(SetAppUserModelID(QStringLiteral("x")));
}

TEST_F(Taskbar, ApplicationIds) {
    EXPECT_TRUE(SetAppUserModelID(QStringLiteral("Orvanta.Test")));
    EXPECT_EQ(GetAppUserModelID(), QStringLiteral("Orvanta.Test"));
    // An empty ID makes the fake's getter fail, which has to read as "<unknown>" and not as an
    // empty string.
    fake.AppId.clear();
    EXPECT_EQ(GetAppUserModelID(), QStringLiteral("<unknown>"));
}

}  // namespace
}  // namespace qm
