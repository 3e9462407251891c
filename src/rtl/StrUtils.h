#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// Delphi's trimming: drops every character <= U+0020 at the ends, not only the
// Unicode white space that QString::trimmed knows.
QString Trim(const QString& aText);
QString TrimLeft(const QString& aText);
QString TrimRight(const QString& aText);

// ASCII-only case mapping and comparison: other characters stay as they are.
QString UpperCase(const QString& aText);
QString LowerCase(const QString& aText);
bool SameText(const QString& a, const QString& b);
// Negative, zero or positive, comparing ASCII letters without case, ordinally.
int CompareText(const QString& a, const QString& b);
// Ordinal comparison of UTF-16 code units.
int CompareStr(const QString& a, const QString& b);
// The order people expect of names with numbers: case is ignored and runs of
// decimal digits compare by their value ("kern2" before "kern10"); equal values
// with more leading zeros come first. Zero only for texts equal without case.
int CompareTextLogical(const QString& a, const QString& b);

// Integer parsing as Delphi's Val does it: leading blanks, an optional sign,
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Hexadecimal text up to 8 (16) digits wraps into the signed range, so "$FFFFFFFF"
// is -1. Anything else, or a decimal value out of range, fails.
bool TryStrToInt(const QString& aText, int32_t& aValue);
bool TryStrToInt64(const QString& aText, int64_t& aValue);
// Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const QString& aText);
int64_t StrToInt64(const QString& aText);
int32_t StrToIntDef(const QString& aText, int32_t aDefault);

// At most aCount code units of aText from the start, one fewer when the cut would
// separate a surrogate pair.
QString LeftWhole(const QString& aText, qsizetype aCount);

QString IntToStr(int64_t aValue);
// Upper-case hexadecimal with at least aDigits digits; a negative value shows
// its two's complement in 32 bits (64 bits for IntToHex64).
QString IntToHex(int32_t aValue, int aDigits);
QString IntToHex64(int64_t aValue, int aDigits);
QString UIntToHex(uint64_t aValue, int aDigits);

// aText with the five characters XML reserves written as entities, for text
// written into XML by hand.
QString XmlEscaped(const QString& aText);

}  // namespace qm
