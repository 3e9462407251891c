// One boolean operation: the contours are cut at every meeting point into
// edges, each edge learns the winding on both of its sides, the edges that
// separate the wanted region from the rest are kept, and the kept edges are
// joined into closed contours. The result is then checked against the region
// the inputs describe before anyone gets it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "outline/boolean/ContoursMSI.h"
#include "outline/boolean/ContoursMSIGeometry.h"

namespace qm {

namespace {

constexpr uint64_t kDefaultTimeout = 5000;
// Edges whose middles are this close and that join the same knots run together.
constexpr double kCoincident = 0.002;
// ... and no more than this share of the shorter edge's length apart.
constexpr double kCoincidentShare = 0.05;
// Tracing and checking: the check samples a grid of this many rows and columns.
constexpr int32_t kCheckGrid = 256;
// A sample of the check may differ this close to the input's outline.
constexpr double kCheckMargin = 0.02;
constexpr double kCheckRelativeMargin = 1e-5;
constexpr double kTwoPi = 6.283185307179586;
// A walk that takes more edges than this is refused: the outline passes more
// meeting points than any glyph needs.
constexpr size_t kMaxWalkSteps = 20500;

QString ErrorText(const char* aText) {
    return QString::fromLatin1(aText);
}

[[noreturn]] void RaiseError(const char* aText) {
    throw Exception(ErrorText(aText));
}

const char* const kBadInput =
    "Operation failed: a contour has invalid coordinates or points. [Error E8135]";
const char* const kMismatch =
    "Operation failed: the result does not match the contours. [Error E8133]";
const char* const kMixedCurves = "Cannot combine cubic with quadratic curves";
const char* const kOverlappingCut =
    "This operation is not allowed on intersecting contours. Please change the contours so "
    "they no longer overlap, and try again. [Error E8138]";
const char* const kWalkTooLong = "Operation failed, contours too complex. [Error E8137]";

bool Inside(int32_t aWinding, TMSIOperation aOperation) {
    switch (aOperation) {
        case opIntersection:
            return std::abs(aWinding) >= 2;
        case opExclusion:
            return std::abs(aWinding) == 1;
        default:
            return aWinding != 0;
    }
}

TMSICurve CurveOf(const TContourMSISegment& s) {
    switch (s.SegmentType) {
        case stLine:
            return TMSICurve::Line(s.fPoint1, s.fPoint2);
        case stQuadratic:
            return TMSICurve::Quadratic(s.fPoint1, s.fPoint2, s.fPoint3);
        default:
            return TMSICurve::Cubic(s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4);
    }
}

// The segments of a closed contour as curves. False when some point belongs
// to no segment that can be read (a cubic contour whose controls do not come
// in pairs).
bool ContourCurves(const TContourMSI& aContour, std::vector<TMSICurve>& aCurves) {
    const qsizetype n = aContour.Count();
    qsizetype covered = 0;
    qsizetype i = 0;
    while (i < n) {
        const TContourMSISegment s = aContour.ReadSegment(i);
        if (s.SegmentType < stLine) continue;
        const qsizetype span = (s.LastIndex - s.FirstIndex + n) % n;
        covered += span == 0 ? n : span;
        aCurves.push_back(CurveOf(s));
    }
    return n < 2 || covered == n;
}

bool ContourCurves(const TContour& aContour, std::vector<TMSICurve>& aCurves) {
    TContourMSI copy(aContour.BezierCurve());
    copy.Assign(aContour);
    return ContourCurves(copy, aCurves);
}

// Curves whose points lie on one line become the lines they trace, turning
// back where the curve does: stretches that run along each other then meet at
// knots, where the crossing pass can cut them. Once meeting points are linked,
// equal neighbours stay (aMerge false): the edges between them are empty and
// merge their ends into one vertex.
bool StraightenFlatCurves(TContourMSI& aContour, bool aMerge) {
    struct TFix {
        TTrueTypePointMSI* Start;
        TTrueTypePointMSI* End;
        std::vector<TTrueTypePointMSI*> Controls;
        std::vector<TCoordinatePoint> Turns;
    };
    std::vector<TFix> fixes;
    std::vector<double> turns;
    const qsizetype n = aContour.Count();
    qsizetype i = 0;
    while (i < n) {
        const TContourMSISegment s = aContour.ReadSegment(i);
        if (s.SegmentType != stQuadratic && s.SegmentType != stCubic) continue;
        if (s.PointMSIFirst == nullptr || s.PointMSILast == nullptr) continue;
        const TMSICurve curve = CurveOf(s);
        if (!MSIStraightCurve(curve, turns)) continue;
        TFix fix{s.PointMSIFirst, s.PointMSILast, {}, {}};
        for (qsizetype k = 1; k < curve.Degree; ++k)
            fix.Controls.push_back(aContour.RealPoint(s.FirstIndex + k));
        for (double t : turns)
            fix.Turns.push_back(curve.Eval(t));
        fixes.push_back(std::move(fix));
    }
    for (const TFix& fix : fixes) {
        fix.Start->MarkReal();
        fix.End->MarkReal();
        for (TTrueTypePointMSI* control : fix.Controls)
            aContour.Remove(control);
        qsizetype at = aContour.IndexOf(fix.Start) + 1;
        for (const TCoordinatePoint& turn : fix.Turns)
            aContour.Insert(at++, std::make_unique<TTrueTypePointMSI>(turn, true));
    }
    if (aMerge) aContour.RemoveAdjacentPoints();
    return !fixes.empty();
}

// --- Union-find ------------------------------------------------------------------------------

class TDisjointSets {
public:
    int32_t Make() {
        fParent.push_back(int32_t(fParent.size()));
        return fParent.back();
    }
    int32_t Find(int32_t a) {
        while (fParent[size_t(a)] != a) {
            fParent[size_t(a)] = fParent[size_t(fParent[size_t(a)])];
            a = fParent[size_t(a)];
        }
        return a;
    }
    void Join(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) fParent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int32_t> fParent;
};

// --- The arrangement -------------------------------------------------------------------------

struct TEdge {
    TContourMSI* Contour = nullptr;
    // From the first knot to the last, both included.
    std::vector<TTrueTypePointMSI*> Points;
    std::vector<TMSICurve> Curves;
    // Index of the first curve in the winding index.
    int32_t FirstCurveId = 0;
    int32_t From = -1;
    int32_t To = -1;
    int32_t ProbeCurve = 0;
    double ProbeT = 0.5;
    TCoordinatePoint Probe;
    TCoordinatePoint ProbeTangent;
    // Length of the control polygons, at least the edge's length.
    double Length = 0;
    bool Keep = false;
    // Kept running backwards, so that the wanted region is on its right.
    bool Backwards = false;
    // A stretch of a cut line: it adds nothing to the winding and, where it
    // runs through the wanted region, is kept both ways.
    bool Cut = false;
};

// A kept edge in the direction it is used.
struct TDirectedEdge {
    int32_t Edge = 0;
    int32_t From = 0;
    int32_t To = 0;
    bool Backwards = false;
    double OutAngle = 0;
    double InAngle = 0;
    bool Used = false;
};

class TArrangement {
public:
    // aCut, when given, is an open contour of aWorking that cuts the region
    // into pieces on either side of it.
    TArrangement(TContourMSIList& aWorking, TMSIOperation aOperation,
                 const TContourMSI* aCut = nullptr)
        : fWorking(aWorking), fOperation(aOperation), fCut(aCut) {}

    // Appends to aResult the closed pieces, each with the wanted region on its right.
    void Build(std::vector<std::vector<TTrueTypePointMSI*>>& aResult) {
        MakeVertices();
        MakeEdges();
        MakeIndex();
        Classify();
        Trace(aResult);
    }

private:
    void Tick() { fWorking.CheckTimeout(); }

    int32_t VertexOf(TTrueTypePointMSI* aPoint) {
        const auto it = fVertexOfPoint.find(aPoint);
        if (it != fVertexOfPoint.end()) return fVertices.Find(it->second);
        const int32_t v = fVertices.Make();
        fVertexOfPoint.emplace(aPoint, v);
        fPositions.push_back(aPoint->Coordinate);
        return v;
    }

    // Every linked point is a knot where edges end; linked points are one vertex.
    void MakeVertices() {
        for (qsizetype c = 0; c < fWorking.Count(); ++c) {
            for (TTrueTypePointMSI* point : *fWorking[c]) {
                if (point->CrossContourPointList.Count() == 0) continue;
                point->MarkReal();
                const int32_t v = VertexOf(point);
                for (qsizetype k = 0; k < point->CrossContourPointList.Count(); ++k)
                    fVertices.Join(v, VertexOf(point->CrossContourPointList.Get(k)->Point));
            }
        }
    }

    void MakeEdges() {
        for (qsizetype c = 0; c < fWorking.Count(); ++c) {
            TContourMSI* contour = fWorking[c];
            const qsizetype n = contour->Count();
            std::vector<qsizetype> knots;
            for (qsizetype i = 0; i < n; ++i)
                if (fVertexOfPoint.count(contour->Items(i)) != 0) knots.push_back(i);
            if (contour == fCut) {
                // Only the stretches between meeting points; the ends stick out.
                for (size_t k = 0; k + 1 < knots.size(); ++k)
                    MakeEdge(*contour, knots[k], knots[k + 1]);
                for (size_t e = fEdges.size(); e-- > 0 && fEdges[e].Contour == fCut;)
                    fEdges[e].Cut = true;
                continue;
            }
            if (knots.empty()) {
                // A contour that meets nothing is one closed edge from a knot of its own.
                for (qsizetype i = 0; i < n; ++i) {
                    if (contour->Items(i)->OnCurve) {
                        knots.push_back(i);
                        VertexOf(contour->Items(i));
                        break;
                    }
                }
                if (knots.empty()) continue;
            }
            for (size_t k = 0; k < knots.size(); ++k) {
                const qsizetype from = knots[k];
                const qsizetype to = knots[(k + 1) % knots.size()];
                MakeEdge(*contour, from, to);
            }
        }
        // Edges too short to have a direction join their two ends into one vertex.
        std::vector<TEdge> kept;
        for (TEdge& edge : fEdges) {
            double extent = 0;
            for (const TTrueTypePointMSI* p : edge.Points)
                extent = std::max(extent, PointDistance(p->Coordinate, edge.Points[0]->Coordinate));
            if (extent <= 1e-9) {
                fVertices.Join(edge.From, edge.To);
                continue;
            }
            kept.push_back(std::move(edge));
        }
        fEdges = std::move(kept);
        for (TEdge& edge : fEdges) {
            edge.From = fVertices.Find(edge.From);
            edge.To = fVertices.Find(edge.To);
        }
    }

    void MakeEdge(TContourMSI& aContour, qsizetype aFrom, qsizetype aTo) {
        TEdge edge;
        edge.Contour = &aContour;
        const qsizetype n = aContour.Count();
        qsizetype i = aFrom;
        qsizetype guard = 0;
        edge.Points.push_back(aContour.Items(aFrom));
        do {
            const TContourMSISegment s = aContour.ReadSegmentAt(i);
            if (s.SegmentType < stLine || !s.VirtualPoints.IsEmpty() || s.FirstIndex != i)
                RaiseError(kBadInput);
            edge.Curves.push_back(CurveOf(s));
            for (qsizetype k = s.FirstIndex + 1;; ++k) {
                edge.Points.push_back(aContour.RealPoint(k));
                if (aContour.RealIndex(k) == s.LastIndex) break;
            }
            i = s.LastIndex;
            if (++guard > n) RaiseError(kBadInput);
        } while (i != aTo);
        edge.From = VertexOf(aContour.Items(aFrom));
        edge.To = VertexOf(aContour.Items(aTo));
        fEdges.push_back(std::move(edge));
    }

    void MakeIndex() {
        std::vector<TMSICurve> curves;
        for (TEdge& edge : fEdges) {
            edge.FirstCurveId = edge.Cut ? -1 : int32_t(curves.size());
            if (!edge.Cut) curves.insert(curves.end(), edge.Curves.begin(), edge.Curves.end());
            // The probe sits in the middle of the longest curve.
            double longest = -1;
            for (size_t k = 0; k < edge.Curves.size(); ++k) {
                const double length = edge.Curves[k].ControlLength();
                if (length > longest) {
                    longest = length;
                    edge.ProbeCurve = int32_t(k);
                }
            }
            const TMSICurve& probe = edge.Curves[size_t(edge.ProbeCurve)];
            edge.ProbeT = 0.5;
            for (double t : {0.5, 0.37, 0.63, 0.21, 0.79}) {
                const TCoordinatePoint tangent = probe.Tangent(t);
                if (std::hypot(tangent.X, tangent.Y) > 1e-9) {
                    edge.ProbeT = t;
                    break;
                }
            }
            edge.Probe = probe.Eval(edge.ProbeT);
            for (const TMSICurve& curve : edge.Curves)
                edge.Length += curve.ControlLength();
            edge.ProbeTangent = probe.Tangent(edge.ProbeT);
        }
        fIndex.Build(curves);
    }

    // Distance from aPoint to the edge, with the nearest curve and parameter.
    double EdgeDistance(const TEdge& aEdge, const TCoordinatePoint& aPoint, int32_t& aCurve,
                        double& aT) const {
        double best = std::numeric_limits<double>::max();
        for (size_t k = 0; k < aEdge.Curves.size(); ++k) {
            double t = 0;
            const double d = MSIDistanceToCurve(aEdge.Curves[k], aPoint, t);
            if (d < best) {
                best = d;
                aCurve = int32_t(k);
                aT = t;
            }
        }
        return best;
    }

    // Every part of aEdge lies within aReach of aOther.
    bool RunsAlong(const TEdge& aEdge, const TEdge& aOther, double aReach) const {
        for (const TMSICurve& c : aEdge.Curves) {
            for (double t : {0.0, 0.25, 0.5, 0.75}) {
                int32_t curve = 0;
                double at = 0;
                if (EdgeDistance(aOther, c.Eval(t), curve, at) > aReach) return false;
            }
        }
        return true;
    }

    void Classify() {
        // Edges between the same two vertices may run together.
        std::unordered_map<int64_t, std::vector<int32_t>> byEnds;
        for (size_t e = 0; e < fEdges.size(); ++e) {
            const TEdge& edge = fEdges[e];
            byEnds[EndsKey(edge)].push_back(int32_t(e));
        }
        std::vector<bool> done(fEdges.size(), false);
        for (size_t e = 0; e < fEdges.size(); ++e) {
            if (done[e]) continue;
            Tick();
            TEdge& ref = fEdges[e];
            if (ref.Cut) {
                ClassifyCut(ref, byEnds);
                done[e] = true;
                continue;
            }
            const int64_t key = EndsKey(ref);
            std::vector<TMSICurveParameter> excluded{
                {ref.FirstCurveId + ref.ProbeCurve, ref.ProbeT}};
            int32_t multiplicity = 1;
            for (int32_t other : byEnds[key]) {
                if (size_t(other) == e || done[size_t(other)]) continue;
                TEdge& edge = fEdges[size_t(other)];
                if (edge.Cut) continue;
                // Short edges need to be closer: two sides of a tiny lens are
                // no shared edge.
                const double reach =
                    std::min(kCoincident, kCoincidentShare * std::min(ref.Length, edge.Length));
                int32_t curve = 0;
                double t = 0;
                if (EdgeDistance(edge, ref.Probe, curve, t) > reach) continue;
                if (!RunsAlong(edge, ref, reach) || !RunsAlong(ref, edge, reach)) continue;
                const TCoordinatePoint tangent = edge.Curves[size_t(curve)].Tangent(t);
                const double dot = tangent.X * ref.ProbeTangent.X + tangent.Y * ref.ProbeTangent.Y;
                multiplicity += dot >= 0 ? 1 : -1;
                excluded.push_back({edge.FirstCurveId + curve, t});
                done[size_t(other)] = true;
            }
            done[e] = true;
            const TCoordinatePoint& tangent = ref.ProbeTangent;
            const bool vertical = std::abs(tangent.Y) < std::abs(tangent.X);
            const int32_t beyond = fIndex.Winding(ref.Probe, vertical, excluded);
            int32_t left = 0;
            int32_t right = 0;
            if (!vertical) {
                // Towards +x: for an edge running up, +x is its right side.
                if (tangent.Y > 0) {
                    right = beyond;
                    left = beyond - multiplicity;
                } else {
                    left = beyond;
                    right = beyond + multiplicity;
                }
            } else {
                // Towards +y: for an edge running to -x, +y is its right side.
                if (tangent.X < 0) {
                    right = beyond;
                    left = beyond - multiplicity;
                } else {
                    left = beyond;
                    right = beyond + multiplicity;
                }
            }
            const bool insideLeft = Inside(left, fOperation);
            const bool insideRight = Inside(right, fOperation);
            ref.Keep = insideLeft != insideRight;
            ref.Backwards = insideLeft;
        }
    }

    int64_t EndsKey(const TEdge& aEdge) const {
        return (int64_t(std::min(aEdge.From, aEdge.To)) << 32) |
               int64_t(uint32_t(std::max(aEdge.From, aEdge.To)));
    }

    // A stretch of the cut line along an outline cuts nothing; elsewhere it
    // is kept where the region is wanted on both its sides.
    void ClassifyCut(TEdge& aEdge,
                     const std::unordered_map<int64_t, std::vector<int32_t>>& aByEnds) const {
        const auto same = aByEnds.find(EndsKey(aEdge));
        if (same != aByEnds.end()) {
            for (int32_t other : same->second) {
                const TEdge& edge = fEdges[size_t(other)];
                if (edge.Cut) continue;
                const double reach =
                    std::min(kCoincident, kCoincidentShare * std::min(aEdge.Length, edge.Length));
                if (RunsAlong(aEdge, edge, reach) && RunsAlong(edge, aEdge, reach)) return;
            }
        }
        const TCoordinatePoint& tangent = aEdge.ProbeTangent;
        const bool vertical = std::abs(tangent.Y) < std::abs(tangent.X);
        aEdge.Keep = Inside(fIndex.Winding(aEdge.Probe, vertical, {}), fOperation);
    }

    // Where the edge, walked from its start, first leaves the circle of
    // radius aRadius around that start.
    static TCoordinatePoint ExitPoint(const std::vector<TMSICurve>& aCurves, double aRadius) {
        const TCoordinatePoint centre = aCurves.front().Start();
        const auto outside = [&](const TCoordinatePoint& p) {
            return PointDistance(p, centre) >= aRadius;
        };
        for (const TMSICurve& curve : aCurves) {
            constexpr int32_t kSteps = 32;
            double previous = 0;
            for (int32_t k = 1; k <= kSteps; ++k) {
                const double t = double(k) / kSteps;
                if (!outside(curve.Eval(t))) {
                    previous = t;
                    continue;
                }
                double lo = previous;
                double hi = t;
                for (int32_t i = 0; i < 40; ++i) {
                    const double mid = (lo + hi) / 2;
                    if (outside(curve.Eval(mid)))
                        hi = mid;
                    else
                        lo = mid;
                }
                return curve.Eval(hi);
            }
        }
        return aCurves.back().End();
    }

    static std::vector<TMSICurve> Reversed(const std::vector<TMSICurve>& aCurves) {
        std::vector<TMSICurve> reversed;
        reversed.reserve(aCurves.size());
        for (auto it = aCurves.rbegin(); it != aCurves.rend(); ++it)
            reversed.push_back(it->Reversed());
        return reversed;
    }

    static double Extent(const std::vector<TMSICurve>& aCurves, const TCoordinatePoint& aFrom) {
        double extent = 0;
        for (const TMSICurve& curve : aCurves)
            for (int32_t k = 0; k <= 8; ++k)
                extent = std::max(extent, PointDistance(aFrom, curve.Eval(k / 8.0)));
        return extent;
    }

    void Trace(std::vector<std::vector<TTrueTypePointMSI*>>& aResult) {
        std::vector<TDirectedEdge> directed;
        std::unordered_map<int32_t, std::vector<int32_t>> outgoing;
        std::unordered_map<int32_t, double> radius;
        for (size_t e = 0; e < fEdges.size(); ++e) {
            const TEdge& edge = fEdges[e];
            if (!edge.Keep) continue;
            for (bool backwards : {edge.Backwards, !edge.Backwards}) {
                TDirectedEdge d;
                d.Edge = int32_t(e);
                d.Backwards = backwards;
                d.From = backwards ? edge.To : edge.From;
                d.To = backwards ? edge.From : edge.To;
                outgoing[d.From].push_back(int32_t(directed.size()));
                directed.push_back(d);
                if (!edge.Cut) break;
            }
        }
        if (directed.empty()) return;
        // Each vertex looks at its edges on a circle small enough that no edge
        // reaches another vertex inside it.
        for (const TDirectedEdge& d : directed) {
            const TEdge& edge = fEdges[size_t(d.Edge)];
            const TCoordinatePoint& a = fPositions[size_t(d.From)];
            const TCoordinatePoint& b = fPositions[size_t(d.To)];
            const double reach = d.From != d.To
                                     ? 0.4 * PointDistance(a, b)
                                     : 0.25 * Extent(edge.Curves, edge.Curves[0].Start());
            for (int32_t v : {d.From, d.To}) {
                auto it = radius.find(v);
                const double limit = std::min(1.0, reach);
                if (it == radius.end())
                    radius[v] = limit;
                else
                    it->second = std::min(it->second, limit);
            }
        }
        for (TDirectedEdge& d : directed) {
            const TEdge& edge = fEdges[size_t(d.Edge)];
            const std::vector<TMSICurve> forward =
                d.Backwards ? Reversed(edge.Curves) : edge.Curves;
            const std::vector<TMSICurve> backward = Reversed(forward);
            const TCoordinatePoint start = forward.front().Start();
            const TCoordinatePoint end = backward.front().Start();
            const TCoordinatePoint out = ExitPoint(forward, radius[d.From]);
            const TCoordinatePoint in = ExitPoint(backward, radius[d.To]);
            d.OutAngle = std::atan2(out.Y - start.Y, out.X - start.X);
            d.InAngle = std::atan2(in.Y - end.Y, in.X - end.X);
        }

        // A walk closes a loop whenever it comes back to a vertex it left
        // before. Should the edges run out first, the open walk is left out;
        // the check of the result then tells whether that mattered.
        for (size_t first = 0; first < directed.size(); ++first) {
            if (directed[first].Used) continue;
            std::vector<int32_t> path{int32_t(first)};
            std::unordered_map<int32_t, size_t> leftAt{{directed[first].From, 0}};
            directed[first].Used = true;
            size_t steps = 1;
            while (!path.empty()) {
                Tick();
                const TDirectedEdge& last = directed[size_t(path.back())];
                const int32_t v = last.To;
                const auto closing = leftAt.find(v);
                if (closing != leftAt.end()) {
                    const size_t from = closing->second;
                    const std::vector<int32_t> loop(path.begin() + ptrdiff_t(from), path.end());
                    for (size_t k = from; k < path.size(); ++k)
                        leftAt.erase(directed[size_t(path[k])].From);
                    path.resize(from);
                    EmitLoop(directed, loop, aResult);
                    continue;
                }
                // Turning counter-clockwise from where we came from, the first
                // edge out keeps the wanted region on the right.
                int32_t next = -1;
                double best = std::numeric_limits<double>::max();
                for (int32_t candidate : outgoing[v]) {
                    const TDirectedEdge& c = directed[size_t(candidate)];
                    if (c.Used) continue;
                    double turn = std::fmod(c.OutAngle - last.InAngle, kTwoPi);
                    if (turn <= 0) turn += kTwoPi;
                    if (turn < best) {
                        best = turn;
                        next = candidate;
                    }
                }
                if (next < 0) break;
                if (++steps > kMaxWalkSteps) RaiseError(kWalkTooLong);
                directed[size_t(next)].Used = true;
                leftAt.emplace(v, path.size());
                path.push_back(next);
            }
        }
    }

    // The points of a closed walk, cut into loops wherever it passes a vertex twice.
    void EmitLoop(const std::vector<TDirectedEdge>& aDirected, const std::vector<int32_t>& aLoop,
                  std::vector<std::vector<TTrueTypePointMSI*>>& aResult) {
        std::vector<TTrueTypePointMSI*> points;
        std::vector<int32_t> vertexAt;
        for (int32_t index : aLoop) {
            const TDirectedEdge& d = aDirected[size_t(index)];
            const TEdge& edge = fEdges[size_t(d.Edge)];
            const size_t count = edge.Points.size();
            for (size_t k = 0; k + 1 < count; ++k) {
                points.push_back(d.Backwards ? edge.Points[count - 1 - k] : edge.Points[k]);
                vertexAt.push_back(k == 0 ? d.From : -1);
            }
        }
        std::vector<std::pair<std::vector<TTrueTypePointMSI*>, std::vector<int32_t>>> pending;
        pending.emplace_back(std::move(points), std::move(vertexAt));
        while (!pending.empty()) {
            auto [pts, vtx] = std::move(pending.back());
            pending.pop_back();
            std::unordered_map<int32_t, size_t> seen;
            size_t from = 0;
            size_t to = 0;
            bool split = false;
            for (size_t k = 0; k < vtx.size() && !split; ++k) {
                if (vtx[k] < 0) continue;
                const auto it = seen.find(vtx[k]);
                if (it == seen.end()) {
                    seen.emplace(vtx[k], k);
                    continue;
                }
                from = it->second;
                to = k;
                split = true;
            }
            if (!split) {
                aResult.push_back(std::move(pts));
                continue;
            }
            std::vector<TTrueTypePointMSI*> innerPoints(pts.begin() + ptrdiff_t(from),
                                                        pts.begin() + ptrdiff_t(to));
            std::vector<int32_t> innerVertices(vtx.begin() + ptrdiff_t(from),
                                               vtx.begin() + ptrdiff_t(to));
            std::vector<TTrueTypePointMSI*> outerPoints(pts.begin() + ptrdiff_t(to), pts.end());
            outerPoints.insert(outerPoints.end(), pts.begin(), pts.begin() + ptrdiff_t(from));
            std::vector<int32_t> outerVertices(vtx.begin() + ptrdiff_t(to), vtx.end());
            outerVertices.insert(outerVertices.end(), vtx.begin(), vtx.begin() + ptrdiff_t(from));
            pending.emplace_back(std::move(innerPoints), std::move(innerVertices));
            pending.emplace_back(std::move(outerPoints), std::move(outerVertices));
        }
    }

    TContourMSIList& fWorking;
    TMSIOperation fOperation;
    const TContourMSI* fCut;
    TDisjointSets fVertices;
    std::unordered_map<TTrueTypePointMSI*, int32_t> fVertexOfPoint;
    std::vector<TCoordinatePoint> fPositions;
    std::vector<TEdge> fEdges;
    TMSIWindingIndex fIndex;
};

// --- The check -----------------------------------------------------------------------------

// Compares the result with the region the inputs describe on a grid of
// samples; a sample may differ only next to the inputs' outline.
bool RegionMatches(const std::vector<TMSICurve>& aInput, const std::vector<TMSICurve>& aOutput,
                   TMSIOperation aOperation, int32_t aInsideWinding,
                   const std::function<void()>& aTick) {
    if (aInput.empty()) return aOutput.empty();
    // Over the output too: a piece where no input was is as wrong as a missing one.
    TDoubleRect box = aInput.front().ControlBox();
    std::vector<TMSICurve> all = aInput;
    all.insert(all.end(), aOutput.begin(), aOutput.end());
    for (const TMSICurve& c : all) {
        const TDoubleRect b = c.ControlBox();
        box.Left = std::min(box.Left, b.Left);
        box.Top = std::min(box.Top, b.Top);
        box.Right = std::max(box.Right, b.Right);
        box.Bottom = std::max(box.Bottom, b.Bottom);
    }
    const double width = box.Right - box.Left;
    const double height = box.Bottom - box.Top;
    if (!(width > 0) || !(height > 0)) return true;
    const double margin = kCheckMargin + kCheckRelativeMargin * std::max(width, height);
    const TMSIWindingIndex input(aInput);
    const TMSIWindingIndex output(aOutput);
    std::vector<std::pair<double, int32_t>> inRow;
    std::vector<std::pair<double, int32_t>> outRow;
    // Winding just left of x: the sum of the crossings to its right.
    const auto windingAt = [](const std::vector<std::pair<double, int32_t>>& aRow, size_t& aNext,
                              int32_t& aRight, double aX) {
        while (aNext < aRow.size() && aRow[aNext].first <= aX) {
            aRight -= aRow[aNext].second;
            ++aNext;
        }
        return aRight;
    };
    for (int32_t row = 0; row < kCheckGrid; ++row) {
        if (aTick) aTick();
        // Off the grid's simple fractions, so that knots rarely sit on a sample row.
        const double y = box.Top + (row + 0.5137) * height / kCheckGrid;
        input.RowCrossings(y, inRow);
        output.RowCrossings(y, outRow);
        int32_t inRight = 0;
        for (const auto& c : inRow)
            inRight += c.second;
        int32_t outRight = 0;
        for (const auto& c : outRow)
            outRight += c.second;
        size_t inNext = 0;
        size_t outNext = 0;
        for (int32_t column = 0; column < kCheckGrid; ++column) {
            const double x = box.Left + (column + 0.4829) * width / kCheckGrid;
            const int32_t w = windingAt(inRow, inNext, inRight, x);
            const int32_t r = windingAt(outRow, outNext, outRight, x);
            const bool expected = Inside(w, aOperation);
            const bool matches = expected ? r == aInsideWinding : r == 0;
            if (matches) continue;
            if (input.DistanceToOutline({x, y}, margin) < margin) continue;
            return false;
        }
    }
    return true;
}

int32_t FillWinding(TBezierCurve aBezierCurve) {
    return aBezierCurve == bcCubicCFF ? -1 : 1;
}

}  // namespace

// --- TContourMSIManager ------------------------------------------------------------------------

TContourMSIManager::TContourMSIManager(TBezierCurve aBezierCurve, uint64_t aTimeout,
                                       TMSIClock aClock)
    : fTimeout(aTimeout == 0 || aTimeout >= kDefaultTimeout ? kDefaultTimeout : aTimeout),
      fClock(aClock ? std::move(aClock) : MSIDefaultClock()),
      fStarted(fClock()),
      fBezierCurve(aBezierCurve),
      fOutlineContours(std::make_unique<TOutlineContours>()) {}

TContourMSIManager::~TContourMSIManager() = default;

bool TContourMSIManager::ResultMatches(const TOutlineContours& aSource,
                                       const TOutlineContours& aResult, TMSIOperation aOperation,
                                       TBezierCurve aBezierCurve) {
    std::vector<TMSICurve> input;
    for (qsizetype c = 0; c < aSource.Count(); ++c)
        if (aSource[c]->Count() >= 2) ContourCurves(*aSource[c], input);
    std::vector<TMSICurve> output;
    for (qsizetype c = 0; c < aResult.Count(); ++c)
        if (aResult[c]->Count() >= 2) ContourCurves(*aResult[c], output);
    return RegionMatches(input, output, aOperation, FillWinding(aBezierCurve), {});
}

void TContourMSIManager::CheckTimeout() const {
    if (fClock() - fStarted > fTimeout)
        RaiseError("Operation failed: too many or too complex contours. [Error E8140]");
}

bool TContourMSIManager::OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation) {
    fOutlineContours->Clear();
    if (aSource.Count() == 0) return false;
    try {
        PrepareSource(aSource, fBezierCurve);
        TContourMSIList working(fTimeout, fClock);
        std::vector<TMSICurve> input;
        for (qsizetype c = 0; c < aSource.Count(); ++c)
            AddWorkingContour(working, *aSource[c], input);
        CheckTimeout();
        Connect(working, false);
        CheckTimeout();

        std::vector<std::vector<TTrueTypePointMSI*>> loops;
        TArrangement(working, aOperation).Build(loops);
        CheckTimeout();
        TakePieces(loops, input, aOperation);
    } catch (...) {
        fOutlineContours->Clear();
        throw;
    }
    return true;
}

bool TContourMSIManager::CutThroughContour(const TContour& aSource, const TLineDouble& aCutLine) {
    fOutlineContours->Clear();
    if (aSource.Count() <= 1) return false;
    TOutlineContours source;
    auto copy = std::make_unique<TContour>(aSource.BezierCurve());
    copy->Assign(aSource);
    source.Add(std::move(copy));
    return CutThroughContours(source, aCutLine);
}

bool TContourMSIManager::CutThroughContours(TOutlineContours& aSource,
                                            const TLineDouble& aCutLine) {
    fOutlineContours->Clear();
    if (aSource.Count() == 0) return false;
    try {
        for (const TCoordinatePoint& end : aCutLine)
            if (!IsValidOutlineCoordinate(end.X) || !IsValidOutlineCoordinate(end.Y))
                RaiseError(kBadInput);
        PrepareSource(aSource, fBezierCurve);
        if (aCutLine[0].IsEqual(aCutLine[1])) return false;

        // Which contours the line crosses, each on a copy of its own.
        std::vector<bool> crossed(size_t(aSource.Count()), false);
        {
            TContourMSIList probe(fTimeout, fClock);
            std::vector<TMSICurve> unused;
            for (qsizetype c = 0; c < aSource.Count(); ++c) {
                TContourMSI* contour = AddWorkingContour(probe, *aSource[c], unused);
                if (contour == nullptr) continue;
                TContourMSI* cut = probe[probe.Add(CutContour(aCutLine))];
                const qsizetype limit = 2 * contour->Count();
                if (!probe.PrepairConnectionsBetweenTwoContours(cut, contour, limit, true))
                    return false;
                crossed[size_t(c)] = contour->NumberOfConnectionsWithContour(cut) > 0;
                probe.Clear();
            }
        }

        TContourMSIList working(fTimeout, fClock);
        working.Add(CutContour(aCutLine));
        std::vector<TMSICurve> input;
        for (qsizetype c = 0; c < aSource.Count(); ++c)
            if (crossed[size_t(c)]) AddWorkingContour(working, *aSource[c], input);
        for (qsizetype i = 1; i < working.Count(); ++i) {
            for (qsizetype j = i + 1; j < working.Count(); ++j) {
                CheckTimeout();
                if (working[i]->OverlapStatus(*working[j]) == osOverlapping)
                    RaiseError(kOverlappingCut);
            }
        }
        CheckTimeout();
        Connect(working, true);
        CheckTimeout();

        std::vector<std::vector<TTrueTypePointMSI*>> loops;
        TArrangement(working, opUnion, working[0]).Build(loops);
        CheckTimeout();
        TakePieces(loops, input, opUnion);
        // The contours the line leaves alone come back as they were, first.
        qsizetype at = 0;
        for (qsizetype c = 0; c < aSource.Count(); ++c) {
            if (crossed[size_t(c)] || aSource[c]->Count() < 3) continue;
            auto copy = std::make_unique<TContour>(aSource[c]->BezierCurve());
            copy->Assign(*aSource[c]);
            fOutlineContours->Insert(at++, std::move(copy));
        }
    } catch (...) {
        fOutlineContours->Clear();
        throw;
    }
    return true;
}

void TContourMSIManager::PrepareSource(TOutlineContours& aSource, TBezierCurve aBezierCurve) {
    for (qsizetype c = 0; c < aSource.Count(); ++c) {
        TContour* contour = aSource[c];
        for (const TTrueTypePoint* point : *contour)
            if (!IsValidOutlineCoordinate(point->Coordinate.X) ||
                !IsValidOutlineCoordinate(point->Coordinate.Y))
                RaiseError(kBadInput);
        if (contour->Count() > 0 && contour->BezierCurve() != aBezierCurve)
            RaiseError(kMixedCurves);
    }
    for (qsizetype c = 0; c < aSource.Count(); ++c)
        aSource[c]->RemoveRedundantPoints(false, false, 0, 0);
}

TContourMSI* TContourMSIManager::AddWorkingContour(TContourMSIList& aWorking,
                                                   const TContour& aContour,
                                                   std::vector<TMSICurve>& aInput) {
    // A contour of one point encloses nothing; every contour counts as closed.
    if (aContour.Count() < 2) return nullptr;
    TContourMSI* contour = aWorking.Add(aContour);
    contour->InsertVirtualMidPoints();
    if (contour->Count() < 2) {
        aWorking.Delete(aWorking.Count() - 1);
        return nullptr;
    }
    if (!ContourCurves(*contour, aInput)) RaiseError(kBadInput);
    StraightenFlatCurves(*contour, true);
    if (contour->Count() < 2) {
        aWorking.Delete(aWorking.Count() - 1);
        return nullptr;
    }
    return contour;
}

std::unique_ptr<TContourMSI> TContourMSIManager::CutContour(const TLineDouble& aCutLine) const {
    auto cut = std::make_unique<TContourMSI>(fBezierCurve);
    cut->Add(std::make_unique<TTrueTypePointMSI>(aCutLine[0], true));
    cut->Add(std::make_unique<TTrueTypePointMSI>(aCutLine[1], true));
    return cut;
}

void TContourMSIManager::Connect(TContourMSIList& aWorking, bool aFirstOpen) const {
    aWorking.PrepairAllConnections(aFirstOpen);
    // Cutting can leave a piece of a curve that is straight; once it is a
    // line, its overlaps with other lines are found like theirs.
    bool straightened = false;
    for (qsizetype c = aFirstOpen ? 1 : 0; c < aWorking.Count(); ++c)
        straightened = StraightenFlatCurves(*aWorking[c], false) || straightened;
    if (straightened) aWorking.PrepairAllConnections(aFirstOpen);
}

void TContourMSIManager::TakePieces(const std::vector<std::vector<TTrueTypePointMSI*>>& aLoops,
                                    const std::vector<TMSICurve>& aInput,
                                    TMSIOperation aOperation) {
    TContourMSIList pieces(fTimeout, fClock);
    for (const std::vector<TTrueTypePointMSI*>& loop : aLoops) {
        auto piece = std::make_unique<TContourMSI>(fBezierCurve);
        for (TTrueTypePointMSI* point : loop)
            piece->Add(point);
        // Quadratic outlines run clockwise around what they fill, cubic
        // ones counter-clockwise.
        if (fBezierCurve == bcCubicCFF) piece->Reverse();
        pieces.Add(std::move(piece));
    }
    pieces.AddToContours(*fOutlineContours);

    // The check looks at the pieces as built; the clean-up that follows
    // only drops knots the rounded outline does not need.
    std::vector<TMSICurve> output;
    for (qsizetype c = 0; c < fOutlineContours->Count(); ++c)
        ContourCurves(*(*fOutlineContours)[c], output);
    if (!RegionMatches(aInput, output, aOperation, FillWinding(fBezierCurve),
                       [this] { CheckTimeout(); }))
        RaiseError(kMismatch);

    for (qsizetype c = fOutlineContours->Count() - 1; c >= 0; --c) {
        TContour* contour = (*fOutlineContours)[c];
        contour->RemoveRedundantPoints(false, false, 0, 0);
        if (contour->Count() < 3) fOutlineContours->Delete(c);
    }
}

}  // namespace qm
