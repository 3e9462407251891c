/*
 * Keeps a point set in a vector and answers extreme-point queries by sorting it in place, so each
 * such query leaves the order changed for later calls. Measuring and resampling instead read the
 * current order as a closed outline, with an edge from the last coordinate back to the first.
 * Duplicates are judged exactly, within a 0.1 margin, or by the point type's own IsEqual.
 */
#include "outline/CoordinateList.h"

#include <algorithm>
#include <cmath>

#include "rtl/ObjectList.h"

namespace qm {

namespace {

constexpr double kSpecialMargin = 0.1;

bool WithinSpecialMargin(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return std::abs(a.X - b.X) <= kSpecialMargin && std::abs(a.Y - b.Y) <= kSpecialMargin;
}

bool HorizontalLess(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    if (a.X != b.X) return a.X < b.X;
    return a.Y < b.Y;
}

bool VerticalLess(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    if (a.Y != b.Y) return a.Y < b.Y;
    return a.X < b.X;
}

}  // namespace

// First and Last on an empty list arrive here as 0 and -1 and are rejected.
void TCoordinateList::CheckIndex(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
}

// A NaN coordinate equals nothing, so it is never found and AddCoordinateUnique appends it again.
qsizetype TCoordinateList::IndexOf(const TCoordinatePoint& aCoordinate) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].X == aCoordinate.X && fItems[i].Y == aCoordinate.Y) return qsizetype(i);
    return -1;
}

void TCoordinateList::AddCoordinateUnique(const TCoordinatePoint& aCoordinate) {
    if (IndexOf(aCoordinate) < 0) Add(aCoordinate);
}

void TCoordinateList::AddCoordinateSpecial(const TCoordinatePoint& aCoordinate) {
    // Only the last kept coordinate is compared: after X 0, 0.08 is dropped but 0.16 is kept, at
    // equal Y.
    if (!fItems.empty() && WithinSpecialMargin(fItems.back(), aCoordinate)) return;
    Add(aCoordinate);
}

bool TCoordinateList::HasEqual(const TCoordinatePoint& aCoordinate) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [&](const TCoordinatePoint& p) { return p.IsEqual(aCoordinate); });
}

void TCoordinateList::SortHorizontal() {
    Sort(HorizontalLess);
}

void TCoordinateList::SortVertical() {
    Sort(VerticalLess);
}

TCoordinatePoint TCoordinateList::PointMostLeft() {
    if (fItems.empty()) return {};
    SortHorizontal();
    return fItems.front();
}

TCoordinatePoint TCoordinateList::PointMostRight() {
    if (fItems.empty()) return {};
    SortHorizontal();
    return fItems.back();
}

TCoordinatePoint TCoordinateList::PointMostTop() {
    if (fItems.empty()) return {};
    SortVertical();
    return fItems.back();
}

TCoordinatePoint TCoordinateList::PointCenterLeft() {
    if (fItems.empty()) return {};
    SortHorizontal();
    if (fItems.size() == 1) return fItems.front();
    return MidPoint(fItems[0], fItems[1]);
}

double TCoordinateList::PointLength() const {
    if (fItems.empty()) return 0;
    double length = 0;
    for (size_t i = 1; i < fItems.size(); ++i)
        length += PointDistance(fItems[i - 1], fItems[i]);
    // The closing edge counts too: (0, 0) and (3, 4) give 10, a single coordinate 0.
    return length + PointDistance(fItems.back(), fItems.front());
}

void TCoordinateList::RemoveLastIfEqualToFirst() {
    // The size test keeps a lone coordinate from matching itself and being deleted.
    if (fItems.size() > 1 && WithinSpecialMargin(fItems.back(), fItems.front())) fItems.pop_back();
}

void TCoordinateList::AddPointsByLength(TCoordinateList& aPoints, qsizetype aCount) const {
    if (fItems.empty() || aCount <= 0) return;
    const double total = PointLength();
    // The negated test also catches NaN; without a usable length the first coordinate is repeated,
    // so aCount are still appended.
    if (!(total > 0) || !std::isfinite(total)) {
        for (qsizetype i = 0; i < aCount; ++i)
            aPoints.Add(fItems.front());
        return;
    }
    // Each target distance k * step is placed on the edge that contains it;
    // computing it from k (not by repeated addition) keeps the spacing exact.
    const size_t n = fItems.size();
    const double step = total / double(aCount);
    size_t edge = 0;
    double edgeStart = 0;
    for (qsizetype k = 0; k < aCount; ++k) {
        const double target = step * double(k);
        double edgeLength = PointDistance(fItems[edge], fItems[(edge + 1) % n]);
        // Targets only grow, so the edge never moves back. On a square of side 10 with aCount 8,
        // step is 5; k = 3 targets 15, passes the first edge and lands halfway along the second.
        // The bound on edge stops rounding from running past the closing edge.
        while (edge + 1 < n && edgeStart + edgeLength < target) {
            edgeStart += edgeLength;
            ++edge;
            edgeLength = PointDistance(fItems[edge], fItems[(edge + 1) % n]);
        }
        const TCoordinatePoint& a = fItems[edge];
        const TCoordinatePoint& b = fItems[(edge + 1) % n];
        const double f =
            edgeLength > 0 ? std::clamp((target - edgeStart) / edgeLength, 0.0, 1.0) : 0.0;
        aPoints.Add({a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f});
    }
}

}  // namespace qm
