#pragma once

#include <cstdint>
#include <memory>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

namespace qm {

class TFontContainer;
class TVariationMetrics;
struct TTableExportSource;

// Grid-fitting and anti-aliasing behaviour by size, ranges ascending by their
// largest size.
class TTableGasp : public TFontTable {
public:
    static constexpr TTag kTag = "gasp";

    explicit TTableGasp(const TTag& aTableTag = kTag);

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;

    // Before the first range with a larger RangeMaxPPEM (after equal ones).
    void Add(std::unique_ptr<TGaspRange> aValue);
    TGaspRange* AddRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
    TGaspRange* Get(qsizetype aIndex) const { return FList.Items(aIndex); }
    qsizetype Count() const { return FList.Count(); }
    void Delete(qsizetype aIndex) { FList.Delete(aIndex); }
    void Remove(const TGaspRange* aGaspRange) { FList.Remove(aGaspRange); }
    void Clear() { FList.Clear(); }
    // Version 0 with one range up to 0xFFFF of behaviour 10.
    void SetSingleGrayRange();
    uint16_t Version() const { return FVersion; }
    void SetVersion(uint16_t aValue) { FVersion = aValue; }

    // The limits of the first ten ranges from and to a master's gsp0 .. gsp9.
    void MetricsExport(const TVariationMetrics& aVariationMetrics);
    void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;

    // The font's ranges, and their limits as the default master's metrics.
    void ImportIntoFont(TFontContainer& aFont) const;
    // The font's ranges with the limits of the metrics written; nullptr for a
    // font without ranges.
    static std::unique_ptr<TTableGasp> ExportFromFont(const TTableExportSource& aSource);

private:
    TObjectList<TGaspRange> FList;
    uint16_t FVersion = 0;
};

}  // namespace qm
