// The contour list of an outline: copies, boxes, distances, compatibility
// between masters, containment order and the SVG path element.
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "outline/ContourPairs.h"
#include "outline/CoordinateList.h"
#include "outline/contours/BoundingRectsUnion.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

using TI = TIntersecting;

// Unions that start from the first contributing box, so a box away from the
// origin does not grow to include it.
class TBoxUnion {
public:
    void Add(const TDoubleRect& aBox) {
        fBox = fEmpty ? aBox : TI::MergeBoundingBoxes(fBox, aBox);
        fEmpty = false;
    }
    bool Empty() const { return fEmpty; }
    // While nothing has been added this is the default rectangle, so callers that must tell "no
    // box" from a real one ask Empty() first.
    const TDoubleRect& Box() const { return fBox; }

private:
    bool fEmpty = true;
    TDoubleRect fBox;
};

// Filled contours turn counterclockwise in cubic outlines and clockwise in the other kinds, so a
// hole is whatever turns the opposite way. A contour whose stored direction is neither of the two
// counts as filled, not as a hole.
bool IsHole(const TContour& aContour) {
    const TContourDirection opposite =
        aContour.BezierCurve() == bcCubicCFF ? cdClockwise : cdCounterClockwise;
    return aContour.ContourDirectionTmp() == opposite;
}

}  // namespace

// Sums the distances between points that a CompareEx result pairs up, each taken relative to its
// own reference point R1 or R2. Because the references are subtracted, moving a whole outline does
// not change the sum. Empty contours or unequal counts give -1, which cannot be mistaken for a
// distance.
double ComparedContoursDistance(const TContour& X, const TContour& Y,
                                const TComparedContours& aMatch, const TCoordinatePoint& R1,
                                const TCoordinatePoint& R2) {
    const qsizetype count = X.Count();
    if (count == 0 || count != Y.Count()) return -1;
    double sum = 0;
    for (qsizetype k = 0; k < count; ++k) {
        // The partner index may leave the range and relies on RealPoint to wrap it. With 4 points,
        // StartIndex 1 and the opposite direction, k = 0..3 gives 1, 0, -1, -2, which stand for
        // the points 1, 0, 3, 2.
        const qsizetype m = aMatch.SameDirection ? aMatch.StartIndex + k : aMatch.StartIndex - k;
        const TCoordinatePoint& p = X.RealPoint(k)->Coordinate;
        const TCoordinatePoint& q = Y.RealPoint(m)->Coordinate;
        sum += PointDistance({p.X - R1.X, p.Y - R1.Y}, {q.X - R2.X, q.Y - R2.Y});
    }
    return sum;
}

// --- Copying and kinds -------------------------------------------------------------------------

TContour* TOutlineContours::AddDuplicateFrom(const TContour& aSource) {
    // The new contour is created with the curve kind of the source before Assign copies the rest.
    // The result belongs to this list's sequence and is appended, so the order of the source is
    // kept when contours are duplicated one after another.
    TContour* contour = AddNew<TContour>(aSource.BezierCurve());
    contour->Assign(aSource);
    return contour;
}

void TOutlineContours::AddContours(const TOutlineContours& aOutlineContours) {
    // Appending to the list that is being walked would never reach an end and could invalidate the
    // iterators. The count is therefore taken before the first append: 3 contours become 6, and
    // the new ones are not copied again.
    if (&aOutlineContours == this) {
        const qsizetype count = Count();
        for (qsizetype i = 0; i < count; ++i)
            AddDuplicateFrom(*Items(i));
        return;
    }
    for (const TContour* contour : aOutlineContours)
        AddDuplicateFrom(*contour);
}

void TOutlineContours::Assign(const TOutlineContours& Source) {
    // Without this test, assigning a list to itself would clear the source before anything is
    // copied.
    if (&Source == this) return;
    Clear();
    AddContours(Source);
}

void TOutlineContours::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
    for (TContour* contour : *this)
        if (contour->BezierCurve() != aBezierCurve)
            contour->SetBezierCurve(aBezierCurve, aTolerance);
}

// An empty list answers true for whatever kind is asked, as no contour contradicts it.
bool TOutlineContours::AllBezierCurves(TBezierCurve aValue) const {
    for (const TContour* contour : *this)
        if (contour->BezierCurve() != aValue) return false;
    return true;
}

void TOutlineContours::TransMatrix(const TCM& aTransformationMatrix) {
    for (TContour* contour : *this)
        contour->TransMatrix(aTransformationMatrix);
}

bool TOutlineContours::RemoveRedundantPoints(bool AllowOnCurveDiagonals,
                                             bool AllowOffCurveDiagonals,
                                             double TheMaximumRedundantOnCurvePointDistance,
                                             double TheMaximumRedundantOffCurvePointDistance) {
    bool removed = false;
    // The call is made for each contour, also after one has already reported a removal; leaving
    // the loop early would keep redundant points in the contours that follow.
    for (TContour* contour : *this)
        if (contour->RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                           TheMaximumRedundantOnCurvePointDistance,
                                           TheMaximumRedundantOffCurvePointDistance))
            removed = true;
    return removed;
}

// --- Boxes -------------------------------------------------------------------------------------

TDoubleRect TOutlineContours::CalculateGlyfBoundingBox(int32_t ContourIndex) const {
    return Items(ContourIndex)->CalculateFullBoundingBox();
}

TDoubleRect TOutlineContours::CalculateVisualBoundingBox(int32_t ContourIndex) const {
    return Items(ContourIndex)->CalculateVisualBoundingBox();
}

TDoubleRect TOutlineContours::VisualBoundingBoxSkewed(int32_t aIndex,
                                                      const TSkewRecord& aSkewRecord) const {
    return Items(aIndex)->VisualBoundingBoxSkewed(aSkewRecord);
}

namespace {

// The four boxes of any sequence of contours: the list's own items or another
// object's non-owning view of contours it holds.
template <typename Range>
TDoubleRect GlyfBoundingsOf(const Range& aContours) {
    TBoxUnion box;
    for (const TContour* contour : aContours)
        box.Add(contour->CalculateFullBoundingBox());
    return box.Box();
}

template <typename Range>
TDoubleRect OnBoundingsOf(const Range& aContours) {
    TBoxUnion box;
    for (const TContour* contour : aContours)
        box.Add(contour->CalculateBoundingBoxOn());
    return box.Box();
}

template <typename Range>
TDoubleRect VisualBoundingsOf(const Range& aContours) {
    TBoxUnion box;
    // Contours of zero or one point are left out here. The slanted box and the range methods ask
    // for at least three points, so a two-point line widens this box but not theirs.
    for (const TContour* contour : aContours)
        if (contour->Count() > 1) box.Add(contour->CalculateVisualBoundingBox());
    return box.Box();
}

template <typename Range>
TDoubleRect RevSlantedBoundingsOf(const Range& aContours, double aAngle) {
    // Only the angle is set, so the skew works around the default reference point of TSkewRecord.
    // VisualBoundingBoxRangeSkewed differs in this: it skews around the centre of its range.
    TSkewRecord skew;
    skew.AngleX = aAngle;
    TBoxUnion box;
    for (const TContour* contour : aContours)
        if (contour->Count() > 2) box.Add(contour->VisualBoundingBoxSkewed(skew));
    return box.Box();
}

template <typename Range>
TBoundingRects CalcBoundingsOf(const Range& aContours, double aAngle) {
    TBoundingRectsUnion rects(aAngle);
    for (const TContour* contour : aContours)
        rects.AddContour(*contour);
    return rects.Rects();
}

}  // namespace

TDoubleRect TOutlineContours::CalculateContourGlyfBoundings() const {
    return GlyfBoundingsOf(*this);
}

TDoubleRect TOutlineContours::CalculateContourOnBoundings() const {
    return OnBoundingsOf(*this);
}

TDoubleRect TOutlineContours::CalculateContourVisualBoundings() const {
    return VisualBoundingsOf(*this);
}

TDoubleRect TOutlineContours::CalculateContourRevSlantedBoundings(double aAngle) const {
    return RevSlantedBoundingsOf(*this, aAngle);
}

TBoundingRects TOutlineContours::CalcBoundings(double aAngle) const {
    return CalcBoundingsOf(*this, aAngle);
}

TBoundingRects CalcContourBoundings(const std::vector<TContour*>& aContours, double aAngle) {
    return CalcBoundingsOf(aContours, aAngle);
}

TDoubleRect CalcContourGlyfBoundings(const std::vector<TContour*>& aContours) {
    return GlyfBoundingsOf(aContours);
}

bool TOutlineContours::VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int32_t aIndex,
                                              int32_t aCount) const {
    // The pair 0, 0 stands for the whole list; another count of 0 is refused. In a list of 5, (3,
    // 2) covers the last two contours, while (3, 3) fails because 6 > 5, and (2, 0) fails as
    // empty. The sum is formed in qsizetype.
    qsizetype first = aIndex;
    qsizetype count = aCount;
    if (aIndex == 0 && aCount == 0) count = Count();
    if (first < 0 || count <= 0 || first + count > Count()) return false;
    TBoxUnion box;
    for (qsizetype i = first; i < first + count; ++i)
        if (Items(i)->Count() > 2) box.Add(Items(i)->CalculateVisualBoundingBox());
    // A valid range may still hold nothing but contours of two points or fewer. The result is then
    // false and aBoundingBox keeps what the caller had in it, as it does for a range that is
    // refused.
    if (box.Empty()) return false;
    aBoundingBox = box.Box();
    return true;
}

bool TOutlineContours::VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex,
                                                    int32_t aCount, double aAngleX) const {
    TDoubleRect range;
    // The upright box comes first because it settles two things at once: that the range is valid
    // with at least one contour of three or more points, and where its centre lies. The second
    // pass uses the same point filter, so its union cannot end up empty.
    if (!VisualBoundingBoxRange(range, aIndex, aCount)) return false;
    if (aAngleX == 0) {
        aBoundingBox = range;
        return true;
    }
    const qsizetype first = aIndex;
    const qsizetype count = aIndex == 0 && aCount == 0 ? Count() : aCount;
    TSkewRecord skew;
    // One centre for the whole range makes its contours slant together, as a single shape. Skewing
    // each around its own centre would shift them against one another and change the joint box.
    skew.PerformPoint = DoubleRectCenter(range);
    skew.AngleX = aAngleX;
    TBoxUnion box;
    for (qsizetype i = first; i < first + count; ++i)
        if (Items(i)->Count() > 2) box.Add(Items(i)->VisualBoundingBoxSkewed(skew));
    aBoundingBox = box.Box();
    return true;
}

// --- Distances, compatibility, order, text -----------------------------------------------------

double TOutlineContours::CalculateMinDistanceBetweenContours(int32_t aIndex) const {
    const TContour* contour = Items(aIndex);
    // A value of -1 means that no distance is known yet and is also the answer when there is no
    // other contour or none could be measured. Negative results of DistanceBetweenContours are
    // skipped, so -1, 12 and 7 give 7.
    double best = -1;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (i == aIndex) continue;
        const double distance = contour->DistanceBetweenContours(*Items(i));
        if (distance < 0) continue;
        if (best < 0 || distance < best) best = distance;
    }
    return best;
}

// The tests run from coarse to fine and the first that fails decides the answer; later differences
// are not reported. The contour counts must agree first, since the tests after that index both
// lists with the same i.
TInterpolationIssues TOutlineContours::Compatible(const TOutlineContours& aOutlineContours) const {
    if (Count() != aOutlineContours.Count()) return {lciOutlines};
    const qsizetype count = Count();
    const auto any = [&](auto aDiffers) {
        for (qsizetype i = 0; i < count; ++i)
            if (aDiffers(*Items(i), *aOutlineContours[i])) return true;
        return false;
    };
    // Point counts are compared before node types because CompatibleNodes also fails on unequal
    // counts. In this order a node type issue means that the counts agree and some point is
    // on-curve in one outline and off-curve in the other.
    if (any([](const TContour& a, const TContour& b) { return a.Count() != b.Count(); }))
        return {lciOutlines, lciOutlineContourMismatch};
    if (any([](const TContour& a, const TContour& b) { return !a.CompatibleNodes(b); }))
        return {lciOutlineNodeType};
    if (any([](const TContour& a, const TContour& b) { return !a.CompatibleFlavour(b); }))
        return {lciOutlines, lciOutlineContourFlavour};
    if (any([](const TContour& a, const TContour& b) { return a.Closed() != b.Closed(); }))
        return {lciOutlines};
    return {};
}

// Compares contours pairwise by index and leaves its recommendations on this list's own contours,
// while the other outline stays unchanged. The other list must hold at least as many contours as
// this one, as it is indexed up to this list's count.
TInterpolationIssuesExtended TOutlineContours::CompatibleExtended(
    const TOutlineContours& aOutlineContours) {
    bool swap = false;
    bool direction = false;
    bool start = false;
    const qsizetype count = Count();
    for (qsizetype i = 0; i < count; ++i) {
        TContour& A = *Items(i);
        const TContour& B = *aOutlineContours[i];
        // Marks from an earlier comparison are wiped first, so what remains afterwards belongs to
        // this partner outline alone.
        A.RecommendedStartPoint = 0;
        A.RecommendedChangeDirection = false;
        A.RecommendedSwap = false;
        const TComparedContours ab = A.CompareEx(B);
        if (ab.Valid) {
            if (!ab.SameDirection) {
                A.RecommendedChangeDirection = true;
                direction = true;
            }
            if (ab.StartIndex != 0) {
                A.RecommendedStartPoint = ab.StartIndex;
                start = true;
            }
        }
        for (qsizetype j = 0; j < count; ++j) {
            if (j == i) continue;
            const TContour& A2 = *Items(j);
            const TContour& B2 = *aOutlineContours[j];
            const TComparedContours ab2 = A.CompareEx(B2);
            if (!ab2.Valid || !ab.Valid) continue;
            const TComparedContours a2b = A2.CompareEx(B);
            const TComparedContours a2b2 = A2.CompareEx(B2);
            if (!a2b.Valid || !a2b2.Valid) {
                A.RecommendedSwap = true;
                swap = true;
                continue;
            }
            // Scores are measured from each contour's own centre and so say nothing about where
            // contours stand. They serve as a coarse filter: with straight scores of 100 and 120,
            // the crossed pair must stay below 440 before positions are compared.
            if (!(ab2.Score + a2b.Score < 2 * (ab.Score + a2b2.Score))) continue;
            // The midpoint between the two centres is the common origin of the pair in each
            // outline. Positions relative to it show which contour is on which side, whatever the
            // offset between the outlines.
            const TCoordinatePoint R1 = MidPoint(A.CalcCenter(), A2.CalcCenter());
            const TCoordinatePoint R2 = MidPoint(B.CalcCenter(), B2.CalcCenter());
            const double dAB = ComparedContoursDistance(A, B, ab, R1, R2);
            const double dAB2 = ComparedContoursDistance(A, B2, ab2, R1, R2);
            const double dA2B = ComparedContoursDistance(A2, B, a2b, R1, R2);
            const double dA2B2 = ComparedContoursDistance(A2, B2, a2b2, R1, R2);
            const double m = (dAB2 + dA2B) / 2;
            // Both straight distances must exceed the mean of the crossed ones. Take two equal
            // four-point dots 200 apart, listed in opposite order in the two outlines: each
            // straight distance is 4 * 200 = 800 and the crossed mean is 0, so a swap is
            // recommended.
            if (dAB > m && m < dA2B2) {
                A.RecommendedSwap = true;
                swap = true;
            }
        }
    }
    // One issue is returned, the gravest first: a swapped order makes the direction and start
    // found for the wrong partner meaningless. The marks on the contours still hold all the
    // findings.
    if (swap) return {lciOutlineContourSwapped};
    if (direction) return {lciOutlineContourDirection};
    if (start) return {lciOutlineContourStart};
    return {};
}

// Collects pairs in which the second contour has to wait for the first, then repeatedly moves the
// contours that wait for nobody to the front. Those placed later thus end up further ahead. For a
// shape O with a hole H and a dot D in the hole, the rounds place D, H, O and the list reads O, H,
// D.
void TOutlineContours::OrderBySVG() {
    const qsizetype count = Count();
    if (count < 2) return;
    std::vector<TContour*> original;
    original.reserve(size_t(count));
    // The snapshot keeps the starting order, because Move rearranges the list itself while the
    // rounds are running.
    for (TContour* contour : *this)
        original.push_back(contour);

    TContourPairs pairs;
    for (qsizetype i = 0; i < count; ++i) {
        for (qsizetype j = i + 1; j < count; ++j) {
            TContour* ci = original[size_t(i)];
            TContour* cj = original[size_t(j)];
            TCoordinateList touching;
            if (ci->OverlapsWithContourInternaly(*cj, false, nullptr, &touching)) {
                const bool holeI = IsHole(*ci);
                const bool holeJ = IsHole(*cj);
                // Where a filled contour crosses a hole, the hole waits and so ends up ahead of
                // the filled one. Two crossing filled contours are entered both ways as a mere
                // possibility, and two crossing holes put no demand on the order.
                if (!holeI && holeJ) {
                    pairs.AddPair(ci, cj, cmThroughDir);
                } else if (holeI && !holeJ) {
                    pairs.AddPair(cj, ci, cmThroughDir);
                } else if (!holeI && !holeJ) {
                    pairs.AddPair(cj, ci, cmThroughMaybe);
                    pairs.AddPair(ci, cj, cmThroughMaybe);
                }
                continue;
            }
            TCoordinatePoint point;
            // The outlines do not cross here, so one point settles containment for the whole
            // contour. It must not be a touching point, since a point on both outlines says
            // nothing about inside or outside. The inner contour is entered first and the outer
            // one waits for it.
            if (cj->GetPointNotInList(touching, point) && ci->PointInContourInternally(point, 0))
                pairs.AddPair(cj, ci, cmInside);
            else if (ci->GetPointNotInList(touching, point) &&
                     cj->PointInContourInternally(point, 0))
                pairs.AddPair(ci, cj, cmInside);
        }
    }

    std::vector<TContour*> working = original;
    while (!working.empty()) {
        std::vector<TContour*> placed;
        for (TContour* contour : working)
            if (!pairs.SecondContains(contour)) placed.push_back(contour);
        // Contours that contain one another both ways (two crossing contours
        // that both count as filled) would wait for each other forever: the
        // one listed first goes next.
        if (placed.empty()) placed.push_back(working.front());
        for (TContour* contour : placed) {
            // The position is looked up afresh, as each move shifts the others. Contours placed in
            // the same round come out in reverse: unrelated a, b become b, a.
            Move(IndexOf(contour), 0);
            pairs.MarkForRemovalFirstContains(contour);
        }
        // Pairs are dropped only after the round is complete; this is what frees the waiting
        // contours for the next round.
        pairs.RemoveMarked();
        std::erase_if(working, [&](TContour* aContour) {
            return std::find(placed.begin(), placed.end(), aContour) != placed.end();
        });
    }
}

// Contours without points are skipped so that they leave no stray blanks in the path data. aFill
// goes into the element as it stands, so it must be a complete attribute already; the blank after
// the path data separates the two.
QString TOutlineContours::ToPath(bool aSingleLine, const QString& aFill) const {
    QStringList texts;
    for (const TContour* contour : *this)
        if (contour->Count() > 0) texts << contour->ToPath(aSingleLine);
    QString element =
        QStringLiteral("<path d=\"") + texts.join(QLatin1Char(' ')) + QStringLiteral("\" ");
    if (!aFill.isEmpty()) element += aFill;
    element += QStringLiteral("/>");
    return element;
}

}  // namespace qm
