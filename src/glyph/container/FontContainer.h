#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"

namespace qm {

class TBaseLayer;
class TFontMasters;
class TGlobalMetrics;
class TGlyphContainer;
class TItemVariationStore;
class TOpenTypeFeatureSet;
class TTagSettings;
class TVariationAxes;

// The in-memory font: the ordered, owning list of its glyphs (a glyph's
// position is its glyph index) and the font-wide parts the glyph model reads.
class TFontContainer : public TObjectEx {
public:
    TFontContainer();
    ~TFontContainer() override;

    qsizetype Count() const { return fGlyphs.Count(); }
    TGlyphContainer* Items(qsizetype aIndex) const { return fGlyphs.Items(aIndex); }
    auto begin() const { return fGlyphs.begin(); }
    auto end() const { return fGlyphs.end(); }

    TVariationAxes& VariationAxes() const { return *fVariationAxes; }
    TFontMasters& FontMasters() const { return *fFontMasters; }
    TGlobalMetrics& GlobalMetrics() const { return *fGlobalMetrics; }
    TTagSettings& Tags() const { return *fTags; }
    TItemVariationStore& ItemVariationStore() const { return *fItemVariationStore; }
    TOpenTypeFeatureSet& FeatureSet() const { return *fFeatureSet; }
    bool IsSymbol() const { return fIsSymbol; }
    void SetIsSymbol(bool aValue) { fIsSymbol = aValue; }

    // --- glyph list
    bool ValidGlyphId(int32_t aGlyphIndex) const {
        return aGlyphIndex >= 0 && aGlyphIndex < Count();
    }
    TGlyphContainer* AddGlyph();
    // A new glyph with one layer for the default master.
    TGlyphContainer* InsertGlyph(qsizetype aGlyphIndex);
    // aCount glyphs without layers, numbered 0 .. aCount - 1.
    void SetGlyphCount(qsizetype aCount);
    void MoveGlyph(qsizetype CurIndex, qsizetype NewIndex);
    void UpdateIndexes();
    void GlyphIndexesChanged();
    bool GlyphByName(const QString& aName, TGlyphContainer*& aGlyph) const;
    bool HasDependancy(int32_t aGlyphIndex) const;
    // Links the members of every glyph's layers to their glyphs.
    void InitCompositeConnections();

    // --- update bracket
    void BeginUpdate();
    void EndUpdate(bool aDispatch);
    uint32_t UpdateCount() const { return fUpdateCount; }
    bool IsUpdating() const { return fIsUpdating; }

    // --- font-wide values the outlines read
    // Degrees at aLayer, from the masters' metrics or a used 'slnt' axis; -60..60.
    double ItalicAngle(const TBaseLayer* aLayer) const;
    void MoveCompositeMembers(const TGlyphContainer* aMember, double aDiffX);

private:
    void ExtractPendingGlyphs(TObjectList<TGlyphContainer>& aDeleted);
    void ResetGlyphStates();

    TObjectList<TGlyphContainer> fGlyphs;
    bool fIsUpdating = false;
    bool fDirtyGlyphIndexes = false;
    bool fHaveGlyphIndexesChanged = false;
    uint32_t fUpdateCount = 0;
    std::unique_ptr<TObjectList<TGlyphContainer>> fDeletedGlyphList;
    std::unique_ptr<TGlobalMetrics> fGlobalMetrics;
    std::unique_ptr<TTagSettings> fTags;
    std::unique_ptr<TVariationAxes> fVariationAxes;
    std::unique_ptr<TFontMasters> fFontMasters;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
    std::unique_ptr<TOpenTypeFeatureSet> fFeatureSet;
    bool fIsSymbol = false;
};

}  // namespace qm
