#include "template/metrics/SideGrowth.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace qm {

namespace {

// The least growth is a weighted cover: grow[R] + grow[L] >= Deficit for every
// need, sum cost * grow least. Its dual is a transportation problem: ship
// y[k] >= 0 along every need, no side shipping more than its cost, the sum of
// Deficit * y largest. As a min-cost flow: every right side R supplies
// cost[R] units to the sink t, along its needs R -> L (unbounded, price
// -Deficit) and on through L -> t (capacity cost[L], price 0), or straight
// R -> t (unbounded, price 0) for what it keeps. Successive shortest paths
// solve it exactly: ship every right side's supply along the cheapest
// residual path to t, one side after the other, keeping node potentials under
// which no residual arc has a negative reduced price (so every search is
// Dijkstra's, stopped as soon as t is settled). The potentials start where
// every right side grows by its largest deficit, so a side's first path is
// free along its largest need while that left side has room.
// At the end let D be the distances from t in the residual network (none is
// negative-cycled: the flow is optimal) and grow[R] = D(R),
// grow[L] = max(0, -D(L)).
// - Every need is met: its arc R -> L is always residual, so
//   D(L) <= D(R) - Deficit, hence grow[R] + grow[L] >= D(R) - D(L) >= Deficit;
//   and grow[R] >= 0 because R -> t is always residual.
// - A side that grows ships all it can: were R -> t used, its backward arc
//   t -> R gives D(R) <= 0; were L -> t not full, D(t) = 0 <= D(L).
// - A need that ships is met exactly: its backward arc L -> R gives
//   D(R) <= D(L) + Deficit, and t -> L (L receives) gives D(L) <= 0, so
//   grow[R] + grow[L] = D(R) - D(L) = Deficit.
// Hence sum cost * grow = sum over sides of grow * (what the side ships)
//   = sum over needs of y * (grow[R] + grow[L]) = sum Deficit * y,
// and no growth that meets every need costs less than sum Deficit * y (each
// side's cost at least what it ships): the growth is least. More: the least
// growths are exactly the potentials of the final residual network (with
// grow[L] >= 0), and distances are the largest potentials, so of all least
// growths this is the one in which every right side grows most and every left
// side least: a tie between least growths is always settled the same way,
// whatever the order of the needs. Prices and deficits are whole, so every
// distance and growth is too, and no sum leaves 64 bits.

constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Arcs scanned between two questions to the stop request: well under a
// millisecond of work.
constexpr uint32_t kArcsPerQuestion = 1u << 15;

// Asks the stop request once enough work was done since the last question.
class TStopQuestions {
public:
    explicit TStopQuestions(const std::function<bool()>& aStopRequested)
        : fStopRequested(aStopRequested) {}

    bool Stopped(uint32_t aWork) {
        fWork += aWork;
        if (fWork < kArcsPerQuestion) return false;
        fWork = 0;
        return Now();
    }
    bool Now() const { return fStopRequested && fStopRequested(); }

private:
    const std::function<bool()>& fStopRequested;
    uint32_t fWork = 0;
};

class TSideFlow {
public:
    explicit TSideFlow(TStopQuestions& aStop) : fStop(aStop) {}

    // Makes the network of the needs; false when the stop request answered true.
    bool Build(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds);

    // Ships every supply and takes the distances from t; false when the stop
    // request answered true.
    bool Solve();

    // Every side's growth, from the distances (a side standing both right and
    // left of needs takes the larger of its two).
    std::vector<int32_t> Growth(size_t aSides) const;

private:
    bool IsRight(uint32_t aNode) const { return aNode < fRights; }
    uint32_t Sink() const { return uint32_t(fSide.size()); }
    uint32_t Nodes() const { return uint32_t(fSide.size()) + 1; }

    // Dijkstra on the reduced prices from aSource, up to t unless aSource is
    // t; false when stopped.
    bool Search(uint32_t aSource);
    void Reach(uint32_t aNode, int64_t aDistance, uint32_t aFrom, uint32_t aArc);
    // Raises the potentials by the distances, capped at t's.
    void Reprice();
    // Ships what it can of aSource's supply along the path found to t.
    void Augment(uint32_t aSource);
    void Ship(uint32_t aArc, uint32_t aRight, uint32_t aLeft, int64_t aAmount);

    // The heap of nodes reached but not settled, by distance.
    void HeapUpdate(uint32_t aNode);
    uint32_t HeapPop();

    TStopQuestions& fStop;

    // Nodes: right sides [0, fRights), left sides [fRights, fSide.size()), then t.
    uint32_t fRights = 0;
    std::vector<size_t> fSide;
    // A right side's supply not yet shipped and what it ships straight to t;
    // what a left side passes on to t.
    std::vector<int64_t> fCapacity, fSupply, fStraight, fPassed;
    // The needs by right side: fFirst[r] .. fFirst[r + 1] in fHead (the left
    // node), fDeficit and fFlow.
    // (fHead and fDeficit are filled as they are made, not zeroed first: that
    // would take milliseconds without a question to the stop request.)
    std::vector<uint32_t> fFirst;
    std::unique_ptr<uint32_t[]> fHead;
    std::unique_ptr<int32_t[]> fDeficit;
    std::vector<int32_t> fFlow;
    // Per left side, the needs that ship to it and their right nodes.
    struct TCarried {
        uint32_t Arc;
        uint32_t Right;
    };
    std::vector<std::vector<TCarried>> fCarried;

    std::vector<int64_t> fPotential, fDistance;
    // The highest potential of a left side.
    int64_t fTopLeft = 0;
    // How a node was reached: the node before and the need between (kNone
    // for a straight arc).
    std::vector<uint32_t> fFrom, fFromArc;
    std::vector<uint32_t> fHeap, fHeapPosition;
};

bool TSideFlow::Build(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds) {
    const size_t sides = aCosts.size();
    const auto counts = [&](const TSideNeed& aNeed) {
        return aNeed.Right < sides && aNeed.Left < sides && aNeed.Deficit > 0;
    };
    std::vector<uint32_t> rightNode(sides, kNone), leftNode(sides, kNone);
    for (const TSideNeed& need : aNeeds) {
        if (counts(need)) rightNode[need.Right] = leftNode[need.Left] = 0;
        if (fStop.Stopped(1)) return false;
    }
    for (size_t side = 0; side < sides; ++side)
        if (rightNode[side] != kNone) {
            rightNode[side] = uint32_t(fSide.size());
            fSide.push_back(side);
        }
    fRights = uint32_t(fSide.size());
    for (size_t side = 0; side < sides; ++side)
        if (leftNode[side] != kNone) {
            leftNode[side] = uint32_t(fSide.size());
            fSide.push_back(side);
        }
    for (const size_t side : fSide)
        fCapacity.push_back(std::max(1, aCosts[side]));
    fSupply.assign(fCapacity.begin(), fCapacity.begin() + fRights);
    fStraight.assign(fRights, 0);
    fPassed.assign(fSide.size() - fRights, 0);

    // The needs by right side; of needs between the same two sides the
    // largest holds the others.
    fFirst.assign(fRights + 1, 0);
    for (const TSideNeed& need : aNeeds) {
        if (counts(need)) ++fFirst[rightNode[need.Right] + 1];
        if (fStop.Stopped(1)) return false;
    }
    for (uint32_t r = 0; r < fRights; ++r)
        fFirst[r + 1] += fFirst[r];
    fHead = std::make_unique_for_overwrite<uint32_t[]>(fFirst[fRights]);
    fDeficit = std::make_unique_for_overwrite<int32_t[]>(fFirst[fRights]);
    {
        std::vector<uint32_t> next(fFirst.begin(), fFirst.end() - 1);
        for (const TSideNeed& need : aNeeds) {
            if (counts(need)) {
                const uint32_t at = next[rightNode[need.Right]]++;
                fHead[at] = leftNode[need.Left];
                fDeficit[at] = need.Deficit;
            }
            if (fStop.Stopped(1)) return false;
        }
    }
    {
        std::vector<uint32_t> at(fSide.size(), kNone);
        uint32_t kept = 0;
        for (uint32_t r = 0; r < fRights; ++r) {
            const uint32_t begin = fFirst[r], end = fFirst[r + 1];
            fFirst[r] = kept;
            for (uint32_t k = begin; k < end; ++k) {
                const uint32_t left = fHead[k];
                if (at[left] != kNone && at[left] >= fFirst[r]) {
                    fDeficit[at[left]] = std::max(fDeficit[at[left]], fDeficit[k]);
                    continue;
                }
                at[left] = kept;
                fHead[kept] = left;
                fDeficit[kept++] = fDeficit[k];
            }
            if (fStop.Stopped(end - begin)) return false;
        }
        fFirst[fRights] = kept;
    }
    // Every right side's needs, the largest first (see Search).
    {
        std::vector<std::pair<int32_t, uint32_t>> order;
        for (uint32_t r = 0; r < fRights; ++r) {
            order.clear();
            for (uint32_t k = fFirst[r]; k < fFirst[r + 1]; ++k)
                order.push_back({-fDeficit[k], fHead[k]});
            std::sort(order.begin(), order.end());
            for (uint32_t k = fFirst[r]; k < fFirst[r + 1]; ++k) {
                fDeficit[k] = -order[k - fFirst[r]].first;
                fHead[k] = order[k - fFirst[r]].second;
            }
            if (fStop.Stopped(uint32_t(order.size()))) return false;
        }
    }
    // Zeroing this many takes milliseconds: asked before and after.
    if (fStop.Now()) return false;
    fFlow.assign(fFirst[fRights], 0);
    if (fStop.Now()) return false;
    fCarried.resize(fSide.size() - fRights);

    // Potentials under which no arc's reduced price is negative with nothing
    // shipped: every right side at its largest deficit (the growth that meets
    // every need alone), the rest at 0. The first path of a right side is then
    // free along its largest need, which comes first.
    fPotential.assign(Nodes(), 0);
    for (uint32_t r = 0; r < fRights; ++r)
        fPotential[r] = fDeficit[fFirst[r]];
    fDistance.assign(Nodes(), kFar);
    fFrom.assign(Nodes(), kNone);
    fFromArc.assign(Nodes(), kNone);
    fHeapPosition.assign(Nodes(), kNone);
    return true;
}

void TSideFlow::HeapUpdate(uint32_t aNode) {
    uint32_t at = fHeapPosition[aNode];
    if (at == kNone) {
        at = uint32_t(fHeap.size());
        fHeap.push_back(aNode);
    }
    const int64_t key = fDistance[aNode];
    while (at > 0) {
        const uint32_t parent = (at - 1) / 2;
        if (fDistance[fHeap[parent]] <= key) break;
        fHeap[at] = fHeap[parent];
        fHeapPosition[fHeap[at]] = at;
        at = parent;
    }
    fHeap[at] = aNode;
    fHeapPosition[aNode] = at;
}

uint32_t TSideFlow::HeapPop() {
    const uint32_t top = fHeap.front();
    fHeapPosition[top] = kNone;
    const uint32_t last = fHeap.back();
    fHeap.pop_back();
    if (!fHeap.empty()) {
        const int64_t key = fDistance[last];
        const uint32_t size = uint32_t(fHeap.size());
        uint32_t at = 0;
        for (;;) {
            uint32_t child = 2 * at + 1;
            if (child >= size) break;
            if (child + 1 < size && fDistance[fHeap[child + 1]] < fDistance[fHeap[child]]) ++child;
            if (fDistance[fHeap[child]] >= key) break;
            fHeap[at] = fHeap[child];
            fHeapPosition[fHeap[at]] = at;
            at = child;
        }
        fHeap[at] = last;
        fHeapPosition[last] = at;
    }
    return top;
}

void TSideFlow::Reach(uint32_t aNode, int64_t aDistance, uint32_t aFrom, uint32_t aArc) {
    if (aDistance >= fDistance[aNode]) return;
    fDistance[aNode] = aDistance;
    fFrom[aNode] = aFrom;
    fFromArc[aNode] = aArc;
    HeapUpdate(aNode);
}

bool TSideFlow::Search(uint32_t aSource) {
    std::fill(fDistance.begin(), fDistance.end(), kFar);
    for (const uint32_t node : fHeap)
        fHeapPosition[node] = kNone;
    fHeap.clear();
    Reach(aSource, 0, kNone, kNone);
    while (!fHeap.empty()) {
        const uint32_t node = HeapPop();
        const int64_t base = fDistance[node] + fPotential[node];
        uint32_t scanned = 1;
        if (node == Sink()) {
            if (aSource != Sink()) return true;
            // The backward arcs of what reaches t.
            for (uint32_t r = 0; r < fRights; ++r)
                if (fStraight[r] > 0) Reach(r, base - fPotential[r], node, kNone);
            for (uint32_t left = fRights; left < Sink(); ++left)
                if (fPassed[left - fRights] > 0) Reach(left, base - fPotential[left], node, kNone);
            scanned = Sink();
        } else if (IsRight(node)) {
            Reach(Sink(), base - fPotential[Sink()], node, kNone);
            // The needs, the largest first. No left side stands above
            // fTopLeft, so a need reaches its left side at
            // base - Deficit - fTopLeft or farther: once that is as far as
            // t, so is every later need, and a node reached no nearer than t
            // gets the potential it would have had. A left side with room
            // brings t nearer at once (its label is a path's length all the
            // same), so that the needs left to scan are fewer.
            const int64_t* potential = fPotential.data();
            int64_t* distance = fDistance.data();
            const bool toSink = aSource != Sink();
            int64_t limit = toSink ? distance[Sink()] : kFar;
            const int64_t sinkPotential = fPotential[Sink()];
            const uint32_t begin = fFirst[node], end = fFirst[node + 1];
            uint32_t k = begin;
            for (; k < end; ++k) {
                const int64_t reached = base - fDeficit[k];
                if (reached - fTopLeft >= limit) break;
                const uint32_t left = fHead[k];
                if (reached - potential[left] < distance[left]) {
                    Reach(left, reached - potential[left], node, k);
                    if (toSink && fPassed[left - fRights] < fCapacity[left] &&
                        reached - sinkPotential < limit) {
                        Reach(Sink(), reached - sinkPotential, left, kNone);
                        limit = reached - sinkPotential;
                    }
                }
            }
            scanned += k - begin;
        } else {
            const std::vector<TCarried>& carried = fCarried[node - fRights];
            for (const TCarried& arc : carried)
                Reach(arc.Right, base + fDeficit[arc.Arc] - fPotential[arc.Right], node, arc.Arc);
            if (fPassed[node - fRights] < fCapacity[node])
                Reach(Sink(), base - fPotential[Sink()], node, kNone);
            scanned += uint32_t(carried.size());
        }
        if (fStop.Stopped(scanned)) return false;
    }
    return true;
}

void TSideFlow::Reprice() {
    const int64_t cap = fDistance[Sink()];
    for (uint32_t node = 0; node < Nodes(); ++node)
        fPotential[node] += std::min(fDistance[node], cap);
    fTopLeft = *std::max_element(fPotential.begin() + fRights, fPotential.end() - 1);
}

void TSideFlow::Ship(uint32_t aArc, uint32_t aRight, uint32_t aLeft, int64_t aAmount) {
    std::vector<TCarried>& carried = fCarried[aLeft - fRights];
    if (fFlow[aArc] == 0) carried.push_back({aArc, aRight});
    // No arc carries more than its right side's cost.
    fFlow[aArc] += int32_t(aAmount);
    if (fFlow[aArc] == 0)
        carried.erase(std::find_if(carried.begin(), carried.end(),
                                   [aArc](const TCarried& aC) { return aC.Arc == aArc; }));
}

void TSideFlow::Augment(uint32_t aSource) {
    // The path back from t: into t straight from a right side or from a left
    // side; into a left side along a need; into a right side back along one.
    int64_t amount = fSupply[aSource];
    const uint32_t last = fFrom[Sink()];
    if (!IsRight(last)) amount = std::min(amount, fCapacity[last] - fPassed[last - fRights]);
    for (uint32_t node = last; node != aSource;) {
        const uint32_t before = fFrom[node];
        if (IsRight(node)) amount = std::min<int64_t>(amount, fFlow[fFromArc[node]]);
        node = before;
    }
    if (IsRight(last))
        fStraight[last] += amount;
    else
        fPassed[last - fRights] += amount;
    for (uint32_t node = last; node != aSource;) {
        const uint32_t before = fFrom[node];
        if (IsRight(node))
            Ship(fFromArc[node], node, before, -amount);
        else
            Ship(fFromArc[node], before, node, amount);
        node = before;
    }
    fSupply[aSource] -= amount;
}

bool TSideFlow::Solve() {
    for (uint32_t r = 0; r < fRights; ++r)
        while (fSupply[r] > 0) {
            if (fStop.Now() || !Search(r)) return false;
            // R -> t is always there: t is reached.
            Reprice();
            Augment(r);
        }
    return !fStop.Now() && Search(Sink());
}

std::vector<int32_t> TSideFlow::Growth(size_t aSides) const {
    std::vector<int32_t> grow(aSides, 0);
    for (uint32_t node = 0; node < Sink(); ++node) {
        if (fDistance[node] == kFar) continue;
        const int64_t at = fDistance[node] + fPotential[node] - fPotential[Sink()];
        const int64_t g =
            std::clamp<int64_t>(IsRight(node) ? at : -at, 0, std::numeric_limits<int32_t>::max());
        grow[fSide[node]] = std::max(grow[fSide[node]], int32_t(g));
    }
    return grow;
}

}  // namespace

std::vector<int32_t> LeastSideGrowth(const std::vector<int32_t>& aCosts,
                                     const std::vector<TSideNeed>& aNeeds) {
    std::vector<int32_t> grow;
    LeastSideGrowth(aCosts, aNeeds, {}, grow);
    return grow;
}

bool LeastSideGrowth(const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds,
                     const std::function<bool()>& aStopRequested, std::vector<int32_t>& aGrowth) {
    TStopQuestions stop(aStopRequested);
    if (stop.Now()) return false;
    TSideFlow flow(stop);
    if (!flow.Build(aCosts, aNeeds) || !flow.Solve()) return false;
    aGrowth = flow.Growth(aCosts.size());
    return true;
}

}  // namespace qm
