/*
 * Turns the bytes of a GDEF table into glyph types, caret anchors and glyph classes of a feature
 * set, and writes such a table back. The reader collects the header's offsets first and then
 * visits the subtables, loading the variation store ahead of the carets that take deltas from it.
 * The writer builds the caret list in memory, reserves a header of zeros, appends the subtables
 * while noting their offsets, and finally goes back to fill the header in. Mark classes and
 * filtering sets keep their table order, because lookups name them by index.
 */
#include "layout/tables/GDEFTable.h"

#include <QByteArray>
#include <QtEndian>
#include <vector>

#include "core/streams/StreamUtils.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/AnchorLayers.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

namespace {

const QString kCaretClass = QStringLiteral("caret");
// Glyphs typed in one group: each is a few stores.
constexpr size_t kGlyphsPerGroup = 512;

// Offsets of the header after the version, by field.
struct TGDEFHeader {
    uint16_t GlyphClassDef = 0;
    uint16_t AttachList = 0;
    uint16_t LigCaretList = 0;
    uint16_t MarkAttachClassDef = 0;
    uint16_t MarkGlyphSetsDef = 0;
    uint32_t ItemVarStore = 0;
};

// Ids at or beyond the font's glyph count are dropped, so the class can end up smaller than the
// list given, or even empty. The set's class list takes ownership; the returned pointer does not
// own.
TGlyphClass* AddFontClass(TOpenTypeFeatureSet& aSet, TGlyphClassSource aSource,
                          const QString& aPrefix, const TGlyphIdList& aGlyphs) {
    std::unique_ptr<TGlyphClass> created = aSet.GlyphClasses().AddGlyphClass(aSource, QString());
    for (GlyphID glyph : aGlyphs.Glyphs())
        if (glyph < aSet.FontContainer()->Count()) created->AddGlyphByID(glyph);
    aSet.GlyphClasses().CreateUniqueAutoClassName(created.get(), aPrefix);
    TGlyphClass* raw = created.get();
    aSet.GlyphClasses().Add(std::move(created));
    return raw;
}

}  // namespace

// --- the glyph classes written ---------------------------------------------------------

TGDEFGlyphClassDef::TGDEFGlyphClassDef() : fClassDef(std::make_unique<TOTClassDef>()) {}

TGDEFGlyphClassDef::~TGDEFGlyphClassDef() = default;

// fClassOf mirrors fClassDef and has to change with it, or a later MoveToClass would name the
// wrong source class. For example, glyph 7 added as base (1) and then as mark (3) is moved from 1
// to 3, and a later ligature (2) for it is ignored.
void TGDEFGlyphClassDef::Add(uint16_t aGlyphId, uint8_t aClass) {
    if (aGlyphId >= fClassOf.size()) fClassOf.resize(size_t(aGlyphId) + 1, 0);
    uint8_t& current = fClassOf[aGlyphId];
    if (current == 0) {
        fClassDef->AddSingle(aClass, aGlyphId);
        current = aClass;
        return;
    }
    switch (current) {
        case gotBase:
        case gotLigature:
            fClassDef->MoveToClass(aGlyphId, current, aClass);
            current = aClass;
            return;
        case gotMark:
            return;
        default:
            throw FontException(
                Format(QStringLiteral("Cannot add glyphid \"%d\" to class \"%d\" "
                                      "because it is already defined in class \"%d\""),
                       {int32_t(aGlyphId), int32_t(aClass), int32_t(current)}));
    }
}

// --- reading ---------------------------------------------------------------------------

void TGDEFOpenTypeFeatureSetReader::LoadFromStream(TStream& aStream) {
    TStreamTail tail(aStream);
    LoadFromBytes(tail.Reader());
}

void TGDEFOpenTypeFeatureSetReader::LoadFromBytes(const TByteReader& aTable) {
    TByteReader reader = aTable;
    RequireBytes(reader, 4);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    if (major != 1) return;
    TGDEFHeader header;
    RequireBytes(reader, 8);
    header.GlyphClassDef = reader.U16();
    header.AttachList = reader.U16();
    header.LigCaretList = reader.U16();
    header.MarkAttachClassDef = reader.U16();
    // The header grows with the minor version: 12 bytes for 1.0, 14 from 1.2 and 18 from 1.3.
    // Reading a longer header than the version promises would take subtable bytes for offsets.
    if (minor >= 2) {
        RequireBytes(reader, 2);
        header.MarkGlyphSetsDef = reader.U16();
    }
    if (minor >= 3) {
        RequireBytes(reader, 4);
        header.ItemVarStore = reader.U32();
    }
    if (header.GlyphClassDef != 0) ReadGlyphClassDef(TableAt(aTable, header.GlyphClassDef));
    // Before the carets, whose variations refer to it.
    if (header.ItemVarStore != 0) {
        const TByteReader store = TableAt(aTable, header.ItemVarStore);
        TFontContainer* font = fFeatureSet->FontContainer();
        font->ItemVariationStore().LoadFromBytes(store, font->VariationAxes().Used());
    }
    if (header.LigCaretList != 0) ReadLigCaretList(TableAt(aTable, header.LigCaretList));
    if (header.MarkAttachClassDef != 0)
        ReadMarkAttachClassDef(TableAt(aTable, header.MarkAttachClassDef));
    if (header.MarkGlyphSetsDef != 0) ReadMarkGlyphSets(TableAt(aTable, header.MarkGlyphSetsDef));
}

void TGDEFOpenTypeFeatureSetReader::ReadGlyphClassDef(TByteReader aReader) {
    TOTClassDef classDef;
    classDef.LoadFromBytes(aReader);
    TFontContainer* font = fFeatureSet->FontContainer();
    bool warned = false;
    // The type each glyph takes. A glyph in one class only takes one, so the
    // glyphs are typed side by side afterwards; a table listing a glyph twice
    // types them one after the other, in the table's order.
    std::vector<uint8_t> types(size_t(font->Count()), 0);
    bool twice = false;
    for (int32_t value = 1; value < classDef.ClassCount(); ++value) {
        const TOTGlyphClass* glyphs = classDef.GetClass(value);
        if (glyphs->IsEmpty()) continue;
        // Only the four glyph kinds exist; other values would become other types.
        if (value > gotComponent) {
            if (!warned)
                TWarningCollector::AddFmt(
                    QStringLiteral("GDEF glyph class %d is not defined and was ignored"), {value});
            warned = true;
            continue;
        }
        for (GlyphID glyph : glyphs->Glyphs())
            if (font->ValidGlyphId(glyph)) {
                // Glyph 9 listed in classes 1 and 3 finds types[9] already 1 when 3 comes, so both
                // types are then set in turn instead of only the last.
                twice = twice || types[glyph] != 0;
                types[glyph] = uint8_t(value);
            }
    }
    if (twice) {
        for (int32_t value = 1; value < classDef.ClassCount() && value <= gotComponent; ++value)
            for (GlyphID glyph : classDef.GetClass(value)->Glyphs())
                if (font->ValidGlyphId(glyph))
                    font->Items(glyph)->SetOTType(TGlyphOpenTypeType(value));
        return;
    }
    // Each index touches a different glyph, which is what lets the groups run side by side;
    // SetOTType has to stay free of state shared between glyphs.
    RunInGroups(types.size(), kGlyphsPerGroup, [&](size_t aIndex) {
        if (types[aIndex] != 0)
            font->Items(qsizetype(aIndex))->SetOTType(TGlyphOpenTypeType(types[aIndex]));
    });
}

void TGDEFOpenTypeFeatureSetReader::ReadLigCaretList(const TByteReader& aList) {
    TByteReader reader = aList;
    RequireBytes(reader, 2);
    const uint16_t coverageOffset = reader.U16();
    const std::vector<uint16_t> ligGlyphOffsets = ReadCountedWords(reader);
    TOpenTypeCoverageTable coverage(fFeatureSet);
    ReadCoverageAt(aList, coverageOffset, coverage);
    // Without equal counts the pairing of glyphs and offsets is unknown, so no caret is read.
    if (size_t(coverage.Count()) != ligGlyphOffsets.size()) return;
    TFontContainer* font = fFeatureSet->FontContainer();
    for (int32_t i = 0; i < coverage.Count(); ++i) {
        const GlyphID glyphId = coverage[i];
        // Ends the whole list, but the carets already read for earlier glyphs stay.
        if (!font->ValidGlyphId(glyphId)) return;
        TGlyphContainer* glyph = font->Items(glyphId);
        // LigGlyph offsets count from the start of the list, the caret offsets inside from the
        // start of their LigGlyph.
        const TByteReader ligGlyph = TableAt(aList, ligGlyphOffsets[size_t(i)]);
        TByteReader offsets = ligGlyph;
        const std::vector<uint16_t> caretOffsets = ReadCountedWords(offsets);
        for (size_t j = 0; j < caretOffsets.size(); ++j) {
            const TByteReader caretTable = TableAt(ligGlyph, caretOffsets[j]);
            TByteReader caretValue = caretTable;
            RequireBytes(caretValue, 4);
            const uint16_t format = caretValue.U16();
            const int16_t coordinate = caretValue.I16();
            // Format 2 holds a contour point index instead of a coordinate, so it gives no anchor.
            // Its index j stays unused, and the later carets keep their own.
            if (format != 1 && format != 3) continue;
            // Asked for only when a usable caret turns up, so a table without one does not bring
            // the class into being, and BuildLigCaretList can then stop early.
            TAnchorClass* caret = fFeatureSet->AnchorClasses().ForceClass(kCaretClass);
            fFeatureSet->Anchors()
                .ForceAnchor(glyph, caret, false, qsizetype(j), nullptr)
                ->SetCoord(coordinate, 0);
            if (format == 3) ReadVariableCaret(caretTable, glyph, caret, j, coordinate);
        }
    }
}

void TGDEFOpenTypeFeatureSetReader::ReadVariableCaret(const TByteReader& aCaretValue,
                                                      TGlyphContainer* aGlyph, TAnchorClass* aCaret,
                                                      size_t aIndex, int16_t aCoordinate) {
    TByteReader reader = aCaretValue.From(4);
    RequireBytes(reader, 2);
    const uint16_t deviceOffset = reader.U16();
    if (deviceOffset == 0) return;
    TByteReader device = TableAt(aCaretValue, deviceOffset);
    RequireBytes(device, 6);
    const uint16_t outer = device.U16();
    const uint16_t inner = device.U16();
    // The third word of a device tells its kind: 0x8000 marks a VariationIndex, whose first two
    // words are the delta set indexes. Other values belong to pixel size tables, where those words
    // mean something else.
    if (device.U16() != 0x8000) return;
    TFontContainer* font = fFeatureSet->FontContainer();
    const TItemVariationStore& store = font->ItemVariationStore();
    TVarTupleRefs tuples;
    store.ApplicableTuples(outer, tuples);
    for (const TVarTuple* tuple : tuples) {
        // A store of more axes than the font knows has no masters to go to.
        if (tuple->Count() != font->VariationAxes().Used()) continue;
        TVarTuple location;
        location.Assign(*tuple);
        TFontMaster* master = font->FontMasters().ForceMaster(location, false);
        // Masters hold absolute positions: a coordinate of 300 with a delta of -20 at this
        // location is stored as 280.
        fFeatureSet->Anchors()
            .ForceAnchor(aGlyph, aCaret, false, qsizetype(aIndex), master)
            ->SetCoord(int64_t(aCoordinate) + store.GetDelta(*tuple, outer, inner), 0);
    }
}

// The position in AttachClasses is the class value itself, since ReadLookup takes the high byte of
// a lookup's flags as the index. With glyphs only in classes 1 and 3 the list becomes Class0,
// class 1, Class0, class 3, so flags of 0x0300 find class 3. This holds only when the list is
// empty at the start.
void TGDEFOpenTypeFeatureSetReader::ReadMarkAttachClassDef(TByteReader aReader) {
    TOTClassDef classDef;
    classDef.LoadFromBytes(aReader);
    fFeatureSet->AttachClasses().Add(fFeatureSet->GlyphClasses().Class0());
    if (classDef.ClassCount() < 2) return;
    // A value no glyph has keeps its position with class0: one high value
    // must not make thousands of empty classes.
    for (int32_t value = 1; value < classDef.ClassCount(); ++value)
        fFeatureSet->AttachClasses().Add(classDef.GetClass(value)->IsEmpty()
                                             ? fFeatureSet->GlyphClasses().Class0()
                                             : AddFontClass(*fFeatureSet, gcsFont,
                                                            QStringLiteral("MarkAttachmentClass"),
                                                            *classDef.GetClass(value)));
}

// Lookups name a set by its position, so the sets are appended in table order, an empty one
// included.
void TGDEFOpenTypeFeatureSetReader::ReadMarkGlyphSets(const TByteReader& aSets) {
    TByteReader reader = aSets;
    RequireBytes(reader, 4);
    reader.Skip(2);  // format: only 1 exists
    const uint16_t count = reader.U16();
    const std::vector<uint32_t> offsets = ReadLongWords(reader, count);
    for (uint32_t offset : offsets) {
        TOpenTypeCoverageTable coverage(fFeatureSet);
        ReadCoverageAt(aSets, offset, coverage);
        fFeatureSet->FilterClasses().Add(
            AddFontClass(*fFeatureSet, gcsGDEF, QStringLiteral("MarkFilteringSet"), coverage));
    }
}

// --- writing ---------------------------------------------------------------------------

uint16_t TGDEFOpenTypeFeatureSetWriter::Offset16(TStream& aStream, const char* aField) const {
    const int64_t offset = aStream.Position() - fStartPos;
    // 65535 is the last offset that fits; 65536 would be cut to 0, which means absent.
    if (offset > 0xFFFF)
        throw FontException(Format(QStringLiteral("GDEF %s offset %d does not fit in 16 bits"),
                                   {QString::fromLatin1(aField), int64_t(offset)}));
    return uint16_t(offset);
}

// Writes nothing when no glyph has carets, and the empty stream then tells SaveToStream to leave
// the offset at 0. The stream has to be empty at the start, because the positions handed to the
// optimizer count from 0.
void TGDEFOpenTypeFeatureSetWriter::BuildLigCaretList(TStream& aStream) {
    TAnchorClass* caret = fFeatureSet->AnchorClasses().FindClass(kCaretClass);
    if (caret == nullptr) return;
    TFontContainer* font = fFeatureSet->FontContainer();
    TOpenTypeCoverageTable coverage(fFeatureSet);
    std::vector<TLigatureCarets> carets;
    for (qsizetype i = 0; i < font->Count(); ++i) {
        TGlyphContainer* glyph = font->Items(i);
        if (fFeatureSet->Anchors().FindAnchorSetBase(glyph, caret) == nullptr) continue;
        TLigatureCarets glyphCarets;
        TOTGPOSAnchorList* anchors = fFeatureSet->Anchors().FindBaseAnchors(glyph, caret, nullptr);
        // Only a variable font with more than one layer of anchors has deltas to compute;
        // otherwise the pointer stays null and the carets are written without variation.
        std::unique_ptr<TAnchorLayerInterpolator> interpolator;
        if (anchors != nullptr && font->IsVariable()) {
            TVarAnchorLayers& layers =
                fFeatureSet->Anchors().FindAnchorSetBase(glyph, caret)->AnchorsLayers();
            if (layers.Count() > 1) {
                interpolator =
                    std::make_unique<TAnchorLayerInterpolator>(&font->VariationAxes(), &layers);
                interpolator->Prepare();
            }
        }
        if (anchors != nullptr)
            for (qsizetype j = 0; j < anchors->Count(); ++j) {
                const TOTGPOSAnchor* anchor = anchors->Items(j);
                // Undefined anchors leave no gap: the carets after them move up in the output,
                // while j still names the anchor in the layers.
                if (!TOTGPOSAnchor::IsDefined(anchor)) continue;
                TLigatureCaret value{anchor->fXCoord};
                // The caret moves between masters: CaretValue format 3 with a VariationIndex.
                if (interpolator)
                    if (std::unique_ptr<TVarValueRecord> record =
                            font->ItemVariationStore().StoreAnchorVar(*interpolator, int32_t(j),
                                                                      true)) {
                        value.DeltaSetOuterIndex = record->deltaSetOuterIndex;
                        value.DeltaSetInnerIndex = record->deltaSetInnerIndex;
                    }
                glyphCarets.push_back(value);
            }
        // Both lists grow together, so entry i of carets belongs to coverage entry i. Walking the
        // glyphs by id also adds them in ascending order.
        coverage.Add(GlyphID(i));
        carets.push_back(std::move(glyphCarets));
    }
    if (coverage.IsEmpty()) return;
    TTableOptimizer optimizer(&aStream, 0);
    WriteUInt16BE(aStream, uint16_t(optimizer.OptStoreCoverage(aStream, 0, ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(coverage.Count()));
    for (const TLigatureCarets& glyphCarets : carets)
        WriteUInt16BE(aStream, uint16_t(optimizer.OptStoreLigatureGlyph(aStream, aStream.Position(),
                                                                        ofuint16, glyphCarets)));
    // Comes after the last offset field, since the fields must form one unbroken array before the
    // tables they lead to.
    optimizer.ProcessAll(aStream, 0);
}

void TGDEFOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
    fStartPos = aStream.Position();
    TMemoryStream ligCarets;
    // Has to run before the version is chosen: storing caret deltas can fill the font's variation
    // store, and whether that store is empty decides between minor 3 and less.
    BuildLigCaretList(ligCarets);
    TFontContainer* font = fFeatureSet->FontContainer();
    const TGlyphClassReferenceList& filters = fFeatureSet->FilterClasses();
    int minor = 0;
    int64_t headerSize = 12;
    // The store is tested first, as its field stands last: 4 bytes of version, four offsets of 2,
    // the mark sets' 2 and the store's 4 make 18.
    if (!font->ItemVariationStore().IsEmpty()) {
        minor = 3;
        headerSize = 18;
    } else if (!filters.IsEmpty()) {
        minor = 2;
        headerSize = 14;
    }
    TGDEFHeader header;
    for (int64_t i = 0; i < headerSize; ++i)
        WriteUInt8(aStream, 0);

    TGDEFGlyphClassDef classes;
    for (qsizetype i = 0; i < font->Count(); ++i) {
        const TGlyphOpenTypeType type = font->Items(i)->OTTypeUsed();
        if (type >= gotBase && type <= gotComponent) classes.Add(GlyphID(i), uint8_t(type));
    }
    // The count includes class 0, so more than 1 means that at least one glyph has a type.
    if (classes.ClassDef().ClassCount() > 1) {
        header.GlyphClassDef = Offset16(aStream, "GlyphClassDef");
        classes.ClassDef().SaveToStream(aStream);
    }
    // Can be copied as a block because its inner offsets are relative to its own start.
    if (ligCarets.Size() > 0) {
        header.LigCaretList = Offset16(aStream, "LigCaretList");
        aStream.WriteBuffer(ligCarets.Bytes().constData(), ligCarets.Size());
    }
    // Also true for an 18 byte header without filters, which then gets a sets table with a count
    // of 0.
    if (headerSize >= 14) {
        header.MarkGlyphSetsDef = Offset16(aStream, "MarkGlyphSetsDef");
        const int64_t setsStart = aStream.Position();
        WriteUInt16BE(aStream, 1);
        WriteUInt16BE(aStream, uint16_t(filters.Count()));
        for (qsizetype i = 0; i < filters.Count(); ++i)
            WriteUInt32BE(aStream, 0);
        for (qsizetype i = 0; i < filters.Count(); ++i) {
            const int64_t at = aStream.Position();
            TOpenTypeCoverageTable coverage(fFeatureSet);
            filters[i]->BuildCoverageTable(coverage);
            coverage.SaveToStream(aStream);
            // WriteBufferAt is handed raw bytes, so the value is put in big-endian order here.
            const uint32_t offset = qToBigEndian(uint32_t(at - setsStart));
            // Skips the format and count words: set 2 has its offset at setsStart + 12.
            WriteBufferAt(aStream, &offset, 4, setsStart + 4 + 4 * i);
        }
    }
    if (headerSize == 18) {
        // The field has 32 bits, so the limit in Offset16 does not apply.
        header.ItemVarStore = uint32_t(aStream.Position() - fStartPos);
        font->ItemVariationStore().SaveToStream(aStream, font->VariationAxes());
    }
    const int64_t end = aStream.Position();
    aStream.Seek(fStartPos, TSeekOrigin::soBeginning);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(minor));
    WriteUInt16BE(aStream, header.GlyphClassDef);
    WriteUInt16BE(aStream, header.AttachList);
    WriteUInt16BE(aStream, header.LigCaretList);
    WriteUInt16BE(aStream, header.MarkAttachClassDef);
    if (headerSize >= 14) WriteUInt16BE(aStream, header.MarkGlyphSetsDef);
    if (headerSize == 18) WriteUInt32BE(aStream, header.ItemVarStore);
    aStream.Seek(end, TSeekOrigin::soBeginning);
}

}  // namespace qm
