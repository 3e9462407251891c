#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"

namespace qm {

class TFontContainer;
class TStream;
class TItemVariationStore;
class TMVValueRecords;
class TDeltaSetIndexMap;

// Writes a font's variation tables from its model, each on the table's own
// stream positioned at the table's start. The name IDs the tables refer to are
// given out before, when the exporter fills the name table.
class TVarExporter : public TObjectEx {
public:
    explicit TVarExporter(TFontContainer* aFontContainer);
    ~TVarExporter() override;

    int32_t GetLogTag() const override;
    void RaiseException(const QString& aMessage) const override;

    // STAT 1.2: a design-axis record for every axis, used or not, then the
    // font's style values in list order. Raises FontException when the values
    // are too many for the table's 16-bit offsets.
    void SaveToStreamSTAT(TStream& aStream);
    // The used axes in user values and the included instances.
    void SaveToStreamFvar(TStream& aStream);
    // The user-to-design maps of the used axes.
    void SaveToStreamAvar(TStream& aStream);
    // The font-wide values that vary between the primary masters.
    void SaveToStreamMVAR(TStream& aStream);
    // Every glyph's advance width deltas with an explicit index map.
    void SaveToStreamHVAR(TStream& aStream);
    // Every glyph's outline model. A glyph with a master that cannot be
    // interpolated has no variations (with a warning); deltas beyond 16 bits
    // raise FontException naming the glyph.
    void SaveToStreamGvar(TStream& aStream);

private:
    void BuildMetricsValueRecords();
    void BuildAdvanceWidthStore(TItemVariationStore& aStore, TDeltaSetIndexMap& aMap);

    TFontContainer* fFontContainer;
    std::unique_ptr<TMVValueRecords> fValueRecords;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
};

}  // namespace qm
