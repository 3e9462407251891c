#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "outline/FixedSizePool.h"

namespace qm {

class TAnchorSelection;
class TBaseGlyphLayer;
class TContourSelection;
class TElementSelection;
class TPointSelection;

// What an editor shows about the current selection of a layer.
struct TOutlineSelectionInfo {
    int32_t NumberOfColorGlyphs = 0;
    int32_t NumberOfComponents = 0;
    int32_t NumberOfConctours = 0;
    int32_t NumberOfPoints = 0;
};

// The editing selection of a layer: selected elements, contours and points
// held here, the colour layers and anchors reached through the glyph, and the
// mode the selection works in. Every added or removed item reports OnChange;
// a contour change first makes every layer of the glyph recompute its control
// point.
class TGlyphLayerSelection : public TPooledObject {
public:
    explicit TGlyphLayerSelection(TBaseGlyphLayer* aOwner);
    ~TGlyphLayerSelection();
    TGlyphLayerSelection(const TGlyphLayerSelection&) = delete;
    TGlyphLayerSelection& operator=(const TGlyphLayerSelection&) = delete;

    TBaseGlyphLayer* Owner() const { return fOwner; }
    TElementSelection& ElementSelection() const { return *fElementSelection; }
    TContourSelection& ContourSelection() const { return *fContourSelection; }
    TPointSelection& PointSelection() const { return *fPointSelection; }
    TElementSelection& ColorGlyphSelection() const;
    TAnchorSelection& AnchorSelection() const;

    void AddColorGlyphSelection(int32_t TheSelectedGlyphIndex);
    void RemoveColorGlyphSelection(int32_t TheSelectedGlyphIndex);
    bool ColorGlyphSelectionExists(int32_t TheSelectedGlyphIndex) const;
    void AddElementSelection(int32_t aIndex);
    void AddFirstElementSelection(int32_t aIndex);
    void RemoveElementSelection(int32_t aIndex);
    bool ElementSelectionExists(int32_t aIndex) const;
    void AddContourSelection(int32_t ContourIndex);
    void RemoveContourSelection(int32_t ContourIndex);
    bool ContourSelectionExists(int32_t ContourIndex) const;
    // aContourIndex is the index of a path element.
    void AddPointSelection(int32_t aContourIndex, int32_t aPointIndex);
    void AddFirstPointSelection(int32_t aContourIndex, int32_t aPointIndex);
    void RemovePointSelection(int32_t aContourIndex, int32_t aPointIndex);
    bool PointSelectionExists(int32_t aContourIndex, int32_t aPointIndex) const;

    void ClearColorGlyphSelection();
    void ClearElementSelection();
    void ClearContourSelection();
    void ClearPointSelection();
    void ClearSelections();
    // Also resets the contour and point modes; the selection mode stays.
    void Clear();
    // Colour, element and point selections and the selection mode; contours
    // and anchors are not copied.
    void Assign(const TGlyphLayerSelection& aSource);

    void SelectAllElements();
    void SelectAllContours();
    void InvertAllElements();
    void SelectAllPoints();
    void InvertAllPoints();
    void SelectAllColorGlyphs();
    void InvertAllColorGlyphs();
    void SelectFirstElement();
    void SelectFirstComponent();
    void SelectFirstPoint();
    // Every path selected and no component. Leaves the elements marked; raises
    // for an index the outline does not hold.
    bool AllContoursSelected() const;

    // Asks the glyph what it can show while the mode is still unknown.
    TElementSelectionMode SelectionModeForw();
    // Empties the lists that do not belong to the new mode.
    void SetSelectionModeForw(TElementSelectionMode Value);
    TContourSelectionMode ContourSelectionModeForw() const;
    void SetContourSelectionModeForw(TContourSelectionMode Value);
    TPointSelectionMode PointSelectionMode() const;
    void SetPointSelectionMode(TPointSelectionMode Value);
    TUserSelector UserSelector();

    std::function<void(TGlyphLayerSelection*)> OnChange;

private:
    void Changed();

    TBaseGlyphLayer* fOwner;
    std::unique_ptr<TElementSelection> fElementSelection;
    std::unique_ptr<TContourSelection> fContourSelection;
    std::unique_ptr<TPointSelection> fPointSelection;
    TElementSelectionMode fSelectionMode = smUnknown;
};

// The boxes around a layer's selection in font units, computed on the first
// read after Invalidate, and the control point of transforms, which moves only
// after one of its resets.
class TSelectionBoundingBoxes : public TPooledObject {
public:
    explicit TSelectionBoundingBoxes(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {}

    void Invalidate() { fFieldsCalculated = false; }
    const TDoubleRect& ColorGlyph();
    const TDoubleRect& Elements();
    const TDoubleRect& Point();
    TCoordinatePoint ElementCorner(TCornerKind aCornerKind);
    TCoordinatePoint PointCorner(TCornerKind aCornerKind);
    void ResetControlPointContour();
    void ResetControlPointPoint();
    TCoordinatePoint ControlPoint();
    void SetControlPoint(const TCoordinatePoint& Value);

    std::function<void(TSelectionBoundingBoxes*)> OnChange;

private:
    void EnsureCalculated();
    void Calculate();

    TBaseGlyphLayer* fOwner;
    bool fFieldsCalculated = false;
    bool fRecalcControlPointContour = false;
    bool fRecalcControlPointPoint = false;
    TDoubleRect fColorGlyphSelectionBoundingBoxUnits{};
    TDoubleRect fSelectionBoundingBoxUnitsElements{};
    TDoubleRect fPointSelectionBoundingBoxUnits{};
    TCoordinatePoint fControlPointUnits{};
};

}  // namespace qm
