#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ObjectEx.h"
#include "core/threading/ProgressThread.h"
#include "fontdata/NumericLists.h"
#include "fontdata/SmartText.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "layout/runs/RunMemory.h"
#include "layout/runs/ShapingCaches.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/ObjectList.h"

namespace qm {

enum class TLookupKind : int32_t;

class TBaseLayer;
class TBaseLayerInstance;
class TFontContainer;
class TGlyphClass;
class TGlyphContainer;
class TGlyphLayerNew;
class TGPOSPair;
class TGSUBSimpleItem;
class TOTGPOSAnchor;
class TOTGPOSValue;
class TGlyphRun;
class TLayerInstance;
class TMetricsInstance;
class TOTLFDebugData;
class TOTLFDebugRoot;
class TGlyphPositioningList;
class TScriptSegment;
class TVariationMetrics;

// How a laid-out run flows: lines from top to bottom, or columns from right to
// left or from left to right.
enum TWritingMode : uint8_t { wmHorizontalTB, wmVerticalRL, wmVerticalLR };

// What every segment of one layout shares besides the pen rectangle.
struct TRunLayoutParams {
    // The run's rectangle with its left and top edge at the rounded origin.
    TRect Rect;
    // Where a line break sends the pen back to.
    double OriginX = 0;
    double Scale = 1;
    bool SingleLine = true;
    bool AutoWrap = false;
    TWritingMode WritingMode = wmHorizontalTB;
    const TVariationMetrics* ActiveMetrics = nullptr;
    TGlyphDrawMode GlyphDrawMode = gdmMonochrome;
    // Lines flush right (columns flush to the bottom); else left (top).
    bool AlignRight = false;
};

// The value a settings segment puts into its lists to switch normalisation.
inline constexpr uint32_t kNormalizeFeatureMarker = 0x01010101;

// What the Unicode data says of a code point, as a slot needs it.
struct TSlotCharacterInfo {
    int32_t Codepoint = -1;
    const TUnicodeMapping* Mapping = nullptr;
    TOpenTypeScriptTag Script;
    TOpenTypeJoiningTypes JoiningType = OTJTNonJoining;
    bool RightToLeftScript = false;
};

// What a slot takes from its glyph's layer at a location, remembered while a
// text is added.
struct TSlotLayer {
    const TGlyphContainer* Glyph = nullptr;
    const TBaseLayer* Location = nullptr;
    TGlyphLayerNew* Layer = nullptr;
    int32_t LeftSideBearing = 0;
    int32_t AdvanceWidth = 0;
    int16_t XPlacement = 0;
    TGlyphOpenTypeType Type = gotUnassigned;
};

// One glyph of a run: the glyph, the character it came from and its layer at
// the segment's location; layout and positioning fill the rest. A slot made
// from an entry of an editable text links to it both ways.
class TGlyphPositioning : public TObjectEx, public TSmartCharDestination {
public:
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                      TSmartChar* aSmartChar, int32_t aOriginalCodepoint);
    // The same with the character data the run looked up already.
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                      TSmartChar* aSmartChar, int32_t aOriginalCodepoint,
                      const TSlotCharacterInfo& aCharacterInfo);
    // A slot for aGlyph in the place of aOrgGlyphPositioning: the entry, the
    // classes and the joining type are taken over.
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                      const TGlyphPositioning& aOrgGlyphPositioning);
    ~TGlyphPositioning() override;

    // A run makes and frees a slot per character each time its text is
    // shaped anew: its slots live in the run's memory (see TRunMemory).
    static void* operator new(size_t aSize) { return TRunMemory::Take(nullptr, aSize); }
    static void* operator new(size_t aSize, TGlyphRun& aRun);
    static void operator delete(void* aSlot) { TRunMemory::Give(aSlot); }
    static void operator delete(void* aSlot, TGlyphRun&) { TRunMemory::Give(aSlot); }

    TScriptSegment* ScriptSegment() const { return fScriptSegment; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    TSmartChar* SmartChar() const { return SourceSmartChar(); }
    int32_t OriginalCodepoint() const { return fOriginalCodepoint; }
    // The character data of OriginalCodepoint; nil without.
    const TUnicodeMapping* UnicodeMapping() const { return fUnicodeMapping; }
    TGlyphLayerNew* Layer() const { return fLayer; }
    // Shows aGlyph instead, with its layer at the segment's location.
    void SetGlyph(TGlyphContainer* aGlyph);
    TBidiClass BidiClass() const { return fBidiClass; }
    void SetBidiClass(TBidiClass aValue) { fBidiClass = aValue; }
    TGeneralCategory OriginalGeneralCategory() const { return fOriginalGeneralCategory; }
    TOpenTypeJoiningTypes JoiningType() const { return fJoiningType; }
    void SetJoiningType(TOpenTypeJoiningTypes aValue) { fJoiningType = aValue; }
    TGlyphOpenTypeType OrgOTTypeUsed() const;
    // The glyph's type when the slot was made.
    TGlyphOpenTypeType OTTypeAtCreation() const { return fOrgOTTypeUsed; }

    // Zero for a line break, a hidden slot and a glyph that was a mark when it
    // joined the run.
    int32_t AdvanceWidth() const {
        return IsNewLine() || fHidden || fOrgOTTypeUsed == gotMark ? 0 : fAdvanceWidth;
    }
    // A default-ignorable character the font has no glyph for: it keeps its
    // place (joiners still join) but takes no room and draws nothing.
    bool IsHidden() const { return fHidden; }
    void Hide() { fHidden = true; }
    int32_t LeftSideBearing() const;
    bool ActsAsMark() const;
    // By the Unicode category of the glyph's preferred character.
    bool ActsAsMark2() const;
    bool IsPlaceholder() const;
    bool IsSelected() const;
    bool IsSpaceChar() const { return fOriginalGeneralCategory == gcSpaceSeparator; }
    bool IsNewLine() const { return fOriginalCodepoint == 10; }
    int32_t TotalBaseWidth() const;
    // "newline" for a line break.
    QString GlyphName() const;
    double Left() const { return fLeft; }
    double Base() const { return fBase; }
    void SetLeft(double aValue) { fLeft = aValue; }
    void SetBase(double aValue) { fBase = aValue; }
    // The layout cell in device units and what the last layout used.
    double Right() const { return fRight; }
    double Top() const { return fTop; }
    double Bottom() const { return fBottom; }
    void SetRight(double aValue) { fRight = aValue; }
    void SetTop(double aValue) { fTop = aValue; }
    void SetBottom(double aValue) { fBottom = aValue; }
    int32_t LineHeight() const { return fLineHeight; }
    void SetLineHeight(int32_t aValue) { fLineHeight = aValue; }
    double Scale() const { return fScale; }
    TGlyphDrawMode GlyphDrawMode() const { return fGlyphDrawMode; }
    void SetLayoutScale(double aScale, TGlyphDrawMode aGlyphDrawMode);
    // Moves the cell, the baseline and the ink box.
    void Scroll(double aX, double aY);
    // The ink in device units at the slot's place, by the layout's draw mode;
    // kept until the next layout or reset.
    const TDoubleRect& OutlineBoundingBox();
    void ForgetBoundingBox() { fBoundingBoxRetrieved = false; }
    bool HasOutlines() const;
    // Hit tests of a point given in device units divided by the scale.
    bool InBoundingBox(const TCoordinatePoint& aPos, bool aPrecise);
    bool InCell(const TCoordinatePoint& aPos) const;
    // Where the glyph's origin is drawn.
    void GetGlyphDrawPos(double& aX, double& aY) const {
        aX = fLeft;
        aY = fBase;
    }

    // "Unassigned", "Base", "Ligature", "Mark", "Component" or "Automatic".
    QString GlyphType() const;
    QString ExtendedGlyphInfo() const;
    QString PositioningToText() const;

    void GlyphsOfSource(std::vector<std::pair<int32_t, QString>>& aGlyphs,
                        qsizetype& aOwnIndex) const override;

    bool IsCurrent = false;
    bool IncludeGSUB = true;
    // The segment's sequence round in which the slot was made or put in the
    // sequence: it is in the sequence while that round lasts.
    uint64_t SequenceRound = 0;
    int16_t XAdvance = 0;
    int16_t YAdvance = 0;
    int16_t XPlacementVal = 0;
    int16_t XPlacementMrk = 0;
    int16_t YPlacement = 0;
    int32_t ComponentIndex = 0;
    int32_t LigatureIndex = 0;
    // The slot a pair adjustment paired this one with. This link and the
    // three below are made by the segment's StorePair and StoreMark, so that
    // the segment knows to clear links to a slot it removes.
    TGlyphPositioning* PlacementGlyphAdjkPos = nullptr;
    // The base a mark is attached to, and the neighbours of a cursive chain.
    TGlyphPositioning* PlacementGlyphMarkPos = nullptr;
    TGlyphPositioning* ConnectGlyphCursNext = nullptr;
    TGlyphPositioning* ConnectGlyphCursPrev = nullptr;
    // How far the adjustments made after a cursive link move this successor
    // from its predecessor, along the line of a segment in direction aLTR
    // (see StoreMark).
    int32_t CursiveShift(bool aLTR) const;
    // Flagged for moving onto the baseline when its chain is aligned.
    bool CursiveAdjust = false;
    // Set on a chain's first slot when the chain waits for alignment.
    bool NeedsCursAlignment = false;

    // The trace actions that touched this slot, oldest first.
    TOTLFDebugActionList& Actions() { return fActions; }
    const TOTLFDebugActionList& Actions() const { return fActions; }
    TOTLFDebugActionBase* LastAction() const {
        return fActions.isEmpty() ? nullptr : fActions.last();
    }
    // Another entry of the editable text that this slot shows as well (the
    // components of a ligature).
    void LinkMoreSmartChar(TSmartChar* aSmartChar) { LinkAnotherSmartChar(aSmartChar, this); }

private:
    void InitFromLayer(TBaseLayer* aLayer);
    // The layer and its metrics looked up; aKnown (may be nil) remembers them.
    void LookUpLayer(TBaseLayer* aLayer, TSlotLayer* aKnown);

    // What layout reads of every slot comes first, close together; the type
    // next to the ligature numbers above, which a walk over the slots after a
    // ligature reads with it.
    TBidiClass fBidiClass = bcUnknown;
    TGeneralCategory fOriginalGeneralCategory = gcUnassigned;
    TOpenTypeJoiningTypes fJoiningType = OTJTNonJoining;
    TGlyphOpenTypeType fOrgOTTypeUsed = gotUnassigned;
    TGlyphContainer* fGlyph;
    int32_t fOriginalCodepoint;
    int32_t fAdvanceWidth = 0;
    int32_t fLineHeight = 0;
    double fLeft = 0;
    double fBase = 0;
    double fRight = 0;
    double fTop = 0;
    double fBottom = 0;
    double fScale = 0;
    TGlyphDrawMode fGlyphDrawMode = gdmMonochrome;
    bool fBoundingBoxRetrieved = false;
    bool fHidden = false;
    TScriptSegment* fScriptSegment;
    const TUnicodeMapping* fUnicodeMapping = nullptr;
    // The glyph's layer at the segment's location: one of its masters, or the
    // interpolated layer fInstanceObject owns.
    TGlyphLayerNew* fLayer = nullptr;
    std::unique_ptr<TLayerInstance> fInstanceObject;
    int32_t fLeftSideBearing = 0;
    TOTLFDebugActionList fActions;
    TDoubleRect fOutlineBoundingBox;
};

// The slots of one script and direction on one location, in logical order.
class TScriptSegment : public TObjectEx {
public:
    TScriptSegment(TGlyphRun* aRoot, const TOpenTypeScriptTag& aScript, TBidiClass aBidiClass,
                   TBaseLayer* aLayer);
    ~TScriptSegment() override;

    qsizetype Count() const { return fSlots.Count(); }
    TGlyphPositioning* Items(qsizetype aIndex) const { return fSlots.Items(aIndex); }
    auto begin() const { return fSlots.begin(); }
    auto end() const { return fSlots.end(); }
    // Whoever changes the list directly may put slots anywhere: the sequence
    // is searched from the start again.
    TObjectList<TGlyphPositioning>& Slots() {
        fSequenceFrom = 0;
        FormsChanged();
        return fSlots;
    }

    TGlyphRun* Root() const { return fRoot; }
    TOpenTypeScriptTag Script() const { return fScript; }
    void SetScript(const TOpenTypeScriptTag& aScript) { fScript = aScript; }
    // Only the three strong classes are kept; anything else is stored as 0.
    TBidiClass BidiClass() const { return fBidiClass; }
    void SetBidiClass(TBidiClass aValue);
    bool LTR() const { return fBidiClass != bcRightToLeft && fBidiClass != bcArabicLetter; }
    TBaseLayerInstance& LayerInstance() const { return *fLayerInstance; }
    TBaseLayer* Layer() const;
    // Font-wide metrics at the segment's location.
    TMetricsInstance& MetricsInstance() const { return *fMetricsInstance; }
    // The segment's trace node, owned by the run's trace root; nil when the
    // run records no trace.
    TOTLFDebugData* DebugData() const { return fDebugData; }
    void UpdateScriptAndDirection(const TOpenTypeScriptTag& aScript, TBidiClass aBidiClass);
    // An Arabic segment without a strong class becomes an Arabic-letter one.
    void FixBidi();

    int32_t Depth = 0;
    int32_t OperateRangeLength = 0;
    bool OperateRangeActive() const { return OperateRangeLength > 0; }
    bool LayoutChanged = true;
    int32_t LayoutStep = 0;
    int32_t LigatureIndex = 1;

    // The walk of one lookup over the slots, forwards or (reverse chaining)
    // backwards; the result services move the run index on.
    void SetRunMode(bool aIsReverse) { fRunReverse = aIsReverse; }
    void ResetRunIndex();
    bool Running() const { return fRunIndex >= 0 && fRunIndex < Count(); }
    void NextRunIndex() { fRunIndex += fRunReverse ? -1 : 1; }
    int32_t RunIndex() const { return fRunIndex; }
    // A target behind the run index is refused with a trace warning.
    void UpdateRunIndex(int32_t aIndex) {
        if (aIndex < fRunIndex)
            RefuseRunIndex();
        else
            fRunIndex = aIndex;
    }
    // Whether the slot takes part in the feature aFeatureTag: the positional
    // forms pick slots by their place in a word or their joining form.
    bool DoProcess(uint32_t aFeatureTag, int32_t aIndex) const {
        // Asked for every glyph: only the positional forms look further.
        return !IsFormFeature(aFeatureTag) || DoProcessForm(aFeatureTag, aIndex);
    }
    // The positional forms isol, init, medi and fina, and Syriac's second and
    // third final and second medial forms fin2, fin3 and med2.
    static bool IsFormFeature(uint32_t aFeatureTag) {
        static constexpr uint32_t kIsol = TOpenTypeTag("isol").Signature;
        static constexpr uint32_t kInit = TOpenTypeTag("init").Signature;
        static constexpr uint32_t kMedi = TOpenTypeTag("medi").Signature;
        static constexpr uint32_t kFina = TOpenTypeTag("fina").Signature;
        static constexpr uint32_t kFin2 = TOpenTypeTag("fin2").Signature;
        static constexpr uint32_t kFin3 = TOpenTypeTag("fin3").Signature;
        static constexpr uint32_t kMed2 = TOpenTypeTag("med2").Signature;
        return aFeatureTag == kIsol || aFeatureTag == kInit || aFeatureTag == kMedi ||
               aFeatureTag == kFina || aFeatureTag == kFin2 || aFeatureTag == kFin3 ||
               aFeatureTag == kMed2;
    }
    // The tag of the feature whose lookups run: the one last recorded in the
    // trace, or without a trace the one last set; 0 for none.
    uint32_t CurrentFeatureTag() const;
    void SetCurrentFeatureTag(uint32_t aTag) { fCurrentFeatureTag = aTag; }
    bool AtBreakPoint() const;
    bool OutOfTime() const;
    bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // A count of input glyphs a contextual lookup may use: within (exactly)
    // the input window when one is active.
    bool ValidInputCount(int32_t aCount) const;
    bool ValidInputCountExact(int32_t aCount) const;

    // The input sequence of a contextual match.
    void InSequence(int32_t aIndex);
    void ResetSequence() {
        ++fSequenceRound;
        fSequenceFrom = std::numeric_limits<int32_t>::max();
    }
    uint64_t SequenceRound() const { return fSequenceRound; }
    // The slot that is the aSequence-th (from 0) in the sequence; -1 for none.
    int32_t SequenceIndex(int32_t aSequence) const;

    // Places the slots from the pen rectangle aPos (pen and baseline in Left
    // and Top, limits in Right and Bottom); aNewLine tells whether the current
    // line is still empty and is updated. NextPos is where the next segment goes.
    void CalcPositions(const TDoubleRect& aPos, const TRunLayoutParams& aParams, bool aFirst,
                       bool& aNewLine);
    const TDoubleRect& NextPos() const { return fNextPos; }
    // Marks with outlines first, then other glyphs with outlines, then the
    // cells of glyphs without; nil when nothing is hit.
    TGlyphPositioning* GlyphAtPos(const TCoordinatePoint& aPos, bool aPrecise) const;

    // Matching under a lookup's flags (aFlags) and mark filtering set.
    bool IgnoreGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const {
        return SkipsGlyphs(aFlags, aFilterClass) &&
               IgnoreGlyphSkipping(aIndex, aFlags, aFilterClass);
    }
    // Whether a lookup passes over the glyph at aIndex instead of starting
    // there. A glyph a context rule hands to a nested lookup is taken whatever
    // the nested lookup's flags say: they decide only which glyphs it passes
    // over after that one.
    bool SkipsStart(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const {
        return Depth == 0 && IgnoreGlyph(aIndex, aFlags, aFilterClass);
    }
    // The nearest slot after (before) aIndex that is not ignored; -1 for none.
    int32_t GetNextCompGlyph(int32_t aIndex, uint16_t aFlags,
                             const TGlyphClass* aFilterClass) const {
        if (!SkipsGlyphs(aFlags, aFilterClass)) return aIndex + 1 < Count() ? aIndex + 1 : -1;
        return GetNextCompGlyphSkipping(aIndex, aFlags, aFilterClass);
    }
    int32_t GetPrevCompGlyph(int32_t aIndex, uint16_t aFlags,
                             const TGlyphClass* aFilterClass) const;
    // The glyph before aIndex a mark (to base, to mark, to ligature) or a
    // cursive connection attaches to; -1 for none.
    int32_t GetPrecedingBaseGlyph(int32_t aIndex, uint16_t aFlags, TLookupKind aLookupType,
                                  const TGlyphClass* aFilterClass) const;
    // Walking back from aIndex itself: the first base, ligature or component;
    // the first ligature unless a base or component comes first; the first
    // glyph the flags keep. -1 for none.
    int32_t GetBaseGlyph(int32_t aIndex) const;
    int32_t GetLigatureGlyph(int32_t aIndex) const;
    int32_t GetMarkGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const;

    // The nearest slot before (after) aIndex that neither acts as a mark nor
    // is transparent to joining; nil for none.
    TGlyphPositioning* GetNonMarkGlyphPrev(int32_t aIndex) const;
    TGlyphPositioning* GetNonMarkGlyphNext(int32_t aIndex) const;
    // 0 none, 1 non-joining, 2 isolated, 3 initial, 4 medial, 5 final; for
    // Syriac Alaph also 6 second final (after a letter that does not join it),
    // 7 third final (after Dalath or Rish) and 8 second medial (joined from the
    // right with a letter after it).
    int32_t JoiningForm(int32_t aIndex) const;
    // A slot changed in a way that may move joining forms (its glyph).
    void FormsChanged() { fJoiningForms.clear(); }

    // Result of a pair adjustment: the values are added to both slots.
    void StorePair(int32_t aIndex, int32_t aNextIndex, TGPOSPair* aItem,
                   TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                   const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                   bool aValueFormat2IsAvailable);
    // The text of a value in the trace ("kern value (%d)" for a plain kern).
    QString ValueText(const TOTGPOSValue& aValue) const { return ValueText(aValue, LTR()); }
    static QString ValueText(const TOTGPOSValue& aValue, bool aLTR);
    // The trace text of a pair adjustment's two values.
    static QString PairText(const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                            bool aLTR);
    // Result of a single adjustment: the value is added to the slot.
    void StoreSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                     const TOTGPOSValue& aValue);
    // Attaches slot aNextIndex to slot aIndex so that the second anchor lies on
    // the first: as a mark on its base, or as the next glyph of a cursive chain.
    void StoreMark(int32_t aIndex, int32_t aNextIndex, TGlyphClass* aBase, TGlyphClass* aMark,
                   TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                   int32_t aComponentIndex, const TOTGPOSAnchor* aAnchorFirst,
                   const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive, bool aVerticalAdjustFirst);
    // Substitution results replace slots; the new slots take over the old
    // ones' trace actions, text entries and ligature numbers.
    void StoreSubstitutionSingle(int32_t aIndex, TGSUBSimpleItem* aItem,
                                 TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput);
    // The glyph (member aIndexInput of the item's input class) becomes the
    // item's output sequence; an item without output deletes it.
    void StoreSubstitutionMultiple(int32_t aIndex, TGSUBSimpleItem* aItem, int32_t aIndexInput);
    // The slots aComponents (the first is aIndex) become one ligature slot.
    void StoreSubstitutionLigature(int32_t aIndex, TGSUBSimpleItem* aItem,
                                   const TIntegerList& aComponents, bool aIsMarkLigature,
                                   TGlyphContainer* aGlyphOutput);
    // A slot at aIndex for aGlyph in the place of aOrgGlyphPositioning, or
    // without character when that is nil.
    TGlyphPositioning* InsertSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph,
                                      const TGlyphPositioning* aOrgGlyphPositioning);
    void SetLigatureIndex(int32_t aIndex);
    void IncLigatureIndex() { ++LigatureIndex; }
    // The slots after aGlyphPositioning up to the next ligature belong to the
    // current ligature's component aComponentIndex.
    void SetMarkComponentIndexAfter(const TGlyphPositioning* aGlyphPositioning,
                                    int32_t aComponentIndex);
    void CalcComponentIndex() {}
    // While one lookup walks the segment forwards, the numbers a ligature
    // gives the slots after its last component are written as the walk
    // reaches them, not at once up to the end of the segment. Inside such a
    // walk a slot's ligature numbers are read after SettleLigatureTail up to
    // its index; ending the walk settles the rest.
    void DeferLigatureTails(bool aDefer);
    void SettleLigatureTail(qsizetype aIndex) {
        if (fTail.From >= 0 && aIndex >= fTail.From) SettleTail(aIndex);
    }
    // Some slots are still owed the numbers of an earlier ligature.
    bool LigatureTailOwed() const { return fTail.From >= 0; }
    // Puts the flagged slot of every chain waiting for it onto the baseline.
    void AlignCursive();

    // While the features are applied: every glyph the slots showed when they
    // started and every glyph of a slot made or changed since (a lookup that
    // turns all of them down need not walk the slots); nil otherwise.
    const std::unordered_set<const TGlyphContainer*>* ShapedGlyphs() const {
        return fShapedGlyphsKnown ? &fShapedGlyphs : nullptr;
    }
    void StartShapedGlyphs();
    void EndShapedGlyphs();
    void NoteShapedGlyph(const TGlyphContainer* aGlyph) {
        if (fShapedGlyphsKnown) fShapedGlyphs.insert(aGlyph);
    }

    // Character preparation before the features: mirroring, Thai and Lao
    // vowel decomposition, dotted circles for marks without a valid base and
    // canonical normalisation, each on the slots that take part in substitution.
    void ScriptShapeOpenType();
    // The first step of that preparation alone, for right-to-left segments:
    // every character with a mirroring partner that the font maps takes the
    // partner's glyph; one whose partner the font lacks keeps its own.
    void MirrorCharacters();
    // Warns about glyphs whose type disagrees with their character.
    void ValidateGlyphType();

    // A settings segment carries feature changes and never receives glyphs.
    bool FeatureTagsOnly = false;
    bool ClearCurrentFeatureTags = false;
    TOpenTypeFeatureTagRecList& FeatureTagsInclude() { return fFeatureTagsInclude; }
    TOpenTypeFeatureTagRecList& FeatureTagsExclude() { return fFeatureTagsExclude; }

private:
    void RefuseRunIndex();
    bool DoProcessForm(uint32_t aFeatureTag, int32_t aIndex) const;
    // JoiningForm, while the features are applied from the forms of all slots
    // found at once.
    int32_t KnownJoiningForm(int32_t aIndex) const {
        // Asked for every slot of every positional lookup: the forms are
        // found once, out of line.
        if (fShapedGlyphsKnown && fJoiningForms.size() == size_t(Count()))
            return fJoiningForms[size_t(aIndex)];
        return FindJoiningForms(aIndex);
    }
    int32_t FindJoiningForms(int32_t aIndex) const;
    // aNew takes aOld's place: the forms stay unless what they read differs.
    void SlotReplaced(const TGlyphPositioning& aOld, const TGlyphPositioning& aNew);
    // The lookup flags that skip glyphs: ignore base glyphs, ligatures, marks.
    static constexpr uint16_t kSkipFlags = 0x0002 | 0x0004 | 0x0008;
    // Lookups without skip flags or mark filter (most kerning) keep every
    // glyph; matching asks for every glyph, so that case is decided inline.
    static bool SkipsGlyphs(uint16_t aFlags, const TGlyphClass* aFilterClass) {
        return (aFlags & kSkipFlags) != 0 || aFilterClass != nullptr;
    }
    bool IgnoreGlyphSkipping(int32_t aIndex, uint16_t aFlags,
                             const TGlyphClass* aFilterClass) const;
    int32_t GetNextCompGlyphSkipping(int32_t aIndex, uint16_t aFlags,
                                     const TGlyphClass* aFilterClass) const;
    void DecomposeLao();
    void DecomposeThai();
    void InsertDottedCircles();
    void Normalize();
    // The font's glyph of the character, else nil.
    TGlyphContainer* GlyphOf(int32_t aCodepoint) const;
    // Frees the slot at aIndex; no other slot keeps pointing at it.
    void RemoveSlot(int32_t aIndex);
    // No slot points at aGone any more (pair, mark or cursive link).
    void Unlink(const TGlyphPositioning* aGone);
    // The slots at aIndexes (ascending, distinct) go in one pass.
    void RemoveSlots(const std::vector<int32_t>& aIndexes);
    // The slots from From up to the first one made as a ligature are owed
    // these numbers (From -1: none are); those from Origin to From have them.
    struct TLigatureTail {
        qsizetype Origin = -1;
        qsizetype From = -1;
        int32_t Ligature = 0;
        int32_t Component = 0;
    };
    void SettleTail(qsizetype aUpTo);
    void SettleAllTails() {
        if (fTail.From >= 0) SettleTail(Count() - 1);
    }
    // Moves the trace actions, text entry and ligature numbers of aFrom to aTo.
    static void TakeOver(TGlyphPositioning& aTo, TGlyphPositioning& aFrom);
    void LinkAction(TOTLFDebugActionBase* aAction, TGlyphPositioning* aSlot);

    TGlyphRun* fRoot;
    TOpenTypeScriptTag fScript;
    TBidiClass fBidiClass = bcUnknown;
    std::unique_ptr<TBaseLayerInstance> fLayerInstance;
    std::unique_ptr<TMetricsInstance> fMetricsInstance;
    TOTLFDebugData* fDebugData = nullptr;
    uint32_t fCurrentFeatureTag = 0;
    TObjectList<TGlyphPositioning> fSlots;
    // A reset takes every slot out of the sequence by starting a new round:
    // rules are matched at every slot, and a reset walking the whole segment
    // each time made matching quadratic.
    uint64_t fSequenceRound = 1;
    bool fShapedGlyphsKnown = false;
    std::unordered_set<const TGlyphContainer*> fShapedGlyphs;
    // While the features are applied: every slot's joining form, found when a
    // positional feature first asks after a change of the slots (empty: not known).
    mutable std::vector<int8_t> fJoiningForms;
    // No slot before this index is in the sequence: a bound lowered by every
    // slot put in the sequence and by every slot inserted or removed.
    int32_t fSequenceFrom = 0;
    void SequenceChangedAt(int32_t aIndex) { fSequenceFrom = std::min(fSequenceFrom, aIndex); }
    TOpenTypeFeatureTagRecList fFeatureTagsInclude;
    TOpenTypeFeatureTagRecList fFeatureTagsExclude;
    int32_t fRunIndex = 0;
    bool fRunReverse = false;
    // Some slot points at another (pair, mark or cursive link): until then a
    // removed slot needs no search for slots pointing at it.
    bool fLinked = false;
    TLigatureTail fTail;
    bool fDeferTails = false;
    TDoubleRect fNextPos;
};

// Whether shaping a run records its trace. Only the trace's readers (the
// layout explorer, stepping to a break point, tests) ask for it: previews and
// automatic kerning read glyphs and positions alone, and recording every
// sub-table tried at every glyph would cost them most of their time.
enum TRunTrace : uint8_t { rtNone, rtRecord };

// A piece of text turned into glyphs of one font, split into script segments.
// A run is used by one thread at a time and owns its random source, so runs on
// several threads never disturb each other's random alternates.
class TGlyphRun : public TObjectEx {
public:
    // aKeptCaches (nil: the run's own) must outlive the run; see TShapingCaches.
    explicit TGlyphRun(TFontContainer& aFontContainerList, TRunTrace aTrace = rtNone,
                       TShapingCaches* aKeptCaches = nullptr);
    ~TGlyphRun() override;

    qsizetype Count() const { return fSegments.Count(); }
    TScriptSegment* Items(qsizetype aIndex) const { return fSegments.Items(aIndex); }
    auto begin() const { return fSegments.begin(); }
    auto end() const { return fSegments.end(); }
    TFontContainer& FontContainer() const { return fFontContainer; }
    const TIntegerList& MissingChars() const { return fMissingChars; }
    TOpenTypeScriptTag DefaultScript() const { return fDefaultScript; }
    void SetDefaultScript(const TOpenTypeScriptTag& aScript) { fDefaultScript = aScript; }
    int32_t LineCount() const { return fLineCount; }
    int32_t Bottom() const { return fBottom; }
    double Scale() const { return fScale; }
    TPointF Origin() const { return fOrigin; }
    int32_t BreakPointIndex() const { return fBreakPointIndex; }
    void SetBreakPoint(int32_t aBreakPointIndex) { fBreakPointIndex = aBreakPointIndex; }
    bool EnableBreakPoint() const { return fEnableBreakPoint; }
    // Seeded with 123 on every reset so random alternates repeat.
    std::mt19937& Random() { return fRandom; }
    // The clock of the time budget; a monotonic one unless a test replaces it.
    void SetClock(TMillisecondClock aClock);
    int64_t Milliseconds() const { return fClock(); }

    bool AllInstances = false;
    bool Underline = false;
    bool StrikeThrough = false;

    // Break points are numbered trace nodes: enabling them records the trace.
    void ClearAndInit(bool aEnableBreakPoint);
    TGlyphPositioning* AddChar(int32_t aUCS4Char, TSmartChar* aSmartChar, TBaseLayer* aLayer);
    TGlyphPositioning* AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar,
                                int32_t aOriginalCodepoint, bool aAllowGSUB, TBaseLayer* aLayer);
    // By the glyph's first code point, substitution allowed.
    TGlyphPositioning* AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer);
    void AddString(const QString& aText, TBaseLayer* aLayer);
    // Text with escapes: "/name" a glyph, "//" a slash, "/?" the active glyph,
    // "/newline" a line break, "/otsettings..." feature settings.
    void AddText(const QString& aText, TGlyphContainer* aActiveGlyph, TBaseLayer* aLayer);
    // Clears every slot's position and shaping values, so the run can be
    // shaped and laid out again (after advances changed).
    void ResetPositions();
    // Moves every slot aDX to the right.
    void Adjust(double aDX);
    // Lays the shaped run out in aRect (device units, aScale per font unit)
    // from aOrigin: every slot gets its cell and baseline; lines wrap at blanks
    // when aAutoWrap and not aSingleLine. With aFixBaseLine the first baseline
    // lies one ascent of aActiveMetrics below the origin.
    void CalcPositions(const TRect& aRect, double aScale, TPointF aOrigin, bool aSingleLine,
                       bool aAutoWrap, TWritingMode aWritingMode,
                       const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                       bool aForceLeftJustify, TGlyphDrawMode aGlyphDrawMode);
    // Moves every slot's cell and baseline.
    void Scroll(double aX, double aY);
    // The slot under a point; the second form takes device units.
    TGlyphPositioning* GlyphAtPos(const TCoordinatePoint& aPos, bool aPrecise) const;
    TGlyphPositioning* GlyphAtPos(double aX, double aY, bool aPrecise) const;
    // Appends every slot whose ink box, rounded, overlaps aRect.
    void AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList) const;
    // Starts the time budget (below 1 ms: none) and settles scripts and directions.
    void Prepare(int32_t aTimeout);
    bool OutOfTime() const;
    // Every entry of the text, linked both ways; the slot of the current
    // entry (marked IsCurrent) or none.
    TGlyphPositioning* AddSmartText(TSmartText& aSmartText, TBaseLayer* aLayer);
    TGlyphPositioning* GetCurrent() const;
    // The text AddText reads back to the same entries.
    QString ToText() const;
    // Setting 0: equally wide digits, aUpemPerc wider than their mean ink; 2:
    // digits without advance adjustment.
    void TabularFigures(int32_t aSetting, double aUpemPerc);

    // What a lookup derives from the font (the pair index of a kerning
    // sub-table), keyed by the lookup's object: in the caches the run was
    // given, else in its own, which serve one shaping job. Runs on several
    // threads share nothing of their own; a reset or a refill drops the
    // run's own, and the font's change notification clears given ones
    // (TShapingCaches::Follow), so no edit of the font between two jobs meets
    // a stale copy.
    std::shared_ptr<void>& ShapingCache(const void* aOwner) { return fCaches->Find(aOwner); }
    void ClearShapingCaches();

    // Looked up once per code point and run: a text repeats its characters,
    // and every slot asks.
    const TSlotCharacterInfo& CharacterInfo(int32_t aCodepoint) {
        // While a text is added the Unicode data stay as they are.
        if (fAddingCaches != nullptr) {
            const TSlotCharacterInfo& info = fCharacterInfos->Items[size_t(aCodepoint) & 127];
            if (info.Codepoint == aCodepoint && aCodepoint >= 0) return info;
        }
        return LookUpCharacter(aCodepoint);
    }

    // Without a recorded trace the root holds the run's own messages alone.
    TOTLFDebugRoot& DebugRoot() const { return *fDebugRoot; }
    bool RecordsTrace() const { return fTrace == rtRecord; }
    // Where the run's slots and trace nodes live.
    TRunMemory& Memory() { return fMemory; }
    int32_t NextInternalIndex() { return fLastInternalIndex++; }
    // The first of aCount indexes taken at once.
    int32_t TakeInternalIndexes(int32_t aCount) {
        const int32_t first = fLastInternalIndex;
        fLastInternalIndex += aCount;
        return first;
    }
    int32_t LastInternalIndex() const { return fLastInternalIndex; }
    void AddMissingCharsToDebug();
    void StoreExtendedGlyphInfo();

    // While it lives the font stays as it is (a text is added, or shaped):
    // the run remembers the glyphs of characters and what slots take from
    // their glyphs' layers.
    class TAddingText;

private:
    void Reset();
    // The font's glyph of a character, remembered while a text is added.
    bool GlyphByCodepoint(int32_t aCodepoint, TGlyphContainer*& aGlyph);
    friend class TGlyphPositioning;
    // While a text is added, the entry for aGlyph's slots (the slot's layer
    // when it matches aGlyph and aLocation); nil otherwise.
    TSlotLayer* KnownSlotLayer(const TGlyphContainer* aGlyph);
    // Whether a slot at aLayer may join aSegment's slots.
    bool LayerFits(const TScriptSegment& aSegment, const TBaseLayer* aLayer);
    TGlyphContainer* FirstGlyph() const;
    TGlyphPositioning* AddFallback(int32_t aCodepoint, TSmartChar* aSmartChar, TBaseLayer* aLayer);
    // A hidden slot for a default-ignorable character without glyph: the
    // space glyph's, else the first glyph's.
    TGlyphPositioning* AddHidden(int32_t aCodepoint, TSmartChar* aSmartChar, TBaseLayer* aLayer);
    void AddSettingsSegment(const QString& aText);
    TScriptSegment* NewSegment(const TOpenTypeScriptTag& aScript, TBidiClass aBidiClass,
                               TBaseLayer* aLayer);
    // The slot showing aChar, linked to aLink.
    TGlyphPositioning* AddSmartChar(TSmartText& aSmartText, TSmartChar* aChar, TSmartChar* aLink,
                                    bool aCurrent, TBaseLayer* aLayer);

    TFontContainer& fFontContainer;
    // Declared before the slots and trace nodes so that it goes after them,
    // and its pieces go back at once.
    TRunMemory fMemory;
    TObjectList<TScriptSegment> fSegments;
    TIntegerList fMissingChars;
    std::unique_ptr<TOTLFDebugRoot> fDebugRoot;
    TRunTrace fTrace;
    bool fEnableBreakPoint = false;
    int32_t fBreakPointIndex = -1;
    TOpenTypeScriptTag fDefaultScript;
    int32_t fLastInternalIndex = 0;
    int32_t fLineCount = 0;
    int32_t fBottom = 0;
    double fScale = 0;
    TPointF fOrigin;
    std::mt19937 fRandom;
    TMillisecondClock fClock;
    TShapingCaches fOwnCaches;
    TShapingCaches* fCaches;
    // Recent code points by their low bits, with the Unicode data they were
    // looked up in; data replaced since (tests do that) empties them.
    struct TCharacterInfoCache {
        const void* Names = nullptr;
        const void* Scripts = nullptr;
        const void* Shaping = nullptr;
        std::array<TSlotCharacterInfo, 128> Items;
    };
    std::unique_ptr<TCharacterInfoCache> fCharacterInfos;
    // The cache, emptied when the Unicode data were replaced.
    TCharacterInfoCache& CharacterInfos();
    const TSlotCharacterInfo& LookUpCharacter(int32_t aCodepoint);
    // While a text is added, the font's glyphs of recent code points and
    // what slots take from recent glyphs' layers; the font does not change
    // while one text is added.
    struct TAddingCaches;
    TAddingCaches* fAddingCaches = nullptr;
    int64_t fStartTime = 0;
    // The script last asked whether it runs right to left, and the answer.
    TOpenTypeScriptTag fCheckedScript;
    bool fCheckedScriptRightToLeft = false;
    int32_t fTimeout = 0;
};

class TGlyphRun::TAddingText {
public:
    explicit TAddingText(TGlyphRun& aRun);
    ~TAddingText();
    TAddingText(const TAddingText&) = delete;
    TAddingText& operator=(const TAddingText&) = delete;

private:
    TGlyphRun& fRun;
    // Nil inside another one, which keeps its own.
    std::unique_ptr<TAddingCaches> fCaches;
};

inline bool TScriptSegment::AtBreakPoint() const {
    return fRoot->EnableBreakPoint() && fRoot->BreakPointIndex() >= 0 &&
           fRoot->LastInternalIndex() >= fRoot->BreakPointIndex();
}

// A list of slots that owns none (hit lists and selections).
class TGlyphPositioningList : public QList<TGlyphPositioning*> {
public:
    // Toggles: a slot of aOtherList is removed when present, else appended.
    void Merge(const TGlyphPositioningList& aOtherList);
};

}  // namespace qm
