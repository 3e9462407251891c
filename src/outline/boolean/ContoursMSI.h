#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "outline/TrueTypePoint.h"
#include "outline/boolean/CountedPointer.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

// Boolean operations on contours: union, intersection and exclusion.
//
// Input contours are copied into working contours (TContourMSI) whose points
// (TTrueTypePointMSI) can be shared by several working contours and remember
// where they meet other contours. The manager inserts every meeting point,
// cuts the contours there into edges, keeps the edges that separate the region
// the operation asks for from the rest, and joins them into closed contours:
// with w the summed winding of the inputs, union fills {w != 0}, intersection
// {|w| >= 2} and exclusion {|w| = 1}. Results run clockwise round what they
// fill (counter-clockwise in cubic mode), holes the other way.
// The implementation is spread over ContoursMSI.cpp (points, working contours
// and their queries), ContoursMSIList.cpp (the list of shared working contours
// and the crossing pass) and ContoursMSIManager.cpp (the operation).

namespace qm {

class TContourMSI;
class TContourMSIList;
class TOutlineContours;
class TTrueTypePointMSI;
struct TMSICurve;

// Milliseconds from any fixed origin. Every time limit of the engine reads one;
// the default reads the steady clock, tests hand in their own.
using TMSIClock = std::function<uint64_t()>;
TMSIClock MSISteadyClock();
// The clock a time limit reads when its caller hands in none: the steady clock,
// or what the process put in its place. The test programs put one that stands
// still, so that no result of theirs depends on the machine's speed or load.
TMSIClock MSIDefaultClock();
// nullptr restores the steady clock. Set it before any boolean operation runs.
void SetMSIDefaultClock(uint64_t (*aRead)());

// The other contour and its point at one meeting point. Neither is owned.
class TCrossContourPointItem {
public:
    TCrossContourPointItem(TContourMSI* aContour, TTrueTypePointMSI* aPoint)
        : Contour(aContour), Point(aPoint) {}

    TContourMSI* Contour;
    TTrueTypePointMSI* Point;
};

class TCrossPointList {
public:
    void Add(std::unique_ptr<TCrossContourPointItem> TheCrossContourPointItem) {
        TheList.Add(std::move(TheCrossContourPointItem));
    }
    TCrossContourPointItem* Get(qsizetype Index) const { return TheList[Index]; }
    qsizetype Count() const { return TheList.Count(); }
    void Clear() { TheList.Clear(); }
    void Delete(qsizetype Index) { TheList.Delete(Index); }

    TObjectList<TCrossContourPointItem> TheList;
};

// A point that several working contours may hold; it is freed when the last
// one lets it go.
class TTrueTypePointMSI : public TTrueTypePoint, public TCounted {
public:
    TTrueTypePointMSI() = default;
    TTrueTypePointMSI(const TCoordinatePoint& aCoordinate, bool aOnCurve)
        : TTrueTypePoint(aCoordinate, aOnCurve) {}
    TTrueTypePointMSI(const TTrueTypePointMSI&) = delete;
    TTrueTypePointMSI& operator=(const TTrueTypePointMSI&) = delete;
    // Its partners must not keep records of a point that is gone.
    ~TTrueTypePointMSI();

    void ConnectToOtherContour(TContourMSI* aContour, TTrueTypePointMSI* aPoint);
    bool IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const;
    void Unconnect(const TTrueTypePointMSI* aPoint);

    TCrossPointList CrossContourPointList;
    int32_t AlreadyWalked = 0;
};

enum TPointLocation : uint8_t { plInside, plOutside, plOnContour };
enum TOverlapStatus : uint8_t { osNotOverlapping, osOverlapping, osEqual, osInside, osOutside };
enum TVirtualPoint : uint8_t { vpFirst, vpLast };
using TVirtualPoints = TSet<TVirtualPoint, 8>;

// One segment of a working contour as ReadSegment decodes it.
struct TContourMSISegment : TSegmentCurve {
    const TContourMSI* Source = nullptr;
    // Ends that are the midpoint of two off-curve points and have no point object.
    TVirtualPoints VirtualPoints;
    qsizetype FirstIndex = 0;
    qsizetype LastIndex = 0;
    TTrueTypePointMSI* PointMSIFirst = nullptr;
    TTrueTypePointMSI* PointMSILast = nullptr;

    // Within 1e-7 on both axes.
    bool PointIsFirst(const TCoordinatePoint& aPoint) const;
    bool PointIsLast(const TCoordinatePoint& aPoint) const;
    bool PointIsFirstOrLast(const TCoordinatePoint& aPoint) const;
    TContourMSISegment GetNextSegment() const;
    TContourMSISegment GetPrevSegment() const;
    // Rounds to whole units, keeping the computed ends unrounded.
    void RoundAll();
    // True when the segment wraps round the end of its contour.
    bool IsLastIndex(qsizetype aIndex) const;
    qsizetype OffsetFromFirstIndex(qsizetype aOffset) const;
};

// Calls back with one segment; set Abort to stop the iteration.
using TContourMSIGetSegmentProc =
    std::function<void(const TContourMSISegment& aSegment, void* aData, bool& Abort)>;

// A working contour or a piece of a result. It is one holder of each of its
// points; the lists of working contours hold it.
class TContourMSI : public TPointObjectList<TTrueTypePointMSI, TCountedPtr<TTrueTypePointMSI>>,
                    public TCounted {
public:
    using TPointList = TPointObjectList<TTrueTypePointMSI, TCountedPtr<TTrueTypePointMSI>>;

    explicit TContourMSI(TBezierCurve aBezierCurve);
    ~TContourMSI() override;

    // The contours this one has already been cut with.
    TContourMSIList& TheProcessedContours() { return *fProcessedContours; }
    bool IsWanted = true;
    bool IsValidElementaryContour = false;
    int32_t ElementDepth = 0;
    int32_t ElementDepth2 = 0;
    // The winding of a piece.
    int32_t UnitedDirection = 0;

    // --- Copying ---
    void Assign(const TContour& Source);
    void AssignTo(TContour& aContour) const;
    // Shares Source's point objects.
    void BasicCopy(const TContourMSI& Source);
    void ListCopy(const TContourMSI& Source);
    void SetBezierCurve(TBezierCurve aBezierCurve) { SetBezierCurveField(aBezierCurve); }

    // --- Clean-up ---
    void InsertVirtualMidPoints();
    void NormalizeFirstPoint();
    void RemoveAdjacentPoints();
    void ClearCrossPoints();
    void Reverse();

    // --- Direction and measures (of a TContour copy) ---
    TContourDirection ContourDirection();
    double CalcContourAngle() const;
    double CalcContourLength() const;

    // --- Comparison ---
    // The same points in the same cyclic order, either way round.
    bool IsEqual(const TContourMSI& OtherContour) const;
    bool IsEqualSameDirection(const TContourMSI& OtherContour) const;
    qsizetype GetIndexOfEqualPointByPoint(const TTrueTypePointMSI* aPoint) const;
    // The index of a point equal to aContour's point at aIndex; another index
    // than aIndex when aContour is this contour; -1 when none.
    qsizetype GetIndexOfEqualPoint(const TContourMSI& aContour, qsizetype aIndex,
                                   bool aOnlyOncurve) const;
    qsizetype NumberOfConnectionsWithContour(const TContourMSI* aContour) const;

    // --- Segments ---
    TContourMSISegment ReadSegment(qsizetype& Index) const;
    TContourMSISegment ReadSegmentAt(qsizetype Index) const;
    void IterateSegments(const TContourMSIGetSegmentProc& aCallback, void* Data) const;
    void IterateSegmentsInRange(qsizetype aFirst, qsizetype aLast,
                                const TContourMSIGetSegmentProc& aCallback, void* Data) const;

    // --- Points against the contour ---
    // Even-odd test, on a polygon refined near the point's height.
    bool PointInContour(double X, double Y) const;
    bool PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const;
    // The midpoint between the outline positions of the points at Index and Index + 1.
    TCoordinatePoint HalfWayAfterPoint(qsizetype Index) const;
    TPointLocation PointLocationHalfWayAfterPoint(const TContourMSI& aOtherContour,
                                                  qsizetype aPointIndex) const;
    TOverlapStatus ClassifyAgainst(const TContourMSI& aOther) const;
    TOverlapStatus OverlapStatus(const TContourMSI& TheOtherContour) const;

private:
    std::unique_ptr<TContourMSIList> fProcessedContours;
    TContourDirection fContourDirection = cdNotCalculated;
};

// A list of working contours that is one holder of each entry, with its own
// time limit.
class TContourMSIList {
public:
    // 0 and every value of 5000 or more give 5000 ms.
    explicit TContourMSIList(uint64_t aTimeout, TMSIClock aClock = {});
    ~TContourMSIList();
    TContourMSIList(const TContourMSIList&) = delete;
    TContourMSIList& operator=(const TContourMSIList&) = delete;

    // One more holder of a contour that may have others.
    qsizetype Add(TContourMSI* Value);
    qsizetype Add(std::unique_ptr<TContourMSI> Value);
    // A new working contour filled from aContour.
    TContourMSI* Add(const TContour& aContour);
    void Append(const TContourMSIList& Source);
    void ListCopy(const TContourMSIList& Source);
    TContourMSI* Get(qsizetype Index) const;
    TContourMSI* operator[](qsizetype Index) const { return Get(Index); }
    qsizetype Count() const { return qsizetype(fContourList.size()); }
    qsizetype IndexOf(const TContourMSI* Value) const;
    void Delete(qsizetype Index);
    void Clear();
    bool Contains(const TTrueTypePointMSI* Value) const;

    uint64_t Timeout() const { return fTimeout; }
    const TMSIClock& Clock() const { return fClock; }
    // Raises "Operation failed: too many or too complex contours. [Error E8140]"
    // once the list's time is up.
    void CheckTimeout() const;

    // Inserts and links the points where aContourA meets aContourB (the same
    // contour for its self-crossings). False when aContourB grew past aMaxCount
    // points; the points inserted so far stay. With aOpen the segment that
    // closes aContourA takes no part.
    bool PrepairConnectionsBetweenTwoContours(TContourMSI* aContourA, TContourMSI* aContourB,
                                              qsizetype aMaxCount, bool aOpen);
    // The same for every entry with itself and with every other entry at once;
    // with aFirstOpen the segment that closes the first entry takes no part.
    void PrepairAllConnections(bool aFirstOpen = false);

    // Splits every entry at its self-crossings and touching points into loops.
    bool SplitSelfIntersectingContours();
    bool SplitSelfIntersectingContour(qsizetype Index);
    // Deletes every entry equal to a later one (either direction).
    void RemoveEqualContours();
    // The same with same-direction equality only.
    void RemoveDuplicates();
    // Two entries that meet at more than one linked point are both unwanted.
    void MarkUnwantedContours();
    // Two overlapping entries that run opposite ways are both unwanted; then
    // every unwanted entry goes.
    void RemoveOverlappingContours();
    // Deletes the entries equal to an unwanted entry of TheInitialContourMSIList.
    void RemoveUnwantedOriginals(const TContourMSIList& TheInitialContourMSIList);
    // Replaces an entry by its two runs between the two point indices, each run
    // with both end points.
    void Split(qsizetype aContourIndex, qsizetype aPointIndex1, qsizetype aPointIndex2);
    void CalculateElementDepth2();
    TContourMSI* GetParentContour(const TContourMSI* TheContour) const;
    void AddToContours(TOutlineContours& TheOutlineContours) const;
    // Clockwise entries around the location count +1, counter-clockwise ones -1.
    int32_t GetLocationUnitedDirection(const TCoordinatePoint& TheLocation) const;

private:
    std::vector<TCountedPtr<TContourMSI>> fContourList;
    uint64_t fTimeout;
    TMSIClock fClock;
    uint64_t fStarted;
};

// One boolean operation on a set of contours under a time limit.
class TContourMSIManager {
public:
    // 0 and every value of 5000 or more give 5000 ms.
    TContourMSIManager(TBezierCurve aBezierCurve, uint64_t aTimeout, TMSIClock aClock = {});
    ~TContourMSIManager();
    TContourMSIManager(const TContourMSIManager&) = delete;
    TContourMSIManager& operator=(const TContourMSIManager&) = delete;

    // True with the result in OutlineContours (possibly empty); False when
    // there is nothing to do. When the operation cannot be completed it raises
    // an Exception whose message ends in an error code, and the result is
    // empty, so callers keep their outline: E8131 more than 250000 meeting
    // points in one crossing pass, E8133 a result that fails the check against
    // the inputs' region, E8135 invalid coordinates or points, E8137 a walk
    // along the kept edges that takes more than 20500 of them, E8140 the time
    // limit. Mixing quadratic and cubic contours raises "Cannot combine cubic
    // with quadratic curves".
    // aSource loses its redundant points first (callers hand in a copy).
    bool OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation);
    void CheckTimeout() const;
    // The check every result passes: on a grid of samples over the inputs, the
    // result fills (clockwise for quadratic, counter-clockwise for cubic
    // contours) exactly where the operation asks for, except next to the
    // inputs' outline.
    // Cuts the contours along the line into closed pieces on either side of it.
    // Contours the line does not cross come back whole; a line that ends inside
    // a contour cuts nothing there. True with the result in OutlineContours;
    // False when there is nothing to cut or a contour grows too large. Two
    // overlapping contours that both cross the line raise E8138; the other
    // failures are those of OverlapAdd.
    bool CutThroughContours(TOutlineContours& aSource, const TLineDouble& aCutLine);
    // The same for one contour; False for a contour of at most one point.
    bool CutThroughContour(const TContour& aSource, const TLineDouble& aCutLine);
    static bool ResultMatches(const TOutlineContours& aSource, const TOutlineContours& aResult,
                              TMSIOperation aOperation, TBezierCurve aBezierCurve);
    TOutlineContours& OutlineContours() { return *fOutlineContours; }
    uint64_t Timeout() const { return fTimeout; }

private:
    // Refuses bad input and drops aSource's redundant points.
    static void PrepareSource(TOutlineContours& aSource, TBezierCurve aBezierCurve);
    // A working contour for aContour with its curves added to aInput; nullptr
    // for a contour that encloses nothing.
    static TContourMSI* AddWorkingContour(TContourMSIList& aWorking, const TContour& aContour,
                                          std::vector<TMSICurve>& aInput);
    // The cut line as an open working contour.
    std::unique_ptr<TContourMSI> CutContour(const TLineDouble& aCutLine) const;
    void Connect(TContourMSIList& aWorking, bool aFirstOpen) const;
    // The pieces become OutlineContours once they pass the check against aInput.
    void TakePieces(const std::vector<std::vector<TTrueTypePointMSI*>>& aLoops,
                    const std::vector<TMSICurve>& aInput, TMSIOperation aOperation);

    uint64_t fTimeout;
    TMSIClock fClock;
    uint64_t fStarted;
    TBezierCurve fBezierCurve;
    std::unique_ptr<TOutlineContours> fOutlineContours;
};

}  // namespace qm
