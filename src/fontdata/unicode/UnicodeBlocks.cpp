/*
 * Keeps the list of Unicode blocks and decides from it whether a code point is defined. Loading
 * fills only the range and name of each block; CalculateBlockSizes then has to run with the
 * character names to set the counts, the last character and the flag that IsUndefinedCodepoint
 * relies on. Extend builds a list without gaps between its blocks, but its copies lose those
 * computed values apart from Size. The fixed blocks for symbol and legacy fonts live outside the
 * list, so searches by value in the list do not return them.
 */
#include "fontdata/unicode/UnicodeBlocks.h"

#include <QFileInfo>

#include "fontdata/unicode/UnicodeDataText.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "rtl/Streams.h"

namespace qm {

TUnicodeBlocks* UnicodeBlocks = nullptr;

namespace {

// LastChar, CharCount and HasKnownUnicodeNames keep their defaults here; CalculateBlockSizes fills
// them for blocks in the list.
std::unique_ptr<TUnicodeBlock> MakeBlock(int32_t aStart, int32_t aEnd, int32_t aSize,
                                         const QString& aName) {
    auto block = std::make_unique<TUnicodeBlock>();
    block->StartCode = aStart;
    block->EndCode = aEnd;
    block->Size = aSize;
    block->BlockName = aName;
    return block;
}

// "0000..007F; Basic Latin"; nullptr for comments and lines that cannot be read.
std::unique_ptr<TUnicodeBlock> ParseLine(QByteArrayView aLine) {
    if (!aLine.contains("..") || !aLine.contains(';')) return nullptr;
    QByteArrayView rest = aLine;
    const QByteArrayView first = ucd::Trim(ucd::ExtractField(rest, ".."));
    if (first.isEmpty() || first.startsWith('#')) return nullptr;
    const QByteArrayView last = ucd::Trim(ucd::ExtractField(rest, ';'));
    int32_t start, end;
    if (!ucd::TryHex(first, start) || !ucd::TryHex(last, end)) return nullptr;
    return MakeBlock(start, end, 0, ucd::ToString(ucd::Trim(rest)));
}

}  // namespace

void TUnicodeBlock::CalcSizeAndKnown() {
    // Large ranges may be recorded by their first and last characters only, so fewer than three
    // records cannot prove individual names; the three start codes are the private-use blocks.
    // With StartCode 0xF0000 and LastChar 0xFFFFD, CharCount is 65534. With no record at all, the
    // full range counts.
    if (Size < 3 || StartCode == 0xE000 || StartCode == 0xF0000 || StartCode == 0x100000) {
        HasKnownUnicodeNames = false;
        CharCount = LastChar > 0 ? LastChar - StartCode + 1 : EndCode - StartCode + 1;
    } else {
        CharCount = Size;
    }
}

TUnicodeBlocks::TUnicodeBlocks()
    : fSymbolUnicodeBlockBefore(MakeBlock(0, 0xEFFF, 0, QStringLiteral("Reserved"))),
      fSymbolUnicodeBlock(MakeBlock(0xF000, 0xF0FF, 224, QStringLiteral("Symbol"))),
      fSymbolUnicodeBlockAfter(MakeBlock(0xF100, 0xFFFF, 0, QStringLiteral("Reserved"))),
      fNonUnicodeBlock(MakeBlock(0, 255, 256, QStringLiteral("ANSI character set"))),
      fPRCBlock(MakeBlock(0, 0xFFFF, 24068, QStringLiteral("Simplified Chinese"))),
      fBig5Block(MakeBlock(0, 0xFFFF, 19849, QStringLiteral("Traditional Chinese"))),
      fWansungBlock(MakeBlock(0, 0xFFFF, 17364, QStringLiteral("Korean"))),
      fAdobeWestern2UnicodeBlock(MakeBlock(0, 244, 245, QStringLiteral("Adobe Western 2"))) {}

TUnicodeBlocks::~TUnicodeBlocks() = default;

void TUnicodeBlocks::LoadFromFile(const QString& aFileName) {
    if (!QFileInfo::exists(aFileName)) {
        Clear();
        return;
    }
    TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeBlocks::LoadFromStream(TStream& aData) {
    const QByteArray text = ucd::ReadText(aData);
    Clear();
    ucd::ForEachLine(text, [this](QByteArrayView aLine) {
        // Lines without a block are dropped; the rest keep their file order, which Extend depends
        // on to find gaps.
        if (std::unique_ptr<TUnicodeBlock> block = ParseLine(aLine)) Add(std::move(block));
    });
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlock(int64_t aValue) const {
    for (TUnicodeBlock* block : *this)
        if (block->Contains(aValue)) return block;
    return nullptr;
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrentBlock,
                                                      bool aIsSymbol) const {
    if (aIsSymbol) {
        // Zero lies in this block's range but is not matched, so a symbol font gets nullptr for
        // it.
        if (aValue >= 1 && aValue <= 0xEFFF) return fSymbolUnicodeBlockBefore.get();
        if (aValue >= 0xF000 && aValue <= 0xF0FF) return fSymbolUnicodeBlock.get();
        if (aValue >= 0xF100 && aValue <= 0xFFFF) return fSymbolUnicodeBlockAfter.get();
        return nullptr;
    }
    if (aCurrentBlock && aCurrentBlock->Contains(aValue)) return aCurrentBlock;
    return GetUnicodeBlock(aValue);
}

void TUnicodeBlocks::CalculateBlockSizes(const TUnicodeNames& aUnicodeNames) {
    // Clears the results of an earlier run, so that a second call does not add to the old counts.
    for (TUnicodeBlock* block : *this) {
        block->HasKnownUnicodeNames = true;
        block->Size = 0;
        block->LastChar = 0;
        block->CharNameFirst.clear();
        block->CharNameLast.clear();
    }
    TUnicodeBlock* block = nullptr;
    for (const TUnicodeMapping* mapping : aUnicodeNames) {
        // Control characters do not count as named, in line with IsUndefinedCodepoint: without its
        // 33 controls, Basic Latin reaches 95 of 128.
        if (mapping->GeneralCategory == gcControl) continue;
        block = GetUnicodeBlockByValue(mapping->UnicodeValue, block, false);
        if (!block) continue;
        ++block->Size;
        // Simply the last one visited, so it is the highest only if the names come in ascending
        // order.
        block->LastChar = mapping->UnicodeValue;
        if (block->Size == 1)
            block->CharNameFirst = mapping->UnicodeName;
        else
            block->CharNameLast = mapping->UnicodeName;
    }
    // Needs the final Size and LastChar, hence a separate pass after the counting.
    for (TUnicodeBlock* each : *this)
        each->CalcSizeAndKnown();
}

void TUnicodeBlocks::Extend(const TUnicodeBlocks& aBlocksSource) {
    TObjectList<TUnicodeBlock> extended;
    // The first code not yet covered. After a block 0..0x7F it is 0x80; if the next block starts
    // at 0x100, a filler 0x80..0xFF of size 128 goes in.
    int64_t next = 0;
    for (const TUnicodeBlock* source : aBlocksSource) {
        if (source->StartCode > next)
            extended.Add(MakeBlock(int32_t(next), source->StartCode - 1,
                                   int32_t(source->StartCode - next), QStringLiteral("Reserved")));
        extended.Add(
            MakeBlock(source->StartCode, source->EndCode, source->Size, source->BlockName));
        // The maximum keeps an overlapping or out-of-order block from moving the position back,
        // and 64 bits leave room for an EndCode of 0x7FFFFFFF plus one.
        next = std::max<int64_t>(next, int64_t(source->EndCode) + 1);
    }
    // The source may be this list: build first, then take the copy over.
    Clear();
    while (!extended.IsEmpty())
        Add(extended.ExtractAt(0));
}

bool IsUndefinedCodepoint(int32_t aCodePoint) {
    if (!UnicodeBlocks) return false;
    const TUnicodeBlock* block = UnicodeBlocks->GetUnicodeBlock(aCodePoint);
    if (!block) return true;
    // Here each character should have its own record, so a missing one means undefined; control
    // characters are reported as undefined too.
    if (block->HasKnownUnicodeNames) {
        const TUnicodeMapping* mapping =
            UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
        return !mapping || mapping->IsControl();
    }
    // Without individual records, only codes past the last recorded one are undefined: 0xFFFFE is
    // when LastChar is 0xFFFFD. A LastChar of 0 gives false.
    return aCodePoint > block->LastChar && block->LastChar > 0;
}

}  // namespace qm
