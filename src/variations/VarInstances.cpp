/*
 * Keeps the named instances of a variable font: each joins a set of axis coordinates with names
 * and style values, and the list searches, sorts, edits and streams them. A coordinate entry
 * belongs to the used axis with that location index, so a change to the axes has to be repeated
 * here through the axis methods before coordinates are read again. AddToName stores the name ids
 * it receives in the instances, and ProcessNaming later matches incoming strings against those
 * same ids. Item indexes follow list positions only after RebuildIds.
 */
#include "variations/VarInstances.h"

#include "fontdata/CombinedProperties.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"
#include "variations/SelectionSync.h"
#include "variations/VariationAxes.h"

namespace qm {

namespace {

// flags, coordinate count, style name count, PostScript name count.
constexpr int64_t kInstanceProjectRecordMinSize = 2 + 4 + 4 + 4;
// Marks an instance without a PostScript name; AddToName stores it and IncludesPostScriptNames
// skips it.
constexpr int32_t kNoPostScriptName = 65535;

// aTo counts in the list after the removal: moving entry 0 of 10, 20, 30 to 2 first leaves 20, 30
// and then gives 20, 30, 10.
void MoveCoordinate(TVarCoordinates& aCoordinates, int32_t aFrom, int32_t aTo) {
    const float value = aCoordinates[aFrom];
    aCoordinates.Delete(aFrom);
    aCoordinates.Insert(aTo, value);
}

}  // namespace

// --- TVarInstance -----------------------------------------------------------------

TVarInstance::TVarInstance() = default;

// Self binds to a const or a mutable instance, so loading and saving share this one order. The
// order is part of the project format, and changing it would make stored names land in the wrong
// lists. The typographic names are handled apart because they exist only from version 4 on.
template <typename Self, typename F>
void TVarInstance::ForEachName(Self& aSelf, F aVisit) {
    aVisit(aSelf.fNameFontFamily);
    aVisit(aSelf.fNameFontSubfamily);
    aVisit(aSelf.fNameUniqueFontID);
    aVisit(aSelf.fNameFullFontName);
    aVisit(aSelf.fNameVersion);
    aVisit(aSelf.fNameCompatibleFull);
    aVisit(aSelf.fNamePostScriptCIDFindfontName);
    aVisit(aSelf.fNameWWSFamily);
    aVisit(aSelf.fNameWWSSubfamily);
}

// Copies field by field, so a new field has to be added here too. fItemIndex is not copied, since
// it describes a place in a list and RebuildIds sets it.
void TVarInstance::Assign(const TVarInstance& aSource) {
    if (&aSource == this) return;
    SubfamilyNameID = aSource.SubfamilyNameID;
    PostScriptNameID = aSource.PostScriptNameID;
    flags = aSource.flags;
    fInclude = aSource.fInclude;
    fCoordinates.Assign(aSource.fCoordinates);
    fStyleName.Assign(aSource.fStyleName);
    fNamePostScript.Assign(aSource.fNamePostScript);
    fNameTypographicFamily.Assign(aSource.fNameTypographicFamily);
    fNameTypographicSubfamily.Assign(aSource.fNameTypographicSubfamily);
    fNameFontFamily.Assign(aSource.fNameFontFamily);
    fNameFontSubfamily.Assign(aSource.fNameFontSubfamily);
    fNameUniqueFontID.Assign(aSource.fNameUniqueFontID);
    fNameFullFontName.Assign(aSource.fNameFullFontName);
    fNameVersion.Assign(aSource.fNameVersion);
    fNameCompatibleFull.Assign(aSource.fNameCompatibleFull);
    fNamePostScriptCIDFindfontName.Assign(aSource.fNamePostScriptCIDFindfontName);
    fNameWWSFamily.Assign(aSource.fNameWWSFamily);
    fNameWWSSubfamily.Assign(aSource.fNameWWSSubfamily);
    fWeightClass = aSource.fWeightClass;
    fWidthClass = aSource.fWidthClass;
    fFamilyClass = aSource.fFamilyClass;
    fPanose = aSource.fPanose;
    fSelection = aSource.fSelection;
}

// Overwrites both ids with the ones the name table returns, so they refer to the table passed
// last.
void TVarInstance::AddToName(TNameList& aNameTable) {
    SubfamilyNameID = aNameTable.ForceNameString(fStyleName, kNameKindSubfamily);
    // Only the default name decides: when it is empty, the PostScript name is not entered in the
    // table and the id becomes 65535.
    if (!fNamePostScript.DefaultName().isEmpty())
        PostScriptNameID = aNameTable.ForceNameString(fNamePostScript, kNameKindPostScript);
    else
        PostScriptNameID = kNoPostScriptName;
}

// Takes a string whose id is one this instance refers to, so the ids must be set before the names
// are processed. The result tells whether at least one of the two lists used it.
bool TVarInstance::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    bool taken = false;
    if (aNameID == SubfamilyNameID) {
        fStyleName.ForceName(aLanguageID, aText);
        taken = true;
    }
    // Not an else branch: when both ids are equal, the one string goes into both lists.
    if (aNameID == PostScriptNameID) {
        fNamePostScript.ForceName(aLanguageID, aText);
        taken = true;
    }
    return taken;
}

// Reads one record in the layout of aVersion. Fields that a version lacks keep the values they
// had, which for a new instance are its defaults.
void TVarInstance::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    const bool older = aVersion < 2;
    flags = ReadUInt16BE(aStream);
    fCoordinates.LoadFromStreamGY14(aStream);
    fStyleName.LoadFromStream(aStream, older);
    fNamePostScript.LoadFromStream(aStream, older);
    // Versions below 3 end after the PostScript name.
    if (aVersion < 3) return;
    // Version 4 put these three fields in front of the names that version 3 already had, so they
    // must be read here and not at the end.
    if (aVersion > 3) {
        fInclude = ReadBoolean(aStream);
        fNameTypographicFamily.LoadFromStream(aStream);
        fNameTypographicSubfamily.LoadFromStream(aStream);
    }
    ForEachName(*this, [&](TSingleNameList& aNames) { aNames.LoadFromStream(aStream); });
    fWeightClass = ReadInteger(aStream);
    fWidthClass = ReadInteger(aStream);
    fPanose = ReadPanose(aStream);
    fFamilyClass = ReadInteger(aStream);
}

// Writes the version 4 layout, the number the list puts in its header. The order must match
// LoadFromProjectStream step by step, including Panose before the family class.
void TVarInstance::SaveToProjectStream(TStream& aStream) const {
    WriteUInt16BE(aStream, flags);
    fCoordinates.SaveToStreamGY14(aStream);
    fStyleName.SaveToStream(aStream);
    fNamePostScript.SaveToStream(aStream);
    WriteBoolean(aStream, fInclude);
    fNameTypographicFamily.SaveToStream(aStream);
    fNameTypographicSubfamily.SaveToStream(aStream);
    ForEachName(*this, [&](const TSingleNameList& aNames) { aNames.SaveToStream(aStream); });
    WriteInteger(aStream, fWeightClass);
    WriteInteger(aStream, fWidthClass);
    WritePanose(aStream, fPanose);
    WriteInteger(aStream, fFamilyClass);
}

// --- TVarInstances ----------------------------------------------------------------

TVarInstances::TVarInstances(TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes), fDummy(std::make_unique<TVarInstance>()) {}

TVarInstance* TVarInstances::AddInstance() {
    return AddNew<TVarInstance>();
}

// Without the self check, Clear would destroy the instances that are about to be copied.
void TVarInstances::Assign(const TVarInstances& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TVarInstance* source : aSource)
        AddInstance()->Assign(*source);
}

// The first match in list order wins, so later instances with the same coordinates are not found;
// -1 means none.
int32_t TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Coordinates().Equals(&aCoordinates)) return int32_t(i);
    return -1;
}

// aInstance is set in both cases and becomes nullptr when nothing matches, so an earlier value
// does not survive the call.
bool TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates,
                                      TVarInstance*& aInstance) const {
    const int32_t index = FindByCoordinates(aCoordinates);
    aInstance = index >= 0 ? Items(index) : nullptr;
    return aInstance != nullptr;
}

// Returns the instance at these coordinates, adding one if needed. A new one gets only its
// coordinates; names and classes stay at their defaults for the caller to fill.
TVarInstance* TVarInstances::ForceInstance(const TVarCoordinates& aCoordinates) {
    TVarInstance* instance = nullptr;
    if (FindByCoordinates(aCoordinates, instance)) return instance;
    instance = AddInstance();
    instance->Coordinates().Assign(aCoordinates);
    return instance;
}

TVarInstance* TVarInstances::FindBySubfamilyName(const QString& aName) const {
    for (TVarInstance* instance : *this)
        if (instance->StyleName().DefaultName() == aName) return instance;
    return nullptr;
}

// Moves the match to the front and shifts those before it down by one. The test leaves out both
// -1, not found, and 0, already first.
void TVarInstances::SetFirst(const TVarCoordinates& aCoordinates) {
    const int32_t index = FindByCoordinates(aCoordinates);
    if (index > 0) Move(index, 0);
}

// Orders by coordinates, entry by entry in location order: 400, 75 comes before 400, 100, which
// comes before 700, 75. If one list is the beginning of the other, the shorter comes first, so 400
// precedes 400, 75.
void TVarInstances::SortByTags() {
    Sort([](const TVarInstance* a, const TVarInstance* b) {
        const TVarCoordinates& ca = a->Coordinates();
        const TVarCoordinates& cb = b->Coordinates();
        const qsizetype count = std::min(ca.Count(), cb.Count());
        for (qsizetype i = 0; i < count; ++i)
            if (ca[i] != cb[i]) return ca[i] < cb[i];
        return ca.Count() < cb.Count();
    });
}

// Looks at the stored ids and not at the name strings, so AddToName has to run first for the
// answer to fit the current names. Ids 6 and 65535 do not count, nor do instances that are not
// included.
bool TVarInstances::IncludesPostScriptNames() const {
    for (const TVarInstance* instance : *this)
        if (instance->Include() && instance->PostScriptNameID != 6 &&
            instance->PostScriptNameID != kNoPostScriptName)
            return true;
    return false;
}

int32_t TVarInstances::IncludesCount() const {
    int32_t count = 0;
    for (const TVarInstance* instance : *this)
        if (instance->Include()) ++count;
    return count;
}

void TVarInstances::AddToName(TNameList& aNameTable) {
    for (TVarInstance* instance : *this)
        if (instance->Include()) instance->AddToName(aNameTable);
}

// An id may be shared by several instances, so the search does not stop at the first taker. The
// call stands left of the || because on the right it would be skipped once taken is true.
bool TVarInstances::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    bool taken = false;
    for (TVarInstance* instance : *this)
        taken = instance->ProcessNaming(aLanguageID, aNameID, aText) || taken;
    return taken;
}

// Derives user-to-design maps for the weight and width axes from the instances. An instance of
// weight class 700 at design coordinate 180 adds the pair 700, 180. Location indexes must be
// current, as they pick the coordinate.
void TVarInstances::ForceAxisMappings() {
    if (fVariationAxes == nullptr) return;
    auto force = [this](const TTag& aTag, auto aUserValue) {
        TVariationAxis* axis = nullptr;
        // An axis that already has maps is left alone, so existing mappings are not mixed with
        // derived ones.
        if (!fVariationAxes->FindUsedByTag(aTag, axis) || !axis->AxisValueMaps.IsEmpty()) return;
        for (const TVarInstance* instance : *this)
            axis->AddMap(aUserValue(*instance), instance->Coordinates()[axis->LocationIndex()]);
        // Runs once all pairs are in, since each instance adds one, including instances that share
        // a class.
        axis->AxisValueMaps.Optimize();
    };
    force(TTag("wght"), [](const TVarInstance& i) { return double(i.WeightClass()); });
    force(TTag("wdth"), [](const TVarInstance& i) { return WidthClassToPercent(i.WidthClass()); });
}

// aIndex is a position among the coordinates, thus a location index and not a place in the axis
// list. A negative value appends, as in TVariationAxes::AddVariationAxis. The new entry is 0, not
// the axis default.
void TVarInstances::AddVariationAxis(int32_t aIndex) {
    for (TVarInstance* instance : *this) {
        if (aIndex < 0)
            instance->Coordinates().Add(0);
        else
            instance->Coordinates().Insert(aIndex, 0);
    }
}

void TVarInstances::DeleteVariationAxis(int32_t aIndex) {
    for (TVarInstance* instance : *this)
        instance->Coordinates().Delete(aIndex);
}

void TVarInstances::MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex) {
    for (TVarInstance* instance : *this)
        MoveCoordinate(instance->Coordinates(), aFromIndex, aToIndex);
}

// Writes coordinates only, with no instance count. Loading therefore needs the same number of
// instances in the same order as when the stream was saved.
void TVarInstances::SaveToUndoStreamAxis(TStream& aStream) const {
    for (const TVarInstance* instance : *this)
        instance->Coordinates().SaveToStreamGY14(aStream);
}

void TVarInstances::LoadFromUndoStreamAxis(TStream& aStream) {
    for (TVarInstance* instance : *this)
        instance->Coordinates().LoadFromStreamGY14(aStream);
}

void TVarInstances::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->fItemIndex = int32_t(i);
}

void TVarInstances::ClearSelection() {
    for (TVarInstance* instance : *this)
        instance->SetSelected(false);
}

// Returns nullptr both when nothing is selected and when a second selected instance turns up.
TVarInstance* TVarInstances::SingleSelected() const {
    TVarInstance* selected = nullptr;
    for (TVarInstance* instance : *this) {
        if (!instance->Selected()) continue;
        if (selected != nullptr) return nullptr;
        selected = instance;
    }
    return selected;
}

void TVarInstances::SyncSelection(TIntegerList& aList, bool aToList) {
    // After renumbering, item indexes are list positions.
    RebuildIds();
    SyncSelectionOf(*this, aList, aToList);
}

// Feeds each selected instance into the collectors, which Init prepares for the number of used
// axes, or 0 without an axis list. Coordinate i goes to axis slot i, so the coordinates must match
// the used axes.
void TVarInstances::CalcCombinedProperties(TCombinedInstanceProperties& aProperties) const {
    aProperties.Init(fVariationAxes != nullptr ? fVariationAxes->Used() : 0);
    for (TVarInstance* instance : *this) {
        if (!instance->Selected()) continue;
        const TVarCoordinates& coordinates = instance->Coordinates();
        for (qsizetype i = 0; i < coordinates.Count(); ++i)
            aProperties.AddAxisValue(int(i), coordinates[i]);
        aProperties.fInclude.Add(instance->Include());
        aProperties.fName.Add(instance->StyleName());
        aProperties.fNamePostscript.Add(instance->NamePostScript());
        aProperties.fNameTypographicFamily.Add(instance->NameTypographicFamily());
        aProperties.fNameTypographicSubfamily.Add(instance->NameTypographicSubfamily());
        aProperties.fNameFontFamily.Add(instance->NameFontFamily());
        aProperties.fNameFontSubfamily.Add(instance->NameFontSubfamily());
        aProperties.fNameUniqueFontID.Add(instance->NameUniqueFontID());
        aProperties.fNameFullFontName.Add(instance->NameFullFontName());
        aProperties.fNameVersion.Add(instance->NameVersion());
        aProperties.fNameWWSFamily.Add(instance->NameWWSFamily());
        aProperties.fNameWWSSubfamily.Add(instance->NameWWSSubfamily());
        aProperties.fNamePostScriptCIDFindfontName.Add(instance->NamePostScriptCIDFindfontName());
        aProperties.fNameCompatibleFull.Add(instance->NameCompatibleFull());
        aProperties.fWeightClass.Add(instance->WeightClass());
        aProperties.fWidthClass.Add(instance->WidthClass());
        aProperties.fPanose.Add(instance->Panose());
        // Splits the class into its high and low byte: 2050 becomes 8 and 2.
        aProperties.fFamilyClass.Add(instance->FamilyClass() / 256, instance->FamilyClass() % 256);
    }
}

// Replaces the list. The version in the header applies to all records and is handed to each
// instance.
void TVarInstances::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    // Checks the smallest possible size before creating instances: a count of 100 needs at least
    // 1400 bytes. A zero or negative count leaves the list empty.
    if (count > 0) CheckAvailable(aStream, int64_t(count) * kInstanceProjectRecordMinSize);
    for (int32_t i = 0; i < count; ++i)
        AddInstance()->LoadFromProjectStream(aStream, version);
    RebuildIds();
}

void TVarInstances::SaveToProjectStream(TStream& aStream) const {
    // This number selects the branches in TVarInstance::LoadFromProjectStream, so it has to change
    // together with the record layout.
    WriteInteger(aStream, 4);
    WriteInteger(aStream, int32_t(Count()));
    for (const TVarInstance* instance : *this)
        instance->SaveToProjectStream(aStream);
}

}  // namespace qm
