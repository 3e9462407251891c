#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "rtl/DateTime.h"
#include "rtl/ObjectList.h"

namespace qm {

// What the crash handler keeps between failures so that every report can list
// it: named information values, the database locks the threads hold and the
// tracked operations in progress. The lists know nothing of threads: the
// handler guards them with its own lock and passes the time and thread id in.

// A named information value.
struct TInfoObject {
    QString fName;
    QString fValue;
    TDateTime fCreated = 0;
    TDateTime fModified = 0;
    int fCounter = 1;  // 1 on creation, +1 per change
    // The time is still universal time: it becomes local time when it is read
    // (LocalTimes), so that storing a value never asks for the time zone.
    bool fCreatedUniversal = false;
    bool fModifiedUniversal = false;

    // A copy whose times are both local.
    TInfoObject LocalTimes() const;
};

// Owns the information values in the order they were first stored.
class TInfoObjectList : public TObjectList<TInfoObject> {
public:
    // Sets the value of that name (exact, case-sensitive comparison), or
    // appends a new one. aUniversal: aNow is universal time.
    void Store(const QString& aName, const QString& aValue, TDateTime aNow,
               bool aUniversal = false);
    // Appends a new value even when one of that name exists.
    void Append(const QString& aName, const QString& aValue, TDateTime aNow,
                bool aUniversal = false);
    // The lines of the "- Info -" section below its heading, in list order.
    void AddReportLines(QStringList& aLines) const;
};

// A database lock taken by a thread, kept a while after its release so that a
// report shows what was locked just before a failure.
struct TDBLockItem {
    QString fName;
    uint32_t fThreadId = 0;  // the thread that took it
    TDateTime fCreated = 0;
    TDateTime fDeleted = 0;
    TDateTime fDeleteAfter = 0;
    bool fMarkedForDeletion = false;
    bool fFullAccess = false;  // taken for writing
};

class TDBLockItemObjectList : public TObjectList<TDBLockItem> {
public:
    void Begin(const QString& aName, bool aWrite, uint32_t aThreadId, TDateTime aNow);
    // Marks aThreadId's last active item of that name for deletion (deletable
    // one second later) and deletes the marked items that are due; True when it
    // marked one.
    bool End(const QString& aName, uint32_t aThreadId, TDateTime aNow);
    // True when aThreadId holds an item that is not marked for deletion.
    bool HoldsLock(uint32_t aThreadId) const;
    // The "- DBLock Items -" section, newest first, preceded by an empty line;
    // nothing when the list is empty.
    void AddReportLines(QStringList& aLines) const;
};

// An operation a thread has started and not yet finished, or one that failed.
struct TTrackItem {
    QString fName;
    TDateTime fCreated = 0;
    uint32_t fThreadId = 0;
    TDateTime fTouched = 0;  // creation, then the time it was marked
    TDateTime fDeleteAfter = 0;
    bool fMarkedForDeletion = false;
    bool fMarkedForFailed = false;
    bool fIsInLock = false;  // started while its thread held a database lock
};

class TTrackItemObjectList : public TObjectList<TTrackItem> {
public:
    void Begin(const QString& aName, bool aInLock, uint32_t aThreadId, TDateTime aNow);
    // Marks aThreadId's last unfinished item of that name for deletion, due
    // 50 ms later when it ran inside a database lock, else 200 ms later, and
    // deletes the marked items that are due; True when it marked one. A failed
    // item keeps the time it failed.
    bool End(const QString& aName, uint32_t aThreadId, TDateTime aNow);
    // Marks aThreadId's last unfinished item of that name as failed; True when
    // it marked one.
    bool Fail(const QString& aName, uint32_t aThreadId, TDateTime aNow);
    // The "- Track Items -" section in list order, preceded by an empty line;
    // nothing when the list is empty.
    void AddReportLines(QStringList& aLines) const;

private:
    TTrackItem* FindUnfinished(const QString& aName, uint32_t aThreadId) const;
};

}  // namespace qm
