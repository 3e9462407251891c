/*
 * Carries the header that hhea and vhea share: a version followed by a run of 16-bit fields. The
 * base class loads and saves that run without regard to meaning, and the subclasses map it to and
 * from the font's metrics. Export fills the fields before a save, and import hands them on after a
 * load.
 */
#include "fontio/tables/MetricsHeaderTables.h"

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

// Gives a new table usable line metrics and an upright caret (rise 1) before any load or export.
// The version record has its fraction first, so vhea's {0x1000, 1} is written as 0x00011000.
TMetricsHeaderTable::TMetricsHeaderTable(const TTag& aTableTag, const TTag& aOwnTag,
                                         const char* aClassName, const TFixedRec& aVersion)
    : TFontTable(aTableTag), fHeaderVersion(aVersion) {
    CheckTableTag(aTableTag, aOwnTag, aClassName);
    SetSigned(mhAscender, 1854);
    SetSigned(mhDescender, -434);
    SetSigned(mhLineGap, 67);
    SetSigned(mhCaretSlopeRise, 1);
}

void TMetricsHeaderTable::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    // Checked before the first member is assigned, as the reads below take the full header for
    // granted.
    RequireBytes(r, kSize);
    fHeaderVersion = r.FixedRec();
    for (uint16_t& field : fFields)
        field = r.U16();
}

// Fields go out in array order, the order in which LoadFromStream fills them, so the indexes of
// fFields fix the file layout.
void TMetricsHeaderTable::SaveToStream(TStream& aStream) {
    WriteFixedBE(aStream, fHeaderVersion);
    for (uint16_t field : fFields)
        WriteUInt16BE(aStream, field);
}

// ---------------------------------------------------------------------------
// TTableHhea
TTableHhea::TTableHhea(const TTag& aTableTag)
    : TMetricsHeaderTable(aTableTag, TTag("hhea"), "TTableHhea", TFixedRec{0, 1}) {}

// Sets the version again, replacing one that came from a loaded file. aNumberOfHMetrics has to
// match what hmtx writes; since TTableHmtx recounts when saved, take the number after
// UpdateNumberOfHMetrics.
void TTableHhea::MetricsExport(const TGlobalMetrics&, const TVariationMetrics& aVariationMetrics,
                               const TMetricsExtended& aMetricsExtended,
                               const TCalculatedProperties& aCalculatedProperties,
                               int32_t aNumberOfHMetrics) {
    fHeaderVersion = TFixedRec{0, 1};
    SetAscender(aMetricsExtended.Ascender());
    SetDescender(aMetricsExtended.Descender());
    SetLineGap(aMetricsExtended.LineGap());
    SetAdvanceWidthMax(aCalculatedProperties.AdvanceWidthMax);
    SetMinLeftSideBearing(aCalculatedProperties.MinLeftSideBearing);
    SetMinRightSideBearing(aCalculatedProperties.MinRightSideBearing);
    SetxMaxExtent(aCalculatedProperties.MaxXExtent);
    SetCaretSlopeRise(aVariationMetrics.CaretSlopeRise());
    SetCaretSlopeRun(aVariationMetrics.CaretSlopeRun());
    SetCaretOffset(aVariationMetrics.CaretOffset());
    SetReserved1(0);
    SetReserved2(0);
    SetReserved3(0);
    SetReserved4(0);
    SetMetricDataFormat(0);
    SetNumberOfHMetrics(aNumberOfHMetrics);
}

// Only the line metrics and the caret are taken over. The maximum advance, minimum bearings and
// extent are left behind, because MetricsExport takes them from calculated properties.
void TTableHhea::VariationMetricsImport(TVariationMetrics& aMetrics,
                                        TMetricsExtended& aMetricsExtended) const {
    aMetricsExtended.SetAscender(Ascender());
    aMetricsExtended.SetDescender(Descender());
    aMetricsExtended.SetLineGap(LineGap());
    aMetrics.SetCaretSlopeRise(CaretSlopeRise());
    aMetrics.SetCaretSlopeRun(CaretSlopeRun());
    aMetrics.SetCaretOffset(CaretOffset());
}

// ---------------------------------------------------------------------------
// TTableVhea

TTableVhea::TTableVhea(const TTag& aTableTag)
    : TMetricsHeaderTable(aTableTag, TTag("vhea"), "TTableVhea", TFixedRec{0x1000, 1}) {}

// Unlike the hhea export, this leaves the version and the count of long vertical metrics as they
// are, so that count has to be set separately to match vmtx.
void TTableVhea::MetricsExport(const TVariationMetrics& aVariationMetrics,
                               const TCalculatedProperties& aCalculatedProperties) {
    SetVertTypoAscender(aVariationMetrics.VertTypoAscender());
    SetVertTypoDescender(aVariationMetrics.VertTypoDescender());
    SetVertTypoLineGap(aVariationMetrics.VertTypoLineGap());
    SetadvanceHeightMax(aCalculatedProperties.AdvanceHeightMax);
    SetminTopSideBearing(aCalculatedProperties.MinTopSideBearing);
    SetminBottomSideBearing(aCalculatedProperties.MinBottomSideBearing);
    SetyMaxExtent(aCalculatedProperties.MaxYExtent);
    SetCaretSlopeRise(aVariationMetrics.VertCaretSlopeRise());
    SetCaretSlopeRun(aVariationMetrics.VertCaretSlopeRun());
    SetCaretOffset(aVariationMetrics.VertCaretOffset());
}

// The caret values go to the vertical setters, so they do not replace the horizontal caret
// imported from hhea into the same kind of object.
void TTableVhea::VariationMetricsImport(TVariationMetrics& aMetrics) const {
    aMetrics.SetVertTypoAscender(VertTypoAscender());
    aMetrics.SetVertTypoDescender(VertTypoDescender());
    aMetrics.SetVertTypoLineGap(VertTypoLineGap());
    aMetrics.SetVertCaretSlopeRise(CaretSlopeRise());
    aMetrics.SetVertCaretSlopeRun(CaretSlopeRun());
    aMetrics.SetVertCaretOffset(CaretOffset());
}

}  // namespace qm
