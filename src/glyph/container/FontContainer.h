#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <QHash>

#include "core/ObjectEx.h"
#include "fontdata/FontOptions.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/SfntRecords.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainerEvents.h"
#include "glyph/container/GaspRanges.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/container/lists/GlyphListEx.h"
#include "glyph/container/lists/SelectedGlyphs.h"
#include "glyph/container/lists/UniVarSequences.h"
#include "glyph/layers/OutlineMetrics.h"
#include "rtl/DateTime.h"
#include "rtl/ObjectList.h"

namespace qm {

class TBaseLayer;
class TBaseGlyphLayer;
class TBaseLayerInstance;
class TStyleAttributes;
class TStream;
class TVarInstance;
class TVarInstances;
class TVFVariableFonts;
class TVFVariableFont;
class TVariationAxis;
class TVarCoordinates;
class TStatAxisValue;
class TFontMasters;
class TGlobalMetrics;
class TGlyphContainer;
class TItemVariationStore;
class TOpenTypeFeatureSet;
class TTagSettings;
class TVariationAxes;
class TVariationMetrics;
class TFontMaster;
class TSingleName;
class TSingleNameList;
struct TGlyphNameExtendedInfo;
enum TComponentAction : uint8_t;

using TOnExtendedProgress = std::function<void(TObjectEx* aSender, const QString& aActivity,
                                               int32_t aPercentage, bool aForced)>;

// The in-memory font: the ordered, owning list of its glyphs (a glyph's
// position is its glyph index) and the font-wide parts the glyph model reads.
class TFontContainer : public TObjectEx {
public:
    TFontContainer();
    ~TFontContainer() override;

    qsizetype Count() const { return fGlyphs.Count(); }
    TGlyphContainer* Items(qsizetype aIndex) const { return fGlyphs.Items(aIndex); }
    auto begin() const { return fGlyphs.begin(); }
    auto end() const { return fGlyphs.end(); }

    TVariationAxes& VariationAxes() const { return *fVariationAxes; }
    TFontMasters& FontMasters() const { return *fFontMasters; }
    TGlobalMetrics& GlobalMetrics() const { return *fGlobalMetrics; }
    TTagSettings& Tags() const { return *fTags; }
    TItemVariationStore& ItemVariationStore() const { return *fItemVariationStore; }
    TOpenTypeFeatureSet& FeatureSet() const { return *fFeatureSet; }
    TVarInstances& VarInstances() const { return *fVarInstances; }
    TStyleAttributes& StyleAttributes() const { return *fStyleAttributes; }
    TBaseLayerInstance& LayerInstance() const { return *fLayerInstance; }
    TVFVariableFonts& VariableFonts() const { return *fVariableFonts; }
    TCharacterList& Characters() const { return *fCharacters; }
    TUniVarSequences& UniVarSequences() const { return *fUniVarSequences; }
    TGaspRanges& GaspRanges() const { return *fGaspRanges; }
    TUnknownTables& UnknownTables() const { return *fUnknownTables; }
    // What reading the font left out of the model (lookups of types without a
    // reader): every export of the font says again that it is not in the file.
    const QStringList& ReadingLosses() const { return fReadingLosses; }
    void AddReadingLoss(const QString& aText) { fReadingLosses << aText; }
    THintingTables& HintingTables() const { return *fHintingTables; }
    TPalettesList& Palettes() const { return *fPalettes; }
    TFontContainerEventManager& Events() const { return *fEvents; }
    uint32_t FontId() const { return fFontId; }
    bool IncludesVertical() const { return fIncludesVertical; }
    void SetIncludesVertical(bool aValue) { fIncludesVertical = aValue; }
    bool SyncCoordinates() const { return fSyncCoordinates; }
    void SetSyncCoordinates(bool aValue) { fSyncCoordinates = aValue; }
    bool AutoUpdateLinkedMetrics() const { return fAutoUpdateLinkedMetrics; }
    // Switching it on re-evaluates every glyph's linked metrics in one bracket.
    void SetAutoUpdateLinkedMetrics(bool aValue);

    // --- lifecycle
    void ClearAll();
    // The layout model, palettes, character map and variation sequences only.
    void Empty();
    // A new font: .notdef and space, default instance, metrics, names and gasp.
    void Init(bool aIsSymbol, int32_t aFontEmbedding);
    // A deep copy of aSource, made without dispatching anything.
    void AssignGY14(TFontContainer& aSource);
    void AssignOtherFields(TFontContainer& aSource);
    // Bound to this font, not in its list, without layers; the caller owns it.
    std::unique_ptr<TGlyphContainer> CreateTempGlyph();

    // --- character map and lookups
    bool IsSymbol() const { return fIsSymbol; }
    // Switches the encoding of every mapping; needs an open bracket.
    void SetIsSymbol(bool aValue);
    void ConvertToSymbolEx();
    void ConvertToUnicodeEx();
    void AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex);
    void AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex);
    // A new last glyph named after and mapped to aCodepoint.
    TGlyphContainer* AddCharacterEx(int32_t aCodepoint);
    // Parks the mapping in the bracket's deleted list; needs an open bracket.
    void RemoveCharacter(TCharacterContainer* aCharacterContainer);
    void DeleteCharactersByCodepoint(const TIntegerList& aCodepoints);
    // Frees aGlyph's mappings at once; usable outside a bracket.
    void DeleteByGlyph(TGlyphContainer* aGlyph);
    bool GlyphByCodepoint(int32_t aCodePoint, TGlyphContainer*& aGlyph);
    int32_t GlyphIndexByCodepoint(int32_t aCodepoint);
    bool GlyphByNameEx(const QString& aName, const TGlyphContainer* aCurrentGlyph,
                       TGlyphContainer*& aGlyph);
    int32_t GlyphIndexByName(const QString& aName);
    // A glyph by name, else by a code point the text names in one of several ways.
    bool GlyphFromDefinition(const QString& aText, TGlyphContainer*& aGlyph);
    void BeginFastGlyphNameSearch();
    void EndFastGlyphNameSearch();
    TCharacterContainer* FindCharacter(int32_t aCodepoint);
    // Not found: aMode 1 gives the insertion index, 0 the one before it, else -1.
    qsizetype FindCharacterIndex(int32_t aCodepoint, int32_t aMode);
    TCharRangeInfo GetCharacterRangeEx(int32_t aCodepointStart, int32_t aCodepointEnd,
                                       TCharacterRange* aCharacterRange);
    int32_t GetCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd,
                              TCharacterRange* aCharacterRange);
    int32_t CharacterRangeCount(int32_t aCodepointStart, int32_t aCodepointEnd);
    bool SupportsCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd);

    // --- glyph list
    bool ValidGlyphId(int32_t aGlyphIndex) const {
        return aGlyphIndex >= 0 && aGlyphIndex < Count();
    }
    TGlyphContainer* AddGlyph();
    // A new glyph with one layer for the default master.
    TGlyphContainer* InsertGlyph(qsizetype aGlyphIndex);
    TGlyphContainer* InsertGlyphEx(qsizetype aGlyphIndex);
    // Exactly aCount glyphs: the surplus is freed, new glyphs without layers are
    // appended, and all are numbered 0 .. aCount - 1.
    void SetGlyphCount(qsizetype aCount);
    // Every glyph gets a layer for aMaster; the glyphs' layers are made side by
    // side. For a font whose glyphs have no layer for aMaster yet.
    void AddMasterLayers(TFontMaster* aMaster);
    void MoveGlyph(qsizetype CurIndex, qsizetype NewIndex);
    void UpdateIndexes();
    void GlyphIndexesChanged();
    bool GlyphByName(const QString& aName, TGlyphContainer*& aGlyph);
    bool HasDependancy(int32_t aGlyphIndex) const;
    // After loading: links the members of every glyph's layers to their
    // glyphs, empties the layers that would use their own glyph, and every
    // glyph leaves gsLoading.
    void InitCompositeConnections();

    // --- deletion protocol, inside one bracket: MarkForDeletion on the glyphs,
    // then RemoveDeletedGlyphsFromColor, PrepareForGlyphDeletion and
    // DataForUndoStored; the outermost EndUpdate takes the glyphs out.
    void RemoveDeletedGlyphsFromColor();
    void PrepareForGlyphDeletion();
    void DataForUndoStored();
    void DeleteMarkedGlyphs();
    void MoveGlyphsMarkedForDeletion();
    // Deletes, in a bracket of its own closed without dispatch, every glyph
    // without a layer for aLayer that no kept glyph uses there as a component.
    void RemoveGlyphsWithoutLayer(const TBaseLayer* aLayer);
    void ClearFlags(TGlyphContainerFlags aFlags);
    void ClearValidationIssues();
    void ClearAnchorSelections();
    // The glyph of a definition line ("name" or "name=part+part"): a new glyph
    // at aIndex when aNew (named, and mapped when the glyph list knows the
    // name's code point and the font does not map it yet), else the glyph at
    // aIndex; its outline becomes the parts as components.
    TGlyphContainer* DoAddGlyphByDefinition(const QString& aDefinition, qsizetype aIndex,
                                            bool aNew);
    // The definition lines of aStrings (ranges expanded when aRanges; aStrings
    // becomes the compressed list when aUpdateInput and the expansion was cut
    // short) that name no glyph, plus those whose glyph the font lacks
    // (aKeepMissing) or has (otherwise).
    int32_t CheckGlyphDefinitions(QStringList& aStrings, bool aUpdateInput, bool aKeepMissing,
                                  bool aRanges);
    void ClearReferences();
    void UpdateGlyphMemberFlags();
    void UpdateUsageFlags(bool aRecalcOTType);

    // --- change notification
    void AddListener(const IFontContainerEventListenerRef& aListener) {
        fEvents->AddListener(aListener);
    }
    void RemoveListener(const IFontContainerEventListenerRef& aListener) {
        fEvents->RemoveListener(aListener);
    }
    void FontOptionsChanged() { fHaveOptionsChanged = true; }
    void FontSettingsChanged() { fHaveSettingsChanged = true; }
    void EncodingChanged() { fHaveEncodingChanged = true; }
    void OpenTypeFeaturesChanged();
    // A glyph's anchors changed: the mark and cursive lookups built from them
    // did too. Unlike OpenTypeFeaturesChanged the axes are left alone.
    void AnchorsChanged() { fHaveOpenTypeFeaturesChanged = true; }
    void ForceSyncSelection() { fHaveGlyphSelectionChanged = true; }
    void AxesChanged();
    void MastersChanged();
    void MastersLocationChanged();
    void InvalidateVariations();
    void UpdateAxesValues();

    // --- colour
    void AddDefaultPalette() { fPalettes->AddDefaultPalette(); }
    void InitPalette();
    void ResetPaletteSelection();
    int32_t ColorPaletteIndex();
    void SetColorPaletteIndex(int32_t aValue);
    int32_t ColorPaletteEntryIndex();
    void SetColorPaletteEntryIndex(int32_t aValue);
    int32_t PaletteColorsCount() const;
    bool ValidPaletteId(int32_t aPaletteIndex) const;
    TFontPalette* InsertPalette(qsizetype aIndex);
    void DeletePalette(qsizetype aIndex) { fPalettes->Delete(aIndex); }
    // The foreground entry 0xFFFF never shifts with the others.
    void InsertPaletteColor(qsizetype aIndex, TAlphaColor aColor);
    void DeletePaletteColor(qsizetype aIndex);
    void AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex, int32_t aPaletteIndex);
    void ClearColorGlyphs();
    bool ColorInUse(int32_t aColorIndex, std::vector<TGlyphContainer*>& aGlyphList) const;
    int32_t GetBestColorIndex(int32_t aGlyphIndex);
    // Every glyph without an SVG document gets one from its COLR layers, in
    // the current palette, stroked a 32nd of the em wide.
    void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine);
    // Drawing options for this font on a screen of aCurrentPPI: the defaults,
    // the modes asked for and the current palette; open-contour outlines are
    // stroked a 128th of the em wide in the editor, a 256th elsewhere.
    void InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions, int32_t aCurrentPPI,
                                TGlyphDrawMode aGlyphDrawMode, TGlyphOutlineMode aGlyphOutlineMode,
                                bool aFilledOutline, bool aInEditor);
    // Stroked for single- and double-stroke fonts; else filled by the winding
    // rule, or the alternate one when aGlyphOutlineFillMode is not 0.
    static TGlyphOutlineMode OutlineMode(TOpenContours aOpenContours,
                                         int32_t aGlyphOutlineFillMode);

    // --- variations
    bool IsVariable() const;
    void ForceDefaultInstance();
    // Never null: the stand-alone instance when no named instance sits at the default.
    TVarInstance* GetDefaultVarInstance() const;

    // --- variation management (FontContainerVariations.cpp)
    // A used axis gets its coordinate at its location index, so masters,
    // instances and the layer instance stay aligned with global axes before it.
    TVariationAxis* AddVariationAxis(int32_t aIndex, bool aIsGlobal);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo);
    // Drops the master's glyph layers and layout data with it.
    void DeleteMaster(qsizetype aIndex);
    TVarInstance* AddVarInstance();
    void DeleteInstance(int32_t aIndex);
    // Every axis stops being used; its coordinates leave masters and instances.
    void ForceGlobalAxes();
    void ForceSingleInstance();
    void RemoveVar();
    void TruncateVariableFont();
    void ApplyVariations(const TBaseLayer* aLayer);
    void UpdateAxisValues(TVarInstance& aVarInstance) const;
    void ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates);
    // Fills only layers without an outline.
    void ImportMasterData(TFontMaster* aDstMaster, TFontContainer& aSrcContainer,
                          TFontMaster* aSrcMaster);
    QString GetLayerName(const TBaseLayer* aLayer) const;
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);
    void SaveToUndoStreamMasters(TStream& aStream) const;
    void LoadFromUndoStreamMasters(TStream& aStream);
    // Narrows the design space to an export subset; raises EFontException when
    // no master is left (meant for an exporter's private copy).
    void SubSet(const TVFVariableFont& aVariableFont);
    void ForceDefault(TFontMaster* aMaster);

    // --- axis values and instance names (FontContainerAxisValues.cpp); each adding call
    // returns nullptr when the axis does not accept the value
    TStatAxisValue* AddAxisValue(TVariationAxis* aVariationAxis, double aValue,
                                 const QString& aName, bool aElided);
    TStatAxisValue* AddAxisValueLinked(TVariationAxis* aVariationAxis, double aValue,
                                       double aLinkedValue, const QString& aName, bool aElided);
    TStatAxisValue* AddAxisValueRange(TVariationAxis* aVariationAxis, TFixedRec aMin, double aValue,
                                      TFixedRec aMax, const QString& aName, bool aElided);
    TStatAxisValue* AddAxisValueCombi(TVariationAxis* aVariationAxis1, double aValue1,
                                      TVariationAxis* aVariationAxis2, double aValue2,
                                      const QString& aName, bool aElided);
    void GenerateAxisValuesFromInstances();
    void GenerateDefaultAxisValues();
    void GenerateInstancesFromAxisValues(TVarInstances& aVarInstances);
    // Names the masters without a name, then makes names unique and colours.
    void ProcessFontMasters();

    // --- project stream (FontContainerProjectStream.cpp): an 80-byte header of block
    // offsets, then the blocks. A bad offset or count raises FontException.
    void SaveToProjectStreamEx(TStream& aStream);
    void LoadFromProjectStreamEx(TStream& aBaseStream);
    void SaveGlyphOutlinesToProjectStream(TStream& aStream);
    void LoadGlyphOutlinesFromStreamGY14(TStream& aStream);
    // The older project format's outline block (big-endian offsets) and glyph
    // property block; the font gets one glyph per outline record.
    void LoadGlyphOutlinesFromStreamGY13(TStream& aStream, bool aUpdate);
    void LoadGlyphPropsFromStreamGY13(TStream& aStream, int32_t aGlyphCount);
    void SaveCharactersToStream(TStream& aStream) const;
    void LoadChararactersFromStream(TStream& aStream);
    void LoadChararactersUndo(TStream& aStream);
    void SavePalettesToStream(TStream& aStream) const;
    // Palette format 20 when aVersion is above 1, the older one otherwise.
    void LoadPalettesFromStream(TStream& aStream, int32_t aVersion);
    void SaveGlyphOrderToStream(TStream& aStream) const;
    // Every glyph's reorder index from the stream; a reorder sort then puts
    // the glyphs back in the saved order.
    void RestoreGlyphOrderFromStream(TStream& aStream);
    // The mappings of glyphs kept for undo before deletion, last first.
    void SaveCharactersMarkedForDeletion(TStream& aStream) const;
    void SaveOTLFMarkedForDeletion(TStream& aStream);
    void LoadKerningPairsUndo(TStream& aStream);
    void SaveGlyphColorToStream(TStream& aStream) const;
    void LoadGlyphColorFromStream(TStream& aStream, int32_t aGlyphCount);
    void SaveGlyphColorSVGToStream(TStream& aStream) const;
    void LoadGlyphColorSVGFromStream(TStream& aStream, int32_t aGlyphCount);

    // --- variation sequences in their stream form
    void LoadUVSFromStream(TStream& aStream);
    void LoadUVSUndo(TStream& aStream);
    void SaveUVSMarkedForDeletion(TStream& aStream) const;

    // --- update bracket
    // Positions the components of every glyph flagged for automatic attachment.
    void ProcessAutoAttach();
    void BeginUpdate();
    void EndUpdate(bool aDispatch);
    uint32_t UpdateCount() const { return fUpdateCount; }
    bool IsUpdating() const { return fIsUpdating; }
    // Not copied with the font.
    void SetOnProgress(TOnExtendedProgress aEvent) { fOnProgress = std::move(aEvent); }
    void DoProgress(const QString& aActivity, int32_t aPercentage);

    // --- glyph names
    QString GenerateGlyphNameBasic(qsizetype aIndex);
    QString GenerateGlyphNameBasicCo(qsizetype aIndex);
    void AutoNameGlyphs();
    void ClearGlyphNames();
    void ForceBasicUniqueGlyphNames();
    QString ForceUniqueGlyphName(TGlyphContainer* aGlyph, const QString& aName);
    void ForceValidNames();
    // Export names: valid, unique, set without notification.
    void ForceValidPostScriptNames(bool aAsCFF);
    TGlyphNameExtendedInfo GetGlyphNameInfo(const QString& aName);
    void InitOTTypeCalc(bool aRecalcOTType);
    void SaveGlyphNamesToStream(TStream& aStream) const;
    void LoadGlyphNamesFromStream(TStream& aStream);
    void StoreCodepointGlyphNamePairs(const QString& aFilename);

    // --- glyph order
    void SortGlyphs(TGlyphSortBy aSortBy);
    // Every glyph's reorder index becomes its current index plus 1008197300: a
    // reorder sort then keeps the order, and keys a glyph order record gives
    // back (old indexes) go before every key set here.
    void InitGlyphReordering();

    // --- font-wide outline and component passes
    void ForceQuadraticBezierCurves();
    void ForceCubicBezierCurves();
    void DecomposeHybrids();
    void ForceSupportedComponents();
    void FlattenComponents();
    void ConvertVariableComposites();
    void ProcessComponentAction(TComponentAction aComponentAction);
    void DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex);
    void DeleteOpenContours();
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void ProcessElementsOutOfBounds();
    void RemoveAllGlyphOutlines();
    void InvalidateValidationIssues();
    // Gives a glyph without outline the missing-glyph box at every master.
    void ForceNotdefOutline(TGlyphContainer* aGlyph);
    // The linked metrics in dependency order: a glyph waits for its changing components.
    void UpdateLinkedMetricsPass();
    void AdjustKerningPairs(int32_t, int32_t, int32_t) {}

    // --- font-wide values the outlines read
    // Degrees at aLayer, from the masters' metrics or a used 'slnt' axis; -60..60.
    double ItalicAngle(const TBaseLayer* aLayer) const;
    void MoveCompositeMembers(const TGlyphContainer* aMember, double aDiffX);

    // --- font naming (FontContainerNaming.cpp): name IDs 0 .. 25 map onto the font-wide
    // lists and those of the default instance
    TSingleNameList* GetSingleNameListByNameID(int32_t aNameID) const;
    void ForceNamingRecord(int32_t aLanguageID, int32_t aNameID, const QString& aContent);
    void AssignNameValuesByID(TSingleNameList& aSingleNameList, int32_t aNameID) const;
    // The entry's text with every name variable expanded; aNameID plays no part.
    QString GetSingleNameOutput(TVarInstance* aVarInstance, const TSingleName& aSingleName,
                                uint16_t aNameID) const;
    void ReplaceNameVariables();
    void AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames);
    void FixFontNames();
    void LoadFontNamesFromStream(TStream& aStream);
    void SetFontTestName(const QString& aFontName);
    QString CalcFileName() const;
    QString DisplayName() const;
    static bool ExcludeSubfamily(const QString& aSubfamily, bool aAsVariable);
    // The clock of "<Year>" and of nothing else; tests replace it.
    void SetNameClock(std::function<TDateTime()> aClock) { fNameClock = std::move(aClock); }

    // --- font-wide metrics (FontContainerMetrics.cpp)
    void AutoCalcAdditionalMetrics();
    int32_t CalcCapHeightAverage(const TBaseLayer* aLayer);
    int32_t CalcxHeightAverage(const TBaseLayer* aLayer);
    int32_t SuggestedAdditionalMetricsCapHeight(const TBaseLayer* aLayer);
    int32_t SuggestedAdditionalMetricsxHeight(const TBaseLayer* aLayer);
    void PerformMetricsCapx();
    // Leaves the line metrics alone when no glyph of any master has ink.
    void PerformMetricsHorizontal();
    TCalculatedProperties CalcCalculatedProperties(const TBaseLayer* aLayer);
    int32_t CalculateAvgCharWidth();
    TBoundingBoxInfo CalculateFontBoundingBox(const TBaseLayer* aLayer);
    TDoubleRect CalculateMetricsBoundingBox(const TBaseLayer* aLayer);
    TDoubleRect CalculateMetricsBoundingBoxAll(const TBaseLayer* aLayer);
    void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                              int32_t& aFirstCharIndexIndex, int32_t& aLastCharIndexIndex);
    void CalcCaretOffsets();
    void CalcCaretOffset(TFontMaster* aMaster, TGlyphContainer* aGlyph);
    TSlantData SlantData(const TBaseLayer* aLayer) const;
    void ItalicAngleChanged();
    int32_t GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const;
    int32_t GetSafeLineWidth(const TVariationMetrics& aActiveMetrics) const;
    // Reference heights of a suffixed glyph ("a.sc") from "H", "h" or "x" with
    // the same suffixes; the Ex form falls back on the master's metrics.
    TGlyphMetrics GetMetricsByGlyphName(const TBaseGlyphLayer* aLayer);
    TGlyphMetrics GetMetricsByGlyphNameEx(const TBaseGlyphLayer* aLayer);
    void UpdateGasp();
    void FixLSB();
    // Per-glyph loops over the whole font, in glyph order.
    void SetUseMetricsExpressions();
    // The same for the glyphs listed, valid indexes: a caller that knows which
    // glyphs are composites need not have the others visited.
    void SetUseMetricsExpressions(std::span<const int32_t> aGlyphs);
    void UpdateUseMyMetrics();
    void CalcCombinedStates();

    // --- character and code-page ranges (FontContainerCharacterRanges.cpp)
    TUnicodeRanges CalculatedUnicodeRanges();
    void AutoCalcCharRanges();

private:
    void ExtractPendingGlyphs(TGlyphListEx& aDeleted);
    void ResetGlyphStates();
    void DispatchChanges(const TObjectList<TGlyphContainer>& aDeleted);
    // Every glyph's layers ask their component glyphs whether they, or a glyph
    // they take, changed; each glyph asked keeps the answer in its states
    // (gsProcessedChanged, and gsChanged when it did) until the bracket ends.
    void NoteChangedDependencies();
    // The outermost end of a bracket; the depth is still 1 so glyph states may change.
    void FinishUpdate(bool aDispatch);
    void FillGlyphNameDictionary();
    // A fast-search bracket in which no glyph is renamed: its dictionary is
    // filled when first asked (most such brackets ask nothing).
    void BeginFastGlyphNameSearchUnrenamed();
    // The glyphs, character map, kept tables, gasp ranges, variation sequences
    // and layout model of aSource, copied.
    void AssignGlyphsGY14(TFontContainer& aSource);
    // Takes a used axis out of every location before it stops being used.
    void StopUsingAxis(TVariationAxis* aAxis);
    // False, with nothing deleted, when no master lies inside the new box.
    bool NarrowDesignSpace(const TVarCoordinates& aMin, const TVarCoordinates& aDef,
                           const TVarCoordinates& aMax);

    TObjectList<TGlyphContainer> fGlyphs;
    bool fIsUpdating = false;
    uint32_t fFontId = 0;
    bool fDirtyGlyphIndexes = false;
    bool fHaveOptionsChanged = false;
    bool fHaveSettingsChanged = false;
    bool fHaveGlyphIndexesChanged = false;
    bool fHaveEncodingChanged = false;
    bool fHaveOpenTypeFeaturesChanged = false;
    bool fHaveMastersChanged = false;
    bool fHaveAxesChanged = false;
    bool fHaveGlyphSelectionChanged = false;
    bool fHaveValidationChanged = false;
    uint32_t fUpdateCount = 0;
    uint32_t fFastGlyphNameSearchCount = 0;
    // The dictionary of an open bracket is still to be filled.
    bool fGlyphNameDictionaryPending = false;
    std::unique_ptr<TGlyphListEx> fDeletedGlyphList;
    std::unique_ptr<TPalettesList> fPalettes;
    int32_t fColorPaletteIndex = 0;
    int32_t fColorPaletteEntryIndex = 0;
    std::unique_ptr<TObjectList<TCharacterContainer>> fDeletedCharacters;
    std::unique_ptr<TCharacterList> fCharacters;
    std::unique_ptr<TUniVarSequences> fUniVarSequences;
    std::unique_ptr<TGaspRanges> fGaspRanges;
    std::unique_ptr<TUnknownTables> fUnknownTables;
    QStringList fReadingLosses;
    std::unique_ptr<THintingTables> fHintingTables;
    std::unique_ptr<TBaseLayerInstance> fLayerInstance;
    std::unique_ptr<TVarInstances> fVarInstances;
    std::unique_ptr<TStyleAttributes> fStyleAttributes;
    std::unique_ptr<TVFVariableFonts> fVariableFonts;
    std::unique_ptr<TFontContainerEventManager> fEvents;
    QHash<QString, TGlyphContainer*> fGlyphNameSearcher2;
    bool fSyncCoordinates = false;
    bool fIncludesVertical = false;
    bool fAutoUpdateLinkedMetrics = true;
    std::unique_ptr<TGlobalMetrics> fGlobalMetrics;
    std::unique_ptr<TTagSettings> fTags;
    std::unique_ptr<TVariationAxes> fVariationAxes;
    std::unique_ptr<TFontMasters> fFontMasters;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
    std::unique_ptr<TOpenTypeFeatureSet> fFeatureSet;
    bool fIsSymbol = false;
    std::function<TDateTime()> fNameClock;
    TOnExtendedProgress fOnProgress;
};

}  // namespace qm
