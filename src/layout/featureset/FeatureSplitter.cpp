/*
 * Divides a combined feature set into one GSUB and one GPOS set, which share its lookups and glyph
 * classes by pointer, so the combined set must outlive the splitter. The walkers note their
 * position in the stack, PlaceLookup picks the virtual set from the kind of lookup, and Place
 * rebuilds that position there. Scripts and languages are matched by tag, while the split helper
 * remembers which feature, variation or substitution came from which source, so that reaching a
 * source again finds the same copy. Split drives the walk, then fills the class lists and drops
 * empty variations.
 */
#include "layout/featureset/FeatureSplitter.h"

namespace qm {

namespace {

const TOpenTypeFeatureTagRec kSizeTag("size");

}  // namespace

// --- TVirtualOpenTypeFeatureSet -------------------------------------------------------------

TVirtualOpenTypeFeatureSet::TVirtualOpenTypeFeatureSet(TOpenTypeFeatureSet* aCombined)
    : TOpenTypeFeatureSet(aCombined->FontContainer(), true), fCombined(aCombined) {}

QStringList TVirtualOpenTypeFeatureSet::AssignGY14(TOpenTypeFeatureSet&) {
    return {};
}

void TVirtualOpenTypeFeatureSet::AddSharedLookup(TAbstractFeatureSetLookup* aLookup) {
    if (!Lookups().Contains(aLookup)) Lookups().AddReference(aLookup);
}

void TVirtualOpenTypeFeatureSet::AssignReferencedClasses(const TGlyphClassList& aClasses) {
    GlyphClasses().Clear();
    for (TGlyphClass* glyphClass : aClasses)
        if (glyphClass->RefCount() > 0) GlyphClasses().AddReference(glyphClass);
}

// --- TJoinSplitHelper -----------------------------------------------------------------------

void TJoinSplitHelper::Add(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
                           TAbstractFeatureSetObject* aDest) {
    TObjectList::Add(std::make_unique<TJoinSplitHelperEntry>(aFeatureSet, aSource, aDest));
    fIndex.try_emplace({aFeatureSet, aSource}, aDest);
}

// The set is part of the key, since one source feature can have a copy in both virtual sets. On a
// miss aDest keeps its old value.
bool TJoinSplitHelper::Find(TOpenTypeFeatureSet* aFeatureSet,
                            const TAbstractFeatureSetObject* aSource,
                            TAbstractFeatureSetObject*& aDest) const {
    const auto it = fIndex.find({aFeatureSet, aSource});
    if (it == fIndex.end()) return false;
    aDest = it->second;
    return true;
}

// --- TOpenTypeFeatureSplitter ---------------------------------------------------------------

TOpenTypeFeatureSplitter::TOpenTypeFeatureSplitter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet),
      fStack(std::make_unique<TSplitterStack>()),
      fGPOSSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet)),
      fGSUBSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet)),
      fSplitHelper(std::make_unique<TJoinSplitHelper>()) {}

TOpenTypeFeatureSplitter::~TOpenTypeFeatureSplitter() {
    fStack.reset();
    // The helper holds raw pointers to objects the two virtual sets own, so it goes before they
    // are freed.
    fSplitHelper.reset();
    fGPOSSet.reset();
    fGSUBSet.reset();
}

// Returns the set's copy of aFeature, making it on the first request. aVariationFeature matters
// just then: a feature already mapped comes back as it was first created, whichever way it is
// asked for later.
TOpenTypeFeature* TOpenTypeFeatureSplitter::MapFeature(TVirtualOpenTypeFeatureSet& aSet,
                                                       TOpenTypeFeature* aFeature,
                                                       bool aVariationFeature) {
    TAbstractFeatureSetObject* found = nullptr;
    if (fSplitHelper->Find(&aSet, aFeature, found)) return static_cast<TOpenTypeFeature*>(found);
    TOpenTypeFeature* feature = aVariationFeature ? aSet.AddVarFeature(aFeature->Tag())
                                                  : aSet.AddFeature(aFeature->Tag(), false);
    feature->SetName(aFeature->Name());
    feature->SetFeatureParams(aFeature->FeatureParams());
    fSplitHelper->Add(&aSet, aFeature, feature);
    return feature;
}

// Rebuilds the current stack position in aSet, skipping the levels that are nil. It runs again for
// further lookups of the same feature, so it looks for what an earlier call made before adding
// anything. With just Lookup set, as in the first loop of Split, it lists the lookup and stops.
void TOpenTypeFeatureSplitter::Place(TVirtualOpenTypeFeatureSet& aSet) {
    TSplitterStack& stack = *fStack;
    if (stack.Lookup != nullptr) aSet.AddSharedLookup(stack.Lookup);
    TOpenTypeFeatureLanguage* language = nullptr;
    if (stack.Script != nullptr) {
        TOpenTypeFeatureScript* script = aSet.Scripts().FindByTag(stack.Script->Tag());
        if (script == nullptr) script = aSet.AddScript(stack.Script->Tag());
        if (stack.DefLang) {
            if (script->DefaultLanguage() == nullptr)
                aSet.AddLanguage(script, stack.Language->Tag());
            language = script->DefaultLanguage();
        } else {
            language = script->Languages().FindByTag(stack.Language->Tag());
            if (language == nullptr) language = aSet.AddLanguage(script, stack.Language->Tag());
        }
    }
    if (stack.Feature == nullptr) return;
    const bool variationFeature = stack.Variation != nullptr && stack.FeatureTo;
    TOpenTypeFeature* feature = MapFeature(aSet, stack.Feature, variationFeature);
    if (language != nullptr) language->Features().AddUnique(feature);
    if (stack.Lookup != nullptr) feature->Lookups().AddUnique(stack.Lookup);
    if (stack.Variation == nullptr) return;
    TAbstractFeatureSetObject* found = nullptr;
    TOpenTypeFeatureVariation* variation;
    if (fSplitHelper->Find(&aSet, stack.Variation, found)) {
        variation = static_cast<TOpenTypeFeatureVariation*>(found);
    } else {
        variation = aSet.Variations().AddVariation();
        variation->Conditions().Assign(stack.Variation->Conditions());
        fSplitHelper->Add(&aSet, stack.Variation, variation);
    }
    // The substitution is added while the target is walked, and once per set however many lookups
    // the target has there.
    if (!stack.FeatureTo || fSplitHelper->Find(&aSet, stack.VarSub, found)) return;
    TOpenTypeFeature* source = MapFeature(aSet, stack.VarSub->FeatureFrom(), false);
    fSplitHelper->Add(&aSet, stack.VarSub,
                      variation->Substitutions().AddSubstitution(source, feature));
}

void TOpenTypeFeatureSplitter::PlaceLookup(TAbstractFeatureSetLookup* aLookup) {
    fStack->Lookup = aLookup;
    // An extension wrapper belongs to neither table and is placed nowhere.
    if (aLookup->IsGPOS())
        Place(*fGPOSSet);
    else if (aLookup->IsGSUB())
        Place(*fGSUBSet);
}

// A feature is placed through its lookups, so one with GSUB and GPOS lookups lands in both sets,
// and one without lookups in neither, save for the size feature below.
void TOpenTypeFeatureSplitter::WalkFeature(TOpenTypeFeature* aFeature) {
    fStack->Feature = aFeature;
    // Without this, placing the size feature would also give it the last lookup walked before.
    fStack->Lookup = nullptr;
    // The optical size feature carries only parameters; they belong to GPOS.
    if (aFeature->Tag() == kSizeTag && !aFeature->FeatureParams().isEmpty()) Place(*fGPOSSet);
    for (TAbstractFeatureSetLookup* lookup : aFeature->Lookups())
        PlaceLookup(lookup);
}

void TOpenTypeFeatureSplitter::WalkLanguage(TOpenTypeFeatureLanguage* aLanguage, bool aDefault) {
    fStack->Language = aLanguage;
    fStack->DefLang = aDefault;
    if (aLanguage == nullptr) return;
    for (TOpenTypeFeature* feature : aLanguage->Features())
        WalkFeature(feature);
}

// Lists the source feature in the current language of every table that either end of the
// substitution has lookups for. Example: the source has no lookups and the target has one GSUB
// lookup. WalkFeature would not place the source, yet the GSUB variation needs it in the
// language's feature list to have something to replace.
void TOpenTypeFeatureSplitter::RegisterVariationSource(
    const TVarFeatureSubstitution& aSubstitution) {
    auto has = [&](TLookupType aType) {
        return aSubstitution.FeatureFrom()->Lookups().ContainsLookupType(aType) ||
               aSubstitution.FeatureTo()->Lookups().ContainsLookupType(aType);
    };
    if (has(TLookupType::ltGSUB)) Place(*fGSUBSet);
    if (has(TLookupType::ltGPOS)) Place(*fGPOSSet);
}

// The reference counts live on the shared glyph classes, so they are cleared, counted up from the
// lookups of aSet alone and used at once; the next call overwrites them.
void TOpenTypeFeatureSplitter::RefreshClasses(TVirtualOpenTypeFeatureSet& aSet) {
    fFeatureSet->GlyphClasses().ClearReferences();
    for (TAbstractFeatureSetLookup* lookup : aSet.Lookups())
        lookup->ReferenceClasses(true);
    aSet.AssignReferencedClasses(fFeatureSet->GlyphClasses());
}

void TOpenTypeFeatureSplitter::Split() {
    TSplitterStack& stack = *fStack;
    stack = TSplitterStack();
    // Placing the lookups first gives both sets the order of the combined list and takes in
    // lookups that no feature uses.
    for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups())
        PlaceLookup(lookup);

    for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
        stack.Script = script;
        WalkLanguage(script->DefaultLanguage(), true);
        for (TOpenTypeFeatureLanguage* language : script->Languages())
            WalkLanguage(language, false);
    }

    stack.Script = nullptr;
    for (TOpenTypeFeatureVariation* variation : fFeatureSet->Variations())
        for (TVarFeatureSubstitution* substitution : variation->Substitutions()) {
            // Variation and Lookup are nil during this search, so Place adds the source to
            // languages without making a variation or touching lookups.
            stack.Variation = nullptr;
            stack.VarSub = nullptr;
            stack.Feature = substitution->FeatureFrom();
            stack.Lookup = nullptr;
            for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
                TOpenTypeFeatureLanguage* defaultLanguage = script->DefaultLanguage();
                if (defaultLanguage == nullptr) continue;
                stack.Script = script;
                stack.Language = defaultLanguage;
                stack.DefLang = true;
                if (defaultLanguage->Features().Contains(stack.Feature))
                    RegisterVariationSource(*substitution);
                stack.DefLang = false;
                for (TOpenTypeFeatureLanguage* language : script->Languages()) {
                    stack.Language = language;
                    if (language->Features().Contains(stack.Feature))
                        RegisterVariationSource(*substitution);
                }
            }
            // With Script nil the walks below touch no language: a target is reached through its
            // substitution, not through a language's feature list.
            stack.Script = nullptr;
            stack.Variation = variation;
            stack.VarSub = substitution;
            stack.FeatureTo = false;
            WalkFeature(substitution->FeatureFrom());
            stack.FeatureTo = true;
            WalkFeature(substitution->FeatureTo());
            stack.FeatureTo = false;
        }

    // One refresh after the last placement gives the lists every placement would.
    RefreshClasses(*fGPOSSet);
    RefreshClasses(*fGSUBSet);
    for (TVirtualOpenTypeFeatureSet* set : {fGSUBSet.get(), fGPOSSet.get()}) {
        // Substitutions with no lookups at either end go first, as that can leave a variation
        // empty for the loop below.
        set->Variations().CleanUp();
        // A variation left without substitutions would be written as a record
        // that changes nothing.
        TOpenTypeFeatureVariationList& variations = set->Variations();
        for (qsizetype i = variations.Count() - 1; i >= 0; --i)
            if (variations[i]->Substitutions().IsEmpty()) variations.Delete(i);
    }
}

}  // namespace qm
