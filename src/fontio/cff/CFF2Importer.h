#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontio/cff/CFFIndex.h"

namespace qm {

class TFontContainer;
class TItemVariationStore;

// The Font DICT of every glyph of a CFF2 font: formats 0, 3 and 4.
class TFontDICTSelect {
public:
    // Reads the selector at the reader's position for aNumGlyphs glyphs.
    // Exception "Invalid FontDICTSelect Format" for other formats; a table
    // that does not hold its ranges raises FontException.
    void LoadFromReader(TByteReader& aReader, int64_t aNumGlyphs);
    // Exception "Glyph index %d out of bounds" for a glyph the selector does
    // not cover, "TFontDICTSelect.GetFontDICTIndex failed" before its first range.
    int32_t GetFontDICTIndex(int64_t aGlyph) const;

private:
    struct TRange {
        int64_t First;
        int32_t FontDICTID;
    };
    uint8_t fFormat = 0;
    std::vector<uint8_t> fMappings;
    std::vector<TRange> fRanges;
    int64_t fSentinel = 0;
};

// A Private DICT of a CFF2 font: its local subroutines and default vsindex.
struct TCFF2PrivateDICT {
    TCFFSubroutines LocalSubrINDEX;
    int32_t VariationStoreIndex = 0;
};

// Reads the CFF2 table of a variable CFF font into the font: every glyph's
// charstring is interpreted for every master, with blend evaluated at the
// master's location, into that master's layer. The masters come from the
// regions of the table's item variation store.
class TCFF2Importer : public TObjectEx {
public:
    explicit TCFF2Importer(TFontContainer* aFontContainer);
    ~TCFF2Importer() override;

    // The table's bytes. Exception "Invalid CFF2 header", "Glyph count
    // mismatch" and the other texts of a table that does not hold together,
    // FontException for structures outside the table and broken charstrings.
    void LoadFromCFF2Table(const QByteArray& aBytes);

private:
    void ReadTopDICT(TByteReader aDict);
    void ReadFontDICTs(const TByteReader& aTable);
    void ReadOutlines();

    TFontContainer* fFontContainer;
    TCFFSubroutines fGlobalSubrINDEX;
    TCFFStreamIndex fCharStringINDEX;
    std::unique_ptr<TFontDICTSelect> fFontDICTSelect;
    std::vector<std::unique_ptr<TCFF2PrivateDICT>> fPrivateDICTs;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
    int64_t fCharStringINDEXOffset = 0;
    int64_t fVariationStoreOffset = 0;
    int64_t fFontDICTINDEXOffset = 0;
    int64_t fFontDICTSelectOffset = 0;
};

}  // namespace qm
