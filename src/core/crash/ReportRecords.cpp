/*
 * Records named values, database locks and tracked operations, and turns each list into report
 * lines. Locks and operations are appended by Begin and matched by End through name and thread id,
 * newest first. End does not remove its item: it marks it with a time after which it may go, and a
 * later End on the same list sweeps it out, so reports can still show work that has just finished.
 * Since only End sweeps, a marked item can stay listed well past its time.
 */
#include "core/crash/ReportRecords.h"

#include "rtl/StrUtils.h"

namespace qm {

namespace {

const QString cInfoDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
// Locks and tracked operations come and go within milliseconds.
const QString cItemDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss:zzz");

QString ItemTime(TDateTime aValue) {
    return FormatDateTime(cItemDateFormat, aValue);
}

// Deletes the items marked for deletion whose time has come.
template <typename TList>
void DeleteDueItems(TList& aList, TDateTime aNow) {
    // Runs from the back because a deletion shifts the items behind it: going forwards, the item
    // after a deleted one would be skipped.
    for (qsizetype i = aList.Count() - 1; i >= 0; --i) {
        const auto* item = aList[i];
        if (item->fMarkedForDeletion && item->fDeleteAfter <= aNow) aList.Delete(i);
    }
}

}  // namespace

// --- TInfoObjectList ---

TInfoObject TInfoObject::LocalTimes() const {
    // The stored object keeps its universal times and flags. The copy's flags are cleared so that
    // calling LocalTimes on the copy does not shift the times again.
    TInfoObject result = *this;
    if (fCreatedUniversal) result.fCreated = ToLocalTime(fCreated);
    if (fModifiedUniversal) result.fModified = ToLocalTime(fModified);
    result.fCreatedUniversal = result.fModifiedUniversal = false;
    return result;
}

void TInfoObjectList::Store(const QString& aName, const QString& aValue, TDateTime aNow,
                            bool aUniversal) {
    // The first match wins: when Append has made two values of one name, only the older one is
    // updated. Its creation time and flag stay as they were, so one item can have a local creation
    // time and a universal change time.
    for (TInfoObject* info : *this) {
        if (info->fName == aName) {
            info->fValue = aValue;
            info->fModified = aNow;
            info->fModifiedUniversal = aUniversal;
            // Counts stores, not differences: storing the same text again also raises it.
            ++info->fCounter;
            return;
        }
    }
    Append(aName, aValue, aNow, aUniversal);
}

void TInfoObjectList::Append(const QString& aName, const QString& aValue, TDateTime aNow,
                             bool aUniversal) {
    // The values are positional and must follow the field order of TInfoObject: creation and
    // change time both start at aNow, and the counter at 1.
    Add(std::make_unique<TInfoObject>(
        TInfoObject{aName, aValue, aNow, aNow, 1, aUniversal, aUniversal}));
}

void TInfoObjectList::AddReportLines(QStringList& aLines) const {
    for (const TInfoObject* stored : *this) {
        const TInfoObject info = stored->LocalTimes();
        QString line = info.fName + QStringLiteral(": ") + info.fValue + QStringLiteral(" (") +
                       FormatDateTime(cInfoDateFormat, info.fCreated);
        // A value stored once shows only its creation time. After three stores the counter is 3,
        // and " - [3] - " with the time of the last store is added inside the brackets.
        if (info.fCounter >= 2)
            line += QStringLiteral(" - [") + QString::number(info.fCounter) +
                    QStringLiteral("] - ") + FormatDateTime(cInfoDateFormat, info.fModified);
        aLines.append(line + u')');
    }
}

// --- TDBLockItemObjectList ---

void TDBLockItemObjectList::Begin(const QString& aName, bool aWrite, uint32_t aThreadId,
                                  TDateTime aNow) {
    Add(std::make_unique<TDBLockItem>(TDBLockItem{
        .fName = aName, .fThreadId = aThreadId, .fCreated = aNow, .fFullAccess = aWrite}));
}

bool TDBLockItemObjectList::End(const QString& aName, uint32_t aThreadId, TDateTime aNow) {
    bool marked = false;
    // Newest first, so nested locks of one name are released in reverse: if a thread took "A"
    // twice, the first End marks the second item and the next End the first. Marked items are
    // still in the list and must be passed over, or the second End would hit the same item again.
    for (qsizetype i = Count() - 1; i >= 0 && !marked; --i) {
        TDBLockItem* item = Items(i);
        if (item->fMarkedForDeletion || item->fThreadId != aThreadId || item->fName != aName)
            continue;
        item->fMarkedForDeletion = true;
        item->fDeleted = aNow;
        item->fDeleteAfter = IncSecond(aNow, 1);
        marked = true;
    }
    // Runs even when nothing matched. The item marked above is due a second after aNow, so it
    // outlives this sweep.
    DeleteDueItems(*this, aNow);
    return marked;
}

bool TDBLockItemObjectList::HoldsLock(uint32_t aThreadId) const {
    for (const TDBLockItem* item : *this)
        if (item->fThreadId == aThreadId && !item->fMarkedForDeletion) return true;
    return false;
}

void TDBLockItemObjectList::AddReportLines(QStringList& aLines) const {
    if (IsEmpty()) return;
    aLines.append(QString());
    aLines.append(QStringLiteral("- DBLock Items -"));
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TDBLockItem* item = Items(i);
        QString line = UIntToHex(item->fThreadId, 8) + QStringLiteral(" : ") + item->fName +
                       QStringLiteral(" (") + ItemTime(item->fCreated) + u')' +
                       (item->fFullAccess ? QStringLiteral(" W - ") : QStringLiteral(" R - "));
        if (item->fMarkedForDeletion)
            line += QStringLiteral(" [Marked For Deletion] since ") + ItemTime(item->fDeleted);
        else
            line += QStringLiteral(" [Active]");
        aLines.append(line);
    }
}

// --- TTrackItemObjectList ---

void TTrackItemObjectList::Begin(const QString& aName, bool aInLock, uint32_t aThreadId,
                                 TDateTime aNow) {
    Add(std::make_unique<TTrackItem>(TTrackItem{.fName = aName,
                                                .fCreated = aNow,
                                                .fThreadId = aThreadId,
                                                .fTouched = aNow,
                                                .fIsInLock = aInLock}));
}

// A failed item still counts as unfinished until End marks it for deletion. The list keeps
// ownership of the returned item.
TTrackItem* TTrackItemObjectList::FindUnfinished(const QString& aName, uint32_t aThreadId) const {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TTrackItem* item = Items(i);
        if (!item->fMarkedForDeletion && item->fThreadId == aThreadId && item->fName == aName)
            return item;
    }
    return nullptr;
}

bool TTrackItemObjectList::End(const QString& aName, uint32_t aThreadId, TDateTime aNow) {
    TTrackItem* item = FindUnfinished(aName, aThreadId);
    if (item) {
        if (!item->fMarkedForFailed) item->fTouched = aNow;
        item->fMarkedForDeletion = true;
        // The delay follows the lock state recorded at Begin, not the state at the end of the
        // operation.
        item->fDeleteAfter = IncMilliSecond(aNow, item->fIsInLock ? 50 : 200);
    }
    DeleteDueItems(*this, aNow);
    return item != nullptr;
}

bool TTrackItemObjectList::Fail(const QString& aName, uint32_t aThreadId, TDateTime aNow) {
    TTrackItem* item = FindUnfinished(aName, aThreadId);
    // The first failure's time is kept. Only the newest unfinished item is looked at: if that one
    // has already failed, an older one of the same name is not tried. A failed item stays in the
    // list until End marks it, since the sweep ignores unmarked items.
    if (!item || item->fMarkedForFailed) return false;
    item->fMarkedForFailed = true;
    item->fTouched = aNow;
    return true;
}

void TTrackItemObjectList::AddReportLines(QStringList& aLines) const {
    if (IsEmpty()) return;
    aLines.append(QString());
    aLines.append(QStringLiteral("- Track Items -"));
    for (const TTrackItem* item : *this) {
        QString line = UIntToHex(item->fThreadId, 8) + QStringLiteral(" : ") + item->fName +
                       QStringLiteral(" (") + ItemTime(item->fCreated) + u')';
        // Tested before the deletion mark because an item that failed and then ended carries both
        // marks, and the report should show the failure.
        if (item->fMarkedForFailed)
            line += QStringLiteral(" [Marked For Failed!!!] since ") + ItemTime(item->fTouched);
        else if (item->fMarkedForDeletion)
            line += QStringLiteral(" [Marked For Deletion] since ") + ItemTime(item->fTouched);
        else
            line += QStringLiteral(" [Active]");
        line += item->fIsInLock ? QStringLiteral(" [InLock]") : QStringLiteral(" [OutsideLock]");
        aLines.append(line);
    }
}

}  // namespace qm
