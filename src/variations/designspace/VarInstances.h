#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/SfntRecords.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TNameList;
class TIntegerList;
class TVariationAxes;
struct TCombinedInstanceProperties;

// A named place in the design space that a variable font offers as a style
// (an fvar instance), with the names and classification a static font made
// from it carries.
class TVarInstance : public TObjectEx {
public:
    TVarInstance();

    int32_t ItemIndex() const { return fItemIndex; }
    bool Include() const { return fInclude; }
    void SetInclude(bool aInclude) { fInclude = aInclude; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aSelected) { fSelected = aSelected; }
    // Design space, one value per used axis.
    TVarCoordinates& Coordinates() { return fCoordinates; }
    const TVarCoordinates& Coordinates() const { return fCoordinates; }

    TSingleNameList& StyleName() { return fStyleName; }
    TSingleNameList& NamePostScript() { return fNamePostScript; }
    TSingleNameList& NameTypographicFamily() { return fNameTypographicFamily; }
    TSingleNameList& NameTypographicSubfamily() { return fNameTypographicSubfamily; }
    TSingleNameList& NameFontFamily() { return fNameFontFamily; }
    TSingleNameList& NameFontSubfamily() { return fNameFontSubfamily; }
    TSingleNameList& NameUniqueFontID() { return fNameUniqueFontID; }
    TSingleNameList& NameFullFontName() { return fNameFullFontName; }
    TSingleNameList& NameVersion() { return fNameVersion; }
    TSingleNameList& NameCompatibleFull() { return fNameCompatibleFull; }
    TSingleNameList& NamePostScriptCIDFindfontName() { return fNamePostScriptCIDFindfontName; }
    TSingleNameList& NameWWSFamily() { return fNameWWSFamily; }
    TSingleNameList& NameWWSSubfamily() { return fNameWWSSubfamily; }
    const TSingleNameList& StyleName() const { return fStyleName; }
    const TSingleNameList& NamePostScript() const { return fNamePostScript; }

    int32_t WeightClass() const { return fWeightClass; }
    void SetWeightClass(int32_t aValue) { fWeightClass = aValue; }
    int32_t WidthClass() const { return fWidthClass; }
    void SetWidthClass(int32_t aValue) { fWidthClass = aValue; }
    // Class in the high byte, subclass in the low byte.
    int32_t FamilyClass() const { return fFamilyClass; }
    void SetFamilyClass(int32_t aValue) { fFamilyClass = aValue; }
    const TPanose& Panose() const { return fPanose; }
    void SetPanose(const TPanose& aValue) { fPanose = aValue; }
    int32_t Selection() const { return fSelection; }
    void SetSelection(int32_t aValue) { fSelection = aValue; }

    // Everything but the item index and the selection mark.
    void Assign(const TVarInstance& aSource);
    // Registers the style name (and the PostScript name, 65535 without one)
    // for the fvar record.
    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);

    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

    // fvar instance record fields.
    int32_t SubfamilyNameID = -1;
    int32_t PostScriptNameID = -1;
    uint16_t flags = 0;

private:
    friend class TVarInstances;

    // The thirteen name lists in project-stream order after the first two.
    template <typename Self, typename F>
    static void ForEachName(Self& aSelf, F aVisit);

    int32_t fItemIndex = 0;
    bool fInclude = false;
    bool fSelected = false;
    TVarCoordinates fCoordinates;
    TSingleNameList fStyleName;
    TSingleNameList fNamePostScript;
    TSingleNameList fNameTypographicFamily;
    TSingleNameList fNameTypographicSubfamily;
    TSingleNameList fNameFontFamily;
    TSingleNameList fNameFontSubfamily;
    TSingleNameList fNameUniqueFontID;
    TSingleNameList fNameFullFontName;
    TSingleNameList fNameVersion;
    TSingleNameList fNameCompatibleFull;
    TSingleNameList fNamePostScriptCIDFindfontName;
    TSingleNameList fNameWWSFamily;
    TSingleNameList fNameWWSSubfamily;
    int32_t fWeightClass = 400;
    int32_t fWidthClass = 5;
    int32_t fFamilyClass = 0;
    TPanose fPanose;
    int32_t fSelection = 0;
};

// The named instances of a font, with a spare instance outside the list that
// the font uses to describe an arbitrary location with a style name.
class TVarInstances : public TObjectList<TVarInstance> {
public:
    explicit TVarInstances(TVariationAxes* aVariationAxes);

    TVarInstance* Dummy() const { return fDummy.get(); }
    TVariationAxes* VariationAxes() const { return fVariationAxes; }

    TVarInstance* AddInstance();
    void DeleteInstance(int32_t aIndex) { Delete(aIndex); }
    void Assign(const TVarInstances& aSource);

    // Coordinates equal within 1e-4.
    int32_t FindByCoordinates(const TVarCoordinates& aCoordinates) const;
    bool FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aInstance) const;
    TVarInstance* ForceInstance(const TVarCoordinates& aCoordinates);
    TVarInstance* FindBySubfamilyName(const QString& aName) const;
    void SetFirst(const TVarCoordinates& aCoordinates);
    // By coordinates in axis order, ascending; over the shorter of two
    // locations, then the shorter first.
    void SortByTags();

    // Some included instance has a PostScript name ID other than 6 and 65535:
    // the fvar records then carry the field.
    bool IncludesPostScriptNames() const;
    int32_t IncludesCount() const;
    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);
    // Value maps for wght and wdth axes without maps, from the instances'
    // weight and width classes.
    void ForceAxisMappings();

    // One coordinate per instance at a location index (aIndex < 0 appends).
    void AddVariationAxis(int32_t aIndex);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex);
    // The coordinates of every instance in list order, without a count: valid
    // only for the same instances in the same order.
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

    void RebuildIds();
    void ClearSelection();
    // The only selected instance, nullptr when none or several are.
    TVarInstance* SingleSelected() const;
    void SyncSelection(TIntegerList& aList, bool aToList);
    void CalcCombinedProperties(TCombinedInstanceProperties& aProperties) const;

    // Clears the list first.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TVariationAxes* fVariationAxes = nullptr;
    std::unique_ptr<TVarInstance> fDummy;
};

}  // namespace qm
