#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "glyph/outline/CompositeMember.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

class QPainterPath;

namespace qm {

class TBaseLayer;
class TContour;
class TCoordinateList;
class TElementSelection;
class TPointSelection;
struct TPointSelectionItem;
class TStream;
class TStringList;
class TFontContainer;
class TGlyphContainer;
class TOutlineBase;
class TOutlineContours;
class TOutlineElements;
class TOutlineComponent;
class TOutlinePath;
class TTrueTypePoint;
struct TBoundingRects;
enum TPointAction : uint8_t;
using TPointActions = TSet<TPointAction, 16>;

enum TElementType : uint8_t { etPath, etComponent };
using TElementTypes = TSet<TElementType>;

enum TElementFlag : uint8_t { efSelected, efMarkedForDeletion };
using TElementFlags = TSet<TElementFlag>;

// The contours of all paths of an outline in element order; the paths own them.
class TOutlineContourRefs : public std::vector<TContour*> {
public:
    qsizetype Count() const { return qsizetype(size()); }
    TContour* Items(qsizetype aIndex) const;
};

// One entry of an outline: a path with its contour, or a component with its
// composite member.
class TOutlineElement : public TObjectEx, public TPooledObject {
public:
    explicit TOutlineElement(TOutlineElements* aParent) : fParent(aParent) {}

    TElementFlags Flags;

    virtual TElementType ElementType() const = 0;
    virtual void LoadFromStream(TStream& aStream) = 0;
    virtual void SaveToStream(TStream& aStream) const = 0;
    // The type byte, then the element with components named by glyph.
    virtual void SaveToStreamUniversal(TStream& aStream) const = 0;
    // GLIF lines of the element.
    virtual void ExportToUFO(TStringList& aOutput) const = 0;
    // Appends this element as paths only.
    virtual void CopyDecomposed(TOutlineElements& aDest) const = 0;
    virtual void CopyDecomposed(TOutlineContours& aDest) const = 0;
    // Appends this element transformed by aMatrix with components one level deep.
    virtual void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const = 0;
    virtual void TransMatrix(const TCM& aMatrix) = 0;
    virtual void TransMatrixEx(const TCM& aMatrix) = 0;
    virtual void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) = 0;
    virtual void OptimizeContour(double aTolerance) = 0;
    virtual void ChangeContourDirection() = 0;
    virtual void RoundCoordinates() = 0;
    virtual void RoundCoordinatesEx(int32_t aDecimals) = 0;
    virtual void ToggleOpenContour() = 0;
    virtual bool CompatibleBasic(const TOutlineElement& aElement) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool IsInvalid() const = 0;
    virtual TDoubleRect VisualBoundingBox() const = 0;
    virtual bool IsEqual(const TOutlineElement& aElement) const = 0;
    virtual bool OutOfBounds() const = 0;

    TOutlineElements* Parent() const { return fParent; }
    TOutlinePath* AsPath();
    TOutlineComponent* AsComponent();
    const TOutlinePath* AsPath() const;
    const TOutlineComponent* AsComponent() const;
    void MarkSelected() { Flags.Include(efSelected); }
    void MarkForDeletion() { Flags.Include(efMarkedForDeletion); }
    bool Selected() const { return Flags.Contains(efSelected); }
    void ClearFlags() { Flags = {}; }
    void MoveElement(double aX, double aY);
    void DoChange();
    const TBaseLayer* BaseLayer() const;
    int32_t ElementIndex() const { return fElementIndex; }

protected:
    friend class TOutlineElements;
    TOutlineElements* fParent;
    int32_t fElementIndex = 0;
    int32_t fRevertIndex = 0;
};

class TOutlinePath : public TOutlineElement {
public:
    TOutlinePath(TOutlineElements* aParent, std::unique_ptr<TContour> aContour);
    TOutlinePath(TOutlineElements* aParent, TBezierCurve aBezierCurve);
    ~TOutlinePath() override;

    TContour* Contour() const { return fContour.get(); }

    TElementType ElementType() const override { return etPath; }
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    void SaveToStreamUniversal(TStream& aStream) const override;
    void ExportToUFO(TStringList& aOutput) const override;
    void CopyDecomposed(TOutlineElements& aDest) const override;
    void CopyDecomposed(TOutlineContours& aDest) const override;
    void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const override;
    void TransMatrix(const TCM& aMatrix) override;
    void TransMatrixEx(const TCM& aMatrix) override { TransMatrix(aMatrix); }
    void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) override;
    void OptimizeContour(double aTolerance) override;
    void ChangeContourDirection() override;
    void RoundCoordinates() override;
    void RoundCoordinatesEx(int32_t aDecimals) override;
    void ToggleOpenContour() override;
    bool CompatibleBasic(const TOutlineElement& aElement) const override;
    bool IsEmpty() const override;
    bool IsInvalid() const override { return IsEmpty(); }
    TDoubleRect VisualBoundingBox() const override;
    bool IsEqual(const TOutlineElement& aElement) const override;
    bool OutOfBounds() const override;

private:
    std::unique_ptr<TContour> fContour;
};

class TOutlineComponent : public TOutlineElement {
public:
    explicit TOutlineComponent(TOutlineElements* aParent);

    TCompositeMember* CompositeMember() const { return fCompositeMember.get(); }

    TElementType ElementType() const override { return etComponent; }
    // The member form; the member's glyph is the font's glyph at the stored index.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    void SaveToStreamUniversal(TStream& aStream) const override;
    void ExportToUFO(TStringList& aOutput) const override;
    void CopyDecomposed(TOutlineElements& aDest) const override;
    void CopyDecomposed(TOutlineContours& aDest) const override;
    void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const override;
    void TransMatrix(const TCM& aMatrix) override;
    void TransMatrixEx(const TCM& aMatrix) override;
    void SetBezierCurve(TBezierCurve, double) override {}
    void OptimizeContour(double) override {}
    void ChangeContourDirection() override;
    void RoundCoordinates() override;
    void RoundCoordinatesEx(int32_t aDecimals) override;
    void ToggleOpenContour() override {}
    bool CompatibleBasic(const TOutlineElement& aElement) const override;
    bool IsEmpty() const override;
    bool IsInvalid() const override { return fCompositeMember->Glyph() == nullptr; }
    TDoubleRect VisualBoundingBox() const override;
    bool IsEqual(const TOutlineElement& aElement) const override;
    bool OutOfBounds() const override { return fCompositeMember->OutOfBounds(); }

    // The member's glyph at this element's location as paths, placed by the
    // member's matrix and reversed when aReverse and the member asks for it.
    std::unique_ptr<TOutlineElements> BuildDecomposedCopy(bool aReverse) const;

private:
    std::unique_ptr<TCompositeMember> fCompositeMember;
};

struct TElementSelectionInfo {
    int32_t SelectedComponents = 0;
    int32_t SelectedContours = 0;
};

// The ordered, owning element list of an outline. Two flat views (all contours,
// all members) are rebuilt lazily after a change.
class TOutlineElements : public TObjectEx, public TPooledObject {
public:
    explicit TOutlineElements(TOutlineBase* aParent);
    ~TOutlineElements() override;

    std::function<void(TOutlineElements*)> OnChange;

    qsizetype Count() const { return fItems.Count(); }
    TOutlineElement* Items(qsizetype aIndex) const { return fItems.Items(aIndex); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    TOutlineBase* Parent() const { return fParent; }

    const TOutlineContourRefs& OutlineContours() const;
    const TOutlineComponents& OutlineComponents() const;

    TOutlineBase& Outline() const;
    TGlyphContainer* Glyph() const;
    TFontContainer* FontContainer() const;
    const TBaseLayer* BaseLayer() const;

    void DoChange();

    // --- building and copying
    TOutlinePath* AddPath(TBezierCurve aBezierCurve);
    TOutlinePath* AddPath(std::unique_ptr<TContour> aContour);
    TOutlinePath* InsertPath(qsizetype aIndex, TBezierCurve aBezierCurve);
    TOutlineComponent* AddComponent();
    TOutlineComponent* InsertComponent(qsizetype aIndex);
    void AddContours(const TOutlineContours& aOutlineContours);
    TOutlineElement* AddElement(const TOutlineElement& aElement);
    void AddElements(const TOutlineElements& aElements);
    void AddComponents(const TOutlineElements& aSource);
    void Assign(const TOutlineElements& aSource);
    // Assign for a list built like aSource (the same element kinds in the same
    // order, paths of the same curve kind and point count owning their points):
    // the elements are refilled in place instead of made anew. False, with
    // nothing changed, for any other list.
    bool AssignSameStructure(const TOutlineElements& aSource);
    void AssignUniversal(const TOutlineElements& aSource);
    void Clear();
    void Delete(qsizetype aIndex);
    std::unique_ptr<TOutlineElement> Extract(qsizetype aIndex);
    void ClearPaths() { ClearElementsOfType(etPath); }
    void ClearComponents() { ClearElementsOfType(etComponent); }
    void MoveEx(qsizetype CurIndex, qsizetype NewIndex);

    // --- stream forms (counts are checked against the bytes left)
    void SaveElementToStream(TStream& aStream, qsizetype aIndex) const;
    void SaveElementToStreamUniversal(TStream& aStream, qsizetype aIndex) const;
    void LoadElementFromStream(TStream& aStream, qsizetype aIndex);
    // A component whose glyph is missing, or would make the owning glyph use
    // itself, is read and dropped.
    void LoadElementFromStreamUniversal(TStream& aStream);
    void SaveToStreamEx(TStream& aStream) const;
    void LoadFromStreamEx(TStream& aStream);
    // The list LoadFromStreamEx would read from aSource's SaveToStreamEx: points,
    // elements and members keep only what that form carries.
    void AssignPrecise(const TOutlineElements& aSource);
    void SaveToStreamUniversal(TStream& aStream) const;
    void LoadFromStreamUniversal(TStream& aStream);

    // --- decomposition and flattening
    void Decompose(TOutlineElements& aDest) const;
    void Decompose(TOutlineContours& aDest) const;
    void DecomposeElement(qsizetype aIndex);
    void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const;
    bool ForceSupportedComponents();
    void FixAllNotAreXYValues();

    // --- transforms and geometry edits
    void TransMatrix(const TCM& aMatrix);
    void TransMatrixEx(const TCM& aMatrix);
    void RoundCoordinates();
    void RoundCoordinatesEx(int32_t aDecimals);
    void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);
    void OptimizeContours(double aTolerance);
    void ChangeContourDirections();
    void MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY);
    void ResetComposites();
    // Component glyphs flagged for automatic attachment position their own members.
    void ComponentsAutoAttach();
    void ChangeThickness(int32_t SizeX, int32_t SizeY);
    bool FixDuplicateKnots();
    bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                               double TheMaximumRedundantOnCurvePointDistance,
                               double TheMaximumRedundantOffCurvePointDistance);

    // --- queries
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    bool ElementAsPath(qsizetype aElementIndex, TOutlinePath*& aElement) const;
    bool ElementAsComponent(qsizetype aElementIndex, TOutlineComponent*& aElement) const;
    bool FindFirstPath(TOutlinePath*& aElement);
    bool FindFirstComponent(TOutlineComponent*& aElement);
    qsizetype FindFirst(const QString& aGlyphName) const;
    qsizetype FindLast(const QString& aGlyphName) const;
    // Counts points across all paths in element order, as TrueType numbers them.
    bool GetNode(qsizetype aPointIndex, TTrueTypePoint*& aNode) const;
    bool GetNode(qsizetype aElementIndex, qsizetype aPointIndex, TTrueTypePoint*& aNode) const;
    bool GetNode(const TPointSelectionItem& aItem, TTrueTypePoint*& aNode) const;
    void ForceValidIndexes();
    bool UsesGlyph(int32_t aGlyphIndex) const;
    bool ContainsScaledComponent() const;
    bool HasChangedDependancy() const;
    TGlyphContainerStates HasChangingDependancy() const;
    bool HasMemberChanges();
    // A name built from the components' standard names ("f_i", "A_acutecomb");
    // empty without components, or when a component has no glyph or a name
    // the combination refuses.
    QString GenerateGlyphName() const;
    TBoundingRects CalcBoundings(double aAngle) const;
    // CalcBoundings' point box alone.
    TDoubleRect CalcPointBoundings() const;
    TInterpolationIssues Compatible(const TOutlineElements& aElements) const;
    TInterpolationIssuesExtended CompatibleEx(const TOutlineElements& aElements) const;

    // --- validation checks (True when something was found)
    // Closed paths of more than 2 points that run the wrong way for their
    // nesting depth; both paths of every crossing pair into aContoursOverlapping.
    bool CheckContourDirection(TElementSelection& aContoursWrongDirection,
                               TElementSelection* aContoursOverlapping);
    // Adds every later element equal to an earlier one; aSelection is not cleared.
    bool CheckDuplicateElements(TElementSelection& aSelection, TElementTypes aElementTypes) const;
    bool CheckDuplicateContours(TElementSelection& aSelection) const;
    bool CheckDuplicateComponents(TElementSelection& aSelection) const;
    bool CheckDuplicateKnots(TPointSelection& aDuplicateKnots) const;
    bool CheckEmptyComposites(TElementSelection& aSelection) const;
    // Duplicates take no part in the pair walk; the selections are not cleared.
    bool CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                   TElementSelection& aIntersectingComponents,
                                   TCoordinateList& aContoursPoints,
                                   TCoordinateList& aComponentsPoints) const;
    bool CheckRedundantPoints(TPointSelection& aRedundantPoints, TPointSelection& aSuspiciousPoints,
                              bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                              double TheMaximumRedundantOnCurvePointDistance,
                              double TheMaximumRedundantOffCurvePointDistance) const;
    bool CheckScaledComponents(TElementSelection* aSelection) const;
    bool NeedsRemoveContoursWithOneAndTwoPoints(TElementSelection& aSelection) const {
        return SelectSmallContours(aSelection, 3);
    }
    bool InsertOnCurveExtremePoints(bool aPerform, TCoordinateList* aIntersectingPoints,
                                    bool aLocal, bool aRound, const TDoubleRect& aBoundingBox);

    // --- clean-ups
    void DeleteElements(const TElementSelection& aSelection);
    void DeleteMarkedElements();
    void DeleteInvalidElements();
    bool DeleteOpenContours();
    // Open-contour fonts for export: every path's contour stroked once or
    // traced there and back (closed contours as TContour does it).
    void PerformSingleStroke();
    void PerformDoubleStroke();
    bool DeleteSinglePointContours() { return RemoveSmallContours(2); }
    bool RemoveContoursWithOneAndTwoPoints() { return RemoveSmallContours(3); }
    bool RemoveEmptyComponents();
    bool RemoveDuplicateContours();
    bool RemoveDuplicateComponents();
    // Reverses the wrong-way paths from aStartIndex on.
    bool CorrectContourDirections(qsizetype aStartIndex);
    // Keeps every component in place after its glyph's outline was shifted by
    // the HorDiff its default master recorded.
    void ProcessMemberHorDiff();
    void ProcessElementsOutOfBounds();
    // Links every member to the glyph of its stored index. A member whose glyph
    // is missing, or already uses the owning glyph (which would close a cycle),
    // is dropped with a warning.
    void InitCompositeConnections();
    void ClearMarks();
    void MarkAllSelected();
    // Device-pixel paths of the outline through aMatrix: closed contours (and
    // open ones when the options close them) into aPathDataClosed, other open
    // contours, left open, into aPathDataOpen; components as their decomposed
    // copies (OutlineElementsPaths.cpp).
    void AddToPath(QPainterPath& aPathDataClosed, QPainterPath& aPathDataOpen,
                   const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) const;

private:
    template <typename E, typename... Args>
    E* InsertNew(qsizetype aIndex, Args&&... aArgs);
    void UpdateLists() const;
    void ClearElementsOfType(TElementType aType);
    bool RemoveSmallContours(qsizetype aPointCount);
    bool SelectSmallContours(TElementSelection& aSelection, qsizetype aPointCount) const;
    template <typename Pred>
    bool DeleteWhere(Pred aPred);

    TObjectList<TOutlineElement> fItems;
    mutable bool fListsValid = false;
    mutable TOutlineContourRefs fOutlineContours;
    mutable TOutlineComponents fOutlineComponents;
    TOutlineBase* fParent;

public:
    // --- selection queries and hit tests
    // Counts the selected paths and components; invalid indexes count nothing.
    TElementSelectionInfo SelectionInfo(const TElementSelection& aSelection) const;
    // Elements of the given kinds under aPos; the innermost (or, among
    // crossing contours, the shortest) hit comes first.
    bool ElementsAtPos(const TCoordinatePoint& aPos, double aMargin, TElementSelection& aSelection,
                       TElementTypes aElementTypes) const;
    // With aAll, True when every element lies in aContour; else when any does.
    bool ElementsInContour(const TContour& aContour, TElementSelection* aSelection,
                           bool aAll) const;
    bool PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const;
    // Add every path point inside aContour (margin 0) or inside aRect (edges
    // included); the selection is not cleared first.
    void PointsInContour(const TContour& aContour, TPointSelection& aSelection);
    void PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection);
    // Every element is asked, so that aPoints collects all crossings.
    bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints) const;
    bool IntersectsWithElement(const TOutlineElement& aElement, TCoordinateList* aPoints) const;

    // --- editing operations (OutlineElementsEditing.cpp)
    // Every element transformed about its own aCornerKind point of its visual box.
    void TransMatrixSolo(const TCM& aMatrix, TCornerKind aCornerKind);
    void InitContourFlags();
    void ExtendCorners();
    // Joins paths of one curve kind at their nearest pairs of corner-start points.
    void AddOverlap();
    // Every path becomes a ring: a copy grown by half the sizes around the
    // source shrunk by as much, the two running opposite ways.
    void MakeHollow(int32_t SizeX, int32_t SizeY);
    // With aUndoStream the deletion undo record is written first.
    void DoDeletePoints(const TPointSelection& aPointSelection, bool aSmart, double aMargin,
                        TStream* aUndoStream);
    // With aUndoStream the move undo record is written first.
    void DoMovePoints(const TPointSelection& aPointSelection, double aOffsetX, double aOffsetY,
                      TPointActions aActions, TStream* aUndoStream);
    bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                            double aMargin);
    // The new point becomes the only selected point.
    bool SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                  TPointSelection& aPointSelection);
    void OptimizeSelectedContours(const TElementSelection& aSelection);
    // One int32 per element, its recorded index, without a count.
    void SaveIndexesToStream(TStream& aStream) const;
    // Puts the elements back into the order saved by SaveIndexesToStream.
    void RestoreIndexesFromStream(TStream& aStream);
    // Replaces the selected components by their paths, which stay selected.
    void DecomposeSelectedComponents(const TElementSelection& aSelection);
    // Some member's glyph is marked as used by another.
    bool ContainsMarkedComponent() const;
    // aSelection := the elements whose Selected flag is set.
    void UpdateSelection(TElementSelection& aSelection);
    // Reorders, adds and drops components and reorders and restarts paths so
    // that this list (one master's outline) matches aMainElements.
    void PerformMakeCompatible(const TOutlineElements& aMainElements);

private:
    void SaveDeletionUndo(TStream& aStream);
    void SaveMoveUndo(TStream& aStream) const;
    void MakeComponentsCompatible(const TOutlineElements& aMainElements);
    void MakePathsCompatible(const TOutlineElements& aMainElements);
};

}  // namespace qm
