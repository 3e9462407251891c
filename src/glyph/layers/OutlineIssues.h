#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"

namespace qm {

class TBaseGlyphLayer;
class TCoordinateList;
class TElementSelection;
class TPointSelection;

// The results of every validation check of a layer's outline, computed
// together on the first read after a change and kept until the next one.
class TOutlineIssues : public TObjectEx {
public:
    explicit TOutlineIssues(TObjectEx* aOwner);
    ~TOutlineIssues() override;

    // Every list is owned here; readers must not free it.
    TElementSelection& IntersectingElements();
    TCoordinateList& IntersectingContoursPoints();
    TElementSelection& IntersectingComponents();
    TCoordinateList& IntersectingComponentsPoints();
    TPointSelection& DuplicateKnots();
    TCoordinateList& OffCurveExtremePoints();
    TPointSelection& RedundantPoints();
    TPointSelection& SuspiciousPoints();
    TElementSelection& OneAndTwoPointsContours();
    TElementSelection& ContoursWrongDirection();
    TElementSelection& ContoursOverlapping();
    TElementSelection& DuplicateGlyphs();
    TElementSelection& EmptyComposites();
    TElementSelection& ScaledComponents();
    TElementSelection& DuplicateContours();

    void Invalidate();
    bool FieldsCalculated() const { return fFieldsCalculated; }
    // How often the checks ran; they run once per invalidation at most.
    int32_t CalculationCount() const { return fCalculationCount; }

private:
    void EnsureCalculated();
    void Calculate();
    void ClearLists();

    struct TLists;
    // Made on the first read: most layers are never validated.
    TLists& Lists();

    TObjectEx* fOwner;
    bool fFieldsCalculated = false;
    int32_t fCalculationCount = 0;
    std::unique_ptr<TLists> fLists;
};

}  // namespace qm
