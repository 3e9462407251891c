#include "layout/gpos/PairAdjustment.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "glyph/container/FontContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/ItemUndoRecords.h"
#include "layout/gpos/ClassKernConverter.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/gpos/VariationDeltaCache.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/PointerMap.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

constexpr int64_t kMaxSubTableSize = 0xFFFF;

// Sub-tables made by automatic splits are numbered over the program's life;
// exports run on worker threads.
std::atomic<int32_t> gAutoSplitCounter{0};

int32_t PrimaryIndex(const TGlyphClass* aClass) {
    return aClass != nullptr ? aClass->PrimaryGlyphIndex() : -1;
}

bool IsGlyphPairClass(const TGlyphClass* aClass) {
    return aClass != nullptr && aClass->Source() == gcsSingle;
}

// The distinct classes of one side, in pair order.
std::vector<TGlyphClass*> DistinctClasses(const TGPOSPairList& aPairs, bool aFirst) {
    std::vector<TGlyphClass*> result;
    QHash<const TGlyphClass*, int> seen;
    for (const TGPOSPair* pair : aPairs) {
        TGlyphClass* glyphClass = aFirst ? pair->ClassFirst() : pair->ClassSecond();
        if (!seen.contains(glyphClass)) {
            seen.insert(glyphClass, 0);
            result.push_back(glyphClass);
        }
    }
    return result;
}

// class0 as a pair's second class stands for every glyph in none of the
// sub-table's other second classes (class 0 of a class table's second
// glyphs); as a first class it holds no glyph.
bool UsesClass0(const TGPOSPairList& aPairs) {
    const TGlyphClass* class0 = aPairs.FeatureSet()->GlyphClasses().Class0();
    return std::any_of(aPairs.begin(), aPairs.end(),
                       [&](const TGPOSPair* aPair) { return aPair->ClassSecond() == class0; });
}

// Whether a second class of the pairs other than class0 holds aGlyph.
bool InSecondClass(const TGPOSPairList& aPairs, const TGlyphContainer* aGlyph) {
    const TGlyphClass* class0 = aPairs.FeatureSet()->GlyphClasses().Class0();
    return std::any_of(aPairs.begin(), aPairs.end(), [&](const TGPOSPair* aPair) {
        const TGlyphClass* second = aPair->ClassSecond();
        return second != nullptr && second != class0 && second->ContainsGlyph(aGlyph);
    });
}

using TGlyphSet = TPointerMap<TGlyphContainer, bool>;

// The second classes of pairs, taken as the pairs come, each once: a class
// table repeats each second class once per first class.
class TSecondClasses {
public:
    explicit TSecondClasses(const TGlyphClass* aClass0) : fClass0(aClass0) {}
    void Take(const TGlyphClass* aSecond) {
        if (aSecond == fLast) return;
        fLast = aSecond;
        if (aSecond == fClass0)
            fClass0Taken = true;
        else if (aSecond != nullptr)
            fTaken.Insert(aSecond);
    }
    // Whether a pair had class0 as its second class.
    bool Class0Taken() const { return fClass0Taken; }
    // The glyphs of the classes other than class0.
    TGlyphSet Glyphs() const {
        TGlyphSet result;
        fTaken.ForEach([&](const TGlyphClass* aClass, bool) {
            for (const TGlyphContainer* glyph : aClass->Glyphs())
                result.Insert(glyph);
        });
        return result;
    }

private:
    const TGlyphClass* fClass0;
    const TGlyphClass* fLast = nullptr;
    bool fClass0Taken = false;
    TPointerMap<TGlyphClass, bool> fTaken;
};

// The glyphs of the pairs' second classes other than class0.
TGlyphSet SecondClassGlyphs(const TGPOSPairList& aPairs) {
    TSecondClasses seconds(aPairs.FeatureSet()->GlyphClasses().Class0());
    for (const TGPOSPair* pair : aPairs)
        seconds.Take(pair->ClassSecond());
    return seconds.Glyphs();
}

// The glyphs of the font that class0 stands for as the pairs' second class,
// in glyph order.
std::vector<TGlyphContainer*> Class0Glyphs(const TGPOSPairList& aPairs) {
    const TGlyphSet classed = SecondClassGlyphs(aPairs);
    std::vector<TGlyphContainer*> result;
    if (TFontContainer* font = aPairs.FeatureSet()->FontContainer())
        for (TGlyphContainer* glyph : *font)
            if (!classed.Contains(glyph)) result.push_back(glyph);
    return result;
}

// The set's class of exactly these glyphs, made when missing.
TGlyphClass* ClassOfGlyphs(TGlyphClassList& aClasses,
                           const std::vector<TGlyphContainer*>& aGlyphs) {
    if (aGlyphs.size() == 1) return aClasses.ForceByGlyphId(aGlyphs.front()->GlyphIndex());
    auto created = aClasses.AddGlyphClass(gcsAuto, QString());
    created->Glyphs() = aGlyphs;
    TGlyphClass* result = nullptr;
    if (aClasses.FindByClass(created.get(), result)) return result;
    aClasses.CreateUniqueAutoClassName(created.get(), QStringLiteral("KernClass"));
    aClasses.ForceByClass(created, result);
    return result;
}

// A pair of no value at the end of aPairs, with the default master's empty
// record on both sides as a pair read from a font has.
void AddEmptyPair(TGPOSPairList& aPairs, TGlyphClass* aFirst, TGlyphClass* aSecond) {
    auto* pair = aPairs.AddNew<TGPOSPair>(aPairs.FeatureSet(), aFirst, aSecond);
    TFontContainer* font = aPairs.FeatureSet()->FontContainer();
    TFontMaster* master = font != nullptr ? font->FontMasters().DefaultMaster() : nullptr;
    if (master == nullptr) return;
    pair->LayersFirst().AddMaster(master);
    pair->LayersSecond().AddMaster(master);
}

// class0 as the pairs' second class becomes a class of the glyphs it stands
// for, so that the pairs keep their glyphs when the sub-table's other second
// classes change; with no such glyph, its pairs go. An empty pair against
// class0 only covers its first glyphs, whichever glyphs class0 holds: it
// stays. Whether any pair was spelled out.
bool SpellOutClass0(TGPOSPairList& aPairs) {
    const TGlyphClass* class0 = aPairs.FeatureSet()->GlyphClasses().Class0();
    if (std::none_of(aPairs.begin(), aPairs.end(), [&](const TGPOSPair* aPair) {
            return aPair->ClassSecond() == class0 && !aPair->AllEmpty();
        }))
        return false;
    TGlyphClassList& classes = aPairs.FeatureSet()->GlyphClasses();
    const std::vector<TGlyphContainer*> glyphs = Class0Glyphs(aPairs);
    TGlyphClass* spelled = glyphs.empty() ? nullptr : ClassOfGlyphs(classes, glyphs);
    for (qsizetype i = aPairs.Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = aPairs.Items(i);
        if (pair->ClassSecond() != class0 || pair->AllEmpty()) continue;
        if (spelled == nullptr)
            aPairs.Delete(i);
        else
            pair->SetClassSecond(spelled);
    }
    return true;
}

// A hash of a PairSet entry's content, so that equal PairSets can share their bytes.
uint64_t MixHash(uint64_t aHash, uint64_t aValue) {
    aHash ^= aValue + 0x9E3779B97F4A7C15ull + (aHash << 6) + (aHash >> 2);
    return aHash;
}

uint64_t HashLayers(uint64_t aHash, const TGPOSValueLayers& aLayers) {
    aHash = MixHash(aHash, uint64_t(aLayers.Count()));
    for (const TGPOSValueLayerMasterPrimary* layer : aLayers) {
        const TOTGPOSValue& v = layer->Value();
        aHash = MixHash(aHash, quintptr(layer->Master()));
        aHash = MixHash(aHash, (uint64_t(uint16_t(v.XPlacement)) << 48) |
                                   (uint64_t(uint16_t(v.YPlacement)) << 32) |
                                   (uint64_t(uint16_t(v.XAdvance)) << 16) |
                                   uint64_t(uint16_t(v.YAdvance)));
    }
    return aHash;
}

void WriteValueWords(TTableWriter& aWriter, TValueFormats aFormat, const TOTGPOSValue& aValue) {
    if (aFormat & vfXPlacement) aWriter.Word(uint16_t(aValue.XPlacement));
    if (aFormat & vfYPlacement) aWriter.Word(uint16_t(aValue.YPlacement));
    if (aFormat & vfXAdvance) aWriter.Word(uint16_t(aValue.XAdvance));
    if (aFormat & vfYAdvance) aWriter.Word(uint16_t(aValue.YAdvance));
}

// Every pair of the list in order, the list left empty; cheap for long lists.
std::vector<std::unique_ptr<TGPOSPair>> TakeAll(TGPOSPairList& aList) {
    std::vector<std::unique_ptr<TGPOSPair>> result;
    result.reserve(size_t(aList.Count()));
    while (!aList.IsEmpty())
        result.push_back(aList.ExtractAt(aList.Count() - 1));
    std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace

// --- TGPOSPair

TGPOSPair::TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aLeft, TGlyphClass* aRight)
    : TAbstractFeatureSetObject(aFeatureSet),
      fClassFirst(aLeft),
      fClassSecond(aRight),
      fLayersFirst(aFeatureSet),
      fLayersSecond(aFeatureSet) {}

bool TGPOSPair::Matches(const TGPOSPair& aPair) const {
    if (fClassFirst == nullptr || fClassSecond == nullptr || aPair.fClassFirst == nullptr ||
        aPair.fClassSecond == nullptr)
        return false;
    return fClassFirst->Matches(*aPair.fClassFirst) && fClassSecond->Matches(*aPair.fClassSecond) &&
           fLayersFirst.Matches(aPair.fLayersFirst) && fLayersSecond.Matches(aPair.fLayersSecond);
}

bool TGPOSPair::IsBasic(bool aRTL) const {
    if (GetValueFormatsSecond() != 0) return false;
    for (const TGPOSValueLayerMasterPrimary* layer : fLayersFirst) {
        const TOTGPOSValue& v = layer->Value();
        if (v.YAdvance != 0 || v.YPlacement != 0) return false;
        if (aRTL ? v.XAdvance != v.XPlacement : v.XPlacement != 0) return false;
    }
    return true;
}

TDeleteRange TGPOSPair::ContainsMasterMarkedForDeletion() const {
    // An empty side stands for an empty value: it loses nothing with a master,
    // so it neither records the pair for undo nor removes it.
    const auto side = [](const TGPOSValueLayers& aLayers) {
        return aLayers.IsEmpty() ? drNone : aLayers.ContainsMasterMarkedForDeletion();
    };
    const TDeleteRange a = side(fLayersFirst);
    const TDeleteRange b = side(fLayersSecond);
    if (a == drNone) return b;
    if (a == drAll || b == drAll) return drAll;
    return drSome;
}

void TGPOSPair::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignGY14(aSource);
    const auto& source = static_cast<const TGPOSPair&>(aSource);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    fClassFirst = classes.GetClass(source.fClassFirst);
    fClassSecond = classes.GetClass(source.fClassSecond);
    fLayersFirst.Assign(source.fLayersFirst);
    fLayersSecond.Assign(source.fLayersSecond);
}

namespace {

TGlyphClass* ReadClassId(TStream& aStream, const TGlyphClassList& aClasses) {
    const int32_t id = ReadInteger(aStream);
    if (id < -1 || id >= aClasses.Count())
        throw EFeatureSetException(
            Format(QStringLiteral("Glyph class index out of bounds (%d)"), {id}));
    return aClasses.GetItem(id);
}

[[noreturn]] void RaisePairUndo(int32_t aPosition) {
    throw Exception(Format(QStringLiteral("Undo/Redo stream error: Pair index out of bounds (%d)"),
                           {aPosition}));
}

}  // namespace

void TGPOSPair::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    fClassFirst = ReadClassId(aStream, classes);
    fClassSecond = ReadClassId(aStream, classes);
    if (aVersion > 10) {
        fLayersFirst.LoadFromStreamGY14(aStream);
        fLayersSecond.LoadFromStreamGY14(aStream);
    } else {
        fLayersFirst.LoadFromStreamGY13(aStream);
        fLayersSecond.LoadFromStreamGY13(aStream);
    }
}

void TGPOSPair::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteInteger(aStream, fClassFirst != nullptr ? fClassFirst->Id234() : -1);
    WriteInteger(aStream, fClassSecond != nullptr ? fClassSecond->Id234() : -1);
    fLayersFirst.SaveToStreamGY14(aStream);
    fLayersSecond.SaveToStreamGY14(aStream);
}

QString TOTLFExplorerGPOSPair::DisplayName() const {
    const auto className = [](const TGlyphClass* aClass) {
        return aClass != nullptr ? aClass->DisplayName() : QString();
    };
    return QStringLiteral("%1 %2 - %3 %4")
        .arg(className(fGPOSPair->ClassFirst()), className(fGPOSPair->ClassSecond()),
             fGPOSPair->LayersFirst().DefaultValue().ToInfoString(),
             fGPOSPair->LayersSecond().DefaultValue().ToInfoString());
}

// --- TGPOSPairList

void TGPOSPairList::AssignGY14(const TGPOSPairList& aSource) {
    Clear();
    for (const TGPOSPair* pair : aSource)
        AddNew<TGPOSPair>(fFeatureSet, nullptr, nullptr)->AssignGY14(*pair);
}

bool TGPOSPairList::FindPair(const TGlyphClass* aFirst, const TGlyphClass* aSecond,
                             TGPOSPair*& aPair) const {
    for (TGPOSPair* pair : *this)
        if (pair->ClassFirst() != nullptr && pair->ClassSecond() != nullptr &&
            pair->ClassFirst()->Matches(*aFirst) && pair->ClassSecond()->Matches(*aSecond)) {
            aPair = pair;
            return true;
        }
    aPair = nullptr;
    return false;
}

TValueFormats TGPOSPairList::GetValueFormatsLeft() const {
    TValueFormats result = 0;
    for (const TGPOSPair* pair : *this)
        result |= pair->GetValueFormatsFirst();
    return result;
}

void TGPOSPairList::GetValueFormats(TValueFormats& aLeft, TValueFormats& aRight) const {
    aLeft = aRight = 0;
    for (const TGPOSPair* pair : *this) {
        aLeft |= pair->GetValueFormatsFirst();
        aRight |= pair->GetValueFormatsSecond();
    }
}

TValueFormats TGPOSPairList::GetValueFormatsRight() const {
    TValueFormats result = 0;
    for (const TGPOSPair* pair : *this)
        result |= pair->GetValueFormatsSecond();
    return result;
}

void TGPOSPairList::BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.Clear();
    for (const TGPOSPair* pair : *this)
        for (const TGlyphContainer* glyph : pair->ClassFirst()->Glyphs()) {
            const auto id = GlyphID(glyph->GlyphIndex());
            if (aCoverage.IsEmpty() || aCoverage[aCoverage.Count() - 1] != id) aCoverage.Add(id);
        }
}

void TGPOSPairList::DeleteMarkedGlyphs() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TGPOSPair* pair = Items(i);
        const bool marked = (pair->ClassFirst() != nullptr &&
                             pair->ClassFirst()->Flags().Contains(kgfMarkedForDeletion)) ||
                            (pair->ClassSecond() != nullptr &&
                             pair->ClassSecond()->Flags().Contains(kgfMarkedForDeletion));
        if (marked) Delete(i);
    }
}

void TGPOSPairList::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetItemIndex(int32_t(i));
}

void TGPOSPairList::RemoveDuplicates() {
    bool any = false;
    for (const TGPOSPair* pair : *this)
        any = any || pair->ItemIndex() == -1;
    if (!any) return;
    for (auto& pair : TakeAll(*this))
        if (pair->ItemIndex() != -1) Add(std::move(pair));
}

void TGPOSPairList::RemoveInvalidItems() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->ClassFirst() == nullptr || Items(i)->ClassSecond() == nullptr) Delete(i);
}

void TGPOSPairList::SortByGlyphIndex() {
    // Export sorts the same list several times: a list already in strict glyph
    // order without marked pairs stays as it is.
    bool ordered = true;
    std::pair<int32_t, int32_t> previous(INT32_MIN, INT32_MIN);
    for (const TGPOSPair* pair : *this) {
        const std::pair key(PrimaryIndex(pair->ClassFirst()), PrimaryIndex(pair->ClassSecond()));
        if (pair->ItemIndex() == -1 || !(previous < key)) {
            ordered = false;
            break;
        }
        previous = key;
    }
    if (ordered) return;
    auto key = [](const TGPOSPair* p) {
        return std::tuple(PrimaryIndex(p->ClassFirst()), PrimaryIndex(p->ClassSecond()),
                          p->ItemIndex());
    };
    Sort([&](const TGPOSPair* a, const TGPOSPair* b) { return key(a) < key(b); });
    for (qsizetype i = 1; i < Count(); ++i) {
        TGPOSPair* prev = Items(i - 1);
        TGPOSPair* pair = Items(i);
        if (prev->ItemIndex() != -1 &&
            PrimaryIndex(prev->ClassFirst()) == PrimaryIndex(pair->ClassFirst()) &&
            PrimaryIndex(prev->ClassSecond()) == PrimaryIndex(pair->ClassSecond()))
            pair->SetItemIndex(-1);
        else if (prev->ItemIndex() == -1 && i >= 2) {
            // A run of duplicates keeps its first member's mark going.
            TGPOSPair* head = nullptr;
            for (qsizetype k = i - 1; k >= 0; --k)
                if (Items(k)->ItemIndex() != -1) {
                    head = Items(k);
                    break;
                }
            if (head != nullptr &&
                PrimaryIndex(head->ClassFirst()) == PrimaryIndex(pair->ClassFirst()) &&
                PrimaryIndex(head->ClassSecond()) == PrimaryIndex(pair->ClassSecond()))
                pair->SetItemIndex(-1);
        }
    }
    // The marked duplicates sort first, so they are found and removed together.
    Sort([&](const TGPOSPair* a, const TGPOSPair* b) {
        return (a->ItemIndex() == -1 ? 0 : 1) < (b->ItemIndex() == -1 ? 0 : 1);
    });
}

namespace {

// Class ids and two value-list counts.
constexpr int64_t kMinPairRecordSize = 16;

}  // namespace

void TGPOSPairList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, kMinPairRecordSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TGPOSPair>(fFeatureSet, nullptr, nullptr)
            ->LoadFromProjectStreamGY13(aStream, aVersion);
}

void TGPOSPairList::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TGPOSPair* pair : *this)
        pair->SaveToProjectStreamGY14(aStream);
}

// --- TPairSetTables

bool TPairSetTable::SameContent(const TPairSetTable& aOther) const {
    if (size() != aOther.size()) return false;
    for (size_t i = 0; i < size(); ++i) {
        const TGPOSPair* a = (*this)[i];
        const TGPOSPair* b = aOther[i];
        if (PrimaryIndex(a->ClassSecond()) != PrimaryIndex(b->ClassSecond()) ||
            !a->LayersFirst().Matches(b->LayersFirst()) ||
            !a->LayersSecond().Matches(b->LayersSecond()))
            return false;
    }
    return true;
}

void TPairSetTables::OptimizeDuplicates() {
    // Tables are bucketed by a hash of their content, so that only tables of
    // equal hashes are compared: kerning lookups hold thousands of PairSets.
    // Only unshared tables are kept, and no two of them are equal.
    QMultiHash<uint64_t, TPairSetTable*> unshared;
    unshared.reserve(Count());
    for (TPairSetTable* table : *this) {
        table->SetUse(nullptr);
        uint64_t hash = uint64_t(table->size());
        for (const TGPOSPair* pair : *table) {
            hash = MixHash(hash, uint64_t(uint32_t(PrimaryIndex(pair->ClassSecond()))));
            hash = HashLayers(hash, pair->LayersFirst());
            hash = HashLayers(hash, pair->LayersSecond());
        }
        for (auto it = unshared.constFind(hash); it != unshared.constEnd() && it.key() == hash;
             ++it)
            if (it.value()->SameContent(*table)) {
                table->SetUse(it.value());
                break;
            }
        if (table->Use() == nullptr) unshared.insert(hash, table);
    }
}

void TPairSetTables::Restart() {
    for (TPairSetTable* table : *this)
        table->Stream().clear();
}

void TPairSetTables::SetOffsets() {
    int64_t offset = 10 + 2 * int64_t(Count());
    for (TPairSetTable* table : *this) {
        if (table->Use() != nullptr) {
            table->SetOffset(table->Use()->Offset());
            continue;
        }
        table->SetOffset(int32_t(offset));
        offset += table->Stream().size();
    }
}

int64_t TPairSetTables::TotalSize() const {
    int64_t size = 0;
    for (const TPairSetTable* table : *this)
        size += table->Stream().size();
    return size;
}

// --- TGPOSPairLookupSub

TGPOSPairLookupSub::TGPOSPairLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                       TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fItems(std::make_unique<TGPOSPairList>(aFeatureSet)) {}

namespace {

// The pairs of a sub-table by first glyph for one shaping job: every glyph of
// every pair's first class with the pair, grouped by a hash of the glyph and
// in pair order within a group, so a glyph's candidates come in pair
// order and the first match is the one a walk over all pairs finds. Built by
// counting, as every shaping job builds it anew. A text repeats its glyph
// pairs, so what the candidates gave for a pair of glyphs is remembered.
struct TPairIndex {
    struct TEntry {
        const TGlyphContainer* Glyph;
        TGPOSPair* Pair;
    };
    // Group g holds Entries[Starts[g]] up to Entries[Starts[g + 1]].
    std::vector<int32_t> Starts;
    std::vector<TEntry> Entries;
    TPointerHash Hash;
    // Some pair has a class of more than one glyph.
    bool ClassMode = false;
    // Some pair adjusts its second glyph.
    bool SecondValues = false;
    // class0 when a pair has it as its second class, with the glyphs of the
    // other second classes, which it does not stand for; else nil.
    const TGlyphClass* Class0 = nullptr;
    TGlyphSet SecondGlyphs;

    // What the candidates of a first glyph gave for a second glyph: the
    // first pair whose second class holds it, else nil and the last pair
    // whose first class holds the first glyph (nil when none does).
    struct TOutcome {
        const TGlyphContainer* First = nullptr;
        const TGlyphContainer* Second = nullptr;
        TGPOSPair* Pair = nullptr;
        const TGPOSPair* Covering = nullptr;
    };

    TPairIndex(TGPOSPairList& aItems, bool aSecondValues) : SecondValues(aSecondValues) {
        size_t count = 0;
        // Taken in the one pass that counts: a pass over a large sub-table's
        // pairs costs more than what it does with them.
        TSecondClasses seconds(aItems.FeatureSet()->GlyphClasses().Class0());
        for (const TGPOSPair* pair : aItems) {
            for (const TGlyphClass* side : {pair->ClassFirst(), pair->ClassSecond()})
                if (side != nullptr && !side->IsSingleClass()) ClassMode = true;
            if (pair->ClassFirst() != nullptr) count += pair->ClassFirst()->Glyphs().size();
            seconds.Take(pair->ClassSecond());
        }
        if (seconds.Class0Taken()) {
            Class0 = aItems.FeatureSet()->GlyphClasses().Class0();
            SecondGlyphs = seconds.Glyphs();
        }
        // About one glyph per group.
        int32_t bits = 4;
        while (bits < 30 && (size_t(1) << bits) < count)
            ++bits;
        Hash = TPointerHash(bits);
        Starts.assign((size_t(1) << bits) + 1, 0);
        for (const TGPOSPair* pair : aItems)
            if (pair->ClassFirst() != nullptr)
                for (const TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                    ++Starts[Group(glyph) + 1];
        for (size_t g = 1; g < Starts.size(); ++g)
            Starts[g] += Starts[g - 1];
        Entries.resize(count);
        std::vector<int32_t> next(Starts.begin(), Starts.end() - 1);
        for (qsizetype i = 0; i < aItems.Count(); ++i) {
            TGPOSPair* pair = aItems.Items(i);
            if (pair->ClassFirst() == nullptr) continue;
            for (const TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                Entries[size_t(next[Group(glyph)]++)] = {glyph, pair};
        }
        fOutcomes.resize(64);
    }

    size_t Group(const TGlyphContainer* aGlyph) const { return Hash(aGlyph); }
    // Whether a pair's first class holds aGlyph.
    bool Covers(const TGlyphContainer* aGlyph) const {
        const size_t group = Group(aGlyph);
        for (int32_t k = Starts[group]; k < Starts[group + 1]; ++k)
            if (Entries[size_t(k)].Glyph == aGlyph) return true;
        return false;
    }
    const TOutcome& Outcome(const TGlyphContainer* aFirst, const TGlyphContainer* aSecond) {
        size_t at = Slot(aFirst, aSecond);
        for (; fOutcomes[at].First != nullptr; at = (at + 1) & (fOutcomes.size() - 1))
            if (fOutcomes[at].First == aFirst && fOutcomes[at].Second == aSecond)
                return fOutcomes[at];
        return Remember(at, aFirst, aSecond);
    }

private:
    size_t Slot(const TGlyphContainer* aFirst, const TGlyphContainer* aSecond) const {
        // Shifted so that a pair and its reverse fall apart.
        constexpr TPointerHash kHash(32);
        return (kHash(aFirst) ^ kHash(aSecond) << 1) & (fOutcomes.size() - 1);
    }
    const TOutcome& Remember(size_t aAt, const TGlyphContainer* aFirst,
                             const TGlyphContainer* aSecond) {
        TOutcome outcome{aFirst, aSecond, nullptr, nullptr};
        const size_t group = Group(aFirst);
        for (int32_t k = Starts[group]; k < Starts[group + 1]; ++k) {
            const TEntry& entry = Entries[size_t(k)];
            if (entry.Glyph != aFirst) continue;
            outcome.Covering = entry.Pair;
            const TGlyphClass* classSecond = entry.Pair->ClassSecond();
            if (classSecond == nullptr) continue;
            if (classSecond == Class0 ? !SecondGlyphs.Contains(aSecond)
                                      : classSecond->ContainsGlyph(aSecond)) {
                outcome.Pair = entry.Pair;
                break;
            }
        }
        // At most half full, so a search ends soon at an empty place.
        if ((fRemembered + 1) * 2 > fOutcomes.size()) {
            std::vector<TOutcome> old(fOutcomes.size() * 2);
            old.swap(fOutcomes);
            for (const TOutcome& kept : old) {
                if (kept.First == nullptr) continue;
                size_t at = Slot(kept.First, kept.Second);
                while (fOutcomes[at].First != nullptr)
                    at = (at + 1) & (fOutcomes.size() - 1);
                fOutcomes[at] = kept;
            }
            aAt = Slot(aFirst, aSecond);
            while (fOutcomes[aAt].First != nullptr)
                aAt = (aAt + 1) & (fOutcomes.size() - 1);
        }
        ++fRemembered;
        fOutcomes[aAt] = outcome;
        return fOutcomes[aAt];
    }

    std::vector<TOutcome> fOutcomes;
    size_t fRemembered = 0;
};

// "Class based match for first %s - Index %d : %s" with the covering class's
// display name, made when the trace is read: a long text meets this for most
// of its glyphs.
class TClassMatchInfo : public TOTLFDebugInfo {
public:
    TClassMatchInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const TGlyphClass& aCovering,
                    int32_t aIndex, const TGlyphContainer* aGlyph)
        : TOTLFDebugInfo(aRoot, aParent, dmtPlain), fIndex(aIndex), fGlyph(aGlyph) {
        if (aCovering.IsSingleClass() && !aCovering.Glyphs().empty())
            fCoveringGlyph = aCovering.Glyphs().front();
        else
            fCoveringName = aCovering.Name();
    }

protected:
    QString MakeInfo() const override {
        QString text = QStringLiteral("Class based match for first ");
        if (fCoveringGlyph != nullptr) {
            text += fCoveringGlyph->Name();
        } else {
            text += u'@';
            text += fCoveringName;
        }
        text += QLatin1String(" - Index ");
        text += QString::number(fIndex);
        text += QLatin1String(" : ");
        text += fGlyph->Name();
        return text;
    }

private:
    // A class of one glyph is shown by that glyph's name, others as "@name".
    const TGlyphContainer* fCoveringGlyph = nullptr;
    QString fCoveringName;
    int32_t fIndex;
    const TGlyphContainer* fGlyph;
};

// A long segment asks a sub-table for many glyphs: the index pays off there,
// while a pair of composite members is served by one walk over the pairs.
constexpr qsizetype kIndexedSegmentSize = 3;

}  // namespace

namespace {

// The rare outcomes are kept out of the path every glyph takes.

// The pair's values at the segment's location go to the two slots.
[[gnu::noinline]] void StorePairValues(TScriptSegment& aScriptSegment, int32_t aIndex,
                                       int32_t aNext, TGPOSPair* aPair, TGlyphContainer* aFirst,
                                       TGlyphContainer* aSecond, bool aSecondValues) {
    const TBaseLayer* layer = aScriptSegment.LayerInstance().Layer();
    // At a master both values are that master's layers, read where they are;
    // only a location between the masters interpolates them.
    if (layer != nullptr && layer->IsMaster() && layer->Enabled()) {
        const TGPOSValueLayerMasterPrimary* first = aPair->LayersFirst().FindByLayer(layer);
        const TGPOSValueLayerMasterPrimary* second = aPair->LayersSecond().FindByLayer(layer);
        if (first != nullptr && second != nullptr) {
            aScriptSegment.StorePair(aIndex, aNext, aPair, aFirst, aSecond, first->Value(),
                                     second->Value(), aSecondValues);
            return;
        }
    }
    const TGPOSLayerInstance valueFirst(aPair->LayersFirst(), layer);
    const TGPOSLayerInstance valueSecond(aPair->LayersSecond(), layer);
    aScriptSegment.StorePair(aIndex, aNext, aPair, aFirst, aSecond, valueFirst.Layer()->Value(),
                             valueSecond.Layer()->Value(), aSecondValues);
}

// A class sub-table covers every first glyph of its classes: the pair with
// any other second glyph is class 0, and later sub-tables are not asked. Its
// record holds nothing, but like every record of a sub-table that adjusts
// second glyphs it takes the second glyph along.
[[gnu::noinline]] bool ClassZero(TScriptSegment& aScriptSegment, const TGlyphClass* aCovering,
                                 int32_t aIndex, int32_t aNext, const TGlyphContainer* aFirst,
                                 bool aSecondValues) {
    if (TOTLFDebugData* trace = aScriptSegment.DebugData())
        trace->StoreMessageNode<TClassMatchInfo>(*aCovering, aIndex, aFirst);
    if (aSecondValues) aScriptSegment.UpdateRunIndex(aNext);
    return true;
}

[[gnu::noinline]] TPairIndex& MakePairIndex(std::shared_ptr<void>& aCache, TGPOSPairList& aItems,
                                            bool aSecondValues) {
    aCache = std::make_shared<TPairIndex>(aItems, aSecondValues);
    return *static_cast<TPairIndex*>(aCache.get());
}

// A sub-table's index of its pairs, made for the run the first time it is asked.
TPairIndex& PairIndexOf(const TGPOSPairLookupSub* aOwner, TScriptSegment& aScriptSegment,
                        TGPOSPairList& aItems) {
    std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(aOwner);
    return cache ? *static_cast<TPairIndex*>(cache.get())
                 : MakePairIndex(cache, aItems, aOwner->GetValueFormatsRight() != 0);
}

}  // namespace

bool TGPOSPairLookupSub::DeclinesGlyph(TScriptSegment& aScriptSegment,
                                       const TGlyphContainer* aGlyph) {
    // ApplyToRun asks the index before anything else.
    return aScriptSegment.Count() >= kIndexedSegmentSize &&
           !PairIndexOf(this, aScriptSegment, *fItems).Covers(aGlyph);
}

bool TGPOSPairLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                    int32_t /*aAlternateIndex*/) {
    if (!aScriptSegment.ValidIndex(aIndex) || aIndex >= aScriptSegment.Count() - 1) return false;
    TGlyphContainer* first = aScriptSegment.Items(aIndex)->Glyph();
    TPairIndex* index = nullptr;
    if (aScriptSegment.Count() >= kIndexedSegmentSize) {
        index = &PairIndexOf(this, aScriptSegment, *fItems);
        // Most glyphs start no pair of a sub-table: nothing else is asked then.
        if (!index->Covers(first)) return false;
    }
    TAbstractFeatureSetLookup* lookup = Parent();
    const TOTLFLookupFlags flags = lookup->Flags();
    TGlyphClass* filter = lookup->FilterClass();
    if (aScriptSegment.AtBreakPoint() || aScriptSegment.SkipsStart(aIndex, flags, filter) ||
        (aScriptSegment.OperateRangeActive() && aScriptSegment.OperateRangeLength < 2))
        return false;
    const int32_t next = aScriptSegment.GetNextCompGlyph(aIndex, flags, filter);
    if (next < 0) return false;
    TGlyphContainer* second = aScriptSegment.Items(next)->Glyph();

    if (index != nullptr) {
        const TPairIndex::TOutcome& outcome = index->Outcome(first, second);
        if (outcome.Pair != nullptr) {
            StorePairValues(aScriptSegment, aIndex, next, outcome.Pair, first, second,
                            index->SecondValues);
            return true;
        }
        // Glyph pairs asked for change how the sub-table is written, not what it
        // means: written, it keeps the glyph pairs it claims.
        if (!index->ClassMode || outcome.Covering == nullptr) return false;
        return ClassZero(aScriptSegment, outcome.Covering->ClassFirst(), aIndex, next, first,
                         index->SecondValues);
    }

    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    for (TGPOSPair* pair : *fItems) {
        const TGlyphClass* classSecond = pair->ClassSecond();
        if (pair->ClassFirst() == nullptr || classSecond == nullptr ||
            !pair->ClassFirst()->ContainsGlyph(first))
            continue;
        if (classSecond == class0 ? InSecondClass(*fItems, second)
                                  : !classSecond->ContainsGlyph(second))
            continue;
        StorePairValues(aScriptSegment, aIndex, next, pair, first, second,
                        GetValueFormatsRight() != 0);
        return true;
    }
    bool classMode = false;
    TGlyphClass* covering = nullptr;
    for (const TGPOSPair* pair : *fItems) {
        for (const TGlyphClass* side : {pair->ClassFirst(), pair->ClassSecond()})
            if (side != nullptr && !side->IsSingleClass()) classMode = true;
        if (pair->ClassFirst() != nullptr && pair->ClassFirst()->ContainsGlyph(first))
            covering = pair->ClassFirst();
    }
    if (!classMode || covering == nullptr) return false;
    return ClassZero(aScriptSegment, covering, aIndex, next, first, GetValueFormatsRight() != 0);
}

int32_t TGPOSPairLookupSub::FullItemCount() const {
    int64_t result = 0;
    for (const TGPOSPair* pair : *fItems)
        if (pair->ClassFirst() != nullptr && pair->ClassSecond() != nullptr)
            result += int64_t(pair->ClassFirst()->Count()) * pair->ClassSecond()->Count();
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

bool TGPOSPairLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TGPOSPairLookupSub*>(&aOther);
    // A declared second format changes what the pairs do to the next glyph.
    if (other == nullptr || other->fItems->Count() != fItems->Count() ||
        other->fDeclaredFirst != fDeclaredFirst || other->fDeclaredSecond != fDeclaredSecond)
        return false;
    for (qsizetype i = 0; i < fItems->Count(); ++i)
        if (!fItems->Items(i)->Matches(*other->fItems->Items(i))) return false;
    return true;
}

void TGPOSPairLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    const auto& source = static_cast<const TGPOSPairLookupSub&>(aSource);
    fPairPosFormat1 = source.fPairPosFormat1;
    fDeclaredFirst = source.fDeclaredFirst;
    fDeclaredSecond = source.fDeclaredSecond;
    fItems->AssignGY14(*source.fItems);
}

void TGPOSPairLookupSub::UpdateInternalFlags(TStream& aExtraData) {
    TAbstractFeatureSetLookupSub::UpdateInternalFlags(aExtraData);
    if (fPairPosFormat1) SetInternalFlags(InternalFlags() | 0x02);
}

TValueFormats TGPOSPairLookupSub::GetValueFormatsLeft() const {
    TValueFormats left = 0;
    TValueFormats right = 0;
    GetValueFormats(left, right);
    return left;
}

void TGPOSPairLookupSub::SetDeclaredFormats(TValueFormats aFirst, TValueFormats aSecond) {
    fDeclaredFirst = aFirst;
    fDeclaredSecond = aSecond;
}

void TGPOSPairLookupSub::GetValueFormats(TValueFormats& aLeft, TValueFormats& aRight) const {
    fItems->GetValueFormats(aLeft, aRight);
    aLeft |= fDeclaredFirst;
    aRight |= fDeclaredSecond;
    // An all-empty sub-table before others still claims its glyph pairs.
    if (aLeft == 0 && aRight == 0 && Parent() != nullptr && !Parent()->SubTables().IsEmpty() &&
        Parent()->SubTables().Last() != this)
        aLeft = vfXAdvance;
}

TValueFormats TGPOSPairLookupSub::GetValueFormatsRight() const {
    return fItems->GetValueFormatsRight() | fDeclaredSecond;
}

void TGPOSPairLookupSub::ForceDefault(TFontMaster* aMaster) {
    for (TGPOSPair* pair : *fItems) {
        pair->LayersFirst().ForceDefault(aMaster);
        pair->LayersSecond().ForceDefault(aMaster);
    }
}

void TGPOSPairLookupSub::ForceIntersections() {
    for (TGPOSPair* pair : *fItems) {
        pair->LayersFirst().ForceIntersections();
        pair->LayersSecond().ForceIntersections();
    }
}

void TGPOSPairLookupSub::DeleteVarLayers() {
    for (TGPOSPair* pair : *fItems) {
        pair->LayersFirst().DeleteVarLayers();
        pair->LayersSecond().DeleteVarLayers();
    }
}

void TGPOSPairLookupSub::DeleteMaster(TFontMaster* aMaster) {
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems->Items(i);
        // A side that was empty before stands for an empty value and stays so;
        // only a side that loses its last layer takes the pair with it.
        const bool hadFirst = !pair->LayersFirst().IsEmpty();
        const bool hadSecond = !pair->LayersSecond().IsEmpty();
        pair->LayersFirst().DeleteMaster(aMaster);
        pair->LayersSecond().DeleteMaster(aMaster);
        if ((hadFirst && pair->LayersFirst().IsEmpty()) ||
            (hadSecond && pair->LayersSecond().IsEmpty()))
            fItems->Delete(i);
    }
}

void TGPOSPairLookupSub::Reinterpolate(TFontMaster* aMaster) {
    for (TGPOSPair* pair : *fItems) {
        pair->LayersFirst().Reinterpolate(aMaster);
        pair->LayersSecond().Reinterpolate(aMaster);
    }
}

void TGPOSPairLookupSub::ClearValues() {
    for (TGPOSPair* pair : *fItems) {
        pair->LayersFirst().ClearValues();
        pair->LayersSecond().ClearValues();
    }
}

void TGPOSPairLookupSub::RemoveClass(TGlyphClass* aClass) {
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i)
        if (fItems->Items(i)->ClassFirst() == aClass || fItems->Items(i)->ClassSecond() == aClass)
            fItems->Delete(i);
}

namespace {

// The glyph pairs of a class pair, first-class glyph outer. class0 as the
// second class stands for aClass0Glyphs; without them it stays, so that it
// keeps meaning the glyphs of no other second class while only some pairs
// are broken.
std::vector<std::unique_ptr<TGPOSPair>> BrokenPairs(
    const TGPOSPair& aPair, const std::vector<TGlyphContainer*>* aClass0Glyphs) {
    std::vector<std::unique_ptr<TGPOSPair>> result;
    TOpenTypeFeatureSet* set = aPair.FeatureSet();
    TGlyphClassList& classes = set->GlyphClasses();
    const auto add = [&](TGlyphClass* aFirst, TGlyphClass* aSecond) {
        auto pair = std::make_unique<TGPOSPair>(set, aFirst, aSecond);
        pair->LayersFirst().Assign(aPair.LayersFirst());
        pair->LayersSecond().Assign(aPair.LayersSecond());
        result.push_back(std::move(pair));
    };
    const bool class0 = aPair.ClassSecond() == classes.Class0();
    // An empty pair against class 0 only covers its first glyphs; as glyph
    // pairs that is what the claimed pairs keep.
    if (class0 && aClass0Glyphs != nullptr && aPair.AllEmpty()) return result;
    for (TGlyphContainer* first : aPair.ClassFirst()->Glyphs()) {
        if (class0 && aClass0Glyphs == nullptr) {
            add(classes.ForceByGlyphId(first->GlyphIndex()), classes.Class0());
            continue;
        }
        // The first glyph's class before the second's: the order new classes join the list in.
        for (TGlyphContainer* second : class0 ? *aClass0Glyphs : aPair.ClassSecond()->Glyphs()) {
            TGlyphClass* firstClass = classes.ForceByGlyphId(first->GlyphIndex());
            add(firstClass, classes.ForceByGlyphId(second->GlyphIndex()));
        }
    }
    return result;
}

}  // namespace

void TGPOSPairLookupSub::BreakClass(TGlyphClass* aClass) {
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    std::vector<std::unique_ptr<TGPOSPair>> added;
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems->Items(i);
        if (pair->ClassFirst() != aClass && pair->ClassSecond() != aClass) continue;
        auto broken = BrokenPairs(*pair, nullptr);
        added.insert(added.begin(), std::make_move_iterator(broken.begin()),
                     std::make_move_iterator(broken.end()));
        fItems->Delete(i);
    }
    for (auto& pair : added)
        fItems->Add(std::move(pair));
}

std::vector<TGlyphPair> TGPOSPairLookupSub::ClaimedLaterPairs() const {
    std::vector<TGlyphPair> result;
    if (Parent() == nullptr) return result;
    const TFeatureSetLookupSubList& subs = Parent()->SubTables();
    const qsizetype at = subs.IndexOf(const_cast<TGPOSPairLookupSub*>(this));
    if (at < 0) return result;
    TGlyphSet covered;
    std::vector<TGlyphContainer*> coveredList;
    for (const TGPOSPair* pair : *fItems)
        if (pair->ClassFirst() != nullptr)
            for (TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                if (covered.Insert(glyph)) coveredList.push_back(glyph);
    const auto isClassTable = [](const TGPOSPairLookupSub& aSub) {
        return std::any_of(aSub.fItems->begin(), aSub.fItems->end(), [](const TGPOSPair* aPair) {
            return !IsGlyphPairClass(aPair->ClassFirst()) ||
                   !IsGlyphPairClass(aPair->ClassSecond());
        });
    };
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    // The covered glyphs whose every pair must stay: a sub-table that adjusts
    // second glyphs takes the second glyph along with every pair it answers
    // for, an empty one too, so no pair starts at that glyph. Where this one
    // does not but a later class table that covers the glyph does, the later
    // one would take it along.
    const bool secondValues = GetValueFormatsRight() != 0;
    TGlyphSet takingAlong;
    std::vector<TGlyphContainer*> takingAlongList;
    if (secondValues) {
        takingAlongList = coveredList;
    } else {
        for (qsizetype i = at + 1; i < subs.Count(); ++i) {
            const auto* later = dynamic_cast<const TGPOSPairLookupSub*>(subs.Items(i));
            if (later == nullptr || later->GetValueFormatsRight() == 0 || !isClassTable(*later))
                continue;
            for (const TGPOSPair* pair : *later->fItems)
                if (pair->ClassFirst() != nullptr)
                    for (TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                        if (covered.Contains(glyph) && takingAlong.Insert(glyph))
                            takingAlongList.push_back(glyph);
        }
    }
    if (!takingAlongList.empty()) {
        TGlyphSet starting;
        std::vector<TGlyphContainer*> startingList;
        for (const TAbstractFeatureSetLookupSub* sub : subs)
            if (const auto* pairs = dynamic_cast<const TGPOSPairLookupSub*>(sub))
                for (const TGPOSPair* pair : *pairs->fItems)
                    if (pair->ClassFirst() != nullptr)
                        for (TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                            if (starting.Insert(glyph)) startingList.push_back(glyph);
        for (TGlyphContainer* first : takingAlongList)
            for (TGlyphContainer* second : startingList)
                result.push_back({first, second});
    }
    for (qsizetype i = at + 1; i < subs.Count(); ++i) {
        const auto* later = dynamic_cast<const TGPOSPairLookupSub*>(subs.Items(i));
        if (later == nullptr) continue;
        // An empty pair changes nothing, unless it takes its second glyph along.
        const bool laterTakesAlong = later->GetValueFormatsRight() != 0;
        std::vector<TGlyphContainer*> laterClass0;
        bool laterClass0Known = false;
        for (const TGPOSPair* pair : *later->fItems) {
            if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr ||
                (pair->AllEmpty() && !laterTakesAlong))
                continue;
            std::vector<TGlyphContainer*> firsts;
            for (TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                if (covered.Contains(glyph)) firsts.push_back(glyph);
            if (firsts.empty()) continue;
            if (pair->ClassSecond() == class0 && !laterClass0Known) {
                laterClass0 = Class0Glyphs(*later->fItems);
                laterClass0Known = true;
            }
            const std::vector<TGlyphContainer*>& seconds =
                pair->ClassSecond() == class0 ? laterClass0 : pair->ClassSecond()->Glyphs();
            for (TGlyphContainer* first : firsts)
                for (TGlyphContainer* second : seconds)
                    result.push_back({first, second});
        }
    }
    return result;
}

void TGPOSPairLookupSub::AddClaimedPairs(const std::vector<TGlyphPair>& aClaimed) {
    if (aClaimed.empty()) return;
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    // At the end: where the sub-table has a pair of the same glyphs, that
    // one comes first and the empty one goes as its duplicate.
    for (const TGlyphPair& claimed : aClaimed)
        AddEmptyPair(*fItems, classes.ForceByGlyphId(claimed.first->GlyphIndex()),
                     classes.ForceByGlyphId(claimed.second->GlyphIndex()));
}

void TGPOSPairLookupSub::BreakAllItems() {
    bool breaking = false;
    for (const TGPOSPair* pair : *fItems)
        breaking = breaking || !IsGlyphPairClass(pair->ClassFirst()) ||
                   !IsGlyphPairClass(pair->ClassSecond());
    if (!breaking) return;
    // A class sub-table answers for every glyph pair of a covered first
    // glyph, glyph pairs only for those they list: the pairs it claims that a
    // later sub-table kerns become empty glyph pairs of their own.
    const std::vector<TGlyphPair> claimed = ClaimedLaterPairs();
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    // Taken before any pair is broken: the broken pairs' second glyphs would
    // join the other second classes.
    const std::vector<TGlyphContainer*> class0Glyphs =
        UsesClass0(*fItems) ? Class0Glyphs(*fItems) : std::vector<TGlyphContainer*>();
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    int64_t fromClass0 = 0;
    for (auto& pair : TakeAll(*fItems)) {
        if (IsGlyphPairClass(pair->ClassFirst()) && IsGlyphPairClass(pair->ClassSecond())) {
            fItems->Add(std::move(pair));
            continue;
        }
        std::vector<std::unique_ptr<TGPOSPair>> broken = BrokenPairs(*pair, &class0Glyphs);
        if (pair->ClassSecond() == class0) fromClass0 += int64_t(broken.size());
        for (auto& glyphPair : broken)
            fItems->Add(std::move(glyphPair));
    }
    int64_t claimedKept = 0;
    if (!claimed.empty()) {
        // A claimed pair that repeats a pair of the sub-table goes as its
        // duplicate: only the others are new.
        const qsizetype before = fItems->Count();
        AddClaimedPairs(claimed);
        SortItems();
        RemoveUnindexedItems();
        claimedKept = int64_t(fItems->Count() - before);
    }
    // Kerning against every glyph of no second class, and the claims of a
    // covered glyph against every glyph that starts a pair, grow with the font.
    if (fromClass0 > 0 || claimedKept > 0)
        TGlyphPairGrowthReport::Count(Parent() != nullptr ? Parent()->Name() : QString(),
                                      fromClass0, claimedKept);
}

void TGPOSPairLookupSub::SeparateOverlappingClasses() {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const TGlyphClass* class0 = classes.Class0();
    // One side's classes cut into parts of the glyphs that lie in the same
    // classes; every class is the union of its parts, in part order.
    struct TSide {
        QHash<const TGlyphClass*, std::vector<TGlyphClass*>> PartsOf;
        const std::vector<TGlyphClass*>& Parts(const TGlyphClass* aClass) const {
            static const std::vector<TGlyphClass*> kNone;
            const auto found = PartsOf.constFind(aClass);
            return found != PartsOf.cend() ? *found : kNone;
        }
    };
    const auto separate = [&](bool aFirst) {
        std::vector<TGlyphClass*> sideClasses;
        for (TGlyphClass* glyphClass : DistinctClasses(*fItems, aFirst))
            if (glyphClass != nullptr && glyphClass != class0) sideClasses.push_back(glyphClass);
        // Each glyph's classes, by position, in the order the glyphs come.
        QHash<TGlyphContainer*, std::vector<int>> memberships;
        std::vector<TGlyphContainer*> glyphs;
        for (size_t i = 0; i < sideClasses.size(); ++i)
            for (TGlyphContainer* glyph : sideClasses[i]->Glyphs()) {
                std::vector<int>& member = memberships[glyph];
                if (member.empty()) glyphs.push_back(glyph);
                if (member.empty() || member.back() != int(i)) member.push_back(int(i));
            }
        std::map<std::vector<int>, std::vector<TGlyphContainer*>> parts;
        std::vector<const std::vector<int>*> partOrder;
        for (TGlyphContainer* glyph : glyphs) {
            const std::vector<int>& member = memberships[glyph];
            auto [it, added] = parts.try_emplace(member);
            if (added) partOrder.push_back(&it->first);
            it->second.push_back(glyph);
        }
        TSide side;
        for (const std::vector<int>* member : partOrder) {
            std::vector<TGlyphContainer*>& partGlyphs = parts[*member];
            std::sort(partGlyphs.begin(), partGlyphs.end(),
                      [](const TGlyphContainer* a, const TGlyphContainer* b) {
                          return a->GlyphIndex() < b->GlyphIndex();
                      });
            TGlyphClass* part = ClassOfGlyphs(classes, partGlyphs);
            for (int i : *member)
                side.PartsOf[sideClasses[size_t(i)]].push_back(part);
        }
        return side;
    };
    const TSide firsts = separate(true);
    const TSide seconds = separate(false);
    // Pair by pair in order, the parts' pairs that no earlier pair made: the
    // first pair of two glyphs answers for them, as before.
    QSet<std::pair<const TGlyphClass*, const TGlyphClass*>> made;
    TOpenTypeFeatureSet* set = FeatureSet();
    const std::vector<TGlyphClass*> class0Side{classes.Class0()};
    for (auto& pair : TakeAll(*fItems)) {
        if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr) continue;
        const std::vector<TGlyphClass*>& secondParts =
            pair->ClassSecond() == class0 ? class0Side : seconds.Parts(pair->ClassSecond());
        for (TGlyphClass* first : firsts.Parts(pair->ClassFirst()))
            for (TGlyphClass* second : secondParts) {
                const std::pair<const TGlyphClass*, const TGlyphClass*> key(first, second);
                if (made.contains(key)) continue;
                made.insert(key);
                auto* part = fItems->AddNew<TGPOSPair>(set, first, second);
                part->LayersFirst().Assign(pair->LayersFirst());
                part->LayersSecond().Assign(pair->LayersSecond());
            }
    }
}

void TGPOSPairLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TGPOSPair* pair : *fItems)
        for (TGlyphClass* glyphClass : {pair->ClassFirst(), pair->ClassSecond()})
            if (glyphClass != nullptr && (aIncludeSingle || glyphClass->Source() != gcsSingle))
                glyphClass->Reference();
}

void TGPOSPairLookupSub::RemoveInvalidItems() {
    TAbstractFeatureSetLookupSub::RemoveInvalidItems();
    fItems->RemoveInvalidItems();
}

void TGPOSPairLookupSub::SortItems() {
    // Numbered by position, except that a pair an earlier sort marked as a
    // later duplicate stays behind the pair it repeats: first in the list,
    // it would be numbered first and win the second sort.
    int32_t next = 0;
    for (TGPOSPair* pair : *fItems)
        if (pair->ItemIndex() != -1) pair->SetItemIndex(next++);
    for (TGPOSPair* pair : *fItems)
        if (pair->ItemIndex() == -1) pair->SetItemIndex(next++);
    fItems->SortByGlyphIndex();
}

void TGPOSPairLookupSub::RemoveDuplicatePairs() {
    SortItems();
    RemoveUnindexedItems();
}

bool TGPOSPairLookupSub::GetInputClass(int32_t aIndex, TGlyphClass& aClass) const {
    if (aIndex != 0 && aIndex != 1) return false;
    for (const TGPOSPair* pair : *fItems) {
        const TGlyphClass* glyphClass = aIndex == 0 ? pair->ClassFirst() : pair->ClassSecond();
        if (glyphClass != nullptr) aClass.AddUniqueByClass(*glyphClass);
    }
    return true;
}

void TGPOSPairLookupSub::AutoClass() {
    BreakReferencedClasses();
    fItems->RebuildIds();
    fItems->SortByGlyphIndex();
    fItems->RemoveDuplicates();
    TAdvancedPairToClassKernConverter converter(FeatureSet());
    converter.ConvertPairLookupSub(*this);
    fItems->SortByGlyphIndex();
}

void TGPOSPairLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                                       const TGlyphClass* aGlyphClass) {
    const auto contains = [](const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
        return aClass != nullptr && aClass->ContainsGlyph(aGlyph);
    };
    for (TGPOSPair* pair : *fItems) {
        if (aGlyph != nullptr &&
            (contains(pair->ClassFirst(), aGlyph) || contains(pair->ClassSecond(), aGlyph)))
            aGroup.AddNode<TOTLFExplorerGPOSPair>(pair);
        if (aGlyphClass != nullptr &&
            (pair->ClassFirst() == aGlyphClass || pair->ClassSecond() == aGlyphClass))
            aGroup.AddNode<TOTLFExplorerGPOSPair>(pair);
    }
}

bool TGPOSPairLookupSub::PairExists(const TGlyphClass* aLeft, const TGlyphClass* aRight) const {
    TGPOSPair* pair = nullptr;
    return fItems->FindPair(aLeft, aRight, pair);
}

void TGPOSPairLookupSub::OverlappingClasses(TOverlappingClasses& aResult) const {
    aResult = TOverlappingClasses();
    for (bool first : {true, false}) {
        // Each glyph remembers the first class it was seen in.
        QHash<const TGlyphContainer*, const TGlyphClass*> owner;
        for (const TGlyphClass* glyphClass : DistinctClasses(*fItems, first)) {
            if (glyphClass == nullptr) continue;
            for (const TGlyphContainer* glyph : glyphClass->Glyphs()) {
                const TGlyphClass* other = owner.value(glyph, nullptr);
                if (other != nullptr && other != glyphClass) {
                    aResult.IsOverlapping = true;
                    aResult.Info =
                        QStringLiteral("%1 Classes %2 and %3 overlap")
                            .arg(first ? QStringLiteral("First") : QStringLiteral("Second"),
                                 other->DisplayName(), glyphClass->DisplayName());
                    return;
                }
                owner.insert(glyph, glyphClass);
            }
        }
    }
}

void TGPOSPairLookupSub::DetermineFormat() {
    fSaveFormat = plsfSingle;
    if (fPairPosFormat1) return;
    for (const TGPOSPair* pair : *fItems)
        if (!IsGlyphPairClass(pair->ClassFirst()) || !IsGlyphPairClass(pair->ClassSecond())) {
            fSaveFormat = plsfClasses;
            return;
        }
}

void TGPOSPairLookupSub::BreakReferencedClasses() {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    classes.ClearReferences();
    ReferenceClasses(false);
    std::vector<TGlyphClass*> referenced;
    for (TGlyphClass* glyphClass : classes)
        if (glyphClass->RefCount() > 0 && !glyphClass->IsSingleClass())
            referenced.push_back(glyphClass);
    for (TGlyphClass* glyphClass : referenced)
        BreakClass(glyphClass);
    SortItems();
}

void TGPOSPairLookupSub::PrepareForFontSave() {
    SortItems();
    RemoveUnindexedItems();
}

int64_t TGPOSPairLookupSub::TrialSize() {
    TMemoryStream scratch;
    TTableOptimizer optimizer(&scratch, 0, fCompactStorage);
    optimizer.SetDummyMode(true);
    SaveToFontStream(scratch, optimizer);
    optimizer.ProcessAll(scratch, 0);
    return scratch.Size();
}

int64_t TGPOSPairLookupSub::Format1SizeBound() const {
    if (fSaveFormat != plsfSingle) return -1;
    TValueFormats vf1 = 0;
    TValueFormats vf2 = 0;
    GetValueFormats(vf1, vf2);
    if ((vf1 | vf2) & 0xF0) return -1;
    for (const TGPOSPair* pair : *fItems)
        if (!IsGlyphPairClass(pair->ClassFirst()) || !IsGlyphPairClass(pair->ClassSecond()))
            return -1;
    TPairSetTables tables;
    BuildPairSetTables(tables);
    const int64_t record = 2 + ValueFormatSize(vf1) + ValueFormatSize(vf2);
    // Header and offsets, a coverage no larger than its glyph list, and the
    // PairSets that are not shared.
    int64_t size = 10 + 2 * tables.Count() + 4 + 2 * tables.Count();
    for (const TPairSetTable* table : tables)
        if (table->Use() == nullptr) size += 2 + int64_t(table->size()) * record;
    return size;
}

namespace {

// The largest ClassDef the glyphs can make: ranges of single glyphs, or the
// glyph span when a glyph is listed twice.
int64_t ClassDefSizeBound(std::vector<int32_t>& aGlyphs) {
    if (aGlyphs.empty()) return 4;
    std::sort(aGlyphs.begin(), aGlyphs.end());
    const int64_t span = 6 + 2 * int64_t(aGlyphs.back() - aGlyphs.front() + 1);
    const bool repeated = std::adjacent_find(aGlyphs.begin(), aGlyphs.end()) != aGlyphs.end();
    return repeated ? span : std::min(span, 4 + 6 * int64_t(aGlyphs.size()));
}

}  // namespace

int64_t TGPOSPairLookupSub::Format2SizeBound() const {
    TValueFormats vf1 = 0;
    TValueFormats vf2 = 0;
    GetValueFormats(vf1, vf2);
    if ((vf1 | vf2) & 0xF0) return -1;
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    int64_t firstCount = 0;
    int64_t secondCount = 1;
    std::vector<int32_t> firstGlyphs;
    std::vector<int32_t> secondGlyphs;
    for (bool first : {true, false})
        for (const TGlyphClass* glyphClass : DistinctClasses(*fItems, first)) {
            if (glyphClass == nullptr) return -1;
            if (glyphClass == class0) continue;
            ++(first ? firstCount : secondCount);
            for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                (first ? firstGlyphs : secondGlyphs).push_back(glyph->GlyphIndex());
        }
    const int64_t record = ValueFormatSize(vf1) + ValueFormatSize(vf2);
    // Header, a coverage no larger than its glyph list, both ClassDefs and the records.
    return 16 + 4 + 2 * int64_t(firstGlyphs.size()) + ClassDefSizeBound(firstGlyphs) +
           ClassDefSizeBound(secondGlyphs) + firstCount * secondCount * record;
}

void TGPOSPairLookupSub::BuildPairSetTables(TPairSetTables& aTables) const {
    aTables.Clear();
    TPairSetTable* table = nullptr;
    int32_t tableGlyph = -1;
    for (TGPOSPair* pair : *fItems) {
        const int32_t first = PrimaryIndex(pair->ClassFirst());
        if (table == nullptr || first != tableGlyph) {
            table = aTables.AddTable();
            tableGlyph = first;
        }
        table->push_back(pair);
    }
    aTables.OptimizeDuplicates();
}

TGPOSPairLookupSub* TGPOSPairLookupSub::InsertAutoSplit() {
    TAbstractFeatureSetLookup* lookup = Parent();
    TFeatureSetLookupSubList& subs = lookup->SubTables();
    auto created = lookup->CreateSubTable();
    auto* sub = static_cast<TGPOSPairLookupSub*>(created.get());
    sub->SetName(QStringLiteral("AutoSplit_%1").arg(gAutoSplitCounter.fetch_add(1)));
    sub->fSaveFormat = fSaveFormat;
    sub->fPairPosFormat1 = fPairPosFormat1;
    sub->fCompactStorage = fCompactStorage;
    sub->fDeclaredFirst = fDeclaredFirst;
    sub->fDeclaredSecond = fDeclaredSecond;
    subs.Insert(subs.IndexOf(this) + 1, std::move(created));
    return sub;
}

bool TGPOSPairLookupSub::Split() {
    // Every pair of one first glyph stays in one sub-table: the first
    // sub-table that covers a glyph answers for it, so pairs of that glyph in a
    // later one would never apply.
    std::vector<TGlyphClass*> firsts = DistinctClasses(*fItems, true);
    // A piece's class 0 would be the glyphs in none of its own second classes,
    // among them those of the other pieces' second classes.
    if (fSaveFormat == plsfClasses && firsts.size() >= 2 && SpellOutClass0(*fItems))
        firsts = DistinctClasses(*fItems, true);
    if (firsts.size() < 2 && fSaveFormat == plsfClasses) {
        // One first class too large for one table: glyph pairs can be cut anywhere.
        fSaveFormat = plsfSingle;
        BreakAllItems();
        SortItems();
        RemoveUnindexedItems();
        return true;
    }
    QHash<const TGlyphClass*, int> moving;
    if (firsts.size() >= 2) {
        for (size_t i = firsts.size() / 2; i < firsts.size(); ++i)
            moving.insert(firsts[i], 0);
    }
    TGPOSPairLookupSub* target = nullptr;
    if (!moving.isEmpty()) {
        target = InsertAutoSplit();
        for (auto& pair : TakeAll(*fItems)) {
            if (moving.contains(pair->ClassFirst()))
                target->fItems->Add(std::move(pair));
            else
                fItems->Add(std::move(pair));
        }
        return true;
    }
    // Glyph pairs of a single first glyph: in format 1 a later sub-table still
    // applies to second glyphs the earlier one lacks.
    if (fItems->Count() < 2) return false;
    target = InsertAutoSplit();
    const qsizetype half = fItems->Count() / 2;
    qsizetype index = 0;
    for (auto& pair : TakeAll(*fItems))
        (index++ < half ? fItems : target->fItems)->Add(std::move(pair));
    return true;
}

void TGPOSPairLookupSub::PrepareForSave() {
    if (fSaveFormat == plsfSingle) {
        BreakAllItems();
        SortItems();
        RemoveUnindexedItems();
    }
    if (Parent() == nullptr) return;
    // The counted bound spares the trial write wherever it already shows a fit.
    const auto fits = [this] {
        const int64_t bound = fSaveFormat == plsfClasses ? Format2SizeBound() : Format1SizeBound();
        return (bound >= 0 && bound <= kMaxSubTableSize) || TrialSize() <= kMaxSubTableSize;
    };
    while (!fits())
        if (!Split())
            RaiseFontExceptionFmt(
                QStringLiteral("Pair adjustment lookup \"%s\": a sub-table cannot be split below "
                               "65536 bytes"),
                {Parent()->Name()});
}

// --- project and undo records

void TGPOSPairLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    fPairPosFormat1 = (InternalFlags() & 0x02) != 0;
    fItems->LoadFromProjectStream(aStream, aVersion);
}

void TGPOSPairLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fItems->SaveToProjectStream(aStream);
}

void TGPOSPairLookupSub::SaveToUndoStream(TStream& aStream) const {
    SaveItemsToUndoStream(aStream, *fItems, TItemUndoKind::Deleted, [](const TGPOSPair& aPair) {
        const auto marked = [](const TGlyphClass* aClass) {
            return aClass != nullptr && aClass->Flags().Contains(kgfMarkedForDeletion);
        };
        return marked(aPair.ClassFirst()) || marked(aPair.ClassSecond()) ? drAll : drNone;
    });
}

void TGPOSPairLookupSub::LoadFromUndoStream(TStream& aStream) {
    LoadItemsFromUndoStream(
        aStream, *fItems, TItemUndoKind::Deleted, kMinPairRecordSize,
        [this] { return std::make_unique<TGPOSPair>(FeatureSet(), nullptr, nullptr); },
        RaisePairUndo);
}

void TGPOSPairLookupSub::SaveToUndoStreamMasters(TStream& aStream) const {
    SaveItemsToUndoStream(aStream, *fItems, TItemUndoKind::Masters, [](const TGPOSPair& aPair) {
        return aPair.ContainsMasterMarkedForDeletion();
    });
}

void TGPOSPairLookupSub::LoadFromUndoStreamMasters(TStream& aStream) {
    LoadItemsFromUndoStream(
        aStream, *fItems, TItemUndoKind::Masters, kMinPairRecordSize,
        [this] { return std::make_unique<TGPOSPair>(FeatureSet(), nullptr, nullptr); },
        RaisePairUndo);
}

// --- writing

void TGPOSPairLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.SetSubOffset(start);
    if (fSaveFormat == plsfClasses)
        SaveFormat2(aStream, aOptimizer, start);
    else
        SaveFormat1(aStream, aOptimizer, start);
}

void TGPOSPairLookupSub::SaveFormat1(TStream& aStream, TTableOptimizer& aOptimizer,
                                     int64_t aStart) {
    BreakAllItems();
    SortItems();
    RemoveUnindexedItems();
    TValueFormats vf1 = 0;
    TValueFormats vf2 = 0;
    GetValueFormats(vf1, vf2);
    TOpenTypeCoverageTable coverage(FeatureSet());
    fItems->BuildCoverageTable(coverage);

    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, vf1);
    WriteUInt16BE(aStream, vf2);
    WriteUInt16BE(aStream, uint16_t(coverage.Count()));
    const int64_t offsetsAt = aStream.Position();
    for (int32_t i = 0; i < coverage.Count(); ++i)
        WriteUInt16BE(aStream, 0);

    // One PairSet per first glyph; equal PairSets are written once.
    TPairSetTables tables;
    BuildPairSetTables(tables);
    const bool variable = (vf1 | vf2) & 0xF0;
    const int64_t record = 2 + ValueFormatSize(vf1) + ValueFormatSize(vf2);
    for (TPairSetTable* set : tables) {
        if (set->Use() != nullptr) {
            set->SetOffset(set->Use()->Offset());
            continue;
        }
        const int64_t setStart = aStream.Position();
        const int64_t offset = setStart - aStart;
        if (offset > 0xFFFF && !aOptimizer.DummyMode())
            throw TableOptimizerOffsetException(
                QStringLiteral("TPairSetTable Offset out of ofuint16 bounds (%1)!").arg(offset));
        set->SetOffset(int32_t(std::min<int64_t>(offset, 0xFFFF)));
        if (!variable) {
            // Plain values: the PairSet goes out in one piece.
            TTableWriter writer(2 + int64_t(set->size()) * record);
            writer.Word(uint16_t(set->size()));
            for (const TGPOSPair* pair : *set) {
                writer.Word(uint16_t(PrimaryIndex(pair->ClassSecond())));
                WriteValueWords(writer, vf1, pair->LayersFirst().DefaultValue());
                WriteValueWords(writer, vf2, pair->LayersSecond().DefaultValue());
            }
            writer.WriteTo(aStream);
            continue;
        }
        // Device offsets inside a PairSet count from the PairSet.
        aOptimizer.SetSubOffset(setStart);
        WriteUInt16BE(aStream, uint16_t(set->size()));
        for (TGPOSPair* pair : *set) {
            WriteUInt16BE(aStream, uint16_t(PrimaryIndex(pair->ClassSecond())));
            WriteValueRecord(aStream, vf1, aOptimizer, pair->LayersFirst());
            WriteValueRecord(aStream, vf2, aOptimizer, pair->LayersSecond());
        }
        aOptimizer.SetSubOffset(aStart);
    }
    const int64_t end = aStream.Position();
    aStream.Seek(offsetsAt, TSeekOrigin::soBeginning);
    for (const TPairSetTable* set : tables)
        WriteUInt16BE(aStream, uint16_t(set->Offset()));
    aStream.Seek(end, TSeekOrigin::soBeginning);
}

void TGPOSPairLookupSub::SaveFormat2(TStream& aStream, TTableOptimizer& aOptimizer,
                                     int64_t aStart) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TGlyphClassReferenceList firsts(FeatureSet());
    for (TGlyphClass* glyphClass : DistinctClasses(*fItems, true))
        if (glyphClass != classes.Class0()) firsts.Add(glyphClass);
    firsts.Sort4PairAdjustmentFormat2();
    std::vector<TGlyphClass*> seconds{classes.Class0()};
    for (TGlyphClass* glyphClass : DistinctClasses(*fItems, false))
        if (glyphClass != classes.Class0()) seconds.push_back(glyphClass);

    TOTClassDef classDef1;
    classDef1.ClearFull();
    for (TGlyphClass* glyphClass : firsts) {
        auto* target = classDef1.Classes().AddNew<TOTGlyphClass>();
        for (const TGlyphContainer* glyph : glyphClass->Glyphs())
            target->Add(GlyphID(glyph->GlyphIndex()));
    }
    TOTClassDef classDef2;
    for (size_t k = 1; k < seconds.size(); ++k) {
        auto* target = classDef2.Classes().AddNew<TOTGlyphClass>();
        for (const TGlyphContainer* glyph : seconds[k]->Glyphs())
            target->Add(GlyphID(glyph->GlyphIndex()));
    }
    TOpenTypeCoverageTable coverage(FeatureSet());
    for (TGlyphClass* glyphClass : firsts)
        for (const TGlyphContainer* glyph : glyphClass->Glyphs())
            coverage.Add(GlyphID(glyph->GlyphIndex()));
    coverage.SortByGlyphIndex();
    auto& ids = coverage.Glyphs();
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    TValueFormats vf1 = 0;
    TValueFormats vf2 = 0;
    GetValueFormats(vf1, vf2);
    WriteUInt16BE(aStream, 2);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, vf1);
    WriteUInt16BE(aStream, vf2);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreClassDefinition(aStream, aStream.Position(),
                                                                       ofuint16, classDef1)));
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreClassDefinition(aStream, aStream.Position(),
                                                                       ofuint16, classDef2)));
    WriteUInt16BE(aStream, uint16_t(firsts.Count()));
    WriteUInt16BE(aStream, uint16_t(seconds.size()));
    (void)aStart;

    // The first pair of each class pair answers, as a linear search would; the
    // pairs are placed into the grid of first by second classes at once.
    QHash<const TGlyphClass*, qsizetype> rowOf;
    QHash<const TGlyphClass*, qsizetype> columnOf;
    rowOf.reserve(firsts.Count());
    columnOf.reserve(qsizetype(seconds.size()));
    for (qsizetype r = 0; r < firsts.Count(); ++r)
        rowOf.insert(firsts[r], r);
    for (size_t c = 0; c < seconds.size(); ++c)
        columnOf.insert(seconds[c], qsizetype(c));
    std::vector<TGPOSPair*> grid(size_t(firsts.Count()) * seconds.size(), nullptr);
    for (TGPOSPair* pair : *fItems) {
        const auto row = rowOf.constFind(pair->ClassFirst());
        const auto column = columnOf.constFind(pair->ClassSecond());
        if (row == rowOf.constEnd() || column == columnOf.constEnd()) continue;
        TGPOSPair*& cell = grid[size_t(row.value()) * seconds.size() + size_t(column.value())];
        if (cell == nullptr) cell = pair;
    }
    if (((vf1 | vf2) & 0xF0) == 0) {
        // Plain values: the records go out in one piece.
        TTableWriter writer(int64_t(grid.size()) * (ValueFormatSize(vf1) + ValueFormatSize(vf2)));
        static const TOTGPOSValue kEmpty;
        for (const TGPOSPair* found : grid) {
            WriteValueWords(writer, vf1, found ? found->LayersFirst().DefaultValue() : kEmpty);
            WriteValueWords(writer, vf2, found ? found->LayersSecond().DefaultValue() : kEmpty);
        }
        writer.WriteTo(aStream);
        return;
    }
    for (const TGPOSPair* found : grid) {
        if (found == nullptr) {
            WriteEmptyValueRecord(aStream, vf1);
            WriteEmptyValueRecord(aStream, vf2);
        } else {
            WriteValueRecord(aStream, vf1, aOptimizer, found->LayersFirst());
            WriteValueRecord(aStream, vf2, aOptimizer, found->LayersSecond());
        }
    }
}

// --- reading

void TGPOSPairLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    TByteReader reader = aTable;
    RequireBytes(reader, 2);
    const uint16_t format = reader.U16();
    if (format == 1)
        LoadFormat1(aTable);
    else if (format == 2)
        LoadFormat2(aTable);
    else
        throw EOTLFTableReaderException(
            Format(QStringLiteral("Unsupported PairPosFormat %d"), {int32_t(format)}));
}

namespace {

// A declared format as kept: its values, or, for a format of device offsets
// alone, the offsets (they still make the record adjust that side).
TValueFormats KeptFormat(TValueFormats aFormat) {
    return (aFormat & 0x0F) != 0 ? TValueFormats(aFormat & 0x0F) : aFormat;
}

void ReadClassDefAt(const TByteReader& aTable, int64_t aOffset, TOTClassDef& aClassDef) {
    if (aOffset >= aTable.Size())
        throw EOTLFTableReaderException(QStringLiteral("ClassDef offset outside the table"));
    TByteReader classDef = aTable.From(aOffset);
    aClassDef.LoadFromBytes(classDef);
}

}  // namespace

void TGPOSPairLookupSub::LoadFormat1(const TByteReader& aTable) {
    TByteReader reader = aTable.From(2);
    RequireBytes(reader, 8);
    const uint16_t coverageOffset = reader.U16();
    const TValueFormats vf1 = reader.U16();
    const TValueFormats vf2 = reader.U16();
    const uint16_t count = reader.U16();
    RequireBytes(reader, int64_t(count) * 2);
    std::vector<uint16_t> offsets(count);
    for (uint16_t& offset : offsets)
        offset = reader.U16();
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    if (coverage.Count() != count)
        RaiseError(QStringLiteral(
            "Expecting coverage table to be the same size as number of kerning pairs"));
    TVariationDeltaCache deltas(FeatureSet()->FontContainer());
    const int64_t recordSize = 2 + ValueFormatSize(vf1) + ValueFormatSize(vf2);
    // Every pair set is read into pairs of no classes yet; the classes come
    // once the whole sub-table has been read.
    struct TReadPair {
        uint16_t Second;
        std::unique_ptr<TGPOSPair> Pair;
    };
    std::vector<std::vector<TReadPair>> sets(count);
    for (int32_t i = 0; i < count; ++i) {
        const TByteReader set = aTable.From(offsets[size_t(i)]);
        TByteReader records = set;
        RequireBytes(records, 2);
        const uint16_t pairCount = records.U16();
        RequireBytes(records, pairCount * recordSize);
        sets[size_t(i)].reserve(pairCount);
        for (uint16_t k = 0; k < pairCount; ++k) {
            TReadPair& read = sets[size_t(i)].emplace_back();
            read.Second = records.U16();
            read.Pair = std::make_unique<TGPOSPair>(FeatureSet(), nullptr, nullptr);
            read.Pair->LayersFirst().ReadValueRecord(records, set, vf1, deltas);
            read.Pair->LayersSecond().ReadValueRecord(records, set, vf2, deltas);
        }
    }
    SetDeclaredFormats(KeptFormat(vf1), KeptFormat(vf2));
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    // The first record of two glyphs answers for them, as a reading in order
    // finds it: a later one never applies, so it is not kept. That holds for
    // a second glyph a PairSet lists twice and for a first glyph the
    // coverage lists twice (or glyphs outside the font, which read as glyph 0).
    std::vector<bool> firstSeen(size_t(kMaxGlyphTableEntries), false);
    std::vector<bool> secondSeen(size_t(kMaxGlyphTableEntries), false);
    // Whether aSeen held the glyph of aClass already; it holds it now.
    const auto seenBefore = [](std::vector<bool>& aSeen, const TGlyphClass* aClass) {
        const int32_t index = aClass->PrimaryGlyphIndex();
        if (index < 0 || size_t(index) >= aSeen.size()) return false;
        const bool before = aSeen[size_t(index)];
        aSeen[size_t(index)] = true;
        return before;
    };
    std::vector<TGlyphClass*> taken;
    for (int32_t i = 0; i < count; ++i) {
        TGlyphClass* first = classes.ForceByGlyphId(coverage[i]);
        if (seenBefore(firstSeen, first)) continue;
        taken.clear();
        for (TReadPair& read : sets[size_t(i)]) {
            TGlyphClass* second = classes.ForceByGlyphId(read.Second);
            if (seenBefore(secondSeen, second)) continue;
            taken.push_back(second);
            read.Pair->SetClassFirst(first);
            read.Pair->SetClassSecond(second);
            fItems->Add(std::move(read.Pair));
        }
        for (const TGlyphClass* second : taken)
            if (second->PrimaryGlyphIndex() >= 0)
                secondSeen[size_t(second->PrimaryGlyphIndex())] = false;
    }
}

namespace {

// Each glyph's class in a ClassDef: the lowest class that lists it, -1 for
// none (class 0 to a shaper). Sized by the glyphs listed: a font reads one per
// class table.
class TGlyphClassValues {
public:
    explicit TGlyphClassValues(const TOTClassDef& aClassDef) {
        GlyphID last = 0;
        for (const TOTGlyphClass* glyphClass : aClassDef.Classes())
            for (GlyphID glyph : glyphClass->Glyphs())
                last = std::max(last, glyph);
        fValues.assign(size_t(last) + 1, -1);
        for (int32_t k = 0; k < aClassDef.ClassCount(); ++k)
            for (GlyphID glyph : aClassDef.GetClass(k)->Glyphs())
                if (fValues[glyph] < 0) fValues[glyph] = k;
    }
    int32_t operator[](GlyphID aGlyph) const {
        return aGlyph < fValues.size() ? fValues[aGlyph] : -1;
    }

private:
    std::vector<int32_t> fValues;
};

// A class table spelled out as glyph pairs reads into at most this many
// pairs; beyond it the glyphs of second classes past the count are kept as
// a second class of no value.
constexpr int64_t kMaxSpelledClassPairs = 1 << 16;

}  // namespace

void TGPOSPairLookupSub::LoadFormat2(const TByteReader& aTable) {
    TByteReader reader = aTable.From(2);
    RequireBytes(reader, 14);
    const uint16_t coverageOffset = reader.U16();
    const TValueFormats vf1 = reader.U16();
    const TValueFormats vf2 = reader.U16();
    const uint16_t classDef1Offset = reader.U16();
    const uint16_t classDef2Offset = reader.U16();
    const uint16_t class1Count = reader.U16();
    const uint16_t class2Count = reader.U16();
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);

    // The class records come first: their bytes bound the class counts.
    // Records of no bytes (both value formats 0) carry no value, yet the
    // sub-table answers for every glyph pair it covers.
    const int64_t recordSize = ValueFormatSize(vf1) + ValueFormatSize(vf2);
    const int64_t cellsSize = int64_t(class1Count) * class2Count * recordSize;
    RequireBytes(reader, cellsSize);
    const TByteReader cells = reader.At(reader.Pos(), cellsSize);
    TOTClassDef classDef1;
    if (classDef1Offset != 0) ReadClassDefAt(aTable, classDef1Offset, classDef1);
    TOTClassDef classDef2;
    if (classDef2Offset != 0) ReadClassDefAt(aTable, classDef2Offset, classDef2);

    // Plain data first. A class value at or past its count makes a shaper
    // skip the glyph and go on with the next sub-table; the rest of the
    // table applies. A covered first glyph past Class1Count is therefore not
    // covered. Class k of the first glyphs holds, in ClassDef order, the
    // covered glyphs of value k; class 0 the covered glyphs of no other class
    // (a ClassDef may be shared by sub-tables of other coverages).
    std::vector<bool> covered(size_t(kMaxGlyphTableEntries), false);
    for (GlyphID glyph : coverage.Glyphs())
        covered[glyph] = true;
    const TGlyphClassValues firstOf(classDef1);
    std::vector<std::vector<GlyphID>> firsts(class1Count);
    std::vector<bool> placed(size_t(kMaxGlyphTableEntries), false);
    for (int32_t k = 1; k < std::min<int32_t>(classDef1.ClassCount(), class1Count); ++k)
        for (GlyphID glyph : classDef1.GetClass(k)->Glyphs())
            if (covered[glyph] && firstOf[glyph] == k && !placed[glyph]) {
                placed[glyph] = true;
                firsts[size_t(k)].push_back(glyph);
            }
    if (class1Count > 0)
        for (GlyphID glyph : coverage.Glyphs())
            if (firstOf[glyph] <= 0 && !placed[glyph]) {
                placed[glyph] = true;
                firsts[0].push_back(glyph);
            }
    // Second glyphs: class k for k below the count, every glyph of no class
    // being class 0; a glyph past the count is not answered for.
    const TGlyphClassValues secondOf(classDef2);
    const auto secondClassOf = [&](GlyphID aGlyph) { return std::max(secondOf[aGlyph], 0); };
    std::vector<std::vector<GlyphID>> seconds(class2Count);
    std::vector<GlyphID> pastSeconds;
    for (int32_t k = 0; k < classDef2.ClassCount(); ++k)
        for (GlyphID glyph : classDef2.GetClass(k)->Glyphs()) {
            if (secondOf[glyph] != k) continue;
            if (k >= class2Count)
                pastSeconds.push_back(glyph);
            else if (k > 0)
                seconds[size_t(k)].push_back(glyph);
        }
    // The glyphs of the font a covered glyph has pairs with: all but those past the count.
    std::vector<GlyphID> answered;
    int64_t firstGlyphCount = 0;
    for (const std::vector<GlyphID>& glyphs : firsts)
        firstGlyphCount += int64_t(glyphs.size());
    const bool spelled = (!pastSeconds.empty() || class2Count == 0) && firstGlyphCount > 0;
    if (spelled)
        if (TFontContainer* font = FeatureSet()->FontContainer())
            for (const TGlyphContainer* glyph : *font) {
                const int32_t index = glyph->GlyphIndex();
                if (index >= 0 && index < kMaxGlyphTableEntries &&
                    secondClassOf(GlyphID(index)) < class2Count)
                    answered.push_back(GlyphID(index));
            }
    const bool asGlyphPairs =
        spelled && firstGlyphCount * int64_t(answered.size()) <= kMaxSpelledClassPairs;

    // Only now the model.
    SetDeclaredFormats(KeptFormat(vf1), KeptFormat(vf2));
    if (firstGlyphCount == 0 || class2Count == 0) return;
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    TVariationDeltaCache deltas(FeatureSet()->FontContainer());
    // Most cells of a class table are all zero bytes: no value, no device
    // table, so they read as an empty pair. They are found in the table's
    // bytes; only the others are read into a pair.
    const auto zeroCell = [&](int64_t aOffset) {
        const uint8_t* cell = cells.Data() + aOffset;
        return std::all_of(cell, cell + recordSize, [](uint8_t aByte) { return aByte == 0; });
    };
    const auto readCell = [&](TGPOSPair& aPair, int64_t aOffset) {
        TByteReader cell = cells.At(aOffset, recordSize);
        aPair.LayersFirst().ReadValueRecord(cell, aTable, vf1, deltas);
        aPair.LayersSecond().ReadValueRecord(cell, aTable, vf2, deltas);
    };

    if (asGlyphPairs) {
        // Glyph pairs answer only for the pairs they list, as the table does
        // where a second glyph's class is past its count: every covered glyph
        // with every glyph of a class within the count, the empty cells too.
        TGPOSPair read(FeatureSet(), nullptr, nullptr);
        for (uint16_t c = 0; c < class1Count; ++c)
            for (GlyphID first : firsts[c]) {
                TGlyphClass* firstClass = classes.ForceByGlyphId(first);
                for (GlyphID second : answered) {
                    const int64_t offset =
                        (int64_t(c) * class2Count + secondClassOf(second)) * recordSize;
                    TGlyphClass* secondClass = classes.ForceByGlyphId(second);
                    if (recordSize == 0 || zeroCell(offset)) {
                        AddEmptyPair(*fItems, firstClass, secondClass);
                        continue;
                    }
                    readCell(read, offset);
                    auto* pair = fItems->AddNew<TGPOSPair>(FeatureSet(), firstClass, secondClass);
                    pair->LayersFirst().Assign(read.LayersFirst());
                    pair->LayersSecond().Assign(read.LayersSecond());
                }
            }
        return;
    }

    auto classOf = [&](const std::vector<GlyphID>& aGlyphs) -> TGlyphClass* {
        if (aGlyphs.size() == 1) return classes.ForceByGlyphId(aGlyphs[0]);
        auto created = classes.AddGlyphClass(gcsAuto, QString());
        created->Glyphs().reserve(aGlyphs.size());
        for (GlyphID glyph : aGlyphs)
            created->AddGlyphByID(glyph);
        TGlyphClass* raw = created.get();
        TGlyphClass* found = nullptr;
        if (classes.FindByClass(raw, found) && found != nullptr && !found->IsSingleClass() &&
            found->Matches(*raw))
            return found;
        // No equal class is there (FindByClass finds only those), and naming
        // adds none: the class joins the list without a second search.
        classes.CreateUniqueAutoClassName(raw, QStringLiteral("KernClass"));
        classes.Add(std::move(created));
        return raw;
    };
    std::vector<TGlyphClass*> firstClasses(class1Count, nullptr);
    std::vector<TGlyphClass*> secondClasses(class2Count, nullptr);
    const auto secondClass = [&](uint16_t aClass) {
        if (secondClasses[aClass] == nullptr) secondClasses[aClass] = classOf(seconds[aClass]);
        return secondClasses[aClass];
    };
    const auto firstClass = [&](uint16_t aClass) {
        if (firstClasses[aClass] == nullptr) firstClasses[aClass] = classOf(firsts[aClass]);
        return firstClasses[aClass];
    };
    // One pair is read into until a record holds a value: most cells of a
    // class table are empty.
    std::unique_ptr<TGPOSPair> pair;
    // The first row that kerns against class 0.
    int32_t class0Row = -1;
    int64_t offset = 0;
    for (uint16_t c = 0; c < class1Count && recordSize > 0; ++c) {
        for (uint16_t k = 0; k < class2Count; ++k, offset += recordSize) {
            if (zeroCell(offset)) continue;
            if (!pair) pair = std::make_unique<TGPOSPair>(FeatureSet(), nullptr, nullptr);
            readCell(*pair, offset);
            if (pair->AllEmpty() || firsts[c].empty()) continue;
            // Class 0 of the second glyphs is every glyph in none of the sub-table's
            // second classes; class0 of the set stands for it.
            TGlyphClass* second = nullptr;
            if (k == 0) {
                second = classes.Class0();
                if (class0Row < 0) class0Row = c;
            } else if (!seconds[k].empty()) {
                second = secondClass(k);
            }
            if (second == nullptr) continue;
            pair->SetClassFirst(firstClass(c));
            pair->SetClassSecond(second);
            fItems->Add(std::move(pair));
        }
    }
    // A second class of no value still keeps its glyphs out of class 0: fonts
    // define one to exempt glyphs from a kerning against class 0. An empty
    // pair makes it one of the sub-table's second classes.
    if (class0Row >= 0)
        for (uint16_t k = 1; k < class2Count; ++k)
            if (secondClasses[k] == nullptr && !seconds[k].empty())
                AddEmptyPair(*fItems, firstClass(uint16_t(class0Row)), secondClass(k));
    // A first class of no value is covered all the same: the sub-table
    // answers for its glyphs, and a later one does not kern them. An empty
    // pair against class 0 keeps it covered.
    for (uint16_t c = 0; c < class1Count; ++c)
        if (firstClasses[c] == nullptr && !firsts[c].empty())
            AddEmptyPair(*fItems, firstClass(c), classes.Class0());
    // Too many pairs to spell out: the glyphs past the second count become a
    // second class of no value, which keeps them out of class 0 but answers
    // for them with no adjustment where the table leaves them to later ones.
    if (spelled && !pastSeconds.empty()) {
        std::sort(pastSeconds.begin(), pastSeconds.end());
        uint16_t row = 0;
        while (firsts[row].empty())
            ++row;
        AddEmptyPair(*fItems, firstClass(row), classOf(pastSeconds));
        LogString(QStringLiteral("Pair adjustment: %d second glyphs past the class count are "
                                 "kept as a class of no value"),
                  {int32_t(pastSeconds.size())});
    }
    // Classes of one glyph each read as glyph pairs, which would leave the
    // glyph pairs without a pair to later sub-tables: an empty pair against
    // class 0 keeps the sub-table a class table.
    const bool classTable = std::any_of(fItems->begin(), fItems->end(), [](const TGPOSPair* aPair) {
        return !aPair->ClassFirst()->IsSingleClass() || !aPair->ClassSecond()->IsSingleClass();
    });
    if (!classTable && !fItems->IsEmpty())
        AddEmptyPair(*fItems, fItems->Items(0)->ClassFirst(), classes.Class0());
}

// --- TGlyphPairGrowthReport

namespace {

thread_local TGlyphPairGrowthReport* gGrowthReport = nullptr;

}  // namespace

TGlyphPairGrowthReport::TGlyphPairGrowthReport() : fOuter(gGrowthReport) {
    gGrowthReport = this;
}

TGlyphPairGrowthReport::~TGlyphPairGrowthReport() {
    gGrowthReport = fOuter;
    // A preparation that failed reports its failure, not what it grew.
    if ((fFromClass0 == 0 && fClaimed == 0) || std::uncaught_exceptions() > 0) return;
    if (fOuter != nullptr) {
        for (const QString& lookup : fLookups)
            if (!fOuter->fLookups.contains(lookup)) fOuter->fLookups << lookup;
        fOuter->fFromClass0 += fFromClass0;
        fOuter->fClaimed += fClaimed;
        return;
    }
    TWarningCollector::Add(Message(fLookups, fFromClass0, fClaimed));
}

void TGlyphPairGrowthReport::Count(const QString& aLookup, int64_t aFromClass0, int64_t aClaimed) {
    TGlyphPairGrowthReport* report = gGrowthReport;
    if (report == nullptr) {
        TWarningCollector::Add(Message({aLookup}, aFromClass0, aClaimed));
        return;
    }
    if (!report->fLookups.contains(aLookup)) report->fLookups << aLookup;
    report->fFromClass0 += aFromClass0;
    report->fClaimed += aClaimed;
}

QString TGlyphPairGrowthReport::Message(const QStringList& aLookups, int64_t aFromClass0,
                                        int64_t aClaimed) {
    const bool one = aLookups.size() == 1;
    const QString their = one ? QStringLiteral("its") : QStringLiteral("their");
    QStringList names;
    for (const QString& lookup : aLookups)
        names << QStringLiteral("\"%1\"").arg(lookup);
    QStringList parts;
    if (aFromClass0 > 0)
        parts << QStringLiteral(
                     "%1 kerning against class 0 (every glyph in none of %1 second "
                     "classes) became %2 pairs")
                     .arg(their)
                     .arg(aFromClass0);
    if (aClaimed > 0)
        parts << QStringLiteral(
                     "the glyph pairs %1 class tables answer for beyond their cells "
                     "(those a later sub-table kerns, and those whose second glyph a "
                     "table takes along) became %2 pairs")
                     .arg(their)
                     .arg(aClaimed);
    return QStringLiteral("Pair adjustment lookup%1 %2: written as glyph pairs, %3")
        .arg(one ? QString() : QStringLiteral("s"), names.join(QStringLiteral(", ")),
             parts.join(QStringLiteral("; ")));
}

// --- TGPOSPairLookup

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSPairLookup::CreateSubTable() {
    return std::make_unique<TGPOSPairLookupSub>(FeatureSet(), this);
}

TGPOSPairLookupSub* TGPOSPairLookup::SubTable(qsizetype aIndex) const {
    return static_cast<TGPOSPairLookupSub*>(SubTables().Items(aIndex));
}

void TGPOSPairLookup::PrepareForFontSave() {
    for (qsizetype i = 0; i < SubTables().Count(); ++i) {
        TGPOSPairLookupSub* sub = SubTable(i);
        if (sub->PairPosFormat1()) {
            sub->SetSaveFormat(plsfSingle);
            continue;
        }
        bool glyphPairs = true;
        for (const TGPOSPair* pair : sub->Items())
            if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr ||
                pair->ClassFirst()->Count() > 1 || pair->ClassSecond()->Count() > 1 ||
                // class0 as second class is only expressible in class form
                pair->ClassSecond()->Source() == gcsSystem)
                glyphPairs = false;
        sub->SetSaveFormat(glyphPairs ? plsfSingle : plsfClasses);
        if (sub->SaveFormat() != plsfClasses) continue;
        TOverlappingClasses overlap;
        sub->OverlappingClasses(overlap);
        if (!overlap.IsOverlapping) continue;
        LogString(overlap.Info);
        if (UsesClass0(sub->Items())) {
            // As glyph pairs, kerning against class 0 grows with the font.
            sub->SeparateOverlappingClasses();
            continue;
        }
        // Pair by pair in place: the first of two pairs of the same glyphs
        // still answers for them once the sub-table's own preparation sorts
        // the pairs and drops the later one (sorted twice, the marks of the
        // first sort would be numbered anew).
        sub->BreakAllItems();
        sub->SetSaveFormat(plsfSingle);
    }
    TAbstractFeatureSetLookup::PrepareForFontSave();
}

void TGPOSPairLookup::ImportMaster(TFontMaster* aDstMaster,
                                   const TAbstractFeatureSetLookup& aSrcLookup,
                                   TFontMaster* aSrcLayer) {
    if (SubTables().IsEmpty() || aSrcLookup.GetLookupType() != GetLookupType()) return;
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFontContainer* font = FeatureSet()->FontContainer();
    const auto mapClass = [&](const TGlyphClass* aSource) {
        return classes.MatchForeignClass(*aSource, font);
    };
    const auto findPair = [&](const TGPOSPair& aSource) -> TGPOSPair* {
        for (qsizetype i = 0; i < SubTables().Count(); ++i)
            for (TGPOSPair* pair : SubTable(i)->Items())
                if (pair->ClassFirst() != nullptr && pair->ClassSecond() != nullptr &&
                    pair->ClassFirst()->Name() == aSource.ClassFirst()->Name() &&
                    pair->ClassSecond()->Name() == aSource.ClassSecond()->Name())
                    return pair;
        return nullptr;
    };
    const auto copyValue = [&](TGPOSValueLayers& aSource, TGPOSValueLayers& aTarget) {
        std::unique_ptr<TGPOSLayerInstance> instance = aSource.InstanceNeededEx(aSrcLayer);
        TGPOSValueLayerMasterPrimary* layer = aTarget.ForceMaster(aDstMaster, false);
        if (instance->Layer() != nullptr)
            layer->Value().Assign(instance->Layer()->Value());
        else
            layer->Value().Assign(TOTGPOSValue());
    };

    const TFeatureSetLookupSubList& sources = aSrcLookup.SubTables();
    for (qsizetype s = 0; s < sources.Count(); ++s) {
        auto* source = static_cast<TGPOSPairLookupSub*>(sources.Items(s));
        TGPOSPairLookupSub* target = SubTable(std::min(s, SubTables().Count() - 1));
        for (TGPOSPair* sourcePair : source->Items()) {
            if (sourcePair->ClassFirst() == nullptr || sourcePair->ClassSecond() == nullptr)
                continue;
            TGPOSPair* pair = findPair(*sourcePair);
            if (pair == nullptr) {
                TGlyphClass* first = mapClass(sourcePair->ClassFirst());
                TGlyphClass* second =
                    first != nullptr ? mapClass(sourcePair->ClassSecond()) : nullptr;
                if (second == nullptr) continue;
                first->SetName(sourcePair->ClassFirst()->Name());
                second->SetName(sourcePair->ClassSecond()->Name());
                pair = target->Items().AddNew<TGPOSPair>(FeatureSet(), first, second);
                if (font != nullptr)
                    for (TFontMaster* master : font->FontMasters()) {
                        pair->LayersFirst().AddMaster(master);
                        pair->LayersSecond().AddMaster(master);
                    }
            }
            copyValue(sourcePair->LayersFirst(), pair->LayersFirst());
            copyValue(sourcePair->LayersSecond(), pair->LayersSecond());
        }
    }
}

std::unique_ptr<TAbstractFeatureSetLookup> NewPairAdjustmentLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSPairLookup>(aSet);
}

}  // namespace qm
