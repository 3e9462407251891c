#include "reference/SimplexSideGrowth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::reference {

namespace {

constexpr double kEpsilon = 1e-9;

// The dual of the least growth: claim y[k] >= 0 of every need k, no side's
// claims passing its cost, the sum of Deficit * y largest. Every side's slack
// starts the basis (all claims 0 are allowed, as costs are positive), and the
// growth of a side is the price of its slack at the optimum.
class TClaimTableau {
public:
    TClaimTableau(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds)
        : fRows(aCosts.size()),
          fNeeds(aNeeds.size()),
          fColumns(fNeeds + fRows + 1),
          fCells(fRows * fColumns, 0.0),
          fObjective(fColumns, 0.0),
          fBasis(fRows) {
        for (size_t k = 0; k < fNeeds; ++k) {
            Cell(aNeeds[k].Right, k) += 1;
            Cell(aNeeds[k].Left, k) += 1;
            fObjective[k] = -double(aNeeds[k].Deficit);
        }
        for (size_t r = 0; r < fRows; ++r) {
            Cell(r, fNeeds + r) = 1;
            Cell(r, fColumns - 1) = std::max(1, aCosts[r]);
            fBasis[r] = fNeeds + r;
        }
    }

    // Pivots until no claim can raise the sum, or aMaxPivots were made.
    void Solve(size_t aMaxPivots) {
        size_t stalled = 0;
        for (size_t pivots = 0; pivots < aMaxPivots; ++pivots) {
            // The steepest column while pivots gain; Bland's rule (the first
            // column that gains) once they stall, which cannot cycle.
            const bool bland = stalled > fRows;
            size_t enter = SIZE_MAX;
            for (size_t c = 0; c + 1 < fColumns; ++c)
                if (fObjective[c] < -kEpsilon &&
                    (enter == SIZE_MAX || (!bland && fObjective[c] < fObjective[enter]))) {
                    enter = c;
                    if (bland) break;
                }
            if (enter == SIZE_MAX) return;
            size_t leave = SIZE_MAX;
            double best = 0;
            for (size_t r = 0; r < fRows; ++r) {
                const double a = Cell(r, enter);
                if (a <= kEpsilon) continue;
                const double ratio = Cell(r, fColumns - 1) / a;
                if (leave == SIZE_MAX || ratio < best - kEpsilon ||
                    (ratio <= best + kEpsilon && fBasis[r] < fBasis[leave])) {
                    leave = r;
                    best = ratio;
                }
            }
            // Every need column holds two positive entries: never unbounded.
            if (leave == SIZE_MAX) return;
            stalled = best <= kEpsilon ? stalled + 1 : 0;
            Pivot(leave, enter);
        }
    }

    // The price of side aRow's slack: its growth.
    double Price(size_t aRow) const { return fObjective[fNeeds + aRow]; }

private:
    double& Cell(size_t aRow, size_t aColumn) { return fCells[aRow * fColumns + aColumn]; }
    double Cell(size_t aRow, size_t aColumn) const { return fCells[aRow * fColumns + aColumn]; }

    void Pivot(size_t aRow, size_t aColumn) {
        double* pivotRow = &fCells[aRow * fColumns];
        const double p = pivotRow[aColumn];
        for (size_t c = 0; c < fColumns; ++c)
            pivotRow[c] /= p;
        const auto eliminate = [&](double* aRow2) {
            const double f = aRow2[aColumn];
            if (std::abs(f) <= kEpsilon) return;
            for (size_t c = 0; c < fColumns; ++c)
                aRow2[c] -= f * pivotRow[c];
        };
        for (size_t r = 0; r < fRows; ++r)
            if (r != aRow) eliminate(&fCells[r * fColumns]);
        eliminate(fObjective.data());
        fBasis[aRow] = aColumn;
    }

    size_t fRows, fNeeds, fColumns;
    std::vector<double> fCells;
    std::vector<double> fObjective;
    std::vector<size_t> fBasis;
};

}  // namespace

std::vector<int32_t> SimplexSideGrowth(const std::vector<int32_t>& aCosts,
                                       const std::vector<TSideNeed>& aNeeds) {
    std::vector<int32_t> grow(aCosts.size(), 0);
    // Only the sides some need names enter the tableau.
    std::vector<size_t> rowOf(aCosts.size(), SIZE_MAX), sideOf;
    std::vector<int32_t> costs;
    std::vector<TSideNeed> needs;
    for (const TSideNeed& need : aNeeds) {
        if (need.Right >= aCosts.size() || need.Left >= aCosts.size() || need.Deficit <= 0)
            continue;
        TSideNeed local = need;
        for (size_t* side : {&local.Right, &local.Left}) {
            if (rowOf[*side] == SIZE_MAX) {
                rowOf[*side] = sideOf.size();
                sideOf.push_back(*side);
                costs.push_back(aCosts[*side]);
            }
            *side = rowOf[*side];
        }
        needs.push_back(local);
    }
    if (needs.empty()) return grow;
    TClaimTableau tableau(costs, needs);
    // Far more than these problems take (a few hundred pivots); past it the
    // prices are completed below all the same.
    tableau.Solve(50 * (needs.size() + costs.size()));
    for (size_t r = 0; r < sideOf.size(); ++r) {
        const double price = std::round(tableau.Price(r));
        grow[sideOf[r]] = price <= 0 ? 0
                          : price >= double(std::numeric_limits<int32_t>::max())
                              ? std::numeric_limits<int32_t>::max()
                              : int32_t(price);
    }
    // The prices meet every need at the optimum; rounding or a cut-off
    // search must not leave one unmet, so the right side makes up any rest.
    for (const TSideNeed& need : aNeeds) {
        if (need.Right >= aCosts.size() || need.Left >= aCosts.size()) continue;
        const int64_t rest = int64_t(need.Deficit) - grow[need.Right] - grow[need.Left];
        if (rest > 0)
            grow[need.Right] = int32_t(std::min<int64_t>(int64_t(grow[need.Right]) + rest,
                                                         std::numeric_limits<int32_t>::max()));
    }
    return grow;
}

}  // namespace qm::reference
