#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace qm {

class TFontContainer;

// What lookups derive from a font's layout data to shape faster (the pair
// index of a kerning sub-table, the start rules of a context sub-table),
// keyed by the object that derived it. Whatever goes in derives from the
// font alone, never from a run or its text; what depends on a location (the
// anchors of a layer) is keyed by that location, so it serves every run of
// the font. A run keeps its own for one shaping job; a caller that
// shapes one font again and again without editing it (a preview redrawn as
// its settings change) keeps one across its runs and gives it to each run.
// Any edit of the font's lookups, glyph classes or glyphs makes the entries
// stale: kept caches listen to the font a run gives them to (Follow), and the
// font's change notification clears them, so no keeper clears them by hand.
// Entries fill in while a run asks: one thread at a time.
class TShapingCaches {
public:
    TShapingCaches() = default;
    ~TShapingCaches();
    TShapingCaches(const TShapingCaches&) = delete;
    TShapingCaches& operator=(const TShapingCaches&) = delete;

    // The entry of aOwner, empty until the owner fills it.
    std::shared_ptr<void>& Find(const void* aOwner) {
        // A lookup asks for its own once per glyph and sub-table.
        for (const TRecent& recent : fRecent)
            if (recent.Owner == aOwner && recent.Entry != nullptr) return *recent.Entry;
        return FindSlow(aOwner);
    }
    void Clear();
    bool IsEmpty() const { return fEntries.empty(); }
    // From now on the entries are aFont's: cleared when they were another
    // font's, and whenever aFont's change notification reports an edit of its
    // layout features or of glyphs. aFont outlives the caches, or the caches
    // follow another font first. Only caches kept across runs follow a font:
    // the font's notification then runs on the main thread.
    void Follow(TFontContainer& aFont);

private:
    std::shared_ptr<void>& FindSlow(const void* aOwner);

    // The map's entries stay where they are until it is cleared.
    std::unordered_map<const void*, std::shared_ptr<void>> fEntries;
    struct TRecent {
        const void* Owner = nullptr;
        std::shared_ptr<void>* Entry = nullptr;
    };
    std::array<TRecent, 8> fRecent;
    size_t fNextRecent = 0;
    class TFontListener;
    void StopFollowing();

    // The font the entries were made for, and the listener registered with it.
    TFontContainer* fFont = nullptr;
    std::shared_ptr<TFontListener> fListener;
};

}  // namespace qm
