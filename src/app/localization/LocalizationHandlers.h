#pragma once

#include <memory>
#include <vector>

class QObject;

namespace qm {

class TDetailedTranslationItem;
class TLocalizationProperties;

// Applies a language file's entry to one kind of object and gathers the texts of
// that kind for translators. The walk over a window asks the registered handlers
// in ascending priority; the first that recognises the object ends the search.
class TLocalizationHandler {
public:
    explicit TLocalizationHandler(int aPriority) : fPriority(aPriority) {}
    virtual ~TLocalizationHandler();
    TLocalizationHandler(const TLocalizationHandler&) = delete;
    TLocalizationHandler& operator=(const TLocalizationHandler&) = delete;

    int Priority() const { return fPriority; }

    // Gathers the object's current texts; true when the object is of this
    // handler's kind.
    virtual bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties);
    // Applies the properties the entry holds (an absent one leaves the object's
    // text as it is); true when the object is of this handler's kind.
    virtual bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aTranslation);

private:
    int fPriority;
};

using TLocalizationHandlerList = std::vector<std::unique_ptr<TLocalizationHandler>>;

// The process-wide list of handlers, kept in ascending priority (handlers of
// equal priority in the order they were added). Main thread only.
class TLocalizationHandlers {
public:
    static void AddHandler(std::unique_ptr<TLocalizationHandler> aHandler);
    static const TLocalizationHandlerList& Handlers();
    // Adds the handlers of the program's widgets (once; later calls do nothing):
    // windows, buttons, labels, group boxes and tab pages, edits, combo boxes,
    // radio groups, actions, list and tree widgets and menus at 500, item views
    // with headers at 800.
    static void RegisterStandardHandlers();
};

}  // namespace qm
