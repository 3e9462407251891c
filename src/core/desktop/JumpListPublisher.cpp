/*
 * Turns a jump list into a fixed sequence of calls on the taskbar backend: create, begin, add the
 * content, commit. Commit runs CommitSteps, which raises on the first refusal, and turns whatever
 * is thrown into a log entry. Links flattens a category into plain records, so the backend is
 * handed no item objects. The application ID functions below use the same backend and turn its
 * exceptions into a false or placeholder result.
 */
#include "core/desktop/JumpListPublisher.h"

#include <vector>

#include "core/desktop/TaskbarJumpList.h"
#include "platform/TaskbarBackend.h"

namespace qm {

namespace {

std::vector<TJumpListLink> Links(const TJumpListCategory& aCategory) {
    std::vector<TJumpListLink> links;
    for (qsizetype i = 0; i < aCategory.Items().Count(); ++i) {
        // The cast gives null for other item classes and for null entries; both are skipped, so
        // the result can be shorter than the category.
        const auto* item = dynamic_cast<const TJumpListItem*>(aCategory.Items()[i]);
        if (!item) continue;
        TJumpListLink link;
        link.Title = item->Title();
        link.Location = item->Location();
        // An item without an icon file of its own takes the icon from its target. AddSimpleTask
        // relies on this: it sets only the location and index 0.
        link.IconLocation =
            item->IconLocation().isEmpty() ? item->Location() : item->IconLocation();
        link.IconIndex = item->IconIndex();
        link.WorkingDirectory = item->WorkingDirectory();
        link.Arguments = item->Arguments();
        link.Description = item->Description();
        links.push_back(std::move(link));
    }
    return links;
}

}  // namespace

// The list is borrowed, not owned, and must outlive this object.
TComTaskbarJumpList::TComTaskbarJumpList(TTaskBarJumpList* aJumpList) : fJumpList(aJumpList) {}

TComTaskbarJumpList::~TComTaskbarJumpList() = default;

int32_t TComTaskbarJumpList::GetLogTag() const {
    // The tag is registered once, on the first call, and then shared by every instance.
    static const int32_t tag = RegLogTag(QStringLiteral("ComTaskbarJumpList"));
    return tag;
}

void TComTaskbarJumpList::RaiseException(const QString& aMessage) const {
    throw EComTaskbarJumpList(aMessage);
}

void TComTaskbarJumpList::Commit() {
    try {
        CommitSteps();
    } catch (const EComTaskbarJumpList& e) {
        LogError(e.Message());
    } catch (...) {
        // A backend that raises is as good as one that refuses: the program
        // never sees the jump list fail.
        LogError(QStringLiteral("Commit failed"));
    }
}

void TComTaskbarJumpList::CommitSteps() {
    TTaskbarBackend& backend = TaskbarBackend();
    QString error;
    if (!backend.CreateList(fJumpList->ApplicationId(), error))
        RaiseError(QStringLiteral("Cannot create the destination list: %s"), {error});
    if (!backend.BeginList(error))
        RaiseError(QStringLiteral("Cannot begin the destination list: %s"), {error});
    // Whatever fails while the categories are added, the list begun above is
    // still committed, so the desktop is not left with a list half replaced.
    try {
        // The order is frequent, recent, tasks, named categories, and the first refusal skips all
        // the rest: if the recent items fail, the tasks are not sent either.
        if (fJumpList->ShowFrequent() && !backend.AppendKnownCategory(kjcFrequent, error))
            RaiseError(QStringLiteral("Cannot add the frequent items: %s"), {error});
        if (fJumpList->ShowRecent() && !backend.AppendKnownCategory(kjcRecent, error))
            RaiseError(QStringLiteral("Cannot add the recent items: %s"), {error});
        // An empty task list makes no call, whereas the named categories below are sent even
        // without items.
        if (!fJumpList->Tasks().Items().IsEmpty() &&
            !backend.AddUserTasks(Links(fJumpList->Tasks()), error))
            RaiseError(QStringLiteral("Cannot add the tasks: %s"), {error});
        const TJumpListCategories& categories = fJumpList->Categories();
        for (qsizetype i = 0; i < categories.Count(); ++i)
            if (!backend.AppendCategory(categories[i]->Name(), Links(*categories[i]), error))
                RaiseError(QStringLiteral("Cannot add the category \"%s\": %s"),
                           {categories[i]->Name(), error});
    } catch (...) {
        // A refusal here goes unreported: the rethrow passes on the failure that came first, which
        // is the one worth logging.
        backend.CommitList(error);
        throw;
    }
    if (!backend.CommitList(error))
        RaiseError(QStringLiteral("Cannot commit the destination list: %s"), {error});
}

bool LoadAppUserModelIDFunctions() {
    try {
        return TaskbarBackend().JumpListAvailable();
    } catch (...) {
        return false;
    }
}

QString GetAppUserModelID() {
    QString id;
    try {
        // A false result and an exception both end at the placeholder below, so callers need no
        // handler.
        if (LoadAppUserModelIDFunctions() && TaskbarBackend().GetAppUserModelID(id)) return id;
    } catch (...) {
    }
    return QStringLiteral("<unknown>");
}

bool SetAppUserModelID(const QString& aID) {
    try {
        // The short circuit means no ID is set on a desktop that offers none.
        return LoadAppUserModelIDFunctions() && TaskbarBackend().SetAppUserModelID(aID);
    } catch (...) {
        return false;
    }
}

}  // namespace qm
