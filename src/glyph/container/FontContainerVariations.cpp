// Variation management of the font: axes, masters and named instances kept
// consistent with each other, with the glyph layers and with the layout model.

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

// --- axes -------------------------------------------------------------------

TVariationAxis* TFontContainer::AddVariationAxis(int32_t aIndex, bool aIsGlobal) {
    // The flag is set before RebuildIds because location indexes count only the used axes. With a
    // used axis, a global axis and then a new used one at list index 2, the new axis gets location
    // 1, and that is the slot the masters, the instances and the current layer must open up.
    TVariationAxis* axis = fVariationAxes->AddVariationAxis(aIndex);
    axis->axisUsed = !aIsGlobal;
    fVariationAxes->RebuildIds();
    if (axis->axisUsed) {
        // The location index, not the list position: global axes before the
        // new one hold no coordinate.
        const int32_t location = axis->LocationIndex();
        fFontMasters->AddVariationAxis(location);
        fVarInstances->AddVariationAxis(location);
        fLayerInstance->AddVariationAxis(location);
    }
    return axis;
}

// Removes an axis for good, dependents first. Two numberings are in play: the axis values of the
// style attributes and the feature variations take the list index, while masters, instances and
// the current layer take the location index, which leaves out global axes. Mixing them up would
// cut the wrong coordinate as soon as a global axis precedes this one.
void TFontContainer::DeleteVariationAxis(int32_t aIndex) {
    TVariationAxis* axis = fVariationAxes->Items(aIndex);
    fVariationAxes->RebuildIds();
    // Outside the test below, because a global axis has no coordinate but can still have axis
    // values here.
    fStyleAttributes->StatAxisValues().DeleteVariationAxis(aIndex);
    if (axis->axisUsed) {
        const int32_t location = axis->LocationIndex();
        fFontMasters->DeleteVariationAxis(location);
        fVarInstances->DeleteVariationAxis(location);
        fLayerInstance->DeleteVariationAxis(location);
        fFeatureSet->Variations().DeleteVariationAxis(aIndex);
    }
    // The axis goes last: its flag and its location are read from the object, and the dependents
    // are addressed through its place in the list. The second rebuild renumbers the axes that
    // moved up.
    fVariationAxes->Delete(aIndex);
    fVariationAxes->RebuildIds();
}

void TFontContainer::MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo) {
    TVariationAxis* axis = fVariationAxes->Items(aIndexFrom);
    fVariationAxes->Items(aIndexTo);  // the list's range error for a bad target
    fVariationAxes->RebuildIds();
    // Read before the move, since the rebuild after it renumbers the locations and the old slot
    // could no longer be found.
    const int32_t locationFrom = axis->LocationIndex();
    fVariationAxes->Move(aIndexFrom, aIndexTo);
    fVariationAxes->RebuildIds();
    // The moved axis's own coordinate follows it, whatever global axes lie
    // between the two positions.
    const int32_t locationTo = axis->LocationIndex();
    // Moving an axis past global ones only changes the list but not its location, and then there
    // is no coordinate to move. With axes A (used), G (global) and B (used), moving A from 0 to 1
    // leaves its location at 0; moving it to 2 makes it 1.
    if (axis->axisUsed && locationFrom != locationTo) {
        fFontMasters->MoveVariationAxis(locationFrom, locationTo);
        fVarInstances->MoveVariationAxis(locationFrom, locationTo);
        fLayerInstance->MoveVariationAxis(locationFrom, locationTo);
    }
    // Runs even when no coordinate moved, because the order of the axis list has changed all the
    // same.
    FontSettingsChanged();
}

// Turns a varying axis into a global one: the axis stays in the list, but its coordinate
// disappears everywhere. Calling it for an axis that is already global does no more than rebuild
// the ids. The axis's own limits and its axis values in the style attributes are left as they are,
// so a caller that narrows them does that itself.
void TFontContainer::StopUsingAxis(TVariationAxis* aAxis) {
    fVariationAxes->RebuildIds();
    if (!aAxis->axisUsed) return;
    // Kept in a variable because three lists are cut at this same slot, and the number must stay
    // the one from before the flag changes.
    const int32_t location = aAxis->LocationIndex();
    fFontMasters->DeleteVariationAxis(location);
    fVarInstances->DeleteVariationAxis(location);
    // The dummy instance may hold fewer coordinates than there are used axes, so the count is
    // compared first to keep the deletion in range.
    if (fVarInstances->Dummy()->Coordinates().Count() > location)
        fVarInstances->Dummy()->Coordinates().Delete(location);
    // The current layer returns to the default master instead of losing one coordinate, as it does
    // when an axis is deleted.
    fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
    // Conditions on an axis that no longer varies can never be evaluated.
    fFeatureSet->Variations().DeleteVariationAxis(aAxis->ItemIndex());
    // Cleared only after all removals. The rebuild that follows moves each later used axis down by
    // one location, so callers must not keep location indexes across this call.
    aAxis->axisUsed = false;
    fVariationAxes->RebuildIds();
}

void TFontContainer::ForceGlobalAxes() {
    // Walking the list directly works because StopUsingAxis changes flags and ids but removes no
    // axis from it.
    for (TVariationAxis* axis : *fVariationAxes)
        StopUsingAxis(axis);
    // Tuples are recalculated once, after the last axis has lost its coordinate, and not after
    // each axis.
    for (TFontMaster* master : *fFontMasters)
        master->RecalcTuple();
    InvalidateVariations();
}

// --- masters and instances ----------------------------------------------------

void TFontContainer::DeleteMaster(qsizetype aIndex) {
    // The pointer is fetched first because the glyph layers and the layout model are keyed by the
    // master itself and not by its index. They and the current layer must let go of it before the
    // master list deletes it, or they would keep a dangling pointer.
    TFontMaster* master = fFontMasters->Items(aIndex);
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DeleteMaster(master);
    fFeatureSet->DeleteMaster(master);
    if (fLayerInstance->Layer() == master) fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
    fFontMasters->DeleteMaster(aIndex);
}

TVarInstance* TFontContainer::AddVarInstance() {
    // The default coordinates are laid out by location index, so the ids have to be current before
    // they are written into the new instance.
    fVariationAxes->RebuildIds();
    TVarInstance* instance = fVarInstances->AddInstance();
    // Instances hold design coordinates, which is what the axes' defaults give.
    fVariationAxes->DefaultCoordinates(instance->Coordinates());
    return instance;
}

void TFontContainer::DeleteInstance(int32_t aIndex) {
    fVarInstances->DeleteInstance(aIndex);
}

void TFontContainer::ForceSingleInstance() {
    // Drops the variation layers of the layout model and of the glyphs. Nothing here changes the
    // lists of axes, masters or instances; RemoveVar is the method that reduces those.
    fFeatureSet->DeleteVarLayers();
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DeleteVarLayers();
}

// Reduces the font to its default master: first the other masters go, then the instances, then the
// axis values, and the axes last. The axes must still be in use when the default location is
// converted to user coordinates, so ForceGlobalAxes has to stay at the end.
void TFontContainer::RemoveVar() {
    // Through the font's own deletion, so no glyph layer keeps a freed master.
    for (qsizetype i = fFontMasters->Count() - 1; i >= 0; --i)
        if (fFontMasters->Items(i) != fFontMasters->DefaultMaster()) DeleteMaster(i);
    // A copy and not a reference, as the location is still needed as a fixed value while the lists
    // are being cut down.
    const TVarCoordinates defaultDesign = fFontMasters->DefaultMaster()->Coordinates();
    bool kept = false;
    // Keeps the first instance at the default location and deletes the others, duplicates
    // included. The index advances only past a kept item, because a deletion moves the next one
    // into the same place. With instances at 400, 700 and 400 and the default at 400, the first
    // stays, 700 goes from index 1, and then the second 400 goes from index 1 too. If none
    // matches, the list ends up empty.
    for (qsizetype i = 0; i < fVarInstances->Count();) {
        if (!kept && fVarInstances->Items(i)->Coordinates().Equals(&defaultDesign)) {
            kept = true;
            ++i;
        } else {
            fVarInstances->DeleteInstance(int32_t(i));
        }
    }
    fVariationAxes->RebuildIds();
    TVarCoordinates user;
    fVariationAxes->DesignSpaceToUser(defaultDesign, user);
    // Both ends of the range are the same point, in user coordinates, which is the scale the axis
    // values are cut in elsewhere as well.
    fStyleAttributes->StatAxisValues().SubSet(user, user);
    ForceGlobalAxes();
}

// Brings instances, feature variations and axis values back within the limits the axes have now.
// The masters are not touched here.
void TFontContainer::TruncateVariableFont() {
    fVariationAxes->RebuildIds();
    // Two scales are needed: instances and feature variations are compared in design coordinates,
    // axis values in user coordinates.
    TVarCoordinates dMin, dMax, uMin, uMax;
    fVariationAxes->SetDSMin(dMin);
    fVariationAxes->SetDSMax(dMax);
    fVariationAxes->SetUSMin(uMin);
    fVariationAxes->SetUSMax(uMax);
    // Runs backwards so that a deletion does not shift the items still to be checked.
    for (qsizetype i = fVarInstances->Count() - 1; i >= 0; --i) {
        const TVarCoordinates& c = fVarInstances->Items(i)->Coordinates();
        if (c.Less(dMin) || c.More(dMax)) fVarInstances->DeleteInstance(int32_t(i));
    }
    fFeatureSet->Variations().SubSet(dMin, dMax);
    fStyleAttributes->StatAxisValues().SubSet(uMin, uMax);
}

void TFontContainer::ApplyVariations(const TBaseLayer* aLayer) {
    // Only substitution lookups (GSUB) are looked for, as they are the ones that exchange glyphs.
    // If no variation applies at the layer's location, the character map stays unchanged.
    const TOpenTypeFeatureVariation* variation =
        fFeatureSet->Variations().FindReplacement(aLayer, TLookupType::ltGSUB);
    if (variation == nullptr) return;
    // The character map then points at the glyphs the variation selects there.
    for (const TVarFeatureSubstitution* substitution : variation->Substitutions())
        for (TAbstractFeatureSetLookup* lookup : substitution->FeatureTo()->Lookups())
            lookup->MoveCodepoints();
}

// Derives the weight class, the width class and the PANOSE weight digit from the instance's own
// coordinates. The container stays as it is apart from the axis ids; the result goes into the
// instance passed in.
void TFontContainer::UpdateAxisValues(TVarInstance& aVarInstance) const {
    fVariationAxes->RebuildIds();
    // Axes without a slot are passed over: global ones, and those beyond the end of a coordinate
    // list shorter than the number of used axes.
    for (TVariationAxis* axis : *fVariationAxes) {
        if (!axis->axisUsed || axis->LocationIndex() >= aVarInstance.Coordinates().Count())
            continue;
        // The weight is rounded to a whole class, so 400.4 becomes 400. The width is a percentage
        // and needs a conversion to the class scale.
        const double value = aVarInstance.Coordinates()[axis->LocationIndex()];
        if (axis->AxisTag == TTag("wght"))
            aVarInstance.SetWeightClass(int32_t(Round(value)));
        else if (axis->AxisTag == TTag("wdth"))
            aVarInstance.SetWidthClass(WidthPercentToWidthClass(float(value)));
    }
    // Comes after the loop because it uses the weight class the loop may just have set. Only the
    // PANOSE families 2 to 4 (Latin text, hand written and decorative) get the digit; for other
    // families the record is left as it is.
    TPanose panose = aVarInstance.Panose();
    if (panose.FamilyType >= 2 && panose.FamilyType <= 4) {
        panose.Weight = uint8_t(WeightClassToPanoseWeight(aVarInstance.WeightClass()));
        aVarInstance.SetPanose(panose);
    }
}

// --- importing another font as a master ----------------------------------------

void TFontContainer::ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates) {
    // With no glyphs and at most one master there is nothing to match against, so the source fills
    // the font and its master becomes the default one. In any other case a further master is added
    // and the source only supplies layers for glyphs that exist already.
    const bool firstImport = Count() == 0 && fFontMasters->Count() <= 1;
    TFontMaster* master = nullptr;
    if (firstImport) {
        master = fFontMasters->DefaultMaster();
        if (master == nullptr) master = fFontMasters->AddDefault();
        master->SetCoordinates(aCoordinates);
        fLayerInstance->SetLayer(master);
    } else {
        master = fFontMasters->AddMaster();
        master->SetCoordinates(aCoordinates);
    }
    // The source must have a default master, as it is used without a test.
    TFontMaster* sourceMaster = aSource.fFontMasters->DefaultMaster();
    BeginUpdate();
    try {
        master->SetName(sourceMaster->Name());
        master->Metrics().Assign(sourceMaster->Metrics());
        master->MetricsEx().Assign(sourceMaster->MetricsEx());
        master->SetNote(sourceMaster->Note());

        TVarInstance* existing = nullptr;
        // The include flag has to be read before Assign below replaces the instance's data. An
        // instance that was already at this location keeps its own choice, and a new one takes
        // that of the source.
        const bool hadInstance = fVarInstances->FindByCoordinates(aCoordinates, existing);
        const bool include =
            hadInstance ? existing->Include() : aSource.GetDefaultVarInstance()->Include();
        TVarInstance* instance = fVarInstances->ForceInstance(aCoordinates);
        instance->Assign(*aSource.GetDefaultVarInstance());
        // Set again after Assign, so that the instance ends up at the import location whatever
        // location the source instance had.
        instance->Coordinates().Assign(aCoordinates);
        instance->SetInclude(include);

        if (!firstImport) {
            // A later import leaves the symbol flag, tags and global metrics of this font alone;
            // only the first import takes them over together with the whole glyph set.
            ImportMasterData(master, aSource, sourceMaster);
        } else {
            fIsSymbol = aSource.fIsSymbol;
            fTags->Assign(*aSource.fTags);
            fGlobalMetrics->Assign(*aSource.fGlobalMetrics);
            AssignGlyphsGY14(aSource);
        }
        MastersChanged();
    } catch (...) {
        // Each BeginUpdate needs its EndUpdate, so the failure path closes the update too before
        // it passes the exception on.
        EndUpdate(false);
        throw;
    }
    EndUpdate(true);
}

void TFontContainer::ImportMasterData(TFontMaster* aDstMaster, TFontContainer& aSrcContainer,
                                      TFontMaster* aSrcMaster) {
    // Fills the new master's layers glyph by glyph. A source glyph is matched by its preferred
    // code point first and by name only if that fails, so a source "A" at U+0041 finds a target
    // named "uni0041". A source glyph with no match is skipped; no glyph is added here.
    for (TGlyphContainer* source : aSrcContainer) {
        TGlyphContainer* target = nullptr;
        const int32_t codepoint = source->PreferredCodePoint();
        // The pointer is reset because only a successful lookup is relied on to have set it; the
        // next line takes null as the sign to try the name.
        if (codepoint < 0 || !GlyphByCodepoint(codepoint, target)) target = nullptr;
        if (target == nullptr && !GlyphByName(source->Name(), target)) continue;
        TGlyphLayerMaster* layer = target->Layers().ForceMaster(aDstMaster, false);
        // Two source glyphs can lead to the same target, one by code point and one by name. The
        // first to bring an outline wins.
        if (!layer->Outline()->IsEmpty()) continue;
        // Through the universal form: components are found again by name here.
        const std::unique_ptr<TLayerInstance> instance =
            source->Layers().InstanceNeededEx(aSrcMaster);
        TMemoryStream data;
        instance->Layer()->Main().SaveToUniversalStream(data);
        // Writing leaves the position at the end of the data, so it is rewound for the load.
        data.SetPosition(0);
        layer->Main().LoadFromUniversalStream(data, false, 1.0);
        layer->OutlineChanged(layer);
        const TTagObject& sourceTag = source->TagObject();
        // A tag index has a meaning only within its own font's tag list, so the tag is carried
        // over by colour and looked up or added in this font. The layer gets a tag of its own only
        // where it would differ from the glyph's.
        if (sourceTag.Available() && (!target->TagObject().Available() ||
                                      sourceTag.TagColor() != target->TagObject().TagColor()))
            layer->TagObject().SetTagIndex(fTags->ForceColor(sourceTag.TagColor()));
    }
    fFeatureSet->ImportMaster(aDstMaster, *aSrcContainer.fFeatureSet, aSrcMaster);
}

// --- display names and undo records ---------------------------------------------

QString TFontContainer::GetLayerName(const TBaseLayer* aLayer) const {
    // Tries names from the most specific to the most general: the master's own name, a named
    // instance at the same location, a master with the same tuple, and finally a text made from
    // the axis values.
    if (aLayer->IsMaster()) return aLayer->Name();
    fVariationAxes->RebuildIds();
    TVarCoordinates coordinates;
    fVariationAxes->SetCoordinates(coordinates, aLayer->Tuple(), true);
    TVarInstance* instance = nullptr;
    if (fVarInstances->FindByCoordinates(coordinates, instance)) {
        const QString name = instance->StyleName().DefaultName();
        // An instance without a default style name does not end the search, so the result is not
        // left blank because of it.
        if (!name.isEmpty()) return name;
    }
    if (const TFontMaster* master = fFontMasters->FindByTuple(aLayer->Tuple()))
        return master->Name();
    return fVariationAxes->DisplayName(aLayer->Tuple());
}

void TFontContainer::SaveToUndoStreamAxis(TStream& aStream) const {
    // The four parts follow each other without any marker written here, so LoadFromUndoStreamAxis
    // must read them in this same order.
    fFontMasters->SaveToUndoStreamAxis(aStream);
    fVarInstances->SaveToUndoStreamAxis(aStream);
    fStyleAttributes->StatAxisValues().SaveToUndoStreamAxis(aStream);
    fFeatureSet->Variations().SaveToUndoStreamAxis(aStream);
}

void TFontContainer::LoadFromUndoStreamAxis(TStream& aStream) {
    fFontMasters->LoadFromUndoStreamAxis(aStream);
    fVarInstances->LoadFromUndoStreamAxis(aStream);
    fStyleAttributes->StatAxisValues().LoadFromUndoStreamAxis(aStream);
    fFeatureSet->Variations().LoadFromUndoStreamAxis(aStream);
}

void TFontContainer::SaveToUndoStreamMasters(TStream& aStream) const {
    // No glyph count or glyph id is written here. The record can only be loaded while the font has
    // the same glyphs in the same order as when it was saved.
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().SaveToUndoStreamMasters(aStream);
    fFeatureSet->SaveToUndoStreamMasters(aStream);
}

void TFontContainer::LoadFromUndoStreamMasters(TStream& aStream) {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().LoadFromUndoStreamMasters(aStream);
    fFeatureSet->LoadFromUndoStreamMasters(aStream);
}

// --- export subsets and the default master ------------------------------------------

namespace {

[[noreturn]] void RaiseNoDiscreteDefault(const TVariationAxes& aAxes,
                                         const TVarCoordinates& aLocation) {
    RaiseFontException(Format(
        QStringLiteral(
            "No default master defined at location (%s) for variable font with discrete axis."),
        {aAxes.DisplayName(aLocation)}));
}

[[noreturn]] void RaiseNoMastersInSubset(const TVFVariableFont& aVariableFont) {
    RaiseFontException(
        Format(QStringLiteral("No masters found in subset %s"), {aVariableFont.Name()}));
}

}  // namespace

// Cuts the font down to one exported variable font. It builds a box of minimum, default and
// maximum in user coordinates and leaves the cutting to NarrowDesignSpace. It changes this
// container, and both failures are raised as exceptions.
void TFontContainer::SubSet(const TVFVariableFont& aVariableFont) {
    fVariationAxes->RebuildIds();
    TVarCoordinates minimum, def, maximum;
    // The three locations start as complete default locations, so each has a slot for every used
    // axis before the loop overwrites them.
    fVariationAxes->DefaultCoordinates(minimum);
    fVariationAxes->DefaultCoordinates(def);
    fVariationAxes->DefaultCoordinates(maximum);
    for (TVariationAxis* axis : *fVariationAxes) {
        if (!axis->axisUsed) continue;
        const qsizetype slot = axis->LocationIndex();
        const TVFSubset* subset = aVariableFont.FindSubset(axis->Names.DefaultName());
        // An axis the subset does not mention is pinned to its default, and so is a discrete axis
        // without a user value, since a range has no meaning for it. A user value pins the axis to
        // that value.
        double lo = axis->defaultValue, mid = axis->defaultValue, hi = axis->defaultValue;
        if (subset != nullptr && subset->Includes().Contains(siUserValue)) {
            lo = mid = hi = subset->UserValue();
        } else if (subset != nullptr && !axis->axisDiscrete) {
            // Ends that are not given come from the axis. For an axis 100 to 900 with default 400,
            // a subset with only a maximum of 700 gives 100, 400, 700. One with only a minimum of
            // 500 leaves the default at 400, below the range, and is refused below.
            const TVFSubsetIncludes given = subset->Includes();
            lo = given.Contains(siUserMinimum) ? subset->UserMinimum() : axis->minValue;
            mid = given.Contains(siUserDefault) ? subset->UserDefault() : axis->defaultValue;
            hi = given.Contains(siUserMaximum) ? subset->UserMaximum() : axis->maxValue;
        }
        // A default outside the range would leave no master where the font
        // starts: cutting the design space would make another one the default.
        if (LessE7(mid, lo) || GreaterE7(mid, hi)) RaiseNoMastersInSubset(aVariableFont);
        minimum.SetItems(slot, float(lo));
        def.SetItems(slot, float(mid));
        maximum.SetItems(slot, float(hi));
    }
    if (!NarrowDesignSpace(minimum, def, maximum)) RaiseNoMastersInSubset(aVariableFont);
    // The dummy instance carries the exported font's name, set only once the cut has succeeded.
    fVarInstances->Dummy()->StyleName().SetDefaultName(aVariableFont.Name());
}

// Does the cutting in a fixed order: discrete axes are pinned, masters are created at the edges of
// the box, what lies outside is deleted, and the axes are narrowed last, because the earlier steps
// depend on their scales and slots. Returns false if no master lies within the box.
bool TFontContainer::NarrowDesignSpace(const TVarCoordinates& aMin, const TVarCoordinates& aDef,
                                       const TVarCoordinates& aMax) {
    fVariationAxes->RebuildIds();
    // Masters, instances and feature variations are compared in design coordinates; axis limits
    // and axis values use the user coordinates passed in.
    TVarCoordinates minD, defD, maxD;
    fVariationAxes->UserToDesignSpace(aMin, minD);
    fVariationAxes->UserToDesignSpace(aDef, defD);
    fVariationAxes->UserToDesignSpace(aMax, maxD);
    TVarCoordinates location;
    location.Assign(fFontMasters->DefaultMaster()->Coordinates());
    bool discrete = false;
    for (TVariationAxis* axis : *fVariationAxes) {
        if (!axis->axisUsed || !axis->axisDiscrete) continue;
        discrete = true;
        const qsizetype slot = axis->LocationIndex();
        // Pinning the italic axis to a value other than 0 makes the whole export italic, so the
        // name used when all style parts are elided has to say so.
        if (axis->AxisTag == TTag("ital") && !SameValueE7(defD[slot], 0.0)) {
            fStyleAttributes->ElidedFallbackNames.Clear();
            fStyleAttributes->ElidedFallbackNames.SetDefaultName(QStringLiteral("Italic"));
        }
        location.SetItems(slot, defD[slot]);
        // Checked before deleting: the master list never runs empty.
        bool found = false;
        for (const TFontMaster* master : *fFontMasters)
            found = found || SameValueE7(master->Coordinates()[slot], defD[slot]);
        if (!found) RaiseNoDiscreteDefault(*fVariationAxes, location);
        for (qsizetype i = fFontMasters->Count() - 1; i >= 0; --i)
            if (!SameValueE7(fFontMasters->Items(i)->Coordinates()[slot], defD[slot]))
                DeleteMaster(i);
    }
    if (discrete) {
        // The masters left all agree on the discrete axes. The new default must also match the old
        // one on the other axes: from a default at weight 400, italic 0, an export with italic 1
        // needs a master at (400, 1).
        TFontMaster* master = fFontMasters->FindByCoordinates(location);
        if (master == nullptr) RaiseNoDiscreteDefault(*fVariationAxes, location);
        ForceDefault(master);
    }

    // Done before masters outside the box are deleted, since the new ones at its edges are worked
    // out while those are still there. The master list goes first, then glyphs and layout follow
    // it with their layers.
    fFontMasters->ForceIntersections(minD, defD, maxD);
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ForceIntersections();
    fFeatureSet->ForceIntersections();
    if (TFontMaster* master = fFontMasters->FindByCoordinates(defD)) ForceDefault(master);
    const auto outside = [&](const TVarCoordinates& c) { return c.Less(minD) || c.More(maxD); };
    // Counted before the first deletion, so the false result comes while the master list is still
    // filled.
    bool anyInside = false;
    for (const TFontMaster* master : *fFontMasters)
        anyInside = anyInside || !outside(master->Coordinates());
    if (!anyInside) return false;
    for (qsizetype i = fFontMasters->Count() - 1; i >= 0; --i)
        if (outside(fFontMasters->Items(i)->Coordinates())) DeleteMaster(i);
    for (qsizetype i = fVarInstances->Count() - 1; i >= 0; --i) {
        const TVarCoordinates& c = fVarInstances->Items(i)->Coordinates();
        if (outside(c)) DeleteInstance(int32_t(i));
    }
    // When no instance sits at the new default location, the dummy instance takes that place and
    // has its weight and width derived from it.
    TVarInstance* atDefault = nullptr;
    if (!fVarInstances->FindByCoordinates(fFontMasters->DefaultMaster()->Coordinates(),
                                          atDefault)) {
        // Instances hold design coordinates.
        fVarInstances->Dummy()->Coordinates().Assign(defD);
        UpdateAxisValues(*fVarInstances->Dummy());
    }
    fFeatureSet->Variations().SubSet(minD, maxD);
    fStyleAttributes->StatAxisValues().SubSet(aMin, aMax);
    // Narrow the axes from the last location to the first, so the slots of
    // the axes still to come stay where they are.
    for (qsizetype i = fVariationAxes->Count() - 1; i >= 0; --i) {
        TVariationAxis* axis = fVariationAxes->Items(i);
        if (!axis->axisUsed) continue;
        const qsizetype slot = axis->LocationIndex();
        bool keep = false;
        if (!axis->axisDiscrete) {
            // The axis gets the new limits while it still holds its old ones, so the three
            // assignments must follow this call. Its result tells whether the axis still varies.
            keep = axis->SubSet(aMin[slot], aDef[slot], aMax[slot]);
            axis->minValue = aMin[slot];
            axis->defaultValue = aDef[slot];
            axis->maxValue = aMax[slot];
        }
        // Discrete axes get here with keep still false: all remaining masters share their
        // coordinate, so the slot can go.
        if (!keep) StopUsingAxis(axis);
    }
    MastersChanged();
    return true;
}

void TFontContainer::ForceDefault(TFontMaster* aMaster) {
    // The layout model and the glyph layers are prepared for the new default master before the
    // list switches to it, so that the default master has its data from the moment it becomes the
    // default.
    fFeatureSet->ForceDefault(aMaster);
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ForceMaster(aMaster, true);
    fFontMasters->SetDefaultMaster(aMaster);
}

}  // namespace qm
