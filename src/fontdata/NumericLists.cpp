/*
 * Implements lists of integers, font offsets, floats and doubles, together with their
 * project-stream and font-data formats. The stream loaders share one pattern: clear the list,
 * check the claimed count against the bytes left, reserve, then add the values. Offsets need an
 * extra step, as Finalize picks the short or long form and prepares the short values that
 * SaveToFontStream writes. Coordinates and tuples are compared with tolerances, because their
 * values may have been through rounding formats.
 */
#include "fontdata/NumericLists.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ValueFormat.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

namespace {

// Counts come from files: a count that claims more bytes than are left fails
// before the list grows.
void CheckItemsAvailable(TStream& aStream, int64_t aCount, int64_t aItemSize) {
    // The parameters are 64-bit so that the product cannot wrap: 600,000,000 doubles make
    // 4,800,000,000 bytes. Only positive counts are tested.
    if (aCount > 0 && aCount * aItemSize > aStream.Remaining())
        throw EReadError(QString::fromLatin1(SReadError));
}

int32_t ClampToInt32(int64_t aValue) {
    return int32_t(std::clamp<int64_t>(aValue, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Orders by length first, so a shorter location precedes a longer one whatever its values, then by
// the first coordinate that differs. The sign of the result gives the order.
template <typename A, typename B>
int32_t CompareLocations(const A& aFirst, const B& aSecond) {
    if (aFirst.Count() != aSecond.Count()) return int32_t(aFirst.Count() - aSecond.Count());
    for (qsizetype i = 0; i < aFirst.Count(); ++i) {
        // Differences are counted in steps of 0.00001: 0.5 gives 50000, while 0.000004 gives 0.4,
        // rounds to 0 and counts as equal. A difference of 30000 gives 3,000,000,000, which would
        // turn negative if cut to 32 bits.
        const int64_t d = Round((double(aFirst[i]) - double(aSecond[i])) * 100000.0);
        // Clamped, not wrapped, so that large design coordinates keep their sign.
        if (d != 0) return ClampToInt32(d);
    }
    return 0;
}

}  // namespace

void RaiseArgumentOutOfRange() {
    throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

// --- TIntegerList ------------------------------------------------------------------

void TIntegerList::Notify(const int32_t&, TCollectionNotification) {
    // Raised for any kind of notification without looking at the value, so writing back an equal
    // value counts as a change too.
    fChanged = true;
}

void TIntegerList::LoadFromStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    CheckItemsAvailable(aStream, count, 4);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        Add(ReadInteger(aStream));
}

void TIntegerList::LoadFromStreamGY13(TStream& aStream) {
    Clear();
    // Same layout as LoadFromStream, but count and values are big-endian.
    const int32_t count = ReadInt32BE(aStream);
    CheckItemsAvailable(aStream, count, 4);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        Add(ReadInt32BE(aStream));
}

void TIntegerList::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (int32_t value : *this)
        WriteInteger(aStream, value);
}

bool TIntegerList::Matches(const TIntegerList& aList) const {
    // The counts must be compared first: std::equal with three iterators reads as many items from
    // aList as this list has.
    return Count() == aList.Count() && std::equal(begin(), end(), aList.begin());
}

qsizetype TIntegerList::AddUnique(int32_t aValue) {
    // Returns the position of the value either way, found or newly added.
    const qsizetype index = IndexOf(aValue);
    return index >= 0 ? index : Add(aValue);
}

bool TIntegerList::AllZero() const {
    // An empty list counts as all zero.
    return std::all_of(begin(), end(), [](int32_t v) { return v == 0; });
}

void TIntegerList::Assign(const TIntegerList& aList) {
    if (&aList == this) return;
    Clear();
    Reserve(aList.Count());
    for (int32_t value : aList)
        Add(value);
}

void TIntegerList::FromCommaSeparated(const QString& aText) {
    Clear();
    if (aText.isEmpty()) return;
    TStringList items;
    items.SetDelimitedText(aText);
    // An item that is not a number becomes 0 instead of being dropped, so the values after it keep
    // their positions: "1,x,3" gives 1, 0, 3.
    for (int i = 0; i < items.Count(); ++i)
        Add(StrToIntDef(Trim(items[i]), 0));
}

QString TIntegerList::ToCommaSeparated() const {
    QStringList parts;
    parts.reserve(Count());
    for (int32_t value : *this)
        parts.append(QString::number(value));
    return parts.join(u',');
}

QString TIntegerList::ToLogString() const {
    QString text;
    // The separator follows the last value as well: 3 and 5 give "3 | 5 | ".
    for (int32_t value : *this)
        text += QString::number(value) + QStringLiteral(" | ");
    return text;
}

// --- TOffsets ----------------------------------------------------------------------

void TOffsets::LoadFromFontStream(TByteReader& aReader, int32_t aCount, TOffsetFormat aFormat) {
    // There is one entry more than records, since record i ends where entry i + 1 begins. Three
    // records have four entries: 8 bytes in the short form, 16 in the long one. The sum is 64-bit
    // so that the largest aCount does not overflow.
    const int64_t entries = int64_t(aCount) + 1;
    if (entries <= 0) return;
    RequireBytes(aReader, entries * (aFormat == ofuint16 ? 2 : 4));
    // Entries are appended to what the list holds; there is no Clear. aFormat only steers the
    // reading and is not stored in fFormat.
    Reserve(Count() + entries);
    // The short form stores half the offset, so a stored 300 means byte 600.
    for (int64_t i = 0; i < entries; ++i)
        Add(aFormat == ofuint16 ? int32_t(aReader.U16()) * 2 : int32_t(aReader.U32()));
}

void TOffsets::Finalize() {
    // Run this after the last change to the list and before SaveToFontStream, which writes
    // fOffsets16 and not the list when the short form is chosen. The data written beside the
    // offsets must then have its records padded to even lengths.
    fFormat = ofuint16;
    fOffsets16.Clear();
    if (IsEmpty()) return;
    // A halved offset must fit 16 bits, so 131072 and above needs the long form at once. Smaller
    // ends can still outgrow it through padding, which the loop finds out.
    if (Last() >= 0x20000) {
        fFormat = ofuint32;
        return;
    }
    // Every record is taken to be padded to an even length, so each short
    // offset is the real one plus the padding of the records before it.
    int64_t padding = 0;
    bool fits = true;
    fOffsets16.Reserve(Count());
    for (int32_t offset : *this) {
        // Adding 1 and clearing the lowest bit rounds up to even. Offsets 0, 5, 8 become 0, 6, 10:
        // the record of 5 bytes grows to 6, and the one of 3 bytes to 4.
        const int64_t shortOffset = (int64_t(offset) + padding + 1) & ~int64_t(1);
        // Checked for every entry, not only the last, so that a list that is not
        // ascending can never store a truncated short offset.
        if (shortOffset > 0x1FFFF) {
            // Short offsets are even, so the largest that passes is 131070, whose half is 65535.
            fits = false;
            break;
        }
        fOffsets16.Add(int32_t(shortOffset));
        padding = shortOffset - offset;
    }
    if (!fits) {
        // Drops the part already built; the long form writes the list's own offsets, without
        // padding.
        fFormat = ofuint32;
        fOffsets16.Clear();
    }
}

void TOffsets::SaveToFontStream(TStream& aStream) const {
    if (fFormat == ofuint16) {
        for (int32_t offset : fOffsets16)
            WriteUInt16BE(aStream, uint16_t(offset / 2));
    } else {
        for (int32_t offset : *this)
            WriteUInt32BE(aStream, uint32_t(offset));
    }
}

// --- TSingleList -------------------------------------------------------------------

qsizetype TSingleList::AddUnique(float aValue) {
    // Compares bits, not numbers: 0.0 and -0.0 are separate entries, and a NaN matches one with
    // the same bits, which == would never do.
    for (qsizetype i = 0; i < Count(); ++i)
        if (std::memcmp(&Items(i), &aValue, sizeof(float)) == 0) return i;
    return Add(aValue);
}

void TSingleList::Assign(const TSingleList& aSrc) {
    if (&aSrc == this) return;
    Clear();
    Reserve(aSrc.Count());
    for (float value : aSrc)
        Add(value);
}

float TSingleList::Pop() {
    if (IsEmpty()) RaiseArgumentOutOfRange();
    const float value = Last();
    Delete(Count() - 1);
    return value;
}

// --- TVarCoordinates -----------------------------------------------------------------

bool TVarCoordinates::Equals(const TSingleList* aObj) const {
    // The cast gives null both for a null aObj and for a list of another type, so either one
    // compares as unequal.
    const auto* other = dynamic_cast<const TVarCoordinates*>(aObj);
    if (other == nullptr || other->Count() != Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!SameValueE4(Items(i), other->Items(i))) return false;
    return true;
}

bool TVarCoordinates::Less(const TVarCoordinates& aVarCoordinates) const {
    // One lower coordinate is enough, so this is no ordering: for (1, 5) against (2, 3) both Less
    // and More are true, as they are for different lengths. CompareVarCoordinates gives an order
    // for sorting.
    if (Count() != aVarCoordinates.Count()) return true;
    for (qsizetype i = 0; i < Count(); ++i)
        if (LessE7(Items(i), aVarCoordinates[i])) return true;
    return false;
}

bool TVarCoordinates::More(const TVarCoordinates& aVarCoordinates) const {
    if (Count() != aVarCoordinates.Count()) return true;
    for (qsizetype i = 0; i < Count(); ++i)
        if (GreaterE7(Items(i), aVarCoordinates[i])) return true;
    return false;
}

void TVarCoordinates::LoadFromStreamGY14(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    CheckItemsAvailable(aStream, count, 4);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        Add(ReadSingle(aStream));
}

void TVarCoordinates::SaveToStreamGY14(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (float value : *this)
        WriteSingle(aStream, value);
}

void TVarCoordinates::SaveToFontStream(TStream& aStream) const {
    // Writes no count, so a reader has to know the number of axes from elsewhere.
    for (float value : *this)
        WriteFixedBE(aStream, double(value));
}

// --- TVarTuple -----------------------------------------------------------------------

void TVarTuple::Assign(const TVarTuple& aVarTuple) {
    if (&aVarTuple == this) return;
    Clear();
    Reserve(aVarTuple.Count());
    for (double value : aVarTuple)
        Add(value);
}

double TVarTuple::Distance(const TVarTuple& aVarTuple) const {
    double sum = 0;
    // Runs over this tuple's length, so aVarTuple must have at least as many values.
    for (qsizetype i = 0; i < Count(); ++i) {
        const double d = Items(i) - aVarTuple[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

double TVarTuple::DistanceToDefault() const {
    // The default location is zero on every axis, so this is the length of the vector: (0.6, 0.8)
    // gives 1.
    double sum = 0;
    for (double value : *this)
        sum += value * value;
    return std::sqrt(sum);
}

bool TVarTuple::Equals(const TVarTuple* aObj) const {
    if (aObj == nullptr || aObj->Count() != Count()) return false;
    // Just under one F2Dot14 step of 1/16384, so neighbouring stored values remain different while
    // smaller rounding noise is ignored.
    constexpr double kTolerance = 0.999 / 16384.0;
    // The negated test makes a NaN unequal; testing for >= would let it through as equal.
    for (qsizetype i = 0; i < Count(); ++i)
        if (!(std::abs(Items(i) - aObj->Items(i)) < kTolerance)) return false;
    return true;
}

bool TVarTuple::IsDefault() const {
    return std::all_of(begin(), end(), [](double v) { return SameValueE4(v, 0); });
}

bool TVarTuple::OnAxis() const {
    // The default location passes too, as does an empty tuple: (0, 1, 0) is on an axis, (0.5, 0.5)
    // is not.
    return std::count_if(begin(), end(), [](double v) { return !SameValueE4(v, 0); }) <= 1;
}

QString TVarTuple::ToLogString() const {
    QString text;
    for (double value : *this)
        text += FloatToStrInvariant(value) + QStringLiteral(" | ");
    return text;
}

void TVarTuple::LoadFromStream(TStream& StreamData, int32_t aAxisCount) {
    Clear();
    // The count comes from the caller, as this form stores only the values, 2 bytes each.
    CheckItemsAvailable(StreamData, aAxisCount, 2);
    Reserve(aAxisCount);
    for (int32_t i = 0; i < aAxisCount; ++i)
        Add(ReadF2Dot14BE(StreamData));
}

void TVarTuple::SaveToStream(TStream& StreamData) const {
    for (double value : *this)
        WriteF2Dot14BE(StreamData, value);
}

void TVarTuple::LoadFromStreamEx2(TStream& StreamData) {
    Clear();
    const int32_t count = ReadInteger(StreamData);
    // This form carries its own count and full doubles of 8 bytes, so values are not rounded to
    // F2Dot14 steps.
    CheckItemsAvailable(StreamData, count, 8);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        Add(ReadDouble(StreamData));
}

void TVarTuple::SaveToStreamEx2(TStream& StreamData) const {
    WriteInteger(StreamData, int32_t(Count()));
    for (double value : *this)
        WriteDouble(StreamData, value);
}

void TVarTuple::LoadFromStreamExOld(TStream& StreamData) {
    Clear();
    const int32_t count = ReadInteger(StreamData);
    // Has a count like the Ex2 form, but 2-byte F2Dot14 values like LoadFromStream; the two
    // counted forms cannot be read for each other.
    CheckItemsAvailable(StreamData, count, 2);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        Add(ReadF2Dot14BE(StreamData));
}

int32_t CompareVarTuples(const TVarTuple& A, const TVarTuple& B) {
    return CompareLocations(A, B);
}

int32_t CompareVarCoordinates(const TVarCoordinates& A, const TVarCoordinates& B) {
    return CompareLocations(A, B);
}

}  // namespace qm
