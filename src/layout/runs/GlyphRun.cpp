/*
 * Turns text into script segments of glyph slots and keeps those slots consistent while shaping
 * rewrites and positions them. Text enters through the Add methods of the run, which end in
 * AddGlyph; it appends to the last segment or opens a new one when layer, direction or script do
 * not fit. Prepare then settles scripts and starts the time budget, ScriptShapeOpenType adjusts
 * the characters, and the Store methods apply the results of matched lookups, each setting where
 * the walk over the slots goes on. Slots point at each other without owning, so a slot's removal
 * has to clear the links to it. Cached joining forms and owed ligature numbers depend on slot
 * positions and have to be dropped or settled when slots change.
 */
#include "layout/runs/GlyphRun.h"

#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "fontdata/CharacterSelection.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/gsub/SimpleSubstitution.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/InvalidCombiningMarks.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/PointerMap.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

constexpr int32_t kLineFeed = 10;
constexpr int32_t kSpace = 0x20;

// A slot in aRun's memory.
template <typename... Args>
std::unique_ptr<TGlyphPositioning> MakeSlot(TGlyphRun& aRun, Args&&... aArgs) {
    // Giving the run to new selects the class's own operator new, so the bytes come from the run's
    // memory. ClearAndInit restarts that memory, so no slot may be kept beyond it.
    return std::unique_ptr<TGlyphPositioning>(new (aRun)
                                                  TGlyphPositioning(std::forward<Args>(aArgs)...));
}

// Gives null for a negative code point, which stands for a glyph without a character, and while
// the Unicode data is not loaded. Callers have to expect null.
TUnicodeMapping* MappingOf(int32_t aCodepoint) {
    return UnicodeNames != nullptr && aCodepoint >= 0
               ? UnicodeNames->GetUnicodeCodePointInfo(aCodepoint)
               : nullptr;
}

// Relies on the order of the values: up to kScriptKindInherited a value names no concrete script.
// AddGlyph lets characters of that sort join a neighbouring segment, and Prepare gives a segment
// still left with one the default script.
bool IsScriptKind(const TOpenTypeScriptTag& aScript) {
    return aScript.Script() <= kScriptKindInherited;
}

// A steady clock does not jump when the system time is set, so the difference OutOfTime takes
// cannot turn negative or leap ahead.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Characters that make up an escape's token.
bool IsTokenChar(char32_t aChar) {
    // Printable ASCII without the blank. The three excluded characters have their own meaning in
    // AddText: a slash starts the next token, a question mark asks for the active glyph and a
    // backslash closes a name.
    return aChar >= 0x21 && aChar <= 0x7E && aChar != '/' && aChar != '?' && aChar != '\\';
}

bool IsMarkCategory(TGeneralCategory aCategory) {
    return aCategory == gcNonspacingMark || aCategory == gcEnclosingMark || aCategory == gcFormat;
}

// Joining type from the Arabic shaping data; characters it does not list
// join through marks and format characters and break at everything else.
TOpenTypeJoiningTypes JoiningTypeOf(int32_t aCodepoint, TGeneralCategory aCategory) {
    TOpenTypeJoiningTypes result = OTJTUndefined;
    // A glyph without a character arrives with code point -1 and category gcUnassigned. It skips
    // the table and ends as OTJTNonJoining, so it breaks the joining on both sides.
    if (UnicodeArabicShaping != nullptr && aCodepoint >= 0)
        result = UnicodeArabicShaping->GetArabicShapingEntry(aCodepoint);
    if (result == OTJTUndefined)
        result = IsMarkCategory(aCategory) ? OTJTTransparent : OTJTNonJoining;
    return result;
}

// Counts the ASCII digits only, so TabularFigures leaves the digits of other scripts as they are.
bool IsDigit(int32_t aCodepoint) {
    return aCodepoint >= '0' && aCodepoint <= '9';
}

// A null glyph gives an empty name, so the trace texts can be built without testing first.
QString NameOf(const TGlyphContainer* aGlyph) {
    return aGlyph != nullptr ? aGlyph->Name() : QString();
}

// Adds to what earlier lookups left in the slot instead of replacing it: an XAdvance of -20 that
// receives -30 becomes -50. The sums are cut to 16 bits, so a total outside -32768 to 32767 is not
// kept.
void AddValue(TGlyphPositioning& aSlot, const TOTGPOSValue& aValue) {
    aSlot.XAdvance = int16_t(aSlot.XAdvance + aValue.XAdvance);
    aSlot.YAdvance = int16_t(aSlot.YAdvance + aValue.YAdvance);
    aSlot.XPlacementVal = int16_t(aSlot.XPlacementVal + aValue.XPlacement);
    aSlot.YPlacement = int16_t(aSlot.YPlacement + aValue.YPlacement);
}

// Width of the layer's ink in font units; 0 without outlines.
double InkWidth(TBaseGlyphLayer& aLayer) {
    TOutlineBase* outline = aLayer.Outline();
    if (outline == nullptr || !outline->HasOutlines()) return 0;
    // Measures the ink alone, without side bearings: a box from 50 to 450 gives 400 whatever the
    // advance is.
    const TDoubleRect box = outline->BoundingBoxInk();
    return box.Right - box.Left;
}

}  // namespace

// --- TGlyphPositioning

TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     TBaseLayer* aLayer, TSmartChar* aSmartChar,
                                     int32_t aOriginalCodepoint)
    : TGlyphPositioning(aScriptSegment, aGlyph, aLayer, aSmartChar, aOriginalCodepoint,
                        aScriptSegment->Root()->CharacterInfo(aOriginalCodepoint)) {}

// Makes the slot of a character. The caller hands in the character data, so AddGlyph, which has
// already looked it up, does not pay for it twice. The values are copied out here, and the
// reference need not live longer than the call.
TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     TBaseLayer* aLayer, TSmartChar* aSmartChar,
                                     int32_t aOriginalCodepoint,
                                     const TSlotCharacterInfo& aCharacterInfo)
    : fGlyph(aGlyph), fOriginalCodepoint(aOriginalCodepoint), fScriptSegment(aScriptSegment) {
    // A slot starts in the sequence.
    SequenceRound = aScriptSegment->SequenceRound();
    aScriptSegment->NoteShapedGlyph(aGlyph);
    // Most slots come from plain text, without an entry to link.
    if (aSmartChar != nullptr) LinkSmartChar(aSmartChar, this);
    fUnicodeMapping = aCharacterInfo.Mapping;
    // A character without a mapping keeps the default direction and category of the members.
    if (fUnicodeMapping != nullptr) {
        fBidiClass = fUnicodeMapping->BidiClass;
        fOriginalGeneralCategory = fUnicodeMapping->GeneralCategory;
    }
    fJoiningType = aCharacterInfo.JoiningType;
    // A text repeats its glyphs: what a master layer gives is looked up once.
    TSlotLayer* known = aScriptSegment->Root()->KnownSlotLayer(aGlyph);
    // Glyphs whose indexes agree in their low eight bits share one entry, such as 5 and 261, so
    // the glyph has to be compared as well as the location. fInstanceObject stays empty on this
    // path, since LookUpLayer keeps borrowed layers only.
    if (known != nullptr && known->Glyph == aGlyph && known->Location == aLayer) {
        fOrgOTTypeUsed = known->Type;
        fLayer = known->Layer;
        XPlacementVal = known->XPlacement;
        fLeftSideBearing = known->LeftSideBearing;
        fAdvanceWidth = known->AdvanceWidth;
        return;
    }
    fOrgOTTypeUsed = aGlyph->OTTypeUsed();
    LookUpLayer(aLayer, known);
}

// Makes the slot that a substitution puts in for aOrgGlyphPositioning. Direction, category and
// joining type stay those of the old slot, because they belong to the text, while code point and
// mapping follow the new glyph. Ligature numbers and trace actions are not copied here; that is
// left to TakeOver or to the caller.
TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     TBaseLayer* aLayer,
                                     const TGlyphPositioning& aOrgGlyphPositioning)
    : fBidiClass(aOrgGlyphPositioning.fBidiClass),
      fOriginalGeneralCategory(aOrgGlyphPositioning.fOriginalGeneralCategory),
      fJoiningType(aOrgGlyphPositioning.fJoiningType),
      fOrgOTTypeUsed(aGlyph->OTTypeUsed()),
      fGlyph(aGlyph),
      fOriginalCodepoint(aGlyph->PreferredCodePoint()),
      fScriptSegment(aScriptSegment) {
    // SequenceIndex counts the slots whose round equals the segment's, so a replacement is counted
    // from the moment it is made.
    SequenceRound = aScriptSegment->SequenceRound();
    aScriptSegment->NoteShapedGlyph(aGlyph);
    if (aOrgGlyphPositioning.SmartChar() != nullptr)
        LinkSmartChar(aOrgGlyphPositioning.SmartChar(), this);
    // Only the mapping pointer is taken from the cached character data, because the entry itself
    // may be reused by the next lookup. A negative preferred code point gives no mapping.
    fUnicodeMapping = aScriptSegment->Root()->CharacterInfo(fOriginalCodepoint).Mapping;
    InitFromLayer(aLayer);
}

// Refreshes layer, placement and metrics for the glyph now in the slot. Releasing the slot's own
// interpolated layer first leaves fLayer unusable until one of the two paths below sets it again.
// XPlacementVal is overwritten, so this has to happen before lookups add values to it. The type
// kept from creation is not touched.
void TGlyphPositioning::InitFromLayer(TBaseLayer* aLayer) {
    fInstanceObject.reset();
    TSlotLayer* known = fScriptSegment->Root()->KnownSlotLayer(fGlyph);
    if (known != nullptr && known->Glyph == fGlyph && known->Location == aLayer) {
        fLayer = known->Layer;
        XPlacementVal = known->XPlacement;
        fLeftSideBearing = known->LeftSideBearing;
        fAdvanceWidth = known->AdvanceWidth;
        return;
    }
    LookUpLayer(aLayer, known);
}

// Finds the layer, reads its metrics and passes them on to aKnown for the next slot with the same
// glyph. aKnown is null when no text is being added, and then nothing is remembered.
void TGlyphPositioning::LookUpLayer(TBaseLayer* aLayer, TSlotLayer* aKnown) {
    // Most slots show a master layer of their glyph; only a location between
    // the masters costs an interpolated layer of the slot's own.
    fLayer = fGlyph->Layers().BorrowedLayer(aLayer);
    if (fLayer == nullptr) {
        fInstanceObject = fGlyph->Layers().InstanceNeededEx(aLayer);
        fLayer = fInstanceObject->Layer();
    }
    if (const TGlyphLayerNew* layer = fLayer) {
        // The offset enters with its sign turned: a HorizontalOffset of 12.5 becomes 12 in the
        // default rounding mode and gives an XPlacementVal of -12.
        const TOutlineMetrics* metrics = layer->Metrics();
        // Banker's rounding keeps half-unit offsets symmetric.
        XPlacementVal = int16_t(-std::nearbyint(metrics->HorizontalOffset()));
        fLeftSideBearing = metrics->IntValueLSB();
        fAdvanceWidth = metrics->IntValueAW();
        // An interpolated layer belongs to this slot and dies with it, so an entry that other
        // slots will read may hold a borrowed layer only.
        if (aKnown != nullptr && fInstanceObject == nullptr)
            *aKnown = {fGlyph,
                       aLayer,
                       fLayer,
                       fLeftSideBearing,
                       fAdvanceWidth,
                       XPlacementVal,
                       fGlyph->OTTypeUsed()};
    }
}

TGlyphPositioning::~TGlyphPositioning() = default;

void* TGlyphPositioning::operator new(size_t aSize, TGlyphRun& aRun) {
    return TRunMemory::Take(&aRun.Memory(), aSize);
}

// Exchanges the glyph and keeps the slot: original code point, joining type, mapping and the type
// at creation stay as they were. Whether the slot acts as a mark can change with the glyph, so the
// cached joining forms are dropped. XPlacementVal is set anew from the layer.
void TGlyphPositioning::SetGlyph(TGlyphContainer* aGlyph) {
    fGlyph = aGlyph;
    fScriptSegment->NoteShapedGlyph(aGlyph);
    fScriptSegment->FormsChanged();
    InitFromLayer(fScriptSegment->Layer());
}

// Gives the horizontal shift that the values put between a joined slot and its predecessor. With
// 30 in the predecessor's XAdvance and 10 in its XPlacementVal, a left-to-right line gives 20.
// With 30 in the slot's own XAdvance instead, a right-to-left line gives -30 - 10 = -40. StoreMark
// subtracts the amount valid when the link is made.
int32_t TGlyphPositioning::CursiveShift(bool aLTR) const {
    const TGlyphPositioning* previous = ConnectGlyphCursPrev;
    if (previous == nullptr) return 0;
    // A link joins two pens: an advance added to the glyph between them
    // (the predecessor's in a left-to-right line, the successor's in a
    // right-to-left one) opens the joint, as it would between unjoined
    // glyphs; a placement moves its own glyph only.
    const int32_t advance = aLTR ? previous->XAdvance : -XAdvance;
    return advance - previous->XPlacementVal;
}

// A hidden slot, or one created with a mark glyph, reports no bearing. The test reads the type
// kept from creation, so a later SetGlyph does not change the answer for marks.
int32_t TGlyphPositioning::LeftSideBearing() const {
    return fOrgOTTypeUsed == gotMark || fHidden ? 0 : fLeftSideBearing;
}

// Follows the glyph now in the slot, so the answer can change with SetGlyph. Joining passes over
// such slots, which is why a change of it has to reach FormsChanged.
bool TGlyphPositioning::ActsAsMark() const {
    return fGlyph->OTTypeUsed() == gotMark;
}

// Reads the type of the glyph now in the slot. The type kept from creation is fOrgOTTypeUsed, and
// the two can differ after SetGlyph.
TGlyphOpenTypeType TGlyphPositioning::OrgOTTypeUsed() const {
    return fGlyph->OTTypeUsed();
}

// Lets Unicode decide by the glyph's preferred code point and falls back on the font's glyph type
// only without a mapping. A combining accent that the font defines as a base therefore counts as a
// mark here but not in ActsAsMark.
bool TGlyphPositioning::ActsAsMark2() const {
    if (const TUnicodeMapping* mapping = MappingOf(fGlyph->PreferredCodePoint()))
        return IsMarkCategory(mapping->GeneralCategory);
    return ActsAsMark();
}

// Works because AddSmartChar links the slot to the placeholder entry itself and not to the entry
// whose glyph it shows.
bool TGlyphPositioning::IsPlaceholder() const {
    return SmartChar() != nullptr && SmartChar()->CharType() == ctPlaceholder;
}

bool TGlyphPositioning::IsSelected() const {
    return SmartChar() != nullptr && SmartChar()->InSelection();
}

QString TGlyphPositioning::GlyphType() const {
    // Indexed by the numeric value of the type, so the order has to follow the enumeration up to
    // gotAuto. A larger value gives an empty text below.
    static const char* const kTypes[] = {"Unassigned", "Base",      "Ligature",
                                         "Mark",       "Component", "Automatic"};
    const TGlyphOpenTypeType type = OrgOTTypeUsed();
    return type <= gotAuto ? QString::fromLatin1(kTypes[type]) : QString();
}

QString TGlyphPositioning::ExtendedGlyphInfo() const {
    return Format(
        QStringLiteral("%s glyphtype: %s pos(%.2f, %.2f) lsb: %d aw: %d xy(%d, %d) wh(%d, %d)"),
        {GlyphName(), GlyphType(), fLeft, fBase, LeftSideBearing(), AdvanceWidth(),
         int32_t(XPlacementVal), int32_t(YPlacement), int32_t(XAdvance), int32_t(YAdvance)});
}

QString TGlyphPositioning::PositioningToText() const {
    return Format(QStringLiteral("%s (%s) :xy (%d, %d) wh (%d, %d)"),
                  {GlyphName(), GlyphType(), int32_t(XPlacementVal), int32_t(YPlacement),
                   int32_t(XAdvance), int32_t(YAdvance)});
}

// Lists the slots of this segment that are linked to the same entry as this slot, in slot order,
// and tells where this slot stands among them. One entry has several slots after a one-to-many
// substitution, since each output slot copies the link. Without an entry the list is empty and the
// index stays -1.
void TGlyphPositioning::GlyphsOfSource(std::vector<std::pair<int32_t, QString>>& aGlyphs,
                                       qsizetype& aOwnIndex) const {
    aGlyphs.clear();
    aOwnIndex = -1;
    if (SmartChar() == nullptr) return;
    for (TGlyphPositioning* slot : *fScriptSegment) {
        if (slot->SmartChar() != SmartChar()) continue;
        if (slot == this) aOwnIndex = qsizetype(aGlyphs.size());
        aGlyphs.emplace_back(slot->fGlyph->PreferredCodePoint(), slot->fGlyph->Name());
    }
}

// A mark adds nothing to the line even if its glyph has an advance. Otherwise an AdvanceWidth of
// 500 with an XAdvance of -40 gives 460.
int32_t TGlyphPositioning::TotalBaseWidth() const {
    return ActsAsMark() ? 0 : AdvanceWidth() + XAdvance;
}

// The slot of a line break carries the font's first glyph, put there by AddFallback, and that
// glyph's name would say nothing about the break.
QString TGlyphPositioning::GlyphName() const {
    return IsNewLine() ? QStringLiteral("newline") : fGlyph->Name();
}

// --- TScriptSegment

TScriptSegment::TScriptSegment(TGlyphRun* aRoot, const TOpenTypeScriptTag& aScript,
                               TBidiClass aBidiClass, TBaseLayer* aLayer)
    : fRoot(aRoot), fScript(aScript), fLayerInstance(std::make_unique<TBaseLayerInstance>()) {
    SetBidiClass(aBidiClass);
    fLayerInstance->SetLayer(aLayer);
    // A segment without a location takes the default master's metrics.
    TFontMasters& masters = aRoot->FontContainer().FontMasters();
    const TBaseLayer* metricsLayer = aLayer != nullptr ? aLayer : masters.DefaultMaster();
    fMetricsInstance = masters.MetricsNeeded(metricsLayer);
    // Trace data exists only in a run that records, so code that stores a message has to test
    // fDebugData first. The pointer refers to a child of the run's debug root.
    if (aRoot->RecordsTrace()) fDebugData = aRoot->DebugRoot().AddChild<TOTLFDebugData>(aScript);
}

TScriptSegment::~TScriptSegment() = default;

TBaseLayer* TScriptSegment::Layer() const {
    return fLayerInstance->Layer();
}

// Keeps the three strong directions and turns the rest, such as those of digits and blanks, into
// bcUnknown. FixBidi looks for that value later.
void TScriptSegment::SetBidiClass(TBidiClass aValue) {
    fBidiClass = aValue == bcLeftToRight || aValue == bcRightToLeft || aValue == bcArabicLetter
                     ? aValue
                     : bcUnknown;
}

// AddGlyph calls this when a segment that has held only characters without a script of their own
// meets the first one that has a script. The slots already there then count as text of that
// script.
void TScriptSegment::UpdateScriptAndDirection(const TOpenTypeScriptTag& aScript,
                                              TBidiClass aBidiClass) {
    fScript = aScript;
    SetBidiClass(aBidiClass);
}

// An Arabic segment can be left without a strong direction, for instance when it holds only
// neutral characters and received its script from Prepare. The test needs the final script, so it
// has to run after the default script was given.
void TScriptSegment::FixBidi() {
    if (fScript == TOpenTypeScriptTag("arab") && fBidiClass == bcUnknown)
        fBidiClass = bcArabicLetter;
}

// Starts a walk at the end it comes from. In an empty segment a reversed walk gets -1 and a
// forward walk 0, so the walk has to check the index before it uses it.
void TScriptSegment::ResetRunIndex() {
    fRunIndex = fRunReverse ? int32_t(Count()) - 1 : 0;
}

// Leaves a warning in the trace and does not touch the index. Without a trace the refusal goes
// unnoticed.
void TScriptSegment::RefuseRunIndex() {
    if (fDebugData != nullptr)
        fDebugData->StoreWarning(QStringLiteral("Illegal run index update!"));
}

// With a trace the tag comes from the last recorded feature, otherwise from the member. A result
// of 0 means that the trace has no feature with a source yet.
uint32_t TScriptSegment::CurrentFeatureTag() const {
    if (fDebugData == nullptr) return fCurrentFeatureTag;
    if (fDebugData->LastFeature() == nullptr ||
        fDebugData->LastFeature()->SourceFeature() == nullptr)
        return 0;
    return fDebugData->LastFeature()->SourceFeature()->Tag().Feature();
}

bool TScriptSegment::OutOfTime() const {
    return fRoot->OutOfTime();
}

// Finds the nearest slot before aIndex that can take part in joining, passing over marks and
// transparent characters. It does not look beyond the segment, so null also stands for the
// segment's start.
TGlyphPositioning* TScriptSegment::GetNonMarkGlyphPrev(int32_t aIndex) const {
    for (int32_t i = aIndex - 1; i >= 0; --i) {
        TGlyphPositioning* slot = Items(i);
        if (!slot->ActsAsMark() && slot->JoiningType() != OTJTTransparent) return slot;
    }
    return nullptr;
}

// The mirror of GetNonMarkGlyphPrev. FindJoiningForms repeats the same condition in its two
// passes, and the three places have to agree or cached forms would differ from those worked out
// directly.
TGlyphPositioning* TScriptSegment::GetNonMarkGlyphNext(int32_t aIndex) const {
    for (int32_t i = aIndex + 1; i < Count(); ++i) {
        TGlyphPositioning* slot = Items(i);
        if (!slot->ActsAsMark() && slot->JoiningType() != OTJTTransparent) return slot;
    }
    return nullptr;
}

namespace {

constexpr int32_t kSyriacAlaph = 0x0710;

// Dalath, Dotless Dalath Rish, Rish and Persian Dhalath: an Alaph after one of
// them takes its third final form.
bool IsDalathOrRish(int32_t aCodepoint) {
    return aCodepoint == 0x0715 || aCodepoint == 0x0716 || aCodepoint == 0x072A ||
           aCodepoint == 0x072F;
}

// The form of aSlot between its nearest neighbours that neither act as marks
// nor are transparent to joining (nil: none), as JoiningForm numbers them.
int32_t FormBetween(const TGlyphPositioning* aSlot, const TGlyphPositioning* prev,
                    const TGlyphPositioning* next) {
    // The numbers are an agreement with DoProcessForm, which compares them as plain digits: 2
    // isolated, 3 initial, 4 medial, 5 final, 6 and 7 the second and third final, 8 the second
    // medial. No form feature asks for 0 or 1.
    enum {
        jfNone,
        jfNonJoining,
        jfIsolated,
        jfInitial,
        jfMedial,
        jfFinal,
        jfFinal2,
        jfFinal3,
        jfMedial2
    };
    // No neighbour counts as OTJTUndefined, which joins to neither side.
    const TOpenTypeJoiningTypes before = prev != nullptr ? prev->JoiningType() : OTJTUndefined;
    const TOpenTypeJoiningTypes after = next != nullptr ? next->JoiningType() : OTJTUndefined;
    // The letter before has to join onwards and the letter after has to join backwards. In Beh
    // followed by Alef, Beh sees a right-joining letter after it and becomes initial, 3. Alef sees
    // a dual-joining letter before it and becomes final, 5.
    const bool joinsBefore =
        before == OTJTLeftJoining || before == OTJTDualJoining || before == OTJTJoinCausing;
    const bool joinsAfter =
        after == OTJTRightJoining || after == OTJTDualJoining || after == OTJTJoinCausing;
    const TGlyphPositioning* slot = aSlot;
    if (slot->OriginalCodepoint() == kSyriacAlaph && slot->JoiningType() == OTJTRightJoining) {
        // Alaph joins only to the letter before it, yet its shape also follows
        // what comes after it and which letter stands before it.
        if (joinsBefore) return joinsAfter ? jfMedial2 : jfFinal;
        // The letter before does not join to Alaph here. Only a right-joining one leads to the
        // second or third final form. At the start of the segment the value is OTJTUndefined and
        // Alaph is isolated, so prev is not null in the next line.
        if (joinsAfter || before != OTJTRightJoining) return jfIsolated;
        return IsDalathOrRish(prev->OriginalCodepoint()) ? jfFinal3 : jfFinal2;
    }
    switch (slot->JoiningType()) {
        case OTJTRightJoining:
            return joinsBefore ? jfFinal : jfIsolated;
        case OTJTLeftJoining:
            return joinsAfter ? jfInitial : jfIsolated;
        case OTJTDualJoining:
        case OTJTJoinCausing:
            if (joinsBefore && joinsAfter) return jfMedial;
            if (joinsBefore) return jfFinal;
            return joinsAfter ? jfInitial : jfIsolated;
        case OTJTNonJoining:
            return jfNonJoining;
        // Transparent characters end here with form 0, so the form features leave them alone.
        default:
            return jfNone;
    }
}

// A slot whose change may move the joining forms of its neighbours or its own.
bool SwaysForms(const TGlyphPositioning& aSlot) {
    // FormBetween tests these code points themselves, not just their joining types. An exchange
    // that keeps the joining type can therefore still change a form.
    return aSlot.OriginalCodepoint() == kSyriacAlaph || IsDalathOrRish(aSlot.OriginalCodepoint());
}

}  // namespace

// Works the form out afresh by walking both ways from the slot. It needs no cache and gives the
// right answer at any time, at the cost of two walks for each call.
int32_t TScriptSegment::JoiningForm(int32_t aIndex) const {
    return FormBetween(Items(aIndex), GetNonMarkGlyphPrev(aIndex), GetNonMarkGlyphNext(aIndex));
}

// Uses the cache only between StartShapedGlyphs and EndShapedGlyphs; outside that phase each form
// is worked out directly. The cache counts as filled when it has one entry per slot. An exchange
// in place keeps that number, so it has to be reported through SlotReplaced or FormsChanged to be
// noticed.
int32_t TScriptSegment::FindJoiningForms(int32_t aIndex) const {
    if (!fShapedGlyphsKnown) return JoiningForm(aIndex);
    if (fJoiningForms.size() != size_t(Count())) {
        // One pass each way finds every slot's neighbours that join.
        const size_t count = size_t(Count());
        // Holds for each slot its joining neighbour before it. The entry is written before the
        // slot itself is considered, so a slot is not its own neighbour. The backward pass below
        // finds the neighbour after it and can fill in the form at once.
        std::vector<const TGlyphPositioning*> prev(count, nullptr);
        const TGlyphPositioning* last = nullptr;
        for (size_t i = 0; i < count; ++i) {
            prev[i] = last;
            const TGlyphPositioning* slot = fSlots.Items(qsizetype(i));
            if (!slot->ActsAsMark() && slot->JoiningType() != OTJTTransparent) last = slot;
        }
        fJoiningForms.resize(count);
        last = nullptr;
        // The test comes before the step down, so the body sees count - 1 down to 0 and the
        // wrapped value after the last test is not used.
        for (size_t i = count; i-- > 0;) {
            const TGlyphPositioning* slot = fSlots.Items(qsizetype(i));
            fJoiningForms[i] = int8_t(FormBetween(slot, prev[i], last));
            if (!slot->ActsAsMark() && slot->JoiningType() != OTJTTransparent) last = slot;
        }
    }
    return fJoiningForms[size_t(aIndex)];
}

// Keeps the cached forms when an exchange cannot move any of them: same mark behaviour, same
// joining type, and neither slot holds a letter that FormBetween knows by code point. It reads
// both slots, so it has to run while the old one still exists.
void TScriptSegment::SlotReplaced(const TGlyphPositioning& aOld, const TGlyphPositioning& aNew) {
    if (aOld.ActsAsMark() != aNew.ActsAsMark() || aOld.JoiningType() != aNew.JoiningType() ||
        SwaysForms(aOld) || SwaysForms(aNew))
        FormsChanged();
}

// Decides whether a positional feature may act on the slot. Latin goes by the blanks around the
// slot, right-to-left segments go by the joining form, and other left-to-right segments let the
// feature act everywhere.
bool TScriptSegment::DoProcessForm(uint32_t aFeatureTag, int32_t aIndex) const {
    static constexpr uint32_t kIsol = TOpenTypeTag("isol").Signature;
    static constexpr uint32_t kInit = TOpenTypeTag("init").Signature;
    static constexpr uint32_t kMedi = TOpenTypeTag("medi").Signature;
    static constexpr uint32_t kFina = TOpenTypeTag("fina").Signature;
    static constexpr uint32_t kFin2 = TOpenTypeTag("fin2").Signature;
    static constexpr uint32_t kFin3 = TOpenTypeTag("fin3").Signature;
    if (fScript == TOpenTypeScriptTag("latn")) {
        // Latin knows no second forms: they take part everywhere.
        const bool firstForms = aFeatureTag == kIsol || aFeatureTag == kInit ||
                                aFeatureTag == kMedi || aFeatureTag == kFina;
        if (!firstForms) return true;
        const TGlyphPositioning* slot = Items(aIndex);
        // Relies on the order of the categories: those after gcOtherLetter in the enumeration take
        // no part in the Latin forms.
        if (slot->OriginalGeneralCategory() > gcOtherLetter) return false;
        const TGlyphPositioning* prev = GetNonMarkGlyphPrev(aIndex);
        const TGlyphPositioning* next = GetNonMarkGlyphNext(aIndex);
        // A side is open at the segment's edge or next to a space, and punctuation does not open
        // it. In "a cat" the first a is isolated, c is initial, the second a is medial and t is
        // final.
        const bool leftOpen = prev == nullptr || prev->IsSpaceChar();
        const bool rightOpen = next == nullptr || next->IsSpaceChar();
        if (aFeatureTag == kIsol) return leftOpen && rightOpen;
        if (aFeatureTag == kInit) return leftOpen && !rightOpen;
        if (aFeatureTag == kMedi) return !leftOpen && !rightOpen;
        return !leftOpen && rightOpen;
    }
    if (!LTR()) {
        // One form per slot is asked for here, so at most one of the features below matches a
        // given slot.
        const int32_t form = KnownJoiningForm(aIndex);
        if (aFeatureTag == kIsol) return form == 2;
        if (aFeatureTag == kInit) return form == 3;
        if (aFeatureTag == kMedi) return form == 4;
        if (aFeatureTag == kFina) return form == 5;
        if (aFeatureTag == kFin2) return form == 6;
        if (aFeatureTag == kFin3) return form == 7;
        // A tag that is none of the six above is taken to ask for the second medial form of Alaph.
        // Callers must therefore not send unrelated features here in a right-to-left segment.
        return form == 8;
    }
    return true;
}

namespace {

// Whether a lookup with skip flags or a mark filter skips aGlyph of aType.
bool SkippedByFlags(const TGlyphContainer* aGlyph, TGlyphOpenTypeType aType, uint16_t aFlags,
                    const TGlyphClass* aFilterClass) {
    switch (aType) {
        case gotBase:
            return (aFlags & lfIgnoreBaseGlyphs) != 0;
        case gotLigature:
            return (aFlags & lfIgnoreLigatures) != 0;
        case gotMark:
            if ((aFlags & lfIgnoreMarks) != 0) return true;
            // The filter narrows the marks a lookup sees: a mark outside the class is skipped.
            // lfIgnoreMarks was tested before and skips marks even if the class holds them.
            return aFilterClass != nullptr && !aFilterClass->ContainsGlyph(aGlyph);
        // Unassigned and component glyphs have no flag of their own and are not skipped.
        default:
            return false;
    }
}

}  // namespace

bool TScriptSegment::IgnoreGlyphSkipping(int32_t aIndex, uint16_t aFlags,
                                         const TGlyphClass* aFilterClass) const {
    // SkippedByFlags looks at just these three flags. The assertion stops the build if kSkipFlags
    // in the header names a different set.
    static_assert(kSkipFlags == (lfIgnoreBaseGlyphs | lfIgnoreLigatures | lfIgnoreMarks));
    const TGlyphContainer* glyph = Items(aIndex)->Glyph();
    return SkippedByFlags(glyph, glyph->OTTypeUsed(), aFlags, aFilterClass);
}

// Finds the slot a positioning lookup attaches to, walking back from aIndex, or -1. Mark-to-base
// and mark-to-ligature step over marks and are decided by the first other glyph; mark-to-mark is
// decided by the nearest slot not skipped; a cursive lookup goes on until a glyph suits. With a
// base at 0 and marks at 1 and 2, index 2 gives 0 for mark-to-base and 1 for mark-to-mark. An
// unassigned glyph suits each of these kinds.
int32_t TScriptSegment::GetPrecedingBaseGlyph(int32_t aIndex, uint16_t aFlags,
                                              TLookupKind aLookupType,
                                              const TGlyphClass* aFilterClass) const {
    // A mark walks back over the marks before it: each glyph's type is read once.
    const bool skips = SkipsGlyphs(aFlags, aFilterClass);
    // An index beyond the end is brought back to Count, so the walk then starts at the last slot.
    // Index 0 gives no step at all.
    for (int32_t i = std::min<int32_t>(aIndex, int32_t(Count())) - 1; i >= 0; --i) {
        const TGlyphContainer* glyph = Items(i)->Glyph();
        const TGlyphOpenTypeType type = glyph->OTTypeUsed();
        if (skips && SkippedByFlags(glyph, type, aFlags, aFilterClass)) continue;
        switch (aLookupType) {
            case TLookupKind::MarkToBase:
                if (type == gotMark) continue;
                return type == gotUnassigned || type == gotBase || type == gotLigature ||
                               type == gotComponent
                           ? i
                           : -1;
            case TLookupKind::MarkToMark:
                return type == gotUnassigned || type == gotMark ? i : -1;
            case TLookupKind::MarkToLigature:
                if (type == gotMark) continue;
                return type == gotUnassigned || type == gotLigature ? i : -1;
            case TLookupKind::CursiveAttachment:
                if (type == gotUnassigned || type == gotBase || type == gotLigature ||
                    type == gotComponent)
                    return i;
                continue;
            default:
                return i;
        }
    }
    return -1;
}

// Starts at aIndex itself, unlike GetPrecedingBaseGlyph, so a base asked about itself is its own
// answer. Marks and unassigned glyphs are stepped over.
int32_t TScriptSegment::GetBaseGlyph(int32_t aIndex) const {
    for (int32_t i = std::min<int32_t>(aIndex, int32_t(Count()) - 1); i >= 0; --i) {
        const TGlyphOpenTypeType type = Items(i)->Glyph()->OTTypeUsed();
        if (type == gotBase || type == gotLigature || type == gotComponent) return i;
    }
    return -1;
}

// Accepts a ligature reached across marks or unassigned glyphs only. A base or component in
// between means the position belongs to that glyph, and the answer is -1.
int32_t TScriptSegment::GetLigatureGlyph(int32_t aIndex) const {
    for (int32_t i = std::min<int32_t>(aIndex, int32_t(Count()) - 1); i >= 0; --i) {
        const TGlyphOpenTypeType type = Items(i)->Glyph()->OTTypeUsed();
        if (type == gotLigature) return i;
        if (type == gotBase || type == gotComponent) return -1;
    }
    return -1;
}

// Returns the nearest slot at or before aIndex that the flags and the filter let through. The
// glyph's type is not checked, so the flags have to exclude bases if a mark is wanted.
int32_t TScriptSegment::GetMarkGlyph(int32_t aIndex, uint16_t aFlags,
                                     const TGlyphClass* aFilterClass) const {
    for (int32_t i = std::min<int32_t>(aIndex, int32_t(Count()) - 1); i >= 0; --i)
        if (!IgnoreGlyph(i, aFlags, aFilterClass)) return i;
    return -1;
}

// Without an active range a positive count will do. With one, the matched input must not be longer
// than the range.
bool TScriptSegment::ValidInputCount(int32_t aCount) const {
    return aCount > 0 && (!OperateRangeActive() || aCount <= OperateRangeLength);
}

// The stricter twin of ValidInputCount: inside an active range the input has to fill it exactly. A
// range of 3 refuses an input of 2, which the other accepts.
bool TScriptSegment::ValidInputCountExact(int32_t aCount) const {
    return aCount > 0 && (!OperateRangeActive() || aCount == OperateRangeLength);
}

// Opens the phase in which the segment's set of glyphs is known, and with it the use of cached
// joining forms. The set is built from the slots as they stand now; EndShapedGlyphs closes the
// phase and empties it.
void TScriptSegment::StartShapedGlyphs() {
    FormsChanged();
    fShapedGlyphs.clear();
    const TGlyphContainer* last = nullptr;
    // Comparing with the slot before saves an insertion for repeated glyphs that stand side by
    // side. Repeats further apart are left to the set.
    for (const TGlyphPositioning* slot : fSlots)
        if (slot->Glyph() != last) {
            last = slot->Glyph();
            fShapedGlyphs.insert(last);
        }
    fShapedGlyphsKnown = true;
}

void TScriptSegment::EndShapedGlyphs() {
    FormsChanged();
    fShapedGlyphsKnown = false;
    fShapedGlyphs.clear();
}

// Marks the slot as a member of the current round, which is what SequenceIndex counts. An index
// outside the segment is ignored.
void TScriptSegment::InSequence(int32_t aIndex) {
    if (!ValidIndex(aIndex)) return;
    Items(aIndex)->SequenceRound = fSequenceRound;
    SequenceChangedAt(aIndex);
}

// Turns a position in the matched sequence into a slot index by counting slots of the current
// round. With rounds 7, 3, 7 and a current round of 7, sequence position 1 is slot 2, as the
// middle slot was not matched. Fewer members than asked for give -1. fSequenceFrom saves a walk
// from the start and must not lie behind the first member.
int32_t TScriptSegment::SequenceIndex(int32_t aSequence) const {
    int32_t seen = 0;
    for (int32_t i = std::max(fSequenceFrom, 0); i < Count(); ++i) {
        if (Items(i)->SequenceRound != fSequenceRound) continue;
        if (seen == aSequence) return i;
        ++seen;
    }
    return -1;
}

int32_t TScriptSegment::GetNextCompGlyphSkipping(int32_t aIndex, uint16_t aFlags,
                                                 const TGlyphClass* aFilterClass) const {
    for (int32_t i = aIndex + 1; i < Count(); ++i)
        if (!IgnoreGlyph(i, aFlags, aFilterClass)) return i;
    return -1;
}

// With nothing to skip the answer is the plain neighbour: index 5 in a segment of 3 slots gives 2,
// and index 0 gives -1. Otherwise the walk goes back to the first slot that is not skipped.
int32_t TScriptSegment::GetPrevCompGlyph(int32_t aIndex, uint16_t aFlags,
                                         const TGlyphClass* aFilterClass) const {
    if (!SkipsGlyphs(aFlags, aFilterClass))
        return std::max(std::min<int32_t>(aIndex, int32_t(Count())) - 1, -1);
    for (int32_t i = std::min<int32_t>(aIndex, int32_t(Count())) - 1; i >= 0; --i)
        if (!IgnoreGlyph(i, aFlags, aFilterClass)) return i;
    return -1;
}

// Recognises the values that amount to kerning. In a left-to-right line that is an advance alone;
// in a right-to-left line the placement has to change by the same amount. An XAdvance and
// XPlacement of -40 each read as a kern of -40 there, but are written out in full for
// left-to-right text.
QString TScriptSegment::ValueText(const TOTGPOSValue& aValue, bool aLTR) {
    if (aLTR) {
        if (aValue.XAdvance != 0 && aValue.XPlacement == 0 && aValue.YPlacement == 0 &&
            aValue.YAdvance == 0)
            return QStringLiteral("kern value (%1)").arg(aValue.XAdvance);
    } else if (aValue.YAdvance == 0 && aValue.YPlacement == 0 &&
               aValue.XAdvance == aValue.XPlacement && aValue.XAdvance != 0) {
        return QStringLiteral("kern value (%1)").arg(aValue.XAdvance);
    }
    return aValue.ToInfoString();
}

// An empty second value is left out, but an empty first one is still written when the second has
// content, so the order shows which glyph a value belongs to.
QString TScriptSegment::PairText(const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                                 bool aLTR) {
    if (aValueFirst.Empty() && aValueSecond.Empty()) return QStringLiteral("no change");
    if (aValueSecond.Empty()) return ValueText(aValueFirst, aLTR);
    return ValueText(aValueFirst, aLTR) + ' ' + ValueText(aValueSecond, aLTR);
}

// Applies a matched pair: adds both values to their slots, links the second slot to the first and
// records the action for both. The slots need not stand side by side, since a lookup may have
// skipped marks between them.
void TScriptSegment::StorePair(int32_t aIndex, int32_t aNextIndex, TGPOSPair* aItem,
                               TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                               const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                               bool aValueFormat2IsAvailable) {
    TGlyphPositioning* first = Items(aIndex);
    TGlyphPositioning* second = Items(aNextIndex);
    AddValue(*first, aValueFirst);
    AddValue(*second, aValueSecond);
    second->PlacementGlyphAdjkPos = first;
    // From here on slots point at each other. Unlink returns at once while this is false, so each
    // place that sets such a pointer has to set it too.
    fLinked = true;
    if (fDebugData != nullptr) {
        TOTLFDebugActionBase* action = fDebugData->StorePair(
            aItem, aGlyphFirst, aGlyphSecond, aValueFirst, aValueSecond, LTR(), aIndex, aNextIndex);
        LinkAction(action, first);
        LinkAction(action, second);
    }
    // The walk goes on behind the index set here. If the second glyph has a value of its own, it
    // is used up and cannot begin another pair; otherwise the index stays at the first, and the
    // second may be the first glyph of the next pair.
    UpdateRunIndex(aValueFormat2IsAvailable ? aNextIndex : aIndex);
}

void TScriptSegment::LinkAction(TOTLFDebugActionBase* aAction, TGlyphPositioning* aSlot) {
    if (aAction != nullptr && aSlot != nullptr) aSlot->Actions().append(aAction);
}

void TScriptSegment::StoreSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem,
                                 TGlyphContainer* aGlyph, const TOTGPOSValue& aValue) {
    TGlyphPositioning* slot = Items(aIndex);
    AddValue(*slot, aValue);
    if (fDebugData != nullptr) {
        // An empty value changes nothing in the slot, but the match is still recorded, so the
        // trace shows that the lookup applied.
        const QString info = aValue.Empty() ? QStringLiteral("no change") : ValueText(aValue);
        LinkAction(fDebugData->StoreSingle(aItem, aGlyph, info, aIndex), slot);
    }
    UpdateRunIndex(aIndex);
}

// Attaches the slot at aNextIndex to the one at aIndex, as a mark or as the next glyph of a
// cursive chain, by the distance between the two anchors. If either anchor is undefined, no link
// or placement changes, but the match is still recorded and the walk still moves on to aNextIndex.
void TScriptSegment::StoreMark(int32_t aIndex, int32_t aNextIndex, TGlyphClass* aBase,
                               TGlyphClass* aMark, TGlyphContainer* aGlyphFirst,
                               TGlyphContainer* aGlyphSecond, int32_t aComponentIndex,
                               const TOTGPOSAnchor* aAnchorFirst,
                               const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive,
                               bool aVerticalAdjustFirst) {
    TGlyphPositioning* base = Items(aIndex);
    TGlyphPositioning* slot = Items(aNextIndex);
    const bool placed =
        TOTGPOSAnchor::IsDefined(aAnchorFirst) && TOTGPOSAnchor::IsDefined(aAnchorSecond);
    TPoint d{};
    if (placed) {
        d = aAnchorFirst->Diff(*aAnchorSecond);
        fLinked = true;
        if (aIsCursive) {
            slot->ConnectGlyphCursPrev = base;
            base->ConnectGlyphCursNext = slot;
            // A slot either hangs on a base or joins a chain. Each branch clears the links of the
            // other kind, so the latest lookup decides.
            slot->PlacementGlyphMarkPos = nullptr;
            if (aVerticalAdjustFirst) {
                slot->CursiveAdjust = true;
                TGlyphPositioning* start = slot;
                // Walks back to the head of the chain, since AlignCursive starts from heads.
                // Comparing with slot ends the walk if the links lead round to it again.
                while (start->ConnectGlyphCursPrev != nullptr &&
                       start->ConnectGlyphCursPrev != slot)
                    start = start->ConnectGlyphCursPrev;
                start->NeedsCursAlignment = true;
            }
        } else {
            slot->PlacementGlyphMarkPos = base;
            // Both neighbours lose their pointers as well, or the chain would still run through a
            // slot that now follows its base.
            if (slot->ConnectGlyphCursPrev != nullptr)
                slot->ConnectGlyphCursPrev->ConnectGlyphCursNext = nullptr;
            if (slot->ConnectGlyphCursNext != nullptr)
                slot->ConnectGlyphCursNext->ConnectGlyphCursPrev = nullptr;
            slot->ConnectGlyphCursPrev = nullptr;
            slot->ConnectGlyphCursNext = nullptr;
        }
        // The anchors place the slot, so placements from earlier lookups are replaced and not
        // added to. For a cursive link with a distance of 400 and a shift of 20 at this moment,
        // XPlacementMrk becomes 380. Adding the unchanged shift gives 400 again.
        slot->YPlacement = int16_t(d.Y);
        slot->XPlacementVal = 0;
        // Layout adds the shift of the values then; only later changes count.
        slot->XPlacementMrk = int16_t(aIsCursive ? d.X - slot->CursiveShift(LTR()) : d.X);
    }
    if (fDebugData != nullptr) {
        const QString info =
            placed ? QStringLiteral("(%1, %2)").arg(d.X).arg(d.Y) : QStringLiteral("(NULL)");
        TOTLFDebugActionBase* action = fDebugData->StoreMark(
            aBase, aMark, aGlyphFirst, aGlyphSecond, aComponentIndex, info, aIndex, aNextIndex);
        LinkAction(action, base);
        LinkAction(action, slot);
    }
    UpdateRunIndex(aNextIndex);
}

// Moves a whole chain up or down so that its last flagged slot comes to lie on the baseline. A
// joined slot's YPlacement is its offset from its predecessor. With 30 on the second slot and 20
// on the flagged third, the sum is 50 and the start gets -50; the second then lies at -20 and the
// third at 0. It has to run after the cursive links are stored.
void TScriptSegment::AlignCursive() {
    for (TGlyphPositioning* start : fSlots) {
        if (start->ConnectGlyphCursPrev != nullptr || !start->NeedsCursAlignment) continue;
        // The last flagged slot of the chain decides; a chain never loops, but
        // the walk stops at the segment's size all the same.
        TGlyphPositioning* flagged = nullptr;
        qsizetype steps = 0;
        for (TGlyphPositioning* slot = start->ConnectGlyphCursNext;
             slot != nullptr && steps < Count(); slot = slot->ConnectGlyphCursNext, ++steps)
            if (slot->CursiveAdjust) flagged = slot;
        if (flagged == nullptr) continue;
        int32_t sum = 0;
        for (TGlyphPositioning* slot = flagged; slot != start; slot = slot->ConnectGlyphCursPrev)
            sum += slot->YPlacement;
        start->YPlacement = int16_t(-sum);
    }
    // The flags are used up, so a later call works only on chains that StoreMark has flagged
    // again.
    for (TGlyphPositioning* slot : fSlots)
        slot->NeedsCursAlignment = false;
}

// Puts a new slot at aIndex and returns a pointer that the segment's list owns. Owed ligature
// numbers are written first, because their range is kept as indexes that the insertion would
// shift. Without an original slot the new one has code point -1 and no entry, so later preparation
// steps pass over it.
TGlyphPositioning* TScriptSegment::InsertSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph,
                                                  const TGlyphPositioning* aOrgGlyphPositioning) {
    SettleAllTails();
    std::unique_ptr<TGlyphPositioning> slot =
        aOrgGlyphPositioning != nullptr
            ? MakeSlot(*fRoot, this, aGlyph, Layer(), *aOrgGlyphPositioning)
            : MakeSlot(*fRoot, this, aGlyph, Layer(), nullptr, -1);
    TGlyphPositioning* result = slot.get();
    fSlots.Insert(aIndex, std::move(slot));
    SequenceChangedAt(aIndex);
    FormsChanged();
    return result;
}

// Carries over what the copying constructor leaves out: trace actions, ligature and component
// numbers. Without the numbers a replaced mark would no longer tell which component of a ligature
// it belongs to.
void TScriptSegment::TakeOver(TGlyphPositioning& aTo, TGlyphPositioning& aFrom) {
    aTo.Actions().append(aFrom.Actions());
    aTo.LigatureIndex = aFrom.LigatureIndex;
    aTo.ComponentIndex = aFrom.ComponentIndex;
    aTo.LinkMoreSmartChar(aFrom.SmartChar());
}

// Clears the links of the segment's slots to aGone and has to run before that slot is destroyed.
// It reads every slot, except while nothing is linked, as before positioning.
void TScriptSegment::Unlink(const TGlyphPositioning* aGone) {
    if (!fLinked) return;
    for (TGlyphPositioning* slot : fSlots) {
        if (slot->PlacementGlyphAdjkPos == aGone) slot->PlacementGlyphAdjkPos = nullptr;
        if (slot->PlacementGlyphMarkPos == aGone) slot->PlacementGlyphMarkPos = nullptr;
        if (slot->ConnectGlyphCursNext == aGone) slot->ConnectGlyphCursNext = nullptr;
        if (slot->ConnectGlyphCursPrev == aGone) slot->ConnectGlyphCursPrev = nullptr;
    }
}

void TScriptSegment::RemoveSlot(int32_t aIndex) {
    Unlink(Items(aIndex));
    fSlots.Delete(aIndex);
    SequenceChangedAt(aIndex);
    FormsChanged();
}

// Expects ascending indexes without repeats and deletes from the back: for 2 and 5, slot 5 goes
// first and 2 still names the same slot. In a linked segment, links to several slots are cleared
// in one pass over the segment instead of one per removed slot.
void TScriptSegment::RemoveSlots(const std::vector<int32_t>& aIndexes) {
    if (aIndexes.size() == 1 || !fLinked) {
        for (auto it = aIndexes.rbegin(); it != aIndexes.rend(); ++it)
            RemoveSlot(*it);
        return;
    }
    // The pointers are gathered before anything is deleted, while each index still leads to its
    // slot.
    std::vector<const TGlyphPositioning*> gone;
    gone.reserve(aIndexes.size());
    for (int32_t index : aIndexes)
        gone.push_back(Items(index));
    const auto isGone = [&](const TGlyphPositioning* aSlot) {
        return aSlot != nullptr && std::find(gone.begin(), gone.end(), aSlot) != gone.end();
    };
    for (TGlyphPositioning* slot : fSlots) {
        if (isGone(slot->PlacementGlyphAdjkPos)) slot->PlacementGlyphAdjkPos = nullptr;
        if (isGone(slot->PlacementGlyphMarkPos)) slot->PlacementGlyphMarkPos = nullptr;
        if (isGone(slot->ConnectGlyphCursNext)) slot->ConnectGlyphCursNext = nullptr;
        if (isGone(slot->ConnectGlyphCursPrev)) slot->ConnectGlyphCursPrev = nullptr;
    }
    for (auto it = aIndexes.rbegin(); it != aIndexes.rend(); ++it) {
        fSlots.Delete(*it);
        SequenceChangedAt(*it);
    }
    FormsChanged();
}

// Exchanges one glyph. The new slot is built from the old one while that is still in the list, and
// the old one is given up only after its data, its links and its effect on joining forms have been
// dealt with.
void TScriptSegment::StoreSubstitutionSingle(int32_t aIndex, TGSUBSimpleItem* aItem,
                                             TGlyphContainer* aGlyphInput,
                                             TGlyphContainer* aGlyphOutput) {
    // The old slot must have its owed numbers before TakeOver copies them. Besides, a new slot
    // made as a ligature would change where the owed range ends.
    SettleAllTails();
    TGlyphPositioning* old = Items(aIndex);
    // The new slot takes the old one's place, so no slot after it moves.
    std::unique_ptr<TGlyphPositioning> made = MakeSlot(*fRoot, this, aGlyphOutput, Layer(), *old);
    TGlyphPositioning* slot = made.get();
    TakeOver(*slot, *old);
    // Links from other slots to the old one are cleared, not moved to the new one, since their
    // offsets were worked out for the old glyph.
    Unlink(old);
    SlotReplaced(*old, *slot);
    fSlots.SetItem(aIndex, std::move(made));
    SequenceChangedAt(aIndex);
    if (fDebugData != nullptr)
        LinkAction(fDebugData->StoreSubstitution(aItem, aGlyphInput, aGlyphOutput,
                                                 NameOf(aGlyphInput), NameOf(aGlyphOutput), aIndex),
                   slot);
    UpdateRunIndex(aIndex);
}

// Replaces one slot with one slot for each filled output class. The trace and the walk are brought
// up to date at the end, also for the case where nothing is put in its place.
void TScriptSegment::StoreSubstitutionMultiple(int32_t aIndex, TGSUBSimpleItem* aItem,
                                               int32_t aIndexInput) {
    SettleAllTails();
    TGlyphPositioning* old = Items(aIndex);
    // Kept because the trace names the glyph after its slot has been removed.
    TGlyphContainer* input = old->Glyph();
    const TGlyphClassReferenceList& outputs = aItem->Output();
    // An output class pairs with the input class glyph by glyph only when both
    // have as many glyphs, as the written Sequence tables do.
    const qsizetype inputCount = aItem->Input().IsEmpty() || aItem->Input().Items(0) == nullptr
                                     ? 0
                                     : aItem->Input().Items(0)->Count();
    std::vector<TGlyphPositioning*> made;
    // Goes from the last output to the first and inserts each at aIndex + 1, so a later insertion
    // pushes the earlier ones back. For outputs A and B, first B and then A go in, and A comes to
    // stand directly behind the old slot.
    for (qsizetype k = outputs.Count() - 1; k >= 0; --k) {
        const TGlyphClass* output = outputs.Items(k);
        if (output == nullptr || output->Count() == 0) continue;
        // With an input class of a and b, an output class of x and y and an aIndexInput of 1, y is
        // chosen. If the counts differ or the index is out of range, the first glyph of the class
        // is used.
        const qsizetype member = aIndexInput >= 0 && aIndexInput < output->Count() &&
                                         output->Count() > 1 && output->Count() == inputCount
                                     ? aIndexInput
                                     : 0;
        TGlyphPositioning* slot = InsertSubGlyph(aIndex + 1, output->Glyphs()[size_t(member)], old);
        TakeOver(*slot, *old);
        made.insert(made.begin(), slot);
    }
    // The old slot has to stay until here, as each new slot was copied from it. Its removal moves
    // the first output to aIndex.
    RemoveSlot(aIndex);
    const int32_t count = int32_t(made.size());
    if (fDebugData != nullptr) {
        if (count == 0) {
            fDebugData->StoreWarning(
                QStringLiteral(
                    "Substitution (index %1 - %2) is used as delete which is strongly discouraged")
                    .arg(QString::number(aIndex), NameOf(input)));
        } else {
            QStringList names;
            for (const TGlyphPositioning* slot : made)
                names << slot->Glyph()->Name();
            TOTLFDebugActionBase* action = fDebugData->StoreSubstitution(
                aItem, input, made.front()->Glyph(), NameOf(input), names.join(' '), aIndex);
            for (TGlyphPositioning* slot : made)
                LinkAction(action, slot);
        }
    }
    // The index goes to the last new slot, so a forward walk does not apply the same lookup to its
    // own output: three outputs at index 4 give 6.
    if (count > 0) {
        UpdateRunIndex(aIndex + count - 1);
    } else if (fRunReverse) {
        // Walking backwards the next slot is below the deleted one anyway.
    } else if (aIndex <= fRunIndex) {
        // The slots after the deleted one moved down one place: the walk steps
        // back, so the one now at the walk's position is still visited.
        --fRunIndex;
    } else {
        // The deleted slot lay ahead of the walk. The slot that moved into its place comes next
        // when the index points just before it.
        UpdateRunIndex(aIndex - 1);
    }
}

// Replaces the components with one ligature slot and numbers the slots after them, so that marks
// can find their component. LigatureIndex tells ligatures apart, and ComponentIndex counts
// components from 0. For components 2 and 4 with marks at 3 and 5, the first mark gets component 0
// and the second gets 1, and the ligature stands at 2. A ligature of marks gives no numbers.
void TScriptSegment::StoreSubstitutionLigature(int32_t aIndex, TGSUBSimpleItem* aItem,
                                               const TIntegerList& aComponents,
                                               bool aIsMarkLigature,
                                               TGlyphContainer* aGlyphOutput) {
    // Components that start at aIndex and follow in order (what ligature
    // matching finds) leave the ligature in the first one's place: the slots
    // after it then move once per further component, not twice more.
    bool inPlace = !aComponents.IsEmpty() && aComponents[0] == aIndex;
    for (qsizetype k = 1; inPlace && k < aComponents.Count(); ++k)
        inPlace = aComponents[k] > aComponents[k - 1];
    // A ligature of marks gives no numbers: the ones owed beyond its last
    // component stay owed and move with the slots after it.
    bool keepTail = false;
    // A tail stands for the slots from fTail.From up to the next one made as a ligature; their
    // numbers are still to be written, and -1 means that nothing is owed. Origin stays where the
    // tail began, even after SettleTail has moved From on.
    if (fTail.From >= 0) {
        if (aIsMarkLigature && inPlace && aComponents[0] >= fTail.Origin) {
            // The slots up to the last component get their numbers now, as the components are
            // about to be merged. The settling may run into a ligature or the end and close the
            // tail, so From has to be asked again afterwards.
            SettleTail(aComponents[aComponents.Count() - 1]);
            keepTail = fTail.From >= 0;
        } else if (aIsMarkLigature || aComponents[0] < fTail.Origin) {
            SettleAllTails();
        } else {
            // No slot made as a ligature lies between the owed numbers' origin
            // and here: from the first component on, this ligature's numbers
            // replace the owed ones wherever those reach.
            SettleTail(aComponents[0] - 1);
            fTail.From = -1;
        }
    }
    // Where this ligature's numbers become owed (before the slot goes in).
    qsizetype tailFrom = -1;
    int32_t component = -1;
    if (!aIsMarkLigature) {
        // Each ligature gets a number of its own, so a mark behind one is not taken for a mark of
        // the ligature before.
        IncLigatureIndex();
        // What SetMarkComponentIndexAfter gives the slots after each component
        // in turn, in one walk: a slot takes the number of the last component
        // before it, up to the first slot made as a ligature after a component.
        qsizetype next = 0;
        for (qsizetype i = aComponents[0]; i < Count(); ++i) {
            if (next < aComponents.Count() && i == aComponents[next]) {
                component = int32_t(next++);
                continue;
            }
            // With deferral on, the rest of the segment is only noted down. Otherwise each
            // ligature would renumber the slots up to the next one made as a ligature, though the
            // ligature that follows may overwrite them at once.
            if (fDeferTails && next >= aComponents.Count()) {
                tailFrom = i;
                break;
            }
            TGlyphPositioning* slot = Items(i);
            if (slot->OTTypeAtCreation() == gotLigature) {
                // The walk of a later component starts after it again.
                if (next >= aComponents.Count()) break;
                // The loop's own step then lands on the next component. Components are tested
                // before this point, so a component that was itself made as a ligature does not
                // stop the numbering.
                i = aComponents[next] - 1;
                continue;
            }
            slot->LigatureIndex = LigatureIndex;
            slot->ComponentIndex = component;
        }
    }
    TGlyphPositioning* first = Items(aIndex);
    // Read now for the trace, because the slot of the first component is gone when the action is
    // stored.
    TGlyphContainer* firstGlyph = first->Glyph();
    std::unique_ptr<TGlyphPositioning> made;
    TGlyphPositioning* slot = nullptr;
    if (inPlace) {
        // A kept tail begins behind the last component, so exchanging the first slot does not
        // touch it. In the other cases nothing may be owed when a slot is copied.
        if (!keepTail) SettleAllTails();
        made = MakeSlot(*fRoot, this, aGlyphOutput, Layer(), *first);
        slot = made.get();
    } else {
        slot = InsertSubGlyph(aIndex + 1, aGlyphOutput, first);
    }
    // The component indexes were taken before a ligature slot went in.
    const int32_t shift = inPlace ? 0 : 1;
    QStringList names;
    for (qsizetype k = 0; k < aComponents.Count(); ++k) {
        const int32_t index = aComponents[k] > aIndex ? aComponents[k] + shift : aComponents[k];
        // Hides the component number of the walk above. That number is still needed further down,
        // when the tail is noted.
        TGlyphPositioning* component = Items(index);
        if (fDebugData != nullptr) names << NameOf(component->Glyph());
        // The ligature collects the actions and entries of each component, so it can be traced
        // back to every character that went into it.
        slot->Actions().append(component->Actions());
        slot->LinkMoreSmartChar(component->SmartChar());
    }
    if (!aIsMarkLigature) slot->LigatureIndex = LigatureIndex;
    std::vector<int32_t> indexes;
    for (qsizetype k = 0; k < aComponents.Count(); ++k)
        indexes.push_back(aComponents[k] > aIndex ? aComponents[k] + shift : aComponents[k]);
    // RemoveSlots needs ascending indexes, and a repeated one would delete a slot that is no
    // component. The count of removed slots below has to be free of repeats too.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    const qsizetype removed = qsizetype(indexes.size());
    if (inPlace) {
        Unlink(first);
        fSlots.SetItem(aIndex, std::move(made));
        SequenceChangedAt(aIndex);
        FormsChanged();
        // In place, the smallest index is aIndex, whose slot has just been exchanged and must
        // stay.
        indexes.erase(indexes.begin());
    }
    if (!indexes.empty()) RemoveSlots(indexes);
    // The first component's place is kept and the others leave, so a tail from 8 starts at 6 after
    // a ligature of three.
    if (keepTail) fTail.From -= removed - 1;
    // The ligature slot stands before tailFrom, the components all lay before it.
    if (tailFrom >= 0) {
        // One slot was added for the ligature and the components were taken out. For components 2,
        // 3 and 4 the tail was noted at 5 and now starts at 5 + 1 - 3 = 3, directly behind the
        // ligature.
        const qsizetype from = tailFrom + 1 - removed;
        fTail = {from, from, LigatureIndex, component};
    }
    if (fDebugData != nullptr)
        LinkAction(fDebugData->StoreSubstitution(aItem, firstGlyph, aGlyphOutput, names.join(' '),
                                                 NameOf(aGlyphOutput), aIndex),
                   slot);
    UpdateRunIndex(aIndex);
}

void TScriptSegment::SetLigatureIndex(int32_t aIndex) {
    // Numbers still owed would otherwise be written later and replace the one set here.
    SettleAllTails();
    if (ValidIndex(aIndex)) Items(aIndex)->LigatureIndex = LigatureIndex;
}

// Numbers the slots behind one component up to the next slot made as a ligature. Calling it for
// each component in turn gives what StoreSubstitutionLigature does in one walk. A slot that is not
// in this segment changes nothing.
void TScriptSegment::SetMarkComponentIndexAfter(const TGlyphPositioning* aGlyphPositioning,
                                                int32_t aComponentIndex) {
    SettleAllTails();
    const qsizetype start = fSlots.IndexOf(aGlyphPositioning);
    if (start < 0) return;
    for (qsizetype i = start + 1; i < Count(); ++i) {
        TGlyphPositioning* slot = Items(i);
        if (slot->OTTypeAtCreation() == gotLigature) break;
        slot->LigatureIndex = LigatureIndex;
        slot->ComponentIndex = aComponentIndex;
    }
}

// While deferral is on, the numbers of slots behind the latest ligature may be out of date.
// Turning it off writes them, so it has to happen before anything reads the numbers directly.
void TScriptSegment::DeferLigatureTails(bool aDefer) {
    if (!aDefer) SettleAllTails();
    fDeferTails = aDefer;
}

// Writes the owed numbers up to and including aUpTo and moves the start of the tail behind them:
// from 5 up to 7 writes three slots and leaves the tail at 8. A slot made as a ligature or the end
// of the segment closes the tail. An aUpTo before the start writes nothing. The caller has to make
// sure that something is owed.
void TScriptSegment::SettleTail(qsizetype aUpTo) {
    qsizetype i = fTail.From;
    for (; i <= aUpTo && i < Count(); ++i) {
        TGlyphPositioning* slot = Items(i);
        if (slot->OTTypeAtCreation() == gotLigature) {
            fTail.From = -1;
            return;
        }
        slot->LigatureIndex = fTail.Ligature;
        slot->ComponentIndex = fTail.Component;
    }
    fTail.From = i < Count() ? i : -1;
}

// --- Character preparation

namespace {

// A slot the preparation steps after mirroring work on.
bool Prepared(const TGlyphPositioning& aSlot) {
    // Slots that these steps insert have code point -1 and no mapping, so they are not worked on
    // again. IncludeGSUB is off for characters the font lacks, which keeps them out as well.
    return aSlot.IncludeGSUB && aSlot.UnicodeMapping() != nullptr;
}

TGeneralCategory CategoryOf(const TGlyphPositioning& aSlot) {
    return aSlot.UnicodeMapping() != nullptr ? aSlot.UnicodeMapping()->GeneralCategory
                                             : gcUnassigned;
}

// Needs a slot with a mapping, which the callers make sure of by asking Prepared first. A negative
// class counts as 0, like that of a base.
int32_t CombiningClass(const TGlyphPositioning& aSlot) {
    return std::max(aSlot.UnicodeMapping()->CanonicalCombiningClass, 0);
}

// Spacing marks count here and format characters do not, unlike in IsMarkCategory.
bool IsAnyMark(TGeneralCategory aCategory) {
    return aCategory == gcNonspacingMark || aCategory == gcSpacingMark ||
           aCategory == gcEnclosingMark;
}

// The canonical entries a segment's clusters ask for, each looked up once: the
// table is searched entry by entry, and a text repeats its clusters.
class TCanonicalLookups {
public:
    explicit TCanonicalLookups(const TCanonicals& aCanonicals) : fCanonicals(aCanonicals) {}
    const TCanonical* ByCodePoint(int32_t aCodepoint) {
        // The null goes in before the search, so a code point without an entry is remembered too
        // and not searched for again.
        const auto [entry, added] = fByCodepoint.try_emplace(aCodepoint, nullptr);
        if (added) entry->second = fCanonicals.ByCodePoint(aCodepoint);
        return entry->second;
    }
    const TCanonical* Find(int32_t aFirst, int32_t aSecond) {
        // The first code point fills the upper half and the second the lower, so the order of the
        // pair matters. Going through uint32_t keeps the sign of a negative second value from
        // spreading into the upper half.
        const uint64_t key = uint64_t(uint32_t(aFirst)) << 32 | uint32_t(aSecond);
        const auto [entry, added] = fByPair.try_emplace(key, nullptr);
        if (added) entry->second = fCanonicals.Find(aFirst, aSecond);
        return entry->second;
    }

private:
    const TCanonicals& fCanonicals;
    std::unordered_map<int32_t, const TCanonical*> fByCodepoint;
    std::unordered_map<uint64_t, const TCanonical*> fByPair;
};

// A decomposition into one character, which composing never gives back.
bool IsSingleton(const TCanonical& aCanonical) {
    return aCanonical.fDecompositionMapping2 <= 0;
}

// The canonical decomposition: the first part again, the second as it is. The
// depth bound only guards against data that decomposes in a circle. aSingleton
// is set when a step went through a singleton.
void Decompose(TCanonicalLookups& aCanonicals, int32_t aCodepoint, std::vector<int32_t>& aResult,
               bool& aSingleton, int32_t aDepth = 0) {
    // U+1EA4 splits into U+00C2 and U+0301, and U+00C2 again into A and U+0302. The first part is
    // finished before the second is appended, so the result is A, U+0302, U+0301.
    const TCanonical* canonical = aDepth < 16 ? aCanonicals.ByCodePoint(aCodepoint) : nullptr;
    if (canonical == nullptr) {
        aResult.push_back(aCodepoint);
        return;
    }
    Decompose(aCanonicals, canonical->fDecompositionMapping1, aResult, aSingleton, aDepth + 1);
    if (IsSingleton(*canonical))
        aSingleton = true;
    else
        aResult.push_back(canonical->fDecompositionMapping2);
}

}  // namespace

// Gives null for a code point of 0 or below and for a character the font does not have. The
// preparation steps use this to leave the text alone when a glyph they need is not there.
TGlyphContainer* TScriptSegment::GlyphOf(int32_t aCodepoint) const {
    TGlyphContainer* glyph = nullptr;
    if (aCodepoint <= 0 || !fRoot->FontContainer().GlyphByCodepoint(aCodepoint, glyph))
        return nullptr;
    return glyph;
}

// Prepares the characters before features apply. With AllInstances set, the Lao and Thai
// decompositions and the dotted circles are left out. Normalisation comes last and finds the
// clusters as the earlier steps left them; Hebrew text is not normalised.
void TScriptSegment::ScriptShapeOpenType() {
    MirrorCharacters();
    if (!fRoot->AllInstances) {
        if (fScript == TOpenTypeScriptTag("lao ")) DecomposeLao();
        if (fScript == TOpenTypeScriptTag("thai")) DecomposeThai();
        InsertDottedCircles();
    }
    if (fScript != TOpenTypeScriptTag("hebr")) Normalize();
}

// In right-to-left segments, shows the mirrored partner of a character, such as the glyph of
// U+0029 for U+0028. The slot keeps its original code point, so later steps still see the
// character of the text.
void TScriptSegment::MirrorCharacters() {
    if (UnicodeOMPL == nullptr || LTR()) return;
    for (int32_t i = 0; i < Count(); ++i) {
        TGlyphPositioning* slot = Items(i);
        int64_t mirror = 0;
        if (!slot->IncludeGSUB || slot->OriginalCodepoint() < 0 ||
            !UnicodeOMPL->Exists(slot->OriginalCodepoint(), mirror))
            continue;
        // Without the partner the character's own glyph still says more than
        // .notdef, as other shapers show it.
        TGlyphContainer* glyph = GlyphOf(int32_t(mirror));
        if (glyph == nullptr) continue;
        const QString before = slot->Glyph()->Name();
        slot->SetGlyph(glyph);
        if (fDebugData != nullptr)
            fDebugData->StoreCharacterLevelMirroring(
                QStringLiteral("Index: %1 - %2 -> %3")
                    .arg(QString::number(i), before, glyph->Name()));
    }
}

// Splits U+0EB3 into U+0ECD and U+0EB2, but only behind a nonspacing mark on a base, and puts the
// U+0ECD before that mark. Base 0, mark 1 and the vowel at 2 become base 0, U+0ECD at 1, the mark
// at 2 and U+0EB2 at 3. The walk goes backwards, so insertions do not move slots still to be
// visited. If either glyph is lacking, nothing changes.
void TScriptSegment::DecomposeLao() {
    TGlyphContainer* nigghahit = GlyphOf(0x0ECD);
    TGlyphContainer* aa = GlyphOf(0x0EB2);
    if (nigghahit == nullptr || aa == nullptr) return;
    for (int32_t i = int32_t(Count()) - 1; i >= 2; --i) {
        const TGlyphPositioning* am = Items(i);
        const TGlyphPositioning* mark = Items(i - 1);
        const TGlyphPositioning* base = Items(i - 2);
        if (!Prepared(*am) || am->OriginalCodepoint() != 0x0EB3 ||
            CategoryOf(*mark) != gcNonspacingMark || base->UnicodeMapping() == nullptr ||
            IsAnyMark(CategoryOf(*base)))
            continue;
        RemoveSlot(i);
        InsertSubGlyph(i, aa, nullptr);
        InsertSubGlyph(i - 1, nigghahit, nullptr);
        if (fDebugData != nullptr)
            fDebugData->StorePlain(
                QStringLiteral("Analyze characters; index %1 : vowelsignam-lao -> "
                               "niggahitacomb-lao and vowelsignaa-lao")
                    .arg(i));
    }
}

// Splits U+0E33 into U+0E4D and U+0E32 whatever stands before it, without moving marks. Both go in
// at the same index: the U+0E32 first, which the U+0E4D then pushes back. A vowel at 3 thus
// becomes U+0E4D at 3 and U+0E32 at 4. Both glyphs have to be in the font.
void TScriptSegment::DecomposeThai() {
    TGlyphContainer* nikhahit = GlyphOf(0x0E4D);
    TGlyphContainer* aa = GlyphOf(0x0E32);
    if (nikhahit == nullptr || aa == nullptr) return;
    for (int32_t i = int32_t(Count()) - 1; i >= 0; --i) {
        if (!Prepared(*Items(i)) || Items(i)->OriginalCodepoint() != 0x0E33) continue;
        RemoveSlot(i);
        InsertSubGlyph(i, aa, nullptr);
        InsertSubGlyph(i, nikhahit, nullptr);
        if (fDebugData != nullptr)
            fDebugData->StorePlain(QStringLiteral("Analyze characters; index %1 :saraam-thai -> "
                                                  "nikhahitcomb-thai and saraaa-thai")
                                       .arg(i));
    }
}

// Puts a dotted circle before a nonspacing mark that has no base or that the script's check
// refuses. A script without a check is left as it is. If the font has no U+25CC, its first glyph
// serves as the circle.
void TScriptSegment::InsertDottedCircles() {
    const std::unique_ptr<TAbstractInvalidCombiningMarks> check =
        TAbstractInvalidCombiningMarks::ForScript(fScript);
    if (check == nullptr || Count() == 0) return;
    TGlyphContainer* circle = GlyphOf(0x25CC);
    if (circle == nullptr) circle = fRoot->FontContainer().Items(0);
    check->Reset();
    bool haveBase = false;
    for (int32_t i = 0; i < Count(); ++i) {
        const TGlyphPositioning* slot = Items(i);
        if (!Prepared(*slot)) continue;
        if (CategoryOf(*slot) != gcNonspacingMark) {
            check->Reset();
            haveBase = true;
            continue;
        }
        // The mark is added before the check is asked, so the answer covers the sequence including
        // it. At the start of the segment haveBase is false, and the mark gets a circle whatever
        // the check says.
        check->AddMark(slot->OriginalCodepoint());
        if (haveBase && check->IsValid()) continue;
        // The circle carries the mark; the counts go on, so a further mark
        // of a full class gets a circle of its own.
        InsertSubGlyph(i, circle, nullptr);
        haveBase = true;
        if (fDebugData != nullptr)
            fDebugData->StoreInvalidCombiningMarks(
                QStringLiteral("Inserted dotted circle at index %1 because of invalid combining "
                               "marks")
                    .arg(i));
        // The mark has moved to i + 1. Stepping over it keeps it from being added to the check
        // twice.
        ++i;
    }
}

// Handles clusters of a base and the combining marks after it: decomposes the base, puts the marks
// in canonical order and composes again as far as the font has glyphs. With a glyph for U+00E9, e
// followed by U+0301 becomes one slot. A cluster's slots are replaced only when its glyphs come
// out different.
void TScriptSegment::Normalize() {
    if (UnicodeNames == nullptr) return;
    TCanonicalLookups canonicals(UnicodeNames->Canonicals());
    for (int32_t i = 0; i + 1 < Count(); ++i) {
        if (!Prepared(*Items(i)) || CombiningClass(*Items(i)) != 0) continue;
        int32_t end = i + 1;
        while (end < Count() && Prepared(*Items(end)) && CombiningClass(*Items(end)) > 0)
            ++end;
        // A base without marks is left alone, even if it could be decomposed.
        if (end - i < 2) continue;

        std::vector<int32_t> codes;
        bool singleton = false;
        Decompose(canonicals, Items(i)->OriginalCodepoint(), codes, singleton);
        for (int32_t j = i + 1; j < end; ++j)
            codes.push_back(Items(j)->OriginalCodepoint());
        TStableIntegerList list;
        // The position goes along with each value, because marks of equal combining class, such as
        // U+0301 and U+0308, must keep their order in the text.
        for (size_t k = 0; k < codes.size(); ++k)
            list.Add(TStableInteger::Create(codes[k], int32_t(k)));
        NFCReorder(list);
        if (fScript == TOpenTypeScriptTag("arab")) ReorderArabicMarks(list);
        codes.clear();
        for (qsizetype k = 0; k < list.Count(); ++k)
            codes.push_back(list[k].Value);

        // Composing ends at a character the font has no glyph for, as in other
        // shapers; a singleton is never composed to, as in Unicode
        // normalisation, so the cluster changes when a singleton was decomposed
        // even if nothing composes.
        bool composed = false;
        // Only the first two characters are tried, again and again. For a, U+0323 and U+0302 the
        // steps are U+1EA1 and then U+1EAD. The first pair that does not compose ends it, and the
        // marks left over stay separate.
        while (codes.size() >= 2) {
            const TCanonical* canonical = canonicals.Find(codes[0], codes[1]);
            if (canonical == nullptr || IsSingleton(*canonical) ||
                GlyphOf(canonical->fUnicodeValue) == nullptr)
                break;
            codes[0] = canonical->fUnicodeValue;
            codes.erase(codes.begin() + 1);
            composed = true;
        }
        // A change in the order of the marks alone does not rebuild the cluster. The slots stay as
        // they were, including a base that was decomposed only in codes.
        if (!composed && !singleton) continue;
        std::vector<TGlyphContainer*> glyphs;
        for (const int32_t code : codes) {
            TGlyphContainer* glyph = GlyphOf(code);
            if (glyph == nullptr) break;
            glyphs.push_back(glyph);
        }
        // One character without a glyph keeps the whole cluster unchanged, so no mark is lost.
        if (glyphs.size() != codes.size()) continue;
        // Slots built below have no original and so lose code point and entry. A cluster that
        // would show the same glyphs is therefore kept.
        bool differs = int32_t(glyphs.size()) != end - i;
        for (size_t k = 0; !differs && k < glyphs.size(); ++k)
            differs = glyphs[k] != Items(i + int32_t(k))->Glyph();
        if (!differs) continue;

        // The names have to be read before the slots are removed.
        QStringList before;
        for (int32_t j = i; j < end; ++j)
            before << Items(j)->Glyph()->Name();
        for (int32_t j = end - 1; j >= i; --j)
            RemoveSlot(j);
        QStringList after;
        for (size_t k = 0; k < glyphs.size(); ++k) {
            InsertSubGlyph(i + int32_t(k), glyphs[k], nullptr);
            after << glyphs[k]->Name();
        }
        if (fDebugData != nullptr)
            fDebugData->StoreNormalization(
                QStringLiteral("Index %1 : %2 -> %3")
                    .arg(QString::number(i), before.join(' '), after.join(' ')));
        // Moves to the last slot of the rebuilt cluster, and the loop's step then leaves it: two
        // glyphs at 3 give 4, and the search goes on at 5.
        i += int32_t(glyphs.size()) - 1;
    }
}

// Compares the font's glyph types with Unicode and warns in the trace where they disagree. Each
// glyph is judged once, by the first slot that shows it, and a run without a trace does nothing
// here.
void TScriptSegment::ValidateGlyphType() {
    if (fDebugData == nullptr || UnicodeNames == nullptr) return;
    TPointerMap<TGlyphContainer, bool> seen;
    // A text repeats a few glyphs: the last glyph met at each place by the
    // glyph's index answers most slots before the set is asked.
    std::array<const TGlyphContainer*, 256> recent{};
    for (const TGlyphPositioning* slot : fSlots) {
        const TGlyphContainer* glyph = slot->Glyph();
        // The index is cut to the low eight bits, which works because the array's size is a power
        // of two. Glyphs that share a place push each other out, and then the set still prevents a
        // second warning.
        const TGlyphContainer*& met =
            recent[glyph != nullptr ? size_t(glyph->GlyphIndex()) & (recent.size() - 1) : 0];
        if (glyph != nullptr && met == glyph) continue;
        met = glyph;
        if (!seen.Insert(glyph)) continue;
        const TUnicodeMapping* mapping = MappingOf(glyph->FirstCodePoint());
        if (mapping == nullptr) continue;
        const bool nonspacing = mapping->GeneralCategory == gcNonspacingMark;
        switch (glyph->OTTypeUsed()) {
            case gotBase:
                if (nonspacing)
                    fDebugData->StoreWarning(
                        QStringLiteral(
                            "Character %1 is known as a nonspacing mark, but is defined as base.")
                            .arg(glyph->Name()));
                break;
            case gotLigature:
                if (nonspacing)
                    fDebugData->StoreWarning(QStringLiteral("Character %1 is known as a nonspacing "
                                                            "mark, but is defined as ligature.")
                                                 .arg(glyph->Name()));
                break;
            case gotMark: {
                const TGlyphLayerNew* layer = slot->Layer();
                // The width is that of the slot's own layer, so the warning reflects the location
                // shown and not just the default master.
                const int32_t width = layer != nullptr ? layer->Metrics()->IntValueAW() : 0;
                if (width != 0)
                    fDebugData->StoreWarning(QStringLiteral("Glyph %1 is marked as nonspacing "
                                                            "mark, but has a non-zero advance "
                                                            "width: %2.")
                                                 .arg(glyph->Name(), QString::number(width)));
                break;
            }
            default:
                break;
        }
    }
}

// --- TGlyphRun

TGlyphRun::TGlyphRun(TFontContainer& aFontContainerList, TRunTrace aTrace,
                     TShapingCaches* aKeptCaches)
    : fFontContainer(aFontContainerList),
      fDebugRoot(std::make_unique<TOTLFDebugRoot>(this)),
      fTrace(aTrace),
      fClock(SteadyMilliseconds),
      fCaches(aKeptCaches != nullptr ? aKeptCaches : &fOwnCaches) {
    // Kept caches hear of the font's edits; the run's own serve one job.
    if (aKeptCaches != nullptr) aKeptCaches->Follow(fFontContainer);
    Reset();
}

TGlyphRun::~TGlyphRun() = default;

// An empty function brings back the steady clock, so Prepare and OutOfTime have something to call.
void TGlyphRun::SetClock(TMillisecondClock aClock) {
    fClock = aClock ? std::move(aClock) : TMillisecondClock(SteadyMilliseconds);
}

void TGlyphRun::Reset() {
    // The fixed seed makes random choices come out the same after each reset, so a text is shaped
    // the same way again.
    fRandom.seed(123);
    fDefaultScript = TOpenTypeScriptTag("latn");
    fLastInternalIndex = 0;
    fLineCount = 0;
}

// Makes the run ready for another text. Asking for the break point turns recording on, but leaving
// it out does not turn recording off again.
void TGlyphRun::ClearAndInit(bool aEnableBreakPoint) {
    fEnableBreakPoint = aEnableBreakPoint;
    if (aEnableBreakPoint) fTrace = rtRecord;
    fMissingChars.Clear();
    // The segments go first: their slots lie in the run's memory and point at trace actions below
    // the debug root. Only then may the root be cleared and the memory restarted.
    fSegments.Clear();
    fDebugRoot->Clear();
    fMemory.Restart();
    ClearShapingCaches();
    Reset();
}

// Empties the run's own caches only. Caches handed in at construction belong to the caller and
// keep their content.
void TGlyphRun::ClearShapingCaches() {
    fOwnCaches.Clear();
}

// Made on first use and emptied when one of the three Unicode tables has been exchanged, because
// the entries hold pointers and answers taken from them.
TGlyphRun::TCharacterInfoCache& TGlyphRun::CharacterInfos() {
    if (!fCharacterInfos) fCharacterInfos = std::make_unique<TCharacterInfoCache>();
    TCharacterInfoCache& cache = *fCharacterInfos;
    if (cache.Names != UnicodeNames || cache.Scripts != UnicodeScripts ||
        cache.Shaping != UnicodeArabicShaping) {
        cache.Items.fill(TSlotCharacterInfo());
        cache.Names = UnicodeNames;
        cache.Scripts = UnicodeScripts;
        cache.Shaping = UnicodeArabicShaping;
    }
    return cache;
}

// Characters share places by their low bits, so the returned reference is good only until another
// lookup hits the same place. Callers have to take what they need before that.
const TSlotCharacterInfo& TGlyphRun::LookUpCharacter(int32_t aCodepoint) {
    TCharacterInfoCache& cache = CharacterInfos();
    // A negative code point (a glyph without character) is never stored, so
    // the empty entries' -1 never matches.
    TSlotCharacterInfo& info = cache.Items[size_t(aCodepoint) & (cache.Items.size() - 1)];
    if (info.Codepoint == aCodepoint && aCodepoint >= 0) return info;
    // The place is cleared first, so nothing of the character that was there before can remain
    // when a table is not loaded.
    info = TSlotCharacterInfo();
    info.Mapping = MappingOf(aCodepoint);
    if (UnicodeScripts != nullptr && aCodepoint >= 0)
        info.Script = UnicodeScripts->GetScript(aCodepoint);
    info.JoiningType = JoiningTypeOf(
        aCodepoint, info.Mapping != nullptr ? info.Mapping->GeneralCategory : gcUnassigned);
    info.RightToLeftScript = IsRightToLeftScript(info.Script);
    if (aCodepoint >= 0) info.Codepoint = aCodepoint;
    return info;
}

// OpenType reserves the first glyph for .notdef, which is why it stands in for characters without
// a glyph. A font without glyphs gives null.
TGlyphContainer* TGlyphRun::FirstGlyph() const {
    return fFontContainer.Count() > 0 ? fFontContainer.Items(0) : nullptr;
}

// Shows the font's first glyph but keeps the code point, so the text can still be read back.
// IncludeGSUB is off, which keeps the preparation steps away from the slot. The result is null
// only for a font without glyphs.
TGlyphPositioning* TGlyphRun::AddFallback(int32_t aCodepoint, TSmartChar* aSmartChar,
                                          TBaseLayer* aLayer) {
    TGlyphContainer* first = FirstGlyph();
    if (first == nullptr) return nullptr;
    TGlyphPositioning* slot = AddGlyph(first, aSmartChar, aCodepoint, false, aLayer);
    slot->IncludeGSUB = false;
    return slot;
}

// Gives an invisible character a hidden slot that carries the space, or the first glyph if there
// is no space. The slot keeps the character's joining type, so a zero width joiner still affects
// the forms of its neighbours.
TGlyphPositioning* TGlyphRun::AddHidden(int32_t aCodepoint, TSmartChar* aSmartChar,
                                        TBaseLayer* aLayer) {
    TGlyphContainer* space = nullptr;
    if (!GlyphByCodepoint(kSpace, space) || space == nullptr) space = FirstGlyph();
    if (space == nullptr) return nullptr;
    TGlyphPositioning* slot = AddGlyph(space, aSmartChar, aCodepoint, false, aLayer);
    slot->IncludeGSUB = false;
    slot->Hide();
    return slot;
}

// Finds the glyph of a character and settles the special cases on the way. Their order matters: a
// line feed is taken out before the font is asked, and only a character that is not in the font is
// tested for being ignorable. A tab is turned into a space, also as the code point of its slot.
TGlyphPositioning* TGlyphRun::AddChar(int32_t aUCS4Char, TSmartChar* aSmartChar,
                                      TBaseLayer* aLayer) {
    int32_t code = aUCS4Char;
    // Codes from 0xF000 up are taken as symbol codes already and stay as they are.
    if (fFontContainer.IsSymbol() && code < 0xF000) code = UnicodeToSymbolCode(code);
    if (code == '\t') code = kSpace;
    if (code == kLineFeed) return AddFallback(kLineFeed, aSmartChar, aLayer);
    TGlyphContainer* glyph = nullptr;
    if (code != 0 && GlyphByCodepoint(code, glyph) && glyph != nullptr)
        return AddGlyph(glyph, aSmartChar, code, true, aLayer);
    // Such a character is missing from no font: Unicode asks to show nothing
    // for it, not a box.
    if (IsDefaultIgnorableCodepoint(code)) return AddHidden(code, aSmartChar, aLayer);
    // Each code is noted once, however often it occurs, for the message AddMissingCharsToDebug
    // writes.
    if (!fMissingChars.Contains(code)) fMissingChars.Add(code);
    return AddFallback(code, aSmartChar, aLayer);
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer) {
    return AddGlyph(aGlyph, nullptr, aGlyph->FirstCodePoint(), true, aLayer);
}

// Picks the segment and appends the slot; the other Add methods for text end here. The last
// segment is used if it carries text and fits in layer, direction and script and does not end with
// a line break. Otherwise a new one is opened.
TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar,
                                       int32_t aOriginalCodepoint, bool aAllowGSUB,
                                       TBaseLayer* aLayer) {
    const TSlotCharacterInfo& info = CharacterInfo(aOriginalCodepoint);
    TBidiClass bidi = info.Mapping != nullptr ? info.Mapping->BidiClass : bcUnknown;
    // Unicode gives these digits a number class and no strong direction. Treated as left-to-right,
    // they leave a right-to-left segment and get one of their own.
    if (aOriginalCodepoint >= '0' && aOriginalCodepoint <= '9') bidi = bcLeftToRight;
    const TOpenTypeScriptTag script = info.Script;

    TScriptSegment* segment = nullptr;
    if (!fSegments.IsEmpty()) {
        TScriptSegment* last = fSegments.Last();
        if (!last->FeatureTagsOnly && LayerFits(*last, aLayer)) {
            // Consecutive characters mostly ask about the same script, so the last answer is kept
            // together with the script it was given for.
            if (last->Script() != fCheckedScript) {
                fCheckedScript = last->Script();
                fCheckedScriptRightToLeft = IsRightToLeftScript(fCheckedScript);
            }
            // The three empty branches leave segment null and so force a new one: for a
            // left-to-right character after a right-to-left script, for a right-to-left script
            // after left-to-right text, and for anything after a line break.
            if (bidi == bcLeftToRight && fCheckedScriptRightToLeft) {
            } else if (last->BidiClass() == bcLeftToRight && info.RightToLeftScript) {
            } else if (last->Count() > 0 && last->Items(last->Count() - 1)->IsNewLine()) {
            } else {
                // A segment that so far holds only blanks or punctuation takes on the script of
                // the first character that has one. An opening bracket before a Hebrew letter thus
                // ends up in one Hebrew segment with it.
                if (IsScriptKind(last->Script()) && !IsScriptKind(script))
                    last->UpdateScriptAndDirection(script, bidi);
                if (IsScriptKind(script) || script == last->Script()) segment = last;
            }
        }
    }
    if (segment == nullptr) {
        TScriptSegment* previous = fSegments.IsEmpty() ? nullptr : fSegments.Last();
        segment = NewSegment(script, bidi, aLayer);
        // Blanks that ended right-to-left text belong to the text that follows.
        if (segment->BidiClass() == bcLeftToRight && previous != nullptr) {
            while (previous->Count() > 0 &&
                   previous->Items(previous->Count() - 1)->OriginalCodepoint() == kSpace)
                segment->Slots().Add(previous->Slots().ExtractAt(previous->Count() - 1));
        }
    }
    TGlyphPositioning* slot = segment->Slots().Items(segment->Slots().Add(
        MakeSlot(*this, segment, aGlyph, aLayer, aSmartChar, aOriginalCodepoint, info)));
    slot->IncludeGSUB = aAllowGSUB;
    // Sets the direction used for choosing the segment, which for the ASCII digits differs from
    // the one the constructor read from the mapping.
    slot->SetBidiClass(bidi);
    return slot;
}

// Answers kept while a text is being added. They are not checked against the font again, so the
// font and its layers must not change as long as a TAddingText holds them.
struct TGlyphRun::TAddingCaches {
    // Whether FitLayer fits FitSegment.
    const TScriptSegment* FitSegment = nullptr;
    const TBaseLayer* FitLayer = nullptr;
    bool Fits = false;
    struct TGlyphEntry {
        // Marks an empty place. GlyphByCodepoint sends negative codes past the cache, so they
        // cannot match it.
        int32_t Codepoint = -1;
        bool Found = false;
        TGlyphContainer* Glyph = nullptr;
    };
    // By the code point's low bits.
    std::array<TGlyphEntry, 128> Glyphs;
    // By the glyph's index.
    std::array<TSlotLayer, 256> SlotLayers;
};

// Tells whether a slot at aLayer may join the segment. Only the last question is remembered, which
// is enough because a text asks about its last segment again and again.
bool TGlyphRun::LayerFits(const TScriptSegment& aSegment, const TBaseLayer* aLayer) {
    // A text added in one go asks with the same layer for every character.
    if (fAddingCaches != nullptr && fAddingCaches->FitSegment == &aSegment &&
        fAddingCaches->FitLayer == aLayer)
        return fAddingCaches->Fits;
    // The same master matches itself; other layers are compared.
    const bool fits = (aSegment.Layer() == aLayer && (aLayer == nullptr || aLayer->IsMaster())) ||
                      aSegment.LayerInstance().Matches(aLayer);
    if (fAddingCaches != nullptr) {
        fAddingCaches->FitSegment = &aSegment;
        fAddingCaches->FitLayer = aLayer;
        fAddingCaches->Fits = fits;
    }
    return fits;
}

TSlotLayer* TGlyphRun::KnownSlotLayer(const TGlyphContainer* aGlyph) {
    // Substitutions made outside the adding of text get no cache and look their layers up
    // themselves. The entry returned may belong to another glyph, so the caller has to compare
    // glyph and location.
    if (fAddingCaches == nullptr) return nullptr;
    // The glyphs of a text lie close together in the font.
    return &fAddingCaches->SlotLayers[size_t(aGlyph->GlyphIndex()) & 255];
}

// Scopes may nest: an inner one finds caches in place and creates none, so its end leaves the
// outer one's caches alone. The scope that made them takes them away again.
TGlyphRun::TAddingText::TAddingText(TGlyphRun& aRun) : fRun(aRun) {
    if (fRun.fAddingCaches != nullptr) return;
    // The character cache is checked against the Unicode data once here.
    fRun.CharacterInfos();
    fCaches = std::make_unique<TAddingCaches>();
    fRun.fAddingCaches = fCaches.get();
}

TGlyphRun::TAddingText::~TAddingText() {
    if (fCaches != nullptr && fRun.fAddingCaches == fCaches.get()) fRun.fAddingCaches = nullptr;
}

// Gives the font's answer and remembers it, including that a character is not there. Codes 128
// apart share a place, so 65 and 193 push each other out and are then simply asked for again.
bool TGlyphRun::GlyphByCodepoint(int32_t aCodepoint, TGlyphContainer*& aGlyph) {
    if (fAddingCaches == nullptr || aCodepoint < 0)
        return fFontContainer.GlyphByCodepoint(aCodepoint, aGlyph);
    auto& entry = fAddingCaches->Glyphs[size_t(aCodepoint) & 127];
    if (entry.Codepoint != aCodepoint) {
        entry.Found = fFontContainer.GlyphByCodepoint(aCodepoint, entry.Glyph);
        entry.Codepoint = aCodepoint;
    }
    aGlyph = entry.Glyph;
    return entry.Found;
}

void TGlyphRun::AddString(const QString& aText, TBaseLayer* aLayer) {
    // The font stays as it is while the text goes in: its characters' glyphs
    // are looked up once.
    const TAddingText adding(*this);
    // Working on UCS-4 makes a surrogate pair one character, so each step of the loop is a whole
    // code point.
    const QList<uint> text = aText.toUcs4();
    const bool symbol = fFontContainer.IsSymbol();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int32_t code = int32_t(text[i]);
        // A carriage return directly before a line feed is dropped, so the pair gives one line
        // break. One that stands alone goes on to AddChar.
        if (code == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        // A character the font has goes straight to its slot; AddChar decides
        // the rest.
        TGlyphContainer* glyph = nullptr;
        if (!symbol && code != '\t' && code != kLineFeed && code != 0 &&
            GlyphByCodepoint(code, glyph) && glyph != nullptr)
            AddGlyph(glyph, nullptr, code, true, aLayer);
        else
            AddChar(code, nullptr, aLayer);
    }
}

// Reads text with slash notation: two slashes give a slash, a slash and question mark the active
// glyph, and a slash with a name that glyph. If the font knows the name a, the text "/a\b" gives
// the glyph a and then the character b. The names newline and otsettings have their own meaning
// and are tested before the font's glyphs.
void TGlyphRun::AddText(const QString& aText, TGlyphContainer* aActiveGlyph, TBaseLayer* aLayer) {
    const TAddingText adding(*this);
    const QList<uint> text = aText.toUcs4();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char32_t c = text[i];
        if (c != '/') {
            if (c != 0) AddChar(int32_t(c), nullptr, aLayer);
            ++i;
            continue;
        }
        QString token;
        qsizetype j = i + 1;
        for (; j < n; ++j) {
            const char32_t t = text[j];
            // Control characters inside a name are passed over, so a line break in the middle does
            // not cut it short.
            if (t >= 0x01 && t <= 0x1F) continue;
            if (!IsTokenChar(t)) break;
            token += QChar(char16_t(t));
        }
        const char32_t ender = j < n ? char32_t(text[j]) : 0;
        if (token.isEmpty()) {
            if (ender == '?') {
                TGlyphContainer* glyph = aActiveGlyph != nullptr ? aActiveGlyph : FirstGlyph();
                if (glyph != nullptr) AddGlyph(glyph, aLayer);
                i = j + 1;
            } else if (ender == '/') {
                AddChar('/', nullptr, aLayer);
                i = j + 1;
            } else {
                AddChar('/', nullptr, aLayer);
                // Only the slash is used up. What follows is read again as ordinary text.
                i = i + 1;
            }
            continue;
        }
        if (token.startsWith(QLatin1String("otsettings"), Qt::CaseInsensitive)) {
            // Cuts off the ten letters of the keyword; the rest of the token holds the settings.
            AddSettingsSegment(token.mid(10));
            // One blank after the token belongs to it and does not show up in the text. Other
            // characters that end it are read as text.
            i = ender == ' ' ? j + 1 : j;
            continue;
        }
        if (token == QLatin1String("newline")) {
            AddChar(kLineFeed, nullptr, aLayer);
            i = ender == ' ' ? j + 1 : j;
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer.GlyphFromDefinition(token, glyph) && glyph != nullptr) {
            // A glyph with a character goes in by its code, so the rules of AddChar apply to it as
            // to typed text. One without gets -1, which ToText writes out by name again.
            const int32_t code = glyph->FirstCodePoint();
            if (code > 0)
                AddChar(code, nullptr, aLayer);
            else
                AddGlyph(glyph, nullptr, -1, true, aLayer);
            // The backslash only separates the name from the text behind it and is dropped. Other
            // characters that end a name, blanks included, stay.
            i = ender == '\\' ? j + 1 : j;
        } else {
            // Not a glyph: the slash and the token's characters are plain text.
            AddChar('/', nullptr, aLayer);
            i = i + 1;
        }
    }
}

TScriptSegment* TGlyphRun::NewSegment(const TOpenTypeScriptTag& aScript, TBidiClass aBidiClass,
                                      TBaseLayer* aLayer) {
    ++fLastInternalIndex;
    return fSegments.AddNew<TScriptSegment>(this, aScript, aBidiClass, aLayer);
}

// Adds a segment without slots that only carries feature settings; AddGlyph does not put text into
// it. Items begin with a plus or minus sign, and an equals sign at the very start also asks to
// clear the current settings. "=liga+smcp-kern" clears, includes liga and smcp and excludes kern.
void TGlyphRun::AddSettingsSegment(const QString& aText) {
    TOpenTypeScriptTag script("latn");
    TBidiClass bidi = bcLeftToRight;
    if (!fSegments.IsEmpty()) {
        script = fSegments.Last()->Script();
        bidi = fSegments.Last()->BidiClass();
    }
    TScriptSegment* segment = NewSegment(script, bidi, fFontContainer.LayerInstance().Layer());
    segment->FeatureTagsOnly = true;
    const QString settings = aText.trimmed();
    qsizetype pos = 0;
    bool first = true;
    while (pos < settings.size()) {
        const QChar sign = settings[pos++];
        qsizetype end = pos;
        while (end < settings.size() && settings[end] != '+' && settings[end] != '-')
            ++end;
        const QString item = settings.mid(pos, end - pos);
        pos = end;
        TOpenTypeFeatureTagRecList* list = nullptr;
        if (sign == '=' && first) {
            segment->ClearCurrentFeatureTags = true;
            list = &segment->FeatureTagsInclude();
        } else if (sign == '+') {
            list = &segment->FeatureTagsInclude();
        } else if (sign == '-') {
            list = &segment->FeatureTagsExclude();
        }
        first = false;
        // An item without a valid sign is dropped. In "liga+kern" the first letter is taken for a
        // sign, so only kern gets in.
        if (list == nullptr) continue;
        TOpenTypeTag tag;
        // This word is too long for a four-letter tag, so it is tested first and stored as a
        // marker of its own.
        if (item == QLatin1String("normalize"))
            list->AddFeature(TOpenTypeFeatureTagRec(kNormalizeFeatureMarker));
        else if (StrToTag(item, tag))
            list->AddFeature(TOpenTypeFeatureTagRec(tag));
    }
}

// Has to run after the text is in and before shaping. It starts the time budget, in milliseconds
// with the default clock, and gives segments without a concrete script the default one. FixBidi
// comes after that because it asks for the final script.
void TGlyphRun::Prepare(int32_t aTimeout) {
    fTimeout = aTimeout;
    fStartTime = fClock();
    if (IsScriptKind(fDefaultScript)) fDefaultScript = TOpenTypeScriptTag("latn");
    for (TScriptSegment* segment : fSegments) {
        if (IsScriptKind(segment->Script())) segment->SetScript(fDefaultScript);
        segment->FixBidi();
    }
}

// A limit below 1 means no limit, and then the clock is not read. With 500 the time is up from 501
// on, not at 500 itself.
bool TGlyphRun::OutOfTime() const {
    return fTimeout >= 1 && fClock() - fStartTime > fTimeout;
}

// Adds one slot per entry and returns that of the current entry, or null if there is none.
TGlyphPositioning* TGlyphRun::AddSmartText(TSmartText& aSmartText, TBaseLayer* aLayer) {
    const TAddingText adding(*this);
    TGlyphPositioning* result = nullptr;
    for (qsizetype i = 0; i < aSmartText.Count(); ++i) {
        TSmartChar* entry = aSmartText.Items(i);
        const bool current = i == aSmartText.Current();
        TGlyphPositioning* slot = AddSmartChar(aSmartText, entry, entry, current, aLayer);
        // An entry that cannot be shown, such as an empty one or an unknown glyph name, still gets
        // the first glyph as its slot, so it stays linked to something visible.
        if (slot == nullptr) slot = AddFallback(-1, entry, aLayer);
        if (current && slot != nullptr) {
            slot->IsCurrent = true;
            result = slot;
        }
    }
    return result;
}

// aChar tells what to show and aLink which entry the slot belongs to. The two differ only when a
// placeholder shows the current entry's glyph.
TGlyphPositioning* TGlyphRun::AddSmartChar(TSmartText& aSmartText, TSmartChar* aChar,
                                           TSmartChar* aLink, bool aCurrent, TBaseLayer* aLayer) {
    switch (aChar->CharType()) {
        case ctChar: {
            TGlyphPositioning* slot = AddChar(aChar->CodePoint(), aLink, aLayer);
            // The slot of the current entry is kept out of the substitution steps that respect
            // IncludeGSUB, so it goes on showing its own glyph.
            if (slot != nullptr && aCurrent) slot->IncludeGSUB = false;
            return slot;
        }
        case ctGlyph: {
            TGlyphContainer* glyph = nullptr;
            if (!fFontContainer.GlyphFromDefinition(aChar->GlyphName(), glyph) || glyph == nullptr)
                return nullptr;
            return AddGlyph(glyph, aLink, glyph->PreferredCodePoint(), !aCurrent, aLayer);
        }
        case ctNewline:
            return AddChar(kLineFeed, aLink, aLayer);
        case ctPlaceholder: {
            // A placeholder shows the current entry's glyph, linked to itself.
            TSmartChar* currentChar = aSmartText.CurrentChar();
            // The call below passes the placeholder as the link, so aChar differs from aLink
            // there. Together with refusing a current entry that is itself a placeholder, this
            // keeps the nesting to one level.
            if (aCurrent || aChar != aLink || currentChar == nullptr ||
                currentChar->CharType() == ctPlaceholder)
                return nullptr;
            return AddSmartChar(aSmartText, currentChar, aChar, false, aLayer);
        }
        case ctEmpty:
            break;
    }
    return nullptr;
}

// Setting 0 gives the digits one common width, setting 2 takes back their advance changes, and
// other settings do nothing. Setting 2 sets XAdvance to 0, so it drops kerning on digits as well.
void TGlyphRun::TabularFigures(int32_t aSetting, double aUpemPerc) {
    if (aSetting == 2) {
        for (TScriptSegment* segment : fSegments)
            for (TGlyphPositioning* slot : *segment)
                if (IsDigit(slot->OriginalCodepoint())) slot->XAdvance = 0;
        return;
    }
    if (aSetting != 0) return;
    TBaseLayer* layer = fFontContainer.LayerInstance().Layer();
    double total = 0;
    int32_t count = 0;
    for (int32_t code = '0'; code <= '9'; ++code) {
        TGlyphContainer* glyph = nullptr;
        if (!fFontContainer.GlyphByCodepoint(code, glyph) || glyph == nullptr) continue;
        // The instance has to live as long as its layer is being measured, since the layer may be
        // its own.
        const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(layer);
        if (instance == nullptr || instance->Layer() == nullptr) continue;
        total += InkWidth(*instance->Layer());
        ++count;
    }
    // Without a measured digit there is no mean to work with, and the division below would have
    // nothing to divide by.
    if (count == 0) return;
    // The mean ink width grows by five percent and by the share given: a mean of 500 with an
    // aUpemPerc of 0 gives 525.
    const int32_t width = int32_t(Round(total / count * 1.05 * (1 + aUpemPerc)));
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            if (!IsDigit(slot->OriginalCodepoint()) || slot->Layer() == nullptr) continue;
            const int32_t ink = int32_t(Round(InkWidth(*slot->Layer())));
            // The advance is corrected by the difference, so kerning already in XAdvance stays.
            // The placement is set anew to centre the ink. For a width of 525, an advance of 560,
            // an ink of 485 and a bearing of 30, the advance changes by -35 and the placement is
            // 20 - 30 = -10.
            slot->XAdvance = int16_t(slot->XAdvance + width - slot->AdvanceWidth());
            slot->XPlacementVal =
                int16_t((width - ink) / 2 - slot->Layer()->Metrics()->IntValueLSB());
        }
    }
}

// Works on a copy, so the message lists the characters by code point while the run keeps them in
// the order they were met.
void TGlyphRun::AddMissingCharsToDebug() {
    if (fMissingChars.Count() == 0) return;
    std::vector<int32_t> codes;
    for (qsizetype i = 0; i < fMissingChars.Count(); ++i)
        codes.push_back(fMissingChars[i]);
    std::sort(codes.begin(), codes.end());
    QString text = QStringLiteral("Missing characters: ");
    for (const int32_t code : codes)
        text += '/' + DefaultGlyphName(code);
    fDebugRoot->StoreInformation(text, dmtPlain, true);
}

void TGlyphRun::StoreExtendedGlyphInfo() {
    for (TScriptSegment* segment : fSegments) {
        if (segment->DebugData() == nullptr) continue;
        for (qsizetype i = 0; i < segment->Count(); ++i) {
            const TGlyphPositioning* slot = segment->Items(i);
            segment->DebugData()->StoreRootPlain(
                Format(QStringLiteral("%d %s"), {int32_t(i), slot->ExtendedGlyphInfo()}));
            segment->DebugData()->StoreRootPlain(
                Format(QStringLiteral("LigatureIndex: %d ComponentIndex: %d"),
                       {slot->LigatureIndex, slot->ComponentIndex}));
        }
    }
}

TGlyphPositioning* TGlyphRun::GetCurrent() const {
    for (TScriptSegment* segment : fSegments)
        for (TGlyphPositioning* slot : *segment)
            if (slot->IsCurrent) return slot;
    return nullptr;
}

QString TGlyphRun::ToText() const {
    QString result;
    bool openName = false;
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            const int32_t code = slot->OriginalCodepoint();
            QString text;
            if (code >= 1) {
                text = code == '/' ? QStringLiteral("//")
                                   : CodepointToDisplayString(fFontContainer.IsSymbol(), code);
            }
            // A name followed by a character the reader would take into it (or skip
            // inside it) is closed with the terminator the reader consumes.
            if (openName && !text.isEmpty() && text[0].unicode() >= 0x01 &&
                text[0].unicode() <= 0x7E && text[0] != '/')
                result += '\\';
            openName = code < 1;
            result += code >= 1 ? text : QStringLiteral("/") + slot->Glyph()->Name();
        }
    }
    return result;
}

// Switches slots over instead of uniting the lists: a slot in both lists leaves this one, and a
// slot only in the other joins it. The list a, b merged with b, c gives a, c.
void TGlyphPositioningList::Merge(const TGlyphPositioningList& aOtherList) {
    for (TGlyphPositioning* slot : aOtherList) {
        const qsizetype index = indexOf(slot);
        if (index >= 0)
            removeAt(index);
        else
            append(slot);
    }
}

}  // namespace qm
