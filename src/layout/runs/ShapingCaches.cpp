/*
 * Keeps derived shaping data per owner object and drops it when the followed font reports a
 * change. A search that misses the small recent table goes to the map and takes over one recent
 * slot. Following a font registers a listener that points back to the caches, and that link is cut
 * before the caches go away.
 */
#include "layout/runs/ShapingCaches.h"

#include "glyph/container/FontContainer.h"

namespace qm {

std::shared_ptr<void>& TShapingCaches::FindSlow(const void* aOwner) {
    TRecent& recent = fRecent[fNextRecent];
    fNextRecent = (fNextRecent + 1) % fRecent.size();
    // An owner unknown so far gets an empty entry here. A later rehash of the map moves no
    // element, so the stored pointer holds until Clear.
    recent.Entry = &fEntries[aOwner];
    recent.Owner = aOwner;
    return *recent.Entry;
}

void TShapingCaches::Clear() {
    // The recent slots point into the map, so they are emptied together with it.
    fRecent.fill(TRecent());
    fEntries.clear();
}

// Clears the caches when the font reports what they derive from as changed.
class TShapingCaches::TFontListener final : public IFontContainerEventListener {
public:
    explicit TFontListener(TShapingCaches* aCaches) : fCaches(aCaches) {}
    void Detach() { fCaches = nullptr; }

    void BeginDispatch(TFontContainerEventManager*) override {}
    void EndDispatch(TFontContainerEventManager*) override {}
    void FontChanged(TFontContainerEventManager*, TFontChangeStates aStates) override {
        if (aStates.Contains(fsOpenTypeFeatures)) Stale();
    }
    void GlyphsInserted(TFontContainerEventManager*, const TGlyphReport&) override { Stale(); }
    void GlyphsChanged(TFontContainerEventManager*, const TGlyphReport&) override { Stale(); }
    void GlyphsDeleted(TFontContainerEventManager*, const TGlyphReport&) override { Stale(); }
    void GlyphPropertiesChanged(TFontContainerEventManager*, const TGlyphReport&) override {
        Stale();
    }
    void GlyphOutlineSelectionChanged(TFontContainerEventManager*, const TGlyphReport&) override {}
    void GlyphSyncSelection(TFontContainerEventManager*) override {}

private:
    void Stale() {
        if (fCaches != nullptr) fCaches->Clear();
    }

    TShapingCaches* fCaches;
};

TShapingCaches::~TShapingCaches() {
    StopFollowing();
}

void TShapingCaches::Follow(TFontContainer& aFont) {
    if (fFont == &aFont) return;
    StopFollowing();
    Clear();
    fListener = std::make_shared<TFontListener>(this);
    aFont.AddListener(fListener);
    fFont = &aFont;
}

void TShapingCaches::StopFollowing() {
    if (fFont == nullptr) return;
    // Detached first, so a notification that still reaches the listener does nothing.
    fListener->Detach();
    fFont->RemoveListener(fListener);
    fListener.reset();
    fFont = nullptr;
}

}  // namespace qm
