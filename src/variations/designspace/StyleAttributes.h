#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

// The data of a font's STAT table: style values per axis, all in user space.

namespace qm {

class TStream;
class TNameList;
class TIntegerList;
class TVariationAxis;
class TVariationAxes;
struct TCombinedAxisValueProperties;

// One axis and its value in a style value.
class TAxisItem : public TObjectEx {
public:
    bool Selected() const { return fSelected; }
    void SetSelected(bool aSelected) { fSelected = aSelected; }

    TVariationAxis* axis = nullptr;  // not owned
    double value = 0;

private:
    bool fSelected = false;
};

// The axes a style value names: one item for formats 1 to 3, one per axis for
// format 4.
class TAxisCombinations : public TObjectList<TAxisItem> {
public:
    explicit TAxisCombinations(TVariationAxes* aVariationAxes);

    TAxisItem* AddAxisValue(TVariationAxis* aAxis, double aValue);
    // Sets the value of the item on an axis of the same tag, else appends one.
    TAxisItem* ForceAxisValue(TVariationAxis* aAxis, double aValue);
    TAxisItem* FindByTag(const TTag& aTag) const;
    bool IncludesAxis(const TVariationAxis* aAxis) const;
    // Items on this list's axes at the source axes' item indexes.
    void Assign(const TAxisCombinations& aSource);

    void ClearSelection();
    void SyncSelection(TIntegerList& aList, bool aToList);

    // int32 count, then per item the axis's int32 item index and a Double.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TVariationAxes* fVariationAxes = nullptr;
};

// One STAT axis value.
class TStatAxisValue : public TObjectEx {
public:
    explicit TStatAxisValue(TVariationAxes* aVariationAxes);

    int32_t ItemIndex() const { return fItemIndex; }
    bool OlderSiblingFont() const { return fOlderSiblingFont; }
    void SetOlderSiblingFont(bool aValue) { fOlderSiblingFont = aValue; }
    bool Elidable() const { return fElidable; }
    void SetElidable(bool aValue) { fElidable = aValue; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aValue) { fSelected = aValue; }
    // Bit 0 older sibling font, bit 1 elidable.
    uint16_t Flags() const;
    void SetFlags(uint16_t aFlags);

    // Flags, format, names, range, linked value and items.
    void Assign(const TStatAxisValue& aSource);
    TAxisItem* AddAxisValue(TVariationAxis* aAxis, double aValue) {
        return axisCombinations.AddAxisValue(aAxis, aValue);
    }
    bool ContainsAxis(int32_t aIndex) const;
    bool ContainsAxisMarkedForDeletion() const;
    // Whether the value covers a user value of its single axis.
    bool InRange(double aValue) const;
    // Restricts the value to user ranges indexed by location index; false
    // when the value no longer belongs to the smaller design space.
    bool SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);

    QString FormatToString() const;
    QString FlagsToString() const;
    QString LinkedToString() const;
    QString ValuesToString() const;

    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

    uint16_t format = 0;
    uint16_t valueNameID = 0;
    TSingleNameList ValueNames;
    // Format 2; the Fixed markers 8000.0000 and 7FFF.FFFF leave a side open.
    TFixedRec rangeMinValue;
    TFixedRec rangeMaxValue;
    double linkedValue = 0;  // format 3
    TAxisCombinations axisCombinations;

private:
    friend class TStatAxisValues;

    int32_t fItemIndex = 0;
    bool fOlderSiblingFont = false;
    bool fElidable = false;
    bool fSelected = false;
};

class TStatAxisValues : public TObjectList<TStatAxisValue> {
public:
    explicit TStatAxisValues(TVariationAxes* aVariationAxes);

    TStatAxisValue* AddStatAxisValue();
    TStatAxisValue* InsertStatAxisValue(int32_t aIndex);
    void Assign(const TStatAxisValues& aSource);
    // Deletes every value on the axis at that item index.
    void DeleteVariationAxis(int32_t aIndex);
    // The single-axis value of the axis nearest to a user value; the first on
    // equal distances.
    TStatAxisValue* GetBestValue(const TVariationAxis* aAxis, double aValue) const;
    void SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum);

    void RebuildIds();
    void ClearSelection();
    void SyncSelection(TIntegerList& aList, bool aToList);
    void CalcCombinedProperties(TCombinedAxisValueProperties& aProperties) const;

    // A back-patched int32 count, then the index and the project record of
    // every value on an axis marked for deletion; reading inserts them again.
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

    // Replaces the values with those of the stream.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TVariationAxes* fVariationAxes = nullptr;
};

// The style attributes of a font: its STAT values and elided fallback name.
class TStyleAttributes : public TObjectEx {
public:
    explicit TStyleAttributes(TVariationAxes* aVariationAxes);

    TStatAxisValues& StatAxisValues() { return fStatAxisValues; }
    const TStatAxisValues& StatAxisValues() const { return fStatAxisValues; }

    void Assign(const TStyleAttributes& aSource);
    // Deletes every value; the fallback names stay.
    void Clear() { fStatAxisValues.Clear(); }
    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);

    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

    int32_t ElidedFallbackNameID = -1;
    TSingleNameList ElidedFallbackNames;

private:
    TStatAxisValues fStatAxisValues;
};

}  // namespace qm
