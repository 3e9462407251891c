// The list of shared working contours and the crossing pass that inserts and
// links the points where contours meet.
#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include "outline/Intersecting.h"
#include "outline/boolean/ContoursMSI.h"
#include "outline/boolean/ContoursMSIGeometry.h"

namespace qm {

namespace {

// Keeps contours in a list of counted references and rebuilds them where they meet. The two
// Prepair methods each run a temporary crossing pass, which reads the contours as curve segments,
// finds the meeting points, turns them into shared or new knots, inserts those and links both
// sides at exactly equal coordinates. Splitting a contour at its self-crossings needs that pass
// first, because it then cuts only where knots are equal. The other methods filter, nest or export
// the contours, and some talk to each other through the IsWanted flag. The time limit runs from
// the construction of the list, not from the start of an operation.
constexpr uint64_t kDefaultTimeout = 5000;
// More meeting points than this in one pass is beyond what an outline needs.
constexpr size_t kMaxCrossings = 250000;
// Along a curve, meeting points closer than this are one (twice the distance
// that makes two places one).
constexpr double kSameStretch = 0.002;

const char* const kTimeoutMessage =
    "Operation failed: too many or too complex contours. [Error E8140]";
const char* const kTooManyMessage =
    "Operation failed: too many or too complex contours. [Error E8131]";

// A caller can shorten the limit but not lengthen it: 200 stays 200, while 0 and 9000 both give
// 5000.
uint64_t EffectiveTimeout(uint64_t aTimeout) {
    return aTimeout == 0 || aTimeout >= kDefaultTimeout ? kDefaultTimeout : aTimeout;
}

// One segment of a working contour taking part in a crossing pass.
struct TPassSegment {
    // Not owned; the contour has to outlive the pass.
    TContourMSI* Contour = nullptr;
    // Position of the contour in the list given to the pass. Slot 0 is the one that may be open,
    // and the pair filter works on slots.
    int32_t Slot = 0;
    // Index at collection time. Insertions make it stale, so it serves to order the segments,
    // while the actual place is looked up through the point object.
    qsizetype First = 0;
    qsizetype Last = 0;
    // Ends and controls in order; Count of them are used.
    std::array<TTrueTypePointMSI*, 4> Points{};
    // Degree plus one: 2 for a line, 3 for a quadratic, 4 for a cubic. Points[Count - 1] is
    // therefore the end knot.
    int32_t Count = 0;
    // A copy of the shape as collected. Splitting moves the control points of the contour but
    // leaves this copy alone, so the parameters found on it stay valid through the whole pass.
    TMSICurve Curve;
    TDoubleRect Box;
};

// Where one side of a meeting point lies on a segment, and the point object
// that ends up there.
struct TSplitRequest {
    int32_t Segment = 0;
    // Always relative to the whole segment as collected, even when other cuts on the same segment
    // come before it.
    double T = 0;
    TCoordinatePoint Point;
    TTrueTypePointMSI* Result = nullptr;
    // True just for the request that made the point. Requests that join it carry the same Result
    // with Created false, so the point is inserted once.
    bool Created = false;
};

// The two sides of one meeting point, as indices into the request list. Indices stay good while
// that list grows; pointers would not.
struct TLink {
    int32_t A = 0;
    int32_t B = 0;
};

class TCrossingPass {
public:
    // Keeps a reference to the list for its timeout check, so the list must outlive the pass. The
    // pointers are copied, and their order defines the slots.
    TCrossingPass(const TContourMSIList& aTimer, const std::vector<TContourMSI*>& aContours,
                  bool aOpenFirst)
        : fTimer(aTimer), fContours(aContours), fOpenFirst(aOpenFirst) {}
    TCrossingPass(const TCrossingPass&) = delete;
    TCrossingPass& operator=(const TCrossingPass&) = delete;

    // aPairs(slotA, slotB) with slotA <= slotB tells which contours are tested
    // against each other.
    template <typename Pairs>
    void Run(Pairs&& aPairs) {
        // Each step reads what the one before has left, so the order is fixed. Segments, requests
        // and links are only appended, never reset, so an object serves for one run.
        CollectSegments();
        FindCrossings(aPairs);
        ResolveRequests();
        InsertPoints();
        LinkAndSnap();
    }

private:
    void CollectSegments() {
        for (size_t slot = 0; slot < fContours.size(); ++slot) {
            TContourMSI* contour = fContours[slot];
            // Puts in the knots implied between neighbouring controls, so that each quadratic
            // piece has a point object at both ends to cut at or link to.
            contour->InsertVirtualMidPoints();
            const qsizetype n = contour->Count();
            qsizetype i = 0;
            while (i < n) {
                // The loop has no step of its own: ReadSegment moves i on, also for the entries
                // skipped below.
                const TContourMSISegment s = contour->ReadSegment(i);
                if (s.SegmentType < stLine || s.PointMSIFirst == nullptr ||
                    s.PointMSILast == nullptr)
                    continue;
                // An open contour has no segment back to its start.
                if (fOpenFirst && slot == 0 && i >= n) continue;
                TPassSegment seg;
                seg.Contour = contour;
                seg.Slot = int32_t(slot);
                seg.First = s.FirstIndex;
                seg.Last = s.LastIndex;
                switch (s.SegmentType) {
                    case stLine:
                        seg.Curve = TMSICurve::Line(s.fPoint1, s.fPoint2);
                        seg.Count = 2;
                        break;
                    case stQuadratic:
                        seg.Curve = TMSICurve::Quadratic(s.fPoint1, s.fPoint2, s.fPoint3);
                        seg.Count = 3;
                        break;
                    default:
                        seg.Curve = TMSICurve::Cubic(s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4);
                        seg.Count = 4;
                        break;
                }
                // Point objects are kept because they still identify the ends and controls after
                // insertions have shifted the indices.
                for (int32_t k = 0; k < seg.Count; ++k)
                    seg.Points[size_t(k)] = contour->RealPoint(s.FirstIndex + k);
                // A Bézier piece lies within the hull of its control points, so boxes that are
                // apart prove that the pieces don't meet.
                seg.Box = seg.Curve.ControlBox();
                fSegments.push_back(seg);
            }
        }
    }

    // The knot two neighbouring segments share: a meeting point there, close
    // to it along both curves, is that knot and nothing new. A crossing close
    // to the knot in space but far from it along one of the curves is real.
    bool SharedKnot(const TPassSegment& a, const TPassSegment& b, const TMSICrossing& c) const {
        // Neighbours are recognised by holding the same point object, not by equal coordinates, so
        // two contours that merely touch at a place keep their meeting point.
        if (a.Contour != b.Contour) return false;
        const auto nearStart = [](const TPassSegment& s, double t) {
            return s.Curve.SubCurve(0, t).ControlLength() < kSameStretch;
        };
        const auto nearEnd = [](const TPassSegment& s, double t) {
            return s.Curve.SubCurve(t, 1).ControlLength() < kSameStretch;
        };
        if (a.Points[size_t(a.Count - 1)] == b.Points[0] && nearEnd(a, c.T1) && nearStart(b, c.T2))
            return true;
        if (b.Points[size_t(b.Count - 1)] == a.Points[0] && nearEnd(b, c.T2) && nearStart(a, c.T1))
            return true;
        return false;
    }

    // Files one request for each side and a link between them. Both segments may be the same one,
    // as for a cubic loop. With two requests per crossing, 250000 crossings fit and the next one
    // throws.
    void AddCrossing(int32_t a, double ta, int32_t b, double tb, const TCoordinatePoint& aPoint) {
        if (fRequests.size() >= 2 * kMaxCrossings)
            throw Exception(QString::fromLatin1(kTooManyMessage));
        const int32_t ra = int32_t(fRequests.size());
        fRequests.push_back({a, ta, aPoint});
        const int32_t rb = int32_t(fRequests.size());
        fRequests.push_back({b, tb, aPoint});
        fLinks.push_back({ra, rb});
    }

    template <typename Pairs>
    void FindCrossings(Pairs&& aPairs) {
        std::vector<int32_t> order(fSegments.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorting by left edge allows the inner loop to stop early instead of testing each pair of
        // segments.
        std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
            return fSegments[size_t(x)].Box.Left < fSegments[size_t(y)].Box.Left;
        });
        std::vector<TMSICrossing> found;
        for (size_t oi = 0; oi < order.size(); ++oi) {
            const int32_t i = order[oi];
            const TPassSegment& a = fSegments[size_t(i)];
            // A segment is tested against itself only if the filter accepts its slot paired with
            // itself, so a pass between two different contours ignores their own loops.
            if (aPairs(a.Slot, a.Slot)) {
                TMSICrossing loop;
                if (MSICubicSelfCrossing(a.Curve, loop))
                    AddCrossing(i, loop.T1, i, loop.T2, loop.Point);
            }
            for (size_t oj = oi + 1; oj < order.size(); ++oj) {
                const int32_t j = order[oj];
                const TPassSegment& b = fSegments[size_t(j)];
                // Later segments start at least as far right, so none of them can reach a either.
                // With a ending at x = 10, a box starting at 12 ends the search for a. The small
                // margin keeps boxes that just touch.
                if (b.Box.Left > a.Box.Right + kMSIOnCurve) break;
                if (b.Box.Top > a.Box.Bottom + kMSIOnCurve ||
                    b.Box.Bottom < a.Box.Top - kMSIOnCurve)
                    continue;
                // The sweep meets segments in order of x, so the slots are put in ascending order
                // before the filter sees them.
                if (!aPairs(std::min(a.Slot, b.Slot), std::max(a.Slot, b.Slot))) continue;
                // Checked before each curve test, so that a large pass can be given up midway.
                // Nothing has been cut by then, though the implied midpoints are already in the
                // contours.
                fTimer.CheckTimeout();
                MSICurveCrossings(a.Curve, b.Curve, found);
                for (const TMSICrossing& c : found) {
                    if (SharedKnot(a, b, c)) continue;
                    AddCrossing(i, c.T1, j, c.T2, c.Point);
                }
            }
        }
    }

    // Decides for every request which point object it lands on: an end of its
    // segment when within 0.001, a point shared with close requests otherwise.
    void ResolveRequests() {
        fBySegment.assign(fSegments.size(), {});
        for (size_t r = 0; r < fRequests.size(); ++r)
            fBySegment[size_t(fRequests[r].Segment)].push_back(int32_t(r));
        for (size_t s = 0; s < fSegments.size(); ++s) {
            std::vector<int32_t>& list = fBySegment[s];
            if (list.empty()) continue;
            // Ascending parameters are needed twice: a request has to be compared only with the
            // latest new point, and SplitSegment takes its cuts in this order.
            std::sort(list.begin(), list.end(), [&](int32_t x, int32_t y) {
                return fRequests[size_t(x)].T < fRequests[size_t(y)].T;
            });
            const TPassSegment& seg = fSegments[s];
            TTrueTypePointMSI* first = seg.Points[0];
            TTrueTypePointMSI* last = seg.Points[size_t(seg.Count - 1)];
            TSplitRequest* open = nullptr;
            // A request joins a point only when the curve between them is as
            // short as the distance that makes two places one: a loop that
            // comes back close to an earlier place still gets its own point.
            const auto close = [&](double t0, double t1, const TCoordinatePoint& a,
                                   const TCoordinatePoint& b) {
                return TIntersecting::SamePointEx(a, b) &&
                       seg.Curve.SubCurve(std::min(t0, t1), std::max(t0, t1)).ControlLength() <
                           kSameStretch;
            };
            // On a line of 100 units, requests at 0.5 and 0.500001 lie 0.0001 apart and share one
            // point, while one at 0.6 gets its own. The comparison is with the request that made
            // the point, so a chain of close requests can't drift along the curve.
            for (int32_t r : list) {
                TSplitRequest& req = fRequests[size_t(r)];
                const bool nearFirst = close(0, req.T, req.Point, first->Coordinate);
                const bool nearLast = close(req.T, 1, req.Point, last->Coordinate);
                // Happens on a segment so short that both ends are in range. The nearer end wins,
                // and a tie goes to the first.
                if (nearFirst && nearLast) {
                    req.Result = PointDistance(req.Point, first->Coordinate) <=
                                         PointDistance(req.Point, last->Coordinate)
                                     ? first
                                     : last;
                } else if (nearFirst) {
                    req.Result = first;
                } else if (nearLast) {
                    req.Result = last;
                } else if (open != nullptr && close(open->T, req.T, req.Point, open->Point)) {
                    req.Result = open->Result;
                } else {
                    // The pass holds the points it makes until their contours do.
                    fCreated.push_back(
                        TCountedPtr<TTrueTypePointMSI>::Make(seg.Curve.Eval(req.T), true));
                    // The point gets its place from this segment's curve and not from the
                    // crossing, so the two sides may differ slightly until LinkAndSnap makes them
                    // equal.
                    req.Result = fCreated.back().get();
                    req.Created = true;
                    // Pointing into fRequests is possible here because no request is added after
                    // FindCrossings.
                    open = &req;
                }
            }
        }
    }

    void InsertPoints() {
        // Per contour from the last segment backwards, so earlier indices stay valid.
        std::vector<int32_t> order;
        // A segment whose requests all landed on its ends needs no cut and is left out.
        for (size_t s = 0; s < fSegments.size(); ++s)
            if (std::any_of(fBySegment[s].begin(), fBySegment[s].end(),
                            [&](int32_t r) { return fRequests[size_t(r)].Created; }))
                order.push_back(int32_t(s));
        std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
            const TPassSegment& a = fSegments[size_t(x)];
            const TPassSegment& b = fSegments[size_t(y)];
            if (a.Slot != b.Slot) return a.Slot < b.Slot;
            // Descending order within a contour: the segment starting at index 8 is cut before the
            // one at index 4, whose position is then unchanged.
            return a.First > b.First;
        });
        for (int32_t s : order)
            SplitSegment(fSegments[size_t(s)], fBySegment[size_t(s)]);
    }

    void SplitSegment(const TPassSegment& aSegment, const std::vector<int32_t>& aRequests) {
        // The requests are already sorted by parameter, so the cuts run from the start of the
        // segment to its end.
        std::vector<const TSplitRequest*> cuts;
        for (int32_t r : aRequests)
            if (fRequests[size_t(r)].Created) cuts.push_back(&fRequests[size_t(r)]);
        TContourMSI* contour = aSegment.Contour;
        // The position is looked up now, through the start knot, and new points go directly behind
        // it.
        const qsizetype at = contour->IndexOf(aSegment.Points[0]) + 1;
        // An end may be an implied midpoint, which AddToContours leaves out of the result. Cutting
        // moves the controls next to it, so it would no longer lie midway between them and has to
        // be kept as a point of its own.
        aSegment.Points[0]->MarkReal();
        aSegment.Points[size_t(aSegment.Count - 1)]->MarkReal();
        std::vector<TCountedPtr<TTrueTypePointMSI>> inserted;
        double previous = 0;
        const TMSICurve& curve = aSegment.Curve;
        for (const TSplitRequest* cut : cuts) {
            // A quadratic A, c, B cut at 0.25 and 0.5 becomes A, c1, X, c2, Y, c, B: the pieces 0
            // to 0.25 and 0.25 to 0.5 bring new controls, and c moves to fit 0.5 to 1. A line has
            // no controls, so only the cut points go in.
            const TMSICurve piece = curve.SubCurve(previous, cut->T);
            for (int32_t k = 1; k < curve.Degree; ++k)
                inserted.push_back(TCountedPtr<TTrueTypePointMSI>::Make(piece.P[size_t(k)], false));
            inserted.push_back(TCountedPtr<TTrueTypePointMSI>(cut->Result));
            previous = cut->T;
        }
        // The segment's own controls take the shape of the last piece.
        const TMSICurve tail = curve.SubCurve(previous, 1);
        for (int32_t k = 1; k < curve.Degree; ++k)
            aSegment.Points[size_t(k)]->Coordinate = tail.P[size_t(k)];
        for (size_t k = 0; k < inserted.size(); ++k)
            contour->Insert(at + qsizetype(k), inserted[k].get());
    }

    // Links both sides of every meeting point and moves every group of linked
    // points onto one place: that of a point that was there before the pass.
    void LinkAndSnap() {
        // Connections are stored with the contour of the other side, which a point object alone
        // doesn't tell here.
        std::unordered_map<TTrueTypePointMSI*, TContourMSI*> owner;
        for (const TSplitRequest& r : fRequests)
            owner[r.Result] = fSegments[size_t(r.Segment)].Contour;
        std::unordered_map<TTrueTypePointMSI*, TTrueTypePointMSI*> parent;
        // Finds the leader of a group, shortening the path on the way. A point seen for the first
        // time becomes a group of its own.
        const auto find = [&](TTrueTypePointMSI* p) {
            auto it = parent.find(p);
            if (it == parent.end()) {
                parent[p] = p;
                return p;
            }
            while (parent[p] != p) {
                parent[p] = parent[parent[p]];
                p = parent[p];
            }
            return p;
        };
        // Requests that joined a new point have Created false, so the question whether a point is
        // new is answered per point and not per request.
        std::unordered_map<TTrueTypePointMSI*, bool> created;
        for (const TSplitRequest& r : fRequests)
            if (r.Created) created[r.Result] = true;
        for (const TLink& link : fLinks) {
            TTrueTypePointMSI* a = fRequests[size_t(link.A)].Result;
            TTrueTypePointMSI* b = fRequests[size_t(link.B)].Result;
            a->MarkReal();
            b->MarkReal();
            // Both sides may have landed on one object, for instance a knot the segments share; a
            // point is not linked to itself.
            if (a == b) continue;
            // Two points can meet in several crossings, as when two corners touch and each pair of
            // adjoining segments reports it. They are connected once, in both directions.
            if (!a->IsConnectedWithPoint(b)) {
                a->ConnectToOtherContour(owner[b], b);
                b->ConnectToOtherContour(owner[a], a);
            }
            TTrueTypePointMSI* ra = find(a);
            TTrueTypePointMSI* rb = find(b);
            if (ra == rb) continue;
            // A point that existed before the pass leads its group.
            if (created.count(ra) != 0 && created.count(rb) == 0) std::swap(ra, rb);
            // With the swap above, a group that holds an old point has an old point as leader.
            // When both leaders are old, or both new, the one from side A stays.
            parent[rb] = ra;
        }
        // Groups can be larger than a pair: if A meets B and B meets C, all three get the same
        // coordinates. Each key is already in the map, so find adds none and the iteration stays
        // valid.
        for (auto& entry : parent) {
            TTrueTypePointMSI* root = find(entry.first);
            entry.first->Coordinate = root->Coordinate;
        }
    }

    const TContourMSIList& fTimer;
    // Raw pointers to contours held elsewhere.
    std::vector<TContourMSI*> fContours;
    bool fOpenFirst;
    std::vector<TPassSegment> fSegments;
    std::vector<TSplitRequest> fRequests;
    std::vector<TLink> fLinks;
    std::vector<std::vector<int32_t>> fBySegment;
    // Keeps the new points alive, since requests refer to them by plain pointer.
    std::vector<TCountedPtr<TTrueTypePointMSI>> fCreated;
};

}  // namespace

// --- TContourMSIList ---------------------------------------------------------------------

TContourMSIList::TContourMSIList(uint64_t aTimeout, TMSIClock aClock)
    : fTimeout(EffectiveTimeout(aTimeout)),
      fClock(aClock ? std::move(aClock) : MSIDefaultClock()),
      fStarted(fClock()) {}

TContourMSIList::~TContourMSIList() {
    Clear();
}

// The list takes a counted reference to the contour and returns its index, which is the last one.
qsizetype TContourMSIList::Add(TContourMSI* Value) {
    fContourList.emplace_back(Value);
    return Count() - 1;
}

qsizetype TContourMSIList::Add(std::unique_ptr<TContourMSI> Value) {
    fContourList.emplace_back(std::move(Value));
    return Count() - 1;
}

// Converts an outline contour into a working one. The list holds the result, so the returned
// pointer is good only as long as some reference to it remains.
TContourMSI* TContourMSIList::Add(const TContour& aContour) {
    auto contour = std::make_unique<TContourMSI>(aContour.BezierCurve());
    contour->Assign(aContour);
    return Get(Add(std::move(contour)));
}

// Copies references, not contours: both lists then share the same objects, and a change made
// through one shows in the other.
void TContourMSIList::Append(const TContourMSIList& Source) {
    // A copy first: the source may be this list.
    const std::vector<TCountedPtr<TContourMSI>> entries = Source.fContourList;
    fContourList.insert(fContourList.end(), entries.begin(), entries.end());
}

void TContourMSIList::ListCopy(const TContourMSIList& Source) {
    // Without this test, copying a list onto itself would clear the source first and lose
    // everything.
    if (&Source == this) return;
    Clear();
    Append(Source);
}

TContourMSI* TContourMSIList::Get(qsizetype Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return fContourList[size_t(Index)].get();
}

qsizetype TContourMSIList::IndexOf(const TContourMSI* Value) const {
    for (size_t i = 0; i < fContourList.size(); ++i)
        if (fContourList[i].get() == Value) return qsizetype(i);
    return -1;
}

void TContourMSIList::Delete(qsizetype Index) {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    // The entry goes after the list has closed up behind it.
    const TCountedPtr<TContourMSI> contour = std::move(fContourList[size_t(Index)]);
    fContourList.erase(fContourList.begin() + Index);
}

// Takes entries off from the end, and releases each one only after it has left the list.
void TContourMSIList::Clear() {
    while (!fContourList.empty()) {
        const TCountedPtr<TContourMSI> contour = std::move(fContourList.back());
        fContourList.pop_back();
    }
}

bool TContourMSIList::Contains(const TTrueTypePointMSI* Value) const {
    for (const TCountedPtr<TContourMSI>& c : fContourList)
        if (c->IndexOf(Value) >= 0) return true;
    return false;
}

// Reaching the limit exactly still passes; only a longer time throws.
void TContourMSIList::CheckTimeout() const {
    if (fClock() - fStarted > fTimeout) throw Exception(QString::fromLatin1(kTimeoutMessage));
}

// Returns false when aContourB has more than aMaxCount points after the pass. The points inserted
// by then stay in the contours. For two different contours only segments of one against the other
// are tested, so their own self-crossings stay as they are.
bool TContourMSIList::PrepairConnectionsBetweenTwoContours(TContourMSI* aContourA,
                                                           TContourMSI* aContourB,
                                                           qsizetype aMaxCount, bool aOpen) {
    if (aContourA == aContourB) {
        TCrossingPass(*this, {aContourA}, aOpen).Run([](int32_t, int32_t) { return true; });
    } else {
        TCrossingPass(*this, {aContourA, aContourB}, aOpen).Run([](int32_t a, int32_t b) {
            return a == 0 && b == 1;
        });
    }
    return aContourB->Count() <= aMaxCount;
}

void TContourMSIList::PrepairAllConnections(bool aFirstOpen) {
    std::vector<TContourMSI*> contours;
    for (const TCountedPtr<TContourMSI>& c : fContourList)
        contours.push_back(c.get());
    TCrossingPass(*this, contours, aFirstOpen).Run([](int32_t, int32_t) { return true; });
}

bool TContourMSIList::SplitSelfIntersectingContours() {
    // Goes backwards because the parts of a split contour are appended at the end and the contour
    // itself is removed, which leaves lower indices unchanged. A false result stops midway, with
    // the higher entries already split.
    for (qsizetype index = Count() - 1; index >= 0; --index)
        if (!SplitSelfIntersectingContour(index)) return false;
    // Parts with fewer than three points are dropped, and only then are the links cleared from the
    // contours that remain.
    for (qsizetype index = Count() - 1; index >= 0; --index)
        if (Get(index)->Count() < 3) Delete(index);
    for (const TCountedPtr<TContourMSI>& contour : fContourList)
        contour->ClearCrossPoints();
    return true;
}

bool TContourMSIList::SplitSelfIntersectingContour(qsizetype Index) {
    TContourMSI* start = Get(Index);
    // The allowance is worked out before the pass runs: a contour of 10 points fails once it has
    // grown past 20, implied midpoints included.
    if (!PrepairConnectionsBetweenTwoContours(start, start, 2 * start->Count(), false))
        return false;
    // Every crossing is in place now, so the loops are cut at equal knots alone;
    // a work list keeps a contour with many touching points off the stack.
    std::vector<TContourMSI*> pending{start};
    while (!pending.empty()) {
        TContourMSI* a = pending.back();
        pending.pop_back();
        CheckTimeout();
        const qsizetype n = a->Count();
        qsizetype i = 0;
        qsizetype j = -1;
        for (; i < n; ++i) {
            j = a->GetIndexOfEqualPoint(*a, i, true);
            if (j >= 0) break;
        }
        if (j < 0) continue;
        // Takes the points from one index up to but not including the other, wrapping at the end.
        // With n = 8 and equal knots at 1 and 5, the parts are 1, 2, 3, 4 and 5, 6, 7, 0, so each
        // part keeps one of the two equal knots.
        const auto part = [&](qsizetype from, qsizetype to) {
            auto piece = std::make_unique<TContourMSI>(a->BezierCurve());
            for (qsizetype k = from; k != to; k = (k + 1) % n)
                piece->Add(a->Items(k));
            piece->InsertVirtualMidPoints();
            return piece;
        };
        TContourMSI* first = Get(Add(part(i, j)));
        TContourMSI* second = Get(Add(part(j, i)));
        // Only now may the contour go, since part reads its points from it. Its index is looked up
        // by pointer because earlier splits may have moved it.
        Delete(IndexOf(a));
        pending.push_back(first);
        pending.push_back(second);
    }
    return true;
}

// Of several equal contours the one listed last stays. Removing entry k moves the contour under
// comparison down by one, hence the step of i: with entries 0, 1 and 2 equal, 1 goes, then 0, and
// the former entry 2 is left.
void TContourMSIList::RemoveEqualContours() {
    for (qsizetype i = Count() - 1; i >= 1; --i) {
        if (i >= Count()) continue;
        for (qsizetype k = i - 1; k >= 0; --k) {
            if (Get(k)->IsEqual(*Get(i))) {
                Delete(k);
                --i;
            }
        }
    }
}

// The same scan as in RemoveEqualContours, with a comparison that also takes the direction into
// account.
void TContourMSIList::RemoveDuplicates() {
    for (qsizetype i = Count() - 1; i >= 1; --i) {
        if (i >= Count()) continue;
        for (qsizetype k = i - 1; k >= 0; --k) {
            if (Get(k)->IsEqualSameDirection(*Get(i))) {
                Delete(k);
                --i;
            }
        }
    }
}

// Marks both contours of a pair that is connected at more than one point; a single touching point
// is not enough. Nothing is deleted here: RemoveOverlappingContours and RemoveUnwantedOriginals
// act on the marks.
void TContourMSIList::MarkUnwantedContours() {
    for (size_t i = 0; i < fContourList.size(); ++i) {
        for (size_t j = i + 1; j < fContourList.size(); ++j) {
            TContourMSI* a = fContourList[i].get();
            TContourMSI* b = fContourList[j].get();
            if (a->NumberOfConnectionsWithContour(b) > 1) {
                a->IsWanted = false;
                b->IsWanted = false;
            }
        }
    }
}

void TContourMSIList::RemoveOverlappingContours() {
    for (size_t i = 0; i < fContourList.size(); ++i) {
        for (size_t j = i + 1; j < fContourList.size(); ++j) {
            TContourMSI* a = fContourList[i].get();
            TContourMSI* b = fContourList[j].get();
            // Marked contours still take part in later pairs. If a counter-clockwise contour
            // overlaps two clockwise ones, all three are marked.
            if (a->OverlapStatus(*b) != osOverlapping) continue;
            const TContourDirection da = a->ContourDirection();
            const TContourDirection db = b->ContourDirection();
            if ((da == cdClockwise && db == cdCounterClockwise) ||
                (da == cdCounterClockwise && db == cdClockwise)) {
                a->IsWanted = false;
                b->IsWanted = false;
            }
        }
    }
    // Deleting waits until all pairs are compared, so the result doesn't depend on their order.
    // Contours marked before the call go as well.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (!Get(i)->IsWanted) Delete(i);
}

// Compares by shape, not by object, so the marks must have been set on the initial list. The break
// matters: after the deletion, index i stands for another contour or none.
void TContourMSIList::RemoveUnwantedOriginals(const TContourMSIList& TheInitialContourMSIList) {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        for (const TCountedPtr<TContourMSI>& original : TheInitialContourMSIList.fContourList) {
            if (!original->IsWanted && Get(i)->IsEqual(*original)) {
                Delete(i);
                break;
            }
        }
    }
}

void TContourMSIList::Split(qsizetype aContourIndex, qsizetype aPointIndex1,
                            qsizetype aPointIndex2) {
    TContourMSI* source = Get(aContourIndex);
    const qsizetype n = source->Count();
    if (!source->ValidIndex(aPointIndex1) || !source->ValidIndex(aPointIndex2) ||
        aPointIndex1 == aPointIndex2)
        return;
    // Takes both ends along, unlike the split at equal knots. With n = 6 and the indices 1 and 4,
    // the runs are 1, 2, 3, 4 and 4, 5, 0, 1, so the two chosen points belong to both. Invalid or
    // equal indices leave the list untouched.
    const auto run = [&](qsizetype from, qsizetype to) {
        auto piece = std::make_unique<TContourMSI>(source->BezierCurve());
        for (qsizetype k = from;; k = (k + 1) % n) {
            piece->Add(source->Items(k));
            if (k == to) break;
        }
        return piece;
    };
    TCountedPtr<TContourMSI> first(run(aPointIndex1, aPointIndex2));
    TCountedPtr<TContourMSI> second(run(aPointIndex2, aPointIndex1));
    // The entry keeps its place; the second run follows it. The source, whose
    // points the runs share, goes last.
    const TCountedPtr<TContourMSI> keep(source);
    Delete(aContourIndex);
    fContourList.insert(fContourList.begin() + aContourIndex,
                        {std::move(first), std::move(second)});
}

void TContourMSIList::CalculateElementDepth2() {
    for (const TCountedPtr<TContourMSI>& contour : fContourList) {
        int32_t depth = 0;
        for (const TCountedPtr<TContourMSI>& other : fContourList) {
            if (other == contour) continue;
            const TOverlapStatus status = contour->OverlapStatus(*other);
            // Equal contours count for each other, so two identical outlines with nothing around
            // them both get depth 1.
            if (status == osEqual || status == osInside) ++depth;
        }
        contour->ElementDepth2 = depth;
    }
}

TContourMSI* TContourMSIList::GetParentContour(const TContourMSI* TheContour) const {
    TContourMSI* choice = nullptr;
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TContourMSI* candidate = fContourList[size_t(i)].get();
        if (candidate == TheContour || TheContour->OverlapStatus(*candidate) != osInside) continue;
        // Looks for the innermost contour around the given one: a candidate replaces the choice
        // when it lies inside it. For C in B in A, the answer is B whichever comes first. Null
        // means that nothing encloses the contour.
        if (choice == nullptr || candidate->OverlapStatus(*choice) == osInside) choice = candidate;
    }
    return choice;
}

void TContourMSIList::AddToContours(TOutlineContours& TheOutlineContours) const {
    for (const TCountedPtr<TContourMSI>& entry : fContourList) {
        auto contour = std::make_unique<TContour>(entry->BezierCurve());
        // Implied midpoints are left out, as they follow from the controls on either side. The
        // results are added to what the target already holds.
        for (const TTrueTypePointMSI* point : *entry)
            if (!point->IsVirtual())
                contour->AddNewCoordinatePoint(point->Coordinate, point->OnCurve);
        TheOutlineContours.Add(std::move(contour));
    }
}

// Clockwise contours around the place count +1, counter-clockwise ones -1: inside a clockwise
// outline the sum is 1, and inside a counter-clockwise hole in it 0. A contour with any other
// direction adds nothing.
int32_t TContourMSIList::GetLocationUnitedDirection(const TCoordinatePoint& TheLocation) const {
    int32_t sum = 0;
    for (const TCountedPtr<TContourMSI>& entry : fContourList) {
        if (!entry->PointInContour(TheLocation.X, TheLocation.Y)) continue;
        switch (entry->ContourDirection()) {
            case cdClockwise:
                ++sum;
                break;
            case cdCounterClockwise:
                --sum;
                break;
            default:
                break;
        }
    }
    return sum;
}

}  // namespace qm
