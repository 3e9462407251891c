/*
 * Converts Unix seconds to local date-times, and date-times back without a zone shift.
 */
#include "core/system/UnixDateTime.h"

#include "rtl/MathUtils.h"

namespace qm {

TDateTime UnixTimeToDateTime(int64_t aSeconds) {
    return UnixToDateTime(aSeconds, false);
}

int64_t DateTimeToUnixTime(TDateTime aDateTime) {
    // 25569.5 gives 0.5 x 86400 = 43200.
    return Round((aDateTime - UnixDateDelta) * double(SecsPerDay));
}

}  // namespace qm
