/*
 * Holds size ranges in an owning list and moves them between the stream, the font and a master's
 * metrics. Loading and exporting both insert through AddRange, which keeps the list ascending,
 * while the metrics methods match ranges to metrics by index. Export therefore needs its ranges in
 * place before it takes the limits.
 */
#include "fontio/tables/TableGasp.h"

#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/tables/TableCatalog.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GaspRanges.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {
constexpr qsizetype kMetricsRanges = 10;
}

TTableGasp::TTableGasp(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "gasp", "TTableGasp");
}

// Equal limits keep their order of arrival: adding 16 to the limits 8, 16 and 65535 gives index 2.
void TTableGasp::Add(std::unique_ptr<TGaspRange> aValue) {
    qsizetype at = 0;
    while (at < FList.Count() && FList[at]->RangeMaxPPEM <= aValue->RangeMaxPPEM)
        ++at;
    FList.Insert(at, std::move(aValue));
}

TGaspRange* TTableGasp::AddRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
    auto range = std::make_unique<TGaspRange>();
    range->RangeMaxPPEM = aRangeMaxPPEM;
    range->RangeGaspBehavior = aRangeGaspBehavior;
    // Taken before the move, which empties the unique_ptr. The list owns the range, so the pointer
    // lasts until the range is deleted or the list is cleared.
    TGaspRange* raw = range.get();
    Add(std::move(range));
    return raw;
}

void TTableGasp::SetSingleGrayRange() {
    Clear();
    // SaveToStream raises this to 1, because behaviour 10 is above 3.
    FVersion = 0;
    AddRange(0xFFFF, 10);
}

// Overwrites limits in place without sorting again, so the order afterwards rests on the metrics.
// With twelve ranges the last two keep their own limits.
void TTableGasp::MetricsExport(const TVariationMetrics& aVariationMetrics) {
    for (qsizetype i = 0; i < std::min(kMetricsRanges, Count()); ++i)
        FList[i]->RangeMaxPPEM = aVariationMetrics.GetGasp(int32_t(i));
}

void TTableGasp::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
    for (qsizetype i = 0; i < std::min(kMetricsRanges, Count()); ++i)
        aVariationMetrics.SetGasp(int32_t(i), FList[i]->RangeMaxPPEM);
}

void TTableGasp::ImportIntoFont(TFontContainer& aFont) const {
    for (const TGaspRange* range : FList)
        aFont.GaspRanges().AddGaspRange(range->RangeMaxPPEM, range->RangeGaspBehavior);
    VariationMetricsImport(aFont.FontMasters().DefaultMaster()->Metrics());
}

std::unique_ptr<TTableGasp> TTableGasp::ExportFromFont(const TTableExportSource& aSource) {
    const TGaspRanges& ranges = aSource.Font.GaspRanges();
    if (ranges.Count() == 0) return nullptr;
    auto gasp = std::make_unique<TTableGasp>();
    for (const TGaspRange* range : ranges)
        gasp->AddRange(range->RangeMaxPPEM, range->RangeGaspBehavior);
    gasp->MetricsExport(aSource.Metrics);
    return gasp;
}

void TTableGasp::LoadFromStream(TStream& aStream) {
    Clear();
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    FVersion = r.U16();
    int64_t count = r.U16();
    RaiseIfCut(r);
    if (FVersion > 1) {
        TWarningCollector::AddFmt(QStringLiteral("Unknown gasp table version (%d)"),
                                  {int(FVersion)});
        // The list stays empty, but FVersion keeps the number read.
        return;
    }
    if (!r.Has(count * 4)) {
        TWarningCollector::Add(QStringLiteral("gasp table holds fewer ranges than it counts."));
        // Whole ranges only: with 14 bytes left and a count of 5, three ranges are read and two
        // bytes ignored.
        count = r.Left() / 4;
    }
    for (int64_t i = 0; i < count; ++i) {
        // Read into a local first, since C++ does not fix the order in which arguments are
        // evaluated.
        const uint16_t maxPPEM = r.U16();
        AddRange(maxPPEM, r.U16());
    }
}

void TTableGasp::SaveToStream(TStream& aStream) {
    // Version 0 defines just the two low behaviour bits, so a value above 3 needs version 1. The
    // member itself changes and stays changed after saving.
    if (FVersion == 0)
        for (const TGaspRange* r : FList)
            if (r->RangeGaspBehavior > 3) FVersion = 1;
    WriteUInt16BE(aStream, FVersion);
    WriteUInt16BE(aStream, uint16_t(Count()));
    for (const TGaspRange* r : FList) {
        WriteUInt16BE(aStream, uint16_t(r->RangeMaxPPEM));
        WriteUInt16BE(aStream, uint16_t(r->RangeGaspBehavior));
    }
}

}  // namespace qm
