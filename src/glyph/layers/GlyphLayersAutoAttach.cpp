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

bool IsStrong(TBidiClass aClass) {
    return aClass == bcLeftToRight || aClass == bcRightToLeft || aClass == bcArabicLetter;
}

TCompositeMember* MemberAt(const TGlyphLayerMaster& aLayer, qsizetype aIndex) {
    TOutlineComponent* component = nullptr;
    if (!aLayer.Outline()->Elements().ElementAsComponent(aIndex, component)) return nullptr;
    return component->CompositeMember();
}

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
    if (run.Count() != 1) return;
    try {
        run.Prepare(2000);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
        aFont.FeatureSet().ApplyToRun(*run.Items(0), tags, 0, false);
        const TScriptSegment& segment = *run.Items(0);
        if (segment.Count() != 2) return;
        aAdvance = segment.Items(0)->XAdvance;
        aPlacement = segment.Items(0)->XPlacementVal;
    } catch (const std::exception&) {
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
    font->FeatureSet().Anchors().CollectMasters(fGlyph, masters);
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TGlyphLayerMaster* layer = Items(i);
        if (layer->Outline() != main &&
            std::find(masters.begin(), masters.end(), layer->Master()) == masters.end())
            DeleteMaster(layer->Master());
    }
    for (TFontMaster* master : masters) {
        if (master->IsDefault()) continue;
        TGlyphLayerMaster* layer = ForceMaster(master, false);
        if (layer->Outline() == main) continue;
        layer->Outline()->Elements().Clear();
        layer->Outline()->Elements().AddComponents(main->Elements());
    }
}

void TGlyphLayers::DoPositionGlyphMembers() {
    TOutlineBase* main = MainOutline();
    if (main == nullptr || main->GlyphType() != gtComposite) return;
    TGlyphContainer* glyph = fGlyph;
    TFontContainer* font = glyph->FontContainer();
    TGlyphAnchors& anchors = font->FeatureSet().Anchors();

    PrepareAutoAttach();
    main->Elements().ComponentsAutoAttach();
    main->Changed();

    TGlyphContainer* base = nullptr;
    bool cursiveEntryDone = false;
    qsizetype componentIndex = 0;
    qsizetype markComponentIndex = -1;

    // The first component with a strong direction decides.
    TBidiClass direction = bcUnknown;
    for (qsizetype j = 0; j < main->Elements().Count() && !IsStrong(direction); ++j) {
        const TOutlineComponent* component = main->Elements().Items(j)->AsComponent();
        if (component == nullptr || component->CompositeMember()->Glyph() == nullptr) continue;
        const int32_t codePoint = component->CompositeMember()->Glyph()->PreferredCodePoint();
        const TUnicodeMapping* mapping = UnicodeNames != nullptr && codePoint >= 0
                                             ? UnicodeNames->GetUnicodeCodePointInfo(codePoint)
                                             : nullptr;
        if (mapping != nullptr) direction = mapping->BidiClass;
    }
    const bool rightToLeft = direction == bcRightToLeft || direction == bcArabicLetter;

    TPositionList items;
    for (TGlyphLayerMaster* layer : fItems)
        items.AddNew<TPositionItem>(layer);
    TGlyphLayerMaster* defaultLayer = DefaultMaster();
    const TBaseLayer* defaultBaseLayer =
        defaultLayer != nullptr ? defaultLayer->BaseLayer() : nullptr;

    for (qsizetype j = 0; j < main->Elements().Count(); ++j) {
        const TOutlineComponent* component = main->Elements().Items(j)->AsComponent();
        if (component == nullptr) continue;
        TGlyphContainer* current = component->CompositeMember()->Glyph();
        if (current == nullptr) continue;
        const bool isMark = current->OTTypeUsed() == gotMark;

        if (!isMark || j == 0) {
            TGlyphContainer* previous = base;
            base = current;
            markComponentIndex = componentIndex - 1;
            for (TPositionItem* item : items) {
                TGlyphLayerMaster* layer = item->OutlineLayer;
                TFontMaster* master = layer->Master();
                TCompositeMember* member = MemberAt(*layer, j);
                if (member == nullptr) continue;
                const int32_t width = AdvanceWidthAt(*base, master);
                bool joined = false;
                if (previous != nullptr) {
                    auto exitInstance = anchors.InstanceNeededExit(previous, master);
                    auto entryInstance = anchors.InstanceNeededEntry(base, master);
                    TOTGPOSAnchor* exitAnchor = nullptr;
                    TOTGPOSAnchor* entryAnchor = nullptr;
                    if (exitInstance->Anchors().ValidAnchor(0, exitAnchor) &&
                        entryInstance->Anchors().ValidAnchor(0, entryAnchor)) {
                        const TPoint d = exitAnchor->Diff(*entryAnchor);
                        item->BaseOffsetX += d.X;
                        item->BaseOffsetY += d.Y;
                        if (rightToLeft) {
                            item->BaseWidth -= d.X;
                            item->RTLCorrection -= d.X;
                        } else {
                            // Left to right the pen ends after the joined letter;
                            // taking the join's distance off the width would
                            // leave the composite without advance.
                            item->BaseWidth = item->BaseOffsetX + width;
                        }
                        joined = true;
                    }
                }
                if (!joined) {
                    int32_t kernAdvance = 0;
                    int32_t kernPlacement = 0;
                    if (previous != nullptr)
                        MemberKerning(*font, previous, base, master, kernAdvance, kernPlacement);
                    if (rightToLeft) {
                        item->BaseOffsetX -= kernPlacement + width;
                        item->RTLCorrection += width + kernPlacement;
                    } else {
                        item->BaseOffsetX = item->BaseWidth + kernAdvance;
                    }
                    item->BaseWidth += width + kernAdvance;
                }
                member->offsetX = item->BaseOffsetX;
                member->offsetY = item->BaseOffsetY;
                anchors.AssignKnownBaseMarks(base, glyph, componentIndex, item->BaseOffsetX,
                                             item->BaseOffsetY, master);
                if (!cursiveEntryDone) {
                    anchors.AssignKnownCursiveEntry(base, glyph, item->BaseOffsetX,
                                                    item->BaseOffsetY, master);
                    cursiveEntryDone = true;
                }
            }
            componentIndex +=
                base->OTTypeUsed() == gotLigature ? qsizetype(base->LigaCompCountUsed()) : 1;
            continue;
        }

        if (base == nullptr) continue;
        int32_t masterCodePoint = -1;
        const TComplexGlyphName name(current->Name());
        TGlyphContainer* ligatureGlyph = nullptr;
        if (!name.LigatureParts().isEmpty() &&
            font->GlyphByName(name.LigatureWithoutSuffix(0), ligatureGlyph))
            masterCodePoint = ligatureGlyph->PreferredCodePoint();
        if (markComponentIndex < componentIndex - 1) ++markComponentIndex;
        markComponentIndex = std::max<qsizetype>(markComponentIndex, 0);

        TAnchorClass* anchorClass = anchors.GetBestMarkAnchorClass(masterCodePoint, base, current);
        if (anchorClass == nullptr) {
            for (TGlyphLayerMaster* layer : fItems)
                if (TCompositeMember* member = MemberAt(*layer, j)) member->Reset();
            continue;
        }
        bool hasBaseAnchor = false;
        {
            auto instance = anchors.InstanceNeededEx(glyph, anchorClass, false, defaultBaseLayer);
            hasBaseAnchor = instance->Anchors().ValidAnchor(0);
        }
        for (TPositionItem* item : items) {
            TGlyphLayerMaster* layer = item->OutlineLayer;
            TFontMaster* master = layer->Master();
            TCompositeMember* member = MemberAt(*layer, j);
            if (member == nullptr) continue;
            member->offsetX = item->BaseWidth - item->RTLCorrection;
            auto markInstance = anchors.InstanceNeededEx(current, anchorClass, true, master);
            TOTGPOSAnchor* markAnchor = nullptr;
            const bool hasMarkAnchor = markInstance->Anchors().ValidAnchor(0, markAnchor);
            if (hasBaseAnchor) {
                const TOTGPOSAnchor* baseAnchor =
                    anchors.FindAnchor(glyph, anchorClass, false, markComponentIndex, master);
                if (baseAnchor != nullptr && hasMarkAnchor) {
                    member->offsetX = baseAnchor->fXCoord - markAnchor->fXCoord;
                    member->offsetY = baseAnchor->fYCoord - markAnchor->fYCoord;
                }
                continue;
            }
            if (hasMarkAnchor) {
                anchors.ForceAnchor(glyph, anchorClass, true, 0, master)->Assign(*markAnchor);
                // Further marks stack on this one.
                base = current;
            }
            auto baseInstance =
                anchors.InstanceNeededEx(current, anchorClass, false, defaultBaseLayer);
            TOTGPOSAnchor* ownBase = nullptr;
            if (baseInstance->Anchors().ValidAnchor(0, ownBase))
                anchors.ForceAnchor(glyph, anchorClass, false, 0, master)->Assign(*ownBase);
        }
        if (hasBaseAnchor)
            anchors.AssignKnownMarkMarksCool(current, glyph, anchorClass, markComponentIndex);
    }

    if (base != nullptr)
        for (TPositionItem* item : items)
            anchors.AssignKnownCursiveExit(base, glyph, item->BaseOffsetX, item->BaseOffsetY,
                                           item->OutlineLayer->Master());
    for (TPositionItem* item : items) {
        item->OutlineLayer->Outline()->MoveOutline(item->RTLCorrection, 0);
        item->OutlineLayer->Metrics()->InitAW(item->BaseWidth);
    }
}

}  // namespace qm
