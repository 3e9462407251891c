#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "fontdata/types/Numbers.h"
#include "fontdata/types/SfntRecords.h"

// One value per property for a property sheet that shows several selected
// axes, masters, instances or style values at once: the common value when all
// selected items agree, a blank when they differ.

namespace qm {

class TSingleNameList;

enum TCombinedProperty : uint8_t {
    cpNone,      // no item fed yet
    cpSingle,    // one item
    cpSame,      // several items, all equal
    cpMultiple,  // several items, not all equal
};

namespace combined {

inline bool SameValue(const TFixedRec& a, const TFixedRec& b) {
    return a.Equals(b);
}
template <typename T>
bool SameValue(const T& a, const T& b) {
    return a == b;
}

}  // namespace combined

// The common combination rule; after a disagreement the value is reset to T().
template <typename T>
struct TCombinedValue {
    TCombinedProperty fCombined = cpNone;
    T fValue{};

    void Init() {
        fCombined = cpNone;
        fValue = T{};
    }
    void Add(const T& aValue) {
        switch (fCombined) {
            case cpNone:
                fCombined = cpSingle;
                fValue = aValue;
                break;
            case cpSingle:
            case cpSame:
                fCombined = cpSame;
                if (!combined::SameValue(fValue, aValue)) {
                    fCombined = cpMultiple;
                    fValue = T{};
                }
                break;
            case cpMultiple:
                break;
        }
    }
    bool Equals(const T& aValue) const {
        return (fCombined == cpSingle || fCombined == cpSame) &&
               combined::SameValue(fValue, aValue);
    }
};

struct TCombinedString : TCombinedValue<QString> {
    using TCombinedValue::Equals;
    bool Equals(const TCombinedString& aOther) const {
        return fCombined == aOther.fCombined && fValue == aOther.fValue;
    }
    // An empty entry into a mixed field changes nothing.
    bool IgnoreUpdate(const QString& aValue) const {
        if (fCombined == cpMultiple && aValue.isEmpty()) return true;
        return Equals(aValue);
    }
};

struct TCombinedInteger : TCombinedValue<int32_t> {
    using TCombinedValue::Equals;
    bool Equals(const TCombinedInteger& aOther) const {
        return fCombined == aOther.fCombined && fValue == aOther.fValue;
    }
};

// Add compares exactly; Equals accepts values within 1e-7.
struct TCombinedDouble : TCombinedValue<double> {
    bool Equals(double aValue) const {
        return (fCombined == cpSingle || fCombined == cpSame) && SameValueE7(fValue, aValue);
    }
};

struct TCombinedBoolean : TCombinedValue<bool> {};

struct TCombinedFixed : TCombinedValue<TFixedRec> {};

// One name list per item: the default name and whether translations exist.
struct TCombinedName {
    TCombinedProperty fCombined = cpNone;
    bool fHasDefault = false;
    QString fValue;
    // The largest number of non-default languages seen so far.
    int32_t fNonDefaultCount = 0;

    void Init();
    // Once a list with translations has been fed, the next list makes the
    // record mixed, whatever its names: translations are not compared.
    void Add(const TSingleNameList& aValue);
    bool Equals(const QString& aValue) const;
    bool IgnoreUpdate(const QString& aValue) const;
};

// Two integers that belong together, such as the OS/2 family class and subclass.
struct TCombinedPair {
    TCombinedProperty fCombined = cpNone;
    TCombinedInteger fMain;
    TCombinedInteger fSub;

    void Init();
    void Add(int32_t aMain, int32_t aSub);
    bool Equals(int32_t aMain, int32_t aSub) const;
    bool Equals(const TCombinedPair& aValue) const;
};

struct TCombinedPanose {
    TCombinedProperty fCombined = cpNone;
    TCombinedInteger fFamilyType;
    TCombinedInteger fSerifStyle;
    TCombinedInteger fWeight;
    TCombinedInteger fProportion;
    TCombinedInteger fContrast;
    TCombinedInteger fStrokeVariation;
    TCombinedInteger fArmStyle;
    TCombinedInteger fLetterform;
    TCombinedInteger fMidline;
    TCombinedInteger fXHeight;

    void Init();
    // The record's own state goes from cpNone straight to cpSame.
    void Add(const TPanose& aValue);
    bool Equals(const TPanose& aValue) const;
    bool Equals(const TCombinedPanose& aValue) const;
};

struct TCombinedAxisProperties {
    TCombinedString fTag;
    TCombinedName fName;
    TCombinedInteger fOrdering;
    TCombinedBoolean fAxisUse;
    TCombinedBoolean fAxisHidden;
    TCombinedBoolean fAxisDiscrete;
    TCombinedString fAxisMappings;

    void Init();
};

struct TCombinedAxisValueProperties {
    TCombinedInteger fFormat;
    TCombinedName fName;
    TCombinedInteger fAxisIndex;
    TCombinedFixed fValueMin;
    TCombinedDouble fValueDefault;
    TCombinedFixed fValueMax;
    TCombinedDouble fValueLinked;
    TCombinedBoolean fElidable;
    TCombinedBoolean fOlderSiblingFont;

    void Init();
};

struct TCombinedMasterProperties {
    TCombinedBoolean fInterpolated;
    TCombinedString fName;
    TCombinedBoolean fIncludeMetrics;
    std::vector<TCombinedDouble> fAxesLocation;
    TCombinedInteger fTypoAscender;
    TCombinedInteger fTypoDescender;
    TCombinedInteger fTypoLineGap;
    TCombinedInteger fWinAscent;
    TCombinedInteger fWinDescent;
    TCombinedInteger fVertTypoAscender;
    TCombinedInteger fVertTypoDescender;
    TCombinedInteger fVertTypoLineGap;
    TCombinedInteger fCapHeight;
    TCombinedInteger fxHeight;
    TCombinedDouble fCaretSlope;
    TCombinedInteger fCaretOffset;
    TCombinedDouble fVertCaretSlope;
    TCombinedInteger fVertCaretOffset;
    TCombinedInteger fSubscriptXSize;
    TCombinedInteger fSubscriptYSize;
    TCombinedInteger fSubscriptXOffset;
    TCombinedInteger fSubscriptYOffset;
    TCombinedInteger fSuperscriptXSize;
    TCombinedInteger fSuperscriptYSize;
    TCombinedInteger fSuperscriptXOffset;
    TCombinedInteger fSuperscriptYOffset;
    TCombinedInteger fStrikeoutSize;
    TCombinedInteger fStrikeoutPosition;
    TCombinedInteger fUnderlineThickness;
    TCombinedInteger fUnderlinePosition;
    TCombinedInteger fGaspRange0;
    TCombinedInteger fGaspRange1;
    TCombinedInteger fGaspRange2;
    TCombinedInteger fGaspRange3;
    TCombinedInteger fGaspRange4;
    TCombinedInteger fGaspRange5;
    TCombinedInteger fGaspRange6;
    TCombinedInteger fGaspRange7;
    TCombinedInteger fGaspRange8;
    TCombinedInteger fGaspRange9;
    TCombinedInteger fAscender;
    TCombinedInteger fDescender;
    TCombinedInteger fLineGap;
    TCombinedDouble fItalicAngle;
    TCombinedString fNote;

    void Init(int aUsedAxes = 0);
    // Grows the location to aIndex + 1 entries when needed.
    void AddAxisValue(int aIndex, double aValue);
};

struct TCombinedInstanceProperties {
    TCombinedBoolean fInclude;
    std::vector<TCombinedDouble> fAxesLocation;
    TCombinedName fName;
    TCombinedName fNamePostscript;
    TCombinedName fNameTypographicFamily;
    TCombinedName fNameTypographicSubfamily;
    TCombinedName fNameFontFamily;
    TCombinedName fNameFontSubfamily;
    TCombinedName fNameUniqueFontID;
    TCombinedName fNameFullFontName;
    TCombinedName fNameVersion;
    TCombinedName fNameWWSFamily;
    TCombinedName fNameWWSSubfamily;
    TCombinedName fNamePostScriptCIDFindfontName;
    TCombinedName fNameCompatibleFull;
    TCombinedInteger fWeightClass;
    TCombinedInteger fWidthClass;
    TCombinedPanose fPanose;
    TCombinedPair fFamilyClass;

    void Init(int aUsedAxes = 0);
    void AddAxisValue(int aIndex, double aValue);
};

}  // namespace qm
