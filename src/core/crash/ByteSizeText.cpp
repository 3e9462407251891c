/*
 * Formats byte counts and other large numbers as short texts with a unit, choosing the largest
 * unit that does not exceed the value.
 */
#include "core/crash/ByteSizeText.h"

#include <array>

#include "rtl/Format.h"

namespace qm {

QString FormatByteSize(uint64_t aValue) {
    constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // The unit is chosen before rounding, so 1048575 is still below a megabyte and shows as "1024
    // KB".
    if (aValue >= GB) return Format(QStringLiteral("%.*f GB"), {0, double(aValue) / double(GB)});
    if (aValue >= MB) return Format(QStringLiteral("%.*f MB"), {0, double(aValue) / double(MB)});
    if (aValue >= KB) return Format(QStringLiteral("%.*f KB"), {0, double(aValue) / double(KB)});
    if (aValue == 1) return QStringLiteral("1 byte");
    return Format(QStringLiteral("%d bytes"), {aValue});
}

QString FormatWithPrefix(int aKind, int aPrecision, uint64_t aValue) {
    static const std::array<std::array<const char*, 5>, 3> prefixes{{
        {"k", "M", "G", "T", "P"},
        {"Ki", "Mi", "Gi", "Ti", "Pi"},
        {"K", "M", "G", "T", "P"},
    }};
    if (aKind < 0 || aKind > 2) return QString();
    const uint64_t step = aKind == 0 ? 1000 : 1024;
    if (aValue < step) return QString::number(aValue) + u' ';
    uint64_t unit = step;
    for (int i = 0; i < 5; ++i) {
        // Still within 64 bits: the sixth step is 2^60 or 10^18.
        const uint64_t next = unit * step;
        // For kind 1 and 3145728 the first pass moves unit from 1024 to 1048576; the second finds
        // the value below 2^30 and gives "3 Mi" with no decimals.
        if (aValue < next) {
            return Format(QStringLiteral("%.*f %s"),
                          {aPrecision, double(aValue) / double(unit),
                           QString::fromLatin1(prefixes[size_t(aKind)][size_t(i)])});
        }
        unit = next;
    }
    return QString();
}

}  // namespace qm
