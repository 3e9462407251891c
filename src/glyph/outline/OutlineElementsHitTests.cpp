// What lies at a position or inside a contour of an element list, and what a selection
// of its elements holds.
#include <memory>
#include <vector>

#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

// Components are tested on their decomposed paths, built once per hit test.
std::vector<std::unique_ptr<TOutlineElements>> DecomposedCopies(const TOutlineElements& aElements) {
    // One slot per element, so that a copy is found under its element's index. The slots of paths
    // stay null.
    std::vector<std::unique_ptr<TOutlineElements>> copies(size_t(aElements.Count()));
    for (qsizetype i = 0; i < aElements.Count(); ++i)
        if (const TOutlineComponent* component = aElements.Items(i)->AsComponent())
            copies[size_t(i)] = component->BuildDecomposedCopy(false);
    return copies;
}

// Returns the contour that was hit, or null. For a component it points into aCopy, so the copy has
// to outlive the result.
const TContour* PointInElement(const TOutlineElement& aElement, const TOutlineElements* aCopy,
                               const TCoordinatePoint& aPos, double aMargin) {
    if (const TOutlinePath* path = aElement.AsPath())
        return path->Contour()->PointInContour(aPos, aMargin) ? path->Contour() : nullptr;
    if (aCopy == nullptr) return nullptr;
    TElementSelection hits;
    // Limited to paths, so this call back into ElementsAtPos goes no deeper. That method puts the
    // innermost hit first, which is why item 0 is the one taken below.
    if (!aCopy->ElementsAtPos(aPos, aMargin, hits, {etPath})) return nullptr;
    return aCopy->Items(hits.Items(0)->ElementIndex)->AsPath()->Contour();
}

// The contours an element covers: a path's own, a component's decomposed paths.
std::vector<const TContour*> ElementContours(const TOutlineElement& aElement,
                                             const TOutlineElements* aCopy) {
    // The pointers are borrowed from the element or from aCopy, and both must live as long as the
    // list is used.
    std::vector<const TContour*> contours;
    if (const TOutlinePath* path = aElement.AsPath())
        contours.push_back(path->Contour());
    else if (aCopy != nullptr)
        for (const TContour* contour : aCopy->OutlineContours())
            contours.push_back(contour);
    return contours;
}

// Adds to aSelection without clearing it, so results of several calls can be gathered. The
// predicate sees just the coordinate, so on-curve and off-curve points are treated alike.
template <typename Pred>
void AddPathPointsWhere(TOutlineElements& aElements, TPointSelection& aSelection, Pred aPred) {
    aElements.ForceValidIndexes();
    for (qsizetype i = 0; i < aElements.Count(); ++i)
        if (const TOutlinePath* path = aElements.Items(i)->AsPath())
            for (qsizetype p = 0; p < path->Contour()->Count(); ++p)
                if (aPred(path->Contour()->Items(p)->Coordinate))
                    aSelection.AddSelection(int32_t(i), int32_t(p));
}

bool ElementInContour(const TOutlineElement& aElement, const TOutlineElements* aCopy,
                      const TContour& aContour) {
    if (const TOutlinePath* path = aElement.AsPath()) return path->Contour()->InContour(aContour);
    if (aCopy == nullptr) return false;
    // A component is inside only if each of its decomposed paths is. One that decomposes to
    // nothing therefore counts as inside.
    for (const TOutlineElement* element : *aCopy)
        if (!element->AsPath()->Contour()->InContour(aContour)) return false;
    return true;
}

}  // namespace

TElementSelectionInfo TOutlineElements::SelectionInfo(const TElementSelection& aSelection) const {
    TElementSelectionInfo info;
    for (const TElementSelectionItem* item : aSelection) {
        // A selection may be older than the list, so indexes that no longer fit are left out of
        // both counts.
        if (!ValidIndex(item->ElementIndex)) continue;
        if (Items(item->ElementIndex)->ElementType() == etPath)
            ++info.SelectedContours;
        else
            ++info.SelectedComponents;
    }
    return info;
}

// Collects every element of the wanted types under the position and keeps the innermost one found
// so far at the front. If an outer path 0 is hit first and path 1 lies inside it, the selection
// ends as 1, 0.
bool TOutlineElements::ElementsAtPos(const TCoordinatePoint& aPos, double aMargin,
                                     TElementSelection& aSelection,
                                     TElementTypes aElementTypes) const {
    aSelection.Clear();
    const auto copies = DecomposedCopies(*this);
    const TContour* best = nullptr;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOutlineElement& element = *Items(i);
        if (!aElementTypes.Contains(element.ElementType())) continue;
        const TContour* hit = PointInElement(element, copies[size_t(i)].get(), aPos, aMargin);
        if (hit == nullptr) continue;
        bool inner = best == nullptr;
        if (!inner) {
            TCoordinateList touching;
            TCoordinatePoint point;
            // Contours that cross have no inside and outside, so the shorter one is preferred.
            // Otherwise a point of the new hit decides, and it must not be one where the two
            // merely touch, as that would lie on both. If no such point exists, the earlier best
            // stays.
            if (hit->OverlapsWithContourInternaly(*best, false, nullptr, &touching))
                inner = hit->CalcContourLength() < best->CalcContourLength();
            else
                inner =
                    hit->GetPointNotInList(touching, point) && best->PointInContour(point, aMargin);
        }
        if (inner) {
            best = hit;
            aSelection.AddFirstSelection(int32_t(i));
        } else {
            aSelection.AddSelection(int32_t(i));
        }
    }
    return aSelection.Count() > 0;
}

// The selection is optional and is not cleared. It receives the elements that lie inside even when
// aAll is set and the result is false.
bool TOutlineElements::ElementsInContour(const TContour& aContour, TElementSelection* aSelection,
                                         bool aAll) const {
    const auto copies = DecomposedCopies(*this);
    qsizetype count = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (!ElementInContour(*Items(i), copies[size_t(i)].get(), aContour)) continue;
        ++count;
        if (aSelection != nullptr) aSelection->AddSelection(int32_t(i));
    }
    // For an empty list the answer is true with aAll, since 0 equals 0, and false without it.
    return aAll ? count == Count() : count > 0;
}

bool TOutlineElements::PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const {
    for (const TContour* contour : OutlineContours())
        if (contour->PointOnOutline(aPos, aMargin)) return true;
    return false;
}

void TOutlineElements::PointsInContour(const TContour& aContour, TPointSelection& aSelection) {
    AddPathPointsWhere(*this, aSelection, [&](const TCoordinatePoint& aPoint) {
        // Margin 0, so a point gets no tolerance around the contour.
        return aContour.PointInContour(aPoint, 0);
    });
}

void TOutlineElements::PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection) {
    AddPathPointsWhere(*this, aSelection,
                       [&](const TCoordinatePoint& aPoint) { return aRect.Contains(aPoint); });
}

bool TOutlineElements::IntersectsWithContour(const TContour& aContour,
                                             TCoordinateList* aPoints) const {
    const auto copies = DecomposedCopies(*this);
    bool any = false;
    // The loop does not stop at the first overlap, because aPoints is to gather the intersections
    // with all contours.
    for (qsizetype i = 0; i < Count(); ++i)
        for (const TContour* contour : ElementContours(*Items(i), copies[size_t(i)].get()))
            if (contour->OverlapsWithContourInternaly(aContour, true, aPoints, nullptr)) any = true;
    return any;
}

bool TOutlineElements::IntersectsWithElement(const TOutlineElement& aElement,
                                             TCoordinateList* aPoints) const {
    // Declared out here because the contours in others point into this copy until the last
    // comparison is done.
    std::unique_ptr<TOutlineElements> otherCopy;
    if (const TOutlineComponent* component = aElement.AsComponent())
        otherCopy = component->BuildDecomposedCopy(false);
    const std::vector<const TContour*> others = ElementContours(aElement, otherCopy.get());
    const auto copies = DecomposedCopies(*this);
    bool any = false;
    for (qsizetype i = 0; i < Count(); ++i)
        for (const TContour* contour : ElementContours(*Items(i), copies[size_t(i)].get()))
            for (const TContour* other : others)
                if (other->OverlapsWithContourInternaly(*contour, true, aPoints, nullptr))
                    any = true;
    return any;
}

}  // namespace qm
