/*
 * Holds the jump list in memory and publishes the whole of it, through a temporary
 * TComTaskbarJumpList, when a change calls Commit. BeginUpdate and EndUpdate keep a nesting
 * counter that holds commits back until it returns to zero. Support is asked once, in the
 * constructor; without it the content is still stored but nothing is sent.
 */
#include "core/desktop/TaskbarJumpList.h"

#include <QCoreApplication>

#include "core/desktop/JumpListPublisher.h"

namespace qm {

TAbstractJumpListItem::~TAbstractJumpListItem() = default;

TTaskBarJumpList::TTaskBarJumpList()
    : fRecentItems(std::make_unique<TJumpListCategory>(QStringLiteral("<system.recent>"))),
      fTasks(std::make_unique<TJumpListCategory>(QStringLiteral("<system.tasks>"))) {
    fSupported = LoadAppUserModelIDFunctions();
    fApplicationId = fSupported ? GetAppUserModelID() : QStringLiteral("<unknown>");
}

TTaskBarJumpList::~TTaskBarJumpList() = default;

void TTaskBarJumpList::BeginUpdate() {
    ++fUpdating;
}

void TTaskBarJumpList::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored, so the counter never goes negative.
    if (fUpdating <= 0) return;
    // With two nested brackets the counter falls from 2 to 1 to 0, and only the last step commits.
    if (--fUpdating == 0) Commit();
}

// Edits made directly through Categories() or Tasks() do not get here by themselves; a surrounding
// update bracket publishes them.
void TTaskBarJumpList::Commit() {
    if (!fSupported || fUpdating > 0) return;
    TComTaskbarJumpList(this).Commit();
}

void TTaskBarJumpList::AddSimpleTask(const QString& aName, const QString& aDescription,
                                     const QString& aArgs) {
    auto* item = fTasks->Items().AddNew<TJumpListItem>(fTasks.get());
    item->SetTitle(aName);
    item->SetLocation(QCoreApplication::applicationFilePath());
    item->SetIconIndex(0);
    item->SetArguments(aArgs);
    item->SetDescription(aDescription);
    // Five tasks added inside a bracket cost one commit, outside it five.
    Commit();
}

void TTaskBarJumpList::AddRecentItem(const QString& aItem) {
    fRecentItems->Items().AddNew<TJumpListItem>(fRecentItems.get())->SetTitle(aItem);
}

void TTaskBarJumpList::DumpCategoriesToLog() const {
    for (qsizetype i = 0; i < fCategories.Count(); ++i) {
        const TJumpListCategory* category = fCategories[i];
        LogString(QStringLiteral("+ %s"), {category->Name()});
        for (qsizetype j = 0; j < category->Items().Count(); ++j)
            LogString(QStringLiteral("  - %s"), {category->Items()[j]->Title()});
    }
}

void TTaskBarJumpList::SetShowRecent(bool aValue) {
    if (fShowRecent == aValue) return;
    fShowRecent = aValue;
    Commit();
}

void TTaskBarJumpList::SetShowFrequent(bool aValue) {
    if (fShowFrequent == aValue) return;
    fShowFrequent = aValue;
    Commit();
}

}  // namespace qm
