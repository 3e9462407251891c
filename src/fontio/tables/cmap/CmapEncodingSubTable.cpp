/*
 * Edits and searches the character mappings and variation sequences of one cmap subtable, leaving
 * the byte layout to ReadCmapSubTable and WriteCmapSubTable. Both lists hold glyph indexes, so
 * deleting, inserting or swapping a glyph has to renumber the two together. Lookups scan the
 * mappings in list order, so the first match wins and the cost grows with the list.
 */
#include "fontio/tables/cmap/CmapEncodingSubTable.h"

#include <QByteArray>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/tables/cmap/CmapSubTableFormats.h"
#include "rtl/Streams.h"

namespace qm {

void TCmapEncodingSubTable::LoadFromStream(TStream& aStream, uint32_t aNumberOfGlyphs,
                                           int64_t aMaxMappings) {
    const QByteArray bytes = aStream.ReadAll();
    TByteReader table(bytes);
    ReadCmapSubTable(*this, table, 0, aNumberOfGlyphs, aMaxMappings);
}

void TCmapEncodingSubTable::Assign(const TCmapEncodingSubTable& aSource) {
    // The copy holds what the source's format can express: a format 4 source, for instance, loses
    // its codes above 0xFFFE. The position goes back to 0 because reading starts at the format
    // word. Language is set again afterwards since format 14 has no field for it and the 16-bit
    // formats store only its low half.
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    stream.SetPosition(0);
    LoadFromStream(stream, 0);
    FSubTableFormat = aSource.FSubTableFormat;
    FSubTableLanguage = aSource.FSubTableLanguage;
}

void TCmapEncodingSubTable::Clear() {
    CharacterToGlyphIndexMappings.Clear();
    fUnicodeVariationSequences.Clear();
}

int32_t TCmapEncodingSubTable::GetGlyphIndex(int32_t aCharacter) const {
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.Character == aCharacter) return m.GlyphIndex;
    return -1;
}

bool TCmapEncodingSubTable::GlyphHasMappings(int32_t aGlyphIndex) const {
    return GlyphsFirstMapping(aGlyphIndex) >= 0;
}

int32_t TCmapEncodingSubTable::GlyphsFirstMapping(int32_t aGlyphIndex) const {
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex == aGlyphIndex) return m.Character;
    return -1;
}

bool TCmapEncodingSubTable::IsEmpty() const {
    // Both lists count, because a format 14 subtable holds sequences and no mappings.
    return CharacterToGlyphIndexMappings.Count() == 0 && fUnicodeVariationSequences.Count() == 0;
}

bool TCmapEncodingSubTable::SupportsSupplementaryPlanes() const {
    return FSubTableFormat == 12 || FSubTableFormat == 13;
}

bool TCmapEncodingSubTable::HasCharacterInUnicodeRange(int32_t aStart, int32_t aEnd) const {
    for (const auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex != 0 && m.Character >= aStart && m.Character <= aEnd) return true;
    return false;
}

void TCmapEncodingSubTable::RemoveAbove64K() {
    CharacterToGlyphIndexMappings.RemoveIf(
        [](const TCharacterToGlyphIndexMapping& m) { return m.Character > 0xFFFF; });
}

void TCmapEncodingSubTable::ConvertFromMacToMicrosoftUnicodeBMPOnly() {
    // Filters and converts in one pass: a pair that stays has its Mac Roman code replaced by the
    // Unicode one. Pairs to glyph 0 and codes for which MacRomanToUnicode gives a negative value
    // are dropped.
    CharacterToGlyphIndexMappings.RemoveIf([](TCharacterToGlyphIndexMapping& m) {
        if (m.GlyphIndex == 0) return true;
        const int32_t unicode = MacRomanToUnicode(m.Character);
        if (unicode < 0) return true;
        m.Character = unicode;
        return false;
    });
}

void TCmapEncodingSubTable::DeleteCharacterValue(int32_t aGlyphIndex, int32_t aCharacter) {
    CharacterToGlyphIndexMappings.RemoveIf([&](const TCharacterToGlyphIndexMapping& m) {
        return m.GlyphIndex == aGlyphIndex && m.Character == aCharacter;
    });
}

void TCmapEncodingSubTable::AddCharacterToGlyphIndexMappings(int32_t aGlyphIndex,
                                                             int32_t aCharacter) {
    CharacterToGlyphIndexMappings.Add(aCharacter, uint16_t(aGlyphIndex));
}

void TCmapEncodingSubTable::DeleteGlyphMappings(int32_t aGlyphIndex) {
    // Removal has to come before the renumbering. When glyph 5 is deleted, glyph 6 becomes 5; in
    // the other order its mappings would be removed as well.
    CharacterToGlyphIndexMappings.RemoveIf(
        [&](const TCharacterToGlyphIndexMapping& m) { return m.GlyphIndex == aGlyphIndex; });
    for (auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex > aGlyphIndex) --m.GlyphIndex;
    auto& seqs = fUnicodeVariationSequences.Items();
    std::erase_if(seqs, [&](const TVariationSequence& q) { return q.GlyphIndex == aGlyphIndex; });
    for (auto& q : seqs)
        if (q.GlyphIndex > aGlyphIndex) --q.GlyphIndex;
}

void TCmapEncodingSubTable::InsertGlyphMappings(int32_t aGlyphIndex) {
    for (auto& m : CharacterToGlyphIndexMappings)
        if (m.GlyphIndex >= aGlyphIndex) ++m.GlyphIndex;
    // Negative indexes mark default sequences, not glyphs, so they are left as they are.
    for (auto& q : fUnicodeVariationSequences.Items())
        if (q.GlyphIndex >= 0 && q.GlyphIndex >= aGlyphIndex) ++q.GlyphIndex;
}

void TCmapEncodingSubTable::Swap(int32_t aGlyph1, int32_t aGlyph2) {
    // Works on the old value alone, so one pass exchanges both glyphs without a temporary index.
    auto swapped = [&](int32_t g) { return g == aGlyph1 ? aGlyph2 : g == aGlyph2 ? aGlyph1 : g; };
    for (auto& m : CharacterToGlyphIndexMappings)
        m.GlyphIndex = uint16_t(swapped(m.GlyphIndex));
    for (auto& q : fUnicodeVariationSequences.Items())
        if (q.GlyphIndex >= 0) q.GlyphIndex = swapped(q.GlyphIndex);
}

bool TCmapEncodingSubTable::RemoveInvalidMappings(int32_t aNumberOfGlyphs) {
    // Valid indexes run from 0 to aNumberOfGlyphs - 1. Each dropped mapping gives a warning,
    // dropped sequences give none, and the result is true when either list lost something.
    const qsizetype removed =
        CharacterToGlyphIndexMappings.RemoveIf([&](const TCharacterToGlyphIndexMapping& m) {
            if (m.GlyphIndex < aNumberOfGlyphs) return false;
            TWarningCollector::AddFmt(
                QStringLiteral("[fixed] TCmapEncodingSubTable with FSubTableFormat %d has illegal "
                               "mapping from glyph index %d to character %d."),
                {int(FSubTableFormat), int(m.GlyphIndex), int(m.Character)});
            return true;
        });
    const auto removedSequences =
        std::erase_if(fUnicodeVariationSequences.Items(),
                      [&](const TVariationSequence& q) { return q.GlyphIndex >= aNumberOfGlyphs; });
    return removed > 0 || removedSequences > 0;
}

void TCmapEncodingSubTable::SaveToStream(TStream& aStream) const {
    WriteCmapSubTable(aStream, *this);
}

bool TCmapEncodingSubTable::Format4Overflows() const {
    return CmapFormat4Overflows(*this);
}

}  // namespace qm
