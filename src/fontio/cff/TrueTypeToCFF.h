#pragma once

#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"

namespace qm {

class TFontContainer;
class TFontMaster;
class TMetricsInstance;
class TTableCFF;

// Fills an empty CFF table from a font prepared for export (cubic outlines,
// no components): one font entry with the names, values, charset and one
// charstring per glyph of the exported master.
class TTrueTypeToCFFConverter : public TObjectEx {
public:
    TTrueTypeToCFFConverter(TFontContainer* aFontContainer, TTableCFF* aCFFTable,
                            const TCalculatedProperties& aCalculatedProperties,
                            TFontMaster* aMaster);
    ~TTrueTypeToCFFConverter() override;

    void Convert();

private:
    TFontContainer* fFontContainer;
    TTableCFF* fCFFTable;
    TCalculatedProperties fCalculatedProperties;
    TFontMaster* fMaster;
    std::unique_ptr<TMetricsInstance> fMetricsInstance;
};

}  // namespace qm
