/*
 * Holds gasp ranges, each a ppem limit with a behaviour value, and moves them between lists,
 * streams and variation metrics. Copying, generating defaults and loading each clear the list and
 * refill it through AddGaspRange. The exchange with metrics goes by list position, so the order of
 * the ranges decides which slot a limit uses.
 */
#include "glyph/container/GaspRanges.h"

#include <algorithm>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {
constexpr qsizetype kGaspMetrics = 10;
}

TGaspRange* TGaspRanges::AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
    TGaspRange* range = AddNew<TGaspRange>();
    range->RangeMaxPPEM = aRangeMaxPPEM;
    range->RangeGaspBehavior = aRangeGaspBehavior;
    return range;
}

void TGaspRanges::Assign(const TGaspRanges& aSource) {
    Clear();
    for (TGaspRange* range : aSource)
        AddGaspRange(range->RangeMaxPPEM, range->RangeGaspBehavior);
}

void TGaspRanges::Generate(int32_t aWeight) {
    Clear();
    // Weight 300 gives a first limit of 9, 400 to 699 gives 8, and 700 upwards gives 7.
    AddGaspRange(aWeight < 400 ? 9 : (aWeight >= 700 ? 7 : 8), 10);
    AddGaspRange(17, 5);
    AddGaspRange(65535, 15);
}

void TGaspRanges::ClearSelection() {
    for (TGaspRange* range : *this)
        range->Selected = false;
}

void TGaspRanges::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->Index = int32_t(i);
}

void TGaspRanges::SortRangesByLimit() {
    // Index records each position before sorting, so equal limits keep their order even if Sort is
    // not stable.
    RebuildIds();
    Sort([](const TGaspRange* a, const TGaspRange* b) {
        if (a->RangeMaxPPEM != b->RangeMaxPPEM) return a->RangeMaxPPEM < b->RangeMaxPPEM;
        return a->Index < b->Index;
    });
}

void TGaspRanges::ProcessMetrics(const TVariationMetrics& aMetrics) {
    for (qsizetype i = 0; i < std::min(Count(), kGaspMetrics); ++i)
        Items(i)->RangeMaxPPEM = aMetrics.GetGasp(int32_t(i));
}

void TGaspRanges::UpdateMetrics(TVariationMetrics& aMetrics) const {
    for (qsizetype i = 0; i < std::min(Count(), kGaspMetrics); ++i)
        aMetrics.SetGasp(int32_t(i), Items(i)->RangeMaxPPEM);
}

void TGaspRanges::LoadFromStream(TStream& aStream) {
    Clear();
    ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    if (count < 0) throw EReadError(QString::fromLatin1(SReadError));
    // Four bytes per range; widening to 64 bits first keeps a large count from overflowing the
    // product.
    CheckAvailable(aStream, int64_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        // Read in its own statement, since C++ does not fix the order in which arguments are
        // evaluated.
        const uint16_t limit = ReadUInt16BE(aStream);
        AddGaspRange(limit, ReadUInt16BE(aStream));
    }
}

void TGaspRanges::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, 1);
    WriteInteger(aStream, int32_t(Count()));
    for (TGaspRange* range : *this) {
        WriteUInt16BE(aStream, uint16_t(range->RangeMaxPPEM));
        WriteUInt16BE(aStream, uint16_t(range->RangeGaspBehavior));
    }
}

}  // namespace qm
