#pragma once

#include <cstdint>

#include "rtl/DateTime.h"

namespace qm {

// Seconds since 1970-01-01 UTC to a local date-time.
TDateTime UnixTimeToDateTime(int64_t aSeconds);
// (aDateTime - 25569) x 86400, rounded half to even; no time-zone conversion.
int64_t DateTimeToUnixTime(TDateTime aDateTime);

}  // namespace qm
