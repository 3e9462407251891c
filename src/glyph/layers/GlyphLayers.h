#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/registries/TagSettings.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

class QImage;
class QRect;

namespace qm {

class TBaseLayer;
class TContour;
class TElementSelection;
struct TOutlinePositionScaleTransformData;
class TFontContainer;
class TFontMaster;
class TFontMasterReferenceList;
class TGlyphContainer;
class TGlyphLayerInterpolatorBase;
class TInstanceSpare;
class TGlyphLayerSelection;
class TGlyphLayers;
class TLayerInterpolated;
class TOutlineIssues;
class TSelectionBoundingBoxes;
class TStream;
struct TOutlineSelectionInfo;

enum TLayerState : uint8_t {
    lsSelectionChanged,
    lsOutlineChanged,
    lsUndoRedo,
    lsCustom,
    lsRemoveHinting,
    lsHasMemberRemoveHinting,
    lsInterpolating
};
using TLayerStates = TSet<TLayerState, 8>;

class TBaseGlyphLayer;

// The outline of a layer with its metrics, wired to report their changes to
// it. The metrics live inside, as this lives inside its layer: one object
// fewer to make, reach and free per layer.
class TOutlineData : public TObjectEx, public TPooledObject {
public:
    // aOutline: an outline the layer built in place for this; without one a
    // new outline is made.
    explicit TOutlineData(TBaseGlyphLayer* aOwner, TOutlineBase* aOutline = nullptr);
    TOutlineData(const TOutlineData&) = delete;
    TOutlineData& operator=(const TOutlineData&) = delete;
    ~TOutlineData() override;

    TOutlineBase* Outline() const { return fOutline.get(); }
    TOutlineMetrics* Metrics() const { return &fMetrics; }
    void FreeOutline();
    void SaveToUniversalStream(TStream& aStream) const;
    // Hinting of another font does not fit this one: it goes unless aSameFont.
    void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale);
    // Exchanges the outline objects (and their wiring) with aOther.
    void SwapOutline(TOutlineData& aOther);

private:
    void Wire();

    TBaseGlyphLayer* fOwner;
    std::unique_ptr<TOutlineBase, TOutlineDisposer> fOutline;
    mutable TOutlineMetrics fMetrics;
};

class TBaseGlyphLayer : public TObjectEx, public TPooledObject {
public:
    explicit TBaseGlyphLayer(TGlyphLayers* aOwner);
    ~TBaseGlyphLayer() override;

    TGlyphLayers* Owner() const { return fOwner; }
    TOutlineBase* Outline() const { return fMain.Outline(); }
    TOutlineMetrics* Metrics() const { return fMain.Metrics(); }
    TOutlineData& Main() const { return fMain; }
    // The tag, the issue lists, the selection and its boxes are made on first
    // use: most layers (every instance, every imported glyph) never need them.
    TTagObject& TagObject() const;
    TOutlineIssues& Issues() const;
    TLayerStates States() const { return fStates; }
    void SetStates(TLayerStates aStates) { fStates = aStates; }
    void DoStateChange(TLayerStates aEnter, TLayerStates aLeave);
    void MarkForUndoRedo() { fStates.Include(lsUndoRedo); }

    virtual const TBaseLayer* BaseLayer() const = 0;
    virtual void OutlineChanged(TObjectEx* Sender) = 0;
    virtual void MetricsChanged(TObjectEx* Sender) = 0;

    QString DisplayName() const;
    int32_t GlyphIndex() const;
    bool IsMaster() const;
    TGlyphContainer* Glyph() const;
    TFontContainer* FontContainer() const;

    // --- forwarded to the outline
    void AddMissingGlyphOutlines(int32_t aWidth, int32_t aHeight, int32_t aThickness,
                                 int32_t aBearings);
    void Decompose();
    // The elements in aSelectionIn decomposed; the element selection is cleared.
    void Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut);
    void DecomposeHybrids();
    void ForceSupportedComponents();
    void FlattenComponents();
    void InitCompositeConnections();
    void ProcessElementsOutOfBounds();
    void DeleteSinglePointContours();
    void DeleteOpenContours();
    void ResetComposites();
    bool AddOnCurveExtremes(bool aLocal);
    bool CorrectContourDirections();
    bool FixDuplicateKnots();
    bool RemoveContoursWithOneAndTwoPoints();
    bool RemoveDuplicateComponents();
    bool RemoveDuplicateContours();
    bool RemoveDuplicateElements();
    bool RemoveEmptyComponents();
    bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                               double aMaximumRedundantOnCurvePointDistance,
                               double aMaximumRedundantOffCurvePointDistance);
    // Clears the outline when it uses the layer's own glyph.
    void FixCompositeRecursion();
    void ProcessHorDiff();
    void CopyFrom(const TBaseGlyphLayer& aSource);
    // The same glyph objects; with aDecomposeComposite the copy is decomposed.
    // A nil source clears the outline.
    void Duplicate_C222(const TBaseGlyphLayer* aSource, bool aDecomposeComposite,
                        bool aIncludeMetrics);
    void DuplicateDefaultOutline_C111();
    QString OutlineTypeString() const;
    // Metrics out of reach of the font's units: far outside its lines or the
    // 16-bit range, bearings near a whole em below zero, an advance more than
    // an em beyond the ink, or an advance the glyph's characters forbid.
    bool HasOutlineMetricsIssues();

    // Runs a boolean operation on the selected paths; the result contours
    // replace them and become the selection. Raises what the boolean engine
    // raises; a failed operation leaves outline and selection.
    void ContoursOperation(TElementSelection& aSelection, TMSIOperation aOperation,
                           int32_t aTimeout);
    // Unites the crossing paths. Components keep their place; hinting goes.
    // A union that cannot be done leaves the outline as it was.
    void RemoveOverlap();
    // Marks the record overlapping when the overlap setting is on and the
    // outline has crossing elements.
    void SaveToStreamTTF(TStream& StreamData, bool aIncludeHinting);
    void LoadOutlineFromStream(TStream& aStream, uint32_t aVersion);
    void SaveOutlineToStream(TStream& aStream) const;

    // --- drawing by the options' colour mode: the outline, the COLR layers in
    // a palette, or the SVG document
    void DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                      const TOutlinePositionScaleTransformData& aTransform) const;
    void DrawAlpha(QImage& aBitmap, const TOutlineDrawOptions& aOutlineDrawOptions,
                   const TOutlinePositionScaleTransformData& aTransform) const;
    // Into aDestRect of aCanvas, the transform's origin taken relative to the
    // rectangle: over the pixels there, or over the background when the options
    // fill it.
    void DrawCanvas(QImage& aCanvas, const QRect& aDestRect,
                    const TOutlineDrawOptions& aOutlineDrawOptions,
                    const TOutlinePositionScaleTransformData& aTransform) const;
    // A COLR layer whose glyph sits elsewhere or advances differently here.
    bool HasColorMetricsIssues() const;
    // The ink of what aMode draws; without any, the advance between the
    // master's clipping descent and ascent.
    TDoubleRect BoundingBoxByMode(TGlyphDrawMode aMode) const;

protected:
    TGlyphLayers* fOwner;
    mutable std::unique_ptr<TTagObject> fTagObject;
    // The main outline's first outline object, with its elements inside it:
    // a layer is one allocation. Whichever outline data holds it (the main,
    // or the mask after SwapWithMask) ends it; both end before the layer's
    // storage goes. A union, so that the layer itself never ends it twice.
    union {
        TOutlineBase fOwnOutline;
    };
    mutable TOutlineData fMain;
    mutable std::unique_ptr<TOutlineIssues> fIssues;
    TLayerStates fStates;
    // DuplicateDefaultOutline_C111 refills the outline's own elements when they
    // are built like the default master's (see TGlyphLayerInterpolated).
    bool fRefillsOutline = false;

public:
    // --- selection
    // The selection the editor works on: shared by the layers of a glyph while
    // they are compatible (see the overrides).
    virtual TGlyphLayerSelection& Selection();
    TGlyphLayerSelection& OwnSelection() const;
    TSelectionBoundingBoxes& SelectionBoundingBoxes() const;
    virtual void SelectionChanged(TObjectEx* Sender) = 0;
    TOutlineSelectionInfo GetSelectionInfo();
    // Empties a point or element selection that names something the outline
    // does not hold.
    void PreventSelectionOutOfBounds();
    TElementSelectionMode SelectionMode();
    void SetSelectionMode(TElementSelectionMode aValue);
    TContourSelectionMode ContourSelectionMode();
    void SetContourSelectionMode(TContourSelectionMode aValue);
    TPointSelectionMode PointSelectionMode();
    void SetPointSelectionMode(TPointSelectionMode aValue);

    // --- hit tests
    // Some path or component lies under aPos.
    bool OutlineAtPos(const TCoordinatePoint& aPos) const;
    bool GlyphInContour(const TContour& aContour) const;
    // Colour layers hit, by their index in the glyph's colour layer list, each
    // instanced at this layer's location; every layer is asked. aGlyphs may be
    // none; it is emptied first. Under a point the last layer comes first.
    bool ColorGlyphAtPos(const TCoordinatePoint& aPos, TElementSelection* aGlyphs) const;
    bool ColorGlyphInContour(const TContour& aContour, TElementSelection* aGlyphs) const;
    // Layers whose ink lies inside the rectangle, edges included.
    bool ColorGlyphInRectangle(const TDoubleRect& aRect, TElementSelection* aGlyphs) const;

protected:
    void InvalidateAllSelectionBoxes();
    // Boxes not made yet are not calculated either.
    void InvalidateSelectionBoxes() const;
    mutable std::unique_ptr<TGlyphLayerSelection> fSelection;
    mutable std::unique_ptr<TSelectionBoundingBoxes> fSelectionBoundingBoxes;
};

class TGlyphLayerNew : public TBaseGlyphLayer {
public:
    explicit TGlyphLayerNew(TGlyphLayers* aOwner);
    ~TGlyphLayerNew() override;

    // Made on first use, like the selection.
    TOutlineData& Mask() const;
    bool Ignore() const { return fIgnore; }
    void SetIgnore(bool aValue) { fIgnore = aValue; }
    void ClearMask();
    void SwapWithMask();
    // The main outline, then the mask.
    void DecomposeComponentsMarkedForDeletion();
    void CopyToMask(bool aAdd);
    // Marks, through components, the layers whose component glyphs lose their
    // hinting; lsCustom is the visited mark, cleared by the caller.
    void SetHasMemberRemoveHinting();
    void LoadMaskFromStream(TStream& aStream);
    void SaveMaskToStream(TStream& aStream) const;

    // --- stream forms
    // Tag, main and mask outline in precise form, metrics.
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream, int32_t aVersion);
    // The layer LoadFromStreamGY14 would read from aSource's SaveToStreamGY14,
    // copied directly.
    void AssignGY14(const TGlyphLayerNew& aSource);
    // A block of five offsets, then tag, outline, its decomposed copy (when it
    // has components), mask and metrics.
    void SaveToUniversalStream(TStream& aStream) const;
    void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                 TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags);

    // --- compatibility with the default master (cached by the layer list)
    TInterpolationIssues CompatibilityIssues();
    TInterpolationIssuesExtended CompatibilityIssuesExtended();
    // Contour order and component glyph mismatches alone do not prevent
    // interpolation.
    bool CompatibleOutlines();
    // This layer's outline reordered and restarted after aMain's (the default
    // master when nil); nothing when that is this layer or there is none.
    void MakeCompatible(TGlyphLayerNew* aMain);

    // The mask outline, only when the options draw in monochrome.
    void DrawMaskOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                          const TOutlinePositionScaleTransformData& aTransform) const;

protected:
    friend class TGlyphLayers;
    mutable std::unique_ptr<TOutlineData> fMask;
    TInterpolationIssues fCompatibilityIssues;
    TInterpolationIssuesExtended fCompatibilityIssuesExtended;
    bool fIgnore = false;
};

class TGlyphLayerMaster : public TGlyphLayerNew {
public:
    TGlyphLayerMaster(TGlyphLayers* aOwner, TFontMaster* aMaster);

    TFontMaster* Master() const { return fMaster; }
    const TBaseLayer* BaseLayer() const override;
    void OutlineChanged(TObjectEx* Sender) override;
    void MetricsChanged(TObjectEx* Sender) override;

private:
    TFontMaster* fMaster;

public:
    TGlyphLayerSelection& Selection() override;
    void SelectionChanged(TObjectEx* Sender) override;
};

// A layer at a location that is not a master; it never joins the layer list.
class TGlyphLayerIntermediate : public TGlyphLayerNew {
public:
    TGlyphLayerIntermediate(TGlyphLayers* aOwner, const TVarTuple& aTuple);
    ~TGlyphLayerIntermediate() override;

    const TBaseLayer* BaseLayer() const override;
    void OutlineChanged(TObjectEx*) override {}
    void MetricsChanged(TObjectEx*) override {}

protected:
    TLayerInterpolated& Location() const { return *fLayer; }

private:
    std::unique_ptr<TLayerInterpolated> fLayer;

public:
    TGlyphLayerSelection& Selection() override;
    void SelectionChanged(TObjectEx* Sender) override;
};

// A glyph's layer at a location of its own, filled by the glyph's model. An
// instance layer whose caller left it as it was given is kept by the glyph and
// filled again for its next instance: its element objects are refilled in
// place instead of copied anew from the default master and freed.
class TGlyphLayerInterpolated : public TGlyphLayerIntermediate {
public:
    TGlyphLayerInterpolated(TGlyphLayers* aOwner, const TVarTuple& aTuple);

    void OutlineChanged(TObjectEx* Sender) override;
    void MetricsChanged(TObjectEx* Sender) override;

private:
    friend class TGlyphLayers;
    friend class TLayerInstance;
    // Outside a fill: any reported change, any part made on first use (mask,
    // selection, tag, issues) or any state means the layer is not as it was
    // given and is not filled again.
    bool AsGiven() const;
    void MoveTo(const TVarTuple& aTuple);

    bool fChanged = false;
};

// A glyph's layer at any location: a master layer it borrows or a temporary
// layer it owns. The caller frees it.
// Layers that other objects own, gathered for display: SortLogical puts them in
// the order of their base layers (masters before intermediates, then by
// location); layers without a base layer go last, and equal ones keep their order.
class TGlyphLayerList : public QList<TBaseGlyphLayer*> {
public:
    void SortLogical();
};

class TLayerInstance : public TObjectEx {
public:
    TLayerInstance(TGlyphLayers& aGlyphLayers, const TBaseLayer* aLayer);
    ~TLayerInstance() override;

    TGlyphLayerNew* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwned != nullptr; }

private:
    friend class TGlyphLayers;
    // A borrowed layer, or an owned one with where it goes back.
    TLayerInstance(TGlyphLayerNew* aBorrowed, std::unique_ptr<TGlyphLayerInterpolated> aOwned,
                   std::shared_ptr<TInstanceSpare> aSpare);

    TGlyphLayerNew* fLayer = nullptr;
    std::unique_ptr<TGlyphLayerInterpolated> fOwned;
    // Where the owned layer goes back when the instance ends; null when it is
    // freed with the instance.
    std::shared_ptr<TInstanceSpare> fSpare;
};

// The owning list of a glyph's master layers, in the order they were added.
class TGlyphLayers : public TObjectEx, public TPooledObject {
public:
    explicit TGlyphLayers(TGlyphContainer* aGlyph);
    ~TGlyphLayers() override;

    qsizetype Count() const { return fItems.Count(); }
    TGlyphLayerMaster* Items(qsizetype aIndex) const { return fItems.Items(aIndex); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    TGlyphContainer* Glyph() const { return fGlyph; }
    TLayerStates States() const { return fStates; }

    // --- lookups and membership
    TGlyphLayerMaster* DefaultMaster() const;
    TOutlineBase* MainOutline() const;
    TGlyphLayerMaster* FindByMaster(const TFontMaster* aMaster) const;
    TGlyphLayerMaster* FindByLayer(const TBaseLayer* aLayer) const;
    qsizetype IndexByLayer(const TBaseLayer* aLayer) const;
    TGlyphLayerMaster* AddMaster(TFontMaster* aFontMaster);
    // The layer of aMaster, else a new one: interpolated at aMaster's location from the other
    // layers with aInterpolate when there are any, else empty.
    TGlyphLayerMaster* ForceMaster(TFontMaster* aMaster, bool aInterpolate);
    void DeleteMaster(const TFontMaster* aFontMaster);
    void DeleteVarLayers();
    bool UsesGlyph(int32_t aGlyphIndex) const;
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
    std::unique_ptr<TLayerInstance> InstanceNeededEx(const TBaseLayer* aLayer);
    // The layer an instance at aLayer borrows; nil when the instance has to
    // interpolate a layer of its own.
    TGlyphLayerNew* BorrowedLayer(const TBaseLayer* aLayer) const;

    // --- states and caches
    void Changed();
    TLayerStates CalcCombinedStates();
    void ResetStates();
    void InvalidateCompatibility();
    bool CompatibilityStale() const { return fCalcInterpolationIssues; }
    void InvalidateInstance();
    TGlyphLayerInterpolatorBase* CurrentInterpolator() const { return fInterpolator.get(); }
    void SetInterpolator(std::unique_ptr<TGlyphLayerInterpolatorBase> aInterpolator);

    // --- queries over all layers
    bool HasChangedDependancy() const;
    TGlyphContainerStates HasChangingDependancy() const;
    bool HasMemberChanges() const;
    bool ContainsScaledComponent() const;
    bool HasComponentsMarkedForDeletion() const;
    bool ContainsOverlappingComponents() const;
    void InvalidateValidationIssues();
    // Empties aMasters, then asks layer by layer until one takes a member.
    bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const;

    // --- edits of every layer
    // Gives every master of a glyph about to be deleted a layer here, then
    // turns the components of such glyphs into contours on every layer.
    void DecomposedComponentsMarkedForDeletion();
    void Decompose();
    void DecomposeHybrids();
    void ForceSupportedComponents();
    void FlattenComponents();
    void DeleteSinglePointContours();
    void ProcessElementsOutOfBounds();
    void DeleteOpenContours();
    void ResetComposites();
    // Makes the layers match the masters a composite's components and anchors
    // use; every non-default layer is rebuilt from the default layer's components.
    void PrepareAutoAttach();
    // Places the components of a composite glyph side by side and its marks on
    // the anchors of the letters below them, in every master layer.
    void DoPositionGlyphMembers();
    void RemoveOverlap();
    // Every master of the font without a layer gets one.
    void ForceIntersections();
    void ForceDecomposedInstances(const TFontMasterReferenceList& aMasters);
    void ClearInvalidExpressions();
    bool HasTags() const;
    bool SameTagColor(TAlphaColor& aColor) const;
    void ClearTags();

    // --- stream forms
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadGlyphFromStreamGY14(TStream& aStream, int32_t aVersion);
    // Another glyph's layers as a round trip through the layer format gives
    // them, without the stream: each layer belongs to this font's master of the
    // same index, components to its glyphs of the same indexes.
    void AssignGY14(const TGlyphLayers& aSource);
    // Every layer's main outline in precise form, no count.
    void OutlinesSaveToStream(TStream& aStream) const;
    void OutlinesLoadFromStream(TStream& aStream);
    // The layers of masters marked for deletion, to restore them on undo.
    void SaveToUndoStreamMasters(TStream& aStream) const;
    void LoadFromUndoStreamMasters(TStream& aStream);
    // Layers addressed by design-space location.
    void SaveToUniversalStream(TStream& aStream) const;
    // Finds or makes the masters of the stream's locations; with gpOutline the
    // glyph keeps exactly the stream's layers.
    void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                 TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags);

    // --- interpolation and compatibility
    // Builds the glyph's variation model from the master layers when there is none.
    void NeedInterpolator();
    // Fills aLayer's outline and metrics at its location from the non-ignored masters.
    void InterpolateLayer(TGlyphLayerNew& aLayer);
    // The layer of aMaster computed from the other masters (a new layer when
    // the glyph has none for it).
    TGlyphLayerMaster* Reinterpolate(TFontMaster* aMaster);
    bool CompatibleLayers();
    TInterpolationIssues InterpolationIssues();
    TInterpolationIssuesExtended InterpolationIssuesExtended();
    bool AllowMakeCompatible();
    // Converts every contour of every layer to one curve kind; compatible
    // layers receive the same splits and piece counts.
    void ForceCompatibleCurves(TBezierCurve aBezierCurve, double aTolerance);
    void KeepCompatibleCurves(const TElementSelection& aElementSelection,
                              TBezierCurve aBezierCurve);

private:
    friend class TGlyphLayerNew;
    // The instance layer kept for refilling belongs to the model it was filled
    // by: it goes with it.
    void DropInstanceSpare();
    void OpenInstanceSpare();
    void CalcInterpolationIssues();
    void CalcInterpolationIssuesExtended();
    void KeepCompatibleElementCurves(const QList<TGlyphLayerNew*>& aLayers, qsizetype aIndex,
                                     double aTolerance, TBezierCurve aBezierCurve);

    TObjectList<TGlyphLayerMaster> fItems;
    TLayerStates fStates;
    bool fCalcCompatibleLayers = true;
    bool fCalcInterpolationIssues = true;
    bool fCalcInterpolationIssuesExtended = true;
    bool fCompatibleLayers = false;
    TInterpolationIssues fInterpolationIssues;
    TInterpolationIssuesExtended fInterpolationIssuesExtended;
    TGlyphContainer* fGlyph;
    std::unique_ptr<TGlyphLayerInterpolatorBase> fInterpolator;
    // Made with the model; shared with the instances that will give their
    // layer back to it, which may end after the model or the glyph.
    std::shared_ptr<TInstanceSpare> fInstanceSpare;

public:
    // --- selections
    // Every layer hears that the glyph's colour-layer selection changed.
    void ColorSelectionChanged();
    void ResetControlPointContour();
    void PreventSelectionOutOfBounds();
};

}  // namespace qm
