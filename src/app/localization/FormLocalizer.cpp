#include "app/localization/FormLocalizer.h"

#include <QDialog>
#include <QMainWindow>
#include <QWidget>
#include <algorithm>

#include "app/localization/LocalizationHandlers.h"
#include "app/localization/LocalizedWindow.h"
#include "core/language/LanguageManager.h"

namespace qm {

namespace {

// Windows of their own (dialogs, main windows) that are no registered root: a
// message box or file dialog shown over a form. They are not part of it.
bool IsForeignWindow(const QObject* aObject) {
    return qobject_cast<const QDialog*>(aObject) || qobject_cast<const QMainWindow*>(aObject);
}

}  // namespace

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
    if (manager.Collect()) {
        TLocalizationProperties properties;
        for (const auto& handler : handlers)
            if (handler->AddProperties(aBase, properties)) break;
        manager.Collector().CollectElement(aPrefix + u'.' + aName, properties);
    }
    const TDetailedTranslationItem* entry = manager.FindElementTranslation(aPrefix, aName);
    if (!entry) return;
    for (const auto& handler : handlers)
        if (handler->SetProperties(aBase, *entry)) break;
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
