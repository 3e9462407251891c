/*
 * Converts between doubles and 16.16 fixed-point numbers, formats them as text and resets
 * calculated glyph records. TFixedRec splits the raw 32 bits into Major and Minor; its double
 * conversions go through Raw and FromRaw, so the scaling and saturation live in two functions. The
 * largest and smallest raw values double as infinity markers in the text output.
 */
#include "fontdata/types/SfntRecords.h"

#include <algorithm>
#include <limits>

#include "core/ValueFormat.h"
#include "rtl/MathUtils.h"

namespace qm {

double FixedToDouble(int32_t aRaw) {
    return static_cast<double>(aRaw) / 65536.0;
}

int32_t DoubleToFixed(double aValue) {
    const double scaled = aValue * 65536.0;
    // A value beyond the range keeps the nearest representable one instead of
    // wrapping into a value of the other sign.
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(qm::Round(scaled));
}

// Minor always adds upwards, even below zero: -1.5 is raw -98304, which splits into Major -2 and
// Minor 0x8000, that is -2 + 0.5.
TFixedRec TFixedRec::FromRaw(int32_t aRaw) {
    const auto bits = static_cast<uint32_t>(aRaw);
    TFixedRec r;
    r.Minor = static_cast<uint16_t>(bits & 0xFFFFu);
    r.Major = static_cast<int16_t>(bits >> 16);
    return r;
}

int32_t TFixedRec::Raw() const {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(Major)) << 16) |
                                Minor);
}

void TFixedRec::SetIsMax() {
    Major = 0x7FFF;
    Minor = 0xFFFF;
}

void TFixedRec::SetIsMin() {
    Major = std::numeric_limits<int16_t>::min();
    Minor = 0;
}

bool TFixedRec::IsMax() const {
    return Major == 0x7FFF && Minor == 0xFFFF;
}

bool TFixedRec::IsMin() const {
    return Major == std::numeric_limits<int16_t>::min() && Minor == 0;
}

bool TFixedRec::Equals(const TFixedRec& aValue) const {
    return Major == aValue.Major && Minor == aValue.Minor;
}

double TFixedRec::AsDouble() const {
    return FixedToDouble(Raw());
}

// Values of 32768 or more saturate to the largest raw value, so IsMax then holds and the text
// becomes "INF".
void TFixedRec::SetDouble(double aValue) {
    *this = FromRaw(DoubleToFixed(aValue));
}

QString TFixedRec::ToFontVersionString() const {
    // Turns 65536ths into thousandths: 0x8000 gives 500. The cap matters for 0xFFFF, which would
    // round to 1000 and print four digits.
    const int64_t thousandths = std::min<int64_t>(qm::Round(Minor / 65.536), 999);
    return QString::number(Major) + QLatin1Char('.') +
           QStringLiteral("%1").arg(thousandths, 3, 10, QLatin1Char('0'));
}

QString TFixedRec::ToStringDec() const {
    // The markers must be tested before the conversion, which would print them as ordinary
    // numbers.
    if (IsMin()) return QStringLiteral("-INF");
    if (IsMax()) return QStringLiteral("INF");
    return FloatToStrInvariant(AsDouble());
}

QString TFixedRec::ToStringUI() const {
    if (IsMin()) return QStringLiteral("-INF");
    if (IsMax()) return QStringLiteral("INF");
    return FloatToDisplayStr(true, AsDouble());
}

bool SameFixed(const TFixedRec& A, const TFixedRec& B) {
    return A.Equals(B);
}

void TBoundingBoxInfo::Init() {
    BoundingBox = TDoubleRect{};
    // -1 cannot be a position, so it stays distinct from index 0.
    xMinIndex = -1;
    xMaxIndex = -1;
    yMinIndex = -1;
    yMaxIndex = -1;
}

void TCalculatedProperties::Init() {
    // The character range survives the reset: it is saved, the whole record is replaced, then it
    // is put back. A field added to the record is reset unless it is saved here as well.
    const int32_t firstCharacter = FirstCharacter;
    const int32_t lastCharacter = LastCharacter;
    const int32_t firstCharacterIndex = FirstCharacterIndex;
    const int32_t lastCharacterIndex = LastCharacterIndex;
    *this = TCalculatedProperties{};
    FirstCharacter = firstCharacter;
    LastCharacter = lastCharacter;
    FirstCharacterIndex = firstCharacterIndex;
    LastCharacterIndex = lastCharacterIndex;
    // Has to follow the assignment above, which overwrites the nested record.
    BoundingBoxInfo.Init();
}

}  // namespace qm
