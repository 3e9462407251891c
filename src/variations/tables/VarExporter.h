#pragma once

#include "core/ObjectEx.h"

namespace qm {

class TFontContainer;
class TStream;

// Writes a font's variation tables from its model, each on the table's own
// stream positioned at the table's start. The name IDs the tables refer to are
// given out before, when the exporter fills the name table.
class TVarExporter : public TObjectEx {
public:
    explicit TVarExporter(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

    // STAT 1.2: a design-axis record for every axis, used or not, then the
    // font's style values in list order. Raises FontException when the values
    // are too many for the table's 16-bit offsets.
    void SaveToStreamSTAT(TStream& aStream);

private:
    TFontContainer* fFontContainer;
};

}  // namespace qm
