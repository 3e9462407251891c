/*
 * Implements features, the set's owning list of them and lists that refer to them: search,
 * comparison, copying, naming, sorting and the project stream. Features and reference lists point
 * at objects they do not own and map between sets or out of a stream by id, where an id is a
 * position in the target list. This sets the order of work: lookups must be in place before
 * features are assigned or loaded, and features before the lists that refer to them. Names are
 * made unique without regard to case by one helper, which puts numbers after a name derived from
 * the tag.
 */
#include "layout/featureset/Features.h"

#include "core/streams/StreamUtils.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/naming/NamingCounters.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Case is ignored, so "Kern1" blocks "kern1". A linear search is run for each candidate name.
bool TakenContains(const QStringList& aTaken, const QString& aName) {
    for (const QString& taken : aTaken)
        if (SameText(taken, aName)) return true;
    return false;
}

// For comparison alone; the swapped value is not a tag to store or write.
uint32_t SortKey(uint32_t aTag) {
    // The first character lives in the lowest byte; sorting wants it highest.
    return SwapLongWord(aTag);
}

}  // namespace

// Example: "kern" against "liga". As stored, the last characters "n" and "a" would decide and put
// "liga" first; after the swap "k" and "l" decide and "kern" comes first.
bool TagLess(uint32_t a, uint32_t b) {
    return SortKey(a) < SortKey(b);
}

QString MakeUniqueFeatureName(const QStringList& aTaken, const QString& aName, bool aForceNumber,
                              int32_t aStart, const QString& aBase) {
    // An empty name is not returned as it stands, even when nothing is taken; it gets the base and
    // a number.
    if (!aName.isEmpty() && !aForceNumber && !TakenContains(aTaken, aName)) return aName;
    QString base = aBase;
    // Keeps the number apart from a figure that belongs to the base: "ss01" gives "ss01_1", where
    // plain joining would give "ss011".
    if (!base.isEmpty() && base.back() >= u'0' && base.back() <= u'9') base += u'_';
    // Ends at the first gap: with "kern1" and "kern2" taken and a start of 1, the third try
    // "kern3" is returned. aStart is a lower bound, so free numbers below it are not used.
    for (int32_t n = aStart;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!TakenContains(aTaken, candidate)) return candidate;
    }
}

// --- features ----------------------------------------------------------------------

QString TOpenTypeFeature::DisplayName() const {
    // A nameless feature shows the tag's descriptive name here, while DisplayNameEx leaves the
    // name blank.
    const QString name = Name().isEmpty() ? FeatureTagToDisplayName(fTag) : Name();
    return name + QStringLiteral(" (") + FeatureTagToStr(fTag) + u')';
}

QString TOpenTypeFeature::DisplayNameEx() const {
    QString text = Name() + QStringLiteral(" (") + FeatureTagToStr(fTag) + u')';
    // Reads the reference count as it stands, so the mark is as current as the last counting of
    // references.
    if (RefCount() == 0) text += QStringLiteral(" <- not used!");
    return text;
}

// Two features match when the tags are equal and the lookups are the same objects in whatever
// order. Names and parameter bytes play no part.
bool TOpenTypeFeature::Matches(const TOpenTypeFeature& aFeature) const {
    if (!(fTag == aFeature.fTag) || fLookups.Count() != aFeature.fLookups.Count()) return false;
    for (TAbstractFeatureSetLookup* lookup : fLookups)
        if (!aFeature.fLookups.Contains(lookup)) return false;
    return true;
}

void TOpenTypeFeature::ReferenceLookups(bool aIncludeRev) {
    fLookups.ReferenceItems();
    fLookups.ReferenceLookups(aIncludeRev);
}

void TOpenTypeFeature::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    // The cast is unchecked: aObject must be a TOpenTypeFeature.
    const auto& source = static_cast<const TOpenTypeFeature&>(aObject);
    fTag = source.fTag;
    fFeatureParams = source.fFeatureParams;
    fLookups.Assign(source.fLookups);
}

// LoadFromProjectStream reads these parts in the same order, so a change here needs one there and
// a new stream version.
void TOpenTypeFeature::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteObjectRecord(aStream);
    WriteLongWord(aStream, fTag.Signature);
    fLookups.SaveToProjectStream(aStream);
    WriteUInt32BE(aStream, uint32_t(fFeatureParams.size()));
    aStream.WriteBytes(fFeatureParams);
}

void TOpenTypeFeature::LoadFromProjectStream(TStream& aStream, int32_t aVersion,
                                             const TFeatureSetLookupList& aLookups) {
    Clear();
    ReadObjectRecord(aStream);
    fTag = TOpenTypeFeatureTagRec(TOpenTypeTag(ReadLongWord(aStream)));
    fLookups.LoadFromProjectStream(aStream, aLookups);
    fFeatureParams.clear();
    // Older records end after the lookups. Reading a length from them would eat the first bytes of
    // the next feature.
    if (aVersion >= 9) {
        const uint32_t size = ReadUInt32BE(aStream);
        // The length comes from the stream, so it is checked before memory is set aside for it.
        CheckAvailable(aStream, size);
        fFeatureParams.resize(qsizetype(size));
        aStream.ReadBuffer(fFeatureParams.data(), size);
    }
}

// --- the feature list ----------------------------------------------------------------

TOpenTypeFeature* TOpenTypeFeatureList::FindByTag(const TOpenTypeFeatureTagRec& aTag) const {
    // Several features may share a tag; the first in list order is returned.
    for (TOpenTypeFeature* feature : *this)
        if (feature->Tag() == aTag) return feature;
    return nullptr;
}

// Case counts here, unlike in HasUniqueName and the making of names.
TOpenTypeFeature* TOpenTypeFeatureList::FindByName(const QString& aName) const {
    for (TOpenTypeFeature* feature : *this)
        if (feature->Name() == aName) return feature;
    return nullptr;
}

// Blanks around either name are ignored, and a blank name does not count as unique.
bool TOpenTypeFeatureList::HasUniqueName(const TOpenTypeFeature* aFeature) const {
    const QString name = Trim(aFeature->Name());
    if (name.isEmpty()) return false;
    for (TOpenTypeFeature* other : *this)
        if (other != aFeature && SameText(Trim(other->Name()), name)) return false;
    return true;
}

bool TOpenTypeFeatureList::IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const {
    for (TOpenTypeFeature* feature : *this)
        if (feature->Lookups().Contains(aLookup)) return true;
    return false;
}

// The feature's own name is left out of the taken ones, or it would clash with itself. A name in
// use is dropped for the tag's identifier and a number, not extended.
void TOpenTypeFeatureList::ForceUniqueName(TOpenTypeFeature* aFeature) {
    QStringList taken;
    for (TOpenTypeFeature* other : *this)
        if (other != aFeature) taken << other->Name();
    aFeature->SetName(MakeUniqueFeatureName(taken, aFeature->Name(), false, 1,
                                            FeatureTagToIdentifier(aFeature->Tag())));
}

// Counts the features per tag first, so that the first of several already gets a number: two
// "kern" features become "kern1" and "kern2", a lone one stays "kern". Without aForce, names that
// are not blank are kept where they are free.
void TOpenTypeFeatureList::CreatePrettyNames(bool aForce) {
    TFeatureNamingCounter counter;
    for (TOpenTypeFeature* feature : *this)
        counter.IncGetCount(feature->Tag());
    // Holds the names settled so far, so in a clash the earlier feature keeps its name and the
    // later one is renamed.
    QStringList taken;
    for (TOpenTypeFeature* feature : *this) {
        const QString id = FeatureTagToIdentifier(feature->Tag());
        if (aForce || Trim(feature->Name()).isEmpty()) {
            feature->SetName(
                MakeUniqueFeatureName(taken, id, counter.GetCount(feature->Tag()) > 1, 1, id));
        } else {
            feature->SetName(MakeUniqueFeatureName(taken, feature->Name(), false, 1, id));
        }
        taken << feature->Name();
    }
}

// Making names valid can make two of them equal, so uniqueness is restored afterwards.
void TOpenTypeFeatureList::ForceValidNames() {
    for (TOpenTypeFeature* feature : *this)
        feature->ForceValidName();
    CreatePrettyNames(false);
}

void TOpenTypeFeatureList::Assign(const TOpenTypeFeatureList& aSource) {
    Clear();
    for (TOpenTypeFeature* source : aSource)
        AddNew<TOpenTypeFeature>(FeatureSet(), source->Tag())->Assign(source);
    // Reference lists map by id, so the ids must equal the new positions.
    RebuildIds();
}

void TOpenTypeFeatureList::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (TOpenTypeFeature* feature : *this)
        feature->RemoveLookup(aLookup);
}

void TOpenTypeFeatureList::SortByTag() {
    Sort([](const TOpenTypeFeature* a, const TOpenTypeFeature* b) {
        return TagLess(a->Tag().Signature, b->Tag().Signature);
    });
}

void TOpenTypeFeatureList::SortByNaturalName() {
    Sort([](const TOpenTypeFeature* a, const TOpenTypeFeature* b) {
        // Digit runs compare by value, so "kern2" comes before "kern10". Names equal in that
        // sense, such as "Kern1" and "kern1", are put in a fixed order by the second comparison.
        const int logical = CompareTextLogical(a->Name(), b->Name());
        if (logical != 0) return logical < 0;
        return CompareStr(a->Name(), b->Name()) < 0;
    });
}

void TOpenTypeFeatureList::LoadFromProjectStream(TStream& aStream, int32_t aVersion,
                                                 const TFeatureSetLookupList& aLookups) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i) {
        // The empty tag is a placeholder that the record overwrites.
        auto* feature = AddNew<TOpenTypeFeature>(FeatureSet(), TOpenTypeFeatureTagRec());
        feature->LoadFromProjectStream(aStream, aVersion, aLookups);
    }
}

// --- references to features ------------------------------------------------------------

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByTag(
    const TOpenTypeFeatureTagRec& aTag) const {
    for (TOpenTypeFeature* feature : *this)
        if (feature->Tag() == aTag) return feature;
    return nullptr;
}

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByName(const QString& aName) const {
    for (TOpenTypeFeature* feature : *this)
        if (feature->Name() == aName) return feature;
    return nullptr;
}

// Refers to the very same features; nothing is copied, so aFeatures must outlive these references.
void TOpenTypeFeatureReferenceList::AssignByRef(const TOpenTypeFeatureList& aFeatures) {
    Clear();
    for (TOpenTypeFeature* feature : aFeatures)
        Add(feature);
}

// Appends without clearing, so calls for several tags can build up one list.
void TOpenTypeFeatureReferenceList::AddFeaturesByTagByRef(const TOpenTypeFeatureList& aFeatures,
                                                          const TOpenTypeFeatureTagRec& aTag) {
    for (TOpenTypeFeature* feature : aFeatures)
        if (feature->Tag() == aTag) Add(feature);
}

// Takes each source id as a position in this set's feature list, so the source ids must be up to
// date and this set's features already assigned. On a bad id it throws with the entries before it
// already added.
void TOpenTypeFeatureReferenceList::Assign(const TOpenTypeFeatureReferenceList& aSource) {
    Clear();
    const TOpenTypeFeatureList& features = FeatureSet()->Features();
    for (TOpenTypeFeature* source : aSource) {
        if (!features.ValidIndex(source->Id234()))
            throw EFeatureSetException(Format(
                QStringLiteral("Kerning feature index out of bounds (%d)"), {source->Id234()}));
        Add(features.Items(source->Id234()));
    }
}

void TOpenTypeFeatureReferenceList::ReferenceLookups(bool aIncludeRev) {
    for (TOpenTypeFeature* feature : *this)
        feature->ReferenceLookups(aIncludeRev);
}

void TOpenTypeFeatureReferenceList::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (TOpenTypeFeature* feature : *this)
        feature->RemoveLookup(aLookup);
}

void TOpenTypeFeatureReferenceList::LoadFromProjectStream(TStream& aStream,
                                                          const TOpenTypeFeatureList& aFeatures) {
    Clear();
    // An entry is one int32 id, hence the record size of 4.
    const int32_t count = ReadRecordCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ReadInteger(aStream);
        if (!aFeatures.ValidIndex(id))
            throw EFeatureSetException(
                Format(QStringLiteral("Kerning feature index out of bounds (%d)"), {id}));
        Add(aFeatures.Items(id));
    }
}

}  // namespace qm
