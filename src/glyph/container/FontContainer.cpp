#include "glyph/container/FontContainer.h"

#include <algorithm>
#include <atomic>

#include "core/GarbageCollector.h"
#include "core/threading/ParallelLoop.h"
#include "core/threading/ThreadEx.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/DateTime.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

namespace {

// Glyphs or layers made per task of the shared pool: a few hundred
// instructions each, so a group outweighs handing it out.
constexpr size_t kGlyphsPerGroup = 256;
// Glyphs whose states are read or cleared per task: a few cache misses each.
constexpr size_t kStatesPerGroup = 512;

}  // namespace

TFontContainer::TFontContainer()
    : fFontId(GetTickCount()),
      fPalettes(std::make_unique<TPalettesList>()),
      fCharacters(std::make_unique<TCharacterList>(this)),
      fGlobalMetrics(std::make_unique<TGlobalMetrics>()),
      fTags(std::make_unique<TTagSettings>()),
      fVariationAxes(std::make_unique<TVariationAxes>()),
      fFontMasters(std::make_unique<TFontMasters>(fVariationAxes.get())),
      fItemVariationStore(std::make_unique<TItemVariationStore>()),
      fFeatureSet(std::make_unique<TOpenTypeFeatureSet>(this)) {
    fEvents = std::make_unique<TFontContainerEventManager>(this);
    fUniVarSequences = std::make_unique<TUniVarSequences>(this);
    fGaspRanges = std::make_unique<TGaspRanges>();
    fUnknownTables = std::make_unique<TUnknownTables>();
    fHintingTables = std::make_unique<THintingTables>();
    fLayerInstance = std::make_unique<TBaseLayerInstance>();
    fVarInstances = std::make_unique<TVarInstances>(fVariationAxes.get());
    fStyleAttributes = std::make_unique<TStyleAttributes>(fVariationAxes.get());
    fVariableFonts = std::make_unique<TVFVariableFonts>();
    // A font without axes still has its primary default master: every glyph's
    // first layer belongs to it.
    fFontMasters->AddDefault();
}

TFontContainer::~TFontContainer() {
    fGlyphNameSearcher2.clear();
    // The layout model's classes refer to glyphs: it goes before them.
    fFeatureSet.reset();
    fLayerInstance.reset();
    fUniVarSequences.reset();
    // Freeing a mapping takes its code point from its glyph: mappings go first.
    fDeletedCharacters.reset();
    fCharacters.reset();
    // Glyphs hold layers of the masters: they go first.
    fDeletedGlyphList.reset();
    fGlyphs.Clear();
    fFontMasters.reset();
    fVarInstances.reset();
    fStyleAttributes.reset();
    fVariationAxes.reset();
    fEvents.reset();
}

void TFontContainer::DoProgress(const QString& aActivity, int32_t aPercentage) {
    if (fOnProgress) fOnProgress(this, aActivity, aPercentage, false);
}

void TFontContainer::ClearAll() {
    fFeatureSet->Clear(true);
    fPalettes->Clear();
    fCharacters->Clear();
    fUniVarSequences->Clear();
    fGaspRanges->Clear();
    fHintingTables->Clear();
    fUnknownTables->Clear();
    fReadingLosses.clear();
    fLayerInstance->SetLayer(nullptr);
    fVariationAxes->Clear();
    fFontMasters->Clear();
    fVarInstances->Clear();
    fStyleAttributes->Clear();
    fVariableFonts->Clear();
    fTags->Reset();
    fItemVariationStore->Clear();
    fGlyphs.Clear();
}

void TFontContainer::Empty() {
    fFeatureSet->Clear(true);
    fPalettes->Clear();
    fCharacters->Clear();
    fUniVarSequences->Clear();
}

void TFontContainer::Init(bool aIsSymbol, int32_t aFontEmbedding) {
    BeginUpdate();
    try {
        ClearAll();
        fIsSymbol = aIsSymbol;
        ForceDefaultInstance();
        fGlobalMetrics->SetUnitsPerEm(2048);
        fGlobalMetrics->SetFontRevision(TFixedRec::FromRaw(0x10000));
        const int64_t now = DateTimeToLongDateTime(LocalToUniversalDateTime(Now()));
        fGlobalMetrics->SetCreated(now);
        fGlobalMetrics->SetModified(now);
        fGlobalMetrics->SetFontEmbedding(aFontEmbedding);
        TVarInstance* instance = GetDefaultVarInstance();
        TPanose panose;
        if (aIsSymbol) {
            panose.FamilyType = 5;
            panose.Weight = 1;
            panose.Contrast = 1;
            fGlobalMetrics->SetCodePageRange1(0x80000000u);
        } else
            panose.FamilyType = 2;
        instance->SetPanose(panose);
        fGlobalMetrics->SetVendID(TTag("OV  "));

        TGlyphContainer* notdef = AddGlyph();
        notdef->SetName(QStringLiteral(".notdef"));
        notdef->Layers().DefaultMaster()->AddMissingGlyphOutlines(1024, 1280, 32, 180);

        TGlyphContainer* space = AddGlyph();
        space->SetName(QStringLiteral("space"));
        space->DefaultMetrics()->InitMetrics(0, 550, false);
        if (aIsSymbol)
            AddCharacter(0xF020, 1);
        else {
            AddCharacter(0x0020, 1);
            AddCharacter(0x00A0, 1);
        }
        fGlobalMetrics->FontName().SetDefaultName(QStringLiteral("New Font"));
        instance->NameTypographicSubfamily().SetDefaultName(QStringLiteral("Regular"));
        fGaspRanges->AddGaspRange(0xFFFF, 0x000A);
        fFontMasters->DefaultMaster()->Metrics().SetGasp(0, 0xFFFF);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TFontContainer::AssignOtherFields(TFontContainer& aSource) {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetOTTypeCalc(aSource.Items(i)->OTTypeCalc());
}

std::unique_ptr<TGlyphContainer> TFontContainer::CreateTempGlyph() {
    return std::make_unique<TGlyphContainer>(this, true);
}

void TFontContainer::SetAutoUpdateLinkedMetrics(bool aValue) {
    if (aValue == fAutoUpdateLinkedMetrics) return;
    fAutoUpdateLinkedMetrics = aValue;
    if (!aValue) return;
    BeginUpdate();
    try {
        for (TGlyphContainer* glyph : fGlyphs)
            glyph->DoStateChange({gsChanging}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
        BeginFastGlyphNameSearch();
        try {
            for (TGlyphContainer* glyph : fGlyphs)
                glyph->UpdateLinkedMetrics(false);
        } catch (...) {
            EndFastGlyphNameSearch();
            throw;
        }
        EndFastGlyphNameSearch();
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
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

TGlyphContainer* TFontContainer::InsertGlyphEx(qsizetype aGlyphIndex) {
    TGlyphContainer* glyph = InsertGlyph(aGlyphIndex);
    glyph->SetName(QStringLiteral("_%1").arg(aGlyphIndex));
    glyph->DefaultMetrics()->InitAW(Round(fGlobalMetrics->UnitsPerEm() * 0.6));
    return glyph;
}

void TFontContainer::SetGlyphCount(qsizetype aCount) {
    aCount = std::max<qsizetype>(aCount, 0);
    // The surplus goes with its mappings, which would otherwise point at freed glyphs.
    while (Count() > aCount) {
        DeleteByGlyph(Items(Count() - 1));
        fGlyphs.Delete(Count() - 1);
    }
    // A glyph made as a temporary one touches nothing but itself, so a font's
    // worth of them is made side by side; each enters the font's bracket as
    // new, as a glyph made for the font does, and gets its index right there,
    // while it is in its maker's cache. Outside a bracket entering it fails,
    // as it did for a glyph made one after another: that is left to the
    // appending, so the font gets none of them.
    const qsizetype first = Count();
    const bool inBracket = fUpdateCount > 0;
    std::vector<std::unique_ptr<TGlyphContainer>> added(
        size_t(std::max<qsizetype>(aCount - first, 0)));
    RunInGroups(added.size(), kGlyphsPerGroup, [&](size_t aIndex) {
        auto glyph = std::make_unique<TGlyphContainer>(this, true);
        if (inBracket) glyph->DoStateChange({gsNew}, {});
        glyph->SetGlyphIndex(int32_t(first + qsizetype(aIndex)));
        added[aIndex] = std::move(glyph);
    });
    fGlyphs.Reserve(aCount);
    for (std::unique_ptr<TGlyphContainer>& glyph : added) {
        if (!inBracket) glyph->DoStateChange({gsNew}, {});
        fGlyphs.Add(std::move(glyph));
    }
    for (qsizetype i = 0; i < first; ++i)
        Items(i)->SetGlyphIndex(int32_t(i));
    fDirtyGlyphIndexes = false;
}

void TFontContainer::AddMasterLayers(TFontMaster* aMaster) {
    const std::vector<TGlyphContainer*> glyphs(fGlyphs.begin(), fGlyphs.end());
    RunInGroups(glyphs.size(), kGlyphsPerGroup,
                [&](size_t aIndex) { glyphs[aIndex]->Layers().AddMaster(aMaster); });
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
    if (fUpdateCount > 0) return;
    UpdateIndexes();
    const TObjectList<TGlyphContainer> none;
    fEvents->BeginDispatch();
    try {
        DispatchChanges(none);
    } catch (...) {
        fEvents->EndDispatch();
        throw;
    }
    fEvents->EndDispatch();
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
    // Linking refuses a component whose glyph already reaches the owner, but
    // only through the glyphs' main outlines and the links made so far: a
    // cycle closed through another master's layer is only seen once every
    // glyph is linked.
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->FixCompositeRecursion();
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->States().Contains(gsLoading)) glyph->DoStateChange({}, {gsLoading});
}

void TFontContainer::BeginUpdate() {
    if (fUpdateCount == 0) {
        fDeletedGlyphList = std::make_unique<TGlyphListEx>();
        fDeletedCharacters = std::make_unique<TObjectList<TCharacterContainer>>();
    }
    ++fUpdateCount;
    fIsUpdating = true;
}

void TFontContainer::EndUpdate(bool aDispatch) {
    if (fUpdateCount > 1) {
        --fUpdateCount;
        return;
    }
    // Without a matching BeginUpdate the deleted lists do not exist; the end of
    // the bracket runs on empty ones.
    CheckCondition(fUpdateCount == 1, QStringLiteral("EndUpdate without BeginUpdate!"));
    fUpdateCount = 1;
    FinishUpdate(aDispatch);
}

void TFontContainer::FinishUpdate(bool aDispatch) {
    std::unique_ptr<TGlyphListEx> deleted = std::move(fDeletedGlyphList);
    std::unique_ptr<TObjectList<TCharacterContainer>> characters = std::move(fDeletedCharacters);
    if (deleted == nullptr) deleted = std::make_unique<TGlyphListEx>();
    try {
        ExtractPendingGlyphs(*deleted);
        UpdateIndexes();
        if (aDispatch) {
            fEvents->BeginDispatch();
            try {
                DispatchChanges(*deleted);
            } catch (...) {
                fEvents->EndDispatch();
                throw;
            }
            fEvents->EndDispatch();
        }
    } catch (...) {
        fUpdateCount = 0;
        ResetGlyphStates();
        TGarbageCollector::Collect(std::move(characters));
        TGarbageCollector::Collect(std::move(deleted));
        fIsUpdating = false;
        throw;
    }
    fUpdateCount = 0;
    ResetGlyphStates();
    // Mappings first: freeing one takes its code point from its glyph, which may
    // be one of the deleted glyphs.
    TGarbageCollector::Collect(std::move(characters));
    TGarbageCollector::Collect(std::move(deleted));
    fIsUpdating = false;
}

void TFontContainer::ExtractPendingGlyphs(TGlyphListEx& aDeleted) {
    // Most brackets delete nothing: asking every glyph side by side is cheaper
    // than reading their states one after another.
    std::atomic<bool> pending{false};
    RunInGroups(size_t(Count()), kStatesPerGroup, [&](size_t aIndex) {
        if (Items(qsizetype(aIndex))->States().Contains(gsDeletePending))
            pending.store(true, std::memory_order_relaxed);
    });
    if (!pending.load(std::memory_order_relaxed)) return;
    bool any = false;
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->States().Contains(gsDeletePending)) {
            aDeleted.Add(fGlyphs.ExtractAt(i));
            any = true;
        }
    if (any) fDirtyGlyphIndexes = true;
}

void TFontContainer::ResetGlyphStates() {
    // Each glyph clears only its own states and those of its layers.
    RunInGroups(size_t(Count()), kStatesPerGroup,
                [&](size_t aIndex) { Items(qsizetype(aIndex))->ResetStates(); });
}

double TFontContainer::ItalicAngle(const TBaseLayer* aLayer) const {
    if (aLayer == nullptr) return 0;
    double angle = 0;
    TVariationAxis* slant = nullptr;
    if (fVariationAxes->FindUsedByTag(TTag("slnt"), slant) &&
        slant->LocationIndex() < aLayer->Tuple().Count())
        angle = slant->NormalizedToUser(aLayer->Tuple().Items(slant->LocationIndex()));
    else
        // Every box measured and every base() evaluated asks: a primary
        // master's own value is read in place.
        angle = fFontMasters->MetricsOf(aLayer).MetricsEx().ItalicAngle();
    return std::clamp(angle, -60.0, 60.0);
}

void TFontContainer::MoveCompositeMembers(const TGlyphContainer* aMember, double aDiffX) {
    for (TGlyphContainer* glyph : fGlyphs)
        if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster())
            layer->Outline()->MoveGlyph(aMember, aDiffX, 0);
}

// --- drawing options ---------------------------------------------------------------

void TFontContainer::InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions,
                                            int32_t aCurrentPPI, TGlyphDrawMode aGlyphDrawMode,
                                            TGlyphOutlineMode aGlyphOutlineMode,
                                            bool aFilledOutline, bool aInEditor) {
    aOutlineDrawOptions.InitEx(aCurrentPPI);
    aOutlineDrawOptions.GlyphDrawMode = aGlyphDrawMode;
    aOutlineDrawOptions.GlyphOutlineMode = aGlyphOutlineMode;
    aOutlineDrawOptions.FillOutline = aFilledOutline;
    aOutlineDrawOptions.PaletteIndex = ColorPaletteIndex();
    if (aGlyphOutlineMode == gomFMX_OpenContours) {
        const int32_t part = GlobalMetrics().UnitsPerEm() / (aInEditor ? 128 : 256);
        aOutlineDrawOptions.StrokeWidth = float(std::max(1, MulDivRound(part, aCurrentPPI, 96)));
    }
}

TGlyphOutlineMode TFontContainer::OutlineMode(TOpenContours aOpenContours,
                                              int32_t aGlyphOutlineFillMode) {
    if (aOpenContours == ocSingleStroke || aOpenContours == ocDoubleStroke)
        return gomFMX_OpenContours;
    return aGlyphOutlineFillMode != 0 ? gomFMX_Alternate : gomFMX_Winding;
}

}  // namespace qm
