/*
 * Turns the low eight bits of a GPOS value format into a bracketed name list or a byte count.
 */
#include "fontdata/registries/OpenTypeLookupTypes.h"

#include <QStringList>

namespace qm {

QString ValueFormatToString(uint16_t aFlags) {
    static const char* const kNames[] = {"XPlacement", "YPlacement", "XAdvance",   "YAdvance",
                                         "XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};
    // No set bit leaves the list empty, so the result is "[]".
    QStringList names;
    for (int bit = 0; bit < 8; ++bit) {
        if (aFlags & (1u << bit)) names << QLatin1String(kNames[bit]);
    }
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

int ValueFormatSize(uint16_t aFlags) {
    int size = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // 0x05 has two bits set and gives 4.
        if (aFlags & (1u << bit)) size += 2;
    }
    return size;
}

}  // namespace qm
