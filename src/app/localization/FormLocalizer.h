#pragma once

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class QObject;

namespace qm {

class TLocalizedWindow;

// Translates the program's windows: the walk over a window's descendants and
// the registry of live windows and frames, in creation order, that a language
// change relocalises. Install() makes the language manager run it before it
// tells its subscribers. Main thread only.
//
// The program's own texts are English and live in the code, not in a language
// file: each object's texts are kept as they were before the first translation,
// so that a language without an entry (or without one of its texts) for the
// object shows them again where an earlier language replaced them.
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
    struct TKeptTexts;

    TFormLocalizer();
    ~TFormLocalizer();

    QString Prefix(const TLocalizedWindow* aRoot) const;
    TLocalizedWindow* RootOf(const QObject* aObject) const;
    void LocalizeDescendants(const QString& aKey, QObject* aParent);
    // Collects the object's texts for translators and applies the entry of
    // aPrefix.aName through the first handler that recognises the object.
    void LocalizeObject(const QString& aPrefix, const QString& aName, QObject* aBase);
    // The object's kept texts, read the first time it is met (nullptr when no
    // handler recognises it); forgotten when the object is destroyed.
    TKeptTexts* Kept(QObject* aBase);

    std::vector<TLocalizedWindow*> fRoots;
    std::vector<const TLocalizedWindow*> fMainControls;
    std::unordered_map<const QObject*, std::unique_ptr<TKeptTexts>> fKept;
};

}  // namespace qm
