#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TUnicodeBlocks;

// A plane of 65536 code points and the range its blocks cover.
class TUnicodePlane {
public:
    int32_t Plane = 0;
    int32_t StartCode = 0;
    int32_t EndCode = 0;
    QString PlaneName;
};

// The planes that a block list occupies, in the order their first blocks appear.
class TUnicodePlanes : public TObjectList<TUnicodePlane> {
public:
    void FromBlocks(const TUnicodeBlocks& aBlocks);
    // List position of the plane, or -1.
    qsizetype GetPlaneIndex(int32_t aPlane) const;
    bool PlaneExists(int32_t aPlane) const { return GetPlaneIndex(aPlane) >= 0; }
    // The name of the plane that holds the character.
    static QString GetPlaneName(int64_t aCharacter);

    int32_t MinPlane() const { return fMinPlane; }
    int32_t MaxPlane() const { return fMaxPlane; }

private:
    int32_t fMinPlane = 0xFFFF;
    int32_t fMaxPlane = -1;
};

// The process-wide plane list; created and owned by the global font-data module.
extern TUnicodePlanes* UnicodePlanes;

}  // namespace qm
