/*
 * Keeps a font's layout features in a tree of scripts, each with language systems that each list
 * the features they use. A script holds its default language apart from its list of languages, so
 * work on a whole script handles that one first, if there is one, and then the list. Calls on the
 * script list fan out to each script, from there to each language, and end in the language's
 * feature list. Loading follows the same path and hands one feature list down to every language,
 * while saving writes the fields in the order in which loading reads them.
 */
#include "layout/featureset/Scripts.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Tag zero stands for the default language: a script's methods compare against it to choose
// between fDefaultLanguage and fLanguages. It also serves as the initial tag of languages whose
// real tag is about to be read.
constexpr TOpenTypeLanguageTag kDefaultLanguageTag(uint32_t(0));

}  // namespace

// --- language systems ---------------------------------------------------------------

QString TOpenTypeFeatureLanguage::DisplayName() const {
    if (IsDefault()) return QStringLiteral("Default");
    // FindByDisplayName compares against this whole text, tag in parentheses included, so a change
    // of the format also changes which names are found.
    return LanguageTagToName(fTag) + QStringLiteral(" (") + LanguageTagToStr(fTag) + u')';
}

bool TOpenTypeFeatureLanguage::ContainsFeature(const TOpenTypeFeatureTagRec& aTag) const {
    return fFeatures.FindByTag(aTag) != nullptr;
}

void TOpenTypeFeatureLanguage::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    // The cast is unchecked: aObject must be a TOpenTypeFeatureLanguage.
    const auto& source = static_cast<const TOpenTypeFeatureLanguage&>(aObject);
    fTag = source.fTag;
    fFeatures.Assign(source.fFeatures);
}

// Object record, tag, features: LoadFromProjectStream reads them in this order, so both must
// change together.
void TOpenTypeFeatureLanguage::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteObjectRecord(aStream);
    WriteLongWord(aStream, fTag.Signature);
    fFeatures.SaveToProjectStream(aStream);
}

void TOpenTypeFeatureLanguage::LoadFromProjectStream(TStream& aStream,
                                                     const TOpenTypeFeatureList& aFeatures) {
    Clear();
    ReadObjectRecord(aStream);
    fTag = TOpenTypeLanguageTag(TOpenTypeTag(ReadLongWord(aStream)));
    fFeatures.LoadFromProjectStream(aStream, aFeatures);
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByTag(
    const TOpenTypeLanguageTag& aTag) const {
    for (TOpenTypeFeatureLanguage* language : *this)
        if (language->Tag() == aTag) return language;
    return nullptr;
}

// Returns the first language with the tag or appends a new one. Tag zero gets no special treatment
// here; TOpenTypeFeatureScript::ForceLanguage diverts it before it reaches the list.
TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::ForceByEnum(
    const TOpenTypeLanguageTag& aTag) {
    if (TOpenTypeFeatureLanguage* found = FindByTag(aTag)) return found;
    return AddNew<TOpenTypeFeatureLanguage>(FeatureSet(), this, aTag);
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByDisplayName(
    const QString& aName) const {
    for (TOpenTypeFeatureLanguage* language : *this)
        if (language->DisplayName() == aName) return language;
    return nullptr;
}

// Each language is made anew for this list's feature set and then filled from its source. The list
// is emptied first, so aSource must be a different list.
void TOpenTypeFeatureLanguageList::Assign(const TOpenTypeFeatureLanguageList& aSource) {
    Clear();
    for (TOpenTypeFeatureLanguage* source : aSource)
        AddNew<TOpenTypeFeatureLanguage>(FeatureSet(), this, source->Tag())->Assign(source);
}

void TOpenTypeFeatureLanguageList::DeleteEmptyLanguages() {
    // Runs backwards because a deletion shifts only the items behind it, which have been visited
    // already.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Empty()) Delete(i);
}

void TOpenTypeFeatureLanguageList::ReferenceFeatures() {
    for (TOpenTypeFeatureLanguage* language : *this)
        language->ReferenceFeatures();
}

void TOpenTypeFeatureLanguageList::ReferenceLookups(bool aIncludeRev) {
    for (TOpenTypeFeatureLanguage* language : *this)
        language->ReferenceLookups(aIncludeRev);
}

void TOpenTypeFeatureLanguageList::RemoveFeature(TOpenTypeFeature* aFeature) {
    for (TOpenTypeFeatureLanguage* language : *this)
        language->RemoveFeature(aFeature);
}

// The order is that of the tag signatures under TagLess, not of the display names.
void TOpenTypeFeatureLanguageList::SortByName() {
    Sort([](const TOpenTypeFeatureLanguage* a, const TOpenTypeFeatureLanguage* b) {
        return TagLess(a->Tag().Signature, b->Tag().Signature);
    });
}

void TOpenTypeFeatureLanguageList::LoadFromProjectStream(TStream& aStream,
                                                         const TOpenTypeFeatureList& aFeatures) {
    Clear();
    // A record holds at least its object record, its tag and its feature count.
    const int32_t count = ReadRecordCount(aStream, 16);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TOpenTypeFeatureLanguage>(FeatureSet(), this, kDefaultLanguageTag)
            ->LoadFromProjectStream(aStream, aFeatures);
}

// --- scripts ----------------------------------------------------------------------

TOpenTypeFeatureScript::TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet,
                                               const TOpenTypeScriptTag& aTag)
    : TAbstractFeatureSetObject(aFeatureSet), fLanguages(aFeatureSet, this), fTag(aTag) {}

TOpenTypeFeatureScript::~TOpenTypeFeatureScript() = default;

QString TOpenTypeFeatureScript::DisplayName() const {
    return ScriptTagToName(fTag) + QStringLiteral(" (") + ScriptTagToStr(fTag) + u')';
}

// Drops the default language along with the list but leaves fTag as it was; Assign and
// LoadFromProjectStream set the tag themselves afterwards.
void TOpenTypeFeatureScript::Clear() {
    TAbstractFeatureSetObject::Clear();
    fLanguages.Clear();
    fDefaultLanguage.reset();
}

// Doesn't look for an existing language. A second default language replaces and frees the first,
// so earlier pointers to it become invalid, and any other tag is appended even when the list has
// it already. ForceLanguage is the call that reuses what is there.
TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::AddLanguage(const TOpenTypeLanguageTag& aTag) {
    if (aTag == kDefaultLanguageTag) {
        fDefaultLanguage =
            std::make_unique<TOpenTypeFeatureLanguage>(FeatureSet(), &fLanguages, aTag);
        return fDefaultLanguage.get();
    }
    return fLanguages.AddNew<TOpenTypeFeatureLanguage>(FeatureSet(), &fLanguages, aTag);
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::ForceLanguage(const TOpenTypeLanguageTag& aTag) {
    if (aTag == kDefaultLanguageTag)
        return fDefaultLanguage ? fDefaultLanguage.get() : AddLanguage(aTag);
    return fLanguages.ForceByEnum(aTag);
}

bool TOpenTypeFeatureScript::ContainsLanguage(const TOpenTypeLanguageTag& aTag) const {
    if (aTag == kDefaultLanguageTag) return fDefaultLanguage != nullptr;
    return fLanguages.FindByTag(aTag) != nullptr;
}

bool TOpenTypeFeatureScript::ContainsFeature(const TOpenTypeFeature* aFeature) const {
    if (fDefaultLanguage && fDefaultLanguage->Features().Contains(aFeature)) return true;
    for (TOpenTypeFeatureLanguage* language : fLanguages)
        if (language->Features().Contains(aFeature)) return true;
    return false;
}

// True only when aLanguage is this script's default language, which is then freed, so the caller's
// pointer is dead afterwards. The null test matters: without it, a null argument would equal the
// empty fDefaultLanguage of a script that has none and report a deletion.
bool TOpenTypeFeatureScript::DeleteDefaultLanguage(const TOpenTypeFeatureLanguage* aLanguage) {
    if (aLanguage == nullptr || fDefaultLanguage.get() != aLanguage) return false;
    fDefaultLanguage.reset();
    return true;
}

void TOpenTypeFeatureScript::Assign(const TOpenTypeFeatureScript& aSource) {
    Clear();
    SetName(aSource.Name());
    SetComment(aSource.Comment());
    fTag = aSource.fTag;
    fLanguages.Assign(aSource.fLanguages);
    // Clear has removed the old default language, so a source without one leaves this script
    // without one too.
    if (aSource.fDefaultLanguage)
        AddLanguage(aSource.fDefaultLanguage->Tag())->Assign(aSource.fDefaultLanguage.get());
}

void TOpenTypeFeatureScript::DeleteEmptyLanguages() {
    if (fDefaultLanguage && fDefaultLanguage->Empty()) fDefaultLanguage.reset();
    fLanguages.DeleteEmptyLanguages();
}

void TOpenTypeFeatureScript::ReferenceFeatures() {
    if (fDefaultLanguage) fDefaultLanguage->ReferenceFeatures();
    fLanguages.ReferenceFeatures();
}

void TOpenTypeFeatureScript::ReferenceLookups(bool aIncludeRev) {
    if (fDefaultLanguage) fDefaultLanguage->ReferenceLookups(aIncludeRev);
    fLanguages.ReferenceLookups(aIncludeRev);
}

void TOpenTypeFeatureScript::RemoveFeature(TOpenTypeFeature* aFeature) {
    if (fDefaultLanguage) fDefaultLanguage->RemoveFeature(aFeature);
    fLanguages.RemoveFeature(aFeature);
}

// Works directly on the feature lists with RemoveAll, whereas RemoveFeature goes through each
// language's own RemoveFeature.
void TOpenTypeFeatureScript::RemoveAllFeature(const TOpenTypeFeature* aFeature) {
    if (fDefaultLanguage) fDefaultLanguage->Features().RemoveAll(aFeature);
    for (TOpenTypeFeatureLanguage* language : fLanguages)
        language->Features().RemoveAll(aFeature);
}

// The integer after the tag tells the reader whether a default language record follows: 1 with
// one, 0 without. No object record is written for the script itself, unlike for a language.
void TOpenTypeFeatureScript::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteLongWord(aStream, fTag.Signature);
    WriteInteger(aStream, fDefaultLanguage ? 1 : 0);
    if (fDefaultLanguage) fDefaultLanguage->SaveToProjectStreamGY14(aStream);
    fLanguages.SaveToProjectStream(aStream);
}

void TOpenTypeFeatureScript::LoadFromProjectStream(TStream& aStream,
                                                   const TOpenTypeFeatureList& aFeatures) {
    Clear();
    fTag = TOpenTypeScriptTag(TOpenTypeTag(ReadLongWord(aStream)));
    const int32_t flags = ReadInteger(aStream);
    // Only the lowest bit counts; other bits are ignored. The default language's record must be
    // consumed here, before the list, or the list's count would be read from the wrong position.
    if (flags & 1) AddLanguage(kDefaultLanguageTag)->LoadFromProjectStream(aStream, aFeatures);
    fLanguages.LoadFromProjectStream(aStream, aFeatures);
}

// --- the script list ------------------------------------------------------------------

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByTag(
    const TOpenTypeScriptTag& aTag) const {
    for (TOpenTypeFeatureScript* script : *this)
        if (script->Tag() == aTag) return script;
    return nullptr;
}

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::ForceByEnum(const TOpenTypeScriptTag& aTag) {
    if (TOpenTypeFeatureScript* found = FindByTag(aTag)) return found;
    return AddNew<TOpenTypeFeatureScript>(FeatureSet(), aTag);
}

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByDisplayName(const QString& aName) const {
    for (TOpenTypeFeatureScript* script : *this)
        if (script->DisplayName() == aName) return script;
    return nullptr;
}

void TOpenTypeFeatureScriptList::Assign(const TOpenTypeFeatureScriptList& aSource) {
    Clear();
    for (TOpenTypeFeatureScript* source : aSource)
        AddNew<TOpenTypeFeatureScript>(FeatureSet(), source->Tag())->Assign(*source);
    // Comes last, once all the copied scripts are in the list.
    RebuildIds();
}

void TOpenTypeFeatureScriptList::DeleteEmptyLanguages() {
    for (TOpenTypeFeatureScript* script : *this)
        script->DeleteEmptyLanguages();
}

// Judges each script by its own Empty() and prunes no languages itself; that is the separate
// DeleteEmptyLanguages pass.
void TOpenTypeFeatureScriptList::DeleteEmptyScripts() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Empty()) Delete(i);
}

void TOpenTypeFeatureScriptList::ReferenceFeatures() {
    for (TOpenTypeFeatureScript* script : *this)
        script->ReferenceFeatures();
}

// For the whole list aIncludeRev is always true; a caller that needs it false has to go through
// the single scripts.
void TOpenTypeFeatureScriptList::ReferenceLookups() {
    for (TOpenTypeFeatureScript* script : *this)
        script->ReferenceLookups(true);
}

void TOpenTypeFeatureScriptList::RemoveFeature(TOpenTypeFeature* aFeature) {
    for (TOpenTypeFeatureScript* script : *this)
        script->RemoveFeature(aFeature);
}

void TOpenTypeFeatureScriptList::SortByName() {
    Sort([](const TOpenTypeFeatureScript* a, const TOpenTypeFeatureScript* b) {
        return TagLess(a->Tag().Signature, b->Tag().Signature);
    });
}

void TOpenTypeFeatureScriptList::SortScriptLanguagesByName() {
    for (TOpenTypeFeatureScript* script : *this)
        script->Languages().SortByName();
}

void TOpenTypeFeatureScriptList::LoadFromProjectStream(TStream& aStream,
                                                       const TOpenTypeFeatureList& aFeatures) {
    Clear();
    // The smallest script record takes 12 bytes: 4 for the tag, 4 for the default language flag
    // and 4 for the count of an empty language list. The figure has to follow any change to
    // SaveToProjectStreamGY14.
    const int32_t count = ReadRecordCount(aStream, 12);
    Reserve(count);
    // The zero tag is a placeholder that the script's own LoadFromProjectStream overwrites with
    // the stored one.
    for (int32_t i = 0; i < count; ++i)
        AddNew<TOpenTypeFeatureScript>(FeatureSet(), TOpenTypeScriptTag(uint32_t(0)))
            ->LoadFromProjectStream(aStream, aFeatures);
}

}  // namespace qm
