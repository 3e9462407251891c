/*
 * Holds the horizontal and vertical metrics headers of a font: one base class has the storage, the
 * loading and the saving, and two derived classes give the same slots their own public names. A
 * getter or setter made by the macro passes its slot number to the base, which reads the stored
 * 16-bit word as signed or unsigned and clamps what is written. The export and import methods take
 * the metrics objects that the header values are exchanged with. The horizontal export also needs
 * the final hmtx count, so hmtx has to be complete before it runs.
 */
#pragma once

#include <array>
#include <cstdint>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/Numbers.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TGlobalMetrics;
class TVariationMetrics;
class TMetricsExtended;

// hhea and vhea share one 36-byte layout: a version, then sixteen 16-bit fields.
// The two table classes name the fields for their direction.
class TMetricsHeaderTable : public TFontTable {
public:
    // A table shorter than 36 bytes raises EReadError.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;

    // Four version bytes and sixteen words of two bytes: 4 + 16 * 2 = 36. A slot added to Field
    // would break this sum.
    static constexpr int64_t kSize = 36;

protected:
    // Each enumerator is an index into fFields, so mhAdvanceMax is slot 3. Moving one changes the
    // value behind the public names of both tables. kFieldCount has to stay last, because its
    // value, 16, sizes the array.
    enum Field : int {
        mhAscender,
        mhDescender,
        mhLineGap,
        mhAdvanceMax,  // unsigned
        mhMinStartSideBearing,
        mhMinEndSideBearing,
        mhMaxExtent,
        mhCaretSlopeRise,
        mhCaretSlopeRun,
        mhCaretOffset,
        mhReserved1,
        mhReserved2,
        mhReserved3,
        mhReserved4,
        mhMetricDataFormat,
        mhNumberOfLongMetrics,  // unsigned
        kFieldCount
    };

    TMetricsHeaderTable(const TTag& aTableTag, const TTag& aOwnTag, const char* aClassName,
                        const TFixedRec& aVersion);

    // Rereads the stored word as two's complement: 0xFF38 gives -200. Used on an unsigned slot it
    // would turn an advance of 40000 into -25536.
    int16_t Signed(Field aField) const { return int16_t(fFields[aField]); }
    // The clamp comes before the cast. With the cast alone, 40000 would be stored as 0x9C40 and
    // read back as -25536 instead of 32767.
    void SetSigned(Field aField, int64_t aValue) {
        fFields[aField] = uint16_t(ClampToSmallInt(aValue));
    }
    uint16_t Unsigned(Field aField) const { return fFields[aField]; }
    // A negative value becomes 0, and 70000 becomes 65535, so a count or an advance cannot wrap
    // round to a small number.
    void SetUnsigned(Field aField, int64_t aValue) { fFields[aField] = ClampToWord(aValue); }

    // Kept outside the slot array because it is a 32-bit fixed-point number, and protected so that
    // each derived class can publish it under its own name.
    TFixedRec fHeaderVersion;

private:
    // Private, so the derived classes reach the slots through the four accessors above and cannot
    // bypass the clamping. A new table starts with zeros.
    std::array<uint16_t, kFieldCount> fFields{};
};

// Setters of signed fields clamp to -32768..32767, of unsigned ones to 0..65535.
#define QM_HEADER_FIELD(name, field, kind) \
    int32_t name() const {                 \
        return kind(field);                \
    }                                      \
    void Set##name(int64_t aValue) {       \
        Set##kind(field, aValue);          \
    }

// The horizontal metrics header.
class TTableHhea : public TMetricsHeaderTable {
public:
    explicit TTableHhea(const TTag& aTableTag = TTag("hhea"));

    const TFixedRec& Version() const { return fHeaderVersion; }
    void SetVersion(const TFixedRec& aValue) { fHeaderVersion = aValue; }
    // Each macro line adds a getter and a Set method. The getters return int32_t, so an unsigned
    // slot holding 65535 stays positive.
    QM_HEADER_FIELD(Ascender, mhAscender, Signed)
    QM_HEADER_FIELD(Descender, mhDescender, Signed)
    QM_HEADER_FIELD(LineGap, mhLineGap, Signed)
    QM_HEADER_FIELD(AdvanceWidthMax, mhAdvanceMax, Unsigned)
    QM_HEADER_FIELD(MinLeftSideBearing, mhMinStartSideBearing, Signed)
    QM_HEADER_FIELD(MinRightSideBearing, mhMinEndSideBearing, Signed)
    QM_HEADER_FIELD(xMaxExtent, mhMaxExtent, Signed)
    QM_HEADER_FIELD(CaretSlopeRise, mhCaretSlopeRise, Signed)
    QM_HEADER_FIELD(CaretSlopeRun, mhCaretSlopeRun, Signed)
    QM_HEADER_FIELD(CaretOffset, mhCaretOffset, Signed)
    QM_HEADER_FIELD(Reserved1, mhReserved1, Signed)
    QM_HEADER_FIELD(Reserved2, mhReserved2, Signed)
    QM_HEADER_FIELD(Reserved3, mhReserved3, Signed)
    QM_HEADER_FIELD(Reserved4, mhReserved4, Signed)
    QM_HEADER_FIELD(MetricDataFormat, mhMetricDataFormat, Signed)
    QM_HEADER_FIELD(NumberOfHMetrics, mhNumberOfLongMetrics, Unsigned)

    // aNumberOfHMetrics is the count to write: the exporter completes hmtx
    // first and passes its final count.
    void MetricsExport(const TGlobalMetrics& aGlobalMetrics,
                       const TVariationMetrics& aVariationMetrics,
                       const TMetricsExtended& aMetricsExtended,
                       const TCalculatedProperties& aCalculatedProperties,
                       int32_t aNumberOfHMetrics);
    // Const: the header is the source here, and the two arguments receive the values.
    void VariationMetricsImport(TVariationMetrics& aMetrics,
                                TMetricsExtended& aMetricsExtended) const;
};

// The vertical metrics header.
class TTableVhea : public TMetricsHeaderTable {
public:
    explicit TTableVhea(const TTag& aTableTag = TTag("vhea"));

    const TFixedRec& TableVersionNumber() const { return fHeaderVersion; }
    void SetTableVersionNumber(const TFixedRec& aValue) { fHeaderVersion = aValue; }
    // The public names differ from those of hhea but the slots are the same: VertTypoAscender here
    // and Ascender there both use mhAscender.
    QM_HEADER_FIELD(VertTypoAscender, mhAscender, Signed)
    QM_HEADER_FIELD(VertTypoDescender, mhDescender, Signed)
    QM_HEADER_FIELD(VertTypoLineGap, mhLineGap, Signed)
    QM_HEADER_FIELD(advanceHeightMax, mhAdvanceMax, Unsigned)
    QM_HEADER_FIELD(minTopSideBearing, mhMinStartSideBearing, Signed)
    QM_HEADER_FIELD(minBottomSideBearing, mhMinEndSideBearing, Signed)
    QM_HEADER_FIELD(yMaxExtent, mhMaxExtent, Signed)
    QM_HEADER_FIELD(CaretSlopeRise, mhCaretSlopeRise, Signed)
    QM_HEADER_FIELD(CaretSlopeRun, mhCaretSlopeRun, Signed)
    QM_HEADER_FIELD(CaretOffset, mhCaretOffset, Signed)
    QM_HEADER_FIELD(Reserved1, mhReserved1, Signed)
    QM_HEADER_FIELD(Reserved2, mhReserved2, Signed)
    QM_HEADER_FIELD(Reserved3, mhReserved3, Signed)
    QM_HEADER_FIELD(Reserved4, mhReserved4, Signed)
    QM_HEADER_FIELD(MetricDataFormat, mhMetricDataFormat, Signed)
    QM_HEADER_FIELD(NumOfLongVerMetrics, mhNumberOfLongMetrics, Unsigned)

    void MetricsExport(const TVariationMetrics& aVariationMetrics,
                       const TCalculatedProperties& aCalculatedProperties);
    void VariationMetricsImport(TVariationMetrics& aMetrics) const;
};

#undef QM_HEADER_FIELD

}  // namespace qm
