#include "layout/featureset/FeatureSetOptimizer.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gsub/ReverseChaining.h"

namespace qm {

namespace {

bool IsDigit(uint8_t aChar) {
    return aChar >= '0' && aChar <= '9';
}

// Tags such as z001 or zz12 stand in for names a feature file left open.
bool IsPlaceholderTag(const TOpenTypeTag& aTag) {
    return aTag.Char(0) == 'z' && (IsDigit(aTag.Char(1)) || aTag.Char(1) == 'z') &&
           IsDigit(aTag.Char(2)) && IsDigit(aTag.Char(3));
}

const TOpenTypeFeatureTagRec kSizeTag("size");

struct TMarkName {
    std::initializer_list<int32_t> CodePoints;
    const char* Name;
};

// Later matching rows override earlier ones.
const TMarkName kMarkNames[] = {
    {{0x0326}, "bottom"},
    {{0x031B}, "horn"},
    {{0x0327}, "cedilla"},
    {{0x0328}, "ogonek"},
    {{0x0315}, "caronslovak"},
    {{0x0309}, "hook"},
    {{0x0338}, "center"},
    {{0x0335}, "stroke"},
    {{0x0653, 0x0654}, "top-arab"},
    {{0x064D, 0x0650, 0x0655, 0x0656}, "bottom-arab"},
    {{0x05BF}, "top-hebr"},
    {{0x05B9, 0x05BA, 0x05C2}, "topleft-hebr"},
    {{0x05C1}, "topright-hebr"},
    {{0x05BC}, "center-hebr"},
    {{0x05B0, 0x05C7}, "bottom-hebr"},
    {{0x0591, 0x05AD}, "bottomleft-hebr"},
    {{0x10EAB, 0x0BCD}, "top-tml2"},
    {{0x0B82, 0x10EAC}, "top-yezi"},
};

const QString kTop = QStringLiteral("top");
const QString kBottom = QStringLiteral("bottom");

}  // namespace

// --- entry points ---------------------------------------------------------------------------

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontLoad() {
    DeletePlaceholderTags();
    DeleteEmptyLookups();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();
    DeleteDuplicateFeatures();
    PrepareVariations();
    MergeAnchorClasses();
    // The features get names here, since the sort of the features that follows
    // reading goes by them; the lookups and their subtables are named, forced,
    // by the reader after this pass, and nothing here asks for their names.
    fFeatureSet->Features().CreatePrettyNames(false);
    fFeatureSet->GlyphClasses().CleanClasses({gcfSingleOnly, gcfEmpty});
    fFeatureSet->DeleteEmptyGlyphClasses();
}

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontCompile() {
    DeletePlaceholderTags();
    DeleteEmptyLookups();
    DeleteEmptyFeatures();
    DeleteDuplicateFeatures();
    PrepareVariations();
    CompactAnchors();
    fFeatureSet->CreatePrettyNamesEx(false, false);
    fFeatureSet->GlyphClasses().CleanClasses({gcfSingleOnly, gcfEmpty});
    fFeatureSet->DeleteEmptyGlyphClasses();
}

void TOpenTypeFeatureSetOptimizer::OptimizeBeforeSplit() {
    SaveReverseChainingLookups();
    DeleteDuplicateFeatures();
    DeleteUnreferenced();
}

void TOpenTypeFeatureSetOptimizer::OptimizeForSave() {
    DeleteEmptyFeatures();
    DeleteUnreferencedFeatures();
    DeleteDuplicateFeatures();
}

void TOpenTypeFeatureSetOptimizer::OptimizeGeneric() {
    DeleteUnreferenced();
}

// --- passes ---------------------------------------------------------------------------------

void TOpenTypeFeatureSetOptimizer::DeletePlaceholderTags() {
    for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
        TOpenTypeFeatureLanguageList& languages = script->Languages();
        for (qsizetype i = languages.Count() - 1; i >= 0; --i)
            if (IsPlaceholderTag(languages[i]->Tag())) languages.Delete(i);
    }
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    for (qsizetype i = features.Count() - 1; i >= 0; --i)
        if (IsPlaceholderTag(features[i]->Tag())) fFeatureSet->DeleteFeature(features[i]);
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyLookups() {
    fFeatureSet->DeleteEmptyLookups();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptySubTables() {
    fFeatureSet->Lookups().DeleteEmptySubTables();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyFeatures() {
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    const bool keepSize =
        fFeatureSet->FeatureParams().OTLFFeatureParamOpticalSize().IncludesContent();
    for (qsizetype i = features.Count() - 1; i >= 0; --i) {
        TOpenTypeFeature* feature = features[i];
        if (!feature->Empty() || fFeatureSet->Variations().FeatureInUse(feature)) continue;
        if (keepSize && feature->Tag() == kSizeTag) continue;
        fFeatureSet->DeleteFeature(feature);
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyLanguages() {
    fFeatureSet->Scripts().DeleteEmptyLanguages();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyScripts() {
    fFeatureSet->Scripts().DeleteEmptyScripts();
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferencedFeatures() {
    fFeatureSet->UpdateReferenceCounters();
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    for (qsizetype i = features.Count() - 1; i >= 0; --i)
        if (features[i]->RefCount() == 0) fFeatureSet->DeleteFeature(features[i]);
}

void TOpenTypeFeatureSetOptimizer::DeleteUselessVariations() {
    TOpenTypeFeatureVariationList& variations = fFeatureSet->Variations();
    for (qsizetype i = variations.Count() - 1; i >= 0; --i)
        if (variations[i]->Substitutions().Useless()) variations.Delete(i);
}

void TOpenTypeFeatureSetOptimizer::DeleteDuplicateFeatures() {
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    for (qsizetype i = features.Count() - 1; i >= 1; --i) {
        TOpenTypeFeature* feature = features[i];
        for (qsizetype j = i - 1; j >= 0; --j) {
            TOpenTypeFeature* earlier = features[j];
            if (!feature->Matches(*earlier) ||
                !fFeatureSet->Variations().CanReplaceFeature(feature, earlier))
                continue;
            LogString(QStringLiteral("OptimizeDuplicateFeatures found, removing %s"),
                      {feature->Name()});
            fFeatureSet->ReplaceFeature(feature, earlier);
            fFeatureSet->DeleteFeature(feature);
            break;
        }
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferenced() {
    fFeatureSet->UpdateReferenceCounters();
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    for (qsizetype i = features.Count() - 1; i >= 0; --i)
        if (features[i]->RefCount() == 0) {
            fFeatureSet->Variations().DeleteFeature(features[i]);
            features.Delete(i);
        }
    TFeatureSetLookupList& lookups = fFeatureSet->Lookups();
    for (qsizetype i = lookups.Count() - 1; i >= 0; --i)
        if (lookups[i]->RefCount() == 0) {
            LogString(QStringLiteral("DeleteUnreferenced Lookups found, removing %d %s"),
                      {int32_t(i), lookups[i]->Name()});
            fFeatureSet->DeleteLookup(lookups[i]);
        }
    QStringList doing;
    for (const TAbstractFeatureSetLookup* lookup : lookups)
        if (!lookup->Empty()) doing << lookup->Name();
    DeleteEmptySubTables();
    fFeatureSet->Optimize();
    DeleteEmptyLookups();
    QSet<QString> left;
    for (const TAbstractFeatureSetLookup* lookup : lookups)
        left.insert(lookup->Name());
    for (const QString& name : doing)
        if (!left.contains(name)) fEmptiedLookups << name;
    DeleteUselessVariations();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();

    TGlyphClassList& classes = fFeatureSet->GlyphClasses();
    classes.ClearReferences();
    fFeatureSet->Lookups().ReferenceClasses(true);
    // A class used only inside a used class is used too: deleting it would
    // change the content of the other.
    for (bool grew = true; grew;) {
        grew = false;
        for (TGlyphClass* glyphClass : classes)
            if (glyphClass->RefCount() > 0)
                for (TGlyphClass* sub : glyphClass->SubClasses())
                    if (sub->RefCount() == 0) {
                        sub->Reference();
                        grew = true;
                    }
    }
    for (qsizetype i = classes.Count() - 1; i >= 0; --i)
        if (classes[i]->RefCount() == 0) classes.DeleteClass(i);
}

void TOpenTypeFeatureSetOptimizer::SaveReverseChainingLookups() {
    // Their substitutions become glyph pairs of their own; the single
    // substitution lookups that held them are left unreferenced.
    for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups())
        if (auto* reverse = dynamic_cast<TGSUBRevChainingContextLookup*>(lookup))
            reverse->SaveToInternalStream();
}

void TOpenTypeFeatureSetOptimizer::PrepareVariations() {
    fFeatureSet->Variations().PrepareForFontSave();
}

void TOpenTypeFeatureSetOptimizer::CompactAnchors() {
    fFeatureSet->Anchors().CompactAll();
}

// --- anchor classes ---------------------------------------------------------------------------

namespace {

// Where each anchor class has anchor sets: per class and side (base, mark),
// the containers holding one, in the containers' order, with the set that
// TVarAnchorSetList::FindAnchorSet finds there. Whether two classes can merge
// then depends only on their own places, not on every container of the font.
class TAnchorClassPlaces {
public:
    struct TPlace {
        qsizetype Container;
        const TVarAnchorSet* Set;
    };

    explicit TAnchorClassPlaces(const TGlyphAnchors& aAnchors) {
        // A font's few classes come back set after set: each class's entry is
        // remembered in a small table on its address rather than hashed anew
        // (the map's entries stay where they are while it only grows).
        struct TRecent {
            const TAnchorClass* Class = nullptr;
            std::array<std::vector<TPlace>, 2>* Places = nullptr;
        };
        std::array<TRecent, 64> recent{};
        qsizetype index = 0;
        for (const TAnchorContainer* container : aAnchors) {
            for (const TVarAnchorSet* set : container->VarAnchorSetList()) {
                const TAnchorClass* anchorClass = set->AnchorClass();
                TRecent& entry = recent[(reinterpret_cast<uintptr_t>(anchorClass) >> 4) % 64];
                if (entry.Places == nullptr || entry.Class != anchorClass)
                    entry = {anchorClass, &fPlaces[anchorClass]};
                std::vector<TPlace>& places = (*entry.Places)[set->Mark()];
                if (places.empty() || places.back().Container != index)
                    places.push_back({index, set});
                else
                    fTwoSetsInAContainer = true;
            }
            ++index;
        }
    }

    // After the anchors of aOld moved to aNew (TGlyphAnchors::ReplaceAnchorClass):
    // aNew's places are found again in the containers that held either.
    void Merged(const TGlyphAnchors& aAnchors, const TAnchorClass* aOld, const TAnchorClass* aNew) {
        for (bool mark : {false, true}) {
            const std::vector<qsizetype> containers =
                MergedContainers(Of(aOld, mark), Of(aNew, mark));
            std::vector<TPlace> places;
            places.reserve(containers.size());
            for (qsizetype container : containers)
                if (const TVarAnchorSet* set =
                        aAnchors.Items(container)->VarAnchorSetList().FindAnchorSet(aNew, mark))
                    places.push_back({container, set});
            fPlaces[aNew][mark] = std::move(places);
        }
        fPlaces.erase(aOld);
    }

    // Whether some container holds two sets of one class and role: a merge
    // then removes one of them even where the old class is not.
    bool TwoSetsInAContainer() const { return fTwoSetsInAContainer; }

    // The containers holding sets of aClass on either side, in order.
    std::vector<qsizetype> Containers(const TAnchorClass* aClass) const {
        return MergedContainers(Of(aClass, false), Of(aClass, true));
    }

    // The containers of two place lists (each in container order), in order, once each.
    static std::vector<qsizetype> MergedContainers(const std::vector<TPlace>& aFirst,
                                                   const std::vector<TPlace>& aSecond) {
        std::vector<qsizetype> containers;
        containers.reserve(aFirst.size() + aSecond.size());
        for (const TPlace& place : aFirst)
            containers.push_back(place.Container);
        for (const TPlace& place : aSecond)
            containers.push_back(place.Container);
        std::inplace_merge(containers.begin(), containers.begin() + qsizetype(aFirst.size()),
                           containers.end());
        containers.erase(std::unique(containers.begin(), containers.end()), containers.end());
        return containers;
    }

    const std::vector<TPlace>& Of(const TAnchorClass* aClass, bool aMark) const {
        static const std::vector<TPlace> kNone;
        const auto found = fPlaces.find(aClass);
        return found != fPlaces.end() ? found->second[aMark] : kNone;
    }

private:
    std::unordered_map<const TAnchorClass*, std::array<std::vector<TPlace>, 2>> fPlaces;
    bool fTwoSetsInAContainer = false;
};

bool SameDefaultAnchors(const TVarAnchorSet* aNew, const TVarAnchorSet* aOld) {
    const TVarAnchorLayerPrimary* newDefault = aNew->AnchorsLayers().DefaultMaster();
    const TVarAnchorLayerPrimary* oldDefault = aOld->AnchorsLayers().DefaultMaster();
    return newDefault == nullptr || oldDefault == nullptr
               ? newDefault == oldDefault
               : newDefault->Anchors().Matches(&oldDefault->Anchors());
}

// Whether aOld can merge into aNew: no glyph carries both at different
// places, and at least a tenth of the glyphs carrying aNew on one side carry
// aOld at the same place.
bool CanMergeAnchorClass(const TAnchorClassPlaces& aPlaces, const TAnchorClass* aCursive,
                         const TAnchorClass* aOld, const TAnchorClass* aNew) {
    if (aOld == aNew || aOld == aCursive || aNew == aCursive) return false;
    using TPlaces = std::vector<TAnchorClassPlaces::TPlace>;
    const TPlaces* news[2] = {&aPlaces.Of(aNew, false), &aPlaces.Of(aNew, true)};
    const TPlaces* olds[2] = {&aPlaces.Of(aOld, false), &aPlaces.Of(aOld, true)};
    // Glyphs carrying both are at most as many as the shorter list holds: a
    // side whose shorter list cannot reach the tenth cannot allow the merge,
    // and when neither side can the answer is no whatever the places.
    const auto reachable = [&](bool aMark) {
        const size_t shorter = std::min(news[aMark]->size(), olds[aMark]->size());
        return shorter > 0 && shorter * 10 >= news[aMark]->size();
    };
    if (!reachable(false) && !reachable(true)) return false;
    qsizetype counts[2] = {0, 0};
    qsizetype matches[2] = {0, 0};
    const auto before = [](const TAnchorClassPlaces::TPlace& aPlace, qsizetype aContainer) {
        return aPlace.Container < aContainer;
    };
    for (bool mark : {false, true}) {
        const TPlaces& newPlaces = *news[mark];
        const TPlaces& oldPlaces = *olds[mark];
        counts[mark] = qsizetype(newPlaces.size());
        if (newPlaces.empty() || oldPlaces.empty()) continue;
        // The common containers in order, found by a walk along both lists or,
        // when one is much the longer, by searching it for the shorter one's
        // containers; a mismatch anywhere gives the same answer.
        if (newPlaces.size() * 8 < oldPlaces.size() || oldPlaces.size() * 8 < newPlaces.size()) {
            const bool walkNew = newPlaces.size() < oldPlaces.size();
            const TPlaces& walked = walkNew ? newPlaces : oldPlaces;
            const TPlaces& sought = walkNew ? oldPlaces : newPlaces;
            auto found = sought.begin();
            for (const TAnchorClassPlaces::TPlace& place : walked) {
                found = std::lower_bound(found, sought.end(), place.Container, before);
                if (found == sought.end()) break;
                if (found->Container != place.Container) continue;
                if (!SameDefaultAnchors(walkNew ? place.Set : found->Set,
                                        walkNew ? found->Set : place.Set))
                    return false;
                ++matches[mark];
            }
            continue;
        }
        auto old = oldPlaces.begin();
        for (const TAnchorClassPlaces::TPlace& place : newPlaces) {
            while (old != oldPlaces.end() && old->Container < place.Container)
                ++old;
            if (old == oldPlaces.end()) break;
            if (old->Container != place.Container) continue;
            if (!SameDefaultAnchors(place.Set, old->Set)) return false;
            ++matches[mark];
        }
    }
    return (matches[0] > 0 && matches[0] * 10 >= counts[0]) ||
           (matches[1] > 0 && matches[1] * 10 >= counts[1]);
}

}  // namespace

bool TOpenTypeFeatureSetOptimizer::MarkCarries(int32_t aCodePoint,
                                               const TAnchorClass* aClass) const {
    TGlyphContainer* glyph = nullptr;
    const auto known = std::find_if(fMarkGlyphs.begin(), fMarkGlyphs.end(),
                                    [&](const auto& aEntry) { return aEntry.first == aCodePoint; });
    if (known != fMarkGlyphs.end()) {
        glyph = known->second;
    } else {
        TFontContainer* font = fFeatureSet->FontContainer();
        if (font == nullptr || !font->GlyphByCodepoint(aCodePoint, glyph)) glyph = nullptr;
        fMarkGlyphs.emplace_back(aCodePoint, glyph);
    }
    if (glyph == nullptr) return false;
    return fFeatureSet->Anchors().FindAnchorSetMark(glyph, aClass) != nullptr;
}

void TOpenTypeFeatureSetOptimizer::NameAnchorClass(TAnchorClass* aClass, const QString& aName) {
    if (!aName.isEmpty() && fFeatureSet->AnchorClasses().FindClass(aName) == nullptr)
        aClass->SetName(aName);
}

void TOpenTypeFeatureSetOptimizer::MergeAnchorClasses() {
    fMarkGlyphs.clear();
    CompactAnchors();
    TAnchorClassList& classes = fFeatureSet->AnchorClasses();
    const TAnchorClass* cursive = classes.EntryExitClass();
    TAnchorClassPlaces places(fFeatureSet->Anchors());
    for (qsizetype i = classes.Count() - 1; i >= 1; --i) {
        if (i >= classes.Count()) continue;
        TAnchorClass* newClass = classes.Items(i);
        for (qsizetype j = i - 1; j >= 0; --j) {
            TAnchorClass* oldClass = classes.Items(j);
            if (!CanMergeAnchorClass(places, cursive, oldClass, newClass)) continue;
            // Without two sets of one class and role in a container (a font
            // read leaves none, and a merge makes none) only the containers
            // holding the old class change.
            if (places.TwoSetsInAContainer())
                fFeatureSet->Anchors().ReplaceAnchorClass(oldClass, newClass);
            else
                fFeatureSet->Anchors().ReplaceAnchorClass(oldClass, newClass,
                                                          places.Containers(oldClass));
            places.Merged(fFeatureSet->Anchors(), oldClass, newClass);
            fFeatureSet->ReplaceAnchorClass(oldClass, newClass);
            QString name;
            if (MarkCarries(0x0301, newClass)) name = kTop;
            if (MarkCarries(0x0323, newClass)) name = kBottom;
            NameAnchorClass(newClass, name);
            // No glyph has anchors of the old class any more, and every set is
            // compact since CompactAnchors: what DeleteAnchorClass would do to
            // the glyph anchors is already done.
            fFeatureSet->RemoveAnchorClass(oldClass);
            classes.DeleteClass(oldClass);
            break;
        }
    }
    for (TAnchorClass* anchorClass : classes) {
        QString name;
        for (int32_t codePoint : {0x0301, 0x030C, 0x030F})
            if (MarkCarries(codePoint, anchorClass)) name = kTop;
        if (name.isEmpty() && MarkCarries(0x0312, anchorClass)) name = kTop;
        for (int32_t codePoint : {0x0323, 0x0347, 0x035F})
            if (MarkCarries(codePoint, anchorClass)) name = kBottom;
        NameAnchorClass(anchorClass, name);
    }
    for (TAnchorClass* anchorClass : classes) {
        if (anchorClass->Name() == kTop || anchorClass->Name() == kBottom) continue;
        QString name;
        for (const TMarkName& row : kMarkNames)
            for (int32_t codePoint : row.CodePoints)
                if (MarkCarries(codePoint, anchorClass)) name = QString::fromLatin1(row.Name);
        NameAnchorClass(anchorClass, name);
    }
}

}  // namespace qm
