#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "rtl/ObjectList.h"
#include "variations/VariationAxis.h"

namespace qm {

class TStream;
class TNameList;
class TIntegerList;
class TVarTuple;
class TVarCoordinates;
class TDSLocation;
struct TCombinedAxisProperties;

// The axes of a font, used and unused, in axis order. Everything that walks
// the used axes skips the others and addresses coordinate and tuple entries by
// LocationIndex; after a change of the list or of an axis's axisUsed,
// RebuildIds must run before coordinates are addressed. A font without axes is
// the common case: every location then has no entries.
class TVariationAxes : public TObjectList<TVariationAxis> {
public:
    // Renumbers the source, then replaces this list with copies of its axes.
    void Assign(TVariationAxes& aSource);

    // Appends (aIndex < 0) or inserts a new axis whose ordering is the count
    // before, and renumbers.
    TVariationAxis* AddVariationAxis(int32_t aIndex = -1);
    void RebuildIds();

    // The number of used axes: the axis count of every table and tuple.
    int32_t Used() const;
    bool ValidAxisId(int32_t aIndex) const { return aIndex >= 0 && aIndex < Used(); }
    TVariationAxis* FirstUsed() const;
    // The used axis at a location index; raises the list's range error when
    // there is none.
    TVariationAxis* UsedAxis(int32_t aLocationIndex) const;

    TVariationAxis* FindByTag(const TTag& aTag) const;
    int32_t IndexByTag(const TTag& aTag) const;
    bool FindUsedByTag(const TTag& aTag, TVariationAxis*& aAxis) const;
    TVariationAxis* FindByName(const QString& aName) const;
    int32_t IndexByName(const QString& aName) const;
    int32_t IndexByInternalName(const QString& aName) const;
    TVariationAxis* AxisByOrder(int32_t aOrder) const;
    // The orderings are exactly 0 .. count - 1 in some order.
    bool HasValidOrdering() const;
    void FixOrder();
    bool HasAxisValueMaps() const;
    void Optimize();

    void ZeroCoordinates(TVarCoordinates& aCoordinates) const;
    void DefaultCoordinates(TVarCoordinates& aCoordinates) const;
    void SetDSMin(TVarCoordinates& aCoordinates) const;
    void SetDSMax(TVarCoordinates& aCoordinates) const;
    void SetUSMin(TVarCoordinates& aCoordinates) const;
    void SetUSMax(TVarCoordinates& aCoordinates) const;
    void DefaultTuple(TVarTuple& aTuple) const;
    // The normalised tuple of design coordinates.
    void SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const;
    // The design coordinates of a tuple.
    void SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple,
                        bool aAllowExtrapolation) const;
    void UserToDesignSpace(const TVarCoordinates& aUser, TVarCoordinates& aDesign) const;
    void DesignSpaceToUser(const TVarCoordinates& aDesign, TVarCoordinates& aUser) const;
    // Every used axis at its design default (within 1e-4); renumbers first.
    bool IsDefault(const TVarCoordinates& aCoordinates);
    // A tuple never points into a side of an axis that has no range.
    void NeutralizeTuple(TVarTuple& aTuple) const;

    // The location of a layer, named after it: a master (aMasterCoordinates
    // given) contributes its design coordinates, any other layer the design
    // values of its tuple, without extrapolation.
    void SetLocation(TDSLocation& aLocation, const QString& aLayerName,
                     const TVarCoordinates* aMasterCoordinates, const TVarTuple& aTuple) const;
    // "tag value tag value ...", values with up to 2 decimals.
    QString DisplayName(const TVarCoordinates& aCoordinates) const;
    QString DisplayName(const TVarTuple& aTuple) const;

    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);

    void ClearSelection();
    // aToList: the item indexes of the selected axes into aList; else the
    // axes at the listed indexes become the selection.
    void SyncSelection(TIntegerList& aList, bool aToList);
    void CalcCombinedProperties(TCombinedAxisProperties& aProperties) const;

    // Appends the axes of the stream and renumbers.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToProjectStream(TStream& aStream) const;
};

// Axes listed without ownership.
class TVariationAxesRef : public std::vector<TVariationAxis*> {
public:
    using std::vector<TVariationAxis*>::vector;

    // By STAT ordering, then by location index.
    void SortByOrder();
};

}  // namespace qm
