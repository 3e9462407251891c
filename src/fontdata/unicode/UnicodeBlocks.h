#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TUnicodeNames;

// A named block of Blocks.txt and what the character data knows of it.
class TUnicodeBlock {
public:
    QString CharNameFirst;
    QString CharNameLast;
    int32_t StartCode = 0;
    int32_t EndCode = 0;
    int32_t LastChar = 0;
    QString BlockName;
    int32_t Size = 0;
    int32_t CharCount = 0;
    bool HasKnownUnicodeNames = false;

    int32_t BlockSize() const { return EndCode < StartCode ? 1 : EndCode - StartCode + 1; }
    bool Contains(int64_t aValue) const { return aValue >= StartCode && aValue <= EndCode; }
    // Decides, from the names counted, whether every character of the block has
    // its own record and how many characters the block holds.
    void CalcSizeAndKnown();
};

// The blocks in file order, plus fixed blocks for symbol and legacy fonts.
class TUnicodeBlocks : public TObjectList<TUnicodeBlock> {
public:
    TUnicodeBlocks();
    ~TUnicodeBlocks() override;

    // An absent file gives an empty list.
    void LoadFromFile(const QString& aFileName);
    void LoadFromStream(TStream& aData);

    // The first block in list order that holds the value, or nullptr.
    TUnicodeBlock* GetUnicodeBlock(int64_t aValue) const;
    // For symbol fonts the fixed symbol blocks; otherwise aCurrentBlock when it
    // holds the value (ascending scans ask with the previous answer), else
    // GetUnicodeBlock.
    TUnicodeBlock* GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrentBlock,
                                          bool aIsSymbol) const;
    // Counts the named characters of every block.
    void CalculateBlockSizes(const TUnicodeNames& aUnicodeNames);
    // Becomes a copy of the source's blocks with every gap before a block filled
    // by a "Reserved" block.
    void Extend(const TUnicodeBlocks& aBlocksSource);

    TUnicodeBlock* SymbolUnicodeBlockBefore() const { return fSymbolUnicodeBlockBefore.get(); }
    TUnicodeBlock* SymbolUnicodeBlock() const { return fSymbolUnicodeBlock.get(); }
    TUnicodeBlock* SymbolUnicodeBlockAfter() const { return fSymbolUnicodeBlockAfter.get(); }
    TUnicodeBlock* NonUnicodeBlock() const { return fNonUnicodeBlock.get(); }
    TUnicodeBlock* PRCBlock() const { return fPRCBlock.get(); }
    TUnicodeBlock* Big5Block() const { return fBig5Block.get(); }
    TUnicodeBlock* WansungBlock() const { return fWansungBlock.get(); }
    TUnicodeBlock* AdobeWestern2UnicodeBlock() const { return fAdobeWestern2UnicodeBlock.get(); }

private:
    std::unique_ptr<TUnicodeBlock> fSymbolUnicodeBlockBefore;
    std::unique_ptr<TUnicodeBlock> fSymbolUnicodeBlock;
    std::unique_ptr<TUnicodeBlock> fSymbolUnicodeBlockAfter;
    std::unique_ptr<TUnicodeBlock> fNonUnicodeBlock;
    std::unique_ptr<TUnicodeBlock> fPRCBlock;
    std::unique_ptr<TUnicodeBlock> fBig5Block;
    std::unique_ptr<TUnicodeBlock> fWansungBlock;
    std::unique_ptr<TUnicodeBlock> fAdobeWestern2UnicodeBlock;
};

// The process-wide block list; created and owned by the global font-data module.
extern TUnicodeBlocks* UnicodeBlocks;

// Whether no Unicode block defines the code point (global blocks and character
// data); always false without a global block list.
bool IsUndefinedCodepoint(int32_t aCodePoint);

}  // namespace qm
