// Shaping one script segment with the feature set: choosing the script and
// language system, the feature stages and the lookup passes.

#include <memory>
#include <span>
#include <vector>

#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

namespace {

TOpenTypeFeatureTagRecList TagsOf(std::initializer_list<const char*> aTags) {
    TOpenTypeFeatureTagRecList result;
    for (const char* tag : aTags)
        result.AddFeature(TOpenTypeFeatureTagRec(tag));
    return result;
}

TOpenTypeFeatureTagRecList TagsWith(const TOpenTypeFeatureTagRecList& aFeatureTags,
                                    std::initializer_list<const char*> aTags) {
    TOpenTypeFeatureTagRecList result;
    result.Assign(aFeatureTags);
    for (const char* tag : aTags)
        result.AddFeature(TOpenTypeFeatureTagRec(tag));
    return result;
}

// The glyphs of a segment at one moment, for a trace line that names them
// ("/name" for every slot) when it is read: a line naming every glyph of a
// long text is seldom read but recorded twice per shaping.
class TSlotNamesInfo : public TOTLFDebugInfo {
public:
    TSlotNamesInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const char* aPrefix,
                   const TScriptSegment& aScriptSegment)
        : TOTLFDebugInfo(aRoot, aParent, dmtPlain),
          fPrefix(aPrefix),
          fCount(size_t(aScriptSegment.Count())),
          fSlots(std::make_unique_for_overwrite<TSlotName[]>(fCount)) {
        TSlotName* out = fSlots.get();
        for (const TGlyphPositioning* slot : aScriptSegment) {
            const TGlyphContainer* glyph = slot->Glyph();
            const int32_t codepoint = slot->OriginalCodepoint();
            // A slot on glyph 0 shows its character's default name.
            if (glyph != nullptr && glyph->GlyphIndex() == 0 && codepoint >= 0)
                *out++ = {glyph, codepoint};
            else
                *out++ = {slot->IsNewLine() ? nullptr : glyph, -1};
        }
    }

protected:
    QString MakeInfo() const override {
        QString result = QString::fromLatin1(fPrefix);
        for (const TSlotName& slot : std::span(fSlots.get(), fCount)) {
            result += '/';
            if (slot.Codepoint >= 0)
                result += DefaultGlyphName(slot.Codepoint);
            else if (slot.Glyph == nullptr)
                result += QStringLiteral("newline");
            else
                result += slot.Glyph->Name();
        }
        return result;
    }

private:
    // The code point when the line shows the character's default name, else
    // -1 and the glyph, nil for a line break.
    struct TSlotName {
        const TGlyphContainer* Glyph;
        int32_t Codepoint;
    };

    const char* fPrefix;
    size_t fCount;
    std::unique_ptr<TSlotName[]> fSlots;
};

uint32_t FeatureTagOf(const TOpenTypeFeatureEx& aFeature) {
    return aFeature.SourceFeature() != nullptr ? aFeature.SourceFeature()->Tag().Feature() : 0;
}

// One pass over the lookups still in aRemaining: each lookup of the pass's
// kind runs once when a feature of aGroup lists it; the lookups that ran
// leave aRemaining, so no lookup runs twice in a pass.
void ApplyGroup(TOpenTypeFeatureExList& aFeatures,
                std::vector<TAbstractFeatureSetLookup*>& aRemaining, bool aSubstitution,
                const TOpenTypeFeatureTagRecList& aGroup, TScriptSegment& aScriptSegment,
                int32_t aAlternateIndex) {
    std::vector<TAbstractFeatureSetLookup*> applied;
    for (TAbstractFeatureSetLookup* lookup : aRemaining) {
        const TLookupKind kind = lookup->GetLookupType();
        if (aSubstitution ? !IsGSUBLookupType(kind) : !IsGPOSLookupType(kind)) continue;
        for (TOpenTypeFeatureEx* feature : aFeatures) {
            if (!aGroup.Contains(feature->SourceFeature()->Tag()) ||
                !feature->TargetLookups().Contains(lookup))
                continue;
            if (TOTLFDebugData* trace = aScriptSegment.DebugData()) {
                trace->StoreFeature(*feature);
                trace->StoreLookup(lookup, -1);
            }
            aScriptSegment.SetCurrentFeatureTag(FeatureTagOf(*feature));
            lookup->ApplyToRunFull(aScriptSegment, aAlternateIndex);
            applied.push_back(lookup);
            break;
        }
    }
    std::erase_if(aRemaining, [&applied](TAbstractFeatureSetLookup* aLookup) {
        return std::find(applied.begin(), applied.end(), aLookup) != applied.end();
    });
}

// The variation that matches the segment's location for aTable replaces
// features for the pass; the replacements are traced under its node.
void ApplyVariation(TOpenTypeFeatureExList& aFeatures, const TOpenTypeFeatureSet& aFeatureSet,
                    TLookupType aTable, TScriptSegment& aScriptSegment) {
    TOpenTypeFeatureVariation* variation =
        aFeatureSet.Variations().FindReplacement(aScriptSegment.Layer(), aTable);
    aFeatures.ApplyVariation(variation);
    // As the trace's variation node does, a variation ends the current feature.
    if (variation != nullptr) aScriptSegment.SetCurrentFeatureTag(0);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    if (variation == nullptr || trace == nullptr) return;
    trace->StoreVariation(variation);
    for (const TVarFeatureSubstitution* substitution : variation->Substitutions())
        if (aFeatures.FindByFeature(substitution->FeatureFrom()) >= 0)
            trace->StoreVariationSubstitution(substitution->FeatureFrom(),
                                              substitution->FeatureTo());
}

std::vector<TAbstractFeatureSetLookup*> AllLookups(const TOpenTypeFeatureSet& aFeatureSet) {
    std::vector<TAbstractFeatureSetLookup*> result;
    for (TAbstractFeatureSetLookup* lookup : aFeatureSet.Lookups())
        result.push_back(lookup);
    return result;
}

}  // namespace

void TOpenTypeFeatureSet::ApplyToRun(TScriptSegment& aScriptSegment,
                                     TOpenTypeFeatureTagRecList& aFeatureTags,
                                     int32_t aAlternateIndex, bool aLayoutMode) {
    TOpenTypeFeatureScript* script = nullptr;
    TOpenTypeFeatureLanguage* lang = nullptr;
    for (TOpenTypeFeatureScript* candidate : Scripts()) {
        if (candidate->Tag() == aScriptSegment.Script() &&
            candidate->DefaultLanguage() != nullptr) {
            script = candidate;
            lang = candidate->DefaultLanguage();
            break;
        }
    }
    if (script == nullptr) {
        script = Scripts().FindByTag(TOpenTypeScriptTag("DFLT"));
        if (script != nullptr) lang = script->DefaultLanguage();
    }
    ApplyToRunSL(script, lang, aScriptSegment, aFeatureTags, aAlternateIndex, aLayoutMode);
}

void TOpenTypeFeatureSet::ApplyToRunSL(TOpenTypeFeatureScript* aScript,
                                       TOpenTypeFeatureLanguage* aLang,
                                       TScriptSegment& aScriptSegment,
                                       TOpenTypeFeatureTagRecList& aFeatureTags,
                                       int32_t aAlternateIndex, bool aLayoutMode) {
    aScriptSegment.SetCurrentFeatureTag(0);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    if (trace != nullptr) {
        trace->Start();
        trace->StoreScriptLanguage(aScript, aLang, aScriptSegment.Script());
    }
    if (aLayoutMode && aScript != nullptr && aScript->Tag() != aScriptSegment.Script() &&
        aScriptSegment.Script() == TOpenTypeScriptTag("arab")) {
        if (trace != nullptr)
            trace->StoreError(QStringLiteral(
                "Script mismatch; ensure the OpenType features are within the correct script"));
        // The features are left out, yet a bracket read right to left still faces
        // the other way, as in a font without any scripts.
        aScriptSegment.MirrorCharacters();
        return;
    }
    if (trace != nullptr) {
        if (FontContainer() != nullptr && FontContainer()->IsVariable() &&
            aScriptSegment.LayerInstance().Layer() != nullptr)
            trace->StorePlain(QStringLiteral("Instance: ") +
                              aScriptSegment.LayerInstance().Layer()->Name());
        trace->StoreMessageNode<TSlotNamesInfo>("Input: ", aScriptSegment);
    }
    if (aLayoutMode || aFeatureTags.Contains(TOpenTypeFeatureTagRec(kNormalizeFeatureMarker)))
        aScriptSegment.ScriptShapeOpenType();
    else
        // Right to left a bracket faces the other way whatever else is prepared.
        aScriptSegment.MirrorCharacters();
    aScriptSegment.ValidateGlyphType();
    if (aScript != nullptr && aLang != nullptr) {
        struct TShapedGlyphsScope {
            TScriptSegment& Segment;
            explicit TShapedGlyphsScope(TScriptSegment& aSegment) : Segment(aSegment) {
                Segment.StartShapedGlyphs();
            }
            ~TShapedGlyphsScope() { Segment.EndShapedGlyphs(); }
        } glyphs(aScriptSegment);
        // Substitutions make slots for a few glyphs again and again.
        const TGlyphRun::TAddingText steadyFont(*aScriptSegment.Root());
        aLang->ApplyToRun(aScriptSegment, aFeatureTags, aAlternateIndex, aLayoutMode);
    }
    if (trace != nullptr) trace->StoreMessageNode<TSlotNamesInfo>("Output: ", aScriptSegment);
}

void TOpenTypeFeatureLanguage::ApplyToRun(TScriptSegment& aScriptSegment,
                                          TOpenTypeFeatureTagRecList& aFeatureTags,
                                          int32_t aAlternateIndex, bool aLayoutMode) {
    if (aScriptSegment.ClearCurrentFeatureTags) aFeatureTags.Clear();
    aFeatureTags.DoInclude(aScriptSegment.FeatureTagsInclude());
    aFeatureTags.DoExclude(aScriptSegment.FeatureTagsExclude());

    TOpenTypeFeatureSet& set = *FeatureSet();
    TOpenTypeFeatureExList features(&set);
    features.Build(Features());

    if (!aLayoutMode) {
        for (const bool substitution : {true, false}) {
            std::vector<TAbstractFeatureSetLookup*> lookups = AllLookups(set);
            ApplyGroup(features, lookups, substitution, aFeatureTags, aScriptSegment,
                       aAlternateIndex);
        }
        return;
    }

    std::vector<TAbstractFeatureSetLookup*> lookups = AllLookups(set);
    ApplyVariation(features, set, TLookupType::ltGSUB, aScriptSegment);
    const auto substitute = [&](const TOpenTypeFeatureTagRecList& aGroup) {
        ApplyGroup(features, lookups, true, aGroup, aScriptSegment, aAlternateIndex);
    };
    substitute(TagsOf({"rvrn"}));
    if (aScriptSegment.LTR()) {
        substitute(TagsOf({"ltrm"}));
        substitute(TagsOf({"ltra"}));
    } else {
        substitute(TagsOf({"rtlm"}));
        substitute(TagsOf({"rtla"}));
    }
    const bool complex = ScriptNeedsComplexShaping(aScriptSegment.Script());
    if (complex) {
        substitute(TagsOf({"locl", "ccmp", "nukt", "akhn"}));
        substitute(TagsOf({"rkrf", "abvf", "blwf", "half", "pstf", "vatu", "cjct"}));
        for (const char* tag :
             {"rphf", "pref", "isol", "fina", "fin2", "fin3", "medi", "med2", "init"})
            substitute(TagsOf({tag}));
        substitute(TagsWith(aFeatureTags, {"abvs", "blws", "calt", "clig", "haln", "liga", "pres",
                                           "psts", "rclt", "rlig", "rand"}));
    } else {
        substitute(TagsWith(aFeatureTags,
                            {"locl", "ccmp", "calt", "clig", "liga", "rclt", "rlig", "rand"}));
    }

    // Positioning variations live in their own table, so the positioning pass
    // takes the replacement that matches for it.
    lookups = AllLookups(set);
    ApplyVariation(features, set, TLookupType::ltGPOS, aScriptSegment);
    // Every script takes the positioning features: a font that lists cursive
    // joining or marks above and below for a script means them to place its
    // glyphs, whether or not its letters are reordered or joined.
    const TOpenTypeFeatureTagRecList positioning =
        TagsWith(aFeatureTags, {"curs", "dist", "kern", "mark", "abvm", "blwm", "mkmk"});
    ApplyGroup(features, lookups, false, positioning, aScriptSegment, aAlternateIndex);
}

}  // namespace qm
