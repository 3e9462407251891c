/*
 * Reads the translatable texts out of Qt objects and writes translated ones back, with one handler
 * class for each group of widget kinds. AddProperties reports what an object shows now and
 * SetProperties writes the fields a translation entry has; both answer false for an object that is
 * not theirs. TFormLocalizer asks the handlers in list order and stops at the first true, so the
 * order decides who gets an object that two could take. The list is shared by the whole process,
 * sorted by priority and filled by RegisterStandardHandlers.
 */
#include "app/localization/LocalizationHandlers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "app/components/RadioGroup.h"
#include "core/language/TranslationRepository.h"
#include "core/language/Translations.h"

namespace qm {

namespace {

using P = TItemPropertyType;

// Widgets are laid out in logical pixels: their sizes need no scaling back.
constexpr double kScaleFactor = 1.0;
// Buttons narrower than this show an image only; their caption is not a text.
constexpr int kMinCaptionWidth = 23;
// The check mark's room in front of a check box's caption.
constexpr int kCheckMarkWidth = 18;

// Tells a field the entry gives from one it lacks. A given but empty hint clears the tool tip,
// while a hint that is not given leaves the tool tip as it is.
bool Has(const TDetailedTranslationItem& aEntry, P aProperty) {
    return aEntry.fAvailableProperties.Contains(aProperty);
}

// A tool tip that Qt makes up from an action's text is no text of its own.
QString OwnToolTip(const QAction& aAction) {
    // Qt's made-up tip is the text without its mnemonic mark: for "&Open" it is "Open", so a tip
    // "Open" is reported as empty and "Open a font" as it stands. A tip set by hand to the same
    // words as the text counts as made up too.
    QString text = aAction.text();
    text.remove(u'&');
    return aAction.toolTip() == text ? QString() : aAction.toolTip();
}

// Replaces the list's texts when the entry has exactly as many; the control's
// change signals stay silent meanwhile, and its selection is kept.
template <typename TSetItem>
void ReplaceItems(QObject* aControl, int aCount, const QStringList& aItems, TSetItem aSetItem) {
    // Texts are matched by position alone, so a partial list could label the wrong entries. With 4
    // entries in the control and 3 in the translation, all 4 keep their present texts.
    if (aItems.size() != aCount) return;
    // Blocks the control's own signals until this function returns. In Qt's item widgets the model
    // is a separate object and still tells the view to repaint.
    const QSignalBlocker blocker(aControl);
    for (int i = 0; i < aCount; ++i)
        aSetItem(i, aItems[i]);
}

// Takes the title of main windows and dialogs. A form root is handed here as an object of its own
// before the walk goes on to its descendants.
class TControlHandlerForm : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        QWidget* form = Form(aBase);
        if (!form) return false;
        aProperties.AddText(form->windowTitle());
        return true;
    }
    // True means that the object was recognised, not that something changed. An entry without a
    // title still ends the search here, and the other handlers below keep to the same rule.
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        QWidget* form = Form(aBase);
        if (!form) return false;
        if (Has(aEntry, P::Text)) form->setWindowTitle(aEntry.fText);
        return true;
    }

private:
    // Both methods go through this one test, so they cannot disagree about which objects are
    // forms.
    static QWidget* Form(QObject* aBase) {
        if (auto* window = qobject_cast<QMainWindow*>(aBase)) return window;
        return qobject_cast<QDialog*>(aBase);
    }
};

// Covers everything derived from QAbstractButton. Check boxes and radio buttons are told apart
// first, because the width and action rules further down are for push buttons and tool buttons.
class TControlHandlerButton : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* button = qobject_cast<QAbstractButton*>(aBase);
        if (!button) return false;
        if (qobject_cast<QCheckBox*>(button)) {
            // The size is the room left for the caption: a check box 200 pixels wide reports 182.
            // The width is the one at the time of the call, so it depends on whether the window
            // has been laid out yet.
            aProperties.AddSize(button->height(),
                                button->width() - int(kCheckMarkWidth * kScaleFactor),
                                kScaleFactor);
            aProperties.AddText(button->text());
            aProperties.AddHint(button->toolTip());
            return true;
        }
        if (qobject_cast<QRadioButton*>(button)) {
            aProperties.AddText(button->text());
            aProperties.AddHint(button->toolTip());
            return true;
        }
        aProperties.AddSize(button->height(), button->width(), kScaleFactor);
        // A button 22 pixels wide reports its size and hint but no caption; at 23 the caption
        // counts.
        const bool wide = button->width() >= kMinCaptionWidth;
        auto* toolButton = qobject_cast<QToolButton*>(button);
        // Just tool buttons are asked for a default action; for other buttons action is null and
        // their texts are reported as they are.
        const QAction* action = toolButton ? toolButton->defaultAction() : nullptr;
        if (!action) {
            if (wide) aProperties.AddText(button->text());
            aProperties.AddHint(button->toolTip());
        } else {
            // A text equal to the action's is left out, because the action is an object with a
            // translation entry of its own. Reporting it here as well would have the same words
            // translated twice.
            if (wide && button->text() != action->text()) aProperties.AddText(button->text());
            if (button->toolTip() != action->toolTip()) aProperties.AddHint(button->toolTip());
        }
        return true;
    }
    // There is no width test on this side: a caption that the entry gives is set on a narrow
    // button too.
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* button = qobject_cast<QAbstractButton*>(aBase);
        if (!button) return false;
        if (Has(aEntry, P::Text)) button->setText(aEntry.fText);
        if (Has(aEntry, P::Hint)) button->setToolTip(aEntry.fHint);
        return true;
    }
};

class TControlHandlerLabel : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    // A label fixed at 120 pixels has 120 as both minimum and maximum width and reports its size.
    // A label left at Qt's defaults has a wide range between the two and reports none.
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* label = qobject_cast<QLabel*>(aBase);
        if (!label) return false;
        // A label of fixed width has to fit its text; one that grows does not.
        if (label->minimumWidth() == label->maximumWidth())
            aProperties.AddSize(label->height(), label->width(), kScaleFactor);
        // This informs translators; SetProperties does not touch the wrapping.
        if (label->wordWrap()) aProperties.AddWordWrap();
        aProperties.AddText(label->text());
        aProperties.AddHint(label->toolTip());
        return true;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* label = qobject_cast<QLabel*>(aBase);
        if (!label) return false;
        if (Has(aEntry, P::Text)) label->setText(aEntry.fText);
        if (Has(aEntry, P::Hint)) label->setToolTip(aEntry.fHint);
        return true;
    }
};

// Group boxes and the pages of tab widgets.
class TControlHandlerBasic : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        if (auto* box = GroupBox(aBase)) {
            aProperties.AddText(box->title());
            aProperties.AddHint(box->toolTip());
            return true;
        }
        // TabOf may return before it sets index, so index has a meaning just when the result is
        // not null.
        int index;
        if (QTabWidget* tabs = TabOf(aBase, index)) {
            aProperties.AddText(tabs->tabText(index));
            aProperties.AddHint(tabs->tabToolTip(index));
            return true;
        }
        return false;
    }
    // A page does not hold its tab's caption or tip. Both belong to the tab widget and are written
    // there by the page's index.
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        if (auto* box = GroupBox(aBase)) {
            if (Has(aEntry, P::Text)) box->setTitle(aEntry.fText);
            if (Has(aEntry, P::Hint)) box->setToolTip(aEntry.fHint);
            return true;
        }
        int index;
        if (QTabWidget* tabs = TabOf(aBase, index)) {
            if (Has(aEntry, P::Text)) tabs->setTabText(index, aEntry.fText);
            if (Has(aEntry, P::Hint)) tabs->setTabToolTip(index, aEntry.fHint);
            return true;
        }
        return false;
    }

private:
    // Radio groups have their own handler.
    static QGroupBox* GroupBox(QObject* aBase) {
        // This handler comes before the radio group's at the same priority, and the first match
        // wins. Without the exclusion a radio group would end here and its items would not be
        // translated.
        auto* box = qobject_cast<QGroupBox*>(aBase);
        return box && !qobject_cast<TRadioGroup*>(box) ? box : nullptr;
    }
    // The tab widget showing aBase as one of its pages.
    static QTabWidget* TabOf(QObject* aBase, int& aIndex) {
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent. A null parent fails the cast and means no tab.
        auto* page = qobject_cast<QWidget*>(aBase);
        if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget())) return nullptr;
        auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        // The index is -1 both when the grandparent is no tab widget, as for a page of an ordinary
        // stacked widget, and when the tab widget does not know the page.
        aIndex = tabs ? tabs->indexOf(page) : -1;
        return aIndex >= 0 ? tabs : nullptr;
    }
};

// Line edits, plain-text edits and text edits; rich-text views show markup, not
// form texts.
class TControlHandlerEdit : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    // The content of the edit is not reported, so just its prompt and hint are collected for
    // translators and kept as the built-in texts.
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        if (auto* edit = qobject_cast<QLineEdit*>(aBase)) {
            aProperties.AddTextPrompt(edit->placeholderText());
            aProperties.AddHint(edit->toolTip());
            return true;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(aBase)) {
            aProperties.AddTextPrompt(edit->placeholderText());
            aProperties.AddHint(edit->toolTip());
            return true;
        }
        if (auto* edit = TextEdit(aBase)) {
            aProperties.AddTextPrompt(edit->placeholderText());
            aProperties.AddHint(edit->toolTip());
            return true;
        }
        return false;
    }
    // An entry that does carry a text replaces the whole content. Signals are not blocked here, so
    // slots connected to the edit's text changes run as they would for any other change.
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        if (auto* edit = qobject_cast<QLineEdit*>(aBase)) {
            if (Has(aEntry, P::Text)) edit->setText(aEntry.fText);
            if (Has(aEntry, P::TextPrompt)) edit->setPlaceholderText(aEntry.fTextPrompt);
            if (Has(aEntry, P::Hint)) edit->setToolTip(aEntry.fHint);
            return true;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(aBase)) {
            if (Has(aEntry, P::Text)) edit->setPlainText(aEntry.fText);
            if (Has(aEntry, P::TextPrompt)) edit->setPlaceholderText(aEntry.fTextPrompt);
            if (Has(aEntry, P::Hint)) edit->setToolTip(aEntry.fHint);
            return true;
        }
        if (auto* edit = TextEdit(aBase)) {
            if (Has(aEntry, P::Text)) edit->setPlainText(aEntry.fText);
            if (Has(aEntry, P::TextPrompt)) edit->setPlaceholderText(aEntry.fTextPrompt);
            if (Has(aEntry, P::Hint)) edit->setToolTip(aEntry.fHint);
            return true;
        }
        return false;
    }

private:
    // QTextBrowser derives from QTextEdit and would pass the first cast, hence the second test.
    // QPlainTextEdit does not derive from QTextEdit, which is why both methods treat it in a
    // branch of its own.
    static QTextEdit* TextEdit(QObject* aBase) {
        auto* edit = qobject_cast<QTextEdit*>(aBase);
        return edit && !qobject_cast<QTextBrowser*>(edit) ? edit : nullptr;
    }
};

// Translates the items by position and changes just their texts. Their number, order and user data
// stay, so code that works with the index or the data does not notice a language change.
class TControlHandlerCombo : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* combo = qobject_cast<QComboBox*>(aBase);
        if (!combo) return false;
        aProperties.AddHint(combo->toolTip());
        aProperties.AddTextPrompt(combo->placeholderText());
        for (int i = 0; i < combo->count(); ++i)
            aProperties.AddItem(combo->itemText(i));
        return true;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* combo = qobject_cast<QComboBox*>(aBase);
        if (!combo) return false;
        if (Has(aEntry, P::TextPrompt)) combo->setPlaceholderText(aEntry.fTextPrompt);
        if (Has(aEntry, P::Hint)) combo->setToolTip(aEntry.fHint);
        if (Has(aEntry, P::Items)) {
            // Taken before the texts change, to be put back afterwards.
            const int selected = combo->currentIndex();
            ReplaceItems(combo, combo->count(), aEntry.fItems,
                         [&](int i, const QString& aText) { combo->setItemText(i, aText); });
            // With -1 nothing was selected and there is nothing to put back. ReplaceItems' own
            // blocker ended when it returned, so a second one keeps this call from announcing a
            // new selection.
            if (selected >= 0) {
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex(selected);
            }
        }
        return true;
    }
};

// Treats the group as one object: its title, its hint and the captions of its choices, which are
// matched by position like a combo box's items.
class TControlHandlerRadioGroup : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* group = qobject_cast<TRadioGroup*>(aBase);
        if (!group) return false;
        aProperties.AddText(group->title());
        aProperties.AddHint(group->toolTip());
        aProperties.AddItems(group->Items());
        return true;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* group = qobject_cast<TRadioGroup*>(aBase);
        if (!group) return false;
        if (Has(aEntry, P::Text)) group->setTitle(aEntry.fText);
        if (Has(aEntry, P::Hint)) group->setToolTip(aEntry.fHint);
        if (Has(aEntry, P::Items)) {
            // Read before the captions change and written back after them; a negative index is not
            // written back.
            const int selected = group->ItemIndex();
            ReplaceItems(group, group->Count(), aEntry.fItems,
                         [&](int i, const QString& aText) { group->SetItem(i, aText); });
            if (selected >= 0) group->SetItemIndex(selected);
        }
        return true;
    }
};

// Actions carry the texts of every menu item and tool button that shows them.
class TControlHandlerAction : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* action = qobject_cast<QAction*>(aBase);
        if (!action) return false;
        aProperties.AddText(action->text());
        aProperties.AddHint(OwnToolTip(*action));
        return true;
    }
    // When the entry gives a text and no hint, an action without a tool tip of its own still shows
    // a translated one, since Qt derives it from the new text.
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* action = qobject_cast<QAction*>(aBase);
        if (!action) return false;
        if (Has(aEntry, P::Text)) action->setText(aEntry.fText);
        if (Has(aEntry, P::Hint)) action->setToolTip(aEntry.fHint);
        return true;
    }
};

// List widgets (items) and tree widgets (header columns and top-level items).
class TControlHandlerListView : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        if (auto* list = qobject_cast<QListWidget*>(aBase)) {
            aProperties.AddHint(list->toolTip());
            for (int i = 0; i < list->count(); ++i)
                aProperties.AddItem(list->item(i)->text());
            return true;
        }
        // Items below the top level and texts outside column 0 are not reported. A tree with 2
        // visible header columns and 3 top-level items gives 2 columns and 3 items, however many
        // children it has.
        if (auto* tree = qobject_cast<QTreeWidget*>(aBase)) {
            aProperties.AddHint(tree->toolTip());
            if (!tree->isHeaderHidden())
                for (int i = 0; i < tree->columnCount(); ++i)
                    aProperties.AddColumn(tree->headerItem()->text(i));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                aProperties.AddItem(tree->topLevelItem(i)->text(0));
            return true;
        }
        return false;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        if (auto* list = qobject_cast<QListWidget*>(aBase)) {
            if (Has(aEntry, P::Hint)) list->setToolTip(aEntry.fHint);
            if (Has(aEntry, P::Items))
                ReplaceItems(list, list->count(), aEntry.fItems,
                             [&](int i, const QString& aText) { list->item(i)->setText(aText); });
            return true;
        }
        if (auto* tree = qobject_cast<QTreeWidget*>(aBase)) {
            if (Has(aEntry, P::Hint)) tree->setToolTip(aEntry.fHint);
            // Columns and items are checked against their own counts. An entry with 3 columns for
            // a tree of 2 leaves the header alone, yet its items are still applied when their
            // number fits.
            if (Has(aEntry, P::Columns) && !tree->isHeaderHidden())
                ReplaceItems(
                    tree, tree->columnCount(), aEntry.fColumns,
                    [&](int i, const QString& aText) { tree->headerItem()->setText(i, aText); });
            if (Has(aEntry, P::Items))
                ReplaceItems(
                    tree, tree->topLevelItemCount(), aEntry.fItems,
                    [&](int i, const QString& aText) { tree->topLevelItem(i)->setText(0, aText); });
            return true;
        }
        return false;
    }
};

// Takes a menu's own title and hint. The entries inside it are actions and belong to
// TControlHandlerAction.
class TControlHandlerMenu : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        auto* menu = qobject_cast<QMenu*>(aBase);
        if (!menu) return false;
        aProperties.AddText(menu->title());
        aProperties.AddHint(menu->toolTip());
        return true;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        auto* menu = qobject_cast<QMenu*>(aBase);
        if (!menu) return false;
        if (Has(aEntry, P::Text)) menu->setTitle(aEntry.fText);
        if (Has(aEntry, P::Hint)) menu->setToolTip(aEntry.fHint);
        return true;
    }
};

// Item views over a model with a horizontal header (the widget kinds above have
// their own handler): the first header sections take the entry's columns when
// the header is shown and the model has at least that many columns.
class TControlHandlerItemView : public TLocalizationHandler {
public:
    using TLocalizationHandler::TLocalizationHandler;
    bool AddProperties(QObject* aBase, TLocalizationProperties& aProperties) override {
        QHeaderView* header;
        auto* view = View(aBase, header);
        if (!view) return false;
        aProperties.AddHint(view->toolTip());
        // A view may have no model yet; it is still recognised, and then its hint is all that is
        // reported.
        if (header && !header->isHidden() && view->model())
            for (int i = 0; i < view->model()->columnCount(); ++i)
                aProperties.AddColumn(
                    view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        return true;
    }
    bool SetProperties(QObject* aBase, const TDetailedTranslationItem& aEntry) override {
        QHeaderView* header;
        auto* view = View(aBase, header);
        if (!view) return false;
        if (Has(aEntry, P::Hint)) view->setToolTip(aEntry.fHint);
        QAbstractItemModel* model = view->model();
        // Unlike ReplaceItems this accepts a shorter list: with 5 model columns, 3 texts change
        // the first three sections, while 6 texts change none. The texts go to the model, so they
        // show up just where it implements setHeaderData; Qt's default does nothing and returns
        // false.
        if (Has(aEntry, P::Columns) && header && !header->isHidden() && model &&
            model->columnCount() >= aEntry.fColumns.size())
            for (int i = 0; i < aEntry.fColumns.size(); ++i)
                model->setHeaderData(i, Qt::Horizontal, aEntry.fColumns[i], Qt::DisplayRole);
        return true;
    }

private:
    // Sets aHeader on every path, to null when the object is not taken, so callers may pass an
    // uninitialised pointer. Views that are neither tree nor table, such as a plain QListView, are
    // not recognised.
    static QAbstractItemView* View(QObject* aBase, QHeaderView*& aHeader) {
        aHeader = nullptr;
        // QTreeWidget is a QTreeView and QTableWidget is a QTableView, so the casts below would
        // accept both without this test.
        if (qobject_cast<QTreeWidget*>(aBase) || qobject_cast<QTableWidget*>(aBase) ||
            qobject_cast<QListWidget*>(aBase))
            return nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(aBase)) {
            aHeader = tree->header();
            return tree;
        }
        if (auto* table = qobject_cast<QTableView*>(aBase)) {
            // The vertical header is left out; row captions are not translated.
            aHeader = table->horizontalHeader();
            return table;
        }
        return nullptr;
    }
};

// Being local to the function, the list is built on the first call. A handler can therefore be
// added during static initialisation without depending on the order in which source files are
// initialised.
TLocalizationHandlerList& HandlerList() {
    static TLocalizationHandlerList list;
    return list;
}

}  // namespace

TLocalizationHandler::~TLocalizationHandler() = default;

// The base recognises nothing. A handler that overrides just one of the two methods is passed over
// in searches for the other.
bool TLocalizationHandler::AddProperties(QObject*, TLocalizationProperties&) {
    return false;
}

bool TLocalizationHandler::SetProperties(QObject*, const TDetailedTranslationItem&) {
    return false;
}

// Takes ownership of the handler. Lower priorities are asked first, and the stable sort keeps
// equal ones in the order they were added. After the standard handlers, one added with 500 follows
// the other 500s, one with 400 goes ahead of them all, and one with 700 lands before the item view
// handler at 800.
void TLocalizationHandlers::AddHandler(std::unique_ptr<TLocalizationHandler> aHandler) {
    TLocalizationHandlerList& list = HandlerList();
    list.push_back(std::move(aHandler));
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->Priority() < b->Priority(); });
}

// This is the live list, not a copy. Adding a handler while someone walks it may move its storage
// and invalidate the iterators, so handlers have to be added outside a localisation run.
const TLocalizationHandlerList& TLocalizationHandlers::Handlers() {
    return HandlerList();
}

void TLocalizationHandlers::RegisterStandardHandlers() {
    // A second call returns at once; otherwise the list would hold each standard handler twice.
    // The flag is a plain bool, so calls belong on one thread.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // These share one priority, so the order of the lines is the order in which they are asked.
    // Moving a line can change who takes an object that fits two handlers, such as a label used as
    // a tab page.
    AddHandler(std::make_unique<TControlHandlerForm>(500));
    AddHandler(std::make_unique<TControlHandlerButton>(500));
    AddHandler(std::make_unique<TControlHandlerLabel>(500));
    AddHandler(std::make_unique<TControlHandlerBasic>(500));
    AddHandler(std::make_unique<TControlHandlerEdit>(500));
    AddHandler(std::make_unique<TControlHandlerCombo>(500));
    AddHandler(std::make_unique<TControlHandlerRadioGroup>(500));
    AddHandler(std::make_unique<TControlHandlerAction>(500));
    AddHandler(std::make_unique<TControlHandlerListView>(500));
    AddHandler(std::make_unique<TControlHandlerMenu>(500));
    // The higher number puts this one behind the others, so the handlers for particular widgets
    // get to see an object before the general one for views does.
    AddHandler(std::make_unique<TControlHandlerItemView>(800));
}

}  // namespace qm
