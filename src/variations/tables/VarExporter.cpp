#include "variations/tables/VarExporter.h"

#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"

namespace qm {

namespace {

constexpr uint16_t kDesignAxisSize = 8;
constexpr uint32_t kHeaderSize = 20;

uint16_t AxisIndexOf(const TAxisItem& aItem) {
    return aItem.axis != nullptr ? uint16_t(aItem.axis->ItemIndex()) : 0;
}

void SaveAxisValue(TStream& aStream, const TStatAxisValue& aValue) {
    WriteUInt16BE(aStream, aValue.format);
    const TAxisCombinations& items = aValue.axisCombinations;
    if (aValue.format >= 1 && aValue.format <= 3) {
        // A value without an item names axis 0 at 0, as a record must name one.
        const TAxisItem* first = items.Count() > 0 ? items.Items(0) : nullptr;
        WriteUInt16BE(aStream, first != nullptr ? AxisIndexOf(*first) : 0);
        WriteUInt16BE(aStream, aValue.Flags());
        WriteUInt16BE(aStream, aValue.valueNameID);
        WriteFixedBE(aStream, first != nullptr ? first->value : 0.0);
        if (aValue.format == 2) {
            WriteFixedBE(aStream, aValue.rangeMinValue);
            WriteFixedBE(aStream, aValue.rangeMaxValue);
        } else if (aValue.format == 3) {
            WriteFixedBE(aStream, aValue.linkedValue);
        }
    } else if (aValue.format == 4) {
        WriteUInt16BE(aStream, uint16_t(items.Count()));
        WriteUInt16BE(aStream, aValue.Flags());
        WriteUInt16BE(aStream, aValue.valueNameID);
        for (const TAxisItem* item : items) {
            WriteUInt16BE(aStream, AxisIndexOf(*item));
            WriteFixedBE(aStream, item->value);
        }
    }
}

}  // namespace

void TVarExporter::SaveToStreamSTAT(TStream& aStream) {
    TVariationAxes& axes = fFontContainer->VariationAxes();
    axes.RebuildIds();
    const TStyleAttributes& attributes = fFontContainer->StyleAttributes();
    const TStatAxisValues& values = attributes.StatAxisValues();
    const uint32_t axisCount = uint32_t(axes.Count());
    const uint32_t valueCount = uint32_t(values.Count());

    TMemoryStream block;
    std::vector<int64_t> positions;
    positions.reserve(valueCount);
    for (const TStatAxisValue* value : values) {
        positions.push_back(block.Position());
        SaveAxisValue(block, *value);
    }
    // Every record offset counts from the offset array and must fit 16 bits.
    if (valueCount > 0xFFFF ||
        (valueCount > 0 && 2 * int64_t(valueCount) + positions.back() > 0xFFFF))
        RaiseFontException(QStringLiteral("Too many style values for the STAT table."));

    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 2);
    WriteUInt16BE(aStream, kDesignAxisSize);
    WriteUInt16BE(aStream, uint16_t(axisCount));
    WriteUInt32BE(aStream, axisCount > 0 ? kHeaderSize : 0);
    WriteUInt16BE(aStream, uint16_t(valueCount));
    WriteUInt32BE(aStream,
                  valueCount > 0 && axisCount > 0 ? kHeaderSize + kDesignAxisSize * axisCount : 0);
    WriteUInt16BE(aStream, uint16_t(attributes.ElidedFallbackNameID));
    for (const TVariationAxis* axis : axes) {
        WriteTag(aStream, axis->AxisTag);
        WriteUInt16BE(aStream, axis->axisNameID);
        WriteUInt16BE(aStream, axis->axisOrdering);
    }
    for (int64_t position : positions)
        WriteUInt16BE(aStream, uint16_t(2 * int64_t(valueCount) + position));
    if (block.Size() > 0) aStream.WriteBuffer(block.Memory(), block.Size());
}

}  // namespace qm
