/*
 * Folds the selected items, one Add call at a time, into records that hold either the value the
 * items share or the mark that they differ. A group record is emptied with Init, its members are
 * then fed item by item, and the Equals and IgnoreUpdate tests read the outcome. Names, pairs and
 * Panose records have combination rules of their own here, while plain members use the template
 * rule. The state cpMultiple is left only through Init, so a record reused for another selection
 * must be initialised before the first Add.
 */
#include "fontdata/CombinedProperties.h"

#include <algorithm>

#include "fontdata/NameDataTypes.h"

namespace qm {

namespace {

// A negative index is dropped before the cast to size_t, which would turn it into a huge number.
// Growing fills the gap with cpNone entries: index 3 on a one-entry location gives four entries,
// of which 1 and 2 stay unfed. An entry therefore combines only the items that supplied a value
// for that axis.
void AddAxisValueTo(std::vector<TCombinedDouble>& aLocation, int aIndex, double aValue) {
    if (aIndex < 0) return;
    if (size_t(aIndex) >= aLocation.size()) aLocation.resize(size_t(aIndex) + 1);
    aLocation[size_t(aIndex)].Add(aValue);
}

}  // namespace

// ---------------------------------------------------------------------------
// TCombinedName

void TCombinedName::Init() {
    fCombined = cpNone;
    fHasDefault = false;
    fValue.clear();
    // A count left from an earlier selection would make the second list of the next one count as a
    // mismatch.
    fNonDefaultCount = 0;
}

void TCombinedName::Add(const TSingleNameList& aValue) {
    const bool hasDefault = aValue.ContainsDefault();
    const QString value = aValue.DefaultName();
    switch (fCombined) {
        case cpNone:
            fCombined = cpSingle;
            fHasDefault = hasDefault;
            fValue = value;
            break;
        case cpSingle:
        case cpSame:
            fCombined = cpSame;
            // fNonDefaultCount still covers only the earlier lists here. A first list with two
            // translations sets it to 2, so a second list with the same default name ends as
            // cpMultiple.
            if (hasDefault != fHasDefault || value != fValue || fNonDefaultCount > 0) {
                fCombined = cpMultiple;
                fValue.clear();
            }
            break;
        case cpMultiple:
            break;
    }
    // Raised after the switch so that a list's own translations do not count against it, and also
    // in the mixed state, so the maximum covers every list fed.
    fNonDefaultCount = std::max(fNonDefaultCount, int32_t(aValue.NonDefaultCount()));
}

bool TCombinedName::Equals(const QString& aValue) const {
    // The state test matters because fValue is also empty in cpNone and cpMultiple, where an empty
    // text would otherwise match.
    return (fCombined == cpSingle || fCombined == cpSame) && fValue == aValue;
}

bool TCombinedName::IgnoreUpdate(const QString& aValue) const {
    // A mixed record has a blank value, so a blank entry is no edit. Text equal to the common
    // value is ignored as well; other text is not.
    if (fCombined == cpMultiple && aValue.isEmpty()) return true;
    return Equals(aValue);
}

// ---------------------------------------------------------------------------
// TCombinedPair

void TCombinedPair::Init() {
    fCombined = cpNone;
    fMain.Init();
    fSub.Init();
}

void TCombinedPair::Add(int32_t aMain, int32_t aSub) {
    switch (fCombined) {
        case cpNone:
            fCombined = cpSingle;
            break;
        case cpSingle:
        case cpSame:
            // Equals reads the two parts and the old state, so it must run before the parts take
            // the new value. After (8, 1), adding (8, 2) makes the pair cpMultiple.
            fCombined = Equals(aMain, aSub) ? cpSame : cpMultiple;
            break;
        case cpMultiple:
            break;
    }
    // The parts are fed even when the pair is mixed, because each combines on its own: with (8, 1)
    // and (8, 2), fMain is cpSame with 8 and fSub is cpMultiple.
    fMain.Add(aMain);
    fSub.Add(aSub);
}

bool TCombinedPair::Equals(int32_t aMain, int32_t aSub) const {
    return (fCombined == cpSingle || fCombined == cpSame) && fMain.Equals(aMain) &&
           fSub.Equals(aSub);
}

bool TCombinedPair::Equals(const TCombinedPair& aValue) const {
    return fCombined == cpSame && fMain.Equals(aValue.fMain) && fSub.Equals(aValue.fSub);
}

// ---------------------------------------------------------------------------
// TCombinedPanose

void TCombinedPanose::Init() {
    fCombined = cpNone;
    for (TCombinedInteger* c : {&fFamilyType, &fSerifStyle, &fWeight, &fProportion, &fContrast,
                                &fStrokeVariation, &fArmStyle, &fLetterform, &fMidline, &fXHeight})
        c->Init();
}

void TCombinedPanose::Add(const TPanose& aValue) {
    // The comparison needs the digits as the earlier items left them, so the state is settled
    // before they are fed below.
    if (fCombined == cpNone)
        fCombined = cpSame;
    else if (fCombined == cpSame && !Equals(aValue))
        fCombined = cpMultiple;
    // Digits go on combining after the whole record is mixed, so those on which all items agree
    // keep their common value.
    fFamilyType.Add(aValue.FamilyType);
    fSerifStyle.Add(aValue.SerifStyle);
    fWeight.Add(aValue.Weight);
    fProportion.Add(aValue.Proportion);
    fContrast.Add(aValue.Contrast);
    fStrokeVariation.Add(aValue.StrokeVariation);
    fArmStyle.Add(aValue.ArmStyle);
    fLetterform.Add(aValue.Letterform);
    fMidline.Add(aValue.Midline);
    fXHeight.Add(aValue.XHeight);
}

bool TCombinedPanose::Equals(const TPanose& aValue) const {
    // Testing cpSame alone is enough because Add never sets cpSingle on this record; one fed item
    // already counts as cpSame.
    return fCombined == cpSame && fFamilyType.Equals(aValue.FamilyType) &&
           fSerifStyle.Equals(aValue.SerifStyle) && fWeight.Equals(aValue.Weight) &&
           fProportion.Equals(aValue.Proportion) && fContrast.Equals(aValue.Contrast) &&
           fStrokeVariation.Equals(aValue.StrokeVariation) && fArmStyle.Equals(aValue.ArmStyle) &&
           fLetterform.Equals(aValue.Letterform) && fMidline.Equals(aValue.Midline) &&
           fXHeight.Equals(aValue.XHeight);
}

bool TCombinedPanose::Equals(const TCombinedPanose& aValue) const {
    // Compares state as well as digits, so two records without items are equal, and two mixed ones
    // are equal when each digit matches in state and value.
    return fCombined == aValue.fCombined && fFamilyType.Equals(aValue.fFamilyType) &&
           fSerifStyle.Equals(aValue.fSerifStyle) && fWeight.Equals(aValue.fWeight) &&
           fProportion.Equals(aValue.fProportion) && fContrast.Equals(aValue.fContrast) &&
           fStrokeVariation.Equals(aValue.fStrokeVariation) && fArmStyle.Equals(aValue.fArmStyle) &&
           fLetterform.Equals(aValue.fLetterform) && fMidline.Equals(aValue.fMidline) &&
           fXHeight.Equals(aValue.fXHeight);
}

// ---------------------------------------------------------------------------
// Group records

void TCombinedAxisProperties::Init() {
    // Every member has to be reset by name; one left out would carry the previous selection into
    // the next.
    fTag.Init();
    fName.Init();
    fOrdering.Init();
    fAxisUse.Init();
    fAxisHidden.Init();
    fAxisDiscrete.Init();
    fAxisMappings.Init();
}

void TCombinedAxisValueProperties::Init() {
    fFormat.Init();
    fName.Init();
    fAxisIndex.Init();
    fValueMin.Init();
    fValueDefault.Init();
    fValueMax.Init();
    fValueLinked.Init();
    fElidable.Init();
    fOlderSiblingFont.Init();
}

void TCombinedMasterProperties::Init(int aUsedAxes) {
    fInterpolated.Init();
    fName.Init();
    fIncludeMetrics.Init();
    // Replaces all entries, so no old axis state survives, and a negative axis count gives an
    // empty location. AddAxisValue can still lengthen it later.
    fAxesLocation.assign(size_t(std::max(aUsedAxes, 0)), TCombinedDouble());
    // Goes through pointers so that the members themselves are reset. A new integer member must be
    // added to this list.
    for (TCombinedInteger* c :
         {&fTypoAscender,     &fTypoDescender,     &fTypoLineGap,        &fWinAscent,
          &fWinDescent,       &fVertTypoAscender,  &fVertTypoDescender,  &fVertTypoLineGap,
          &fCapHeight,        &fxHeight,           &fCaretOffset,        &fVertCaretOffset,
          &fSubscriptXSize,   &fSubscriptYSize,    &fSubscriptXOffset,   &fSubscriptYOffset,
          &fSuperscriptXSize, &fSuperscriptYSize,  &fSuperscriptXOffset, &fSuperscriptYOffset,
          &fStrikeoutSize,    &fStrikeoutPosition, &fUnderlineThickness, &fUnderlinePosition,
          &fGaspRange0,       &fGaspRange1,        &fGaspRange2,         &fGaspRange3,
          &fGaspRange4,       &fGaspRange5,        &fGaspRange6,         &fGaspRange7,
          &fGaspRange8,       &fGaspRange9,        &fAscender,           &fDescender,
          &fLineGap})
        c->Init();
    fCaretSlope.Init();
    fVertCaretSlope.Init();
    fItalicAngle.Init();
    fNote.Init();
}

void TCombinedMasterProperties::AddAxisValue(int aIndex, double aValue) {
    AddAxisValueTo(fAxesLocation, aIndex, aValue);
}

void TCombinedInstanceProperties::Init(int aUsedAxes) {
    fInclude.Init();
    // Starts one cpNone entry per used axis, so axes that receive no value still have a place in
    // the location.
    fAxesLocation.assign(size_t(std::max(aUsedAxes, 0)), TCombinedDouble());
    for (TCombinedName* c :
         {&fName, &fNamePostscript, &fNameTypographicFamily, &fNameTypographicSubfamily,
          &fNameFontFamily, &fNameFontSubfamily, &fNameUniqueFontID, &fNameFullFontName,
          &fNameVersion, &fNameWWSFamily, &fNameWWSSubfamily, &fNamePostScriptCIDFindfontName,
          &fNameCompatibleFull})
        c->Init();
    fWeightClass.Init();
    fWidthClass.Init();
    fPanose.Init();
    fFamilyClass.Init();
}

void TCombinedInstanceProperties::AddAxisValue(int aIndex, double aValue) {
    AddAxisValueTo(fAxesLocation, aIndex, aValue);
}

}  // namespace qm
