/*
 * Stores the anchors of a font's glyphs and finds, edits, copies and streams them. A lookup goes
 * from glyph to container, to the set for one class and side (mark or base), to the layer of one
 * master, and to the entry of one component. The Find methods return nil when a step is missing,
 * while the Force methods create it. Containers are found through a glyph index that is extended
 * on demand and dropped before sorting. Project and undo streams name classes and glyphs by
 * number, so classes must be loaded before anchors; universal streams carry class names instead.
 * Compacting deletes empty layers, sets and containers, which ends the life of pointers to them.
 */
#include "glyph/anchors/GlyphAnchors.h"

#include <algorithm>
#include <vector>

#include "core/threading/ParallelLoop.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureSetObject.h"
#include "outline/SelectionLists.h"
#include "rtl/Streams.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// A set: class id, mark flag, layer count.
constexpr int64_t kSetSize = 4 + 1 + 4;
// A container: glyph index, set count.
constexpr int64_t kContainerSize = 4 + 4;

TAnchorClass* ClassById(const TAnchorClassList& aClasses, int32_t aId) {
    // The id -1 resolves to the cursive class; another id outside the list raises, so a bad stream
    // cannot leave a set with a nil class.
    TAnchorClass* anchorClass = aClasses.FindClassByIndex(aId);
    if (anchorClass == nullptr)
        throw EFeatureSetException(QStringLiteral("Invalid anchor class index (%1)").arg(aId));
    return anchorClass;
}

}  // namespace

// --- TAnchorClassList

TAnchorClassList::TAnchorClassList(bool aOwnsObjects)
    : fOwnsObjects(aOwnsObjects), fEntryExitClass(std::make_unique<TAnchorClassCursive>()) {}

TAnchorClassList::~TAnchorClassList() = default;

TAnchorClass* TAnchorClassList::Items(qsizetype aIndex) const {
    // Raises for a bad index, and does not accept -1 for the cursive class as FindClassByIndex
    // does.
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return fItems[aIndex];
}

qsizetype TAnchorClassList::IndexOf(const TAnchorClass* aClass) const {
    return fItems.indexOf(const_cast<TAnchorClass*>(aClass));
}

TAnchorClass* TAnchorClassList::CreateClass(const QString& aName) {
    auto owned = std::make_unique<TAnchorClass>(aName);
    TAnchorClass* result = owned.get();
    // The id is provisional until RebuildIds. With ids 0, 1 and 2, deleting the first class leaves
    // 1 and 2, and the next class made here gets Count() = 2 again. That is why fIDsValid is
    // cleared below.
    result->fId = int32_t(Count());
    fOwned.push_back(std::move(owned));
    fItems.append(result);
    fIDsValid = false;
    return result;
}

TAnchorClass* TAnchorClassList::CreateUniqueClass() {
    QString name;
    do {
        // The counter goes on from the last call, and the loop steps over names already taken: if
        // Anchor_1 exists and the counter is 0, the result is Anchor_2.
        ++fAnchorCounter;
        name = QStringLiteral("Anchor_") + QString::number(fAnchorCounter);
    } while (FindClass(name) != nullptr);
    return CreateClass(name);
}

TAnchorClass* TAnchorClassList::FindClass(const QString& aName) const {
    // The comparison is exact and case-sensitive; of several classes with one name the first is
    // returned.
    for (TAnchorClass* anchorClass : fItems)
        if (anchorClass->Name() == aName) return anchorClass;
    return nullptr;
}

TAnchorClass* TAnchorClassList::ForceClass(const QString& aName) {
    TAnchorClass* result = FindClass(aName);
    return result != nullptr ? result : CreateClass(aName);
}

TAnchorClass* TAnchorClassList::FindClassByIndex(qsizetype aIndex) const {
    // The cursive class lives outside fItems, so -1 is the one index that reaches it. Other bad
    // indexes give nil, and the caller decides whether that is an error.
    if (aIndex == -1) return fEntryExitClass.get();
    return aIndex >= 0 && aIndex < Count() ? fItems[aIndex] : nullptr;
}

void TAnchorClassList::AddReference(TAnchorClass* aClass) {
    // Takes no ownership and leaves the class's id alone. The class must outlive its entry in this
    // list.
    fItems.append(aClass);
}

void TAnchorClassList::DeleteClass(TAnchorClass* aClass) {
    // For a class the list owns, the erase below also destroys it, so anchor sets that point to it
    // must be gone or redirected by then. For a class added by AddReference, only the entry goes.
    fItems.removeOne(aClass);
    std::erase_if(fOwned,
                  [&](const std::unique_ptr<TAnchorClass>& a) { return a.get() == aClass; });
}

void TAnchorClassList::Clear() {
    // Owned classes are destroyed here, but the cursive class is a separate member and survives.
    // Anchor sets hold plain pointers to classes, so none may use the old ones afterwards.
    fItems.clear();
    fOwned.clear();
}

void TAnchorClassList::Assign(const TAnchorClassList& aSource) {
    if (&aSource == this) return;
    Clear();
    for (TAnchorClass* source : aSource) {
        // A list that does not own its classes shares the source's objects. An owning list makes
        // new classes with the same names, so its pointers differ from the source's.
        if (!fOwnsObjects) {
            AddReference(source);
            continue;
        }
        TAnchorClass* copy = CreateClass(source->Name());
        // Replaces the position-based id from CreateClass with the source's, so ids that differ
        // from the positions survive the copy.
        copy->fId = source->fId;
    }
}

void TAnchorClassList::Merge(const TAnchorClassList& aSource) {
    // Matches by name: a class already present is kept with its id, and a missing one is created
    // at the end.
    for (TAnchorClass* source : aSource)
        ForceClass(source->Name());
}

void TAnchorClassList::RebuildIds() {
    // Sets refer to classes by pointer, so renumbering does not disturb them. Their streams write
    // fId, which the loader takes as a position, so ids must equal positions when anchors are
    // saved.
    for (qsizetype i = 0; i < Count(); ++i)
        fItems[i]->fId = int32_t(i);
    fIDsValid = true;
}

void TAnchorClassList::ForceValidNames() {
    for (TAnchorClass* anchorClass : fItems)
        anchorClass->ForceValidName();
}

void TAnchorClassList::ClearReferences() {
    for (TAnchorClass* anchorClass : fItems)
        anchorClass->ClearReferences();
}

bool TAnchorClassList::Matches(const TAnchorClassList& aOther) const {
    // Compares pointers in order. Two owning lists with equal names do not match, nor do the same
    // classes in another order.
    return fItems == aOther.fItems;
}

TMarkAnchorClasses TAnchorClassList::GetMarkAnchorClasses(int32_t aMasterCodePoint) const {
    TMarkAnchorClasses result;
    const TUnicodeMapping* mapping =
        UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aMasterCodePoint) : nullptr;
    // Just nonspacing marks get classes. For other characters, or without the Unicode names table,
    // both results keep their defaults.
    if (mapping == nullptr || mapping->GeneralCategory != gcNonspacingMark) return result;
    auto find = [&](const char* aName) { return FindClass(QLatin1String(aName)); };
    // Chooses class names by canonical combining class. U+0301 has class 230, so both sides get
    // "top", which lets another mark stack on it. Class 202 covers marks attached below, so
    // cedilla and ogonek are told apart by code point. A base class is looked up just for the
    // cedilla and for classes 220 and 230. Either result is nil when the font has no class of that
    // name.
    switch (mapping->CanonicalCombiningClass) {
        case 1:
            result.AnchorClassMark = find("center");
            break;
        case 202:
            if (aMasterCodePoint == 0x0327) {
                result.AnchorClassBase = find("cedilla");
                result.AnchorClassMark = find("cedilla");
            } else if (aMasterCodePoint == 0x0328) {
                result.AnchorClassMark = find("ogonek");
            } else {
                result.AnchorClassMark = find("bottom");
            }
            break;
        case 216:
            result.AnchorClassMark = find("horn");
            break;
        case 220:
            result.AnchorClassBase = find("bottom");
            result.AnchorClassMark = find("bottom");
            break;
        case 230:
            result.AnchorClassBase = find("top");
            result.AnchorClassMark = find("top");
            break;
        case 232:
            result.AnchorClassMark = find("topright");
            break;
        default:
            break;
    }
    return result;
}

void TAnchorClassList::SaveToStreamGY14(TStream& aStream) const {
    // Ids are not written. The reader numbers the classes by position, so the order in this list
    // carries the ids that the anchor streams refer to.
    WriteInteger(aStream, int32_t(Count()));
    for (const TAnchorClass* anchorClass : fItems)
        WriteUTF16BEStringWithLength(aStream, anchorClass->Name());
}

void TAnchorClassList::LoadFromStreamGY14(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 2);
    for (int32_t i = 0; i < count; ++i)
        CreateClass(ReadUTF16BEStringWithLength(aStream));
    // CreateClass clears fIDsValid each time, so the ids are confirmed once the whole list is in
    // place.
    RebuildIds();
}

void TAnchorClassList::LoadFromStreamGY13(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 4);
    auto readName = [&] {
        // A name is a count of UTF-16 units followed by the units, 2 bytes each. An empty name is
        // therefore just its 4-byte count, the minimum used for the outer list.
        const int32_t length = ReadRecordCount(aStream, 2);
        QString name(length, QChar());
        for (int32_t k = 0; k < length; ++k)
            name[k] = QChar(ReadWord(aStream));
        return name;
    };
    for (int32_t i = 0; i < count; ++i) {
        // Read even for the first record, which is then skipped, because the stream must move past
        // it.
        const QString name = readName();
        if (i == 0) continue;  // the cursive class, which every font has anyway
        // An empty name would make the class impossible to tell from other unnamed ones, so it
        // borrows the serial name of a temporary class.
        TAnchorClass* anchorClass =
            name.isEmpty() ? CreateClass(TAnchorClass().Name()) : CreateClass(name);
        // Skipping the cursive record shifts the numbers by one: records 1 and 2 become ids 0 and
        // 1, their positions in the list.
        anchorClass->fId = i - 1;
    }
}

// --- TAnchorClassRefs

void TAnchorClassRefs::SortByImportance() {
    // Each word owns one bit, and a higher bit outweighs all lower bits together. "topright"
    // scores 32768 + 4096 = 36864, ahead of "top" with 32768 and "bottom" with 16384, while
    // "stacked" beats them all. The match is case-sensitive and finds a word anywhere in the name.
    static const std::pair<const char*, int> kWords[] = {
        {"stacked", 20}, {"top", 15}, {"bottom", 14}, {"left", 13}, {"right", 12}, {"cedilla", 11},
        {"ogonek", 10},  {"horn", 9}, {"hook", 8},    {"ring", 7},  {"caron", 6},  {"overlay", 5}};
    auto score = [](const TAnchorClass* aClass) {
        uint32_t result = 0;
        for (const auto& [word, bit] : kWords)
            if (aClass->Name().contains(QLatin1String(word))) result |= 1u << bit;
        return result;
    };
    // A stable sort keeps classes of equal score in the order they were collected, so the choice
    // is repeatable.
    std::stable_sort(begin(), end(), [&](const TAnchorClass* a, const TAnchorClass* b) {
        return score(a) > score(b);
    });
}

// --- TVarAnchorSet

TVarAnchorSet::TVarAnchorSet(TVarAnchorSetList* aParent, TAnchorClass* aAnchorClass, bool aMark)
    : fParent(aParent),
      fMark(aMark),
      fAnchorsLayers(aParent != nullptr && aParent->Parent() != nullptr
                         ? aParent->Parent()->FeatureSet()
                         : nullptr),
      fAnchorClass(aAnchorClass) {}

TVarAnchorSet::~TVarAnchorSet() = default;

TAnchorType TVarAnchorSet::AnchorType() const {
    if (fAnchorClass != nullptr && fAnchorClass->fIsCursive) return fMark ? atEntry : atExit;
    return fMark ? atMark : atBase;
}

QString TVarAnchorSet::AnchorClassTypeName() const {
    // Indexed by the value of TAnchorType, so the names must stay in the order of its enumerators.
    static const char* const kNames[] = {"Entry", "Exit", "Base", "Mark"};
    return QLatin1String(kNames[AnchorType()]);
}

TOTGPOSAnchor* TVarAnchorSet::FindAnchor(qsizetype aIndex, const TBaseLayer* aLayer) const {
    TVarAnchorLayerPrimary* layer = fAnchorsLayers.FindByLayer(aLayer);
    // A missing layer gives nil, but aIndex must be an entry of the layer's list, because Items is
    // called directly.
    return layer != nullptr ? layer->Anchors().Items(aIndex) : nullptr;
}

int32_t TVarAnchorSet::UsedAnchorCount() const {
    const TGlyphContainer* glyph =
        fParent != nullptr && fParent->Parent() != nullptr ? fParent->Parent()->Glyph() : nullptr;
    // A base set on a ligature has one anchor per component: three components give 3. Marks,
    // cursive anchors and other glyphs use a single one.
    if (AnchorType() == atBase && glyph != nullptr && glyph->OTTypeUsed() == gotLigature)
        return glyph->LigaCompCountUsed();
    return 1;
}

void TVarAnchorSet::SaveToProjectStream(TStream& aStream) const {
    // The cursive class has id -1 itself, so a set without a class is written the same way and
    // comes back as a cursive set.
    WriteInteger(aStream, fAnchorClass != nullptr ? fAnchorClass->fId : -1);
    WriteBoolean(aStream, fMark);
    fAnchorsLayers.SaveToProjectStream(aStream);
}

// --- TVarAnchorSetList

TVarAnchorSet* TVarAnchorSetList::FindAnchorSet(const TAnchorClass* aAnchorClass,
                                                bool aMark) const {
    // Class and side together identify a set, and classes are compared by pointer. A class from
    // another font must be mapped with MapClass first.
    for (TVarAnchorSet* set : *this)
        if (set->AnchorClass() == aAnchorClass && set->Mark() == aMark) return set;
    return nullptr;
}

TVarAnchorSet* TVarAnchorSetList::ForceAnchorSet(TAnchorClass* aAnchorClass, bool aMark) {
    if (TVarAnchorSet* set = FindAnchorSet(aAnchorClass, aMark)) return set;
    return AddNew<TVarAnchorSet>(this, aAnchorClass, aMark);
}

bool TVarAnchorSetList::HasMarkAnchors() const {
    for (const TVarAnchorSet* set : *this)
        if (set->AnchorType() == atMark) return true;
    return false;
}

void TVarAnchorSetList::Compact() {
    // Walks backwards so that Delete does not shift the sets still to be visited. The layers are
    // compacted first, because a set that holds just undefined anchors shows up as empty only
    // after that.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        Items(i)->AnchorsLayers().Compact();
        if (Items(i)->AnchorsLayers().IsNull()) Delete(i);
    }
}

void TVarAnchorSetList::DeleteClassReferences(const TAnchorClass* aClass) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->AnchorClass() == aClass) Delete(i);
}

void TVarAnchorSetList::DeleteLayer(const TBaseLayer* aBaseLayer) {
    for (TVarAnchorSet* set : *this) {
        TVarAnchorLayers& layers = set->AnchorsLayers();
        // Removing the layer can leave a set without any, which the Compact below then deletes.
        // Callers must not keep set pointers across this call.
        if (TVarAnchorLayerPrimary* layer = layers.FindByLayer(aBaseLayer)) layers.Remove(layer);
    }
    Compact();
}

void TVarAnchorSetList::DeleteMaster(const TFontMaster* aFontMaster) {
    // Leaves emptied sets in place; TGlyphAnchors::DeleteMaster compacts once after all containers
    // are done.
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().DeleteMaster(aFontMaster);
}

void TVarAnchorSetList::DeleteVarLayers() {
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().DeleteVarLayers();
}

void TVarAnchorSetList::ForceDefault(TFontMaster* aMaster) {
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().ForceDefault(aMaster);
}

void TVarAnchorSetList::ForceIntersections() {
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().ForceIntersections();
}

void TVarAnchorSetList::ClearReferences() {
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().ClearReferences();
}

void TVarAnchorSetList::ClearInternalFlags() {
    for (TVarAnchorSet* set : *this)
        set->AnchorsLayers().ClearInternalFlags();
}

TAnchorClass* TVarAnchorSetList::MapClass(const TAnchorClass* aSource) const {
    TAnchorClassList& classes = fParent->FeatureSet()->AnchorClasses();
    // The source set may belong to another font, whose class objects must not be shared, so the
    // class is matched by name and created here if missing. The cursive class has no place among
    // the named ones and maps directly.
    if (aSource == nullptr || aSource->fIsCursive) return classes.EntryExitClass();
    return classes.ForceClass(aSource->Name());
}

void TVarAnchorSetList::Assign(const TVarAnchorSetList& aSource) {
    // Clear would otherwise destroy the sets about to be copied.
    if (&aSource == this) return;
    Clear();
    Merge(aSource);
}

void TVarAnchorSetList::Merge(const TVarAnchorSetList& aSource) {
    // Sets that aSource does not have stay as they are. For a class and side present in both, the
    // existing set takes over the source's layers through Assign.
    for (const TVarAnchorSet* source : aSource)
        ForceAnchorSet(MapClass(source->AnchorClass()), source->Mark())
            ->AnchorsLayers()
            .Assign(source->AnchorsLayers());
}

void TVarAnchorSetList::SortByAnchorClass() {
    Sort([](const TVarAnchorSet* a, const TVarAnchorSet* b) {
        // A set without a class sorts as -1, beside the cursive sets and before the named classes.
        const int32_t ia = a->AnchorClass() != nullptr ? a->AnchorClass()->fId : -1;
        const int32_t ib = b->AnchorClass() != nullptr ? b->AnchorClass()->fId : -1;
        return ia < ib;
    });
}

void TVarAnchorSetList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TVarAnchorSet* set : *this)
        set->SaveToProjectStream(aStream);
}

void TVarAnchorSetList::LoadFromStreamGY14(TStream& aStream) {
    TAnchorClassList& classes = fParent->FeatureSet()->AnchorClasses();
    // The smallest set is a class id, a mark flag and a layer count of zero: 4 + 1 + 4 = 9 bytes.
    const int32_t count = ReadRecordCount(aStream, kSetSize);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ReadInteger(aStream);
        const bool mark = ReadBoolean(aStream);
        TAnchorClass* anchorClass = ClassById(classes, id);
        // Forcing the set keeps class and side unique: two records with the same pair end up in
        // one set.
        ForceAnchorSet(anchorClass, mark)->AnchorsLayers().LoadFromStreamGY14(aStream);
    }
}

// --- TAnchorContainer

TAnchorContainer::TAnchorContainer(TOpenTypeFeatureSet* aFeatureSet, TGlyphContainer* aGlyph)
    : fFeatureSet(aFeatureSet), fGlyph(aGlyph), fVarAnchorSetList(this) {}

TAnchorContainer::~TAnchorContainer() = default;

// --- TGlyphAnchors: lookups

TFontContainer* TGlyphAnchors::Font() const {
    return fFeatureSet != nullptr ? fFeatureSet->FontContainer() : nullptr;
}

TAnchorClassList& TGlyphAnchors::AnchorClasses() const {
    return fFeatureSet->AnchorClasses();
}

TAnchorClassCursive* TGlyphAnchors::CursiveClass() const {
    return AnchorClasses().EntryExitClass();
}

TGlyphContainer* TGlyphAnchors::GlyphByIndex(int32_t aIndex) const {
    TFontContainer* font = Font();
    // Without a font no index can be valid, so this raises the same error as an index out of
    // range.
    if (font == nullptr) RaiseListIndexError(aIndex);
    return font->Items(aIndex);
}

void TGlyphAnchors::AnchorsChanged(TGlyphContainer* aGlyph) const {
    if (aGlyph != nullptr) aGlyph->AnchorsChanged();
}

// Enters the containers from fIndexed to the end into the index. It is reached from const lookups,
// so a lookup can write to shared state; code that looks up glyphs from several threads must bring
// the index up to date beforehand.
void TGlyphAnchors::SyncIndex() const {
    // Containers only ever come at the end without the index being dropped.
    for (; fIndexed < Count(); ++fIndexed) {
        TAnchorContainer* container = Items(fIndexed);
        const TGlyphContainer* glyph = container->Glyph();
        // A container without a glyph is never asked for.
        if (glyph == nullptr) continue;
        // The entry starts out nil and takes the first container of the glyph. If a glyph has
        // several, the later ones stay in the list but lookups do not return them.
        TAnchorContainer*& first = fIndex[glyph];
        if (first == nullptr) first = container;
    }
}

TAnchorContainer* TGlyphAnchors::ByGlyph(const TGlyphContainer* aGlyph) const {
    if (aGlyph == nullptr) return nullptr;
    // Containers added since the last lookup are indexed here, which is why AddContainer need not
    // touch the index.
    if (fIndexed < Count()) SyncIndex();
    TAnchorContainer* const* found = fIndex.Find(aGlyph);
    return found != nullptr ? *found : nullptr;
}

TAnchorContainer* TGlyphAnchors::AddContainer(TGlyphContainer* aGlyph) {
    // Does not look for an existing container of the glyph. Callers check with ByGlyph first or
    // know that the list was cleared.
    return AddNew<TAnchorContainer>(fFeatureSet, aGlyph);
}

bool TGlyphAnchors::FindByGlyph(const TGlyphContainer* aGlyph, TVarAnchorSetList*& aList) const {
    TAnchorContainer* container = ByGlyph(aGlyph);
    aList = container != nullptr ? &container->VarAnchorSetList() : nullptr;
    return aList != nullptr;
}

TVarAnchorSetList& TGlyphAnchors::ForceByGlyph(TGlyphContainer* aGlyph) {
    TAnchorContainer* container = ByGlyph(aGlyph);
    if (container == nullptr) container = AddContainer(aGlyph);
    return container->VarAnchorSetList();
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSet(const TGlyphContainer* aGlyph,
                                            const TAnchorClass* aAnchorClass, bool aMark) const {
    TVarAnchorSetList* list = nullptr;
    return FindByGlyph(aGlyph, list) ? list->FindAnchorSet(aAnchorClass, aMark) : nullptr;
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSet(const TBaseGlyphLayer* aGlyphLayer,
                                            int32_t aAnchorClassId, bool aMark) const {
    TAnchorClass* anchorClass = AnchorClasses().FindClassByIndex(aAnchorClassId);
    // An unknown class id is an error and raises, whereas a glyph that lacks the set just gives
    // nil.
    if (anchorClass == nullptr) RaiseListIndexError(aAnchorClassId);
    return FindAnchorSet(aGlyphLayer != nullptr ? aGlyphLayer->Glyph() : nullptr, anchorClass,
                         aMark);
}

TVarAnchorSet* TGlyphAnchors::ForceAnchorSet(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                                             bool aMark) {
    return ForceByGlyph(aGlyph).ForceAnchorSet(aAnchorClass, aMark);
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph,
                                         const TAnchorClass* aAnchorClass, bool aMark,
                                         qsizetype aComponentIndex,
                                         const TBaseLayer* aLayer) const {
    TVarAnchorSet* set = FindAnchorSet(aGlyph, aAnchorClass, aMark);
    if (set == nullptr) return nullptr;
    // A nil layer stands for the default master. This finds stored layers only; InstanceNeededEx
    // also covers locations that need interpolation.
    if (aLayer == nullptr && Font() != nullptr) aLayer = Font()->FontMasters().DefaultMaster();
    TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(aLayer);
    return layer != nullptr ? layer->Anchors().FindAnchor(aComponentIndex) : nullptr;
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, int32_t aAnchorClassId,
                                         bool aMark, qsizetype aComponentIndex,
                                         const TBaseLayer* aLayer) const {
    TAnchorClass* anchorClass = AnchorClasses().FindClassByIndex(aAnchorClassId);
    if (anchorClass == nullptr) RaiseListIndexError(aAnchorClassId);
    return FindAnchor(aGlyph, anchorClass, aMark, aComponentIndex, aLayer);
}

TOTGPOSAnchorList* TGlyphAnchors::FindBaseAnchors(const TGlyphContainer* aGlyph,
                                                  const TAnchorClass* aAnchorClass,
                                                  const TBaseLayer* aLayer) const {
    TVarAnchorSet* set = FindAnchorSet(aGlyph, aAnchorClass, false);
    if (set == nullptr) return nullptr;
    if (aLayer == nullptr && Font() != nullptr) aLayer = Font()->FontMasters().DefaultMaster();
    TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(aLayer);
    return layer != nullptr ? &layer->Anchors() : nullptr;
}

TOTGPOSAnchorList& TGlyphAnchors::ForceAnchors(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                                               bool aMark, TFontMaster* aMaster) {
    // Creates whatever is missing on the way down: container, set and layer. The result is a
    // reference into that layer, valid until the layer is deleted, for example by compacting.
    return ForceAnchorSet(aGlyph, aAnchorClass, aMark)
        ->AnchorsLayers()
        .ForceMaster(aMaster, false)
        ->Anchors();
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                                          bool aMark, qsizetype aComponentIndex,
                                          TFontMaster* aMaster) {
    // Turns a missing or NULL entry into a defined one. A freshly added entry sits at (0, 0) until
    // the caller sets its point.
    return ForceAnchors(aGlyph, aAnchorClass, aMark, aMaster).ForceAnchor(aComponentIndex);
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(const TGlyphLayerMaster* aGlyphLayer,
                                          TAnchorClass* aAnchorClass, bool aMark,
                                          qsizetype aComponentIndex) {
    return ForceAnchor(aGlyphLayer->Glyph(), aAnchorClass, aMark, aComponentIndex,
                       aGlyphLayer->Master());
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEx(
    const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
    const TBaseLayer* aLayer) const {
    if (aLayer == nullptr && Font() != nullptr) aLayer = Font()->FontMasters().DefaultMaster();
    if (TVarAnchorSet* set = FindAnchorSet(aGlyph, aAnchorClass, aMark))
        return set->AnchorsLayers().InstanceNeededEx(aLayer);
    // A glyph without the set still yields an instance, with an empty anchor list, so callers can
    // use the result without testing for nil.
    return std::make_unique<TVarAnchorLayerInstance>(aLayer);
}

// --- deleting and compacting

void TGlyphAnchors::DeleteAnchor(TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                 bool aMark, qsizetype aComponentIndex,
                                 const TBaseLayer* aActiveLayer) {
    TVarAnchorSet* set = FindAnchorSet(aGlyph, aAnchorClass, aMark);
    if (set == nullptr) return;
    if (aActiveLayer == nullptr && Font() != nullptr)
        aActiveLayer = Font()->FontMasters().DefaultMaster();
    if (TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(aActiveLayer))
        layer->Anchors().DeleteAnchor(aComponentIndex);
    // DeleteAnchor only marks the entry NULL. Compacting then trims it if it is last, and removes
    // a layer, set or container that this leaves empty, so pointers into the glyph's anchors may
    // no longer be valid.
    Compact(aGlyph);
    AnchorsChanged(aGlyph);
}

void TGlyphAnchors::DeleteByGlyph(const TGlyphContainer* aGlyph) {
    if (TAnchorContainer* container = ByGlyph(aGlyph)) Remove(container);
}

void TGlyphAnchors::DeleteMarkedGlyphs() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TGlyphContainer* glyph = Items(i)->Glyph();
        // Containers without a glyph go as well. Undo data must be saved before this, since
        // SaveToUndoStream collects just these pending glyphs from the list.
        if (glyph == nullptr || glyph->States().Contains(gsDeletePending)) Delete(i);
    }
}

void TGlyphAnchors::DeleteClassReferences(const TAnchorClass* aClass) {
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().DeleteClassReferences(aClass);
    // Run once at the end, because deleting a container inside the loop above would change the
    // list being walked.
    CompactAll();
}

void TGlyphAnchors::DeleteMaster(const TFontMaster* aFontMaster) {
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().DeleteMaster(aFontMaster);
    CompactAll();
}

void TGlyphAnchors::DeleteVarLayers() {
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().DeleteVarLayers();
}

namespace {

// Containers looked at in one group: a container holds a few sets.
constexpr size_t kContainersPerGroup = 128;

// Whether compacting aSets would leave them as they are: every set has a
// layer, every layer an anchor, and no layer ends in an undefined anchor.
bool IsCompact(const TVarAnchorSetList& aSets) {
    // A container without sets has to count as not compact, or CompactAll would skip it and never
    // delete it.
    if (aSets.IsEmpty()) return false;
    for (const TVarAnchorSet* set : aSets) {
        const TVarAnchorLayers& layers = set->AnchorsLayers();
        if (layers.IsEmpty()) return false;
        for (const TVarAnchorLayerPrimary* layer : layers) {
            const TOTGPOSAnchorList& anchors = layer->Anchors();
            // Only the last entry matters, since a NULL entry between defined ones stays after
            // compacting. With anchors at components 0 and 2, the NULL at 1 is kept.
            if (anchors.IsEmpty() || anchors.Last()->fIsNULL) return false;
        }
    }
    return true;
}

}  // namespace

void TGlyphAnchors::CompactAll() {
    // A font's anchors are mostly compact already (a font read leaves them
    // all so): the containers are looked at side by side, only reading, and
    // only those that change are compacted, last first.
    std::vector<char> compact(size_t(Count()), 0);
    RunInGroups(compact.size(), kContainersPerGroup, [&](size_t aIndex) {
        // Each call writes its own byte. With std::vector<bool>, neighbouring results would share
        // storage and parallel writes would collide.
        compact[aIndex] = IsCompact(Items(qsizetype(aIndex))->VarAnchorSetList());
    });
    // Going from the end keeps compact[i] paired with Items(i): deleting container 5 moves only
    // those after it, which are already done.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (compact[size_t(i)]) continue;
        Items(i)->VarAnchorSetList().Compact();
        if (Items(i)->VarAnchorSetList().IsEmpty()) Delete(i);
    }
}

void TGlyphAnchors::Compact(const TGlyphContainer* aGlyph) {
    TAnchorContainer* container = ByGlyph(aGlyph);
    if (container == nullptr) return;
    container->VarAnchorSetList().Compact();
    // An emptied container is taken out of the list, so a set list obtained from FindByGlyph
    // before this call must not be used after it.
    if (container->VarAnchorSetList().IsEmpty()) Remove(container);
}

// --- maintenance

void TGlyphAnchors::ForceDefault(TFontMaster* aMaster) {
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().ForceDefault(aMaster);
}

void TGlyphAnchors::ForceIntersections() {
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().ForceIntersections();
}

void TGlyphAnchors::Reinterpolate(TFontMaster* aFontMaster) {
    for (TAnchorContainer* container : *this)
        for (TVarAnchorSet* set : container->VarAnchorSetList())
            set->AnchorsLayers().Reinterpolate(aFontMaster);
}

// A container's anchors are its own: the containers are cleared side by side.

void TGlyphAnchors::ClearReferences() {
    RunInGroups(size_t(Count()), kContainersPerGroup, [&](size_t aIndex) {
        Items(qsizetype(aIndex))->VarAnchorSetList().ClearReferences();
    });
}

void TGlyphAnchors::ClearInternalFlags() {
    RunInGroups(size_t(Count()), kContainersPerGroup, [&](size_t aIndex) {
        Items(qsizetype(aIndex))->VarAnchorSetList().ClearInternalFlags();
    });
}

void TGlyphAnchors::LockAnchors(const TGlyphContainer* aGlyph, bool aLock) {
    if (TAnchorContainer* container = ByGlyph(aGlyph))
        for (TVarAnchorSet* set : container->VarAnchorSetList())
            set->AnchorsLayers().LockAnchors(aLock);
}

void TGlyphAnchors::RemoveInheritedAnchors(const TGlyphContainer* aGlyph) {
    TAnchorContainer* container = ByGlyph(aGlyph);
    if (container == nullptr) return;
    // Needs a ClearInternalFlags call beforehand, which turns "inherited" into "was inherited".
    // Anchors attached again since then carry the new flag in addition to the old one, and the old
    // one is what decides here.
    for (TVarAnchorSet* set : container->VarAnchorSetList())
        set->AnchorsLayers().RemoveInheritedAnchors();
    Compact(aGlyph);
}

void TGlyphAnchors::TransMatrix(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer,
                                const TCM& aMatrix) {
    TAnchorContainer* container = ByGlyph(aGlyph);
    if (container == nullptr) return;
    // Just the stored layer at aLayer is transformed, and anchors locked by LockAnchors keep their
    // place.
    for (TVarAnchorSet* set : container->VarAnchorSetList())
        if (TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(aLayer))
            layer->Anchors().TransMatrix(aMatrix);
}

void TGlyphAnchors::CollectMasters(const TGlyphContainer* aGlyph,
                                   TFontMasterReferenceList& aFontMasters) const {
    if (TAnchorContainer* container = ByGlyph(aGlyph))
        for (const TVarAnchorSet* set : container->VarAnchorSetList())
            set->AnchorsLayers().CollectMasters(aFontMasters);
}

void TGlyphAnchors::ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                    bool aMark, qsizetype aComponentIndex) {
    if (TVarAnchorSet* set = FindAnchorSet(aGlyph, aAnchorClass, aMark))
        set->AnchorsLayers().ReferenceAnchor(aComponentIndex);
}

void TGlyphAnchors::ReplaceAnchorClassIn(TVarAnchorSetList& aSets,
                                         const TAnchorClass* aAnchorClassFrom,
                                         TAnchorClass* aAnchorClassTo) {
    // Indexed by the mark flag. Renaming a class can give a glyph two sets with the same class and
    // side, and lookups would see only the first, so one is deleted. The walk runs backwards, so
    // the set later in the list survives: with base sets "top" and "bottom", replacing "bottom" by
    // "top" keeps the former "bottom" set.
    bool seen[2] = {false, false};
    for (qsizetype i = aSets.Count() - 1; i >= 0; --i) {
        TVarAnchorSet* set = aSets.Items(i);
        if (set->AnchorClass() == aAnchorClassFrom) set->SetAnchorClass(aAnchorClassTo);
        if (set->AnchorClass() != aAnchorClassTo) continue;
        if (seen[set->Mark()])
            aSets.Delete(i);
        else
            seen[set->Mark()] = true;
    }
}

void TGlyphAnchors::ReplaceAnchorClass(const TAnchorClass* aAnchorClassFrom,
                                       TAnchorClass* aAnchorClassTo) {
    for (TAnchorContainer* container : *this)
        ReplaceAnchorClassIn(container->VarAnchorSetList(), aAnchorClassFrom, aAnchorClassTo);
}

void TGlyphAnchors::ReplaceAnchorClass(const TAnchorClass* aAnchorClassFrom,
                                       TAnchorClass* aAnchorClassTo,
                                       const std::vector<qsizetype>& aContainers) {
    // The numbers are positions in this list, so they must have been collected after the last sort
    // or deletion.
    for (qsizetype index : aContainers)
        ReplaceAnchorClassIn(Items(index)->VarAnchorSetList(), aAnchorClassFrom, aAnchorClassTo);
}

bool TGlyphAnchors::GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const {
    TVarAnchorSetList* list = nullptr;
    return FindByGlyph(aGlyph, list) && list->HasMarkAnchors();
}

TAnchorClass* TGlyphAnchors::GetBestMarkAnchorClass(int32_t, const TGlyphContainer* aGlyphBase,
                                                    const TGlyphContainer* aGlyphMark) {
    TVarAnchorSetList* bases = nullptr;
    TVarAnchorSetList* marks = nullptr;
    if (!FindByGlyph(aGlyphBase, bases) || !FindByGlyph(aGlyphMark, marks)) return nullptr;
    // Removes sets without a defined anchor, so that they cannot become candidates. This compacts
    // the lists and not the containers: TGlyphAnchors::Compact could delete a container that bases
    // or marks still points into.
    bases->Compact();
    marks->Compact();
    TAnchorClassRefs candidates;
    for (const TVarAnchorSet* mark : *marks) {
        if (mark->AnchorType() != atMark) continue;
        // A class qualifies when the mark glyph has its mark side and the base glyph its base
        // side. At most one base set can match, as class and side are unique within a list.
        for (const TVarAnchorSet* base : *bases)
            if (base->AnchorType() == atBase && base->AnchorClass() == mark->AnchorClass())
                candidates.append(base->AnchorClass());
    }
    if (candidates.isEmpty()) return nullptr;
    candidates.SortByImportance();
    return candidates.first();
}

TMarkAnchorClasses TGlyphAnchors::GetMarkAnchorClassesFallback(
    const TGlyphContainer* aGlyph) const {
    TMarkAnchorClasses result;
    TVarAnchorSetList* list = nullptr;
    if (!FindByGlyph(aGlyph, list)) return result;
    for (const TVarAnchorSet* set : *list) {
        if (set->AnchorType() != atBase) continue;
        // Overwritten by each further base set until one also has a mark side. With base "bottom",
        // base "top" and mark "top", both results are "top". If no base set has a mark side, the
        // last base class is returned and the mark class stays nil.
        result.AnchorClassBase = set->AnchorClass();
        if (list->FindAnchorSet(set->AnchorClass(), true) != nullptr) {
            result.AnchorClassMark = set->AnchorClass();
            break;
        }
    }
    return result;
}

// --- the anchor selection

bool TGlyphAnchors::AnchorsInRectangle(const TGlyphLayerMaster* aGlyphLayer,
                                       const TDoubleRect& aRect, TAnchorSelection* aAnchors) const {
    // Done before the early return, so a caller does not keep an old selection when the glyph has
    // no anchors.
    if (aAnchors != nullptr) aAnchors->Clear();
    TVarAnchorSetList* list = nullptr;
    if (aGlyphLayer == nullptr || !FindByGlyph(aGlyphLayer->Glyph(), list)) return false;
    // The edges may come in either order, as when a rectangle is drawn from right to left or
    // upwards. Points on an edge count as inside.
    const double left = std::min(aRect.Left, aRect.Right);
    const double right = std::max(aRect.Left, aRect.Right);
    const double low = std::min(aRect.Top, aRect.Bottom);
    const double high = std::max(aRect.Top, aRect.Bottom);
    bool result = false;
    for (TVarAnchorSet* set : *list) {
        // A master without a stored layer gets interpolated anchors here, so the test covers those
        // as well. The instance must outlive the reference to its anchors taken below.
        auto instance = set->AnchorsLayers().InstanceNeededEx(aGlyphLayer->Master());
        const TOTGPOSAnchorList& anchors = instance->Anchors();
        for (qsizetype i = 0; i < anchors.Count(); ++i) {
            const TOTGPOSAnchor* anchor = anchors.Items(i);
            if (anchor->fIsNULL || anchor->fXCoord < left || anchor->fXCoord > right ||
                anchor->fYCoord < low || anchor->fYCoord > high)
                continue;
            result = true;
            // Without a selection to fill, the caller asks a yes or no question and one hit
            // settles it.
            if (aAnchors == nullptr) return true;
            aAnchors->AddSelection(set->AnchorClass()->fId, set->Mark(), int32_t(i));
        }
    }
    return result;
}

void TGlyphAnchors::ValidateSelection(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
    TAnchorSelection& selection = aGlyph->AnchorSelection();
    // Runs backwards because items are deleted on the way. An item goes when its class no longer
    // exists, or when its anchor is missing or NULL in the stored layer.
    for (qsizetype i = selection.Count() - 1; i >= 0; --i) {
        const TAnchorSelectionItem* item = selection.Items(i);
        const TAnchorClass* anchorClass = AnchorClasses().FindClassByIndex(item->AnchorClassIndex);
        if (!TOTGPOSAnchor::IsDefined(
                anchorClass != nullptr
                    ? FindAnchor(aGlyph, anchorClass, item->Mark, item->ComponentIndex, aLayer)
                    : nullptr))
            selection.Delete(i);
    }
}

// --- known anchors of composite glyphs

void TGlyphAnchors::CopyKnownAnchor(TOTGPOSAnchor& aFrom, TOTGPOSAnchor& aTo, double aOffsetX,
                                    double aOffsetY) {
    // Marks the source as used. When aFrom comes from an interpolated instance, the mark goes away
    // with that instance.
    aFrom.UsedByOther();
    // Has to come before Move, which does nothing on a locked anchor and would leave the copy at
    // the source's point. A source at (100, 700) with offset (250, 0) ends up at (350, 700).
    aTo.Lock(false);
    aTo.Assign(aFrom);
    aTo.Move(aOffsetX, aOffsetY);
    // Assign does not copy flags, so the target is marked as inherited explicitly. A later
    // recomputation can then remove it through ClearInternalFlags and RemoveInheritedAnchors.
    aTo.AutoAttached();
}

void TGlyphAnchors::AssignKnownBaseMarks(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                         qsizetype aComponentIndex, double aOffsetX,
                                         double aOffsetY, TFontMaster* aMaster) {
    TAnchorContainer* container = ByGlyph(aGlyphFrom);
    if (container == nullptr) return;
    // Forcing anchors of the target may add a container: walk a copy of the sets.
    QList<TVarAnchorSet*> sets;
    for (TVarAnchorSet* set : container->VarAnchorSetList())
        if (set->AnchorType() == atBase) sets.append(set);
    for (TVarAnchorSet* set : sets) {
        auto instance = set->AnchorsLayers().InstanceNeededEx(aMaster);
        TOTGPOSAnchorList& anchors = instance->Anchors();
        for (qsizetype i = 0; i < anchors.Count(); ++i) {
            if (anchors.Items(i)->fIsNULL) continue;
            // Source components are placed from aComponentIndex on: a ligature of two parts copied
            // to component 1 fills components 1 and 2 of the target.
            TOTGPOSAnchor* target = ForceAnchor(aGlyphTo, set->AnchorClass(), set->Mark(),
                                                aComponentIndex + i, aMaster);
            CopyKnownAnchor(*anchors.Items(i), *target, aOffsetX, aOffsetY);
        }
    }
}

void TGlyphAnchors::AssignKnownCursiveExit(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                           double aOffsetX, double aOffsetY, TFontMaster* aLayer) {
    TVarAnchorSet* set = FindAnchorSetExit(aGlyphFrom);
    if (set == nullptr) return;
    auto instance = set->AnchorsLayers().InstanceNeededEx(aLayer);
    TOTGPOSAnchor* anchor = nullptr;
    // Cursive sets use entry 0 alone. The exit is forced on the target only when the source has a
    // defined one, so no empty set is created.
    if (instance->Anchors().ValidAnchor(0, anchor))
        CopyKnownAnchor(*anchor, *ForceExit(aGlyphTo, aLayer), aOffsetX, aOffsetY);
}

void TGlyphAnchors::AssignKnownCursiveEntry(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                            double aOffsetX, double aOffsetY, TFontMaster* aLayer) {
    TVarAnchorSet* set = FindAnchorSetEntry(aGlyphFrom);
    if (set == nullptr) return;
    auto instance = set->AnchorsLayers().InstanceNeededEx(aLayer);
    TOTGPOSAnchor* anchor = nullptr;
    // Same steps as for the exit, but the glyph that provides the entry may be another component
    // of the composite.
    if (instance->Anchors().ValidAnchor(0, anchor))
        CopyKnownAnchor(*anchor, *ForceEntry(aGlyphTo, aLayer), aOffsetX, aOffsetY);
}

void TGlyphAnchors::AssignKnownMarkMarksCool(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                             TAnchorClass* aAnchorClass,
                                             qsizetype aComponentIndex) {
    if (aGlyphTo == nullptr) return;
    // Each master places its components differently, so the offset is worked out anew for every
    // layer of the target glyph.
    for (TGlyphLayerMaster* glyphLayer : aGlyphTo->Layers()) {
        TFontMaster* master = glyphLayer->Master();
        auto markInstance = InstanceNeededEx(aGlyphFrom, aAnchorClass, true, master);
        auto baseInstance = InstanceNeededEx(aGlyphTo, aAnchorClass, false, master);
        TOTGPOSAnchor* a = nullptr;
        TOTGPOSAnchor* b = nullptr;
        // Both halves of the attachment must be defined at this master, otherwise there is no
        // offset and the layer is left alone.
        if (!markInstance->Anchors().ValidAnchor(0, a) ||
            !baseInstance->Anchors().ValidAnchor(aComponentIndex, b))
            continue;
        // The shift that puts the mark on the base: base (300, 700) minus mark (50, 500) gives
        // (250, 200), so a base anchor of the mark glyph at (60, 650) lands on (310, 850). It is
        // computed before the loop, because the loop may overwrite the very anchor b points to
        // when the mark glyph has a base anchor of the same class.
        const TPoint offset = b->Diff(*a);
        TAnchorContainer* container = ByGlyph(aGlyphFrom);
        if (container == nullptr) continue;
        // ForceAnchor below can add sets or containers, so the sets are collected first rather
        // than walked in place.
        QList<TVarAnchorSet*> sets;
        for (TVarAnchorSet* set : container->VarAnchorSetList())
            if (set->AnchorType() == atBase) sets.append(set);
        for (TVarAnchorSet* set : sets) {
            auto instance = set->AnchorsLayers().InstanceNeededEx(master);
            TOTGPOSAnchor* anchor = nullptr;
            if (!instance->Anchors().ValidAnchor(0, anchor)) continue;
            CopyKnownAnchor(
                *anchor, *ForceAnchor(aGlyphTo, set->AnchorClass(), false, aComponentIndex, master),
                offset.X, offset.Y);
        }
    }
}

// --- whole model

void TGlyphAnchors::CopyFrom(const TGlyphAnchors& aSource, bool aMerge) {
    // Copying onto itself would clear the source first, or add to the lists while walking them.
    if (&aSource == this) return;
    if (!aMerge) Clear();
    for (const TAnchorContainer* source : aSource) {
        // Glyphs are paired by index, so both fonts must have the same glyph order. ImportMaster
        // pairs by name instead.
        TGlyphContainer* glyph = GlyphByIndex(source->Glyph()->GlyphIndex());
        // After Clear no container can exist for the glyph, so the lookup is made for a merge
        // only.
        TAnchorContainer* container = aMerge ? ByGlyph(glyph) : nullptr;
        if (container == nullptr) container = AddContainer(glyph);
        container->VarAnchorSetList().Merge(source->VarAnchorSetList());
    }
}

void TGlyphAnchors::Assign(const TGlyphAnchors& aSource) {
    CopyFrom(aSource, false);
}

void TGlyphAnchors::Merge(const TGlyphAnchors& aSource) {
    CopyFrom(aSource, true);
}

void TGlyphAnchors::ImportMaster(TFontMaster* aDstMaster, const TGlyphAnchors& aSource,
                                 TFontMaster* aSrcMaster) {
    // Gives every existing set a layer for the new master first, so sets that the source font does
    // not cover have one too.
    for (TAnchorContainer* container : *this)
        for (TVarAnchorSet* set : container->VarAnchorSetList())
            set->AnchorsLayers().ForceMaster(aDstMaster, false);
    TFontContainer* font = Font();
    if (font == nullptr) return;
    TAnchorClassList& classes = AnchorClasses();
    for (const TAnchorContainer* source : aSource) {
        TGlyphContainer* glyph = nullptr;
        // The two fonts may order their glyphs differently, so glyphs are matched by name, and
        // those unknown here are skipped.
        if (source->Glyph() == nullptr || !font->GlyphByName(source->Glyph()->Name(), glyph))
            continue;
        for (TVarAnchorSet* sourceSet : source->VarAnchorSetList()) {
            const TAnchorClass* sourceClass = sourceSet->AnchorClass();
            TAnchorClass* anchorClass = sourceClass == nullptr || sourceClass->fIsCursive
                                            ? classes.EntryExitClass()
                                            : classes.ForceClass(sourceClass->Name());
            TVarAnchorSet* set = ForceAnchorSet(glyph, anchorClass, sourceSet->Mark());
            // The source is read at its own master's location, interpolated if the set has no
            // layer stored there. The result then replaces the anchors of the destination master's
            // layer.
            auto instance = sourceSet->AnchorsLayers().InstanceNeededEx(aSrcMaster);
            set->AnchorsLayers()
                .ForceMaster(aDstMaster, false)
                ->Anchors()
                .Assign(instance->Anchors());
        }
    }
}

void TGlyphAnchors::SortEx() {
    // The index records which leading positions it has covered and the first container of each
    // glyph. Sorting changes both, so it is rebuilt at the next lookup.
    DropIndex();
    Sort([](const TAnchorContainer* a, const TAnchorContainer* b) {
        // The comparison reads the glyph of both containers, so containers without a glyph must be
        // removed before sorting.
        return a->Glyph()->GlyphIndex() < b->Glyph()->GlyphIndex();
    });
    for (TAnchorContainer* container : *this)
        container->VarAnchorSetList().SortByAnchorClass();
}

// --- streams

void TGlyphAnchors::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TAnchorContainer* container : *this) {
        // The glyph is stored by its index, so the stream is valid only against the same glyph
        // order.
        WriteInteger(aStream, container->Glyph()->GlyphIndex());
        container->VarAnchorSetList().SaveToProjectStream(aStream);
    }
}

void TGlyphAnchors::ReadContainers(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, kContainerSize);
    for (int32_t i = 0; i < count; ++i) {
        TGlyphContainer* glyph = GlyphByIndex(ReadInteger(aStream));
        // Reuses a container the glyph already has. Undo relies on this to add glyphs back without
        // clearing the others.
        ForceByGlyph(glyph).LoadFromStreamGY14(aStream);
    }
}

void TGlyphAnchors::LoadFromStreamGY14(TStream& aStream) {
    Clear();
    ReadContainers(aStream);
}

void TGlyphAnchors::SaveToUndoStream(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (const TAnchorContainer* container : *this) {
            // Saves just the glyphs about to be deleted, so this must run after they are marked
            // and before DeleteMarkedGlyphs. The count is known only after the walk and is
            // returned from the lambda for that reason.
            if (!container->Glyph()->States().Contains(gsDeletePending)) continue;
            WriteInteger(aStream, container->Glyph()->GlyphIndex());
            container->VarAnchorSetList().SaveToProjectStream(aStream);
            ++count;
        }
        return count;
    });
}

void TGlyphAnchors::LoadFromUndoStream(TStream& aStream) {
    // Unlike LoadFromStreamGY14 this does not clear first: the stream holds only the deleted
    // glyphs, and the rest are still in place.
    ReadContainers(aStream);
}

void TGlyphAnchors::SaveToUndoStreamMasters(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (const TAnchorContainer* container : *this)
            for (const TVarAnchorSet* set : container->VarAnchorSetList()) {
                // A set is saved whole as soon as the check reports a master marked for deletion.
                // Each record carries its glyph index, so a glyph with two such sets appears
                // twice.
                if (set->AnchorsLayers().ContainsMasterMarkedForDeletion() == drNone) continue;
                WriteInteger(aStream, container->Glyph()->GlyphIndex());
                set->SaveToProjectStream(aStream);
                ++count;
            }
        return count;
    });
}

void TGlyphAnchors::LoadFromUndoStreamMasters(TStream& aStream) {
    // One record is a glyph index followed by a set, at least 4 + 9 = 13 bytes.
    const int32_t count = ReadRecordCount(aStream, 4 + kSetSize);
    for (int32_t i = 0; i < count; ++i) {
        TGlyphContainer* glyph = GlyphByIndex(ReadInteger(aStream));
        const int32_t id = ReadInteger(aStream);
        const bool mark = ReadBoolean(aStream);
        TAnchorClass* anchorClass = ClassById(AnchorClasses(), id);
        ForceAnchorSet(glyph, anchorClass, mark)->AnchorsLayers().LoadFromStreamGY14(aStream);
    }
}

void TGlyphAnchors::SaveToUniversalStreamInstance(TStream& aStream, const TGlyphContainer* aGlyph,
                                                  const TBaseLayer* aBaseLayer) const {
    TVarAnchorSetList* list = nullptr;
    if (!FindByGlyph(aGlyph, list)) {
        // The reader expects a set count in every case, so a glyph without anchors writes zero
        // rather than nothing.
        WriteInteger(aStream, 0);
        return;
    }
    WriteInteger(aStream, int32_t(list->Count()));
    for (TVarAnchorSet* set : *list) {
        WriteUniversalSetHeader(aStream, *set);
        // The temporary instance lives to the end of this statement, which keeps an interpolated
        // layer valid while it is written.
        set->AnchorsLayers().InstanceNeededEx(aBaseLayer)->Layer()->SaveToUniversalStream(aStream);
    }
}

void TGlyphAnchors::WriteUniversalSetHeader(TStream& aStream, const TVarAnchorSet& aSet) {
    // The cursive class is written as a flag and other classes by name, never by id, so the data
    // can be read into a font that numbers its classes differently.
    const bool cursive = aSet.AnchorClass() == nullptr || aSet.AnchorClass()->fIsCursive;
    WriteBoolean(aStream, cursive);
    if (!cursive) WriteUnicodeString(aStream, aSet.AnchorClass()->Name());
    WriteBoolean(aStream, aSet.Mark());
}

TVarAnchorSet* TGlyphAnchors::ReadUniversalSetHeader(TStream& aStream, TGlyphContainer* aGlyph) {
    TAnchorClass* anchorClass = CursiveClass();
    // The name is in the stream only when the flag is false, so it must be read under this
    // condition and before the mark flag. A class the font lacks is created.
    if (!ReadBoolean(aStream)) anchorClass = AnchorClasses().ForceClass(ReadUnicodeString(aStream));
    const bool mark = ReadBoolean(aStream);
    return ForceAnchorSet(aGlyph, anchorClass, mark);
}

void TGlyphAnchors::LoadFromUniversalStreamInstance(TStream& aStream, TGlyphContainer* aGlyph,
                                                    TFontMaster* aBaseLayer, double aScale) {
    TVarAnchorSetList* list = nullptr;
    if (aBaseLayer == nullptr && Font() != nullptr)
        aBaseLayer = Font()->FontMasters().DefaultMaster();
    if (FindByGlyph(aGlyph, list)) {
        // Clears the target layer first, so sets absent from the stream do not keep their old
        // anchors. Compact may delete the container behind list, which is not used again after
        // this.
        list->DeleteLayer(aBaseLayer);
        Compact(aGlyph);
    }
    // The smallest set is cursive: cursive flag, mark flag and a zero count, 6 bytes in all.
    const int32_t count = ReadRecordCount(aStream, 1 + 1 + 4);
    for (int32_t i = 0; i < count; ++i)
        ReadUniversalSetHeader(aStream, aGlyph)
            ->AnchorsLayers()
            .ForceMaster(aBaseLayer, false)
            ->LoadFromUniversalStream(aStream, aScale);
    AnchorsChanged(aGlyph);
}

void TGlyphAnchors::SaveToUniversalStream(TStream& aStream, const TGlyphContainer* aGlyph) const {
    TVarAnchorSetList* list = nullptr;
    if (!FindByGlyph(aGlyph, list)) {
        WriteInteger(aStream, 0);
        return;
    }
    const TFontContainer& font = *Font();
    WriteInteger(aStream, int32_t(list->Count()));
    for (TVarAnchorSet* set : *list) {
        WriteUniversalSetHeader(aStream, *set);
        WriteInteger(aStream, int32_t(set->AnchorsLayers().Count()));
        for (const TVarAnchorLayerPrimary* layer : set->AnchorsLayers()) {
            const TFontMaster* master = layer->Master();
            TDSLocation location;
            // Masters are described by their location and not by their index, so the anchors can
            // be read into a font whose masters are ordered differently.
            font.VariationAxes().SetLocation(location, master->Name(), &master->Coordinates(),
                                             master->Tuple());
            location.SaveToStream(aStream);
            layer->SaveToUniversalStream(aStream);
        }
    }
}

void TGlyphAnchors::LoadFromUniversalStream(TStream& aStream, TGlyphContainer* aGlyph,
                                            double aScale) {
    // Replaces all of the glyph's anchors at every master, where LoadFromUniversalStreamInstance
    // replaces those of one layer.
    DeleteByGlyph(aGlyph);
    TFontContainer& font = *Font();
    const int32_t count = ReadRecordCount(aStream, 1 + 1 + 4);
    for (int32_t i = 0; i < count; ++i) {
        TVarAnchorSet* set = ReadUniversalSetHeader(aStream, aGlyph);
        const int32_t layers = ReadRecordCount(aStream, 4 + 4);
        for (int32_t k = 0; k < layers; ++k) {
            TDSLocation location;
            location.LoadFromStream(aStream);
            // Resolves the master from the stored location, so the layer goes to the master at
            // that place in this font's design space.
            TFontMaster* master = font.FontMasters().ForceByLocation(location, true);
            set->AnchorsLayers()
                .ForceMaster(master, false)
                ->LoadFromUniversalStream(aStream, aScale);
        }
    }
    // A stream may hold sets or layers without defined anchors; these are removed before the glyph
    // is told of the change.
    Compact(aGlyph);
    AnchorsChanged(aGlyph);
}

}  // namespace qm
