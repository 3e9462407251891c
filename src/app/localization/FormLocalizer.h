#pragma once

#include <QString>
#include <vector>

class QObject;

namespace qm {

class TLocalizedWindow;

// Translates the program's windows: the walk over a window's descendants and
// the registry of live windows and frames, in creation order, that a language
// change relocalises. Install() makes the language manager run it before it
// tells its subscribers. Main thread only.
class TFormLocalizer {
public:
    static TFormLocalizer& Instance();
    // Registers the walk with the language manager and the standard handlers.
    static void Install();

    void AddRoot(TLocalizedWindow* aRoot);
    // Forgets the root, also as localised (CancelLocalization): a new window
    // at its address is localised again.
    void RemoveRoot(TLocalizedWindow* aRoot);

    // Localises a root and its descendants, once per language: skipped when the
    // root was localised since the last language change.
    void PerformLocalization(TLocalizedWindow* aRoot);
    void CancelLocalization(TLocalizedWindow* aRoot);
    // Localises one object of a root (not its descendants) under the root's key.
    void PerformLocalization(TLocalizedWindow* aRoot, QObject* aBase);
    // Every live form, then every frame no form reached.
    void PerformGlobalLocalization();

    const std::vector<TLocalizedWindow*>& Roots() const { return fRoots; }
    bool IsLocalized(const TLocalizedWindow* aRoot) const;

private:
    TFormLocalizer() = default;

    QString Prefix(const TLocalizedWindow* aRoot) const;
    TLocalizedWindow* RootOf(const QObject* aObject) const;
    void LocalizeDescendants(const QString& aKey, QObject* aParent);
    // Collects the object's texts for translators and applies the entry of
    // aPrefix.aName through the first handler that recognises the object.
    void LocalizeObject(const QString& aPrefix, const QString& aName, QObject* aBase);

    std::vector<TLocalizedWindow*> fRoots;
    std::vector<const TLocalizedWindow*> fMainControls;
};

}  // namespace qm
