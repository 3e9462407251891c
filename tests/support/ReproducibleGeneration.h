#pragma once

#include "rtl/DateTime.h"
#include "template/generation/GenerationRunner.h"

namespace qm::test {

// Options of a generation that gives the same font on every run: a fixed
// clock (14 March 2026, 09:26:53), a seeded random source and the family "Test".
inline TGenerationOptions ReproducibleGeneration(uint32_t aSeed = 1) {
    TGenerationOptions options;
    const TDateTime clock = EncodeDateTime(2026, 3, 14, 9, 26, 53, 0);
    options.Clock = [clock] { return clock; };
    options.Seed = aSeed;
    options.Family = QStringLiteral("Test");
    return options;
}

}  // namespace qm::test
