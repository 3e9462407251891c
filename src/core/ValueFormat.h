#pragma once

#include <QString>
#include <cstdint>

#include "rtl/Format.h"

namespace qm {

// How code points are shown and read: 0 decimal, 1 hexadecimal after "$",
// 2 hexadecimal after "0x", 3 hexadecimal without prefix. Starts as 1.
uint8_t CodepointStyle();
void SetCodepointStyle(uint8_t aStyle);

// The user's number settings with a point as decimal separator.
const TFormatSettings& PointFormatSettings();

// Format that never raises for a bad format string: the error becomes the text.
QString SafeFormat(const QString& aFormat, const TVarRecs& aArgs);

bool IsHexCodepointStyle();
QString CodepointHexPrefix();
QString CodepointToStr(int64_t aCodepoint);
QString CodepointRangeToStr(int64_t aFirst, int64_t aLast);
int32_t StrToCodepoint(const QString& aText);
QString IntToStrOrEmpty(int64_t aValue);

QString FloatToStrInvariant(double aValue);
QString FloatToDisplayStr(bool aPrecise, double aValue);
bool TryStrToFloatLocal(const QString& aText, double& aValue);
bool TryStrToFloatInvariant(const QString& aText, double& aValue);
double StrToFloatInvariant(const QString& aText);
double StrToFloatDefInvariant(const QString& aText, double aDefault);

}  // namespace qm
