// Automatic positioning of a composite glyph's components by their anchors, master by master.
#include <algorithm>

#include "core/ObjectEx.h"
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/ObjectList.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// The running state of automatic positioning of a composite glyph's components on one
// master layer.
class TPositionItem : public TObjectEx {
public:
    explicit TPositionItem(TGlyphLayerMaster* aOutlineLayer) : OutlineLayer(aOutlineLayer) {}

    // Not owned here: the item points at a layer of the glyph's list, so layers must not be
    // deleted while the items are in use.
    TGlyphLayerMaster* OutlineLayer;
    // The offset of the current base component.
    int32_t BaseOffsetX = 0;
    int32_t BaseOffsetY = 0;
    // The pen position after the last base.
    int32_t BaseWidth = 0;
    // How far the finished outline moves right in a right-to-left run.
    int32_t RTLCorrection = 0;
};

using TPositionList = TObjectList<TPositionItem>;

// Classes outside these three, including bcUnknown, leave the direction open, so
// MembersRunRightToLeft keeps searching past them.
bool IsStrong(TBidiClass aClass) {
    return aClass == bcLeftToRight || aClass == bcRightToLeft || aClass == bcArabicLetter;
}

// Returns null when the layer has no component at this index. The placing loops then skip that
// layer and leave its running offsets as they were.
TCompositeMember* MemberAt(const TGlyphLayerMaster& aLayer, qsizetype aIndex) {
    TOutlineComponent* component = nullptr;
    if (!aLayer.Outline()->Elements().ElementAsComponent(aIndex, component)) return nullptr;
    return component->CompositeMember();
}

// The width is read from an instance at aMaster, so the component needs no stored layer for that
// master. Without an instance or layer the width counts as 0.
int32_t AdvanceWidthAt(TGlyphContainer& aGlyph, TFontMaster* aMaster) {
    std::unique_ptr<TLayerInstance> instance = aGlyph.Layers().InstanceNeededEx(aMaster);
    if (instance == nullptr || instance->Layer() == nullptr) return 0;
    return instance->Layer()->Metrics()->IntValueAW();
}

// The font's own kern feature between two neighbouring members at aMaster:
// the first glyph's advance and placement adjustments after shaping the pair.
// Shaping that fails (out of time, say) leaves the members unkerned.
void MemberKerning(TFontContainer& aFont, TGlyphContainer* aPrevious, TGlyphContainer* aBase,
                   TFontMaster* aMaster, int32_t& aAdvance, int32_t& aPlacement) {
    aAdvance = 0;
    aPlacement = 0;
    TGlyphRun run(aFont);
    run.AddGlyph(aPrevious, aMaster);
    run.AddGlyph(aBase, aMaster);
    // The pair can be kerned as a unit only if both glyphs landed in one segment; otherwise both
    // adjustments stay 0.
    if (run.Count() != 1) return;
    try {
        run.Prepare(2000);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
        aFont.FeatureSet().ApplyToRun(*run.Items(0), tags, 0, false);
        const TScriptSegment& segment = *run.Items(0);
        // Shaping may change the number of glyphs. Unless exactly two remain, the first item's
        // values no longer describe the gap between these two members.
        if (segment.Count() != 2) return;
        aAdvance = segment.Items(0)->XAdvance;
        aPlacement = segment.Items(0)->XPlacementVal;
    } catch (const std::exception&) {
        // Clears both values again, so that a failure between the two assignments cannot leave
        // half an adjustment.
        aAdvance = 0;
        aPlacement = 0;
    }
}

}  // namespace

void TGlyphLayers::PrepareAutoAttach() {
    TOutlineBase* main = MainOutline();
    if (main == nullptr) return;
    main->Elements().ResetComposites();
    TFontMasterReferenceList masters;
    main->CollectMasters(masters);
    TFontContainer* font = fGlyph->FontContainer();
    // Adds the masters used by the glyph's anchors to those of the main outline, since an anchor
    // may vary where the outline does not, and mark offsets follow the anchors.
    font->FeatureSet().Anchors().CollectMasters(fGlyph, masters);
    // Runs from the end because DeleteMaster shortens the list while it is being walked. The layer
    // holding the main outline is kept even if its master was not collected.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TGlyphLayerMaster* layer = Items(i);
        if (layer->Outline() != main &&
            std::find(masters.begin(), masters.end(), layer->Master()) == masters.end())
            DeleteMaster(layer->Master());
    }
    for (TFontMaster* master : masters) {
        if (master->IsDefault()) continue;
        TGlyphLayerMaster* layer = ForceMaster(master, false);
        // A layer that shares the main outline must not be cleared, as that would erase the very
        // elements to be copied.
        if (layer->Outline() == main) continue;
        // Whatever the layer held is replaced by main's components. PlaceBase and PlaceMark
        // address members by their index in main, so the layers must list the same components in
        // the same order.
        layer->Outline()->Elements().Clear();
        layer->Outline()->Elements().AddComponents(main->Elements());
    }
}

namespace {

// Whether the composite reads right to left: the first component with a
// strong direction decides.
bool MembersRunRightToLeft(const TOutlineBase& aMain) {
    // If no component has a strong direction, the loop runs out and the result is left to right.
    TBidiClass direction = bcUnknown;
    for (qsizetype j = 0; j < aMain.Elements().Count() && !IsStrong(direction); ++j) {
        const TOutlineComponent* component = aMain.Elements().Items(j)->AsComponent();
        if (component == nullptr || component->CompositeMember()->Glyph() == nullptr) continue;
        const int32_t codePoint = component->CompositeMember()->Glyph()->PreferredCodePoint();
        const TUnicodeMapping* mapping = UnicodeNames != nullptr && codePoint >= 0
                                             ? UnicodeNames->GetUnicodeCodePointInfo(codePoint)
                                             : nullptr;
        if (mapping != nullptr) direction = mapping->BidiClass;
    }
    return direction == bcRightToLeft || direction == bcArabicLetter;
}

// Places a composite's members one after another on every master layer: bases
// side by side (joined by their cursive anchors or kerned), marks on the
// anchors of the base before them.
class TMemberPlacer {
public:
    TMemberPlacer(TGlyphContainer& aGlyph, const TPositionList& aItems, bool aRightToLeft,
                  const TBaseLayer* aDefaultBaseLayer)
        : fGlyph(aGlyph),
          fFont(*aGlyph.FontContainer()),
          fAnchors(fFont.FeatureSet().Anchors()),
          fItems(aItems),
          fRightToLeft(aRightToLeft),
          fDefaultBaseLayer(aDefaultBaseLayer) {}

    // Bases and marks must be handed over in element order, with Finish called once at the end,
    // because each call builds on the offsets and indexes left by the one before.
    void PlaceBase(qsizetype aElement, TGlyphContainer* aCurrent);
    void PlaceMark(qsizetype aElement, TGlyphContainer* aCurrent);
    bool HasBase() const { return fBase != nullptr; }
    // The last base's cursive exit, and each layer's width and right-to-left shift.
    void Finish();

private:
    // Joins the base to the previous one by their cursive anchors; false when
    // either lacks its anchor.
    bool JoinCursive(TPositionItem& aItem, TGlyphContainer* aPrevious, TFontMaster* aMaster,
                     int32_t aWidth);

    TGlyphContainer& fGlyph;
    TFontContainer& fFont;
    // Initialized from fFont, so it has to stay declared after it: members are initialized in
    // declaration order.
    TGlyphAnchors& fAnchors;
    // Held by reference; the caller's list must outlive the placer.
    const TPositionList& fItems;
    const bool fRightToLeft;
    const TBaseLayer* fDefaultBaseLayer;
    // The glyph that the next base joins or kerns with and the next mark attaches to. PlaceMark
    // can set it to a mark.
    TGlyphContainer* fBase = nullptr;
    bool fCursiveEntryDone = false;
    // Index of the first component of the next base, counted over the whole composite, with a
    // ligature taking as many indexes as it has components.
    qsizetype fComponentIndex = 0;
    // Component that the latest mark was attached to. PlaceBase sets it one before the new base's
    // first component, and PlaceMark steps it forward.
    qsizetype fMarkComponentIndex = -1;
};

// Expects fBase to be the new base already and aWidth to be its advance. On false nothing in aItem
// has changed, so the caller can fall back to kerning.
bool TMemberPlacer::JoinCursive(TPositionItem& aItem, TGlyphContainer* aPrevious,
                                TFontMaster* aMaster, int32_t aWidth) {
    if (aPrevious == nullptr) return false;
    auto exitInstance = fAnchors.InstanceNeededExit(aPrevious, aMaster);
    auto entryInstance = fAnchors.InstanceNeededEntry(fBase, aMaster);
    TOTGPOSAnchor* exitAnchor = nullptr;
    TOTGPOSAnchor* entryAnchor = nullptr;
    if (!exitInstance->Anchors().ValidAnchor(0, exitAnchor) ||
        !entryInstance->Anchors().ValidAnchor(0, entryAnchor))
        return false;
    const TPoint d = exitAnchor->Diff(*entryAnchor);
    // Offsets add up along a chain of joined letters, vertically too, so a sloping join carries
    // its height on to the letters after it.
    aItem.BaseOffsetX += d.X;
    aItem.BaseOffsetY += d.Y;
    if (fRightToLeft) {
        // Right to left, the distance is normally negative. With offset -500, width 500 and
        // correction 500, a distance of -400 gives offset -900, width 900 and correction 900.
        aItem.BaseWidth -= d.X;
        aItem.RTLCorrection -= d.X;
    } else {
        // Left to right the pen ends after the joined letter; taking the join's
        // distance off the width would leave the composite without advance.
        aItem.BaseWidth = aItem.BaseOffsetX + aWidth;
    }
    return true;
}

void TMemberPlacer::PlaceBase(qsizetype aElement, TGlyphContainer* aCurrent) {
    TGlyphContainer* previous = fBase;
    fBase = aCurrent;
    // Set before fComponentIndex moves past this base, so the first mark after it lands on the
    // base's first component.
    fMarkComponentIndex = fComponentIndex - 1;
    for (TPositionItem* item : fItems) {
        TGlyphLayerMaster* layer = item->OutlineLayer;
        TFontMaster* master = layer->Master();
        TCompositeMember* member = MemberAt(*layer, aElement);
        if (member == nullptr) continue;
        const int32_t width = AdvanceWidthAt(*fBase, master);
        // A cursive join takes precedence; kerning is looked up only for pairs that do not join,
        // and not for the first base, which has no predecessor.
        if (!JoinCursive(*item, previous, master, width)) {
            int32_t kernAdvance = 0;
            int32_t kernPlacement = 0;
            if (previous != nullptr)
                MemberKerning(fFont, previous, fBase, master, kernAdvance, kernPlacement);
            if (fRightToLeft) {
                // Right to left, bases are laid out towards negative x and the correction records
                // how far. Widths 500 and 300 without kerning give offsets -500 and -800 and a
                // correction of 800.
                item->BaseOffsetX -= kernPlacement + width;
                item->RTLCorrection += width + kernPlacement;
            } else {
                // With the pen at 500, a kern of -30 and a width of 400, the base goes to 470 and
                // the pen ends at 870.
                item->BaseOffsetX = item->BaseWidth + kernAdvance;
            }
            item->BaseWidth += width + kernAdvance;
        }
        member->offsetX = item->BaseOffsetX;
        member->offsetY = item->BaseOffsetY;
        // Hands the base's mark anchors to the composite with this base's offset, numbered from
        // fComponentIndex. PlaceMark looks them up by the same numbering, so this must run before
        // fComponentIndex advances.
        fAnchors.AssignKnownBaseMarks(fBase, &fGlyph, fComponentIndex, item->BaseOffsetX,
                                      item->BaseOffsetY, master);
        if (!fCursiveEntryDone) {
            fAnchors.AssignKnownCursiveEntry(fBase, &fGlyph, item->BaseOffsetX, item->BaseOffsetY,
                                             master);
            fCursiveEntryDone = true;
        }
    }
    // A three-part ligature as first base takes indexes 0 to 2, and the next base starts at 3.
    fComponentIndex +=
        fBase->OTTypeUsed() == gotLigature ? qsizetype(fBase->LigaCompCountUsed()) : 1;
}

void TMemberPlacer::PlaceMark(qsizetype aElement, TGlyphContainer* aCurrent) {
    // Stays -1 unless the mark's name has ligature parts and the first of them, without suffix,
    // names a glyph in the font.
    int32_t masterCodePoint = -1;
    const TComplexGlyphName name(aCurrent->Name());
    TGlyphContainer* ligatureGlyph = nullptr;
    if (!name.LigatureParts().isEmpty() &&
        fFont.GlyphByName(name.LigatureWithoutSuffix(0), ligatureGlyph))
        masterCodePoint = ligatureGlyph->PreferredCodePoint();
    // Successive marks move to successive components of a ligature and then stay on the last.
    // After a three-part ligature placed first, four marks get indexes 0, 1, 2 and 2.
    if (fMarkComponentIndex < fComponentIndex - 1) ++fMarkComponentIndex;
    fMarkComponentIndex = std::max<qsizetype>(fMarkComponentIndex, 0);

    TAnchorClass* anchorClass = fAnchors.GetBestMarkAnchorClass(masterCodePoint, fBase, aCurrent);
    if (anchorClass == nullptr) {
        // No anchor class links the mark to the current base, so its member is reset in the layers
        // and fBase stays as it was.
        for (TPositionItem* item : fItems)
            if (TCompositeMember* member = MemberAt(*item->OutlineLayer, aElement)) member->Reset();
        return;
    }
    // Decided once before the loop, because the loop may itself add base anchors of this class to
    // the composite. Testing inside it could send later layers down the other branch.
    bool hasBaseAnchor = false;
    {
        auto instance = fAnchors.InstanceNeededEx(&fGlyph, anchorClass, false, fDefaultBaseLayer);
        hasBaseAnchor = instance->Anchors().ValidAnchor(0);
    }
    for (TPositionItem* item : fItems) {
        TGlyphLayerMaster* layer = item->OutlineLayer;
        TFontMaster* master = layer->Master();
        TCompositeMember* member = MemberAt(*layer, aElement);
        if (member == nullptr) continue;
        // Starting position at the pen, less the right-to-left shift that Finish adds later. It
        // stands when no pair of anchors is found below.
        member->offsetX = item->BaseWidth - item->RTLCorrection;
        auto markInstance = fAnchors.InstanceNeededEx(aCurrent, anchorClass, true, master);
        TOTGPOSAnchor* markAnchor = nullptr;
        const bool hasMarkAnchor = markInstance->Anchors().ValidAnchor(0, markAnchor);
        if (hasBaseAnchor) {
            const TOTGPOSAnchor* baseAnchor =
                fAnchors.FindAnchor(&fGlyph, anchorClass, false, fMarkComponentIndex, master);
            if (baseAnchor != nullptr && hasMarkAnchor) {
                // Brings the two anchors together: a base anchor at (250, 700) and a mark anchor
                // at (100, 500) give the offset (150, 200).
                member->offsetX = baseAnchor->fXCoord - markAnchor->fXCoord;
                member->offsetY = baseAnchor->fYCoord - markAnchor->fYCoord;
            }
            continue;
        }
        // The composite has no base anchor of this class, so it takes over the mark's own anchors
        // and can itself attach or be attached to through them.
        if (hasMarkAnchor) {
            fAnchors.ForceAnchor(&fGlyph, anchorClass, true, 0, master)->Assign(*markAnchor);
            // Further marks stack on this one.
            fBase = aCurrent;
        }
        auto baseInstance =
            fAnchors.InstanceNeededEx(aCurrent, anchorClass, false, fDefaultBaseLayer);
        TOTGPOSAnchor* ownBase = nullptr;
        if (baseInstance->Anchors().ValidAnchor(0, ownBase))
            fAnchors.ForceAnchor(&fGlyph, anchorClass, false, 0, master)->Assign(*ownBase);
    }
    if (hasBaseAnchor)
        fAnchors.AssignKnownMarkMarksCool(aCurrent, &fGlyph, anchorClass, fMarkComponentIndex);
}

void TMemberPlacer::Finish() {
    // Without a placed base there is no exit to hand over. The offsets still describe the last
    // base here, which is the one whose exit the composite inherits.
    if (fBase != nullptr)
        for (TPositionItem* item : fItems)
            fAnchors.AssignKnownCursiveExit(fBase, &fGlyph, item->BaseOffsetX, item->BaseOffsetY,
                                            item->OutlineLayer->Master());
    for (TPositionItem* item : fItems) {
        // Moves the whole outline at once after placement. With offsets -500 and -800 and a
        // correction of 800, the bases end at 300 and 0, the first one rightmost.
        item->OutlineLayer->Outline()->MoveOutline(item->RTLCorrection, 0);
        item->OutlineLayer->Metrics()->InitAW(item->BaseWidth);
    }
}

}  // namespace

void TGlyphLayers::DoPositionGlyphMembers() {
    TOutlineBase* main = MainOutline();
    if (main == nullptr || main->GlyphType() != gtComposite) return;

    // Must come before the position items are built, since it deletes and creates layers and the
    // items keep plain pointers to them.
    PrepareAutoAttach();
    main->Elements().ComponentsAutoAttach();
    main->Changed();

    TPositionList items;
    for (TGlyphLayerMaster* layer : fItems)
        items.AddNew<TPositionItem>(layer);
    TGlyphLayerMaster* defaultLayer = DefaultMaster();
    // The direction is settled once from the main outline, so all layers are laid out the same
    // way.
    TMemberPlacer placer(*fGlyph, items, MembersRunRightToLeft(*main),
                         defaultLayer != nullptr ? defaultLayer->BaseLayer() : nullptr);
    for (qsizetype j = 0; j < main->Elements().Count(); ++j) {
        const TOutlineComponent* component = main->Elements().Items(j)->AsComponent();
        if (component == nullptr) continue;
        TGlyphContainer* current = component->CompositeMember()->Glyph();
        if (current == nullptr) continue;
        // A mark in first position has nothing to attach to and is placed as a base. Later marks
        // are left alone until some base has been placed.
        if (current->OTTypeUsed() != gotMark || j == 0)
            placer.PlaceBase(j, current);
        else if (placer.HasBase())
            placer.PlaceMark(j, current);
    }
    placer.Finish();
}

}  // namespace qm
