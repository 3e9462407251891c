#pragma once

#include "template/metrics/SideGrowth.h"

#include <cstdint>
#include <vector>

namespace qm::reference {

// The side growth as the clearing computed it before the flow solver: the dual
// solved by a dense simplex tableau of sides by (needs + sides + 1) doubles.
// Kept as the benchmarks' and the tests' reference: same arguments and answer
// as the two-argument LeastSideGrowth, exact on the problems whose tableau fits.
std::vector<int32_t> SimplexSideGrowth(const std::vector<int32_t>& aCosts,
                                       const std::vector<TSideNeed>& aNeeds);

}  // namespace qm::reference
