/*
 * Converts positions on one variation axis between user, design and normalised coordinates, and
 * reads and writes the axis and its value maps. User values pass through the maps to design
 * values, which are then scaled piecewise around the default to normalised ones; the reverse path
 * undoes these steps in opposite order. A second, linear pair of conversions skips the maps and
 * serves the binary segment map code, whose inputs are defined on that scale. The limits and the
 * default therefore have to be set before segment maps are loaded or saved.
 */
#include "variations/designspace/VariationAxis.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ValueFormat.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableName.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/DSLocation.h"

namespace qm {

namespace {

// One F2Dot14 step: the nudge of a position specifier.
constexpr double kF2Dot14Step = 1.0 / 16384.0;
// The value 1.0 as a raw F2Dot14 integer, for comparisons made after conversion.
constexpr int16_t kF2Dot14One = 16384;

}  // namespace

TVariationAxis::TVariationAxis() = default;

QString TVariationAxis::MappingsString() const {
    QStringList items;
    for (const TAxisValueMap& map : AxisValueMaps)
        items << FloatToDisplayStr(true, map.fromCoordinate) + u' ' +
                     FloatToDisplayStr(true, map.toCoordinate);
    return items.join(QStringLiteral(" | "));
}

void TVariationAxis::SetMappingsString(const QString& aText) {
    // Parsing fills a local list that replaces AxisValueMaps only after every item has succeeded.
    // Blank text skips the loop and so clears the maps.
    TAxisValueMaps maps;
    if (!Trim(aText).isEmpty()) {
        for (const QString& item : aText.split(u'|')) {
            const QString text = Trim(item);
            // The first space separates the two numbers. An empty item, as after a trailing bar,
            // has no space and rejects the whole text.
            const qsizetype space = text.indexOf(u' ');
            if (space < 0) return;
            double from = 0;
            double to = 0;
            if (!TryStrToFloatLocal(text.left(space), from) ||
                !TryStrToFloatLocal(text.mid(space + 1), to))
                return;
            maps.AddMap(from, to);
        }
    }
    AxisValueMaps.Assign(maps);
}

void TVariationAxis::InitByTag(const TTag& aTag) {
    AxisTag = aTag;
    QString name;
    if (!FindAxisName(aTag, name)) name = TagToString(aTag);
    Names.SetDefaultName(name);
}

void TVariationAxis::Assign(const TVariationAxis& aSource) {
    if (&aSource == this) return;
    fItemIndex = aSource.fItemIndex;
    fLocationIndex = aSource.fLocationIndex;
    AxisTag = aSource.AxisTag;
    axisNameID = aSource.axisNameID;
    Names.Assign(aSource.Names);
    axisOrdering = aSource.axisOrdering;
    axisUsed = aSource.axisUsed;
    minValue = aSource.minValue;
    defaultValue = aSource.defaultValue;
    maxValue = aSource.maxValue;
    axisHidden = aSource.axisHidden;
    axisDiscrete = aSource.axisDiscrete;
    AxisValueMaps.Assign(aSource.AxisValueMaps);
}

double TVariationAxis::DesignSpaceToNormalized(double aValue) const {
    const double min = DesignSpaceMin();
    const double def = DesignSpaceDef();
    const double max = DesignSpaceMax();
    // An axis whose three design limits coincide has no scale to divide by, so every value maps to
    // 0.
    if (SameValueE4(min, def) && SameValueE4(def, max)) return 0;
    if (SameValueE4(aValue, def)) return 0;
    if (aValue > def) {
        // With no range above the default, the full range gives the scale, starting from 1. For
        // limits 100, 900, 900 the value 1000 gives 1 + 100 / 800 = 1.125.
        if (SameValueE4(def, max)) return 1 + (aValue - def) / (max - min);
        return (aValue - def) / (max - def);
    }
    // The mirror case below the default: for limits 100, 100, 900 the value 20 gives -80 / 800 - 1
    // = -1.1.
    if (SameValueE4(min, def)) return (aValue - def) / (max - min) - 1;
    return (aValue - def) / (def - min);
}

double TVariationAxis::NormalizedToDesignSpace(bool aAllowExtrapolation, double aValue) const {
    const double min = DesignSpaceMin();
    const double def = DesignSpaceDef();
    const double max = DesignSpaceMax();
    double n = aValue;
    if (!aAllowExtrapolation) n = std::clamp(n, -1.0, 1.0);
    if (SameValueE7(n, 0)) return def;
    if (n > 0) {
        // Undoes the extrapolation of DesignSpaceToNormalized: for limits 100, 900, 900, 1.125
        // gives 900 + 0.125 * 800 = 1000. Values from 0 to 1 on such a side all give the default.
        if (n > 1 && SameValueE7(def, max)) return max + (n - 1) * (max - min);
        return def + n * (max - def);
    }
    if (n < -1 && SameValueE7(min, def)) return min + (n + 1) * (max - min);
    return def + n * (def - min);
}

double TVariationAxis::UserToNormalized(double aValue) const {
    return DesignSpaceToNormalized(UserToDesignSpace(aValue));
}

double TVariationAxis::NormalizedToUser(double aValue) const {
    // Extrapolation is off, so input beyond -1 or 1 ends at a design limit before the maps are
    // inverted.
    return DesignSpaceToUser(NormalizedToDesignSpace(false, aValue));
}

double TVariationAxis::NormalizedToUserRounded(double aValue) const {
    return RoundUserValue(NormalizedToUser(aValue));
}

double TVariationAxis::NormalizedToUserLinear(double aValue) const {
    double user = defaultValue;
    if (SameValueE4(aValue, 0))
        user = defaultValue;
    else if (aValue < 0)
        user = defaultValue + aValue * (defaultValue - minValue);
    else
        user = defaultValue + aValue * (maxValue - defaultValue);
    return RoundUserValue(user);
}

double TVariationAxis::UserToNormalizedLinear(double aValue) const {
    if (aValue < defaultValue) {
        if (SameValueE4(defaultValue, minValue)) return 0;
        return (aValue - defaultValue) / (defaultValue - minValue);
    }
    if (aValue > defaultValue) {
        if (SameValueE4(maxValue, defaultValue)) return 0;
        return (aValue - defaultValue) / (maxValue - defaultValue);
    }
    return 0;
}

double TVariationAxis::RoundUserValue(double aValue) const {
    // Half an F2Dot14 step spread over the whole user range. For a range of 800 it is about 0.024,
    // so 449.99 becomes 450, while 450.5 needs one decimal.
    const double tolerance = (maxValue - minValue) / 32768.0;
    double factor = 1;
    for (int i = 0; i <= 6; ++i, factor *= 10) {
        const double scaled = aValue * factor;
        const double rounded = double(Round(scaled));
        // The tolerance is multiplied by factor because both compared numbers are scaled by it. A
        // zero range makes the tolerance 0, which this strict test never meets, so the six-decimal
        // rounding below applies.
        if (std::abs(rounded - scaled) < factor * tolerance) return rounded / factor;
    }
    return double(Round(aValue * 1000000.0)) / 1000000.0;
}

double TVariationAxis::AxisValueToDesignSpace(const TAxisValue& aAxisValue) const {
    double n = aAxisValue.Value;
    switch (aAxisValue.UnitType) {
        case luUser:
            n = UserToNormalized(n);
            break;
        case luDesign:
            n = DesignSpaceToNormalized(n);
            break;
        // Other unit types are taken as normalised already.
        default:
            break;
    }
    if (aAxisValue.PositionSpecifier == psPlus) n += kF2Dot14Step;
    if (aAxisValue.PositionSpecifier == psMinus) n -= kF2Dot14Step;
    // Extrapolation must be allowed here, or a plus nudge at 1 or a minus nudge at -1 would be
    // clamped away.
    return NormalizedToDesignSpace(true, n);
}

bool TVariationAxis::InRange(double aValue) const {
    // An unused axis puts no limit on the value.
    return !axisUsed || (minValue <= aValue && aValue <= maxValue);
}

bool TVariationAxis::HasAxisValueMaps() const {
    return AxisValueMaps.Count() >= 3 && DefaultMapIndex() >= 0;
}

int32_t TVariationAxis::DefaultMapIndex() const {
    if (AxisValueMaps.Count() <= 2) return -1;
    for (qsizetype i = 0; i < AxisValueMaps.Count(); ++i)
        if (SameValueE4(AxisValueMaps[i].fromCoordinate, defaultValue)) return int32_t(i);
    return -1;
}

void TVariationAxis::LoadValueMapsFromBytes(TByteReader& aReader) {
    const int32_t count = aReader.U16();
    RequireBytes(aReader, int64_t(count) * 4);
    std::vector<std::pair<double, double>> pairs(size_t(count), {0, 0});
    for (auto& [from, to] : pairs) {
        from = aReader.F2Dot14();
        to = aReader.F2Dot14();
    }
    AxisValueMaps.Clear();
    bool hasMin = false;
    bool hasDefault = false;
    bool hasMax = false;
    double previousFrom = 0;
    double previousTo = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto [from, to] = pairs[size_t(i)];
        // Both coordinates are placed on the linear user scale, so design values loaded here are
        // in user units. With limits 100, 400, 900 the pair (0.5, 0.25) becomes 650 to 525.
        const double userFrom = NormalizedToUserLinear(from);
        double userTo = NormalizedToUserLinear(to);
        // Exact comparison works because -1, 0 and 1 have exact F2Dot14 values.
        if (i == 0 && from == -1 && to == -1) hasMin = true;
        if (i == count - 1 && from == 1 && to == 1) hasMax = true;
        if (i > 0 && i < count - 1 && from == 0 && to == 0) hasDefault = true;
        // Drops a pair whose input does not rise above the preceding pair's input, or whose output
        // falls below the preceding output.
        const bool skip = i >= 1 && (previousFrom >= from || previousTo > to);
        if (!skip) {
            // Two points with one design value would make the map impossible to invert.
            if (i >= 1 && previousTo == to) userTo += 0.0002;
            AxisValueMaps.AddMap(userFrom, userTo);
        }
        previousFrom = from;
        previousTo = to;
    }
    // A segment map lacking any of its three anchor points is discarded as a whole.
    if (hasMin && hasDefault && hasMax)
        AxisValueMaps.ClearIfTrivial();
    else
        AxisValueMaps.Clear();
}

void TVariationAxis::SaveValueMapsToStream(TStream& aStream) const {
    // A zero pair count still fills this axis's place in the sequence of segment maps.
    if (!HasAxisValueMaps()) {
        WriteUInt16BE(aStream, 0);
        return;
    }
    // Each map is written on the scales the table's reader uses: the input on
    // the linear user scale of the axis's own minimum, default and maximum, the
    // output in the normalised design space. Maps that do not lie strictly
    // inside one side, or that would break the table's ascending order, are
    // left out, so the table is always framed by (-1, -1), (0, 0), (+1, +1).
    struct TPair {
        int16_t From;
        int16_t To;
    };
    std::vector<TPair> inner;
    const int32_t defaultIndex = DefaultMapIndex();
    for (qsizetype j = 0; j < AxisValueMaps.Count(); ++j) {
        // The default's own point is replaced by an exact (0, 0) below, free of rounding.
        if (j == defaultIndex) continue;
        const TAxisValueMap& map = AxisValueMaps[j];
        const int16_t from = DoubleToF2Dot14(UserToNormalizedLinear(map.fromCoordinate));
        const int16_t to = DoubleToF2Dot14(DesignSpaceToNormalized(map.toCoordinate));
        const bool below = from > -kF2Dot14One && from < 0 && to >= -kF2Dot14One && to <= 0;
        const bool above = from > 0 && from < kF2Dot14One && to >= 0 && to <= kF2Dot14One;
        if (below || above) inner.push_back({from, to});
    }
    inner.push_back({0, 0});
    // Stability matters when two inputs round to the same F2Dot14 value: the point earlier in
    // AxisValueMaps comes first, and the filter below keeps that one if its output fits.
    std::stable_sort(inner.begin(), inner.end(),
                     [](const TPair& a, const TPair& b) { return a.From < b.From; });

    std::vector<TPair> pairs{{-kF2Dot14One, -kF2Dot14One}};
    for (const TPair& pair : inner) {
        // Points below the default have outputs <= 0 and points above it >= 0,
        // so the default point itself always passes.
        const TPair& last = pairs.back();
        if (pair.From > last.From && pair.To >= last.To) pairs.push_back(pair);
    }
    // Inner inputs are strictly below 1 and their outputs at most 1, so this end point keeps the
    // order intact.
    pairs.push_back({kF2Dot14One, kF2Dot14One});

    WriteUInt16BE(aStream, uint16_t(pairs.size()));
    for (const TPair& pair : pairs) {
        WriteInt16BE(aStream, pair.From);
        WriteInt16BE(aStream, pair.To);
    }
}

bool TVariationAxis::SubSet(double aMin, double aDefault, double aMax) {
    if (SameValueE4(aDefault, aMin) && SameValueE4(aMax, aDefault)) return false;
    if (AxisValueMaps.IsEmpty()) return true;
    // A reference, not a copy: AxisValueMaps must stay unchanged until the final Assign, since
    // each FromTo call below still needs the old points.
    const TAxisValueMaps& old = AxisValueMaps;
    TAxisValueMaps maps;
    maps.AddMap(aMin, old.FromTo(aMin));
    bool defaultReached = false;
    for (const TAxisValueMap& map : old) {
        // Points at or beyond the limits are left out because the limits get points of their own.
        // Old points 100, 400, 900 cut to 200, 300, 700 become 200, 300, 400, 700.
        if (LessOrEqualE7(map.fromCoordinate, aMin) || GreaterOrEqualE7(map.fromCoordinate, aMax))
            continue;
        if (!defaultReached && GreaterOrEqualE7(map.fromCoordinate, aDefault)) {
            defaultReached = true;
            if (GreaterE7(map.fromCoordinate, aDefault))
                maps.AddMap(aDefault, old.FromTo(aDefault));
        }
        maps.AddMap(map.fromCoordinate, map.toCoordinate);
    }
    // A default above every kept point (a range that ends at its default, or
    // no old point between the new limits) still needs its own point:
    // clearing the maps here would move every design coordinate the old maps
    // placed.
    if (!defaultReached && GreaterE7(aDefault, maps.Last().fromCoordinate))
        maps.AddMap(aDefault, old.FromTo(aDefault));
    // The check avoids a second point at the same input when the default equals the maximum.
    if (GreaterE7(aMax, maps.Last().fromCoordinate)) maps.AddMap(aMax, old.FromTo(aMax));
    AxisValueMaps.Assign(maps);
    return true;
}

void TVariationAxis::AddToName(TNameList& aNameTable) {
    axisNameID = aNameTable.ForceNameString(Names, kNameKindAll);
}

bool TVariationAxis::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    // Matches the ID that AddToName stored; true tells the caller that the text was taken.
    if (aNameID != axisNameID) return false;
    Names.ForceName(aLanguageID, aText);
    return true;
}

void TVariationAxis::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    AxisTag = ReadTag(aStream);
    Names.LoadFromStream(aStream, aVersion < 2);
    axisOrdering = uint16_t(ReadInteger(aStream));
    axisUsed = ReadBoolean(aStream);
    minValue = ReadDouble(aStream);
    defaultValue = ReadDouble(aStream);
    maxValue = ReadDouble(aStream);
    axisHidden = ReadBoolean(aStream);
    // Streams up to version 2 lack this flag, and the member then keeps its current value.
    if (aVersion > 2) axisDiscrete = ReadBoolean(aStream);
    AxisValueMaps.LoadFromProjectStream(aStream);
}

// Writes the layout that loading expects for versions above 2. The name ID is not stored.
void TVariationAxis::SaveToProjectStream(TStream& aStream) const {
    WriteTag(aStream, AxisTag);
    Names.SaveToStream(aStream);
    WriteInteger(aStream, axisOrdering);
    WriteBoolean(aStream, axisUsed);
    WriteDouble(aStream, minValue);
    WriteDouble(aStream, defaultValue);
    WriteDouble(aStream, maxValue);
    WriteBoolean(aStream, axisHidden);
    WriteBoolean(aStream, axisDiscrete);
    AxisValueMaps.SaveToProjectStream(aStream);
}

}  // namespace qm
