#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/types/Tag.h"
#include "variations/designspace/AxisValueMaps.h"

namespace qm {

class TByteReader;
class TStream;
class TNameList;
class TAxisValue;

// Name kinds of TNameList::ForceNameString: which existing name IDs a set of
// names may share.
inline constexpr int32_t kNameKindAll = 0;
inline constexpr int32_t kNameKindSubfamily = 2;
inline constexpr int32_t kNameKindPostScript = 3;

// One axis of a font's design space. Its minimum, default and maximum are user
// values; the value maps turn user into design values, and the design range
// defines the normalised space (-1 at the design minimum, 0 at the default,
// +1 at the maximum) of tuples, regions and variation tables.
class TVariationAxis : public TObjectEx {
public:
    TVariationAxis();

    int32_t ItemIndex() const { return fItemIndex; }
    // Position among the used axes; -1 for an axis without variation.
    int32_t LocationIndex() const { return fLocationIndex; }
    const QString& InternalName() const { return fInternalName; }
    void SetInternalName(const QString& aName) { fInternalName = aName; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aSelected) { fSelected = aSelected; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    void MarkForDeletion() { fMarkedForDeletion = true; }

    // The fvar axis flags: bit 0 for a hidden axis.
    int32_t Flags() const { return axisHidden ? 1 : 0; }
    double DesignSpaceMin() const { return UserToDesignSpace(minValue); }
    double DesignSpaceDef() const { return UserToDesignSpace(defaultValue); }
    double DesignSpaceMax() const { return UserToDesignSpace(maxValue); }
    // The maps as "from to | from to ...", up to 5 decimals in the user's number
    // format. Setting a text that does not parse leaves the maps unchanged.
    QString MappingsString() const;
    void SetMappingsString(const QString& aText);

    // The tag (cut to 4 characters) and its registered name, else the padded tag.
    void InitByTag(const TTag& aTag);
    // Everything but the internal name, the selection and the deletion mark.
    void Assign(const TVariationAxis& aSource);
    void AddMap(double aFrom, double aTo) { AxisValueMaps.AddMap(aFrom, aTo); }

    double UserToDesignSpace(double aValue) const { return AxisValueMaps.FromTo(aValue); }
    double DesignSpaceToUser(double aValue) const { return AxisValueMaps.ToFrom(aValue); }
    // Not clamped: values outside the range give results beyond -1 or +1, and
    // a side without range continues the other side's scale past the jump at ±1.
    double DesignSpaceToNormalized(double aValue) const;
    double NormalizedToDesignSpace(bool aAllowExtrapolation, double aValue) const;
    double UserToNormalized(double aValue) const;
    double NormalizedToUser(double aValue) const;
    double NormalizedToUserRounded(double aValue) const;
    // Linear over the user range, ignoring the maps, then RoundUserValue.
    double NormalizedToUserLinear(double aValue) const;
    // The inverse of NormalizedToUserLinear before rounding: the user value on
    // the linear scale an avar table's input coordinates use. A side without
    // range gives 0.
    double UserToNormalizedLinear(double aValue) const;
    // As many decimals (0 to 6) as the axis's F2Dot14 resolution justifies.
    double RoundUserValue(double aValue) const;
    double AxisValueToDesignSpace(const TAxisValue& aAxisValue) const;
    bool InRange(double aValue) const;

    bool HasAxisValueMaps() const;
    int32_t DefaultMapIndex() const;

    // One avar segment map. The reader replaces the maps once the whole map is
    // there (a stream read error when its pairs are cut) and leaves aReader after it;
    // the writer leaves the stream at the end of what it wrote.
    void LoadValueMapsFromBytes(TByteReader& aReader);
    void SaveValueMapsToStream(TStream& aStream) const;

    // Restricts the maps to a smaller user range; false (nothing changed) when
    // the range collapses to a point. The caller sets the new limits.
    bool SubSet(double aMin, double aDefault, double aMax);

    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText);

    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

    TTag AxisTag;
    uint16_t axisNameID = 0;
    TSingleNameList Names;
    uint16_t axisOrdering = 0;
    bool axisUsed = true;
    double minValue = 0;
    double defaultValue = 0;
    double maxValue = 0;
    bool axisHidden = false;
    bool axisDiscrete = false;
    TAxisValueMaps AxisValueMaps;

private:
    friend class TVariationAxes;

    int32_t fItemIndex = 0;
    int32_t fLocationIndex = 0;
    QString fInternalName;
    bool fSelected = false;
    bool fMarkedForDeletion = false;
};

// The smallest project record of an axis: tag, an empty name list, ordering,
// used flag, three Doubles, hidden flag and map count.
inline constexpr int64_t kAxisProjectRecordMinSize = 4 + 4 + 4 + 1 + 24 + 1 + 4;

}  // namespace qm
