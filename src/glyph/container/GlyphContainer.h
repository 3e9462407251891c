#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/FontOptions.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "outline/FixedSizePool.h"
#include "rtl/Set.h"

namespace qm {

class TBaseLayer;
class TCharacterContainer;
class TElementSelection;
class TFontContainer;
class TGlyphLayerSelection;
class TFontMasterReferenceList;
class TOutlineBase;
class TTagObject;
class TAnchorSelection;
class TColorGlyphs;
class TFontMaster;
class TMemoryStream;
class TStream;
enum TGeneralCategory : uint8_t;

enum TGlyphContainerFlag : uint8_t {
    gfOTLFGPOS,
    gfOTLFGSUB,
    gfIsCompositeGlyphMember,
    gfIsColorGlyphMember,
    gfUsedBy,
    gfMatch,
    gfUVS
};
using TGlyphContainerFlags = TSet<TGlyphContainerFlag, 8>;

// One glyph of a font, owned by the font's glyph list: its layers, code
// points, name, cached index, class, expressions, usage flags and the change
// states that drive notification.
class TGlyphContainer : public TObjectEx, public TPooledObject {
public:
    TGlyphContainer(TFontContainer* aFontContainer, bool aTemp);
    ~TGlyphContainer() override;

    TFontContainer* FontContainer() const { return fFontContainer; }
    TGlyphLayers& Layers() const { return fLayers; }
    TCharacterSelection& CodePoints() const { return fCodepoints; }
    // The tag object, colour parts and anchor selection are made on first use
    // (most imported glyphs never use them); a first use from two threads
    // makes them once.
    TTagObject& TagObject() const;

    const QString& Name() const { return fName; }
    // Cut at the first NUL and before the first line break.
    void SetName(const QString& aName);
    QString DisplayName() const;
    int32_t GlyphIndex() const { return fGlyphIndex; }
    void SetGlyphIndex(int32_t aIndex) { fGlyphIndex = aIndex; }

    // --- states (changed only inside the font's update bracket) and flags
    TGlyphContainerStates States() const { return fStates; }
    void DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave);
    void ResetStates();
    void MarkForDeletion();
    void MarkChanging();
    void MarkChanged();
    void PropertyChanged();
    void TypePropertyChanged();
    void TagPropertyChanged();
    // Enters gsAnchorChanged; the font's layout features change with the
    // glyph's anchors.
    void AnchorsChanged();
    // Both enter gsAnchorSelectionChanged: the end of the bracket reports the
    // glyph's selection as changed.
    void AnchorSelectionChanged();
    void SelectionChanged();
    // The tag is entry aTagIndex of the font's tag list. Asking makes no tag object.
    bool HasTag(int aTagIndex) const;
    TGlyphContainerFlags Flags() const { return fFlags; }
    void DoFlagChange(TGlyphContainerFlags aEnter, TGlyphContainerFlags aLeave);
    void ClearFlags() { fFlags = {}; }
    int32_t ReferenceCount() const { return fReferenceCounter; }
    void Reference() { ++fReferenceCounter; }
    void Dereference() { --fReferenceCounter; }

    // --- code points
    qsizetype MapCount() const;
    bool IsMapped() const { return MapCount() > 0; }
    int32_t FirstCodePoint() const;
    // Sorts the code points ascending, a lasting change of their order.
    int32_t PreferredCodePoint();
    // The Unicode category of the preferred code point (so it sorts the code
    // points too); gcUnassigned without one or without Unicode data.
    TGeneralCategory GeneralCategory();
    // The script of the preferred code point, else the scripts of the glyphs
    // the name's ligature parts name combined, else 4 (a script without a
    // tag); kept until the code points or the name change.
    TOpenTypeScriptTag GetScriptEnum();

    // Every mapping of this glyph leaves the font's character map at once.
    void ClearCodePoints();

    // --- colour: COLR layers and the SVG document
    TColorGlyphs& ColorGlyphs() const;
    TMemoryStream& ColorSVGDocument() const;
    bool HasColor() const;
    // These ask without making the colour parts.
    qsizetype ColorLayerCount() const;
    bool HasSVGDocument() const;
    // Whether a colour layer's glyph changed; false while the colour parts
    // were never made.
    bool ColorMembersChanged() const;
    void ClearColor();
    void ClearColorGlyphs();
    bool UsesColor(int32_t aIndex) const;
    // Replaces the SVG document with one path per COLR layer in the colours of
    // palette aColorPaletteIndex (FontContainerColorSvg.cpp). An entry the palette lacks
    // raises the list's range error.
    void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth,
                          int32_t aColorPaletteIndex);
    // Drops the COLR layers whose glyph is about to be deleted.
    void RemoveDeletedGlyphsFromColor();
    // Component glyphs of the main outline and COLR layer glyphs learn they are used.
    void UpdateGlyphMemberFlags();
    bool IsUsed() const;
    // Mapped, or reachable through a variation sequence or a substitution.
    bool IsAccessible() const;
    // Mapped to a code point the program shows (every code point here).
    bool MappedToUnicodeCodepoint() const { return IsMapped(); }

    // --- marks and scripts
    // The first code point is above 0 and a nonspacing mark.
    bool IsMark();
    // Used as a mark, or IsMark.
    bool IsMarkEx();
    // Used as a mark, or the preferred code point is a nonspacing mark or a
    // modifier symbol.
    bool IsMarkOrModifer();
    // aGlyph is used as a mark, or this glyph has mark anchors or a preferred
    // code point that is a nonspacing mark or a modifier symbol.
    bool GlyphIsMark(const TGlyphContainer* aGlyph);
    // The preferred code point is of script aScript, or lies in a block the
    // script shares (combining marks for Latin, Greek and Cyrillic, the
    // script's own block for the others).
    bool UsedWithScript(const TOpenTypeScriptTag& aScript);
    // Whether the glyph ought to have outlines: a mapping that shows
    // something, or, unmapped, a name that spells a visible code point, which
    // becomes FallbackCodePoint (else -1).
    bool MissingOutlines();
    int32_t FallbackCodePoint() const { return fFallbackCodePoint; }
    bool HasValidationIssues() const { return fHasValidationIssues; }
    void SetHasValidationIssues(bool aValue) { fHasValidationIssues = aValue; }
    // Appends the font's mapping of each of the glyph's code points.
    void AddCharactersToRange(std::vector<TCharacterContainer*>& aList) const;
    // Enters gsProcessedAnchors.
    void MarkAnchors();
    // Enters gsGeneric on this glyph and the component glyphs of its outline
    // at aLayer, recursively.
    void MarkGeneric(const TBaseLayer* aLayer);
    // A mapping of the glyph lacks the outline its character ought to have.
    bool IsIncomplete();
    // Metrics out of the font's reach on a layer, or a no-break space whose
    // default-master advance differs from the space's. Only used glyphs count.
    bool HasOutlineMetricsIssues();
    // A layer whose COLR layer glyphs sit elsewhere or advance differently.
    bool HasColorMetricsIssues() const;
    // Leaves gsStoreDataForUndo: the glyph's data has been kept for undo.
    void DataForUndoStored() { DoStateChange({}, {gsStoreDataForUndo}); }
    void ClearReferences() { fReferenceCounter = 0; }
    // A deep copy of another font's glyph; COLR layers refer to this font's
    // glyphs of the same indexes. Code points, flags, states, references and the
    // index stay this glyph's own.
    void AssignGY14(TGlyphContainer& aSource);
    // The glyph's record in the project stream (FontContainerProjectStream.cpp). The
    // reader checks every offset against the stream and leaves it at the record end.
    void SaveGlyphToStreamGY14(TStream& aStream) const;
    void LoadGlyphFromStreamGY14(TStream& aStream, int32_t aVersion);
    // The glyph's properties for undo and exchange: name, note, tag, export
    // options, class, auto attach, expressions, code points, colour layers by
    // name and SVG document, each at an offset of its own.
    void SaveGlyphDataToStream(TStream& aStream) const;
    // Reads what the flags ask for; the code points are applied as
    // aCharacterPropertyFlag says. A bad offset raises FontException.
    void LoadGlyphDataFromStream(TStream& aStream, TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags,
                                 TCharacterPropertyFlag aCharacterPropertyFlag);
    // The older project format: one glyph's properties of property block
    // version aVersion, and its outline record of outline block version aVersion
    // (both into the default master's layer, made when missing).
    void LoadPropertiesFromStreamGY13(TStream& aStream, int32_t aVersion);
    void LoadGlyphOutlineFromProjectStreamGY13(TStream& aStream, int32_t aVersion);
    // The glyph at aBaseLayer (interpolated when it has no layer there) with its
    // anchors there, components referred to by name.
    void SaveInstanceToUniversalStream(TStream& aStream, const TBaseLayer* aBaseLayer);
    void LoadInstanceFromUniversalStream(TStream& aStream, TFontMaster* aBaseLayer, bool aSameFont,
                                         double aScale, TGlyphPropertyFlags aGlyphPropertyFlags,
                                         TMetricsPropertyFlags aMetricsPropertyFlags);
    // The six metric expressions, LSB first.
    void SaveExpressionsToStream(TStream& aStream) const;
    void LoadExpressionsFromStream(TStream& aStream);
    // The COLR layers by glyph index, then the SVG document; the CB form
    // names the layer glyphs, so that it can move between fonts.
    void SaveColorDataToStream(TStream& aStream) const;
    void LoadColorDataFromStream(TStream& aStream);
    void SaveColorDataToStreamCB(TStream& aStream) const;
    void LoadColorDataFromStreamCB(TStream& aStream);
    // The SVG document as a big-endian 32-bit size and the bytes.
    void ColorSVGDocumentToStreamEx(TStream& aStream) const;
    void ColorSVGDocumentFromStreamEx(TStream& aStream);
    void ColorSVGDocumentFromStream(TStream& aStream, int64_t aSize);

    // --- layers
    TOutlineBase* MainOutline() const;
    // The selection of the default master's layer; nil without that layer.
    TGlyphLayerSelection* MainSelection() const;
    TOutlineMetrics* DefaultMetrics() const;
    bool UsesGlyph(int32_t aGlyphIndex) const;
    // Links every layer's components to the glyphs their stored indexes name.
    void InitCompositeConnections();
    // Empties every layer whose outline reaches this glyph again through its
    // components.
    void FixCompositeRecursion();
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
    // Memoised for one update bracket.
    bool HasMemberChanges();
    bool HasChangedDependancy();

    // --- class and expressions
    TGlyphOpenTypeType OTType() const { return fOTType; }
    void SetOTType(TGlyphOpenTypeType aValue);
    TGlyphOpenTypeType OTTypeCalc() const { return fOTTypeCalc; }
    void SetOTTypeCalc(TGlyphOpenTypeType aValue) { fOTTypeCalc = aValue; }
    // Inline: shaping asks it of every slot it skips, matches or attaches to.
    TGlyphOpenTypeType OTTypeUsed() const { return fOTType == gotAuto ? fOTTypeCalc : fOTType; }
    int32_t LigaCompCount() const { return fLigaCompCount; }
    void SetLigaCompCount(int32_t aValue);
    int32_t LigaCompCountCalc() const { return fLigaCompCountCalc; }
    void SetLigaCompCountCalc(int32_t aValue) { fLigaCompCountCalc = aValue; }
    int32_t LigaCompCountUsed() const;
    // The class set by the user when it is a base, ligature or mark; else the
    // class of the first code point, else that of the glyph the name's first
    // ligature part names.
    TGlyphOpenTypeType OTTypeComplex();
    // A composite's class from its components: a base first component makes
    // a base, each further base component a ligature component more.
    void SetOTType2BasedOnCompositeMembers();
    // The calculated class from the first code point, else from the glyph the
    // name derives from.
    void InitOTTypeCalc(bool aRecalcOTType);
    bool AutoAttach() const { return fAutoAttach; }
    // Auto attach is on and the main outline has components.
    bool CanAutoAttach() const;
    void SetAutoAttach(bool aValue);
    // The exports that take the glyph: all, or those whose option it holds.
    TGlyphExportOptions ExportOptions() const { return fExportOptions; }
    void SetExportOptions(TGlyphExportOptions aValue);
    const QString& GlyphNote() const { return fGlyphNote; }
    void SetGlyphNote(const QString& aValue);
    double LastChange() const { return fLastChange; }
    const QString& Expression(TExpressionDestination aWhich) const {
        return fExpressions ? (*fExpressions)[size_t(aWhich)] : NoExpression();
    }
    void SetExpression(TExpressionDestination aWhich, const QString& aText);
    void ClearExpressions();
    // Evaluates the metric expressions of every layer once per update bracket,
    // so that expressions referring to each other in a cycle end.
    void UpdateLinkedMetrics(bool aInvalidateBoundingBoxes);
    // Positions the components by their anchors, once per pass.
    void DoPositionGlyphMembers();

    // gdmColorIfAvailable becomes the colour form the glyph has (COLR layers,
    // else an SVG document) or gdmMonochrome; other modes are kept.
    TGlyphDrawMode ModeNormalized(TGlyphDrawMode aMode) const;

private:
    // Inside the glyph rather than beside it: a font makes thousands of glyphs
    // at once, and the walks over every glyph read the layer list with the glyph.
    mutable TCharacterSelection fCodepoints;
    TFontContainer* fFontContainer;
    QString fName;
    TGlyphContainerStates fStates;
    int32_t fGlyphIndex = -1;
    // Made by the first expression set: most glyphs never have one, and every
    // glyph of a new font would otherwise first write six strings.
    using TExpressions = std::array<QString, 6>;
    std::unique_ptr<TExpressions> fExpressions;
    TGlyphContainerFlags fFlags;
    int32_t fReferenceCounter = 0;
    TGlyphOpenTypeType fOTType = gotAuto;
    int32_t fLigaCompCount = 2;
    int32_t fLigaCompCountCalc = 0;
    TGlyphOpenTypeType fOTTypeCalc = gotUnassigned;
    bool fAutoAttach = false;
    TGlyphExportOptions fExportOptions{eoAll};
    bool fNameChanged = false;
    bool fScriptKnown = false;
    bool fHasValidationIssues = false;
    int32_t fFallbackCodePoint = -1;
    TOpenTypeScriptTag fScriptEnum;
    QString fGlyphNote;
    double fLastChange = 0;

public:
    // --- selection and display
    // Each change enters gsAnchorSelectionChanged (inside an update bracket).
    TAnchorSelection& AnchorSelection() const;

private:
    static const QString& NoExpression();
    struct TParts;
    TParts& Parts() const;
    // The colour layers when the parts were made, else nil: what only asks
    // whether there is colour needs no parts.
    TColorGlyphs* ColorGlyphsIfMade() const;
    TMemoryStream* ColorSVGDocumentIfMade() const;
    mutable std::once_flag fPartsOnce;
    mutable std::atomic<bool> fPartsMade{false};
    mutable std::unique_ptr<TParts> fParts;

public:
    // --- names and order
    // The name a file is written with: from the code point, else from the parts
    // of the name or the components; computed on every read. Beside the font's
    // naming passes that share its rules (FontContainerGlyphNames.cpp).
    QString ReleaseName();
    // For a private copy an export renames: no state is entered.
    void SetNameDirect(const QString& aName) { fName = aName; }
    const QString& SortName() const { return fSortName; }
    void SetSortName(const QString& aValue) { fSortName = aValue; }
    int32_t GlyphReorderIndex() const { return fGlyphReorderIndex; }
    void SetGlyphReorderIndex(int32_t aValue) { fGlyphReorderIndex = aValue; }

    // --- outline passes over every layer
    void ForceQuadraticBezierCurves();
    void ForceCubicBezierCurves();
    void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance, bool aKeepCompatible);
    // Only the selected elements, every layer kept compatible.
    void SetAllBezierCurvesSel(const TElementSelection& aElementSelection,
                               TBezierCurve aBezierCurve);
    void ConvertVariableComposites();
    // Clears the outline of every master layer.
    void RemoveAllOutlines();
    void SetUseMetricsExpressions();
    void UpdateUseMyMetrics();
    // The component glyphs' names joined by "+".
    QString ToFormula() const;
    // The mask of every master layer.
    // The main outline's paths stroked once; every layer's traced there and back.
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void ClearMask();
    void CopyToMask(bool aAdd);
    void SwapWithMask();
    // The ink box of the outline at aLayer, interpolated when the glyph has no
    // layer there.
    TDoubleRect BoundingBoxInk(const TBaseLayer* aLayer);

private:
    QString fSortName;
    int32_t fGlyphReorderIndex = 0;
    // Last, so that it goes first, before the members its layers may still
    // reach while they are freed.
    mutable TGlyphLayers fLayers;
};

}  // namespace qm
