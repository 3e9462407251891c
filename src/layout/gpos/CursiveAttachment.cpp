/*
 * Joins glyphs cursively: the exit anchor of one glyph is paired with the entry anchor of the
 * glyph after it. The Base list holds the classes of glyphs with an exit anchor and the Mark list
 * those with an entry anchor, while the anchors themselves are kept by the feature set's shared
 * anchor store under its cursive class. Loading fills both places from font bytes, and applying
 * and saving look up the lists first and the anchors second. A change to one side therefore has to
 * keep the other in step.
 */
#include "layout/gpos/CursiveAttachment.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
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
#include "layout/gpos/TableOptimizer.h"
#include "layout/gpos/VariationDeltaCache.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/Streams.h"

namespace qm {

// Works from the later glyph of a pair: the one at aIndex must be in Mark, its predecessor in
// Base. Index 0 has no predecessor and is turned down. The result is true only when a join was
// stored; each earlier return leaves the segment without one.
bool TGPOSCursiveLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                       int32_t /*aAlternateIndex*/) {
    if (aScriptSegment.AtBreakPoint() || aIndex <= 0 || !aScriptSegment.ValidIndex(aIndex))
        return false;
    const TAbstractFeatureSetLookup* lookup = Parent();
    const TOTLFLookupFlags flags = lookup != nullptr ? lookup->Flags() : 0;
    TGlyphClass* filter = lookup != nullptr ? lookup->FilterClass() : nullptr;
    if (aScriptSegment.SkipsStart(aIndex, flags, filter)) return false;
    TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    TGlyphClass* markClass = Mark().FindClassByGlyph(glyph);
    if (markClass == nullptr) return false;
    // The partner need not be at aIndex - 1, because the search is given the lookup's flags and
    // filter class. A negative result means there is no partner.
    const int32_t previous =
        aScriptSegment.GetPrecedingBaseGlyph(aIndex, flags, TLookupKind::CursiveAttachment, filter);
    if (previous < 0) return false;
    TGlyphContainer* previousGlyph = aScriptSegment.Items(previous)->Glyph();
    TGlyphClass* baseClass = Base().FindClassByGlyph(previousGlyph);
    if (baseClass == nullptr) return false;
    const TBaseLayer* layer = aScriptSegment.LayerInstance().Layer();
    const TGlyphAnchors& anchors = FeatureSet()->Anchors();
    // Anchors are fetched for the segment's own layer, so the join follows the master or instance
    // being laid out.
    const auto exitInstance = anchors.InstanceNeededExit(previousGlyph, layer);
    const auto entryInstance = anchors.InstanceNeededEntry(glyph, layer);
    TOTGPOSAnchor* exit = nullptr;
    TOTGPOSAnchor* entry = nullptr;
    // Without both anchors nothing joins; a later sub-table may join the two.
    if (!exitInstance->Anchors().ValidAnchor(0, exit) ||
        !entryInstance->Anchors().ValidAnchor(0, entry))
        return false;
    aScriptSegment.StoreMark(previous, aIndex, baseClass, markClass, previousGlyph, glyph, 0, exit,
                             entry, true, (flags & lfRightToLeft) != 0);
    return true;
}

bool TGPOSCursiveLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TGPOSCursiveLookupSub*>(&aOther);
    if (other == nullptr) return false;
    // Compares position by position, so the same classes in another order, {A, B} against {B, A},
    // do not match.
    const auto sameClasses = [](const TGlyphClassReferenceList& a,
                                const TGlyphClassReferenceList& b) {
        if (a.Count() != b.Count()) return false;
        for (qsizetype i = 0; i < a.Count(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    };
    return sameClasses(Base(), other->Base()) && sameClasses(Mark(), other->Mark());
}

// Both lists are treated because one class can stand in each: the loader adds a glyph's class to
// both when its record has an entry and an exit.
void TGPOSCursiveLookupSub::BreakClass(TGlyphClass* aClass) {
    DoBreakClass(Base(), aClass);
    DoBreakClass(Mark(), aClass);
}

void TGPOSCursiveLookupSub::RemoveClass(TGlyphClass* aClass) {
    Base().RemoveAll(aClass);
    Mark().RemoveAll(aClass);
}

void TGPOSCursiveLookupSub::DeleteMarkedGlyphs() {
    Base().DeleteMarkedGlyphs();
    Mark().DeleteMarkedGlyphs();
}

// The boolean tells the two anchors of a glyph apart: false is the exit, used for Base, and true
// the entry, used for Mark. Loading and saving use the same convention.
void TGPOSCursiveLookupSub::ReferenceAnchors() {
    TGlyphAnchors& anchors = FeatureSet()->Anchors();
    TAnchorClass* cursive = anchors.CursiveClass();
    for (const TGlyphClass* glyphClass : Base())
        for (const TGlyphContainer* glyph : glyphClass->Glyphs())
            anchors.ReferenceAnchor(glyph, cursive, false, 0);
    for (const TGlyphClass* glyphClass : Mark())
        for (const TGlyphContainer* glyph : glyphClass->Glyphs())
            anchors.ReferenceAnchor(glyph, cursive, true, 0);
}

// Offsets count from the start of the sub-table, so they are resolved against aTable while the
// copy in reader moves on. A format other than 1 returns early and adds nothing.
void TGPOSCursiveLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    TByteReader reader = aTable;
    RequireBytes(reader, 2);
    if (reader.U16() != 1) return;
    RequireBytes(reader, 4);
    const uint16_t coverageOffset = reader.U16();
    const uint16_t count = reader.U16();
    // Each record is two 16-bit offsets, entry then exit. With a count of 3 that is 12 bytes and 6
    // offsets, and record 2 uses places 4 and 5.
    RequireBytes(reader, int64_t(count) * 4);
    std::vector<uint16_t> offsets(size_t(count) * 2);
    for (uint16_t& offset : offsets)
        offset = reader.U16();
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    if (coverage.Count() != count)
        throw EOTLFTableReaderException(QStringLiteral(
            "Expecting coverage table to be the same size as number of EntryExit records"));
    // All anchor records are read before the loop below changes the lists, so an exception up to
    // here leaves them untouched. A zero offset stays an empty optional, meaning the glyph lacks
    // that anchor.
    std::vector<std::optional<TAnchorRecord>> anchors(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] != 0) anchors[i] = ReadAnchorRecord(aTable, offsets[i]);

    TFontContainer* font = FeatureSet()->FontContainer();
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    TAnchorClass* cursive = FeatureSet()->Anchors().CursiveClass();
    TVariationDeltaCache deltas(font);
    // A glyph the coverage lists twice answers with its first record, as a
    // shaper's coverage look-up finds it.
    std::unordered_set<const TGlyphContainer*> read;
    for (int32_t i = 0; i < count; ++i) {
        // Ids the font does not have fall back to glyph 0. Several of them count as repeats of
        // that glyph, so only the first is read.
        const int32_t id = font->ValidGlyphId(coverage[i]) ? coverage[i] : 0;
        TGlyphContainer* glyph = font->Items(id);
        if (!read.insert(glyph).second) continue;
        const std::optional<TAnchorRecord>& entry = anchors[size_t(i) * 2];
        const std::optional<TAnchorRecord>& exit = anchors[size_t(i) * 2 + 1];
        if (entry) {
            DoReadAnchor(*entry, glyph, 0, true, cursive, deltas);
            Mark().Add(classes.ForceByGlyphId(id));
        }
        if (exit) {
            DoReadAnchor(*exit, glyph, 0, false, cursive, deltas);
            Base().Add(classes.ForceByGlyphId(id));
        }
    }
}

// Writes what LoadFromFontBytes reads: format, coverage offset, count, then an entry and exit
// offset per glyph. The start position is handed to the optimizer before any offset is stored.
void TGPOSCursiveLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.SetSubOffset(start);
    const std::vector<TGlyphContainer*> exits = SortedGlyphs(Base());
    const std::vector<TGlyphContainer*> entries = SortedGlyphs(Mark());
    std::vector<TGlyphContainer*> glyphs;
    glyphs.reserve(exits.size() + entries.size());
    // The union needs both inputs in SortedBefore order and keeps a shared glyph once. Exits {A,
    // C} and entries {A, B} give A, B, C: three records, where B has no exit and C no entry.
    std::set_union(exits.begin(), exits.end(), entries.begin(), entries.end(),
                   std::back_inserter(glyphs), SortedBefore);
    TOpenTypeCoverageTable coverage(FeatureSet());
    for (const TGlyphContainer* glyph : glyphs)
        coverage.Add(GlyphID(glyph->GlyphIndex()));

    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(glyphs.size()));
    TAnchorClass* cursive = FeatureSet()->Anchors().CursiveClass();
    // Records follow the order in which glyphs entered the coverage, since a glyph's coverage
    // index selects its record. Entry comes before exit, as the loader expects.
    for (const TGlyphContainer* glyph : glyphs)
        for (const bool entry : {true, false}) {
            const bool listed = HoldsSorted(entry ? entries : exits, glyph);
            // A glyph without the anchor its list promises gets none.
            const TAnchorPiece anchor =
                listed ? AnchorPieceOf(glyph, cursive, entry, 0) : TAnchorPiece();
            WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(),
                                                                        ofuint16, anchor, true)));
        }
}

void TGPOSCursiveLookupSub::SaveToUndoStream(TStream& aStream) const {
    Base().SaveToUndoStream(aStream);
    Mark().SaveToUndoStream(aStream);
}

// Must read the lists in the order SaveToUndoStream wrote them, Base then Mark, as nothing written
// here tells them apart.
void TGPOSCursiveLookupSub::LoadFromUndoStream(TStream& aStream) {
    Base().LoadFromUndoStream(aStream);
    Mark().LoadFromUndoStream(aStream);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSCursiveLookup::CreateSubTable() {
    return std::make_unique<TGPOSCursiveLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewCursiveAttachmentLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSCursiveLookup>(aSet);
}

}  // namespace qm
