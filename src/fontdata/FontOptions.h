#pragma once

#include <cstdint>

#include "rtl/Set.h"

// Enumerations of the font export options.

namespace qm {

enum TOpenContours : uint8_t { ocClose, ocExclude, ocSingleStroke, ocDoubleStroke };

enum TColorFormat : uint8_t { cfNone, cfBoth, cfCOLR, cfSVGCPAL, cfSVG };

enum TGlyphExportOption : uint8_t {
    eoAll,
    eoNone,
    eoDesktop,
    eoWeb,
    eoReserved4,
    eoReserved5,
    eoReserved6,
    eoReserved7,
    eoReserved8
};
// Stored as 16 bits, the lowest option in bit 0.
using TGlyphExportOptions = TSet<TGlyphExportOption, 16>;

enum TExportAutoCalc : uint8_t {
    eacModified,
    eacCharRanges,
    eacFamilyNames,
    eacExtendedNames,
    eacMetrics
};

enum TFontDestination : uint8_t { fdDesktop, fdWeb };

enum TExportVar : uint8_t {
    evVariable,
    evAllMasters,
    evAllInstances,
    evFromAxisValues,
    evSingleInstance
};

enum TExistingFileAction : uint8_t { efaRenameExisting, efaOverwrite, efaSkip, efaForceUnique };

enum TComponentAction : uint8_t {
    comNoChange,
    comDecomposeOverlapping,
    comDecomposeScaled,
    comDecomposeOverScal,
    comDecomposeAll
};

enum TContourAction : uint8_t { conNoChange, conRemoveOverlap };

// The stored variable-instances export setting. Its numbers predate the
// enumeration's order: 3 and 4 name the last two values the other way round.
constexpr TExportVar ExportVarFromSetting(int32_t aStored) {
    switch (aStored) {
        case 1:
            return evAllMasters;
        case 2:
            return evAllInstances;
        case 3:
            return evSingleInstance;
        case 4:
            return evFromAxisValues;
        default:
            return evVariable;
    }
}

}  // namespace qm
