#pragma once

#include <QStringList>
#include <cstdint>

#include "fontdata/tables/TableBase.h"

namespace qm {

// An empty digital-signature header: some systems want the table present.
class TTableDSIG : public TFontTable {
public:
    explicit TTableDSIG(const TTag& aTableTag = "DSIG");

    // The header only; signature records are not read.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;

    uint32_t TableVersionNumber() const { return FTableVersionNumber; }
    uint16_t NumSigs() const { return FNumSigs; }
    uint16_t Flag() const { return FFlag; }

private:
    uint32_t FTableVersionNumber = 1;
    uint16_t FNumSigs = 0;
    uint16_t FFlag = 0;
};

// Source text of an external layout tool, read and never written.
class TTableTSIV : public TFontTable {
public:
    explicit TTableTSIV(const TTag& aTableTag = "TSIV") : TFontTable(aTableTag) {}

    void LoadFromStream(TStream& aStream) override;
    // A zero-length table.
    void SaveToStream(TStream&) override {}

    const QStringList& Data() const { return fData; }

private:
    QStringList fData;
};

}  // namespace qm
