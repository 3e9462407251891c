// The font's project stream: a header of block offsets, then the blocks of the
// font-wide models, the glyph records, the character map and the palettes.
// Offsets and counts of a stream are never trusted: a bad one raises
// FontException before anything is sought or allocated.

#include <array>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/LayerSelection.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// Written as the first integer of the project. On load it is passed on to the global metrics and
// the palettes, and it decides the header's length: from 19 on there are kBlockCount slots, before
// that one fewer.
constexpr int32_t kProjectVersion = 20;
// Version of the glyph outlines block, counted apart from the project version. The loader hands it
// to each glyph record, where values above 5 mean that expressions are present and values above 7
// that colour layers are stored by index.
constexpr int32_t kGlyphOutlinesVersion = 10;
// Must match the number of TBlock enumerators, since these index arrays of this size.
constexpr int kBlockCount = 17;

// Header slots, in block order.
enum TBlock {
    // The value of an enumerator is its slot's place in the header, so inserting or reordering one
    // changes the file layout. A new slot belongs at the end.
    bAxes,
    bMasters,
    bInstances,
    bStyleAttributes,
    bGlobalMetrics,
    bFontNames,
    bPalettes,
    bTags,
    bGlyphOutlines,
    bCharacters,
    bLayout,
    bUniVarSequences,
    bGasp,
    bUnknownTables,
    bHintingTables,
    bMasterNote,
    // Has to stay last: headers before version 19 stop one slot short, and the loader copes by
    // reading one slot less.
    bVariableFonts
};

[[noreturn]] void RaiseBadProjectData(const char* aWhat) {
    RaiseFontException(
        Format(QStringLiteral("Invalid project data: %s"), {QString::fromLatin1(aWhat)}));
}

// Seeks to aStart + aOffset after checking that the position lies inside the stream.
void SeekChecked(TStream& aStream, int64_t aStart, int64_t aOffset, const char* aWhat) {
    // The sum is done in 64 bits, so a large 32-bit offset cannot wrap round and pass. A position
    // equal to the stream size is accepted, which lets an empty last part sit at the very end.
    if (aOffset < 0 || aStart + aOffset > aStream.Size()) RaiseBadProjectData(aWhat);
    aStream.SetPosition(aStart + aOffset);
}

// A count of items of at least aItemSize bytes each that the rest of the stream can hold.
void CheckCount(TStream& aStream, int64_t aCount, int64_t aItemSize, const char* aWhat) {
    // aItemSize is the smallest size an item can have, so this is an upper bound, not an exact
    // fit. With 100 bytes left and items of 8 bytes, a count of 12 passes (96) and 13 is refused
    // (104).
    if (aCount < 0 || aCount * aItemSize > aStream.Size() - aStream.Position())
        RaiseBadProjectData(aWhat);
}

// A view of a stream whose reads never come up short silently: the value
// readers give zeros at the end of the data, which would let a cut project
// load as a smaller font.
class TStrictReader : public TStream {
public:
    // Keeps a reference only, so aBase must outlive the reader. There is no position of its own:
    // reading or seeking here moves aBase, and the caller goes on in aBase from where this reader
    // stopped.
    explicit TStrictReader(TStream& aBase) : fBase(aBase) {}
    int64_t Read(void* aBuffer, int64_t aCount) override {
        // The bytes that were there have already been consumed when this throws, so a caller that
        // catches the error cannot rely on the stream position.
        if (fBase.Read(aBuffer, aCount) != aCount)
            throw EReadError(QString::fromLatin1(SReadError));
        return aCount;
    }
    int64_t Write(const void* aBuffer, int64_t aCount) override {
        return fBase.Write(aBuffer, aCount);
    }
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override {
        return fBase.Seek(aOffset, aOrigin);
    }
    int64_t Size() override { return fBase.Size(); }

private:
    TStream& fBase;
};

// Writes a placeholder offset and returns its position.
int64_t ReserveOffset(TStream& aStream) {
    const int64_t position = aStream.Position();
    // A slot that is not filled later keeps this zero. The project loader reads a zero in the
    // header as a block that is absent.
    WriteInteger(aStream, 0);
    return position;
}

// Stores the distance from aStart to the current position, so it has to be called exactly where
// the part begins, before its first byte is written. With aStart 100 and the stream at 160, the
// slot gets 60. The position is put back afterwards so that writing goes on at the end.
void FillOffset(TStream& aStream, int64_t aSlot, int64_t aStart) {
    const int64_t end = aStream.Position();
    aStream.SetPosition(aSlot);
    WriteInteger(aStream, int32_t(end - aStart));
    aStream.SetPosition(end);
}

// The record ends of an outline block rise and lie inside the stream.
void CheckRecordEnds(TStream& aStream, int64_t aStart, const TIntegerList& aEnds) {
    // Starts from the current position, so the list of ends must already have been read: the first
    // record cannot end inside the list. If the list stops at 20, ends of 48 and 90 pass, while 48
    // and 40 are refused. Equal ends pass.
    int64_t previous = aStream.Position() - aStart;
    for (int32_t end : aEnds) {
        if (end < previous || aStart + end > aStream.Size())
            RaiseBadProjectData("glyph record end");
        previous = end;
    }
}

// The range is tested on the wide integer before the cast, so no value outside the enumeration
// gets into a glyph. Unknown types become gotAuto.
TGlyphOpenTypeType OTTypeFromStream(int64_t aValue) {
    return aValue >= 0 && aValue <= gotAuto ? TGlyphOpenTypeType(aValue) : gotAuto;
}

// Colour layers by name: a big-endian count, then per layer the glyph's name
// and the palette entry. A name the font lacks drops its layer; an entry the
// palette lacks becomes entry 0.
void WriteColorLayersByName(TStream& aStream, const TColorGlyphs& aLayers) {
    WriteUInt16BE(aStream, uint16_t(aLayers.Count()));
    for (const TColorGlyph* layer : aLayers) {
        WriteUTF16BEStringWithLength(aStream, layer->Glyph()->Name());
        WriteInt32BE(aStream, layer->PaletteEntryIndex());
    }
}

void ReadColorLayersByName(TStream& aStream, TFontContainer& aFont, TColorGlyphs& aLayers) {
    aLayers.Clear();
    const uint16_t count = ReadUInt16BE(aStream);
    // Six bytes is the least a layer takes: four for the palette entry, which leaves two for the
    // name's length.
    CheckCount(aStream, count, 6, "colour layer count");
    for (uint16_t i = 0; i < count; ++i) {
        const QString name = ReadUTF16BEStringWithLength(aStream);
        // Name and entry are both read before either is judged. Skipping a layer earlier would
        // leave the stream in the middle of it and garble the layers that follow.
        int32_t entry = ReadInt32BE(aStream);
        TGlyphContainer* glyph = nullptr;
        if (!aFont.GlyphByName(name, glyph)) continue;
        // The layer is kept with entry 0 here, whereas ReadColorLayersByIndex drops a layer whose
        // entry is not valid.
        if (!aFont.ValidPaletteId(entry)) entry = 0;
        aLayers.Add(glyph, entry);
    }
}

// Colour layers by index: a count, then per layer the glyph index and the
// palette entry. Layers the font cannot show are dropped.
void WriteColorLayersByIndex(TStream& aStream, const TColorGlyphs& aLayers) {
    WriteInteger(aStream, int32_t(aLayers.Count()));
    for (const TColorGlyph* layer : aLayers) {
        // Relies on the glyph indexes being current. SaveGlyphOutlinesToProjectStream calls
        // UpdateIndexes before it writes its records for this reason.
        WriteInteger(aStream, layer->Glyph()->GlyphIndex());
        WriteInteger(aStream, layer->PaletteEntryIndex());
    }
}

void ReadColorLayersByIndex(TStream& aStream, TFontContainer& aFont, TColorGlyphs& aLayers) {
    aLayers.Clear();
    const int32_t count = ReadInteger(aStream);
    CheckCount(aStream, count, 8, "colour layer count");
    for (int32_t i = 0; i < count; ++i) {
        const int32_t glyphIndex = ReadInteger(aStream);
        const int32_t entry = ReadInteger(aStream);
        // Both tests look at the font as it is now, so the palettes must be loaded and the glyph
        // list must have its full length before this runs. The project loader reads the palettes
        // first and sets the glyph count before the first record, so a layer may point to a glyph
        // whose own record comes later.
        if (aFont.ValidGlyphId(glyphIndex) && aFont.ValidPaletteId(entry))
            aLayers.Add(aFont.Items(glyphIndex), entry);
    }
}

// Slots of the glyph data record's header, in field order.
enum TGlyphDataSlot {
    // The enumerators index both the offsets of the header and the slots kept while writing. Slot
    // 0 holds the end of the record, not the start of a field.
    dsEnd,
    dsName,
    dsNote,
    dsType,
    dsAutoAttach,
    dsExpressions,
    dsCodepoints,
    dsColorLayers,
    dsSVGDocument,
    dsCount
};
// Nine slots of 4 bytes give 36, which is also the smallest offset a field can have.
constexpr int32_t kGlyphDataHeaderSize = dsCount * 4;
constexpr int32_t kMaxCodepoint = 0x10FFFF;

}  // namespace

// --- the glyph record ---------------------------------------------------------------

void TGlyphContainer::SaveGlyphToStreamGY14(TStream& aStream) const {
    // Offsets in the record count from here, so the record can be moved as a whole. Three offsets
    // (12 bytes) come first, in the order end, layers, colour; then the properties, the layers and
    // the colour data. The loader reads the properties in sequence, so their order and widths must
    // stay the same on both sides.
    const int64_t start = aStream.Position();
    const int64_t endSlot = ReserveOffset(aStream);
    const int64_t layersSlot = ReserveOffset(aStream);
    const int64_t colorSlot = ReserveOffset(aStream);
    WriteInt64(aStream, DateTimeToLongDateTime(fLastChange));
    WriteUTF16BEStringWithLength(aStream, fName);
    WriteUTF16BEStringWithLength(aStream, fGlyphNote);
    TagObject().SaveToStream(aStream);
    WriteWord(aStream, uint16_t(fOTType));
    WriteWord(aStream, uint16_t(fLigaCompCount));
    WriteWord(aStream, uint16_t(fExportOptions.ToBits()));
    WriteBoolean(aStream, fAutoAttach);
    SaveExpressionsToStream(aStream);
    FillOffset(aStream, layersSlot, start);
    fLayers.SaveToStreamGY14(aStream);
    FillOffset(aStream, colorSlot, start);
    SaveColorDataToStream(aStream);
    // Filled last, so it marks the end of the colour data. Padding that the caller adds is not
    // part of it.
    FillOffset(aStream, endSlot, start);
}

// Reads a record written by SaveGlyphToStreamGY14. Apart from the name, the properties go straight
// into the fields, without the setters that LoadGlyphDataFromStream uses.
void TGlyphContainer::LoadGlyphFromStreamGY14(TStream& aStream, int32_t aVersion) {
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 12);
    const int32_t end = ReadInteger(aStream);
    const int32_t layersOffset = ReadInteger(aStream);
    const int32_t colorOffset = ReadInteger(aStream);
    // Demands 12 <= layers <= colour <= end, with the end inside the stream. Equality is allowed
    // between neighbours, and 12 is the size of the three offsets themselves.
    if (end < 12 || start + end > aStream.Size() || layersOffset < 12 || layersOffset > end ||
        colorOffset < layersOffset || colorOffset > end)
        RaiseBadProjectData("glyph record offsets");
    fLastChange = LongDateTimeToDateTime(ReadInt64(aStream));
    SetName(ReadUTF16BEStringWithLength(aStream));
    fGlyphNote = ReadUTF16BEStringWithLength(aStream);
    // Covers the fixed-size properties in one check: 6 bytes for the tag (type and data), 2 each
    // for the glyph type, component count and export options, and 1 for auto-attach.
    CheckAvailable(aStream, 6 + 2 + 2 + 2 + 1);
    const uint16_t tagType = ReadWord(aStream);
    const uint32_t tagData = ReadLongWord(aStream);
    // The type is checked before the cast, and one above ttIndex becomes ttNone. The tag data is
    // stored as read in both cases.
    TagObject().fTagType = tagType <= ttIndex ? TTagType(tagType) : ttNone;
    TagObject().fTagData = tagData;
    fOTType = OTTypeFromStream(ReadWord(aStream));
    fLigaCompCount = ReadWord(aStream);
    fExportOptions = TGlyphExportOptions::FromInteger(ReadWord(aStream));
    fAutoAttach = ReadBoolean(aStream);
    if (aVersion > 5) {
        // The strings are read into a local array first, so fExpressions is not touched if a read
        // throws. The array is kept on the heap only when at least one string is not null;
        // otherwise the glyph holds none.
        TExpressions expressions;
        bool any = false;
        for (QString& expression : expressions) {
            expression = ReadUnicodeString(aStream);
            any = any || !expression.isNull();
        }
        if (any)
            fExpressions = std::make_unique<TExpressions>(std::move(expressions));
        else
            fExpressions.reset();
    }
    // Goes by the offset instead of reading on, so bytes left between the properties and the
    // layers are skipped.
    SeekChecked(aStream, start, layersOffset, "glyph layers");
    fLayers.LoadGlyphFromStreamGY14(aStream, aVersion);
    SeekChecked(aStream, start, colorOffset, "glyph colour");
    // Records up to version 7 name the glyph of each colour layer; later ones give its index.
    if (aVersion > 7)
        LoadColorDataFromStream(aStream);
    else
        LoadColorDataFromStreamCB(aStream);
    // Leaves the stream at the stated end, however much the colour reader consumed.
    SeekChecked(aStream, start, end, "glyph record end");
}

// The layers and the SVG document follow each other with no offset between them, so the load
// method has to read them in the same order and completely.
void TGlyphContainer::SaveColorDataToStream(TStream& aStream) const {
    WriteColorLayersByIndex(aStream, ColorGlyphs());
    ColorSVGDocumentToStreamEx(aStream);
}

void TGlyphContainer::LoadColorDataFromStream(TStream& aStream) {
    ReadColorLayersByIndex(aStream, *fFontContainer, ColorGlyphs());
    ColorSVGDocumentFromStreamEx(aStream);
}

// Same data as SaveColorDataToStream, but the layers refer to glyphs by name, so they can still be
// resolved where the glyph indexes differ.
void TGlyphContainer::SaveColorDataToStreamCB(TStream& aStream) const {
    WriteColorLayersByName(aStream, ColorGlyphs());
    ColorSVGDocumentToStreamEx(aStream);
}

void TGlyphContainer::LoadColorDataFromStreamCB(TStream& aStream) {
    ReadColorLayersByName(aStream, *fFontContainer, ColorGlyphs());
    ColorSVGDocumentFromStreamEx(aStream);
}

// Writes one string for each slot of TExpressions and no count, so changing the size of that array
// changes the stream format. The text is asked from Expression() because fExpressions may hold no
// array.
void TGlyphContainer::SaveExpressionsToStream(TStream& aStream) const {
    for (size_t i = 0; i < std::tuple_size_v<TExpressions>; ++i)
        WriteUnicodeString(aStream, Expression(TExpressionDestination(i)));
}

void TGlyphContainer::LoadExpressionsFromStream(TStream& aStream) {
    for (size_t i = 0; i < std::tuple_size_v<TExpressions>; ++i)
        SetExpression(TExpressionDestination(i), ReadUnicodeString(aStream));
}

void TGlyphContainer::ColorSVGDocumentToStreamEx(TStream& aStream) const {
    WriteMemoryStreamBE(aStream, ColorSVGDocument());
}

// The document is preceded by its length as a big-endian 32-bit number. Read as unsigned and
// widened to 64 bits, it cannot arrive as a negative size.
void TGlyphContainer::ColorSVGDocumentFromStreamEx(TStream& aStream) {
    ColorSVGDocumentFromStream(aStream, ReadUInt32BE(aStream));
}

void TGlyphContainer::ColorSVGDocumentFromStream(TStream& aStream, int64_t aSize) {
    // Checked before Clear, so a size the stream cannot hold raises while the old document is
    // still in place.
    if (aSize > 0) CheckAvailable(aStream, aSize);
    ColorSVGDocument().Clear();
    // A size of zero is valid and leaves the glyph without an SVG document; the change is still
    // reported below.
    if (aSize > 0) {
        ColorSVGDocument().CopyFrom(aStream, aSize);
        // Copying leaves the document's position at its end, so it is rewound for the next reader.
        ColorSVGDocument().SetPosition(0);
    }
    PropertyChanged();
}

// --- the glyph data record ---------------------------------------------------------------

void TGlyphContainer::SaveGlyphDataToStream(TStream& aStream) const {
    // This record gives each field an offset of its own, unlike the project's glyph record, so
    // that LoadGlyphDataFromStream can take some fields and skip the rest.
    const int64_t start = aStream.Position();
    std::array<int64_t, dsCount> fieldSlots{};
    for (int64_t& slot : fieldSlots)
        slot = ReserveOffset(aStream);
    // Call it directly before writing the field, as it stores the current position.
    const auto field = [&](TGlyphDataSlot aSlot) { FillOffset(aStream, fieldSlots[aSlot], start); };
    field(dsName);
    WriteUnicodeString(aStream, fName);
    // This slot covers three values: the note, the tag and the export options. They have no
    // offsets of their own, and the loader takes them together under one flag.
    field(dsNote);
    WriteUnicodeString(aStream, fGlyphNote);
    TagObject().SaveToStream(aStream);
    WriteWord(aStream, uint16_t(fExportOptions.ToBits()));
    field(dsType);
    // One byte here, but two in SaveGlyphToStreamGY14, so the two records cannot share a reader
    // for the type.
    WriteByte(aStream, uint8_t(fOTType));
    WriteWord(aStream, uint16_t(fLigaCompCount));
    field(dsAutoAttach);
    WriteBoolean(aStream, fAutoAttach);
    field(dsExpressions);
    SaveExpressionsToStream(aStream);
    field(dsCodepoints);
    fCodepoints.SaveToStream(aStream);
    field(dsColorLayers);
    // Names, not indexes, because the record may be loaded into another font, where the same index
    // can belong to a different glyph.
    WriteColorLayersByName(aStream, ColorGlyphs());
    field(dsSVGDocument);
    ColorSVGDocumentToStreamEx(aStream);
    field(dsEnd);
}

// Takes over only the fields the flags ask for and seeks to each by its offset. Apart from the
// colour layers, whose names may be missing in this font, values that depend on the font are
// fitted to it: the name is made unique and an indexed tag is looked up by its colour.
void TGlyphContainer::LoadGlyphDataFromStream(TStream& aBaseStream,
                                              TGlyphPropertyFlags aGlyphPropertyFlags,
                                              TMetricsPropertyFlags,
                                              TCharacterPropertyFlag aCharacterPropertyFlag) {
    TStrictReader aStream(aBaseStream);
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, kGlyphDataHeaderSize);
    std::array<int32_t, dsCount> offsets{};
    for (int32_t& offset : offsets)
        offset = ReadInteger(aStream);
    const int32_t end = offsets[dsEnd];
    // The end is checked first because the loop below uses it as the upper limit for the other
    // offsets.
    if (end < kGlyphDataHeaderSize || start + end > aStream.Size())
        RaiseBadProjectData("glyph data record end");
    // Each offset must lie between the header and the end, but the offsets need not rise, since
    // fields are sought one by one.
    for (int32_t offset : offsets)
        if (offset < kGlyphDataHeaderSize || offset > end)
            RaiseBadProjectData("glyph data offsets");
    const auto at = [&](TGlyphDataSlot aSlot) {
        SeekChecked(aStream, start, offsets[aSlot], "glyph data offsets");
    };
    TFontContainer& font = *fFontContainer;
    // The matching EndUpdate is called on both ways out, normal and by exception, so the font is
    // not left in an update.
    font.BeginUpdate();
    try {
        if (aGlyphPropertyFlags.Contains(gpfName)) {
            at(dsName);
            SetName(ReadUnicodeString(aStream));
            // The name is set before it is made unique because the call works on fName and is told
            // which glyph the name is for.
            SetName(font.ForceUniqueGlyphName(this, fName));
        }
        if (aGlyphPropertyFlags.Contains(gpNoteTagExport)) {
            at(dsNote);
            SetGlyphNote(ReadUnicodeString(aStream));
            TTagObject tag(&font.Tags());
            tag.LoadFromStream(aStream);
            // A tag of the font's list is taken over by its colour, which the
            // list of the font the record came from may place elsewhere.
            if (tag.TagType() != ttIndex)
                TagObject().Assign(tag);
            else if (tag.TagColor() == 0)
                TagObject().SetTagIndex(-1);
            else
                TagObject().SetTagIndex(font.Tags().ForceColor(tag.TagColor()));
            // Has no offset of its own: it lies straight after the tag, so the whole tag must have
            // been read before this.
            SetExportOptions(TGlyphExportOptions::FromInteger(ReadWord(aStream)));
        }
        if (aGlyphPropertyFlags.Contains(gpType)) {
            at(dsType);
            SetOTType(OTTypeFromStream(ReadByte(aStream)));
            SetLigaCompCount(ReadWord(aStream));
        }
        if (aGlyphPropertyFlags.Contains(gpAllLayers)) {
            at(dsAutoAttach);
            SetAutoAttach(ReadBoolean(aStream));
        }
        if (aGlyphPropertyFlags.Contains(gpExpressions)) {
            at(dsExpressions);
            LoadExpressionsFromStream(aStream);
        }
        // The code points are read whatever the flags say; aCharacterPropertyFlag decides below
        // whether they are used.
        at(dsCodepoints);
        TIntegerList codepoints;
        codepoints.LoadFromStream(aStream);
        // A temporary glyph has no place in the character map.
        const bool inFont = font.ValidGlyphId(fGlyphIndex) && font.Items(fGlyphIndex) == this;
        if (aCharacterPropertyFlag != cpfNone && inFont) {
            // Only values from 0 to 0x10FFFF go on to the character map; others are dropped
            // without an error.
            TIntegerList valid;
            for (int32_t codepoint : codepoints)
                if (codepoint >= 0 && codepoint <= kMaxCodepoint) valid.Add(codepoint);
            // Decides who wins when a code point is already mapped. Say the record holds 65 and
            // the font maps 65 to glyph 3: with cpfKeep that mapping stays, while in the other
            // modes it is deleted here and the loop below maps 65 to this glyph.
            if (aCharacterPropertyFlag != cpfKeep) font.DeleteCharactersByCodepoint(valid);
            // cpfOverrule also removes the glyph's earlier mappings, so it ends up with the
            // record's code points alone. This must come before the new mappings are added, or
            // they would be deleted too.
            if (aCharacterPropertyFlag == cpfOverrule) font.DeleteByGlyph(this);
            // Each code point once: a mapping the font has stays where it is.
            for (int32_t codepoint : valid)
                if (font.FindCharacter(codepoint) == nullptr)
                    font.AddCharacter(codepoint, fGlyphIndex);
        }
        if (aGlyphPropertyFlags.Contains(gpOutlineColor)) {
            at(dsColorLayers);
            ReadColorLayersByName(aStream, font, ColorGlyphs());
            at(dsSVGDocument);
            ColorSVGDocumentFromStreamEx(aStream);
        }
        // Puts the stream behind the record even when the last fields were not wanted, so a
        // following record can be read from there.
        SeekChecked(aStream, start, end, "glyph data record end");
    } catch (...) {
        font.EndUpdate(false);
        throw;
    }
    font.EndUpdate(true);
}

// --- the older project format ----------------------------------------------------------------

void TGlyphContainer::LoadPropertiesFromStreamGY13(TStream& aStream, int32_t aVersion) {
    // This format has no offsets: fields lie one after another, and each version appends some.
    // Every field the version has must be read in order, or the next glyph starts at the wrong
    // byte.
    SetName(ReadUTF16BEStringWithLength(aStream));
    const int32_t tag = ReadInteger(aStream);
    // Tags are stored one higher than the index, with 0 for none: 3 becomes index 2, and 0 becomes
    // -1.
    TagObject().SetTagIndex(tag > 0 ? tag - 1 : -1);
    if (aVersion >= 2) {
        SetOTType(OTTypeFromStream(ReadInteger(aStream)));
        SetLigaCompCount(ReadInteger(aStream));
    }
    // The old format holds one set of metrics per glyph, which goes to the layer of the default
    // master.
    TOutlineMetrics* metrics =
        fLayers.ForceMaster(fFontContainer->FontMasters().DefaultMaster(), false)->Metrics();
    if (aVersion >= 3) {
        CheckAvailable(aStream, 16);
        const int32_t lsb = ReadInt32BE(aStream);
        const int32_t aw = ReadInt32BE(aStream);
        const int32_t tsb = ReadInt32BE(aStream);
        const int32_t ah = ReadInt32BE(aStream);
        metrics->InitMetricsGY13(lsb, aw);
        metrics->InitVerticalMetrics(tsb, ah);
    }
    if (aVersion >= 4) SetExportOptions(TGlyphExportOptions::FromInteger(ReadUInt16BE(aStream)));
    if (aVersion >= 5) SetAutoAttach(ReadBoolean(aStream));
    // Only these three expressions are in the old format. One that is empty gets no target.
    if (aVersion >= 6)
        for (TExpressionDestination which : {edLSB, edRSB, edAW}) {
            SetExpression(which, ReadUTF16BEStringWithLength(aStream));
            if (!Expression(which).isEmpty()) metrics->SetTarget(which, etGlyph);
        }
}

void TGlyphContainer::LoadGlyphOutlineFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TGlyphLayerMaster* layer =
        fLayers.ForceMaster(fFontContainer->FontMasters().DefaultMaster(), false);
    layer->Outline()->LoadFromProjectStream(aStream, uint32_t(aVersion));
    // The selection referred to the outline that has just been replaced.
    layer->Selection().Clear();
    // Only outline records up to version 1 end with these two metrics. In later ones they are not
    // read here, and LoadPropertiesFromStreamGY13 supplies metrics from its own version 3 on.
    if (aVersion <= 1) {
        CheckAvailable(aStream, 8);
        const int32_t lsb = ReadInt32BE(aStream);
        const int32_t aw = ReadInt32BE(aStream);
        layer->Metrics()->InitMetricsGY13(lsb, aw);
    }
}

// --- the universal instance record --------------------------------------------------------

void TGlyphContainer::SaveInstanceToUniversalStream(TStream& aStream,
                                                    const TBaseLayer* aBaseLayer) {
    // Two offsets (8 bytes), then the layer, then the anchors. The anchors belong to the font's
    // feature set and not to the layer, so they are written separately for this glyph and master.
    const int64_t start = aStream.Position();
    const int64_t layerSlot = ReserveOffset(aStream);
    const int64_t anchorsSlot = ReserveOffset(aStream);
    FillOffset(aStream, layerSlot, start);
    fLayers.InstanceNeededEx(aBaseLayer)->Layer()->SaveToUniversalStream(aStream);
    FillOffset(aStream, anchorsSlot, start);
    fFontContainer->FeatureSet().Anchors().SaveToUniversalStreamInstance(aStream, this, aBaseLayer);
}

void TGlyphContainer::LoadInstanceFromUniversalStream(TStream& aBaseStream, TFontMaster* aBaseLayer,
                                                      bool aSameFont, double aScale,
                                                      TGlyphPropertyFlags aGlyphPropertyFlags,
                                                      TMetricsPropertyFlags aMetricsPropertyFlags) {
    TStrictReader aStream(aBaseStream);
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 8);
    const int32_t layerOffset = ReadInteger(aStream);
    const int32_t anchorsOffset = ReadInteger(aStream);
    // Demands 8 <= layer <= anchors, with the anchors starting no later than the end of the
    // stream.
    if (layerOffset < 8 || anchorsOffset < layerOffset || start + anchorsOffset > aStream.Size())
        RaiseBadProjectData("instance record offsets");
    // Null stands for the default master. It is replaced before the layer and the anchors are
    // read, so both go to the same master.
    if (aBaseLayer == nullptr) aBaseLayer = fFontContainer->FontMasters().DefaultMaster();
    SeekChecked(aStream, start, layerOffset, "instance record offsets");
    fLayers.ForceMaster(aBaseLayer, false)
        ->LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags,
                                  aMetricsPropertyFlags);
    // The record stores no end offset. Without gpAnchors the stream stays where the layer's reader
    // stopped.
    if (aGlyphPropertyFlags.Contains(gpAnchors)) {
        SeekChecked(aStream, start, anchorsOffset, "instance record offsets");
        fFontContainer->FeatureSet().Anchors().LoadFromUniversalStreamInstance(aStream, this,
                                                                               aBaseLayer, aScale);
    }
}

// --- glyph outlines, characters, palettes -------------------------------------------------

void TFontContainer::SaveGlyphOutlinesToProjectStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int32_t count = int32_t(Count());
    // The records store colour layers by glyph index, and the character block written afterwards
    // does the same, so the indexes are brought up to date first.
    UpdateIndexes();
    WriteInteger(aStream, kGlyphOutlinesVersion);
    WriteInteger(aStream, count);
    // The count is written twice on purpose: the second one starts the list of record ends, which
    // the loader reads back as a TIntegerList with its own count. With two glyphs the header is 12
    // bytes and the ends take 8, so the first record starts at 20.
    WriteInteger(aStream, count);
    const int64_t offsets = aStream.Position();
    for (int32_t i = 0; i < count; ++i)
        WriteInteger(aStream, 0);
    std::vector<int32_t> ends;
    for (TGlyphContainer* glyph : fGlyphs) {
        // The number of finished records gives the percentage: 50 of 200 shows 25. With no glyphs
        // the loop does not run, so there is no division by zero.
        DoProgress(QStringLiteral("Processing glyph outlines"),
                   int32_t(Round(double(ends.size()) / count * 100)));
        glyph->SaveGlyphToStreamGY14(aStream);
        PadStream(aStream, 4);
        // Taken after the padding, unlike the end stored inside the record. The loader seeks to
        // this value and so steps over the padding.
        ends.push_back(int32_t(aStream.Position() - start));
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(offsets);
    for (int32_t value : ends)
        WriteInteger(aStream, value);
    aStream.SetPosition(end);
}

// Reads through the stream it is given without a strict reader of its own; LoadFromProjectStreamEx
// passes one in.
void TFontContainer::LoadGlyphOutlinesFromStreamGY14(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    TIntegerList ends;
    ends.LoadFromStream(aStream);
    // The count in the header and the length of the list of ends have to agree, because the loop
    // uses the first to index the second.
    if (count < 0 || ends.Count() != count) RaiseBadProjectData("glyph count");
    CheckRecordEnds(aStream, start, ends);
    BeginUpdate();
    try {
        // The glyphs all exist before the first record is read, so that a colour layer can refer
        // to a glyph further on.
        SetGlyphCount(count);
        for (int32_t i = 0; i < count; ++i) {
            Items(i)->LoadGlyphFromStreamGY14(aStream, version);
            // Goes to the end held in the block's list, so each record starts at the right place
            // whatever its predecessor consumed.
            SeekChecked(aStream, start, ends[i], "glyph record end");
        }
        // Runs once the loop is done, when each glyph has its outline.
        InitCompositeConnections();
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

void TFontContainer::LoadGlyphOutlinesFromStreamGY13(TStream& aBaseStream, bool aUpdate) {
    TStrictReader aStream(aBaseStream);
    const int64_t start = aStream.Position();
    const int32_t version = ReadInt32BE(aStream);
    // The list reads a negative count as an empty list.
    const int64_t countAt = aStream.Position();
    if (ReadInt32BE(aStream) < 0) RaiseBadProjectData("glyph count");
    // Steps back after the look at the count, since the list reads the same count itself.
    aStream.SetPosition(countAt);
    TIntegerList ends;
    ends.LoadFromStreamGY13(aStream);
    CheckRecordEnds(aStream, start, ends);
    BeginUpdate();
    try {
        SetGlyphCount(ends.Count());
        for (TGlyphContainer* glyph : fGlyphs)
            glyph->DoStateChange({gsLoading}, {});
        for (qsizetype i = 0; i < ends.Count(); ++i) {
            Items(i)->LoadGlyphOutlineFromProjectStreamGY13(aStream, version);
            SeekChecked(aStream, start, ends[i], "glyph record end");
        }
        InitCompositeConnections();
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(aUpdate);
}

void TFontContainer::LoadGlyphPropsFromStreamGY13(TStream& aBaseStream, int32_t aGlyphCount) {
    TStrictReader aStream(aBaseStream);
    const int32_t version = ReadInteger(aStream);
    // A version of zero means that no properties follow, and the glyphs are left as they are.
    if (version == 0) return;
    // The value is not used, but it has to be read to reach the first glyph's properties.
    ReadInteger(aStream);
    BeginUpdate();
    try {
        // The smaller of the two counts, so surplus records are left unread and surplus glyphs
        // unchanged.
        const qsizetype count = std::min<qsizetype>(aGlyphCount, Count());
        for (qsizetype i = 0; i < count; ++i)
            Items(i)->LoadPropertiesFromStreamGY13(aStream, version);
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(true);
}

void TFontContainer::SaveCharactersToStream(TStream& aStream) const {
    WriteUInt32BE(aStream, uint32_t(fCharacters->Count()));
    for (const TCharacterContainer* character : *fCharacters) {
        WriteUInt32BE(aStream, uint32_t(character->Codepoint()));
        WriteUInt32BE(aStream, uint32_t(character->Glyph()->GlyphIndex()));
    }
}

// Replaces the whole character map, while LoadChararactersUndo on its own adds to the mappings
// that are there.
void TFontContainer::LoadChararactersFromStream(TStream& aStream) {
    fCharacters->Clear();
    LoadChararactersUndo(aStream);
}

void TFontContainer::LoadChararactersUndo(TStream& aBaseStream) {
    TStrictReader aStream(aBaseStream);
    const uint32_t count = ReadUInt32BE(aStream);
    CheckCount(aStream, count, 8, "character count");
    for (uint32_t i = 0; i < count; ++i) {
        // The pair is read completely before the glyph index is tested, so a dropped mapping does
        // not shift the next one.
        const int32_t codepoint = int32_t(ReadUInt32BE(aStream));
        const int32_t glyphIndex = int32_t(ReadUInt32BE(aStream));
        // A mapping to a glyph the font lacks would point nowhere.
        if (ValidGlyphId(glyphIndex)) AddCharacter(codepoint, glyphIndex);
    }
}

void TFontContainer::SavePalettesToStream(TStream& aStream) const {
    fPalettes->SaveToStream(aStream);
}

namespace {

// The palettes' reader is told a project version. LoadPalettesFromStream has a numbering of its
// own and translates it: above 1 becomes 20, otherwise 19.
constexpr int32_t kAlphaPalettesVersion = 20;

void ReadPalettes(TStream& aStream, TPalettesList& aPalettes, int32_t aPaletteVersion) {
    TStrictReader stream(aStream);
    aPalettes.LoadFromStream(stream, aPaletteVersion);
    // A font has to keep at least one palette; ReadColorLayersByName, for one, falls back on entry
    // 0.
    if (aPalettes.Count() == 0) RaiseBadProjectData("no palette");
}

}  // namespace

void TFontContainer::LoadPalettesFromStream(TStream& aStream, int32_t aVersion) {
    ReadPalettes(aStream, *fPalettes, aVersion > 1 ? kAlphaPalettesVersion : 19);
    // A selection made in the replaced palettes may not fit the new ones.
    ResetPaletteSelection();
}

// --- undo helpers of whole-font data ---------------------------------------------------

void TFontContainer::SaveGlyphOrderToStream(TStream& aStream) const {
    // Writes one index per glyph without a count, so the font must have the same number of glyphs
    // when the order is restored.
    for (const TGlyphContainer* glyph : fGlyphs)
        WriteInteger(aStream, glyph->GlyphIndex());
}

void TFontContainer::RestoreGlyphOrderFromStream(TStream& aStream) {
    // The stream carries no count, so the number of glyphs decides how much is read: 300 glyphs
    // need 1200 bytes.
    CheckCount(aStream, Count(), 4, "glyph order");
    // Only records the wanted place in each glyph; the glyph list itself is not rearranged here.
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->SetGlyphReorderIndex(ReadInteger(aStream));
}

void TFontContainer::SaveCharactersMarkedForDeletion(TStream& aStream) const {
    const int64_t countAt = aStream.Position();
    // The number of matching characters is not known until the loop ends, so a zero holds its
    // place and is overwritten afterwards. The layout is the one LoadChararactersUndo reads: a
    // count, then pairs of code point and glyph index.
    WriteUInt32BE(aStream, 0);
    uint32_t count = 0;
    for (qsizetype i = fCharacters->Count() - 1; i >= 0; --i) {
        const TCharacterContainer* character = fCharacters->Items(i);
        // Takes only characters whose glyph carries the gsStoreDataForUndo state, so that state
        // must be set before the call.
        if (!character->Glyph()->States().Contains(gsStoreDataForUndo)) continue;
        WriteUInt32BE(aStream, uint32_t(character->Codepoint()));
        WriteUInt32BE(aStream, uint32_t(character->Glyph()->GlyphIndex()));
        ++count;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    WriteUInt32BE(aStream, count);
    aStream.SetPosition(end);
}

void TFontContainer::SaveOTLFMarkedForDeletion(TStream& aStream) {
    fFeatureSet->SaveToUndoStream(aStream);
}

// Counterpart of SaveOTLFMarkedForDeletion despite the different name: both hand the stream to the
// feature set's undo methods.
void TFontContainer::LoadKerningPairsUndo(TStream& aStream) {
    fFeatureSet->LoadFromUndoStream(aStream);
}

void TFontContainer::SaveGlyphColorToStream(TStream& aStream) const {
    // Each glyph's layers start with their own count, but the number of glyphs is not written. The
    // caller has to remember it and pass it to LoadGlyphColorFromStream.
    for (const TGlyphContainer* glyph : fGlyphs)
        WriteColorLayersByIndex(aStream, glyph->ColorGlyphs());
}

void TFontContainer::LoadGlyphColorFromStream(TStream& aBaseStream, int32_t aGlyphCount) {
    TStrictReader aStream(aBaseStream);
    // Glyphs are matched by position, so the order must be the same as when saving. The loop stops
    // at the smaller of the two counts.
    for (int32_t g = 0; g < aGlyphCount && g < Count(); ++g)
        ReadColorLayersByIndex(aStream, *this, Items(g)->ColorGlyphs());
}

void TFontContainer::SaveGlyphColorSVGToStream(TStream& aStream) const {
    for (const TGlyphContainer* glyph : fGlyphs)
        glyph->ColorSVGDocumentToStreamEx(aStream);
}

void TFontContainer::LoadGlyphColorSVGFromStream(TStream& aBaseStream, int32_t aGlyphCount) {
    TStrictReader aStream(aBaseStream);
    // As with the colour layers, the documents are matched to glyphs by position and the smaller
    // count ends the loop.
    for (int32_t g = 0; g < aGlyphCount && g < Count(); ++g)
        Items(g)->ColorSVGDocumentFromStreamEx(aStream);
}

// --- the whole font ---------------------------------------------------------------------

void TFontContainer::SaveToProjectStreamEx(TStream& aStream) {
    const int64_t start = aStream.Position();
    WriteInteger(aStream, kProjectVersion);
    WriteLongWord(aStream, fFontId);
    WriteBoolean(aStream, fIsSymbol);
    WriteBoolean(aStream, fIncludesVertical);
    // Fills the fixed header up to 12 bytes (4 + 4 + 1 + 1 + 2). With 17 slots of 4 bytes after
    // it, the first block starts at 80. The loader reads this word and ignores it.
    WriteWord(aStream, 0);
    std::array<int64_t, kBlockCount> offsetSlots{};
    for (int64_t& slot : offsetSlots)
        slot = ReserveOffset(aStream);
    // Enters the block's offset and then writes the block. Slots that are not passed to it, here
    // bFontNames and bMasterNote, stay zero, and the loader skips these two when they are zero.
    const auto block = [&](TBlock aBlock, const auto& aWrite) {
        FillOffset(aStream, offsetSlots[aBlock], start);
        aWrite();
    };
    block(bAxes, [&] { fVariationAxes->SaveToProjectStream(aStream); });
    block(bMasters, [&] { fFontMasters->SaveToProjectStream(aStream); });
    block(bInstances, [&] { fVarInstances->SaveToProjectStream(aStream); });
    block(bStyleAttributes, [&] { fStyleAttributes->SaveToProjectStream(aStream); });
    block(bGlobalMetrics, [&] { fGlobalMetrics->SaveToStream(aStream); });
    block(bPalettes, [&] { SavePalettesToStream(aStream); });
    block(bTags, [&] { fTags->SaveToStream(aStream); });
    // Has to come before the characters: it updates the glyph indexes that they store.
    block(bGlyphOutlines, [&] { SaveGlyphOutlinesToProjectStream(aStream); });
    block(bCharacters, [&] { SaveCharactersToStream(aStream); });
    block(bLayout, [&] { fFeatureSet->SaveToProjectStreamEx(aStream); });
    block(bUniVarSequences, [&] { fUniVarSequences->SaveToStream(aStream); });
    block(bGasp, [&] { fGaspRanges->SaveToStream(aStream); });
    block(bUnknownTables, [&] { fUnknownTables->SaveToStream(aStream); });
    block(bHintingTables, [&] { fHintingTables->SaveToStream(aStream); });
    // Without variable fonts the slot keeps its zero, and the loader does not look for the block.
    if (fVariableFonts->Count() > 0)
        block(bVariableFonts, [&] { fVariableFonts->SaveToStream(aStream); });
}

void TFontContainer::LoadFromProjectStreamEx(TStream& aBaseStream) {
    TStrictReader aStream(aBaseStream);
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 12);
    const int32_t version = ReadInteger(aStream);
    const uint32_t fontId = ReadLongWord(aStream);
    const bool isSymbol = ReadBoolean(aStream);
    const bool includesVertical = ReadBoolean(aStream);
    ReadWord(aStream);
    // 17 slots from version 19 on, 16 before. The offsets array starts out zeroed, so in an older
    // project bVariableFonts reads as absent.
    const int blocks = version >= 19 ? kBlockCount : kBlockCount - 1;
    CheckAvailable(aStream, int64_t(blocks) * 4);
    std::array<int32_t, kBlockCount> offsets{};
    for (int i = 0; i < blocks; ++i) {
        offsets[size_t(i)] = ReadInteger(aStream);
        const int32_t offset = offsets[size_t(i)];
        // Zero is let through as an absent block. Other offsets must lie behind the header, so at
        // 80 or more with 17 slots and 76 or more with 16, and inside the stream.
        if (offset != 0 && (offset < 12 + blocks * 4 || start + offset > aStream.Size()))
            RaiseBadProjectData("block offset");
    }
    const auto at = [&](TBlock aBlock) {
        SeekChecked(aStream, start, offsets[aBlock], "block offset");
    };
    BeginUpdate();
    try {
        // The old font is cleared only now, after the header and its offsets have been checked, so
        // a project with a bad header leaves it as it was.
        ClearAll();
        fFontId = fontId;
        fIsSymbol = isSymbol;
        fIncludesVertical = includesVertical;
        at(bAxes);
        fVariationAxes->LoadFromProjectStream(aStream);
        // The masters come before the glyphs, the palettes before the colour layers that refer to
        // them, and the glyphs before the characters, whose glyph indexes are checked against the
        // font. Keep this order when adding a block.
        at(bMasters);
        fFontMasters->LoadFromProjectStream(aStream);
        at(bInstances);
        fVarInstances->LoadFromProjectStream(aStream);
        at(bStyleAttributes);
        fStyleAttributes->LoadFromProjectStream(aStream);
        at(bGlobalMetrics);
        fGlobalMetrics->LoadFromStream(aStream, version);
        if (offsets[bFontNames] > 0) {
            at(bFontNames);
            LoadFontNamesFromStream(aStream);
        }
        at(bPalettes);
        // Takes the project version as it is, without the translation in LoadPalettesFromStream.
        ReadPalettes(aStream, *fPalettes, version);
        ResetPaletteSelection();
        at(bTags);
        fTags->LoadFromStream(aStream);
        at(bGlyphOutlines);
        LoadGlyphOutlinesFromStreamGY14(aStream);
        at(bCharacters);
        LoadChararactersFromStream(aStream);
        at(bLayout);
        fFeatureSet->LoadFromProjectStreamEx(aStream);
        at(bUniVarSequences);
        LoadUVSFromStream(aStream);
        at(bGasp);
        fGaspRanges->LoadFromStream(aStream);
        at(bUnknownTables);
        fUnknownTables->LoadFromStream(aStream);
        at(bHintingTables);
        fHintingTables->LoadFromStream(aStream);
        if (offsets[bMasterNote] > 0) {
            at(bMasterNote);
            // The note belongs to the default master, so the masters must have been loaded by now.
            fFontMasters->DefaultMaster()->SetNote(ReadUnicodeString(aStream));
        }
        if (offsets[bVariableFonts] > 0) {
            at(bVariableFonts);
            fVariableFonts->LoadFromStream(aStream);
        }
        // With the data in place, a starting state is chosen: the default master becomes the
        // current layer and is selected.
        TFontMaster* master = fFontMasters->DefaultMaster();
        fLayerInstance->SetLayer(master);
        master->SetSelected(true);
        if (fVarInstances->Count() > 0) {
            TVarInstance* instance = nullptr;
            // Prefers the instance at the default master's coordinates, so that the selected
            // instance agrees with the selected master. If there is none, the first is taken,
            // which exists because the count was tested.
            if (!fVarInstances->FindByCoordinates(master->Coordinates(), instance))
                instance = fVarInstances->First();
            instance->SetSelected(true);
        }
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

}  // namespace qm
