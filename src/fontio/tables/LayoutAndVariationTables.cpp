/*
 * Gives the layout, CFF2 and variation tables their tag checks and lets the layout and CFF2 tables
 * load from part of a larger stream. The bytes themselves stay in the memory stream of
 * TStreamTable and are not interpreted here.
 */
#include "fontio/tables/LayoutAndVariationTables.h"

#include "core/streams/SubStream.h"
#include "rtl/Streams.h"

namespace qm {

bool TTableOTBase::IsEmpty() {
    return MemoryStream().Size() == 0;
}

// The window makes LoadFromStream see aLength bytes as a whole stream, so it cannot run into data
// that follows the table.
void TTableOTBase::CopyFrom(TStream& aStream, int64_t aLength) {
    TSubStream window(aStream, aStream.Position(), aLength);
    LoadFromStream(window);
}

TTableCFF2::TTableCFF2(const TTag& aTableTag) : TTableOTBase(aTableTag) {
    CheckTableTag(aTableTag, "CFF2", "TTableCFF2");
}

TTableGSUB::TTableGSUB(const TTag& aTableTag) : TTableOTBase(aTableTag) {
    CheckTableTag(aTableTag, "GSUB", "TTableGSUB");
}

TTableGPOS::TTableGPOS(const TTag& aTableTag) : TTableOTBase(aTableTag) {
    CheckTableTag(aTableTag, "GPOS", "TTableGPOS");
}

TTableGDEF::TTableGDEF(const TTag& aTableTag) : TTableOTBase(aTableTag) {
    CheckTableTag(aTableTag, "GDEF", "TTableGDEF");
}

// Each use defines a constructor and DefaultTag, whose result is the constructor's default
// argument. #name turns the class name into the text given to CheckTableTag.
#define QM_VARIATION_STREAM_TABLE(name, tag)                      \
    name::name(const TTag& aTableTag) : TStreamTable(aTableTag) { \
        CheckTableTag(aTableTag, tag, #name);                     \
    }                                                             \
    TTag name::DefaultTag() {                                     \
        return tag;                                               \
    }
QM_VARIATION_STREAM_TABLE(TTableSTAT, "STAT")
QM_VARIATION_STREAM_TABLE(TTableAvar, "avar")
QM_VARIATION_STREAM_TABLE(TTableFvar, "fvar")
QM_VARIATION_STREAM_TABLE(TTableGvar, "gvar")
QM_VARIATION_STREAM_TABLE(TTableMVAR, "MVAR")
QM_VARIATION_STREAM_TABLE(TTableHVAR, "HVAR")
QM_VARIATION_STREAM_TABLE(TTableVVAR, "VVAR")
#undef QM_VARIATION_STREAM_TABLE

}  // namespace qm
