#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/FixedSizePool.h"
#include "rtl/Set.h"

class QImage;

namespace qm {

struct TOutlinePositionScaleTransformData;
class TContour;
struct TBoundingRects;

class TBaseGlyphLayer;
class TBaseLayer;
class TCoordinateList;
class TElementSelection;
class TPointSelection;
class TFontContainer;
class TFontMasterReferenceList;
class TGlyphContainer;
class TOutlineComponents;
class TOutlineContours;
class TByteReader;
class TStream;

// The outline of one glyph layer: its elements, the glyph's TrueType
// instructions and four cached boxes, recomputed once per change in one pass.
class TOutlineBase : public TObjectEx, public TPooledObject {
public:
    explicit TOutlineBase(TBaseGlyphLayer* aParent);
    // An outline built inside its layer's own storage: TOutlineDisposer ends
    // it there instead of freeing it.
    struct TInPlace {};
    TOutlineBase(TBaseGlyphLayer* aParent, TInPlace);
    TOutlineBase(const TOutlineBase&) = delete;
    TOutlineBase& operator=(const TOutlineBase&) = delete;
    ~TOutlineBase() override;

    std::function<void(TOutlineBase*)> OnChange;

    // The elements; an outline whose glyf record still waits builds them first.
    TOutlineElements& Elements() const { return Loaded(); }
    TBaseGlyphLayer* Parent() const { return fParent; }
    TGlyphContainer* Glyph() const;
    TFontContainer* FontContainer() const;
    // The master or location of the owning layer; nullptr without one.
    const TBaseLayer* BaseLayer() const;

    virtual void Changed();
    void Clear();
    // Components are re-linked by glyph name when aSource is in another font.
    void Assign(const TOutlineBase& aSource);
    // The same glyph objects.
    void AssignWithConnections(const TOutlineBase& aSource);

    // --- counts (the font-wide maxima of maxp come from these)
    virtual int32_t NumberOfContours() const;
    virtual int32_t NumberOfComponentsElements() const;
    virtual int32_t NumberOfPoints() const;
    virtual int32_t NumberOfCompositeContours() const;
    virtual int32_t NumberOfCompositePoints() const;
    virtual int32_t NumberOfComponentDepth() const;
    virtual int32_t SizeOfInstructions() const { return int32_t(Instructions().size()); }

    // --- boxes: Left/Top the smaller x/y, Right/Bottom the larger
    TDoubleRect BoundingBox();
    TDoubleRect BoundingBoxInk();
    TDoubleRect BoundingBoxOn();
    TDoubleRect BoundingBoxRevSlanted();
    // The point box (BoundingBox) waits to be computed again. It is computed
    // alone; the ink, on-curve and slanted boxes follow on their first read.
    bool BoundingBoxesOutdated() const { return fPointBoxOutdated; }
    virtual void CalculateBoundingBoxes();
    void WOFF2ForceBoundingBox(int16_t axMin, int16_t ayMin, int16_t axMax, int16_t ayMax);

    // --- shape
    virtual TGlyphType GlyphType() const;
    bool IsEmpty() const { return GlyphType() == gtEmpty; }
    bool HasComposites() const;
    bool HasContours() const;
    virtual bool HasOutlines() const;

    // --- hinting
    const QByteArray& Instructions() const {
        Loaded();
        return fInstructions;
    }
    void SetInstructions(const QByteArray& aInstructions);
    virtual bool HasHintingData() const { return !Instructions().isEmpty(); }
    virtual void RemoveHintingData();

    // --- component relations
    virtual bool UsesGlyph(int32_t aGlyphIndex);
    bool AddGlyphMember(TGlyphContainer* aGlyph);
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
    bool HasComponentsMarkedForDeletion() const;
    // Adds the masters of every member's glyph that is about to be deleted (of
    // every member with aAllMembers); True when a member was taken.
    virtual bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const;
    virtual TGlyphContainerStates HasChangingDependancy() const;
    virtual bool HasChangedDependancy() const;
    virtual bool HasMemberChanges();
    virtual bool ContainsScaledComponent() const;
    void InitCompositeConnections();
    void MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY);

    // --- decomposition
    void ConvertToSimple(TOutlineContours& aOutlineContours) const;
    void ConvertToSimple(TOutlineContours& aOutlineContours, const TCM& aMatrix,
                         bool aOppositeDirection) const;
    void Decompose();
    // Copies the elements into aElements, the ones in aSelectionIn decomposed;
    // aSelectionOut receives the indexes of the paths they became.
    void ConvertToSimple(TOutlineElements& aElements, const TElementSelection& aSelectionIn,
                         TElementSelection& aSelectionOut) const;
    // Decomposes the elements in aSelectionIn in place; nothing when it is empty.
    void Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut);
    void DecomposeHybrids();
    // Replaces the components of glyphs about to be deleted by their contours.
    void DecomposeComponentsMarkedForDeletion();
    void ForceSupportedComponents();
    void FlattenComponents();
    void FixAllNotAreXYValues();

    // --- transforms and edits
    void TransMatrix(const TCM& aMatrix);
    void MoveOutline(double aDiffX, double aDiffY);
    void ScaleOutline(double aScale);
    void DoTransformScale(double aScaleX, double aScaleY, const TCoordinatePoint& aPoint);
    // Every element scaled about its own aCornerKind point of its visual box.
    void DoTransformScalePerContour(double aScaleX, double aScaleY, TCornerKind aCornerKind);
    virtual void OptimizeContours(double aTolerance);
    bool AddOnCurveExtremes(bool aLocal);
    void AddMissingGlyphOutlines(int32_t TheWidth, int32_t TheHeight, int32_t Thickness);
    void ChangeThickness(int32_t SizeX, int32_t SizeY);
    bool FixDuplicateKnots();
    bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                               double TheMaximumRedundantOnCurvePointDistance,
                               double TheMaximumRedundantOffCurvePointDistance);
    bool RemoveContoursWithOneAndTwoPoints();
    bool RemoveEmptyComponents();
    bool RemoveDuplicateContours();
    bool RemoveDuplicateComponents();
    // Duplicate components go only when no contour was removed.
    bool RemoveDuplicateElements();
    bool CorrectContourDirections();
    void ProcessElementsOutOfBounds();

    // --- validation checks (True when something was found)
    // Judged on a copy rounded to 3 decimals, so that noise below that cannot
    // flip a nearly degenerate contour.
    virtual bool CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                       TElementSelection* aContoursOverlapping) const;
    virtual bool CheckDuplicateKnots(TPointSelection& aSelection) const;
    virtual bool CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                           TElementSelection& aIntersectingComponents,
                                           TCoordinateList& aContoursPoints,
                                           TCoordinateList& aComponentsPoints) const;
    virtual bool CheckRedundantPoints(TPointSelection& aRedundantPoints,
                                      TPointSelection& aSuspiciousPoints,
                                      bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                      double aMaximumRedundantOnCurvePointDistance,
                                      double aMaximumRedundantOffCurvePointDistance) const;
    virtual bool CheckDuplicateContours(TElementSelection& aSelection) const;
    virtual bool CheckDuplicateCompositeGlyphs(TElementSelection& aSelection) const;
    virtual bool CheckEmptyComposites(TElementSelection& aSelection) const;
    virtual bool CheckScaledComponents(TElementSelection* aSelection) const;
    virtual bool NeedsAddOnCurveExtremes(TCoordinateList& aOffCurveExtremePoints, bool aLocal);
    virtual bool NeedsRemoveContoursWithOneAndTwoPoints(
        TElementSelection& aOneAndTwoPointsContours) const;

    virtual TInterpolationIssues Compatible(const TOutlineBase& aOutline) const;
    virtual TInterpolationIssuesExtended CompatibleEx(const TOutlineBase& aOutline) const;

    // --- boxes and text of the decomposed outline
    virtual TDoubleRect VisualBoundingBoxSkewed(double aAngleX) const;
    TDoubleRect ElementVisualBoundingBox(qsizetype aIndex) const;
    // Member TheMember of the flat member view, decomposed at this layer and
    // skewed by TheAngle (radians) about the origin.
    TDoubleRect GetSkewedBoundingBox(qsizetype TheMember, double TheAngle) const;
    // The same box; when the outline's own boxes wait to be computed, they are
    // computed from the same decomposition (a composite's metrics want both).
    TDoubleRect MemberBoxWithBoundingBoxes(qsizetype aMember, double aAngle);
    TDoubleRect VisualBoundingBoxSkewedMember(qsizetype aMemberIndex, double aAngleX) const {
        return GetSkewedBoundingBox(aMemberIndex, aAngleX);
    }
    // Member Index decomposed at this layer, unskewed.
    TDoubleRect GlyphVisualBoundingBox(qsizetype Index) const {
        return GetSkewedBoundingBox(Index, 0);
    }
    // The skewed visual box of aCount paths' contours from aIndex (all with 0
    // and 0); False when none of them has a box.
    bool VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount,
                                      double aAngleX) const;
    // The SVG path text, outer contours first, as cubic curves.
    virtual QString ToPath(bool aSingleLine, const QString& aFill) const;

    // --- glyf records
    // Reads the record at StartPos..EndPos of StreamData; nothing is read past EndPos.
    void LoadFromGlyfStream(TStream& StreamData, int32_t aGlyphId, int64_t StartPos,
                            int64_t EndPos);
    // The glyf table's bytes as outlines share them. Each holder counts its
    // own references: outlines read on different threads should each take
    // their thread's holder, so that they do not all count on one cache line.
    using TGlyfBytes = std::shared_ptr<const QByteArray>;
    // The same from the glyf table's bytes, which the outline may share: a
    // simple record that decodes without any oddity is kept and built into
    // elements on the first access that needs them (any thread; the first
    // access builds under a lock). Its warnings, type, counts and point box
    // are those of reading it at once.
    void LoadFromGlyfTable(const TGlyfBytes& aGlyf, int32_t aGlyphId, int64_t aStart, int64_t aEnd);
    void LoadFromGlyfTable(const QByteArray& aGlyf, int32_t aGlyphId, int64_t aStart, int64_t aEnd);
    // The composite members; an outline whose record waits (a simple glyph's)
    // has none and is not built for the question.
    const TOutlineComponents& Components() const;
    // Whether the outline's glyf record still waits to be built.
    bool RecordWaits() const { return fRecordWaits.load(std::memory_order_acquire); }
    virtual void SaveToStreamTTF(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting,
                                 bool aInternal);
    void SaveToStreamWoffComposite(TStream& StreamData);

    // --- stream forms; every loader clears the outline first, except the
    // hinting loader, which replaces only the instructions
    // The element list, then the instructions; older versions (up to 8) are read only.
    void PreciseSaveToStreamEx(TStream& aStream) const;
    void PreciseLoadFromStreamEx(TStream& aStream, uint32_t aVersion);
    // What saving aSource in the precise form and loading it here gives, without
    // the stream: components bind to this font's glyphs of the same indexes.
    void AssignPrecise(const TOutlineBase& aSource);
    void LoadFromProjectStream(TStream& aStream, uint32_t aVersion);
    // Components named by glyph; an aScale other than 1 scales the outline.
    void LoadFromUniversalStream(TStream& aStream, double aScale);
    void SaveToUniversalStream(TStream& aStream) const;
    void LoadHintingDataFromStream(TStream& StreamData);
    void SaveHintingDataToStream(TStream& StreamData) const;
    // Appends Count bytes from Source's position; the number copied.
    int64_t HintingDataCopyFrom(TStream& Source, int64_t Count);

    // --- drawing
    void DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                      const TOutlinePositionScaleTransformData& aTransform) const;

private:
    // A simple glyf record read once at import and built on first need.
    struct TWaitingRecord {
        TGlyfBytes Glyf;
        int64_t Start = 0;
        int32_t Length = 0;
        int32_t GlyphId = 0;
        int32_t Contours = 0;
        int32_t Points = 0;
    };

    TOutlineElements& Loaded() const {
        if (fRecordWaits.load(std::memory_order_acquire)) [[unlikely]]
            BuildWaitingRecord();
        return *fElements;
    }
    void BuildWaitingRecord() const;
    // The point box of a record that still waits, read from the record alone;
    // False when it no longer waits.
    bool WaitingRecordPointBox(TDoubleRect& aBox) const;
    void ReadGlyfRecord(TByteReader& aReader, int32_t aGlyphId, int64_t aStart, int64_t aEnd);
    static void AddDecodedContours(TOutlineElements& aElements,
                                   const std::vector<uint16_t>& aEndPts,
                                   const std::vector<uint8_t>& aFlags, const int32_t* aX,
                                   const int32_t* aY);
    void ElementsChanged();
    void WireElements(TOutlineElements& aElements);
    // Ends the current elements: frees them, or only ends the outline's own.
    void DisposeElements();
    bool CanUpdateBoundingBoxes() const;
    void UpdatePointBox();
    void UpdateBoundingBoxes();
    // The font's italic angle at this layer (degrees): the slant of the
    // reverse-slanted box.
    double ItalicAngleOfBoxes() const;
    void StoreBoundingRects(const TBoundingRects& aRects);
    void LoadPreciseSimpleOld(TStream& aStream, uint32_t aVersion);
    void LoadPreciseCompositeOld(TStream& aStream);
    void ReadSimpleGlyf(TByteReader& aReader, int32_t aGlyphId);
    void ReadCompositeGlyf(TByteReader& aReader);
    void WriteSimpleGlyf(TStream& aStream, bool aHasOverlap, bool aIncludeHinting);
    void WriteComposite(TStream& aStream, bool aHeader, bool aHasOverlap, bool aIncludeHinting);

    friend struct TOutlineDisposer;

    mutable QByteArray fInstructions;
    // fOwnElements until something replaces them (FlattenComponents).
    TOutlineElements* fElements;
    mutable TWaitingRecord fRecord;
    TBaseGlyphLayer* fParent;
    TDoubleRect fBoundingBoxPoint;
    TDoubleRect fBoundingBoxInk;
    TDoubleRect fBoundingBoxOn;
    TDoubleRect fBoundingBoxRevSlanted;
    THasOverlap fHasOverlap2 = hoUnknown;
    bool fBoundingBoxesOutdated = false;
    bool fPointBoxOutdated = false;
    const bool fInPlace = false;
    mutable std::atomic<bool> fRecordWaits = false;
    TOutlineStates fState;
    // The first elements live inside the outline: one allocation fewer per
    // outline. A union, so that they can end before the outline does.
    union {
        TOutlineElements fOwnElements;
    };

public:
    // --- hit tests
    bool ElementsInContour(const TContour& aContour, TElementSelection* aSelection) const;
    // Every element lies inside aContour.
    bool GlyphInContour(const TContour& aContour) const;
    bool IntersectsWithContour(const TContour& aContour,
                               TCoordinateList* aIntersectingPoints) const;
    bool PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const;
    void PointsInContour(const TContour& aContour, TPointSelection& aSelection);
    void PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection);

    // --- probes: where a horizontal line at aYPos, or a vertical one at aXPos,
    // crosses the outline; False when it does not.
    bool HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint) const;
    bool HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint) const;
    // The midpoint of the two left-most crossings: the middle of a left stem.
    bool HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint) const;
    bool HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint) const;
    // The only crossing, or the second lowest when there are more.
    bool HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint) const;

private:
    bool Probe(bool aHorizontal, double aPos, TCoordinatePoint& aPoint,
               TCoordinatePoint (*aPick)(TCoordinateList&)) const;
};

// The deleter of an outline's owner: frees the outline, or only ends one
// built in place inside its layer, whose storage goes with the layer.
struct TOutlineDisposer {
    void operator()(TOutlineBase* aOutline) const;
};

}  // namespace qm
