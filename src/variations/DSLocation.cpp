/*
 * Holds a named design-space location as a list of axis values and moves it through a stream as
 * the name, a count and one fixed-size record per value. Loading sends each record through
 * AddAxisValue, so it extends whatever the list already holds.
 */
#include "variations/DSLocation.h"

#include "fontdata/StreamPrimitives.h"

namespace qm {

namespace {

// Tag, Double and unit byte.
constexpr int64_t kAxisValueRecordSize = 4 + 8 + 1;

}  // namespace

TAxisValue* TDSLocation::AddAxisValue(const TTag& aTag, TLocationUnit aUnitType,
                                      TPositionSpecifier aPositionSpecifier, double aValue) {
    auto* value = AddNew<TAxisValue>();
    value->Tag = aTag;
    value->UnitType = aUnitType;
    value->PositionSpecifier = aPositionSpecifier;
    value->Value = aValue;
    return value;
}

TAxisValue* TDSLocation::FindAxis(const TTag& aTag) const {
    for (TAxisValue* value : *this)
        if (value->Tag == aTag) return value;
    return nullptr;
}

void TDSLocation::LoadFromStream(TStream& aStream) {
    fName = ReadUnicodeString(aStream);
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // The product is 64-bit so a large count cannot overflow; a count of 3 asks for 39 bytes
    // before anything is added.
    CheckAvailable(aStream, int64_t(count) * kAxisValueRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        const TTag tag = ReadTag(aStream);
        const double value = ReadDouble(aStream);
        const auto unit = static_cast<TLocationUnit>(ReadByte(aStream));
        // The position specifier is not part of the record, so a loaded value gets psNone.
        AddAxisValue(tag, unit, psNone, value);
    }
}

void TDSLocation::SaveToStream(TStream& aStream) const {
    WriteUnicodeString(aStream, fName);
    WriteInteger(aStream, int32_t(Count()));
    for (const TAxisValue* value : *this) {
        WriteTag(aStream, value->Tag);
        WriteDouble(aStream, value->Value);
        WriteByte(aStream, uint8_t(value->UnitType));
    }
}

}  // namespace qm
