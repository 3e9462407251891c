/*
 * Checks three kinds of record lists, for named values, locks and tracked items, and the report
 * lines they print. Times are passed in with each call, so expiry can be tested to the millisecond
 * without waiting. In the lock and track lists, End marks an entry and also removes those whose
 * time is up, so the results depend on the order and times of the calls. Entries are picked by
 * name and thread together.
 */
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "core/crash/ReportRecords.h"

namespace qm {
namespace {

// Milliseconds after 2024-03-05 10:20:30.
TDateTime At(int64_t aMilliseconds) {
    return IncMilliSecond(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0), aMilliseconds);
}

QStringList Lines(const char* const* aTexts, size_t aCount) {
    QStringList lines;
    for (size_t i = 0; i < aCount; ++i)
        lines.append(QString::fromUtf8(aTexts[i]));
    return lines;
}

TEST(InfoObjectList, StoreSetsTheFirstValueOfThatNameAndAppendAlwaysAdds) {
    TInfoObjectList list;
    list.Store(QStringLiteral("Once"), QStringLiteral("a"), At(0));
    list.Store(QStringLiteral("Twice"), QStringLiteral("b"), At(1000));
    list.Append(QStringLiteral("Twice"), QStringLiteral("c"), At(2000));
    // Updates the entry created at 1000 ms, not the later appended one: it keeps its place and
    // creation time and its counter becomes 2. 61000 ms after 10:20:30 is 10:21:31.
    list.Store(QStringLiteral("Twice"), QStringLiteral("d"), At(61000));
    // Names compare case-sensitively.
    list.Store(QStringLiteral("twice"), QStringLiteral("e"), At(3000));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[1]->fCounter, 2);
    EXPECT_EQ(list[2]->fCounter, 1);

    QStringList lines;
    list.AddReportLines(lines);
    const char* const expected[] = {
        "Once: a (2024-03-05 10:20:30)",
        "Twice: d (2024-03-05 10:20:31 - [2] - 2024-03-05 10:21:31)",
        "Twice: c (2024-03-05 10:20:32)",
        "twice: e (2024-03-05 10:20:33)",
    };
    EXPECT_EQ(lines, Lines(expected, std::size(expected)));
}

// Values stored in universal time are shown in local time, whichever of the
// two times (created, modified) was stored so.
TEST(InfoObjectList, UniversalTimesAreShownInLocalTime) {
    // A fixed zone three hours behind universal time makes the expected lines independent of the
    // machine. The guard below resets it however the test is left.
    SetLocalTimeZone(QTimeZone(-3 * 3600));
    const auto restore = qScopeGuard([] { SetLocalTimeZone(QTimeZone()); });
    TInfoObjectList list;
    // The last argument marks the time as universal. Creation and modification each keep their own
    // mark: U is created at 10:20:30 universal, shown as 07:20:30, while its local modification
    // time is shown unchanged.
    list.Store(QStringLiteral("U"), QStringLiteral("a"), At(0), true);
    list.Store(QStringLiteral("U"), QStringLiteral("b"), At(1000), false);
    list.Store(QStringLiteral("L"), QStringLiteral("c"), At(2000), false);
    list.Store(QStringLiteral("L"), QStringLiteral("d"), At(3000), true);
    list.Append(QStringLiteral("A"), QStringLiteral("e"), At(4000), true);
    QStringList lines;
    list.AddReportLines(lines);
    const char* const expected[] = {
        "U: b (2024-03-05 07:20:30 - [2] - 2024-03-05 10:20:31)",
        "L: d (2024-03-05 10:20:32 - [2] - 2024-03-05 07:20:33)",
        "A: e (2024-03-05 07:20:34)",
    };
    EXPECT_EQ(lines, Lines(expected, std::size(expected)));
    // LocalTimes gives a converted copy with both marks cleared, so converting it again would not
    // shift the times twice.
    const TInfoObject local = list[1]->LocalTimes();
    EXPECT_EQ(local.fCreated, At(2000));
    EXPECT_EQ(local.fModified, At(3000 - 3 * 3600 * 1000));
    EXPECT_FALSE(local.fCreatedUniversal || local.fModifiedUniversal);
    // The list itself keeps what it was given.
    EXPECT_EQ(list[1]->fModified, At(3000));
}

TEST(DBLockItemObjectList, EndMarksTheThreadsLastActiveLockAndDeletesItASecondLater) {
    TDBLockItemObjectList list;
    // The second argument decides the letter in the report, W for true and R for false. The thread
    // ID is printed as eight hex digits.
    list.Begin(QStringLiteral("Fonts"), true, 0x2A, At(0));
    list.Begin(QStringLiteral("Glyphs"), false, 0x2A, At(5));
    list.Begin(QStringLiteral("Fonts"), false, 0x2B, At(7));
    list.Begin(QStringLiteral("Fonts"), false, 0x2A, At(9));

    // Thread 0x2A has two active "Fonts" locks, from 0 and 9 ms. The later one is marked.
    EXPECT_TRUE(list.End(QStringLiteral("Fonts"), 0x2A, At(100)));
    EXPECT_FALSE(list.End(QStringLiteral("Fonts"), 0x2C, At(100)));
    EXPECT_FALSE(list.End(QStringLiteral("Layers"), 0x2A, At(100)));
    QStringList lines;
    // The report lists the newest lock first, while indexing starts at the oldest, as list[2]
    // shows further down.
    list.AddReportLines(lines);
    const char* const expected[] = {
        "",
        "- DBLock Items -",
        ("0000002A : Fonts (2024-03-05 10:20:30:009) R -  [Marked For Deletion] since "
         "2024-03-05 10:20:30:100"),
        "0000002B : Fonts (2024-03-05 10:20:30:007) R -  [Active]",
        "0000002A : Glyphs (2024-03-05 10:20:30:005) R -  [Active]",
        "0000002A : Fonts (2024-03-05 10:20:30:000) W -  [Active]",
    };
    EXPECT_EQ(lines, Lines(expected, std::size(expected)));

    // The released lock stays listed for one second.
    EXPECT_TRUE(list.End(QStringLiteral("Fonts"), 0x2A, At(1099)));
    EXPECT_EQ(list.Count(), 4);
    // Exactly 1000 ms after it was marked at 100, the lock from 9 ms goes, in the same call that
    // marks "Glyphs". At 1099 only 999 ms had passed.
    EXPECT_TRUE(list.End(QStringLiteral("Glyphs"), 0x2A, At(1100)));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2]->fThreadId, 0x2Bu);
    // Two locks of 0x2A are still listed, but both are marked, and a marked lock does not count as
    // held.
    EXPECT_FALSE(list.HoldsLock(0x2A));
    EXPECT_TRUE(list.HoldsLock(0x2B));

    // A call that marks nothing still clears what is due.
    EXPECT_FALSE(list.End(QStringLiteral("Fonts"), 0x2A, At(5000)));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_FALSE(list[0]->fMarkedForDeletion);
}

TEST(TrackItemObjectList, EndedItemsStayBrieflyAndFailedOnesKeepTheirTime) {
    TTrackItemObjectList list;
    list.Begin(QStringLiteral("Save"), false, 0x2A, At(0));
    list.Begin(QStringLiteral("Save"), true, 0x2A, At(10));
    list.Begin(QStringLiteral("Load"), false, 0x2B, At(20));

    // Hits the newer "Save", begun at 10 ms. The second Fail returns false although the older
    // "Save" is still active.
    EXPECT_TRUE(list.Fail(QStringLiteral("Save"), 0x2A, At(30)));
    EXPECT_FALSE(list.Fail(QStringLiteral("Save"), 0x2A, At(35)));
    EXPECT_FALSE(list.Fail(QStringLiteral("Load"), 0x2A, At(35)));
    // The first End goes to the failed item and the second to the one begun at 0 ms. A third finds
    // nothing left to end.
    EXPECT_TRUE(list.End(QStringLiteral("Save"), 0x2A, At(40)));
    EXPECT_TRUE(list.End(QStringLiteral("Save"), 0x2A, At(50)));
    EXPECT_FALSE(list.End(QStringLiteral("Save"), 0x2A, At(60)));

    QStringList lines;
    // The failed item shows 30 ms, when it failed, and not 40, when it ended. Unlike the lock
    // list, this report starts with the oldest item.
    list.AddReportLines(lines);
    const char* const expected[] = {
        "",
        "- Track Items -",
        "0000002A : Save (2024-03-05 10:20:30:000) [Marked For Deletion] since "
        "2024-03-05 10:20:30:050 [OutsideLock]",
        "0000002A : Save (2024-03-05 10:20:30:010) [Marked For Failed!!!] since "
        "2024-03-05 10:20:30:030 [InLock]",
        "0000002B : Load (2024-03-05 10:20:30:020) [Active] [OutsideLock]",
    };
    EXPECT_EQ(lines, Lines(expected, std::size(expected)));

    // Inside a lock an ended item goes after 50 ms, outside after 200 ms, both
    // counted from the end, not from the failure.
    EXPECT_FALSE(list.End(QStringLiteral("Load"), 0x2A, At(89)));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.End(QStringLiteral("Load"), 0x2B, At(90)));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.End(QStringLiteral("None"), 0x2B, At(249)));
    EXPECT_EQ(list.Count(), 2);
    // By now both others are due: "Save" since 50 + 200 = 250 and "Load" exactly at 90 + 200 =
    // 290.
    EXPECT_FALSE(list.End(QStringLiteral("None"), 0x2B, At(290)));
    EXPECT_EQ(list.Count(), 0);
}

// The blank line and the heading belong to the section, so an empty list must leave them out as
// well.
TEST(ReportRecords, EmptyLockAndTrackListsWriteNoSection) {
    QStringList lines;
    TDBLockItemObjectList().AddReportLines(lines);
    TTrackItemObjectList().AddReportLines(lines);
    EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
}  // namespace qm
