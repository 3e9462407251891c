/*
 * Keeps the list of a font's listeners and passes each kind of change on to them. The public
 * Dispatch methods differ only in the listener method they name; the template Dispatch opens a
 * bracket, makes the calls and closes it. A caller may put its own BeginDispatch and EndDispatch
 * around several changes, and the shared fUpdateCount then lets only the outermost pair reach the
 * listeners.
 */
#include "glyph/container/FontContainerEvents.h"

#include <algorithm>

#include "core/threading/MainThread.h"

namespace qm {

TFontContainerEventManager::TFontContainerEventManager(TFontContainer* aContainer)
    : fFontContainer(aContainer) {}

TFontContainerEventManager::~TFontContainerEventManager() {
    CheckCondition(
        fListeners.empty(),
        QStringLiteral("Not all listeners of TFontContainerEventManager have unregistered!"));
}

// Null references are dropped here, so the loops can dereference every entry. Duplicates are kept:
// a listener added twice is called twice and needs two removals.
void TFontContainerEventManager::AddListener(const IFontContainerEventListenerRef& aListener) {
    if (aListener) fListeners.push_back(aListener);
}

void TFontContainerEventManager::RemoveListener(const IFontContainerEventListenerRef& aListener) {
    const auto it = std::find(fListeners.begin(), fListeners.end(), aListener);
    if (it != fListeners.end()) fListeners.erase(it);
}

bool TFontContainerEventManager::MayCallListeners() const {
    // Without listeners the thread is not checked, so changes to an unobserved font may come from
    // any thread.
    if (fListeners.empty()) return false;
    return CheckCondition(!HasMainThread() || IsMainThread(),
                          QStringLiteral("Dispatching must be performed in main thread context!"));
}

template <typename F>
void TFontContainerEventManager::Dispatch(F aCall) {
    BeginDispatch();
    try {
        if (MayCallListeners()) {
            // A listener may unregister itself while called: walk a copy.
            const std::vector<IFontContainerEventListenerRef> listeners = fListeners;
            // The copy holds references too, so a listener removed during the round stays alive
            // and is still called in it; one added meanwhile waits for the next change.
            for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
                aCall(**it);
        }
    } catch (...) {
        // Without this the count would stay above zero and no later bracket would count as
        // outermost.
        EndDispatch();
        throw;
    }
    EndDispatch();
}

void TFontContainerEventManager::BeginDispatch() {
    // The count rises even when nobody may be called, so that the matching EndDispatch finds it.
    // Nested calls go from 1 to 2 and stay silent.
    if (fUpdateCount++ != 0 || !MayCallListeners()) return;
    const std::vector<IFontContainerEventListenerRef> listeners = fListeners;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->BeginDispatch(this);
}

void TFontContainerEventManager::EndDispatch() {
    // An unmatched call stops before the decrement, which keeps the count from going negative.
    if (!CheckCondition(fUpdateCount > 0, QStringLiteral("Begin-End Dispatch out of order!")))
        return;
    // Only the step from 1 to 0 tells the listeners.
    if (--fUpdateCount != 0 || !MayCallListeners()) return;
    const std::vector<IFontContainerEventListenerRef> listeners = fListeners;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->EndDispatch(this);
}

void TFontContainerEventManager::DispatchFontChanged(TFontChangeStates aFontChangeStates) {
    // Capturing by reference is enough, as the listeners are called before Dispatch returns.
    Dispatch([&](IFontContainerEventListener& l) { l.FontChanged(this, aFontChangeStates); });
}

void TFontContainerEventManager::DispatchGlyphsInserted(const TGlyphReport& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.GlyphsInserted(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsChanged(const TGlyphReport& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.GlyphsChanged(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsDeleted(const TGlyphReport& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.GlyphsDeleted(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphPropertiesChanged(const TGlyphReport& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.GlyphPropertiesChanged(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphOutlineSelectionChanged(const TGlyphReport& aGlyphs) {
    Dispatch(
        [&](IFontContainerEventListener& l) { l.GlyphOutlineSelectionChanged(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphSyncSelection() {
    Dispatch([&](IFontContainerEventListener& l) { l.GlyphSyncSelection(this); });
}

}  // namespace qm
