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
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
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

// The loader branches on this number: from 19 on the header has a slot for the variable fonts, and
// from 20 on the palettes are stored in their wider form.
constexpr int32_t kProjectVersion = 20;
// Counted separately from the project version. It is handed to each glyph record, where values
// above 5 bring the expressions and values above 7 the colour layers by glyph index.
constexpr int32_t kGlyphOutlinesVersion = 10;
constexpr int64_t kHeaderSize = 80;
// The fixed part of the header takes 12 bytes (version, font id, two flags, one word) and each
// block has a slot of four bytes, which makes 12 + 17 * 4 = 80.
constexpr int kBlockCount = 17;

// Header slots, in block order.
enum TBlock {
    // The values are positions in the stored header, so reordering them would make existing
    // projects unreadable. The last one is the slot that versions before 19 lack.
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
    bVariableFonts
};

[[noreturn]] void RaiseBadProjectData(const char* aWhat) {
    RaiseFontException(
        Format(QStringLiteral("Invalid project data: %s"), {QString::fromLatin1(aWhat)}));
}

// Seeks to aStart + aOffset after checking that the position lies inside the stream.
void SeekChecked(TStream& aStream, int64_t aStart, int64_t aOffset, const char* aWhat) {
    // Offsets count from the start of their own record or project, not of the stream, so the data
    // can sit anywhere in a larger stream. The sum is made in 64 bits, and a position exactly at
    // the end of the stream is accepted.
    if (aOffset < 0 || aStart + aOffset > aStream.Size()) RaiseBadProjectData(aWhat);
    aStream.SetPosition(aStart + aOffset);
}

// A count of items of at least aItemSize bytes each that the rest of the stream can hold.
void CheckCount(TStream& aStream, int64_t aCount, int64_t aItemSize, const char* aWhat) {
    // Refuses a count before anything is allocated for it. With 100 bytes left and items of 8
    // bytes, 12 passes (96) and 13 raises (104).
    if (aCount < 0 || aCount * aItemSize > aStream.Size() - aStream.Position())
        RaiseBadProjectData(aWhat);
}

// A view of a stream whose reads never come up short silently: the value
// readers give zeros at the end of the data, which would let a cut project
// load as a smaller font.
class TStrictReader : public TStream {
public:
    explicit TStrictReader(TStream& aBase) : fBase(aBase) {}
    int64_t Read(void* aBuffer, int64_t aCount) override {
        // A read that returns less than asked raises here, so the value readers above it never get
        // to supply zeros.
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
    // Not owned: the base stream must outlive the view, and both share one position.
    TStream& fBase;
};

// Writes a placeholder offset and returns its position.
int64_t ReserveOffset(TStream& aStream) {
    const int64_t position = aStream.Position();
    WriteInteger(aStream, 0);
    return position;
}

void FillOffset(TStream& aStream, int64_t aSlot, int64_t aStart) {
    // Writes the distance from aStart to the present position into a slot reserved earlier, then
    // comes back so that writing goes on where it was. With a start of 100 and the position at
    // 180, the slot gets 80.
    const int64_t end = aStream.Position();
    aStream.SetPosition(aSlot);
    WriteInteger(aStream, int32_t(end - aStart));
    aStream.SetPosition(end);
}

}  // namespace

// --- the glyph record ---------------------------------------------------------------

void TGlyphContainer::SaveGlyphToStreamGY14(TStream& aStream) const {
    // The record opens with three offsets counted from here: its end, its layers and its colour
    // data. They are reserved first and filled in as each part is reached. LoadGlyphFromStreamGY14
    // reads the fields in the same order, so a change on one side needs its match on the other.
    const int64_t start = aStream.Position();
    const int64_t endSlot = ReserveOffset(aStream);
    const int64_t layersSlot = ReserveOffset(aStream);
    const int64_t colorSlot = ReserveOffset(aStream);
    WriteInt64(aStream, DateTimeToLongDateTime(fLastChange));
    WriteUTF16BEStringWithLength(aStream, fName);
    WriteUTF16BEStringWithLength(aStream, fGlyphNote);
    fTagObject->SaveToStream(aStream);
    WriteWord(aStream, uint16_t(fOTType));
    WriteWord(aStream, uint16_t(fLigaCompCount));
    WriteWord(aStream, 0);  // export options: the glyph keeps none yet
    WriteBoolean(aStream, fAutoAttach);
    // No count is written, as reader and writer both walk the same fExpressions member.
    for (const QString& expression : fExpressions)
        WriteUnicodeString(aStream, expression);
    FillOffset(aStream, layersSlot, start);
    fLayers->SaveToStreamGY14(aStream);
    FillOffset(aStream, colorSlot, start);
    WriteInteger(aStream, int32_t(fColorGlyphs->Count()));
    for (const TColorGlyph* layer : *fColorGlyphs) {
        // Colour layers refer to other glyphs by index, so the indexes have to be current before a
        // record is saved; SaveGlyphOutlinesToProjectStream updates them for that reason.
        WriteInteger(aStream, layer->Glyph()->GlyphIndex());
        WriteInteger(aStream, layer->PaletteEntryIndex());
    }
    WriteMemoryStreamBE(aStream, *fColorSVGDocument);
    // The end is taken before the caller adds its padding, so it marks the last byte of the
    // record's own data.
    FillOffset(aStream, endSlot, start);
}

void TGlyphContainer::LoadGlyphFromStreamGY14(TStream& aStream, int32_t aVersion) {
    // Reads one record and leaves the stream at the record's end. The glyphs of the whole font and
    // the palettes must exist already, since colour layers are checked against both.
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 12);
    const int32_t end = ReadInteger(aStream);
    const int32_t layersOffset = ReadInteger(aStream);
    const int32_t colorOffset = ReadInteger(aStream);
    // The three offsets take 12 bytes themselves, so nothing can begin earlier, and the parts must
    // come in the order layers, colour, end. With an end of 200, layers at 60 and colour at 150
    // pass, while colour at 50 raises.
    if (end < 12 || start + end > aStream.Size() || layersOffset < 12 || layersOffset > end ||
        colorOffset < layersOffset || colorOffset > end)
        RaiseBadProjectData("glyph record offsets");
    fLastChange = LongDateTimeToDateTime(ReadInt64(aStream));
    SetName(ReadUTF16BEStringWithLength(aStream));
    fGlyphNote = ReadUTF16BEStringWithLength(aStream);
    // The sum follows the fields below: 6 bytes of tag (a type word and four bytes of data), three
    // words and one flag.
    CheckAvailable(aStream, 6 + 2 + 2 + 2 + 1);
    const uint16_t tagType = ReadWord(aStream);
    const uint32_t tagData = ReadLongWord(aStream);
    // A stored number beyond the last known enumerator falls back to a defined value, here and for
    // the OpenType class below, so that no invalid enum value gets into the glyph.
    fTagObject->fTagType = tagType <= ttIndex ? TTagType(tagType) : ttNone;
    fTagObject->fTagData = tagData;
    const uint16_t otType = ReadWord(aStream);
    fOTType = otType <= gotAuto ? TGlyphOpenTypeType(otType) : gotAuto;
    fLigaCompCount = ReadWord(aStream);
    ReadWord(aStream);  // export options
    fAutoAttach = ReadBoolean(aStream);
    if (aVersion > 5)
        for (QString& expression : fExpressions)
            expression = ReadUnicodeString(aStream);
    // Goes by the stored offset and not by where the reading stopped, so the layers are found even
    // if the fields before them were not used up.
    SeekChecked(aStream, start, layersOffset, "glyph layers");
    fLayers->LoadGlyphFromStreamGY14(aStream, aVersion);
    SeekChecked(aStream, start, colorOffset, "glyph colour");
    fColorGlyphs->Clear();
    if (aVersion > 7) {
        const int32_t count = ReadInteger(aStream);
        // Each layer is a pair of four-byte numbers, hence 8 bytes.
        CheckCount(aStream, count, 8, "colour layer count");
        for (int32_t i = 0; i < count; ++i) {
            const int32_t glyphIndex = ReadInteger(aStream);
            const int32_t entry = ReadInteger(aStream);
            // A layer that names a missing glyph or palette entry is left out, and the others
            // still load.
            if (fFontContainer->ValidGlyphId(glyphIndex) && fFontContainer->ValidPaletteId(entry))
                fColorGlyphs->Add(fFontContainer->Items(glyphIndex), entry);
        }
    } else {
        // The older form names its glyphs instead of numbering them and is big-endian. Its
        // smallest item is 6 bytes: the length of an empty name and a four-byte palette entry.
        const uint16_t count = ReadUInt16BE(aStream);
        CheckCount(aStream, count, 6, "colour layer count");
        for (uint16_t i = 0; i < count; ++i) {
            const QString name = ReadUTF16BEStringWithLength(aStream);
            int32_t entry = ReadInt32BE(aStream);
            TGlyphContainer* glyph = nullptr;
            if (!fFontContainer->GlyphByName(name, glyph)) continue;
            // Here a bad palette entry becomes entry 0 and the layer is kept, unlike in the newer
            // form, where the layer is dropped.
            if (!fFontContainer->ValidPaletteId(entry)) entry = 0;
            fColorGlyphs->Add(glyph, entry);
        }
    }
    ReadMemoryStreamBE(aStream, *fColorSVGDocument);
    // Puts the stream at the recorded end, whatever the last reader left unread.
    SeekChecked(aStream, start, end, "glyph record end");
}

// --- glyph outlines, characters, palettes -------------------------------------------------

void TFontContainer::SaveGlyphOutlinesToProjectStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int32_t count = int32_t(Count());
    // Must come before the first record, because the records store glyph indexes.
    UpdateIndexes();
    WriteInteger(aStream, kGlyphOutlinesVersion);
    // The count is written twice on purpose: the loader reads the first as the number of glyphs
    // and the second as the length prefix of the list of ends.
    WriteInteger(aStream, count);
    WriteInteger(aStream, count);
    const int64_t offsets = aStream.Position();
    // Holds the place of the table of record ends, whose values are known only after the glyphs
    // have been written.
    for (int32_t i = 0; i < count; ++i)
        WriteInteger(aStream, 0);
    std::vector<int32_t> ends;
    for (TGlyphContainer* glyph : fGlyphs) {
        glyph->SaveGlyphToStreamGY14(aStream);
        // The padding is added before the end is noted, so each end is also the start of the next
        // record.
        PadStream(aStream, 4);
        ends.push_back(int32_t(aStream.Position() - start));
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(offsets);
    for (int32_t value : ends)
        WriteInteger(aStream, value);
    aStream.SetPosition(end);
}

void TFontContainer::LoadGlyphOutlinesFromStreamGY14(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    TIntegerList ends;
    ends.LoadFromStream(aStream);
    if (count < 0 || ends.Count() != count) RaiseBadProjectData("glyph count");
    // The first record cannot end before the table itself does, and no end may lie before the
    // previous one or past the stream. The whole table is checked before a glyph is created.
    int64_t previous = aStream.Position() - start;
    for (qsizetype i = 0; i < ends.Count(); ++i) {
        if (ends[i] < previous || start + ends[i] > aStream.Size())
            RaiseBadProjectData("glyph record end");
        previous = ends[i];
    }
    BeginUpdate();
    try {
        // All glyphs are created before the first record is read, so a colour layer can refer to a
        // glyph whose record comes later.
        SetGlyphCount(count);
        for (int32_t i = 0; i < count; ++i) {
            Items(i)->LoadGlyphFromStreamGY14(aStream, version);
            // Steps over the padding, which lies after the end the glyph record knows about.
            SeekChecked(aStream, start, ends[i], "glyph record end");
        }
        // Waits for the last record, because a composite may use a component stored after it.
        InitCompositeConnections();
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

void TFontContainer::SaveCharactersToStream(TStream& aStream) const {
    // A count and then pairs of code point and glyph index, 8 bytes each and big-endian. The undo
    // writer below uses the same layout, so one reader serves both.
    WriteUInt32BE(aStream, uint32_t(fCharacters->Count()));
    for (const TCharacterContainer* character : *fCharacters) {
        WriteUInt32BE(aStream, uint32_t(character->Codepoint()));
        WriteUInt32BE(aStream, uint32_t(character->Glyph()->GlyphIndex()));
    }
}

void TFontContainer::LoadChararactersFromStream(TStream& aStream) {
    // Clearing the map is the whole difference between the two loaders: this one replaces the map,
    // while the undo one adds the stored characters to those already there.
    fCharacters->Clear();
    LoadChararactersUndo(aStream);
}

void TFontContainer::LoadChararactersUndo(TStream& aStream) {
    const uint32_t count = ReadUInt32BE(aStream);
    CheckCount(aStream, count, 8, "character count");
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t codepoint = int32_t(ReadUInt32BE(aStream));
        const int32_t glyphIndex = int32_t(ReadUInt32BE(aStream));
        // A mapping to a glyph the font lacks would point nowhere.
        if (ValidGlyphId(glyphIndex)) AddCharacter(codepoint, glyphIndex);
    }
}

void TFontContainer::SavePalettesToStream(TStream& aStream) const {
    // Writes only the current form, with 12 bytes ahead of the colours of each palette.
    WriteUInt16BE(aStream, uint16_t(fPalettes->Count()));
    for (const TFontPalette* palette : *fPalettes) {
        WriteInteger(aStream, int32_t(palette->Count()));
        WriteLongWord(aStream, palette->ForegroundColor());
        WriteLongWord(aStream, palette->BackgroundColor());
        for (const TFontColor* color : *palette)
            WriteLongWord(aStream, color->Color());
    }
}

namespace {

void ReadPalettes(TStream& aStream, TPalettesList& aPalettes, bool aCurrentForm) {
    // Reads both stored forms. The current one has a four-byte colour count and two colours, 12
    // bytes per palette at least. The older one has a two-byte count and is big-endian, which
    // gives 10.
    aPalettes.Clear();
    const uint16_t count = ReadUInt16BE(aStream);
    CheckCount(aStream, count, aCurrentForm ? 12 : 10, "palette count");
    for (uint16_t p = 0; p < count; ++p) {
        TFontPalette* palette = aPalettes.AddNew<TFontPalette>();
        int64_t colors = 0;
        if (aCurrentForm) {
            colors = ReadInteger(aStream);
            palette->SetForegroundColor(ReadLongWord(aStream));
            palette->SetBackgroundColor(ReadLongWord(aStream));
        } else {
            colors = ReadUInt16BE(aStream);
            // The older form stored these two as plain colours, so they are converted to colours
            // with alpha. The palette entries below need no such step.
            palette->SetForegroundColor(ColorToAlphaColor(TColor(ReadUInt32BE(aStream))));
            palette->SetBackgroundColor(ColorToAlphaColor(TColor(ReadUInt32BE(aStream))));
        }
        CheckCount(aStream, colors, 4, "palette colour count");
        for (int64_t i = 0; i < colors; ++i)
            palette->Add(std::make_unique<TFontColor>(aCurrentForm ? ReadLongWord(aStream)
                                                                   : ReadUInt32BE(aStream)));
    }
    // A font must have at least one palette, so an empty list is treated as bad data.
    if (aPalettes.Count() == 0) RaiseBadProjectData("no palette");
}

}  // namespace

void TFontContainer::LoadPalettesFromStream(TStream& aStream, int32_t aVersion) {
    // The version passed in belongs to this palette data alone and is not the project version,
    // which is compared with 20 elsewhere.
    ReadPalettes(aStream, *fPalettes, aVersion > 1);
    ResetPaletteSelection();
}

// --- undo helpers of whole-font data ---------------------------------------------------

void TFontContainer::SaveGlyphOrderToStream(TStream& aStream) const {
    for (const TGlyphContainer* glyph : fGlyphs)
        WriteInteger(aStream, glyph->GlyphIndex());
}

void TFontContainer::SaveCharactersMarkedForDeletion(TStream& aStream) const {
    // The number of matching characters is not known until the loop ends, so a zero is written
    // first and replaced afterwards. The characters are stored from last to first.
    const int64_t countAt = aStream.Position();
    WriteUInt32BE(aStream, 0);
    uint32_t count = 0;
    for (qsizetype i = fCharacters->Count() - 1; i >= 0; --i) {
        const TCharacterContainer* character = fCharacters->Items(i);
        // Only characters whose glyph is flagged for undo are stored, and the count covers just
        // those.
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

void TFontContainer::LoadKerningPairsUndo(TStream& aStream) {
    fFeatureSet->LoadFromUndoStream(aStream);
}

void TFontContainer::SaveGlyphColorToStream(TStream& aStream) const {
    for (const TGlyphContainer* glyph : fGlyphs) {
        // Glyphs follow each other in font order without an index. The reader is told from outside
        // how many there are.
        WriteInteger(aStream, int32_t(glyph->ColorGlyphs().Count()));
        for (const TColorGlyph* layer : glyph->ColorGlyphs()) {
            WriteInteger(aStream, layer->Glyph()->GlyphIndex());
            WriteInteger(aStream, layer->PaletteEntryIndex());
        }
    }
}

void TFontContainer::LoadGlyphColorFromStream(TStream& aStream, int32_t aGlyphCount) {
    // Stops at the smaller of the stored glyph count and the glyphs the font has now, so no glyph
    // beyond the list is touched.
    for (int32_t g = 0; g < aGlyphCount && g < Count(); ++g) {
        TColorGlyphs& layers = Items(g)->ColorGlyphs();
        layers.Clear();
        const int32_t count = ReadInteger(aStream);
        CheckCount(aStream, count, 8, "colour layer count");
        for (int32_t i = 0; i < count; ++i) {
            const int32_t glyphIndex = ReadInteger(aStream);
            const int32_t entry = ReadInteger(aStream);
            // The two numbers are read before the test, so a layer that is left out does not put
            // the reading out of step.
            if (ValidGlyphId(glyphIndex) && ValidPaletteId(entry))
                layers.Add(Items(glyphIndex), entry);
        }
    }
}

void TFontContainer::SaveGlyphColorSVGToStream(TStream& aStream) const {
    // One document per glyph in font order, empty ones included, so that each document's place
    // tells its glyph.
    for (const TGlyphContainer* glyph : fGlyphs)
        WriteMemoryStreamBE(aStream, glyph->ColorSVGDocument());
}

void TFontContainer::LoadGlyphColorSVGFromStream(TStream& aStream, int32_t aGlyphCount) {
    for (int32_t g = 0; g < aGlyphCount && g < Count(); ++g)
        ReadMemoryStreamBE(aStream, Items(g)->ColorSVGDocument());
}

// --- the whole font ---------------------------------------------------------------------

void TFontContainer::SaveToProjectStreamEx(TStream& aStream) {
    // Writes the header with empty slots and then the blocks, each of which fills its own slot.
    // Slots for font names and the master note are not filled here and stay 0, which the loader
    // takes as absent.
    const int64_t start = aStream.Position();
    WriteInteger(aStream, kProjectVersion);
    WriteLongWord(aStream, fFontId);
    WriteBoolean(aStream, fIsSymbol);
    WriteBoolean(aStream, fIncludesVertical);
    WriteWord(aStream, 0);
    std::array<int64_t, kBlockCount> offsetSlots{};
    for (int64_t& slot : offsetSlots)
        slot = ReserveOffset(aStream);
    // Notes the position first and then writes, so a slot holds the place where its block begins.
    // No block length is stored.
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
    block(bGlyphOutlines, [&] { SaveGlyphOutlinesToProjectStream(aStream); });
    block(bCharacters, [&] { SaveCharactersToStream(aStream); });
    block(bLayout, [&] { fFeatureSet->SaveToProjectStreamEx(aStream); });
    block(bUniVarSequences, [&] { fUniVarSequences->SaveToStream(aStream); });
    block(bGasp, [&] { fGaspRanges->SaveToStream(aStream); });
    block(bUnknownTables, [&] { fUnknownTables->SaveToStream(aStream); });
    block(bHintingTables, [&] { fHintingTables->SaveToStream(aStream); });
    // Without variable fonts the slot stays 0 and the loader skips the block.
    if (fVariableFonts->Count() > 0)
        block(bVariableFonts, [&] { fVariableFonts->SaveToStream(aStream); });
}

void TFontContainer::LoadFromProjectStreamEx(TStream& aBaseStream) {
    // All reads below go through the strict view, so a stream that is cut short raises instead of
    // loading as zeros.
    TStrictReader aStream(aBaseStream);
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 12);
    const int32_t version = ReadInteger(aStream);
    const uint32_t fontId = ReadLongWord(aStream);
    const bool isSymbol = ReadBoolean(aStream);
    const bool includesVertical = ReadBoolean(aStream);
    ReadWord(aStream);
    // Older projects have 16 slots, so their first block can begin at 12 + 16 * 4 = 76 instead of
    // 80. The missing slot stays 0 in the array and counts as absent.
    const int blocks = version >= 19 ? kBlockCount : kBlockCount - 1;
    CheckAvailable(aStream, int64_t(blocks) * 4);
    std::array<int32_t, kBlockCount> offsets{};
    for (int i = 0; i < blocks; ++i) {
        offsets[size_t(i)] = ReadInteger(aStream);
        const int32_t offset = offsets[size_t(i)];
        // 0 marks an absent block. Any other offset must lie behind the header and within the
        // stream. All of this is checked before ClearAll, so a bad header raises while the font
        // still has its old content.
        if (offset != 0 && (offset < 12 + blocks * 4 || start + offset > aStream.Size()))
            RaiseBadProjectData("block offset");
    }
    const auto at = [&](TBlock aBlock) {
        SeekChecked(aStream, start, offsets[aBlock], "block offset");
    };
    BeginUpdate();
    try {
        ClearAll();
        fFontId = fontId;
        fIsSymbol = isSymbol;
        fIncludesVertical = includesVertical;
        at(bAxes);
        fVariationAxes->LoadFromProjectStream(aStream);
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
        // The palettes must come before the glyphs, because the glyph records drop or change
        // colour layers whose palette entry is not valid.
        at(bPalettes);
        ReadPalettes(aStream, *fPalettes, version >= 20);
        ResetPaletteSelection();
        at(bTags);
        fTags->LoadFromStream(aStream);
        at(bGlyphOutlines);
        LoadGlyphOutlinesFromStreamGY14(aStream);
        // Needs the glyphs to be loaded, since a mapping is added only for a glyph index that
        // exists.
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
            fFontMasters->DefaultMaster()->SetNote(ReadUnicodeString(aStream));
        }
        if (offsets[bVariableFonts] > 0) {
            at(bVariableFonts);
            fVariableFonts->LoadFromStream(aStream);
        }
        // The current layer and the selection have to be set anew to objects that were just
        // loaded.
        TFontMaster* master = fFontMasters->DefaultMaster();
        fLayerInstance->SetLayer(master);
        master->SetSelected(true);
        if (fVarInstances->Count() > 0) {
            TVarInstance* instance = nullptr;
            // Selects the instance at the default master's location, or the first one if none is
            // there. The test around it keeps First from being asked of an empty list.
            if (!fVarInstances->FindByCoordinates(master->Coordinates(), instance))
                instance = fVarInstances->First();
            instance->SetSelected(true);
        }
    } catch (...) {
        // Closes the update before the exception goes on to the caller.
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

}  // namespace qm
