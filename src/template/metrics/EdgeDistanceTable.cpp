#include "template/metrics/EdgeDistanceTable.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

struct TEdge {
    int32_t Center, Row, Column;
};

}  // namespace

void TEdgeDistanceTable::Build(const std::vector<int32_t>& aColumns, int32_t aSign) {
    fPieces.clear();
    fRowStart.assign(1, 0);
    const int32_t rows = int32_t(aColumns.size());
    std::vector<TEdge> edges;
    for (int32_t r = 0; r < rows; ++r)
        if (aColumns[size_t(r)] >= 0)
            edges.push_back({aSign * aColumns[size_t(r)], r, aColumns[size_t(r)]});
    // Grouped by center, rows ascending within a group.
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) {
        return a.Center != b.Center ? a.Center < b.Center : a.Row < b.Row;
    });
    std::vector<size_t> groupStart;
    for (size_t i = 0; i < edges.size(); ++i)
        if (i == 0 || edges[i].Center != edges[i - 1].Center) groupStart.push_back(i);
    groupStart.push_back(edges.size());
    const size_t groups = groupStart.size() - 1;

    struct TCandidate {
        int64_t Center, Height;  // the parabola (t - Center)^2 + Height
        double Start;
        int32_t Row, Column;
    };
    std::vector<TCandidate> hull;
    hull.reserve(groups);
    const auto crossing = [](const TCandidate& a, const TCandidate& b) {
        // Where b (the larger center) starts to lie below a.
        const int64_t num = (b.Height + b.Center * b.Center) - (a.Height + a.Center * a.Center);
        return double(num) / double(2 * (b.Center - a.Center));
    };
    fRowStart.reserve(size_t(rows) + 1);
    // Per group the first edge at or below the query row; the rows are asked
    // in ascending order, so each only moves forward.
    std::vector<size_t> below(groupStart.begin(), groupStart.end() - 1);
    for (int32_t y = 0; y < rows; ++y) {
        hull.clear();
        for (size_t g = 0; g < groups; ++g) {
            // The row of this column nearest to y; of two as near, the later one.
            const size_t begin = groupStart[g], end = groupStart[g + 1];
            size_t& at = below[g];
            while (at < end && edges[at].Row < y)
                ++at;
            size_t nearest = at;
            if (at == end || (at != begin && y - edges[at - 1].Row < edges[at].Row - y)) --nearest;
            const TEdge* const edge = &edges[nearest];
            const int64_t dy = edge->Row - y;
            TCandidate next{edge->Center, dy * dy, -std::numeric_limits<double>::infinity(),
                            edge->Row, edge->Column};
            while (!hull.empty()) {
                next.Start = crossing(hull.back(), next);
                if (hull.size() > 1 && next.Start <= hull.back().Start) {
                    hull.pop_back();
                    continue;
                }
                break;
            }
            if (hull.empty()) next.Start = -std::numeric_limits<double>::infinity();
            hull.push_back(next);
        }
        for (const TCandidate& c : hull)
            fPieces.push_back({c.Start, c.Column, c.Row});
        fRowStart.push_back(uint32_t(fPieces.size()));
    }
}

void TEdgeDistanceTable::Candidates(int32_t aRow, double aT, const TPiece*& aFirst,
                                    const TPiece*& aLast) const {
    uint32_t hint = kNoHint;
    Candidates(aRow, aT, hint, aFirst, aLast);
}

void TEdgeDistanceTable::Candidates(int32_t aRow, double aT, uint32_t& aHint, const TPiece*& aFirst,
                                    const TPiece*& aLast) const {
    const TPiece* begin = fPieces.data() + fRowStart[size_t(aRow)];
    const TPiece* end = fPieces.data() + fRowStart[size_t(aRow) + 1];
    // The last piece that starts at or before aT: the starts ascend strictly
    // and the first is -infinity.
    const TPiece* at;
    if (aHint < uint32_t(end - begin)) {
        at = begin + aHint;
        while (at + 1 < end && (at + 1)->Start <= aT)
            ++at;
        while (at > begin && at->Start > aT)
            --at;
    } else
        at = std::upper_bound(begin + 1, end, aT,
                              [](double t, const TPiece& p) { return t < p.Start; }) -
             1;
    aHint = uint32_t(at - begin);
    aFirst = at > begin ? at - 1 : begin;
    aLast = at + 2 < end ? at + 2 : end;
}

}  // namespace qm
