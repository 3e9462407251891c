#pragma once

#include <cstdint>

namespace qm {

// A four-character table tag as the 32-bit value a big-endian read gives.
constexpr uint32_t SfntTag(const char (&aTag)[5]) {
    return uint32_t(uint8_t(aTag[0])) << 24 | uint32_t(uint8_t(aTag[1])) << 16 |
           uint32_t(uint8_t(aTag[2])) << 8 | uint32_t(uint8_t(aTag[3]));
}

}  // namespace qm
