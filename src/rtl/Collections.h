#pragma once

#include <cstdint>

namespace qm {

// What happened to an item of a notifying list: added, removed (an owning list
// frees it) or extracted (handed to the caller, never freed).
enum TCollectionNotification : uint8_t { cnAdded, cnRemoved, cnExtracted };

}  // namespace qm
