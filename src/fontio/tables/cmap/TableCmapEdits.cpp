// The edits and queries of the character map that the font model uses: glyphs
// inserted, deleted and swapped, characters added, platforms changed, the
// per-glyph mapping records of undo and copy.
#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The highest code point Unicode allows. It sizes the flag vector in AddFullMapsForFormat4Overflow
// and bounds the codes that may index it.
constexpr int32_t kLastCodePoint = 0x10FFFF;

}  // namespace

qsizetype TTableCmap::GetNumberOfEncodingTables() const {
    return fCmapMappingTable->EncodingTableEntries.Count();
}

// Packs the pair into one number: platform 3 with encoding 10 gives 0x000A0003. The entry is used
// without a null test, so aIndex must name an existing entry.
uint32_t TTableCmap::GetEncodingEntry(qsizetype aIndex) const {
    const TCmapEncodingTableEntry* e = GetCmapEncodingTableEntry(aIndex);
    return (uint32_t(e->PlatformSpecificEncodingID) << 16) | e->PlatFormID;
}

TCmapEncodingTableEntry* TTableCmap::GetCmapEncodingTableEntry(qsizetype aIndex) const {
    return fCmapMappingTable->EncodingTableEntries[aIndex];
}

TCmapEncodingTableEntry* TTableCmap::GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                                     uint16_t aEncodingID) const {
    return fCmapMappingTable->Find(aPlatformID, aEncodingID);
}

// The result is borrowed from the entry, which keeps ownership. It is nullptr when the pair is
// absent, and the lookups below turn that into their "not found" answer.
TCmapEncodingSubTable* TTableCmap::GetCmapEncodingSubTable(uint16_t aPlatformID,
                                                           uint16_t aEncodingID) const {
    TCmapEncodingTableEntry* e = fCmapMappingTable->Find(aPlatformID, aEncodingID);
    return e ? e->CmapEncodingSubTable.get() : nullptr;
}

// Chooses the subtable format from the pair: (0, 4) and (3, 10) get format 12, (0, 5) gets 14, and
// other encodings of platforms 0 and 3 get 4. Any other platform keeps format 0, so (1, 0) becomes
// a format 0 subtable.
TCmapEncodingTableEntry* TTableCmap::AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    uint16_t format = 0;
    if (aPlatformID == 0)
        format = aEncodingID == 4 ? 12 : aEncodingID == 5 ? 14 : 4;
    else if (aPlatformID == 3)
        format = aEncodingID == 10 ? 12 : 4;
    return fCmapMappingTable->Add(aPlatformID, aEncodingID, format);
}

// Calls Add directly because AddNewPlatform would give (3, 10) format 12. Format 13 maps a whole
// range of codes to one glyph.
void TTableCmap::AddForLastResort() {
    fCmapMappingTable->Add(3, 10, 13);
}

void TTableCmap::DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    auto& entries = fCmapMappingTable->EncodingTableEntries;
    // Walks backwards so that a deletion does not shift entries still to be visited. The loop goes
    // on after a match, so every entry with this pair is removed, not just the last one that Find
    // would return.
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        if (entries[i]->PlatFormID == aPlatformID &&
            entries[i]->PlatformSpecificEncodingID == aEncodingID)
            entries.Delete(i);
}

// Characters are 16 bits wide here, so codes above 0xFFFF cannot be added this way; AddCharacterEx
// takes those.
void TTableCmap::Add(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aCharacter,
                     uint16_t aGlyphIndex) {
    fCmapMappingTable->AddMapping(aPlatformID, aEncodingID, aCharacter, aGlyphIndex);
}

// Maps one code point to a glyph in the subtables that already exist and creates none. The Mac
// code is worked out once before the loop; while it stays -1, platform 1 subtables are left alone.
void TTableCmap::AddCharacterEx(int32_t aGlyphIndex, int32_t aCodePoint, bool aIsUnicodeFont) {
    int32_t mac = -1;
    if (aIsUnicodeFont) {
        // These control codes serve as their own Mac codes and bypass the conversion table.
        if (aCodePoint == 0 || aCodePoint == 8 || aCodePoint == 9 || aCodePoint == 13 ||
            aCodePoint == 29)
            mac = aCodePoint;
        else
            mac = UnicodeToMacRoman(aCodePoint);
    } else if (aCodePoint >= 0xF000 && aCodePoint <= 0xF0FF) {
        // In a symbol font, 0xF041 becomes Mac code 0x41, while subtables of other platforms still
        // receive 0xF041 itself.
        mac = aCodePoint - 0xF000;
    }
    for (TCmapEncodingTableEntry* entry : fCmapMappingTable->EncodingTableEntries) {
        TCmapEncodingSubTable& sub = *entry->CmapEncodingSubTable;
        // Every platform 1 subtable gets the Mac Roman code, whatever its encoding ID.
        if (entry->PlatFormID == 1) {
            // Code 240 is the Apple logo, which no font of ours may claim.
            if (mac >= 0) sub.AddCharacterToGlyphIndexMappings(mac == 240 ? 0 : aGlyphIndex, mac);
        } else if (aCodePoint <= 0xFFFF || sub.SupportsSupplementaryPlanes()) {
            // A code above 0xFFFF, such as 0x1F600, reaches only subtables that support
            // supplementary planes; the others are skipped without an error.
            sub.AddCharacterToGlyphIndexMappings(aGlyphIndex, aCodePoint);
        }
    }
}

// The size of the code alone picks the subtable: 0x41 is looked up only in (3, 1) and 0x1F600 only
// in (3, 10). Neither stands in for the other, and a missing one gives -1.
int32_t TTableCmap::GetGlyphIndexFromUnicodeCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub =
        aValue > 0xFFFF ? GetCmapEncodingSubTable(3, 10) : GetCmapEncodingSubTable(3, 1);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

// Takes the code without its 0xF000 base: 0x41 is looked up as 0xF041.
// GetFirstSymbolCharMappingFromGlyphIndex takes the base off again.
int32_t TTableCmap::GetGlyphIndexFromSymbolCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
    return sub ? sub->GetGlyphIndex(aValue + 0xF000) : -1;
}

int32_t TTableCmap::GetGlyphIndexFromMacCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(1, 0);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

// aGlyphIndex is input as well as output: on entry it holds the lowest glyph index to accept, so
// callers must set it. If a character maps to glyph 5 and then to glyph 9, a start value of 0
// yields 5 and a start value of 6 yields 9. The first match in list order wins, and on false the
// argument is unchanged.
bool TTableCmap::GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aEncodingID,
                                              int32_t& aGlyphIndex, int32_t aCharacter) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(aPlatformID, aEncodingID);
    if (sub == nullptr) return false;
    for (const auto& m : sub->CharacterToGlyphIndexMappings) {
        if (m.Character == aCharacter && m.GlyphIndex >= aGlyphIndex) {
            aGlyphIndex = m.GlyphIndex;
            return true;
        }
    }
    return false;
}

int32_t TTableCmap::GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const {
    const int32_t unicode = StandardEncodingToUnicode(aCode);
    if (unicode < 0) return -1;
    const int32_t glyph = GetGlyphIndexFromUnicodeCharMapping(unicode);
    // Glyph 0 also counts as an answer here; the Mac subtable is consulted only after a negative
    // result.
    if (glyph >= 0) return glyph;
    const int32_t mac = UnicodeToMacRoman(unicode);
    return mac >= 0 ? GetGlyphIndexFromMacCharMapping(mac) : -1;
}

int32_t TTableCmap::GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 1);
    return sub ? sub->GlyphsFirstMapping(aGlyphIndex) : -1;
}

int32_t TTableCmap::GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
    if (sub == nullptr) return -1;
    const int32_t code = sub->GlyphsFirstMapping(aGlyphIndex);
    // 0xF041 is returned as 0x41. Codes below 0xF000 pass through unchanged, and so does a
    // negative result.
    return code >= 0xF000 ? code - 0xF000 : code;
}

// Finds the lowest and highest mapped codes with their glyphs, ignoring mappings to glyph 0. With
// nothing mapped, both codes are 0 and both glyphs -1. All four outputs share one type, and
// aLastGlyph comes before aFirstGlyph, so a swapped argument would still compile.
void TTableCmap::GetMinMaxIndexValues(int32_t& aFirst, int32_t& aLast, int32_t& aLastGlyph,
                                      int32_t& aFirstGlyph) const {
    aFirst = 0;
    aLast = 0;
    aFirstGlyph = -1;
    aLastGlyph = -1;
    // Shared by the visits, so the range spans both subtables. Without it the initial aFirst of 0
    // would beat every real code and never be replaced.
    bool any = false;
    auto visit = [&](const TCmapEncodingSubTable* sub) {
        if (sub == nullptr) return;
        for (const auto& m : sub->CharacterToGlyphIndexMappings) {
            if (m.GlyphIndex == 0) continue;
            // With 0x20 mapped to glyph 3 and 0x7E to glyph 97, the first pair becomes 0x20 and 3,
            // the last 0x7E and 97. The strict comparisons keep the earlier mapping when an
            // extreme code occurs twice.
            if (!any || m.Character < aFirst) {
                aFirst = m.Character;
                aFirstGlyph = m.GlyphIndex;
            }
            if (!any || m.Character > aLast) {
                aLast = m.Character;
                aLastGlyph = m.GlyphIndex;
            }
            any = true;
        }
    };
    const TCmapEncodingSubTable* bmp = GetCmapEncodingSubTable(3, 0);
    // An existing (3, 0) subtable takes the place of (3, 1) even when it has no mappings.
    visit(bmp ? bmp : GetCmapEncodingSubTable(3, 1));
    visit(GetCmapEncodingSubTable(3, 10));
}

namespace {

// The mappings of the Mac Roman subtable as (Mac code, Unicode, glyph), glyph 0
// and codes without a Unicode equivalent left out.
template <typename F>
void ForEachMacMapping(const TCmapEncodingSubTable* aMac, F aVisit) {
    // Callers may pass a null subtable, which visits nothing. aVisit runs while this list is being
    // walked, so it must not add to or remove from the same subtable.
    if (aMac == nullptr) return;
    for (const auto& m : aMac->CharacterToGlyphIndexMappings) {
        if (m.GlyphIndex == 0) continue;
        // This filter also applies to callers that use only the Mac code, so symbol subtables lack
        // codes without a Unicode equivalent.
        const int32_t unicode = MacRomanToUnicode(m.Character);
        if (unicode >= 0) aVisit(m.Character, unicode, m.GlyphIndex);
    }
}

}  // namespace

// Rebuilds instead of converting: the source mappings are dropped and the new format 4 subtable is
// filled from (1, 0). Without a (1, 0) subtable, or with a destination other than (3, 0) or (3,
// 1), it stays empty.
void TTableCmap::ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID,
                                uint16_t aDestEncodingID) {
    // Must come before Add: with equal source and destination IDs, the other order would delete
    // the new entry as well.
    DeletePlatform(aPlatformID, aSourceEncodingID);
    TCmapEncodingSubTable& dest =
        *fCmapMappingTable->Add(aPlatformID, aDestEncodingID, 4)->CmapEncodingSubTable;
    const bool toSymbol = aPlatformID == 3 && aDestEncodingID == 0;
    const bool toUnicode = aPlatformID == 3 && aDestEncodingID == 1;
    ForEachMacMapping(GetCmapEncodingSubTable(1, 0),
                      [&](int32_t mac, int32_t unicode, uint16_t glyph) {
                          // Mac code 0x8A, Unicode 0x00E4, is stored as 0xF08A in a symbol
                          // subtable and as 0x00E4 in a Unicode one.
                          if (toSymbol)
                              dest.AddCharacterToGlyphIndexMappings(glyph, mac + 0xF000);
                          else if (toUnicode)
                              dest.AddCharacterToGlyphIndexMappings(glyph, unicode);
                      });
}

// Refills the existing (3, 0) entry in place, where ChangePlatform makes a new one. The check
// comes before any change, so a missing entry raises with the table untouched; without Mac
// mappings the symbol subtable ends up empty.
void TTableCmap::CopyFromMacintoshRomanToSymbol() {
    TCmapEncodingSubTable* symbol = GetCmapEncodingSubTable(3, 0);
    if (symbol == nullptr) RaiseFontException(QStringLiteral("cmap has no (3, 0) subtable"));
    symbol->Clear();
    symbol->SetSubTableFormat(4);
    ForEachMacMapping(GetCmapEncodingSubTable(1, 0), [&](int32_t mac, int32_t, uint16_t glyph) {
        symbol->AddCharacterToGlyphIndexMappings(glyph, mac + 0xF000);
    });
}

// All subtables refer to the same glyph order, so this method, InsertGlyphMappings and Swap each
// go through every entry. One left out would keep codes that point to the old numbering.
void TTableCmap::DeleteGlyphMappings(int32_t aGlyphIndex) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->DeleteGlyphMappings(aGlyphIndex);
}

void TTableCmap::InsertGlyphMappings(int32_t aGlyphIndex) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->InsertGlyphMappings(aGlyphIndex);
}

void TTableCmap::Swap(int32_t aGlyph1, int32_t aGlyph2) {
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        e->CmapEncodingSubTable->Swap(aGlyph1, aGlyph2);
}

bool TTableCmap::RemoveInvalidMappings(int32_t aNumberOfGlyphs) {
    bool any = false;
    // The call stands left of || so that it runs for each entry; the other way round,
    // short-circuiting would skip all subtables after the first that changed.
    for (TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries)
        any = e->CmapEncodingSubTable->RemoveInvalidMappings(aNumberOfGlyphs) || any;
    return any;
}

bool TTableCmap::AddFullMapsForFormat4Overflow() {
    // A copy, because a (0, 4) subtable can be both an overflowing source and a target; appending
    // to its list while walking it would be unsound.
    std::vector<TCharacterToGlyphIndexMapping> full;
    for (const TCmapEncodingTableEntry* e : fCmapMappingTable->EncodingTableEntries) {
        const bool unicode =
            e->PlatFormID == 0 || (e->PlatFormID == 3 && e->PlatformSpecificEncodingID == 1);
        if (unicode && e->CmapEncodingSubTable->Format4Overflows())
            for (const auto& m : e->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
                full.push_back(m);
    }
    // With no overflowing Unicode subtable nothing is created, so ordinary fonts gain no format 12
    // subtables.
    if (full.empty()) return false;
    bool changed = false;
    const std::pair<uint16_t, uint16_t> targets[] = {{0, 4}, {3, 10}};
    for (const auto& [platform, encoding] : targets) {
        TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(platform, encoding);
        if (sub == nullptr)
            sub = fCmapMappingTable->Add(platform, encoding, 12)->CmapEncodingSubTable.get();
        // One flag per code point, built afresh for each target, replaces a search of the mapping
        // list for every code.
        std::vector<bool> present(size_t(kLastCodePoint) + 1);
        for (const auto& m : sub->CharacterToGlyphIndexMappings)
            if (m.Character >= 0 && m.Character <= kLastCodePoint)
                present[size_t(m.Character)] = true;
        for (const auto& m : full) {
            // Existing mappings win: if the target maps 0x41 to glyph 7 and the overflowing
            // subtable maps it to 5, 7 stays.
            if (m.Character < 0 || m.Character > kLastCodePoint || present[size_t(m.Character)])
                continue;
            // Marks the code at once, so a second overflowing subtable holding the same code does
            // not add it twice.
            present[size_t(m.Character)] = true;
            sub->CharacterToGlyphIndexMappings.Add(m);
            changed = true;
        }
    }
    return changed;
}

// Writes for each entry, last to first, a 16-bit count and then that many 32-bit codes. Two codes
// in one subtable and none in another take 10 + 2 = 12 bytes. No platform or encoding is stored,
// so the record fits only the same entries in the same order.
void TTableCmap::SaveGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i) {
        std::vector<int32_t> codes;
        for (const auto& m : entries[i]->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
            if (m.GlyphIndex == aGlyphIndex) codes.push_back(m.Character);
        WriteWord(aStream, uint16_t(codes.size()));
        for (int32_t code : codes)
            WriteLongWord(aStream, uint32_t(code));
    }
}

// Must walk the entries in the same backward order as SaveGlyphMappingsToStream, or codes would
// land in the wrong subtable. The glyph index comes from the caller, so a record can be restored
// under a different index.
void TTableCmap::LoadGlyphMappingsFromStream(TStream& aStream, int32_t aGlyphIndex) {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i) {
        const uint16_t count = ReadWord(aStream);
        // Asks for 4 bytes per code before adding any for this entry, so a count of 3 needs 12.
        CheckAvailable(aStream, 4 * int64_t(count));
        for (int k = 0; k < count; ++k)
            entries[i]->CmapEncodingSubTable->AddCharacterToGlyphIndexMappings(
                aGlyphIndex, int32_t(ReadLongWord(aStream)));
    }
}

// Unlike SaveGlyphMappingsToStream, this names platform and encoding in every record, so the
// reader need not have the same entries. One count precedes all records of 8 bytes each: three
// mappings take 2 + 24 = 26 bytes.
void TTableCmap::SaveToOtherFontGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
    struct TRecord {
        uint16_t Platform, Encoding;
        uint32_t Code;
    };
    std::vector<TRecord> records;
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        for (const auto& m : entries[i]->CmapEncodingSubTable->CharacterToGlyphIndexMappings)
            if (m.GlyphIndex == aGlyphIndex)
                records.push_back({entries[i]->PlatFormID, entries[i]->PlatformSpecificEncodingID,
                                   uint32_t(m.Character)});
    WriteWord(aStream, uint16_t(records.size()));
    for (const TRecord& r : records) {
        WriteWord(aStream, r.Platform);
        WriteWord(aStream, r.Encoding);
        WriteLongWord(aStream, r.Code);
    }
}

}  // namespace qm
