/*
 * Runs the validation checks of a layer's outline as one batch and hands out the resulting lists.
 * A reader goes through EnsureCalculated, which calls Calculate when the results are stale, and
 * then gets a reference into one shared TLists object. Invalidate makes the results stale without
 * running anything, so a series of edits costs one calculation at the next read. A list accessor
 * can therefore be slow, and it can raise whatever a check raises.
 */
#include "glyph/layers/OutlineIssues.h"

#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

// The issue list never changes these: extremes are judged against the whole
// glyph, and redundant points without diagonal allowances or distances.
constexpr bool kLocalExtremes = false;
constexpr bool kAllowOnCurveDiagonals = false;
constexpr bool kAllowOffCurveDiagonals = false;
constexpr double kMaximumRedundantOnCurvePointDistance = 0;
constexpr double kMaximumRedundantOffCurvePointDistance = 0;

}  // namespace

// Defined here so that the header needs nothing but forward declarations of the list classes.
struct TOutlineIssues::TLists {
    TElementSelection IntersectingElements;
    TCoordinateList IntersectingContoursPoints;
    TElementSelection IntersectingComponents;
    TCoordinateList IntersectingComponentsPoints;
    TPointSelection DuplicateKnots;
    TCoordinateList OffCurveExtremePoints;
    TPointSelection RedundantPoints;
    TPointSelection SuspiciousPoints;
    TElementSelection OneAndTwoPointsContours;
    TElementSelection ContoursWrongDirection;
    TElementSelection ContoursOverlapping;
    TElementSelection DuplicateGlyphs;
    TElementSelection EmptyComposites;
    TElementSelection ScaledComponents;
    TElementSelection DuplicateContours;
};

TOutlineIssues::TOutlineIssues(TObjectEx* aOwner) : fOwner(aOwner) {}

// Has to stand after TLists: the unique_ptr in the class can delete its object only where the type
// is complete.
TOutlineIssues::~TOutlineIssues() = default;

// The object is made once and later emptied, not replaced, so a list reference stays valid for the
// life of this object while its contents change.
TOutlineIssues::TLists& TOutlineIssues::Lists() {
    if (!fLists) fLists = std::make_unique<TLists>();
    return *fLists;
}

// EnsureCalculated runs before the list is picked, so a caller gets either finished results or the
// exception.
#define QM_ISSUE_LIST(Type, Name)  \
    Type& TOutlineIssues::Name() { \
        EnsureCalculated();        \
        return Lists().Name;       \
    }
QM_ISSUE_LIST(TElementSelection, IntersectingElements)
QM_ISSUE_LIST(TCoordinateList, IntersectingContoursPoints)
QM_ISSUE_LIST(TElementSelection, IntersectingComponents)
QM_ISSUE_LIST(TCoordinateList, IntersectingComponentsPoints)
QM_ISSUE_LIST(TPointSelection, DuplicateKnots)
QM_ISSUE_LIST(TCoordinateList, OffCurveExtremePoints)
QM_ISSUE_LIST(TPointSelection, RedundantPoints)
QM_ISSUE_LIST(TPointSelection, SuspiciousPoints)
QM_ISSUE_LIST(TElementSelection, OneAndTwoPointsContours)
QM_ISSUE_LIST(TElementSelection, ContoursWrongDirection)
QM_ISSUE_LIST(TElementSelection, ContoursOverlapping)
QM_ISSUE_LIST(TElementSelection, DuplicateGlyphs)
QM_ISSUE_LIST(TElementSelection, EmptyComposites)
QM_ISSUE_LIST(TElementSelection, ScaledComponents)
QM_ISSUE_LIST(TElementSelection, DuplicateContours)
#undef QM_ISSUE_LIST

void TOutlineIssues::ClearLists() {
    // Nothing was read yet, so there is nothing to empty and no reason to create the lists.
    if (!fLists) return;
    TLists& l = *fLists;
    l.IntersectingElements.Clear();
    l.IntersectingContoursPoints.Clear();
    l.IntersectingComponents.Clear();
    l.IntersectingComponentsPoints.Clear();
    l.DuplicateKnots.Clear();
    l.OffCurveExtremePoints.Clear();
    l.RedundantPoints.Clear();
    l.SuspiciousPoints.Clear();
    l.OneAndTwoPointsContours.Clear();
    l.ContoursWrongDirection.Clear();
    l.ContoursOverlapping.Clear();
    l.DuplicateGlyphs.Clear();
    l.EmptyComposites.Clear();
    l.ScaledComponents.Clear();
    l.DuplicateContours.Clear();
}

// References handed out earlier see their lists become empty here, before the next read fills them
// again.
void TOutlineIssues::Invalidate() {
    fFieldsCalculated = false;
    ClearLists();
}

void TOutlineIssues::EnsureCalculated() {
    if (fFieldsCalculated) return;
    // Marked only after every check ran: a check that raises must not leave
    // half the results to be read as final.
    try {
        Calculate();
    } catch (...) {
        // Checks that ran before the failing one have already filled their lists. The flag is
        // still false, so the next read starts the whole batch again.
        ClearLists();
        throw;
    }
    fFieldsCalculated = true;
}

// Starts with empty lists, because Invalidate and the failure path both clear them along with
// leaving the flag false.
void TOutlineIssues::Calculate() {
    // The owner is held as a plain TObjectEx; a null owner fails this cast as well and raises in
    // the same way.
    auto* layer = dynamic_cast<TBaseGlyphLayer*>(fOwner);
    if (layer == nullptr) throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
    // Counted before the checks, so a run that raises is included.
    ++fCalculationCount;
    TOutlineBase& outline = *layer->Outline();
    TLists& l = Lists();
    outline.CheckIntersectingElements(l.IntersectingElements, l.IntersectingComponents,
                                      l.IntersectingContoursPoints, l.IntersectingComponentsPoints);
    // Coordinate lists are sorted by position, while the sorted element and point lists below go
    // by index.
    l.IntersectingContoursPoints.SortHorizontal();
    l.IntersectingComponentsPoints.SortHorizontal();
    outline.CheckDuplicateKnots(l.DuplicateKnots);
    l.DuplicateKnots.SortByIndex();
    outline.NeedsAddOnCurveExtremes(l.OffCurveExtremePoints, kLocalExtremes);
    l.OffCurveExtremePoints.SortHorizontal();
    outline.CheckRedundantPoints(l.RedundantPoints, l.SuspiciousPoints, kAllowOnCurveDiagonals,
                                 kAllowOffCurveDiagonals, kMaximumRedundantOnCurvePointDistance,
                                 kMaximumRedundantOffCurvePointDistance);
    l.RedundantPoints.SortByIndex();
    outline.NeedsRemoveContoursWithOneAndTwoPoints(l.OneAndTwoPointsContours);
    l.OneAndTwoPointsContours.SortByIndex();
    // One pass over the contours fills two lists, the wrong directions and the overlaps.
    outline.CheckContourDirection(l.ContoursWrongDirection, &l.ContoursOverlapping);
    l.ContoursWrongDirection.SortByIndex();
    outline.CheckDuplicateCompositeGlyphs(l.DuplicateGlyphs);
    l.DuplicateGlyphs.SortByIndex();
    outline.CheckEmptyComposites(l.EmptyComposites);
    l.EmptyComposites.SortByIndex();
    outline.CheckScaledComponents(&l.ScaledComponents);
    l.ScaledComponents.SortByIndex();
    outline.CheckDuplicateContours(l.DuplicateContours);
    l.DuplicateContours.SortByIndex();
}

}  // namespace qm
