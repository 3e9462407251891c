/*
 * Reads, edits, applies and writes the GPOS sub-tables that attach a mark glyph to a base, a
 * ligature or another mark. A sub-table holds base classes, mark classes and pairs tying a mark
 * class to an anchor class, while the anchor points live in the feature set, found by glyph,
 * anchor class and side. Reading gathers the whole binary table in a TMarkAttachmentData before
 * Commit builds classes, pairs and anchors, so a malformed table throws before the model changes.
 * Writing turns the model back into records and leaves the placing of coverages and anchors to the
 * TTableOptimizer. Shaping goes through ApplyToRun, which keeps what it finds about glyphs in a
 * cache on the run.
 */
#include "layout/gpos/MarkAttachment.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/VariationDeltaCache.h"
#include "layout/runs/GlyphRun.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/PointerMap.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

// What one mark sub-table holds, read and checked.
struct TMarkAttachmentData {
    // The width of each row of BaseAnchors. It has to be set before the first AddBase and must not
    // change afterwards, because both AddBase and BaseAnchor multiply by it.
    uint16_t ClassCount = 0;
    // Glyph ids in coverage order: entry i of Marks belongs to entry i of MarkClasses and
    // MarkAnchors, and entry i of Bases to the components from BaseStarts[i] on.
    std::vector<GlyphID> Marks;
    std::vector<GlyphID> Bases;
    // Per mark its class value and anchor (none for a NULL offset).
    std::vector<uint16_t> MarkClasses;
    std::vector<std::optional<TAnchorRecord>> MarkAnchors;
    // Per base its components (one outside ligatures), per component one
    // anchor per class value: all in one list, base after base, each base's
    // first component at BaseStarts[base] (one start more than bases).
    std::vector<std::optional<TAnchorRecord>> BaseAnchors;
    // Begins with one 0, so that AddBase has a start to count from. Bases with 1 and 3 components
    // give 0, 1, 4, and ComponentCount(1) is 4 - 1 = 3.
    std::vector<size_t> BaseStarts{0};
    size_t ComponentCount(size_t aBase) const { return BaseStarts[aBase + 1] - BaseStarts[aBase]; }
    const std::optional<TAnchorRecord>& BaseAnchor(size_t aBase, size_t aComponent,
                                                   uint16_t aClass) const {
        // With two classes and the starts 0, 1, 4, component 2 of base 1 and class 1 is at (1 + 2)
        // * 2 + 1 = 7, the last of the 8 entries. Nothing is checked here: the caller keeps the
        // component below ComponentCount and the class below ClassCount.
        return BaseAnchors[(BaseStarts[aBase] + aComponent) * ClassCount + aClass];
    }
    // Room for the next base's components; the first of them.
    size_t AddBase(uint16_t aComponents) {
        // The result counts components, not anchors, so the readers multiply it by ClassCount to
        // reach the row. The new entries are empty optionals, which is why a reader fills in just
        // the offsets that are not 0.
        const size_t first = BaseStarts.back();
        BaseStarts.push_back(first + aComponents);
        BaseAnchors.resize(BaseStarts.back() * ClassCount);
        return first;
    }
};

namespace {

// As an outer index it stands for a coordinate without variation data; PutAnchor then takes its
// delta as 0.
constexpr uint16_t kNoIndex = 0xFFFF;
// A mark class id and an anchor class index.
constexpr int64_t kPairRecordSize = 8;

std::vector<GlyphID> CoverageGlyphsAt(const TByteReader& aTable, int64_t aOffset,
                                      TOpenTypeFeatureSet* aFeatureSet) {
    TOpenTypeCoverageTable coverage(aFeatureSet);
    ReadCoverageAt(aTable, aOffset, coverage);
    // The coverage table is local and ends here, so its glyph list is moved out instead of copied.
    return std::move(coverage.Glyphs());
}

// The bytes from aOffset of aTable on, of which aCount must be there; an
// offset past the end lies outside the table.
TByteReader Inside(const TByteReader& aTable, int64_t aOffset, int64_t aCount) {
    // Tested before From moves the reader. An offset equal to the size passes this test, and the
    // byte count required below then decides.
    if (aOffset < 0 || aOffset > aTable.Size())
        throw EOTLFTableReaderException(QStringLiteral("Offset outside the table"));
    TByteReader result = aTable.From(aOffset);
    RequireBytes(result, aCount);
    return result;
}

// The glyph of an id, glyph 0 for an id the font does not have.
TGlyphContainer* GlyphOf(TOpenTypeFeatureSet* aFeatureSet, GlyphID aId) {
    // Several unknown ids all end up as glyph 0. Commit drops repeated glyphs, so just the first
    // of them keeps its record.
    TFontContainer* font = aFeatureSet->FontContainer();
    return font->Items(font->ValidGlyphId(aId) ? aId : 0);
}

// Writes one 16-bit offset field. The stream position handed to the optimizer is the place of that
// very field, so nothing may be written between taking the position and writing the word. Both
// calls pass glyphs from SortedGlyphs, in glyph index order.
void StoreCoverage(TStream& aStream, TTableOptimizer& aOptimizer,
                   const std::vector<TGlyphContainer*>& aGlyphs, TOpenTypeFeatureSet* aSet) {
    TOpenTypeCoverageTable coverage(aSet);
    for (const TGlyphContainer* glyph : aGlyphs)
        coverage.Add(GlyphID(glyph->GlyphIndex()));
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
}

// Also used for the class values in the binary table, where the position in the list is the value.
// A class that is not in the list gives -1, and so does nil for a list from CollectAnchorClasses,
// which leaves nil out.
qsizetype IndexOfClass(const std::vector<TAnchorClass*>& aClasses, const TAnchorClass* aClass) {
    const auto found = std::find(aClasses.begin(), aClasses.end(), aClass);
    return found == aClasses.end() ? -1 : found - aClasses.begin();
}

// Big-endian words gathered for one write.
class TWords {
public:
    explicit TWords(size_t aCount) { fBytes.reserve(2 * aCount); }
    // High byte first, whatever the byte order of the machine: 0x1234 is stored as 0x12, 0x34.
    void Add(uint16_t aValue) {
        fBytes.push_back(char(aValue >> 8));
        fBytes.push_back(char(aValue & 0xFF));
    }
    // Also the distance from the first word to the next one to be added, which WriteBaseArray uses
    // to name the place of a field before it is written.
    int64_t Bytes() const { return int64_t(fBytes.size()); }
    void WriteTo(TStream& aStream) const {
        if (!fBytes.empty()) aStream.WriteBuffer(fBytes.data(), int64_t(fBytes.size()));
    }

private:
    std::vector<char> fBytes;
};

// The position of each anchor class in a sub-table's list, for finding a
// glyph's set of every class in one walk over its sets.
class TAnchorClassIndex {
public:
    // emplace keeps the first position of a class that is listed twice; FirstSets then leaves the
    // later position nil. The lists from CollectAnchorClasses have no such repeats.
    explicit TAnchorClassIndex(const std::vector<TAnchorClass*>& aClasses) {
        for (size_t k = 0; k < aClasses.size(); ++k)
            fPositions.emplace(aClasses[k], k);
        fCount = aClasses.size();
    }
    // Per class in list order the glyph's first set of that class and kind,
    // the one TVarAnchorSetList::FindAnchorSet finds; nil where it has none.
    void FirstSets(const TVarAnchorSetList* aSets, bool aMark,
                   std::vector<TVarAnchorSet*>& aResult) const {
        // Callers reuse one vector for glyph after glyph, so the sets of the previous glyph must
        // go first. A glyph without a set list still gets a full row of nils, one per class, which
        // keeps the columns of the written array in step.
        aResult.assign(fCount, nullptr);
        if (aSets == nullptr) return;
        for (TVarAnchorSet* set : *aSets) {
            if (set->Mark() != aMark) continue;
            const auto found = fPositions.find(set->AnchorClass());
            if (found != fPositions.end() && aResult[found->second] == nullptr)
                aResult[found->second] = set;
        }
    }

private:
    std::unordered_map<const TAnchorClass*, size_t> fPositions;
    size_t fCount = 0;
};

// The master a nil master stands for in the anchor layers of aSet's glyphs.
TFontMaster* DefaultMasterOf(const TOpenTypeFeatureSet* aSet) {
    const TFontContainer* font = aSet != nullptr ? aSet->FontContainer() : nullptr;
    return font != nullptr ? font->FontMasters().DefaultMaster() : nullptr;
}

// TGPOSXXXLookupSub::DoReadAnchor with the default master (aDefault) found by
// the caller: a sub-table puts thousands of anchors with the same one.
void PutAnchor(const TAnchorRecord& aRecord, TVarAnchorSetList& aSets, TFontMaster* aDefault,
               int32_t aComponentIndex, bool aMark, TAnchorClass* aAnchorClass,
               TVariationDeltaCache& aDeltas) {
    // As TGlyphAnchors::ForceAnchor does from the glyph, for the default master
    // and then for the master of each tuple the variations reach.
    TVarAnchorLayers& layers = aSets.ForceAnchorSet(aAnchorClass, aMark)->AnchorsLayers();
    TOTGPOSAnchor* anchor =
        layers.ForceMaster(aDefault, false)->Anchors().ForceAnchor(aComponentIndex);
    anchor->fXCoord = aRecord.X;
    anchor->fYCoord = aRecord.Y;
    // Without variation data the default master's point is all there is to store, and no tuple is
    // looked up.
    if (aRecord.XOuter == kNoIndex && aRecord.YOuter == kNoIndex) return;
    TVarTupleRefs tuples;
    // The tuples of both coordinates are joined. A tuple that moves X alone still needs a complete
    // point at its master, with Y at the default value plus whatever delta Y has there, which may
    // be 0.
    if (aRecord.XOuter != kNoIndex) tuples = aDeltas.Tuples(aRecord.XOuter);
    if (aRecord.YOuter != kNoIndex)
        for (const TVarTuple* tuple : aDeltas.Tuples(aRecord.YOuter))
            tuples.AddUnique(tuple);
    for (const TVarTuple* tuple : tuples) {
        const auto delta = [&](uint16_t aOuter, uint16_t aInner) {
            return aOuter == kNoIndex ? 0 : aDeltas.Delta(tuple, aOuter, aInner);
        };
        // Added in 32 bits, since an int16 coordinate plus a delta can leave the int16 range:
        // 32000 + 1000 = 33000 is stored as 32767 by the clamp below.
        const int32_t x = aRecord.X + delta(aRecord.XOuter, aRecord.XInner);
        const int32_t y = aRecord.Y + delta(aRecord.YOuter, aRecord.YInner);
        TFontMaster* master = aDeltas.VariedMaster(tuple);
        // A tuple for which the cache has no master is passed over; there is no layer to hold its
        // point.
        if (master == nullptr) continue;
        TOTGPOSAnchor* point =
            layers.ForceMaster(master, false)->Anchors().ForceAnchor(aComponentIndex);
        point->fXCoord = int16_t(std::clamp(x, -32768, 32767));
        point->fYCoord = int16_t(std::clamp(y, -32768, 32767));
    }
}

[[noreturn]] void RaisePairUndo(int32_t aPosition) {
    throw Exception(
        Format(QStringLiteral("Undo/Redo stream error: Anchor Pair index out of bounds (%d)"),
               {aPosition}));
}

}  // namespace

// --- TOTLFExplorerGPOSXXX

QString TOTLFExplorerGPOSXXX::DisplayName() const {
    // A node carries either a base class or a mark class, as BuildExplorer makes them. The base
    // stands before the dash and the mark after it, and the dots take the place of the other side.
    if (fGlyphClassFirst != nullptr)
        return QStringLiteral("%1 - ...").arg(fGlyphClassFirst->DisplayName());
    return QStringLiteral("... - %1")
        .arg(fGlyphClassSecond != nullptr ? fGlyphClassSecond->DisplayName() : QString());
}

// --- TGPOSXXXLookupSub

TGPOSXXXLookupSub::TGPOSXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                     TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fBases(std::make_unique<TGlyphClassReferenceList>(aFeatureSet)),
      fMarks(std::make_unique<TGlyphClassReferenceList>(aFeatureSet)) {}

TGPOSXXXLookupSub::~TGPOSXXXLookupSub() = default;

bool TGPOSXXXLookupSub::Empty() const {
    // A mark needs a base to attach to, so one empty list is enough to make the sub-table do
    // nothing.
    return fBases->IsEmpty() || fMarks->IsEmpty();
}

int32_t TGPOSXXXLookupSub::ItemCount() const {
    // Counts the possible base and mark combinations. The product is taken in 64 bits and capped:
    // 60000 bases times 40000 marks is 2400000000, more than an int32 holds.
    const int64_t count = int64_t(fBases->GetTotalGlyphCount()) * fMarks->GetTotalGlyphCount();
    return int32_t(std::min<int64_t>(count, INT32_MAX));
}

// Unlike ItemCount this counts the entries of the two class lists, not the glyphs or their
// combinations.
int32_t TGPOSXXXLookupSub::OwnedItemCount() const {
    return int32_t(fBases->Count() + fMarks->Count());
}

void TGPOSXXXLookupSub::Clear() {
    fBases->Clear();
    fMarks->Clear();
}

void TGPOSXXXLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    // The cast is unchecked, so the source must be a mark attachment sub-table too.
    const auto& source = static_cast<const TGPOSXXXLookupSub&>(aSource);
    fBases->AssignGY14(*source.fBases);
    fMarks->AssignGY14(*source.fMarks);
}

void TGPOSXXXLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TGlyphClassReferenceList* list : {fBases.get(), fMarks.get()})
        for (TGlyphClass* glyphClass : *list)
            if (glyphClass != nullptr && (aIncludeSingle || !glyphClass->IsSingleClass()))
                glyphClass->Reference();
}

// A nil aGlyph turns off the search by glyph. The two tests on a class are independent of each
// other, so a class that holds aGlyph and is also aGlyphClass gets a node from each. Base nodes
// come before mark nodes.
void TGPOSXXXLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                                      const TGlyphClass* aGlyphClass) {
    for (TGlyphClass* glyphClass : *fBases) {
        if (aGlyph != nullptr && glyphClass->ContainsGlyph(aGlyph))
            aGroup.AddNode<TOTLFExplorerGPOSXXX>(glyphClass, aGlyph, nullptr, nullptr);
        if (aGlyphClass == glyphClass)
            aGroup.AddNode<TOTLFExplorerGPOSXXX>(glyphClass, aGlyph, nullptr, nullptr);
    }
    for (TGlyphClass* glyphClass : *fMarks) {
        if (aGlyph != nullptr && glyphClass->ContainsGlyph(aGlyph))
            aGroup.AddNode<TOTLFExplorerGPOSXXX>(nullptr, nullptr, glyphClass, aGlyph);
        if (aGlyphClass == glyphClass)
            aGroup.AddNode<TOTLFExplorerGPOSXXX>(nullptr, nullptr, glyphClass, aGlyph);
    }
}

// The order base part, bases, marks is that of SaveToProjectStreamGY14; the stream has no tags
// here to find a list by, so both methods must change together.
void TGPOSXXXLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    fBases->LoadFromProjectStream(aStream);
    fMarks->LoadFromProjectStream(aStream);
}

void TGPOSXXXLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fBases->SaveToProjectStream(aStream);
    fMarks->SaveToProjectStream(aStream);
}

// Replaces each use of aClass in the list by one single-glyph class per glyph, at the same place.
// The walk goes from the end, so the entries inserted at i are not visited again and the lower
// indexes stay valid.
void TGPOSXXXLookupSub::DoBreakClass(TGlyphClassReferenceList& aList, TGlyphClass* aClass) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (qsizetype i = aList.Count() - 1; i >= 0; --i) {
        if (aList[i] != aClass) continue;
        aList.Delete(i);
        const std::vector<TGlyphContainer*>& glyphs = aClass->Glyphs();
        // Inserting at a fixed index pushes earlier inserts back, so the glyphs go in from last to
        // first. For a class of a, b, c at index 2, the inserts c, b, a leave a, b, c at 2 to 4.
        for (auto glyph = glyphs.rbegin(); glyph != glyphs.rend(); ++glyph)
            aList.Insert(i, classes.ForceByGlyph(*glyph));
    }
}

// Sorting first makes a glyph held by several classes adjacent to itself, so
// no set of the glyphs seen is needed (base classes hold thousands of glyphs).
std::vector<TGlyphContainer*> TGPOSXXXLookupSub::SortedGlyphs(
    const TGlyphClassReferenceList& aClasses) {
    std::vector<std::pair<int32_t, TGlyphContainer*>> keyed;
    size_t total = 0;
    for (const TGlyphClass* glyphClass : aClasses)
        total += glyphClass->Glyphs().size();
    keyed.reserve(total);
    for (const TGlyphClass* glyphClass : aClasses)
        for (TGlyphContainer* glyph : glyphClass->Glyphs())
            keyed.emplace_back(glyph->GlyphIndex(), glyph);
    // The index is kept beside each glyph: no glyph is visited while sorting.
    // A class read from a font is in coverage order already.
    const auto before = [](const auto& a, const auto& b) {
        // The pointer breaks ties between different glyphs with the same index, so that equal
        // pointers still end up side by side for the removal below. SortedBefore states the same
        // order for HoldsSorted; the two must stay alike.
        return a.first != b.first ? a.first < b.first : std::less<>()(a.second, b.second);
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::sort(keyed.begin(), keyed.end(), before);
    std::vector<TGlyphContainer*> glyphs;
    glyphs.reserve(keyed.size());
    // Comparing with the last glyph kept is enough once sorted: the keys (5, a), (5, a), (9, b)
    // give a, b.
    for (const auto& [index, glyph] : keyed)
        if (glyphs.empty() || glyphs.back() != glyph) glyphs.push_back(glyph);
    return glyphs;
}

// A binary search, which needs a list in the order of SortedBefore, such as SortedGlyphs returns.
// lower_bound gives the first glyph not before aGlyph, so the match must still be confirmed.
bool TGPOSXXXLookupSub::HoldsSorted(const std::vector<TGlyphContainer*>& aSorted,
                                    const TGlyphContainer* aGlyph) {
    const auto found = std::lower_bound(aSorted.begin(), aSorted.end(), aGlyph, SortedBefore);
    return found != aSorted.end() && *found == aGlyph;
}

bool TGPOSXXXLookupSub::SortedBefore(const TGlyphContainer* aFirst,
                                     const TGlyphContainer* aSecond) {
    if (aFirst->GlyphIndex() != aSecond->GlyphIndex())
        return aFirst->GlyphIndex() < aSecond->GlyphIndex();
    return std::less<>()(aFirst, aSecond);
}

// Six bytes are required for an anchor of whatever format: the format word and the two
// coordinates. aOffset counts from aParent, which is the mark array, the base array or one
// ligature's attachment table, depending on the caller.
TAnchorRecord TGPOSXXXLookupSub::ReadAnchorRecord(const TByteReader& aParent,
                                                  int64_t aOffset) const {
    TAnchorRecord record;
    const TByteReader anchor = Inside(aParent, aOffset, 6);
    // A second reader moves over the fields, so that anchor stays at the start of the anchor
    // table, from which the device offsets count.
    TByteReader reader = anchor;
    const uint16_t format = reader.U16();
    record.X = reader.I16();
    record.Y = reader.I16();
    // Format 2's contour point is not kept; formats other than 1 to 3 keep their point.
    if (format != 3) return record;
    const TFontContainer* font = FeatureSet()->FontContainer();
    // For a font without variations the device offsets are neither read nor checked, so the record
    // keeps its plain point.
    if (font == nullptr || !font->IsVariable()) return record;
    RequireBytes(reader, 4);
    const uint16_t xDevice = reader.U16();
    const uint16_t yDevice = reader.U16();
    // Leaves the outer and inner index of the record untouched for a NULL offset or another kind
    // of device table. The coordinate then counts as not varying.
    const auto device = [&](uint16_t aOffset, uint16_t& aOuter, uint16_t& aInner) {
        if (aOffset == 0) return;
        TByteReader table = Inside(anchor, aOffset, 6);
        const uint16_t outer = table.U16();
        // The first two words are a delta set index only if the third one says so, hence they are
        // held back until that word has been tested.
        const uint16_t inner = table.U16();
        // Only VariationIndex tables count; hinting devices are not kept.
        if (table.U16() != 0x8000) return;
        aOuter = outer;
        aInner = inner;
    };
    device(xDevice, record.XOuter, record.XInner);
    device(yDevice, record.YOuter, record.YInner);
    return record;
}

void TGPOSXXXLookupSub::DoReadAnchor(const TAnchorRecord& aRecord, TGlyphContainer* aGlyph,
                                     int32_t aComponentIndex, bool aMark,
                                     TAnchorClass* aAnchorClass, TVariationDeltaCache& aDeltas) {
    DoReadAnchor(aRecord, aGlyph, FeatureSet()->Anchors().ForceByGlyph(aGlyph), aComponentIndex,
                 aMark, aAnchorClass, aDeltas);
}

// The glyph argument is not used: the anchors go to aSets alone. A caller with several anchors for
// one glyph can look its set list up once and pass it here.
void TGPOSXXXLookupSub::DoReadAnchor(const TAnchorRecord& aRecord, TGlyphContainer*,
                                     TVarAnchorSetList& aSets, int32_t aComponentIndex, bool aMark,
                                     TAnchorClass* aAnchorClass, TVariationDeltaCache& aDeltas) {
    PutAnchor(aRecord, aSets, DefaultMasterOf(FeatureSet()), aComponentIndex, aMark, aAnchorClass,
              aDeltas);
}

// Looks the glyph up without creating a set list, unlike DoReadAnchor, so writing a font adds no
// empty lists to the model. A glyph without anchors gives the same null piece as one without the
// component.
TAnchorPiece TGPOSXXXLookupSub::AnchorPieceOf(const TGlyphContainer* aGlyph,
                                              TAnchorClass* aAnchorClass, bool aMark,
                                              int32_t aComponentIndex) const {
    TVarAnchorSetList* sets = nullptr;
    FeatureSet()->Anchors().FindByGlyph(aGlyph, sets);
    return AnchorPieceOf(sets, aAnchorClass, aMark, aComponentIndex);
}

TAnchorPiece TGPOSXXXLookupSub::AnchorPieceOf(const TVarAnchorSetList* aSets,
                                              TAnchorClass* aAnchorClass, bool aMark,
                                              int32_t aComponentIndex) const {
    return AnchorPieceOfSet(aSets != nullptr ? aSets->FindAnchorSet(aAnchorClass, aMark) : nullptr,
                            aComponentIndex);
}

// Returns the untouched, null piece when the set is nil, has no default layer or lacks the
// component. Otherwise the point comes from the default master, and variation indexes are added if
// the font varies and the set has layers to vary between.
TAnchorPiece TGPOSXXXLookupSub::AnchorPieceOfSet(TVarAnchorSet* aSet,
                                                 int32_t aComponentIndex) const {
    TAnchorPiece piece;
    TVarAnchorSet* set = aSet;
    if (set == nullptr) return piece;
    TVarAnchorLayers& layers = set->AnchorsLayers();
    TVarAnchorLayerPrimary* primary = layers.DefaultMaster();
    if (primary == nullptr) return piece;
    TOTGPOSAnchor* anchor = nullptr;
    if (!primary->Anchors().ValidAnchor(aComponentIndex, anchor)) return piece;
    piece.Null = false;
    piece.X = anchor->fXCoord;
    piece.Y = anchor->fYCoord;
    TFontContainer* font = FeatureSet()->FontContainer();
    // One layer alone has nothing to differ from, so the interpolator and the variation store are
    // not needed.
    if (font == nullptr || !font->IsVariable() || layers.Count() < 2) return piece;
    TAnchorLayerInterpolator interpolator(&font->VariationAxes(), &layers);
    // The interpolator is prepared once and then serves both coordinates. StoreAnchorVar is asked
    // for X with true and for Y with false; a coordinate for which it returns nothing keeps its
    // piece without variation indexes.
    interpolator.Prepare();
    TItemVariationStore& store = font->ItemVariationStore();
    if (auto record = store.StoreAnchorVar(interpolator, aComponentIndex, true)) {
        piece.XOuter = record->deltaSetOuterIndex;
        piece.XInner = record->deltaSetInnerIndex;
    }
    if (auto record = store.StoreAnchorVar(interpolator, aComponentIndex, false)) {
        piece.YOuter = record->deltaSetOuterIndex;
        piece.YInner = record->deltaSetInnerIndex;
    }
    return piece;
}

// --- TMarkBaseSetAnchorPair

void TMarkBaseSetAnchorPair::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    // Version 2 has one more integer in front. Its value is dropped, but it must be read or the
    // two ids after it would be taken from the wrong place.
    if (aVersion == 2) ReadInteger(aStream);
    const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const int32_t classId = ReadInteger(aStream);
    // Saving writes -1 for a pair without a mark class, so -1 is let through. The ids are indexes
    // into the feature set's lists, so glyph classes and anchor classes have to be loaded before
    // the pairs.
    if (classId < -1 || classId >= classes.Count())
        throw EFeatureSetException(
            Format(QStringLiteral("Glyph class index out of bounds (%d)"), {classId}));
    fMarkClass = classes.GetItem(classId);
    int32_t anchorId = ReadInteger(aStream);
    // Up to version 10 the anchor ids are one higher than now: a stored 1 means index 0, and a
    // stored 0 becomes -1, the number that saving writes for the entry/exit class.
    if (aVersion <= 10) --anchorId;
    fAnchorClass = FeatureSet()->AnchorClasses().FindClassByIndex(anchorId);
    if (fAnchorClass == nullptr)
        throw EFeatureSetException(
            Format(QStringLiteral("Anchor class index out of bounds (%d)"), {anchorId}));
}

// Writes two integers, the 8 bytes of kPairRecordSize. Loading checks the first number against the
// class list and uses it as an index, so the ids must agree with the list order at the time of
// saving.
void TMarkBaseSetAnchorPair::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteInteger(aStream, fMarkClass != nullptr ? fMarkClass->Id234() : -1);
    const TAnchorClassList& anchorClasses = FeatureSet()->AnchorClasses();
    WriteInteger(aStream, fAnchorClass == anchorClasses.EntryExitClass()
                              ? -1
                              : int32_t(anchorClasses.IndexOf(fAnchorClass)));
}

// --- TMarkBaseSetAnchorPairList

TAnchorClass* TMarkBaseSetAnchorPairList::AnchorClassByGlyph(const TGlyphContainer* aGlyph) const {
    // The first pair whose mark class holds the glyph wins. TMatchIndex::FindPair follows the same
    // rule, so a mark that is in two classes gets the same anchor class in the written table as in
    // shaping.
    for (const TMarkBaseSetAnchorPair* pair : *this)
        if (pair->MarkClass() != nullptr && pair->MarkClass()->ContainsGlyph(aGlyph))
            return pair->AnchorClass();
    return nullptr;
}

// Compares the class itself, not its glyphs: an equal class under another object is not found.
TAnchorClass* TMarkBaseSetAnchorPairList::FindAnchor(const TGlyphClass* aMarkClass) const {
    for (const TMarkBaseSetAnchorPair* pair : *this)
        if (pair->MarkClass() == aMarkClass) return pair->AnchorClass();
    return nullptr;
}

TMarkBaseSetAnchorPair* TMarkBaseSetAnchorPairList::ForceAnchor(TGlyphClass* aMarkClass,
                                                                TAnchorClass* aAnchorClass) {
    // Appends without looking for an existing pair, so a second call with the same mark class
    // gives a second pair, which the searches from the front do not reach. UpdateAnchor is the
    // method that changes a pair in place.
    return AddNew<TMarkBaseSetAnchorPair>(fFeatureSet, aMarkClass, aAnchorClass);
}

// Takes out the first pair of the class and hands its anchor class back, so that a caller that
// splits or merges the mark class can pair the new classes with it. The result argument is set to
// nil when no pair is found.
bool TMarkBaseSetAnchorPairList::RemoveByMark(const TGlyphClass* aMarkClass,
                                              TAnchorClass*& aAnchorClass) {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->MarkClass() == aMarkClass) {
            aAnchorClass = Items(i)->AnchorClass();
            Delete(i);
            return true;
        }
    aAnchorClass = nullptr;
    return false;
}

bool TMarkBaseSetAnchorPairList::UpdateAnchor(const TGlyphClass* aMarkClass,
                                              TAnchorClass* aAnchorClass) {
    for (TMarkBaseSetAnchorPair* pair : *this)
        if (pair->MarkClass() == aMarkClass) {
            pair->SetAnchorClass(aAnchorClass);
            return true;
        }
    return false;
}

// The source may belong to another feature set, so no pointer is copied: the entry/exit class maps
// to this set's own one, other anchor classes are looked up by name and the mark class goes
// through GetClass. This list is cleared before the source is read, so the source must be a
// different list.
void TMarkBaseSetAnchorPairList::AssignGY14(const TMarkBaseSetAnchorPairList& aSource) {
    Clear();
    TAnchorClassList& anchorClasses = fFeatureSet->AnchorClasses();
    const TAnchorClassList& sourceClasses = aSource.fFeatureSet->AnchorClasses();
    for (const TMarkBaseSetAnchorPair* pair : aSource) {
        TAnchorClass* anchorClass = nullptr;
        if (pair->AnchorClass() != nullptr)
            anchorClass = pair->AnchorClass() == sourceClasses.EntryExitClass()
                              ? anchorClasses.EntryExitClass()
                              : anchorClasses.FindClass(pair->AnchorClass()->Name());
        ForceAnchor(fFeatureSet->GlyphClasses().GetClass(pair->MarkClass()), anchorClass);
    }
}

void TMarkBaseSetAnchorPairList::DeleteMarkedGlyphs() {
    // From the end, because a deletion moves the later pairs down and a forward walk would pass
    // over the next one. The flag looked at is that of the class, not of its glyphs.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->MarkClass() != nullptr &&
            Items(i)->MarkClass()->Flags().Contains(kgfMarkedForDeletion))
            Delete(i);
}

void TMarkBaseSetAnchorPairList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    // The record size given with the count is the least a pair takes; a version 2 pair has one
    // integer more.
    const int32_t count = ReadRecordCount(aStream, kPairRecordSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TMarkBaseSetAnchorPair>(fFeatureSet, nullptr, nullptr)
            ->LoadFromProjectStreamGY13(aStream, aVersion);
}

void TMarkBaseSetAnchorPairList::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TMarkBaseSetAnchorPair* pair : *this)
        pair->SaveToProjectStreamGY14(aStream);
}

// --- TGPOSMarkToXXXLookupSub

// The classes of a sub-table are lists searched glyph by glyph, and a text
// meets the same few glyphs again and again: what the search found of a glyph
// is kept for the shaping job (the run's shaping cache), with the anchors the
// glyph was placed by. Every slot of a walk asks every sub-table of its lookup,
// so a glyph's entry is found without allocation or division.
class TGPOSMarkToXXXLookupSub::TMatchIndex {
public:
    // PairOfMark's answer for a glyph that is no mark of the sub-table.
    static constexpr int32_t kNoMark = -2;

    explicit TMatchIndex(const TGPOSMarkToXXXLookupSub& aSub) : fLookupCode(aSub.LookupCode()) {}
    // The sub-table's, asked once: its lookup's type is a virtual call.
    TLookupKind LookupCode() const { return fLookupCode; }

    // The first pair whose mark class holds aGlyph; -1 for a mark of the
    // sub-table that no pair holds.
    int32_t PairOfMark(const TGPOSMarkToXXXLookupSub& aSub, const TGlyphContainer* aGlyph) {
        // The reference is used across FindPair, which may not touch the entries of this index: a
        // new entry could move this one. The same holds for FindBaseClass below.
        TEntry& entry = EntryOf(aGlyph);
        if (entry.Pair == kUnknown) entry.Pair = FindPair(aSub, aGlyph);
        return entry.Pair;
    }
    // The first base class holding aGlyph; -1 for none.
    int32_t BaseClassOf(const TGPOSMarkToXXXLookupSub& aSub, const TGlyphContainer* aGlyph) {
        TEntry& entry = EntryOf(aGlyph);
        if (entry.BaseClass == kUnknown) entry.BaseClass = FindBaseClass(aSub, aGlyph);
        return entry.BaseClass;
    }
    // What placing the mark aMark on the base aBase found, when the base's
    // component plays no part (no mark-to-ligature): a text puts the same
    // mark on the same base again and again.
    struct TPlacement {
        // Nil while nothing is kept. Placement therefore also refuses a nil aBase, which would
        // otherwise match an empty slot.
        const TGlyphContainer* Base = nullptr;
        // -1 with no anchors: the sub-table declines the pair.
        int32_t BaseClass = -1;
        const TOTGPOSAnchor* BaseAnchor = nullptr;
        const TOTGPOSAnchor* MarkAnchor = nullptr;
    };
    // The placement kept for aMark on aBase at aLayer; nil when none is.
    const TPlacement* Placement(const TGlyphContainer* aMark, const TGlyphContainer* aBase,
                                const TBaseLayer* aLayer) {
        // A mark remembers its last base alone: placing it on a, then b, then a again searches
        // anew the third time. A refused pair is returned as well, with BaseClass -1, so the
        // refusal is not worked out again either.
        UseLayer(aLayer);
        const TPlacement& placement = EntryOf(aMark).Placed;
        return placement.Base == aBase && aBase != nullptr ? &placement : nullptr;
    }
    // Takes no layer, so Placement or AnchorsOf must have been called for the same layer first;
    // the placement would otherwise be kept under the previous one.
    void KeepPlacement(const TGlyphContainer* aMark, const TPlacement& aPlacement) {
        EntryOf(aMark).Placed = aPlacement;
    }
    // The anchors of aGlyph's set of aAnchorClass (mark or base side) at
    // aLayer, kept while the segments ask for the same layer.
    const TOTGPOSAnchorList& AnchorsOf(const TGlyphAnchors& aAnchors, const TGlyphContainer* aGlyph,
                                       const TAnchorClass* aAnchorClass, bool aMark,
                                       const TBaseLayer* aLayer) {
        UseLayer(aLayer);
        TEntry& entry = EntryOf(aGlyph);
        for (const TAnchors& known : entry.Anchors)
            if (known.AnchorClass == aAnchorClass && known.Mark == aMark)
                return known.Instance->Anchors();
        // The instance is held by pointer, so it stays where it is when the entry or its vector
        // moves. ApplyToRun depends on this: it holds the base's anchor while the call for the
        // mark may add another entry.
        entry.Anchors.push_back(
            {aAnchorClass, aMark, aAnchors.InstanceNeededEx(aGlyph, aAnchorClass, aMark, aLayer)});
        return entry.Anchors.back().Instance->Anchors();
    }

private:
    // Differs from the answers -1 and -2, so that a negative search result is kept like a positive
    // one and not looked for again.
    static constexpr int32_t kUnknown = -3;
    struct TAnchors {
        const TAnchorClass* AnchorClass;
        bool Mark;
        std::unique_ptr<TVarAnchorLayerInstance> Instance;
    };
    struct TEntry {
        int32_t Pair = kUnknown;
        int32_t BaseClass = kUnknown;
        std::vector<TAnchors> Anchors;
        TPlacement Placed;
    };

    // Anchors and placements hold for one layer.
    void UseLayer(const TBaseLayer* aLayer) {
        // Layers are compared by address. On a change both the anchors and the placements go,
        // since a placement points to anchors of the old layer. Pair and BaseClass stay, as they
        // depend on the classes and not on the location.
        if (aLayer == fAnchorLayer) return;
        fEntries.ForEach([](const TGlyphContainer*, TEntry& aEntry) {
            aEntry.Anchors.clear();
            aEntry.Placed = TPlacement();
        });
        fAnchorLayer = aLayer;
    }

    static int32_t FindPair(const TGPOSMarkToXXXLookupSub& aSub, const TGlyphContainer* aGlyph) {
        // The mark list is asked before the pairs, which separates a glyph that is no mark here
        // (-2) from a mark that no pair holds (-1).
        if (!aSub.Mark().ContainsGlyph(aGlyph)) return kNoMark;
        const TMarkBaseSetAnchorPairList& pairs = aSub.Pairs();
        for (qsizetype i = 0; i < pairs.Count(); ++i) {
            const TGlyphClass* markClass = pairs.Items(i)->MarkClass();
            if (markClass != nullptr && markClass->ContainsGlyph(aGlyph)) return int32_t(i);
        }
        return -1;
    }
    static int32_t FindBaseClass(const TGPOSMarkToXXXLookupSub& aSub,
                                 const TGlyphContainer* aGlyph) {
        const TGlyphClassReferenceList& bases = aSub.Base();
        for (qsizetype i = 0; i < bases.Count(); ++i)
            if (bases.Items(i)->ContainsGlyph(aGlyph)) return int32_t(i);
        return -1;
    }
    // The entry of aGlyph, made when it has none; entries move when the
    // block grows, so a reference holds until the next call.
    TEntry& EntryOf(const TGlyphContainer* aGlyph) { return fEntries[aGlyph]; }

    TPointerMap<TGlyphContainer, TEntry> fEntries;
    const TBaseLayer* fAnchorLayer = nullptr;
    TLookupKind fLookupCode;
};

namespace {

// Kept out of line, since it is needed once per sub-table and run while MatchIndexOf is called for
// glyph after glyph. make_shared records how to destroy the TMatchIndex, so the cache may hold it
// as a pointer to void.
[[gnu::noinline]] TGPOSMarkToXXXLookupSub::TMatchIndex& MakeMatchIndex(
    const TGPOSMarkToXXXLookupSub* aSub, std::shared_ptr<void>& aCache) {
    aCache = std::make_shared<TGPOSMarkToXXXLookupSub::TMatchIndex>(*aSub);
    return *static_cast<TGPOSMarkToXXXLookupSub::TMatchIndex*>(aCache.get());
}

// The cache slot belongs to the root segment and is keyed by the sub-table, so the segments under
// one root share the answers. They are not refreshed when classes or pairs change, so a sub-table
// must not be edited while a run that has used it goes on shaping.
TGPOSMarkToXXXLookupSub::TMatchIndex& MatchIndexOf(const TGPOSMarkToXXXLookupSub* aSub,
                                                   TScriptSegment& aScriptSegment) {
    std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(aSub);
    return cache ? *static_cast<TGPOSMarkToXXXLookupSub::TMatchIndex*>(cache.get())
                 : MakeMatchIndex(aSub, cache);
}

}  // namespace

TGPOSMarkToXXXLookupSub::TGPOSMarkToXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                 TAbstractFeatureSetLookup* aParent)
    : TGPOSXXXLookupSub(aFeatureSet, aParent),
      fPairs(std::make_unique<TMarkBaseSetAnchorPairList>(aFeatureSet)) {}

TGPOSMarkToXXXLookupSub::~TGPOSMarkToXXXLookupSub() = default;

TLookupKind TGPOSMarkToXXXLookupSub::LookupCode() const {
    // A sub-table without a lookup counts as mark-to-base. The binary layout for mark-to-mark is
    // the same, so one class serves both and the lookup tells them apart.
    return Parent() != nullptr ? Parent()->GetLookupType() : TLookupKind::MarkToBase;
}

// Adds each anchor class once, in the order the pairs first use it. When writing, this order gives
// the class values: pairs with anchor classes A, B, A give A the value 0 and B the value 1.
void TGPOSMarkToXXXLookupSub::CollectAnchorClasses(std::vector<TAnchorClass*>& aList) const {
    for (const TMarkBaseSetAnchorPair* pair : *fPairs)
        if (pair->AnchorClass() != nullptr && IndexOfClass(aList, pair->AnchorClass()) < 0)
            aList.push_back(pair->AnchorClass());
}

void TGPOSMarkToXXXLookupSub::Clear() {
    TGPOSXXXLookupSub::Clear();
    fPairs->Clear();
}

void TGPOSMarkToXXXLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TGPOSXXXLookupSub::AssignGY14(aSource);
    fPairs->AssignGY14(*static_cast<const TGPOSMarkToXXXLookupSub&>(aSource).fPairs);
}

int32_t TGPOSMarkToXXXLookupSub::AttachComponent(const TScriptSegment&, int32_t, int32_t) const {
    return 0;
}

// Tries to place the glyph at aIndex on a glyph before it. False means that this sub-table does
// not place it and a later one may. The cheap tests come first, then the search for the base, then
// the anchors, which are taken from the cache when the same mark was last placed on the same base.
// The first glyph of a run has nothing before it and is turned down at once.
bool TGPOSMarkToXXXLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                         int32_t /*aAlternateIndex*/) {
    if (aIndex <= 0 || !aScriptSegment.ValidIndex(aIndex)) return false;
    TGlyphContainer* markGlyph = aScriptSegment.Items(aIndex)->Glyph();
    TMatchIndex& index = MatchIndexOf(this, aScriptSegment);
    // Most glyphs are no mark of this sub-table: they are turned down first.
    const int32_t pairIndex = index.PairOfMark(*this, markGlyph);
    if (pairIndex == TMatchIndex::kNoMark || aScriptSegment.AtBreakPoint()) return false;
    const TAbstractFeatureSetLookup* lookup = Parent();
    const TOTLFLookupFlags flags = lookup != nullptr ? lookup->Flags() : 0;
    TGlyphClass* filter = lookup != nullptr ? lookup->FilterClass() : nullptr;
    // The lookup's flags can exclude the mark itself, not just the glyphs between it and its base.
    if (aScriptSegment.SkipsStart(aIndex, flags, filter)) return false;
    const TLookupKind code = index.LookupCode();
    const int32_t baseIndex = aScriptSegment.GetPrecedingBaseGlyph(aIndex, flags, code, filter);
    if (baseIndex < 0) return false;
    const TGlyphPositioning* mark = aScriptSegment.Items(aIndex);
    const TGlyphPositioning* other = aScriptSegment.Items(baseIndex);
    if (code == TLookupKind::MarkToMark) {
        // Two marks attach to each other only on the same component. Different ligature indexes
        // are accepted just when the component is 0 and one of the indexes is at least 1: indexes
        // 2 and 0 with component 0 attach, while 2 and 3 with component 1 do not.
        const bool componentsDiffer = other->ComponentIndex != mark->ComponentIndex;
        const bool ligaturesDiffer = other->LigatureIndex != mark->LigatureIndex &&
                                     !((other->LigatureIndex >= 1 && mark->ComponentIndex == 0) ||
                                       (mark->LigatureIndex >= 1 && mark->ComponentIndex == 0));
        if (componentsDiffer || ligaturesDiffer) return false;
    }
    // The first base class holding the base and the first pair holding the
    // mark decide; the pair does not depend on the base class.
    TGlyphContainer* baseGlyph = other->Glyph();
    const TBaseLayer* layer = aScriptSegment.LayerInstance().Layer();
    // Without ligature components the anchors depend on the two glyphs alone.
    const bool byGlyphs = !IsLigatureArray();
    // The component of a ligature depends on where the mark came from in the run, not on the glyph
    // alone. That is why placements on ligatures are neither looked up nor kept, though their
    // anchors still are.
    const int32_t component = byGlyphs ? 0 : AttachComponent(aScriptSegment, baseIndex, aIndex);
    TMatchIndex::TPlacement placement;
    if (const TMatchIndex::TPlacement* kept =
            byGlyphs ? index.Placement(markGlyph, baseGlyph, layer) : nullptr) {
        placement = *kept;
    } else {
        placement.Base = baseGlyph;
        // A mark that no pair holds has no anchor class to search with, so the base is not looked
        // up and the placement stays a refusal.
        const int32_t baseClassIndex = pairIndex < 0 ? -1 : index.BaseClassOf(*this, baseGlyph);
        if (baseClassIndex >= 0) {
            const TMarkBaseSetAnchorPair* pair = fPairs->Items(pairIndex);
            const TGlyphAnchors& anchors = FeatureSet()->Anchors();
            placement.BaseAnchor =
                index.AnchorsOf(anchors, baseGlyph, pair->AnchorClass(), false, layer)
                    .FindAnchor(component);
            // A base without this anchor takes no mark here; a later sub-table may place it.
            if (TOTGPOSAnchor::IsDefined(placement.BaseAnchor)) {
                // Set only once the base is known to have the anchor, so BaseClass also serves as
                // the sign of success tested below. The mark's own anchor does not decide:
                // StoreMark receives whatever was found for it.
                placement.BaseClass = baseClassIndex;
                placement.MarkAnchor =
                    index.AnchorsOf(anchors, markGlyph, pair->AnchorClass(), true, layer)
                        .FindAnchor(0);
            }
        }
        // Refusals are kept too. Placement has already switched the index to this layer, as
        // KeepPlacement requires.
        if (byGlyphs) index.KeepPlacement(markGlyph, placement);
    }
    if (placement.BaseClass < 0) return false;
    const TMarkBaseSetAnchorPair* pair = fPairs->Items(pairIndex);
    aScriptSegment.StoreMark(baseIndex, aIndex, Base().Items(placement.BaseClass),
                             pair->MarkClass(), baseGlyph, markGlyph, component,
                             placement.BaseAnchor, placement.MarkAnchor, false, false);
    return true;
}

// True means the glyph is in no mark class here and ApplyToRun would refuse it at whatever
// position. False promises nothing: a mark without a pair, or one whose base lacks the anchor, is
// still refused there.
bool TGPOSMarkToXXXLookupSub::DeclinesGlyph(TScriptSegment& aScriptSegment,
                                            const TGlyphContainer* aGlyph) {
    return MatchIndexOf(this, aScriptSegment).PairOfMark(*this, aGlyph) == TMatchIndex::kNoMark;
}

// Compares the kind of lookup, then the class lists and the pairs entry by entry. The order counts
// and classes are compared as objects, so the same classes listed in another order do not match. A
// sub-table does not match itself.
bool TGPOSMarkToXXXLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TGPOSMarkToXXXLookupSub*>(&aOther);
    if (other == nullptr || other->LookupCode() != LookupCode()) return false;
    const auto sameClasses = [](const TGlyphClassReferenceList& a,
                                const TGlyphClassReferenceList& b) {
        if (a.Count() != b.Count()) return false;
        for (qsizetype i = 0; i < a.Count(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    };
    if (!sameClasses(Base(), other->Base()) || !sameClasses(Mark(), other->Mark()) ||
        fPairs->Count() != other->fPairs->Count())
        return false;
    for (qsizetype i = 0; i < fPairs->Count(); ++i)
        if (!fPairs->Items(i)->Matches(*other->fPairs->Items(i))) return false;
    return true;
}

// Splits aClass into single-glyph classes on both sides. A mark class also has to pass its anchor
// class on: the pair is taken out first, and each new class then gets a pair of its own. The new
// pairs go to the end of the pair list, unlike the classes, which keep their place.
void TGPOSMarkToXXXLookupSub::BreakClass(TGlyphClass* aClass) {
    DoBreakClass(Base(), aClass);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (qsizetype i = Mark().Count() - 1; i >= 0; --i) {
        if (Mark()[i] != aClass) continue;
        TAnchorClass* anchorClass = nullptr;
        // Without a pair there is no anchor class to hand on, so the class stays in the mark list.
        if (!fPairs->RemoveByMark(aClass, anchorClass)) break;
        Mark().Delete(i);
        const std::vector<TGlyphContainer*>& glyphs = aClass->Glyphs();
        for (auto glyph = glyphs.rbegin(); glyph != glyphs.rend(); ++glyph)
            Mark().Insert(i, classes.ForceByGlyph(*glyph));
        for (TGlyphContainer* glyph : glyphs)
            fPairs->ForceAnchor(classes.ForceByGlyph(glyph), anchorClass);
    }
}

// Each mark entry that goes takes one pair along, which keeps the mark list and the pairs in step.
// The anchor class handed back is not needed here.
void TGPOSMarkToXXXLookupSub::RemoveClass(TGlyphClass* aClass) {
    Base().RemoveAll(aClass);
    for (qsizetype i = Mark().Count() - 1; i >= 0; --i) {
        if (Mark()[i] != aClass) continue;
        Mark().Delete(i);
        TAnchorClass* anchorClass = nullptr;
        fPairs->RemoveByMark(aClass, anchorClass);
    }
}

// Gathers single-glyph classes into larger ones: one for the bases, and one per anchor class for
// the marks, since a mark class can have just one anchor class in its pair. Classes with several
// glyphs stay as they are.
void TGPOSMarkToXXXLookupSub::AutoClass() {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const bool markToBase = LookupCode() == TLookupKind::MarkToBase;
    // ForceByClass may answer with an equal class that the list already has. A name is made only
    // when it returns true, so that such a class keeps its own.
    const auto registered = [&](std::unique_ptr<TGlyphClass>& aCreated, bool aBase) {
        TGlyphClass* result = nullptr;
        if (classes.ForceByClass(aCreated, result))
            classes.CreateUniqueM2XClassName(result, markToBase, aBase);
        return result;
    };
    // Bases: every single-glyph class goes into one class, in their order.
    auto bases = classes.AddGlyphClass(gcsAuto, QString());
    // The index moves on only when nothing was deleted, as the next class slides into place i. The
    // list [a], [b c], [d] becomes [b c], [a d].
    for (qsizetype i = 0; i < Base().Count();) {
        TGlyphClass* glyphClass = Base()[i];
        if (glyphClass->IsSingleClass()) {
            bases->Glyphs().push_back(glyphClass->PrimaryGlyph());
            Base().Delete(i);
        } else {
            ++i;
        }
    }
    if (!bases->Glyphs().empty()) Base().Add(registered(bases, true));

    // Marks: the single-glyph classes of one anchor class go into one class.
    std::vector<std::pair<TAnchorClass*, std::unique_ptr<TGlyphClass>>> byAnchor;
    for (qsizetype i = Mark().Count() - 1; i >= 0; --i) {
        TGlyphClass* glyphClass = Mark()[i];
        if (!glyphClass->IsSingleClass()) continue;
        TAnchorClass* anchorClass = nullptr;
        // The pair is removed before the mark entry. A single class without a pair has no anchor
        // class to be grouped by and stays where it is.
        if (!fPairs->RemoveByMark(glyphClass, anchorClass)) continue;
        Mark().Delete(i);
        auto entry = std::find_if(byAnchor.begin(), byAnchor.end(),
                                  [&](const auto& aEntry) { return aEntry.first == anchorClass; });
        if (entry == byAnchor.end()) {
            byAnchor.emplace_back(anchorClass, classes.AddGlyphClass(gcsAuto, QString()));
            // emplace_back may move the vector's elements, so the iterator is taken anew.
            entry = byAnchor.end() - 1;
        }
        entry->second->Glyphs().push_back(glyphClass->PrimaryGlyph());
    }
    // A fixed index puts each group in front of the previous one, which undoes the backward walk.
    // Marks a, b, c with the anchor classes A, B, A are collected as A (c, a) and B (b), then
    // inserted as B (b), A (a, c): the groups follow their last marks.
    const qsizetype insertAt = Mark().Count();
    for (auto& [anchorClass, created] : byAnchor) {
        // Collected from the last mark to the first: reversed into mark-list order.
        std::reverse(created->Glyphs().begin(), created->Glyphs().end());
        TGlyphClass* markClass = registered(created, false);
        fPairs->ForceAnchor(markClass, anchorClass);
        Mark().Insert(insertAt, markClass);
    }
}

void TGPOSMarkToXXXLookupSub::DeleteMarkedGlyphs() {
    Base().DeleteMarkedGlyphs();
    Mark().DeleteMarkedGlyphs();
    fPairs->DeleteMarkedGlyphs();
}

// The marks are the input of this lookup, so the class is filled from the mark classes of the
// pairs. A mark class without a pair adds nothing, as it could not be placed.
bool TGPOSMarkToXXXLookupSub::GetInputClass(int32_t /*aIndex*/, TGlyphClass& aClass) const {
    for (const TMarkBaseSetAnchorPair* pair : *fPairs)
        if (pair->MarkClass() != nullptr) aClass.AddByClass(*pair->MarkClass());
    return true;
}

void TGPOSMarkToXXXLookupSub::RemoveInvalidItems() {
    TGPOSXXXLookupSub::RemoveInvalidItems();
    // Entries that have become nil go first from both lists, then each pair that lacks either
    // side. Other methods here use the list entries without testing for nil.
    Base().RemoveAll(nullptr);
    Mark().RemoveAll(nullptr);
    for (qsizetype i = fPairs->Count() - 1; i >= 0; --i)
        if (fPairs->Items(i)->MarkClass() == nullptr || fPairs->Items(i)->AnchorClass() == nullptr)
            fPairs->Delete(i);
}

int32_t TGPOSMarkToXXXLookupSub::ReferencedComponents(const TGlyphContainer*) const {
    return 1;
}

void TGPOSMarkToXXXLookupSub::ReferenceAnchors() {
    TGlyphAnchors& anchors = FeatureSet()->Anchors();
    // Counting is all that happens, so each base glyph's anchor sets are
    // found once for every pair rather than once per pair.
    std::vector<const TAnchorClass*> pairClasses;
    for (const TMarkBaseSetAnchorPair* pair : *fPairs)
        if (pair->AnchorClass() != nullptr) pairClasses.push_back(pair->AnchorClass());
    if (!pairClasses.empty())
        for (const TGlyphClass* baseClass : Base())
            for (const TGlyphContainer* glyph : baseClass->Glyphs()) {
                TVarAnchorSetList* sets = nullptr;
                if (!anchors.FindByGlyph(glyph, sets)) continue;
                const int32_t components = ReferencedComponents(glyph);
                for (const TAnchorClass* anchorClass : pairClasses)
                    if (TVarAnchorSet* set = sets->FindAnchorSet(anchorClass, false))
                        set->AnchorsLayers().ReferenceFirstAnchors(components);
            }
    for (const TMarkBaseSetAnchorPair* pair : *fPairs)
        if (pair->AnchorClass() != nullptr && pair->MarkClass() != nullptr)
            for (const TGlyphContainer* glyph : pair->MarkClass()->Glyphs())
                anchors.ReferenceAnchor(glyph, pair->AnchorClass(), true, 0);
}

void TGPOSMarkToXXXLookupSub::RemoveAnchorClass(TAnchorClass* aAnchorClass) {
    for (qsizetype i = fPairs->Count() - 1; i >= 0; --i) {
        if (fPairs->Items(i)->AnchorClass() != aAnchorClass) continue;
        // The mark class is known only from the pair, so it leaves the mark list before the pair
        // is deleted. The base classes stay, as they may serve other anchor classes.
        Mark().Remove(fPairs->Items(i)->MarkClass());
        fPairs->Delete(i);
    }
}

void TGPOSMarkToXXXLookupSub::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
    for (TMarkBaseSetAnchorPair* pair : *fPairs)
        if (pair->AnchorClass() == aOld) pair->SetAnchorClass(aNew);
}

int32_t TGPOSMarkToXXXLookupSub::MarkGlyphFlags() {
    for (TGlyphClass* baseClass : Base())
        baseClass->MarkGlyphFlagsAll(gfOTLFGPOS);
    // Marks get their calculated glyph type as well as the flag; bases get the flag alone.
    for (TGlyphClass* markClass : Mark()) {
        markClass->SetOTTypeCalc(gotMark, 0);
        markClass->MarkGlyphFlagsAll(gfOTLFGPOS);
    }
    return 0;
}

// --- reading

void TGPOSMarkToXXXLookupSub::ReadMarkArray(const TByteReader& aTable, int64_t aArrayOffset,
                                            TMarkAttachmentData& aData) const {
    // Stays at the start of the mark array, from which the anchor offsets count, while reader
    // moves over the records.
    const TByteReader array = Inside(aTable, aArrayOffset, 2);
    TByteReader reader = array;
    const uint16_t count = reader.U16();
    // A mark's record is found by its place in the coverage, so unequal counts would pair glyphs
    // with the wrong records or run past the lists.
    if (count != aData.Marks.size())
        throw EOTLFTableReaderException(
            QStringLiteral("Invalid GPOS table: MarkCount does not match CoverageCount"));
    // A record is a class value and an anchor offset, 4 bytes: 3 marks need 12. They are required
    // once, before the loop reads them.
    RequireBytes(reader, int64_t(count) * 4);
    std::vector<uint16_t> offsets(count);
    aData.MarkClasses.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        aData.MarkClasses[i] = reader.U16();
        offsets[i] = reader.U16();
    }
    aData.MarkAnchors.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        if (offsets[i] != 0) aData.MarkAnchors[i] = ReadAnchorRecord(array, offsets[i]);
}

// Reads a table of offsets with one row per base and one column per mark class. With 3 classes,
// base 1 and class 2 is word 1 * 3 + 2 = 5. A 0 means that the base has no anchor for the class.
void TGPOSMarkToXXXLookupSub::ReadBaseArray(const TByteReader& aTable, int64_t aArrayOffset,
                                            TMarkAttachmentData& aData) const {
    const TByteReader array = Inside(aTable, aArrayOffset, 2);
    TByteReader reader = array;
    const uint16_t count = reader.U16();
    if (count != aData.Bases.size())
        throw EOTLFTableReaderException(
            QStringLiteral("Invalid GPOS table: BaseCount does not match CoverageCount"));
    // Multiplied in 64 bits, because two 16-bit counts and the word size together can exceed 32
    // bits.
    RequireBytes(reader, int64_t(count) * aData.ClassCount * 2);
    const std::vector<uint16_t> offsets = ReadWords(reader, int64_t(count) * aData.ClassCount);
    aData.BaseAnchors.reserve(offsets.size());
    aData.BaseStarts.reserve(size_t(count) + 1);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t row = aData.AddBase(1) * aData.ClassCount;
        for (uint16_t c = 0; c < aData.ClassCount; ++c)
            if (const uint16_t offset = offsets[size_t(i) * aData.ClassCount + c])
                aData.BaseAnchors[row + c] = ReadAnchorRecord(array, offset);
    }
}

void TGPOSMarkToXXXLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    TByteReader reader = aTable;
    // Six words: format, the two coverage offsets, the class count and the two array offsets. The
    // offsets count from the start of aTable, which is why a copy is used for reading.
    RequireBytes(reader, 12);
    const uint16_t format = reader.U16();
    if (format != 1)
        throw EOTLFTableReaderException(
            Format(QStringLiteral("Unsupported Mark To Base format %d"), {int32_t(format)}));
    const uint16_t markCoverage = reader.U16();
    const uint16_t baseCoverage = reader.U16();
    TMarkAttachmentData data;
    data.ClassCount = reader.U16();
    const uint16_t markArray = reader.U16();
    const uint16_t baseArray = reader.U16();
    // The coverages come before the arrays, whose counts are checked against them, and ClassCount
    // is already set because the base array needs it as its row width. ReadBaseArray is overridden
    // for ligatures; the rest of the reading is the same for the three kinds.
    data.Marks = CoverageGlyphsAt(aTable, markCoverage, FeatureSet());
    data.Bases = CoverageGlyphsAt(aTable, baseCoverage, FeatureSet());
    ReadMarkArray(aTable, markArray, data);
    ReadBaseArray(aTable, baseArray, data);
    Commit(data);
}

// Turns a checked table into the model: one new anchor class per class value, the mark classes
// with their pairs, the base classes and then the base anchors. Existing glyph classes are reused
// where an equal one is found, so a class may come with its glyphs in another order than the
// coverage.
void TGPOSMarkToXXXLookupSub::Commit(const TMarkAttachmentData& aData) {
    TOpenTypeFeatureSet* set = FeatureSet();
    TGlyphClassList& classes = set->GlyphClasses();
    TFastGlyphIds fast(classes);
    // One cache for the whole table, so that anchors that vary by the same delta sets share the
    // look-ups.
    TVariationDeltaCache deltas(set->FontContainer());
    TFontMaster* const defaultMaster = DefaultMasterOf(set);
    const bool markToBase = LookupCode() == TLookupKind::MarkToBase;
    std::vector<TAnchorClass*> anchorClasses;
    for (uint16_t j = 0; j < aData.ClassCount; ++j)
        anchorClasses.push_back(set->AnchorClasses().CreateUniqueClass());

    // Marks: per class value one class, or the single-glyph classes of a lone glyph.
    std::vector<std::unique_ptr<TGlyphClass>> byValue;
    for (uint16_t j = 0; j < aData.ClassCount; ++j)
        byValue.push_back(classes.AddGlyphClass(gcsFont, QString()));
    // A glyph a coverage lists twice answers with its first record, as a
    // shaper's coverage look-up finds it. A mark whose class is at or past
    // ClassCount has no base anchor to meet: a shaper leaves it to the later
    // sub-tables, and so does the model, keeping the rest of the table.
    std::unordered_set<const TGlyphContainer*> seen;
    for (size_t i = 0; i < aData.Marks.size(); ++i) {
        TGlyphContainer* glyph = GlyphOf(set, aData.Marks[i]);
        // The glyph counts as seen even when its class value is too high. With two classes and the
        // records (a, 5) and (a, 0), the first is skipped and the second ignored, so a is no mark
        // here.
        if (!seen.insert(glyph).second || aData.MarkClasses[i] >= aData.ClassCount) continue;
        byValue[aData.MarkClasses[i]]->Glyphs().push_back(glyph);
        // A mark with a NULL anchor offset still joins its class and pair; it just gets no point.
        if (aData.MarkAnchors[i])
            PutAnchor(*aData.MarkAnchors[i], set->Anchors().ForceByGlyph(glyph), defaultMaster, 0,
                      true, anchorClasses[aData.MarkClasses[i]], deltas);
    }
    for (uint16_t j = 0; j < aData.ClassCount; ++j) {
        std::unique_ptr<TGlyphClass>& created = byValue[j];
        if (created->Count() < 2) {
            // Runs at most once. A class value without marks leaves nothing in the mark list and
            // gets no pair, though its anchor class exists already.
            for (TGlyphContainer* glyph : created->Glyphs()) {
                TGlyphClass* single = classes.ForceByGlyph(glyph);
                Mark().Add(single);
                fPairs->ForceAnchor(single, anchorClasses[j]);
            }
            continue;
        }
        TGlyphClass* markClass = nullptr;
        if (classes.ForceByClass(created, markClass))
            classes.CreateUniqueM2XClassName(markClass, markToBase, false);
        Mark().Add(markClass);
        fPairs->ForceAnchor(markClass, anchorClasses[j]);
    }

    // Bases: one class of the coverage, or single-glyph classes below two glyphs.
    std::vector<TGlyphContainer*> bases;
    // Per base glyph, the coverage index of its record: the first one.
    std::vector<size_t> records;
    seen.clear();
    for (size_t i = 0; i < aData.Bases.size(); ++i) {
        TGlyphContainer* glyph = GlyphOf(set, aData.Bases[i]);
        if (!seen.insert(glyph).second) continue;
        bases.push_back(glyph);
        records.push_back(i);
    }
    if (bases.size() < 2) {
        for (TGlyphContainer* glyph : bases)
            Base().Add(classes.ForceByGlyph(glyph));
    } else {
        auto created = classes.AddGlyphClass(gcsFont, QString());
        // Copied, not moved: the loop over the bases below still needs the list, in step with
        // records.
        created->Glyphs() = bases;
        TGlyphClass* baseClass = nullptr;
        if (classes.ForceByClass(created, baseClass))
            classes.CreateUniqueM2XClassName(baseClass, markToBase, true);
        Base().Add(baseClass);
    }
    // The anchors go to the coverage's glyphs, whatever order an equal class has.
    for (size_t i = 0; i < bases.size(); ++i) {
        // Uses the record of the glyph's first coverage entry. The component count of a ligature
        // glyph is raised to what the table holds, but not lowered: a glyph set to 2 becomes 3 for
        // a table with 3 components, and one set to 4 stays at 4.
        const size_t components = aData.ComponentCount(records[i]);
        if (IsLigatureArray() && bases[i]->LigaCompCount() < int32_t(components))
            bases[i]->SetLigaCompCount(int32_t(components));
        // The glyph's anchor sets are made with its first anchor, found once.
        TVarAnchorSetList* sets = nullptr;
        for (size_t c = 0; c < components; ++c)
            for (uint16_t j = 0; j < aData.ClassCount; ++j)
                if (const std::optional<TAnchorRecord>& anchor =
                        aData.BaseAnchor(records[i], c, j)) {
                    if (sets == nullptr) sets = &set->Anchors().ForceByGlyph(bases[i]);
                    PutAnchor(*anchor, *sets, defaultMaster, int32_t(c), false, anchorClasses[j],
                              deltas);
                }
    }
}

// --- writing

int32_t TGPOSMarkToXXXLookupSub::ComponentCount(const TGlyphContainer*,
                                                const std::vector<TAnchorClass*>&) const {
    return 1;
}

void TGPOSMarkToXXXLookupSub::WriteBaseArray(
    TStream& aStream, const std::vector<TGlyphContainer*>& aBases, TTableOptimizer& aOptimizer,
    const std::vector<TAnchorClass*>& aAnchorClasses) const {
    const int64_t start = aStream.Position();
    // Offsets now count from the base array, not from the sub-table. SaveToFontStream sets this
    // back after the call.
    aOptimizer.SetSubOffset(start);
    // The array's words are gathered and written at once; each anchor's
    // field is found by its place among them.
    TWords words(1 + aBases.size() * aAnchorClasses.size());
    words.Add(uint16_t(aBases.size()));
    const TGlyphAnchors& anchors = FeatureSet()->Anchors();
    const TAnchorClassIndex index(aAnchorClasses);
    std::vector<TVarAnchorSet*> byClass;
    for (const TGlyphContainer* glyph : aBases) {
        TVarAnchorSetList* sets = nullptr;
        anchors.FindByGlyph(glyph, sets);
        index.FirstSets(sets, false, byClass);
        for (TVarAnchorSet* set : byClass) {
            // A base without the anchor gets none: a mark of that class does not attach to it.
            const TAnchorPiece anchor = AnchorPieceOfSet(set, 0);
            // The words are not in the stream yet, so each field is named by the place it will
            // have. With two classes, the first field of the second base follows the count and two
            // offsets, at start + 6.
            words.Add(uint16_t(aOptimizer.OptStoreAnchorEx(aStream, start + words.Bytes(), ofuint16,
                                                           anchor, true)));
        }
    }
    words.WriteTo(aStream);
}

// Writes the six header words in their fixed order, with the base array right behind them.
// Coverages, the mark array and the anchors are handed to the optimizer, which returns the values
// for the offset fields.
void TGPOSMarkToXXXLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.SetSubOffset(start);
    const std::vector<TGlyphContainer*> marks = SortedGlyphs(Mark());
    const std::vector<TGlyphContainer*> bases = SortedGlyphs(Base());
    // The class values follow the first use of each anchor class by the pairs;
    // the anchor classes' own ids stay as they are.
    std::vector<TAnchorClass*> anchorClasses;
    CollectAnchorClasses(anchorClasses);
    TMarkRecordPieces records;
    records.reserve(marks.size());
    for (const TGlyphContainer* glyph : marks) {
        TMarkRecordPiece record;
        TAnchorClass* anchorClass = fPairs->AnchorClassByGlyph(glyph);
        const qsizetype value = IndexOfClass(anchorClasses, anchorClass);
        // The coverage lists every mark glyph, so a mark without a pair needs a record as well. It
        // gets class 0 and keeps the record's default anchor.
        record.MarkClass = uint16_t(std::max<qsizetype>(value, 0));
        if (anchorClass != nullptr) record.Anchor = AnchorPieceOf(glyph, anchorClass, true, 0);
        records.push_back(record);
    }
    WriteUInt16BE(aStream, 1);
    StoreCoverage(aStream, aOptimizer, marks, FeatureSet());
    StoreCoverage(aStream, aOptimizer, bases, FeatureSet());
    WriteUInt16BE(aStream, uint16_t(anchorClasses.size()));
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreMarkArray(aStream, aStream.Position(),
                                                                 ofuint16, records)));
    // The base array follows this word directly. Five header words, 10 bytes, stand before it, so
    // the offset is 10 + 2 = 12.
    WriteUInt16BE(aStream, uint16_t(aStream.Position() + 2 - start));
    WriteBaseArray(aStream, bases, aOptimizer, anchorClasses);
    // WriteBaseArray has moved the point from which offsets count; it goes back to the start of
    // the sub-table for whatever is stored next.
    aOptimizer.SetSubOffset(start);
}

// --- project and undo records

void TGPOSMarkToXXXLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TGPOSXXXLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    // Before version 6 a list of integers stands between the classes and the pairs. It is read
    // only to get past it.
    if (aVersion < 6) {
        const int32_t count = ReadRecordCount(aStream, 4);
        for (int32_t i = 0; i < count; ++i)
            ReadInteger(aStream);
    }
    fPairs->LoadFromProjectStream(aStream, aVersion);
}

void TGPOSMarkToXXXLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TGPOSXXXLookupSub::SaveToProjectStreamGY14(aStream);
    fPairs->SaveToProjectStream(aStream);
}

// Saves what DeleteMarkedGlyphs is about to remove, so it must run before it. A pair is kept with
// its index in the still complete list, which is what lets loading put it back in the same place.
void TGPOSMarkToXXXLookupSub::SaveToUndoStream(TStream& aStream) const {
    Base().SaveToUndoStream(aStream);
    Mark().SaveToUndoStream(aStream);
    WriteCountedRecord(aStream, [&] {
        // The count is known only after the walk, so the lambda returns it to WriteCountedRecord.
        int32_t count = 0;
        for (qsizetype i = 0; i < fPairs->Count(); ++i) {
            const TMarkBaseSetAnchorPair* pair = fPairs->Items(i);
            if (pair->MarkClass() == nullptr ||
                !pair->MarkClass()->Flags().Contains(kgfMarkedForDeletion))
                continue;
            WriteInteger(aStream, int32_t(i));
            pair->SaveToProjectStreamGY14(aStream);
            ++count;
        }
        return count;
    });
}

void TGPOSMarkToXXXLookupSub::LoadFromUndoStream(TStream& aStream) {
    Base().LoadFromUndoStream(aStream);
    Mark().LoadFromUndoStream(aStream);
    // Each record is an index and a pair, 4 + 8 = 12 bytes.
    const int32_t count = ReadRecordCount(aStream, 4 + kPairRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        // An index equal to the count is allowed and appends. The records were saved in rising
        // order and must be inserted so: from a, b, c, d without b and d, the records (1, b) and
        // (3, d) turn a, c into a, b, c and then a, b, c, d.
        if (position < 0 || position > fPairs->Count()) RaisePairUndo(position);
        auto pair = std::make_unique<TMarkBaseSetAnchorPair>(FeatureSet(), nullptr, nullptr);
        // Undo records are written by the current save code, hence the current stream version.
        pair->LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
        fPairs->Insert(position, std::move(pair));
    }
}

// --- TGPOSMarkToLigatureLookupSub

void TGPOSMarkToLigatureLookupSub::ReadBaseArray(const TByteReader& aTable, int64_t aArrayOffset,
                                                 TMarkAttachmentData& aData) const {
    const TByteReader array = Inside(aTable, aArrayOffset, 2);
    TByteReader reader = array;
    const uint16_t count = reader.U16();
    if (count != aData.Bases.size())
        throw EOTLFTableReaderException(
            QStringLiteral("Invalid GPOS table: LigatureCount does not match CoverageCount"));
    RequireBytes(reader, int64_t(count) * 2);
    std::vector<uint16_t> attaches(count);
    for (uint16_t& offset : attaches)
        offset = reader.U16();
    aData.BaseStarts.reserve(size_t(count) + 1);
    for (uint16_t i = 0; i < count; ++i) {
        // Each ligature has its own attachment table. Its offset counts from the ligature array,
        // but the anchor offsets inside count from the attachment table itself, so attach is what
        // ReadAnchorRecord gets.
        const TByteReader attach = Inside(array, attaches[i], 2);
        TByteReader words = attach;
        const uint16_t components = words.U16();
        RequireBytes(words, int64_t(components) * aData.ClassCount * 2);
        const std::vector<uint16_t> offsets =
            ReadWords(words, int64_t(components) * aData.ClassCount);
        // The place of this ligature's first anchor in the shared list. After bases with 3
        // components in total and 2 classes, first is 6, and component 1 with class 1 goes to 6 +
        // 1 * 2 + 1 = 9.
        const size_t first = aData.AddBase(components) * aData.ClassCount;
        for (uint16_t c = 0; c < components; ++c)
            for (uint16_t j = 0; j < aData.ClassCount; ++j)
                if (const uint16_t offset = offsets[size_t(c) * aData.ClassCount + j])
                    aData.BaseAnchors[first + size_t(c) * aData.ClassCount + j] =
                        ReadAnchorRecord(attach, offset);
    }
}

int32_t TGPOSMarkToLigatureLookupSub::ComponentCount(
    const TGlyphContainer* aGlyph, const std::vector<TAnchorClass*>& aAnchorClasses) const {
    // The components that hold anchors, or for a ligature glyph its count
    // when that is more (its last components may have none); a glyph typed
    // otherwise keeps the count its anchors show.
    int32_t held = 0;
    for (TAnchorClass* anchorClass : aAnchorClasses)
        if (TVarAnchorSet* set = FeatureSet()->Anchors().FindAnchorSetBase(aGlyph, anchorClass))
            held = std::max(held, int32_t(set->AnchorsLayers().MaxComponents()));
    // With anchors on 2 components and a glyph count of 3, a ligature gives 3 and a glyph of
    // another type gives 2. Without anchors the glyph's own count is taken, whatever its type.
    if (held == 0 || aGlyph->OTTypeUsed() == gotLigature)
        return std::max(held, aGlyph->LigaCompCountUsed());
    return held;
}

void TGPOSMarkToLigatureLookupSub::WriteBaseArray(
    TStream& aStream, const std::vector<TGlyphContainer*>& aBases, TTableOptimizer& aOptimizer,
    const std::vector<TAnchorClass*>& aAnchorClasses) const {
    aOptimizer.SetSubOffset(aStream.Position());
    WriteUInt16BE(aStream, uint16_t(aBases.size()));
    const TGlyphAnchors& anchors = FeatureSet()->Anchors();
    const TAnchorClassIndex index(aAnchorClasses);
    std::vector<TVarAnchorSet*> byClass;
    for (const TGlyphContainer* glyph : aBases) {
        // One row per component with one piece per anchor class. Missing anchors fill their column
        // with a null piece, so every row has the full width that a reader expects from the class
        // count.
        std::vector<TAnchorPieces> components(size_t(ComponentCount(glyph, aAnchorClasses)));
        TVarAnchorSetList* sets = nullptr;
        anchors.FindByGlyph(glyph, sets);
        index.FirstSets(sets, false, byClass);
        for (size_t c = 0; c < components.size(); ++c) {
            components[c].reserve(aAnchorClasses.size());
            for (TVarAnchorSet* set : byClass)
                components[c].push_back(AnchorPieceOfSet(set, int32_t(c)));
        }
        WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreLigatureAttach(
                                   aStream, aStream.Position(), ofuint16, components)));
    }
}

int32_t TGPOSMarkToLigatureLookupSub::AttachComponent(const TScriptSegment& aScriptSegment,
                                                      int32_t aBase, int32_t aMark) const {
    const TGlyphPositioning* ligature = aScriptSegment.Items(aBase);
    const TGlyphPositioning* mark = aScriptSegment.Items(aMark);
    // The clamp keeps a component number from the run within what the glyph has: number 5 on a
    // ligature with 3 components becomes 2, the last one.
    const int32_t count = ReferencedComponents(ligature->Glyph());
    // A mark that came with the components of a ligature formed in this run
    // takes its component; any other mark the last one.
    if (ligature->LigatureIndex > 0 && mark->LigatureIndex == ligature->LigatureIndex)
        return std::clamp(mark->ComponentIndex, 0, count - 1);
    return count - 1;
}

// Counts with the same anchor classes that SaveToFontStream collects, so shaping and the written
// table agree on the number of components.
int32_t TGPOSMarkToLigatureLookupSub::ReferencedComponents(const TGlyphContainer* aGlyph) const {
    std::vector<TAnchorClass*> anchorClasses;
    CollectAnchorClasses(anchorClasses);
    return ComponentCount(aGlyph, anchorClasses);
}

// --- the lookups

TLookupKind TGPOSMarkToXXXLookup::GetLookupType() const {
    switch (fMarkType) {
        case mtMarkToBase:
            return TLookupKind::MarkToBase;
        case mtMarkToMark:
            return TLookupKind::MarkToMark;
        case mtMarkToLigature:
            return TLookupKind::MarkToLigature;
    }
    // Reached only for a value outside the three kinds. The switch has no default, so that the
    // compiler can point out a kind added later.
    throw Exception(QStringLiteral("Unknown lookup type"));
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSMarkToXXXLookup::CreateSubTable() {
    // The same sub-table class serves bases and marks. It gets its kind from this lookup through
    // Parent, so the lookup has to outlive it.
    return std::make_unique<TGPOSMarkToXXXLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSMarkToLigatureLookup::CreateSubTable() {
    // Ligatures need a type of their own, because their base array has one more level and a mark
    // has to choose a component.
    return std::make_unique<TGPOSMarkToLigatureLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToBaseLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSMarkToXXXLookup>(aSet);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToMarkLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSMarkToMarkLookup>(aSet);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToLigatureLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSMarkToLigatureLookup>(aSet);
}

}  // namespace qm
