/*
 * Holds a font's OpenType layout and carries out the edits that touch several of its parts at
 * once. Scripts lead to language systems, these to features, features to lookups, and lookups to
 * glyph and anchor classes. The links are plain pointers, so deleting drops references before
 * their targets, while loading and copying create targets before their users. Many edits end in
 * Changed, which recounts references unless a BeginUpdate is open. Project and undo writers number
 * the parts with RebuildIds first. PrepareForSave brings the set into the shape the font tables
 * need, and SaveToFontStream writes it.
 */
#include "layout/featureset/FeatureSet.h"

#include <QHash>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/settings/AppSettings.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/FontException.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSetOptimizer.h"
#include "layout/featureset/naming/GlyphNameSuggestions.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/LookupKind.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableWriter.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"

namespace qm {

namespace {

constexpr TOpenTypeLanguageTag kDefaultLanguage(uint32_t(0));
// Glyphs in one group of a pass over the font: each is a few stores.
constexpr size_t kGlyphsPerGroup = 512;
constexpr TOpenTypeScriptTag kLatin("latn");
constexpr TOpenTypeScriptTag kDefaultScript("DFLT");

// The sections of the version-12 stream, in table order.
enum TSection : int {
    secAnchorClasses,
    secAnchors,
    secGlyphClasses,
    secLookups,
    secFeatures,
    secScripts,
    secFeatureParams,
    secVariations,
    // Stays last: it sizes the offset table at the head of the stream. Moving or adding a section
    // changes the stream layout, so older streams would be misread.
    secCount
};

// With aClear the lookup becomes the feature's single one. Repeating the call for a feature that
// several language systems share is harmless, as the same lookup is put back.
void AddLookupTo(TOpenTypeFeature* aFeature, bool aClear, TAbstractFeatureSetLookup* aLookup) {
    if (aClear) aFeature->Lookups().Clear();
    aFeature->Lookups().AddUnique(aLookup);
}

}  // namespace

// --- construction ---------------------------------------------------------------------

TOpenTypeFeatureSet::TOpenTypeFeatureSet(TFontContainer* aFontContainer)
    : TOpenTypeFeatureSet(aFontContainer, false) {}

// aSharesLookupsAndClasses affects just the main lookup list and the glyph class list. The other
// lists, the temporary lookups among them, are built the same way in both modes.
TOpenTypeFeatureSet::TOpenTypeFeatureSet(TFontContainer* aFontContainer,
                                         bool aSharesLookupsAndClasses)
    : fAnchors(std::make_unique<TGlyphAnchors>(this)),
      fAnchorClasses(std::make_unique<TAnchorClassList>(true)),
      fScripts(std::make_unique<TOpenTypeFeatureScriptList>(this)),
      fFeatures(std::make_unique<TOpenTypeFeatureList>(this)),
      fLookups(std::make_unique<TFeatureSetLookupList>(this, !aSharesLookupsAndClasses)),
      fVarFeatures(std::make_unique<TOpenTypeFeatureList>(this)),
      fTempRevLookups(std::make_unique<TFeatureSetLookupList>(this)),
      fVariations(std::make_unique<TOpenTypeFeatureVariationList>(this)),
      fFeatureParams(std::make_unique<TFeatureParams>()),
      fGlyphClasses(std::make_unique<TGlyphClassList>(this, !aSharesLookupsAndClasses)),
      fAttachClasses(std::make_unique<TGlyphClassReferenceList>(this)),
      fFilterClasses(std::make_unique<TGlyphClassReferenceList>(this)),
      fFontContainer(aFontContainer) {}

// The explicit resets fix the order of destruction, whatever order the members are declared in.
TOpenTypeFeatureSet::~TOpenTypeFeatureSet() {
    fFeatureParams.reset();
    // Variations refer to features: they go first.
    fVariations.reset();
    // Both lists refer to glyph classes, so they go before fGlyphClasses; likewise the anchors go
    // before the anchor classes.
    fAttachClasses.reset();
    fFilterClasses.reset();
    fAnchors.reset();
    fAnchorClasses.reset();
    fGlyphClasses.reset();
    fScripts.reset();
    fFeatures.reset();
    fLookups.reset();
    fVarFeatures.reset();
    fTempRevLookups.reset();
}

// The glyph class list keeps a flag of its own, which has to follow this one.
void TOpenTypeFeatureSet::SetIsReadOnly(bool aValue) {
    fIsReadOnly = aValue;
    fGlyphClasses->SetIsReadOnly(aValue);
}

void TOpenTypeFeatureSet::SetTablesRead(bool aDefinitions, bool aPositioning) {
    fDefinitionsTableRead = aDefinitions;
    fPositioningTableRead = aPositioning;
}

void TOpenTypeFeatureSet::RaiseException(const QString& aMessage) const {
    throw EFeatureSetException(aMessage);
}

// Without aFull the anchors and anchor classes survive. The variable features and temporary
// lookups are not touched in either case, and no recount is made here.
void TOpenTypeFeatureSet::Clear(bool aFull) {
    // Scripts and features refer to lookups, lookups to classes: users go first.
    fVariations->Clear();
    fFeatureParams->Clear();
    fScripts->Clear();
    fFeatures->Clear();
    fLookups->Clear();
    fAttachClasses->Clear();
    fFilterClasses->Clear();
    // Classes go one by one through DeleteClass, from the end, so the remaining indexes do not
    // shift.
    while (!fGlyphClasses->IsEmpty())
        fGlyphClasses->DeleteClass(fGlyphClasses->Count() - 1);
    SetTablesRead(false, false);
    if (!aFull) return;
    // Sets refer to classes: the anchors go first.
    fAnchors->Clear();
    fAnchorClasses->Clear();
}

// Anchors, variations and feature parameters are not asked: a set holding nothing but these counts
// as empty.
bool TOpenTypeFeatureSet::IsEmpty() const {
    return fScripts->IsEmpty() && fFeatures->IsEmpty() && fLookups->IsEmpty() &&
           fGlyphClasses->IsEmpty() && fAttachClasses->IsEmpty() && fFilterClasses->IsEmpty() &&
           fAnchorClasses->IsEmpty();
}

// Closes one BeginUpdate. Brackets may nest; the recount happens when the outermost one closes and
// the counter is back at 0.
void TOpenTypeFeatureSet::EndUpdate() {
    --fUpdateCount;
    Changed();
}

namespace {

// UpdateReferenceCounters without the anchors. Nothing in the program reads an
// anchor's count, and counting them is most of the work a change (above all
// the end of a font's reading) would do here: who reads them calls
// UpdateReferenceCounters.
void CountReferencesButAnchors(TOpenTypeFeatureSet& aSet) {
    // Counting starts from zero and then follows the uses from scripts and variations, so a
    // feature or lookup that neither reaches ends with a count of 0.
    aSet.ClearReferences();
    aSet.Scripts().ReferenceFeatures();
    aSet.Scripts().ReferenceLookups();
    aSet.Variations().ReferenceFeatures();
    aSet.Variations().ReferenceLookups();
}

}  // namespace

// Inside an update bracket this does nothing, so a hundred edits between BeginUpdate and EndUpdate
// cost one recount.
void TOpenTypeFeatureSet::Changed() {
    if (fUpdateCount == 0) CountReferencesButAnchors(*this);
}

// --- adding -----------------------------------------------------------------------------

TOpenTypeFeatureScript* TOpenTypeFeatureSet::AddScript(const TOpenTypeScriptTag& aTag) {
    auto* script = fScripts->AddNew<TOpenTypeFeatureScript>(this, aTag);
    // Sorting may move the new script away from the end, so use the returned pointer, not the last
    // index.
    fScripts->SortByName();
    return script;
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureSet::AddLanguage(TOpenTypeFeatureScript* aScript,
                                                           const TOpenTypeLanguageTag& aTag) {
    return aScript->AddLanguage(aTag);
}

// The feature joins the list without belonging to any language system, and its name is not made
// unique; NewUniqueFeature does the latter. The raw pointer is taken before the move, which
// empties the unique_ptr.
TOpenTypeFeature* TOpenTypeFeatureSet::AddFeature(const TOpenTypeFeatureTagRec& aTag,
                                                  bool aAtFront) {
    auto feature = std::make_unique<TOpenTypeFeature>(this, aTag);
    TOpenTypeFeature* raw = feature.get();
    if (aAtFront)
        fFeatures->Insert(0, std::move(feature));
    else
        fFeatures->Add(std::move(feature));
    return raw;
}

// These features live in a list of their own, which copying, comparing and the project streams in
// this file leave out.
TOpenTypeFeature* TOpenTypeFeatureSet::AddVarFeature(const TOpenTypeFeatureTagRec& aTag) {
    return fVarFeatures->AddNew<TOpenTypeFeature>(this, aTag);
}

// A language system that already has a feature with this tag keeps its own, so no tag is doubled
// by this call. The default language system is optional, hence the null test.
void TOpenTypeFeatureSet::AddFeatureToAll(TOpenTypeFeature* aFeature) {
    auto add = [&](TOpenTypeFeatureLanguage* aLanguage) {
        if (aLanguage != nullptr && !aLanguage->ContainsFeature(aFeature->Tag()))
            aLanguage->Features().Add(aFeature);
    };
    for (TOpenTypeFeatureScript* script : *fScripts) {
        add(script->DefaultLanguage());
        for (TOpenTypeFeatureLanguage* language : script->Languages())
            add(language);
    }
}

// The factory hands over a lookup that belongs to no list yet; adding it gives it to fLookups, and
// the returned pointer is valid as long as that list keeps it.
TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddLookup(const TLookupFactory& aLookupClass) {
    std::unique_ptr<TAbstractFeatureSetLookup> lookup = aLookupClass(this);
    TAbstractFeatureSetLookup* raw = lookup.get();
    fLookups->Add(std::move(lookup));
    return raw;
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddLookup(TLookupKind aKind) {
    return AddLookup(LayoutLookups().ByKind(aKind));
}

// The lookup waits outside fLookups, unseen by the passes over that list, until
// MoveRevToActualLookups takes it over.
TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddTempRevLookup(
    const TLookupFactory& aLookupClass) {
    std::unique_ptr<TAbstractFeatureSetLookup> lookup = aLookupClass(this);
    TAbstractFeatureSetLookup* raw = lookup.get();
    fTempRevLookups->Add(std::move(lookup));
    return raw;
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::CloneLookup(TAbstractFeatureSetLookup* aLookup) {
    std::unique_ptr<TAbstractFeatureSetLookup> lookup =
        LayoutLookups().ByKind(aLookup->GetLookupType())(this);
    TAbstractFeatureSetLookup* raw = lookup.get();
    // The copy goes directly behind the original, because the position in the list is the order in
    // which lookups are applied.
    fLookups->Insert(fLookups->IndexOf(aLookup) + 1, std::move(lookup));
    raw->Clone(*aLookup);
    // Done after the content has been copied, so that the final name is the one checked against
    // the others.
    fLookups->ForceUniqueName(raw, false);
    return raw;
}

TOpenTypeFeature* TOpenTypeFeatureSet::NewUniqueFeature(const TOpenTypeFeatureTagRec& aTag) {
    TOpenTypeFeature* feature = AddFeature(aTag, false);
    fFeatures->ForceUniqueName(feature);
    return feature;
}

// Gives one language system the lookup under aFeatureTag. A feature of its own with that tag takes
// the lookup directly. Otherwise it joins aShared; when there is none yet, aCreateShared decides
// between making the shared feature, which later calls then reuse, and making a feature for this
// language system alone, with aShared staying null.
void TOpenTypeFeatureSet::AddToFeatureOf(TOpenTypeFeatureLanguage* aLanguage,
                                         const TOpenTypeFeatureTagRec& aFeatureTag, bool aClear,
                                         TAbstractFeatureSetLookup* aLookup,
                                         TOpenTypeFeature*& aShared, bool aCreateShared) {
    if (TOpenTypeFeature* own = aLanguage->Features().FindByTag(aFeatureTag)) {
        AddLookupTo(own, aClear, aLookup);
        return;
    }
    if (aShared == nullptr) {
        if (!aCreateShared) {
            // A language system of a script whose default has the feature: one of its own.
            TOpenTypeFeature* feature = NewUniqueFeature(aFeatureTag);
            aLanguage->Features().Add(feature);
            AddLookupTo(feature, aClear, aLookup);
            return;
        }
        aShared = NewUniqueFeature(aFeatureTag);
        AddLookupTo(aShared, aClear, aLookup);
    }
    // The shared feature already holds the lookup, from its creation or from the caller, so adding
    // the reference is enough.
    aLanguage->Features().Add(aShared);
}

void TOpenTypeFeatureSet::AddLookupToFeature(const TOpenTypeScriptTag& aScriptTag,
                                             const TOpenTypeFeatureTagRec& aFeatureTag, bool aClear,
                                             TAbstractFeatureSetLookup* aLookup) {
    // F: the default language system's feature, shared by the language systems
    // that lack one, and for latn also by DFLT.
    TOpenTypeFeature* shared = nullptr;
    // aShareGiven is false for the requested script and true for DFLT, which then reuses the
    // feature found or made before. If the requested script's default system lacks the tag, a
    // feature is made once and joined by each language system that lacks it too. If the default
    // system has the tag, its feature gets the lookup, and language systems without one get
    // separate features.
    auto fill = [&](TOpenTypeFeatureScript* aScript, bool aShareGiven) {
        TOpenTypeFeatureLanguage* defaultLanguage = aScript->ForceLanguage(kDefaultLanguage);
        if (TOpenTypeFeature* own = defaultLanguage->Features().FindByTag(aFeatureTag)) {
            AddLookupTo(own, aClear, aLookup);
            if (!aShareGiven) shared = own;
            // Stays null through the loop, since a call with aCreateShared false never fills it.
            // Each language system lacking the tag thus gets a new feature instead of silently
            // inheriting all lookups of the default system's feature.
            TOpenTypeFeature* none = nullptr;
            for (TOpenTypeFeatureLanguage* language : aScript->Languages())
                AddToFeatureOf(language, aFeatureTag, aClear, aLookup, aShareGiven ? shared : none,
                               false);
            return;
        }
        AddToFeatureOf(defaultLanguage, aFeatureTag, aClear, aLookup, shared, true);
        for (TOpenTypeFeatureLanguage* language : aScript->Languages())
            AddToFeatureOf(language, aFeatureTag, aClear, aLookup, shared, true);
    };
    fill(fScripts->ForceByEnum(aScriptTag), false);
    // DFLT is filled if it exists but not created for this purpose, unlike the requested script.
    if (aScriptTag == kLatin)
        if (TOpenTypeFeatureScript* dflt = fScripts->FindByTag(kDefaultScript)) fill(dflt, true);
    Changed();
}

// Spreads the lookup over all scripts of one direction. Features already there take it themselves;
// the language systems that lack the tag, in whatever script, share a single new feature, which is
// made when the first of them is met.
void TOpenTypeFeatureSet::AddLookupToFeature(const TOpenTypeFeatureTagRec& aFeatureTag,
                                             TAbstractFeatureSetLookup* aLookup,
                                             int32_t aDirection) {
    TOpenTypeFeature* shared = nullptr;
    for (TOpenTypeFeatureScript* script : *fScripts) {
        if (!ScriptMatchesDirection(script->Tag(), aDirection)) continue;
        AddToFeatureOf(script->ForceLanguage(kDefaultLanguage), aFeatureTag, false, aLookup, shared,
                       true);
        for (TOpenTypeFeatureLanguage* language : script->Languages())
            AddToFeatureOf(language, aFeatureTag, false, aLookup, shared, true);
    }
    if (shared != nullptr) shared->Lookups().AddUnique(aLookup);
    Changed();
}

// --- finding ----------------------------------------------------------------------------

TOpenTypeFeature* TOpenTypeFeatureSet::FindFeature(const TOpenTypeScriptTag& aScript,
                                                   const TOpenTypeLanguageTag& aLanguage,
                                                   const TOpenTypeFeatureTagRec& aTag) {
    TOpenTypeFeatureScript* script = fScripts->FindByTag(aScript);
    if (script == nullptr) return nullptr;
    return script->ForceLanguage(aLanguage)->Features().FindByTag(aTag);
}

// One right-to-left script using the feature is enough, even if left-to-right scripts use it as
// well.
bool TOpenTypeFeatureSet::FeatureInRTL(const TOpenTypeFeature* aFeature) const {
    for (TOpenTypeFeatureScript* script : *fScripts)
        if (IsRightToLeftScript(script->Tag()) && script->ContainsFeature(aFeature)) return true;
    return false;
}

bool TOpenTypeFeatureSet::GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData) {
    const std::vector<bool> found = SuggestGlyphNames({&aGlyphNameData});
    return found.front();
}

// Each lookup proposes sources for the records it can explain, and the tags of the features using
// that lookup compete for the suffix. If a lookup is used by smcp and then c2sc, an empty suffix
// first becomes smcp, and PreferredSuffix then decides between the two. Result i tells whether any
// lookup took record i.
std::vector<bool> TOpenTypeFeatureSet::SuggestGlyphNames(
    const std::vector<TGlyphNameData*>& aRecords) {
    TGlyphNameSuggestions suggestions(aRecords);
    std::vector<bool> found(aRecords.size(), false);
    std::vector<QString> suffixes(aRecords.size());
    // The tags of the features that use each lookup, in feature order; found
    // once, when a lookup first proposes a source. Finding them leaves the
    // lookups referenced by the last feature, as asking per glyph did.
    QHash<const TAbstractFeatureSetLookup*, QStringList> tags;
    bool tagsKnown = false;
    for (TAbstractFeatureSetLookup* lookup : *fLookups) {
        suggestions.BeginLookup();
        lookup->SuggestGlyphNames(suggestions);
        // Lookups that took no record are passed over early, so a call without any match never
        // pays for building the tag table.
        if (suggestions.TakenInLookup().empty()) continue;
        if (!tagsKnown) {
            for (TOpenTypeFeature* feature : *fFeatures) {
                // The reference counters serve as marks here: cleared for each feature, a count
                // above 0 means that this feature uses the lookup. Whoever needs real counts
                // afterwards must have them recounted.
                fLookups->ClearReferences();
                feature->ReferenceLookups(true);
                const QString tag = FeatureTagToStr(feature->Tag());
                for (TAbstractFeatureSetLookup* used : *fLookups)
                    if (used->RefCount() > 0) tags[used].append(tag);
            }
            tagsKnown = true;
        }
        const QStringList& lookupTags = tags[lookup];
        for (const qsizetype index : suggestions.TakenInLookup()) {
            // The choice carries over from the glyph's earlier lookups.
            QString& suffix = suffixes[size_t(index)];
            for (const QString& tag : lookupTags) {
                if (suffix.isEmpty())
                    suffix = tag;
                else if (suffix != tag)
                    suffix = PreferredSuffix(suffix, tag);
            }
            aRecords[size_t(index)]->SetSuffix(suffix);
            found[size_t(index)] = true;
        }
    }
    // Sorted once all lookups have had their say, for records without a match as well.
    for (TGlyphNameData* record : aRecords)
        record->SortByPreferredPrefix();
    return found;
}

// --- deleting, removing, breaking -------------------------------------------------------

void TOpenTypeFeatureSet::DeleteScript(TOpenTypeFeatureScript* aScript) {
    fScripts->Remove(aScript);
    Changed();
}

void TOpenTypeFeatureSet::DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage) {
    // Fetched first, because the language system may no longer exist after Remove. A negative
    // result means it was not among the listed ones: it is then the default language system, which
    // the script holds separately.
    TOpenTypeFeatureLanguageList* parent = aLanguage->Parent();
    if (parent->Remove(aLanguage) < 0 && parent->Parent() != nullptr)
        parent->Parent()->DeleteDefaultLanguage(aLanguage);
    Changed();
}

// Language systems and variations let go of the feature before the owning list drops it; in
// another order they would hold dangling pointers.
void TOpenTypeFeatureSet::DeleteFeature(TOpenTypeFeature* aFeature) {
    for (TOpenTypeFeatureScript* script : *fScripts)
        script->RemoveAllFeature(aFeature);
    fVariations->DeleteFeature(aFeature);
    fFeatures->Remove(aFeature);
    Changed();
}

// Takes the feature out of the scripts but leaves it in the feature list and in the variations,
// unlike DeleteFeature.
void TOpenTypeFeatureSet::RemoveFeature(TOpenTypeFeature* aFeature) {
    fScripts->RemoveFeature(aFeature);
    Changed();
}

void TOpenTypeFeatureSet::DeleteLookup(const QString& aLookupName) {
    if (TAbstractFeatureSetLookup* lookup = fLookups->FindByName(aLookupName)) DeleteLookup(lookup);
}

// References go first, then the lookup itself. The recount in RemoveLookup runs while the lookup
// is still in the list.
void TOpenTypeFeatureSet::DeleteLookup(TAbstractFeatureSetLookup* aLookup) {
    RemoveLookup(aLookup);
    fLookups->Remove(aLookup);
}

// Lookups can call other lookups, so besides the features each lookup is told to drop its
// references. The lookup itself stays in fLookups.
void TOpenTypeFeatureSet::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    fFeatures->RemoveLookup(aLookup);
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->RemoveLookup(aLookup);
    Changed();
}

// Single classes are left alone. The others are first taken out of the lookups and then deleted,
// provided the list holds them: a class from elsewhere loses just its uses.
void TOpenTypeFeatureSet::RemoveClass(TGlyphClass* aClass) {
    if (aClass->IsSingleClass()) return;
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->RemoveClass(aClass);
    const qsizetype index = fGlyphClasses->IndexOf(aClass);
    if (index >= 0) fGlyphClasses->DeleteClass(index);
}

// Walks backwards because deleting shifts the entries behind. Lookups release each class before it
// is deleted.
void TOpenTypeFeatureSet::DeleteEmptyGlyphClasses() {
    for (qsizetype i = fGlyphClasses->Count() - 1; i >= 0; --i) {
        TGlyphClass* glyphClass = fGlyphClasses->Items(i);
        if (!glyphClass->Empty()) continue;
        for (TAbstractFeatureSetLookup* lookup : *fLookups)
            lookup->RemoveClass(glyphClass);
        fGlyphClasses->DeleteClass(i);
    }
}

// Clears the pointers to aClass held by the attachment and filter lists and by the filter setting
// of each lookup. The temporary lookups are included, since they may become real ones later.
void TOpenTypeFeatureSet::ForgetClass(const TGlyphClass* aClass) {
    fAttachClasses->RemoveAll(aClass);
    fFilterClasses->RemoveAll(aClass);
    for (TFeatureSetLookupList* list : {fLookups.get(), fTempRevLookups.get()})
        for (TAbstractFeatureSetLookup* lookup : *list)
            if (lookup->FilterClass() == aClass) lookup->SetFilterClass(nullptr);
}

void TOpenTypeFeatureSet::BreakClass(TGlyphClass* aClass) {
    if (aClass->IsSingleClass()) return;
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->BreakClass(aClass);
}

void TOpenTypeFeatureSet::BreakReferencedClasses() {
    for (qsizetype i = fGlyphClasses->Count() - 1; i >= 0; --i)
        BreakClass(fGlyphClasses->Items(i));
}

// Sub-tables first: removing them is what can leave a lookup empty, and the second step then finds
// it.
void TOpenTypeFeatureSet::RemoveEmptyLookups() {
    fLookups->DeleteEmptySubTables();
    DeleteEmptyLookups();
}

// Goes through DeleteLookup, so features and calling lookups lose their references too. The
// backward walk keeps the indexes still to come valid.
void TOpenTypeFeatureSet::DeleteEmptyLookups() {
    for (qsizetype i = fLookups->Count() - 1; i >= 0; --i)
        if (fLookups->Items(i)->Empty()) DeleteLookup(fLookups->Items(i));
}

void TOpenTypeFeatureSet::DeleteMarkedGlyphs() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->DeleteMarkedGlyphs();
    fGlyphClasses->CleanClasses({gcfDeleteMarked});
    fAnchors->DeleteMarkedGlyphs();
}

void TOpenTypeFeatureSet::DeleteMaster(TFontMaster* aMaster) {
    fAnchors->DeleteMaster(aMaster);
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->DeleteMaster(aMaster);
}

// The feature variations go along with the layers, for they hold conditions on the axes.
void TOpenTypeFeatureSet::DeleteVarLayers() {
    fAnchors->DeleteVarLayers();
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->DeleteVarLayers();
    fVariations->Clear();
}

void TOpenTypeFeatureSet::DeleteVariation(TOpenTypeFeatureVariation* aVariation) {
    fVariations->Remove(aVariation);
    Changed();
}

void TOpenTypeFeatureSet::RemoveAnchorClass(TAnchorClass* aClass) {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            sub->RemoveAnchorClass(aClass);
}

void TOpenTypeFeatureSet::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            sub->ReplaceAnchorClass(aOld, aNew);
}

// Sub-tables and anchors let go of the class before the class list deletes it.
void TOpenTypeFeatureSet::DeleteAnchorClass(TAnchorClass* aClass) {
    RemoveAnchorClass(aClass);
    fAnchors->DeleteClassReferences(aClass);
    fAnchorClasses->DeleteClass(aClass);
}

// --- replacing, copying, comparing ------------------------------------------------------

void TOpenTypeFeatureSet::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                        TAbstractFeatureSetLookup* aNew, bool aRecursive,
                                        bool aSwap) {
    // Swapping gives the new lookup the old one's place in the order of application. Both lookups
    // must be in the list.
    if (aSwap) fLookups->Exchange(fLookups->IndexOf(aOld), fLookups->IndexOf(aNew));
    for (TOpenTypeFeature* feature : *fFeatures) {
        TFeatureSetLookupReferenceList& lookups = feature->Lookups();
        // The new lookup takes the old one's place in the feature: replacing A by C in A, B gives
        // C, B. If C is already there, A is just removed, so no feature names a lookup twice
        // through this.
        const qsizetype index = lookups.IndexOf(aOld);
        if (index < 0) continue;
        lookups.RemoveAll(aOld);
        if (!lookups.Contains(aNew)) lookups.Insert(std::min(index, lookups.Count()), aNew);
    }
    // Without aRecursive, lookups that call aOld go on calling it.
    if (aRecursive)
        for (TAbstractFeatureSetLookup* lookup : *fLookups)
            lookup->ReplaceLookup(aOld, aNew);
}

// Puts aNew in the place of aOld in each language system and passes the change to the variations.
// A language system that already has aNew just loses aOld. The old feature stays in the feature
// list and must be deleted separately if unwanted.
void TOpenTypeFeatureSet::ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
    auto replace = [&](TOpenTypeFeatureLanguage* aLanguage) {
        if (aLanguage == nullptr) return;
        TOpenTypeFeatureReferenceList& features = aLanguage->Features();
        const qsizetype index = features.IndexOf(aOld);
        if (index < 0) return;
        features.Delete(index);
        if (!features.Contains(aNew)) features.Insert(index, aNew);
    };
    for (TOpenTypeFeatureScript* script : *fScripts) {
        replace(script->DefaultLanguage());
        for (TOpenTypeFeatureLanguage* language : script->Languages())
            replace(language);
    }
    fVariations->ReplaceFeature(aOld, aNew);
}

// Rebuilds this set as a copy of aSource, whose IDs are numbered first because the copied
// references are matched through them. Old content goes users first, and the copy then runs from
// targets to users: anchor classes, glyph classes, lookups, features, scripts, variations, and at
// last the anchors. Changing that order would leave references with nothing to point to. The names
// of lookups that could not be copied are returned and also reported as a warning.
QStringList TOpenTypeFeatureSet::CopyFrom(TOpenTypeFeatureSet& aSource, bool aMerge) {
    BeginUpdate();
    aSource.RebuildIds();
    if (aMerge) {
        fAnchorClasses->Merge(*aSource.fAnchorClasses);
    } else {
        // The old anchors refer to the anchor classes replaced by the next step, so they go before
        // it.
        fAnchors->Clear();
        fAnchorClasses->Assign(*aSource.fAnchorClasses);
    }
    fVariations->Clear();
    fScripts->Clear();
    fFeatures->Clear();
    fLookups->Clear();
    fGlyphClasses->Assign(*aSource.fGlyphClasses);
    const QStringList dropped = fLookups->Assign(*aSource.fLookups);
    fFeatures->Assign(*aSource.fFeatures);
    fScripts->Assign(*aSource.fScripts);
    fFeatureParams->Assign(*aSource.fFeatureParams);
    fVariations->Assign(*aSource.fVariations);
    SetTablesRead(aSource.fDefinitionsTableRead, aSource.fPositioningTableRead);
    if (aMerge)
        fAnchors->Merge(*aSource.fAnchors);
    else
        fAnchors->Assign(*aSource.fAnchors);
    // The lookup copy renumbered the source's lookups onto their copies.
    aSource.RebuildIds();
    if (!dropped.isEmpty())
        TWarningCollector::AddFmt(
            QStringLiteral("Lookups of an unknown type were left out of the copy: %s"),
            {dropped.join(QStringLiteral(", "))});
    EndUpdate();
    return dropped;
}

QStringList TOpenTypeFeatureSet::AssignGY14(TOpenTypeFeatureSet& aSource) {
    return CopyFrom(aSource, false);
}

QStringList TOpenTypeFeatureSet::Merge(TOpenTypeFeatureSet& aSource) {
    // Only the anchors and anchor classes merge; everything else is replaced.
    return CopyFrom(aSource, true);
}

// Two sets are equal when each part gives the same project bytes, so a different order of lookups
// or features counts as a difference. Renumbering both sets first keeps stale IDs from looking
// like one; this is also why neither set is const. The comparison stops at the first part that
// differs.
bool TOpenTypeFeatureSet::EqualContent(TOpenTypeFeatureSet& aSource) {
    RebuildIds();
    aSource.RebuildIds();
    auto same = [](auto&& aWriteOwn, auto&& aWriteOther) {
        TMemoryStream own;
        TMemoryStream other;
        aWriteOwn(own);
        aWriteOther(other);
        return own.Bytes() == other.Bytes();
    };
    return same([&](TStream& s) { fAnchorClasses->SaveToStreamGY14(s); },
                [&](TStream& s) { aSource.fAnchorClasses->SaveToStreamGY14(s); }) &&
           same([&](TStream& s) { fAnchors->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fAnchors->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fGlyphClasses->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fGlyphClasses->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fFeatures->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fFeatures->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fScripts->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fScripts->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fFeatureParams->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fFeatureParams->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fVariations->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fVariations->SaveToProjectStream(s); }) &&
           same([&](TStream& s) { fLookups->SaveToProjectStream(s); },
                [&](TStream& s) { aSource.fLookups->SaveToProjectStream(s); });
}

// --- references, ids, glyph flags -------------------------------------------------------

void TOpenTypeFeatureSet::RebuildIds() {
    fScripts->RebuildIds();
    fFeatures->RebuildIds();
    fLookups->RebuildIds();
    fGlyphClasses->RebuildIds();
    fAnchorClasses->RebuildIds();
    fVariations->RebuildIds();
    if (fFontContainer != nullptr) fFontContainer->VariationAxes().RebuildIds();
}

// Anchor counts are not included; UpdateReferenceAnchorCounters clears those itself.
void TOpenTypeFeatureSet::ClearReferences() {
    fLookups->ClearReferences();
    fFeatures->ClearReferences();
    fGlyphClasses->ClearReferences();
}

void TOpenTypeFeatureSet::UpdateReferenceCounters() {
    CountReferencesButAnchors(*this);
    UpdateReferenceAnchorCounters();
}

void TOpenTypeFeatureSet::UpdateReferenceAnchorCounters() {
    fAnchors->ClearReferences();
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            sub->ReferenceAnchors();
}

void TOpenTypeFeatureSet::MarkGlyphFlags(bool aRecalcOTType) {
    // Each glyph's flags are its own: the glyphs are cleared side by side.
    if (fFontContainer != nullptr) {
        TFontContainer& font = *fFontContainer;
        RunInGroups(size_t(font.Count()), kGlyphsPerGroup, [&](size_t aIndex) {
            font.Items(qsizetype(aIndex))->DoFlagChange({}, {gfOTLFGPOS, gfOTLFGSUB});
        });
        // The lookups below raise the calculated types and component counts
        // from this start; without it the counts of earlier passes would stay.
        font.InitOTTypeCalc(aRecalcOTType);
    }
    // Fresh counts first, so that the marking can tell lookups reachable from scripts or
    // variations from unused ones.
    fLookups->ClearReferences();
    fScripts->ReferenceLookups();
    fVariations->ReferenceLookups();
    // A pass may mark glyphs that let another lookup go further in the next one, so passes repeat
    // until one reports 0.
    while (fLookups->MarkGlyphFlags() > 0) {
    }
}

// --- masters ----------------------------------------------------------------------------

void TOpenTypeFeatureSet::ForceDefault(TFontMaster* aMaster) {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->ForceDefault(aMaster);
    fAnchors->ForceDefault(aMaster);
}

void TOpenTypeFeatureSet::ForceIntersections() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->ForceIntersections();
    fAnchors->ForceIntersections();
}

void TOpenTypeFeatureSet::Reinterpolate(TFontMaster* aMaster) {
    fAnchors->Reinterpolate(aMaster);
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->Reinterpolate(aMaster);
}

// Lookups of the two sets are paired by name and type, not by position. The first match takes the
// values and ends the search, and source lookups without a partner are skipped. Within one type,
// lookup names should therefore be unique and equal in both sets.
void TOpenTypeFeatureSet::ImportMaster(TFontMaster* aDstMaster,
                                       const TOpenTypeFeatureSet& aSrcFeatureSet,
                                       TFontMaster* aSrcMaster) {
    fAnchors->ImportMaster(aDstMaster, *aSrcFeatureSet.fAnchors, aSrcMaster);
    for (TAbstractFeatureSetLookup* source : *aSrcFeatureSet.fLookups)
        for (TAbstractFeatureSetLookup* lookup : *fLookups)
            if (lookup->Name() == source->Name() &&
                lookup->GetLookupType() == source->GetLookupType()) {
                lookup->ImportMaster(aDstMaster, *source, aSrcMaster);
                break;
            }
}

// --- naming and ordering ----------------------------------------------------------------

void TOpenTypeFeatureSet::ForceValidNames() {
    fFeatures->ForceValidNames();
    fLookups->ForceValidNames();
    fGlyphClasses->ForceValidNames();
    fAnchorClasses->ForceValidNames();
}

void TOpenTypeFeatureSet::CreatePrettyNamesEx(bool aForce, bool aSort) {
    if (aSort) {
        fScripts->SortByName();
        fScripts->SortScriptLanguagesByName();
        fFeatures->SortByNaturalName();
    }
    fFeatures->CreatePrettyNames(aForce);
    fLookups->CreatePrettyNames(aForce);
}

void TOpenTypeFeatureSet::SortLookupItems() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->SortItems();
}

void TOpenTypeFeatureSet::AutoClass() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->AutoClass();
    Changed();
}

// Brings each feature's references into the order of fLookups, the order in which a layout engine
// applies them whatever the feature says.
void TOpenTypeFeatureSet::ForceFeatureLookupOrder() {
    for (TOpenTypeFeature* feature : *fFeatures)
        feature->Lookups().ForceFeatureLookupOrder(*fLookups);
}

// --- passes -----------------------------------------------------------------------------

void TOpenTypeFeatureSet::PrepareForGlyphDeletion() {
    RebuildIds();
    fGlyphClasses->CalculateClassDeletionFlags();
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->CalculateDeletionFlags();
}

void TOpenTypeFeatureSet::ResolveReferences(const TFeatureSetLookupReferenceList* aLookupList) {
    fLookups->ResolveLookupReferences(aLookupList);
}

// Taking the first entry each time keeps the temporary lookups in their order behind the existing
// ones. Ownership moves with them, and the temporary list ends empty.
void TOpenTypeFeatureSet::MoveRevToActualLookups() {
    while (!fTempRevLookups->IsEmpty())
        fLookups->Add(fTempRevLookups->ExtractAt(0));
}

// The bracket turns the optimizer's many edits into one recount at the end; the two passes below
// do the same.
void TOpenTypeFeatureSet::PrepareAfterLoad() {
    BeginUpdate();
    TOpenTypeFeatureSetOptimizer(this).OptimizeAfterFontLoad();
    EndUpdate();
}

void TOpenTypeFeatureSet::PrepareAfterCompile() {
    BeginUpdate();
    TOpenTypeFeatureSetOptimizer(this).OptimizeAfterFontCompile();
    EndUpdate();
}

QStringList TOpenTypeFeatureSet::PrepareBeforeSplit() {
    BeginUpdate();
    // Kept as a variable, unlike in the passes above, because the names of the emptied lookups are
    // read from it after the update has closed.
    TOpenTypeFeatureSetOptimizer optimizer(this);
    optimizer.OptimizeBeforeSplit();
    optimizer.LogString(QStringLiteral("OptimizeBeforeSplit -> fFeatureSet.EndUpdate"));
    EndUpdate();
    return optimizer.EmptiedLookups();
}

void TOpenTypeFeatureSet::CleanUp() {
    TOpenTypeFeatureSetOptimizer(this).OptimizeGeneric();
}

void TOpenTypeFeatureSet::OptimizeAfterGenerate() {
    BeginUpdate();
    fFeatures->SortByTag();
    fScripts->SortByTag();
    TOpenTypeFeatureSetOptimizer(this).OptimizeForSave();
    EndUpdate();
}

void TOpenTypeFeatureSet::PrepareForSave() {
    // What breaking pair sub-tables into glyph pairs grows is reported once.
    TGlyphPairGrowthReport growth;
    BeginUpdate();
    // The OpenType script and feature lists are ordered by tag, so both are sorted before the rest
    // is prepared.
    fFeatures->SortByTag();
    fScripts->SortByTag();
    TOpenTypeFeatureSetOptimizer(this).OptimizeForSave();
    fVariations->PrepareForFontSave();
    // The optimizer may have changed the class list, so the classes get fresh numbers before the
    // lookups prepare themselves.
    fGlyphClasses->RebuildIds();
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->PrepareForFontSave();
    // A sub-table too large for its offsets splits, inserting the new part
    // behind itself; walking by index prepares that part in turn.
    for (TAbstractFeatureSetLookup* lookup : *fLookups) {
        TFeatureSetLookupSubList& subs = lookup->SubTables();
        for (qsizetype i = 0; i < subs.Count(); ++i)
            subs.Items(i)->PrepareForSave();
    }
    // Splitting and optimizing may have changed the lists since the last numbering, so everything
    // is numbered again for the writer.
    RebuildIds();
    EndUpdate();
}

// Cuts the ranges of variations until those that overlapped lie side by side, each piece carrying
// the lookups of all variations that covered it. Font software applies the first variation whose
// conditions match, so without this the later one of an overlapping pair would have no effect in
// the common range. The first loop cuts pair by pair and axis by axis; the second merges
// variations that ended up with equal conditions.
void TOpenTypeFeatureSet::SplitOverlappingVariations() {
    constexpr double kTolerance = 1e-7;
    // Bounds closer than the tolerance count as equal, so rounding does not create slivers of a
    // range.
    auto same = [](double a, double b) { return std::abs(a - b) < kTolerance; };
    // X receives Y's lookups: those of Y's first replacement feature join X's.
    auto receive = [](TOpenTypeFeatureVariation* aX, const TOpenTypeFeatureVariation* aY) {
        if (aX->Substitutions().IsEmpty() || aY->Substitutions().IsEmpty()) return;
        TOpenTypeFeature* target = aX->Substitutions()[0]->FeatureTo();
        for (TAbstractFeatureSetLookup* lookup : aY->Substitutions()[0]->FeatureTo()->Lookups())
            target->Lookups().Add(lookup);
    };
    // Gives the part of aS from aLo to aHi on one axis to a variation of its own, keeping the
    // conditions on the other axes. Callers run it before aS receives the other variation's
    // lookups; otherwise the piece outside the common range would get them too.
    auto splitOff = [&](TOpenTypeFeatureVariation* aS, const TVariationAxis* aAxis, double aLo,
                        double aHi) {
        if (aS->Substitutions().IsEmpty()) return;
        TVarConditions copy(this);
        copy.Assign(aS->Conditions());
        if (TVarCondition* condition = copy.FindByAxis(aAxis)) {
            condition->SetMin(aLo);
            condition->SetMax(aHi);
        }
        // A variation with exactly these conditions is reused, so that one range does not get two
        // entries.
        TOpenTypeFeatureVariation* target = fVariations->FindByConditions(copy);
        if (target == nullptr) {
            target = fVariations->AddVariation();
            target->Conditions().Assign(copy);
            const TVarFeatureSubstitution* first = aS->Substitutions()[0];
            // A new feature with the same tag, so lookups added to the piece later do not reach
            // the variation it was cut from.
            TOpenTypeFeature* feature = AddFeature(first->FeatureTo()->Tag(), false);
            fFeatures->ForceUniqueName(feature);
            target->Substitutions().AddSubstitution(first->FeatureFrom(), feature);
        }
        receive(target, aS);
    };
    if (fFontContainer != nullptr) {
        TVariationAxes& axes = fFontContainer->VariationAxes();
        // The counts are read anew on each round, so variations added by splitOff are compared as
        // well.
        for (qsizetype i = 0; i < fVariations->Count(); ++i)
            for (qsizetype j = i + 1; j < fVariations->Count(); ++j)
                for (TVariationAxis* axis : axes) {
                    TOpenTypeFeatureVariation* p = fVariations->Items(i);
                    TOpenTypeFeatureVariation* q = fVariations->Items(j);
                    TVarCondition* c = p->Conditions().FindByAxis(axis);
                    TVarCondition* d = q->Conditions().FindByAxis(axis);
                    // An axis that one of the two does not limit is not cut.
                    if (c == nullptr || d == nullptr || !c->Overlaps(*d)) continue;
                    const double cMin = c->Min();
                    const double cMax = c->Max();
                    const double dMin = d->Min();
                    const double dMax = d->Max();
                    if (same(cMin, dMin)) {
                        if (same(cMax, dMax)) continue;
                        // Both start together: with c 0 to 0.5 and d 0 to 1, d becomes 0.5 to 1,
                        // and p, now alone on 0 to 0.5, receives q's lookups.
                        if (dMax > cMax) {
                            d->SetMin(cMax);
                            receive(p, q);
                        } else {
                            c->SetMin(dMax);
                            receive(q, p);
                        }
                    } else if (dMin > cMin) {
                        // c starts first and both end together: with c 0 to 1 and d 0.5 to 1, c
                        // shrinks to 0 to 0.5 and q receives p's lookups for the common part.
                        if (same(cMax, dMax)) {
                            c->SetMax(dMin);
                            receive(q, p);
                        } else if (dMax > cMax) {
                            // A true crossing: with c 0 to 0.6 and d 0.4 to 1, the piece 0.6 to 1
                            // is split off with q's lookups, d becomes 0.4 to 0.6 and c 0 to 0.4.
                            // q then holds both sets of lookups for the middle.
                            splitOff(q, axis, cMax, dMax);
                            d->SetMax(cMax);
                            c->SetMax(dMin);
                            receive(q, p);
                        } else {
                            // d lies inside c: with c 0 to 1 and d 0.4 to 0.6, the end 0.6 to 1 is
                            // split off from p, c keeps 0 to 0.4, and q receives p's lookups for
                            // the middle.
                            splitOff(p, axis, dMax, cMax);
                            c->SetMax(dMin);
                            receive(q, p);
                        }
                    } else {
                        // From here on d starts first, and the three cases mirror those above: d
                        // keeps the part before c, and p receives q's lookups for the common part.
                        if (same(cMax, dMax)) {
                            d->SetMax(cMin);
                            receive(p, q);
                        } else if (dMax > cMax) {
                            splitOff(q, axis, cMax, dMax);
                            d->SetMax(cMin);
                            receive(p, q);
                        } else {
                            // With c 0.4 to 1 and d 0 to 0.6, the end 0.6 to 1 is split off from
                            // p, c becomes 0.4 to 0.6 and d 0 to 0.4.
                            splitOff(p, axis, dMax, cMax);
                            c->SetMax(dMax);
                            d->SetMax(cMin);
                            receive(p, q);
                        }
                    }
                }
    }
    // The earlier of two variations with equal conditions takes over the lookups and the later one
    // goes. The inner loop runs backwards so that deleting skips no entry.
    for (qsizetype i = 0; i < fVariations->Count(); ++i)
        for (qsizetype j = fVariations->Count() - 1; j > i; --j)
            if (fVariations->Items(j)->Conditions().Matches(fVariations->Items(i)->Conditions())) {
                receive(fVariations->Items(i), fVariations->Items(j));
                fVariations->Delete(j);
            }
    Changed();
}

void TOpenTypeFeatureSet::Optimize() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->Optimize();
    Changed();
}

void TOpenTypeFeatureSet::CheckRanges() {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->CheckRanges();
    Changed();
}

// --- project and undo streams -----------------------------------------------------------

void TOpenTypeFeatureSet::SaveToProjectStreamEx(TStream& aStream) {
    // The version stands in front of the section table, and the offsets in that table count from
    // behind it.
    WriteInteger(aStream, kFeatureSetStreamVersion);
    SaveToProjectStreamRecent(aStream);
}

// The version picks the reader: 12 has a table of section offsets, 11 the same parts in fixed
// sequence, and 2 to 10 the older form without anchors and variations. Other numbers, such as 1 or
// 13, raise an error before anything in the set is changed.
void TOpenTypeFeatureSet::LoadFromProjectStreamEx(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    if (version == 12)
        LoadFromProjectStreamRecent(aStream);
    else if (version == 11)
        LoadFromProjectStreamGY14(aStream);
    else if (version >= 2 && version <= 10)
        LoadFromProjectStreamGY13(aStream, version);
    else
        RaiseError(QStringLiteral("Unsupported OpenType feature format %.8x"), {version});
}

// Reserves the offset table with zeros, writes the sections and then returns to fill in the real
// offsets. These count from the table's start, so the first section written has offset 4 * 8 = 32,
// and an absent one keeps 0.
void TOpenTypeFeatureSet::SaveToProjectStreamRecent(TStream& aStream) {
    RebuildIds();
    const int64_t table = aStream.Position();
    std::array<int32_t, secCount> offsets{};
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    auto section = [&](TSection aSection, bool aPresent, auto&& aWrite) {
        if (!aPresent) return;
        offsets[aSection] = int32_t(uint32_t(aStream.Position() - table));
        aWrite();
    };
    section(secAnchorClasses, !fAnchorClasses->IsEmpty(),
            [&] { fAnchorClasses->SaveToStreamGY14(aStream); });
    section(secAnchors, !fAnchors->IsEmpty(), [&] { fAnchors->SaveToProjectStream(aStream); });
    section(secGlyphClasses, !fGlyphClasses->IsEmpty(),
            [&] { fGlyphClasses->SaveToProjectStream(aStream); });
    section(secLookups, !fLookups->IsEmpty(), [&] { fLookups->SaveToProjectStream(aStream); });
    section(secFeatures, !fFeatures->IsEmpty(), [&] { fFeatures->SaveToProjectStream(aStream); });
    section(secScripts, !fScripts->IsEmpty(), [&] { fScripts->SaveToProjectStream(aStream); });
    // Written even when there are no parameters, unlike the other sections.
    section(secFeatureParams, true, [&] { fFeatureParams->SaveToProjectStream(aStream); });
    section(secVariations, !fVariations->IsEmpty(),
            [&] { fVariations->SaveToProjectStream(aStream); });
    const int64_t end = aStream.Position();
    aStream.SetPosition(table);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    // Back behind the last section, so whatever the caller writes next does not overwrite this
    // data.
    aStream.SetPosition(end);
}

// Replaces the whole set, anchors included. The set is cleared before the offset table is read, so
// a failing load does not bring the old content back.
void TOpenTypeFeatureSet::LoadFromProjectStreamRecent(TStream& aStream) {
    Clear(true);
    const int64_t table = aStream.Position();
    CheckAvailable(aStream, 4 * secCount);
    std::array<int32_t, secCount> offsets{};
    for (int32_t& offset : offsets)
        offset = ReadInteger(aStream);
    BeginUpdate();
    try {
        auto seek = [&](TSection aSection) {
            const int64_t offset = offsets[aSection];
            // 0 marks an absent section, whose part stays empty as Clear left it.
            if (offset <= 0) return false;
            // A section can begin no earlier than behind the 32 bytes of the table and no later
            // than the end of the stream: an offset of 8 raises the error.
            if (offset < 4 * secCount || table + offset > aStream.Size())
                RaiseError(QStringLiteral("Feature set data corrupted: section offset %d"),
                           {int32_t(offset)});
            aStream.SetPosition(table + offset);
            return true;
        };
        // The sections are read with targets before users: anchors after their classes, features
        // with the lookup list at hand, scripts with the feature list, variations last. The
        // offsets allow any order in the stream, but not here.
        if (seek(secAnchorClasses)) fAnchorClasses->LoadFromStreamGY14(aStream);
        if (seek(secAnchors)) fAnchors->LoadFromStreamGY14(aStream);
        if (seek(secGlyphClasses))
            fGlyphClasses->LoadFromProjectStream(aStream, kFeatureSetStreamVersion);
        if (seek(secLookups)) fLookups->LoadFromProjectStream(aStream, kFeatureSetStreamVersion);
        if (seek(secFeatures))
            fFeatures->LoadFromProjectStream(aStream, kFeatureSetStreamVersion, *fLookups);
        if (seek(secScripts)) fScripts->LoadFromProjectStream(aStream, *fFeatures);
        if (seek(secFeatureParams)) fFeatureParams->LoadFromProjectStream(aStream);
        if (seek(secVariations)) fVariations->LoadFromProjectStream(aStream);
    } catch (...) {
        // Lowers the counter without EndUpdate, whose recount would walk a half-read set. Without
        // it the counter would stay raised, and no later change would recount.
        --fUpdateCount;
        throw;
    }
    EndUpdate();
}

// Anchors and anchor classes are not part of this form, and those in the set stay untouched.
void TOpenTypeFeatureSet::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    BeginUpdate();
    try {
        // These projects hold no variations; those of the set would point
        // into the feature list that is read anew.
        fVariations->Clear();
        fGlyphClasses->LoadFromProjectStream(aStream, aVersion);
        fLookups->LoadFromProjectStream(aStream, aVersion);
        fFeatures->LoadFromProjectStream(aStream, aVersion, *fLookups);
        fScripts->LoadFromProjectStream(aStream, *fFeatures);
        // Versions 2 to 8 hold no parameters, and those of the set then stay as they are.
        if (aVersion >= 9) fFeatureParams->LoadFromProjectStreamOld(aStream);
    } catch (...) {
        --fUpdateCount;
        throw;
    }
    EndUpdate();
}

// Writes the parts back to back, with neither version nor offsets, for LoadFromProjectStreamGY14.
// Both must keep the same sequence, since nothing in the stream marks where a part begins.
void TOpenTypeFeatureSet::SaveToProjectStream(TStream& aStream) {
    RebuildIds();
    fAnchorClasses->SaveToStreamGY14(aStream);
    fAnchors->SaveToProjectStream(aStream);
    fGlyphClasses->SaveToProjectStream(aStream);
    fLookups->SaveToProjectStream(aStream);
    fFeatures->SaveToProjectStream(aStream);
    fScripts->SaveToProjectStream(aStream);
    fFeatureParams->SaveToProjectStream(aStream);
    fVariations->SaveToProjectStream(aStream);
}

// Reads each part from where the one before stopped, passing 11 to the lists whose form depends on
// the version.
void TOpenTypeFeatureSet::LoadFromProjectStreamGY14(TStream& aStream) {
    Clear(true);
    BeginUpdate();
    try {
        fAnchorClasses->LoadFromStreamGY14(aStream);
        fAnchors->LoadFromStreamGY14(aStream);
        fGlyphClasses->LoadFromProjectStream(aStream, 11);
        fLookups->LoadFromProjectStream(aStream, 11);
        fFeatures->LoadFromProjectStream(aStream, 11, *fLookups);
        fScripts->LoadFromProjectStream(aStream, *fFeatures);
        fFeatureParams->LoadFromProjectStream(aStream);
        fVariations->LoadFromProjectStream(aStream);
    } catch (...) {
        --fUpdateCount;
        throw;
    }
    EndUpdate();
}

// The flags computed by PrepareForGlyphDeletion must be up to date before the parts write their
// undo data. No lookup count is written at this level, so the data has to be read back into a set
// with the same lookups in the same order.
void TOpenTypeFeatureSet::SaveToUndoStream(TStream& aStream) {
    PrepareForGlyphDeletion();
    fGlyphClasses->SaveToUndoStream(aStream);
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->SaveToUndoStream(aStream);
    fAnchors->SaveToUndoStream(aStream);
}

// Follows the sequence of SaveToUndoStream: classes, lookups, anchors.
void TOpenTypeFeatureSet::LoadFromUndoStream(TStream& aStream) {
    fGlyphClasses->LoadFromUndoStream(aStream);
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->LoadFromUndoStream(aStream);
    fAnchors->LoadFromUndoStream(aStream);
}

// Stores what the lookups and anchors hold for the masters; glyph classes are left out, and
// numbering the parts is enough preparation.
void TOpenTypeFeatureSet::SaveToUndoStreamMasters(TStream& aStream) {
    RebuildIds();
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->SaveToUndoStreamMasters(aStream);
    fAnchors->SaveToUndoStreamMasters(aStream);
}

void TOpenTypeFeatureSet::LoadFromUndoStreamMasters(TStream& aStream) {
    for (TAbstractFeatureSetLookup* lookup : *fLookups)
        lookup->LoadFromUndoStreamMasters(aStream);
    fAnchors->LoadFromUndoStreamMasters(aStream);
}

// --- font tables -----------------------------------------------------------------------

void TOpenTypeFeatureSet::SaveToFontStream(TStream& aStream) {
    if (!ProgramSettings().FontExportCompressOTLF) {
        // A sub-table whose parts lie too far apart in the plain storage may
        // fit when repeated parts are stored once: that is written instead.
        TMemoryStream plain;
        bool fits = true;
        try {
            TOpenTypeFeatureSetWriter writer(this);
            writer.SaveToStream(plain);
        } catch (const TableOptimizerOffsetException&) {
            fits = false;
        }
        if (fits) {
            aStream.WriteBytes(plain.Bytes());
            return;
        }
    }
    // A new writer, so nothing from a failed plain attempt is carried over.
    TOpenTypeFeatureSetWriter writer(this);
    writer.SetCompactStorage(true);
    writer.SaveToStream(aStream);
}

void TOpenTypeFeatureSet::SaveToFontGDEFStream(TStream& aStream) {
    TGDEFOpenTypeFeatureSetWriter writer(this);
    writer.SaveToStream(aStream);
}

}  // namespace qm
