#pragma once

#include <QString>
#include <cstdint>

// GPOS value records and the lookup kinds of the layout model.
namespace qm {

// "[XPlacement,XAdvance]" for 0x05; bits above 0x80 are ignored.
QString ValueFormatToString(uint16_t aFlags);
// Two bytes for each of the eight value bits that is set.
int ValueFormatSize(uint16_t aFlags);

// Kinds: 0 unknown, 1 to 8 GPOS, 11 to 17 GSUB, 255 extension.
bool IsGPOSLookupType(int aKind);
bool IsGSUBLookupType(int aKind);
bool IsUnknownLookupType(int aKind);
bool IsChainedContextLookupType(int aKind);
QString LookupTypeToName(int aKind);
// GPOS kinds give aIsGSUB False and their GPOS lookup type; every other kind gives True
// and its GSUB lookup type (0 when it has none).
void LookupTypeToSpec(int aKind, bool& aIsGSUB, int& aNumber);
int LookupTypeToSpecNumber(int aKind);
// Position of lookup icon aIndex in the shared image list.
int LookupImageIndex(int aIndex);
int LookupTypeImageIndex(int aKind);

}  // namespace qm
