#include "app/localization/FormLocalizer.h"

#include <QDialog>
#include <QMainWindow>
#include <QWidget>
#include <algorithm>

#include "app/localization/LocalizationHandlers.h"
#include "app/localization/LocalizedWindow.h"
#include "core/language/LanguageManager.h"
#include "core/language/TranslationRepository.h"
#include "core/language/Translations.h"

namespace qm {

namespace {

using P = TItemPropertyType;

// The kinds of text an entry gives an object; its size and word wrap only
// inform translators.
constexpr P kTextKinds[] = {P::Text, P::TextPrompt, P::Hint, P::Items, P::Columns};

TItemPropertyTypes TextKinds(const TItemPropertyTypes& aKinds) {
    TItemPropertyTypes texts;
    for (P kind : kTextKinds)
        if (aKinds.Contains(kind)) texts.Include(kind);
    return texts;
}

void CopyText(const TDetailedTranslationItem& aFrom, P aKind, TDetailedTranslationItem& aTo) {
    switch (aKind) {
        case P::Text:
            aTo.fText = aFrom.fText;
            break;
        case P::TextPrompt:
            aTo.fTextPrompt = aFrom.fTextPrompt;
            break;
        case P::Hint:
            aTo.fHint = aFrom.fHint;
            break;
        case P::Items:
            aTo.fItems = aFrom.fItems;
            break;
        case P::Columns:
            aTo.fColumns = aFrom.fColumns;
            break;
        default:
            return;
    }
    aTo.fAvailableProperties.Include(aKind);
}

// Windows of their own (dialogs, main windows) that are no registered root: a
// message box or file dialog shown over a form. They are not part of it.
bool IsForeignWindow(const QObject* aObject) {
    return qobject_cast<const QDialog*>(aObject) || qobject_cast<const QMainWindow*>(aObject);
}

}  // namespace

struct TFormLocalizer::TKeptTexts {
    // The object's own texts. A hint or prompt the handler read none of is
    // kept empty: the object had none of its own (an action's tool tip then
    // follows its text again).
    TDetailedTranslationItem BuiltIn;
    // The kinds of text the entry applied last gave.
    TItemPropertyTypes Replaced;
};

TFormLocalizer::TFormLocalizer() = default;
TFormLocalizer::~TFormLocalizer() = default;

TFormLocalizer& TFormLocalizer::Instance() {
    static TFormLocalizer localizer;
    return localizer;
}

void TFormLocalizer::Install() {
    TLocalizationHandlers::RegisterStandardHandlers();
    LanguageManager().SetWindowLocalizer([] { Instance().PerformGlobalLocalization(); });
}

void TFormLocalizer::AddRoot(TLocalizedWindow* aRoot) {
    fRoots.push_back(aRoot);
}

void TFormLocalizer::RemoveRoot(TLocalizedWindow* aRoot) {
    CancelLocalization(aRoot);
    std::erase(fRoots, aRoot);
}

bool TFormLocalizer::IsLocalized(const TLocalizedWindow* aRoot) const {
    return std::find(fMainControls.begin(), fMainControls.end(), aRoot) != fMainControls.end();
}

void TFormLocalizer::CancelLocalization(TLocalizedWindow* aRoot) {
    std::erase(fMainControls, aRoot);
}

QString TFormLocalizer::Prefix(const TLocalizedWindow* aRoot) const {
    return aRoot->Kind() == TLocalizedWindow::lkForm ? QStringLiteral("Forms")
                                                     : QStringLiteral("Frames");
}

TLocalizedWindow* TFormLocalizer::RootOf(const QObject* aObject) const {
    for (TLocalizedWindow* root : fRoots)
        if (root->Widget() == aObject) return root;
    return nullptr;
}

void TFormLocalizer::PerformLocalization(TLocalizedWindow* aRoot) {
    if (IsLocalized(aRoot)) return;
    const QString name = aRoot->RootName();
    if (name.isEmpty()) return;
    fMainControls.push_back(aRoot);
    const QString prefix = Prefix(aRoot);
    LocalizeObject(prefix, name, aRoot->Widget());
    LocalizeDescendants(prefix + u'.' + name, aRoot->Widget());
}

void TFormLocalizer::PerformLocalization(TLocalizedWindow* aRoot, QObject* aBase) {
    const QString name = aBase->objectName();
    if (name.isEmpty()) return;
    LocalizeObject(Prefix(aRoot) + u'.' + aRoot->RootName(), name, aBase);
}

void TFormLocalizer::LocalizeDescendants(const QString& aKey, QObject* aParent) {
    // The list may change while handlers run (a combo box rebuilding its view).
    const QObjectList children = aParent->children();
    for (QObject* child : children) {
        if (TLocalizedWindow* root = RootOf(child)) {
            if (root->Kind() == TLocalizedWindow::lkFrame) PerformLocalization(root);
            continue;
        }
        if (IsForeignWindow(child)) continue;
        // Unnamed objects and Qt's own parts are containers, not texts; their
        // named descendants still belong to the window.
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            LocalizeObject(aKey, name, child);
        LocalizeDescendants(aKey, child);
    }
}

void TFormLocalizer::LocalizeObject(const QString& aPrefix, const QString& aName, QObject* aBase) {
    TLanguageManager& manager = LanguageManager();
    const TLocalizationHandlerList& handlers = TLocalizationHandlers::Handlers();
    // Read before anything of a language is applied to the object.
    TKeptTexts* kept = Kept(aBase);
    if (manager.Collect()) {
        TLocalizationProperties properties;
        for (const auto& handler : handlers)
            if (handler->AddProperties(aBase, properties)) break;
        manager.Collector().CollectElement(aPrefix + u'.' + aName, properties);
    }
    if (!kept) return;
    const TDetailedTranslationItem* entry = manager.FindElementTranslation(aPrefix, aName);
    const TItemPropertyTypes given =
        entry ? TextKinds(entry->fAvailableProperties) : TItemPropertyTypes();
    // What an earlier language replaced and this one does not give returns to
    // the object's own text; what this one gives wins.
    const TItemPropertyTypes restored = kept->Replaced - given;
    kept->Replaced = given;
    TDetailedTranslationItem merged;
    if (!restored.IsEmpty()) {
        if (entry) merged = *entry;
        for (P kind : kTextKinds)
            if (restored.Contains(kind) && kept->BuiltIn.fAvailableProperties.Contains(kind))
                CopyText(kept->BuiltIn, kind, merged);
        entry = &merged;
    }
    if (!entry) return;
    for (const auto& handler : handlers)
        if (handler->SetProperties(aBase, *entry)) break;
}

TFormLocalizer::TKeptTexts* TFormLocalizer::Kept(QObject* aBase) {
    if (auto found = fKept.find(aBase); found != fKept.end()) return found->second.get();
    TLocalizationProperties read;
    const auto reads = [&](const auto& aHandler) { return aHandler->AddProperties(aBase, read); };
    if (std::ranges::none_of(TLocalizationHandlers::Handlers(), reads)) return nullptr;
    auto kept = std::make_unique<TKeptTexts>();
    TDetailedTranslationItem& texts = kept->BuiltIn;
    texts.fText = read.fText;
    texts.fTextPrompt = read.fTextPrompt;
    texts.fHint = read.fHint;
    texts.fItems = read.fItems;
    texts.fColumns = read.fColumns;
    texts.fAvailableProperties = TextKinds(read.fFound);
    texts.fAvailableProperties.Include(P::TextPrompt);
    texts.fAvailableProperties.Include(P::Hint);
    // The address may be reused by an object with texts of its own.
    QObject::connect(aBase, &QObject::destroyed, [this](QObject* aGone) { fKept.erase(aGone); });
    return fKept.emplace(aBase, std::move(kept)).first->second.get();
}

void TFormLocalizer::PerformGlobalLocalization() {
    fMainControls.clear();
    // A handler may create or destroy windows: walk a copy, and skip what is gone.
    const std::vector<TLocalizedWindow*> roots = fRoots;
    for (TLocalizedWindow::TKind kind : {TLocalizedWindow::lkForm, TLocalizedWindow::lkFrame})
        for (TLocalizedWindow* root : roots)
            if (root->Kind() == kind &&
                std::find(fRoots.begin(), fRoots.end(), root) != fRoots.end())
                PerformLocalization(root);
}

}  // namespace qm
