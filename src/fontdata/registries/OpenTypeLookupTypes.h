#pragma once

#include <QString>
#include <cstdint>

// The value formats of GPOS value records.
namespace qm {

// "[XPlacement,XAdvance]" for 0x05; bits above 0x80 are ignored.
QString ValueFormatToString(uint16_t aFlags);
// Two bytes for each of the eight value bits that is set.
int ValueFormatSize(uint16_t aFlags);

}  // namespace qm
