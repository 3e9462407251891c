#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"

namespace qm {

class TJumpListCategory;

class TAbstractJumpListItem {
public:
    explicit TAbstractJumpListItem(TJumpListCategory* aParent) : fParent(aParent) {}
    virtual ~TAbstractJumpListItem();

    TJumpListCategory* Parent() const { return fParent; }
    const QString& Title() const { return fTitle; }
    void SetTitle(const QString& aValue) { fTitle = aValue; }

private:
    TJumpListCategory* fParent;
    QString fTitle;
};

// A link that starts a program.
class TJumpListItem : public TAbstractJumpListItem {
public:
    using TAbstractJumpListItem::TAbstractJumpListItem;

    const QString& Location() const { return fLocation; }
    void SetLocation(const QString& aValue) { fLocation = aValue; }
    const QString& IconLocation() const { return fIconLocation; }
    void SetIconLocation(const QString& aValue) { fIconLocation = aValue; }
    int32_t IconIndex() const { return fIconIndex; }
    void SetIconIndex(int32_t aValue) { fIconIndex = aValue; }
    const QString& WorkingDirectory() const { return fWorkingDirectory; }
    void SetWorkingDirectory(const QString& aValue) { fWorkingDirectory = aValue; }
    const QString& Arguments() const { return fArguments; }
    void SetArguments(const QString& aValue) { fArguments = aValue; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& aValue) { fDescription = aValue; }

private:
    QString fLocation;
    QString fIconLocation;
    int32_t fIconIndex = 0;
    QString fWorkingDirectory;
    QString fArguments;
    QString fDescription;
};

class TJumpListCategory {
public:
    explicit TJumpListCategory(const QString& aName) : fName(aName) {}

    const QString& Name() const { return fName; }
    TObjectList<TAbstractJumpListItem>& Items() { return fItems; }
    const TObjectList<TAbstractJumpListItem>& Items() const { return fItems; }

private:
    QString fName;
    TObjectList<TAbstractJumpListItem> fItems;
};

using TJumpListCategories = TObjectList<TJumpListCategory>;

// The program's jump list on the taskbar. A task and the recent and frequent
// switches are committed to the desktop at once, or once at the end of the
// outermost BeginUpdate/EndUpdate bracket, and only when the desktop has jump
// lists; a failing commit is swallowed. AddRecentItem only keeps the title in
// RecentItems(): no commit sends that category. With ShowRecent the commit asks
// the desktop for its own category of recent files instead.
class TTaskBarJumpList : public TObjectEx {
public:
    // Asks the taskbar backend installed now whether the desktop has jump lists.
    TTaskBarJumpList();
    ~TTaskBarJumpList() override;

    void BeginUpdate();
    void EndUpdate();

    // A task that starts this program with aArgs.
    void AddSimpleTask(const QString& aName, const QString& aDescription, const QString& aArgs);
    void AddRecentItem(const QString& aItem);
    void DumpCategoriesToLog() const;

    bool ShowRecent() const { return fShowRecent; }
    void SetShowRecent(bool aValue);
    bool ShowFrequent() const { return fShowFrequent; }
    void SetShowFrequent(bool aValue);

    bool Supported() const { return fSupported; }
    const QString& ApplicationId() const { return fApplicationId; }
    TJumpListCategories& Categories() { return fCategories; }
    const TJumpListCategories& Categories() const { return fCategories; }
    TJumpListCategory& RecentItems() { return *fRecentItems; }
    const TJumpListCategory& RecentItems() const { return *fRecentItems; }
    TJumpListCategory& Tasks() { return *fTasks; }
    const TJumpListCategory& Tasks() const { return *fTasks; }

private:
    void Commit();

    bool fSupported = false;
    QString fApplicationId;
    TJumpListCategories fCategories;
    std::unique_ptr<TJumpListCategory> fRecentItems;
    std::unique_ptr<TJumpListCategory> fTasks;
    bool fShowFrequent = false;
    bool fShowRecent = false;
    int32_t fUpdating = 0;
};

}  // namespace qm
