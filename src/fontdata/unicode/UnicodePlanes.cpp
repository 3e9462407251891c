/*
 * Derives the planes in use from the block list and gives planes their names. FromBlocks finds or
 * creates the entry for the plane of each block, widens its range and tracks the lowest and
 * highest plane on the way. The list is not sorted by plane, so GetPlaneIndex scans it.
 */
#include "fontdata/unicode/UnicodePlanes.h"

#include <algorithm>

#include "fontdata/unicode/UnicodeBlocks.h"

namespace qm {

TUnicodePlanes* UnicodePlanes = nullptr;

void TUnicodePlanes::FromBlocks(const TUnicodeBlocks& aBlocks) {
    Clear();
    // Starting values that the first block replaces; without blocks the minimum stays above the
    // maximum.
    fMinPlane = 0xFFFF;
    fMaxPlane = -1;
    for (const TUnicodeBlock* block : aBlocks) {
        // The start code alone decides the plane: 0x1F600 / 65536 is 1.
        const int32_t plane = block->StartCode / 65536;
        const qsizetype index = GetPlaneIndex(plane);
        if (index < 0) {
            auto entry = std::make_unique<TUnicodePlane>();
            entry->Plane = plane;
            entry->StartCode = block->StartCode;
            entry->EndCode = block->EndCode;
            entry->PlaneName = GetPlaneName(int64_t(plane) * 65536);
            Add(std::move(entry));
        } else {
            TUnicodePlane* entry = Items(index);
            entry->StartCode = std::min(entry->StartCode, block->StartCode);
            entry->EndCode = std::max(entry->EndCode, block->EndCode);
        }
        fMinPlane = std::min(fMinPlane, plane);
        fMaxPlane = std::max(fMaxPlane, plane);
    }
}

qsizetype TUnicodePlanes::GetPlaneIndex(int32_t aPlane) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Plane == aPlane) return i;
    return -1;
}

QString TUnicodePlanes::GetPlaneName(int64_t aCharacter) {
    // Any character of a plane gives the same name, as 0x10FFFF / 65536 is 16. Planes without
    // their own case are numbered, so 0x40000 gives "Plane 4".
    const int64_t plane = aCharacter / 65536;
    switch (plane) {
        case 0:
            return QStringLiteral("Basic Multilingual Plane");
        case 1:
            return QStringLiteral("Supplementary Multilingual Plane");
        case 2:
            return QStringLiteral("Supplementary Ideographic Plane");
        case 14:
            return QStringLiteral("Supplementary Special-purpose Plane");
        case 15:
            return QStringLiteral("Supplementary Private Use Area-A Plane");
        case 16:
            return QStringLiteral("Supplementary Private Use Area-B Plane");
        default:
            return QStringLiteral("Plane %1").arg(plane);
    }
}

}  // namespace qm
