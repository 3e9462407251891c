#pragma once

#include <cstdint>

#include "fontdata/tables/TableBase.h"

namespace qm {

class TMemoryStream;

// The layout tables (GSUB, GPOS, GDEF), CFF2 and the variation tables: tables
// the font keeps as their bytes, which their writers fill and their readers parse.

// A table carried as its bytes, which the layout and CFF2 writers fill and their
// readers parse.
class TTableOTBase : public TStreamTable {
public:
    explicit TTableOTBase(const TTag& aTableTag) : TStreamTable(aTableTag) {}

    TMemoryStream& Data() { return MemoryStream(); }
    bool IsEmpty() override;
    // The aLength bytes from aStream's position. A window reaching beyond the
    // stream raises instead of reading short.
    virtual void CopyFrom(TStream& aStream, int64_t aLength);
};

class TTableCFF2 : public TTableOTBase {
public:
    explicit TTableCFF2(const TTag& aTableTag = "CFF2");
};

class TTableGSUB : public TTableOTBase {
public:
    explicit TTableGSUB(const TTag& aTableTag = "GSUB");
    // The largest context of the lookups, for OS/2 usMaxContext.
    int32_t fMaxContext = 0;
};

class TTableGPOS : public TTableOTBase {
public:
    explicit TTableGPOS(const TTag& aTableTag = "GPOS");
    int32_t fMaxContext = 0;
};

class TTableGDEF : public TTableOTBase {
public:
    explicit TTableGDEF(const TTag& aTableTag = "GDEF");
};

// The variation tables, carried as bytes the variation writer and reader fill
// and parse.
#define QM_VARIATION_STREAM_TABLE(name)                      \
    class name : public TStreamTable {                       \
    public:                                                  \
        explicit name(const TTag& aTableTag = DefaultTag()); \
        static TTag DefaultTag();                            \
    };
QM_VARIATION_STREAM_TABLE(TTableSTAT)
QM_VARIATION_STREAM_TABLE(TTableAvar)
QM_VARIATION_STREAM_TABLE(TTableFvar)
QM_VARIATION_STREAM_TABLE(TTableGvar)
QM_VARIATION_STREAM_TABLE(TTableMVAR)
QM_VARIATION_STREAM_TABLE(TTableHVAR)
QM_VARIATION_STREAM_TABLE(TTableVVAR)
#undef QM_VARIATION_STREAM_TABLE

}  // namespace qm
