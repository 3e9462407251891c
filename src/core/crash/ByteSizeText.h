#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// "1 byte", "512 bytes", "3 KB", "12 MB", "2 GB" (binary units, no decimals).
QString FormatByteSize(uint64_t aValue);

// A value with a unit prefix: aKind 0 steps of 1000 ("k", "M", "G", "T", "P"),
// aKind 1 steps of 1024 ("Ki", "Mi", ...), aKind 2 steps of 1024 ("K", "M", ...).
// Below the first step the integer and a blank; otherwise the value in the
// largest step not above it with aPrecision decimals, a blank and the prefix.
// From the sixth step (10^18 or 2^60) on the text is empty.
QString FormatWithPrefix(int aKind, int aPrecision, uint64_t aValue);

}  // namespace qm
