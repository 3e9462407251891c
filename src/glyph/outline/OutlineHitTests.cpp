// What lies at a position or inside a contour of an outline, and what a
// selection of its elements holds.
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
    // Slot i belongs to element i and stays null unless that element is a component, so callers
    // can index this vector with the element index.
    std::vector<std::unique_ptr<TOutlineElements>> copies(size_t(aElements.Count()));
    for (qsizetype i = 0; i < aElements.Count(); ++i)
        if (const TOutlineComponent* component = aElements.Items(i)->AsComponent())
            copies[size_t(i)] = component->BuildDecomposedCopy(false);
    return copies;
}

// Returns the contour that was hit, or null. For a component the contour belongs to aCopy, so the
// copies must outlive every use of the returned pointer.
const TContour* PointInElement(const TOutlineElement& aElement, const TOutlineElements* aCopy,
                               const TCoordinatePoint& aPos, double aMargin) {
    if (const TOutlinePath* path = aElement.AsPath())
        return path->Contour()->PointInContour(aPos, aMargin) ? path->Contour() : nullptr;
    if (aCopy == nullptr) return nullptr;
    // The same hit test runs on the component's copy, limited to paths. Its first selection item
    // is taken as the hit, because ElementsAtPos puts its innermost contour in front.
    TElementSelection hits;
    if (!aCopy->ElementsAtPos(aPos, aMargin, hits, {etPath})) return nullptr;
    return aCopy->Items(hits.Items(0)->ElementIndex)->AsPath()->Contour();
}

// A component is inside only when all contours of its copy are; one outside is enough to refuse
// it, and an empty copy counts as inside. The loop relies on the copy holding nothing but paths.
bool ElementInContour(const TOutlineElement& aElement, const TOutlineElements* aCopy,
                      const TContour& aContour) {
    if (const TOutlinePath* path = aElement.AsPath()) return path->Contour()->InContour(aContour);
    if (aCopy == nullptr) return false;
    for (const TOutlineElement* element : *aCopy)
        if (!element->AsPath()->Contour()->InContour(aContour)) return false;
    return true;
}

}  // namespace

TElementSelectionInfo TOutlineElements::SelectionInfo(const TElementSelection& aSelection) const {
    TElementSelectionInfo info;
    for (const TElementSelectionItem* item : aSelection) {
        // Indexes that no longer match an element are skipped, so the counts can add up to less
        // than the selection's size.
        if (!ValidIndex(item->ElementIndex)) continue;
        if (Items(item->ElementIndex)->ElementType() == etPath)
            ++info.SelectedContours;
        else
            ++info.SelectedComponents;
    }
    return info;
}

bool TOutlineElements::ElementsAtPos(const TCoordinatePoint& aPos, double aMargin,
                                     TElementSelection& aSelection,
                                     TElementTypes aElementTypes) const {
    aSelection.Clear();
    const auto copies = DecomposedCopies(*this);
    // The innermost contour hit so far. It may point into copies, which therefore lives until the
    // end of the method.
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
            // Contours that overlap are ranked by length, the shorter one being the inner.
            // Otherwise one point of the hit that is not in touching decides: if it lies in best,
            // the hit is inside it. Finding no such point leaves best in place.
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
            // Only the front place is ranked. With nested contours listed as outer 0, inner 1,
            // middle 2, the middle one is compared with the inner one alone and the result is 1,
            // 0, 2.
            aSelection.AddSelection(int32_t(i));
        }
    }
    return aSelection.Count() > 0;
}

// Unlike ElementsAtPos this does not clear aSelection, so matches are added to what it already
// holds.
bool TOutlineElements::ElementsInContour(const TContour& aContour, TElementSelection* aSelection,
                                         bool aAll) const {
    const auto copies = DecomposedCopies(*this);
    qsizetype count = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (!ElementInContour(*Items(i), copies[size_t(i)].get(), aContour)) continue;
        ++count;
        if (aSelection != nullptr) aSelection->AddSelection(int32_t(i));
    }
    // Without elements, aAll gives true (0 == 0) and the other mode gives false.
    return aAll ? count == Count() : count > 0;
}

bool TOutlineBase::ElementsInContour(const TContour& aContour,
                                     TElementSelection* aSelection) const {
    return fElements->ElementsInContour(aContour, aSelection, false);
}

bool TOutlineBase::GlyphInContour(const TContour& aContour) const {
    return fElements->ElementsInContour(aContour, nullptr, true);
}

}  // namespace qm
