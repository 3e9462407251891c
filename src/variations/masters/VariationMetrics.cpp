/*
 * Holds the font-wide metrics of one location as a flat array indexed in tag order, plus a smaller
 * set of ascender, descender, line gap and italic angle. Lookups by tag go through a table that
 * runs parallel to the array, and loading is built on the same add-by-tag step that applies
 * deltas. The primary variants keep no location of their own but ask their master for it.
 */
#include "variations/masters/VariationMetrics.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMaster.h"

namespace qm {

namespace {

// Entry i names the value at fValues[i], so this order must stay in step with the Index enum and
// its i_ constants. The ten gsp tags close the table, where GetGasp and SetGasp reach them as
// i_gsp0 + 0 to i_gsp0 + 9.
constexpr std::array<const char*, TVariationMetrics::kCount> kTags = {
    "hasc", "hdsc", "hlgp", "hcla", "hcld", "vasc", "vdsc", "vlgp", "hcrs", "hcrn",
    "hcof", "vcrs", "vcrn", "vcof", "xhgt", "cpht", "sbxs", "sbys", "sbxo", "sbyo",
    "spxs", "spys", "spxo", "spyo", "strs", "stro", "unds", "undo", "gsp0", "gsp1",
    "gsp2", "gsp3", "gsp4", "gsp5", "gsp6", "gsp7", "gsp8", "gsp9"};

// A tag and its int32 value.
constexpr int64_t kMetricsRecordEntrySize = 8;

}  // namespace

TTag TVariationMetrics::TagOf(int32_t aIndex) {
    return TTag(kTags[size_t(aIndex)]);
}

int32_t TVariationMetrics::IndexOfTag(const TTag& aTag) {
    for (int32_t i = 0; i < kCount; ++i)
        if (TTag(kTags[size_t(i)]) == aTag) return i;
    return -1;
}

// The two caret slope rises start at 1 and the other values at 0. Clear sets these two to 0 as
// well.
TVariationMetrics::TVariationMetrics() {
    fValues[i_hcrs] = 1;
    fValues[i_vcrs] = 1;
}

int32_t TVariationMetrics::Value(const TTag& aTag) const {
    const int32_t index = IndexOfTag(aTag);
    return index < 0 ? 0 : fValues[size_t(index)];
}

void TVariationMetrics::ProcessDelta(const TTag& aTag, int32_t aDelta) {
    const int32_t index = IndexOfTag(aTag);
    if (index >= 0) fValues[size_t(index)] += aDelta;
}

int32_t TVariationMetrics::GetGasp(int32_t aIndex) const {
    if (aIndex < 0 || aIndex > 9) return 0;
    return fValues[size_t(i_gsp0 + aIndex)];
}

void TVariationMetrics::SetGasp(int32_t aIndex, int32_t aValue) {
    if (aIndex < 0 || aIndex > 9) return;
    fValues[size_t(i_gsp0 + aIndex)] = aValue;
}

// Each value is added to a cleared array, so a tag missing from the stream stays 0, and one that
// occurs twice ends up with the sum. A count of zero or less leaves every value 0.
void TVariationMetrics::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // Widened to 64 bits before multiplying, since a large count times 8 would overflow an int32.
    CheckAvailable(aStream, int64_t(count) * kMetricsRecordEntrySize);
    for (int32_t i = 0; i < count; ++i) {
        // Read in a statement of its own because C++ does not fix the order in which function
        // arguments are evaluated, and the tag precedes its value in the stream.
        const TTag tag = ReadTag(aStream);
        ProcessDelta(tag, ReadInteger(aStream));
    }
}

void TVariationMetrics::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        WriteTag(aStream, TagOf(i));
        WriteInteger(aStream, fValues[size_t(i)]);
    }
}

void TMetricsExtended::Assign(const TMetricsExtended& aSource) {
    fAscender = aSource.fAscender;
    fDescender = aSource.fDescender;
    fLineGap = aSource.fLineGap;
    fItalicAngle = aSource.fItalicAngle;
}

void TMetricsExtended::LoadFromProjectStream(TStream& aStream) {
    fAscender = ReadInteger(aStream);
    fDescender = ReadInteger(aStream);
    fLineGap = ReadInteger(aStream);
    fItalicAngle = ReadDouble(aStream);
}

void TMetricsExtended::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, fAscender);
    WriteInteger(aStream, fDescender);
    WriteInteger(aStream, fLineGap);
    WriteDouble(aStream, fItalicAngle);
}

// Asked of the master on each call, so the master must outlive these metrics.
const TVarTuple& TVariationMetricsPrimary::Tuple() const {
    return fMaster->Tuple();
}

const TVarTuple& TVariationMetricsExPrimary::Tuple() const {
    return fMaster->Tuple();
}

void TVarValueRecord::Assign(const TVarValueRecord& aSource) {
    deltaSetOuterIndex = aSource.deltaSetOuterIndex;
    deltaSetInnerIndex = aSource.deltaSetInnerIndex;
}

bool TVarValueRecord::EqualIndexes(const TVarValueRecord& aOther) const {
    return deltaSetOuterIndex == aOther.deltaSetOuterIndex &&
           deltaSetInnerIndex == aOther.deltaSetInnerIndex;
}

}  // namespace qm
