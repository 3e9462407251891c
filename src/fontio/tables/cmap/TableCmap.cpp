/*
 * Reads, holds and writes the character to glyph mappings of a font's cmap table, as a list of
 * subtables looked up by platform and encoding. Loading walks the encoding records, lets
 * ReadCmapSubTable decode each subtable under a shared mapping budget, then turns double-byte code
 * page characters into Unicode. Saving does the reverse conversion and writes identical subtables
 * once. Code between the two therefore sees Unicode in those subtables, not the codes stored in
 * the font. FInitialNumGlyphs has to be set before each load that should check glyph indices.
 */
#include "fontio/tables/cmap/TableCmap.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

#include "core/GarbageCollector.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/codepages/DoubleByteCodePages.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontio/tables/cmap/CmapSubTableFormats.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Subtables of these encodings hold codes of a double-byte code page.
int DoubleByteCodePageOf(uint16_t aPlatformID, uint16_t aEncodingID) {
    // Zero means the characters need no conversion, which is the result for any platform other
    // than 3.
    return aPlatformID == 3 ? WindowsEncodingCodePage(aEncodingID) : 0;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// TCmapMappingTable

TCmapEncodingTableEntry* TCmapMappingTable::Add(uint16_t aPlatformID, uint16_t aEncodingID,
                                                uint16_t aFormat) {
    // Keeps the list ordered by platform, then encoding. An equal pair does not stop the scan, so
    // a repeated pair goes behind the earlier one. With (0,3) and (3,1) present, (1,0) lands at
    // index 1.
    qsizetype at = 0;
    while (at < EncodingTableEntries.Count()) {
        const TCmapEncodingTableEntry* e = EncodingTableEntries[at];
        if (e->PlatFormID > aPlatformID ||
            (e->PlatFormID == aPlatformID && e->PlatformSpecificEncodingID > aEncodingID))
            break;
        ++at;
    }
    auto entry = std::make_unique<TCmapEncodingTableEntry>(
        aPlatformID, aEncodingID, std::make_unique<TCmapEncodingSubTable>(aFormat));
    // Taken before the move empties the unique_ptr. The list owns the entry, so the returned
    // pointer is good only while the entry stays in it.
    TCmapEncodingTableEntry* raw = entry.get();
    EncodingTableEntries.Insert(at, std::move(entry));
    return raw;
}

void TCmapMappingTable::AddMapping(uint16_t aPlatformID, uint16_t aEncodingID, int32_t aCharacter,
                                   uint16_t aGlyphIndex) {
    TCmapEncodingTableEntry* entry = Find(aPlatformID, aEncodingID);
    // The first mapping for an unknown pair creates its subtable, in format 4.
    if (entry == nullptr)
        entry = EncodingTableEntries.AddNew<TCmapEncodingTableEntry>(
            aPlatformID, aEncodingID, std::make_unique<TCmapEncodingSubTable>(4));
    entry->CmapEncodingSubTable->AddCharacterToGlyphIndexMappings(aGlyphIndex, aCharacter);
}

TCmapEncodingTableEntry* TCmapMappingTable::Find(uint16_t aPlatformID, uint16_t aEncodingID) const {
    // Searching from the end returns the last entry in the list when a pair occurs more than once.
    for (qsizetype i = EncodingTableEntries.Count() - 1; i >= 0; --i) {
        TCmapEncodingTableEntry* e = EncodingTableEntries[i];
        if (e->PlatFormID == aPlatformID && e->PlatformSpecificEncodingID == aEncodingID) return e;
    }
    return nullptr;
}

// Each entry is handed over to the collector, so pointers obtained from Add or Find must not be
// used after this.
void TCmapMappingTable::Clear() {
    // Large maps are freed on the collector's thread.
    while (EncodingTableEntries.Count() > 0)
        TGarbageCollector::Collect(
            EncodingTableEntries.ExtractAt(EncodingTableEntries.Count() - 1));
}

// -----------------------------------------------------------------------------------------
// TTableCmap

TTableCmap::TTableCmap(const TTag& aTableTag)
    : TFontTable(aTableTag), fCmapMappingTable(std::make_unique<TCmapMappingTable>()) {
    CheckTableTag(aTableTag, "cmap", "TTableCmap");
}

TTableCmap::~TTableCmap() = default;

// Drops the subtables only; FTableVersionNumber keeps its value.
void TTableCmap::Clear() {
    fCmapMappingTable->Clear();
}

void TTableCmap::LoadFromStream(TStream& aStream) {
    Clear();
    const QByteArray bytes = aStream.ReadAll();
    TByteReader view(bytes);
    const uint32_t numGlyphs = FInitialNumGlyphs;
    // The glyph count serves one load. Resetting it here, before the early return, keeps a later
    // load from checking against another font's count.
    FInitialNumGlyphs = 0;
    if (!view.HasAt(0, 4)) {
        TWarningCollector::Add(QStringLiteral("cmap table is too short; no mapping read."));
        return;
    }
    FTableVersionNumber = view.U16At(0);
    int numTables = view.U16At(2);
    // A record takes 8 bytes after the 4-byte header. A 20-byte table that counts 3 records would
    // need 28 bytes, so the count drops to (20 - 4) / 8 = 2.
    if (!view.HasAt(4, 8 * int64_t(numTables))) {
        TWarningCollector::Add(
            QStringLiteral("cmap table holds fewer encoding records than it counts."));
        numTables = int((view.Size() - 4) / 8);
    }
    int64_t budget = kMaxTableMappings;
    // Encoding records often share a subtable (Unicode and Windows Unicode):
    // one read at the same offset with the same budget gives the same
    // mappings and warnings, so a copy of the first read stands in for the
    // others. Only a read nothing changed afterwards is kept for that.
    struct TRead {
        uint32_t Offset;
        int64_t Budget;
        // Points into the live list. Later inserts move only the owning pointers, not the subtable
        // itself.
        const TCmapEncodingSubTable* Sub;
        QStringList Warnings;
    };
    std::vector<TRead> reads;
    for (int i = 0; i < numTables; ++i) {
        const uint16_t platform = view.U16At(4 + 8 * i);
        const uint16_t encoding = view.U16At(6 + 8 * i);
        const uint32_t offset = view.U32At(8 + 8 * i);
        // The first record of a pair wins, except on platform 1, where subtables for the same
        // encoding may differ by language.
        if (platform != 1 && fCmapMappingTable->Find(platform, encoding) != nullptr) {
            TWarningCollector::AddFmt(
                QStringLiteral("CmapEncodingSubTable with PlatFormID %d and "
                               "PlatformSpecificEncodingID %d already exists"),
                {int(platform), int(encoding)});
            continue;
        }
        TCmapEncodingSubTable& sub =
            *fCmapMappingTable->Add(platform, encoding, 4)->CmapEncodingSubTable;
        // The budget is part of the match below because a smaller one can end the read earlier and
        // give other mappings.
        const int64_t subBudget = std::min(budget, TCmapEncodingSubTable::kMaxSubtableMappings);
        const auto same = std::find_if(reads.begin(), reads.end(), [&](const TRead& r) {
            return r.Offset == offset && r.Budget == subBudget;
        });
        if (same != reads.end()) {
            sub = *same->Sub;
            TWarningCapture::Replay(same->Warnings);
        } else {
            QStringList warnings;
            try {
                // The capture ends with the try block, also when an exception leaves it, so the
                // replay that follows reaches the outer collector.
                TWarningCapture capture(warnings);
                ReadCmapSubTable(sub, view, offset, numGlyphs, subBudget);
            } catch (...) {
                // A read that fails still reports what it found before.
                TWarningCapture::Replay(warnings);
                throw;
            }
            TWarningCapture::Replay(warnings);
            // Code page conversion and the language reset below both change the subtable, so only
            // one that escapes both still equals its raw read.
            if (DoubleByteCodePageOf(platform, encoding) == 0 && sub.SubTableLanguage() == 0)
                reads.push_back({offset, subBudget, &sub, std::move(warnings)});
        }
        // Copies are charged like real reads, and before unconvertible codes are dropped, so many
        // records sharing one large subtable still use up the budget.
        budget -= sub.GetCount() + sub.UnicodeVariationSequences().Count();

        if (const int codePage = DoubleByteCodePageOf(platform, encoding)) {
            // The predicate also edits: a kept mapping gets its Unicode character in place, and
            // one without a Unicode value is removed.
            sub.CharacterToGlyphIndexMappings.RemoveIf([&](TCharacterToGlyphIndexMapping& m) {
                const int32_t unicode = CodePageCharToUnicode(m.Character, uint32_t(codePage));
                if (unicode < 0) return true;
                m.Character = unicode;
                return false;
            });
        }
        // The language survives only on platform 1 with an encoding other than 0. Each warning is
        // built before the reset so that it reports the value found.
        if (sub.SubTableLanguage() != 0) {
            if (platform == 1 && encoding == 0) {
                TWarningCollector::AddFmt(
                    QStringLiteral("cmap. The Macintosh Roman subtable has a non-zero language "
                                   "value. PID %d PSEID %d LV %d"),
                    {int(platform), int(encoding), int64_t(sub.SubTableLanguage())});
                sub.SetSubTableLanguage(0);
            } else if (platform != 1) {
                TWarningCollector::AddFmt(
                    QStringLiteral("cmap. A non-mac subtable has a non-zero language value. PID "
                                   "%d PSEID %d LV %d"),
                    {int(platform), int(encoding), int64_t(sub.SubTableLanguage())});
                sub.SetSubTableLanguage(0);
            }
        }
    }
}

// Subtables are built in memory first, because the records that precede them need their offsets.
void TTableCmap::SaveToStream(TStream& aStream) {
    const auto& entries = fCmapMappingTable->EncodingTableEntries;
    const auto count = qsizetype(entries.Count());
    std::vector<QByteArray> blobs;
    std::vector<uint32_t> offsets;
    int64_t next = 4 + 8 * int64_t(count);
    for (const TCmapEncodingTableEntry* entry : entries) {
        const TCmapEncodingSubTable& source = *entry->CmapEncodingSubTable;
        TMemoryStream written;
        if (const int codePage =
                DoubleByteCodePageOf(entry->PlatFormID, entry->PlatformSpecificEncodingID)) {
            // The conversion works on a temporary, leaving the loaded subtable in Unicode. Format,
            // language and mappings are carried over, but variation sequences are not.
            TCmapEncodingSubTable converted(source.SubTableFormat());
            converted.SetSubTableLanguage(source.SubTableLanguage());
            for (const auto& m : source.CharacterToGlyphIndexMappings) {
                // Characters outside the BMP, and those the code page cannot express, are left
                // out.
                if (m.Character < 0 || m.Character > 0xFFFF) continue;
                const int32_t code = UnicodeToCodePageChar(m.Character, uint32_t(codePage));
                if (code >= 0) converted.CharacterToGlyphIndexMappings.Add(code, m.GlyphIndex);
            }
            converted.SaveToStream(written);
        } else {
            source.SaveToStream(written);
        }
        QByteArray bytes = written.Bytes();
        uint32_t offset = uint32_t(next);
        // A repeat takes the offset of the first equal subtable and leaves an empty blob, which
        // adds nothing to the next offset. Three entries A, A, B with A 100 bytes long get offsets
        // 28, 28 and 128.
        for (size_t k = 0; k < blobs.size(); ++k) {
            if (!blobs[k].isEmpty() && blobs[k] == bytes) {
                offset = offsets[k];
                bytes.clear();
                break;
            }
        }
        next += bytes.size();
        blobs.push_back(bytes);
        offsets.push_back(offset);
    }
    WriteUInt16BE(aStream, FTableVersionNumber);
    WriteUInt16BE(aStream, uint16_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        WriteUInt16BE(aStream, entries[i]->PlatFormID);
        WriteUInt16BE(aStream, entries[i]->PlatformSpecificEncodingID);
        WriteUInt32BE(aStream, offsets[size_t(i)]);
    }
    // Must follow the order in which the offsets were assigned.
    for (const QByteArray& bytes : blobs)
        if (!bytes.isEmpty()) aStream.WriteBytes(bytes);
}

// Not a pure query: it deletes subtables that are empty, so pointers to those entries become
// invalid. Going backwards keeps the remaining indices right after each deletion.
bool TTableCmap::IsEmpty() {
    auto& entries = fCmapMappingTable->EncodingTableEntries;
    for (qsizetype i = entries.Count() - 1; i >= 0; --i)
        if (entries[i]->CmapEncodingSubTable->IsEmpty()) entries.Delete(i);
    return entries.Count() == 0;
}

}  // namespace qm
