#pragma once

#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"

namespace qm {

class TAnchorClass;
class TGlyphContainer;
class TOpenTypeFeatureSet;

// The clean-up passes a feature set runs at fixed moments. Every pass deletes
// from the end of a list, so that the positions not yet visited stay valid.
class TOpenTypeFeatureSetOptimizer : public TObjectEx {
public:
    explicit TOpenTypeFeatureSetOptimizer(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}

    // Names the features, not the lookups: the reader names those, forced, after.
    void OptimizeAfterFontLoad();
    void OptimizeAfterFontCompile();
    void OptimizeBeforeSplit();
    void OptimizeForSave();
    void OptimizeGeneric();

    // The passes.
    void DeletePlaceholderTags();
    void DeleteEmptyLookups();
    void DeleteEmptySubTables();
    void DeleteEmptyFeatures();
    void DeleteEmptyLanguages();
    void DeleteEmptyScripts();
    void DeleteUnreferencedFeatures();
    void DeleteUselessVariations();
    void DeleteDuplicateFeatures();
    void DeleteUnreferenced();
    void SaveReverseChainingLookups();
    void PrepareVariations();
    void CompactAnchors();
    // Equal anchor classes of different lookups become one, named by the marks
    // that carry it.
    void MergeAnchorClasses();
    // The lookups DeleteUnreferenced dropped because, cleaned, they did nothing
    // (not those no feature used), by name.
    const QStringList& EmptiedLookups() const { return fEmptiedLookups; }

private:
    // Whether the glyph of aCodePoint has a mark anchor of aClass.
    bool MarkCarries(int32_t aCodePoint, const TAnchorClass* aClass) const;
    void NameAnchorClass(TAnchorClass* aClass, const QString& aName);

    TOpenTypeFeatureSet* fFeatureSet;
    // The glyph of each code point MarkCarries was asked about (nil: none),
    // found once per MergeAnchorClasses: every class asks for the same few.
    mutable std::vector<std::pair<int32_t, TGlyphContainer*>> fMarkGlyphs;
    QStringList fEmptiedLookups;
};

}  // namespace qm
