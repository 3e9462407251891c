#include "glyph/container/FontContainer.h"

#include <algorithm>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/StrUtils.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

TFontContainer::TFontContainer()
    : fGlobalMetrics(std::make_unique<TGlobalMetrics>()),
      fTags(std::make_unique<TTagSettings>()),
      fVariationAxes(std::make_unique<TVariationAxes>()),
      fFontMasters(std::make_unique<TFontMasters>(fVariationAxes.get())),
      fItemVariationStore(std::make_unique<TItemVariationStore>()),
      fFeatureSet(std::make_unique<TOpenTypeFeatureSet>(this)) {
    // A font without axes still has its primary default master: every glyph's
    // first layer belongs to it.
    fFontMasters->AddDefault();
}

TFontContainer::~TFontContainer() {
    // The layout model's classes refer to glyphs: it goes before them.
    fFeatureSet.reset();
    // Glyphs hold layers of the masters: they go first.
    fDeletedGlyphList.reset();
    fGlyphs.Clear();
    fFontMasters.reset();
    fVariationAxes.reset();
}

TGlyphContainer* TFontContainer::AddGlyph() {
    return InsertGlyph(Count());
}

TGlyphContainer* TFontContainer::InsertGlyph(qsizetype aGlyphIndex) {
    auto glyph = std::make_unique<TGlyphContainer>(this, false);
    TGlyphContainer* raw = glyph.get();
    fGlyphs.Insert(aGlyphIndex, std::move(glyph));
    raw->Layers().AddMaster(fFontMasters->DefaultMaster());
    if (Count() == aGlyphIndex + 1)
        raw->SetGlyphIndex(int32_t(aGlyphIndex));
    else
        GlyphIndexesChanged();
    return raw;
}

void TFontContainer::SetGlyphCount(qsizetype aCount) {
    while (Count() > aCount)
        fGlyphs.Delete(Count() - 1);
    fGlyphs.Reserve(aCount);
    while (Count() < aCount)
        fGlyphs.Add(std::make_unique<TGlyphContainer>(this, false));
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetGlyphIndex(int32_t(i));
    fDirtyGlyphIndexes = false;
}

void TFontContainer::MoveGlyph(qsizetype CurIndex, qsizetype NewIndex) {
    fGlyphs.Move(CurIndex, NewIndex);
    fDirtyGlyphIndexes = true;
}

void TFontContainer::UpdateIndexes() {
    if (!fDirtyGlyphIndexes) return;
    fDirtyGlyphIndexes = false;
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetGlyphIndex(int32_t(i));
}

void TFontContainer::GlyphIndexesChanged() {
    fDirtyGlyphIndexes = true;
    fHaveGlyphIndexesChanged = true;
    // Outside a bracket the numbers are needed at once; the change events join
    // with the notification hub.
    if (fUpdateCount == 0) UpdateIndexes();
}

bool TFontContainer::GlyphByName(const QString& aName, TGlyphContainer*& aGlyph) const {
    aGlyph = nullptr;
    const QString name = Trim(aName);
    if (name.isEmpty()) return false;
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->Name() == name) {
            aGlyph = glyph;
            return true;
        }
    return false;
}

bool TFontContainer::HasDependancy(int32_t aGlyphIndex) const {
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->GlyphIndex() != aGlyphIndex && glyph->Layers().UsesGlyph(aGlyphIndex))
            return true;
    return false;
}

void TFontContainer::InitCompositeConnections() {
    UpdateIndexes();
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->InitCompositeConnections();
}

void TFontContainer::BeginUpdate() {
    if (fUpdateCount == 0) fDeletedGlyphList = std::make_unique<TObjectList<TGlyphContainer>>();
    ++fUpdateCount;
    fIsUpdating = true;
}

void TFontContainer::EndUpdate(bool aDispatch) {
    if (fUpdateCount > 1) {
        --fUpdateCount;
        return;
    }
    std::unique_ptr<TObjectList<TGlyphContainer>> deleted = std::move(fDeletedGlyphList);
    if (deleted == nullptr) deleted = std::make_unique<TObjectList<TGlyphContainer>>();
    ExtractPendingGlyphs(*deleted);
    UpdateIndexes();
    // Linked metrics are evaluated while the bracket is still open: each glyph
    // marks itself done, once per bracket.
    if (aDispatch && fUpdateCount == 1)
        for (TGlyphContainer* glyph : fGlyphs)
            glyph->UpdateLinkedMetrics(false);
    fUpdateCount = 0;
    ResetGlyphStates();
    // The deleted glyphs may still be referenced as components by glyphs that
    // go with them; they are freed together here.
    deleted.reset();
    fIsUpdating = false;
}

void TFontContainer::ExtractPendingGlyphs(TObjectList<TGlyphContainer>& aDeleted) {
    bool any = false;
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->States().Contains(gsDeletePending)) {
            aDeleted.Add(fGlyphs.ExtractAt(i));
            any = true;
        }
    if (any) fDirtyGlyphIndexes = true;
}

void TFontContainer::ResetGlyphStates() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ResetStates();
}

double TFontContainer::ItalicAngle(const TBaseLayer* aLayer) const {
    if (aLayer == nullptr) return 0;
    double angle = 0;
    TVariationAxis* slant = nullptr;
    if (fVariationAxes->FindUsedByTag(TTag("slnt"), slant) &&
        slant->LocationIndex() < aLayer->Tuple().Count())
        angle = slant->NormalizedToUser(aLayer->Tuple().Items(slant->LocationIndex()));
    else
        angle = fFontMasters->MetricsNeeded(aLayer)->MetricsEx().ItalicAngle();
    return std::clamp(angle, -60.0, 60.0);
}

void TFontContainer::MoveCompositeMembers(const TGlyphContainer* aMember, double aDiffX) {
    for (TGlyphContainer* glyph : fGlyphs)
        if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster())
            layer->Outline()->MoveGlyph(aMember, aDiffX, 0);
}

}  // namespace qm
