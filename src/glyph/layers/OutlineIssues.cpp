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

TOutlineIssues::TOutlineIssues(TObjectEx* aOwner)
    : fOwner(aOwner),
      fIntersectingElements(std::make_unique<TElementSelection>()),
      fIntersectingContoursPoints(std::make_unique<TCoordinateList>()),
      fIntersectingComponents(std::make_unique<TElementSelection>()),
      fIntersectingComponentsPoints(std::make_unique<TCoordinateList>()),
      fDuplicateKnots(std::make_unique<TPointSelection>()),
      fOffCurveExtremePoints(std::make_unique<TCoordinateList>()),
      fRedundantPoints(std::make_unique<TPointSelection>()),
      fSuspiciousPoints(std::make_unique<TPointSelection>()),
      fOneAndTwoPointsContours(std::make_unique<TElementSelection>()),
      fContoursWrongDirection(std::make_unique<TElementSelection>()),
      fContoursOverlapping(std::make_unique<TElementSelection>()),
      fDuplicateGlyphs(std::make_unique<TElementSelection>()),
      fEmptyComposites(std::make_unique<TElementSelection>()),
      fScaledComponents(std::make_unique<TElementSelection>()),
      fDuplicateContours(std::make_unique<TElementSelection>()) {}

TOutlineIssues::~TOutlineIssues() = default;

#define QM_ISSUE_LIST(Type, Name)  \
    Type& TOutlineIssues::Name() { \
        EnsureCalculated();        \
        return *f##Name;           \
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
    fIntersectingElements->Clear();
    fIntersectingContoursPoints->Clear();
    fIntersectingComponents->Clear();
    fIntersectingComponentsPoints->Clear();
    fDuplicateKnots->Clear();
    fOffCurveExtremePoints->Clear();
    fRedundantPoints->Clear();
    fSuspiciousPoints->Clear();
    fOneAndTwoPointsContours->Clear();
    fContoursWrongDirection->Clear();
    fContoursOverlapping->Clear();
    fDuplicateGlyphs->Clear();
    fEmptyComposites->Clear();
    fScaledComponents->Clear();
    fDuplicateContours->Clear();
}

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
        ClearLists();
        throw;
    }
    fFieldsCalculated = true;
}

void TOutlineIssues::Calculate() {
    auto* layer = dynamic_cast<TBaseGlyphLayer*>(fOwner);
    if (layer == nullptr) throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
    ++fCalculationCount;
    TOutlineBase& outline = *layer->Outline();
    outline.CheckIntersectingElements(*fIntersectingElements, *fIntersectingComponents,
                                      *fIntersectingContoursPoints, *fIntersectingComponentsPoints);
    fIntersectingContoursPoints->SortHorizontal();
    fIntersectingComponentsPoints->SortHorizontal();
    outline.CheckDuplicateKnots(*fDuplicateKnots);
    fDuplicateKnots->SortByIndex();
    outline.NeedsAddOnCurveExtremes(*fOffCurveExtremePoints, kLocalExtremes);
    fOffCurveExtremePoints->SortHorizontal();
    outline.CheckRedundantPoints(*fRedundantPoints, *fSuspiciousPoints, kAllowOnCurveDiagonals,
                                 kAllowOffCurveDiagonals, kMaximumRedundantOnCurvePointDistance,
                                 kMaximumRedundantOffCurvePointDistance);
    fRedundantPoints->SortByIndex();
    outline.NeedsRemoveContoursWithOneAndTwoPoints(*fOneAndTwoPointsContours);
    fOneAndTwoPointsContours->SortByIndex();
    outline.CheckContourDirection(*fContoursWrongDirection, fContoursOverlapping.get());
    fContoursWrongDirection->SortByIndex();
    outline.CheckDuplicateCompositeGlyphs(*fDuplicateGlyphs);
    fDuplicateGlyphs->SortByIndex();
    outline.CheckEmptyComposites(*fEmptyComposites);
    fEmptyComposites->SortByIndex();
    outline.CheckScaledComponents(fScaledComponents.get());
    fScaledComponents->SortByIndex();
    outline.CheckDuplicateContours(*fDuplicateContours);
    fDuplicateContours->SortByIndex();
}

}  // namespace qm
