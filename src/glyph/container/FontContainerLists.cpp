// The font's character map side, the deletion protocol, colour palettes and
// layers, variation bookkeeping and variation sequences.
#include <algorithm>

#include "core/PerformanceManager.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNameRanges.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "outline/SelectionLists.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

// --- character map ----------------------------------------------------------

void TFontContainer::AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex) {
    fCharacters->Add(aCodepoint, aGlyphIndex);
}

// Each code point becomes a mapping of its own to the same glyph index, so one glyph can serve
// several characters.
void TFontContainer::AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex) {
    for (int32_t cp : aCodepoints)
        AddCharacter(cp, aGlyphIndex);
}

// Adds a glyph, names it, gives it a first type and width, then maps the code point to it. In a
// symbol font the name is built from the code itself: 0x41 gives "u0041" and 0x1F600 gives
// "u1F600", because padding to four digits does not cut longer numbers.
TGlyphContainer* TFontContainer::AddCharacterEx(int32_t aCodepoint) {
    TGlyphContainer* glyph = AddGlyph();
    if (fIsSymbol)
        glyph->SetName(u'u' + QString::number(aCodepoint, 16).toUpper().rightJustified(4, u'0'));
    else {
        glyph->SetName(DefaultGlyphNameEx(aCodepoint, QString()));
        const TUnicodeMapping* info =
            UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aCodepoint) : nullptr;
        // Without Unicode data for the code point the new glyph keeps the type and width that
        // AddGlyph gave it.
        if (info != nullptr) {
            if (info->GeneralCategory == gcNonspacingMark)
                glyph->SetOTType(gotMark);
            else {
                glyph->SetOTType(gotBase);
                // The starting advance width is 0.6 em, so 600 units in a font of 1000 units per
                // em. A nonspacing mark skips this step.
                glyph->DefaultMetrics()->InitAW(Round(fGlobalMetrics->UnitsPerEm() * 0.6));
            }
        }
    }
    // The mapping uses the last index, which relies on AddGlyph having put the new glyph at the
    // end of the list.
    AddCharacter(aCodepoint, int32_t(Count() - 1));
    return glyph;
}

// Takes the mapping out of the character list but does not destroy it: ownership passes to
// fDeletedCharacters, so pointers to it held elsewhere stay valid until that list is freed.
void TFontContainer::RemoveCharacter(TCharacterContainer* aCharacterContainer) {
    // Outside a bracket there is no list to park the mapping in; it gets a
    // fresh one that the next outermost EndUpdate frees.
    if (!CheckCondition(fDeletedCharacters != nullptr,
                        QStringLiteral("RemoveCharacter outside begin-end-updates!")) &&
        fDeletedCharacters == nullptr)
        fDeletedCharacters = std::make_unique<TObjectList<TCharacterContainer>>();
    std::unique_ptr<TCharacterContainer> owned = fCharacters->Extract(aCharacterContainer);
    // If the character list hands nothing back, there is nothing to park and the call ends here.
    if (owned == nullptr) return;
    // A parked mapping no longer stands for a character, so its code point is set to -1.
    owned->SetCodepoint(-1);
    fDeletedCharacters->Add(std::move(owned));
}

void TFontContainer::DeleteCharactersByCodepoint(const TIntegerList& aCodepoints) {
    static const QString kTimer = QStringLiteral("TCharacterList.DeleteByCodepoint");
    const TPerformanceTimerScope timer(kTimer);
    // Every code point is searched afresh, since each removal shifts the indexes behind it. Code
    // points without a mapping are skipped.
    for (int32_t cp : aCodepoints) {
        qsizetype index = 0;
        if (fCharacters->Find(cp, index)) RemoveCharacter(fCharacters->Items(index));
    }
}

void TFontContainer::DeleteByGlyph(TGlyphContainer* aGlyph) {
    static const QString kTimer = QStringLiteral("TFontContainerList.DeleteByGlyph");
    const TPerformanceTimerScope timer(kTimer);
    // Mappings are marked first and deleted together after the loop, so the list does not shrink
    // while it is being walked.
    for (TCharacterContainer* character : *fCharacters)
        if (character->Glyph() == aGlyph) character->MarkForDeletion();
    // The glyph's own list of code points must be emptied too, or it would still name characters
    // that no longer lead to it.
    aGlyph->CodePoints().Clear();
    fCharacters->DeleteMarkedForDeletion();
}

// On failure aGlyph is null and the result false. Indexes are brought up to date before the
// search, so this lookup can change the container's state and is not const.
bool TFontContainer::GlyphByCodepoint(int32_t aCodePoint, TGlyphContainer*& aGlyph) {
    aGlyph = nullptr;
    UpdateIndexes();
    qsizetype index = 0;
    if (!fCharacters->Find(aCodePoint, index)) return false;
    aGlyph = fCharacters->Items(index)->Glyph();
    return true;
}

int32_t TFontContainer::GlyphIndexByCodepoint(int32_t aCodepoint) {
    TGlyphContainer* glyph = nullptr;
    return GlyphByCodepoint(aCodepoint, glyph) ? glyph->GlyphIndex() : -1;
}

bool TFontContainer::GlyphByName(const QString& aName, TGlyphContainer*& aGlyph) {
    return GlyphByNameEx(aName, nullptr, aGlyph);
}

// Finds a glyph by its trimmed name; an empty name finds nothing. Inside a fast search bracket the
// answer comes from the dictionary, outside it from a scan over all glyphs that passes over
// aCurrentGlyph, which lets a caller ask whether another glyph has the name.
bool TFontContainer::GlyphByNameEx(const QString& aName, const TGlyphContainer* aCurrentGlyph,
                                   TGlyphContainer*& aGlyph) {
    aGlyph = nullptr;
    const QString name = Trim(aName);
    if (name.isEmpty()) return false;
    UpdateIndexes();
    if (fFastGlyphNameSearchCount > 0) {
        // A bracket opened with BeginFastGlyphNameSearchUnrenamed builds its dictionary here, at
        // the first lookup, so a bracket without lookups costs nothing.
        if (fGlyphNameDictionaryPending) FillGlyphNameDictionary();
        aGlyph = fGlyphNameSearcher2.value(name, nullptr);
        return aGlyph != nullptr;
    }
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph != aCurrentGlyph && glyph->Name() == name) {
            aGlyph = glyph;
            return true;
        }
    return false;
}

int32_t TFontContainer::GlyphIndexByName(const QString& aName) {
    TGlyphContainer* glyph = nullptr;
    return GlyphByName(aName, glyph) ? glyph->GlyphIndex() : -1;
}

namespace {

// Decimal, or hexadecimal after "$", "x", "X", "0x" or "0X", with an optional sign;
// -1 for anything else or a negative value.
int64_t DefinitionNumber(const QString& aText) {
    QString text = aText;
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X')) {
        base = 16;
        text = text.mid(1);
    }
    // A sign or prefix with no digits after it, such as "$" or "-", is no number.
    if (text.isEmpty()) return -1;
    // The digits are checked by hand because toLongLong would also accept a further sign, spaces
    // or a second "0x". So "+-5" and "x0x41" are refused.
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) &&
            !(base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))))
            return -1;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    // "-0" yields 0, while "-5" and "0x80000000" yield -1; the upper limit makes the later cast to
    // int32_t lossless.
    if (!ok || negative || value > 0x7FFFFFFF) return negative && ok && value == 0 ? 0 : -1;
    return value;
}

int64_t HexCodepoint(const QString& aDigits) {
    bool ok = false;
    const qlonglong value = aDigits.toLongLong(&ok, 16);
    // toLongLong tolerates a leading sign or space, which must not pass as part of a glyph name:
    // "uni+041" ends as -1.
    for (QChar c : aDigits)
        if (!c.isLetterOrNumber() || c.unicode() >= 128) return -1;
    return ok ? value : -1;
}

}  // namespace

// Resolves a text to a glyph by trying readings in turn, and the first that gives a code point
// wins: an existing glyph name, a known glyph name's code point, a number, "uni" with four hex
// digits, then "u" with four to six. With no earlier match, "65" and "uni0041" both lead to the
// glyph of code point 65, and "u1F600" to that of 0x1F600. A valid code point that the font does
// not map still returns false.
bool TFontContainer::GlyphFromDefinition(const QString& aText, TGlyphContainer*& aGlyph) {
    aGlyph = nullptr;
    const QString text = Trim(aText);
    if (text.isEmpty()) return false;
    // Names in the font go first, so a glyph that is really called "65" is found before the text
    // is read as a number.
    if (GlyphByName(text, aGlyph)) return true;
    int64_t c = GlyphNameToCodepoint(text);
    if (c < 0) c = CodepointForGlyphName(text);
    if (c < 0) c = DefinitionNumber(text);
    if (c < 0 && text.startsWith(QStringLiteral("uni")) && text.size() == 7)
        c = HexCodepoint(text.mid(3));
    if (c < 0 && text.startsWith(u'u') && text.size() >= 5 && text.size() <= 7)
        c = HexCodepoint(text.mid(1));
    if (c >= 0 && IsValidCodepoint(c)) GlyphByCodepoint(int32_t(c), aGlyph);
    return aGlyph != nullptr;
}

void TFontContainer::FillGlyphNameDictionary() {
    // The pending flag is dropped with the refill, so later lookups in the same bracket use this
    // dictionary as it stands.
    fGlyphNameDictionaryPending = false;
    fGlyphNameSearcher2.clear();
    fGlyphNameSearcher2.reserve(fGlyphs.Count());
    // The first glyph of a name wins; a slot is looked up once per glyph.
    for (TGlyphContainer* glyph : fGlyphs) {
        // The subscript inserts a null pointer for a name not seen before, so null here means that
        // no earlier glyph has taken the name. The dictionary holds plain pointers and does not
        // own the glyphs.
        TGlyphContainer*& slot = fGlyphNameSearcher2[glyph->Name()];
        if (slot == nullptr) slot = glyph;
    }
}

// Brackets nest through the counter, and each call needs its own EndFastGlyphNameSearch. An inner
// call refills the dictionary only while it is still pending; one that is already built is kept.
void TFontContainer::BeginFastGlyphNameSearch() {
    // An inner bracket that may rename glyphs takes the names as they are now.
    if (fFastGlyphNameSearchCount++ == 0 || fGlyphNameDictionaryPending) FillGlyphNameDictionary();
}

// For callers that leave glyph names alone: the outermost bracket only notes that a dictionary is
// wanted, and the first lookup fills it.
void TFontContainer::BeginFastGlyphNameSearchUnrenamed() {
    if (fFastGlyphNameSearchCount++ == 0) fGlyphNameDictionaryPending = true;
}

void TFontContainer::EndFastGlyphNameSearch() {
    // An end without a matching begin is ignored, which keeps the counter from dropping below
    // zero.
    if (fFastGlyphNameSearchCount == 0) return;
    if (--fFastGlyphNameSearchCount == 0) {
        fGlyphNameSearcher2.clear();
        fGlyphNameDictionaryPending = false;
    }
}

TCharacterContainer* TFontContainer::FindCharacter(int32_t aCodepoint) {
    qsizetype index = 0;
    return fCharacters->Find(aCodepoint, index) ? fCharacters->Items(index) : nullptr;
}

// Returns the index of the code point or, if it is not mapped, a neighbour chosen by aMode. This
// relies on Find leaving the insertion position in index on a miss. With code points 65, 70 and
// 80, a search for 72 leaves 2: mode 1 returns 2 (code point 80), mode 0 returns 1 (code point
// 70), other modes return -1. Mode 1 can return the list's count when all code points are lower,
// so check the result before using it.
qsizetype TFontContainer::FindCharacterIndex(int32_t aCodepoint, int32_t aMode) {
    qsizetype index = 0;
    if (fCharacters->Find(aCodepoint, index)) return index;
    if (aMode == 1) return index;
    if (aMode == 0) return index - 1 >= 0 ? index - 1 : -1;
    return -1;
}

// Counts the mappings between two code points, both included, and can collect them. The collected
// list is appended to, not cleared, and takes defined and undefined characters alike. A symbol
// font gives the untouched default result.
TCharRangeInfo TFontContainer::GetCharacterRangeEx(int32_t aCodepointStart, int32_t aCodepointEnd,
                                                   TCharacterRange* aCharacterRange) {
    TCharRangeInfo result;
    if (fIsSymbol) return result;
    // The start is rounded up to the next mapped code point and the end down to the previous one.
    // Code points below 32 do not count.
    const qsizetype first = FindCharacterIndex(std::max(aCodepointStart, 32), 1);
    const qsizetype last = FindCharacterIndex(aCodepointEnd, 0);
    // When no mapping lies in the range, the rounded ends cross. With 65, 70 and 80 mapped, the
    // range 71 to 75 gives first 2 and last 1.
    if (first < 0 || last < first) return result;
    for (qsizetype i = first; i <= last && i < fCharacters->Count(); ++i) {
        TCharacterContainer* character = fCharacters->Items(i);
        if (character->IsUndefined())
            ++result.CountUndefined;
        else
            ++result.CountDefined;
        if (aCharacterRange != nullptr) aCharacterRange->push_back(character);
    }
    return result;
}

int32_t TFontContainer::GetCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd,
                                          TCharacterRange* aCharacterRange) {
    return GetCharacterRangeEx(aCodepointStart, aCodepointEnd, aCharacterRange).CountDefined;
}

int32_t TFontContainer::CharacterRangeCount(int32_t aCodepointStart, int32_t aCodepointEnd) {
    return GetCharacterRange(aCodepointStart, aCodepointEnd, nullptr);
}

// One percent coverage is enough: a range of 256 code points has a threshold of 2.56, so three
// defined characters are needed. The size is computed in 64 bits so that a wide range cannot
// overflow.
bool TFontContainer::SupportsCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd) {
    return CharacterRangeCount(aCodepointStart, aCodepointEnd) >=
           (int64_t(aCodepointEnd) - aCodepointStart + 1) * 0.01;
}

// Switches between symbol and Unicode encoding and converts every mapping in place. A code without
// a counterpart, shown by a result of 0 or less, loses its mapping. As that goes through
// RemoveCharacter, call this inside an update bracket.
void TFontContainer::SetIsSymbol(bool aValue) {
    if (aValue == fIsSymbol) return;
    fIsSymbol = aValue;
    fHaveGlyphIndexesChanged = true;
    // Walking backwards keeps the remaining indexes right when RemoveCharacter takes an entry out.
    for (qsizetype i = fCharacters->Count() - 1; i >= 0; --i) {
        TCharacterContainer* character = fCharacters->Items(i);
        const int32_t old = int32_t(character->Codepoint());
        const int32_t converted = aValue ? UnicodeToSymbolCode(old) : SymbolCodeToUnicode(old);
        if (converted <= 0)
            RemoveCharacter(character);
        else
            character->SetCodepoint(converted);
    }
    fHaveEncodingChanged = true;
    // The codes were changed in place, so the old sort order may no longer hold and must be given
    // up before duplicates are looked for. Duplicates can arise when two old codes convert to the
    // same new one.
    fCharacters->MarkUnsorted();
    fCharacters->RemoveDuplicates();
}

// Converts the mappings and then gives each instance the same new panose and family class. These
// are written even if the font was already a symbol font, since only SetIsSymbol returns early.
void TFontContainer::ConvertToSymbolEx() {
    SetIsSymbol(true);
    TPanose panose;
    panose.FamilyType = 5;
    panose.Weight = 1;
    panose.Contrast = 1;
    for (TVarInstance* instance : *fVarInstances) {
        instance->SetPanose(panose);
        instance->SetFamilyClass(0x0C00);
    }
    // The character ranges are calculated last, as they must follow the converted code points.
    AutoCalcCharRanges();
}

// Counterpart of ConvertToSymbolEx. It writes fixed values too, so the panose and family class an
// instance had before a conversion to symbol do not come back.
void TFontContainer::ConvertToUnicodeEx() {
    SetIsSymbol(false);
    TPanose panose;
    panose.FamilyType = 2;
    for (TVarInstance* instance : *fVarInstances) {
        instance->SetPanose(panose);
        instance->SetFamilyClass(0);
    }
    AutoCalcCharRanges();
}

// --- deletion protocol and housekeeping -------------------------------------

void TFontContainer::RemoveDeletedGlyphsFromColor() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->RemoveDeletedGlyphsFromColor();
}

void TFontContainer::PrepareForGlyphDeletion() {
    fFeatureSet->PrepareForGlyphDeletion();
}

// Gathers glyphs waiting for deletion at the end of the list, while the others keep their order.
// With B and D marked, A B C D becomes A C D B.
void TFontContainer::MoveGlyphsMarkedForDeletion() {
    // Moving an entry to the end shifts only the entries above it, so going downwards visits each
    // glyph once. Going upwards would skip the glyph that slides into the freed place.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->States().Contains(gsDeletePending)) {
            fGlyphs.Move(i, Count() - 1);
            fDirtyGlyphIndexes = true;
        }
}

// Second half of a deletion, run once the undo data has been saved: marked glyphs move to the end,
// glyphs that stored undo data are told so, references to marked glyphs are dropped and the
// indexes are renewed.
void TFontContainer::DataForUndoStored() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        // The pointer is fetched before the move, because afterwards Items(i) may be a different
        // glyph.
        TGlyphContainer* glyph = Items(i);
        if (glyph->States().Contains(gsDeletePending)) {
            fGlyphs.Move(i, Count() - 1);
            fDirtyGlyphIndexes = true;
        }
        if (glyph->States().Contains(gsStoreDataForUndo)) glyph->DataForUndoStored();
    }
    DeleteMarkedGlyphs();
    UpdateIndexes();
}

// Passes the deletion on to the character map, the features and the variation sequences, which
// refer to glyphs. The glyph list itself is not touched here.
void TFontContainer::DeleteMarkedGlyphs() {
    fCharacters->DeleteMarkedGlyphs();
    fFeatureSet->DeleteMarkedGlyphs();
    fUniVarSequences->DeleteMarkedGlyphs();
}

// Keeps the glyphs that MarkGeneric flags for this layer and deletes the rest. Either way out
// calls EndUpdate, so the bracket stays balanced if something throws.
void TFontContainer::RemoveGlyphsWithoutLayer(const TBaseLayer* aLayer) {
    BeginUpdate();
    try {
        for (TGlyphContainer* glyph : fGlyphs)
            if (glyph->Layers().FindByLayer(aLayer) != nullptr) glyph->MarkGeneric(aLayer);
        // Marking is complete before this pass reads gsGeneric, so the flag counts whichever
        // glyph's turn set it.
        for (TGlyphContainer* glyph : fGlyphs)
            if (!glyph->States().Contains(gsGeneric)) glyph->MarkForDeletion();
        // Colour layers and features deal with the marked glyphs first; DataForUndoStored comes
        // last because it moves those glyphs and drops the references to them.
        RemoveDeletedGlyphsFromColor();
        PrepareForGlyphDeletion();
        DataForUndoStored();
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

void TFontContainer::ClearValidationIssues() {
    fHaveValidationChanged = true;
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->SetHasValidationIssues(false);
}

void TFontContainer::ClearAnchorSelections() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->AnchorSelection().Clear();
}

// Builds a glyph from a ligature definition. With aNew a glyph is inserted at aIndex and named;
// otherwise the glyph already there is used, and its default outline is emptied and composed
// again.
TGlyphContainer* TFontContainer::DoAddGlyphByDefinition(const QString& aDefinition,
                                                        qsizetype aIndex, bool aNew) {
    const TLigatureDefinition definition(aDefinition);
    TGlyphContainer* glyph = nullptr;
    if (aNew) {
        glyph = InsertGlyph(aIndex);
        glyph->SetName(definition.GlyphName());
        if (!definition.Components().isEmpty()) glyph->SetAutoAttach(true);
        const int32_t codepoint =
            GlyphNames != nullptr ? GlyphNames->GetUnicodeValue(definition.GlyphName()) : -1;
        TGlyphContainer* mapped = nullptr;
        // The code point is taken only if no glyph has it yet, so an existing mapping is not
        // redirected to the new glyph.
        if (codepoint >= 0 && !GlyphByCodepoint(codepoint, mapped)) {
            glyph->SetName(DefaultGlyphNameEx(codepoint, definition.GlyphName()));
            AddCharacter(codepoint, int32_t(aIndex));
        }
    } else {
        glyph = Items(aIndex);
    }
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    if (layer != nullptr) {
        TOutlineBase* outline = layer->Outline();
        outline->Elements().Clear();
        bool components = false;
        for (const QString& part : definition.Components()) {
            TGlyphContainer* member = nullptr;
            // A component that cannot be resolved is left out, and the glyph is built from the
            // others.
            if (GlyphFromDefinition(part, member) && member != nullptr) {
                outline->AddGlyphMember(member);
                components = true;
            }
        }
        outline->Changed();
        // Type and member positions depend on the components, so they are worked out only after at
        // least one has been added.
        if (components) {
            glyph->SetOTType2BasedOnCompositeMembers();
            glyph->DoPositionGlyphMembers();
        }
    }
    TOutlineBase* main = glyph->MainOutline();
    // A glyph with no components, whether none were given or none resolved, has nothing to take a
    // width from. As a base or ligature it gets 0.8 em: 800 units at 1000 units per em, 1638 at
    // 2048.
    if (main != nullptr && main->Components().Count() == 0) {
        glyph->InitOTTypeCalc(true);
        const TGlyphOpenTypeType type = glyph->OTTypeUsed();
        if ((type == gotBase || type == gotLigature) && glyph->DefaultMetrics() != nullptr)
            glyph->DefaultMetrics()->InitAW(Round(fGlobalMetrics->UnitsPerEm() * 0.8));
    }
    return glyph;
}

// Counts the lines that do not fit the caller's wish. With aKeepMissing true these are the names
// the font lacks, with false the names it already has; a line without a glyph name counts in both
// cases.
int32_t TFontContainer::CheckGlyphDefinitions(QStringList& aStrings, bool aUpdateInput,
                                              bool aKeepMissing, bool aRanges) {
    QStringList lines;
    if (aRanges) {
        const bool whole = ExpandGlyphNameRanges(aStrings, lines);
        // The caller's list is rewritten only if the ranges did not expand fully, and then becomes
        // a single string made from the expanded names.
        if (!whole && aUpdateInput) aStrings = QStringList{CompressGlyphNameList(lines)};
    } else {
        lines = aStrings;
    }
    int32_t result = 0;
    for (const QString& line : lines) {
        const QString name = TLigatureDefinition(line).GlyphName();
        if (name.isEmpty()) {
            ++result;
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        if (GlyphByName(name, glyph) != aKeepMissing) ++result;
    }
    return result;
}

void TFontContainer::ClearFlags(TGlyphContainerFlags aFlags) {
    // An empty set means all flags, not none: each glyph then clears everything instead of only
    // the flags given.
    for (TGlyphContainer* glyph : fGlyphs)
        if (aFlags.IsEmpty())
            glyph->ClearFlags();
        else
            glyph->DoFlagChange({}, aFlags);
}

void TFontContainer::ClearReferences() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ClearReferences();
}

void TFontContainer::UpdateGlyphMemberFlags() {
    // Clearing is a separate pass over all glyphs, so it cannot wipe a flag that the next loop
    // sets on another glyph.
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->DoFlagChange({}, {gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS});
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->UpdateGlyphMemberFlags();
    // The sequences set gfUVS last, since the first pass has removed it from every glyph.
    for (TUniVarSequence* sequence : *fUniVarSequences)
        sequence->Glyph->DoFlagChange({gfUVS}, {});
}

void TFontContainer::UpdateUsageFlags(bool aRecalcOTType) {
    fFeatureSet->MarkGlyphFlags(aRecalcOTType);
    UpdateGlyphMemberFlags();
}

// --- change hooks -----------------------------------------------------------

void TFontContainer::OpenTypeFeaturesChanged() {
    fHaveOpenTypeFeaturesChanged = true;
    AxesChanged();
}

void TFontContainer::AxesChanged() {
    fHaveAxesChanged = true;
    InvalidateVariations();
    UpdateAxesValues();
}

void TFontContainer::MastersChanged() {
    fHaveMastersChanged = true;
    // The layer shown may belong to a master that is gone, so the view returns to the default
    // master.
    fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
    InvalidateVariations();
    UpdateAxesValues();
}

// Moving a master changes ranges and interpolated results but not the set of masters, so the
// current layer stays selected.
void TFontContainer::MastersLocationChanged() {
    InvalidateVariations();
    UpdateAxesValues();
}

void TFontContainer::InvalidateVariations() {
    fFontMasters->InvalidateInstance();
    for (TGlyphContainer* glyph : fGlyphs) {
        glyph->Layers().InvalidateInstance();
        glyph->Layers().InvalidateCompatibility();
    }
}

// Recomputes the range of each used axis from its value maps, the master locations and the feature
// variation conditions. Masters at 400 and 700 with a condition from 300 to 650 give a range of
// 300 to 700. If nothing supplies a value, the old range stays.
void TFontContainer::UpdateAxesValues() {
    fVariationAxes->RebuildIds();
    for (TVariationAxis* axis : *fVariationAxes) {
        if (!axis->axisUsed) continue;
        bool first = true;
        const auto widen = [&](double aValue) {
            // The first value replaces the old range instead of widening it; otherwise a range
            // could grow but not shrink.
            if (first) {
                axis->minValue = axis->maxValue = aValue;
                first = false;
            } else {
                axis->minValue = std::min(axis->minValue, aValue);
                axis->maxValue = std::max(axis->maxValue, aValue);
            }
        };
        if (axis->AxisValueMaps.Count() > 0) {
            // Only the two end entries are read, so the maps must be ordered by fromCoordinate.
            widen(axis->AxisValueMaps.First().fromCoordinate);
            widen(axis->AxisValueMaps.Last().fromCoordinate);
        }
        const int32_t location = axis->LocationIndex();
        for (TFontMaster* master : *fFontMasters) {
            // A master without a coordinate for this axis adds nothing to its range.
            if (location < 0 || location >= master->Coordinates().Count()) continue;
            // Master coordinates are in design space while the axis limits are in user units, so
            // they are converted before being compared.
            const double user = axis->DesignSpaceToUser(master->Coordinates().Items(location));
            widen(user);
            if (master == fFontMasters->DefaultMaster()) axis->defaultValue = user;
        }
        for (const TOpenTypeFeatureVariation* variation : fFeatureSet->Variations())
            if (const TVarCondition* c = variation->Conditions().FindByAxis(axis)) {
                widen(c->Min());
                widen(c->Max());
            }
    }
    // The tuples are recalculated only after all axes have their new limits and defaults.
    for (TFontMaster* master : *fFontMasters)
        master->RecalcTuple();
}

// --- colour -----------------------------------------------------------------

void TFontContainer::InitPalette() {
    // ResetPaletteSelection reads palette 0, so a font without palettes must get one first.
    if (fPalettes->Count() == 0) AddDefaultPalette();
    ResetPaletteSelection();
}

void TFontContainer::ResetPaletteSelection() {
    fColorPaletteIndex = 0;
    fColorPaletteEntryIndex = fPalettes->Items(0)->FindClosestColor(0xFF0000FF);
}

// A stored index can outlive its palette; the getter then resets it to 0, which is why it is not
// const.
int32_t TFontContainer::ColorPaletteIndex() {
    if (!fPalettes->ValidIndex(fColorPaletteIndex)) fColorPaletteIndex = 0;
    return fColorPaletteIndex;
}

// The value is stored unchecked; ColorPaletteIndex falls back to 0 if it names no palette.
void TFontContainer::SetColorPaletteIndex(int32_t aValue) {
    if (aValue == fColorPaletteIndex) return;
    BeginUpdate();
    fColorPaletteIndex = aValue;
    FontSettingsChanged();
    EndUpdate(true);
}

int32_t TFontContainer::ColorPaletteEntryIndex() {
    if (!fPalettes->ValidEntryIndex(fColorPaletteEntryIndex)) fColorPaletteEntryIndex = 0;
    return fColorPaletteEntryIndex;
}

void TFontContainer::SetColorPaletteEntryIndex(int32_t aValue) {
    fColorPaletteEntryIndex = aValue;
}

int32_t TFontContainer::PaletteColorsCount() const {
    // The first palette speaks for all: InsertPaletteColor and DeletePaletteColor change every
    // palette alike to keep their lengths equal.
    return fPalettes->Count() > 0 ? int32_t(fPalettes->First()->Count()) : 0;
}

// The foreground entry is valid although it lies outside the palette's own colours.
bool TFontContainer::ValidPaletteId(int32_t aPaletteIndex) const {
    return (aPaletteIndex >= 0 && aPaletteIndex < PaletteColorsCount()) ||
           aPaletteIndex == kForegroundPaletteEntry;
}

TFontPalette* TFontContainer::InsertPalette(qsizetype aIndex) {
    fPalettes->Insert(aIndex, std::make_unique<TFontPalette>());
    return fPalettes->Items(aIndex);
}

// Inserts the colour into every palette, then shifts the colour layers so that each keeps its
// colour. Inserting at 2 turns entry 2 into 3 and leaves 1 alone. The foreground entry is no
// position in the palette, so it is not shifted.
void TFontContainer::InsertPaletteColor(qsizetype aIndex, TAlphaColor aColor) {
    for (TFontPalette* palette : *fPalettes)
        palette->Insert(aIndex, std::make_unique<TFontColor>(aColor));
    for (TGlyphContainer* glyph : fGlyphs)
        for (qsizetype i = 0; i < glyph->ColorGlyphs().Count(); ++i) {
            const int32_t entry = glyph->ColorGlyphs().Items(i)->PaletteEntryIndex();
            if (entry >= aIndex && entry != kForegroundPaletteEntry)
                glyph->ColorGlyphs().SetPaletteEntryIndex(i, entry + 1);
        }
}

void TFontContainer::DeletePaletteColor(qsizetype aIndex) {
    for (TGlyphContainer* glyph : fGlyphs)
        for (qsizetype i = 0; i < glyph->ColorGlyphs().Count(); ++i) {
            const int32_t entry = glyph->ColorGlyphs().Items(i)->PaletteEntryIndex();
            // Entries behind the deleted colour move down by one: deleting 2 turns entry 3 into 2.
            if (entry > aIndex && entry != kForegroundPaletteEntry)
                glyph->ColorGlyphs().SetPaletteEntryIndex(i, entry - 1);
        }
    for (TFontPalette* palette : *fPalettes)
        palette->Delete(aIndex);
}

// Both glyph indexes must be valid. The layer is stored by glyph, not by index.
void TFontContainer::AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex,
                                   int32_t aPaletteIndex) {
    TGlyphContainer* base = Items(aBaseGlyphIndex);
    base->ColorGlyphs().Add(Items(aGlyphIndex), aPaletteIndex);
}

void TFontContainer::ClearColorGlyphs() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ClearColorGlyphs();
}

// Appends the glyphs that use the colour. The result only tells whether the list has entries, so
// pass an empty one.
bool TFontContainer::ColorInUse(int32_t aColorIndex,
                                std::vector<TGlyphContainer*>& aGlyphList) const {
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->UsesColor(aColorIndex)) aGlyphList.push_back(glyph);
    return !aGlyphList.empty();
}

// Takes the palette entry from the first colour layer found that draws this glyph. If no layer
// does, palette 0 supplies a closest match, so at least one palette must exist.
int32_t TFontContainer::GetBestColorIndex(int32_t aGlyphIndex) {
    const TGlyphContainer* target = Items(aGlyphIndex);
    for (TGlyphContainer* glyph : fGlyphs)
        for (TColorGlyph* layer : glyph->ColorGlyphs())
            if (layer->Glyph() == target) return layer->PaletteEntryIndex();
    return fPalettes->Items(0)->FindClosestColor(0xFF0000FF);
}

// --- variations -------------------------------------------------------------

bool TFontContainer::IsVariable() const {
    return fVariationAxes->Used() > 0;
}

void TFontContainer::ForceDefaultInstance() {
    // The list's AddDefault appends: a font that has its default keeps it.
    TFontMaster* master = fFontMasters->DefaultMaster();
    if (master == nullptr) master = fFontMasters->AddDefault();
    TVarInstance* instance = nullptr;
    // An instance already at the default master's coordinates is reused, so repeated calls do not
    // pile up instances.
    if (!fVarInstances->FindByCoordinates(master->Coordinates(), instance)) {
        instance = fVarInstances->AddInstance();
        // The new instance is included only if the font has no used axis.
        instance->SetInclude(!IsVariable());
        instance->SubfamilyNameID = 17;
        instance->PostScriptNameID = 6;
        instance->Coordinates().Assign(master->Coordinates());
    }
    instance->SetSelected(true);
    fLayerInstance->SetLayer(master);
}

// Only looks, unlike ForceDefaultInstance: without a default master or a matching instance it
// returns the list's Dummy and adds nothing.
TVarInstance* TFontContainer::GetDefaultVarInstance() const {
    TVarInstance* instance = nullptr;
    if (TFontMaster* master = fFontMasters->DefaultMaster())
        if (fVarInstances->FindByCoordinates(master->Coordinates(), instance)) return instance;
    return fVarInstances->Dummy();
}

// --- whole-font copy ---------------------------------------------------------

void TFontContainer::AssignGY14(TFontContainer& aSource) {
    BeginUpdate();
    try {
        ClearAll();
        fPalettes->Assign(*aSource.fPalettes);
        fFontId = aSource.fFontId;
        fIncludesVertical = aSource.fIncludesVertical;
        fIsSymbol = aSource.fIsSymbol;
        fColorPaletteIndex = aSource.fColorPaletteIndex;
        fColorPaletteEntryIndex = aSource.fColorPaletteEntryIndex;
        fVariationAxes->Assign(*aSource.fVariationAxes);
        fFontMasters->Assign(*aSource.fFontMasters);
        fVarInstances->Assign(*aSource.fVarInstances);
        fStyleAttributes->Assign(*aSource.fStyleAttributes);
        fVariableFonts->Assign(*aSource.fVariableFonts);
        if (const TBaseLayer* layer = aSource.fLayerInstance->Layer()) {
            // The source's layer belongs to the source, so its pointer cannot be taken over. The
            // master of the same name is looked up among the copied masters, which must therefore
            // be in place already; failing that, the location is set from the layer's tuple.
            if (TFontMaster* master = fFontMasters->FindByName(layer->Name()))
                fLayerInstance->SetLayer(master);
            else
                fLayerInstance->SetInstance(layer->Tuple());
        }
        fTags->Assign(*aSource.fTags);
        fGlobalMetrics->Assign(*aSource.fGlobalMetrics);
        // Glyphs come last, when the axes and masters have been copied.
        AssignGlyphsGY14(aSource);
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

void TFontContainer::AssignGlyphsGY14(TFontContainer& aSource) {
    // Every glyph exists before any is copied: colour layers and components
    // refer to the glyphs of the same indexes.
    aSource.UpdateIndexes();
    SetGlyphCount(aSource.Count());
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->AssignGY14(*aSource.Items(i));
    // Mappings, sequences and features refer to glyphs, so they are copied once the glyphs are
    // there.
    fCharacters->Assign(*aSource.fCharacters);
    fUnknownTables->Assign(*aSource.fUnknownTables);
    fReadingLosses = aSource.fReadingLosses;
    fHintingTables->Assign(*aSource.fHintingTables);
    fGaspRanges->Assign(*aSource.fGaspRanges);
    fUniVarSequences->Assign(*aSource.fUniVarSequences);
    fFeatureSet->AssignGY14(*aSource.fFeatureSet);
}

// --- variation sequences ----------------------------------------------------

void TFontContainer::LoadUVSFromStream(TStream& aStream) {
    // A load replaces the present sequences, so they are cleared first; the stream reader itself
    // only adds.
    fUniVarSequences->Clear();
    fUniVarSequences->LoadFromStreamAdding(aStream);
}

// Undo must bring sequences back beside those still in the font, so nothing is cleared here.
void TFontContainer::LoadUVSUndo(TStream& aStream) {
    fUniVarSequences->LoadFromStreamAdding(aStream);
}

void TFontContainer::SaveUVSMarkedForDeletion(TStream& aStream) const {
    fUniVarSequences->SaveMarkedForDeletion(aStream);
}

}  // namespace qm
